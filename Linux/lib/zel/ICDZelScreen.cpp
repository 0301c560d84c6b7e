// The callback exchange with the GLX module: per screen a GL screen record
// with its drawable map; contexts registered on both sides; drawables with
// their information refreshed from the GLX module under the drawable area's
// mutex; binding a context to its drawables.
#include "Linux/lib/zel/ICDZelScreen.h"

#include <errno.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <dlfcn.h>

#include "Common/ICD/GL/API/GLExportTables.h"
#include "Common/ICD/GL/Context/GLContext.h"
#include "Common/ICD/OS/Vista/WGLPixelFormatMgr.h"
#include "Linux/lib/libqarn/PBoard.h"
#include "Linux/lib/zel/ICDLinuxLib.h"

// AreaMutex adds the first constant to the area's base while the second is named independently, so
// a mismatch stops the build instead of letting two sides lock different bytes.
static_assert(kZelAreaMutexOffset == kSharedMutexOffset, "the X side's area record");

// Made by ZELCreateGLScreen and found again through the GLX module's own screen record
// (GlScreenOf), so this side keeps no list of screens.
struct ZelGLScreen : MObject {
    // Shared area: kZelAreaSlots slots of kZelAreaSlotBytes, each starting with a row of
    // per-screen entries, plus the mutex at kZelAreaMutexOffset. Null is allowed; information is
    // then refreshed without a lock and a swap stops after the flush.
    MUINT8* pucArea = nullptr;
    void* pvHandle = nullptr;
    MUINT32 uiScreen = 0;
    ZelScreenCallbacks* poCallbacks = nullptr;
    MUINT32 uiKept = 0;
    // Keyed by drawable id. An entry may outlive the GLX side's drawable until SweepStale runs,
    // which happens when a context is created or destroyed.
    OrderedMap<MUINT32, ZelGlxDrawable*>* poDrawables = nullptr;
};

namespace {

// One table serves all screens: each ZELCreateGLScreen replaces it and ZelForgetGlx clears it, so
// users test it for null or run after a test that did.
GlxCallbackTable* g_poGlx = nullptr;
// Milliseconds ZelLockArea waits for the mutex; 0 means a single try without waiting.
MUINT32 g_uiAreaBoundMs = kZelAreaBoundMs;
void* g_pvGlxContextSlot = nullptr;   // zorglx_intf slot 1
void* g_pvGlxDispatchSlot = nullptr;  // zorglx_intf slot 2
const void* g_pvDispatchTable = nullptr;

pthread_mutex_t* AreaMutex(MUINT8* pucArea) {
    return reinterpret_cast<pthread_mutex_t*>(pucArea + kZelAreaMutexOffset);
}

// A null result covers a missing table, a missing callback and a screen the GLX module does not
// know. A non-null one proves g_poGlx is set, which the create functions rely on when they use it
// without a test.
ZelGLScreen* GlScreenOf(void* pvHandle, MUINT32 uiScreen) {
    if (g_poGlx == nullptr || g_poGlx->pfnScreenRecord == nullptr) return nullptr;
    auto* poRecord = static_cast<GlxScreenRecord*>(g_poGlx->pfnScreenRecord(pvHandle, uiScreen));
    return poRecord != nullptr ? poRecord->poZelScreen : nullptr;
}

// Only the low byte of the callback's result counts, so 0x100 reads as no. Without a table every
// id reads as gone.
bool DrawableExists(void* pvHandle, MUINT32 uiId) {
    return g_poGlx != nullptr && g_poGlx->pfnDrawableExists != nullptr &&
           (g_poGlx->pfnDrawableExists(pvHandle, uiId) & 0xFF) != 0;
}

// These three fill the drawable callbacks that have no work here, so a call through such a slot
// returns at once.
MUINT32 Zero() { return 0; }
MUINT64 Zero64() { return 0; }
void Nothing() {}

// Compares the stamp in the area slot with the one from the last refresh: 7 in the area against 6
// in the record is stale. A refused record points at its own uiStamp, compares equal to itself and
// so is not asked for again at each bind.
bool Stale(const ZelGLDrawableRecord* r) { return r->puiStampPointer == nullptr || *r->puiStampPointer != r->uiStamp; }

// Drawables the GLX side no longer has are freed; the destroy callback
// erases each entry, so the walk restarts from the next id.
void SweepStale(ZelGLScreen* poScreen) {
    OrderedMap<MUINT32, ZelGlxDrawable*>& oMap = *poScreen->poDrawables;
    MUINT32 i = 0;
    while (i < oMap.Count()) {
        // Both are copied out first because the destroy callback erases the map entry they come
        // from.
        const MUINT32 uiId = oMap.At(i).key;
        ZelGlxDrawable* poDrawable = oMap.At(i).value;
        if (DrawableExists(poScreen->pvHandle, uiId)) {
            ++i;
            continue;
        }
        // The callback frees the record only; the ZelGlxDrawable around it is released separately.
        // The index stays put afterwards: with entry 1 of 0, 1, 2 erased, the former entry 2 is
        // now at index 1.
        poDrawable->pfnDestroy(poScreen->pvHandle, poDrawable->poRecord);
        std::free(poDrawable);
        if (i < oMap.Count() && oMap.At(i).key == uiId) oMap.Erase(uiId);  // a destroy that kept the entry
    }
}

// The drawable record of an id, made on the GLX module's behalf when the map
// has none; null when it cannot be made.
ZelGLDrawableRecord* FindOrCreate(ZelGLScreen* poScreen, void* pvHandle, const GlxModesRecord* poModes, MUINT32 uiId) {
    // A drawable already in the map is returned as it is, without a refresh; the caller tests
    // Stale itself. The modes record is needed only for making a new one.
    ZelGlxDrawable** ppo = poScreen->poDrawables->Find(uiId);
    if (ppo != nullptr && *ppo != nullptr && (*ppo)->poRecord != nullptr) return (*ppo)->poRecord;
    if (poModes == nullptr) return nullptr;
    auto* poDrawable = static_cast<ZelGlxDrawable*>(std::calloc(1, sizeof(ZelGlxDrawable)));
    if (poDrawable == nullptr) return nullptr;
    static const MINT32 kNoAttribs[2] = {0, 0};
    ZelGLDrawableRecord* poRecord = ZelScreenCreateDrawable(pvHandle, poModes, uiId, poDrawable, 1, kNoAttribs);
    if (poRecord == nullptr) {
        // ZelScreenCreateDrawable cleans up its own record on failure but leaves the
        // ZelGlxDrawable to whoever supplied it.
        std::free(poDrawable);
        return nullptr;
    }
    return poRecord;
}

// Refreshes a record from outside a present. When the lock is not obtained the old size and clip
// rectangles stay in use, and the record remains stale for the next bind to try again.
void Revalidate(ZelGLDrawableRecord* poRecord) {
    MUINT8* pucArea = poRecord->poScreen->pucArea;
    bool bOwnerDied = false;
    if (pucArea == nullptr) {
        ZelUpdateDrawableInfo(poRecord, nullptr);
        return;
    }
    if (!ZelLockArea(pucArea, &bOwnerDied)) return;  // a live holder past the bound: no refresh
    ZelUpdateDrawableInfo(poRecord, pucArea);
    pthread_mutex_unlock(AreaMutex(pucArea));
}

}  // namespace

