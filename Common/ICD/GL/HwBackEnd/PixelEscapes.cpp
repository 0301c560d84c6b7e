/*
 * Each function fills an escape record on its own stack from plain arguments, passes it to the
 * single link instance and returns the link's status unchanged, so callers must compare it with 0
 * and choose their own fallback.
 */
#include "Common/ICD/GL/HwBackEnd/PixelEscapes.h"

#include "Common/ICD/OS/Vista/WGLICDLink.h"
#include "Common/ICD/OS/WDDM/GLEscapes.h"

MUINT32 RunPixelBlit(const PixelBlitArgs& a) {
    CQelOglEscPixelBlit oBlit;
    GlReadRequest& q = oBlit.oRequest;
    q.uiHandle = a.surfaceId;
    q.pvDestination = a.client;
    q.uiDestinationRowPixels = a.clientRowPixels;
    q.auiMode[0] = a.direction;
    q.auiMode[1] = a.pixelFormatWord;
    q.auiMode[2] = 0;
    q.uiGlFormat = a.glFormat;
    // Right and bottom are exclusive: 20 rows read at window y 10 of an undoubled drawable 100
    // high arrive as top 70, bottom 90.
    q.iLeft = a.surfaceRect[0];
    q.iTop = a.surfaceRect[1];
    q.iRight = a.surfaceRect[2];
    q.iBottom = a.surfaceRect[3];
    q.bFlip = a.bottomUp;
    return WGLICDLink::Instance().CallDriver(oBlit, a.monitor, a.flushed);
}

// Flag bits other than 8 and 16 are dropped: 0 sends the word 1, and 24 sends 25.
MUINT32 RunSurfaceCopy(MUINT32 uiFlags, MUINT32 uiSource, MUINT32 uiDestination, const MINT32 aiSourceBox[6],
                       const MINT32 aiDestinationBox[6]) {
    CQelOglEscCopySurface oCopy;
    // Bit 0 makes it a copy; the depth and stencil bits ride along.
    oCopy.uiFlags = 1u | (uiFlags & 0x18u);
    oCopy.uiSource = uiSource;
    oCopy.uiDestination = uiDestination;
    // The boxes go out unclipped; the plain colour copy cuts both with ClipCopyBoxes before it
    // calls here.
    for (MUINT32 i = 0; i < 6; ++i) {
        oCopy.aiSourceBox[i] = aiSourceBox[i];
        oCopy.aiDestinationBox[i] = aiDestinationBox[i];
    }
    return WGLICDLink::Instance().CallDriver(oCopy);
}

MUINT32 RunPixelRead(MUINT32 uiDepthSurface, const MINT32 aiRect[4], void* pvDestination) {
    CQelOglEscPixelRead oRead;
    (void)uiDepthSurface;
    (void)aiRect;
    (void)pvDestination;
    return WGLICDLink::Instance().CallDriver(oRead);
}
