// The growable array of plain records that the state groups, the pipeline
// and the draw side keep: begin, end and capacity, storage from the global
// allocator. Growing allocates size + max(n, size) elements, copies the
// records before the position, fills the n new ones, copies the rest and
// frees the old block; a failed allocation leaves the array as it was and
// answers 0.
#pragma once

#include <string.h>

#include <type_traits>

#include "core/runtime/GlobalAllocator.h"
#include "core/runtime/MTypes.h"

template <class T>
class RecordArray {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    RecordArray() = default;
    ~RecordArray() { FreeStorage(); }
    RecordArray(const RecordArray&) = delete;
    RecordArray& operator=(const RecordArray&) = delete;

    MUINT32 Size() const { return static_cast<MUINT32>(m_poEnd - m_poBegin); }
    MUINT32 Capacity() const { return static_cast<MUINT32>(m_poCapacity - m_poBegin); }
    bool IsEmpty() const { return m_poEnd == m_poBegin; }
    T& operator[](MUINT32 i) { return m_poBegin[i]; }
    const T& operator[](MUINT32 i) const { return m_poBegin[i]; }
    T* begin() { return m_poBegin; }
    T* end() { return m_poEnd; }
    const T* begin() const { return m_poBegin; }
    const T* end() const { return m_poEnd; }

    // The first position whose record `before` is false for, in an array
    // kept sorted so that `before` holds for a leading run of records and
    // for none after it (a lower or upper bound by a record's key).
    template <class Before>
    MUINT32 PartitionPoint(Before before) const {
        MUINT32 lo = 0, hi = Size();
        while (lo < hi) {
            const MUINT32 m = lo + (hi - lo) / 2;
            if (before(m_poBegin[m]))
                lo = m + 1;
            else
                hi = m;
        }
        return lo;
    }

    // n copies of value before position (clamped to the end).
    MBOOL Insert(MUINT32 uiPosition, MUINT32 n, const T& value) {
        const MUINT32 uiSize = Size();
        if (uiPosition > uiSize) uiPosition = uiSize;
        if (n == 0) return MTRUE;
        if (MUINT64(uiSize) + n > Capacity()) {
            const MUINT64 ullNew = MUINT64(uiSize) + (n > uiSize ? n : uiSize);
            T* poNew = Allocate(ullNew);
            if (poNew == nullptr) return MFALSE;
            if (uiPosition != 0) memcpy(static_cast<void*>(poNew), m_poBegin, uiPosition * sizeof(T));
            for (MUINT32 i = 0; i < n; ++i) poNew[uiPosition + i] = value;
            if (uiPosition < uiSize)
                memcpy(static_cast<void*>(poNew + uiPosition + n), m_poBegin + uiPosition,
                       (uiSize - uiPosition) * sizeof(T));
            Adopt(poNew, uiSize + n, ullNew);
            return MTRUE;
        }
        T* at = m_poBegin + uiPosition;
        if (uiPosition < uiSize) memmove(static_cast<void*>(at + n), at, (uiSize - uiPosition) * sizeof(T));
        for (MUINT32 i = 0; i < n; ++i) at[i] = value;
        m_poEnd += n;
        return MTRUE;
    }
    MBOOL Append(const T& value) { return Insert(Size(), 1, value); }

    // Shrinks by moving the end, grows by appending copies of the prototype.
    MBOOL Resize(MUINT32 n, const T& prototype) {
        if (n <= Size()) {
            m_poEnd = m_poBegin + n;
            return MTRUE;
        }
        return Insert(Size(), n - Size(), prototype);
    }

    // Room for n records without growing: exactly n when the capacity is below.
    MBOOL Reserve(MUINT32 n) {
        if (Capacity() >= n) return MTRUE;
        T* poNew = Allocate(n);
        if (poNew == nullptr) return MFALSE;
        const MUINT32 uiSize = Size();
        if (uiSize != 0) memcpy(static_cast<void*>(poNew), m_poBegin, uiSize * sizeof(T));
        Adopt(poNew, uiSize, n);
        return MTRUE;
    }

    // Room for n more records without growing, growing by at least half
    // when the capacity is below: false, the array as it was, without memory.
    MBOOL MakeRoom(MUINT32 n) {
        const MUINT64 ullNeed = MUINT64(Size()) + n;
        if (ullNeed <= Capacity()) return MTRUE;
        const MUINT64 ullGrown = MUINT64(Capacity()) + Capacity() / 2;
        const MUINT64 ullWant = ullGrown > ullNeed ? ullGrown : ullNeed;
        return ullWant <= 0xFFFFFFFFull && Reserve(static_cast<MUINT32>(ullWant));
    }

    // Removes the record at position, moving the following ones down.
    void Erase(MUINT32 uiPosition) {
        const MUINT32 uiSize = Size();
        if (uiPosition >= uiSize) return;
        memmove(static_cast<void*>(m_poBegin + uiPosition), m_poBegin + uiPosition + 1,
                (uiSize - uiPosition - 1) * sizeof(T));
        --m_poEnd;
    }
    void Clear() { m_poEnd = m_poBegin; }
    void FreeStorage() {
        if (m_poBegin != nullptr && g_poAllocator != nullptr) g_poAllocator->Free(m_poBegin);
        m_poBegin = m_poEnd = m_poCapacity = nullptr;
    }

private:
    static T* Allocate(MUINT64 n) {
        const MUINT64 bytes = n * sizeof(T);
        if (bytes > 0xFFFFFFFFull || g_poAllocator == nullptr) return nullptr;
        return static_cast<T*>(g_poAllocator->Alloc(static_cast<MUINT32>(bytes)));
    }
    void Adopt(T* poNew, MUINT64 uiSize, MUINT64 uiCapacity) {
        if (m_poBegin != nullptr) g_poAllocator->Free(m_poBegin);
        m_poBegin = poNew;
        m_poEnd = poNew + uiSize;
        m_poCapacity = poNew + uiCapacity;
    }

    T* m_poBegin = nullptr;
    T* m_poEnd = nullptr;
    T* m_poCapacity = nullptr;
};
