// The link device's operations on the render core: the escapes of surface
// creation, release and copy, submissions and clears.
#include "Common/ICD/OS/Vista/WGLICDLink.h"
#include "Common/ICD/OS/Vista/WGLLinkDevice.h"
#include "Common/ICD/OS/WDDM/GLEscapes.h"
#include "Common/ICD/OS/WDDM/GLCoreLinkDevice.h"
#include "WDDM/Context/RsContext.h"
#include "WDDM/Draw/RsDrawEngine.h"
#include "WDDM/Draw/RsQueryTable.h"

bool WGLLinkDevice::CreateSurface(MUINT32 uiId, const GLSurfaceDesc& d) {
    CQelOglEscCreateSurfaceResource oEscape;
    const MUINT32 auiWords[8] = {d.flags, d.word1, d.word2, d.destFormat, d.width, d.height, d.word6, d.word7};
    for (MUINT32 i = 0; i < 8; ++i) oEscape.auiCreate[i] = auiWords[i];
    oEscape.uiHandle = uiId;
    return WGLICDLink::Instance().CallDriver(oEscape) == kGlStatusOk;
}

bool WGLLinkDevice::CreateScreenSurface(MUINT32 uiId, const GLSurfaceDesc& d, MUINT32 uiAddress) {
    if (m_poCore == nullptr) return false;
    const MUINT32 uiFormatId = d.destFormat == 23 ? 10 : 12;
    return m_poCore->CreateScreenSurface(uiId, d.width, d.height, uiFormatId, uiAddress) == kGlStatusOk;
}

void WGLLinkDevice::DestroySurface(MUINT32 uiId) {
    // The status is not looked at: the record goes whatever the release answers.
    CQelOglEscReleaseResource oEscape(uiId);
    WGLICDLink::Instance().CallDriver(oEscape);
}

MUINT32 WGLLinkDevice::Submit() {
    m_uiSubmissions += 1;
    if (m_poCore == nullptr || m_poCore->CurrentContext() == nullptr) return 1;
    return m_poCore->Submit(m_poCore->CurrentContext()) == 1 ? 0 : 1;
}

namespace {
// The render states of the colour write masks of targets 0 to 3 and of the
// front stencil write mask.
constexpr MUINT32 kRsColourWriteMask[4] = {168, 190, 191, 192};
constexpr MUINT32 kRsStencilWriteMask = 59;
}  // namespace

void WGLLinkDevice::ClearOnCore(const ClearImage aoTargets[4], const ClearImage& roDepth, const GLClearRequest& q) {
    if (m_poCore == nullptr || m_poCore->DrawEngine() == nullptr) return;
    MUINT32 uiFlags = q.flags & 7;
    const MUINT32 auiTargets[4] = {aoTargets[0].handle, aoTargets[1].handle, aoTargets[2].handle, aoTargets[3].handle};
    const MUINT32 uiDepth = roDepth.handle;
    // A colour clear needs a draw buffer with an image; draw buffer 0 may
    // be GL_NONE.
    if ((auiTargets[0] | auiTargets[1] | auiTargets[2] | auiTargets[3]) == 0) uiFlags &= ~1u;
    if (uiDepth == 0) uiFlags &= ~6u;
    const bool bAccum = (q.flags & kClearAccumBit) != 0 && q.accumHandle != 0;
    if (uiFlags == 0 && !bAccum) return;
    DeviceLockScope oLock;
    if (uiFlags != 0) {
        // Every colour target the clear reaches: the draw buffers' images.
        // An image the storage does not hold leaves its target unbound, and
        // its write mask below keeps the clear off whatever is bound there.
        MUINT32 uiBound = 0;
        for (MUINT32 i = 0; i < 4; ++i)
            if (auiTargets[i] != 0 &&
                m_poCore->SetRenderTarget(i, auiTargets[i], aoTargets[i].level, aoTargets[i].face))
                uiBound |= 1u << i;
        if (uiDepth != 0) m_poCore->SetDepthBuffer(uiDepth, roDepth.level);
        // Depth as a 24-bit fixed-point value, the format of the depth buffers made here.
        const float d = q.depth < 0.0f ? 0.0f : q.depth > 1.0f ? 1.0f : q.depth;
        const MUINT32 uiDepthValue = static_cast<MUINT32>(d * 16777215.0f + 0.5f);
        const RsClearRect oRect{q.left, q.top, q.right, q.bottom};
        // The clear obeys the GL write masks of this moment, which the
        // render context has not necessarily seen yet (they reach it with
        // the next draw): they are set for the clear and the context's own
        // values put back after it.
        // Every colour target takes the colour mask (GL 2.0 section 4.2.3);
        // a target that is no draw buffer now is left alone.
        RsContext* c = m_poCore->CurrentContext();
        MUINT32 auiSavedColour[4] = {};
        const MUINT32 uiSavedStencil = c != nullptr ? c->RenderState(kRsStencilWriteMask) : 0;
        if (c != nullptr) {
            for (MUINT32 i = 0; i < 4; ++i) {
                auiSavedColour[i] = c->RenderState(kRsColourWriteMask[i]);
                c->SetRenderState(kRsColourWriteMask[i], (uiBound >> i) & 1 ? q.colorMask & 15 : 0);
            }
            c->SetRenderState(kRsStencilWriteMask, q.stencilMask);
        }
        if (m_poCore->DrawEngine()->Clear(uiFlags, q.color, uiDepthValue, q.stencil, 1, &oRect)) m_uiClears += 1;
        if (c != nullptr) {
            for (MUINT32 i = 0; i < 4; ++i) c->SetRenderState(kRsColourWriteMask[i], auiSavedColour[i]);
            c->SetRenderState(kRsStencilWriteMask, uiSavedStencil);
        }
    }
    // The accumulation buffer is no render target: its rectangle is filled
    // with the accumulation clear value directly.
    if (bAccum) {
        const MINT32 aiRect[4] = {q.left, q.top, q.right, q.bottom};
        if (m_poCore->ClearSurfaceRects(q.flags & 7, q.accum, q.accumHandle, 1, aiRect) == 1) m_uiAccumClears += 1;
    }
}

