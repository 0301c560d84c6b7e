// The single-board services over the requester double: surface layout and
// allocation, locks, command buffers, escapes, the drawing buffer and tags.
#include "tests/services/ServicesFixture.h"

namespace svc_test {
namespace {

constexpr MUINT32 kFmt32 = 26;  // a 32-bit register format
// Tiling mode; the linear cases in these tests pass 0.
constexpr MUINT32 kTiled = 2;

using LinuxAllocate = AllocatorScope;

// The tests look at these bits: 0x8 on a level in the packed tail, 0x10 on the level that opens
// it, 0x100 on the last image, and 0x1 with a border.
MUINT32 Flags(const Zor::SurfDescInitOpt& o) { return o.m_auiWord[11]; }

// The nine levels are 256, 128, 64, 32, 16, 8, 4, 2 and 1 wide. The first four are laid out one by
// one; 16 and below share the tail, which makes five levels there.
TEST_F(LinuxAllocate, TiledMipChainPacksTheSmallLevelsIntoTheTail) {
    Board b(0x40000000);
    RequestWithResults r(1, kFmt32, kTiled, 256, 256, 1, 9);
    auto info = InfoFor(r);
    MHANDLE value = nullptr;
    ASSERT_EQ(kServicesOk, AllocateOn(b.services, info, &value));
    const Zor::SurfDescInitOpt* o = r.results;

    // Levels 1-4: one after another, at 4096-aligned offsets, not packed.
    MUINT32 aligned = 0;
    for (int l = 0; l < 4; ++l) {
        EXPECT_EQ(256u >> l, o[l].Width()) << l;
        EXPECT_EQ(aligned, o[l].m_auiWord[8]) << l;
        EXPECT_EQ(0u, o[l].m_auiWord[8] % 4096) << l;
        EXPECT_EQ(0u, Flags(o[l]) & 0x118) << l;
        // The nibble is the base-2 logarithm of the width: 8 for 256 down to 5 for 32.
        EXPECT_EQ(8u - l, o[l].HighNibble()) << l;
        // The size is worked out again from the result with the descriptor code itself, so the
        // expected offsets follow that code instead of fixed numbers. ConstructDesc comes before
        // Init because the descriptor starts as raw storage.
        BrdgSurfDesc d;
        BrdgSurface::ConstructDesc(&d);
        d.Init(o[l]);
        // Rounds up to the next multiple of 4096: a size of 4096 stays 4096, and 4097 becomes
        // 8192.
        aligned += (d.m_uiSize + 4095) & ~4095u;
    }
    // Level 5 opens the tail; levels 6-9 go to tail slots 1-4 at the tail's offsets.
    constexpr MUINT32 kX[] = {0, 16, 24, 16, 24}, kY[] = {0, 0, 0, 8, 8};
    // Slot t sits at (kX[t], kY[t]) within the tail, so slot 3 is at (16, 8). All five levels give
    // the same offsets in words 3 and 8 and differ by slot and position only. After the loop
    // above, aligned is the end of the fourth level, which is where the tail begins.
    for (int t = 0; t < 5; ++t) {
        const Zor::SurfDescInitOpt& p = o[4 + t];
        EXPECT_EQ(t == 0 ? 0x18u : 0x08u, Flags(p) & 0x118) << t;
        EXPECT_EQ(MUINT32(t), p.m_auiWord[5]) << t;
        EXPECT_EQ(kX[t], p.m_auiWord[6]) << t;
        EXPECT_EQ(kY[t], p.m_auiWord[7]) << t;
        EXPECT_EQ(o[4].m_auiWord[3], p.m_auiWord[3]) << t;
        EXPECT_EQ(aligned, p.m_auiWord[8]) << t;
        EXPECT_EQ(b.requester.memConfig, p.m_auiWord[12]);
    }
    // The caller's handle is the surface; its value is the GPU address.
    auto* s = static_cast<BrdgSurface*>(info.hAllocation);
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(9u, s->m_uiDescCount);
    EXPECT_EQ(4u, s->m_oRequest.m_uiPool);
    // The surface keeps its address in two places, the requester's handle and the request, and the
    // value given to the caller has to agree with both.
    EXPECT_EQ(s->m_poHandle->m_uiGpuAddress, static_cast<MUINT32>(reinterpret_cast<uintptr_t>(value)));
    EXPECT_EQ(s->m_poHandle->m_uiGpuAddress, s->m_oRequest.m_uiOffset);
    // The size asked for ends with the last image: its aligned offset plus its own size. The sum
    // of the unaligned sizes would be too small, because levels 1 to 4 are padded to 4096.
    EXPECT_EQ(o[8].m_auiWord[8] + s->m_poDescs[8].m_uiSize, s->m_oRequest.m_uiExplicitSize);
    // The sentinel keeps its value only if the layout wrote no further than the results it was
    // given.
    EXPECT_EQ(r.sentinel, 0xA5A5A5A5u);
    EXPECT_EQ(4, r.request.aucStatus[0]);
    EXPECT_TRUE(b.services->Deallocate(1, &info.hAllocation));
    EXPECT_EQ(0u, b.requester.LiveSurfaces());
}

// Image counts, array indexes and the last-image flag for the request shapes.
struct ShapeCase {
    const char* name;
    MUINT32 format, mode, w, h, d, levels, layout;
    std::vector<MUINT32> arrayIndex;  // per image
    std::vector<MUINT32> widths;
    MUINT32 lastFlagImage;  // image carrying flag bit 8, ~0 none
};

TEST_F(LinuxAllocate, ShapesGiveTheirImages) {
    // Layout bit 2 makes a cube of six images. A linear volume of depth 4 becomes four images of
    // one slice each. With two levels and two planes, format 70 lists both levels of a plane
    // before the next plane, hence the indexes 0, 0, 1, 1.
    const ShapeCase cases[] = {
        {"single level", 1, kTiled, 64, 64, 1, 1, 0, {0}, {64}, 0},
        {"cube", 1, kTiled, 64, 64, 1, 1, 1 << 2, {0, 1, 2, 3, 4, 5}, {64, 64, 64, 64, 64, 64}, 5},
        {"linear volume slices", 1, 0, 32, 32, 4, 1, 0, {0, 1, 2, 3}, {32, 32, 32, 32}, 3},
        {"planar 60", 60, kTiled, 64, 32, 1, 1, 0, {0, 1, 2}, {64, 32, 32}, 2},
        {"planar 62", 62, kTiled, 64, 32, 1, 1, 0, {0, 1}, {64, 16}, 1},
        // Levels of one plane share its array index; the 8x4 level is small, so
        // no image is the flagged last one.
        {"planar 70 carries on", 70, 0, 64, 32, 1, 2, 0, {0, 0, 1, 1}, {64, 32, 16, 8}, ~0u},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.name);
        Board b(0x40000000);
        RequestWithResults r(c.format, kFmt32, c.mode, c.w, c.h, c.d, c.levels, c.layout);
        auto info = InfoFor(r);
        MHANDLE value = nullptr;
        ASSERT_EQ(kServicesOk, AllocateOn(b.services, info, &value));
        const MUINT32 n = static_cast<MUINT32>(c.arrayIndex.size());
        // Whoever sizes the result array relies on CountImages, so it must agree with the number
        // of images the allocation writes.
        EXPECT_EQ(n, LinuxServices::CountImages(r.request));
        // Running sum of the image sizes with no rounding: word 3 places the images directly one
        // after another, unlike the 4096-aligned word 8.
        MUINT32 offset = 0;
        for (MUINT32 i = 0; i < n; ++i) {
            const Zor::SurfDescInitOpt& o = r.results[i];
            EXPECT_EQ(c.arrayIndex[i], o.m_auiWord[10]) << i;
            EXPECT_EQ(c.widths[i], o.Width()) << i;
            // With ~0 no index matches, so the flag must be clear on every image of that case.
            EXPECT_EQ(i == c.lastFlagImage, (Flags(o) & 0x100) != 0) << i;
            EXPECT_EQ(offset, o.m_auiWord[3]) << i;
            if (c.mode == 0 && c.d > 1) {
                EXPECT_EQ(1u, o.Depth()) << i;
            }
            BrdgSurfDesc d;
            BrdgSurface::ConstructDesc(&d);
            d.Init(o);
            offset += d.m_uiSize;
        }
        // In this case the second plane has a format of its own, 48, and the third plane is half
        // the 32 rows of the first.
        if (c.format == 60) {
            EXPECT_EQ(48u, r.results[1].Format());
            EXPECT_EQ(16u, r.results[2].Height());
        }
        // The results start out filled with 0xEEEEEEEE, so an image too many would show in the
        // entry after the last one.
        EXPECT_EQ(0xEEEEEEEEu, r.results[n].m_auiWord[0]) << "no result past the images";
        b.services->Deallocate(1, &info.hAllocation);
    }
}

TEST_F(LinuxAllocate, BorderWidensAndLowersTheSmallLimits) {
    Board b(0x40000000);
    // With the border, 16 is no longer small (limit 13); 8 is.
    RequestWithResults r(1, kFmt32, kTiled, 16, 16, 1, 2, 1 << 4);
    auto info = InfoFor(r);
    MHANDLE value = nullptr;
    ASSERT_EQ(kServicesOk, AllocateOn(b.services, info, &value));
    EXPECT_EQ(18u, r.results[0].Width());
    EXPECT_EQ(0u, Flags(r.results[0]) & 0x8);
    EXPECT_EQ(0x1u | 0x8 | 0x10, Flags(r.results[1]) & 0x19);
    b.services->Deallocate(1, &info.hAllocation);
}

TEST_F(LinuxAllocate, RefusalsKeepNothing) {
    // The creation count shows how far a request got. Only the first case reaches the requester.
    // The other two fail while the layout is worked out: 16x16 with 7 levels puts all seven into
    // the tail, which has fewer slots.
    struct Case {
        const char* name;
        bool refuse;
        MUINT32 w, levels;
        MResult expected;
        MUINT32 creations;
    } cases[] = {
        {"requester refuses", true, 64, 1, kServicesRefused, 1},
        {"more packed levels than tail slots", false, 16, 7, kServicesRefused, 0},
        {"no levels", false, 64, 0, kServicesRefused, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Board b(0x40000000);
        b.requester.refuseCreate = c.refuse;
        RequestWithResults r(1, kFmt32, kTiled, c.w, c.w, 1, c.levels);
        auto info = InfoFor(r);
        MHANDLE value = nullptr;
        EXPECT_EQ(c.expected, AllocateOn(b.services, info, &value));
        EXPECT_EQ(c.creations, b.requester.creations);
        EXPECT_EQ(0u, b.requester.LiveSurfaces());
    }
}

TEST_F(LinuxAllocate, OpeningAnExistingHandleAsksNothingOfTheRequester) {
    Board b(0x40000000);
    RequestWithResults r(1, kFmt32, kTiled, 64, 64, 1, 1);
    // For an opened handle the value in the request is the GPU address. It comes back unchanged as
    // the allocation's value and as the surface's fixed offset.
    r.request.uiValue = 0xABCD000;
    r.request.ucRequestFlags = RsAllocationData::kOpenHandle | RsAllocationData::kKeepHandle;
    auto info = InfoFor(r);
    MHANDLE value = nullptr;
    ASSERT_EQ(kServicesOk, AllocateOn(b.services, info, &value));
    EXPECT_EQ(0u, b.requester.creations);
    EXPECT_EQ(0xABCD000u, static_cast<MUINT32>(reinterpret_cast<uintptr_t>(value)));
    auto* s = static_cast<BrdgSurface*>(info.hAllocation);
    EXPECT_EQ(1u, s->m_oRequest.m_bFixedOffset);
    EXPECT_EQ(0xABCD000u, s->m_oRequest.m_uiOffset);
    b.services->Deallocate(1, &info.hAllocation);
}

TEST_F(LinuxAllocate, SystemMemoryInAVirtualMachineIsMappedOrReported) {
    for (bool failMap : {false, true}) {
        SCOPED_TRACE(failMap ? "mapping fails" : "mapping works");
        Board b(0x40000000);
        b.requester.virtualMachine = 1;
        b.requester.failMap = failMap;
        RequestWithResults r(1, kFmt32, 0, 64, 64, 1, 1);
        r.request.uiFlags = 3;  // system memory
        auto info = InfoFor(r);
        MHANDLE value = nullptr;
        const MResult res = AllocateOn(b.services, info, &value);
        // By the time the mapping fails the surface exists, so it has to be destroyed again: one
        // destruction and none live.
        if (failMap) {
            EXPECT_EQ(kServicesMapFailed, res);
            EXPECT_EQ(1u, b.requester.destroyed.size());
            EXPECT_EQ(0u, b.requester.LiveSurfaces());
            continue;
        }
        ASSERT_EQ(kServicesOk, res);
        // The handle holds a BrdgSurface pointer, so it is cast to that type first and only then
        // to ServicesSurface. A direct cast from the handle would skip the adjustment between the
        // two types.
        auto* s = static_cast<ServicesSurface*>(static_cast<BrdgSurface*>(info.hAllocation));
        // System memory is pool 1 with memory type 1, where the tiled surface in the first test
        // got pool 4.
        EXPECT_EQ(1u, s->m_oRequest.m_uiPool);
        EXPECT_EQ(1u, s->m_poMainDesc->m_eMemoryType);
        EXPECT_EQ(1u, info.uiLocation);
        EXPECT_EQ(1u, s->m_oRequest.m_bMapped);
        // A lock hands out the services' own mapping.
        void* pv = nullptr;
        MHANDLE h = info.hAllocation;
        EXPECT_EQ(1u, b.services->Lock(h, 0, pv, IServices::kLockRead, 0, nullptr));
        EXPECT_EQ(s->m_pvCpuMapping, pv);
        b.services->Unlock(1, &h);
        // This overload takes one handle. Freeing the surface also undoes the mapping made by the
        // allocation, not by the lock, so exactly one unmap is counted.
        EXPECT_TRUE(b.services->Deallocate(h));
        EXPECT_EQ(1u, b.requester.unmaps);
    }
}

TEST_F(LinuxAllocate, LocksReachTheLevelTheyName) {
    Board b(0x40000000);
    RequestWithResults r(1, kFmt32, 0, 64, 64, 1, 3);
    auto info = InfoFor(r);
    MHANDLE value = nullptr;
    ASSERT_EQ(kServicesOk, AllocateOn(b.services, info, &value));
    auto* s = static_cast<BrdgSurface*>(info.hAllocation);
    // Start of the surface in the requester double's memory. Each level's pointer is this plus the
    // image offset in word 3 of its result.
    const MUINT32 base = b.requester.SurfaceOffset(s->m_poHandle->m_uiSurface);
    for (MUINT32 level = 0; level < 3; ++level) {
        void* pv = nullptr;
        MHANDLE h = info.hAllocation;
        ASSERT_EQ(1u, b.services->Lock(h, level, pv, IServices::kLockRead, 0, nullptr));
        EXPECT_EQ(b.requester.Memory() + base + r.results[level].m_auiWord[3], pv) << level;
        b.services->Unlock(1, &h);
    }
    void* pv = nullptr;
    MHANDLE h = info.hAllocation;
    // Levels are numbered from 0, so 3 is past the end. The refusal comes before any host access
    // is asked for, which leaves the count at the three earlier locks, and there is nothing to
    // unlock.
    EXPECT_EQ(0u, b.services->Lock(h, 3, pv, IServices::kLockRead, 0, nullptr)) << "no fourth level";
    EXPECT_EQ(3u, b.requester.hostAccessNoSurf);
    b.services->Deallocate(1, &info.hAllocation);
}

// ---------------------------------------------------------------------------

using LinuxCommands = AllocatorScope;

TEST_F(LinuxCommands, EscapeSizesShapeTheNextAcquire) {
    Board b(0x40000000);
    // In order: bytes in the command buffer, entries in the allocation list, entries in the patch
    // list. They are only stored here; the next Acquire uses them.
    MUINT32 sizes[3] = {32768, 10, 20};
    EXPECT_TRUE(b.services->Escape(kEscapeCommandBufferSizes, sizeof sizes, sizes, 0, nullptr));
    CommandBufferUser cb;
    EXPECT_NE(nullptr, cb.Acquire(b.services));
    EXPECT_EQ(32768u, b.requester.commandBufferSize);
    EXPECT_EQ(10u, cb.allocCap);
    EXPECT_EQ(20u, cb.patchCap);
    // The caller is told the size the requester really gave, which need not be the size asked for.
    EXPECT_EQ(b.requester.bufferSize, cb.size);
    // Indexes 9 and 19 are the last entries of lists of 10 and 20, so a list allocated too short
    // is written past its end here.
    cb.allocs[9].uiFlags = 1;  // the lists hold what they say (the sanitizer run checks)
    cb.patches[19].uiAddend = 1;
    // The result is false although the buffer goes back, as the count below shows, so it cannot be
    // read as a sign that nothing was released.
    EXPECT_FALSE(b.services->ReleaseCommandBuffers(nullptr));
    EXPECT_EQ(1u, b.requester.released);
}

// Sizes the buffers cannot take are not kept: the next acquire asks for the
// size the buffers have, and the lists keep their capacities.
TEST_F(LinuxCommands, RefusedSizesLeaveTheOldOnes) {
    Board b(0x40000000);
    // The first set of sizes asks for exactly this limit and is accepted; 0x40000 is over it.
    b.requester.largestBuffer = 0x10000;
    MUINT32 sizes[3] = {0x10000, 10, 20};
    ASSERT_TRUE(b.services->Escape(kEscapeCommandBufferSizes, sizeof sizes, sizes, 0, nullptr));
    MUINT32 larger[3] = {0x40000, 40, 80};
    // The three sizes are taken or refused together: the lists must not grow to 40 and 80 when the
    // buffer cannot grow.
    EXPECT_FALSE(b.services->Escape(kEscapeCommandBufferSizes, sizeof larger, larger, 0, nullptr));
    EXPECT_EQ(0x10000u, b.services->CommandBufferSize());
    CommandBufferUser cb;
    EXPECT_NE(nullptr, cb.Acquire(b.services));
    EXPECT_EQ(0x10000u, b.requester.commandBufferSize);
    EXPECT_EQ(10u, cb.allocCap);
    EXPECT_EQ(20u, cb.patchCap);
    b.services->ReleaseCommandBuffers(nullptr);
}

// The render core releases its buffer and acquires a larger one: the new
// buffer is addressed as itself, not at the released one's address, which
// the commands' data blocks would otherwise name. An acquire without a
// release first gives the held buffer back.
TEST_F(LinuxCommands, AnAcquireAddressesTheBufferItTakes) {
    Board b(0x40000000);
    CommandBufferUser cb;
    // Holds the last address across the steps. The call after the release must return false, so
    // that what is left here is not taken for a current address.
    MUINT32 address = 0;
    ASSERT_NE(nullptr, cb.Acquire(b.services));
    ASSERT_TRUE(b.services->GetCommandBufferAddress(address));
    EXPECT_EQ(b.requester.AddressOfCurrentBuffer(), address);
    b.services->ReleaseCommandBuffers(nullptr);
    EXPECT_FALSE(b.services->GetCommandBufferAddress(address)) << "a released buffer has no address";
    ASSERT_NE(nullptr, cb.Acquire(b.services));
    ASSERT_TRUE(b.services->GetCommandBufferAddress(address));
    EXPECT_EQ(b.requester.AddressOfCurrentBuffer(), address) << "after a release";
    ASSERT_NE(nullptr, cb.Acquire(b.services));
    ASSERT_TRUE(b.services->GetCommandBufferAddress(address));
    EXPECT_EQ(b.requester.AddressOfCurrentBuffer(), address) << "after an acquire without a release";
    // One release was explicit and the other was made by the acquire that found a buffer still
    // held. The last call brings the count to three, so each of the three buffers taken has gone
    // back once.
    EXPECT_EQ(2u, b.requester.released);
    b.services->ReleaseCommandBuffers(nullptr);
    EXPECT_EQ(3u, b.requester.released);
}

TEST_F(LinuxCommands, RenderHandsTheSegmentsOnAsChunks) {
    Board b(0x40000000);
    CommandBufferUser cb;
    ASSERT_NE(nullptr, cb.Acquire(b.services));
    cb.table.m_uiCount = 3;
    // Each segment is a start and an end word whose upper bits carry flags. 0xFF000100 gives the
    // start 0x100. An end word with 0x01 in its top byte sets m_bTrailer; one with 0x02 sets
    // m_uiReserved and leaves the trailer clear.
    cb.table.m_aoSegments[0] = {0x10, 0x100};
    cb.table.m_aoSegments[1] = {0xFF000100, 0x01000200};  // bits above 23 of the start are not read
    cb.table.m_aoSegments[2] = {0x200, 0x02000300};
    // Kept because Render replaces cb.buffer with the one for the next commands.
    void* first = cb.buffer;
    EXPECT_TRUE(cb.Render(b.services, 0x308));
    ASSERT_EQ(1u, b.requester.submissions.size());
    const auto& sub = b.requester.submissions[0];
    EXPECT_EQ(0x308u, sub.length);
    ASSERT_EQ(3u, sub.chunks.size());
    EXPECT_EQ(0x10u, sub.chunks[0].m_uiStart);
    EXPECT_EQ(0x100u, sub.chunks[0].m_uiEnd);
    EXPECT_EQ(0u, sub.chunks[0].m_bTrailer);
    EXPECT_EQ(0x100u, sub.chunks[1].m_uiStart);
    EXPECT_EQ(1u, sub.chunks[1].m_bTrailer);
    EXPECT_EQ(0u, sub.chunks[2].m_bTrailer);
    EXPECT_EQ(1u, sub.chunks[2].m_uiReserved);
    EXPECT_NE(first, cb.buffer) << "the next commands go into the buffer the requester handed back";

    // No segments is a valid submission, even when the length covers nothing but the 8-byte
    // header; it reaches the requester with an empty chunk list.
    cb.table.m_uiCount = 0;
    EXPECT_TRUE(cb.Render(b.services, 8));
    EXPECT_TRUE(b.requester.submissions.back().chunks.empty());
    b.services->ReleaseCommandBuffers(nullptr);
}

TEST_F(LinuxCommands, RenderRefusesWhatDoesNotFit) {
    // Each case breaks one limit and keeps the other value acceptable, so the refusal has a single
    // cause. The second length is 4 bytes more than the buffer holds, and 4 is half of the 8-byte
    // header.
    struct Case {
        const char* name;
        MUINT32 segments, length;
    } cases[] = {
        {"129 segments", 129, 64},
        {"longer than the buffer", 1, 64 * 1024 + 4},
        {"shorter than the header", 1, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Board b(0x40000000);
        CommandBufferUser cb;
        ASSERT_NE(nullptr, cb.Acquire(b.services));
        cb.table.m_uiCount = c.segments;
        EXPECT_FALSE(cb.Render(b.services, c.length));
        // The checks come before the requester is called, so a refused submission leaves no
        // partial work on the board.
        EXPECT_TRUE(b.requester.submissions.empty());
        b.services->ReleaseCommandBuffers(nullptr);
    }
}

TEST_F(LinuxCommands, EscapesReachTheBoard) {
    Board b(0x40000000);
    MUINT32 out[4] = {};
    EXPECT_TRUE(b.services->Escape(kEscapeInternalBuffers, sizeof out, out, 0, nullptr));
    // The four addresses share this base but are not returned in address order: the lowest buffer
    // comes last and the one at 0x1000 third.
    const MUINT32 base = 0x40000000 + 0x100000;
    EXPECT_EQ(base + 0x2000, out[0]);
    EXPECT_EQ(base + 0x3000, out[1]);
    EXPECT_EQ(base + 0x1000, out[2]);
    EXPECT_EQ(base, out[3]);
    // Four 32-bit words need 16 bytes, so a length of 8 is refused instead of being filled in
    // part.
    EXPECT_FALSE(b.services->Escape(kEscapeInternalBuffers, 8, out, 0, nullptr)) << "too small for four words";

    RequestWithResults r(1, kFmt32, 0, 16, 16, 1, 1);
    auto info = InfoFor(r);
    MHANDLE value = nullptr;
    ASSERT_EQ(kServicesOk, AllocateOn(b.services, info, &value));
    // Here the data is input: a pointer to the surface's handle with the size of one handle.
    EXPECT_TRUE(b.services->Escape(kEscapeKickEngine, sizeof(MHANDLE), &info.hAllocation, 0, nullptr));
    EXPECT_EQ(1u, b.requester.kicks);
    b.services->Deallocate(1, &info.hAllocation);
}

// A plain TEST with no fixture, so each child process takes the global allocator itself, and does
// so before it makes a board. Nothing is released, because the child ends at the assertion.
TEST(LinuxServicesDeath, UnsupportedCallsStop) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            EchoLogToStderr();
            GlobalAllocator::Acquire();
            Board b(0x40000000);
            b.services->Escape(0x1005, 0, nullptr, 0, nullptr);
        },
        AssertionText("0", "LinuxServices",
                      "virtual MBOOL LinuxServices::Escape(MUINT32, MUINT32, void*, MUINT32, void*)"));
    EXPECT_DEATH(
        {
            EchoLogToStderr();
            GlobalAllocator::Acquire();
            Board b(0x40000000);
            b.services->SetPriority(nullptr, 0);
        },
        AssertionText("false", "LinuxServices", "virtual MBOOL LinuxServices::SetPriority(MHANDLE, MUINT32)"));
}

