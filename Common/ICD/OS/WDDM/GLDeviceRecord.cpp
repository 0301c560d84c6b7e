#include "Common/ICD/OS/WDDM/GLDeviceRecord.h"

#include <string.h>

#include "Common/ICD/GL/Context/GLErrorRecord.h"
#include "Common/ICD/OS/Lists/DlListBuffer.h"
#include "Common/ICD/OS/WDDM/GLCoreLink.h"
#include "Common/ICD/OS/WDDM/GLCoreLinkDevice.h"
#include "Common/ICD/OS/WDDM/GLResources.h"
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

void GlDeviceRecord::DrawFailed(const RsDrawEngine& e) {
    if (!e.LastDrawRefused()) {
        m_poLink->SetDeviceError();
        return;
    }
    if (m_poErrors != nullptr) m_poErrors->Record(glenum::OUT_OF_MEMORY);
}

bool GlDeviceRecord::Refused() {
    if (!m_bDrawsRefused) return false;
    if (m_poErrors != nullptr) m_poErrors->Record(glenum::OUT_OF_MEMORY);
    return true;
}

template <class Draw>
void GlDeviceRecord::RunPasses(Draw&& draw, bool bClear) {
    RsDrawEngine* e = Engine();
    if (e == nullptr || (!bClear && Refused())) return;
    // The passes bind on this record's link and its context of the moment,
    // whether or not an upload record was ever attached.
    m_oPasses.Attach(m_poLink, m_poContext);
    m_oPasses.Run([&] {
        if (draw(*e) != 0) return true;
        DrawFailed(*e);
        return false;
    });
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
        // One draw a range: a draw of several ranges runs each program pass
        // over all of them before the next pass, so a later range's vertex
        // pass overwrites the vertices an earlier range's pixel pass reads.
        for (MUINT32 k = 0; k < entry[1]; ++k) {
            c.SetStreamOffset(0, 0, uiStream);
            RunPasses([&](RsDrawEngine& e) { return e.DrawB(entry + 2 + 2 * k, 1); });
        }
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
    const GLStreamBuffer* g = GlStreamOf(b);
    const bool relock = g != nullptr && g->IsLocked();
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
    if (first.uiIndexSize != 0) c.SetIndexSize(first.uiIndexSize);
    c.SetDrawSourcePair(0, 0);
    c.SetPrimitiveType(first.uiType);
    RunPasses([&](RsDrawEngine& e) { return e.DrawA(m_poBatch->aoRecords, m_poBatch->uiCount); });
    c.SetVertexSource(nullptr);
    c.SetIndexSource(nullptr);
}

