#include "Common/ICD/GL/API/InvalidOperationGlCommands.h"

#include "Common/ICD/GL/API/GLCurrentRecord.h"
#include "Common/ICD/GL/Context/GLApiExec.h"
#include "Common/ICD/GL/Vertex/GlDeviceAggregate.h"

// A refusal looks at no argument.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"

#define R7V_GL_REFUSING_SLOT(Slot, Name, Result, Params, ...) \
    Result InvalidOperationGlCommands::Name Params {          \
        Refuse();                                             \
        return GLZero<Result>();                              \
    }
R7V_GL_COMMANDS(R7V_GL_REFUSING_SLOT, R7V_GL_SKIP, R7V_GL_SKIP, R7V_GL_SKIP, R7V_GL_SKIP, R7V_GL_SKIP, R7V_GL_SKIP,
                R7V_GL_SKIP, R7V_GL_SKIP, R7V_GL_SKIP)

InvalidOperationGlCommands::~InvalidOperationGlCommands() = default;

#pragma GCC diagnostic pop

GLApiWrapper::GLApiWrapper(GLApiExec* poExec) : InvalidOperationGlCommands(&poExec->m_oErrorRecord), inner(poExec) {}

GLApiWrapper::~GLApiWrapper() = default;

void GLApiWrapper::PrepareMaterialChange() {
    if (inner->IsSoftwareVertexPathActive()) {
        inner->SetDirtyModeFlag(1);
        return;
    }
    // The generic path finishes its vertices itself (the command marks the
    // change, or holds it until glEnd inside a primitive); the
    // fixed-function path's finish would end the generic path's open
    // primitive in the vertex buffer the two share.
    if (inner->IsGenericVertexPathActive()) return;
    // Back to the checking table; the hardware paths finish what they hold.
    if (inner->m_poCurrentRecord != nullptr) inner->m_poCurrentRecord->RestoreDefaultDispatch(1);
}

namespace {
void StoreMaterial(GLfloat* pfTarget, const GLfloat* params) {
    for (int i = 0; i < 4; ++i) pfTarget[i] = params[i];
}
// Integer colour c as (2c + 1) / (2^32 - 1), computed in double precision.
void StoreMaterial(GLfloat* pfTarget, const GLint* params) {
    for (int i = 0; i < 4; ++i) pfTarget[i] = static_cast<GLfloat>((2.0 * params[i] + 1.0) / 4294967295.0);
}
}  // namespace

template <class T>
bool GLApiWrapper::TakeMaterialFastPath(GLenum face, GLenum pname, const T* params) {
    if (inner->IsSoftwareVertexPathActive()) {
        inner->SetDirtyModeFlag(1);
        return false;
    }
    // Without values there is nothing to feed; the command implementation judges the call.
    if (params == nullptr) return false;
    // Under a vertex program the front diffuse does not ride on the vertices,
    // and the shortcut's flush would end the generic path's open primitive
    // in the vertex buffer the two paths share: the command takes it.
    if (inner->IsGenericVertexPathActive()) return false;
    LightingState& oLighting = inner->Lighting();
    if (oLighting.routed && oLighting.routedFace == face && oLighting.routedMode == pname) {
        StoreMaterial(oLighting.routedTarget, params);
        return true;
    }
    if (VertexPath::OnColorMaterialChange(inner->m_poDevice, inner, face, pname) != 0) return false;
    StoreMaterial(oLighting.routedTarget, params);
    return true;
}

void GLApiWrapper::glMaterialf(GLenum face, GLenum pname, GLfloat param) {
    PrepareMaterialChange();
    inner->glMaterialf(face, pname, param);
}

void GLApiWrapper::glMateriali(GLenum face, GLenum pname, GLint param) {
    PrepareMaterialChange();
    inner->glMateriali(face, pname, param);
}

void GLApiWrapper::glMaterialfv(GLenum face, GLenum pname, const GLfloat* params) {
    if (!TakeMaterialFastPath(face, pname, params)) inner->glMaterialfv(face, pname, params);
}

void GLApiWrapper::glMaterialiv(GLenum face, GLenum pname, const GLint* params) {
    if (!TakeMaterialFastPath(face, pname, params)) inner->glMaterialiv(face, pname, params);
}

void GLApiWrapper::glCallList(GLuint list) { inner->glCallList(list); }

void GLApiWrapper::glCallLists(GLsizei n, GLenum type, const GLvoid* lists) { inner->glCallLists(n, type, lists); }
