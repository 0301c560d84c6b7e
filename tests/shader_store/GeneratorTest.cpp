// The program generator: programs per render target, validation by change
// masks, the constant pass, and the output state it builds (surfaces,
// depth-stencil bytes, rectangles, raster bits, companion).
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <vector>

#include "shader/hw/InstrRecord.h"
#include "core/runtime/RsObjectLinkList.h"
#include "shader/program/ProgramGenerator.h"
#include "tests/shader_common/AllocatorFixture.h"
#include "tests/shader_store/StoreSupport.h"
#include "testbed/shaderunit/ProgramKit.h"

namespace {

class FakeTarget final : public RenderTargetSurface, public RsLinkSource {
public:
    FakeTarget(MUINT32 f, MUINT32 w, MUINT32 h, MUINT32 addr) : format(f), width(w), height(h), address(addr) {}
    MUINT32 GetFormatCode() override { return format; }
    MUINT32 GetWidth() override { return width; }
    MUINT32 GetHeight() override { return height; }
    MUINT32 GetLayout() override { return layout; }
    MUINT32 NeedsProxy() override { return proxy; }
    MBOOL DescribeTarget(MUINT32 kind, SurfaceAddress* a, MUINT32* w) override {
        lastKind = kind;
        *a = SurfaceAddress::Make(0, address, 0);
        *w = 0x1000 | format;
        return MTRUE;
    }
    MUINT32 GetCompanionValue() override { return companion; }
    MUINT32 CompanionMatches(MUINT32) override { return 1; }
    MUINT32 GetChannelMask() override { return channels; }
    MBOOL DescribeCompanionExtentOnly(SurfaceAddress* a) override {
        *a = SurfaceAddress::Make(0, address + 0x100, 0);
        return MTRUE;
    }
    void FinishCompanion() override { ++finished; }
    RsLinkSource* AsLinkSource() override { return this; }
    MUINT32 GetSourceLinkKey() override { return 1; }
    void OnLinkedAsSource(RsLinkSource*, RsLinkTarget*, RsObjectLinkList*) override {}
    void OnUnlinkedAsSource(MUINT32) override {}

    MUINT32 format, width, height, address;
    MUINT32 layout = 0, proxy = 0, companion = 0, channels = 15, lastKind = 0, finished = 0;
};

class FakeDepth final : public DepthSurface, public RsLinkTarget {
public:
    FakeDepth(MUINT32 f, MUINT32 w, MUINT32 h, MUINT32 addr) : format(f), width(w), height(h), address(addr) {}
    MUINT32 GetFormatCode() override { return format; }
    MUINT32 GetWidth() override { return width; }
    MUINT32 GetHeight() override { return height; }
    MUINT32 NeedsProxy() override { return proxy; }
    MBOOL DescribeDepth(MUINT32 kind, SurfaceAddress* a, MUINT32* w) override {
        ++describes;
        lastKind = kind;
        *a = SurfaceAddress::Make(0, address, 0);
        *w = 0x2000 | format;
        return MTRUE;
    }
    MUINT32 GetStencilMask() override { return stencilMask; }
    MUINT32 CompanionReady(MUINT32) override { return 1; }
    RsLinkTarget* AsLinkTarget() override { return this; }
    MUINT32 GetTargetLinkKey() override { return 2; }
    void OnLinkedAsTarget(RsLinkSource*, RsLinkTarget*, RsObjectLinkList*) override {}
    void OnUnlinkedAsTarget(MUINT32) override {}

