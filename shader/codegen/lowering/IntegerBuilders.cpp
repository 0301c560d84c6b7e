// Integer arithmetic and conversions of shader-model-4.0 programs on the
// split-integer form: every intermediate value is a whole number that a
// float holds exactly (below 2^24 in magnitude, or a 16-bit value times a
// power of two). Records that compute into temporaries carry no tag word;
// only the steps that write the destination's halves do.
#include "shader/codegen/CodeGenHwInstr.h"

#include "shader/codegen/IntegerOps.h"

using namespace intops;

namespace {

// The bounds of the float-to-integer clamp, by form.
struct ClampBounds {
    // A source at the low bound saturates to the halves (highAtLow, 0), one at the high bound to
    // (highAtHigh, 65535). The low halves are the same for both forms, so only the high ones are
    // kept here.
    OperandWord low, highAtLow, high, highAtHigh;
};
inline constexpr ClampBounds kFtoiBounds = {builtin::kIntMin, builtin::k32768, builtin::kIntMax, builtin::k32767};
inline constexpr ClampBounds kFtouBounds = {builtin::kWordZero, kBuiltinZero, builtin::kWordTwo32, k65535};

}  // namespace

// ---- helpers

void CodeGenContext::EmitFloorDivMod(const CodeGenInstr& rec) {
    // Destination 0 gets floor(x * z) and destination 1 gets x - y * floor(x * z), so z has to be
    // the reciprocal of y: 70000 by 65536 gives 1 and 4464. Because it floors, a negative x still
    // leaves a remainder of 0 or more: -1 gives -1 and 65535.
    const MUINT32 M = (rec.m_auiDest[0] | rec.m_auiDest[1]) & 0xF0000;
    const Op A{*this, Untagged(rec)}, B{*this, rec};
    const MUINT32 t = TakeTemporaries(4);
    const OperandWord x = rec.m_auiSrc[0], y = rec.m_auiSrc[1], z = rec.m_auiSrc[2];
    A.Mul(t | M, x, z);
    A.Unary(0x8000, (t + 2) | M, Id(t));
    B.Mad(rec.m_auiDest[1], Negated(y), Id(t + 2), x);
    B.Mov(rec.m_auiDest[0], Id(t + 2));
}

void CodeGenContext::NormalizeHalves(const CodeGenInstr& rec) {
    const MUINT32 m5 = Mask(rec.m_auiDest[0]);
    const Op A{*this, Untagged(rec)}, B{*this, rec};
    // The division runs on the untagged record, so a tagged low half goes through a temporary and
    // a tagged move.
    const bool tagged = rec.m_uiModeWord != 0;
    const MUINT32 u = TakeTemporaries(tagged ? 4 : 2);
    const OperandWord l = rec.m_auiSrc[1];
    if (!tagged) {
        A.Call(&CodeGenContext::EmitFloorDivMod, u | m5, rec.m_auiDest[1], l, kTwo16, kInvTwo16);
    } else {
        A.Call(&CodeGenContext::EmitFloorDivMod, u | m5, (u + 2) | m5, l, kTwo16, kInvTwo16);
        B.Mov(rec.m_auiDest[1], Id(u + 2));
    }
    // The high sum takes the carry but is not reduced to 16 bits; EmitIntegerAdd wraps it
    // afterwards. The low destination is already written here, so it must not share a register
    // with source 0.
    B.Add(rec.m_auiDest[0], rec.m_auiSrc[0], Id(u));
}

void CodeGenContext::EmitMulHalves(const CodeGenInstr& rec) {
    const MUINT32 M = (rec.m_auiDest[0] | rec.m_auiDest[1]) & 0xF0000;
    const Op A{*this, Untagged(rec)}, B{*this, rec};
    const MUINT32 t = TakeTemporaries(8);
    const OperandWord a = rec.m_auiSrc[0], b = rec.m_auiSrc[1];
    // b = 256 x floor(b / 256) + its low byte; each product below 2^24.
    A.Call(&CodeGenContext::EmitFloorDivMod, t | M, (t + 2) | M, b, k256, kInv256);
    A.Mul((t + 4) | M, a, Id(t));
    A.Mul((t + 6) | M, a, Id(t + 2));
    A.Call(&CodeGenContext::EmitFloorDivMod, t | M, (t + 2) | M, Id(t + 4), k256, kInv256);
    // The product with the upper byte counts in units of 256: its quotient by 256 belongs to the
    // high half, its remainder joins the low product. The worst sum, 256 * 255 + 65535 * 255 =
    // 16776705, stays below 2^24. For 65535 * 65535 the quotient is 65279 and the sum 16711681,
    // which normalizes to 65534 and 1.
    A.Mad((t + 4) | M, k256, Id(t + 2), Id(t + 6));
    B.Call(&CodeGenContext::NormalizeHalves, rec.m_auiDest[0], rec.m_auiDest[1], Id(t), Id(t + 4));
}

