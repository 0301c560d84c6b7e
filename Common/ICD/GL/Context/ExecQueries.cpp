// The four generic state queries.
#include "Common/ICD/GL/Context/StateQuery.h"

void GLApiExec::glGetBooleanv(GLenum pname, GLboolean* params) {
    statequery::StateQueryTemplate<GLboolean>::Get(*this, pname, params);
}
void GLApiExec::glGetDoublev(GLenum pname, GLdouble* params) {
    statequery::StateQueryTemplate<GLdouble>::Get(*this, pname, params);
}
void GLApiExec::glGetIntegerv(GLenum pname, GLint* params) {
    statequery::StateQueryTemplate<GLint>::Get(*this, pname, params);
}
void GLApiExec::glGetFloatv(GLenum pname, GLfloat* params) {
    statequery::StateQueryTemplate<GLfloat>::Get(*this, pname, params);
}
