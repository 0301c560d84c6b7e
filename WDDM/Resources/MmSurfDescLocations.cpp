// The 23 hardware locations of a surface descriptor: the register image
// each role reads the surface through, the format each role uses, whether
// the format can take the role, its size limits, and the layer offset and
// small address operations built on the descriptor.
#include "WDDM/Resources/MmSurfDesc.h"
#include "WDDM/Resources/RsFormats.h"
#include "WDDM/Resources/RsSurfLimits.h"

namespace Zor {

namespace {

// Memory type -> 2-bit code.
constexpr MUINT32 kMemTypeCode[] = {2, 3, 0, 3, 0, 0};
// Types 1 and 3 share code 3, and types 2, 4 and 5 share 0, so the code cannot be turned back into
// the memory type. A type of 6 or more also gives 0 instead of reading past the table.
constexpr MUINT32 MemTypeCode(MUINT32 t) { return t < 6 ? kMemTypeCode[t] : 0; }

// Capability flags: bit 0 linear mode, bit 1 modes 2 and 3, bit 2 mode 1,
// bits 3-6 memory types 0, 1, 3, 2, bit 8 + n location n.
struct LocationCapability {
    // One register format may stand in several rows. Each row is a combination that holds as a
    // whole, so flags of different rows must not be merged.
    MUINT8 m_ucFormat;
    MUINT32 m_uiFlags;
};
// CheckLocation grants a role when a single row of the format has all the bits it asks for. Format
// 48 shows why the rows stay apart: 0x200000C allows location 17 (bit 25) in mode 1 with memory
// type 0, while its other rows allow type 1 without location 17. Joining them would wrongly grant
// location 17 with type 1.
constexpr LocationCapability kLocationCapabilities[] = {
    {0, 0x1A87C},      {0, 0x1879},      {1, 0x1879},       {3, 0x10000009},   {16, 0x29C},       {16, 0x1A87C},
    {16, 0x11879},     {21, 0x29C},      {21, 0x1A87C},     {21, 0x11879},     {23, 0xA07C},      {48, 0x200000C},
    {48, 0x29C},       {48, 0x403E87C},  {48, 0x4011879},   {51, 0xA07C},      {49, 0xA07C},      {50, 0x100007C},
    {52, 0x3E87E},     {52, 0xC0079},    {52, 0x29C},       {52, 0x1087E},     {52, 0x11879},     {58, 0x200000C},
    {40, 0x4000079},   {40, 0x400007C},  {56, 0x200000C},   {56, 0xC00007C},   {56, 0x2E07E},     {56, 0xC040079},
    {57, 0xA07E},      {59, 0x29C},      {59, 0x1087E},     {59, 0x11879},     {59, 0x2E07E},     {59, 0x40079},
    {60, 0xC02E07E},   {60, 0xC040079},  {61, 0x20009E},    {62, 0x20009E},    {70, 0x200000C},   {70, 0x2E07C},
    {74, 0x200000C},   {74, 0x2E07C},    {78, 0x200000C},   {78, 0x2E07C},     {80, 0x200000C},   {80, 0x29C},
    {80, 0x400007C},   {80, 0x3E87E},    {80, 0x4051879},   {81, 0x2E07E},     {82, 0x100007E},   {83, 0x100007E},
    {84, 0x2E07E},     {84, 0x40079},    {85, 0xA07E},      {86, 0x100007E},   {88, 0x4200000C},  {88, 0xC00007C},
    {88, 0xA07E},      {88, 0xC000079},  {89, 0xA07E},      {89, 0xC00007C},   {89, 0xC000079},   {92, 0x20A07E},
    {92, 0x80079},     {93, 0x20A07E},   {96, 0x100007E},   {98, 0x100007E},   {100, 0x4200000C}, {100, 0xC00007C},
    {100, 0x2E07E},    {100, 0xC040079}, {101, 0xA07E},     {102, 0x4200000C}, {102, 0xC00007C},  {102, 0x2E07E},
    {102, 0xC000079},  {104, 0x200000C}, {104, 0xC00007C},  {104, 0x2E07E},    {104, 0xC040079},  {105, 0x600000C},
    {107, 0x400000C},  {107, 0x4000009}, {106, 0x200000C},  {106, 0x200009C},  {106, 0xC00007C},  {106, 0x2E07E},
    {106, 0xC000079},  {109, 0xA07E},    {112, 0x2E07E},    {112, 0x800007C},  {112, 0x8000079},  {113, 0xA07E},
    {116, 0x2E07E},    {116, 0x40079},   {117, 0x2E07E},    {117, 0xC0079},    {118, 0x100007E},  {119, 0x100007E},
    {120, 0x2E07E},    {120, 0x40079},   {120, 0x20000009}, {120, 0x29C},      {120, 0x299},      {120, 0x1087E},
    {120, 0xC11D79},   {120, 0x10007C},  {121, 0xA07E},     {121, 0xC00007C},  {121, 0xC000079},  {122, 0x100007E},
    {123, 0x4600800C}, {124, 0x20A07E},  {124, 0x40079},    {125, 0x20A07E},   {127, 0xA07E},     {63, 0xA07C},
};
static_assert(sizeof kLocationCapabilities / sizeof kLocationCapabilities[0] == 120);

// Large-tile dimensions in pixels by tile class and configuration column.
struct TileDim {
    MUINT32 m_uiWidth, m_uiHeight;
};
// The row is m_uiTileClass and the column comes from ConfigColumn. TileOrigin checks that the
// class is below 9 before it indexes, so a new class needs a row here and a change to that check.
constexpr TileDim kTileDims[9][3] = {
    {{64, 64}, {32, 32}, {32, 32}},     {{128, 64}, {64, 32}, {64, 32}},      {{256, 64}, {128, 32}, {128, 32}},
    {{8, 8}, {8, 8}, {8, 8}},           {{256, 64}, {128, 32}, {128, 32}},    {{256, 64}, {128, 32}, {128, 32}},
    {{256, 128}, {128, 64}, {128, 64}}, {{256, 256}, {128, 128}, {128, 128}}, {{2048, 256}, {1024, 128}, {1024, 128}},
};

// Tested against the surface's own format, not the mapped one. MapLocation6 turns 61 into 56, so
// the answer would be lost after mapping.
constexpr bool IsWidePitchFormat(MUINT32 f) { return f == 61 || f == 62 || f == 92 || f == 93 || f == 124 || f == 125; }
constexpr bool IsBlockRegFormat(MUINT32 f) { return f == 16 || f == 21 || f == 23; }
// Low bits 0 pick column 2, 1 picks column 1, and 2 or 3 pick column 0. An unset configuration
// (all ones) has low bits 3 and so lands in column 0.
constexpr MUINT32 ConfigColumn(MUINT32 uiMemConfig) {
    const MUINT32 v = uiMemConfig & 3;
    return v == 0 ? 2 : v == 1 ? 1 : 0;
}

// Formats of the texture-like locations 6 and 9.
constexpr MUINT32 MapLocation6(MUINT32 f) {
    // A format without a case passes through unchanged. No result is itself a source here, so
    // mapping twice gives the same answer as mapping once.
    switch (f) {
    case 49:
    case 51: return 48;
    case 57:
    case 58:
    case 61:
    case 62: return 56;
    case 85: return 78;
    case 89: return 81;
    case 92:
    case 93: return 80;
    case 101:
    case 113: return 100;
    case 105: return 106;
    case 109: return 104;
    case 121: return 120;
    case 123:
    case 124:
    case 125: return 102;
    default: return f;
    }
}

// Runs against MapLocation6 for some pairs: 81 becomes 89 and 120 becomes 121 here, where
// locations 6 and 9 turn 89 into 81 and 121 into 120. The two maps cannot stand in for each other.
constexpr MUINT32 MapLocation18(MUINT32 f) {
    switch (f) {
    case 81: return 89;
    case 104: return 107;
    case 120: return 121;
    case 51: return 48;
    case 56: return 40;
    default: return f;
    }
}

// Locations 1, 3, 4 and 8: one format per element size.
constexpr MUINT32 MapGeneral(MUINT32 f, MUINT32 n, MUINT32 mode) {
    // Comes before the switch because location 1 of a linear surface takes 120 whatever the format
    // is.
    if (n == 1 && mode == 0) return 120;
    switch (f) {
    case 0: return n == 1 ? 120 : f;
    case 23: return 21;
    case 49:
    case 51: return 48;
    case 56:
    case 57:
    case 58:
    case 59:
    case 60:
    case 63: return 59;
    case 61:
    // Locations 1 and 8 see these two formats as 59, while 3 and 4 keep them. The assertion below
    // pins this for format 62.
    case 62: return (n == 1 || n == 8) ? 59 : f;
    case 70:
    case 74:
    case 78:
    case 81:
    case 84:
    case 85:
    case 88:
    case 89:
    case 92:
    case 93: return 80;
    case 100:
    case 101:
    case 102:
    case 104:
    case 105:
    case 106:
    case 109:
    case 112:
    case 113:
    case 116:
    case 117:
    case 120:
    case 121:
    case 123:
    case 124:
    case 125:
    case 127: return 120;
    default: return f;
    }
}
static_assert(MapGeneral(62, 3, 1) == 62 && MapGeneral(62, 8, 1) == 59 && MapGeneral(0, 3, 1) == 0);

// Field access of a location record.
void SetWidthField(SurfaceLocation& r, MUINT32 v) { r.m_uiWord1 = (r.m_uiWord1 & 0xFFFF0000u) | (v & 0xFFFF); }
void SetHeightField(SurfaceLocation& r, MUINT32 v) { r.m_uiWord2 = (r.m_uiWord2 & 0xFFFF0000u) | (v & 0xFFFF); }
void SetModeByte(SurfaceLocation& r, MUINT32 v) { r.m_uiWord1 = (r.m_uiWord1 & 0xFF00FFFFu) | (v & 0xFF) << 16; }
// Callers pass the format shifted left by one, so it lands in bits 25-31 and bit 24 stays clear
// for a flag. Format 120 becomes byte 0xF0, and word 1 shifted right by 25 gives 120 again.
void SetFormatByte(SurfaceLocation& r, MUINT32 v) { r.m_uiWord1 = (r.m_uiWord1 & 0x00FFFFFFu) | (v & 0xFF) << 24; }
MUINT32 ModeByte(const SurfaceLocation& r) { return (r.m_uiWord1 >> 16) & 0xFF; }
MUINT32 DepthField(const SurfaceLocation& r) { return (r.m_uiWord2 >> 16) & 0xFFF; }
void SetDepthField(SurfaceLocation& r, MUINT32 v) { r.m_uiWord2 = (r.m_uiWord2 & 0xF000FFFFu) | (v & 0xFFF) << 16; }
void SetHighNibble(SurfaceLocation& r, MUINT32 v) { r.m_uiWord2 = (r.m_uiWord2 & 0x0FFFFFFFu) | (v & 15) << 28; }
// Replaces the bits under the mask and keeps the rest of the mode byte. Bits of the value outside
// the mask are dropped.
void SetModeBits(SurfaceLocation& r, MUINT32 mask, MUINT32 bits) {
    SetModeByte(r, (ModeByte(r) & ~mask) | (bits & mask));
}

// Positions inside the mode byte; in word 1 they are bits 19-20, 21 and 22, which is where
// FitsLocationLimits reads level and guard back.
constexpr MUINT32 kModeLevelMask = 3u << 3, kModeLargeTile = 1u << 5, kModeGuard = 1u << 6;

}  // namespace

// Starts from the surface's own format, memory type and base, then swaps the format by role.
// Locations without a case keep the surface's format. The base is 0 until SURFDESC_BASE_VALID is
// set, so a record built earlier carries no address.
LocationFormat FormatForLocation(const MmSurfDescEx& d, MUINT32 n) {
    LocationFormat o{d.m_eFormat, d.m_eMemoryType, (d.m_uiStatus & SURFDESC_BASE_VALID) ? d.m_uiLocationBase : 0};
    switch (n) {
    case 0:
    case 12:
    case 14:
    case 15: o.m_uiFormat = 120; break;
    case 6:
    case 9: o.m_uiFormat = MapLocation6(o.m_uiFormat); break;
    case 18: o.m_uiFormat = MapLocation18(o.m_uiFormat); break;
    case 1:
    case 3:
    case 4:
    case 8: o.m_uiFormat = MapGeneral(o.m_uiFormat, n, d.m_eMode); break;
    default: break;
    }
    return o;
}

// Bit 1 stands for modes 2 and 3, so a format that has mode 1 alone does not count. Format 16
// gives false, since none of its three rows has bit 1; format 52 gives true through 0x3E87E.
bool FormatHasTiledSupport(MUINT32 uiFormat) {
    for (const LocationCapability& c : kLocationCapabilities)
        if (c.m_ucFormat == uiFormat && (c.m_uiFlags & 2)) return true;
    return false;
}

template <>
void MmSurfDescEx::ComputeLocation(MUINT32 n) {
    if (n >= 23) return;
    SurfaceLocation& R = m_aoLocations[n];
    const LocationFormat lf = FormatForLocation(*this, n);
    const MUINT32 f = lf.m_uiFormat;
    const MUINT32 flags = Options().Flags();
    const MUINT32 t = (m_uiStatus & SURFDESC_LARGE_TILES) ? 1 : 0;
    const bool tiled = m_eMode != 0;
    // The memory type takes the two low address bits, so the low two bits of the base are lost and
    // a type above 3 is cut to its low bits.
    R.m_uiAddress = (lf.m_uiBase & ~3u) | (lf.m_uiMemoryType & 3);
    R.m_uiWord1 = 0;
    R.m_uiWord2 = 0;
    if (n != 1)
        SetHeightField(R, m_uiHeight);
    else
        R.m_uiWord2 = m_uiAlignedHeight;

    // Each path that fills a record must end here. GetLocationRecord trusts this bit and does not
    // recompute, so a descriptor field changed afterwards, such as the layer, does not show in the
    // record until the bit is cleared or ComputeLocation runs again.
    auto done = [&] { m_uiLocationsComputed |= LocationBit(n); };
    if (n == 16) {
        // Only the low byte of the width fits, with the extra byte above it: width 0x140 and word
        // 0x12 give 0x1240.
        SetWidthField(R, (m_uiWidth & 0xFF) | (m_uiLocation16Word & 0xFF) << 8);
        SetModeByte(R, m_eMode | (m_uiLocation16Level & 3) << 3);
        SetFormatByte(R, m_eFormat << 1);
        return done();
    }
    if (n == 18 || n == 19) {
        R.m_uiWord1 = (m_uiAlignedWidth & 0x3FFF);
        SetModeByte(R, m_eMode | m_eLevel << 3 | t << 5 | (flags & 1) << 6 | ((flags >> 2) & 1) << 7);
        SetFormatByte(R, f << 1);
        // Here word 2 holds the unpadded size and replaces the height stored above, with no depth.
        // A 640x480 surface gives 0x01E00280.
        R.m_uiWord2 = (m_uiWidth & 0x3FFF) | (m_uiHeight & 0x1FFF) << 16;
        return done();
    }
    if (n == 20) {
        SetFormatByte(R, f << 1);
        return done();
    }

    // Width.
    if (tiled) {
        if (n == 3 || n == 5 || n == 6 || n == 7)
            SetWidthField(
                R, ((flags & SURFDESC_INIT_WIDE_PITCH) && IsWidePitchFormat(m_eFormat)) ? m_uiAlignedWidth : m_uiWidth);
        else if (n == 1 && m_eFormat == 0)
            R.m_uiWord1 = m_uiAlignedWidth / 8;
        else
            SetWidthField(R, m_uiAlignedWidth);
    } else if (n == 4) {
        // The mode and format bytes are written over below, so what remains is a width field of
        // 0xFFFF.
        R.m_uiWord1 = 0xFFFFFFFFu;
    } else if (n == 1) {
        R.m_uiWord1 = 1;
    } else if (n == 5) {
        R.m_uiWord1 = m_uiWidth;
    } else {
        SetWidthField(R, m_uiAlignedWidth);
    }
    // The level bits start clear. They are added further down for the locations that show a level.
    SetModeByte(R, m_eMode | ((flags >> 2) & 1) << 7);
    SetFormatByte(R, f << 1);
    if ((flags & SURFDESC_INIT_MIN_32X16) && n == 3) {
        SetWidthField(R, m_uiAlignedWidth);
        SetHeightField(R, m_uiAlignedHeight);
    }
    SetDepthField(R, (m_eFormat == 63 || m_eFormat == 127) ? m_uiAltDepth : m_uiDepth);
    if (n == 3 && IsBlockRegFormat(f)) {
        // Block formats need whole 4x4 blocks, so a width of 5 becomes 8. The test uses the mapped
        // format, which is why format 23, mapped to 21, is covered too.
        SetWidthField(R, ((R.m_uiWord1 & 0xFFFF) + 3) & ~3u);
        SetHeightField(R, ((R.m_uiWord2 & 0xFFFF) + 3) & ~3u);
    }
    if (n != 4) SetModeBits(R, kModeLargeTile, t << 5);

    if (n == 5 || n == 6 || n == 7) {
        R.m_uiWord1 = (R.m_uiWord1 & ~(1u << 24)) | ((flags >> 1) & 1) << 24;
        SetModeBits(R, kModeGuard, (flags & 1) << 6);
        SetHighNibble(R, m_uiHighNibble);
        // Location 5 shows whatever level the surface has; 6 and 7 show it only for level 2 and
        // otherwise keep 0.
        if (n == 5 || m_eLevel == 2) SetModeBits(R, kModeLevelMask, m_eLevel << 3);
        if (flags & SURFDESC_INIT_SMALL_LIMITS) {
            // The descriptor's size counts a border of one texel on each side, which the record
            // leaves out: 66x34 becomes 64x32. Level 2 has the border in depth as well.
            SetWidthField(R, (R.m_uiWord1 & 0xFFFF) - 2);
            SetHeightField(R, (R.m_uiWord2 & 0xFFFF) - 2);
            if (m_eLevel == 2) SetDepthField(R, DepthField(R) - 2);
        }
    } else {
        if (m_eLevel == 1) SetDepthField(R, 1);
        if (m_eLevel == 2 && n == 3) SetModeBits(R, kModeLevelMask, 2u << 3);
        if (n != 3 && n != 4) {
            if (tiled && m_eLevel == 3) {
                // Level 3 is shown folded into rows of m_uiPitchAlign texels. A width of 100 with
                // an alignment of 32 gives a record 32 wide and 4 high; the zero test keeps the
                // division from trapping.
                SetWidthField(R, m_uiPitchAlign);
                SetHeightField(R, m_uiPitchAlign != 0 ? (m_uiWidth + m_uiPitchAlign - 1) / m_uiPitchAlign : 0);
                SetDepthField(R, 1);
            } else if (n == 1 && m_eFormat == 0) {
                // Both words are written whole, which drops the mode, format and depth set above.
                // Width and height are counted in units of 8 and 4.
                R.m_uiWord1 = m_uiAlignedWidth / 8;
                R.m_uiWord2 = m_uiAlignedHeight / 4;
            } else {
                SetWidthField(R, m_uiAlignedWidth);
            }
        }
        if ((n == 8 && m_eLevel == 2) || (n == 9 && (m_uiStatus & SURFDESC_LAYER))) {
            if (t)
                R.m_uiAddress = ((R.m_uiAddress & ~3u) + LayerOffset()) | (R.m_uiAddress & 3);
            else
                SetWidthField(R, DepthField(R));
            // Address bits 2-5 take the layer and bit 6 takes bit 5 of the padded width, over
            // whatever the base had there. Layer 3 with a padded width of 96 gives 0x4C. This must
            // follow the layer offset added above, or the sum would disturb these bits.
            R.m_uiAddress = (R.m_uiAddress & ~0x7Cu) | (m_uiLayer & 15) << 2 | ((m_uiAlignedWidth >> 5) & 1) << 6;
            SetModeBits(R, kModeGuard, kModeGuard);
        }
    }
    if (n == 14 || n == 15) {
        SetWidthField(R, 0);
        SetHeightField(R, 0);
    }
    // Bits per row at one bit per texel, rounded up to 64: a width of 100 gives 832. The whole
    // word is replaced, mode and format included.
    if (n == 12) R.m_uiWord1 = (m_uiWidth * 8 + 63) & ~63u;
    if ((flags & SURFDESC_INIT_CLASS3) && n == 8) SetModeBits(R, 7, 0);
    done();
}

template <>
const SurfaceLocation& MmSurfDescEx::GetLocationRecord(MUINT32 n) {
    // No such location: the empty record.
    static constexpr SurfaceLocation kEmpty = {0xFFFFFFFCu, 0, 1u << 16};
    if (n >= 23) return kEmpty;
    if (!(m_uiLocationsComputed & LocationBit(n))) ComputeLocation(n);
    // The reference points into this descriptor, so a later ComputeLocation for the same location
    // changes it in place.
    return m_aoLocations[n];
}

template <>
MBOOL MmSurfDescEx::IsLocationSupported(MUINT32 n) {
    if (n >= 23) return MFALSE;
    if (!(m_uiLocationsTested & LocationBit(n))) CheckLocation(n);
    return (m_uiLocationsSupported & LocationBit(n)) ? MTRUE : MFALSE;
}

template <>
void MmSurfDescEx::CheckLocation(MUINT32 n) {
    if (n >= 23) return;
    // Marked tested and unsupported first, so each early return below leaves a plain "no" that is
    // not worked out again.
    m_uiLocationsTested |= LocationBit(n);
    m_uiLocationsSupported &= ~LocationBit(n);
    const MUINT32 flags = Options().Flags();
    if (flags & SURFDESC_INIT_CLASS3) {
        if (n != 1 && n != 8 && n != 12) return;
    } else if (n == 12) {
        return;
    }
    // The table is searched with the mapped format, the one the record will carry.
    const MUINT32 f = FormatForLocation(*this, n).m_uiFormat;
    MUINT32 need = LocationBit(n);
    if (m_eMode == 1) {
        need |= 1u << 2;
    } else if (m_eMode == 2 || m_eMode == 3) {
        need |= 1u << 1;
    } else if (m_eMode == 0) {
        // This one linear case is checked against the mode 1 bit instead of the linear bit.
        const bool packedRow = n == 5 && m_eLevel == 3 && !(flags & SURFDESC_INIT_SMALL_LIMITS) &&
                               m_uiHighNibble == 0 && !IsBlockRegFormat(f) && f != 88;
        need |= packedRow ? 1u << 2 : 1u;
    } else {
        return;
    }
    // Indexed by memory type. Types 2 and 3 are crossed, type 2 using bit 6 and type 3 bit 5, and
    // the range check below keeps the index within four entries.
    static constexpr MUINT32 kMemBit[4] = {1u << 3, 1u << 4, 1u << 6, 1u << 5};
    if (m_eMemoryType > 3) return;
    need |= kMemBit[m_eMemoryType];
    // Format 52 in mode 2 with memory type 0 at location 3 needs 0x80A (bits 11, 3 and 1). The row
    // 0x3E87E has them all, so the location is supported.
    for (const LocationCapability& c : kLocationCapabilities) {
        if (c.m_ucFormat == f && (c.m_uiFlags & need) == need) {
            m_uiLocationsSupported |= LocationBit(n);
            return;
        }
    }
}

template <>
bool MmSurfDescEx::FitsLocationLimits(MUINT32 n) {
    if (n == 16 || n == 20) return true;
    if (n >= 23) return false;
    const SurfaceLocation& R = GetLocationRecord(n);
    // Format, mode, level and guard are read back from the record, so the limits follow what the
    // role really uses and not the surface's own format.
    const MUINT32 f = R.m_uiWord1 >> 25;
    const MUINT32 mode = (R.m_uiWord1 >> 16) & 7;
    const MUINT32 level = (R.m_uiWord1 >> 19) & 3;
    const MUINT32 guard = (R.m_uiWord1 >> 22) & 1;
    const SurfLimit lim = LookupSurfLimit({f, mode, level, SurfTileClass(BitsPerPixel(f), f, Options().Flags()), guard,
                                           m_uiAlignedWidth, m_uiHeight, DepthField(R)});
    if (m_uiAlignedWidth == 0 || m_uiHeight == 0 || m_uiAlignedWidth > lim.m_uiMaxWidth ||
        m_uiHeight > lim.m_uiMaxHeight)
        return false;
    if ((n == 3 || n == 5 || n == 6 || n == 7) && level == 2) return m_uiDepth != 0 && m_uiDepth <= lim.m_uiMaxDepth;
    return true;
}

template <>
MUINT32 MmSurfDescEx::LayerOffset() const {
    // Each large-tile branch gives the bytes of one layer times the layer number, in 64 bits so
    // the products do not overflow before the final narrowing. At 32 bits with configuration 2,
    // 256x128 and layer 3: 8 * 128 >> 5 is 32, times 3 is 96, shifted by 12 is 393216, which is
    // 256 * 128 * 4 * 3.
    const MUINT64 L = m_uiLayer, W = m_uiAlignedWidth, H = m_uiAlignedHeight;
    const MUINT32 b = m_uiBitsPerPixel, f = m_eFormat;
    const bool large = (m_uiStatus & SURFDESC_LARGE_TILES) != 0;
    MUINT64 r = 0;
    if (large && (m_uiMEMCONFIG & 3) == 2) {
        if (f == 16)
            r = ((W >> 6) * H >> 6) * L << 11;
        else if (f == 21 || f == 23)
            r = ((W >> 6) * H >> 5) * L << 11;
        else if (b == 32)
            r = ((W >> 5) * H >> 5) * L << 12;
        else if (b == 64)
            r = ((W >> 5) * H >> 4) * L << 12;
        else if (b == 128)
            r = ((W >> 4) * H >> 4) * L << 12;
        else if (b == 8)
            r = ((W >> 5) * H >> 5) * L << 10;
        else if (b == 16)
            r = ((W >> 5) * H >> 5) * L << 11;
    } else if (large) {
        if (f == 16)
            r = ((W >> 5) * H >> 6) * L << 10;
        else if (f == 21 || f == 23)
            r = ((W >> 5) * H >> 5) * L << 10;
        else if (b == 32)
            r = ((W >> 5) * H >> 4) * L << 11;
        else if (b == 64)
            r = ((W >> 4) * H >> 4) * L << 11;
        else if (b == 128)
            r = ((W >> 3) * H >> 4) * L << 11;
        else if (b == 8)
            r = ((W >> 5) * H >> 4) * L << 9;
        else if (b == 16)
            r = ((W >> 5) * H >> 4) * L << 10;
    } else if (f == 16 || f == 21 || f == 23) {
        // Without large tiles, layers go in groups of four, so layers 0-3 give 0 and 4-7 give
        // 2048. The layer's low two bits are carried by BuildRawModeWord instead.
        r = (L >> 2) << 11;
    } else if (b < 64) {
        r = MUINT64(b) * 32 * (L & ~3ull);
    } else if (b == 64) {
        const MUINT64 w = (m_uiMEMCONFIG & 3) == 2 ? 64 : 32;
        r = (W == w ? 2048 : 1024) * (L & ~3ull);
    }
    return static_cast<MUINT32>(r);
}

template <>
MUINT32 MmSurfDescEx::BuildLocationAddress2(MUINT32 a) const {
    MUINT32 r = ((a & ~3u) + (MemTypeCode(m_eMemoryType) & 3));
    r = (r & ~0xCu) | (m_uiAddressSubField & 3) << 2;
    // The layer offset is added above bit 5 and the low five bits are put back as they were, so
    // the memory code and sub-field survive the addition.
    if (m_uiStatus & SURFDESC_LAYER) r = (r & 0x1F) | ((r & ~0x1Fu) + (LayerOffset() & ~0x1Fu));
    return r;
}

template <>
MUINT32 MmSurfDescEx::BuildLocationAddress3(MUINT32 a) const {
    MUINT32 r = (a & ~7u) + (MemTypeCode(m_eMemoryType) & 7);
    if (m_uiStatus & SURFDESC_LAYER) r = (r & 0x1F) | ((r & ~0x1Fu) + (LayerOffset() & ~0x1Fu));
    return r;
}

template <>
MUINT32 MmSurfDescEx::TileOrigin(MUINT32 x, MUINT32 y, MUINT32* puiTileX, MUINT32* puiTileY) const {
    // Nothing is written through the two pointers on this path, so a caller that reads them must
    // set them beforehand.
    if (!(m_uiStatus & SURFDESC_LARGE_TILES) || m_uiTileClass >= 9) return 0;
    const TileDim& d = kTileDims[m_uiTileClass][ConfigColumn(m_uiMEMCONFIG)];
    // Rounds down to the tile corner. In tile class 2 with configuration 2 a tile is 256x64, so
    // (300, 70) gives (256, 64); with 32 bits per pixel and a pitch of 4096 the offset is 64 *
    // 4096 + 1024 = 263168.
    const MUINT32 tx = x / d.m_uiWidth * d.m_uiWidth, ty = y / d.m_uiHeight * d.m_uiHeight;
    if (puiTileX != nullptr) *puiTileX = tx;
    if (puiTileY != nullptr) *puiTileY = ty;
    return static_cast<MUINT32>(MUINT64(ty) * m_uiPitch + MUINT64(tx) * m_uiBitsPerPixel / 8);
}

template <>
MUINT32 MmSurfDescEx::BuildRawModeWord() const {
    const MUINT32 t = (m_uiStatus & SURFDESC_LARGE_TILES) ? 1 : 0;
    const MUINT32 w = m_uiBitsPerPixel == 1 ? m_uiAlignedWidth / 8 : m_uiAlignedWidth;
    // With large tiles the low bits hold the width; otherwise they hold the depth, with bit 5 of
    // the width in bit 13.
    MUINT32 r = t ? (w & 0x3FFF) : (m_uiDepth & 0x1FFF) | ((w >> 5) & 1) << 13;
    r |= t << 21;
    if (m_uiStatus & SURFDESC_LAYER) r |= 1u << 22 | (m_uiLayer & 3) << 16;
    MUINT32 f = 0;
    if (m_eFormat == 16)
        f = 16;
    else if (m_eFormat == 21 || m_eFormat == 23)
        f = 20;
    else {
        // One format per element size, apart from the block formats above. A size without a case
        // leaves format 0.
        switch (m_uiBitsPerPixel) {
        case 8: f = 48; break;
        case 16: f = 80; break;
        case 1:
        case 32: f = 120; break;
        case 64: f = 59; break;
        case 128: f = 52; break;
        default: break;
        }
    }
    return r | f << 25;
}

}  // namespace Zor
