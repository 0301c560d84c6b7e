// What a sampler binder computes for a sampler's slot of the hardware
// state: filter codes, level-of-detail clamps and bias, address modes and
// the border test, comparison and anisotropy codes, and the border colour
// in the bound texture's register format.
#pragma once

#include "core/runtime/MTypes.h"

namespace SamplerTables {
inline constexpr MUINT8 kMagnification[9] = {0, 0, 2, 3, 0, 0, 4, 4, 7};
inline constexpr MUINT8 kMinification[9] = {0, 0, 2, 3, 0, 0, 4, 4, 7};
inline constexpr MUINT8 kMip[9] = {0, 1, 2, 0, 0, 0, 0, 0, 0};
inline constexpr MUINT8 kAddress[7] = {0, 0, 4, 1, 7, 5, 6};
inline constexpr MUINT8 kComparison[8] = {0, 1, 3, 2, 6, 4, 5, 7};
}  // namespace SamplerTables

// Address mode (index min(mode, 6)) to its hardware code.
constexpr MUINT32 AddressModeCode(MUINT32 uiMode) { return SamplerTables::kAddress[uiMode < 6 ? uiMode : 6]; }
// Whether a hardware address code samples the border colour.
constexpr bool AddressUsesBorder(MUINT32 uiCode) { return uiCode == 6 || uiCode == 7; }
// Comparison 1 to 8 to its hardware code; others 0.
constexpr MUINT32 ComparisonCode(MUINT32 uiComparison) {
    return uiComparison >= 1 && uiComparison <= 8 ? SamplerTables::kComparison[uiComparison - 1] : 0;
}
// Maximum anisotropy to its code: 0-3 -> 0, 4-7 -> 1, 8-15 -> 2, 16 and more -> 3.
constexpr MUINT32 AnisotropyCode(MUINT32 uiMax) { return uiMax >= 16 ? 3 : uiMax >= 8 ? 2 : uiMax >= 4 ? 1 : 0; }
// The channels a resource format code holds (codes 11 to 57; others all four).
constexpr MUINT32 FormatChannelMask(MUINT32 uiFormat) {
    switch (uiFormat) {
    case 11:
    case 25:
    case 26:
    case 57: return 3;
    case 23:
    case 24: return 1;
    case 45: return 2;
    default: return 15;
    }
}

static_assert(AddressModeCode(9) == 6 && AddressUsesBorder(AddressModeCode(9)));
static_assert(ComparisonCode(5) == 6 && ComparisonCode(0) == 0 && ComparisonCode(9) == 0);

// The filter fields of a sampler record and the state around it.
struct FilterInput {
    MUINT32 bFilterExtension;  // limit 8 instead of 7
    MUINT32 bSamplerMode;
    MUINT8 aucOverride[3];      // magnification, minification, mip; 255 = none
    MUINT32 uiMagnification;    // 4 bits
    MUINT32 uiMinification;     // 3 bits
    MUINT32 uiMinificationLow;  // 1 bit
    MUINT32 uiMip;              // 2 bits
    MUINT32 uiFlags2;           // the record's second flag byte
    MUINT32 bLevelFieldMatches;
    MUINT32 uiMaxAnisotropy;
    MUINT32 bFlagE;  // of the paired input record
    MUINT32 bThreeDimensional;
};
struct FilterChoice {
    MUINT32 auiField[3];  // magnification, minification, mip
    MUINT32 auiCode[3];
    MUINT32 bNeedsKernel;  // a code of 4: the kernel address goes into the slot
};
FilterChoice SelectFilterCodes(const FilterInput& in);

// Level of detail: base level and limit, two level offsets and the bias;
// the values the slot takes (x 32, clamped).
struct LodInput {
    MINT32 iBase;
    MINT32 iLimit;
    float fFirstOffset;
    float fSecondOffset;
    float fBias;
    MUINT32 uiFlags2;  // bits 2 and 3 clamp; bit 4 with a matching level field adjusts the bias
    MUINT32 bLevelFieldMatches;
    MUINT32 uiLevelCount;
    MUINT32 bFixedFunction;
};
struct LodFields {
    MUINT32 uiMinimum;  // 9 bits
    MUINT32 uiMaximum;  // 9 bits
    MINT32 iBias;       // -512 to 511
    MUINT32 bEnable;
};
LodFields ComputeLod(const LodInput& in);

// Border colours: four channel words {alpha, blue, red, green} and two flags.
struct BorderColour {
    MUINT32 auiChannel[4];
    MUINT32 bExtended;
    MUINT32 bHighHalf;
};
// The state a conversion looks at besides the colour: the fixed-function
// indicator and the sampler's compare and compare-enable bits.
struct BorderContext {
    MUINT32 bFixedFunction;
    MUINT32 bCompare;
};
// From bytes in memory order blue, green, red, alpha.
BorderColour ConvertBorderColour(const BorderContext& ctx, const MUINT8* pucBytes, MUINT32 uiRegisterFormat);
// From four floats in the order of the bytes: blue, green, red, alpha.
BorderColour ConvertBorderColourFloat(const BorderContext& ctx, const float* pfColour, MUINT32 uiRegisterFormat);

// 32-bit float bits to a 16-bit float, rounding toward zero.
MUINT16 FloatToHalfTruncated(MUINT32 uiBits);
