// What a compiled shader program was specialised for, and whether it can
// serve the current state: the variant key (texture and sampler situation of
// every slot) and the constant-dependency key (constant values the code
// generator folded into the program). Beside them the small records around
// a compile: the shader's own constants and the fixed vertex element layout.
#pragma once

#include <stddef.h>

#include "core/runtime/ListenerList.h"
#include "core/runtime/MTypes.h"

// One sampler record of a stage's state as the key builders read it: the
// record's two flag bytes and, when a resource is bound, the answers of its
// kind, format-descriptor and sampler-code queries.
struct VariantSamplerState {
    MUINT8 ucFlags1;  // bits 0-4 maximum anisotropy, bit 5 unit bit 1, bits 6-7 unit mode
    MUINT8 ucFlags2;  // bit 2 unit bit 2, 3 unit bit 3, 4 unit bit 4, 0 unit bit 5
    MUINT8 bBound;
    MUINT32 uiKind;
    MUINT32 uiFormatWord;  // first word of the format descriptor
    MUINT32 uiSamplerCode;
};

// The program state record of a stage, in the fields the keys take.
struct VariantKeyState {
    MUINT32 uiProfile;
    MUINT8 ucFlags;  // bits 0-2
    MUINT8 aucModes[2];
    MUINT32 auiKeyWords[2];
    MUINT32 uiFormatOptions;      // bits 1 and 2: the format-flag test's options
    const MUINT8* pucStageFlags;  // flag byte of each stage record (bit 3 projection); null: none
    MUINT32 uiStageCount;
    const VariantSamplerState* pSamplers;
    MUINT32 uiSamplerCount;
    MUINT64 ullCoordFields;  // 3-bit field i at bits 3i to 3i + 2
};

namespace VariantSlot {
struct Field {
    MUINT32 uiShift, uiWidth;
    constexpr MUINT32 Ones() const { return (1u << uiWidth) - 1; }
    constexpr MUINT32 Get(MUINT32 w) const { return (w >> uiShift) & Ones(); }
    constexpr MUINT32 Put(MUINT32 w, MUINT32 v) const { return (w & ~(Ones() << uiShift)) | ((v & Ones()) << uiShift); }
};
inline constexpr Field kCoordFlag{0, 1}, kDimension{1, 3}, kReserved{4, 1}, kFormatFlag{5, 1}, kCoordField{6, 3},
    kUnit1{9, 1}, kUnit2{10, 1}, kUnit3{11, 1}, kUnit4{12, 1}, kUnit5{13, 1}, kUnitMode{14, 2}, kResource{16, 10};
// A reset slot: dimension 3, resource code 3.
inline constexpr MUINT32 kResetEntry = kResource.Put(kDimension.Put(0, 3), 3);
static_assert(kResetEntry == 0x30006);
}  // namespace VariantSlot

class ShaderVariantKey {
public:
    static constexpr MUINT32 kSlots = 32;

    MUINT32 uiProfile;
    MUINT32 uiVersion;  // major << 8 | minor; 0 in a key built from state
    MUINT32 uiFlags;    // flag byte A in bits 0-7, flag byte B in bits 8-9
    MUINT32 auiStateWords[2];
    MUINT32 uiMaskA;  // slots whose coordinate fields matter
    MUINT32 uiMaskB;  // slots whose texture fields matter
    MUINT32 auiSlots[kSlots];

    ShaderVariantKey() {}
    ~ShaderVariantKey() {}

    MUINT32 FlagsA() const { return uiFlags & 0xFF; }
    MUINT32 FlagsB() const { return (uiFlags >> 8) & 3; }

    void Reset(MUINT32 uiProfileValue);
    MBOOL Build(const VariantKeyState* poPixelState);
    MBOOL BuildVertexTextures(const VariantKeyState* poVertexState);
    static MBOOL Matches(const ShaderVariantKey& roStored, const ShaderVariantKey* poRequested);
    static MBOOL MatchesVertexTextures(const ShaderVariantKey& roStored, const ShaderVariantKey* poRequested);
    static MBOOL TestFormatFlag(MUINT32 uiWord, MUINT32 uiKeepHighBits, MUINT32 uiKeepSign);
};
static_assert(sizeof(ShaderVariantKey) == 39 * 4);

