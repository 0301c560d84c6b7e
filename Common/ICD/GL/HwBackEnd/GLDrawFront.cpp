#include "Common/ICD/GL/HwBackEnd/GLDrawFront.h"

#include <bit>

#include "Common/ICD/GL/Immediate/GLAttribSink.h"
#include "Common/ICD/GL/Vertex/GlDeviceAggregate.h"

namespace {
constexpr MUINT32 kEsLineWidth = 20;
}  // namespace

GLDrawFront::~GLDrawFront() = default;

void GLDrawFront::Prepare() {
    MUINT32 uiModeBits = VertexPath::DeriveRenderModeBits(selector, modeWord);
    if (selector->m_poDevice->FrontFor(uiModeBits) != this) {
        VertexPath::ApplyRenderModeBits(selector);
        return;
    }
    record->directDrawTable->Flush();
    apiExec->VertexArrays().UpdateChangedFlags();
    apiExec->Texture().CheckUnitEnableChange();
    if (apiExec->m_uiDirtyA & kDirtyLine) {
        const GLfloat fWidth =
            apiExec->FragShader().m_ucEnabled ? 1.0f : static_cast<GLfloat>(apiExec->Line().roundedWidth);
        emitter->WriteExtendedState(kEsLineWidth, std::bit_cast<MUINT32>(fWidth));
    }
    emitter->ValidateAndEmitState();
    // The processed triangles are culled by the board as GL's state says:
    // without this the board keeps whatever cull mode it had, its own
    // initial one in a context whose first draws come this way. They are
    // filled: the path drew each polygon in its polygon mode already, and a
    // mode of points or lines on the board would take the lines and points
    // it draws for a point pass (their colours flat).
    if (apiExec->m_uiDirtyA & kDirtyPolygon) emitter->EmitCullAndFill(true);
    // The processed vertices go through no vertex shader: a GLSL or ARB
    // vertex program whose draws came just before leaves its shader bound
    // on the board, and lines and points drawn next would pass through it.
    emitter->EmitFixedFunctionVertexProgram();
    // These paths read the current attributes themselves: the sink only stores.
    if (sink->m_ucRevalidate) {
        sink->ResetForGenericPath();
        sink->m_ucRevalidate = 0;
    }
    InstallValidatedPath(record, apiExec);
}
