// The pipeline's set-up stage on the draw side's doubles: records built for
// the primitive and fill modes, the per-draw refresh under change bits,
// the set-up programs chosen from the program library, point sizes in
// fixed point, depth bias, and the constants written into the record or
// into the stage's constant block in video memory.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "WDDM/Context/RsContext.h"
#include "WDDM/Context/RsContextHolder.h"
#include "WDDM/Context/RsPipeline.h"
#include "WDDM/RsDeviceConfig.h"
#include "shader/frontend/VertexDeclaration.h"
#include "shader/objects/ProgramFragmentLibrary.h"
#include "shader/pipeline/RasterConstants.h"
#include "shader/setup/RsSetupStage.h"
#include "tests/rscontext/ContextFixture.h"

namespace {

using rctest::Bits;
using rctest::Float;

// Raster-record change bits the setters raise.
constexpr MUINT32 kDirtyPointSize = 1u << 8, kDirtyFill = 1u << 1;

class SetupStageTest : public rctest::ContextTest {
protected:
    void SetUp() override {
        Make();
        pipeline = c->Pipeline();
        ASSERT_NE(pipeline, nullptr);
        // Records share their code from the library; constants in the record.
        Cap(RsSetupStage::kCapSharedCode) = 1;
        Cap(RsSetupStage::kCapConstBlock) = 0;
        Cap(RsSetupStage::kCapGuardBand) = 0;
        Cap(RsSetupStage::kCapClipCopy) = 0;
        Cap(RsSetupStage::kCapNoQuadLine) = 0;
        *h->config->Pointer(RsSetupStage::kCapFlagWord) = 0;
        // The stage under test keeps its raster record and table to itself:
        // the pipeline goes on with its own.
        RasterGroup* raster = pipeline->pRaster;
        SetupTable* table = pipeline->pSetupTable;
        ASSERT_TRUE(stage.Init(pipeline));
        EXPECT_EQ(pipeline->pRaster, &stage.Raster());
        EXPECT_EQ(pipeline->pSetupTable, &stage.Table());
        pipeline->pRaster = raster;
        pipeline->pSetupTable = table;
        // The shared code buffer the set-up records point into.
        code = tb::render::NewResource(tb::render::ResourceKind::Buffer, 4096);
        Raster().poSlot6 = code;
        decl.uiVertexSize = 24;
        viewport.afV1[0] = 320.0f, viewport.afV1[1] = -240.0f, viewport.afV1[4] = 320.0f, viewport.afV1[5] = 240.0f;
        for (MUINT32 i = 0; i < 6; ++i) clip[i] = Vec4f{float(i), 0.5f, -1.0f, 2.0f};
        programs.assign(2, SetupProgramInfo{});
        // One pixel program and one vertex program.
        SetupSources& s = stage.Sources();
        s = SetupSources{};
        s.paPrograms = programs.data();
        s.uiRecordCount = 2;
        s.bRecords = 1;
        s.bPixelStage = s.bVertexStage = 1;
        s.uiPixelProgramCount = 1;
        s.poInputDecl = &decl;
        s.poVertexDecl = &decl;
        s.poViewport = &viewport;
        s.paClipPlaneConst = clip;
    }
    void TearDown() override {
        RsDrawResource::Drop(code);
        code = nullptr;
    }
    MUINT32& Cap(MUINT32 n) { return h->config->Word(n); }
    RasterGroup& Raster() { return stage.Raster(); }
    void Modes(MUINT32 p, MUINT32 front, MUINT32 cull = 3, bool lastPixel = false, float width = 1.0f) {
        RasterGroup& r = Raster();
        r.uiWord = RasterBits::kType.Put(r.uiWord, p);
        r.uiWord = RasterBits::kFill.Put(r.uiWord, front);
        r.uiWord = RasterBits::kLastPixel.Put(r.uiWord, lastPixel ? 1 : 0);
        r.uiRasterBits = RasterBits::kCull.Put(r.uiRasterBits, cull);
        r.fLineWidth = width;
    }
    void SeparateBack(MUINT32 back) {
        RasterGroup& r = Raster();
        r.uiWord = RasterBits::kExt21NonZero.Put(r.uiWord, 1);
        r.uiWord = RasterBits::kExtended21.Put(r.uiWord, back);
    }
    bool BuildAndUpdate() { return stage.Build() && stage.Update(); }
    SetupRecord& Pixel() { return stage.Record(0); }
    SetupRecord& Vertex() { return stage.Record(1); }
    MUINT32 Start(MUINT32 k) const { return h->holder->Library()->m_auiProgramStart[k] >> 3; }
    // The constant block's memory as the device holds it.
    const MUINT32* Block() {
        auto* b = static_cast<tb::render::TestResource*>(stage.Table().m_poConstBlock);
        return b != nullptr ? reinterpret_cast<const MUINT32*>(b->levels[0].data()) : nullptr;
    }

