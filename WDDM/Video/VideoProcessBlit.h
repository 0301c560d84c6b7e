// The video-processing blit: one scaled, colour-converted and possibly
// deinterlaced copy of a video surface into another surface on the board's
// video-processing engine. VideoProcessBlit turns a blit record into an
// engine request; VideoProcessEngine fills the register image from it step
// by step, writes the image into its engine context and submits it, ordered
// against the device's own engines with synchronisation objects.
#pragma once

#include "Linux/lib/services/IServices.h"
#include "WDDM/Resources/RsSurface.h"
#include "WDDM/Video/VideoCoefficients.h"
#include "WDDM/Video/VideoProcessRegisters.h"

class EngineContextGroup;
class RsDeviceBase;

// The picture controls of an overlay or a video blit.
struct OverlayColorControls {
    static constexpr MUINT32 kBrightness = 0x1, kContrast = 0x2, kHue = 0x4, kSaturation = 0x8, kFifth = 0x10,
                             kColorEnable = 0x20;
    MUINT32 uiBrightness;   // neutral 750
    MUINT32 uiContrast;     // neutral 10000
    MINT32 iHue;            // degrees, neutral 0
    MUINT32 uiSaturation;   // neutral 10000
    MUINT32 uiFifth;        // default 100
    MUINT32 uiColorEnable;  // default 1; 0 shows the picture without colour
    MUINT32 uiValid;        // bit i: value i is given

    static constexpr OverlayColorControls Neutral() { return {750, 10000, 0, 10000, 100, 1, 0}; }
    // The source's valid flags; each value the source's when given, else neutral.
    static void Assign(OverlayColorControls* poDestination, const OverlayColorControls& roSource);
    // Assign after clearing the destination's flags.
    static void Set(OverlayColorControls* poDestination, const OverlayColorControls& roSource);
    // Six values, no valid flag.
    void SetValues(MUINT32 b, MUINT32 c, MINT32 h, MUINT32 s, MUINT32 f, MUINT32 e);
};
static_assert(sizeof(OverlayColorControls) == 28);

// The argument of IBlitOpB::Run.
struct VideoProcessBlitRecord {
    MUINT16 usFlags;  // bits 4, 8 deinterlace; 5 field order; 9, 10 field selection
    OverlayColorControls oControls;
    MRECT32 oSource;
    MRECT32 oDestination;
    RsSurface* poSource;
    RsSurface* poDestination;
};

class IBlitOpB : public MObject {
public:
    virtual ~IBlitOpB() = default;
    virtual MBOOL Init(RsDeviceBase* poDevice) = 0;
    virtual MBOOL Run(const VideoProcessBlitRecord* poRecord) = 0;
    virtual MBOOL Release() = 0;
};

// A box of the engine request: left, top, front, right, bottom, back.
struct VideoBox {
    MUINT32 uiLeft, uiTop, uiFront, uiRight, uiBottom, uiBack;
    MUINT32 Width() const { return uiRight - uiLeft; }
    MUINT32 Height() const { return uiBottom - uiTop; }
};

struct VideoProcessRequest {
    // Mode word fields.
    static constexpr MUINT32 kDeinterlaceMask = 0x3, kKindShift = 2, kKindMask = 0x7u << 2, kFieldShift = 5,
                             kFieldMask = 0x7u << 5, kDestKindShift = 8, kOutputEnable = 1u << 11, kOutputShift = 12;

    RsSurface* poSource;
    RsSurface* poSecondReference;
    RsSurface* poThirdReference;
    RsSurface* poSpareTarget;
    RsSurface* poDestination;
    VideoBox oSourceBox;
    VideoBox oDestinationBox;
    MUINT32 uiMode;
    float fBrightness, fContrast, fHue, fSaturation;
    MUINT32 auiRangeLow[3];
    MUINT32 auiRangeHigh[3];
    ScalerFilter::Choice aoFilter[3];

    void Reset();
    MUINT32 DeinterlaceMode() const { return uiMode & kDeinterlaceMask; }
    MUINT32 ConversionKind() const { return (uiMode & kKindMask) >> kKindShift; }
    MUINT32 FieldCode() const { return (uiMode & kFieldMask) >> kFieldShift; }
    MUINT32 DestinationKind() const { return (uiMode >> kDestKindShift) & 7; }
    void SetFieldCode(MUINT32 c) { uiMode = (uiMode & ~kFieldMask) | (c & 7) << kFieldShift; }
    void SetDeinterlaceMode(MUINT32 m) { uiMode = (uiMode & ~kDeinterlaceMask) | (m & 3); }
    void SetConversionKind(MUINT32 k) { uiMode = (uiMode & ~kKindMask) | (k & 7) << kKindShift; }
};

