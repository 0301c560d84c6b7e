// Conditional blocks: ids, divergence flags, senses and condition kinds,
// where the condition's nodes and the block land, and the closers'
// failures.
#include "shader/ir/ShaderIr.h"
#include "tests/shader_lowering/LoweringKit.h"

namespace {

using namespace lowertest;

// An IF of the intermediate form on one source operand (and a second for
// IFC).
class IfTest : public IrLoweringTest {
protected:
    static void SetOperand(ShaderIrOperand* o, MUINT32 type, MUINT32 reg, MUINT32 swizzle = 0xE4, MUINT32 mod = 0) {
        o->m_uiWord1 = ShaderIrOperand::RegType::Set(ShaderIrOperand::RegNumber::Set(0, reg), type);
        o->m_uiWord3 = ShaderIrOperand::Swizzle::Set(ShaderIrOperand::SourceModifier::Set(0, mod), swizzle);
    }
    ShaderIrInstruction& If(MUINT32 type, MUINT32 reg, MUINT32 mod = 0) {
        instr->m_uiOpcode = 40;
        SetOperand(instr->m_apSource[0], type, reg, 0x00, mod);
        return *instr;
    }
    ShaderIrInstruction& Ifc(MUINT32 code, MUINT32 t0, MUINT32 r0, MUINT32 m0, MUINT32 t1, MUINT32 r1, MUINT32 m1) {
        instr->m_uiOpcode = 41;
        instr->m_uiControl = code;
        SetOperand(instr->m_apSource[0], t0, r0, 0x00, m0);
        SetOperand(instr->m_apSource[1], t1, r1, 0x00, m1);
        return *instr;
    }
    CodeGenCondBlock* Top() const { return static_cast<CodeGenCondBlock*>(ctx->CurrentBlock()); }
};

TEST_F(IfTest, BooleanConditionFollowsTheParentFlag) {
    for (MUINT32 parent : {0u, 1u}) {
        Restart();
        ctx->CurrentBlock()->m_uiModeWord = parent;
        CodeGenBlock* fn = ctx->CurrentBlock();
        ASSERT_TRUE(ctx->EmitIf(If(kIrRegConstBool, 3)));
        EXPECT_EQ(Top()->m_uiModeWord, parent);
        EXPECT_EQ(Top()->m_uiMode, 0u);
        EXPECT_EQ(Top()->m_uiRegister, 3u);
        EXPECT_EQ(Top()->m_iIdentifier, 1);
        EXPECT_EQ(ctx->m_uiBoolConstsUsed, 1u << 3);
        // The condition's nodes, then the block, in the parent.
        EXPECT_EQ(fn->Child(fn->ChildCount() - 1), Top());
        const MINT32 before = fn->ChildCount();
        ASSERT_TRUE(ctx->EmitEndIf());
        EXPECT_EQ(ctx->CurrentBlock(), fn);
        EXPECT_EQ(fn->ChildCount() - before, parent != 0 ? 1 : 0);  // the exit node only in a flagged block
    }
}

TEST_F(IfTest, PredicateSenseAndElse) {
    ASSERT_TRUE(ctx->EmitIf(If(kIrRegPredicate, 0, 0xD)));
    CodeGenCondBlock* ifBlock = Top();
    EXPECT_EQ(ifBlock->m_uiSense, 0u);
    EXPECT_EQ(ifBlock->m_uiMode, 1u);
    EXPECT_EQ(ifBlock->m_uiModeWord, 1u);
    ASSERT_TRUE(ctx->EmitElse());
    EXPECT_NE(Top(), ifBlock);
    EXPECT_EQ(Top()->m_uiSense, 1u);
    EXPECT_EQ(Top()->m_uiMode, 1u);
    EXPECT_EQ(Top()->m_iIdentifier, 2);  // a fresh id
    EXPECT_EQ(ctx->m_conditionals.Find(1), ifBlock);
    // Both are siblings in the function block.
    const CodeGenBlock* fn = ctx->FirstBlock();
    ASSERT_TRUE(ctx->EmitEndIf());
    EXPECT_EQ(ctx->BlockDepth(), 1u);
    int blocks = 0;
    for (MINT32 i = 0; i < fn->ChildCount(); ++i) blocks += shaderunit::IsBlock(fn->Child(i)) ? 1 : 0;
    EXPECT_EQ(blocks, 2);
    // With option bit 1 the predicate kind is 3, the comparison kind 4.
    Restart();
    ctx->SetOption(CodeGenContext::kOptionRetry, 1);
    ASSERT_TRUE(ctx->EmitIf(If(kIrRegPredicate, 0)));
    EXPECT_EQ(Top()->m_uiMode, 3u);
    ASSERT_TRUE(ctx->EmitIf(Ifc(2, kIrRegTemp, 0, 0, kIrRegTemp, 1, 0)));
    EXPECT_EQ(Top()->m_uiMode, 4u);
}

TEST_F(IfTest, ComparisonSources) {
    // r0.x against -r0.x compares r0.x with 0.
    ASSERT_TRUE(ctx->EmitIf(Ifc(1, kIrRegTemp, 0, 0, kIrRegTemp, 0, 1)));
    auto steps = Steps();
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].form, static_cast<uint32_t>(kTraceCompare));
    EXPECT_EQ(steps[0].s1, 0x2000F9C2u);
    EXPECT_EQ(Top()->m_uiCreatorWord, 1u);
    // r0.x against |r0.x| is left alone: the absolute value moves, into the
    // component its swizzle reads.
    Restart();
    ASSERT_TRUE(ctx->EmitIf(Ifc(1, kIrRegTemp, 0, 0, kIrRegTemp, 0, 0xB)));
    steps = Steps();
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(OperandWriteMask(steps[0].dest), 0x1u);
    // Two constants: source 0 moves first.
    Restart();
    ASSERT_TRUE(ctx->EmitIf(Ifc(4, kIrRegConst, 2, 0, kIrRegConst, 3, 0)));
    steps = Steps();
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0].form, static_cast<uint32_t>(kTraceUnary));
    EXPECT_EQ(steps[1].s0 & 0xF0000000u, 0u);
}

