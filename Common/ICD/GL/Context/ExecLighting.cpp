// Lighting, material and shading commands.
#include "Common/ICD/GL/Context/GLApiExec.h"

namespace {
void MarkLighting(GLApiExec& e) { e.MarkAndCount(kDirtyLighting, ChangeCounter::Lighting); }
}  // namespace

void GLApiExec::glColorMaterial(GLenum face, GLenum mode) {
    // The colour current now stays in the material that tracked it.
    Lighting().ApplyColorMaterial();
    Lighting().SetColorMaterial(face, mode);
    MarkLighting(*this);
}

void GLApiExec::glLightf(GLenum light, GLenum pname, GLfloat param) {
    Lighting().SetLightf(light, pname, param);
    MarkLighting(*this);
}

void GLApiExec::glLightfv(GLenum light, GLenum pname, const GLfloat* params) {
    Lighting().SetLightfv(light, pname, params);
    MarkLighting(*this);
}

void GLApiExec::glLighti(GLenum light, GLenum pname, GLint param) {
    Lighting().SetLighti(light, pname, param);
    MarkLighting(*this);
}

void GLApiExec::glLightiv(GLenum light, GLenum pname, const GLint* params) {
    Lighting().SetLightiv(light, pname, params);
    MarkLighting(*this);
}

void GLApiExec::glLightModelf(GLenum pname, GLfloat param) {
    if (Lighting().SetLightModelf(pname, param)) MarkLighting(*this);
}

void GLApiExec::glLightModelfv(GLenum pname, const GLfloat* params) {
    if (Lighting().SetLightModelfv(pname, params)) MarkLighting(*this);
}

void GLApiExec::glLightModeli(GLenum pname, GLint param) {
    if (Lighting().SetLightModeli(pname, param)) MarkLighting(*this);
}

void GLApiExec::glLightModeliv(GLenum pname, const GLint* params) {
    if (Lighting().SetLightModeliv(pname, params)) MarkLighting(*this);
}

void GLApiExec::glMaterialf(GLenum face, GLenum pname, GLfloat param) {
    Lighting().SetMaterialf(face, pname, param);
    MarkLighting(*this);
}

void GLApiExec::glMaterialfv(GLenum face, GLenum pname, const GLfloat* params) {
    Lighting().SetMaterialfv(face, pname, params);
    MarkLighting(*this);
}

void GLApiExec::glMateriali(GLenum face, GLenum pname, GLint param) {
    Lighting().SetMateriali(face, pname, param);
    MarkLighting(*this);
}

void GLApiExec::glMaterialiv(GLenum face, GLenum pname, const GLint* params) {
    Lighting().SetMaterialiv(face, pname, params);
    MarkLighting(*this);
}

void GLApiExec::glShadeModel(GLenum mode) {
    if (Lighting().SetShadeModel(mode)) Mark(kDirtyLighting);
}
