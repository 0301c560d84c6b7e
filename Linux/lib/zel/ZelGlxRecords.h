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
    void* pvDevice;          // the board object, or a ZelDeviceRecord in a client
    IServices* poServices;   // the screen's services object
    MUINT32 uiReserved;
    MUINT32 uiMultiScreen;   // element 0: non-zero when several screens are served
    MUINT32 uiScreenCount;   // element 0: the elements in use with the flag set
    MUINT32 uiPad;
    void* pvDrawableArea;    // base of the screen's shared drawable area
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
