// The entry points that work on the thread's context itself (glFlush,
// glFinish, glAccum, glReadPixels, the back-buffer hint) and those with a
// fixed answer. Each that needs a context does nothing, and answers 0, when
// the thread has none.
#include "Common/ICD/GL/API/GLEntryCalls.h"
#include "Common/ICD/GL/Context/GLContext.h"
#include "Common/ICD/GL/Vertex/GlDeviceAggregate.h"
#include "Common/ICD/OS/Vista/WGLICDLink.h"

namespace GLEntry {

namespace {
GLContext* ThreadContext() { return ThreadCurrentRecord()->context; }

// Drawing to a front buffer lets the OS layer show it.
void ShowFrontBuffer(GLContext* poContext) {
    if (IsFrontBuffer(poContext->m_oExec.DrawBuffer().GetDrawBuffer(0))) poContext->InvokeDrawableCallback();
}
}  // namespace

void glFlush() {
    GLContext* poContext = ThreadContext();
    if (poContext == nullptr) return;
    poContext->FlushIfDrawingToFront(false);
    ShowFrontBuffer(poContext);
}

void glFinish() {
    GLContext* poContext = ThreadContext();
    if (poContext == nullptr) return;
    poContext->Flush();
    ShowFrontBuffer(poContext);
}

void glAccum(GLenum op, GLfloat value) {
    GLCurrentRecord* poRecord = ThreadCurrentRecord();
    GLContext* poContext = poRecord->context;
    if (poContext == nullptr) return;
    GLErrorRecord& oErrors = poContext->m_oExec.m_oErrorRecord;
    if (!poContext->HasAccumulationBuffer()) {
        oErrors.Record(glenum::INVALID_OPERATION);
        return;
    }
    if (op < glenum::ACCUM || op > glenum::ADD) {
        oErrors.Record(glenum::INVALID_ENUM);
        return;
    }
    // The accumulation buffer is the hardware path's, whatever the render mode.
    VertexPathSelector& oSelection = poContext->m_oSelection;
    const MUINT32 uiModeBits = oSelection.m_uiModeBits;
    oSelection.m_uiModeBits = 0;
    VertexPath::ApplyRenderModeBits(&oSelection);
    oSelection.m_uiModeBits = uiModeBits;
    poRecord->ResetDrawEntry();
    CallDrawEntry<&GLDrawEntries::Accum>(poRecord->drawTable, op, value);
}

void glReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, GLvoid* pixels) {
    GLContext* poContext = ThreadContext();
    if (poContext == nullptr) return;
    poContext->m_oPixelEngine.ReadPixels(x, y, width, height, format, type, pixels);
}

GLboolean glValidBackBufferHint() {
    if (PerDrawableBackBuffers == 0) return 0;
    void* pvRecord = ThreadKeyValue(CurrentRecordKey);
    if (pvRecord == nullptr || pvRecord == &DefaultCurrentRecord) return 0;
    GLContext* poContext = static_cast<GLCurrentRecord*>(pvRecord)->context;
    if (poContext == nullptr || !poContext->m_oBinding.m_ucCurrent) return 0;
    if (poContext->m_ucBackBufferValid) return 1;
    poContext->m_ucBackBufferValid = 1;
    return 0;
}

GLboolean glInitValidBackBufferHintAutodesk() { return 1; }

void glWindowBackBufferHint() {}

void glVariantArrayObjectATI(GLuint, GLenum, GLsizei, GLuint, GLuint) {}

void glGetVariantArrayObjectfvATI(GLuint, GLenum, GLfloat*) {}

void glGetVariantArrayObjectivATI(GLuint, GLenum, GLint*) {}

void glGetScaleFactorQEL(GLfloat* x, GLfloat* y) {
    const GLfloat fScale = WGLICDLink::Instance().m_ucDoubleScale ? 2.0f : 1.0f;
    if (x != nullptr) *x = fScale;
    if (y != nullptr) *y = fScale;
}

// Every texture counts as resident, so the answer is GL_TRUE and the
// residence array is left as it is; without a context the answer is 0.
GLboolean glAreTexturesResident(GLsizei, const GLuint*, GLboolean*) { return ThreadContext() != nullptr ? 1 : 0; }

}  // namespace GLEntry
