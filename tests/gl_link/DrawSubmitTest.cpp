// The GL device's draw submission on the simulated board through
// LinuxServices, with either requester: primitive lists walked entry by
// entry or drawn in one call, the record batch that flushes at its 101st
// record, draws repeated once per destination pass (the decoded command
// buffer shows one draw per pass, the first into the first target), and a
// display list's vertex buffer drawn from stream 0.
#include <algorithm>
#include <cstring>
#include <vector>

#include "Common/ICD/OS/Lists/DlListBuffer.h"
#include "Common/ICD/OS/WDDM/GLCoreLinkDevice.h"
#include "Common/ICD/OS/WDDM/GLDeviceRecord.h"
#include "WDDM/Draw/RsDrawEngine.h"
#include "WDDM/Draw/RsDrawPacketBuilder.h"
#include "WDDM/Resources/RsSubSurface.h"
#include "WDDM/Resources/RsTexture.h"
#include "shader/fixed/FixedFragmentState.h"
#include "testbed/render/DrawRoad.h"
#include "testbed/render/StreamDecoder.h"
#include "tests/rs_e2e/GlLinkRoad.h"
#include "tests/rs_e2e/RoadFixture.h"

namespace {

using rsroad::Mode;
using rsroad::Road;
using namespace GlResourceDesc;

constexpr MUINT32 kFirstTarget = 1, kSecondTarget = 2, kVertices = 9;
constexpr MUINT32 kTriangles = 4, kStrip = 5;  // GL modes

class GlDrawTest : public rsroad::GlLinkRoad {
protected:
    void ReleaseBeforeLink() override { link->ReleaseDmaBuffer(kVertices); }
    // The link on capturing services, two 64x64 texture targets, a DMA buffer of
    // 64 vertices of 16 bytes, and the device record's main context current.
    void Start() {
        StartLink();
        if (HasFatalFailure()) return;
        ASSERT_EQ(record.AttachUploadRecord(&batch), 1u);
        CreateTargets({kFirstTarget, kSecondTarget});
        if (HasFatalFailure()) return;
        MUINT32 address = 0, size = 0;
        ASSERT_EQ(link->AllocDmaBuffer(64 * 16, 1, kVertices, &address, &size), kGlStatusOk);
        ASSERT_EQ(link->SetStreamSource(0, kVertices, 16, 0xFFFFFFFFu), 1u);
        DrawInto(kFirstTarget);
    }
    // GlLinkRoad's submission, with the render targets of the pixel
    // programs' draws it read.
    void SubmitAndDecode(tb::render::StreamDecoder* d) {
        pixelTargets.clear();
        GlLinkRoad::SubmitAndDecode(d);
    }
    void OnDecoded(const tb::render::StreamDecoder& d) override { TakePixelPassTargets(d); }
    // The render target in force (register 0xB0) at each range draw made
    // in a pixel program's pass: while the set-up record in force is a pixel
    // program's (the 0x2000 half of its class word, bit 29 of register
    // 0xD7). That pass writes the render target; the registers hold from
    // buffer to buffer.
    void TakePixelPassTargets(const tb::render::StreamDecoder& d) {
        size_t e = 0;
        for (const tb::render::DrawPacket& p : d.Draws()) {
            for (; e < d.Events().size() && d.Events()[e].offset < p.offset; ++e) {
                const tb::render::Event& w = d.Events()[e];
                if (w.kind != tb::render::Event::Write) continue;
                if (w.reg == 0xD7) classWord = w.value;
                if (w.reg == 0xB0) target = w.value;
            }
            if ((classWord >> 29 & 1) != 0 && (p.header & ~kPacketFetchFlag) == kPacketRange)
                pixelTargets.push_back(target);
        }
        for (; e < d.Events().size(); ++e) {
            const tb::render::Event& w = d.Events()[e];
            if (w.kind == tb::render::Event::Write && w.reg == 0xD7) classWord = w.value;
            if (w.kind == tb::render::Event::Write && w.reg == 0xB0) target = w.value;
        }
    }
    MUINT32 TargetAddress(MUINT32 handle) {
        RsDrawObject* r = link->FindSurfaceByHandle(handle);
        SurfaceAddress a = kDefaultSurfaceAddress;
        if (r == nullptr || !r->GetAddress(0, &a) || r->GetTagRecord() == nullptr) return 0;
        return r->GetTagRecord()->m_uiBaseAddress + a.Field();
    }
    MUINT32 PrimitiveType() { return record.Context()->DrawSetup()->uiPrimitiveType & 15; }

