// The three generated program fragments of the software shader execution:
// the alpha-discard fragment (2604), the second-colour output (178) and the
// two-variant comparison fragment (222), by their words, constants, register
// marks and bindings.
#include <gtest/gtest.h>

#include <vector>

#include "shader/program/FixedFragments.h"
#include "shader/sw/SwProgramTemplates.h"
#include "tests/shader_common/AllocatorFixture.h"

namespace {

std::vector<MUINT64> Words(const GenProgramTemplate& t) {
    std::vector<MUINT64> w;
    for (MUINT32 i = 0; i < t.m_oSlots.SlotCount(); ++i) w.push_back(t.m_oSlots.Slots()[i].m_ullBits);
    return w;
}

MUINT32 Field(MUINT64 w, HwField f) { return GetHwField(w, f); }

class TemplateTest : public shadertest::WithAllocator {
protected:
    void SetUp() override {
        WithAllocator::SetUp();
        program = HwProgram::Create();
        ASSERT_NE(program, nullptr);
        set = {};
    }
    void TearDown() override {
        HwProgram::Destroy(program);
        WithAllocator::TearDown();
    }
    // The constant register's mapped value, or ~0 when it has none.
    MUINT32 Mapped(MUINT32 reg) const {
        if ((program->m_ullConstMask >> reg & 1) == 0) return ~0u;
        return program->m_auiConstValues[reg];
    }
    HwProgram* program = nullptr;
    HwProgramSet set{};
};

TEST_F(TemplateTest, AlphaDiscardFragment) {
    GenProgramTemplate2604 t;
    EXPECT_EQ(t.m_uiNumber, 2604u);
    // Off: nothing generated, nothing mapped.
    t.Generate(MUINT8{0x40});
    EXPECT_TRUE(t.IsEmpty());
    t.Emit(program);
    EXPECT_EQ(program->m_uiWordCount, 0u);
    EXPECT_EQ(Mapped(17), ~0u);
    EXPECT_EQ(Mapped(39), ~0u);

    // Both flags: the five-word prefix, then the constant word as the sixth.
    t.Generate(MUINT8{0x60});
    std::vector<MUINT64> w = Words(t);
    ASSERT_EQ(w.size(), 8u);
    EXPECT_EQ(w[5], 0xA04443CFE4BF801Dull);
    // The alpha-test fragment writes the same prefix, constant word and
    // select move; only its compare differs (register 0 against constant 0,
    // mode 4, here).
    GenProgramTemplate160 alpha;
    FragmentState fs{};
    fs.bAlphaTest = 1;
    fs.bAlphaTestVariant = 1;
    fs.uiAlphaFunction = 3;
    alpha.Generate(fs);
    std::vector<MUINT64> a = Words(alpha);
    ASSERT_EQ(a.size(), 8u);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(w[i], a[i]) << i;
    EXPECT_EQ(Field(w[7], HwField::Op), 30u);
    EXPECT_EQ(Field(w[7], HwField::ModeBits), 4u);
    EXPECT_EQ(Field(w[7], HwField::SrcE), 0u);
    EXPECT_EQ(Field(w[7], HwField::SrcB), 0u);

    // First flag only: three words. Emit maps the two constants.
    t.Generate(MUINT8{0x20});
    ASSERT_EQ(Words(t).size(), 3u);
    EXPECT_EQ(Words(t)[0], 0xA04443CFE4BF801Dull);
    t.Emit(program);
    EXPECT_EQ(program->m_uiWordCount, 3u);
    EXPECT_EQ(Mapped(17), 0xF850u);
    EXPECT_EQ(Mapped(39), 0xF9E9u);
}

TEST_F(TemplateTest, SecondColourOutput) {
    GenProgramTemplate178 t;
    // No component: only the last word, with 2a = 32 in Dest and SrcC and
    // operation 4.
    t.Generate(16, 8, 9, 0, 0);
    std::vector<MUINT64> w = Words(t);
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0], 0xAC9FCD001FC1001Cull | 32ull << 8 | 32ull << 29);
    EXPECT_EQ(Field(w[0], HwField::Op), 4u);

    // Every component of both masks: four pairs, the E word and the last
    // word over the base 0xAC5FCD000001001C.
    t.Generate(16, 8, 9, 0xF, 0xF);
    w = Words(t);
    ASSERT_EQ(w.size(), 10u);
    struct Pair {
        MUINT32 R, X, Y, O, slotCode;
    };
    const Pair pairs[4] = {{16, 34, 127, 0, 29}, {17, 35, 2, 0, 29}, {18, 36, 127, 0, 30}, {19, 37, 2, 3, 30}};
    for (int p = 0; p < 4; ++p) {
        const MUINT64 first = w[2 * p], second = w[2 * p + 1];
        EXPECT_EQ(first, 0xB360004FE000005Cull | MUINT64{pairs[p].R} << 22 | 3ull << 36) << p;
        EXPECT_EQ(second & 0x1F, pairs[p].slotCode) << p;
        EXPECT_EQ((second >> 15) & 0x7F, pairs[p].Y) << p;
        EXPECT_EQ((second >> 46) & 0x7F, pairs[p].X) << p;
        EXPECT_EQ((second >> 36) & 3, (pairs[p].O & 1) << 1 | pairs[p].O >> 1) << p;
        EXPECT_EQ(second & ~(0x1Full | 0x7Full << 15 | 0x7Full << 46 | 3ull << 36), 0xADC00C0FE0000200ull) << p;
    }
    EXPECT_EQ(w[8], 0xAE9FCC3FFFC1001Dull);
    EXPECT_EQ(w[9], 0xAC5FCD000001001Cull | 32ull << 8 | 32ull << 29);

    // Mode bits: bit 0 of M into bit 37, bit 1 into bit 36.
    t.Generate(16, 8, 9, 0x1, 0);
    w = Words(t);
    ASSERT_EQ(w.size(), 3u);
    EXPECT_EQ((w[0] >> 36) & 3, 2u);
    t.Generate(16, 8, 9, 0x2, 0);
    EXPECT_EQ((Words(t)[0] >> 36) & 3, 1u);

    // Emit: registers 0 and 2 marked, constant 0 and those of the masks' halves.
    t.Generate(16, 8, 9, 0x4, 0x1);
    t.Emit(program, 0x4, 0x1);
    EXPECT_EQ(program->m_uiWordCount, Words(t).size());
    EXPECT_EQ(program->m_ullTempMask & 5ull, 5ull);
    EXPECT_EQ(Mapped(0), 0xF9C2u);
    EXPECT_EQ(Mapped(34), ~0u);
    EXPECT_EQ(Mapped(35), 0xF9BFu);
    EXPECT_EQ(Mapped(36), 0xF9C0u);
    EXPECT_EQ(Mapped(37), ~0u);
}

