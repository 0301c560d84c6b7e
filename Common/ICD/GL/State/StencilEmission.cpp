#include "Common/ICD/GL/State/StencilEmission.h"

#include "Common/ICD/GL/Context/GLApiExec.h"
#include "Common/ICD/GL/HwBackEnd/GLHwStateEmitter.h"

MUINT32 CompareFunctionCode(MUINT32 eFunc) {
    return eFunc >= glenum::NEVER && eFunc <= glenum::ALWAYS ? eFunc - glenum::NEVER + 1 : 8;
}

void EmitStencilState(GLHwStateEmitter& oEmitter, GLApiExec& oExec) {
    const StencilState& oStencil = oExec.Stencil();
    const bool bTwoSided = oStencil.separateFacesUsed != 0;
    if (!oExec.Framebuffer().m_ucStencilPresent) {
        oEmitter.SetRegister(kRegStencilEnable, 0);
        oEmitter.SetRegister(kRegStencilWriteMask, 0);
        if (bTwoSided) oEmitter.SetRegister(kRegBackStencilMask, 0);
        return;
    }
    const StencilFace& oFront = oStencil.front;
    oEmitter.SetRegister(kRegStencilEnable, oStencil.testEnabled);
    oEmitter.SetRegister(kRegStencilRef, static_cast<MUINT32>(oFront.reference));
    oEmitter.SetRegister(kRegStencilMask, oFront.valueMask);
    oEmitter.SetRegister(kRegStencilFunc, CompareFunctionCode(oFront.func));
    oEmitter.SetRegister(kRegStencilFail, oFront.failCode);
    oEmitter.SetRegister(kRegStencilDepthFail, oFront.depthFailCode);
    oEmitter.SetRegister(kRegStencilPass, oFront.depthPassCode);
    oEmitter.SetRegister(kRegStencilWriteMask, oFront.writeMask);
    if (!bTwoSided) return;
    const StencilFace& oBack = oStencil.back;
    oEmitter.SetRegister(kRegTwoSidedStencil, 1);
    oEmitter.SetRegister(kRegBackStencilRef, static_cast<MUINT32>(oBack.reference));
    oEmitter.SetRegister(kRegBackStencilMask, oBack.valueMask);
    oEmitter.SetRegister(kRegBackStencilFunc, CompareFunctionCode(oBack.func));
    oEmitter.SetRegister(kRegBackStencilFail, oBack.failCode);
    oEmitter.SetRegister(kRegBackStencilDFail, oBack.depthFailCode);
    oEmitter.SetRegister(kRegBackStencilPass, oBack.depthPassCode);
    oEmitter.SetRegister(kRegBackStencilWMask, oBack.writeMask);
}

bool BoxTouches(const MINT32* a, const MINT32* b) {
    for (int axis = 0; axis < 3; ++axis) {
        const MINT32 lo = a[axis], hi = a[axis + 3];
        const bool bLowInside = b[axis] >= lo && b[axis] <= hi;
        const bool bHighInside = b[axis + 3] >= lo && b[axis + 3] <= hi;
        if (!bLowInside && !bHighInside) return false;
    }
    return true;
}
