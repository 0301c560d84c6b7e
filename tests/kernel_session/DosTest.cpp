// The per-monitor DOS queues and the VSync interrupt registers on a bare
// device record.
#include <gtest/gtest.h>

#include <memory>

#include "core/mm/CoreSession.h"
#include "core/runtime/GlobalAllocator.h"
#include "core/mm/MmDos.h"
#include "core/mm/MmTagCounter.h"
#include "kernel_place/PlaceFixture.h"
#include "testbed/board/SimMmBoard.h"
#include "testbed/shim/KernelShimStandIn.h"

namespace sess {
namespace {

// Drives the Dos functions on a hand-wired device record: its registers live in the simulated
// board, reached through os, and sessions a and b carry little more than a pointer to that record.
// No command engine is set up here, so the tests play its part by writing counter and poking
// registers.
class DosTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The allocator is taken first and given back last in TearDown, after os is deleted, so it
        // is held for the whole life of the object made by MNew.
        GlobalAllocator::Acquire();
        tb::KernelShimReset();
        board = std::make_unique<tb::SimMmBoard>(16u << 20, 16u << 20);
        os = MNew<place::SimMmOs>(*board);
        device.m_poOs = os;
        device.m_poTagRecord = &tags;
        DosInitMonitors(&device);
        a.m_poDevice = &device;
        b.m_poDevice = &device;
    }
    void TearDown() override {
        delete os;
        GlobalAllocator::Release();
    }
    DosEntry Entry(MUINT32 syncValue, CoreSession* by = nullptr) {
        DosEntry e;
        // The pointer serves as an identity, not as a real MmBuffer. Eight addresses go round, so
        // entries of one test differ as long as it makes no more than eight.
        e.m_poBuffer = reinterpret_cast<MmBuffer*>(&fakeBuffers[next++ % 8]);
        e.m_uiSyncValue = syncValue;
        // Entries share one counter, so a single write to it moves the sync position for
        // everything queued.
        e.m_puiSyncCounter = &counter;
        e.m_poSession = by;
        return e;
    }
    MUINT32 Reg(MUINT32 o) { return board->Registers().Peek(o); }

    std::unique_ptr<tb::SimMmBoard> board;
    place::SimMmOs* os = nullptr;
    MmTagRecord tags;
    CoreDevice device;
    CoreSession a, b;
    volatile MUINT32 counter = 0;
    long fakeBuffers[8] = {};
    int next = 0;
};

TEST_F(DosTest, AllocationTakesTheLowestFreeIndexAndOnlyTheOwnerFrees) {
    for (MUINT32 i = 0; i < kDosBuffers; ++i) EXPECT_EQ(DosAlloc(&a, 3), i);
    EXPECT_EQ(DosAlloc(&a, 3), kDosNone) << "all sixteen taken";
    EXPECT_EQ(DosAlloc(&a, 4), kDosNone);
    EXPECT_TRUE(place::Board::Logged("AllocDOSBuffer:invalid monitor 4"));

    EXPECT_FALSE(DosFree(&b, 3, 5)) << "another session's buffer";
    EXPECT_FALSE(DosFree(&a, 0, 16));
    EXPECT_FALSE(DosFree(&a, 4, 0));
    // A set bit in this mask means a free buffer. Zero shows that the three refused calls gave
    // nothing back.
    EXPECT_EQ(device.m_aoMonitor[3].m_uiFreeDosBuffers, 0u);
    EXPECT_TRUE(DosFree(&a, 3, 5));
    // Index 5 is the one free bit, so the other session receives the buffer just freed.
    EXPECT_EQ(DosAlloc(&b, 3), 5u);
}

