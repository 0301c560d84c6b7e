// Containers of the back end's IR in the compiling thread's pool.
//
// Every record of one compile lives in the thread's TMemoryPool and goes with
// it; nothing is freed one by one. Unlike the standard containers over the
// pool adapter, these report a pool that has run dry as a failing result, so
// every step that grows one can fail cleanly instead of reaching the
// compiler's recovery point.
#pragma once

#include <stddef.h>
#include <string.h>
#include <new>
#include <type_traits>
#include <utility>

#include "core/runtime/MTypes.h"
#include "Common/ICD/GLSLCompiler/Include/PoolAlloc.h"

// Allocates and constructs a T in the calling thread's pool; null when the
// pool has no memory (nothing is constructed then).
template <class T, class... Args>
inline T* IrPoolNew(Args&&... args) {
    void* pv = PoolNew(sizeof(T));
    return pv != nullptr ? ::new (pv) T(std::forward<Args>(args)...) : nullptr;
}

// The pool the group nodes of the unit being compiled come from: a pool of
// their own, given back once the passes have run (null: the thread's pool).
inline thread_local TMemoryPool* t_pIrNodePool = nullptr;

// Allocates and constructs a group node in the node pool (or, without one,
// in the thread's pool); null when the pool has no memory.
template <class T, class... Args>
inline T* IrNodePoolNew(Args&&... args) {
    TMemoryPool* const pPool = t_pIrNodePool;
    void* pv = pPool != nullptr ? pPool->allocate(static_cast<MUINT32>(sizeof(T))) : PoolNew(sizeof(T));
    return pv != nullptr ? ::new (pv) T(std::forward<Args>(args)...) : nullptr;
}

// A growable array of trivially copyable records in a pool. The capacity goes
// 1, 2, 4, ...; a grown array is copied and the old storage stays in the pool.
template <class T>
class IrPoolVector {
    static_assert(std::is_trivially_copyable_v<T>, "records are moved by copying their bytes");

public:
    IrPoolVector() : pool(GetThreadMemoryPool()) {}
    explicit IrPoolVector(TMemoryPool* pPool) : pool(pPool) {}

    IrPoolVector(const IrPoolVector&) = delete;
    IrPoolVector& operator=(const IrPoolVector&) = delete;

    MUINT32 size() const { return count; }
    bool empty() const { return count == 0; }
    T* data() { return items; }
    const T* data() const { return items; }
    T& operator[](MUINT32 i) { return items[i]; }
    const T& operator[](MUINT32 i) const { return items[i]; }
    T* begin() { return items; }
    T* end() { return items + count; }
    const T* begin() const { return items; }
    const T* end() const { return items + count; }
    T& back() { return items[count - 1]; }
    const T& back() const { return items[count - 1]; }
    TMemoryPool* getPool() const { return pool; }

    // Room for at least n records; false when the pool cannot give it.
    bool reserve(MUINT32 n) {
        if (n <= capacity) return true;
        MUINT32 uiNew = capacity == 0 ? 1 : capacity;
        while (uiNew < n) {
            if (uiNew > 0x7FFFFFFFu) return false;
            uiNew *= 2;
        }
        const size_t cb = static_cast<size_t>(uiNew) * sizeof(T);
        if (pool == nullptr || cb > 0xFFFFFFFFu) return false;
        void* pv = pool->allocate(static_cast<MUINT32>(cb));
        if (pv == nullptr) return false;
        if (count != 0) memcpy(pv, items, static_cast<size_t>(count) * sizeof(T));
        items = static_cast<T*>(pv);
        capacity = uiNew;
        return true;
    }

    bool pushBack(const T& value) {
        if (count == capacity && !reserve(count + 1)) return false;
        items[count++] = value;
        return true;
    }
    // Exactly n records, those beyond the old size left for the caller to
    // write; false when the pool cannot give the room.
    bool resizeForWriting(MUINT32 n) {
        if (!reserve(n)) return false;
        count = n;
        return true;
    }

    // Inserts before position i (0 <= i <= size); false when the pool fails.
    bool insert(MUINT32 i, const T& value) {
        if (i > count) return false;
        if (count == capacity && !reserve(count + 1)) return false;
        memmove(static_cast<void*>(items + i + 1), items + i, static_cast<size_t>(count - i) * sizeof(T));
        items[i] = value;
        ++count;
        return true;
    }

    // Removes entry i (i < size), keeping the order of the rest.
    T erase(MUINT32 i) {
        T old = items[i];
        memmove(static_cast<void*>(items + i), items + i + 1, static_cast<size_t>(count - i - 1) * sizeof(T));
        --count;
        return old;
    }

    void popBack() { --count; }
    void clear() { count = 0; }
    // Forgets the storage (it stays in the pool); the array is empty after.
    void reset() {
        items = nullptr;
        count = 0;
        capacity = 0;
    }

private:
    TMemoryPool* pool;
    T* items = nullptr;
    MUINT32 count = 0;
    MUINT32 capacity = 0;
};

