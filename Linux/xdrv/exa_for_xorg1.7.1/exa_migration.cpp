// Pixmap migration of the classic scheme: where each pixmap of an operation
// lives (system or video copy), moving pixmaps in and out of the offscreen
// range, and copying only the rectangles that are out of date in the copy
// about to be used. Valid regions of both copies and the pixmap's damage
// record decide what is out of date.
#include "Linux/xdrv/exa_for_xorg1.7.1/exa_priv.h"

namespace {

// The server's next serial number; above 0x10000000 it restarts at 1.
void NewSerial(PixmapPtr pPixmap) { pPixmap->drawable.serialNumber = NEXT_SERIAL_NUMBER; }
static_assert(MAX_SERIAL_NUM == 0x10000000);

typedef Bool (*TransferProc)(PixmapPtr pPixmap, int iX, int iY, int iW, int iH, char* pcData, int iPitch);

// Copies what is valid in the source copy but not in the destination copy.
void CopyDirtyRegion(ExaMigrationEntry* pEntry, RegionPtr pValidDst, RegionPtr pValidSrc, TransferProc pfnTransfer,
                     int iIndex, void (*pfnWait)(ScreenPtr)) {
    PixmapPtr pPixmap = pEntry->pixmap;
    ScreenPtr pScreen = pPixmap->drawable.pScreen;
    ExaScreenPrivate* pExaScr = ExaGetScreenPriv(pScreen);
    ExaPixmapPrivate* pExaPixmap = ExaGetPixmapPriv(pPixmap);
    RegionPtr pDamage = DamageRegion(pExaPixmap->damage);

    if (pExaPixmap->useGpuCopy) {
        RegionUnion(&pExaPixmap->validFb, &pExaPixmap->validFb, pDamage);
        RegionSubtract(&pExaPixmap->validSys, &pExaPixmap->validSys, pDamage);
    } else {
        RegionUnion(&pExaPixmap->validSys, &pExaPixmap->validSys, pDamage);
        RegionSubtract(&pExaPixmap->validFb, &pExaPixmap->validFb, pDamage);
    }
    RegionEmpty(pDamage);

    RegionRec oCopy;
    RegionNull(&oCopy);
    RegionSubtract(&oCopy, pValidSrc, pValidDst);

    if (pEntry->asDest) {
        if (pExaScr->optimizeMigration) {
            RegionPtr pPending = DamagePendingRegion(pExaPixmap->damage);
            if (RegionNumRects(pValidDst) > 10) {
                BoxRec oBox = *RegionExtents(pValidDst);
                const BoxRec* pPendingBox = RegionExtents(pPending);
                if (RegionNotEmpty(pPending)) {
                    oBox.x1 = min(oBox.x1, pPendingBox->x1);
                    oBox.y1 = min(oBox.y1, pPendingBox->y1);
                    oBox.x2 = max(oBox.x2, pPendingBox->x2);
                    oBox.y2 = max(oBox.y2, pPendingBox->y2);
                }
                RegionRec oBoxRegion;
                RegionInit(&oBoxRegion, &oBox, 1);
                RegionIntersect(&oCopy, &oCopy, &oBoxRegion);
                RegionUninit(&oBoxRegion);
            } else {
                RegionIntersect(&oCopy, &oCopy, pPending);
            }
        }
        if (pEntry->region != nullptr) RegionSubtract(&oCopy, &oCopy, pEntry->region);
    }

    const Bool bSavedGpu = pExaPixmap->useGpuCopy;
    const int iSavedPitch = pPixmap->devKind;
    pExaPixmap->useGpuCopy = TRUE;
    pPixmap->devKind = pExaPixmap->fbPitch;

    const int iBytes = pPixmap->drawable.bitsPerPixel / 8;
    Bool bAccess = FALSE, bNeedWait = FALSE;
    const int iRects = RegionNumRects(&oCopy);
    const BoxRec* pBoxes = RegionRects(&oCopy);
    for (int i = 0; i < iRects; ++i) {
        BoxRec oBox = pBoxes[i];
        oBox.x1 = max<short>(oBox.x1, short(0));
        oBox.y1 = max<short>(oBox.y1, short(0));
        oBox.x2 = min<short>(oBox.x2, static_cast<short>(pPixmap->drawable.width));
        oBox.y2 = min<short>(oBox.y2, static_cast<short>(pPixmap->drawable.height));
        if (oBox.x1 >= oBox.x2 || oBox.y1 >= oBox.y2) continue;
        const int iW = oBox.x2 - oBox.x1, iH = oBox.y2 - oBox.y1;
        CARD8* pucSys = pExaPixmap->sysData + oBox.y1 * pExaPixmap->sysPitch + oBox.x1 * iBytes;
        if (pfnTransfer != nullptr &&
            pfnTransfer(pPixmap, oBox.x1, oBox.y1, iW, iH, reinterpret_cast<char*>(pucSys), pExaPixmap->sysPitch)) {
            bNeedWait = TRUE;
            continue;
        }
        if (!bAccess) {
            ExaDoPrepareAccess(pPixmap, iIndex);
            bAccess = TRUE;
        }
        CARD8* pucFb = static_cast<CARD8*>(pPixmap->devPrivate.ptr);
        if (pucFb == nullptr || pucFb == pExaPixmap->sysData) continue;
        pucFb += oBox.y1 * pExaPixmap->fbPitch + oBox.x1 * iBytes;
        for (int y = 0; y < iH; ++y) {
            if (iIndex == EXA_PREPARE_SRC)
                memcpy(pucSys + y * pExaPixmap->sysPitch, pucFb + y * pExaPixmap->fbPitch,
                       static_cast<size_t>(iW * iBytes));
            else
                memcpy(pucFb + y * pExaPixmap->fbPitch, pucSys + y * pExaPixmap->sysPitch,
                       static_cast<size_t>(iW * iBytes));
        }
    }

    pExaPixmap->useGpuCopy = bSavedGpu;
    pPixmap->devKind = iSavedPitch;
    if (RegionNumRects(pValidSrc) > 20) RegionSubtract(pValidSrc, pValidSrc, pValidDst);
    RegionUnion(pValidDst, pValidDst, &oCopy);
    RegionUninit(&oCopy);

    if (bAccess)
        exaFinishAccess(&pPixmap->drawable, iIndex);
    else if (bNeedWait && pfnWait != nullptr)
        pfnWait(pScreen);
}

void CopyDirtyToSystem(ExaMigrationEntry* pEntry) {
    ExaScreenPrivate* pExaScr = ExaGetScreenPriv(pEntry->pixmap->drawable.pScreen);
    ExaPixmapPrivate* pExaPixmap = ExaGetPixmapPriv(pEntry->pixmap);
    CopyDirtyRegion(pEntry, &pExaPixmap->validSys, &pExaPixmap->validFb, pExaScr->info->DownloadFromScreen,
                    EXA_PREPARE_SRC, exaWaitQueuedWork);
}

void CopyDirtyToVideo(ExaMigrationEntry* pEntry) {
    ExaScreenPrivate* pExaScr = ExaGetScreenPriv(pEntry->pixmap->drawable.pScreen);
    ExaPixmapPrivate* pExaPixmap = ExaGetPixmapPriv(pEntry->pixmap);
    CopyDirtyRegion(pEntry, &pExaPixmap->validFb, &pExaPixmap->validSys, pExaScr->info->UploadToScreen,
                    EXA_PREPARE_DEST, nullptr);
}

void PixmapMoveIn(ExaMigrationEntry* pEntry) {
    PixmapPtr pPixmap = pEntry->pixmap;
    ScreenPtr pScreen = pPixmap->drawable.pScreen;
    ExaScreenPrivate* pExaScr = ExaGetScreenPriv(pScreen);
    ExaPixmapPrivate* pExaPixmap = ExaGetPixmapPriv(pPixmap);
    if (pExaScr->offscreenSwappedOut || pExaPixmap->score == EXA_SCORE_PINNED || pPixmap->drawable.bitsPerPixel < 8 ||
        pExaPixmap->accelBlocked)
        return;
    if (pExaPixmap->area == nullptr) {
        pExaPixmap->area = exaOffscreenAlloc(pScreen, static_cast<int>(pExaPixmap->fbSize),
                                             pExaScr->info->pixmapOffsetAlign, exaPixmapEvictSave, pPixmap);
        if (pExaPixmap->area == nullptr) return;
        pExaPixmap->fbAddress = pExaScr->info->memoryBase + pExaPixmap->area->offset;
    }
    CopyDirtyToVideo(pEntry);
    if (!exaPixmapHasGpuCopy(pPixmap)) {
        pExaPixmap->useGpuCopy = TRUE;
        pPixmap->devKind = pExaPixmap->fbPitch;
        NewSerial(pPixmap);
    }
}

void PixmapMoveOut(ExaMigrationEntry* pEntry) {
    PixmapPtr pPixmap = pEntry->pixmap;
    ExaPixmapPrivate* pExaPixmap = ExaGetPixmapPriv(pPixmap);
    if (pExaPixmap->area == nullptr || pExaPixmap->score == EXA_SCORE_PINNED) return;
    CopyDirtyToSystem(pEntry);
    if (exaPixmapHasGpuCopy(pPixmap)) {
        pExaPixmap->useGpuCopy = FALSE;
        pPixmap->devKind = pExaPixmap->sysPitch;
        NewSerial(pPixmap);
    }
}

void MoveIn(PixmapPtr pPixmap) {
    ExaMigrationEntry oEntry = {FALSE, TRUE, pPixmap, nullptr};
    PixmapMoveIn(&oEntry);
}
void MoveOut(PixmapPtr pPixmap) {
    ExaMigrationEntry oEntry = {FALSE, TRUE, pPixmap, nullptr};
    PixmapMoveOut(&oEntry);
}

// The copy in use is brought up to date; a pixmap in video memory counts as used.
void SettleCopies(ExaMigrationEntry* pEntry) {
    if (exaPixmapHasGpuCopy(pEntry->pixmap)) {
        CopyDirtyToVideo(pEntry);
        exaOffscreenTouch(pEntry->pixmap);
    } else {
        CopyDirtyToSystem(pEntry);
    }
}

void TowardVideo(ExaMigrationEntry* pEntry) {
    PixmapPtr pPixmap = pEntry->pixmap;
    ExaPixmapPrivate* pExaPixmap = ExaGetPixmapPriv(pPixmap);
    if (pExaPixmap->score == EXA_SCORE_PINNED) return;
    if (pExaPixmap->score == EXA_SCORE_NEW) {
        PixmapMoveIn(pEntry);
        pExaPixmap->score = 0;
    }
    if (pExaPixmap->score < EXA_SCORE_MAX) ++pExaPixmap->score;
    if (pExaPixmap->score >= EXA_SCORE_MOVE_IN && !exaPixmapHasGpuCopy(pPixmap)) PixmapMoveIn(pEntry);
    SettleCopies(pEntry);
}

void TowardSystem(ExaMigrationEntry* pEntry) {
    PixmapPtr pPixmap = pEntry->pixmap;
    ExaPixmapPrivate* pExaPixmap = ExaGetPixmapPriv(pPixmap);
    if (pExaPixmap->score == EXA_SCORE_PINNED) return;
    if (pExaPixmap->score == EXA_SCORE_NEW)
        pExaPixmap->score = -1;
    else if (pExaPixmap->score > EXA_SCORE_MIN)
        --pExaPixmap->score;
    if (pExaPixmap->score <= EXA_SCORE_MOVE_OUT && pExaPixmap->area != nullptr) PixmapMoveOut(pEntry);
    SettleCopies(pEntry);
}

}  // namespace

