// The matrix commands: each changes the current matrix of TransformState,
// notes the change in the group's dirty words and marks the transform area.
#include "Common/ICD/GL/Context/GLApiExec.h"

namespace {

// The transpose of a row-major array as a column-major matrix.
template <class T>
GLMatrix4 TransposeOf(const T* pValues) {
    GLMatrix4 m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) m[4 * c + r] = static_cast<GLfloat>(pValues[4 * r + c]);
    return m;
}

GLMatrix4 TranslationOf(GLfloat x, GLfloat y, GLfloat z) {
    GLMatrix4 m;
    m.SetIdentity();
    m[12] = x;
    m[13] = y;
    m[14] = z;
    return m;
}

GLMatrix4 ScalingOf(GLfloat x, GLfloat y, GLfloat z) {
    GLMatrix4 m;
    m.SetIdentity();
    m[0] = x;
    m[5] = y;
    m[10] = z;
    return m;
}

void MarkTransform(GLApiExec& e) { e.MarkAndCount(kDirtyTransform, ChangeCounter::Transform); }

// The current matrix changed: its bit in the group's dirty words, the area marked.
void MatrixChanged(GLApiExec& e) {
    e.Transform().NoteCurrentMatrixChange();
    MarkTransform(e);
}

}  // namespace

void GLApiExec::glMatrixMode(GLenum mode) { Transform().SetMatrixMode(mode); }

void GLApiExec::glLoadMatrixf(const GLfloat* m) {
    Transform().CurrentMatrix().SetFromFloats(m);
    MatrixChanged(*this);
}

void GLApiExec::glLoadMatrixd(const GLdouble* m) {
    Transform().CurrentMatrix().SetFromDoubles(m);
    MatrixChanged(*this);
}

void GLApiExec::glMultMatrixf(const GLfloat* m) {
    Transform().CurrentMatrix().MultiplyByFloats(m);
    MatrixChanged(*this);
}

void GLApiExec::glMultMatrixd(const GLdouble* m) {
    Transform().CurrentMatrix().MultiplyByDoubles(m);
    MatrixChanged(*this);
}

void GLApiExec::glLoadIdentity() {
    Transform().LoadIdentity();
    MarkTransform(*this);
}

void GLApiExec::glRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z) {
    Transform().Rotatef(angle, x, y, z);
    MarkTransform(*this);
}

void GLApiExec::glRotated(GLdouble angle, GLdouble x, GLdouble y, GLdouble z) {
    Transform().Rotated(angle, x, y, z);
    MarkTransform(*this);
}

void GLApiExec::glTranslatef(GLfloat x, GLfloat y, GLfloat z) {
    Transform().CurrentMatrix().MultiplyInPlace(TranslationOf(x, y, z));
    MatrixChanged(*this);
}

void GLApiExec::glTranslated(GLdouble x, GLdouble y, GLdouble z) {
    glTranslatef(static_cast<GLfloat>(x), static_cast<GLfloat>(y), static_cast<GLfloat>(z));
}

void GLApiExec::glScalef(GLfloat x, GLfloat y, GLfloat z) {
    Transform().CurrentMatrix().MultiplyInPlace(ScalingOf(x, y, z));
    MatrixChanged(*this);
}

void GLApiExec::glScaled(GLdouble x, GLdouble y, GLdouble z) {
    glScalef(static_cast<GLfloat>(x), static_cast<GLfloat>(y), static_cast<GLfloat>(z));
}

void GLApiExec::glFrustum(GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f) {
    Transform().Frustum(l, r, b, t, n, f);
    MarkTransform(*this);
}

void GLApiExec::glOrtho(GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f) {
    Transform().Ortho(l, r, b, t, n, f);
    MarkTransform(*this);
}

void GLApiExec::glPushMatrix() { Transform().PushMatrix(); }

void GLApiExec::glPopMatrix() {
    Transform().PopMatrix();
    MarkTransform(*this);
}

void GLApiExec::glClipPlane(GLenum plane, const GLdouble* equation) {
    Transform().SetClipPlane(plane, equation);
    MarkTransform(*this);
}

void GLApiExec::glLoadTransposeMatrixf(const GLfloat* m) {
    Transform().CurrentMatrix() = TransposeOf(m);
    MatrixChanged(*this);
}

void GLApiExec::glLoadTransposeMatrixd(const GLdouble* m) {
    Transform().CurrentMatrix() = TransposeOf(m);
    MatrixChanged(*this);
}

void GLApiExec::glMultTransposeMatrixf(const GLfloat* m) {
    Transform().CurrentMatrix().MultiplyInPlace(TransposeOf(m));
    MatrixChanged(*this);
}

void GLApiExec::glMultTransposeMatrixd(const GLdouble* m) {
    Transform().CurrentMatrix().MultiplyInPlace(TransposeOf(m));
    MatrixChanged(*this);
}
