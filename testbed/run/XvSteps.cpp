// r7v-run step of the Xv road: on the stand-in X server and the simulated
// board, with the kernel module and then in the X process alone, a
// client puts a YV12 frame into a window through the driver's Xv adaptor;
// the frame is copied into the upload surface, converted with the port's
// colour controls and copied into the window's visible part, and the pixels
// are read back from board memory.
#include "Linux/lib/libqarn/LinuxDevice.h"

#include <fourcc.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "Linux/lib/libqarn/PBoard.h"
#include "Linux/lib/libqarn/Qarn2D.h"
#include "Linux/lib/libqarn/QarnVideo.h"
#include "Linux/xdrv/XdrvDriver.h"
#include "Linux/xdrv/sorvane_xv.h"
#include "WDDM/RsDevice.h"
#include "WDDM/RsDeviceConfig.h"
#include "testbed/run/RunSteps.h"
#include "testbed/run/ScreenRoad.h"
#include "testbed/xserver/XServerResources.h"
#include "testbed/xserver/XServerXv.h"
#include "Linux/xdrv/XdrvSystem.h"

namespace tb {
namespace {

PixmapPtr WindowPixmap(WindowPtr w) { return w->drawable.pScreen->GetScreenPixmap(w->drawable.pScreen); }

bool Road(SimXBoard& board, XServer& server) {
    ScreenPtr screen = server.Screen(0);
    screen->GetWindowPixmap = WindowPixmap;
    const auto& adaptors = XvAdaptors(screen);
    bool ok = Say(adaptors.size() == 1, "one Xv adaptor registered");
    if (!ok) return false;
    std::printf("   \"%s\": %d ports, %d images, %d attributes\n", adaptors[0].name, adaptors[0].nPorts,
                adaptors[0].nImages, adaptors[0].nAttributes);
    PBoard* pboard = XdrvPriv(server.Scrn(0))->poEntity->poBoard;
    // The simulated board has no pixel unit for the colour program: the
    // render core converts on the CPU, in board memory.
    pboard->m_po2D->poConfig->Word(kOptWordEngineVeto) |= 8;
    const XvPort port{screen, 0, 0};
    XvSetPortAttribute(port, "XV_SATURATION", 64);
    WindowPtr w = NewWindow(screen, 0x500001, 64, 48, 320, 240);
    SetClip(w, {{64, 48, 384, 168}, {64, 168, 224, 288}});
    unsigned short iw = 64, ih = 32;
    int pitches[3], offsets[3];
    const int size = XvQueryImageAttributes(port, FOURCC_YV12, &iw, &ih, pitches, offsets);
    std::vector<std::uint8_t> frame(size);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) frame[y * 64 + x] = static_cast<std::uint8_t>(16 + x * 3);
    std::memset(&frame[offsets[1]], 96, offsets[2] - offsets[1]);  // V
    std::memset(&frame[offsets[2]], 160, size - offsets[2]);       // U
    std::printf("   YV12 64x32: %d bytes, pitches %d/%d/%d, offsets %d/%d/%d\n", size, pitches[0], pitches[1],
                pitches[2], offsets[0], offsets[1], offsets[2]);
    ok = Say(XvPutImage(port, w, FOURCC_YV12, frame, 64, 32, 0, 0, 64, 32, 0, 0, 320, 240) == Success,
             "put-image scaled to 320x240") &&
         ok;
    Qarn2DFlushAndWait(pboard->m_po2D);
    LinuxTexture* desktop = g_oXdrvHooks.pfnExaGetPixmapSurface(screen->GetScreenPixmap(screen));
    auto at = [&](int x, int y) {
        CARD32 v;
        std::memcpy(&v, board.Memory(desktop->GetAddress() + y * desktop->GetPitchBytes() + x * 4), 4);
        return v & 0xFFFFFF;
    };
    std::printf("   window pixels (64,48) 0x%06X, (383,48) 0x%06X, hidden (300,250) 0x%06X\n", at(64, 48), at(383, 48),
                at(300, 250));
    const QarnVideoPort* v = static_cast<SorvaneXvPort*>(adaptors[0].pPortPrivates[0].ptr)->poVideo;
    std::printf("   port 0: pair %u next, fence 0x%llX, destination format %d\n", v->uiCurrent,
                static_cast<unsigned long long>(v->aullFence[0]), v->iDestinationFormat);
    ok = Say(at(64, 48) != at(383, 48) && at(300, 250) != at(64, 48), "frame in the visible boxes, read back") && ok;
    XvStopVideo(port, true);
    DestroyWindow(w);
    return ok;
}

bool RunXvRoadOn(bool kernel) {
    std::printf("   %s\n", kernel ? "kernel-module requester" : "direct requester");
    SimXBoardOptions options;
    options.kernel = kernel;
    SimXBoard board(options);
    if (!board.Ready()) return Say(false, "simulated board");
    XdrvResetProcessState();
    XdrvSetSystemRoot(board.Root().c_str());
    XdrvSetPlatform(board.Platform());
    bool ok;
    {
        XServer server;
        server.LoadModule(&r7vModuleData);
        const auto& o = board.Options();
        server.AddPciBoard(o.bus, o.slot, o.function, kXdrvVendorId, kXdrvDeviceId, true);
        const bool up =
            Say(server.Probe() == 1 && server.PreInit(0) && server.ScreenInit(0), "screen up with the Xv adaptor");
        ok = up && Road(board, server);
        std::fflush(stdout);
        ResetResources();
        if (up) ok = Say(server.CloseScreen(0), "CloseScreen") && ok;
        server.FreeScreen(0);
    }
    XdrvSetSystemRoot(nullptr);
    XdrvSetPlatform(nullptr);
    return ok;
}

}  // namespace

bool RunXvRoad() {
    const bool kernel = RunXvRoadOn(true);
    return RunXvRoadOn(false) && kernel;
}

}  // namespace tb
