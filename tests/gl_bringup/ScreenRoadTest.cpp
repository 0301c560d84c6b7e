// The present road on the stand-in X server and the simulated board (kernel
// module): the GLX module's callback table answers through the X side, a
// double-buffered context is bound to a 200 x 150 window at (30, 40),
// glClear fills the back buffer through the engine, the first swap makes
// the screen's front surface over the X side's desktop allocation and the
// second copies. The desktop's pixels in board memory then hold the clear
// colour inside the window and are untouched around it.
// The render core's headers go before the X server's, whose macros clash with them.
#include "Linux/lib/libqarn/LinuxDevice.h"
#include "WDDM/RsDrawLink.h"
#include "WDDM/Resources/RsSubSurface.h"
#include "WDDM/Resources/RsTexture.h"
#include "WDDM/Resources/RsZBuffer.h"

#include "testbed/xboard/XdrvRig.h"

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include "BringUpSupport.h"
#include "Common/ICD/OS/Vista/WGLICDLink.h"
#include "Common/ICD/OS/Vista/WGLLinkDevice.h"
#include "Linux/lib/zel/ICDLinuxLib.h"
#include "Linux/lib/zel/ICDZelScreen.h"
#include "Linux/xdrv/XdrvDriver.h"
#include "Linux/xdrv/sorvane_zel.h"
#include "gl_hwbackend/CoreContextView.h"
#include "testbed/glx/GlxScreenSide.h"
#include "testbed/glx/StandInGlx.h"
#include "testbed/xserver/XServerResources.h"

