// The offscreen memory manager: one list of blocks that tiles a screen's
// offscreen range in increasing offset. Pixmaps that migrate to video memory
// get a block (first fit, placed at the top of the free block); a full range
// is compacted at most once a second, else the cheapest window of blocks
// (size over age) is evicted. Every handed-out block is backed by a driver
// surface that the driver creates at the block's offset and frees with it.
#include "Linux/xdrv/exa_for_xorg1.7.1/exa_priv.h"

namespace {

ExaOffscreenBlock* NewBlock() { return static_cast<ExaOffscreenBlock*>(calloc(1, sizeof(ExaOffscreenBlock))); }

void MarkFree(ExaOffscreenBlock* pBlock) {
    pBlock->state = ExaOffscreenAvail;
    pBlock->save = nullptr;
    pBlock->lastUse = 0;
    pBlock->evictionCost = 0;
}

// Bytes a request of `iSize` with alignment `iAlign` takes from the top of
// the block: the request plus what lies between its aligned start and the
// top placement.
// The distance from the start to the aligned start is taken in 32 bits (it
// fits whenever the block lies in the range), by a mask for a power of two.
INT32 NeededSize(const ExaOffscreenBlock* pBlock, INT32 iSize, INT32 iAlign) {
    const long long llStart = static_cast<long long>(pBlock->baseOffset) + pBlock->size - iSize;
    const unsigned long long ullDistance = static_cast<unsigned long long>(llStart < 0 ? -llStart : llStart);
    const CARD32 uiAlign = static_cast<CARD32>(iAlign);
    if (ullDistance > 0xFFFFFFFFull) return iSize + static_cast<INT32>(ullDistance % uiAlign);
    const CARD32 uiDistance = static_cast<CARD32>(ullDistance);
    const CARD32 uiRest = (uiAlign & (uiAlign - 1)) == 0 ? uiDistance & (uiAlign - 1) : uiDistance % uiAlign;
    return iSize + static_cast<INT32>(uiRest);
}

// A free block now covers `iSize` bytes: no free block is larger than the
// bound afterwards.
void RaiseFreeBound(ExaScreenPrivate* pExaScr, INT32 iSize) {
    if (iSize > pExaScr->offscreenFreeBound) pExaScr->offscreenFreeBound = iSize;
}

// Makes the free bytes and the bound exact by one walk of the list.
void MeasureFree(ExaScreenPrivate* pExaScr) {
    long long llBytes = 0;
    INT32 iLargest = 0;
    for (const ExaOffscreenBlock* pBlock = pExaScr->info->offScreenAreas; pBlock != nullptr; pBlock = pBlock->next) {
        if (pBlock->state != ExaOffscreenAvail) continue;
        llBytes += pBlock->size;
        if (pBlock->size > iLargest) iLargest = pBlock->size;
    }
    pExaScr->offscreenFreeBytes = llBytes;
    pExaScr->offscreenFreeBound = iLargest;
}

// Links the free block `pBlock` into the free list before `pBefore` (at the
// end when null).
void LinkFree(ExaScreenPrivate* pExaScr, ExaOffscreenBlock* pBlock, ExaOffscreenBlock* pBefore) {
    ExaOffscreenBlock* pAfter = pBefore != nullptr ? pBefore->prevFree : pExaScr->lastFree;
    pBlock->nextFree = pBefore;
    pBlock->prevFree = pAfter;
    if (pBefore != nullptr)
        pBefore->prevFree = pBlock;
    else
        pExaScr->lastFree = pBlock;
    if (pAfter != nullptr)
        pAfter->nextFree = pBlock;
    else
        pExaScr->firstFree = pBlock;
}

void UnlinkFree(ExaScreenPrivate* pExaScr, ExaOffscreenBlock* pBlock) {
    if (pBlock->prevFree != nullptr)
        pBlock->prevFree->nextFree = pBlock->nextFree;
    else
        pExaScr->firstFree = pBlock->nextFree;
    if (pBlock->nextFree != nullptr)
        pBlock->nextFree->prevFree = pBlock->prevFree;
    else
        pExaScr->lastFree = pBlock->prevFree;
    pBlock->nextFree = pBlock->prevFree = nullptr;
}

// Merges `pNext` (the block after `pBlock`, both free) into `pBlock`.
void MergeNext(ExaScreenPrivate* pExaScr, ExaOffscreenBlock* pBlock) {
    ExaOffscreenBlock* pNext = pBlock->next;
    UnlinkFree(pExaScr, pNext);
    pBlock->size += pNext->size;
    pBlock->next = pNext->next;
    if (pNext->next != nullptr)
        pNext->next->prev = pBlock;
    else
        pExaScr->info->offScreenAreas->prev = pBlock;
    free(pNext);
    --pExaScr->freeBlockCount;
}

// Recomputes a block's eviction cost: its size over its age.
CARD32 EvictionCost(ExaScreenPrivate* pExaScr, ExaOffscreenBlock* pBlock) {
    if (pBlock->state == ExaOffscreenAvail) return pBlock->evictionCost;
    CARD32 uiAge = pExaScr->useCounter - pBlock->lastUse;
    if (static_cast<INT32>(uiAge) < 0) {
        uiAge = 0x7FFFFFFF;
        pBlock->lastUse = pExaScr->useCounter - 0x7FFFFFFF;
    }
    pBlock->evictionCost = uiAge == 0 ? static_cast<CARD32>(pBlock->size) : static_cast<CARD32>(pBlock->size) / uiAge;
    return pBlock->evictionCost;
}

// The start of the cheapest window of consecutive blocks that covers the
// request (ties keep the earlier window); null when no window covers it.
ExaOffscreenBlock* FindEvictionWindow(ExaScreenPrivate* pExaScr, INT32 iSize, INT32 iAlign) {
    ExaOffscreenBlock* pBest = nullptr;
    unsigned long long ullBestCost = 0xFFFFFFFF;
    ExaOffscreenBlock* pBegin = pExaScr->info->offScreenAreas;
    ExaOffscreenBlock* pEnd = pBegin;  // first block after the window
    long long llCovered = 0;
    unsigned long long ullCost = 0;
    while (pBegin != nullptr) {
        const INT32 iNeeded = NeededSize(pBegin, iSize, iAlign);
        while (llCovered < iNeeded && pEnd != nullptr) {
            llCovered += pEnd->size;
            ullCost += EvictionCost(pExaScr, pEnd);
            pEnd = pEnd->next;
        }
        if (llCovered >= iNeeded && ullCost < ullBestCost) {
            ullBestCost = ullCost;
            pBest = pBegin;
        }
        if (pEnd == nullptr) break;
        llCovered -= pBegin->size;
        ullCost -= pBegin->evictionCost;
        pBegin = pBegin->next;
    }
    return pBest;
}

void EvictBlock(ScreenPtr pScreen, ExaOffscreenBlock* pBlock) {
    if (pBlock->save != nullptr) pBlock->save(pScreen, pBlock);
}

}  // namespace

