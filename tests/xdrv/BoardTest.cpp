/*
 * Drives the board and its call layer against a simulated board, then compares what the driver
 * reports with what the simulation holds. Most tests bring a rig up by stages: Probe, then
 * PreInit, then ScreenInit, stopping at the stage whose effects they check. Some use the kernel
 * rig, because a few calls answer differently with and without the kernel module. Expected values
 * are often read straight from the simulated board, so a mistake in the driver's own read path
 * can't hide one in its write path. Later sections cover calls on null handles, surfaces and
 * failed allocation.
 */
#include "testbed/xboard/XdrvRig.h"

#include <sys/wait.h>

#include "Linux/lib/Disp/DispBoardId.h"
#include "Linux/lib/Disp/DispMgr.h"
#include "Linux/lib/libqarn/Qarn.h"
#include "Linux/lib/libqarn/Qarn2D.h"
#include "Linux/lib/services/LinuxServices.h"
#include "testbed/board/SimPciTree.h"

namespace {

using xt::Logged;
using xt::Rig;

// Stops after PreInit, so the display hardware isn't brought up yet. The && keeps PreInit from
// running when Probe doesn't return 1. A constructor can't return a result, so a test must assert
// ok before it uses Board().
struct PreInited : Rig {
    explicit PreInited(const tb::SimXBoardOptions& o = tb::SimXBoardOptions()) : Rig(o) {
        ok = Probe() == 1 && server.PreInit(0);
    }
    bool ok = false;
};

// In PCI a 64-bit base address takes two 32-bit slots. A wide frame buffer therefore shifts the
// slot of the region after it, and code with a fixed slot number would take the upper half of the
// frame buffer address for the register base.
TEST(Board, SixtyFourBitFrameBufferMovesTheRegisterAperture) {
    tb::SimXBoardOptions o;
    o.bar0Is64 = true;
    PreInited r(o);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.Board()->m_ullRegBase, tb::SimXBoard::kRegisterBus);
    EXPECT_EQ(r.Board()->m_ullRegSize, tb::SimXBoard::kRegisterBytes);
    EXPECT_EQ(r.Board()->m_ullFbBase, tb::SimXBoard::kFrameBufferBus);
}

TEST(Board, RegistryDefaultsIgnoreCase) {
    PreInited r;
    ASSERT_TRUE(r.ok);
    struct Row {
        const char* key;
        MBOOL answered;
        MUINT32 value;
    } rows[] = {{"BmDebugFlags", 1, 16}, {"bmdebugflags", 1, 16}, {"MmFlags", 1, 0x10028},
                {"MMFLAGS", 1, 0x10028}, {"MmFlagsX", 0, 7},      {"TlbPrefCnt", 0, 7}};
    // The 7 in v is a marker: a refused key must return 0 and leave the caller's value alone, so
    // the last two rows expect 7 back. MmFlagsX shows that a known name as a prefix is no match.
    for (const Row& row : rows) {
        MUINT32 v = 7;
        EXPECT_EQ(r.Board()->QueryRegistryValue(row.key, &v, nullptr), row.answered) << row.key;
        EXPECT_EQ(v, row.value) << row.key;
    }
}

