/*
 * Pairs the loops and switches of a program with their ends in a single pass, and keeps the linked
 * stack of open frames that such a pass needs. The scan pushes a copy of each loop or switch
 * entry, and the copy's uiOwn leads back to the table entry whose end is filled in when the
 * construct closes. Lookups afterwards are linear searches over that table.
 */
#include "shader/sw/Sm4Flow.h"

#include "shader/sw/Sm4Program.h"

MBOOL FlowTable::Scan(const Sm4Program& p) {
    m_aEntries.Clear();
    FlowStack open;
    for (MUINT32 i = 0; i < p.Count(); ++i) {
        const Sm4Instruction& in = *p.At(i);
        switch (in.m_ucOpcode) {
        case kSm4Loop:
        case kSm4Switch: {
            const FlowEntry e = {in.m_ucOpcode == kSm4Loop ? kFlowLoop : kFlowSwitch, m_aEntries.Size(), i, kNotFound};
            if (!m_aEntries.Append(e) || !open.Push(e)) return MFALSE;
            break;
        }
        case kSm4EndLoop:
        case kSm4EndSwitch: {
            // An end without its open construct is a malformed program.
            const MUINT32 kind = in.m_ucOpcode == kSm4EndLoop ? kFlowLoop : kFlowSwitch;
            // Just the innermost open construct may close, so LOOP, SWITCH, ENDLOOP fails here
            // because the top frame is the switch.
            if (open.Empty() || open.Top()->oEntry.uiKind != kind) return MFALSE;
            m_aEntries[open.Top()->oEntry.uiOwn].uiEnd = i;
            open.Pop();
            break;
        }
        case kSm4Label: {
            const FlowEntry e = {kFlowLabel, in.m_aSrc[0].m_aIndex[0].m_uiValue, i, kNotFound};
            if (!m_aEntries.Append(e)) return MFALSE;
            break;
        }
        default: break;
        }
    }
    return open.Empty() ? MTRUE : MFALSE;
}

MUINT32 FlowTable::FindFlowEntry(MUINT32 uiInstruction) const {
    for (MUINT32 i = 0; i < m_aEntries.Size(); ++i)
        if (m_aEntries[i].uiKind != kFlowLabel && m_aEntries[i].uiStart == uiInstruction) return i;
    return kNotFound;
}

MUINT32 FlowTable::FindLabel(MUINT32 uiLabel) const {
    // A label number that occurs twice resolves to its first entry.
    for (MUINT32 i = 0; i < m_aEntries.Size(); ++i)
        if (m_aEntries[i].uiKind == kFlowLabel && m_aEntries[i].uiOwn == uiLabel) return i;
    return kNotFound;
}

MBOOL FlowStack::Push(const FlowEntry& e) {
    FlowFrame* f = MNew<FlowFrame>();
    if (f == nullptr) return MFALSE;
    f->poNext = m_poTop;
    f->poPrev = nullptr;
    f->oEntry = e;
    if (m_poTop != nullptr) m_poTop->poPrev = f;
    m_poTop = f;
    ++m_uiCount;
    return MTRUE;
}

void FlowStack::Pop() {
    FlowFrame* f = m_poTop;
    if (f == nullptr) return;
    m_poTop = f->poNext;
    if (m_poTop != nullptr) m_poTop->poPrev = nullptr;
    --m_uiCount;
    MDelete(f);
}

// The matching frame itself stays on top for the caller to read or pop; without a match the stack
// ends up empty.
MBOOL FlowStack::PopFramesToKind(MUINT32 uiKind) {
    while (m_poTop != nullptr && m_poTop->oEntry.uiKind != uiKind) Pop();
    return m_poTop != nullptr ? MTRUE : MFALSE;
}
