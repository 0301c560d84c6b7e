// Lane combines of which one lane is unread become copies.
#include "shader/codegen/CodeGenContext.h"
#include "shader/codegen/Passes.h"

// Turns a lane combine into a one-lane copy when later operands read only one lane of its
// register. From each combine it scans to the end of the form and strikes every lane read from a
// copy of the destination word. The scan does not stop at a redefinition, so a read of a newer
// value also keeps the lane.
MUINT32 NarrowUnreadLanes(PassContext& P) {
    const MUINT32 n = P.m_passForm.Size();
    for (MUINT32 i = 0; i < n; ++i) {
        IrInstr& I = P.m_passForm[i];
        if (OperandKindOf(I.m_uiDest) == kKindOutput) break;
        if (I.m_uiKind != kIrLaneCombine) continue;
        OperandWord r = I.m_uiDest;
        for (MUINT32 j = i; j < n && OperandLaneBits(r) != 0; ++j) {
            const IrInstr& J = P.m_passForm[j];
            const MUINT32 c = J.OperandCount();
            for (MUINT32 k = 0; k < c; ++k)
                if (SameRegister(J.m_operands.Entry(k).m_uiWord, r))
                    r &= ~OperandLaneBits(J.m_operands.Entry(k).m_uiWord);
        }
        if (OperandLaneBits(r) == 0 || OperandLaneBits(r) == kBothLanes) continue;
        // The flip leaves the lane that is read: with lane 0 unread, r holds lane 0 and nd holds
        // lane 1.
        const OperandWord nd = r ^ kBothLanes;
        OperandWord s = I.Operand(0);
        if (OperandLaneBits(s) != OperandLaneBits(nd)) s = I.Operand(1);
        const MUINT32 c = I.OperandCount();
        if (c >= 1) I.m_operands.Entry(0).m_uiWord = s;
        if (c >= 2) I.m_operands.Entry(1).m_uiWord = kNullOperand;
        if (c >= 3) I.m_operands.Entry(2).m_uiWord = kNullOperand;
        I.m_uiDest = nd;
        I.m_uiKind = kIrCopy;
    }
    return 1;
}