Bool exaOffscreenSetup(ScreenPtr pScreen) {
    ExaScreenPrivate* pExaScr = ExaGetScreenPriv(pScreen);
    ExaOffscreenBlock* pBlock = NewBlock();
    if (pBlock == nullptr) return FALSE;
    pBlock->baseOffset = pBlock->offset = static_cast<INT32>(pExaScr->info->offScreenBase);
    pBlock->size = static_cast<INT32>(pExaScr->info->memorySize - pExaScr->info->offScreenBase);
    pBlock->state = ExaOffscreenAvail;
    pBlock->prev = pBlock;
    pExaScr->info->offScreenAreas = pBlock;
    pExaScr->useCounter = 1;
    pExaScr->freeBlockCount = 1;
    pExaScr->offscreenFreeBytes = pBlock->size;
    pExaScr->offscreenFreeBound = pBlock->size;
    pExaScr->firstFree = pExaScr->lastFree = pBlock;
    return TRUE;
}

// Frees the list at screen close: the surfaces go back to the driver; a
// pixmap still holding a block forgets it.
void exaOffscreenFini(ScreenPtr pScreen) {
    ExaScreenPrivate* pExaScr = ExaGetScreenPriv(pScreen);
    ExaOffscreenBlock* pBlock = pExaScr->info->offScreenAreas;
    while (pBlock != nullptr) {
        ExaOffscreenBlock* pNext = pBlock->next;
        if (pBlock->state != ExaOffscreenAvail) {
            if (pExaScr->info->OffscreenFree != nullptr && pBlock->surfacePixmap != nullptr)
                pExaScr->info->OffscreenFree(pBlock->surfacePixmap);
            ExaPixmapPrivate* pExaPixmap = pBlock->pixmap != nullptr ? ExaGetPixmapPriv(pBlock->pixmap) : nullptr;
            if (pExaPixmap != nullptr && pExaPixmap->area == pBlock) {
                pExaPixmap->area = nullptr;
                pExaPixmap->fbAddress = nullptr;
            }
        }
        free(pBlock);
        pBlock = pNext;
    }
    pExaScr->info->offScreenAreas = nullptr;
    pExaScr->freeBlockCount = 0;
    pExaScr->offscreenFreeBytes = 0;
    pExaScr->offscreenFreeBound = 0;
    pExaScr->firstFree = pExaScr->lastFree = nullptr;
}

