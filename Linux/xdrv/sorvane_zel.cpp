// The zel interface: GL drawables of each X screen, their slots and stamps
// in the board's drawable area, the screen-function wrappers that notice
// window changes, the area's hand-over between the X server and GL clients,
// and the table offered to the GLX module.
#include "Linux/lib/libqarn/QarnGL.h"
#include "Linux/lib/zel/ICDLinuxLib.h"
#include "Linux/lib/zel/ICDZelScreen.h"
#include "Linux/xdrv/sorvane_zel.h"

#include <time.h>

#include "Linux/xdrv/XdrvDriver.h"

namespace {

// The screen key leads to a ZelPrivate, the window key to a ZelDrawableRecord. Under Xinerama
// several windows point to the same record.
DevPrivateKeyRec g_oScreenKey;
DevPrivateKeyRec g_oWindowKey;
// Negative means not allocated yet; ZELScreenInit allocates it on first use.
int g_iBoardIndex = -1;            // entity private index, kept for the server's life
unsigned long g_ulGeneration = 0;  // noted by ZELScreenInit
MUINT32 g_uiStamp = 0;             // the process-wide stamp counter
// Resource types belong to one server generation. 0 means not created, and the calls that need
// them refuse until ZELExtensionSetup has made them.
RESTYPE g_uiDrawableType = 0;
RESTYPE g_uiLockType = 0;
unsigned long g_ulTypesGeneration = 0;
bool g_bHandlers = false;

// Handles given to callers: opaque ids, the low 16 bits an index + 1 into
// this table and the high 16 bits the index's generation.
struct HandleTable {
    // Two parallel arrays of `uiSize` elements. A null record marks a free index, while its
    // generation is kept for the next use.
    ZelDrawableRecord** ppoRecords = nullptr;
    MUINT16* pusGenerations = nullptr;
    MUINT32 uiSize = 0;
};
HandleTable g_oHandles;
// Index + 1 has to fit into the low 16 bits, which limits the table to 65535 entries.
constexpr MUINT32 kMaxHandles = 0xFFFF;

// Answers 0 when the table is full or cannot grow. The first handle ever is index 0 in generation
// 1, 0x00010001.
MUINT32 HandleAlloc(ZelDrawableRecord* poRecord) {
    MUINT32 i = 0;
    while (i < g_oHandles.uiSize && g_oHandles.ppoRecords[i] != nullptr) ++i;
    if (i == g_oHandles.uiSize) {
        if (g_oHandles.uiSize >= kMaxHandles) return 0;
        // Grows 64, 128 and so on by doubling; after 32768 the next size is cut to 65535.
        const MUINT32 uiNew =
            g_oHandles.uiSize == 0 ? 64 : (g_oHandles.uiSize * 2 > kMaxHandles ? kMaxHandles : g_oHandles.uiSize * 2);
        auto* ppo = static_cast<ZelDrawableRecord**>(realloc(g_oHandles.ppoRecords, uiNew * sizeof(void*)));
        if (ppo == nullptr) return 0;
        // Stored at once because realloc has already given up the old block. If the second realloc
        // then fails, `uiSize` still has the old value and both arrays are at least that long.
        g_oHandles.ppoRecords = ppo;
        auto* pus = static_cast<MUINT16*>(realloc(g_oHandles.pusGenerations, uiNew * sizeof(MUINT16)));
        if (pus == nullptr) return 0;
        g_oHandles.pusGenerations = pus;
        // Generations start at 1.
        for (MUINT32 j = g_oHandles.uiSize; j < uiNew; ++j) {
            ppo[j] = nullptr;
            pus[j] = 1;
        }
        g_oHandles.uiSize = uiNew;
    }
    g_oHandles.ppoRecords[i] = poRecord;
    return (static_cast<MUINT32>(g_oHandles.pusGenerations[i]) << 16) | (i + 1);
}

// Raising the generation makes old copies of the handle fail in ZELLookupHandle: after 0x00010001
// is freed, the same index comes back as 0x00020001.
void HandleFree(MUINT32 uiHandle) {
    const MUINT32 i = (uiHandle & 0xFFFF) - 1;
    if ((uiHandle & 0xFFFF) == 0 || i >= g_oHandles.uiSize) return;
    g_oHandles.ppoRecords[i] = nullptr;
    // A generation that wraps from 65535 to 0 goes on to 1.
    if (++g_oHandles.pusGenerations[i] == 0) g_oHandles.pusGenerations[i] = 1;
}

// The clock of the area wait.
MUINT64 RealNowMs() {
    timespec t;
    // The monotonic clock is unaffected by changes to the time of day, so a deadline cannot jump.
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<MUINT64>(t.tv_sec) * 1000 + static_cast<MUINT64>(t.tv_nsec) / 1000000;
}
void RealPauseMs(MUINT32 uiMs) {
    // Split because `tv_nsec` must stay below one second: 1500 ms become 1 s and 500000000 ns.
    timespec t = {static_cast<time_t>(uiMs / 1000), static_cast<long>(uiMs % 1000) * 1000000};
    nanosleep(&t, nullptr);
}
// The clock is a table of two functions so that ZELSetClock can replace it, and with it every
// timed wait here.
const ZelClock kRealClock = {RealNowMs, RealPauseMs};
const ZelClock* g_poClock = &kRealClock;

// The entry gets the counter's value before the increment. ZELGetDrawableInfo hands out the same
// value, so a holder can tell that the slot has changed since.
void Stamp(ZelPrivate* poPriv, int iSlot, int iScreen) {
    poPriv->poArea->aoEntries[iSlot][iScreen].uiStamp = g_uiStamp++;
}

// Gives each slot of the screen a new stamp, in rising slot order.
void Restamp(ZelPrivate* poPriv, int iScreen) {
    for (int e = 0; e < kZelSlots; ++e) Stamp(poPriv, e, iScreen);
}

MUINT32 ClipCount(WindowPtr pWindow) { return static_cast<MUINT32>(RegionNumRects(&pWindow->clipList)); }

// visibleCount after a window became visible or hidden; the screen is
// restamped when the count crosses 0/1 or 1/2.
void VisibleUp(ZelPrivate* poPriv, int iScreen) {
    // Tests the count after the increment: 0 to 1 and 1 to 2 restamp, 2 to 3 does not.
    if (++poPriv->uiVisibleCount <= 2) Restamp(poPriv, iScreen);
}
void VisibleDown(ZelPrivate* poPriv, int iScreen) {
    if (poPriv->uiVisibleCount == 0) return;
    // Tests the count before the decrement, the mirror of the above: 2 to 1 and 1 to 0 restamp, 3
    // to 2 does not.
    if (poPriv->uiVisibleCount-- <= 2) Restamp(poPriv, iScreen);
}

bool ProcessAlive(MUINT32 uiPid) {
    // A pid of 0 or beyond the positive range would name a group: not a process.
    if (uiPid == 0 || uiPid > 0x7FFFFFFF) return false;
    // Signal 0 sends nothing and just tests for existence. EPERM means that the process exists but
    // belongs to another user.
    return kill(static_cast<pid_t>(uiPid), 0) == 0 || errno == EPERM;
}

// Takes the mutex before `ullDeadline`, repairing a dead owner; false on timeout.
bool LockUntil(pthread_mutex_t* poMutex, MUINT64 ullDeadline) {
    for (;;) {
        // Tried at least once, even when the deadline has already passed.
        const int r = pthread_mutex_trylock(poMutex);
        if (r == 0) return true;
        // The lock is ours here, but its previous owner died holding it. Unless it is marked
        // consistent before the unlock, a robust mutex becomes unusable for everyone.
        if (r == EOWNERDEAD) {
            pthread_mutex_consistent(poMutex);
            return true;
        }
        if (r != EBUSY || g_poClock->pfnNowMs() >= ullDeadline) return false;
        g_poClock->pfnPauseMs(1);
    }
}

// Gets the area first and flushes the board's 2D work second. `bHeld` tells later calls to skip
// this, until ZELReleaseArea clears it.
void TakeArea(ZelBoardRecord* poBoard, PBoard* poPBoard) {
    ZELAcquireArea(poBoard);
    QarnFlushScreen2D(poPBoard);
    poBoard->bHeld = 1;
}

// The fields are cleared and the area is marked free while the mutex is still held.
// `bClientLocked` guards the unlock, so a second call does nothing.
void ReleaseClientLock(ZelBoardRecord* poBoard) {
    if (!poBoard->bClientLocked) return;
    poBoard->bClientLocked = 0;
    poBoard->iLockClient = -1;
    poBoard->uiLockResource = 0;
    if (poBoard->poArea->uiState != ZEL_AREA_FREE) poBoard->poArea->uiState = ZEL_AREA_FREE;
    pthread_mutex_unlock(&poBoard->poArea->oMutex);
}

// The lock resource goes with its client: the area's mutex is given back.
int LockResourceGone(void* pvBoard, XID uiId) {
    auto* poBoard = static_cast<ZelBoardRecord*>(pvBoard);
    // The id is compared because callers that have dealt with the mutex themselves clear the lock
    // fields before they free the resource; this then has nothing left to do.
    if (poBoard->bClientLocked && poBoard->uiLockResource == uiId) ReleaseClientLock(poBoard);
    return 1;
}

void ReleaseDrawable(WindowPtr pWindow);

// The resource carries the window's id and not a pointer, so a window that was destroyed earlier
// is simply not found.
int DrawableResourceGone(void* pvValue, XID) {
    const XID uiWindow = static_cast<XID>(reinterpret_cast<uintptr_t>(pvValue));
    void* pv = nullptr;
    if (dixLookupResourceByType(&pv, uiWindow, RT_WINDOW, NullClient, DixUnknownAccess) != Success || pv == nullptr)
        return 0;
    ZelDrawableRecord* poRecord = ZELDrawableOf(static_cast<WindowPtr>(pv));
    if (poRecord == nullptr) return 0;
    // One reference per created drawable resource; the last one to go releases the window's
    // record.
    if (poRecord->uiRefCount > 0 && --poRecord->uiRefCount == 0) ReleaseDrawable(static_cast<WindowPtr>(pv));
    return 1;
}

void SetWindowRecord(WindowPtr pWindow, ZelDrawableRecord* poRecord) {
    dixSetPrivate(&pWindow->devPrivates, &g_oWindowKey, poRecord);
}

// Works in two parts: slot and counts are given up once per record, guarded by `bReleased`, while
// the link is dropped for each window instance. With three Xinerama instances the first call frees
// the slot and the third frees the record.
void ReleaseDrawable(WindowPtr pWindow) {
    ZelDrawableRecord* poRecord = ZELDrawableOf(pWindow);
    if (poRecord == nullptr) return;
    // The slot and the counts are those of the screen the record was made on
    // (under Xinerama every screen's instance carries the record).
    ZelPrivate* poPriv =
        poRecord->iScreen < screenInfo.numScreens ? ZELGetPrivate(screenInfo.screens[poRecord->iScreen]) : nullptr;
    if (poPriv != nullptr && !poRecord->bReleased) {
        if (poRecord->iSlot >= 0) {
            // Stamped before the slot is emptied, so that whoever remembers the old stamp sees the
            // change.
            Stamp(poPriv, poRecord->iSlot, poRecord->iScreen);
            poPriv->apSlots[poRecord->iSlot] = nullptr;
            poRecord->iSlot = -1;
            poRecord->pWindow = nullptr;
        }
        if (poPriv->uiDrawableCount > 0) --poPriv->uiDrawableCount;
        // Undoes the VisibleUp that was counted while the window had clip rectangles.
        if (poRecord->uiClipCount != 0) VisibleDown(poPriv, poRecord->iScreen);
        poRecord->bReleased = 1;
    }
    SetWindowRecord(pWindow, nullptr);
    if (poRecord->uiWindowCount > 0) --poRecord->uiWindowCount;
    // The handle goes before the record, so no lookup can return freed memory.
    if (poRecord->uiWindowCount == 0) {
        HandleFree(poRecord->uiHandle);
        free(poRecord);
    }
}

// The per-screen instances of a Xinerama window, last to first; false when
// the identifier names no Xinerama window.
PanoramiXRes* XineramaWindow(XID uiId, ClientPtr pClient) {
    void* pv = nullptr;
    if (dixLookupResourceByType(&pv, uiId, XRT_WINDOW, pClient, DixReadAccess) != Success) return nullptr;
    return static_cast<PanoramiXRes*>(pv);
}
// Null when the instance is gone or the client may not read it.
WindowPtr XineramaInstance(PanoramiXRes* poRes, int i, ClientPtr pClient) {
    void* pv = nullptr;
    if (dixLookupResourceByType(&pv, poRes->info[i].id, RT_WINDOW, pClient, DixReadAccess) != Success) return nullptr;
    return static_cast<WindowPtr>(pv);
}

// The window's surface as the drawable area's record of a screen keeps it.
void FillSurface(ScreenPtr pScreen, WindowPtr pWindow, ZelSlotRecord* poSlot, MINT32 iOriginX, MINT32 iOriginY,
                 ZelDrawableInfo* poInfo) {
    PixmapPtr pPixmap = pScreen->GetWindowPixmap != nullptr ? pScreen->GetWindowPixmap(pWindow) : nullptr;
    LinuxTexture* poSurface = pPixmap != nullptr && g_oXdrvHooks.pfnExaGetPixmapSurface != nullptr
                                  ? g_oXdrvHooks.pfnExaGetPixmapSurface(pPixmap)
                                  : nullptr;
    MUINT32 uiAddress = 0, uiWidth = 0, uiHeight = 0, uiBpp = 0;
    QarnGetSurfaceInfo(poSurface, &uiAddress, &uiWidth, &uiHeight, &uiBpp);
    // The negated pixmap position turns screen into pixmap coordinates, and the screen's origin is
    // added to that: `screen_x` 100 on a screen at 1920 gives 1820.
    const MINT32 iPixX = pPixmap != nullptr ? -pPixmap->screen_x : 0;
    const MINT32 iPixY = pPixmap != nullptr ? -pPixmap->screen_y : 0;
    poSlot->uiSurfaceAddress = uiAddress;
    poSlot->uiSurfaceWidth = uiWidth;
    poSlot->uiSurfaceHeight = uiHeight;
    poSlot->iPixmapX = iPixX + iOriginX;
    poSlot->iPixmapY = iPixY + iOriginY;
    // The area's record is written in either case; the caller passes null for screens whose values
    // do not belong in its answer.
    if (poInfo != nullptr) {
        poInfo->uiSurfaceWidth = uiWidth;
        poInfo->uiSurfaceHeight = uiHeight;
        poInfo->uiSurfaceBpp = uiBpp;
        poInfo->iPixmapX = poSlot->iPixmapX;
        poInfo->iPixmapY = poSlot->iPixmapY;
    }
}

// Wrappers: unwrap, call the saved function, rewrap.
// The server may pass no parent (a top-level change): the child names the screen.
ScreenPtr ScreenOfTree(WindowPtr pParent, WindowPtr pChild) {
    WindowPtr pWindow = pParent != nullptr ? pParent : pChild;
    return pWindow != nullptr ? pWindow->drawable.pScreen : nullptr;
}

// Takes part in the chain without work of its own. A screen without our private answers 1.
int ValidateTreeWrap(WindowPtr pParent, WindowPtr pChild, VTKind eKind) {
    ScreenPtr pScreen = ScreenOfTree(pParent, pChild);
    ZelPrivate* poPriv = ZELGetPrivate(pScreen);
    if (poPriv == nullptr) return 1;
    // The saved function is put back for the call and read again afterwards, since a lower layer
    // may have re-wrapped itself meanwhile; the same pattern holds in the other wrappers.
    pScreen->ValidateTree = poPriv->pfnSavedValidateTree;
    const int r = pScreen->ValidateTree != nullptr ? pScreen->ValidateTree(pParent, pChild, eKind) : 1;
    poPriv->pfnSavedValidateTree = pScreen->ValidateTree;
    pScreen->ValidateTree = poPriv->poRecord->pfnValidateTree;
    return r;
}

void PostValidateTreeWrap(WindowPtr pParent, WindowPtr pChild, VTKind eKind) {
    ScreenPtr pScreen = ScreenOfTree(pParent, pChild);
    ZelPrivate* poPriv = ZELGetPrivate(pScreen);
    if (poPriv == nullptr) return;
    pScreen->PostValidateTree = poPriv->pfnSavedPostValidateTree;
    if (pScreen->PostValidateTree != nullptr) pScreen->PostValidateTree(pParent, pChild, eKind);
    poPriv->pfnSavedPostValidateTree = pScreen->PostValidateTree;
    pScreen->PostValidateTree = poPriv->poRecord->pfnPostValidateTree;
}

// Runs when a window's clip changes. For a window with a GL drawable it takes the area, brings the
// visible count up to date and stamps the slot, all before the next function is called.
void ClipNotifyWrap(WindowPtr pWindow, int iDx, int iDy) {
    ScreenPtr pScreen = pWindow->drawable.pScreen;
    ZelPrivate* poPriv = ZELGetPrivate(pScreen);
    if (poPriv == nullptr) return;
    ZelDrawableRecord* poRecord = ZELDrawableOf(pWindow);
    if (poRecord != nullptr) {
        // The clip that counts is that of the window holding the slot, which under Xinerama can be
        // another instance than the one notified.
        WindowPtr pSeen = poRecord->pWindow != nullptr ? poRecord->pWindow : pWindow;
        ZelBoardRecord* poBoard = poPriv->poBoardRecord;
        // Taken before any stamp changes, and kept until the block handler gives it back, so
        // several changes in a row cost one acquisition.
        if (poBoard != nullptr && !poBoard->bHeld) TakeArea(poBoard, poPriv->poRecord->poBoard);
        const MUINT32 uiCount = ClipCount(pSeen);
        // Just the steps between no rectangles and some move the visible count; a change from 2 to
        // 5 rectangles merely stamps the slot.
        if (uiCount != 0 && poRecord->uiClipCount == 0)
            VisibleUp(poPriv, pScreen->myNum);
        else if (uiCount == 0 && poRecord->uiClipCount != 0)
            VisibleDown(poPriv, pScreen->myNum);
        poRecord->uiClipCount = uiCount;
        if (poRecord->iSlot >= 0) Stamp(poPriv, poRecord->iSlot, pScreen->myNum);
    }
    pScreen->ClipNotify = poPriv->pfnSavedClipNotify;
    if (pScreen->ClipNotify != nullptr) pScreen->ClipNotify(pWindow, iDx, iDy);
    poPriv->pfnSavedClipNotify = pScreen->ClipNotify;
    pScreen->ClipNotify = poPriv->poRecord->pfnClipNotify;
}

Bool DestroyWindowWrap(WindowPtr pWindow) {
    ScreenPtr pScreen = pWindow->drawable.pScreen;
    ZelPrivate* poPriv = ZELGetPrivate(pScreen);
    // Must come before the call down the chain, after which the window and its privates can no
    // longer be relied on. It also runs when the screen has no private.
    ReleaseDrawable(pWindow);
    if (poPriv == nullptr) return TRUE;
    pScreen->DestroyWindow = poPriv->pfnSavedDestroyWindow;
    const Bool r = pScreen->DestroyWindow != nullptr ? pScreen->DestroyWindow(pWindow) : TRUE;
    poPriv->pfnSavedDestroyWindow = pScreen->DestroyWindow;
    pScreen->DestroyWindow = DestroyWindowWrap;
    return r;
}

int WakeupHook(int iScreen, void*, int) {
    return iScreen >= 0 && iScreen < screenInfo.numScreens && ZELGetPrivate(screenInfo.screens[iScreen]) != nullptr;
}

void BlockHook(int iScreen, void*, void*) {
    if (iScreen < 0 || iScreen >= screenInfo.numScreens) return;
    ZelPrivate* poPriv = ZELGetPrivate(screenInfo.screens[iScreen]);
    // The server is about to wait: giving the area back here lets GL clients work in the meantime.
    if (poPriv != nullptr && poPriv->poBoardRecord != nullptr) ZELReleaseArea(poPriv->poBoardRecord);
}

// The table's call forms.
int TableGetScreenValues(ScreenPtr pScreen, MUINT32* puiHandle, void** ppvArea, MUINT32* puiBus, MUINT32* puiDevice,
                         MUINT32* puiFunction, MUINT64* pullFbBase, MUINT64* pullFbSize) {
    return ZELGetScreenValues(pScreen, puiHandle, ppvArea, puiBus, puiDevice, puiFunction, pullFbBase, pullFbSize);
}

}  // namespace

