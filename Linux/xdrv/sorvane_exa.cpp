// The driver's side of its EXA layer: the screen's driver record, filled at
// screen initialisation and refreshed after a resize, and the hooks EXA
// calls. Each hook finds the board of the pixmap's screen and the pixmap's
// driver surface and forwards to the 2D back end or the Qarn API; only the
// composite check and set-up, the offscreen offset rule and CPU-access
// preparation decide anything here.
#include "Linux/xdrv/sorvane_exa.h"

#include "Linux/lib/libqarn/Qarn.h"
#include "Linux/lib/libqarn/Qarn2D.h"
#include "Linux/xdrv/XdrvDriver.h"
#include "Linux/xdrv/exa_for_xorg1.7.1/exa_priv.h"

namespace {

PBoard* BoardOfScreen(ScreenPtr pScreen) { return XdrvPriv(XdrvScrnOf(pScreen))->poEntity->poBoard; }
PBoard* BoardOf(PixmapPtr pPixmap) { return BoardOfScreen(pPixmap->drawable.pScreen); }
LinuxTexture* SurfaceOf(PixmapPtr pPixmap) {
    return pPixmap != nullptr ? static_cast<LinuxTexture*>(exaGetPixmapDriverPrivate(pPixmap)) : nullptr;
}

Bool PrepareSolid(PixmapPtr pPixmap, int iRop, Pixel uiPlaneMask, Pixel uiFg) {
    LinuxTexture* poSurface = SurfaceOf(pPixmap);
    if (poSurface == nullptr) return FALSE;
    return QARN2DPrepareSolid(BoardOf(pPixmap), poSurface, kSorvaneRop[iRop & 15], static_cast<MUINT32>(uiPlaneMask),
                              static_cast<MUINT32>(uiFg))
               ? TRUE
               : FALSE;
}

void Solid(PixmapPtr pPixmap, int iX1, int iY1, int iX2, int iY2) { Qarn2DSolid(BoardOf(pPixmap), iX1, iY1, iX2, iY2); }
void DoneSolid(PixmapPtr pPixmap) { Qarn2DDoneSolid(BoardOf(pPixmap)); }

Bool PrepareCopy(PixmapPtr pSrc, PixmapPtr pDst, int, int, int iRop, Pixel uiPlaneMask) {
    LinuxTexture* poSrc = SurfaceOf(pSrc);
    LinuxTexture* poDst = SurfaceOf(pDst);
    if (poSrc == nullptr || poDst == nullptr) return FALSE;
    return Qarn2DPrepareCopy(BoardOf(pDst), poDst, poSrc, kSorvaneRop[iRop & 15], static_cast<MUINT32>(uiPlaneMask))
               ? TRUE
               : FALSE;
}

void Copy(PixmapPtr pDst, int iSrcX, int iSrcY, int iDstX, int iDstY, int iWidth, int iHeight) {
    Qarn2DCopy(BoardOf(pDst), iSrcX, iSrcY, iDstX, iDstY, iWidth, iHeight);
}
void DoneCopy(PixmapPtr pDst) { Qarn2DDoneCopy(BoardOf(pDst)); }

// The flag word of a picture as the 2D back end reads it: repeat in bit 0,
// component alpha in bit 8, the repeat type in bits 9 and 10.
MUINT32 PictureFlags(PicturePtr pPicture) {
    return (pPicture->repeat ? QARN_PICT_REPEAT : 0u) | (pPicture->componentAlpha ? QARN_PICT_COMPONENT_ALPHA : 0u) |
           (static_cast<MUINT32>(pPicture->repeatType) << 9);
}

// Source, mask or destination record. `iFilterRule`: 0 never a filter, 1 a
// filter only with rotation or shear, 2 a filter with any transform.
void DescribePicture(QarnCompositeSurface* poRecord, PicturePtr pPicture, PixmapPtr pPixmap, int iFilterRule) {
    memset(poRecord, 0, sizeof *poRecord);
    poRecord->poSurface = SurfaceOf(pPixmap);
    poRecord->uiWidth = pPixmap->drawable.width;
    poRecord->uiHeight = pPixmap->drawable.height;
    poRecord->uiFormat = static_cast<MUINT32>(SorvaneExaGenFormat(pPicture->format));
    poRecord->uiFlags = PictureFlags(pPicture);
    if (pPicture->transform == nullptr) {
        poRecord->bNoTransform = 1;
        return;
    }
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            poRecord->afTransform[r * 3 + c] = static_cast<float>(pPicture->transform->matrix[r][c]) * 1.5258789e-5f;
    const bool bRotated = pPicture->transform->matrix[0][1] != 0 || pPicture->transform->matrix[1][0] != 0;
    if (iFilterRule == 2 || (iFilterRule == 1 && bRotated))
        poRecord->uiFilter = static_cast<MUINT32>(SorvaneExaFilter(static_cast<int>(pPicture->filter)));
}

// How the board samples a picture beside Render: the composite class its
// transform puts it in. The set-up takes a source's filter only when it is
// rotated, a mask's whenever it is transformed: a bilinear filter has no
// ties, but the board weighs its samples finer than Render, one unit
// apart. Nearest sampling (a source not rotated, whatever its filter, or a
// nearest filter) differs where a sample falls on a texel edge: only
// whole-pixel moves sample the same texels.
MUINT32 SamplingClass(PicturePtr p, bool bMask) {
    const PictTransform* t = p != nullptr ? p->transform : nullptr;
    if (t == nullptr) return QARN_COMPOSITE_DRAWN;
    constexpr pixman_fixed_t kOne = 1 << 16;
    if (t->matrix[2][0] != 0 || t->matrix[2][1] != 0 || t->matrix[2][2] != kOne) return QARN_COMPOSITE_PROJECTIVE;
    const bool bRotated = t->matrix[0][1] != 0 || t->matrix[1][0] != 0;
    if ((bRotated || bMask) && p->filter != PictFilterNearest && p->filter != PictFilterFast)
        return QARN_COMPOSITE_ROUNDS_APART;
    return !bRotated && t->matrix[0][0] == kOne && t->matrix[1][1] == kOne && t->matrix[0][2] % kOne == 0 &&
                   t->matrix[1][2] % kOne == 0
               ? QARN_COMPOSITE_DRAWN
               : QARN_COMPOSITE_NEAREST_ON_EDGE;
}

// A composite the board could not draw would leave its destination
// untouched, and one it would draw otherwise than Render says would show:
// both are refused, and EXA draws them in software. The class table says
// which reach the board.
Bool CheckComposite(int iOp, PicturePtr pSrc, PicturePtr pMask, PicturePtr pDst) {
    // A mask without a drawable (a solid or gradient picture) has no
    // surface for the board to sample.
    if ((pMask != nullptr && pMask->pDrawable == nullptr) || !SorvaneExaCheckComposite(iOp, pSrc, pMask, pDst))
        return FALSE;
    const MUINT32 uiSource = SamplingClass(pSrc, false),
                  uiMask = pMask != nullptr ? SamplingClass(pMask, true) : MUINT32{QARN_COMPOSITE_DRAWN};
    MUINT32 uiClass = Qarn2DCompositeClass(SorvaneExaGenFormat(pSrc->format), pSrc->repeat ? MTRUE : MFALSE,
                                           uiSource != QARN_COMPOSITE_DRAWN ? uiSource : uiMask);
    if (uiClass == QARN_COMPOSITE_DRAWN &&
        (iOp == PictOpAtop || iOp == PictOpAtopReverse || iOp == PictOpXor || pDst->format == PICT_r5g6b5))
        uiClass = QARN_COMPOSITE_ROUNDS_APART;
    return Qarn2DCompositeReachesBoard(uiClass) ? TRUE : FALSE;
}

Bool PrepareComposite(int iOp, PicturePtr pSrcPict, PicturePtr pMaskPict, PicturePtr pDstPict, PixmapPtr pSrc,
                      PixmapPtr pMask, PixmapPtr pDst) {
    const bool bMask = pMaskPict != nullptr && pMaskPict->pDrawable != nullptr && pMask != nullptr;
    if (SurfaceOf(pSrc) == nullptr || SurfaceOf(pDst) == nullptr || (bMask && SurfaceOf(pMask) == nullptr))
        return FALSE;
    QarnCompositeSurface oSrc, oMask, oDst;
    DescribePicture(&oSrc, pSrcPict, pSrc, 1);
    DescribePicture(&oDst, pDstPict, pDst, 0);
    if (bMask) {
        DescribePicture(&oMask, pMaskPict, pMask, 2);
    } else {
        memset(&oMask, 0, sizeof oMask);
    }
    return Qarn2DPrepareComposite(BoardOf(pDst), static_cast<MUINT32>(iOp), &oSrc, &oMask, &oDst) ? TRUE : FALSE;
}

void Composite(PixmapPtr pDst, int iSrcX, int iSrcY, int iMaskX, int iMaskY, int iDstX, int iDstY, int iWidth,
               int iHeight) {
    Qarn2DComposite(BoardOf(pDst), iSrcX, iSrcY, iMaskX, iMaskY, iDstX, iDstY, iWidth, iHeight);
}
void DoneComposite(PixmapPtr pDst) { Qarn2DDoneComposite(BoardOf(pDst)); }

Bool UploadToScreen(PixmapPtr pDst, int iX, int iY, int iW, int iH, char* pSrc, int iSrcPitch) {
    LinuxTexture* poSurface = SurfaceOf(pDst);
    if (poSurface == nullptr) return FALSE;
    const QarnTransferRect oRect = {iX, iY, static_cast<MUINT32>(iW), static_cast<MUINT32>(iH),
                                    pDst->drawable.bitsPerPixel};
    return Qarn2DUpload(BoardOf(pDst), poSurface, &oRect, pSrc, static_cast<MUINT32>(iSrcPitch), 0, 0) ? TRUE : FALSE;
}

Bool DownloadFromScreen(PixmapPtr pSrc, int iX, int iY, int iW, int iH, char* pDst, int iDstPitch) {
    const QarnTransferRect oRect = {iX, iY, static_cast<MUINT32>(iW), static_cast<MUINT32>(iH),
                                    pSrc->drawable.bitsPerPixel};
    return Qarn2DDownload(BoardOf(pSrc), SurfaceOf(pSrc), &oRect, pDst, static_cast<MUINT32>(iDstPitch)) ? TRUE : FALSE;
}

void WaitMarker(ScreenPtr pScreen, int) { Qarn2DWaitIdle(BoardOfScreen(pScreen)); }

Bool PrepareAccess(PixmapPtr pPixmap, int) {
    void* pvCpu = Qarn2DBeginAccess(BoardOf(pPixmap), SurfaceOf(pPixmap));
    if (pvCpu != nullptr) {
        pPixmap->devPrivate.ptr = pvCpu;
        return TRUE;
    }
    ExaPixmapPrivate* pExaPixmap = ExaGetPixmapPriv(pPixmap);
    pPixmap->devPrivate.ptr = pExaPixmap != nullptr ? pExaPixmap->sysData : nullptr;
    return FALSE;
}

void FinishAccess(PixmapPtr pPixmap, int) { Qarn2DEndAccess(BoardOf(pPixmap), SurfaceOf(pPixmap)); }

Bool PixmapIsOffscreen(PixmapPtr pPixmap) {
    const BoardEntity* poEntity = XdrvPriv(XdrvScrnOf(pPixmap->drawable.pScreen))->poEntity;
    const CARD8* pucData = static_cast<const CARD8*>(pPixmap->devPrivate.ptr);
    const CARD8* pucFb = static_cast<const CARD8*>(poEntity->pvFbMap);
    if (pucData == nullptr || pucFb == nullptr || pucData < pucFb || pucData >= pucFb + poEntity->ullFbSize)
        return FALSE;
    return SurfaceOf(pPixmap) != nullptr ? TRUE : FALSE;
}

void* OffscreenAlloc(PixmapPtr pPixmap, int iWidth, int iHeight, int iDepth, unsigned int uiOffset) {
    ScreenPtr pScreen = pPixmap->drawable.pScreen;
    ScrnInfoPtr pScrn = XdrvScrnOf(pScreen);
    DriverScreenPriv* poPriv = XdrvPriv(pScrn);
    const ExaDriverRec* poInfo = static_cast<const ExaDriverRec*>(poPriv->pvExaDriver);
    uiOffset = SorvaneExaScreenOffset(uiOffset, static_cast<MUINT32>(pScreen->myNum), poPriv->poEntity->uiScreenCount,
                                      poInfo->memorySize, noPanoramiXExtension ? MTRUE : MFALSE);
    void* pvSurface = QARNEXAOffscreenAlloc(poPriv->poEntity->poBoard, iWidth, iHeight, iDepth, uiOffset);
    if (pvSurface != nullptr) exaSetPixmapDriverPrivate(pPixmap, pvSurface);
    return pvSurface;
}

void OffscreenFree(PixmapPtr pPixmap) {
    LinuxTexture* poSurface = SurfaceOf(pPixmap);
    if (poSurface == nullptr) return;
    QARNEXAOffscreenFree(BoardOf(pPixmap), poSurface);
    exaSetPixmapDriverPrivate(pPixmap, nullptr);
}

void GetPixmapSurfaceAttribute(PixmapPtr pPixmap, int iWidth, int iHeight, int iDepth, int* piPitch, int* piSize) {
    MUINT32 uiPitch = 0, uiSize = 0;
    if (iWidth > 0 && iHeight > 0)
        QARNEXAGetSurfaceAttribute(BoardOf(pPixmap), static_cast<MUINT32>(iWidth), static_cast<MUINT32>(iHeight),
                                   static_cast<MUINT32>(iDepth), &uiPitch, &uiSize);
    *piPitch = static_cast<int>(uiPitch);
    *piSize = static_cast<int>(uiSize);
}

Bool BoardPresent(ScreenPtr pScreen) { return QARNIsBoardPresent(BoardOfScreen(pScreen)) ? TRUE : FALSE; }

void SetTransferHooks(ExaDriverRec* poInfo, PBoard* poBoard) {
    const bool bKernel = QARNGetRequesterType(poBoard) == BRDG_REQUESTER_KERNEL;
    poInfo->UploadToScreen = bKernel ? UploadToScreen : nullptr;
    poInfo->DownloadFromScreen = bKernel ? DownloadFromScreen : nullptr;
}

}  // namespace