// ---------------------------------------------------------------------------

using LinuxTags = AllocatorScope;

TEST_F(LinuxTags, DrawingBufferIsAcquiredOnceAndReleased) {
    Board b(0x40000000);
    // A leftover value, to show that acquiring clears the word; otherwise a stale count could make
    // tags look passed.
    b.requester.DrawingBuffer()[0] = 99;
    EXPECT_TRUE(b.services->AcquireDrawingBuffer());
    // The second call succeeds without asking the requester again, so one release is enough to
    // give the buffer back.
    EXPECT_TRUE(b.services->AcquireDrawingBuffer());
    EXPECT_EQ(1u, b.requester.drawingBufferRequests);
    EXPECT_EQ(0u, b.requester.DrawingBuffer()[0]);
    // The flags start at 7 so that the 0 below must have been written by the call.
    MUINT32 offset = 0, flags = 7;
    b.services->GetDrawingBufferLocation(offset, flags);
    EXPECT_EQ(FakeRequester::kDrawingBufferOffset, offset);
    EXPECT_EQ(0u, flags);
    b.services->ReleaseDrawingBuffer();
    EXPECT_EQ(0u, b.services->DrawingBufferHandle());
    // 0xD8 is the handle the requester double gives the drawing buffer. Releasing destroys it and
    // leaves the services with handle 0.
    EXPECT_EQ(std::vector<MUINT32>{0xD8}, b.requester.destroyed);
}

