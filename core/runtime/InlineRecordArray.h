// A fixed array of plain records that can grow once its owner knows how many
// it needs: the first kInline records live in place, so that the common
// owner allocates nothing; an owner that needs more moves to one block from
// the global allocator that holds them all. Growing does not keep the
// records: the new block starts zeroed and its owner initialises it, as the
// owners grow only when they rebuild their records (a record may point into
// itself, which a copy would not follow).
#pragma once

#include <string.h>

#include <type_traits>

#include "core/runtime/GlobalAllocator.h"
#include "core/runtime/MTypes.h"

template <class T, MUINT32 kInline>
class InlineRecordArray {
    static_assert(std::is_trivially_destructible_v<T>);
    static_assert(kInline != 0);

public:
    InlineRecordArray() = default;
    ~InlineRecordArray() { FreeBlock(); }
    InlineRecordArray(const InlineRecordArray&) = delete;
    InlineRecordArray& operator=(const InlineRecordArray&) = delete;

    MUINT32 Capacity() const { return m_uiCapacity; }
    T* Data() { return m_poBlock != nullptr ? m_poBlock : m_aInline; }
    const T* Data() const { return m_poBlock != nullptr ? m_poBlock : m_aInline; }
    T& operator[](MUINT32 i) { return Data()[i]; }
    const T& operator[](MUINT32 i) const { return Data()[i]; }
    T* begin() { return Data(); }
    T* end() { return Data() + m_uiCapacity; }
    const T* begin() const { return Data(); }
    const T* end() const { return Data() + m_uiCapacity; }

    // Room for n records. When the array grows every record is zeroed and
    // the answer is 2; 1 when it already had the room; 0, and the array as
    // it was, when there is no memory for n records.
    MUINT32 Reserve(MUINT32 n) {
        if (n <= m_uiCapacity) return 1;
        if (g_poAllocator == nullptr || MUINT64(n) * sizeof(T) > 0xFFFFFFFFull) return 0;
        const MUINT32 uiBytes = static_cast<MUINT32>(MUINT64(n) * sizeof(T));
        T* poNew = static_cast<T*>(g_poAllocator->Alloc(uiBytes));
        if (poNew == nullptr) return 0;
        memset(static_cast<void*>(poNew), 0, uiBytes);
        FreeBlock();
        m_poBlock = poNew;
        m_uiCapacity = n;
        return 2;
    }

private:
    void FreeBlock() {
        if (m_poBlock != nullptr && g_poAllocator != nullptr) g_poAllocator->Free(m_poBlock);
        m_poBlock = nullptr;
        m_uiCapacity = kInline;
    }

    T* m_poBlock = nullptr;
    MUINT32 m_uiCapacity = kInline;
    T m_aInline[kInline]{};
};