    std::vector<MUINT32> pixelTargets;  // of the draws read last
    MUINT32 classWord = 0, target = 0;
};

TEST_P(GlDrawTest, PrimitiveListsAreWalkedEntryByEntry) {
    Start();
    tb::render::StreamDecoder d;
    // Two triangle entries, a strip entry without pairs, then the end.
    const MUINT32 list[] = {kTriangles, 2, 0, 3, 3, 9, kStrip, 0, kTriangles, 1, 12, 15, kPrimitiveListEnd, 0};
    record.SubmitPrimitiveList(0, list);
    EXPECT_EQ(PrimitiveType(), 5u) << "the last entry's type";
    // A list that ends at once sets no type and draws nothing.
    record.SetPrimitiveMode(1);
    const MUINT32 empty[] = {kPrimitiveListEnd, 0};
    record.SubmitPrimitiveList(0, empty);
    EXPECT_EQ(PrimitiveType(), 2u);
    // An entry of pairs sets its type even when it draws nothing.
    const MUINT32 noPairs[] = {kStrip, 0, kPrimitiveListEnd, 0};
    record.SubmitPrimitiveList(0, noPairs);
    EXPECT_EQ(PrimitiveType(), 6u);
    EXPECT_FALSE(link->DeviceError());
    SubmitAndDecode(&d);
    // One draw per pair, so that a pair's program passes are done before the
    // next pair's start: the first entry's pairs from 0 and from 3, the last
    // entry's from 12; the strip without pairs drew nothing.
    const std::vector<std::vector<MUINT32>> got = Ranges();
    ASSERT_EQ(got.size(), 3u) << d.Listing();
    EXPECT_EQ(got[0][0], 0u);
    EXPECT_GE(got[0][1], 3u);
    EXPECT_EQ(got[1][0], 3u);
    EXPECT_GE(got[1][1], 9u);
    EXPECT_EQ(got[2][0], 12u);
    EXPECT_GE(got[2][1], 15u);
}

TEST_P(GlDrawTest, SamplerFlagsDrawTheWholeListInOneCall) {
    Start();
    record.Context()->SetSamplerListDraw(3, 1);
    EXPECT_EQ(record.Context()->CollectSamplerFlags(), 1u << 3);
    const MUINT32 list[] = {kStrip, 1, 0, 4, kTriangles, 1, 4, 10, kPrimitiveListEnd, 0};
    record.SubmitPrimitiveList(0, list);
    EXPECT_EQ(PrimitiveType(), 6u) << "the first entry's type for the whole list";
    record.Context()->SetSamplerListDraw(3, 0);
    EXPECT_EQ(record.Context()->CollectSamplerFlags(), 0u);
}

TEST_P(GlDrawTest, TheHundredAndFirstRecordFlushesTheBatch) {
    Start();
    // Three 16-bit indices at the buffer's start.
    const std::uint16_t indices[4] = {0, 1, 2, 2};
    {
        RsDrawObject* v = link->FindResourceByHandle(kVertices);
        RsDrawLock l{0, 0, sizeof indices, nullptr, 0};
        ASSERT_EQ(v->Lock(&l), 1u);
        std::memcpy(l.pvData, indices, sizeof indices);
        v->Unlock();
    }
    const size_t before = capture->submitted.size();
    for (MUINT32 i = 0; i < GlDrawRecordBatch::kRecords; ++i)
        record.QueueDrawRecord(kVertices, kTriangles, 0, 0, kVertices, 3, 2);
    EXPECT_EQ(batch.uiCount, 100u);
    record.QueueDrawRecord(kVertices, kStrip, 0, 0, kVertices, 3, 2);
    ASSERT_EQ(batch.uiCount, 1u) << "the 100 went out first";
    const DrawSubRecord& r = batch.aoRecords[0];
    EXPECT_EQ(r.uiReserved0, 0u);
    EXPECT_EQ(r.uiCount, 3u);
    EXPECT_EQ(r.uiStart, 0u);
    EXPECT_EQ(r.uiIndexSize, 2u);
    EXPECT_EQ(r.uiReserved5, kVertices);
    EXPECT_EQ(r.uiType, 6u) << "GL_TRIANGLE_STRIP";
    EXPECT_EQ(batch.uiBufferHandle, kVertices);
    // A locked vertex buffer is unlocked for the draws and locked again.
    RsDrawObject* b = link->FindResourceByHandle(kVertices);
    RsDrawLock l{0, 16, 32, nullptr, 0};
    ASSERT_EQ(b->Lock(&l), 1u);
    record.FlushDrawRecords();
    EXPECT_EQ(batch.uiCount, 0u);
    EXPECT_TRUE(b->IsLocked());
    EXPECT_EQ(b->LockedOffset(), 16u);
    EXPECT_EQ(b->LockedSize(), 32u);
    b->Unlock();
    record.FlushDrawRecords();  // nothing queued: nothing drawn
    EXPECT_EQ(batch.uiCount, 0u);
    EXPECT_FALSE(link->DeviceError());
    // Every record went out as one indexed draw, in whatever buffers the writer filled.
    ASSERT_EQ(link->Submit(link->CurrentContext()), 1u);
    MUINT32 indexed = 0;
    for (size_t i = before; i < capture->submitted.size(); ++i) {
        tb::render::StreamDecoder d;
        ASSERT_TRUE(d.Decode(capture->submitted[i])) << i << ": " << d.Error();
        for (const tb::render::DrawPacket& p : passes.Take(d))
            indexed += (p.header & ~kPacketFetchFlag) == kPacketIndex16;
    }
    EXPECT_EQ(indexed, 101u);
}

TEST_P(GlDrawTest, EachPassDrawsIntoItsOwnTarget) {
    Start();
    RsContext& c = *record.Context();
    c.SetRenderState(56, 7);
    c.SetRenderState(53, 2);
    const DrawPass passes[2] = {{kFirstTarget, 0, 0, 0, 0, 0}, {kSecondTarget, 0, 0, 0, 0, 0}};
    ASSERT_EQ(record.SetFramebufferTargets(2, passes), 1u);
    const MUINT32 list[] = {kTriangles, 1, 0, 6, kPrimitiveListEnd, 0};
    record.SubmitPrimitiveList(0, list);
    EXPECT_FALSE(link->DeviceError());
    EXPECT_EQ(c.RenderState(56), 7u) << "the saved states are back";
    EXPECT_EQ(c.RenderState(53), 2u);
    EXPECT_EQ(c.Main()->apTarget[0], link->FindSurfaceByHandle(kFirstTarget));
    tb::render::StreamDecoder d;
    SubmitAndDecode(&d);
    // Two draws of the range, the first into the first target, the second
    // into the second; the first target is bound again after them. The
    // target is written by the pixel program's pass, which draws what the
    // vertex program's passes stored.
    const std::vector<std::vector<MUINT32>> ranges = Ranges();
    ASSERT_EQ(ranges.size(), 2u) << d.Listing();
    for (const std::vector<MUINT32>& r : ranges) EXPECT_EQ(r, (std::vector<MUINT32>{0, 6})) << "the six vertices";
    // The first pass draws into the first target; the second pass's draw is
    // made with the second target bound (the bindings per pass are checked
    // on the render context in DeviceTest).
    EXPECT_EQ(pixelTargets, (std::vector<MUINT32>{TargetAddress(kFirstTarget), TargetAddress(kSecondTarget)}))
        << d.Listing();
}

TEST_P(GlDrawTest, AListBufferDrawsItsMergedListFromStreamZero) {
    Start();
    std::vector<MUINT8> vertices(12 * 16, 0);
    const DlPrimitive primitives[3] = {{0, kTriangles, 0, 3}, {0, kTriangles, 3, 6}, {0, kStrip, 6, 10}};
    DlListBufferRequest q{3, primitives, 12, 16, vertices.data(), 1, 0, 0};
    ASSERT_EQ(link->AllocListBuffer(q, 4), kGlStatusOk);
    DlListBuffer* b = link->GetListBuffer(4);
    ASSERT_NE(b, nullptr);
    b->Draw(&record, 32, kVertices);
    EXPECT_FALSE(link->DeviceError());
    EXPECT_TRUE(link->IsBound(kSlotStream, b->Resource(), 0));
    EXPECT_TRUE(link->IsBound(kSlotStream, link->FindResourceByHandle(kVertices), 1));
    EXPECT_EQ(record.Context()->Main()->apTarget[0], link->FindSurfaceByHandle(kFirstTarget));
    EXPECT_EQ(PrimitiveType(), 6u) << "the strip entry came last";
    tb::render::StreamDecoder d;
    SubmitAndDecode(&d);
    // The joined triangles (one pair) and the strip: two draws.
    EXPECT_EQ(Ranges().size(), 2u) << d.Listing();
    // Releasing the list buffer unbinds its vertex buffer from stream 0.
    RsDrawObject* resource = b->Resource();
    EXPECT_EQ(link->ReleaseListBuffer(4), kGlStatusOk);
    EXPECT_FALSE(link->IsBound(kSlotStream, resource, 0));
}

// A list buffer drawn through the device runs once per pass: two passes,
// twice its two draws; an index without a buffer draws nothing.
TEST_P(GlDrawTest, AListBufferDrawsOncePerPass) {
    Start();
    std::vector<MUINT8> vertices(12 * 16, 0);
    const DlPrimitive primitives[2] = {{0, kTriangles, 0, 3}, {0, kStrip, 3, 7}};
    DlListBufferRequest q{2, primitives, 12, 16, vertices.data(), 1, 0, 0};
    ASSERT_EQ(link->AllocListBuffer(q, 5), kGlStatusOk);
    const DrawPass passes[2] = {{kFirstTarget, 0, 0, 0, 0, 0}, {kSecondTarget, 0, 0, 0, 0, 0}};
    ASSERT_EQ(record.SetFramebufferTargets(2, passes), 1u);
    record.DrawListBuffer(6, 0, 0);
    record.DrawListBuffer(5, 0, 0);
    EXPECT_FALSE(link->DeviceError());
    tb::render::StreamDecoder d;
    SubmitAndDecode(&d);
    EXPECT_EQ(Ranges().size(), 4u) << d.Listing();
    EXPECT_EQ(link->ReleaseListBuffer(5), kGlStatusOk);
}

// Occlusion queries go to the draw engine's query table under their ids.
TEST_P(GlDrawTest, OcclusionQueriesLiveInTheEngineTable) {
    Start();
    ASSERT_TRUE(record.CreateOcclusionQuery(3));
    EXPECT_TRUE(record.BeginQuery(3));
    const MUINT32 list[] = {kTriangles, 1, 0, 3, kPrimitiveListEnd, 0};
    record.SubmitPrimitiveList(0, list);
    EXPECT_TRUE(record.EndQuery(3));
    EXPECT_FALSE(record.BeginQuery(4)) << "no query 4";
    EXPECT_TRUE(record.DeleteQuery(3));
    EXPECT_FALSE(record.DeleteQuery(3));
}

// The owning context's side of the query collection: the ids it knows and
// the results handed to it.
struct ContextQueries final : GlQueryResults {
    bool inFlight = true;
    std::vector<MUINT32> known;
    MUINT32 area[GlQueryResults::kAreaBytes / 4] = {};
    std::vector<std::pair<MUINT32, MUINT32>> delivered;
    bool InFlight() override { return inFlight; }
    bool Knows(MUINT32 id) override { return std::find(known.begin(), known.end(), id) != known.end(); }
    MUINT32* ResultArea() override { return area; }
    void Deliver(MUINT32 id, MUINT32 result) override { delivered.push_back({id, result}); }
};

// Nine finished queries, one of them unknown to the context: a flush hands
// seven results over (what fits 500 bytes), the next flush the eighth; a
// flush with no query in flight collects nothing. Queries around no draw
// count no samples.
TEST_P(GlDrawTest, AFlushCollectsAtMostSevenFinishedQueries) {
    Start();
    ContextQueries queries;
    for (MUINT32 id = 1; id <= 9; ++id) {
        ASSERT_TRUE(record.CreateOcclusionQuery(id));
        ASSERT_TRUE(record.BeginQuery(id));
        ASSERT_TRUE(record.EndQuery(id));
        if (id != 5) queries.known.push_back(id);
    }
    const MUINT64 tag = link->GetMainWriter()->GetNextTag();
    ASSERT_EQ(link->Submit(link->CurrentContext()), 1u);
    ASSERT_TRUE(RunUntil([&] { return !capture->IsTagPending(MUINT32(tag), MUINT32(tag >> 32), ~0u); }));

    queries.inFlight = false;
    ASSERT_EQ(record.Flush(&queries), 0u);
    EXPECT_TRUE(queries.delivered.empty()) << "no query in flight: nothing collected";

    queries.inFlight = true;
    ASSERT_EQ(record.Flush(&queries), 0u);
    EXPECT_EQ(queries.area[0], 7u);
    const std::vector<std::pair<MUINT32, MUINT32>> first = {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {6, 0}, {7, 0}, {8, 0}};
    EXPECT_EQ(queries.delivered, first);
    queries.delivered.clear();
    ASSERT_EQ(record.Flush(&queries), 0u);
    EXPECT_EQ(queries.delivered, (std::vector<std::pair<MUINT32, MUINT32>>{{9, 0}}));
    queries.delivered.clear();
    ASSERT_EQ(record.Flush(&queries), 0u);
    EXPECT_TRUE(queries.delivered.empty());
    EXPECT_EQ(queries.area[0], 0u);
}

// A clear with the accumulation bit fills the accumulation buffer's
// rectangle (cut to the buffer) with the fill value as half floats, beside
// the engine's clear of the target.
TEST_P(GlDrawTest, AnAccumulationClearFillsTheBufferInTheRectangle) {
    Start();
    constexpr MUINT32 kAccum = 30;
    const MUINT32 words[8] = {kFlagPlanar, 0, 1, 103, 16, 8, 0, 0};  // an accumulation buffer's descriptor
    ASSERT_EQ(link->CreateSurfaceResource(words, kAccum), kGlStatusOk);
    const float fill[4] = {0.5f, -0.25f, 1.0f, 0.0f}, zero[4] = {};
    {
        DeviceLockScope lock;
        record.Clear(0x10, 0, 0, 0, RsClearRect{0, 0, 16, 8}, zero, kAccum);
        record.Clear(0x11, 0xFF000000u, 0, 0, RsClearRect{-2, 1, 40, 3}, fill, kAccum);
    }
    const MUINT64 tag = link->GetMainWriter()->GetNextTag();
    ASSERT_EQ(link->Submit(link->CurrentContext()), 1u);
    ASSERT_TRUE(RunUntil([&] { return !capture->IsTagPending(MUINT32(tag), MUINT32(tag >> 32), ~0u); }));
    const MUINT16 kFilled[4] = {0x3800, 0xB400, 0x3C00, 0x0000}, kUntouched[4] = {};
    GlLockResult r{};
    ASSERT_EQ(link->LockSurface(kAccum, 0, 0, nullptr, 0, &r), kGlStatusOk);
    int wrong = 0;
    for (MUINT32 y = 0; y < 8; ++y)
        for (MUINT32 x = 0; x < 16; ++x)
            wrong += std::memcmp(static_cast<MUINT8*>(r.pvData) + y * r.uiRowPitch + 8 * x,
                                 y >= 1 && y < 3 ? kFilled : kUntouched, 8) != 0;
    EXPECT_EQ(wrong, 0);
    ASSERT_EQ(link->UnlockSurface(kAccum, 0, 0), kGlStatusOk);
    link->ReleaseSurfaceResource(kAccum);
}

// State calls reach the render context that is current on the link: the
// auxiliary one while it is in use, the main one again afterwards; constant
// records land at their first vector each.
TEST_P(GlDrawTest, StateCallsReachTheCurrentRenderContext) {
    Start();
    ASSERT_EQ(record.UseAuxHwContext(), 1u);
    record.SetRenderState(23, 3);
    EXPECT_EQ(record.AuxContext().RenderState(23), 3u);
    EXPECT_NE(record.MainContext().RenderState(23), 3u);
    ASSERT_EQ(record.UseMainHwContext(), 1u);
    record.SetRenderState(56, 3);
    EXPECT_EQ(record.MainContext().RenderState(56), 3u);
    EXPECT_NE(record.AuxContext().RenderState(56), 3u);

    const float a[8] = {1, 2, 3, 4, 5, 6, 7, 8}, b[4] = {-1, -2, -3, -4};
    const GlDeviceRecord::ConstantRecord records[2] = {{2, 2, a, 0}, {9, 1, b, 0}};
    record.SetVertexShaderConstants(records, 2);
    ConstantArray* c = record.MainContext().VertexConstants();
    ASSERT_NE(c, nullptr);
    const Vec4f* v = c->Vectors();
    EXPECT_EQ(v[2].x, 1.0f);
    EXPECT_EQ(v[3].w, 8.0f);
    EXPECT_EQ(v[9].y, -2.0f);
}

// The forwarders without a state of their own land in the render context's
// stage extras (stage 28 is vertex sampler 0), its extended states, its
// fixed-function constants (entry index + offset), its fixed fragment state,
// its eye-space depth limits and its one-bit vertex state.
TEST_P(GlDrawTest, TheRemainingForwardersReachTheirRenderContextOperations) {
    Start();
    RsContext& c = *record.Context();
    record.SetTextureStageState(28, 5, 77);  // parameter 5: the maximum level word
    record.SetTextureStageState(3, 5, 66);
    EXPECT_EQ(c.Vertex()->oSamplers[0].uiParam5, 77u) << "stage 28 is vertex sampler 0";
    EXPECT_EQ(c.Pixel()->oSamplers[3].uiParam5, 66u);
    record.SetIndexedFlag(20, 0x40400000u);  // line width 3.0
    EXPECT_EQ(c.ExtendedState(20), 0x40400000u);
    EXPECT_EQ(c.Raster()->fLineWidth, 3.0f);
    const float v[4] = {0.5f, 0.25f, 0.125f, 1.0f};
    record.SetConstantVector(2, 1, v);
    EXPECT_EQ(c.StageConstants()[3].y, 0.25f) << "entry 2 + 1";
    FixedFragmentState block;
    block.Reset();
    block.m_uiStageCount = 2;
    record.LoadStateBlock(block);
    ASSERT_NE(c.Pixel()->poFixed, nullptr);
    EXPECT_EQ(c.Pixel()->poFixed->m_uiStageCount, 2u);
    record.SetFloatPair(1.0f, 1.0f);
    EXPECT_EQ(c.Fog()->fRangeStart, 1.0f);
    EXPECT_EQ(c.Fog()->fRangeEnd, 1.0f);
    EXPECT_EQ(c.Fog()->uiMode >> FogBits::kUnitRange.uiShift & 1, 1u) << "the pair 1, 1 is the identity mapping";
    record.SetStateBit(3);
    EXPECT_EQ(c.Vertex()->uiVertexFlags >> VertexBits::kFlagA.uiShift & 1, 1u);
    record.SetStateBit(2);
    EXPECT_EQ(c.Vertex()->uiVertexFlags >> VertexBits::kFlagA.uiShift & 1, 0u) << "bit 0 of the flag only";
}

// Texture bindings: the first bind sends the texture's sampling parameters
// (sampler state 34) into the sampler it binds; the same texture again makes
// no render-context call; a second texture of equal parameters sends none
// into its sampler (the cache is one pair for the device); sampler 28 of
// the device record is vertex sampler 0 and 27 pixel sampler 27; a handle
// whose texture was released binds nothing and, its pair differing, sends
// sampler state 33.
TEST_P(GlDrawTest, TextureBindingsSendTheirSamplingParametersOnceForTheDevice) {
    Start();
    RsContext& c = *record.Context();
    const RsDrawResource* first = link->FindSurfaceByHandle(kFirstTarget);
    const RsDrawResource* second = link->FindSurfaceByHandle(kSecondTarget);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    using SamplerBits::kBorder;
    const SamplerRecord& s0 = c.Pixel()->oSamplers[0];
    const SamplerRecord& s1 = c.Pixel()->oSamplers[1];
    ASSERT_EQ(s0.uiElementValue, 0xFFFFFFFFu) << "a fresh sampler";

    ASSERT_EQ(record.SetTexture(0, kFirstTarget), 1u);
    EXPECT_EQ(s0.poTexture, first);
    EXPECT_EQ(kBorder.Get(s0.uiPacked), 1u) << "state 34: the texture's parameter";
    EXPECT_EQ(s0.uiElementValue, 1u) << "one level";
    const MUINT32 calls = StateGroupVersion::s_auiCounter[kVerTexture];
    ASSERT_EQ(record.SetTexture(0, kFirstTarget), 1u);
    EXPECT_EQ(StateGroupVersion::s_auiCounter[kVerTexture], calls) << "already bound: no render-context call";

    ASSERT_EQ(record.SetTexture(1, kSecondTarget), 1u);
    EXPECT_EQ(s1.poTexture, second);
    EXPECT_EQ(kBorder.Get(s1.uiPacked), 0u) << "equal parameters: nothing sent for sampler 1";
    EXPECT_EQ(s1.uiElementValue, 0xFFFFFFFFu);

    ASSERT_EQ(record.SetTexture(28, kSecondTarget), 1u);
    EXPECT_EQ(c.Vertex()->oSamplers[0].poTexture, second) << "28 is vertex sampler 0";
    ASSERT_EQ(record.SetTexture(27, kFirstTarget), 1u);
    EXPECT_EQ(c.Pixel()->oSamplers[27].poTexture, first);
    EXPECT_EQ(link->SetTexture(32, kFirstTarget), 0u) << "neither a pixel nor a vertex sampler";
    EXPECT_EQ(link->SetTexture(274, kFirstTarget), 0u);

    ASSERT_EQ(link->ReleaseSurfaceResource(kFirstTarget), kGlStatusOk);
    EXPECT_EQ(s0.poTexture, nullptr) << "released: unbound";
    EXPECT_EQ(c.Pixel()->oSamplers[27].poTexture, nullptr);
    ASSERT_EQ(record.SetTexture(0, kFirstTarget), 1u);
    EXPECT_EQ(s0.poTexture, nullptr);
    EXPECT_EQ(kBorder.Get(s0.uiPacked), 0u) << "state 33: no texture, no parameter";
    EXPECT_EQ(s0.uiElementValue, 0xFFFFFFFFu);
}

// A copy between two planar surfaces whose destination box leaves the
// destination is clipped and carried out; releasing the surfaces gives back
// every allocation, the copy's included.
TEST_P(GlDrawTest, AClippedPlanarCopyGivesBackItsAllocations) {
    Start();
    constexpr MUINT32 kSource = 20, kDestination = 21;
    const int live = capture->live;
    for (MUINT32 h : {kSource, kDestination}) {
        const MUINT32 words[8] = {kFlagPlanar, 0, 0, 21, 64, 64, 0, 0};
        ASSERT_EQ(link->CreateSurfaceResource(words, h), kGlStatusOk);
    }
    GlCopyRequest q{kSource, kDestination, {0, 0, 0, 32, 32, 1}, {48, 8, 0, 80, 40, 1}};
    ASSERT_EQ(link->CopySurface(q), kGlStatusOk);
    const MUINT64 tag = link->GetMainWriter()->GetNextTag();
    ASSERT_EQ(link->Submit(link->CurrentContext()), 1u);
    ASSERT_TRUE(RunUntil([&] { return !capture->IsTagPending(MUINT32(tag), MUINT32(tag >> 32), ~0u); }));
    EXPECT_EQ(link->ReleaseSurfaceResource(kSource), kGlStatusOk);
    EXPECT_EQ(link->ReleaseSurfaceResource(kDestination), kGlStatusOk);
    EXPECT_EQ(capture->live, live) << "the copy's allocations are given back";
}

// The swap's road on the engine: a linear screen allocation as the X side
// makes its desktop, the GL front opened over its address, the first target
// cleared by the draw engine and a rectangle of it copied onto the front at
// the screen's offsets. The decoded buffer shows the fill (colour, target)
// and the copy (source and destination origins, the screen's address as
// colour target); board memory of the screen holds the colour inside the
// rectangle only; releasing the front leaves the screen's allocation alone.
TEST_P(GlDrawTest, AClearedTargetReachesTheScreenAllocation) {
    Start();
    constexpr MUINT32 kScreenW = 128, kScreenH = 96, kFront = 40;
    constexpr MUINT32 kBackground = 0x12345678u, kColour = 0xFF4080BFu;
    RsSurfaceMemory sizes[1] = {RsSurfaceMemory::Of(kScreenW, kScreenH, 1)};
    RsResourceDesc desc = RsResourceDesc::Make(12, 3, 17, sizes, 1, 1);
    desc.uiFlags1 = kDesc1Levels;
    desc.uiFlags2 |= kDesc2Linear;
    RsTexture* screen = MNew<RsTexture>();
    ASSERT_NE(screen, nullptr);
    {
        DeviceLockScope lock;
        ASSERT_EQ(screen->Init(link, &desc), 0u);
    }
    RsSurface* image = screen->GetSubresourceSurface(0);
    SurfaceAddress a = kDefaultSurfaceAddress;
    ASSERT_TRUE(image->GetLocation(0, &a, nullptr, nullptr));
    const MUINT32 address = a.Record()->m_uiBaseAddress + a.Field(), pitch = image->GetDescriptor()->m_uiPitch;
    auto pixel = [&](MUINT32 x, MUINT32 y) -> MUINT8* { return memory(address + y * pitch + 4 * x, 4); };
    ASSERT_NE(pixel(kScreenW - 1, kScreenH - 1), nullptr);
    for (MUINT32 y = 0; y < kScreenH; ++y)
        for (MUINT32 x = 0; x < kScreenW; ++x) std::memcpy(pixel(x, y), &kBackground, 4);
    const int live = capture->live;

    ASSERT_EQ(link->CreateScreenSurface(kFront, kScreenW, kScreenH, 12, address), kGlStatusOk);
    EXPECT_EQ(TargetAddress(kFront), address) << "the front's image is the screen's memory";
    EXPECT_EQ(capture->live, live + 1) << "a description of the existing allocation, no new memory";
    const RsClearRect all{0, 0, 64, 64};
    {
        DeviceLockScope lock;
        ASSERT_TRUE(link->DrawEngine()->Clear(1, kColour, 0, 0, 1, &all));
    }
    GlCopyRequest q{kFirstTarget, kFront, {8, 4, 0, 58, 44, 1}, {20, 30, 0, 70, 70, 1}};
    ASSERT_EQ(link->CopySurface(q), kGlStatusOk);
    const MUINT64 tag = link->GetMainWriter()->GetNextTag();
    tb::render::StreamDecoder d;
    SubmitAndDecode(&d);
    ASSERT_TRUE(RunUntil([&] { return !capture->IsTagPending(MUINT32(tag), MUINT32(tag >> 32), ~0u); }));

    auto wrote = [&](std::uint8_t reg, MUINT32 value, MUINT32 mask = ~0u) {
        for (const tb::render::Event& e : d.Writes(reg))
            if ((e.value & mask) == (value & mask)) return true;
        return false;
    };
    EXPECT_TRUE(wrote(0x90, kColour)) << "the fill's value\n" << d.Listing();
    EXPECT_TRUE(wrote(0xB0, TargetAddress(kFirstTarget), ~3u)) << "the fill's target";
    EXPECT_TRUE(wrote(0xF2, 4u << 16 | 8)) << "the copy's source origin";
    EXPECT_TRUE(wrote(0xF3, 30u << 16 | 20)) << "the copy's destination origin";
    EXPECT_TRUE(wrote(0xB0, address, ~3u)) << "the screen as the copy's target";
    int wrong = 0;
    for (MUINT32 y = 0; y < kScreenH; ++y)
        for (MUINT32 x = 0; x < kScreenW; ++x) {
            MUINT32 v;
            std::memcpy(&v, pixel(x, y), 4);
            const bool in = x >= 20 && x < 70 && y >= 30 && y < 70;
            wrong += v != (in ? kColour : kBackground);
        }
    EXPECT_EQ(wrong, 0);

    EXPECT_EQ(link->ReleaseSurfaceResource(kFront), kGlStatusOk);
    EXPECT_EQ(capture->live, live) << "the front's description is given back";
    MUINT32 still;
    std::memcpy(&still, pixel(20, 30), 4);
    EXPECT_EQ(still, kColour) << "the screen keeps its pixels";
    {
        DeviceLockScope lock;
        screen->ReleaseAll();
        delete screen;
    }
}

TEST_P(GlDrawTest, RangesAndBufferDrawsGoOutOncePerPass) {
    Start();
    const DrawPass passes[2] = {{kFirstTarget, 0, 0, 0, 0, 0}, {kSecondTarget, 0, 0, 0, 0, 0}};
    ASSERT_EQ(record.SetFramebufferTargets(2, passes), 1u);
    record.SetPrimitiveMode(kTriangles);
    record.DrawRange(0, 6, 6);
    EXPECT_FALSE(link->DeviceError());
    EXPECT_EQ(record.Context()->DrawSetup()->uiPrimitiveType & 15, 5u);
    // A buffer object of three 16-bit indices, drawn as an indexed strip.
    const std::uint16_t indices[4] = {0, 1, 2, 2};
    ASSERT_EQ(link->AllocBuffer(sizeof indices, indices, 1, 30), kGlStatusOk);
    record.SubmitDraw(3, kStrip, 30, 2, 0, 1);
    EXPECT_EQ(PrimitiveType(), 6u);
    tb::render::StreamDecoder d;
    SubmitAndDecode(&d);
    EXPECT_EQ(Ranges().size(), 2u) << "the range once per pass\n" << d.Listing();
    EXPECT_EQ(link->ReleaseBuffer(30), kGlStatusOk);
}

// Two draws of one program key with a render-target change between them:
// the second draw writes into the new target (its address goes out again).
TEST_P(GlDrawTest, ARenderTargetChangeBetweenDrawsOfOneKeyIsSent) {
    Start();
    const MUINT32 list[] = {kTriangles, 1, 0, 6, kPrimitiveListEnd, 0};
    record.SubmitPrimitiveList(0, list);
    ASSERT_EQ(link->SetRenderTarget(0, kSecondTarget, 0, 0), 1u);
    record.SubmitPrimitiveList(0, list);
    ASSERT_EQ(link->SetRenderTarget(0, kFirstTarget, 0, 0), 1u);
    record.SubmitPrimitiveList(0, list);
    EXPECT_FALSE(link->DeviceError());
    tb::render::StreamDecoder d;
    SubmitAndDecode(&d);
    ASSERT_EQ(Ranges().size(), 3u) << d.Listing();
    // The target address in force at each pixel program's draw.
    const std::vector<MUINT32> expected = {TargetAddress(kFirstTarget), TargetAddress(kSecondTarget),
                                           TargetAddress(kFirstTarget)};
    ASSERT_NE(expected[0], expected[1]);
    EXPECT_EQ(pixelTargets, expected) << d.Listing();
}

// A screen quad: four vertices of client data drawn as one quad list from
// stream 0 at the layout's stride, corners in the order left-bottom,
// right-bottom, right-top, left-top. The board cannot read client memory:
// the vertices go into the command stream ahead of the range that draws them.
TEST_P(GlDrawTest, AScreenQuadDrawsFourVerticesAsQuads) {
    Start();
    const MUINT32 layout[3] = {2 | (5u << 4) | (2u << 16), 0x7000, 0x7770};  // 4 + 4 + 2 words
    const GlDeviceRecord::ScreenQuad q{
        {8, 4, 0, 40, 36}, {0.5f, 1.0f}, {1, 0, 0, 1}, {0, 0, 1, 1}, {layout[0], layout[1], layout[2]}};
    record.DrawScreenQuad(q);
    EXPECT_FALSE(link->DeviceError());
    EXPECT_EQ(PrimitiveType(), 9u) << "GL_QUADS";
    const DrawSetupRecord::Stream& s = record.Context()->DrawSetup()->aStreams[0];
    ASSERT_EQ(s.uiKind, 1u) << "client data";
    EXPECT_EQ(s.uiStride, 40u);
    EXPECT_EQ(s.uiClientSize, 160u);
    const float* v = static_cast<const float*>(s.pvClient);
    const float corners[4][4] = {{8, 36, 0, 0}, {40, 36, 1, 0}, {40, 4, 1, 1}, {8, 4, 0, 1}};
    for (MUINT32 i = 0; i < 4; ++i) {
        EXPECT_EQ(v[10 * i + 0], corners[i][0]) << i;
        EXPECT_EQ(v[10 * i + 1], corners[i][1]) << i;
        EXPECT_EQ(v[10 * i + 2], 0.5f);
        EXPECT_EQ(v[10 * i + 3], 1.0f);
        EXPECT_EQ(v[10 * i + 4], 1.0f);
        EXPECT_EQ(v[10 * i + 8], corners[i][2]) << i;
        EXPECT_EQ(v[10 * i + 9], corners[i][3]) << i;
    }
    tb::render::StreamDecoder d;
    SubmitAndDecode(&d);
    ASSERT_EQ(fetched.size(), 2u) << d.Listing();
    const std::vector<MUINT32>& block = fetched[0].data;
    ASSERT_EQ(block.size(), 40u) << "four vertices of ten words";
    for (MUINT32 i = 0; i < 4; ++i) EXPECT_EQ(std::memcmp(&block[10 * i], v + 10 * i, 40), 0) << "vertex " << i;
    EXPECT_EQ(fetched[1].header & ~kPacketFetchFlag, kPacketRange) << d.Listing();
    EXPECT_EQ(fetched[1].data, (std::vector<MUINT32>{0, 4})) << "one quad of four vertices";
}

TEST(ScreenQuadLayout, VertexWordsFromTheLayoutTable) {
    struct Row {
        MUINT32 w1, w2, w3, words;
    } rows[] = {
        // Every attribute off but the first (and the always counted one, size
        // 0 here): the first one's four sizes by field.
        {0, 0x70077770u, 0x77777, 2},
        {1, 0x70077770u, 0x77777, 3},
        {2, 0x70077770u, 0x77777, 4},
        {3, 0x70077770u, 0x77777, 2},
        // Attribute 3 (field 5: 4 words), attribute 5 (field 6: 1 word).
        {(5u << 4), 0x70077070u, 0x77777, 2 + 4},
        {(6u << 8), 0x70007770u, 0x77777, 2 + 1},
        // Attributes 7 to 10 (3, 4, 1, 2 words), 11 (always counted), 12.
        {(3u << 16) | (4u << 19) | (1u << 22) | (2u << 25), 0x70077770u, 0x70000, 2 + 10},
        {(1u << 28), 0x70077770u, 0x77777, 2 + 1},
        {(1u << 31), 0x70077770u, 0x07777, 2 + 1},
        // Attributes 2, 4 and 6 with their one non-zero entry.
        {(1u << 2) | (1u << 7) | (1u << 29), 0x00070700u, 0x77777, 2 + 3 + 3 + 1},
        // A set enable field keeps an attribute out whatever its size field says.
        {(3u << 16), 0x70077770u, 0x77777, 2},
    };
    for (const Row& r : rows) {
        const MUINT32 w[3] = {r.w1, r.w2, r.w3};
        EXPECT_EQ(GlDeviceRecord::QuadVertexWords(w), r.words) << std::hex << r.w1 << " " << r.w2 << " " << r.w3;
    }
}

INSTANTIATE_TEST_SUITE_P(BothRequesters, GlDrawTest, ::testing::Values(Mode::Direct, Mode::Kernel), rsroad::ModeName);

}  // namespace
