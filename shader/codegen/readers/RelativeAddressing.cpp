// Relative access in instruction records of the readers: elements chosen by
// a general-file index register become compare-and-move chains through a
// fresh temporary; operands indexed by the loop counter are packed into the
// kind-5 operand word the appenders read.

#include "shader/codegen/TokenReader.h"

namespace {

constexpr MUINT32 kCompareOpcode = 94;
constexpr MUINT32 kCompareEqual = 0x20000;

// The components a source's swizzle reads, as a write mask.
constexpr MUINT32 ReadMask(OperandWord s) {
    MUINT32 m = 0;
    for (MUINT32 i = 0; i < 4; ++i) m |= 1u << ComponentSelector(i, OperandSwizzle(s));
    return m;
}
static_assert(ReadMask(0x00E40000) == 0xF && ReadMask(0x00000000) == 1 && ReadMask(0x00AA0000) == 4);

// The operand word of element k of an array operand (k registers on).
constexpr OperandWord Element(OperandWord w, MUINT32 k) { return w + 2 * k; }

CodeGenInstr Op(MUINT32 uiOpcode, OperandWord dest, OperandWord s0, OperandWord s1 = 0) {
    CodeGenInstr r;
    r.m_uiOpcode = uiOpcode;
    r.m_auiDest[0] = dest;
    r.m_auiSrc[0] = s0;
    r.m_auiSrc[1] = s1;
    return r;
}

// The selectors of a destination's value re-read from a temporary: x and y
// select themselves when written, else the lowest written component; z and
// w themselves, else the highest written component.
constexpr MUINT32 RedirectSwizzle(MUINT32 uiMask) {
    if (uiMask == 0) return 0;
    MUINT32 lo = 0, hi = 3;
    while (((uiMask >> lo) & 1) == 0) ++lo;
    while (((uiMask >> hi) & 1) == 0) --hi;
    MUINT32 s = 0;
    for (MUINT32 c = 0; c < 4; ++c) {
        const MUINT32 sel = ((uiMask >> c) & 1) != 0 ? c : c < 2 ? lo : hi;
        s |= sel << (2 * c);
    }
    return s;
}
static_assert(RedirectSwizzle(0xF) == 0xE4 && RedirectSwizzle(0x2) == 0x55 && RedirectSwizzle(0x5) == 0xA0);

// The packed low half of an operand indexed by the loop counter.
MUINT32 PackedRegister(OperandWord w, bool bDest) {
    const MUINT32 reg = OperandRegister(w);
    if (bDest && reg >= kOutputBase && reg < kDepthOutput) return (reg - kOutputBase) | 0xC000;
    if (bDest && reg >= kDepthOutput) return 0x1FE;
    return (reg < 0x1FE ? reg : 0x1FE) | (OperandKindOf(w) & 3) << 14;
}

OperandWord PackOperand(OperandWord w, bool bDest) {
    return KindBits(kKindLoopRelative) | (w & kOperandFields) | PackedRegister(w, bDest);
}

// A reach is well formed when first <= last and every element's register
// number stays within bits 0-15 of the operand word.
constexpr bool ReachInRange(OperandWord w, MUINT32 first, MUINT32 last) {
    return first <= last && last - first <= (0xFFFF - OperandRegister(w)) / 2;
}
static_assert(ReachInRange(0xFFD8, 0, 19) && !ReachInRange(0xFFD8, 0, 20) && !ReachInRange(0, 2, 1));

constexpr bool IsLoopCounterIndex(OperandWord x) { return (x & kIdentityMask) == kLoopCounterOperand; }

}  // namespace

MBOOL CodeGenContext::ExpandRelativeSources(CodeGenInstr& rec) {
    for (MUINT32 k = 0; k < CodeGenInstr::kSources; ++k) {
        OperandWord& s = rec.m_auiSrc[k];
        OperandWord& x = rec.m_auiSrcIndex[k];
        if (!IsGeneralRegister(x)) continue;
        const MUINT32 first = rec.m_auiSrcReach[k][0], last = rec.m_auiSrcReach[k][1];
        // An inverted reach or one past the register range is malformed input.
        if (!ReachInRange(s, first, last)) return MFALSE;
        if (OperandKindOf(s) == kKindConstant && last + 1 - first > 4 &&
            (m_iProgramKind == kCgPixelProgram || m_iProgramKind == kCgVertexProgram))
            continue;
        const MUINT32 T = TakeTemporaries(2) & 0xFFFF;
        if (ExpandRelativeSource(s, x, first, last, T) == 0) return MFALSE;
        x = kEmptyOperand;
        s = T | (s & 0x03FF0000);
    }
    return HasFailed() ? MFALSE : MTRUE;
}

MBOOL CodeGenContext::ExpandRelativeSource(OperandWord s, OperandWord x, MUINT32 first, MUINT32 last, MUINT32 T) {
    const MUINT32 M = ReadMask(s);
    const MUINT32 t = TakeTemporaries(4) & 0xFFFF;
    const OperandWord p = KindBits(kKindPredicate) + t + 2;
    CodeGenInstr a = Op(1, t | 0x10000, kBuiltinZero);
    EmitMov(a);
    CodeGenInstr e0 = Op(1, T | (M << 16), (s & kIdentityMask) | kIdentitySwizzle);
    EmitMov(e0);
    const MUINT32 n = last + 1 - first;
    for (MUINT32 k = 1; k < n; ++k) {
        CodeGenInstr step = Op(2, t | 0x10000, t, kBuiltinOneZ);
        EmitAdd(step);
        CodeGenInstr cmp = Op(kCompareOpcode, p | 0x10000, x, t);
        cmp.m_uiControl = kCompareEqual;
        EmitReaderBinary(cmp);
        CodeGenInstr mv = Op(1, T | (M << 16), (Element(s, k) & kIdentityMask) | kIdentitySwizzle);
        mv.m_uiPredicated = 1;
        mv.m_uiPredicate = p;
        EmitMov(mv);
    }
    return MTRUE;
}

