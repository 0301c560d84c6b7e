// The EXA layer's GC operations and the screen functions that touch pixels:
// solid and tiled fills, box copies, uploads and downloads go to the
// driver's hooks when the pixmaps can live in video memory; everything else
// runs in software through the fallbacks.
#include "Linux/xdrv/exa_for_xorg1.7.1/exa_priv.h"
#include "Linux/xdrv/exa_for_xorg1.7.1/exa_unaccel.h"

namespace {

// The plane mask covers every plane of the drawable's depth.
Bool SolidPlaneMask(DrawablePtr pDrawable, unsigned long ulPlaneMask) {
    // Depth 32 is handled apart because unsigned long may have only 32 bits, where a shift by 32
    // is undefined. For depth 24 the shift gives 0xFFFFFF, so a plane mask of 0xFFFFFFFF passes
    // and 0xFFFF00 does not; mask bits above the depth are ignored.
    const unsigned long ulAll = pDrawable->depth >= 32 ? 0xFFFFFFFFul : (1ul << pDrawable->depth) - 1;
    return (ulPlaneMask & ulAll) == ulAll;
}

// The four raster operations whose result does not depend on the old destination pixel. Callers
// rely on this when they treat a region as fully overwritten, so an operation that reads the
// destination, such as GXxor, must not be added.
bool CopyFamily(int iAlu) { return iAlu == GXclear || iAlu == GXcopy || iAlu == GXcopyInverted || iAlu == GXset; }

// Tests only what is known before migration: the layer is not swapped out and the pixmap has a
// private record with no acceleration block. The pixmap may still lie in system memory afterwards,
// so callers must also check the result of exaGetOffscreenPixmap.
bool MayAccelerate(ExaScreenPrivate* pExaScr, PixmapPtr pPixmap) {
    ExaPixmapPrivate* pExaPixmap = ExaGetPixmapPriv(pPixmap);
    return !pExaScr->offscreenSwappedOut && pExaPixmap != nullptr && pExaPixmap->accelBlocked == 0;
}

// Offers a pixmap for migration as a destination that is about to be drawn by the driver. Does
// nothing when the screen has no migration hook. A non-null region must be in pixmap coordinates
// and name pixels that will be completely overwritten; pass null if old pixels can still show
// through.
void MigrateDest(ExaScreenPrivate* pExaScr, PixmapPtr pPixmap, RegionPtr pRegion) {
    if (pExaScr->doMigration == nullptr) return;
    ExaMigrationEntry oEntry = {TRUE, FALSE, pPixmap, pRegion};
    exaDoMigration(&oEntry, 1, TRUE);
}

void FillSpans(DrawablePtr pDrawable, GCPtr pGC, int n, DDXPointPtr ppt, int* pw, int fSorted) {
    ScreenPtr pScreen = pDrawable->pScreen;
    ExaScreenPrivate* pExaScr = ExaGetScreenPriv(pScreen);
    PixmapPtr pPixmap = exaGetDrawablePixmap(pDrawable);
    RegionPtr pClip = pGC->pCompositeClip;
    // Tiles and stipples go to software here; only solid spans have a driver path. The untouched
    // arguments are passed on, so the fallback does its own clipping.
    if (pGC->fillStyle != FillSolid || !MayAccelerate(pExaScr, pPixmap)) {
        ExaFallbackFillSpans(pDrawable, pGC, n, ppt, pw, fSorted);
        return;
    }
    MigrateDest(pExaScr, pPixmap, nullptr);
    int iXoff, iYoff;
    // The lookup has to follow the migration, since only then is it settled whether the pixmap has
    // a copy the driver can draw to. It also yields the offsets from drawable space to pixmap
    // space that each Solid call adds.
    pPixmap = exaGetOffscreenPixmap(pDrawable, &iXoff, &iYoff);
    if (pPixmap == nullptr || !pExaScr->info->PrepareSolid(pPixmap, pGC->alu, pGC->planemask, pGC->fgPixel)) {
        ExaFallbackFillSpans(pDrawable, pGC, n, ppt, pw, fSorted);
        return;
    }
    const BoxRec* pExt = RegionExtents(pClip);
    const int iBoxes = RegionNumRects(pClip);
    const BoxRec* pBoxes = RegionRects(pClip);
    // Spans are already in the coordinate space of the composite clip, so the drawable's origin is
    // not added, unlike in PolyFillRect. Each span is first cut to the clip extents: x 10 with
    // width 20 against extents 15 to 25 becomes 15 to 25, with the right edge exclusive. The order
    // of the spans does not matter, as every span is tested against all clip boxes.
    for (int i = 0; i < n; ++i) {
        const int y = ppt[i].y;
        if (y < pExt->y1 || y >= pExt->y2) continue;
        int x1 = max(static_cast<int>(ppt[i].x), static_cast<int>(pExt->x1));
        int x2 = min(ppt[i].x + pw[i], static_cast<int>(pExt->x2));
        if (x1 >= x2) continue;
        if (iBoxes == 1) {
            pExaScr->info->Solid(pPixmap, x1 + iXoff, y + iYoff, x2 + iXoff, y + 1 + iYoff);
            continue;
        }
        for (int b = 0; b < iBoxes; ++b) {
            if (y < pBoxes[b].y1 || y >= pBoxes[b].y2) continue;
            const int bx1 = max(x1, static_cast<int>(pBoxes[b].x1)), bx2 = min(x2, static_cast<int>(pBoxes[b].x2));
            if (bx1 < bx2) pExaScr->info->Solid(pPixmap, bx1 + iXoff, y + iYoff, bx2 + iXoff, y + 1 + iYoff);
        }
    }
    // Pairs with the successful PrepareSolid above and runs even if clipping removed every span.
    // The work is marked only after the driver has been told that the batch is complete.
    pExaScr->info->DoneSolid(pPixmap);
    exaMarkQueuedWork(pScreen);
}

// Tries to hand the image to the driver one clip box at a time. It returns false whenever the
// software path has to do the job, including after some boxes were already uploaded. Starting over
// is harmless because only GXcopy with a full plane mask gets this far, so the fallback writes the
// same pixels again.
bool DoPutImage(DrawablePtr pDrawable, GCPtr pGC, int depth, int x, int y, int w, int h, int format, char* bits) {
    ScreenPtr pScreen = pDrawable->pScreen;
    ExaScreenPrivate* pExaScr = ExaGetScreenPriv(pScreen);
    PixmapPtr pPixmap = exaGetDrawablePixmap(pDrawable);
    ExaPixmapPrivate* pExaPixmap = ExaGetPixmapPriv(pPixmap);
    const int iPitch = PixmapBytePad(w, pDrawable->depth);
    if (pExaPixmap == nullptr || pExaPixmap->accelBlocked || pExaScr->info->UploadToScreen == nullptr ||
        format != ZPixmap || pDrawable->bitsPerPixel < 8 || !SolidPlaneMask(pDrawable, pGC->planemask) ||
        pGC->alu != GXcopy || pExaScr->offscreenSwappedOut || depth != pDrawable->depth)
        return false;
    if (pExaScr->doMigration != nullptr) {
        ExaMigrationEntry oEntry = {TRUE, FALSE, pPixmap, DamagePendingRegion(pExaPixmap->damage)};
        exaDoMigration(&oEntry, 1, TRUE);
    }
    int iXoff, iYoff;
    pPixmap = exaGetOffscreenPixmap(pDrawable, &iXoff, &iYoff);
    if (pPixmap == nullptr) return false;
    const int iBytes = pDrawable->bitsPerPixel / 8;
    // The request's position is relative to the drawable while the clip boxes are not, so the
    // origin is added before the two are compared. The pixmap offsets come in only at the upload
    // call.
    x += pDrawable->x;
    y += pDrawable->y;
    RegionPtr pClip = pGC->pCompositeClip;
    const int n = RegionNumRects(pClip);
    const BoxRec* pBox = RegionRects(pClip);
    for (int i = 0; i < n; ++i) {
        const int x1 = max(x, static_cast<int>(pBox[i].x1)), y1 = max(y, static_cast<int>(pBox[i].y1));
        const int x2 = min(x + w, static_cast<int>(pBox[i].x2)), y2 = min(y + h, static_cast<int>(pBox[i].y2));
        if (x1 >= x2 || y1 >= y2) continue;
        // Skips the part of the client's image that was clipped off. With x = 10, a clip box
        // starting at 14 and 4 bytes per pixel, the source begins 16 bytes into the row; the rows
        // stay iPitch apart because that is the padded width of the full image, not of the clipped
        // box.
        char* pSrc = bits + (y1 - y) * iPitch + (x1 - x) * iBytes;
        if (!pExaScr->info->UploadToScreen(pPixmap, x1 + iXoff, y1 + iYoff, x2 - x1, y2 - y1, pSrc, iPitch))
            return false;
    }
    exaMarkQueuedWork(pScreen);
    return true;
}

void PutImage(DrawablePtr pDrawable, GCPtr pGC, int depth, int x, int y, int w, int h, int leftPad, int format,
              char* bits) {
    // The image is drawn in exactly one complete pass of software if the driver path declines, so
    // DoPutImage must never return true with a clip box left undone.
    if (!DoPutImage(pDrawable, pGC, depth, x, y, w, h, format, bits))
        ExaFallbackPutImage(pDrawable, pGC, depth, x, y, w, h, leftPad, format, bits);
}

RegionPtr CopyArea(DrawablePtr pSrc, DrawablePtr pDst, GCPtr pGC, int sx, int sy, int w, int h, int dx, int dy) {
    ExaScreenPrivate* pExaScr = ExaGetScreenPriv(pDst->pScreen);
    if (pExaScr->offscreenSwappedOut) return ExaFallbackCopyArea(pSrc, pDst, pGC, sx, sy, w, h, dx, dy);
    // miDoCopy does the clipping and works out the exposed region that is returned; the pixels
    // themselves are moved by exaCopyNtoN, which chooses between the driver and software for the
    // boxes it receives.
    return miDoCopy(pSrc, pDst, pGC, sx, sy, w, h, dx, dy, exaCopyNtoN, 0, nullptr);
}

// Turns each point into a 1 x 1 rectangle and draws them all in one PolyFillRect call, so that
// points share the clipping and the batching of rectangles. If the temporary array cannot be
// allocated, nothing is drawn.
void PolyPoint(DrawablePtr pDrawable, GCPtr pGC, int mode, int npt, DDXPointPtr ppt) {
    if (pGC->fillStyle != FillSolid || npt <= 0) {
        ExaFallbackPolyPoint(pDrawable, pGC, mode, npt, ppt);
        return;
    }
    xRectangle* pRects = static_cast<xRectangle*>(malloc(sizeof(xRectangle) * static_cast<size_t>(npt)));
    if (pRects == nullptr) return;
    int x = 0, y = 0;
    for (int i = 0; i < npt; ++i) {
        // In CoordModePrevious every point but the first is an offset from the one before, so the
        // position is accumulated: (10,10), (1,0), (1,0) gives x values 10, 11 and 12. The first
        // point is taken as absolute in both modes.
        if (mode == CoordModePrevious && i > 0) {
            x += ppt[i].x;
            y += ppt[i].y;
        } else {
            x = ppt[i].x;
            y = ppt[i].y;
        }
        pRects[i] = {static_cast<INT16>(x), static_cast<INT16>(y), 1, 1};
    }
    pGC->ops->PolyFillRect(pDrawable, pGC, npt, pRects);
    free(pRects);
}

// A horizontal or vertical segment as a rectangle; false for any other.
bool SegmentRect(int x1, int y1, int x2, int y2, bool bNotLast, xRectangle* pRect) {
    if (x1 != x2 && y1 != y2) return false;
    // Both end points count, hence the plus one: a segment from (2,5) to (6,5) is 5 wide and 1
    // high. With bNotLast its width becomes 4. A single point has width 1, so it loses its height
    // and becomes 1 x 0, an empty rectangle the caller has to drop.
    int iW = abs(x2 - x1) + 1, iH = abs(y2 - y1) + 1;
    if (bNotLast) {
        if (iW == 1)
            --iH;
        else
            --iW;
    }
    pRect->x = static_cast<INT16>(min(x1, x2));
    pRect->y = static_cast<INT16>(min(y1, y2));
    pRect->width = static_cast<CARD16>(iW);
    pRect->height = static_cast<CARD16>(iH);
    return true;
}

// The conditions under which a horizontal or vertical line equals a solid rectangle one pixel
// thick. Wide, dashed or patterned lines must not reach SegmentRect, which knows nothing of width,
// dashes or fill style.
bool ThinSolidLines(GCPtr pGC) {
    return pGC->lineWidth == 0 && pGC->lineStyle == LineSolid && pGC->fillStyle == FillSolid;
}

// Draws a polyline as rectangles, but only if each of its segments is horizontal or vertical. All
// segments are converted before the first one is drawn, so when a diagonal turns up the whole
// request can go to software without anything having been painted twice.
void Polylines(DrawablePtr pDrawable, GCPtr pGC, int mode, int npt, DDXPointPtr ppt) {
    if (!ThinSolidLines(pGC) || npt < 2) {
        ExaFallbackPolylines(pDrawable, pGC, mode, npt, ppt);
        return;
    }
    xRectangle* pRects = static_cast<xRectangle*>(malloc(sizeof(xRectangle) * static_cast<size_t>(npt - 1)));
    if (pRects == nullptr) return;
    int x1 = ppt[0].x, y1 = ppt[0].y;
    for (int i = 0; i < npt - 1; ++i) {
        int x2 = ppt[i + 1].x, y2 = ppt[i + 1].y;
        // The end point is made absolute by adding the previous absolute point. x1 and y1
        // therefore have to move on at the end of each round in both modes, since they are also
        // the start of the next segment.
        if (mode == CoordModePrevious) {
            x2 += x1;
            y2 += y1;
        }
        if (!SegmentRect(x1, y1, x2, y2, false, &pRects[i])) {
            free(pRects);
            ExaFallbackPolylines(pDrawable, pGC, mode, npt, ppt);
            return;
        }
        x1 = x2;
        y1 = y2;
    }
    pGC->ops->PolyFillRect(pDrawable, pGC, npt - 1, pRects);
    free(pRects);
}

// Same scheme as Polylines, but the segments are independent and always absolute, and the cap
// style decides whether the final pixel is left out. One diagonal segment sends the complete
// request to software before anything is drawn.
void PolySegment(DrawablePtr pDrawable, GCPtr pGC, int nseg, xSegment* pSegs) {
    if (!ThinSolidLines(pGC) || nseg <= 0) {
        ExaFallbackPolySegment(pDrawable, pGC, nseg, pSegs);
        return;
    }
    xRectangle* pRects = static_cast<xRectangle*>(malloc(sizeof(xRectangle) * static_cast<size_t>(nseg)));
    if (pRects == nullptr) return;
    for (int i = 0; i < nseg; ++i) {
        if (!SegmentRect(pSegs[i].x1, pSegs[i].y1, pSegs[i].x2, pSegs[i].y2, pGC->capStyle == CapNotLast, &pRects[i])) {
            free(pRects);
            ExaFallbackPolySegment(pDrawable, pGC, nseg, pSegs);
            return;
        }
    }
    // A CapNotLast segment of one pixel draws nothing.
    int n = 0;
    // Closes the gaps left by empty rectangles in place. Since n never runs ahead of i, no entry
    // is overwritten before it was read, and an array with nothing left skips the drawing call.
    for (int i = 0; i < nseg; ++i)
        if (pRects[i].width > 0 && pRects[i].height > 0) pRects[n++] = pRects[i];
    if (n > 0) pGC->ops->PolyFillRect(pDrawable, pGC, n, pRects);
    free(pRects);
}

// Has three routes. First the rectangles are merged into one clipped region for the region fills;
// if that does not apply or fails, solid fills are drawn rectangle by rectangle; what remains goes
// to software with the original rectangles. The region serves only the first route and is freed on
// each way out of it.
void PolyFillRect(DrawablePtr pDrawable, GCPtr pGC, int nrect, xRectangle* pRects) {
    ScreenPtr pScreen = pDrawable->pScreen;
    ExaScreenPrivate* pExaScr = ExaGetScreenPriv(pScreen);
    PixmapPtr pPixmap = exaGetDrawablePixmap(pDrawable);
    RegionPtr pClip = pGC->pCompositeClip;
    RegionPtr pRegion = RegionFromRects(nrect, pRects, CT_UNSORTED);
    if (pRegion == nullptr) return;
    RegionTranslate(pRegion, pDrawable->x, pDrawable->y);
    RegionIntersect(pRegion, pRegion, pClip);
    if (!RegionNotEmpty(pRegion)) {
        RegionDestroy(pRegion);
        return;
    }
    const bool bMay = MayAccelerate(pExaScr, pPixmap);
    // Merging rectangles into a region paints overlapping parts once. That gives the right picture
    // for a single rectangle or for operations that leave the same result however often they are
    // applied. With GXxor, two overlapping rectangles must cancel out where they meet, so several
    // rectangles with such an operation are kept separate.
    if (bMay && (pGC->fillStyle == FillSolid || pGC->fillStyle == FillTiled) &&
        (nrect == 1 || pGC->alu == GXcopy || pGC->alu == GXclear || pGC->alu == GXnoop || pGC->alu == GXcopyInverted ||
         pGC->alu == GXset)) {
        const int iClipType = pGC->clientClip != nullptr ? CT_REGION : CT_NONE;
        bool bDone = false;
        // A tile can be stored as a plain pixel value instead of a pixmap, and the two share a
        // union. tileIsPixel therefore has to be tested before tile.pixmap is used; a pixel tile
        // is simply a solid fill with that value.
        if (pGC->fillStyle == FillSolid || pGC->tileIsPixel) {
            bDone = exaFillRegionSolid(pDrawable, pRegion, pGC->fillStyle == FillSolid ? pGC->fgPixel : pGC->tile.pixel,
                                       pGC->planemask, pGC->alu, iClipType);
        } else {
            bDone = exaFillRegionTiled(pDrawable, pRegion, pGC->tile.pixmap, &pGC->patOrg, pGC->planemask, pGC->alu,
                                       iClipType);
        }
        if (bDone) {
            RegionDestroy(pRegion);
            return;
        }
    }
    RegionDestroy(pRegion);
    if (!bMay || pGC->fillStyle != FillSolid) {
        ExaFallbackPolyFillRect(pDrawable, pGC, nrect, pRects);
        return;
    }
    // No region is given here: this route is taken for operations that may read the destination,
    // so the old pixels cannot be treated as replaced.
    MigrateDest(pExaScr, pPixmap, nullptr);
    int iXoff, iYoff;
    PixmapPtr pOff = exaGetOffscreenPixmap(pDrawable, &iXoff, &iYoff);
    if (pOff == nullptr || !pExaScr->info->PrepareSolid(pOff, pGC->alu, pGC->planemask, pGC->fgPixel)) {
        ExaFallbackPolyFillRect(pDrawable, pGC, nrect, pRects);
        return;
    }
    const BoxRec* pExt = RegionExtents(pClip);
    const int iBoxes = RegionNumRects(pClip);
    const BoxRec* pBoxes = RegionRects(pClip);
    // Rectangles are clipped one at a time and in request order, so that an area covered twice is
    // drawn twice. The extents reject or trim cheaply first; only a clip of several boxes needs
    // the inner loop.
    for (int i = 0; i < nrect; ++i) {
        int x1 = max(pRects[i].x + pDrawable->x, static_cast<int>(pExt->x1));
        int y1 = max(pRects[i].y + pDrawable->y, static_cast<int>(pExt->y1));
        int x2 = min(pRects[i].x + pDrawable->x + pRects[i].width, static_cast<int>(pExt->x2));
        int y2 = min(pRects[i].y + pDrawable->y + pRects[i].height, static_cast<int>(pExt->y2));
        if (x1 >= x2 || y1 >= y2) continue;
        if (iBoxes == 1) {
            pExaScr->info->Solid(pOff, x1 + iXoff, y1 + iYoff, x2 + iXoff, y2 + iYoff);
            continue;
        }
        for (int b = 0; b < iBoxes; ++b) {
            const int bx1 = max(x1, static_cast<int>(pBoxes[b].x1)), by1 = max(y1, static_cast<int>(pBoxes[b].y1));
            const int bx2 = min(x2, static_cast<int>(pBoxes[b].x2)), by2 = min(y2, static_cast<int>(pBoxes[b].y2));
            if (bx1 < bx2 && by1 < by2) pExaScr->info->Solid(pOff, bx1 + iXoff, by1 + iYoff, bx2 + iXoff, by2 + iYoff);
        }
    }
    pExaScr->info->DoneSolid(pOff);
    exaMarkQueuedWork(pScreen);
}

RegionPtr CopyPlane(DrawablePtr pSrc, DrawablePtr pDst, GCPtr pGC, int sx, int sy, int w, int h, int dx, int dy,
                    unsigned long bitPlane) {
    return ExaFallbackCopyPlane(pSrc, pDst, pGC, sx, sy, w, h, dx, dy, bitPlane);
}

// GC functions: the GC's own (fb's) are run with fb's operations in place.
struct GcFuncSwap {
    GCPtr pGC;
    const GCFuncs* pFuncs;
    const GCOps* pOps;
    // Puts the saved tables back in place for the lifetime of the object, so that the function
    // called inside sees the GC as it was before this layer wrapped it. The tables found at entry
    // are remembered for the destructor.
    explicit GcFuncSwap(GCPtr g) : pGC(g), pFuncs(g->funcs), pOps(g->ops) {
        ExaGcPrivate* p = ExaGetGcPriv(g);
        g->funcs = p->SavedFuncs;
        g->ops = p->SavedOps;
    }
    ~GcFuncSwap() {
        ExaGcPrivate* p = ExaGetGcPriv(pGC);
        // The wrapped function may have installed other tables, as a validation can choose new
        // operations. They are stored as the new saved ones before the layer's own go back in;
        // without this the next call would run with outdated tables.
        p->SavedFuncs = pGC->funcs;
        p->SavedOps = pGC->ops;
        pGC->funcs = pFuncs;
        pGC->ops = pOps;
    }
};

// Calls the saved function, then makes the new pixmap accessible to the CPU at once, because the
// code running inside a PreparingPixmaps scope draws into it directly. The screen's pointer is
// unwrapped for the call and wrapped again after it, and the saved pointer is read back in case
// the callee changed it.
PixmapPtr CreatePixmapWithPrepare(ScreenPtr pScreen, int w, int h, int depth, unsigned usage) {
    ExaScreenPrivate* pExaScr = ExaGetScreenPriv(pScreen);
    pScreen->CreatePixmap = pExaScr->SavedCreatePixmap;
    PixmapPtr pPixmap = pScreen->CreatePixmap(pScreen, w, h, depth, usage);
    pExaScr->SavedCreatePixmap = pScreen->CreatePixmap;
    pScreen->CreatePixmap = CreatePixmapWithPrepare;
    if (pPixmap != nullptr) ExaDoPrepareAccess(pPixmap, EXA_PREPARE_AUX_DEST);
    return pPixmap;
}

Bool DestroyPixmapWithFinish(PixmapPtr pPixmap) {
    ScreenPtr pScreen = pPixmap->drawable.pScreen;
    ExaScreenPrivate* pExaScr = ExaGetScreenPriv(pScreen);
    // Access must end before the pixmap is destroyed, since the call below may free it and its
    // private record. The screen pointer was read from the pixmap beforehand for the same reason.
    exaFinishAccess(&pPixmap->drawable, EXA_PREPARE_AUX_DEST);
    pScreen->DestroyPixmap = pExaScr->SavedDestroyPixmap;
    const Bool bOk = pScreen->DestroyPixmap(pPixmap);
    pExaScr->SavedDestroyPixmap = pScreen->DestroyPixmap;
    pScreen->DestroyPixmap = DestroyPixmapWithFinish;
    return bOk;
}

// Screen pixmap functions that keep new pixmaps prepared while fb's GC or
// window code creates and destroys them.
struct PreparingPixmaps {
    ScreenPtr pScreen;
    CreatePixmapProcPtr pfnCreate;
    DestroyPixmapProcPtr pfnDestroy;
    explicit PreparingPixmaps(ScreenPtr s) : pScreen(s), pfnCreate(s->CreatePixmap), pfnDestroy(s->DestroyPixmap) {
        ExaScreenPrivate* pExaScr = ExaGetScreenPriv(s);
        // Without a saved function there is nothing for the replacements to call, so the screen
        // keeps its own functions. The destructor then writes back the values that are already
        // there, which makes it correct in both cases.
        if (pExaScr->SavedCreatePixmap == nullptr) return;
        s->CreatePixmap = CreatePixmapWithPrepare;
        s->DestroyPixmap = DestroyPixmapWithFinish;
    }
    ~PreparingPixmaps() {
        pScreen->CreatePixmap = pfnCreate;
        pScreen->DestroyPixmap = pfnDestroy;
    }
};

// Runs the wrapped validation with everything it may read or write made accessible to the CPU: the
// tile, the stipple and pixmaps it creates on the way. The two scope objects undo their changes in
// reverse order on return, after the accesses have been finished.
void ValidateGC(GCPtr pGC, unsigned long changes, DrawablePtr pDrawable) {
    GcFuncSwap oSwap(pGC);
    PreparingPixmaps oPixmaps(pGC->pScreen);
    PixmapPtr pTile = nullptr;
    // The tile counts only if it is a real pixmap and is either in use or just being changed. The
    // pointer is kept in a local variable so that the access is finished on the same pixmap it was
    // prepared on, whatever the validation does to the GC.
    if (!pGC->tileIsPixel && pGC->tile.pixmap != nullptr && (pGC->fillStyle == FillTiled || (changes & GCTile)))
        pTile = pGC->tile.pixmap;
    if (pGC->stipple != nullptr) exaPrepareAccess(&pGC->stipple->drawable, EXA_PREPARE_MASK);
    if (pTile != nullptr) exaPrepareAccess(&pTile->drawable, EXA_PREPARE_SRC);
    pGC->funcs->ValidateGC(pGC, changes, pDrawable);
    if (pTile != nullptr) exaFinishAccess(&pTile->drawable, EXA_PREPARE_SRC);
    if (pGC->stipple != nullptr) exaFinishAccess(&pGC->stipple->drawable, EXA_PREPARE_MASK);
}

void ChangeGC(GCPtr pGC, unsigned long mask) {
    GcFuncSwap oSwap(pGC);
    pGC->funcs->ChangeGC(pGC, mask);
}
void CopyGC(GCPtr pSrc, unsigned long mask, GCPtr pDst) {
    // Only the destination GC is modified by the copy, so only its tables are swapped; the source
    // keeps its wrappers.
    GcFuncSwap oSwap(pDst);
    pDst->funcs->CopyGC(pSrc, mask, pDst);
}
void DestroyGC(GCPtr pGC) {
    GcFuncSwap oSwap(pGC);
    pGC->funcs->DestroyGC(pGC);
}
void ChangeClip(GCPtr pGC, int type, void* pvalue, int nrects) {
    GcFuncSwap oSwap(pGC);
    pGC->funcs->ChangeClip(pGC, type, pvalue, nrects);
}
void DestroyClip(GCPtr pGC) {
    GcFuncSwap oSwap(pGC);
    pGC->funcs->DestroyClip(pGC);
}
void CopyClip(GCPtr pDst, GCPtr pSrc) {
    GcFuncSwap oSwap(pDst);
    pDst->funcs->CopyClip(pDst, pSrc);
}

const GCFuncs kExaGcFuncs = {ValidateGC, ChangeGC, CopyGC, DestroyGC, ChangeClip, DestroyClip, CopyClip};

Bool CreateGC(GCPtr pGC) {
    ScreenPtr pScreen = pGC->pScreen;
    ExaScreenPrivate* pExaScr = ExaGetScreenPriv(pScreen);
    // The screen function is unwrapped for the call and wrapped again afterwards. Calling through
    // the screen while it still pointed here would recurse without end.
    pScreen->CreateGC = pExaScr->SavedCreateGC;
    const Bool bOk = pScreen->CreateGC(pGC);
    pExaScr->SavedCreateGC = pScreen->CreateGC;
    pScreen->CreateGC = CreateGC;
    // Only a GC that was created successfully is wrapped. Its tables are saved first, as
    // GcFuncSwap puts exactly these back in place around every later GC function.
    if (bOk) {
        ExaGcPrivate* p = ExaGetGcPriv(pGC);
        p->SavedFuncs = pGC->funcs;
        p->SavedOps = pGC->ops;
        pGC->funcs = &kExaGcFuncs;
        pGC->ops = &exaOpsTable;
    }
    return bOk;
}

void GetImage(DrawablePtr pDrawable, int x, int y, int w, int h, unsigned format, unsigned long planeMask, char* pDst) {
    ScreenPtr pScreen = pDrawable->pScreen;
    ExaScreenPrivate* pExaScr = ExaGetScreenPriv(pScreen);
    if (!pExaScr->offscreenSwappedOut) {
        PixmapPtr pPixmap = exaGetDrawablePixmap(pDrawable);
        int iXoff, iYoff;
        exaGetDrawableDeltas(pDrawable, pPixmap, &iXoff, &iYoff);
        if (pExaScr->doMigration != nullptr) {
            // The box covers just the requested pixels in pixmap coordinates, so the source entry
            // names no more than this read needs. The region on the stack has to stay alive until
            // exaDoMigration has returned.
            BoxRec oBox = {static_cast<short>(pDrawable->x + x + iXoff), static_cast<short>(pDrawable->y + y + iYoff),
                           static_cast<short>(pDrawable->x + x + iXoff + w),
                           static_cast<short>(pDrawable->y + y + iYoff + h)};
            RegionRec oRegion;
            RegionInit(&oRegion, &oBox, 1);
            ExaMigrationEntry oEntry = {FALSE, TRUE, pPixmap, &oRegion};
            exaDoMigration(&oEntry, 1, FALSE);
            RegionUninit(&oRegion);
        }
        PixmapPtr pOff = exaGetOffscreenPixmap(pDrawable, &iXoff, &iYoff);
        // A download delivers whole pixels, so it serves only ZPixmap requests with a full plane
        // mask and at least 8 bits per pixel. In other cases, or when the hook refuses, the
        // software path below reads the image.
        if (pOff != nullptr && pExaScr->info->DownloadFromScreen != nullptr && format == ZPixmap &&
            SolidPlaneMask(pDrawable, planeMask) && pDrawable->bitsPerPixel >= 8 &&
            pExaScr->info->DownloadFromScreen(pOff, pDrawable->x + iXoff + x, pDrawable->y + iYoff + y, w, h, pDst,
                                              PixmapBytePad(w, pDrawable->depth))) {
            // The caller uses pDst as soon as this returns, so the queued transfer must have ended
            // first.
            exaWaitQueuedWork(pScreen);
            return;
        }
    }
    ExaFallbackGetImage(pDrawable, x, y, w, h, format, planeMask, pDst);
}

// Moves a window's contents after the window itself has moved. The source region is shifted to the
// new position and clipped to what is visible there, and the boxes are then copied from where they
// used to be. For a move from x 100 to 130, dx is -30: the region shifts right by 30 and each box
// reads 30 pixels to its left.
void CopyWindow(WindowPtr pWin, DDXPointRec ptOldOrg, RegionPtr prgnSrc) {
    ScreenPtr pScreen = pWin->drawable.pScreen;
    ExaScreenPrivate* pExaScr = ExaGetScreenPriv(pScreen);
    PixmapPtr pPixmap = pScreen->GetWindowPixmap(pWin);
    const int dx = ptOldOrg.x - pWin->drawable.x, dy = ptOldOrg.y - pWin->drawable.y;
    RegionTranslate(prgnSrc, -dx, -dy);
    RegionRec oDst;
    RegionNull(&oDst);
    RegionIntersect(&oDst, &pWin->borderClip, prgnSrc);
#ifdef COMPOSITE
    if (pPixmap->screen_x || pPixmap->screen_y) RegionTranslate(&oDst, -pPixmap->screen_x, -pPixmap->screen_y);
#endif
    // While this flag is set, exaCopyNtoN does not copy in software when the driver refuses; it
    // raises EXA_FALLBACK_COPYWINDOW instead. The complete move is then redone below by the window
    // fallback.
    pExaScr->fallbackFlags |= EXA_ACCEL_COPYWINDOW;
    miCopyRegion(&pPixmap->drawable, &pPixmap->drawable, nullptr, &oDst, dx, dy, exaCopyNtoN, 0, nullptr);
    pExaScr->fallbackFlags &= ~EXA_ACCEL_COPYWINDOW;
    RegionUninit(&oDst);
    if (pExaScr->fallbackFlags & EXA_FALLBACK_COPYWINDOW) {
        // The request flag is cleared so that later copies are not skipped by exaCopyNtoN. The
        // region is shifted back to the old window position first, because the fallback takes the
        // same arguments this function was called with.
        pExaScr->fallbackFlags &= ~EXA_FALLBACK_COPYWINDOW;
        RegionTranslate(prgnSrc, dx, dy);
        ExaFallbackCopyWindow(pWin, ptOldOrg, prgnSrc);
    }
}

Bool ChangeWindowAttributes(WindowPtr pWin, unsigned long mask) {
    ScreenPtr pScreen = pWin->drawable.pScreen;
    ExaScreenPrivate* pExaScr = ExaGetScreenPriv(pScreen);
    PreparingPixmaps oPixmaps(pScreen);
    // The background and border are unions of pixel and pixmap, so the state is checked before a
    // pointer is taken. Only pixmaps being changed by this call are prepared, each under its own
    // access index so that both can be open together.
    PixmapPtr pBg =
        (mask & CWBackPixmap) && pWin->backgroundState == BackgroundPixmap ? pWin->background.pixmap : nullptr;
    PixmapPtr pBorder = (mask & CWBorderPixmap) && !pWin->borderIsPixel ? pWin->border.pixmap : nullptr;
    if (pBg != nullptr) exaPrepareAccess(&pBg->drawable, EXA_PREPARE_SRC);
    if (pBorder != nullptr) exaPrepareAccess(&pBorder->drawable, EXA_PREPARE_MASK);
    pScreen->ChangeWindowAttributes = pExaScr->SavedChangeWindowAttributes;
    const Bool bOk = pScreen->ChangeWindowAttributes(pWin, mask);
    pExaScr->SavedChangeWindowAttributes = pScreen->ChangeWindowAttributes;
    pScreen->ChangeWindowAttributes = ChangeWindowAttributes;
    if (pBorder != nullptr) exaFinishAccess(&pBorder->drawable, EXA_PREPARE_MASK);
    if (pBg != nullptr) exaFinishAccess(&pBg->drawable, EXA_PREPARE_SRC);
    return bOk;
}

// The saved function reads the bitmap with the CPU, so access is opened around it. The screen
// pointer is unwrapped and wrapped again as in the other screen functions.
RegionPtr BitmapToRegion(PixmapPtr pPixmap) {
    ScreenPtr pScreen = pPixmap->drawable.pScreen;
    ExaScreenPrivate* pExaScr = ExaGetScreenPriv(pScreen);
    exaPrepareAccess(&pPixmap->drawable, EXA_PREPARE_SRC);
    pScreen->BitmapToRegion = pExaScr->SavedBitmapToRegion;
    RegionPtr pRet = pScreen->BitmapToRegion(pPixmap);
    pExaScr->SavedBitmapToRegion = pScreen->BitmapToRegion;
    pScreen->BitmapToRegion = BitmapToRegion;
    exaFinishAccess(&pPixmap->drawable, EXA_PREPARE_SRC);
    return pRet;
}

}  // namespace

