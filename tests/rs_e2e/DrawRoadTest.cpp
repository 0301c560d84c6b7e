// Draws through the render contexts and the draw engine on the simulated
// board, through LinuxServices with both requesters: two contexts bound in
// turn draw a list, a strip split across batches and a fan; the
// submission's tag passes on the engine, the resources the draws read carry
// it, the command buffer handed to the board decodes into the setup and draw
// packets, an identical second draw builds no pipeline, and a state block of
// kind 4 brings back every state it covers.
#include <vector>

#include "WDDM/Context/RsStateBlock.h"
#include "WDDM/Draw/RsDrawPacketBuilder.h"
#include "testbed/render/DrawRoad.h"
#include "testbed/render/StreamDecoder.h"
#include "tests/rs_e2e/RoadFixture.h"

namespace {

using rsroad::Mode;
using rsroad::Road;
using tb::render::BoardDrawResource;
using W = std::vector<std::uint32_t>;

constexpr MUINT32 kStrip = 5, kFan = 6;  // GL modes
constexpr MUINT32 kVertices = 8100;      // more than one batch of 7,680

class DrawRoadTest : public Road {
protected:
    void Finish() override {
        Drop();
        draw.reset();
        EXPECT_EQ(BoardDrawResource::s_live, 0) << "board resources left behind";
    }
    void Drop() {
        for (RsDrawResource*& r : {std::ref(stream), std::ref(indices), std::ref(target)}) {
            RsDrawResource::Drop(r);
            r = nullptr;
        }
    }
    // The road, a stream of vertices, an index buffer and a render target.
    void Start() {
        draw = std::make_unique<tb::render::DrawRoad>(services, memory, tick);
        ASSERT_TRUE(draw->Start());
        stream = draw->Device().CreateStreamBuffer(kVertices * 16, 3);
        indices = draw->Device().CreateBuffer(64, 3);
        target = draw->Device().CreateTexture(64, 64, 1, 1, 12, 3);
        ASSERT_TRUE(stream != nullptr && indices != nullptr && target != nullptr);
        const std::uint16_t fan[6] = {0, 1, 2, 3, 4, 5};
        RsDrawLock l{0, 0, sizeof fan, nullptr, 0};
        ASSERT_EQ(indices->Lock(&l), 1u);
        std::memcpy(l.pvData, fan, sizeof fan);
        indices->Unlock();
    }
    // The draw state of a context: the stream, its stride, the target.
    void Bind(RsContext& c) {
        c.SetStreamBuffer(0, stream);
        c.SetStreamStride(0, 16, 0);
        c.SetRenderTarget(0, target);
        c.SetDrawInstance(1, 0);
    }

