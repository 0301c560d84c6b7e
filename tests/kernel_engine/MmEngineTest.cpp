#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/mm/MmCommandRing.h"
#include "tests/kernel_engine/EngineFixture.h"

namespace {

using engtest::Board;

// Writes n filler words at the current level.
void Fill(MmEngine* e, MUINT32 n, MUINT32 value = 0x11111111) {
    MUINT32* p = e->Reserve(n);
    ASSERT_NE(p, nullptr);
    for (MUINT32 i = 0; i < n; ++i) p[i] = value;
    e->Commit(n);
}

TEST_F(Board, SubmittedTagsCompleteOnTheBoard) {
    MmEngine* e = Start();
    EXPECT_EQ(Reg(0x1068), tags.m_oFirst.m_uiGpuAddress);
    EXPECT_EQ(Reg(0x106C), tags.m_oSecond.m_uiGpuAddress);
    EXPECT_EQ(Reg(0x400) & ~3u, tags.m_uiStreamWritePtrGpu);
    Fill(e, 40);
    const MUINT64 tag = e->EmitTag(0);
    EXPECT_EQ(tag, 32u);
    EXPECT_TRUE(e->Kick(1));
    EXPECT_EQ(Reg(0x404), tags.m_uiStreamWritePtrGpu);
    EXPECT_EQ(e->GetFlushedTag(), tag);
    EXPECT_TRUE(WaitFirst(&tags, &device, tag, MFALSE));
    EXPECT_EQ(*tags.m_oFirst.m_puiCounter & ~15u, 32u);
    EXPECT_TRUE(sim->Idle());
    EXPECT_FALSE(sim->Faulted());
}

TEST_F(Board, AStalledEngineFailsTheBoundedWaitAndCatchesUpWhenReleased) {
    MmEngine* e = Start();
    sim->Stall(true);
    Fill(e, 8);
    const MUINT64 tag = e->EmitTag(0);
    e->Kick(1);
    tb::KernelLogClear();
    EXPECT_FALSE(WaitFirst(&tags, &device, tag, MFALSE));
    EXPECT_TRUE(Logged("WaitFirst"));
    sim->Stall(false);
    EXPECT_TRUE(WaitFirst(&tags, &device, tag, MFALSE));
}

TEST_F(Board, TheMainStreamWrapsThroughThePoolAndReusesBuffersOnceTheirTagPasses) {
    MmEngine* e = Start();
    const MUINT32 capacity = e->CapacityWords();
    EXPECT_EQ(capacity, (0x8000u - 128 * 4) / 4);
    MUINT64 last = 0;
    for (int round = 0; round < 40; ++round) {  // five times the pool's size
        Fill(e, capacity / 2 + 1, 0x01000000u + round);
        last = e->EmitTag(0);
        EXPECT_TRUE(e->Kick(1));
    }
    EXPECT_TRUE(WaitFirst(&tags, &device, last, MFALSE));
    EXPECT_GE(sim->GetStats().jumps, 19u);
    EXPECT_EQ(e->PoolSize(), 8u);
    MUINT32 maxTaken = 0;
    for (MUINT32 i = 0; i < e->PoolSize(); ++i) maxTaken = std::max(maxTaken, e->m_oPool.Get(i)->m_uiTimesTaken);
    EXPECT_GE(maxTaken, 3u);
    EXPECT_FALSE(sim->Faulted());
    // Three level buffers and the chain's stay taken; nothing else leaks a use.
    EXPECT_EQ(e->BuffersInUse(), 4u);
}

TEST_F(Board, AFullPoolBehindAStalledEngineFailsTheReservationInsteadOfSpinning) {
    MmEngine* e = Start();
    sim->Stall(true);
    const MUINT32 half = e->CapacityWords() / 2 + 1;
    g_uiMmMaxWaitPasses = 200;
    tb::KernelLogClear();
    int reserved = 0;
    for (int i = 0; i < 20; ++i) {
        MUINT32* p = e->Reserve(half);
        if (p == nullptr) break;
        e->Commit(half);
        ++reserved;
    }
    EXPECT_LT(reserved, 20);
    EXPECT_TRUE(Logged("no command buffer"));
    // The engine state is intact: once the board moves on, work goes through.
    sim->Stall(false);
    g_uiMmMaxWaitPasses = 20000;
    Fill(e, 16);
    const MUINT64 tag = e->EmitTag(0);
    e->Kick(1);
    EXPECT_TRUE(WaitFirst(&tags, &device, tag, MFALSE));
}

TEST_F(Board, AReservationLargerThanEveryBufferFailsAtOnce) {
    MmEngine* e = Start();
    tb::KernelLogClear();
    EXPECT_EQ(e->Reserve(0x8000), nullptr);  // level 0 never grows
    ASSERT_TRUE(e->SetLevel(1, 0));
    EXPECT_EQ(e->Reserve(0x40000000u), nullptr);  // no buffer of 4 GiB
    EXPECT_TRUE(Logged("cannot grow"));
    // A nested level grows the pool to a power of two that holds the request.
    MUINT32* p = e->Reserve(0x3000);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(e->PoolSize(), 9u);
    EXPECT_EQ(e->m_poCurrent->m_uiSize, 0x10000u);
    for (MUINT32 i = 0; i < 0x3000; ++i) p[i] = 0x22222222;
    e->Commit(0x3000);
    ASSERT_TRUE(e->SetLevel(0, 0));
    const MUINT64 tag = e->EmitTag(0);
    e->Kick(1);
    EXPECT_TRUE(WaitFirst(&tags, &device, tag, MFALSE));
}

TEST_F(Board, LeavingALevelCallsItsSegmentFromTheEnclosingOne) {
    MmEngine* e = Start();
    MUINT32* level0Before = e->m_puiWrite;
    ASSERT_TRUE(e->SetLevel(1, 1));
    MUINT32* segStart = e->m_puiWrite;
    MmBuffer* segBuffer = e->m_poCurrent;
    Fill(e, 5);
    // Tags at a level-1 value carry a length word in front.
    const MUINT64 tag = e->EmitTag(0);
    EXPECT_EQ(e->m_puiHeader[0], 2u);
    EXPECT_EQ(e->m_puiHeader[1], MM_PKT_TAG);
    ASSERT_TRUE(e->SetLevel(2, 0));
    MUINT32* seg2 = e->m_puiWrite;
    MmBuffer* seg2Buffer = e->m_poCurrent;
    Fill(e, 3);
    ASSERT_TRUE(e->SetLevel(1, 1));
    // Level 1 now calls the level-2 segment.
    EXPECT_EQ(e->m_puiWrite[-3], MM_PKT_CALL_NESTED);
    EXPECT_EQ(e->m_puiWrite[-2], seg2Buffer->GpuOf(seg2) | seg2Buffer->m_uiCurLocation);
    EXPECT_EQ(e->m_puiWrite[-1], seg2Buffer->GpuOf(seg2 + 3));
    MUINT32* segEnd = e->m_puiWrite;
    ASSERT_TRUE(e->SetLevel(0, 0));
    ASSERT_EQ(e->m_puiWrite, level0Before + 3);
    EXPECT_EQ(level0Before[0], MM_PKT_CALL);
    EXPECT_EQ(level0Before[1], segBuffer->GpuOf(segStart) | segBuffer->m_uiCurLocation);
    EXPECT_EQ(level0Before[2], segBuffer->GpuOf(segEnd) | 2u);  // bit 1: the segment has length words
    e->Kick(1);
    EXPECT_TRUE(WaitFirst(&tags, &device, tag, MFALSE));
    EXPECT_EQ(sim->GetStats().calls, 2u);

    // A level-1 value of 2 adds the nine closing words; a change of value
    // at the same level closes the segment.
    ASSERT_TRUE(e->SetLevel(1, 2));
    Fill(e, 2);
    ASSERT_TRUE(e->SetLevel(1, 0));
    EXPECT_EQ(e->m_uiLevel, 1u);
    EXPECT_EQ(e->m_aoLevel[0].m_puiWrite[-12], MM_PKT_CALL);
    EXPECT_EQ(e->m_aoLevel[0].m_puiWrite[-9], MM_PKT_CALL_TAIL);
    EXPECT_EQ(e->m_aoLevel[0].m_puiWrite[-1], 0xB0000000u);
    // An empty segment is not called.
    MUINT32* before = e->m_aoLevel[0].m_puiWrite;
    ASSERT_TRUE(e->SetLevel(0, 0));
    EXPECT_EQ(e->m_puiWrite, before);
}

TEST_F(Board, DrainTagsAndWaitsFollowTheSecondCounter) {
    MmEngine* e = Start();
    const MUINT64 first = e->EmitDrainTag(0);
    EXPECT_EQ(first, 32u);
    EXPECT_EQ(e->m_puiWrite[-5], MM_PKT_DRAIN_TARGET);
    EXPECT_EQ(e->m_puiWrite[-3], MM_PKT_DRAIN_TAG);
    EXPECT_EQ(e->m_puiWrite[-1], 33u);
    const MUINT64 second = e->EmitDrainTag(1);
    EXPECT_EQ(e->m_puiWrite[-4], MM_PKT_DRAIN_TAG2);
    EXPECT_EQ(e->NextDrainTag(), second + 16);
    MUINT32* before = e->m_puiWrite;
    e->EmitWait(second);
    EXPECT_EQ(e->m_puiWrite, before + 2);
    EXPECT_EQ(before[0], MM_PKT_WAIT);
    EXPECT_EQ(before[1], MUINT32(second));
    e->EmitWait(first);  // known to be waited for already: nothing
    EXPECT_EQ(e->m_puiWrite, before + 2);
    EXPECT_TRUE(e->Kick(1));
    EXPECT_TRUE(WaitSecond(&tags, &device, second, MFALSE));
    EXPECT_EQ(e->CompletedTag(), second);
    // A tag that has passed writes no wait.
    e->m_ullKnownDone = 0;
    before = e->m_puiWrite;
    e->EmitWait(second);
    EXPECT_EQ(e->m_puiWrite, before);
    // DrainEngine goes through the engine end to end.
    EXPECT_TRUE(DrainEngine(&device));
}

TEST_F(Board, ASynchronousEngineWaitsForEverySubmission) {
    MmEngine* e = Start(MM_ENGINE_CFG_SYNCHRONOUS);
    Fill(e, 4);
    EXPECT_TRUE(e->Kick(1));
    EXPECT_FALSE(IsPendingSecond(&tags, &device, e->LastDrainTag(), MFALSE));
    sim->Stall(true);
    g_uiMmMaxWaitPasses = 100;
    Fill(e, 4);
    EXPECT_FALSE(e->Kick(1));  // bounded: the stalled board never gets there
    sim->Stall(false);
}

TEST_F(Board, WaitForIdleSubmissionsReturnWithTheEngineIdle) {
    MmEngine* e = Start(MM_ENGINE_CFG_WAIT_IDLE);
    Fill(e, 64);
    EXPECT_TRUE(e->Kick(1));
    EXPECT_TRUE(sim->Idle());
    sim->Stall(true);
    g_uiMmMaxWaitPasses = 100;
    Fill(e, 4);
    EXPECT_FALSE(e->Kick(1));
    sim->Stall(false);
}

TEST_F(Board, StartProgramsTheRingAndTheRingHoldsItsTemplates) {
    MmEngine* e = Start();
    MmCommandRing* r = e->m_poRing;
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->m_uiBlocks, 1024u);
    EXPECT_EQ(r->m_poBuffer->m_uiSize, 385u * 4096);
    const MUINT32 g = r->GpuAddress();
    const MUINT32 L = r->Location();
    EXPECT_EQ(Reg(0x10EC), ((g + 512) & ~31u) | L);
    EXPECT_EQ(Reg(0x1094), (g + 512) & ~31u);
    EXPECT_EQ(Reg(0x1098), ((g + 1024 * 1536 - 1024) & ~31u) + 6);
    EXPECT_EQ(Reg(0x109C), 0x80000u);
    for (MUINT32 i = 0; i < kMmRingHeaderWords; ++i) ASSERT_EQ(Word(g + 4 * i), g_auiMmRingHeader[i]) << i;
    EXPECT_EQ(Word(g + 248), kMmRingFill);
    EXPECT_EQ(r->m_uiHeaderBytes, 248u);
    EXPECT_EQ(r->m_uiTemplateBytes, 80u);
    for (MUINT32 block : {0u, 1u, 1023u}) {
        const MUINT32 G = g + 512 + block * 1536;
        const MUINT32 t = g + 1792 + block * 1536;
        EXPECT_EQ(Word(t + 0), 0x454545E6u);
        EXPECT_EQ(Word(t + 12), block == 1 ? 0x0C000000u : 0x62000000u);
        EXPECT_EQ(Word(t + 36), L | G);
        EXPECT_EQ(Word(t + 40), (G + 1024) | 1);
        EXPECT_EQ(Word(t + 56), L | g);
        EXPECT_EQ(Word(t + 60), g + 248);
        EXPECT_EQ(Word(t + 76), (G + 1088) | L);
        EXPECT_EQ(Word(t + 80), kMmRingFill);
    }
}