// The GC operations of every GC on an EXA screen.
extern "C" const GCOps exaOpsTable = {
    FillSpans,
    ExaFallbackSetSpans,
    PutImage,
    CopyArea,
    CopyPlane,
    PolyPoint,
    Polylines,
    PolySegment,
    miPolyRectangle,
    ExaFallbackPolyArc,
    miFillPolygon,
    PolyFillRect,
    miPolyFillArc,
    miPolyText8,
    miPolyText16,
    miImageText8,
    miImageText16,
    ExaFallbackImageGlyphBlt,
    ExaFallbackPolyGlyphBlt,
    ExaFallbackPushPixels,
};
// Gives the one table a second name that is visible outside the module. Code in here uses
// exaOpsTable, so its references do not depend on which exaOps symbol the loader finds first when
// another EXA is present.
extern "C" __attribute__((visibility("default"), alias("exaOpsTable"))) const GCOps exaOps;

Bool exaFillRegionSolid(DrawablePtr pDrawable, RegionPtr pRegion, Pixel pixel, CARD32 planemask, CARD32 alu,
                        int clientClipType) {
    ScreenPtr pScreen = pDrawable->pScreen;
    ExaScreenPrivate* pExaScr = ExaGetScreenPriv(pScreen);
    PixmapPtr pPixmap = exaGetDrawablePixmap(pDrawable);
    ExaPixmapPrivate* pExaPixmap = ExaGetPixmapPriv(pPixmap);
    int iXoff, iYoff;
    exaGetDrawableDeltas(pDrawable, pPixmap, &iXoff, &iYoff);
    // The caller's region is moved to pixmap coordinates in place, which is why the Solid calls
    // add no offset. There is a single exit, and the shift is undone there on success and failure
    // alike; an early return would hand back a displaced region.
    RegionTranslate(pRegion, iXoff, iYoff);
    Bool bRet = FALSE;
    if (pExaPixmap != nullptr && !pExaPixmap->accelBlocked && !pExaScr->offscreenSwappedOut) {
        // The region is passed to migration only if the fill replaces each pixel in it: the
        // operation ignores the destination, all planes are written and no client clip is set.
        // Otherwise old contents still matter and null is passed.
        const bool bWhole =
            CopyFamily(static_cast<int>(alu)) && clientClipType == CT_NONE && SolidPlaneMask(pDrawable, planemask);
        MigrateDest(pExaScr, pPixmap, bWhole ? pRegion : nullptr);
        if (exaPixmapHasGpuCopy(pPixmap) &&
            pExaScr->info->PrepareSolid(pPixmap, static_cast<int>(alu), planemask, pixel)) {
            const int n = RegionNumRects(pRegion);
            const BoxRec* pBox = RegionRects(pRegion);
            for (int i = 0; i < n; ++i) pExaScr->info->Solid(pPixmap, pBox[i].x1, pBox[i].y1, pBox[i].x2, pBox[i].y2);
            pExaScr->info->DoneSolid(pPixmap);
            exaMarkQueuedWork(pScreen);
            if (pExaPixmap->damage != nullptr && pExaPixmap->sysData != nullptr && pDrawable->type == DRAWABLE_PIXMAP &&
                pDrawable->width == 1 && pDrawable->height == 1 && pDrawable->bitsPerPixel != 24) {
                switch (pDrawable->bitsPerPixel) {
                case 32: *reinterpret_cast<CARD32*>(pExaPixmap->sysData) = static_cast<CARD32>(pixel); break;
                case 16: *reinterpret_cast<CARD16*>(pExaPixmap->sysData) = static_cast<CARD16>(pixel); break;
                case 8: *pExaPixmap->sysData = static_cast<CARD8>(pixel); break;
                default: break;
                }
                RegionUnion(&pExaPixmap->validSys, &pExaPixmap->validSys, pRegion);
            }
            bRet = TRUE;
        }
    }
    RegionTranslate(pRegion, -iXoff, -iYoff);
    return bRet;
}

