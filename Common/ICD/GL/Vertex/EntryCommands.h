// glRect and the evaluator mesh and point commands expressed through a draw
// table's own glBegin, glVertex2f, glEvalCoord1f, glEvalCoord2f and glEnd
// entries: the hardware path and the generic path (which replaces the
// coordinate entries) draw them with whatever those entries do.
#pragma once

#include "Common/ICD/GL/API/GLTypes.h"
#include "core/runtime/MTypes.h"

class GLApiExec;
class GLDrawTable;

namespace entrycommands {

// GL_QUADS with the corners (x1, y1), (x2, y1), (x2, y2), (x1, y2); inside
// glBegin/glEnd GL_INVALID_OPERATION (in poExec's record) and nothing more.
void Rect(GLDrawTable* poTable, GLApiExec* poExec, GLfloat x1, GLfloat y1, GLfloat x2, GLfloat y2);
template <class T>
void Rect(GLDrawTable* poTable, GLApiExec* poExec, T x1, T y1, T x2, T y2) {
    Rect(poTable, poExec, static_cast<GLfloat>(x1), static_cast<GLfloat>(y1), static_cast<GLfloat>(x2),
         static_cast<GLfloat>(y2));
}
template <class T>
void Rect(GLDrawTable* poTable, GLApiExec* poExec, const T* v1, const T* v2) {
    Rect(poTable, poExec, static_cast<GLfloat>(v1[0]), static_cast<GLfloat>(v1[1]), static_cast<GLfloat>(v2[0]),
         static_cast<GLfloat>(v2[1]));
}
// bOpen: inside glBegin/glEnd (the meshes are refused there, the points
// draw only there).
void EvalMesh1(GLDrawTable* poTable, GLApiExec& roExec, bool bOpen, GLenum eMode, GLint i1, GLint i2);
void EvalMesh2(GLDrawTable* poTable, GLApiExec& roExec, bool bOpen, GLenum eMode, GLint i1, GLint i2, GLint j1,
               GLint j2);
void EvalPoint1(GLDrawTable* poTable, GLApiExec& roExec, bool bOpen, GLint i);
void EvalPoint2(GLDrawTable* poTable, GLApiExec& roExec, bool bOpen, GLint i, GLint j);

}  // namespace entrycommands