    RsPipeline* pipeline = nullptr;
    tb::render::TestResource* code = nullptr;
    RsSetupStage stage;
    NotifierB decl;
    ViewportConstants viewport{};
    Vec4f clip[6];
    std::vector<SetupProgramInfo> programs;
};

TEST_F(SetupStageTest, BuildFailsWithoutRecordsOrDeclarations) {
    stage.Sources().bRecords = 0;
    EXPECT_FALSE(stage.Build());
    // The records made before the failure stay for the destructor.
    EXPECT_NE(stage.Table().m_pRecords, nullptr);
    stage.Sources().bRecords = 1;
    stage.Sources().poInputDecl = nullptr;
    EXPECT_FALSE(stage.Build());
    stage.Sources().poInputDecl = &decl;
    stage.Sources().poVertexDecl = nullptr;
    EXPECT_FALSE(stage.Build());
    stage.Sources().poVertexDecl = &decl;
    ASSERT_TRUE(stage.Build());
    EXPECT_EQ(stage.Table().m_uiFvfVertexSize, 24u);
    EXPECT_EQ(stage.Flags() & RsSetupStage::kRebuild, RsSetupStage::kRebuild);
}

TEST_F(SetupStageTest, InitResetsTheRasterRecordAndThePassTable) {
    // Reset to its defaults: solid fill, shade mode 2, cull 3; the records
    // are those of the pass table.
    EXPECT_EQ(Raster().uiWord, RasterBits::kDefaultWord);
    EXPECT_EQ(RasterBits::kCull.Get(Raster().uiRasterBits), 3u);
    EXPECT_EQ(stage.Table().m_pRecords, stage.Passes().aRecords.Data());
    EXPECT_EQ(stage.Table().m_uiDirty, 0xFFFFFFFFu);
    RsSetupStage other;
    EXPECT_FALSE(other.Init(nullptr));
    // One record per program record, as many passes.
    ASSERT_TRUE(stage.Build());
    EXPECT_EQ(stage.Table().m_uiCount, 2u);
    EXPECT_EQ(stage.Passes().uiCount, 2u);
    // More program records than the pass table holds in place: the table
    // grows to one record each, and the set-up records are its records.
    const MUINT32 many = 3 * PixelPassTable::kInlineRecords + 1;
    programs.assign(many, SetupProgramInfo{});
    stage.Sources().paPrograms = programs.data();
    stage.Sources().uiRecordCount = many;
    ASSERT_TRUE(stage.Build());
    EXPECT_EQ(stage.Table().m_uiCount, many);
    EXPECT_EQ(stage.Passes().uiCount, many);
    EXPECT_GE(stage.Passes().Capacity(), many);
    EXPECT_EQ(stage.Table().m_pRecords, stage.Passes().aRecords.Data());
    // Every record is built: the last, a vertex program's, has its set-up
    // code 120 and class 14 like the second.
    EXPECT_EQ(stage.Record(many - 1).SetupCode(), 120u);
    EXPECT_EQ(stage.Record(many - 1).ClassByte() & 15, 14u);
}

struct ControlCase {
    MUINT32 p, front;
    bool lastPixel;
    float width;
    MUINT32 code, cls;
    bool points, wide;
};

TEST_F(SetupStageTest, ControlWordsOfPixelAndVertexRecords) {
    const ControlCase cases[] = {
        {5, 3, false, 1.0f, 98, 3, false, false},
        // A triangle list drawn as points, or as lines 2 wide.
        {5, 1, false, 1.0f, 97, 3, true, false},
        {5, 2, false, 2.0f, 102, 3, false, true},
        {5, 2, true, 2.0f, 103, 3, false, true},
        // Line strip at 1.4 is narrow, at 1.5 wide; a line list never is.
        {3, 3, false, 1.4f, 100, 2, false, false},
        {3, 3, true, 1.5f, 103, 2, false, true},
        {2, 3, false, 8.0f, 100, 1, false, false},
        {0, 3, false, 1.0f, 97, 0, true, false},
        {8, 2, false, 1.0f, 100, 3, false, false},
    };
    for (const ControlCase& k : cases) {
        Modes(k.p, k.front, 3, k.lastPixel, k.width);
        ASSERT_TRUE(stage.Build());
        SCOPED_TRACE(testing::Message() << "p " << k.p << " front " << k.front << " width " << k.width);
        EXPECT_EQ(Pixel().oPart.uiRegF0Part >> 25, k.code);
        EXPECT_EQ(Pixel().ClassByte() & 15, k.cls);
        EXPECT_EQ(Pixel().oPart.uiRegD7Part >> 16, 0x2000u);
        EXPECT_EQ((stage.Mode() & 1) != 0, k.points);
        EXPECT_EQ((stage.Mode() & 2) != 0, k.wide);
        EXPECT_EQ((stage.Table().m_ucStageBits & RsSetupStage::kStageWide) != 0, k.wide);
        // The vertex program's record: code 120 in the code byte, class 14.
        EXPECT_EQ(Vertex().SetupCode(), 120);
        EXPECT_EQ(Vertex().ClassByte(), 14);
        EXPECT_EQ(Vertex().oPart.uiChanged & 0x42u, 0x42u);
    }
}

TEST_F(SetupStageTest, InterpolatorsOfTheProgramInputs) {
    // Colour in register 3, texture coordinates of unit 0 in register 5 and
    // again in register 3 (one table entry), a kind-14 input.
    const setup::InputElement in[] = {{{1u << 13, 3, 0}}, {{5u << 13, 5, 0}}, {{5u << 13, 3, 0}}, {{14u << 13, 7, 0}}};
    programs[0].paInputs = in;
    programs[0].uiInputCount = 4;
    programs[0].uiUnitCount = 1;
    Modes(5, 3);
    ASSERT_TRUE(stage.Build());
    EXPECT_EQ(Pixel().oPart.uiStreamCount, 3u);  // kind 14 is dropped without points
    EXPECT_EQ(Pixel().uiElementCount, 2u);
    EXPECT_EQ(Pixel().aucElement[0], 3);
    EXPECT_EQ(Pixel().aucElement[1], 5);
    EXPECT_EQ(Pixel().CountByte() & 31, 2u);
    // Colour and texture inputs are counted in the packed word.
    EXPECT_EQ(Pixel().uiSpriteWord & 31, 3u);
    EXPECT_EQ(Pixel().uiSpriteWord >> 5, 7u);
    // Pixel records of a pipeline with both stages add nothing to the mask.
    EXPECT_EQ(stage.Table().m_uiInputMask, 0u);

    // Point sprites on: texture inputs of a point list give no descriptors.
    Modes(0, 3);
    Raster().uiWord = RasterBits::kSprite.Put(Raster().uiWord, 1);
    ASSERT_TRUE(stage.Build());
    EXPECT_EQ(Pixel().oPart.uiStreamCount, 2u);  // the colour and the kind-14 input
    EXPECT_EQ(Pixel().oPart.abBlockPresent[0], 1u);
    EXPECT_EQ(Pixel().oPart.abBlockPresent[1], 0u);  // beyond the program's units

    // More inputs than descriptors fail the build.
    std::vector<setup::InputElement> many(25, setup::InputElement{{1u << 13, 0, 0}});
    programs[0].paInputs = many.data();
    programs[0].uiInputCount = 25;
    EXPECT_FALSE(stage.Build());
}

TEST_F(SetupStageTest, FirstUpdateRunsEverythingThenOnlyWhatChanged) {
    Modes(0, 3);
    Raster().afPointSize[0] = 2.0f, Raster().afPointSize[1] = 1.0f, Raster().afPointSize[2] = 64.0f;
    Raster().uiFlags = 0;
    ASSERT_TRUE(BuildAndUpdate());
    EXPECT_EQ(stage.Flags() & RsSetupStage::kRebuild, 0u);
    EXPECT_EQ(Pixel().oPart.uiRegF4 & 0xFFFF, 2u);
    // An unchanged draw leaves the record alone, even when the state moved
    // without its change bit.
    Raster().afPointSize[0] = 5.0f;
    ASSERT_TRUE(stage.Update());
    EXPECT_EQ(Pixel().oPart.uiRegF4 & 0xFFFF, 2u);
    Raster().uiFlags = kDirtyPointSize;
    ASSERT_TRUE(stage.Update());
    EXPECT_EQ(Pixel().oPart.uiRegF4 & 0xFFFF, 5u);
    // Vertex records always take the fixed size word.
    EXPECT_EQ(Vertex().oPart.uiRegF4, 0x00010004u);
}

// The viewport and target steps watch the change word of the state that
// holds the viewport: the main group's window, window offset, depth range
// and target bits, refreshed for every draw. The output binding's word is
// cleared by each draw, so a viewport moved between two draws of one
// pipeline would keep the first draw's mapping.
TEST_F(SetupStageTest, TheOutputChangeWordIsTheMainGroupsFlags) {
    ASSERT_NE(pipeline->pMain, nullptr);
    ASSERT_NE(pipeline->pOutput, nullptr);
    const MUINT64 moved[] = {MainFlags::Flag(MainFlags::kWindow), MainFlags::Flag(MainFlags::kWindowOffset),
                             MainFlags::Flag(MainFlags::kDepthRange), MainFlags::Flag(MainFlags::kRenderTarget)};
    for (const MUINT64 bit : moved) {
        pipeline->pMain->ullFlags = bit;
        pipeline->pOutput->uiFlags = 0;
        stage.RefreshSources();
        EXPECT_EQ(stage.Sources().uiO, static_cast<MUINT32>(bit));
    }
    pipeline->pMain->ullFlags = 0;
    pipeline->pOutput->uiFlags = 0xFFFFFFFFu;
    stage.RefreshSources();
    EXPECT_EQ(stage.Sources().uiO, 0u);
}

// The board reads the constant block when it runs a draw: a block that the
// command buffer in progress lists (a queued draw names it) takes that
// buffer's end tag as a read before it is rewritten, so that its lock
// submits the buffer and waits for the board to pass it, and the queued
// draw keeps its own viewport. A block no buffer lists keeps no tag.
TEST_F(SetupStageTest, ABlockAQueuedDrawNamesTakesItsBuffersTagBeforeItIsRewritten) {
    Cap(RsSetupStage::kCapConstBlock) = 1;
    Modes(5, 3);
    ASSERT_TRUE(BuildAndUpdate());
    RsDrawResource* block = stage.Table().m_poConstBlock;
    ASSERT_NE(block, nullptr);
    DmaTagRecord& record = *block->GetTagRecord();
    StreamWriterSubclass& writer = *h->writer;
    const MUINT32 e = writer.GetEngineIndex();
    EXPECT_EQ(record.GetTag(kDmaTagBoth, e), 0u);
    // A queued draw's state names the block; the viewport moves for the next.
    ASSERT_TRUE(writer.ReferenceResource(&record, 1));
    const MUINT64 end = writer.GetCurrentTag() + StreamWriterSubclass::kTagStep;
    viewport.afV1[0] = 100.0f;
    stage.Sources().uiO = static_cast<MUINT32>(MainFlags::Flag(MainFlags::kWindow));
    ASSERT_TRUE(stage.Update());
    EXPECT_EQ(record.GetTag(kDmaTagRead, e), end);
    EXPECT_EQ(record.GetTag(kDmaTagWrite, e), 0u);
    EXPECT_EQ(Float(Block()[0]), 100.0f);
}

struct PointCase {
    float size, lo, hi;
    MUINT32 integer, fraction;
    float sign;
};

TEST_F(SetupStageTest, PointSizesInFixedPointWithTheirSign) {
    const PointCase cases[] = {
        {3.3f, 1.0f, 64.0f, 3, 5, -1.0f},  // 53: bits 3 and 4 differ
        {3.0f, 1.0f, 64.0f, 3, 0, -1.0f},  // 48
        {2.0f, 1.0f, 64.0f, 2, 0, 1.0f},   // 32
        {1.5f, 1.0f, 64.0f, 1, 8, 1.0f},   // 24
        {0.3f, 1.0f, 64.0f, 1, 0, -1.0f},  // raised to the minimum: 16
        {100.0f, 1.0f, 64.0f, 64, 0, 1.0f},
        // A minimum not above 0 is 0, a maximum beyond 8192 is 8192, and a
        // minimum beyond every size stops at 8192.
        {-2.0f, -1.0f, 64.0f, 0, 0, 1.0f},
        {9000.0f, 1.0f, 1e9f, 8192, 0, 1.0f},
        {1.0f, 1e30f, 64.0f, 8192, 0, 1.0f},
    };
    float sign = 0.0f;
    programs[0].pfPointSign = &sign;
    Modes(0, 3);
    for (const PointCase& k : cases) {
        Raster().afPointSize[0] = k.size, Raster().afPointSize[1] = k.lo, Raster().afPointSize[2] = k.hi;
        ASSERT_TRUE(BuildAndUpdate());
        SCOPED_TRACE(k.size);
        const HwStateGroup9& b = Pixel().oPart;
        EXPECT_EQ(b.uiRegF4 & 0xFFFF, k.integer);
        EXPECT_EQ((b.uiRegEC >> 4) & 15, k.fraction);
        EXPECT_EQ(sign, k.sign);
        EXPECT_EQ(Float(b.uiRegEB), k.hi < 8192.0f ? k.hi : 8192.0f);
    }
}

TEST_F(SetupStageTest, WideLinesTakeTheLineBlock) {
    Modes(3, 3, 3, false, 2.6f);
    Raster().afPointSize[1] = 1.0f, Raster().afPointSize[2] = 64.0f;
    ASSERT_TRUE(BuildAndUpdate());
    EXPECT_EQ(Pixel().oPart.uiRegF4 & 0xFFFF, 3u);  // 2.6 rounded
    EXPECT_EQ(Float(Pixel().oPart.uiRegEB), 8192.0f);
    // With bit 7 of the auxiliary byte the width keeps a 4-bit fraction.
    stage.Sources().ucAuxByte5 = 0x80;
    ASSERT_TRUE(BuildAndUpdate());
    EXPECT_EQ(Pixel().oPart.uiRegF4 & 0xFFFF, 2u);
    EXPECT_EQ((Pixel().oPart.uiRegEC >> 4) & 15, 10u);  // 41.6 -> 42 = 2 + 10/16
    // Neither points nor wide lines: the all-zero block.
    Modes(3, 3, 3, false, 1.0f);
    ASSERT_TRUE(BuildAndUpdate());
    const HwStateGroup9& g = Pixel().oPart;
    for (MUINT32 w : {g.uiRegF4, g.uiRegEC, g.uiRegEA, g.uiRegEB}) EXPECT_EQ(w, 0u);
}

TEST_F(SetupStageTest, CullControlAndTheProgramsChosen) {
    // Cull mode 1, a triangle list drawn as lines.
    Modes(5, 2, 1);
    ASSERT_TRUE(BuildAndUpdate());
    EXPECT_EQ(Pixel().CullByte() & 2, 0);
    EXPECT_EQ(Pixel().FlagsByte() & 1, 1);
    // Face-dependent state, no clip planes: 14.
    EXPECT_EQ(Pixel().FirstStart(), Start(14));
    EXPECT_EQ(Pixel().SecondStart(), Start(40));
    // Bit 5 of the vertex set's option byte: 39 with the first program one further.
    stage.Sources().ucVertexSetOption = 0x20;
    ASSERT_TRUE(BuildAndUpdate());
    EXPECT_EQ(Pixel().FirstStart(), Start(15));
    EXPECT_EQ(Pixel().SecondStart(), Start(39));
    // Cull mode 2 on a solid triangle list: culling on, programs 0 and 38.
    stage.Sources().ucVertexSetOption = 0;
    Modes(5, 3, 2);
    ASSERT_TRUE(BuildAndUpdate());
    EXPECT_EQ(Pixel().CullByte() & 3, 3);
    EXPECT_EQ(Pixel().FirstStart(), Start(0));
    EXPECT_EQ(Pixel().SecondStart(), Start(38));
    EXPECT_EQ(stage.Table().m_ucPrimModes >> 6, 2);
    // The draw engine's own choice for another primitive type.
    MUINT16 out[2] = {};
    stage.SelectSetupPrograms(2, out, nullptr);
    EXPECT_EQ(out[0], Start(41));
    EXPECT_EQ(out[1], Start(38));
}

TEST_F(SetupStageTest, DepthBiasDirectOrThroughTheConstantBlock) {
    Modes(5, 3, 3);
    RasterGroup& r = Raster();
    r.uiRasterBits |= 1u << 2;  // depth enabled
    r.uiDepthBias = static_cast<MUINT32>(-4);
    r.uiSlopeBias = Bits(0.5f);
    r.fDepthScale = 2.0f;
    ASSERT_TRUE(BuildAndUpdate());
    EXPECT_EQ(Float(Pixel().oPart.uiRegD0), -8.0f);
    EXPECT_EQ(Float(Pixel().oPart.uiRegD1), 0.5f);
    EXPECT_EQ(Pixel().CullByte() & 4, 4);
    // The older generation takes the raw word.
    Cap(RsSetupStage::kCapLevel) = 5;
    ASSERT_TRUE(BuildAndUpdate());
    EXPECT_EQ(Pixel().oPart.uiRegD0, static_cast<MUINT32>(-4));
    // A bias option goes through the constant block, words 24-27.
    Cap(RsSetupStage::kCapLevel) = 6;
    r.uiState220 = 7;
    ASSERT_TRUE(BuildAndUpdate());
    EXPECT_EQ(Pixel().CullByte() & 4, 0);
    EXPECT_EQ(stage.Table().m_ucStageBits & RsSetupStage::kStageBlockBias, RsSetupStage::kStageBlockBias);
    const MUINT32* b = Block();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b[24], 0u);
    EXPECT_EQ(Float(b[25]), -8.0f);
    EXPECT_EQ(Float(b[26]), 0.5f);
    EXPECT_EQ(b[27], 7u);
    // The special program of a constant-block bias on a solid list: 3 - 1.
    EXPECT_EQ(Pixel().oPart.uiReg6D, Start(2));
    EXPECT_EQ(Pixel().oPart.bSplitReg6D, 1u);
}