void ZelSetGlxModule(void* pvContextSlot, void* pvDispatchSlot, const void* pvDispatchTable) {
    g_pvGlxContextSlot = pvContextSlot;
    g_pvGlxDispatchSlot = pvDispatchSlot;
    g_pvDispatchTable = pvDispatchTable;
}

// Takes the two functions from elements 1 and 2 of the table. Null clears all three values, after
// which the next ZelBindContext looks the table up by name.
void ZelUseGlxTable(void* const* ppvTable) {
    if (ppvTable == nullptr)
        ZelSetGlxModule(nullptr, nullptr, nullptr);
    else
        ZelSetGlxModule(ppvTable[1], ppvTable[2], ServerDispatchTable());
}

void ZelSetAreaBound(MUINT32 uiMs) { g_uiAreaBoundMs = uiMs; }

// True means the mutex is held and the caller must unlock it. The flag is set only together with
// true, and tells that the previous holder died while holding it.
bool ZelLockArea(MUINT8* pucArea, bool* pbOwnerDied) {
    pthread_mutex_t* poMutex = AreaMutex(pucArea);
    *pbOwnerDied = false;
    int iResult;
    if (g_uiAreaBoundMs == 0) {
        iResult = pthread_mutex_trylock(poMutex);
    } else {
        timespec oUntil;
        // pthread_mutex_timedlock takes an absolute time on the realtime clock, not a duration.
        clock_gettime(CLOCK_REALTIME, &oUntil);
        oUntil.tv_sec += g_uiAreaBoundMs / 1000;
        oUntil.tv_nsec += static_cast<long>(g_uiAreaBoundMs % 1000) * 1000000L;
        // The nanoseconds must stay below one second or the lock call fails with EINVAL. A bound
        // of 1500 ms at 10 s and 700000000 ns gives 11 s and 1200000000 ns, carried to 12 s and
        // 200000000 ns.
        if (oUntil.tv_nsec >= 1000000000L) {
            oUntil.tv_sec += 1;
            oUntil.tv_nsec -= 1000000000L;
        }
        iResult = pthread_mutex_timedlock(poMutex, &oUntil);
    }
    if (iResult == EOWNERDEAD) {
        // The holder died: the mutex is made consistent and held; what it
        // was changing is not trusted.
        if (pthread_mutex_consistent(poMutex) != 0) {
            // Unlocking a robust mutex that was not made consistent leaves it not recoverable:
            // later attempts fail too and end in the plain false below.
            pthread_mutex_unlock(poMutex);
            return false;
        }
        *pbOwnerDied = true;
        return true;
    }
    return iResult == 0;
}