Bool exaPixmapIsDirty(PixmapPtr pPixmap) {
    ExaPixmapPrivate* pExaPixmap = ExaGetPixmapPriv(pPixmap);
    if (pExaPixmap == nullptr) {
        ErrorF("EXA bug: exaPixmapIsDirty was called on a non-exa pixmap.\n");
        return TRUE;
    }
    return RegionNotEmpty(DamageRegion(pExaPixmap->damage)) ||
           !RegionEqual(&pExaPixmap->validSys, &pExaPixmap->validFb);
}

void exaPixmapEvictSave(ScreenPtr pScreen, ExaOffscreenBlock* pBlock) {
    PixmapPtr pPixmap = pBlock->pixmap;
    ExaPixmapPrivate* pExaPixmap = ExaGetPixmapPriv(pPixmap);
    ExaScreenPrivate* pExaScr = ExaGetScreenPriv(pScreen);
    if (pExaScr->moveOut != nullptr) pExaScr->moveOut(pPixmap);
    pExaPixmap->fbAddress = nullptr;
    pExaPixmap->area = nullptr;
    RegionEmpty(&pExaPixmap->validFb);
}

void exaClassicMoveIn(PixmapPtr pPixmap) { MoveIn(pPixmap); }
void exaClassicMoveOut(PixmapPtr pPixmap) { MoveOut(pPixmap); }

