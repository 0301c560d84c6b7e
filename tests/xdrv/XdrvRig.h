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

// Puts the system functions and the platform back when a rig ends.
struct SystemGuard {
    ~SystemGuard() {
        XdrvSetSystemRoot(nullptr);
        XdrvSetPlatform(nullptr);
    }
};

struct Rig {
    explicit Rig(const tb::SimXBoardOptions& boardOptions = tb::SimXBoardOptions(), const tb::XConfig& config = tb::XConfig())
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

    DriverScreenPriv* Priv(int screen = 0) const { return XdrvPriv(server.Scrn(screen)); }
    BoardEntity* Entity(int screen = 0) const { return Priv(screen)->poEntity; }
    PBoard* Board(int screen = 0) const { return Entity(screen)->poBoard; }

    SystemGuard guard;
    tb::SimXBoard board;
    tb::XServer server;
    MUINT32 allocatorBefore = 0;
};

}  // namespace xt
