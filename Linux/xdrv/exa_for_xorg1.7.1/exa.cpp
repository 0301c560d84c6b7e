// The EXA layer's core: the driver record's validation, the screen, pixmap
// and GC privates, the screen-function wrappers, the idle-time compaction
// trigger, CPU-access preparation with its six-entry access table, queued
// work, and the classic pixmap scheme's create, modify-header and destroy.
#include "Linux/xdrv/exa_for_xorg1.7.1/exa_priv.h"

#include <cstdarg>

// exaDriverInit registers these keys. The screen key has size 0 and holds a pointer to a
// separately allocated record; the pixmap and GC keys reserve room for the record inside each
// object.
DevPrivateKeyRec exaScreenPrivateKeyRec;
DevPrivateKeyRec exaPixmapPrivateKeyRec;
DevPrivateKeyRec exaGcPrivateKeyRec;

void exaProcessOptions(ScreenPtr pScreen);
void exaOptionsFini(ScreenPtr pScreen);
Bool exaGcInit(ScreenPtr pScreen, ExaScreenPrivate* pExaScr);
void exaGcFini(ScreenPtr pScreen, ExaScreenPrivate* pExaScr);
Bool exaRenderInit(ScreenPtr pScreen, ExaScreenPrivate* pExaScr);
void exaRenderFini(ScreenPtr pScreen, ExaScreenPrivate* pExaScr);

// The text is formatted here first because the screen number has to go in front of it. Text beyond
// 511 characters is cut.
void ExaLog(ScreenPtr pScreen, int iType, const char* pszFormat, ...) {
    char acText[512];
    va_list args;
    va_start(args, pszFormat);
    vsnprintf(acText, sizeof acText, pszFormat, args);
    va_end(args);
    xf86Msg(static_cast<MessageType>(iType), "EXA(%d): %s", pScreen->myNum, acText);
}

CARD32 ExaNowMs() { return GetTimeInMillis(); }

