// The two format vocabularies of the render core and the facts the rest of
// the core looks up about them. Callers name a resource's format by its
// FormatID (0-153); the hardware and the surface descriptor use the 7-bit
// register format. Everything here is a pure function over read-only tables,
// usable at compile time and in the kernel-side core.
#pragma once

#include "core/runtime/MTypes.h"

namespace Zor {

// The fields of the hardware's surface-mode word: tiling mode (0 linear),
// level (0-3) and the 7-bit register format.
struct RegSURFMODE {
    using Mode = MUINT32;
    using Level = MUINT32;
    using Format = MUINT32;
};

// What a caller names a resource by: its format (0-153) and its pool.
struct RsResourceType {
    using FormatID = MUINT32;
    using Pool = MUINT32;
};

constexpr RsResourceType::FormatID kFormatIdCount = 154;

namespace detail {
struct BppRange {
    MUINT8 first, last, bits;
};
// Register formats 0..125 whose pixel is not 32 bits; every other code
// (126 and above included) has 32.
inline constexpr BppRange kRegFormatBpp[] = {
    {0, 1, 1},    {3, 3, 1},    {16, 16, 4},  {21, 21, 8},  {23, 23, 8},  {48, 51, 8},  {52, 52, 128},
    {56, 62, 64}, {70, 70, 16}, {74, 74, 16}, {78, 78, 16}, {80, 86, 16}, {88, 89, 16}, {92, 93, 16},
};

// FormatIDs first..last: register format, bits per element, format class.
struct FormatIdRange {
    MUINT8 first, last, reg, bits, cls;
};
inline constexpr FormatIdRange kFormatIdRanges[] = {
    {0, 1, 16, 4, 1},        {2, 3, 21, 8, 1},        {4, 5, 23, 8, 1},        {6, 7, 70, 16, 2},
    {8, 9, 74, 16, 2},       {10, 10, 78, 16, 2},     {11, 11, 120, 32, 2},    {12, 13, 102, 32, 2},
    {14, 15, 100, 32, 2},    {16, 16, 104, 32, 2},    {17, 17, 106, 32, 2},    {18, 18, 56, 64, 2},
    {19, 19, 106, 32, 2},    {20, 20, 112, 32, 3},    {21, 21, 60, 64, 3},     {22, 22, 52, 128, 3},
    {23, 23, 84, 16, 3},     {24, 24, 117, 32, 3},    {25, 25, 116, 32, 3},    {26, 26, 59, 64, 3},
    {27, 27, 92, 16, 4},     {28, 28, 93, 16, 4},     {29, 38, 125, 32, 4},    {39, 39, 120, 32, 4},
    {40, 40, 124, 32, 4},    {41, 41, 61, 64, 4},     {42, 42, 62, 64, 4},     {43, 43, 48, 8, 5},
    {44, 44, 49, 8, 5},      {45, 45, 80, 16, 5},     {46, 46, 63, 16, 5},     {47, 47, 51, 8, 5},
    {48, 48, 81, 16, 5},     {49, 49, 120, 32, 5},    {50, 50, 59, 64, 5},     {51, 51, 0, 1, 5},
    {52, 52, 80, 16, 5},     {53, 53, 89, 16, 6},     {54, 54, 85, 16, 7},     {55, 55, 113, 32, 7},
    {56, 56, 101, 32, 6},    {57, 57, 121, 32, 6},    {58, 58, 109, 32, 6},    {59, 59, 57, 64, 6},
    {60, 60, 48, 8, 8},      {61, 61, 51, 8, 8},      {62, 62, 48, 8, 8},      {63, 64, 80, 16, 8},
    {65, 65, 48, 8, 8},      {66, 67, 80, 16, 8},     {68, 69, 88, 16, 8},     {70, 71, 80, 16, 8},
    {72, 72, 123, 32, 8},    {73, 73, 104, 32, 8},    {74, 74, 56, 64, 8},     {75, 75, 106, 32, 8},
    {76, 76, 4, 32, 0},      {77, 77, 56, 64, 8},     {78, 78, 4, 64, 0},      {79, 79, 4, 32, 0},
    {80, 81, 102, 32, 0},    {82, 82, 102, 8, 0},     {83, 83, 50, 8, 11},     {84, 84, 82, 16, 11},
    {85, 85, 83, 16, 11},    {86, 86, 86, 16, 11},    {87, 87, 118, 32, 11},   {88, 88, 119, 32, 11},
    {89, 89, 122, 32, 11},   {90, 90, 96, 32, 11},    {91, 91, 98, 32, 11},    {92, 92, 48, 8, 10},
    {93, 93, 120, 16, 10},   {94, 94, 120, 32, 10},   {95, 97, 117, 32, 3},    {98, 98, 59, 64, 3},
    {99, 99, 52, 128, 3},    {100, 102, 84, 16, 3},   {103, 103, 116, 32, 3},  {104, 104, 60, 64, 3},
    {105, 105, 52, 128, 13}, {106, 106, 52, 128, 12}, {107, 107, 52, 96, 3},   {108, 108, 52, 96, 13},
    {109, 109, 52, 96, 12},  {110, 110, 56, 64, 13},  {111, 111, 56, 64, 12},  {112, 112, 59, 64, 13},
    {113, 113, 59, 64, 12},  {114, 116, 59, 64, 4},   {117, 117, 104, 32, 13}, {118, 118, 120, 32, 3},
    {119, 119, 100, 32, 2},  {120, 121, 102, 32, 2},  {122, 122, 100, 32, 13}, {123, 123, 100, 32, 12},
    {124, 124, 120, 32, 13}, {125, 125, 120, 32, 12}, {126, 126, 117, 32, 13}, {127, 127, 117, 32, 12},
    {128, 128, 117, 32, 4},  {129, 130, 120, 32, 4},  {131, 131, 81, 16, 2},   {132, 132, 81, 16, 13},
    {133, 133, 81, 16, 12},  {134, 134, 80, 16, 13},  {135, 135, 80, 16, 6},   {136, 136, 80, 16, 12},
    {137, 137, 48, 8, 5},    {138, 138, 48, 8, 13},   {139, 139, 48, 8, 6},    {140, 140, 48, 8, 12},
    {141, 141, 4, 1, 2},     {142, 142, 120, 32, 3},  {143, 144, 80, 16, 8},   {145, 145, 16, 4, 1},
    {146, 146, 21, 8, 1},    {147, 147, 23, 8, 1},    {148, 149, 16, 4, 1},    {150, 151, 21, 8, 1},
    {152, 153, 52, 128, 3},
};

struct FormatIdInfo {
    MUINT8 reg = 4, bits = 32, cls = 0;
};
struct FormatIdTable {
    FormatIdInfo row[kFormatIdCount];
};
// The ranges spread into one row per FormatID; the ranges must cover every
// FormatID exactly once, in order.
constexpr FormatIdTable ExpandFormatIds() {
    FormatIdTable t{};
    MUINT32 next = 0;
    for (const FormatIdRange& r : kFormatIdRanges) {
        if (r.first != next || r.last < r.first) return FormatIdTable{};
        for (MUINT32 id = r.first; id <= r.last; ++id) t.row[id] = FormatIdInfo{r.reg, r.bits, r.cls};
        next = r.last + 1u;
    }
    if (next != kFormatIdCount) return FormatIdTable{};
    return t;
}
inline constexpr FormatIdTable kFormatIds = ExpandFormatIds();
static_assert(kFormatIds.row[153].reg == 52 && kFormatIds.row[0].reg == 16, "the ranges cover 0..153 in order");
}  // namespace detail

// Bits per pixel of a register format; 32 above 125.
constexpr MUINT32 BitsPerPixel(RegSURFMODE::Format uiRegFormat) {
    if (uiRegFormat > 125) return 32;
    for (const detail::BppRange& r : detail::kRegFormatBpp)
        if (uiRegFormat >= r.first && uiRegFormat <= r.last) return r.bits;
    return 32;
}
static_assert(BitsPerPixel(126) == 32 && BitsPerPixel(255) == 32 && BitsPerPixel(16) == 4);
static_assert(BitsPerPixel(2) == 32 && BitsPerPixel(62) == 64 && BitsPerPixel(63) == 32 && BitsPerPixel(93) == 16);
static_assert(BitsPerPixel(52) == 128 && BitsPerPixel(51) == 8 && BitsPerPixel(87) == 32 && BitsPerPixel(125) == 32);

// The planar resource formats (FormatID): 60 to 67, 70 and 71.
constexpr bool IsPlanarFormat(RsResourceType::FormatID uiFormatId) {
    return (uiFormatId >= 60 && uiFormatId <= 67) || uiFormatId == 70 || uiFormatId == 71;
}
static_assert(IsPlanarFormat(60) && IsPlanarFormat(67) && !IsPlanarFormat(68) && !IsPlanarFormat(69));
static_assert(IsPlanarFormat(70) && IsPlanarFormat(71) && !IsPlanarFormat(59) && !IsPlanarFormat(72));

// The planar formats whose planes are 16-bit luma and 32-bit chroma.
constexpr bool IsFourPlaneGroupFormat(RsResourceType::FormatID id) {
    return id == 63 || id == 64 || id == 66 || id == 67 || id == 70 || id == 71;
}

// Planes of a FormatID: 3 for 60, 2 for the other planar formats, else 1.
constexpr MUINT32 PlaneCount(RsResourceType::FormatID id) { return id == 60 ? 3 : IsPlanarFormat(id) ? 2 : 1; }

// The FormatID of plane `uiPlane` (0 luma, any other chroma); FormatIDs
// outside 60-71 are their own plane.
constexpr RsResourceType::FormatID PlaneFormatId(RsResourceType::FormatID id, MUINT32 uiPlane) {
    const bool luma = uiPlane == 0;
    switch (id) {
    case 60: return 43;
    case 61: return luma ? 47 : 48;
    case 62:
    case 65: return luma ? 43 : 48;
    case 63:
    case 64:
    case 66:
    case 67:
    case 70:
    case 71: return luma ? 45 : 11;
    default: return id;  // 68 and 69 too
    }
}

// FormatID -> bits per element; 32 above 153.
constexpr MUINT32 FormatIdBitsPerElement(RsResourceType::FormatID id) {
    return id < kFormatIdCount ? detail::kFormatIds.row[id].bits : 32;
}
// FormatID -> format class; 0 above 153. Class 1: 4 x 4 block-compressed;
// class 8: packed or planar video formats in 2 x 1 blocks.
constexpr MUINT32 FormatIdClass(RsResourceType::FormatID id) {
    return id < kFormatIdCount ? detail::kFormatIds.row[id].cls : 0;
}

// FormatID -> register format. By size: the register format of the same
// element size (4 -> 16, 8 -> 48, 16 -> 80, 32 -> 120, 64 -> 59, 128 -> 52,
// other sizes 4), which the resource code asks for in pool 1.
constexpr RegSURFMODE::Format FormatIdToRegFormat(RsResourceType::FormatID id, bool bySize = false) {
    if (bySize) {
        switch (FormatIdBitsPerElement(id)) {
        case 4: return 16;
        case 8: return 48;
        case 16: return 80;
        case 32: return 120;
        case 64: return 59;
        case 128: return 52;
        default: return 4;
        }
    }
    if (id >= kFormatIdCount) return 4;
    if (IsPlanarFormat(id)) return detail::kFormatIds.row[PlaneFormatId(id, 0)].reg;
    return detail::kFormatIds.row[id].reg;
}
static_assert(FormatIdToRegFormat(60) == 48 && FormatIdToRegFormat(70) == 80 && FormatIdToRegFormat(154) == 4);
static_assert(FormatIdToRegFormat(22, true) == 52 && FormatIdToRegFormat(141, true) == 4);

// Width and height divisors of a plane: chroma planes of 60-67 are
// subsampled, everything else is full size.
struct PlaneDivisors {
    MUINT32 x, y;
};
constexpr PlaneDivisors PlaneSubsampling(RsResourceType::FormatID id, bool bChroma) {
    if (id < 60 || id > 67 || !bChroma) return {1, 1};
    switch (id - 60) {
    case 0:
    case 1:
    case 3:
    case 4: return {2, 2};
    case 2: return {4, 1};
    default: return {2, 1};  // 5, 6, 7
    }
}

// Block of a FormatID in pixels: 4 x 4 for class 1, 2 x 1 for class 8.
constexpr PlaneDivisors BlockSize(RsResourceType::FormatID id) {
    const MUINT32 cls = FormatIdClass(id);
    return cls == 1 ? PlaneDivisors{4, 4} : cls == 8 ? PlaneDivisors{2, 1} : PlaneDivisors{1, 1};
}

// Bytes of one row of blocks `uiWidth` pixels wide (of the chroma plane of a
// planar format when bChroma); FormatID 61 rounds up to 8 bytes.
constexpr MUINT32 RowBytes(RsResourceType::FormatID id, bool bChroma, MUINT32 uiWidth) {
    const MUINT32 bits = FormatIdBitsPerElement(IsPlanarFormat(id) ? PlaneFormatId(id, bChroma ? 1 : 0) : id);
    const PlaneDivisors b = BlockSize(id);
    const MUINT64 blocks = (MUINT64(uiWidth) + b.x - 1) / b.x;
    MUINT64 bytes = (MUINT64(b.y) * b.x * blocks * bits + 7) / 8;
    if (id == 61) bytes = (bytes + 7) & ~7ull;
    return static_cast<MUINT32>(bytes);
}
static_assert(RowBytes(61, false, 5) == 8 && RowBytes(0, false, 8) == 16);

// The A8R8G8B8 colour of a pixel value given in the FormatID's own packing.
// Narrow channels land in the high bits of their byte, the low bits stay 0
// (a 4-bit 15 becomes 0xF0, a 5-bit 31 0xF8). FormatIDs without a rule give 0.
constexpr MUINT32 ExpandClearColour(MUINT32 v, RsResourceType::FormatID id) {
    switch (id) {
    case 6:
    case 7: {
        const MUINT32 c = (v & 0xF) << 4 | (v & 0xF0) << 8 | (v & 0xF00) << 12;
        return c | (id == 6 ? (v & 0xF000) << 16 : 0xFF000000u);
    }
    case 8:
    case 9: {
        const MUINT32 c = (v & 0x1F) << 3 | (v & 0x3E0) << 6 | (v & 0x7C00) << 9;
        return c | (id == 9 ? 0xFF000000u : (v & 0x8000) ? 0xF0000000u : 0);
    }
    case 10: return (v & 0x1F) << 3 | (v & 0x7E0) << 5 | (v & 0xF800) << 8 | 0xFF000000u;
    case 12: return v;
    case 13: return v | 0xFF000000u;
    case 43: return (v & 0xFF) * 0x010101u | 0xFF000000u;
    case 44: return (v & 0xF) * 0x101010u | (v & 0xF0) << 24;
    case 47: return v << 24;
    case 48: return (v & 0xFF) * 0x010101u | (v & 0xFF00) << 16;
    default: return 0;
    }
}
static_assert(ExpandClearColour(0x8000, 8) == 0xF0000000u && ExpandClearColour(0x1234, 11) == 0);
static_assert(ExpandClearColour(0xF, 6) == 0xF0 && ExpandClearColour(0x1F, 9) == 0xFF0000F8u);

// The value of one unit of a depth format (0 for formats that are not depth).
constexpr float DepthUnit(RsResourceType::FormatID id) {
    if (id == 27) return 1.0f / 65535.0f;
    if (id == 28) return 1.0f / 32767.0f;
    if ((id >= 29 && id <= 39) || id == 42) return 1.0f / 16777216.0f;
    if (id == 40 || id == 41) return 1.0f / 4294967296.0f;
    return 0.0f;
}

// Register formats a CPU copy moves byte-wise (all but the single-element ones).
constexpr bool IsCpuCopyFormat(RegSURFMODE::Format f) {
    return !(f == 50 || f == 82 || f == 83 || f == 86 || f == 96 || f == 98 || f == 118 || f == 119 || f == 122);
}

}  // namespace Zor
