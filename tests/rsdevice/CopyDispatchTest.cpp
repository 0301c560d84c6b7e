// The staged strategy of surface copies between caller memory and video
// memory: when the CPU copies directly, and when a temporary surface (and
// the engine) carries the pixels.
#include "tests/rsdevice/DeviceFixture.h"

namespace {

using rsdev::CallerSurface;
using rsdev::DeviceTest;

class Staged : public DeviceTest {
protected:
    void TearDown() override {
        if (video != nullptr) {
            video->Release();
            delete video;
        }
        caller.reset();
        DeviceTest::TearDown();
    }
    void SetUp() override {
        DeviceTest::SetUp();
        video = device->CreateSurface(3, 12, 32, 16, 1, 1, nullptr);
        ASSERT_NE(video, nullptr);
        caller = std::make_unique<CallerSurface>(device, 12, 32, 16, 128, 128 * 16);
        ASSERT_TRUE(caller->ok);
        for (MUINT32 y = 0; y < 16; ++y)
            for (MUINT32 x = 0; x < 32; ++x) {
                const MUINT32 v = 0xC0000000u | y << 8 | x;
                std::memcpy(caller->bytes.data() + y * 128 + 4 * x, &v, 4);
                SetPixel32(video, x, y, 0x0D000000u | y << 8 | x);
            }
    }
    MUINT32 CallerPixel(MUINT32 x, MUINT32 y) {
        MUINT32 v;
        std::memcpy(&v, caller->bytes.data() + y * 128 + 4 * x, 4);
        return v;
    }
    // Runs the strategy, counting the allocations it made (the temporaries).
    MUINT32 Run(RsSurface* dst, RsCopyRequest q, MUINT32* made) {
        const MUINT32 before = capture->allocateCalls;
        const MUINT32 r = RsSurfaceOps::CopyStaged(dst, &q);
        *made = capture->allocateCalls - before;
        return r;
    }

