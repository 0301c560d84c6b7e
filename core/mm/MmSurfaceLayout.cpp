/*
 * Turns a surface's format, mode and size into aligned dimensions and a byte size, then packs the
 * result into two hardware words. Init comes first and must succeed: the offset and word functions
 * read the pitch, height, class and state bits it leaves behind. The device pointer is kept and
 * read again on later calls, because the alignment column and slice formulas depend on its memory
 * configuration type. Slice offsets feed both address words, while the format word carries the
 * slice's low two bits.
 */
#include "core/mm/MmSurfaceLayout.h"

#include "core/runtime/LogPrintf.h"
#include "core/mm/MmDevice.h"
#include "core/mm/MmSurfaceTables.h"

using namespace MmSurfaceTables;

namespace {

// Both ends of the range are inclusive. A format in no range falls back to 32 bits and class 2, so
// only exceptions need a row.
struct FormatRange {
    MUINT8 first, last, bits, cls;
};
// Register formats below 128 whose element is not 32 bits of class 2.
constexpr FormatRange kFormats[] = {
    {0, 1, 1, 8},    {3, 3, 1, 8},     {16, 16, 4, 7},  {21, 21, 8, 6},  {23, 23, 8, 6},
    {48, 51, 8, 5},  {52, 52, 128, 0}, {56, 63, 64, 1}, {70, 70, 16, 4}, {74, 74, 16, 4},
    {78, 78, 16, 4}, {80, 86, 16, 4},  {88, 89, 16, 4}, {92, 93, 16, 4},
};

constexpr const FormatRange* FindFormat(MUINT32 f) {
    for (const FormatRange& r : kFormats)
        if (f >= r.first && f <= r.last) return &r;
    return nullptr;
}
constexpr MUINT32 Bits(MUINT32 f) { return FindFormat(f) ? FindFormat(f)->bits : 32; }
constexpr MUINT32 Class(MUINT32 f) { return FindFormat(f) ? FindFormat(f)->cls : 2; }
// Checks the edges of the ranges at compile time: 63 and 89 are the last of theirs, 90 lies in a
// gap, and 200 is past the table.
static_assert(Bits(0) == 1 && Class(3) == 8 && Bits(16) == 4 && Class(23) == 6 && Bits(52) == 128);
static_assert(Bits(63) == 64 && Class(89) == 4 && Bits(90) == 32 && Class(200) == 2 && Bits(127) == 32);

bool IsOneOf(MUINT32 v, MUINT32 a, MUINT32 b) { return v == a || v == b; }

}  // namespace

MUINT32 MmFormatBits(MUINT32 uiFormat) { return Bits(uiFormat); }
MUINT32 MmFormatClass(MUINT32 uiFormat) { return Class(uiFormat); }

MmSurfaceLayout::MmSurfaceLayout() {
    for (MmSlot& s : m_aoSlots) MmSlot::Reset(&s);
}

MUINT32 MmSurfaceLayout::ConfigType() const {
    return (m_poDevice != nullptr && m_poDevice->m_poMmRecord != nullptr) ? m_poDevice->m_poMmRecord->m_uiMemConfigType
                                                                          : 0;
}

// The alignment tables hold their columns in the reverse order of the type: type 0, also used
// without a device or record, reads column 2, type 1 column 1, and anything else column 0.
MUINT32 MmSurfaceLayout::ConfigIndex() const {
    MUINT32 t = ConfigType();
    return t == 0 ? 2 : t == 1 ? 1 : 0;
}

