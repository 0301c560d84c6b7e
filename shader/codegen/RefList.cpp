#include "shader/codegen/RefCounted.h"

#include "core/runtime/MemOps.h"
#include "shader/codegen/CgContainers.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

MBOOL RefList::Reserve(MINT32 n) {
    if (m_iCapacity >= n) return MTRUE;
    const MINT32 c = RefListCapacityFor(m_iCapacity, n);
    RefCounted** p = static_cast<RefCounted**>(CgAlloc(static_cast<size_t>(c) * sizeof(RefCounted*)));
    if (p == nullptr) return MFALSE;
    if (m_iCount != 0) MemCopy(p, m_ppData, static_cast<size_t>(m_iCount) * sizeof(RefCounted*));
    CgFree(m_ppData);
    m_ppData = p;
    m_iCapacity = c;
    return MTRUE;
}

MBOOL RefList::PushFront(RefCounted* p) { return InsertAt(p, 0); }

MBOOL RefList::InsertAt(RefCounted* p, MINT32 iIndex) {
    if (iIndex < 0) iIndex = 0;
    if (iIndex > m_iCount) iIndex = m_iCount;
    if (!Reserve(m_iCount + 1)) return MFALSE;
    if (iIndex < m_iCount)
        MemMove(&m_ppData[iIndex + 1], &m_ppData[iIndex], static_cast<size_t>(m_iCount - iIndex) * sizeof(RefCounted*));
    m_ppData[iIndex] = p;
    ++m_iCount;
    return MTRUE;
}

RefCounted* RefList::RemoveAt(MINT32 iIndex) {
    if (m_iCount == 0 || iIndex < 0 || iIndex >= m_iCount) return nullptr;
    RefCounted* p = m_ppData[iIndex];
    MemMove(&m_ppData[iIndex], &m_ppData[iIndex + 1], static_cast<size_t>(m_iCount - iIndex - 1) * sizeof(RefCounted*));
    --m_iCount;
    return p;
}

RefCounted* RefList::PopBack() { return RemoveAt(m_iCount - 1); }

RefCounted* RefList::PopFront() { return RemoveAt(0); }

MINT32 RefList::Find(const RefCounted* p) const {
    for (MINT32 i = 0; i < m_iCount; ++i)
        if (m_ppData[i] == p) return i;
    return -1;
}

MBOOL RefList::MoveRange(MINT32 iDest, MINT32 iSource, MINT32 n) {
    if (n <= 0 || iDest < 0 || iSource < 0 || iSource + n > m_iCapacity) return n == 0 ? MTRUE : MFALSE;
    if (iDest > iSource && !Reserve(iDest + n)) return MFALSE;
    if (iDest + n > m_iCapacity) return MFALSE;
    MemMove(&m_ppData[iDest], &m_ppData[iSource], static_cast<size_t>(n) * sizeof(RefCounted*));
    return MTRUE;
}

void RefList::FreeStorage() { CgFree(m_ppData); }

MBOOL RefList::PrependRef(RefCounted* p) {
    if (!PushFront(p)) return MFALSE;
    p->AddRef();
    return MTRUE;
}

MBOOL RefList::InsertRefAt(RefCounted* p, MINT32 iIndex) {
    if (!InsertAt(p, iIndex)) return MFALSE;
    p->AddRef();
    return MTRUE;
}

void RefList::ReleaseAll() {
    // A release may destroy a node whose destructor changes this list, so
    // the count is read afresh every step.
    for (MINT32 i = 0; i < m_iCount; ++i) ReleaseIf(m_ppData[i]);
    m_iCount = 0;
}

// ---- node slabs

// Under the address sanitizer a dead node's slot is poisoned, so a use after
// its release is reported although the slab still holds the memory.
namespace {
#if defined(__SANITIZE_ADDRESS__)
void PoisonSlot(NodeSlab* slab, const void* node) {
    const MUINT8* base = slab->m_aucSlots[0];
    const size_t slot = static_cast<size_t>(static_cast<const MUINT8*>(node) - base) / NodeSlab::kSlotSize;
    ASAN_POISON_MEMORY_REGION(slab->m_aucSlots[slot], NodeSlab::kSlotSize);
}
void UnpoisonSlots(NodeSlab* slab) { ASAN_UNPOISON_MEMORY_REGION(slab->m_aucSlots, sizeof slab->m_aucSlots); }
#else
void PoisonSlot(NodeSlab*, const void*) {}
void UnpoisonSlots(NodeSlab*) {}
#endif
}  // namespace

void RefCounted::Destroy() {
    NodeSlab* slab = m_pSlab;
    if (slab == nullptr) {
        delete this;
        return;
    }
    this->~RefCounted();  // the most derived destructor; the slot stays in the slab
    PoisonSlot(slab, this);
    slab->Drop();
}

void NodeSlab::Drop() {
    if (--m_uiLive != 0) return;
    UnpoisonSlots(this);
    CgFree(this);
}

void* NodePool::TakeSlotInNewSlab() {
    void* pv = CgAlloc(sizeof(NodeSlab));
    if (pv == nullptr) return nullptr;
    NodeSlab* s = ::new (pv) NodeSlab;
    s->m_uiLive = 2;  // the pool's hold and the slot handed out
    s->m_uiUsed = 1;
    LeaveSlab();
    m_pSlab = s;
    return s->m_aucSlots[0];
}

void NodePool::LeaveSlab() {
    if (m_pSlab == nullptr) return;
    m_pSlab->Drop();
    m_pSlab = nullptr;
}