TEST_F(SetupStageTest, ConstantsInTheBlockCarryItsAddressAndAStamp) {
    Cap(RsSetupStage::kCapConstBlock) = 1;
    Modes(0, 3);
    stage.Sources().ucVertexOption = 0x0A;  // planes 0 and 2
    const MUINT32 stamp = h->holder->Library()->m_uiStamp;
    ASSERT_TRUE(BuildAndUpdate());
    const MUINT32* b = Block();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(Float(b[0]), 320.0f);
    EXPECT_EQ(Float(b[1]), -240.0f);
    EXPECT_EQ(Float(b[5]), 240.0f);
    // Points with user clip planes: the enable word of planes 0 and 2.
    EXPECT_EQ(b[7], 0x3F800000u + 5 * 256);
    EXPECT_EQ(Float(b[8]), 0.0f);
    EXPECT_EQ(Float(b[9]), 0.5f);
    EXPECT_EQ(Float(b[8 + 4 * 5]), 5.0f);
    SurfaceAddress a{};
    ASSERT_TRUE(stage.Table().m_poConstBlock->GetAddress(5, &a));
    EXPECT_TRUE(Pixel().oPart.oConstantSurface.SameAs(a));
    // Every commit takes the next stamp; the vertex record committed last.
    EXPECT_GT(Pixel().oPart.uiReg6B, stamp);
    EXPECT_GT(Vertex().oPart.uiReg6B, Pixel().oPart.uiReg6B);
    EXPECT_EQ(Vertex().oPart.uiReg6B, h->holder->Library()->m_uiStamp);
}