void GlDeviceRecord::SubmitDraw(MUINT32 uiCount, MUINT32 uiMode, MUINT32 uiHandle, MUINT32 uiIndexSource,
                                MUINT32 uiValue, MUINT32 bBufferObject) {
    RsContext& c = *m_poContext;
    SetPrimitiveMode(uiMode);
    if (uiIndexSource != 0) c.SetIndexSize(uiIndexSource);
    c.SetDrawSourcePair(0, uiValue);
    c.SetDrawCount(uiCount);
    // The indices are read from the resource: it is the draw's index source,
    // for this draw only (no binding record names it, so it stays bound to
    // nothing that may go away).
    RsDrawObject* b = bBufferObject ? m_poLink->FindBufferByHandle(uiHandle) : m_poLink->FindResourceByHandle(uiHandle);
    c.SetVertexSource(b);
    c.SetIndexSource(b);
    c.SetVertexGroupFlag(0);
    RunPasses([](RsDrawEngine& e) { return e.DrawA(nullptr, 0); });
    c.SetVertexSource(nullptr);
    c.SetIndexSource(nullptr);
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

void GlDeviceRecord::SetTextureStageState(MUINT32 uiStage, MUINT32 uiState, MUINT32 uiValue) {
    m_poContext->SetSamplerParameter(AdjustSampler(uiStage), uiState, uiValue);
}

MUINT32 GlDeviceRecord::UploadBufferData(MUINT32 uiHandle, MUINT32 uiSize, const void* pvData) {
    return m_poLink->WriteResource(uiHandle, uiSize, pvData, 1, 0);
}

MUINT32 GlDeviceRecord::Flush(GlQueryResults* poQueries) {
    DeviceLockScope oLock;
    FlushDrawRecords();
    MUINT32* puiArea = nullptr;
    RsDrawEngine* e = Engine();
    if (poQueries != nullptr && e != nullptr && poQueries->InFlight() &&
        (puiArea = poQueries->ResultArea()) != nullptr) {
        puiArea[0] = 0;
        const RecordArray<MUINT32>& oReady = e->GetQueryTable()->CollectReady();
        for (MUINT32 i = 0; i < oReady.Size() && puiArea[0] < GlQueryResults::kMaxEntries; ++i) {
            const MUINT32 uiId = oReady[i];
            if (!poQueries->Knows(uiId)) continue;
            MUINT32* puiEntry = puiArea + 1 + puiArea[0] * GlQueryResults::kEntryWords;
            memset(puiEntry, 0, GlQueryResults::kEntryWords * 4);
            puiEntry[0] = uiId;
            if (!e->GetQueryTable()->GetResult(uiId, puiEntry + 1)) continue;
            puiArea[0] += 1;
        }
    }
    const MUINT32 uiStatus = m_poLink->Submit(m_poContext) == 1 ? 0 : 1;
    if (uiStatus == 0 && puiArea != nullptr && poQueries->InFlight())
        for (MUINT32 i = 0; i < puiArea[0]; ++i) {
            const MUINT32* puiEntry = puiArea + 1 + i * GlQueryResults::kEntryWords;
            poQueries->Deliver(puiEntry[0], puiEntry[1]);
        }
    return uiStatus;
}

void GlDeviceRecord::SetTextureClearValue(MUINT32 uiHandle, MUINT32 uiValue) {
    m_poLink->SetTextureClearValue(uiHandle, uiValue);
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

// ---------------------------------------------------------------------------
// Forwarders to the list buffers and the draw engine

void GlDeviceRecord::DrawListBuffer(MUINT32 uiIndex, MUINT32 uiSecondOffset, MUINT32 uiSecondHandle) {
    DlListBuffer* b = m_poLink != nullptr ? m_poLink->GetListBuffer(uiIndex) : nullptr;
    if (b == nullptr || Refused()) return;
    // The list buffer marks the link itself when one of its draws fails.
    m_oPasses.Attach(m_poLink, m_poContext);
    m_oPasses.Run([&] {
        b->Draw(this, uiSecondOffset, uiSecondHandle);
        return true;
    });
}

void GlDeviceRecord::Clear(MUINT32 uiFlags, MUINT32 uiColour, MUINT32 uiDepth, MUINT32 uiStencil,
                           const RsClearRect& roRect, const float* pfFill, MUINT32 uiSurfaceHandle) {
    const bool bSurface = (uiFlags & kClearAccumBit) != 0 && pfFill != nullptr;
    const MINT32 aiRect[4] = {roRect.iLeft, roRect.iTop, roRect.iRight, roRect.iBottom};
    RunPasses(
        [&](RsDrawEngine& e) {
            const bool bDrawn = (uiFlags & 7) == 0 || e.Clear(uiFlags & 7, uiColour, uiDepth, uiStencil, 1, &roRect);
            if (bSurface) m_poLink->ClearSurfaceRects(uiFlags & 7, pfFill, uiSurfaceHandle, 1, aiRect);
            return bDrawn;
        },
        true);
}

namespace {
constexpr MUINT32 kOcclusionQuery = 9;
}

bool GlDeviceRecord::CreateOcclusionQuery(MUINT32 uiId) {
    RsDrawEngine* e = Engine();
    return e != nullptr && e->GetQueryTable()->Create(uiId, kOcclusionQuery);
}

bool GlDeviceRecord::BeginQuery(MUINT32 uiId) {
    RsDrawEngine* e = Engine();
    return e != nullptr && e->GetQueryTable()->Issue(uiId, 0);
}

bool GlDeviceRecord::EndQuery(MUINT32 uiId) {
    RsDrawEngine* e = Engine();
    return e != nullptr && e->GetQueryTable()->Issue(uiId, 1);
}

bool GlDeviceRecord::DeleteQuery(MUINT32 uiId) {
    RsDrawEngine* e = Engine();
    return e != nullptr && e->GetQueryTable()->Destroy(uiId);
}

// ---------------------------------------------------------------------------
// Screen quad

namespace {

// One attribute of the quad's vertex layout: counted when its 3-bit enable
// field (in layout word 2 or 3; none for an attribute always counted) is 0,
// with the size that its field of layout word 1 selects. Field values past
// a table's entries give 0.
struct QuadAttribute {
    MUINT8 ucEnableWord;  // 2, 3, or 0 for none
    MUINT8 ucEnableShift;
    MUINT8 ucSizeShift;
    MUINT8 ucSizeBits;
    MUINT8 aucSizes[8];
};
constexpr QuadAttribute kQuadAttributes[12] = {
    {2, 0, 0, 2, {2, 3, 4, 2}},
    {2, 4, 2, 2, {0, 3}},
    {2, 8, 4, 3, {0, 3, 1, 2, 2, 4, 1, 0}},
    {2, 12, 7, 1, {0, 3}},
    {2, 16, 8, 3, {0, 3, 1, 2, 2, 4, 1, 0}},
    {2, 28, 29, 2, {0, 1}},
    {3, 0, 16, 3, {0, 1, 2, 3, 4}},
    {3, 4, 19, 3, {0, 1, 2, 3, 4}},
    {3, 8, 22, 3, {0, 1, 2, 3, 4}},
    {3, 12, 25, 3, {0, 1, 2, 3, 4}},
    {0, 0, 28, 1, {0, 1}},
    {3, 16, 31, 1, {0, 1}},
};

constexpr MUINT32 VertexWords(const MUINT32 w[3]) {
    MUINT32 words = 0;
    for (const QuadAttribute& a : kQuadAttributes) {
        if (a.ucEnableWord != 0 && ((w[a.ucEnableWord - 1] >> a.ucEnableShift) & 7) != 0) continue;
        words += a.aucSizes[(w[0] >> a.ucSizeShift) & ((1u << a.ucSizeBits) - 1)];
    }
    return words;
}
// Position 4, colour 4 (field 5), two texture coordinates: ten words.
constexpr MUINT32 kTenWords[3] = {2 | (5u << 4) | (2u << 16), 0x7000, 0x7770};
static_assert(VertexWords(kTenWords) == 10);
constexpr MUINT32 kDisabled[3] = {0, 0x70000777u, 0x77777u};
static_assert(VertexWords(kDisabled) == 0, "every attribute but the always counted one is off");

}  // namespace

MUINT32 GlDeviceRecord::QuadVertexWords(const MUINT32 auiLayout[3]) { return VertexWords(auiLayout); }

void GlDeviceRecord::DrawScreenQuad(const ScreenQuad& q) {
    if (m_poLink == nullptr) return;
    RsContext& c = *m_poContext;
    // The render context's vertex record is seven words: the layout's three,
    // then four words of element offsets, one byte each, where 0xFF places
    // an element after the one before it. The quad's elements follow one
    // another (position, colour, coordinates), so no offset is given.
    const MUINT32 record[7] = {q.auiLayout[0], q.auiLayout[1], q.auiLayout[2], ~0u, ~0u, ~0u, ~0u};
    c.SetVertexRecord(record);
    const float left = static_cast<float>(q.aiRect[0]), top = static_cast<float>(q.aiRect[1]);
    const float right = static_cast<float>(q.aiRect[3]), bottom = static_cast<float>(q.aiRect[4]);
    const float corner[4][4] = {{left, bottom, q.afTexture[0], q.afTexture[1]},
                                {right, bottom, q.afTexture[2], q.afTexture[1]},
                                {right, top, q.afTexture[2], q.afTexture[3]},
                                {left, top, q.afTexture[0], q.afTexture[3]}};
    memset(m_afQuad, 0, sizeof m_afQuad);
    for (MUINT32 v = 0; v < 4; ++v) {
        float* o = m_afQuad + v * kQuadVertexWords;
        o[0] = corner[v][0];
        o[1] = corner[v][1];
        o[2] = q.afDepth[0];
        o[3] = q.afDepth[1];
        for (MUINT32 k = 0; k < 4; ++k) o[4 + k] = q.afColour[k];
        o[8] = corner[v][2];
        o[9] = corner[v][3];
    }
    c.SetStreamOffset(0, 0, 0);
    // The vertices lie ten words apart; the stride is what the layout reads.
    // The store holds four strides of the largest layout, so the engine never
    // reads past it.
    const MUINT32 stride = QuadVertexWords(q.auiLayout) * 4;
    static_assert(4 * kQuadMaxWords >= 4 * 37, "the largest layout is 37 words");
    c.SetStreamClientData(0, m_afQuad, stride, 4 * stride);
    c.SetDrawCount(4);
    SetPrimitiveMode(7);
    RsDrawEngine* e = Engine();
    if (e == nullptr)
        m_poLink->SetDeviceError();
    else if (!e->DrawB(nullptr, 0))
        DrawFailed(*e);
}
