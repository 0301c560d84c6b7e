// The vendor fragment-shader commands of the executing command set: those
// taken outside a recording reach the context's fragment-shader state; the
// ones that change it mark the fragment-shader area.
#include "Common/ICD/GL/API/GLCurrentRecord.h"
#include "Common/ICD/GL/Context/GLApiExec.h"

// Nothing is marked here: the dirty bits, the capability journal and the live draw table stay as
// they were, unlike after the delete below.
GLuint GLApiExec::glGenFragShadersQEL(GLuint range) { return FragShader().GenFragShaders(range); }

void GLApiExec::glDeleteFragShadersQEL(GLuint id, GLuint range) {
    FragShader().DeleteFragShaders(id, range);
    // The outcome of the call is not looked at, so a range that deletes nothing still sends the
    // next draw through validation.
    Mark(kDirtyFragShader);
}

void GLApiExec::glBeginFragShaderQEL() {
    FragShader().BeginFragShader();
    Mark(kDirtyFragShader);
}

GLboolean GLApiExec::glIsFragShaderQEL(GLuint id) { return FragShader().IsFragShader(id); }

// Each use defines a getter and a setter. The suffix goes into both names, and the pointer type
// selects the GetInvariant or SetInvariant that is called: b with GLboolean gives
// glGetFragProcInvariantbvQEL and glSetFragProcInvariantbvQEL. Only the setter marks, since a read
// leaves nothing to emit.
#define R7V_FRAG_INVARIANT_ACCESS(Suffix, Type)                                          \
    void GLApiExec::glGetFragProcInvariant##Suffix##vQEL(GLuint id, Type* value) {       \
        FragShader().GetInvariant(id, value);                                            \
    }                                                                                    \
    void GLApiExec::glSetFragProcInvariant##Suffix##vQEL(GLuint id, const Type* value) { \
        FragShader().SetInvariant(id, value);                                            \
        Mark(kDirtyFragShader);                                                          \
    }
R7V_FRAG_INVARIANT_ACCESS(b, GLboolean)
R7V_FRAG_INVARIANT_ACCESS(s, GLshort)
R7V_FRAG_INVARIANT_ACCESS(i, GLint)
R7V_FRAG_INVARIANT_ACCESS(f, GLfloat)
R7V_FRAG_INVARIANT_ACCESS(d, GLdouble)
#undef R7V_FRAG_INVARIANT_ACCESS

void GLApiExec::glGetTexAddressParamfvQEL(GLuint unit, GLenum pname, GLfloat* params) {
    FragShader().GetTexAddressParamfv(unit, pname, params);
}

void GLApiExec::glGetTexAddressParamuivQEL(GLuint unit, GLenum pname, GLuint* params) {
    FragShader().GetTexAddressParamuiv(unit, pname, params);
}
