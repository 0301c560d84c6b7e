#include "Common/ICD/OS/WDDM/GLDeviceRecord.h"

#include "Common/ICD/OS/WDDM/GLCoreLinkDevice.h"
#include "WDDM/Draw/RsDrawEngine.h"

void GlDeviceRecord::Init(GLCoreLink* poLink) {
    m_poLink = poLink;
    m_poBatch = nullptr;
    m_poContext = &m_oMain;
    m_oPasses.Clear();
}

void GlDeviceRecord::Free() {
    if (m_poLink == nullptr) return;
    DeviceLockScope oLock;
    m_poLink->RemoveContext(&m_oAux);
    m_poLink->RemoveContext(&m_oMain);
    m_oPasses.Clear();
    m_poLink = nullptr;
}

MUINT32 GlDeviceRecord::AttachUploadRecord(GlDrawRecordBatch* poBatch) {
    m_poBatch = poBatch;
    m_oPasses.Init(m_poLink, m_poContext);
    return 1;
}

MUINT32 GlDeviceRecord::UseMainHwContext() {
    m_poContext = &m_oMain;
    return m_poLink->SetCurrentContext(m_poContext);
}

MUINT32 GlDeviceRecord::UseAuxHwContext() {
    m_poContext = &m_oAux;
    return m_poLink->SetCurrentContext(m_poContext);
}

RsDrawEngine* GlDeviceRecord::Engine() const { return m_poLink != nullptr ? m_poLink->DrawEngine() : nullptr; }

template <class Draw>
void GlDeviceRecord::RunPasses(Draw&& draw) {
    RsDrawEngine* e = Engine();
    if (e == nullptr) return;
    if (m_oPasses.Run([&] { return draw(*e) != 0; }) != 0) m_poLink->SetDeviceError();
}

void GlDeviceRecord::SetPrimitiveMode(MUINT32 uiMode) {
    if (uiMode < kGlModeCount) m_poContext->SetPrimitiveType(kGlModeToPrimitive[uiMode]);
}

void GlDeviceRecord::SubmitPrimitiveList(MUINT32 uiStream, const MUINT32* puiList) {
    if (puiList == nullptr) return;
    RsContext& c = *m_poContext;
    if (c.CollectSamplerFlags() != 0) {
        // One call over the whole list; its first entry is a primitive.
        if (puiList[0] >= kGlModeCount) return;
        SetPrimitiveMode(puiList[0]);
        c.SetStreamOffset(0, 0, uiStream);
        RunPasses([&](RsDrawEngine& e) { return e.DrawB(puiList, 0); });
        return;
    }
    for (const MUINT32* entry = puiList; entry[0] != kPrimitiveListEnd; entry += 2 + 2 * entry[1]) {
        // A mode the GL side never writes ends a list that is not well formed.
        if (entry[0] >= kGlModeCount) return;
        SetPrimitiveMode(entry[0]);
        if (entry[1] == 0) continue;
        c.SetStreamOffset(0, 0, uiStream);
        RunPasses([&](RsDrawEngine& e) { return e.DrawB(entry + 2, entry[1]); });
    }
}

void GlDeviceRecord::DrawRange(MUINT32 uiFirst, MUINT32 uiEnd, MUINT32 uiBound) {
    DeviceLockScope oLock;
    m_poLink->SetCurrentContext(m_poContext);
    m_poContext->SetDrawBounds(uiFirst, uiBound, 0, 0, 0);
    m_poContext->SetDrawCount(uiEnd - uiFirst);
    RunPasses([](RsDrawEngine& e) { return e.DrawB(nullptr, 0); });
}

void GlDeviceRecord::QueueDrawRecord(MUINT32 uiHandle, MUINT32 uiMode, MUINT32 uiStreamOffset, MUINT32 uiSecond,
                                     MUINT32 uiRecordHandle, MUINT32 uiFirst, MUINT32 uiIndexSource) {
    if (m_poBatch == nullptr || uiMode >= kGlModeCount) return;
    if (m_poBatch->uiCount >= GlDrawRecordBatch::kRecords) FlushDrawRecords();
    DrawSubRecord& r = m_poBatch->aoRecords[m_poBatch->uiCount];
    r.uiReserved0 = uiStreamOffset;
    r.uiCount = uiFirst;
    r.uiStart = uiSecond;
    r.uiIndexSize = uiIndexSource;
    r.uiReserved5 = uiRecordHandle;
    r.uiType = kGlModeToPrimitive[uiMode];
    m_poBatch->uiBufferHandle = uiHandle;
    m_poBatch->uiCount += 1;
}

void GlDeviceRecord::FlushDrawRecords() {
    DeviceLockScope oLock;
    m_poLink->SetCurrentContext(m_poContext);
    if (m_poBatch == nullptr || m_poBatch->uiCount == 0) return;
    // A locked stream buffer is given to the engine unlocked for the submission.
    RsDrawObject* b = m_poLink->FindResourceByHandle(m_poBatch->uiBufferHandle);
    const bool relock = b != nullptr && b->IsLocked() && b->Stream() != nullptr;
    const MUINT32 offset = relock ? b->LockedOffset() : 0, size = relock ? b->LockedSize() : 0;
    if (relock) b->Unlock();
    SubmitRecordBatch();
    if (relock) {
        RsDrawLock l{0, offset, size, nullptr, 0};
        b->Lock(&l);
    }
    m_poBatch->uiCount = 0;
}

