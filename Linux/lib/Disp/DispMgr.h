// The display manager as the X side sees it: the display engine, up to four
// CRTC objects and four output objects, and the calls that set modes, power
// and gamma on them. This is the least form the X side needs until the
// display library drives the heads: every board offers four heads with one
// output each, no monitor is detected, no EDID is read, every mode is
// accepted, a mode set is kept in the CRTC object, and the board carries
// 512 MiB of video memory (or its whole frame-buffer window when larger).
#pragma once

#include "core/runtime/GlobalAllocator.h"
#include "core/runtime/MTypes.h"

class IOsServices;

// A mode as the X side hands it to the display engine: 13 signed words.
struct DispXTiming {
    MINT32 iClockKHz;
    MINT32 iRefresh;
    MINT32 iHDisplay, iHSyncStart, iHSyncEnd, iHTotal, iHSkew;
    MINT32 iVDisplay, iVSyncStart, iVSyncEnd, iVTotal, iVScan;
    MINT32 iSyncCode;  // bit 0 +hsync, bit 1 +vsync, bit 4 interlace
};
static_assert(sizeof(DispXTiming) == 13 * 4);

enum : MINT32 {
    DISP_SYNC_POSITIVE_H = 1,
    DISP_SYNC_POSITIVE_V = 2,
    DISP_SYNC_INTERLACE = 0x10,
};

enum : MUINT32 {
    DISP_DETECT_ATTACHED = 2,
    DISP_DETECT_NONE = 3,
    DISP_MAX_HEADS = 4,
    DISP_GAMMA_SIZE = 256,
    DISP_BOARD_MEMORY = 512u << 20,
};

// A CRTC object; its first word is its head index.
struct DispCrtc {
    MUINT32 uiHead;
    MUINT32 uiWidth;
    MUINT32 uiHeight;
    MINT32 iOriginX;
    MINT32 iOriginY;
    MUINT32 uiPower;          // 0 on .. 3 off
    MUINT32 bModeSet;
    DispXTiming oTiming;   // the mode last set
    MUINT32 uiBitsPerPixel;
    MUINT32 uiScanout;
    MUINT32 uiPitch;          // pixels
    MUINT16 ausGamma[3][DISP_GAMMA_SIZE];
    MUINT32 bGammaSet;
};

// An output object; its head index selects the head.
struct DispOutput {
    MUINT32 uiHead;
    MUINT32 bForceDvi;
    MUINT32 bAttached;        // a monitor answers on the head (none on this form)
};

// {output object, output id 1-4, CRTC mask 1 << head, clone mask}.
struct DispOutputDesc {
    DispOutput* poOutput;
    MUINT32 uiOutputId;
    MUINT32 uiCrtcMask;
    MUINT32 uiCloneMask;
};

class DispEngine : public MObject {
public:
    explicit DispEngine(IOsServices* poBoard) : m_poBoard(poBoard) {}
    MBOOL Init();
    void Start(MUINT32 bCold);
    void ReleaseHeads();
    MUINT32 GetMemorySize() const { return m_uiMemorySize; }
    // Heads with DisplayPort outputs to poll (none on this form).
    MUINT32 QueryDisplayPort() const { return m_uiDisplayPortHeads != 0 ? MTRUE : MFALSE; }
    void HandleHotPlug(MUINT32 uiHead);

    IOsServices* m_poBoard;
    MUINT32 m_uiMemorySize = 0;
    MUINT32 m_uiDisplayPortHeads = 0;
    MUINT32 m_uiStarts = 0;
    MUINT32 m_uiColdStarts = 0;
    MUINT32 m_uiHotPlugs[DISP_MAX_HEADS] = {};
    MUINT32 m_auiHotPlugOrder[8] = {};   // the first heads handled, in order
    MUINT32 m_uiHotPlugEvents = 0;
    class DispMgr* m_poMgr = nullptr;
};

class DispMgr : public MObject {
public:
    // Builds the engine, the CRTC and the output objects; false when memory
    // runs out (what was built is torn down).
    MBOOL Init(IOsServices* poBoard);
    void Teardown();

    MBOOL SetForceDvi(MUINT32 uiHead, MUINT32 uiOn);
    MUINT32 ValidateMode(DispOutput* poOutput, const DispXTiming* poTiming);
    MBOOL SetMode(DispOutput* poOutput, DispCrtc* poCrtc, const DispXTiming* poTiming, MUINT32 uiBpp,
                  MUINT32 uiScanout, MUINT32 uiWidth, MUINT32 uiHeight, MUINT32 uiPitch);
    MUINT32 DetectOutput(DispOutput* poOutput);
    MUINT32 IsDigitalOutput(DispOutput* poOutput);
    MBOOL ReadEdid(DispOutput* poOutput, MUINT8* pucBuffer, MUINT32 uiSize);
    void SetCrtcPower(DispCrtc* poCrtc, MUINT32 uiLevel);
    void SetCrtcOrigin(DispCrtc* poCrtc, MINT32 iX, MINT32 iY);
    MBOOL SetGamma(DispCrtc* poCrtc, const MUINT16* pusRed, const MUINT16* pusGreen, const MUINT16* pusBlue,
                   MUINT32 uiSize);

    DispEngine* m_poEngine = nullptr;
    DispCrtc* m_apoCrtc[DISP_MAX_HEADS] = {};
    MUINT32 m_uiNbCrtc = 0;
    DispOutputDesc m_aoOutputs[DISP_MAX_HEADS] = {};
    MUINT32 m_uiNbOutput = 0;
    MUINT32 m_uiMaxClockKHz = 0;   // modes above it are refused; 0 accepts every mode
};
