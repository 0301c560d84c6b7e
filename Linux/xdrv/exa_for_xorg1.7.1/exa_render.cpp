// Render on an EXA screen. Each request is tried, in this order, as a solid
// fill (a solid source), as a box copy or tiled fill (an untransformed source
// of a matching format), and through the driver's composite hooks (in two
// passes for component alpha when the driver takes only those); whatever the
// board cannot draw runs in software on prepared pixmaps.
#include "Linux/xdrv/exa_for_xorg1.7.1/exa_unaccel.h"

namespace {

// Outcomes of the attempts below, and they steer the caller. kDone also covers a request that
// clips to nothing. RenderComposite sends kNoGpuCopy from a copy straight to software, while
// kRefused lets it go on to the composite hooks or the two-pass split.
constexpr int kDone = 1, kNoGpuCopy = 0, kRefused = -1;

// A missing picture or one without a drawable blocks nothing. A drawable whose pixmap has no EXA
// private counts as blocked, as does one with any accelBlocked bit set.
bool Blocked(PicturePtr pPicture) {
    if (pPicture == nullptr || pPicture->pDrawable == nullptr) return false;
    ExaPixmapPrivate* p = ExaGetPixmapPriv(exaGetDrawablePixmap(pPicture->pDrawable));
    return p == nullptr || p->accelBlocked != 0;
}

// False for a null picture and for source-only pictures (solid fills, gradients), which carry no
// pixmap. Callers use it before they touch pDrawable.
bool HasDrawable(PicturePtr p) { return p != nullptr && p->pDrawable != nullptr; }
bool HasAlphaMap(PicturePtr p) { return p != nullptr && p->alphaMap != nullptr; }

// Alpha-only and colour formats; the others (indexed, grey, YUV) are not
// split into components here.
bool ColourOrAlphaType(PictFormatShort uiFormat) {
    const int iType = PICT_FORMAT_TYPE(uiFormat);
    return iType == PICT_TYPE_A || iType == PICT_TYPE_ARGB || iType == PICT_TYPE_ABGR || iType == PICT_TYPE_BGRA;
}
bool ColourType(PictFormatShort uiFormat) {
    const int iType = PICT_FORMAT_TYPE(uiFormat);
    return iType == PICT_TYPE_ARGB || iType == PICT_TYPE_ABGR || iType == PICT_TYPE_BGRA;
}
// Keeps the depth, type and colour widths and sets the alpha width to 0, so a8r8g8b8 becomes
// x8r8g8b8. TryCopyOrTile uses it to see whether two formats differ only in ignored alpha bits.
PictFormatShort WithoutAlpha(PictFormatShort uiFormat) {
    return static_cast<PictFormatShort>(PICT_FORMAT(PICT_FORMAT_BPP(uiFormat), PICT_FORMAT_TYPE(uiFormat), 0,
                                                    PICT_FORMAT_R(uiFormat), PICT_FORMAT_G(uiFormat),
                                                    PICT_FORMAT_B(uiFormat)));
}

// The request's coordinates moved onto the screen, and the composite region
// in destination-pixmap coordinates. False when nothing is drawn.
Bool CompositeRegion(RegionPtr pRegion, PicturePtr pSrc, PicturePtr pMask, PicturePtr pDst, INT16 xSrc, INT16 ySrc,
                     INT16 xMask, INT16 yMask, INT16 xDst, INT16 yDst, CARD16 width, CARD16 height) {
    // On false the callers return or skip the rectangle without RegionUninit. On true they own the
    // region and must uninit it on each path out.
    if (!miComputeCompositeRegion(pRegion, pSrc, pMask, pDst, xSrc, ySrc, xMask, yMask, xDst, yDst, width, height))
        return FALSE;
    PixmapPtr pDstPix = exaGetDrawablePixmap(pDst->pDrawable);
    int iXoff, iYoff;
    exaGetDrawableDeltas(pDst->pDrawable, pDstPix, &iXoff, &iYoff);
    // The driver hooks draw into the pixmap, not the window, so the screen-based region is shifted
    // by the drawable's offset within its pixmap.
    RegionTranslate(pRegion, iXoff, iYoff);
    return TRUE;
}

// Offers the destination first, then those of source and mask that have a pixmap, in one call, so
// that the migration code sees all the operands of the request together.
void MigrateForComposite(ExaScreenPrivate* pExaScr, CARD8 op, PixmapPtr pDstPix, RegionPtr pDstRegion, PicturePtr pSrc,
                         PicturePtr pMask) {
    if (pExaScr->doMigration == nullptr) return;
    ExaMigrationEntry aoEntries[3];
    int n = 0;
    const Bool bReads = exaOpReadsDest(op);
    // An operator that reads the destination makes it a source as well, and then no region is
    // given. Only Clear and Src, which overwrite, pass the region about to be drawn.
    aoEntries[n++] = {TRUE, bReads, pDstPix, bReads ? nullptr : pDstRegion};
    if (HasDrawable(pSrc)) aoEntries[n++] = {FALSE, TRUE, exaGetDrawablePixmap(pSrc->pDrawable), nullptr};
    if (HasDrawable(pMask)) aoEntries[n++] = {FALSE, TRUE, exaGetDrawablePixmap(pMask->pDrawable), nullptr};
    exaDoMigration(aoEntries, n, TRUE);
}

// One request through the driver's composite hooks: 1 done, 0 a pixmap
// stayed without video copy, -1 the driver refused.
int TryAccelComposite(CARD8 op, PicturePtr pSrc, PicturePtr pMask, PicturePtr pDst, INT16 xSrc, INT16 ySrc, INT16 xMask,
                      INT16 yMask, INT16 xDst, INT16 yDst, CARD16 width, CARD16 height) {
    ScreenPtr pScreen = pDst->pDrawable->pScreen;
    ExaScreenPrivate* pExaScr = ExaGetScreenPriv(pScreen);
    ExaDriverRec* pInfo = pExaScr->info;
    // The cheap refusals come first: nothing has been migrated or drawn yet, so the caller is free
    // to try another path.
    if (Blocked(pDst) || Blocked(pSrc) || Blocked(pMask)) return kRefused;
    if (pInfo->CheckComposite != nullptr && !pInfo->CheckComposite(op, pSrc, pMask, pDst)) return kRefused;

    RegionRec oRegion;
    // An empty region is a finished request; reporting a refusal here would send it through the
    // software path for nothing.
    if (!CompositeRegion(&oRegion, pSrc, pMask, pDst, xSrc, ySrc, xMask, yMask, xDst, yDst, width, height))
        return kDone;
    PixmapPtr pDstPix = exaGetDrawablePixmap(pDst->pDrawable);
    // Migration has to precede the exaGetOffscreenPixmap and exaPixmapHasGpuCopy calls below,
    // since those look at where the pixmaps are now.
    MigrateForComposite(pExaScr, op, pDstPix, &oRegion, pSrc, pMask);

    int iSrcXoff = 0, iSrcYoff = 0, iMaskXoff = 0, iMaskYoff = 0, iDstXoff, iDstYoff;
    exaGetDrawableDeltas(pDst->pDrawable, pDstPix, &iDstXoff, &iDstYoff);
    PixmapPtr pSrcPix = HasDrawable(pSrc) ? exaGetOffscreenPixmap(pSrc->pDrawable, &iSrcXoff, &iSrcYoff) : nullptr;
    PixmapPtr pMaskPix = HasDrawable(pMask) ? exaGetOffscreenPixmap(pMask->pDrawable, &iMaskXoff, &iMaskYoff) : nullptr;
    int iRet = kDone;
    // The test for a null pSrcPix also catches solid-fill and gradient sources, which have no
    // drawable, so the code below may dereference pSrc->pDrawable. A mask without a drawable is
    // let through, with a null pMaskPix for the driver.
    if (pSrcPix == nullptr || (HasDrawable(pMask) && pMaskPix == nullptr) || !exaPixmapHasGpuCopy(pDstPix)) {
        iRet = kNoGpuCopy;
    } else if (pInfo->PrepareComposite == nullptr ||
               !pInfo->PrepareComposite(op, pSrc, pMask, pDst, pSrcPix, pMaskPix, pDstPix)) {
        iRet = kRefused;
    } else {
        // Source and mask points of each box, from the region's pixmap
        // coordinates: position on the screen plus the pixmap offset.
        const int iDstX = xDst + pDst->pDrawable->x + iDstXoff, iDstY = yDst + pDst->pDrawable->y + iDstYoff;
        const int iSrcDx = xSrc + pSrc->pDrawable->x + iSrcXoff - iDstX;
        const int iSrcDy = ySrc + pSrc->pDrawable->y + iSrcYoff - iDstY;
        // A mask without a drawable has no origin or pixmap offset to add, only the request's own
        // mask point.
        const int iMaskDx = HasDrawable(pMask) ? xMask + pMask->pDrawable->x + iMaskXoff - iDstX : xMask - iDstX;
        const int iMaskDy = HasDrawable(pMask) ? yMask + pMask->pDrawable->y + iMaskYoff - iDstY : yMask - iDstY;
        const int n = RegionNumRects(&oRegion);
        const BoxRec* pBox = RegionRects(&oRegion);
        // One PrepareComposite serves all the clipped boxes. The hook takes a position with width
        // and height, unlike Solid, which takes two corners.
        for (int i = 0; i < n; ++i)
            pInfo->Composite(pDstPix, pBox[i].x1 + iSrcDx, pBox[i].y1 + iSrcDy, pBox[i].x1 + iMaskDx,
                             pBox[i].y1 + iMaskDy, pBox[i].x1, pBox[i].y1, pBox[i].x2 - pBox[i].x1,
                             pBox[i].y2 - pBox[i].y1);
        // DoneComposite pairs with the successful PrepareComposite and runs once after the last
        // box; the work is then marked as queued so that later CPU access can wait for it.
        pInfo->DoneComposite(pDstPix);
        exaMarkQueuedWork(pScreen);
    }
    RegionUninit(&oRegion);
    return iRet;
}

// A list of rectangles through the composite hooks, prepared once.
int TryAccelCompositeRects(CARD8 op, PicturePtr pSrc, PicturePtr pMask, PicturePtr pDst, int nrect,
                           ExaCompositeRectEntry* pRects) {
    // Each return other than kDone happens before the first Composite call, so after a failure the
    // destination is untouched and the caller can draw the whole list another way.
    ScreenPtr pScreen = pDst->pDrawable->pScreen;
    ExaScreenPrivate* pExaScr = ExaGetScreenPriv(pScreen);
    ExaDriverRec* pInfo = pExaScr->info;
    // PrepareComposite is tested up front because exaCompositeRectList calls in without checking
    // it, whereas here it is called unguarded further down.
    if (pInfo->PrepareComposite == nullptr || Blocked(pDst) || Blocked(pSrc) || Blocked(pMask)) return kRefused;
    if (pInfo->CheckComposite != nullptr && !pInfo->CheckComposite(op, pSrc, pMask, pDst)) return kRefused;
    PixmapPtr pDstPix = exaGetDrawablePixmap(pDst->pDrawable);
    if (pExaScr->doMigration != nullptr) {
        ExaMigrationEntry aoEntries[3];
        int n = 0;
        // The clipped regions are worked out per rectangle only after migration, so the
        // destination entry carries no region here.
        aoEntries[n++] = {TRUE, exaOpReadsDest(op), pDstPix, nullptr};
        if (HasDrawable(pSrc)) aoEntries[n++] = {FALSE, TRUE, exaGetDrawablePixmap(pSrc->pDrawable), nullptr};
        if (HasDrawable(pMask)) aoEntries[n++] = {FALSE, TRUE, exaGetDrawablePixmap(pMask->pDrawable), nullptr};
        exaDoMigration(aoEntries, n, TRUE);
    }
    int iDstXoff, iDstYoff, iSrcXoff = 0, iSrcYoff = 0, iMaskXoff = 0, iMaskYoff = 0;
    PixmapPtr pDstOff = exaGetOffscreenPixmap(pDst->pDrawable, &iDstXoff, &iDstYoff);
    PixmapPtr pSrcPix = HasDrawable(pSrc) ? exaGetOffscreenPixmap(pSrc->pDrawable, &iSrcXoff, &iSrcYoff) : nullptr;
    PixmapPtr pMaskPix = HasDrawable(pMask) ? exaGetOffscreenPixmap(pMask->pDrawable, &iMaskXoff, &iMaskYoff) : nullptr;
    if (pDstOff == nullptr || pSrcPix == nullptr || (HasDrawable(pMask) && pMaskPix == nullptr)) return kNoGpuCopy;
    // Once this succeeds there must be no early return before DoneComposite; the loop below only
    // skips rectangles.
    if (!pInfo->PrepareComposite(op, pSrc, pMask, pDst, pSrcPix, pMaskPix, pDstOff)) return kRefused;
    for (int r = 0; r < nrect; ++r) {
        const ExaCompositeRectEntry& e = pRects[r];
        RegionRec oRegion;
        // A rectangle clipped away entirely is skipped and the rest of the list goes on. Its
        // region needs no uninit, as nothing was handed over.
        if (!CompositeRegion(&oRegion, pSrc, pMask, pDst, e.xSrc, e.ySrc, e.xMask, e.yMask, e.xDst, e.yDst, e.width,
                             e.height))
            continue;
        // Same arithmetic as in TryAccelComposite, redone for each entry because each has its own
        // source, mask and destination points.
        const int iDstX = e.xDst + pDst->pDrawable->x + iDstXoff, iDstY = e.yDst + pDst->pDrawable->y + iDstYoff;
        const int iSrcDx = e.xSrc + pSrc->pDrawable->x + iSrcXoff - iDstX;
        const int iSrcDy = e.ySrc + pSrc->pDrawable->y + iSrcYoff - iDstY;
        const int iMaskDx = (HasDrawable(pMask) ? e.xMask + pMask->pDrawable->x + iMaskXoff : e.xMask) - iDstX;
        const int iMaskDy = (HasDrawable(pMask) ? e.yMask + pMask->pDrawable->y + iMaskYoff : e.yMask) - iDstY;
        const int n = RegionNumRects(&oRegion);
        const BoxRec* pBox = RegionRects(&oRegion);
        for (int i = 0; i < n; ++i)
            pInfo->Composite(pDstOff, pBox[i].x1 + iSrcDx, pBox[i].y1 + iSrcDy, pBox[i].x1 + iMaskDx,
                             pBox[i].y1 + iMaskDy, pBox[i].x1, pBox[i].y1, pBox[i].x2 - pBox[i].x1,
                             pBox[i].y2 - pBox[i].y1);
        RegionUninit(&oRegion);
    }
    pInfo->DoneComposite(pDstOff);
    exaMarkQueuedWork(pScreen);
    return kDone;
}

// A solid source (a repeating 1 x 1 pixmap or a solid-fill picture) as one
// fill of the composite region.
int TrySolidFill(PicturePtr pSrc, PicturePtr pDst, INT16 xSrc, INT16 ySrc, INT16 xDst, INT16 yDst, CARD16 width,
                 CARD16 height) {
    // Converts the one source pixel to the destination's format and fills with GXcopy. That
    // replaces the destination, so it is right only for Src, or for Over with a source that has no
    // alpha bits; RenderComposite checks this before calling.
    ScreenPtr pScreen = pDst->pDrawable->pScreen;
    ExaScreenPrivate* pExaScr = ExaGetScreenPriv(pScreen);
    PixmapPtr pDstPix = exaGetDrawablePixmap(pDst->pDrawable);
    ExaPixmapPrivate* pExaDst = ExaGetPixmapPriv(pDstPix);
    if (pExaDst == nullptr || pExaDst->accelBlocked) return kRefused;
    // Formats are checked before any pixel is read: a source of another
    // kind takes the general path.
    if (!ColourOrAlphaType(pSrc->format) || !ColourOrAlphaType(pDst->format)) return kRefused;
    RegionRec oRegion;
    if (!CompositeRegion(&oRegion, pSrc, nullptr, pDst, xSrc, ySrc, 0, 0, xDst, yDst, width, height)) return kDone;
    CARD32 uiPixel;
    // A drawable yields its stored pixel in its own format. A solid-fill picture yields its colour
    // field, which exaGetRGBAFromPixel reads as a8r8g8b8 when there is no pFormat.
    if (pSrc->pDrawable != nullptr)
        uiPixel = exaGetPixmapFirstPixel(exaGetDrawablePixmap(pSrc->pDrawable));
    else
        uiPixel = pSrc->pSourcePict->solidFill.color;
    CARD16 r, g, b, a;
    // The pixel goes through 16-bit components: a 5-bit red of 31 widens to 0xFFFF and becomes
    // 0xFF in an 8-bit field. A source without alpha comes out opaque.
    if (!exaGetRGBAFromPixel(uiPixel, &r, &g, &b, &a, pSrc->pFormat, pSrc->format) ||
        !exaGetPixelFromRGBA(&uiPixel, r, g, b, a, pDst->pFormat)) {
        RegionUninit(&oRegion);
        return kRefused;
    }
    if (pExaScr->doMigration != nullptr) {
        // The fill overwrites all planes, so the destination is not a source and only the region
        // to be filled matters.
        ExaMigrationEntry oEntry = {TRUE, FALSE, pDstPix, &oRegion};
        exaDoMigration(&oEntry, 1, TRUE);
    }
    int iRet = kNoGpuCopy;
    // A pixmap without a video copy and a refusal by PrepareSolid both leave kNoGpuCopy; the
    // caller treats either one as a refusal and goes on to the composite hooks.
    if (exaPixmapHasGpuCopy(pDstPix) && pExaScr->info->PrepareSolid(pDstPix, GXcopy, 0xFFFFFFFF, uiPixel)) {
        const int n = RegionNumRects(&oRegion);
        const BoxRec* pBox = RegionRects(&oRegion);
        for (int i = 0; i < n; ++i) pExaScr->info->Solid(pDstPix, pBox[i].x1, pBox[i].y1, pBox[i].x2, pBox[i].y2);
        pExaScr->info->DoneSolid(pDstPix);
        exaMarkQueuedWork(pScreen);
        iRet = kDone;
    }
    RegionUninit(&oRegion);
    return iRet;
}

// The rectangle lies inside the untransformed drawable, so repeating it
// changes nothing.
bool InsideDrawable(PicturePtr pPicture, int x, int y, int w, int h) {
    // Coordinates are relative to the drawable and the far edge is exclusive: in a 64-pixel-wide
    // drawable, x 60 with width 4 is inside and width 5 is not. A transform fails the test, since
    // the pixels read would then lie elsewhere.
    return pPicture->pDrawable != nullptr && pPicture->transform == nullptr && x >= 0 && y >= 0 &&
           x + w <= pPicture->pDrawable->width && y + h <= pPicture->pDrawable->height;
}

bool SolidSource(PicturePtr pSrc) {
    // Among source-only pictures a solid fill qualifies; gradients do not.
    if (pSrc->pDrawable == nullptr)
        return pSrc->pSourcePict != nullptr && pSrc->pSourcePict->type == SourcePictTypeSolidFill;
    // Only pixmaps of 8, 16 and 32 bits per pixel give their first pixel; a
    // 1 x 1 source of another size takes the general path.
    const int iBpp = pSrc->pDrawable->bitsPerPixel;
    // The repeat flag matters because a 1 x 1 pixmap gives one colour everywhere only when it
    // repeats. RenderComposite may already have cleared it: a 1 x 1 request at source 0,0 lies
    // inside the drawable, so it is drawn as a copy instead of a fill.
    return pSrc->pDrawable->width == 1 && pSrc->pDrawable->height == 1 && pSrc->repeat &&
           (iBpp == 8 || iBpp == 16 || iBpp == 32);
}

// Untransformed sources whose pixels the destination takes as they are:
// box copies, or tiled fills for a repeating source. 1 done, 0 fall back, -1
// try the composite hooks.
int TryCopyOrTile(CARD8 op, PicturePtr pSrc, PicturePtr pDst, INT16 xSrc, INT16 ySrc, INT16 xDst, INT16 yDst,
                  CARD16 width, CARD16 height) {
    ExaDriverRec* pInfo = ExaGetScreenPriv(pDst->pDrawable->pScreen)->info;
    if (pSrc->pDrawable == nullptr || pSrc->transform != nullptr) return kRefused;
    // Src may drop alpha, as from a8r8g8b8 to x8r8g8b8, where the top bits are ignored. The
    // reverse is not accepted, because the destination's alpha would have to be set to opaque and
    // a plain copy cannot do that.
    const bool bSrcOp =
        op == PictOpSrc && (pSrc->format == pDst->format || (ColourType(pSrc->format) && ColourType(pDst->format) &&
                                                             pDst->format == WithoutAlpha(pSrc->format)));
    // Over from a source without alpha is Src; the destination must take
    // the source's bits as they are.
    const bool bOverOp = op == PictOpOver && pSrc->format == pDst->format;
    if (!bSrcOp && !bOverOp) return kRefused;
    // A rectangle reaching past a non-repeating source must not be copied, because Render reads
    // the pixels outside as transparent. Such a request falls through to kRefused.
    if (!pSrc->repeat && InsideDrawable(pSrc, xSrc, ySrc, width, height)) {
        RegionRec oRegion;
        // The region stays in screen coordinates here, as exaHWCopyNtoN is given drawables and not
        // pixmaps.
        if (!miComputeCompositeRegion(&oRegion, pSrc, nullptr, pDst, xSrc, ySrc, 0, 0, xDst, yDst, width, height))
            return kDone;
        // Offset from a destination point to its source point. With both drawables at 0, xSrc 5
        // and xDst 20 give dx = -15, so destination x 20 reads source x 5.
        const int dx = xSrc + pSrc->pDrawable->x - (xDst + pDst->pDrawable->x);
        const int dy = ySrc + pSrc->pDrawable->y - (yDst + pDst->pDrawable->y);
        const Bool bOk = exaHWCopyNtoN(pSrc->pDrawable, pDst->pDrawable, nullptr, RegionRects(&oRegion),
                                       RegionNumRects(&oRegion), dx, dy, FALSE, FALSE);
        RegionUninit(&oRegion);
        // A failed copy returns kNoGpuCopy, which makes RenderComposite use software at once
        // without trying the composite hooks.
        return bOk ? kDone : kNoGpuCopy;
    }
    // Only the plain repeat matches the way a tile wraps; reflecting or padding does not. The
    // drawable must be a pixmap because it is cast to PixmapPtr for the fill below.
    if (pSrc->repeat && pSrc->repeatType == RepeatNormal && pSrc->pDrawable->type == DRAWABLE_PIXMAP) {
        // The composite hooks get the first try at a repeating source, and the tiled fill follows
        // only if they did not finish the request.
        if (pInfo->PrepareComposite != nullptr &&
            TryAccelComposite(op, pSrc, nullptr, pDst, xSrc, ySrc, 0, 0, xDst, yDst, width, height) == kDone)
            return kDone;
        RegionRec oRegion;
        if (!miComputeCompositeRegion(&oRegion, pSrc, nullptr, pDst, xSrc, ySrc, 0, 0, xDst, yDst, width, height))
            return kDone;
        // Places the tile so that destination xDst shows source xSrc: with xDst 100 and xSrc 3 the
        // origin is 97, and pixel 100 falls on tile column 3.
        DDXPointRec oPatOrg = {static_cast<short>(xDst - xSrc), static_cast<short>(yDst - ySrc)};
        const Bool bOk = exaFillRegionTiled(pDst->pDrawable, &oRegion, reinterpret_cast<PixmapPtr>(pSrc->pDrawable),
                                            &oPatOrg, FB_ALLONES, GXcopy, CT_NONE);
        RegionUninit(&oRegion);
        if (bOk) return kDone;
    }
    return kRefused;
}

// Both operators are asked about before either is drawn, since the first pass changes the
// destination for good. A driver without CheckComposite counts as accepting, and its
// PrepareComposite can still refuse later.
bool BothPassesAccepted(ExaDriverRec* pInfo, PicturePtr pSrc, PicturePtr pMask, PicturePtr pDst) {
    return pInfo->CheckComposite == nullptr || (pInfo->CheckComposite(PictOpOutReverse, pSrc, pMask, pDst) &&
                                                pInfo->CheckComposite(PictOpAdd, pSrc, pMask, pDst));
}

// Takes the cheapest path that fits and ends in ExaFallbackComposite if none does. It may clear
// the repeat flags of the caller's pictures while it works, so each way out after that has to run
// Restore.
void RenderComposite(CARD8 op, PicturePtr pSrc, PicturePtr pMask, PicturePtr pDst, INT16 xSrc, INT16 ySrc, INT16 xMask,
                     INT16 yMask, INT16 xDst, INT16 yDst, CARD16 width, CARD16 height) {
    ExaScreenPrivate* pExaScr = ExaGetScreenPriv(pDst->pDrawable->pScreen);
    ExaDriverRec* pInfo = pExaScr->info;
    const unsigned uiSrcRepeat = pSrc->repeat;
    const unsigned uiMaskRepeat = pMask != nullptr ? pMask->repeat : 0;
    auto Restore = [&] {
        pSrc->repeat = uiSrcRepeat;
        if (pMask != nullptr) pMask->repeat = uiMaskRepeat;
    };
    // While the offscreen area is swapped out no accelerated path is tried, and the request goes
    // directly to software.
    if (!pExaScr->offscreenSwappedOut) {
        // A repeat that never comes into play is switched off, which lets the copy path take the
        // source and lets the driver see an ordinary picture.
        if (pSrc->repeat && InsideDrawable(pSrc, xSrc, ySrc, width, height)) pSrc->repeat = 0;
        // Over with a source that has no alpha bits covers the destination completely, so it is
        // handled like Src. A mask or an alpha map would make the result depend on more than the
        // source pixels, which rules out fills and copies.
        if (pMask == nullptr && !HasAlphaMap(pSrc) && !HasAlphaMap(pDst) &&
            (op == PictOpSrc || (op == PictOpOver && PICT_FORMAT_A(pSrc->format) == 0))) {
            int iRet = kRefused;
            // A solid fill that fails for whatever reason becomes kRefused, so the composite hooks
            // still get a try.
            if (SolidSource(pSrc))
                iRet = TrySolidFill(pSrc, pDst, xSrc, ySrc, xDst, yDst, width, height) == kDone ? kDone : kRefused;
            else
                iRet = TryCopyOrTile(op, pSrc, pDst, xSrc, ySrc, xDst, yDst, width, height);
            if (iRet == kDone) {
                Restore();
                return;
            }
            if (iRet == kNoGpuCopy) {
                ExaFallbackComposite(op, pSrc, pMask, pDst, xSrc, ySrc, xMask, yMask, xDst, yDst, width, height);
                Restore();
                return;
            }
        }
        if (pMask != nullptr && pMask->repeat && InsideDrawable(pMask, xMask, yMask, width, height)) pMask->repeat = 0;
        if (pInfo->PrepareComposite != nullptr && !HasAlphaMap(pSrc) && !HasAlphaMap(pMask) && !HasAlphaMap(pDst)) {
            const int iRet =
                TryAccelComposite(op, pSrc, pMask, pDst, xSrc, ySrc, xMask, yMask, xDst, yDst, width, height);
            if (iRet == kDone) {
                Restore();
                return;
            }
            // Over through a mask equals OutReverse followed by Add. For an opaque source of 0.8,
            // a mask of 0.5 and a destination of 0.4, the first pass leaves 0.4 x (1 - 0.5) = 0.2
            // and the second adds 0.8 x 0.5, giving 0.6 as Over does. The order cannot be swapped.
            if (iRet == kRefused && op == PictOpOver && pMask != nullptr &&
                (pMask->componentAlpha || SolidSource(pSrc)) && BothPassesAccepted(pInfo, pSrc, pMask, pDst)) {
                // The recursion stops after one level, as the split applies only to Over. Each
                // pass chooses its own path, software included. The inner calls put back the
                // repeat flags as they found them, and the outer Restore brings back the caller's
                // values.
                RenderComposite(PictOpOutReverse, pSrc, pMask, pDst, xSrc, ySrc, xMask, yMask, xDst, yDst, width,
                                height);
                RenderComposite(PictOpAdd, pSrc, pMask, pDst, xSrc, ySrc, xMask, yMask, xDst, yDst, width, height);
                Restore();
                return;
            }
        }
    }
    // Reached with the repeat flags perhaps still cleared. The pixels are the same, as that was
    // done only for rectangles inside the drawable.
    ExaFallbackComposite(op, pSrc, pMask, pDst, xSrc, ySrc, xMask, yMask, xDst, yDst, width, height);
    Restore();
}

// A cleared a1 or a8 picture (or of the given format) of the given size;
// null when it cannot be made.
PicturePtr CreateMaskPicture(ScreenPtr pScreen, PicturePtr pDst, PictFormatPtr pFormat, CARD16 width, CARD16 height) {
    // Pixmap coordinates are signed 16-bit, so a mask wider or higher than 32767 is not made and
    // the callers draw nothing.
    if (width > 32767 || height > 32767) return nullptr;
    if (pFormat == nullptr) {
        pFormat = pDst->polyEdge == PolyEdgeSharp ? PictureMatchFormat(pScreen, 1, PICT_a1)
                                                  : PictureMatchFormat(pScreen, 8, PICT_a8);
        if (pFormat == nullptr) return nullptr;
    }
    PixmapPtr pPixmap = pScreen->CreatePixmap(pScreen, width, height, pFormat->depth, 0);
    if (pPixmap == nullptr) return nullptr;
    GCPtr pGC = GetScratchGC(pPixmap->drawable.depth, pScreen);
    if (pGC == nullptr) {
        pScreen->DestroyPixmap(pPixmap);
        return nullptr;
    }
    // The GC must be validated against this pixmap before it draws.
    ValidateGC(&pPixmap->drawable, pGC);
    xRectangle oRect = {0, 0, width, height};
    // A scratch GC starts with foreground 0 and GXcopy, so this fill clears the mask. A new
    // pixmap's contents are undefined, and the rasterizers add coverage to what is already there.
    ExaFallbackPolyFillRect(&pPixmap->drawable, pGC, 1, &oRect);
    // The clearing was done by the software path, so the whole rectangle is reported as changed.
    exaPixmapDirty(pPixmap, 0, 0, width, height);
    FreeScratchGC(pGC);
    int iError = 0;
    PicturePtr pPicture = CreatePicture(0, &pPixmap->drawable, pFormat, 0, nullptr, serverClient, &iError);
    // The picture holds its own reference to the pixmap, so this drops only the one from creation.
    // If CreatePicture failed, the pixmap is freed here and null is returned.
    pScreen->DestroyPixmap(pPixmap);
    return pPicture;
}

// Sharp edges need one bit of coverage per pixel; smooth edges use 8 bits for partial coverage.
PictFormatPtr EdgeFormat(ScreenPtr pScreen, PicturePtr pDst) {
    return pDst->polyEdge == PolyEdgeSharp ? PictureMatchFormat(pScreen, 1, PICT_a1)
                                           : PictureMatchFormat(pScreen, 8, PICT_a8);
}

// Rasterizes all the trapezoids into one temporary mask the size of their bounds, then composites
// the source through it once. Overlapping shapes thus gather in the mask before they touch the
// destination.
void RenderTrapezoids(CARD8 op, PicturePtr pSrc, PicturePtr pDst, PictFormatPtr maskFormat, INT16 xSrc, INT16 ySrc,
                      int ntrap, xTrapezoid* traps) {
    ScreenPtr pScreen = pDst->pDrawable->pScreen;
    if (maskFormat == nullptr) {
        // Each trapezoid on its own through a mask of the edge's format.
        PictFormatPtr pFormat = EdgeFormat(pScreen, pDst);
        if (pFormat == nullptr) return;
        // The format is no longer null, so the recursion is one level deep. Each call sees its
        // trapezoid as the first, so that shape's own point becomes the source reference.
        for (int i = 0; i < ntrap; ++i) RenderTrapezoids(op, pSrc, pDst, pFormat, xSrc, ySrc, 1, traps + i);
        return;
    }
    BoxRec oBounds;
    miTrapezoidBounds(ntrap, traps, &oBounds);
    // With no trapezoids the bounds also come out empty, so traps[0] is not read from an empty
    // list.
    if (oBounds.y1 >= oBounds.y2 || oBounds.x1 >= oBounds.x2) return;
    // The request's source point belongs to the first trapezoid's left p1, not to the corner of
    // the bounds. With the bounds at x 10, the reference at 12 and xSrc 0, the composite starts at
    // source x -2, so destination x 12 reads source x 0.
    const int xRef = xFixedToInt(traps[0].left.p1.x), yRef = xFixedToInt(traps[0].left.p1.y);
    const CARD16 width = static_cast<CARD16>(oBounds.x2 - oBounds.x1),
                 height = static_cast<CARD16>(oBounds.y2 - oBounds.y1);
    PicturePtr pMask = CreateMaskPicture(pScreen, pDst, maskFormat, width, height);
    if (pMask == nullptr) return;
    PictureScreenPtr pPs = GetPictureScreen(pScreen);
    // The rasterizer writes mask pixels with the CPU, so it has to run between prepare and finish.
    // Access must end before CompositePicture, which may want the mask in video memory.
    exaPrepareAccess(pMask->pDrawable, EXA_PREPARE_DEST);
    // The negative offsets move the shapes so that the top left corner of the bounds falls on mask
    // pixel 0,0.
    for (int i = 0; i < ntrap; ++i) pPs->RasterizeTrapezoid(pMask, traps + i, -oBounds.x1, -oBounds.y1);
    exaFinishAccess(pMask->pDrawable, EXA_PREPARE_DEST);
    // Goes through the screen's Composite hook, so the masked request gets the same choice of
    // paths in RenderComposite as a client's own.
    CompositePicture(op, pSrc, pMask, pDst, static_cast<INT16>(oBounds.x1 + xSrc - xRef),
                     static_cast<INT16>(oBounds.y1 + ySrc - yRef), 0, 0, oBounds.x1, oBounds.y1, width, height);
    FreePicture(pMask, 0);
}

// Follows the same steps as RenderTrapezoids, with p1 of the first triangle as the source
// reference. AddTriangles takes the whole list in one call, so there is no loop over the shapes.
void RenderTriangles(CARD8 op, PicturePtr pSrc, PicturePtr pDst, PictFormatPtr maskFormat, INT16 xSrc, INT16 ySrc,
                     int ntri, xTriangle* tris) {
    ScreenPtr pScreen = pDst->pDrawable->pScreen;
    if (maskFormat == nullptr) {
        PictFormatPtr pFormat = EdgeFormat(pScreen, pDst);
        if (pFormat == nullptr) return;
        for (int i = 0; i < ntri; ++i) RenderTriangles(op, pSrc, pDst, pFormat, xSrc, ySrc, 1, tris + i);
        return;
    }
    BoxRec oBounds;
    miTriangleBounds(ntri, tris, &oBounds);
    if (oBounds.y1 >= oBounds.y2 || oBounds.x1 >= oBounds.x2) return;
    const int xRef = xFixedToInt(tris[0].p1.x), yRef = xFixedToInt(tris[0].p1.y);
    const CARD16 width = static_cast<CARD16>(oBounds.x2 - oBounds.x1),
                 height = static_cast<CARD16>(oBounds.y2 - oBounds.y1);
    PicturePtr pMask = CreateMaskPicture(pScreen, pDst, maskFormat, width, height);
    if (pMask == nullptr) return;
    PictureScreenPtr pPs = GetPictureScreen(pScreen);
    exaPrepareAccess(pMask->pDrawable, EXA_PREPARE_DEST);
    pPs->AddTriangles(pMask, -oBounds.x1, -oBounds.y1, ntri, tris);
    exaFinishAccess(pMask->pDrawable, EXA_PREPARE_DEST);
    CompositePicture(op, pSrc, pMask, pDst, static_cast<INT16>(oBounds.x1 + xSrc - xRef),
                     static_cast<INT16>(oBounds.y1 + ySrc - yRef), 0, 0, oBounds.x1, oBounds.y1, width, height);
    FreePicture(pMask, 0);
}

}  // namespace

