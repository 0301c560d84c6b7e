// The compile context (life cycle, construct numbering, options, failure)
// and the instruction record with its operand converters and decoders.
#include "tests/shader_codegen_ir/CodeGenKit.h"

#include "shader/codegen/RefCounted.h"
#include "shader/ir/ShaderIr.h"

namespace {

using namespace cgtest;

// Reset is not called here. The values are what construction in SetUp leaves behind: a single
// block, entered as function 0 in the map and also held by the block list.
TEST_F(CodeGenTest, ResetLeavesTheMainProgramAlone) {
    ASSERT_EQ(ctx->m_blockList.Size(), 1u);
    CodeGenBlock* main = ctx->CurrentBlock();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->m_uiKind, static_cast<MUINT32>(kFunctionBlock));
    EXPECT_EQ(main->m_iIdentifier, 0);
    EXPECT_EQ(ctx->m_functions.Find(0), main);
    EXPECT_EQ(main->RefCount(), 2u);  // the function map and the block list
    EXPECT_EQ(ctx->m_uiOptions, (1u << 0) | (1u << 5));
    EXPECT_EQ(ctx->m_uiNextTemporary, 0x8000u);
    EXPECT_EQ(ctx->m_uiSecondTemporary, 0x8000u);
    EXPECT_EQ(ctx->m_iIndexableBase, 0x2000);
    EXPECT_EQ(ctx->m_uiFlowOpen, 1u);
    EXPECT_EQ(ctx->m_uiSampleFlag, 1u);
    EXPECT_EQ(ctx->m_aiCachedRegisters[3], -1);
    EXPECT_EQ(ctx->m_iPositionInput, -1);
    EXPECT_FALSE(ctx->HasFailed());
}

// After a failed first attempt, Reset numbers every construct from 1 again
// and empties the maps, so the retry's constructs are not duplicates; the
// declaration table stays.
TEST_F(CodeGenTest, RetryNumbersConstructsFromOne) {
    // Create hands over one reference, which belongs to the test. Five maps then add one each,
    // giving the 6 checked below. Reset has to drop those five and leave the test's own.
    CodeGenBlock* b = CodeGenCondBlock::Create();
    ASSERT_NE(b, nullptr);
    for (ConstructMap* m :
         {&ctx->m_loops, &ctx->m_countedBlocks, &ctx->m_conditionals, &ctx->m_switches, &ctx->m_labels}) {
        m->m_iCurrent = m->m_iNext++;
        ASSERT_EQ(m->Insert(m->m_iCurrent, b), 1u);
        // The refused insert must not take a reference either. If it did, the count after the loop
        // would be 11 instead of 6.
        EXPECT_EQ(m->Insert(m->m_iCurrent, b), 0u);  // a number already in the map is refused
    }
    EXPECT_EQ(b->RefCount(), 6u);
    ctx->m_auiDeclTable[3][1] = 0x77;
    // Set before Reset, because Reset itself clears the option again: it reads 0 below.
    ctx->SetOption(CodeGenContext::kOptionRetry, 1);
    ctx->Reset();
    EXPECT_EQ(b->RefCount(), 1u);
    for (ConstructMap* m :
         {&ctx->m_loops, &ctx->m_countedBlocks, &ctx->m_conditionals, &ctx->m_switches, &ctx->m_labels}) {
        EXPECT_EQ(m->Size(), 0u);
        EXPECT_EQ(m->m_iCurrent, 0);
        EXPECT_EQ(m->m_iNext, 1);
    }
    EXPECT_EQ(ctx->GetOption(CodeGenContext::kOptionRetry), 0u);
    EXPECT_EQ(ctx->m_auiDeclTable[3][1], 0x77u);
    // The maps let go in Reset, so this is the last reference and it ends the block.
    b->Release();
}

// A new context holds options 0x21, bits 0 and 5. Bits 6 and 3 therefore start clear, and a 1 read
// back can come only from SetOption.
TEST_F(CodeGenTest, OptionBits) {
    ctx->SetOption(6, 1);
    EXPECT_EQ(ctx->GetOption(6), 1u);
    ctx->SetOption(6, 0);
    EXPECT_EQ(ctx->GetOption(6), 0u);
    ctx->SetOption(35, 1);  // taken modulo 32
    EXPECT_EQ(ctx->GetOption(3), 1u);
    // The read wraps like the write: 35 mod 32 is 3, so both numbers name the same bit.
    EXPECT_EQ(ctx->GetOption(35), 1u);
}

