// Render on an EXA screen: composites go to the driver's composite hooks
// when the pictures' pixmaps can live in video memory and the driver takes
// them; everything else runs in software on prepared pixmaps.
#include "Linux/xdrv/exa_for_xorg1.7.1/exa_unaccel.h"

namespace {

bool OpReadsDest(int iOp) { return iOp != PictOpClear && iOp != PictOpSrc; }

bool Blocked(PicturePtr pPicture) {
    if (pPicture == nullptr || pPicture->pDrawable == nullptr) return false;
    ExaPixmapPrivate* p = ExaGetPixmapPriv(exaGetDrawablePixmap(pPicture->pDrawable));
    return p == nullptr || p->accelBlocked != 0;
}

// 1 done, 0 a pixmap stayed without video copy, -1 the driver refused.
int TryAccelComposite(CARD8 op, PicturePtr pSrc, PicturePtr pMask, PicturePtr pDst, INT16 xSrc, INT16 ySrc, INT16 xMask,
                      INT16 yMask, INT16 xDst, INT16 yDst, CARD16 width, CARD16 height) {
    ScreenPtr pScreen = pDst->pDrawable->pScreen;
    ExaScreenPrivate* pExaScr = ExaGetScreenPriv(pScreen);
    ExaDriverRec* pInfo = pExaScr->info;
    if (pSrc->pDrawable == nullptr || Blocked(pDst) || Blocked(pSrc) || Blocked(pMask)) return -1;
    xDst = static_cast<INT16>(xDst + pDst->pDrawable->x);
    yDst = static_cast<INT16>(yDst + pDst->pDrawable->y);
    if (pMask != nullptr && pMask->pDrawable != nullptr) {
        xMask = static_cast<INT16>(xMask + pMask->pDrawable->x);
        yMask = static_cast<INT16>(yMask + pMask->pDrawable->y);
    }
    xSrc = static_cast<INT16>(xSrc + pSrc->pDrawable->x);
    ySrc = static_cast<INT16>(ySrc + pSrc->pDrawable->y);
    if (pInfo->CheckComposite != nullptr && !pInfo->CheckComposite(op, pSrc, pMask, pDst)) return -1;

    RegionRec oRegion;
    if (!miComputeCompositeRegion(&oRegion, pSrc, pMask, pDst, static_cast<INT16>(xSrc - pSrc->pDrawable->x),
                                  static_cast<INT16>(ySrc - pSrc->pDrawable->y),
                                  pMask != nullptr && pMask->pDrawable != nullptr ? static_cast<INT16>(xMask - pMask->pDrawable->x) : xMask,
                                  pMask != nullptr && pMask->pDrawable != nullptr ? static_cast<INT16>(yMask - pMask->pDrawable->y) : yMask,
                                  static_cast<INT16>(xDst - pDst->pDrawable->x), static_cast<INT16>(yDst - pDst->pDrawable->y),
                                  width, height))
        return 1;
    PixmapPtr pDstPix = exaGetDrawablePixmap(pDst->pDrawable);
    int iDstXoff, iDstYoff;
    exaGetDrawableDeltas(pDst->pDrawable, pDstPix, &iDstXoff, &iDstYoff);
    RegionTranslate(&oRegion, iDstXoff, iDstYoff);
    if (pExaScr->doMigration != nullptr) {
        ExaMigrationEntry aoEntries[3];
        int n = 0;
        aoEntries[n++] = {TRUE, OpReadsDest(op) ? TRUE : FALSE, pDstPix, OpReadsDest(op) ? nullptr : &oRegion};
        aoEntries[n++] = {FALSE, TRUE, exaGetDrawablePixmap(pSrc->pDrawable), nullptr};
        if (pMask != nullptr && pMask->pDrawable != nullptr)
            aoEntries[n++] = {FALSE, TRUE, exaGetDrawablePixmap(pMask->pDrawable), nullptr};
        exaDoMigration(aoEntries, n, TRUE);
    }
    int iSrcXoff, iSrcYoff, iMaskXoff = 0, iMaskYoff = 0;
    PixmapPtr pSrcPix = exaGetOffscreenPixmap(pSrc->pDrawable, &iSrcXoff, &iSrcYoff);
    PixmapPtr pMaskPix = nullptr;
    if (pMask != nullptr && pMask->pDrawable != nullptr) {
        pMaskPix = exaGetOffscreenPixmap(pMask->pDrawable, &iMaskXoff, &iMaskYoff);
        if (pMaskPix == nullptr) {
            RegionUninit(&oRegion);
            return 0;
        }
    }
    if (pSrcPix == nullptr || !exaPixmapHasGpuCopy(pDstPix)) {
        RegionUninit(&oRegion);
        return 0;
    }
    if (pInfo->PrepareComposite == nullptr || !pInfo->PrepareComposite(op, pSrc, pMask, pDst, pSrcPix, pMaskPix, pDstPix)) {
        RegionUninit(&oRegion);
        return -1;
    }
    const int iSrcDx = xSrc + iSrcXoff - xDst - iDstXoff, iSrcDy = ySrc + iSrcYoff - yDst - iDstYoff;
    const int iMaskDx = xMask + iMaskXoff - xDst - iDstXoff, iMaskDy = yMask + iMaskYoff - yDst - iDstYoff;
    const int n = RegionNumRects(&oRegion);
    const BoxRec* pBox = RegionRects(&oRegion);
    for (int i = 0; i < n; ++i)
        pInfo->Composite(pDstPix, pBox[i].x1 + iSrcDx, pBox[i].y1 + iSrcDy, pBox[i].x1 + iMaskDx, pBox[i].y1 + iMaskDy,
                         pBox[i].x1, pBox[i].y1, pBox[i].x2 - pBox[i].x1, pBox[i].y2 - pBox[i].y1);
    pInfo->DoneComposite(pDstPix);
    exaMarkQueuedWork(pScreen);
    RegionUninit(&oRegion);
    return 1;
}

bool InsideDrawable(PicturePtr pPicture, int x, int y, int w, int h) {
    return pPicture->pDrawable != nullptr && pPicture->transform == nullptr && x >= 0 && y >= 0 &&
           x + w <= pPicture->pDrawable->width && y + h <= pPicture->pDrawable->height;
}

bool HasAlphaMap(PicturePtr p) { return p != nullptr && p->alphaMap != nullptr; }

void RenderComposite(CARD8 op, PicturePtr pSrc, PicturePtr pMask, PicturePtr pDst, INT16 xSrc, INT16 ySrc, INT16 xMask,
                     INT16 yMask, INT16 xDst, INT16 yDst, CARD16 width, CARD16 height) {
    ScreenPtr pScreen = pDst->pDrawable->pScreen;
    ExaScreenPrivate* pExaScr = ExaGetScreenPriv(pScreen);
    ExaDriverRec* pInfo = pExaScr->info;
    const unsigned uiSrcRepeat = pSrc->repeat;
    const unsigned uiMaskRepeat = pMask != nullptr ? pMask->repeat : 0;
    if (!pExaScr->offscreenSwappedOut) {
        if (pSrc->repeat && InsideDrawable(pSrc, xSrc, ySrc, width, height)) pSrc->repeat = 0;
        if (pMask != nullptr && pMask->repeat && InsideDrawable(pMask, xMask, yMask, width, height)) pMask->repeat = 0;
        if (pInfo->PrepareComposite != nullptr && !HasAlphaMap(pSrc) && !HasAlphaMap(pMask) && !HasAlphaMap(pDst)) {
            const int iRet = TryAccelComposite(op, pSrc, pMask, pDst, xSrc, ySrc, xMask, yMask, xDst, yDst, width, height);
            bool bDone = iRet == 1;
            if (iRet == -1 && op == PictOpOver && pMask != nullptr && pMask->componentAlpha &&
                (pInfo->CheckComposite == nullptr ||
                 (pInfo->CheckComposite(PictOpOutReverse, pSrc, pMask, pDst) && pInfo->CheckComposite(PictOpAdd, pSrc, pMask, pDst)))) {
                RenderComposite(PictOpOutReverse, pSrc, pMask, pDst, xSrc, ySrc, xMask, yMask, xDst, yDst, width, height);
                RenderComposite(PictOpAdd, pSrc, pMask, pDst, xSrc, ySrc, xMask, yMask, xDst, yDst, width, height);
                bDone = true;
            }
            if (bDone) {
                pSrc->repeat = uiSrcRepeat;
                if (pMask != nullptr) pMask->repeat = uiMaskRepeat;
                return;
            }
        }
    }
    ExaFallbackComposite(op, pSrc, pMask, pDst, xSrc, ySrc, xMask, yMask, xDst, yDst, width, height);
    pSrc->repeat = uiSrcRepeat;
    if (pMask != nullptr) pMask->repeat = uiMaskRepeat;
}

// Trapezoids and triangles are rasterised by the server's software path on
// prepared pixmaps.
void RenderTrapezoids(CARD8 op, PicturePtr pSrc, PicturePtr pDst, PictFormatPtr maskFormat, INT16 xSrc, INT16 ySrc,
                      int ntrap, xTrapezoid* traps) {
    ScreenPtr pScreen = pDst->pDrawable->pScreen;
    PictureScreenPtr pPs = GetPictureScreen(pScreen);
    ExaScreenPrivate* pExaScr = ExaGetScreenPriv(pScreen);
    exaPrepareAccess(pDst->pDrawable, EXA_PREPARE_DEST);
    if (pSrc->pDrawable != nullptr) exaPrepareAccess(pSrc->pDrawable, EXA_PREPARE_SRC);
    pPs->Trapezoids = pExaScr->SavedTrapezoids;
    pPs->Trapezoids(op, pSrc, pDst, maskFormat, xSrc, ySrc, ntrap, traps);
    pExaScr->SavedTrapezoids = pPs->Trapezoids;
    pPs->Trapezoids = RenderTrapezoids;
    if (pSrc->pDrawable != nullptr) exaFinishAccess(pSrc->pDrawable, EXA_PREPARE_SRC);
    exaFinishAccess(pDst->pDrawable, EXA_PREPARE_DEST);
}

void RenderTriangles(CARD8 op, PicturePtr pSrc, PicturePtr pDst, PictFormatPtr maskFormat, INT16 xSrc, INT16 ySrc, int ntri,
                     xTriangle* tris) {
    ScreenPtr pScreen = pDst->pDrawable->pScreen;
    PictureScreenPtr pPs = GetPictureScreen(pScreen);
    ExaScreenPrivate* pExaScr = ExaGetScreenPriv(pScreen);
    exaPrepareAccess(pDst->pDrawable, EXA_PREPARE_DEST);
    if (pSrc->pDrawable != nullptr) exaPrepareAccess(pSrc->pDrawable, EXA_PREPARE_SRC);
    pPs->Triangles = pExaScr->SavedTriangles;
    pPs->Triangles(op, pSrc, pDst, maskFormat, xSrc, ySrc, ntri, tris);
    pExaScr->SavedTriangles = pPs->Triangles;
    pPs->Triangles = RenderTriangles;
    if (pSrc->pDrawable != nullptr) exaFinishAccess(pSrc->pDrawable, EXA_PREPARE_SRC);
    exaFinishAccess(pDst->pDrawable, EXA_PREPARE_DEST);
}

}  // namespace

Bool exaRenderInit(ScreenPtr pScreen, ExaScreenPrivate* pExaScr) {
    PictureScreenPtr pPs = GetPictureScreenIfSet(pScreen);
    if (pPs == nullptr) return TRUE;
    pExaScr->SavedComposite = pPs->Composite;
    pPs->Composite = RenderComposite;
    pExaScr->SavedTrapezoids = pPs->Trapezoids;
    pPs->Trapezoids = RenderTrapezoids;
    pExaScr->SavedTriangles = pPs->Triangles;
    pPs->Triangles = RenderTriangles;
    pExaScr->SavedAddTraps = pPs->AddTraps;
    pPs->AddTraps = ExaFallbackAddTraps;
    return TRUE;
}

void exaRenderFini(ScreenPtr pScreen, ExaScreenPrivate* pExaScr) {
    PictureScreenPtr pPs = GetPictureScreenIfSet(pScreen);
    if (pPs == nullptr) return;
    pPs->Composite = pExaScr->SavedComposite;
    pPs->Trapezoids = pExaScr->SavedTrapezoids;
    pPs->Triangles = pExaScr->SavedTriangles;
    pPs->AddTraps = pExaScr->SavedAddTraps;
}
