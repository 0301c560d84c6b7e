#include "Common/ICD/GLSLCompiler/Include/PoolAlloc.h"

#include <stdio.h>
#include <stddef.h>
#include <stdlib.h>
#include <atomic>
#include <mutex>
#include <new>
#include "Common/ICD/GLSLCompiler/Include/InternalAssert.h"
#include "Common/ICD/GLSLCompiler/OSDependent/Linux/osinclude.h"

namespace {

OS_TLSIndex s_ThreadPoolSlot = OS_INVALID_TLS_INDEX;

// The record the calling thread last put in its slot, with the slot's
// generation at that time: the compiler looks up its pool for every pooled
// object and string it makes, and reading the slot is a library call. A copy
// from an older generation (the slot was freed or made again since) is not
// used; the slot itself is read instead.
struct TRecordCopy {
    TThreadPoolRecord* record;
    MUINT32 generation;
};
thread_local TRecordCopy t_RecordCopy = {nullptr, 0};
std::atomic<MUINT32> s_SlotGeneration{1};

bool SetThreadRecord(TThreadPoolRecord* pRecord) {
    if (!OS_SetTLSValue(s_ThreadPoolSlot, pRecord)) return false;
    t_RecordCopy = {pRecord, s_SlotGeneration.load(std::memory_order_relaxed)};
    return true;
}

TThreadPoolRecord* ThreadRecord() {
    const TRecordCopy copy = t_RecordCopy;
    if (copy.record != nullptr && copy.generation == s_SlotGeneration.load(std::memory_order_relaxed))
        return copy.record;
    return static_cast<TThreadPoolRecord*>(OS_GetTLSValue(s_ThreadPoolSlot));
}

// Blocks (and, in the builds with the address sanitizer, pages) come from
// the C heap; null when it is exhausted.
TPoolPageHeader* HeapPage(size_t cb) { return static_cast<TPoolPageHeader*>(malloc(cb)); }

// Single pages are carved from chunks of address space whose sizes double
// from kFirstChunkBytes to kLargestChunkBytes, so a small compile maps
// little. The largest chunks are aligned to their size and can be backed by
// huge pages. Pages larger than kLargestStride come from the heap.
constexpr size_t kFirstChunkBytes = 64u << 10;
constexpr size_t kLargestChunkBytes = kPoolChunkBytes;
constexpr size_t kLargestStride = 64u << 10;
constexpr size_t kSystemPageBytes = 4096;
// Blocks from this size on (the arrays of a large compile) are mapped as
// chunks are, instead of taken from the heap.
constexpr MUINT64 kMappedBlockBytes = 256u << 10;
size_t MappedBlockBytes(MUINT64 ullBytes) {
    return static_cast<size_t>((ullBytes + kSystemPageBytes - 1) & ~static_cast<MUINT64>(kSystemPageBytes - 1));
}

#if defined(__SANITIZE_ADDRESS__)
// Each page stays a heap block of its own, so the sanitizer reports a write
// past the end of a page.
constexpr bool kPagesFromChunks = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kPagesFromChunks = false;
#else
constexpr bool kPagesFromChunks = true;
#endif
#else
constexpr bool kPagesFromChunks = true;
#endif

// Chunks of the largest size that destroyed pools gave back, kept for the
// next pools of the process: each compile has a pool of its own, and one
// after a large compile then reuses the memory instead of having the kernel
// clear fresh pages. The kernel may take the kept pages back when it needs
// memory. At most kKeptChunkLimit chunks (64 MiB) are kept: a process that
// compiled one very large program once should not look 500 MB larger for
// the rest of its life.
constexpr size_t kKeptChunkLimit = 32;
std::mutex s_keptChunkLock;
void* s_apvKeptChunks[kKeptChunkLimit];
size_t s_cKeptChunks = 0;

void* TakeKeptChunk() {
    std::lock_guard<std::mutex> guard(s_keptChunkLock);
    return s_cKeptChunks != 0 ? s_apvKeptChunks[--s_cKeptChunks] : nullptr;
}

bool KeepChunk(void* pv) {
    std::lock_guard<std::mutex> guard(s_keptChunkLock);
    if (s_cKeptChunks == kKeptChunkLimit) return false;
    OS_ReleasePoolPagesLazily(pv, kLargestChunkBytes);
    s_apvKeptChunks[s_cKeptChunks++] = pv;
    return true;
}

std::atomic<MUINT64> s_ullHeldLimit{kPoolHeldLimit};

// What a request of 0 bytes gets while the pool has no current page: an
// address that is not null and is never accessed.
alignas(16) MUINT8 s_aucNoRoom[16];

}  // namespace

