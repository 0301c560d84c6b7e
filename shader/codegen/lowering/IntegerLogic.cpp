// Integer comparisons, minimum and maximum, bitwise operations and shifts
// of shader-model-4.0 programs on the split-integer form. Each writes only
// the halves of its destination; a comparison's true is 65535 in both.
#include "shader/codegen/IntegerOps.h"

using namespace intops;

namespace {

using builtin::k32;
using builtin::kInv32;
inline constexpr OperandWord kAllOnes = builtin::k131071;  // a half of all ones, biased
inline constexpr MUINT32 kEq = 0x20000, kGe = 0x30000;

// The common start of the shifts: each component's count n (its low half
// mod 32) into t, 2 to the power n (or -n) into t + 2, and the halves of
// source 0 times that into t + 4 (low) and t + 6 (high).
MUINT32 ShiftedHalves(CodeGenContext& ctx, const Op& A, const CodeGenInstr& rec, bool right) {
    const MUINT32 t = ctx.TakeTemporaries(8);
    const MUINT32 m = Mask(rec.m_auiDest[0]);
    const OperandWord s0 = rec.m_auiSrc[0];
    A.Call(&CodeGenContext::EmitFloorDivMod, kEmptyOperand, t | m, Lo(rec.m_auiSrc[1]), k32, kInv32);
    if (right)
        A.Power(kEmptyOperand, (t + 2) | m, Id(t));
    else
        A.Power((t + 2) | m, kEmptyOperand, Id(t));
    A.Mul((t + 4) | m, Lo(s0), Id(t + 2));
    A.Mul((t + 6) | m, Hi(s0), Id(t + 2));
    return t;
}

}  // namespace

void CodeGenContext::EmitIntegerCompare(CodeGenInstr& rec) {
    const MUINT32 op = rec.Opcode();
    const bool isUnsigned = op == 79 || op == 80;
    const bool equality = op == 32 || op == 39;
    const bool negated = op == 34 || op == 39 || op == 79;  // ILT, INE, ULT
    SplitIntegerSources(rec, 2, isUnsigned ? 0 : 1);
    const Op A{*this, Untagged(rec)}, B{*this, rec};
    const MUINT32 t = TakeTemporaries(10);
    const MUINT32 m = Mask(rec.m_auiDest[0]);
    const OperandWord s0 = rec.m_auiSrc[0], s1 = rec.m_auiSrc[1];
    const MUINT32 k = equality ? kEq : kGe;
    A.Ternary(0x8003, k, t | m, Lo(s0), Lo(s1));
    A.Ternary(0x8003, k, (t + 2) | m, Hi(s0), Hi(s1));
    const MUINT32 r = negated ? t + 6 : t + 8;
    if (equality) {
        A.Mul(r | m, Id(t), Id(t + 2));
    } else {
        // The high halves decide unless they are equal.
        A.Ternary(0x8003, kEq, (t + 4) | m, Hi(s0), Hi(s1));
        A.CmpEq(r | m, Id(t + 4), Id(t + 2), Id(t));
    }
    if (negated) A.Sub((t + 8) | m, kBuiltinOne, Id(t + 6));
    A.Mul(t | m, Id(t + 8), k65535);
    B.Mov(Lo(rec.m_auiDest[0]), Id(t));
    B.Mov(Hi(rec.m_auiDest[0]), Id(t));
}

void CodeGenContext::EmitIntegerMinMax(CodeGenInstr& rec) {
    const MUINT32 op = rec.Opcode();
    const MUINT32 minmax = op == 37 || op == 84 ? 10 : 11;
    SplitIntegerSources(rec, 2, op == 36 || op == 37 ? 1 : 0);
    const Op A{*this, Untagged(rec)}, B{*this, rec};
    const MUINT32 t = TakeTemporaries(6);
    const MUINT32 m = Mask(rec.m_auiDest[0]);
    const OperandWord s0 = rec.m_auiSrc[0], s1 = rec.m_auiSrc[1];
    A.Ternary(minmax, 0, t | m, Hi(s0), Hi(s1));
    B.Mov(Hi(rec.m_auiDest[0]), Id(t));
    // The low half of the operand whose high half was chosen, and where
    // the high halves are equal the low halves' own choice.
    A.Sub((t + 2) | m, Hi(s0), Id(t));
    A.CmpEq(t | m, Id(t + 2), Lo(s0), Lo(s1));
    A.Ternary(minmax, 0, (t + 2) | m, Lo(s0), Lo(s1));
    A.Sub((t + 4) | m, Hi(s0), Hi(s1));
    B.CmpEq(Lo(rec.m_auiDest[0]), Id(t + 4), Id(t + 2), Id(t));
}

