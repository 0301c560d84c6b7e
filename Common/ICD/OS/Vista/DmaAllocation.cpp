#include "Common/ICD/OS/Vista/DmaAllocation.h"

#include "Common/ICD/OS/Vista/WGLICDLink.h"
#include "Common/ICD/OS/WDDM/GLEscapes.h"

namespace {

// Statuses when no command could be sent.
constexpr MUINT32 kNothingSentCommon = 84, kNothingSentClass4 = 83;

// Kinds 1 and 3 give their ids back and use the first per-kind monitor list.
constexpr bool FirstKind(MUINT32 uiKind) { return uiKind == 1 || uiKind == 3; }
constexpr bool ValidKind(MUINT32 uiKind) { return uiKind >= 1 && uiKind <= 4; }

}  // namespace

MUINT32 DmaAllocation::Send(CQelOglEscBase& roCommand, bool bWalk, MUINT32 uiNone) {
    WGLICDLink& l = WGLICDLink::Instance();
    if (!bWalk) return l.CallDriver(roCommand);
    if (!ValidKind(uiKind)) return uiNone;
    const PtrVector& list = FirstKind(uiKind) ? l.FirstKindMonitors() : l.SecondKindMonitors();
    const MUINT32 generation = l.Generation();
    MUINT32 status = uiNone;
    for (MUINT32 i = 0; i < list.Size(); ++i) {
        if (l.Generation() != generation || l.MatchesReference(list)) break;
        WGLMonitor* m = static_cast<WGLMonitor*>(list.At(i));
        if (m == nullptr) continue;
        status = l.CallDriver(roCommand, m);
        if (status != kGlStatusOk) break;
    }
    return status;
}

MUINT32 DmaAllocation::SendAllocation(MUINT32 uiBytes, MUINT32 uiFlags, bool bWalk, MUINT32 uiNone) {
    CQelOglEscDmaBufferAlloc c;
    c.uiSize = uiBytes + 16;
    c.uiMemoryClass = uiMemoryClass;
    c.uiUsage = uiFlags;
    c.uiHandle = uiId;
    c.uiKind = uiKind;
    c.pvCpuAddressIn = uiMemoryClass == 4 ? pvCpuAddressCopy : nullptr;
    const MUINT32 status = Send(c, bWalk, uiNone);
    if (status != kGlStatusOk) return status;
    pvCpuAddress = c.pvCpuAddress;
    pvCpuAddressCopy = pvCpuAddress;
    uiSecondValue = c.uiAddress;
    ucAllocated = 1;
    return status;
}

MUINT32 DmaAllocation::SendRelease(bool bWalk) {
    CQelOglEscDmaBufferRelease c(uiId);
    return Send(c, bWalk, kNothingSentCommon);
}

void DmaAllocation::TakeId(bool bOwn) {
    if (uiId != 0) return;
    uiId = WGLICDLink::Instance().AllocateId(kIdDmaBuffer);
    if (bOwn && uiId != 0) ucOwnsId = 1;
}

void DmaAllocation::ReturnId() {
    if (ucOwnsId && FirstKind(uiKind) && uiId != 0) WGLICDLink::Instance().FreeId(kIdDmaBuffer, uiId);
    ucOwnsId = 0;
}

// ---------------------------------------------------------------------------
// Memory classes 1 to 3

DmaAllocationCommon::~DmaAllocationCommon() {
    if (uiSize != 0) Release();
}

MBOOL DmaAllocationCommon::Allocate(MUINT32 uiBytes, MUINT32 uiFlags) {
    uiSize = uiBytes;
    TakeId(true);
    const bool walk = WGLICDLink::Instance().MonitorCount() >= 2;
    if (uiId == 0 || uiBytes > 0xFFFFFFFFu - 16 ||
        SendAllocation(uiBytes, uiFlags, walk, kNothingSentCommon) != kGlStatusOk) {
        // The id stays for the next attempt.
        uiSize = 0;
        return MFALSE;
    }
    return MTRUE;
}

