/*
 * Turns the stencil state of a context into register writes through the emitter. Without a stencil
 * buffer it switches the test off and returns early; otherwise it writes the front face, and the
 * back face only when separate faces are in use. Both faces go through one routine that is given a
 * table of register numbers. A separate helper compares two boxes axis by axis.
 */
#include "Common/ICD/GL/State/StencilEmission.h"

#include "Common/ICD/GL/Context/GLApiExec.h"
#include "Common/ICD/GL/HwBackEnd/GLHwStateEmitter.h"

// Maps the eight consecutive GL comparison enums to 1 through 8: GL_LESS, 0x201, gives 2 and
// GL_ALWAYS, 0x207, gives 8. Any value outside the range is treated as GL_ALWAYS.
MUINT32 CompareFunctionCode(MUINT32 eFunc) {
    return eFunc >= glenum::NEVER && eFunc <= glenum::ALWAYS ? eFunc - glenum::NEVER + 1 : 8;
}

namespace {

// The registers of one face, in the order they are written.
struct StencilFaceRegisters {
    // The two tables below are initialised by position, so a field moved here must be moved in
    // both of them too.
    MUINT32 reference, valueMask, func, fail, depthFail, depthPass, writeMask;
};
constexpr StencilFaceRegisters kFrontRegisters = {kRegStencilRef,      kRegStencilMask,      kRegStencilFunc,
                                                  kRegStencilFail,     kRegStencilDepthFail, kRegStencilPass,
                                                  kRegStencilWriteMask};
constexpr StencilFaceRegisters kBackRegisters = {kRegBackStencilRef,  kRegBackStencilMask,  kRegBackStencilFunc,
                                                 kRegBackStencilFail, kRegBackStencilDFail, kRegBackStencilPass,
                                                 kRegBackStencilWMask};

void EmitStencilFace(GLHwStateEmitter& oEmitter, const StencilFace& oFace, const StencilFaceRegisters& oRegisters) {
    oEmitter.SetRegister(oRegisters.reference, static_cast<MUINT32>(oFace.reference));
    oEmitter.SetRegister(oRegisters.valueMask, oFace.valueMask);
    // Only the comparison function is translated at this point; the three operation codes are sent
    // as the state holds them.
    oEmitter.SetRegister(oRegisters.func, CompareFunctionCode(oFace.func));
    oEmitter.SetRegister(oRegisters.fail, oFace.failCode);
    oEmitter.SetRegister(oRegisters.depthFail, oFace.depthFailCode);
    oEmitter.SetRegister(oRegisters.depthPass, oFace.depthPassCode);
    oEmitter.SetRegister(oRegisters.writeMask, oFace.writeMask);
}

}  // namespace

void EmitStencilState(GLHwStateEmitter& oEmitter, GLApiExec& oExec) {
    const StencilState& oStencil = oExec.Stencil();
    const bool bTwoSided = oStencil.separateFacesUsed != 0;
    if (!oExec.Framebuffer().m_ucStencilPresent) {
        oEmitter.SetRegister(kRegStencilEnable, 0);
        oEmitter.SetRegister(kRegStencilWriteMask, 0);
        if (bTwoSided) oEmitter.SetRegister(kRegBackStencilMask, 0);
        return;
    }
    oEmitter.SetRegister(kRegStencilEnable, oStencil.testEnabled);
    EmitStencilFace(oEmitter, oStencil.front, kFrontRegisters);
    if (!bTwoSided) return;
    oEmitter.SetRegister(kRegTwoSidedStencil, 1);
    EmitStencilFace(oEmitter, oStencil.back, kBackRegisters);
}

// Each box is six integers, the three low bounds followed by the three high ones, so axis + 3 is
// the high end of an axis. Bounds are inclusive: 0 to 10 and 10 to 20 meet at 10. One axis that
// fails settles the result.
bool BoxTouches(const MINT32* a, const MINT32* b) {
    for (int axis = 0; axis < 3; ++axis) {
        const MINT32 lo = a[axis], hi = a[axis + 3];
        const bool bLowInside = b[axis] >= lo && b[axis] <= hi;
        const bool bHighInside = b[axis + 3] >= lo && b[axis + 3] <= hi;
        if (!bLowInside && !bHighInside) return false;
    }
    return true;
}
