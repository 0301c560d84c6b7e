// The video overlay: a video surface shown in a rectangle of the screen
// through the services' overlay operations, with its colour key and picture
// controls. ScaledCopyChainOp does not hand the application's surface to
// the display: it converts each frame into one of a ring of two or three
// surfaces of its own, with the video-processing blit or, when that fails,
// the surface's own blit, and shows that surface.
#pragma once

#include "WDDM/Video/VideoProcessBlit.h"

struct OverlayInfo {
    static constexpr MUINT32 kDestKey = 0x1, kDestKeyRange = 0x2, kSourceKey = 0x4, kSourceKeyRange = 0x8, kBob = 0x10,
                             kInterleaved = 0x20, kMirrorLeftRight = 0x40, kMirrorUpDown = 0x80, kDeinterlaced = 0x100,
                             kFirstField = 0x200, kSecondField = 0x400;
    static constexpr MUINT32 kFieldContent = kBob | kDeinterlaced, kFieldSelection = kFirstField | kSecondField;

    MUINT32 uiVideoSourceId;
    RsSurface* poSurface;
    MRECT32 oSource;       // the area of the surface to show
    MRECT32 oDestination;  // the area of the screen; only its size is used
    MUINT32 uiDestKeyLow, uiDestKeyHigh;
    MUINT32 uiSourceKeyLow, uiSourceKeyHigh;
    MUINT32 uiFlags;
};

// Handed to the services with every update and flip.
struct OverlayKeyState {
    MUINT32 uiKind;  // 0 none, 1 source key, 2 destination key
    MUINT32 uiLow;
    MUINT32 uiHigh;
    MINT32 iFormat;  // the surface's format for a source key, else -1
    MUINT32 uiFifth;
    MUINT32 uiFifthValid;

    static constexpr OverlayKeyState Default() { return {0, 0, 0x3FFFFFFF, -1, 100, 0}; }
};
static_assert(sizeof(OverlayKeyState) == 24);

struct OverlayFlip {
    RsSurface* poSurface;
    MUINT8 ucFlags;  // bit 0 first field, bit 1 second field
};

class IBlitOpA : public MObject {
public:
    virtual ~IBlitOpA() = default;
};

class VideoOverlay : public IBlitOpA {
public:
    VideoOverlay() = default;
    ~VideoOverlay() override;

    virtual MBOOL Create(RsDeviceBase* poDevice, const OverlayInfo& roInfo);
    virtual MResult Update(RsDeviceBase* poDevice, const OverlayInfo& roInfo);
    virtual MResult Flip(RsDeviceBase* poDevice, const OverlayFlip& roFlip);
    virtual MBOOL Destroy();
    virtual OverlayColorControls GetColorControls() const { return m_oControls; }
    virtual MBOOL SetColorControls(RsDeviceBase* poDevice, const OverlayColorControls& roControls);
    virtual MResult Present(MUINT32 bUpdate, const OverlayInfo& roInfo, const OverlayKeyState& roKey) = 0;
    virtual MBOOL GetColorKey(const OverlayInfo& roInfo, OverlayKeyState* poKey) = 0;
    virtual MBOOL GetFifthControl(OverlayKeyState* poKey) = 0;

    // Alternates the fields of consecutive frames of field content.
    void ChooseField(OverlayInfo* poInfo) const;
    MBOOL StoreState(const OverlayInfo& roInfo, const OverlayKeyState& roKey);

    MHANDLE Handle() const { return m_hOverlay; }
    MUINT32 LastField() const { return m_uiLastField; }
    const OverlayInfo& Info() const { return m_oInfo; }
    const OverlayKeyState& KeyState() const { return m_oKey; }

protected:
    RsDeviceBase* m_poDevice = nullptr;
    MHANDLE m_hOverlay = nullptr;
    MUINT32 m_uiLastField = 0;  // 0 none, 1 second, 2 first
    OverlayInfo m_oInfo{};
    OverlayKeyState m_oKey = OverlayKeyState::Default();
    OverlayColorControls m_oControls = OverlayColorControls::Neutral();
};

class ScaledCopyChainOp : public VideoOverlay {
public:
    static constexpr MUINT32 kMaxRing = 3;

    ScaledCopyChainOp() = default;
    ~ScaledCopyChainOp() override;

    MBOOL Create(RsDeviceBase* poDevice, const OverlayInfo& roInfo) override;
    MBOOL Destroy() override;
    MResult Present(MUINT32 bUpdate, const OverlayInfo& roInfo, const OverlayKeyState& roKey) override;
    MBOOL GetColorKey(const OverlayInfo& roInfo, OverlayKeyState* poKey) override;
    MBOOL GetFifthControl(OverlayKeyState* poKey) override;

    MBOOL CreateRing(MUINT32 w, MUINT32 h, MUINT32 uiVideoSourceId, MUINT32 uiCount);
    // Converts a frame into the next ring surface.
    MBOOL Render(const OverlayInfo& roInfo, MUINT32 uiFlipMode);

    RsSurface* Ring(MUINT32 i) const { return i < kMaxRing ? m_apoRing[i] : nullptr; }
    MUINT32 RingCount() const { return m_uiRingCount; }
    MUINT32 RingIndex() const { return m_uiRingIndex; }
    RsSurface* FieldSurface() const { return m_poField; }
    // For tests: the blit the chain converts with (owned).
    void SetBlit(IBlitOpB* poBlit) {
        delete m_poBlit;
        m_poBlit = poBlit;
    }

private:
    MBOOL ProcessFrame(RsSurface* poTarget, const MRECT32& roArea, const OverlayInfo& roInfo, MUINT32 uiFlipMode);
    MBOOL ExtractField(RsSurface* poSource, bool bSecond);
    void ReleaseRing();
    void ReleaseField();

    RsSurface* m_apoRing[kMaxRing] = {};
    MUINT32 m_uiRingCount = 0;
    MUINT32 m_uiRingIndex = 0;
    IBlitOpB* m_poBlit = nullptr;
    MRECT32 m_oShown{0, 0, 0, 0};  // left, top, width, height
    RsSurface* m_poField = nullptr;
};
