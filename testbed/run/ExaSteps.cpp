// r7v-run step of the EXA layer: on the stand-in X server and the simulated
// board (kernel module), two pixmaps migrate into video memory, a solid
// region fill and a box copy go through the driver's hooks to the engine,
// and the pixels are read back from board memory.
// The render core's headers go before the X server's, whose macros clash with them.
#include "Linux/lib/libqarn/LinuxDevice.h"

#include <cstdio>
#include <cstring>

#include "Linux/lib/libqarn/PBoard.h"
#include "Linux/xdrv/XdrvDriver.h"
#include "Linux/xdrv/XdrvSystem.h"
#include "Linux/xdrv/exa_for_xorg1.7.1/exa_priv.h"
#include "testbed/kdevice/KernelDeviceLink.h"
#include "testbed/run/RunSteps.h"
#include "testbed/xboard/SimXBoard.h"
#include "testbed/xserver/XServer.h"

namespace tb {
namespace {

bool Say(bool ok, const char* what) {
    std::printf("   %s: %s\n", what, ok ? "ok" : "FAILED");
    return ok;
}

CARD32 PixelAt(SimXBoard& board, PixmapPtr p, int x, int y) {
    LinuxTexture* t = static_cast<LinuxTexture*>(exaGetPixmapDriverPrivate(p));
    CARD32 v = 0;
    if (t != nullptr) std::memcpy(&v, board.Memory(t->GetAddress() + y * t->GetPitchBytes() + x * 4), 4);
    return v;
}

void Where(const char* name, PixmapPtr p) {
    ExaPixmapPrivate* e = ExaGetPixmapPriv(p);
    std::printf("   %s %dx%d: %s, block offset %d, score %d\n", name, p->drawable.width, p->drawable.height,
                exaPixmapHasGpuCopy(p) ? "video memory" : "system memory", e->area != nullptr ? e->area->offset : -1,
                e->score);
}

bool Road(SimXBoard& board, XServer& server) {
    ScreenPtr screen = server.Screen(0);
    ExaScreenPrivate* exa = ExaGetScreenPriv(screen);
    if (exa == nullptr) return Say(false, "EXA set up");
    std::printf("   EXA range %lu bytes, alignment %d, upload hook %s\n", exa->info->memorySize,
                exa->info->pixmapOffsetAlign, exa->info->UploadToScreen != nullptr ? "present" : "absent");
    PixmapPtr a = screen->CreatePixmap(screen, 64, 32, 24, 0);
    PixmapPtr b = screen->CreatePixmap(screen, 64, 32, 24, 0);
    Where("new pixmap A", a);
    BoxRec box = {8, 4, 40, 20};
    RegionRec region;
    RegionInit(&region, &box, 1);
    bool ok = exaFillRegionSolid(&a->drawable, &region, 0x00C0FFEE, 0xFFFFFFFF, GXcopy, CT_NONE);
    RegionUninit(&region);
    Where("after a solid fill, A", a);
    BoxRec copy = {0, 0, 32, 16};
    ok = exaHWCopyNtoN(&a->drawable, &b->drawable, nullptr, &copy, 1, 8, 4, FALSE, FALSE) && ok;
    Where("after a copy from A, B", b);
    exaWaitQueuedWork(screen);
    std::printf("   A (8,4) 0x%08X (39,19) 0x%08X (40,20) 0x%08X; B (0,0) 0x%08X (31,15) 0x%08X\n", PixelAt(board, a, 8, 4),
                PixelAt(board, a, 39, 19), PixelAt(board, a, 40, 20), PixelAt(board, b, 0, 0), PixelAt(board, b, 31, 15));
    ok = ok && (PixelAt(board, a, 8, 4) & 0xFFFFFF) == 0xC0FFEE && (PixelAt(board, b, 31, 15) & 0xFFFFFF) == 0xC0FFEE;
    exaMoveOutPixmap(a);
    Where("moved out, A", a);
    screen->DestroyPixmap(a);
    screen->DestroyPixmap(b);
    return Say(ok, "fill and copy read back from board memory");
}

}  // namespace

bool RunExaRoad() {
    SimXBoardOptions options;
    options.kernel = true;
    bool ok = true;
    {
        SimXBoard board(options);
        if (!board.Ready()) return Say(false, "simulated board");
        XdrvResetProcessState();
        XdrvSetSystemRoot(board.Root().c_str());
        XdrvSetPlatform(board.Platform());
        {
            XServer server;
            server.LoadModule(&r7vModuleData);
            server.AddPciBoard(options.bus, options.slot, options.function, kXdrvVendorId, kXdrvDeviceId, true);
            ok = Say(server.Probe() == 1 && server.PreInit(0) && server.ScreenInit(0), "screen up with EXA");
            if (ok) ok = Road(board, server);
            if (ok) ok = Say(server.CloseScreen(0), "CloseScreen") && ok;
            server.FreeScreen(0);
        }
        if (board.Link() != nullptr) board.Link()->Stop();
        XdrvSetSystemRoot(nullptr);
        XdrvSetPlatform(nullptr);
    }
    return ok;
}

}  // namespace tb
