// The zel entry functions of a client process, over the kernel core in its
// own process: a device record opened on the kernel module, the shim's
// queries, services with a drawing buffer, the drawable area mapped at its
// size, GL brought up over the record's services and taken down, the record
// closed with nothing left behind in the kernel core.
#include <gtest/gtest.h>

#include <vector>

#include "Common/ICD/OS/Vista/WGLICDLink.h"
#include "Linux/lib/zel/ICDLinuxLib.h"
#include "Linux/lib/zel/ZelDevice.h"
#include "Linux/lib/zel/ZelNodeTree.h"
#include "core/runtime/GlobalAllocator.h"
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
    // The window accessors touch exactly their bytes, and nothing outside the window.
    {
        const MUINT32 size = device->GetWindowSize(), last = size - 8;
        MUINT32 saved = 0;
        device->ReadMemory32(last, &saved);
        device->WriteMemory32(last, 0x11223344u);
        device->WriteMemory8(last + 1, 0xAB);
        MUINT32 word = 0;
        MUINT8 byte = 0;
        device->ReadMemory32(last, &word);
        device->ReadMemory8(last + 1, &byte);
        EXPECT_EQ(word, 0x1122AB44u) << "the byte write changed byte 1 only";
        EXPECT_EQ(byte, 0xABu);
        for (MUINT32 o : {size - 3, size, 0xFFFFFFFEu}) {
            device->WriteMemory32(o, 0xFFFFFFFFu);
            word = 1;
            device->ReadMemory32(o, &word);
            EXPECT_EQ(word, 0u) << "offset " << o << " is outside the window";
        }
        device->WriteMemory8(size, 0xFF);
        byte = 1;
        device->ReadMemory8(size, &byte);
        EXPECT_EQ(byte, 0u);
        device->ReadMemory32(last, &word);
        EXPECT_EQ(word, 0x1122AB44u) << "no write outside the window reached it";
        device->WriteMemory32(last, saved);
    }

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

// Counts the blocks freed through it; allocates through the real allocator.
class FreeCounter final : public IAllocator {
public:
    explicit FreeCounter(IAllocator* poReal) : real(poReal) {}
    void* Alloc(MUINT32 n) override { return real->Alloc(n); }
    void Free(void* pv) override {
        freed.push_back(pv);
        real->Free(pv);
    }
    IAllocator* real;
    std::vector<void*> freed;
};

// A teardown frees every node of a list and of the child lists below it,
// and no end node.
TEST(ZelClient, ReleasingANodeTreeFreesEveryNodeButTheEndNodes) {
    GlobalAllocator::Acquire();
    FreeCounter counter(g_poAllocator);
    IAllocator* real = g_poAllocator;
    g_poAllocator = &counter;
    auto node = [](ZelTreeNode* next, ZelTreeNode* child) {
        auto* n = static_cast<ZelTreeNode*>(g_poAllocator->Alloc(sizeof(ZelTreeNode)));
        *n = {next, child, 0};
        return n;
    };
    ZelTreeNode end1{nullptr, nullptr, 1}, end2{nullptr, nullptr, 1}, end3{nullptr, nullptr, 1};
    ZelTreeNode* c = node(&end2, &end3);
    ZelTreeNode* b = node(&end1, &end3);
    ZelTreeNode* a = node(b, c);
    ReleaseNodeTree(nullptr, &end1);
    EXPECT_TRUE(counter.freed.empty()) << "a root that is the end node frees nothing";
    ReleaseNodeTree(nullptr, a);
    g_poAllocator = real;
    std::vector<void*> want = {c, a, b};
    EXPECT_EQ(counter.freed, want) << "the child list first, then the node, then its next";
    GlobalAllocator::Release();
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
