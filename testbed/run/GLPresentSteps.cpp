// r7v-run step of the GL present road: on the stand-in X server and the
// simulated board (kernel module), the stand-in GLX module makes a GL screen
// through glxzel_intf slot 2, a double-buffered context and a 200 x 150
// window at (30, 40); the bind hands it the context record and the dispatch
// table; glClearColor and glClear go through positions 206 and 203; the first
// swap revalidates and makes the screen's front, the second copies; a
// scissored clear fills only its box in the desktop's memory; a smooth
// triangle drawn through the dispatch table by the board's 3D path and
// swapped lands on the desktop as OSMesa draws it, and head 0 is pictured;
// a moved window restamps and the next swap revalidates again. The GLX module's callback
// table answers through the X side (its screen record, the server's window
// lookup, the drawable slots and information of glxzel_intf).
#include "Linux/lib/libqarn/LinuxDevice.h"

#include <GL/osmesa.h>
#include <GL/gl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Common/ICD/OS/Vista/WGLICDLink.h"
#include "Common/ICD/OS/Vista/WGLLinkDevice.h"
#include "Linux/lib/zel/ICDLinuxLib.h"
#include "Linux/lib/zel/ICDZelScreen.h"
#include "Linux/xdrv/XdrvDriver.h"
#include "Linux/xdrv/sorvane_zel.h"
#include "testbed/glx/GlxScreenSide.h"
#include "testbed/glx/StandInGlx.h"
#include "testbed/run/RunSteps.h"
#include "testbed/run/ScreenRoad.h"
#include "testbed/xboard/HeadPicture.h"
#include "testbed/xserver/XServerResources.h"

