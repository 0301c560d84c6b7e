// The EXA options of the device section and the framebuffer-access switch:
// the options are read once per screen inside the EXA set-up and applied to
// the driver record and the screen private; while framebuffer access is off
// every offscreen pixmap lives in system memory.
#include "Linux/xdrv/exa_for_xorg1.7.1/exa_unaccel.h"

// Applies the configured EXA options to a screen, hooks its framebuffer-access switch and its
// closing, and runs drawing operations in software. A fallback prepares CPU access to the
// drawables involved, runs the wrapped fb operation, then finishes the access. Operations that
// take a GC reach fb through FbGc, which swaps the GC's tables for its own lifetime; screen and
// picture operations swap a single hook by hand around the call. In both cases the saved pointer
// is read back from the live hook afterwards, before the EXA pointer is put back. The option code
// keeps one record per screen, freed when the screen closes.
void exaProcessOptions(ScreenPtr pScreen);

namespace {

// Each value is the token by which the parsed table is queried. EXAOPT_COUNT is the number of real
// options, so a new option goes before it and needs a row in kExaOptions.
enum ExaOptionToken : int {
    EXAOPT_MIGRATION_HEURISTIC = 0,
    EXAOPT_NO_COMPOSITE = 1,
    EXAOPT_NO_UTS = 2,
    EXAOPT_NO_DFS = 3,
    EXAOPT_OPTIMIZE_MIGRATION = 4,
    EXAOPT_COUNT = 5,
};

// Six rows: five options and the terminator with token -1, which ends the walk over the table. It
// stays constant because parsing writes the found values into the rows, so each screen parses into
// its own copy.
const OptionInfoRec kExaOptions[EXAOPT_COUNT + 1] = {
    {EXAOPT_MIGRATION_HEURISTIC, "MigrationHeuristic", OPTV_ANYSTR, {0}, FALSE},
    {EXAOPT_NO_COMPOSITE, "EXANoComposite", OPTV_BOOLEAN, {0}, FALSE},
    {EXAOPT_NO_UTS, "EXANoUploadToScreen", OPTV_BOOLEAN, {0}, FALSE},
    {EXAOPT_NO_DFS, "EXANoDownloadFromScreen", OPTV_BOOLEAN, {0}, FALSE},
    {EXAOPT_OPTIMIZE_MIGRATION, "EXAOptimizeMigration", OPTV_BOOLEAN, {0}, FALSE},
    {-1, nullptr, OPTV_NONE, {0}, FALSE},
};
static_assert(OPTV_ANYSTR == 3 && OPTV_BOOLEAN == 5);

// The option record of a screen.
struct ExaOptionRecord {
    // Both saved pointers are what the screen and driver held before the hooks went in. They are
    // put back when the screen closes.
    CloseScreenProcPtr SavedCloseScreen;
    xf86EnableDisableFBAccessProc* SavedEnableDisableFBAccess;
    // Heap copy of kExaOptions owned by this record and freed just before it.
    OptionInfoPtr pOptions;
};

DevPrivateKeyRec g_oExaOptionKey;

// Yields null while the key is unregistered, since a private must not be looked up through such a
// key, and also once the screen's record has been cleared.
ExaOptionRecord* OptionRecord(ScreenPtr pScreen) {
    if (!dixPrivateKeyRegistered(&g_oExaOptionKey)) return nullptr;
    return static_cast<ExaOptionRecord*>(dixLookupPrivate(&pScreen->devPrivates, &g_oExaOptionKey));
}

// The order depends on the direction. On disable, EXA reacts first, while the framebuffer can
// still be reached, and the wrapped handler runs second; on enable, the wrapped handler must have
// restored access before EXA is told it may use it.
void ExaOptionsFramebufferAccess(ScrnInfoPtr pScrn, Bool bEnable) {
    ScreenPtr pScreen = XdrvScreenOf(pScrn);
    ExaOptionRecord* pRecord = OptionRecord(pScreen);
    if (!bEnable) exaSetFramebufferAccessScreen(pScreen, FALSE);
    if (pRecord->SavedEnableDisableFBAccess != nullptr) pRecord->SavedEnableDisableFBAccess(pScrn, bEnable);
    if (bEnable) exaSetFramebufferAccessScreen(pScreen, TRUE);
}

// Undoes exaProcessOptions and passes the close on. The saved pointers are copied out before the
// record is freed, and the last line calls through the restored hook, so it reaches the wrapped
// handler and not this function again.
Bool ExaOptionsCloseScreen(ScreenPtr pScreen) {
    ExaOptionRecord* pRecord = OptionRecord(pScreen);
    ScrnInfoPtr pScrn = XdrvScrnOf(pScreen);
    pScreen->CloseScreen = pRecord->SavedCloseScreen;
    pScrn->EnableDisableFBAccess = pRecord->SavedEnableDisableFBAccess;
    // Cleared before the memory is released, so that no lookup can return a dangling record.
    dixSetPrivate(&pScreen->devPrivates, &g_oExaOptionKey, nullptr);
    free(pRecord->pOptions);
    free(pRecord);
    return pScreen->CloseScreen(pScreen);
}

}  // namespace

