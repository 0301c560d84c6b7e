// The built-in programs' words and state, the colour program's tails stage
// by stage, and the allocation of temporaries.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "WDDM/Builtin/BuiltinColorProgram.h"
#include "tests/builtin/WordList.h"
#include "shader/hw/HwWordForm.h"

namespace {

// Each test gets its own five programs, so a test may change one freely. The && chain stops at the
// first Init that fails, and a fatal failure in SetUp keeps the test body from running on a
// program that is not ready.
struct Programs : ::testing::Test {
    BuiltinBlitProgram blit;
    BuiltinColorProgram colour;
    BuiltinDepthProgramA depthA;
    BuiltinDepthProgramB depthB;
    BuiltinSubSurfaceProgram sub;
    void SetUp() override { ASSERT_TRUE(blit.Init() && colour.Init() && depthA.Init() && depthB.Init() && sub.Init()); }
};

TEST_F(Programs, CommonInitialisationBindsZeroOneAsRegister16) {
    BuiltinProgram& p = depthA;
    ASSERT_EQ(p.ConstantCount(), 1u);
    EXPECT_EQ(p.ConstantRegister(0), 16u);
    EXPECT_EQ(p.State().g4.aVectorConstant[0].usHeader & 1, 0);
    EXPECT_EQ(p.ConstantData(0)[0], 0.0f);
    EXPECT_EQ(p.ConstantData(0)[1], 1.0f);
    Vec2f v(1.0f, 2.0f);
    // Init left one binding, on register 16. These four follow it, so the sixth binding returns 16
    // + 5 = 21.
    for (int i = 0; i < 4; ++i) p.AddConstant(&v, 0);
    EXPECT_EQ(p.AddConstant(&v, 0), 21u) << "five bindings before it";
    // The four units point at the record's unit parts, numbered.
    for (MUINT32 u = 0; u < 4; ++u) {
        // The record holds pointers into itself, so a bytewise copy of it would still point at the
        // units of the record it was copied from.
        EXPECT_EQ(blit.State().g4.apUnit[u], &blit.State().units[u]);
        EXPECT_EQ(blit.State().units[u].uiUnit, u);
        EXPECT_EQ(blit.State().aux[u].uiUnit, u);
    }
    EXPECT_EQ(blit.State().g6.uiInUse, 0x791u);
    EXPECT_EQ(blit.State().g6.uiRegAE, 0u);
    EXPECT_EQ(blit.State().g6.uiRegC4, 0x40004000u);
}

TEST_F(Programs, FixedProgramWords) {
    EXPECT_EQ(blit.InstructionCount(), 80u);
    EXPECT_EQ(blit.ConstantCount(), 1u);
    for (MUINT32 i = 0; i < 80; ++i) EXPECT_EQ(blit.Word(i), kBlitProgramWords[i]) << i;
    // The zero words are also named by position, so this check does not rest on the table alone.
    for (MUINT32 i : {2u, 3u, 14u, 15u, 26u, 27u, 39u, 40u, 70u, 74u, 79u}) EXPECT_EQ(blit.Word(i), 0u) << i;
    BuiltinBlitProgram b;
    ASSERT_TRUE(b.Init());
    // Clearing words 6 to 11 first makes sure that the values read below come from EmitBlock and
    // are not left over from Init.
    for (MUINT32 i = 6; i < 12; ++i) b.SetWord(i, 0);
    // The return value is the index just past the block: six words starting at 6 end at 11, so the
    // next free word is 12.
    EXPECT_EQ(b.EmitBlock(6, 10, 11), 12u);
    EXPECT_EQ(b.Word(6), 0xA2DEB14FE2BF861Cull);
    EXPECT_EQ(b.Word(7), 0xA2DEB14FE2FF871Cull);
    // Of the three words compared here, this is the one with bit 62 set.
    EXPECT_EQ(b.Word(8), 0xE2DE817FE63F881Cull) << "the marker on the block's third word";

    // In both arrays bit 62 is set in the first word and clear in the other three. The depth words
    // after it step by 0x200: 0x931C, 0x951C, 0x971C in the low bits.
    const MUINT64 depth[4] = {0xEE9FC31FFFFF911C, 0xAE9FC31FFFFF931C, 0xAE9FC31FFFFF951C, 0xAE9FC31FFFFF971C};
    const MUINT64 subWords[4] = {0xE01FC00FFFFF8000, 0xA01FC00FFFFF8000, 0xA01FC00FFFFF8000, 0xA01FC00FFFFF8000};
    for (MUINT32 i = 0; i < 4; ++i) {
        EXPECT_EQ(depthA.Word(i), depth[i]);
        EXPECT_EQ(depthB.Word(i), depth[i]) << "the depth programs differ in state only";
        EXPECT_EQ(sub.Word(i), subWords[i]);
    }
}

TEST_F(Programs, SmallProgramState) {
    struct Row {
        // The base pointer lets one loop walk three program types. The columns are matched to
        // state fields by the checks below: raster5 is uiRegA8, raster6 is uiRegA9, bounds is
        // uiRegAB, output8 is uiRegEFPart, shading2 is g4.uiInUse and shading4 is g4.uiReg88.
        BuiltinProgram* p;
        MUINT32 raster5, raster6, bounds, control, output8, shading2, shading4, constants;
    };
    const Row rows[] = {
        {&depthA, 0x1F, 0x08FFFF00u, 0, 0xE0000600u, 0x20004000u, 3, 0, 1},
        {&depthB, 0x1241F, 0x08FFFF00u, 0, 0xC0000600u, 0xC0004000u, 3, 0x01000000u, 1},
        {&sub, 0x1C, 0, 0xFFFFFFFFu, 0xC0000600u, 0xC0004000u, 7, 0x01000000u, 2},
    };
    // Literals inside the loop are values the three programs share; what differs between them
    // comes from the row.
    for (const Row& r : rows) {
        HwStateRecordWithParts& s = r.p->State();
        EXPECT_EQ(s.g6.uiInUse, 0x27D1u);
        EXPECT_EQ(s.g6.uiRegA8, r.raster5);
        EXPECT_EQ(s.g6.uiRegA9, r.raster6);
        EXPECT_EQ(s.g6.uiRegAB, r.bounds);
        EXPECT_EQ(s.g6.uiRegAE, 0x22444442u);
        // The control word is stored in two places, here and in g1.uiRegF0 below, so code that
        // changes one has to change the other.
        EXPECT_EQ(s.g6.uiRegF0Part, r.control) << "repeats the control word";
        EXPECT_EQ(s.g6.uiRegEFPart, r.output8);
        EXPECT_EQ(s.g1.uiRegF0, r.control);
        EXPECT_EQ(s.g4.uiInUse, r.shading2);
        EXPECT_EQ(s.g4.uiReg88, r.shading4);
        EXPECT_EQ(s.g4.uiReg89, 0x10007FF8u);
        EXPECT_EQ(s.g4.uiProgramId, 0xFAFAu);
        EXPECT_EQ(r.p->InstructionCount(), 4u);
        EXPECT_EQ(r.p->ConstantCount(), r.constants);
        for (MUINT32 u = 0; u < 4; ++u) EXPECT_EQ(s.aux[u].uiReg79, 0xCC010001u);
    }
    // The sub-surface program's constants start at register 0, where those of the depth and colour
    // programs start at 16.
    EXPECT_EQ(sub.ConstantRegister(0), 0u);
    EXPECT_EQ(sub.ConstantRegister(1), 1u);
    // The binding holds the address of the member, not a copy. A later change of m_oParam1 is seen
    // without binding again, and the program object has to stay in place while the binding is
    // used.
    EXPECT_EQ(sub.ConstantData(1), &sub.m_oParam1.x);
}

TEST(Temporaries, StartAndSkips) {
    // exA and exB are codes the allocator must leave out. 99 lies above the highest code, 33, and
    // so excludes nothing.
    struct Case {
        MINT32 layout;
        MUINT32 samples, count, exA, exB;
        std::vector<MUINT32> codes;
    };
    // Layout and sample count decide where the codes start: layout 7 starts at 4 for one sample
    // and at 8 for two. The row of twelve runs from 20 to 33 without 24 and 26. In the row that
    // excludes 10 and 11, the codes start at 12.
    const Case cases[] = {
        {2, 2, 3, 99, 99, {20, 21, 22}},
        {7, 1, 3, 99, 99, {4, 5, 6}},
        {7, 2, 3, 99, 99, {8, 9, 10}},
        {7, 3, 3, 99, 99, {8, 10, 12}},
        {2, 2, 12, 99, 99, {20, 21, 22, 23, 25, 27, 28, 29, 30, 31, 32, 33}},
        {2, 1, 3, 10, 11, {12, 13, 14}},
        {3, 1, 2, 99, 99, {8, 9}},
        {4, 2, 2, 99, 99, {12, 13}},
        {0, 1, 2, 0, 2, {4, 5}},
    };
    for (const Case& c : cases) {
        BuiltinColorProgram p;
        ASSERT_TRUE(p.Init());
        // Init sets the source layout to 7, so the case's layout has to be written after it.
        p.m_iSourceLayout = c.layout;
        p.SetSourceCount(c.samples);
        MUINT32 out[16] = {};
        ASSERT_TRUE(p.AllocateTemporaries(out, c.count, c.exA, c.exB)) << c.layout << " " << c.samples;
        EXPECT_EQ(std::vector<MUINT32>(out, out + c.count), c.codes) << c.layout << " " << c.samples;
    }
    // Every code up to 33 is a possible temporary; the thirteenth from 20 is not.
    BuiltinColorProgram p;
    ASSERT_TRUE(p.Init());
    p.m_iSourceLayout = 2;
    p.SetSourceCount(2);
    MUINT32 out[16];
    // From 20 to 33 there are 14 codes, and two of them are skipped, so 12 is the most this layout
    // can give and a request for 13 is refused. A request for none succeeds.
    EXPECT_FALSE(p.AllocateTemporaries(out, 13, 99, 99));
    EXPECT_TRUE(p.AllocateTemporaries(out, 0, 99, 99));
}

// ---------------------------------------------------------------------------
// The colour program

TEST_F(Programs, ColourPrefix) {
    EXPECT_EQ(colour.InstructionCount(), 56u);
    EXPECT_EQ(colour.ConstantCount(), 6u);
    // The mode constant is the sixth and last prefix binding: 16 + 5 = 21.
    EXPECT_EQ(colour.m_uiModeConstRegister, 21u);
    const std::vector<MUINT64> first = Words("E0840C1FFFC02D1D A0840C1FFFC12D1E 0 0 EE1FFC181E62041C AE1FFC185E62851C");
    for (MUINT32 i = 0; i < first.size(); ++i) EXPECT_EQ(colour.Word(i), first[i]);
    EXPECT_EQ(colour.Word(52), 0xF56445400609AD1Dull);
    EXPECT_EQ(colour.Word(53), 0xB5648540468A2D1Eull);
    // Constants 1 to 4 are bound to elements 7 to 10 of the array, by address.
    for (MUINT32 i = 1; i <= 4; ++i) EXPECT_EQ(colour.ConstantData(i), &colour.m_aoBlitConst[6 + i].x);
    EXPECT_EQ(colour.ConstantRegister(5), 21u);
    // The float member carries the bit pattern of the integer 8192. Read as a float that is a tiny
    // denormal, not 8192.0f, so storing the number by conversion would fail here.
    EXPECT_EQ(colour.m_aoStageConst[3].x, __builtin_bit_cast(float, 8192u)) << "integers";
    EXPECT_EQ(colour.State().g1.uiRegEF, 0x08000055u);
    EXPECT_EQ(colour.m_iSourceLayout, 7);
    EXPECT_EQ(colour.m_iDestLayout, 7);
}

// Cases fill these fields by position, so their order matters. A destination layout left out is 7,
// the value Init sets.
struct TailCase {
    const char* name;
    std::vector<MUINT32> stages;
    MUINT32 samples = 1;
    MUINT32 roundMask = 0;
    // Four 3-bit component choices, lowest first. 0x0A3 reads as 3, 4, 2, 0.
    MUINT32 selector = 0;
    MINT32 destLayout = 7;
};

// Call this on a program after Init. Stages are only switched on here, so a reused program would
// keep its earlier ones.
void Select(BuiltinColorProgram& p, const TailCase& c) {
    for (MUINT32 s : c.stages) p.SetStage(s, true);
    p.SetSourceCount(c.samples);
    p.m_uiRoundMask = c.roundMask;
    // Both parameters get the same selector, so a case need not know which one its stage reads.
    p.m_uiStageParamA = p.m_uiStageParamB = c.selector;
    p.m_iDestLayout = c.destLayout;
    // BuildTail leaves a clean tail untouched. The fields above are written directly, so the mark
    // is set by hand to make the new selection take effect.
    p.m_bTailDirty = 1;
}

TEST(ColourTail, ExampleWords) {
    struct Row {
        const char* name;
        const char* words;
    };
    // Expected words are paired with the cases by index alone. The assertion below guards the
    // number of rows but not their order, which is why a failure prints both names.
    static const Row kRows[] = {
#include "TailRows.inc"
    };
    const TailCase cases[] = {
        {"output only", {kStageFillTail}},
        {"average", {kStageAverage}},
        {"round", {kStageRound}, 1, 15},
        {"bias", {kStageBias}},
        {"swizzle", {kStageSwizzleA}, 1, 0, 0x0A3},
        {"sign fix", {kStageSignFix}},
        {"sign fix and round", {kStageSignFix, kStageRound}, 1, 15},
        {"half clamp", {kStageHalfClamp}},
        {"luma", {kStageLuma}},
        {"scale pair", {kStageScale}},
        {"output variant", {kStageOutputVariant}},
        {"planar output 4", {kStageFillTail}, 1, 0, 0, 4},
        {"planar output 5", {kStageFillTail}, 1, 0, 0, 5},
        {"output variant with scale", {kStageOutputVariant, kStageOutputScale}},
        {"mode word", {kStageModeWord}},
        {"colour key", {kStageColorKey}},
        {"average, two samples", {kStageAverage}, 2},
        {"swizzle, two samples", {kStageSwizzleA}, 2, 0, 0x0A3},
        {"sign fix, two samples", {kStageSignFix}, 2},
    };
    static_assert(sizeof kRows / sizeof kRows[0] == sizeof cases / sizeof cases[0]);
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        BuiltinColorProgram p;
        ASSERT_TRUE(p.Init());
        Select(p, cases[i]);
        ASSERT_TRUE(p.BuildTail(0)) << cases[i].name;
        // The tail starts at word 56, right after the fixed prefix.
        EXPECT_EQ(ProgramWords(p, 56), Words(kRows[i].words)) << cases[i].name << " / " << kRows[i].name;
        EXPECT_EQ(p.m_bTailDirty, 0u);
    }
}