// Tiles a region in two stages. The first copies from the tile pixmap; for GXcopy it draws at most
// one tile's area per box, and the second stage spreads that by copying within the destination.
// Other operations are tiled fully in the first stage, since their result depends on the
// destination or differs from the tile and cannot serve as a source.
Bool exaFillRegionTiled(DrawablePtr pDrawable, RegionPtr pRegion, PixmapPtr pTile, DDXPointPtr pPatOrg,
                        CARD32 planemask, CARD32 alu, int clientClipType) {
    ScreenPtr pScreen = pDrawable->pScreen;
    ExaScreenPrivate* pExaScr = ExaGetScreenPriv(pScreen);
    PixmapPtr pPixmap = exaGetDrawablePixmap(pDrawable);
    ExaPixmapPrivate* pExaPixmap = ExaGetPixmapPriv(pPixmap);
    ExaPixmapPrivate* pExaTile = ExaGetPixmapPriv(pTile);
    const int iTileW = pTile->drawable.width, iTileH = pTile->drawable.height;
    // A 1 x 1 tile of the drawable's depth and 8, 16 or 32 bits is a solid
    // fill of its pixel; other tiles take the general path.
    if (iTileW == 1 && iTileH == 1 && pTile->drawable.depth == pDrawable->depth &&
        (pTile->drawable.bitsPerPixel == 8 || pTile->drawable.bitsPerPixel == 16 || pTile->drawable.bitsPerPixel == 32))
        return exaFillRegionSolid(pDrawable, pRegion, exaGetPixmapFirstPixel(pTile), planemask, alu, clientClipType);
    if (pExaPixmap == nullptr || pExaTile == nullptr || pExaPixmap->accelBlocked || pExaTile->accelBlocked ||
        pExaScr->offscreenSwappedOut || iTileW == 0 || iTileH == 0)
        return FALSE;
    const bool bWhole =
        CopyFamily(static_cast<int>(alu)) && clientClipType == CT_NONE && SolidPlaneMask(pDrawable, planemask);
    // Both pixmaps go into a single request, because the copy needs the two of them in video
    // memory at the same time. Whether that worked is checked afterwards for each.
    if (pExaScr->doMigration != nullptr) {
        ExaMigrationEntry aoEntries[2] = {{TRUE, FALSE, pPixmap, bWhole ? pRegion : nullptr},
                                          {FALSE, TRUE, pTile, nullptr}};
        exaDoMigration(aoEntries, 2, TRUE);
    }
    int iXoff, iYoff;
    PixmapPtr pOff = exaGetOffscreenPixmap(pDrawable, &iXoff, &iYoff);
    if (pOff == nullptr || !exaPixmapHasGpuCopy(pTile)) return FALSE;
    if (!pExaScr->info->PrepareCopy(pTile, pOff, 1, 1, static_cast<int>(alu), planemask)) return FALSE;

    RegionTranslate(pRegion, iXoff, iYoff);
    const int n = RegionNumRects(pRegion);
    const BoxRec* pBox = RegionRects(pRegion);
    const bool bCopy = alu == GXcopy;
    bool bMoreThanATile = false;
    for (int i = 0; i < n; ++i) {
        const int iW = pBox[i].x2 - pBox[i].x1, iH = pBox[i].y2 - pBox[i].y1;
        int iDstY = pBox[i].y1;
        // Finds the tile row that belongs to the box's first row, measured from the pattern
        // origin. The remainder is negative for a box left of or above the origin, so one tile
        // size is added: with a tile of 16 and a distance of -5, the remainder -5 becomes 11.
        int iTileY = (iDstY - iYoff - pDrawable->y - pPatOrg->y) % iTileH;
        if (iTileY < 0) iTileY += iTileH;
        int iLeftH = bCopy ? min(iH, iTileH) : iH;
        if (iW > iTileW || iH > iTileH) bMoreThanATile = true;
        while (iLeftH > 0) {
            const int iRows = min(iTileH - iTileY, iLeftH);
            int iDstX = pBox[i].x1;
            int iTileX = (iDstX - iXoff - pDrawable->x - pPatOrg->x) % iTileW;
            if (iTileX < 0) iTileX += iTileW;
            int iLeftW = bCopy ? min(iW, iTileW) : iW;
            while (iLeftW > 0) {
                // Copies up to the tile's edge and then starts again at tile column 0. Beginning
                // at column 11 of a 16 wide tile, a 16 wide piece takes 5 columns first and the
                // other 11 in the next round.
                const int iCols = min(iTileW - iTileX, iLeftW);
                pExaScr->info->Copy(pOff, iTileX, iTileY, iDstX, iDstY, iCols, iRows);
                iDstX += iCols;
                iLeftW -= iCols;
                iTileX = 0;
            }
            iDstY += iRows;
            iLeftH -= iRows;
            iTileY = 0;
        }
    }
    pExaScr->info->DoneCopy(pOff);

    Bool bRet = TRUE;
    if (bCopy && bMoreThanATile) {
        if (!pExaScr->info->PrepareCopy(pOff, pOff, 1, 1, GXcopy, planemask)) {
            bRet = FALSE;
        } else {
            for (int i = 0; i < n; ++i) {
                const int iW = pBox[i].x2 - pBox[i].x1, iH = pBox[i].y2 - pBox[i].y1;
                // The finished part is a whole number of tiles until the last step, so a copy
                // placed right after it continues the pattern in phase. Each step is no longer
                // than the finished part, so source and target do not overlap. A width of 100 with
                // a tile of 16 grows 16, 32, 64, 100 in three copies.
                int iDoneW = min(iW, iTileW), iDoneH = min(iH, iTileH);
                // Double the drawn part to the right, one tile row high.
                while (iDoneW < iW) {
                    const int iStep = min(iDoneW, iW - iDoneW);
                    pExaScr->info->Copy(pOff, pBox[i].x1, pBox[i].y1, pBox[i].x1 + iDoneW, pBox[i].y1, iStep, iDoneH);
                    iDoneW += iStep;
                }
                // Then downwards with the full width.
                while (iDoneH < iH) {
                    const int iStep = min(iDoneH, iH - iDoneH);
                    pExaScr->info->Copy(pOff, pBox[i].x1, pBox[i].y1, pBox[i].x1, pBox[i].y1 + iDoneH, iW, iStep);
                    iDoneH += iStep;
                }
            }
            pExaScr->info->DoneCopy(pOff);
        }
    }
    if (bRet) exaMarkQueuedWork(pScreen);
    RegionTranslate(pRegion, -iXoff, -iYoff);
    return bRet;
}