const OptionInfoRec* exaAvailableOptions() { return kExaOptions; }

// Works in three stages: parse into a private copy of the table, apply the results, then install
// the two hooks. If registering the key or an allocation fails, it returns before the second
// stage, leaving driver record, heuristic and hooks as they were.
void exaProcessOptions(ScreenPtr pScreen) {
    ExaScreenPrivate* pExaScr = ExaGetScreenPriv(pScreen);
    ExaDriverRec* pInfo = pExaScr->info;
    ScrnInfoPtr pScrn = XdrvScrnOf(pScreen);
    if (!dixRegisterPrivateKey(&g_oExaOptionKey, PRIVATE_SCREEN, 0)) return;
    ExaOptionRecord* pRecord = static_cast<ExaOptionRecord*>(calloc(1, sizeof(ExaOptionRecord)));
    if (pRecord == nullptr) return;
    pRecord->pOptions = static_cast<OptionInfoPtr>(malloc(sizeof kExaOptions));
    if (pRecord->pOptions == nullptr) {
        free(pRecord);
        return;
    }
    memcpy(pRecord->pOptions, kExaOptions, sizeof kExaOptions);
    OptionInfoPtr pOptions = pRecord->pOptions;
    // Matches the screen's configured options against the table and stores the values in the copy;
    // the queries below read only that copy.
    xf86ProcessOptions(pScrn->scrnIndex, static_cast<XF86OptionPtr>(pScrn->options), pOptions);

    // Migration settings matter only if pixmaps can live offscreen and some memory is left for
    // them. With offScreenBase equal to memorySize there is none, and both options are ignored.
    if ((pInfo->flags & EXA_OFFSCREEN_PIXMAPS) && pInfo->offScreenBase < pInfo->memorySize) {
        const char* pszHeuristic = xf86GetOptValString(pOptions, EXAOPT_MIGRATION_HEURISTIC);
        if (pszHeuristic != nullptr) {
            // The comparison is exact and case-sensitive: "greedy" is accepted, while "Greedy"
            // ends in the warning. An unknown or absent name leaves the heuristic already set in
            // the screen private.
            if (strcmp(pszHeuristic, "greedy") == 0)
                pExaScr->migrationHeuristic = EXA_HEURISTIC_GREEDY;
            else if (strcmp(pszHeuristic, "always") == 0)
                pExaScr->migrationHeuristic = EXA_HEURISTIC_ALWAYS;
            else if (strcmp(pszHeuristic, "smart") == 0)
                pExaScr->migrationHeuristic = EXA_HEURISTIC_SMART;
            else
                xf86DrvMsg(pScrn->scrnIndex, X_WARNING, "EXA: unknown migration heuristic %s\n", pszHeuristic);
        }
        // Defaults to on, unlike the three disabling options below, which default to off.
        pExaScr->optimizeMigration = xf86ReturnOptValBool(pOptions, EXAOPT_OPTIMIZE_MIGRATION, TRUE);
    }
    // The hooks are cleared in the driver's own record, reached by pointer, so the change holds
    // for whoever reads that record later. The check and prepare hooks go together.
    if (xf86ReturnOptValBool(pOptions, EXAOPT_NO_COMPOSITE, FALSE)) {
        xf86DrvMsg(pScrn->scrnIndex, X_CONFIG, "EXA: Disabling Composite operation (RENDER acceleration)\n");
        pInfo->CheckComposite = nullptr;
        pInfo->PrepareComposite = nullptr;
    }
    if (xf86ReturnOptValBool(pOptions, EXAOPT_NO_UTS, FALSE)) {
        xf86DrvMsg(pScrn->scrnIndex, X_CONFIG, "EXA: Disabling UploadToScreen\n");
        pInfo->UploadToScreen = nullptr;
    }
    if (xf86ReturnOptValBool(pOptions, EXAOPT_NO_DFS, FALSE)) {
        xf86DrvMsg(pScrn->scrnIndex, X_CONFIG, "EXA: Disabling DownloadFromScreen\n");
        pInfo->DownloadFromScreen = nullptr;
    }
    // The record is stored before the hooks are installed, because both hooks look it up and use
    // it at once.
    dixSetPrivate(&pScreen->devPrivates, &g_oExaOptionKey, pRecord);
    // Each hook is saved before it is overwritten; in the other order the saved pointer would
    // refer to the new function and calling it would recurse without end.
    pRecord->SavedEnableDisableFBAccess = pScrn->EnableDisableFBAccess;
    pScrn->EnableDisableFBAccess = ExaOptionsFramebufferAccess;
    pRecord->SavedCloseScreen = pScreen->CloseScreen;
    pScreen->CloseScreen = ExaOptionsCloseScreen;
}

