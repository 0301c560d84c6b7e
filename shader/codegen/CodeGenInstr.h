// The instruction record that the code generator's readers fill and its
// builders lower, the 32-bit operand word that records, nodes and the pass
// form share, and the small field decoders of the lowering.
//
// The board is scalar and works on register halves of two lanes: a
// four-component register N is held as register numbers 2N (x, y) and 2N+1
// (z, w). A swizzle selector's high bit picks the half, its low bit the lane.
#pragma once

#include <stddef.h>

#include "core/runtime/MTypes.h"

class ShaderIrOperand;

// ---- operand words
//
// bits 0-15 register number; 16-19 write mask (destinations) or 16-23
// swizzle (sources); 20-23 result modifiers (bit 20 saturate); 24-27 result
// scale (destinations) or source modifier; 26-27 the lane bits in nodes and
// the pass form; 28-31 kind.

using OperandWord = MUINT32;

inline constexpr OperandWord kEmptyOperand = 0xF0000000;  // no operand
inline constexpr OperandWord kNullOperand = 0xE0000000;   // pass form: a source that supplies nothing
inline constexpr OperandWord kLoopCounterOperand = 0xA000FFFF;
inline constexpr OperandWord kIdentityMask = 0xF000FFFF;  // kind and register: what names a register
inline constexpr OperandWord kLane0 = 0x04000000;
inline constexpr OperandWord kLane1 = 0x08000000;
inline constexpr OperandWord kBothLanes = 0x0C000000;
inline constexpr OperandWord kNotLanes = 0xF3FFFFFF;  // everything of a word but its lane bits
// The fields between register and kind (bits 16-27), and their parts.
inline constexpr OperandWord kOperandFields = 0x0FFF0000;
inline constexpr OperandWord kSwizzleField = 0x00FF0000;    // sources: the swizzle
inline constexpr OperandWord kModifierField = 0x0F000000;   // sources: the modifier; destinations: the scale
inline constexpr OperandWord kResultFields = 0x0FF00000;    // destinations: result modifiers and scale
inline constexpr OperandWord kNegateModifier = 0x01000000;  // source modifier 1, negate
// Kind 3 with both lanes: what the searches for output writes look for.
inline constexpr OperandWord kOutputBothLanes = 0x3C000000;
// The second predicate register (kind 13, register 0), without lanes.
inline constexpr OperandWord kSecondPredicateWord = 0xD0000000;
// The loop register that block markers and flow nodes carry (kind 12, lane
// 0, register 0xFFFF).
inline constexpr OperandWord kCarriedLoopWord = 0xC400FFFF;

// The two halves of predicate register p0 and the second predicate register,
// as implicit operands.
inline constexpr OperandWord kP0Half0Lane0 = 0x64000000;
inline constexpr OperandWord kP0Half0Lane1 = 0x68000000;
inline constexpr OperandWord kP0Half0Both = 0x6C000000;
inline constexpr OperandWord kP0Half1Lane0 = 0x64000001;
inline constexpr OperandWord kP0Half1Lane1 = 0x68000001;
inline constexpr OperandWord kP0Half1Both = 0x6C000001;
inline constexpr OperandWord kP1Lane0 = 0xD4000000;
inline constexpr OperandWord kP1Lane1 = 0xD8000000;
inline constexpr OperandWord kP1Both = 0xDC000000;

enum OperandKind : MUINT32 {
    kKindGeneral = 0,
    kKindInput = 1,
    kKindConstant = 2,
    kKindOutput = 3,
    kKindMisc = 4,
    kKindLoopRelative = 5,
    kKindPredicate = 6,
    kKindSampler = 7,
    kKindBoolConst = 8,
    kKindLoopRegister = 9,
    kKindLoopCounter = 0xA,
    kKindFlowNode = 0xB,
    kKindLoopCarried = 0xC,
    kKindSecondPredicate = 0xD,
    kKindLabel = 0xE,
    kKindNull = kKindLabel,  // pass form: the null word's kind, a source that supplies nothing
    kKindNone = 0xF,
};