namespace {

using GlxModule = tb::GlxScreenSide;

using ClearColorFn = void (*)(float, float, float, float);
using ClearFn = void (*)(unsigned);
using ScissorFn = void (*)(int, int, int, int);
using EnableFn = void (*)(unsigned);

constexpr XID kWindow = 0x400001;
constexpr MINT32 kX = 30, kY = 40, kW = 200, kH = 150;
constexpr MUINT32 kBackground = 0x12345678u;
// glClearColor(0.25, 0.5, 0.75, 1.0) in A8R8G8B8, each channel round(c x 255).
constexpr MUINT32 kClearArgb = 0xFF4080BFu;
constexpr MUINT32 kRedArgb = 0xFFFF0000u;

class ScreenRoad : public ::testing::Test {
protected:
    void SetUp() override {
        GlobalAllocator::Acquire();
        ZELResetProcessState();
        tbglx::Reset();
        rig = std::make_unique<xt::Rig>(xt::Kernel());
        g_oXdrv.pvGlxTableWord = zorglx_intf[0];
        ZelUseGlxTable(zorglx_intf);
        up = rig->Up();
        ASSERT_TRUE(up);
        ASSERT_TRUE(ICDIsBroughtUp());
        device = ICDLinkDevice();
        ASSERT_NE(device, nullptr);
        glx.screen = rig->server.Screen(0);
        glx.screen->GetWindowPixmap = tb::GlxWindowPixmap;
        desktop = g_oXdrvHooks.pfnExaGetPixmapSurface(glx.screen->GetScreenPixmap(glx.screen));
        ASSERT_NE(desktop, nullptr);
        MUINT32 areaHandle = 0, bus = 0, dev = 0, function = 0;
        MUINT64 fbBase = 0, fbSize = 0;
        glxzel_intf.pfnGetScreenValues(glx.screen, &areaHandle, &area, &bus, &dev, &function, &fbBase, &fbSize);
        tb::UseGlxScreenSide(&glx, &table);
        client = tb::NewClient(1, true);
        handle = &client->rec;
        MUINT32 out = 1;
        gl = glxzel_intf.pfnCreateGLScreen(handle, 0, &callbacks, 0, area, &table, &out);
        ASSERT_NE(gl, nullptr);
        glx.record.poZelScreen = gl;
        glxzel_intf.pfnBlockHandler(nullptr, nullptr);  // the server goes idle and lets the area go
        ZelSetAreaBound(1000);
        modes.uiDoubleBuffer = 1;
        modes.uiConfigId = 0x23;
        context.poModes = &modes;
        context.poRecord = callbacks.pfnCreateContext(handle, &modes, 0, 0, &context);
        ASSERT_NE(context.poRecord, nullptr);
        window = tb::NewWindow(glx.screen, kWindow, kX, kY, kW, kH);
        ASSERT_EQ(context.pfnBind(handle, 0, kWindow, kWindow, &context), 1u);
        dispatch = tbglx::DispatchTable();
        ASSERT_NE(dispatch, nullptr);
        drawable = callbacks.pfnGetDrawable(handle, kWindow, gl);
        ASSERT_NE(drawable, nullptr);
    }
    void TearDown() override {
        if (context.poRecord != nullptr && window != nullptr) context.pfnUnbind(handle, 0, kWindow, kWindow, &context);
        ICDMakeCurrent(nullptr, 0, 0);
        if (gl != nullptr) {
            if (ZelGlxDrawable* d = callbacks.pfnGetDrawable(handle, kWindow, gl)) {
                d->pfnDestroy(handle, d->poRecord);
                std::free(d);
            }
            if (context.poRecord != nullptr) context.pfnDestroy(handle, 0, context.poRecord);
            callbacks.pfnDestroyScreen(handle, 0, gl);
        }
        ZelSetAreaBound(kZelAreaBoundMs);
        if (window != nullptr) tb::DestroyWindow(window);
        if (client != nullptr) tb::CloseClient(client);
        ZelForgetGlx();
        ZelUseGlxTable(nullptr);
        tb::ResetResources();
        if (up) {
            EXPECT_TRUE(rig->server.CloseScreen(0));
        }
        EXPECT_FALSE(ICDIsBroughtUp()) << "CloseScreen tears the GL side down";
        rig.reset();
        tb::UseGlxScreenSide(nullptr, nullptr);
        tbglx::Reset();
        bringup::ForgetProcessGL();
        GlobalAllocator::Release();
    }
    MUINT32& Pixel(MINT32 x, MINT32 y) {
        return *reinterpret_cast<MUINT32*>(
            rig->board.Memory(desktop->GetAddress() + MUINT32(y) * desktop->GetPitchBytes() + MUINT32(x) * 4));
    }
    // The desktop around and under the window painted with one value.
    void PaintDesktop() {
        for (MINT32 y = 0; y < kY + kH + 20; ++y)
            for (MINT32 x = 0; x < kX + kW + 20; ++x) Pixel(x, y) = kBackground;
    }
    // Pixels of the band that differ from the expectation (value inside the
    // rectangle, the background outside), counted.
    int Mismatches(const BoxRec& inside, MUINT32 value) {
        int n = 0;
        for (MINT32 y = 0; y < kY + kH + 20; ++y)
            for (MINT32 x = 0; x < kX + kW + 20; ++x) {
                const bool in = x >= inside.x1 && x < inside.x2 && y >= inside.y1 && y < inside.y2;
                if (Pixel(x, y) != (in ? value : kBackground)) ++n;
            }
        return n;
    }
    void Swap() { drawable->pfnSwap(handle, drawable->poRecord); }
    void Clear(float r, float g, float b) {
        reinterpret_cast<ClearColorFn>(dispatch[206])(r, g, b, 1.0f);
        reinterpret_cast<ClearFn>(dispatch[203])(0x4000);  // GL_COLOR_BUFFER_BIT
    }

