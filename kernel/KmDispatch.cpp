#include "kernel/KmDispatch.h"

#include "core/mm/BrdgDirectRequester.h"
#include "core/mm/BrdgSurface.h"
#include "core/mm/CoreSession.h"
#include "core/runtime/GlobalAllocator.h"
#include "core/runtime/LogPrintf.h"
#include "core/runtime/MemOps.h"
#include "core/mm/MmAllocation.h"
#include "core/mm/MmBuffer.h"
#include "core/mm/MmDos.h"
#include "core/mm/MmRegion.h"
#include "core/mm/MmSurfaceLayout.h"
#include "kernel/KernelShim.h"
#include "kernel/KmDevice.h"
#include "kernel/KmProtocol.h"
#include "kernel/KmRuntime.h"

namespace {

constexpr MUINT32 kKickRegister = 0x314;
constexpr MUINT32 kEngineControlRegister = 0x31C;
constexpr MUINT32 kMaxSessionBuffers = 32;
constexpr MUINT32 kLastPool = 5;

// What a handler works with.
struct Call {
    KmDevice* poDevice;
    KmClient* poClient;
    BrdgDirectRequester* poRequester;
    void* pvUser;

    CoreSession* Session() const { return poRequester->Session(poClient->m_uiSession); }
    MUINT32 SessionId() const { return poClient->m_uiSession; }
};

// Records of the larger requests live in the allocator, not on the small
// kernel stack.
template <class R>
struct HeapRecord {
    R* p;
    HeapRecord() : p(static_cast<R*>(g_poAllocator->Alloc(static_cast<MUINT32>(sizeof(R))))) {
        if (p != nullptr) MemFill(p, 0, sizeof(R));
    }
    ~HeapRecord() { g_poAllocator->Free(p); }
    HeapRecord(const HeapRecord&) = delete;
    HeapRecord& operator=(const HeapRecord&) = delete;
};

// Copies the record in and checks its own size field.
template <class R>
MBOOL ReadRecord(R* poRecord, const void* pvUser, const char* pszName) {
    if (!KmCopyFromUser(poRecord, pvUser, sizeof(R))) return MFALSE;
    if (poRecord->m_ullSize != sizeof(R)) {
        LogPrintf(LOG_LEVEL_ERROR, "r7v: %s Failed: struct size differ !!\n", pszName);
        return MFALSE;
    }
    return MTRUE;
}

template <class R>
MINT32 WriteRecord(void* pvUser, const R& roRecord) {
    return KmCopyToUser(pvUser, &roRecord, sizeof(R)) ? 0 : -1;
}

MINT32 WriteWord(void* pvUser, MUINT32 uiValue) { return KmCopyToUser(pvUser, &uiValue, sizeof uiValue) ? 0 : -1; }

MINT32 Refuse(const char* pszName, const char* pszWhy) {
    LogPrintf(LOG_LEVEL_ERROR, "r7v: %s Failed: %s\n", pszName, pszWhy);
    return -1;
}

MBOOL Reject(const char* pszName, const char* pszWhy) {
    Refuse(pszName, pszWhy);
    return MFALSE;
}

MmBuffer* OwnedBuffer(const Call& c, MUINT32 uiId) {
    return static_cast<MmBuffer*>(c.poRequester->Owned(c.SessionId(), uiId, BRDG_HANDLE_BUFFER));
}
MmAllocation* OwnedSurface(const Call& c, MUINT32 uiId) {
    return static_cast<MmAllocation*>(c.poRequester->Owned(c.SessionId(), uiId, BRDG_HANDLE_SURFACE));
}

// Whether a queued draw-on-sync entry waits on a counter word in the allocation.
MBOOL IsDosSyncTarget(CoreDevice* poCore, const MmAllocation* poAllocation) {
    if (poCore == nullptr || poAllocation->m_poBlock == nullptr || poAllocation->m_poBlock->m_pvCpu == nullptr)
        return MFALSE;
    const MUINT8* pucStart = poAllocation->m_poBlock->m_pvCpu;
    const MUINT8* pucEnd = pucStart + poAllocation->m_uiSize;
    for (const CoreMonitor& roMonitor : poCore->m_aoMonitor)
        for (const auto& raoQueue : roMonitor.m_aoDosQueue)
            for (const DosEntry& roEntry : raoQueue) {
                const MUINT8* pucCounter = reinterpret_cast<const MUINT8*>(const_cast<const MUINT32*>(roEntry.m_puiSyncCounter));
                if (roEntry.m_poBuffer != nullptr && pucCounter >= pucStart && pucCounter < pucEnd) return MTRUE;
            }
    return MFALSE;
}

// A surface request whose type and pool the allocation strategies know.
MBOOL SurfaceRequestValid(const BrdgSurfaceRequest& roRequest) {
    return roRequest.m_uiType <= BrdgSurfaceRequest::kTypeNone &&
           (roRequest.m_uiPool <= kLastPool || roRequest.m_uiPool == BrdgSurfaceRequest::kPoolNone);
}

// The host-access range a descriptor asks for lies wholly inside one
// allocation of the session.
MBOOL HostRangeOwned(CoreSession* poSession, const BrdgSurfDesc& roDesc) {
    MmSurfaceLayout oLayout;
    if (!oLayout.Init(poSession->m_poDevice, roDesc.m_eFormat, 0, roDesc.m_eMode, roDesc.m_uiWidth, roDesc.m_uiHeight,
                      roDesc.m_uiDepth, roDesc.m_eLevel, roDesc.m_uiHighNibble, roDesc.Options().m_auiWord[11]))
        return MFALSE;
    const MUINT64 ullStart = roDesc.m_uiLocationBase;
    const MUINT64 ullEnd = ullStart + oLayout.m_uiSize;
    const CoreList<MmAllocation>& roList = poSession->m_oAllocations;
    if (roList.m_poSentinel == nullptr) return MFALSE;
    for (const CoreListNode* poNode = roList.m_poSentinel->m_poNext; poNode != roList.m_poSentinel;
         poNode = poNode->m_poNext) {
        const MmAllocation* poAllocation = static_cast<const MmAllocation*>(poNode->m_pvItem);
        if (poAllocation == nullptr || poAllocation->m_poBlock == nullptr) continue;
        const MUINT64 ullGpu = poAllocation->m_poBlock->m_uiGpu;
        if (ullGpu <= ullStart && ullEnd <= ullGpu + poAllocation->m_uiSize) return MTRUE;
    }
    return MFALSE;
}

// ---- handlers of sized records

MINT32 GetInternalBuffer(const Call& c) {
    KmRecHandle r;
    if (!ReadRecord(&r, c.pvUser, "GetInternalBuffer")) return -1;
    r.m_uiResult = c.poRequester->GetInternalBuffer(c.SessionId(), r.m_uiValue);
    return WriteRecord(c.pvUser, r);
}

MINT32 GetBmBufferAddr(const Call& c) {
    KmRecBmBufferAddr r;
    if (!ReadRecord(&r, c.pvUser, "GetBmBufferAddr")) return -1;
    c.poRequester->GetBmBufferAddr(c.SessionId(), &r.m_oBuffer, nullptr, r.m_uiWanted);
    if (r.m_oBuffer.m_poBuffer == 0) return -1;   // no buffer: nothing was taken
    if (WriteRecord(c.pvUser, r) == 0) return 0;
    // The caller cannot learn the buffer's id: give it back.
    c.poRequester->ReleaseBmBuffer(&r.m_oBuffer, nullptr);
    return -1;
}

MINT32 CreateSurface(const Call& c) {
    HeapRecord<KmRecCreateSurface> r;
    if (r.p == nullptr) return -1;
    BrdgSurfaceRequest::Reset(&r.p->m_oRequest);
    BrdgSurface::ConstructDesc(&r.p->m_oDesc);
    if (!ReadRecord(r.p, c.pvUser, "CreateSurface")) return -1;
    if (!SurfaceRequestValid(r.p->m_oRequest)) return Refuse("CreateSurface", "request type or pool out of range");
    MemFill(&r.p->m_oHandle, 0, sizeof r.p->m_oHandle);
    if (c.poRequester->RequestSurfaceCreation(c.SessionId(), &r.p->m_oDesc, &r.p->m_oRequest, &r.p->m_oHandle) == 0) {
        LogPrintf(LOG_LEVEL_ERROR,
                  "r7v: CreateSurface Failed !m_poBrdgDirectRequester->RequestSurfaceCreation() !!\n");
        return -1;
    }
    if (WriteRecord(c.pvUser, *r.p) == 0) return 0;
    // The caller never learns the surface's id: it would stay until the session closes.
    c.poRequester->DestroySurface(c.SessionId(), r.p->m_oHandle.m_uiSurface);
    return -1;
}

MINT32 DestroySurface(const Call& c) {
    KmRecHandle r;
    if (!ReadRecord(&r, c.pvUser, "DestroySurface")) return -1;
    MmAllocation* poAllocation = OwnedSurface(c, r.m_uiValue);
    if (poAllocation == nullptr || IsDosSyncTarget(c.poDevice->Core(), poAllocation)) {
        LogPrintf(LOG_LEVEL_ERROR, "The surface destroyed failed\n");
        return -1;
    }
    c.poRequester->DestroySurface(c.SessionId(), r.m_uiValue);
    return 0;
}

MINT32 StartHostAccess(const Call& c) {
    KmRecHandle r;
    if (!ReadRecord(&r, c.pvUser, "StartHostAccess")) return -1;
    if (OwnedSurface(c, r.m_uiValue) == nullptr) return Refuse("StartHostAccess", "not a surface of the session");
    r.m_uiResult = 0;
    c.poRequester->StartHostAccess(r.m_uiValue, &r.m_uiResult);
    return WriteRecord(c.pvUser, r);
}

MINT32 StartHostAccessNoSurf(const Call& c) {
    HeapRecord<KmRecHostAccessNoSurf> r;
    if (r.p == nullptr) return -1;
    BrdgSurface::ConstructDesc(&r.p->m_oDesc);
    if (!ReadRecord(r.p, c.pvUser, "StartHostAccessNoSurf")) return -1;
    if (!HostRangeOwned(c.Session(), r.p->m_oDesc))
        return Refuse("StartHostAccessNoSurf", "the range is not an allocation of the session");
    r.p->m_uiOffset = r.p->m_uiHostAccess = 0;
    c.poRequester->StartHostAccessNoSurf(c.SessionId(), &r.p->m_oDesc, &r.p->m_uiOffset, &r.p->m_uiHostAccess);
    if (WriteRecord(c.pvUser, *r.p) == 0) return 0;
    if (r.p->m_uiHostAccess != 0) c.poRequester->EndHostAccessNoSurf(c.SessionId(), r.p->m_uiHostAccess);
    return -1;
}

MINT32 EndHostAccess(const Call& c) {
    KmRecHandle r;
    if (!ReadRecord(&r, c.pvUser, "EndHostAccess")) return -1;
    MmAllocation* poAllocation = OwnedSurface(c, r.m_uiValue);
    if (poAllocation == nullptr) return Refuse("EndHostAccess", "not a surface of the session");
    if (poAllocation->m_uiLockCount == 0) return Refuse("EndHostAccess", "the surface is not locked");
    c.poRequester->EndHostAccess(r.m_uiValue);
    return WriteRecord(c.pvUser, r);
}

MINT32 EndHostAccessNoSurf(const Call& c) {
    KmRecHandle r;
    if (!ReadRecord(&r, c.pvUser, "EndHostAccessNoSurf")) return -1;
    if (c.poRequester->Owned(c.SessionId(), r.m_uiValue, BRDG_HANDLE_HOST_ACCESS) == nullptr)
        return Refuse("EndHostAccessNoSurf", "not a host access of the session");
    c.poRequester->EndHostAccessNoSurf(c.SessionId(), r.m_uiValue);
    return WriteRecord(c.pvUser, r);
}

MINT32 GetExaHeapSize(const Call& c) {
    KmRecHandle r;
    if (!ReadRecord(&r, c.pvUser, "GetExaHeapSize")) return -1;
    r.m_uiValue = c.poRequester->GetExaHeapSize(c.SessionId());
    return WriteRecord(c.pvUser, r);
}

MINT32 GetDrawingBuffer(const Call& c) {
    KmRecDrawingBuffer r;
    if (!ReadRecord(&r, c.pvUser, "GetDrawingBuffer")) return -1;
    c.poRequester->GetDrawingBuffer(c.SessionId(), &r.m_uiOffset, &r.m_uiSurface, &r.m_uiLocation);
    if (r.m_uiOffset == 0) {
        if (r.m_uiSurface != 0) c.poRequester->DestroySurface(c.SessionId(), r.m_uiSurface);
        return -1;
    }
    if (WriteRecord(c.pvUser, r) == 0) return 0;
    c.poRequester->DestroySurface(c.SessionId(), r.m_uiSurface);
    return -1;
}

// Every check of a submission, before anything is touched.
MBOOL ExecuteDmaValid(const Call& c, const KmRecExecuteDma& r) {
    const BmBuffer& roBuffer = r.m_oBuffer;
    MmBuffer* poBuffer = OwnedBuffer(c, roBuffer.m_poBuffer);
    if (poBuffer == nullptr || poBuffer->m_uiInUse == 0) return Reject("ExecuteDma", "not a buffer the session holds");
    if (r.m_uiCommandBytes > poBuffer->m_uiSize) return Reject("ExecuteDma", "more commands than the buffer holds");
    const BrdgChunkList& roChunks = r.m_oChunks;
    if (roChunks.m_uiCount > BrdgChunkList::kMaxChunks) return Reject("ExecuteDma", "too many chunks");
    if (!roBuffer.m_bDrawOnSync) {
        if (roChunks.m_uiCount != 0 && r.m_uiCommandBytes < 8) return Reject("ExecuteDma", "chunks of an empty buffer");
        for (MUINT32 i = 0; i < roChunks.m_uiCount; ++i)
            if (roChunks.m_aoChunks[i].m_uiStart > r.m_uiCommandBytes - 8 ||
                roChunks.m_aoChunks[i].m_uiStart > roChunks.m_aoChunks[i].m_uiEnd)
                return Reject("ExecuteDma", "a chunk outside the commands");
        return MTRUE;
    }
    const MUINT32 m = roBuffer.m_ucMonitor, b = roBuffer.m_ucDosBuffer;
    CoreDevice* poCore = c.poDevice->Core();
    if (m >= kDosMonitors || b >= kDosBuffers || poCore == nullptr)
        return Reject("ExecuteDma", "draw-on-sync monitor or buffer out of range");
    if (poCore->m_aoMonitor[m].m_apoDosOwner[b] != c.Session())
        return Reject("ExecuteDma", "draw-on-sync buffer of another session");
    if (roBuffer.m_poSyncTarget != 0) {
        MmAllocation* poTarget = OwnedSurface(c, roBuffer.m_poSyncTarget);
        if (poTarget == nullptr || poTarget->m_poBlock == nullptr || poTarget->m_poBlock->m_pvCpu == nullptr ||
            poTarget->m_uiSize < sizeof(MUINT32))
            return Reject("ExecuteDma", "sync target is not a surface of the session");
    }
    return MTRUE;
}

MINT32 ExecuteDma(const Call& c) {
    HeapRecord<KmRecExecuteDma> r;
    if (r.p == nullptr) return -1;
    if (!ReadRecord(r.p, c.pvUser, "ExecuteDma")) return -1;
    if (!ExecuteDmaValid(c, *r.p)) return -1;
    c.poRequester->ExecuteDma(c.SessionId(), &r.p->m_oBuffer, nullptr, r.p->m_uiCommandBytes, r.p->m_uiNextSize,
                              &r.p->m_oChunks);
    if (WriteRecord(c.pvUser, *r.p) == 0) return 0;
    if (r.p->m_oBuffer.m_poBuffer != 0) c.poRequester->ReleaseBmBuffer(&r.p->m_oBuffer, nullptr);
    return -1;
}

MINT32 DrawOnSyncBuffer(const Call& c) {
    KmRecDrawOnSync r;
    if (!ReadRecord(&r, c.pvUser, "DrawOnSyncBuffer")) return -1;
    const MUINT32 m = r.m_uiMonitor;
    switch (r.m_uiMode) {
    case 1:
        if (m >= kDosMonitors) return Refuse("DrawOnSyncBuffer", "monitor out of range");
        r.m_uiIndex = c.poRequester->AllocDOSBuffer(c.SessionId(), m);
        if (WriteRecord(c.pvUser, r) == 0) return 0;
        if (r.m_uiIndex != kDosNone) c.poRequester->FreeDOSBuffer(c.SessionId(), m, r.m_uiIndex);
        return -1;
    case 2:
        if (m >= kDosMonitors || r.m_uiIndex >= kDosBuffers) return Refuse("DrawOnSyncBuffer", "buffer out of range");
        c.poRequester->FreeDOSBuffer(c.SessionId(), m, r.m_uiIndex);
        return 0;
    case 3:
        if (m >= kDosMonitors) return Refuse("DrawOnSyncBuffer", "monitor out of range");
        c.poRequester->FlushDOSBuffers(c.SessionId(), m);
        return 0;
    case 4:
        for (MUINT32 i = 0; i < kDosMonitors; ++i) c.poRequester->FlushDOSBuffers(c.SessionId(), i);
        return 0;
    default:
        return Refuse("DrawOnSyncBuffer", "unknown mode");
    }
}

MINT32 SetCommandBufferSize(const Call& c) {
    KmRecHandle r;
    if (!ReadRecord(&r, c.pvUser, "SetCommandBufferSize")) return -1;
    return c.poRequester->SetCommandBufferSize(c.SessionId(), r.m_uiValue) ? 0 : -1;
}

MINT32 ReleaseBmBuffer(const Call& c) {
    KmRecReleaseBmBuffer r;
    if (!ReadRecord(&r, c.pvUser, "ReleaseBmBuffer")) return -1;
    MmBuffer* poBuffer = OwnedBuffer(c, r.m_oBuffer.m_poBuffer);
    if (poBuffer == nullptr || poBuffer->m_uiInUse == 0) return Refuse("ReleaseBmBuffer", "not a buffer the session holds");
    c.poRequester->ReleaseBmBuffer(&r.m_oBuffer, nullptr);
    return WriteRecord(c.pvUser, r);
}

// ---- requests without a sized record

MINT32 OpenSession(const Call& c) {
    if (c.poDevice->m_uiDeviceSession == 0) return -1;
    if (c.poClient->m_uiSession != 0) return 0;
    MUINT32 uiCount = 0;
    if (!KmCopyFromUser(&uiCount, c.pvUser, sizeof uiCount)) return -1;
    if (uiCount < 1 || uiCount > kMaxSessionBuffers) return -1;
    const MUINT32 uiSession = c.poRequester->OpenOwnedSession(c.poClient->m_uiOwner, uiCount);
    if (uiSession == 0) return -1;
    c.poClient->m_uiSession = uiSession;
    return 0;
}

MINT32 SetDeviceInitialized(const Call& c) {
    if (c.poDevice->m_uiDeviceSession == 0)
        c.poDevice->m_uiDeviceSession = c.poRequester->OpenOwnedSession(c.poDevice->m_uiOwner, 0);
    return c.poDevice->m_uiDeviceSession != 0 ? 0 : -1;
}

// Sized requests and whether they need a client session.
struct Handler {
    MINT32 (*m_pfnRun)(const Call& c);
    MBOOL m_bNeedsSession;
};

MINT32 Kick(const Call& c) {
    c.poDevice->m_poOs->WriteRegister32(kKickRegister, 1);
    return 0;
}
MINT32 ClearControl(const Call& c) {
    c.poDevice->m_poOs->WriteRegister32(kEngineControlRegister, 0);
    return 0;
}
MINT32 InterruptAvailable(const Call& c) { return WriteWord(c.pvUser, c.poRequester->IsInterruptAvailable(c.SessionId())); }
MINT32 DeviceInitialized(const Call& c) { return WriteWord(c.pvUser, c.poDevice->m_uiDeviceSession != 0 ? 1 : 0); }

constexpr MUINT32 kCoreRequests = 22;
constexpr Handler kHandlers[kCoreRequests] = {
    {GetInternalBuffer, 1},  {GetBmBufferAddr, 1},  {CreateSurface, 1},      {DestroySurface, 1},
    {StartHostAccess, 1},    {StartHostAccessNoSurf, 1}, {EndHostAccess, 1}, {EndHostAccessNoSurf, 1},
    {GetExaHeapSize, 1},     {GetDrawingBuffer, 1}, {nullptr, 0},            {OpenSession, 0},
    {ExecuteDma, 1},         {DrawOnSyncBuffer, 1}, {Kick, 0},               {ClearControl, 0},
    {SetCommandBufferSize, 1}, {InterruptAvailable, 1}, {ReleaseBmBuffer, 1}, {nullptr, 0},
    {SetDeviceInitialized, 0}, {DeviceInitialized, 0},
};
static_assert(sizeof kHandlers / sizeof kHandlers[0] == KM_REQ_IsDeviceInitialized + 1);

}  // namespace

