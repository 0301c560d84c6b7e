#include "Common/ICD/OS/Vista/WGLICDLink.h"

#include "Common/ICD/OS/MSOS/WGLContextManager.h"
#include "Common/ICD/OS/MSOS/WGLMonitor.h"
#include "Common/ICD/OS/Vista/Win32Calls.h"
#include "Common/ICD/OS/WDDM/GLEscapes.h"

MUINT8 PerDrawableBackBuffers = 1;

WGLICDLink& WGLICDLink::Instance() {
    static WGLICDLink s_oLink;
    return s_oLink;
}

void WGLICDLink::PrepareRenderContext(GlRenderContext* poContext) {
    if (m_poDevice != nullptr) m_poDevice->PrepareRenderContext(poContext);
}

void WGLICDLink::ReleaseRenderContext(GlRenderContext* poContext) {
    if (m_poDevice != nullptr) m_poDevice->ReleaseRenderContext(poContext);
}

bool WGLICDLink::CreateContextSurfaces(GLContext* poContext, MUINT32 uiWidth, MUINT32 uiHeight) {
    return m_poDevice != nullptr && m_poDevice->CreateContextSurfaces(poContext, uiWidth, uiHeight);
}

void WGLICDLink::ReleaseContextSurfaces(GLContext* poContext) {
    if (m_poDevice != nullptr) m_poDevice->ReleaseContextSurfaces(poContext);
}

DrawableSurfaces WGLICDLink::FindDrawable(GLContext* poContext) {
    return m_poDevice != nullptr ? m_poDevice->FindDrawable(poContext) : DrawableSurfaces{};
}

void WGLICDLink::NotifyReclaim() {
    if (m_poDevice != nullptr) m_poDevice->NotifyReclaim();
}

CRITICAL_SECTION* WGLICDLink::CallLock() {
    static StaticCriticalSection s_oLock;
    return &s_oLock.section;
}

MUINT32 WGLICDLink::CallDriver(CQelOglEscQueryResult& oEscape, GlDeviceAggregate* poDevice) {
    // The device lock before the call lock, on every path.
    DeviceLockGuard oDevice(poDevice, 27);
    CriticalSectionGuard oCall(CallLock());
    oEscape.status = static_cast<MINT32>(oEscape.Execute(poDevice));
    return static_cast<MUINT32>(oEscape.status);
}

MUINT32 WGLICDLink::CallDriver(CQelOglEscBase& roEscape, WGLMonitor* poMonitor, MBOOL bNoFlush) {
    if (m_poCore == nullptr) return kGlStatusNoDevice;
    // The calling thread's GL work goes out before the escape runs. A thread
    // that holds the device lock is inside the vertex submission or a draw
    // (a DMA buffer taking fresh memory, a list buffer): its vertex path is
    // the one being flushed, so it is not flushed again from within.
    if (!bNoFlush && DeviceLock::HeldDepth() == 0 && PreFlushCurrentContext() != 0) return kGlStatusFailed;
    if (poMonitor != nullptr) {
        GLCoreLink* d = poMonitor->m_poAdapterDevice != nullptr ? poMonitor->m_poAdapterDevice : m_poCore;
        return poMonitor->Escape(*d, roEscape, poMonitor->m_uiLinkArgument);
    }
    return RunEscape(*m_poCore, roEscape);
}

GLCoreLink* WGLICDLink::KindDevice(MUINT32 uiKind) const {
    if ((uiKind == 2 || uiKind == 4) && m_uiMonitorCount >= 2 && m_oSecondKind.Size() != 0) {
        const WGLMonitor* m = static_cast<const WGLMonitor*>(m_oSecondKind.At(0));
        if (m != nullptr && m->m_poAdapterDevice != nullptr) return m->m_poAdapterDevice;
    }
    return m_poCore;
}

// ---------------------------------------------------------------------------
// Id pools

MUINT32 WGLICDLink::AllocateId(MUINT32 uiKind) {
    if (uiKind >= kIdKinds || !m_ucPoolsReady) return 0;
    return IdPool::Allocate(&m_aoPools[uiKind]);
}

void WGLICDLink::FreeId(MUINT32 uiKind, MUINT32 uiId) {
    if (uiKind < kIdKinds && m_ucPoolsReady) IdPool::Free(&m_aoPools[uiKind], uiId);
}

MUINT32 WGLICDLink::AllocateAuxId() { return m_ucPoolsReady ? IdPool::Allocate(&m_aoPools[kIdKinds]) : 0; }

void WGLICDLink::FreeAuxId(MUINT32 uiId) {
    if (m_ucPoolsReady) IdPool::Free(&m_aoPools[kIdKinds], uiId);
}

// ---------------------------------------------------------------------------
// Link initialisation and the monitors