constexpr MUINT32 OperandKindOf(OperandWord w) { return w >> 28; }
constexpr MUINT32 OperandRegister(OperandWord w) { return w & 0xFFFF; }
constexpr MUINT32 OperandLanes(OperandWord w) { return (w >> 26) & 3; }
constexpr MUINT32 OperandWriteMask(OperandWord w) { return (w >> 16) & 0xF; }
constexpr MUINT32 OperandSwizzle(OperandWord w) { return (w >> 16) & 0xFF; }
constexpr MUINT32 OperandModifier(OperandWord w) { return (w >> 24) & 0xF; }
// Kind and register: two words name one register when these agree.
constexpr OperandWord OperandIdentity(OperandWord w) { return w & kIdentityMask; }
constexpr bool SameRegister(OperandWord a, OperandWord b) { return ((a ^ b) & kIdentityMask) == 0; }
// The lane bits of a word in place (bits 26 and 27).
constexpr OperandWord OperandLaneBits(OperandWord w) { return w & kBothLanes; }
// The kind field of a word of the kind (register 0, no fields).
constexpr OperandWord KindBits(MUINT32 uiKind) { return uiKind << 28; }
constexpr OperandWord MakeOperand(MUINT32 uiKind, MUINT32 uiRegister) { return (uiKind << 28) | (uiRegister & 0xFFFF); }
// A register of the general file: the word is below 0x10000000.
constexpr bool IsGeneralRegister(OperandWord w) { return w < 0x10000000; }
constexpr bool IsEmptyOperand(OperandWord w) { return OperandKindOf(w) == kKindNone; }
// A constant operand: kind 2, or kind 5 addressing the constant bank (bit 15
// set, bit 14 clear). Only the fields srcD and srcE of a node take one.
constexpr bool IsConstantOperand(OperandWord w) {
    return OperandKindOf(w) == kKindConstant || (w & 0xF000C000) == 0x50008000;
}

// The built-in constant register 0xF9C2 (its values come with the program's
// constants from the final emission), read in the words the lowering and
// the readers place.
inline constexpr OperandWord kBuiltinZero = 0x2000F9C2;         // x broadcast: 0.0
inline constexpr OperandWord kBuiltinOne = 0x2055F9C2;          // y broadcast: 1.0
inline constexpr OperandWord kBuiltinOneZ = 0x20AAF9C2;         // z broadcast: 1.0, the step of the index chains
inline constexpr OperandWord kBuiltinHalf = 0x20FFF9C2;         // w broadcast: 0.5
inline constexpr OperandWord kBuiltinNegatedZero = 0x2100F9C2;  // x negated: -0.0

// General-file register numbers of kind 0.
inline constexpr MUINT32 kIndexableBase = 0x2000;  // indexable arrays are allocated downward from here
inline constexpr MUINT32 kIntegerAliasBase = 0x4000;
inline constexpr MUINT32 kFirstTemporary = 0x8000;  // the code generator's own temporaries
inline constexpr MUINT32 kSm4InputBase = 0xFF98;    // shader-model-4.0 input N at 0xFF98 + 2N
inline constexpr MUINT32 kOutputBase = 0xFFD8;      // output N at 0xFFD8 + 2N
inline constexpr MUINT32 kDepthOutput = 0xFFF8;
inline constexpr MUINT32 kKillRegister = 0xFFF9;  // the kill tests' accumulator: x and y
inline constexpr MUINT32 kAddressRegister = 0xFFFA;
// Kind 2: the literal constants of a shader-model-4.0 program, two registers each.
inline constexpr MUINT32 kLiteralConstantBase = 0xF000;
// Kind 3: the depth-and-kill result.
inline constexpr MUINT32 kDepthKillOutput = 0xFFFE;
// Kind 4, the fixed registers.
inline constexpr MUINT32 kPixelPosition = 0, kFaceValue = 1, kCoverageCoordinate = 2, kMiscNone = 127;
// Kind 4, index 6: the zero the object code's IF and loop exit tests compare with.
inline constexpr MUINT32 kObjectCodeZeroIndex = 6;

