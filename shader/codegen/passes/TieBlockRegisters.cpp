// The values entering and leaving a block tied together through merge
// operands of its markers.
#include "shader/codegen/CodeGenContext.h"
#include "shader/codegen/Passes.h"

using namespace pfw;

namespace {

using WordList = CgVector<OperandWord>;

// Walks the instructions with a stack of open markers and, at each closer, pairs the operands of
// the two markers by position. TieBlock collects the pairs in two parallel lists, then gives each
// instruction between the markers that writes a leaving register the matching entering value as
// its merge operand. Where that slot already holds another register, the value goes on the closer
// instead.
bool IsTieKind(MUINT32 k) {
    return k == kKindGeneral || k == kKindPredicate || k == kKindLoopCounter || k == kKindFlowNode ||
           k == kKindLoopCarried;
}

// Stores w into the open entry and opens a new one (the kind untouched).
void StoreOperand(IrInstr& I, OperandWord w) {
    // The last entry is the open one, so an empty list needs an entry before anything can be
    // stored.
    if (I.EntryCount() == 0 && !I.m_operands.Append(kDefaultEntry)) return;
    I.OpenEntry().m_uiWord = w;
    I.m_operands.Append(kDefaultEntry);
}

// The closer receives the entering value, the first such entry marked.
void TieOnCloser(IrInstr& Q, OperandWord e) {
    // Taken before the store, which opens another entry: with three entries the value lands in
    // entry 2, and that index is recorded.
    if (Q.m_usTieEntry == 0xFFFF && Q.EntryCount() != 0) Q.m_usTieEntry = static_cast<MUINT16>(Q.EntryCount() - 1);
    StoreOperand(Q, e);
}

void TieBlock(PassContext& P, MUINT32 o, MUINT32 i, WordList& entering, WordList& leaving) {
    IrInstr& O = P.m_passForm[o];
    IrInstr& Q = P.m_passForm[i];
    entering.Clear();
    leaving.Clear();
    const bool loop = Q.m_uiKind == kIrLoopClose;
    const MUINT32 count = loop ? O.OperandCount() : Q.OperandCount();
    for (MUINT32 k = 0; k < count; ++k) {
        const OperandWord ok = O.Operand(k), ck = Q.Operand(k);
        // A null operand on either marker nulls its partner too. The markers may differ in operand
        // count, hence the bounds test before each write.
        if (OperandKindOf(ok) == kKindNull) {
            if (k < Q.OperandCount()) Q.m_operands.Entry(k).m_uiWord = kNullOperand;
        } else if (OperandKindOf(ck) == kKindNull) {
            if (k < O.OperandCount()) O.m_operands.Entry(k).m_uiWord = kNullOperand;
        } else if (loop ? IsTieKind(OperandKindOf(ok)) && !SameRegister(ok, ck) : IsTieKind(OperandKindOf(ck))) {
            // Both lists grow or neither does, because index x must name the same pair in each.
            if (entering.PushBack(ok) && !leaving.PushBack(ck)) entering.PopBack();
        }
    }
    for (MUINT32 j = o + 1; j < i; ++j) {
        IrInstr& J = P.m_passForm[j];
        MUINT32 x = 0;
        while (x < leaving.Size() && !SameRegister(leaving[x], J.m_uiDest)) ++x;
        if (x == leaving.Size()) continue;
        const OperandWord e = entering[x];
        // 0xFFFF means no merge entry yet. One already present is never overwritten.
        if (J.m_usMergeEntry == 0xFFFF) {
            J.m_uiMergeWord = 1;
            if (J.EntryCount() == 0) J.m_operands.Append(kDefaultEntry);
            J.m_usMergeEntry = static_cast<MUINT16>(J.EntryCount() - 1);
            StoreOperand(J, e);
            if (J.m_uiKind == kIrLaneCombine)
                TieOnCloser(Q, e);
            else if (J.m_uiKind == kIrCopy)
                J.m_uiKind = kIrPlain;
        } else if (!SameRegister(J.GetMergeOperand(), e)) {
            TieOnCloser(Q, e);
        }
    }
}

}  // namespace

MUINT32 TieBlockRegisters(PassContext& P) {
    CgVector<MUINT32> openers;
    WordList entering, leaving;
    const MUINT32 n = P.m_passForm.Size();
    for (MUINT32 i = 0; i < n; ++i) {
        const MUINT32 kind = P.m_passForm[i].m_uiKind;
        if (kind == kIrLoopOpen || kind == kIrCondOpen) {
            openers.PushBack(i);
        } else if ((kind == kIrLoopClose || kind == kIrCondClose) && !openers.IsEmpty()) {
            // Inner blocks close first, so their merge operands are in place when the enclosing
            // block is tied.
            TieBlock(P, openers.Back(), i, entering, leaving);
            openers.PopBack();
        }
    }
    return 1;
}