// The synchronisation objects of the video-processing engines.
struct VideoProcessSyncRecord {
    static constexpr MUINT32 kMaxEngines = 64;
    MHANDLE ahObject[kMaxEngines];  // index = engine index - 1
    MUINT32 uiCount;
    IServices* poServices;
};

class VideoProcessEngine : public MObject {
public:
    // Colour classes of a surface.
    static constexpr MUINT32 kClassRgb = 2, kClassYCbCr = 8;
    // Access kinds of the engine's addresses.
    static constexpr MUINT32 kAccessSource = 15, kAccessDestination = 16, kAccessHistory = 1, kAccessShared = 7;
    static constexpr MUINT32 kCopies = 3;

    VideoProcessEngine() = default;
    virtual ~VideoProcessEngine() { Release(); }
    VideoProcessEngine(const VideoProcessEngine&) = delete;
    VideoProcessEngine& operator=(const VideoProcessEngine&) = delete;

    virtual MBOOL Init(RsDeviceBase* poDevice);
    virtual MBOOL Release();
    // The processing steps in order; the first failure fails the run.
    MBOOL Run(VideoProcessRequest* poRequest);

    // The steps, for the tests.
    MBOOL Prepare(VideoProcessRequest* poRequest);
    MBOOL SetScaleFactors(const VideoProcessRequest& roRequest);
    MBOOL SetSource(const VideoProcessRequest& roRequest);
    MBOOL SetDestination(const VideoProcessRequest& roRequest);
    MBOOL SetFilters(const VideoProcessRequest& roRequest);
    MBOOL SetDeinterlace(const VideoProcessRequest& roRequest);
    void SetControl(const VideoProcessRequest& roRequest);
    MBOOL Submit();

    // Whether the engine may use a surface's layout.
    static bool AllowsEngineAccess(RsSurface* poSurface);
    static bool IsPlanarVideoFormat(MUINT32 uiFormatId) {
        return uiFormatId == 60 || uiFormatId == 61 || uiFormatId == 63 || uiFormatId == 64;
    }

    VideoProcessRegisters* Image() const { return m_poImage; }
    EngineContextGroup* Group() const { return m_poGroup; }
    RsSurface* HistoryA() const { return m_poHistoryA; }
    RsSurface* HistoryB() const { return m_poHistoryB; }
    RsSurface* Copy(MUINT32 i) const { return i < kCopies ? m_apoCopy[i] : nullptr; }
    const VideoProcessSyncRecord* Sync() const { return m_poSync; }

private:
    MBOOL SetInputSlot(MUINT32 uiSlot, RsSurface* poSurface, MUINT32 uiOffset);
    MBOOL MakeCopies(const VideoProcessRequest& roRequest);
    MBOOL CreateHistorySurfaces(MUINT32 w, MUINT32 h, bool bOnlyB);
    void ReleaseHistories();
    void ReleaseCopies();
    static bool NeedsSync(RsResourceBase* poAllocation);
    // Waits on and then signals each context's object; a failed wait
    // signals every context before failing.
    MBOOL WaitAll(EngineContextGroup* poGroup);
    MBOOL SignalAll(EngineContextGroup* poGroup);
    MHANDLE ObjectFor(CommandStreamBase* poContext) const;

    RsDeviceBase* m_poDevice = nullptr;
    EngineContextGroup* m_poGroup = nullptr;
    VideoProcessRegisters* m_poImage = nullptr;
    RsSurface* m_poHistoryA = nullptr;
    RsSurface* m_poHistoryB = nullptr;
    RsSurface* m_apoCopy[kCopies] = {};
    VideoProcessSyncRecord* m_poSync = nullptr;
};

class VideoProcessBlit : public IBlitOpB {
public:
    VideoProcessBlit() { m_oTemplate.Reset(); }
    MBOOL Init(RsDeviceBase* poDevice) override;
    MBOOL Run(const VideoProcessBlitRecord* poRecord) override;
    MBOOL Release() override { return m_oEngine.Release(); }

    VideoProcessEngine& Engine() { return m_oEngine; }
    const VideoProcessRequest& Template() const { return m_oTemplate; }

    // The request's picture controls from an overlay's: each only when given.
    static void ApplyControls(VideoProcessRequest* poRequest, const OverlayColorControls& roControls);

private:
    VideoProcessEngine m_oEngine;
    VideoProcessRequest m_oTemplate;
};

class NullVideoProcessBlit : public IBlitOpB {
public:
    MBOOL Init(RsDeviceBase*) override { return MFALSE; }
    MBOOL Run(const VideoProcessBlitRecord*) override { return MFALSE; }
    MBOOL Release() override { return MFALSE; }
};
