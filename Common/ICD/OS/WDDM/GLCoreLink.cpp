#include "Common/ICD/OS/WDDM/GLCoreLink.h"

#include "Common/ICD/GL/Vertex/GlDeviceAggregate.h"
#include "Common/ICD/OS/Vista/WGLICDLink.h"

IGLCoreLink::~IGLCoreLink() = default;

void IGLCoreLink::Clear(GlRenderContext*, const GLClearRequest&) {}

namespace {

CRITICAL_SECTION* DeviceSection() {
    static StaticCriticalSection s_oSection;
    return &s_oSection.section;
}

thread_local MUINT32 t_uiDeviceLockDepth = 0;

}  // namespace

namespace DeviceLock {

void Acquire(GlDeviceAggregate* poDevice, MUINT32) {
    EnterCriticalSection(DeviceSection());
    t_uiDeviceLockDepth += 1;
    IGLCoreLink* poLink = WGLICDLink::Instance().Device();
    if (poLink != nullptr && poDevice != nullptr) poLink->SetCurrentContext(poDevice->RenderContext());
}

void Release() {
    t_uiDeviceLockDepth -= 1;
    LeaveCriticalSection(DeviceSection());
}

MUINT32 HeldDepth() { return t_uiDeviceLockDepth; }

void Enter() {
    EnterCriticalSection(DeviceSection());
    t_uiDeviceLockDepth += 1;
}

void Leave() {
    t_uiDeviceLockDepth -= 1;
    LeaveCriticalSection(DeviceSection());
}

}  // namespace DeviceLock

MUINT32 CQelOglEscQueryResult::Execute(GlDeviceAggregate* poDevice) {
    DeviceLockGuard oLock(poDevice, 83);
    IGLCoreLink* poLink = WGLICDLink::Instance().Device();
    result = poLink != nullptr ? poLink->NewQueryHandle(contextId) : 0;
    return 0;
}

CRITICAL_SECTION* SharedObjectLock() {
    static StaticCriticalSection s_oSection;
    return &s_oSection.section;
}

GLSurface::~GLSurface() {
    if (IGLCoreLink* poLink = WGLICDLink::Instance().Device()) {
        poLink->DestroySurface(m_uiId);
        poLink->FreeSurfaceId(m_uiId);
    }
}

void GLSurface::Release() {
    if (m_iReferences.fetch_sub(1, std::memory_order_acq_rel) <= 1) delete this;
}

GLSurface* CreateGLSurface(const GLSurfaceDesc& oDesc) {
    IGLCoreLink* poLink = WGLICDLink::Instance().Device();
    if (poLink == nullptr) return nullptr;
    const MUINT32 uiId = poLink->AllocateSurfaceId();
    if (uiId == 0) return nullptr;
    if (!poLink->CreateSurface(uiId, oDesc)) {
        poLink->FreeSurfaceId(uiId);
        return nullptr;
    }
    GLSurface* poSurface = MNew<GLSurface>(uiId, oDesc);
    if (poSurface == nullptr) {
        poLink->DestroySurface(uiId);
        poLink->FreeSurfaceId(uiId);
    }
    return poSurface;
}

void GLSurfaceRef::Assign(GLSurface* poSurface) {
    if (poSurface == m_poSurface) return;
    Release();
    if (poSurface != nullptr) poSurface->AddRef();
    m_poSurface = poSurface;
}

void GLSurfaceRef::Release() {
    GLSurface* poSurface = m_poSurface;
    m_poSurface = nullptr;
    if (poSurface != nullptr) poSurface->Release();
}
