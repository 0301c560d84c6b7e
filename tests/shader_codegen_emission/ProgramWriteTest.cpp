// A finished sub-program's register state written into its program: marks,
// declarations and bindings, output registers, flags; held-back samples;
// the start-of-program loads of second-level values and the scratch
// operand's six words.
#include "shader/codegen/CodeGenHwInstr.h"
#include "shader/hw/HwProgram.h"
#include "tests/shader_codegen_emission/EmitKit.h"

namespace emittest {
namespace {

// Each test gets its own context, register state and program. The tests skip the mapping calls:
// they set live bits, pins, slots and records by hand, so these must agree with each other, then
// read back what the write produced.
class ProgramWriteTest : public EmitTest {
protected:
    void SetUp() override {
        ctx = new CodeGenContext();
        rs = new RegisterState(ctx);
        rs->Reset(0, 0);
        program = HwProgram::Create();
        ASSERT_NE(program, nullptr);
    }
    void TearDown() override {
        HwProgram::Destroy(program);
        delete rs;
        delete ctx;
    }
    MUINT64 At(MUINT32 k) const { return program->m_pWords[k].m_ullBits; }
    // Shifts the field down to bit 0 and masks it: Field(w, 8, 7) reads bits 8 to 14. The width
    // must stay below 64, since a 64-bit shift by 64 is undefined.
    static MUINT32 Field(MUINT64 w, MUINT32 lo, MUINT32 width) {
        return static_cast<MUINT32>((w >> lo) & ((1ull << width) - 1));
    }
    CodeGenContext* ctx = nullptr;
    RegisterState* rs = nullptr;
    HwProgram* program = nullptr;
};

TEST_F(ProgramWriteTest, ResetClampsBothRanges) {
    rs->Reset(40, -1);
    EXPECT_EQ(rs->m_uiGeneralExtra, 16u);
    EXPECT_EQ(rs->m_uiReservedOutputs, 0u);
}

TEST_F(ProgramWriteTest, MarksDeclarationsAndOutputs) {
    auto& g = rs->m_general;
    // Released, not live: marked. Live and pinned below k: not marked.
    g.released = (1u << 2) | (1u << 3);
    g.used0 = g.used1 = 1u << 3;
    g.locked0 = 1u << 3;
    g.slot[3] = W(0, 0x10);
    // Register 4: live alone, declared.
    g.used0 |= 1u << 4;
    g.single |= 1u << 4;
    g.slot[4] = W(0, 0x22);
    // Register 25: an output live in element 1 only, index 0xFFFE.
    g.used1 |= 1u << 25;
    g.slot[25] = W(3, 0xFFFE, L1);
    ASSERT_TRUE(rs->WriteToProgram(*program));
    EXPECT_NE(program->m_ullTempMask & (1u << 2), 0u);
    EXPECT_EQ(program->m_ullTempMask & (1u << 3), 0u) << "a pinned live register is bound, not marked";
    // Register 3 holds a kind-0 value too, but being pinned it adds no input declaration; the
    // single entry comes from register 4.
    ASSERT_EQ(program->m_ucInputDeclCount, 1u);
    EXPECT_EQ(program->m_aInputDecls[0].m_usValue, 0x22u);
    ASSERT_EQ(program->m_ucOutputDeclCount, 1u);
    EXPECT_EQ(program->m_aOutputDecls[0].m_usValue, 0xFFE4u) << "0xFFFE live in element 1 only";
}

TEST_F(ProgramWriteTest, FlagsFollowTheScratchOperandAndTheInputs) {
    program->m_ucFlags = 0xA8;
    rs->m_uiInputFlagB = 1;
    rs->m_uiInputMode = 2;
    ASSERT_TRUE(rs->WriteToProgram(*program));
    EXPECT_EQ(program->m_ucFlags, 0xA8 | 0x04 | 0x40);
    rs->m_uiScratchOperand = W(0, 5);
    rs->m_uiInputMode = 1;
    ASSERT_TRUE(rs->WriteToProgram(*program));
    // The 0x40 of the first write must be gone, so a repeated write has to clear stale flag bits
    // and not just OR in new ones: 0xEC becomes 0xAF.
    EXPECT_EQ(program->m_ucFlags, 0xA8 | 0x01 | 0x02 | 0x04);
}

TEST_F(ProgramWriteTest, InputBindingsReadTheirDeclaration) {
    // Operand index 0x4005 reads declaration entry (0x4005 - 0x4000) / 2 = 2.
    ctx->m_auiDeclTable[1][0] = 0x3F4B;  // entry 2: fields 0xB, 0, 0xD, 3, 1, 1
    RegisterRecord r = kDefaultRecord;
    r.m_uiOperand = W(1, 0x4005);
    r.m_uiRegister = 3;
    ASSERT_TRUE(rs->m_vKind1.PushBack(r));
    ASSERT_TRUE(rs->WriteToProgram(*program));
    ASSERT_EQ(program->m_ucUnitCount, 1u);
    const HwUnitBinding& u = program->m_aUnits[0];
    EXPECT_EQ(u.m_ucUnit, 3u);
    EXPECT_EQ(u.m_usValue, 0x4005u);
    EXPECT_EQ(u.m_ucMode1, 0xBu);
    EXPECT_EQ(u.m_ucMode2, 0u);
    EXPECT_EQ(u.m_ucMode3, 0xDu);
    EXPECT_EQ(u.m_ucMode4, 3u);
    EXPECT_EQ(u.m_ucMode5, 1u);
    EXPECT_EQ(u.m_ucMode6, 1u);
}

TEST_F(ProgramWriteTest, SecondLevelLoadOfAPinnedKind6Value) {
    auto& g = rs->m_general;
    const OperandWord v = W(6, 9);
    g.used0 = g.used1 = 1u << 5;
    g.locked0 = g.locked1 = 1u << 5;
    g.slot[5] = v;
    // The value held by second-file register 1.
    rs->m_second.slot[1] = v;
    // 2 is a mask with bit 1 set, matching slot 1, not a count.
    rs->m_second.used0 = rs->m_second.used1 = 2;
    // A kind-0 value and a register above the read range get nothing.
    g.used0 |= 1u << 6;
    g.slot[6] = W(0, 3);
    // After Reset(0, 0) the read range is registers 0 to 7, so register 20 is passed over although
    // it holds the same value as register 5.
    g.used0 |= 1u << 20;
    g.slot[20] = v;
    ASSERT_TRUE(rs->EmitSecondLevelLoads(*program));
    ASSERT_EQ(program->m_uiWordCount, 1u);
    const MUINT64 w = At(0);
    EXPECT_EQ(Field(w, 60, 4), 10u);
    EXPECT_EQ(Field(w, 53, 5), 30u);
    EXPECT_EQ(Field(w, 29, 7), 5u) << "first source (the word's third operand field): general register 5";
    // A second-file register has two mask bits, one per element: register 1 owns bits 2 and 3, so
    // the mask is 3 << 2 = 12.
    EXPECT_EQ(Field(w, 8, 7), 12u) << "write mask: both elements of second-file register 1";
    EXPECT_EQ(Field(w, 0, 5), 0x1Cu);
}

TEST_F(ProgramWriteTest, ScratchSequenceIsSixWordsEndingInTheScratchOperand) {
    EXPECT_TRUE(rs->EmitScratchSequence(*program, W(0, 24), W(0, 25), W(0, 26)));
    EXPECT_EQ(program->m_uiWordCount, 0u) << "no scratch operand, no words";
    rs->m_uiScratchOperand = W(0, 27);
    rs->m_uiScratchConstant = W(2, 63);
    ASSERT_TRUE(rs->EmitScratchSequence(*program, W(0, 24), W(0, 25), W(0, 26)));
    ASSERT_EQ(program->m_uiWordCount, 6u);
    const MUINT32 classes[6] = {10, 8, 10, 8, 10, 10};
    // Masking with 0xB drops bit 2 of the class field, so 14 would count as 10 and 12 as 8.
    for (MUINT32 k = 0; k < 6; ++k) EXPECT_EQ(Field(At(k), 60, 4) & 0xB, classes[k]) << k;
}

TEST_F(ProgramWriteTest, DeferredSamplesNeedTheirResultHeld) {
    PassContext P;
    IrInstrTemp t;
    t->m_uiKind = 1;
    t->m_uiDest = W(0, 0x40);
    ASSERT_TRUE(P.m_passForm.PushBack(t.Get()));
    EmissionState es;
    // No register of the fresh state holds the result 0x40, so the sample is skipped and the call
    // reports success: true does not mean that a word was written.
    EXPECT_TRUE(es.EmitDeferredSample(P, 0, *rs, *program, false)) << "not held: nothing to write";
    EXPECT_EQ(program->m_uiWordCount, 0u);
    P.m_passForm[0].m_uiKind = 0;
    EXPECT_TRUE(es.EmitDeferredSample(P, 0, *rs, *program, false)) << "not a sample";
}

}  // namespace
}  // namespace emittest
