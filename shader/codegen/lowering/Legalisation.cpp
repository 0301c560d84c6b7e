// Operand legalisation and the builders whose whole job is a select or a
// comparison. The appenders read every source as it stands: a negated
// source some operations cannot apply, more constants than the constant
// port delivers, a destination that is also a source or carries flags the
// node cannot apply are all moved out of the way first, in a fixed order.
#include "shader/codegen/CodeGenHwInstr.h"
#include "shader/codegen/IntegerOps.h"

using namespace intops;

namespace {

// The legalisation of one builder: which sources each step looks at.
struct LegalForm {
    MUINT8 indexOne;   // bit i: source i with register number 1 reads .x
    MUINT8 relative;   // sources loaded when addressed relatively
    MUINT8 absolute;   // sources whose absolute value is moved
    MUINT8 negate;     // bit i: a negated source i is moved
    MUINT8 constants;  // bit i: when all these sources are constants, source 0 moves
    MUINT8 guard;      // bit i: source i naming the destination routes it through a temporary
    bool guardFlags;   // destination flags route it through a temporary too
    void (CodeGenContext::*append)(CodeGenInstr&);  // null: the builder's own sequence
};

inline constexpr LegalForm kCmpForm = {0x7, 3, 3, 0x7, 0x7, 0x7, true, &CodeGenContext::AppendTernaryB};
inline constexpr LegalForm kDerivativeForm = {0x0, 1, 1, 0x1, 0x1, 0x1, true, &CodeGenContext::AppendUnary};
inline constexpr LegalForm kReaderBinaryForm = {0x3, 2, 2, 0x3, 0x3, 0x0, false, &CodeGenContext::AppendSetPredicate};
inline constexpr LegalForm kSetCompareForm = {0x3, 2, 2, 0x3, 0x3, 0x3, true, &CodeGenContext::AppendMulMinMax};
inline constexpr LegalForm kOwnSequenceForm = {0x0, 2, 2, 0x3, 0x3, 0x0, false, nullptr};

// Steps 1 to 5 on the record; then, for a form with an appender, the
// destination guard and the append.
void Legalise(CodeGenContext& ctx, CodeGenInstr& rec, const LegalForm& f) {
    for (MUINT32 i = 0; i < 3; ++i)
        if (((f.indexOne >> i) & 1) != 0 && OperandRegister(rec.m_auiSrc[i]) == 1) rec.m_auiSrc[i] &= ~kSwizzleField;
    ctx.LowerRelativeSources(rec, f.relative);
    ctx.LowerSourceModifiers(rec, f.absolute, 1);
    const CodeGenInstr M = CodeGenContext::MoveRecord(rec);
    for (MUINT32 i = 0; i < 3; ++i)
        if (((f.negate >> i) & 1) != 0 && OperandModifier(rec.m_auiSrc[i]) == 1)
            ctx.MoveSource(rec, i, CodeGenContext::kNegateMove, M, 1);
    bool allConstant = true;
    for (MUINT32 i = 0; i < 3; ++i)
        if (((f.constants >> i) & 1) != 0) allConstant = allConstant && IsConstantOperand(rec.m_auiSrc[i]);
    if (allConstant) ctx.MoveSource(rec, 0, CodeGenContext::kPortMove, CodeGenContext::MoveRecord(rec), 1);
    if (f.append == nullptr) return;

    bool guard = f.guardFlags && (rec.m_auiDest[0] & kResultFields) != 0;
    for (MUINT32 i = 0; i < 3; ++i)
        guard = guard || (((f.guard >> i) & 1) != 0 && SameRegister(rec.m_auiSrc[i], rec.m_auiDest[0]));
    if (!guard) {
        (ctx.*f.append)(rec);
        return;
    }
    CodeGenInstr F = rec;
    const MUINT32 t = ctx.TakeTemporaries(2);
    rec.m_auiDest[0] = (rec.m_auiDest[0] & 0x000F0000u) | t;
    rec.m_uiModeWord = rec.m_uiPredicated = 0;
    (ctx.*f.append)(rec);
    F.m_uiOpcode = (F.m_uiOpcode & 0xFFFF0000u) | 1;
    F.m_auiSrc[0] = Id(t);
    ctx.AppendUnary(F);
}

}  // namespace

void CodeGenContext::EmitCmp(CodeGenInstr& rec) { Legalise(*this, rec, kCmpForm); }
void CodeGenContext::EmitDerivative(CodeGenInstr& rec) { Legalise(*this, rec, kDerivativeForm); }
void CodeGenContext::EmitReaderBinary(CodeGenInstr& rec) { Legalise(*this, rec, kReaderBinaryForm); }

void CodeGenContext::EmitSetCompare(CodeGenInstr& rec, MUINT32 uiMode) {
    if (uiMode != 0)
        EmitCompareNodes(rec);
    else
        Legalise(*this, rec, kSetCompareForm);
}

void CodeGenContext::EmitSge(CodeGenInstr& rec) {
    rec.m_uiOpcode = 0x8003;
    rec.m_uiControl = 0x30000;
    EmitSetCompare(rec, 0);
}

void CodeGenContext::EmitSlt(CodeGenInstr& rec) {
    rec.m_uiOpcode = 0x8003;
    rec.m_uiControl = 0x40000;
    EmitSetCompare(rec, 0);
}