TEST_F(TemplateTest, ComparisonFragmentCompareCodes) {
    const MUINT32 codes[][2] = {{2, 3}, {3, 4}, {4, 1}, {5, 0}, {6, 5}, {7, 2}, {1, 3}, {8, 3}, {9, 3}, {0, 3}};
    for (const auto& c : codes) EXPECT_EQ(GenProgramTemplate222::CompareCode(c[0]), c[1]) << c[0];
}

TEST_F(TemplateTest, ComparisonFragmentDisabled) {
    GenProgramTemplate222 t;
    t.Generate(0, 0, Template222State{1, 3, 0, 0, 1, 3, 6}, 0, &set, program);
    EXPECT_TRUE(t.IsEmpty());
    EXPECT_EQ(program->m_uiWordCount, 0u);
    EXPECT_EQ(program->m_ullInputMask, 0u);
    EXPECT_EQ(program->m_ucUnitCount, 0u);
    EXPECT_EQ(set.m_ucBindingCount, 0u);
}

// The variants by their words: counts, the compare, the moves and the end.
TEST_F(TemplateTest, ComparisonFragmentVariants) {
    struct Row {
        const char* name;
        MUINT32 i, m;
        Template222State st;
        size_t words;
        bool unitBlock;
    };
    const Row rows[] = {
        {"no test", 0, 0, {0, 3, 0, 0, 0, 0, 0}, 2, false},
        {"test mode 2", 1, 1, {2, 3, 0, 0, 0, 0, 0}, 2, false},
        {"never", 0, 1, {1, 1, 0, 0, 0, 0, 0}, 4, false},
        {"always, negated, pre-move", 0, 0, {1, 8, 1, 1, 0, 0, 0}, 3, false},
        {"less, unit block", 0, 0, {1, 3, 0, 0, 0, 0, 0}, 14, true},
        {"less, unit block, g", 0, 0, {1, 3, 0, 0, 1, 3, 6}, 7, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        HwProgram::Destroy(program);
        program = HwProgram::Create();
        set = {};
        GenProgramTemplate222 t;
        t.Generate(r.i, r.m, r.st, 1, &set, program);
        std::vector<MUINT64> w = Words(t);
        ASSERT_EQ(w.size(), r.words);
        EXPECT_EQ(program->m_uiWordCount, r.words);
        // Registers 24 and 26 are inputs with the target's two values.
        EXPECT_EQ(program->m_ullInputMask, 1ull << 24 | 1ull << 26);
        EXPECT_EQ(program->m_aInputLinks[24].m_uiValue, 2 * r.i + 0xFFEC);
        EXPECT_EQ(program->m_aInputLinks[26].m_uiValue, 2 * r.i + 0xFFED);
        EXPECT_EQ(program->m_ucUnitCount, r.unitBlock ? 2u : 0u);
        // Every variant ends in a move into register 14 from no operand.
        const MUINT64 last = w.back();
        EXPECT_EQ(Field(last, HwField::Op), 20u);
        EXPECT_EQ(Field(last, HwField::Dest), 28u);
        EXPECT_EQ(Field(last, HwField::SrcA), 127u);
    }
}

TEST_F(TemplateTest, ComparisonFragmentWords) {
    // T = 1, F = 3 (less), without negation or pre-move, variant 0, target
    // 0: the unit block, the compare of register 0 with register 13, the
    // move of 9 from 13, the two k moves and the two end moves.
    GenProgramTemplate222 t;
    t.Generate(0, 0, Template222State{1, 3, 0, 0, 0, 0, 0}, 1, &set, program);
    std::vector<MUINT64> w = Words(t);
    ASSERT_EQ(w.size(), 14u);
    HwInstructionWord e{};
    HwInstructionWord::EncodeOp16(&e, 1, 90, 121, 93, 0, 0);
    EXPECT_EQ(w[0], e.m_ullBits);
    EXPECT_EQ(Field(w[0], HwField::SlotCode), 28u);
    InstructionSlotBuffer seq;
    seq.EmitSequenceB(0, 1, 2, 3);
    for (int k = 0; k < 5; ++k) EXPECT_EQ(w[1 + k], seq.Slots()[k].m_ullBits) << k;
    EXPECT_EQ(w[6], 0xAC3FC000403F849Dull);
    // The G word: operation 2, class 11, constant 46 raw into SrcA and SrcE.
    EXPECT_EQ(Field(w[7], HwField::Op), 2u);
    EXPECT_EQ(Field(w[7], HwField::Class), 11u);
    EXPECT_EQ(Field(w[7], HwField::SrcA), 46u);
    EXPECT_EQ(Field(w[7], HwField::SrcE), 46u);
    EXPECT_EQ(Field(w[7], HwField::SrcB), 4u);
    // The compare: operation 30, mode = compare code of less (4), SrcB 13.
    EXPECT_EQ(Field(w[8], HwField::Op), 30u);
    EXPECT_EQ(Field(w[8], HwField::ModeBits), 4u);
    EXPECT_EQ(Field(w[8], HwField::SrcB), 26u);
    EXPECT_EQ(Field(w[8], HwField::SrcC), 0u);
    // Moves: 9 <- 13 under selector 1, then 8 <- 12 and 9 <- 13 under selector 3.
    const MUINT32 moves[][3] = {{18, 26, 29}, {16, 24, 17}, {18, 26, 17}};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(Field(w[9 + k], HwField::Op), 20u) << k;
        EXPECT_EQ(Field(w[9 + k], HwField::Dest), moves[k][0]) << k;
        EXPECT_EQ(Field(w[9 + k], HwField::SrcA), moves[k][1]) << k;
        EXPECT_EQ(Field(w[9 + k], HwField::SlotCode), moves[k][2]) << k;
    }
    EXPECT_EQ(Field(w[12], HwField::SlotCode), 28u);
    EXPECT_EQ(Field(w[12], HwField::Pair36), 0u);
    EXPECT_EQ(Field(w[13], HwField::SlotCode), 17u);
    EXPECT_EQ(Field(w[13], HwField::Pair36), 3u);
    // Constants 2 and 46, units 6 and 7, and the binding record (kind 0).
    EXPECT_EQ(program->m_ucConstEntryCount, 2u);
    EXPECT_EQ(program->m_auiConstValues[2], 0xF9CAu);
    EXPECT_EQ(program->m_auiConstValues[46], 0xF9C0u);
    ASSERT_EQ(program->m_ucUnitCount, 2u);
    EXPECT_EQ(program->m_aUnits[0].m_usValue, 0x8006u);
    EXPECT_EQ(program->m_aUnits[1].m_usValue, 0x8007u);
    EXPECT_EQ(program->m_aUnits[1].m_ucMode1, 3u);
    ASSERT_EQ(set.m_ucBindingCount, 1u);
    EXPECT_EQ(set.m_aBindings[0].m_usValue, 0x4003u);
    EXPECT_EQ(set.m_aBindings[0].m_ucGroup, 15u);
    EXPECT_EQ(set.m_aBindings[0].m_ucKind, 0u);
    EXPECT_EQ(program->m_ucFlags & 0x40, 0);

    // The g form: flag bit 6, the F word on the first slot only, kind 9; no
    // binding record for another variant or target.
    HwProgram::Destroy(program);
    program = HwProgram::Create();
    set = {};
    t.Generate(0, 0, Template222State{1, 3, 0, 0, 2, 3, 5}, 1, &set, program);
    w = Words(t);
    HwInstructionWord::EncodeOp16(&e, 0, 90, 121, 93, 0, 1);
    EXPECT_EQ(w[0], e.m_ullBits);
    EXPECT_EQ(Field(w[0], HwField::SlotCode), 29u);
    EXPECT_EQ(program->m_ucFlags & 0x40, 0x40);
    ASSERT_EQ(set.m_ucBindingCount, 1u);
    EXPECT_EQ(set.m_aBindings[0].m_ucKind, 9u);
    HwProgram::Destroy(program);
    program = HwProgram::Create();
    set = {};
    t.Generate(1, 0, Template222State{1, 3, 0, 0, 2, 3, 5}, 1, &set, program);
    EXPECT_EQ(set.m_ucBindingCount, 0u);
}

