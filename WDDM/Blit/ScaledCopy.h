// The present-time scaled copy: when the services describe a display that
// mirrors the presented display source, every present first copies the
// presented surface, scaled and possibly rotated, into a scratch surface of
// the mirroring display's size and format, which that display shows. The
// object keeps the scratch surface, a claim on the services' mirroring
// facility (escapes 4124 and 4125) and the display record last obtained.
#pragma once

#include "Linux/lib/services/IServices.h"
#include "core/runtime/MTypes.h"
#include "core/runtime/Rect32.h"

class RsDeviceBase;
class RsSurface;

// The display record as the services deliver it.
struct ScaledCopyDisplay {
    MUINT32 auiPassedA[2];
    MINT32 iSourceId;    // display source to mirror; -1 none fixed
    MUINT32 auiDesc[2];  // the display description (see ScaledCopy)
    MUINT32 auiPassedB[11];
    Rect32 oSource;
    Rect32 oDestination;
    MUINT32 uiRotation;  // 0 to 3
    MUINT32 auiPassedC[3];
    MUINT32 uiTaken;  // 1 once taken
};
static_assert(sizeof(ScaledCopyDisplay) == 116);

// The reply of the display query.
struct ScaledCopyDisplayReply {
    static constexpr MUINT32 kEntries = 2;
    MUINT8 aucId[16];
    MUINT32 uiDescribed;  // non-zero when a display is described
    MUINT32 uiIndex;      // entry to use
    ScaledCopyDisplay aoEntry[kEntries];
    MUINT8 aucPad[256 - 24 - kEntries * sizeof(ScaledCopyDisplay)];
};
static_assert(sizeof(ScaledCopyDisplayReply) == 256);

class ScaledCopy : public MObject {
public:
    static constexpr MUINT32 kEnabled = 1, kClaimed = 2, kDescValid = 4;
    static constexpr MUINT32 kEscapeClaim = 4124, kEscapeUnclaim = 4125;
    static constexpr MUINT32 kScratchKind = 16;
    // {F822C539-9541-4ADD-80F4-C53224565310} as the reply carries it.
    static constexpr MUINT8 kReplyId[16] = {0x39, 0xC5, 0x22, 0xF8, 0x41, 0x95, 0xDD, 0x4A,
                                            0x80, 0xF4, 0xC5, 0x32, 0x24, 0x56, 0x53, 0x10};

    ScaledCopy(RsDeviceBase* poDevice, MUINT32 uiEnable);
    virtual ~ScaledCopy() { Release(); }
    ScaledCopy(const ScaledCopy&) = delete;
    ScaledCopy& operator=(const ScaledCopy&) = delete;

    MBOOL CreateScratch();
    MBOOL ReleaseScratch();
    MBOOL Claim();
    void Unclaim();
    MBOOL Release();
    // Called when the display description may have changed.
    MBOOL Refresh();
    MBOOL QueryDisplay(ScaledCopyDisplay* poRecord);
    // Offers a presented surface (present flag bit 0 asks for the copy).
    MBOOL Run(MUINT32 uiFlags, RsSurface* poSurface);
    // The present path: Run when the device keeps a scaled copy.
    static MBOOL FromSurface(RsDeviceBase* poDevice, MUINT32 uiFlags, RsSurface* poSurface);

    MUINT32 Flags() const { return m_uiFlags; }
    RsSurface* Scratch() const { return m_poScratch; }
    MUINT32 ClaimHandle() const { return m_uiClaimHandle; }
    MUINT32 ClearCount() const { return m_uiClearCount; }
    MINT32 LastSourceA() const { return m_iLastSourceA; }
    MINT32 LastSourceB() const { return m_iLastSourceB; }
    const Rect32& LastRect() const { return m_oLastRect; }
    ScaledCopyDisplay& Display() { return m_oDisplay; }
    // The description the scratch surface is made after: word 0 width in
    // bits 0-15, register format in bits 25-31; word 1 the height, its
    // upper half's low 12 bits the depth.
    MUINT32* DisplayDesc() { return m_oDisplay.auiDesc; }
    void SetFlags(MUINT32 f) { m_uiFlags = f; }

private:
    // Makes the scratch surface again when the description changed.
    MBOOL EnsureScratch();
    MBOOL ClearScratch();

    RsDeviceBase* m_poDevice;
    MUINT32 m_uiFlags;
    MUINT32 m_auiCachedDesc[2] = {0, 0};
    RsSurface* m_poScratch = nullptr;
    Rect32 m_oLastRect{0, 0, 0, 0};
    MINT32 m_iLastSourceA = -1;
    MINT32 m_iLastSourceB = -1;
    MUINT32 m_uiClearCount = 0;
    MUINT32 m_uiClaimHandle = 0;
    ScaledCopyDisplay m_oDisplay{};
};
