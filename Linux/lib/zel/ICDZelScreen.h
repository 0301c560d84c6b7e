// The GL side's records of the callback exchange with the GLX module and the
// callbacks it hands over: screens, contexts, drawables, bind and unbind,
// and the drawable-information refresh under the drawable area's mutex.
#pragma once

#include "Linux/lib/zel/ZelGlxRecords.h"
#include "core/runtime/GlobalAllocator.h"
#include "core/runtime/Rect32.h"

class GLContext;

// The shared drawable area of a screen: 128 slots of 1536 bytes (an entry of
// 24 bytes per screen), three words, the process-shared robust mutex.
constexpr MUINT32 kZelAreaSlots = 128;
constexpr MUINT32 kZelAreaSlotBytes = 1536;
constexpr MUINT32 kZelAreaMutexOffset = 196624;
// How long the area is waited for (a live holder past it: no refresh, no swap).
constexpr MUINT32 kZelAreaBoundMs = 10000;

struct ZelContextRecord : MObject {
    GLContext* poContext = nullptr;
    MUINT32 uiWordA = 0, uiWordB = 0;  // from the GLX module's registration
    void* pvHandle = nullptr;
    ZelGLDrawableRecord* poDraw = nullptr;
    ZelGLDrawableRecord* poRead = nullptr;
    ZelGLScreen* poScreen = nullptr;
    MINT32 iWidth = 0, iHeight = 0;  // the draw drawable's at the last bind or present
    MUINT32 uiPid = 0;
};

struct ZelGLDrawableRecord : MObject {
    MUINT32* puiStampPointer = nullptr;  // the slot's stamp in the area, or the record's own
    MUINT32 uiSlot = 0;
    MUINT32 uiStamp = 0;
    MUINT32 uiLastSeenStamp = 0;
    MINT32 iX = 0, iY = 0, iWidth = 0, iHeight = 0;
    MINT32 iP = 0, iQ = 0;
    MINT32 iFrontWidth = 0, iFrontHeight = 0;
    MUINT32 uiBpp = 0;
    MUINT32 uiClipCount = 0;
    MINT16* psClips = nullptr;  // x1, y1, x2, y2 per rectangle; the GLX module's malloc
    MUINT32 uiGlxWord = 0;
    MUINT32 uiId = 0;
    ZelGlxDrawable* poOwner = nullptr;
    MUINT32 uiReferences = 0;
    ZelContextRecord* poContext = nullptr;
    ZelGLScreen* poScreen = nullptr;
    void* pvHandle = nullptr;
    MUINT32 uiScreen = 0;
};

// Slot 2 of glxzel_intf: the screen's record, or null (also while the GL side
// is down); the callbacks filled, the out word 0.
ZelGLScreen* ZELCreateGLScreen(void* pvHandle, MUINT32 uiScreen, ZelScreenCallbacks* poCallbacks, MUINT32 uiKept,
                               void* pvArea, GlxCallbackTable* poTable, MUINT32* puiOut);
void ZelDestroyScreen(void* pvHandle, MUINT32 uiScreen, ZelGLScreen* poScreen);
ZelGLDrawableRecord* ZelScreenCreateDrawable(void* pvHandle, const GlxModesRecord* poModes, MUINT32 uiId,
                                             ZelGlxDrawable* poDrawable, MUINT32 uiRenderType, const MINT32* piAttribs);
ZelGlxDrawable* ZelScreenGetDrawable(void* pvHandle, MUINT32 uiId, ZelGLScreen* poScreen);
ZelContextRecord* ZelScreenCreateContext(void* pvHandle, const GlxModesRecord* poModes, MUINT32 uiUnusedA,
                                         MUINT32 uiUnusedB, ZelGlxContext* poContext);
MUINT32 ZelScreenQuery(void* pvHandle, MUINT32 uiA, MUINT32 uiB);
void ZelDestroyDrawable(void* pvHandle, ZelGLDrawableRecord* poRecord);
void ZelDestroyContext(void* pvHandle, MUINT32 uiScreen, ZelContextRecord* poRecord);
MBOOL ZelBindContext(void* pvHandle, MUINT32 uiScreen, MUINT32 uiDraw, MUINT32 uiRead, ZelGlxContext* poContext);
MBOOL ZelUnbindContext(void* pvHandle, MUINT32 uiScreen, MUINT32 uiDraw, MUINT32 uiRead, ZelGlxContext* poContext);

// Refreshes a drawable's information from the GLX module. With the area (the
// caller holds its mutex) the mutex is let go while the module is asked.
void ZelUpdateDrawableInfo(ZelGLDrawableRecord* poRecord, MUINT8* pucArea);
// Takes the area's mutex within the bound: a dead owner's mutex is made
// consistent and taken (*pbOwnerDied set); false when it is not taken.
bool ZelLockArea(MUINT8* pucArea, bool* pbOwnerDied);
void ZelSetAreaBound(MUINT32 uiMs);
// The GLX module's table `zorglx_intf` slots 1 and 2 and the dispatch table
// handed to slot 2 at bind.
void ZelSetGlxModule(void* pvContextSlot, void* pvDispatchSlot, const void* pvDispatchTable);
// The same from the module's table `zorglx_intf` with the driver's dispatch
// table (where the X side found the table itself; without it a bind looks
// the table up by name).
void ZelUseGlxTable(void* const* ppvTable);
// Forgets the GLX module's callback table (its module went away).
void ZelForgetGlx();

// One screen's entry of a drawable's slot in the area, kept by the X side.
struct ZelScreenBufferEntry {
    MUINT32 uiStamp;  // entry 0's is the slot's stamp
    MUINT32 uiFront;  // the allocation of the screen's front buffer; 0 none
    MUINT32 uiWidth, uiHeight;
    MINT32 iX, iY;  // the screen's origin
};
static_assert(sizeof(ZelScreenBufferEntry) == 24);
constexpr MUINT32 kZelAreaScreens = 64;

// Drawable callback 1, the swap: under the area's mutex the drawable's
// information is brought up to date (then the fronts are rebuilt and nothing
// is copied) or the drawn buffer is copied inside its clip rectangles; the
// GLX module is told afterwards.
void ZelSwapDrawable(void* pvHandle, ZelGLDrawableRecord* poRecord);
// The present callback a bind installs in the GL context (argument: the
// draw drawable's record).
MUINT32 ZelPresentDrawable(void* pvRecord);
// The screen rectangles of the last revalidating present.
MUINT32 ZelScreenRects(const Rect32** ppoRects);
