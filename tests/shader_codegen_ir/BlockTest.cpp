// Reference counting, the child list and the walk protocol of blocks.
#include "tests/shader_codegen_ir/CodeGenKit.h"

#include <random>

namespace {

using namespace cgtest;

// A leaf that counts its visits and answers a chosen result.
struct Leaf : RefCounted {
    int* visits;
    MUINT32 result = 1;
    explicit Leaf(int* v) : visits(v) {}
    MUINT32 Accept(PassContext&) override {
        ++*visits;
        return result;
    }
    MUINT32 Encode(HwProgram&) override { return 0; }
    MUINT32 Expand(HwProgram&, const IrInstr&) override { return 0; }
    static Leaf* Make(int* v) {
        Leaf* l = MNew<Leaf>(v);
        l->AddRef();
        return l;
    }
};

// A block whose Enter sets a chosen pass count and which counts its calls.
struct CountingBlock : CodeGenBlock {
    MUINT32 passes = 1;
    int enters = 0, endPasses = 0, leaves = 0;
    MUINT32 Enter(PassContext&) override {
        ++enters;
        m_uiPassCount = passes;
        return 1;
    }
    MUINT32 EndPass(PassContext&) override {
        ++endPasses;
        return 1;
    }
    MUINT32 Leave(PassContext&) override {
        ++leaves;
        return 1;
    }
    static CountingBlock* Make(MUINT32 passes) {
        CountingBlock* b = MNew<CountingBlock>();
        b->passes = passes;
        b->AddRef();
        return b;
    }
};

// Links a node as a child and drops the creator's reference.
void Adopt(CodeGenBlock* parent, RefCounted* child) {
    ASSERT_EQ(parent->AppendChild(child), 1u);
    child->Release();
}

TEST_F(CodeGenTest, CountsFromFactoryToParent) {
    int visits = 0;
    Leaf* leaf = MNew<Leaf>(&visits);
    EXPECT_EQ(leaf->RefCount(), 0u);
    leaf->AddRef();
    CodeGenBlock* b = CodeGenBlock::Create();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->RefCount(), 1u);
    EXPECT_EQ(b->m_uiKind, static_cast<MUINT32>(kPlainBlock));
    EXPECT_EQ(b->m_uiPassCount, 1u);
    Adopt(b, leaf);
    EXPECT_EQ(leaf->RefCount(), 1u);
    b->Release();  // destroys both (the sanitizer run sees any leak)
}

// A function called from two places is held by the map and both call
// sites, and outlives either caller.
TEST_F(CodeGenTest, SharedFunctionOutlivesItsCallers) {
    CodeGenFunction* f = CodeGenFunction::Create();
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(ctx->m_functions.Insert(1, f), 1u);
    CodeGenBlock* a = CodeGenBlock::Create();
    CodeGenBlock* b = CodeGenBlock::Create();
    ASSERT_EQ(a->AppendChild(f), 1u);
    ASSERT_EQ(b->AppendChild(f), 1u);
    f->Release();
    EXPECT_EQ(f->RefCount(), 3u);
    a->Release();
    EXPECT_EQ(f->RefCount(), 2u);
    b->Release();
    EXPECT_EQ(f->RefCount(), 1u);
    EXPECT_EQ(ctx->m_functions.Find(1), f);
}

TEST_F(CodeGenTest, CalleeList) {
    CodeGenFunction* f = CodeGenFunction::Create();
    ASSERT_NE(f, nullptr);
    f->AddCallee(7);
    f->AddCallee(3);
    f->AddCallee(7);
    EXPECT_EQ(f->CalleeCount(), 2u);
    EXPECT_EQ(f->GetCallee(0), 7u);
    EXPECT_EQ(f->GetCallee(1), 3u);
    EXPECT_EQ(f->GetCallee(2), 0u);
    EXPECT_EQ(f->GetCallee(-1), 0u);
    f->Release();
}

TEST_F(CodeGenTest, RefListOperations) {
    const struct {
        MINT32 capacity, need, expect;
    } growth[] = {{0, 1, 4}, {0, 9, 16}, {4, 5, 8}, {4, 4, 4}, {8, 17, 32}};
    for (const auto& g : growth) {
        RefList l;
        l.Init();
        if (g.capacity != 0) {
            ASSERT_EQ(l.Reserve(g.capacity), 1u);
        }
        ASSERT_EQ(l.m_iCapacity, g.capacity);
        ASSERT_EQ(l.Reserve(g.need), 1u);
        EXPECT_EQ(l.m_iCapacity, g.expect) << g.capacity << " for " << g.need;
        l.FreeStorage();
    }
    RefCounted* const A = reinterpret_cast<RefCounted*>(0x10);
    RefCounted* const B = reinterpret_cast<RefCounted*>(0x20);
    RefCounted* const X = reinterpret_cast<RefCounted*>(0x30);
    for (MINT32 at = 0; at <= 2; ++at) {
        RefList l;
        l.Init();
        l.PushBack(A);
        l.PushBack(B);
        ASSERT_EQ(l.InsertAt(X, at), 1u);
        EXPECT_EQ(l.Find(X), at);
        EXPECT_EQ(l.m_iCount, 3);
        l.FreeStorage();
    }
    RefList l;
    l.Init();
    EXPECT_EQ(l.PopBack(), nullptr);
    EXPECT_EQ(l.PopFront(), nullptr);
    EXPECT_EQ(l.RemoveAt(0), nullptr);
    for (RefCounted* p : {A, B, X}) l.PushBack(p);
    l.PushFront(X);  // X A B X
    EXPECT_EQ(l.Find(X), 0);
    EXPECT_EQ(l.Find(reinterpret_cast<RefCounted*>(0x40)), -1);
    EXPECT_EQ(l.RemoveAt(3), X);
    EXPECT_EQ(l.RemoveAt(0), X);
    l.PushBack(X);  // A B X
    EXPECT_EQ(l.RemoveAt(1), B);
    EXPECT_EQ(l.At(1), X);
    EXPECT_EQ(l.PopFront(), A);
    EXPECT_EQ(l.PopBack(), X);
    EXPECT_EQ(l.m_iCount, 0);
    l.FreeStorage();
}