namespace {

// Pixmap sides must stay below this, so that 32767, the largest side accepted, still fits the
// 16-bit coordinates of a BoxRec.
constexpr int kMaxPixmapSide = 32768;
// A pitch of this many bytes or more makes pixmap creation fail; at 32 bits per pixel it equals
// 32768 pixels.
constexpr int kMaxFbPitch = 0x20000;

// Uses the caller's local pScreen by name. Wrapping the same field twice would save the wrapper as
// its own predecessor, and the first call would recurse without end.
#define EXA_WRAP(field, saved, fn) \
    do {                           \
        saved = pScreen->field;    \
        pScreen->field = fn;       \
    } while (0)

Bool ExaCloseScreen(ScreenPtr pScreen);
Bool ExaClassicDestroyPixmap(PixmapPtr pPixmap);

// Calls the next destroy function down. The saved pointer is read back afterwards because a lower
// layer may have rewrapped itself during the call. The screen gets back what it held before, not
// this layer's own function, since another layer may be wrapped above it.
Bool CallSavedDestroyPixmap(ScreenPtr pScreen, ExaScreenPrivate* pExaScr, PixmapPtr pPixmap) {
    const DestroyPixmapProcPtr pfnCurrent = pScreen->DestroyPixmap;
    pScreen->DestroyPixmap = pExaScr->SavedDestroyPixmap;
    const Bool bOk = pScreen->DestroyPixmap(pPixmap);
    pExaScr->SavedDestroyPixmap = pScreen->DestroyPixmap;
    pScreen->DestroyPixmap = pfnCurrent;
    return bOk;
}

// Runs before the server goes to sleep. It only sets the time for the next compaction and shortens
// the sleep to match; ExaWakeupHandler does the work.
void ExaBlockHandler(ScreenPtr pScreen, void* pvTimeout) {
    ExaScreenPrivate* pExaScr = ExaGetScreenPriv(pScreen);
    pScreen->BlockHandler = pExaScr->SavedBlockHandler;
    pScreen->BlockHandler(pScreen, pvTimeout);
    pExaScr->SavedBlockHandler = pScreen->BlockHandler;
    pScreen->BlockHandler = ExaBlockHandler;
    // With fewer than two free blocks there is nothing to join.
    if (pExaScr->freeBlockCount >= 2) {
        const CARD32 uiNow = ExaNowMs();
        // Compactions are aimed a second apart, but never sooner than 100 ms from now. With the
        // last one at 5000 and now 5300 the delay is 700; with now 7000 the difference is -1000
        // and the delay becomes 100. Taking the unsigned difference as signed keeps this right
        // when the millisecond counter wraps.
        INT32 iDelay = static_cast<INT32>(pExaScr->lastDefragmentTime + 1000 - uiNow);
        if (iDelay < 100) iDelay = 100;
        pExaScr->nextDefragmentTime = uiNow + static_cast<CARD32>(iDelay);
        AdjustWaitForDelay(pvTimeout, iDelay);
    }
}

void ExaWakeupHandler(ScreenPtr pScreen, int iResult) {
    ExaScreenPrivate* pExaScr = ExaGetScreenPriv(pScreen);
    pScreen->WakeupHandler = pExaScr->SavedWakeupHandler;
    pScreen->WakeupHandler(pScreen, iResult);
    pExaScr->SavedWakeupHandler = pScreen->WakeupHandler;
    pScreen->WakeupHandler = ExaWakeupHandler;
    // A result of 0 means the wait timed out with no input ready, so compaction does not hold up
    // waiting requests.
    if (iResult == 0 && pExaScr->freeBlockCount >= 2) {
        const CARD32 uiNow = ExaNowMs();
        // The signed difference works across a wrap of the counter, which a plain comparison of
        // the two times would not.
        if (static_cast<INT32>(uiNow - pExaScr->nextDefragmentTime) > 0) {
            ExaOffscreenDefragment(pScreen);
            pExaScr->lastDefragmentTime = uiNow;
        }
    }
}

Bool ExaCreateScreenResources(ScreenPtr pScreen) {
    ExaScreenPrivate* pExaScr = ExaGetScreenPriv(pScreen);
    pScreen->CreateScreenResources = pExaScr->SavedCreateScreenResources;
    const Bool bOk = pScreen->CreateScreenResources(pScreen);
    pExaScr->SavedCreateScreenResources = pScreen->CreateScreenResources;
    pScreen->CreateScreenResources = ExaCreateScreenResources;
    if (!bOk) return FALSE;
    PixmapPtr pPixmap = pScreen->GetScreenPixmap(pScreen);
    if (pPixmap != nullptr) {
        // The acceleration limits are worked out again from the size the lower layers left the
        // screen pixmap with. A pixmap without this layer's private is skipped.
        ExaPixmapPrivate* pExaPixmap = ExaGetPixmapPriv(pPixmap);
        if (pExaPixmap != nullptr)
            exaSetAccelBlock(pExaScr, pExaPixmap, pPixmap->drawable.width, pPixmap->drawable.height,
                             pPixmap->drawable.bitsPerPixel);
    }
    return TRUE;
}

// The classic scheme's pixmaps: created in system memory with an EXA
// private, a damage record and both copies valid.
PixmapPtr ExaClassicCreatePixmap(ScreenPtr pScreen, int iWidth, int iHeight, int iDepth, unsigned uiUsage) {
    ExaScreenPrivate* pExaScr = ExaGetScreenPriv(pScreen);
    // Refused before the lower layer is called, so there is nothing to undo. Sizes of 0 are
    // allowed.
    if (iWidth >= kMaxPixmapSide || iHeight >= kMaxPixmapSide || iWidth < 0 || iHeight < 0) return nullptr;
    pScreen->CreatePixmap = pExaScr->SavedCreatePixmap;
    PixmapPtr pPixmap = pScreen->CreatePixmap(pScreen, iWidth, iHeight, iDepth, uiUsage);
    pExaScr->SavedCreatePixmap = pScreen->CreatePixmap;
    // The wrapper goes back before the result is tested, so that a failed creation does not unhook
    // the layer.
    pScreen->CreatePixmap = ExaClassicCreatePixmap;
    if (pPixmap == nullptr) return nullptr;

    ExaPixmapPrivate* pExaPixmap = ExaGetPixmapPriv(pPixmap);
    // Clearing the record makes the video address, the offscreen area, the driver's pointer and
    // the flags start out empty.
    memset(pExaPixmap, 0, sizeof *pExaPixmap);
    // A pixmap without any area is pinned, which is what exaPixmapIsPinned later reports.
    pExaPixmap->score = (iWidth == 0 || iHeight == 0) ? EXA_SCORE_PINNED : EXA_SCORE_NEW;
    pExaPixmap->sysData = static_cast<CARD8*>(pPixmap->devPrivate.ptr);
    pExaPixmap->sysPitch = pPixmap->devKind;
    // Outside a prepare and finish pair the data pointer stays null, so CPU access without
    // preparation fails at once instead of reading a stale copy. ExaDoPrepareAccess logs an error
    // when it finds the pointer set.
    pPixmap->devPrivate.ptr = nullptr;
    const int iBpp = pPixmap->drawable.bitsPerPixel;
    // A driver with this callback decides pitch and size itself. Otherwise they come from the
    // width and the alignment rules: 640x480 at 32 bits with a pitch of 2560 needs 1228800 bytes.
    if (pExaScr->info->GetPixmapSurfaceAttribute != nullptr) {
        int iPitch = 0, iSize = 0;
        pExaScr->info->GetPixmapSurfaceAttribute(pPixmap, iWidth, iHeight, iDepth, &iPitch, &iSize);
        pExaPixmap->fbPitch = iPitch;
        pExaPixmap->fbSize = static_cast<unsigned>(iSize);
    } else {
        exaSetFbPitch(pExaScr, pExaPixmap, iWidth, iHeight, iBpp);
        pExaPixmap->fbSize = static_cast<unsigned>(iHeight) * static_cast<unsigned>(pExaPixmap->fbPitch);
    }
    DamagePtr pDamage = nullptr;
    // Too large a pitch leaves the damage record null and so shares the failure path below.
    if (pExaPixmap->fbPitch < kMaxFbPitch)
        pDamage = DamageCreate(nullptr, nullptr, DamageReportNone, TRUE, pScreen, pPixmap);
    if (pDamage == nullptr) {
        // The lower layer gets back the data pointer it set. The saved function is called directly
        // because ExaClassicDestroyPixmap would release the two regions, which are not initialised
        // yet.
        pPixmap->devPrivate.ptr = pExaPixmap->sysData;
        CallSavedDestroyPixmap(pScreen, pExaScr, pPixmap);
        return nullptr;
    }
    pExaPixmap->damage = pDamage;
    DamageRegister(&pPixmap->drawable, pDamage);
    // Damage then stays pending until the drawing is done; exaPixmapDirty flushes it explicitly
    // for that reason.
    DamageSetReportAfterOp(pDamage, TRUE);
    BoxRec oBox = {0, 0, static_cast<short>(iWidth), static_cast<short>(iHeight)};
    // The contents of a new pixmap are undefined, so calling both copies valid over the full size
    // leaves nothing to transfer yet.
    RegionInit(&pExaPixmap->validSys, &oBox, 0);
    RegionInit(&pExaPixmap->validFb, &oBox, 0);
    exaSetAccelBlock(pExaScr, pExaPixmap, iWidth, iHeight, iBpp);
    return pPixmap;
}

// Updates the layer's record first and then lets the lower layer change the header. Null data and
// a pitch of 0 or less leave the recorded system pointer and pitch alone.
Bool ExaClassicModifyPixmapHeader(PixmapPtr pPixmap, int iWidth, int iHeight, int iDepth, int iBpp, int iPitch,
                                  void* pvData) {
    if (pPixmap == nullptr) return FALSE;
    ScreenPtr pScreen = pPixmap->drawable.pScreen;
    ExaScreenPrivate* pExaScr = ExaGetScreenPriv(pScreen);
    ExaPixmapPrivate* pExaPixmap = ExaGetPixmapPriv(pPixmap);
    if (pExaPixmap != nullptr) {
        if (pvData != nullptr) pExaPixmap->sysData = static_cast<CARD8*>(pvData);
        if (iPitch > 0) pExaPixmap->sysPitch = iPitch;
        CARD8* pucData = static_cast<CARD8*>(pvData);
        // Data inside the driver's memory range, end excluded, is already in video memory. The
        // pixmap then counts as having a GPU copy at that address, without an offscreen area of
        // its own.
        if (pucData != nullptr && pucData >= pExaScr->info->memoryBase &&
            pucData < pExaScr->info->memoryBase + pExaScr->info->memorySize) {
            pExaPixmap->useGpuCopy = TRUE;
            pExaPixmap->fbAddress = pucData;
            pExaPixmap->fbPitch = iPitch;
        }
        // Sizes that are not positive mean that the header keeps its old values, so they cannot be
        // used to work out a pitch.
        if (iWidth > 0 && iHeight > 0 && iBpp > 0) {
            if (pExaScr->info->GetPixmapSurfaceAttribute != nullptr) {
                int iFbPitch = 0, iFbSize = 0;
                pExaScr->info->GetPixmapSurfaceAttribute(pPixmap, pPixmap->drawable.width, pPixmap->drawable.height,
                                                         pPixmap->drawable.depth, &iFbPitch, &iFbSize);
                pExaPixmap->fbPitch = iFbPitch;
                pExaPixmap->fbSize = static_cast<unsigned>(iFbSize);
            } else {
                exaSetFbPitch(pExaScr, pExaPixmap, iWidth, iHeight, iBpp);
            }
            exaSetAccelBlock(pExaScr, pExaPixmap, iWidth, iHeight, iBpp);
        }
        // Once its header is changed, the pixmap is no longer tracked through this record. The
        // null pointer keeps a second header change from destroying the record again.
        if (pExaPixmap->damage != nullptr) {
            DamageUnregister(pExaPixmap->damage);
            DamageDestroy(pExaPixmap->damage);
            pExaPixmap->damage = nullptr;
        }
    }
    pScreen->ModifyPixmapHeader = pExaScr->SavedModifyPixmapHeader;
    const Bool bOk = pScreen->ModifyPixmapHeader(pPixmap, iWidth, iHeight, iDepth, iBpp, iPitch, pvData);
    pExaScr->SavedModifyPixmapHeader = pScreen->ModifyPixmapHeader;
    pScreen->ModifyPixmapHeader = ExaClassicModifyPixmapHeader;
    // The lower layer may have stored the new data pointer here; clearing it restores the rule
    // that only prepared pixmaps show one.
    pPixmap->devPrivate.ptr = nullptr;
    return bOk;
}

Bool ExaClassicDestroyPixmap(PixmapPtr pPixmap) {
    ScreenPtr pScreen = pPixmap->drawable.pScreen;
    ExaScreenPrivate* pExaScr = ExaGetScreenPriv(pScreen);
    // Only the last reference takes the layer's state down. Earlier calls go straight to the lower
    // function, which drops the count.
    if (pPixmap->refcnt == 1) {
        ExaPixmapPrivate* pExaPixmap = ExaGetPixmapPriv(pPixmap);
        if (pExaPixmap->area != nullptr) {
            // The video memory goes back while the pixmap still exists. Pointer and pitch then
            // describe the system copy again, as the lower layer expects when it frees the pixmap.
            exaOffscreenRelease(pScreen, pExaPixmap->area);
            pExaPixmap->area = nullptr;
            pExaPixmap->fbAddress = nullptr;
            pPixmap->devPrivate.ptr = pExaPixmap->sysData;
            pPixmap->devKind = pExaPixmap->sysPitch;
        }
        // A pixmap of the screen's own (the screen pixmap) keeps its data
        // pointer for its owner.
        if (pPixmap->devPrivate.ptr == nullptr) pPixmap->devPrivate.ptr = pExaPixmap->sysData;
        // Regions can own separately allocated rectangle lists, which freeing the pixmap itself
        // would leak.
        RegionUninit(&pExaPixmap->validSys);
        RegionUninit(&pExaPixmap->validFb);
    }
    return CallSavedDestroyPixmap(pScreen, pExaScr, pPixmap);
}

Bool ExaClassicHasGpuCopy(PixmapPtr pPixmap) {
    ExaScreenPrivate* pExaScr = ExaGetScreenPriv(pPixmap->drawable.pScreen);
    ExaPixmapPrivate* pExaPixmap = ExaGetPixmapPriv(pPixmap);
    if (pExaScr->info->PixmapIsOffscreen != nullptr) {
        // The driver's test gets only the pixmap, so the address of the copy in use is put into
        // the data pointer for the length of the call. The old value must come back, as the pixmap
        // may be prepared for access at this moment.
        void* pvSaved = pPixmap->devPrivate.ptr;
        if (pExaPixmap->useGpuCopy)
            pPixmap->devPrivate.ptr = pExaPixmap->fbAddress != nullptr ? pExaPixmap->fbAddress : pExaPixmap->sysData;
        else
            pPixmap->devPrivate.ptr = pExaPixmap->sysData;
        const Bool bResult = pExaScr->info->PixmapIsOffscreen(pPixmap);
        pPixmap->devPrivate.ptr = pvSaved;
        return bResult;
    }
    // Without a driver test both are needed: the flag alone does not prove that video memory is
    // assigned.
    return pExaPixmap->useGpuCopy && pExaPixmap->fbAddress != nullptr;
}

void Unwrap(ScreenPtr pScreen, ExaScreenPrivate* pExaScr) {
    PictureScreenPtr pPs = GetPictureScreenIfSet(pScreen);
    pScreen->CloseScreen = pExaScr->SavedCloseScreen;
    pScreen->CreateScreenResources = pExaScr->SavedCreateScreenResources;
    // These three are saved only when offscreen pixmaps are enabled. A null pointer means the
    // field was never wrapped, and restoring it would leave the screen without the function.
    if (pExaScr->SavedCreatePixmap != nullptr) pScreen->CreatePixmap = pExaScr->SavedCreatePixmap;
    if (pExaScr->SavedDestroyPixmap != nullptr) pScreen->DestroyPixmap = pExaScr->SavedDestroyPixmap;
    if (pExaScr->SavedModifyPixmapHeader != nullptr) pScreen->ModifyPixmapHeader = pExaScr->SavedModifyPixmapHeader;
    // The handler is restored only where this layer's own is on top. That skips screens on which
    // it was never wrapped, whose saved pointer is null, and leaves a handler installed above it
    // in place.
    if (pScreen->BlockHandler == ExaBlockHandler) pScreen->BlockHandler = pExaScr->SavedBlockHandler;
    if (pScreen->WakeupHandler == ExaWakeupHandler) pScreen->WakeupHandler = pExaScr->SavedWakeupHandler;
    exaGcFini(pScreen, pExaScr);
    // Matches exaDriverInit, which sets up the Render part only when the screen has a picture
    // record.
    if (pPs != nullptr) exaRenderFini(pScreen, pExaScr);
}

Bool ExaCloseScreen(ScreenPtr pScreen) {
    ExaScreenPrivate* pExaScr = ExaGetScreenPriv(pScreen);
    // The glyph caches' pictures go first, while the layer still frees
    // their pixmaps' video memory.
    exaGlyphCachesFini(pScreen);
    Unwrap(pScreen, pExaScr);
    // Must run before the private is cleared, because the offscreen code can reach its state only
    // through the screen.
    if (pExaScr->info->offScreenAreas != nullptr) exaOffscreenFini(pScreen);
    dixSetPrivate(&pScreen->devPrivates, &exaScreenPrivateKeyRec, nullptr);
    free(pExaScr);
    // Unwrap has put the saved function back into this field, so this calls the next layer. The
    // private is already freed and can no longer supply the pointer.
    return pScreen->CloseScreen(pScreen);
}

}  // namespace