TEST_F(LinuxTags, PendingFollowsTheCounterWordAndItsWraps) {
    Board b(0x40000000);
    ASSERT_TRUE(b.services->AcquireDrawingBuffer());
    MUINT32* words = b.requester.DrawingBuffer();
    // The steps run in order and build on each other, since the services remember the last value
    // and epoch of a counter. Counter 0 reads 0x10F and later 0x020; the drop counts as a wrap, so
    // tag 0x000 of epoch 1 has passed. At 0x030, tag 0x040 of the same epoch and tag 0x000 of
    // epoch 2 are both still ahead.
    struct Step {
        MUINT32 counter, word, value, tagLow, tagHigh;
        MBOOL pending;
    } steps[] = {
        {0, 1, 0x100, 0x100, 0, MFALSE},                                  // counter 0 is word 1
        {0, 1, 0x10F, 0x110, 0, MTRUE},                                   // low four bits are ignored
        {2, 3, 0x200, 0x300, 0, MTRUE},                                   // counter 2 is word 3
        {9, 0, 0x500, 0x400, 0, MFALSE},                                  // any other counter is word 0
        {0, 1, 0x020, 0x000, 1, MFALSE},                                  // the word went down: epoch 1
        {0, 1, 0x030, 0x040, 1, MTRUE},  {0, 1, 0x030, 0x000, 2, MTRUE},  // a later epoch is still pending
    };
    for (const Step& s : steps) {
        words[s.word] = s.value;
        EXPECT_EQ(s.pending, b.services->IsTagPending(s.tagLow, s.tagHigh, s.counter))
            << "counter " << s.counter << " value " << s.value;
    }
    // A drawing buffer in mapped board memory is read after a kick of the engine.
    EXPECT_EQ(7u, b.requester.kicks);
    // A tag the counter was seen to pass is passed without a kick, whatever
    // the word holds now; a later tag reads the word again.
    words[1] = 0;
    EXPECT_FALSE(b.services->IsTagPending(0x020, 1, 0));
    EXPECT_FALSE(b.services->IsTagPending(0xFFF0, 0, 0));
    EXPECT_EQ(7u, b.requester.kicks);
    // The next read goes from 0x030 to 0x050, which is no drop, so the epoch stays 1. Tag 0x060
    // needs that read and its kick; tag 0x050 is then answered from the remembered value, so the
    // count ends at 8.
    words[1] = 0x050;
    EXPECT_TRUE(b.services->IsTagPending(0x060, 1, 0));
    EXPECT_FALSE(b.services->IsTagPending(0x050, 1, 0));
    EXPECT_EQ(8u, b.requester.kicks);
}