// A non-null pucArea means the caller holds the area's mutex; null means there is no lock to
// manage. The record's position, size, stamp, slot and clip rectangles are replaced by what the
// GLX module reports.
void ZelUpdateDrawableInfo(ZelGLDrawableRecord* poRecord, MUINT8* pucArea) {
    ZelGLScreen* poScreen = poRecord->poScreen;
    if (poScreen == nullptr) return;
    // The clip array came from the GLX module's previous answer and belongs to the record, which
    // frees it before asking for a new one.
    std::free(poRecord->psClips);
    poRecord->psClips = nullptr;
    poRecord->uiClipCount = 0;
    // The callback into the GLX module runs without the mutex. Whatever the caller read from the
    // area before this call may therefore have changed, and entry pointers have to be looked up
    // again.
    if (pucArea != nullptr) pthread_mutex_unlock(AreaMutex(pucArea));
    ZelGlxDrawable** ppo = poScreen->poDrawables->Find(poRecord->uiId);
    bool bFresh = false;
    if (ppo != nullptr && *ppo != nullptr && g_poGlx != nullptr && g_poGlx->pfnDrawableInfo != nullptr) {
        // Slot and clip rectangles go through locals because they are used for indexing and
        // reading and must be checked first; the other values are written straight into the
        // record.
        MUINT32 uiSlot = 0, uiClips = 0;
        MINT16* psClips = nullptr;
        bFresh = (g_poGlx->pfnDrawableInfo(poRecord->pvHandle, poRecord->uiScreen, poRecord->uiId, &uiSlot,
                                           &poRecord->uiStamp, &poRecord->iX, &poRecord->iY, &poRecord->iWidth,
                                           &poRecord->iHeight, &poRecord->iP, &poRecord->iQ, &poRecord->iFrontWidth,
                                           &poRecord->iFrontHeight, &poRecord->uiBpp, &uiClips, &psClips) &
                  0xFF) != 0;
        // The slot indexes the area: an index past its 128 slots is refused.
        if (bFresh && uiSlot >= kZelAreaSlots) {
            std::free(psClips);
            bFresh = false;
        } else if (bFresh) {
            poRecord->uiSlot = uiSlot;
            // A count without an array becomes 0, so the loop over the clip rectangles does not
            // read through null.
            poRecord->uiClipCount = psClips != nullptr ? uiClips : 0;
            poRecord->psClips = psClips;
        } else {
            std::free(psClips);
        }
    }
    if (bFresh && poScreen->pucArea != nullptr) {
        // The stamp is the first word of the slot, the same word that entry 0 of the slot begins
        // with. Slot 3 thus has its stamp at 3 * kZelAreaSlotBytes.
        poRecord->puiStampPointer =
            reinterpret_cast<MUINT32*>(poScreen->pucArea + poRecord->uiSlot * kZelAreaSlotBytes);
    } else {
        // Refused: no clip rectangles, and fresh from now on.
        poRecord->uiClipCount = 0;
        poRecord->puiStampPointer = &poRecord->uiStamp;
    }
    if (pucArea != nullptr) {
        bool bOwnerDied = false;
        ZelLockArea(pucArea, &bOwnerDied);
    }
}

// ---- Screens --------------------------------------------------------------------

ZelGLScreen* ZELCreateGLScreen(void* pvHandle, MUINT32 uiScreen, ZelScreenCallbacks* poCallbacks, MUINT32 uiKept,
                               void* pvArea, GlxCallbackTable* poTable, MUINT32* puiOut) {
    if (puiOut != nullptr) *puiOut = 0;
    // Without the GL side, or without a table to fill, no screen.
    if (!ICDIsBroughtUp() || poCallbacks == nullptr || poTable == nullptr) {
        // The caller's table is emptied so that no callback from an earlier screen remains
        // callable.
        if (poCallbacks != nullptr) *poCallbacks = ZelScreenCallbacks{};
        return nullptr;
    }
    // Set before the first drawable or context can be made, since both find their screen through
    // this table.
    g_poGlx = poTable;
    ZelGLScreen* poScreen = MNew<ZelGLScreen>();
    if (poScreen == nullptr) return nullptr;
    poScreen->poDrawables = MNew<OrderedMap<MUINT32, ZelGlxDrawable*>>();
    if (poScreen->poDrawables == nullptr) {
        delete poScreen;
        return nullptr;
    }
    poScreen->pucArea = static_cast<MUINT8*>(pvArea);
    poScreen->pvHandle = pvHandle;
    poScreen->uiScreen = uiScreen;
    poScreen->poCallbacks = poCallbacks;
    poScreen->uiKept = uiKept;
    // Filled only after both allocations succeeded; a failure above leaves the caller's callbacks
    // untouched.
    poCallbacks->pfnDestroyScreen = ZelDestroyScreen;
    poCallbacks->pfnCreateDrawable = ZelScreenCreateDrawable;
    poCallbacks->pfnGetDrawable = ZelScreenGetDrawable;
    poCallbacks->pfnCreateContext = ZelScreenCreateContext;
    poCallbacks->pfnQuery = ZelScreenQuery;
    return poScreen;
}