TEST_F(Board, TheSecondTemplateAndResizing) {
    MmCommandRing* r = MNew<MmCommandRing>(&device, 2u);
    ASSERT_TRUE(r->Resize(4));
    EXPECT_EQ(r->m_uiVariantValue, 8u);
    const MUINT32 g = r->GpuAddress(), L = r->Location();
    MmBuffer* b = r->m_poBuffer;
    for (MUINT32 block = 0; block < 4; ++block) {
        const MUINT32 G = g + 512 + block * 1536;
        const MUINT32 t = g + 1792 + block * 1536;
        EXPECT_EQ(Word(t + 8), 0x62680000u);
        EXPECT_EQ(Word(t + 60), (G + 1088) | L);
        EXPECT_EQ(Word(t + 64), G + 1248);
        EXPECT_EQ(Word(t + 76), 0x35000000u);
    }
    EXPECT_TRUE(r->Resize(4));
    EXPECT_EQ(r->m_poBuffer, b);  // the same count keeps the ring
    EXPECT_TRUE(r->Resize(8));
    EXPECT_EQ(r->m_uiBlocks, 8u);
    r->Release();
    EXPECT_EQ(r->m_poBuffer, nullptr);
    EXPECT_EQ(r->m_uiBlocks, 0u);
    delete r;
}

