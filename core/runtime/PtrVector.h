// A growable vector of pointers whose storage comes from the global
// allocator, usable in both deliverables (no C++ runtime). The command engine
// keeps its buffer pool and its filled buffers in it.
#pragma once

#include "core/runtime/MTypes.h"

struct PtrVector {
    void** m_ppBegin = nullptr;
    void** m_ppEnd = nullptr;
    void** m_ppCapacity = nullptr;

    MUINT32 Size() const { return static_cast<MUINT32>(m_ppEnd - m_ppBegin); }
    MBOOL IsEmpty() const { return m_ppEnd == m_ppBegin ? MTRUE : MFALSE; }
    void* At(MUINT32 uiIndex) const { return m_ppBegin[uiIndex]; }

    // Inserts uiCount copies of pvValue before position uiPosition (clamped
    // to the end), growing the storage when needed; 0 when it cannot grow.
    static MBOOL InsertN(PtrVector* poVector, MUINT32 uiPosition, MUINT32 uiCount, void* pvValue);
    MBOOL Append(void* pvValue) { return InsertN(this, Size(), 1, pvValue); }
    // Removes the element at uiIndex, keeping the order of the rest.
    void EraseAt(MUINT32 uiIndex);
    // Index of the first element equal to pv, or 0xFFFFFFFF.
    MUINT32 Find(const void* pv) const;
    void Clear() { m_ppEnd = m_ppBegin; }
    // Empties the vector and gives its storage back.
    void FreeStorage();
};

// The typed view the memory manager uses.
template <class T>
struct TPtrVector : PtrVector {
    T* Get(MUINT32 uiIndex) const { return static_cast<T*>(At(uiIndex)); }
};