// A new constant block starts as zeros: the device's buffer comes with
// what its memory held before (the test resources' 0xCD bytes), and word 7,
// which the set-up reads as the faces' fill codes of polygons drawn as
// lines or points, is written only for clipped points and separate back
// faces. A stale word there would draw a triangle drawn as lines as points.
TEST_F(SetupStageTest, ANewConstantBlockHoldsNoWordOfItsMemorysLastUser) {
    Cap(RsSetupStage::kCapConstBlock) = 1;
    Modes(5, 2);  // a triangle list drawn as lines, no clip planes
    ASSERT_TRUE(BuildAndUpdate());
    const MUINT32* b = Block();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(Float(b[0]), 320.0f);
    EXPECT_EQ(b[3], 0u);
    EXPECT_EQ(b[7], 0u);
    for (MUINT32 i = 8; i < 32; ++i) EXPECT_NE(b[i], 0xCDCDCDCDu) << "word " << i;
}

TEST_F(SetupStageTest, ConstantsInTheRecordAndGuardBandExponents) {
    Cap(RsSetupStage::kCapGuardBand) = 1;
    viewport.fEdgeX = 2048.0f;  // floor(log2) 11 -> 10 & 7
    viewport.fEdgeY = -1.0f;    // below 2 -> 7
    Modes(9, 2);
    stage.Sources().ucVertexOption = 0x02;
    ASSERT_TRUE(BuildAndUpdate());
    EXPECT_EQ(Pixel().oPart.avFixedA[0].x, 320.0f);
    EXPECT_EQ(Pixel().oPart.avFixedB[1].x, 1.0f);
    EXPECT_FALSE(Pixel().oPart.oConstantSurface.IsSet());
    EXPECT_EQ(stage.Table().m_poConstBlock, nullptr);
    EXPECT_EQ((Pixel().FlagsByte() >> 4) & 7, 2);
    EXPECT_EQ(Pixel().ClassByte() >> 5, 7);
    // Quads drawn as lines with clip planes set the quad-line flag.
    EXPECT_EQ(Pixel().oPart.uiFixedAW0, 0x8000000u);
    Cap(RsSetupStage::kCapNoQuadLine) = 1;
    ASSERT_TRUE(BuildAndUpdate());
    EXPECT_EQ(Pixel().oPart.uiFixedAW0, 0u);
}