// Zeroed memory makes every callback the driver leaves out null, which the checks in exaDriverInit
// and the later callback tests depend on. The layer does not free the record on close.
ExaDriverRec* exaDriverAlloc() { return static_cast<ExaDriverRec*>(calloc(1, sizeof(ExaDriverRec))); }

// Every step that can fail runs before the first screen function is
// wrapped, so a failed set-up leaves the screen as it found it.
Bool exaDriverInit(ScreenPtr pScreen, ExaDriverRec* pInfo) {
    if (pInfo == nullptr) return FALSE;
    // The major version must match exactly. A driver that asks for a newer minor version than the
    // layer has is refused; an older one is accepted.
    if (pInfo->exaMajor != EXA_VERSION_MAJOR || pInfo->exaMinor > EXA_VERSION_MINOR) {
        ExaLog(pScreen, EXA_MSG_ERROR,
               "driver's EXA version requirements (%d.%d) are incompatible with EXA version (%d.%d)\n", pInfo->exaMajor,
               pInfo->exaMinor, EXA_VERSION_MAJOR, EXA_VERSION_MINOR);
        return FALSE;
    }
    // The memory layout is checked only for drivers without a pixmap creation callback.
    if (pInfo->CreatePixmap == nullptr && pInfo->CreatePixmap2 == nullptr) {
        if (pInfo->memoryBase == nullptr) {
            ExaLog(pScreen, EXA_MSG_ERROR, "ExaDriverRec::memoryBase must be non-zero\n");
            return FALSE;
        }
        if (pInfo->memorySize == 0) {
            ExaLog(pScreen, EXA_MSG_ERROR, "ExaDriverRec::memorySize must be non-zero\n");
            return FALSE;
        }
        // Equality is allowed and means no room for offscreen pixmaps; the area set-up further
        // down is then skipped.
        if (pInfo->offScreenBase > pInfo->memorySize) {
            ExaLog(pScreen, EXA_MSG_ERROR, "ExaDriverRec::offScreenBase must be <= ExaDriverRec::memorySize\n");
            return FALSE;
        }
    }
    // Solid, copy and marker waiting are the callbacks a driver must supply. Optional ones such as
    // PrepareAccess or MarkSync are tested for null where they are used.
    if (pInfo->PrepareSolid == nullptr) {
        ExaLog(pScreen, EXA_MSG_ERROR, "ExaDriverRec::PrepareSolid must be non-NULL\n");
        return FALSE;
    }
    if (pInfo->PrepareCopy == nullptr) {
        ExaLog(pScreen, EXA_MSG_ERROR, "ExaDriverRec::PrepareCopy must be non-NULL\n");
        return FALSE;
    }
    if (pInfo->WaitMarker == nullptr) {
        ExaLog(pScreen, EXA_MSG_ERROR, "ExaDriverRec::WaitMarker must be non-NULL\n");
        return FALSE;
    }
    // Only the classic scheme exists here: the driver never allocates pixmaps.
    pInfo->flags &= ~(EXA_HANDLES_PIXMAPS | EXA_MIXED_PIXMAPS);
    // With no pitch limit given, the largest width serves as one: a maxX of 8192 allows 32768
    // bytes at 32 bits per pixel.
    if (pInfo->maxPitchPixels == 0 && pInfo->maxPitchBytes == 0) pInfo->maxPitchPixels = pInfo->maxX;

    PictureScreenPtr pPs = GetPictureScreenIfSet(pScreen);
    if (!dixRegisterPrivateKey(&exaScreenPrivateKeyRec, PRIVATE_SCREEN, 0)) {
        ExaLog(pScreen, EXA_MSG_WARNING, "Failed to allocate screen private\n");
        return FALSE;
    }
    ExaScreenPrivate* pExaScr = static_cast<ExaScreenPrivate*>(calloc(1, sizeof(ExaScreenPrivate)));
    if (pExaScr == nullptr) {
        ExaLog(pScreen, EXA_MSG_WARNING, "Failed to allocate screen private\n");
        return FALSE;
    }
    pExaScr->info = pInfo;
    // The private is attached before the offscreen set-up, which is given only the screen and has
    // to find the record through it.
    dixSetPrivate(&pScreen->devPrivates, &exaScreenPrivateKeyRec, pExaScr);
    pExaScr->migrationHeuristic = EXA_HEURISTIC_ALWAYS;
    pExaScr->optimizeMigration = TRUE;

    const Bool bOffscreen = (pInfo->flags & EXA_OFFSCREEN_PIXMAPS) != 0;
    // Undoes the steps so far in reverse order: the offscreen area while the private is still
    // attached, then the private itself. The driver's record stays with the caller.
    auto Fail = [&](const char* pszMessage) {
        ExaLog(pScreen, EXA_MSG_WARNING, "%s", pszMessage);
        if (pInfo->offScreenAreas != nullptr) exaOffscreenFini(pScreen);
        dixSetPrivate(&pScreen->devPrivates, &exaScreenPrivateKeyRec, nullptr);
        free(pExaScr);
        return FALSE;
    };
    if (!dixRegisterPrivateKey(&exaGcPrivateKeyRec, PRIVATE_GC, sizeof(ExaGcPrivate)))
        return Fail("Failed to allocate GC private\n");
    if (bOffscreen && !dixRegisterPrivateKey(&exaPixmapPrivateKeyRec, PRIVATE_PIXMAP, sizeof(ExaPixmapPrivate)))
        return Fail("Failed to allocate pixmap private\n");
    if (bOffscreen && pInfo->offScreenBase < pInfo->memorySize && !exaOffscreenSetup(pScreen))
        return Fail("Offscreen pixmap setup failed\n");

    // From here on nothing fails.
    exaProcessOptions(pScreen);
    // The handlers serve only the compaction of offscreen memory, so a screen without offscreen
    // pixmaps does not pay for them.
    if (bOffscreen) {
        EXA_WRAP(BlockHandler, pExaScr->SavedBlockHandler, ExaBlockHandler);
        EXA_WRAP(WakeupHandler, pExaScr->SavedWakeupHandler, ExaWakeupHandler);
    }
    EXA_WRAP(CloseScreen, pExaScr->SavedCloseScreen, ExaCloseScreen);
    EXA_WRAP(CreateScreenResources, pExaScr->SavedCreateScreenResources, ExaCreateScreenResources);
    exaGcInit(pScreen, pExaScr);
    if (pPs != nullptr) exaRenderInit(pScreen, pExaScr);
    if (bOffscreen) {
        EXA_WRAP(CreatePixmap, pExaScr->SavedCreatePixmap, ExaClassicCreatePixmap);
        EXA_WRAP(DestroyPixmap, pExaScr->SavedDestroyPixmap, ExaClassicDestroyPixmap);
        EXA_WRAP(ModifyPixmapHeader, pExaScr->SavedModifyPixmapHeader, ExaClassicModifyPixmapHeader);
        // The general functions further down dispatch through these pointers. Without offscreen
        // pixmaps they stay null from calloc, and those functions then do nothing or answer FALSE.
        pExaScr->doMigration = exaDoMigration_classic;
        pExaScr->pixmapHasGpuCopy = ExaClassicHasGpuCopy;
        pExaScr->moveIn = exaClassicMoveIn;
        pExaScr->moveOut = exaClassicMoveOut;
        pExaScr->prepareAccessRegion = exaClassicPrepareAccessRegion;
        ExaLog(pScreen, EXA_MSG_INFO, "Offscreen pixmap area of %lu bytes\n", pInfo->memorySize - pInfo->offScreenBase);
    } else {
        ExaLog(pScreen, EXA_MSG_INFO, "No offscreen pixmaps\n");
    }
    ExaLog(pScreen, EXA_MSG_INFO, "Driver registered support for the following operations:\n");
    xf86Msg(X_INFO, "        Solid\n");
    xf86Msg(X_INFO, "        Copy\n");
    if (pInfo->PrepareComposite != nullptr) xf86Msg(X_INFO, "        Composite (RENDER acceleration)\n");
    if (pInfo->UploadToScreen != nullptr) xf86Msg(X_INFO, "        UploadToScreen\n");
    if (pInfo->DownloadFromScreen != nullptr) xf86Msg(X_INFO, "        DownloadFromScreen\n");
    return TRUE;
}