ExaOffscreenBlock* exaOffscreenAlloc(ScreenPtr pScreen, int iSize, int iAlign, ExaOffscreenSaveProc pfnSave,
                                     PixmapPtr pPixmap) {
    ExaScreenPrivate* pExaScr = ExaGetScreenPriv(pScreen);
    ExaDriverRec* pInfo = pExaScr->info;
    if (iAlign <= 0) iAlign = 1;
    if (iSize <= 0) return nullptr;
    if (static_cast<unsigned long>(iSize) > pInfo->memorySize - pInfo->offScreenBase) return nullptr;

    // First fit, over the free blocks in increasing offset. A request larger
    // than every free block fits none (the needed size is never below the
    // request): the walk would end empty, having added up every free block.
    ExaOffscreenBlock* pBlock = nullptr;
    const long long llFreeBytes = pExaScr->offscreenFreeBytes;
    if (iSize <= pExaScr->offscreenFreeBound) {
        INT32 iLargest = 0;
        for (pBlock = pExaScr->firstFree; pBlock != nullptr; pBlock = pBlock->nextFree) {
            if (NeededSize(pBlock, iSize, iAlign) <= pBlock->size) break;
            if (pBlock->size > iLargest) iLargest = pBlock->size;
        }
        if (pBlock == nullptr) pExaScr->offscreenFreeBound = iLargest;
    }

    // Enough free bytes in pieces: compact, at most once a second.
    if (pBlock == nullptr && llFreeBytes >= iSize) {
        const CARD32 uiNow = ExaNowMs();
        const INT32 iSince = static_cast<INT32>(uiNow - pExaScr->lastDefragmentTime);
        if (iSince > 1000 || iSince < -1000) {
            ExaOffscreenBlock* pLargest = ExaOffscreenDefragment(pScreen);
            pExaScr->lastDefragmentTime = uiNow;
            if (pLargest != nullptr && NeededSize(pLargest, iSize, iAlign) <= pLargest->size) pBlock = pLargest;
        }
    }

    INT32 iLoweredBound = -1;  // the bound once the evicted block is split
    // Evict the cheapest window; the merged block is measured again, so an
    // allocation never ends outside its block.
    if (pBlock == nullptr) {
        ExaOffscreenBlock* pWindow = FindEvictionWindow(pExaScr, iSize, iAlign);
        if (pWindow == nullptr) return nullptr;
        // The releases below only grow the chosen block; unless a save
        // callback released blocks of its own, every other free block stays
        // within the bound from before, and the bound can come down again
        // once the chosen block is split.
        const INT32 iBoundBefore = pExaScr->offscreenFreeBound;
        const CARD32 uiReleasesBefore = pExaScr->offscreenReleases;
        CARD32 uiOwnReleases = 0;
        pBlock = pWindow;
        if (pBlock->state != ExaOffscreenAvail) {
            EvictBlock(pScreen, pBlock);
            pBlock = exaOffscreenRelease(pScreen, pBlock);
            ++uiOwnReleases;
        }
        while (NeededSize(pBlock, iSize, iAlign) > pBlock->size) {
            ExaOffscreenBlock* pNext = pBlock->next;
            if (pNext == nullptr) return nullptr;
            EvictBlock(pScreen, pNext);
            pBlock = exaOffscreenRelease(pScreen, pNext);
            ++uiOwnReleases;
        }
        if (pExaScr->offscreenReleases - uiReleasesBefore == uiOwnReleases) {
            const INT32 iRest = pBlock->size - NeededSize(pBlock, iSize, iAlign);
            iLoweredBound = iBoundBefore > iRest ? iBoundBefore : iRest;
        }
    }

    // Split: the low part stays free.
    const INT32 iNeeded = NeededSize(pBlock, iSize, iAlign);
    if (iNeeded < pBlock->size) {
        ExaOffscreenBlock* pLow = NewBlock();
        if (pLow == nullptr) return nullptr;
        pLow->baseOffset = pLow->offset = pBlock->baseOffset;
        pLow->size = pBlock->size - iNeeded;
        pLow->state = ExaOffscreenAvail;
        LinkFree(pExaScr, pLow, pBlock);
        pLow->next = pBlock;
        pLow->prev = pBlock->prev;
        if (pBlock == pInfo->offScreenAreas) {
            pInfo->offScreenAreas = pLow;
        } else {
            pBlock->prev->next = pLow;
        }
        pBlock->prev = pLow;
        pBlock->baseOffset += pLow->size;
        pBlock->size = iNeeded;
    } else {
        --pExaScr->freeBlockCount;
    }

    UnlinkFree(pExaScr, pBlock);
    pExaScr->offscreenFreeBytes -= pBlock->size;
    if (iLoweredBound >= 0) pExaScr->offscreenFreeBound = iLoweredBound;
    pBlock->state = ExaOffscreenRemovable;
    pBlock->pixmap = pPixmap;
    pBlock->save = pfnSave;
    pBlock->lastUse = pExaScr->useCounter++;
    pBlock->align = iAlign;
    pBlock->offset = (pBlock->baseOffset + iAlign - 1) / iAlign * iAlign;
    pBlock->evictionCost = 0;

    if (pInfo->OffscreenAlloc != nullptr) {
        if (pInfo->OffscreenAlloc(pPixmap, pPixmap->drawable.width, pPixmap->drawable.height, pPixmap->drawable.depth,
                                  static_cast<unsigned>(pBlock->offset)) == nullptr) {
            pBlock->surfacePixmap = nullptr;
            EvictBlock(pScreen, pBlock);
            exaOffscreenRelease(pScreen, pBlock);
            return nullptr;
        }
        pBlock->surfacePixmap = pPixmap;
    }
    return pBlock;
}

