// Decoding of parsed shader-model-4.0 instructions into records: the
// operand word of every operand type, index registers, the literal table
// and the texel-offset literal of loads and samples.
#include <cstring>

#include "shader/codegen/Sm4Input.h"
#include "shader/codegen/Sm4Views.h"
#include "tests/shader_lowering/LoweringKit.h"

namespace {

using namespace lowertest;

// An operand: type, indices, then selection.
Sm4Operand Op(MUINT32 type, MUINT32 i0 = kSm4NoIndex, MUINT32 i1 = kSm4NoIndex) {
    // Four components is the default the rows rely on: a source row that never calls Swizzled
    // expects the identity selector 0xE4.
    Sm4Operand o;
    o.Set(type, i0, i1);
    o.m_ucComponents = 4;
    o.m_ucSaturate = 0;  // the operand's reset leaves it as it was
    return o;
}
// A swizzle packs two bits per component, x lowest: 0xE4 is .xyzw, 0xB1 is .yxwz. For a
// one-component operand the value is a bare index instead, so 2 means z and decodes to 0xAA.
Sm4Operand Swizzled(Sm4Operand o, MUINT8 swizzle, MUINT8 modifier = kSm4ModNone) {
    o.m_ucSelection = kSm4SelectSwizzle;
    o.m_ucSwizzle = swizzle;
    o.m_ucModifier = modifier;
    return o;
}
// One mask bit per component, x lowest. In the destination word the mask starts at bit 16 and
// saturate is bit 20: temp 3 with mask 0xF and saturate 1 gives 0x100000 | 0xF0000 | 6 = 0x1F0006.
Sm4Operand Masked(Sm4Operand o, MUINT8 mask, MUINT8 saturate = 0) {
    o.m_ucSelection = kSm4SelectMask;
    o.m_ucMask = mask;
    o.m_ucSaturate = saturate;
    return o;
}

using DecodeTest = LoweringTest;

TEST_F(DecodeTest, OperandWordsOfEveryType) {
    // This state has to be set before the conversions, which depend on it: input 3 becomes
    // 0x40E40000 only because it is the position input.
    ctx->m_iPositionInput = 3;
    // Register fields advance by two per element, so entry 2 is at 0xF010 + 2 * 2 = 0xF014. With
    // four entries, entry 5 gets the empty operand plus its swizzle.
    ctx->m_uiIcbBase = 0x2000F010;
    ctx->m_uiIcbEntries = 4;
    // Array 1 starts at 0x1FFA and has three elements, so element 2 is at 0x1FFA + 4 = 0x1FFE.
    ASSERT_TRUE(ctx->m_mIndexableTemps.Insert(1, {0x2000 - 6, 3}));
    // With no selection set, a single component is written through mask .x as a destination and
    // read as .xxxx as a source.
    Sm4Operand one = Op(kSm4Temp, 7);
    one.m_ucComponents = 1;
    Sm4Operand picked = Swizzled(Op(kSm4Temp, 7), 2);
    picked.m_ucComponents = 1;
    const struct {
        Sm4Operand o;
        bool dest;
        OperandWord want;
    } rows[] = {
        {Masked(Op(kSm4Temp, 3), 0x5), true, 0x50006},
        {Masked(Op(kSm4Temp, 3), 0xF, 1), true, 0x1F0006},
        {Masked(Op(kSm4Output, 2), 0x3), true, 0x3FFDC},
        {one, true, 0x1000E},
        {Masked(Op(kSm4IndexableTemp, 1, 2), 0x1), true, 0x11FFE},
        {Masked(Op(kSm4IndexableTemp, 5, 2), 0x1), true, kEmptyOperand},  // undeclared array
        {Masked(Op(kSm4NullType), 0xF), true, kEmptyOperand},
        {Swizzled(Op(kSm4Temp, 5), 0xB1, kSm4ModNeg), false, 0x01B1000A},
        {Swizzled(Op(kSm4Temp, 5), 0xE4, kSm4ModAbs), false, 0x0BE4000A},
        {Swizzled(Op(kSm4Temp, 5), 0xE4, kSm4ModAbsNeg), false, 0x0CE4000A},
        {Op(kSm4Temp, 5), false, 0xE4000A},
        {one, false, 0x0000E},
        {picked, false, 0xAA000E},
        {Op(kSm4Input, 2), false, 0xE4FF9C},
        {Op(kSm4Input, 3), false, 0x40E40000},  // the position input
        {Op(kSm4ResourceType, 6), false, 0x70E40006},
        {Op(kSm4SamplerType, 1), false, 0x70E40001},
        {Op(kSm4ConstantBuffer, 1, 3), false, 0x20E41006},
        {Op(kSm4ImmediateConstantBuffer, 2), false, 0x20E4F014},
        {Op(kSm4ImmediateConstantBuffer, 5), false, kEmptyOperand + 0xE40000},  // beyond the buffer
        {Op(kSm4IndexableTemp, 1, 1), false, 0xE41FFC},
        {Op(kSm4LabelType, 0), false, kEmptyOperand + 0xE40000},
    };
    for (const auto& row : rows) {
        const OperandWord w = row.dest ? ctx->ConvertSm4DestOperand(&row.o) : ctx->ConvertSm4SourceOperand(&row.o);
        EXPECT_EQ(w, row.want) << "type " << int{row.o.m_ucType} << (row.dest ? " destination" : " source");
    }
    EXPECT_EQ(ctx->ConvertSm4SourceOperand(nullptr), kEmptyOperand);
    EXPECT_EQ(ctx->ConvertSm4DestOperand(nullptr), kEmptyOperand);
    // An equal literal still takes a new entry.
    Sm4Operand lit;
    lit.SetImmediate4(1, 2, 3, 4);
    EXPECT_EQ(ctx->ConvertSm4SourceOperand(&lit), 0x20E4F000u);
    EXPECT_EQ(ctx->ConvertSm4SourceOperand(&lit), 0x20E4F002u);
    ASSERT_EQ(ctx->m_vConstants.Size(), 2u);
    // The table numbers registers by one, the operand word by two: 0x7801 * 2 = 0xF002.
    EXPECT_EQ(ctx->m_vConstants[1].m_uiRegister, 0x7801u);
    EXPECT_EQ(ctx->m_vConstants[1].m_auiValues[3], 4u);
}

TEST_F(DecodeTest, IndexRegistersAndRecordWords) {
    // MOV r0.xy, cb2[r4.y + 3]: the index is the integer view of r4 read
    // with .y; an input is indexed in its first index.
    Sm4Instruction I;
    I.m_ucOpcode = kSm4Mov;
    I.m_ucDestCount = 1;
    I.m_ucSourceCount = 1;
    I.m_aDest[0] = Masked(Op(kSm4Temp, 0), 0x3);
    I.m_aSrc[0] = Op(kSm4ConstantBuffer, 2, 3);
    Sm4Operand index = Swizzled(Op(kSm4Temp, 4), 1);
    index.m_ucComponents = 1;
    // A constant buffer's first index names the buffer and its second the element, so the relative
    // part belongs to index 1.
    I.m_aSrc[0].m_aIndex[1].m_poRelative = MNew<Sm4Operand>(index);
    CodeGenInstr rec;
    // A stale value, which decoding must clear to 0; the block's mode word must be carried into
    // the record instead.
    rec.m_uiControl = 0x30000;
    ctx->CurrentBlock()->m_uiModeWord = 1;
    ctx->DecodeInstruction(I, rec);
    EXPECT_EQ(rec.m_uiOpcode, 54u);
    EXPECT_EQ(rec.m_uiModeWord, 1u);
    EXPECT_EQ(rec.m_uiControl, 0u);
    EXPECT_EQ(rec.m_auiDest[0], 0x30000u);
    EXPECT_EQ(rec.m_auiDest[1], kEmptyOperand);
    EXPECT_EQ(rec.m_auiSrc[0], 0x20E42006u);  // a constant-buffer element stays indexed for the board
    // Temp 4 is register 2 * 4 = 8, and component 1 repeated in all four places is 0x55.
    EXPECT_EQ(rec.m_auiSrcIndex[0], IntegerAlias(8) | 0x550000u);
    for (int i = 1; i < 5; ++i) {
        EXPECT_EQ(rec.m_auiSrc[i], kEmptyOperand);
        EXPECT_EQ(rec.m_auiSrcIndex[i], kEmptyOperand);
    }
    EXPECT_EQ(rec.m_uiDestIndex0, kEmptyOperand);
    EXPECT_EQ(rec.m_uiPredicate, kEmptyOperand);
    Sm4Operand in = Op(kSm4Input, 1);
    in.m_aIndex[0].m_poRelative = MNew<Sm4Operand>(Swizzled(Op(kSm4Temp, 2), 0));
    EXPECT_EQ(ctx->ConvertSm4IndexOperand(&in), IntegerAlias(4));
    EXPECT_EQ(ctx->ConvertSm4IndexOperand(&I.m_aDest[0]), kEmptyOperand);
}

TEST_F(DecodeTest, TexelOffsetLiterals) {
    // The word holds signed four-bit offsets, x lowest: in 0x02F, x is 0xF = -1 and y is 2. Loads
    // also add a half to x, y and z, so 0x800 gives z = -8 + 0.5 = -7.5.
    const struct {
        MUINT32 op, word;
        bool present;
        float want[4];
    } rows[] = {
        {kSm4Ld, 0x001, true, {1.5f, 0.5f, 0.5f, 0}},
        {kSm4Sample, 0x000, false, {}},
        {kSm4Sample, 0x02F, true, {-1, 2, 0, 0}},
        {kSm4LdMs, 0x800, true, {0.5f, 0.5f, -7.5f, 0}},
    };
    for (const auto& row : rows) {
        // Starting each row with an empty table fixes the literal's register and lets the count
        // show whether one was added.
        Restart();
        Sm4Instruction I;
        I.m_ucOpcode = static_cast<MUINT8>(row.op);
        I.m_uiWordA = row.word;
        const OperandWord o = ctx->Sm4TexelOffset(I);
        if (!row.present) {
            EXPECT_EQ(o, kEmptyOperand);
            EXPECT_EQ(ctx->m_vConstants.Size(), 0u);
            continue;
        }
        EXPECT_EQ(o, 0x20E4F000u);
        ASSERT_EQ(ctx->m_vConstants.Size(), 1u);
        for (int c = 0; c < 4; ++c) {
            float f;
            // The table keeps raw 32-bit words, so the bits are copied; converting the integer
            // would turn 1.5 into 1069547520.
            std::memcpy(&f, &ctx->m_vConstants[0].m_auiValues[c], 4);
            EXPECT_EQ(f, row.want[c]) << row.word << " " << c;
        }
    }
}

}  // namespace
