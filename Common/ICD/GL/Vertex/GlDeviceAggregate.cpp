#include "Common/ICD/GL/Vertex/GlDeviceAggregate.h"

#include "Common/ICD/GL/Context/GLContext.h"
#include "Common/ICD/GL/NeighbourCalls.h"
#include "Common/ICD/OS/Vista/WGLICDLink.h"
#include "Common/ICD/OS/WDDM/GLDeviceRecordLink.h"

GlDeviceAggregate::GlDeviceAggregate(GLApiExec* poExec, GLAttribSink* poSink, GLHwStateEmitter* poEmitter,
                                     VertexPathSelector* poSelector)
    : m_oHardwarePath(VertexPath::Kind::Hardware),
      m_oGenericPath(VertexPath::Kind::Generic),
      m_oSoftwarePath(poExec, poSink),
      m_oNullDrawTable(poExec),
      m_oInvalidOperationDrawTable(&poExec->m_oErrorRecord),
      m_oHwDrawFront(poExec, poSink, poEmitter, poSelector),
      m_oGenericDrawFront(poExec, poSink, poEmitter, poSelector),
      m_oSoftwareDrawFront(poExec, poSink, poEmitter, poSelector),
      m_oCallForwarder(poExec, this) {}

GlDeviceAggregate::~GlDeviceAggregate() {
    m_oHwState.Bind(nullptr, nullptr);
    DeleteLinkDeviceRecord(m_poCoreRecord, WGLICDLink::Instance().CoreLink());
}

bool GlDeviceAggregate::ConnectCore() {
    GLCoreLink* poLink = WGLICDLink::Instance().CoreLink();
    if (m_poCoreRecord != nullptr) {
        if (LinkOfRecord(m_poCoreRecord) == poLink) return true;
        // The link changed under the device: the old record goes with it.
        m_oHwState.Bind(nullptr, nullptr);
        DeleteLinkDeviceRecord(m_poCoreRecord, poLink);
        m_poCoreRecord = nullptr;
    }
    m_poCoreRecord = NewLinkDeviceRecord(poLink);
    if (m_poCoreRecord == nullptr) return false;
    m_oHwState.Bind(LinkMainContext(m_poCoreRecord), LinkAuxContext(m_poCoreRecord));
    return true;
}

void GlDeviceAggregate::Attach(GLContext* poContext, GLCurrentRecord* poRecord) {
    m_poContext = poContext;
    GLApiExec* poExec = m_oHwDrawFront.apiExec;
    m_oHardwarePath.Bind(poExec, poRecord);
    m_oHardwarePath.AttachSink(m_oHwDrawFront.sink);
    m_oGenericPath.Bind(poExec, poRecord);
    m_oSoftwarePath.Bind(poRecord);
    m_oHwDrawFront.Bind(poRecord);
    m_oGenericDrawFront.Bind(poRecord);
    m_oSoftwareDrawFront.Bind(poRecord);
    m_oCallForwarder.Bind(poRecord);
}

void GlDeviceAggregate::FinishPendingVertices(MUINT8 ucFlag) {
    NoteNeighbourCall(NeighbourCall::FinishPendingVertices);
    // A path building into a vertex buffer sends what it holds (inside a
    // primitive: what is complete, the rest carried into the next layout).
    if (m_oHardwarePath.AttachedVertexBuffer() != nullptr) m_oHardwarePath.FlushVertices(ucFlag);
}

MUINT32 GlDeviceAggregate::Flush() {
    NoteNeighbourCall(NeighbourCall::DeviceFlush);
    DeviceLockGuard oLock(this, 14);
    QueryState* poQueries = m_poContext != nullptr ? &m_poContext->m_oExec.Query() : nullptr;
    const bool bWaiting = poQueries != nullptr && poQueries->HasWaiting();
    if (bWaiting) CollectQueryResults();
    IGLCoreLink* poLink = WGLICDLink::Instance().Device();
    const MUINT32 uiStatus = poLink != nullptr ? poLink->Submit() : 0;
    if (uiStatus == 0 && bWaiting) poQueries->ReportReadback();
    return uiStatus;
}

