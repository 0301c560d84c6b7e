// The single-board services through the real direct requester on the
// simulated board: every image of a texture's mip chain, a planar surface
// and a cube is locked, written through its CPU mapping, unlocked and read
// back, at the board address of a linear image too; command buffers run on
// the engine and their tags are waited for; everything is given back.
#include "testbed/board/E2eFixture.h"

namespace e2e {
namespace {

constexpr MUINT32 kFmt32 = 26;  // a 32-bit register format
constexpr MUINT32 kTiled = 2;
constexpr MUINT32 kCube = 1u << 2;

using OneBoard = Scope;

std::uint8_t Pattern(MUINT32 image, MUINT32 i) { return static_cast<std::uint8_t>(i * 7 + image * 31 + 1); }

struct Shape {
    const char* name;
    MUINT32 format, mode, w, h, levels, layout, images, packed;
};

TEST_F(OneBoard, EveryImageRoundTripsThroughItsMapping) {
    const Shape shapes[] = {
        {"tiled 256x256 mip chain", 1, kTiled, 256, 256, 9, 0, 9, 5},
        {"linear 256x256 mip chain", 1, 0, 256, 256, 9, 0, 9, 0},
        {"planar with three planes", 60, 0, 64, 32, 1, 0, 3, 0},
        {"cube", 1, 0, 64, 64, 1, kCube, 6, 0},
    };
    Rig rig;
    ASSERT_TRUE(rig.opened);
    const MUINT32 before = rig.LiveAllocations();
    for (const Shape& s : shapes) {
        SCOPED_TRACE(s.name);
        Request r(s.format, kFmt32, s.mode, s.w, s.h, s.levels, s.layout);
        MHANDLE h = Allocate(rig.services, r);
        ASSERT_NE(h, nullptr);
        const MUINT32 gpu = GpuOf(h);
        EXPECT_EQ(static_cast<BrdgSurface*>(h)->m_uiDescCount, s.images);
        MUINT32 packed = 0;
        for (MUINT32 i = 0; i < s.images; ++i) packed += r.Packed(i) ? 1 : 0;
        EXPECT_EQ(packed, s.packed);

        // A linear image is redirected by the window table, so every image
        // is written before any is read back: one that spills over another
        // shows. The window ranges of tiled images are not redirected (the
        // board's hardware descriptors are not modelled) and are handed out
        // again once unlocked, so those round-trip one at a time.
        const bool linear = s.mode == 0;
        auto readBack = [&](MUINT32 i) {
            void* pv = nullptr;
            ASSERT_EQ(rig.services->Lock(h, i, pv, IServices::kLockRead, 0, nullptr), 1u);
            for (MUINT32 b = 0; b < r.Bytes(i); ++b) ASSERT_EQ(static_cast<std::uint8_t*>(pv)[b], Pattern(i, b)) << b;
            ASSERT_TRUE(rig.services->Unlock(1, &h));
        };
        for (MUINT32 i = 0; i < s.images; ++i) {
            SCOPED_TRACE(i);
            const MUINT32 bytes = r.Bytes(i);
            ASSERT_GT(bytes, 0u);
            void* pv = nullptr;
            ASSERT_EQ(rig.services->Lock(h, i, pv, IServices::kLockRead, 0, nullptr), 1u);
            for (MUINT32 b = 0; b < bytes; ++b) static_cast<std::uint8_t*>(pv)[b] = Pattern(i, b);
            ASSERT_TRUE(rig.services->Unlock(1, &h));
            if (!linear) readBack(i);
        }
        for (MUINT32 i = 0; linear && i < s.images; ++i) {
            SCOPED_TRACE(i);
            // At the image's own board address, on a page boundary or not.
            for (MUINT32 b = 0; b < r.Bytes(i); ++b) ASSERT_EQ(*rig.Board(gpu + r.Offset(i) + b), Pattern(i, b)) << b;
            readBack(i);
        }
        EXPECT_TRUE(rig.services->Deallocate(1, &h));
        EXPECT_EQ(rig.LiveAllocations(), before);
    }
}

TEST_F(OneBoard, SubmittedCommandsRunAndTheirTagIsWaitedFor) {
    Rig rig;
    ASSERT_TRUE(rig.opened);
    ASSERT_TRUE(rig.services->AcquireDrawingBuffer());
    MUINT32 drawing = 0, flags = 9;
    rig.services->GetDrawingBufferLocation(drawing, flags);
    EXPECT_EQ(flags, 0u) << "command memory is board memory on this board";
    ASSERT_NE(drawing, 0u);

    Request r(1, kFmt32, 0, 64, 16, 1, 0);
    MHANDLE h = Allocate(rig.services, r);
    ASSERT_NE(h, nullptr);
    CommandBuffer cb;
    for (MUINT32 round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(cb.Acquire(rig.services));
        const MUINT32 tag = round * 0x100;
        cb.TagPacket(0, GpuOf(h) + 4 * round, 0xA0 + round);
        cb.TagPacket(1, drawing + 4 * 2, tag);  // counter 1 is word 2 of the drawing buffer
        ASSERT_TRUE(cb.Render(rig.services, 2));
        EXPECT_EQ(rig.services->WaitForTag(tag, 0, 1), 0u) << "the tag completes";
        EXPECT_FALSE(rig.services->IsTagPending(tag, 0, 1));
        EXPECT_TRUE(rig.services->IsTagPending(tag + 0x10, 0, 1)) << "a later tag is not yet done";
        rig.services->ReleaseCommandBuffers(nullptr);

        // What the engine wrote is what the CPU reads through the mapping.
        void* pv = nullptr;
        ASSERT_EQ(rig.services->Lock(h, 0, pv, IServices::kLockRead, 0, nullptr), 1u);
        MUINT32 seen = 0;
        std::memcpy(&seen, static_cast<std::uint8_t*>(pv) + 4 * round, 4);
        EXPECT_EQ(seen, 0xA0 + round);
        rig.services->Unlock(1, &h);
    }
    EXPECT_FALSE(rig.engine->Faulted());
    EXPECT_TRUE(rig.services->Deallocate(h));
}

TEST_F(OneBoard, AStalledEngineHoldsTheTagUntilItRuns) {
    Rig rig;
    ASSERT_TRUE(rig.services->AcquireDrawingBuffer());
    MUINT32 drawing = 0, flags = 0;
    rig.services->GetDrawingBufferLocation(drawing, flags);
    rig.engine->Stall(true);
    CommandBuffer cb;
    ASSERT_TRUE(cb.Acquire(rig.services));
    cb.TagPacket(0, drawing + 4 * 2, 0x100);
    ASSERT_TRUE(cb.Render(rig.services, 1));
    for (int i = 0; i < 1000; ++i) tb::SimClock::Instance().AdvanceUs(1);
    EXPECT_TRUE(rig.services->IsTagPending(0x100, 0, 1));
    rig.engine->Stall(false);
    EXPECT_EQ(rig.services->WaitForTag(0x100, 0, 1), 0u);
    rig.services->ReleaseCommandBuffers(nullptr);
}

// The CPU address of an image must be the image's own byte in the window:
// the window pages are mapped from the image's GPU address including its
// offset within the page, so the offset handed out must carry it too.
// Otherwise an image that does not start on a page boundary is written
// below its own address, over the image before it.
TEST_F(OneBoard, ImageNotOnAPageBoundaryIsWrittenAtItsOwnAddress) {
    Rig rig;
    Request r(1, kFmt32, 0, 256, 256, 9, 0);
    MHANDLE h = Allocate(rig.services, r);
    ASSERT_NE(h, nullptr);
    const MUINT32 i = 5;
    const MUINT32 gpu = GpuOf(h) + r.Offset(i);
    ASSERT_NE(gpu & 0xFFF, 0u);
    void* pv = nullptr;
    ASSERT_EQ(rig.services->Lock(h, i, pv, IServices::kLockRead, 0, nullptr), 1u);
    const MUINT32 offset = static_cast<MUINT32>(static_cast<std::uint8_t*>(pv) - rig.window.Cpu());
    EXPECT_EQ(offset & 0xFFF, gpu & 0xFFF);
    std::memset(pv, 0x5A, r.Bytes(i));
    rig.services->Unlock(1, &h);
    EXPECT_EQ(*rig.Board(gpu), 0x5A);
    EXPECT_EQ(*rig.Board(gpu + r.Bytes(i) - 1), 0x5A);
    rig.services->Deallocate(h);
}

// A board pulled while work is outstanding: the wait ends at once and fails,
// and so does every later one; nothing waits out its pass count.
TEST_F(OneBoard, APulledBoardEndsTheWaitWithFailure) {
    Rig rig;
    ASSERT_TRUE(rig.services->AcquireDrawingBuffer());
    MUINT32 drawing = 0, flags = 0;
    rig.services->GetDrawingBufferLocation(drawing, flags);
    rig.engine->Stall(true);  // the tag is never written
    CommandBuffer cb;
    ASSERT_TRUE(cb.Acquire(rig.services));
    cb.TagPacket(0, drawing + 4 * 2, 0x100);
    ASSERT_TRUE(cb.Render(rig.services, 1));
    ASSERT_TRUE(rig.services->IsTagPending(0x100, 0, 1));

    rig.board.Unplug();
    EXPECT_FALSE(rig.services->IsBoardPresent());
    const std::uint64_t start = tb::SimClock::Instance().NowUs();
    EXPECT_NE(rig.services->WaitForTag(0x100, 0, 1), 0u) << "the tag never passed";
    EXPECT_NE(rig.services->WaitForTag(0x10, 0, 1), 0u);
    EXPECT_LE(tb::SimClock::Instance().NowUs() - start, 10u) << "the wait polled a pulled board";
    rig.services->ReleaseCommandBuffers(nullptr);
}

}  // namespace
}  // namespace e2e