// Errs towards reading: operators other than these two count, even the disjoint and conjoint forms
// of Clear and Src. Calling a reading operator write-only would let migration skip pixels that the
// blend needs.
Bool exaOpReadsDest(int iOp) { return iOp != PictOpClear && iOp != PictOpSrc; }

// The value must fit in iBits, which the masking in exaGetRGBAFromPixel ensures. The highest value
// widens to 0xFFFF and 0 stays 0, so full intensity survives a change of format.
CARD16 exaExpandComponent(CARD32 uiValue, int iBits) {
    if (iBits <= 0) return 0;
    // A component of 16 bits or more keeps its top 16.
    if (iBits >= 16) return static_cast<CARD16>(uiValue >> (iBits - 16));
    // The value is put at the top of the 16 bits and copied downwards. For 4-bit 0xA: 0xA000, then
    // 0xAA00, then 0xAAAA.
    CARD32 uiOut = uiValue << (16 - iBits);
    for (int iShift = iBits; iShift < 16; iShift += iBits) uiOut |= uiOut >> iShift;
    return static_cast<CARD16>(uiOut);
}

Bool exaGetRGBAFromPixel(CARD32 uiPixel, CARD16* puiRed, CARD16* puiGreen, CARD16* puiBlue, CARD16* puiAlpha,
                         PictFormatPtr pFormat, PictFormatShort uiFormat) {
    if (!ColourOrAlphaType(uiFormat)) return FALSE;
    // These shifts are those of a8r8g8b8, the layout assumed when a source-only picture brings no
    // pFormat. Any other format without a pFormat ends the server through FatalError.
    int iRedShift = 16, iGreenShift = 8, iBlueShift = 0, iAlphaShift = 24;
    if (pFormat != nullptr) {
        iRedShift = pFormat->direct.red;
        iGreenShift = pFormat->direct.green;
        iBlueShift = pFormat->direct.blue;
        iAlphaShift = pFormat->direct.alpha;
    } else if (uiFormat != PICT_a8r8g8b8) {
        FatalError("EXA bug: exaGetRGBAFromPixel() doesn't match createSourcePicture()\n");
    }
    const int iR = PICT_FORMAT_R(uiFormat), iG = PICT_FORMAT_G(uiFormat), iB = PICT_FORMAT_B(uiFormat),
              iA = PICT_FORMAT_A(uiFormat);
    // Cuts one component out of the pixel. A format without a colour channel gives 0 for it, and
    // one without alpha gives 0xFFFF, so an a8 pixel reads as black with its alpha and an x8r8g8b8
    // pixel as opaque.
    auto Field = [&](int iShift, int iBits) { return (uiPixel >> iShift) & ((1u << iBits) - 1u); };
    *puiRed = iR != 0 ? exaExpandComponent(Field(iRedShift, iR), iR) : 0;
    *puiGreen = iG != 0 ? exaExpandComponent(Field(iGreenShift, iG), iG) : 0;
    *puiBlue = iB != 0 ? exaExpandComponent(Field(iBlueShift, iB), iB) : 0;
    *puiAlpha = iA != 0 ? exaExpandComponent(Field(iAlphaShift, iA), iA) : 0xFFFF;
    return TRUE;
}