// ---------------------------------------------------------------------------
// Software fallbacks: CPU access is prepared for every drawable an fb
// operation touches (migrating toward system memory and mapping video memory
// where needed), the GC's operations are fb's for the call, and access is
// finished afterwards.

namespace {

// The GC's own operations and functions (fb's) for the duration of a call.
struct FbGc {
    // The tables to put back at the end are captured in the initialiser list, before the
    // constructor body overwrites them.
    GCPtr pGC;
    const GCFuncs* pFuncs;
    const GCOps* pOps;
    explicit FbGc(GCPtr g) : pGC(g), pFuncs(g->funcs), pOps(g->ops) {
        ExaGcPrivate* p = ExaGetGcPriv(g);
        g->funcs = p->SavedFuncs;
        g->ops = p->SavedOps;
    }
    // The GC's current tables are stored as the saved ones first, since fb may have replaced them
    // during the call. Skipping that would bring stale tables back at the next swap.
    ~FbGc() {
        ExaGcPrivate* p = ExaGetGcPriv(pGC);
        p->SavedFuncs = pGC->funcs;
        p->SavedOps = pGC->ops;
        pGC->funcs = pFuncs;
        pGC->ops = pOps;
    }
};

}  // namespace

// The stipple is prepared whenever one is set, whatever the fill style. The tile is a union of
// pixel and pixmap, so tileIsPixel has to be tested before the pixmap pointer is read.
void exaPrepareGcAccess(GCPtr pGC) {
    if (pGC->stipple != nullptr) exaPrepareAccess(&pGC->stipple->drawable, EXA_PREPARE_MASK);
    if (pGC->fillStyle == FillTiled && !pGC->tileIsPixel && pGC->tile.pixmap != nullptr)
        exaPrepareAccess(&pGC->tile.pixmap->drawable, EXA_PREPARE_SRC);
}

// Repeats the conditions of exaPrepareGcAccess in reverse order. The fill style, tile and stipple
// must not change between the two calls, or a prepare would be left without its finish.
void exaFinishGcAccess(GCPtr pGC) {
    if (pGC->fillStyle == FillTiled && !pGC->tileIsPixel && pGC->tile.pixmap != nullptr)
        exaFinishAccess(&pGC->tile.pixmap->drawable, EXA_PREPARE_SRC);
    if (pGC->stipple != nullptr) exaFinishAccess(&pGC->stipple->drawable, EXA_PREPARE_MASK);
}

