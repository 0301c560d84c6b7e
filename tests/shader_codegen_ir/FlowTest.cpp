// The control-flow appenders: the one prepended set-up of the flow state,
// the flow-node patterns of loops, boolean branches and jump counters, and
// the compare and predicate patterns.
#include "tests/shader_codegen_ir/CodeGenKit.h"

namespace {

using namespace cgtest;

// Drives the context's flow appenders one call at a time and checks the nodes they leave in a
// block. View turns the block's children into FlowView records, in which flow tells which of f and
// h is set and the other is null, so a test must know the kind before it follows a pointer. The
// pointers take no reference and are good only while a block still holds the nodes. A pending
// set-up of the flow state adds one Init node, so node counts depend on m_uiFlowOpen; Reset makes
// it pending again.
struct FlowView {
    bool flow;
    const CodeGenFlowInstr* f;
    const CodeGenHwInstr* h;
};

class FlowTest : public CodeGenTest {
protected:
    // Called without an argument it reads the current block, as InitIsPrependedOnce does for the
    // nested one.
    std::vector<FlowView> View(const CodeGenBlock* b = nullptr) {
        std::vector<FlowView> v;
        for (RefCounted* p : Children(b)) {
            const bool flow = IsA<CodeGenFlowInstr>(p);
            v.push_back({flow, flow ? static_cast<CodeGenFlowInstr*>(p) : nullptr,
                         flow ? nullptr : static_cast<CodeGenHwInstr*>(p)});
        }
        return v;
    }
    // The Init node: unit 9, secondary 131, flow-state destination.
    static bool IsInit(const FlowView& n) {
        // The kind is tested first because h is null for a flow node. Placement 0x46 is srcB, srcE
        // and the destination, so the two source words compared here are ones the encoder really
        // uses.
        return !n.flow && n.h->Unit() == 9 && n.h->GetSecondaryOp() == 131 && n.h->m_uiSrcB == 0x44000006 &&
               n.h->m_uiSrcE == 0x2C00F9E9 && n.h->m_ucPlacement == 0x46 && n.h->m_ucSelector == 0xBC;
    }
};

TEST_F(FlowTest, InitIsPrependedOnce) {
    // Something in the block first, then a nested block current.
    CodeGenInstr mov = Record(1, Dest(1, 0xF), Temp(2));
    // An earlier node in the first block lets the test tell a prepended Init from an appended one.
    ctx->AppendUnary(mov);
    CodeGenBlock* inner = CodeGenBlock::Create();
    ASSERT_EQ(ctx->CurrentBlock()->AppendChild(inner), 1u);
    ASSERT_EQ(ctx->PushBlock(inner), 1u);
    // The tree keeps the block alive from here on; the appenders below still write into it.
    inner->Release();
    // Two appenders in a row: the first uses up the pending set-up, the second must find
    // m_uiFlowOpen at 0 and add nothing.
    ctx->AppendPredicateCondition(0x60E40000);
    ctx->AppendLabel(1);
    EXPECT_EQ(ctx->m_uiFlowOpen, 0u);
    const auto main = View(ctx->FirstBlock());
    ASSERT_GE(main.size(), 1u);
    EXPECT_TRUE(IsInit(main[0]));
    // Both blocks are counted, so a second Init is caught wherever it lands.
    int inits = 0;
    for (const FlowView& n : main) inits += IsInit(n) ? 1 : 0;
    for (const FlowView& n : View()) inits += IsInit(n) ? 1 : 0;
    EXPECT_EQ(inits, 1);
    const auto nested = View();
    ASSERT_EQ(nested.size(), 2u);
    // Predicate of swizzle 0xE4 tests component 0.
    EXPECT_EQ(nested[0].h->m_ucSelector, 0x1C);
    EXPECT_EQ(nested[0].h->GetSecondaryOp(), 130u);
    EXPECT_EQ(nested[1].h->m_ucPlacement, 0x66);
}

TEST_F(FlowTest, LoopOpenings) {
    ctx->m_uiFlowOpen = 0;  // no Init in these rows
    ctx->AppendFlowOpen(7, 0, 0, nullptr);
    auto v = View();
    ASSERT_EQ(v.size(), 1u);
    ASSERT_TRUE(v[0].flow);
    // The loop register, 7, comes back in the low bits of operands 0 and 2.
    EXPECT_EQ(v[0].f->FlowOpcode(), 5u);
    EXPECT_EQ(v[0].f->m_uiOperand2, 0xC4000007u);
    EXPECT_EQ(v[0].f->m_uiOperand0, 0x94000007u);
    EXPECT_EQ(v[0].f->m_uiTarget, 0x01000000u);
    EXPECT_EQ(ctx->m_uiFlowNodeCounter, 1u);

    // Both nesting values must give the same seven nodes.
    for (MINT32 nesting : {2, -1}) {
        ctx->Reset();
        CodeGenLoopBlock* loop = CodeGenLoopBlock::Create();
        // A start value other than 0 makes the counter visible: the nodes carry 4 in 0xB4000004,
        // and the opening leaves 5 for the next user.
        ctx->m_uiFlowNodeCounter = 4;
        ctx->AppendFlowOpen(3, 1, nesting, loop);
        v = View();
        // Count, save, nest test, nest link, inherited count, Init (at the
        // front of the first block, which is the current one), linked test.
        ASSERT_EQ(v.size(), 7u);
        EXPECT_TRUE(IsInit(v[0]));
        const uint32_t ops[5] = {5, 14, 7, 8, 14};
        for (int i = 0; i < 5; ++i) {
            ASSERT_TRUE(v[1 + i].flow);
            EXPECT_EQ(v[1 + i].f->FlowOpcode(), ops[i]);
        }
        EXPECT_EQ(v[1].f->m_uiOperand2, 0xB4000004u);
        EXPECT_EQ(v[2].f->m_uiTarget, 0xFFFFFFF8u);
        EXPECT_EQ(v[4].f->m_usPlacement, 0x96);
        EXPECT_EQ(v[4].f->m_uiOperand1, 0xB4000004u);
        EXPECT_EQ(v[5].f->m_uiTarget, 0xFFFFFFFFu);
        const CodeGenHwInstr& test = *v[6].h;
        EXPECT_EQ(test.m_pLink, loop);
        EXPECT_EQ(test.m_ucStatus & (kStatusLinked | kStatusMade), kStatusLinked | kStatusMade);
        EXPECT_EQ(test.m_uiSrcE, 0xB4000004u);
        // One reference is the test's own and one belongs to the link in the last node.
        EXPECT_EQ(loop->RefCount(), 2u);
        EXPECT_EQ(ctx->m_uiFlowNodeCounter, 5u);
        loop->Release();
    }
}

TEST_F(FlowTest, StepCloseAndBranches) {
    ctx->m_uiFlowOpen = 0;
    ctx->AppendFlowStep(5);
    EXPECT_EQ(ctx->m_uiFlowNodeCounter, 1u);
    ctx->AppendFlowClose(5, 0, 1, nullptr);
    ctx->AppendBoolBranch(3, 1);
    ctx->AppendBranchNode(0);
    ctx->AppendElse(0);
    ctx->AppendLabel(0);
    const auto v = View();
    // Six calls leave five nodes, so an index here is not the number of the call.
    ASSERT_EQ(v.size(), 5u);
    EXPECT_EQ(v[0].f->m_uiControl & 0x100u, 0x100u);
    EXPECT_EQ(v[1].f->m_uiTarget, 8u);
    EXPECT_EQ(v[2].f->m_uiTarget, 8u);  // bool test: 1 << 3
    EXPECT_EQ(v[2].f->m_uiOperand0, 0x84000003u);
    EXPECT_EQ(v[3].f->m_uiTarget, 27u);  // bool save: 30 - 3
    // The step took number 0, so the save carries 1. The hardware node after it reads the same
    // number back, and the counter ends at 2.
    EXPECT_EQ(v[3].f->m_uiOperand2, 0xB4000001u);
    EXPECT_EQ(v[4].h->m_uiSrcE, 0xB4000001u);
    EXPECT_EQ(ctx->m_uiFlowNodeCounter, 2u);
}

TEST_F(FlowTest, JumpCounters) {
    const struct {
        // The target has bits n + 1 to 29 set: n = 1 gives bits 2 to 29, 0x3FFFFFFC, and n = 22
        // gives bits 23 to 29, 0x3F800000. 31 is held at the value for 22, while 32 wraps round to
        // the value for 0.
        uint32_t n, target;
    } rows[] = {{0, 0x3FFFFFFE}, {1, 0x3FFFFFFC}, {22, 0x3F800000}, {31, 0x3F800000}, {32, 0x3FFFFFFE}};
    for (const auto& r : rows) {
        ctx->Reset();
        ctx->AppendJump(0, 1, r.n);
        const auto v = View();
        // No Init among them, although Reset has made one pending.
        ASSERT_EQ(v.size(), 3u);
        EXPECT_EQ(v[0].h->GetSecondaryOp(), 387u);
        EXPECT_EQ(v[0].h->m_ucPlacement, kPlaceDest | kPlaceSrcA | kPlaceSrcB | kPlaceSrcC);
        ASSERT_TRUE(v[1].flow);
        EXPECT_EQ(v[1].f->FlowOpcode(), 1u);
        EXPECT_EQ(v[1].f->m_uiTarget, r.target) << r.n;
        EXPECT_EQ(v[1].f->m_usPlacement, 0x91);
        EXPECT_EQ(v[2].h->GetOpcode(), 22u);
        EXPECT_EQ(v[2].h->m_ucSelector & 31, 31u);
        EXPECT_EQ(v[2].h->m_ucPlacement, 0x45);
        EXPECT_EQ(v[2].h->m_ucStatus & 7, 7);
    }
}

TEST_F(FlowTest, Compares) {
    // A constant second source is exchanged, with the swapped code.
    CodeGenInstr rec = Record(0, 0, Temp(2, 0x55), Const(3, 0xAA));
    // The compare code sits in the control word from bit 16 up.
    rec.m_uiControl = 1u << 16;  // GT
    ctx->AppendCompare(rec);
    auto v = View();
    ASSERT_EQ(v.size(), 2u);
    EXPECT_TRUE(IsInit(v[0]));
    const CodeGenHwInstr& c = *v[1].h;
    EXPECT_EQ(c.Unit(), 9u);             // the constant now first: unit 9, in srcE
    // Half registers are numbered register * 2 + half: constant 3 with z gives 3 * 2 + 1 = 7, and
    // register 2 with y gives 2 * 2 + 0 = 4 in srcB.
    EXPECT_EQ(c.m_uiSrcE, 0x24000007u);  // z: half 1, lane 0
    EXPECT_EQ(c.m_uiSrcA, 0x0C00FFFFu);
    EXPECT_EQ(c.m_uiSrcB, 0x08000004u);  // y: half 0, lane 1
    EXPECT_EQ(c.m_ucSelector, (3 << 5) | 28);
    EXPECT_EQ((c.m_uiControl >> 7) & 1, 1u);
    EXPECT_EQ((c.m_uiControl >> 27) & 1, 0u);
    EXPECT_EQ(c.m_ucPlacement, kPlaceSrcE | kPlaceSrcA | kPlaceSrcB | kPlaceDest);
    // The exchange must not reach the caller's record: its first source is still the constant only
    // if the caller put it there.
    EXPECT_EQ(rec.m_auiSrc[0] & kIdentityMask, Const(3) & kIdentityMask);
    // General first source: unit 8; the conditional jump has no Init.
    ctx->Reset();
    CodeGenInstr g = Record(0, 0, Temp(2), Temp(3));
    ctx->AppendCondJump(g, 0, 0);
    v = View();
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].h->Unit(), 8u);
    EXPECT_EQ(v[0].h->GetSecondaryOp(), 387u);
    EXPECT_EQ((v[0].h->m_uiControl >> 13) & 1, 1u);
    // With no constant to carry, the third slot is srcC instead of srcE; both feed the same
    // register field of the word.
    EXPECT_EQ(v[0].h->m_ucPlacement, kPlaceSrcA | kPlaceSrcB | kPlaceSrcC | kPlaceDest);
}

}  // namespace