void GlDeviceAggregate::Reset() { m_oRenderContext = GlRenderContext(); }

void GlDeviceAggregate::ShareWith(GLContext*) {}

namespace {
template <class F>
void WithLink(F f) {
    if (IGLCoreLink* poLink = WGLICDLink::Instance().Device()) f(poLink);
}
}  // namespace

void GlDeviceAggregate::CreateHwQuery(MUINT32 uiHandle) {
    WithLink([&](IGLCoreLink* poLink) { poLink->CreateHwQuery(uiHandle, 9); });
}
void GlDeviceAggregate::BeginHwQuery(MUINT32 uiHandle) {
    WithLink([&](IGLCoreLink* poLink) { poLink->BeginHwQuery(uiHandle); });
}
void GlDeviceAggregate::EndHwQuery(MUINT32 uiHandle) {
    WithLink([&](IGLCoreLink* poLink) { poLink->EndHwQuery(uiHandle); });
}
void GlDeviceAggregate::DeleteHwQuery(MUINT32 uiHandle) {
    WithLink([&](IGLCoreLink* poLink) { poLink->DeleteHwQuery(uiHandle); });
}

void GlDeviceAggregate::CollectQueryResults() {
    QueryState& oQueries = m_poContext->m_oExec.Query();
    MUINT32* puiArea = oQueries.m_puiReadback;
    IGLCoreLink* poLink = WGLICDLink::Instance().Device();
    if (puiArea == nullptr || poLink == nullptr) return;
    puiArea[0] = 0;
    // Entries of 64 bytes after the count until the used part plus 8 reaches 500 bytes.
    constexpr MUINT32 kEntryBytes = kReadbackEntryWords * 4;
    const MUINT32 uiContextId = m_poContext->m_oBinding.m_uiContextId;
    MUINT32 uiUsed = 4;
    FinishedQuery oFinished;
    while (uiUsed + 8 < 500 && poLink->FinishedQueries(uiContextId, &oFinished, 1) == 1) {
        if (!oQueries.m_oHandles.Contains(oFinished.handle)) continue;
        MUINT32* puiEntry = puiArea + 1 + puiArea[0] * kReadbackEntryWords;
        for (MUINT32 w = 0; w < kReadbackEntryWords; ++w) puiEntry[w] = 0;
        puiEntry[0] = oFinished.handle;
        puiEntry[1] = oFinished.samples;
        puiArea[0] += 1;
        uiUsed += kEntryBytes;
    }
}

void GlDeviceAggregate::Clear(const GLClearRequest& oRequest) {
    WithLink([&](IGLCoreLink* poLink) { poLink->Clear(&m_oRenderContext, oRequest); });
}

void GlDeviceAggregate::SetTextureClearValue(MUINT32 uiHandle, MUINT32 uiValue) {
    WithLink([&](IGLCoreLink* poLink) { poLink->SetTextureClearValue(uiHandle, uiValue); });
}

void GlDeviceAggregate::BindShadowContext(MUINT32) { NoteNeighbourCall(NeighbourCall::BindShadowContext); }

GLDrawTable* GlDeviceAggregate::PathFor(MUINT32 uiModeBits) {
    if (uiModeBits == 0) return &m_oHardwarePath;
    if (uiModeBits == kModeBitGeneric) return &m_oGenericPath;
    return &m_oSoftwarePath;
}

GLDrawTable* GlDeviceAggregate::FrontFor(MUINT32 uiModeBits) {
    if (uiModeBits == 0) return &m_oHwDrawFront;
    if (uiModeBits == kModeBitGeneric) return &m_oGenericDrawFront;
    return &m_oSoftwareDrawFront;
}
