#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

#include "core/mm/MmRegion.h"
#include "tests/kernel_mm/MmFixture.h"

namespace {

struct AllocatorScope {
    AllocatorScope() { GlobalAllocator::Acquire(); }
    ~AllocatorScope() { GlobalAllocator::Release(); }
};

// Checks every invariant of a heap; the blocks in `live` must be exactly the
// blocks in use, each with the request it was made for.
struct Want {
    MUINT32 size, align;
};
void CheckHeap(MmHeapRegion& h, const std::map<MmHeapBlock*, Want>& live) {
    MUINT64 at = 0, freeBytes = 0;
    std::size_t used = 0, freeCount = 0;
    for (MmHeapBlock* b = h.FirstByAddress(); b; b = h.NextByAddress(b)) {
        ASSERT_EQ(b->m_uiOffset, at) << "blocks must touch";
        ASSERT_GT(b->m_uiSize, 0u);
        at += b->m_uiSize;
        if (b->m_uiState == MM_BLOCK_FREE) {
            ++freeCount;
            freeBytes += b->m_uiSize;
            ASSERT_EQ(b->m_uiRequested, b->m_uiSize);
            ASSERT_EQ(live.count(b), 0u);
        } else {
            ASSERT_EQ(b->m_uiState, MM_BLOCK_IN_USE);
            auto it = live.find(b);
            ASSERT_NE(it, live.end()) << "a block in use that nobody holds";
            ++used;
            ASSERT_EQ(b->m_uiAddress % it->second.align, 0u) << "alignment";
            ASSERT_GE(b->m_uiAddress, b->m_uiOffset);
            ASSERT_LE(MUINT64(b->m_uiAddress) + it->second.size, MUINT64(b->m_uiOffset) + b->m_uiSize);
            ASSERT_EQ(b->m_uiRequested, it->second.size);
            if (h.m_uiFlags & MM_REGION_HAS_GPU) ASSERT_EQ(b->m_uiGpu, b->m_uiAddress + h.m_uiGpuBase);
        }
    }
    ASSERT_EQ(at, h.m_uiSize) << "blocks must cover the region";
    ASSERT_EQ(used, live.size());
    ASSERT_EQ(freeBytes, h.FreeBytes());
    std::size_t listed = 0;
    MUINT32 last = 0xFFFFFFFF;
    for (MmHeapBlock* b = h.FirstFree(); b; b = h.NextFree(b)) {
        ASSERT_EQ(b->m_uiState, MM_BLOCK_FREE);
        ASSERT_LE(b->m_uiSize, last) << "free list out of order";
        last = b->m_uiSize;
        ++listed;
    }
    ASSERT_EQ(listed, freeCount);
}

TEST(MmHeapRegion, RandomisedAgainstAModel) {
    AllocatorScope scope;
    const MUINT32 kSize = 16u << 20;
    for (MUINT32 gran : {16u, 256u, 4096u}) {
        SCOPED_TRACE(gran);
        MBOOL ok = 0;
        MmHeapRegion h(&ok, &ok, MM_REGION_HAS_GPU, 0x80000000, nullptr, kSize, gran);
        ASSERT_EQ(ok, MTRUE);
        std::mt19937 rng(1234 + gran);
        std::map<MmHeapBlock*, Want> live;
        std::vector<MmHeapBlock*> order;
        const MUINT32 flagSet[] = {0, MM_HEAP_TOP_DOWN, MM_HEAP_HIGHEST, MM_HEAP_LOWEST,
                                   MM_HEAP_TOP_DOWN | MM_HEAP_LOWEST};
        for (int step = 0; step < 12000; ++step) {
            unsigned op = rng() % 10;
            if (op < 5 || order.empty()) {
                MUINT32 align = 1u << (rng() % 14);
                MUINT32 size = 1 + rng() % ((rng() % 4 == 0) ? (1u << 20) : 8192u);
                MmHeapRequest req = {size, align, 0, 0, flagSet[rng() % 5], 0};
                if (op == 4) {  // fixed offset, anywhere
                    req.m_uiFlags = MM_HEAP_AT_OFFSET;
                    req.m_uiOffset = rng() % kSize;
                    req.m_uiAlignment = 1;
                    align = 1;
                }
                MUINT32 freeBefore = h.FreeBytes(), largest = h.LargestFree();
                MmHeapBlock* b = h.Allocate(req);
                if (b) {
                    ASSERT_EQ(live.count(b), 0u);
                    live[b] = {size, align};
                    order.push_back(b);
                    if (req.m_uiFlags & MM_HEAP_AT_OFFSET) {
                        ASSERT_EQ(b->m_uiAddress, req.m_uiOffset);
                    }
                } else {
                    ASSERT_EQ(h.FreeBytes(), freeBefore) << "a failed allocation changes nothing";
                    if (!(req.m_uiFlags & MM_HEAP_AT_OFFSET))
                        ASSERT_LT(largest, MUINT64(size)) << "refused although the largest block fits";
                }
            } else {
                std::size_t i = rng() % order.size();
                MmHeapBlock* b = order[i];
                order[i] = order.back();
                order.pop_back();
                live.erase(b);
                b->Release();
            }
            CheckHeap(h, live);
            if (HasFatalFailure()) return;
        }
        for (MmHeapBlock* b : order) h.Free(b);
        live.clear();
        CheckHeap(h, live);
        ASSERT_NE(h.FirstFree(), nullptr);
        EXPECT_EQ(h.FirstFree()->m_uiSize, kSize) << "everything merges back";
        EXPECT_EQ(h.NextFree(h.FirstFree()), nullptr);
    }
}

MmHeapBlock* Alloc(MmHeapRegion& h, MUINT32 size, MUINT32 align, MUINT32 flags = 0, MUINT32 at = 0) {
    MmHeapRequest req = {size, align, 0, 0, flags, at};
    return h.Allocate(req);
}

// The block a request is carved from, by the rules read off the address
// list alone: the largest free block must hold the request; a plain request
// takes a largest block, a highest (lowest) one the free block of the highest
// (lowest) offset that holds an aligned piece of the size.
TEST(MmHeapRegion, ChoicesAreTheRulesBlocksOnAFragmentedHeap) {
    AllocatorScope scope;
    const MUINT32 kSize = 64u << 20;
    MBOOL ok = 0;
    MmHeapRegion h(&ok, nullptr, MM_REGION_HAS_GPU, 0, nullptr, kSize, 256);
    ASSERT_EQ(ok, MTRUE);
    std::mt19937 rng(99);
    std::vector<MmHeapBlock*> held;
    for (MmHeapBlock* b = Alloc(h, 256 * (1 + rng() % 64), 256); b != nullptr;
         b = Alloc(h, 256 * (1 + rng() % 64), 256))
        held.push_back(b);
    std::size_t released = 0;
    for (std::size_t i = 0; i < held.size(); i += 3, ++released) held[i]->Release();
    ASSERT_GT(released, 2000u) << "a few thousand free blocks";
    struct Extent {
        MUINT64 begin, end;
    };
    auto fits = [](const MmHeapBlock* b, MUINT32 size, MUINT32 align) {
        const MUINT64 start = (MUINT64(b->m_uiOffset) + align - 1) & ~MUINT64(align - 1);
        return start + size <= MUINT64(b->m_uiOffset) + b->m_uiSize;
    };
    for (int i = 0; i < 4000; ++i) {
        const MUINT32 flags[] = {0, MM_HEAP_HIGHEST, MM_HEAP_LOWEST, MM_HEAP_HIGHEST | MM_HEAP_TOP_DOWN};
        const MUINT32 flag = flags[rng() % 4];
        const MUINT32 size = 1 + rng() % (256 * 48), align = 1u << (rng() % 16);
        MUINT32 largest = 0;
        const MmHeapBlock* want = nullptr;
        for (MmHeapBlock* b = h.FirstByAddress(); b != nullptr; b = h.NextByAddress(b)) {
            if (b->m_uiState != MM_BLOCK_FREE) continue;
            largest = std::max(largest, b->m_uiSize);
            if ((flag & MM_HEAP_LOWEST) && want == nullptr && fits(b, size, align)) want = b;
            if ((flag & MM_HEAP_HIGHEST) && fits(b, size, align)) want = b;
        }
        const MmHeapBlock* first = h.FirstFree();
        ASSERT_NE(first, nullptr);
        ASSERT_EQ(first->m_uiSize, largest);
        if (!fits(first, size, align))
            want = nullptr;
        else if (flag == 0)
            want = first;
        const Extent chosen =
            want != nullptr ? Extent{want->m_uiOffset, MUINT64(want->m_uiOffset) + want->m_uiSize} : Extent{0, 0};
        MmHeapBlock* b = Alloc(h, size, align, flag);
        ASSERT_EQ(b != nullptr, want != nullptr) << "request " << size << "/" << align << " flags " << flag;
        if (b == nullptr) continue;
        EXPECT_GE(b->m_uiOffset, chosen.begin) << "flags " << flag;
        EXPECT_LE(MUINT64(b->m_uiOffset) + b->m_uiSize, chosen.end) << "flags " << flag;
        if (rng() % 2) b->Release();  // the rest stay in use until the heap goes
    }
}

TEST(MmHeapRegion, InitialisationAndRequestChecks) {
    AllocatorScope scope;
    struct Case {
        MUINT32 size, gran;
        MBOOL ok;
    } cases[] = {
        {0, 16, MTRUE}, {1024, 3, MFALSE}, {1000, 16, MFALSE}, {1024, 0, MFALSE}, {1024, 1024, MTRUE},
    };
    for (const Case& c : cases) {
        MBOOL ok = 0;
        MmHeapRegion h(&ok, nullptr, 0, 0, nullptr, c.size, c.gran);
        EXPECT_EQ(ok, c.ok) << c.size << "/" << c.gran;
    }
    MBOOL ok = 0;
    MmHeapRegion empty(&ok, nullptr, 0, 0, nullptr, 0, 16);
    EXPECT_EQ(empty.FirstFree(), nullptr);
    EXPECT_EQ(empty.LargestFree(), 0u);
    EXPECT_EQ(Alloc(empty, 1, 1), nullptr);
    EXPECT_EQ(empty.Init(), MFALSE);  // runs once

    MmHeapRegion h(&ok, nullptr, 0, 0, nullptr, 1024, 16);
    EXPECT_EQ(Alloc(h, 16, 0), nullptr);
    EXPECT_EQ(Alloc(h, 16, 12), nullptr);
    EXPECT_EQ(Alloc(h, 0xFFFFFFFF, 1), nullptr);
    EXPECT_EQ(Alloc(h, 8, 1, MM_HEAP_AT_OFFSET, 1020), nullptr);  // passes the end
    MmHeapBlock* whole = Alloc(h, 1024, 1);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(h.FirstFree(), nullptr);
    EXPECT_EQ(h.FreeBytes(), 0u);
    h.Free(whole);
    h.Free(whole);  // not in use any more: ignored
    EXPECT_EQ(h.LargestFree(), 1024u);
    EXPECT_EQ(h.FreeBytes(), 1024u);
}

TEST(MmHeapRegion, PlacementRules) {
    AllocatorScope scope;
    MBOOL ok = 0;
    MmHeapRegion h(&ok, nullptr, MM_REGION_HAS_GPU | MM_REGION_HAS_CPU, 0x1000, reinterpret_cast<MUINT8*>(0x500000),
                   1024, 16);
    // Top-down 100 bytes at alignment 256: [768, 1024) remains in use.
    MmHeapBlock* top = Alloc(h, 100, 256, MM_HEAP_TOP_DOWN);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->m_uiOffset, 768u);
    EXPECT_EQ(top->m_uiSize, 256u);
    EXPECT_EQ(top->m_uiAddress, 768u);
    EXPECT_EQ(top->m_uiGpu, 0x1000u + 768);
    EXPECT_EQ(top->m_pvCpu, reinterpret_cast<MUINT8*>(0x500000 + 768));
    EXPECT_EQ(h.LargestFree(), 768u);

