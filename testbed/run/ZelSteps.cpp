// r7v-run step of the GL drawable road and the start-up picture: on the
// stand-in X server and the simulated board (kernel module), the picture is
// read back from the head's pixels in board memory, and a window becomes a GL
// drawable through the table the GLX module calls, with its slot, stamp,
// surface and visible rectangles.
#include "Linux/lib/libqarn/LinuxDevice.h"

#include <cstdio>
#include <cstring>

#include "Linux/xdrv/XdrvDriver.h"
#include "Linux/xdrv/XdrvSystem.h"
#include "Linux/xdrv/sorvane_logo.h"
#include "Linux/xdrv/sorvane_zel.h"
#include "testbed/kdevice/KernelDeviceLink.h"
#include "testbed/run/RunSteps.h"
#include "testbed/run/ScreenRoad.h"
#include "testbed/xboard/SimXBoard.h"
#include "testbed/xserver/XServer.h"
#include "testbed/xserver/XServerResources.h"

namespace tb {
namespace {

// Checks the start-up picture by reading pixels through the mapped desktop, then takes one window
// through create, query and destroy in the glxzel_intf table. RunZelRoad hands Road to
// RunOnOneScreen, and Road gathers its checks in one flag, so a failed check still reaches the
// teardown. WindowPixmap answers for a window with its screen's pixmap, and Road installs it
// before it makes the window.
PixmapPtr WindowPixmap(WindowPtr w) { return w->drawable.pScreen->GetScreenPixmap(w->drawable.pScreen); }

bool Road(XServer& server) {
    ScrnInfoPtr scrn = server.Scrn(0);
    DriverScreenPriv* priv = XdrvPriv(scrn);
    xf86CrtcPtr crtc = XF86_CRTC_CONFIG_PTR(scrn)->crtc[0];
    const auto* fb = static_cast<const CARD32*>(priv->pvDesktopMap);
    // Turns head coordinates into an index in the desktop map: lines are displayWidth pixels
    // apart, which need not be the head's width, and the head begins at (crtc->x, crtc->y). With
    // the head at (0,0), at(292, 320) reads entry 320 * displayWidth + 292. The mask drops the top
    // byte before colours are compared.
    auto at = [&](int x, int y) { return fb[(crtc->y + y) * scrn->displayWidth + crtc->x + x] & 0xFFFFFF; };
    std::printf("   head 0 %dx%d: background 0x%06X, picture corner (292,320) 0x%06X\n", crtc->mode.HDisplay,
                crtc->mode.VDisplay, at(0, 0), at(292, 320));
    bool ok = Say(at(0, 0) == 0x0C2D83, "the blue picture's background on the head (kernel requester)");

    ScreenPtr screen = server.Screen(0);
    screen->GetWindowPixmap = WindowPixmap;
    TestClient* client = NewClient(1, true);
    WindowPtr w = NewWindow(screen, 0x400001, 100, 80, 320, 240);
    // The window covers x 100 to 420 and y 80 to 320. The two boxes leave out its lower right
    // part, x 300 to 420 and y 200 to 320, so the drawable must report exactly two visible
    // rectangles.
    SetClip(w, {{100, 80, 420, 200}, {100, 200, 300, 320}});
    MUINT32 handle = 0;
    ok = Say(glxzel_intf.pfnCreateDrawable(screen, &client->rec, &w->drawable, &handle) == 1, "GL drawable created") &&
         ok;
    ZelDrawableInfo info;
    ok = Say(glxzel_intf.pfnGetDrawableInfo(screen, &client->rec, &w->drawable, &info) == 1, "drawable information") &&
         ok;
    // The slot number and rectangles in info are read only once the query has succeeded.
    if (ok) {
        std::printf("   handle 0x%08X slot %u stamp %u at (%d,%d) %ux%u, surface %ux%u at %u bits\n", handle,
                    info.uiSlot, info.uiStamp, info.iX, info.iY, info.uiWidth, info.uiHeight, info.uiSurfaceWidth,
                    info.uiSurfaceHeight, info.uiSurfaceBpp);
        for (MUINT32 i = 0; i < info.uiClipCount; ++i)
            std::printf("   visible %d,%d - %d,%d\n", info.poClip[i].x1, info.poClip[i].y1, info.poClip[i].x2,
                        info.poClip[i].y2);
        MUINT32 areaHandle = 0, bus = 0, device = 0, function = 0;
        void* area = nullptr;
        MUINT64 fbBase = 0, fbSize = 0;
        glxzel_intf.pfnGetScreenValues(screen, &areaHandle, &area, &bus, &device, &function, &fbBase, &fbSize);
        const ZelSlotRecord& slot = static_cast<ZelDrawableArea*>(area)->aoEntries[info.uiSlot][0];
        std::printf("   area handle %u; the slot's record: stamp %u, surface 0x%08X %ux%u\n", areaHandle, slot.uiStamp,
                    slot.uiSurfaceAddress, slot.uiSurfaceWidth, slot.uiSurfaceHeight);
        ok = Say(info.uiClipCount == 2 && slot.uiSurfaceAddress != 0,
                 "two visible rectangles and the surface in the area") &&
             ok;
    }
    // The drawable goes first, while the client and the window passed to this call still exist.
    glxzel_intf.pfnDestroyDrawable(screen, &client->rec, &w->drawable);
    CloseClient(client);
    DestroyWindow(w);
    return ok;
}

}  // namespace

bool RunZelRoad() {
    return RunOnOneScreen(
        "screen up with the picture and zel", [](SimXBoard&, XServer& server) { return Road(server); },
        [] { ResetResources(); });
}

}  // namespace tb