ExaOffscreenBlock* exaOffscreenRelease(ScreenPtr pScreen, ExaOffscreenBlock* pBlock) {
    ExaScreenPrivate* pExaScr = ExaGetScreenPriv(pScreen);
    ExaDriverRec* pInfo = pExaScr->info;
    if (pInfo->OffscreenFree != nullptr && pBlock->surfacePixmap != nullptr) {
        pInfo->OffscreenFree(pBlock->surfacePixmap);
        pBlock->surfacePixmap = nullptr;
    }
    MarkFree(pBlock);
    pBlock->offset = pBlock->baseOffset;
    ++pExaScr->freeBlockCount;
    // Into the free list at its place: the nearest free block on either
    // side, or an end of the list without one, tells where.
    ExaOffscreenBlock* pAfter = pBlock->next;
    ExaOffscreenBlock* pBefore = pBlock == pInfo->offScreenAreas ? nullptr : pBlock->prev;
    for (;;) {
        if (pAfter == nullptr || pAfter->state == ExaOffscreenAvail) {
            LinkFree(pExaScr, pBlock, pAfter);
            break;
        }
        if (pBefore == nullptr) {
            LinkFree(pExaScr, pBlock, pExaScr->firstFree);
            break;
        }
        if (pBefore->state == ExaOffscreenAvail) {
            LinkFree(pExaScr, pBlock, pBefore->nextFree);
            break;
        }
        pAfter = pAfter->next;
        pBefore = pBefore == pInfo->offScreenAreas ? nullptr : pBefore->prev;
    }
    pExaScr->offscreenFreeBytes += pBlock->size;
    ++pExaScr->offscreenReleases;
    if (pBlock->next != nullptr && pBlock->next->state == ExaOffscreenAvail) MergeNext(pExaScr, pBlock);
    if (pBlock != pInfo->offScreenAreas && pBlock->prev->state == ExaOffscreenAvail) {
        pBlock = pBlock->prev;
        MergeNext(pExaScr, pBlock);
    }
    RaiseFreeBound(pExaScr, pBlock->size);
    return pBlock;
}

