// UDIV as restoring long division on the split-integer form: the body of a
// hardware REP loop decides one quotient bit per iteration, from bit 31 down
// to bit 0, on an integer constant of 32 iterations made once per program.
// A zero divisor gives all ones for both results.
//
// Every value the body keeps is a whole number a float holds exactly: a
// 16-bit half times a power of two, or a difference of terms below 2^17
// whenever divisor x b does not exceed the remainder; where it does, the
// rounding of the large terms cannot change the sign that decides.
#include "shader/codegen/IntegerOps.h"
#include "shader/ir/ShaderIr.h"

using namespace intops;

namespace {

using builtin::kTwo32;
inline constexpr MINT32 kDivisionSteps = 32;

constexpr OperandWord X(MUINT32 t) { return t; }  // component x broadcast
inline constexpr MUINT32 kMaskX = 0x10000;

}  // namespace

MBOOL CodeGenContext::EmitUnsignedDivide(CodeGenInstr& rec) {
    ShaderIrInstruction* rep = ShaderIrInstruction::Create();
    ShaderIrOperand* counter = rep != nullptr ? ShaderIrOperand::Create() : nullptr;
    const auto done = [&](MBOOL result) {
        MDelete(counter);
        MDelete(rep);
        return result;
    };
    if (counter == nullptr) {
        MarkFailed();
        return done(MFALSE);
    }
    if (m_iDivisionLoopConst < 0) {
        MUINT32 p = 0;
        if (AppendIntConst(0, kDivisionSteps, &p) == 0) return done(MFALSE);
        m_iDivisionLoopConst = static_cast<MINT32>(p);
    }
    const OperandWord Q = rec.m_auiDest[0], M = rec.m_auiDest[1];
    const MUINT32 mq = Mask(Q), mQR = Mask(Q | M);
    SplitIntegerSources(rec, 2, 0);
    const Op A{*this, Untagged(rec)}, B{*this, rec};
    const OperandWord s0 = rec.m_auiSrc[0], s1 = rec.m_auiSrc[1];
    const MUINT32 t = TakeTemporaries(28);

    // Quotient 0, remainder the dividend, the divisor's halves times 2^32
    // and the bit value b = 2^32, each halved before its first use.
    A.Mov(t | mq, kBuiltinZero);
    A.Mov((t + 2) | mq, kBuiltinZero);
    A.Mov((t + 4) | mQR, Lo(s0));
    A.Mov((t + 6) | mQR, Hi(s0));
    A.Mul((t + 8) | mQR, kTwo32, Lo(s1));
    A.Mul((t + 10) | mQR, kTwo32, Hi(s1));
    A.Mov((t + 12) | kMaskX, kTwo32);

    counter->SetRegister(kIrRegConstInt, static_cast<MUINT32>(m_iDivisionLoopConst));
    rep->Set(38, nullptr, counter, nullptr, nullptr, 0);
    if (EmitRep(*rep) == 0) return done(MFALSE);

    A.Mul((t + 14) | mQR, Id(t + 8), kBuiltinHalf);
    A.Mov((t + 8) | mQR, Id(t + 14));
    A.Mul((t + 14) | mQR, Id(t + 10), kBuiltinHalf);
    A.Mov((t + 10) | mQR, Id(t + 14));
    A.Mul((t + 14) | kMaskX, Id(t + 12), kBuiltinHalf);
    A.Mov((t + 12) | kMaskX, Id(t + 14));
    // The halves of b, and the candidate quotient: quotient + b.
    A.Call(&CodeGenContext::EmitFloorDivMod, (t + 16) | kMaskX, (t + 14) | kMaskX, X(t + 12), kTwo16, kInvTwo16);
    A.Add((t + 18) | mq, Id(t), X(t + 14));
    A.Add((t + 20) | mq, Id(t + 2), X(t + 16));
    A.Call(&CodeGenContext::NormalizeHalves, (t + 16) | mq, (t + 14) | mq, Id(t + 20), Id(t + 18));
    // The candidate remainder: remainder - divisor x b; the part of the
    // divisor's low half times b that falls into the high half carries.
    A.Call(&CodeGenContext::EmitFloorDivMod, (t + 22) | mQR, (t + 24) | mQR, Id(t + 8), kTwo16, kInvTwo16);
    A.Sub((t + 26) | mQR, Id(t + 6), Id(t + 22));
    A.Sub((t + 22) | mQR, Id(t + 4), Id(t + 24));
    A.Sub((t + 24) | mQR, Id(t + 26), Id(t + 10));
    A.Call(&CodeGenContext::NormalizeHalves, (t + 20) | mQR, (t + 18) | mQR, Id(t + 24), Id(t + 22));
    // Where the candidate remainder is negative both stay; elsewhere both
    // take their candidates, which sets bit b of the quotient.
    const auto keepWhereNegative = [&](MUINT32 mask, MUINT32 kept, MUINT32 candidate) {
        CodeGenInstr r = A.Make(88, (t + 22) | mask, Id(t + 20), Id(kept), Id(candidate), 0x40000, kEmptyOperand);
        AppendTernaryB(r);
        A.Mov(kept | mask, Id(t + 22));
    };
    keepWhereNegative(mq, t, t + 14);
    keepWhereNegative(mq, t + 2, t + 16);
    keepWhereNegative(mQR, t + 4, t + 18);
    keepWhereNegative(mQR, t + 6, t + 20);
    if (EmitEndRep() == 0) return done(MFALSE);

    // Each result half, or 65535 where both halves of the divisor are 0.
    const struct {
        MUINT32 r;
        OperandWord D;
        MUINT32 mask;
    } results[] = {{t, Lo(Q), mq}, {t + 2, Hi(Q), mq}, {t + 4, Lo(M), mQR}, {t + 6, Hi(M), mQR}};
    for (const auto& x : results) {
        CodeGenInstr r = A.Make(88, (t + 8) | x.mask, Lo(s1), Id(x.r), k65535, 0x50000, kEmptyOperand);
        AppendTernaryB(r);
        r = B.Make(88, x.D, Hi(s1), Id(x.r), Id(t + 8), 0x50000, kEmptyOperand);
        AppendTernaryB(r);
    }
    return done(MTRUE);
}