namespace tb {
namespace {

using GlxModule = GlxScreenSide;

using ClearColorFn = void (*)(float, float, float, float);
using ClearFn = void (*)(unsigned);
using EnableFn = void (*)(unsigned);
using ScissorFn = void (*)(int, int, int, int);

// The same calls on OSMesa, in a window of the X window's size: the picture
// the board's must equal (RGBA bytes, bottom row first).
constexpr int kSceneW = 200, kSceneH = 150;
std::vector<unsigned char> MesaScene() {
    std::vector<unsigned char> out(std::size_t(kSceneW) * kSceneH * 4);
    OSMesaContext mesa = OSMesaCreateContextExt(OSMESA_RGBA, 0, 0, 0, nullptr);
    if (mesa == nullptr) return {};
    if (!OSMesaMakeCurrent(mesa, out.data(), GL_UNSIGNED_BYTE, kSceneW, kSceneH)) {
        OSMesaDestroyContext(mesa);
        return {};
    }
    glViewport(0, 0, kSceneW, kSceneH);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glShadeModel(GL_SMOOTH);
    glBegin(GL_TRIANGLES);
    glColor3f(1, 0, 0), glVertex3f(-0.85f, -0.85f, 0);
    glColor3f(0, 1, 0), glVertex3f(0.8f, -0.6f, 0);
    glColor3f(0, 0.5f, 1), glVertex3f(-0.05f, 0.9f, 0);
    glEnd();
    glFinish();
    OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
    OSMesaDestroyContext(mesa);
    return out;
}

using Color3fFn = void (*)(float, float, float);
using Vertex3fFn = void (*)(float, float, float);
using BeginFn = void (*)(unsigned);
using EndFn = void (*)();

// A smooth-shaded triangle drawn through the dispatch table into the X
// window, swapped onto the desktop the head scans out: the window's pixels
// against OSMesa's, and the head's picture written as a PNG.
template <class Pixel>
bool SceneOnTheHead(SimXBoard& board, void* const* dispatch, ZelGlxDrawable* drawable, void* handle,
                    ZelGLDrawableRecord* record, Pixel pixel) {
    const std::vector<unsigned char> want = MesaScene();
    if (!Say(want.size() == std::size_t(kSceneW) * kSceneH * 4, "OSMesa draws the scene")) return false;
    reinterpret_cast<ClearColorFn>(dispatch[206])(0, 0, 0, 1);
    reinterpret_cast<ClearFn>(dispatch[203])(0x4000);
    reinterpret_cast<EnableFn>(dispatch[177])(0x1D01);  // glShadeModel(GL_SMOOTH)
    const auto colour = reinterpret_cast<Color3fFn>(dispatch[13]);
    const auto vertex = reinterpret_cast<Vertex3fFn>(dispatch[136]);
    reinterpret_cast<BeginFn>(dispatch[7])(0x0004);  // GL_TRIANGLES
    colour(1, 0, 0), vertex(-0.85f, -0.85f, 0);
    colour(0, 1, 0), vertex(0.8f, -0.6f, 0);
    colour(0, 0.5f, 1), vertex(-0.05f, 0.9f, 0);
    reinterpret_cast<EndFn>(dispatch[43])();
    drawable->pfnSwap(handle, record);
    // Desktop pixels are 0xAARRGGBB, top row first; OSMesa's bottom row first.
    int over[3] = {0, 0, 0}, lit = 0;
    for (int r = 0; r < kSceneH; ++r)
        for (int x = 0; x < kSceneW; ++x) {
            const unsigned v = pixel(30 + x, 40 + kSceneH - 1 - r);
            const unsigned char* m = &want[(std::size_t(r) * kSceneW + x) * 4];
            const int got[3] = {int(v >> 16 & 255), int(v >> 8 & 255), int(v & 255)};
            int d = 0;
            for (int k = 0; k < 3; ++k) d = std::max(d, std::abs(got[k] - int(m[k])));
            lit += (v & 0xFFFFFF) != 0;
            over[0] += d > 1, over[1] += d > 2, over[2] += d > 8;
        }
    std::printf(
        "   the window on the desktop against OSMesa: %d of %d pixels lit; differing by more than 1: %d, 2: "
        "%d, 8: %d\n",
        lit, kSceneW * kSceneH, over[0], over[1], over[2]);
    bool ok = Say(lit > kSceneW * kSceneH / 4 && over[0] == 0,
                  "a smooth triangle drawn by the board through the dispatch table reaches the desktop as OSMesa "
                  "draws it");
    const BoardMemoryReader memory = [&board](std::uint32_t a) -> const std::uint8_t* {
        return a < SimXBoard::kMemoryBytes ? board.Memory(a) : nullptr;
    };
    const std::string path = std::string(RunOutputDir()) + "/gl-head.png";
    std::string why;
    if (Say(WriteHeadPicture(board.Head(0).scanout, memory, path, &why), "head 0 pictured as a PNG"))
        NotePicture(path, "a GL triangle drawn by the board in an X window, as head 0 shows it");
    else {
        std::printf("   %s\n", why.c_str());
        ok = false;
    }
    return ok;
}

bool Road(SimXBoard& board, XServer& server) {
    GlxModule glx;
    glx.screen = server.Screen(0);
    glx.screen->GetWindowPixmap = GlxWindowPixmap;
    WGLLinkDevice* device = ICDLinkDevice();
    bool ok = Say(ICDIsBroughtUp() != 0 && device != nullptr, "GL up with its link device on the board");
    MUINT32 areaHandle = 0, bus = 0, dev = 0, function = 0;
    void* area = nullptr;
    MUINT64 fbBase = 0, fbSize = 0;
    glxzel_intf.pfnGetScreenValues(glx.screen, &areaHandle, &area, &bus, &dev, &function, &fbBase, &fbSize);

    GlxCallbackTable table{};
    UseGlxScreenSide(&glx, &table);
    TestClient* client = NewClient(1, true);
    void* handle = &client->rec;
    ZelScreenCallbacks callbacks{};
    MUINT32 out = 1;
    ZelGLScreen* gl = glxzel_intf.pfnCreateGLScreen(handle, 0, &callbacks, 0, area, &table, &out);
    glx.record.poZelScreen = gl;
    ok = Say(gl != nullptr && device != nullptr, "GL screen through glxzel_intf slot 2") && ok;
    if (!ok) {
        CloseClient(client);
        return false;
    }
    // The server goes idle: its block handler lets the area go.
    glxzel_intf.pfnBlockHandler(nullptr, nullptr);
    ZelSetAreaBound(1000);
    GlxModesRecord modes{};
    modes.uiDoubleBuffer = 1;
    modes.uiConfigId = 0x23;
    ZelGlxContext context{};
    context.poModes = &modes;
    context.poRecord = callbacks.pfnCreateContext(handle, &modes, 0, 0, &context);
    ok = Say(context.poRecord != nullptr, "double-buffered context") && ok;
    constexpr XID kWindow = 0x400001;
    WindowPtr w = NewWindow(glx.screen, kWindow, 30, 40, 200, 150);
    ok = ok &&
         Say(context.pfnBind(handle, 0, kWindow, kWindow, &context) == 1, "bound to a 200 x 150 window at (30, 40)");
    void* const* dispatch = tbglx::DispatchTable();
    ok = Say(ok && tbglx::BoundContext() == context.poRecord && dispatch != nullptr,
             "the GLX module holds the context record and the dispatch table") &&
         ok;
    if (ok) {
        reinterpret_cast<ClearColorFn>(dispatch[206])(0.25f, 0.5f, 0.75f, 1.0f);
        reinterpret_cast<ClearFn>(dispatch[203])(0x4000);  // GL_COLOR_BUFFER_BIT
        // The clear fills the back buffer through the engine.
        std::printf("   clears asked of the device: %u, filled by the engine: %u\n", device->ClearRequests(),
                    device->Clears());
        ok = Say(device->ClearRequests() == 1 && device->Clears() == 1,
                 "glClear through position 203 fills the back buffer") &&
             ok;
        ZelGlxDrawable* drawable = callbacks.pfnGetDrawable(handle, kWindow, gl);
        ZelGLDrawableRecord* record = drawable != nullptr ? drawable->poRecord : nullptr;
        const MUINT32 copies = device->Copies();
        drawable->pfnSwap(handle, record);
        {
            const auto* e = reinterpret_cast<const ZelScreenBufferEntry*>(static_cast<MUINT8*>(area) +
                                                                          record->uiSlot * kZelAreaSlotBytes);
            std::printf("   slot %u: stamp %u, front 0x%08X %ux%u; the drawable's clips %u, front %dx%d at %u bits\n",
                        record->uiSlot, e->uiStamp, e->uiFront, e->uiWidth, e->uiHeight, record->uiClipCount,
                        record->iFrontWidth, record->iFrontHeight, record->uiBpp);
        }
        ok = Say(WGLICDLink::Instance().FrontSurface(0) != nullptr && device->Copies() == copies && glx.notices == 1,
                 "first swap: revalidated, the screen's front made, notified, nothing copied") &&
             ok;
        const MUINT32 submissions = device->Submissions();
        drawable->pfnSwap(handle, record);
        std::printf("   second swap: %u copies (clip rectangles, then back to front), %u submissions\n",
                    device->Copies() - copies, device->Submissions() - submissions);
        ok = Say(device->Copies() - copies == record->uiClipCount + 1 && glx.notices == 2, "second swap copies") && ok;
        // The desktop's pixels in board memory: the clear colour inside the
        // window, what was there before around it.
        if (LinuxTexture* desktop = g_oXdrvHooks.pfnExaGetPixmapSurface(GlxWindowPixmap(w))) {
            auto pixel = [&](int x, int y) {
                MUINT32 v = 0;
                std::memcpy(&v, board.Memory(desktop->GetAddress() + y * desktop->GetPitchBytes() + 4 * x), 4);
                return v;
            };
            int inside = 0, outside = 0;
            for (int y = 40; y < 190; ++y)
                for (int x = 30; x < 230; ++x) inside += pixel(x, y) == 0xFF4080BFu;
            for (int x = 20; x < 240; ++x) outside += (pixel(x, 39) != 0xFF4080BFu) + (pixel(x, 190) != 0xFF4080BFu);
            std::printf(
                "   desktop at 0x%08X: %d of %d window pixels hold the clear colour 0xFF4080BF, %d of %d "
                "pixels around it do not\n",
                desktop->GetAddress(), inside, 200 * 150, outside, 2 * 220);
            ok =
                Say(inside == 200 * 150 && outside == 2 * 220, "the swap reaches the desktop inside the window only") &&
                ok;
            // A scissored clear: GL's box (10, 20, 50, 30) from the window's
            // bottom left is rows 100-129 from its top; only it turns red.
            reinterpret_cast<EnableFn>(dispatch[215])(0x0C11);  // GL_SCISSOR_TEST
            reinterpret_cast<ScissorFn>(dispatch[176])(10, 20, 50, 30);
            reinterpret_cast<ClearColorFn>(dispatch[206])(1.0f, 0.0f, 0.0f, 1.0f);
            reinterpret_cast<ClearFn>(dispatch[203])(0x4000);
            reinterpret_cast<EnableFn>(dispatch[214])(0x0C11);
            drawable->pfnSwap(handle, record);
            int red = 0, kept = 0;
            for (int y = 40; y < 190; ++y)
                for (int x = 30; x < 230; ++x) {
                    const bool box = x >= 40 && x < 90 && y >= 140 && y < 170;
                    red += box && pixel(x, y) == 0xFFFF0000u;
                    kept += !box && pixel(x, y) == 0xFF4080BFu;
                }
            std::printf(
                "   scissored clear (10, 20, 50, 30): %d of %d box pixels red at (40, 140)-(90, 170), %d of %d "
                "other window pixels kept\n",
                red, 50 * 30, kept, 200 * 150 - 50 * 30);
            ok = Say(red == 50 * 30 && kept == 200 * 150 - 50 * 30, "a scissored clear fills only its box") && ok;
            ok = SceneOnTheHead(board, dispatch, drawable, handle, record, pixel) && ok;
        }
        // The window moves: the X side restamps the slot; the next swap revalidates.
        const MUINT32 stamp = record->uiStamp;
        ZELTakeScreenArea(glx.screen);
        w->drawable.x = 60;
        w->origin.x = 60;
        SetClip(w, {{60, 40, 260, 190}});
        glxzel_intf.pfnBlockHandler(nullptr, nullptr);
        const MUINT32 before = device->Copies();
        drawable->pfnSwap(handle, record);
        std::printf("   moved: stamp %u -> %u, drawable at (%d, %d)\n", stamp, record->uiStamp, record->iX, record->iY);
        ok = Say(record->uiStamp != stamp && record->iX == 60 && device->Copies() == before,
                 "a moved window restamps and the next swap revalidates") &&
             ok;
        context.pfnUnbind(handle, 0, kWindow, kWindow, &context);
        ICDMakeCurrent(nullptr, 0, 0);
    }
    if (ZelGlxDrawable* d = callbacks.pfnGetDrawable(handle, kWindow, gl)) {
        d->pfnDestroy(handle, d->poRecord);
        std::free(d);
    }
    if (context.poRecord != nullptr) context.pfnDestroy(handle, 0, context.poRecord);
    callbacks.pfnDestroyScreen(handle, 0, gl);
    ZelSetAreaBound(kZelAreaBoundMs);
    DestroyWindow(w);
    CloseClient(client);
    UseGlxScreenSide(nullptr, nullptr);
    return ok;
}

}  // namespace

bool RunGLPresent() {
    tbglx::Reset();
    const bool ok = RunOnOneScreen(
        "screen up with GL",
        [] {
            // The driver finds the module's table as it would by name.
            g_oXdrv.pvGlxTableWord = zorglx_intf[0];
            ZelUseGlxTable(zorglx_intf);
        },
        [](SimXBoard& board, XServer& server) { return Road(board, server); },
        [] {
            ZelForgetGlx();
            ZelUseGlxTable(nullptr);
            ResetResources();
        });
    tbglx::Reset();
    return ok;
}

}  // namespace tb
