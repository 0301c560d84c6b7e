// Fixed-function fragments: alpha test, final-stage words, the fixed block
// of template 28, and the write-mask, plane-mask and raster-operation paths.
#include <gtest/gtest.h>

#include <bit>

#include "shader/program/FixedFragments.h"
#include "tests/shader_common/AllocatorFixture.h"
#include "testbed/shaderunit/ProgramKit.h"

namespace {

class FragmentTest : public shadertest::WithAllocator {
protected:
    FragmentState s{};
    MUINT64 Word(const GenProgramTemplate& t, MUINT32 i) const { return t.m_oSlots.Slots()[i].m_ullBits; }
};

TEST_F(FragmentTest, AlphaTest) {
    GenProgramTemplate160 t;
    t.Generate(s);
    EXPECT_TRUE(t.IsEmpty());  // alpha test off
    s.bAlphaTest = 1;
    s.uiAlphaFunction = 8;
    t.Generate(s);
    EXPECT_TRUE(t.IsEmpty());  // always
    const MUINT32 codes[9] = {3, 1, 1, 5, 3, 2, 4, 0, 3};
    for (MUINT32 f = 1; f <= 7; ++f) {
        s.uiAlphaFunction = f;
        s.iAlphaReference = 77;
        t.Generate(s);
        ASSERT_EQ(t.m_oSlots.SlotCount(), 3u) << f;
        EXPECT_EQ(Word(t, 0), 0xA04443CFE4BF801Dull);
        EXPECT_EQ(t.m_oSlots.Slots()[2].Get(HwField::ModeBits), codes[f]) << f;
        EXPECT_EQ(t.m_fReference, f == 1 ? -1.0f : 77.0f);
    }
    ProgramConstantBlock b;
    b.Clear();
    s.uiAlphaFunction = 1;
    t.Prepare(s);
    t.WriteConstants(&b, 1);
    EXPECT_EQ(b.auiEntry[0], std::bit_cast<MUINT32>(-1.0f));
    EXPECT_EQ(b.auiEntry[1], std::bit_cast<MUINT32>(-1.0f));
    EXPECT_EQ(b.auiEntry[34], std::bit_cast<MUINT32>(0.5f));
    EXPECT_EQ(b.auiEntry[35], std::bit_cast<MUINT32>(255.0f));
    t.WriteConstants(&b, 0);
    EXPECT_EQ(b.auiEntry[34], 0u);
    s.bAlphaTestVariant = 1;
    t.Generate(s);
    EXPECT_EQ(t.m_oSlots.SlotCount(), 8u);
    EXPECT_EQ(Word(t, 5), 0xA04443CFE4BF801Dull);
    shadertest::ProgramPtr p = shadertest::NewProgram();
    t.Emit(p.get());
    EXPECT_EQ(p->m_uiWordCount, 8u);
    EXPECT_EQ(shadertest::ConstantsOf(*p), (std::vector<uint32_t>{HwConstantEntry(63542, 5), HwConstantEntry(63568, 17),
                                                                  HwConstantEntry(63977, 39)}));
}

TEST_F(FragmentTest, FinalStageWords) {
    GenProgramTemplate26 t;
    t.Generate(s);
    EXPECT_EQ(t.m_oSlots.SlotCount(), 1u);
    HwInstructionWord expect[2];
    HwInstructionWord::EncodeOp20B(&expect[0], 15, 127, 0, 0, 3, 2);
    EXPECT_EQ(Word(t, 0), expect[0].m_ullBits);
    s.bFinalStage = 1;
    struct Row {
        MUINT32 alpha, function, flag;
    } rows[] = {{0, 3, 0}, {1, 8, 0}, {1, 3, 1}};
    for (const Row& r : rows) {
        s.bAlphaTest = r.alpha;
        s.uiAlphaFunction = r.function;
        t.Generate(s);
        ASSERT_EQ(t.m_oSlots.SlotCount(), 2u);
        HwInstructionWord::EncodeOp30C(&expect[1], r.flag);
        EXPECT_EQ(Word(t, 1), expect[1].m_ullBits) << r.alpha << r.function;
    }
    GenProgramTemplate27 u;
    u.Generate();
    ASSERT_EQ(u.m_oSlots.SlotCount(), 1u);
    EXPECT_EQ(Word(u, 0), 0xAFDFC303DFFFC09Cull);
}

TEST_F(FragmentTest, Template28Block) {
    const MUINT64 words[25] = {
        0xB048804FE411801Cull, 0xB048811FE491821Cull, 0xB048837FE411841Cull, 0xAC490140043F801Cull,
        0xAC49011044BF821Cull, 0xAC490170843F841Cull, 0xAC494140043F801Cull, 0xAC49411044BF821Cull,
        0xAC494170843F841Cull, 0xAE3FF0005FFF861Dull, 0xAE3FF1001FFF8A1Cull, 0x8C26AC1041BF88BCull,
        0xAC3FFD41403F8C1Cull, 0xA2608F00C204061Dull, 0xA660874143050A1Cull, 0x8C26AC1041BF88BCull,
        0xAC3FFD41403F8C1Cull, 0xA2608F00C204081Dull, 0xA660874143050A1Cull, 0xAC3FC300423F821Dull,
        0xAC3FC14082BF801Cull, 0xA029804FE43F909Cull, 0xA029800FE4BF929Dull, 0xA3098F5FE400101Cull,
        0xA3098F0FE481121Dull};
    GenProgramTemplate28 t;
    t.Generate(0);
    EXPECT_TRUE(t.IsEmpty());
    t.Generate(1);
    ASSERT_EQ(t.m_oSlots.SlotCount(), 25u);
    for (MUINT32 i = 0; i < 25; ++i) EXPECT_EQ(Word(t, i), words[i]) << i;
    shadertest::ProgramPtr p = shadertest::NewProgram();
    t.Emit(p.get());
    EXPECT_EQ(p->m_uiWordCount, 25u);
    EXPECT_EQ(p->m_ucConstEntryCount, 6u);
    EXPECT_EQ(shadertest::ConstantsOf(*p)[5], HwConstantEntry(63946, 2));
    EXPECT_EQ(p->m_ullTempMask & (HwBit(8) | HwBit(10) | HwBit(12)), HwBit(8) | HwBit(10) | HwBit(12));
}

TEST_F(FragmentTest, WriteMaskPlaneMaskAndRasterOp) {
    GenProgramTemplate30 t;
    MUINT32 reads = 7;
    s.auiWriteMask[0] = 15;
    t.Generate(s, 15, 0, &reads);
    EXPECT_TRUE(t.IsEmpty());
    EXPECT_EQ(reads, 0u);         // every channel written: no destination read
    t.Generate(s, 7, 0, &reads);  // the target has no alpha channel
    EXPECT_EQ(reads, 1u);
    ASSERT_EQ(t.m_oSlots.SlotCount(), 1u);
    HwInstructionWord w;
    HwInstructionWord::EncodeOp20B(&w, 9, 13, 2, 3, 3, 3);
    EXPECT_EQ(Word(t, 0), w.m_ullBits);
    s.auiWriteMask[1] = 0;  // nothing written: both pairs masked
    t.Generate(s, 15, 1, &reads);
    EXPECT_EQ(t.m_oSlots.SlotCount(), 2u);
    // Index 8 and beyond: nothing, the earlier words stay.
    t.Generate(s, 15, 8, &reads);
    EXPECT_EQ(t.m_oSlots.SlotCount(), 2u);
    // Plane masks of whole bytes take the mask path; a partial byte the full path.
    s.bPlaneMask = 1;
    s.uiPlaneMask = 0xFFFF00FFu;
    t.Generate(s, 15, 0, &reads);
    EXPECT_EQ(t.m_oSlots.SlotCount(), 1u);
    struct Row {
        MUINT32 plane, rop, mask, words;
    } rows[] = {{1, 0, 0xFF80FFFFu, 41}, {0, 1, 0, 47}, {1, 1, 0xFFFFFFFFu, 53}};
    for (const Row& r : rows) {
        s.bPlaneMask = r.plane;
        s.bRasterOp = r.rop;
        s.uiPlaneMask = r.mask;
        s.uiRasterOp = 7;
        t.Generate(s, 15, 0, &reads);
        EXPECT_EQ(t.m_oSlots.SlotCount(), r.words) << r.plane << r.rop;
        EXPECT_EQ(t.m_uiFlags, 1u | (r.rop ? 2u : 0u) | (r.plane ? 8u : 0u));
        shadertest::ProgramPtr p = shadertest::NewProgram();
        t.Emit(p.get());
        EXPECT_EQ(p->m_ucConstEntryCount, r.plane ? 11u : 9u);
    }
    // The raster operation's result keeps the write mask: the channels it
    // leaves out take the destination's again, as on the mask path.
    s.bPlaneMask = 0;
    s.auiWriteMask[0] = 7;
    t.Generate(s, 15, 0, &reads);
    ASSERT_EQ(t.m_oSlots.SlotCount(), 48u);
    HwInstructionWord::EncodeOp20B(&w, 9, 13, 2, 3, 3, 3);
    EXPECT_EQ(Word(t, 47), w.m_ullBits);
    EXPECT_EQ(GenProgramTemplate30::RasterOpCode(1), 0u);
    EXPECT_EQ(GenProgramTemplate30::RasterOpCode(16), 15u);
    EXPECT_EQ(GenProgramTemplate30::RasterOpCode(0), 15u);
    EXPECT_EQ(GenProgramTemplate30::RasterOpCode(17), 15u);
    // Constants.
    s.uiPlaneMask = 0x80FF0033u;
    t.Prepare(s);
    ProgramConstantBlock b;
    b.Clear();
    t.WriteConstants(&b);
    EXPECT_EQ(b.auiEntry[28], 0x80FF0033u);
    EXPECT_EQ(b.auiEntry[29], 0x80FF0033u);
    EXPECT_EQ(b.auiEntry[42], 0x38800006u);
    EXPECT_EQ(b.auiEntry[43], 0x38800006u);
    EXPECT_EQ(b.auiEntry[46], 0x47800000u);
    EXPECT_EQ(b.auiEntry[49], 0x477FFF00u);
    EXPECT_EQ(b.auiEntry[57], 0x3FFFF088u);
    EXPECT_EQ(std::bit_cast<float>(b.auiEntry[58]), 0x33 / 255.0f);
    EXPECT_EQ(std::bit_cast<float>(b.auiEntry[59]), 0x80 / 255.0f);
    EXPECT_EQ(std::bit_cast<float>(b.auiEntry[60]), 1.0f);
    EXPECT_EQ(b.auiEntry[61], 0u);
}

TEST_F(FragmentTest, DeviceWord) {
    GenProgramTemplate192 t;
    s.uiProgramControl = 0x80;
    t.Generate(0, s, 1);
    ASSERT_EQ(t.m_oSlots.SlotCount(), 1u);
    EXPECT_EQ(Word(t, 0), 0xA29FFF3FFFFF921Eull);
    s.uiProgramControl = 0x30;
    t.Generate(0, s, 1);
    EXPECT_TRUE(t.IsEmpty());  // mode set: only the state-word bit counts
    // {kind byte, device-word bits, words}
    struct Row {
        MUINT8 kind;
        MUINT32 bits, words;
    } rows[] = {
        {0x35, 0x20, 1}, {0x35, 0x10, 0}, {0x25, 0x10, 1}, {0x25, 0x20, 0}, {0x15, 0x30, 0},
        {0x02, 0x10, 1}, {0x3E, 0x20, 0}, {0x0E, 0x10, 1}, {0x08, 0x30, 0}, {0x0D, 0x00, 0},
    };
    for (const Row& r : rows) {
        s.uiProgramControl = r.bits;
        t.Generate(r.kind, s, 0);
        ASSERT_EQ(t.m_oSlots.SlotCount(), r.words) << int(r.kind) << " " << r.bits;
        if (r.words) {
            EXPECT_EQ(Word(t, 0), 0xAC3FC3025F3F921Eull);
        }
    }
}

TEST_F(FragmentTest, ProgramEncoder) {
    ProgramEncoderBase t;
    EXPECT_EQ(t.m_uiNumber, 40u);
    const FragmentTarget plain{12, 0, 0}, noAdjust{21, 0, 0};
    s.bOutputAdjust = 1;
    t.Generate(s, &plain, 0, 1);
    EXPECT_EQ(t.m_oSlots.SlotCount(), 2u);
    t.Generate(s, &noAdjust, 0, 1);
    EXPECT_TRUE(t.IsEmpty());
    // Without a render target only the index-0 words.
    s.bFactorStage = 1;
    s.uiSelectBit = 1;
    s.auiFactorWords[0] = 0x11;
    s.auiFactorWords[1] = 0x22;
    t.Generate(s, nullptr, 0, 0);
    ASSERT_EQ(t.m_oSlots.SlotCount(), 3u);
    EXPECT_EQ(Word(t, 2), kHwSelectWords[3]);
    EXPECT_EQ(t.m_bUsesConstant, 1u);
    t.Prepare(s);
    ProgramConstantBlock b;
    b.Clear();
    t.WriteConstants(&b);
    EXPECT_EQ(b.auiEntry[62], 0x11u);
    EXPECT_EQ(b.auiEntry[63], 0x22u);
    shadertest::ProgramPtr p = shadertest::NewProgram();
    t.Emit(p.get());
    EXPECT_EQ(shadertest::ConstantsOf(*p), (std::vector<uint32_t>{HwConstantEntry(63932, 43)}));
    // The extra select alone: only the select word, no constants.
    s.bFactorStage = 0;
    t.Generate(s, nullptr, 1, 0);
    ASSERT_EQ(t.m_oSlots.SlotCount(), 1u);
    EXPECT_EQ(Word(t, 0), kHwSelectWords[1]);
    b.Clear();
    t.WriteConstants(&b);
    EXPECT_EQ(b.auiEntry[62], 0u);
}

TEST_F(FragmentTest, ConversionAndOutputMoves) {
    GenProgramTemplate29 t;
    t.Generate(s, nullptr, 0, 0, 0, 0, 0);
    EXPECT_TRUE(t.IsEmpty());
    struct Row {
        FragmentTarget target;
        MUINT32 index, g, f1, f2, o, finalStage, words, flags;
        MUINT64 last;
    } rows[] = {
        {{12, 0, 0}, 1, 0, 0, 0, 0, 0, 2, 0, 0xA29FFF1FFFC9301Eull},
        {{12, 0, 1}, 1, 0, 0, 0, 0, 0, 2, 0, 0xA29FFF1FFFC9161Cull},
        {{12, 0, 1}, 1, 0, 0, 0, 1, 0, 2, 0, 0xAE9FCF1FFFC9161Cull},
        {{12, 1, 0}, 0, 0, 0, 0, 0, 1, 5, 0, 0xA29FFF1FFFC9301Eull},  // with the final-stage word
        {{12, 1, 0}, 0, 1, 0, 0, 0, 1, 4, 0, 0xA29FFF1FFFC9301Eull},  // g set: no final-stage word
        {{12, 2, 0}, 1, 0, 0, 0, 0, 0, 6, 4, 0xA29FFF1FFFC9301Eull},
        {{12, 3, 0}, 1, 0, 0, 0, 0, 0, 13, 8, 0xA29FFF1FFFC9301Eull},
        {{12, 7, 0}, 1, 0, 0, 1, 0, 0, 4, 2, 0xA29FFF1FFFC9301Eull},
        {{18, 0, 0}, 1, 0, 1, 0, 0, 0, 4, 1, 0xA29FFF1FFFC9301Eull},
        {{57, 0, 0}, 1, 0, 1, 0, 0, 0, 3, 1, 0xA29FFF1FFFC9301Eull},
        {{57, 0, 0}, 1, 0, 0, 1, 0, 0, 2, 0, 0xA29FFF1FFFC9301Eull},
    };
    for (const Row& r : rows) {
        s.bFinalStage = r.finalStage;
        t.Generate(s, &r.target, r.index, r.g, r.f1, r.f2, r.o);
        ASSERT_EQ(t.m_oSlots.SlotCount(), r.words) << r.target.uiFormat << " " << r.target.uiConversionKind;
        EXPECT_EQ(t.m_uiFlags, r.flags);
        EXPECT_EQ(Word(t, r.words - 1), r.last);
    }
    // Conversion kind 3 and format 18 with f1: the bindings of both.
    const FragmentTarget both{18, 3, 0};
    t.Generate(s, &both, 1, 0, 1, 0, 0);
    shadertest::ProgramPtr p = shadertest::NewProgram();
    t.Emit(p.get());
    EXPECT_EQ(shadertest::ConstantsOf(*p),
              (std::vector<uint32_t>{HwConstantEntry(63986, 40), HwConstantEntry(63930, 42), HwConstantEntry(63552, 44),
                                     HwConstantEntry(63554, 45)}));
}

}  // namespace
