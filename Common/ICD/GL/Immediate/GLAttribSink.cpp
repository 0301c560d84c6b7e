#include "Common/ICD/GL/Immediate/GLAttribSink.h"

#include "Common/ICD/GL/Context/GLErrorRecord.h"
#include "Common/ICD/GL/NeighbourCalls.h"

namespace {
void Set4(GLfloat* v, GLfloat a, GLfloat b, GLfloat c, GLfloat d) {
    v[0] = a;
    v[1] = b;
    v[2] = c;
    v[3] = d;
}
}  // namespace

CurrentAttribRecord::CurrentAttribRecord() {
    Set4(color, 1.0f, 1.0f, 1.0f, 1.0f);
    Set4(secondaryColor, 0.0f, 0.0f, 0.0f, 0.0f);
    colorIndex = 1;
    normal[0] = normal[1] = 0.0f;
    normal[2] = 1.0f;
    for (GLfloat* t : texCoords) Set4(t, 0.0f, 0.0f, 0.0f, 1.0f);
    edgeFlag = 1;
    fogCoord = 0.0f;
    for (GLfloat* g : generic) Set4(g, 0.0f, 0.0f, 0.0f, 1.0f);
    Set4(rasterPosition, 0.0f, 0.0f, 0.0f, 1.0f);
    Set4(rasterColor, 1.0f, 1.0f, 1.0f, 1.0f);
    rasterIndex = 1;
    rasterValid = 1;
    for (GLfloat* t : rasterTexCoords) Set4(t, 0.0f, 0.0f, 0.0f, 1.0f);
    Set4(rasterEyePoint, 0.0f, 0.0f, 0.0f, 1.0f);
}

GLAttribSink::GLAttribSink(GLApiExec* poExec) : m_poExec(poExec) {
    Clear();
    FillSinkEntries<GLAttribSink>(*this);
}

void GLAttribSink::Revalidate() { NoteNeighbourCall(NeighbourCall::SinkRevalidate); }

void InvalidOperationAttribSink::Refuse() { m_poErrors->Record(glenum::INVALID_OPERATION); }