// The position in this table is the contract with the GLX module, so entries must keep their
// places; the two reserved functions fill places 5 and 11, counted from 0.
extern "C" R7V_EXPORT const ZelInterface glxzel_intf = {
    ZELGetIdentity, ZELIsGLEnabled,   ZELCreateGLScreen, TableGetScreenValues, ZELBoardOperation,
    ZELReserved5,   ZELGetOptionBits, ZELBlockHandler,   ZELWakeupHandler,     ZELGetDrawableInfo,
    ZELMapVisual,   ZELReserved11,    ZELCreateDrawable, ZELDestroyDrawable,
};

ZelPrivate* ZELGetPrivate(ScreenPtr pScreen) {
    // A lookup needs a registered key, and this may be called before the first ZELScreenInit.
    if (pScreen == nullptr || !g_oScreenKey.initialized) return nullptr;
    return static_cast<ZelPrivate*>(dixLookupPrivate(&pScreen->devPrivates, &g_oScreenKey));
}

ZelDrawableRecord* ZELDrawableOf(WindowPtr pWindow) {
    if (pWindow == nullptr || !g_oWindowKey.initialized) return nullptr;
    return static_cast<ZelDrawableRecord*>(dixLookupPrivate(&pWindow->devPrivates, &g_oWindowKey));
}