// Whether the GC's result depends on what the destination holds.
Bool exaGcReadsDestination(DrawablePtr pDrawable, GCPtr pGC) {
    // Mask of the planes that exist at this depth: depth 24 gives 0xFFFFFF, so planemask bits
    // above bit 23 are ignored. Depth 32 is handled apart because shifting a 32-bit long by 32 is
    // undefined.
    const unsigned long ulAll = pDrawable->depth >= 32 ? 0xFFFFFFFFul : (1ul << pDrawable->depth) - 1;
    // The four listed raster operations compute the result without the old pixel. Even with those,
    // a stippled fill, a client clip or a partial plane mask leaves some old pixels or bits in
    // place, so the destination still counts as read.
    return (pGC->alu != GXclear && pGC->alu != GXcopy && pGC->alu != GXcopyInverted && pGC->alu != GXset) ||
           pGC->fillStyle == FillStippled || pGC->clientClip != nullptr || (pGC->planemask & ulAll) != ulAll;
}

// The call is pasted in as text and evaluated after oFb exists, so pGC->ops inside it already
// means fb's table. The user must have variables named pGC and pDrawable. Pass true for gcAccess
// when the operation may read the tile or stipple. oFb is destroyed last, after access has been
// finished.
#define EXA_FALLBACK_DST(call, gcAccess)               \
    do {                                               \
        FbGc oFb(pGC);                                 \
        exaPrepareAccess(pDrawable, EXA_PREPARE_DEST); \
        if (gcAccess) exaPrepareGcAccess(pGC);         \
        call;                                          \
        if (gcAccess) exaFinishGcAccess(pGC);          \
        exaFinishAccess(pDrawable, EXA_PREPARE_DEST);  \
    } while (0)

void ExaFallbackFillSpans(DrawablePtr pDrawable, GCPtr pGC, int n, DDXPointPtr ppt, int* pw, int fSorted) {
    EXA_FALLBACK_DST(pGC->ops->FillSpans(pDrawable, pGC, n, ppt, pw, fSorted), true);
}
// The pixels come from psrc, so tile and stipple are not needed; points are likewise drawn without
// them.
void ExaFallbackSetSpans(DrawablePtr pDrawable, GCPtr pGC, char* psrc, DDXPointPtr ppt, int* pw, int n, int fSorted) {
    EXA_FALLBACK_DST(pGC->ops->SetSpans(pDrawable, pGC, psrc, ppt, pw, n, fSorted), false);
}
void ExaFallbackPolyPoint(DrawablePtr pDrawable, GCPtr pGC, int mode, int npt, DDXPointPtr ppt) {
    EXA_FALLBACK_DST(pGC->ops->PolyPoint(pDrawable, pGC, mode, npt, ppt), false);
}
void ExaFallbackPolylines(DrawablePtr pDrawable, GCPtr pGC, int mode, int npt, DDXPointPtr ppt) {
    EXA_FALLBACK_DST(pGC->ops->Polylines(pDrawable, pGC, mode, npt, ppt), true);
}
void ExaFallbackPolySegment(DrawablePtr pDrawable, GCPtr pGC, int nseg, xSegment* pSegs) {
    EXA_FALLBACK_DST(pGC->ops->PolySegment(pDrawable, pGC, nseg, pSegs), true);
}
void ExaFallbackPolyArc(DrawablePtr pDrawable, GCPtr pGC, int narcs, xArc* pArcs) {
    EXA_FALLBACK_DST(pGC->ops->PolyArc(pDrawable, pGC, narcs, pArcs), true);
}
void ExaFallbackPolyFillRect(DrawablePtr pDrawable, GCPtr pGC, int nrect, xRectangle* pRects) {
    EXA_FALLBACK_DST(pGC->ops->PolyFillRect(pDrawable, pGC, nrect, pRects), true);
}
void ExaFallbackImageGlyphBlt(DrawablePtr pDrawable, GCPtr pGC, int x, int y, unsigned n, CharInfoPtr* ppci,
                              void* pBase) {
    EXA_FALLBACK_DST(pGC->ops->ImageGlyphBlt(pDrawable, pGC, x, y, n, ppci, pBase), true);
}
void ExaFallbackPolyGlyphBlt(DrawablePtr pDrawable, GCPtr pGC, int x, int y, unsigned n, CharInfoPtr* ppci,
                             void* pBase) {
    EXA_FALLBACK_DST(pGC->ops->PolyGlyphBlt(pDrawable, pGC, x, y, n, ppci, pBase), true);
}

