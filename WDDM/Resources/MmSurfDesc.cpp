/*
 * Works out how a surface is laid out in memory: the extents, format, mode and memory
 * configuration become alignments, aligned extents, a pitch and a byte size kept in the
 * descriptor. The options form of Init stores its options and passes the unpacked values to the
 * argument form, which classes the format, picks table entries by class and configuration, rounds
 * the extents and checks the result. The argument form still reads some flags from the stored
 * options, so these must be in place first. SURFDESC_INITIALISED is cleared early and set again
 * only as the last step, so a refused surface leaves it clear.
 */
#include "WDDM/Resources/MmSurfDesc.h"

#include "WDDM/Resources/RsFormats.h"
#include "core/runtime/LogPrintf.h"
#include "core/mm/MmSurfaceTables.h"

using namespace MmSurfaceTables;

void SurfaceLocation::Reset(SurfaceLocation* poLocation) {
    poLocation->m_uiAddress = 0xFFFFFFFC;
    poLocation->m_uiWord1 = 0;
    poLocation->m_uiWord2 = 1u << 16;  // depth field 1
}

namespace Zor {

// The result is the row index into the alignment tables. The flag overrides every depth, and the
// exact tests for 64 and 128 must precede b > 16, which would otherwise claim them; 32 bits thus
// gives 2. Depths matching no test, 0 included, also give 2.
MUINT32 SurfTileClass(MUINT32 b, MUINT32 uiFormat, MUINT32 uiFlags) {
    if (uiFlags & SURFDESC_INIT_CLASS3) return 3;
    if (b == 16) return 4;
    if (b == 64) return 1;
    if (b == 128) return 0;
    if (b > 16) return 2;
    if (b == 4) return 7;
    if (b == 8) return (uiFormat == 21 || uiFormat == 23) ? 6 : 5;
    if (b == 1) return 8;
    return 2;
}

namespace {

constexpr bool IsWidePitchFormat(MUINT32 f) { return f == 61 || f == 62 || f == 92 || f == 93 || f == 124 || f == 125; }

// Configuration column of a memory-configuration word: 0 -> 2, 1 -> 1, 2 and 3 -> 0.
constexpr MUINT32 ConfigColumn(MUINT32 uiMemConfig) {
    const MUINT32 v = uiMemConfig & 3;
    return v == 0 ? 2 : v == 1 ? 1 : 0;
}

}  // namespace

template <class Form>
void MmSurfDesc<Form>::Init(const InitOpt& roInitOpt) {
    // A caller may pass the descriptor's own stored options to recompute the layout; the copy is
    // then skipped.
    if (&roInitOpt != &m_oHead.m_oOpt) m_oHead.m_oOpt = roInitOpt;
    const InitOpt& o = m_oHead.m_oOpt;
    // The new options are already stored when this refuses, while the layout fields keep their
    // former values.
    if (Form::kRequireMemConfig && o.MemConfig() == kMemConfigUnset) {
        LogPrintf(LOG_LEVEL_ERROR, "Assertion failed: %s, %s, %s\n", "roInitOpt.m_uiMEMCONFIG != 0xFFFFFFFF",
                  "WDDM/MmSurfDesc", "void Zor::MmSurfDescEx::Init(const Zor::MmSurfDescEx::InitOpt&)");
        m_uiStatus &= ~SURFDESC_INITIALISED;
        return;
    }
    Init(o.MemConfig(), o.Format(), o.m_auiWord[Form::kMemoryTypeWord], o.Mode(), o.Width(), o.Height(), o.Depth(),
         o.Level(), o.HighNibble(), o.Flags());
}

template <class Form>
void MmSurfDesc<Form>::Init(MUINT32 uiMemConfig, MUINT32 uiFormat, MUINT32 uiMemoryType, MUINT32 uiMode,
                            MUINT32 uiWidth, MUINT32 uiHeight, MUINT32 uiDepth, MUINT32 uiLevel, MUINT32 uiHighNibble,
                            MUINT32 uiFlags) {
    m_uiMEMCONFIG = uiMemConfig;
    m_uiStatus &= ~SURFDESC_INITIALISED;
    if (Form::kRequireMemConfig && uiMemConfig == kMemConfigUnset) {
        LogPrintf(LOG_LEVEL_ERROR, "Assertion failed: %s, %s, %s\n", "m_uiMEMCONFIG != 0xFFFFFFFF", "WDDM/MmSurfDesc",
                  "void Zor::MmSurfDescEx::Init(...)");
        return;
    }
    // The limits are inclusive: width 65535 and depth 4095 pass, 65536 or 4096 is refused.
    if (uiWidth > 0xFFFF || uiHeight > 0xFFFF || uiDepth > 0xFFF) {
        // Wider than the option fields that carry them.
        LogPrintf(LOG_LEVEL_ERROR, "Zor::MmSurfDescEx::Init: extents %ux%ux%u out of range\n", uiWidth, uiHeight,
                  uiDepth);
        m_uiSize = 0;
        return;
    }
    m_eFormat = uiFormat;
    m_eMemoryType = uiMemoryType;
    m_eMode = uiMode;
    m_uiWidth = uiWidth;
    m_uiHeight = uiHeight;
    m_uiDepth = uiDepth;
    m_uiAltDepth = uiDepth;
    m_eLevel = uiLevel;
    m_uiHighNibble = uiHighNibble;
    m_uiLayer = 0;
    m_uiLocation16Word = 0;
    m_uiLocation16Level = 1;
    m_uiLocationsComputed = 0;
    m_uiLocationsTested = 0;

    // Flags 0x01, 0x08 and 0x40 come from the stored options, 0x20 and 0x100
    // from the argument (the options form passes the same word).
    const MUINT32 uiStoredFlags = m_oHead.m_oOpt.Flags();
    const MUINT32 b = BitsPerPixel(uiFormat);
    const MUINT32 k = SurfTileClass(b, uiFormat, uiStoredFlags);
    const MUINT32 c = ConfigColumn(uiMemConfig);
    // Either of bits 19 and 20 selects the second row of the placement table.
    const MUINT32 w = (uiMemConfig & 0x180000) ? 1 : 0;
    m_uiBitsPerPixel = b;
    m_uiTileClass = k;
    m_uiBaseAlign = kPlacementAlign[w][c] > 4096 ? kPlacementAlign[w][c] : 4096;

    // Kept in 64 bits so that the size product is not cut to 32 bits before the range check.
    MUINT64 aw = 0, ah = 0;
    MUINT32 t = 0;
    // Mode 0 uses fixed alignments instead of the tables: width 100 becomes 104, or 128 for
    // classes 6 and 7.
    if (uiMode == 0) {
        m_uiStatus &= ~SURFDESC_LARGE_TILES;
        const bool bBlock = k == 6 || k == 7;
        m_uiPitchAlign = bBlock ? 32 : 8;
        m_uiHeightAlign = bBlock ? 4 : 1;
        m_uiSizeAlign = 128;
        m_uiTileBytes = 128;
        aw = AlignUp(uiWidth, m_uiPitchAlign);
        ah = AlignUp(uiHeight, m_uiHeightAlign);
    } else if (k == 3) {
        m_uiTileBytes = kRowAlign[3][c];
        m_uiHeightAlign = kHeightAlign[3][c];
        m_uiPitchAlign = kPitchAlign[3][c];
        aw = AlignUp(uiWidth, m_uiPitchAlign);
        // Equals rounding height + 8 up, so at least 8 spare rows remain. With an alignment of 32,
        // height 56 gives 64 and 57 gives 96.
        ah = AlignDown(MUINT64(uiHeight) + m_uiHeightAlign + 7, m_uiHeightAlign);
        m_uiSizeAlign = kSizeAlign[3][c];
    } else {
        // The extents are compared with twice the large-tile alignments (columns 3 to 5),
        // whichever tiles are chosen in the end. One exceeded limit is enough, and class 0 always
        // takes large tiles.
        t = (k == 0 || uiWidth > (b == 1 ? 512u : 64u) || MUINT64(uiWidth) > 2ull * kPitchAlign[k][3 + c] ||
             MUINT64(uiHeight) > 2ull * kHeightAlign[k][3 + c] || uiDepth > 15)
                ? 1
                : 0;
        if (t)
            m_uiStatus |= SURFDESC_LARGE_TILES;
        else
            m_uiStatus &= ~SURFDESC_LARGE_TILES;
        const MUINT32 col = 3 * t + c;
        m_uiTileBytes = kRowAlign[k][col];
        const MUINT32 a = kPitchAlign[k][col];
        m_uiHeightAlign = kHeightAlign[k][col];
        // The last branch takes the large-tile pitch alignment even when t is 0; a keeps the
        // chosen column's own value for the test below.
        if ((uiFlags & SURFDESC_INIT_WIDE_PITCH) && IsWidePitchFormat(uiFormat))
            m_uiPitchAlign = static_cast<MUINT32>(AlignUp(a, 64));
        else if (k == 6 || k == 7)
            m_uiPitchAlign = static_cast<MUINT32>(AlignUp(a, 32));
        else
            m_uiPitchAlign = kPitchAlign[k][3 + c];
        aw = AlignUp(uiWidth, m_uiPitchAlign);
        // Must come before the height is rounded. With small tiles and a = 8, an aligned width of
        // 48 doubles the height alignment, 64 does not.
        if (t == 0 && aw % (4ull * a) != 0) m_uiHeightAlign *= 2;
        ah = AlignUp(uiHeight, m_uiHeightAlign);
        const bool bSmallLimits = (uiStoredFlags & SURFDESC_INIT_SMALL_LIMITS) != 0;
        const MUINT32 L = bSmallLimits ? 13 : 16, D = bSmallLimits ? 13 : 15;
        // The depth bound is exclusive, unlike the other two: 16x16x14 gets the 32x16 minimum,
        // 16x16x15 does not unless the flag asks for it.
        if ((uiWidth <= L && uiHeight <= L && uiDepth < D) || (uiStoredFlags & SURFDESC_INIT_MIN_32X16)) {
            if (aw < 32) aw = 32;
            if (ah < 16) ah = 16;
        }
        m_uiSizeAlign = kSizeAlign[k][col];
    }

    MUINT64 pitch;
    // For classes 7 and 6 the pitch spans four pixel rows: at 4 bits and an aligned width of 64 it
    // is 128 bytes, where one row takes 32.
    if (k == 7)
        pitch = (uiMode == 0 ? aw : AlignUp(aw, 4)) * 2;
    else if (k == 6)
        pitch = (uiMode == 0 ? aw : AlignUp(aw, 4)) * 4;
    else
        pitch = MUINT64(b) * aw / 8;

    MUINT64 extra = 0;
    // Guarantees at least m pixels after the last used one, counting the padding that alignment
    // already left in a slice. At 32 bits m is 8, so a slack of 5 adds 3 pixels, once for the
    // whole surface.
    if (uiFlags & SURFDESC_INIT_TAIL) {
        const MUINT64 m = b == 1 ? 32 : (b == 8 || b == 16 || b == 32) ? 8 : b == 64 ? 4 : b == 128 ? 2 : 0;
        const MUINT64 slack = (ah - uiHeight) * aw + (aw - uiWidth);
        extra = slack < m ? m - slack : 0;
    }
    const MUINT64 size = AlignUp(((aw * ah * uiDepth + extra) * b + 7) / 8, m_uiSizeAlign);

    // The descriptor keeps 32-bit sizes: a surface that does not fit is
    // refused rather than described with a truncated size.
    if (size > 0xFFFFFFFFull || pitch > 0xFFFFFFFFull) {
        LogPrintf(
            LOG_LEVEL_ERROR,
            "Zor::MmSurfDescEx::Init: surface %ux%ux%u of format %u needs 0x%llX bytes, more than a descriptor holds\n",
            uiWidth, uiHeight, uiDepth, uiFormat, static_cast<unsigned long long>(size));
        m_uiSize = 0;
        return;
    }
    m_uiAlignedWidth = static_cast<MUINT32>(aw);
    m_uiAlignedHeight = static_cast<MUINT32>(ah);
    m_uiPitch = static_cast<MUINT32>(pitch);
    m_uiSize = static_cast<MUINT32>(size);
    m_uiStatus |= SURFDESC_INITIALISED;
}

// The member bodies are visible only here, so each form used elsewhere needs its instantiation in
// this list or linking fails.
template class MmSurfDesc<RenderCoreForm>;
template class MmSurfDesc<ClientForm>;

}  // namespace Zor
