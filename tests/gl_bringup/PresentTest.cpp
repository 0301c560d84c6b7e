// Context buffers and the present path: every context gets its buffers in a
// buffer set of the link (ids from its surface pool, 32 x 32 until the
// drawable is known), a swap copies the drawn buffer onto the screens' front
// surfaces inside the clip rectangles and submits once per screen rectangle,
// and the present under the drawable area's mutex first revalidates a changed
// drawable (rebuilding the fronts, copying nothing) and copies from the next
// present on. The device below keeps every surface's pixels, so a copy whose
// rectangles leave either surface is refused and the screen's pixels are
// compared with the back buffer's.
#include <pthread.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include <cstdlib>
#include <cstring>
#include <map>
#include <algorithm>
#include <atomic>
#include <set>
#include <string>
#include <vector>

#include "BringUpSupport.h"
#include "Common/ICD/GL/API/GLCurrentRecord.h"
#include "Common/ICD/GL/Context/GLContext.h"
#include "Common/ICD/GL/Vertex/GlDeviceAggregate.h"
#include "Common/ICD/OS/Vista/WGLICDLink.h"
#include "Common/ICD/OS/Vista/WGLLinkDevice.h"
#include "Common/ICD/OS/Vista/WGLPixelFormatMgr.h"
#include "Linux/lib/zel/ICDLinuxLib.h"
#include "Linux/lib/zel/ICDZelScreen.h"

namespace {

// The link device with surfaces of real pixels: a copy is carried out only
// when both rectangles lie inside their surfaces and have one size, the way
// the engine's copy takes them.
class PixelDevice final : public IGLCoreLink {
public:
    struct Surface {
        GLSurfaceDesc desc;
        std::vector<MUINT32> pixels;
    };
    MUINT32 AllocateSurfaceId() override { return m_oDevice.AllocateSurfaceId(); }
    void FreeSurfaceId(MUINT32 uiId) override { m_oDevice.FreeSurfaceId(uiId); }
    bool CreateSurface(MUINT32 uiId, const GLSurfaceDesc& d) override {
        // From the n-th creation on every one fails (the context's second try included).
        if (failCreateFrom > 0 && --failCreateFrom == 0) {
            failCreateFrom = 1;
            return false;
        }
        if (surfaces.count(uiId)) return false;  // an id in use twice is a fault
        surfaces[uiId] = Surface{d, std::vector<MUINT32>(size_t(d.width) * d.height, kUntouched)};
        return true;
    }
    void DestroySurface(MUINT32 uiId) override { surfaces.erase(uiId); }
    MUINT32 AllocateHardwareContextId() override { return m_oDevice.AllocateHardwareContextId(); }
    void FreeHardwareContextId(MUINT32 uiId) override { m_oDevice.FreeHardwareContextId(uiId); }
    bool CreateContextSurfaces(GLContext* c, MUINT32 w, MUINT32 h) override {
        return m_oDevice.CreateContextSurfaces(c, w, h);
    }
    void ReleaseContextSurfaces(GLContext* c) override { m_oDevice.ReleaseContextSurfaces(c); }
    DrawableSurfaces FindDrawable(GLContext* c) override { return m_oDevice.FindDrawable(c); }
    void NotifyReclaim() override {}
    void PrepareRenderContext(GlRenderContext*) override {}
    void ReleaseRenderContext(GlRenderContext*) override {}
    void SetCurrentContext(GlRenderContext*) override {}
    MUINT32 NewQueryHandle(MUINT32) override { return 0x100; }
    void CreateHwQuery(MUINT32, MUINT32) override {}
    void BeginHwQuery(MUINT32) override {}
    void EndHwQuery(MUINT32) override {}
    void DeleteHwQuery(MUINT32) override {}
    MUINT32 FinishedQueries(MUINT32, FinishedQuery*, MUINT32) override { return 0; }
    MUINT32 Submit() override {
        events.push_back('S');
        return 0;
    }
    MUINT32 CopySurface(const GLRectCopy& c) override {
        auto s = surfaces.find(c.source), d = surfaces.find(c.destination);
        const MINT32 w = c.from[2] - c.from[0], h = c.from[3] - c.from[1];
        if (s == surfaces.end() || d == surfaces.end() || w <= 0 || h <= 0 || c.to[2] - c.to[0] != w ||
            c.to[3] - c.to[1] != h || !Inside(s->second, c.from) || !Inside(d->second, c.to)) {
            refused.push_back(c);
            return 1;
        }
        for (MINT32 y = 0; y < h; ++y)
            for (MINT32 x = 0; x < w; ++x)
                d->second.pixels[size_t(c.to[1] + y) * d->second.desc.width + c.to[0] + x] =
                    s->second.pixels[size_t(c.from[1] + y) * s->second.desc.width + c.from[0] + x];
        copies.push_back(c);
        events.push_back('C');
        return 0;
    }
    static bool Inside(const Surface& s, const MINT32 r[4]) {
        return r[0] >= 0 && r[1] >= 0 && r[2] <= MINT32(s.desc.width) && r[3] <= MINT32(s.desc.height);
    }
    // Fills a surface with a pattern of its coordinates.
    void Paint(MUINT32 uiId) {
        Surface& s = surfaces.at(uiId);
        for (MUINT32 y = 0; y < s.desc.height; ++y)
            for (MUINT32 x = 0; x < s.desc.width; ++x)
                s.pixels[size_t(y) * s.desc.width + x] = 0xA0000000u | y << 12 | x;
    }