// Empty because ExaCloseScreen takes the layer down when the server closes the screen.
void exaDriverFini(ScreenPtr) {}

// The layer's own close runs after the driver's, which takes the device
// down; surfaces freed then would outlive their device.
void exaReleaseVideoMemory(ScreenPtr pScreen) {
    ExaScreenPrivate* pExaScr = ExaGetScreenPriv(pScreen);
    // The private is null once the layer has closed or when its set-up failed.
    if (pExaScr == nullptr) return;
    // ExaCloseScreen calls this again later, so exaGlyphCachesFini has to cope with a second call.
    exaGlyphCachesFini(pScreen);
    // The swapped-out flag keeps the framebuffer from being given up twice.
    if (pExaScr->info->offScreenAreas != nullptr && !pExaScr->offscreenSwappedOut)
        exaSetFramebufferAccessScreen(pScreen, FALSE);
}

void* exaGetPixmapDriverPrivate(PixmapPtr pPixmap) {
    ExaPixmapPrivate* pExaPixmap = ExaGetPixmapPriv(pPixmap);
    return pExaPixmap != nullptr ? pExaPixmap->driverPriv : nullptr;
}

void exaSetPixmapDriverPrivate(PixmapPtr pPixmap, void* pvSurface) {
    ExaPixmapPrivate* pExaPixmap = ExaGetPixmapPriv(pPixmap);
    if (pExaPixmap != nullptr) pExaPixmap->driverPriv = pvSurface;
}

