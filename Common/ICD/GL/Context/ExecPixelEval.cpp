// Pixel store, pixel transfer and pixel map commands, and the evaluator
// commands: checked and stored by their groups, nothing marked.
#include "Common/ICD/GL/Context/GLApiExec.h"
#include "Common/ICD/GL/State/GLStateConvert.h"

void GLApiExec::glPixelTransferf(GLenum pname, GLfloat param) { PixelMode().SetTransfer(pname, param); }
void GLApiExec::glPixelTransferi(GLenum pname, GLint param) { PixelMode().SetTransfer(pname, param); }
void GLApiExec::glPixelMapfv(GLenum map, GLsizei mapsize, const GLfloat* values) {
    PixelMode().SetMap(map, mapsize, values);
}
void GLApiExec::glPixelMapuiv(GLenum map, GLsizei mapsize, const GLuint* values) {
    PixelMode().SetMap(map, mapsize, values);
}
void GLApiExec::glPixelMapusv(GLenum map, GLsizei mapsize, const GLushort* values) {
    PixelMode().SetMap(map, mapsize, values);
}
void GLApiExec::glPixelZoom(GLfloat xfactor, GLfloat yfactor) { PixelMode().SetZoom(xfactor, yfactor); }
void GLApiExec::glPixelStorei(GLenum pname, GLint param) { PixelStore().Set(pname, param); }
void GLApiExec::glPixelStoref(GLenum pname, GLfloat param) { PixelStore().Set(pname, TruncateToInt(param)); }

void GLApiExec::glMap1f(GLenum target, GLfloat u1, GLfloat u2, GLint stride, GLint order, const GLfloat* points) {
    Evaluator().Map1(target, u1, u2, stride, order, points);
}
void GLApiExec::glMap1d(GLenum target, GLdouble u1, GLdouble u2, GLint stride, GLint order, const GLdouble* points) {
    Evaluator().Map1(target, u1, u2, stride, order, points);
}
void GLApiExec::glMap2f(GLenum target, GLfloat u1, GLfloat u2, GLint ustride, GLint uorder, GLfloat v1, GLfloat v2,
                        GLint vstride, GLint vorder, const GLfloat* points) {
    Evaluator().Map2(target, u1, u2, ustride, uorder, v1, v2, vstride, vorder, points);
}
void GLApiExec::glMap2d(GLenum target, GLdouble u1, GLdouble u2, GLint ustride, GLint uorder, GLdouble v1, GLdouble v2,
                        GLint vstride, GLint vorder, const GLdouble* points) {
    Evaluator().Map2(target, u1, u2, ustride, uorder, v1, v2, vstride, vorder, points);
}
void GLApiExec::glMapGrid1f(GLint un, GLfloat u1, GLfloat u2) { Evaluator().MapGrid1(un, u1, u2); }
void GLApiExec::glMapGrid1d(GLint un, GLdouble u1, GLdouble u2) {
    Evaluator().MapGrid1(un, static_cast<GLfloat>(u1), static_cast<GLfloat>(u2));
}
void GLApiExec::glMapGrid2f(GLint un, GLfloat u1, GLfloat u2, GLint vn, GLfloat v1, GLfloat v2) {
    Evaluator().MapGrid2(un, u1, u2, vn, v1, v2);
}
void GLApiExec::glMapGrid2d(GLint un, GLdouble u1, GLdouble u2, GLint vn, GLdouble v1, GLdouble v2) {
    Evaluator().MapGrid2(un, static_cast<GLfloat>(u1), static_cast<GLfloat>(u2), vn, static_cast<GLfloat>(v1),
                         static_cast<GLfloat>(v2));
}
