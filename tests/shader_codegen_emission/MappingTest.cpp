// Operand mapping: the counted classes and their limits, inputs and their
// declarations, special inputs, second-level registers and coalescing.
#include "tests/shader_codegen_emission/EmitKit.h"

namespace emittest {
namespace {

class MappingTest : public RegisterStateFixture {
protected:
    OperandWord Source(OperandWord x, MUINT16 t = 1) {
        OperandWord y = 0x12345678;
        EXPECT_TRUE(rs->MapSource(t, x, 0, 0, 0, &y));
        return y;
    }
    void Decl(MUINT32 d, MUINT32 entry) { ctx->m_auiDeclTable[d >> 1][d & 1] = entry; }
};

TEST_F(MappingTest, ConstantsCountDownFrom63AndThe65thHasNoRegister) {
    for (MUINT32 k = 0; k < 64; ++k)
        EXPECT_EQ(Source(W(2, 0x100 + k, L0)), (W(2, 0x100 + k, L0) & 0xFFFF0000) | (63 - k));
    EXPECT_EQ(Source(W(2, 0x200, L0)), kNone);
    // A later use with the other element answers the same number and keeps
    // both flags in its record.
    EXPECT_EQ(Source(W(2, 0x100, L1)), (W(2, 0x100, L1) & 0xFFFF0000) | 63);
    EXPECT_EQ(rs->m_vKind2[0].m_uiRegister & LB, LB);
}

TEST_F(MappingTest, Kind8ValuesShareTheReservedKind9RegisterUpTo32) {
    OperandWord reserved;
    const OperandWord first = Source(W(8, 0, L0));
    ASSERT_TRUE(rs->MapKind9(0x9400FFFF, &reserved));
    EXPECT_EQ(first, reserved);
    EXPECT_EQ(reserved & 0xFFFF, 47u) << "kind 9 counts down from 47";
    for (MUINT32 k = 1; k < 32; ++k) EXPECT_EQ(Source(W(8, k, L0)), reserved) << k;
    EXPECT_EQ(Source(W(8, 32, L0)), kNone);
    EXPECT_EQ(Source(W(9, 3, L0)) & 0xFFFF, 46u);
}

TEST_F(MappingTest, SpecialInputsTakeTheirFixedRegisters) {
    const struct {
        MUINT32 index;
        MUINT32 reg;
        MUINT32 flagA, flagB;
    } rows[] = {{1, 123, 0, 1}, {2, 121, 0, 0}, {3, 124, 0, 0}, {4, 125, 1, 0}, {5, 126, 1, 0}, {6, 127, 0, 0}};
    for (const auto& r : rows) {
        rs->Reset(0, 0);
        const OperandWord x = W(4, r.index, L1);
        EXPECT_EQ(Source(x), (x & 0xFFFF0000) | r.reg) << r.index;
        EXPECT_EQ(rs->m_uiInputFlagA, r.flagA) << r.index;
        EXPECT_EQ(rs->m_uiInputFlagB, r.flagB) << r.index;
    }
    EXPECT_EQ(Source(W(4, 7)), kNone);
    EXPECT_EQ(Source(0x41000002), kNone) << "other bits than kind, index and elements";
    // The position takes a scratch register once; a second use finds it.
    rs->Reset(0, 0);
    const OperandWord p = Source(W(4, 0, L0));
    EXPECT_EQ(p, Reg(W(4, 0, L0), 24)) << "a register word keeps the operand's kind and elements";
    EXPECT_EQ(rs->m_uiInputFlagA, 1u);
    EXPECT_EQ(Source(W(4, 0, L1)), Reg(W(4, 0, L1), 24));
    EXPECT_EQ(rs->m_vExtra.Size(), 1u);
}

TEST_F(MappingTest, DestinationsOfRecordKindsKeepTheirWord) {
    for (MUINT32 kind : {1u, 2u, 4u, 7u, 8u, 9u, 14u}) {
        OperandWord y = 0xABCD;
        EXPECT_TRUE(rs->MapDestination(1, W(kind, 3), &y));
        EXPECT_EQ(y, 0xABCDu) << kind;
    }
    EXPECT_EQ(Source(W(3, 0)), kNone) << "outputs cannot be read";
    EXPECT_EQ(Source(W(5, 0)), kNone);
    EXPECT_EQ(Source(W(7, 2)), W(7, 2)) << "samplers stand as they are";
}

TEST_F(MappingTest, TemporariesAreReadLowAndDefinedHigh) {
    rs->Reset(2, 0);
    EXPECT_EQ(Source(W(0, 0x8000)), LB | 0);
    EXPECT_NE(rs->m_general.locked0 & 1u, 0u) << "a read pins";
    OperandWord y;
    ASSERT_TRUE(rs->MapDestination(2, W(0, 0x8000), &y));
    EXPECT_EQ(y, LB | 0u) << "its definition frees it";
    ASSERT_TRUE(rs->MapDestination(3, W(0, 0x8002), &y));
    EXPECT_EQ(y, LB | 24u) << "a value nobody reads goes to the define range";
    // Outputs take a pair, from 24 up; 0xFFFE takes one register.
    ASSERT_TRUE(rs->MapDestination(4, W(3, 4), &y));
    EXPECT_EQ(y & 0xFFFF, 25u);
    EXPECT_EQ(rs->m_general.slot[26], W(3, 5));
    ASSERT_TRUE(rs->MapDestination(5, W(3, 0xFFFE), &y));
    EXPECT_EQ(y & 0xFFFF, 27u);
    EXPECT_EQ(rs->m_general.slot[28], kNone);
}

TEST_F(MappingTest, Kind6SourceHoldsAGeneralAndASecondLevelRegister) {
    const OperandWord x = W(6, 1, L0);
    const OperandWord y = Source(x);
    EXPECT_EQ(y, Reg(x, 0)) << "second-file register 0";
    EXPECT_NE(rs->m_general.used0 & 1u, 0u);
    EXPECT_NE(rs->m_general.locked0 & 1u, 0u);
    EXPECT_EQ(rs->m_second.slot[0], x);
    // A definition held by the general file but not by the second file
    // releases the general register and has no second-level register.
    rs->Reset(0, 0);
    OperandWord g, d;
    ASSERT_TRUE(rs->UseGeneral(1, x, 0, 1, 0, &g));
    ASSERT_TRUE(rs->MapDestination(2, x, &d));
    EXPECT_EQ(d, kNone);
    EXPECT_EQ(rs->m_general.used0 & 1u, 0u);
}

TEST_F(MappingTest, UnreadKind6DefinitionNamesItsOwner) {
    const OperandWord x = W(6, 3, LB);
    OperandWord d;
    ASSERT_TRUE(rs->MapDestination(7, x, &d));
    EXPECT_EQ(d, Reg(x, 0));
    EXPECT_EQ(rs->m_auiSecondOwner[0], x);
    EXPECT_EQ(rs->m_general.slot[24], x) << "the general register keeps it for the flush";
    const OperandWord z = W(13, 1, L0);
    ASSERT_TRUE(rs->MapDestination(8, z, &d));
    EXPECT_EQ(d, Reg(z, 0));
    EXPECT_EQ(rs->m_uiThirdOwner, z);
}

TEST_F(MappingTest, CoalesceFollowsTheDestinationsKind) {
    OperandWord y = W(2, 5);
    EXPECT_TRUE(rs->Coalesce(W(0, 1), &y));
    EXPECT_EQ(y, kNone);
    rs->Reset(2, 0);
    EXPECT_EQ(Source(W(0, 0x8000)), LB | 0u);
    y = LB | 3;
    rs->m_general.locked0 &= ~1u, rs->m_general.locked1 &= ~1u;
    EXPECT_TRUE(rs->Coalesce(W(0, 0x8000), &y));
    EXPECT_EQ(y, LB | 3u);
    EXPECT_EQ(rs->m_general.slot[3], W(0, 0x8000));
}

TEST_F(MappingTest, InputsAreNumberedInOrderUpToTwelve) {
    ctx->m_iProgramKind = 1;  // vertex: bare hardware numbers from 70
    for (MUINT32 d = 0; d < 13; ++d) Decl(d, 0x0000);
    const MUINT32 want[12] = {70, 71, 78, 79, 86, 87, 94, 95, 102, 103, 110, 111};
    for (MUINT32 k = 0; k < 12; ++k) EXPECT_EQ(Source(W(1, k, L0)), want[k]) << k;
    EXPECT_EQ(Source(W(1, 12, L0)), kNone);
    EXPECT_EQ(Source(W(1, 3, L1)), 79u) << "a known input answers its number";
    EXPECT_EQ(rs->m_vKind1[3].m_uiRegister & LB, LB);
}

TEST_F(MappingTest, PixelInputsReadDirectlyOrThroughAScratchRegister) {
    ctx->m_iProgramKind = 0;
    Decl(0, 1u << 6);                // direct, element 0
    Decl(1, (1u << 6) | (1u << 4));  // element 0 through a scratch register
    EXPECT_EQ(Source(W(1, 0, L0)), 68u);
    const OperandWord s = Source(W(1, 1, L0));
    EXPECT_EQ(s, Reg(W(1, 1, L0), 24));
    EXPECT_EQ(rs->m_vExtra.Size(), 1u);
    EXPECT_EQ(Source(W(1, 1, L1)), Reg(W(1, 1, L1), 24)) << "found again, with the new element";
}

TEST_F(MappingTest, InputModesMustAgree) {
    Decl(0, 0x0000);  // mode 1
    Decl(1, 0x8000);  // mode 2
    ctx->m_iProgramKind = 1;
    EXPECT_EQ(Source(W(1, 0, L0)), 70u);
    EXPECT_EQ(Source(W(1, 1, L0)), kNone);
    EXPECT_EQ(rs->m_uiInputMode, 1u);
}

TEST_F(MappingTest, AnInputOutsideTheDeclarationTableFailsTheMapping) {
    OperandWord y;
    EXPECT_FALSE(rs->MapSource(1, W(1, 64, L0), 0, 0, 0, &y));
    EXPECT_FALSE(rs->MapSource(1, W(1, 0x4000 + 128, L0), 0, 0, 0, &y));
    EXPECT_TRUE(rs->MapSource(1, W(1, 0x4000 + 126, L0), 0, 0, 0, &y)) << "(n - 0x4000) / 2 = 63";
}

TEST_F(MappingTest, FlaggedInputReservesTheScratchOperandAndItsConstant) {
    ctx->m_iProgramKind = 0;
    Decl(2, (1u << 13) | (1u << 10));
    const OperandWord y = Source(W(1, 2, L0));
    EXPECT_EQ(y, Reg(W(1, 2, L0), 24));
    EXPECT_EQ(rs->m_uiScratchOperand, Reg(W(1, 2), 25));
    EXPECT_EQ(rs->m_uiScratchConstant, (0x2800F9C3u & 0xFFFF0000) | 63);
    const RegisterRecord& q = rs->m_vExtra[0];
    EXPECT_EQ(q.m_auiWords[0], Reg(W(1, 2), 26));
    EXPECT_EQ(q.m_auiWords[1], Reg(W(1, 2), 27));
    EXPECT_EQ(q.m_auiWords[2], Reg(W(1, 2), 28));
}

TEST_F(MappingTest, FailedRecordAppendIsAHardFailure) {
    RegisterState bare(ctx);
    bare.Reset(0, 0);
    bare.m_vKind2.FreeStorage();
    OperandWord y;
    Rationed none(0);
    EXPECT_FALSE(bare.MapKind2(W(2, 1), &y));
    EXPECT_EQ(bare.m_usKind2Left, 64u) << "nothing counted for a record not made";
}

}  // namespace
}  // namespace emittest