    std::unique_ptr<xt::Rig> rig;
    bool up = false;
    GlxModule glx;
    WGLLinkDevice* device = nullptr;
    LinuxTexture* desktop = nullptr;
    void* area = nullptr;
    GlxCallbackTable table{};
    tb::TestClient* client = nullptr;
    void* handle = nullptr;
    ZelScreenCallbacks callbacks{};
    ZelGLScreen* gl = nullptr;
    GlxModesRecord modes{};
    ZelGlxContext context{};
    WindowPtr window = nullptr;
    void* const* dispatch = nullptr;
    ZelGlxDrawable* drawable = nullptr;
};

TEST_F(ScreenRoad, TheClearReachesTheDesktopInsideTheWindowOnly) {
    PaintDesktop();
    Clear(0.25f, 0.5f, 0.75f);
    EXPECT_EQ(device->ClearRequests(), 1u);
    EXPECT_EQ(device->Clears(), 1u) << "the engine fills the back buffer";
    Swap();  // revalidates and makes the front over the desktop: nothing copied
    ASSERT_NE(WGLICDLink::Instance().FrontSurface(0), nullptr);
    EXPECT_EQ(glx.notices, 1);
    EXPECT_EQ(Mismatches(BoxRec{0, 0, 0, 0}, 0), 0) << "the revalidating swap copies nothing";
    Swap();
    EXPECT_EQ(glx.notices, 2);
    EXPECT_EQ(Mismatches(BoxRec{kX, kY, kX + kW, kY + kH}, kClearArgb), 0);
}

// A scissored clear fills only the scissor box of the back buffer: GL's box
// has its origin at the window's bottom left, the surface's rows run from the
// top, and a box reaching past the drawable clears only what it covers.
TEST_F(ScreenRoad, AScissoredClearFillsItsBoxInsideTheDrawableOnly) {
    struct Case {
        MINT32 x, y, w, h;  // glScissor
        BoxRec window;      // the red pixels, in window coordinates from the top left
    };
    const Case aoCases[] = {
        {10, 20, 50, 30, {10, kH - 20 - 30, 60, kH - 20}},
        // Past the top right: cut at the drawable's edges.
        {170, 130, 100, 100, {170, 0, kW, kH - 130}},
        // Left of and below the drawable: only the part inside is cleared.
        {-20, -10, 60, 40, {0, kH - 30, 40, kH}},
    };
    PaintDesktop();
    bool bFirst = true;
    for (const Case& c : aoCases) {
        SCOPED_TRACE(::testing::Message() << "scissor " << c.x << ", " << c.y << ", " << c.w << ", " << c.h);
        reinterpret_cast<EnableFn>(dispatch[214])(0x0C11);  // glDisable(GL_SCISSOR_TEST)
        Clear(0.25f, 0.5f, 0.75f);
        reinterpret_cast<EnableFn>(dispatch[215])(0x0C11);  // glEnable(GL_SCISSOR_TEST)
        reinterpret_cast<ScissorFn>(dispatch[176])(c.x, c.y, c.w, c.h);
        Clear(1.0f, 0.0f, 0.0f);
        if (bFirst) Swap();  // makes the front, copies nothing
        bFirst = false;
        Swap();
        int n = 0;
        for (MINT32 y = 0; y < kY + kH + 20; ++y)
            for (MINT32 x = 0; x < kX + kW + 20; ++x) {
                const MINT32 wx = x - kX, wy = y - kY;
                MUINT32 expected = kBackground;
                if (wx >= 0 && wx < kW && wy >= 0 && wy < kH) {
                    const bool in = wx >= c.window.x1 && wx < c.window.x2 && wy >= c.window.y1 && wy < c.window.y2;
                    expected = in ? kRedArgb : kClearArgb;
                }
                n += Pixel(x, y) != expected;
            }
        EXPECT_EQ(n, 0);
    }
    EXPECT_EQ(device->Clears(), 2u * std::size(aoCases));
}

TEST_F(ScreenRoad, OnlyTheVisibleRectanglesAreCopied) {
    // A window above covers the right half: the clip list keeps the left half.
    ::tb::SetClip(window, {{kX, kY, kX + 100, kY + kH}});
    glxzel_intf.pfnBlockHandler(nullptr, nullptr);
    PaintDesktop();
    Clear(1.0f, 0.0f, 0.0f);
    Swap();
    Swap();
    EXPECT_EQ(Mismatches(BoxRec{kX, kY, kX + 100, kY + kH}, kRedArgb), 0);
}

// The pixel paths' auxiliary render context, prepared on the board: it
// draws into the context's back buffer with its depth buffer, under the
// identity as transform 2 and 2048.0 as render state 166, the render
// targets are bound again once, and the main render context is current on
// the link again afterwards.
TEST_F(ScreenRoad, TheAuxiliaryContextDrawsIntoTheBackAndDepthBuffers) {
    const bringup::ContextHardware hw = bringup::HardwareOf(context.poRecord);
    ASSERT_NE(hw.record, nullptr);
    GLCoreLink* core = WGLICDLink::Instance().CoreLink();
    const RsContext* aux = hwtest::CoreAux(hw.record);
    const void* back = hwtest::CoreSurfaceOfHandle(core, hw.back);
    const void* depth = hwtest::CoreSurfaceOfHandle(core, hw.depth);
    ASSERT_NE(back, nullptr);
    ASSERT_NE(depth, nullptr);
    EXPECT_EQ(hwtest::CoreRenderTarget(aux, 0), nullptr);
    ASSERT_EQ(bringup::PrepareAux(context.poRecord), 1);
    EXPECT_EQ(hwtest::CoreRenderTarget(aux, 0), back);
    EXPECT_EQ(hwtest::CoreDepthSurface(aux), depth);
    float m[16] = {};
    ASSERT_TRUE(hwtest::CoreTransform(aux, 2, m));
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
    EXPECT_EQ(hwtest::CoreRenderState(aux, 166), 0x45000000u);
    EXPECT_EQ(hwtest::CoreCurrentOfLink(core), hwtest::CoreMain(hw.record));
    EXPECT_EQ(bringup::HardwareOf(context.poRecord).targetBindings, hw.targetBindings + 1)
        << "the render targets bound again";
    EXPECT_EQ(bringup::PrepareAux(context.poRecord), 0) << "once";
}

}  // namespace

