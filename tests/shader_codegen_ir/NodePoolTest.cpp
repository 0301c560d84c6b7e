// The context's node pool: nodes share slabs of the allocator, every node
// keeps its own storage and runs its own destructor, a slab lives while a
// node in it does, and a refused slab fails the context and leaks nothing.
#include "tests/shader_codegen_ir/CodeGenKit.h"
#include "tests/RationedAllocator.h"

#include <set>

#include "shader/codegen/CodeGenBlock.h"

// The address sanitizer's runtime, present when the program is linked with it
// (the sanitized driver poisons released slots; this file itself may be
// compiled without the sanitizer).
extern "C" int __asan_address_is_poisoned(void const volatile* addr) __attribute__((weak));

namespace {

using namespace cgtest;

using testalloc::TrackingAllocator;

class NodePoolTest : public shadertest::WithAllocator {
protected:
    // Runs body with the tracking allocator installed and a context made
    // through it; the context is gone at the end.
    template <class F>
    void WithContext(long ration, F body) {
        IAllocator* real = g_poAllocator;
        TrackingAllocator a(real, ration);
        g_poAllocator = &a;
        CodeGenContext* ctx = MNew<CodeGenContext>();
        ASSERT_NE(ctx, nullptr);
        body(*ctx, a);
        MDelete(ctx);
        EXPECT_TRUE(a.live.empty()) << a.live.size() << " blocks left";
        g_poAllocator = real;
    }
};

constexpr int kSlots = static_cast<int>(NodeSlab::kSlots);

TEST_F(NodePoolTest, NodesShareSlabsAndKeepTheirOwnFields) {
    WithContext(1 << 20, [](CodeGenContext& ctx, TrackingAllocator& a) {
        const int before = a.allocations;
        std::vector<CodeGenHwInstr*> nodes;
        for (int i = 0; i < 2 * kSlots + 1; ++i) {
            CodeGenHwInstr* n = ctx.NewHwInstr();
            ASSERT_NE(n, nullptr);
            n->m_uiControl = 0x1000u + i;
            n->m_uiDest = 0xA0000000u + i;
            n->m_usAltRegC = static_cast<MUINT16>(i);
            nodes.push_back(n);
        }
        // Three slabs for 2 * 64 + 1 nodes, not one allocation each.
        EXPECT_EQ(a.allocations - before, 3);
        std::set<void*> distinct(nodes.begin(), nodes.end());
        EXPECT_EQ(distinct.size(), nodes.size());
        for (int i = 0; i < static_cast<int>(nodes.size()); ++i) {
            EXPECT_EQ(nodes[i]->m_uiControl, 0x1000u + i);
            EXPECT_EQ(nodes[i]->m_uiDest, 0xA0000000u + i);
            EXPECT_EQ(nodes[i]->m_usAltRegC, i);
            EXPECT_EQ(nodes[i]->RefCount(), 1u);
        }
        for (CodeGenHwInstr* n : nodes) n->Release();
    });
}

TEST_F(NodePoolTest, PooledNodesRunTheirDestructors) {
    WithContext(1 << 20, [](CodeGenContext& ctx, TrackingAllocator&) {
        CodeGenBlock* b = CodeGenBlock::Create();
        ASSERT_NE(b, nullptr);
        CodeGenHwInstr* n = ctx.NewHwInstr();
        CodeGenHwInstrEx* x = ctx.NewNode<CodeGenHwInstrEx>();
        ASSERT_NE(n, nullptr);
        ASSERT_NE(x, nullptr);
        EXPECT_TRUE(IsA<CodeGenHwInstrEx>(x));
        n->LinkTo(b);
        x->LinkTo(b);
        EXPECT_EQ(b->RefCount(), 3u);
        n->Release();  // the node's link goes with it
        EXPECT_EQ(b->RefCount(), 2u);
        x->Release();  // and the derived node's, through the same path
        EXPECT_EQ(b->RefCount(), 1u);
        b->Release();
    });
}

TEST_F(NodePoolTest, ASlabOutlivesTheContextWhileANodeInItLives) {
    IAllocator* real = g_poAllocator;
    TrackingAllocator a(real, 1 << 20);
    g_poAllocator = &a;
    CodeGenContext* ctx = MNew<CodeGenContext>();
    ASSERT_NE(ctx, nullptr);
    CodeGenHwInstr* held = ctx->NewHwInstr();
    ASSERT_NE(held, nullptr);
    held->m_uiSrcA = 0x12345678;
    ctx->AppendNode(held);  // the block's reference and ours
    MDelete(ctx);
    EXPECT_EQ(held->RefCount(), 1u);
    EXPECT_EQ(held->m_uiSrcA, 0x12345678u);
    EXPECT_EQ(a.live.size(), 1u);  // the slab alone
    held->Release();
    EXPECT_TRUE(a.live.empty());
    g_poAllocator = real;
}

// A released node's slot stays in its slab, so the sanitizer sees a use
// after the release only if the slot is poisoned; its neighbour stays alive.
TEST_F(NodePoolTest, UnderTheSanitizerAReleasedNodesSlotIsPoisoned) {
    if (__asan_address_is_poisoned == nullptr) GTEST_SKIP() << "runs in the sanitizer build";
    WithContext(1 << 20, [](CodeGenContext& ctx, TrackingAllocator&) {
        CodeGenHwInstr* gone = ctx.NewHwInstr();
        CodeGenHwInstr* kept = ctx.NewHwInstr();
        ASSERT_NE(gone, nullptr);
        ASSERT_NE(kept, nullptr);
        gone->Release();
        EXPECT_NE(__asan_address_is_poisoned(&gone->m_uiSrcA), 0);
        EXPECT_EQ(__asan_address_is_poisoned(&kept->m_uiSrcA), 0);
        kept->Release();
    });
}

TEST_F(NodePoolTest, ARefusedSlabFailsTheContextAndLeaksNothing) {
    // Count what a context and one slab take, then allow exactly that.
    int base = 0;
    WithContext(1 << 20, [&](CodeGenContext& ctx, TrackingAllocator& a) {
        CodeGenHwInstr* n = ctx.NewHwInstr();
        ASSERT_NE(n, nullptr);
        n->Release();
        base = a.allocations;
    });
    WithContext(base, [](CodeGenContext& ctx, TrackingAllocator&) {
        std::vector<CodeGenHwInstr*> nodes;
        for (int i = 0; i < kSlots; ++i) {
            CodeGenHwInstr* n = ctx.NewHwInstr();
            ASSERT_NE(n, nullptr) << i;
            n->m_uiControl = i;
            nodes.push_back(n);
        }
        EXPECT_FALSE(ctx.HasFailed());
        EXPECT_EQ(ctx.NewHwInstr(), nullptr);  // the second slab is refused
        EXPECT_TRUE(ctx.HasFailed());
        EXPECT_EQ(ctx.NewFlowInstr(), nullptr);
        for (int i = 0; i < kSlots; ++i) EXPECT_EQ(nodes[i]->m_uiControl, static_cast<MUINT32>(i));
        for (CodeGenHwInstr* n : nodes) n->Release();
    });
}

}  // namespace
