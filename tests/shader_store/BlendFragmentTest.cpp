// The blending fragment: factor descriptors, the pattern chosen per
// register pair, the destination inputs it asks for and its constants.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "shader/program/BlendFragment.h"
#include "tests/shader_common/AllocatorFixture.h"
#include "tests/shader_store/StoreSupport.h"
#include "testbed/shaderunit/ProgramKit.h"

namespace {

using W = HwInstructionWord;
template <class F, class... A>
MUINT64 Enc(F f, A... a) {
    HwInstructionWord w{};
    f(&w, a...);
    return w.m_ullBits;
}
#define ENC(name, ...) Enc([](HwInstructionWord* w, auto... a) { W::Encode##name(w, a...); }, __VA_ARGS__)

class BlendTest : public ::testing::Test {
protected:
    storetest::LiveAllocator live;
    BlendState s{};
    GenProgramTemplate171 t;
    GeneratorInputMap map{};
    shadertest::ProgramPtr p = shadertest::NewProgram();
    void SetUp() override {
        s.uiEnableMask = 1;
        s.iWindowKind = 0;
    }
    std::vector<MUINT64> Run(MUINT32 bits, MUINT32 fmt = 30, MUINT32 conversion = 0, MUINT32 r = 0) {
        s.uiBits = bits;
        map.Clear();
        EXPECT_TRUE(t.Generate(p.get(), s, r, fmt, conversion, &map));
        std::vector<MUINT64> w;
        for (MUINT32 i = 0; i < t.m_oSlots.SlotCount(); ++i) w.push_back(t.m_oSlots.Slots()[i].m_ullBits);
        return w;
    }
    std::vector<std::pair<MUINT32, MUINT32>> Inputs() const {
        std::vector<std::pair<MUINT32, MUINT32>> v;
        for (auto* n = map.First(); n != nullptr; n = map.Next(n)) v.push_back({n->uiKey, n->oValue});
        return v;
    }
};

// Render target 0, format 30, conversion kind 0: the worked results.
TEST_F(BlendTest, WorkedResults) {
    struct Row {
        MUINT32 src, dst, op, conversion;
        std::vector<MUINT64> words;
    };
    const Row rows[] = {
        {5, 6, 1, 0, {0xA4BFCDC2048C101Cull, 0xA4BFCDC2448D121Cull}},
        {5, 6, 2, 0, {0xA4BFCDF2048C101Cull, 0xA4BFCDF2448D121Cull}},
        {8, 1, 1, 0, {0x9C40BDD206BF901Cull, 0x9C40BDD246BF921Cull}},
        {2, 2, 1, 0, {0xA0404C5FE40C101Cull, 0xA0404C5FE48D121Cull}},
        {1, 1, 1, 0, {0xA020004FE43F901Cull, 0xA020004FE4BF921Cull}},
        {14, 15, 1, 0, {0xB56185420604101Cull, 0xB561C5424684921Cull}},
        {3,
         9,
         1,
         0,
         {ENC(Op1C, 3, 12, 12, 0, 2, 2, 2, 1), ENC(Op2B, 8, 8, 8, 3, 0, 0, 2, 2, 2, 0, 0, 1, 1),
          ENC(Op1C, 2, 13, 13, 0, 2, 2, 2, 1), ENC(Op2B, 9, 9, 9, 2, 0, 0, 2, 2, 2, 0, 0, 1, 1)}},
        {5,
         6,
         1,
         1,
         {ENC(Op20D, 9, 9, 0, 2, 2, 2), ENC(Op20D, 8, 8, 0, 2, 2, 2), 0xA4BFCDC2048C109Cull, 0xA4BFCDC2448D129Cull}},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(Run(BlendState::Pack(r.src, r.dst, r.op), 30, r.conversion), r.words)
            << r.src << "," << r.dst << " op " << r.op << " kind " << r.conversion;
    }
    // 14, 15: blend colour and its complement, and register 29, are bound.
    p = shadertest::NewProgram();
    Run(BlendState::Pack(14, 15, 1));
    EXPECT_EQ(shadertest::ConstantsOf(*p),
              (std::vector<uint32_t>{HwConstantEntry(63544, 6), HwConstantEntry(63545, 7), HwConstantEntry(63546, 8),
                                     HwConstantEntry(63547, 9), HwConstantEntry(63947, 29)}));
}

TEST_F(BlendTest, DestinationInputsAndSpecialOutput) {
    Run(BlendState::Pack(5, 6, 1), 30, 0, 0);
    EXPECT_EQ(Inputs(), (std::vector<std::pair<MUINT32, MUINT32>>{{24, 65516}, {26, 65517}}));
    EXPECT_EQ(t.m_bSpecialOutput, 1u);
    // Destination alpha alone: only the blue-alpha pair, for render target 3.
    s.uiEnableMask = 8;
    Run(BlendState::Pack(8, 1, 1), 30, 0, 3);
    EXPECT_EQ(Inputs(), (std::vector<std::pair<MUINT32, MUINT32>>{{26, 65523}}));
    // Source colour times zero reads nothing.
    Run(BlendState::Pack(3, 1, 1), 30, 0, 3);
    EXPECT_TRUE(Inputs().empty());
    EXPECT_EQ(t.m_bSpecialOutput, 0u);
    // Minimum and maximum read both pairs and write one word per pair.
    Run(BlendState::Pack(2, 2, 4), 30, 0, 3);
    EXPECT_EQ(Inputs().size(), 2u);
    EXPECT_EQ(t.m_oSlots.SlotCount(), 2u);
    EXPECT_EQ(t.m_oSlots.Slots()[0].m_ullBits, ENC(Op25A, 8, 8, 12, 0, 2, 2, 2));
    EXPECT_EQ(t.m_oSlots.Slots()[1].m_ullBits, ENC(Op25A, 9, 9, 13, 0, 2, 2, 2));
}

TEST_F(BlendTest, NothingWithoutBlending) {
    // One, zero, add; the same with separate alpha one, zero, add; blending off.
    for (MUINT32 bits : {BlendState::Pack(2, 1, 1), BlendState::Pack(2, 1, 1, 2, 1, 1, 1), BlendState::Pack(2, 1, 2)}) {
        EXPECT_TRUE(Run(bits).empty());
        EXPECT_TRUE(Inputs().empty());
    }
    s.uiEnableMask = 2;
    EXPECT_TRUE(Run(BlendState::Pack(5, 6, 1)).empty());
    EXPECT_EQ(p->m_ucConstEntryCount, 0u);
    EXPECT_FALSE(GenProgramTemplate171::NeedsBlending(s, 0));
    // Separate alpha that does not pass through still blends.
    s.uiEnableMask = 1;
    s.uiBits = BlendState::Pack(2, 1, 1, 5, 6, 1, 1);
    EXPECT_TRUE(GenProgramTemplate171::NeedsBlending(s, 0));
}

TEST_F(BlendTest, FactorRules) {
    // Source factor 12 overrides the destination factor with one minus source alpha.
    EXPECT_EQ(Run(BlendState::Pack(12, 3, 1)), Run(BlendState::Pack(5, 6, 1)));
    // Formats 13 and 15: source factors 7 and 8 are one and zero and read nothing.
    EXPECT_EQ(Run(BlendState::Pack(7, 2, 1), 13), Run(BlendState::Pack(2, 2, 1), 13));
    EXPECT_FALSE(Run(BlendState::Pack(7, 1, 1), 13).empty());
    EXPECT_TRUE(Inputs().empty());
    EXPECT_EQ(Run(BlendState::Pack(8, 2, 1), 15), Run(BlendState::Pack(1, 2, 1), 15));
    // ... as destination factors they still ask for both pairs.
    Run(BlendState::Pack(2, 7, 1), 13);
    EXPECT_EQ(Inputs().size(), 2u);
    // Equivalence of colour and alpha factors.
    EXPECT_TRUE(GenProgramTemplate171::FactorsEquivalent(3, 5));
    EXPECT_TRUE(GenProgramTemplate171::FactorsEquivalent(17, 19));
    EXPECT_FALSE(GenProgramTemplate171::FactorsEquivalent(3, 6));
    EXPECT_FALSE(GenProgramTemplate171::FactorsEquivalent(9, 5));
    EXPECT_TRUE(GenProgramTemplate171::FactorsEquivalent(14, 14));
    EXPECT_FALSE(GenProgramTemplate171::FactorsEquivalent(14, 20));
}

TEST_F(BlendTest, SeparateAlpha) {
    // Equivalent factors and equal operations: the words of plain blending.
    EXPECT_EQ(Run(BlendState::Pack(5, 6, 1, 5, 6, 1, 1)), Run(BlendState::Pack(5, 6, 1)));
    EXPECT_EQ(Run(BlendState::Pack(3, 9, 1, 5, 7, 1, 1)), Run(BlendState::Pack(3, 9, 1)));
    // Minimum on the alpha side splits the blue-alpha pair into units 29 and 30.
    const std::vector<MUINT64> w = Run(BlendState::Pack(5, 6, 1, 5, 6, 4, 1));
    ASSERT_EQ(w.size(), 3u);
    EXPECT_EQ(w[0], 0xA4BFCDC2048C101Cull);
    EXPECT_EQ(w[1] & 0x1F, 29u);
    EXPECT_EQ(w[1] & ~MUINT64{0x1F}, 0xA4BFCDC2448D121Cull & ~MUINT64{0x1F});
    EXPECT_EQ(w[2], ENC(Op25A, 9, 9, 13, 2, 2, 2, 2));
    // A different alpha factor is emitted on its own.
    const std::vector<MUINT64> v = Run(BlendState::Pack(5, 6, 1, 2, 1, 1, 1));
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[1] & 0x1F, 29u);
    EXPECT_EQ(v[2] & 0x1F, 30u);
    // Different colour and alpha operations that land in the two-word form
    // get one pair of words per half (one operation each).
    const std::vector<MUINT64> g = Run(BlendState::Pack(3, 9, 1, 5, 7, 2, 1));
    ASSERT_EQ(g.size(), 6u);
    EXPECT_EQ(g[3], ENC(Op2B, 9, 9, 9, 2, 0, 1, 2, 2, 2, 0, 0, 1, 1));
    EXPECT_EQ(g[5], ENC(Op3, 9, 9, 9, 2, 0, 2, 2, 2, 2, 0, 0, 1));
}