// The byte distance from the start of the driver's memory: an address 0x1000 above memoryBase
// gives 0x1000. It has a meaning only while the pixmap has a video address, so callers must check
// that first.
unsigned long exaGetPixmapOffset(PixmapPtr pPixmap) {
    ExaScreenPrivate* pExaScr = ExaGetScreenPriv(pPixmap->drawable.pScreen);
    ExaPixmapPrivate* pExaPixmap = ExaGetPixmapPriv(pPixmap);
    return static_cast<unsigned long>(pExaPixmap->fbAddress - pExaScr->info->memoryBase);
}

unsigned long exaGetPixmapPitch(PixmapPtr pPixmap) { return static_cast<unsigned long>(pPixmap->devKind); }

unsigned long exaGetPixmapSize(PixmapPtr pPixmap) {
    ExaPixmapPrivate* pExaPixmap = ExaGetPixmapPriv(pPixmap);
    return pExaPixmap != nullptr ? pExaPixmap->fbSize : 0;
}

void exaMarkSync(ScreenPtr pScreen) { exaMarkQueuedWork(pScreen); }
void exaWaitSync(ScreenPtr pScreen) { exaWaitQueuedWork(pScreen); }

// Call after queuing work for the engine. The flag is set even when the driver has no MarkSync, so
// that the next CPU access still waits.
void exaMarkQueuedWork(ScreenPtr pScreen) {
    ExaScreenPrivate* pExaScr = ExaGetScreenPriv(pScreen);
    pExaScr->info->needsSync = TRUE;
    if (pExaScr->info->MarkSync != nullptr) pExaScr->info->lastMarker = pExaScr->info->MarkSync(pScreen);
}