// ---- builders

void CodeGenContext::EmitIntegerAdd(CodeGenInstr& rec) {
    SplitIntegerSources(rec, 2, 0);
    const Op A{*this, Untagged(rec)}, B{*this, rec};
    const bool tagged = rec.m_uiModeWord != 0;
    const MUINT32 t = TakeTemporaries(tagged ? 8 : 6);
    const OperandWord D = rec.m_auiDest[0];
    const MUINT32 m = Mask(D);
    const OperandWord s0 = rec.m_auiSrc[0], s1 = rec.m_auiSrc[1];
    A.Add(t | m, Lo(s0), Lo(s1));
    A.Add((t + 2) | m, Hi(s0), Hi(s1));
    A.Call(&CodeGenContext::NormalizeHalves, (t + 4) | m, tagged ? (t + 6) | m : Lo(D), Id(t + 2), Id(t));
    if (tagged) B.Mov(Lo(D), Id(t + 6));
    // The high sum is at most 65535 + 65535 + 1 = 131071, so one subtraction of 65536 is enough.
    // 0xFFFFFFFF + 1 reaches 65536 here and wraps to 0.
    CodeGenInstr r = B.Make(rec.m_uiOpcode, Hi(D), Id(t + 4), kEmptyOperand, kEmptyOperand, 0, kEmptyOperand);
    EmitCarryWrap(r);
}

void CodeGenContext::EmitIntegerMul(CodeGenInstr& rec) {
    const OperandWord DH = rec.m_auiDest[0], DL = rec.m_auiDest[1];
    const MUINT32 mH = Mask(DH), mA = Mask(DH | DL);
    // Signedness changes only the range of the high halves; the low halves are unsigned in both
    // forms.
    SplitIntegerSources(rec, 2, rec.Opcode() == 38 ? 1 : 0);
    const Op A{*this, Untagged(rec)}, B{*this, rec};
    const bool tagged = rec.m_uiModeWord != 0;
    const MUINT32 t = TakeTemporaries(16);
    const OperandWord s0 = rec.m_auiSrc[0], s1 = rec.m_auiSrc[1];
    const auto mulHalves = [&](OperandWord d5, OperandWord d6, OperandWord a, OperandWord b) {
        A.Call(&CodeGenContext::EmitMulHalves, d5, d6, a, b);
    };
    // The four 16 x 16 products, summed by 16-bit columns.
    mulHalves(t | mA, tagged ? (t + 2) | mA : Lo(DL), Lo(s0), Lo(s1));
    // This move must precede the next product, which reuses t + 2.
    if (tagged) B.Mov(Lo(DL), Id(t + 2));
    mulHalves((t + 2) | mH, (t + 4) | mA, Hi(s0), Lo(s1));
    mulHalves((t + 6) | mH, (t + 8) | mA, Lo(s0), Hi(s1));
    mulHalves((t + 10) | mH, (t + 12) | mH, Hi(s0), Hi(s1));
    // The order of the four sums matters: each reads temporaries that a later one overwrites,
    // first t, then t + 2 and t + 4.
    A.Add((t + 14) | mA, Id(t), Id(t + 4));
    A.Add(t | mH, Id(t + 12), Id(t + 2));
    A.Add((t + 2) | mA, Id(t + 14), Id(t + 8));
    A.Add((t + 4) | mH, Id(t), Id(t + 6));
    // Column 1 becomes the high half of DL and its carry enters column 2. For -1 * 1 signed,
    // column 1 is 65535 and column 2 is -1, so DH ends as -1 and 65535: all ones, with the high
    // half in signed form.
    A.Call(&CodeGenContext::NormalizeHalves, (t + 6) | mH, tagged ? (t + 8) | mA : Hi(DL), Id(t + 4), Id(t + 2));
    if (tagged) B.Mov(Hi(DL), Id(t + 8));
    B.Call(&CodeGenContext::NormalizeHalves, Hi(DH), Lo(DH), Id(t + 10), Id(t + 6));
}