TEST_F(SetupStageTest, RecordsAssembleTheirOwnCodeWithOneFallback) {
    Cap(RsSetupStage::kCapSharedCode) = 0;
    // A triangle list drawn as points with clip planes. The pixel record has
    // face-dependent state: 31 (4552 bytes) gives way to 56; the vertex
    // record has none: 29 (3856 bytes) gives way to 55.
    Modes(5, 1);
    stage.Sources().ucVertexOption = 0x02;
    ASSERT_TRUE(BuildAndUpdate());
    const ProgramFragmentLibrary& lib = *h->holder->Library();
    ASSERT_NE(stage.Choices(), nullptr);
    struct Want {
        MUINT32 first, fallback;
    };
    const Want want[2] = {{31, 56}, {29, 55}};
    for (MUINT32 i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const SetupProgramChoice& c = stage.Choices()[i];
        EXPECT_EQ(c.uiFirst, want[i].first);
        EXPECT_EQ(c.uiSecond, 38u);
        EXPECT_EQ(c.uiFallback, want[i].fallback);
        const SetupRecord& r = stage.Record(i);
        const MUINT32 first = lib.ProgramSize(c.uiFallback), second = lib.ProgramSize(38);
        EXPECT_EQ(r.oPart.uiTrailerA, 0u);
        EXPECT_EQ(r.oPart.uiTrailerB, first / 8);
        EXPECT_EQ(r.oPart.uiCpuBlockBytes, (first + second + 31) / 32 * 32);
        ASSERT_NE(r.oPart.pCpuBlock, nullptr);
        const MUINT64* words = reinterpret_cast<const MUINT64*>(r.oPart.pCpuBlock);
        // The buffer holds the fragments of both programs end to end.
        std::vector<MUINT64> code;
        for (MUINT32 prog : {c.uiFallback, 38u})
            for (const FragmentRef& f : lib.m_avFragments[prog])
                code.insert(code.end(), f.pqwCode, f.pqwCode + f.uiBytes / 8);
        EXPECT_EQ(std::vector<MUINT64>(words, words + code.size()), code);
        // Resource A is not used then.
        EXPECT_FALSE(r.oPart.oProgramSurface.IsSet());
    }
}

