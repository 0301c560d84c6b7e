// Reference analysis: the links SSA construction made, counted on the
// defining side. Each read adds one use per component it reads to the output
// that defines its value (and one use of its address component to the
// address register's definer); each node adds one referrer to every distinct
// node it reads from. A read whose definer has no output for it fails the
// pass: the SSA form is then broken.
#include "Common/ICD/GLSLCompiler/Tolvan/BackEnd.h"
#include "Common/ICD/GLSLCompiler/Tolvan/IrPasses.h"
#include "Common/ICD/GLSLCompiler/Tolvan/IrStatement.h"

bool ReferencePass::run() {
    IrNodeSet definers;
    auto read = [&](IrGroupNode* pDefiner, const IrOperand& operand) {
        if (pDefiner == nullptr) return true;
        return definers.findOrInsert(reinterpret_cast<uintptr_t>(pDefiner), pDefiner) != nullptr &&
               IrAddOperandUses(operand, pDefiner, nullptr);
    };
    for (current = compiler.groupNodeTail; current != nullptr; current = current->prev) {
        definers.clear();
        for (MUINT32 p = 0; p < IrUsePositionCount(current, IrUseAll); ++p) {
            const IrOperandSlot& slot = IrUseSlot(current, IrUseAll, p);
            if (!read(slot.defNode, slot.operand) || !read(slot.addressDefNode, IrAddressOperand(slot.operand)))
                return false;
        }
        for (MUINT32 i = 0; i < current->outputCount(); ++i) {
            if (!read(*current->outputRef(i, IrSlotAddressDef), IrAddressOperand(*current->output(i)))) return false;
        }
        for (const auto& e : definers) e.value->addReferrer();
    }
    return true;
}