TEST_F(BlendTest, ConstantsFromPackedAndFloatColour) {
    s.uiPackedColour = 0x80FF0033u;  // bytes 0..3: 0x33, 0x00, 0xFF, 0x80
    t.Prepare(s);
    ProgramConstantBlock b;
    b.Clear();
    t.WriteConstants(&b);
    const auto f = [&](MUINT32 i) { return std::bit_cast<float>(b.auiEntry[i]); };
    // p0..p3 = bytes 3, 2, 1, 0; entries 2..5 = p3, p0, p1, p2.
    EXPECT_FLOAT_EQ(f(2), 0x33 / 255.0f);
    EXPECT_FLOAT_EQ(f(3), 0x80 / 255.0f);
    EXPECT_FLOAT_EQ(f(4), 1.0f);
    EXPECT_FLOAT_EQ(f(5), 0.0f);
    EXPECT_FLOAT_EQ(f(7), 1.0f - 0x80 / 255.0f);
    EXPECT_FLOAT_EQ(f(11), 0x80 / 255.0f);
    // Windowed: the floats, clamped in the second half; NaN clamps to 1.0.
    s.bWindowed = 1;
    s.afColour[0] = 2.0f;
    s.afColour[1] = -1.0f;
    s.afColour[2] = std::nanf("");
    s.afColour[3] = 0.25f;
    t.Prepare(s);
    t.WriteConstants(&b);
    EXPECT_FLOAT_EQ(f(3), 2.0f);
    EXPECT_FLOAT_EQ(f(11), 1.0f);
    EXPECT_FLOAT_EQ(f(12), 0.0f);
    EXPECT_FLOAT_EQ(f(13), 1.0f);
    EXPECT_FLOAT_EQ(f(10), 0.25f);
    EXPECT_FLOAT_EQ(f(14), 0.75f);
    // A window kind above 5 also takes the floats.
    s.bWindowed = 0;
    s.iWindowKind = 6;
    t.Prepare(s);
    EXPECT_FLOAT_EQ(t.m_afParam[3], 0.25f);
}

TEST_F(BlendTest, ConversionKindMovesTheConstantBindings) {
    Run(BlendState::Pack(14, 15, 1), 30, 1);
    EXPECT_EQ(shadertest::ConstantsOf(*p),
              (std::vector<uint32_t>{HwConstantEntry(63548, 6), HwConstantEntry(63549, 7), HwConstantEntry(63550, 8),
                                     HwConstantEntry(63551, 9), HwConstantEntry(63947, 29)}));
}

TEST_F(BlendTest, SecondColourFlag) {
    Run(BlendState::Pack(16, 6, 1));
    EXPECT_EQ(t.m_bSecondColour, 1u);
    Run(BlendState::Pack(5, 6, 1));
    EXPECT_EQ(t.m_bSecondColour, 0u);
}

}  // namespace
