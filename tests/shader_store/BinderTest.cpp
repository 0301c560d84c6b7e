// The program binders: fetch records, the inputs appended at link time, the
// pass modes of a set, samplers and units, the draw-time refresh, and the
// output channel codes.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "shader/pipeline/ProgramBinders.h"
#include "WDDM/Interface/HwState.h"
#include "tests/shader_common/AllocatorFixture.h"
#include "tests/shader_store/StoreSupport.h"
#include "testbed/shaderunit/ProgramKit.h"

namespace {

namespace EB = VertexElementBits;
using namespace FetchBits;

NotifierA::Element Elem(MUINT32 stream, MUINT32 offsetWords, MUINT32 type, MUINT32 usage, MUINT32 index,
                        MUINT32 comps = 15) {
    return NotifierA::Element{EB::kStream.Put(stream) | EB::kOffset.Put(offsetWords) | EB::kType.Put(type) |
                                  EB::kUsage.Put(usage) | EB::kUsageIndex.Put(index),
                              comps};
}
BinderInput In(MUINT32 reg, MUINT32 type, MUINT32 usage, MUINT32 index, MUINT32 comps, MUINT32 defaults = 0,
               MUINT32 classMask = 15) {
    return BinderInput{reg, type, usage, index, comps, defaults, classMask, 0, 0, 0};
}
std::vector<MUINT32> Selectors(const FetchRecord& r) {
    return {kX.Get(r.uiControl), kY.Get(r.uiControl), kZ.Get(r.uiControl), kW.Get(r.uiControl)};
}

class BinderTest : public ::testing::Test {
protected:
    storetest::LiveAllocator live;
    ProgramStatePart part{};
    void SetUp() override { part.Reset(); }
};

TEST_F(BinderTest, FetchRecordsByElementType) {
    // Type 4: x from the element's z, z from its x.
    NotifierA::Element e = Elem(2, 3, 4, 10, 0);
    ASSERT_TRUE(ProgramBinder::AddFetchRecord(&part, &e, In(5, 3, 10, 0, 15), 0, 0, 0, 0));
    ASSERT_EQ(part.uiFetchCount, 1u);
    EXPECT_EQ(Selectors(part.aFetch[0]), (std::vector<MUINT32>{2, 1, 0, 3}));
    EXPECT_EQ(kFormat.Get(part.aFetch[0].uiControl), 12u);
    EXPECT_EQ(kRegister.Get(part.aFetch[0].uiControl), 5u);
    EXPECT_EQ(kOffset.Get(part.aFetch[0].uiControl), 3u);
    EXPECT_EQ(part.aFetch[0].uiStream, 2u);
    EXPECT_EQ(kClass.Get(part.aFetch[0].uiControl), 1u);
    // Type 1 asked for x, y and z: z from its default (1.0 here), w unwritten, one record.
    e = Elem(0, 0, 1, 3, 0);
    ASSERT_TRUE(ProgramBinder::AddFetchRecord(&part, &e, In(6, 2, 3, 0, 7, 4), 0, 0, 0, 0));
    ASSERT_EQ(part.uiFetchCount, 2u);
    EXPECT_EQ(Selectors(part.aFetch[1]), (std::vector<MUINT32>{0, 1, kOne, kUnwritten}));
    // The projection flag keeps w.
    ASSERT_TRUE(ProgramBinder::AddFetchRecord(&part, &e, In(6, 2, 3, 0, 3), 1, 0, 0, 0));
    EXPECT_EQ(Selectors(part.aFetch[2]), (std::vector<MUINT32>{0, 1, kUnwritten, kZero}));
    // Types 9 and 19 take their fixed-function formats.
    e = Elem(0, 0, 19, 3, 0);
    ASSERT_TRUE(ProgramBinder::AddFetchRecord(&part, &e, In(1, 3, 3, 0, 15), 0, 0, 0, 1));
    EXPECT_EQ(kFormat.Get(part.aFetch[3].uiControl), 14u);
    // No element: defaults only, stream 36; type 20 with usage 17: stream 35, offset by index.
    part.uiFetchCount = 0;
    ASSERT_TRUE(ProgramBinder::AddFetchRecord(&part, nullptr, In(3, 3, 7, 0, 15, 8), 0, 0, 0, 0));
    EXPECT_EQ(Selectors(part.aFetch[0]), (std::vector<MUINT32>{kZero, kZero, kZero, kOne}));
    EXPECT_EQ(part.aFetch[0].uiStream, 36u);
    ASSERT_TRUE(ProgramBinder::AddFetchRecord(&part, nullptr, In(3, 20, 17, 7, 3), 0, 0, 0, 0));
    EXPECT_EQ(part.aFetch[1].uiStream, 35u);
    EXPECT_EQ(kOffset.Get(part.aFetch[1].uiControl), 1u);
    // Type 22: w from x unless all four are asked; sprite flag picks format 0.
    e = Elem(1, 0, 22, 16, 0);
    ASSERT_TRUE(ProgramBinder::AddFetchRecord(&part, &e, In(12, 22, 16, 0, 8), 0, 0, 1, 0));
    EXPECT_EQ(Selectors(part.aFetch[2]), (std::vector<MUINT32>{kUnwritten, kUnwritten, kUnwritten, 0}));
    EXPECT_EQ(kFormat.Get(part.aFetch[2].uiControl), 0u);
}

TEST_F(BinderTest, FetchRecordsWideSwapClassAndFog) {
    // Wide input on a three-component element, asking z: offset + 2, the high words.
    NotifierA::Element e = Elem(0, 4, 2, 3, 0);
    BinderInput w = In(2, 3, 3, 0, 7);
    w.bWide = w.bHigh = 1;
    ASSERT_TRUE(ProgramBinder::AddFetchRecord(&part, &e, w, 0, 0, 0, 0));
    EXPECT_EQ(kFormat.Get(part.aFetch[0].uiControl), 4u);
    EXPECT_EQ(kOffset.Get(part.aFetch[0].uiControl), 6u);
    EXPECT_EQ(Selectors(part.aFetch[0]), (std::vector<MUINT32>{1, 3, 1, kUnwritten}));
    // Swap: x with z, y with w, after the unasked components are set.
    e = Elem(0, 0, 3, 3, 0);
    BinderInput s = In(2, 3, 3, 0, 15);
    s.bSwap = 1;
    ASSERT_TRUE(ProgramBinder::AddFetchRecord(&part, &e, s, 0, 0, 0, 0));
    EXPECT_EQ(Selectors(part.aFetch[1]), (std::vector<MUINT32>{2, 3, 0, 1}));
    // A class mask taking x and y only: two records, inside first.
    ASSERT_TRUE(ProgramBinder::AddFetchRecord(&part, &e, In(2, 3, 3, 0, 15, 0, 3), 0, 0, 0, 0));
    ASSERT_EQ(part.uiFetchCount, 4u);
    EXPECT_EQ(Selectors(part.aFetch[2]), (std::vector<MUINT32>{0, 1, kUnwritten, kUnwritten}));
    EXPECT_EQ(kClass.Get(part.aFetch[2].uiControl), 1u);
    EXPECT_EQ(Selectors(part.aFetch[3]), (std::vector<MUINT32>{kUnwritten, kUnwritten, 2, 3}));
    EXPECT_EQ(kClass.Get(part.aFetch[3].uiControl), 0u);
    // Every element selector outside the mask: one record, class 0.
    ASSERT_TRUE(ProgramBinder::AddFetchRecord(&part, &e, In(2, 3, 3, 0, 15, 0, 0), 0, 0, 0, 0));
    EXPECT_EQ(kClass.Get(part.aFetch[4].uiControl), 0u);
    // Flag B: w takes x's selector.
    ASSERT_TRUE(ProgramBinder::AddFetchRecord(&part, &e, In(2, 3, 3, 0, 15), 0, 1, 0, 0));
    EXPECT_EQ(Selectors(part.aFetch[5]), (std::vector<MUINT32>{0, 1, 2, 0}));
    // The list holds 64 records.
    part.uiFetchCount = 63;
    EXPECT_FALSE(ProgramBinder::AddFetchRecord(&part, &e, In(2, 3, 3, 0, 15, 0, 3), 0, 0, 0, 0));
    EXPECT_EQ(part.uiFetchCount, 63u);
}

// The set-up unit tells the position from the program's other inputs by its
// kind: a four-component GLSL varying or fog coordinate beside it must not
// carry the position's kind 0, and one split into two records gives both
// the input's kind.
TEST_F(BinderTest, EachFetchRecordCarriesItsInputsInterpolationKind) {
    const NotifierA::Element e = Elem(0, 0, 3, 3, 0);
    struct Case {
        MUINT32 usage, index, kind;
    };
    const Case cases[] = {
        {9, 0, 0},   // the position
        {10, 0, 1},  // colours 0-3
        {10, 2, 3},  //
        {5, 0, 5},   // texture coordinates of units 0-3
        {5, 3, 8},   //
        {5, 4, 9},   // further texture coordinates
        {15, 0, 9},  // a GLSL varying
        {15, 6, 9},  //
        {11, 0, 9},  // the fog coordinate
        {4, 0, 0},   // the point size keeps its kind
    };
    for (const Case& c : cases) {
        part.Reset();
        ASSERT_TRUE(ProgramBinder::AddFetchRecord(&part, &e, In(0, 3, c.usage, c.index, 15), 0, 0, 0, 0));
        ASSERT_EQ(part.uiFetchCount, 1u);
        EXPECT_EQ(part.aucFetchKind[0], c.kind) << "usage " << c.usage << " index " << c.index;
    }
    part.Reset();
    ASSERT_TRUE(ProgramBinder::AddFetchRecord(&part, &e, In(2, 3, 15, 1, 15, 0, 3), 0, 0, 0, 0));
    ASSERT_EQ(part.uiFetchCount, 2u);
    EXPECT_EQ(part.aucFetchKind[0], 9u);
    EXPECT_EQ(part.aucFetchKind[1], 9u);
}

// A stage's programs and the render state around them.
class StageTest : public BinderTest {
protected:
    shadertest::OwnedSet set;
    NotifierA decl;
    BinderState st{};
    MUINT32 versions = 0;
    BinderSamplerRecord samplers[4]{};
    ProgramStatePart parts[3]{};
    SurfaceAddress outputBuffer = SurfaceAddress::Make(0, 0x9000, 0);
    void SetUp() override {
        BinderTest::SetUp();
        st.poOutputBuffer = &outputBuffer;
        st.uiOutputBufferFormat = OutputFormatBits::kRegisterFormat.Put(48) | 5u << 16;
        st.poDeclaration = &decl;
        st.puiVersionCounter = &versions;
        st.paSamplers = samplers;
        st.uiSamplerCount = 4;
        st.uiProfile = 6;
    }
    void AddProgram(void (*fill)(HwProgram&)) {
        shadertest::ProgramPtr p = shadertest::NewProgram();
        fill(*p);
        ASSERT_EQ(set->AddProgram(set->m_usCount, p.get(), nullptr), 0u);
    }
    // A vertex stage of one empty program, its four samplers as the
    // vertex samplers.
    HwProgram& VertexStageOfOneProgram() {
        set->Clear();
        set->Init(nullptr, 0);
        set->m_ucFlags |= HwProgramSet::kFlagVertexStage;
        st.paVertexSamplers = samplers;
        st.uiVertexSamplerCount = 4;
        AddProgram([](HwProgram& p) { p.AppendInstruction(kHwEmptyWord); });
        return set->m_pPrograms[0];
    }
    void Declare(std::initializer_list<NotifierA::Element> e) {
        decl.uiElementCount = 0;
        for (const NotifierA::Element& x : e) decl.aElements[decl.uiElementCount++] = x;
    }
    // Every input the binder laid out but the last: {register, usage,
    // components, swapped}.
    std::vector<std::vector<MUINT32>> Laid(const ProgramBinder& b) {
        std::vector<std::vector<MUINT32>> v;
        for (MUINT32 i = 0; i + 1 < b.oLayout.uiElementCount; ++i) {
            const BinderInput in = BinderInput::Unpack(b.oLayout.aElements[i]);
            v.push_back({in.uiRegister, in.uiUsage, in.uiComponents, in.bSwap});
        }
        return v;
    }
    // The inputs the binder laid out after the program's own.
    std::vector<std::vector<MUINT32>> Appended(const ProgramBinder& b) {
        std::vector<std::vector<MUINT32>> v;
        for (MUINT32 i = 1; i < b.oLayout.uiElementCount; ++i) {
            const BinderInput in = BinderInput::Unpack(b.oLayout.aElements[i]);
            v.push_back({in.uiRegister, in.uiType, in.uiUsage, in.uiIndex, in.uiComponents});
        }
        return v;
    }
    MBOOL Bind(ProgramBinder& b, MUINT32 index = 0) {
        MUINT32 seen = 0, toggle = 0;
        parts[index].Reset();
        return b.Init(&st, &parts[index], &set.set, index, set->m_usCount, &seen, &toggle);
    }
};

TEST_F(StageTest, ProgramLimits) {
    AddProgram([](HwProgram& p) { p.AppendInstruction(kHwEmptyWord); });
    ProgramBinder b;
    MUINT32 seen = 0, toggle = 0;
    EXPECT_FALSE(b.Init(&st, &parts[0], &set.set, 1, 1, &seen, &toggle));  // index past the count
    EXPECT_FALSE(b.Init(&st, &parts[0], &set.set, 0, 0, &seen, &toggle));  // no count
    // Five paired input records are refused before anything is written.
    set->m_pPrograms[0].m_ucPairedCount = 5;
    const MUINT32 before = versions;
    EXPECT_FALSE(b.Init(&st, &parts[0], &set.set, 0, 1, &seen, &toggle));
    EXPECT_EQ(versions, before);
    EXPECT_EQ(parts[0].uiFetchCount, 0u);
    set->m_pPrograms[0].m_ucPairedCount = 0;
    // No current vertex declaration: refused.
    st.poDeclaration = nullptr;
    EXPECT_FALSE(Bind(b));
    st.poDeclaration = &decl;
    EXPECT_TRUE(Bind(b));
    EXPECT_EQ(parts[0].uiVersion, versions);
    EXPECT_EQ(parts[0].uiInstructionCount, set->m_pPrograms[0].m_uiWordCount);
}

TEST_F(StageTest, AppendedInputs) {
    AddProgram([](HwProgram& p) { p.AppendInstruction(kHwEmptyWord); });
    st.bPointSprites = 1;
    st.bSpriteCoordinates = 1;
    Declare({Elem(0, 0, 2, 0, 0)});
    ProgramBinder b;
    ASSERT_TRUE(Bind(b));
    // After the position: 12 (type 22, usage 16, xyzw), 13 (type 3, usage 0), 11 (type 3, usage 0, index 0).
    EXPECT_EQ(Appended(b),
              (std::vector<std::vector<MUINT32>>{{12, 22, 16, 0, 15}, {13, 3, 0, 0, 15}, {11, 3, 0, 0, 15}}));
    // With usage-18 elements register 11 carries usage 18 and no usage-0 input follows.
    Declare({Elem(0, 0, 2, 0, 0), Elem(0, 3, 2, 18, 2), Elem(0, 6, 2, 18, 5)});
    ProgramBinder c;
    ASSERT_TRUE(Bind(c));
    EXPECT_EQ(Appended(c),
              (std::vector<std::vector<MUINT32>>{{12, 22, 16, 0, 15}, {13, 3, 0, 0, 15}, {11, 3, 18, 2, 15}}));
    // A third usage-18 index fails the bind.
    Declare({Elem(0, 0, 2, 18, 2), Elem(0, 3, 2, 18, 5), Elem(0, 6, 2, 18, 7)});
    ProgramBinder d;
    EXPECT_FALSE(Bind(d));
    // An accepted point size: register 14 (and 11 with sprites and the sprite condition).
    st.bSpriteCoordinates = 0;
    st.ucSpriteBits = 0x10;
    st.ucSpriteMode = 0x10;
    Declare({Elem(0, 0, 0, 4, 0)});
    ProgramBinder e;
    ASSERT_TRUE(Bind(e));
    EXPECT_EQ(Appended(e), (std::vector<std::vector<MUINT32>>{
                               {14, 0, 4, 0, 1}, {11, 0, 4, 0, 1}, {12, 22, 16, 0, 8}, {13, 3, 0, 0, 15}}));
}

TEST_F(StageTest, VertexUsageFiveOnlyOnTheFirstProgram) {
    set->m_ucFlags |= HwProgramSet::kFlagVertexStage;
    AddProgram([](HwProgram& p) { p.AppendInstruction(kHwEmptyWord); });
    AddProgram([](HwProgram& p) { p.AppendInstruction(kHwEmptyWord); });
    Declare({Elem(0, 0, 3, 5, 0)});
    ProgramBinder a, b, c;
    ASSERT_TRUE(Bind(a, 0));
    EXPECT_TRUE(Appended(a).empty());  // the sprite word is clear
    st.bSpriteWord = 1;
    ASSERT_TRUE(Bind(b, 0));
    EXPECT_EQ(Appended(b), (std::vector<std::vector<MUINT32>>{{11, 3, 5, 0, 15}}));
    ASSERT_TRUE(Bind(c, 1));
    EXPECT_TRUE(Appended(c).empty());
    // The position of a vertex program: type 20, usage 9, index 1.
    const BinderInput pos = BinderInput::Unpack(a.oLayout.aElements[0]);
    EXPECT_EQ(pos.uiType, 20u);
    EXPECT_EQ(pos.uiUsage, 9u);
    EXPECT_EQ(pos.uiIndex, 1u);
}

TEST_F(StageTest, ProgramInputsComeFromTheSetsInputBindings) {
    // Register 4 reads link value 80 (binding value 40: usage 3 index 1,
    // x y z); register 6 reads 0xFFC2, the rasteriser's own, with no binding;
    // a flagged paired input (a sample's coordinates) reads value 90 (usage 5
    // index 2) through register 16, the first past the units' registers, not
    // its first half's register 2.
    AddProgram([](HwProgram& p) {
        p.AppendInstruction(kHwEmptyWord);
        p.DeclareRegister(4, 80, 0xFFFF);
        p.DeclareRegister(6, 0xFFC2, 0xFFFF);
        HwPairedInput r{};
        r.m_usValue = 90;
        r.m_usFirstLink = 90;
        r.m_usFirstLinkSlot = r.m_usSecondLinkSlot = kHwUnassignedLinkSlot;
        r.m_ucFirstReg = 2;
        r.m_ucSecondReg = 3;
        r.m_ucFlag = 1;
        r.m_ucCount = 2;
        p.AddPairedInput(r);
    });
    ASSERT_NE(set->InsertBinding(1, 40, 7, 3, 1, 0, 0xFFFFFFFFu), 0u);
    ASSERT_NE(set->InsertBinding(1, 45, 0, 5, 2, 0, 0xFFFFFFFFu), 0u);
    Declare({Elem(1, 2, 2, 3, 1), Elem(0, 0, 1, 5, 2)});
    ProgramBinder b;
    ASSERT_TRUE(Bind(b));
    ASSERT_EQ(b.oLayout.uiElementCount, 3u);  // the two inputs, then the position
    const BinderInput a = BinderInput::Unpack(b.oLayout.aElements[0]), c = BinderInput::Unpack(b.oLayout.aElements[1]);
    EXPECT_EQ((std::vector<MUINT32>{a.uiRegister, a.uiUsage, a.uiIndex, a.uiComponents}),
              (std::vector<MUINT32>{4, 3, 1, 7}));
    EXPECT_EQ((std::vector<MUINT32>{c.uiRegister, c.uiUsage, c.uiIndex, c.uiComponents}),
              (std::vector<MUINT32>{16, 5, 2, 15}));
    // Their fetch records read the matching elements: stream 1 at 2 words, stream 0.
    ASSERT_GE(parts[0].uiFetchCount, 2u);
    EXPECT_EQ(parts[0].aFetch[0].uiStream, 1u);
    EXPECT_EQ(kRegister.Get(parts[0].aFetch[0].uiControl), 4u);
    EXPECT_EQ(kOffset.Get(parts[0].aFetch[0].uiControl), 2u);
    EXPECT_EQ(Selectors(parts[0].aFetch[0]), (std::vector<MUINT32>{0, 1, 2, kUnwritten}));
    EXPECT_EQ(parts[0].aFetch[1].uiStream, 0u);
    EXPECT_EQ(kRegister.Get(parts[0].aFetch[1].uiControl), 16u);
    // A layout already filled is refused.
    EXPECT_FALSE(b.oLayout.SetFromPrograms(set.set, 0, 0));
    EXPECT_FALSE(NotifierB{}.SetFromPrograms(set.set, 0, 1));  // past the set
}

// A fixed-function pixel program samples texture 0 and reads the primary
// colour; which halves of each it reads depends on the environment. Each
// must keep an input of its own, in the order the set-up places them (the
// sample's coordinates first, where the texture unit takes them, under a
// register past the units'):
//   - only the texel's alpha (GL_MODULATE on GL_ALPHA): the sample has no
//     first register;
//   - only the colour's alpha (GL_REPLACE on GL_RGB): the colour's z, w lie
//     on unit 0 alone, the register a sample's first half takes, its
//     halves swapped;
//   - two-sided lighting: the front colour's x, y on unit 0 and the back
//     colour's on unit 1 share interpolator pair 0, each with its own
//     register.
TEST_F(StageTest, APixelProgramsSampleCoordinatesAndColourEachKeepAnInput) {
    struct Case {
        const char* name;
        MUINT32 firstReg;
        std::vector<std::pair<MUINT32, MUINT32>> units;  // {unit, link value}
        // {register, usage, components, swapped} of each input, the position left out
        std::vector<std::vector<MUINT32>> inputs;
    };
    const Case cases[] = {
        {"texel alpha only", kHwNoRegister, {{0, 0}, {1, 1}}, {{16, 5, 15, 0}, {0, 10, 15, 0}}},
        {"colour alpha only", 0, {{0, 1}}, {{16, 5, 15, 0}, {0, 10, 12, 1}}},
        {"two colours on one pair", 0, {{0, 0}, {1, 20}}, {{16, 5, 15, 0}, {0, 10, 3, 0}, {1, 10, 3, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set->Clear();
        set->Init(nullptr, 0);
        AddProgram([](HwProgram& p) { p.AppendInstruction(kHwEmptyWord); });
        HwProgram& p = set->m_pPrograms[0];
        HwPairedInput r{};
        r.m_usValue = 8;
        r.m_usFirstLink = 8;  // texture coordinate 0, binding 4
        r.m_usFirstLinkSlot = r.m_usSecondLinkSlot = kHwUnassignedLinkSlot;
        r.m_ucFirstReg = static_cast<MUINT8>(c.firstReg);
        r.m_ucSecondReg = 2;
        r.m_ucFlag = 1;
        r.m_ucCount = 2;
        ASSERT_TRUE(p.AddPairedInput(r));
        for (const auto& [unit, value] : c.units) {
            HwUnitBinding u{};
            u.m_usValue = static_cast<MUINT16>(value);
            u.m_ucUnit = static_cast<MUINT8>(unit);
            ASSERT_TRUE(p.AddUnitBinding(u));
        }
        ASSERT_NE(set->InsertBinding(1, 0, 15, 10, 0, 0, 0xFFFFFFFFu), 0u);   // colour 0
        ASSERT_NE(set->InsertBinding(1, 10, 15, 10, 2, 0, 0xFFFFFFFFu), 0u);  // colour 2, the back colour
        ASSERT_NE(set->InsertBinding(1, 4, 15, 5, 0, 0, 0xFFFFFFFFu), 0u);    // texture coordinate 0
        Declare({Elem(0, 0, kDeclFloat4, 0, 0), Elem(0, 4, kDeclFloat4, 10, 0), Elem(0, 8, kDeclFloat2, 5, 0),
                 Elem(0, 10, kDeclFloat4, 10, 2)});
        ProgramBinder b;
        ASSERT_TRUE(Bind(b));
        const std::vector<std::vector<MUINT32>> inputs = Laid(b);
        EXPECT_EQ(inputs, c.inputs);
        // Both reach the set-up as interpolated inputs: a texture
        // coordinate (kind 5) and a colour (kind 1).
        ASSERT_GE(parts[0].uiFetchCount, 2u);
        EXPECT_EQ((std::vector<MUINT32>{parts[0].aucFetchKind[0], parts[0].aucFetchKind[1]}),
                  (std::vector<MUINT32>{5, 1}));
    }
}

// A pixel program reads its interpolated colour through unit bindings: the
// two halves of binding 0 (link values 0 and 1: colour 0, usage 10) on
// units 0 and 1 are one input, in register 0 (the first unit); a unit
// whose value has no input binding is the rasteriser's own and adds
// nothing. Its fetch record reads the declaration's colour, as a colour.
TEST_F(StageTest, UnitBoundInputsComeFromTheSetsInputBindings) {
    AddProgram([](HwProgram& p) {
        p.AppendInstruction(kHwEmptyWord);
        for (const MUINT32 v : {0u, 1u, 6u}) {
            HwUnitBinding u{};
            u.m_usValue = static_cast<MUINT16>(v);
            u.m_ucUnit = static_cast<MUINT8>(v == 6 ? 2 : v);
            p.AddUnitBinding(u);
        }
    });
    ASSERT_NE(set->InsertBinding(1, 0, 15, 10, 0, 0, 0xFFFFFFFFu), 0u);
    Declare({Elem(0, 0, 2, 0, 0), Elem(0, 3, 4, 10, 0)});
    ProgramBinder b;
    ASSERT_TRUE(Bind(b));
    ASSERT_EQ(b.oLayout.uiElementCount, 2u);  // the colour, then the position
    const BinderInput c = BinderInput::Unpack(b.oLayout.aElements[0]);
    EXPECT_EQ((std::vector<MUINT32>{c.uiRegister, c.uiUsage, c.uiIndex, c.uiComponents}),
              (std::vector<MUINT32>{0, 10, 0, 15}));
    ASSERT_GE(parts[0].uiFetchCount, 1u);
    EXPECT_EQ(parts[0].aFetch[0].uiStream, 0u);
    EXPECT_EQ(kOffset.Get(parts[0].aFetch[0].uiControl), 3u);
    EXPECT_EQ(parts[0].aucFetchKind[0], 1u) << "colour 0";
}

// The code generator numbers a program's input halves in the order it
// first reads them: a program that reads the position's z and w first has
// them on unit 0 and x, y on unit 1, while its colour has x, y on unit 2.
// Each register pair takes x, y on its even unit, so the position's fetch
// swaps its halves and the colour's does not; and a two-component position
// or a three-component colour gets w = 1.0 (GL 2.0 2.7), not 0.
TEST_F(StageTest, UnitBoundInputsSayWhichHalfEachUnitHoldsAndTakeWOne) {
    AddProgram([](HwProgram& p) {
        p.AppendInstruction(kHwEmptyWord);
        for (const MUINT32 v : {1u, 0u, 10u, 11u}) {
            HwUnitBinding u{};
            u.m_usValue = static_cast<MUINT16>(v);
            u.m_ucUnit = static_cast<MUINT8>(v < 2 ? 1 - v : v - 8);
            p.AddUnitBinding(u);
        }
    });
    ASSERT_NE(set->InsertBinding(1, 0, 15, 0, 0, 0, 0xFFFFFFFFu), 0u);
    ASSERT_NE(set->InsertBinding(1, 5, 15, 10, 0, 0, 0xFFFFFFFFu), 0u);
    // The application's vertex: x, y, then r, g, b.
    Declare({Elem(0, 0, kDeclFloat2, 0, 0), Elem(0, 2, kDeclFloat3, 10, 0)});
    ProgramBinder b;
    ASSERT_TRUE(Bind(b));
    ASSERT_GE(b.oLayout.uiElementCount, 2u);
    const BinderInput pos = BinderInput::Unpack(b.oLayout.aElements[0]);
    const BinderInput col = BinderInput::Unpack(b.oLayout.aElements[1]);
    EXPECT_EQ((std::vector<MUINT32>{pos.uiRegister, pos.uiUsage, pos.bSwap}), (std::vector<MUINT32>{0, 0, 1}));
    EXPECT_EQ((std::vector<MUINT32>{col.uiRegister, col.uiUsage, col.bSwap}), (std::vector<MUINT32>{2, 10, 0}));
    ASSERT_GE(parts[0].uiFetchCount, 2u);
    // Register 0's x, y (unit 0) take the element's missing z and w, 0 and
    // 1; its z, w (unit 1) the element's x and y.
    EXPECT_EQ(Selectors(parts[0].aFetch[0]), (std::vector<MUINT32>{kZero, kOne, 0, 1}));
    EXPECT_EQ(Selectors(parts[0].aFetch[1]), (std::vector<MUINT32>{0, 1, 2, kOne}));
    EXPECT_EQ(kOffset.Get(parts[0].aFetch[1].uiControl), 2u);
}

// The link step may put the two halves of one value on units of different
// register pairs: here the position's z, w on unit 2 and its x, y on unit
// 4, a texture coordinate's x, y on unit 3 beside them, and a normal's x, y
// on unit 1 and z, w on unit 0. Every unit must find its half: unit 4's
// pair gets an input of its own for the position, and the inputs of pair 1
// write only the halves their units read, so that register 3's texture
// coordinate is not hidden behind register 2's position. A vertex
// program's unit reads both components of its half: the normal's missing
// w is 1.0, not left unwritten.
TEST_F(StageTest, UnitBoundHalvesOnDifferentPairsEachGetTheirRegister) {
    set->m_ucFlags |= HwProgramSet::kFlagVertexStage;
    AddProgram([](HwProgram& p) {
        p.AppendInstruction(kHwEmptyWord);
        // {unit, link value}: value 2v + h is half h of binding v.
        for (const auto& [unit, value] : {std::pair{0u, 5u}, {1u, 4u}, {2u, 1u}, {3u, 2u}, {4u, 0u}}) {
            HwUnitBinding u{};
            u.m_usValue = static_cast<MUINT16>(value);
            u.m_ucUnit = static_cast<MUINT8>(unit);
            p.AddUnitBinding(u);
        }
    });
    ASSERT_NE(set->InsertBinding(1, 0, 15, 0, 0, 0, 0xFFFFFFFFu), 0u);  // the position
    ASSERT_NE(set->InsertBinding(1, 1, 3, 5, 0, 0, 0xFFFFFFFFu), 0u);   // texture coordinate 0, s t
    ASSERT_NE(set->InsertBinding(1, 2, 7, 3, 0, 0, 0xFFFFFFFFu), 0u);   // the normal, x y z
    Declare({Elem(0, 0, kDeclFloat4, 0, 0), Elem(0, 4, kDeclFloat2, 5, 0), Elem(0, 6, kDeclFloat3, 3, 0)});
    ProgramBinder b;
    ASSERT_TRUE(Bind(b));
    const std::vector<std::vector<MUINT32>> inputs = Laid(b);
    // {register, usage, components, swapped}
    EXPECT_EQ(inputs, (std::vector<std::vector<MUINT32>>{{0, 3, 15, 1}, {2, 0, 12, 1}, {3, 5, 3, 1}, {4, 0, 3, 0}}));
    // What each register receives, x, y, z, w: register 2 the position's z
    // and w in x, y; register 3 the coordinate's s, t in z, w; register 4
    // the position's x, y; register 0 the normal's z and w = 1.0, then x, y.
    std::vector<std::vector<MUINT32>> fetched;
    for (MUINT32 i = 0; i < parts[0].uiFetchCount && i < 4; ++i) {
        std::vector<MUINT32> r{kRegister.Get(parts[0].aFetch[i].uiControl)};
        for (const MUINT32 sel : Selectors(parts[0].aFetch[i])) r.push_back(sel);
        fetched.push_back(r);
    }
    EXPECT_EQ(fetched, (std::vector<std::vector<MUINT32>>{{0, 2, kOne, 0, 1},
                                                          {2, 2, 3, kUnwritten, kUnwritten},
                                                          {3, kUnwritten, kUnwritten, 0, 1},
                                                          {4, 0, 1, kUnwritten, kUnwritten}}));
}

// A vertex program's samples at an attribute as it is (texture2D at
// gl_MultiTexCoord0) beside the position it reads on units 0 and 1 (its
// z, w on unit 0, x, y on unit 1). Register r is input pair r / 2: the
// coordinates of sample j take register 16 + j, past the units'; under the
// sample's first register (0 for sample 0, 4 for sample 1) they would lie
// on the position's pair 0 (or on pair 2 of units 4 and 5), and the
// position's z, w would be read from the coordinates'.
TEST_F(StageTest, AVertexProgramsSampleCoordinatesLieOffItsInputPairs) {
    for (const MUINT32 samples : {1u, 2u}) {
        SCOPED_TRACE(samples);
        HwProgram& p = VertexStageOfOneProgram();
        for (MUINT32 j = 0; j < samples; ++j) {
            HwPairedInput r{};
            r.m_usValue = static_cast<MUINT16>(40 + 2 * j);
            r.m_usFirstLink = 2;  // texture coordinate 0, binding 1
            r.m_ucSlot = static_cast<MUINT8>(j);
            r.m_usFirstLinkSlot = r.m_usSecondLinkSlot = kHwUnassignedLinkSlot;
            r.m_ucFirstReg = static_cast<MUINT8>(4 * j);
            r.m_ucSecondReg = static_cast<MUINT8>(4 * j + 2);
            r.m_ucFlag = 1;
            r.m_ucCount = 2;
            ASSERT_TRUE(p.AddPairedInput(r));
        }
        for (const auto& [unit, value] : {std::pair{0u, 1u}, {1u, 0u}}) {
            HwUnitBinding u{};
            u.m_usValue = static_cast<MUINT16>(value);
            u.m_ucUnit = static_cast<MUINT8>(unit);
            ASSERT_TRUE(p.AddUnitBinding(u));
        }
        ASSERT_NE(set->InsertBinding(1, 0, 15, 0, 0, 0, 0xFFFFFFFFu), 0u);  // the position
        ASSERT_NE(set->InsertBinding(1, 1, 15, 5, 0, 0, 0xFFFFFFFFu), 0u);  // texture coordinate 0
        Declare({Elem(0, 0, kDeclFloat4, 0, 0), Elem(0, 4, kDeclFloat4, 5, 0)});
        ProgramBinder b;
        ASSERT_TRUE(Bind(b));
        // {register, usage, components, swapped}
        std::vector<std::vector<MUINT32>> expected;
        for (MUINT32 j = 0; j < samples; ++j) expected.push_back({16 + j, 5, 15, 0});
        expected.push_back({0, 0, 15, 1});
        EXPECT_EQ(Laid(b), expected);
        // Pair 0 (registers 0 and 1) is written by the position's record alone.
        for (MUINT32 i = 0; i < parts[0].uiFetchCount; ++i) {
            const FetchRecord& f = parts[0].aFetch[i];
            if (kRegister.Get(f.uiControl) / 2 != 0 || f.uiStream == 36) continue;
            EXPECT_EQ(kOffset.Get(f.uiControl), 0u) << "record " << i << " reads the texture coordinate";
            EXPECT_EQ(Selectors(f), (std::vector<MUINT32>{2, 3, 0, 1}));
        }
    }
}

// Two values under one fetch register would hide one of them: an input
// declaration on register 16 and a sample's coordinates (which take 16
// for sample 0) fail the layout unless they are one value.
TEST_F(StageTest, TwoValuesUnderOneRegisterFailTheLayout) {
    for (const MUINT32 link : {2u, 6u}) {
        SCOPED_TRACE(link);
        HwProgram& p = VertexStageOfOneProgram();
        ASSERT_TRUE(p.DeclareRegister(16, 2, 0xFFFF));  // texture coordinate 0
        HwPairedInput r{};
        r.m_usValue = 40;
        r.m_usFirstLink = static_cast<MUINT16>(link);
        r.m_usFirstLinkSlot = r.m_usSecondLinkSlot = kHwUnassignedLinkSlot;
        r.m_ucFirstReg = 0;
        r.m_ucSecondReg = 2;
        r.m_ucFlag = 1;
        r.m_ucCount = 2;
        ASSERT_TRUE(p.AddPairedInput(r));
        ASSERT_NE(set->InsertBinding(1, 1, 15, 5, 0, 0, 0xFFFFFFFFu), 0u);  // texture coordinate 0
        ASSERT_NE(set->InsertBinding(1, 3, 15, 5, 1, 0, 0xFFFFFFFFu), 0u);  // texture coordinate 1
        Declare({Elem(0, 0, kDeclFloat4, 0, 0), Elem(0, 4, kDeclFloat4, 5, 0), Elem(0, 8, kDeclFloat4, 5, 1)});
        ProgramBinder b;
        if (link == 6) {
            EXPECT_FALSE(Bind(b));
            continue;
        }
        ASSERT_TRUE(Bind(b));
        EXPECT_EQ(Laid(b), (std::vector<std::vector<MUINT32>>{{16, 5, 15, 0}}));
    }
}

// A vertex program split in pieces: the first hands a value it computed
// (link value 13) to the second through the link buffer, and that value's
// number is half 1 of the secondary colour's input binding 6. The second
// program's input declaration of it reaches its register 0 from the link
// buffer, not from the secondary colour's element: the position its units
// 0 and 1 read comes alone into register pair 0.
TEST_F(StageTest, AValueHandedOnBetweenVertexProgramsIsNoVertexElement) {
    set->m_ucFlags |= HwProgramSet::kFlagVertexStage;
    AddProgram([](HwProgram& p) {
        p.AppendInstruction(kHwEmptyWord);
        p.AddOutputDeclaration(17, 13, 0xFFFF);
    });
    AddProgram([](HwProgram& p) {
        p.AppendInstruction(kHwEmptyWord);
        p.DeclareRegister(0, 13, 0xFFFF);
        // {unit, link value}: the position's z, w on unit 0, its x, y on unit 1.
        for (const auto& [unit, value] : {std::pair{0u, 1u}, {1u, 0u}}) {
            HwUnitBinding u{};
            u.m_usValue = static_cast<MUINT16>(value);
            u.m_ucUnit = static_cast<MUINT8>(unit);
            p.AddUnitBinding(u);
        }
    });
    ASSERT_NE(set->InsertBinding(1, 0, 15, 0, 0, 0, 0xFFFFFFFFu), 0u);   // the position
    ASSERT_NE(set->InsertBinding(1, 6, 15, 10, 1, 0, 0xFFFFFFFFu), 0u);  // the secondary colour
    Declare({Elem(0, 0, kDeclFloat2, 0, 0), Elem(0, 2, kDeclFloat4, 10, 1)});
    ProgramBinder b;
    ASSERT_TRUE(Bind(b, 1));
    // {register, usage, components, swapped}: the position alone, its
    // halves exchanged as its units hold them.
    EXPECT_EQ(Laid(b), (std::vector<std::vector<MUINT32>>{{0, 0, 15, 1}}));
    for (MUINT32 i = 0; i < parts[1].uiFetchCount; ++i)
        EXPECT_NE(kOffset.Get(parts[1].aFetch[i].uiControl), 2u) << "record " << i << " reads the secondary colour";
}

// Areas of one link: its own storage for the link-object codes.
struct LinkAreas {
    MUINT32 pixel[140][4] = {};
    MUINT32 leading[2] = {};
    MUINT32 after[2][2] = {};
    ConstantAreas areas{};
    LinkAreas() {
        areas.paPixelBlock = pixel;
        areas.puiLeading = leading;
        areas.puiAfterPixel[0] = after[0];
        areas.puiAfterPixel[1] = after[1];
    }
};

TEST_F(StageTest, ConstantsReadTheLinksAreas) {
    // Pixel block vector 0's second half, the leading value, the value after
    // the pixel block: codes 31797, 31968, 31939.
    AddProgram([](HwProgram& p) {
        p.AppendInstruction(kHwEmptyWord);
        p.MapConstant(2, 31797 << 1 | 1);
        p.MapConstant(3, 31968 << 1);
        p.MapConstant(4, 31939 << 1);
    });
    auto first = std::make_unique<LinkAreas>(), second = std::make_unique<LinkAreas>();
    first->pixel[0][2] = 0x3F800000u;  // 1.0
    first->pixel[0][3] = 0x40000000u;  // 2.0
    first->leading[0] = 7;
    first->after[0][1] = 9;
    st.poAreas = &first->areas;
    ProgramBinder b;
    ASSERT_TRUE(Bind(b));
    const HwStateGroup4& g = parts[0].oProgram;
    ASSERT_EQ(g.uiVectorConstantCount, 3u);
    const auto words = [](const HwVectorConstant& c) { return reinterpret_cast<const MUINT32*>(c.pfValues); };
    EXPECT_EQ(words(g.aVectorConstant[0]), &first->pixel[0][2]);
    EXPECT_EQ(words(g.aVectorConstant[0])[1], 0x40000000u);
    EXPECT_EQ(words(g.aVectorConstant[1]), first->leading);
    EXPECT_EQ(words(g.aVectorConstant[2])[1], 9u);
    // A program bound under another link reads that link's storage; the first stays.
    st.poAreas = &second->areas;
    ProgramBinder c;
    ASSERT_TRUE(Bind(c, 0));
    EXPECT_EQ(words(parts[0].oProgram.aVectorConstant[1]), second->leading);
    EXPECT_EQ(first->leading[0], 7u);
    // Without areas the codes read the static zero pair.
    st.poAreas = nullptr;
    ProgramBinder d;
    ASSERT_TRUE(Bind(d, 0));
    EXPECT_TRUE(IsZeroSource(parts[0].oProgram.aVectorConstant[1].pfValues));
}

TEST_F(StageTest, StageBindersBindAndRefreshBothStages) {
    // Pixel set: two programs (an output declaration, then an output pair);
    // vertex set: one program.
    AddProgram([](HwProgram& p) {
        p.AppendInstruction(kHwEmptyWord);
        p.AddOutputDeclaration(8, 100, 0);
    });
    AddProgram([](HwProgram& p) {
        p.AppendInstruction(kHwEmptyWord);
        p.AddOutputPair(20, 22, 0xFFFE);
    });
    shadertest::OwnedSet vertex;
    vertex->m_ucFlags |= HwProgramSet::kFlagVertexStage;
    shadertest::ProgramPtr v = shadertest::NewProgram();
    v->AppendInstruction(kHwEmptyWord);
    ASSERT_EQ(vertex->AddProgram(0, v.get(), nullptr), 0u);
    BinderOutputGroup group{};
    st.poOutputGroup = &group;
    const SurfaceAddress control = SurfaceAddress::Make(0, 0xA000, 0);
    st.poOutputControl = &control;

    StageBinder pixel, vertexStage;
    ProgramStatePart vertexParts[1]{};
    ASSERT_TRUE(pixel.Init(&st, &set.set, parts));
    ASSERT_TRUE(vertexStage.Init(&st, &vertex.set, vertexParts));
    EXPECT_EQ(pixel.uiCount, 2u);
    EXPECT_EQ(vertexStage.uiCount, 1u);
    // Pass modes of the two pixel programs; each part took a program version.
    EXPECT_EQ(parts[0].uiPassMode, 1u);
    EXPECT_EQ(parts[1].uiPassMode, 3u);
    EXPECT_EQ(versions, 3u);
    EXPECT_EQ(vertexParts[0].poDeclaration, &decl);
    // Before a draw: the output pair without a target takes channel field 1.
    ASSERT_TRUE(pixel.Update(1));
    ASSERT_TRUE(vertexStage.Update(1));
    EXPECT_EQ(parts[1].auiChannel[1], 1u);
    // With the output objects marked changed, a missing output buffer refuses the draw.
    st.uiDirty = 0x20;
    st.poOutputBuffer = nullptr;
    EXPECT_FALSE(pixel.Update(1));
    st.poOutputBuffer = &outputBuffer;
    EXPECT_TRUE(pixel.Update(1));

    // A pixel program the binder refuses leaves the stage without binders.
    set->m_pPrograms[1].m_ucPairedCount = 5;
    EXPECT_FALSE(pixel.Init(&st, &set.set, parts));
    set->m_pPrograms[1].m_ucPairedCount = 0;
    EXPECT_EQ(pixel.paBinders, nullptr);
    EXPECT_EQ(pixel.uiCount, 0u);
    EXPECT_TRUE(pixel.Update(1)) << "nothing bound, nothing to refresh";
}

TEST_F(StageTest, IndexTableLookup) {
    const MUINT32 table[3] = {4, 0xFFFFFFFFu, 1};
    st.bFixedFunction = 1;
    st.bIndexTable = 1;
    st.puiIndexTable = table;
    st.uiIndexCount = 3;
    Declare({Elem(3, 0, 3, 15, 4)});
    AddProgram([](HwProgram& p) {
        p.AppendInstruction(kHwEmptyWord);
        p.DeclareRegister(4, 80, 0xFFFF);
    });
    for (const auto& [index, ok] : {std::pair{0u, true}, std::pair{1u, false}, std::pair{3u, false}}) {
        // The input: usage 15 at the index under test.
        set->m_ucBindingCount = 0;
        ASSERT_NE(set->InsertBinding(1, 40, 15, 15, index, 0, 0xFFFFFFFFu), 0u);
        ProgramBinder b;
        EXPECT_EQ(Bind(b) != 0, ok) << index;
        if (ok) {
            EXPECT_EQ(parts[0].aFetch[0].uiStream, 3u);  // the element of usage 15 index 4
        }
    }
}

TEST_F(StageTest, PassModes) {
    AddProgram([](HwProgram& p) {
        p.AppendInstruction(kHwEmptyWord);
        p.AddOutputDeclaration(8, 100, 0);
    });
    for (int i = 0; i < 2; ++i)
        AddProgram([](HwProgram& p) {
            p.AppendInstruction(kHwEmptyWord);
            p.AddOutputPair(20, 22, 0);
        });
    StageBinder sb;
    ASSERT_TRUE(sb.Init(&st, &set.set, parts));
    EXPECT_EQ(parts[0].uiPassMode, 1u);
    EXPECT_EQ(parts[1].uiPassMode, 3u);
    EXPECT_EQ(parts[2].uiPassMode, 3u);
    EXPECT_EQ(sb.paBinders[1].uiPassToggle, 0u);
    EXPECT_EQ(sb.paBinders[2].uiPassToggle, 1u);
    EXPECT_EQ(parts[1].bModeA, 0u);  // profile 6
    EXPECT_EQ(parts[1].bModeB, 1u);
    // With the pass word: pixel programs without output pairs take 1, with them 0.
    st.bPassWord = 1;
    ASSERT_TRUE(sb.Init(&st, &set.set, parts));
    EXPECT_EQ(parts[0].uiPassMode, 1u);
    EXPECT_EQ(parts[1].uiPassMode, 0u);
    EXPECT_EQ(parts[2].uiPassMode, 0u);
    // Refreshing: first with the stage dirty, then nothing to do.
    const MUINT32 v = versions;
    ASSERT_TRUE(sb.Update(0));
    EXPECT_EQ(versions, v + 3);
    ASSERT_TRUE(sb.Update(0));
    EXPECT_EQ(versions, v + 3);
}

class FakeResource final : public BinderResource {
public:
    MUINT32 GetFormatCode() override { return format; }
    MUINT32 GetRegisterFormat() override { return registerFormat; }
    MUINT32 GetKind() override { return kind; }
    MUINT32 GetMirror() override { return mirror; }
    MBOOL GetSurfaceAddress(SurfaceAddress* a, MUINT32* attr, MUINT32* levels) override {
        *a = SurfaceAddress::Make(0, 0x4000, 0);
        *attr = attributes;
        *levels = 0x3FF;
        return MTRUE;
    }
    MBOOL GetLocationWords(MUINT32* w1, MUINT32* w2) override {
        *w1 = location[0], *w2 = location[1];
        return hasLocation;
    }
    MBOOL hasLocation = MTRUE;
    MUINT32 location[2] = {0xF0010020, 0x00010010};
    MUINT32 format = 30, registerFormat = 104, kind = 1, mirror = 0, attributes = 0;
};

TEST_F(StageTest, SamplerRefresh) {
    FakeResource tex;
    samplers[2].poResource = &tex;
    samplers[2].iBaseLevel = 0;
    samplers[2].iLevelLimit = 16;
    samplers[2].afLevelOffset[0] = -1.0f;
    samplers[2].afLevelOffset[1] = 16.0f;
    samplers[2].fBias = -17.0f;
    samplers[2].auiAddress[0] = 9;  // treated as 6: the border
    samplers[2].auiAddress[1] = samplers[2].auiAddress[2] = 1;
    samplers[2].aucBorder[2] = samplers[2].aucBorder[3] = 255;  // red and alpha bytes
    samplers[2].bCompare = samplers[2].bCompareEnable = 1;
    samplers[2].uiComparison = 5;
    samplers[2].uiFlags1 = 16;
    AddProgram([](HwProgram& p) {
        p.AppendInstruction(kHwEmptyWord);
        HwPairedInput r = shadertest::Paired(0, 1, 0x40);
        r.m_ucSlot = 2;
        r.m_ucCount = r.m_ucEffectiveCount = 2;
        p.AddPairedInput(r);
    });
    StageBinder sb;
    ASSERT_TRUE(sb.Init(&st, &set.set, parts));
    const SamplerSlot& s = parts[0].aSamplers[0];
    EXPECT_EQ(parts[0].uiSamplerCount, 1u);
    EXPECT_EQ(parts[0].uiUnitCount, 1u);
    EXPECT_EQ(s.uiTextureKind, 1u);  // a two-coordinate 2-D texture
    EXPECT_EQ(s.uiCoordinateMode, 1u);
    EXPECT_EQ(s.uiCoordinateSource, 4u);
    EXPECT_EQ(parts[0].aUnits[0].uiCoordinateCount, 1u);
    ASSERT_TRUE(sb.Update(0));
    // The unit takes the output buffer's address and format.
    EXPECT_EQ(parts[0].aUnits[0].oAddress.Field(), 0x9000u);
    EXPECT_EQ(parts[0].aUnits[0].uiRegisterFormat, 48u);
    EXPECT_EQ(parts[0].aUnits[0].uiFormatBits, 5u);
    EXPECT_EQ(s.oAddress.Field(), 0x4000u);
    EXPECT_EQ(s.oLod.uiMaximum, 511u);
    EXPECT_EQ(s.oLod.uiMinimum, 0u);
    EXPECT_EQ(s.oLod.iBias, -512);
    EXPECT_EQ(s.bBorderTest, 1u);
    EXPECT_EQ(s.auiAddressCode[0], 6u);
    // Format 104: red 1023 x 64 and alpha 762 x 64, low halves.
    EXPECT_EQ(s.auiBorder[0], 65472u);
    EXPECT_EQ(s.auiBorder[3], 48768u);
    EXPECT_EQ(s.uiCompareCode, 6u);
    EXPECT_EQ(s.uiTextureKind, 2u);
    EXPECT_EQ(s.uiAnisotropy, 3u);
    // Early pixel programs take the stage matrix of the sampler's stage.
    BinderStageRecord stages[4] = {};
    stages[2] = {2, {0.5f, -1.0f, 2.0f, 0.001f}};
    st.paStages = stages;
    st.uiStageCount = 4;
    set->m_uiVersion = 0x103;
    ASSERT_TRUE(sb.Init(&st, &set.set, parts));
    ASSERT_TRUE(sb.Update(0));
    EXPECT_EQ(std::vector<MINT32>(s.aiStageMatrix, s.aiStageMatrix + 4), (std::vector<MINT32>{128, 512, -255, 0}));
    // A sampler without a resource fails the refresh.
    samplers[2].poResource = nullptr;
    sb.uiDirty = 1;
    sb.paBinders[0].aSamplers[0].auiAccumulated[1] = 1u << 16;
    EXPECT_FALSE(sb.Update(0));
    // The sign follows the first sampler's mirror answer.
    samplers[2].poResource = &tex;
    tex.mirror = 1;
    sb.paBinders[0].uiFlags |= 1;
    ASSERT_TRUE(sb.Update(1));
    EXPECT_EQ(sb.paBinders[0].afSignPair[0], -1.0f);
}

// The unit's texture kind: 1 plain, 5 a projected fetch (the unit divides
// by q), raised by 2 for an RGB-like resource (kind 1) and by 1 for kind 2
// when the coordinates come from an input.
TEST_F(StageTest, SamplerKindsSayWhetherTheUnitDividesByQ) {
    struct Case {
        MUINT8 fromInput, projected;
        MUINT32 resourceKind, nibble;
    };
    static const Case kCases[] = {
        {0, 0, 1, 1},  // computed coordinates, two of them
        {1, 0, 1, 3},  // interpolated coordinates of an RGB-like texture
        {1, 1, 1, 7},  // the same, projected
        {1, 1, 2, 6},  // projected, a kind-2 resource
        {0, 1, 1, 7},  // projected computed coordinates: four are read
    };
    static Case current;
    FakeResource tex;
    samplers[2].poResource = &tex;
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << "input " << int(c.fromInput) << ", projected " << int(c.projected)
                                        << ", resource kind " << c.resourceKind);
        current = c;
        tex.kind = c.resourceKind;
        set.set.Clear();
        set.set.Init(nullptr, 0);
        AddProgram([](HwProgram& p) {
            p.AppendInstruction(kHwEmptyWord);
            HwPairedInput r = shadertest::Paired(0, 1, 0x40);
            r.m_ucSlot = 2;
            r.m_ucCount = r.m_ucEffectiveCount = 2;
            r.m_ucFlag = current.fromInput;
            r.m_ucFlagB = current.projected;
            p.AddPairedInput(r);
        });
        StageBinder sb;
        ASSERT_TRUE(sb.Init(&st, &set.set, parts));
        EXPECT_EQ(parts[0].aSamplers[0].uiTextureKind, c.nibble);
    }
    // The fixture outlives the local resource.
    samplers[2].poResource = nullptr;
}

// A texture unit reads an image only through its registers: besides the
// address, the texture's location words (width, layout and register
// format in 0x79; height and depth in 0x7A) must reach the unit, or it
// samples an image of one texel in the reset format.
TEST_F(StageTest, ASamplersUnitCarriesItsTexturesSizeLayoutAndFormat) {
    FakeResource tex;
    tex.location[0] = 0xC8010004;  // format 100, tiled, 4 wide
    tex.location[1] = 0x00010003;  // 3 rows, one slice
    samplers[0].poResource = &tex;
    AddProgram([](HwProgram& p) {
        p.AppendInstruction(kHwEmptyWord);
        HwPairedInput r = shadertest::Paired(0, 1, 0x40);
        r.m_ucCount = r.m_ucEffectiveCount = 2;
        p.AddPairedInput(r);
    });
    StageBinder sb;
    ASSERT_TRUE(sb.Init(&st, &set.set, parts));
    ASSERT_TRUE(sb.Update(0));
    HwStateGroup2 unit{};
    unit.Init();
    WriteSamplerUnit(parts[0].aSamplers[0], &unit);
    EXPECT_EQ(unit.oTexture.Field(), 0x4000u);
    EXPECT_EQ(unit.uiReg79, 0xC8010004u);
    EXPECT_EQ(unit.uiReg7A, 0x00010003u);
    EXPECT_NE(unit.uiDirty & 2u, 0u) << "the texture block is sent";
    // A texture with no location to read it by refuses the refresh.
    tex.hasLocation = MFALSE;
    sb.uiDirty = 1;
    sb.paBinders[0].aSamplers[0].auiAccumulated[1] = 1u << 16;
    EXPECT_FALSE(sb.Update(0));
}

TEST_F(StageTest, PixelOutputs) {
    AddProgram([](HwProgram& p) {
        p.AppendInstruction(kHwEmptyWord);
        p.AddOutputDeclaration(8, 100, 0);
    });
    AddProgram([](HwProgram& p) {
        p.AppendInstruction(kHwEmptyWord);
        p.AddOutputPair(20, 22, 0);
        p.AddOutputPair(24, 26, 0xFFFE);  // an output without a target, group 2
        p.AddOutputPair(33, 63, 0xFFFE);  // the depth-and-kill output, group 4
    });
    AddProgram([](HwProgram& p) {
        p.AppendInstruction(kHwEmptyWord);
        p.AddOutputPair(16, 18, 1);
    });
    BinderOutputGroup out{};
    out.uiControl = 0x00000042;
    out.aTargets[0] = {SurfaceAddress::Make(0, 0x5000, 0),
                       OutputFormatBits::kRegisterFormat.Put(119) | OutputFormatBits::kMode.Put(1), 2};
    out.aTargets[1] = {SurfaceAddress::Make(0, 0x6000, 0), OutputFormatBits::kRegisterFormat.Put(52), 0};
    out.aSurfaces[0] = {SurfaceAddress::Make(0, 0x7000, 0), 9};
    const SurfaceAddress control = SurfaceAddress::Make(0, 0x8000, 0), buffer = SurfaceAddress::Make(0, 0x9000, 0);
    st.poOutputGroup = &out;
    st.poOutputControl = &control;
    st.poOutputBuffer = &buffer;
    st.uiOutputBufferFormat = OutputFormatBits::kRegisterFormat.Put(48);
    StageBinder sb;
    ASSERT_TRUE(sb.Init(&st, &set.set, parts));
    ASSERT_TRUE(sb.Update(0));
    // The first program of several gets the control word with bit 28.
    EXPECT_EQ(parts[0].oOutput.uiControl, 0x10000042u);
    EXPECT_EQ(parts[1].oOutput.uiControl, 0x42u);
    // The target's address, format and channel source; the target kind.
    EXPECT_EQ(parts[1].oOutput.aoColour[1].Field(), 0x5000u);
    EXPECT_EQ(parts[1].auiChannel[1], 1u);  // format 119, mode 1
    EXPECT_EQ(sb.paBinders[1].auiTargetKind[1], 1u);
    // The output without a target: channel field 1; the blend bit follows
    // the alternate-buffer bit without the pass-control output bit.
    EXPECT_EQ(parts[1].auiChannel[2], 1u);
    // Register 33's output takes the fifth field, which says that the
    // register holds the depth; group 0 has no output and stays 7.
    EXPECT_EQ(parts[1].auiChannel[4], 1u);
    EXPECT_EQ(parts[1].auiChannel[0], 7u);
    EXPECT_EQ(sb.paBinders[1].bNoTarget, 1u);
    EXPECT_EQ(parts[1].uiBlendBit, 0u);
    // The output declaration of the first program: the output buffer, with
    // the mode field 1.
    EXPECT_EQ(parts[0].oOutput.aoColour[2].Field(), 0x9000u);
    EXPECT_EQ(OutputFormatBits::kMode.Get(parts[0].oOutput.auiColourFormat[2]), 1u);
    EXPECT_EQ(parts[0].oOutput.oObject.Field(), 0x8000u);
    EXPECT_EQ(parts[0].oOutput.aDepth[0].oAddress.Field(), 0x7000u);

    // The alternate-buffer bit: colour slots and the first depth slot take
    // the pass toggle shifted left by 16.
    out.uiFlags = 0x10;
    for (MUINT32 i = 0; i < 3; ++i) sb.paBinders[i].uiFlags |= 1;
    ASSERT_TRUE(sb.Update(1));
    EXPECT_EQ(sb.paBinders[1].uiPassToggle, 0u);
    EXPECT_EQ(sb.paBinders[2].uiPassToggle, 1u);
    EXPECT_EQ(parts[1].oOutput.aoColour[1].Field(), 0u);
    EXPECT_EQ(parts[2].oOutput.aoColour[0].Field(), 0x10000u);
    EXPECT_EQ(parts[2].oOutput.aDepth[0].oAddress.Field(), 0x10000u);
    EXPECT_EQ(parts[1].uiBlendBit, 1u);
    // With the pass-control output bit the blend bit is 1 regardless.
    out.uiFlags = 0;
    st.bPassControlOutput = 1;
    sb.paBinders[1].uiFlags |= 1;
    ASSERT_TRUE(sb.Update(1));
    EXPECT_EQ(parts[1].uiBlendBit, 1u);
    // A missing output-buffer object fails the refresh.
    st.poOutputBuffer = nullptr;
    sb.paBinders[0].uiFlags |= 1;
    EXPECT_FALSE(sb.Update(1));
}

TEST_F(StageTest, VertexOutputs) {
    set->m_ucFlags |= HwProgramSet::kFlagVertexStage;
    AddProgram([](HwProgram& p) {
        p.AppendInstruction(kHwEmptyWord);
        p.AddOutputPair(16, 18, 0xFFC4);  // element index 1
        p.AddOutputPair(20, 22, 0xFFFE);
    });
    const BinderState::OutputElement elements[3] = {{0, 0}, {2, 1}, {3, 17}};
    const SurfaceAddress base = SurfaceAddress::Make(0, 0x100000, 0), depthOut = SurfaceAddress::Make(0, 0x200000, 0);
    st.poLinkOutput = &base;
    st.uiLinkOutputFormat = OutputFormatBits::kRegisterFormat.Put(59);
    st.uiLinkOutputSize = 3 * (16 * 3 + 4) * 64;  // 3 units of 64 per element block
    st.poLinkOutputDepth = &depthOut;
    st.uiLinkOutputDepthWord = 0x55000001u;
    st.paOutputElements = elements;
    st.uiOutputElementCount = 3;
    StageBinder sb;
    ASSERT_TRUE(sb.Init(&st, &set.set, parts));
    ASSERT_TRUE(sb.Update(0));
    const OutputPart& o = parts[0].oOutput;
    // Element 1 at offset 2: base + 2 x 1024 x 3.
    EXPECT_EQ(o.aoColour[0].Field(), 0x100000u + 2 * 1024 * 3);
    EXPECT_EQ(parts[0].auiChannel[0], 1u);  // format 59
    EXPECT_EQ(parts[0].auiChannel[1], 1u);  // the output without a target
    EXPECT_EQ(parts[0].uiBlendBit, 1u);
    EXPECT_EQ(parts[0].auiWriteMode[3], 0u);
    EXPECT_EQ(o.uiControl, 0x22444442u);
    EXPECT_EQ(o.uiModeWord & 0x1F, 0x1Fu);
    // Element 17: the depth output at offset 3, the extra word's top byte 0xB8.
    EXPECT_EQ(o.aDepth[0].oAddress.Field(), 0x200000u + 3 * 1024 * 3);
    EXPECT_EQ(o.aDepth[0].uiExtra, 0xB9000001u);
    EXPECT_EQ(o.aDepth[1].uiExtra, 64u | 1u << 16 | 240u << 24);
    // An output whose element is missing fails the refresh.
    st.uiOutputElementCount = 1;
    sb.paBinders[0].uiFlags |= 1;
    EXPECT_FALSE(sb.Update(1));
}

TEST(BinderOutputs, ChannelSourceAndWriteModes) {
    struct Row {
        MUINT32 f, m, code;
    };
    for (const Row& r :
         {Row{119, 1, 1}, Row{119, 2, 4}, Row{47, 0, 7}, Row{123, 0, 7}, Row{48, 2, 0}, Row{50, 0, 0}, Row{50, 1, 7},
          Row{52, 0, 2}, Row{117, 3, 1}, Row{82, 0, 1}, Row{86, 1, 7}, Row{118, 1, 4}, Row{122, 2, 7}, Row{90, 0, 7}}) {
        EXPECT_EQ(SelectChannelSource(r.f, r.m), r.code) << r.f << "," << r.m;
    }
    ChannelWriteInput in{};
    in.abOpen[0] = in.abOpen[2] = 1;
    in.abNarrow[1] = in.abNarrow[2] = 1;
    in.abMasked[3] = 1;
    in.uiKind = 1;
    MUINT32 codes[4];
    SetChannelWriteModes(in, codes);
    EXPECT_EQ(std::vector<MUINT32>(codes, codes + 4), (std::vector<MUINT32>{3, 1, 3, 0}));
    in.uiKind = 0;
    SetChannelWriteModes(in, codes);
    EXPECT_EQ(std::vector<MUINT32>(codes, codes + 4), (std::vector<MUINT32>{2, 1, 3, 0}));
    in.bOverride = 1;
    SetChannelWriteModes(in, codes);
    EXPECT_EQ(codes[0], 1u);
    in.uiPass = 1;
    SetChannelWriteModes(in, codes);
    EXPECT_EQ(std::vector<MUINT32>(codes, codes + 4), (std::vector<MUINT32>{2, 3, 3, 0}));
    in.uiPass = 0;
    in.uiBlendBits = 1;
    in.uiKind = 2;
    SetChannelWriteModes(in, codes);
    EXPECT_EQ(std::vector<MUINT32>(codes, codes + 4), (std::vector<MUINT32>{1, 1, 1, 0}));
}

}  // namespace