TMemoryPool::TMemoryPool(MBOOL bKeepsActivePages, MUINT32 growthIncrement, MUINT32 allocationAlignment)
    : keepsActivePages(bKeepsActivePages),
      pageBytes(growthIncrement < 4096 ? 4096 : growthIncrement),
      spareList(nullptr),
      activeList(nullptr),
      allocCount(0),
      allocBytes(0) {
    pageOffset = pageBytes;
    MUINT32 a = allocationAlignment & ~3u;
    if (a <= 3) a = 4;
    // Smallest power of two not below a; a is at most 2^32 - 4, so cap the
    // doubling at 2^31 instead of letting it wrap to 0.
    MUINT32 p = 2;
    while (p < a && p < 0x80000000u) p <<= 1;
    alignBytes = p;
    alignMask = alignBytes - 1;
    // Room for the page header at the start of every page and block, rounded
    // up to the alignment (16 bytes for the x86_64 header with alignment 16).
    pageHeaderBytes = static_cast<MUINT32>((sizeof(TPoolPageHeader) + alignMask) & ~static_cast<size_t>(alignMask));
    // Pages in a chunk start on 64-byte bounds, as heap blocks start on 16.
    const size_t cbStride = (static_cast<size_t>(pageBytes) + 63) & ~static_cast<size_t>(63);
    if (kPagesFromChunks && cbStride <= kLargestStride) pageStride = cbStride;
}

TMemoryPool::~TMemoryPool() {
    shareLimitWith(nullptr);
    // Pages still in use stay mapped when the pool leaves them alone.
    const bool bKeepChunks = keepsActivePages && activeList != nullptr;
    if (!keepsActivePages) releasePages(activeList);
    releasePages(spareList);
    releasePages(spareBlocks);
    if (!bKeepChunks) {
        for (const TPoolChunk& c : chunks) {
            if (c.bytes != kLargestChunkBytes || !KeepChunk(c.base)) OS_UnmapPoolMemory(c.base, c.bytes);
        }
    }
    for (void* pv : freeChunks) {
        if (!KeepChunk(pv)) OS_UnmapPoolMemory(pv, kLargestChunkBytes);
    }
    for (const TPoolChunk& c : smallChunks) OS_UnmapPoolMemory(c.base, c.bytes);
}

TPoolPageHeader* TMemoryPool::newPage() {
    if (pageStride == 0) return HeapPage(pageBytes);
    if (chunkLeft < pageStride) {
        const size_t cbChunk =
            chunks.empty()
                ? kFirstChunkBytes
                : (chunks.back().bytes >= kLargestChunkBytes / 2 ? kLargestChunkBytes : chunks.back().bytes * 2);
        const size_t cbAlign = cbChunk == kLargestChunkBytes ? kLargestChunkBytes : kSystemPageBytes;
        void* pv = nullptr;
        if (cbChunk == kLargestChunkBytes && !freeChunks.empty()) {
            pv = freeChunks.back();
            freeChunks.pop_back();
        } else if (cbChunk == kLargestChunkBytes) {
            pv = TakeKeptChunk();
        } else {
            for (size_t i = 0; i < smallChunks.size(); ++i) {
                if (smallChunks[i].bytes != cbChunk) continue;
                pv = smallChunks[i].base;
                smallChunks[i] = smallChunks.back();
                smallChunks.pop_back();
                break;
            }
        }
        if (pv == nullptr) pv = OS_MapPoolMemory(cbChunk, cbAlign);
        if (pv == nullptr) return nullptr;
        chunks.push_back(TPoolChunk{pv, cbChunk});
        chunkCursor = static_cast<MUINT8*>(pv);
        chunkLeft = cbChunk;
    }
    TPoolPageHeader* pPage = reinterpret_cast<TPoolPageHeader*>(chunkCursor);
    chunkCursor += pageStride;
    chunkLeft -= pageStride;
    return pPage;
}

