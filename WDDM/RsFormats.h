// Render-core format facts that the surface descriptor and the services
// need: bits per pixel of a register format, and the planar resource formats.
#pragma once

#include "core/runtime/MTypes.h"

namespace Zor {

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
}  // namespace detail

constexpr MUINT32 BitsPerPixel(MUINT32 uiRegFormat) {
    if (uiRegFormat > 125) return 32;
    for (const detail::BppRange& r : detail::kRegFormatBpp)
        if (uiRegFormat >= r.first && uiRegFormat <= r.last) return r.bits;
    return 32;
}
static_assert(BitsPerPixel(126) == 32 && BitsPerPixel(255) == 32 && BitsPerPixel(16) == 4);
static_assert(BitsPerPixel(2) == 32 && BitsPerPixel(62) == 64 && BitsPerPixel(63) == 32 && BitsPerPixel(93) == 16);
static_assert(BitsPerPixel(52) == 128 && BitsPerPixel(51) == 8 && BitsPerPixel(87) == 32 && BitsPerPixel(125) == 32);

// The planar resource formats (FormatID): 60 to 67, 70 and 71.
constexpr bool IsPlanarFormat(MUINT32 uiFormatId) {
    return (uiFormatId >= 60 && uiFormatId <= 67) || uiFormatId == 70 || uiFormatId == 71;
}
static_assert(IsPlanarFormat(60) && IsPlanarFormat(67) && !IsPlanarFormat(68) && !IsPlanarFormat(69));
static_assert(IsPlanarFormat(70) && IsPlanarFormat(71) && !IsPlanarFormat(59) && !IsPlanarFormat(72));

}  // namespace Zor
