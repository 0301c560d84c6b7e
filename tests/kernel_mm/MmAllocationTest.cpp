#include <gtest/gtest.h>

#include "core/mm/MmAllocation.h"
#include "core/mm/MmHostDesc.h"
#include "core/mm/MmRegion.h"
#include "tests/kernel_mm/MmFixture.h"

namespace {

using mmtest::Board;

struct TestBlock : MmBlock {
    TestBlock() : MmBlock(nullptr) {}
    void Release() override {}
};

struct RecordingManager : MmAllocationManager {
    std::vector<MmAllocation*> released;
    void ReleaseAllocation(MmAllocation* a) override { released.push_back(a); }
};

struct WindowMapper : MmHostMapper {
    TestBlock window;
    MUINT8 memory[256] = {};
    int maps = 0, releases = 0;
    bool fail = false;
    WindowMapper() {
        window.m_pvCpu = memory;
        window.m_uiGpu = 0xC0000000;
    }
    MBOOL MapHostDesc(MmHostDesc* d) override {
        ++maps;
        if (fail) return MFALSE;
        d->m_poBlock = &window;
        d->m_uiBlockOffset = 0x40;
        return MTRUE;
    }
    void ReleaseHostDesc(MmHostDesc* d) override {
        ++releases;
        d->m_poBlock = nullptr;
    }
};

struct AllocTest : ::testing::Test {
    Board b;
    TestBlock block;
    MUINT8 cpu[64] = {};
    size_t live = 0;
    void SetUp() override {
        tb::KernelShimReset();
        block.m_pvCpu = cpu;
        block.m_uiGpu = 0x00800000;
        live = tb::KernelLiveBlocks();
    }
    MmAllocation* New() {
        MmAllocation* a = MNew<MmAllocation>();
        a->m_poDevice = &b.device;
        return a;
    }
};

TEST(MmAllocationType, RequestTypesMapThroughTheTable) {
    const MUINT32 expect[27] = {0, 9, 1,  1,  10, 26, 8,  26, 1,  1,  2,  26, 5, 11,
                                9, 9, 17, 18, 19, 13, 14, 26, 26, 26, 26, 26, 26};
    for (MUINT32 t = 0; t < 27; ++t) EXPECT_EQ(MmAllocation::TypeFromRequest(t), expect[t]) << t;
    EXPECT_EQ(MmAllocation::TypeFromRequest(30), 26u);
    EXPECT_EQ(MmAllocation::TypeFromRequest(0xFFFFFFFF), 26u);
    const MUINT32 loc[7] = {0, 1, 2, 2, 2, 0, 0};
    for (MUINT32 k = 0; k < 7; ++k) EXPECT_EQ(MmAllocation::LocationCode(k), loc[k]);
}

TEST_F(AllocTest, ConstructorValues) {
    MmAllocation* a = New();
    EXPECT_EQ(a->m_uiType, 26u);
    EXPECT_EQ(a->m_uiPool, 7u);
    EXPECT_EQ(a->m_uiUsage, 1u);
    EXPECT_EQ(a->m_uiOwner, 0xFFFFFFFFu);
    EXPECT_EQ(a->m_oLayout.m_aoSlots[22].AddressWord(), 0xFFFFFFFCu);
    EXPECT_TRUE(a->Detach());  // no parent: nothing happens
    EXPECT_EQ(a->m_uiLinkState, 0u);
    delete a;
    EXPECT_EQ(tb::KernelLiveBlocks(), live);
}

TEST_F(AllocTest, ChildrenShareTheParentsPlacementInListOrder) {
    MmAllocation* p = New();
    p->m_uiType = 9;
    p->m_uiSize = 0x4000;
    p->m_uiMemoryKind = 2;
    p->AttachPlacement(&block);
    EXPECT_EQ(p->m_pvAddress, cpu);
    EXPECT_EQ(p->m_oLayout.m_uiGpuAddress, 0x00800000u);
    EXPECT_TRUE(p->m_oLayout.m_uiState & MM_LAYOUT_GPU_VALID);

    MmAllocation* c1 = New();
    MmAllocation* c2 = New();
    c1->m_oLayout.m_uiSlotsValid = 0xFF00;
    ASSERT_TRUE(p->AddChild(c1));
    ASSERT_NE(p->m_poChildren, nullptr);
    EXPECT_EQ(p->m_poChildren->m_uiLinkState, 2u);
    EXPECT_EQ(p->m_poChildren->m_poNext, c1);
    ASSERT_TRUE(p->AddChild(c2));
    EXPECT_EQ(p->FirstChild(), c2);
    EXPECT_EQ(p->NextChild(c2), c1);
    EXPECT_EQ(p->NextChild(c1), nullptr);
    EXPECT_EQ(c1->m_uiLinkState, 1u);
    EXPECT_EQ(c1->m_poParent, p);
    EXPECT_EQ(c1->m_uiType, 9u);
    EXPECT_EQ(c1->m_uiSize, 0x4000u);
    EXPECT_EQ(c1->m_poBlock, &block);
    EXPECT_EQ(c1->m_pvAddress, cpu);
    EXPECT_EQ(c1->m_oLayout.m_uiGpuAddress, 0x00800000u);
    EXPECT_EQ(c1->m_oLayout.m_uiSlotsValid, 0u);

    // A parent change reaches every child.
    p->m_uiType = 10;
    p->RefreshChildren();
    EXPECT_EQ(c1->m_uiType, 10u);
    EXPECT_EQ(c2->m_uiType, 10u);

    EXPECT_TRUE(c2->Detach());
    EXPECT_EQ(c2->m_poParent, nullptr);
    EXPECT_EQ(c2->m_poBlock, nullptr);
    EXPECT_EQ(p->FirstChild(), c1);
    delete c2;
    // The parent goes first: the remaining child is unlinked, not left
    // pointing into the freed list.
    delete p;
    EXPECT_EQ(c1->m_poParent, nullptr);
    EXPECT_EQ(c1->m_poPrev, nullptr);
    EXPECT_EQ(c1->m_uiLinkState, 0u);
    delete c1;
    EXPECT_EQ(tb::KernelLiveBlocks(), live);
}

TEST_F(AllocTest, DestroyChildListDestroysEveryChild) {
    MmAllocation* p = New();
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(p->AddChild(New()));
    MmAllocation::DestroyChildList(&p->m_poChildren);
    EXPECT_EQ(p->m_poChildren, nullptr);
    delete p;
    EXPECT_EQ(tb::KernelLiveBlocks(), live);
}

TEST_F(AllocTest, ReleaseResourcesRefusesWhileLockedThenFreesEverything) {
    RecordingManager mgr;
    MmAllocation* a = New();
    MmApertureRange& r = a->m_oApertureRange;
    r.m_pvShadow = g_poAllocator->Alloc(64);
    r.m_puiPageList = static_cast<MUINT32*>(g_poAllocator->Alloc(64));
    MmAllocation* backing = New();
    backing->m_poManager = &mgr;
    r.m_poBacking = backing;
    r.m_uiFlags = MM_RANGE_BUFFERS | MM_RANGE_BACKING | 0x100;
    a->m_uiLockCount = 1;
    EXPECT_FALSE(a->ReleaseResources());
    EXPECT_NE(r.m_pvShadow, nullptr);
    EXPECT_EQ(r.m_poBacking, backing);
    a->m_uiLockCount = 0;
    EXPECT_TRUE(a->ReleaseResources());
    EXPECT_EQ(r.m_pvShadow, nullptr);
    EXPECT_EQ(r.m_puiPageList, nullptr);
    EXPECT_EQ(r.m_poBacking, nullptr);
    EXPECT_EQ(r.m_uiFlags, 0x100u);
    ASSERT_EQ(mgr.released.size(), 1u);
    EXPECT_EQ(mgr.released[0], backing);
    delete a;
    EXPECT_EQ(tb::KernelLiveBlocks(), live);
}

TEST_F(AllocTest, LockByMemoryKind) {
    WindowMapper mapper;
    MmAllocation* local = New();
    local->m_uiMemoryKind = 3;
    local->AttachPlacement(&block);
    MUINT32 gpu = 0;
    EXPECT_EQ(local->Lock(&gpu), cpu);
    EXPECT_EQ(gpu, 0x00800000u);
    EXPECT_EQ(local->m_uiLockCount, 1u);
    EXPECT_EQ(b.Reg(kMmKickRegister), 1u);

    MmAllocation* video = New();
    video->m_uiMemoryKind = 0;
    video->m_poMapper = &mapper;
    video->AttachPlacement(&block);
    ASSERT_NE(video->m_poHostDesc, nullptr);
    EXPECT_EQ(video->m_poHostDesc->m_oLayout.m_uiGpuAddress, 0x00800000u);
    EXPECT_EQ(video->m_poHostDesc->m_iDescIndex, -1);
    EXPECT_EQ(video->Lock(&gpu), mapper.memory + 0x40);
    EXPECT_EQ(gpu, 0xC0000040u);
    EXPECT_EQ(video->m_poHostDesc->m_uiUseCount, 1u);
    EXPECT_EQ(video->m_poHostDesc->m_bIdle, 0u);
    EXPECT_EQ(video->Lock(&gpu), mapper.memory + 0x40);
    EXPECT_EQ(mapper.maps, 1);  // mapped once
    EXPECT_EQ(video->m_uiLockCount, 2u);

    // A mapping that fails locks nothing.
    MmAllocation* failing = New();
    failing->m_uiMemoryKind = 4;
    failing->m_poMapper = &mapper;
    failing->AttachPlacement(&block);
    mapper.fail = true;
    EXPECT_EQ(failing->Lock(&gpu), nullptr);
    EXPECT_EQ(failing->m_uiLockCount, 0u);

    // Dropping an own placement gives the mapping back.
    video->m_uiPlacementFlags = MM_PLACEMENT_OWN;
    video->ReleaseOwnPlacement();
    EXPECT_EQ(video->m_poHostDesc, nullptr);
    EXPECT_EQ(mapper.releases, 1);
    failing->ReleaseOwnPlacement();
    delete local;
    delete video;
    delete failing;
    EXPECT_EQ(tb::KernelLiveBlocks(), live);
}

TEST_F(AllocTest, BusyTestsFollowTheBlocksTags) {
    mmtest::FakeEngine engine;
    b.device.m_poEngine = &engine;
    MmAllocation* a = New();
    EXPECT_FALSE(a->IsBusy());  // no block
    a->m_uiMemoryKind = 2;
    a->AttachPlacement(&block);
    block.m_ullLastUse = 0x40;
    block.m_ullTag0 = 0x30;
    block.m_ullTag1 = 0x50;
    b.counters[0] = 0x30;
    EXPECT_TRUE(a->IsBusy());
    EXPECT_TRUE(a->PollBusy());
    EXPECT_EQ(b.Reg(kMmKickRegister), 1u);
    b.counters[0] = 0x40;
    EXPECT_FALSE(a->IsBusy());
    engine.completed = 0x40;
    EXPECT_FALSE(a->IsIdle());  // the larger of the two tags counts
    engine.completed = 0x50;
    EXPECT_TRUE(a->IsIdle());
    b.tags.m_oFirst.m_ullEmitted = 0x30;
    EXPECT_FALSE(a->IsLastUseEmitted());
    b.tags.m_oFirst.m_ullEmitted = 0x40;
    EXPECT_TRUE(a->IsLastUseEmitted());
    engine.flushed = 0x40;
    EXPECT_TRUE(a->IsLastUseSubmitted());

    // An engine that never gets there: the lock gives up and reports it.
    const MUINT32 saved = g_uiMmMaxWaitPasses;
    g_uiMmMaxWaitPasses = 16;
    block.m_ullLastUse = 0x90;
    tb::KernelLogClear();
    MUINT32 gpu = 0;
    EXPECT_EQ(a->Lock(&gpu), nullptr);
    EXPECT_EQ(a->m_uiLockCount, 0u);
    EXPECT_FALSE(tb::KernelLog().empty());
    g_uiMmMaxWaitPasses = saved;
    b.device.m_poEngine = nullptr;
    delete a;
}

// PollBusy kicks the engine (register 0x314) unless both counters are marked no-kick.
TEST_F(AllocTest, PollBusyKicksUnlessBothCountersSayNoKick) {
    MmAllocation* a = New();
    a->m_uiMemoryKind = 2;
    a->AttachPlacement(&block);
    block.m_ullLastUse = 0x40;
    b.counters[0] = 0x30;
    struct Row {
        MUINT32 firstNoKick, secondNoKick, kick;
    } rows[] = {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.firstNoKick << r.secondNoKick);
        b.tags.m_oFirst.m_bNoKick = r.firstNoKick;
        b.tags.m_oSecond.m_bNoKick = r.secondNoKick;
        b.SetReg(kMmKickRegister, 0);
        EXPECT_TRUE(a->PollBusy());
        EXPECT_EQ(b.Reg(kMmKickRegister), r.kick);
    }
    delete a;
}

