// The entries, records, shared state and walk frames of the emission.
#include <new>

#include "shader/codegen/Emission.h"

// Linear scan of a half-open range: the earliest of several matches wins, and a miss or empty
// range yields end, which must not be read as a record.
const RegisterRecord* FindRegisterRecord(const RegisterRecord* first, const RegisterRecord* end, OperandWord key) {
    for (; first != end; ++first)
        if (SameRegister(first->m_uiOperand, key)) return first;
    return end;
}

void EmissionEntry::Init(MUINT16 usIndex, MUINT16 usTag) {
    m_usIndex = usIndex;
    m_usTag = usTag;
    m_uiDeferred = 1;
    m_uiAssign = 1;
    m_uiCounter = 0;
    // The keys stay 0xFFFF unless CopyKeys follows.
    m_ausKeys[0] = m_ausKeys[1] = m_ausKeys[2] = m_ausKeys[3] = 0xFFFF;
    m_uiPlaceLast = m_uiPlaceFirst = m_uiHold = 0;
}

void EmissionEntry::CopyKeys(const IrInstr& instr) {
    m_ausKeys[0] = instr.m_usTreeDepth;
    m_ausKeys[1] = instr.m_usRegisterNeed;
    m_ausKeys[2] = instr.m_usGroupOrdinal;
    m_ausKeys[3] = instr.m_usTreeId;
}

EmissionState::EmissionState() {
    m_vCandidates.Reserve(256);
    m_vSeen.Reserve(256);
}

MINT32 EmissionState::TakeFreeBit() {
    // This test must come first, since __builtin_ctz is undefined for zero.
    if (m_uiFreeSlots == 0) return -1;
    // Takes the lowest set bit: with free slots 0b1100, n is 2, leaving 0b1000 free and adding
    // 0b0100 to the used ones.
    const MINT32 n = __builtin_ctz(m_uiFreeSlots);
    m_uiFreeSlots &= ~(1u << n);
    m_uiUsedSlots |= 1u << n;
    return n;
}

MBOOL BlockWalkStack::Push(MUINT16 usIndex, MINT32 iBalance, MUINT32 uiHold) {
    void* mem = CgAlloc(sizeof(BlockWalkFrame));
    if (mem == nullptr) return MFALSE;
    BlockWalkFrame* f = new (mem) BlockWalkFrame;
    f->m_usIndex = usIndex;
    f->m_iBalance = iBalance;
    f->m_uiHold = uiHold;
    // The stack owns the frame only once PushBack succeeds; a failure must release it here or it
    // leaks.
    if (!m_frames.PushBack(f)) {
        f->~BlockWalkFrame();
        CgFree(mem);
        return MFALSE;
    }
    return MTRUE;
}

void BlockWalkStack::Pop() {
    if (m_frames.IsEmpty()) return;
    // Fetched before PopBack, while the list still holds the pointer needed for destruction and
    // CgFree.
    BlockWalkFrame* f = m_frames.Back();
    m_frames.PopBack();
    f->~BlockWalkFrame();
    CgFree(f);
}

void BlockWalkStack::Clear() {
    while (!m_frames.IsEmpty()) Pop();
}
