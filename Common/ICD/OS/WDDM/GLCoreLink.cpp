/*
 * Connects GL-side code to the device behind WGLICDLink: default device operations, the lock
 * around device use, and reference-counted surface records. Acquiring the lock also makes the
 * holder's render context current and flushes queued draws, while Enter takes the same section
 * without touching a device. Surfaces pair a device object with an id, and the record destroys the
 * object and returns an id it owns when its last reference goes.
 */
#include "Common/ICD/OS/WDDM/GLCoreLink.h"

#include "Common/ICD/GL/Vertex/GlDeviceAggregate.h"
#include "Common/ICD/OS/Vista/WGLICDLink.h"
#include "Common/ICD/OS/WDDM/GLDeviceRecordLink.h"

IGLCoreLink::~IGLCoreLink() = default;

void IGLCoreLink::Clear(GlRenderContext*, const GLClearRequest&) {}
void IGLCoreLink::SetTextureClearValue(MUINT32, MUINT32) {}
bool IGLCoreLink::IsTargetImage(MUINT32, MUINT32, MUINT32) { return true; }

MUINT32 IGLCoreLink::CopySurface(const GLRectCopy&) { return 1; }

// A link that does not override this ignores the address and makes an ordinary surface.
bool IGLCoreLink::CreateScreenSurface(MUINT32 uiId, const GLSurfaceDesc& oDesc, MUINT32) {
    return CreateSurface(uiId, oDesc);
}

namespace {

CRITICAL_SECTION* DeviceSection() {
    static StaticCriticalSection s_oSection;
    return &s_oSection.section;
}

thread_local MUINT32 t_uiDeviceLockDepth = 0;
thread_local MUINT32 t_uiDeviceLockHolds = 0;

}  // namespace

namespace DeviceLock {

void Acquire(GlDeviceAggregate* poDevice, MUINT32 uiReason) {
    EnterCriticalSection(DeviceSection());
    // Only the outermost entry counts as a hold: three nested acquires give depth 3 but add 1 to
    // the holds.
    if (t_uiDeviceLockDepth++ == 0) t_uiDeviceLockHolds += 1;
    // The section stays held even without a device, so the caller still owes a Release.
    if (poDevice == nullptr) return;
    WGLICDLink& oLink = WGLICDLink::Instance();
    // Runs on nested acquires too, since an inner one may name a different device from the outer
    // one.
    if (IGLCoreLink* poLink = oLink.Device()) poLink->SetCurrentContext(poDevice->RenderContext());
    // The render core draws for the holder: its device's render context is
    // made current on the core.
    GlDeviceRecord* poRecord = poDevice->CoreRecord();
    if (poRecord != nullptr && LinkOfRecord(poRecord) == oLink.CoreLink()) LinkMakeCurrent(poRecord);
    // The queued indexed draws go to the hardware before any other device
    // call: they are drawn with the state they were queued under.
    if (uiReason != kLockQueueDraw) poDevice->FlushPendingUpload();
}

void Release() {
    t_uiDeviceLockDepth -= 1;
    LeaveCriticalSection(DeviceSection());
}

MUINT32 HeldDepth() { return t_uiDeviceLockDepth; }
MUINT32 Holds() { return t_uiDeviceLockHolds; }

// Shares section and depth with Acquire, so the two can nest in either order, but it leaves the
// current context and the queued draws alone.
void Enter() {
    EnterCriticalSection(DeviceSection());
    if (t_uiDeviceLockDepth++ == 0) t_uiDeviceLockHolds += 1;
}

void Leave() {
    t_uiDeviceLockDepth -= 1;
    LeaveCriticalSection(DeviceSection());
}

}  // namespace DeviceLock

MUINT32 CQelOglEscQueryResult::Execute(GlDeviceAggregate* poDevice) {
    DeviceLockGuard oLock(poDevice, 83);
    IGLCoreLink* poLink = WGLICDLink::Instance().Device();
    // A missing device shows only as handle 0 in the result field; the return value is 0 either
    // way.
    result = poLink != nullptr ? poLink->NewQueryHandle(contextId) : 0;
    return 0;
}

