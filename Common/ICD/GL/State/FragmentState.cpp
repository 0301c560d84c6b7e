/*
 * Stores depth, stencil and accumulation values after checking or clamping them. StencilOpCode
 * finds an operation's code by a table search, and FacesOf decides which stencil faces a call
 * writes.
 */
#include <iterator>

#include "Common/ICD/GL/State/FragmentState.h"

#include "Common/ICD/GL/State/GLStateConvert.h"

bool DepthState::SetFunc(GLenum eFunc) {
    if (eFunc < glenum::NEVER || eFunc > glenum::ALWAYS) {
        m_poErrors->Record(glenum::INVALID_ENUM);
        return false;
    }
    // An unchanged function gives false as well, so false does not imply a recorded error.
    if (eFunc == func) return false;
    func = eFunc;
    return true;
}

namespace {
struct StencilOpRow {
    GLenum op;
    MUINT32 code;
};
constexpr StencilOpRow kStencilOps[] = {
    {0x1E00, 1}, {0, 2}, {0x1E01, 3}, {0x1E02, 4}, {0x1E03, 5}, {0x150A, 6}, {0x8507, 7}, {0x8508, 8},
};
static_assert(std::size(kStencilOps) == 8);
}  // namespace

MUINT32 StencilOpCode(GLenum eOp) {
    // The row with op 0 is GL_ZERO, which has code 2, so a result of 0 means an unknown enum only.
    for (const StencilOpRow& oRow : kStencilOps)
        if (oRow.op == eOp) return oRow.code;
    return 0;
}

bool StencilState::FacesOf(GLenum eFace, bool* pbFront, bool* pbBack) {
    *pbFront = eFace == glenum::FRONT || eFace == glenum::FRONT_AND_BACK;
    *pbBack = eFace == glenum::BACK || eFace == glenum::FRONT_AND_BACK;
    return *pbFront || *pbBack;
}

bool StencilState::SetFunc(GLenum eFace, GLenum eFunc) {
    // Records no error, unlike the depth form; the result alone tells the caller.
    if (eFunc < glenum::NEVER || eFunc > glenum::ALWAYS) return false;
    bool bFront, bBack;
    FacesOf(eFace, &bFront, &bBack);
    if (bFront) front.func = eFunc;
    if (bBack) back.func = eFunc;
    return true;
}

void AccumState::SetClearValue(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
    const GLfloat af[4] = {r, g, b, a};
    for (int i = 0; i < 4; ++i) clear[i] = Clamp(af[i], -1.0f, 1.0f);
}