ZelDrawableRecord* ZELLookupHandle(MUINT32 uiHandle) {
    const MUINT32 i = (uiHandle & 0xFFFF) - 1;
    // A handle whose entry was freed and reused fails on the generation: 0x00010001 is refused
    // once the index has reached generation 2.
    if ((uiHandle & 0xFFFF) == 0 || i >= g_oHandles.uiSize || g_oHandles.pusGenerations[i] != (uiHandle >> 16))
        return nullptr;
    return g_oHandles.ppoRecords[i];
}

MUINT32 ZELStampCounter() { return g_uiStamp; }
void ZELSetStampCounter(MUINT32 uiValue) { g_uiStamp = uiValue; }
void ZELSetClock(const ZelClock* poClock) { g_poClock = poClock != nullptr ? poClock : &kRealClock; }

// Supplies the default hooks. ZELScreenInit wraps a screen function just where its hook is set, so
// a caller may clear one beforehand.
ZelScreenRecord* ZELNewScreenRecord() {
    auto* poRecord = static_cast<ZelScreenRecord*>(calloc(1, sizeof(ZelScreenRecord)));
    if (poRecord == nullptr) return nullptr;
    poRecord->pfnWakeup = WakeupHook;
    poRecord->pfnBlock = BlockHook;
    poRecord->pfnValidateTree = ValidateTreeWrap;
    poRecord->pfnPostValidateTree = PostValidateTreeWrap;
    poRecord->pfnClipNotify = ClipNotifyWrap;
    return poRecord;
}

