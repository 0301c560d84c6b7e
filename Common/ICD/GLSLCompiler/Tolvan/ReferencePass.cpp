// Reference analysis: the links SSA construction made, counted on the
// defining side. Each read adds one use per component it reads to the output
// that defines its value (and one use of its address component to the
// address register's definer); each node adds one referrer to every distinct
// node it reads from. A read whose definer has no output for it fails the
// pass: the SSA form is then broken.
#include "Common/ICD/GLSLCompiler/Tolvan/BackEnd.h"
#include "Common/ICD/GLSLCompiler/Tolvan/IrPasses.h"
#include "Common/ICD/GLSLCompiler/Tolvan/IrStatement.h"

namespace {

// The number of the last reader of this thread's reference walks. Readers
// are numbered on from it, so a mark left by an earlier walk never equals a
// reader of a new one, and no walk has to clear the marks first (a node is
// made with mark 0). A program has far fewer than 2^31 nodes (the pool's
// held limit sees to it): past 2^31 the marks are cleared and the numbers
// start again.
thread_local MUINT32 t_lastReader = 0;

}  // namespace

bool ReferencePass::run() {
    // A definer is counted once per reading node: it carries the number of
    // the last reader that counted it.
    if (t_lastReader >= 0x80000000u) {
        for (IrGroupNode* p = compiler.groupNodeHead; p != nullptr; p = p->next) p->referenceMark = 0;
        t_lastReader = 0;
    }
    MUINT32 uiReader = t_lastReader;
    struct LastReader {
        MUINT32& last;
        const MUINT32& reader;
        ~LastReader() { last = reader; }
    } keep{t_lastReader, uiReader};
    auto read = [&](IrGroupNode* pDefiner, const IrOperand& operand) {
        if (pDefiner == nullptr) return true;
        if (pDefiner->referenceMark != uiReader) {
            pDefiner->referenceMark = uiReader;
            pDefiner->addReferrer();
        }
        return IrAddOperandUses(operand, pDefiner, nullptr);
    };
    // The address operand is made only for a link that names a definer.
    auto readSlot = [&](const IrOperandSlot& slot) {
        return read(slot.defNode, slot.operand) &&
               (slot.addressDefNode == nullptr || read(slot.addressDefNode, IrAddressOperand(slot.operand)));
    };
    for (current = compiler.groupNodeTail; current != nullptr; current = current->prev) {
        IrPrefetchAhead(current->prev, false);
        if (uiReader == 0xFFFFFFFFu) return false;
        ++uiReader;
        // Every use slot (inputs, merges, de-merges), then the outputs' address links.
        const MUINT32 n = current->inputCount();
        const MUINT32 m = current->outputCount();
        const IrGroupNodeInput* const pInputs = current->presentInputs();
        const IrGroupNodeOutput* const pOutputs = current->presentOutputs();
        for (MUINT32 i = 0; i < n; ++i) {
            if (!readSlot(pInputs[i].slot)) return false;
        }
        for (MUINT32 i = 0; i < m; ++i) {
            if (!readSlot(pOutputs[i].merge)) return false;
        }
        if (const IrOperandSlot* const pDeMerges = current->presentDeMerges()) {
            for (MUINT32 i = 0; i < m; ++i) {
                if (!readSlot(pDeMerges[i])) return false;
            }
        }
        for (MUINT32 i = 0; i < m; ++i) {
            const IrOperandSlot& def = pOutputs[i].def;
            if (def.addressDefNode != nullptr && !read(def.addressDefNode, IrAddressOperand(def.operand))) return false;
        }
    }
    return true;
}