TEST_F(SetupStageTest, FailuresStopTheUpdateAndKeepTheRebuildFlag) {
    Cap(RsSetupStage::kCapConstBlock) = 1;
    Modes(5, 3);
    ASSERT_TRUE(stage.Build());
    h->device->made = 0;
    h->device->failAt = 0;  // the constant block cannot be made
    EXPECT_FALSE(stage.Update());
    EXPECT_EQ(stage.Flags() & RsSetupStage::kRebuild, RsSetupStage::kRebuild);
    h->device->failAt = -1;
    EXPECT_TRUE(stage.Update());
    // Shared code without a bound code buffer cannot give resource A's address.
    Cap(RsSetupStage::kCapSharedCode) = 1;
    Raster().poSlot6 = nullptr;
    Raster().uiFlags = 1u << 18;
    EXPECT_FALSE(stage.Update());
}

TEST_F(SetupStageTest, SpecialProgramsOfRecordZero) {
    // Separate back fill mode: 47.
    Modes(5, 3);
    SeparateBack(2);
    ASSERT_TRUE(BuildAndUpdate());
    EXPECT_EQ(Pixel().oPart.uiReg6D, Start(47));
    EXPECT_EQ(Pixel().oPart.bSplitReg6D, 1u);
    // Otherwise record 0 takes 53 when the flag word asks for it.
    Raster().uiWord = RasterBits::kExt21NonZero.Put(Raster().uiWord, 0);
    *h->config->Pointer(RsSetupStage::kCapFlagWord) = 4;
    ASSERT_TRUE(BuildAndUpdate());
    EXPECT_EQ(Pixel().oPart.uiReg6D, Start(53));
    EXPECT_EQ(stage.Table().m_ucStageBits & 6, RsSetupStage::kStageSpecial53);
    EXPECT_EQ(Vertex().oPart.bSplitReg6D, 0u);
    *h->config->Pointer(RsSetupStage::kCapFlagWord) = 0;
    ASSERT_TRUE(BuildAndUpdate());
    EXPECT_EQ(Pixel().oPart.bSplitReg6D, 0u);
}

