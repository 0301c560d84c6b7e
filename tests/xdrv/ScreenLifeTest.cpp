// The render core's headers go before the X server's, whose macros clash with them.
#include "Linux/lib/libqarn/LinuxDevice.h"
#include "testbed/xboard/XdrvRig.h"
#include "Linux/xdrv/exa_for_xorg1.7.1/exa_priv.h"

#include <fcntl.h>

#include <set>

#include "Linux/lib/Disp/DispMgr.h"
#include "Linux/lib/libqarn/Qarn.h"
#include "Linux/lib/libqarn/Qarn2D.h"
#include "Linux/lib/services/LinuxServices.h"
#include "testbed/board/SimEngine.h"

namespace {

using xt::Logged;
using xt::Rig;

TEST(ScreenLife, DirectBoardComesUpAndGoesDown) {
    Rig r;
    ASSERT_TRUE(r.board.Ready());
    ASSERT_EQ(r.Probe(), 1);
    ASSERT_TRUE(r.server.PreInit(0));
    ASSERT_TRUE(r.server.ScreenInit(0));
    EXPECT_TRUE(Logged("GL not available screen 0.", X_WARNING));
    // mon0 starts in 1024x768 (-hsync -vsync), mon1 in its preferred
    // 1920x1080: the desktop holds both.
    EXPECT_TRUE(Logged("INTERLACE: 1920 X 1080 FLAGS=0000000A"));
    EXPECT_TRUE(Logged("Initializing HW Cursor"));
    EXPECT_TRUE(r.server.CursorsInitialised(0));
    EXPECT_TRUE(r.server.ColormapsHandled(0));
    EXPECT_TRUE(r.server.DpmsInitialised(0));
    EXPECT_EQ(r.server.Screen(0)->CloseScreen, XdrvCloseScreen);
    EXPECT_TRUE(r.server.BlockHandlerRegistered(r.server.Screen(0)));
    EXPECT_EQ(r.server.ArmedTimers(), 0) << "no DisplayPort outputs, no poll timer";
    // EXA accelerates the screen.
    EXPECT_EQ(r.Priv()->bNoAccel, 0u);
    EXPECT_NE(r.Priv()->pvExaDriver, nullptr);
    DriverScreenPriv* p = r.Priv();
    ASSERT_NE(p->poDesktopSurface, nullptr);
    ScrnInfoPtr s = r.server.Scrn(0);
    EXPECT_EQ(static_cast<MUINT32>(s->displayWidth), p->poDesktopSurface->GetPitchInPixels());
    EXPECT_GE(s->displayWidth, 1920);
    EXPECT_EQ(p->pvDesktopMap, static_cast<MUINT8*>(r.Entity()->pvFbMap) + s->fbOffset);
    // The desktop is the screen pixmap's memory and the CRTC scans it out.
    PixmapPtr root = r.server.Screen(0)->GetScreenPixmap(r.server.Screen(0));
    // EXA keeps the pixmap's pixels for the access it prepares.
    EXPECT_EQ(ExaGetPixmapPriv(root)->sysData, p->pvDesktopMap);
    const xt::XMode modes[2] = {xt::kDmt1024x768, xt::kCea1080p60};
    for (unsigned h = 0; h < 2; ++h) {
        const tb::SimHeadState head = r.board.Head(h);
        xt::ExpectHeadShows(head, modes[h]);
        EXPECT_EQ(head.scanout.address, p->uiDesktopScanout) << h;
        EXPECT_EQ(head.scanout.pitch, static_cast<MUINT32>(s->displayWidth)) << h;
    }
    EXPECT_EQ(r.board.Head(0).route.dac, 0);
    EXPECT_EQ(r.board.Head(1).route.transmitter, 1);
    EXPECT_FALSE(r.board.Head(2).route.driven);
    EXPECT_FALSE(r.board.Head(3).route.driven);
    // What the CPU writes on the desktop lands at its scan-out address.
    static_cast<MUINT32*>(p->pvDesktopMap)[5] = 0xCAFEF00D;
    MUINT32 seen = 0;
    std::memcpy(&seen, r.board.Memory(p->uiDesktopScanout) + 20, 4);
    EXPECT_EQ(seen, 0xCAFEF00Du);
    EXPECT_TRUE(r.server.CloseScreen(0));
    EXPECT_EQ(r.Priv()->poDesktopSurface, nullptr);
    r.server.FreeScreen(0);
    EXPECT_EQ(GlobalAllocator::ReferenceCount(), r.allocatorBefore);
}

TEST(ScreenLife, KernelBoardComesUpAndGoesDownLeavingNothingInTheKernel) {
    Rig r(xt::Kernel());
    ASSERT_TRUE(r.board.Ready());
    ASSERT_TRUE(r.Up());
    EXPECT_TRUE(Logged("Indirect GL initialisation failed for screen 0.", X_WARNING));
    EXPECT_NE(r.Board()->m_po2D->poRing, nullptr) << "the 2D ring exists with the kernel module";
    EXPECT_TRUE(r.server.CloseScreen(0));
    r.server.FreeScreen(0);
    EXPECT_EQ(r.board.Link()->Stop(), 0) << "the kernel core still holds blocks";
}

TEST(ScreenLife, EightBitsPerPixelWithTheKernelModuleRefusesGl) {
    tb::XConfig c;
    c.depth = 8;
    Rig r(xt::Kernel(), c);
    ASSERT_TRUE(r.Up());
    EXPECT_TRUE(Logged("Indirect GL initialisation failed for screen 0.", X_WARNING));
    EXPECT_EQ(r.Priv()->bGlAvailable, 0u);
}

// Two X screens on one board (Independent, one monitor section each).
struct TwoScreens : Rig {
    static tb::XConfig Config() {
        tb::XConfig c;
        c.options["Independent"] = "on";
        c.monitors["mon0"] = {};
        c.monitors["mon1"] = {};
        return c;
    }
    TwoScreens() : Rig(tb::SimXBoardOptions(), Config()) {
        server.LoadModule(&r7vModuleData);
        const auto& o = board.Options();
        server.AddPciBoard(o.bus, o.slot, o.function, o.vendor, o.device, true);
        XdrvPciProbe(server.Driver(), 0, &server.entities_[0].pci, 0);
        XdrvPciProbe(server.Driver(), 0, &server.entities_[0].pci, 0);
    }
    // Full bring-ups of the board's memory controller.
    unsigned MemoryBringUps() { return board.Display()->board.pipe.memoryBringUps; }
    int ConsoleRestores() const {
        int n = 0;
        for (const auto& c : server.Int10Calls()) n += c.ax == 0x4F02 ? 1 : 0;
        return n;
    }
};

TEST(ScreenLife, TwoScreensEnableOnceAndTheLastToLeaveRestoresTheConsole) {
    TwoScreens r;
    ASSERT_TRUE(r.server.PreInit(0));
    ASSERT_TRUE(r.server.PreInit(1));
    ASSERT_TRUE(r.server.ScreenInit(0));
    ASSERT_TRUE(r.server.ScreenInit(1));
    EXPECT_EQ(r.MemoryBringUps(), 1u) << "the hardware is initialised once";
    EXPECT_EQ(r.Entity()->uiActiveScreens, 2u);
    r.server.LeaveVT(0);
    EXPECT_EQ(r.Entity()->uiActiveScreens, 1u);
    EXPECT_NE(r.Board()->m_apoCursor[0], nullptr) << "the first to leave keeps the hardware";
    EXPECT_EQ(r.ConsoleRestores(), 0);
    r.server.LeaveVT(1);
    EXPECT_EQ(r.Entity()->uiActiveScreens, 0u);
    EXPECT_EQ(r.Board()->m_apoCursor[0], nullptr);
    ASSERT_EQ(r.ConsoleRestores(), 1);
    const tb::Int10Call& restore = r.server.Int10Calls().back();
    EXPECT_EQ(restore.num, 0x10);
    EXPECT_EQ(restore.bx, 3) << "VBE mode of the console, no keep-memory bit below 256";
    EXPECT_EQ(r.Priv(0)->poDesktopSurface, nullptr);
    EXPECT_FALSE(r.server.BlockHandlerRegistered(r.server.Screen(0)));
    ASSERT_TRUE(r.server.EnterVT(0));
    ASSERT_TRUE(r.server.EnterVT(1));
    EXPECT_EQ(r.Entity()->uiActiveScreens, 2u);
    EXPECT_NE(r.Priv(1)->poDesktopSurface, nullptr);
    EXPECT_TRUE(r.server.BlockHandlerRegistered(r.server.Screen(1)));
    EXPECT_EQ(r.board.Head(1).scanout.address, r.Priv(1)->uiDesktopScanout) << "the last screen entered set mon1";
    EXPECT_EQ(r.MemoryBringUps(), 1u) << "the hardware stays initialised across the switch";
    // Both screens entered on one session: the 2D back end's device, made
    // before the switch, still reaches the board, and the engine passes
    // its work.
    LinuxTexture* desktop = r.Priv(1)->poDesktopSurface;
    ASSERT_TRUE(QARN2DPrepareSolid(r.Board(), desktop, 12, 0xFFFFFFFF, 0x00C0FFEE));
    Qarn2DSolid(r.Board(), 2, 1, 6, 3);
    EXPECT_TRUE(Qarn2DDoneSolid(r.Board()));
    const MUINT64 tag = r.Board()->m_po2D->poDevice->Flush();
    ASSERT_NE(tag, 0u);
    r.board.Engine()->RunNow();
    EXPECT_FALSE(r.Board()->m_po2D->poServices->IsTagPending(static_cast<MUINT32>(tag), 0, ~0u))
        << "the submission reached the engine";
    MUINT32 pixel = 0;
    std::memcpy(&pixel, r.board.Memory(desktop->GetAddress() + 2 * desktop->GetPitchBytes() + 5 * 4), 4);
    EXPECT_EQ(pixel, 0x00C0FFEEu);
    EXPECT_TRUE(r.server.CloseScreen(0));
    EXPECT_TRUE(r.server.CloseScreen(1));
    r.server.FreeScreen(0);
    r.server.FreeScreen(1);
    EXPECT_FALSE(Logged("of the session", X_ERROR)) << "every buffer and surface belonged to the one session";
    EXPECT_EQ(GlobalAllocator::ReferenceCount(), r.allocatorBefore);
}

TEST(ScreenLife, ConsoleModesAbove255KeepVideoMemory) {
    tb::XConfig c;
    c.consoleMode = 0x117;
    Rig r(tb::SimXBoardOptions(), c);
    r.server.LoadModule(&r7vModuleData);
    const auto& o = r.board.Options();
    r.server.AddPciBoard(o.bus, o.slot, o.function, o.vendor, o.device, true);
    ASSERT_EQ(r.server.Probe(), 1);
    ASSERT_TRUE(r.server.PreInit(0));
    ASSERT_TRUE(r.server.ScreenInit(0));
    r.server.LeaveVT(0);
    ASSERT_FALSE(r.server.Int10Calls().empty());
    EXPECT_EQ(r.server.Int10Calls().back().ax, 0x4F02);
    EXPECT_EQ(r.server.Int10Calls().back().bx, 0x8117);
    EXPECT_TRUE(r.server.EnterVT(0));
}

TEST(ScreenLife, DetachedBoardDoesNotRestoreTheConsole) {
    Rig r;
    ASSERT_TRUE(r.Up());
    const std::size_t calls = r.server.Int10Calls().size();
    g_oXdrv.bHwAttached = 0;
    r.server.LeaveVT(0);
    EXPECT_EQ(r.server.Int10Calls().size(), calls);
}

TEST(ScreenLife, ResizeToTheCurrentSizeDoesNothing) {
    Rig r;
    ASSERT_TRUE(r.Up());
    LinuxTexture* before = r.Priv()->poDesktopSurface;
    EXPECT_TRUE(r.server.ResizeScreen(0, 1920, 1080));
    EXPECT_EQ(r.Priv()->poDesktopSurface, before);
    EXPECT_FALSE(Logged("reallocate new desktop surface"));
}

TEST(ScreenLife, ResizeReallocatesTheDesktopAndSetsTheModesAgain) {
    Rig r;
    ASSERT_TRUE(r.Up());
    ASSERT_TRUE(r.server.ResizeScreen(0, 2560, 1600));
    EXPECT_TRUE(Logged("reallocate new desktop surface 2560 X 1600."));
    DriverScreenPriv* p = r.Priv();
    EXPECT_EQ(p->poDesktopSurface->GetWidth(), 2560u);
    EXPECT_EQ(r.server.Scrn(0)->displayWidth, 2560);
    PixmapPtr root = r.server.Screen(0)->GetScreenPixmap(r.server.Screen(0));
    EXPECT_EQ(root->drawable.width, 2560);
    // EXA keeps the pixmap's pixels for the access it prepares.
    EXPECT_EQ(ExaGetPixmapPriv(root)->sysData, p->pvDesktopMap);
    EXPECT_EQ(root->devKind, 2560 * 4);
    // The lit heads are set again on the new desktop.
    const xt::XMode modes[2] = {xt::kDmt1024x768, xt::kCea1080p60};
    for (unsigned h = 0; h < 2; ++h) {
        const tb::SimHeadState head = r.board.Head(h);
        xt::ExpectHeadShows(head, modes[h]);
        EXPECT_EQ(head.scanout.address, p->uiDesktopScanout) << h;
        EXPECT_EQ(head.scanout.pitch, 2560u) << h;
    }
}

TEST(ScreenLife, DisplayPortTimerPollsEverySecondWhileAttached) {
    // The board has no DisplayPort output: no timer is armed and nothing is
    // said about monitoring.
    Rig r;
    ASSERT_TRUE(r.Up());
    EXPECT_FALSE(QARNHasDisplayPort(r.Board()));
    EXPECT_FALSE(Logged("Start DisplayPort's monitoring"));
    EXPECT_EQ(r.server.ArmedTimers(), 0);
    // The timer's poll: every second, the hot-plug bits read and acknowledged.
    tb::RegisterFile* regs = r.board.Registers();
    int polls = 0;
    regs->OnRead(QARN_REG_HOTPLUG_STATUS, [&polls](std::uint32_t, std::uint32_t stored) {
        ++polls;
        return stored;
    });
    regs->Poke(QARN_REG_HOTPLUG_STATUS, (1u << 5) | (1u << 27) | 0x3);
    EXPECT_EQ(XdrvDpTimer(nullptr, 2000, r.Board()), 1000u);
    EXPECT_EQ(polls, 1);
    EXPECT_EQ(regs->Peek(QARN_REG_HOTPLUG_STATUS), 0x3u) << "all four hot-plug bits acknowledged, nothing else";
    g_oXdrv.bHwAttached = 0;  // detached: the timer keeps firing without polling
    EXPECT_EQ(XdrvDpTimer(nullptr, 3000, r.Board()), 1000u);
    EXPECT_EQ(polls, 1);
    g_oXdrv.bHwAttached = 1;
}

TEST(ScreenLife, CloseWhileExitingAlsoFreesAndChains) {
    Rig r;
    ASSERT_TRUE(r.Up());
    r.server.SetExiting(true);
    EXPECT_TRUE(r.server.CloseScreen(0));
    EXPECT_EQ(r.server.Scrn(0)->driverPrivate, nullptr) << "FreeScreen ran";
    EXPECT_FALSE(r.server.Scrn(0)->vtSema);
    EXPECT_EQ(GlobalAllocator::ReferenceCount(), r.allocatorBefore);
}

// An allocator that fails its n-th allocation while armed and keeps the
// blocks it handed out, so that leaks show.
class SweepAllocator : public IAllocator {
public:
    explicit SweepAllocator(IAllocator* real) : real_(real) {}
    void* Alloc(MUINT32 size) override {
        if (armed && count++ == failAt) {
            failed = true;
            return nullptr;
        }
        void* p = real_->Alloc(size);
        if (p != nullptr) live.insert(p);
        return p;
    }
    void Free(void* p) override {
        if (p == nullptr) return;
        live.erase(p);
        real_->Free(p);
    }
    IAllocator* real_;
    std::set<void*> live;
    bool armed = false, failed = false;
    int count = 0, failAt = -1;
};

TEST(ScreenLife, FailingStepsOfScreenInitSayWhy) {
    {
        Rig r;
        ASSERT_EQ(r.Probe(), 1);
        ASSERT_TRUE(r.server.PreInit(0));
        r.server.Scrn(0)->virtualX = 70000;  // no surface is that wide
        EXPECT_FALSE(r.server.ScreenInit(0));
        EXPECT_TRUE(Logged("INTERLACE: 70000 X 1080", X_INFO));
        EXPECT_TRUE(Logged("Cannot allocate desktop surface.", X_ERROR));
        r.server.LeaveVT(0);
    }
    GlobalAllocator::Acquire();
    IAllocator* real = g_poAllocator;
    SweepAllocator sweep(real);
    g_poAllocator = &sweep;
    {
        Rig r;
        ASSERT_EQ(r.Probe(), 1);
        ASSERT_TRUE(r.server.PreInit(0));
        // The first allocation is the payload helper's list of PCI functions,
        // which a failure only leaves without the function; the next one
        // belongs to a step that fails.
        sweep.failAt = 1;
        sweep.armed = true;
        EXPECT_FALSE(r.server.ScreenInit(0));
        sweep.armed = false;
        EXPECT_TRUE(Logged("Failed to EnableHardware.", X_ERROR));
        EXPECT_FALSE(Logged("Cannot allocate desktop surface."));
        r.server.LeaveVT(0);
    }
    g_poAllocator = real;
    EXPECT_TRUE(sweep.live.empty());
    GlobalAllocator::Release();
}

constexpr int kSweepLimit = 4000;

// The sweep fails each allocation point of ScreenInit in turn; the points are
// dealt out to shards (shard k takes k, k + 8, k + 16, ...) so that they run
// side by side. Each shard goes on until ScreenInit no longer reaches its point.
constexpr int kSweepShards = 8;
// Register reads of one bring-up and close are far fewer than this.
constexpr std::uint64_t kSweepReadBound = 10000000;

class ScreenInitAllocationFailureSweep : public ::testing::TestWithParam<int> {};

TEST_P(ScreenInitAllocationFailureSweep, LeaksNothing) {
    GlobalAllocator::Acquire();
    IAllocator* real = g_poAllocator;
    bool reachedTheEnd = false;
    for (int n = GetParam(); n < kSweepLimit && !reachedTheEnd; n += kSweepShards) {
        SweepAllocator sweep(real);
        g_poAllocator = &sweep;
        {
            Rig r;
            ASSERT_EQ(r.Probe(), 1);
            ASSERT_TRUE(r.server.PreInit(0));
            sweep.failAt = n;
            sweep.armed = true;
            const Bool up = r.server.ScreenInit(0);
            sweep.armed = false;
            reachedTheEnd = !sweep.failed;
            if (up) {
                r.server.CloseScreen(0);
            } else if (r.server.Scrn(0)->vtSema) {
                r.server.LeaveVT(0);
            }
            r.server.FreeScreen(0);
            // A wait for a tag that never reaches the engine polls the board
            // for its whole bound, a hundred million reads and more.
            EXPECT_LT(r.board.Registers()->ReadCount(), kSweepReadBound)
                << "failing allocation " << n << " of ScreenInit waited out a tag";
        }
        g_poAllocator = real;
        EXPECT_TRUE(sweep.live.empty()) << "failing allocation " << n << " of ScreenInit leaked " << sweep.live.size()
                                        << " blocks";
    }
    EXPECT_TRUE(reachedTheEnd);
    GlobalAllocator::Release();
}

INSTANTIATE_TEST_SUITE_P(ScreenLife, ScreenInitAllocationFailureSweep, ::testing::Range(0, kSweepShards));

}  // namespace

