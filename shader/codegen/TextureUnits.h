// The per-unit constant groups of the texture units and the fields of a
// resource declaration, as the sampling builders read them.
#pragma once

#include <stddef.h>

#include "shader/codegen/CodeGenContext.h"

// Groups of per-unit constant vectors the pipeline fills for every bound
// unit: GA squared size, GB and GE the emulated fetch's scales, GC size
// (width, height, depth or array size, mip count), GD level-of-detail
// control (bias, rounding offset, minimum, maximum). Register of group G for
// slot s: 2 x (base(G) + s).
enum TextureUnitGroup : MUINT32 { kUnitSquaredSize, kUnitScale, kUnitSize, kUnitLod, kUnitEmulation };
inline constexpr MUINT32 kPixelUnits = 28;
inline constexpr MUINT32 kOtherUnits = 16;
inline constexpr MUINT32 kPixelUnitBases[5] = {31797, 31825, 31853, 31881, 31909};
inline constexpr MUINT32 kOtherUnitBases[5] = {31859, 31875, 31891, 31907, 31923};
static_assert(kPixelUnitBases[kUnitSize] == 31853 && kOtherUnitBases[kUnitSize] == 31891);
static_assert(kPixelUnitBases[kUnitLod] + kPixelUnits == kPixelUnitBases[kUnitEmulation]);

// A resource declaration: word 0 the key, word 2's low 16 bits the return
// types (4 bits per component), word 3 the dimension class (bits 6-8), the
// array flag (bit 20) and the buffer flag (bit 21).
constexpr MUINT32 ResourceDimension(const CgDeclRecord& d) { return (d.m_uiFields >> 6) & 7; }
constexpr bool ResourceIsArray(const CgDeclRecord& d) { return ((d.m_uiFields >> 20) & 1) != 0; }
constexpr bool ResourceIsBuffer(const CgDeclRecord& d) { return ((d.m_uiFields >> 21) & 1) != 0; }
constexpr MUINT32 ResourceReturnType(const CgDeclRecord& d, MUINT32 c) {
    return (d.m_auiReaderWords[1] >> (4 * c)) & 15;
}

// The per-compile key of the bound texture units that the pipeline builds
// for every compile: one 64-bit key per slot, then a flag word.
struct TextureUnitKeyTable {
    static constexpr MUINT32 kSlots = 36;
    MUINT32 m_auiKeyWords[2 * kSlots];  // each key little-endian, low word first
    MUINT32 m_uiFlags;                  // bit 2 copy input coordinates, bit 9 saturate converted results, ...

    MUINT64 Key(MUINT32 uiSlot) const {
        return uiSlot < kSlots ? m_auiKeyWords[2 * uiSlot] | MUINT64{m_auiKeyWords[2 * uiSlot + 1]} << 32 : 0;
    }
    void SetKey(MUINT32 uiSlot, MUINT64 key) {
        m_auiKeyWords[2 * uiSlot] = static_cast<MUINT32>(key);
        m_auiKeyWords[2 * uiSlot + 1] = static_cast<MUINT32>(key >> 32);
    }
};
static_assert(sizeof(TextureUnitKeyTable) == 292 && offsetof(TextureUnitKeyTable, m_uiFlags) == 288);

// Fields of a unit's key, by bit position and width.
struct KeyField {
    MUINT8 lo, width;
    constexpr MUINT32 Get(MUINT64 key) const { return static_cast<MUINT32>((key >> lo) & ((1ull << width) - 1)); }
};
inline constexpr KeyField kKeyConversionFlags = {0, 7};
inline constexpr KeyField kKeyExtraFetch = {7, 1};
inline constexpr KeyField kKeyConversionOptions = {8, 6};
inline constexpr KeyField kKeyConversionKind = {14, 4};
inline constexpr KeyField kKeySliceCount = {19, 10};
inline constexpr KeyField kKeyFormatClass = {29, 3};
inline constexpr KeyField kKeySigned = {32, 1};
inline constexpr KeyField kKeyBlendLevels = {33, 1};
inline constexpr KeyField kKeyCompare = {34, 4};
inline constexpr KeyField kKeyQuantise = {38, 1};
inline constexpr KeyField kKeyMinFilter = {39, 2};
inline constexpr KeyField kKeyMagFilter = {41, 2};
inline constexpr KeyField kKeyMipFilter = {43, 2};
inline constexpr KeyField kKeyEmulate = {45, 1};
inline constexpr KeyField kKeyBorder = {46, 1};
inline constexpr KeyField kKeyAddressU = {47, 3};
inline constexpr KeyField kKeyAddressV = {50, 3};
inline constexpr KeyField kKeyAddressW = {53, 3};
static_assert(kKeyFormatClass.Get(0xE0000000ull) == 7 && kKeyAddressU.Get(3ull << 53) == 0);

// Conversion flags 0-3: the components, x to w, of the fetched texel that
// the generated code sets to 1.0, for a texel whose format has no such
// channel but which the unit reads from storage that holds one.
inline constexpr MUINT32 kConvertOneAlpha = 1u << 3;
static_assert(kConvertOneAlpha < (1u << kKeyConversionFlags.width));

// Conversion kinds of a one- or two-channel texel, as the unit delivers it
// in x (and y): alpha (0, 0, 0, x), intensity (x, x, x, x), luminance
// (x, x, x, 1), luminance-alpha (x, x, x, y).
enum TexelConversionKind : MUINT32 {
    kConvertAlpha = 11,
    kConvertIntensity = 12,
    kConvertLuminance = 13,
    kConvertLuminanceAlpha = 14,
};
static_assert(kConvertLuminanceAlpha < (1u << kKeyConversionKind.width));
