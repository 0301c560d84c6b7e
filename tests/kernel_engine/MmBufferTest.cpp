#include <gtest/gtest.h>

#include "core/mm/MmBuffer.h"
#include "core/mm/MmBufferChain.h"
#include "core/mm/MmCommandBufferRing.h"
#include "core/mm/MmDmaChannel.h"
#include "tests/kernel_engine/EngineFixture.h"

namespace {

using engtest::Board;

MmBufferRequest Request(std::initializer_list<std::pair<MUINT32, MUINT32>> candidates, MUINT32 flag = 1) {
    MmBufferRequest r;
    r.m_uiFlag = flag;
    for (auto [kind, size] : candidates) {
        r.m_auiKind[r.m_uiCount] = kind;
        r.m_auiSize[r.m_uiCount] = size;
        r.m_uiCount += 1;
    }
    return r;
}

TEST_F(Board, BufferPlacementFollowsThePlacedKind) {
    // System pages first: placed in memory kind 2, CPU-mapped, location 2.
    MmBufferRequest r = Request({{2, 0x3000}, {0, 0x8000}});
    MmBuffer* b = MmBuffer::Create(&device, 7, &r);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->m_poAllocation->m_uiMemoryKind, 2u);
    EXPECT_EQ(b->m_uiLocation, 2u);
    EXPECT_EQ(b->m_uiSize, 0x3000u);
    EXPECT_NE(b->Cpu(), nullptr);
    EXPECT_EQ(b->m_poAllocation->m_uiOwner, 7u);
    EXPECT_EQ(b->GpuOf(b->Cpu() + 16), b->m_uiGpuAddress + 16);
    delete b;

    // No system pages to be had: the second candidate, local memory of
    // type 0, places; its location is 0 and the CPU reaches it.
    tb::KernelFailLockedPages(true);
    b = MmBuffer::Create(&device, 0, &r);
    tb::KernelFailLockedPages(false);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->m_poAllocation->m_uiMemoryKind, 3u);
    EXPECT_EQ(b->m_uiLocation, 0u);
    EXPECT_EQ(b->m_uiCurLocation, 0u);
    EXPECT_EQ(b->m_uiSize, 0x8000u);
    ASSERT_NE(b->Cpu(), nullptr);
    EXPECT_NE(b->m_pvShadow, nullptr);
    EXPECT_EQ(b->m_uiExtraGpu, b->m_uiGpuAddress);
    b->Cpu()[0x7FFF] = 1;  // the whole buffer is reachable
    delete b;
}

TEST_F(Board, AFailedPlacementLeavesNothingBehind) {
    const size_t blocks = tb::KernelLiveBlocks();
    MmBufferRequest none = Request({{4, 0x1000}, {7, 0x1000}});  // memory types above 3 are skipped
    EXPECT_EQ(MmBuffer::Create(&device, 0, &none), nullptr);
    MmBufferRequest huge = Request({{0, 0xFFFFFFFFu}});
    EXPECT_EQ(MmBuffer::Create(&device, 0, &huge), nullptr);
    EXPECT_EQ(tb::KernelLiveBlocks(), blocks);
    // Without a memory manager nothing is placed.
    CoreDevice bare;
    MmBufferRequest r = Request({{0, 0x1000}});
    EXPECT_EQ(MmBuffer::Create(&bare, 0, &r), nullptr);
    EXPECT_EQ(tb::KernelLiveBlocks(), blocks);
}

TEST_F(Board, ABufferGivesItsLockAndPlacementBackWhenDestroyed) {
    MmBufferRequest r = Request({{0, 0x4000}});
    MmBuffer* b = MmBuffer::Create(&device, 0, &r);
    ASSERT_NE(b, nullptr);
    MmAllocation* a = b->m_poAllocation;
    EXPECT_EQ(a->m_uiLockCount, 1u);
    const MUINT32 gpu = b->m_uiGpuAddress;
    delete b;
    // The same range is free for the next placement.
    MmBuffer* again = MmBuffer::Create(&device, 0, &r);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->m_uiGpuAddress, gpu);
    delete again;
}

