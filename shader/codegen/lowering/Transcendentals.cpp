// Reciprocal, roots, exponential, logarithm, division and sine and cosine:
// the scalar sequences applied per component, with the fix-ups that give
// the shader-model-4.0 results at the edges (negative inputs, signed zeros,
// infinities, the largest float) and the range reduction of the angle.
#include "shader/codegen/CodeGenHwInstr.h"
#include "shader/codegen/IntegerOps.h"

using namespace intops;

namespace {

inline constexpr OperandWord kPlusInf = builtin::kInfinity;
inline constexpr OperandWord kNanC = builtin::kNan;
using builtin::kMinusZero;
inline constexpr OperandWord kFloatMax = builtin::kLargest;
using builtin::kInvTwoPi;
inline constexpr OperandWord kHalfC = builtin::kCircleHalf;
using builtin::kTwoPi;
inline constexpr OperandWord kMinusPi = builtin::Negated(builtin::kPi);

// Source 0 (and, for n = 2, source 1) loaded, its absolute value and its
// negation moved; with bConstant a constant source 0 moved as well.
void PrepareSources(CodeGenContext& ctx, CodeGenInstr& rec, MUINT32 n, MUINT32 uiKeepMask, bool bConstant) {
    ctx.LowerRelativeSources(rec, n);
    ctx.LowerSourceModifiers(rec, n, uiKeepMask);
    const CodeGenInstr M = CodeGenContext::MoveRecord(rec);
    for (MUINT32 i = 0; i < n; ++i)
        if (OperandModifier(rec.m_auiSrc[i]) == 1) ctx.MoveSource(rec, i, CodeGenContext::kNegateMove, M, 1);
    if (bConstant && IsConstantOperand(rec.m_auiSrc[0]))
        ctx.MoveSource(rec, 0, CodeGenContext::kPortMove, CodeGenContext::MoveRecord(rec), 1);
}

}  // namespace

void CodeGenContext::EmitExp(CodeGenInstr& rec) {
    void (CodeGenContext::*sequence)(CodeGenInstr&);
    switch (rec.m_uiOpcode) {
    case 6: sequence = &CodeGenContext::EmitTempSequence2; break;
    case 7: sequence = &CodeGenContext::EmitTempSequence2B; break;
    case 14: sequence = &CodeGenContext::EmitTempSequenceExp; break;
    case 15: sequence = &CodeGenContext::EmitTempSequenceLog; break;
    default: MarkFailed(); return;  // no sequence for the operation
    }
    PrepareSources(*this, rec, 1, 1, false);
    const OperandWord S = rec.m_auiSrc[0];
    for (MUINT32 c = 0; c < 4; ++c) {
        if (((rec.m_auiDest[0] >> (16 + c)) & 1) == 0) continue;
        CodeGenInstr D = rec;
        D.m_auiSrc[0] = (S & ~kSwizzleField) | (ComponentSelector(c, OperandSwizzle(S)) * 0x55u << 16);
        D.m_auiDest[0] = (rec.m_auiDest[0] & ~0xF0000u) | (0x10000u << c);
        (this->*sequence)(D);
    }
}

void CodeGenContext::EmitLog(CodeGenInstr& rec) {
    PrepareSources(*this, rec, 1, 1, false);
    const Op A{*this, Untagged(rec)};
    const MUINT32 t = TakeTemporaries(2);
    CodeGenInstr a = A.Make(rec.m_uiOpcode, t | Mask(rec.m_auiDest[0]), rec.m_auiSrc[0], rec.m_auiSrc[1],
                            rec.m_auiSrc[2], rec.m_uiControl, kEmptyOperand);
    EmitExp(a);
    // NaN below 0 (-0.0 is not below).
    CodeGenInstr B = rec;
    B.m_uiOpcode = 88;
    B.m_uiControl = 0x30000;
    B.m_auiSrc[1] = Id(t);
    B.m_auiSrc[2] = kNanC;
    EmitCmp(B);
}

void CodeGenContext::EmitDiv(CodeGenInstr& rec) {
    PrepareSources(*this, rec, 2, 1, false);
    const Op A{*this, Untagged(rec)};
    const MUINT32 t = TakeTemporaries(6);
    const MUINT32 m = Mask(rec.m_auiDest[0]);
    CodeGenInstr a = A.Make(6, t | m, rec.m_auiSrc[1], kEmptyOperand, kEmptyOperand, 0, kEmptyOperand);
    EmitExp(a);
    // A zero with the divisor's sign where the reciprocal vanishes.
    a = A.Make(88, (t + 2) | m, rec.m_auiSrc[1], kBuiltinZero, kMinusZero, 0x30000, kEmptyOperand);
    AppendTernaryB(a);
    a = A.Make(88, (t + 4) | m, Id(t), Id(t), Id(t + 2), 0x50000, kEmptyOperand);
    AppendTernaryB(a);
    CodeGenInstr B = rec;
    B.m_uiOpcode = 5;
    B.m_auiSrc[1] = Id(t + 4);
    EmitMul(B);
}

