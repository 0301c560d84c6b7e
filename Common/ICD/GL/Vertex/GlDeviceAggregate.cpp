#include "Common/ICD/GL/Vertex/GlDeviceAggregate.h"

#include "Common/ICD/GL/Context/GLContext.h"
#include "Common/ICD/GL/NeighbourCalls.h"
#include "Common/ICD/OS/Vista/WGLICDLink.h"
#include "Common/ICD/GL/HwBackEnd/GLHwStateEmitter.h"
#include "Common/ICD/GL/Lists/GeometryBatch.h"
#include "Common/ICD/GL/Program/GLSLProgramState.h"
#include "Common/ICD/GL/Vertex/GLBufferSetPool.h"
#include "Common/ICD/GL/Vertex/RenderContextShaders.h"
#include "Common/ICD/GL/Vertex/VertexBuffer.h"
#include "Common/ICD/OS/WDDM/GLDeviceRecord.h"
#include "Common/ICD/OS/WDDM/GLDeviceRecordLink.h"

GlDeviceAggregate::GlDeviceAggregate(GLApiExec* poExec, GLAttribSink* poSink, GLHwStateEmitter* poEmitter,
                                     VertexPathSelector* poSelector)
    : m_oHardwarePath(VertexPath::Kind::Hardware),
      m_oSoftwarePath(poExec, poSink, poEmitter),
      m_oNullDrawTable(poExec),
      m_oInvalidOperationDrawTable(&poExec->m_oErrorRecord),
      m_oHwDrawFront(poExec, poSink, poEmitter, poSelector),
      m_oGenericDrawFront(poExec, poSink, poEmitter, poSelector),
      m_oSoftwareDrawFront(poExec, poSink, poEmitter, poSelector),
      m_oCallForwarder(poExec, this),
      m_poEmitter(poEmitter) {}

namespace {

// The software path's processed vertices on the core record: each range is
// drawn as a list of one record from stream 0, bound to the set's vertex
// buffer at the output vertex size, the range's reservation offset as the
// stream's offset (the hardware path's lists bind stream 0 too).
class SwOutputDevice final : public VertexBufferDevice {
public:
    SwOutputDevice(GLCoreLink* poLink, GlDeviceRecord* poRecord) : m_oLink(poLink, poRecord) {}
    void SetVertexSource(const GLDmaBuffer* poVertices) { m_oLink.SetVertexSource(poVertices, m_uiStride); }
    void SetVertexStride(MUINT32 uiStride) override {
        m_uiStride = uiStride;
        m_oLink.SetVertexStride(uiStride);
    }
    // Every list binds the path's output layout again: a stream draw in
    // between sets the render context's record of its own streams, and the
    // path, whose layout did not change, sends none.
    void SetVertexLayout(MUINT32 uiLayoutWord) override { m_oLink.SetVertexLayout(uiLayoutWord); }
    void SubmitPrimitiveList(MUINT32 uiOffset, MUINT32 uiMirror, const MUINT32* puiList) override {
        m_oLink.SubmitPrimitiveList(uiOffset, uiMirror, puiList);
    }
    RsDrawObject* FindResource(MUINT32 uiHandle) override { return m_oLink.FindResource(uiHandle); }
    bool SubmissionFailed() override { return m_oLink.SubmissionFailed(); }
    GLfloat LineWidth() override { return 1.0f; }
    GLenum DrawBuffer0() override { return m_oLink.DrawBuffer0(); }
    void NoteFrontBufferRendered() override {}
    void SetPrimitiveCode(MUINT32 uiCode) override { m_uiCode = uiCode; }
    void DrawVertexRange(MUINT32 uiFirst, MUINT32 uiEnd, MUINT32 uiBase) override {
        const MUINT32 auiList[6] = {m_uiCode, 1, uiFirst, uiEnd, kListTerminator, 0};
        m_oLink.SubmitPrimitiveList(uiBase, 0, auiList);
    }

private:
    LinkVertexBufferDevice m_oLink;
    MUINT32 m_uiStride = 0;
    MUINT32 m_uiCode = kHwCodeNone;
};

}  // namespace

struct GlDeviceAggregate::CoreVertexBuffer {
    CoreVertexBuffer(GLCoreLink* poLink, GlDeviceRecord* poRecord, GLDmaBuffer* poVertices)
        : device(poLink, poRecord), buffer(&device, poVertices, nullptr, &list), software(poLink, poRecord) {}
    ~CoreVertexBuffer() { list.Release(); }
    GLDmaBuffer list;  // declared first: the buffer refers to it
    LinkVertexBufferDevice device;
    VertexBuffer buffer;
    SwOutputDevice software;
};