// If the driver can prepare a region and old contents don't matter, only the pending damage,
// meaning the area about to be drawn, is prepared. Otherwise the whole destination is, since
// pixels outside that area or beneath it may be needed.
void ExaFallbackPutImage(DrawablePtr pDrawable, GCPtr pGC, int depth, int x, int y, int w, int h, int leftPad,
                         int format, char* bits) {
    FbGc oFb(pGC);
    PixmapPtr pPixmap = exaGetDrawablePixmap(pDrawable);
    ExaScreenPrivate* pExaScr = ExaGetScreenPriv(pDrawable->pScreen);
    ExaPixmapPrivate* pExaPixmap = ExaGetPixmapPriv(pPixmap);
    if (pExaScr->prepareAccessRegion != nullptr && pExaPixmap != nullptr && pExaPixmap->damage != nullptr &&
        !exaGcReadsDestination(pDrawable, pGC))
        pExaScr->prepareAccessRegion(pPixmap, EXA_PREPARE_DEST, DamagePendingRegion(pExaPixmap->damage));
    else
        exaPrepareAccess(pDrawable, EXA_PREPARE_DEST);
    pGC->ops->PutImage(pDrawable, pGC, depth, x, y, w, h, leftPad, format, bits);
    exaFinishAccess(pDrawable, EXA_PREPARE_DEST);
}

// Access is finished in the reverse of the order it was prepared. The region fb returns, possibly
// null, passes to the caller, who must destroy it.
RegionPtr ExaFallbackCopyArea(DrawablePtr pSrc, DrawablePtr pDst, GCPtr pGC, int sx, int sy, int w, int h, int dx,
                              int dy) {
    FbGc oFb(pGC);
    exaPrepareAccess(pDst, EXA_PREPARE_DEST);
    exaPrepareAccess(pSrc, EXA_PREPARE_SRC);
    RegionPtr pRet = pGC->ops->CopyArea(pSrc, pDst, pGC, sx, sy, w, h, dx, dy);
    exaFinishAccess(pSrc, EXA_PREPARE_SRC);
    exaFinishAccess(pDst, EXA_PREPARE_DEST);
    return pRet;
}

RegionPtr ExaFallbackCopyPlane(DrawablePtr pSrc, DrawablePtr pDst, GCPtr pGC, int sx, int sy, int w, int h, int dx,
                               int dy, unsigned long bitPlane) {
    FbGc oFb(pGC);
    exaPrepareAccess(pDst, EXA_PREPARE_DEST);
    exaPrepareAccess(pSrc, EXA_PREPARE_SRC);
    RegionPtr pRet = pGC->ops->CopyPlane(pSrc, pDst, pGC, sx, sy, w, h, dx, dy, bitPlane);
    exaFinishAccess(pSrc, EXA_PREPARE_SRC);
    exaFinishAccess(pDst, EXA_PREPARE_DEST);
    return pRet;
}

void ExaFallbackPushPixels(GCPtr pGC, PixmapPtr pBitmap, DrawablePtr pDrawable, int w, int h, int x, int y) {
    FbGc oFb(pGC);
    exaPrepareAccess(pDrawable, EXA_PREPARE_DEST);
    exaPrepareAccess(&pBitmap->drawable, EXA_PREPARE_SRC);
    exaPrepareGcAccess(pGC);
    pGC->ops->PushPixels(pGC, pBitmap, pDrawable, w, h, x, y);
    exaFinishGcAccess(pGC);
    exaFinishAccess(&pBitmap->drawable, EXA_PREPARE_SRC);
    exaFinishAccess(pDrawable, EXA_PREPARE_DEST);
}