    static constexpr MUINT32 kUntouched = 0x5A5A5A5Au;
    std::map<MUINT32, Surface> surfaces;
    std::vector<GLRectCopy> copies, refused;
    std::string events;
    int failCreateFrom = 0;

private:
    WGLLinkDevice m_oDevice{nullptr};
};

// The GLX module's side of the present.
struct GlxSide {
    GlxScreenRecord screen{};
    std::set<MUINT32> live;
    MUINT8* area = nullptr;
    MUINT32 slot = 3;
    MINT32 x = 30, y = 40, w = 200, h = 150, p = 0, q = 0, fw = 320, fh = 240;
    std::vector<MINT16> clips = {30, 40, 230, 190};
    int infoCalls = 0;
    std::vector<std::vector<MINT32>> notices;  // {slot, x, y, one, two}
};
GlxSide* g_side = nullptr;

void* ScreenRecord(void*, MUINT32 s) { return s == 0 ? &g_side->screen : nullptr; }
MUINT32 Exists(void*, MUINT32 id) { return g_side->live.count(id) ? 1 : 0; }
MUINT32 RegisterContext(void*, MUINT32, MUINT32, MUINT32* a, MUINT32* b) {
    *a = 1;
    *b = 2;
    return 1;
}
void ReleaseContext(void*, MUINT32, MUINT32) {}
MUINT32 RegisterDrawable(void*, MUINT32, MUINT32, MUINT32* word) {
    *word = 0;
    return 1;
}
void ReleaseDrawable(void*, MUINT32, MUINT32) {}
MUINT32 Info(void*, MUINT32, MUINT32, MUINT32* slot, MUINT32* stamp, MINT32* x, MINT32* y, MINT32* w, MINT32* h,
             MINT32* p, MINT32* q, MINT32* fw, MINT32* fh, MUINT32* bpp, MUINT32* clips, MINT16** rects) {
    GlxSide& s = *g_side;
    ++s.infoCalls;
    *slot = s.slot;
    std::memcpy(stamp, s.area + s.slot * kZelAreaSlotBytes, 4);
    *x = s.x, *y = s.y, *w = s.w, *h = s.h, *p = s.p, *q = s.q, *fw = s.fw, *fh = s.fh, *bpp = 32;
    *clips = static_cast<MUINT32>(s.clips.size() / 4);
    *rects = static_cast<MINT16*>(std::malloc(s.clips.size() * sizeof(MINT16) + 1));
    std::memcpy(*rects, s.clips.data(), s.clips.size() * sizeof(MINT16));
    return 1;
}
void SwapDone(void*, MUINT32, MUINT32) { g_side->notices.push_back({14}); }
void SwapNotify(void*, MUINT32, MUINT32, MINT32 x, MINT32 y, MUINT32*, MUINT32 a, MUINT32 b) {
    g_side->notices.push_back({12, x, y, MINT32(a), MINT32(b)});
}

constexpr MUINT32 kWindow = 0x400001;
constexpr size_t kAreaBytes = kZelAreaMutexOffset + sizeof(pthread_mutex_t);

class Present : public bringup::WithLedger {
protected:
    void SetUp() override {
        WithLedger::SetUp();
        g_side = &side;
        std::memset(aoTable, 0, sizeof aoTable);
        ASSERT_TRUE(ICDInitScreens(aoTable, 32, 0));
        WGLICDLink::Instance().SetDevice(&device);
        area =
            static_cast<MUINT8*>(mmap(nullptr, kAreaBytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
        ASSERT_NE(area, MAP_FAILED);
        pthread_mutexattr_t attr;
        pthread_mutexattr_init(&attr);
        pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
        pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
        pthread_mutex_init(reinterpret_cast<pthread_mutex_t*>(area + kZelAreaMutexOffset), &attr);
        side.area = area;
        side.live.insert(kWindow);
        Entry(0)->uiStamp = 1;
        Entry(0)->uiFront = 0x100000;
        table.pfnScreenRecord = ScreenRecord;
        table.pfnDrawableExists = Exists;
        table.pfnRegisterContext = RegisterContext;
        table.pfnReleaseContext = ReleaseContext;
        table.pfnRegisterDrawable = RegisterDrawable;
        table.pfnReleaseDrawable = ReleaseDrawable;
        table.pfnDrawableInfo = Info;
        table.pfnSwapDone = SwapDone;
        table.pfnSwapNotify = SwapNotify;
        MUINT32 word = 0;
        screen = ZELCreateGLScreen(this, 0, &callbacks, 0, area, &table, &word);
        ASSERT_NE(screen, nullptr);
        side.screen.poZelScreen = screen;
        modes.uiDoubleBuffer = 1;
        glxContext.poModes = &modes;
    }
    void TearDown() override {
        ICDMakeCurrent(nullptr, 0, 0);
        if (ZelGlxDrawable* d = callbacks.pfnGetDrawable(this, kWindow, screen)) {
            d->pfnDestroy(this, d->poRecord);
            std::free(d);
        }
        if (glxContext.poRecord != nullptr) glxContext.pfnDestroy(this, 0, glxContext.poRecord);
        callbacks.pfnDestroyScreen(this, 0, screen);
        ZelForgetGlx();
        ICDShutdown();
        EXPECT_TRUE(device.surfaces.empty()) << "every buffer and front is released";
        WGLICDLink::Instance().SetDevice(nullptr);
        bringup::ForgetProcessGL();
        munmap(area, kAreaBytes);
        g_side = nullptr;
        WithLedger::TearDown();
    }
    ZelScreenBufferEntry* Entry(MUINT32 screenIndex) {
        return reinterpret_cast<ZelScreenBufferEntry*>(area + side.slot * kZelAreaSlotBytes + 24 * screenIndex);
    }
    // A double-buffered context bound to the window.
    GLContext* Bind() {
        glxContext.poRecord = callbacks.pfnCreateContext(this, &modes, 0, 0, &glxContext);
        if (glxContext.poRecord == nullptr) return nullptr;
        if (!glxContext.pfnBind(this, 0, kWindow, kWindow, &glxContext)) return nullptr;
        return glxContext.poRecord->poContext;
    }
    void Window0Stamp(MUINT32 v) { Entry(0)->uiStamp = v; }
    ZelGLDrawableRecord* Window() { return callbacks.pfnGetDrawable(this, kWindow, screen)->poRecord; }
    GLSurface* Buffer(GLContext* c, MUINT32 slot) { return WGLICDLink::Instance().ContextBuffer(c, slot); }
    void Swap() { callbacks.pfnGetDrawable(this, kWindow, screen)->pfnSwap(this, Window()); }

    GlxSide side;
    PixelDevice device;
    ZelScreenTableEntry aoTable[kZelTableScreens];
    MUINT8* area = nullptr;
    GlxCallbackTable table{};
    ZelScreenCallbacks callbacks{};
    ZelGLScreen* screen = nullptr;
    GlxModesRecord modes{};
    ZelGlxContext glxContext{};
};

// Buffers by pixel format: the descriptors' kinds and formats, ids from the
// link's pool, 32 x 32 before the drawable is known, the drawable's size after
// the bind; a resize to the same size or to width 0 changes nothing.
TEST_F(Present, ContextBuffersFollowTheFormatAndTheDrawable) {
    struct Case {
        MUINT32 dbl;
        MUINT8 accum;
        std::vector<MUINT32> kinds;  // low byte of the flags, by slot front, back, depth, accumulation (0: none)
    };
    const Case cases[] = {{1, 0, {9, 10, 16, 0}}, {0, 0, {9, 0, 16, 0}}, {1, 1, {9, 10, 16, 0}}};
    for (const Case& c : cases) {
        modes.uiDoubleBuffer = c.dbl;
        modes.ucAccum = c.accum;
        for (MUINT32& b : modes.auiAccumBits) b = c.accum ? 16 : 0;
        ZelContextRecord* r = callbacks.pfnCreateContext(this, &modes, 0, 0, &glxContext);
        ASSERT_NE(r, nullptr);
        GLContext* ctx = r->poContext;
        for (MUINT32 slot = 0; slot < 4; ++slot) {
            GLSurface* s = Buffer(ctx, slot);
            const bool accumSlot = slot == 3;
            const bool wanted = accumSlot ? c.accum != 0 : c.kinds[slot] != 0;
            ASSERT_EQ(s != nullptr, wanted) << "slot " << slot;
            if (s == nullptr) continue;
            EXPECT_EQ(s->Width(), 32u);
            EXPECT_EQ(s->Height(), 32u);
            if (!accumSlot) {
                EXPECT_EQ(s->Desc().flags & 0xFF, c.kinds[slot]);
            }
            const MUINT32 format = slot == 2 ? 75u : accumSlot ? 103u : 21u;
            EXPECT_EQ(s->Format(), format) << "slot " << slot;
            EXPECT_TRUE(device.surfaces.count(s->Id()));
        }
        EXPECT_EQ(ctx->m_auiSurfaceHandles[kHandleFront], Buffer(ctx, 0)->Id());
        glxContext.pfnDestroy(this, 0, r);
        EXPECT_TRUE(device.surfaces.empty()) << "the buffers go with the context";
    }
    modes.ucAccum = 0;
    GLContext* ctx = Bind();
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(Buffer(ctx, 1)->Width(), 200u);
    EXPECT_EQ(Buffer(ctx, 1)->Height(), 150u);
    GLSurface* back = Buffer(ctx, 1);
    for (auto [w, h] : {std::pair{200, 150}, std::pair{0, 100}}) {
        MINT32 iw = w, ih = h;
        EXPECT_EQ(WGLICDLink::Instance().ResizeContextBuffers(ctx, &iw, &ih), 1);
        EXPECT_EQ(Buffer(ctx, 1), back) << w << " x " << h << " keeps the buffers";
    }
}

// The pixel paths' auxiliary render context is prepared once: the second
// call answers 0 and takes no id; the auxiliary context holds the identity
// as transform 2 and 2048.0 as render state 166, and the main context is
// the one current afterwards.
TEST_F(Present, TheAuxiliaryContextIsPreparedOnce) {
    GLContext* ctx = Bind();
    ASSERT_NE(ctx, nullptr);
    WGLICDLink& link = WGLICDLink::Instance();
    EXPECT_EQ(link.PrepareAuxHwContext(ctx), 1);
    const MUINT32 aux = ctx->m_oBinding.m_uiAuxHardwareId;
    EXPECT_NE(aux, 0u);
    EXPECT_NE(aux, ctx->m_oBinding.m_uiMainHardwareId);
    // A freed id is the pool's next answer: the second call leaves it there.
    const MUINT32 probe = link.AllocateAuxId();
    link.FreeAuxId(probe);
    EXPECT_EQ(link.PrepareAuxHwContext(ctx), 0);
    EXPECT_EQ(ctx->m_oBinding.m_uiAuxHardwareId, aux);
    const MUINT32 next = link.AllocateAuxId();
    EXPECT_EQ(next, probe) << "the second call took no id";
    link.FreeAuxId(next);
    GlDeviceAggregate* d = ctx->m_poDevice;
    ASSERT_NE(d, nullptr);
    const GlRenderContext& a = *d->AuxRenderContext();
    EXPECT_EQ(a.RenderState(166), 0x45000000u);
    float bits = 0;
    const MUINT32 word = a.RenderState(166);
    std::memcpy(&bits, &word, 4);
    EXPECT_EQ(bits, 2048.0f);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_EQ(a.Transform(2).At(i, j), i == j ? 1.0f : 0.0f);
    EXPECT_EQ(d->CurrentRenderContext(), d->RenderContext());
}

// The swap by draw buffer: GL_BACK copies the back buffer onto the screen and
// then onto the context's own front; GL_FRONT copies the front buffer only;
// GL_NONE copies and submits nothing and answers 0.
TEST_F(Present, TheDrawBufferChoosesTheSource) {
    GLContext* ctx = Bind();
    ASSERT_NE(ctx, nullptr);
    const MUINT32 front = Buffer(ctx, 0)->Id(), back = Buffer(ctx, 1)->Id();
    ICDScreenResize(0x100000, 320, 240, 32, 0);
    const MUINT32 screenFront = WGLICDLink::Instance().FrontSurface(0)->Id();
    const Rect32 clip{30, 40, 230, 190}, screenRect{0, 0, 320, 240};
    struct Case {
        GLenum draw;
        MUINT8 result;
        std::string events;
        std::vector<std::pair<MUINT32, MUINT32>> copies;  // source, destination
    };
    const Case cases[] = {
        {glenum::BACK, 1, "CSCS", {{back, screenFront}, {back, front}}},
        {glenum::BACK_LEFT, 1, "CSCS", {{back, screenFront}, {back, front}}},
        {glenum::FRONT, 1, "CSS", {{front, screenFront}}},
        {glenum::FRONT_LEFT, 1, "CSS", {{front, screenFront}}},
        {glenum::NONE, 0, "", {}},
    };
    for (const Case& c : cases) {
        device.events.clear();
        device.copies.clear();
        ctx->m_oExec.DrawBuffer().windowDrawBuffers[0] = c.draw;
        EXPECT_EQ(WGLICDLink::Instance().SwapBuffers(ctx, 30, 40, &clip, 1, &screenRect, 1, 0, 0, 0, 0), c.result);
        EXPECT_EQ(device.events, c.events) << std::hex << c.draw;
        ASSERT_EQ(device.copies.size(), c.copies.size());
        for (size_t i = 0; i < c.copies.size(); ++i) {
            EXPECT_EQ(device.copies[i].source, c.copies[i].first);
            EXPECT_EQ(device.copies[i].destination, c.copies[i].second);
        }
    }
    EXPECT_TRUE(device.refused.empty());
}

// A clip rectangle that reaches past the drawable copies only the drawable's
// part of it.
TEST_F(Present, AClipPastTheDrawableIsCutToIt) {
    GLContext* ctx = Bind();
    ASSERT_NE(ctx, nullptr);
    ctx->m_oExec.DrawBuffer().windowDrawBuffers[0] = glenum::FRONT;
    ICDScreenResize(0x100000, 320, 240, 32, 0);
    const Rect32 clip{0, 0, 400, 400}, screenRect{0, 0, 320, 240};
    EXPECT_EQ(WGLICDLink::Instance().SwapBuffers(ctx, 30, 40, &clip, 1, &screenRect, 1, 0, 0, 0, 0), 1);
    EXPECT_TRUE(device.refused.empty());
    ASSERT_EQ(device.copies.size(), 1u);
    EXPECT_EQ(std::vector<MINT32>(device.copies[0].from, device.copies[0].from + 4),
              (std::vector<MINT32>{0, 0, 200, 150}));
    EXPECT_EQ(std::vector<MINT32>(device.copies[0].to, device.copies[0].to + 4),
              (std::vector<MINT32>{30, 40, 230, 190}));
}

// Two screens side by side and one clip rectangle on screen 1 only: one copy,
// to screen 1's front at the screen's own coordinates, but a submission per
// screen rectangle.
TEST_F(Present, OneCopyTwoSubmissionsAcrossTwoScreens) {
    GLContext* ctx = Bind();
    ASSERT_NE(ctx, nullptr);
    ctx->m_oExec.DrawBuffer().windowDrawBuffers[0] = glenum::FRONT;
    ICDScreenResize(0x100000, 320, 240, 32, 0);
    ICDScreenResize(0x200000, 320, 240, 32, 1);
    const Rect32 screens[2] = {{0, 0, 320, 240}, {320, 0, 640, 240}};
    const Rect32 clip{340, 50, 400, 100};  // the drawable at (300, 40)
    device.events.clear();
    EXPECT_EQ(WGLICDLink::Instance().SwapBuffers(ctx, 300, 40, &clip, 1, screens, 2, 0, 1, 0, 0), 1);
    EXPECT_EQ(device.events, "SCSS");
    ASSERT_EQ(device.copies.size(), 1u);
    const GLRectCopy& c = device.copies[0];
    EXPECT_EQ(c.destination, WGLICDLink::Instance().FrontSurface(1)->Id());
    EXPECT_EQ(std::vector<MINT32>(c.from, c.from + 4), (std::vector<MINT32>{40, 10, 100, 60}));
    EXPECT_EQ(std::vector<MINT32>(c.to, c.to + 4), (std::vector<MINT32>{20, 50, 80, 100}));
}

// The road of two presents: the first finds the drawable new, revalidates,
// makes the front and notifies without copying; the second copies the back
// buffer onto the screen inside the clip rectangles (a left edge of -5
// arrives sign-extended) and leaves the rest of the screen alone; a moved
// window restamps, and the next present revalidates again.
TEST_F(Present, FirstPresentRevalidatesTheNextCopiesInsideTheClips) {
    side.x = -20;
    side.clips = {-5, 40, 100, 190, 120, 60, 180, 100};
    GLContext* ctx = Bind();
    ASSERT_NE(ctx, nullptr);
    ctx->m_oExec.DrawBuffer().windowDrawBuffers[0] = glenum::BACK;
    Swap();
    ASSERT_NE(WGLICDLink::Instance().FrontSurface(0), nullptr) << "the front is made";
    EXPECT_TRUE(device.copies.empty()) << "a revalidating present copies nothing";
    ASSERT_EQ(side.notices.size(), 1u);
    EXPECT_EQ(Window()->uiLastSeenStamp, 1u);
    const Rect32* rects = nullptr;
    ASSERT_EQ(ZelScreenRects(&rects), 1u);
    EXPECT_EQ(rects[0].right, -20 + 320);

    const MUINT32 back = Buffer(ctx, 1)->Id();
    const MUINT32 front = WGLICDLink::Instance().FrontSurface(0)->Id();
    device.Paint(back);
    Swap();
    EXPECT_TRUE(device.refused.empty());
    ASSERT_EQ(device.copies.size(), 3u) << "two clips, then back to the own front";
    EXPECT_EQ(std::vector<MINT32>(device.copies[0].from, device.copies[0].from + 4),
              (std::vector<MINT32>{20, 0, 120, 150}));
    EXPECT_EQ(side.notices.size(), 2u);
    // Screen pixels: inside a clip the back buffer's pixel of the drawable's
    // coordinates, elsewhere untouched.
    const auto& screenPixels = device.surfaces.at(front).pixels;
    const auto& backPixels = device.surfaces.at(back).pixels;
    auto inClip = [&](MINT32 x, MINT32 y) {
        for (size_t i = 0; i < side.clips.size(); i += 4)
            if (x >= std::max<MINT32>(side.clips[i], 0) && x < side.clips[i + 2] && y >= side.clips[i + 1] &&
                y < side.clips[i + 3])
                return true;
        return false;
    };
    int wrong = 0;
    for (MINT32 y = 0; y < 240; ++y)
        for (MINT32 x = 0; x < 320; ++x) {
            const MUINT32 want = inClip(x, y) ? backPixels[size_t(y - 40) * 200 + (x + 20)] : PixelDevice::kUntouched;
            wrong += screenPixels[size_t(y) * 320 + x] != want;
        }
    EXPECT_EQ(wrong, 0);

    // The window moves: the X side restamps; the next present revalidates.
    Entry(0)->uiStamp = 2;
    side.x = 10;
    device.copies.clear();
    Swap();
    EXPECT_TRUE(device.copies.empty());
    EXPECT_EQ(Window()->iX, 10);
    EXPECT_EQ(Window()->uiLastSeenStamp, 2u);
}

// Presents that end early: no front buffer (no swap, no notice); the
// notification through slot 12 when slot 14 is missing; a front size change
// before any bind; a front handle of 0.
TEST_F(Present, EdgesOfThePresent) {
    ICDScreenResize(0x100000, 64, 64, 24, 0);
    EXPECT_EQ(WGLICDLink::Instance().FrontSurface(0), nullptr) << "nothing before the first bind";
    GLContext* ctx = Bind();
    ASSERT_NE(ctx, nullptr);
    Entry(0)->uiFront = 0;
    Swap();
    EXPECT_TRUE(side.notices.empty()) << "no front buffer: no notice";
    Entry(0)->uiFront = 0x100000;
    table.pfnSwapDone = nullptr;
    Swap();
    ASSERT_EQ(side.notices.size(), 1u);
    EXPECT_EQ(side.notices[0], (std::vector<MINT32>{12, 30, 40, 1, 1}));
    ASSERT_NE(WGLICDLink::Instance().FrontSurface(0), nullptr);
    ICDScreenResize(0, 64, 64, 32, 0);
    EXPECT_EQ(WGLICDLink::Instance().FrontSurface(0), nullptr);
    ICDScreenResize(0x100000, 64, 64, 24, 0);
    EXPECT_EQ(WGLICDLink::Instance().FrontSurface(0), nullptr) << "another depth leaves the slot empty";
}

// The area's mutex: a live holder past the bound makes the swap skip (no
// copy, no notice, no hang); a client that died holding it leaves it to the
// next swap, which takes it and revalidates though the stamp is unchanged.
TEST_F(Present, AHeldAreaSkipsTheSwapADeadHolderMakesItRevalidate) {
    GLContext* ctx = Bind();
    ASSERT_NE(ctx, nullptr);
    ctx->m_oExec.DrawBuffer().windowDrawBuffers[0] = glenum::BACK;
    Swap();  // revalidates
    ASSERT_EQ(side.notices.size(), 1u);
    pthread_mutex_t* mutex = reinterpret_cast<pthread_mutex_t*>(area + kZelAreaMutexOffset);
    ZelSetAreaBound(20);
    {
        std::atomic<int> phase{0};
        std::thread holder([&] {
            pthread_mutex_lock(mutex);
            phase = 1;
            while (phase != 2) std::this_thread::yield();
            pthread_mutex_unlock(mutex);
        });
        while (phase != 1) std::this_thread::yield();
        Swap();
        phase = 2;
        holder.join();
    }
    EXPECT_EQ(side.notices.size(), 1u) << "skipped while held";
    EXPECT_TRUE(device.copies.empty());

    const pid_t child = fork();
    if (child == 0) {
        pthread_mutex_lock(mutex);
        _exit(0);  // dies holding the area
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    const int infoCalls = side.infoCalls;
    Swap();
    EXPECT_EQ(side.infoCalls, infoCalls + 1) << "the stamps are not trusted after the holder died";
    EXPECT_TRUE(device.copies.empty()) << "a revalidating present copies nothing";
    EXPECT_EQ(side.notices.size(), 2u);
    Swap();
    EXPECT_FALSE(device.copies.empty()) << "the mutex was made consistent and the next swap copies";
    ZelSetAreaBound(kZelAreaBoundMs);
}

// A context and a drawable outlive each other safely: a drawable whose
// context went swaps nothing, a context whose drawable went presents nothing.
TEST_F(Present, ContextAndDrawableForgetEachOther) {
    GLContext* ctx = Bind();
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(ctx->m_pvDrawableCallbackArgument, Window()) << "the bind installs the present callback";
    ZelGlxDrawable* d = callbacks.pfnGetDrawable(this, kWindow, screen);
    ICDMakeCurrent(nullptr, 0, 0);
    d->pfnDestroy(this, d->poRecord);
    std::free(d);
    EXPECT_EQ(ctx->m_pfnDrawableCallback, nullptr);
    EXPECT_EQ(ctx->InvokeDrawableCallback(), 0u);
    EXPECT_EQ(glxContext.poRecord->poDraw, nullptr);
    glxContext.pfnDestroy(this, 0, glxContext.poRecord);

    ASSERT_NE(Bind(), nullptr);  // a second context on a new drawable
    ICDMakeCurrent(nullptr, 0, 0);
    glxContext.pfnDestroy(this, 0, glxContext.poRecord);
    glxContext.poRecord = nullptr;
    EXPECT_EQ(Window()->poContext, nullptr);
    Swap();  // nothing to present with
    EXPECT_TRUE(side.notices.empty());
}

// Multi-screen: a slot without a front buffer on screen 1 is not presented.
TEST_F(Present, MultiScreenWithoutAFrontOnScreenOneIsNotPresented) {
    GLContext* ctx = Bind();
    ASSERT_NE(ctx, nullptr);
    aoTable[0].uiMultiScreen = 1;
    aoTable[0].uiScreenCount = 2;
    aoTable[0].pvDrawableArea = area;
    aoTable[1].pvDrawableArea = area;
    Entry(1)->uiFront = 0;
    Swap();
    EXPECT_TRUE(side.notices.empty());
    Entry(1)->uiFront = 0x200000;
    Entry(1)->iX = 320;
    Entry(1)->uiWidth = 320;
    Entry(1)->uiHeight = 240;
    Entry(0)->uiWidth = 320;
    Entry(0)->uiHeight = 240;
    Swap();
    EXPECT_EQ(side.notices.size(), 1u);
    EXPECT_NE(WGLICDLink::Instance().FrontSurface(1), nullptr);
    const Rect32* rects = nullptr;
    ASSERT_EQ(ZelScreenRects(&rects), 2u);
    EXPECT_EQ(rects[1].left, 320);
    EXPECT_EQ(rects[1].right, 640);
    aoTable[0].uiMultiScreen = 0;
}

// An allocation refused anywhere in a context's creation, its bind and two
// swaps leaves nothing behind once the context, its drawable and the fronts
// are gone.
TEST_F(Present, AnAllocationFailureAnywhereInTheRoadLeaksNothing) {
    auto road = [&] {
        if (GLContext* ctx = Bind()) {
            ctx->m_oExec.DrawBuffer().windowDrawBuffers[0] = glenum::BACK;
            Swap();
            Swap();
        }
        ICDMakeCurrent(nullptr, 0, 0);
        if (ZelGlxDrawable* d = callbacks.pfnGetDrawable(this, kWindow, screen)) {
            d->pfnDestroy(this, d->poRecord);
            std::free(d);
        }
        if (glxContext.poRecord != nullptr) glxContext.pfnDestroy(this, 0, glxContext.poRecord);
        glxContext.poRecord = nullptr;
        ICDScreenResize(0, 0, 0, 32, 0);
        Window0Stamp(Entry(0)->uiStamp + 1);  // the next road revalidates again
    };
    road();  // what lives for the process is made once
    const size_t baseline = ledger->live.size();
    bool whole = false;
    long k = 0;
    for (; k < 3000 && !whole; ++k) {
        ledger->failAt = k;
        road();
        whole = ledger->failAt >= 0;  // the refused allocation was never reached
        ledger->failAt = -1;
        EXPECT_EQ(ledger->live.size(), baseline) << "refused allocation " << k;
        EXPECT_TRUE(device.surfaces.empty()) << k;
    }
    EXPECT_TRUE(whole);
    EXPECT_GT(k, 20) << "the road allocates";
}

// An allocation refused anywhere in a screen's creation leaves no screen and
// nothing behind; a screen made is given back whole.
TEST_F(Present, AnAllocationFailureInAScreensCreationLeaksNothing) {
    const size_t baseline = ledger->live.size();
    bool whole = false;
    long k = 0;
    for (; k < 500 && !whole; ++k) {
        ZelScreenCallbacks cb{};
        MUINT32 word = 0;
        ledger->failAt = k;
        ZelGLScreen* s = ZELCreateGLScreen(this, 0, &cb, 0, area, &table, &word);
        whole = ledger->failAt >= 0;
        ledger->failAt = -1;
        if (s != nullptr) cb.pfnDestroyScreen(this, 0, s);
        EXPECT_EQ(ledger->live.size(), baseline) << "refused allocation " << k;
    }
    EXPECT_TRUE(whole);
    EXPECT_GT(k, 1) << "a screen allocates";
}

// A buffer that cannot be made fails the context's creation and gives back
// every id it took: the next context gets the same ids again.
TEST_F(Present, AFailedBufferFailsTheContextAndKeepsNoId) {
    ZelContextRecord* r = callbacks.pfnCreateContext(this, &modes, 0, 0, &glxContext);
    ASSERT_NE(r, nullptr);
    const MUINT32 first = r->poContext->m_auiSurfaceHandles[kHandleFront];
    glxContext.pfnDestroy(this, 0, r);
    for (int at = 1; at <= 3; ++at) {
        device.failCreateFrom = at;
        EXPECT_EQ(callbacks.pfnCreateContext(this, &modes, 0, 0, &glxContext), nullptr) << at;
        EXPECT_TRUE(device.surfaces.empty()) << at;
        device.failCreateFrom = 0;
    }
    r = callbacks.pfnCreateContext(this, &modes, 0, 0, &glxContext);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->poContext->m_auiSurfaceHandles[kHandleFront], first) << "the ids were given back";
    glxContext.pfnDestroy(this, 0, r);
}

}  // namespace
