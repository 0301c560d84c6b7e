// The link step's fragments: template 176 in its two forms and template
// 177 with its plane loop, component sequences, tails and bindings.
#include <gtest/gtest.h>

#include "shader/program/LinkFragments.h"
#include "tests/shader_common/AllocatorFixture.h"
#include "testbed/shaderunit/ProgramKit.h"

namespace {

// Compares the instruction words and constant bindings that templates 176 and 177 generate for the
// link step with literal encodings. A test calls a Generate method, which fills the template's
// slot list, reads the list back through Words, and in several cases calls Emit to add the result
// to a fresh program. Emit works on the slots left by the latest Generate, so the order of the two
// calls matters. For template 177 the tests pass the same parameter block to both, since it
// decides words and constants alike.
class LinkFragmentTest : public shadertest::WithAllocator {
protected:
    static std::vector<MUINT64> Words(const GenProgramTemplate& t) {
        std::vector<MUINT64> w;
        for (MUINT32 i = 0; i < t.m_oSlots.SlotCount(); ++i) w.push_back(t.m_oSlots.Slots()[i].m_ullBits);
        return w;
    }
    static MUINT64 Encoded(void (*f)(HwInstructionWord*)) {
        HwInstructionWord w{};
        f(&w);
        return w.m_ullBits;
    }
};

// One template object is reused for four generations. The exact sizes 13, 11, 14 and 12 show that
// a Generate call starts the slot list afresh instead of appending.
TEST_F(LinkFragmentTest, Template176Forms) {
    GenProgramTemplate176 t;
    t.GenerateA(12, 6, 0);
    std::vector<MUINT64> a = Words(t);
    ASSERT_EQ(a.size(), 13u);
    EXPECT_EQ(a[8], 0xB041415FE083801Cull);
    EXPECT_EQ(a[11], 0xB041800FE1041A1Dull);
    EXPECT_EQ(a[12], 0xAE9FCFDFFFC0181Cull);
    HwInstructionWord w{};
    HwInstructionWord::EncodeOp20B(&w, 13, 0, 2, 0, 0, 0);
    EXPECT_EQ(a[7], w.m_ullBits);
    HwInstructionWord::EncodeOp24A(&w, 0, 0);
    EXPECT_EQ(a[9], w.m_ullBits);
    // Without the prefix pair: two words fewer, the rest unchanged.
    t.GenerateA(12, 6, 1);
    std::vector<MUINT64> b = Words(t);
    ASSERT_EQ(b.size(), 11u);
    // Removing entries 9 and 10 from the long form must give the short form exactly, so the two
    // words after the pair move down with their bits intact.
    a.erase(a.begin() + 9, a.begin() + 11);
    EXPECT_EQ(a, b);

    t.GenerateB(12, 14, 6, 0);
    const std::vector<MUINT64> c = Words(t);
    ASSERT_EQ(c.size(), 14u);
    HwInstructionWord::EncodeOp24A(&w, 6, 6);
    EXPECT_EQ(c[0], w.m_ullBits);
    EXPECT_EQ(c[7], 0xB041415FE303821Cull);
    EXPECT_EQ(c[9], 0xB041800FE384041Dull);
    EXPECT_EQ(c[12], 0xAE9FCFDFFFC61C1Cull);
    EXPECT_EQ(c[13], 0xA29FFF1FFFC71E1Cull);
    t.GenerateB(12, 14, 6, 1);
    EXPECT_EQ(Words(t).size(), 12u);

    shadertest::ProgramPtr p = shadertest::NewProgram();
    t.Emit(p.get());
    EXPECT_EQ(p->m_uiWordCount, 12u);
    // Bits 0, 2 and 4 must be in the mask; other bits may be set as well.
    EXPECT_EQ(p->m_ullTempMask & 0x15, 0x15u);
    EXPECT_EQ(shadertest::ConstantsOf(*p),
              (std::vector<uint32_t>{HwConstantEntry(63680, 5), HwConstantEntry(63681, 6), HwConstantEntry(63678, 7),
                                     HwConstantEntry(63679, 8), HwConstantEntry(63946, 2), HwConstantEntry(63714, 32),
                                     HwConstantEntry(63716, 33)}));
}

TEST_F(LinkFragmentTest, Template177Minimal) {
    GenProgramTemplate177 t;
    const LinkFragmentParams R{};
    t.Generate(16, 12, 4, 70, 8, R);
    // Words 5 to 8 are row 15 of the DotSequence table, the four-component sequence for the same
    // register 12.
    const std::vector<MUINT64> expected = {0xA280730FFFFFA01Cull, 0xA02281DFE6BF821Cull, 0xA022C1DFE6BF841Cull,
                                           0x8C01CD104610061Cull, 0x8C01CDD08603063Cull, 0x9001405FE601805Cull,
                                           0x9001405FE681825Cull, 0xADA04C000080041Dull, 0xAF46C07081BF861Cull,
                                           0xAC8041C0DFFFA01Cull};
    EXPECT_EQ(Words(t), expected);
    shadertest::ProgramPtr p = shadertest::NewProgram();
    t.Emit(p.get(), R);
    EXPECT_EQ(p->m_uiWordCount, 10u);
    EXPECT_EQ(shadertest::ConstantsOf(*p).size(), 6u);
}

// Every component mask of the dot sequence, against the expected words for r = 12.
TEST_F(LinkFragmentTest, DotSequence) {
    // The index is the component mask. Bits 0 and 1 share one leading word, bits 2 and 3 another;
    // a combining word joins in once two or more bits are set, and a closing word ends the
    // sequence. Mask 1 thus takes 2 words, mask 3 takes 3 because its bits share a leading word,
    // and mask 5 takes 4.
    const std::vector<MUINT64> rows[16] = {
        {},
        {0x9001405FE601805Dull, 0xAF46C07001BF861Cull},
        {0x9001405FE601805Eull, 0xAF46C37001BF861Cull},
        {0x9001405FE601805Cull, 0xAC3FC0C0003F841Dull, 0xAF46C07081BF861Cull},
        {0x9001405FE681825Dull, 0xAF46C07041BF861Cull},
        {0x9001405FE601805Dull, 0x9001405FE681825Dull, 0xAC3FC00000BF841Dull, 0xAF46C07081BF861Cull},
        {0x9001405FE601805Eull, 0x9001405FE681825Dull, 0xAC3FC30000BF841Dull, 0xAF46C07081BF861Cull},
        {0x9001405FE601805Cull, 0x9001405FE681825Dull, 0xAC5FCCC00001041Dull, 0xAF46C07081BF861Cull},
        {0x9001405FE681825Eull, 0xAF46C37041BF861Cull},
        {0x9001405FE601805Dull, 0x9001405FE681825Eull, 0xAC3FC0C000BF841Dull, 0xAF46C07081BF861Cull},
        {0x9001405FE601805Eull, 0x9001405FE681825Eull, 0xAC3FC3C000BF841Dull, 0xAF46C07081BF861Cull},
        {0x9001405FE601805Cull, 0x9001405FE681825Eull, 0xAC5FCCF00001041Dull, 0xAF46C07081BF861Cull},
        {0x9001405FE681825Cull, 0xAC3FC0C040BF841Dull, 0xAF46C07081BF861Cull},
        {0x9001405FE601805Dull, 0x9001405FE681825Cull, 0xAC5FCC300081041Dull, 0xAF46C07081BF861Cull},
        {0x9001405FE601805Eull, 0x9001405FE681825Cull, 0xAC5FCF300081041Dull, 0xAF46C07081BF861Cull},
        {0x9001405FE601805Cull, 0x9001405FE681825Cull, 0xADA04C000080041Dull, 0xAF46C07081BF861Cull},
    };
    GenProgramTemplate177 t;
    for (MUINT32 m = 0; m < 16; ++m) {
        // EmitDotSequence appends, unlike Generate, so the list has to be emptied before each
        // mask.
        t.m_oSlots.Reset();
        t.EmitDotSequence(12, m | 0x30);  // only the low four bits count
        EXPECT_EQ(Words(t), rows[m]) << m;
    }
    // Another register changes only the partial words' SrcB.
    t.m_oSlots.Reset();
    t.EmitDotSequence(4, 5);
    const std::vector<MUINT64> w = Words(t);
    // For register 4 the two leading words read 8 and 10, that is 2 x 4 and 2 x 4 + 2, while the
    // combining word is the one listed for register 12.
    EXPECT_EQ(GetHwField(w[0], HwField::SrcB), 8u);
    EXPECT_EQ(GetHwField(w[1], HwField::SrcB), 10u);
    EXPECT_EQ(w[2], rows[5][2]);
}

TEST_F(LinkFragmentTest, Template177Planes) {
    GenProgramTemplate177 t;
    LinkFragmentParams R{};
    R.uiPlaneMask = 0b100100;  // planes 2 and 5: j = 0 and 1
    R.bExtraWord = 1;
    t.Generate(16, 12, 4, 70, 8, R);
    std::vector<MUINT64> w = Words(t);
    // Ten base words, one extra word at index 5, then four words per plane: the first plane at 6
    // to 9, the second at 10 to 13.
    ASSERT_EQ(w.size(), 10u + 1 + 8);
    EXPECT_EQ(w[5], 0x8C01CF134683067Cull);
    const std::vector<MUINT64> first = {0xAD630C01023F821Dull, 0xADC34C0FE281041Dull, 0xAFDFC1109FFF817Cull,
                                        0xA2C63C7FE1BF8600ull};
    EXPECT_EQ(std::vector<MUINT64>(w.begin() + 6, w.begin() + 10), first);
    // The second plane: SrcE 14 and 15, the same register 24 with bit 41.
    EXPECT_EQ(GetHwField(w[10], HwField::SrcE), 14u);
    EXPECT_EQ(GetHwField(w[11], HwField::SrcE), 15u);
    EXPECT_EQ(w[13], 0xA2C63C7FE1BF8600ull | MUINT64{1} << 41);
    shadertest::ProgramPtr p = shadertest::NewProgram();
    t.Emit(p.get(), R);
    const std::vector<uint32_t> c = shadertest::ConstantsOf(*p);
    const auto has = [&](MUINT32 value, MUINT32 reg) {
        return std::find(c.begin(), c.end(), HwConstantEntry(value, reg)) != c.end();
    };
    // Constants and registers follow j, the plane's place among the set bits, not its number:
    // plane 5 is j = 1 and gets 63684 + 2 = 63686 in register 12 + 2 = 14. Register 24 is bound
    // once for both planes, hence 2 x 2 + 1 = 5 more bindings.
    EXPECT_TRUE(has(63684, 12) && has(63685, 13) && has(63702, 24) && has(63686, 14) && has(63687, 15));
    EXPECT_EQ(c.size(), 6u + 5);

    // The eight-word form: eight words per plane, register 28 bound per two planes.
    R.bEightWordForm = 1;
    R.uiPlaneMask = 1;
    R.bExtraWord = 0;
    t.Generate(16, 12, 4, 70, 8, R);
    w = Words(t);
    ASSERT_EQ(w.size(), 10u + 8);
    const std::vector<MUINT64> eight = {0xA027000FE43F801Dull, 0xAD631C11023F821Cull, 0xAC3FC0C002BF801Dull,
                                        0xADC35C1FE281041Cull, 0xAFDFC310803F817Cull, 0xA2C63C7FE1BF8610ull,
                                        0xAFFFF000803F817Cull, 0xA2C6FC7FE1BF8600ull};
    EXPECT_EQ(std::vector<MUINT64>(w.begin() + 5, w.begin() + 13), eight);
    p = shadertest::NewProgram();
    t.Emit(p.get(), R);
    EXPECT_EQ(shadertest::ConstantsOf(*p).size(), 6u + 4);

    // Skipping with the keep flag clear drops the extra word and the planes,
    // and Emit binds no plane constants.
    R.bSkipPlanes = 1;
    R.bExtraWord = 1;
    // Six planes are requested, still in the eight-word form, so a plane that slipped through
    // would add 8 words to the expected 10.
    R.uiPlaneMask = 0x3F;
    t.Generate(16, 12, 4, 70, 8, R);
    EXPECT_EQ(Words(t).size(), 10u);
    p = shadertest::NewProgram();
    t.Emit(p.get(), R);
    EXPECT_EQ(shadertest::ConstantsOf(*p).size(), 6u);
    // With the keep flag the extra word stays, the planes do not.
    R.bKeep = 1;
    t.Generate(16, 12, 4, 70, 8, R);
    EXPECT_EQ(Words(t).size(), 11u);
}

TEST_F(LinkFragmentTest, Template177Tails) {
    GenProgramTemplate177 t;
    LinkFragmentParams R{};
    R.uiSecondMask = 0x100;  // the low byte is 0: no second sequence
    R.bOutputForm = 1;
    t.Generate(16, 12, 4, 70, 8, R);
    std::vector<MUINT64> w = Words(t);
    // The output form puts two words in place of the single closing word: 10 - 1 + 2 = 11.
    ASSERT_EQ(w.size(), 11u);
    EXPECT_EQ(w[9], 0xAC824100DFFF821Cull);
    EXPECT_EQ(w[10], 0xAC9FCD005FE3201Cull);
    R.bOutputForm = 0;
    R.bSecondOutput = 1;
    R.uiSecondMask = 2;
    t.Generate(16, 12, 4, 70, 8, R);
    w = Words(t);
    // The low byte is now 2, so a second sequence is emitted. DotSequence lists two words for mask
    // 2, which fits 10 + 2 = 12 and leaves the closing word last.
    ASSERT_EQ(w.size(), 12u);
    EXPECT_EQ(w[11], 0xAC824100DFFFA01Cull);
}

}  // namespace
