// Draws through the render contexts and the draw engine on the render
// core's device on the simulated board, through LinuxServices with both
// requesters: two contexts bound in turn draw a list, a strip split across
// batches, a fan and an indexed fan; the submission's tag passes on the
// engine, the resources the draws read carry it, the command buffer read
// back from board memory decodes into the setup and draw packets (the
// indexed draw's packet points at its indices there), an identical second
// draw builds no pipeline, and a state block of kind 4 brings back every
// state it covers.
#include <vector>

#include "WDDM/Context/RsStateBlock.h"
#include "WDDM/Draw/RsDrawPacketBuilder.h"
#include "shader/pipeline/DrawRoutines.h"
#include "testbed/render/DrawRoad.h"
#include "testbed/render/StreamDecoder.h"
#include "tests/rs_e2e/RoadFixture.h"

namespace {

using rsroad::Mode;
using rsroad::Road;
using W = std::vector<std::uint32_t>;

constexpr MUINT32 kStrip = 5, kFan = 6;  // GL modes
constexpr MUINT32 kVertices = 8100;      // more than one batch of 7,680
constexpr std::uint16_t kFanIndices[6] = {40, 7, 9, 11, 13, 15};

class DrawRoadTest : public Road {
protected:
    void Finish() override {
        Drop();
        if (draw != nullptr) {
            EXPECT_EQ(draw->Shutdown(), 0) << "allocations left behind";
        }
        draw.reset();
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
        stream = draw->Link().CreateStreamBuffer(kVertices * 16, 3);
        indices = draw->Link().CreateBuffer(64, 3);
        target = draw->Link().CreateTexture(64, 64, 1, 1, 12, 3);
        ASSERT_TRUE(stream != nullptr && indices != nullptr && target != nullptr);
        const std::uint16_t fan[6] = {kFanIndices[0], kFanIndices[1], kFanIndices[2],
                                      kFanIndices[3], kFanIndices[4], kFanIndices[5]};
        RsDrawLock l{0, 0, sizeof fan, nullptr, 0};
        ASSERT_EQ(indices->Lock(&l), 1u);
        std::memcpy(l.pvData, fan, sizeof fan);
        indices->Unlock();
    }
    // The draw state of a context: positions in the stream, its stride, the target.
    void Bind(RsContext& c) {
        ASSERT_TRUE(draw->DeclarePositions(c));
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

    // Second context: a fan of six vertices, then a fan of six indices.
    ASSERT_TRUE(draw->BindSecond());
    RsContext& b = draw->Context();
    ASSERT_EQ(&b, draw->Second());
    Bind(b);
    b.SetPrimitiveType(RsDrawEngine::kModeToType[kFan]);
    const MUINT32 fan[2] = {10, 16};
    ASSERT_TRUE(e.DrawB(fan, 1));
    b.SetIndexSource(indices);
    b.SetIndexSize(2);
    DrawSubRecord indexed[1] = {{0, 6, 0, 0, 2, 0, RsDrawEngine::kModeToType[kFan]}};
    ASSERT_TRUE(e.DrawA(indexed, 1)) << "the indexed fan draws";
    b.SetIndexSource(nullptr);
    // Back to the first: its pipeline is still cached.
    ASSERT_TRUE(draw->BindFirst());
    const MUINT32 cached = e.PipelineSerial();
    a.SetPrimitiveType(5);
    ASSERT_TRUE(e.DrawB(list, 1));
    EXPECT_EQ(e.PipelineSerial(), cached);

    const MUINT64 before = stream->GetTagValue(1);
    const size_t earlier = draw->Capture().submitted.size();
    ASSERT_TRUE(draw->SubmitAndWait()) << "the submission's tag passes";
    if (rig) {
        EXPECT_TRUE(RunUntil([&] { return rig->engine->Idle(); }));
        EXPECT_FALSE(rig->engine->Faulted());
    }
    // The stream the draws read carries the submission's tag.
    EXPECT_GT(stream->GetTagValue(1), 0u);
    EXPECT_EQ(stream->GetTagValue(1), before);
    EXPECT_LE(stream->GetTagValue(1), draw->LastTag());

    // The command buffer as the engine read it from board memory: the draws
    // went out in one submission.
    ASSERT_EQ(draw->Capture().submitted.size(), earlier + 1);
    tb::render::CapturedBuffer board;
    ASSERT_TRUE(draw->LastFromBoard(&board)) << "the buffer lies in board memory";
    EXPECT_EQ(board.words, draw->Capture().submitted.back().words) << "the board holds what was written";
    tb::render::StreamDecoder d;
    ASSERT_TRUE(d.Decode(board)) << d.Error();
    std::vector<W> packets;
    std::vector<const tb::render::DrawPacket*> indexedPackets;
    for (const tb::render::DrawPacket& p : d.Draws()) {
        const MUINT32 op = p.header & ~kPacketFetchFlag;
        if ((op & 0xFF000000u) == (DrawRoutines::kPacketData & 0xFF000000u)) continue;  // the copied indices
        if (op == kPacketIndex16) {
            indexedPackets.push_back(&p);
            continue;
        }
        W w{op};
        w.insert(w.end(), p.data.begin(), p.data.end());
        packets.push_back(w);
    }
    const std::vector<W> want = {
        {kPacketRange, 0, 12},   {kPacketRange, 0, 12},
        {kPacketRange, 0, 7680}, {kPacketRange, 7678, 8000},  // two vertices back, to the end of the draw
        {kPacketRange, 10, 16},                               // the fan, its first vertex the centre
        {kPacketRange, 0, 12},
    };
    ASSERT_EQ(packets.size(), want.size()) << d.Listing();
    for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(packets[i], want[i]) << i;
    // The indexed fan: one 16-bit index packet whose start and end addresses
    // bound its six indices, copied into the stream and padded to eight with
    // the last, in board memory.
    ASSERT_EQ(indexedPackets.size(), 1u) << d.Listing();
    const tb::render::DrawPacket& ip = *indexedPackets[0];
    ASSERT_EQ(ip.data.size(), 2u);
    EXPECT_EQ(ip.data[1] - ip.data[0], 8u * 2) << "end address: eight 16-bit indices on";
    const std::uint8_t* at = memory(ip.data[0], 16);
    ASSERT_NE(at, nullptr) << "the index address lies in board memory";
    std::uint16_t read[8];
    std::memcpy(read, at, sizeof read);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(read[i], kFanIndices[i < 6 ? i : 5]) << i;
    EXPECT_GE(ip.data[0], board.gpu) << "the indices lie in the command buffer";
    EXPECT_LT(ip.data[0], board.gpu + 8 + board.words.size() * 4);
    // Each draw has its primitive setup ahead of it.
    EXPECT_FALSE(d.Writes(0x6A).empty());
    EXPECT_LT(d.Writes(0x6A).front().offset, d.Draws().front().offset);
    // The render target's address is relocated to its allocation.
    SurfaceAddress ta = kDefaultSurfaceAddress;
    ASSERT_TRUE(target->GetAddress(0, &ta));
    ASSERT_NE(target->GetTagRecord(), nullptr);
    const MUINT32 targetAddress = target->GetTagRecord()->m_uiBaseAddress + ta.Field();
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
    ASSERT_TRUE(draw->SubmitAndWait());
    c.SetSamplerTexture(0, nullptr);
    c.SetIndexSource(nullptr);
}

TEST_P(DrawRoadTest, AnIndexedDrawFailsWhereTheBufferHasNoAddress) {
    Start();
    RsDrawEngine& e = draw->Engine();
    RsContext& c = draw->Context();
    Bind(c);
    c.SetPrimitiveType(RsDrawEngine::kModeToType[kFan]);
    c.SetIndexSource(indices);
    c.SetIndexSize(2);
    ASSERT_TRUE(draw->SubmitAndWait());
    draw->Capture().hideBufferAddress = true;
    DrawSubRecord indexed[1] = {{0, 6, 0, 0, 2, 0, RsDrawEngine::kModeToType[kFan]}};
    EXPECT_FALSE(e.DrawA(indexed, 1)) << "no address for the copied indices: the draw fails";
    draw->Capture().hideBufferAddress = false;
    indexed[0] = DrawSubRecord{0, 6, 0, 0, 2, 0, RsDrawEngine::kModeToType[kFan]};
    EXPECT_TRUE(e.DrawA(indexed, 1));
    c.SetIndexSource(nullptr);
    ASSERT_TRUE(draw->SubmitAndWait());
    tb::render::StreamDecoder d;
    ASSERT_TRUE(d.Decode(draw->Capture().submitted.back())) << d.Error();
    MUINT32 indexedPackets = 0;
    for (const tb::render::DrawPacket& p : d.Draws())
        indexedPackets += (p.header & ~kPacketFetchFlag) == kPacketIndex16;
    EXPECT_EQ(indexedPackets, 1u) << "the failed draw wrote no index packet\n" << d.Listing();
}

// At level 6 the draw engine's three vertex stores (asked in pools 5, 1
// and 1) each have memory the CPU maps: a pattern written at both ends of
// each comes back on the next lock.
TEST_P(DrawRoadTest, TheEnginesThreeVertexStoresAreMappedForTheCpu) {
    draw = std::make_unique<tb::render::DrawRoad>(services, memory, tick);
    ASSERT_TRUE(draw->Start(6));
    RsDrawPacketBuilder* pb = draw->Engine().Builder();
    ASSERT_NE(pb, nullptr);
    constexpr MUINT32 kLast = RsDrawPacketBuilder::kOutputBufferBytes / 4 - 1;
    for (MUINT32 i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        RsDrawResource* store = pb->apOutput[i];
        ASSERT_NE(store, nullptr);
        RsDrawLock l{0, 0, 0, nullptr, 0};
        ASSERT_EQ(store->Lock(&l), 1u);
        ASSERT_NE(l.pvData, nullptr);
        static_cast<MUINT32*>(l.pvData)[0] = 0xC0DE0000u + i;
        static_cast<MUINT32*>(l.pvData)[kLast] = 0x0000C0DEu + i;
        store->Unlock();
        l = RsDrawLock{0, 0, 0, nullptr, 0};
        ASSERT_EQ(store->Lock(&l), 1u);
        EXPECT_EQ(static_cast<MUINT32*>(l.pvData)[0], 0xC0DE0000u + i);
        EXPECT_EQ(static_cast<MUINT32*>(l.pvData)[kLast], 0x0000C0DEu + i);
        store->Unlock();
    }
}

INSTANTIATE_TEST_SUITE_P(BothRequesters, DrawRoadTest, ::testing::Values(Mode::Direct, Mode::Kernel), rsroad::ModeName);

}  // namespace