TEST_F(LinuxTags, WaitEndsWhenTheTagPassesOrTheBoardIsGone) {
    Board b(0x40000000);
    ASSERT_TRUE(b.services->AcquireDrawingBuffer());
    // Word 1 belongs to counter 0. A value equal to the tag counts as passed, so the first wait
    // returns 0 at once.
    b.requester.DrawingBuffer()[1] = 0x40;
    EXPECT_EQ(0u, b.services->WaitForTag(0x40, 0, 0));
    // The word stays at 0x40, so tag 0x1000 never passes; only the check for the board ends this
    // wait, with the result 1.
    b.requester.present = 0;
    EXPECT_EQ(1u, b.services->WaitForTag(0x1000, 0, 0)) << "a pulled board fails the wait";
}

TEST_F(LinuxTags, DrawOnSyncMarksTheNextSubmission) {
    Board b(0x40000000);
    // The sync target in the submitted record is the drawing buffer's handle, so the buffer has to
    // be acquired first.
    ASSERT_TRUE(b.services->AcquireDrawingBuffer());
    CommandBufferUser cb;
    ASSERT_NE(nullptr, cb.Acquire(b.services));
    // A negative monitor is refused and must leave the record unmarked, or the next submission
    // would wait for a sync nobody asked for.
    EXPECT_FALSE(b.services->SetDrawOnSync(-1, 3, 0x40));
    EXPECT_EQ(0u, b.services->CommandBufferRecord().m_oBuffer.m_bDrawOnSync);
    EXPECT_TRUE(b.services->SetDrawOnSync(2, 3, 0x40));
    EXPECT_TRUE(cb.Render(b.services, 16));
    // The marks set by SetDrawOnSync travel in the buffer record that Render hands to the
    // requester, so they are checked in the submission and not in the services.
    const BmBuffer& rec = b.requester.submissions.back().record;
    EXPECT_EQ(1u, rec.m_bDrawOnSync);
    EXPECT_EQ(2u, rec.m_ucMonitor);
    EXPECT_EQ(3u, rec.m_ucDosBuffer);
    EXPECT_EQ(0xD8u, rec.m_poSyncTarget);
    EXPECT_EQ(0x40u, rec.m_uiSyncValue);
    b.services->ReleaseCommandBuffers(nullptr);
}

}  // namespace
}  // namespace svc_test
