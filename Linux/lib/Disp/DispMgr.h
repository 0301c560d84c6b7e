// The display manager: the X side's one door into the display library. The
// board object creates it, asks it to initialise, and reads from it the CRTC
// and output objects from which it builds its RandR CRTCs and outputs. All
// display work is done by the display engine, which owns the library's
// memory (shared data, record area, context) and turns each request into
// calls of the library. The RandR hooks call the entry functions at the end
// of this header, which forward through the CRTC and output objects.
//
// A head is one of the four display pipes (0-3); output identifiers are 1-4
// and output N drives head N - 1.
#pragma once

#include "Linux/lib/Disp/DispOsGlue.h"
#include "Linux/lib/Disp/DispTypes.h"
#include "core/runtime/GlobalAllocator.h"

class IOsServices;
class DispMgr;

inline constexpr MUINT32 DISP_MAX_HEADS = 4;
inline constexpr MUINT32 DISP_MAX_CRTCS = 4;
inline constexpr MUINT32 DISP_MAX_OUTPUTS = 4;
inline constexpr MUINT32 DISP_GAMMA_SIZE = 256;
inline constexpr MUINT32 DISP_EDID_BUFFER = 256;
// Output detection answers of the RandR hooks.
inline constexpr MUINT32 DISP_OUTPUT_CONNECTED = 2;
inline constexpr MUINT32 DISP_OUTPUT_DISCONNECTED = 3;

// The CRTC object of one head.
struct DispCrtc : public MObject {
    MUINT32 uiHead;
    MUINT32 uiPanX, uiPanY;
    MUINT32 uiWidth, uiHeight;  // scan-out size of the last mode set through an output; 0 until then
    DispMgr* poMgr;
};

// The output object of one head.
struct DispOutput : public MObject {
    DispMgr* poMgr;
    MUINT32 uiId;    // 1-4
    MUINT32 uiHead;  // id - 1
};

// The mode the X side builds from an X mode.
struct DispModeDesc {
    MUINT32 uiClock;  // kHz
    MUINT32 uiRefresh;
    MUINT32 uiHDisplay, uiHSyncStart, uiHSyncEnd, uiHTotal, uiHSkew;
    MUINT32 uiVDisplay, uiVSyncStart, uiVSyncEnd, uiVTotal, uiVScan;
    MUINT32 uiFlags;
};
static_assert(sizeof(DispModeDesc) == 13 * 4);

inline constexpr MUINT32 DISP_MODE_HSYNC_POSITIVE = 1u << 0;
inline constexpr MUINT32 DISP_MODE_VSYNC_POSITIVE = 1u << 1;
inline constexpr MUINT32 DISP_MODE_INTERLACED = 1u << 4;

// The request of one mode change.
struct DispModeSet {
    const DispModeDesc* pMode;
    MUINT32 uiHead;
    MUINT32 uiBitsPerPixel;
    MUINT32 uiOffset;
    MUINT32 uiWidth, uiHeight;
    MUINT32 uiPitch;  // pixels
    MUINT32 uiPanX, uiPanY;
};

// Output descriptor as the board object copies it out.
struct DispOutputDesc {
    DispOutput* poOutput;
    MUINT32 uiId;
    MUINT32 uiCrtcMask;
    MUINT32 uiCloneMask;  // 0: an output clones no other
};

// The display engine's operations.
class IDispEngine : public MObject {
public:
    virtual ~IDispEngine() {}
    virtual MUINT32 ValidateSystem(const char* pszManufacturer, const char* pszProduct) = 0;
    virtual MBOOL Init() = 0;
    virtual MUINT32 EnableHardware(MUINT32 bFull) = 0;
    virtual MUINT32 InvalidateHardware() = 0;
    virtual MUINT32 RestoreHeads() = 0;
    virtual MUINT32 ValidateMode(const DispModeDesc* mode, MUINT32 uiHead) = 0;
    virtual MUINT32 SetMode(const DispModeSet* req) = 0;
    virtual MUINT32 SetCrtcPower(MUINT32 uiMode, MUINT32 uiHead) = 0;
    virtual MUINT32 SetGamma(MUINT32 uiHead, const MUINT16* red, const MUINT16* green, const MUINT16* blue) = 0;
    virtual MUINT32 DetectOutput(MUINT32 uiHead) = 0;
    virtual MUINT32 IsDigitalOutput(MUINT32 uiHead) = 0;
    virtual MUINT32 ReadEdid(MUINT32 uiHead, MUINT8* pucBuffer, MUINT32 uiSize) = 0;
    virtual void Reserved() = 0;
    virtual void SetPanning(MUINT32 uiX, MUINT32 uiY, MUINT32 uiWidth, MUINT32 uiHeight, MUINT32 uiHead) = 0;
    virtual DispContext* GetContext() = 0;
    virtual MUINT32 GetBoardWord() = 0;
    virtual MUINT32 HasDisplayPort() = 0;
    virtual MUINT32 HandleHotPlug(MUINT32 uiHead) = 0;
    // Video-memory size in bytes, as the board object reports it.
    virtual MUINT32 GetMemorySize() = 0;
};

class DispEngine : public IDispEngine {
public:
    explicit DispEngine(DispMgr* poOwner) : m_poOwner(poOwner) {}
    ~DispEngine() override;