MBOOL CodeGenContext::RedirectRelativeDestination(CodeGenInstr& rec) {
    if (!IsGeneralRegister(rec.m_uiDestIndex0)) return MTRUE;
    const MUINT32 T = TakeTemporaries(2) & 0xFFFF;
    rec.m_uiDestIndex0 = kEmptyOperand;
    rec.m_auiDest[0] = T | (rec.m_auiDest[0] & 0x03FF0000);
    // A predicated record computes its value unpredicated into the
    // temporary; its predicate chooses the lanes of the element write
    // (FinishRelativeDestination).
    rec.m_uiModeWord = 0;
    rec.m_uiPredicated = 0;
    rec.m_uiPredicate = kEmptyOperand;
    return MTRUE;
}

MBOOL CodeGenContext::FinishRelativeDestination(const CodeGenInstr& saved, OperandWord D) {
    if (!IsGeneralRegister(saved.m_uiDestIndex0)) return MTRUE;
    return WriteRelativeDestination(saved.m_auiDest[0], saved.m_uiDestIndex0, saved.m_auiDestReach0[0],
                                    saved.m_auiDestReach0[1], D, saved.m_uiModeWord,
                                    saved.m_uiPredicated != 0 ? saved.m_uiPredicate : kEmptyOperand);
}

MBOOL CodeGenContext::WriteRelativeDestination(OperandWord d, OperandWord x, MUINT32 first, MUINT32 last, OperandWord D,
                                               MUINT32 uiModeWord, OperandWord predicate) {
    if (!ReachInRange(d, first, last)) return MFALSE;
    const OperandWord S = (D & kIdentityMask) | RedirectSwizzle(OperandWriteMask(d)) << 16;
    const MUINT32 t = TakeTemporaries(4) & 0xFFFF;
    const OperandWord p = KindBits(kKindPredicate) + t + 2;
    const bool predicated = predicate != kEmptyOperand;
    // Under a predicate of the record each element is written through a
    // select: U takes the element, then the record's value in the lanes
    // its predicate passes, and the index's compare writes U back. The
    // board has one predicate per write, so the two tests cannot be joined.
    const MUINT32 U = predicated ? TakeTemporaries(2) & 0xFFFF : 0;
    const OperandWord mask = OperandWriteMask(d) << 16;
    CodeGenInstr a = Op(1, t | 0x10000, kBuiltinZero);
    EmitMov(a);
    const MUINT32 n = last + 1 - first;
    for (MUINT32 k = 0; k < n; ++k) {
        CodeGenInstr cmp = Op(kCompareOpcode, p | 0x10000, x, t);
        cmp.m_uiControl = kCompareEqual;
        EmitReaderBinary(cmp);
        if (predicated) {
            CodeGenInstr old = Op(1, U | mask, (Element(d, k) & kIdentityMask) | 0xE40000);
            EmitMov(old);
            CodeGenInstr value = Op(1, U | mask, S);
            value.m_uiPredicated = 1;
            value.m_uiPredicate = predicate;
            EmitMov(value);
        }
        CodeGenInstr mv = Op(1, Element(d, k), predicated ? U | 0xE40000 : S);
        mv.m_uiModeWord = uiModeWord;
        mv.m_uiPredicated = 1;
        mv.m_uiPredicate = p;
        EmitMov(mv);
        CodeGenInstr step = Op(2, t | 0x10000, t, kBuiltinOneZ);
        EmitAdd(step);
    }
    return HasFailed() ? MFALSE : MTRUE;
}

void CodeGenInstr::PackIndexedOperand() {
    if (IsLoopCounterIndex(m_uiDestIndex0)) {
        m_auiDest[0] = PackOperand(m_auiDest[0], true);
        m_uiDestIndex0 = kEmptyOperand;
    }
    for (MUINT32 k = 0; k < 4; ++k)
        if (IsLoopCounterIndex(m_auiSrcIndex[k])) {
            m_auiSrc[k] = PackOperand(m_auiSrc[k], false);
            m_auiSrcIndex[k] = kEmptyOperand;
        }
    bool none = OperandKindOf(m_uiDestIndex0) == kKindNone;
    for (MUINT32 k = 0; k < 4; ++k) none = none && OperandKindOf(m_auiSrcIndex[k]) == kKindNone;
    if (none) m_uiRelative = 0;
}

MUINT32 CodeGenInstr::ReplicateScalarSwizzle() {
    const MUINT32 mask = OperandWriteMask(m_auiDest[0]);
    if (mask == 0) return 0;
    MUINT32 c = 0;
    while (((mask >> c) & 1) == 0) ++c;
    for (MUINT32 k = 0; k < 4; ++k) {
        OperandWord& s = m_auiSrc[k];
        if (s == kEmptyOperand) continue;
        const MUINT32 sel = ComponentSelector(c, OperandSwizzle(s));
        s = (s & ~kSwizzleField) | (sel * 0x55u) << 16;
    }
    return 1;
}
