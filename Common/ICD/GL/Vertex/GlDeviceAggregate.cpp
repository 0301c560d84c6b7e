#include "Common/ICD/GL/Vertex/GlDeviceAggregate.h"

#include "Common/ICD/GL/NeighbourCalls.h"

GlDeviceAggregate::GlDeviceAggregate(GLApiExec* poExec, GLAttribSink* poSink, GLHwStateEmitter* poEmitter,
                                     VertexPathSelector* poSelector)
    : m_oHardwarePath(VertexPath::Kind::Hardware),
      m_oGenericPath(VertexPath::Kind::Generic),
      m_oSoftwarePath(VertexPath::Kind::Software),
      m_oNullDrawTable(poExec),
      m_oInvalidOperationDrawTable(&poExec->m_oErrorRecord),
      m_oHwDrawFront(poExec, poSink, poEmitter, poSelector),
      m_oGenericDrawFront(poExec, poSink, poEmitter, poSelector),
      m_oSoftwareDrawFront(poExec, poSink, poEmitter, poSelector),
      m_oCallForwarder(poExec, this) {}

void GlDeviceAggregate::Attach(GLContext*, GLCurrentRecord* poRecord) {
    GLApiExec* poExec = m_oHwDrawFront.apiExec;
    m_oHardwarePath.Bind(poExec, poRecord);
    m_oHardwarePath.AttachSink(m_oHwDrawFront.sink);
    m_oGenericPath.Bind(poExec, poRecord);
    m_oSoftwarePath.Bind(poExec, poRecord);
    m_oHwDrawFront.Bind(poRecord);
    m_oGenericDrawFront.Bind(poRecord);
    m_oSoftwareDrawFront.Bind(poRecord);
    m_oCallForwarder.Bind(poRecord);
}

void GlDeviceAggregate::FinishPendingVertices(MUINT8) { NoteNeighbourCall(NeighbourCall::FinishPendingVertices); }

MUINT32 GlDeviceAggregate::Flush() {
    NoteNeighbourCall(NeighbourCall::DeviceFlush);
    return 0;
}

void GlDeviceAggregate::BindShadowContext(MUINT32) { NoteNeighbourCall(NeighbourCall::BindShadowContext); }

VertexPath* GlDeviceAggregate::PathFor(MUINT32 uiModeBits) {
    if (uiModeBits == 0) return &m_oHardwarePath;
    if (uiModeBits == kModeBitGeneric) return &m_oGenericPath;
    return &m_oSoftwarePath;
}

GLDrawTable* GlDeviceAggregate::FrontFor(MUINT32 uiModeBits) {
    if (uiModeBits == 0) return &m_oHwDrawFront;
    if (uiModeBits == kModeBitGeneric) return &m_oGenericDrawFront;
    return &m_oSoftwareDrawFront;
}
