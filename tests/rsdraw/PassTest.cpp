// Per-pass emission: primitive setup records and packets, the fence before
// a rasterizer mode change, pass inputs and the stream-output slot.
#include <vector>

#include "shader/objects/ProgramFragmentLibrary.h"
#include "tests/rsdraw/DrawFixture.h"

namespace {

using rdtest::DrawTest;
using rdtest::Words;

constexpr std::uint32_t kSetupHeader = 0x45456A22u;

// The draw side after one draw, with the current pipeline's pass 0 records
// and raster state at hand, and three setup blocks told apart by value.
class PassTest : public DrawTest {
protected:
    void SetUp() override {
        MakeDraw();
        C().SetPrimitiveType(5);
        const MUINT32 ranges[2] = {0, 3};
        ASSERT_TRUE(E().DrawB(ranges, 1));
        p = E().CurrentPipeline();
        ASSERT_NE(p, nullptr);
        for (MUINT32 b = 0; b < 3; ++b)
            for (MUINT32 i = 0; i < 4; ++i) Pixel().auiSetup[b][i] = 0x100 * (b + 1) + i;
    }
    PixelPassRecord& Pixel() { return p->PixelPasses().aRecords[0]; }
    // Raster state as the setup record reads it, on the draw's triangle
    // list: the set-up stage's mode bits 3 (a front fill other than solid)
    // and 7 (a separate back fill, e21 its mode) follow from it, as each
    // validation takes them.
    void Raster(MUINT32 fill, MUINT32 lastPixel, float width, MUINT32 cull = 2, MUINT32 e21 = 0) {
        RasterGroup& r = *p->pRaster;
        r.uiWord = RasterBits::kFill.Put(r.uiWord, fill);
        r.uiWord = RasterBits::kLastPixel.Put(r.uiWord, lastPixel);
        r.uiWord = RasterBits::kExtended21.Put(r.uiWord, e21);
        r.uiWord = RasterBits::kExt21NonZero.Put(r.uiWord, e21 != 0 ? 1 : 0);
        r.uiRasterBits = RasterBits::kCull.Put(r.uiRasterBits, cull);
        r.fLineWidth = width;
        p->pMain->uiDepthBits = MainBits::kFill.Put(p->pMain->uiDepthBits, fill);
        p->oSetup.AnalyseRasterModes();
    }
    // Starts a pass over (the setup cache empties).
    void NewPass() { E().EmitPassState(0, 0); }
    // The index (0-2) of the setup block words 5-8 came from, or -1.
    static int Block(const PrimitiveSetupRecord& s) {
        for (int b = 0; b < 3; ++b) {
            const MUINT32 base = 0x100u * (b + 1);
            if (s.auiWord[5] == base && s.auiWord[6] == base + 2 && s.auiWord[7] == base + 3 &&
                s.auiWord[8] == base + 1)
                return b;
        }
        return -1;
    }
    RsPipeline* p = nullptr;
};

struct SetupCase {
    const char* name;
    MUINT32 type, fill, lastPixel;
    float width;
    MUINT32 e21;
    MUINT32 mode, rules;  // setup mode, word 9 bits 0-3
    int block;
};

class SetupRecords : public PassTest, public ::testing::WithParamInterface<SetupCase> {};

TEST_P(SetupRecords, ModeRulesAndBlock) {
    const SetupCase& k = GetParam();
    Raster(k.fill, k.lastPixel, k.width, 2, k.e21);
    NewPass();
    const PrimitiveSetupRecord& s = E().SetupRecord(0, k.type);
    EXPECT_EQ(s.auiWord[2] >> 25, k.mode);
    EXPECT_EQ(s.auiWord[9] & 15, k.rules);
    EXPECT_EQ(Block(s), k.block);
}

// Rule bits: 1 point rule, 2 wide-line rule, 4 line style, 8 sprite. With
// the draw's triangle list a front fill other than solid sets mode bit 3,
// so the point and wire fills choose the point and line set-up modes.
INSTANTIATE_TEST_SUITE_P(Cases, SetupRecords,
                         ::testing::Values(SetupCase{"LineListSolid", 2, 3, 0, 1.0f, 0, 100, 4, 2},
                                           SetupCase{"LineListLastPixel", 2, 3, 1, 1.0f, 0, 101, 4, 2},
                                           SetupCase{"LineListPointFill", 2, 1, 0, 1.0f, 0, 97, 4, 2},
                                           SetupCase{"TriangleWireWide", 5, 2, 0, 2.0f, 0, 102, 6, 1},
                                           SetupCase{"TriangleWireThin", 5, 2, 0, 1.0f, 0, 100, 4, 2},
                                           SetupCase{"TriangleSolid", 5, 3, 0, 1.0f, 0, 98, 0, 2},
                                           SetupCase{"TrianglePointFill", 5, 1, 0, 1.0f, 0, 97, 9, 0},
                                           SetupCase{"Points", 0, 3, 0, 1.0f, 0, 97, 9, 0},
                                           SetupCase{"WideStripLastPixel", 4, 3, 1, 1.5f, 0, 103, 6, 1},
                                           SetupCase{"ThinStrip", 4, 3, 0, 1.0f, 0, 100, 4, 2},
                                           SetupCase{"Type14", 14, 3, 0, 1.0f, 0, 102, 6, 1},
                                           SetupCase{"Type14LastPixel", 14, 3, 1, 1.0f, 0, 103, 6, 1},
                                           SetupCase{"TriangleSeparateBackPoints", 5, 3, 0, 1.0f, 1, 97, 9, 0},
                                           SetupCase{"TriangleSeparateBackLines", 5, 3, 0, 1.0f, 2, 100, 2, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// Word 1 holds the set-up programs the pipeline's set-up stage chooses for
// the type: without clip planes, a solid triangle starts program 0, a line
// program 41, a point program 46, and culling (mode 2) gives the second
// program 38; a triangle list drawn as lines under cull mode 1 takes 9 and
// 40 (a fixed-function pipeline builds no records, so no face-dependent
// state).
TEST_F(PassTest, SetupProgramsOfTheType) {
    const ProgramFragmentLibrary* lib = h->holder->Library();
    ASSERT_NE(lib, nullptr);
    const auto word = [lib](MUINT32 first, MUINT32 second) {
        return (lib->m_auiProgramStart[first] >> 3) | (lib->m_auiProgramStart[second] >> 3) << 16;
    };
    Raster(3, 0, 1.0f, 2);
    NewPass();
    EXPECT_EQ(E().SetupRecord(0, 5).auiWord[1], word(0, 38));
    EXPECT_EQ(E().SetupRecord(0, 2).auiWord[1], word(41, 38));
    EXPECT_EQ(E().SetupRecord(0, 0).auiWord[1], word(46, 38));
    Raster(2, 0, 1.0f, 1);
    NewPass();
    EXPECT_EQ(E().SetupRecord(0, 5).auiWord[1], word(9, 40));
}

TEST_F(PassTest, ClassesAndThePolygonFlag) {
    // Rasterizer classes of types 0-14 in word 0, second classes in word 4.
    static constexpr MUINT32 kClass[15] = {0, 0, 1, 2, 2, 3, 4, 5, 5, 6, 7, 1, 3, 13, 1};
    Raster(3, 0, 1.0f, 2);
    NewPass();
    for (MUINT32 t = 0; t < 15; ++t) {
        const PrimitiveSetupRecord& s = E().SetupRecord(0, t);
        EXPECT_EQ(s.auiWord[0] & 15, kClass[t]) << t;
        EXPECT_EQ(s.auiWord[4] & 15, t == 8 ? 13u : kClass[t]) << t;
        const bool polygon = (t >= 5 && t <= 10) || t == 12 || t == 13;
        EXPECT_EQ((s.auiWord[3] >> 25) & 1, polygon ? 1u : 0u) << t;
        EXPECT_EQ((s.auiWord[0] >> 14) & 1, t <= 1 ? 1u : 0u) << t;
    }
    // Type 8 outside solid fill takes class 3; cull mode 1 drops the polygon flag.
    Raster(2, 0, 1.0f, 1);
    NewPass();
    EXPECT_EQ(E().SetupRecord(0, 8).auiWord[4] & 15, 3u);
    EXPECT_EQ((E().SetupRecord(0, 5).auiWord[3] >> 25) & 1, 0u);
}

TEST_F(PassTest, SetupPacketsAndTheFenceBeforeARasterizerModeChange) {
    Raster(3, 0, 1.0f);
    Pixel().oPart.uiRegEFPart = 0x1000;  // rasterizer mode 1 in word 3
    NewPass();
    EXPECT_EQ(E().LastRasterizerWord() & 0x3000, 0u);
    StreamWriterSubclass* w = h->writer;
    const MUINT32* from = Mark();
    ASSERT_TRUE(E().EmitPrimitiveSetup(w, 0, 5));
    auto first = Packets(from);
    ASSERT_GE(first.size(), 2u) << "a fence and a wait come first";
    EXPECT_EQ(first.back().header, kSetupHeader);
    EXPECT_EQ(E().LastRasterizerWord() & 0x3000, 0x1000u);
    // The same mode again: the packet alone; the setup record is reused.
    from = Mark();
    ASSERT_TRUE(E().EmitPrimitiveSetup(w, 0, 5));
    auto second = Packets(from);
    ASSERT_EQ(second.size(), 1u);
    const PrimitiveSetupRecord& s = E().SetupRecord(0, 5);
    const std::vector<std::uint32_t> expect = {s.auiWord[0], s.auiWord[1], 0xF4D7EFF0u,  s.auiWord[2],
                                               s.auiWord[3], s.auiWord[4], s.auiWord[5], 0x45ECEBEAu,
                                               s.auiWord[6], s.auiWord[7], s.auiWord[8]};
    EXPECT_EQ(second[0].data, expect);
}

TEST_F(PassTest, AZeroBlockWordGivesTheShortPacket) {
    Raster(3, 0, 1.0f);
    Pixel().auiSetup[2][0] = 0;  // word 5 of a solid triangle list
    NewPass();
    const MUINT32* from = Mark();
    ASSERT_TRUE(E().EmitPrimitiveSetup(h->writer, 0, 5));
    auto packets = Packets(from);
    ASSERT_FALSE(packets.empty());
    EXPECT_EQ(packets.back().header, kSetupHeader);
    EXPECT_EQ(packets.back().data.size(), 7u) << "eight dwords with the header";
}

TEST_F(PassTest, SpriteOutputsFollowTheSetupWhenTheSpriteBitChanges) {
    Raster(1, 0, 1.0f);                      // point fill: the sprite bit of a triangle list is set
    Pixel().uiSpriteWord = 2 | (0x5u << 5);  // two outputs, 0 and 2
    Pixel().oPart.auStream[0] = 0x80000011u;
    Pixel().oPart.auStream[2] = 0x00000022u;
    NewPass();  // sprite state 0 for a triangle list
    EXPECT_EQ(E().SpriteState(), 0u);
    const MUINT32* from = Mark();
    ASSERT_TRUE(E().EmitPrimitiveSetup(h->writer, 0, 5));
    auto packets = Packets(from);
    ASSERT_FALSE(packets.empty());
    const std::vector<std::uint32_t>& d = packets.back().data;
    ASSERT_EQ(d.size(), 11u + 6u);
    EXPECT_EQ(std::vector<std::uint32_t>(d.end() - 6, d.end()),
              (std::vector<std::uint32_t>{0x45452328u, 0, 0x80000011u, 0x45452328u, 2, 0x80000022u}));
    EXPECT_EQ(E().SpriteState(), 1u);
    // Unchanged sprite state: no outputs.
    from = Mark();
    ASSERT_TRUE(E().EmitPrimitiveSetup(h->writer, 0, 5));
    EXPECT_EQ(Packets(from).back().data.size(), 11u);
}

TEST_F(PassTest, StreamSlotOfTheFirstMatchingElement) {
    PixelPassRecord& pp = Pixel();
    // The first element reads stream 7.
    E().VertexFetch()->aElements[0].ucStream = 7;
    pp.uiElementCount = 0;
    EXPECT_FALSE(E().FindStreamSlot(0));
    EXPECT_EQ(E().StreamSlot(), 16u);
    // A first match at index 17: slot 17, no packet.
    pp.uiElementCount = 18;
    for (MUINT32 i = 0; i < 18; ++i) pp.aucElement[i] = static_cast<MUINT8>(i == 17 ? 7 : 1);
    EXPECT_FALSE(E().FindStreamSlot(0));
    EXPECT_EQ(E().StreamSlot(), 17u);
    const MUINT32* from = Mark();
    EXPECT_FALSE(E().BuildStreamAddress(h->writer, 0));
    EXPECT_TRUE(Packets(from).empty());
    // A match at index 2: the binding packet with the element count.
    pp.aucElement[2] = 7;
    EXPECT_TRUE(E().FindStreamSlot(0));
    EXPECT_EQ(E().StreamSlot(), 2u);
    from = Mark();
    ASSERT_TRUE(E().BuildStreamAddress(h->writer, 32));
    auto packets = Packets(from);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].header, 0x45451802u);
    ASSERT_EQ(packets[0].data.size(), 2u);
    EXPECT_EQ(packets[0].data[1], (64u * 16 - 32) / 16);
}

TEST_F(PassTest, APassWithoutElementsReadsTheNullStream) {
    auto* nullStream = tb::render::NewResource(tb::render::ResourceKind::Buffer, 64);
    p->Draw().poNullStream = nullStream;
    Pixel().uiElementCount = 0;
    p->VertexPasses().aRecords[0].aElements[0] = PassElement{5, SurfaceAddress::Make(0, 123, 0), 16};
    E().BindPassInputs(0, 0, 0, 1);
    SurfaceAddress expect;
    nullStream->GetAddress(8, &expect);
    const PassElement& e = p->VertexPasses().aRecords[0].aElements[0];
    EXPECT_EQ(e.uiStride, 0u);
    EXPECT_EQ(e.oAddress.m_uiAddress, expect.m_uiAddress);
    EXPECT_EQ(e.oAddress.m_uTarget, expect.m_uTarget);
    p->Draw().poNullStream = nullptr;
    RsDrawResource::Drop(nullStream);
}

TEST_F(PassTest, PassInputsComeFromTheStreamsTheRegistersName) {
    PixelPassRecord& pp = Pixel();
    pp.uiElementCount = 1;
    pp.aucElement[0] = 0;  // register 0, stream 0
    E().BindPassInputs(0, 0, 0, 1);
    const PassElement& e = p->VertexPasses().aRecords[0].aElements[0];
    EXPECT_EQ(e.uiStride, 16u);
    EXPECT_EQ(e.uiSize, 64u * 16);
    SurfaceAddress a;
    stream->GetAddress(0, &a);
    EXPECT_EQ(e.oAddress.m_uTarget, a.m_uTarget);
    // A per-instance stream reads with stride 0.
    E().VertexFetch()->aElements[0].ucStream |= PackedElement::kPerInstance;
    E().BindPassInputs(0, 0, 0, 1);
    EXPECT_EQ(p->VertexPasses().aRecords[0].aElements[0].uiStride, 0u);
}

// A place that reads its input at an offset of the stream's element (the
// texture coordinates of an interleaved vertex, read by a pass without a
// vertex stage) starts there, and may read that much less.
TEST_F(PassTest, APlaceAtAnOffsetOfItsElementStartsThere) {
    PixelPassRecord& pp = Pixel();
    pp.uiElementCount = 2;
    pp.aucElement[0] = pp.aucElement[1] = 0;  // both read stream 0
    pp.aucElementOffset[1] = 4;               // the second from byte 16 on
    E().BindPassInputs(0, 0, 0, 1);
    const PassElement& whole = p->VertexPasses().aRecords[0].aElements[0];
    const PassElement& at = p->VertexPasses().aRecords[0].aElements[1];
    EXPECT_EQ(at.oAddress.Field(), whole.oAddress.Field() + 16);
    EXPECT_EQ(at.uiSize + 16, whole.uiSize);
    EXPECT_EQ(at.uiStride, whole.uiStride);
}

// A stream element's address lies at its start in the buffer (the stream's
// byte offset and first vertex), and the bytes readable from there end at
// the buffer's end: the board is never told it may read past the buffer,
// and the draw's vertices still lie within what it may read.
struct StreamStart {
    MUINT32 bytes, first, end;  // the stream's byte offset, its first vertex, the draw's end
};
void PrintTo(const StreamStart& c, std::ostream* os) {
    *os << c.bytes << " bytes and " << c.first << " vertices in, " << c.end << " drawn";
}
class PassStreamBounds : public PassTest, public ::testing::WithParamInterface<StreamStart> {};

TEST_P(PassStreamBounds, ReadableBytesEndAtTheBuffersEnd) {
    constexpr MUINT32 kBufferBytes = 64 * 16, kStride = 16;
    const StreamStart& c = GetParam();
    C().SetStreamOffset(0, c.first, c.bytes);
    const MUINT32 ranges[2] = {0, c.end};
    ASSERT_TRUE(E().DrawB(ranges, 1));
    ASSERT_EQ(E().CurrentPipeline(), p);
    Pixel().uiElementCount = 1;
    Pixel().aucElement[0] = 0;  // register 0 reads stream 0
    E().BindPassInputs(0, 0, 0, 1);
    const PassElement& e = p->VertexPasses().aRecords[0].aElements[0];
    const MUINT64 start = MUINT64{c.bytes} + MUINT64{c.first} * kStride;
    EXPECT_EQ(e.oAddress.Field(), start) << "the element's address is its start in the buffer";
    EXPECT_EQ(start + e.uiSize, kBufferBytes) << "the readable bytes end at the buffer's end";
    EXPECT_LE(MUINT64{c.end} * kStride, e.uiSize) << "the draw's last vertex lies within them";
    // The registers say the same.
    p->VertexPasses().aRecords[0].uiElementCount = 1;
    const MUINT32* from = Mark();
    ASSERT_TRUE(E().EmitPassStreams(h->writer, 0, 0));
    const auto packets = Packets(from);
    ASSERT_EQ(packets.size(), 1u);
    // 0xD8's count, then the index word of 0xD9 to 0xDB and their data.
    ASSERT_EQ(packets[0].data.size(), 5u);
    EXPECT_EQ(packets[0].data[3], e.uiSize) << "register 0xDA";
}

INSTANTIATE_TEST_SUITE_P(Offsets, PassStreamBounds,
                         ::testing::Values(StreamStart{0, 0, 64}, StreamStart{256, 0, 48}, StreamStart{0, 8, 56},
                                           StreamStart{512, 8, 24}, StreamStart{1008, 0, 1}));

TEST_F(PassTest, ChangeMarks) {
    E().MarkStreamDirty(0);
    EXPECT_TRUE(p->VertexPasses().aRecords[0].oRecord.uiDirty & (1u << 6));
    EXPECT_TRUE(E().VertexFetch()->oPart.uiDirty & 1);
    // One main pass, no output passes: the next record after pass 0 is the first.
    p->PixelPasses().aRecords[0].oPart.uiDirty = 0;
    E().MarkNextRecordDirty(0);
    EXPECT_EQ(p->PixelPasses().aRecords[0].oPart.uiDirty & 0x89u, 0x89u);
    EXPECT_EQ(E().OutputSetup()->oPart.uiDirty & 0x11u, 0x11u);
    MUINT32 f[4];
    RsDrawEngine::GetDefaultFormat(&f[0], &f[1], &f[2], &f[3]);
    EXPECT_EQ(f[2], 94u);
}

}  // namespace