void CodeGenContext::EmitMinMax(CodeGenInstr& rec) {
    Legalise(*this, rec, kOwnSequenceForm);
    const Op A{*this, Untagged(rec)};
    const MUINT32 t = TakeTemporaries(2);
    A.Ternary(rec.m_uiOpcode, rec.m_uiControl, t | Mask(rec.m_auiDest[0]), rec.m_auiSrc[0], rec.m_auiSrc[1]);
    // A NaN result compares unequal to itself: source 1 instead.
    CodeGenInstr B = rec;
    B.m_uiOpcode = 0x800B;
    B.m_uiControl = 0x20000;
    B.m_auiSrc[0] = Id(t);
    B.m_auiSrc[1] = Id(t);
    B.m_auiSrc[2] = rec.m_auiSrc[1];
    B.m_auiSrcIndex[0] = B.m_auiSrcIndex[1] = B.m_auiSrcIndex[2] = kEmptyOperand;
    EmitCmp(B);
}

void CodeGenContext::EmitFloatCompare(CodeGenInstr& rec) {
    Legalise(*this, rec, kOwnSequenceForm);
    const MUINT32 op = rec.Opcode();
    const MUINT32 code = op == 24 ? 2 : op == 29 ? 3 : op == 49 ? 4 : op == 57 ? 5 : op < 29 ? 3 : 4;
    const Op A{*this, Untagged(rec)}, B{*this, rec};
    const MUINT32 t = TakeTemporaries(2);
    const MUINT32 m = Mask(rec.m_auiDest[0]);
    CodeGenInstr r = A.Make(0x8003, t | m, rec.m_auiSrc[0], rec.m_auiSrc[1], kEmptyOperand, code << 16, kEmptyOperand);
    EmitSetCompare(r, 1);
    A.Mul((t + 2) | m, Id(t), k65535);
    B.Mov(Lo(rec.m_auiDest[0]), Id(t + 2));
    B.Mov(Hi(rec.m_auiDest[0]), Id(t + 2));
}

void CodeGenContext::EmitSaturate(OperandWord s, OperandWord d) {
    const CodeGenInstr fresh;
    const Op R{*this, fresh};
    const MUINT32 t = TakeTemporaries(2);
    // max(s, 0) with NaN to 0, then min(1, that).
    CodeGenInstr r = R.Make(88, t | Mask(d), s, s, kBuiltinZero, 0x10000, kEmptyOperand);
    AppendTernaryB(r);
    R.Ternary(10, 0, d, kBuiltinOneZ, Id(t));
}

void CodeGenContext::EmitCompareNodes(const CodeGenInstr& rec) {
    CodeGenInstr A = rec;
    A.m_uiModeWord = A.m_uiPredicated = 0;
    const MUINT32 t = TakeTemporaries(6);
    const MUINT32 m = Mask(rec.m_auiDest[0]);
    const MUINT32 hw = MapCompareCode(0, rec.CompareCode());
    A.m_uiOpcode = 1;
    for (MUINT32 i = 0; i < 2; ++i) {
        CodeGenInstr a = A;
        a.m_auiSrc[0] = rec.m_auiSrc[i];
        a.m_auiSrcIndex[0] = rec.m_auiSrcIndex[i];
        a.m_auiDest[0] = (t + 2 * i) | m;
        EmitMov(a);
    }
    A.m_auiSrc[0] = kBuiltinZero;
    A.m_auiDest[0] = (t + 4) | m;
    AppendUnary(A);
    for (MUINT32 h = 0; h < 2; ++h) {
        const MUINT32 p = (m >> (16 + 2 * h)) & 3;
        if (p == 0) continue;
        const OperandWord lanes = p << 26;
        // The compare into the predicate's lanes p.
        CodeGenHwInstr* C = NewHwInstr();
        if (C == nullptr) return;
        C->m_ucStatus = kStatusDest | kStatusMade;
        C->SetUnit(10);
        C->SetOpcode(30);
        C->SetSecondarySelector(hw);
        C->m_uiSrcA = ((t + h) & 0xFFFF) | lanes;
        C->m_uiSrcB = ((t + 2 + h) & 0xFFFF) | lanes;
        C->m_ucPlacement = kPlaceSrcA | kPlaceSrcB;
        C->m_ucDestMask = static_cast<MUINT8>(p);
        C->m_uiImplicitDstReg = KindBits(kKindPredicate) | lanes;
        C->SetLaneCode(SelectOperandLane(0, 0, 0, p));
        C->SetSrcAModifier(0, 1, p);
        C->SetSrcBModifier(0, 1, p);
        C->SetControl(3u << 26, 1);
        C->SetControl(1u << 8, 1);
        C->SetControl(1u << 9, 0);
        C->SetControl(1u << 6, 1);
        C->SetControl(1u << 7, 0);
        AppendNode(C);
        C->Release();
        // 1.0 where the predicate holds.
        CodeGenHwInstr* V = NewHwInstr();
        if (V == nullptr) return;
        V->m_ucStatus = kStatusDest | kStatusMade | kStatusConditional | kStatusSelectorMod;
        V->SetUnit(10);
        V->SetOpcode(20);
        V->m_uiSrcD = kOneHalfZW;
        V->m_uiImplicitSrcReg = KindBits(kKindPredicate) | lanes;
        V->m_uiDest = ((t + 4 + h) & 0xFFFF) | lanes;
        V->m_ucPlacement = kPlaceSrcD | kPlaceDest;
        V->SetLaneCode(SelectOperandLane(0, 1, 0xE40000, p));
        V->SetSecondarySelector(0);
        V->SetControl(3u << 26, 0);
        V->SetControl(3u << 8, 1);
        V->SetControl(3u << 12, 1);
        V->SetControl(3u << 10, 0);
        V->SetControl(0xFu << 4, 0);
        AppendNode(V);
        V->Release();
    }
    CodeGenInstr B = rec;
    B.m_uiOpcode = 1;
    B.m_auiSrc[0] = Id(t + 4);
    AppendUnary(B);
}