void ZELFreeScreenRecord(ZelScreenRecord* poRecord) { free(poRecord); }

int ZELScreenInit(ScreenPtr pScreen, ZelScreenRecord* poRecord) {
    ScrnInfoPtr pScrn = XdrvScrnOf(pScreen);
    // The screen number is used as an index into the area's per-screen entries.
    if (pScreen->myNum >= kZelMaxScreens) return 0;
    if (!dixRegisterPrivateKey(&g_oScreenKey, PRIVATE_SCREEN, 0) ||
        !dixRegisterPrivateKey(&g_oWindowKey, PRIVATE_WINDOW, 0))
        return 0;
    if (g_iBoardIndex < 0) g_iBoardIndex = xf86AllocateEntityPrivateIndex();
    DevUnion* pEntity = xf86GetEntityPrivate(pScrn->entityList[0], g_iBoardIndex);
    if (pEntity == nullptr) return 0;
    // Screens on the same board share one board record, made by the first of them. XNFcallocarray
    // ends the server when memory runs out, hence no test.
    if (pEntity->ptr == nullptr) {
        auto* poBoard = static_cast<ZelBoardRecord*>(XNFcallocarray(1, sizeof(ZelBoardRecord)));
        void* pvArea = nullptr;
        QarnGetZelBoardValues(poRecord->poBoard, &poBoard->uiAreaHandle, &pvArea);
        poBoard->poArea = static_cast<ZelDrawableArea*>(pvArea);
        poBoard->iLockClient = -1;
        pEntity->ptr = poBoard;
    }
    auto* poBoard = static_cast<ZelBoardRecord*>(pEntity->ptr);
    g_ulGeneration = serverGeneration;
    auto* poPriv = static_cast<ZelPrivate*>(calloc(1, sizeof(ZelPrivate)));
    // Covers a board that supplied no area as well. The screen private is set to null so that
    // later calls find the screen uninstalled.
    if (poPriv == nullptr || poBoard->poArea == nullptr) {
        free(poPriv);
        dixSetPrivate(&pScreen->devPrivates, &g_oScreenKey, nullptr);
        return 0;
    }
    dixSetPrivate(&pScreen->devPrivates, &g_oScreenKey, poPriv);
    poPriv->bInstalled = 1;
    poPriv->poRecord = poRecord;
    poPriv->uiAreaHandle = poBoard->uiAreaHandle;
    poPriv->poArea = poBoard->poArea;
    poPriv->poBoardRecord = poBoard;
    poPriv->bGlAvailable = poRecord->bGlAvailable;
    // Clears this screen's stamps alone; other screens on the board may already be using theirs.
    for (int e = 0; e < kZelSlots; ++e) poPriv->poArea->aoEntries[e][pScreen->myNum].uiStamp = 0;
    // Balanced by ZELCloseScreen, which frees the board record at 0.
    ++poBoard->uiScreenCount;
    if (poRecord->pfnValidateTree != nullptr) {
        poPriv->pfnSavedValidateTree = pScreen->ValidateTree;
        pScreen->ValidateTree = poRecord->pfnValidateTree;
    }
    if (poRecord->pfnPostValidateTree != nullptr) {
        poPriv->pfnSavedPostValidateTree = pScreen->PostValidateTree;
        pScreen->PostValidateTree = poRecord->pfnPostValidateTree;
    }
    if (poRecord->pfnClipNotify != nullptr) {
        poPriv->pfnSavedClipNotify = pScreen->ClipNotify;
        pScreen->ClipNotify = poRecord->pfnClipNotify;
    }
    // Wrapped without asking the record, unlike the three above; ZELCloseScreen follows the same
    // tests when it restores them.
    poPriv->pfnSavedDestroyWindow = pScreen->DestroyWindow;
    pScreen->DestroyWindow = DestroyWindowWrap;
    poPriv->bWrapped = 1;
    xf86DrvMsgVerb(pScreen->myNum, X_INFO, 1, "[ZEL] installation complete\n");
    return 1;
}