bool TMemoryPool::mappedBlock(MUINT64 ullPages) const {
    return pageStride != 0 && ullPages * pageBytes >= kMappedBlockBytes;
}

TPoolPageHeader* TMemoryPool::newBlock(MUINT64 ullPages, MUINT64 ullBytes) {
    if (!mappedBlock(ullPages)) return HeapPage(static_cast<size_t>(ullBytes));
    const size_t cb = MappedBlockBytes(ullPages * pageBytes);
    return static_cast<TPoolPageHeader*>(
        OS_MapPoolMemory(cb, cb >= kLargestChunkBytes ? kLargestChunkBytes : kSystemPageBytes));
}

void TMemoryPool::releasePage(TPoolPageHeader* pPage) {
    if (pPage->pageCount > 1 && mappedBlock(pPage->pageCount)) {
        OS_UnmapPoolMemory(pPage, MappedBlockBytes(static_cast<MUINT64>(pPage->pageCount) * pageBytes));
    } else if (pPage->pageCount > 1 || pageStride == 0) {
        free(pPage);
    }
    // A chunk's pages go with their chunk.
}

TPoolPageHeader* TMemoryPool::takeSpareBlock(MUINT64 ullPages) {
    TPoolPageHeader** ppBest = nullptr;
    for (TPoolPageHeader** pp = &spareBlocks; *pp != nullptr; pp = &(*pp)->nextPage) {
        const MUINT64 ullHas = (*pp)->pageCount;
        if (ullHas < ullPages || ullHas > 2 * ullPages) continue;
        if (ppBest == nullptr || ullHas < (*ppBest)->pageCount) ppBest = pp;
        if (ullHas == ullPages) break;
    }
    if (ppBest == nullptr) return nullptr;
    TPoolPageHeader* pBlock = *ppBest;
    *ppBest = pBlock->nextPage;
    return pBlock;
}

void* TMemoryPool::allocateAnyCase(MUINT32 n) {
    allocCount += 1;
    allocBytes += n;  // a statistic; wraps harmlessly

    // A request of 0 bytes takes no room: without a current page it opens none.
    if (currentPage == nullptr && n == 0) return s_aucNoRoom;

    // Sizes are summed in 64 bits so that no request near 4 GiB can wrap
    // into a small one.
    const MUINT64 ullEnd = static_cast<MUINT64>(pageOffset) + n;
    if (currentPage != nullptr && ullEnd <= pageBytes) {
        void* pv = reinterpret_cast<MUINT8*>(currentPage) + pageOffset;
        pageOffset = static_cast<MUINT32>((ullEnd + alignMask) & ~static_cast<MUINT64>(alignMask));
        if (pageOffset > pageBytes) pageOffset = pageBytes;
        return pv;
    }

    const MUINT64 ullWithHeader = static_cast<MUINT64>(n) + pageHeaderBytes;
    const MUINT64 ullPages = ullWithHeader > pageBytes ? (ullWithHeader + pageBytes - 1) / pageBytes : 1;
    const MUINT64 ullShared = limitPartner != nullptr ? limitPartner->heldBytes : 0;
    if (heldBytes + ullShared + ullPages * pageBytes > s_ullHeldLimit.load(std::memory_order_relaxed)) {
        refused = MTRUE;
        if (limitPartner != nullptr) limitPartner->refused = MTRUE;
        return nullptr;
    }
    if (ullWithHeader > pageBytes) {
        // A kept block of about the size serves first; it counts all the
        // pages it spans, so it is taken only within the limit.
        MUINT64 ullBlockPages = ullPages;
        TPoolPageHeader* pBlock = spareBlocks != nullptr ? takeSpareBlock(ullPages) : nullptr;
        if (pBlock != nullptr) {
            ullBlockPages = pBlock->pageCount;
            if (heldBytes + ullShared + ullBlockPages * pageBytes > s_ullHeldLimit.load(std::memory_order_relaxed)) {
                pBlock->nextPage = spareBlocks;
                spareBlocks = pBlock;
                pBlock = nullptr;
                ullBlockPages = ullPages;
            }
        }
        if (pBlock == nullptr) pBlock = newBlock(ullPages, ullWithHeader);
        if (pBlock == nullptr) {
            refused = MTRUE;
            return nullptr;
        }
        pBlock->nextPage = activeList;
        pBlock->pageCount = static_cast<MUINT32>(ullBlockPages);
        heldBytes += ullBlockPages * pageBytes;
        activeList = pBlock;
        // A block is never bump-allocated into; the current page stays.
        return reinterpret_cast<MUINT8*>(pBlock) + pageHeaderBytes;
    }

    TPoolPageHeader* pPage = spareList;
    if (pPage != nullptr) {
        spareList = pPage->nextPage;
    } else {
        pPage = newPage();
        if (pPage == nullptr) {
            refused = MTRUE;
            return nullptr;
        }
    }
    pPage->nextPage = activeList;
    pPage->pageCount = 1;
    heldBytes += pageBytes;
    activeList = pPage;
    MUINT32 uiOffset = static_cast<MUINT32>((ullWithHeader + alignMask) & ~static_cast<MUINT64>(alignMask));
    if (uiOffset > pageBytes) uiOffset = pageBytes;
    // The page with more room left serves the next requests (the new one
    // when both have the same). Both lie above the last mark: after a push
    // the current page has no room, so the first new page always takes over.
    if (currentPage == nullptr || uiOffset <= pageOffset) {
        currentPage = pPage;
        pageOffset = uiOffset;
    }
    return reinterpret_cast<MUINT8*>(pPage) + pageHeaderBytes;
}