    // A free block that exceeds the request by no more than the granularity goes whole.
    MmHeapBlock* a = Alloc(h, 760, 1);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->m_uiSize, 768u);
    EXPECT_EQ(a->m_uiRequested, 760u);
    h.Free(a);
    h.Free(top);

    // Three neighbours freed middle, left, right merge into one.
    MmHeapBlock* l = Alloc(h, 256, 1, MM_HEAP_AT_OFFSET, 0);
    MmHeapBlock* m = Alloc(h, 256, 1, MM_HEAP_AT_OFFSET, 256);
    MmHeapBlock* r = Alloc(h, 512, 1, MM_HEAP_AT_OFFSET, 512);
    ASSERT_TRUE(l && m && r);
    h.Free(m);
    h.Free(l);
    h.Free(r);
    ASSERT_NE(h.FirstFree(), nullptr);
    EXPECT_EQ(h.FirstFree()->m_uiSize, 1024u);
    EXPECT_EQ(h.NextFree(h.FirstFree()), nullptr);

    // With the highest-offset flag the top block wins even when a larger one lies lower.
    MmHeapBlock* gap = Alloc(h, 64, 1, MM_HEAP_AT_OFFSET, 768);
    ASSERT_NE(gap, nullptr);  // free: [0,768) and [832,1024)
    MmHeapBlock* hi = Alloc(h, 32, 16, MM_HEAP_HIGHEST);
    ASSERT_NE(hi, nullptr);
    EXPECT_GE(hi->m_uiOffset, 832u);
    MmHeapBlock* lo = Alloc(h, 32, 16, MM_HEAP_LOWEST);
    ASSERT_NE(lo, nullptr);
    EXPECT_EQ(lo->m_uiOffset, 0u);

    MUINT32 start = 0, length = 0;
    EXPECT_EQ(h.FindFreeRange(800, 1024, 64, 64, &start, &length), MTRUE);
    EXPECT_EQ(start, 832u);
    EXPECT_EQ(start % 64, 0u);
    EXPECT_EQ(h.FindFreeRange(0, 1024, 2048, 1, &start, &length), MFALSE);
}