// Boxes are in the coordinate space of the drawables' origins, and dx, dy lead from destination to
// source. For x1 = 100, x2 = 150, dx = -20, source origin 10 and destination origin 40, the copy
// reads from x 70, writes to x 60 and is 50 wide. Access is prepared once around the whole loop.
void ExaFallbackCopyBoxes(DrawablePtr pSrc, DrawablePtr pDst, GCPtr pGC, BoxPtr pBox, int n, int dx, int dy) {
    FbGc oFb(pGC);
    exaPrepareAccess(pDst, EXA_PREPARE_DEST);
    exaPrepareAccess(pSrc, EXA_PREPARE_SRC);
    for (int i = 0; i < n; ++i) {
        RegionPtr pRet = pGC->ops->CopyArea(pSrc, pDst, pGC, pBox[i].x1 + dx - pSrc->x, pBox[i].y1 + dy - pSrc->y,
                                            pBox[i].x2 - pBox[i].x1, pBox[i].y2 - pBox[i].y1, pBox[i].x1 - pDst->x,
                                            pBox[i].y1 - pDst->y);
        // This function returns no exposures, so each region must be destroyed here or it would
        // leak.
        if (pRet != nullptr) RegionDestroy(pRet);
    }
    exaFinishAccess(pSrc, EXA_PREPARE_SRC);
    exaFinishAccess(pDst, EXA_PREPARE_DEST);
}

// Source and destination lie in the same window, and one prepare for reading covers the call. The
// hook is swapped so that the call reaches the wrapped function instead of coming back to EXA.
void ExaFallbackCopyWindow(WindowPtr pWin, DDXPointRec ptOldOrg, RegionPtr prgnSrc) {
    ScreenPtr pScreen = pWin->drawable.pScreen;
    ExaScreenPrivate* pExaScr = ExaGetScreenPriv(pScreen);
    exaPrepareAccess(&pWin->drawable, EXA_PREPARE_SRC);
    const CopyWindowProcPtr pfnCurrent = pScreen->CopyWindow;
    pScreen->CopyWindow = pExaScr->SavedCopyWindow;
    pScreen->CopyWindow(pWin, ptOldOrg, prgnSrc);
    // Keeps a hook that the wrapped function may have changed during the call; the fallbacks below
    // do the same.
    pExaScr->SavedCopyWindow = pScreen->CopyWindow;
    pScreen->CopyWindow = pfnCurrent;
    exaFinishAccess(&pWin->drawable, EXA_PREPARE_SRC);
}

void ExaFallbackGetImage(DrawablePtr pDrawable, int x, int y, int w, int h, unsigned format, unsigned long planeMask,
                         char* pDst) {
    ScreenPtr pScreen = pDrawable->pScreen;
    ExaScreenPrivate* pExaScr = ExaGetScreenPriv(pScreen);
    PixmapPtr pPixmap = exaGetDrawablePixmap(pDrawable);
    int iXoff, iYoff;
    exaGetDrawableDeltas(pDrawable, pPixmap, &iXoff, &iYoff);
    if (pExaScr->prepareAccessRegion != nullptr) {
        // The requested rectangle in pixmap coordinates. With drawable x 30, request x 5, offset
        // -10 and width 20, it spans 25 to 45, the right edge being exclusive.
        BoxRec oBox = {static_cast<short>(pDrawable->x + x + iXoff), static_cast<short>(pDrawable->y + y + iYoff),
                       static_cast<short>(pDrawable->x + x + iXoff + w),
                       static_cast<short>(pDrawable->y + y + iYoff + h)};
        RegionRec oRegion;
        RegionInit(&oRegion, &oBox, 1);
        pExaScr->prepareAccessRegion(pPixmap, EXA_PREPARE_SRC, &oRegion);
        RegionUninit(&oRegion);
    } else {
        exaPrepareAccess(pDrawable, EXA_PREPARE_SRC);
    }
    const GetImageProcPtr pfnCurrent = pScreen->GetImage;
    pScreen->GetImage = pExaScr->SavedGetImage;
    pScreen->GetImage(pDrawable, x, y, w, h, format, planeMask, pDst);
    pExaScr->SavedGetImage = pScreen->GetImage;
    pScreen->GetImage = pfnCurrent;
    exaFinishAccess(pDrawable, EXA_PREPARE_SRC);
}