void GlDeviceRecord::SubmitRecordBatch() {
    RsContext& c = *m_poContext;
    const DrawSubRecord& first = m_poBatch->aoRecords[0];
    c.SetStreamOffset(0, 0, first.uiReserved0);
    // The records draw indices held in the same buffer as the vertices.
    RsDrawObject* b = m_poLink->FindResourceByHandle(first.uiReserved5);
    c.SetVertexSource(b);
    c.SetIndexSource(b);
    if (RsDrawEngine* e = Engine(); e != nullptr && first.uiIndexSize != 0 && e->VertexFetch() != nullptr)
        e->VertexFetch()->uiIndexSize = first.uiIndexSize;
    c.SetDrawSourcePair(0, 0);
    c.SetPrimitiveType(first.uiType);
    RunPasses([&](RsDrawEngine& e) { return e.DrawA(m_poBatch->aoRecords, m_poBatch->uiCount); });
}

void GlDeviceRecord::SubmitDraw(MUINT32 uiCount, MUINT32 uiMode, MUINT32 uiHandle, MUINT32 uiIndexSource,
                                MUINT32 uiValue, MUINT32 bBufferObject) {
    RsContext& c = *m_poContext;
    SetPrimitiveMode(uiMode);
    if (RsDrawEngine* e = Engine(); e != nullptr && uiIndexSource != 0 && e->VertexFetch() != nullptr)
        e->VertexFetch()->uiIndexSize = uiIndexSource;
    c.SetDrawSourcePair(0, uiValue);
    c.SetDrawCount(uiCount);
    RsDrawObject* b = bBufferObject ? m_poLink->FindBufferByHandle(uiHandle) : m_poLink->FindResourceByHandle(uiHandle);
    c.SetVertexSource(b);
    c.SetVertexGroupFlag(0);
    RunPasses([](RsDrawEngine& e) { return e.DrawA(nullptr, 0); });
}

namespace {
// Samplers past the 28 pixel samplers name vertex samplers from 257 on.
constexpr MUINT32 AdjustSampler(MUINT32 uiSampler) { return uiSampler >= 28 ? uiSampler + 229 : uiSampler; }
static_assert(AdjustSampler(27) == 27 && AdjustSampler(28) == 257);
}  // namespace

MUINT32 GlDeviceRecord::SetTexture(MUINT32 uiSampler, MUINT32 uiHandle) {
    return m_poLink->SetTexture(AdjustSampler(uiSampler & 0xFFFF), uiHandle);
}

void GlDeviceRecord::SetSamplerState(MUINT32 uiSampler, MUINT32 uiState, MUINT32 uiValue) {
    m_poContext->SetSamplerState(AdjustSampler(uiSampler), uiState, uiValue);
}

MUINT32 GlDeviceRecord::UploadBufferData(MUINT32 uiHandle, MUINT32 uiSize, const void* pvData) {
    return m_poLink->WriteResource(uiHandle, uiSize, pvData, 1, 0);
}

MUINT32 GlDeviceRecord::Flush() {
    DeviceLockScope oLock;
    FlushDrawRecords();
    return m_poLink->Submit(m_poContext) == 1 ? 0 : 1;
}

MUINT32 GlDeviceRecord::SetRenderTargets(MUINT32 uiCount, MUINT32 bDepth, MUINT32 uiDepthHandle, MUINT32 uiDepthLevel,
                                         const TargetRecord* poTargets) {
    for (MUINT32 i = 0; i < uiCount && i < 4 && poTargets != nullptr; ++i)
        m_poLink->SetRenderTarget(i, poTargets[i].uiHandle, poTargets[i].uiLevel, poTargets[i].uiFace);
    if (uiCount <= 3)
        for (MUINT32 t = uiCount; t < 4; ++t) m_poLink->ClearRenderTarget(t);
    return bDepth ? m_poLink->SetDepthBuffer(uiDepthHandle, uiDepthLevel) : m_poLink->ClearDepthBuffer();
}

MUINT32 GlDeviceRecord::SetFramebufferTargets(MUINT32 uiCount, const DrawPass* poPasses) {
    m_oPasses.SetPasses(uiCount, poPasses);
    if (uiCount == 0 || poPasses == nullptr) return 1;
    const DrawPass& p = poPasses[0];
    MUINT32 r = m_poLink->SetRenderTarget(0, p.uiColour, p.uiLevel, p.uiFace);
    for (MUINT32 t = 1; t < 4 && r == 1; ++t) r = m_poLink->ClearRenderTarget(t);
    if (r != 1) return r;
    return p.bDepthPresent ? m_poLink->SetDepthBuffer(p.uiDepth, p.uiDepthLevel) : m_poLink->ClearDepthBuffer();
}
