// The context side of assembly programs: the host the programs reach the
// context through, and the GL commands, carried out by the context's
// ArbProgramState. Double-precision parameters are kept as floats.
#include "Common/ICD/GL/Context/GLContext.h"

// ---- Host -------------------------------------------------------------------------

ContextArbProgramState::ContextArbProgramState(GLSLProgramState* poGlsl, GLErrorRecord* poErrors)
    : ArbProgramState(poErrors), m_poGlsl(poGlsl) {
    Init(this);  // a failure shows in Allocated()
}

void ContextArbProgramState::SetActiveProgram(GLenum eTarget, GLSLProgramObject* poProgram) {
    m_poGlsl->BindProgram(eTarget, poProgram);
}

GLSLProgramObject* ContextArbProgramState::EffectiveProgram(bool bVertex) {
    return bVertex ? m_poGlsl->EffectiveVertexProgram() : m_poGlsl->EffectiveFragmentProgram();
}

void ContextArbProgramState::CodeChanged() {
    if (m_poExec == nullptr) return;
    m_poExec->Mark(kDirtyPrograms | kDirtyTexture);
    m_poExec->Texture().MarkDirty(256, true);
    m_poExec->ResetDrawEntry();
}

void ContextArbProgramState::ValueChanged() {
    if (m_poExec != nullptr) m_poExec->ResetDrawEntry();
}

void ContextArbProgramState::UploadStamps(ArbProgram& oProgram, MUINT32 (&auiStamps)[kUploadGroupCount],
                                          MUINT32 (&auiCounters)[kUploadGroupCount]) {
    static_assert(MUINT32(ChangeCounter::Count) == kUploadGroupCount);
    ProgramBinding* poBinding = nullptr;
    m_poGlsl->FindOrCreateBinding(&oProgram, &poBinding);
    for (MUINT32 i = 0; i < kUploadGroupCount; ++i) {
        // Without a binding every group is due.
        auiStamps[i] = poBinding != nullptr ? poBinding->stamps[i] : ~0u;
        auiCounters[i] = m_poExec != nullptr ? m_poExec->Counter(ChangeCounter(i)) : 0;
    }
}

void ContextArbProgramState::CommitStamps(ArbProgram& oProgram) {
    ProgramBinding* poBinding = nullptr;
    m_poGlsl->FindOrCreateBinding(&oProgram, &poBinding);
    if (poBinding == nullptr || m_poExec == nullptr) return;
    for (MUINT32 i = 0; i < kUploadGroupCount; ++i) poBinding->stamps[i] = m_poExec->Counter(ChangeCounter(i));
}

void ContextArbProgramState::ExpireStamps(ArbProgram& oProgram) {
    ProgramBinding* poBinding = nullptr;
    m_poGlsl->FindOrCreateBinding(&oProgram, &poBinding);
    if (poBinding == nullptr || m_poExec == nullptr) return;
    for (MUINT32 i = 0; i < kUploadGroupCount; ++i) poBinding->stamps[i] = m_poExec->Counter(ChangeCounter(i)) - 1;
}

ArbProgramHost* ArbProgramHostOf(GLContext* poContext) {
    if (poContext == nullptr) return nullptr;
    ContextArbProgramState& o = poContext->m_oExec.ArbProgram();
    return o.Context() == poContext ? &o : nullptr;
}

// ---- Commands ---------------------------------------------------------------------

namespace {
void ToFloats(const GLdouble* pd, GLfloat* pf) {
    for (MUINT32 i = 0; i < 4; ++i) pf[i] = GLfloat(pd[i]);
}
void ToDoubles(const GLfloat* pf, GLdouble* pd) {
    for (MUINT32 i = 0; i < 4; ++i) pd[i] = pf[i];
}
// The float query through a scratch vector, widened only when it succeeded:
// a refused query writes nothing. The first error since glGetError stays the
// one kept.
template <class Query>
void QueryAsDoubles(GLErrorRecord& oErrors, GLdouble* pd, Query query) {
    const GLErrorRecord oEarlier = oErrors;
    oErrors = GLErrorRecord{};
    GLfloat af[4] = {};
    query(pd != nullptr ? af : nullptr);
    if (pd != nullptr && !oErrors.pending) ToDoubles(af, pd);
    if (oEarlier.pending) oErrors = oEarlier;
}
}  // namespace

