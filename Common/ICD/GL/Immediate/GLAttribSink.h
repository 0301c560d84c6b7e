// GLAttribSink: the immediate-mode attribute sink of a context. Its table is
// what the attribute entry points call while the context is current outside
// of a display-list compile. Until immediate mode is built its handlers
// ignore the attributes; the revalidation flag and Revalidate are the parts
// the draw fronts use.
#pragma once

#include "Common/ICD/GL/Immediate/AttributeSinkTable.h"

class GLApiExec;

class GLAttribSink : public AttributeSinkTable {
public:
    explicit GLAttribSink(GLApiExec* poExec);

    template <class... A>
    void Handle(A...) {}

    // Re-installs the vertex emit entry of the selected vertex path and
    // resets the per-unit texture-coordinate selectors.
    void Revalidate();

    GLApiExec* m_poExec;
    // Set whenever a vertex path is selected; the hardware front revalidates
    // the sink once and clears it.
    MUINT8 m_ucRevalidate = 0;
};