CRITICAL_SECTION* SharedObjectLock() {
    static StaticCriticalSection s_oSection;
    return &s_oSection.section;
}

GLSurface::~GLSurface() {
    if (IGLCoreLink* poLink = WGLICDLink::Instance().Device()) {
        // The surface goes before its id is given back, so the id cannot be handed out again while
        // the device still has a surface under it.
        poLink->DestroySurface(m_uiId);
        // An id the caller gave stays the caller's.
        if (m_ucOwnsId) poLink->FreeSurfaceId(m_uiId);
    }
    DeleteCriticalSection(&m_oLock);
}

void GLSurface::Release() {
    // fetch_sub answers the count before the decrement, so 1 means this was the last reference.
    // The acquire-release order makes other threads' earlier writes visible before the delete.
    if (m_iReferences.fetch_sub(1, std::memory_order_acq_rel) <= 1) delete this;
}

GLSurface* CreateGLSurface(const GLSurfaceDesc& oDesc) { return CreateGLSurface(oDesc, 0, 0); }

namespace {
// The record over a surface the device makes under an id (the caller's, or
// a fresh one the record gives back when it goes).
template <class Make>
GLSurface* MakeGLSurface(const GLSurfaceDesc& oDesc, MHANDLE hOwner, MUINT32 uiExistingId, Make make) {
    IGLCoreLink* poLink = WGLICDLink::Instance().Device();
    if (poLink == nullptr) return nullptr;
    const bool bOwnsId = uiExistingId == 0;
    const MUINT32 uiId = bOwnsId ? poLink->AllocateSurfaceId() : uiExistingId;
    // Reached with 0 only when allocation failed, as an id given by the caller is nonzero here.
    if (uiId == 0) return nullptr;
    if (!make(poLink, uiId)) {
        if (bOwnsId) poLink->FreeSurfaceId(uiId);
        return nullptr;
    }
    GLSurface* poSurface = MNew<GLSurface>(uiId, oDesc);
    if (poSurface == nullptr) {
        // No record exists to clean up at this point, so the device surface and a fresh id are
        // undone by hand; a caller's id is left alone.
        poLink->DestroySurface(uiId);
        if (bOwnsId) poLink->FreeSurfaceId(uiId);
        return nullptr;
    }
    poSurface->m_ucOwnsId = bOwnsId ? 1 : 0;
    poSurface->SetOwnerHandle(nullptr, hOwner);
    return poSurface;
}
}  // namespace

GLSurface* CreateGLSurface(const GLSurfaceDesc& oDesc, MHANDLE hOwner, MUINT32 uiExistingId) {
    return MakeGLSurface(oDesc, hOwner, uiExistingId, [&](IGLCoreLink* l, MUINT32 uiId) {
        if (l->CreateSurface(uiId, oDesc)) return true;
        // The device refused it: the link stops asking where it may choose.
        WGLICDLink::Instance().m_ucSurfaceCreationAllowed = 0;
        return false;
    });
}

// A refusal here returns null but leaves m_ucSurfaceCreationAllowed as it was, unlike in
// CreateGLSurface.
GLSurface* CreateGLScreenSurface(const GLSurfaceDesc& oDesc, MUINT32 uiAddress) {
    return MakeGLSurface(oDesc, nullptr, 0,
                         [&](IGLCoreLink* l, MUINT32 uiId) { return l->CreateScreenSurface(uiId, oDesc, uiAddress); });
}

void GLSurfaceRef::Assign(GLSurface* poSurface) {
    // Assigning the surface already held must stop here: releasing it first could delete it before
    // AddRef.
    if (poSurface == m_poSurface) return;
    Release();
    if (poSurface != nullptr) poSurface->AddRef();
    m_poSurface = poSurface;
}

void GLSurfaceRef::Release() {
    GLSurface* poSurface = m_poSurface;
    // Cleared before the release, so this reference never points at a surface that is being
    // deleted.
    m_poSurface = nullptr;
    if (poSurface != nullptr) poSurface->Release();
}