void exaWaitQueuedWork(ScreenPtr pScreen) {
    ExaScreenPrivate* pExaScr = ExaGetScreenPriv(pScreen);
    // Once a wait is done, further CPU accesses cost nothing until new work is marked. While the
    // memory is swapped out there is no wait, and the flag stays set.
    if (pExaScr->info->needsSync && !pExaScr->offscreenSwappedOut) {
        pExaScr->info->WaitMarker(pScreen, pExaScr->info->lastMarker);
        pExaScr->info->needsSync = FALSE;
    }
}

PixmapPtr exaGetDrawablePixmap(DrawablePtr pDrawable) {
    // Windows have no storage of their own and draw into a pixmap the screen names. The casts hold
    // because a drawable is the first member of both windows and pixmaps.
    if (pDrawable->type == DRAWABLE_WINDOW)
        return pDrawable->pScreen->GetWindowPixmap(reinterpret_cast<WindowPtr>(pDrawable));
    return reinterpret_cast<PixmapPtr>(pDrawable);
}

void exaGetDrawableDeltas(DrawablePtr pDrawable, PixmapPtr pPixmap, int* piX, int* piY) {
#ifdef COMPOSITE
    // Window drawing uses screen coordinates, while a redirected window's pixmap starts at its own
    // screen position. For a pixmap at (100, 50) the deltas are (-100, -50), so screen x 130
    // becomes pixmap x 30.
    if (pDrawable->type == DRAWABLE_WINDOW) {
        *piX = -pPixmap->screen_x;
        *piY = -pPixmap->screen_y;
        return;
    }
#else
    (void)pPixmap;
    (void)pDrawable;
#endif
    *piX = 0;
    *piY = 0;
}

Bool exaPixmapHasGpuCopy(PixmapPtr pPixmap) {
    ExaScreenPrivate* pExaScr = ExaGetScreenPriv(pPixmap->drawable.pScreen);
    if (!(pExaScr->info->flags & EXA_OFFSCREEN_PIXMAPS) || pExaScr->pixmapHasGpuCopy == nullptr) return FALSE;
    return pExaScr->pixmapHasGpuCopy(pPixmap);
}

PixmapPtr exaGetOffscreenPixmap(DrawablePtr pDrawable, int* piX, int* piY) {
    PixmapPtr pPixmap = exaGetDrawablePixmap(pDrawable);
    // The deltas are filled in even when null is returned for a pixmap without a GPU copy.
    exaGetDrawableDeltas(pDrawable, pPixmap, piX, piY);
    return exaPixmapHasGpuCopy(pPixmap) ? pPixmap : nullptr;
}

Bool exaPixmapIsPinned(PixmapPtr pPixmap) {
    ExaPixmapPrivate* pExaPixmap = ExaGetPixmapPriv(pPixmap);
    // A pixmap unknown to the layer is reported as pinned, which keeps callers from trying to move
    // it.
    if (pExaPixmap == nullptr) {
        ErrorF("EXA bug: exaPixmapIsPinned was called on a non-exa pixmap.\n");
        return TRUE;
    }
    return pExaPixmap->score == EXA_SCORE_PINNED;
}

void exaPixmapDirty(PixmapPtr pPixmap, int iX1, int iY1, int iX2, int iY2) {
    BoxRec oBox;
    // The box is clipped to the pixmap: on one of 200x100, (-5, 10)-(300, 20) becomes (0,
    // 10)-(200, 20). A box that ends up empty adds no damage.
    oBox.x1 = static_cast<short>(max(iX1, 0));
    oBox.y1 = static_cast<short>(max(iY1, 0));
    oBox.x2 = static_cast<short>(min(iX2, static_cast<int>(pPixmap->drawable.width)));
    oBox.y2 = static_cast<short>(min(iY2, static_cast<int>(pPixmap->drawable.height)));
    if (oBox.x1 >= oBox.x2 || oBox.y1 >= oBox.y2) return;
    RegionRec oRegion;
    RegionInit(&oRegion, &oBox, 1);
    // Appending only adds the box to the pending damage; the next call delivers it as though a
    // drawing operation had just ended.
    DamageRegionAppend(&pPixmap->drawable, &oRegion);
    DamageRegionProcessPending(&pPixmap->drawable);
    RegionUninit(&oRegion);
}

