#include "Common/ICD/GL/API/HwDrawFront.h"

#include "Common/ICD/GL/HwBackEnd/GLHwStateEmitter.h"
#include "Common/ICD/GL/Immediate/GLAttribSink.h"
#include "Common/ICD/GL/Vertex/VertexPath.h"

HwDrawFront::~HwDrawFront() = default;

void HwDrawFront::EmitRenderTargets() { emitter->EmitRenderTargets(); }

void HwDrawFront::Prepare() {
    if (VertexPath::DeriveRenderModeBits(selector, modeWord) != 0) {
        // Another path: its front becomes the live table and prepares in its own way.
        VertexPath::ApplyRenderModeBits(selector);
        return;
    }
    record->directDrawTable->Flush();
    apiExec->VertexArrays().UpdateChangedFlags();
    apiExec->Texture().CheckUnitEnableChange();
    emitter->ValidateAndEmitState();
    emitter->EmitFixedFunctionVertexState();
    emitter->EmitPrograms();
    emitter->EmitProgramConstants();
    if (sink->m_ucRevalidate) {
        sink->Revalidate();
        sink->m_ucRevalidate = 0;
    }
    InstallValidatedPath(record, apiExec);
}
