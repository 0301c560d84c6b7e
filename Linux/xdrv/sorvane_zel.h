// The X server's side of the bridge to the GLX module: per X screen, which
// windows are GL drawables, their slots in the drawable area shared with GL
// client processes, where their pixels are and which of their rectangles are
// visible, and the change stamps that tell GL clients to look again. Offered
// to the GLX module through the exported table `glxzel_intf` and to clients
// through the "XFree86-ZEL" protocol extension.
#pragma once

#include <pthread.h>

#include <cstddef>

#include "Linux/lib/libqarn/PBoard.h"
#include "Linux/lib/zel/ZelGlxRecords.h"
#include "Linux/xdrv/XdrvCompat.h"
#include "core/runtime/MTypes.h"

constexpr int kZelSlots = 128;
constexpr int kZelMaxScreens = 64;
constexpr int kZelVersionMajor = 1;
constexpr int kZelVersionMinor = 4;
constexpr int kZelVersionPatch = 0;
constexpr MUINT32 kZelAreaWaitMs = 10000;

// One screen's record in an entry of the drawable area.
struct ZelSlotRecord {
    MUINT32 uiStamp;
    MUINT32 uiSurfaceAddress;
    MUINT32 uiSurfaceWidth;
    MUINT32 uiSurfaceHeight;
    MINT32 iPixmapX;
    MINT32 iPixmapY;
};
static_assert(sizeof(ZelSlotRecord) == 24);

enum : MUINT32 { ZEL_AREA_FREE = 0, ZEL_AREA_CLIENT_HOLDS = 1, ZEL_AREA_CLIENT_RELEASED = 2 };

// The board's shared block as the X server, the GL side and GL client
// processes see it. The mutex sits at its natural alignment behind the three
// words; the block grows behind it.
struct ZelDrawableArea {
    ZelSlotRecord aoEntries[kZelSlots][kZelMaxScreens];
    MUINT32 uiState;     // ZEL_AREA_*
    MUINT32 uiOwnerPid;  // the GL client that holds it
    MUINT32 uiXHolds;    // 1 while the X server holds it
    MUINT32 uiReserved;
    pthread_mutex_t oMutex;
};
static_assert(offsetof(ZelDrawableArea, aoEntries[1][0]) == 1536);
static_assert(offsetof(ZelDrawableArea, uiState) == kSharedAreaBytes);
static_assert(offsetof(ZelDrawableArea, uiOwnerPid) == 196612);
static_assert(offsetof(ZelDrawableArea, uiXHolds) == 196616);
static_assert(offsetof(ZelDrawableArea, oMutex) == kSharedMutexOffset);
static_assert(sizeof(ZelDrawableArea) == kSharedBlockBytes);

// Per-screen hooks of the zel handlers.
typedef int (*ZelWakeupHook)(int iScreen, void* pvData, int iResult);
typedef void (*ZelBlockHook)(int iScreen, void* pvData, void* pvTimeout);

// One per X screen: made at the end of ScreenInit, freed by CloseScreen.
struct ZelScreenRecord {
    ZelWakeupHook pfnWakeup;
    ZelBlockHook pfnBlock;
    ValidateTreeProcPtr pfnValidateTree;
    PostValidateTreeProcPtr pfnPostValidateTree;
    ClipNotifyProcPtr pfnClipNotify;
    PBoard* poBoard;
    MUINT32 uiBus, uiDevice, uiFunction;
    const char* pszDriverName;
    MUINT64 ullFbBase;
    MUINT64 ullFbSize;
    MUINT32 bGlAvailable;
    MUINT32 uiGlOptionBits;
};

// One per board (an entity private), shared by the board's screens.
struct ZelBoardRecord {
    MUINT32 uiAreaHandle;
    ZelDrawableArea* poArea;
    MUINT32 auiWords[2];
    MUINT32 uiScreenCount;
    MUINT32 bHeld;          // the X server holds the area
    MUINT32 bXLocked;       // and took its mutex doing so
    MUINT32 bClientLocked;  // a client holds the mutex through request 15
    XID uiLockResource;     // that client's lock resource
    int iLockClient;        // that client's index, -1 none
};