// Frees the map and the screen, not the drawables in it. Records still pointing here must be
// destroyed beforehand, because ZelDestroyDrawable and ZelDestroyContext both go through
// poScreen->poDrawables.
void ZelDestroyScreen(void*, MUINT32, ZelGLScreen* poScreen) {
    if (poScreen == nullptr) return;
    MDelete(poScreen->poDrawables);
    delete poScreen;
}

ZelGlxDrawable* ZelScreenGetDrawable(void*, MUINT32 uiId, ZelGLScreen* poScreen) {
    if (poScreen == nullptr) return nullptr;
    ZelGlxDrawable** ppo = poScreen->poDrawables->Find(uiId);
    return ppo != nullptr ? *ppo : nullptr;
}

MUINT32 ZelScreenQuery(void*, MUINT32, MUINT32) { return 0; }

// ---- Drawables ------------------------------------------------------------------

ZelGLDrawableRecord* ZelScreenCreateDrawable(void* pvHandle, const GlxModesRecord* poModes, MUINT32 uiId,
                                             ZelGlxDrawable* poDrawable, MUINT32, const MINT32*) {
    // The caller supplies poDrawable and gets its callbacks filled in; the returned record is also
    // stored in it. The same function serves the GLX module's callback and FindOrCreate.
    if (poModes == nullptr || poDrawable == nullptr) return nullptr;
    ZelGLScreen* poScreen = GlScreenOf(pvHandle, poModes->uiScreen);
    if (poScreen == nullptr) return nullptr;
    poDrawable->poRecord = nullptr;
    ZelGLDrawableRecord* poRecord = MNew<ZelGLDrawableRecord>();
    if (poRecord == nullptr) return nullptr;
    // The GLX module has to accept the id before anything is published, so a refusal needs no more
    // than freeing the record.
    if (g_poGlx->pfnRegisterDrawable == nullptr ||
        (g_poGlx->pfnRegisterDrawable(pvHandle, poModes->uiScreen, uiId, &poRecord->uiGlxWord) & 0xFF) == 0) {
        MDelete(poRecord);
        return nullptr;
    }
    poRecord->uiId = uiId;
    poRecord->poOwner = poDrawable;
    poRecord->poScreen = poScreen;
    poRecord->pvHandle = pvHandle;
    poRecord->uiScreen = poModes->uiScreen;
    poDrawable->pfnDestroy = ZelDestroyDrawable;
    poDrawable->pfnSwap = ZelSwapDrawable;
    poDrawable->pvZero = nullptr;
    for (auto& pfn : poDrawable->apfnZero) pfn = Zero;
    poDrawable->pfnZero64 = Zero64;
    poDrawable->pfnNothing = Nothing;
    poDrawable->iMinusOne = -1;
    poDrawable->poRecord = poRecord;
    // An id already in the map keeps its earlier drawable, and the new one works without an entry.
    // ZelDestroyDrawable compares the owner for this reason.
    if (poScreen->poDrawables->Find(uiId) == nullptr && !poScreen->poDrawables->Insert(uiId, poDrawable)) {
        // Undoes the registration and frees the record; the pointer in poDrawable is then cleared,
        // as it would point at freed memory.
        ZelDestroyDrawable(pvHandle, poRecord);
        poDrawable->poRecord = nullptr;
        return nullptr;
    }
    return poRecord;
}