// The constants a program folded in, and those it reads unfolded.
class ConstantDependencyKey {
public:
    MUINT32 uiUsedMask = 0;
    MUINT32 uiSecondWord = 0;
    MUINT32 uiVectorMask = 0;
    MUINT32* puiVectors = nullptr;  // 4 words per set bit of the vector mask, in bit order
    MUINT32 uiScalarMask = 0;
    MUINT32* puiScalars = nullptr;  // 1 word per set bit of the scalar mask

    ConstantDependencyKey() = default;
    ~ConstantDependencyKey() { Release(); }
    ConstantDependencyKey(const ConstantDependencyKey&) = delete;
    ConstantDependencyKey& operator=(const ConstantDependencyKey&) = delete;

    void Release();
    // Sources are arrays of 16-byte (vector) and 4-byte (scalar) entries
    // indexed by register. The key's earlier arrays are released first.
    MBOOL Init(MUINT32 uiUsed, MUINT32 uiSecond, MUINT32 uiVectorCount, MUINT32 uiVectorMaskValue,
               const void* pvVectorSource, MUINT32 uiScalarCount, MUINT32 uiScalarMaskValue,
               const void* pvScalarSource);
    // Init with the masks of another key and counts from their set bits.
    MBOOL InitFromMasks(const ConstantDependencyKey& roSource, const void* pvVectorSource, const void* pvScalarSource);
    static MBOOL Matches(const ConstantDependencyKey& roKey, const void* pvVectors, const void* pvScalars);
};

// A shader's own constants, applied to the render context when the shader
// is made current.
struct LinkFloatConstant {
    MUINT32 uiRegister;
    MUINT32 auiValue[4];
};
struct LinkIntConstant {
    MUINT32 uiRegister;
    MINT32 aiValue[4];
};
struct LinkBoolConstant {
    MUINT32 uiRegister;
    MUINT32 uiValue;
};
static_assert(sizeof(LinkFloatConstant) == 20 && sizeof(LinkIntConstant) == 20 && sizeof(LinkBoolConstant) == 8);

// A loop whose passes follow from a uniform: an outer loop on integer
// register uiOuterRegister around an inner one on uiInnerRegister, whose
// counts the draw computes from component uiComponent of float constant
// register uiUniformRegister, times iScale, by the loop's start, step and
// comparison (an IrLoopBoundCompare); with an iDivisor above 1 or an iAdded
// other than 0, the int quotient of the value plus iAdded by iDivisor,
// times iScale.
struct LinkLoopBound {
    MUINT32 uiOuterRegister;
    MUINT32 uiInnerRegister;
    MUINT32 uiUniformRegister;
    MUINT32 uiComponent;
    MINT32 iStart;
    MINT32 iStep;
    MUINT32 uiCompare;
    MINT32 iScale;
    MINT32 iDivisor;
    MINT32 iAdded;
};
static_assert(sizeof(LinkLoopBound) == 40);

struct ProgramLinkTables {
    MUINT32 uiFloatCount;
    LinkFloatConstant* pFloats;
    MUINT32 uiIntCount;
    LinkIntConstant* pInts;
    MUINT32 uiBoolCount;
    LinkBoolConstant* pBools;
    MUINT32 uiLoopBoundCount = 0;
    LinkLoopBound* pLoopBounds = nullptr;

    void Clear() { *this = ProgramLinkTables{}; }
    void Release();
    // Deep copy; on failure the record is left empty and 0 returned.
    MBOOL CopyFrom(const ProgramLinkTables& roSource);
};

// The fixed vertex element layout: up to 64 elements of {packed element
// word, component mask}.
namespace VertexElementBits {
struct Field {
    MUINT32 uiShift, uiWidth;
    constexpr MUINT32 Get(MUINT32 w) const { return (w >> uiShift) & ((1u << uiWidth) - 1); }
    constexpr MUINT32 Put(MUINT32 v) const { return (v & ((1u << uiWidth) - 1)) << uiShift; }
};
inline constexpr Field kStream{0, 6}, kOffset{6, 6}, kType{12, 5}, kMethod{17, 4}, kUsage{21, 5}, kUsageIndex{26, 5};
}  // namespace VertexElementBits

class NotifierA : public ListenerList {
public:
    static constexpr MUINT32 kMaxElements = 64;
    struct Element {
        MUINT32 uiPacked;
        MUINT32 uiComponents;  // bits 0-3 x, y, z, w; further bits for the binders
    };

    NotifierA() = default;
    ~NotifierA() override = default;

    MUINT32 uiElementCount = 0;
    Element aElements[kMaxElements] = {};
};