// A growable array of trivially copyable records in segments of 2^kShift
// records each, for the arrays that grow to millions of records: growing
// never copies the records, so the pool holds the records once instead of
// every smaller copy that doubling leaves behind, and a record's address stays
// valid while the array grows. Only the table of segments doubles. clear()
// keeps the segments for the next fill.
template <class T, MUINT32 kShift = 6>
class IrPoolSegmentedVector {
    static_assert(std::is_trivially_copyable_v<T>, "records are written by assignment and never destroyed");
    static_assert(kShift >= 1 && kShift <= 16, "segments of 2 to 65536 records");
    static_assert(sizeof(T) <= 0xFFFFFFFFu >> kShift, "a segment is one pool request");
    static constexpr MUINT32 kSegmentRecords = 1u << kShift;
    static constexpr MUINT32 kSegmentMask = kSegmentRecords - 1;

public:
    IrPoolSegmentedVector() : segments(GetThreadMemoryPool()) {}
    explicit IrPoolSegmentedVector(TMemoryPool* pPool) : segments(pPool) {}

    IrPoolSegmentedVector(const IrPoolSegmentedVector&) = delete;
    IrPoolSegmentedVector& operator=(const IrPoolSegmentedVector&) = delete;

    MUINT32 size() const { return count; }
    bool empty() const { return count == 0; }
    T& operator[](MUINT32 i) { return segments[i >> kShift][i & kSegmentMask]; }
    const T& operator[](MUINT32 i) const { return segments[i >> kShift][i & kSegmentMask]; }
    T& back() { return (*this)[count - 1]; }
    const T& back() const { return (*this)[count - 1]; }

    // False when the pool cannot give a new segment, or when the count would
    // pass 2^32 - 1; the array is unchanged then.
    bool pushBack(const T& value) {
        if (count == 0xFFFFFFFFu) return false;
        if ((count >> kShift) == segments.size()) {
            TMemoryPool* const pPool = segments.getPool();
            void* pv = pPool != nullptr ? pPool->allocate(static_cast<MUINT32>(sizeof(T) * kSegmentRecords)) : nullptr;
            if (pv == nullptr || !segments.pushBack(static_cast<T*>(pv))) return false;
        }
        (*this)[count++] = value;
        return true;
    }

    void popBack() { --count; }
    void clear() { count = 0; }

private:
    IrPoolVector<T*> segments;
    MUINT32 count = 0;
};

// An ordered map with unique keys over a sorted pool array. Keys arrive in
// ascending order in nearly every use (register numbers are handed out in
// order), which the insertion tests first. Value addresses stay valid until
// the next insertion or erasure.
template <class K, class V>
class IrSortedMap {
public:
    struct Entry {
        K key;
        V value;
    };

    IrSortedMap() = default;
    explicit IrSortedMap(TMemoryPool* pPool) : entries(pPool) {}

    MUINT32 size() const { return entries.size(); }
    bool empty() const { return entries.empty(); }
    Entry* begin() { return entries.begin(); }
    Entry* end() { return entries.end(); }
    const Entry* begin() const { return entries.begin(); }
    const Entry* end() const { return entries.end(); }
    Entry& at(MUINT32 i) { return entries[i]; }
    const Entry& at(MUINT32 i) const { return entries[i]; }

    V* find(const K& key) {
        const MUINT32 i = lowerBound(key);
        return i < entries.size() && !(key < entries[i].key) ? &entries[i].value : nullptr;
    }
    const V* find(const K& key) const { return const_cast<IrSortedMap*>(this)->find(key); }
    bool contains(const K& key) const { return find(key) != nullptr; }

    // The value under key; when absent, a new entry holding fresh is made
    // first. Null when that entry cannot be allocated. *pbInserted (if
    // given) tells whether the entry is new.
    V* findOrInsert(const K& key, const V& fresh, bool* pbInserted = nullptr) {
        const MUINT32 i = lowerBound(key);
        const bool bPresent = i < entries.size() && !(key < entries[i].key);
        if (pbInserted != nullptr) *pbInserted = !bPresent;
        if (bPresent) return &entries[i].value;
        if (!entries.insert(i, Entry{key, fresh})) return nullptr;
        return &entries[i].value;
    }

    // Removes the entry under key; false when there is none.
    bool erase(const K& key) {
        const MUINT32 i = lowerBound(key);
        if (i >= entries.size() || key < entries[i].key) return false;
        entries.erase(i);
        return true;
    }

    void clear() { entries.clear(); }

    // Position of the first entry whose key is not less than key.
    MUINT32 lowerBound(const K& key) const {
        MUINT32 n = entries.size();
        if (n == 0 || entries[n - 1].key < key) return n;  // the common append
        MUINT32 lo = 0;
        while (lo < n) {
            const MUINT32 mid = lo + (n - lo) / 2;
            if (entries[mid].key < key) {
                lo = mid + 1;
            } else {
                n = mid;
            }
        }
        return lo;
    }

private:
    IrPoolVector<Entry> entries;
};