// Words of a kind and register: a source read through a swizzle, a
// destination written under a mask (bit per component).
inline constexpr MUINT32 kReadX = 0x00, kReadY = 0x55, kReadW = 0xFF, kReadXYXY = 0x44, kReadXYZW = 0xE4;
inline constexpr MUINT32 kWriteX = 1, kWriteY = 2, kWriteXY = 3, kWriteXYZW = 15;
constexpr OperandWord SourceWord(MUINT32 uiKind, MUINT32 uiRegister, MUINT32 uiSwizzle) {
    return KindBits(uiKind) | (uiSwizzle & 0xFF) << 16 | (uiRegister & 0xFFFF);
}
constexpr OperandWord DestWord(MUINT32 uiKind, MUINT32 uiRegister, MUINT32 uiMask) {
    return KindBits(uiKind) | (uiMask & 0xF) << 16 | (uiRegister & 0xFFFF);
}
// The swizzle field reading x, y, z, w in place.
inline constexpr OperandWord kIdentitySwizzle = kReadXYZW << 16;
// What the object code's conditionals and loop exits test against.
inline constexpr OperandWord kObjectCodeZero = SourceWord(kKindMisc, kObjectCodeZeroIndex, kReadX);
static_assert(kIdentitySwizzle == 0x00E40000 && kObjectCodeZero == 0x40000006);
static_assert(SourceWord(kKindGeneral, kKillRegister, kReadY) == 0x0055FFF9 &&
              DestWord(kKindOutput, kDepthKillOutput, kWriteXY) == 0x3003FFFE &&
              SourceWord(kKindSampler, 28, kReadXYZW) == 0x70E4001C);

// The integer view of the value in register r (a four-component register is
// named by its first half 2N): two four-component parts, the first at
// ((r AND 0x8000) + 2 (r AND 0x7FFF) + 0x4000) AND 0xFFFF, the second 2
// above; the upper half of the word is kept.
constexpr OperandWord IntegerAlias(OperandWord w) {
    const MUINT32 r = w & 0xFFFF;
    return (w & 0xFFFF0000) | (((r & 0x8000) + 2 * (r & 0x7FFF) + kIntegerAliasBase) & 0xFFFF);
}
static_assert(IntegerAlias(2 * 5) == 0x4000 + 4 * 5 && IntegerAlias(0x00E40000 | 6) == (0x00E40000 | 0x400C));

// ---- the instruction record

struct CodeGenInstr {
    static constexpr MUINT32 kSources = 5;

    MUINT32 m_uiModeWord;      // nonzero: the instruction runs in mode 2; bit 0 goes to every node
    MUINT32 m_uiPredicated;    // nonzero: runs under m_uiPredicate; bit 0 goes to every node
    MUINT32 m_uiRelative;      // an index word is in use
    MUINT32 m_uiOpcode;        // low 16 bits significant
    MUINT32 m_uiControl;       // bits 16-23 the control code; 16-18 the comparison of compares
    OperandWord m_auiDest[2];  // destination 0 and 1
    OperandWord m_auiSrc[kSources];
    OperandWord m_uiPredicate;   // the predicate operand
    OperandWord m_uiDestIndex0;  // index register of destination 0
    MUINT32 m_auiDestReach0[2];  // first and last register its relative access reaches
    OperandWord m_uiDestIndex1;
    MUINT32 m_auiDestReach1[2];
    OperandWord m_auiSrcIndex[kSources];
    MUINT32 m_auiSrcReach[kSources][2];

    // Zeroes the operand and index words, then resets.
    CodeGenInstr();
    // Every word 0, then the index words of destination 0 and sources 0-3
    // empty. A zero destination or source is register 0 of kind 0, not an
    // empty operand; destination 1's and source 4's index words stay 0.
    void Reset();

