// Routines the hardware back end calls with a context's state: the stencil
// state as hardware registers, and the box test of the pixel paths.
#pragma once

#include "core/runtime/MTypes.h"

class GLApiExec;
class GLHwStateEmitter;

// Hardware registers of the stencil state.
enum : MUINT32 {
    kRegStencilEnable = 52,
    kRegStencilFail = 53,
    kRegStencilDepthFail = 54,
    kRegStencilPass = 55,
    kRegStencilFunc = 56,
    kRegStencilRef = 57,
    kRegStencilMask = 58,
    kRegStencilWriteMask = 59,
    kRegTwoSidedStencil = 185,
    kRegBackStencilFail = 186,
    kRegBackStencilDFail = 187,
    kRegBackStencilPass = 188,
    kRegBackStencilFunc = 189,
    kRegBackStencilRef = 210,
    kRegBackStencilMask = 211,
    kRegBackStencilWMask = 212,
};

// The comparison code of a function: GL_NEVER..GL_ALWAYS give 1-8, others 8.
MUINT32 CompareFunctionCode(MUINT32 eFunc);

// Emits the stencil state through the emitter's register shadow: with no
// stencil buffer in the bound framebuffer the test goes out disabled with
// a write mask of 0.
void EmitStencilState(GLHwStateEmitter& oEmitter, GLApiExec& oExec);

// Boxes of six integers (low x, y, z, high x, y, z): on every axis an end
// of b lies inside a's closed range.
bool BoxTouches(const MINT32* a, const MINT32* b);