void TMemoryPool::push() {
    marks.push_back(TPoolMark{pageOffset, activeList, currentPage});
    pageOffset = pageBytes;
}

void TMemoryPool::pop() {
    if (marks.empty()) return;
    const TPoolMark& m = marks.back();
    pageOffset = m.pageOffset;
    currentPage = m.currentPage;  // on the list below the mark, so it stays
    while (activeList != m.activePage) {
        TPoolPageHeader* pPage = activeList;
        activeList = pPage->nextPage;
        const MUINT64 ullHeld = static_cast<MUINT64>(pPage->pageCount) * pageBytes;
        heldBytes = ullHeld < heldBytes ? heldBytes - ullHeld : 0;
        if (pPage->pageCount > 1 && keepsActivePages && mappedBlock(pPage->pageCount)) {
            pPage->nextPage = spareBlocks;
            spareBlocks = pPage;
        } else if (pPage->pageCount > 1) {
            releasePage(pPage);
        } else {
            pPage->nextPage = spareList;
            spareList = pPage;
        }
    }
    marks.pop_back();
}

void TMemoryPool::popAll() {
    while (!marks.empty()) pop();
}

void TMemoryPool::shareLimitWith(TMemoryPool* pOther) {
    if (pOther == this) return;
    if (limitPartner != nullptr) limitPartner->limitPartner = nullptr;
    limitPartner = pOther;
    if (pOther == nullptr) return;
    if (pOther->limitPartner != nullptr) pOther->limitPartner->limitPartner = nullptr;
    pOther->limitPartner = this;
}

// Releases every page of a list, which is left empty.
void TMemoryPool::releasePages(TPoolPageHeader*& rpList) {
    while (rpList != nullptr) {
        TPoolPageHeader* pNext = rpList->nextPage;
        releasePage(rpList);
        rpList = pNext;
    }
}

void TMemoryPool::releaseAll() {
    if (keepsActivePages) return;
    releasePages(activeList);
    releasePages(spareList);
    releasePages(spareBlocks);
    marks.clear();
    currentPage = nullptr;
    pageOffset = pageBytes;
    heldBytes = 0;
    // Every chunk serves the next pages: the whole ones can also be handed
    // over, the smaller ones start the next fill as they started this one.
    for (const TPoolChunk& c : chunks) {
        if (c.bytes == kLargestChunkBytes)
            freeChunks.push_back(c.base);
        else
            smallChunks.push_back(c);
    }
    chunks.clear();
    chunkCursor = nullptr;
    chunkLeft = 0;
}

void* TMemoryPool::takeChunk() {
    if (freeChunks.empty()) return nullptr;
    void* pv = freeChunks.back();
    freeChunks.pop_back();
    ++handedOut;
    return pv;
}

bool TMemoryPool::returnChunk(void* pvChunk) {
    if (pvChunk == nullptr || handedOut == 0) return false;
    freeChunks.push_back(pvChunk);
    --handedOut;
    return true;
}