// Pass count 0 skips the children and every EndPass; 3 visits each child
// three times with an EndPass after each pass.
TEST_F(CodeGenTest, PassCounts) {
    for (MUINT32 passes : {0u, 1u, 3u}) {
        int visits = 0;
        CountingBlock* b = CountingBlock::Make(passes);
        Adopt(b, Leaf::Make(&visits));
        Adopt(b, Leaf::Make(&visits));
        PassContext P;
        P.m_pContext = ctx;
        ASSERT_EQ(b->Accept(P), 1u);
        EXPECT_EQ(visits, static_cast<int>(2 * passes));
        EXPECT_EQ(b->enters, 1);
        EXPECT_EQ(b->endPasses, static_cast<int>(passes));
        EXPECT_EQ(b->leaves, 1);
        EXPECT_EQ(P.m_blockStack.Size(), 0u);
        EXPECT_EQ(b->RefCount(), 1u);
        b->Release();
    }
}

// A failing child stops the walk at once, and the failure reaches the root.
TEST_F(CodeGenTest, FailingChildStopsTheWalk) {
    int before = 0, failing = 0, after = 0;
    CountingBlock* root = CountingBlock::Make(1);
    CountingBlock* inner = CountingBlock::Make(2);
    Adopt(inner, Leaf::Make(&before));
    Leaf* bad = Leaf::Make(&failing);
    bad->result = 0;
    Adopt(inner, bad);
    Adopt(inner, Leaf::Make(&after));
    Adopt(root, inner);
    {
        PassContext P;
        P.m_pContext = ctx;
        EXPECT_EQ(root->Accept(P), 0u);
        EXPECT_EQ(before, 1);
        EXPECT_EQ(failing, 1);
        EXPECT_EQ(after, 0);
        EXPECT_EQ(inner->endPasses, 0);
        EXPECT_EQ(root->leaves, 0);
        EXPECT_EQ(P.m_blockStack.Size(), 2u);  // left linked; the context releases them
    }
    EXPECT_EQ(root->RefCount(), 1u);
    root->Release();
}

// A failed context fails the walk; a block met again on the stack (a
// function calling itself) fails it instead of walking without end.
TEST_F(CodeGenTest, FailedContextAndRecursionFailTheWalk) {
    CountingBlock* b = CountingBlock::Make(1);
    int visits = 0;
    Adopt(b, Leaf::Make(&visits));
    PassContext P;
    P.m_pContext = ctx;
    ctx->MarkFailed();
    EXPECT_EQ(b->Accept(P), 0u);
    ctx->Reset();
    ASSERT_EQ(b->AppendChild(b), 1u);  // the block calls itself
    PassContext Q;
    Q.m_pContext = ctx;
    EXPECT_EQ(b->Accept(Q), 0u);
    b->m_pChildren->RemoveRefAt(1);
    b->Release();
}

// Random trees, shared subtrees and releases in random order leave nothing
// behind (checked by the sanitizer run).
TEST_F(CodeGenTest, RandomTreesReleaseEverything) {
    std::mt19937 rng(7);
    int visits = 0;
    for (int round = 0; round < 200; ++round) {
        std::vector<CodeGenBlock*> blocks;
        const int n = std::uniform_int_distribution<int>(1, 30)(rng);
        for (int i = 0; i < n; ++i) {
            CodeGenBlock* b = nullptr;
            switch (rng() % 5) {
            case 0: b = CodeGenCondBlock::Create(); break;
            case 1: b = CodeGenLoopBlock::Create(); break;
            case 2: b = CodeGenRegionBlock::Create(); break;
            case 3: b = CodeGenFunction::Create(); break;
            default: b = CodeGenSwitchBlock::Create(); break;
            }
            ASSERT_NE(b, nullptr);
            // Children only from earlier blocks: a tree with shared subtrees, no cycles.
            for (int k = 0; k < 3 && i > 0; ++k) {
                if (rng() % 2 == 0) {
                    ASSERT_EQ(b->AppendChild(blocks[rng() % i]), 1u);
                }
            }
            if (rng() % 2 == 0) Adopt(b, Leaf::Make(&visits));
            if (rng() % 3 == 0) {
                CodeGenHwInstr* h = CodeGenHwInstr::Create();
                h->LinkTo(blocks.empty() ? b : blocks[rng() % blocks.size()]);
                if (h->m_pLink == b) h->LinkTo(nullptr);  // a node never links its own parent here
                Adopt(b, h);
            }
            blocks.push_back(b);
        }
        std::shuffle(blocks.begin(), blocks.end(), rng);
        for (CodeGenBlock* b : blocks) b->Release();
    }
}

}  // namespace