TEST_F(Board, TheRingsCandidatesFollowTheFlags) {
    struct Case {
        MUINT32 mmFlags, debugFlags;
        bool pagesFail;
        int kind;  // placed memory kind, -1: no ring
    } cases[] = {
        {0x100A8, 0x00, false, 3},   // local memory first
        {0x100A8, 0x10, true, 3},    // debug bit 4: no system memory at all
        {0x100E8, 0x40, false, 2},   // no local memory: system pages
        {0x100E8, 0x40, true, -1},   // ... and none to be had
        {0x100E8, 0x20, false, -1},  // system tables with debug bit 5: nothing qualifies
    };
    for (const Case& c : cases) {
        board->Registry()["MmFlags"] = c.mmFlags;
        board->Registry()["BmDebugFlags"] = c.debugFlags;
        settings->m_poMmFlags->Invalidate();
        settings->m_poBmDebugFlags->Invalidate();
        settings->m_oList.RefreshByMask(&session, REG_REFRESH_ALL);
        ASSERT_EQ(MmFlags(&device), c.mmFlags);
        tb::KernelFailLockedPages(c.pagesFail);
        MmCommandRing ring(&device, 1);
        const MBOOL ok = ring.Resize(2);
        tb::KernelFailLockedPages(false);
        EXPECT_EQ(ok != 0, c.kind >= 0) << std::hex << c.mmFlags << "/" << c.debugFlags;
        if (ok)
            EXPECT_EQ(ring.m_poBuffer->m_poAllocation->m_uiMemoryKind, MUINT32(c.kind));
        else
            EXPECT_EQ(ring.m_poBuffer, nullptr);
    }
}