    MUINT32 Opcode() const { return m_uiOpcode & 0xFFFF; }
    // Operands indexed by the loop counter (index 0xA000FFFF) of the
    // destination and sources 0-3 become kind-5 words: register capped at
    // 0x1FE with the old kind's low bits in 14-15 (outputs 0xFFD8-0xFFF7 as
    // their number with 3); the flag clears when no index word is left.
    void PackIndexedOperand();
    // Every source but the empty word reads, in all four components, what
    // its selector of the first written component reads; 0 for an empty
    // write mask.
    MUINT32 ReplicateScalarSwizzle();
    // Comparison code: 1 GT, 2 EQ, 3 GE, 4 LT, 5 NE, 6 LE.
    MUINT32 CompareCode() const { return (m_uiControl >> 16) & 7; }
};
static_assert(sizeof(CodeGenInstr) == 34 * 4);
static_assert(offsetof(CodeGenInstr, m_auiDest) == 5 * 4 && offsetof(CodeGenInstr, m_auiSrc) == 7 * 4 &&
              offsetof(CodeGenInstr, m_uiPredicate) == 12 * 4 && offsetof(CodeGenInstr, m_uiDestIndex1) == 16 * 4 &&
              offsetof(CodeGenInstr, m_auiSrcIndex) == 19 * 4 && offsetof(CodeGenInstr, m_auiSrcReach) == 24 * 4);

// ---- converters from operands of the shader intermediate form

OperandWord ConvertIrDestOperand(const ShaderIrOperand* pOperand);
OperandWord ConvertIrSourceOperand(const ShaderIrOperand* pOperand);
OperandWord ConvertIrPredicateOperand(const ShaderIrOperand* pOperand);
OperandWord ConvertIrIndexOperand(const ShaderIrOperand* pOperand);

// ---- field decoders (i a component 0-3, p a register half 0-1)

// The half selector i reads (bit 1 of the selector).
constexpr MUINT32 SwizzleSelectorHighBit(MUINT32 i, OperandWord w) { return (w >> (17 + 2 * i)) & 1; }
// The lane selector i reads (bit 0 of the selector).
constexpr MUINT32 SwizzleSelectorLowBit(MUINT32 i, OperandWord w) { return (w >> (16 + 2 * i)) & 1; }
constexpr MUINT32 ComponentSelector(MUINT32 i, MUINT32 uiField) { return (uiField >> (2 * i)) & 3; }

// Unwritten components take their pair partner's selector, in the order x
// (from y), y (from x), z (from w), w (from z), each step reading the word as
// the previous one left it; a half whose written components read one source
// half then needs one node.
constexpr OperandWord NormalizeSwizzleForMask(MUINT32 uiMask, OperandWord w) {
    for (MUINT32 c = 0; c < 4; ++c) {
        if (((uiMask >> c) & 1) != 0) continue;
        const MUINT32 partner = c ^ 1;
        const MUINT32 sel = (w >> (16 + 2 * partner)) & 3;
        w = (w & ~(3u << (16 + 2 * c))) | (sel << (16 + 2 * c));
    }
    return w;
}
static_assert(NormalizeSwizzleForMask(0, 0x00E40000) == 0x00F50000);
static_assert(NormalizeSwizzleForMask(0xF, 0x00E40000) == 0x00E40000);
inline void NormalizeSwizzlesForMask2(MUINT32 uiMask, OperandWord* a, OperandWord* b) {
    *a = NormalizeSwizzleForMask(uiMask, *a);
    *b = NormalizeSwizzleForMask(uiMask, *b);
}
inline void NormalizeSwizzlesForMask3(MUINT32 uiMask, OperandWord* a, OperandWord* b, OperandWord* c) {
    NormalizeSwizzlesForMask2(uiMask, a, b);
    *c = NormalizeSwizzleForMask(uiMask, *c);
}

// Predicate lane codes: 0-3 both lanes tested against predicate component
// x-w; 4-7 lane 1 only; 8-11 lane 0 only; 12, 13 each lane against its own
// component of half 0 or 1; 16-27 the same negated (14, 15 for the own
// component); 28 both lanes, 29 lane 0, 30 lane 1, unconditional.
inline constexpr MUINT32 kLaneCodeBoth = 28;
inline constexpr MUINT32 kLaneCodeLane0 = 29;
inline constexpr MUINT32 kLaneCodeLane1 = 30;

