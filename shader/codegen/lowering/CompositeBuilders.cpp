// Operations built from simpler records: power, lighting coefficients,
// interpolation, and the rounding operations, of which FLOOR, CEIL and
// TRUNC are nodes and round-to-nearest-even is composed.
#include "shader/codegen/IntegerOps.h"

using namespace intops;

namespace {

using builtin::kExponentMax;
using builtin::kExponentMin;
using builtin::kMinusZero;
inline constexpr MUINT32 kX = 0x10000, kW = 0x80000, kAll = 0xF0000;

// A copy of rec computing into a temporary: words 0, 1 and 12 cleared.
CodeGenInstr Inner(const CodeGenInstr& rec, MUINT32 opcode, OperandWord d, OperandWord s0, OperandWord s1) {
    CodeGenInstr r = rec;
    r.m_uiModeWord = r.m_uiPredicated = 0;
    r.m_uiPredicate = 0;
    r.m_uiOpcode = opcode;
    r.m_auiDest[0] = d;
    r.m_auiSrc[0] = s0;
    r.m_auiSrc[1] = s1;
    return r;
}

// A select of rec: CMP under the comparison, into d.
CodeGenInstr Select(const CodeGenInstr& rec, MUINT32 control, OperandWord d, OperandWord s0, OperandWord s1,
                    OperandWord s2) {
    CodeGenInstr r = rec;
    r.m_uiOpcode = 88;
    r.m_uiControl = control;
    r.m_auiDest[0] = d;
    r.m_auiSrc[0] = s0;
    r.m_auiSrc[1] = s1;
    r.m_auiSrc[2] = s2;
    return r;
}

}  // namespace

void CodeGenContext::EmitPow(CodeGenInstr& rec) {
    LowerRelativeSources(rec, 2);
    const MUINT32 t = TakeTemporaries(2);
    // 2 to the power (exponent x log2 base); a zero base gives 0.
    CodeGenInstr r = Inner(rec, rec.m_uiOpcode, t | kX, rec.m_auiSrc[0], 0);
    EmitLogSequence(r);
    r = Inner(rec, 5, t | kX, t, rec.m_auiSrc[1]);
    EmitMul(r);
    r = Inner(rec, 14, t | kX, t, rec.m_auiSrc[1]);
    EmitExpSequence(r);
    r = Select(rec, 0x20000, rec.m_auiDest[0], rec.m_auiSrc[0], kBuiltinZero, t);
    EmitCmp(r);
}

void CodeGenContext::EmitLit(CodeGenInstr& rec) {
    LowerRelativeSources(rec, 1);
    const MUINT32 t = TakeTemporaries(4);
    const OperandWord d = rec.m_auiDest[0];
    CodeGenInstr r = Inner(rec, 1, t | kAll, rec.m_auiSrc[0], rec.m_auiSrc[1]);
    EmitMov(r);
    r = rec;
    r.m_uiOpcode = 1;
    r.m_auiSrc[0] = kBuiltinOneZ;
    r.m_auiDest[0] = d & ~0x60000u;
    EmitMov(r);
    // The exponent clamped to [-127.996101, 127.996101].
    r = Inner(rec, 10, (t + 2) | kAll, t | 0xFF0000, kExponentMax);
    EmitReaderMinMax(r);
    r = Inner(rec, 11, (t + 2) | kAll, (t + 2) | 0xFF0000, kExponentMin);
    EmitReaderMinMax(r);
    r = Inner(rec, 32, t | kW, t | 0x550000, (t + 2) | 0xFF0000);
    EmitPow(r);
    r = Select(rec, 0x10000, t | kW, t, t | 0xFF0000, kBuiltinZero);
    EmitCmp(r);
    r = Select(rec, 0x10000, d & ~0x90000u, t | 0x500000, t | 0xF00000, kBuiltinZero);
    EmitCmp(r);
}

void CodeGenContext::EmitLrp(CodeGenInstr& rec) {
    LowerRelativeSources(rec, 3);
    const MUINT32 t = TakeTemporaries(2);
    CodeGenInstr A = Inner(rec, 3, t | Mask(rec.m_auiDest[0]), rec.m_auiSrc[1], rec.m_auiSrc[2]);
    A.m_uiPredicate = rec.m_uiPredicate;
    EmitAdd(A);
    CodeGenInstr B = rec;
    B.m_uiOpcode = 4;
    B.m_auiSrc[1] = Id(t);
    EmitMad(B);
}

void CodeGenContext::EmitRoundDown(CodeGenInstr& rec) {
    LowerRelativeSources(rec, 1);
    LowerSourceModifiers(rec, 1, 1);
    if (OperandModifier(rec.m_auiSrc[0]) == 1) MoveSource(rec, 0, kNegateMove, MoveRecord(rec), 1);
    EmitMov(rec);
}

