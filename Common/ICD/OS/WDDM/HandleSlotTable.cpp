/*
 * Keeps list buffers in an array indexed directly by their number, with null marking an empty
 * slot. Insert and Remove keep the first-free index at the lowest empty slot from 1 up, which may
 * lie at the capacity when the table is full. ReleaseAll deletes the objects, while Remove only
 * forgets the pointer.
 */
#include "Common/ICD/OS/WDDM/HandleSlotTable.h"

#include <string.h>

#include "Common/ICD/OS/Lists/DlListBuffer.h"

MUINT32 HandleSlotTable::Grow(MUINT32 uiIncrement) {
    const MUINT64 capacity = MUINT64(m_uiCapacity) + (m_uiCount != 0 ? uiIncrement : m_uiInitial);
    // A step of 0 is refused, or the loop in Insert would never end; the byte size must also fit
    // the allocator's 32 bits.
    if (capacity == m_uiCapacity || capacity * sizeof(DlListBuffer*) > 0xFFFFFFFFu) return 0;
    DlListBuffer** n =
        static_cast<DlListBuffer**>(g_poAllocator->Alloc(static_cast<MUINT32>(capacity * sizeof(DlListBuffer*))));
    if (n == nullptr) return 0;
    memset(n, 0, static_cast<size_t>(capacity * sizeof(DlListBuffer*)));
    if (m_uiCapacity != 0) memcpy(n, m_ppEntries, m_uiCapacity * sizeof(DlListBuffer*));
    g_poAllocator->Free(m_ppEntries);
    m_ppEntries = n;
    m_uiCapacity = static_cast<MUINT32>(capacity);
    return 1;
}

MUINT32 HandleSlotTable::Insert(DlListBuffer* o, MUINT32 i) {
    if (o == nullptr || i == 0) return 0;
    if (i < m_uiCapacity && m_ppEntries[i] != nullptr) return i;
    // With initial capacity 64 and an entry stored, index 200 grows the table from 64 to 128 to
    // 256.
    while (i >= m_uiCapacity)
        if (!Grow(m_uiCapacity != 0 ? m_uiCapacity : m_uiInitial)) return 0;
    m_ppEntries[i] = o;
    ++m_uiCount;
    if (i != m_uiFirstFree) return i;
    const MUINT32 old = m_uiFirstFree;
    MUINT32 f = old + 1;
    while (f < m_uiCapacity && m_ppEntries[f] != nullptr) ++f;
    m_uiFirstFree = f;
    return old;
}

void HandleSlotTable::Remove(MUINT32 i) {
    if (i == 0 || i >= m_uiCapacity || m_ppEntries[i] == nullptr) return;
    m_ppEntries[i] = nullptr;
    --m_uiCount;
    if (i < m_uiFirstFree) m_uiFirstFree = i;
}

void HandleSlotTable::ReleaseAll() {
    if (m_ppEntries == nullptr || m_uiCount == 0) return;
    for (MUINT32 i = 1; i < m_uiCapacity; ++i) {
        if (m_ppEntries[i] == nullptr) continue;
        delete m_ppEntries[i];
        m_ppEntries[i] = nullptr;
        --m_uiCount;
        if (i < m_uiFirstFree) m_uiFirstFree = i;
    }
}