// The context owns its sub-programs; Clear frees them and every storage.
TEST_F(CodeGenTest, ClearGivesEverythingBack) {
    // The program is handed over and the test never destroys it. TearDown still deletes ctx after
    // Clear, so a cleared context must remain fit for destruction.
    ASSERT_EQ(ctx->m_vSubPrograms.PushBack(HwProgram::Create()), 1u);
    ASSERT_EQ(ctx->m_vConstants.PushBack(CgConstRecord{0xF000, 0, {1, 2, 3, 4}}), 1u);
    ctx->Clear();
    EXPECT_EQ(ctx->m_vSubPrograms.Size(), 0u);
    EXPECT_EQ(ctx->m_blockList.Size(), 0u);
    EXPECT_EQ(ctx->m_functions.Size(), 0u);
}

// A fresh temporary that would reach the input registers fails the compile.
TEST_F(CodeGenTest, TemporariesStopBelowTheInputs) {
    ctx->m_uiNextTemporary = 0xFF94;
    // The call returns the first number taken and moves the counter past the block: 0xFF94 + 2 =
    // 0xFF96.
    EXPECT_EQ(ctx->TakeTemporaries(2), 0xFF94u);
    EXPECT_FALSE(ctx->HasFailed());
    // 0xFF96 + 4 = 0xFF9A is too far. The refused request sets the failure state and leaves the
    // counter at 0xFF96.
    ctx->TakeTemporaries(4);
    EXPECT_TRUE(ctx->HasFailed());
    EXPECT_EQ(ctx->m_uiNextTemporary, 0xFF96u);
    ctx->Reset();
    EXPECT_FALSE(ctx->HasFailed());
}

// ---- the record

TEST(CodeGenInstrTest, ResetRecord) {
    CodeGenInstr r;
    for (OperandWord w : r.m_auiSrc) EXPECT_EQ(w, 0u);
    EXPECT_EQ(r.m_auiDest[0], 0u);
    EXPECT_EQ(r.m_uiDestIndex0, kEmptyOperand);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(r.m_auiSrcIndex[k], kEmptyOperand);
    // The index fields do not share one default: the first destination index and source indices 0
    // to 3 start at kEmptyOperand, while these two start at 0.
    EXPECT_EQ(r.m_uiDestIndex1, 0u);
    EXPECT_EQ(r.m_auiSrcIndex[4], 0u);
    EXPECT_EQ(r.m_uiPredicate, 0u);
}

// Operands of the intermediate form: register numbering by type.
TEST_F(CodeGenTest, IrOperandConverters) {
    ShaderIrOperand* o = ShaderIrOperand::Create();
    ASSERT_NE(o, nullptr);
    struct Row {
        uint32_t type, reg;
        OperandWord dest, source;
    };
    // The top four bits are the kind and the low 16 the register. Temporaries and inputs are
    // doubled (temp 5 gives 0x000A), while outputs and colour outputs share the base 0xFFD8 as
    // destinations: output 2 gives 0xFFD8 + 4 = 0xFFDC. Types a converter does not single out keep
    // kind 0 and the plain number, as a constant does when used as a destination. Both predicates
    // use register 0 there and differ by kind, 6 or 13.
    const Row rows[] = {
        {kIrRegTemp, 5, 0x000F000A, 0x00E4000A},      {kIrRegInput, 3, 0x100F0006, 0x10E40006},
        {kIrRegConst, 7, 0x000F0007, 0x20E4000E},     {kIrRegAddress, 0, 0x000FFFFA, 0x00E40000},
        {kIrRegOutput, 2, 0x000FFFDC, 0x00E40002},    {kIrRegColorOut, 1, 0x000FFFDA, 0x00E40001},
        {kIrRegDepthOut, 0, 0x000FFFF8, 0x00E40000},  {kIrRegSampler, 4, 0x000F0004, 0x70E40004},
        {kIrRegMisc, 1, 0x000F0001, 0x40E40001},      {kIrRegPredicate, 0, 0x600F0000, 0x00E40000},
        {kIrRegPredicate, 1, 0xD00F0000, 0x00E40001}, {kIrRegConstBool, 9, 0x000F0009, 0x00E40009},
    };
    for (const Row& r : rows) {
        o->Reset();
        o->SetRegister(r.type, r.reg);
        EXPECT_EQ(ConvertIrDestOperand(o), r.dest) << r.type;
        EXPECT_EQ(ConvertIrSourceOperand(o), r.source) << r.type;
    }
    // Masks, modifiers, scale and swizzle land in their bits.
    o->Reset();
    o->m_uiWord2 = 0x2D3;  // mask 3, modifier 0xD, scale 2
    // A destination takes word 2 shifted up by 16 as it stands. A source changes the order: the
    // modifier from the low nibble of word 3 goes to bits 24-27, and the swizzle above it to bits
    // 16-23.
    o->m_uiWord3 = (0x1B << 4) | 0xC;
    EXPECT_EQ(ConvertIrDestOperand(o), 0x02D30000u);
    EXPECT_EQ(ConvertIrSourceOperand(o), 0x0C1B0000u);
    EXPECT_EQ(ConvertIrPredicateOperand(o), 0x0C1B0000u);
    o->SetRegister(kIrRegPredicate, 0);
    // Kind 6 comes from the predicate converter; the source converter gives the same register kind
    // 0, as in the table above.
    EXPECT_EQ(ConvertIrPredicateOperand(o), 0x6C1B0000u);
    // Index operands: address, loop, anything else register 0 of kind 0.
    o->SetRegister(kIrRegAddress, 0);
    // 0xFFFA is also what the destination converter gives for the address register, so an index
    // reads the register that an address write fills.
    EXPECT_EQ(ConvertIrIndexOperand(o), 0x0C1BFFFAu);
    o->SetRegister(kIrRegLoop, 0);
    EXPECT_EQ(ConvertIrIndexOperand(o), 0xAC1BFFFFu);
    o->SetRegister(kIrRegTemp, 9);
    EXPECT_EQ(ConvertIrIndexOperand(o), 0x0C1B0000u);
    // Null follows the defaults of the record: kEmptyOperand for an index, 0 for a destination or
    // source.
    EXPECT_EQ(ConvertIrIndexOperand(nullptr), kEmptyOperand);
    EXPECT_EQ(ConvertIrDestOperand(nullptr), 0u);
    EXPECT_EQ(ConvertIrSourceOperand(nullptr), 0u);
    delete o;
}