TEST(ColourTail, CountsConstantsAndControl) {
    struct Case {
        TailCase c;
        MUINT32 words, constants, control;
    };
    // Words and constants are totals that include the prefix's 56 and 6, so "average" adds 4 words
    // and 1 constant. Swizzles 2301 and 3210 keep each pair's components together and need 60
    // words; 2103 mixes the pairs and needs 62. In the control word, bits 16 to 23 hold 0x38,
    // which is 56, the tail's first word.
    const Case cases[] = {
        {{"average", {kStageAverage}}, 60, 7, 0xC0380000u},
        {{"average, two", {kStageAverage}, 2}, 62, 7, 0xC0380000u},
        {{"half clamp", {kStageHalfClamp}}, 69, 9, 0xC0380000u},
        {{"luma", {kStageLuma}}, 63, 8, 0xC0380000u},
        {{"colour key", {kStageColorKey}}, 61, 8, 0xC1380000u},
        {{"bias", {kStageBias}}, 62, 6, 0xC1380000u},
        {{"swizzle 2301", {kStageSwizzleA}, 1, 0, 2 | 3 << 3 | 0 << 6 | 1 << 9}, 60, 6, 0xC0380000u},
        {{"swizzle 3210", {kStageSwizzleA}, 1, 0, 3 | 2 << 3 | 1 << 6 | 0 << 9}, 60, 6, 0xC0380000u},
        {{"swizzle 2103", {kStageSwizzleA}, 1, 0, 2 | 1 << 3 | 0 << 6 | 3 << 9}, 62, 6, 0xC0380000u},
    };
    for (const Case& k : cases) {
        BuiltinColorProgram p;
        ASSERT_TRUE(p.Init());
        Select(p, k.c);
        ASSERT_TRUE(p.BuildTail(0)) << k.c.name;
        EXPECT_EQ(p.InstructionCount(), k.words) << k.c.name;
        EXPECT_EQ(p.ConstantCount(), k.constants) << k.c.name;
        EXPECT_EQ(p.State().g1.uiRegF0, k.control) << k.c.name;
        for (MUINT32 i = 0; i < 6; ++i) EXPECT_EQ(p.ConstantRegister(i), 16 + i) << "the prefix bindings stay";
    }
    // The swizzle (2, 3, 0, 1) only exchanges the pair: the output reads 2, then 0.
    BuiltinColorProgram p;
    ASSERT_TRUE(p.Init());
    Select(p, {"swap", {kStageSwizzleA}, 1, 0, 2 | 3 << 3 | 0 << 6 | 1 << 9});
    ASSERT_TRUE(p.BuildTail(0));
    EXPECT_EQ(GetHwField(p.Word(56), HwField::SrcA), 2u);
    EXPECT_EQ(GetHwField(p.Word(57), HwField::SrcA), 0u);
}

