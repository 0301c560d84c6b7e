// The zel interface library: how the GL side is brought up over a screen
// table and torn down, the memory-write hooks of the GL-side code, the
// pixel-format list handed to the GLX module, and the context operations
// (create for a chosen pixel format, make current, delete, drawable
// geometry).
#pragma once

#include <cstdint>

#include "Linux/lib/zel/ZelGlxRecords.h"
#include "core/runtime/MTypes.h"

class GLContext;
class GLCoreLink;
class IServices;

// The seven memory-write hooks. Each takes a destination and a second
// argument and returns the destination: hook 0 stores an address-wide value,
// hook 3 a 32-bit value; hooks 1, 5 and 6 copy the 32-bit word at the source
// address, hooks 2 and 4 (whose words carry addresses) copy an address-wide
// word.
typedef void* (*ZelWriteHook)(void* pvDestination, std::uintptr_t uiArgument);
extern ZelWriteHook ZelWriteHook0, ZelWriteHook1, ZelWriteHook2, ZelWriteHook3, ZelWriteHook4, ZelWriteHook5,
    ZelWriteHook6;

// GL bring-up for one screen or a set of screens (multi-screen flag of
// element 0: a GlobalServices over the screens' services objects). 1 when the
// GL side is up; a further screen must have the first one's depth and
// services object.
MBOOL ICDInitScreens(ZelScreenTableEntry* poTable, MUINT32 uiBpp, MUINT32 uiOptionBits);
// The once-per-process start-up; 0 for a depth other than 16 or 32 and when
// the link cannot be initialised (what was made is released).
MBOOL ICDInitialize(IServices* poServices, MUINT32 uiBpp, MUINT32 uiOptionBits);
// GL teardown: the link and its core device, the context register, the
// pixel-format list and a GlobalServices made by ICDInitScreens.
void ICDShutdown();
MUINT32 ICDIsBroughtUp();
// The link's render-core device over a services object, and its release;
// null when the device or its configuration cannot be made.
GLCoreLink* ICDMakeCoreLink(IServices* poServices);
void ICDFreeCoreLink(GLCoreLink* poCore);
// The core device's render core brought up on its services (its own default
// render context current), and shut down; null is let alone.
MBOOL ICDStartCoreDevice(GLCoreLink* poCore);
void ICDStopCoreDevice(GLCoreLink* poCore);
MUINT32 ICDIsContextBound();
// The link device over the core device (null without a board's services).
class WGLLinkDevice* ICDLinkDevice();
// The screen table of the last bring-up.
ZelScreenTableEntry* ICDScreenTable();

// The pixel formats for the GLX module: count, configs and a pointer array
// whose element i points at index word i; all from malloc, the caller's (the
// index block is freed through pointer 0, which exists also for no format).
void ICDGetVisualConfigs(MUINT32* puiCount, ZelVisualConfig** ppoConfigs, MUINT32*** pppuiPointers);
// The 1-based numbers of the formats that match both attribute lists (each
// {code, value} pairs up to a code 0); the first uiMax are written, the count
// is of all matches. 0 when a format lacks a requested attribute.
MBOOL ICDChoosePixelFormats(const MINT32* piAttribs, const float* pfAttribs, MUINT32 uiMax, MINT32* piFormats,
                            MUINT32* puiCount);
// A context for the first format matching the attributes; null when none
// matches or the context cannot be made.
GLContext* ICDCreateContext(const MINT32* piAttribs);
// A context for a format number (1-based); null outside the list.
GLContext* ICDCreateContextForFormat(MINT32 iFormat);
// Nothing for a context current on another thread or one that cannot be unbound.
void ICDDeleteContext(GLContext* poContext);
// Unbinds the thread's context and binds this one (null: none) sized to the drawable.
MBOOL ICDMakeCurrent(GLContext* poContext, MINT32 iWidth, MINT32 iHeight);
// The drawable size, scale and window rectangle of viewport and scissor; a
// negative size records GL_INVALID_VALUE.
void ICDUpdateDrawableGeometry(GLContext* poContext, MINT32 iWidth, MINT32 iHeight, MINT32 iSurfaceWidth = -1,
                               MINT32 iSurfaceHeight = -1);

// ---- Present and screen resize --------------------------------------------------

// The front surface of a screen over the X side's allocation (front handle 0:
// none); nothing before the first bind. A depth other than 16 or 32 leaves
// the slot empty.
void ICDScreenResize(MUINT32 uiFront, MUINT32 uiWidth, MUINT32 uiHeight, MUINT32 uiBpp, MUINT32 uiScreen);
// The swap of a context onto the screen's front surface(s), when there is one.
void ICDSwapBuffers(GLContext* poContext, MINT32 iX, MINT32 iY, const struct Rect32* poClips, MUINT32 uiClips,
                    const struct Rect32* poScreens, MUINT32 uiScreens, MUINT32 uiScreen, MBOOL bMulti);
void ICDFlush(GLContext* poContext);
// The callback the context calls with the argument when it presents.
void ICDSetPresentCallback(GLContext* poContext, MUINT32 (*pfnCallback)(void*), void* pvArgument);