MBOOL WGLICDLink::Init() {
    // Once per bring-up: a second call answers the first one's outcome.
    if (m_ucInitialised) return m_ucReady;
    if (!m_ucPoolsReady) {
        for (IdPool& p : m_aoPools) IdPool::Init(&p, 0);
        m_ucPoolsReady = 1;
    }
    MBOOL ok = CreateMonitorList() && m_uiMonitorCount != 0 ? MTRUE : MFALSE;
    if (ok) {
        for (MUINT32 i = 0; i < m_oMonitors.Size(); ++i) static_cast<WGLMonitor*>(m_oMonitors.At(i))->MarkInUse();
        ok = GroupMonitors();
    }
    // Textures of any size when every monitor's adapter takes them: this
    // platform's monitors are all the link's own device, whose record is the
    // primary one; a monitor without a valid record counts as lacking them.
    MUINT8 ucNonPowerOfTwo = ok && m_oPrimaryCaps.valid && m_oPrimaryCaps.nonPowerOfTwo ? 1 : 0;
    for (MUINT32 i = 0; ok && i < m_oMonitors.Size(); ++i)
        if (!static_cast<WGLMonitor*>(m_oMonitors.At(i))->m_ucValid) ucNonPowerOfTwo = 0;
    allAdaptersNonPowerOfTwo = ucNonPowerOfTwo;
    m_ucInitialised = 1;
    if (ok)
        m_ucReady = 1;
    else
        Cleanup();
    return ok;
}

bool WGLICDLink::CreateMonitorList() {
    // One display device, "Minotor", and one description that becomes the
    // pseudo monitor, described by the device (the first one also fills the
    // adapter record the GL core reads).
    CopyStringBounded(m_szDisplayDevice, 33, "Minotor");
    WGLMonitor* m = MNew<WGLMonitor>();
    if (m == nullptr) return false;
    if (!m_oOwnedMonitors.Append(m)) {
        delete m;
        return false;
    }
    if (m_poCore != nullptr)
        m_poCore->GetDeviceCaps(m, m_oMonitors.Size() == 0 ? &m_oPrimaryCaps : nullptr);
    else
        m->m_ucValid = 1;
    if (!m_oMonitors.Append(m)) return false;
    m_uiMonitorCount += 1;
    auto cap = [](const WGLMonitor* w, MUINT32 n) { return (w->m_auiCaps[n] & 0xFF) != 0; };
    if (m->m_ucValid && cap(m, 28)) m_ucStereo = 1;
    m_uiGeneration += 1;
    // The walk: primary and second monitor, incomplete monitors, and the
    // capability flags as the AND over the valid monitors.
    if (m_uiMonitorCount != 0) m_ucSharedCaps = m_ucCap33 = m_ucCap34 = 1;
    for (MUINT32 i = 0; i < m_oMonitors.Size(); ++i) {
        WGLMonitor* w = static_cast<WGLMonitor*>(m_oMonitors.At(i));
        if (m_poPrimary == nullptr && w->m_ucPrimary) m_poPrimary = w;
        if (m_poSecond == nullptr && w->m_ucValid && cap(w, 18)) {
            m_poSecond = w;
            m_ucSecondFound = 1;
        }
        if (!w->m_ucValid || !cap(w, 15)) m_uiIncompleteMonitors += 1;
        if (w->m_ucValid && cap(w, 27)) m_ucDoubleSize = 1;
        if (w->m_ucValid && cap(w, 42)) m_ucCap42 = 1;
        m_ucSharedCaps &= w->m_ucValid && cap(w, 32) ? 1 : 0;
        m_ucCap33 &= w->m_ucValid && cap(w, 33) ? 1 : 0;
        m_ucCap34 &= w->m_ucValid && cap(w, 34) ? 1 : 0;
    }
    if (m_poPrimary == nullptr) m_poPrimary = static_cast<WGLMonitor*>(m_oMonitors.At(0));
    if (m_poSecond == nullptr) m_poSecond = m_poPrimary;
    return true;
}

MBOOL WGLICDLink::GroupMonitors() {
    MUINT32 highest = 0, counted = 0;
    for (MUINT32 i = 0; i < m_oMonitors.Size(); ++i) {
        WGLMonitor* m = static_cast<WGLMonitor*>(m_oMonitors.At(i));
        CQelOglEscLinkInit init;
        if (CallDriver(init, m) != kGlStatusOk) return MFALSE;
        m->m_uiGroup = init.uiWord5;
        m->m_uiGroupPosition = init.uiWord6;
        if (m->m_uiGroup > highest) highest = m->m_uiGroup;
    }
    for (MUINT32 i = 0; i < m_oMonitors.Size(); ++i) {
        WGLMonitor* m = static_cast<WGLMonitor*>(m_oMonitors.At(i));
        PtrVector* list;
        if (!m_ucStereo) {
            list = m->m_uiGroup == 1 ? &m_oFirstKind : &m_oSecondKind;
        } else if (m->m_uiGroup == 0) {
            list = &m_oFirstKind;
            counted += 1;
        } else {
            list = &m_oSecondKind;
            if (m->m_ucValid && (m->m_auiCaps[28] & 0xFF) != 0) counted += 1;
        }
        const MUINT32 before = list->Size();
        PtrVector::InsertN(list, m->m_uiGroupPosition != 0 ? before : 0, 1, m);
        if (list->Size() != before + 1) {
            ClearMonitorLists();
            return MFALSE;
        }
    }
    m_uiGroupCount = highest + (m_ucStereo ? 1 : 0);
    m_uiCountedMonitors = counted;
    // The monitor list in group order: the first kind, then with two groups the second.
    m_oMonitors.Clear();
    for (MUINT32 i = 0; i < m_oFirstKind.Size(); ++i)
        if (!m_oMonitors.Append(m_oFirstKind.At(i))) return MFALSE;
    if (m_uiGroupCount >= 2)
        for (MUINT32 i = 0; i < m_oSecondKind.Size(); ++i)
            if (!m_oMonitors.Append(m_oSecondKind.At(i))) return MFALSE;
    return MTRUE;
}