namespace {

// For engines that copy only with equal x and y directions: each box is
// copied whole when its source and destination rows differ (the y direction
// decides), else row by row (the x direction decides). The copy is prepared
// again only when the direction changes.
Bool CopyInOneDirection(ExaDriverRec* pInfo, DrawablePtr pSrcDrawable, DrawablePtr pDstDrawable, BoxPtr pBox, int nbox,
                        int dx, int dy, int iAlu, Pixel uiPlanes) {
    int iSrcX, iSrcY, iDstX, iDstY;
    PixmapPtr pSrc = exaGetOffscreenPixmap(pSrcDrawable, &iSrcX, &iSrcY);
    PixmapPtr pDst = exaGetOffscreenPixmap(pDstDrawable, &iDstX, &iDstY);
    if (pSrc == nullptr || pDst == nullptr) return FALSE;
    int iDir = 0;
    // Switches the prepared direction only when it differs from the current one. The open copy is
    // finished before another is prepared, and iDir returns to 0 in between, so a failed
    // PrepareCopy is never followed by a DoneCopy.
    auto Direction = [&](int iWant) {
        if (iDir == iWant) return true;
        if (iDir != 0) pInfo->DoneCopy(pDst);
        iDir = 0;
        if (!pInfo->PrepareCopy(pSrc, pDst, iWant, iWant, iAlu, uiPlanes)) return false;
        iDir = iWant;
        return true;
    };
    for (int i = 0; i < nbox; ++i) {
        const BoxRec& b = pBox[i];
        const int w = b.x2 - b.x1, h = b.y2 - b.y1;
        const int sx = b.x1 + dx + iSrcX, sy = b.y1 + dy + iSrcY, tx = b.x1 + iDstX, ty = b.y1 + iDstY;
        if (sy != ty) {
            // The caller comes here only when reverse and upsidedown differ. With the flags
            // miCopyRegion sets, dx >= 0 then means upsidedown, so rows go bottom to top;
            // otherwise they go top to bottom. The x direction is free because source and
            // destination rows are not the same.
            if (!Direction(dx >= 0 ? -1 : 1)) return FALSE;
            pInfo->Copy(pDst, sx, sy, tx, ty, w, h);
        } else if (dx >= 0) {
            if (!Direction(1)) return FALSE;
            for (int r = h - 1; r >= 0; --r) pInfo->Copy(pDst, sx, sy + r, tx, ty + r, w, 1);
        } else {
            if (!Direction(-1)) return FALSE;
            for (int r = 0; r < h; ++r) pInfo->Copy(pDst, sx, sy + r, tx, ty + r, w, 1);
        }
    }
    if (iDir != 0) pInfo->DoneCopy(pDst);
    return TRUE;
}

}  // namespace