// Unwraps, takes the slots from the remaining drawables and, with the board's last screen, gives
// back the area and both kinds of lock. The screen record belongs to the caller and is still read
// here, so it must be freed afterwards.
void ZELCloseScreen(ScreenPtr pScreen) {
    ZelPrivate* poPriv = ZELGetPrivate(pScreen);
    if (poPriv == nullptr) return;
    if (poPriv->bWrapped) {
        pScreen->DestroyWindow = poPriv->pfnSavedDestroyWindow;
        if (poPriv->poRecord->pfnValidateTree != nullptr) pScreen->ValidateTree = poPriv->pfnSavedValidateTree;
        if (poPriv->poRecord->pfnPostValidateTree != nullptr)
            pScreen->PostValidateTree = poPriv->pfnSavedPostValidateTree;
        if (poPriv->poRecord->pfnClipNotify != nullptr) pScreen->ClipNotify = poPriv->pfnSavedClipNotify;
        poPriv->bWrapped = 0;
    }
    // Windows that still carry a drawable record lose it with the screen.
    for (int i = 0; i < kZelSlots; ++i)
        if (poPriv->apSlots[i] != nullptr) ZELDrawableOf(poPriv->apSlots[i])->iSlot = -1;
    ZelBoardRecord* poBoard = poPriv->poBoardRecord;
    if (poBoard != nullptr && poBoard->uiScreenCount > 0 && --poBoard->uiScreenCount == 0) {
        // The last screen of the board: the area is given back and the board record goes.
        ZELReleaseArea(poBoard);
        if (poBoard->bClientLocked) ReleaseClientLock(poBoard);
        ScrnInfoPtr pScrn = XdrvScrnOf(pScreen);
        // Cleared so that the next ZELScreenInit on this board makes a new record.
        if (DevUnion* pEntity = xf86GetEntityPrivate(pScrn->entityList[0], g_iBoardIndex)) pEntity->ptr = nullptr;
        free(poBoard);
    }
    free(poPriv);
    dixSetPrivate(&pScreen->devPrivates, &g_oScreenKey, nullptr);
}

// Does nothing until a ZELScreenInit has run in the current generation. Resource types and
// handlers are then set up once, however many screens call it.
int ZELExtensionSetup() {
    if (serverGeneration != g_ulGeneration) return 0;
    if (g_ulTypesGeneration != serverGeneration) {
        g_uiDrawableType = CreateNewResourceType(DrawableResourceGone, "ZELDrawable");
        g_uiLockType = CreateNewResourceType(LockResourceGone, "ZELAreaLock");
        if (g_uiDrawableType == 0 || g_uiLockType == 0) return 0;
        g_ulTypesGeneration = serverGeneration;
        g_bHandlers = RegisterBlockAndWakeupHandlers(ZELBlockHandler, ZELWakeupHandler, nullptr) != 0;
    }
    return 1;
}

void ZELTakeScreenArea(ScreenPtr pScreen) {
    ZelPrivate* poPriv = ZELGetPrivate(pScreen);
    if (poPriv == nullptr || poPriv->poArea == nullptr || poPriv->poBoardRecord == nullptr) return;
    if (!poPriv->poBoardRecord->bHeld) TakeArea(poPriv->poBoardRecord, poPriv->poRecord->poBoard);
}

// Waits for a client to let go, then takes the mutex. A clock limit covers both steps together, so
// the X server is held up for about `kZelAreaWaitMs` at most.
void ZELAcquireArea(ZelBoardRecord* poBoard) {
    ZelDrawableArea* poArea = poBoard->poArea;
    if (poArea == nullptr || poArea->uiXHolds) return;
    const MUINT64 ullDeadline = g_poClock->pfnNowMs() + kZelAreaWaitMs;
    // The wait ends when the client changes the state, when its process no longer exists or at the
    // deadline.
    while (poArea->uiState == ZEL_AREA_CLIENT_HOLDS && ProcessAlive(poArea->uiOwnerPid) &&
           g_poClock->pfnNowMs() < ullDeadline)
        g_poClock->pfnPauseMs(1);
    if (poBoard->bClientLocked) {
        // The mutex was taken on this thread for a client that kept it too
        // long or died: the X server takes it over.
        poBoard->bClientLocked = 0;
        poBoard->iLockClient = -1;
        const XID uiResource = poBoard->uiLockResource;
        // Cleared before the resource is freed: its delete function then finds no match and leaves
        // the mutex locked for the X server.
        poBoard->uiLockResource = 0;
        if (uiResource != 0) FreeResource(uiResource, RT_NONE);
        poBoard->bXLocked = 1;
    } else if (!poBoard->bXLocked) {
        // Records whether the mutex was really obtained, so that ZELReleaseArea unlocks just what
        // this side holds.
        poBoard->bXLocked = LockUntil(&poArea->oMutex, ullDeadline) ? 1 : 0;
    }
    poArea->uiState = ZEL_AREA_FREE;
    poArea->uiXHolds = 1;
}

// May be called at any time, and for each screen of a board: without `bHeld` the shared area is
// left alone. The flag in the area is cleared before the mutex is unlocked.
void ZELReleaseArea(ZelBoardRecord* poBoard) {
    if (poBoard->bHeld && poBoard->poArea != nullptr) {
        poBoard->poArea->uiXHolds = 0;
        if (poBoard->bXLocked) pthread_mutex_unlock(&poBoard->poArea->oMutex);
        poBoard->bXLocked = 0;
    }
    poBoard->bHeld = 0;
}

// A screen without a private still gets an answer, with the driver's default name.
int ZELGetIdentity(ScreenPtr pScreen, int* piMajor, int* piMinor, int* piPatch, const char** ppszName) {
    ZelPrivate* poPriv = ZELGetPrivate(pScreen);
    *piMajor = kZelVersionMajor;
    *piMinor = kZelVersionMinor;
    *piPatch = kZelVersionPatch;
    *ppszName = poPriv != nullptr && poPriv->poRecord->pszDriverName != nullptr ? poPriv->poRecord->pszDriverName
                                                                                : XDRV_DRIVER_NAME;
    return 1;
}

int ZELIsGLEnabled(ScreenPtr pScreen, int* piValue) {
    ZelPrivate* poPriv = ZELGetPrivate(pScreen);
    *piValue = poPriv != nullptr ? static_cast<int>(poPriv->bGlAvailable) : 0;
    return 1;
}

int ZELQueryAvailable(ScreenPtr pScreen, int* piValue) {
    ZelPrivate* poPriv = ZELGetPrivate(pScreen);
    *piValue = poPriv != nullptr ? static_cast<int>(poPriv->bInstalled) : 0;
    return 1;
}

int ZELGetScreenValues(ScreenPtr pScreen, MUINT32* puiAreaHandle, void** ppvArea, MUINT32* puiBus, MUINT32* puiDevice,
                       MUINT32* puiFunction, MUINT64* pullFbBase, MUINT64* pullFbSize) {
    // Without a private the output arguments are left untouched, so a caller must look at the
    // result first.
    ZelPrivate* poPriv = ZELGetPrivate(pScreen);
    if (poPriv == nullptr) return 0;
    *puiAreaHandle = poPriv->uiAreaHandle;
    *ppvArea = poPriv->poArea;
    *puiBus = poPriv->poRecord->uiBus;
    *puiDevice = poPriv->poRecord->uiDevice;
    *puiFunction = poPriv->poRecord->uiFunction;
    *pullFbBase = poPriv->poRecord->ullFbBase;
    *pullFbSize = poPriv->poRecord->ullFbSize;
    return 1;
}