void TMemoryPool::setHeldLimit(MUINT64 ullBytes) { s_ullHeldLimit.store(ullBytes, std::memory_order_relaxed); }

MUINT64 TMemoryPool::getHeldLimit() { return s_ullHeldLimit.load(std::memory_order_relaxed); }

MBOOL AllocatePoolIndex() {
    s_SlotGeneration.fetch_add(1, std::memory_order_relaxed);
    s_ThreadPoolSlot = OS_AllocTLSIndex();
    return s_ThreadPoolSlot != OS_INVALID_TLS_INDEX ? MTRUE : MFALSE;
}

MBOOL ReleasePoolIndex() {
    s_SlotGeneration.fetch_add(1, std::memory_order_relaxed);
    return OS_FreeTLSIndex(s_ThreadPoolSlot) ? MTRUE : MFALSE;
}

MBOOL CreateThreadMemoryPool() {
    if (OS_GetTLSValue(s_ThreadPoolSlot) != nullptr) return MTRUE;
    void* pvPool = malloc(sizeof(TMemoryPool));
    void* pvRecord = malloc(sizeof(TThreadPoolRecord));
    if (pvPool == nullptr || pvRecord == nullptr) {
        free(pvPool);
        free(pvRecord);
        PoolExhausted();
        return MFALSE;
    }
    TMemoryPool* pPool = ::new (pvPool) TMemoryPool(MTRUE, 8192, 16);
    TThreadPoolRecord* pRecord = ::new (pvRecord) TThreadPoolRecord{pPool, nullptr};
    if (!SetThreadRecord(pRecord)) {
        pPool->~TMemoryPool();
        free(pvPool);
        free(pvRecord);
        return MFALSE;
    }
    pPool->push();
    return MTRUE;
}

void DestroyThreadMemoryPool() {
    TThreadPoolRecord* pRecord = ThreadRecord();
    if (pRecord == nullptr) return;
    if (pRecord->pool != nullptr) {
        pRecord->pool->popAll();
        pRecord->pool->~TMemoryPool();
        free(pRecord->pool);
    }
    if (pRecord->nodePool != nullptr) {
        pRecord->nodePool->~TMemoryPool();
        free(pRecord->nodePool);
    }
    free(pRecord);
    SetThreadRecord(nullptr);
}

TMemoryPool* GetThreadMemoryPool() {
    TThreadPoolRecord* pRecord = ThreadRecord();
    if (!GLSL_ASSERT(pRecord != nullptr)) return nullptr;
    return pRecord->pool;
}

void SetThreadMemoryPool(TMemoryPool* pPool) {
    TThreadPoolRecord* pRecord = ThreadRecord();
    if (!GLSL_ASSERT(pRecord != nullptr)) return;
    pRecord->pool = pPool;
}

TMemoryPool* GetThreadNodePool() {
    if (s_ThreadPoolSlot == OS_INVALID_TLS_INDEX) return nullptr;
    TThreadPoolRecord* pRecord = ThreadRecord();
    if (pRecord == nullptr) return nullptr;
    if (pRecord->nodePool == nullptr) {
        void* pv = malloc(sizeof(TMemoryPool));
        if (pv == nullptr) return nullptr;
        pRecord->nodePool = ::new (pv) TMemoryPool(MFALSE, 8192, 16);
    }
    return pRecord->nodePool;
}

MBOOL ReturnThreadNodeChunk(void* pvChunk) {
    if (s_ThreadPoolSlot == OS_INVALID_TLS_INDEX) return MFALSE;
    TThreadPoolRecord* pRecord = ThreadRecord();
    if (pRecord == nullptr || pRecord->nodePool == nullptr) return MFALSE;
    return pRecord->nodePool->returnChunk(pvChunk) ? MTRUE : MFALSE;
}

void* PoolNew(size_t n) {
    if (n > 0xFFFFFFFFu) return nullptr;
    TMemoryPool* pPool = GetThreadMemoryPool();
    return pPool != nullptr ? pPool->allocate(static_cast<MUINT32>(n)) : nullptr;
}

void* PoolExhausted() {
    GlslInternalFault("out of memory in the compiler's pool");
    return nullptr;
}