TEST(CodeGenInstrTest, NormalizeSwizzle) {
    // Selectors are two bits each, x lowest, so 0xE4 is x0 y1 z2 w3. The unwritten lanes are
    // filled in order: x takes y's 1, then y takes the new x, also 1; z and w both end at 3. That
    // is 0xF5; a simultaneous exchange would give 0xB1.
    EXPECT_EQ(OperandSwizzle(NormalizeSwizzleForMask(0, Temp(0, 0xE4))), 0xF5u);
    EXPECT_EQ(OperandSwizzle(NormalizeSwizzleForMask(0xF, Temp(0, 0xE4))), 0xE4u);
    // Only y written: x takes y's selector; z, w take each other's.
    EXPECT_EQ(OperandSwizzle(NormalizeSwizzleForMask(0x2, Temp(0, 0x1B))), 0x0Au);
    OperandWord a = Temp(0, 0xE4), b = Temp(0, 0x1B), c = Temp(0, 0x00);
    // With x and y written, those selectors stay and z, w both become w's: 0xE4 turns into 0xF4,
    // and 0x1B, whose w is 0, into 0x0B.
    NormalizeSwizzlesForMask3(0x3, &a, &b, &c);
    EXPECT_EQ(OperandSwizzle(a), 0xF4u);
    EXPECT_EQ(OperandSwizzle(b), 0x0Bu);
    EXPECT_EQ(OperandSwizzle(c), 0x00u);
}

// Every cell of the lane-code table.
TEST(CodeGenInstrTest, SelectOperandLaneTable) {
    // Not predicated.
    for (uint32_t p = 0; p < 2; ++p) {
        // The mask is read two bits at a time from bit 2 * p, so z and w in half 1 give the same
        // codes as x and y in half 0.
        EXPECT_EQ(SelectOperandLane(p, 0, 0, 1u << (2 * p)), 0x1Du);
        EXPECT_EQ(SelectOperandLane(p, 0, 0, 2u << (2 * p)), 0x1Eu);
        EXPECT_EQ(SelectOperandLane(p, 0, 0, 3u << (2 * p)), 0x1Cu);
        EXPECT_EQ(SelectOperandLane(p, 0, 0, 0), 0u);
    }
    // Predicated: rows s = 1, 2, 3 against the swizzles; negation adds 16.
    const uint32_t swizzles[5] = {0x00, 0x55, 0xAA, 0xFF, 0xE4};
    for (uint32_t neg = 0; neg < 2; ++neg) {
        const uint32_t n = 16 * neg;
        for (uint32_t p = 0; p < 2; ++p) {
            // The first four columns replicate one lane and the last is the identity swizzle,
            // where the half picks the lane: p = 1, s = 2, negated gives 5 + 16 + 2 = 23. The
            // identity with both lanes written is the exception to the 16: it uses 12 + p, or 14 +
            // p when negated. Code 0 is a real result too, for s = 3 with swizzle 0x00.
            const uint32_t expect[3][5] = {
                {8 + n, 9 + n, 10 + n, 11 + n, 8 + n + 2 * p},
                {4 + n, 5 + n, 6 + n, 7 + n, 5 + n + 2 * p},
                {0 + n, 1 + n, 2 + n, 3 + n, (neg != 0 ? 14 : 12) + p},
            };
            for (uint32_t s = 1; s <= 3; ++s)
                for (uint32_t w = 0; w < 5; ++w) {
                    const OperandWord pred = (swizzles[w] << 16) | (neg != 0 ? 0x0D000000u : 0u);
                    EXPECT_EQ(SelectOperandLane(p, 1, pred, s << (2 * p)), expect[s - 1][w])
                        << "p " << p << " s " << s << " W " << swizzles[w] << " neg " << neg;
                }
            // A swizzle outside the five columns gives 0, the same value as an empty mask.
            EXPECT_EQ(SelectOperandLane(p, 1, 0x001B0000, 3u << (2 * p)), 0u);
            EXPECT_EQ(SelectOperandLane(p, 1, 0x00E40000, 0), 0u);
        }
    }
}