MUINT32 WGLLinkDevice::CopySurface(const GLRectCopy& c) {
    CQelOglEscCopySurface oEscape;
    oEscape.uiFlags = 1;
    oEscape.uiSource = c.source;
    oEscape.uiDestination = c.destination;
    const MINT32 aiFrom[6] = {c.from[0], c.from[1], 0, c.from[2], c.from[3], 1};
    const MINT32 aiTo[6] = {c.to[0], c.to[1], 0, c.to[2], c.to[3], 1};
    for (MUINT32 i = 0; i < 6; ++i) {
        oEscape.aiSourceBox[i] = aiFrom[i];
        oEscape.aiDestinationBox[i] = aiTo[i];
    }
    const MUINT32 uiStatus = WGLICDLink::Instance().CallDriver(oEscape);
    if (uiStatus == kGlStatusOk) m_uiCopies += 1;
    return uiStatus;
}

bool WGLLinkDevice::IsTargetImage(MUINT32 uiHandle, MUINT32 uiLevel, MUINT32 uiFace) {
    return m_poCore == nullptr || m_poCore->IsTargetImage(uiHandle, uiLevel, uiFace);
}

void WGLLinkDevice::SetTextureClearValue(MUINT32 uiHandle, MUINT32 uiValue) {
    if (m_poCore != nullptr) m_poCore->SetTextureClearValue(uiHandle, uiValue);
}

RsQueryTable* WGLLinkDevice::Queries() const {
    return m_poCore != nullptr && m_poCore->DrawEngine() != nullptr ? m_poCore->DrawEngine()->GetQueryTable() : nullptr;
}

MUINT32 WGLLinkDevice::NewQueryHandle(MUINT32 uiContextId) {
    DeviceLockScope oLock;
    RsQueryTable* t = Queries();
    if (t == nullptr) return m_uiNextQuery++;
    MUINT32 n = 1;
    while (n < t->EntryCount() && t->Query(n) != nullptr) ++n;
    if (!t->Create(n, RsQuery::kOcclusion)) return 0;
    if (m_oQueryOwners.Size() <= n && !m_oQueryOwners.Insert(m_oQueryOwners.Size(), n + 1 - m_oQueryOwners.Size(), 0)) {
        t->Destroy(n);
        return 0;
    }
    m_oQueryOwners[n] = uiContextId;
    return n;
}

void WGLLinkDevice::CreateHwQuery(MUINT32 uiHandle, MUINT32 uiKind) {
    DeviceLockScope oLock;
    // The handle's query was made with it; another kind replaces it.
    RsQueryTable* t = Queries();
    RsQuery* q = t != nullptr ? t->Query(uiHandle) : nullptr;
    if (q == nullptr || q->uiType == uiKind) return;
    t->Destroy(uiHandle);
    t->Create(uiHandle, uiKind);
}

void WGLLinkDevice::BeginHwQuery(MUINT32 uiHandle) {
    DeviceLockScope oLock;
    if (RsQueryTable* t = Queries()) t->Issue(uiHandle, 0);
}

void WGLLinkDevice::EndHwQuery(MUINT32 uiHandle) {
    DeviceLockScope oLock;
    if (RsQueryTable* t = Queries()) t->Issue(uiHandle, 1);
}

void WGLLinkDevice::DeleteHwQuery(MUINT32 uiHandle) {
    DeviceLockScope oLock;
    RsQueryTable* t = Queries();
    if (t == nullptr) return;
    t->Destroy(uiHandle);
    if (uiHandle < m_oQueryOwners.Size()) m_oQueryOwners[uiHandle] = 0;
}

MUINT32 WGLLinkDevice::FinishedQueries(MUINT32 uiContextId, FinishedQuery* poOut, MUINT32 uiMax) {
    DeviceLockScope oLock;
    RsQueryTable* t = Queries();
    if (t == nullptr || poOut == nullptr) return 0;
    const RecordArray<MUINT32>& oReady = t->CollectReady();
    MUINT32 uiTaken = 0;
    for (MUINT32 i = 0; i < oReady.Size() && uiTaken < uiMax; ++i) {
        const MUINT32 n = oReady[i];
        if (n >= m_oQueryOwners.Size() || m_oQueryOwners[n] != uiContextId) continue;
        MUINT32 auiResult[2] = {};
        // Taking the result marks the query done: it is handed out once.
        if (!t->GetResult(n, auiResult)) continue;
        poOut[uiTaken++] = FinishedQuery{n, auiResult[0]};
    }
    return uiTaken;
}