TEST_F(SetupStageTest, BackFaceLineWordOnTheGlSide) {
    // A solid front and a line back face, 2.3 wide.
    Modes(5, 3, 3, false, 2.3f);
    SeparateBack(2);
    Raster().uiRasterBits |= 1u << 4;
    struct Row {
        MUINT8 aux;
        MUINT32 widthBits;  // the width as the word keeps it
    };
    // Rounded to a whole pixel, or to 1/16 with bit 7 of the auxiliary byte
    // (37 / 16 = 2.3125).
    for (const Row& k : {Row{0, 0x40000000u}, Row{0x80, 0x40140000u}}) {
        stage.Sources().ucAuxByte5 = k.aux;
        ASSERT_TRUE(BuildAndUpdate());
        // Front solid 0, back lines (wide, no last pixel) 3 << 3, no point
        // coordinates on any unit.
        EXPECT_EQ(Pixel().oPart.uiFixedAW1, k.widthBits | 3u << 3 | 0xF000u);
    }
    // With the constant block the word goes to its word 7.
    Cap(RsSetupStage::kCapConstBlock) = 1;
    ASSERT_TRUE(BuildAndUpdate());
    ASSERT_NE(Block(), nullptr);
    EXPECT_EQ(Block()[7], 0x40140000u | 3u << 3 | 0xF000u);
}

