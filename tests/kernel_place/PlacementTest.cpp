// Strategies and placement: where each pool and type lands, eviction order,
// release only once the engine is done, and the cases that must fail cleanly.
#include "PlaceFixture.h"

namespace place {
namespace {

// Places allocations through the manager of a simulated board and checks where their blocks land,
// what the page tables then say, and what is given back on release or eviction. An allocation
// counts as placed while its m_poBlock is set; failure, release and eviction all leave it null,
// and the tests read that pointer as the outcome. New builds an allocation and records it, and
// TearDown releases those still placed before deleting them, while the board is still open.
// Fixtures derived from this one only pass another BoardConfig, which must be settled before SetUp
// opens the board.
class Placement : public ::testing::Test {
protected:
    explicit Placement(BoardConfig cfg = BoardConfig()) : b(cfg) {}
    void SetUp() override {
        ASSERT_TRUE(b.Open());
        mgr = b.Manager();
    }
    // Runs before b is destroyed, so the manager still exists. Allocations that were evicted or
    // never placed have no block and are only deleted.
    void TearDown() override {
        for (MmAllocation* a : allocs) {
            if (a->m_poBlock != nullptr) mgr->Release(a);
            delete a;
        }
    }
    // The fixture keeps ownership, so a test may release the result but must not delete it. By
    // default the allocation has type 1 and cannot be evicted.
    MmAllocation* New(MUINT32 bytes, MUINT32 pool, MUINT32 type = 1, MUINT32 evictable = 0) {
        MmAllocation* a = NewAllocation(&b.device, bytes, pool, type, evictable);
        allocs.push_back(a);
        return a;
    }
    Board b;
    MmManager* mgr = nullptr;
    std::vector<MmAllocation*> allocs;
};

TEST_F(Placement, EveryPoolAndTypeFollowsTheStrategyTable) {
    const MmMemoryMap& m = b.Map();
    const MUINT64 rest = m.m_uiRestOffset, lowEnd = rest + kMmLowerVideoSize;
    // Bounds are 64-bit so that the open upper end and the sum of start and size cannot wrap.
    struct Range {
        MUINT64 lo, hi;
    };
    MUINT32 apStart = 0, apSize = 0;
    b.Tables()->GetUpperRange(&apStart, &apSize);
    const Range byPool[6] = {
        {lowEnd, m.m_uiTotalMemory},           // upper video memory
        {apStart, MUINT64(apStart) + apSize},  // system memory behind the page tables
        {0, ~0ull},                            // system pages: addresses of their own
        {0, m.m_uiRestOffset},                 // reserved low memory
        {lowEnd, m.m_uiTotalMemory},
        {rest, lowEnd},  // lower video memory
    };
    for (MUINT32 pool = 0; pool < 6; ++pool) {
        // Every fourth type is sampled. All the blocks stay placed until TearDown, so each pool
        // has to hold its whole series at once.
        for (MUINT32 type = 0; type < kMmTypeCount; type += 4) {
            SCOPED_TRACE(testing::Message() << "pool " << pool << " type " << type);
            MmAllocation* a = New(0x3000, pool, type);
            ASSERT_TRUE(mgr->Place(a));
            EXPECT_EQ(a->m_uiMemoryKind, pool);
            EXPECT_EQ(a->m_uiPlacedType, type);
            EXPECT_EQ(a->m_poManager, mgr);
            const MUINT64 gpu = a->m_poBlock->m_uiGpu;
            EXPECT_GE(gpu, byPool[pool].lo);
            // The upper bound is exclusive, so a block that ends exactly on it still fits.
            EXPECT_LE(gpu + 0x3000, byPool[pool].hi);
            if (pool == 3) EXPECT_GE(gpu, 0x801000u);  // regions 0 and 1 stay reserved
        }
    }
}

TEST_F(Placement, PoolsAndTypesOutsideTheTableFailCleanly) {
    // Pool 6 is the first past the six tested above; 0xFFFFFFFF would wrap a table index computed
    // from it.
    const std::pair<MUINT32, MUINT32> cases[] = {{6, 1}, {7, 1}, {0xFFFFFFFF, 1}, {0, 25}, {5, 26}, {3, 0xFFFFFFFF}};
    for (auto [pool, type] : cases) {
        MmAllocation* a = New(0x1000, pool, type);
        EXPECT_FALSE(mgr->Place(a)) << pool << "/" << type;
        EXPECT_EQ(a->m_poBlock, nullptr);
        // A refused allocation must not stay linked in a list, or a later walk would meet an entry
        // without a block.
        EXPECT_EQ(a->m_poPrev, nullptr);
        EXPECT_EQ(a->m_bPlaceAttempted, 1u);
    }
}

TEST_F(Placement, UsageIsNormalisedByType) {
    struct Case {
        // Usage 1 loses bit 0 and gets bits chosen by the type: type 0 gives 0x10008, type 15
        // gives 0x20008. Usage 2 with type 5 keeps its bit and gains 0x10000. High bits already
        // set survive, as when 0x10004 becomes 0x30004.
        MUINT32 usage, type, expected;
    } cases[] = {{1, 3, 0x20020}, {1, 7, 0x10008},  {2, 5, 0x10002},       {1, 0, 0x10008},
                 {1, 2, 0x10010}, {1, 15, 0x20008}, {0x20001, 8, 0x20008}, {0x10004, 4, 0x30004}};
    for (const Case& c : cases) {
        MmAllocation* a = New(0x1000, 5, c.type);
        a->m_uiUsage = c.usage;
        ASSERT_TRUE(mgr->Place(a));
        EXPECT_EQ(a->m_uiUsage, c.expected) << std::hex << c.usage << " type " << c.type;
    }
}

TEST_F(Placement, APlacedAllocationIsLeftAloneAndSizeZeroFails) {
    MmAllocation* a = New(0x1000, 5);
    ASSERT_TRUE(mgr->Place(a));
    MmBlock* blk = a->m_poBlock;
    // A marker that normalisation would change: if it survives, the second Place returned before
    // touching the request.
    a->m_uiUsage = 0x77;
    EXPECT_TRUE(mgr->Place(a));
    EXPECT_EQ(a->m_poBlock, blk);
    EXPECT_EQ(a->m_uiUsage, 0x77u);
    MmAllocation* z = New(0x1000, 5);
    // Set after New, so the layout is built from a usable size and only the request itself is
    // empty.
    z->m_uiSize = 0;
    EXPECT_FALSE(mgr->Place(z));
}

TEST_F(Placement, ASizeThatDoesNotFitThirtyTwoBitsIsRefused) {
    MmAllocation* a = New(0x1000, 5);
    // Rounded up to a multiple of 0x10000 this is exactly 0x100000000, which is 0 in 32 bits and
    // would pass for a tiny request.
    a->m_uiSize = 0xFFFFF001;
    a->m_uiAlignment = 0x10000;  // aligned up it would pass 4 GiB
    EXPECT_FALSE(mgr->Place(a));
    EXPECT_EQ(a->m_poBlock, nullptr);
    MmAllocation* odd = New(0x1000, 5);
    // Rounding with a mask needs a power of two: 0x3000 - 1 is 0x2FFF, which leaves bit 12 out.
    odd->m_uiAlignment = 0x3000;  // not a power of two
    EXPECT_FALSE(mgr->Place(odd));
}

TEST_F(Placement, PlacedVideoMemoryIsMappedOneToOneInThePageTables) {
    MmAllocation* a = New(0x5000, 5);
    ASSERT_TRUE(mgr->Place(a));
    // Copied now, because Release clears the block pointer and the address is needed again
    // afterwards.
    const MUINT32 gpu = a->m_poBlock->m_uiGpu;
    // 0x4FFC is the last word of the 0x5000 bytes, so the fifth page must be mapped too.
    EXPECT_EQ(b.Tables()->TranslateOffset(gpu + 0x4FFC), gpu + 0x4FFC);
    EXPECT_EQ(a->m_oApertureRange.m_uiFirstEntry, gpu >> 12);
    mgr->Release(a);
    EXPECT_FALSE(b.Tables()->IsValid(gpu));
    EXPECT_EQ(a->m_poBlock, nullptr);
    EXPECT_EQ(a->m_poPrev, nullptr);
}

TEST_F(Placement, EvictionTakesTheNewestFirstAndStopsOnceThereIsRoom) {
    // Fill lower video memory with three evictable allocations and a pinned rest.
    const MUINT32 third = kMmLowerVideoSize / 4;
    MmAllocation* e[3];
    for (MmAllocation*& x : e) {
        x = New(third, 5, 1, 2);  // evictable word 2: may be evicted, may evict
        ASSERT_TRUE(mgr->Place(x));
    }
    MmAllocation* pinned = New(kMmLowerVideoSize - 3 * third, 5);
    ASSERT_TRUE(mgr->Place(pinned));

    // Its evictable word is 0, so once placed it is no candidate for the requests that follow.
    MmAllocation* want = New(third, 5);
    ASSERT_TRUE(mgr->Place(want));
    EXPECT_EQ(e[2]->m_poBlock, nullptr);  // the newest went
    EXPECT_NE(e[1]->m_poBlock, nullptr);
    EXPECT_NE(e[0]->m_poBlock, nullptr);

    // e[1] is now the newest block that could go, so the lock has to push the choice on to the
    // older e[0].
    e[1]->m_uiLockCount = 1;  // locked: passed over
    MmAllocation* again = New(third, 5);
    ASSERT_TRUE(mgr->Place(again));
    EXPECT_NE(e[1]->m_poBlock, nullptr);
    EXPECT_EQ(e[0]->m_poBlock, nullptr);

    // Only a locked one is left: nothing can be made.
    MmAllocation* none = New(third, 5);
    // The pool now holds want, again and pinned, which are not evictable, and the locked e[1].
    EXPECT_FALSE(mgr->Place(none));
    EXPECT_NE(e[1]->m_poBlock, nullptr);
    e[1]->m_uiLockCount = 0;
    // An evicted allocation is simply placed again (here by evicting the
    // one that is no longer locked).
    EXPECT_TRUE(mgr->Place(e[0]));
    EXPECT_NE(e[0]->m_poBlock, nullptr);
    EXPECT_EQ(e[1]->m_poBlock, nullptr);
}

TEST_F(Placement, EvictableAndNoEvictRequestsNeverEvict) {
    // Fills the whole pool, so even a request for one page depends on eviction.
    MmAllocation* victim = New(kMmLowerVideoSize, 5, 1, 2);
    ASSERT_TRUE(mgr->Place(victim));
    // Evictable word 1 may be evicted but may not evict others; word 2 allows both, and word 0 may
    // evict without being evictable.
    MmAllocation* evictable = New(0x1000, 5, 1, 1);
    EXPECT_FALSE(mgr->Place(evictable));
    MmAllocation* noEvict = New(0x1000, 5);
    noEvict->m_uiRequestFlags = MM_REQ_NO_EVICT;
    EXPECT_FALSE(mgr->Place(noEvict));
    EXPECT_NE(victim->m_poBlock, nullptr);
    // The same request without the flag succeeds, which shows that the victim could have been
    // evicted all along and that the two refusals came from the requests.
    MmAllocation* permanent = New(0x1000, 5);
    EXPECT_TRUE(mgr->Place(permanent));
    EXPECT_EQ(victim->m_poBlock, nullptr);
}

TEST_F(Placement, ReleaseWaitsUntilTheEngineHasPassedTheLastUse) {
    MmAllocation* a = New(0x2000, 5);
    ASSERT_TRUE(mgr->Place(a));
    // The last use equals the newest value emitted while the completion word is still behind it,
    // so the block counts as busy until the queued work has run.
    a->m_poBlock->m_ullLastUse = 0x40;
    b.tags.m_oFirst.m_ullEmitted = 0x40;
    b.board.QueueWorkUpTo(0x40);
    ASSERT_TRUE(a->IsBusy());
    mgr->Release(a);
    EXPECT_GE(*b.board.CounterWord(), 0x40u);  // released only once the engine got there
    EXPECT_GE(b.board.Kicks(), 4u);
    EXPECT_EQ(a->m_poBlock, nullptr);
}

TEST_F(Placement, ReleaseFreesTheSecondaryAllocationFirst) {
    MmAllocation* primary = New(0x2000, 5);
    // Made without New, so it is not in allocs and TearDown does not handle it: releasing the
    // primary takes care of it.
    MmAllocation* secondary = NewAllocation(&b.device, 0x1000, 5, 1);
    ASSERT_TRUE(mgr->Place(primary));
    ASSERT_TRUE(mgr->Place(secondary));
    // The link is set up by hand and takes both the pointer and the MM_RANGE_BACKING flag.
    primary->m_oApertureRange.m_poBacking = secondary;
    primary->m_oApertureRange.m_uiFlags |= MM_RANGE_BACKING;
    // Taken with both blocks placed, so the gain must be the sum of the two: 0x2000 + 0x1000 =
    // 0x3000.
    const MUINT32 freeBefore = mgr->m_oPools.m_apoHolder[MM_HOLDER_LOWER_VIDEO]->m_poRegion->FreeBytes();
    mgr->Release(primary);
    EXPECT_EQ(primary->m_oApertureRange.m_poBacking, nullptr);
    EXPECT_EQ(mgr->m_oPools.m_apoHolder[MM_HOLDER_LOWER_VIDEO]->m_poRegion->FreeBytes(), freeBefore + 0x3000);
}

TEST_F(Placement, SystemMemoryOfPoolOneComesFromScatterPagesAndGoesBack) {
    // Counts live scatter allocations: it rises by one with Place and falls back with Release.
    const size_t before = tb::KernelScatterAllocations();
    MmAllocation* a = New(0x3000, 1);
    ASSERT_TRUE(mgr->Place(a));
    EXPECT_EQ(tb::KernelScatterAllocations(), before + 1);
    ASSERT_NE(a->m_pvAddress, nullptr);
    // The aperture pages lead to the scatter pages.
    const MUINT32 gpu = a->m_poBlock->m_uiGpu;
    // Follows the whole chain: aperture address, page table entry, bus address, CPU pointer. It
    // must end at the address the allocation reports to its user.
    void* cpu = tb::KernelBusToCpu(b.Tables()->TranslateOffset(gpu));
    EXPECT_EQ(cpu, a->m_pvAddress);
    mgr->Release(a);
    EXPECT_EQ(tb::KernelScatterAllocations(), before);
    EXPECT_FALSE(b.Tables()->IsValid(gpu));
}

TEST_F(Placement, ACallersPageHandleIsUsedAsAPageNumberAndZeroIsRefused) {
    MmRegionHolder* aperture = mgr->m_oPools.m_apoHolder[MM_HOLDER_APERTURE];
    const MUINT32 freeBefore = MmRegionHolder::FreeBytes(aperture);
    MmAllocation* zero = New(0x2000, 1);
    // The flag says that a value was supplied, so 0 is a bad handle here and not a request for
    // pages from the services.
    zero->m_bHasValue = 1;
    zero->m_uiValue = 0;
    // The refusal must undo the aperture block as well, which the free byte count below confirms.
    EXPECT_FALSE(mgr->Place(zero));
    EXPECT_EQ(MmRegionHolder::FreeBytes(aperture), freeBefore);  // the block went back
    EXPECT_EQ(zero->m_poPrev, nullptr);

    const size_t scatter = tb::KernelScatterAllocations();
    MmAllocation* given = New(0x2000, 1);
    given->m_bHasValue = 1;
    given->m_uiValue = 0x7654000;
    ASSERT_TRUE(mgr->Place(given));
    EXPECT_EQ(tb::KernelScatterAllocations(), scatter);  // nothing asked of the services
    const MUINT32 gpu = given->m_poBlock->m_uiGpu;
    // Handle 0x7654000 is page 0x7654 and the pages follow one another, so offset 0x1008 falls
    // into page 0x7655 at byte 8.
    EXPECT_EQ(b.Tables()->TranslateOffset(gpu + 0x1008), 0x7655008u);
    mgr->Release(given);
    EXPECT_EQ(tb::KernelScatterAllocations(), scatter);  // the caller's pages stay the caller's
}

TEST(Strategies, WithoutTheirPoolTheyFindNothingAndMakeNoRoom) {
    // All holders are null, while the request below is valid in itself, so each refusal can only
    // come from the missing pool.
    MmPoolSet pools = {};
    MmAllocRequest r = {};
    r.m_uiSize = 0x1000;
    r.m_uiAlignment = 0x1000;
    // Deliberately not null and not a real object: a strategy that read through the incoming
    // value, instead of treating it as an output, would crash.
    MmRegionHolder* holder = reinterpret_cast<MmRegionHolder*>(1);
    MmNullStrategy none;
    EXPECT_EQ(none.Allocate(r, &pools, &holder), nullptr);
    EXPECT_FALSE(none.MakeRoom(r, &pools));
    EXPECT_EQ(none.FreeBytes(&pools), 0u);
    for (MUINT32 selector : {0u, 1u, 2u, 3u, 4u}) {
        MmPoolStrategy s(selector);
        EXPECT_EQ(s.Allocate(r, &pools, &holder), nullptr);
        EXPECT_FALSE(s.MakeRoom(r, &pools));
        EXPECT_EQ(s.FreeBytes(&pools), 0u);
    }
    MmUpperVideoStrategy upper;
    MmLowerVideoStrategy lower;
    EXPECT_EQ(upper.Allocate(r, &pools, &holder), nullptr);
    EXPECT_EQ(lower.Allocate(r, &pools, &holder), nullptr);
}

TEST_F(Placement, EvictingSystemMemoryGivesItsPagesBack) {
    const size_t before = tb::KernelScatterAllocations();
    MmAllocation* a = New(0x3000, 1, 1, 2);
    ASSERT_TRUE(mgr->Place(a));
    const MUINT32 gpu = a->m_poBlock->m_uiGpu;
    ASSERT_EQ(tb::KernelScatterAllocations(), before + 1);
    MmRegionHolder* aperture = mgr->m_oPools.m_apoHolder[MM_HOLDER_APERTURE];
    // More free bytes than the pool can ever reach, so eviction goes on until nothing evictable is
    // left. This path does not pass through the manager's Release, so it has to return the pages
    // and clear the entries itself.
    MmRegionHolder::EvictUntil(aperture, 0xFFFFFFFF);
    EXPECT_EQ(a->m_poBlock, nullptr);
    EXPECT_EQ(tb::KernelScatterAllocations(), before);
    EXPECT_FALSE(b.Tables()->IsValid(gpu));
    // Placed again, it gets pages of its own again.
    ASSERT_TRUE(mgr->Place(a));
    EXPECT_EQ(tb::KernelScatterAllocations(), before + 1);
}

TEST_F(Placement, InternalBuffersArePlacedForTheSoleSession) {
    mgr->CreateInternalBuffers(&b.session);
    // Lower limits in bytes; a buffer may come out larger, hence the comparison with EXPECT_GE.
    const MUINT32 sizes[4] = {0x400000, 0x100000, 0x60000, 1280};
    for (int i = 0; i < 4; ++i) {
        ASSERT_NE(b.device.m_apoInternal[i], nullptr);
        EXPECT_GE(b.device.m_apoInternal[i]->m_uiSize, sizes[i]);
        EXPECT_EQ(b.device.m_apoInternal[i]->m_uiMemoryKind, 0u);
    }
    // These buffers belong to the device and are not in allocs, so they have to be released here.
    mgr->ReleaseInternalBuffers(&b.session);
    for (MmAllocation* a : b.device.m_apoInternal) EXPECT_EQ(a, nullptr);
}

class XDefaults : public Placement {
protected:
    XDefaults() : Placement(Config()) {}
    // Static because it runs while the base class is still waiting for its constructor argument.
    // The flags lack bits 6 and 7, which the default flags have.
    static BoardConfig Config() {
        BoardConfig c;
        c.flags = kXFlags;
        return c;
    }
};

TEST_F(XDefaults, PoolsOneAndTwoDoNotExist) {
    // The failed allocations stay in allocs without a block, so TearDown only deletes them.
    EXPECT_FALSE(mgr->Place(New(0x1000, 1)));
    EXPECT_FALSE(mgr->Place(New(0x1000, 2)));
    EXPECT_TRUE(mgr->Place(New(0x1000, 3)));
    // Without an aperture pool the manager must report 0 and not reach through a null holder.
    EXPECT_EQ(mgr->ApertureFreeBytes(), 0u);
}

class SmallRest : public Placement {
protected:
    SmallRest() : Placement(Config()) {}
    static BoardConfig Config() {
        BoardConfig c;
        // Only 128 MiB in all, so what remains after the reserved regions is below 256 MiB.
        c.memory = 128 * MiB;
        c.window = 64 * MiB;
        return c;
    }
};

TEST_F(SmallRest, ARestBelow256MiBGoesToThePoolBelowAndNoneAbove) {
    EXPECT_EQ(mgr->m_oPools.m_apoHolder[MM_HOLDER_UPPER_VIDEO], nullptr);
    ASSERT_NE(mgr->m_oPools.m_apoHolder[MM_HOLDER_LOWER_VIDEO], nullptr);
    // The lower pool takes the whole rest here, not the fixed kMmLowerVideoSize it has on the
    // larger board.
    EXPECT_EQ(MmRegionHolder::RegionSize(mgr->m_oPools.m_apoHolder[MM_HOLDER_LOWER_VIDEO]), b.Map().m_uiRestSize);
    // Pools 0 and 4 both draw on upper video memory, so both must fail; neither may fall back to
    // the lower pool, which still has room as pool 5 shows.
    EXPECT_FALSE(mgr->Place(New(0x1000, 0)));
    EXPECT_FALSE(mgr->Place(New(0x1000, 4)));
    EXPECT_TRUE(mgr->Place(New(0x1000, 5)));
}

}  // namespace
}  // namespace place