TEST_F(AllocTest, FindSiblingWithAddressWalksTheRing) {
    MmAllocation* p = New();
    MmAllocation* c1 = New();
    MmAllocation* c2 = New();
    ASSERT_TRUE(p->AddChild(c1));
    ASSERT_TRUE(p->AddChild(c2));  // ring: sentinel, c2, c1
    c1->m_oLayout.m_uiGpuAddress = c2->m_oLayout.m_uiGpuAddress = 0x5000;
    EXPECT_EQ(c2->FindSiblingWithAddress(), nullptr);
    c1->m_oLayout.m_uiState |= 1u << 4;
    EXPECT_EQ(c2->FindSiblingWithAddress(), c1);
    c2->m_oLayout.m_uiState |= 1u << 4;
    EXPECT_EQ(c2->FindSiblingWithAddress(), c2);
    delete p;
    delete c1;
    delete c2;
}

// Every allocation these operations make, failed in turn: each failure is
// reported or leaves the part absent, and nothing leaks.
TEST_F(AllocTest, AllocationFailureAtEveryStepLeavesNoLeak) {
    WindowMapper mapper;
    for (unsigned n = 1; n <= 6; ++n) {
        tb::KernelFailAllocation(n);
        MmAllocation* p = MNew<MmAllocation>();
        if (p == nullptr) continue;
        p->m_uiMemoryKind = 0;
        p->m_poMapper = &mapper;
        p->AttachPlacement(&block);  // host descriptor
        MmAllocation* c = MNew<MmAllocation>();
        MBOOL added = c != nullptr && p->AddChild(c);  // sentinel
        if (c != nullptr && !added) {
            EXPECT_EQ(c->m_uiLinkState, 0u);
            EXPECT_EQ(c->m_poParent, nullptr);
        }
        if (c != nullptr) MmAllocation::DestroyChildList(&p->m_poChildren);
        if (c != nullptr && !added) delete c;
        p->m_uiPlacementFlags = MM_PLACEMENT_OWN;
        p->ReleaseOwnPlacement();
        delete p;
        tb::KernelFailAllocation(0);
        EXPECT_EQ(tb::KernelLiveBlocks(), live) << "failing allocation " << n;
    }
}

}  // namespace