// A GL drawable window's record (a window private).
struct ZelDrawableRecord {
    MINT32 iSlot;  // -1 none
    MINT32 iScreen;
    MUINT32 uiRefCount;   // one per zel drawable resource
    MUINT32 uiClipCount;  // clip rectangles when last seen
    MUINT32 uiHandle;     // the opaque id given to callers
    WindowPtr pWindow;
    MUINT32 uiWindowCount;  // windows whose private points here
    MUINT32 bReleased;      // counted out of its screen already
};

// The screen's zel private.
struct ZelPrivate {
    MUINT32 bInstalled;
    ZelScreenRecord* poRecord;
    DestroyWindowProcPtr pfnSavedDestroyWindow;
    MUINT32 bWrapped;
    ZelDrawableArea* poArea;
    MUINT32 uiDrawableCount;
    MUINT32 uiVisibleCount;
    WindowPtr apSlots[kZelSlots];
    ValidateTreeProcPtr pfnSavedValidateTree;
    PostValidateTreeProcPtr pfnSavedPostValidateTree;
    ClipNotifyProcPtr pfnSavedClipNotify;
    ZelBoardRecord* poBoardRecord;
    MUINT32 uiAreaHandle;
    MUINT32 bGlAvailable;
};

// What ZELGetDrawableInfo answers.
struct ZelDrawableInfo {
    MUINT32 uiSlot, uiStamp;
    MINT32 iX, iY;
    MUINT32 uiWidth, uiHeight;
    MINT32 iPixmapX, iPixmapY;
    MUINT32 uiSurfaceWidth, uiSurfaceHeight, uiSurfaceBpp;
    MUINT32 uiClipCount;
    const BoxRec* poClip;
    RegionPtr poRegion;  // under Xinerama: the region poClip lies in
};

// The 14 operations offered to the GLX module.
struct ZelInterface {
    int (*pfnGetIdentity)(ScreenPtr, int*, int*, int*, const char**);
    int (*pfnIsGLEnabled)(ScreenPtr, int*);
    // Slot 2: the callback exchange of a GL screen (the GL side's).
    ZelGLScreen* (*pfnCreateGLScreen)(void*, MUINT32, ZelScreenCallbacks*, MUINT32, void*, GlxCallbackTable*, MUINT32*);
    int (*pfnGetScreenValues)(ScreenPtr, MUINT32*, void**, MUINT32*, MUINT32*, MUINT32*, MUINT64*, MUINT64*);
    int (*pfnBoardOperation)(ScreenPtr, MUINT32);
    int (*pfnReserved5)(ScreenPtr);
    int (*pfnGetOptionBits)(ScreenPtr, MUINT32*);
    void (*pfnBlockHandler)(void*, void*);
    void (*pfnWakeupHandler)(void*, int);
    int (*pfnGetDrawableInfo)(ScreenPtr, ClientPtr, DrawablePtr, ZelDrawableInfo*);
    int (*pfnMapVisual)(ScreenPtr, VisualPtr, MUINT32, MUINT32*);
    int (*pfnReserved11)(ScreenPtr, MUINT32);
    int (*pfnCreateDrawable)(ScreenPtr, ClientPtr, DrawablePtr, MUINT32*);
    int (*pfnDestroyDrawable)(ScreenPtr, ClientPtr, DrawablePtr);
};
static_assert(sizeof(ZelInterface) == 14 * sizeof(void*));
extern "C" R7V_EXPORT const ZelInterface glxzel_intf;

