#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/runtime/GlobalAllocator.h"
#include "kernel/KmOsServices.h"
#include "testbed/shim/KernelShimStandIn.h"

namespace {

// A BIOS image of `size` bytes whose memory block sits at `block` and
// carries the bank nibbles `banks`.
std::vector<MUINT8> Bios(MUINT32 size, MUINT32 block, MUINT32 banks, MUINT16 signature = 0x412E) {
    std::vector<MUINT8> img(size, 0);
    // Stores low byte first and drops a word that does not fit whole, so an image of 0x7FFD bytes
    // gets no part of the pointer at 0x7FFC.
    auto put16 = [&](MUINT32 at, MUINT16 v) {
        if (at + 2 <= size) {
            img[at] = v & 0xFF;
            img[at + 1] = v >> 8;
        }
    };
    put16(0x7FFC, static_cast<MUINT16>(block));
    put16(block, signature);
    // Bank bytes are bounded one by one, since a block near the end of the image may leave room
    // for only some of them.
    for (MUINT32 i = 0; i < 4; ++i)
        if (block + 0x44 + i < size) img[block + 0x44 + i] = static_cast<MUINT8>(banks >> (8 * i));
    return img;
}

// bios must not be resized once Info has been called, because Info hands out its data pointer. The
// alignment lets regs be accessed as 32-bit words.
struct Board {
    std::vector<MUINT8> bios;
    alignas(4) MUINT8 regs[0x1000] = {};
    KmBoardInfo Info(MUINT32 window) {
        return {bios.data(), static_cast<MUINT32>(bios.size()), window, 0xE0000000, regs, sizeof regs, 0xF0000000};
    }
};

struct MemCase {
    const char* name;
    MUINT32 biosSize, block, banks, window;
    MUINT16 signature;
    MUINT32 expected;
    bool logs;
};

TEST(KmOsServices, MemorySizeFromTheBiosImage) {
    // A bank nibble n from 1 to 6 stands for 2^(24+n) bytes: 2 and 3 give 0x4000000 + 0x8000000 =
    // 0xC000000. In 0xF071 only the 1 counts, giving 0x2000000. Four nibbles of 6 make 2^32, which
    // 32 bits cannot hold, so the window size is the answer. The short images cut off, in turn,
    // the pointer, the signature and the bank word, and each falls back to the window.
    const MemCase cases[] = {
        {"banks 2,3 add up", 0x10000, 0x100, 0x0032, 0x1000000, 0x412E, 0xC000000, true},
        {"nibbles 0 and 7..15 count nothing", 0x10000, 0x100, 0xF071, 0x1000000, 0x412E, 0x2000000, true},
        {"window equal to the total logs", 0x10000, 0x100, 0x0001, 0x2000000, 0x412E, 0x2000000, true},
        {"window above the total wins", 0x10000, 0x100, 0x0001, 0x3000000, 0x412E, 0x3000000, false},
        {"image of 0x7FFC bytes", 0x7FFC, 0x100, 0x0001, 0x1000, 0x412E, 0x1000, false},
        {"pointer word cut by the image end", 0x7FFD, 0x100, 0x0001, 0x1000, 0x412E, 0x1000, false},
        {"no signature", 0x10000, 0x100, 0x0001, 0x1000, 0x1234, 0x1000, false},
        {"signature on the last byte", 0x8000, 0x7FFF, 0x0001, 0x1000, 0x412E, 0x1000, false},
        {"bank word past the image end", 0x8000, 0x7FC0, 0x0001, 0x1000, 0x412E, 0x1000, false},
        {"four 1 GiB banks do not fit 32 bits", 0x10000, 0x100, 0x6666, 0x1000, 0x412E, 0x1000, true},
    };
    for (const MemCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared before the services are built, because the constructor itself logs the total.
        tb::KernelLogClear();
        Board b;
        b.bios = Bios(c.biosSize, c.block, c.banks, c.signature);
        KmOsServices os(b.Info(c.window), tb::KernelPciDevice());
        EXPECT_EQ(os.GetMemorySize(), c.expected);
        EXPECT_EQ(os.GetWindowSize(), c.window);
        EXPECT_EQ(tb::KernelLog().size(), c.logs ? 1u : 0u);
    }
    tb::KernelLogClear();
    Board b;
    b.bios = Bios(0x10000, 0x100, 0x0032, 0x412E);
    KmOsServices os(b.Info(0x1000), tb::KernelPciDevice());
    ASSERT_EQ(tb::KernelLog().size(), 1u);
    EXPECT_EQ(tb::KernelLog()[0].text, "r7v : TotalMemorySize = 0x0C000000 bytes\n");
    EXPECT_EQ(tb::KernelLog()[0].level, tb::kKernInfo);
}

TEST(KmOsServices, RegistryAnswersFollowTheVirtualMachineSwitch) {
    tb::KernelShimReset();
    Board b;
    KmOsServices os(b.Info(0x1000), tb::KernelPciDevice());
    MUINT32 value = 77, size = 4;
    EXPECT_EQ(os.QueryRegistryValue("MmFlags", &value, &size), MTRUE);
    EXPECT_EQ(value, 0x100A8u);
    tb::KernelSetUseVM(true);
    // A longer name that begins with a known one is accepted, a shorter one is not. The same
    // object now answers with bit 0x40 added, so the virtual machine switch is read at each query.
    EXPECT_EQ(os.QueryRegistryValue("MmFlagsAndMore", &value, &size), MTRUE);
    EXPECT_EQ(value, 0x100E8u);
    EXPECT_EQ(os.QueryRegistryValue("BmDebugFlags", &value, &size), MTRUE);
    EXPECT_EQ(value, 0u);
    // A fresh 77 shows that a refused query leaves the caller's value alone.
    value = 77;
    EXPECT_EQ(os.QueryRegistryValue("MmFlag", &value, &size), MFALSE);
    EXPECT_EQ(os.QueryRegistryValue("BmDebug", &value, &size), MFALSE);
    EXPECT_EQ(os.QueryRegistryValue("Other", &value, &size), MFALSE);
    EXPECT_EQ(value, 77u);
    EXPECT_EQ(size, 4u);
    tb::KernelShimReset();
}

TEST(KmOsServices, RegistersConfigurationAndBoardMemory) {
    tb::KernelShimReset();
    Board b;
    KmOsServices os(b.Info(0x1000), tb::KernelPciDevice());
    EXPECT_EQ(os.IsBoardPresent(), MTRUE);
    // A PCI read that no device answers returns all ones, and this register reading so means the
    // board is gone.
    std::memset(b.regs + 0x8F0, 0xFF, 4);
    EXPECT_EQ(os.IsBoardPresent(), MFALSE);
    // Registers are little-endian: 0x10 holds 0x44 and 0x11 holds 0x33. The configuration bytes
    // below follow the same order.
    os.WriteRegister32(0x10, 0x11223344);
    MUINT8 byte = 0;
    os.ReadRegister8(0x11, &byte);
    EXPECT_EQ(byte, 0x33);

    os.WriteConfig32(0x40, 0xCAFEF00D);
    MUINT8 cb = 0;
    os.ReadConfig8(0x41, &cb);
    EXPECT_EQ(cb, 0xF0);
    EXPECT_EQ(tb::KernelPciConfig().Read32(0x40), 0xCAFEF00Du);

    EXPECT_EQ(os.GetBoardMemory(), KmOsServices::kNotMapped);
    os.MapBoardMemory(0x100000, 0x1000);
    ASSERT_EQ(os.GetBoardMemory(), tb::KernelBoardMemory() + 0x100000);
    // Offsets count from the start of the mapping, so 8 lands at 0x100008 of board memory, low
    // byte first.
    os.WriteMemory32(8, 0xA1B2C3D4);
    MUINT32 word = 0;
    os.ReadMemory32(8, &word);
    EXPECT_EQ(word, 0xA1B2C3D4u);
    EXPECT_EQ(tb::KernelBoardMemory()[0x100008], 0xD4);
    os.UnmapBoardMemory(os.GetBoardMemory());

    MUINT32 flags = 0;
    EXPECT_EQ(os.QueryCapabilities(&flags), 0u);
    EXPECT_EQ(flags, 0x300004u);
}

TEST(KmOsServices, LockedPagesAndScatterReportFailures) {
    tb::KernelShimReset();
    Board b;
    KmOsServices os(b.Info(0x1000), tb::KernelPciDevice());
    // The 55 is there to be overwritten: uiZero has to come back as 0.
    OsLockedPagesRequest req = {nullptr, 0, 55, 3 * 4096, 16};
    ASSERT_EQ(os.AllocLockedPages(1, &req), 0u);
    EXPECT_NE(req.pvCpuAddress, nullptr);
    EXPECT_EQ(tb::KernelBusToCpu(req.ullBusAddress), req.pvCpuAddress);
    EXPECT_EQ(req.uiZero, 0u);
    os.FreeLockedPages(1, req.pvCpuAddress);

    tb::KernelFailLockedPages(true);
    OsLockedPagesRequest bad = {nullptr, 0, 0, 4096, 0};
    EXPECT_EQ(os.AllocLockedPages(1, &bad), 1u);
    EXPECT_EQ(bad.ullBusAddress, 0u);
    // The reset also ends the forced failure before the scatter part starts.
    tb::KernelShimReset();

    OsScatterRequest sreq = {3, 8192, 8, 0};
    OsScatterResult sres = {};
    ASSERT_EQ(os.AllocScatter(&sreq, &sres), 0);
    OsScatterRecord rec = {3, sres.pvAddress, sres.ullHandle};
    EXPECT_EQ(os.FreeScatter(&rec), 0);
    EXPECT_EQ(tb::KernelScatterAllocations(), 0u);
    OsScatterRequest huge = {3, 0xFFFFFFFF, 8, 0};
    // The two allocators report failure differently: locked pages answer 1, scatter answers -1.
    EXPECT_EQ(os.AllocScatter(&huge, &sres), -1);

    EXPECT_EQ(os.Unsupported2(), 0xFFFFFFFFu);
}

TEST(KmOsServices, DeletingDestructorFreesThroughTheAllocator) {
    GlobalAllocator::Acquire();
    Board b;
    std::size_t before = tb::KernelLiveBlocks();
    KmOsServices* os = MNew<KmOsServices>(b.Info(0x1000), tb::KernelPciDevice());
    ASSERT_NE(os, nullptr);
    IOsServices* base = os;
    // Deleting through the interface must reach the derived destructor and give the block back to
    // the allocator MNew took it from, so Release comes only afterwards.
    delete base;
    EXPECT_EQ(tb::KernelLiveBlocks(), before);
    GlobalAllocator::Release();
}

}  // namespace