Bool exaGetPixelFromRGBA(CARD32* puiPixel, CARD16 uiRed, CARD16 uiGreen, CARD16 uiBlue, CARD16 uiAlpha,
                         PictFormatPtr pFormat) {
    if (pFormat == nullptr) return FALSE;
    const PictFormatShort uiFormat = static_cast<PictFormatShort>(pFormat->format);
    if (!ColourOrAlphaType(uiFormat)) return FALSE;
    // Keeps the top iBits of the 16-bit value, which undoes exaExpandComponent exactly for the
    // same width: 0xAAAA in 4 bits is 0xA again. Channels the format lacks add nothing, so unused
    // bits stay 0.
    auto Put = [](CARD16 uiValue, int iBits, int iShift) -> CARD32 {
        return iBits == 0 ? 0u : (static_cast<CARD32>(uiValue) >> (16 - iBits)) << iShift;
    };
    *puiPixel = Put(uiRed, PICT_FORMAT_R(uiFormat), pFormat->direct.red) |
                Put(uiGreen, PICT_FORMAT_G(uiFormat), pFormat->direct.green) |
                Put(uiBlue, PICT_FORMAT_B(uiFormat), pFormat->direct.blue) |
                Put(uiAlpha, PICT_FORMAT_A(uiFormat), pFormat->direct.alpha);
    return TRUE;
}