// Releases the record and its links on both sides, but not the ZelGlxDrawable that holds it.
void ZelDestroyDrawable(void* pvHandle, ZelGLDrawableRecord* poRecord) {
    if (poRecord == nullptr) return;
    // DrawableExists is false without a table, so the test of pfnReleaseDrawable is reached only
    // when g_poGlx is set. A drawable the GLX side has already dropped is not released a second
    // time.
    if (DrawableExists(pvHandle, poRecord->uiId) && g_poGlx->pfnReleaseDrawable != nullptr)
        g_poGlx->pfnReleaseDrawable(pvHandle, poRecord->uiScreen, poRecord->uiId);
    // The context that last drew into it forgets it: no present reaches a
    // freed record.
    if (ZelContextRecord* c = poRecord->poContext) {
        if (c->poDraw == poRecord) c->poDraw = nullptr;
        if (c->poRead == poRecord) c->poRead = nullptr;
        if (c->poContext != nullptr && c->poContext->m_pvDrawableCallbackArgument == poRecord)
            ICDSetPresentCallback(c->poContext, nullptr, nullptr);
    }
    // Only this record's own entry goes (an earlier drawable of the id keeps its).
    ZelGlxDrawable** ppo = poRecord->poScreen->poDrawables->Find(poRecord->uiId);
    if (ppo != nullptr && *ppo == poRecord->poOwner) poRecord->poScreen->poDrawables->Erase(poRecord->uiId);
    std::free(poRecord->psClips);
    MDelete(poRecord);
}

// ---- Contexts -------------------------------------------------------------------

ZelContextRecord* ZelScreenCreateContext(void* pvHandle, const GlxModesRecord* poModes, MUINT32, MUINT32,
                                         ZelGlxContext* poContext) {
    // The new record is returned, not stored in poContext; ZelBindContext later expects it in that
    // structure's poRecord.
    if (poModes == nullptr || poContext == nullptr) return nullptr;
    ZelGLScreen* poScreen = GlScreenOf(pvHandle, poModes->uiScreen);
    if (poScreen == nullptr) return nullptr;
    ZelContextRecord* poRecord = MNew<ZelContextRecord>();
    if (poRecord == nullptr) return nullptr;
    if (g_poGlx->pfnRegisterContext == nullptr ||
        (g_poGlx->pfnRegisterContext(pvHandle, poModes->uiScreen, poModes->uiConfigId, &poRecord->uiWordA,
                                     &poRecord->uiWordB) &
         0xFF) == 0) {
        MDelete(poRecord);
        return nullptr;
    }
    poRecord->pvHandle = pvHandle;
    poRecord->poScreen = poScreen;
    poRecord->uiPid = static_cast<MUINT32>(getpid());
    poContext->pfnDestroy = ZelDestroyContext;
    poContext->pfnBind = ZelBindContext;
    poContext->pfnUnbind = ZelUnbindContext;
    // The accumulation format is requested by its total depth: four channels of 16 bits ask for
    // 64. Without an accumulation buffer the request is for 0.
    MUINT32 uiAccum = 0;
    if (poModes->ucAccum != 0)
        for (MUINT32 b : poModes->auiAccumBits) uiAccum += b;
    // Code and value pairs closed by a 0 code, as ICDCreateContext reads them. Any nonzero
    // double-buffer word is turned into 1 so that it can match the attribute's value.
    const MINT32 aiAttribs[5] = {wgl::DOUBLE_BUFFER_ARB, poModes->uiDoubleBuffer != 0 ? 1 : 0, wgl::ACCUM_BITS_ARB,
                                 static_cast<MINT32>(uiAccum), 0};
    poRecord->poContext = ICDCreateContext(aiAttribs);
    if (poRecord->poContext == nullptr) {
        // The registration above succeeded, so it is taken back under the word the GLX module
        // handed out.
        if (g_poGlx->pfnReleaseContext != nullptr)
            g_poGlx->pfnReleaseContext(pvHandle, poModes->uiScreen, poRecord->uiWordA);
        MDelete(poRecord);
        return nullptr;
    }
    SweepStale(poScreen);
    return poRecord;
}

void ZelDestroyContext(void* pvHandle, MUINT32 uiScreen, ZelContextRecord* poRecord) {
    if (poRecord == nullptr) return;
    // The drawables it drew into forget it: a later swap of theirs finds no context.
    OrderedMap<MUINT32, ZelGlxDrawable*>& oMap = *poRecord->poScreen->poDrawables;
    // All drawables are searched, not just poDraw, because a context may have drawn into several
    // and each keeps its own pointer to the record.
    for (MUINT32 i = 0; i < oMap.Count(); ++i) {
        ZelGlxDrawable* d = oMap.At(i).value;
        if (d != nullptr && d->poRecord != nullptr && d->poRecord->poContext == poRecord)
            d->poRecord->poContext = nullptr;
    }
    ICDDeleteContext(poRecord->poContext);
    // Has to follow the loop above, since destroying a stale drawable follows its poContext, and
    // has to precede the deletion of the record that supplies the screen.
    SweepStale(poRecord->poScreen);
    if (g_poGlx != nullptr && g_poGlx->pfnReleaseContext != nullptr)
        g_poGlx->pfnReleaseContext(pvHandle, uiScreen, poRecord->uiWordA);
    MDelete(poRecord);
}