TEST_F(Board, TheFifoPartitionFollowsTheSettings) {
    struct Case {
        MUINT32 fifo, request;
        MUINT32 w0, w1, w2;
    } cases[] = {
        // the default 8/32/24 with 32 entries and the request defaults
        {0x20182008, 0x777, (8u << 8) | (40u << 16), 7u | (39u << 8) | (63u << 16) | (31u << 24),
         3u | (6u << 8) | (6u << 16)},
        // three parts above 64 fall back to the default partition
        {0x05303030, 0x000, (8u << 8) | (40u << 16), 7u | (39u << 8) | (63u << 16) | (4u << 24),
         3u | (7u << 8) | (7u << 16)},
        // a small partition: requests above their part take the default
        {0x00040404, 0x252, (4u << 8) | (8u << 16), 3u | (7u << 8) | (11u << 16) | (31u << 24),
         1u | (7u << 8) | (1u << 16)},
    };
    for (const Case& c : cases) {
        settings->m_poBmCacheFifoSize->Invalidate();
        board->Registry()["BmCacheFifoSize"] = c.fifo;
        board->Registry()["BmRequestSize"] = c.request;
        settings->m_oList.RefreshByMask(&session, REG_REFRESH_ALL);
        MmEngine e(&device, 0, nullptr);
        EXPECT_EQ(e.m_uiFifoWords[0], c.w0) << std::hex << c.fifo;
        EXPECT_EQ(e.m_uiFifoWords[1], c.w1) << std::hex << c.fifo;
        EXPECT_EQ(e.m_uiFifoWords[2], c.w2) << std::hex << c.fifo;
    }
}