void exaMoveInPixmap(PixmapPtr pPixmap) {
    ExaScreenPrivate* pExaScr = ExaGetScreenPriv(pPixmap->drawable.pScreen);
    if ((pExaScr->info->flags & EXA_OFFSCREEN_PIXMAPS) && pExaScr->moveIn != nullptr) pExaScr->moveIn(pPixmap);
}

void exaMoveOutPixmap(PixmapPtr pPixmap) {
    ExaScreenPrivate* pExaScr = ExaGetScreenPriv(pPixmap->drawable.pScreen);
    if ((pExaScr->info->flags & EXA_OFFSCREEN_PIXMAPS) && pExaScr->moveOut != nullptr) pExaScr->moveOut(pPixmap);
}

void exaDoMigration(ExaMigrationEntry* pEntries, int iCount, Bool bCanAccel) {
    // Must come first, as the screen is read from entry 0. That screen's functions handle the
    // whole list, so all entries have to belong to it.
    if (iCount <= 0) return;
    ExaScreenPrivate* pExaScr = ExaGetScreenPriv(pEntries[0].pixmap->drawable.pScreen);
    if ((pExaScr->info->flags & EXA_OFFSCREEN_PIXMAPS) && pExaScr->doMigration != nullptr)
        pExaScr->doMigration(pEntries, iCount, bCanAccel);
}

// Expects the width in pixels and stores a pitch in bytes. The unnamed height plays no part.
void exaSetFbPitch(ExaScreenPrivate* pExaScr, ExaPixmapPrivate* pExaPixmap, int iWidth, int, int iBpp) {
    unsigned uiPitch;
    // Rounds the width up to a power of two: 100 pixels at 32 bits become 128, or 512 bytes. A
    // width of 1 skips this step.
    if ((pExaScr->info->flags & EXA_OFFSCREEN_ALIGN_POT) && iWidth != 1) {
        unsigned uiPot = 1;
        while (uiPot < static_cast<unsigned>(iWidth)) uiPot <<= 1;
        uiPitch = (static_cast<unsigned>(iBpp) * uiPot + 7) / 8;
    } else {
        // Adding 7 rounds part bytes up, so 9 pixels at 1 bit take 2 bytes.
        uiPitch = (static_cast<unsigned>(iWidth) * static_cast<unsigned>(iBpp) + 7) / 8;
    }
    // An alignment that was never set counts as 1, which avoids a division by zero. The rounding
    // divides instead of masking, so the alignment need not be a power of two: 400 bytes aligned
    // to 64 give 448.
    const unsigned uiAlign =
        pExaScr->info->pixmapPitchAlign > 0 ? static_cast<unsigned>(pExaScr->info->pixmapPitchAlign) : 1;
    pExaPixmap->fbPitch = static_cast<int>((uiPitch + uiAlign - 1) / uiAlign * uiAlign);
}

// The fbPitch must be set before this call, since the pitch limits are compared with it.
void exaSetAccelBlock(ExaScreenPrivate* pExaScr, ExaPixmapPrivate* pExaPixmap, int iWidth, int iHeight, int iBpp) {
    const ExaDriverRec* pInfo = pExaScr->info;
    // Starts from nothing each time, so a pixmap that has shrunk loses its old blocks.
    pExaPixmap->accelBlocked = 0;
    // The pixel limit is turned into bytes for this depth: 4096 pixels at 32 bits allow 16384
    // bytes. A pitch equal to the limit still passes, and where both limits are set both must
    // hold.
    if (pInfo->maxPitchPixels != 0 && (iBpp + 7) / 8 * pInfo->maxPitchPixels < pExaPixmap->fbPitch)
        pExaPixmap->accelBlocked |= EXA_RANGE_PITCH;
    if (pInfo->maxPitchBytes != 0 && pInfo->maxPitchBytes < pExaPixmap->fbPitch)
        pExaPixmap->accelBlocked |= EXA_RANGE_PITCH;
    if (iWidth > pInfo->maxX) pExaPixmap->accelBlocked |= EXA_RANGE_WIDTH;
    if (iHeight > pInfo->maxY) pExaPixmap->accelBlocked |= EXA_RANGE_HEIGHT;
}

