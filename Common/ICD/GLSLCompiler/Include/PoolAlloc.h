// The compiler's memory pool: a bump allocator over whole pages that frees
// nothing item by item. Everything one compilation makes (strings, types,
// symbols, tree nodes) comes from the compiling thread's pool and goes back
// at once when the compilation pops its mark.
#pragma once

#include <stddef.h>
#include <vector>
#include "core/runtime/MTypes.h"

// Header at the start of every page and every oversized block.
struct TPoolPageHeader {
    TPoolPageHeader* nextPage;  // next entry of the same list, null at the end
    MUINT32 pageCount;          // 1 for a page; pages spanned by a block, rounded up
};

// A position in the pool, restored by pop().
struct TPoolMark {
    MUINT32 pageOffset;
    TPoolPageHeader* activePage;   // head of the active list when pushed, may be null
    TPoolPageHeader* currentPage;  // the page bump-allocated from when pushed, may be null
};

class TMemoryPool {
public:
    // keepsActivePages: the destructor leaves the pages in use alone (empty the
    // pool with popAll() first). growthIncrement: wanted page size, at least
    // 4096. allocationAlignment: rounded to a power of two, at least 4.
    TMemoryPool(MBOOL keepsActivePages, MUINT32 growthIncrement, MUINT32 allocationAlignment);
    ~TMemoryPool();

    TMemoryPool(const TMemoryPool&) = delete;
    TMemoryPool& operator=(const TMemoryPool&) = delete;

    // n bytes aligned to alignBytes within their page, or null when the heap
    // has no memory left. Memory is not cleared. Inline for the common case,
    // room on the current page: the compiler allocates for nearly every
    // object it makes.
    //
    // A request that does not fit what is left of the current page takes a
    // new page, which becomes the current one only when it has at least as
    // much room left; a block leaves the current page as it is. So the rest
    // of a page is not thrown away each time a large record comes between
    // small ones (a long program's segments of SSA records between its
    // nodes, for one).
    void* allocate(MUINT32 n) {
        const MUINT64 ullEnd = static_cast<MUINT64>(pageOffset) + n;
        if (currentPage == nullptr || ullEnd > pageBytes) return allocateAnyCase(n);
        allocCount += 1;
        allocBytes += n;  // a statistic; wraps harmlessly
        void* pv = reinterpret_cast<MUINT8*>(currentPage) + pageOffset;
        pageOffset = static_cast<MUINT32>((ullEnd + alignMask) & ~static_cast<MUINT64>(alignMask));
        if (pageOffset > pageBytes) pageOffset = pageBytes;
        return pv;
    }

    void push();    // records a mark; the next allocation opens a fresh page
    void pop();     // returns everything allocated since the last mark
    void popAll();  // pops every mark

    MUINT32 getPageBytes() const { return pageBytes; }
    MUINT32 getAlignBytes() const { return alignBytes; }
    MUINT32 getPageHeaderBytes() const { return pageHeaderBytes; }
    // The offset of the next allocation in the current page (page size: no room).
    MUINT32 getPageOffset() const { return pageOffset; }
    const TPoolPageHeader* getCurrentPage() const { return currentPage; }
    MUINT32 getAllocCount() const { return allocCount; }
    MUINT32 getAllocBytes() const { return allocBytes; }
    size_t getMarkCount() const { return marks.size(); }
    const TPoolPageHeader* getActiveList() const { return activeList; }
    const TPoolPageHeader* getSpareList() const { return spareList; }
    const TPoolPageHeader* getSpareBlocks() const { return spareBlocks; }

    // Bytes of the pages and blocks on the active list (a block counts the
    // pages it spans): what the marks still hold.
    MUINT64 getHeldBytes() const { return heldBytes; }
    // True when a request found no memory (the heap's or the limit's) since
    // the last clearRefusal().
    MBOOL refusedRequest() const { return refused; }
    void clearRefusal() { refused = MFALSE; }
    // The most that one pool holds at a time, for every pool of the process:
    // a compile that needs more fails with a clear message instead of taking
    // the machine's memory.
    static void setHeldLimit(MUINT64 ullBytes);
    static MUINT64 getHeldLimit();
    // Two pools of one compile count against the limit together: each one's
    // requests see the bytes both hold, and a refusal in either shows in
    // both. Null ends the sharing (on both sides); so does the destructor.
    void shareLimitWith(TMemoryPool* pOther);

    // For a pool that does not keep its active pages: gives back every page
    // and block at once (the marks too), keeping its chunks for its next
    // pages. takeChunk() then hands over one of them of kPoolChunkBytes
    // at a time, its pages present and not cleared: the caller owns it from
    // then on. Null when none is left (and in the builds whose pages come
    // from the heap). returnChunk() takes such a chunk back (false, the
    // caller keeps it, once the pool has as many as it handed over), so the
    // pool never holds more than it held itself.
    void releaseAll();
    void* takeChunk();
    bool returnChunk(void* pvChunk);

private:
    // Every case of allocate(), a new page or block included.
    void* allocateAnyCase(MUINT32 n);
    // A single page not yet used, or null; and the return of a page or block
    // to where it came from.
    TPoolPageHeader* newPage();
    TPoolPageHeader* newBlock(MUINT64 ullPages, MUINT64 ullBytes);
    bool mappedBlock(MUINT64 ullPages) const;
    void releasePage(TPoolPageHeader* pPage);
    void releasePages(TPoolPageHeader*& rpList);
    // A mapped block given back by pop() that fits ullPages (the smallest of
    // those at most twice as large), taken off the list; null when none does.
    TPoolPageHeader* takeSpareBlock(MUINT64 ullPages);