void CodeGenContext::EmitIntegerMad(CodeGenInstr& rec) {
    CodeGenInstr A = Untagged(rec);
    const MUINT32 t = TakeTemporaries(2);
    A.m_uiOpcode = rec.Opcode() == 35 ? 38 : 81;
    // The sum needs only the low 32 bits of the product, so the high result gets no destination.
    A.m_auiDest[0] = kEmptyOperand;
    A.m_auiDest[1] = t | Mask(rec.m_auiDest[0]);
    EmitIntegerMul(A);
    // Starts from rec again because EmitIntegerMul rewrote the sources of its own record. The
    // product takes slot 0 without an index; the third source brings its index along to slot 1.
    CodeGenInstr B = rec;
    B.m_auiSrc[0] = Id(t);
    B.m_auiSrc[1] = rec.m_auiSrc[2];
    B.m_auiSrcIndex[0] = kEmptyOperand;
    B.m_auiSrcIndex[1] = rec.m_auiSrcIndex[2];
    EmitIntegerAdd(B);
}

void CodeGenContext::EmitIntegerNegate(CodeGenInstr& rec) {
    // Signed, as NegateHalves expects its high half between -32768 and 32767.
    SplitIntegerSources(rec, 1, 1);
    const Op B{*this, rec};
    const OperandWord D = rec.m_auiDest[0], s0 = rec.m_auiSrc[0];
    B.Call(&CodeGenContext::NegateHalves, Hi(D), Lo(D), Hi(s0), Lo(s0));
}

void CodeGenContext::EmitIntegerMove(CodeGenInstr& rec) {
    SplitIntegerSources(rec, 1, 1);
    const Op B{*this, rec};
    B.Mov(Lo(rec.m_auiDest[0]), Lo(rec.m_auiSrc[0]));
    B.Mov(Hi(rec.m_auiDest[0]), Hi(rec.m_auiSrc[0]));
}

void CodeGenContext::EmitIntToFloat(CodeGenInstr& rec) {
    SplitIntegerSources(rec, 1, rec.Opcode() == 43 ? 1 : 0);
    const Op B{*this, rec};
    // Signed -2 is held as -1 and 65534, and -65536 + 65534 gives -2 again.
    B.Mad(rec.m_auiDest[0], Hi(rec.m_auiSrc[0]), kTwo16, Lo(rec.m_auiSrc[0]));
}

void CodeGenContext::EmitFloatToInt(CodeGenInstr& rec) {
    const ClampBounds& bounds = rec.Opcode() == 27 ? kFtoiBounds : kFtouBounds;
    const Op A{*this, Untagged(rec)}, B{*this, rec};
    const MUINT32 t = TakeTemporaries(10);
    const OperandWord D = rec.m_auiDest[0];
    const MUINT32 m = Mask(D);

    // The source: loaded when addressed relatively, then a negated or
    // absolute value moved into a temporary (both forms: the comparisons
    // below must see the value the truncation sees).
    CodeGenInstr W = rec;
    W.m_uiModeWord = W.m_uiPredicated = 0;
    const MUINT32 T0 = TakeTemporaries(6);
    if (!IsEmptyOperand(rec.m_auiSrcIndex[0])) {
        rec.m_auiSrc[0] = LoadRelative(W, rec.m_auiSrc[0], rec.m_auiSrcIndex[0], T0);
        rec.m_auiSrcIndex[0] = kEmptyOperand;
    }
    const MUINT32 mod = OperandModifier(rec.m_auiSrc[0]);
    if (mod == 0xB || mod == 0xC) MoveSource(rec, 0, kModifierMove, MoveRecord(rec), 1);
    if (OperandModifier(rec.m_auiSrc[0]) == 1) MoveSource(rec, 0, kNegateMove, MoveRecord(rec), 1);
    const OperandWord s = rec.m_auiSrc[0];

    A.Unary(0x8002, t | m, s);
    // Flooring leaves a negative value with a negative high half: -1.5 truncates to -1 and splits
    // into -1 and 65535. The saturated low bound of the signed form is 32768 instead, so a
    // register may hold either form of a high half; SplitIntegerSources evens this out on reading.
    A.Call(&CodeGenContext::EmitFloorDivMod, (t + 2) | m, (t + 4) | m, Id(t), kTwo16, kInvTwo16);
    CodeGenInstr r = A.Make(0x8003, t | m, s, bounds.low, kEmptyOperand, 0x60000, kEmptyOperand);
    EmitSetCompare(r, 1);
    // CmpEq keeps the computed half where t is 0 and takes the bound's half elsewhere. Both halves
    // must be chosen before t is reused for the high bound.
    A.CmpEq((t + 6) | m, Id(t), Id(t + 2), bounds.highAtLow);
    A.CmpEq((t + 8) | m, Id(t), Id(t + 4), kBuiltinZero);
    r = A.Make(0x8003, t | m, s, bounds.high, kEmptyOperand, 0x30000, kEmptyOperand);
    EmitSetCompare(r, 1);
    B.CmpEq(Hi(D), Id(t), Id(t + 6), bounds.highAtHigh);
    B.CmpEq(Lo(D), Id(t), Id(t + 8), k65535);
}