MBOOL MmSurfaceLayout::Init(CoreDevice* poDevice, MUINT32 uiFormat, MUINT32 uiMemoryType, MUINT32 uiMode,
                            MUINT32 uiWidth, MUINT32 uiHeight, MUINT32 uiDepth, MUINT32 uiLevel, MUINT32 uiExtra,
                            MUINT32 uiInitFlags) {
    m_poDevice = poDevice;
    m_uiFormat = uiFormat;
    m_uiMemoryType = uiMemoryType;
    m_uiMode = uiMode;
    m_uiWidth = uiWidth;
    m_uiHeight = uiHeight;
    m_uiLevel = uiLevel;
    m_uiExtra = uiExtra;
    m_uiInitFlags = uiInitFlags;
    m_uiSlice = 0;
    m_uiSlotWord = 0;
    m_uiSlotLevel = 1;
    m_uiSlotsValid = m_uiOpsTested = m_uiOpsSupported = 0;
    m_uiDepthGiven = uiDepth;
    // These two formats count depth in groups of four slices, rounded up: a depth of 5 becomes 2.
    // Every later test and size uses the reduced value.
    m_uiDepth = (uiFormat == 63 || uiFormat == 127) ? (uiDepth + 3) / 4 : uiDepth;
    // Cleared before any computation, so that a refused surface is not left marked as initialised
    // from an earlier call.
    m_uiState &= ~(MM_LAYOUT_INITIALISED | MM_LAYOUT_WIDE);

    m_uiBitsPerElement = Bits(uiFormat);
    m_uiClass = (uiInitFlags & MM_INIT_CLASS3) ? 3 : Class(uiFormat);
    const MUINT32 c = ConfigIndex();
    const MUINT32 uiSelector =
        (poDevice != nullptr && poDevice->m_poMmRecord != nullptr && poDevice->m_poMmRecord->m_uiAlignSelector) ? 1 : 0;
    const MUINT32 k = m_uiClass;
    MUINT64 pitch = 0, height = 0;
    bool bWide = false, bSmall = false;

    // A mode 0 surface with MM_INIT_ALIGN_LINEAR skips this branch and takes the tiled alignments
    // below, yet still ends up without the wide flag.
    if (uiMode == 0 && !(uiInitFlags & MM_INIT_ALIGN_LINEAR)) {
        // Linear block-compressed surfaces (classes 6 and 7) lie in rows of
        // their width rounded up to 32 texels, as the render core's
        // descriptor lays them out and the board reads them: an allocation
        // of rows rounded to 8 would leave their last rows past its end.
        const bool bBlocks = k == 6 || k == 7;
        m_uiHeightAlign = bBlocks ? 4 : 1;
        m_uiPitchAlign = bBlocks ? 32 : 8;
        pitch = AlignUp(uiWidth, m_uiPitchAlign);
        height = AlignUp(uiHeight, m_uiHeightAlign);
        m_uiSizeAlign = m_uiPlacementAlign = m_uiRowAlign = 128;
    } else if (k == 3) {
        // The height formula amounts to rounding uiHeight + 8 up to the alignment: with an
        // alignment of 32, 120 rows give 128 and 121 rows give 160.
        m_uiRowAlign = kRowAlign[3][c];
        m_uiPitchAlign = kPitchAlign[3][c];
        m_uiHeightAlign = kHeightAlign[3][c];
        m_uiPlacementAlign = kPlacementAlign[uiSelector][c];
        pitch = AlignUp(uiWidth, m_uiPitchAlign);
        // At least one whole group of 8 rows more than the height.
        height = AlignDown(MUINT64(uiHeight) + m_uiHeightAlign + 7, m_uiHeightAlign);
        m_uiSizeAlign = kSizeAlign[3][c];
    } else {
        // Table columns 0 to 2 are the narrow layout and 3 to 5 the wide one. The limits compare
        // against the wide column even though the choice is still open, and a surface exactly at a
        // limit stays narrow.
        bWide = k == 0 || uiWidth > (m_uiBitsPerElement == 1 ? 512u : 64u) ||
                MUINT64(uiWidth) > 2ull * kPitchAlign[k][3 + c] || MUINT64(uiHeight) > 2ull * kHeightAlign[k][3 + c] ||
                m_uiDepth > 15;
        const MUINT32 col = bWide ? 3 + c : c;
        m_uiRowAlign = kRowAlign[k][col];
        m_uiPlacementAlign = kPlacementAlign[uiSelector][c];
        m_uiHeightAlign = kHeightAlign[k][col];
        const MUINT32 ff = poDevice != nullptr ? poDevice->m_uiFormatFlags : 0;
        const bool bWidePitch = (uiInitFlags & MM_INIT_WIDE_PITCH) &&
                                (((ff & 1) && IsOneOf(uiFormat, 92, 93)) || ((ff & 2) && IsOneOf(uiFormat, 124, 125)) ||
                                 ((ff & 4) && IsOneOf(uiFormat, 61, 62)));
        // Only the first two cases follow the chosen column. The last one takes the wide column
        // even for a narrow surface, so its pitch is always a multiple of the wide alignment.
        if (bWidePitch)
            m_uiPitchAlign = static_cast<MUINT32>(AlignUp(kPitchAlign[k][col], 64));
        else if (k == 6 || k == 7)
            m_uiPitchAlign = static_cast<MUINT32>(AlignUp(kPitchAlign[k][col], 32));
        else
            m_uiPitchAlign = kPitchAlign[k][3 + c];
        pitch = AlignUp(uiWidth, m_uiPitchAlign);
        // Has to run before the height is rounded. With a narrow pitch alignment of 16, a pitch of
        // 96 is no multiple of 64 and doubles the height alignment; a pitch of 128 leaves it
        // alone.
        if (!bWide && pitch % (4ull * kPitchAlign[k][c]) != 0) m_uiHeightAlign *= 2;
        height = AlignUp(uiHeight, m_uiHeightAlign);
        const MUINT32 uiLimit = (uiInitFlags & MM_INIT_TIGHT_SMALL) ? 13 : 16;
        const MUINT32 uiDepthLimit = (uiInitFlags & MM_INIT_TIGHT_SMALL) ? 13 : 15;
        // Width and height limits are inclusive but the depth limit is not: normally up to 16 x 16
        // with depth 14, with the tight flag up to 13 x 13 with depth 12.
        bSmall = uiWidth <= uiLimit && uiHeight <= uiLimit && m_uiDepth < uiDepthLimit;
        if (bSmall || (uiInitFlags & MM_INIT_MIN_32X16)) {
            if (pitch < 32) pitch = 32;
            if (height < 16) height = 16;
        }
        m_uiSizeAlign = kSizeAlign[k][col];
    }
    if (uiMode == 0) bWide = false;

    MUINT64 reserve = 0;
    if (uiInitFlags & MM_INIT_TAIL) {
        MUINT32 bits = m_uiBitsPerElement;
        MUINT64 minimum = bits == 1                                 ? 32
                          : (bits == 8 || bits == 16 || bits == 32) ? 8
                          : bits == 64                              ? 4
                          : bits == 128                             ? 2
                                                                    : 0;
        // Slack counts the padding elements after the last used one, and only the shortfall is
        // reserved, once for the whole surface. A 30 x 16 surface of 32-bit elements in a 32 x 16
        // layout has 2 spare, needs 8, and so reserves 6.
        MUINT64 slack = (height - uiHeight) * pitch + (pitch - uiWidth);
        reserve = slack < minimum ? minimum - slack : 0;
    }

    static constexpr MUINT32 kSlotPitchAlign[9] = {8, 8, 8, 8, 16, 32, 8, 16, 8};
    // A separate, usually looser pitch that determines m_uiRowBytes; it can be smaller than the
    // aligned pitch. Width 100 in class 2 gives 104 elements, or 416 bytes at 32 bits.
    MUINT64 slotPitch = AlignUp(uiWidth, kSlotPitchAlign[k]);
    if ((bSmall || (uiInitFlags & MM_INIT_MIN_32X16)) && slotPitch < 32) slotPitch = 32;

    // Sizes in 64 bits: a surface that does not fit its 32-bit fields is refused.
    MUINT64 size = (height * pitch * m_uiDepth + reserve) * m_uiBitsPerElement / 8;
    size = AlignUp(size, m_uiSizeAlign);
    // Pitch and height are tested on their own because a depth of 0 would hide their overflow from
    // the size. A width near the 32-bit limit can round up to 0x100000000.
    if (pitch > 0xFFFFFFFFull || height > 0xFFFFFFFFull || size > 0xFFFFFFFFull ||
        slotPitch * m_uiBitsPerElement / 8 > 0xFFFFFFFFull) {
        LogPrintf(LOG_LEVEL_ERROR,
                  "MmSurfaceLayout::Init: surface %ux%ux%u of format %u needs 0x%llX bytes, more than a layout holds\n",
                  uiWidth, uiHeight, uiDepth, uiFormat, static_cast<unsigned long long>(size));
        // On refusal only the size is zeroed; aligned pitch, aligned height and row bytes keep
        // their previous values, so callers must heed the return value.
        m_uiSize = 0;
        return MFALSE;
    }
    m_uiAlignedPitch = static_cast<MUINT32>(pitch);
    m_uiAlignedHeight = static_cast<MUINT32>(height);
    m_uiSlotPitch = static_cast<MUINT32>(slotPitch);
    m_uiRowBytes = static_cast<MUINT32>(slotPitch * m_uiBitsPerElement / 8);
    m_uiSize = static_cast<MUINT32>(size);
    if (bWide) m_uiState |= MM_LAYOUT_WIDE;
    m_uiState |= MM_LAYOUT_INITIALISED;
    return MTRUE;
}

