/*
 * Prepares and sends the one copy command that carries a glAccum operation to the board.
 * ComputeAccumBox turns the scissor and drawable sizes into the rectangle, AccumWriteMask picks
 * the destination bits that may change, and SendAccumCommand packs both with the surface handles
 * into the escape. The caller has to hold the command back when the box is reported empty, as
 * SendAccumCommand does not test for it.
 */
#include "Common/ICD/GL/Vertex/AccumOperation.h"

#include <string.h>

#include "Common/ICD/OS/Vista/WGLICDLink.h"
#include "Common/ICD/OS/WDDM/GLEscapes.h"
#include "Common/ICD/OS/WDDM/GLSurfaceMasks.h"

namespace {}  // namespace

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
            // H is already doubled when the box is. With a drawable 200 high, a scissor at y 20
            // and 50 high gives 200 - 50 - 20 = 130; doubled, it is 400 - 100 - 40 = 260.
            y = H - h - y;  // window surfaces have their origin at the top
            // A box that covers the whole drawable is left as it is. With W 300, a box at x 30 and
            // 90 wide moves to 30 / 3 + 300 / 3 = 110 and is 30 wide.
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
    if (eOp != glenum::RETURN) return 0xFFFFFFFFu;
    if (!bHasDrawBuffer0) return 0;
    PixelFormatMasks oMasks;
    FillPixelFormatMasks(&oMasks, iDestinationFormat);
    MUINT32 uiMask = 0;
    const PixelMaskChannel aeChannels[4] = {kMaskRed, kMaskGreen, kMaskBlue, kMaskAlpha};
    for (MUINT32 c = 0; c < 4; ++c)
        if (aucColorMask[c]) uiMask |= oMasks.masks[aeChannels[c]];
    return uiMask;
}

void SendAccumCommand(const AccumCommand& oCommand) {
    CQelOglEscCopySurface oEscape;
    oEscape.uiFlags = kAccumFlag;
    oEscape.uiSource = oCommand.source;
    oEscape.uiDestination = oCommand.destination;
    memcpy(oEscape.aiSourceBox, oCommand.box, sizeof oEscape.aiSourceBox);
    memcpy(oEscape.aiDestinationBox, oCommand.box, sizeof oEscape.aiDestinationBox);
    oEscape.uiWriteMask = oCommand.writeMask;
    oEscape.uiAccumOp = oCommand.op;
    // The value travels as its float bits in an integer field; a plain assignment would turn 0.5
    // into 0.
    memcpy(&oEscape.uiAccumValue, &oCommand.value, sizeof oCommand.value);
    oEscape.uiAccumSource = oCommand.accumulation;
    // The executor's status is not examined: glAccum reports no device error.
    WGLICDLink::Instance().CallDriver(oEscape);
}
