// r7v-run step of the EXA layer: on the stand-in X server and the simulated
// board (kernel module), two pixmaps migrate into video memory, a solid
// region fill and a box copy go through the driver's hooks to the engine,
// and the pixels are read back from board memory; then Render: a composite
// that becomes a copy, one offered to the driver's composite hooks (drawn in
// software while the board's composite draws give a mask's stage no texture
// coordinates),
// and a glyph run through the glyph cache, with the hook calls counted.
// The render core's headers go before the X server's, whose macros clash with them.
#include "Linux/lib/libqarn/LinuxDevice.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "Linux/lib/libqarn/PBoard.h"
#include "Linux/lib/libqarn/Qarn2D.h"
#include "Linux/xdrv/XdrvDriver.h"
#include "Linux/xdrv/XdrvSystem.h"
#include "Linux/xdrv/exa_for_xorg1.7.1/exa_priv.h"
#include "testbed/kdevice/KernelDeviceLink.h"
#include "testbed/run/RunSteps.h"
#include "testbed/run/ScreenRoad.h"
#include "testbed/xboard/SimXBoard.h"
#include "testbed/xserver/XServer.h"

Bool exaRenderInit(ScreenPtr pScreen, ExaScreenPrivate* pExaScr);

namespace tb {
namespace {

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

// The driver's composite and upload hooks, counted on their way through.
struct HookCounts {
    int prepare = 0, accepted = 0, composite = 0, upload = 0, software = 0;
} g_hooks;
ExaDriverRec g_driverHooks;
Bool CountPrepare(int op, PicturePtr s, PicturePtr m, PicturePtr d, PixmapPtr ps, PixmapPtr pm, PixmapPtr pd) {
    ++g_hooks.prepare;
    const Bool ok = g_driverHooks.PrepareComposite(op, s, m, d, ps, pm, pd);
    g_hooks.accepted += ok ? 1 : 0;
    return ok;
}
void CountComposite(PixmapPtr p, int sx, int sy, int mx, int my, int dx, int dy, int w, int h) {
    ++g_hooks.composite;
    g_driverHooks.Composite(p, sx, sy, mx, my, dx, dy, w, h);
}
Bool CountUpload(PixmapPtr p, int x, int y, int w, int h, char* src, int pitch) {
    ++g_hooks.upload;
    return g_driverHooks.UploadToScreen(p, x, y, w, h, src, pitch);
}
void SoftwareComposite(CARD8, PicturePtr, PicturePtr, PicturePtr, INT16, INT16, INT16, INT16, INT16, INT16, CARD16,
                       CARD16) {
    ++g_hooks.software;
}

struct RoadGlyph {
    GlyphRec rec;
    PicturePtr picture;
};

bool RenderRoad(SimXBoard& board, ScreenPtr screen, ExaScreenPrivate* exa) {
    g_hooks = {};
    g_driverHooks = *exa->info;
    exa->info->PrepareComposite = CountPrepare;
    exa->info->Composite = CountComposite;
    if (exa->info->UploadToScreen != nullptr) exa->info->UploadToScreen = CountUpload;
    PixmapPtr sp = screen->CreatePixmap(screen, 32, 32, 32, 0), dp = screen->CreatePixmap(screen, 64, 64, 32, 0);
    BoxRec all = {0, 0, 32, 32};
    RegionRec region;
    RegionInit(&region, &all, 1);
    bool ok = exaFillRegionSolid(&sp->drawable, &region, 0xFF00A0F0, 0xFFFFFFFF, GXcopy, CT_NONE);
    RegionUninit(&region);
    int error = 0;
    PictFormatPtr argb = PictureMatchFormat(screen, 32, PICT_a8r8g8b8), a8 = PictureMatchFormat(screen, 8, PICT_a8);
    PicturePtr src = CreatePicture(0, &sp->drawable, argb, 0, nullptr, serverClient, &error);
    PicturePtr dst = CreatePicture(0, &dp->drawable, argb, 0, nullptr, serverClient, &error);
    PictureScreenPtr ps = GetPictureScreen(screen);

    ps->Composite(PictOpSrc, src, nullptr, dst, 0, 0, 0, 0, 16, 16, 32, 32);
    exaWaitQueuedWork(screen);
    std::printf("   Src composite of a matching format: copied, destination (16,16) 0x%08X (15,15) 0x%08X\n",
                PixelAt(board, dp, 16, 16), PixelAt(board, dp, 15, 15));
    ok = ok && PixelAt(board, dp, 16, 16) == 0xFF00A0F0 && PixelAt(board, dp, 15, 15) != 0xFF00A0F0;

    PixmapPtr mp = screen->CreatePixmap(screen, 32, 32, 32, 0);
    PicturePtr mask = CreatePicture(0, &mp->drawable, argb, 0, nullptr, serverClient, &error);
    ps->Composite(PictOpOver, src, mask, dst, 0, 0, 0, 0, 0, 0, 32, 32);
    std::printf("   Over with an a8r8g8b8 mask: %d preparation(s), %d accepted, %d rectangle(s), %d in software\n",
                g_hooks.prepare, g_hooks.accepted, g_hooks.composite, g_hooks.software);
    Where("mask", mp);
    // A masked composite is kept in software by the hook, and EXA draws it
    // there.
    if (g_driverHooks.CheckComposite(PictOpOver, src, mask, dst))
        ok = ok && g_hooks.accepted == 1 && g_hooks.software == 0;
    else
        ok = ok && g_hooks.prepare == 0 && g_hooks.software == 1;

    std::vector<RoadGlyph*> glyphs;
    std::vector<GlyphPtr> run;
    for (int i = 0; i < 3; ++i) {
        RoadGlyph* g = static_cast<RoadGlyph*>(calloc(1, sizeof(RoadGlyph)));
        g->rec.info.width = g->rec.info.height = 8;
        g->rec.info.xOff = 9;
        g->rec.sha1[0] = static_cast<unsigned char>(i % 2 + 1);  // the third repeats the first
        PixmapPtr gp = screen->CreatePixmap(screen, 8, 8, 8, 0);
        g->picture = CreatePicture(0, &gp->drawable, a8, 0, nullptr, serverClient, &error);
        screen->DestroyPixmap(gp);
        glyphs.push_back(g);
        run.push_back(&g->rec);
    }
    GlyphListRec list{};
    list.xOff = 4;
    list.yOff = 40;
    list.len = 3;
    const HookCounts before = g_hooks;
    ps->Glyphs(PictOpOver, src, dst, nullptr, 0, 0, 1, &list, run.data());
    std::printf("   a glyph run of 3 (2 distinct): %d cached, %d upload(s), %d preparation(s), %d rectangle(s)\n",
                exa->glyphCaches[0].glyphCount, g_hooks.upload - before.upload, g_hooks.prepare - before.prepare,
                g_hooks.composite - before.composite);
    if (exa->glyphCaches[0].picture != nullptr)
        Where("glyph cache", reinterpret_cast<PixmapPtr>(exa->glyphCaches[0].picture->pDrawable));
    // (8-bit pixmaps are held from the engine on this board, so the a8 cache
    // may draw in software; the cache itself must hold the two glyphs.)
    ok = ok && exa->glyphCaches[0].glyphCount == 2;

    for (RoadGlyph* g : glyphs) {
        FreePicture(g->picture, 0);
        free(g);
    }
    for (PicturePtr p : {src, dst, mask}) FreePicture(p, 0);
    for (PixmapPtr p : {sp, dp, mp}) screen->DestroyPixmap(p);
    exa->info->PrepareComposite = g_driverHooks.PrepareComposite;
    exa->info->Composite = g_driverHooks.Composite;
    exa->info->UploadToScreen = g_driverHooks.UploadToScreen;
    return Say(ok, "Render composites and glyphs through the driver's hooks");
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
    std::printf("   A (8,4) 0x%08X (39,19) 0x%08X (40,20) 0x%08X; B (0,0) 0x%08X (31,15) 0x%08X\n",
                PixelAt(board, a, 8, 4), PixelAt(board, a, 39, 19), PixelAt(board, a, 40, 20), PixelAt(board, b, 0, 0),
                PixelAt(board, b, 31, 15));
    ok = ok && (PixelAt(board, a, 8, 4) & 0xFFFFFF) == 0xC0FFEE && (PixelAt(board, b, 31, 15) & 0xFFFFFF) == 0xC0FFEE;
    exaMoveOutPixmap(a);
    Where("moved out, A", a);
    screen->DestroyPixmap(a);
    screen->DestroyPixmap(b);
    ok = Say(ok, "fill and copy read back from board memory");
    // Render: the stand-in screen has no picture screen of its own; one whose
    // software path only counts is put in and EXA's Render set up over it.
    static PictureScreenRec picture;
    picture = PictureScreenRec{};
    picture.Composite = SoftwareComposite;
    dixRegisterPrivateKey(&PictureScreenPrivateKeyRec, PRIVATE_SCREEN, 0);
    dixSetPrivate(&screen->devPrivates, &PictureScreenPrivateKeyRec, &picture);
    exaRenderInit(screen, exa);
    return RenderRoad(board, screen, exa) && ok;
}

}  // namespace

bool RunExaRoad() {
    return RunOnOneScreen(
        "screen up with EXA", [](SimXBoard& board, XServer& server) { return Road(board, server); }, [] {});
}

}  // namespace tb