// Byte offset of slice m_uiSlice, computed in 64 bits and cut to 32 on return. Element sizes that
// match no case, such as 1 bit, give 0.
MUINT32 MmSurfaceLayout::GetSliceOffset() const {
    const MUINT64 n = m_uiSlice, P = m_uiAlignedPitch, H = m_uiAlignedHeight;
    const MUINT32 f = m_uiFormat, b = m_uiBitsPerElement;
    const bool bBlock = f == 21 || f == 23;
    MUINT64 r = 0;
    if (m_uiMode == 0) {
        if (f == 16)
            r = (P * H / 2) * n;
        else if (bBlock)
            r = P * H * n;
        else if (b >= 8)
            r = P * H * n * (b / 8);
    } else if (IsWide() && ConfigType() == 2) {
        // Counts whole tile blocks first and scales to bytes last. For 32-bit elements with pitch
        // 64, height 64 and slice 3: 64 / 32 * 64 = 128, 128 / 32 * 3 = 12, times 4096 is 49152,
        // the same as 64 * 64 * 4 * 3.
        if (f == 16)
            r = ((P / 64 * H) / 64 * n) * 2048;
        else if (bBlock)
            r = ((P / 64 * H) / 32 * n) * 2048;
        else if (b == 32)
            r = ((P / 32 * H) / 32 * n) * 4096;
        else if (b == 64)
            r = ((P / 32 * H) / 16 * n) * 4096;
        else if (b == 128)
            r = ((P / 16 * H) / 16 * n) * 4096;
        else if (b == 8)
            r = ((P / 32 * H) / 32 * n) * 1024;
        else if (b == 16)
            r = ((P / 32 * H) / 32 * n) * 2048;
    } else if (IsWide()) {
        // The same scheme with smaller blocks: 32-bit elements at 32 x 32 give 32 / 16 = 2 units
        // of 2048, or 4096 bytes per slice.
        if (f == 16)
            r = ((P / 32 * H) / 64 * n) * 1024;
        else if (bBlock)
            r = ((P / 32 * H) / 32 * n) * 1024;
        else if (b == 32)
            r = ((P / 32 * H) / 16 * n) * 2048;
        else if (b == 8)
            r = ((P / 32 * H) / 16 * n) * 512;
        else if (b == 16)
            r = ((P / 32 * H) / 16 * n) * 1024;
        else if (b == 64)
            r = ((P / 16 * H) / 16 * n) * 2048;
        else if (b == 128)
            r = ((P / 8 * H) / 16 * n) * 2048;
    } else {
        // Narrow slices are stored in groups of four, and the offset names only the group. Slice 6
        // of a 32-bit surface yields 32 * 32 * 4 = 4096, as do slices 4, 5 and 7; MakeFormatWord
        // supplies the position within the group.
        const MUINT64 n4 = n & ~3ull;
        if (f == 16 || bBlock)
            r = (n / 4) * 2048;
        else if (b < 64)
            r = MUINT64(b) * 32 * n4;
        else if (b == 64)
            r = ((P == (ConfigType() == 2 ? 64u : 32u)) ? 2048 : 1024) * n4;
    }
    return static_cast<MUINT32>(r);
}

