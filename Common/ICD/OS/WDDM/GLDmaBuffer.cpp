#include "Common/ICD/OS/WDDM/GLDmaBuffer.h"

#include "Common/ICD/OS/Vista/DmaAllocation.h"
#include "Common/ICD/OS/Vista/WGLICDLink.h"
#include "Common/ICD/OS/WDDM/GLCoreLinkDevice.h"
#include "Common/ICD/OS/WDDM/GLDeviceRecord.h"

namespace {

constexpr MUINT32 kLockForMap = 4;
// The device holding a buffer of the kind's memory.
GLCoreLink* Core(MUINT32 uiKind) { return WGLICDLink::Instance().KindDevice(uiKind); }

}  // namespace

void GLDmaBuffer::Init() {
    m_pucWrite = nullptr;
    m_poOwner = m_poActive = nullptr;
    m_pucStart = m_pucEnd = nullptr;
    m_pvAllocationAddress = nullptr;
    m_uiAllocationValue = 0;
    m_pucReservation = m_pucCommitted = nullptr;
    for (MUINT32& w : m_auiSpare) w = 0;
    m_ucLive = 1;
    m_uiKind = 0;
    m_ucPending = 0;
    m_uiHandle = 0;
    m_ucMappedByLock = 0;
    m_uiLostSize = 0;
}

void GLDmaBuffer::Restart(MUINT8* pucAt) { m_pucWrite = m_pucReservation = m_pucCommitted = pucAt; }

MUINT32 GLDmaBuffer::Map(MUINT32 uiMode, MUINT32 uiSize, MUINT32 uiKind) {
    DeviceLockScope oLock;
    if (m_pvAllocationAddress != nullptr || m_pucStart != nullptr) return 0;
    DmaAllocation* a = CreateDmaAllocation(uiKind);
    if (a != m_poOwner) {
        delete m_poOwner;
        m_poOwner = a;
    }
    m_poActive = m_poOwner;
    if (a == nullptr) return 0;
    if (m_uiHandle != 0) a->uiId = m_uiHandle;
    a->uiKind = m_uiKind;
    if (!a->Allocate(uiSize, uiMode)) return 0;
    m_pvAllocationAddress = a->pvCpuAddress;
    m_uiAllocationValue = a->uiSecondValue;
    m_uiHandle = a->uiId;
    MUINT8* at = static_cast<MUINT8*>(a->pvCpuAddress);
    if (uiMode == kMapByLock) {
        GLCoreLink* core = Core(m_uiKind);
        RsDrawObject* r = core != nullptr ? core->FindResourceByHandle(m_uiHandle) : nullptr;
        RsDrawLock l{kLockForMap, 0, uiSize, nullptr, 0};
        if (r == nullptr || r->Lock(&l) != 1) {
            a->Release();
            m_pvAllocationAddress = nullptr;
            m_uiHandle = 0;
            return 0;
        }
        at = static_cast<MUINT8*>(l.pvData);
        m_ucMappedByLock = 1;
    }
    if (at == nullptr) {
        a->Release();
        m_pvAllocationAddress = nullptr;
        m_uiHandle = 0;
        return 0;
    }
    m_pvAllocationAddress = at;
    m_pucStart = at;
    m_pucEnd = at + uiSize;
    Restart(at);
    m_ucLive = 1;
    return 1;
}

void GLDmaBuffer::Unmap() {
    DeviceLockScope oLock;
    if (m_poActive != nullptr) {
        if (m_pucStart != nullptr && m_ucMappedByLock) {
            GLCoreLink* core = Core(m_uiKind);
            if (RsDrawObject* r = core != nullptr ? core->FindResourceByHandle(m_uiHandle) : nullptr) r->Unlock();
        }
        m_poActive->Release();
        delete m_poOwner;
        m_poOwner = nullptr;
        m_poActive = nullptr;
    }
    m_pucWrite = m_pucStart = m_pucEnd = nullptr;
    m_pvAllocationAddress = nullptr;
    m_pucReservation = m_pucCommitted = nullptr;
    m_uiHandle = 0;
    m_uiKind = 0;
    m_ucMappedByLock = 0;
    m_uiLostSize = 0;
}

void GLDmaBuffer::Release() {
    if (m_ucLive) {
        Unmap();
        m_ucLive = 0;
    }
    delete m_poOwner;
    m_poOwner = nullptr;
}

void GLDmaBuffer::Assign(const GLDmaBuffer& s) {
    m_poActive = s.m_poOwner != nullptr ? s.m_poOwner : s.m_poActive;
    m_pvAllocationAddress = s.m_pvAllocationAddress;
    m_uiAllocationValue = s.m_uiAllocationValue;
    m_uiHandle = s.m_uiHandle;
    m_pucStart = s.m_pucStart;
    m_pucEnd = s.m_pucEnd;
    m_pucWrite = s.m_pucWrite;
    m_pucCommitted = s.m_pucCommitted;
    m_pucReservation = s.m_pucReservation;
    m_uiKind = s.m_uiKind;
    m_ucMappedByLock = s.m_ucMappedByLock;
    m_uiLostSize = 0;
    m_poOwner = nullptr;
    m_ucLive = 0;
}

void GLDmaBuffer::TakeMemoryOf(const GLDmaBuffer& v) {
    m_pvAllocationAddress = v.m_pvAllocationAddress;
    m_pucStart = v.m_pucStart;
    m_pucEnd = v.m_pucEnd;
    m_uiLostSize = v.m_uiLostSize;
    Restart(v.m_pucWrite);
    m_ucPending = 0;
}