TEST_F(Board, BuffersOverAnAllocationOrOutsideMemoryOwnNothing) {
    MmBufferRequest r = Request({{0, 0x2000}});
    MmBuffer* owner = MmBuffer::Create(&device, 0, &r);
    ASSERT_NE(owner, nullptr);
    MmBuffer* view = MmBuffer::CreateForAllocation(&device, 0, owner->m_poAllocation);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->m_uiLocation, 2u);  // memory kind 3
    EXPECT_EQ(view->m_uiGpuAddress, owner->m_uiGpuAddress);
    EXPECT_EQ(view->Cpu(), owner->Cpu());
    EXPECT_EQ(view->m_bOwns, 0u);
    delete view;
    EXPECT_NE(owner->m_poAllocation->m_poBlock, nullptr);  // still placed
    delete owner;

    alignas(4) static MUINT8 outside[256];
    struct Case {
        MUINT32 size;
        void* cpu;
        MUINT32 gpu;
        bool ok;
    } cases[] = {{256, outside, 0x1000, true},
                 {0, outside, 0x1000, false},
                 {256, nullptr, 0x1000, false},
                 {256, outside, 0, false}};
    for (const Case& c : cases) {
        MmBuffer* x = MmBuffer::CreateExternal(&device, 0, 2, c.size, c.cpu, c.gpu);
        EXPECT_EQ(x != nullptr, c.ok);
        if (x == nullptr) continue;
        EXPECT_EQ(x->m_uiCurLocation, 2u);
        EXPECT_EQ(x->Cpu(), outside);
        EXPECT_TRUE(x->IsTakeable(MTRUE));
        delete x;
    }
}

// A pool of n buffers from the board, freed at the end.
struct Pool {
    TPtrVector<MmBuffer> v;
    explicit Pool(CoreDevice* d, int n) {
        MmBufferRequest r = Request({{0, 0x1000}});
        for (int i = 0; i < n; ++i) v.Append(MmBuffer::Create(d, 0, &r));
    }
    ~Pool() {
        for (MUINT32 i = 0; i < v.Size(); ++i) delete v.Get(i);
        v.FreeStorage();
    }
};

TEST_F(Board, AChainStampsItsFilledBuffersWithTheNextTag) {
    Pool pool(&device, 3);
    MmBufferChain chain;
    EXPECT_FALSE(chain.Init(nullptr, &tags));
    EXPECT_FALSE(chain.Init(&pool.v, nullptr));
    ASSERT_TRUE(chain.Init(&pool.v, &tags));
    MmBuffer* first = chain.Current();
    EXPECT_EQ(chain.m_pvBase, first->Cpu());
    EXPECT_EQ(chain.m_pvEnd, first->Cpu() + 0x1000);
    EXPECT_FALSE(chain.HasFilled());
    EXPECT_TRUE(chain.Flush());  // nothing filled: nothing changes
    EXPECT_EQ(first->m_uiInUse, 1u);

    MUINT8* end = nullptr;
    MUINT32 size = 0;
    ASSERT_TRUE(chain.Next(&end, &size));
    EXPECT_FALSE(chain.TooManyFilled());  // 1 of 3
    ASSERT_TRUE(chain.Next(&end, &size));
    EXPECT_TRUE(chain.TooManyFilled());  // 2 of 3
    EXPECT_EQ(size, 0x1000u);
    EXPECT_EQ(chain.Empty().m_uiWord0 | chain.Empty().m_uiWord1, 0u);

    tags.m_oFirst.m_ullEmitted = 0x40;
    EXPECT_TRUE(chain.Flush());
    EXPECT_FALSE(chain.HasFilled());
    EXPECT_EQ(first->m_uiInUse, 0u);
    EXPECT_EQ(first->m_poAllocation->m_poBlock->m_ullLastUse, 0x50u);

    // The third buffer is current and the others wait for a tag the board
    // never reaches: the chain gives up after its limit instead of spinning.
    g_uiMmMaxWaitPasses = 50;
    tb::KernelLogClear();
    EXPECT_FALSE(chain.Next(&end, &size));
    EXPECT_EQ(chain.Current(), nullptr);
    EXPECT_TRUE(Logged("no command buffer became idle"));
    // Once the board passes the tag the walk finds the first buffer again.
    *tags.m_oFirst.m_puiCounter = 0x50;
    ASSERT_TRUE(chain.Next(&end, &size));
    EXPECT_EQ(chain.Current(), first);
    EXPECT_EQ(first->m_uiTimesTaken, 2u);
    chain.Reset();
}

TEST(MmBufferChainAlone, TooManyFilledWithAnEmptyPool) {
    GlobalAllocator::Acquire();
    MmBufferChain chain;
    TPtrVector<MmBuffer> empty;
    chain.m_poPool = &empty;
    EXPECT_FALSE(chain.TooManyFilled());
    int dummy = 0;
    chain.m_oFilled.Append(&dummy);
    EXPECT_TRUE(chain.TooManyFilled());
    chain.m_oFilled.Clear();
    chain.m_oFilled.FreeStorage();
    GlobalAllocator::Release();
}

