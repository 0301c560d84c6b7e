#include "Common/ICD/GL/Vertex/GenericPathDrawTable.h"

#include "Common/ICD/GL/HwBackEnd/GLHwStateEmitter.h"
#include "Common/ICD/GL/Immediate/GLAttribSink.h"
#include "Common/ICD/GL/Vertex/GlDeviceAggregate.h"

GenericPathDrawTable::~GenericPathDrawTable() = default;

void GenericPathDrawTable::EmitRenderTargets() { emitter->EmitRenderTargets(); }

void GenericPathDrawTable::Prepare() {
    if (VertexPath::DeriveRenderModeBits(selector, modeWord) != kModeBitGeneric) {
        // Another path is called for: its front becomes the live table.
        VertexPath::ApplyRenderModeBits(selector);
        return;
    }
    record->directDrawTable->Flush();
    apiExec->VertexArrays().UpdateChangedFlags();
    apiExec->Texture().CheckUnitEnableChange();
    emitter->ValidateAndEmitState();
    // The state that follows the vertex stage's output: clip planes (under a
    // GLSL vertex shader only when it writes a clip vertex), polygon offset,
    // cull and fill, the depth range and the line width. Without it a
    // context whose first draws take this path sends no depth range, and
    // every vertex lands at window depth 0.
    emitter->EmitVertexProgramRasterState();
    emitter->EmitPrograms();
    emitter->EmitProgramConstants();
    // The generic path reads the current attributes itself: the sink only stores.
    if (sink->m_ucRevalidate) {
        sink->ResetForGenericPath();
        sink->m_ucRevalidate = 0;
    }
    InstallValidatedPath(record, apiExec);
}
