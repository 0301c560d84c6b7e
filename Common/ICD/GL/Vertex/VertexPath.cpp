#include "Common/ICD/GL/Vertex/VertexPath.h"

#include "Common/ICD/GL/Immediate/GLAttribSink.h"
#include "Common/ICD/GL/NeighbourCalls.h"
#include "Common/ICD/GL/Vertex/GlDeviceAggregate.h"

VertexPath::~VertexPath() = default;

void VertexPath::ExecuteListNode(const MUINT32*) { m_uiDraws += 1; }
void VertexPath::Flush() { NoteNeighbourCall(NeighbourCall::PathFlush); }
void VertexPath::Validate() { NoteNeighbourCall(NeighbourCall::PathValidate); }
void VertexPath::Activate() { NoteNeighbourCall(NeighbourCall::PathActivate); }
void VertexPath::Accum() { NoteNeighbourCall(NeighbourCall::PathAccum); }

void VertexPath::BeginPrimitive(GLenum eMode) {
    if (m_ucOpen) {
        m_poExec->m_oErrorRecord.Record(glenum::INVALID_OPERATION);
        return;
    }
    if (eMode > 9) {  // past GL_POLYGON
        m_poExec->m_oErrorRecord.Record(glenum::INVALID_ENUM);
        return;
    }
    m_ucOpen = 1;
    m_eMode = eMode;
    m_poRecord->commands = m_poRecord->insidePrimitiveCommands;
}

void VertexPath::EndPrimitive() {
    if (!m_ucOpen) m_poExec->m_oErrorRecord.Record(glenum::INVALID_OPERATION);
    m_ucOpen = 0;
    m_poRecord->commands = m_poRecord->outsidePrimitiveCommands;
}

void VertexPath::InitSelection(VertexPathSelector* poSelector, GLApiExec* poExec, GLAttribSink* poSink) {
    *poSelector = VertexPathSelector{};
    poSelector->m_poExec = poExec;
    poSelector->m_poSink = poSink;
}

void VertexPath::SelectForContext(VertexPathSelector* poSelector, void* pvListCompiler, GLCurrentRecord* poRecord,
                                  GlDeviceAggregate* poDevice) {
    poSelector->m_pvListCompiler = pvListCompiler;
    poSelector->m_poRecord = poRecord;
    poSelector->m_poDevice = poDevice;
    DeriveRenderModeBits(poSelector, 255);
    ApplyRenderModeBits(poSelector);
}

MUINT32 VertexPath::DeriveRenderModeBits(VertexPathSelector* poSelector, MUINT32) {
    GLApiExec* poExec = poSelector->m_poExec;
    if (poExec->m_uiDirtyA & kDirtyRenderModeBits) {
        MUINT32 uiBits = poSelector->m_uiModeBits & ~kModeBitRenderMode;
        if (poExec->RenderMode().m_eRenderMode != glenum::RENDER) uiBits |= kModeBitRenderMode;
        poSelector->m_uiModeBits = uiBits;
    }
    return poSelector->m_uiModeBits;
}

void VertexPath::ApplyRenderModeBits(VertexPathSelector* poSelector) {
    GLCurrentRecord* poRecord = poSelector->m_poRecord;
    GlDeviceAggregate* poDevice = poSelector->m_poDevice;
    if (poRecord->directDrawTable != nullptr) poRecord->directDrawTable->Flush();
    VertexPath* poPath = poDevice->PathFor(poSelector->m_uiModeBits);
    poRecord->SetDrawTables(poPath, poDevice->FrontFor(poSelector->m_uiModeBits));
    poSelector->m_poExec->MarkAllDirty();
    poSelector->m_poSink->m_ucRevalidate = 1;
    poPath->Activate();
}

MUINT32 VertexPath::OnColorMaterialChange(GlDeviceAggregate* poDevice, GLApiExec* poExec, GLenum eFace,
                                          GLenum ePname) {
    poDevice->FinishPendingVertices(0);
    LightingState& oLighting = poExec->Lighting();
    if (eFace != glenum::FRONT || ePname != glenum::DIFFUSE || oLighting.routed) return 1;
    oLighting.routed = 1;
    oLighting.routedTarget = oLighting.front.diffuse;
    oLighting.routedFace = glenum::FRONT;
    oLighting.routedMode = glenum::DIFFUSE;
    oLighting.m_uiDirty |= 0x12;
    poExec->m_uiDirtyA |= kDirtyLighting;
    return 0;
}
