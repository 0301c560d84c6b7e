// The X driver on the stand-in X server and a simulated board: the module
// loaded, the board on the bus, the system functions rooted in the board's
// testbed tree and the driver's platform pointing at the board.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "Linux/lib/libqarn/PBoard.h"
#include "Linux/xdrv/XdrvDriver.h"
#include "Linux/xdrv/XdrvSystem.h"
#include "core/runtime/GlobalAllocator.h"
#include "testbed/board/SimClock.h"
#include "testbed/kdevice/KernelDeviceLink.h"
#include "testbed/xboard/SimXBoard.h"
#include "testbed/xserver/XServer.h"
#include "testbed/xserver/XServerLog.h"

namespace xt {

inline tb::SimXBoardOptions Kernel() {
    tb::SimXBoardOptions o;
    o.kernel = true;
    return o;
}

// Whether the server log holds a message containing `text` (of a type, -1 any).
inline int LogCount(const std::string& text, int type = -1) {
    int n = 0;
    for (const auto& m : tb::XLogMessages())
        if (m.text.find(text) != std::string::npos && (type < 0 || m.type == type)) ++n;
    return n;
}
inline bool Logged(const std::string& text, int type = -1) { return LogCount(text, type) > 0; }

// A mode as edid-decode, the VESA tables and cvt give it (clock in kHz).
struct XMode {
    int clock, hd, hss, hse, ht, vd, vss, vse, vt;
    bool hpos, vpos;
};
// The monitors' preferred timings and the standard modes the tests set.
constexpr XMode kDmt1280x1024 = {108000, 1280, 1328, 1440, 1688, 1024, 1025, 1028, 1066, true, true};
constexpr XMode kDmt1024x768 = {65000, 1024, 1048, 1184, 1344, 768, 771, 777, 806, false, false};
constexpr XMode kDmt1024x768at75 = {78750, 1024, 1040, 1136, 1312, 768, 769, 772, 800, true, true};
constexpr XMode kDmt800x600 = {40000, 800, 840, 968, 1056, 600, 601, 605, 628, true, true};
constexpr XMode kCea1080p60 = {148500, 1920, 2008, 2052, 2200, 1080, 1084, 1089, 1125, true, true};

// A head's registers show the mode: active area, sync and totals, sync
// polarity, progressive scan, and the pixel clock within the synthesiser's
// 1 % search limit.
inline void ExpectHeadShows(const tb::SimHeadState& s, const XMode& m) {
    SCOPED_TRACE(testing::Message() << "mode " << m.hd << "x" << m.vd << " at " << m.clock << " kHz");
    EXPECT_TRUE(s.route.driven);
    EXPECT_EQ(s.timing.hActive, unsigned(m.hd));
    EXPECT_EQ(s.timing.hSyncStart, unsigned(m.hss));
    EXPECT_EQ(s.timing.hSyncEnd, unsigned(m.hse));
    EXPECT_EQ(s.timing.hTotal, unsigned(m.ht));
    EXPECT_EQ(s.timing.vActive, unsigned(m.vd));
    EXPECT_EQ(s.timing.vSyncStart, unsigned(m.vss));
    EXPECT_EQ(s.timing.vSyncEnd, unsigned(m.vse));
    EXPECT_EQ(s.timing.vTotal, unsigned(m.vt));
    EXPECT_FALSE(s.timing.interlaced);
    EXPECT_EQ(s.route.hsyncPositive, m.hpos);
    EXPECT_EQ(s.route.vsyncPositive, m.vpos);
    EXPECT_NEAR(s.timing.clockKhz, m.clock, m.clock / 100.0);
}

// Puts the system functions and the platform back when a rig ends.
struct SystemGuard {
    ~SystemGuard() {
        XdrvSetSystemRoot(nullptr);
        XdrvSetPlatform(nullptr);
    }
};

struct Rig {
    explicit Rig(const tb::SimXBoardOptions& boardOptions = tb::SimXBoardOptions(),
                 const tb::XConfig& config = tb::XConfig())
        : guard(), board(boardOptions), server(config) {
        tb::SimClock::Instance().Reset();
        tb::XLogClear();
        XdrvResetProcessState();
        g_oXdrvHooks = XdrvHooks{};
        XdrvSetSystemRoot(board.Root().c_str());
        XdrvSetPlatform(board.Platform());
        allocatorBefore = GlobalAllocator::ReferenceCount();
    }

    // Loads the module, puts the board on the bus `screens` times... once,
    // and probes: the screens claimed.
    int Probe(bool primary = false) {
        server.LoadModule(&r7vModuleData);
        const auto& o = board.Options();
        server.AddPciBoard(o.bus, o.slot, o.function, o.vendor, o.device, primary);
        return server.Probe();
    }
    // Probe, PreInit and ScreenInit of screen 0.
    bool Up() { return Probe() == 1 && server.PreInit(0) && server.ScreenInit(0); }

    // Two screens on one board: "Independent" with two monitors.
    static tb::XConfig TwoScreenConfig() {
        tb::XConfig c;
        c.options["Independent"] = "on";
        c.monitors["mon0"] = {};
        c.monitors["mon1"] = {};
        return c;
    }
    // The module loaded, the board (primary) probed once per screen and both
    // screens pre-initialised.
    bool PreInitTwoScreens() {
        server.LoadModule(&r7vModuleData);
        const auto& o = board.Options();
        server.AddPciBoard(o.bus, o.slot, o.function, o.vendor, o.device, true);
        XdrvPciProbe(server.Driver(), 0, &server.entities_[0].pci, 0);
        XdrvPciProbe(server.Driver(), 0, &server.entities_[0].pci, 0);
        return server.PreInit(0) && server.PreInit(1);
    }

    DriverScreenPriv* Priv(int screen = 0) const { return XdrvPriv(server.Scrn(screen)); }
    BoardEntity* Entity(int screen = 0) const { return Priv(screen)->poEntity; }
    PBoard* Board(int screen = 0) const { return Entity(screen)->poBoard; }

    SystemGuard guard;
    tb::SimXBoard board;
    tb::XServer server;
    MUINT32 allocatorBefore = 0;
};

}  // namespace xt