TEST(MmEngineAlone, ConfigurationTailReserveAndRelocations) {
    MmEngineConfig cfg;
    cfg.m_uiReserveWords = 64;
    cfg.m_uiFlags = MM_ENGINE_CFG_WAIT_IDLE | MM_ENGINE_CFG_SYNCHRONOUS;
    MmEngine e(nullptr, 0, &cfg);
    EXPECT_EQ(e.m_oConfig.m_uiReserveWords, 128u);
    EXPECT_EQ(e.m_uiStateFlags & 3u, 3u);

    MUINT32 words[256] = {};
    e.m_puiBase = e.m_puiWrite = words;
    e.m_puiEnd = words + 100;
    e.SetTailReserve(MTRUE);
    e.SetTailReserve(MTRUE);
    EXPECT_EQ(e.m_puiEnd, words + 228);
    e.SetTailReserve(MFALSE);
    e.SetTailReserve(MFALSE);
    EXPECT_EQ(e.m_puiEnd, words + 100);

    struct Case {
        MUINT32 type, word, address, expect;
    } cases[] = {
        {0, 0x1234, 0xABCDE000, 0x1234},   {15, 0x3, 0x12345FFF, 0x12345F87},
        {19, 0x2, 0x12345678, 0x12345002}, {19, 0x2, 0, 0x6},
        {20, 0xFFFF, 0x1238, 0x47},        {23, 0x3, 0x1000, 0x1003},
        {45, 0x3, 0x1001, 0x1001},         {46, 0x0, 0x1003, 0x1000},
        {47, 0x0, 0x1000, 0x1001},         {99, 0x5, 0x1234, 0x1234},
    };
    for (const Case& c : cases) {
        MUINT32 w = c.word;
        MmEngine::Relocate(&w, c.type, c.address);
        EXPECT_EQ(w, c.expect) << "type " << c.type;
    }
    // Type 1: the distance in words to a CPU address, in the low 20 bits.
    words[0] = 0xFFF00000u;
    e.m_puiRelocation = &words[0];
    e.m_puiWrite = &words[37];
    e.ApplyRelocation();
    EXPECT_EQ(words[0], 0xFFF00025u);
    EXPECT_EQ(e.m_puiRelocation, nullptr);
}

TEST_F(Board, ShutdownDrainsAndGivesEveryBufferBack) {
    MmEngine* e = Start();
    Fill(e, 100);
    e->EmitTag(0);
    const MUINT64 drainsBefore = tags.m_oSecond.m_ullEmitted;
    MmEngine::Shutdown(e);
    EXPECT_EQ(e->PoolSize(), 0u);
    EXPECT_EQ(e->m_poRing, nullptr);
    EXPECT_FALSE(e->IsStarted());
    EXPECT_GT(tags.m_oSecond.m_ullEmitted, drainsBefore);
    EXPECT_FALSE(IsPendingSecond(&tags, &device, tags.m_oSecond.m_ullEmitted, MFALSE));
    // A second start builds everything again.
    EXPECT_TRUE(MmEngine::Init(e, 0));
    EXPECT_EQ(e->PoolSize(), 8u);
}

TEST_F(Board, InitFailsWithoutTagCounters) {
    tags.m_oSecond.m_puiCounter = nullptr;
    MmEngineConfig cfg;
    MmEngine e(&device, 0, &cfg);
    tb::KernelLogClear();
    EXPECT_FALSE(MmEngine::Init(&e, 0));
    EXPECT_FALSE(e.IsStarted());
    EXPECT_TRUE(Logged("tag counters"));
    // An engine that never started writes nothing and hands nothing to the board.
    const size_t writes = board->Registers().Writes().size();
    EXPECT_EQ(e.Reserve(4), nullptr);
    EXPECT_FALSE(e.Kick(1));
    EXPECT_EQ(board->Registers().Writes().size(), writes);
    tags.m_oSecond.m_puiCounter = reinterpret_cast<volatile MUINT32*>(counters[1]->m_poBlock->m_pvCpu);
}

TEST_F(Board, ThePrologueIsFourPacketsTheBoardStepsOver) {
    MmEngine* e = Start();
    MUINT32* before = e->m_puiWrite;
    ASSERT_TRUE(e->EmitPrologue(0xE0000000u, 5));
    EXPECT_EQ(e->m_puiWrite, before + 19);
    EXPECT_EQ(before[0], 0x45454524u);
    EXPECT_EQ(before[2], 0x453CE6E6u);
    EXPECT_EQ(before[5], 161u);
    EXPECT_EQ(before[6], 0x44444444u);
    EXPECT_EQ(before[16], 0x45452F2Eu);
    const MUINT64 tag = e->EmitTag(0);
    e->Kick(1);
    EXPECT_TRUE(WaitFirst(&tags, &device, tag, MFALSE));
}

}  // namespace