    // Address space that single pages are carved from, one chunk after the
    // other: a large compile then costs a few mappings instead of a heap
    // block and a run of page faults per page. Small blocks come from the C
    // heap, large ones are mapped on their own.
    struct TPoolChunk {
        void* base;
        size_t bytes;
    };
    std::vector<TPoolChunk> chunks;
    MUINT8* chunkCursor = nullptr;  // the next page of the last chunk
    size_t chunkLeft = 0;           // bytes left after the cursor
    size_t pageStride = 0;          // the distance of two pages in a chunk; 0: pages come from the heap

    MBOOL keepsActivePages;
    MUINT32 pageBytes;
    MUINT32 alignBytes;
    MUINT32 alignMask;
    MUINT32 pageHeaderBytes;
    MUINT32 pageOffset;
    TPoolPageHeader* spareList;
    // A pool that keeps its pages keeps its mapped blocks too: a compile's
    // large arrays come back at its pop, and the next compile's arrays of
    // the same sizes take them again instead of fresh memory the kernel
    // must clear. pageCount stays the block's own size.
    TPoolPageHeader* spareBlocks = nullptr;
    TPoolPageHeader* activeList;
    TPoolPageHeader* currentPage = nullptr;  // on the active list, or null
    std::vector<TPoolMark> marks;
    MUINT32 allocCount;
    MUINT32 allocBytes;
    MUINT64 heldBytes = 0;
    MBOOL refused = MFALSE;
    TMemoryPool* limitPartner = nullptr;
    std::vector<void*> freeChunks;  // whole chunks no page is carved from
    // The smaller chunks releaseAll() gave back, kept for the next pages
    // (one of each size, 64 KiB to 1 MiB): a pool emptied after every unit
    // of a compile would otherwise map and clear them again each time.
    std::vector<TPoolChunk> smallChunks;
    size_t handedOut = 0;           // chunks takeChunk() gave and returnChunk() did not take back
};

// The size and alignment of the pool's largest chunks, the ones takeChunk()
// hands over.
inline constexpr size_t kPoolChunkBytes = size_t(2) << 20;

// The held limit of every pool unless set otherwise: 3 GiB, several times
// what a few megabytes of straight-line source need.
inline constexpr MUINT64 kPoolHeldLimit = 3ull << 30;

// The calling thread's pool record, held in the thread's ThreadPoolSlot.
struct TThreadPoolRecord {
    TMemoryPool* pool;
    TMemoryPool* nodePool;  // made at its first use, with the pool's life
};

MBOOL AllocatePoolIndex();       // creates ThreadPoolSlot; true when valid
MBOOL ReleasePoolIndex();        // deletes ThreadPoolSlot
MBOOL CreateThreadMemoryPool();  // record and pool with one mark, unless present; false without memory
void DestroyThreadMemoryPool();  // pops and frees the pool and the record
TMemoryPool* GetThreadMemoryPool();
void SetThreadMemoryPool(TMemoryPool* pPool);
// The calling thread's pool for the back end's group nodes (a pool that does
// not keep its active pages, emptied after each unit), made at the first
// call; null when the thread has no pool record or no memory is left.
TMemoryPool* GetThreadNodePool();
// Gives a whole chunk back to the calling thread's node pool, which handed
// it out (takeChunk); false, and the caller keeps it, when the thread has no
// such pool or that pool has its chunks back already.
MBOOL ReturnThreadNodeChunk(void* pvChunk);

// Allocation from the calling thread's current pool; null when out of memory.
void* PoolNew(size_t n);

// The pool could not give memory: an internal fault "out of memory in the
// compiler's pool" (see InternalAssert.h). Under the recovery point that the
// compiler interface holds it does not return; otherwise it answers null.
void* PoolExhausted();

// Standard-container allocator over a TMemoryPool. Made without an argument
// it records the calling thread's current pool. Deallocation does nothing.
template <class T>
class TPoolAdapter {
public:
    typedef T value_type;

    TPoolAdapter() : pool(GetThreadMemoryPool()) {}
    explicit TPoolAdapter(TMemoryPool& rPool) : pool(&rPool) {}
    template <class U>
    TPoolAdapter(const TPoolAdapter<U>& other) : pool(other.getPool()) {}

    T* allocate(size_t n) {
        void* pv = pool != nullptr && n <= 0xFFFFFFFFu / sizeof(T) ? pool->allocate(static_cast<MUINT32>(n * sizeof(T)))
                                                                   : nullptr;
        return static_cast<T*>(pv != nullptr ? pv : PoolExhausted());
    }
    void deallocate(T*, size_t) {}

    TMemoryPool* getPool() const { return pool; }

    template <class U>
    bool operator==(const TPoolAdapter<U>& other) const {
        return pool == other.getPool();
    }
    template <class U>
    bool operator!=(const TPoolAdapter<U>& other) const {
        return pool != other.getPool();
    }

private:
    TMemoryPool* pool;
};

// Makes a class's objects live in the calling thread's pool: new takes the
// bytes from the pool, delete frees nothing (destructors still run).
#define GLSL_POOL_OBJECT                                                          \
    static void* operator new(size_t n) noexcept { return PoolNew(n); }           \
    static void* operator new(size_t, void* pvPlace) noexcept { return pvPlace; } \
    static void operator delete(void*) {}                                         \
    static void operator delete(void*, void*) {}