namespace {

TEST(ScreenLife, HotDetachReaderSwitchesAwayAndBack) {
    Rig r;
    ASSERT_TRUE(r.Up());
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    r.Entity()->iNotifyFd = fds[0];
    int screen = 0;
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    XdrvHotDetachInput(&screen);
    EXPECT_EQ(g_oXdrv.bHwAttached, 0u);
    EXPECT_EQ(g_oXdrv.uiPendingVtSwitches, 1u);
    EXPECT_FALSE(r.Board()->IsBoardPresent()) << "the board is detached";
    EXPECT_TRUE(Logged("Received signal SIG_DISCONNECT: Detached From Hardware", X_ERROR));
    EXPECT_TRUE(Logged("Error with VT_ACTIVATE", X_ERROR)) << "no console in the test";
    // While switches are pending, notifications wait.
    ASSERT_EQ(write(fds[1], "y", 1), 1);
    XdrvHotDetachInput(&screen);
    EXPECT_EQ(g_oXdrv.bHwAttached, 0u);
    r.server.LeaveVT(0);  // the switch the console makes
    EXPECT_EQ(g_oXdrv.uiPendingVtSwitches, 0u);
    XdrvHotDetachInput(&screen);
    EXPECT_EQ(g_oXdrv.bHwAttached, 1u);
    EXPECT_TRUE(Logged("Received signal SIG_RECONNECT: Attached To Hardware", X_ERROR));
    // Nothing to read: nothing happens.
    const MUINT32 pending = g_oXdrv.uiPendingVtSwitches;
    g_oXdrv.uiPendingVtSwitches = 0;
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    XdrvHotDetachInput(&screen);
    EXPECT_EQ(g_oXdrv.bHwAttached, 1u);
    g_oXdrv.uiPendingVtSwitches = pending;
    r.Entity()->iNotifyFd = -1;
    close(fds[0]);
    close(fds[1]);
}

}  // namespace
