// The entry table and the lives of device and client records.
#include "kernel_device/DeviceFixture.h"

#include "kernel/KmEntry.h"

namespace kdev {
namespace {

// Drives the driver's entry table directly and through the shim, and judges the result by return
// codes, the fields of the device record and the count of live kernel blocks. A record goes
// through create, attach, client opens and closes, detach and destroy, and the tests leave that
// order at several points: a second attach, an attach cut short, calls on null or unattached
// records. The block count is taken before a step and compared after its undoing, so a leak shows
// as a difference.
TEST_F(Device, SecondAttachIsRefusedAndChangesNothing) {
    KmDevice before = *Dev();
    const tb::ShimBoardSpec spec = board.Spec();
    EXPECT_EQ(r7v_driver.m_pfnAttach(Dev(), spec.pciDevice, 99, &spec.info), -1);
    EXPECT_EQ(Dev()->m_poRequester, before.m_poRequester);
    EXPECT_EQ(Dev()->m_poOs, before.m_poOs);
    EXPECT_EQ(Dev()->m_uiOwner, before.m_uiOwner);
}

// Attach keeps the owner it is given; when it cannot build everything it
// answers 1 and keeps what it built, and detach gives all of that back.
TEST_F(Device, AnIncompleteAttachKeepsWhatItBuiltUntilDetach) {
    const tb::ShimBoardSpec spec = board.Spec();
    EXPECT_EQ(Dev()->m_uiOwner, spec.owner);
    int incomplete = 0;
    // Round n makes allocation n fail. Round 1 loses the services object and round 2 the
    // requester, both answering 1; round 3 has no failure left to hit, answers 0 and ends the
    // loop, which gives the count of 2 below.
    for (unsigned n = 1; n < 64; ++n) {
        SCOPED_TRACE(n);
        KmDevice* d = r7v_driver.m_pfnCreateDevice();
        ASSERT_NE(d, nullptr);
        // Counted after the record is created, so the comparison after detach covers the attach
        // alone.
        const std::size_t live = tb::KernelLiveBlocks();
        tb::KernelFailAllocation(n);
        const int result = r7v_driver.m_pfnAttach(d, spec.pciDevice, 0x1234, &spec.info);
        // Disarmed at once, so that a failure not yet used up cannot hit a later step.
        tb::KernelFailAllocation(0);
        EXPECT_EQ(d->m_uiOwner, 0x1234u);
        if (result == 1) {
            ++incomplete;
            EXPECT_EQ(d->m_poRequester, nullptr);
        }
        r7v_driver.m_pfnDetach(d);
        EXPECT_EQ(d->m_poRequester, nullptr);
        EXPECT_EQ(d->m_poOs, nullptr);
        EXPECT_EQ(tb::KernelLiveBlocks(), live) << "detach leaves nothing of the attach";
        r7v_driver.m_pfnDestroyDevice(d);
        // Leaves only after detach and destroy, so the successful round is checked and cleaned up
        // like the failed ones.
        if (result == 0) break;
        ASSERT_EQ(result, 1);
    }
    EXPECT_EQ(incomplete, 2) << "the services object, then the requester";
}

TEST_F(Device, NullAndUnattachedRecordsAreRefused) {
    EXPECT_EQ(r7v_driver.m_pfnAttach(nullptr, nullptr, 0, nullptr), -1);
    EXPECT_EQ(r7v_driver.m_pfnOpenClient(nullptr, 1), nullptr);
    EXPECT_EQ(r7v_driver.m_pfnInterrupt(nullptr, 0), -1);
    // The entries without a result have nothing to compare; returning from the null call is the
    // check.
    r7v_driver.m_pfnDeferredWork(nullptr);
    r7v_driver.m_pfnReleaseClient(nullptr);
    r7v_driver.m_pfnDestroyDevice(nullptr);
    r7v_driver.m_pfnDetach(nullptr);

    KmDevice* fresh = r7v_driver.m_pfnCreateDevice();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(r7v_driver.m_pfnOpenClient(fresh, 1), nullptr);
    EXPECT_EQ(r7v_driver.m_pfnInterrupt(fresh, 0), -1);
    r7v_driver.m_pfnDetach(fresh);  // nothing attached: nothing to do
    r7v_driver.m_pfnDestroyDevice(fresh);
}

TEST_F(Device, ClientWithoutSessionIsFreedAndDetachWithoutDeviceSessionClosesNothing) {
    const std::size_t live = tb::KernelLiveBlocks();
    const int file = shim.Open(1);
    ASSERT_GT(file, 0);
    shim.Close(file);
    EXPECT_EQ(tb::KernelLiveBlocks(), live);
    EXPECT_EQ(Core(), nullptr) << "no session ever opened";
}

TEST_F(Device, ReleaseClosesTheClientSessionAndDetachTheDeviceSession) {
    const std::size_t before = tb::KernelLiveBlocks();
    const int a = OpenWithSession();
    ASSERT_GT(a, 0);
    const BrdgHandleRecord s = CreateSurface(a, 8192);
    ASSERT_NE(s.m_uiSurface, 0u);
    ASSERT_NE(Core(), nullptr);
    // The surface is still alive here, so closing the file has to release it along with the
    // session.
    shim.Close(a);
    EXPECT_NE(Core(), nullptr) << "the device session keeps the board state";
    r7v_driver.m_pfnDetach(Dev());
    EXPECT_EQ(Dev()->m_poRequester, nullptr);
    EXPECT_EQ(Dev()->m_poOs, nullptr);
    EXPECT_EQ(Dev()->m_uiDeviceSession, 0u);
    EXPECT_LT(tb::KernelLiveBlocks(), before + 2) << "only the device record is left";
    EXPECT_EQ(tb::KernelLockedPageAllocations() + tb::KernelScatterAllocations(), 0u);
}

TEST_F(Device, InterruptOnAndOffAreWhatIsInterruptAvailableAnswers) {
    const int file = OpenWithSession();
    // Starts as 7, neither of the possible answers, so a request that succeeds without writing the
    // word is caught.
    MUINT32 word = 7;
    ASSERT_EQ(Io(file, kKmWordIsInterruptAvailable, &word), 0);
    EXPECT_EQ(word, 0u);
    shim.InterruptOn(index);
    ASSERT_EQ(Io(file, kKmWordIsInterruptAvailable, &word), 0);
    EXPECT_EQ(word, 1u);
    // Sets a source by hand, so that the 0 read at the end must come from switching interrupts off
    // and not from a register that was never set.
    board.Board().Registers().Poke(kIrqEnable2, 0x1);
    shim.InterruptOff(index);
    ASSERT_EQ(Io(file, kKmWordIsInterruptAvailable, &word), 0);
    EXPECT_EQ(word, 0u);
    EXPECT_EQ(board.Board().Registers().Peek(kIrqEnable2), 0u) << "every source off";
}

}  // namespace
}  // namespace kdev
