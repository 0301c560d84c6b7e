// A table of list buffers by small index: the list buffers of the GL device by
// their list-buffer index. Index 0 is never handed out; the first-free
// index is kept for callers that insert at it, and the table grows by its
// capacity (or its initial capacity while empty) to take a larger index.
#pragma once

#include "core/runtime/GlobalAllocator.h"
#include "core/runtime/MTypes.h"

class DlListBuffer;

class HandleSlotTable {
public:
    explicit HandleSlotTable(MUINT32 uiInitialCapacity = 64) : m_uiInitial(uiInitialCapacity) {}
    ~HandleSlotTable() {
        ReleaseAll();
        g_poAllocator->Free(m_ppEntries);
    }
    HandleSlotTable(const HandleSlotTable&) = delete;
    HandleSlotTable& operator=(const HandleSlotTable&) = delete;

    // Stores the object at the index: the index (the old first-free index
    // when it was that one), the index without storing when it is taken, 0
    // for a null object, index 0 or a failed growth.
    MUINT32 Insert(DlListBuffer* poObject, MUINT32 uiIndex);
    // 0 when the allocation fails.
    MUINT32 Grow(MUINT32 uiIncrement);
    void Remove(MUINT32 uiIndex);
    // Destroys every object and empties the table.
    void ReleaseAll();
    // The entry, null at or beyond the capacity.
    DlListBuffer* At(MUINT32 uiIndex) const { return uiIndex < m_uiCapacity ? m_ppEntries[uiIndex] : nullptr; }

    MUINT32 Count() const { return m_uiCount; }
    MUINT32 Capacity() const { return m_uiCapacity; }
    MUINT32 FirstFree() const { return m_uiFirstFree; }

private:
    DlListBuffer** m_ppEntries = nullptr;
    MUINT32 m_uiInitial;
    MUINT32 m_uiCount = 0;
    MUINT32 m_uiCapacity = 0;
    MUINT32 m_uiFirstFree = 1;
};