TEST_F(DosTest, QueueHoldsTwoEntriesAndHandsOutTheHeadOnceItsTagPassed) {
    ASSERT_TRUE(DosQueue(&device, Entry(0x100), 0, 7));
    ASSERT_TRUE(DosQueue(&device, Entry(0x200), 0, 7));
    EXPECT_TRUE(DosIsQueueFull(&device, 0, 7));
    EXPECT_FALSE(DosQueue(&device, Entry(0x300), 0, 7));
    EXPECT_EQ(device.m_aoMonitor[0].m_uiQueuedEntries, 2u);

    struct Case {
        MUINT32 counter;
        bool handedOut;
        MUINT32 syncValue;  // of the entry handed out
    };
    // The counter's low four bits are not part of the value.
    const Case cases[] = {{0xFF, false, 0}, {0x10F, true, 0x100}, {0x1FF, false, 0}, {0x200, true, 0x200}};
    // The head waits for 0x100: 0xFF counts as 0xF0 and is short, 0x10F counts as 0x100 and
    // passes. The next head waits for 0x200: 0x1FF counts as 0x1F0 and is short, 0x200 meets it
    // exactly.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.counter);
        counter = c.counter;
        DosEntry out;
        MBOOL busy = MTRUE;
        EXPECT_EQ(DosUnqueue(&device, 0, 7, &out, &busy) != 0, c.handedOut);
        EXPECT_EQ(busy != 0, !c.handedOut) << "a head that is not ready reports busy";
        if (c.handedOut) EXPECT_EQ(out.m_uiSyncValue, c.syncValue);
    }
    // Starting from MTRUE proves that the call itself clears the flag on an empty queue.
    MBOOL busy = MTRUE;
    DosEntry out;
    EXPECT_FALSE(DosUnqueue(&device, 0, 7, &out, &busy));
    EXPECT_FALSE(busy) << "an empty queue is not busy";
    EXPECT_EQ(device.m_aoMonitor[0].m_uiQueuedEntries, 0u);
    EXPECT_FALSE(DosUnqueue(&device, 0, 16, &out, &busy));
    EXPECT_TRUE(place::Board::Logged("UnqueueDOSBuffer: Error, invalid parameters monitor 0 buffer 16"));
}

TEST_F(DosTest, ReleasingASessionDropsItsEntriesAndBuffersOnly) {
    const MUINT32 mine = DosAlloc(&a, 1), theirs = DosAlloc(&b, 1);
    DosEntry firstOfB = Entry(0x100, &b);
    ASSERT_TRUE(DosQueue(&device, firstOfB, 1, theirs));
    ASSERT_TRUE(DosQueue(&device, Entry(0x100, &a), 1, theirs));  // a queued on b's buffer
    ASSERT_TRUE(DosQueue(&device, Entry(0x100, &a), 1, mine));
    DosReleaseSession(&a);
    const CoreMonitor& m = device.m_aoMonitor[1];
    EXPECT_EQ(m.m_uiQueuedEntries, 1u);
    // Of three entries the one left is b's, still at the head of its queue; the entry of a behind
    // it is gone although the buffer is b's.
    EXPECT_EQ(m.m_aoDosQueue[theirs][0].m_poBuffer, firstOfB.m_poBuffer);
    EXPECT_EQ(m.m_aoDosQueue[mine][0].m_poBuffer, nullptr);
    EXPECT_NE(m.m_uiFreeDosBuffers & (1u << mine), 0u);
    EXPECT_EQ(m.m_uiFreeDosBuffers & (1u << theirs), 0u);
}

TEST_F(DosTest, VSyncInterruptRegisters) {
    board->Registers().Poke(0x8E8, 0x4);  // another source stays as it is
    DosEnableVSync(&device, 0b1010);
    // Monitor mask 0b1010 names monitors 1 and 3, whose enable bits in this register are 0x2 and
    // 0x200.
    EXPECT_EQ(Reg(0x8E8), 0x4u | 0x2u | 0x200u);
    DosDisableVSync(&device, 0b0010);
    EXPECT_EQ(Reg(0x8E8), 0x4u | 0x200u);

    // A raised VSync of an enabled monitor is claimed and acknowledged.
    board->Registers().Poke(0x8F4, 0x80000000u);
    // Of the raised bits 0x201, 0x200 is also enabled in 0x8E8, so the result holds 0x200 and
    // leaves out 0x1.
    board->Registers().Poke(0x8E0, 0x201);
    MUINT32 status = 0, vsync = 0;
    EXPECT_TRUE(ReadInterruptStatus(&device, &status, &vsync));
    EXPECT_EQ(vsync, 0x200u);
    // Nothing raised: not claimed.
    board->Registers().Poke(0x8F4, 0);
    EXPECT_FALSE(ReadInterruptStatus(&device, &status, &vsync));
    EXPECT_FALSE(ReadInterruptStatus(nullptr, &status, &vsync));

    // The tag record keeps its own enable word, which has to be cleared along with the registers.
    // Unlike DosDisableVSync, this call also drops the foreign bit 0x4.
    tags.m_uiIrqEnable2 = 0x1;
    DosDisableAllInterrupts(&device);
    EXPECT_EQ(Reg(0x8E8), 0u);
    EXPECT_EQ(Reg(0x8FC), 0u);
    EXPECT_EQ(tags.m_uiIrqEnable2, 0u);
    DosEnableVSync(nullptr, 1);
    EXPECT_TRUE(place::Board::Logged("EnableVSyncInterrupt: Invalid CommonData"));
}

}  // namespace
}  // namespace sess