TEST_F(SetupStageTest, TargetConstantsOfTheSpecialProgram54) {
    tb::render::TestResource* surface = tb::render::NewResource(tb::render::ResourceKind::Texture, 0, 64, 32, 1, 12);
    tb::render::TestResource* aux = tb::render::NewResource(tb::render::ResourceKind::Buffer, 4096);
    SetupProgramInfo& p0 = programs[0];
    p0.uiOutputCount = 1;
    p0.poOutputSurface = surface;
    p0.ucOutputFlagByte = 2;
    p0.oOutputAddress = SurfaceAddress::Make(0, 0x100, 7);
    p0.auiOutputWord[0] = 5;
    p0.auiOutputWord[1] = 6;
    stage.Sources().uiAuxMode = 1;
    *h->config->Pointer(RsSetupStage::kCapFlagWord) = 8;
    Modes(5, 3, 1);
    // Resource B is needed once program 54 is chosen.
    EXPECT_FALSE(BuildAndUpdate());
    Raster().poSlot10 = aux;
    ASSERT_TRUE(BuildAndUpdate());
    EXPECT_EQ(stage.Table().m_ucStageBits & 6, RsSetupStage::kStageSpecial54);
    EXPECT_EQ(Pixel().oPart.uiReg6D, Start(54));
    EXPECT_EQ(Pixel().oPart.fAuxX, 64.0f);
    EXPECT_EQ(Pixel().oPart.fAuxY, 32.0f);
    EXPECT_TRUE(Pixel().oPart.oAuxSurfaceB.SameAs(p0.oOutputAddress));
    EXPECT_EQ(Pixel().oPart.uiAuxWord2, 6u);
    EXPECT_EQ(Pixel().oPart.uiAuxValue, 0x8000001u);
    // The first free byte behind the library's auxiliary words.
    SurfaceAddress b{};
    ASSERT_TRUE(aux->GetAddress(5, &b));
    EXPECT_TRUE(Pixel().oPart.oAuxSurfaceA.SameAs(b.Plus(8 * h->holder->Library()->m_uiAuxCount)));
    EXPECT_EQ(stage.Table().m_poResourceBUsed, aux);
    // A second output rules 54 out.
    p0.uiOutputCount = 2;
    ASSERT_TRUE(BuildAndUpdate());
    EXPECT_EQ(Pixel().oPart.bSplitReg6D, 0u);
    Raster().poSlot10 = nullptr;
    RsDrawResource::Drop(surface);
    RsDrawResource::Drop(aux);
}

}  // namespace
