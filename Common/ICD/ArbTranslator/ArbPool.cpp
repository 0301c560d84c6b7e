/*
 * Serves requests by moving next through the current block; when one does not fit, Allocate
 * fetches a block from the process allocator and links it into the list that FreeAll walks to give
 * everything back. Reallocate and the copying methods get their memory through Allocate. A failed
 * Allocate sets a flag that stays set until ClearOutOfMemory or FreeAll.
 */
#include "Common/ICD/ArbTranslator/ArbPool.h"

#include <stdint.h>

namespace {
// Clearing the lowest set bit leaves 0 only for a single-bit n: 8 & 7 is 0, but 12 & 11 is 8.
bool IsPowerOfTwo(MUINT32 n) { return n != 0 && (n & (n - 1)) == 0; }
}  // namespace

ArbPool::ArbPool(MUINT32 uiBlockSize, MUINT32 uiAlignment) {
    // By default the natural alignment of pointers: list nodes hold them.
    const MUINT32 alignment = (uiAlignment < 4 || !IsPowerOfTwo(uiAlignment)) ? kDefaultAlignment : uiAlignment;
    alignMask = alignment - 1;
    // Needs alignMask set first: with a mask of 7, 100 leaves 4 and becomes 65536, while 104 is
    // kept.
    blockSize = (uiBlockSize < 11 || (uiBlockSize & alignMask) != 0) ? 65536 : uiBlockSize;
}

ArbPool::~ArbPool() { FreeAll(); }

void* ArbPool::Allocate(size_t size) {
    const size_t aligned = Aligned(size);
    if (aligned < size) {  // the size wrapped
        outOfMemory = true;
        return nullptr;
    }
    if (next != nullptr && aligned <= static_cast<size_t>(end - next)) {
        void* p = next;
        next += aligned;
        return p;
    }
    // Room for the header, its own alignment, the alignment slack and the
    // request itself.
    const size_t need = sizeof(BlockHeader) + alignof(BlockHeader) - 1 + alignMask + aligned;
    // With 8-byte pointers and default alignment the overhead is 16 + 7 + 7 = 30 bytes, so with
    // 65536-byte blocks a request of 65504 shares a block (65534) and one of 65512 gets its own
    // (65542).
    const bool own = need >= blockSize;
    const size_t bytes = own ? need : blockSize;
    if (bytes > 0xFFFFFFFFu || g_poAllocator == nullptr) {
        outOfMemory = true;
        return nullptr;
    }
    char* base = static_cast<char*>(g_poAllocator->Alloc(static_cast<MUINT32>(bytes)));
    if (base == nullptr) {
        outOfMemory = true;
        return nullptr;
    }
    const uintptr_t headerAt = (reinterpret_cast<uintptr_t>(base) + alignof(BlockHeader) - 1) &
                               ~static_cast<uintptr_t>(alignof(BlockHeader) - 1);
    BlockHeader* header = reinterpret_cast<BlockHeader*>(headerAt);
    header->base = base;
    header->next = blocks;
    blocks = header;
    const uintptr_t dataAt = (headerAt + sizeof(BlockHeader) + alignMask) & ~static_cast<uintptr_t>(alignMask);
    char* data = reinterpret_cast<char*>(dataAt);
    if (!own) {
        // The new block becomes current; a block of its own leaves the
        // current one current.
        next = data + aligned;
        end = base + bytes;
    }
    return data;
}

void* ArbPool::AllocateZeroed(size_t count, size_t size) {
    if (size != 0 && count > SIZE_MAX / size) return nullptr;
    void* p = Allocate(count * size);
    if (p != nullptr) memset(p, 0, count * size);
    return p;
}

void* ArbPool::Reallocate(void* old, size_t oldSize, size_t newSize) {
    char* const oldAt = static_cast<char*>(old);
    const size_t oldAligned = Aligned(oldSize);
    // The last allocation of the current block is taken back first.
    const bool last = oldAt != nullptr && oldAt + oldAligned == next;
    if (last) next = oldAt;
    void* p = Allocate(newSize);
    if (p == nullptr) {
        // Restores the claim, or the next request would overwrite the caller's old bytes.
        if (last) next = oldAt + oldAligned;
        return nullptr;
    }
    // If the last allocation could be resized in place, p equals old and the bytes are already
    // there.
    if (oldAt != nullptr && p != old) {
        const size_t n = oldAligned < Aligned(newSize) ? oldAligned : Aligned(newSize);
        memmove(p, old, n);
    }
    return p;
}

void ArbPool::FreeAll() {
    while (blocks != nullptr) {
        BlockHeader* header = blocks;
        // Read before Free, because the header lies inside the block being freed.
        blocks = header->next;
        if (g_poAllocator != nullptr) g_poAllocator->Free(header->base);
    }
    next = end = nullptr;
    outOfMemory = false;
}

char* ArbPool::CopyText(const char* text, size_t n) {
    char* copy = static_cast<char*>(Allocate(n + 1));
    if (copy == nullptr) return nullptr;
    memcpy(copy, text, n);
    copy[n] = '\0';
    return copy;
}

char* ArbPool::CopyText(const char* text) { return CopyText(text, strlen(text)); }
