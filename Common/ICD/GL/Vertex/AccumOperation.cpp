#include "Common/ICD/GL/Vertex/AccumOperation.h"

#include <string.h>

#include "Common/ICD/GL/Context/GLApiExec.h"
#include "Common/ICD/GL/Context/GLContext.h"
#include "Common/ICD/GL/NeighbourCalls.h"
#include "Common/ICD/GL/Vertex/VertexPath.h"
#include "Common/ICD/OS/Vista/WGLICDLink.h"
#include "Common/ICD/OS/WDDM/GLEscapes.h"
#include "Common/ICD/OS/WDDM/GLSurface.h"
#include "Common/ICD/OS/WDDM/GLSurfaceMasks.h"

namespace {
constexpr GLenum kAccum = 0x100, kLoad = 0x101, kReturn = 0x102, kMult = 0x103, kAdd = 0x104;
}  // namespace

bool ComputeAccumBox(const AccumBoxInputs& oIn, MINT32 aiBox[6]) {
    const bool bWindow = !oIn.framebufferObject;
    const bool bDouble = bWindow && oIn.hardware && oIn.doubleSize;
    // 64-bit arithmetic: the box comes from the application.
    MINT64 w, h, x, y;
    if (!oIn.scissorEnabled) {
        x = 0;
        y = 0;
        w = oIn.sourceWidth;
        h = oIn.sourceHeight;
    } else {
        const MINT64 W = bDouble ? 2 * MINT64{oIn.drawableWidth} : oIn.drawableWidth;
        const MINT64 H = bDouble ? 2 * MINT64{oIn.drawableHeight} : oIn.drawableHeight;
        x = oIn.scissorX;
        y = oIn.scissorY;
        w = oIn.scissorWidth;
        h = oIn.scissorHeight;
        // Clipped to the drawable, never below an empty box.
        if (x + w > oIn.drawableWidth) w = oIn.drawableWidth - x;
        if (y + h > oIn.drawableHeight) h = oIn.drawableHeight - y;
        if (w < 0) w = 0;
        if (h < 0) h = 0;
        if (bWindow) {
            if (bDouble) {
                x *= 2;
                y *= 2;
                w *= 2;
                h *= 2;
            }
            y = H - h - y;  // window surfaces have their origin at the top
            if (oIn.hardware && oIn.thirdWidth && (H != h || W != w)) {
                x = x / 3 + W / 3;
                w = w / 3;
            }
        }
    }
    if (w <= 0 || h <= 0) return false;
    aiBox[0] = static_cast<MINT32>(x);
    aiBox[1] = static_cast<MINT32>(y);
    aiBox[2] = 0;
    aiBox[3] = static_cast<MINT32>(x + w);
    aiBox[4] = static_cast<MINT32>(y + h);
    aiBox[5] = 1;
    return true;
}

MUINT32 AccumWriteMask(GLenum eOp, bool bHasDrawBuffer0, const MUINT8 aucColorMask[4], MINT32 iDestinationFormat) {
    if (eOp != kReturn) return 0xFFFFFFFFu;
    if (!bHasDrawBuffer0) return 0;
    PixelFormatMasks oMasks;
    FillPixelFormatMasks(&oMasks, iDestinationFormat);
    MUINT32 uiMask = 0;
    const PixelMaskChannel aeChannels[4] = {kMaskRed, kMaskGreen, kMaskBlue, kMaskAlpha};
    for (MUINT32 c = 0; c < 4; ++c)
        if (aucColorMask[c]) uiMask |= oMasks.masks[aeChannels[c]];
    return uiMask;
}

void VertexPath::Accum(GLenum eOp, GLfloat fValue) {
    NoteNeighbourCall(NeighbourCall::PathAccum);
    if (m_poExec == nullptr) return;
    GLApiExec& oExec = *m_poExec;
    GLContext* poContext = oExec.m_poContext;
    if (poContext == nullptr) return;
    const bool bObject = oExec.Framebuffer().IsObjectBound();
    GLSurface* poSource = poContext->GetReadSurface();
    // The accumulation buffer of the window's drawable; framebuffer objects carry none.
    const MUINT32 uiAccum = bObject ? 0 : poContext->m_auiSurfaceHandles[kHandleAccumulation];
    MUINT32 uiDestination = 0;
    GLSurface* poDrawSurface = nullptr;
    switch (eOp) {
    case kAccum:
    case kLoad:
    case kMult:
    case kAdd: uiDestination = uiAccum; break;
    case kReturn:
        poDrawSurface = poContext->GetDrawSurface();
        uiDestination = poDrawSurface != nullptr ? poDrawSurface->Id() : 0;
        break;
    default: break;
    }
    if (poSource == nullptr || uiDestination == 0 || uiAccum == 0) return;

    WGLICDLink& oLink = WGLICDLink::Instance();
    const AdapterCaps& oCaps = oLink.PrimaryCaps();
    const ScissorState& oScissor = oExec.Scissor();
    AccumBoxInputs oBox;
    oBox.scissorEnabled = oScissor.enabled != 0;
    oBox.scissorX = oScissor.x;
    oBox.scissorY = oScissor.y;
    oBox.scissorWidth = oScissor.width;
    oBox.scissorHeight = oScissor.height;
    oBox.drawableWidth = oExec.GetDrawableWidth();
    oBox.drawableHeight = oExec.GetDrawableHeight();
    oBox.sourceWidth = static_cast<MINT32>(poSource->Width());
    oBox.sourceHeight = static_cast<MINT32>(poSource->Desc().height);
    oBox.framebufferObject = bObject;
    oBox.hardware = oCaps.valid != 0;
    oBox.doubleSize = oLink.DoubleSize() != 0;
    oBox.thirdWidth = oCaps.middleThirdClears != 0;

    CQelOglEscCopySurface oEscape;
    if (!ComputeAccumBox(oBox, oEscape.aiSourceBox)) return;
    memcpy(oEscape.aiDestinationBox, oEscape.aiSourceBox, sizeof oEscape.aiDestinationBox);
    const DrawBufferState& oDraw = oExec.DrawBuffer();
    oEscape.uiFlags = kAccumFlag;
    oEscape.uiSource = poSource->Id();
    oEscape.uiDestination = uiDestination;
    oEscape.uiWriteMask =
        AccumWriteMask(eOp, oDraw.GetDrawBuffer(0) != glenum::NONE, oDraw.colorMask,
                       poDrawSurface != nullptr ? static_cast<MINT32>(poDrawSurface->Format()) : 0);
    oEscape.uiAccumOp = eOp;
    memcpy(&oEscape.uiAccumValue, &fValue, sizeof fValue);
    oEscape.uiAccumSource = uiAccum;
    // The executor's status is not examined: glAccum reports no device error.
    oLink.CallDriver(oEscape);
}
