// Rasterization, fog and hint commands.
#include "Common/ICD/GL/Context/GLApiExec.h"

void GLApiExec::glCullFace(GLenum mode) {
    if (mode != glenum::FRONT && mode != glenum::BACK && mode != glenum::FRONT_AND_BACK) {
        m_oErrorRecord.Record(glenum::INVALID_ENUM);
        return;
    }
    if (Polygon().cullFaceMode == mode) return;
    Polygon().cullFaceMode = mode;
    Mark(kDirtyPolygon);
}

void GLApiExec::glFrontFace(GLenum mode) {
    if (mode != glenum::CW && mode != glenum::CCW) {
        m_oErrorRecord.Record(glenum::INVALID_ENUM);
        return;
    }
    if (Polygon().frontFace == mode) return;
    Polygon().frontFace = mode;
    MarkAndCount(kDirtyPolygon, ChangeCounter::FrontFace);
}

void GLApiExec::glPolygonMode(GLenum face, GLenum mode) {
    if (Polygon().SetPolygonMode(face, mode)) Mark(kDirtyPolygon);
}

void GLApiExec::glPolygonOffset(GLfloat factor, GLfloat units) {
    Polygon().SetPolygonOffset(factor, units);
    Mark(kDirtyPolygon);
}

void GLApiExec::glFogf(GLenum pname, GLfloat param) {
    Fog().SetFogf(pname, param);
    Mark(kDirtyFog);
}

void GLApiExec::glFogfv(GLenum pname, const GLfloat* params) {
    Fog().SetFogfv(pname, params);
    Mark(kDirtyFog);
}

void GLApiExec::glFogi(GLenum pname, GLint param) {
    Fog().SetFogi(pname, param);
    Mark(kDirtyFog);
}

void GLApiExec::glFogiv(GLenum pname, const GLint* params) {
    Fog().SetFogiv(pname, params);
    Mark(kDirtyFog);
}

void GLApiExec::glHint(GLenum target, GLenum mode) { Hint().SetHint(target, mode); }

void GLApiExec::glLineWidth(GLfloat width) {
    if (width == Line().width) return;
    if (Line().SetLineWidth(width)) Mark(kDirtyLine);
}

void GLApiExec::glLineStipple(GLint factor, GLushort pattern) {
    if (Line().SetLineStipple(factor, pattern)) Mark(kDirtyLine);
}

void GLApiExec::glPointSize(GLfloat size) {
    if (size == Point().size) return;
    if (size > 0.0f)
        Point().size = size;
    else
        m_oErrorRecord.Record(glenum::INVALID_VALUE);
    MarkAndCount(kDirtyPoint, ChangeCounter::Point);
}

void GLApiExec::glPolygonStipple(const GLubyte* mask) {
    const bool bChanged = Stipple().SetPattern(mask);
    MUINT32 uiAreas = bChanged ? MUINT32{kDirtyPolygon} : 0u;
    if (Stipple().m_uiClass != kStippleAllSet) uiAreas |= kDirtyStipple;
    Mark(uiAreas);
}

void GLApiExec::glPointParameterf(GLenum pname, GLfloat param) {
    Point().SetParameterf(pname, param);
    MarkAndCount(kDirtyPoint, ChangeCounter::Point);
}

void GLApiExec::glPointParameterfv(GLenum pname, const GLfloat* params) {
    Point().SetParameterfv(pname, params);
    MarkAndCount(kDirtyPoint, ChangeCounter::Point);
}