void CodeGenContext::EmitRoundNearestEven(CodeGenInstr& rec) {
    LowerRelativeSources(rec, 1);
    LowerSourceModifiers(rec, 1, 1);
    if (OperandModifier(rec.m_auiSrc[0]) == 1) MoveSource(rec, 0, kNegateMove, MoveRecord(rec), 1);
    CodeGenInstr A = rec;
    A.m_uiModeWord = 0;
    const MUINT32 t = TakeTemporaries(10);
    const MUINT32 m = Mask(rec.m_auiDest[0]);
    const OperandWord x = rec.m_auiSrc[0];
    // One step of the composition: operation, control word, destination
    // temporary, sources, appender.
    struct Row {
        MUINT32 opcode, control, dest;
        OperandWord s0, s1, s2;
        void (CodeGenContext::*append)(CodeGenInstr&);
    };
    const Row rows[] = {
        {2, 0, t, x, kBuiltinHalf, 0, &CodeGenContext::AppendBinary},                        // x + 0.5
        {19, 0, t + 2, x, 0, 0, &CodeGenContext::AppendUnary},                               // fraction of x
        {0x8000, 0, t + 4, Id(t), 0, 0, &CodeGenContext::AppendUnary},                       // r = floor(x + 0.5)
        {5, 0, t, Id(t + 4), kBuiltinHalf, 0, &CodeGenContext::AppendMulMinMax},             // r / 2
        {19, 0, t + 6, Id(t), 0, 0, &CodeGenContext::AppendUnary},                           // 0 for an even r
        {3, 0, t, Id(t + 4), kBuiltinOneZ, 0, &CodeGenContext::AppendBinary},                // r - 1
        {88, 0x20000, t + 8, Id(t + 6), Id(t + 4), Id(t), &CodeGenContext::AppendTernaryB},  // the even neighbour
        {3, 0, t, Id(t + 2), kBuiltinHalf, 0, &CodeGenContext::AppendBinary},                // fraction - 0.5
        {88, 0x20000, t + 2, Id(t), Id(t + 8), Id(t + 4), &CodeGenContext::AppendTernaryB},  // exact half: even
        {88, 0x40000, t, x, kMinusZero, Id(t + 2), &CodeGenContext::AppendTernaryB},         // -0.0 for negative x
        {88, 0x20000, t + 4, Id(t + 2), Id(t), Id(t + 2), &CodeGenContext::AppendTernaryB},  // zero keeps x's sign
    };
    for (const Row& row : rows) {
        CodeGenInstr r = A;
        r.m_uiOpcode = row.opcode;
        r.m_uiControl = row.control;
        r.m_auiDest[0] = row.dest | m;
        r.m_auiSrc[0] = row.s0;
        r.m_auiSrc[1] = row.s1;
        r.m_auiSrc[2] = row.s2;
        (this->*row.append)(r);
    }
    CodeGenInstr B = Select(rec, 0x20000, rec.m_auiDest[0], x, x, Id(t + 4));
    EmitCmp(B);
}

// M2x2: two DP2ADD rows with -0.0 added (so that a -0.0 product sum stays
// -0.0); a vector that is its own destination is read through a temporary
// before the first row is written.
void CodeGenContext::EmitM2x2(CodeGenInstr& rec) {
    constexpr OperandWord kMinusZeroTerm = kBuiltinNegatedZero;  // -c[0xF9C2].x
    const bool overlap = SameRegister(rec.m_auiSrc[0], rec.m_auiDest[0]);
    CodeGenInstr F = rec;
    if (overlap) {
        const MUINT32 t = TakeTemporaries(2);
        rec.m_auiDest[0] = (rec.m_auiDest[0] & kOperandFields) | t;
        rec.m_uiModeWord = rec.m_uiPredicated = 0;
    }
    CodeGenInstr B = rec, H = rec;
    B.m_auiDest[0] = (rec.m_auiDest[0] & ~0xF0000u) | (rec.m_auiDest[0] & kX);
    B.m_auiSrc[2] = kMinusZeroTerm;
    B.m_uiOpcode = 90;
    EmitDp2(B);
    H.m_auiSrc[1] = (rec.m_auiSrc[1] & 0xFFFF0000u) | ((rec.m_auiSrc[1] + 2) & 0xFFFF);
    H.m_auiDest[0] = (rec.m_auiDest[0] & ~0xF0000u) | (rec.m_auiDest[0] & 0x20000);
    H.m_auiSrc[2] = kMinusZeroTerm;
    H.m_uiOpcode = 90;
    EmitDp2(H);
    if (overlap) {
        F.m_auiDest[0] &= ~kResultFields;
        F.m_uiOpcode = 1;
        F.m_auiSrc[0] = OperandRegister(rec.m_auiDest[0]) | kIdentitySwizzle;
        AppendUnary(F);
    }
}