// Moves x and y down to the corner of their tile, in place, and returns that corner's offset using
// m_uiRowBytes, not the aligned pitch. With 32 x 32 tiles, (70, 40) becomes (64, 32). A layout
// that is not wide leaves both untouched and returns 0.
MUINT32 MmSurfaceLayout::GetTileAlignedOffset(MUINT32* puiX, MUINT32* puiY) const {
    if (!IsWide()) return 0;
    // Tiles of the wide layout: the wide pitch and height alignments.
    const MUINT32 col = 3 + ConfigIndex();
    const MUINT32 tw = kPitchAlign[m_uiClass][col], th = kHeightAlign[m_uiClass][col];
    *puiX = *puiX / tw * tw;
    *puiY = *puiY / th * th;
    return *puiY * m_uiRowBytes + *puiX * m_uiBitsPerElement / 8;
}

void MmSurfaceLayout::MakeFormatWord(MUINT32* puiWord) const {
    // A wide layout stores its pitch in 14 bits. A narrow one stores its depth, with bit 5 of the
    // pitch moved to bit 13: depth 4 gives 0x2004 at pitch 96 but 0x0004 at pitch 64.
    MUINT32 w = IsWide() ? (m_uiAlignedPitch & 0x3FFF) : ((m_uiDepth | (((m_uiAlignedPitch >> 5) & 1) << 13)) & 0x3FFF);
    MUINT32 byte2 = IsWide() ? 0x20 : 0;
    if ((m_uiState & MM_LAYOUT_SLICE) && m_uiMode != 0) byte2 |= 0x40 | (m_uiSlice & 3);
    MUINT32 byte3 = 0;
    // Formats 16, 21 and 23 are picked out before the switch because their bit counts would
    // mislead it: 21 and 23 would pass for plain 8-bit elements, and 16 would fall to the default.
    if (m_uiFormat == 16)
        byte3 = 0x20;
    else if (m_uiFormat == 21 || m_uiFormat == 23)
        byte3 = 0x28;
    else {
        switch (m_uiBitsPerElement) {
        case 8: byte3 = 0x60; break;
        case 16: byte3 = 0xA0; break;
        case 32: byte3 = 0xF0; break;
        case 64: byte3 = 0x76; break;
        case 128: byte3 = 0x68; break;
        default: byte3 = 0; break;
        }
    }
    *puiWord = w | (byte2 << 16) | (byte3 << 24);
}

