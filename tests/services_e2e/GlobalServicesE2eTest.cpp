// Two simulated boards behind GlobalServices with the real direct
// requester: allocations, locks and deallocations reach both boards, one
// shared command buffer is patched with each board's addresses and run by
// both engines, and a refusal on the second board is reported and undone.
#include "testbed/board/E2eFixture.h"

namespace e2e {
namespace {

constexpr MUINT32 kFmt32 = 26;

class TwoBoards : public Scope {
protected:
    TwoBoards() {
        IServices* children[GlobalServices::kMaxDevices] = {b0.services, b1.services};
        EXPECT_TRUE(b0.services->AcquireDrawingBuffer());
        EXPECT_TRUE(b1.services->AcquireDrawingBuffer());
        g = MNew<GlobalServices>(children, 2u);
    }
    ~TwoBoards() override { delete g; }
    Rig b0, b1;
    GlobalServices* g = nullptr;
};

TEST_F(TwoBoards, PatchedCommandsRunOnEachBoardAtItsOwnAddresses) {
    const MUINT32 live0 = b0.LiveAllocations(), live1 = b1.LiveAllocations();
    Request r(1, kFmt32, 0, 64, 16, 1, 0);
    MHANDLE G = Allocate(g, r);
    ASSERT_NE(G, nullptr);
    EXPECT_EQ(b0.LiveAllocations(), live0 + 1);
    EXPECT_EQ(b1.LiveAllocations(), live1 + 1);
    const MHANDLE H1 = g->FindRecord(1, G)->hAllocation;
    const MUINT32 A0 = GpuOf(G), A1 = GpuOf(H1);
    const MUINT32 L0 = static_cast<BrdgSurface*>(G)->m_poMainDesc->m_eMemoryType;
    const MUINT32 L1 = static_cast<BrdgSurface*>(H1)->m_poMainDesc->m_eMemoryType;

    // A lock writes every board.
    void* pv = nullptr;
    MHANDLE h = G;
    ASSERT_EQ(g->Lock(h, 0, pv, IServices::kLockRead, 0, nullptr), 1u);
    std::memset(pv, 0x3C, 64 * 16 * 4);
    ASSERT_TRUE(g->Unlock(1, &h));
    EXPECT_EQ(*b0.Board(A0 + 100), 0x3C);
    EXPECT_EQ(*b1.Board(A1 + 100), 0x3C);

    // Packet i stores the value of form i for the allocation's address plus
    // kAddend at word 32 + i of the allocation; the caller writes board 0's
    // values. Type 0 is no patch: board 1 runs board 0's value as written.
    constexpr MUINT32 kAddend = 0x7E7;  // every low bit a form may drop is set
    struct Form {
        MUINT32 type;
        MUINT32 (*value)(MUINT32 A, MUINT32 L);
    };
    const Form forms[] = {
        {0, [](MUINT32, MUINT32) { return 0x0BADC0DEu; }},
        {15, [](MUINT32 A, MUINT32 L) { return (A & ~0x7Fu) | 4 | (L & 3); }},
        {19, [](MUINT32 A, MUINT32 L) { return (A & ~0xFFFu) | (L & 3); }},
        {20, [](MUINT32 A, MUINT32) { return (A & 0xFFF) >> 3; }},
        {23, [](MUINT32 A, MUINT32 L) { return (A & ~3u) | (L & 3); }},
        {45, [](MUINT32 A, MUINT32) { return A; }},
        {46, [](MUINT32 A, MUINT32 L) { return (A | L) & ~3u; }},
        {47, [](MUINT32 A, MUINT32) { return (A & ~3u) | 1; }},
        {61, [](MUINT32 A, MUINT32 L) { return (A & ~0x1Fu) | (L & 3); }},
        {99, [](MUINT32 A, MUINT32 L) { return A | L; }},
    };
    constexpr MUINT32 n = sizeof forms / sizeof forms[0];
    CommandBuffer cb;
    ASSERT_TRUE(cb.Acquire(g));
    cb.allocs[1].hAllocation = G;
    for (MUINT32 i = 0; i < n; ++i) {
        const MUINT32 target = 4 * (32 + i);
        cb.TagPacket(i, A0 + target, forms[i].value(A0 + kAddend, L0));
        cb.patches[2 * i] = {1, 45, 0, target, (3 * i + 1) * 4, 0};
        cb.patches[2 * i + 1] = {1, forms[i].type, 0, kAddend, (3 * i + 2) * 4, 0};
    }
    ASSERT_TRUE(cb.Render(g, n, 2, 2 * n));
    ASSERT_TRUE(RunUntil([&] { return b0.engine->Idle() && b1.engine->Idle(); }));
    for (MUINT32 i = 0; i < n; ++i) {
        SCOPED_TRACE(forms[i].type);
        MUINT32 v0 = 0, v1 = 0;
        std::memcpy(&v0, b0.Board(A0 + 4 * (32 + i)), 4);
        std::memcpy(&v1, b1.Board(A1 + 4 * (32 + i)), 4);
        EXPECT_EQ(v0, forms[i].value(A0 + kAddend, L0));
        EXPECT_EQ(v1, forms[i].value(A1 + kAddend, L1));
    }

    // Submitted to board 1 only: the submission after the selection runs there.
    g->SetCurrentDevice(1);
    cb.TagPacket(0, A0 + 4, 0x11111111);
    cb.patches[0] = {1, 45, 0, 4, 4, 0};
    ASSERT_TRUE(cb.Render(g, 1, 2, 1));  // still board 0's buffer
    ASSERT_TRUE(RunUntil([&] { return b0.engine->Idle() && b1.engine->Idle(); }));
    cb.TagPacket(0, A0 + 8, 0x22222222);
    cb.patches[0] = {1, 45, 0, 8, 4, 0};
    ASSERT_TRUE(cb.Render(g, 1, 2, 1));
    ASSERT_TRUE(RunUntil([&] { return b0.engine->Idle() && b1.engine->Idle(); }));
    MUINT32 v0 = 0, v1 = 0;
    std::memcpy(&v0, b0.Board(A0 + 8), 4);
    std::memcpy(&v1, b1.Board(A1 + 8), 4);
    EXPECT_EQ(v1, 0x22222222u);
    EXPECT_NE(v0, 0x22222222u) << "board 0 was not selected";
    g->ReleaseCommandBuffers(nullptr);
    EXPECT_FALSE(b0.engine->Faulted() || b1.engine->Faulted());

    EXPECT_TRUE(g->Deallocate(1, &h));
    EXPECT_EQ(b0.LiveAllocations(), live0);
    EXPECT_EQ(b1.LiveAllocations(), live1);
}

TEST_F(TwoBoards, ARefusalOnTheSecondBoardIsReportedAndUndone) {
    // Board 1 is nearly full: what fits board 0 does not fit there.
    Request big(1, kFmt32, 0, 8192, 6144, 1, 0);
    MHANDLE filler = Allocate(b1.services, big);
    ASSERT_NE(filler, nullptr);
    const MUINT32 live0 = b0.LiveAllocations();
    Request again(1, kFmt32, 0, 8192, 6144, 1, 0);
    MResult result = kServicesOk;
    EXPECT_EQ(Allocate(g, again, &result), nullptr);
    EXPECT_NE(result, kServicesOk);
    EXPECT_EQ(b0.LiveAllocations(), live0) << "board 0's allocation is given back";
    EXPECT_TRUE(b1.services->Deallocate(filler));
}

}  // namespace
}  // namespace e2e