MmRingTemplate RingTemplate(MUINT32 count, MUINT32 size, MUINT32 reserve = 4) {
    MmRingTemplate t;
    t.m_uiBufferCount = count;
    t.m_uiReserveWords = reserve;
    t.m_oRequest = Request({{0, size}}, 0);
    return t;
}

TEST_F(Board, ACommandBufferRingCountsItsAcquiresAndWalksItsBuffers) {
    const size_t blocks = tb::KernelLiveBlocks();
    MmRingTemplate t = RingTemplate(3, 0x1000);
    MmCommandBufferRing* ring = MNew<MmCommandBufferRing>(&device, 0u, &t);
    EXPECT_EQ(ring->m_oRequest.m_uiFlag, 1u);  // forced
    ASSERT_TRUE(ring->Acquire());
    ASSERT_TRUE(ring->Acquire());
    EXPECT_EQ(ring->m_uiBuffers, 3u);
    EXPECT_EQ(ring->m_ullTotalSize, 3u * 0x1000);
    EXPECT_EQ(ring->m_pvEnd, ring->m_pvBase + 0x1000 - 16);
    EXPECT_EQ(ring->m_pvHeader, ring->m_pvBase - 4);

    MmBuffer* a = ring->Current();
    ASSERT_TRUE(ring->Next());
    MmBuffer* b = ring->Current();
    EXPECT_EQ(b, a->m_poNext);
    EXPECT_EQ(b->m_uiInUse, 1u);
    // A buffer still used by the engine is passed over.
    b->m_poNext->m_poAllocation->m_poBlock->m_ullLastUse = 0x1000;
    ASSERT_TRUE(ring->Next());
    EXPECT_EQ(ring->Current(), a);
    b->m_poNext->m_poAllocation->m_poBlock->m_ullLastUse = 0;

    EXPECT_EQ(ring->Release(), 1u);
    EXPECT_EQ(ring->m_uiBuffers, 3u);
    EXPECT_EQ(ring->Release(), 0u);
    EXPECT_EQ(ring->m_uiBuffers, 0u);
    EXPECT_EQ(ring->Current(), nullptr);
    EXPECT_EQ(ring->Release(), 0u);  // not below 0
    ASSERT_TRUE(ring->Acquire());    // built again
    EXPECT_EQ(ring->m_uiBuffers, 3u);
    delete ring;
    EXPECT_EQ(tb::KernelLiveBlocks(), blocks);
}

TEST_F(Board, ACommandBufferRingOfOneKeepsItsBufferAndNoFreeBufferFailsBounded) {
    MmRingTemplate one = RingTemplate(1, 0x1000);
    MmCommandBufferRing* ring = MNew<MmCommandBufferRing>(&device, 0u, &one);
    ASSERT_TRUE(ring->Acquire());
    MmBuffer* only = ring->Current();
    only->m_poAllocation->m_poBlock->m_ullLastUse = 0x1000;  // busy: no wait all the same
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(ring->Next());
        EXPECT_EQ(ring->Current(), only);
    }
    only->m_poAllocation->m_poBlock->m_ullLastUse = 0;
    ring->Release();
    delete ring;

    MmRingTemplate two = RingTemplate(2, 0x1000);
    ring = MNew<MmCommandBufferRing>(&device, 0u, &two);
    ASSERT_TRUE(ring->Acquire());
    MmBuffer* cur = ring->Current();
    MmBlock* other = cur->m_poNext->m_poAllocation->m_poBlock;
    other->m_ullLastUse = 0x1000;  // the engine still reads the other one
    cur->m_uiInUse = 2;            // and the current one stays in use after Next drops one
    g_uiMmMaxWaitPasses = 50;
    tb::KernelLogClear();
    EXPECT_FALSE(ring->Next());
    EXPECT_EQ(ring->m_pvBase, nullptr);
    EXPECT_EQ(ring->m_pvWrite, nullptr);
    EXPECT_EQ(cur->m_uiInUse, 2u);
    EXPECT_TRUE(Logged("no command buffer became free"));
    other->m_ullLastUse = 0;
    ASSERT_TRUE(ring->Next());
    EXPECT_EQ(ring->Current(), cur->m_poNext);
    cur->m_uiInUse = 0;
    ring->Release();
    delete ring;
}

