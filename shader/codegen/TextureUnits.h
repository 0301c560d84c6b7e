// The per-unit constant groups of the texture units and the fields of a
// resource declaration, as the sampling builders read them.
#pragma once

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
constexpr MUINT32 ResourceReturnType(const CgDeclRecord& d, MUINT32 c) { return (d.m_auiReaderWords[1] >> (4 * c)) & 15; }