// Makes the pixmap's data pointer usable by the CPU. TRUE means that it points at video memory;
// FALSE means the system copy or, for bad arguments and a full table, no preparation at all. Each
// preparation that took an entry needs one exaFinishAccess.
Bool ExaDoPrepareAccess(PixmapPtr pPixmap, int iIndex) {
    ScreenPtr pScreen = pPixmap->drawable.pScreen;
    ExaScreenPrivate* pExaScr = ExaGetScreenPriv(pScreen);
    if (!(pExaScr->info->flags & EXA_OFFSCREEN_PIXMAPS)) return FALSE;
    ExaPixmapPrivate* pExaPixmap = ExaGetPixmapPriv(pPixmap);
    if (pExaPixmap == nullptr) {
        ErrorF("EXA bug: ExaDoPrepareAccess was called on a non-exa pixmap.\n");
        return FALSE;
    }
    // A pixmap that is already prepared is only counted, whatever index is asked for, so the
    // driver sees one preparation for any number of nested ones.
    for (ExaAccessEntry& roEntry : pExaScr->access) {
        if (roEntry.pixmap == pPixmap) {
            ++roEntry.count;
            return roEntry.result;
        }
    }
    if (iIndex < 0 || iIndex >= EXA_NUM_PREPARE_INDICES) return FALSE;
    if (pExaScr->access[iIndex].pixmap != nullptr) {
        // The index is taken: the free entry with the highest index; with
        // none left the preparation is refused.
        int iFree = -1;
        for (int i = EXA_NUM_PREPARE_INDICES - 1; i >= 0; --i) {
            if (pExaScr->access[i].pixmap == nullptr) {
                iFree = i;
                break;
            }
        }
        if (iFree < 0) {
            ErrorF("EXA bug: no free access entry for pixmap 0x%p.\n", static_cast<void*>(pPixmap));
            return FALSE;
        }
        iIndex = iFree;
    }
    // Reported but not fatal; the pointer is overwritten below.
    if (pPixmap->devPrivate.ptr != nullptr)
        ErrorF("EXA bug: pPixmap->devPrivate.ptr was %p, but should have been NULL.\n", pPixmap->devPrivate.ptr);
    ExaAccessEntry& roEntry = pExaScr->access[iIndex];
    Bool bResult;
    if (exaPixmapHasGpuCopy(pPixmap)) {
        pPixmap->devPrivate.ptr = pExaPixmap->fbAddress != nullptr ? pExaPixmap->fbAddress : pExaPixmap->sysData;
        roEntry.pixmap = pPixmap;
        roEntry.count = 1;
        // The engine may still be drawing into this memory, so its work must finish before the CPU
        // reads or writes it.
        exaWaitQueuedWork(pScreen);
        // The answer for drivers without a PrepareAccess callback: a video address is enough.
        bResult = pExaPixmap->fbAddress != nullptr;
        if (pExaScr->info->PrepareAccess != nullptr) {
            // A preparation refused while the refused pixmap moves out (its
            // copy to system memory needs CPU access again) reads the system copy.
            static PixmapPtr s_pRefused = nullptr;
            // Without this test the driver would refuse again, and moving out and preparing would
            // call each other without end.
            if (pPixmap == s_pRefused) {
                pPixmap->devPrivate.ptr = pExaPixmap->sysData;
                roEntry.result = FALSE;
                return FALSE;
            }
            // The index may differ from the one the caller asked for. exaFinishAccess passes the
            // same slot back, so the driver can pair the two calls.
            if (pExaScr->info->PrepareAccess(pPixmap, iIndex)) {
                bResult = TRUE;
            } else {
                // A pinned pixmap cannot be moved out, so there is no other copy to fall back on.
                if (exaPixmapIsPinned(pPixmap)) FatalError("Driver failed PrepareAccess on a pinned pixmap.\n");
                // Moved out, the pixmap is reached through its system copy.
                roEntry.result = FALSE;
                // The entry is given up before the move. Otherwise the nested preparation would
                // find the pixmap in the table, only raise its count and never reach the test
                // above.
                pPixmap->devPrivate.ptr = nullptr;
                roEntry.pixmap = nullptr;
                s_pRefused = pPixmap;
                exaMoveOutPixmap(pPixmap);
                s_pRefused = nullptr;
                pPixmap->devPrivate.ptr = pExaPixmap->sysData;
                roEntry.pixmap = pPixmap;
                // The slot is taken again for the original caller. Its result stays FALSE, so
                // exaFinishAccess will not call the driver for a preparation it refused.
                roEntry.count = 1;
                bResult = FALSE;
            }
        }
    } else {
        // The pixmap has only its system copy, which the engine does not draw into, so there is
        // neither a wait nor a driver call.
        pPixmap->devPrivate.ptr = pExaPixmap->sysData;
        roEntry.pixmap = pPixmap;
        roEntry.count = 1;
        bResult = FALSE;
    }
    roEntry.result = bResult;
    return bResult;
}

Bool exaPrepareAccess(DrawablePtr pDrawable, int iIndex) {
    PixmapPtr pPixmap = exaGetDrawablePixmap(pDrawable);
    ExaScreenPrivate* pExaScr = ExaGetScreenPriv(pDrawable->pScreen);
    if (pExaScr->prepareAccessRegion != nullptr) {
        // The scheme's function is used here without a result, so the answer is looked up in the
        // table. No entry for the pixmap means that the preparation was refused.
        pExaScr->prepareAccessRegion(pPixmap, iIndex, nullptr);
        for (const ExaAccessEntry& roEntry : pExaScr->access)
            if (roEntry.pixmap == pPixmap) return roEntry.result;
        return FALSE;
    }
    return ExaDoPrepareAccess(pPixmap, iIndex);
}

// The entry is found by pixmap. Every successful driver preparation gets its
// FinishAccess, the auxiliary indices included: the driver's preparation
// holds a surface lock.
void exaFinishAccess(DrawablePtr pDrawable, int) {
    PixmapPtr pPixmap = exaGetDrawablePixmap(pDrawable);
    ExaScreenPrivate* pExaScr = ExaGetScreenPriv(pDrawable->pScreen);
    if (!(pExaScr->info->flags & EXA_OFFSCREEN_PIXMAPS)) return;
    if (ExaGetPixmapPriv(pPixmap) == nullptr) {
        ErrorF("EXA bug: exaFinishAccesss was called on a non-exa pixmap.\n");
        return;
    }
    int iEntry = -1;
    // The index argument is ignored because the preparation may have moved to another free slot.
    for (int i = 0; i < EXA_NUM_PREPARE_INDICES; ++i)
        if (pExaScr->access[i].pixmap == pPixmap) iEntry = i;
    if (iEntry < 0) {
        ErrorF("EXA bug: FinishAccess called without PrepareAccess for pixmap 0x%p.\n", static_cast<void*>(pPixmap));
        return;
    }
    ExaAccessEntry& roEntry = pExaScr->access[iEntry];
    // An inner finish only lowers the count; the pointer stays valid until the outermost one.
    if (--roEntry.count > 0) return;
    roEntry.pixmap = nullptr;
    // Cleared before the driver is called, so a FinishAccess callback cannot read the address from
    // the pixmap.
    pPixmap->devPrivate.ptr = nullptr;
    // A FALSE result means the CPU used the system copy, so the driver holds nothing to release.
    if (pExaScr->info->FinishAccess != nullptr && roEntry.result) pExaScr->info->FinishAccess(pPixmap, iEntry);
    roEntry.result = FALSE;
}