// Copies boxes with the driver, either within video memory or as an upload from the source's
// system copy. Returns FALSE when the caller has to copy in software. Boxes are in destination
// space; adding dx and dy leads to the source, and the drawable deltas lead on to the pixmaps.
Bool exaHWCopyNtoN(DrawablePtr pSrcDrawable, DrawablePtr pDstDrawable, GCPtr pGC, BoxPtr pBox, int nbox, int dx, int dy,
                   Bool reverse, Bool upsidedown) {
    if (nbox == 0) return TRUE;
    ScreenPtr pScreen = pDstDrawable->pScreen;
    ExaScreenPrivate* pExaScr = ExaGetScreenPriv(pScreen);
    PixmapPtr pSrcPix = exaGetDrawablePixmap(pSrcDrawable);
    PixmapPtr pDstPix = exaGetDrawablePixmap(pDstDrawable);
    ExaPixmapPrivate* pSrcExa = ExaGetPixmapPriv(pSrcPix);
    ExaPixmapPrivate* pDstExa = ExaGetPixmapPriv(pDstPix);
    if (pSrcExa == nullptr || pDstExa == nullptr) return FALSE;
    int iSrcX, iSrcY, iDstX, iDstY;
    exaGetDrawableDeltas(pSrcDrawable, pSrcPix, &iSrcX, &iSrcY);
    exaGetDrawableDeltas(pDstDrawable, pDstPix, &iDstX, &iDstY);

    RegionPtr pSrcRegion = nullptr, pDstRegion = nullptr;
    xRectangle* pRects = static_cast<xRectangle*>(malloc(sizeof(xRectangle) * static_cast<size_t>(nbox)));
    if (pRects != nullptr) {
        for (int i = 0; i < nbox; ++i) {
            pRects[i].x = static_cast<INT16>(pBox[i].x1 + dx + iSrcX);
            pRects[i].y = static_cast<INT16>(pBox[i].y1 + dy + iSrcY);
            pRects[i].width = static_cast<CARD16>(pBox[i].x2 - pBox[i].x1);
            pRects[i].height = static_cast<CARD16>(pBox[i].y2 - pBox[i].y1);
        }
        // miCopyRegion reorders boxes for overlapping copies, so the banded order is claimed only
        // where it leaves them alone. A false claim would make RegionFromRects build an invalid
        // region, whereas CT_UNSORTED merely costs a sort.
        const bool bBanded = nbox == 1 || (dx > 0 && dy > 0) ||
                             (pSrcDrawable != pDstDrawable &&
                              !(pSrcDrawable->type == DRAWABLE_WINDOW && pDstDrawable->type == DRAWABLE_WINDOW));
        pSrcRegion = RegionFromRects(nbox, pRects, bBanded ? CT_YXBANDED : CT_UNSORTED);
        free(pRects);
        if (pSrcRegion != nullptr &&
            (pGC == nullptr || (CopyFamily(pGC->alu) && pGC->fillStyle != FillStippled && pGC->clientClip == nullptr &&
                                SolidPlaneMask(pDstDrawable, pGC->planemask)))) {
            pDstRegion = RegionCreate(nullptr, 0);
            RegionCopy(pDstRegion, pSrcRegion);
            // Shifts the source region onto the destination: it was built with dx and iSrcX added,
            // so these are taken off and iDstX is added. The destination region exists only if the
            // copy overwrites all of it; otherwise the migration entry carries null.
            RegionTranslate(pDstRegion, iDstX - dx - iSrcX, iDstY - dy - iSrcY);
        }
    }

    Bool bRet = FALSE;
    auto Reaches = [&](int iX, int iY) {
        for (int i = 0; i < nbox; ++i)
            if (pBox[i].x2 + iX > pExaScr->info->maxX || pBox[i].y2 + iY > pExaScr->info->maxY) return true;
        return false;
    };
    // A pitch block on either pixmap rules the driver out. Other blocks matter only if a box
    // reaches beyond the engine's limits: with a maxX of 4096, a pixmap 5000 wide can still be
    // copied while all boxes end at 4096 or before.
    const unsigned uiAny = pSrcExa->accelBlocked | pDstExa->accelBlocked;
    if (uiAny & EXA_RANGE_PITCH) goto done;
    if (uiAny && (Reaches(dx + iSrcX, dy + iSrcY) || Reaches(iDstX, iDstY))) goto done;
    {
        // The inner block keeps the initialised variables out of the scope of the label, since C++
        // does not allow a goto to jump forward past an initialisation into their scope.
        if (pExaScr->doMigration != nullptr) {
            ExaMigrationEntry aoEntries[2] = {{TRUE, FALSE, pDstPix, pDstRegion}, {FALSE, TRUE, pSrcPix, pSrcRegion}};
            exaDoMigration(aoEntries, 2, TRUE);
        }
        const int iAlu = pGC != nullptr ? pGC->alu : GXcopy;
        const Pixel uiPlanes = pGC != nullptr ? pGC->planemask : FB_ALLONES;
        // Such an engine can only copy with equal x and y directions, so mixed directions need the
        // helper. Equal flags go through the normal path below.
        if ((pExaScr->info->flags & EXA_TWO_BITBLT_DIRECTIONS) && reverse != upsidedown) {
            bRet = CopyInOneDirection(pExaScr->info, pSrcDrawable, pDstDrawable, pBox, nbox, dx, dy, iAlu, uiPlanes);
            goto done;
        }
        PixmapPtr pDstOff = exaPixmapHasGpuCopy(pDstPix) ? pDstPix : nullptr;
        if (pDstOff == nullptr) goto done;
        if (exaPixmapHasGpuCopy(pSrcPix)) {
            if (!pExaScr->info->PrepareCopy(pSrcPix, pDstPix, reverse ? -1 : 1, upsidedown ? -1 : 1, iAlu, uiPlanes))
                goto done;
            for (int i = 0; i < nbox; ++i)
                pExaScr->info->Copy(pDstPix, pBox[i].x1 + dx + iSrcX, pBox[i].y1 + dy + iSrcY, pBox[i].x1 + iDstX,
                                    pBox[i].y1 + iDstY, pBox[i].x2 - pBox[i].x1, pBox[i].y2 - pBox[i].y1);
            pExaScr->info->DoneCopy(pDstPix);
            bRet = TRUE;
        } else if (pExaScr->info->UploadToScreen != nullptr &&
                   pSrcDrawable->bitsPerPixel == pDstDrawable->bitsPerPixel && pSrcDrawable->bitsPerPixel >= 8 &&
                   (pGC == nullptr || (pGC->alu == GXcopy && SolidPlaneMask(pDstDrawable, pGC->planemask)))) {
            // The source has no copy in video memory, so its pixels are uploaded straight from
            // system memory. An upload can neither combine nor convert, hence the demand for equal
            // pixel sizes, plain copy and all planes. The loop stops at the first box the hook
            // refuses.
            const int iBytes = pSrcDrawable->bitsPerPixel / 8;
            bRet = TRUE;
            for (int i = 0; i < nbox && bRet; ++i) {
                char* pSrc = reinterpret_cast<char*>(pSrcExa->sysData) + (pBox[i].y1 + dy + iSrcY) * pSrcExa->sysPitch +
                             (pBox[i].x1 + dx + iSrcX) * iBytes;
                bRet = pExaScr->info->UploadToScreen(pDstPix, pBox[i].x1 + iDstX, pBox[i].y1 + iDstY,
                                                     pBox[i].x2 - pBox[i].x1, pBox[i].y2 - pBox[i].y1, pSrc,
                                                     pSrcExa->sysPitch);
            }
        }
    }
done:
    if (pSrcRegion != nullptr) RegionDestroy(pSrcRegion);
    if (pDstRegion != nullptr) RegionDestroy(pDstRegion);
    if (bRet) exaMarkQueuedWork(pScreen);
    return bRet;
}

