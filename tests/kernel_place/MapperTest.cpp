// The aperture mapper: hardware descriptors, window ranges, window pages of
// linear surfaces, eviction when the window or the descriptors run out, and
// the emergency pool when nothing can be evicted.
#include <random>

#include "EmergencyCopy.h"
#include "PlaceFixture.h"
#include "testbed/board/SimCpuWindow.h"

namespace place {
namespace {

using emergency::kFormat;  // one byte per element

class Mapper : public ::testing::Test {
protected:
    explicit Mapper(MUINT32 debugFlags = 0, bool cpuWindow = false) {
        BoardConfig cfg;
        cfg.window = 16 * MiB;
        cfg.debugFlags = debugFlags;
        board = std::make_unique<Board>(cfg);
        if (cpuWindow) {
            // The CPU reaches board memory through the window, whose pages
            // follow the window table as on the board.
            window = std::make_unique<tb::SimCpuWindow>(board->board.Registers(), tb::kBoardMemoryBytes, cfg.window,
                                                        board->board.Memory());
            board->device.m_pvBoardMemory = window->Cpu();
        }
    }
    void SetUp() override {
        ASSERT_TRUE(board->Open());
        m = board->Mapper();
        t = board->Tables();
    }
    void TearDown() override {
        for (MmHostDesc* d : descs) {
            if (d->m_poBlock != nullptr) m->ReleaseAperture(d);
            delete d;
        }
        // The session closes through the window; the window hands the
        // board's registers back before they go.
        board->Close();
        window.reset();
    }
    // A surface of width x height elements at a GPU address; mode 0 linear.
    MmHostDesc* NewDesc(MUINT32 mode, MUINT32 memType, MUINT32 width, MUINT32 height, MUINT32 gpu,
                        MUINT32 evictable = 1) {
        MmHostDesc* d = emergency::NewDesc(m, &board->device, mode, memType, width, height, gpu, evictable);
        descs.push_back(d);
        return d;
    }
    static MUINT32 Window(const MmHostDesc* d) { return d->m_poBlock->m_uiAddress + d->m_uiBlockOffset; }
    // Maps busy linear surfaces until less than 64 KiB of window is left.
    void FillWindowBusy() {
        while (m->m_poRegion->LargestFree() >= 0x10000) {
            MmHostDesc* d = NewDesc(0, 0, 0x10000, 1, 0x100000);
            ASSERT_TRUE(m->AllocateAperture(d, 1));
            Pin(d);
        }
    }
    void Pin(MmHostDesc* d) {
        ++d->m_uiUseCount;
        d->m_bIdle = 0;
    }