TEST(Board, DetachedBoardReadsAllOnesAndDropsWrites) {
    PreInited r;
    ASSERT_TRUE(r.ok);
    PBoard* b = r.Board();
    EXPECT_TRUE(b->IsBoardPresent());
    // These two values are the evidence for the end of the test: after reattaching they must still
    // be there, not the 0x9999 written meanwhile.
    b->WriteRegister32(0x1000, 0x1234);
    b->WriteMemory32(64, 0xABCD);
    QARNSetDetached(b);
    MUINT32 v = 0;
    b->ReadRegister32(0x1000, &v);
    EXPECT_EQ(v, 0xFFFFFFFFu);
    MUINT8 u8 = 0;
    b->ReadRegister8(0x1000, &u8);
    EXPECT_EQ(u8, 0xFF);
    b->ReadMemory32(64, &v);
    EXPECT_EQ(v, 0xFFFFFFFFu);
    b->ReadConfig32(0, &v);
    EXPECT_EQ(v, 0xFFFFFFFFu);
    EXPECT_FALSE(b->IsBoardPresent());
    EXPECT_FALSE(QARNIsBoardPresent(b));
    // Read from the simulated board itself, because a read through b gives all ones while it is
    // detached.
    const MUINT32 config40 = r.board.Config().Read32(0x40);
    b->WriteRegister32(0x1000, 0x9999);
    b->WriteMemory32(64, 0x9999);
    b->WriteConfig32(0x40, 0x9999);
    QARNSetAttached(b);
    // Seeing 0x1234 again shows both that reads work once more and that the detached write was
    // dropped, not held back and replayed on attach.
    b->ReadRegister32(0x1000, &v);
    EXPECT_EQ(v, 0x1234u);
    b->ReadMemory32(64, &v);
    EXPECT_EQ(v, 0xABCDu);
    EXPECT_EQ(r.board.Config().Read32(0x40), config40);
    // Offsets past an aperture are not reached.
    b->ReadRegister32(tb::SimXBoard::kRegisterBytes - 2, &v);
    // The read starts inside the aperture, but its four bytes would run two past the end. The
    // bounds check has to count the access width, not just the offset.
    EXPECT_EQ(v, 0xFFFFFFFFu);
}

TEST(Board, PulledBoardIsNotPresent) {
    PreInited r;
    ASSERT_TRUE(r.ok);
    // Nothing calls QARNSetDetached here, so the absence has to be noticed without that call.
    r.board.Unplug();
    EXPECT_FALSE(r.Board()->IsBoardPresent());
}

TEST(Board, ConfigurationSpaceThroughSysfs) {
    PreInited r;
    ASSERT_TRUE(r.ok);
    PBoard* b = r.Board();
    MUINT32 ids = 0;
    b->ReadConfig32(0, &ids);
    // The first configuration word holds the vendor in its low half and the device in its high
    // half, which is why the 16-bit read at offset 2 below gives the device alone.
    EXPECT_EQ(ids, kXdrvVendorId | static_cast<MUINT32>(kXdrvDeviceId) << 16);
    MUINT16 w = 0;
    b->ReadConfig16(2, &w);
    EXPECT_EQ(w, kXdrvDeviceId);
    b->WriteConfig16(0x44, 0xBEEF);
    b->WriteConfig8(0x47, 0x5A);
    // The word fills bytes 0x44 and 0x45 with 0xBEEF and the single byte lands at 0x47, the top of
    // the little-endian word. Byte 0x46 stays 0, so neither narrow write spills into its
    // neighbours.
    EXPECT_EQ(r.board.Config().Read32(0x44), 0x5A00BEEFu);
}

// The memory controller's mode register: bit 28 is written when the display
// library brings the board's memory up.
constexpr MUINT32 kMemoryMode = 0xF14;
constexpr MUINT32 kMemoryModeDone = 1u << 28;

TEST(Board, EnableSetsBusMasterAndInitialisesTheDisplayHardware) {
    Rig r;
    ASSERT_EQ(r.Probe(), 1);
    ASSERT_TRUE(r.server.PreInit(0));
    // Offset 4 is the PCI command register and bit 2 lets the board act as bus master. It must be
    // clear here, or the check after ScreenInit would prove nothing.
    EXPECT_EQ(r.board.Config().Read32(4) & 4u, 0u);
    EXPECT_EQ(r.board.Display()->board.pipe.memoryBringUps, 0u) << "PreInit only reads the board";
    ASSERT_TRUE(r.server.ScreenInit(0));
    EXPECT_EQ(r.board.Config().Read32(4) & 4u, 4u);
    EXPECT_EQ(r.board.Display()->board.pipe.memoryBringUps, 1u);
    EXPECT_TRUE(r.board.Display()->board.pipe.MemoryReady());
    EXPECT_EQ(LL_GetInitFlag(r.Board()->DisplayEngine()->GetContext()), 1u);
    EXPECT_NE(r.Board()->m_poUnitServices->DrawingBufferHandle(), 0u);
    EXPECT_NE(r.Board()->m_poGLServices->DrawingBufferHandle(), 0u);
}