// Tries the whole list on the board under one setup, and draws rectangle by rectangle in software
// if that fails. It calls the hooks directly instead of going through CompositePicture, so it does
// its own damage and validation.
void exaCompositeRectList(CARD8 op, PicturePtr pSrc, PicturePtr pMask, PicturePtr pDst, int nrect,
                          ExaCompositeRectEntry* pRects) {
    ExaDriverRec* pInfo = ExaGetScreenPriv(pDst->pDrawable->pScreen)->info;
    if (nrect <= 0) return;
    if (pMask == nullptr) {
        // The whole list damages its bounding box once.
        int x1 = 32767, y1 = 32767, x2 = -32768, y2 = -32768;
        for (int i = 0; i < nrect; ++i) {
            x1 = min(x1, static_cast<int>(pRects[i].xDst));
            y1 = min(y1, static_cast<int>(pRects[i].yDst));
            x2 = max(x2, pRects[i].xDst + static_cast<int>(pRects[i].width));
            y2 = max(y2, pRects[i].yDst + static_cast<int>(pRects[i].height));
        }
        if (x2 <= x1 || y2 <= y1) return;
        // Box edges are signed 16-bit, so the far ones are capped: xDst 32000 with width 2000
        // would reach 34000 and is stored as 32767.
        BoxRec oBox = {static_cast<short>(x1), static_cast<short>(y1), static_cast<short>(min(x2, 32767)),
                       static_cast<short>(min(y2, 32767))};
        RegionRec oRegion;
        RegionInit(&oRegion, &oBox, 1);
        // The damage is recorded before drawing and only passed on by DamageRegionProcessPending
        // at the end, once the pixels are there. Both calls depend on the same pMask test and must
        // stay paired.
        DamageRegionAppend(pDst->pDrawable, &oRegion);
        RegionUninit(&oRegion);
    }
    // Brings the clips and other derived state up to date; the composite regions computed below
    // are built from them.
    ValidatePicture(pSrc);
    if (pMask != nullptr) ValidatePicture(pMask);
    ValidatePicture(pDst);

    int iRet = TryAccelCompositeRects(op, pSrc, pMask, pDst, nrect, pRects);
    if (iRet == kRefused && op == PictOpOver && pMask != nullptr && pMask->componentAlpha &&
        BothPassesAccepted(pInfo, pSrc, pMask, pDst)) {
        iRet = TryAccelCompositeRects(PictOpOutReverse, pSrc, pMask, pDst, nrect, pRects);
        if (iRet == kDone) {
            // The first pass is already in the destination. If the Add pass fails, the software
            // loop must do only Add, because repeating Over would darken the destination twice. If
            // the first pass failed, op is still Over and nothing has been drawn.
            op = PictOpAdd;
            iRet = TryAccelCompositeRects(PictOpAdd, pSrc, pMask, pDst, nrect, pRects);
        }
    }
    if (iRet != kDone) {
        for (int i = 0; i < nrect; ++i)
            ExaFallbackComposite(op, pSrc, pMask, pDst, pRects[i].xSrc, pRects[i].ySrc, pRects[i].xMask,
                                 pRects[i].yMask, pRects[i].xDst, pRects[i].yDst, pRects[i].width, pRects[i].height);
    }
    if (pMask == nullptr) DamageRegionProcessPending(pDst->pDrawable);
}