TEST_F(IfTest, ClosersAndIds) {
    // ELSE or ENDIF with only the function block open fails.
    EXPECT_FALSE(ctx->EmitElse());
    EXPECT_FALSE(ctx->EmitEndIf());
    Restart();
    // Two IFs one after the other: consecutive ids. Inside a plain block
    // between them the current id is still the outer condition's.
    ASSERT_TRUE(ctx->EmitIf(If(kIrRegConstBool, 1)));
    CodeGenBlock* plain = CodeGenBlock::Create();
    ASSERT_NE(plain, nullptr);
    ASSERT_TRUE(ctx->AttachAndPush(plain));
    plain->Release();
    ASSERT_TRUE(ctx->EmitIf(If(kIrRegConstBool, 2)));
    EXPECT_EQ(Top()->m_iIdentifier, 2);
    ASSERT_TRUE(ctx->EmitEndIf());
    EXPECT_EQ(ctx->m_conditionals.m_iCurrent, 1);
    // The plain block is on top, not condition 1: the ENDIF fails.
    EXPECT_FALSE(ctx->EmitEndIf());
    ctx->PopBlock();
    ASSERT_TRUE(ctx->EmitEndIf());
    EXPECT_EQ(ctx->m_conditionals.m_iCurrent, 0);
    EXPECT_EQ(ctx->BlockDepth(), 1u);

    // The object code's IF: a plain or NOT-ed value; other modifiers fail.
    for (MUINT32 mod : {0u, 0xDu, 1u}) {
        Restart();
        CodeGenInstr rec;
        rec.m_uiPredicate = R(3, 0x00) | (mod << 24);
        EXPECT_EQ(ctx->EmitIfObjectCode(rec) != 0, mod != 1) << mod;
        if (mod != 1) {
            EXPECT_EQ(rec.m_uiControl, mod == 0 ? 0x50000u : 0x20000u);
        }
    }
}

TEST(LoweringAllocation, ConditionalBlocks) {
    SweepAllocationFailures([](CodeGenContext& ctx) {
        ShaderIrInstruction* I = ShaderIrInstruction::Create();
        if (I == nullptr) {
            ctx.MarkFailed();
            return;
        }
        I->m_uiOpcode = 41;
        I->m_uiControl = 2;
        I->m_apSource[0]->m_uiWord1 = ShaderIrOperand::RegType::Set(0, kIrRegConst);
        I->m_apSource[1]->m_uiWord1 = ShaderIrOperand::RegType::Set(ShaderIrOperand::RegNumber::Set(0, 3), kIrRegConst);
        if (ctx.EmitIf(*I) == 0 || ctx.EmitElse() == 0 || ctx.EmitEndIf() == 0) ctx.MarkFailed();
        MDelete(I);
    });
}

}  // namespace
