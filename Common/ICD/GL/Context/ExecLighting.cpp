// Lighting, material and shading commands.
#include "Common/ICD/GL/Context/GLApiExec.h"
#include "Common/ICD/GL/Vertex/GenericVertexPath.h"
#include "Common/ICD/GL/Vertex/GlDeviceAggregate.h"
#include "Common/ICD/GL/Vertex/SoftwareVertexPath.h"

namespace {
void MarkLighting(GLApiExec& e) { e.MarkAndCount(kDirtyLighting, ChangeCounter::Lighting); }
// A material change reaches an open primitive of the software vertex path
// (the fixed-function hardware path finishes its primitive before the
// change, or carries it on the vertices). Inside a primitive of the
// generic path the change waits for glEnd: the program's uniforms cannot
// change under the vertices still pending in the vertex buffer (those of
// earlier primitives too), which the path cannot send before its primitive
// is complete.
void MarkMaterial(GLApiExec& e) {
    if (e.IsGenericVertexPathActive()) {
        GenericVertexPath* poGeneric = e.m_poDevice->GetGenericVertexPath();
        if (poGeneric->InBeginEnd()) {
            e.CountChange(ChangeCounter::Lighting);
            poGeneric->HoldStateChangeUntilEnd(kDirtyLighting);
            return;
        }
    }
    MarkLighting(e);
    if (e.IsSoftwareVertexPathActive()) e.m_poDevice->GetSoftwareVertexPath()->TakeMaterialChange();
}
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
    MarkMaterial(*this);
}

void GLApiExec::glMaterialfv(GLenum face, GLenum pname, const GLfloat* params) {
    Lighting().SetMaterialfv(face, pname, params);
    MarkMaterial(*this);
}

void GLApiExec::glMateriali(GLenum face, GLenum pname, GLint param) {
    Lighting().SetMateriali(face, pname, param);
    MarkMaterial(*this);
}

void GLApiExec::glMaterialiv(GLenum face, GLenum pname, const GLint* params) {
    Lighting().SetMaterialiv(face, pname, params);
    MarkMaterial(*this);
}

void GLApiExec::glShadeModel(GLenum mode) {
    if (Lighting().SetShadeModel(mode)) Mark(kDirtyLighting);
}