void exaDoMigration_classic(ExaMigrationEntry* pEntries, int iCount, Bool bCanAccel) {
    ExaScreenPrivate* pExaScr = ExaGetScreenPriv(pEntries[0].pixmap->drawable.pScreen);
    for (int i = 0; i < iCount; ++i)
        if (exaPixmapIsPinned(pEntries[i].pixmap) && !exaPixmapHasGpuCopy(pEntries[i].pixmap)) bCanAccel = FALSE;

    switch (pExaScr->migrationHeuristic) {
    case EXA_HEURISTIC_SMART:
        for (int i = 0; i < iCount; ++i) {
            PixmapPtr p = pEntries[i].pixmap;
            ExaPixmapPrivate* pe = ExaGetPixmapPriv(p);
            if (pEntries[i].asDest && !exaPixmapIsPinned(p) && pe->score < 0 && !exaPixmapIsDirty(p)) {
                for (int j = 0; j < iCount; ++j)
                    if (!exaPixmapIsDirty(pEntries[j].pixmap)) PixmapMoveOut(&pEntries[j]);
                return;
            }
        }
        for (int i = 0; i < iCount; ++i) {
            if (!bCanAccel) {
                TowardSystem(&pEntries[i]);
                if (!exaPixmapIsDirty(pEntries[i].pixmap)) PixmapMoveOut(&pEntries[i]);
            } else {
                TowardVideo(&pEntries[i]);
                PixmapMoveIn(&pEntries[i]);
            }
        }
        break;
    case EXA_HEURISTIC_GREEDY:
        if (!bCanAccel) {
            for (int i = 0; i < iCount; ++i) TowardSystem(&pEntries[i]);
        } else {
            Bool bAnyGpu = FALSE;
            for (int i = 0; i < iCount; ++i)
                if (exaPixmapHasGpuCopy(pEntries[i].pixmap)) bAnyGpu = TRUE;
            for (int i = 0; i < iCount; ++i) {
                if (bAnyGpu)
                    TowardVideo(&pEntries[i]);
                else
                    TowardSystem(&pEntries[i]);
            }
        }
        break;
    default:
        if (!bCanAccel) {
            for (int i = 0; i < iCount; ++i) PixmapMoveOut(&pEntries[i]);
        } else {
            for (int i = 0; i < iCount; ++i) PixmapMoveIn(&pEntries[i]);
            for (int i = 0; i < iCount; ++i)
                if (!exaPixmapHasGpuCopy(pEntries[i].pixmap)) return;
            for (int i = 0; i < iCount; ++i) exaOffscreenTouch(pEntries[i].pixmap);
        }
        break;
    }
}

void exaClassicPrepareAccessRegion(PixmapPtr pPixmap, int iIndex, RegionPtr pRegion) {
    ExaScreenPrivate* pExaScr = ExaGetScreenPriv(pPixmap->drawable.pScreen);
    const Bool bDest = iIndex == EXA_PREPARE_DEST || iIndex == EXA_PREPARE_AUX_DEST;
    ExaMigrationEntry oEntry = {bDest, !bDest, pPixmap, pRegion};
    if (pExaScr->doMigration != nullptr) pExaScr->doMigration(&oEntry, 1, FALSE);
    ExaDoPrepareAccess(pPixmap, iIndex);
}