MINT32 KmDispatchRequest(KmDevice* poDevice, KmClient* poClient, MUINT32 uiNumber, void* pvUser, MUINT64 ullWord1,
                         MUINT64 ullWord2) {
    if (uiNumber >= 0x80) return -1;   // the shim's own requests
    if (poDevice == nullptr || poClient == nullptr || poClient->m_poDevice != poDevice ||
        poDevice->m_poRequester == nullptr)
        return -1;
    BrdgDirectRequester* poRequester = poDevice->m_poRequester;
    if (uiNumber == KM_REQ_GetMemConfig) return WriteWord(pvUser, poRequester->GetMemConfig());
    if (uiNumber == KM_REQ_IsVirtualMachine) return WriteWord(pvUser, KernelClientUseVM());
    if (ullWord1 == 0 && ullWord2 == 0) return -1;
    if (uiNumber >= kCoreRequests) return -1;
    const Handler& roHandler = kHandlers[uiNumber];
    if (roHandler.m_pfnRun == nullptr) return -1;
    const Call oCall{poDevice, poClient, poRequester, pvUser};
    if (roHandler.m_bNeedsSession && oCall.Session() == nullptr) return -1;
    return roHandler.m_pfnRun(oCall);
}

extern "C" int KmIoctl(KmClient* poClient, MUINT32 uiNumber, void* pvUser, MUINT64 ullWord1, MUINT64 ullWord2) {
    if (poClient == nullptr) return -1;
    return KmDispatchRequest(poClient->m_poDevice, poClient, uiNumber, pvUser, ullWord1, ullWord2);
}
