// The one adapter between the driver's screen code and the X server it runs
// in. The driver's hooks keep one form; this header maps it onto the server's
// own call forms: screen hooks without a screen index, block handlers with a
// timeout pointer, private keys, regions, the C allocator for the server's
// old allocation calls, and "vbe" served by the int10 module.
#pragma once

#include "Linux/xdrv/XServerHeaders.h"

// The server module that serves VBE calls.
constexpr const char* kXdrvVbeModule = "int10";

inline ScrnInfoPtr XdrvScrnOf(ScreenPtr pScreen) { return xf86ScreenToScrn(pScreen); }
inline ScreenPtr XdrvScreenOf(ScrnInfoPtr pScrn) { return xf86ScrnToScreen(pScrn); }
inline ScrnInfoPtr XdrvScrnOfIndex(int iScreen) { return xf86Screens[iScreen]; }

// Block and wakeup handlers: the driver's block handler takes its data and the
// server's timeout; the wakeup side does nothing.
typedef void (*XdrvBlockHandlerProc)(void* pvData, void* pvTimeout);
inline void XdrvNoWakeup(void*, int) {}
inline Bool XdrvRegisterBlockHandler(XdrvBlockHandlerProc pfn, void* pvData) {
    return RegisterBlockAndWakeupHandlers(pfn, XdrvNoWakeup, pvData);
}
inline void XdrvRemoveBlockHandler(XdrvBlockHandlerProc pfn, void* pvData) {
    RemoveBlockAndWakeupHandlers(pfn, XdrvNoWakeup, pvData);
}

// The server's allocation calls of the old interface.
inline void* XdrvCalloc(size_t uiBytes) { return calloc(1, uiBytes); }
inline void XdrvFree(void* pv) { free(pv); }

// Screen hooks.
typedef Bool (*XdrvCloseScreenProc)(ScreenPtr);
typedef Bool (*XdrvCreateScreenResourcesProc)(ScreenPtr);

// Render's glyph runs drawn glyph by glyph through CompositePicture, as the
// server's own Glyphs of the older interface did. This server's fb draws
// glyph runs itself, straight from the pixmaps' bits, which a screen that
// keeps its pixmaps behind CPU-access preparation (EXA) never hands out
// outside a prepared operation.
inline constexpr GlyphsProcPtr kXdrvCompositingGlyphs = miGlyphs;
