#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>
#include <vector>
#include "Common/ICD/GLSLCompiler/Include/Common.h"
#include "Common/ICD/GLSLCompiler/Include/PoolAlloc.h"
#include "Common/ICD/GLSLCompiler/OSDependent/Linux/osinclude.h"
#include "GlslTestSupport.h"

extern "C" int __asan_address_is_poisoned(void const volatile* addr) __attribute__((weak));

namespace {

uintptr_t Addr(const void* pv) { return reinterpret_cast<uintptr_t>(pv); }

// The sanitizer builds take every pool page from the heap, so pools there
// have no chunks (the sanitized driver brings the sanitizer's runtime; this
// file itself may be compiled without the sanitizer).
bool PagesFromHeap() { return __asan_address_is_poisoned != nullptr; }

TEST(GlslMemoryPool, ConstructionRoundsPageAndAlignment) {
    // The page header is a pointer and a 32-bit count: 16 bytes on x86_64, so
    // the header room is 16 even for alignment 4 (it would be 8 with an
    // 8-byte header).
    static_assert(sizeof(TPoolPageHeader) == 16);
    struct Row {
        MUINT32 growth, align, pageBytes, alignBytes, headerBytes;
    };
    const Row rows[] = {
        {8192, 16, 8192, 16, 16},                                                      // the system's pools
        {100, 16, 4096, 16, 16},                                                       // growth below 4096 is raised
        {8192, 6, 8192, 4, 16},                                                        // low bits cleared: 4
        {8192, 0, 8192, 4, 16},                                                        // at least 4
        {8192, 3, 8192, 4, 16},   {8192, 32, 8192, 32, 32}, {8192, 24, 8192, 32, 32},  // next power of two
    };
    for (const Row& r : rows) {
        TMemoryPool pool(1, r.growth, r.align);
        EXPECT_EQ(pool.getPageBytes(), r.pageBytes) << r.growth;
        EXPECT_EQ(pool.getAlignBytes(), r.alignBytes) << r.align;
        EXPECT_EQ(pool.getPageHeaderBytes(), r.headerBytes) << r.align;
        EXPECT_EQ(pool.getPageOffset(), r.pageBytes) << "no current page";
    }
}

TEST(GlslMemoryPool, PageEdgesAndBlocks) {
    TMemoryPool pool(1, 8192, 16);
    pool.push();

    // 16 + 8176 = 8192: exactly one fresh page.
    void* pvFull = pool.allocate(8176);
    ASSERT_NE(pvFull, nullptr);
    EXPECT_EQ(pool.getPageOffset(), 8192u);
    EXPECT_EQ(Addr(pvFull) - Addr(pool.getActiveList()), 16u);
    EXPECT_EQ(pool.getActiveList()->pageCount, 1u);

    // One byte more needs a block of its own: 8193 bytes over two pages.
    void* pvBlock = pool.allocate(8177);
    ASSERT_NE(pvBlock, nullptr);
    EXPECT_EQ(pool.getActiveList()->pageCount, 2u);
    EXPECT_EQ(pool.getPageOffset(), 8192u) << "a block is never bump-allocated into";
    memset(pvBlock, 0xA5, 8177);

    // Small requests open a page; 1-byte requests are 16 apart; 0 bytes take no room.
    char* p1 = static_cast<char*>(pool.allocate(1));
    char* p2 = static_cast<char*>(pool.allocate(1));
    EXPECT_EQ(p2 - p1, 16);
    const MUINT32 uiOffset = pool.getPageOffset();
    pool.allocate(0);
    EXPECT_EQ(pool.getPageOffset(), uiOffset);

    EXPECT_EQ(pool.getAllocCount(), 5u);
    EXPECT_EQ(pool.getAllocBytes(), 8176u + 8177u + 2u);
    pool.popAll();
}

TEST(GlslMemoryPool, ZeroBytesWithoutACurrentPageOpenNone) {
    TMemoryPool pool(1, 8192, 16);
    pool.push();
    EXPECT_NE(pool.allocate(0), nullptr) << "null would read as an exhausted heap";
    EXPECT_EQ(pool.getPageOffset(), 8192u);
    EXPECT_EQ(pool.getActiveList(), nullptr);
    EXPECT_EQ(pool.getSpareList(), nullptr);
    EXPECT_EQ(pool.getAllocCount(), 1u);
    pool.popAll();
}

TEST(GlslMemoryPool, RequestNearFourGigabytesDoesNotWrap) {
    // 100 + 0xFFFFFFF0 wraps to 84 in 32 bits; it must not be served from the
    // current page. The held limit is lifted so that the heap alone decides.
    const MUINT64 ullLimit = TMemoryPool::getHeldLimit();
    TMemoryPool::setHeldLimit(~0ull);
    TMemoryPool pool(1, 8192, 16);
    pool.push();
    ASSERT_NE(pool.allocate(84), nullptr);
    const TPoolPageHeader* pPage = pool.getActiveList();
    void* pv = pool.allocate(0xFFFFFFF0u);
    if (pv != nullptr) {
        EXPECT_NE(pool.getActiveList(), pPage);
        EXPECT_EQ(pool.getActiveList()->pageCount, (0xFFFFFFF0ull + 16 + 8191) / 8192);
    } else {
        EXPECT_EQ(pool.getActiveList(), pPage);
    }
    EXPECT_EQ(pool.getCurrentPage(), pPage) << "served by a block or refused, never from the current page";
    EXPECT_EQ(pool.getPageOffset(), 16u + 96u);
    pool.popAll();
    TMemoryPool::setHeldLimit(ullLimit);
}

// The held limit refuses a page or block that would take the pool past it,
// leaves the pool as it was and marks the refusal; what a pop returns no
// longer counts.
TEST(GlslMemoryPool, HeldLimitRefusesAndPopsGiveBack) {
    const MUINT64 ullLimit = TMemoryPool::getHeldLimit();
    TMemoryPool::setHeldLimit(4 * 8192);
    TMemoryPool pool(1, 8192, 16);
    pool.push();
    EXPECT_EQ(pool.getHeldBytes(), 0u);
    for (int i = 0; i < 4; ++i) ASSERT_NE(pool.allocate(8000), nullptr) << i;
    EXPECT_EQ(pool.getHeldBytes(), 4u * 8192);
    EXPECT_FALSE(pool.refusedRequest());
    const TPoolPageHeader* pPage = pool.getActiveList();
    EXPECT_EQ(pool.allocate(8000), nullptr);
    EXPECT_EQ(pool.allocate(20000), nullptr) << "a block counts the pages it spans";
    EXPECT_TRUE(pool.refusedRequest());
    EXPECT_EQ(pool.getActiveList(), pPage);
    EXPECT_EQ(pool.getHeldBytes(), 4u * 8192);
    EXPECT_NE(pool.allocate(16), nullptr) << "room on the current page needs no new page";
    pool.clearRefusal();
    EXPECT_FALSE(pool.refusedRequest());
    pool.pop();
    EXPECT_EQ(pool.getHeldBytes(), 0u);
    pool.push();
    EXPECT_NE(pool.allocate(20000), nullptr);
    EXPECT_EQ(pool.getHeldBytes(), 3u * 8192);
    pool.popAll();
    TMemoryPool::setHeldLimit(ullLimit);
}

// Two pools that share the limit refuse what would take both together past
// it, and a refusal in one shows in the other; once the sharing ends (or one
// pool is gone), each counts on its own again.
TEST(GlslMemoryPool, SharedHeldLimitCountsBothPools) {
    const MUINT64 ullLimit = TMemoryPool::getHeldLimit();
    TMemoryPool::setHeldLimit(4 * 8192);
    TMemoryPool outer(1, 8192, 16);
    outer.push();
    for (int i = 0; i < 3; ++i) ASSERT_NE(outer.allocate(8000), nullptr) << i;
    {
        TMemoryPool nodes(0, 8192, 16);
        nodes.shareLimitWith(&outer);
        ASSERT_NE(nodes.allocate(8000), nullptr) << "the fourth page of the two";
        EXPECT_EQ(nodes.allocate(8000), nullptr) << "a fifth page of the two is past the limit";
        EXPECT_TRUE(nodes.refusedRequest());
        EXPECT_TRUE(outer.refusedRequest()) << "the compile sees the node pool's refusal";
        outer.clearRefusal();
        EXPECT_EQ(outer.allocate(8000), nullptr) << "the outer pool counts the node pool's page";
        EXPECT_TRUE(outer.refusedRequest());
        outer.clearRefusal();
        nodes.shareLimitWith(nullptr);
        EXPECT_NE(outer.allocate(8000), nullptr) << "unshared, the outer pool counts alone";
        nodes.shareLimitWith(&outer);
    }
    // The node pool's destructor ended the sharing: the outer pool holds 4 pages alone.
    EXPECT_EQ(outer.getHeldBytes(), 4u * 8192);
    outer.clearRefusal();
    outer.popAll();
    EXPECT_FALSE(outer.refusedRequest());
    TMemoryPool::setHeldLimit(ullLimit);
}

// A pool that does not keep its pages gives every page back at once and then
// hands over its whole chunks: each one chunk-aligned, present and still
// holding what was written. It takes back as many as it handed out, and
// carves its pages from them again.
TEST(GlslMemoryPool, ReleasedPoolHandsOverItsWholeChunks) {
    TMemoryPool* pPool = new TMemoryPool(0, 8192, 16);
    const MUINT32 uiRoom = pPool->getPageBytes() - pPool->getPageHeaderBytes();
    // Past the small first chunks: at least three whole chunks of pages, and a block.
    for (int i = 0; i < 1200; ++i) {
        void* pv = pPool->allocate(uiRoom);
        ASSERT_NE(pv, nullptr) << i;
        memset(pv, 0xA5, uiRoom);
    }
    ASSERT_NE(pPool->allocate(300000), nullptr);
    EXPECT_GT(pPool->getHeldBytes(), 0u);
    pPool->releaseAll();
    EXPECT_EQ(pPool->getHeldBytes(), 0u);
    EXPECT_EQ(pPool->getActiveList(), nullptr);
    std::vector<void*> taken;
    while (void* pv = pPool->takeChunk()) taken.push_back(pv);
    if (PagesFromHeap()) {
        EXPECT_TRUE(taken.empty()) << "heap pages make no chunks";
    } else {
        EXPECT_GE(taken.size(), 3u);
    }
    for (void* pv : taken) {
        EXPECT_EQ(Addr(pv) % kPoolChunkBytes, 0u);
        EXPECT_EQ(static_cast<MUINT8*>(pv)[8191], 0xA5) << "the pages are handed over as they are";
    }
    EXPECT_EQ(pPool->takeChunk(), nullptr);
    // Used again, the pool maps chunks of its own.
    ASSERT_NE(pPool->allocate(100), nullptr);
    // It takes back what it handed out, and no more.
    void* pvForeign = OS_MapPoolMemory(kPoolChunkBytes, kPoolChunkBytes);
    ASSERT_NE(pvForeign, nullptr);
    if (!taken.empty()) {
        EXPECT_TRUE(pPool->returnChunk(taken.back()));
        taken.pop_back();
        EXPECT_FALSE(pPool->returnChunk(nullptr));
    }
    for (size_t i = 0; i < taken.size(); ++i) EXPECT_TRUE(pPool->returnChunk(taken[i])) << i;
    EXPECT_FALSE(pPool->returnChunk(pvForeign)) << "every chunk it handed out is back";
    // The returned chunks serve the pool's pages again.
    pPool->releaseAll();
    const size_t cTaken = taken.size();
    taken.clear();
    while (void* pv = pPool->takeChunk()) taken.push_back(pv);
    EXPECT_GE(taken.size(), cTaken);
    for (void* pv : taken) EXPECT_TRUE(pPool->returnChunk(pv));
    delete pPool;
    OS_UnmapPoolMemory(pvForeign, kPoolChunkBytes);
}

// An emptied pool fills the same chunks again, the small first ones
// included, in the same order: its pages after releaseAll() are the pages
// it had, still holding what was written (fresh memory would be cleared).
TEST(GlslMemoryPool, ReleasedPoolFillsItsChunksAgain) {
    if (PagesFromHeap()) GTEST_SKIP() << "heap pages: no chunks";
    TMemoryPool pool(0, 8192, 16);
    const MUINT32 uiRoom = pool.getPageBytes() - pool.getPageHeaderBytes();
    // Through the chunks of 64 KiB to 1 MiB (248 pages) and into a whole one.
    constexpr size_t kSmallChunkPages = 248;
    std::vector<MUINT8*> first;
    for (int i = 0; i < 300; ++i) {
        first.push_back(static_cast<MUINT8*>(pool.allocate(uiRoom)));
        ASSERT_NE(first.back(), nullptr) << i;
        memset(first.back(), 0x3C, uiRoom);
    }
    for (int round = 0; round < 2; ++round) {
        pool.releaseAll();
        for (size_t i = 0; i < first.size(); ++i) {
            MUINT8* p = static_cast<MUINT8*>(pool.allocate(uiRoom));
            ASSERT_NE(p, nullptr) << round << " " << i;
            if (i < kSmallChunkPages) {
                EXPECT_EQ(p, first[i]) << round << " page " << i;
                EXPECT_TRUE(p[0] == 0x3C && p[uiRoom - 1] == 0x3C) << round << " page " << i << " is not fresh";
            }
            memset(p, 0x3C, uiRoom);
        }
    }
}

// A request that does not fit the rest of the current page gets a page of its
// own; the rest still serves the requests after it unless the new page has
// more room left, and a block leaves it alone. A mark taken then brings the
// same page and offset back.
TEST(GlslMemoryPool, TheRestOfAPageOutlivesALargerRequest) {
    TMemoryPool pool(1, 8192, 16);
    pool.push();
    char* pFirst = static_cast<char*>(pool.allocate(5000));  // 16 + 5000, rounded: 3168 left
    const TPoolPageHeader* pFirstPage = pool.getCurrentPage();
    ASSERT_EQ(Addr(pFirst) - Addr(pFirstPage), 16u);

    // 6000 bytes: a new page with 2176 left, so the first page stays current.
    char* pLarge = static_cast<char*>(pool.allocate(6000));
    EXPECT_NE(pool.getActiveList(), pFirstPage);
    EXPECT_EQ(Addr(pLarge) - Addr(pool.getActiveList()), 16u);
    EXPECT_EQ(pool.getCurrentPage(), pFirstPage);
    char* pAfter = static_cast<char*>(pool.allocate(3000));
    EXPECT_EQ(pAfter - pFirst, 5008) << "the rest of the first page";

    // A block keeps the current page and its offset.
    void* pvBlock = pool.allocate(20000);
    ASSERT_NE(pvBlock, nullptr);
    EXPECT_EQ(pool.getActiveList()->pageCount, 3u);
    char* pSmall = static_cast<char*>(pool.allocate(100));
    EXPECT_EQ(pSmall - pFirst, 5008 + 3008);

    // A mark taken while the current page is not the newest one.
    const MUINT32 uiOffset = pool.getPageOffset();
    pool.push();
    char* pMarked = static_cast<char*>(pool.allocate(16));
    EXPECT_NE(pool.getCurrentPage(), pFirstPage) << "a mark opens a fresh page";
    EXPECT_EQ(Addr(pMarked) - Addr(pool.getCurrentPage()), 16u);
    pool.pop();
    EXPECT_EQ(pool.getCurrentPage(), pFirstPage);
    EXPECT_EQ(pool.getPageOffset(), uiOffset);
    EXPECT_EQ(static_cast<char*>(pool.allocate(8)) - pFirst, 5008 + 3008 + 112);

    // A new page with more room than the rest takes over.
    char* pTakeOver = static_cast<char*>(pool.allocate(1000));
    EXPECT_EQ(pool.getCurrentPage(), pool.getActiveList());
    EXPECT_EQ(Addr(pTakeOver) - Addr(pool.getCurrentPage()), 16u);
    EXPECT_EQ(pool.getHeldBytes(), 3u * 8192 + 3u * 8192);
    pool.popAll();
    EXPECT_EQ(pool.getHeldBytes(), 0u);
    EXPECT_EQ(pool.getCurrentPage(), nullptr);
}

TEST(GlslMemoryPool, PushPopRecyclesPages) {
    TMemoryPool pool(1, 8192, 16);
    pool.push();
    char* pFirst = static_cast<char*>(pool.allocate(32));
    const TPoolPageHeader* pFirstPage = pool.getActiveList();
    const MUINT32 uiOffset = pool.getPageOffset();

    pool.push();
    // The current page is nearly empty, yet the mark opens a fresh page.
    char* pAfterMark = static_cast<char*>(pool.allocate(16));
    const TPoolPageHeader* pMarkedPage = pool.getActiveList();
    EXPECT_NE(pMarkedPage, pFirstPage);
    EXPECT_EQ(Addr(pAfterMark) - Addr(pMarkedPage), 16u);
    pool.allocate(9000);  // a block, freed at pop
    pool.allocate(8170);  // a second single page: 8170 bytes do not fit what the marked page has left

    pool.pop();
    EXPECT_EQ(pool.getActiveList(), pFirstPage);
    EXPECT_EQ(pool.getPageOffset(), uiOffset);
    size_t cSpare = 0;
    for (const TPoolPageHeader* p = pool.getSpareList(); p != nullptr; p = p->nextPage) {
        EXPECT_EQ(p->pageCount, 1u) << "blocks go back to the heap, never to the spare list";
        ++cSpare;
    }
    EXPECT_EQ(cSpare, 2u);

    // Bump allocation continues after the first allocation of the old page.
    char* pNext = static_cast<char*>(pool.allocate(8));
    EXPECT_EQ(pNext - pFirst, 32);

    // A new page comes from the spare list, not from the heap.
    const TPoolPageHeader* pSpareHead = pool.getSpareList();
    pool.allocate(8150);  // 56 + 8150 does not fit the current page
    EXPECT_EQ(pool.getActiveList(), pSpareHead);

    pool.popAll();
    EXPECT_EQ(pool.getActiveList(), nullptr);
    EXPECT_EQ(pool.getMarkCount(), 0u);
    pool.popAll();  // no marks: nothing happens
    pool.pop();
    EXPECT_EQ(pool.getActiveList(), nullptr);
}

// A large compile takes hundreds of pages and blocks of every size; each
// must be its own memory, whole, and come back at its pop. Odd page sizes
// keep their alignment.
TEST(GlslMemoryPool, ManyPagesAndLargeBlocksStayApartAndWhole) {
    for (MUINT32 uiGrowth : {8192u, 5000u, 65536u, 100000u}) {
        TMemoryPool pool(1, uiGrowth, 16);
        const MUINT32 uiRoom = pool.getPageBytes() - pool.getPageHeaderBytes();
        for (int round = 0; round < 2; ++round) {
            pool.push();
            struct Piece {
                MUINT8* p;
                MUINT32 n;
            };
            std::vector<Piece> pieces;
            // 600 whole pages, and blocks from just over a page to 3 MiB.
            for (int i = 0; i < 600; ++i) pieces.push_back({static_cast<MUINT8*>(pool.allocate(uiRoom)), uiRoom});
            for (MUINT32 n : {uiRoom + 1, 300000u, 1u << 20, 3u << 20, 2u << 20}) {
                pieces.push_back({static_cast<MUINT8*>(pool.allocate(n)), n});
            }
            for (size_t i = 0; i < pieces.size(); ++i) {
                ASSERT_NE(pieces[i].p, nullptr) << uiGrowth << " " << i;
                EXPECT_EQ(Addr(pieces[i].p) % 16, 0u) << uiGrowth << " " << i;
                memset(pieces[i].p, static_cast<int>(i & 0xFF), pieces[i].n);
            }
            for (size_t i = 0; i < pieces.size(); ++i) {
                const MUINT8* p = pieces[i].p;
                const MUINT32 n = pieces[i].n;
                const MUINT8 b = static_cast<MUINT8>(i & 0xFF);
                ASSERT_TRUE(p[0] == b && p[n / 2] == b && p[n - 1] == b) << uiGrowth << " piece " << i << " overlaps";
            }
            EXPECT_GE(pool.getHeldBytes(), 600ull * pool.getPageBytes() + (6u << 20));
            pool.pop();
            EXPECT_EQ(pool.getHeldBytes(), 0u);
        }
    }
}

// A pool that keeps its pages keeps its mapped blocks as well: the next
// compile's large arrays take the blocks of the last one, the same size or
// up to twice as large, instead of fresh memory. A kept block counts all its
// pages, so it is not taken when they would pass the limit; a pool that
// does not keep its pages gives its blocks back at the pop.
TEST(GlslMemoryPool, KeptPoolTakesItsLargeBlocksAgain) {
    if (PagesFromHeap()) GTEST_SKIP() << "heap pages: every block is a heap block";
    const MUINT64 ullLimit = TMemoryPool::getHeldLimit();
    TMemoryPool pool(1, 8192, 16);
    const MUINT64 ullPage = pool.getPageBytes();
    pool.push();
    MUINT8* pLarge = static_cast<MUINT8*>(pool.allocate(1u << 20));  // 129 pages with its header
    MUINT8* pSmall = static_cast<MUINT8*>(pool.allocate(300000));    // 37 pages
    ASSERT_TRUE(pLarge != nullptr && pSmall != nullptr);
    memset(pLarge, 0x5A, 1u << 20);
    memset(pSmall, 0xC3, 300000);
    EXPECT_EQ(pool.getHeldBytes(), (129u + 37u) * ullPage);
    pool.pop();
    EXPECT_EQ(pool.getHeldBytes(), 0u);
    size_t cKept = 0;
    for (const TPoolPageHeader* p = pool.getSpareBlocks(); p != nullptr; p = p->nextPage) ++cKept;
    EXPECT_EQ(cKept, 2u);

    struct Case {
        MUINT32 bytes;
        MUINT64 limitPages;  // 0: the usual limit
        MUINT8* expected;    // null: a block of its own
        MUINT64 heldPages;
    };
    const Case cases[] = {
        {1u << 20, 0, pLarge, 129},  // the same size: the same block
        {300000, 0, pSmall, 37},     // the other one
        {600000, 0, pLarge, 129},    // 74 pages: the larger block, counted whole
        {200000, 0, pSmall, 37},     // 25 pages: the smaller one, not the larger
        {100000, 0, nullptr, 13},    // 13 pages: both are more than twice as large
        {600000, 100, nullptr, 74},  // the larger block would pass the limit
    };
    for (const Case& c : cases) {
        TMemoryPool::setHeldLimit(c.limitPages != 0 ? c.limitPages * ullPage : ullLimit);
        pool.push();
        MUINT8* p = static_cast<MUINT8*>(pool.allocate(c.bytes));
        ASSERT_NE(p, nullptr) << c.bytes;
        if (c.expected != nullptr)
            EXPECT_EQ(p, c.expected) << c.bytes;
        else
            EXPECT_TRUE(p != pLarge && p != pSmall) << c.bytes;
        EXPECT_FALSE(pool.refusedRequest()) << c.bytes;
        EXPECT_EQ(pool.getHeldBytes(), c.heldPages * ullPage) << c.bytes;
        memset(p, 0x11, c.bytes);
        pool.pop();
        EXPECT_EQ(pool.getHeldBytes(), 0u) << c.bytes;
    }
    TMemoryPool::setHeldLimit(ullLimit);

    TMemoryPool unkept(0, 8192, 16);
    unkept.push();
    ASSERT_NE(unkept.allocate(1u << 20), nullptr);
    unkept.pop();
    EXPECT_EQ(unkept.getSpareBlocks(), nullptr);
}

TEST(GlslMemoryPool, PoolWithoutKeptPagesFreesThemItself) {
    // Run under the sanitizers, this shows the destructor returns active pages.
    TMemoryPool* pPool = new TMemoryPool(0, 4096, 8);
    pPool->allocate(100);
    pPool->allocate(5000);
    delete pPool;
}

using GlslThreadPool = GlslPoolTest;

TEST_F(GlslThreadPool, CreatingTwiceKeepsOnePoolWithOneMark) {
    TMemoryPool* pPool = GetThreadMemoryPool();
    const size_t cMarks = pPool->getMarkCount();  // the thread's mark and the test's
    CreateThreadMemoryPool();
    EXPECT_EQ(GetThreadMemoryPool(), pPool);
    EXPECT_EQ(pPool->getMarkCount(), cMarks);
    EXPECT_EQ(cMarks, 2u);
}

TEST_F(GlslThreadPool, StringsAndContainersFollowTheirAdapterPool) {
    TMemoryPool* pThreadPool = GetThreadMemoryPool();
    TString sThread("a string longer than the small-string buffer");
    EXPECT_EQ(sThread.get_allocator().getPool(), pThreadPool);

    TMemoryPool other(1, 8192, 16);
    other.push();
    SetThreadMemoryPool(&other);
    TString sOther("text made while another pool is current, long enough");
    TVector<int> v;
    v.push_back(1);
    TString sCopy(sThread);  // copy construction records the source's pool
    SetThreadMemoryPool(pThreadPool);

    EXPECT_EQ(sOther.get_allocator().getPool(), &other);
    EXPECT_EQ(v.get_allocator().getPool(), &other);
    EXPECT_EQ(sCopy.get_allocator().getPool(), pThreadPool);
    EXPECT_NE(TPoolAdapter<char>(other), TPoolAdapter<char>(*pThreadPool));
    EXPECT_EQ(TPoolAdapter<char>(), TPoolAdapter<int>(*pThreadPool));

    // Assignment copies the text into the target's own pool.
    sThread = sOther;
    EXPECT_EQ(sThread.get_allocator().getPool(), pThreadPool);
    EXPECT_EQ(sThread, sOther);
    EXPECT_NE(sThread.data(), sOther.data());
    other.popAll();
    EXPECT_EQ(sThread, "text made while another pool is current, long enough");
}

TEST_F(GlslThreadPool, PoolObjectsComeFromTheThreadPool) {
    struct Pooled {
        GLSL_POOL_OBJECT
        int iValue = 7;
    };
    TMemoryPool* pPool = GetThreadMemoryPool();
    const MUINT32 uiCount = pPool->getAllocCount();
    Pooled* p = new Pooled;
    EXPECT_EQ(p->iValue, 7);
    EXPECT_EQ(pPool->getAllocCount(), uiCount + 1);
    delete p;  // runs the destructor only; the memory stays until the pop
    EXPECT_EQ(PoolNew(size_t(1) << 33), nullptr) << "sizes past 32 bits fail";
}

}  // namespace
