// Loops and plain blocks: default integer constants, same-counter nesting,
// divergence flags, the loop-step node, the object code's loop count, and
// loop bodies run on the model as many times as their constants say.
#include "shader/codegen/Sm4Input.h"
#include "shader/ir/ShaderIr.h"
#include "tests/shader_lowering/LoweringKit.h"

namespace {

using namespace lowertest;

class LoopTest : public IrLoweringTest {
protected:
    // REP (38) on integer constant i, or LOOP (27) with it as source 1.
    ShaderIrInstruction& Rep(MUINT32 i) {
        instr->Reset();
        instr->m_uiOpcode = 38;
        instr->m_apSource[0]->SetRegister(kIrRegConstInt, i);
        return *instr;
    }
    ShaderIrInstruction& Loop(MUINT32 i) {
        instr->Reset();
        instr->m_uiOpcode = 27;
        instr->m_apSource[1]->SetRegister(kIrRegConstInt, i);
        return *instr;
    }
    template <class B>
    B* Top() const {
        return static_cast<B*>(ctx->CurrentBlock());
    }
    // ADD r0.x = r0.x + c (held in constant register k): one step of a
    // counted accumulation.
    void Accumulate(uint32_t k, float c) {
        m->Set(2, k, {{c, c, c, c}});
        CodeGenInstr rec = Record(2, D(0, 1), R(0), C(k));
        ctx->EmitAdd(rec);
    }
    Sm4Instruction sm4 = {};
};

TEST_F(LoopTest, DefaultConstantsPerNestingLevel) {
    ctx->m_uiLoopFlag = 1;
    for (MUINT32 d = 0; d < 4; ++d) ASSERT_TRUE(ctx->EmitLoopSm4(sm4, d, -1, d == 2 ? 7 : 0));
    // Three records (16, 4, 1 iterations); the fourth loop reuses level 2.
    ASSERT_EQ(ctx->m_vVectorConsts.Size(), 3u);
    const int32_t want[3] = {16, 4, 1};
    for (MUINT32 k = 0; k < 3; ++k) {
        const CgVectorConst& c = ctx->m_vVectorConsts[k];
        EXPECT_EQ(c.m_uiRegister, k);
        EXPECT_EQ(c.m_uiRegister2, k);
        for (int32_t v : c.m_aiValues) EXPECT_EQ(v, want[k]);
        EXPECT_EQ(ctx->m_aiDefaultLoopConst[k], static_cast<MINT32>(k));
    }
    EXPECT_EQ(ctx->m_uiDefinedVectorConsts, 3u);
    EXPECT_EQ(Top<CodeGenLoopBlock>()->m_uiRegister, 2u);
    EXPECT_EQ(ctx->m_uiIntConstsUsed, 0x7u);
    // The translator flag stays in the loop it was given to.
    ASSERT_TRUE(ctx->EmitEndRep());
    EXPECT_EQ(Top<CodeGenLoopBlock>()->m_uiInlineBarrier, 7u);
    // A given constant makes no record; a loop with a CONTINUE gets its
    // body in a plain block.
    ctx->m_auiLabelState[0] = 1;
    ASSERT_TRUE(ctx->EmitLoopSm4(sm4, 0, 9, 0));
    EXPECT_EQ(ctx->m_vVectorConsts.Size(), 3u);
    EXPECT_EQ(ctx->CurrentBlock()->m_uiKind, static_cast<MUINT32>(kPlainBlock));
    EXPECT_EQ(ctx->m_loops.Find(ctx->m_loops.m_iCurrent)->m_uiKind, static_cast<MUINT32>(kLoopBlock));
}

TEST_F(LoopTest, SameCounterNestingAndDivergence) {
    // In the main program the inner loop on the same constant counts 1.
    ASSERT_TRUE(ctx->EmitRep(Rep(3)));
    EXPECT_EQ(Top<CodeGenLoopBlock>()->m_iNesting, 0);
    EXPECT_EQ(Top<CodeGenLoopBlock>()->m_uiModeWord, 0u);  // no BREAK, undivided parent
    ASSERT_TRUE(ctx->EmitLoop(Loop(3)));
    EXPECT_EQ(Top<CodeGenRegionBlock>()->m_iNesting, 1);
    ctx->m_uiLoopFlag = 1;  // a loop with a BREAK diverges
    ASSERT_TRUE(ctx->EmitRep(Rep(3)));
    EXPECT_EQ(Top<CodeGenLoopBlock>()->m_iNesting, 2);
    EXPECT_EQ(Top<CodeGenLoopBlock>()->m_uiModeWord, 1u);
    EXPECT_EQ(Top<CodeGenLoopBlock>()->m_uiLoopFlag, 1u);
    // ENDREP right after REP: the body holds the loop-step node alone.
    const CodeGenBlock* body = ctx->CurrentBlock();
    ASSERT_TRUE(ctx->EmitEndRep());
    ASSERT_EQ(body->ChildCount(), 1);
    EXPECT_FALSE(shaderunit::IsBlock(body->Child(0)));
    // The region closer will not close the REP loop, nor the REP closer the
    // region; then both close in order.
    ctx->m_uiLoopFlag = 0;
    ASSERT_TRUE(ctx->EmitRep(Rep(5)));
    EXPECT_FALSE(ctx->EmitEndLoop());
    ASSERT_TRUE(ctx->EmitEndRep());
    ASSERT_TRUE(ctx->EmitEndLoop());
    ASSERT_TRUE(ctx->EmitEndRep());
    EXPECT_EQ(ctx->BlockDepth(), 1u);
    // No loop open: both closers fail and change nothing.
    const MINT32 before = ctx->FirstBlock()->ChildCount();
    EXPECT_FALSE(ctx->EmitEndRep());
    EXPECT_FALSE(ctx->EmitEndLoop());
    EXPECT_EQ(ctx->FirstBlock()->ChildCount(), before);
    // Inside a called function both loops count -1.
    Restart();
    ctx->PopBlock();
    ASSERT_TRUE(ctx->EmitLabel(0));
    ASSERT_TRUE(ctx->EmitRep(Rep(3)));
    EXPECT_EQ(Top<CodeGenLoopBlock>()->m_iNesting, -1);
    ASSERT_TRUE(ctx->EmitRep(Rep(3)));
    EXPECT_EQ(Top<CodeGenLoopBlock>()->m_iNesting, -1);
}

TEST_F(LoopTest, ObjectCodeLoopCountAndExitTest) {
    // The loop register 4 (register number 8) without a value-table entry:
    // a failure with option bit 2, the 32-iteration record without it.
    CodeGenInstr rec;
    rec.m_auiSrc[0] = R(4);
    rec.m_uiPredicate = R(6, 0x00);
    ctx->SetOption(CodeGenContext::kOptionCountFromRegister, 1);
    EXPECT_FALSE(ctx->EmitLoopObjectCode(rec));
    Restart();
    ASSERT_TRUE(ctx->EmitLoopObjectCode(rec));
    ASSERT_EQ(ctx->m_vVectorConsts.Size(), 1u);
    EXPECT_EQ(ctx->m_vVectorConsts[0].m_aiValues[0], 32);
    EXPECT_EQ(ctx->m_uiLoopFlag, 1u);
    EXPECT_EQ(rec.m_uiControl, 0x20000u);  // leaves where the value is 0
    EXPECT_EQ(Top<CodeGenLoopBlock>()->m_uiModeWord, 1u);
    // With an entry of 10.75 the count is 10; a NOT-ed exit test leaves
    // where the value is not 0; a negated one fails with the loop pushed.
    Restart();
    ctx->SetOption(CodeGenContext::kOptionCountFromRegister, 1);
    ASSERT_TRUE(ctx->m_vConstants.PushBack({4, 77, {Bits(10.75f), 0, 0, 0}}));
    rec.m_auiSrc[0] = R(4);
    rec.m_uiPredicate = R(6, 0x00) | 0x0D000000;
    ASSERT_TRUE(ctx->EmitLoopObjectCode(rec));
    EXPECT_EQ(ctx->m_vVectorConsts[0].m_aiValues[3], 10);
    EXPECT_EQ(ctx->m_vVectorConsts[0].m_uiRegister2, 77u);
    EXPECT_EQ(rec.m_uiControl, 0x50000u);
    rec.m_auiSrc[0] = R(4);
    rec.m_uiPredicate = Neg(R(6, 0x00));
    EXPECT_FALSE(ctx->EmitLoopObjectCode(rec));
    EXPECT_EQ(ctx->BlockDepth(), 3u);
}

TEST_F(LoopTest, CountedBodiesRunOnTheModel) {
    // r0.x = 0; REP i1 (3 times) { r0.x += 1; REP i2 (4 times) { r0.x += 10 } }
    m->Set(0, 0, {{0, 0, 0, 0}});
    m->intConstants[1] = {3, 0, 0, 0};
    m->intConstants[2] = {4, 0, 0, 0};
    ASSERT_TRUE(ctx->EmitRep(Rep(1)));
    Accumulate(20, 1);
    ASSERT_TRUE(ctx->EmitRep(Rep(2)));
    Accumulate(21, 10);
    ASSERT_TRUE(ctx->EmitEndRep());
    ASSERT_TRUE(ctx->EmitEndRep());
    m->RunTree(ctx->FirstBlock());
    EXPECT_TRUE(m->errors.empty()) << m->Errors();
    EXPECT_EQ(m->Lane(0, 0, 0), 3.0f + 3 * 4 * 10);
}

TEST_F(LoopTest, PlainBlocks) {
    // Undivided parent, no break, no continue: the flag follows the early
    // return; any of the three makes it 1.
    for (MUINT32 early : {0u, 1u}) {
        Restart();
        ctx->m_auiLabelState[1] = early;
        ASSERT_TRUE(ctx->OpenPlainBlock());
        EXPECT_EQ(ctx->CurrentBlock()->m_uiModeWord, early);
        EXPECT_EQ(ctx->CurrentBlock()->m_iIdentifier, 1);
        const MINT32 before = ctx->FirstBlock()->ChildCount();
        ASSERT_TRUE(ctx->ClosePlainBlock());
        EXPECT_EQ(ctx->FirstBlock()->ChildCount(), before + static_cast<MINT32>(early));  // the exit node
    }
    Restart();
    ctx->m_uiLoopFlag = 1;
    ASSERT_TRUE(ctx->OpenPlainBlock());
    EXPECT_EQ(ctx->CurrentBlock()->m_uiModeWord, 1u);
    EXPECT_EQ(ctx->CurrentBlock()->m_uiLoopFlag, 1u);
    ASSERT_TRUE(ctx->ClosePlainBlock());
    // Closing the function block as a plain block fails.
    EXPECT_FALSE(ctx->ClosePlainBlock());
}

TEST(LoweringAllocation, LoopBlocks) {
    SweepAllocationFailures([](CodeGenContext& ctx) {
        Sm4Instruction sm4 = {};
        ctx.m_uiLoopFlag = 1;
        CodeGenInstr rec;
        rec.m_auiSrc[0] = R(4);
        rec.m_uiPredicate = R(6, 0x00);
        if (ctx.EmitLoopSm4(sm4, 0, -1, 0) == 0 || ctx.OpenPlainBlock() == 0 || ctx.EmitLoopObjectCode(rec) == 0 ||
            ctx.EmitEndLoopObjectCode() == 0 || ctx.ClosePlainBlock() == 0 || ctx.EmitEndRep() == 0)
            ctx.MarkFailed();
    });
}

}  // namespace
