// The zel entry functions of a client process, over the kernel core in its
// own process: a device record opened on the kernel module, the shim's
// queries, services with a drawing buffer, the drawable area mapped at its
// size, GL brought up over the record's services and taken down, the record
// closed with nothing left behind in the kernel core.
#include <gtest/gtest.h>

#include "Common/ICD/OS/Vista/WGLICDLink.h"
#include "Linux/lib/zel/ICDLinuxLib.h"
#include "Linux/lib/zel/ZelDevice.h"
#include "BringUpSupport.h"
#include "core/mm/KernelRequester.h"
#include "testbed/kdevice/KdeviceWire.h"
#include "testbed/kdevice/KernelDeviceLink.h"

namespace {

TEST(ZelClient, TheNineEntriesOverTheKernelCore) {
    tb::KernelDeviceLink link;
    ASSERT_TRUE(link.Start());
    ZelSetDeviceSeam(&link);
    // The device window: the frame-buffer aperture over the whole board memory.
    ZelDeviceRecord* device = ZELOpenDevice(1, 0, 0, tb::kKdFrameBufferBus, link.BoardBytes());
    ASSERT_NE(device, nullptr);
    MUINT32 major = 9, minor = 9, patch = 9, value = 0;
    EXPECT_EQ(ZELGetDeviceInfo(device, &major, &minor, &patch), 1u);
    std::printf("kernel shim %u.%u.%u\n", major, minor, patch);
    ZELGetDeviceValue(device, &value);
    void* area = reinterpret_cast<void*>(1);
    EXPECT_EQ(ZELMapDrawableArea(device, 0, &area), 0) << "no client handle before the services";
    EXPECT_EQ(area, nullptr);
    // The X server brought the board up before any client comes.
    device->Requester()->SetDeviceInitialized();
    ASSERT_EQ(ZELInitDeviceServices(device), 1);
    EXPECT_EQ(ZELMapDrawableArea(nullptr, 0, &area), 0);
    EXPECT_EQ(ZELMapDrawableArea(device, 0, nullptr), 0);
    ASSERT_EQ(ZELMapDrawableArea(device, 0, &area), 1);
    ASSERT_NE(area, nullptr);
    // The mapping is the area's size: its last byte (the mutex's) is reachable.
    static_cast<volatile MUINT8*>(area)[kZelDrawableAreaBytes - 1] = 0;

    ZelScreenTableEntry table[kZelTableScreens] = {};
    table[0].pvDevice = device;
    table[1].pvDevice = nullptr;
    EXPECT_EQ(ZELInitGL(table, 2, 32, 0), 0) << "a screen without its device";
    EXPECT_NE(table[0].poServices, nullptr) << "the first element was filled";
    EXPECT_EQ(ICDIsBroughtUp(), 0u);
    ASSERT_EQ(ZELInitGL(table, 1, 32, 0), 1);
    EXPECT_NE(ICDLinkDevice(), nullptr) << "GL draws over the client's services";
    ZELShutdownGL();
    bringup::ForgetProcessGL();
    EXPECT_EQ(ICDIsBroughtUp(), 0u);
    EXPECT_EQ(ZELUnmapDrawableArea(device, area), 1u);
    EXPECT_EQ(ZELCloseDevice(device), 1u);
    ZelSetDeviceSeam(nullptr);
    EXPECT_EQ(link.Stop(), 0) << "the kernel core kept blocks after the last close";
}

TEST(ZelClient, AnOpenThatTheKernelRefusesGivesNull) {
    tb::KernelDeviceLink link;
    ASSERT_TRUE(link.Start());
    ZelSetDeviceSeam(&link);
    EXPECT_EQ(ZELOpenDevice(7, 7, 7, 0, 0x1000), nullptr) << "no board at that location";
    ZelSetDeviceSeam(nullptr);
    GlobalAllocator::Release();  // the failed open keeps the allocator acquired
    EXPECT_EQ(link.Stop(), 0);
}

}  // namespace
