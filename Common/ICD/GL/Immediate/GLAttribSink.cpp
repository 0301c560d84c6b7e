#include "Common/ICD/GL/Immediate/GLAttribSink.h"

#include "Common/ICD/GL/NeighbourCalls.h"

GLAttribSink::GLAttribSink(GLApiExec* poExec) : m_poExec(poExec) {
    Clear();
    FillSinkEntries<GLAttribSink>(*this);
}

void GLAttribSink::Revalidate() { NoteNeighbourCall(NeighbourCall::SinkRevalidate); }