MINT32 SorvaneExaGenFormat(MUINT32 uiRenderFormat) {
    for (const SorvaneExaFormat& f : kSorvaneExaFormats)
        if (f.uiRenderFormat == uiRenderFormat) return f.iCode;
    return -1;
}

MINT32 SorvaneExaFilter(int iFilter) { return iFilter >= 0 && iFilter <= 4 ? kSorvaneExaFilters[iFilter] : -1; }

MUINT32 SorvaneExaScreenOffset(MUINT32 uiOffset, MUINT32 uiScreen, MUINT32 uiScreens, unsigned long ulMemorySize,
                               MBOOL bNoPanoramiX) {
    if (!bNoPanoramiX || uiScreens == 0) return uiOffset;
    return uiOffset + static_cast<MUINT32>((uiScreen % uiScreens) * ulMemorySize);
}

namespace {
bool OneOfFive(MUINT32 uiFormat) {
    return uiFormat == PICT_x8r8g8b8 || uiFormat == PICT_a8r8g8b8 || uiFormat == PICT_x8b8g8r8 ||
           uiFormat == PICT_r5g6b5 || uiFormat == PICT_a8;
}
}  // namespace

// What the board composites: operators up to Add, drawable sources with
// normal repeat, a8 or a8r8g8b8 masks without component alpha, the five
// formats at both ends, destinations taller than one row, and filters the
// board knows (a client may set any filter index; those above Best take the
// software path).
bool SorvaneExaCheckComposite(int iOp, PicturePtr pSrc, PicturePtr pMask, PicturePtr pDst) {
    if (iOp > PictOpAdd || iOp < 0) return false;
    if (pSrc->pDrawable == nullptr) return false;
    if (pSrc->repeat && pSrc->repeatType != RepeatNormal) return false;
    if (pSrc->filter > PictFilterBest) return false;
    if (pMask != nullptr && pMask->pDrawable != nullptr) {
        if (pMask->componentAlpha) return false;
        if (pMask->format != PICT_a8 && pMask->format != PICT_a8r8g8b8) return false;
        if (pMask->repeat && pMask->repeatType != RepeatNormal) return false;
        if (pMask->filter > PictFilterBest) return false;
    }
    if (!OneOfFive(pSrc->format)) return false;
    if (!OneOfFive(pDst->format)) return false;
    if (pDst->pDrawable == nullptr || pDst->pDrawable->height == 1) return false;
    return true;
}

