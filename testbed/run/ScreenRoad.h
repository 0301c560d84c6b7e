// One X screen on the simulated board (kernel requester), brought up by the
// stand-in server with the driver's module, a road run on it, and the screen
// closed whatever the road did: the X-side run steps share this.
#pragma once

#include <cstdio>

#include "Linux/xdrv/XdrvDriver.h"
#include "Linux/xdrv/XdrvSystem.h"
#include "testbed/kdevice/KernelDeviceLink.h"
#include "testbed/xboard/SimXBoard.h"
#include "testbed/xserver/XServer.h"

namespace tb {

inline bool Say(bool ok, const char* what) {
    std::printf("   %s: %s\n", what, ok ? "ok" : "FAILED");
    return ok;
}

// prepare() runs before the screen comes up (after the driver's process
// state was reset); road(board, server) runs once screen 0 is up; settle()
// runs after it, before the screen closes (resources the road left behind).
template <class Prepare, class Road, class Settle>
bool RunOnOneScreen(const char* upWhat, Prepare&& prepare, Road&& road, Settle&& settle) {
    SimXBoardOptions options;
    options.kernel = true;
    bool ok = true;
    {
        SimXBoard board(options);
        if (!board.Ready()) return Say(false, "simulated board");
        XdrvResetProcessState();
        XdrvSetSystemRoot(board.Root().c_str());
        XdrvSetPlatform(board.Platform());
        prepare();
        {
            XServer server;
            server.LoadModule(&r7vModuleData);
            server.AddPciBoard(options.bus, options.slot, options.function, kXdrvVendorId, kXdrvDeviceId, true);
            const bool up = Say(server.Probe() == 1 && server.PreInit(0) && server.ScreenInit(0), upWhat);
            ok = up && road(board, server);
            std::fflush(stdout);
            settle();
            if (up) ok = Say(server.CloseScreen(0), "CloseScreen") && ok;
            server.FreeScreen(0);
        }
        if (board.Link() != nullptr) board.Link()->Stop();
        XdrvSetSystemRoot(nullptr);
        XdrvSetPlatform(nullptr);
    }
    return ok;
}

template <class Road, class Settle>
bool RunOnOneScreen(const char* upWhat, Road&& road, Settle&& settle) {
    return RunOnOneScreen(
        upWhat, [] {}, road, settle);
}

}  // namespace tb
