/*
 * Grows, shifts and searches a contiguous array of pointers described by its begin, end and
 * capacity pointers. Insertion is the one path that enlarges the storage; it moves the elements to
 * a new block, so addresses into the old one go stale. Erasing closes the gap but keeps the
 * capacity, and the pointed-to objects are never freed here.
 */
#include "core/runtime/PtrVector.h"

#include "core/runtime/GlobalAllocator.h"
#include "core/runtime/MemOps.h"

MBOOL PtrVector::InsertN(PtrVector* poVector, MUINT32 uiPosition, MUINT32 uiCount, void* pvValue) {
    const MUINT32 uiSize = poVector->Size();
    if (uiPosition > uiSize) uiPosition = uiSize;
    if (uiCount == 0) return MTRUE;
    const MUINT64 ullNeeded = MUINT64(uiSize) + uiCount;
    const MUINT64 ullCapacity = MUINT64(poVector->m_ppCapacity - poVector->m_ppBegin);
    if (ullNeeded > ullCapacity) {
        MUINT64 ullNew = ullCapacity < 4 ? 4 : ullCapacity * 2;
        // Doubling can still fall short: with 4 elements in a capacity of 4, inserting 5 needs 9,
        // so 9 replaces 8.
        if (ullNew < ullNeeded) ullNew = ullNeeded;
        const MUINT64 ullBytes = ullNew * sizeof(void*);
        // The byte count must fit the allocator's 32-bit argument. Failing here or at the
        // allocation leaves the vector untouched.
        if (ullBytes > 0xFFFFFFFFull || g_poAllocator == nullptr) return MFALSE;
        void** ppNew = static_cast<void**>(g_poAllocator->Alloc(static_cast<MUINT32>(ullBytes)));
        if (ppNew == nullptr) return MFALSE;
        if (uiSize != 0) MemCopy(ppNew, poVector->m_ppBegin, uiSize * sizeof(void*));
        if (poVector->m_ppBegin != nullptr) g_poAllocator->Free(poVector->m_ppBegin);
        poVector->m_ppBegin = ppNew;
        poVector->m_ppEnd = ppNew + uiSize;
        poVector->m_ppCapacity = ppNew + ullNew;
    }
    void** ppAt = poVector->m_ppBegin + uiPosition;
    if (uiPosition < uiSize) MemMove(ppAt + uiCount, ppAt, (uiSize - uiPosition) * sizeof(void*));
    for (MUINT32 i = 0; i < uiCount; ++i) ppAt[i] = pvValue;
    poVector->m_ppEnd += uiCount;
    return MTRUE;
}

void PtrVector::EraseAt(MUINT32 uiIndex) {
    const MUINT32 uiSize = Size();
    if (uiIndex >= uiSize) return;
    if (uiIndex + 1 < uiSize)
        MemMove(m_ppBegin + uiIndex, m_ppBegin + uiIndex + 1, (uiSize - uiIndex - 1) * sizeof(void*));
    m_ppEnd -= 1;
}

MUINT32 PtrVector::Find(const void* pv) const {
    for (MUINT32 i = 0; i < Size(); ++i)
        if (m_ppBegin[i] == pv) return i;
    return 0xFFFFFFFFu;
}

void PtrVector::FreeStorage() {
    if (m_ppBegin != nullptr && g_poAllocator != nullptr) g_poAllocator->Free(m_ppBegin);
    m_ppBegin = m_ppEnd = m_ppCapacity = nullptr;
}