TEST(MmHeapRegion, MergingKeepsTheLargerTagsOnlyWithATagSource) {
    AllocatorScope scope;
    for (bool withSource : {false, true}) {
        MBOOL ok = 0;
        int source = 0;
        MmHeapRegion h(&ok, withSource ? &source : nullptr, 0, 0, nullptr, 1024, 16);
        MmHeapBlock* a = Alloc(h, 512, 1, MM_HEAP_AT_OFFSET, 0);
        MmHeapBlock* b = Alloc(h, 512, 1, MM_HEAP_AT_OFFSET, 512);
        a->m_ullLastUse = 0x50;
        b->m_ullLastUse = 0x90;
        b->m_ullTag0 = 0x70;
        h.Free(b);
        h.Free(a);  // a absorbs b
        MmHeapBlock* whole = h.FirstFree();
        ASSERT_EQ(whole, a);
        EXPECT_EQ(whole->m_ullLastUse, withSource ? 0x90u : 0x50u);
        EXPECT_EQ(whole->m_ullTag0, withSource ? 0x70u : 0u);
    }
}

TEST(MmHeapRegion, AllocationFailureAnywhereLeaksNothing) {
    AllocatorScope scope;
    for (unsigned n = 1; n < 40; ++n) {
        std::size_t before = tb::KernelLiveBlocks();
        tb::KernelFailAllocation(n);
        MBOOL ok = 0;
        MmHeapRegion* h = MNew<MmHeapRegion>(&ok, nullptr, 0u, 0u, nullptr, 1u << 20, 16u);
        if (h && ok) {
            std::vector<MmHeapBlock*> got;
            for (MUINT32 i = 0; i < 8; ++i) {
                MmHeapBlock* b = Alloc(*h, 1000 + i, 64, i % 2 ? MM_HEAP_TOP_DOWN : 0);
                if (b) got.push_back(b);
                MmHeapBlock* f = Alloc(*h, 100, 1, MM_HEAP_AT_OFFSET, 300000 + 5000 * i);
                if (f) got.push_back(f);
            }
            std::map<MmHeapBlock*, Want> live;
            for (MmHeapBlock* b : got) live[b] = {b->m_uiRequested, 1};
            CheckHeap(*h, live);
            for (MmHeapBlock* b : got) h->Free(b);
            EXPECT_EQ(h->LargestFree(), 1u << 20);
        }
        delete h;  // a half-built heap is destroyed by its maker
        tb::KernelFailAllocation(0);
        EXPECT_EQ(tb::KernelLiveBlocks(), before) << "failing allocation " << n;
    }
}

