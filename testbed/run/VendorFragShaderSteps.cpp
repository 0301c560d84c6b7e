// r7v-run step of the vendor fragment shaders: a shader recorded through the
// GL entry points of a context, validated at its end, and the fixed fragment
// description it leaves for the program generator; a recording that reads
// the output register before writing it is refused.
#include <cstdio>

#include "Common/ICD/GL/API/GLEntryPoints.h"
#include "Common/ICD/GL/Context/GLContext.h"
#include "testbed/board/BoardGlCapabilities.h"
#include "testbed/gl/HeadlessCoreLink.h"
#include "testbed/run/RunSteps.h"

namespace tb {

bool RunVendorFragmentShaders() {
    HeadlessGL oGL(BoardGlCapabilities());
    if (!oGL.Up()) return false;
    GLContext* poContext = ICDCreateContext(kFormatDoubleD24S8);
    if (poContext == nullptr || !ICDMakeCurrent(poContext, 64, 48)) return false;
    namespace E = GLEntry;
    bool bOk = true;

    const GLuint uiName = E::glGenFragShadersQEL(1);
    E::glBindFragShaderQEL(uiName);
    E::glBeginFragShaderQEL();
    const GLuint uiTint = E::glGenFragProcInvariantfvQEL(0);
    E::glTexAddressOp1QEL(0x8A8F, 0x84C0);  // unit 0 samples its coordinates
    E::glFragProcRGBAOp2QEL(0x8AA1, 0x8AB1, 0x84C0, uiTint);
    E::glFragProcRGBAOp2QEL(0x8AA1, 0x8AB0, 0x8AB1, 0x0B00);
    E::glFragProcAlphaOp1QEL(0x8AA0, 0x8AB0, 0x0B00);
    E::glEndFragShaderQEL();
    const GLenum eEnd = E::glGetError();
    const GLfloat afTint[4] = {1.0f, 0.5f, 0.25f, 1.0f};
    E::glSetFragProcInvariantfvQEL(uiTint, afTint);
    const FragShader& s = *poContext->m_oExec.FragShader().Current();
    const FixedFragmentState& st = s.m_oState;
    MUINT32 uiKey = 0;
    st.ComputeKey(&uiKey);
    std::printf(
        "   shader %u: end 0x%X, %u stages, %u active units, unit 0 kind %u, constant A of stage 0 %s, key 0x%08X\n",
        uiName, eEnd, st.m_uiStageCount, st.m_uiBlockCount, st.m_aBlocks[0].m_uiEnable,
        st.m_aStages[0].m_uiField1 ? "set" : "unset", uiKey);
    bOk = bOk && eEnd == 0 && st.m_uiStageCount == 2 && st.m_uiBlockCount == 1 && st.m_aStages[0].m_uiField1 == 1 &&
          st.m_aStages[0].m_oColour.m_aArgs[1].m_uiSource == 14 && s.m_uiRecordingState == 0;

    E::glBeginFragShaderQEL();
    E::glFragProcRGBAOp2QEL(0x8AA1, 0x8AB0, 0x8AB0, 0x0B00);
    E::glEndFragShaderQEL();
    const GLenum eRefused = E::glGetError();
    std::printf("   output read before written: end 0x%X\n", eRefused);
    bOk = bOk && eRefused == 0x502;

    ICDMakeCurrent(nullptr, 0, 0);
    ICDDeleteContext(poContext);
    return bOk;
}

}  // namespace tb