TEST_F(Board, SetBufferSizeReplacesOnlyIdleBuffersThatAreTooSmall) {
    MmRingTemplate t = RingTemplate(3, 0x1000);
    MmCommandBufferRing* ring = MNew<MmCommandBufferRing>(&device, 0u, &t);
    ASSERT_TRUE(ring->Acquire());
    MmBuffer* busy = ring->Current();
    busy->AddUse();
    // 0x1000 bytes of commands need 0x1010 with the four reserved words.
    EXPECT_TRUE(MmCommandBufferRing::SetBufferSize(ring, 0x1000));
    EXPECT_EQ(ring->Current(), busy);
    EXPECT_EQ(busy->m_uiSize, 0x1000u);
    EXPECT_EQ(busy->m_poNext->m_uiSize, 0x2000u);
    EXPECT_EQ(busy->m_poPrev->m_uiSize, 0x2000u);
    EXPECT_EQ(busy->m_poNext->m_poNext, busy->m_poPrev);
    EXPECT_EQ(ring->m_ullTotalSize, 0x5000u);
    EXPECT_FALSE(MmCommandBufferRing::SetBufferSize(ring, 0x800));  // all large enough or busy
    busy->DropUse();
    ring->Release();
    delete ring;
}

// The reserved low memory's pool filled but for five pages, and a ring of
// four buffers of a page acquired in it.
void RingOfFourPagesInAFullPool(CoreDevice& roDevice, MmManager* poManager, MmRegionHolder** ppPool,
                                MmBuffer** ppFiller, MmCommandBufferRing** ppRing) {
    MmRegionHolder* pool = poManager->m_oPools.m_apoHolder[1];
    ASSERT_NE(pool, nullptr);
    *ppPool = pool;
    const MUINT32 free = MmRegionHolder::FreeBytes(pool) & ~0xFFFu;
    ASSERT_GT(free, 0x10000u);
    MmBufferRequest fill = Request({{0, free - 0x5000}});
    *ppFiller = MmBuffer::Create(&roDevice, 0, &fill);
    ASSERT_NE(*ppFiller, nullptr);
    MmRingTemplate t = RingTemplate(4, 0x1000);
    *ppRing = MNew<MmCommandBufferRing>(&roDevice, 0u, &t);
    ASSERT_TRUE((*ppRing)->Acquire());
    ASSERT_EQ((*ppRing)->m_uiBuffers, 4u);
}

// The ring's buffers come from the reserved low memory. With that pool
// filled but for the ring's four pages (and less than a page more), doubling the buffers fits only once
// the old ones give their room back: the ring grows to fewer, larger
// buffers. A size the pool cannot hold at all leaves buffers of the size
// the ring had.
TEST_F(Board, SetBufferSizeGrowsARingThatFillsItsPool) {
    MmRegionHolder* pool = nullptr;
    MmBuffer* filler = nullptr;
    MmCommandBufferRing* ring = nullptr;
    RingOfFourPagesInAFullPool(device, manager, &pool, &filler, &ring);
    if (HasFatalFailure()) return;
    ASSERT_LT(MmRegionHolder::FreeBytes(pool), 0x2000u);  // no room for a larger one beside them

    EXPECT_TRUE(MmCommandBufferRing::SetBufferSize(ring, 0x1000));
    EXPECT_EQ(ring->m_uiBuffers, 2u);
    EXPECT_EQ(ring->m_ullTotalSize, 0x4000u);
    MmBuffer* b = ring->Current();
    ASSERT_NE(b, nullptr);
    for (MUINT32 i = 0; i < ring->m_uiBuffers; ++i, b = b->m_poNext) {
        EXPECT_EQ(b->m_uiSize, 0x2000u);
        EXPECT_EQ(b->m_poNext->m_poPrev, b);
    }
    EXPECT_EQ(b, ring->Current());  // the ring closes
    EXPECT_NE(ring->m_pvBase, nullptr);

    EXPECT_FALSE(MmCommandBufferRing::SetBufferSize(ring, 0x8000));
    EXPECT_EQ(ring->m_uiBuffers, 2u);
    ASSERT_NE(ring->Current(), nullptr);
    EXPECT_EQ(ring->Current()->m_uiSize, 0x2000u);
    EXPECT_EQ(ring->Current()->m_poNext->m_uiSize, 0x2000u);
    EXPECT_NE(ring->m_pvBase, nullptr);
    ring->Release();
    delete ring;
    delete filler;
}