// The lane code of a node writing half p with the lanes of pairMasks.
constexpr MUINT32 SelectOperandLane(MUINT32 p, MUINT32 uiPredicated, OperandWord predicate, MUINT32 uiPairMasks) {
    const MUINT32 s = (uiPairMasks >> (2 * p)) & 3;
    if (s == 0) return 0;
    if (uiPredicated == 0) return s == 1 ? 0x1D : s == 2 ? 0x1E : 0x1C;
    const bool negated = OperandModifier(predicate) == 0xD;
    const MUINT32 n = negated ? 16 : 0;
    const MUINT32 W = OperandSwizzle(predicate);
    MUINT32 broadcast;
    switch (W) {
    case 0x00: broadcast = 0; break;
    case 0x55: broadcast = 1; break;
    case 0xAA: broadcast = 2; break;
    case 0xFF: broadcast = 3; break;
    case 0xE4:
        if (s == 1) return 8 + n + 2 * p;
        if (s == 2) return 5 + n + 2 * p;
        return (negated ? 14 : 12) + p;
    default: return 0;
    }
    const MUINT32 base = s == 1 ? 8 : s == 2 ? 4 : 0;
    return base + n + broadcast;
}
static_assert(SelectOperandLane(0, 0, 0, 3) == 0x1C && SelectOperandLane(1, 0, 0, 0x8) == 0x1E);
static_assert(SelectOperandLane(0, 1, 0x001B0000, 3) == 0);

// The predicate lanes a node writing half p sets: s << 4 for the second
// predicate register, else s << 2p.
constexpr MUINT32 PredicateWriteMaskField(MUINT32 p, MUINT32 uiPairMasks, MUINT32 uiSecondPredicate) {
    const MUINT32 s = (uiPairMasks >> (2 * p)) & 3;
    return uiSecondPredicate != 0 ? s << 4 : s << (2 * p);
}

// Result modifier of a destination: 4 saturate (over any scale); scales 1,
// 2, 3 (times 2, 4, 8) give 1, 2, 3; 13, 14, 15 (divide by 8, 4, 2) give 5,
// 6, 7; anything else 0.
constexpr MUINT32 DestResultModifierCode(OperandWord dest) {
    if (((dest >> 20) & 1) != 0) return 4;
    const MUINT32 scale = (dest >> 24) & 0xF;
    if (scale >= 1 && scale <= 3) return scale;
    if (scale >= 13) return scale - 8;
    return 0;
}
static_assert(DestResultModifierCode(0x01100000) == 4 && DestResultModifierCode(0x0D000000) == 5);

// Hardware comparison codes: 0 greater, 1 less or equal, 2 greater or equal,
// 3 less, 4 equal, 5 not equal. Indexed by the record's code (1 GT .. 6 LE).
inline constexpr MUINT8 kCompareCodes[7] = {0, 0, 4, 2, 3, 5, 1};
inline constexpr MUINT8 kCompareCodesNegated[7] = {0, 1, 5, 3, 2, 4, 0};
inline constexpr MUINT8 kCompareCodesSwapped[7] = {0, 3, 4, 1, 0, 5, 2};

constexpr MUINT32 MapCompareCode(MUINT32 uiDefault, MUINT32 uiCode) {
    return uiCode == 0 || uiCode > 6 ? uiDefault : kCompareCodes[uiCode];
}
constexpr MUINT32 MapCompareCodeNegated(MUINT32 uiCode) { return uiCode > 6 ? 0 : kCompareCodesNegated[uiCode]; }
constexpr MUINT32 MapCompareCodeSwapped(MUINT32 uiCode) { return uiCode > 6 ? 0 : kCompareCodesSwapped[uiCode]; }
static_assert(MapCompareCode(9, 7) == 9 && MapCompareCode(9, 0) == 9 && MapCompareCode(0, 3) == 2);

constexpr MUINT32 LaneBitsToMask(MUINT32 a, MUINT32 b, MUINT32 uiNibble) {
    return ((uiNibble & 1) << a) | (((uiNibble >> 1) & 1) << b);
}