// The board (bus 1) below a root port set to 256 bytes: enabling the
// hardware sets the board's payload from 512 to 256 bytes and leaves the
// rest of its device control word.
TEST(Board, EnableTunesThePayloadOfTheBoardsBridgeChain) {
    Rig r;
    tb::SimPciTree tree(r.board.Root());
    // A PCI bridge of Express type 4, a root port, leading to bus 1. A payload code n means 128 <<
    // n bytes, so control 1 is 256 bytes although its capability of 2 would allow 512.
    tree.Add({.bus = 0,
              .device = 1,
              .classCode = 0x060400,
              .headerType = 1,
              .secondary = 1,
              .subordinate = 1,
              .expressType = 4,
              .payloadCapability = 2,
              .payloadControl = 1});
    tree.AddExpress({.bus = 1, .expressType = 0, .payloadCapability = 2, .payloadControl = 2, .readRequest = 5});
    ASSERT_EQ(r.Probe(), 1);
    ASSERT_TRUE(r.server.PreInit(0));
    // Device control sits 8 bytes into the Express capability, with the payload code from bit 5
    // and the read request code from bit 12. The board's word goes from 2 << 5 | 5 << 12 = 0x5040
    // to 1 << 5 | 5 << 12 = 0x5020, so the read request part must survive the change.
    constexpr unsigned kControl = tb::SimPciTree::kExpressOffset + 8;
    EXPECT_EQ(tree.Read32(1, 0, 0, kControl), 2u << 5 | 5u << 12);
    ASSERT_TRUE(r.server.ScreenInit(0));
    EXPECT_EQ(tree.Read32(1, 0, 0, kControl), 1u << 5 | 5u << 12);
    EXPECT_EQ(tree.Read32(0, 1, 0, kControl), 1u << 5 | 2u << 12) << "the root port already agreed";
    EXPECT_EQ(r.board.Config().Read32(4) & 4u, 4u);
}

TEST(Board, KernelDeviceContextIsCreatedOnce) {
    Rig r(xt::Kernel());
    ASSERT_TRUE(r.Up());
    EXPECT_EQ(r.board.ReadRegister(kMemoryMode) & kMemoryModeDone, kMemoryModeDone) << "initialised in full";
    EXPECT_EQ(r.Board()->m_poBridge->IsDeviceInitialized(), 1u);
    // Disabled while the server stays: the GL side keeps its drawing buffer.
    // As CloseScreen does, the desktop goes before the board's 2D device.
    QARNUnmapSurface(r.Priv()->poDesktopSurface);
    QARNReleaseSurface(r.Priv()->poDesktopSurface);
    r.Priv()->poDesktopSurface = nullptr;
    // With 0 as the last argument, disabling drops the 2D drawing buffer but keeps the GL one. The
    // later call with 1 drops the GL buffer as well.
    ASSERT_EQ(QARNEnableHardware(r.Board(), 0, 0), QARN_OK);
    EXPECT_EQ(r.Board()->m_poUnitServices->DrawingBufferHandle(), 0u);
    EXPECT_NE(r.Board()->m_poGLServices->DrawingBufferHandle(), 0u);
    // Zeroing the register makes a repeated bring-up visible, since that would set bit 28 again.
    // Still reading 0 after the enable shows that the step was skipped.
    r.board.WriteRegister(kMemoryMode, 0);
    ASSERT_EQ(QARNEnableHardware(r.Board(), 1, 0), QARN_OK);
    EXPECT_EQ(r.board.ReadRegister(kMemoryMode), 0u) << "the device context already exists: no second bring-up";
    ASSERT_EQ(QARNEnableHardware(r.Board(), 0, 1), QARN_OK);
    EXPECT_EQ(r.Board()->m_poGLServices->DrawingBufferHandle(), 0u);
    // Enabling must also work after the GL side has given up its buffer.
    ASSERT_EQ(QARNEnableHardware(r.Board(), 1, 0), QARN_OK);
}