Bool SorvaneExaDriverSetup(ScreenPtr pScreen) {
    ScrnInfoPtr pScrn = XdrvScrnOf(pScreen);
    DriverScreenPriv* poPriv = XdrvPriv(pScrn);
    BoardEntity* poEntity = poPriv->poEntity;
    PBoard* poBoard = poEntity->poBoard;
    const MUINT32 uiAlign = Qarn2DGetSurfaceAlignment(poBoard);
    ExaDriverRec* poInfo = exaDriverAlloc();
    if (poInfo == nullptr) return FALSE;
    poPriv->pvExaDriver = poInfo;
    const MUINT32 uiScreens = poEntity->uiScreenCount > 0 ? poEntity->uiScreenCount : 1;
    poInfo->exaMajor = EXA_VERSION_MAJOR;
    poInfo->exaMinor = EXA_VERSION_MINOR;
    poInfo->offScreenBase = 0;
    poInfo->memoryBase = static_cast<CARD8*>(poEntity->pvFbMap) + poInfo->offScreenBase;
    // The screen's share of the EXA heap, kept within the mapped frame
    // buffer: a pixmap counts as offscreen only while its address token lies
    // inside that mapping.
    poInfo->memorySize = QARNGetExaHeapSize(poBoard) / uiScreens;
    if (poInfo->memorySize > poEntity->ullFbSize) poInfo->memorySize = static_cast<unsigned long>(poEntity->ullFbSize);
    poInfo->pixmapOffsetAlign = static_cast<int>(uiAlign);
    poInfo->pixmapPitchAlign = static_cast<int>(uiAlign);
    poInfo->flags = EXA_OFFSCREEN_PIXMAPS;
    poInfo->maxX = poInfo->maxY = kSorvaneExaMaxCoordinate;
    poInfo->PrepareSolid = PrepareSolid;
    poInfo->Solid = Solid;
    poInfo->DoneSolid = DoneSolid;
    poInfo->PrepareCopy = PrepareCopy;
    poInfo->Copy = Copy;
    poInfo->DoneCopy = DoneCopy;
    poInfo->CheckComposite = CheckComposite;
    poInfo->PrepareComposite = PrepareComposite;
    poInfo->Composite = Composite;
    poInfo->DoneComposite = DoneComposite;
    SetTransferHooks(poInfo, poBoard);
    poInfo->WaitMarker = WaitMarker;
    poInfo->PrepareAccess = PrepareAccess;
    poInfo->FinishAccess = FinishAccess;
    poInfo->PixmapIsOffscreen = PixmapIsOffscreen;
    poInfo->OffscreenAlloc = OffscreenAlloc;
    poInfo->OffscreenFree = OffscreenFree;
    poInfo->GetPixmapSurfaceAttribute = GetPixmapSurfaceAttribute;
    poInfo->BoardPresent = BoardPresent;
    if (!exaDriverInit(pScreen, poInfo)) {
        poPriv->pvExaDriver = nullptr;
        free(poInfo);
        return FALSE;
    }
    xf86DrvMsg(pScrn->scrnIndex, X_INFO,
               "EXA: Render composites without a mask, of a8r8g8b8 or a8 sources or of repeating ones, are drawn "
               "on the board; the rest in software\n");
    return TRUE;
}