TEST(MmPageRegion, PagesComeFromTheServicesAndGoBack) {
    mmtest::Board board;
    MBOOL ok = 0;
    MmPageRegion region(&ok, &board.device);
    ASSERT_EQ(ok, MTRUE);
    EXPECT_EQ(region.FreeBytes(), 0x0FFFFFFFu);
    MmPageRequest req = {10000, 8192, 1, 0};
    MmPageBlock* b = region.Allocate(req);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->m_uiPages, (8192u + 10000 + 4094) / 4096);
    EXPECT_EQ(b->m_uiSize, b->m_uiPages * 4096);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b->m_pvCpu) % 8192, 0u);
    EXPECT_EQ(tb::KernelBusToCpu(b->m_uiGpu), b->m_pvCpu);
    EXPECT_EQ(b->m_uiKind, 1u);
    EXPECT_EQ(tb::KernelLockedPageAllocations(), 1u);
    MmPageRequest bad = {100, 3, 1, 0};
    EXPECT_EQ(region.Allocate(bad), nullptr);
    b->m_ullLastUse = 0x40;
    board.counters[0] = 0x40;
    b->Release();
    EXPECT_EQ(tb::KernelLockedPageAllocations(), 0u);

    tb::KernelFailLockedPages(true);
    std::size_t before = tb::KernelLiveBlocks();
    EXPECT_EQ(region.Allocate(req), nullptr);
    EXPECT_EQ(tb::KernelLiveBlocks(), before);
    tb::KernelFailLockedPages(false);
}

}  // namespace