    RsSurface* video = nullptr;
    std::unique_ptr<CallerSurface> caller;
};

TEST_F(Staged, CallerMemoryIntoAnIdleSurfaceIsCopiedByTheCpu) {
    RsCopyRequest q = RsCopyRequest::Plain(&caller->surface, RsBox{2, 3, 0, 12, 9, 1}, RsBox{20, 1, 0, 30, 7, 1});
    MUINT32 made = 0;
    const size_t submissions = capture->submitted.size();
    const MUINT32 free = Writer().FreeDwords();
    ASSERT_EQ(Run(video, q, &made), 1u);
    EXPECT_EQ(made, 0u) << "no temporary";
    EXPECT_EQ(Writer().FreeDwords(), free) << "no engine work";
    EXPECT_EQ(capture->submitted.size(), submissions);
    for (MUINT32 y = 0; y < 16; ++y)
        for (MUINT32 x = 0; x < 32; ++x) {
            const bool in = x >= 20 && x < 30 && y >= 1 && y < 7;
            ASSERT_EQ(Pixel32(video, x, y), in ? CallerPixel(x - 18, y + 2) : (0x0D000000u | y << 8 | x))
                << x << "," << y;
        }
}

// The temporary is tiled, and the testbed's CPU window onto tiled memory
// does not translate addresses as the board's aperture would: what the
// engine copies is checked in the stream (the temporary's allocation as the
// source of a blit into the surface), the surface outside the box on the board.
TEST_F(Staged, CallerMemoryIntoABusySurfaceGoesThroughTheEngine) {
    // An engine is still writing the surface: its write tag is ahead of the device's.
    video->Allocation()->SetTag(device->GetCurrentDmaTag() + (MUINT64(1) << 36), kDmaTagWrite, 1);
    RsCopyRequest q = RsCopyRequest::Plain(&caller->surface, RsBox{2, 3, 0, 12, 9, 1}, RsBox{20, 1, 0, 30, 7, 1});
    MUINT32 made = 0;
    const size_t at = capture->submitted.size();
    ASSERT_EQ(Run(video, q, &made), 1u);
    EXPECT_EQ(made, 1u) << "one temporary";
    video->Allocation()->SetTag(0, kDmaTagBoth, 1);
    ASSERT_TRUE(SubmitAndWait());
    // The last blit of what was submitted: into the box, from the temporary's origin.
    MHANDLE target = nullptr, source = nullptr;
    MUINT32 f2 = ~0u, f3 = 0, f4 = 0;
    for (size_t i = at; i < capture->submitted.size(); ++i) {
        const tb::render::CapturedBuffer& b = capture->submitted[i];
        auto handle = [&](const tb::render::Event& e) {
            return e.patch >= 0 ? b.allocations[b.patches[e.patch].uiAllocationIndex].hAllocation : nullptr;
        };
        const tb::render::StreamDecoder d = Decoded(i);
        MHANDLE t = nullptr, s = nullptr;
        for (const tb::render::Event& e : d.Events()) {
            if (e.kind != tb::render::Event::Write) continue;
            if (e.reg == 0xB0) t = handle(e);
            if (e.reg == 0x78 && e.bank == 0) s = handle(e);
            if (e.reg == 0xFC) target = t, source = s, f2 = d.State().Reg(0xF2), f3 = d.State().Reg(0xF3), f4 = e.value;
        }
    }
    EXPECT_EQ(target, video->Allocation()->m_hAllocation);
    EXPECT_NE(source, nullptr);
    EXPECT_NE(source, video->Allocation()->m_hAllocation);
    EXPECT_EQ(f2, 0u);
    EXPECT_EQ(f3, 1u << 16 | 20u);
    EXPECT_EQ(f4, 6u << 16 | 10u);
    for (MUINT32 y = 0; y < 16; ++y)
        for (MUINT32 x = 0; x < 32; ++x)
            if (!(x >= 20 && x < 30 && y >= 1 && y < 7)) {
                ASSERT_EQ(Pixel32(video, x, y), 0x0D000000u | y << 8 | x) << x << "," << y;
            }
}

TEST_F(Staged, VideoMemoryIntoCallerMemoryAndWithinOneSurfaceUseATemporary) {
    RsCopyRequest q = RsCopyRequest::Plain(video, RsBox{4, 2, 0, 14, 10, 1}, RsBox{0, 0, 0, 10, 8, 1});
    MUINT32 made = 0;
    ASSERT_EQ(Run(&caller->surface, q, &made), 1u);
    EXPECT_GE(made, 1u) << "a temporary in pool 4 even for an equal size (with its staging memory)";
    for (MUINT32 y = 0; y < 16; ++y)
        for (MUINT32 x = 0; x < 32; ++x) {
            const bool in = x < 10 && y < 8;
            ASSERT_EQ(CallerPixel(x, y), in ? (0x0D000000u | (y + 2) << 8 | (x + 4)) : (0xC0000000u | y << 8 | x))
                << x << "," << y;
        }

    RsCopyRequest self = RsCopyRequest::Plain(video, RsBox{0, 0, 0, 8, 8, 1}, RsBox{4, 4, 0, 12, 12, 1});
    ASSERT_EQ(Run(video, self, &made), 1u);
    EXPECT_EQ(made, 1u);
    ASSERT_TRUE(SubmitAndWait());
    for (MUINT32 y = 4; y < 12; ++y)
        for (MUINT32 x = 4; x < 12; ++x)
            ASSERT_EQ(Pixel32(video, x, y), 0x0D000000u | (y - 4) << 8 | (x - 4)) << x << "," << y;

    // Both sides in caller memory, or a source in pool 4: not this strategy's.
    CallerSurface other(device, 12, 32, 16, 128, 128 * 16);
    RsCopyRequest cc = RsCopyRequest::Plain(&other.surface, RsBox{0, 0, 0, 4, 4, 1}, RsBox{0, 0, 0, 4, 4, 1});
    EXPECT_EQ(Run(&caller->surface, cc, &made), 0u);
    EXPECT_EQ(made, 0u);
}

}  // namespace
