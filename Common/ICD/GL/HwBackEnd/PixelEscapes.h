// The escape records the pixel engine and the buffer regions build, filled
// from plain arguments: kept apart so that the GL side's state headers and
// the render core's headers never meet in one source.
#pragma once

#include "core/runtime/MTypes.h"

class WGLMonitor;

// A pixel-blit record (code 25). Direction 0 reads the surface into client
// memory, 1 writes client memory into the surface; the link carries out
// only reads of 32-bit surfaces (pixel-format word 3).
struct PixelBlitArgs {
    MUINT32 surfaceId = 0;
    void* client = nullptr;  // the first client pixel of the rectangle
    MUINT32 clientRowPixels = 0;
    MUINT32 direction = 0;
    MUINT32 pixelFormatWord = 3;
    MUINT32 glFormat = 0x80E1;      // GL_BGRA unless set
    MINT32 surfaceRect[4] = {};     // left, top, right, bottom, rows from the top
    MUINT32 bottomUp = 1;           // client rows run bottom-up relative to the surface
    WGLMonitor* monitor = nullptr;  // the monitor whose adapter runs it; null: the link's own device
    MBOOL flushed = MFALSE;         // the caller has flushed the context's work: the escape does not again
};
// The link's status (0 success).
MUINT32 RunPixelBlit(const PixelBlitArgs& roArgs);

// The surface-copy record (code 3) with the pixel engine's flags (16 copy
// depth, 8 copy stencil); boxes are {left, top, front, right, bottom, back}.
MUINT32 RunSurfaceCopy(MUINT32 uiFlags, MUINT32 uiSource, MUINT32 uiDestination, const MINT32 aiSourceBox[6],
                       const MINT32 aiDestinationBox[6]);

// The pixel-read record (code 40) of a packed depth-stencil surface; its
// status (this platform's link refuses it).
MUINT32 RunPixelRead(MUINT32 uiDepthSurface, const MINT32 aiRect[4], void* pvDestination);