void CodeGenContext::EmitBitwiseLogic(CodeGenInstr& rec) {
    const MUINT32 op = rec.Opcode();
    const bool isNot = op == 59;
    const MUINT32 table = op == 1 ? 8 : op == 59 || op == 87 ? 6 : op >= 60 ? 14 : 0;
    SplitIntegerSources(rec, isNot ? 1 : 2, 0);
    const Op A{*this, Untagged(rec)}, B{*this, rec};
    const MUINT32 t = TakeTemporaries(12);
    const MUINT32 m = Mask(rec.m_auiDest[0]);
    const OperandWord s0 = rec.m_auiSrc[0], s1 = rec.m_auiSrc[1];
    A.Add(t | m, Lo(s0), kTwo16);
    A.Add((t + 2) | m, Hi(s0), kTwo16);
    OperandWord P = kAllOnes, Q = kAllOnes;
    if (!isNot) {
        A.Add((t + 4) | m, Lo(s1), kTwo16);
        A.Add((t + 6) | m, Hi(s1), kTwo16);
        P = Id(t + 4);
        Q = Id(t + 6);
    }
    A.Logic(table, (t + 8) | m, Id(t), P);
    A.Logic(table, (t + 10) | m, Id(t + 2), Q);
    B.Sub(Lo(rec.m_auiDest[0]), Id(t + 8), kTwo16);
    B.Sub(Hi(rec.m_auiDest[0]), Id(t + 10), kTwo16);
}

void CodeGenContext::EmitShiftLeft(CodeGenInstr& rec) {
    SplitIntegerSources(rec, 2, 0);
    const Op A{*this, Untagged(rec)}, B{*this, rec};
    const bool tagged = rec.m_uiModeWord != 0;
    const MUINT32 t = ShiftedHalves(*this, A, rec, false);
    const MUINT32 m = Mask(rec.m_auiDest[0]);
    const OperandWord D = rec.m_auiDest[0];
    // The low half's product split at 65536: its carry goes to the high half.
    A.Call(&CodeGenContext::EmitFloorDivMod, t | m, tagged ? (t + 2) | m : Lo(D), Id(t + 4), kTwo16, kInvTwo16);
    if (tagged) B.Mov(Lo(D), Id(t + 2));
    A.Call(&CodeGenContext::EmitFloorDivMod, kEmptyOperand, (t + 2) | m, Id(t), kTwo16, kInvTwo16);
    A.Call(&CodeGenContext::EmitFloorDivMod, kEmptyOperand, (t + 4) | m, Id(t + 6), kTwo16, kInvTwo16);
    B.Add(Hi(D), Id(t + 2), Id(t + 4));
}

void CodeGenContext::EmitShiftRight(CodeGenInstr& rec) {
    SplitIntegerSources(rec, 2, rec.Opcode() == 42 ? 1 : 0);
    const Op A{*this, Untagged(rec)}, B{*this, rec};
    const MUINT32 t = ShiftedHalves(*this, A, rec, true);
    const MUINT32 m = Mask(rec.m_auiDest[0]);
    const OperandWord D = rec.m_auiDest[0];
    A.Unary(0x8000, t | m, Id(t + 6));
    B.Mov(Hi(D), Id(t));
    // The bits that leave the high half, in the low half's scale.
    A.Mul((t + 2) | m, Id(t), kTwo16);
    A.Mul(t | m, Id(t + 6), kTwo16);
    A.Unary(0x8000, (t + 6) | m, Id(t));
    A.Sub(t | m, Id(t + 6), Id(t + 2));
    A.Unary(0x8000, (t + 2) | m, Id(t));
    A.Unary(0x8000, t | m, Id(t + 4));
    B.Add(Lo(D), Id(t + 2), Id(t));
}