    std::unique_ptr<tb::SimCpuWindow> window;
    std::unique_ptr<Board> board;
    MmSurfaceMapper* m = nullptr;
    MmPageTableSet* t = nullptr;
    std::vector<MmHostDesc*> descs;
};

TEST_F(Mapper, TiledSurfacesTakeAHardwareDescriptorLinearOnesDoNot) {
    MmHostDesc* tiled = NewDesc(1, 0, 256, 64, 0x100000);
    MmHostDesc* linear = NewDesc(0, 0, 4096, 4, 0x200000);
    ASSERT_TRUE(m->AllocateAperture(tiled, 1));
    ASSERT_TRUE(m->AllocateAperture(linear, 1));
    ASSERT_EQ(tiled->m_iDescIndex, 0);
    EXPECT_EQ(m->m_apoSlot[0], tiled);
    EXPECT_TRUE(tiled->m_bActive);
    const MUINT32 w = Window(tiled);
    const MUINT32 last = (w + tiled->m_oLayout.m_uiSize - 1) >> 12;
    EXPECT_EQ(board->board.DescRange(0), (w >> 12) | (last << 16));
    EXPECT_EQ(board->Reg(4), 0x100000u);  // the surface's address from its operation-1 slot
    // +8 and +12: the slot's second and third words, pitch and mode byte and
    // format byte, then height and depth.
    const MmSurfaceLayout& l = tiled->m_oLayout;
    EXPECT_EQ(board->Reg(8) & 0xFFFF, l.m_uiAlignedPitch);
    EXPECT_EQ((board->Reg(8) >> 16) & 7, 1u) << "tiling mode";
    EXPECT_EQ(board->Reg(8) >> 25, kFormat);
    EXPECT_EQ(board->Reg(12) & 0xFFFF, l.m_uiAlignedHeight);
    EXPECT_EQ((board->Reg(12) >> 16) & 0xFFF, 1u) << "depth";
    EXPECT_EQ(linear->m_iDescIndex, -1);
    EXPECT_TRUE(linear->m_bInVector);
    EXPECT_EQ(m->Unindexed(m->UnindexedCount() - 1), linear);
    m->ReleaseAperture(tiled);
    EXPECT_EQ(board->board.DescRange(0), 0xFFFFu);
    EXPECT_EQ(m->m_apoSlot[0], nullptr);
    EXPECT_EQ(tiled->m_iDescIndex, -1);
}

// A 0-byte range goes to the window heap like any other: the heap cuts a
// head of 0 bytes off its largest free block and hands that out.
TEST_F(Mapper, AZeroByteRangeIsTheWindowHeapsAnswer) {
    MmHostDesc* d = NewDesc(1, 0, 64, 16, 0x100000);
    d->m_uiDescFlags = MM_DESC_EXPLICIT_SIZE;
    d->m_uiExplicitSize = 0;
    const MUINT32 freeBefore = m->m_poRegion->FreeBytes(), largestBefore = m->m_poRegion->LargestFree();
    ASSERT_TRUE(m->AllocateAperture(d, 1));
    EXPECT_EQ(d->m_iDescIndex, 0) << "a window range and a hardware descriptor, not an emergency buffer";
    ASSERT_NE(d->m_poBlock, nullptr);
    EXPECT_EQ(d->m_poBlock->m_uiSize, 0u);
    EXPECT_EQ(d->m_poBlock->m_uiRequested, 0u);
    EXPECT_EQ(m->m_poRegion->FreeBytes(), freeBefore);
    m->ReleaseAperture(d);
    EXPECT_EQ(m->m_poRegion->FreeBytes(), freeBefore);
    EXPECT_EQ(m->m_poRegion->LargestFree(), largestBefore) << "the cut is merged back";
}

// A surface reached through the aperture (memory location 1) is addressed
// by its window range: window offset + the low twelve bits of its slot's
// address word, location bits included.
TEST_F(Mapper, AnApertureSurfaceIsAddressedThroughItsWindowRange) {
    const MUINT32 gpu = 0x1000340;
    MmHostDesc* tiled = NewDesc(1, 1, 256, 64, gpu);
    ASSERT_TRUE(m->AllocateAperture(tiled, 1));
    ASSERT_EQ(tiled->m_iDescIndex, 0);
    EXPECT_EQ(board->Reg(4), Window(tiled) + 0x341);
    EXPECT_GE(tiled->m_poBlock->m_uiSize, tiled->m_oLayout.m_uiSize + 0x340) << "the range holds the in-page offset";
}

TEST_F(Mapper, EnableProgramsOnTheFirstAndDisableOnTheLastTransition) {
    board->board.Registers().ClearLog();
    m->Disable();  // at count 0: nothing
    EXPECT_EQ(m->m_uiEnableCount, 0);
    EXPECT_TRUE(board->board.Registers().Writes().empty());
    m->Enable();
    const size_t once = board->board.Registers().Writes().size();
    EXPECT_EQ(once, MmSurfaceMapper::kSlots);  // every range register
    m->Enable();
    EXPECT_EQ(board->board.Registers().Writes().size(), once);
    m->Disable();
    EXPECT_EQ(board->board.Registers().Writes().size(), once);
    m->Disable();
    EXPECT_EQ(board->board.Registers().Writes().size(), 2 * once);
}

TEST_F(Mapper, TwentyBusyDescriptorsLeaveNoneForATwentyFirst) {
    for (MUINT32 i = 0; i < MmSurfaceMapper::kSlots; ++i) {
        MmHostDesc* d = NewDesc(1, 0, 64, 16, 0x100000 + i * 0x10000);
        ASSERT_TRUE(m->AllocateAperture(d, 1));
        ASSERT_TRUE(m->LockByAddress(d->m_poBlock->m_uiGpu));
    }
    const MUINT32 freeBefore = m->m_poRegion->FreeBytes();
    tb::KernelLogClear();
    MmHostDesc* extra = NewDesc(1, 0, 64, 16, 0x300000);
    EXPECT_FALSE(m->AllocateAperture(extra, 1));
    EXPECT_TRUE(Board::Logged("r7v: MmSurfaceMapper::AllocateAperture: Out of descriptors\n"));
    EXPECT_EQ(m->m_poRegion->FreeBytes(), freeBefore);  // the reserved range went back
    // Unpinning one lets the next tiled surface take its descriptor.
    MmHostDesc* first = descs[0];
    ASSERT_TRUE(m->UnlockByAddress(first->m_poBlock->m_uiGpu));
    EXPECT_TRUE(m->AllocateAperture(extra, 1));
    EXPECT_EQ(extra->m_iDescIndex, 0);
    EXPECT_EQ(first->m_poBlock, nullptr);
}

TEST_F(Mapper, AFullWindowEvictsIdleEvictableMappings) {
    std::vector<MmHostDesc*> small;
    while (m->m_poRegion->LargestFree() >= 0x40000) {
        MmHostDesc* d = NewDesc(0, 0, 0x40000, 1, 0x100000);
        ASSERT_TRUE(m->AllocateAperture(d, 1));
        small.push_back(d);
    }
    Pin(small[0]);
    tb::KernelLogClear();
    MmHostDesc* big = NewDesc(0, 0, 0x100000, 1, 0x400000, 0);
    ASSERT_TRUE(m->AllocateAperture(big, 1));
    EXPECT_TRUE(Board::Logged("MmSurfaceMapper::MakeAddressSpaceRoom: Must free a block."));
    EXPECT_NE(small[0]->m_poBlock, nullptr);  // pinned: kept
    size_t evicted = 0;
    for (MmHostDesc* d : small) evicted += d->m_poBlock == nullptr;
    EXPECT_GE(evicted, 4u);
    // Nothing evictable is left to make room for another large one: it fails
    // (linear surfaces never go to the emergency pool).
    for (MmHostDesc* d : small)
        if (d->m_poBlock != nullptr) Pin(d);
    MmHostDesc* more = NewDesc(0, 0, 0x800000, 1, 0x400000);
    EXPECT_FALSE(m->AllocateAperture(more, 1));
}

TEST_F(Mapper, PermanentAndFixedOffsetSurfacesNeverGoToTheEmergencyPool) {
    FillWindowBusy();
    const MUINT32 gpu = 0x600000;
    tb::KernelLogClear();
    MmHostDesc* permanent = NewDesc(1, 0, 512, 256, gpu, 0);
    ASSERT_GT(permanent->m_oLayout.m_uiSize, m->m_poRegion->LargestFree());
    EXPECT_FALSE(m->AllocateAperture(permanent, 1));
    EXPECT_TRUE(Board::Logged(
        "r7v: MmSurfaceMapper::AllocateAperture: Permanent allocation can't go in Emergency Allocation.\n"));
    MmHostDesc* fixed = NewDesc(1, 0, 512, 256, gpu);
    fixed->m_uiDescFlags = MM_DESC_FIXED_OFFSET;
    fixed->m_uiFixedOffset = 0;
    EXPECT_FALSE(m->AllocateAperture(fixed, 1));
    EXPECT_EQ(fixed->m_iDescIndex, -1);
}

class MapperOnTheCpuWindow : public Mapper {
protected:
    explicit MapperOnTheCpuWindow(MUINT32 debugFlags = 0) : Mapper(debugFlags, true) {}
    // Pinned linear mappings of `bytes` each, of one surface at `gpu`, until
    // less than `bytes` of window is left.
    void FillWindowWith(MUINT32 gpu, MUINT32 bytes) {
        while (m->m_poRegion->LargestFree() >= bytes) {
            MmHostDesc* d = NewDesc(0, 0, bytes, 1, gpu);
            ASSERT_TRUE(m->AllocateAperture(d, 1));
            Pin(d);
        }
    }
};

// With every window page pinned to a neighbour surface, the window page at a
// tiled surface's own address shows the neighbour; its emergency copy goes
// through a window page of its own while one is left, and is refused once
// none is.
TEST_F(MapperOnTheCpuWindow, WithTheWindowFullTheEmergencyCopyKeepsToItsSurface) {
    using emergency::Fill;
    using emergency::Holds;
    const MUINT32 neighbourGpu = 0x2000000, neighbourBytes = 0x10000;
    emergency::EnterVideoPages(t, neighbourGpu, neighbourBytes);
    Fill(window->Board() + neighbourGpu, neighbourBytes, 13);
    FillWindowWith(neighbourGpu, neighbourBytes);
    FillWindowWith(neighbourGpu, 0x1000);
    // Give one page back: room for no surface, but for a copy page by page.
    MmHostDesc* last = descs.back();
    --last->m_uiUseCount;
    last->m_bIdle = 1;
    m->ReleaseAperture(last);
    const MUINT32 room = m->m_poRegion->LargestFree();
    ASSERT_GE(room, 0x1000u);

    const MUINT32 gpu = 0xE00000;  // above the low memory's own window range
    MmHostDesc* tiled = NewDesc(1, 0, 512, 256, gpu);
    const MUINT32 size = tiled->m_oLayout.m_uiSize;
    ASSERT_GT(size, room);
    emergency::EnterVideoPages(t, gpu, size);
    Fill(window->Board() + gpu, size, 7);
    const std::uint64_t shown = window->BoardAddress(gpu);
    ASSERT_TRUE(shown >= neighbourGpu && shown < neighbourGpu + neighbourBytes)
        << "the window page shows the neighbour";

    ASSERT_TRUE(m->AllocateAperture(tiled, 1));
    EXPECT_EQ(tiled->m_iDescIndex, MM_HOSTDESC_EMERGENCY);
    ASSERT_NE(tiled->m_poBlock, nullptr);
    EXPECT_TRUE(Holds(tiled->m_poBlock->m_pvCpu, size, 7));
    Fill(tiled->m_poBlock->m_pvCpu, size, 29);
    m->ReleaseAperture(tiled);
    EXPECT_TRUE(Holds(window->Board() + gpu, size, 29));
    EXPECT_TRUE(Holds(window->Board() + neighbourGpu, neighbourBytes, 13));
    EXPECT_EQ(tiled->m_poBlock, nullptr);
    EXPECT_EQ(tiled->m_iDescIndex, -1);
    EXPECT_EQ(m->m_poRegion->LargestFree(), room) << "the copy's window page is given back";

    // No window page left: the CPU cannot reach the surface, and the lock is refused.
    FillWindowWith(neighbourGpu, 0x1000);
    EXPECT_FALSE(m->AllocateAperture(tiled, 1));
    EXPECT_EQ(tiled->m_poBlock, nullptr);
    EXPECT_TRUE(Holds(window->Board() + gpu, size, 29));
    EXPECT_TRUE(Holds(window->Board() + neighbourGpu, neighbourBytes, 13));
}

TEST_F(Mapper, AnEmergencyBufferForASurfaceTheCpuCannotReachIsRefused) {
    FillWindowBusy();
    MmHostDesc* outside = NewDesc(1, 0, 512, 256, 64 * MiB);  // beyond the 16 MiB window
    EXPECT_FALSE(m->AllocateAperture(outside, 1));
    EXPECT_EQ(outside->m_poBlock, nullptr);
}

// Construction turns register 0x30C off, sets bits 16-17 of 0x3A8 to 01
// keeping its other bits, and disables all twenty descriptors.
TEST(MapperConstruction, WritesItsControlRegisters) {
    struct Row {
        MUINT32 hostControl, expected;
    } rows[] = {{0xFFFFFFFF, 0xFFFDFFFF}, {0, 0x10000}, {0x20000, 0x10000}, {0x12345678, 0x12355678}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << r.hostControl);
        Board b;
        b.board.Registers().Poke(0x30C, 0x1234);
        b.board.Registers().Poke(0x3A8, r.hostControl);
        MBOOL ok = 0;
        MmSurfaceMapper mapper(&ok, 0, b.board.Memory(), 16 * MiB, &b.device);
        ASSERT_TRUE(ok);
        EXPECT_EQ(b.Reg(0x30C), 0u);
        EXPECT_EQ(b.Reg(0x3A8), r.expected);
        for (MUINT32 i = 0; i < MmSurfaceMapper::kSlots; ++i) EXPECT_EQ(b.board.DescRange(i), 0xFFFFu) << i;
    }
}

TEST(MapperWithoutEmergencyPool, ATiledSurfaceWithoutWindowSpaceFails) {
    BoardConfig cfg;
    cfg.window = 16 * MiB;
    cfg.flags = kKernelFlags;  // no system-memory aperture: no emergency pool
    Board b(cfg);
    ASSERT_TRUE(b.Open());
    MmSurfaceMapper* m = b.Mapper();
    EXPECT_EQ(m->m_poEmergency->m_poReservedBlock, nullptr);
    MmSurfaceLayout l;
    ASSERT_TRUE(l.Init(&b.device, kFormat, 0, 1, 4096, 1024, 1, 0, 0, 0));  // larger than the free window
    l.m_uiState |= MM_LAYOUT_GPU_VALID;
    l.m_uiGpuAddress = 0x100000;
    MmHostDesc d(m, 1, l);
    EXPECT_FALSE(m->AllocateAperture(&d, 1));
    EXPECT_EQ(d.m_poBlock, nullptr);
    EXPECT_EQ(d.m_iDescIndex, -1);
}

class MapperDebug : public MapperOnTheCpuWindow {
protected:
    MapperDebug() : MapperOnTheCpuWindow(kMmDebugEmergency) {}
};

TEST_F(MapperDebug, EvictableTiledSurfacesGoStraightToTheEmergencyPool) {
    MmHostDesc* tiled = NewDesc(1, 0, 64, 16, 0x100000);
    emergency::EnterVideoPages(t, 0x100000, tiled->m_oLayout.m_uiSize);
    ASSERT_TRUE(m->AllocateAperture(tiled, 1));
    EXPECT_EQ(tiled->m_iDescIndex, MM_HOSTDESC_EMERGENCY);
    MmHostDesc* permanent = NewDesc(1, 0, 64, 16, 0x100000, 0);
    ASSERT_TRUE(m->AllocateAperture(permanent, 1));
    EXPECT_EQ(permanent->m_iDescIndex, 0);
}

TEST_F(MapperDebug, TheEmergencyCopyKeepsToItsSurface) {
    emergency::CheckCopyKeepsToItsSurface(m, &board->device, *window, 0xE00000, 0x2000000);
}

// Maps and unmaps surfaces at random and checks after every step that each
// mapping is where the board will look for it.
TEST_F(Mapper, RandomMappingsResolveToTheirSurfaces) {
    // Aperture pages 0x1000..0x2FFF of group 0 point at system pages 0x9000 on.
    MmApertureRange sys;
    sys.m_uiFirstEntry = 0x1000;
    sys.m_uiBasePage = 0x8000;
    sys.m_uiPageCount = 0x2000;
    t->WriteEntries(&sys, 0, 0);
    // Video memory under the surfaces of memory type 0 is mapped one to one.
    MmApertureRange video;
    video.m_uiFirstEntry = 0x100;
    video.m_uiPageCount = 0x900;
    t->WriteEntries(&video, 0, 0);

    std::mt19937 rng(12345);
    std::vector<MmHostDesc*> live;
    std::vector<std::pair<MUINT32, MUINT32>> releasedWindows;  // window, bytes of unindexed ones
    const MUINT32 windowSize = m->m_poRegion->m_uiSize;

    for (int step = 0; step < 600; ++step) {
        const unsigned op = rng() % 10;
        if (op < 5 || live.empty()) {
            const MUINT32 mode = rng() % 3 == 0 ? 1 : 0;
            const MUINT32 memType = rng() % 2;
            const MUINT32 width = 64 * (1 + rng() % 64);
            const MUINT32 height = 1 + rng() % 32;
            const MUINT32 gpu = memType == 1 ? 0x1000000 + (rng() % 0x1000) * 4096 + (rng() % 1024) * 4
                                             : 0x100000 + (rng() % 0x800) * 4096;
            MmHostDesc* d = NewDesc(mode, memType, width, height, gpu, rng() % 8 != 0);
            if (m->AllocateAperture(d, 1)) live.push_back(d);
        } else if (op < 8) {
            size_t i = rng() % live.size();
            MmHostDesc* d = live[i];
            if (d->m_poBlock != nullptr && d->m_iDescIndex == -1 && d->m_bInVector)
                releasedWindows.push_back({Window(d), d->m_uiMappedSize});
            m->ReleaseAperture(d);
            live.erase(live.begin() + static_cast<long>(i));
        } else {
            MmHostDesc* d = live[rng() % live.size()];
            if (d->m_bIdle)
                Pin(d);
            else if (--d->m_uiUseCount == 0)
                d->m_bIdle = 1;
        }

        std::vector<std::pair<MUINT32, MUINT32>> ranges;
        for (MmHostDesc* d : live) {
            if (d->m_poBlock == nullptr) continue;  // evicted to make room
            SCOPED_TRACE(step);
            if (d->m_iDescIndex == MM_HOSTDESC_EMERGENCY) continue;
            const MUINT32 w = Window(d);
            ASSERT_LE(MUINT64(w) + d->m_oLayout.m_uiSize, windowSize);
            ranges.push_back({d->m_poBlock->m_uiAddress, d->m_poBlock->m_uiAddress + d->m_poBlock->m_uiSize});
            if (d->m_iDescIndex >= 0) {
                ASSERT_EQ(m->m_apoSlot[d->m_iDescIndex], d);
                const MUINT32 last = (w + d->m_oLayout.m_uiSize - 1) >> 12;
                ASSERT_EQ(board->board.DescRange(static_cast<MUINT32>(d->m_iDescIndex)), (w >> 12) | (last << 16));
            } else {
                ASSERT_TRUE(d->m_bInVector);
                // Window pages of a linear surface resolve to the surface's own pages.
                const MUINT32 gpu = d->m_oLayout.m_uiGpuAddress;
                const MUINT32 wp = (w + (gpu & 0xFFF)) >> 12;
                const MUINT32 pages = (d->m_uiMappedSize + (gpu & 0xFFF) + 4095) >> 12;
                for (MUINT32 p = 0; p < pages; ++p) ASSERT_EQ(t->Entry(2, wp + p), t->Entry(0, (gpu >> 12) + p)) << p;
            }
        }
        std::sort(ranges.begin(), ranges.end());
        for (size_t i = 1; i < ranges.size(); ++i) ASSERT_LE(ranges[i - 1].second, ranges[i].first) << "step " << step;
        // Window pages of released linear surfaces no longer point anywhere
        // (unless a live mapping took them again).
        for (auto [w, bytes] : releasedWindows) {
            bool retaken = false;
            for (auto [lo, hi] : ranges) retaken |= w < hi && lo < w + bytes;
            if (!retaken) ASSERT_EQ(t->Entry(2, w >> 12), 0u) << "step " << step;
        }
    }
    EXPECT_GT(live.size(), 10u);
}

}  // namespace
}  // namespace place

namespace place {
namespace {

TEST(SystemRegion, BlocksAreAlignedCpuMemoryAndOddAlignmentsAreRefused) {
    GlobalAllocator::Acquire();
    {
        MBOOL ok = 0;
        MmSystemRegion region(&ok, nullptr);
        ASSERT_TRUE(ok);
        EXPECT_EQ(region.Allocate(100, 3, 0, 0), nullptr);
        EXPECT_EQ(region.Allocate(100, 0, 0, 0), nullptr);
        MmBlock* blk = region.Allocate(5000, 64, 7, 0);
        ASSERT_NE(blk, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(blk->m_pvCpu) % 64, 0u);
        EXPECT_EQ(blk->m_uiRequested, 5000u);
        EXPECT_EQ(blk->m_uiSize, 8192u);  // (5000 + 64 + 4094) rounded down to pages
        EXPECT_EQ(blk->m_uiKind, 7u);
        EXPECT_LT(blk->m_uiGpu, 64u);  // the alignment adjustment
        std::memset(blk->m_pvCpu, 0xAB, 5000);
        blk->Release();
    }
    GlobalAllocator::Release();
}

}  // namespace
}  // namespace place