    std::unique_ptr<tb::render::DrawRoad> draw;
    RsDrawResource* stream = nullptr;
    RsDrawResource* indices = nullptr;
    RsDrawResource* target = nullptr;
};

TEST_P(DrawRoadTest, TwoContextsDrawAndTheEngineReadsTheirPackets) {
    Start();
    RsDrawEngine& e = draw->Engine();
    // First context: a list, then the same list again.
    RsContext& a = draw->Context();
    Bind(a);
    a.SetPrimitiveType(5);
    const MUINT32 list[2] = {0, 12};
    ASSERT_TRUE(e.DrawB(list, 1));
    const MUINT32 serial = e.PipelineSerial();
    ASSERT_TRUE(e.DrawB(list, 1));
    EXPECT_EQ(e.PipelineSerial(), serial) << "an identical second draw builds no pipeline";
    // A strip that does not fit one batch.
    a.SetPrimitiveType(RsDrawEngine::kModeToType[kStrip]);
    const MUINT32 strip[2] = {0, 8000};
    ASSERT_TRUE(e.DrawB(strip, 1));

    // Second context: a fan of six vertices.
    ASSERT_TRUE(draw->BindSecond());
    RsContext& b = draw->Context();
    ASSERT_EQ(&b, draw->Second());
    Bind(b);
    b.SetPrimitiveType(RsDrawEngine::kModeToType[kFan]);
    const MUINT32 fan[2] = {10, 16};
    ASSERT_TRUE(e.DrawB(fan, 1));
    // Back to the first: its pipeline is still cached.
    ASSERT_TRUE(draw->BindFirst());
    const MUINT32 cached = e.PipelineSerial();
    a.SetPrimitiveType(5);
    ASSERT_TRUE(e.DrawB(list, 1));
    EXPECT_EQ(e.PipelineSerial(), cached);

    const MUINT64 before = stream->GetTagValue(1);
    ASSERT_TRUE(draw->Road().SubmitAndWait()) << "the submission's tag passes";
    if (rig) {
        EXPECT_TRUE(RunUntil([&] { return rig->engine->Idle(); }));
        EXPECT_FALSE(rig->engine->Faulted());
    }
    // The stream the draws read carries the submission's tag.
    EXPECT_GT(stream->GetTagValue(1), 0u);
    EXPECT_EQ(stream->GetTagValue(1), before);
    EXPECT_LE(stream->GetTagValue(1), draw->Road().LastTag());

    // The command buffer as the board received it.
    ASSERT_EQ(draw->Road().Capture().submitted.size(), 1u);
    tb::render::StreamDecoder d;
    ASSERT_TRUE(d.Decode(draw->Road().Capture().submitted[0])) << d.Error();
    std::vector<W> packets;
    for (const tb::render::DrawPacket& p : d.Draws()) {
        W w{p.header & ~kPacketFetchFlag};
        w.insert(w.end(), p.data.begin(), p.data.end());
        packets.push_back(w);
    }
    const std::vector<W> want = {
        {kPacketRange, 0, 12},
        {kPacketRange, 0, 12},
        {kPacketRange, 0, 7680},
        {kPacketRange, 7678, 7678 + 324},  // two vertices back, padded
        {kPacketVertices, 0, 9, 10, 11},   // the fan's first triangle
        {kPacketRange, 12, 14},
        {kPacketRange, 0, 12},
    };
    ASSERT_EQ(packets.size(), want.size()) << d.Listing();
    for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(packets[i], want[i]) << i;
    // Each draw has its primitive setup ahead of it.
    EXPECT_FALSE(d.Writes(0x6A).empty());
    EXPECT_LT(d.Writes(0x6A).front().offset, d.Draws().front().offset);
    // The render target's address is relocated to its allocation.
    const MUINT32 targetAddress = static_cast<BoardDrawResource*>(target)->Level(0).record.m_uiBaseAddress;
    bool relocated = false;
    for (const tb::render::Event& w : d.Writes(0xB0)) relocated |= w.patch >= 0 && w.value == targetAddress;
    EXPECT_TRUE(relocated) << d.Listing();
}

TEST_P(DrawRoadTest, AStateBlockOfKindFourBringsBackWhatItCovers) {
    Start();
    RsDrawEngine& e = draw->Engine();
    RsContext& c = draw->Context();
    Bind(c);
    c.SetIndexSource(indices);
    c.SetPrimitiveType(5);
    c.SetRenderState(23, 6);
    c.SetRenderState(27, 1);
    c.SetSamplerTexture(0, target);
    float m[16];
    for (int i = 0; i < 16; ++i) m[i] = static_cast<float>(i);
    c.SetTransform(1, m);
    const MUINT32 list[2] = {0, 6};
    ASSERT_TRUE(e.DrawB(list, 1));
    const MUINT32 serial = e.PipelineSerial();

    RsStateBlock* block = RsStateBlock::Create(&c, 6);
    ASSERT_NE(block, nullptr);
    ASSERT_TRUE(block->MarkKind(RsStateBlock::kAllWithSources));
    ASSERT_TRUE(block->Capture());
    c.SetRenderState(23, 2);
    c.SetRenderState(27, 0);
    c.SetSamplerTexture(0, nullptr);
    c.SetStreamBuffer(0, nullptr);
    c.SetStreamStride(0, 4, 0);
    c.SetIndexSource(nullptr);
    const float id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    c.SetTransform(1, id);
    ASSERT_TRUE(block->Apply());
    delete block;
    EXPECT_EQ(c.RenderState(23), 6u);
    EXPECT_EQ(c.RenderState(27), 1u);
    EXPECT_EQ(c.Pixel()->oSamplers[0].poTexture, target);
    EXPECT_EQ(c.DrawSetup()->aStreams[0].poBuffer, stream);
    EXPECT_EQ(c.DrawSetup()->aStreams[0].uiStride, 16u);
    EXPECT_EQ(c.DrawSetup()->oSource.poIndexBuffer, indices);
    const Mat4f* t = c.Transform(1);
    for (int r = 0; r < 4; ++r)
        for (int col = 0; col < 4; ++col) EXPECT_EQ(t->m_aElements[4 * r + col], m[4 * col + r]);
    // The restored state keys as before: the draw finds its pipeline.
    ASSERT_TRUE(e.DrawB(list, 1));
    EXPECT_EQ(e.PipelineSerial(), serial);
    ASSERT_TRUE(draw->Road().SubmitAndWait());
    c.SetSamplerTexture(0, nullptr);
    c.SetIndexSource(nullptr);
}

INSTANTIATE_TEST_SUITE_P(BothRequesters, DrawRoadTest, ::testing::Values(Mode::Direct, Mode::Kernel), rsroad::ModeName);

}  // namespace
