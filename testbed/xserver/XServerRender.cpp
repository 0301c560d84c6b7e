// The stand-in X server's Render and GC services beneath the EXA layer:
// picture formats, pictures that hold a reference on their pixmap, scratch
// GCs over the screen's CreateGC, the trapezoid and triangle bounds, glyph
// pictures by screen, the glyph path through Composite, and an fb GC whose
// solid fills draw into pixmap memory.
#include "testbed/xserver/XServerRender.h"

#include <cstdlib>
#include <cstring>

#include "testbed/xserver/XServerDix.h"

namespace tb {
namespace {

// Formats by depth with their component shifts and masks.
PictFormatRec g_formats[] = {
    {1, PICT_a1, PictTypeDirect, 1, {0, 0, 0, 0, 0, 0, 0, 1}, {}},
    {2, PICT_a8, PictTypeDirect, 8, {0, 0, 0, 0, 0, 0, 0, 0xFF}, {}},
    {3, PICT_r5g6b5, PictTypeDirect, 16, {11, 0x1F, 5, 0x3F, 0, 0x1F, 0, 0}, {}},
    {4, PICT_x8r8g8b8, PictTypeDirect, 24, {16, 0xFF, 8, 0xFF, 0, 0xFF, 0, 0}, {}},
    {5, PICT_a8r8g8b8, PictTypeDirect, 32, {16, 0xFF, 8, 0xFF, 0, 0xFF, 24, 0xFF}, {}},
};

int g_gcCalls = 0;
int g_pictures = 0;

// fb's solid fill: GXcopy of the foreground under the plane mask, clipped
// to the drawable.
void FbPolyFillRect(DrawablePtr pDrawable, GCPtr pGC, int n, xRectangle* pRects) {
    ++FbCalls()["PolyFillRect"];
    if (pDrawable->type != DRAWABLE_PIXMAP) return;
    PixmapPtr p = reinterpret_cast<PixmapPtr>(pDrawable);
    CARD8* pBase = static_cast<CARD8*>(p->devPrivate.ptr);
    const int bpp = pDrawable->bitsPerPixel;
    if (pBase == nullptr || (bpp != 8 && bpp != 16 && bpp != 32) || pGC->alu != GXcopy) return;
    for (int i = 0; i < n; ++i) {
        const int x1 = std::max<int>(pRects[i].x, 0), y1 = std::max<int>(pRects[i].y, 0);
        const int x2 = std::min<int>(pRects[i].x + pRects[i].width, pDrawable->width);
        const int y2 = std::min<int>(pRects[i].y + pRects[i].height, pDrawable->height);
        for (int y = y1; y < y2; ++y)
            for (int x = x1; x < x2; ++x) {
                CARD8* pPixel = pBase + y * p->devKind + x * (bpp / 8);
                CARD32 v = 0;
                memcpy(&v, pPixel, bpp / 8);
                v = (v & ~static_cast<CARD32>(pGC->planemask)) | (static_cast<CARD32>(pGC->fgPixel & pGC->planemask));
                memcpy(pPixel, &v, bpp / 8);
            }
    }
}
void FbValidateGC(GCPtr, unsigned long, DrawablePtr) { ++FbCalls()["ValidateGC"]; }
void FbChangeGC(GCPtr, unsigned long) {}
void FbCopyGC(GCPtr, unsigned long, GCPtr) {}
void FbDestroyGC(GCPtr) { ++FbCalls()["DestroyGC"]; }
void FbChangeClip(GCPtr, int, void*, int) {}
void FbDestroyClip(GCPtr) {}
void FbCopyClip(GCPtr, GCPtr) {}

const GCFuncs kFbFuncs = {FbValidateGC, FbChangeGC, FbCopyGC, FbDestroyGC, FbChangeClip, FbDestroyClip, FbCopyClip};
GCOps g_fbOps = [] {
    GCOps o{};
    o.PolyFillRect = FbPolyFillRect;
    return o;
}();

}  // namespace

std::map<std::string, int>& FbCalls() {
    static std::map<std::string, int> m;
    return m;
}

Bool FbCreateGC(GCPtr pGC) {
    pGC->funcs = &kFbFuncs;
    pGC->ops = &g_fbOps;
    return TRUE;
}

int LiveScratchGCs() { return g_gcCalls; }
int LivePictures() { return g_pictures; }

void FbGetImage(DrawablePtr pDrawable, int x, int y, int w, int h, unsigned format, unsigned long planeMask,
                char* pDst) {
    ++FbCalls()["GetImage"];
    if (pDrawable->type != DRAWABLE_PIXMAP || format != ZPixmap) return;
    PixmapPtr p = reinterpret_cast<PixmapPtr>(pDrawable);
    const int bytes = pDrawable->bitsPerPixel / 8;
    const int pitch = PixmapBytePad(w, pDrawable->depth);
    const CARD8* pBase = static_cast<const CARD8*>(p->devPrivate.ptr);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            CARD32 v = 0;
            memcpy(&v, pBase + (y + r) * p->devKind + (x + c) * bytes, static_cast<size_t>(bytes));
            v &= static_cast<CARD32>(planeMask);
            memcpy(pDst + r * pitch + c * bytes, &v, static_cast<size_t>(bytes));
        }
}

}  // namespace tb