void GLApiExec::glBindProgramARB(GLenum target, GLuint program) { ArbProgram().BindProgram(target, program); }

void GLApiExec::glDeleteProgramsARB(GLsizei n, const GLuint* programs) { ArbProgram().DeletePrograms(n, programs); }

void GLApiExec::glGenProgramsARB(GLsizei n, GLuint* programs) { ArbProgram().GenPrograms(n, programs); }

void GLApiExec::glProgramStringARB(GLenum target, GLenum format, GLsizei len, const void* string) {
    ArbProgram().LoadProgramString(target, format, len, string);
}

void GLApiExec::glProgramEnvParameter4fvARB(GLenum target, GLuint index, const GLfloat* params) {
    ArbProgram().SetEnvParameter(target, index, params);
}
void GLApiExec::glProgramEnvParameter4fARB(GLenum target, GLuint index, GLfloat x, GLfloat y, GLfloat z, GLfloat w) {
    const GLfloat af[4] = {x, y, z, w};
    GLApiExec::glProgramEnvParameter4fvARB(target, index, af);
}
void GLApiExec::glProgramEnvParameter4dARB(GLenum target, GLuint index, GLdouble x, GLdouble y, GLdouble z,
                                           GLdouble w) {
    const GLdouble ad[4] = {x, y, z, w};
    GLApiExec::glProgramEnvParameter4dvARB(target, index, ad);
}
void GLApiExec::glProgramEnvParameter4dvARB(GLenum target, GLuint index, const GLdouble* params) {
    GLfloat af[4];
    if (params != nullptr) ToFloats(params, af);
    ArbProgram().SetEnvParameter(target, index, params != nullptr ? af : nullptr);
}

void GLApiExec::glProgramLocalParameter4fvARB(GLenum target, GLuint index, const GLfloat* params) {
    ArbProgram().SetLocalParameter(target, index, params);
}
void GLApiExec::glProgramLocalParameter4fARB(GLenum target, GLuint index, GLfloat x, GLfloat y, GLfloat z, GLfloat w) {
    const GLfloat af[4] = {x, y, z, w};
    GLApiExec::glProgramLocalParameter4fvARB(target, index, af);
}
void GLApiExec::glProgramLocalParameter4dARB(GLenum target, GLuint index, GLdouble x, GLdouble y, GLdouble z,
                                             GLdouble w) {
    const GLdouble ad[4] = {x, y, z, w};
    GLApiExec::glProgramLocalParameter4dvARB(target, index, ad);
}
void GLApiExec::glProgramLocalParameter4dvARB(GLenum target, GLuint index, const GLdouble* params) {
    GLfloat af[4];
    if (params != nullptr) ToFloats(params, af);
    ArbProgram().SetLocalParameter(target, index, params != nullptr ? af : nullptr);
}

void GLApiExec::glGetProgramEnvParameterfvARB(GLenum target, GLuint index, GLfloat* params) {
    ArbProgram().GetEnvParameter(target, index, params);
}
void GLApiExec::glGetProgramEnvParameterdvARB(GLenum target, GLuint index, GLdouble* params) {
    QueryAsDoubles(m_oErrorRecord, params, [&](GLfloat* pf) { ArbProgram().GetEnvParameter(target, index, pf); });
}
void GLApiExec::glGetProgramLocalParameterfvARB(GLenum target, GLuint index, GLfloat* params) {
    ArbProgram().GetLocalParameter(target, index, params);
}
void GLApiExec::glGetProgramLocalParameterdvARB(GLenum target, GLuint index, GLdouble* params) {
    QueryAsDoubles(m_oErrorRecord, params, [&](GLfloat* pf) { ArbProgram().GetLocalParameter(target, index, pf); });
}

void GLApiExec::glGetProgramivARB(GLenum target, GLenum pname, GLint* params) {
    ArbProgram().GetProgramiv(target, pname, params);
}
void GLApiExec::glGetProgramStringARB(GLenum target, GLenum pname, void* string) {
    ArbProgram().GetProgramString(target, pname, string);
}