// Each server hook is saved before it is replaced, so that exaRenderFini can put it back. Without
// a picture screen there is nothing to wrap, and that still counts as success.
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
    // AddTraps has no accelerated version here and goes to the software routine.
    pPs->AddTraps = ExaFallbackAddTraps;
    pExaScr->SavedGlyphs = pPs->Glyphs;
    if (pExaScr->info->PrepareComposite != nullptr) {
        // The glyph caches are set up only together with exaGlyphsComposite, as they serve drivers
        // that have composite hooks.
        pPs->Glyphs = exaGlyphsComposite;
        exaGlyphCachesInit(pScreen);
    } else {
        // Without the board's composites the server's own glyph path draws
        // each glyph through Composite, and so through the fallback that
        // prepares CPU access to every pixmap it touches.
        pPs->Glyphs = kXdrvCompositingGlyphs;
    }
    return TRUE;
}

void exaRenderFini(ScreenPtr pScreen, ExaScreenPrivate* pExaScr) {
    PictureScreenPtr pPs = GetPictureScreenIfSet(pScreen);
    if (pPs == nullptr) return;
    pPs->Composite = pExaScr->SavedComposite;
    pPs->Trapezoids = pExaScr->SavedTrapezoids;
    pPs->Triangles = pExaScr->SavedTriangles;
    pPs->AddTraps = pExaScr->SavedAddTraps;
    // Glyphs is put back only while one of the two values set by exaRenderInit is still in place;
    // a different hook found here is left alone. The other four are restored without such a test.
    if (pPs->Glyphs == exaGlyphsComposite || pPs->Glyphs == kXdrvCompositingGlyphs) pPs->Glyphs = pExaScr->SavedGlyphs;
}