int ZELBoardOperation(ScreenPtr pScreen, MUINT32 uiValue) {
    ZelPrivate* poPriv = ZELGetPrivate(pScreen);
    return poPriv != nullptr ? static_cast<int>(QarnBoardOperation(poPriv->poRecord->poBoard, uiValue)) : 0;
}

int ZELReserved5(ScreenPtr) { return 1; }
int ZELReserved11(ScreenPtr, MUINT32) { return 1; }

int ZELGetOptionBits(ScreenPtr pScreen, MUINT32* puiValue) {
    ZelPrivate* poPriv = ZELGetPrivate(pScreen);
    if (poPriv == nullptr) return 0;
    *puiValue = poPriv->poRecord->uiGlOptionBits;
    return 1;
}

int ZELMapVisual(ScreenPtr, VisualPtr, MUINT32 uiValue, MUINT32* puiOut) {
    *puiOut = uiValue;
    return 1;
}

// Answers where a GL window is, its clip and its surface, and gives it a slot if it has none. The
// output is cleared first, so a refused call leaves zeros. A successful answer needs
// ZELReleaseDrawableInfo afterwards.
int ZELGetDrawableInfo(ScreenPtr pScreen, ClientPtr pClient, DrawablePtr pDrawable, ZelDrawableInfo* poInfo) {
    *poInfo = ZelDrawableInfo{};
    ZelPrivate* poPriv = ZELGetPrivate(pScreen);
    if (poPriv == nullptr || pDrawable == nullptr || pDrawable->type != DRAWABLE_WINDOW ||
        pDrawable->pScreen != pScreen)
        return 0;
    WindowPtr pWindow = reinterpret_cast<WindowPtr>(pDrawable);
    ZelDrawableRecord* poRecord = ZELDrawableOf(pWindow);
    // The slot belongs to the screen on which the drawable was created; other screens are refused.
    if (poRecord == nullptr || poRecord->iScreen != pScreen->myNum) return 0;
    const int iScreen = pScreen->myNum;
    const bool bXinerama = !noPanoramiXExtension;
    PanoramiXRes* poRes = nullptr;
    if (bXinerama && (poRes = XineramaWindow(pDrawable->id, pClient)) == nullptr) return 0;
    // Slots are handed out on the first query and not at creation, so a drawable that is never
    // asked about takes none.
    if (poRecord->iSlot < 0) {
        int iSlot = 0;
        while (iSlot < kZelSlots && poPriv->apSlots[iSlot] != nullptr) ++iSlot;
        if (iSlot < kZelSlots) {
            Stamp(poPriv, iSlot, iScreen);
        } else {
            // No slot is free, so the one with the lowest stamp is taken over. The search starts
            // at the last slot and moves on a strictly smaller stamp: stamps 7, 3, 9, 3 pick the
            // last.
            iSlot = kZelSlots - 1;
            for (int e = kZelSlots - 2; e >= 0; --e)
                if (poPriv->poArea->aoEntries[e][iScreen].uiStamp < poPriv->poArea->aoEntries[iSlot][iScreen].uiStamp)
                    iSlot = e;
            // The former owner stays a valid drawable without a slot and gets another on its next
            // query.
            if (ZelDrawableRecord* poOld = ZELDrawableOf(poPriv->apSlots[iSlot])) poOld->iSlot = -1;
            const MUINT32 uiOld = poPriv->poArea->aoEntries[iSlot][iScreen].uiStamp;
            Stamp(poPriv, iSlot, iScreen);
            // A new stamp below the old one means that the counter has wrapped; fresh stamps for
            // the whole screen make them comparable again.
            if (poPriv->poArea->aoEntries[iSlot][iScreen].uiStamp < uiOld) Restamp(poPriv, iScreen);
        }
        poRecord->iSlot = iSlot;
        poPriv->apSlots[iSlot] = pWindow;
    }
    ZelSlotRecord* poEntry = poPriv->poArea->aoEntries[poRecord->iSlot];
    poInfo->uiSlot = static_cast<MUINT32>(poRecord->iSlot);
    poInfo->uiStamp = poEntry[iScreen].uiStamp;
    poInfo->uiWidth = pDrawable->width;
    poInfo->uiHeight = pDrawable->height;
    if (!bXinerama) {
        poInfo->iX = pDrawable->x;
        poInfo->iY = pDrawable->y;
        poInfo->uiClipCount = static_cast<MUINT32>(RegionNumRects(&pWindow->clipList));
        // Points into the window's own clip list, not to a copy, so it holds until the clip next
        // changes. `poRegion` stays null, and the release call has nothing to destroy.
        poInfo->poClip = RegionRects(&pWindow->clipList);
        FillSurface(pScreen, pWindow, &poEntry[iScreen], 0, 0, poInfo);
        // The surface's address is what the area's record keeps; the pixmap
        // offsets are the pixmap's own.
        return 1;
    }
    // Window positions are relative to their X screen; adding screen 0's origin gives the position
    // on the whole Xinerama desktop.
    poInfo->iX = pDrawable->x + screenInfo.screens[0]->x;
    poInfo->iY = pDrawable->y + screenInfo.screens[0]->y;
    RegionPtr pUnion = RegionCreate(nullptr, 0);
    if (pUnion == nullptr) return 0;
    for (int i = PanoramiXNumScreens - 1; i >= 0; --i) {
        WindowPtr pInstance = XineramaInstance(poRes, i, pClient);
        // An instance that cannot be looked up ends the loop, and the answer is made from those
        // already visited.
        if (pInstance == nullptr) break;
        RegionRec oCopy;
        RegionNull(&oCopy);
        // A copy, because the translation below would otherwise move the window's real clip list.
        RegionCopy(&oCopy, &pInstance->clipList);
        // Into desktop coordinates: on a screen at x 1920, a box from 0 to 100 becomes 1920 to
        // 2020.
        RegionTranslate(&oCopy, screenInfo.screens[i]->x, screenInfo.screens[i]->y);
        RegionUnion(pUnion, pUnion, &oCopy);
        RegionUninit(&oCopy);
        ScreenPtr pInstanceScreen = pInstance->drawable.pScreen;
        // Screen 0's offsets are the ones the outputs carry.
        FillSurface(pInstanceScreen, pInstance, &poEntry[i], screenInfo.screens[i]->x, screenInfo.screens[i]->y,
                    i == 0 ? poInfo : nullptr);
    }
    poInfo->uiClipCount = static_cast<MUINT32>(RegionNumRects(pUnion));
    poInfo->poClip = RegionRects(pUnion);
    // The region stays with the answer until ZELReleaseDrawableInfo; the
    // caller's pointer to it rides in the box pointer's region.
    poInfo->poRegion = pUnion;
    return 1;
}