void CodeGenContext::EmitRsq(CodeGenInstr& rec) {
    PrepareSources(*this, rec, 1, 1, false);
    const Op A{*this, Untagged(rec)};
    const MUINT32 t = TakeTemporaries(4);
    const MUINT32 m = Mask(rec.m_auiDest[0]);
    CodeGenInstr a = A.Make(7, t | m, rec.m_auiSrc[0], kEmptyOperand, kEmptyOperand, 0, kEmptyOperand);
    EmitLog(a);
    A.Mov((t + 4) | m, rec.m_auiSrc[0]);
    // The unit's own reciprocal square root, for zeros and the largest float.
    for (MUINT32 h = 0; h < 2; ++h) {
        const MUINT32 p = (m >> (16 + 2 * h)) & 3;
        if (p == 0) continue;
        CodeGenHwInstr* N = NewHwInstr();
        if (N == nullptr) return;
        N->m_ucStatus = kStatusMade;
        N->SetUnit(10);
        N->SetOpcode(273);
        N->SetSecondarySelector(0);
        N->SetControl(3u << 26, 1);
        N->m_ucStatus = static_cast<MUINT8>((N->m_ucStatus | kStatusDest | kStatusSelectorMod) &
                                            ~(kStatusConditional | kStatusMode2));
        N->SetControl((1u << 8) | (3u << 12), 1);
        N->SetControl(1u << 9, 0);
        N->m_uiSrcA = ((t + 4 + h) & 0xFFFF) | (p << 26);
        N->m_uiDest = ((t + 2 + h) & 0xFFFF) | (p << 26);
        N->m_ucPlacement |= kPlaceDest | kPlaceSrcA;
        N->SetSrcAModifier(0, 1, p);
        N->SetLaneCode(SelectOperandLane(0, 0, 0, p));
        AppendNode(N);
        N->Release();
    }
    a = A.Make(0x800B, (t + 4) | m, kPlusInf, Id(t), Id(t + 2), 0x50000, kEmptyOperand);
    AppendTernaryB(a);
    // The comparison with the largest float reads one constant: a constant
    // source is moved first.
    OperandWord s = rec.m_auiSrc[0];
    if (IsConstantOperand(s)) {
        const MUINT32 u = TakeTemporaries(2);
        A.Mov(u | m, s);
        s = Id(u);
    }
    A.Ternary(0x8003, 0x20000, t | m, s, kFloatMax);
    CodeGenInstr B = rec;
    B.m_uiOpcode = 88;
    B.m_uiControl = 0x20000;
    B.m_auiSrc[0] = Id(t);
    B.m_auiSrc[1] = Id(t + 4);
    B.m_auiSrc[2] = Id(t + 2);
    AppendTernaryB(B);
}

void CodeGenContext::EmitSqrt(CodeGenInstr& rec) {
    PrepareSources(*this, rec, 1, 1, true);
    const Op A{*this, Untagged(rec)};
    const MUINT32 t = TakeTemporaries(4);
    const MUINT32 m = Mask(rec.m_auiDest[0]);
    CodeGenInstr a = A.Make(rec.m_uiOpcode, t | m, rec.m_auiSrc[0], kEmptyOperand, kEmptyOperand, 0, kEmptyOperand);
    EmitRsq(a);
    A.Mul((t + 2) | m, rec.m_auiSrc[0], Id(t));
    a = A.Make(0x800B, t | m, kPlusInf, rec.m_auiSrc[0], Id(t + 2), 0x20000, kEmptyOperand);
    AppendTernaryB(a);
    // A zero of either sign is its own root.
    CodeGenInstr B = rec;
    B.m_uiOpcode = 88;
    B.m_uiControl = 0x20000;
    B.m_auiSrc[1] = rec.m_auiSrc[0];
    B.m_auiSrc[2] = Id(t);
    EmitCmp(B);
}

void CodeGenContext::EmitSinCos(CodeGenInstr& rec) {
    PrepareSources(*this, rec, 1, 0, true);
    const Op A{*this, Untagged(rec)};
    const MUINT32 t = TakeTemporaries(4);
    const MUINT32 m = (rec.m_auiDest[0] | rec.m_auiDest[1]) & 0xF0000;
    // The angle reduced to [-pi, pi).
    A.Mad(t | m, rec.m_auiSrc[0], kInvTwoPi, kHalfC);
    A.Unary(19, (t + 2) | m, Id(t));
    A.Mad(t | m, Id(t + 2), kTwoPi, kMinusPi);
    CodeGenInstr a = A.Make(285, (t + 2) | m, Id(t), kEmptyOperand, kEmptyOperand, 0, kEmptyOperand);
    EmitSinCosSequence(a);
    // The sine of a zero keeps the zero's sign.
    CodeGenInstr B = rec;
    B.m_uiOpcode = 88;
    B.m_uiControl = 0x20000;
    B.m_auiSrc[1] = rec.m_auiSrc[0];
    B.m_auiSrc[2] = Id(t + 2);
    EmitCmp(B);
    a = A.Make(286, rec.m_auiDest[1], Id(t), kEmptyOperand, kEmptyOperand, 0, kEmptyOperand);
    EmitSinCosSequence(a);
}