namespace {
// Indexed by memory type; both users check for a type below 6 first and use code 0 otherwise. The
// code fills the low two bits of the address word.
constexpr MUINT32 kLocationCode[6] = {2, 3, 0, 3, 0, 1};
}

void MmSurfaceLayout::MakeAddressWord(MUINT32* puiWord, MUINT32 uiBase) const {
    MUINT32 w = (uiBase & ~7u) | (m_uiMemoryType < 6 ? kLocationCode[m_uiMemoryType] : 0);
    // The slice offset is added in whole units of 32 bytes, so the low five bits, location code
    // included, come through unchanged: 0x1003 plus an offset of 0x1000 gives 0x2003.
    if (m_uiState & MM_LAYOUT_SLICE) w = ((w & ~31u) + ((GetSliceOffset() >> 5) << 5)) | (w & 31u);
    *puiWord = w;
}

// Unlike MakeAddressWord, this keeps bit 2 of the base, except for memory type 1, where bits 2 and
// 3 report whether the surface is mapped.
void MmSurfaceLayout::MakeAddressWordChecked(MUINT32* puiWord, MUINT32 uiBase) const {
    MUINT32 w = (uiBase & ~3u) | (m_uiMemoryType < 6 ? kLocationCode[m_uiMemoryType] : 0);
    if (m_uiMemoryType == 1) {
        MUINT32 uiPhys = 0;
        MmPageTables* poTables = m_poDevice != nullptr ? m_poDevice->m_poPageTables : nullptr;
        // Tests the layout's own m_uiGpuAddress, not uiBase, and uses only the success of the
        // lookup. A missing device or page table counts as unmapped.
        bool bMapped = poTables != nullptr && poTables->Translate(m_uiGpuAddress, &uiPhys);
        // Clears both bits first, since the base may have them set. Base 0x1000 becomes 0x100B
        // when mapped and 0x1007 when not.
        w = (w & ~0xCu) | ((bMapped ? 2u : 1u) << 2);
    }
    if (m_uiState & MM_LAYOUT_SLICE) w = ((w & ~31u) + ((GetSliceOffset() >> 5) << 5)) | (w & 31u);
    *puiWord = w;
}