extern "C" {

__attribute__((weak)) ClientPtr serverClient = nullptr;

PictFormatPtr PictureMatchFormat(ScreenPtr, int depth, CARD32 format) {
    for (PictFormatRec& f : tb::g_formats)
        if (f.depth == depth && f.format == format) return &f;
    return nullptr;
}

PicturePtr CreatePicture(Picture pid, DrawablePtr pDrawable, PictFormatPtr pFormat, Mask mask, XID* list, ClientPtr,
                         int* error) {
    if (pFormat == nullptr) {
        *error = BadMatch;
        return nullptr;
    }
    PicturePtr p = static_cast<PicturePtr>(calloc(1, sizeof(PictureRec)));
    if (p == nullptr) {
        *error = BadAlloc;
        return nullptr;
    }
    p->id = pid;
    p->pDrawable = pDrawable;
    p->pFormat = pFormat;
    p->format = static_cast<PictFormatShort>(pFormat->format);
    p->refcnt = 1;
    p->devPrivates = tb::AllocPrivates();
    if (pDrawable->type == DRAWABLE_PIXMAP) ++reinterpret_cast<PixmapPtr>(pDrawable)->refcnt;
    if ((mask & CPComponentAlpha) && list != nullptr) p->componentAlpha = list[0] != 0;
    *error = Success;
    ++tb::g_pictures;
    return p;
}

int FreePicture(void* value, XID) {
    PicturePtr p = static_cast<PicturePtr>(value);
    if (--p->refcnt > 0) return Success;
    if (p->pDrawable != nullptr && p->pDrawable->type == DRAWABLE_PIXMAP)
        p->pDrawable->pScreen->DestroyPixmap(reinterpret_cast<PixmapPtr>(p->pDrawable));
    free(p->devPrivates);
    free(p);
    --tb::g_pictures;
    return Success;
}

void ValidatePicture(PicturePtr) {}

void CompositePicture(CARD8 op, PicturePtr pSrc, PicturePtr pMask, PicturePtr pDst, INT16 xSrc, INT16 ySrc, INT16 xMask,
                      INT16 yMask, INT16 xDst, INT16 yDst, CARD16 width, CARD16 height) {
    GetPictureScreen(pDst->pDrawable->pScreen)
        ->Composite(op, pSrc, pMask, pDst, xSrc, ySrc, xMask, yMask, xDst, yDst, width, height);
}

__attribute__((weak)) GCPtr GetScratchGC(unsigned depth, ScreenPtr pScreen) {
    GCPtr pGC = static_cast<GCPtr>(calloc(1, sizeof(GC)));
    if (pGC == nullptr) return nullptr;
    pGC->devPrivates = tb::AllocPrivates();
    pGC->pScreen = pScreen;
    pGC->depth = static_cast<unsigned char>(depth);
    pGC->alu = GXcopy;
    pGC->planemask = ~0u;
    pGC->fgPixel = 0;
    pGC->bgPixel = 1;
    pGC->fillStyle = FillSolid;
    pGC->tileIsPixel = TRUE;
    if (pScreen->CreateGC == nullptr || !pScreen->CreateGC(pGC)) {
        free(pGC->devPrivates);
        free(pGC);
        return nullptr;
    }
    ++tb::g_gcCalls;
    return pGC;
}

__attribute__((weak)) void FreeScratchGC(GCPtr pGC) {
    if (pGC == nullptr) return;
    if (pGC->funcs != nullptr) pGC->funcs->DestroyGC(pGC);
    if (pGC->pCompositeClip != nullptr) RegionDestroy(pGC->pCompositeClip);
    free(pGC->devPrivates);
    free(pGC);
    --tb::g_gcCalls;
}

// The composite clip becomes the drawable's area.
__attribute__((weak)) void ValidateGC(DrawablePtr pDraw, GCPtr pGC) {
    BoxRec box = {pDraw->x, pDraw->y, static_cast<short>(pDraw->x + pDraw->width),
                  static_cast<short>(pDraw->y + pDraw->height)};
    if (pGC->pCompositeClip == nullptr) pGC->pCompositeClip = RegionCreate(&box, 1);
    pGC->funcs->ValidateGC(pGC, ~0ul, pDraw);
}

void miTrapezoidBounds(int ntrap, xTrapezoid* traps, BoxPtr box) {
    box->y1 = MAXSHORT;
    box->y2 = MINSHORT;
    box->x1 = MAXSHORT;
    box->x2 = MINSHORT;
    for (; ntrap > 0; --ntrap, ++traps) {
        if (!xTrapezoidValid(traps)) continue;
        const int y1 = xFixedToInt(traps->top);
        const int y2 = xFixedToInt(xFixedCeil(traps->bottom));
        const xFixed xs[4] = {traps->left.p1.x, traps->left.p2.x, traps->right.p1.x, traps->right.p2.x};
        int x1 = MAXSHORT, x2 = MINSHORT;
        for (xFixed x : xs) {
            x1 = std::min(x1, xFixedToInt(x));
            x2 = std::max(x2, xFixedToInt(xFixedCeil(x)));
        }
        box->y1 = static_cast<short>(std::min<int>(box->y1, y1));
        box->y2 = static_cast<short>(std::max<int>(box->y2, y2));
        box->x1 = static_cast<short>(std::min<int>(box->x1, x1));
        box->x2 = static_cast<short>(std::max<int>(box->x2, x2));
    }
}

void miTriangleBounds(int ntri, xTriangle* tris, BoxPtr bounds) {
    bounds->x1 = bounds->y1 = MAXSHORT;
    bounds->x2 = bounds->y2 = MINSHORT;
    for (; ntri > 0; --ntri, ++tris)
        for (const xPointFixed& p : {tris->p1, tris->p2, tris->p3}) {
            bounds->x1 = static_cast<short>(std::min<int>(bounds->x1, xFixedToInt(p.x)));
            bounds->y1 = static_cast<short>(std::min<int>(bounds->y1, xFixedToInt(p.y)));
            bounds->x2 = static_cast<short>(std::max<int>(bounds->x2, xFixedToInt(xFixedCeil(p.x))));
            bounds->y2 = static_cast<short>(std::max<int>(bounds->y2, xFixedToInt(xFixedCeil(p.y))));
        }
}

PicturePtr GetGlyphPicture(GlyphPtr glyph, ScreenPtr pScreen) { return GlyphPicture(glyph)[pScreen->myNum]; }

// The server's glyph path that draws through Composite: with a mask format
// each glyph is added into a cleared mask of the run's extents, which then
// masks the source once; without one each glyph's picture masks the source
// on its own.
void miGlyphs(CARD8 op, PicturePtr pSrc, PicturePtr pDst, PictFormatPtr maskFormat, INT16 xSrc, INT16 ySrc, int nlist,
              GlyphListPtr list, GlyphPtr* glyphs) {
    ScreenPtr pScreen = pDst->pDrawable->pScreen;
    const int xDst = list->xOff, yDst = list->yOff;
    BoxRec ext = {MAXSHORT, MAXSHORT, MINSHORT, MINSHORT};
    PixmapPtr pMaskPixmap = nullptr;
    PicturePtr pMask = pDst;
    int x = 0, y = 0;
    if (maskFormat != nullptr) {
        GlyphPtr* g = glyphs;
        for (int l = 0; l < nlist; ++l) {
            x += list[l].xOff;
            y += list[l].yOff;
            for (int n = 0; n < list[l].len; ++n, ++g) {
                const int x1 = x - (*g)->info.x, y1 = y - (*g)->info.y;
                ext.x1 = static_cast<short>(std::min<int>(ext.x1, x1));
                ext.y1 = static_cast<short>(std::min<int>(ext.y1, y1));
                ext.x2 = static_cast<short>(std::max<int>(ext.x2, x1 + (*g)->info.width));
                ext.y2 = static_cast<short>(std::max<int>(ext.y2, y1 + (*g)->info.height));
                x += (*g)->info.xOff;
                y += (*g)->info.yOff;
            }
        }
        if (ext.x2 <= ext.x1 || ext.y2 <= ext.y1) return;
        const CARD16 width = static_cast<CARD16>(ext.x2 - ext.x1), height = static_cast<CARD16>(ext.y2 - ext.y1);
        pMaskPixmap = pScreen->CreatePixmap(pScreen, width, height, maskFormat->depth, CREATE_PIXMAP_USAGE_SCRATCH);
        if (pMaskPixmap == nullptr) return;
        XID componentAlpha = PICT_FORMAT_A(maskFormat->format) != 0 && PICT_FORMAT_RGB(maskFormat->format) != 0;
        int error = 0;
        pMask = CreatePicture(0, &pMaskPixmap->drawable, maskFormat, CPComponentAlpha, &componentAlpha, serverClient,
                              &error);
        if (pMask == nullptr) {
            pScreen->DestroyPixmap(pMaskPixmap);
            return;
        }
        GCPtr pGC = GetScratchGC(pMaskPixmap->drawable.depth, pScreen);
        ValidateGC(&pMaskPixmap->drawable, pGC);
        xRectangle rect = {0, 0, width, height};
        pGC->ops->PolyFillRect(&pMaskPixmap->drawable, pGC, 1, &rect);
        FreeScratchGC(pGC);
        x = -ext.x1;
        y = -ext.y1;
    }
    for (int l = 0; l < nlist; ++l) {
        x += list[l].xOff;
        y += list[l].yOff;
        for (int n = 0; n < list[l].len; ++n) {
            GlyphPtr g = *glyphs++;
            PicturePtr pPicture = GetGlyphPicture(g, pScreen);
            const INT16 gx = static_cast<INT16>(x - g->info.x), gy = static_cast<INT16>(y - g->info.y);
            if (pPicture != nullptr && maskFormat != nullptr)
                CompositePicture(PictOpAdd, pPicture, nullptr, pMask, 0, 0, 0, 0, gx, gy, g->info.width,
                                 g->info.height);
            else if (pPicture != nullptr)
                CompositePicture(op, pSrc, pPicture, pDst, static_cast<INT16>(xSrc + gx - xDst),
                                 static_cast<INT16>(ySrc + gy - yDst), 0, 0, gx, gy, g->info.width, g->info.height);
            x += g->info.xOff;
            y += g->info.yOff;
        }
    }
    if (maskFormat != nullptr) {
        CompositePicture(op, pSrc, pMask, pDst, static_cast<INT16>(xSrc + ext.x1 - xDst),
                         static_cast<INT16>(ySrc + ext.y1 - yDst), 0, 0, ext.x1, ext.y1,
                         static_cast<CARD16>(ext.x2 - ext.x1), static_cast<CARD16>(ext.y2 - ext.y1));
        FreePicture(pMask, 0);
        pScreen->DestroyPixmap(pMaskPixmap);
    }
}

}  // extern "C"
