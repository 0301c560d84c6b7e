// Interrupt service and deferred work, driven by the simulated engine's
// interrupt line through the stand-in shim.
#include "kernel_device/DeviceFixture.h"

#include "kernel/KmEntry.h"

namespace kdev {
namespace {

// Queues a command buffer that waits for a vertical sync, then checks when its write reaches board
// memory. Both tests take the same path: a draw-on-sync request yields an index, the DMA request
// carries that index and leaves an entry in the monitor's queue, and the sync gets the entry
// posted. The first test calls the interrupt and deferred entries itself to see the state between
// them; the second lets the shim and the engine do it.
TEST_F(Device, ClaimOnlyRecordsTheVSyncAndTheDeferredWorkPostsIt) {
    const int file = OpenWithSession();
    BrdgDirectRequester* r = Dev()->m_poRequester;
    const BrdgHandleRecord surf = CreateSurface(file, 4096);
    BmBuffer buf = GetBuffer(file);
    KmRecDrawOnSync dos = Sized<KmRecDrawOnSync>();
    dos.m_uiMode = 1;
    dos.m_uiMonitor = 2;
    ASSERT_EQ(Io(file, kKmWordDrawOnSyncBuffer, &dos), 0);
    const MUINT32 words[3] = {kPacketWrite, surf.m_uiGpuAddress, 0xD05D05};
    // The packet is written through the buffer's own address, 8 bytes in. The request counts 8 +
    // 12 + 8 = 28 bytes, while its copy of the buffer record carries address 0.
    std::memcpy(board.Memory() + buf.m_uiAddress + 8, words, sizeof words);
    KmRecExecuteDma x = Sized<KmRecExecuteDma>();
    x.m_uiCommandBytes = 8 + sizeof words + 8;
    x.m_oBuffer = buf;
    x.m_oBuffer.m_uiAddress = 0;
    x.m_oBuffer.m_bDrawOnSync = 1;
    x.m_oBuffer.m_ucMonitor = 2;
    x.m_oBuffer.m_ucDosBuffer = static_cast<MUINT8>(dos.m_uiIndex);
    ASSERT_EQ(Io(file, kKmWordExecuteDma, &x), 0);
    ASSERT_EQ(Core()->m_aoMonitor[2].m_uiQueuedEntries, 1u);

    auto& regs = board.Board().Registers();
    // Raises monitor 2's source by hand. The claim turns it into bit 2 of the pending mask, value
    // 4, and leaves the queue at 1; the deferred work clears the mask and empties the queue.
    regs.Poke(kIrqRaised, kVSyncSource[2]);
    EXPECT_EQ(r7v_driver.m_pfnInterrupt(Dev(), 1), 1);
    EXPECT_EQ(r->m_uiVSyncPending, 1u << 2);
    EXPECT_EQ(Core()->m_aoMonitor[2].m_uiQueuedEntries, 1u) << "nothing posted by the claim";
    r7v_driver.m_pfnDeferredWork(Dev());
    EXPECT_EQ(r->m_uiVSyncPending, 0u);
    EXPECT_EQ(Core()->m_aoMonitor[2].m_uiQueuedEntries, 0u);
    EXPECT_TRUE(WaitWord(surf.m_uiGpuAddress, 0xD05D05));
}

TEST_F(Device, DrawOnSyncBufferRunsAtTheNextVerticalSyncThroughTheShim) {
    const int file = OpenWithSession();
    shim.InterruptOn(index);
    const BrdgHandleRecord surf = CreateSurface(file, 4096);
    const BrdgHandleRecord sync = CreateSurface(file, 64, 3);
    // Cleared first, so that the 0 read after the submit shows the packet has not run.
    std::memset(board.Memory() + surf.m_uiGpuAddress, 0, 4);
    BmBuffer buf = GetBuffer(file);
    KmRecDrawOnSync dos = Sized<KmRecDrawOnSync>();
    dos.m_uiMode = 1;
    ASSERT_EQ(Io(file, kKmWordDrawOnSyncBuffer, &dos), 0);
    const MUINT32 counter = 0x20;
    // The counter already holds the awaited 0x20 before the submit, so the vertical sync is what
    // the entry still waits for.
    std::memcpy(board.Memory() + sync.m_uiGpuAddress, &counter, 4);
    const MUINT32 words[3] = {kPacketWrite, surf.m_uiGpuAddress, 0xBEEF};
    std::memcpy(board.Memory() + buf.m_uiAddress + 8, words, sizeof words);
    KmRecExecuteDma x = Sized<KmRecExecuteDma>();
    x.m_uiCommandBytes = 8 + sizeof words + 8;
    x.m_oBuffer = buf;
    x.m_oBuffer.m_uiAddress = 0;
    x.m_oBuffer.m_bDrawOnSync = 1;
    x.m_oBuffer.m_ucDosBuffer = static_cast<MUINT8>(dos.m_uiIndex);
    x.m_oBuffer.m_poSyncTarget = sync.m_uiSurface;
    x.m_oBuffer.m_uiSyncValue = 0x20;
    ASSERT_EQ(Io(file, kKmWordExecuteDma, &x), 0) << tb::KernelLog().back().text;
    EXPECT_EQ(Word(surf.m_uiGpuAddress), 0u);
    // The sync target cannot go while an entry waits on it.
    KmRecHandle d = Sized<KmRecHandle>();
    d.m_uiValue = sync.m_uiSurface;
    EXPECT_EQ(Io(file, kKmWordDestroySurface, &d), -1);

    board.Engine().SetVSync(16667, 0x1);
    // Waits up to four times the interval given to SetVSync, 66668, so the write need not come
    // with the first sync.
    EXPECT_TRUE(WaitWord(surf.m_uiGpuAddress, 0xBEEF, 4 * 16667));
    board.Engine().SetVSync(0);
    EXPECT_GT(shim.Interrupts(), 0u);
    EXPECT_EQ(Core()->m_aoMonitor[0].m_uiQueuedEntries, 0u);
    // The same destroy that was refused while the entry was queued now succeeds, as posting the
    // entry ends its hold on the target.
    EXPECT_EQ(Io(file, kKmWordDestroySurface, &d), 0) << "posted: the target may go";
}

}  // namespace
}  // namespace kdev