namespace {
constexpr MUINT32 kListBytes = 1u << 18;  // primitive lists: four list reservations
constexpr MUINT32 kListPlacement = 2, kListHeapTag = 1;

// The generic path lets go of the core vertex buffer, when it holds it,
// after sending the vertices it built there.
void DetachGenericPath(GenericVertexPath& roPath, VertexBuffer* poCore) {
    if (roPath.AttachedVertexBuffer() != poCore) return;
    roPath.Flush();
    roPath.AttachVertexBuffer(nullptr);
    roPath.AttachIndexBuffer(nullptr);
}
}  // namespace

void GlDeviceAggregate::AttachBufferSet(GLBufferSet* poSet) {
    m_oSoftwarePath.AttachBufferSet(poSet);
    VertexPath& p = m_oHardwarePath;
    const bool bOwn = m_poCoreVertices != nullptr && p.AttachedVertexBuffer() == &m_poCoreVertices->buffer;
    if (!bOwn && p.AttachedVertexBuffer() != nullptr) return;
    // The vertices the paths built in the old set's buffer go out first.
    if (bOwn) {
        DetachGenericPath(m_oGenericPath, &m_poCoreVertices->buffer);
        p.AttachVertexBuffer(nullptr);
        p.AttachIndexBuffer(nullptr);
    }
    if (poSet == nullptr || m_poCoreRecord == nullptr || poSet->m_oVertices.Start() == nullptr) return;
    if (m_poCoreVertices == nullptr) {
        m_poCoreVertices =
            MNew<CoreVertexBuffer>(WGLICDLink::Instance().CoreLink(), m_poCoreRecord, &poSet->m_oVertices);
        if (m_poCoreVertices == nullptr) return;
        GLDmaBuffer& l = m_poCoreVertices->list;
        l.Init();
        l.SetKind(1);
        if (!m_poCoreVertices->buffer.IsUsable() || l.Map(kListPlacement, kListBytes, kListHeapTag) == 0) {
            DropCoreVertexBuffer();
            return;
        }
    }
    CoreVertexBuffer& c = *m_poCoreVertices;
    c.buffer.vertexDma = &poSet->m_oVertices;
    c.buffer.mirrorDma = poSet->VertexMirror();
    c.device.SetVertexSource(&poSet->m_oVertices, c.buffer.stride);
    c.buffer.AttachContext(m_poContext);
    p.AttachVertexBuffer(&c.buffer);
    p.AttachIndexBuffer(&poSet->m_oIndices);
    // A program's vertices go to the core record from the same buffer: the
    // generic path builds them there while a program supplies the vertex
    // stage (one path draws at a time). A buffer of its own stays. Its
    // stream draws of client indices place them in the set's index buffer,
    // as the hardware path's do.
    if (m_oGenericPath.AttachedVertexBuffer() == nullptr) {
        m_oGenericPath.AttachVertexBuffer(&c.buffer);
        m_oGenericPath.AttachIndexBuffer(&poSet->m_oIndices);
    }
    // The software path's processed vertices go to the core record from the same buffer.
    c.software.SetVertexSource(&poSet->m_oVertices);
    m_oSoftwarePath.SetOutputDevice(&c.software);
}

void GlDeviceAggregate::DropCoreVertexBuffer() {
    if (m_poCoreVertices == nullptr) return;
    DetachGenericPath(m_oGenericPath, &m_poCoreVertices->buffer);
    if (m_oHardwarePath.AttachedVertexBuffer() == &m_poCoreVertices->buffer)
        m_oHardwarePath.AttachVertexBuffer(nullptr);
    if (m_oSoftwarePath.m_oSubmitter.device == &m_poCoreVertices->software) m_oSoftwarePath.SetOutputDevice(nullptr);
    MDelete(m_poCoreVertices);
    m_poCoreVertices = nullptr;
}

GlDeviceAggregate::~GlDeviceAggregate() {
    DropCoreVertexBuffer();
    m_oHwState.Bind(nullptr, nullptr);
    DeleteLinkDeviceRecord(m_poCoreRecord, WGLICDLink::Instance().CoreLink());
    if (m_poLinked != nullptr) g_poAllocator->Free(m_poLinked);
}

bool GlDeviceAggregate::ConnectCore() {
    GLCoreLink* poLink = WGLICDLink::Instance().CoreLink();
    if (m_poCoreRecord != nullptr) {
        if (LinkOfRecord(m_poCoreRecord) == poLink) return true;
        // The link changed under the device: the old record goes with it.
        DropCoreVertexBuffer();
        m_oHwState.Bind(nullptr, nullptr);
        DeleteLinkDeviceRecord(m_poCoreRecord, poLink);
        m_poCoreRecord = nullptr;
    }
    // Nothing to connect to: the shadows keep counting only.
    if (!LinkHasRenderCore(poLink)) return true;
    m_poCoreRecord = NewLinkDeviceRecord(poLink);
    if (m_poCoreRecord == nullptr) {
        // The display lists' video buffers and cached pixel surfaces are given
        // up (each comes back at its next use) to make room for one more try.
        GeometryCache::Instance().ReleaseAll();
        m_poCoreRecord = NewLinkDeviceRecord(poLink);
    }
    if (m_poCoreRecord == nullptr) return false;
    // A draw the engine refuses is the context's GL error.
    m_poCoreRecord->SetErrorRecord(&m_oHwDrawFront.apiExec->m_oErrorRecord);
    m_oHwState.Bind(LinkMainContext(m_poCoreRecord), LinkAuxContext(m_poCoreRecord), m_poCoreRecord);
    return true;
}