void WGLICDLink::ClearMonitorLists() {
    m_uiGroupCount = 0;
    m_oFirstKind.FreeStorage();
    m_oSecondKind.FreeStorage();
}

bool WGLICDLink::MatchesReference(const PtrVector& roList) const {
    if (roList.Size() != m_oReference.Size()) return false;
    for (MUINT32 i = 0; i < roList.Size(); ++i)
        if (roList.At(i) != m_oReference.At(i)) return false;
    return true;
}

void WGLICDLink::GetMonitorsFromRect(const Rect32& r, PtrVector* poMonitors, Rect32* poRects, MUINT32* puiRects) {
    if (poMonitors != nullptr) poMonitors->Clear();
    if (puiRects != nullptr) *puiRects = 0;
    Rect32 on{};
    if (m_poPrimary == nullptr || !IntersectRect(&on, &r, &m_poPrimary->m_oRect)) return;
    if (poMonitors != nullptr) poMonitors->Append(m_poPrimary);
    if (poRects != nullptr && puiRects != nullptr) {
        poRects[0] = on;
        *puiRects = 1;
    }
}

MUINT8 WGLICDLink::UpdateContextMonitors() {
    const MUINT32 generation = m_uiGeneration;
    if (MatchesReference(m_oMonitors)) return 0;
    for (MUINT32 i = 0; i < m_oMonitors.Size() && generation == m_uiGeneration && !MatchesReference(m_oMonitors); ++i) {
        WGLMonitor* m = static_cast<WGLMonitor*>(m_oMonitors.At(i));
        if (m == nullptr) break;
        CQelOglEscMonitorUpdate update;
        if (CallDriver(update, m) != kGlStatusOk || update.auiWords[0] != 0) return 1;
    }
    return 0;
}

void WGLICDLink::ReleaseContexts() { WGLContextManager::Instance().ReleaseAll(); }

void WGLICDLink::Cleanup() {
    if (!m_ucInitialised) return;
    ReleaseContexts();
    // Shared-buffer ids: none is filled on this platform, so none goes back.
    m_ucReady = 0;
    m_ucInitialised = 0;
}

void WGLICDLink::Teardown() {
    Cleanup();
    m_oMonitors.FreeStorage();
    m_oReference.FreeStorage();
    ClearMonitorLists();
    for (MUINT32 i = 0; i < m_oOwnedMonitors.Size(); ++i) delete static_cast<WGLMonitor*>(m_oOwnedMonitors.At(i));
    m_oOwnedMonitors.FreeStorage();
    m_poPrimary = m_poSecond = nullptr;
    m_uiMonitorCount = m_uiIncompleteMonitors = m_uiCountedMonitors = m_uiGeneration = 0;
    m_ucSecondFound = m_ucStereo = 0;
    m_ucDoubleSize = m_ucSharedCaps = m_ucCap33 = m_ucCap34 = m_ucCap42 = 0;
    m_szDisplayDevice[0] = 0;
    if (m_ucPoolsReady) {
        for (MUINT32 i = 5; i-- > 0;) IdPool::Destroy(&m_aoPools[i]);
        m_ucPoolsReady = 0;
    }
}

void WGLICDLink::Unsupported(MUINT32 uiMethod) {
    const WGLUnsupportedMethod& m = kWGLICDLinkUnsupported[uiMethod];
    OsLayerAssertion("false", "Common/ICD/OS/Vista/WGLICDLinkLinux", m.iLine, m.pszSignature);
}

MUINT32 WGLICDLink::SendCommandStream(const void*, MUINT32, GLContext*, MUINT8) {
    Unsupported(kWGLSendCommandStream);
    return kGlStatusFailed;
}

MUINT32 WGLICDLink::SendCommandStreamErrorRecovery(GLContext*, MUINT32 uiStatus, MUINT8* pucRetry) {
    Unsupported(kWGLSendCommandStreamErrorRecovery);
    if (pucRetry != nullptr) *pucRetry = 0;
    return uiStatus;
}

MUINT32 DispatchFiller() { return 0; }