// Resolves both ids to records, refreshes them, informs the GLX module and only then makes the
// context current. Id 0 is refused, so this is not the way to unbind.
MBOOL ZelBindContext(void* pvHandle, MUINT32 uiScreen, MUINT32 uiDraw, MUINT32 uiRead, ZelGlxContext* poGlxContext) {
    if (poGlxContext == nullptr || uiDraw == 0 || uiRead == 0) return 0;
    ZelContextRecord* poContext = poGlxContext->poRecord;
    ZelGLScreen* poScreen = GlScreenOf(pvHandle, uiScreen);
    if (poContext == nullptr || poScreen == nullptr) return 0;
    ZelGLDrawableRecord* poDraw = FindOrCreate(poScreen, pvHandle, poGlxContext->poModes, uiDraw);
    if (poDraw == nullptr) return 0;
    // The same id for drawing and reading shares one record, which is then counted and refreshed
    // once.
    ZelGLDrawableRecord* poReadRecord =
        uiRead == uiDraw ? poDraw : FindOrCreate(poScreen, pvHandle, poGlxContext->poModes, uiRead);
    if (poReadRecord == nullptr) return 0;
    poContext->poDraw = poDraw;
    poContext->poRead = poReadRecord;
    // A swap finds its context through this pointer, so the last context bound to a drawable is
    // the one presented.
    poDraw->poContext = poContext;
    // Counted once for equal ids and once on each record otherwise; ZelUnbindContext takes back
    // the same numbers.
    poDraw->uiReferences += 1;
    if (poReadRecord != poDraw) poReadRecord->uiReferences += 1;
    // Must come before ICDMakeCurrent, which sizes the context from the width and height refreshed
    // here. A newly made record has no stamp from the area yet.
    if (Stale(poDraw)) Revalidate(poDraw);
    if (poReadRecord != poDraw && Stale(poReadRecord)) Revalidate(poReadRecord);
    // The GLX module gets the context record and the dispatch table; its
    // table is found by name when nobody handed it over.
    if (g_pvGlxContextSlot == nullptr && g_pvGlxDispatchSlot == nullptr) {
        if (void* const* ppv = static_cast<void* const*>(dlsym(RTLD_DEFAULT, "zorglx_intf")))
            ZelSetGlxModule(ppv[1], ppv[2], ServerDispatchTable());
    }
    if (g_pvGlxContextSlot != nullptr) reinterpret_cast<void (*)(void*)>(g_pvGlxContextSlot)(poContext);
    if (g_pvGlxDispatchSlot != nullptr) reinterpret_cast<void (*)(const void*)>(g_pvGlxDispatchSlot)(g_pvDispatchTable);
    if (!ICDMakeCurrent(poContext->poContext, poDraw->iWidth, poDraw->iHeight)) return 0;
    poContext->iWidth = poDraw->iWidth;
    poContext->iHeight = poDraw->iHeight;
    // The record is the callback's argument, and ZelDestroyDrawable compares against it to remove
    // the callback before the record goes away.
    ICDSetPresentCallback(poContext->poContext, ZelPresentDrawable, poDraw);
    return 1;
}

// Only lowers the reference counts. The context's drawable pointers, its present callback and the
// GL binding itself stay as they are.
MBOOL ZelUnbindContext(void* pvHandle, MUINT32 uiScreen, MUINT32 uiDraw, MUINT32 uiRead, ZelGlxContext* poGlxContext) {
    if (poGlxContext == nullptr || uiDraw == 0 || uiRead == 0) return 0;
    ZelGLScreen* poScreen = GlScreenOf(pvHandle, uiScreen);
    if (poScreen == nullptr) return 0;
    ZelGlxDrawable* poDrawDrawable = ZelScreenGetDrawable(pvHandle, uiDraw, poScreen);
    ZelGlxDrawable* poReadDrawable = ZelScreenGetDrawable(pvHandle, uiRead, poScreen);
    if (poDrawDrawable == nullptr || poReadDrawable == nullptr || poDrawDrawable->poRecord == nullptr ||
        poReadDrawable->poRecord == nullptr)
        return 0;
    ZelGLDrawableRecord* poDraw = poDrawDrawable->poRecord;
    ZelGLDrawableRecord* poRead = poReadDrawable->poRecord;
    if (poDraw->uiReferences == 0) return 0;
    poDraw->uiReferences -= 1;
    if (poRead == poDraw) return 1;
    if (poRead->uiReferences == 0) return 0;
    poRead->uiReferences -= 1;
    return 1;
}

// From here on GlScreenOf yields null, so creating, binding and unbinding fail until another
// ZELCreateGLScreen supplies a table.
void ZelForgetGlx() { g_poGlx = nullptr; }