TEST(Board, SharedMutexIsRobustAcrossProcesses) {
    PreInited r(xt::Kernel());
    ASSERT_TRUE(r.ok);
    // The mutex has to lie in memory shared between processes. In private memory the child would
    // lock its own copy after fork, and the parent would see a free mutex.
    pthread_mutex_t* m = r.Board()->SharedMutex();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(m) % alignof(pthread_mutex_t), 0u);
    EXPECT_NE(r.Board()->m_uiSharedHandle, 0u) << "kernel memory that GL clients can map";
    const pid_t child = fork();
    if (child == 0) {
        pthread_mutex_lock(m);
        // _exit skips the exit handlers and destructors that the child inherited, which would
        // otherwise tear down the rig a second time.
        _exit(0);  // dies holding it
    }
    int status = 0;
    // Waiting comes first: if the parent locked before the child did, it would get 0 instead of
    // EOWNERDEAD.
    waitpid(child, &status, 0);
    EXPECT_EQ(pthread_mutex_lock(m), EOWNERDEAD);
    // EOWNERDEAD still hands the lock to the caller. It must be marked consistent before the
    // unlock, or the mutex becomes unusable for good.
    EXPECT_EQ(pthread_mutex_consistent(m), 0);
    EXPECT_EQ(pthread_mutex_unlock(m), 0);
}

// Calls with a status return QARN_MISSING, and calls that return a value give 0, false or null.
// The configuration record is zeroed, so for the calls that take &c the missing handle is its
// board pointer.
TEST(Qarn, NullHandlesAnswerMissing) {
    QarnBoardConfig c = {};
    EXPECT_EQ(QARNOpenCfg(nullptr), QARN_MISSING);
    EXPECT_EQ(QARNRefreshCfg(&c), QARN_MISSING);
    EXPECT_EQ(QARNShimConfigQuery(&c), QARN_MISSING);
    EXPECT_EQ(QARNInitRequester(nullptr, 1), QARN_MISSING);
    EXPECT_EQ(QARNGetRequesterType(nullptr), 0u);
    EXPECT_EQ(QARNGetKernelBoardIndex(nullptr), 0u);
    EXPECT_EQ(QARNMapMemory(nullptr, 0x1000, 4096), nullptr);
    EXPECT_EQ(QARNInit(nullptr, nullptr, nullptr), QARN_MISSING);
    MUINT32 size = 5;
    EXPECT_EQ(QARNGetMemorySize(nullptr, &size), QARN_MISSING);
    EXPECT_EQ(QARNEnableHardware(nullptr, 1, 0), QARN_MISSING);
    EXPECT_EQ(QARNShutdownBoard(nullptr), QARN_MISSING);
    EXPECT_EQ(QARNDestroyBoard(nullptr), QARN_MISSING);
    EXPECT_EQ(QARNForceDvi(nullptr, 0), QARN_MISSING);
    EXPECT_FALSE(QARNHasDisplayPort(nullptr));
    EXPECT_FALSE(QARNIsBoardPresent(nullptr));
    EXPECT_EQ(QARNGetGLServices(nullptr), nullptr);
    QarnSurfaceRequest rq = {};
    EXPECT_EQ(QARNAllocSurface(nullptr, &rq), QARN_MISSING);
    void* p = nullptr;
    EXPECT_EQ(QARNMapSurface(nullptr, &p), QARN_MISSING);
    EXPECT_EQ(QARNUnmapSurface(nullptr), QARN_MISSING);
    EXPECT_EQ(QARNGetSurfacePitch(nullptr), 0u);
    // The answer is -1 because 0 is a real head number.
    EXPECT_EQ(QARNFindScanoutHead(nullptr, 0, 0, 0), -1);
    EXPECT_EQ(QARNGetExaHeapSize(nullptr), 0u);
    // These have no result checked. The test passes if they return at all.
    QARNReleaseSurface(nullptr);
    QARNSetAttached(nullptr);
    QARNAcquireHardware(nullptr, 1);
    QARNCursorShow(nullptr, nullptr);
    QarnDpMonitorPoll(nullptr);
}

TEST(Qarn, SizeRangeIsFixed) {
    MUINT32 w0 = 0, h0 = 0, w1 = 0, h1 = 0;
    // The limits come back without a board, so they can't depend on one.
    QARNGetSizeRange(nullptr, &w0, &h0, &w1, &h1);
    EXPECT_EQ(w0, 32u);
    EXPECT_EQ(h0, 32u);
    EXPECT_EQ(w1, 16384u);
    EXPECT_EQ(h1, 16384u);
}

