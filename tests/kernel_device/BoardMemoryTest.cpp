// The kernel build's own services map board memory on the simulated board:
// the CPU view the core computes its addresses from is the very memory the
// engine writes, whatever owner word the shim attached the board with, so a
// full drain of the engine completes.
#include "kernel_device/DeviceFixture.h"

#include "kernel/KmOsServices.h"

namespace kdev {
namespace {

TEST(BoardMemory, TheKernelServicesViewIsTheEnginesMemoryForEveryOwnerWord) {
    const MUINT32 saved = g_uiMmMaxWaitPasses;
    g_uiMmMaxWaitPasses = 2000;
    for (const std::uint32_t owner : {0u, 0x7F00u, 0x12345u}) {
        SCOPED_TRACE(owner);
        Env env;
        tb::ShimSimBoard board;
        tb::ShimDevice shim;
        tb::ShimBoardSpec spec = board.Spec();
        spec.owner = owner;
        const int index = shim.AddBoard(spec);
        ASSERT_EQ(index, 0);
        board.Connect(shim, index);
        const int file = shim.Open(1);
        ASSERT_GT(file, 0);
        ASSERT_EQ(shim.Ioctl(file, kKmWordSetDeviceInitialized, nullptr), 0);
        MUINT32 buffers = 4;
        ASSERT_EQ(shim.Ioctl(file, kKmWordOpenSession, &buffers), 0);

        KmDevice* device = shim.Device(index);
        CoreDevice* core = device->Core();
        ASSERT_NE(core, nullptr);
        // The services' own mapping, not one handed in by the test.
        KmOsServices* os = device->m_poOs;
        EXPECT_EQ(os->GetBoardMemory(), static_cast<void*>(board.Memory()));
        EXPECT_EQ(core->m_pvBoardMemory, board.Memory());

        // The second counter's CPU word is the one the engine writes.
        const MmTagCounter& second = core->m_poTagRecord->m_oSecond;
        ASSERT_NE(second.m_puiCounter, nullptr);
        EXPECT_EQ(reinterpret_cast<const volatile std::uint8_t*>(second.m_puiCounter),
                  board.Memory() + second.m_uiGpuAddress);
        tb::KernelLogClear();
        EXPECT_TRUE(DrainEngine(core));
        EXPECT_GT(second.m_uiLastValue, 0u);
        for (const tb::KernelLogLine& l : tb::KernelLog())
            EXPECT_EQ(l.text.find("did not reach"), std::string::npos) << l.text;

        shim.Close(file);
        board.Disconnect();
    }
    g_uiMmMaxWaitPasses = saved;
}

}  // namespace
}  // namespace kdev