// Clears the pointers as well, so a second call on the same answer is harmless.
void ZELReleaseDrawableInfo(ZelDrawableInfo* poInfo) {
    if (poInfo->poRegion != nullptr) RegionDestroy(poInfo->poRegion);
    poInfo->poRegion = nullptr;
    poInfo->poClip = nullptr;
    poInfo->uiClipCount = 0;
}

// Makes the window's record on the first call. Each successful call, also for a window that
// already has a record, adds a client resource and a reference and answers the same handle.
int ZELCreateDrawable(ScreenPtr pScreen, ClientPtr pClient, DrawablePtr pDrawable, MUINT32* puiHandle) {
    ZelPrivate* poPriv = ZELGetPrivate(pScreen);
    if (poPriv == nullptr || pDrawable == nullptr || pDrawable->type != DRAWABLE_WINDOW ||
        pDrawable->pScreen != pScreen || g_uiDrawableType == 0)
        return 0;
    WindowPtr pWindow = reinterpret_cast<WindowPtr>(pDrawable);
    ZelDrawableRecord* poRecord = ZELDrawableOf(pWindow);
    bool bNew = false;
    if (poRecord == nullptr) {
        PanoramiXRes* poRes = nullptr;
        if (!noPanoramiXExtension && (poRes = XineramaWindow(pDrawable->id, pClient)) == nullptr) return 0;
        poRecord = static_cast<ZelDrawableRecord*>(calloc(1, sizeof(ZelDrawableRecord)));
        if (poRecord == nullptr) return 0;
        // Obtained before the record is filled, since the assignment below overwrites every field
        // and carries the handle over.
        poRecord->uiHandle = HandleAlloc(poRecord);
        if (poRecord->uiHandle == 0) {
            free(poRecord);
            return 0;
        }
        *poRecord = {-1, pScreen->myNum, 0, ClipCount(pWindow), poRecord->uiHandle, pWindow, 0, 0};
        if (poRes == nullptr) {
            SetWindowRecord(pWindow, poRecord);
            poRecord->uiWindowCount = 1;
        } else {
            // Each instance found gets the same record, and the count says how many links must go
            // before the record is freed.
            for (int i = 0; i < PanoramiXNumScreens; ++i)
                if (WindowPtr pInstance = XineramaInstance(poRes, i, pClient)) {
                    SetWindowRecord(pInstance, poRecord);
                    ++poRecord->uiWindowCount;
                }
        }
        ++poPriv->uiDrawableCount;
        // A window that starts with clip rectangles counts as visible at once; ClipNotifyWrap sees
        // later changes alone.
        if (poRecord->uiClipCount != 0) VisibleUp(poPriv, pScreen->myNum);
        bNew = true;
    }
    // An id in the client's own range, so the server frees the resource, and with it the
    // reference, when the client goes.
    const XID uiId = FakeClientID(pClient->index);
    if (!AddResource(uiId, g_uiDrawableType, reinterpret_cast<void*>(static_cast<uintptr_t>(pDrawable->id)))) {
        // AddResource has run the delete function, which dropped the reference
        // counted below; a new record goes with it.
        if (bNew && poRecord->uiRefCount == 0) ReleaseDrawable(pWindow);
        return 0;
    }
    // Counted after the resource exists, one for one with the later call of DrawableResourceGone.
    ++poRecord->uiRefCount;
    *puiHandle = poRecord->uiHandle;
    return 1;
}

namespace {
// A growing list of resource ids that refer to one window, filled by the walk below.
struct FindRecord {
    XID uiWindow;
    XID* puiIds;
    int iCount;
    int iSize;
};
// Just collects: freeing a resource inside the walk would change the table that is being walked.
void CollectDrawable(void* pvValue, XID uiId, void* pvData) {
    auto* poFind = static_cast<FindRecord*>(pvData);
    if (static_cast<XID>(reinterpret_cast<uintptr_t>(pvValue)) != poFind->uiWindow) return;
    if (poFind->iCount == poFind->iSize) {
        const int iNew = poFind->iSize == 0 ? 8 : poFind->iSize * 2;
        auto* p = static_cast<XID*>(realloc(poFind->puiIds, static_cast<size_t>(iNew) * sizeof(XID)));
        // The old array is still valid here; this id is left out and the walk goes on.
        if (p == nullptr) return;
        poFind->puiIds = p;
        poFind->iSize = iNew;
    }
    poFind->puiIds[poFind->iCount++] = uiId;
}
}  // namespace

// Drops every reference found for this client on the window, not one per call. Finding none also
// answers 1.
int ZELDestroyDrawable(ScreenPtr, ClientPtr pClient, DrawablePtr pDrawable) {
    if (pDrawable == nullptr || pDrawable->type != DRAWABLE_WINDOW || g_uiDrawableType == 0) return 0;
    FindRecord oFind = {pDrawable->id, nullptr, 0, 0};
    FindClientResourcesByType(pClient, g_uiDrawableType, CollectDrawable, &oFind);
    for (int i = 0; i < oFind.iCount; ++i) FreeResource(oFind.puiIds[i], RT_NONE);
    free(oFind.puiIds);
    return 1;
}

// Non-zero `uiLock` asks for the area, 0 gives it back. The result is 1 just for a granted lock;
// giving back answers 0 in each case.
int ZELLockArea(ScreenPtr pScreen, ClientPtr pClient, MUINT32, MUINT32 uiLock) {
    ZelPrivate* poPriv = ZELGetPrivate(pScreen);
    if (poPriv == nullptr || poPriv->poBoardRecord == nullptr || poPriv->poArea == nullptr) return 0;
    ZelBoardRecord* poBoard = poPriv->poBoardRecord;
    if (poBoard->bHeld) return 0;
    ZelDrawableArea* poArea = poPriv->poArea;
    if (uiLock != 0) {
        if (poBoard->bClientLocked || g_uiLockType == 0) return 0;
        // Does not wait: blocking here would stop the server for all clients, so a busy mutex is a
        // refusal.
        const int r = pthread_mutex_trylock(&poArea->oMutex);
        if (r == EOWNERDEAD)
            pthread_mutex_consistent(&poArea->oMutex);
        else if (r != 0)
            return 0;
        const XID uiId = FakeClientID(pClient->index);
        // Must be filled before AddResource. If that fails it calls LockResourceGone, which
        // unlocks the mutex on the strength of these fields.
        poBoard->bClientLocked = 1;
        poBoard->iLockClient = pClient->index;
        poBoard->uiLockResource = uiId;
        if (!AddResource(uiId, g_uiLockType, poBoard)) return 0;  // its delete function gave the mutex back
        poArea->uiState = ZEL_AREA_CLIENT_HOLDS;
        return 1;
    }
    if (!poBoard->bClientLocked || poBoard->iLockClient != pClient->index) return 0;
    // The mutex is given back when the client has marked the area as released; in another state
    // the lock stays as it is.
    if (poArea->uiState == ZEL_AREA_CLIENT_RELEASED) {
        // Saved because ReleaseClientLock zeroes it. Freed in this order, the resource's delete
        // function finds the lock already gone and does not unlock twice.
        const XID uiResource = poBoard->uiLockResource;
        ReleaseClientLock(poBoard);
        FreeResource(uiResource, RT_NONE);
    }
    return 0;
}