TEST(Qarn, HotPlugPollAcknowledgesTheHeadsBits) {
    PreInited r;
    ASSERT_TRUE(r.ok);
    tb::RegisterFile* regs = r.board.Registers();
    // Bits 27 and 5 are hot-plug bits and bit 1 is not. The value 0x08000022 must become 0x2, so
    // the acknowledge may not clear bits that belong to something else.
    regs->Poke(QARN_REG_HOTPLUG_STATUS, (1u << 27) | (1u << 5) | (1u << 1));
    EXPECT_EQ(QarnDpMonitorPoll(r.Board()), 0u);
    EXPECT_EQ(regs->Peek(QARN_REG_HOTPLUG_STATUS), 1u << 1) << "the four hot-plug bits acknowledged";
    // Drops the acknowledge of the first poll from the log. Bit 1 is still set during the second
    // poll, which shows that unrelated bits don't count as pending.
    regs->ClearLog();
    EXPECT_EQ(QarnDpMonitorPoll(r.Board()), 0u);
    EXPECT_TRUE(regs->Writes().empty()) << "nothing pending: no acknowledge";
}

TEST(Qarn, ExaSurfaceAttributesOnlyWithTheKernelModule) {
    Rig direct;
    ASSERT_TRUE(direct.Up());
    // Starting from 1 shows that the call itself writes the zeros.
    MUINT32 pitch = 1, size = 1;
    QARNEXAGetSurfaceAttribute(direct.Board(), 256, 64, 32, &pitch, &size);
    EXPECT_EQ(pitch, 0u);
    EXPECT_EQ(size, 0u);
}

TEST(Qarn, ExaSurfaceAttributesOfTheKernelBoard) {
    Rig r(xt::Kernel());
    ASSERT_TRUE(r.Up());
    MUINT32 pitch = 0, size = 0;
    QARNEXAGetSurfaceAttribute(r.Board(), 256, 64, 32, &pitch, &size);
    // 256 pixels of 32 bits need 1024 bytes a row, and 64 rows need at least 65536. The checks are
    // lower bounds because alignment may raise the pitch.
    EXPECT_GE(pitch, 256u * 4);
    EXPECT_GE(size, pitch * 64);
    MUINT32 pitch8 = 0, size8 = 0;
    QARNEXAGetSurfaceAttribute(r.Board(), 256, 64, 8, &pitch8, &size8);
    EXPECT_GE(pitch8, 256u);
    EXPECT_LT(pitch8, pitch);
    // Depths without a surface format give zeros instead of an error code, so a caller has to test
    // the results. On the first pass both variables still hold nonzero values from the 32-bit
    // query.
    for (MUINT32 bpp : {12u, 0u, 64u}) {
        QARNEXAGetSurfaceAttribute(r.Board(), 256, 64, bpp, &pitch, &size);
        EXPECT_EQ(pitch, 0u) << bpp;
        EXPECT_EQ(size, 0u) << bpp;
    }
    QARNEXAGetSurfaceAttribute(r.Board(), 0, 64, 32, &pitch, &size);
    EXPECT_EQ(size, 0u);
}

TEST(Qarn, DesktopSurfacesMapAtTheirScanoutAddress) {
    Rig r;
    ASSERT_TRUE(r.Up());
    QarnSurfaceRequest rq = {640, 480, 16, QARN_USAGE_DESKTOP, nullptr, 0, 0, 0};
    ASSERT_EQ(QARNAllocSurface(r.Board(), &rq), QARN_OK);
    EXPECT_GE(rq.uiPitch, 640u);
    EXPECT_EQ(QARNGetSurfacePitch(rq.poSurface), rq.uiPitch);
    void* cpu = nullptr;
    ASSERT_EQ(QARNMapSurface(rq.poSurface, &cpu), QARN_OK);
    // The pitch counts pixels here, not bytes, so this index is pixel 3 of the second row. With a
    // pitch of 640 it is element 643, or byte 1286, and the copy below doubles the index for that
    // reason.
    static_cast<MUINT16*>(cpu)[rq.uiPitch + 3] = 0x1357;
    MUINT16 seen = 0;
    std::memcpy(&seen, r.board.Memory(rq.uiScanout) + 2 * (rq.uiPitch + 3), 2);
    EXPECT_EQ(seen, 0x1357);
    EXPECT_EQ(QARNUnmapSurface(rq.poSurface), QARN_OK);
    QARNReleaseSurface(rq.poSurface);
    // A depth of 12 has no format. The request fails and its surface pointer stays null.
    QarnSurfaceRequest bad = {640, 480, 12, QARN_USAGE_DESKTOP, nullptr, 0, 0, 0};
    EXPECT_EQ(QARNAllocSurface(r.Board(), &bad), QARN_NO_SURFACE);
    EXPECT_EQ(bad.poSurface, nullptr);
}

