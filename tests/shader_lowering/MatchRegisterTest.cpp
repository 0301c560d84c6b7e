// The register match behind every definition and use search of the pass
// form: the rows of flags the searches pass.
#include "shader/codegen/PassForm.h"
#include "tests/shader_lowering/LoweringKit.h"

namespace {

using namespace lowertest;

TEST_F(LoweringTest, MatchesRegisterRows) {
    IrInstrTemp empty;
    // Only the open entry: no operands, no match even with an empty mask.
    EXPECT_FALSE(empty->MatchesRegister(0x12345678, 0x100));

    IrInstrTemp I;
    I->m_uiDest = 0x3C0F0004;  // kind 3, both lanes, mask xyzw, register 4
    for (OperandWord w : {0x00000002u, 0x10000003u, 0x20000004u, 0x30000005u, 0x40000006u, 0x50000007u})
        ASSERT_TRUE(I->AddOperand(w));
    ASSERT_TRUE(I->AddOperand(0xC7E4FFFF));  // the seventh operand: in the overflow array
    const struct {
        OperandWord word;
        MUINT32 flags;
        bool match;
    } rows[] =
        {
            {0x3C000000, 0x231, true},  // destination kind 3 whatever its lanes
            {0x30000000, 0x231, true},  {0x3C000004, 0x205, true},
            {0x3C000005, 0x205, false}, {0x34000004, 0x217, true},
            {0x38000004, 0x227, true},  {0x30000004, 0x217, false},
            {0xC400FFFF, 0x1FF, true},   // the seventh operand: kind 0xC, register 0xFFFF, bit 26 alone
            {0xCC00FFFF, 0x1FF, false},  // bit 27 differs
            {0xC400FFFF, 0x105, true},  {0xC000FFFE, 0x105, false},
            {0x20000000, 0x101, true},  {0x60000000, 0x101, false},
            {0x10000003, 0x117, true},  {0x14000003, 0x117, false},
            {0x00000000, 0x100, true},  // an empty mask with operands matches
            {0x20000004, 0x135, true},  {0x20000004, 0x235, false},
            {0x00000005, 0x1C0, true},  // flags 0x40, 0x80 compare nothing
        };
    for (const auto& r : rows)
        EXPECT_EQ(I->MatchesRegister(r.word, r.flags), r.match) << std::hex << r.word << " flags " << r.flags;
}

}  // namespace