// A ring that cannot grow at all (the pool holds no buffer of the new size
// even with the old ones' room given back) is left as it was: a refused
// growth costs nothing. The same four buffers of the old size, at the same
// addresses and in the same order, the one a writer holds still current,
// the pool's free room as before, and the ring hands them all out in turn.
TEST_F(Board, SetBufferSizeKeepsARingThatCannotGrowAsItWas) {
    MmRegionHolder* pool = nullptr;
    MmBuffer* filler = nullptr;
    MmCommandBufferRing* ring = nullptr;
    RingOfFourPagesInAFullPool(device, manager, &pool, &filler, &ring);
    if (HasFatalFailure()) return;
    MmBuffer* held = ring->Current();
    held->AddUse();
    MmBuffer* before[4] = {};
    MUINT32 gpu[4] = {};
    MmBuffer* b = held;
    for (MUINT32 i = 0; i < 4; ++i, b = b->m_poNext) {
        before[i] = b;
        gpu[i] = b->m_uiGpuAddress;
    }
    const MUINT32 free = MmRegionHolder::FreeBytes(pool);

    EXPECT_FALSE(MmCommandBufferRing::SetBufferSize(ring, 0x8000));
    EXPECT_EQ(ring->m_uiBuffers, 4u);
    EXPECT_EQ(ring->m_ullTotalSize, 4u * 0x1000u);
    EXPECT_EQ(MmRegionHolder::FreeBytes(pool), free);
    EXPECT_EQ(ring->Current(), held);
    b = held;
    for (MUINT32 i = 0; i < 4; ++i, b = b->m_poNext) {
        EXPECT_EQ(b, before[i]) << i;
        EXPECT_EQ(b->m_uiSize, 0x1000u) << i;
        EXPECT_EQ(b->m_uiGpuAddress, gpu[i]) << i;
        EXPECT_EQ(b->m_poNext->m_poPrev, b);
        ASSERT_NE(b->Cpu(), nullptr);
    }
    EXPECT_EQ(b, held);  // the ring closes

    // The ring walks them all, from the held one on.
    for (MUINT32 i = 1; i <= 4; ++i) {
        ASSERT_TRUE(ring->Next()) << i;
        EXPECT_EQ(ring->m_pvBase, ring->Current()->Cpu());
        EXPECT_EQ(ring->m_pvEnd, ring->m_pvBase + 0x1000 - 16);
        ring->m_pvBase[0xFEF] = 1;  // the whole range but the reserve is the buffer's
        EXPECT_EQ(ring->Current()->m_uiGpuAddress, gpu[i % 4]) << i;
    }
    ring->Current()->DropUse();
    ring->Release();
    delete ring;
    delete filler;
}

TEST_F(Board, TheDmaChannelIsBuiltButNeverTakesWork) {
    MmDmaChannel* c = MNew<MmDmaChannel>();
    EXPECT_FALSE(MmDmaChannel::Init(c, &device, 0));
    EXPECT_EQ(c->m_bInitialized, 1u);
    EXPECT_EQ(c->m_uiMaxInline, 0x10000u - 4);
    MmPrimaryRing* primary = c->m_poPrimary;
    ASSERT_NE(primary, nullptr);
    ASSERT_NE(c->m_poSecondary, nullptr);
    EXPECT_EQ(primary->m_uiBuffers, 0u);  // nothing placed until acquired
    EXPECT_EQ(primary->m_uiReserveWords, 4u);
    EXPECT_EQ(c->m_poSecondary->m_uiReserveWords, 0u);
    EXPECT_FALSE(MmDmaChannel::Init(c, &device, 0));
    EXPECT_EQ(c->m_poPrimary, primary);  // built once
    EXPECT_FALSE(MmDmaChannel::IsEnabled(c));

    const size_t writes = board->Registers().Writes().size();
    MUINT32 offset = 7, kind = 7, values[2] = {1, 2};
    EXPECT_EQ(c->ReserveInline(16, 4, &offset, &kind), nullptr);
    EXPECT_FALSE(c->WriteMasked(0x1000, 1, ~0u));
    EXPECT_FALSE(c->WriteMaskedRange(0x1000, values, 2, ~0u));
    EXPECT_EQ(offset, 7u);
    EXPECT_EQ(board->Registers().Writes().size(), writes);

    MmDmaChannel::Quiesce(c);
    EXPECT_EQ(c->m_bStopped, 1u);
    MmDmaChannel::ClearStopped(c);
    EXPECT_EQ(c->m_bStopped, 0u);
    MmDmaChannel::Shutdown(c);
    EXPECT_EQ(c->m_poPrimary, nullptr);
    EXPECT_EQ(c->m_bInitialized, 0u);
    delete c;
}

}  // namespace