namespace {

using MaskFn = void (*)(unsigned);
using ColorMaskFn = void (*)(unsigned char, unsigned char, unsigned char, unsigned char);
using ClearDepthFn = void (*)(double);
using ClearStencilFn = void (*)(int);
using GetErrorFn = unsigned (*)();

// The first pixel words of a surface the link keeps under a handle, read
// through a CPU lock of its first image (the window's buffers are 32 bits a pixel).
std::vector<MUINT32> SurfaceWords(GLCoreLink* core, MUINT32 handle) {
    std::vector<MUINT32> out;
    auto* o = static_cast<RsDrawObject*>(const_cast<void*>(hwtest::CoreSurfaceOfHandle(core, handle)));
    if (o == nullptr) return out;
    RsSurface* s = o->ZBuffer() != nullptr   ? static_cast<RsSurface*>(o->ZBuffer())
                   : o->Texture() != nullptr ? o->Texture()->GetSubresourceSurface(0)
                                             : nullptr;
    if (s == nullptr || s->GetBitsPerPixel() != 32) return out;
    RsSubLockRequest q{};
    if (RsLockSubRequest(*s, &q) == 0 || q.pvData == nullptr) return out;
    for (MUINT32 y = 0; y < s->GetHeight(); ++y)
        for (MUINT32 x = 0; x < s->GetWidth(); ++x)
            out.push_back(
                *reinterpret_cast<const MUINT32*>(static_cast<const MUINT8*>(q.pvData) + y * q.uiPitch + x * 4));
    RsLockRequest u{};
    s->Unlock(&u);
    return out;
}

// glClear of colour, depth and stencil on the window's back and depth
// buffers, under the write masks: every clear of the table is done after
// a clear of everything to known values, and each buffer's words then hold
// the new values in the bits the masks let through and the old ones
// elsewhere. The colour part arrives with or without a depth part.
TEST_F(ScreenRoad, ClearsReachTheBackAndDepthBuffersUnderTheWriteMasks) {
    const bringup::ContextHardware hw = bringup::HardwareOf(context.poRecord);
    GLCoreLink* core = WGLICDLink::Instance().CoreLink();
    auto* depth = static_cast<RsDrawObject*>(const_cast<void*>(hwtest::CoreSurfaceOfHandle(core, hw.depth)));
    ASSERT_NE(depth, nullptr);
    ASSERT_NE(depth->ZBuffer(), nullptr);
    MUINT32 sm = 0, dm = 0, b = 0, a = 0, ss = 0, ds = 0;
    GetFormatChannelMasks(depth->ZBuffer()->GetFormat(), &sm, &dm, &b, &a);
    GetFormatChannelShifts(depth->ZBuffer()->GetFormat(), &ss, &ds, &b, &a);
    ASSERT_NE(dm, 0u);
    auto proc = [&](int n) { return dispatch[n]; };
    auto clearColor = reinterpret_cast<ClearColorFn>(proc(206));
    auto clear = reinterpret_cast<ClearFn>(proc(203));
    auto clearStencil = reinterpret_cast<ClearStencilFn>(proc(207));
    auto clearDepth = reinterpret_cast<ClearDepthFn>(proc(208));
    auto stencilMask = reinterpret_cast<MaskFn>(proc(209));
    auto colorMask = reinterpret_cast<ColorMaskFn>(proc(210));
    auto depthMask = reinterpret_cast<MaskFn>(proc(211));
    auto getError = reinterpret_cast<GetErrorFn>(proc(261));

    struct Case {
        const char* name;
        unsigned bits;            // glClear's mask
        unsigned char colour[4];  // glColorMask
        bool depthWrite;          // glDepthMask
        unsigned stencilWrite;    // glStencilMask
    };
    const Case aoCases[] = {
        {"colour and depth", 0x4100, {1, 1, 1, 1}, true, 0xFF},
        {"colour, depth and stencil", 0x4500, {1, 1, 1, 1}, true, 0xFF},
        {"depth alone", 0x0100, {1, 1, 1, 1}, true, 0xFF},
        {"stencil alone", 0x0400, {1, 1, 1, 1}, true, 0xFF},
        {"colour under a mask of red and blue", 0x4000, {1, 0, 1, 0}, true, 0xFF},
        {"colour and depth, depth writes off", 0x4100, {1, 1, 1, 1}, false, 0xFF},
        {"stencil under a mask of its low four bits", 0x0500, {1, 1, 1, 1}, true, 0x0F},
        {"colour masked off wholly, depth", 0x4100, {0, 0, 0, 0}, true, 0xFF},
    };
    // Old values: black opaque, depth 1.0, stencil 0x5A; new: the colour
    // below, depth 0.5, stencil 0xC3.
    constexpr MUINT32 kOldColour = 0xFF000000u, kNewColour = 0x804080BFu;
    const MUINT32 kOldDepth = 0xFFFFFFu, kNewDepth = 0x800000u, kOldStencil = 0x5A, kNewStencil = 0xC3;
    for (const Case& c : aoCases) {
        SCOPED_TRACE(c.name);
        colorMask(1, 1, 1, 1);
        depthMask(1);
        stencilMask(0xFF);
        clearColor(0, 0, 0, 1);
        clearDepth(1.0);
        clearStencil(int(kOldStencil));
        clear(0x4500);
        colorMask(c.colour[0], c.colour[1], c.colour[2], c.colour[3]);
        depthMask(c.depthWrite ? 1 : 0);
        stencilMask(c.stencilWrite);
        clearColor(0.25f, 0.5f, 0.75f, 0.5f);
        clearDepth(0.5);
        clearStencil(int(kNewStencil));
        clear(c.bits);
        EXPECT_EQ(getError(), 0u);
        MUINT32 keep = 0;  // ARGB bits the colour mask keeps
        if (!c.colour[0]) keep |= 0x00FF0000u;
        if (!c.colour[1]) keep |= 0x0000FF00u;
        if (!c.colour[2]) keep |= 0x000000FFu;
        if (!c.colour[3]) keep |= 0xFF000000u;
        const MUINT32 colour = (c.bits & 0x4000) ? (kOldColour & keep) | (kNewColour & ~keep) : kOldColour;
        const MUINT32 d = (c.bits & 0x0100) && c.depthWrite ? kNewDepth : kOldDepth;
        const MUINT32 st =
            (c.bits & 0x0400) ? (kOldStencil & ~c.stencilWrite) | (kNewStencil & c.stencilWrite) : kOldStencil;
        const MUINT32 depthWord = ((d << ds) & dm) | ((st << ss) & sm);
        const std::vector<MUINT32> back = SurfaceWords(core, hw.back);
        const std::vector<MUINT32> z = SurfaceWords(core, hw.depth);
        ASSERT_EQ(back.size(), size_t(kW) * kH);
        ASSERT_EQ(z.size(), size_t(kW) * kH);
        int nColour = 0, nDepth = 0;
        for (MUINT32 v : back) nColour += v != colour;
        for (MUINT32 v : z) nDepth += (v & (dm | sm)) != depthWord;
        EXPECT_EQ(nColour, 0) << std::hex << "first " << back[0] << " expected " << colour;
        EXPECT_EQ(nDepth, 0) << std::hex << "first " << z[0] << " expected " << depthWord;
        // What the application reads back agrees.
        using ReadPixelsFn = void (*)(int, int, int, int, unsigned, unsigned, void*);
        std::vector<MUINT32> readDepth(size_t(kW) * kH, 7);
        std::vector<MUINT8> readStencil(size_t(kW) * kH, 7);
        reinterpret_cast<ReadPixelsFn>(proc(256))(0, 0, kW, kH, 0x1902, 0x1405, readDepth.data());
        reinterpret_cast<ReadPixelsFn>(proc(256))(0, 0, kW, kH, 0x1901, 0x1401, readStencil.data());
        EXPECT_EQ(getError(), 0u);
        EXPECT_NEAR(double(readDepth[kW * 3 + 5]), double(d) / 0xFFFFFF * 4294967295.0, 512.0);
        EXPECT_EQ(readStencil[kW * 3 + 5], st);
    }
    colorMask(1, 1, 1, 1);
    depthMask(1);
    stencilMask(0xFF);
}

}  // namespace
