// The translator's storage: a block pool that every text and list node of one
// translation comes from and that is released as a whole, and a growable
// array over the process allocator for the translator's outputs.
#pragma once

#include <string.h>

#include "core/runtime/GlobalAllocator.h"

// A bump allocator over blocks from the process allocator. Nothing is freed
// one by one; FreeAll (and the destructor) give every block back.
class ArbPool {
public:
    // An alignment of 0, below 4 or not a power of two gives that of a
    // pointer; a block size of 0, below 11 or not a multiple of the alignment
    // gives 65536.
    static constexpr MUINT32 kDefaultAlignment = alignof(void*);
    ArbPool(MUINT32 uiBlockSize = 0, MUINT32 uiAlignment = 0);
    virtual ~ArbPool();

    void* Allocate(size_t size);
    void* AllocateZeroed(size_t count, size_t size);
    void* Reallocate(void* old, size_t oldSize, size_t newSize);
    void FreeAll();

    // Copies a NUL-terminated text (or its first n bytes) into the pool.
    char* CopyText(const char* text);
    char* CopyText(const char* text, size_t n);

    bool OutOfMemory() const { return outOfMemory; }
    void ClearOutOfMemory() { outOfMemory = false; }
    MUINT32 BlockSize() const { return blockSize; }

    ArbPool(const ArbPool&) = delete;
    ArbPool& operator=(const ArbPool&) = delete;

private:
    struct BlockHeader {
        BlockHeader* next;
        void* base;  // what the allocator returned
    };
    size_t Aligned(size_t size) const { return (size + alignMask) & ~static_cast<size_t>(alignMask); }

    BlockHeader* blocks = nullptr;
    char* next = nullptr;
    char* end = nullptr;
    MUINT32 blockSize;
    MUINT32 alignMask;
    bool outOfMemory = false;
};

// A growable array of trivially copyable elements whose storage comes from
// the process allocator. Growth reports failure instead of aborting.
template <class T>
class ArbArray {
public:
    ArbArray() = default;
    ~ArbArray() { Release(); }
    ArbArray(const ArbArray&) = delete;
    ArbArray& operator=(const ArbArray&) = delete;

    bool Reserve(MUINT32 n) {
        if (n <= capacity) return true;
        const size_t bytes = static_cast<size_t>(n) * sizeof(T);
        if (bytes > 0xFFFFFFFFu || g_poAllocator == nullptr) return false;
        T* fresh = static_cast<T*>(g_poAllocator->Alloc(static_cast<MUINT32>(bytes)));
        if (fresh == nullptr) return false;
        if (count != 0) memcpy(static_cast<void*>(fresh), items, count * sizeof(T));
        if (items != nullptr) g_poAllocator->Free(items);
        items = fresh;
        capacity = n;
        return true;
    }
    bool Push(const T& v) {
        if (count == capacity && !Reserve(capacity < 4 ? 4 : capacity * 2)) return false;
        items[count++] = v;
        return true;
    }
    // Takes n elements as held; n must not pass the reserved capacity.
    void SetSize(MUINT32 n) { count = n; }
    void Release() {
        if (items != nullptr && g_poAllocator != nullptr) g_poAllocator->Free(items);
        items = nullptr;
        count = capacity = 0;
    }

    MUINT32 Size() const { return count; }
    bool Empty() const { return count == 0; }
    T& operator[](MUINT32 i) { return items[i]; }
    const T& operator[](MUINT32 i) const { return items[i]; }
    T* Data() { return items; }
    const T* Data() const { return items; }
    T* begin() { return items; }
    T* end() { return items + count; }
    const T* begin() const { return items; }
    const T* end() const { return items + count; }

private:
    T* items = nullptr;
    MUINT32 count = 0;
    MUINT32 capacity = 0;
};