void GLDmaBuffer::Clear() {
    m_poActive = nullptr;
    m_pucWrite = m_pucReservation = m_pucCommitted = nullptr;
    m_pucStart = m_pucEnd = nullptr;
    m_pvAllocationAddress = nullptr;
    m_uiHandle = 0;
    m_uiKind = 0;
}

MUINT32 GLDmaBuffer::GetAllocationSubtype() const { return m_poActive != nullptr ? m_poActive->uiMemoryClass : 0; }

void GLDmaBuffer::Begin() {
    m_pucReservation = m_pucCommitted = m_pucWrite;
    m_ucPending = 0;
}

bool GLDmaBuffer::Rename() {
    GLCoreLink* core = Core(m_uiKind);
    RsDrawObject* r = core != nullptr ? core->FindResourceByHandle(m_uiHandle) : nullptr;
    if (r == nullptr) return false;
    const MUINT64 size = MUINT64(m_pucEnd - m_pucStart);
    r->Unlock();
    return LockFresh(r, static_cast<MUINT32>(size));
}

bool GLDmaBuffer::LockFresh(RsDrawObject* r, MUINT32 uiSize) {
    // Discard: the lock returns memory the engine no longer reads.
    RsDrawLock l{kLockDiscard, 0, uiSize, nullptr, 0};
    const MUINT32 uiLocked = r->Lock(&l);
    if (uiLocked != 1 || l.pvData == nullptr) {
        if (uiLocked == 1) r->Unlock();
        m_pucStart = m_pucEnd = nullptr;
        Restart(nullptr);
        m_uiLostSize = uiSize;
        return false;
    }
    m_uiLostSize = 0;
    m_pucStart = static_cast<MUINT8*>(l.pvData);
    m_pucEnd = m_pucStart + uiSize;
    m_pvAllocationAddress = m_pucStart;
    Restart(m_pucStart);
    return true;
}

bool GLDmaBuffer::WaitIdle() {
    GLCoreLink* core = Core(m_uiKind);
    RsDrawObject* r = core != nullptr ? core->FindResourceByHandle(m_uiHandle) : nullptr;
    IServices* s = core != nullptr ? core->GetServices() : nullptr;
    if (r == nullptr || s == nullptr) return true;
    const MUINT64 tag = r->GetTagValue(1);
    if (tag == 0) return true;
    const MUINT32 lo = static_cast<MUINT32>(tag), hi = static_cast<MUINT32>(tag >> 32);
    // A short poll first: a GL thread does not block on a busy engine.
    for (MUINT32 i = 0; i < kWrapPolls; ++i)
        if (!s->IsTagPending(lo, hi, ~0u)) return true;
    // The tag may belong to commands still queued in the current render
    // context: they go to the engine, and the bounded wait sees them pass.
    // Only when it does not is there nothing to wrap onto.
    if (RsContext* c = core->CurrentContext(); c != nullptr && core->Submit(c) == 0) return false;
    // A tag past every issued one belongs to no submission: it cannot pass.
    StreamWriterSubclass* w = core->GetMainWriter();
    if (w == nullptr || tag > w->GetIssuedTag()) return false;
    return s->WaitForTag(lo, hi, ~0u) == 0;
}

MUINT32 GLDmaBuffer::Reserve(MUINT32 uiBytes) {
    DeviceLockScope oLock;
    if (m_pucStart == nullptr) {
        // A buffer mapped by lock whose fresh memory could not be had tries
        // the lock again: without it every later draw would be replayed.
        if (!m_ucMappedByLock || m_uiLostSize == 0) return 0;
        GLCoreLink* core = Core(m_uiKind);
        RsDrawObject* r = core != nullptr ? core->FindResourceByHandle(m_uiHandle) : nullptr;
        if (r == nullptr || !LockFresh(r, m_uiLostSize)) return 0;
    }
    MUINT8* at = m_pucWrite;
    const MUINT64 room = MUINT64(m_pucEnd - m_pucWrite);
    if (MUINT64(uiBytes) >= room) {
        if (m_ucMappedByLock) {
            // The queued draws read the old memory: they go out first.
            if (m_poDevice != nullptr) m_poDevice->FlushDrawRecords();
            if (!Rename()) return 0;
        } else if (!WaitIdle()) {
            // The engine still reads the buffer's start: nothing to wrap onto.
            return 0;
        }
        at = m_pucStart;
        if (MUINT64(uiBytes) > MUINT64(m_pucEnd - at)) return 0;
    }
    // The commit reaches the reservation's end raised to a multiple of 8192 from the start.
    const MUINT64 used = MUINT64(at - m_pucStart) + uiBytes;
    const MUINT64 committed = used == 0 ? 0 : ((used - 1) & ~MUINT64(kCommitStep - 1)) + kCommitStep;
    m_pucCommitted = m_pucStart + committed;
    m_pucWrite = m_pucReservation = at;
    m_ucPending = 1;
    return 1;
}

MUINT32 GLDmaBuffer::ReserveAligned(MUINT32 uiBytes, MUINT32 uiAlign) {
    if (uiAlign == 0 || MUINT64(uiBytes) + uiAlign - 1 > 0xFFFFFFFFull) return 0;
    if (Reserve(uiBytes + uiAlign - 1) == 0) return 0;
    const MUINT32 uiPad = (0u - static_cast<MUINT32>(m_pucWrite - m_pucStart)) & (uiAlign - 1);
    m_pucWrite += uiPad;
    m_pucReservation = m_pucWrite;
    return 1;
}
