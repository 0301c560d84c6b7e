// Records that cross between the GL side and the GLX module: the screen table
// of GL bring-up and the visual configurations handed to the GLX module.
// Pointers are at pointer width in their order, data words 32-bit; the GLX
// module is built against this same header.
#pragma once

#include <cstddef>

#include "core/runtime/MTypes.h"

class IServices;

// One screen of GL bring-up. The X side passes one element (multi-screen flag
// 0) whose services object is the board's GL services object; a client
// process fills up to 16 through ZELInitGL.
struct ZelScreenTableEntry {
    void* pvDevice;         // the board object, or a ZelDeviceRecord in a client
    IServices* poServices;  // the screen's services object
    MUINT32 uiReserved;
    MUINT32 uiMultiScreen;  // element 0: non-zero when several screens are served
    MUINT32 uiScreenCount;  // element 0: the elements in use with the flag set
    MUINT32 uiPad;
    void* pvDrawableArea;  // base of the screen's shared drawable area
    MUINT32 auiUnused[2];
};
static_assert(sizeof(ZelScreenTableEntry) == 48);
static_assert(offsetof(ZelScreenTableEntry, uiMultiScreen) == 20);
static_assert(offsetof(ZelScreenTableEntry, pvDrawableArea) == 32);
constexpr MUINT32 kZelTableScreens = 16;

// One pixel format as the GLX module sees it: thirty 32-bit words.
struct ZelVisualConfig {
    MUINT32 drawToWindow;
    MUINT32 redBits, greenBits, blueBits, alphaBits;
    MUINT32 redMask, greenMask, blueMask, alphaMask;
    MUINT32 accumRedBits, accumGreenBits, accumBlueBits, accumAlphaBits;
    MUINT32 doubleBuffer;
    MUINT32 stereo;
    MUINT32 colorBits;
    MUINT32 depthBits;
    MUINT32 stencilBits;
    MUINT32 auxBuffers;
    MUINT32 word19;
    MUINT32 word20;  // 0x8000
    MUINT32 word21;  // 0x8000
    MUINT32 reserved[8];
};
static_assert(sizeof(ZelVisualConfig) == 120);
static_assert(offsetof(ZelVisualConfig, doubleBuffer) == 13 * 4);
static_assert(offsetof(ZelVisualConfig, word21) == 21 * 4);

// ---- The callback exchange with the GLX module --------------------------------

struct ZelGLScreen;
struct ZelContextRecord;
struct ZelGLDrawableRecord;
struct ZelGlxContext;
struct ZelGlxDrawable;
struct GlxModesRecord;

// The GLX module's own table; the GL side calls only the slots named.
struct GlxCallbackTable {
    void* apvUnused0[3];
    void* (*pfnScreenRecord)(void* pvHandle, MUINT32 uiScreen);  // 3
    MUINT32 (*pfnDrawableExists)(void* pvHandle, MUINT32 uiId);  // 4
    MUINT32 (*pfnRegisterContext)
    (void* pvHandle, MUINT32 uiScreen, MUINT32 uiConfig, MUINT32* puiA,
     MUINT32* puiB);                                                                                   // 5
    void (*pfnReleaseContext)(void* pvHandle, MUINT32 uiScreen, MUINT32 uiA);                          // 6
    MUINT32 (*pfnRegisterDrawable)(void* pvHandle, MUINT32 uiScreen, MUINT32 uiId, MUINT32* puiWord);  // 7
    void (*pfnReleaseDrawable)(void* pvHandle, MUINT32 uiScreen, MUINT32 uiId);                        // 8
    MUINT32 (*pfnDrawableInfo)
    (void* pvHandle, MUINT32 uiScreen, MUINT32 uiId, MUINT32* puiSlot, MUINT32* puiStamp, MINT32* piX, MINT32* piY,
     MINT32* piWidth, MINT32* piHeight, MINT32* piP, MINT32* piQ, MINT32* piFrontWidth, MINT32* piFrontHeight,
     MUINT32* puiBpp, MUINT32* puiClipCount,
     MINT16** ppsClips);  // 9
    void* apvUnused10[2];
    void (*pfnSwapNotify)(void* pvHandle, MUINT32 uiScreen, MUINT32 uiId, MINT32 iX, MINT32 iY, MUINT32* puiWord,
                          MUINT32 uiOne, MUINT32 uiTwo);  // 12
    void* pvUnused13;
    void (*pfnSwapDone)(void* pvHandle, MUINT32 uiScreen, MUINT32 uiId);  // 14
};
static_assert(offsetof(GlxCallbackTable, pfnScreenRecord) == 3 * sizeof(void*));
static_assert(offsetof(GlxCallbackTable, pfnDrawableInfo) == 9 * sizeof(void*));
static_assert(offsetof(GlxCallbackTable, pfnSwapDone) == 14 * sizeof(void*));

