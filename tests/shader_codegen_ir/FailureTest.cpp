// Out of memory anywhere in lowering and in the walk: the context fails or
// the walk fails, never a shorter program, and nothing leaks (sanitizer run).
#include "tests/shader_codegen_ir/CodeGenKit.h"

#include "tests/core/RationedAllocator.h"

namespace {

using namespace cgtest;

// A small program: arithmetic, a sequence, a loop with its flow nodes and a
// conditional on a boolean constant without a value.
void Lower(CodeGenContext& ctx) {
    CodeGenInstr mad;
    mad.m_uiOpcode = 4;
    mad.m_auiDest[0] = Dest(1, 0xF);
    mad.m_auiSrc[0] = Temp(2);
    mad.m_auiSrc[1] = Const(3);
    mad.m_auiSrc[2] = Temp(4, 0x1B);
    ctx.AppendTernaryB(mad);
    CodeGenInstr rcp;
    rcp.m_uiOpcode = 6;
    rcp.m_auiDest[0] = Dest(5, 0x5);
    rcp.m_auiSrc[0] = Temp(1);
    ctx.EmitTempSequence2(rcp);
    CodeGenLoopBlock* loop = CodeGenLoopBlock::Create();
    if (loop == nullptr) {
        ctx.MarkFailed();
        return;
    }
    loop->m_uiRegister = 2;
    // The loop's flow nodes go into the parent (a node linking the block
    // it lies in would hold its own block).
    ctx.AppendFlowOpen(2, 1, 0, loop);
    ctx.AppendNode(loop);
    if (ctx.PushBlock(loop) == 0) ctx.MarkFailed();
    CodeGenInstr mov;
    mov.m_uiOpcode = 1;
    mov.m_auiDest[0] = Dest(6, 0x3);
    mov.m_auiSrc[0] = Temp(5, 0x08);
    ctx.AppendUnary(mov);
    ctx.AppendFlowStep(2);
    ctx.PopBlock();
    ctx.AppendFlowClose(2, 1, 0, loop);
    loop->Release();
    CodeGenCondBlock* cond = CodeGenCondBlock::Create();
    if (cond == nullptr) {
        ctx.MarkFailed();
        return;
    }
    cond->m_uiRegister = 3;
    ctx.AppendNode(cond);
    if (ctx.PushBlock(cond) == 0) ctx.MarkFailed();
    ctx.AppendBoolBranch(3, 1);
    for (int i = 0; i < 8; ++i) ctx.AppendUnary(mov);  // enough operands and nodes to grow the lists
    ctx.AppendBlockEnd(1);
    ctx.PopBlock();
    cond->Release();
}

// The pass form's size, or -1 when the lowering or the walk failed.
int Compile(IAllocator* allocator) {
    IAllocator* saved = g_poAllocator;
    g_poAllocator = allocator;
    int size = -1;
    {
        CodeGenContext* ctx = MNew<CodeGenContext>();
        if (ctx != nullptr) {
            Lower(*ctx);
            if (!ctx->HasFailed()) {
                PassContext P;
                P.m_pContext = ctx;
                P.m_passForm.Reserve(1024);  // a failed reservation is not an error
                if (ctx->FirstBlock()->Accept(P) != 0 && !ctx->HasFailed())
                    size = static_cast<int>(P.m_passForm.Size());
            }
            MDelete(ctx);
        }
    }
    g_poAllocator = saved;
    return size;
}

TEST_F(CodeGenTest, OutOfMemoryNeverGivesAShorterProgram) {
    const int full = Compile(g_poAllocator);
    ASSERT_GT(full, 40);
    int failures = 0;
    for (int n = 0; n < 400; ++n) {
        coretest::RationedAllocator rationed(g_poAllocator, n);
        const int size = Compile(&rationed);
        if (size < 0) {
            ++failures;
        } else {
            EXPECT_EQ(size, full) << "ration " << n;
        }
    }
    EXPECT_GT(failures, 10);
    coretest::RationedAllocator enough(g_poAllocator, 400);  // every allocation point was reached
    EXPECT_EQ(Compile(&enough), full);
}

}  // namespace
