/*
 * Stands in for the rendering device with tables in memory: it hands out surface, hardware context
 * and query ids, keeps surface descriptions, and records clears, copies and query calls for later
 * inspection instead of carrying them out. The tables share one recursive lock, because some
 * methods call others while holding it. Failures, query results and their delay can be scripted
 * through members. HeadlessGL puts such a link under the GL driver: it sets up the allocator, the
 * pixel formats and the device before the dispatch, and its destructor takes them down again.
 */
#include "testbed/gl/HeadlessCoreLink.h"

#include "Common/ICD/GL/API/ExtensionRegistry.h"
#include "Common/ICD/GL/API/GLCurrentRecord.h"
#include "Common/ICD/GL/API/GLDispatchBringUp.h"
#include "Common/ICD/GL/Vertex/GLBufferSetPool.h"
#include "Common/ICD/GL/Vertex/GlDeviceAggregate.h"
#include "WDDM/Context/GlRenderContext.h"
#include "Linux/lib/zel/ICDLinuxLib.h"

namespace tb {

namespace {
// Whether the countdown of an n-th failure reaches its request.
bool Fails(MUINT32& uiCountdown) {
    // Zero means no failure is asked for. From 3 the calls leave 2, 1 and 0, and the third reports
    // the failure; after that the countdown rests at 0 and later calls pass.
    if (uiCountdown == 0) return false;
    return --uiCountdown == 0;
}
}  // namespace

MUINT32 HeadlessCoreLink::AllocateSurfaceId() {
    std::lock_guard oGuard(m_oLock);
    // With m_bFailIdsOn the failure lasts: from 3, two requests succeed and bring the countdown to
    // 1, and from then on each request is refused here without counting further.
    if (m_bFailIdsOn && m_uiFailIdAt <= 1) return 0;
    if (Fails(m_uiFailIdAt)) {
        if (m_bFailIdsOn) m_uiFailIdAt = 1;
        return 0;
    }
    // The lowest free id is taken, so freed ids come back into use. Ids run from 1 to kSurfaceIds
    // - 1; 0 is the answer for failure or a full table.
    for (MUINT32 uiId = 1; uiId < kSurfaceIds; ++uiId) {
        if (m_oUsedIds.count(uiId)) continue;
        m_oUsedIds.insert(uiId);
        return uiId;
    }
    return 0;
}

void HeadlessCoreLink::FreeSurfaceId(MUINT32 uiId) {
    std::lock_guard oGuard(m_oLock);
    // Only the id is given back; the description under it is DestroySurface's to remove.
    m_oUsedIds.erase(uiId);
}

bool HeadlessCoreLink::CreateSurface(MUINT32 uiId, const GLSurfaceDesc& oDesc) {
    std::lock_guard oGuard(m_oLock);
    // A scripted failure leaves both the table and the count as they were.
    if (Fails(m_uiFailCreateAt)) return false;
    m_oSurfaces[uiId] = oDesc;
    // Counts creations over the link's life; DestroySurface does not lower it, unlike
    // LiveSurfaces.
    m_uiSurfacesCreated += 1;
    return true;
}

void HeadlessCoreLink::DestroySurface(MUINT32 uiId) {
    std::lock_guard oGuard(m_oLock);
    m_oSurfaces.erase(uiId);
}

MUINT32 HeadlessCoreLink::LiveSurfaces() const {
    std::lock_guard oGuard(m_oLock);
    return static_cast<MUINT32>(m_oSurfaces.size());
}

const GLSurfaceDesc* HeadlessCoreLink::SurfaceDesc(MUINT32 uiId) const {
    std::lock_guard oGuard(m_oLock);
    const auto it = m_oSurfaces.find(uiId);
    // The pointer leads into the table itself and outlives the lock, so it may be used only until
    // the surface is destroyed.
    return it != m_oSurfaces.end() ? &it->second : nullptr;
}

MUINT32 HeadlessCoreLink::AllocateHardwareContextId() {
    std::lock_guard oGuard(m_oLock);
    // Starts at 1 because 0 in a context's binding means that it has no hardware id yet. There is
    // no upper bound and no failure.
    for (MUINT32 uiId = 1;; ++uiId) {
        if (m_oHardwareIds.count(uiId)) continue;
        m_oHardwareIds.insert(uiId);
        return uiId;
    }
}

void HeadlessCoreLink::FreeHardwareContextId(MUINT32 uiId) {
    std::lock_guard oGuard(m_oLock);
    m_oHardwareIds.erase(uiId);
}

MUINT32 HeadlessCoreLink::LiveHardwareContextIds() const {
    std::lock_guard oGuard(m_oLock);
    return static_cast<MUINT32>(m_oHardwareIds.size());
}

// Makes the surfaces the context's pixel format calls for and puts their ids into its handles. The
// new set is complete before the old one is touched, so on failure the context keeps its former
// surfaces and handles.
bool HeadlessCoreLink::CreateContextSurfaces(GLContext* poContext, MUINT32 uiWidth, MUINT32 uiHeight) {
    const WGLPixelFormat* poFormat = WGLPixelFormatMgr::Instance().Format(poContext->m_oBinding.m_iPixelFormatIndex);
    if (poFormat == nullptr) return false;
    // Each side falls back on its own: 0 by 480 becomes 32 by 480.
    const MUINT32 w = uiWidth != 0 ? uiWidth : 32, h = uiHeight != 0 ? uiHeight : 32;
    auto* poSurfaces = new ContextSurfaces;
    auto make = [&](GLSurfaceRef& oRef, MUINT32 uiKind, MUINT32 uiFormat) {
        oRef.Assign(CreateGLSurface({SurfaceFlags(uiKind), 1, 1, uiFormat, w, h, 0, 0}));
        return oRef.Get() != nullptr;
    };
    bool bMade = make(poSurfaces->front, kSurfaceKindColour, 31);
    // Each later step is joined with &&, so after the first failure no further surface is made.
    if (poFormat->descriptor.dwFlags & PFD_DOUBLEBUFFER)
        bMade = bMade && make(poSurfaces->back, kSurfaceKindColour, 31);
    bMade = bMade && make(poSurfaces->depth, kSurfaceKindDepth, 75);
    if (poFormat->multisample) bMade = bMade && make(poSurfaces->multisampleDepth, kSurfaceKindDepth, 75);
    if (poFormat->descriptor.cAccumBits) bMade = bMade && make(poSurfaces->accumulation, kSurfaceKindColour, 104);
    if (!bMade) {
        delete poSurfaces;
        return false;
    }
    std::lock_guard oGuard(m_oLock);
    // Hardware ids are given once and kept when the surfaces are made anew.
    // AllocateHardwareContextId takes the lock again, which works because it is recursive.
    if (poContext->m_oBinding.m_uiMainHardwareId == 0) {
        poContext->m_oBinding.m_uiMainHardwareId = AllocateHardwareContextId();
        poContext->m_oBinding.m_uiAuxHardwareId = AllocateHardwareContextId();
    }
    // For a context seen for the first time the lookup adds a null entry, and deleting null does
    // nothing.
    delete m_oContexts[poContext];
    m_oContexts[poContext] = poSurfaces;
    poContext->m_auiSurfaceHandles[kHandleFront] = poSurfaces->front.Get()->Id();
    // Only the back, multisample depth and accumulation surfaces can be absent, and their handle
    // is then 0.
    poContext->m_auiSurfaceHandles[kHandleBack] = poSurfaces->back.Get() ? poSurfaces->back.Get()->Id() : 0;
    poContext->m_auiSurfaceHandles[kHandleDepth] = poSurfaces->depth.Get()->Id();
    poContext->m_auiSurfaceHandles[kHandleMultisampleDepth] =
        poSurfaces->multisampleDepth.Get() ? poSurfaces->multisampleDepth.Get()->Id() : 0;
    poContext->m_auiSurfaceHandles[kHandleAccumulation] =
        poSurfaces->accumulation.Get() ? poSurfaces->accumulation.Get()->Id() : 0;
    return true;
}

// The set is taken out of the table under the lock but deleted after it is let go. A context
// without surfaces just has its handles zeroed.
void HeadlessCoreLink::ReleaseContextSurfaces(GLContext* poContext) {
    ContextSurfaces* poSurfaces = nullptr;
    {
        std::lock_guard oGuard(m_oLock);
        const auto it = m_oContexts.find(poContext);
        if (it != m_oContexts.end()) {
            poSurfaces = it->second;
            m_oContexts.erase(it);
        }
    }
    delete poSurfaces;
    for (MUINT32& uiHandle : poContext->m_auiSurfaceHandles) uiHandle = 0;
}

DrawableSurfaces HeadlessCoreLink::FindDrawable(GLContext* poContext) {
    std::lock_guard oGuard(m_oLock);
    const auto it = m_oContexts.find(poContext);
    if (it == m_oContexts.end()) return {};
    ContextSurfaces& o = *it->second;
    // The pointers are borrowed from the context's set and hold until it is released or replaced.
    // The fourth place stays null even when a multisample depth surface exists, and back or
    // accumulation is null when the format has none.
    return {o.front.Get(), o.back.Get(), o.depth.Get(), nullptr, o.accumulation.Get()};
}

void HeadlessCoreLink::NotifyReclaim() { m_uiReclaims += 1; }

void HeadlessCoreLink::PrepareRenderContext(GlRenderContext*) {}

void HeadlessCoreLink::ReleaseRenderContext(GlRenderContext* poContext) {
    std::lock_guard oGuard(m_oLock);
    // Read now, while the context is still there, so that the value can be looked at after its
    // release.
    m_oReleasedShadowStates.push_back(poContext->RenderState(62));
    // Keeps m_poCurrent from pointing at a released context.
    if (m_poCurrent == poContext) m_poCurrent = nullptr;
}

std::vector<MUINT32> HeadlessCoreLink::ReleasedShadowStates() const {
    std::lock_guard oGuard(m_oLock);
    return m_oReleasedShadowStates;
}

void HeadlessCoreLink::SetCurrentContext(GlRenderContext* poContext) {
    std::lock_guard oGuard(m_oLock);
    m_poCurrent = poContext;
}

MUINT32 HeadlessCoreLink::NewQueryHandle(MUINT32 uiContextId) {
    std::lock_guard oGuard(m_oLock);
    // Handles count upwards and are not reused after DeleteHwQuery. The context id stored with one
    // decides who may collect its result.
    const MUINT32 uiHandle = m_uiNextQuery++;
    m_oQueries[uiHandle] = Query{uiContextId, 0, false};
    return uiHandle;
}

void HeadlessCoreLink::CreateHwQuery(MUINT32 uiHandle, MUINT32) {
    std::lock_guard oGuard(m_oLock);
    m_oQueryCalls.push_back({'C', uiHandle});
}

void HeadlessCoreLink::BeginHwQuery(MUINT32 uiHandle) {
    std::lock_guard oGuard(m_oLock);
    m_oQueryCalls.push_back({'B', uiHandle});
    m_oQueries[uiHandle].ended = false;
}

void HeadlessCoreLink::EndHwQuery(MUINT32 uiHandle) {
    std::lock_guard oGuard(m_oLock);
    m_oQueryCalls.push_back({'E', uiHandle});
    Query& oQuery = m_oQueries[uiHandle];
    oQuery.ended = true;
    // The sample count is fixed at the end of the query, so changing m_uiScriptedSamples later
    // affects only queries ended after that.
    oQuery.samples = m_uiScriptedSamples;
    m_oFinished.push_back({uiHandle, m_uiScriptedSamples});
}

void HeadlessCoreLink::DeleteHwQuery(MUINT32 uiHandle) {
    std::lock_guard oGuard(m_oLock);
    m_oQueryCalls.push_back({'D', uiHandle});
    // A result still waiting in m_oFinished stays there, but FinishedQueries passes over it since
    // its handle is no longer known.
    m_oQueries.erase(uiHandle);
}

// Hands over up to uiMax results of one context, in the order the queries ended, and removes them
// from the list. With results for contexts 1, 2, 1 and room for one, context 1 gets the first; its
// next call passes over context 2's and gets the third.
MUINT32 HeadlessCoreLink::FinishedQueries(MUINT32 uiContextId, FinishedQuery* poOut, MUINT32 uiMax) {
    std::lock_guard oGuard(m_oLock);
    // While held, results are kept back but not lost; they can be collected once the hold ends.
    if (m_bHold) return 0;
    MUINT32 uiTaken = 0;
    for (auto it = m_oFinished.begin(); it != m_oFinished.end() && uiTaken < uiMax;) {
        const auto oQuery = m_oQueries.find(it->first);
        if (oQuery == m_oQueries.end() || oQuery->second.contextId != uiContextId) {
            ++it;
            continue;
        }
        poOut[uiTaken++] = FinishedQuery{it->first, it->second};
        // erase returns the next position, so only the branch that skips a result steps the
        // iterator itself.
        it = m_oFinished.erase(it);
    }
    return uiTaken;
}

void HeadlessCoreLink::Clear(GlRenderContext*, const GLClearRequest& oRequest) {
    std::lock_guard<std::recursive_mutex> oGuard(m_oLock);
    m_oClears.push_back(oRequest);
}

std::vector<GLClearRequest> HeadlessCoreLink::Clears() const {
    std::lock_guard<std::recursive_mutex> oGuard(m_oLock);
    return m_oClears;
}

MUINT32 HeadlessCoreLink::CopySurface(const GLRectCopy& roCopy) {
    std::lock_guard<std::recursive_mutex> oGuard(m_oLock);
    // Both surfaces must exist, otherwise 1 is returned and the copy is not recorded; 0 means
    // success.
    if (!m_oSurfaces.count(roCopy.source) || !m_oSurfaces.count(roCopy.destination)) return 1;
    m_oCopies.push_back(roCopy);
    return 0;
}

std::vector<GLRectCopy> HeadlessCoreLink::Copies() const {
    std::lock_guard<std::recursive_mutex> oGuard(m_oLock);
    return m_oCopies;
}

MUINT32 HeadlessCoreLink::Submit() {
    m_uiSubmissions += 1;
    return 0;
}

std::vector<std::pair<char, MUINT32>> HeadlessCoreLink::QueryCalls() const {
    std::lock_guard oGuard(m_oLock);
    return m_oQueryCalls;
}

// ---- The OS layer's context operations (the zel library's) ------------------------

GLContext* ICDCreateContext(MINT32 iPixelFormat) { return ::ICDCreateContextForFormat(iPixelFormat); }

// The leading :: matters here and in ICDMakeCurrent: it names the library's global function, where
// the bare name could find this wrapper again.
void ICDDeleteContext(GLContext* poContext) { ::ICDDeleteContext(poContext); }

void ICDSetDrawableGeometry(GLContext* poContext, MINT32 iWidth, MINT32 iHeight, MINT32 iSurfaceWidth,
                            MINT32 iSurfaceHeight) {
    ::ICDUpdateDrawableGeometry(poContext, iWidth, iHeight, iSurfaceWidth, iSurfaceHeight);
}

bool ICDMakeCurrent(GLContext* poContext, MINT32 iWidth, MINT32 iHeight) {
    return ::ICDMakeCurrent(poContext, iWidth, iHeight) != 0;
}

void AddStandardPixelFormats() {
    WGLPixelFormatMgr& oFormats = WGLPixelFormatMgr::Instance();
    // Starts from an empty list, so calling this again gives the same five formats at the same
    // places.
    oFormats.ClearPixelFormats();
    PIXELFORMATDESCRIPTOR oFormat{};
    oFormat.nSize = 40;
    oFormat.nVersion = 1;
    oFormat.dwFlags = PFD_DOUBLEBUFFER | PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL;
    oFormat.cColorBits = 32;
    oFormat.cRedBits = oFormat.cGreenBits = oFormat.cBlueBits = oFormat.cAlphaBits = 8;
    // Blue's shift stays 0 from the initialisation, so the channels lie at bits 0, 8, 16 and 24
    // and fill the 32 colour bits.
    oFormat.cRedShift = 16;
    oFormat.cGreenShift = 8;
    oFormat.cAlphaShift = 24;
    oFormat.cDepthBits = 24;
    oFormat.cStencilBits = 8;
    oFormats.AppendFormat(oFormat, 0);
    // The variants are copies of the first format, not of each other, so the single-buffered and
    // stereo ones have no accumulation bits. Here four channels of 16 make the 64.
    PIXELFORMATDESCRIPTOR oAccum = oFormat;
    oAccum.cAccumBits = 64;
    oAccum.cAccumRedBits = oAccum.cAccumGreenBits = oAccum.cAccumBlueBits = oAccum.cAccumAlphaBits = 16;
    oFormats.AppendFormat(oAccum, 0);
    PIXELFORMATDESCRIPTOR oSingle = oFormat;
    oSingle.dwFlags &= ~PFD_DOUBLEBUFFER;
    oFormats.AppendFormat(oSingle, 0);
    oFormats.AppendFormat(oSingle, 1);
    PIXELFORMATDESCRIPTOR oStereo = oFormat;
    oStereo.dwFlags |= PFD_STEREO;
    oFormats.AppendFormat(oStereo, 0);
}

// The order counts: the allocator comes first, and the formats, capabilities and device are in
// place before the dispatch is brought up. m_bUp keeps whether that succeeded, as a constructor
// cannot return it.
HeadlessGL::HeadlessGL(const AdapterCaps& oCaps) {
    GlobalAllocator::Acquire();
    AddStandardPixelFormats();
    WGLICDLink& oLink = WGLICDLink::Instance();
    oLink.m_oPrimaryCaps = oCaps;
    oLink.allAdaptersNonPowerOfTwo = 1;
    oLink.SetDevice(&link);
    m_bUp = BringUpDispatch(oCaps, 1, 1);
}

HeadlessGL::~HeadlessGL() {
    // The default record is bound first, so the thread no longer uses a context's record while the
    // rest is taken down.
    BindCurrentContext(&DefaultCurrentRecord);
    ExtensionRegistry::DestroyInstance();
    DeleteContextKeys();
    // A fresh value replaces the shared one, dropping the capabilities and the device set by the
    // constructor; that device is a member of this object and ends with it.
    WGLICDLink::Instance() = WGLICDLink();
    WGLPixelFormatMgr::Instance().Reset();
    // Last, to balance the Acquire with which the constructor began.
    GlobalAllocator::Release();
}

}  // namespace tb