// ---- Present --------------------------------------------------------------------

namespace {

// Kept from one present to the next and rewritten only when a present revalidates; an unchanged
// present reuses them. They are shared by all drawables.
Rect32 g_aoScreenRects[kZelTableScreens];
MUINT32 g_uiScreenRects = 0;

// Slot 2 and screen 1 give the address 2 * kZelAreaSlotBytes + sizeof(ZelScreenBufferEntry). Null
// for a missing area or an index out of range, so callers test the result before reading it.
ZelScreenBufferEntry* EntryOf(MUINT8* pucArea, MUINT32 uiSlot, MUINT32 uiScreen) {
    if (pucArea == nullptr || uiSlot >= kZelAreaSlots || uiScreen >= kZelAreaScreens) return nullptr;
    return reinterpret_cast<ZelScreenBufferEntry*>(pucArea + uiSlot * kZelAreaSlotBytes +
                                                   uiScreen * sizeof(ZelScreenBufferEntry));
}

// The plain completion callback is preferred; the one with a position is used only when the first
// is absent.
void Notify(ZelGLDrawableRecord* r, void* pvHandle) {
    if (g_poGlx == nullptr) return;
    if (g_poGlx->pfnSwapDone != nullptr) {
        g_poGlx->pfnSwapDone(pvHandle, r->uiScreen, r->uiId);
    } else if (g_poGlx->pfnSwapNotify != nullptr) {
        MUINT32 uiWord = 0;
        g_poGlx->pfnSwapNotify(pvHandle, r->uiScreen, r->uiId, r->iX, r->iY, &uiWord, 1, 1);
    }
}

// The revalidation of a present: the record's information, the context's
// geometry and size; true when the context's geometry changed.
bool RevalidateForPresent(ZelGLDrawableRecord* r, MUINT8* pucArea) {
    // Called with the mutex held; it is given up during the refresh, so callers look their entries
    // up again afterwards.
    ZelUpdateDrawableInfo(r, pucArea);
    ZelContextRecord* c = r->poContext;
    // True for any record whose context has a GL context, even when the size came back the same.
    // The present that revalidated then does no swap, and a following one with an unchanged stamp
    // does.
    const bool bChanged = c->poContext != nullptr;
    if (bChanged) ICDUpdateDrawableGeometry(c->poContext, r->iWidth, r->iHeight);
    c->iWidth = r->iWidth;
    c->iHeight = r->iHeight;
    return bChanged;
}

}  // namespace

// Points at the static array, whose contents change with the next present that revalidates; a
// caller needing them longer must copy them.
MUINT32 ZelScreenRects(const Rect32** ppoRects) {
    *ppoRects = g_aoScreenRects;
    return g_uiScreenRects;
}

// The form in which the GL context calls back: the argument is the record set by ZelBindContext,
// and the result is 0 in every case.
MUINT32 ZelPresentDrawable(void* pvRecord) {
    auto* r = static_cast<ZelGLDrawableRecord*>(pvRecord);
    if (r != nullptr) ZelSwapDrawable(r->pvHandle, r);
    return 0;
}

