// The render core's road on the simulated board through LinuxServices, with
// the direct requester in this process and with the kernel requester through
// the kernel core in its own process: the default state, engine fills of a
// linear and a tiled 32-bit surface, a copy between them; the submission's
// tag completes, the surfaces hold the expected pixels, and the decoded
// stream holds the changed blocks, the wait for what the copy reads and the
// stamps.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "testbed/render/RenderRoad.h"
#include "tests/rs_e2e/RoadFixture.h"

namespace {

using rsroad::Mode;
using rsroad::Road;
using tb::render::Event;
using tb::render::RenderRoad;
using tb::render::RoadSurface;

// The road of the writer and the emitter without a device.
class WriterRoad : public Road {
protected:
    void Finish() override { road.reset(); }
    std::unique_ptr<RenderRoad> road;
};

TEST_P(WriterRoad, FillsAndACopyReachTheSurfaces) {
    road = std::make_unique<RenderRoad>(services, memory, tick);
    ASSERT_TRUE(road->Start());
    RoadSurface lin, tiled;
    ASSERT_TRUE(road->Allocate(&lin, 128, 64, false));
    ASSERT_TRUE(road->Allocate(&tiled, 128, 64, true));
    ASSERT_NE(tiled.desc.m_eMode, 0u);
    ASSERT_TRUE(tiled.desc.m_uiStatus & Zor::SURFDESC_LARGE_TILES);

    constexpr MUINT32 A = 0x11223344, B = 0x55667788, X = 0x0F0F00FF;
    ASSERT_TRUE(road->Fill(lin, {{0, 0, 128, 64}}, A));
    ASSERT_TRUE(road->Fill(tiled, {{0, 0, 128, 32}, {0, 32, 128, 64}}, B));
    ASSERT_TRUE(road->Fill(tiled, {{8, 4, 24, 12}}, X, 6));  // xor
    const MUINT64 linWritten = lin.record.GetTag(kDmaTagWrite, 1);
    ASSERT_TRUE(road->Copy(tiled, lin, 16, 8, 64, 32, 32, 16));
    ASSERT_TRUE(road->SubmitAndWait()) << "the submission's tag completes";
    if (rig) {
        // Nothing of the submission is left blocked on the board.
        EXPECT_TRUE(e2e::RunUntil([&] { return rig->engine->Idle(); }));
        EXPECT_FALSE(rig->engine->Faulted());
    }
    EXPECT_EQ(road->Emitter().ReadList().Size(), 1u);

    // The pixels.
    for (MUINT32 y = 0; y < 64; y += 3)
        for (MUINT32 x = 0; x < 128; x += 5) ASSERT_EQ(road->Pixel(lin, x, y), A) << x << "," << y;
    for (MUINT32 y = 0; y < 64; ++y)
        for (MUINT32 x = 0; x < 128; ++x) {
            MUINT32 want = B;
            if (x >= 8 && x < 24 && y >= 4 && y < 12) want = B ^ X;
            if (x >= 64 && x < 96 && y >= 32 && y < 48) want = A;
            ASSERT_EQ(road->Pixel(tiled, x, y), want) << x << "," << y;
        }

    // The stream: one submission that decodes whole.
    ASSERT_EQ(road->Capture().submitted.size(), 1u);
    tb::render::StreamDecoder d;
    ASSERT_TRUE(d.Decode(road->Capture().submitted[0])) << d.Error();
    // Blocks nobody changed after the default state are written once:
    // every write of them lies in one packet.
    for (std::uint8_t r : {0xAD, 0xA8, 0xF5, 0x19, 0x30, 0xEE, 0xC4}) {
        const std::vector<Event> w = d.Writes(r);
        ASSERT_FALSE(w.empty()) << std::hex << int(r);
        for (const Event& e : w) EXPECT_EQ(e.packet, w[0].packet) << std::hex << int(r);
    }
    // Colour target 0 of the default state, the three fills and the copy.
    EXPECT_EQ(d.Writes(0xB0).size(), 5u);
    EXPECT_EQ(d.Writes(0xB2).size(), 1u);
    // Three rectangle lists, then the copy's size write.
    EXPECT_EQ(d.OfKind(Event::Rects).size(), 3u);
    const std::vector<Event> sizes = d.Writes(0xFC);
    ASSERT_EQ(sizes.size(), 4u + 1);
    EXPECT_EQ(sizes.back().value, 32u | 16u << 16);
    // Before the copy, a wait for the last write of the surface it reads.
    bool waited = false;
    for (const Event& e : d.OfKind(Event::Wait))
        if (e.offset < sizes.back().offset && e.value == static_cast<MUINT32>(linWritten)) waited = true;
    EXPECT_TRUE(waited) << "the copy waits for tag " << linWritten;
    // The stamps: the copy read the linear surface and wrote the tiled one.
    EXPECT_EQ(lin.record.GetTag(kDmaTagRead, 1), tiled.record.GetTag(kDmaTagWrite, 1));
    EXPECT_GT(tiled.record.GetTag(kDmaTagWrite, 1), linWritten);
    EXPECT_LE(tiled.record.GetTag(kDmaTagWrite, 1), road->LastTag());
    // Every relocated target address carries its patch entry.
    for (const Event& e : d.Writes(0xB0)) {
        if (e.value != 0) {
            EXPECT_GE(e.patch, 0);
        }
    }

    // In the upload ring's fallback a flush submits nothing and answers 0.
    road->Ring().fallback = true;
    ASSERT_TRUE(road->Fill(lin, {{0, 0, 4, 4}}, B));
    EXPECT_FALSE(road->Emitter().Flush(1));
    EXPECT_EQ(road->Capture().submitted.size(), 1u);
    road->Ring().fallback = false;
    EXPECT_TRUE(road->SubmitAndWait());
    EXPECT_EQ(road->Pixel(lin, 2, 2), B);
    EXPECT_EQ(road->Pixel(lin, 5, 2), A);
    road->Free(&lin);
    road->Free(&tiled);
}

INSTANTIATE_TEST_SUITE_P(BothRequesters, WriterRoad, ::testing::Values(Mode::Direct, Mode::Kernel), rsroad::ModeName);

}  // namespace
