// The block markers of the walk that builds the pass form, and the flow
// decisions the supplied constants settle at compile time.
#include "tests/shader_codegen_ir/CodeGenKit.h"

#include <string>

namespace {

using namespace cgtest;

// Builds block trees by hand under the context's first block, walks them and compares the
// resulting records as one line of text. AddBlock and AddLeaf hang nodes into the tree,
// VectorConst supplies values the walk may use to settle a loop, and Walk runs Accept and prints
// the pass form. Tests with several rows call Reset first in each round and then supply constants
// and tree again, so that no row sees the one before. Pointers from AddBlock are borrowed from the
// parent.
class MarkerTest : public CodeGenTest {
protected:
    // A leaf whose record is kind 0 and names register `reg`.
    void AddLeaf(CodeGenBlock* b, uint32_t reg, OperandWord source = kEmptyOperand) {
        CodeGenHwInstr* n = CodeGenHwInstr::Create();
        n->SetUnit(10);
        n->SetOpcode(1);
        // The register goes into the low 16 bits, which is the part Walk prints after the "r".
        n->m_uiDest = 0x0C000000 | reg;
        n->m_uiSrcA = source;
        ASSERT_EQ(b->AppendChild(n), 1u);
        // Leaves the parent as the only owner.
        n->Release();
    }
    template <class B>
    B* AddBlock(CodeGenBlock* parent) {
        B* b = B::Create();
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and this method
        // has one to return.
        EXPECT_EQ(parent->AppendChild(b), 1u);
        b->Release();
        return b;
    }
    CodeGenBlock* Main() { return ctx->FirstBlock(); }
    // The walk of the main program: 1 or 0, and the records as text:
    // markers as their kind and flag ("11/1"), leaves as "r<reg>".
    MUINT32 Walk(std::string* out, PassContext* pP = nullptr) {
        // A test that looks at records or stacks afterwards passes its own context. It should be a
        // fresh one, since the text is made from the whole pass form and not just from what this
        // walk added.
        PassContext local;
        PassContext& P = pP != nullptr ? *pP : local;
        P.m_pContext = ctx;
        const MUINT32 r = Main()->Accept(P);
        // Cleared even when the walk fails, so s can be reused from row to row.
        out->clear();
        for (MUINT32 i = 0; i < P.m_passForm.Size(); ++i) {
            const IrInstr& I = P.m_passForm[i];
            if (!out->empty()) *out += " ";
            if (I.m_uiKind == 0)
                *out += "r" + std::to_string(I.m_uiDest & 0xFFFF);
            else
                *out += std::to_string(I.m_uiKind) + "/" + std::to_string(I.m_usMarkerFlag);
        }
        return r;
    }
    void VectorConst(uint32_t reg, int count, int init = 0, int step = 0) {
        // The four values are read as count, start and step, with the last left at 0. The use mark
        // starts at 0, which lets Loops see whether the walk set it.
        ctx->m_vVectorConsts.PushBack(CgVectorConst{reg, reg, {count, init, step, 0}, 1, 0});
    }
    std::string s;
};

TEST_F(MarkerTest, MainProgramHasNoMarkers) {
    AddLeaf(Main(), 1);
    ASSERT_EQ(Walk(&s), 1u);
    EXPECT_EQ(s, "r1");
}

TEST_F(MarkerTest, ConditionalOnABooleanConstant) {
    const struct {
        // The body stays when the truth of the value agrees with the sense: 0 with sense 0, or 5
        // with sense 1. The 5 shows that a nonzero value other than 1 counts as true.
        uint32_t value, sense;
        const char* stream;
    } rows[] = {{0, 1, "r1 r3"}, {0, 0, "r1 r2 r3"}, {5, 1, "r1 r2 r3"}, {5, 0, "r1 r3"}};
    for (const auto& r : rows) {
        ctx->Reset();
        ctx->m_vScalarConsts.PushBack(CgScalarConst{4, 4, r.value, 1, 0});
        AddLeaf(Main(), 1);
        CodeGenCondBlock* c = AddBlock<CodeGenCondBlock>(Main());
        c->m_uiRegister = 4;
        c->m_uiSense = r.sense;
        AddLeaf(c, 2);
        // A leaf after the conditional shows that the walk goes on when the body is dropped.
        AddLeaf(Main(), 3);
        ASSERT_EQ(Walk(&s), 1u);
        EXPECT_EQ(s, r.stream);
        // The constant counts as used in all four rows, also where the body disappears, because
        // its value decided the outcome.
        EXPECT_EQ(ctx->m_vScalarConsts[0].m_uiUsed, 1u);
    }
    // Without a record: 11 ... 13; the opener carries the inverted sense and
    // the identifier, the closer neither.
    for (uint32_t sense : {0u, 1u}) {
        ctx->Reset();
        CodeGenCondBlock* c = AddBlock<CodeGenCondBlock>(Main());
        c->m_uiRegister = 4;
        c->m_uiSense = sense;
        c->m_iIdentifier = 9;
        AddLeaf(c, 2);
        PassContext P;
        ASSERT_EQ(Walk(&s, &P), 1u);
        EXPECT_EQ(s, "11/0 r2 13/0");
        EXPECT_EQ(P.m_passForm[0].m_uiInvertedSense, sense == 0 ? 1u : 0u);
        EXPECT_EQ(P.m_passForm[0].m_uiBlockIdentifier, 9u);
        // The opener's destination word names the boolean register, 4, in its low bits.
        EXPECT_EQ(P.m_passForm[0].m_uiDest, 0xF0000004u);
        EXPECT_EQ(P.m_passForm[2].m_uiInvertedSense, 0u);
        EXPECT_EQ(P.m_passForm[2].m_uiBlockIdentifier, 0u);
    }
}

TEST_F(MarkerTest, ConditionalModes) {
    const struct {
        // Modes 1 and 2 share one pair of markers and 3 and 4 another; mode 7 writes no markers
        // but still walks the body. The closers have flag 0 because the mode word is left unset,
        // unlike in StackRule.
        uint32_t mode;
        const char* stream;
    } rows[] = {{1, "11/1 r2 13/0"}, {2, "11/1 r2 13/0"}, {3, "20/1 r2 22/0"}, {4, "20/1 r2 22/0"}, {7, "r2"}};
    for (const auto& r : rows) {
        ctx->Reset();
        CodeGenCondBlock* c = AddBlock<CodeGenCondBlock>(Main());
        c->m_uiMode = r.mode;
        c->m_uiRegister = 0xFFFFFFFF;
        AddLeaf(c, 2);
        PassContext P;
        ASSERT_EQ(Walk(&s, &P), 1u);
        EXPECT_EQ(s, r.stream);
        // What the opener pushes, the closer must pop, or later blocks would read a stale level.
        EXPECT_EQ(P.m_condStack.Size(), 0u);
    }
}

// The stack rule: 1 at the outermost level for a block in mode 2, 0 inside
// a function whose walk pushed 1.
TEST_F(MarkerTest, StackRule) {
    CodeGenCondBlock* outer = AddBlock<CodeGenCondBlock>(Main());
    outer->m_uiRegister = 4;
    outer->m_uiModeWord = 1;
    AddLeaf(outer, 2);
    CodeGenFunction* f = AddBlock<CodeGenFunction>(Main());
    f->m_iIdentifier = 2;
    f->m_uiModeWord = 1;  // enclosing main in mode 0, loop flag 0: pushes 1
    CodeGenCondBlock* inner = AddBlock<CodeGenCondBlock>(f);
    inner->m_uiRegister = 5;
    // Same mode word as the outer conditional, so the flag 0 on its markers can only come from the
    // function around it.
    inner->m_uiModeWord = 1;
    AddLeaf(inner, 3);
    ASSERT_EQ(Walk(&s), 1u);
    EXPECT_EQ(s, "11/1 r2 13/1 27/0 11/0 r3 13/0 28/0");
}

TEST_F(MarkerTest, Loops) {
    const struct {
        // A count of 1 or less is settled at once: 1 gives 23, body, 24, while 0 and -3 give the
        // pair with no body. The barrier keeps such a loop as 7 and 8. A count above 1 stays a
        // loop and is stored only with the option on, cut to 255 at most, so 300 becomes 255.
        int count;
        uint32_t option3, barrier;
        const char* stream;
        uint32_t iterations;
    } rows[] = {
        {1, 0, 0, "23/0 r2 24/0", 0},   {0, 0, 0, "23/0 24/0", 0},   {1, 0, 1, "7/0 r2 8/0", 1},
        {0, 0, 1, "7/0 r2 8/0", 0},     {10, 0, 0, "7/0 r2 8/0", 0}, {10, 1, 0, "7/0 r2 8/0", 10},
        {300, 1, 0, "7/0 r2 8/0", 255}, {-3, 1, 0, "23/0 24/0", 0},
    };
    for (const auto& r : rows) {
        ctx->Reset();
        // Set in both cases, so that no row depends on what an earlier one left.
        ctx->SetOption(CodeGenContext::kOptionStaticLoops, r.option3);
        VectorConst(3, r.count);
        CodeGenLoopBlock* l = AddBlock<CodeGenLoopBlock>(Main());
        l->m_uiRegister = 3;
        l->m_uiInlineBarrier = r.barrier;
        AddLeaf(l, 2);
        ASSERT_EQ(Walk(&s), 1u) << r.count;
        EXPECT_EQ(s, r.stream) << r.count << " option " << r.option3;
        EXPECT_EQ(l->m_uiIterationCount, r.iterations) << r.count;
        // The constant stays unmarked in just one case, a count above 1 with the option off, where
        // the loop is left to read it at run time.
        EXPECT_EQ(ctx->m_vVectorConsts[0].m_uiUsed, r.count > 1 && r.option3 == 0 ? 0u : 1u);
    }
    // No record: a register above 15 fails the walk; 15 is counted by the board.
    for (uint32_t reg : {15u, 16u}) {
        ctx->Reset();
        CodeGenLoopBlock* l = AddBlock<CodeGenLoopBlock>(Main());
        l->m_uiRegister = reg;
        AddLeaf(l, 2);
        EXPECT_EQ(Walk(&s), reg == 15 ? 1u : 0u);
        if (reg == 15) {
            EXPECT_EQ(s, "7/0 r2 8/0");
        }
    }
    // A loop with its loop flag set pushes the conditional stack inside it.
    ctx->Reset();
    CodeGenLoopBlock* l = AddBlock<CodeGenLoopBlock>(Main());
    l->m_uiRegister = 2;
    l->m_uiLoopFlag = 1;
    l->m_uiModeWord = 1;
    CodeGenCondBlock* c = AddBlock<CodeGenCondBlock>(l);
    c->m_uiRegister = 6;
    c->m_uiModeWord = 1;
    AddLeaf(c, 4);
    ASSERT_EQ(Walk(&s), 1u);
    // The inner conditional keeps flag 1, where the function in StackRule turned the same settings
    // into 0.
    EXPECT_EQ(s, "7/1 11/1 r4 13/1 8/1");
}

TEST_F(MarkerTest, RegionsWalkEveryIteration) {
    // Count 3, start 2, step 4: the body is walked with the counter at 2, 6 and 10.
    VectorConst(6, 3, 2, 4);
    CodeGenRegionBlock* r = AddBlock<CodeGenRegionBlock>(Main());
    r->m_uiRegister = 6;
    AddLeaf(r, 1, 0x54000010);  // a source addressed through the loop counter
    PassContext P;
    ASSERT_EQ(Walk(&s, &P), 1u);
    EXPECT_EQ(s, "25/0 r1 26/0 25/0 r1 26/0 25/0 r1 26/0");
    const uint32_t expect[3] = {0x10 + 4, 0x10 + 12, 0x10 + 20};  // counters 2, 6, 10
    // Each round leaves three records, opener, leaf and closer, so the leaves are at 1, 4 and 7.
    // The loop-relative source has become a plain one at base + 2 * counter, for example 0x10 + 2
    // * 6 = 0x10 + 12.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(P.m_passForm[1 + 3 * i].Operand(0), 0x04000000u | expect[i]);
    EXPECT_EQ(r->m_uiStaticCount, 1u);
    EXPECT_EQ(P.m_counterStack.Size(), 0u);

    const struct {
        // The counter is held within 0 to 255: 250 + 100 gives 255 and 3 - 100 gives 0. A count of
        // 0 still leaves one empty pair of markers.
        int count, init, step;
        const char* stream;
        uint32_t last;
    } rows[] = {{0, 5, 1, "25/0 26/0", 0},
                {2, 250, 100, "25/0 r1 26/0 25/0 r1 26/0", 255},
                {2, 3, -100, "25/0 r1 26/0 25/0 r1 26/0", 0}};
    for (const auto& row : rows) {
        ctx->Reset();
        VectorConst(6, row.count, row.init, row.step);
        CodeGenRegionBlock* g = AddBlock<CodeGenRegionBlock>(Main());
        g->m_uiRegister = 6;
        AddLeaf(g, 1, 0x54000000);
        PassContext Q;
        ASSERT_EQ(Walk(&s, &Q), 1u);
        EXPECT_EQ(s, row.stream);
        if (row.count == 2) {
            // Record 4 is the leaf of the second round. The base is 0 here, so the operand is
            // twice the counter, 510 for 255.
            EXPECT_EQ(Q.m_passForm[4].Operand(0) & 0xFFFF, 2 * row.last);
        }
    }
    // No record: the walk fails.
    ctx->Reset();
    // A region has to be unrolled during the walk, so it can't fall back to a run-time loop as
    // CodeGenLoopBlock does.
    CodeGenRegionBlock* g = AddBlock<CodeGenRegionBlock>(Main());
    g->m_uiRegister = 6;
    AddLeaf(g, 1);
    EXPECT_EQ(Walk(&s), 0u);
}

TEST_F(MarkerTest, EmptyBlocksLeaveNoMarkers) {
    AddBlock<CodeGenBlock>(Main());
    AddBlock<CodeGenSwitchBlock>(Main());
    AddBlock<CodeGenCondBlock>(Main())->m_uiMode = 1;
    AddBlock<CodeGenLoopBlock>(Main())->m_uiRegister = 40;  // would fail if it were walked
    // No constant is supplied for it, so walking it would fail as well.
    AddBlock<CodeGenRegionBlock>(Main());
    AddBlock<CodeGenFunction>(Main())->m_iIdentifier = 3;
    ASSERT_EQ(Walk(&s), 1u);
    EXPECT_EQ(s, "");
}

TEST_F(MarkerTest, FunctionAtTwoCallSites) {
    CodeGenFunction* f = CodeGenFunction::Create();
    f->m_iIdentifier = 1;
    AddLeaf(f, 7);
    CodeGenBlock* plain = AddBlock<CodeGenBlock>(Main());
    // One function object gets two parents, each with its own reference, so the creator's can be
    // released below.
    ASSERT_EQ(plain->AppendChild(f), 1u);
    ASSERT_EQ(Main()->AppendChild(f), 1u);
    f->Release();
    ASSERT_EQ(Walk(&s), 1u);
    // The records 29 and 30 belong to the plain block. The body is written out again at the second
    // place and not shared.
    EXPECT_EQ(s, "29/0 27/0 r7 28/0 30/0 27/0 r7 28/0");
}

}  // namespace
