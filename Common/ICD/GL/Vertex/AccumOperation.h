// glAccum on the hardware vertex path: the operation is not computed on the
// CPU. The path chooses the surfaces and the rectangle and hands one
// copy-surface escape with the accumulation parameters to the OS layer,
// whose executor reads, accumulates and writes on the board.
#pragma once

#include "Common/ICD/GL/API/GLTypes.h"
#include "core/runtime/MTypes.h"

// What the rectangle of the command depends on.
struct AccumBoxInputs {
    bool scissorEnabled = false;
    MINT32 scissorX = 0, scissorY = 0, scissorWidth = 0, scissorHeight = 0;
    MINT32 drawableWidth = 0, drawableHeight = 0;  // the command object's
    MINT32 sourceWidth = 0, sourceHeight = 0;      // of the read surface
    bool framebufferObject = false;                // a framebuffer object is bound
    bool hardware = false;                         // the capability record is filled
    bool doubleSize = false;                       // drawables at twice their size
    bool thirdWidth = false;                       // boxes map into the middle third
};

// The box {left, top, front 0, right, bottom, back 1} of the source and the
// destination: the whole read surface, or the scissor box clipped to the
// drawable, flipped to the surface's top-left origin (and doubled, and moved
// into the middle third, as the device asks) for a window. False for an
// empty box: nothing is sent then.
bool ComputeAccumBox(const AccumBoxInputs& oIn, MINT32 aiBox[6]);

// The colour write mask of the command: every bit, except for GL_RETURN,
// which writes the destination format's bits of the channels whose colour
// writes are on (none without draw buffer 0).
MUINT32 AccumWriteMask(GLenum eOp, bool bHasDrawBuffer0, const MUINT8 aucColorMask[4], MINT32 iDestinationFormat);

// The copy-surface command of one glAccum: surfaces by handle, the box of
// source and destination alike, the operation and its value.
struct AccumCommand {
    GLenum op = 0;
    GLfloat value = 0.0f;
    MUINT32 source = 0, destination = 0, accumulation = 0;
    MINT32 box[6] = {};
    MUINT32 writeMask = 0xFFFFFFFFu;
};
// Hands the command to the OS layer's executor, which reads, accumulates and
// writes on the board.
void SendAccumCommand(const AccumCommand& oCommand);

inline constexpr MUINT32 kAccumFlag = 0x4;  // the command's flag of an accumulation operation