void ExaFallbackGetSpans(DrawablePtr pDrawable, int wMax, DDXPointPtr ppt, int* pw, int n, char* pDst) {
    ScreenPtr pScreen = pDrawable->pScreen;
    ExaScreenPrivate* pExaScr = ExaGetScreenPriv(pScreen);
    exaPrepareAccess(pDrawable, EXA_PREPARE_SRC);
    const GetSpansProcPtr pfnCurrent = pScreen->GetSpans;
    pScreen->GetSpans = pExaScr->SavedGetSpans;
    pScreen->GetSpans(pDrawable, wMax, ppt, pw, n, pDst);
    pExaScr->SavedGetSpans = pScreen->GetSpans;
    pScreen->GetSpans = pfnCurrent;
    exaFinishAccess(pDrawable, EXA_PREPARE_SRC);
}

// The pixel at (0, 0) of a pixmap of 8, 16 or 32 bits per pixel.
CARD32 exaGetPixmapFirstPixel(PixmapPtr pPixmap) {
    ScreenPtr pScreen = pPixmap->drawable.pScreen;
    CARD32 uiPixel = 0;
    switch (pPixmap->drawable.bitsPerPixel) {
    case 32:
    case 16:
    case 8: pScreen->GetImage(&pPixmap->drawable, 0, 0, 1, 1, ZPixmap, ~0ul, reinterpret_cast<char*>(&uiPixel)); break;
    default: break;
    }
    // GetImage pads a row to 32 bits, so it may fill the whole variable; only the pixel's own bits
    // are kept, as 0xAABB1234 becomes 0x1234 at 16 bits.
    if (pPixmap->drawable.bitsPerPixel == 16) uiPixel &= 0xFFFF;
    if (pPixmap->drawable.bitsPerPixel == 8) uiPixel &= 0xFF;
    return uiPixel;
}

namespace {
// Accepts a null picture, because the mask is optional, and does nothing without an alpha map
// backed by a drawable. FinishAlphaMap tests the same conditions to stay paired.
void PrepareAlphaMap(PicturePtr pPicture, int iIndex) {
    if (pPicture != nullptr && pPicture->alphaMap != nullptr && pPicture->alphaMap->pDrawable != nullptr)
        exaPrepareAccess(pPicture->alphaMap->pDrawable, iIndex);
}
void FinishAlphaMap(PicturePtr pPicture, int iIndex) {
    if (pPicture != nullptr && pPicture->alphaMap != nullptr && pPicture->alphaMap->pDrawable != nullptr)
        exaFinishAccess(pPicture->alphaMap->pDrawable, iIndex);
}
}  // namespace