// Marks the whole visible part of the window as changed; under Xinerama this is done for each
// instance with that instance's own clip list.
void ZELDamageWindow(ScreenPtr, ClientPtr pClient, WindowPtr pWindow) {
    if (noPanoramiXExtension) {
        DamageDamageRegion(&pWindow->drawable, &pWindow->clipList);
        return;
    }
    PanoramiXRes* poRes = XineramaWindow(pWindow->drawable.id, pClient);
    if (poRes == nullptr) {
        DamageDamageRegion(&pWindow->drawable, &pWindow->clipList);
        return;
    }
    for (int i = 0; i < PanoramiXNumScreens; ++i)
        if (WindowPtr pInstance = XineramaInstance(poRes, i, pClient))
            DamageDamageRegion(&pInstance->drawable, &pInstance->clipList);
}

// Registered once for the whole server, so it goes through the screens itself and calls each
// record's hook with the screen number.
void ZELBlockHandler(void* pvData, void* pvTimeout) {
    for (int i = 0; i < screenInfo.numScreens; ++i) {
        ZelPrivate* poPriv = ZELGetPrivate(screenInfo.screens[i]);
        if (poPriv != nullptr && poPriv->poRecord->pfnBlock != nullptr)
            poPriv->poRecord->pfnBlock(i, pvData, pvTimeout);
    }
}

void ZELWakeupHandler(void* pvData, int iResult) {
    for (int i = 0; i < screenInfo.numScreens; ++i) {
        ZelPrivate* poPriv = ZELGetPrivate(screenInfo.screens[i]);
        if (poPriv != nullptr && poPriv->poRecord->pfnWakeup != nullptr)
            poPriv->poRecord->pfnWakeup(i, pvData, iResult);
    }
}

namespace {

void FillRecord(ScrnInfoPtr pScrn, ZelScreenRecord* poRecord) {
    DriverScreenPriv* poPriv = XdrvPriv(pScrn);
    BoardEntity* poEntity = poPriv->poEntity;
    poRecord->poBoard = poEntity->poBoard;
    poRecord->uiBus = poEntity->oLocation.uiBus;
    poRecord->uiDevice = poEntity->oLocation.uiDevice;
    poRecord->uiFunction = poEntity->oLocation.uiFunction;
    poRecord->pszDriverName = XDRV_DRIVER_NAME;
    poRecord->ullFbBase = poEntity->ullFbBase;
    poRecord->ullFbSize = poEntity->ullFbSize;
    poRecord->bGlAvailable = poPriv->bGlAvailable;
    poRecord->uiGlOptionBits = poPriv->uiGlOptionBits;
}

void* CreateRecordHook(ScrnInfoPtr pScrn) {
    ZelScreenRecord* poRecord = ZELNewScreenRecord();
    if (poRecord == nullptr) return nullptr;
    // Must precede ZELScreenInit, which uses the record's board and copies its GL flag.
    FillRecord(pScrn, poRecord);
    if (!ZELScreenInit(XdrvScreenOf(pScrn), poRecord)) {
        ZELFreeScreenRecord(poRecord);
        return nullptr;
    }
    ZELExtensionInit();
    return poRecord;
}

// Renews just the bus location and the framebuffer range. ZELGetScreenValues reads them from the
// record on each call, so the new values take effect at once.
void RefreshRecordHook(ScrnInfoPtr pScrn) {
    auto* poRecord = static_cast<ZelScreenRecord*>(XdrvPriv(pScrn)->pvZelRecord);
    BoardEntity* poEntity = XdrvPriv(pScrn)->poEntity;
    poRecord->uiBus = poEntity->oLocation.uiBus;
    poRecord->uiDevice = poEntity->oLocation.uiDevice;
    poRecord->uiFunction = poEntity->oLocation.uiFunction;
    poRecord->ullFbBase = poEntity->ullFbBase;
    poRecord->ullFbSize = poEntity->ullFbSize;
}

void CloseScreenHook(ScrnInfoPtr pScrn) {
    auto* poRecord = static_cast<ZelScreenRecord*>(XdrvPriv(pScrn)->pvZelRecord);
    // Reads the record through the screen private, so the record is freed after it.
    ZELCloseScreen(XdrvScreenOf(pScrn));
    ZELFreeScreenRecord(poRecord);
    // The flag is cleared after the shutdown so that a second close does not repeat it.
    if (XdrvPriv(pScrn)->bGlAvailable) {
        QarnGLShutdown();
        XdrvPriv(pScrn)->bGlAvailable = 0;
    }
}

// The arrays are passed on as received, without a copy; the private list is the array of pointers.
void GlVisualConfigs(int* piCount, void** ppvConfigs, void** ppvPrivates) {
    MUINT32 uiCount = 0;
    ZelVisualConfig* poConfigs = nullptr;
    MUINT32** ppuiPointers = nullptr;
    ICDGetVisualConfigs(&uiCount, &poConfigs, &ppuiPointers);
    *piCount = static_cast<int>(uiCount);
    *ppvConfigs = poConfigs;
    *ppvPrivates = ppuiPointers;
}

}  // namespace

void SorvaneZelInstallHooks() {
    // Lambdas without captures convert to plain function pointers, which is what the hook table
    // takes.
    g_oXdrvHooks.pfnZelTakeScreenArea = [](ScrnInfoPtr pScrn) { ZELTakeScreenArea(XdrvScreenOf(pScrn)); };
    g_oXdrvHooks.pfnZelCreateRecord = CreateRecordHook;
    g_oXdrvHooks.pfnZelRefreshRecord = RefreshRecordHook;
    g_oXdrvHooks.pfnZelCloseScreen = CloseScreenHook;
    g_oXdrvHooks.pfnGlInit = [](PBoard* poBoard, MUINT32 uiBpp, MUINT32 uiBits) {
        return static_cast<int>(QarnGLInit(poBoard, uiBpp, uiBits));
    };
    g_oXdrvHooks.pfnGlVisualConfigs = GlVisualConfigs;
}

// Frees the handle arrays but not the records they point to, so drawables should be released
// first. Index and types go back to their unset values, and the next ZELScreenInit and
// ZELExtensionSetup obtain them anew.
void ZELResetProcessState() {
    g_iBoardIndex = -1;
    g_ulGeneration = 0;
    g_uiStamp = 0;
    g_uiDrawableType = g_uiLockType = 0;
    g_ulTypesGeneration = 0;
    g_bHandlers = false;
    free(g_oHandles.ppoRecords);
    free(g_oHandles.pusGenerations);
    g_oHandles = HandleTable{};
    g_poClock = &kRealClock;
}