    MUINT32 ValidateSystem(const char* pszManufacturer, const char* pszProduct) override;
    MBOOL Init() override;
    MUINT32 EnableHardware(MUINT32 bFull) override;
    MUINT32 InvalidateHardware() override;
    MUINT32 RestoreHeads() override;
    MUINT32 ValidateMode(const DispModeDesc* mode, MUINT32 uiHead) override;
    MUINT32 SetMode(const DispModeSet* req) override;
    MUINT32 SetCrtcPower(MUINT32 uiMode, MUINT32 uiHead) override;
    MUINT32 SetGamma(MUINT32 uiHead, const MUINT16* red, const MUINT16* green, const MUINT16* blue) override;
    MUINT32 DetectOutput(MUINT32 uiHead) override;
    MUINT32 IsDigitalOutput(MUINT32 uiHead) override;
    MUINT32 ReadEdid(MUINT32 uiHead, MUINT8* pucBuffer, MUINT32 uiSize) override;
    void Reserved() override {}
    void SetPanning(MUINT32, MUINT32, MUINT32, MUINT32, MUINT32) override {}
    DispContext* GetContext() override { return m_poContext; }
    MUINT32 GetBoardWord() override { return m_uiBoardWord; }
    MUINT32 HasDisplayPort() override;
    MUINT32 HandleHotPlug(MUINT32 uiHead) override;
    MUINT32 GetMemorySize() override;

    // Converts a mode to the library's timing (rates not yet completed).
    static void ToTiming(const DispModeDesc* mode, DispModeTiming* t);
    // The library's pixel format of a depth: 8 -> 1, 15 -> 2, 16 -> 3, 32 -> 5, 30 -> 6, others 0.
    static MUINT32 PixelFormat(MUINT32 uiBitsPerPixel);

private:
    // Reserves, fills and checks a CRTC record for the request; 1 on
    // success, with the record handed back when puiCrtc is given (else it
    // is released).
    MUINT32 Prepare(const DispModeSet* req, MUINT32* puiCrtc);

    DispMgr* m_poOwner;
    MUINT32 m_uiBoardWord = 0;
    DispSharedData* m_poShared = nullptr;
    MUINT8* m_pucRecordArea = nullptr;
    DispContext* m_poContext = nullptr;
};

class DispMgr : public MObject {
public:
    // The board's operating-system services reach registers, configuration
    // space and memory; the manager's glue record carries them to the library.
    explicit DispMgr(IOsServices* poBoard);
    ~DispMgr();

    MBOOL AddCrtc(MUINT32 uiHead);
    MBOOL AddOutput(MUINT32 uiId, MUINT32 uiCrtcMask);
    MUINT32 SetForceDvi(MUINT32 uiHead, MUINT32 uiValue);

    IDispEngine* GetEngine() const { return m_poEngine; }
    IOsServices* GetBoard() const { return m_poBoard; }
    LLOSGlue& GetGlue() { return m_oGlue; }
    MUINT32 GetCrtcCount() const { return m_uiNbCrtc; }
    MUINT32 GetOutputCount() const { return m_uiNbOutput; }
    DispCrtc* GetCrtc(MUINT32 i) const { return i < m_uiNbCrtc ? m_apoCrtc[i] : nullptr; }
    DispOutput* GetOutput(MUINT32 i) const { return i < m_uiNbOutput ? m_apoOutput[i] : nullptr; }
    DispCrtc* const* GetCrtcDescriptors() const { return m_apoCrtcDesc; }
    const DispOutputDesc* GetOutputDescriptors() const { return m_aoOutputDesc; }

    // Entry functions of the RandR hooks.
    static MUINT32 ValidateMode(DispOutput* output, const DispModeDesc* mode);  // 0 valid, 1 not
    static MUINT32 SetMode(DispOutput* output, DispCrtc* crtc, const DispModeDesc* mode, MUINT32 uiBitsPerPixel,
                           MUINT32 uiOffset, MUINT32 uiWidth, MUINT32 uiHeight, MUINT32 uiPitch);
    static MUINT32 DetectOutput(DispOutput* output);  // 2 or 3
    static MUINT32 IsDigitalOutput(DispOutput* output);
    static MUINT32 ReadEdid(DispOutput* output, MUINT8* pucBuffer, MUINT32 uiSize);  // 1 on success
    static MUINT32 SetCrtcPower(DispCrtc* crtc, MUINT32 uiMode);
    static void SetCrtcOrigin(DispCrtc* crtc, MUINT32 uiX, MUINT32 uiY);
    static void SetCrtcOriginAndPan(DispCrtc* crtc, MUINT32 uiX, MUINT32 uiY);
    static MUINT32 SetGamma(DispCrtc* crtc, const MUINT16* red, const MUINT16* green, const MUINT16* blue,
                            MUINT32 uiSize);

private:
    IDispEngine* m_poEngine = nullptr;
    IOsServices* m_poBoard;
    DispCrtc* m_apoCrtc[DISP_MAX_CRTCS] = {};
    DispOutput* m_apoOutput[DISP_MAX_OUTPUTS] = {};
    DispCrtc* m_apoCrtcDesc[DISP_MAX_CRTCS] = {};
    DispOutputDesc m_aoOutputDesc[DISP_MAX_OUTPUTS] = {};
    LLOSGlue m_oGlue;  // the board and the force-DVI words of heads 0-3
    MUINT32 m_uiNbCrtc = 0;
    MUINT32 m_uiNbOutput = 0;
};