// Clear and Src ignore the old destination, so with a region-capable driver only the composited
// area is prepared; other operators blend with what is there and need the full destination.
void ExaFallbackComposite(CARD8 op, PicturePtr pSrc, PicturePtr pMask, PicturePtr pDst, INT16 xSrc, INT16 ySrc,
                          INT16 xMask, INT16 yMask, INT16 xDst, INT16 yDst, CARD16 width, CARD16 height) {
    ScreenPtr pScreen = pDst->pDrawable->pScreen;
    PictureScreenPtr pPs = GetPictureScreen(pScreen);
    ExaScreenPrivate* pExaScr = ExaGetScreenPriv(pScreen);
    RegionRec oRegion;
    // Gives the region a valid empty state, so the RegionUninit at the end also works when no
    // region was computed.
    RegionNull(&oRegion);
    PrepareAlphaMap(pSrc, EXA_PREPARE_AUX_SRC);
    PrepareAlphaMap(pMask, EXA_PREPARE_AUX_MASK);
    bool bDrawn = true;
    if ((op == PictOpClear || op == PictOpSrc) && pExaScr->prepareAccessRegion != nullptr) {
        if (!miComputeCompositeRegion(&oRegion, pSrc, pMask, pDst, xSrc, ySrc, xMask, yMask, xDst, yDst, width,
                                      height)) {
            // Nothing is left to draw after clipping. The destination has not been prepared yet,
            // so drawing and its finish calls are both skipped, while the source and mask alpha
            // maps are still finished below.
            bDrawn = false;
        } else {
            PixmapPtr pDstPix = exaGetDrawablePixmap(pDst->pDrawable);
            int iXoff, iYoff;
            exaGetDrawableDeltas(pDst->pDrawable, pDstPix, &iXoff, &iYoff);
            // The computed region is in the drawable's space; the offsets move it to that of the
            // pixmap, which prepareAccessRegion takes.
            RegionTranslate(&oRegion, iXoff, iYoff);
            if (pDst->alphaMap != nullptr && pDst->alphaMap->pDrawable != nullptr)
                pExaScr->prepareAccessRegion(exaGetDrawablePixmap(pDst->alphaMap->pDrawable), EXA_PREPARE_AUX_DEST,
                                             &oRegion);
            pExaScr->prepareAccessRegion(pDstPix, EXA_PREPARE_DEST, &oRegion);
        }
    } else {
        PrepareAlphaMap(pDst, EXA_PREPARE_AUX_DEST);
        exaPrepareAccess(pDst->pDrawable, EXA_PREPARE_DEST);
    }
    if (bDrawn) {
        // A solid or gradient source has no drawable and needs no access.
        if (pSrc->pDrawable != nullptr) exaPrepareAccess(pSrc->pDrawable, EXA_PREPARE_SRC);
        if (pMask != nullptr && pMask->pDrawable != nullptr) exaPrepareAccess(pMask->pDrawable, EXA_PREPARE_MASK);
        const CompositeProcPtr pfnCurrent = pPs->Composite;
        pPs->Composite = pExaScr->SavedComposite;
        pPs->Composite(op, pSrc, pMask, pDst, xSrc, ySrc, xMask, yMask, xDst, yDst, width, height);
        pExaScr->SavedComposite = pPs->Composite;
        pPs->Composite = pfnCurrent;
        if (pMask != nullptr && pMask->pDrawable != nullptr) exaFinishAccess(pMask->pDrawable, EXA_PREPARE_MASK);
        if (pSrc->pDrawable != nullptr) exaFinishAccess(pSrc->pDrawable, EXA_PREPARE_SRC);
        exaFinishAccess(pDst->pDrawable, EXA_PREPARE_DEST);
        FinishAlphaMap(pDst, EXA_PREPARE_AUX_DEST);
    }
    FinishAlphaMap(pMask, EXA_PREPARE_AUX_MASK);
    FinishAlphaMap(pSrc, EXA_PREPARE_AUX_SRC);
    RegionUninit(&oRegion);
}

// The traps are added to the alpha already stored, so the destination is prepared whole, with no
// region shortcut.
void ExaFallbackAddTraps(PicturePtr pPicture, INT16 xOff, INT16 yOff, int ntrap, xTrap* traps) {
    ScreenPtr pScreen = pPicture->pDrawable->pScreen;
    PictureScreenPtr pPs = GetPictureScreen(pScreen);
    ExaScreenPrivate* pExaScr = ExaGetScreenPriv(pScreen);
    exaPrepareAccess(pPicture->pDrawable, EXA_PREPARE_DEST);
    const AddTrapsProcPtr pfnCurrent = pPs->AddTraps;
    pPs->AddTraps = pExaScr->SavedAddTraps;
    pPs->AddTraps(pPicture, xOff, yOff, ntrap, traps);
    pExaScr->SavedAddTraps = pPs->AddTraps;
    pPs->AddTraps = pfnCurrent;
    exaFinishAccess(pPicture->pDrawable, EXA_PREPARE_DEST);
}
