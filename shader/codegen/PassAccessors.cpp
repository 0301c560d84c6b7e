// What the final emission reads of the pass form: the loop block behind a
// loop marker, the definition links of an operand, and copies of groups.

#include "shader/codegen/CodeGenBlock.h"
#include "shader/codegen/PassForm.h"

namespace {

// The loop block of a hardware loop marker, or null.
const CodeGenLoopBlock* MarkerLoop(const IrInstr& instr) {
    if (instr.m_pNode == nullptr || (instr.m_uiKind != kIrLoopOpen && instr.m_uiKind != kIrLoopClose)) return nullptr;
    // Only loop blocks write these two marker kinds (the walk of the block
    // tree is the only writer of the pass form).
    return static_cast<const CodeGenLoopBlock*>(instr.m_pNode);
}

MUINT32 Link(const IrInstr& instr, MUINT32 k, bool bLane1) {
    if (k + 1 >= instr.EntryCount()) return 0xFFFFFFFF;
    const OperandEntry& e = instr.m_operands.Entry(k);
    return bLane1 ? e.m_usLink1 : e.m_usLink0;
}

}  // namespace

RefCounted** RefPtrAssignCell(RefCounted** ppTarget, RefCounted* const* ppSource) {
    RefPtrAssign(ppTarget, *ppSource);
    return ppTarget;
}

MUINT32 LoopMarkerStaticCount(const IrInstr& instr) {
    const CodeGenLoopBlock* b = MarkerLoop(instr);
    return b != nullptr ? b->m_uiStaticCount : 0;
}

MUINT32 LoopMarkerIterationCount(const IrInstr& instr) {
    const CodeGenLoopBlock* b = MarkerLoop(instr);
    return b != nullptr ? b->m_uiIterationCount & 0xFFFF : 0;
}

MUINT32 LoopMarkerInlineWord(const IrInstr& instr) {
    const CodeGenLoopBlock* b = MarkerLoop(instr);
    return b != nullptr ? b->m_uiInlineBarrier : 0;
}

MUINT32 IrInstr::GetLane0Link(MUINT32 k) const { return Link(*this, k, false); }
MUINT32 IrInstr::GetLane1Link(MUINT32 k) const { return Link(*this, k, true); }

MBOOL InstrGroup::CopyFrom(const InstrGroup& src) {
    if (&src == this) return MTRUE;
    m_usOpener = src.m_usOpener;
    m_usCloser = src.m_usCloser;
    m_vInstructions.Clear();
    if (m_vInstructions.Capacity() < 256 && !m_vInstructions.Reserve(256)) return MFALSE;
    for (MUINT16 i : src.m_vInstructions)
        if (m_vInstructions.PushBack(i) == 0) return MFALSE;
    m_usDependents = src.m_usDependents;
    m_usTreeId = src.m_usTreeId;
    m_usLevel = src.m_usLevel;
    m_usRank = src.m_usRank;
    m_usFirstInstruction = src.m_usFirstInstruction;
    m_usKindOne = src.m_usKindOne;
    m_vDependencies.Clear();
    for (MUINT16 id : src.m_vDependencies)
        if (m_vDependencies.PushBack(id) == 0) return MFALSE;
    return MTRUE;
}