void exaOffscreenTouch(PixmapPtr pPixmap) {
    ExaPixmapPrivate* pExaPixmap = ExaGetPixmapPriv(pPixmap);
    if (pExaPixmap == nullptr || pExaPixmap->area == nullptr) return;
    ExaScreenPrivate* pExaScr = ExaGetScreenPriv(pPixmap->drawable.pScreen);
    pExaPixmap->area->lastUse = pExaScr->useCounter++;
}

ExaOffscreenBlock* ExaOffscreenDefragment(ScreenPtr pScreen) {
    ExaScreenPrivate* pExaScr = ExaGetScreenPriv(pScreen);
    ExaDriverRec* pInfo = pExaScr->info;
    PixmapPtr pTemp = pScreen->CreatePixmap(pScreen, 0, 0, 0, 0);
    if (pTemp == nullptr) return nullptr;
    ExaPixmapPrivate* pExaTemp = ExaGetPixmapPriv(pTemp);
    if (pExaTemp == nullptr) {
        pScreen->DestroyPixmap(pTemp);
        return nullptr;
    }
    pExaTemp->useGpuCopy = TRUE;

    ExaOffscreenBlock* pLargest = nullptr;
    INT32 iLargest = 0;
    ExaOffscreenBlock* pBlock = pInfo->offScreenAreas->prev;
    while (pBlock != pInfo->offScreenAreas) {
        ExaOffscreenBlock* pPrev = pBlock->prev;
        if (pBlock->state != ExaOffscreenAvail) {
            pBlock = pPrev;
            continue;
        }
        if (pPrev->state == ExaOffscreenAvail) {
            if (pBlock == pLargest) {
                pLargest = pPrev;
                iLargest += pPrev->size;
            }
            MergeNext(pExaScr, pPrev);
            pBlock = pPrev;
            continue;
        }
        if (pBlock->size > iLargest) {
            pLargest = pBlock;
            iLargest = pBlock->size;
        }
        PixmapPtr pSrc = pPrev->pixmap;
        ExaPixmapPrivate* pExaSrc = ExaGetPixmapPriv(pSrc);
        const INT32 iAlign = pPrev->align > 0 ? pPrev->align : 1;
        long long llDst =
            static_cast<long long>(pBlock->baseOffset) + pBlock->size - pPrev->size + pPrev->baseOffset - pPrev->offset;
        llDst -= llDst % iAlign;
        CARD8* pDstToken = pInfo->memoryBase + llDst;
        pExaTemp->fbAddress = pDstToken;
        // The pixmap block will start where the free block starts: only at
        // an offset of the pixmap's alignment (the board places surfaces there).
        if (pDstToken <= pExaSrc->fbAddress || pDstToken < pExaSrc->fbAddress + pPrev->size ||
            pBlock->offset % iAlign != 0) {
            pBlock = pPrev;
            continue;
        }
        const Bool bSavedGpu = pExaSrc->useGpuCopy;
        const int iSavedPitch = pSrc->devKind;
        pExaSrc->useGpuCopy = TRUE;
        pSrc->devKind = pExaSrc->fbPitch;
        pTemp->drawable.width = pSrc->drawable.width;
        pTemp->drawable.height = pSrc->drawable.height;
        pTemp->drawable.depth = pSrc->drawable.depth;
        pTemp->drawable.bitsPerPixel = pSrc->drawable.bitsPerPixel;
        pTemp->devKind = pSrc->devKind;
        if (pInfo->OffscreenAlloc != nullptr &&
            pInfo->OffscreenAlloc(pTemp, pSrc->drawable.width, pSrc->drawable.height, pSrc->drawable.depth,
                                  static_cast<unsigned>(pBlock->offset)) == nullptr) {
            pExaSrc->useGpuCopy = bSavedGpu;
            pSrc->devKind = iSavedPitch;
            pBlock = pPrev;
            continue;
        }
        if (!pInfo->PrepareCopy(pSrc, pTemp, -1, -1, GXcopy, FB_ALLONES)) {
            if (pInfo->OffscreenFree != nullptr) pInfo->OffscreenFree(pTemp);
            pExaSrc->useGpuCopy = bSavedGpu;
            pSrc->devKind = iSavedPitch;
            pBlock = pPrev;
            continue;
        }
        pInfo->Copy(pTemp, 0, 0, 0, 0, pSrc->drawable.width, pSrc->drawable.height);
        pInfo->DoneCopy(pTemp);
        exaMarkQueuedWork(pScreen);
        if (pInfo->OffscreenFree != nullptr) pInfo->OffscreenFree(pSrc);
        pExaSrc->driverPriv = pExaTemp->driverPriv;
        pExaTemp->driverPriv = nullptr;

        // The free block takes the pixmap block's old place; the pixmap block
        // starts where the free block started and runs to the next block.
        const INT32 iO = pBlock->offset;
        if (!(iO >= static_cast<INT32>(pInfo->offScreenBase) && static_cast<unsigned long>(iO) < pInfo->memorySize))
            FatalError("prev->offset >= pExaScr->info->offScreenBase && prev->offset < pExaScr->info->memorySize\n");
        ExaOffscreenBlock* pNext = pBlock->next;
        ExaOffscreenBlock* pBefore = pPrev == pInfo->offScreenAreas ? nullptr : pPrev->prev;
        pBlock->baseOffset = pBlock->offset = pPrev->baseOffset;
        pPrev->baseOffset = pPrev->offset = iO;
        pPrev->size = (pNext != nullptr ? pNext->baseOffset : static_cast<INT32>(pInfo->memorySize)) - iO;
        pBlock->size = iO - pBlock->baseOffset;
        // Swap places: ... pBefore, pBlock (free), pPrev (pixmap), pNext ...
        ExaOffscreenBlock* pTail = pNext == nullptr ? pPrev : pInfo->offScreenAreas->prev;
        pBlock->next = pPrev;
        pPrev->prev = pBlock;
        pPrev->next = pNext;
        if (pNext != nullptr) pNext->prev = pPrev;
        if (pBefore != nullptr) {
            pBefore->next = pBlock;
            pBlock->prev = pBefore;
        } else {
            pInfo->offScreenAreas = pBlock;
        }
        pInfo->offScreenAreas->prev = pTail;
        pExaSrc->fbAddress = pInfo->memoryBase + iO;
        pExaSrc->useGpuCopy = bSavedGpu;
        pSrc->devKind = iSavedPitch;
    }

    pTemp->drawable.width = 0;
    pTemp->drawable.height = 0;
    pTemp->drawable.depth = 0;
    pTemp->drawable.bitsPerPixel = 0;
    pScreen->DestroyPixmap(pTemp);
    // Moves change the blocks' sizes by their alignment.
    MeasureFree(pExaScr);

    ExaOffscreenBlock* pHead = pInfo->offScreenAreas;
    if (pHead->state == ExaOffscreenAvail && pHead->size > iLargest) return pHead;
    return pLargest;
}