TEST(CodeGenInstrTest, SmallDecoders) {
    EXPECT_EQ(PredicateWriteMaskField(0, 0x3, 0), 0x3u);
    EXPECT_EQ(PredicateWriteMaskField(1, 0x4, 0), 0x4u);
    // With a last argument of 1, the half's pair is brought down before moving up by 4: 0xC
    // becomes 3, then 0x30. With 0 it keeps its place, as mask 4 does above.
    EXPECT_EQ(PredicateWriteMaskField(1, 0xC, 1), 0x30u);
    EXPECT_EQ(PredicateWriteMaskField(0, 0x1, 1), 0x10u);
    const struct {
        OperandWord dest;
        uint32_t code;
    } modifiers[] = {{0x00100000, 4}, {0x01100000, 4}, {0x01000000, 1}, {0x02000000, 2}, {0x03000000, 3},
                     {0x0D000000, 5}, {0x0E000000, 6}, {0x0F000000, 7}, {0x04000000, 0}, {0x00E00000, 0}};
    // Bit 20 wins over the scale in bits 24-27, so 0x01100000 gives 4 and not 1. Bits 21-23 alone
    // give 0.
    for (const auto& m : modifiers) EXPECT_EQ(DestResultModifierCode(m.dest), m.code) << std::hex << m.dest;
    // For inputs 1 to 6 the negated code is the plain one with bit 0 flipped. Swapping the
    // operands exchanges 0 with 3 and 1 with 2, and leaves 4 and 5 alone. Inputs 0 and 7 return
    // the first argument, here 9.
    const uint32_t plain[7] = {9, 0, 4, 2, 3, 5, 1};
    const uint32_t negated[7] = {0, 1, 5, 3, 2, 4, 0};
    const uint32_t swapped[7] = {0, 3, 4, 1, 0, 5, 2};
    for (uint32_t c = 0; c <= 6; ++c) {
        EXPECT_EQ(MapCompareCode(9, c), plain[c]);
        EXPECT_EQ(MapCompareCodeNegated(c), negated[c]);
        EXPECT_EQ(MapCompareCodeSwapped(c), swapped[c]);
    }
    EXPECT_EQ(MapCompareCode(9, 7), 9u);
    EXPECT_EQ(MapCompareCodeNegated(7), 0u);
    EXPECT_EQ(LaneBitsToMask(1, 0, 3), 3u);
    EXPECT_EQ(LaneBitsToMask(1, 1, 1), 2u);
    EXPECT_EQ(LaneBitsToMask(0, 0, 2), 1u);
    // The offset is doubled, not the 0x8000 base: 6 becomes 12, giving 0xC00C. Doubling the whole
    // number would push the base out of the 16 bits.
    EXPECT_EQ(IntegerAlias(0x8006), (0x8000u + 12 + 0x4000) & 0xFFFF);
    EXPECT_EQ(IntegerAlias(2 * 7), 0x4000u + 28);
    EXPECT_TRUE(IsConstantOperand(0x20E40004));
    // For kind 5 the top two bits of the register decide: 0x800A counts as constant, 0xC00A does
    // not.
    EXPECT_TRUE(IsConstantOperand(0x5000800A));
    EXPECT_FALSE(IsConstantOperand(0x5000C00A));
    EXPECT_FALSE(IsConstantOperand(0x10E40004));
}

}  // namespace