void GlDeviceAggregate::UseAuxHwContext() {
    m_poCurrentRender = &m_oAuxRenderContext;
    m_oHwState.UseAux();
    if (m_poCoreRecord != nullptr) LinkUseHwContext(m_poCoreRecord, true);
}

void GlDeviceAggregate::UseMainHwContext() {
    m_poCurrentRender = &m_oRenderContext;
    m_oHwState.UseMain();
    if (m_poCoreRecord != nullptr) LinkUseHwContext(m_poCoreRecord, false);
}

void GlDeviceAggregate::DrawPixelQuad(const MINT32* piBox, const float* pfRaster, const float* pfColour,
                                      const float* pfTexture, const MUINT32* puiFormat, MUINT8 ucDirect) {
    // The record's layout carries position, colour and one coordinate pair,
    // whatever the format record asks beyond that; a tile uploaded through
    // the DMA buffer needs nothing different here.
    (void)puiFormat;
    (void)ucDirect;
    if (m_poCoreRecord == nullptr) return;
    const float afDepth[2] = {pfRaster[2], pfRaster[3]};
    LinkDrawPixelQuad(m_poCoreRecord, piBox, afDepth, pfColour, pfTexture);
}

void GlDeviceAggregate::Attach(GLContext* poContext, GLCurrentRecord* poRecord) {
    m_poContext = poContext;
    GLApiExec* poExec = m_oHwDrawFront.apiExec;
    m_oHardwarePath.Bind(poExec, poRecord);
    m_oHardwarePath.AttachSink(m_oHwDrawFront.sink);
    m_oHardwarePath.AttachConstantBlock(&m_oConstantBlock);
    m_oGenericPath.Attach(poExec, poRecord, m_oHwDrawFront.sink);
    m_oGenericPath.Bind(0, 0);
    m_oGenericPath.AttachConstantBlock(&m_oConstantBlock);
    m_oSoftwarePath.Bind(poRecord);
    m_oHwDrawFront.Bind(poRecord);
    m_oGenericDrawFront.Bind(poRecord);
    m_oSoftwareDrawFront.Bind(poRecord);
    m_oCallForwarder.Bind(poRecord);
}

void GlDeviceAggregate::FinishPendingVertices(MUINT8 ucFlag) {
    NoteNeighbourCall(NeighbourCall::FinishPendingVertices);
    // A path building into a vertex buffer sends what it holds. With the
    // flag an open primitive is finished for a change it cannot take
    // (restarted, or handed to the software path); without it what is
    // complete goes out and the rest is carried into the current layout.
    if (m_oHardwarePath.AttachedVertexBuffer() == nullptr) return;
    if (ucFlag)
        m_oHardwarePath.FinishPrimitive(ucFlag);
    else
        m_oHardwarePath.FlushVertices(0);
}

