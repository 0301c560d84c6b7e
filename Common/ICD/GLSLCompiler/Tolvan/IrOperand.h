// The operand record of the back end's IR: fourteen 32-bit words that name a
// register (or a run of registers) with its components, shape and relative
// addressing. Instructions, group conditions, group-node records and function
// tables all hold it, and it travels word for word in the object code.
#pragma once

#include <bit>
#include <stddef.h>
#include <type_traits>

#include "core/runtime/MTypes.h"

// Register kinds, in the register-type numbering of shader tokens plus the
// back end's own kinds 28 to 31.
enum IrRegisterKind : MUINT32 {
    IrRegTemp = 0,             // "r"
    IrRegInput = 1,            // "v"
    IrRegConst = 2,            // "c" float constant
    IrRegAddress = 3,          // "a"
    IrRegOutput = 6,           // "o"
    IrRegConstInt = 7,         // "ci"
    IrRegSampler = 10,         // "s"
    IrRegConstBool = 14,       // "cb"
    IrRegLoop = 15,            // "aL"
    IrRegMiscInput = 17,       // "vPos" (index 0), "vFace" (index 1), "gp" otherwise
    IrRegLabel = 18,           // "l"
    IrRegPredicate = 19,       // "p"
    IrRegTexture = 28,         // "t"
    IrRegGroupPredicate = 29,  // "gp": the conditional stack
    IrRegTempBool = 30,        // "rb"
    IrRegTempInt = 31,         // "ri"
};

// Shapes of an operand (and of an array's elements).
enum IrShape : MUINT32 {
    IrShapeNone = 0,
    IrShapeScalar = 1,
    IrShapeVector = 2,
    IrShapeMatrix = 3,
    IrShapeStruct = 4,
    IrShapeArray = 5,
    IrShapeLabel = 6,
};

// Source modifiers kept beside an operand (never inside it).
enum IrSourceModifier : MUINT32 {
    IrModNone = 0,
    IrModNegate = 1,  // "-"
    IrModNot = 13,    // "!"
};

// Relative modes: the register kind of the index source.
enum : MUINT32 {
    IrRelConstant = 7,  // constant index: offset alone
    IrRelAddress = 3,   // address register a
    IrRelLoop = 15,     // loop counter aL
};

enum : MUINT32 {
    IrMaskX = 1,
    IrMaskY = 2,
    IrMaskZ = 4,
    IrMaskW = 8,
    IrMaskXYZW = 15,
    IrSwizzleIdentity = 0xE4,
};

// The components an operand reads, by write mask and swizzle (the index is
// mask << 8 | swizzle): for each component k of the mask, the one selector
// k names.
struct IrReadComponentTable {
    MUINT8 sets[16 * 256];
    constexpr IrReadComponentTable() : sets{} {
        for (MUINT32 m = 0; m < 16; ++m)
            for (MUINT32 s = 0; s < 256; ++s) {
                MUINT32 uiSet = 0;
                for (MUINT32 k = 0; k < 4; ++k)
                    if (m & (1u << k)) uiSet |= 1u << ((s >> (2 * k)) & 3u);
                sets[m << 8 | s] = static_cast<MUINT8>(uiSet);
            }
    }
};
inline constexpr IrReadComponentTable kIrReadComponents{};
static_assert(kIrReadComponents.sets[IrMaskXYZW << 8 | IrSwizzleIdentity] == IrMaskXYZW);
static_assert(kIrReadComponents.sets[(IrMaskX | IrMaskW) << 8 | 0x1B] == (IrMaskW | IrMaskX),
              "wzyx: x reads w, w reads x");
static_assert(kIrReadComponents.sets[IrMaskXYZW << 8 | 0x00] == IrMaskX, "xxxx");
static_assert(kIrReadComponents.sets[0 << 8 | 0xE4] == 0);

struct IrOperand {
    // Word 0.
    MUINT32 registerKind : 5 = IrRegTemp;
    MUINT32 relative : 1 = 0;  // addressed through an index
    MUINT32 relativeMode : 5 = IrRelConstant;
    MUINT32 addressComponent : 2 = 0;         // component of the address register
    MUINT32 writeMask : 4 = 0;                // bit 0 x ... bit 3 w
    MUINT32 swizzle : 8 = IrSwizzleIdentity;  // selector k in bits 2k, 2k+1
    MUINT32 shape : 3 = IrShapeNone;
    MUINT32 elementShape : 3 = IrShapeNone;  // of an ARRAY's elements
    MUINT32 valueKnown : 1 = 0;              // an immediate whose value word holds the constant
    // Word 1.
    MUINT32 immediate : 1 = 0;      // an immediate constant
    MUINT32 variableFlag : 1 = 0;   // a variable that is not a function-local temporary ("$")
    MUINT32 parameterFlag : 1 = 0;  // a register of a function's own interface
    MUINT32 reservedFlags : 29 = 0;
    // Words 2 to 13.
    MUINT32 registerNumber = 0;  // the register's identity; 0 = no register
    MUINT32 index = 0;           // SSA version, then the hardware index
    MUINT32 registerCount = 0;   // consecutive registers covered
    MUINT32 offset = 0;          // constant part of a relative index
    MUINT32 rangeSize = 0;       // registers a relative index may reach
    MUINT32 elementSize = 0;     // registers per element of an ARRAY
    MUINT32 addressRegisterNumber = 0;
    MUINT32 addressIndex = 0;
    MUINT32 spanFirst = 0;    // first offset an indirect access may reach
    MUINT32 spanLast = 0;     // last offset (inclusive)
    MUINT32 indexStride = 0;  // registers per step of the index
    MUINT32 value = 0;        // the immediate: int, bool or float bits