void DmaAllocationCommon::Release() {
    if (!ucAllocated) return;
    SendRelease(WGLICDLink::Instance().MonitorCount() >= 2);
    ucAllocated = 0;
    ReturnId();
    uiId = 0;
    uiSize = 0;
}

// ---------------------------------------------------------------------------
// Memory class 4

DmaAllocationClass4::~DmaAllocationClass4() {
    if (uiSize != 0) Release();
}

MBOOL DmaAllocationClass4::Allocate(MUINT32 uiBytes, MUINT32 uiFlags) {
    ucAllocated = 1;
    uiSize = uiBytes;
    TakeId(true);
    const MUINT32 status = uiId == 0 || !ValidKind(uiKind) || uiBytes > 0xFFFFFFFFu - 16
                               ? kNothingSentClass4
                               : SendAllocation(uiBytes, uiFlags, !FirstKind(uiKind), kNothingSentClass4);
    if (status == kGlStatusOk) return MTRUE;
    ReturnId();
    // The object allocates no CPU block of its own: it only forgets the address.
    pvCpuAddress = nullptr;
    ucAllocated = 0;
    uiId = 0;
    uiSize = 0;
    return MFALSE;
}

void DmaAllocationClass4::Release() {
    if (!ucAllocated) return;
    SendRelease(!FirstKind(uiKind));
    ucAllocated = 0;
    ReturnId();
    uiId = 0;
    uiSize = 0;
}

// ---------------------------------------------------------------------------
// Fallback through classes 1, 2 and 4

DmaAllocationFallback::~DmaAllocationFallback() { delete m_poInner; }

MBOOL DmaAllocationFallback::Allocate(MUINT32 uiBytes, MUINT32 uiFlags) {
    TakeId(false);
    if (uiId == 0) return MFALSE;
    WGLICDLink& l = WGLICDLink::Instance();
    auto attempt = [&](MUINT32 uiSelector) {
        delete m_poInner;
        m_poInner = CreateDmaAllocation(uiSelector);
        if (m_poInner == nullptr) return false;
        m_poInner->uiId = uiId;
        m_poInner->uiKind = uiKind;
        return m_poInner->Allocate(uiBytes, uiFlags) != 0;
    };
    bool ok = attempt(1);
    if (!ok && l.GroupCount() < 3) ok = attempt(2);
    if (!ok) ok = attempt(4);
    if (!ok) {
        l.FreeId(kIdDmaBuffer, uiId);
        uiId = 0;
        if (m_poInner != nullptr) m_poInner->uiId = 0;
    }
    if (m_poInner != nullptr) {
        pvCpuAddress = m_poInner->pvCpuAddress;
        ucAllocated = m_poInner->ucAllocated;
        pvCpuAddressCopy = m_poInner->pvCpuAddressCopy;
        uiSecondValue = m_poInner->uiSecondValue;
        uiId = m_poInner->uiId;
        uiSize = m_poInner->uiSize;
        uiMemoryClass = m_poInner->uiMemoryClass;
    }
    return ok ? MTRUE : MFALSE;
}

void DmaAllocationFallback::Release() {
    if (m_poInner != nullptr) m_poInner->Release();
    if (uiId != 0 && FirstKind(uiKind)) WGLICDLink::Instance().FreeId(kIdDmaBuffer, uiId);
    delete m_poInner;
    m_poInner = nullptr;
    ucAllocated = 0;
    uiSize = 0;
}

DmaAllocation* CreateDmaAllocation(MUINT32 uiSelector) {
    switch (uiSelector) {
    case 0: return MNew<DmaAllocationFallback>();
    case 1: return MNew<DmaAllocationClass1>();
    case 2: return MNew<DmaAllocationClass2>();
    case 3: return MNew<DmaAllocationClass3>();
    case 4: return MNew<DmaAllocationClass4>();
    default: return nullptr;
    }
}