TEST(Qarn, FormatsAndAlignment) {
    // Pairs of depth and expected format, with -1 for no format. Depths 15 and 16 share one, as do
    // 24 and 32.
    const int rows[][2] = {{1, 51}, {8, 47}, {15, 10}, {16, 10}, {24, 12}, {32, 12}, {4, -1}, {0, -1}, {33, -1}};
    for (const auto& row : rows) EXPECT_EQ(QarnFormatFromBpp(static_cast<MUINT32>(row[0])), row[1]) << row[0];
    Rig r;
    ASSERT_TRUE(r.Up());
    EXPECT_GE(Qarn2DGetSurfaceAlignment(r.Board()), 4096u);
    EXPECT_EQ(Qarn2DGetSurfaceAlignment(nullptr), 4096u);
}

TEST(Qarn, OpenFailsCleanlyWithoutMemory) {
    // Taking a reference first makes g_poAllocator valid to save and fixes the count at 1. The
    // same count at the end shows that the failed open gave back whatever it took.
    GlobalAllocator::Acquire();
    IAllocator* real = g_poAllocator;
    IAllocator none;  // hands out nothing
    g_poAllocator = &none;
    QarnBoardConfig c = {1, 0, 0, nullptr, 0, 0, 0, 0};
    EXPECT_EQ(QARNOpenCfg(&c), QARN_NO_MEMORY);
    EXPECT_EQ(c.poBoard, nullptr);
    // The real allocator must be back before Release, and before the local one goes out of scope.
    g_poAllocator = real;
    EXPECT_EQ(GlobalAllocator::ReferenceCount(), 1u);
    GlobalAllocator::Release();
}

}  // namespace

namespace {

TEST(Qarn, KernelModuleAnswersTheBoardConfigurationQueries) {
    PreInited r(xt::Kernel());
    ASSERT_TRUE(r.ok);
    QarnBoardConfig c = {};
    // The rest of the record is zero, so the bus and both addresses checked below can only come
    // from the query.
    c.poBoard = r.Board();
    ASSERT_EQ(QARNShimConfigQuery(&c), QARN_OK);
    EXPECT_EQ(c.uiBus, 1u);
    EXPECT_EQ(c.ullRegBase, tb::SimXBoard::kRegisterBus);
    EXPECT_EQ(c.ullFbBase, tb::SimXBoard::kFrameBufferBus);
    // Kept for comparison: a refresh must reuse the display manager and the register mapping, even
    // when it reports failure.
    const DispMgr* disp = r.Board()->m_poDispMgr;
    const void* regs = r.Board()->m_pvRegMap;
    QarnBoardConfig again = {1, 0, 0, r.Board(), 0, 0, 0, 0};
    // Request 0x86 goes without a record, which the stand-in shim refuses.
    EXPECT_EQ(QARNRefreshCfg(&again), QARN_REQUESTER_FAILED);
    EXPECT_EQ(again.ullRegBase, tb::SimXBoard::kRegisterBus) << "the members set up again from the board";
    EXPECT_EQ(r.Board()->m_poDispMgr, disp) << "the screens' records still point into it";
    EXPECT_EQ(r.Board()->m_pvRegMap, regs);
}

TEST(Qarn, DirectRequesterRefusesTheKernelQueries) {
    PreInited r;
    ASSERT_TRUE(r.ok);
    QarnBoardConfig c = {};
    c.poBoard = r.Board();
    // A board without the kernel module gives QARN_INIT_FAILED, distinct from the QARN_MISSING of
    // a null board.
    EXPECT_EQ(QARNShimConfigQuery(&c), QARN_INIT_FAILED);
    EXPECT_EQ(QARNGetKernelBoardIndex(r.Board()), 0u);
}

}  // namespace
