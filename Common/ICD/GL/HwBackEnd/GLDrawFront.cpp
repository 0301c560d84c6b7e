#include "Common/ICD/GL/HwBackEnd/GLDrawFront.h"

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
    InstallValidatedPath(record, apiExec);
}