void SorvaneExaDriverRefresh(ScrnInfoPtr pScrn) {
    DriverScreenPriv* poPriv = XdrvPriv(pScrn);
    ExaDriverRec* poInfo = static_cast<ExaDriverRec*>(poPriv->pvExaDriver);
    if (poInfo == nullptr) return;
    poInfo->memoryBase = static_cast<CARD8*>(poPriv->poEntity->pvFbMap) + poInfo->offScreenBase;
    SetTransferHooks(poInfo, poPriv->poEntity->poBoard);
}

// After the EXA layer's own close: the record goes. The screen's private
// may already be gone (a server exit frees it before the chain runs), so the
// record comes as an argument.
void SorvaneExaDriverFini(ScreenPtr pScreen, void* pvRecord) {
    exaDriverFini(pScreen);
    free(pvRecord);
}

void SorvaneExaFlush(ScreenPtr pScreen) { Qarn2DFlush(BoardOfScreen(pScreen)); }

void SorvaneExaInstallHooks() {
    g_oXdrvHooks.pfnExaInit = SorvaneExaDriverSetup;
    g_oXdrvHooks.pfnExaFini = SorvaneExaDriverFini;
    g_oXdrvHooks.pfnExaRelease = exaReleaseVideoMemory;
    g_oXdrvHooks.pfnExaRefresh = SorvaneExaDriverRefresh;
    g_oXdrvHooks.pfnExaSetPixmapSurface = [](PixmapPtr pPixmap, LinuxTexture* poSurface) {
        exaSetPixmapDriverPrivate(pPixmap, poSurface);
    };
    g_oXdrvHooks.pfnExaGetPixmapSurface = [](PixmapPtr pPixmap) { return SurfaceOf(pPixmap); };
}