// The encoders behind the template letters, checked against the program
// generator's own fragments that make the same calls: its final move (the
// fragment that ends every target's program) is the move of the comparison
// fragment's end into another register, and its alpha test opens like the
// alpha-discard fragment (above). The compare writes the predicate register
// with its compare code in the mode bits, and the move after it runs on the
// first slot under that predicate.
TEST_F(TemplateTest, EncoderLettersWriteWhatTheGeneratorsFragmentsWrite) {
    GenProgramTemplate26 end;
    FragmentState fs{};
    end.Generate(fs);
    ASSERT_EQ(Words(end).size(), 1u);
    // Test mode 2: the end move takes the pair value 3, as the final move does.
    GenProgramTemplate222 t;
    t.Generate(0, 0, Template222State{2, 3, 0, 0, 0, 0, 0}, 1, &set, program);
    const std::vector<MUINT64> w = Words(t);
    ASSERT_FALSE(w.empty());
    const MUINT64 destField = 0x7Full << 8;
    EXPECT_EQ(w.back() & ~destField, Words(end)[0] & ~destField) << "the end move is the final move's form";
    EXPECT_EQ(Field(w.back(), HwField::Dest), 28u);
    EXPECT_EQ(Field(Words(end)[0], HwField::Dest), 30u);

    // Less, negated, unit block: compare, then the sign move on selector 4.
    GenProgramTemplate222 c;
    HwProgram::Destroy(program);
    program = HwProgram::Create();
    set = {};
    c.Generate(0, 1, Template222State{1, 3, 1, 0, 0, 0, 0}, 1, &set, program);
    const std::vector<MUINT64> v = Words(c);
    size_t k = 0;
    while (k < v.size() && Field(v[k], HwField::Op) != 30) ++k;
    ASSERT_LT(k + 1, v.size()) << "a compare and a word after it";
    EXPECT_EQ(Field(v[k], HwField::Dest), 3u) << "the compare writes the predicate";
    EXPECT_EQ(Field(v[k], HwField::ModeBits), GenProgramTemplate222::CompareCode(3));
    EXPECT_EQ(Field(v[k], HwField::SrcB), 24u) << "register 12 (variant m = 1)";
    EXPECT_EQ(Field(v[k + 1], HwField::SlotCode), 8u) << "first slot under predicate p0";
    EXPECT_EQ(Field(v[k + 1], HwField::Dest), 16u) << "register 8 (variant m = 1)";
}

}  // namespace
