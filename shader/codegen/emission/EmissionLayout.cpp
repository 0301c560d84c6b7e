// Which loops the emission lays out as runs of whole sub-programs.
//
// A loop kept inside one sub-program ends in a back branch to its open, so
// every word of its body must land in that sub-program. Two things cut a
// body apart: a sample, which is written only at the start of a sub-program
// (at a close), and a loop that carries more values than the general
// registers hold, whose closing marker reads them all at once and can never
// be placed. Such a loop, and every loop around it (a cut inside an inner
// body cuts the outer one too), repeats whole sub-programs instead; so does
// a loop whose count is known at compile time, which has no counter for a
// back branch to count.
#include "shader/codegen/CodeGenBlock.h"
#include "shader/codegen/Emission.h"

namespace {

struct LoopSpan {
    MUINT16 m_usOpen;
    MUINT16 m_usClose;
    bool m_bWhole;
};

// The values a loop carries around its back edge: operand i of the open and
// the close record, as the loop links count them.
MUINT32 CarriedValues(const IrInstr& open, const IrInstr& close) {
    MUINT32 n = open.OperandCount() & 0xFFFF;
    const MUINT32 c = close.OperandCount() & 0xFFFF;
    n = n < c ? n : c;
    n = n < close.m_usTieEntry ? n : close.m_usTieEntry;
    MUINT32 carried = 0;
    for (MUINT32 i = 0; i < n; ++i) {
        const OperandWord a = open.Operand(i), b = close.Operand(i);
        if (OperandKindOf(a) == kKindNull || OperandKindOf(b) == kKindNull) continue;
        ++carried;
    }
    return carried;
}

}  // namespace

MUINT32 CodeGenLoopBlock::LayOutAsSubPrograms() {
    // The hardware repeats the body over one of the sixteen integer-constant
    // registers; a count settled at compile time can be copied out instead.
    if (m_uiRegister <= 15) {
        m_link = LoopLink{1, 1, m_uiRegister, 0};
        return 1;
    }
    if (m_uiStaticCount != 0 && m_uiIterationCount >= 2) {
        m_link = LoopLink{1, 0, 0, static_cast<MUINT16>(m_uiIterationCount)};
        return 1;
    }
    return 0;
}

MINT32 ChooseLoopLayouts(PassContext& P, bool bEvery) {
    CgVector<LoopSpan> loops;
    CgVector<MUINT16> open;
    for (MUINT32 i = 0; i < P.m_passForm.Size(); ++i) {
        const MUINT32 kind = P.m_passForm[i].m_uiKind;
        if (kind == kIrLoopOpen) {
            if (!open.PushBack(static_cast<MUINT16>(i))) return -1;
        } else if (kind == kIrLoopClose && !open.IsEmpty()) {
            const MUINT16 o = open.Back();
            open.PopBack();
            if (!loops.PushBack(LoopSpan{o, static_cast<MUINT16>(i), false})) return -1;
        }
    }
    // Inner loops close first: a loop that must be whole marks every loop
    // whose span holds it, which the scan meets later. A loop already laid
    // out so counts as whole.
    for (MUINT32 k = 0; k < loops.Size(); ++k) {
        LoopSpan& L = loops[k];
        L.m_bWhole = bEvery;
        for (MUINT16 i : {L.m_usOpen, L.m_usClose})
            if (RefCounted* n = P.m_passForm[i].m_pNode; n != nullptr && n->GetLoopLink().m_uiSubPrograms != 0)
                L.m_bWhole = true;
        const IrInstr& o = P.m_passForm[L.m_usOpen];
        const IrInstr& c = P.m_passForm[L.m_usClose];
        if (CarriedValues(o, c) > kWholeLoopCarry) L.m_bWhole = true;
        // A count settled at compile time leaves the loop without its
        // counter (nothing reads it, so the passes drop it): its back branch
        // would count nothing.
        if (LoopMarkerStaticCount(o) != 0 && LoopMarkerIterationCount(o) >= 2) L.m_bWhole = true;
        for (MUINT32 i = L.m_usOpen + 1u; i < L.m_usClose && !L.m_bWhole; ++i)
            if (P.m_passForm[i].m_uiKind == kIrSample) L.m_bWhole = true;
        for (MUINT32 j = 0; j < k && !L.m_bWhole; ++j)
            if (loops[j].m_bWhole && loops[j].m_usOpen > L.m_usOpen && loops[j].m_usClose < L.m_usClose)
                L.m_bWhole = true;
    }
    MINT32 whole = 0;
    for (const LoopSpan& L : loops) {
        if (!L.m_bWhole) continue;
        // Both markers hold the loop block; a loop whose markers already
        // carry a layout keeps it. A loop that cannot repeat whole
        // sub-programs keeps its back branch (and its compile fails where
        // the body is cut).
        RefCounted* nodes[2] = {P.m_passForm[L.m_usOpen].m_pNode, P.m_passForm[L.m_usClose].m_pNode};
        bool set = false;
        for (RefCounted* n : nodes) set = set || (n != nullptr && n->GetLoopLink().m_uiSubPrograms != 0);
        if (set) continue;
        MUINT32 laid = 0;
        for (RefCounted* n : nodes)
            if (n != nullptr) laid |= n->LayOutAsSubPrograms();
        whole += static_cast<MINT32>(laid);
    }
    return whole;
}