void GlDeviceAggregate::FlushPendingUpload() {
    if (VertexBuffer* vb = m_oHardwarePath.AttachedVertexBuffer(); vb != nullptr && vb->device != nullptr)
        vb->device->FlushPendingUpload();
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

bool GlDeviceAggregate::IsTargetImage(MUINT32 uiHandle, MUINT32 uiLevel, MUINT32 uiFace) {
    bool bTarget = true;
    WithLink([&](IGLCoreLink* poLink) { bTarget = poLink->IsTargetImage(uiHandle, uiLevel, uiFace); });
    return bTarget;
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

// ---------------------------------------------------------------------------
// Hardware programs of the GLSL program objects

namespace {
constexpr MUINT32 kDeviceLockPrograms = 12;
}  // namespace

void GlDeviceAggregate::CreateShader(MUINT32 uiHandle, bool bVertex, const MUINT32* puiCode, MUINT32 uiBytes,
                                     MUINT32* puiResult) {
    // A device whose state calls reach no render context draws nothing
    // either: there is no hardware shader to make.
    RsContext* c = m_oHwState.Current();
    const MUINT32 r = c == nullptr ? 0 : CreateRenderContextShader(c, uiHandle, bVertex, puiCode, uiBytes);
    if (puiResult != nullptr) *puiResult = r;
}

void GlDeviceAggregate::DestroyShader(MUINT32 uiHandle, bool bVertex) {
    DestroyRenderContextShader(m_oHwState.Current(), uiHandle, bVertex);
}

bool GlDeviceAggregate::HasShader(MUINT32 uiHandle, bool bVertex) {
    return RenderContextHasShader(m_oHwState.Current(), uiHandle, bVertex);
}

GlDeviceAggregate::LinkedProgram* GlDeviceAggregate::FindLinked(MUINT32 uiHandle) const {
    for (MUINT32 i = 0; i < m_uiLinkedCount; ++i)
        if (m_poLinked[i].handle == uiHandle) return &m_poLinked[i];
    return nullptr;
}

const GlDeviceAggregate::LinkedProgram* GlDeviceAggregate::FindLinkedProgram(MUINT32 uiHandle) const {
    return FindLinked(uiHandle);
}

void GlDeviceAggregate::RemoveLinked(MUINT32 uiHandle) {
    LinkedProgram* p = FindLinked(uiHandle);
    if (p == nullptr) return;
    *p = m_poLinked[--m_uiLinkedCount];
    // The pair bound under this handle is gone with it.
    if (m_oHwState.ProgramPair() == uiHandle) m_oHwState.SetGLProgramPair(0);
}

bool GlDeviceAggregate::CreateLinkedProgram(MUINT32 uiHandle, const MINT32* piVaryingMap, MUINT32 uiCount) {
    RemoveLinked(uiHandle);
    if (uiHandle == 0 || uiCount > kMaxLinkedVaryings || (uiCount != 0 && piVaryingMap == nullptr)) return false;
    if (m_uiLinkedCount == m_uiLinkedCapacity) {
        const MUINT32 uiCapacity = m_uiLinkedCapacity == 0 ? 8 : m_uiLinkedCapacity * 2;
        auto* p = static_cast<LinkedProgram*>(g_poAllocator->Alloc(uiCapacity * sizeof(LinkedProgram)));
        if (p == nullptr) return false;
        for (MUINT32 i = 0; i < m_uiLinkedCount; ++i) p[i] = m_poLinked[i];
        if (m_poLinked != nullptr) g_poAllocator->Free(m_poLinked);
        m_poLinked = p;
        m_uiLinkedCapacity = uiCapacity;
    }
    LinkedProgram& o = m_poLinked[m_uiLinkedCount++];
    o.handle = uiHandle;
    o.count = uiCount;
    for (MUINT32 k = 0; k < kMaxLinkedVaryings; ++k) o.varyingMap[k] = k < uiCount ? piVaryingMap[k] : -1;
    return true;
}

void GlDeviceAggregate::DestroyLinkedProgram(MUINT32 uiHandle) { RemoveLinked(uiHandle); }

void GlDeviceAggregate::AttachProgramState(GLSLProgramState* poState) {
    poState->SetHardwareLink(&m_oProgramLink);
    m_oProgramSource.Bind(poState, &m_oProgramLink);
    if (m_poEmitter != nullptr) m_poEmitter->SetProgramSource(&m_oProgramSource);
}

void GlDeviceAggregate::DeviceProgramLink::CreateShader(MUINT32 uiHandle, bool bVertex, const MUINT32* puiCode,
                                                        MUINT32 uiSize, MUINT32* puiResult) {
    DeviceLockGuard oLock(m_poDevice, kDeviceLockPrograms);
    m_poDevice->CreateShader(uiHandle, bVertex, puiCode, uiSize, puiResult);
}

void GlDeviceAggregate::DeviceProgramLink::DestroyShader(MUINT32 uiHandle, bool bVertex) {
    DeviceLockGuard oLock(m_poDevice, kDeviceLockPrograms);
    m_poDevice->DestroyShader(uiHandle, bVertex);
}

void GlDeviceAggregate::DeviceProgramLink::CreateLinkedProgram(MUINT32 uiHandle, const MINT32* piVaryingMap,
                                                               MUINT32 uiSlots) {
    DeviceLockGuard oLock(m_poDevice, kDeviceLockPrograms);
    m_poDevice->CreateLinkedProgram(uiHandle, piVaryingMap, uiSlots);
}

void GlDeviceAggregate::DeviceProgramLink::DestroyLinkedProgram(MUINT32 uiHandle) {
    DeviceLockGuard oLock(m_poDevice, kDeviceLockPrograms);
    m_poDevice->DestroyLinkedProgram(uiHandle);
}

MUINT32 PreFlushCurrentContext() {
    // The record bound on this thread: a thread that bound none has no GL work.
    GLCurrentRecord* r = ThreadBoundRecord();
    GLContext* c = r != nullptr ? r->context : nullptr;
    if (c == nullptr || c->m_poDevice == nullptr) return 0;
    c->m_poDevice->GetVertexPath()->Flush();
    return c->m_poDevice->Flush();
}