void exaSetFramebufferAccessScreen(ScreenPtr pScreen, Bool bEnable) {
    ExaScreenPrivate* pExaScr = ExaGetScreenPriv(pScreen);
    if (pExaScr == nullptr || (pExaScr->info->flags & EXA_HANDLES_PIXMAPS)) return;
    if (!bEnable) {
        if (pExaScr->fbAccessDisableDepth++ == 0) {
            for (;;) {
                ExaOffscreenBlock* pBlock = pExaScr->info->offScreenAreas;
                while (pBlock != nullptr && pBlock->state == ExaOffscreenAvail) pBlock = pBlock->next;
                if (pBlock == nullptr) break;
                exaPixmapEvictSave(pScreen, pBlock);
                exaOffscreenRelease(pScreen, pBlock);
            }
            pExaScr->offscreenSwappedOut = TRUE;
        }
    } else if (pExaScr->fbAccessDisableDepth > 0 && --pExaScr->fbAccessDisableDepth == 0) {
        pExaScr->offscreenSwappedOut = FALSE;
    }
}

void exaSetFramebufferAccess(int iScreenIndex, Bool bEnable) {
    ScrnInfoPtr pScrn = XdrvScrnOfIndex(iScreenIndex);
    if (pScrn != nullptr && XdrvScreenOf(pScrn) != nullptr) exaSetFramebufferAccessScreen(XdrvScreenOf(pScrn), bEnable);
}
