/*
 * Answers window and screen queries for one screen at a time, which the callbacks reach through a
 * file-wide pointer. The drawable callbacks resolve an id to a window, then pass its drawable to
 * glxzel_intf. UseGlxScreenSide has to install a non-null side before they find a window or a swap
 * notice arrives.
 */
#include "testbed/glx/GlxScreenSide.h"

#include <cstdlib>

#include "Linux/lib/zel/ICDLinuxLib.h"
#include "Linux/xdrv/sorvane_zel.h"

namespace tb {
namespace {

GlxScreenSide* g_side = nullptr;

// The handle is the client the lookup is made for; a failed lookup gives null, which callers turn
// into 0 or into doing nothing.
WindowPtr WindowOf(void* handle, MUINT32 id) {
    WindowPtr w = nullptr;
    return dixLookupWindow(&w, id, static_cast<ClientPtr>(handle), DixReadAccess) == Success ? w : nullptr;
}
void* ScreenRecord(void*, MUINT32 s) { return s == 0 && g_side != nullptr ? &g_side->record : nullptr; }
MUINT32 Exists(void* handle, MUINT32 id) { return WindowOf(handle, id) != nullptr ? 1 : 0; }
// Config 5 gives 0x105 and 0.
MUINT32 RegisterContext(void*, MUINT32, MUINT32 config, MUINT32* a, MUINT32* b) {
    *a = 0x100 + config;
    *b = 0;
    return 1;
}
void ReleaseContext(void*, MUINT32, MUINT32) {}
MUINT32 RegisterDrawable(void* handle, MUINT32, MUINT32 id, MUINT32* word) {
    WindowPtr w = WindowOf(handle, id);
    return w != nullptr && glxzel_intf.pfnCreateDrawable(g_side->screen, static_cast<ClientPtr>(handle), &w->drawable,
                                                         word) == 1
               ? 1
               : 0;
}
void ReleaseDrawable(void* handle, MUINT32, MUINT32 id) {
    if (WindowPtr w = WindowOf(handle, id))
        glxzel_intf.pfnDestroyDrawable(g_side->screen, static_cast<ClientPtr>(handle), &w->drawable);
}
MUINT32 Info(void* handle, MUINT32, MUINT32 id, MUINT32* slot, MUINT32* stamp, MINT32* x, MINT32* y, MINT32* w,
             MINT32* h, MINT32* p, MINT32* q, MINT32* fw, MINT32* fh, MUINT32* bpp, MUINT32* clips, MINT16** rects) {
    WindowPtr win = WindowOf(handle, id);
    ZelDrawableInfo info{};
    if (win == nullptr ||
        glxzel_intf.pfnGetDrawableInfo(g_side->screen, static_cast<ClientPtr>(handle), &win->drawable, &info) != 1)
        return 0;
    *slot = info.uiSlot, *stamp = info.uiStamp, *x = info.iX, *y = info.iY;
    *w = MINT32(info.uiWidth), *h = MINT32(info.uiHeight), *p = info.iPixmapX, *q = info.iPixmapY;
    *fw = MINT32(info.uiSurfaceWidth), *fh = MINT32(info.uiSurfaceHeight), *bpp = info.uiSurfaceBpp;
    *clips = info.uiClipCount;
    *rects = static_cast<MINT16*>(std::malloc(4 * sizeof(MINT16) * (info.uiClipCount + 1)));
    // Room for one rectangle beyond the count keeps the request non-zero without clips, so null
    // means the allocation failed. Two clips get 24 bytes, the second starting at element 4.
    for (MUINT32 i = 0; i < info.uiClipCount && *rects != nullptr; ++i) {
        const BoxRec& b = info.poClip[i];
        MINT16* r = *rects + 4 * i;
        r[0] = b.x1, r[1] = b.y1, r[2] = b.x2, r[3] = b.y2;
    }
    // Has to follow the loop, which reads poClip, and runs after a failed allocation too. On
    // success the copied array passes to the caller.
    ZELReleaseDrawableInfo(&info);
    return *rects != nullptr ? 1 : 0;
}
void SwapDone(void*, MUINT32, MUINT32) { g_side->notices += 1; }

}  // namespace

// The side is kept by pointer, so it must outlive its use here. A null table still switches the
// side.
void UseGlxScreenSide(GlxScreenSide* side, GlxCallbackTable* table) {
    g_side = side;
    if (table == nullptr) return;
    table->pfnScreenRecord = ScreenRecord;
    table->pfnDrawableExists = Exists;
    table->pfnRegisterContext = RegisterContext;
    table->pfnReleaseContext = ReleaseContext;
    table->pfnRegisterDrawable = RegisterDrawable;
    table->pfnReleaseDrawable = ReleaseDrawable;
    table->pfnDrawableInfo = Info;
    table->pfnSwapDone = SwapDone;
}

PixmapPtr GlxWindowPixmap(WindowPtr w) { return w->drawable.pScreen->GetScreenPixmap(w->drawable.pScreen); }

}  // namespace tb