// The head of the GLX module's screen record: the GL screen at byte 32.
struct GlxScreenRecord {
    MUINT32 auiModuleWords[8];
    ZelGLScreen* poZelScreen;
};
static_assert(offsetof(GlxScreenRecord, poZelScreen) == 32);

// The GLX module's configuration record of a visual (read only).
struct GlxModesRecord {
    MUINT32 auiWords0[2];
    MUINT32 uiDoubleBuffer;  // 8
    MUINT32 uiWord12;
    MUINT8 ucAccum;  // 16
    MUINT8 aucPad[43];
    MUINT32 auiAccumBits[4];  // 60: red, green, blue, alpha
    MUINT8 aucPad2[76];
    MUINT32 uiConfigId;  // 152
    MUINT32 auiWords156[7];
    MUINT32 uiScreen;  // 184
    MUINT32 uiWord188;
};
static_assert(offsetof(GlxModesRecord, ucAccum) == 16);
static_assert(offsetof(GlxModesRecord, auiAccumBits) == 60);
static_assert(offsetof(GlxModesRecord, uiConfigId) == 152);
static_assert(offsetof(GlxModesRecord, uiScreen) == 184);

// The five screen callbacks ZELCreateGLScreen fills.
struct ZelScreenCallbacks {
    void (*pfnDestroyScreen)(void* pvHandle, MUINT32 uiScreen, ZelGLScreen* poScreen);
    ZelGLDrawableRecord* (*pfnCreateDrawable)(void* pvHandle, const GlxModesRecord* poModes, MUINT32 uiId,
                                              ZelGlxDrawable* poDrawable, MUINT32 uiRenderType,
                                              const MINT32* piAttribs);
    ZelGlxDrawable* (*pfnGetDrawable)(void* pvHandle, MUINT32 uiId, ZelGLScreen* poScreen);
    ZelContextRecord* (*pfnCreateContext)(void* pvHandle, const GlxModesRecord* poModes, MUINT32 uiUnusedA,
                                          MUINT32 uiUnusedB, ZelGlxContext* poContext);
    MUINT32 (*pfnQuery)(void* pvHandle, MUINT32 uiA, MUINT32 uiB);
};
static_assert(sizeof(ZelScreenCallbacks) == 5 * sizeof(void*));

// The GLX module's context structure.
struct ZelGlxContext {
    ZelContextRecord* poRecord;
    void (*pfnDestroy)(void* pvHandle, MUINT32 uiScreen, ZelContextRecord* poRecord);
    MBOOL (*pfnBind)(void* pvHandle, MUINT32 uiScreen, MUINT32 uiDraw, MUINT32 uiRead, ZelGlxContext* poContext);
    MBOOL (*pfnUnbind)(void* pvHandle, MUINT32 uiScreen, MUINT32 uiDraw, MUINT32 uiRead, ZelGlxContext* poContext);
    const GlxModesRecord* poModes;
};
static_assert(offsetof(ZelGlxContext, poModes) == 4 * sizeof(void*));

// A GL drawable of the GLX module; malloc'ed, freed with free.
struct ZelGlxDrawable {
    void (*pfnDestroy)(void* pvHandle, ZelGLDrawableRecord* poRecord);
    void (*pfnSwap)(void* pvHandle, ZelGLDrawableRecord* poRecord);
    void* pvZero;
    MUINT32 (*apfnZero[4])();
    MUINT64 (*pfnZero64)();
    void (*pfnNothing)();
    MINT32 iMinusOne;
    ZelGLDrawableRecord* poRecord;
};
static_assert(offsetof(ZelGlxDrawable, iMinusOne) == 9 * sizeof(void*));
static_assert(offsetof(ZelGlxDrawable, poRecord) == 10 * sizeof(void*));