    MUINT32 format, width, height, address;
    MUINT32 proxy = 0, describes = 0, lastKind = 0, stencilMask = 0xFF;
};

class FakeOwner final : public ProgramGeneratorOwner {
public:
    RenderTargetSurface* CreateTargetProxy(MUINT32, MUINT32 f) override { return MNew<FakeTarget>(f, 8u, 8u, 0x7000u); }
    DepthSurface* CreateDepthProxy(MUINT32, MUINT32 f) override {
        ++depthProxies;
        return MNew<FakeDepth>(f, 8u, 8u, 0x7800u);
    }
    RsObjectLinkList* LinkList() override { return &links; }
    MUINT32* ConstantVersionCounter() override { return &counter; }
    MUINT32 Windowed() override { return windowed; }
    RsObjectLinkList links;
    MUINT32 counter = 100, windowed = 0, depthProxies = 0;
};

class GeneratorTest : public ::testing::Test {
protected:
    storetest::LiveAllocator live;
    FakeOwner owner;
    ProgramGenerator g;
    FakeTarget t0{30, 640, 480, 0x100000}, t1{30, 320, 200, 0x200000};
    FakeDepth z{33, 640, 480, 0x300000};
    void SetUp() override { ASSERT_TRUE(g.InitWithOwner(&owner)); }
    ProgramGenState& S() { return g.oState; }
    PipelineOutputRecord& R() { return g.oRecord; }
    static bool HasConstant(const HwProgram& p, MUINT32 value) {
        for (MUINT32 e : shadertest::ConstantsOf(p))
            if ((e & 0x3FFFFF) == value) return true;
        return false;
    }
    static std::vector<MUINT32> InputValues(const HwProgram& p) {
        std::vector<MUINT32> v;
        for (MUINT32 i = 0; i < p.m_ucInputDeclCount; ++i) v.push_back(p.m_aInputDecls[i].m_usValue);
        std::sort(v.begin(), v.end());
        return v;
    }
    void Rect(MINT32* dst, MINT32 x, MINT32 y, MINT32 w, MINT32 h) {
        dst[0] = x;
        dst[1] = y;
        dst[2] = w;
        dst[3] = h;
    }
};

TEST_F(GeneratorTest, InitNeedsAnOwner) {
    ProgramGenerator other;
    EXPECT_FALSE(other.InitWithOwner(nullptr));
    EXPECT_FALSE(other.Init(nullptr));
    EXPECT_FALSE(other.GeneratePrograms());
    EXPECT_FALSE(other.Validate());
}

// Render target 0 alone, no alpha or fog: one program with the target's
// declarations, its output pair and the two constants.
TEST_F(GeneratorTest, TargetZeroAlone) {
    S().apRenderTargets[0] = &t0;
    ASSERT_TRUE(g.GeneratePrograms());
    ASSERT_EQ(g.oProgramSet.m_usCount, 1u);
    const HwProgram& p = g.oProgramSet.m_pPrograms[0];
    EXPECT_EQ(InputValues(p), (std::vector<MUINT32>{0xFFC2, 0xFFC3}));
    ASSERT_EQ(p.m_ucOutputPairCount, 1u);
    EXPECT_EQ(p.m_aOutputPairs[0].m_usValue, 0u);
    EXPECT_TRUE(HasConstant(p, 0xF9C2));
    EXPECT_TRUE(HasConstant(p, 0xF9C3));
    EXPECT_GT(p.m_uiWordCount, 0u);
    EXPECT_EQ(R().uiBoundTargetCount, 1u);
    EXPECT_EQ(g.uiChangeSummary & 1, 1u);
    EXPECT_EQ(g.bAuxProgramBuilt, 0u);
    // Generating again starts from an empty set.
    ASSERT_TRUE(g.GeneratePrograms());
    EXPECT_EQ(g.oProgramSet.m_usCount, 1u);
    EXPECT_EQ(R().uiBoundTargetCount, 1u);
}

// A blended, alpha-tested, fogged target 0: the merged program is in the
// normalised layout (inputs from register 0, the output pair at 17 and 19,
// destination reads at 24 and 26), its words decode into instruction
// records and encode back unchanged, and a further merge keeps it as it is.
TEST_F(GeneratorTest, GeneratedProgramIsNormalisedAndSurvivesAMerge) {
    S().apRenderTargets[0] = &t0;
    t0.format = 12;
    S().ucOutputControl = 0x10;
    S().uiAlphaFunction = 7;
    S().iAlphaReference = 128;
    S().ucStageControl = 0x01;
    S().uiBlendEnableMask = 1;
    S().uiBlendBits = BlendState::Pack(5, 6, 1);
    g.oFog.uiFlags = 0xFFFFFFFFu;
    g.oFog.uiMode = FogBits::kEnable.Put(FogBits::kTableMode.Put(0, 3), 1);
    ASSERT_TRUE(g.GeneratePrograms());
    ASSERT_EQ(g.oProgramSet.m_usCount, 1u);
    const HwProgram& p = g.oProgramSet.m_pPrograms[0];
    std::vector<std::pair<MUINT32, MUINT32>> inputs, extras;
    for (MUINT32 i = 0; i < p.m_ucInputDeclCount; ++i)
        inputs.emplace_back(p.m_aInputDecls[i].m_ucRegister, p.m_aInputDecls[i].m_usValue);
    for (MUINT32 i = 0; i < p.m_ucExtraCount; ++i)
        extras.emplace_back(p.m_aExtra[i].m_ucRegister, p.m_aExtra[i].m_usValue);
    std::sort(extras.begin(), extras.end());
    using Pairs = std::vector<std::pair<MUINT32, MUINT32>>;
    EXPECT_EQ(inputs, (Pairs{{0, 0xFFC2}, {2, 0xFFC3}}));
    EXPECT_EQ(extras, (Pairs{{24, 0xFFEC}, {26, 0xFFED}}));
    ASSERT_EQ(p.m_ucOutputPairCount, 1u);
    EXPECT_EQ(p.m_aOutputPairs[0].m_ucFirstReg, 17u);
    EXPECT_EQ(p.m_aOutputPairs[0].m_ucSecondReg, 19u);
    EXPECT_EQ(p.m_ullInputMask & p.m_ullTempMask, 0u);
    EXPECT_EQ(p.m_ullOutputMask & p.m_ullTempMask, 0u);
    for (MUINT32 k = 0; k < p.m_uiWordCount; ++k) {
        const MUINT64 w = p.m_pWords[k].m_ullBits;
        InstrRecord r{};
        r.Decode(static_cast<MUINT32>(w), static_cast<MUINT32>(w >> 32));
        r.Analyze();
        EXPECT_EQ(r.Encode(), w) << k;
    }
    // Merged into another set, the program keeps its words and registers.
    shadertest::OwnedSet other;
    ASSERT_EQ(other->Merge(&g.oProgramSet), 0u);
    ASSERT_EQ(other->m_usCount, 1u);
    const HwProgram& q = other->m_pPrograms[0];
    ASSERT_EQ(q.m_uiWordCount, p.m_uiWordCount);
    for (MUINT32 k = 0; k < p.m_uiWordCount; ++k) EXPECT_EQ(q.m_pWords[k].m_ullBits, p.m_pWords[k].m_ullBits) << k;
    EXPECT_EQ(q.m_ullInputMask, p.m_ullInputMask);
    EXPECT_EQ(q.m_ullOutputMask, p.m_ullOutputMask);
    EXPECT_EQ(q.m_aOutputPairs[0].m_ucFirstReg, 17u);
}

TEST_F(GeneratorTest, EmptyProgramForAnUnboundTarget) {
    S().ucStageControl = 0x40;  // render target 2 gets an empty program
    ASSERT_TRUE(g.GeneratePrograms());
    ASSERT_EQ(g.oProgramSet.m_usCount, 1u);
    EXPECT_EQ(InputValues(g.oProgramSet.m_pPrograms[0]), (std::vector<MUINT32>{0xFFC6, 0xFFC7}));
    EXPECT_EQ(g.oProgramSet.m_pPrograms[0].m_uiWordCount, 0u);
}

TEST_F(GeneratorTest, TwoVariantsAndNoAuxProgram) {
    FakeTarget wide{152, 64, 64, 0x400000};
    S().apRenderTargets[0] = &wide;
    S().apRenderTargets[1] = &t1;
    // Alpha test, depth test and a second target would build the auxiliary program.
    S().ucOutputControl = 0x10;
    S().uiAlphaFunction = 5;
    S().ucDepthControl = 0x20;
    S().uiDepthFunction = 2;
    ASSERT_TRUE(g.GeneratePrograms());
    EXPECT_EQ(g.bAuxProgramBuilt, 0u);
    EXPECT_EQ(R().uiBoundTargetCount, 2u);
    // The last target generated was a plain one.
    EXPECT_EQ(g.bTwoVariants, 0u);
    S().apRenderTargets[1] = nullptr;
    ASSERT_TRUE(g.GeneratePrograms());
    EXPECT_EQ(g.bTwoVariants, 1u);
    EXPECT_TRUE(R().Dirty(6, 4));
    EXPECT_TRUE(R().Dirty(4, 1));
}

// The software-execution fragments: the alpha-discard fragment (three
// words, eight with its prefix) rides on an alpha-staged target 0 when the
// discard flag is set, and is generated but not emitted when the auxiliary
// program takes the alpha stage; the two-variant comparison fragment goes
// into both variants of a format-152 target, its unit block (constants 2 ->
// 0xF9CA, 46 -> 0xF9C0, units 6 and 7) only when the depth test runs in the
// program.
TEST_F(GeneratorTest, SoftwareExecutionFragments) {
    S().apRenderTargets[0] = &t0;
    const auto words = [&](MUINT8 output, bool second) {
        S().ucOutputControl = output;
        S().uiAlphaFunction = 5;
        S().ucDepthControl = 0x20;
        S().uiDepthFunction = 2;
        S().apRenderTargets[1] = second ? &t1 : nullptr;
        EXPECT_TRUE(g.GeneratePrograms());
        EXPECT_EQ(g.bAuxProgramBuilt, second ? 1u : 0u);
        MUINT32 n = 0;
        for (MUINT32 i = 0; i < g.oProgramSet.m_usCount; ++i) n += g.oProgramSet.m_pPrograms[i].m_uiWordCount;
        return n;
    };
    EXPECT_EQ(words(0x30, false), words(0x10, false) + 3);
    EXPECT_EQ(words(0x70, false), words(0x50, false) + 8);
    EXPECT_EQ(words(0x30, true), words(0x10, true));
    S().apRenderTargets[1] = nullptr;
    S().ucOutputControl = 0;

    FakeTarget wide{152, 64, 64, 0x400000};
    S().apRenderTargets[0] = &wide;
    for (MUINT32 mode : {0u, 1u}) {
        S().ucDepthControl = static_cast<MUINT8>(mode << 5);
        S().uiDepthFunction = 3;
        ASSERT_TRUE(g.GeneratePrograms());
        ASSERT_EQ(g.oProgramSet.m_usCount, 2u);
        for (MUINT32 i = 0; i < 2; ++i) {
            const HwProgram& p = g.oProgramSet.m_pPrograms[i];
            EXPECT_EQ(HasConstant(p, 0xF9C0), mode == 1) << i;
            EXPECT_EQ(HasConstant(p, 0xF9CA), mode == 1) << i;
            std::vector<MUINT32> units;
            for (MUINT32 k = 0; k < p.m_ucUnitCount; ++k) units.push_back(p.m_aUnits[k].m_usValue);
            EXPECT_EQ(std::count(units.begin(), units.end(), 0x8006u), mode == 1 ? 1 : 0) << i;
            EXPECT_EQ(std::count(units.begin(), units.end(), 0x8007u), mode == 1 ? 1 : 0) << i;
            std::vector<MUINT32> extras;
            for (MUINT32 k = 0; k < p.m_ucExtraCount; ++k) extras.push_back(p.m_aExtra[k].m_usValue);
            EXPECT_NE(std::find(extras.begin(), extras.end(), 0xFFECu), extras.end()) << i;
            EXPECT_NE(std::find(extras.begin(), extras.end(), 0xFFEDu), extras.end()) << i;
        }
    }
}

TEST_F(GeneratorTest, AuxProgramFirst) {
    S().apRenderTargets[0] = &t0;
    S().apRenderTargets[1] = &t1;
    S().ucOutputControl = 0x10;
    S().uiAlphaFunction = 5;
    S().ucDepthControl = 0x20;
    S().uiDepthFunction = 2;
    ASSERT_TRUE(g.GeneratePrograms());
    EXPECT_EQ(g.bAuxProgramBuilt, 1u);
    EXPECT_NE(g.oProgramSet.m_ucFlags & 0x40, 0u);
    // The auxiliary program declares output 30 (0xFFCA) and comes first.
    bool found = false;
    for (MUINT32 i = 0; i < g.oProgramSet.m_usCount; ++i) {
        const HwProgram& p = g.oProgramSet.m_pPrograms[i];
        for (MUINT32 k = 0; k < p.m_ucOutputDeclCount; ++k) found |= p.m_aOutputDecls[k].m_usValue == 0xFFCA;
    }
    EXPECT_TRUE(found);
}

TEST_F(GeneratorTest, LaneMasks) {
    FakeTarget t12{12, 64, 64, 0x500000};
    S().apRenderTargets[0] = &t12;
    S().ucOutputControl = 0;
    GeneratorInputMap map{};
    shadertest::ProgramPtr p = shadertest::NewProgram();
    struct Row {
        MUINT32 mask, lanes, bits;
    };
    for (const Row& r : {Row{0b0101, 0x5555, 0b0101}, Row{0b0011, 0x6666, 0b0011}, Row{0b0010, 0x2222, 0b0010},
                         Row{0b1000, 0x8888, 0b1000}, Row{0b1111, 0xFFFF, 0b1111}}) {
        S().auiColourWriteMask[0] = r.mask;
        g.PrepareRenderTargetOutput(0, &map, p.get());
        EXPECT_EQ(R().ausTargetLaneMask[0], r.lanes) << r.mask;
        EXPECT_EQ(R().aucTargetChannelBits[0], r.bits) << r.mask;
    }
    // Another format: all lanes, and the write-mask fragment reads the destination.
    S().apRenderTargets[0] = &t0;
    S().auiColourWriteMask[0] = 0b0111;
    g.PrepareRenderTargetOutput(0, &map, p.get());
    EXPECT_EQ(R().ausTargetLaneMask[0], 0xFFFF);
    EXPECT_EQ(map.Size(), 2u);
    EXPECT_EQ(map.Find(24)->oValue, 0xFFECu);
    // A window kind above 5, not windowed and no output lock: masked off.
    S().iWindowKind = 6;
    g.PrepareRenderTargetOutput(0, &map, p.get());
    EXPECT_EQ(R().ausTargetLaneMask[0], 0u);
    S().uiOutputLock = 1;
    g.PrepareRenderTargetOutput(0, &map, p.get());
    EXPECT_EQ(R().ausTargetLaneMask[0], 0xFFFF);
    // Unbound: no lanes.
    g.PrepareRenderTargetOutput(3, &map, p.get());
    EXPECT_EQ(R().ausTargetLaneMask[3], 0u);
}

TEST_F(GeneratorTest, SecondSourceColourMergesTargetOne) {
    S().apRenderTargets[0] = &t0;
    S().apRenderTargets[1] = &t1;
    S().uiBlendEnableMask = 1;
    S().uiBlendBits = BlendState::Pack(16, 6, 1);
    ASSERT_TRUE(g.GeneratePrograms());
    EXPECT_EQ(g.bSecondTargetMerged, 1u);
    EXPECT_EQ(R().uiBoundTargetCount, 1u);
    EXPECT_EQ(g.aTargetCache[1].poSurface, nullptr);
    bool second = false;
    for (MUINT32 i = 0; i < g.oProgramSet.m_usCount; ++i) {
        const std::vector<MUINT32> v = InputValues(g.oProgramSet.m_pPrograms[i]);
        second |=
            std::find(v.begin(), v.end(), 0xFFC4u) != v.end() && std::find(v.begin(), v.end(), 0xFFC5u) != v.end();
    }
    EXPECT_TRUE(second);
}

TEST_F(GeneratorTest, ValidateRunsWhatTheMasksAsk) {
    S().apRenderTargets[0] = &t0;
    S().poDepthSurface = &z;
    Rect(S().aiViewRect, 0, 0, 640, 480);
    ASSERT_TRUE(g.GeneratePrograms());
    ASSERT_TRUE(g.Validate());
    // After generation everything is bound: descriptors from the surfaces.
    EXPECT_EQ(R().aoTargetDescriptor[0].Field(), 0x100000u);
    EXPECT_EQ(R().auiTargetFormatWord[0], 0x1000u | 30);
    EXPECT_EQ(R().oDepthAddress.Field(), 0x300000u);
    EXPECT_EQ(z.lastKind, 11u);
    EXPECT_EQ(R().poBoundDepth, &z);
    EXPECT_EQ(R().ausDrawRect[2], 640);
    EXPECT_EQ(g.uiChangeSummary, 0u);
    const MUINT32 version = owner.counter;
    EXPECT_EQ(g.uiConstantVersion, version);

    // Nothing changed: only the constant pass, which moves nothing.
    memset(R().aucDirty, 0, sizeof R().aucDirty);
    const MUINT32 describes = z.describes;
    ASSERT_TRUE(g.Validate());
    EXPECT_EQ(owner.counter, version);
    EXPECT_EQ(z.describes, describes);
    for (MUINT8 b : R().aucDirty) EXPECT_EQ(b, 0u);

    // One constant changes: the counter moves once, the constants are dirty.
    S().uiBlendEnableMask = 1;
    S().uiBlendColourPacked = 0x11223344u;
    ASSERT_TRUE(g.Validate());
    EXPECT_EQ(owner.counter, version + 1);
    EXPECT_TRUE(R().Dirty(2, 4));
    ASSERT_TRUE(g.Validate());
    EXPECT_EQ(owner.counter, version + 1);

    // A rectangle change recomputes the rectangles only.
    Rect(S().aiViewRect, 0, 0, 100, 50);
    S().uiChangeMask = 0x00400000u;  // in the rectangle mask only
    memset(R().aucDirty, 0, sizeof R().aucDirty);
    ASSERT_TRUE(g.Validate());
    EXPECT_EQ(R().ausDrawRect[2], 100);
    EXPECT_EQ(R().ausDrawRect[3], 50);
    EXPECT_TRUE(R().Dirty(3, 2));
    EXPECT_FALSE(R().Dirty(2, 7));
}

TEST_F(GeneratorTest, CompareAndStencilCodes) {
    const MUINT32 cmp[10] = {2, 0, 2, 1, 3, 4, 6, 5, 7, 2};
    const MUINT32 op[10] = {0, 0, 3, 1, 6, 7, 2, 4, 5, 0};
    for (MUINT32 a = 0; a < 10; ++a) {
        EXPECT_EQ(ProgramGenerator::MapCompareFunc(a), cmp[a]) << a;
        EXPECT_EQ(ProgramGenerator::MapStencilOp(a), op[a]) << a;
    }
    EXPECT_EQ(ProgramGenerator::DepthFormatCode(29), 8u);
    EXPECT_EQ(ProgramGenerator::DepthFormatCode(26), 0u);
    EXPECT_EQ(ProgramGenerator::DepthFormatCode(37), 6u);
    EXPECT_EQ(ProgramGenerator::DepthFormatCode(42), 8u);
}

TEST_F(GeneratorTest, PackDepthStencil) {
    FakeDepth d29{29, 64, 64, 0x600000};
    d29.stencilMask = 0x0F;
    S().poDepthSurface = &d29;
    S().ucDepthControl = 0x20 | 0x02 | 0x08;  // depth mode 1, write, stencil
    S().uiDepthFunction = 5;
    // Face X: operations 2, 3, 4, function 6; face Y: 5, 6, 7, function 7.
    S().aucStencilFuncOps[0] = 0x32;
    S().aucStencilFuncOps[1] = 0x64;
    S().aucStencilFuncOps[2] = 0x65;
    S().aucStencilFuncOps[3] = 0x77;
    const MUINT32 masks[6] = {0x1FF, 0xF3, 0x55, 0xAA, 0x3C, 0xC3};
    memcpy(S().auiStencilMasks, masks, sizeof masks);
    g.BindDepthSurface();
    g.PackDepthStencil();
    using G = ProgramGenerator;
    const MUINT32 expected = 1 | 2 | G::MapCompareFunc(5) << 2 | 0x20 | G::MapCompareFunc(6) << 7 |
                             G::MapStencilOp(2) << 10 | G::MapStencilOp(3) << 13 | G::MapStencilOp(4) << 16 |
                             G::MapCompareFunc(7) << 19 | G::MapStencilOp(5) << 22 | G::MapStencilOp(6) << 25 |
                             G::MapStencilOp(7) << 28;
    MUINT32 w = 0;
    for (MUINT32 i = 0; i < 4; ++i) w |= MUINT32{R().aucDepthStencilControl[i]} << (8 * i);
    EXPECT_EQ(w, expected);
    // Not windowed: m0, m1, m2 twice, each AND the surface's stencil mask;
    // the depth-format code in the low nibble of byte 3.
    const MUINT8 bytes[7] = {0x0F, 0x03, 0x05, 8, 0x0F, 0x03, 0x05};
    EXPECT_EQ(std::vector<MUINT8>(R().aucStencilMaskBytes, R().aucStencilMaskBytes + 7),
              std::vector<MUINT8>(bytes, bytes + 7));
    // Face order Y first swaps the two faces.
    S().ucStencilControl = 0x10;
    g.PackDepthStencil();
    w = 0;
    for (MUINT32 i = 0; i < 4; ++i) w |= MUINT32{R().aucDepthStencilControl[i]} << (8 * i);
    EXPECT_EQ((w >> 7) & 7, G::MapCompareFunc(7));
    EXPECT_EQ((w >> 19) & 7, G::MapCompareFunc(6));
    // Windowed with Y first: m3, m4, m5, then m0, m1, m2.
    S().uiWindowed = 1;
    g.PackDepthStencil();
    EXPECT_EQ(R().aucStencilMaskBytes[0], 0x0A);
    EXPECT_EQ(R().aucStencilMaskBytes[4], 0x0F);
    // No depth surface: depth and stencil enables cleared, no masks.
    S().poDepthSurface = nullptr;
    g.BindDepthSurface();
    g.PackDepthStencil();
    EXPECT_EQ(R().aucDepthStencilControl[0] & 0x21, 0);
    EXPECT_EQ(R().aucStencilMaskBytes[3], 0);
    EXPECT_EQ(R().uiDepthFormatWord, PipelineOutputRecord::kNoDepthFormat);
    EXPECT_EQ(R().uiDepthExtraWord, 4026597632u);
}

// Two-sided stencil on triangles: the output stage gives its first face to
// the winding that is GL's back when the front-face field (sample control
// bits 1-2) is 3, so that field puts face Y (GL's back) first; each face
// keeps its own reference and masks, windowed or not.
TEST_F(GeneratorTest, TwoSidedStencilOrdersTheFacesByTheFrontFaceField) {
    FakeDepth d29{29, 64, 64, 0x600000};
    d29.stencilMask = 0xFF;
    S().poDepthSurface = &d29;
    S().ucDepthControl = 0x20 | 0x08 | 0x10;  // depth mode 1, stencil, two-sided
    S().ucFormatClass = 5;
    // Face X: function 3; face Y: function 7.
    S().aucStencilFuncOps[0] = 0x11, S().aucStencilFuncOps[1] = 0x31;
    S().aucStencilFuncOps[2] = 0x11, S().aucStencilFuncOps[3] = 0x71;
    const MUINT32 masks[6] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
    memcpy(S().auiStencilMasks, masks, sizeof masks);
    using G = ProgramGenerator;
    struct Case {
        const char* name;
        MUINT32 windowed, sampleControl, formatClass;
        bool yFirst;
        MUINT8 firstMasks[3], secondMasks[3];
    };
    const Case cases[] = {
        {"front-face field 3: back first", 0, 6, 5, true, {4, 5, 6}, {1, 2, 3}},
        {"front-face field 2: front first", 0, 4, 5, false, {1, 2, 3}, {4, 5, 6}},
        {"front-face field 3, windowed", 1, 6, 5, true, {4, 5, 6}, {1, 2, 3}},
        // Points (class 1) are drawn one-sided: the front's state alone.
        {"points under field 3: one-sided, front first", 0, 6, 1, false, {1, 2, 3}, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        S().uiWindowed = c.windowed;
        S().ucSampleControl = static_cast<MUINT8>(c.sampleControl);
        S().ucFormatClass = static_cast<MUINT8>(c.formatClass);
        g.BindDepthSurface();
        g.PackDepthStencil();
        MUINT32 w = 0;
        for (MUINT32 i = 0; i < 4; ++i) w |= MUINT32{R().aucDepthStencilControl[i]} << (8 * i);
        EXPECT_EQ((w >> 6) & 1, c.formatClass == 5 ? 1u : 0u);
        EXPECT_EQ((w >> 7) & 7, G::MapCompareFunc(c.yFirst ? 7 : 3));
        EXPECT_EQ((w >> 19) & 7, G::MapCompareFunc(c.yFirst ? 3 : 7));
        const MUINT8* b = R().aucStencilMaskBytes;
        EXPECT_EQ(std::vector<MUINT8>(b, b + 3), std::vector<MUINT8>(c.firstMasks, c.firstMasks + 3));
        EXPECT_EQ(std::vector<MUINT8>(b + 4, b + 7), std::vector<MUINT8>(c.secondMasks, c.secondMasks + 3));
    }
}

TEST_F(GeneratorTest, DepthBindingAndProxies) {
    S().poDepthSurface = &z;
    S().uiDepthKey = 7;
    g.BindDepthSurface();
    EXPECT_EQ(z.describes, 1u);
    memset(R().aucDirty, 0, sizeof R().aucDirty);
    // The same surface with the same key: nothing changes.
    g.BindDepthSurface();
    EXPECT_EQ(z.describes, 1u);
    EXPECT_EQ(R().aucDirty[2], 0);
    // A new key describes again; a surface that needs a proxy is written through it.
    FakeDepth p{34, 64, 64, 0x900000};
    p.proxy = 1;
    S().poDepthSurface = &p;
    g.BindDepthSurface();
    EXPECT_EQ(R().bDepthProxyUsed, 1u);
    EXPECT_EQ(R().oDepthAddress.Field(), 0x7800u);
    EXPECT_EQ(owner.depthProxies, 1u);
    // Formats 41 and 42 without a colour target of format 12-17 fall back to
    // the alternate; none means no depth.
    FakeDepth d41{41, 64, 64, 0xA00000};
    S().poDepthSurface = &d41;
    g.BindDepthSurface();
    EXPECT_EQ(R().poBoundDepth, nullptr);
    EXPECT_EQ(R().uiDepthFormatWord, PipelineOutputRecord::kNoDepthFormat);
    FakeTarget t13{13, 64, 64, 0xB00000};
    S().apRenderTargets[0] = &t13;
    g.BindDepthSurface();
    EXPECT_EQ(R().poBoundDepth, &d41);
}

TEST_F(GeneratorTest, RenderTargetBinding) {
    S().apRenderTargets[0] = &t0;
    S().apRenderTargets[3] = &t1;
    for (MUINT32 i = 0; i < 8; ++i) g.BindRenderTarget(i);
    EXPECT_EQ(R().apBoundTargets[3], &t1);
    EXPECT_EQ(R().aoTargetDescriptor[3].Field(), 0x200000u);
    EXPECT_EQ(t1.lastKind, 6u);
    // Unbinding target 3 takes it out of the bound list; target 0 unbound
    // gets the null descriptor and its own format word.
    S().apRenderTargets[3] = nullptr;
    S().apRenderTargets[0] = nullptr;
    for (MUINT32 i = 0; i < 8; ++i) g.BindRenderTarget(i);
    EXPECT_EQ(R().apBoundTargets[3], nullptr);
    EXPECT_EQ(R().apBoundTargets[0], nullptr);
    EXPECT_EQ(R().auiTargetFormatWord[0], PipelineOutputRecord::kNoTargetFormat);
    EXPECT_FALSE(R().aoTargetDescriptor[0].IsSet());
    EXPECT_EQ(g.aTargetCache[3].uiFormat, 0xFFFFFFFFu);
    // A target written through its proxy.
    FakeTarget px{30, 64, 64, 0xC00000};
    px.proxy = 1;
    S().apRenderTargets[2] = &px;
    g.BindRenderTarget(2);
    EXPECT_EQ(R().ucTargetProxyBits, 4u);
    EXPECT_EQ(R().aoTargetDescriptor[2].Field(), 0x7000u);
}

// ComputeDrawRect's rules, with targets 640 x 480 and 320 x 200 bound.
TEST_F(GeneratorTest, DrawRectangles) {
    S().apRenderTargets[0] = &t0;
    S().apRenderTargets[1] = &t1;
    for (MUINT32 i = 0; i < 8; ++i) g.BindRenderTarget(i);
    MUINT16 d0[2], d1[2], s0[2], s1[2];
    const auto rect = [&](MINT32 x0, MINT32 y0, MINT32 x1, MINT32 y1, MINT32 a, MINT32 b, MINT32 c, MINT32 d) {
        g.ComputeDrawRect(x0, y0, x1, y1, a, b, c, d, d0, d1, s0, s1);
        return std::vector<MUINT32>{d0[0], d0[1], d1[0], d1[1]};
    };
    // Larger than every target: cut to the smallest.
    EXPECT_EQ(rect(0, 0, 1000, 1000, 0, 0, 0, 0), (std::vector<MUINT32>{0, 0, 320, 200}));
    // A negative origin is clamped at 0; x0 never exceeds x1.
    EXPECT_EQ(rect(-20, -5, 100, 50, 0, 0, 0, 0), (std::vector<MUINT32>{0, 0, 100, 50}));
    EXPECT_EQ(rect(300, 10, 200, 50, 0, 0, 0, 0), (std::vector<MUINT32>{200, 10, 200, 50}));
    // Scissor on: a scissor left of the view gives a zero-height rectangle.
    S().ucDepthControl = 0x04;
    const std::vector<MUINT32> r = rect(100, 10, 200, 50, 0, 0, 50, 40);
    EXPECT_EQ(r[1], r[3]);
    EXPECT_EQ(rect(100, 10, 200, 50, 150, 20, 300, 40), (std::vector<MUINT32>{150, 20, 200, 40}));
    // The depth surface limits all four.
    FakeDepth small{33, 64, 32, 0xD00000};
    S().poDepthSurface = &small;
    g.BindDepthSurface();
    EXPECT_EQ(rect(10, 10, 300, 300, 0, 0, 1000, 1000), (std::vector<MUINT32>{10, 10, 64, 32}));
    // Windowed: moved by the window origin and clipped to the window rectangle.
    S().poDepthSurface = nullptr;
    g.BindDepthSurface();
    S().ucDepthControl = 0;
    S().uiWindowed = 1;
    S().aiWindowOrigin[0] = 30;
    S().aiWindowOrigin[1] = 20;
    Rect(S().aiWindowRect, 40, 25, 100, 100);
    EXPECT_EQ(rect(0, 0, 50, 50, 0, 0, 0, 0), (std::vector<MUINT32>{40, 25, 80, 70}));
    EXPECT_EQ(std::vector<MUINT32>({s0[0], s0[1], s1[0], s1[1]}), (std::vector<MUINT32>{40, 25, 80, 70}));
}

TEST_F(GeneratorTest, RasterBitsAndScalar) {
    // Raster mode 0: bit 15 set, byte 5 gets 01010 and 01.
    S().ucDepthControl = 0;
    R().aucDirty[5] = 0xFF;
    g.UpdateRasterBits();
    EXPECT_EQ(R().aucDirty[5], 0x80 | 0x2A);
    EXPECT_TRUE(R().Dirty(4, 7));
    // Raster mode 1: bits 15-16 clear, byte 5 keeps bit 7.
    S().ucDepthControl = 1;
    R().aucDirty[5] = 0xFF;
    g.UpdateRasterBits();
    EXPECT_EQ(R().aucDirty[5], 0x80);
    EXPECT_FALSE(R().Dirty(4, 7));
    // Raw colour output.
    S().ucOutputControl = 0x04;
    g.UpdateRasterBits();
    EXPECT_EQ(R().aucDirty[5], 0x80 | 0x54 | 0x01);
    // Windowed with raster mode 1: the window phases.
    S().uiWindowed = 1;
    S().aiWindowOrigin[0] = 3;
    S().aiWindowOrigin[1] = -2;
    g.UpdateRasterBits();
    EXPECT_EQ(R().uiWindowPhase, (5u | 2u << 4) << 24);
    EXPECT_TRUE(R().Dirty(3, 4));

    // The output scalar: 0.5 gives 128, -1.0 gives 0x100.
    S().usProgramControl = 0x40;
    for (const auto& [v, bits] : {std::pair{0.5f, 128u}, std::pair{-1.0f, 0x100u}, std::pair{1.0f / 512, 0u}}) {
        S().fOutputScalar = v;
        ASSERT_TRUE(g.BindDepthCompanion());
        EXPECT_EQ(R().usScalarControl & 0x1FF, bits) << v;
    }
}

TEST_F(GeneratorTest, CompanionLink) {
    FakeTarget ms{12, 64, 64, 0xE00000};
    ms.companion = 4096;
    FakeDepth d42{42, 64, 64, 0xF00000};
    S().apRenderTargets[0] = &ms;
    S().poDepthSurface = &d42;
    S().ucDepthControl = 0x20;
    struct NoCompanion final : CompanionSurface {
        MBOOL Describe(MUINT32, SurfaceAddress*, MUINT32*) override { return MFALSE; }
    } c;
    S().poCompanionTarget = &c;
    g.BindDepthSurface();
    ASSERT_TRUE(g.BindDepthCompanion());
    EXPECT_EQ(R().uiCompanionExtent & 0x1FFFFF, 4096u >> 5);
    EXPECT_EQ((R().aucDirty[4] >> 4) & 7, 6u);  // not k; v from the output control, not from the target
    EXPECT_EQ(owner.links.Count(), 1u);
    EXPECT_EQ(ms.finished, 1u);
    // Linking the same pair again changes nothing.
    ASSERT_TRUE(g.BindDepthCompanion());
    EXPECT_EQ(ms.finished, 1u);
    // A target format outside 12-17 unlinks the depth surface.
    ms.format = 30;
    ASSERT_TRUE(g.BindDepthCompanion());
    EXPECT_EQ(owner.links.Count(), 0u);
}

// Every allocation of a generation failing in turn: the generation fails
// cleanly and gives back everything it took.
class GeneratorSweepTest : public storetest::WithCountingAllocator {};

TEST_F(GeneratorSweepTest, FailedAllocationsFreeWhatTheGenerationMade) {
    FakeOwner owner;
    FakeTarget t0{30, 640, 480, 0x100000}, t1{30, 320, 200, 0x200000};
    bool succeeded = false;
    for (long n = 0; n < 400 && !succeeded; ++n) {
        const size_t before = Live();
        {
            ProgramGenerator g;
            ASSERT_TRUE(g.InitWithOwner(&owner));
            g.oState.apRenderTargets[0] = &t0;
            g.oState.apRenderTargets[1] = &t1;
            g.oState.ucOutputControl = 0x10;
            g.oState.uiAlphaFunction = 5;
            g.oState.ucDepthControl = 0x20;
            g.oState.uiDepthFunction = 2;
            g.oState.uiBlendEnableMask = 3;
            g.oState.uiBlendBits = BlendState::Pack(5, 6, 1);
            Ration(n);
            succeeded = g.GeneratePrograms() != 0;
            Ration(-1);
        }
        EXPECT_EQ(Live(), before) << "ration " << n;
    }
    EXPECT_TRUE(succeeded);
}

}  // namespace