// Screen life.
ZelScreenRecord* ZELNewScreenRecord();
void ZELFreeScreenRecord(ZelScreenRecord* poRecord);
int ZELScreenInit(ScreenPtr pScreen, ZelScreenRecord* poRecord);
void ZELCloseScreen(ScreenPtr pScreen);
// Creates the resource types and registers the handlers, in the generation
// the screens were registered in; 0 otherwise.
int ZELExtensionSetup();
// Adds the protocol extension when the set-up succeeds.
void ZELExtensionInit();
// The X server takes the area before it works on the screen.
void ZELTakeScreenArea(ScreenPtr pScreen);

// The operations behind the table and the protocol.
ZelPrivate* ZELGetPrivate(ScreenPtr pScreen);
int ZELGetIdentity(ScreenPtr pScreen, int* piMajor, int* piMinor, int* piPatch, const char** ppszName);
int ZELIsGLEnabled(ScreenPtr pScreen, int* piValue);
int ZELQueryAvailable(ScreenPtr pScreen, int* piValue);
int ZELGetScreenValues(ScreenPtr pScreen, MUINT32* puiAreaHandle, void** ppvArea, MUINT32* puiBus, MUINT32* puiDevice,
                       MUINT32* puiFunction, MUINT64* pullFbBase, MUINT64* pullFbSize);
int ZELBoardOperation(ScreenPtr pScreen, MUINT32 uiValue);
int ZELReserved5(ScreenPtr pScreen);
int ZELGetOptionBits(ScreenPtr pScreen, MUINT32* puiValue);
int ZELGetDrawableInfo(ScreenPtr pScreen, ClientPtr pClient, DrawablePtr pDrawable, ZelDrawableInfo* poInfo);
// Releases the region a Xinerama ZELGetDrawableInfo built (after the reply).
void ZELReleaseDrawableInfo(ZelDrawableInfo* poInfo);
int ZELMapVisual(ScreenPtr pScreen, VisualPtr pVisual, MUINT32 uiValue, MUINT32* puiOut);
int ZELReserved11(ScreenPtr pScreen, MUINT32 uiValue);
int ZELCreateDrawable(ScreenPtr pScreen, ClientPtr pClient, DrawablePtr pDrawable, MUINT32* puiHandle);
int ZELDestroyDrawable(ScreenPtr pScreen, ClientPtr pClient, DrawablePtr pDrawable);
// Request 15 for a client: lock non-zero takes the area's mutex for it.
int ZELLockArea(ScreenPtr pScreen, ClientPtr pClient, MUINT32 uiReserved, MUINT32 uiLock);
void ZELDamageWindow(ScreenPtr pScreen, ClientPtr pClient, WindowPtr pWindow);
void ZELBlockHandler(void* pvData, void* pvTimeout);
void ZELWakeupHandler(void* pvData, int iResult);

// The drawable record of a window and the window of a handle (null: none).
ZelDrawableRecord* ZELDrawableOf(WindowPtr pWindow);
ZelDrawableRecord* ZELLookupHandle(MUINT32 uiHandle);
// The next stamp the counter gives (tests set it to show the wrap).
MUINT32 ZELStampCounter();
void ZELSetStampCounter(MUINT32 uiValue);

// Taking and giving back the area on the X server's side; the area word,
// owner and mutex as the sharing protocol sets them. The clock and the pause of
// the wait can be replaced (tests run them on a simulated clock).
void ZELAcquireArea(ZelBoardRecord* poBoard);
void ZELReleaseArea(ZelBoardRecord* poBoard);
struct ZelClock {
    MUINT64 (*pfnNowMs)();
    void (*pfnPauseMs)(MUINT32 uiMs);
};
void ZELSetClock(const ZelClock* poClock);  // null: the real clock

// The protocol extension's major opcode and first error (0 before it is added).
int ZELExtensionMajor();
int ZELExtensionError();
int ProcZELDispatch(ClientPtr pClient);
int SProcZELDispatch(ClientPtr pClient);

// Fills the driver's zel and GL hooks.
void SorvaneZelInstallHooks();
// Back to a freshly loaded module (tests only).
void ZELResetProcessState();