// Presents what the context drew: flush, lock, bring the front surface up to date if the stamp
// moved, swap, unlock, notify. The early returns skip the notification too.
void ZelSwapDrawable(void* pvHandle, ZelGLDrawableRecord* r) {
    if (r == nullptr || r->poContext == nullptr || r->poScreen == nullptr) return;
    ZelContextRecord* c = r->poContext;
    // Done before the mutex is taken, and also for a screen without an area, where the flush is
    // all that happens.
    ICDFlush(c->poContext);
    MUINT8* pucArea = r->poScreen->pucArea;
    if (pucArea == nullptr) return;
    bool bOwnerDied = false;
    // A live holder past the bound: this present is skipped.
    if (!ZelLockArea(pucArea, &bOwnerDied)) return;
    const ZelScreenTableEntry* poTable = ICDScreenTable();
    const bool bMulti = poTable != nullptr && poTable[0].uiMultiScreen != 0;
    bool bSwap = true;
    if (!bMulti) {
        ZelScreenBufferEntry* e = EntryOf(pucArea, r->uiSlot, r->uiScreen);
        // No front surface is known yet, so the GLX module is asked once. The entry is fetched
        // again because the answer may assign another slot; if there is still no front the present
        // is given up.
        if (e == nullptr || e->uiFront == 0) {
            ZelUpdateDrawableInfo(r, pucArea);
            e = EntryOf(pucArea, r->uiSlot, r->uiScreen);
            if (e == nullptr || e->uiFront == 0) {
                pthread_mutex_unlock(AreaMutex(pucArea));
                return;
            }
        }
        // After a holder died every stamp is taken as stale.
        if (bOwnerDied || r->uiLastSeenStamp == 0 || r->uiLastSeenStamp != e->uiStamp) {
            const bool bChanged = RevalidateForPresent(r, pucArea);
            g_uiScreenRects = 1;
            // Revalidation may have moved the record to another slot, so the earlier pointer
            // cannot be reused. A null entry passes front handle 0, meaning no surface.
            e = EntryOf(pucArea, r->uiSlot, r->uiScreen);
            ICDScreenResize(e != nullptr ? e->uiFront : 0, static_cast<MUINT32>(r->iFrontWidth),
                            static_cast<MUINT32>(r->iFrontHeight), r->uiBpp, r->poScreen->uiScreen);
            g_aoScreenRects[0] = Rect32{r->iP, r->iQ, r->iX + r->iFrontWidth, r->iY + r->iFrontHeight};
            // Remembers the stamp that came with the information, not the one now in the area. If
            // the information was for stamp 8 and the area has since moved to 9, the next present
            // sees the difference and refreshes again.
            r->uiLastSeenStamp = r->uiStamp;
            bSwap = !bChanged;
        }
    } else {
        const MUINT32 n = poTable[0].uiScreenCount;
        // Each screen of the set has its own area, while the drawable uses the same slot number in
        // all of them.
        auto entry = [&](MUINT32 k) { return EntryOf(static_cast<MUINT8*>(poTable[k].pvDrawableArea), r->uiSlot, k); };
        // The count is checked before it serves as an index into the table and g_aoScreenRects.
        // One screen without a front is enough to skip the whole present.
        bool bFronts = n >= 1 && n <= kZelTableScreens;
        for (MUINT32 k = 0; bFronts && k < n; ++k) bFronts = entry(k) != nullptr && entry(k)->uiFront != 0;
        if (!bFronts) {
            pthread_mutex_unlock(AreaMutex(pucArea));
            return;
        }
        // Entry 0 carries the slot's stamp and decides for all screens whether to refresh.
        ZelScreenBufferEntry* e0 = EntryOf(pucArea, r->uiSlot, 0);
        if (bOwnerDied || r->uiLastSeenStamp == 0 || e0 == nullptr || r->uiLastSeenStamp != e0->uiStamp) {
            const bool bChanged = RevalidateForPresent(r, pucArea);
            g_uiScreenRects = n;
            for (MUINT32 k = 0; k < n; ++k) {
                const ZelScreenBufferEntry* e = entry(k);
                // The slot may have changed during revalidation, so a screen can lose its entry
                // here; it gets no surface and an empty rectangle, and keeps its place in the
                // array.
                if (e == nullptr) {
                    ICDScreenResize(0, 0, 0, r->uiBpp, k);
                    g_aoScreenRects[k] = Rect32{0, 0, 0, 0};
                    continue;
                }
                ICDScreenResize(e->uiFront, e->uiWidth, e->uiHeight, r->uiBpp, k);
                // The rectangle holds edges, not a size: a screen at x 1920 with width 1280 ends
                // at 3200.
                g_aoScreenRects[k] = Rect32{e->iX, e->iY, e->iX + static_cast<MINT32>(e->uiWidth),
                                            e->iY + static_cast<MINT32>(e->uiHeight)};
            }
            r->uiLastSeenStamp = r->uiStamp;
            bSwap = !bChanged;
        }
    }
    if (bSwap && c->poContext != nullptr) {
        // The clip rectangles' four signed 16-bit values, sign-extended.
        Rect32 aoLocal[16];
        // Up to 16 rectangles stay on the stack and more come from malloc. If that fails the swap
        // is left out, but the mutex is still released and the notification sent.
        Rect32* poClips =
            r->uiClipCount <= 16 ? aoLocal : static_cast<Rect32*>(std::malloc(r->uiClipCount * sizeof(Rect32)));
        if (poClips != nullptr) {
            for (MUINT32 i = 0; i < r->uiClipCount; ++i) {
                // Four values per rectangle: number 2 starts at element 8 and ends with element
                // 11.
                const MINT16* p = r->psClips + 4 * i;
                poClips[i] = Rect32{p[0], p[1], p[2], p[3]};
            }
            // Runs with the mutex still held, so others that take it cannot change the area during
            // the swap.
            ICDSwapBuffers(c->poContext, r->iX, r->iY, poClips, r->uiClipCount, g_aoScreenRects, g_uiScreenRects,
                           r->poScreen->uiScreen, bMulti ? 1 : 0);
            if (poClips != aoLocal) std::free(poClips);
        }
    }
    pthread_mutex_unlock(AreaMutex(pucArea));
    // Sent after the unlock, so the GLX module's callback runs without this lock. It is also sent
    // when revalidation left the swap out.
    Notify(r, pvHandle);
}