    static constexpr MUINT32 kWords = 14;

    bool present() const { return registerNumber != 0; }
    bool isPlainKind() const;

    // The component set the operand reads: for each component k enabled in
    // the write mask, the component its swizzle selector k names.
    MUINT32 readComponents() const { return kIrReadComponents.sets[writeMask << 8 | swizzle]; }
    // Component that swizzle selector k names.
    MUINT32 selector(MUINT32 k) const { return (swizzle >> (2 * k)) & 3u; }

    bool sameShape(const IrOperand& o) const { return shape == o.shape; }
    bool sameKind(const IrOperand& o) const { return registerKind == o.registerKind; }
    bool sameRegister(const IrOperand& o) const { return registerNumber == o.registerNumber; }
    bool sameIndex(const IrOperand& o) const { return index == o.index; }
    bool sameComponents(const IrOperand& o) const { return readComponents() == o.readComponents(); }
    bool sameRelativeAddress(const IrOperand& o) const;
    // The same register value: same register number and index.
    bool sameValue(const IrOperand& o) const { return sameRegister(o) && sameIndex(o); }

    // The operand as its fourteen words, and back.
    void toWords(MUINT32* puiWords) const;
    void fromWords(const MUINT32* puiWords);
};

static_assert(sizeof(IrOperand) == 56 && alignof(IrOperand) == 4, "an operand is 14 words");
static_assert(std::is_trivially_copyable_v<IrOperand> && std::is_standard_layout_v<IrOperand>);

namespace IrOperandLayout {
struct WordArray {
    MUINT32 w[IrOperand::kWords];
};
constexpr WordArray WordsOf(const IrOperand& o) { return std::bit_cast<WordArray>(o); }
// The layout checks below: clang cannot yet evaluate a bit_cast of
// bit-fields in a constant expression, so they are gcc's alone (CI's build).
#if !defined(__clang__)
// The default operand: relative mode 7 and the identity swizzle, all else 0.
static_assert(WordsOf(IrOperand{}).w[0] == (7u << 6 | 0xE4u << 17) && WordsOf(IrOperand{}).w[1] == 0);
constexpr IrOperand kFieldProbe{.registerKind = 31,
                                .relative = 1,
                                .relativeMode = 3,
                                .addressComponent = 2,
                                .writeMask = 5,
                                .swizzle = 0x1B,
                                .shape = 5,
                                .elementShape = 3,
                                .valueKnown = 1,
                                .immediate = 1,
                                .variableFlag = 0,
                                .parameterFlag = 1,
                                .reservedFlags = 0,
                                .registerNumber = 2,
                                .index = 3,
                                .registerCount = 4,
                                .offset = 5,
                                .rangeSize = 6,
                                .elementSize = 7,
                                .addressRegisterNumber = 8,
                                .addressIndex = 9,
                                .spanFirst = 10,
                                .spanLast = 11,
                                .indexStride = 12,
                                .value = 13};
static_assert(WordsOf(kFieldProbe).w[0] ==
              (31u | 1u << 5 | 3u << 6 | 2u << 11 | 5u << 13 | 0x1Bu << 17 | 5u << 25 | 3u << 28 | 1u << 31));
static_assert(WordsOf(kFieldProbe).w[1] == (1u | 4u) && WordsOf(kFieldProbe).w[2] == 2 &&
              WordsOf(kFieldProbe).w[9] == 9 && WordsOf(kFieldProbe).w[13] == 13);
#endif
}  // namespace IrOperandLayout

// A component word read as a single-precision float, and back.
inline MFLOAT32 IrFloatOf(MUINT32 uiWord) { return std::bit_cast<MFLOAT32>(uiWord); }
inline MUINT32 IrWordOf(MFLOAT32 f) { return std::bit_cast<MUINT32>(f); }

// The gp operand: the group predicate whose value is the conditional stack.
// Register kind 29, scalar, write mask x, internal (variable) flag set,
// register number and index both uiNumber, one register.
IrOperand MakeGroupPredicateOperand(MUINT32 uiNumber);
// A label operand naming a function or a marker: kind 18, no mask, the given
// shape, register number and index both uiNumber.
IrOperand MakeLabelOperand(MUINT32 uiNumber, MUINT32 uiShape = IrShapeNone);
