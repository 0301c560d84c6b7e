#include "Common/ICD/OS/Vista/WGLICDLink.h"

MUINT8 PerDrawableBackBuffers = 1;

WGLICDLink& WGLICDLink::Instance() {
    static WGLICDLink s_oLink;
    return s_oLink;
}

void WGLICDLink::PrepareRenderContext(RsContext* poContext) {
    if (m_poDevice != nullptr) m_poDevice->PrepareRenderContext(poContext);
}

void WGLICDLink::ReleaseRenderContext(RsContext* poContext) {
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
    struct Section {
        Section() { InitializeCriticalSection(&section); }
        ~Section() { DeleteCriticalSection(&section); }
        CRITICAL_SECTION section;
    };
    static Section s_oLock;
    return &s_oLock.section;
}

MUINT32 WGLICDLink::CallDriver(CQelOglEscQueryResult& oEscape, GlDeviceAggregate* poDevice) {
    // The device lock before the call lock, on every path.
    DeviceLockGuard oDevice(poDevice, 27);
    CriticalSectionGuard oCall(CallLock());
    oEscape.status = static_cast<MINT32>(oEscape.Execute(poDevice));
    return static_cast<MUINT32>(oEscape.status);
}

MUINT32 DispatchFiller() { return 0; }
