#include "Common/ICD/GL/Context/GLApiExec.h"

#include "Common/ICD/GL/API/GLCurrentRecord.h"
#include "Common/ICD/GL/API/GLDrawTable.h"
#include "Common/ICD/GL/Vertex/GlDeviceAggregate.h"

GLApiExec::GLApiExec(GLAttribSink* poSink) : m_poAttribSink(poSink) {
    m_poState = MNew<GLState>();
    ResetCapabilityJournal();
}

GLApiExec::~GLApiExec() { MDelete(m_poState); }

void GLApiExec::AttachContext(GLContext* poContext, GLCurrentRecord* poRecord, GlDeviceAggregate* poDevice) {
    m_poContext = poContext;
    m_poCurrentRecord = poRecord;
    m_poDevice = poDevice;
}

void GLApiExec::ClearDirtyState() {
    m_uiDirtyA = 0;
    m_uiDirtyB = 0;
    Lighting().m_uiDirty = 0;
    DrawBuffer().m_uiDirty = 0;
    VertexArrays().m_ucChanged = 0;
    Framebuffer().m_uiFlags = 0;
}

void GLApiExec::ResetCapabilityJournal() {
    m_ucJournalValid = 1;
    m_uiJournalCount = 0;
    for (MINT32& iEntry : m_aiJournal) iEntry = -1;
}

void GLApiExec::MarkAllDirty() {
    m_uiDirtyA = ~0u;
    Lighting().m_uiDirty = ~0u;
    DrawBuffer().m_uiDirty = ~0u;
    VertexArrays().m_ucChanged = 1;
}

bool GLApiExec::InBeginEnd() const {
    return m_poCurrentRecord != nullptr && m_poCurrentRecord->directDrawTable != nullptr &&
           m_poCurrentRecord->directDrawTable->InBeginEnd();
}

void GLApiExec::SetDirtyModeFlag(MUINT8 ucFlag) {
    if (m_ucMaterialPending == ucFlag) return;
    m_uiDirtyA |= kDirtyLighting;
    m_ucMaterialPending = ucFlag;
}

bool GLApiExec::IsSoftwareVertexPathActive() const {
    return m_poCurrentRecord != nullptr && m_poDevice != nullptr &&
           m_poCurrentRecord->baseDrawTable == m_poDevice->GetSoftwareVertexPath();
}

GLenum GLApiExec::glGetError() { return m_oErrorRecord.Take(); }

void GLApiExec::SetEdgeFlag(MUINT8 ucFlag) {
    m_ucEdgeFlag = ucFlag;
    if (ucFlag != 0 || m_ucEdgeFlagUsed != 0) return;
    m_ucEdgeFlagUsed = 1;
    GLDrawTable* poLive = m_poCurrentRecord != nullptr ? m_poCurrentRecord->drawTable : nullptr;
    if (poLive != nullptr && poLive->InBeginEnd()) poLive->ReselectEmitters();
}