void exaCopyNtoN(DrawablePtr pSrcDrawable, DrawablePtr pDstDrawable, GCPtr pGC, BoxPtr pBox, int nbox, int dx, int dy,
                 Bool reverse, Bool upsidedown, Pixel, void*) {
    ExaScreenPrivate* pExaScr = ExaGetScreenPriv(pDstDrawable->pScreen);
    // Once one batch of a window move has been refused, the rest are skipped, as CopyWindow redoes
    // the entire move in software.
    if (pExaScr->fallbackFlags & EXA_FALLBACK_COPYWINDOW) return;
    if (exaHWCopyNtoN(pSrcDrawable, pDstDrawable, pGC, pBox, nbox, dx, dy, reverse, upsidedown)) return;
    if (pExaScr->fallbackFlags & EXA_ACCEL_COPYWINDOW) {
        pExaScr->fallbackFlags |= EXA_FALLBACK_COPYWINDOW;
        return;
    }
    ExaFallbackCopyBoxes(pSrcDrawable, pDstDrawable, pGC, pBox, nbox, dx, dy);
}

// Saves each screen function before replacing it; the wrappers call through these saved pointers,
// so the order within each pair matters. GetSpans goes directly to its fallback and has no driver
// path.
Bool exaGcInit(ScreenPtr pScreen, ExaScreenPrivate* pExaScr) {
    pExaScr->SavedCreateGC = pScreen->CreateGC;
    pScreen->CreateGC = CreateGC;
    pExaScr->SavedGetImage = pScreen->GetImage;
    pScreen->GetImage = GetImage;
    pExaScr->SavedGetSpans = pScreen->GetSpans;
    pScreen->GetSpans = ExaFallbackGetSpans;
    pExaScr->SavedCopyWindow = pScreen->CopyWindow;
    pScreen->CopyWindow = CopyWindow;
    pExaScr->SavedChangeWindowAttributes = pScreen->ChangeWindowAttributes;
    pScreen->ChangeWindowAttributes = ChangeWindowAttributes;
    pExaScr->SavedBitmapToRegion = pScreen->BitmapToRegion;
    pScreen->BitmapToRegion = BitmapToRegion;
    return TRUE;
}

// Puts back the saved pointers, which the wrappers keep up to date after every call. Any layer
// that wrapped these functions later must have unwrapped already, or its hooks are lost here.
void exaGcFini(ScreenPtr pScreen, ExaScreenPrivate* pExaScr) {
    pScreen->CreateGC = pExaScr->SavedCreateGC;
    pScreen->GetImage = pExaScr->SavedGetImage;
    pScreen->GetSpans = pExaScr->SavedGetSpans;
    pScreen->CopyWindow = pExaScr->SavedCopyWindow;
    pScreen->ChangeWindowAttributes = pExaScr->SavedChangeWindowAttributes;
    pScreen->BitmapToRegion = pExaScr->SavedBitmapToRegion;
}