TEST(ColourTail, WithoutStagesOnlyTheControlChanges) {
    BuiltinColorProgram p;
    ASSERT_TRUE(p.Init());
    const MUINT32 before = p.InstructionCount();
    ASSERT_TRUE(p.BuildTail(40));
    // The argument shows up in bits 16 to 23: 40 is 0x28 here, and 36 is 0x24 below.
    EXPECT_EQ(p.State().g1.uiRegF0, 0xC0280400u);
    ASSERT_TRUE(p.BuildTail(36));
    EXPECT_EQ(p.State().g1.uiRegF0, 0xC1240400u);
    EXPECT_EQ(p.InstructionCount(), before);
    // A clean tail is kept as it is.
    Select(p, {"average", {kStageAverage}});
    ASSERT_TRUE(p.BuildTail(0));
    // The planted word would be overwritten by a rebuild, so finding it again after the second
    // call shows that nothing was emitted.
    p.SetWord(56, 0x1234);
    ASSERT_TRUE(p.BuildTail(0));
    EXPECT_EQ(p.Word(56), 0x1234u);
}

TEST(ColourTail, StagesRefuseWithoutRoom) {
    BuiltinColorProgram p;
    ASSERT_TRUE(p.Init());
    Select(p, {"gamma", {kStageGamma}});
    for (float& g : p.m_afGammaExponent) g = 1.0f / 2.4f;
    // 19 constant pairs do not fit after 46 bindings.
    Vec2f v(0.0f, 0.0f);
    // The saved count and the real number of bindings are raised together. From 46, nineteen pairs
    // would need 46 + 19 = 65 bindings.
    p.m_uiSavedConstantCount = 46;
    for (MUINT32 i = p.ConstantCount(); i < 46; ++i) p.AddConstant(&v, 0);
    EXPECT_FALSE(p.BuildTail(0));
    // The 46 bindings are still there, yet the build now succeeds: the tail's constants are
    // counted from the saved count, 6 + 19 = 25.
    p.m_uiSavedConstantCount = 6;
    // Marked again so that the last call really builds, whatever state the refused one left.
    p.m_bTailDirty = 1;
    EXPECT_TRUE(p.BuildTail(0));
}

}  // namespace
