#include "Common/ICD/GL/HwBackEnd/GLDrawFront.h"

#include "Common/ICD/GL/Immediate/GLAttribSink.h"
#include "Common/ICD/GL/Vertex/GlDeviceAggregate.h"

GLDrawFront::~GLDrawFront() = default;

void GLDrawFront::Prepare() {
    MUINT32 uiModeBits = VertexPath::DeriveRenderModeBits(selector, modeWord);
    if (selector->m_poDevice->FrontFor(uiModeBits) != this) {
        VertexPath::ApplyRenderModeBits(selector);
        return;
    }
    record->directDrawTable->Flush();
    emitter->ValidateAndEmitState();
    // These paths read the current attributes themselves: the sink only stores.
    if (sink->m_ucRevalidate) {
        sink->ResetForGenericPath();
        sink->m_ucRevalidate = 0;
    }
    InstallValidatedPath(record, apiExec);
}
