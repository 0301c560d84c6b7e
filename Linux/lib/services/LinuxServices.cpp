#include "Linux/lib/services/LinuxServices.h"

#include <sched.h>
#include <string.h>

#include "core/runtime/LogPrintf.h"

namespace {

constexpr const char* kSource = "Linux/lib/services/LinuxServices";

[[noreturn]] void Unsupported(const char* pszFunction) { ServicesAssertFailed("false", kSource, pszFunction); }

ServicesSurface* SurfaceOf(MHANDLE h) { return static_cast<ServicesSurface*>(static_cast<BrdgSurface*>(h)); }

}  // namespace

LinuxServices::LinuxServices(BrdgClient* poClient) : m_poClient(poClient), m_poServices(this) {
    memset(&m_oBmBuffer, 0, sizeof m_oBmBuffer);
}

// ---------------------------------------------------------------------------
// Drawing buffer and DMA tags

MBOOL LinuxServices::AcquireDrawingBuffer() {
    if (m_hDrawingBuffer != 0) return MTRUE;
    MUINT32 uiOffset = 0, uiHandle = 0, uiLocation = 0;
    void* pvAddress = nullptr;
    m_poClient->GetDrawingBuffer(&uiOffset, &pvAddress, &uiHandle, &uiLocation);
    if (uiHandle == 0) return MFALSE;
    if (pvAddress == nullptr) {
        // Held but not reachable by the CPU: the tag tests could not read it.
        LogPrintf(LOG_LEVEL_ERROR, "LinuxServices::AcquireDrawingBuffer: the drawing buffer could not be mapped\n");
        m_poClient->ReleaseDrawingBuffer(nullptr, uiHandle, 0);
        return MFALSE;
    }
    m_uiDrawingBufferOffset = uiOffset;
    m_puiDrawingBuffer = static_cast<volatile MUINT32*>(pvAddress);
    m_hDrawingBuffer = uiHandle;
    m_bDrawingBufferMapped = uiLocation;
    for (ServicesTagState& s : m_aoTagState) s = ServicesTagState{};
    m_puiDrawingBuffer[0] = 0;
    return MTRUE;
}

void LinuxServices::ReleaseDrawingBuffer() {
    if (m_hDrawingBuffer == 0) return;
    m_poClient->ReleaseDrawingBuffer(const_cast<MUINT32*>(m_puiDrawingBuffer), m_hDrawingBuffer,
                                     m_bDrawingBufferMapped);
    m_hDrawingBuffer = 0;
    m_puiDrawingBuffer = nullptr;
}

void LinuxServices::GetDrawingBufferLocation(MUINT32& uiOffset, MUINT32& uiFlags) {
    uiOffset = m_uiDrawingBufferOffset;
    uiFlags = m_bDrawingBufferMapped;
}

MBOOL LinuxServices::IsTagPending(MUINT32 uiTagLow, MUINT32 uiTagHigh, MUINT32 uiCounter) {
    // Without a drawing buffer there is no counter to wait on.
    if (m_puiDrawingBuffer == nullptr) return MFALSE;
    const MUINT32 j = uiCounter < 4 ? uiCounter + 1 : 0;
    ServicesTagState& s = m_aoTagState[j];
    // The counter only moves on: a tag it was seen to pass stays passed, and
    // is answered without a kick or a read of the counter. A wrap that
    // happens meanwhile is seen at the next read, the word being below the
    // value stored then as it is now.
    if (uiTagHigh < s.m_uiEpoch || (uiTagHigh == s.m_uiEpoch && uiTagLow <= s.m_uiLastValue)) return MFALSE;
    if (m_bDrawingBufferMapped == 0) KickEngine();
    const MUINT32 v = m_puiDrawingBuffer[j] & ~0xFu;
    if (v < s.m_uiLastValue) ++s.m_uiEpoch;  // the counter wrapped
    s.m_uiLastValue = v;
    return (uiTagHigh > s.m_uiEpoch || (uiTagHigh == s.m_uiEpoch && uiTagLow > v)) ? MTRUE : MFALSE;
}

MUINT32 LinuxServices::WaitForTag(MUINT32 uiTagLow, MUINT32 uiTagHigh, MUINT32 uiCounter) {
    // A pulled board never completes the tag: the wait ends at once and says
    // the tag did not pass, so that nobody takes the work for done.
    // Short waits spin; a long one lets the processes that feed the board
    // (the GL client beside the X server) run while the engine works, with
    // the pass count as its bound.
    MBOOL bPending = MTRUE;
    for (MUINT32 i = 0; i < kWaitPasses; ++i) {
        if (!IsBoardPresent()) return 1;
        bPending = IsTagPending(uiTagLow, uiTagHigh, uiCounter);
        if (!bPending) return 0;
        if (i >= kSpinPasses && i % kYieldEvery == 0) sched_yield();
    }
    return bPending;
}

MBOOL LinuxServices::SetDrawOnSync(MINT32 iMonitor, MUINT8 uiDosBuffer, MUINT32 uiSyncValue) {
    if (iMonitor < 0) return MFALSE;
    BmBuffer& r = m_oBmBuffer.m_oBuffer;
    r.m_bDrawOnSync = 1;
    r.m_ucMonitor = static_cast<MUINT8>(iMonitor);
    r.m_ucDosBuffer = uiDosBuffer;
    r.m_poSyncTarget = m_hDrawingBuffer;
    r.m_uiSyncValue = uiSyncValue;
    return MTRUE;
}

MUINT32 LinuxServices::FlushDOSBuffers(MUINT32 uiMonitor) {
    m_poClient->FlushDOSBuffers(uiMonitor);
    return 0;
}

// ---------------------------------------------------------------------------
// Command buffers

MHANDLE LinuxServices::AcquireCommandBuffers(MUINT32, MUINT32, MUINT32, MUINT32, void*& pvCommandBuffer,
                                             MUINT32& uiCommandBufferSize, AllocationList*& poAllocationList,
                                             MUINT32& uiAllocationCapacity, PatchAllocationList*& poPatchList,
                                             MUINT32& uiPatchCapacity) {
    // The buffer and lists of an earlier acquire that was not released
    // would otherwise be lost; the record then names no buffer, so the new
    // one is addressed afresh.
    ReleaseCommandBuffers(reinterpret_cast<MHANDLE>(1));

    m_poClient->GetBmBufferAddr(&m_oBmBuffer, m_uiCommandBufferSize);
    pvCommandBuffer = m_oBmBuffer.m_pvCpu;
    uiCommandBufferSize = m_oBmBuffer.m_oBuffer.m_uiSize;

    const MUINT64 ullAllocBytes = MUINT64(sizeof(AllocationList)) * m_uiAllocationCapacity;
    const MUINT64 ullPatchBytes = MUINT64(sizeof(PatchAllocationList)) * m_uiPatchCapacity;
    if (ullAllocBytes <= 0xFFFFFFFFull && ullPatchBytes <= 0xFFFFFFFFull) {
        m_pAllocationList = static_cast<AllocationList*>(g_poAllocator->Alloc(static_cast<MUINT32>(ullAllocBytes)));
        m_pPatchList = static_cast<PatchAllocationList*>(g_poAllocator->Alloc(static_cast<MUINT32>(ullPatchBytes)));
    }
    poAllocationList = m_pAllocationList;
    uiAllocationCapacity = m_uiAllocationCapacity;
    poPatchList = m_pPatchList;
    uiPatchCapacity = m_uiPatchCapacity;
    if (pvCommandBuffer == nullptr || m_pAllocationList == nullptr || m_pPatchList == nullptr) {
        LogPrintf(LOG_LEVEL_ERROR, "LinuxServices::AcquireCommandBuffers: no command buffer or lists\n");
        ReleaseCommandBuffers(reinterpret_cast<MHANDLE>(1));
        pvCommandBuffer = nullptr;
        uiCommandBufferSize = 0;
        poAllocationList = nullptr;
        poPatchList = nullptr;
        uiAllocationCapacity = uiPatchCapacity = 0;
        return nullptr;
    }
    return reinterpret_cast<MHANDLE>(1);
}

MBOOL LinuxServices::ReleaseCommandBuffers(MHANDLE) {
    if (m_poClient != nullptr && m_oBmBuffer.m_oBuffer.m_uiAddress != 0) m_poClient->ReleaseBmBuffer(&m_oBmBuffer);
    // The record forgets the buffer: the requester would otherwise take the
    // released buffer's address as the one the next acquire presets, and the
    // commands' data blocks would be addressed in a buffer that no longer
    // holds them.
    m_oBmBuffer.m_oBuffer.m_uiAddress = 0;
    m_oBmBuffer.m_oBuffer.m_poBuffer = 0;
    m_oBmBuffer.m_oBuffer.m_uiSize = 0;
    m_oBmBuffer.m_pvCpu = nullptr;
    g_poAllocator->Free(m_pAllocationList);
    g_poAllocator->Free(m_pPatchList);
    m_pAllocationList = nullptr;
    m_pPatchList = nullptr;
    return MFALSE;
}

MBOOL LinuxServices::GetCommandBufferAddress(MUINT32& uiAddress) {
    uiAddress = m_oBmBuffer.m_pvCpu != nullptr ? m_oBmBuffer.m_oBuffer.m_uiAddress : 0;
    return uiAddress != 0 ? MTRUE : MFALSE;
}

MBOOL LinuxServices::Render(MUINT32 uiCommandLength, MUINT32, MUINT32, MUINT32, void*& pvCommandBuffer,
                            MUINT32& uiCommandBufferSize, AllocationList*&, MUINT32&, PatchAllocationList*&, MUINT32&,
                            MHANDLE, MUINT32*, MUINT32, MHANDLE*) {
    if (m_oBmBuffer.m_pvCpu == nullptr) return MFALSE;
    const ServicesSegmentTable* poTable = static_cast<const ServicesCommandHeader*>(m_oBmBuffer.m_pvCpu)->m_poSegments;
    const MUINT32 uiSize = m_oBmBuffer.m_oBuffer.m_uiSize;
    if (poTable == nullptr || poTable->m_uiCount > ServicesSegmentTable::kMaxSegments ||
        uiCommandLength < kServicesCommandDataOffset || (uiSize != 0 && uiCommandLength > uiSize)) {
        LogPrintf(LOG_LEVEL_ERROR, "LinuxServices::Render: command buffer of %u bytes with %u segments refused\n",
                  uiCommandLength, poTable != nullptr ? poTable->m_uiCount : 0u);
        return MFALSE;
    }
    BrdgChunkList oChunks;
    oChunks.m_uiCount = poTable->m_uiCount;
    oChunks.m_uiReserved = 0;
    for (MUINT32 i = 0; i < poTable->m_uiCount; ++i) {
        const ServicesSegment& s = poTable->m_aoSegments[i];
        oChunks.m_aoChunks[i] = BrdgChunk{s.Start(), s.End(), s.Trailer(), s.Bit25()};
    }
    m_poClient->ExecuteDma(&m_oBmBuffer, uiCommandLength, m_uiCommandBufferSize, &oChunks);
    pvCommandBuffer = m_oBmBuffer.m_pvCpu;
    uiCommandBufferSize = m_oBmBuffer.m_oBuffer.m_uiSize;
    return pvCommandBuffer != nullptr ? MTRUE : MFALSE;
}

// ---------------------------------------------------------------------------
// Locks and deallocation

MLOCK_RESULT LinuxServices::Lock(MHANDLE& hAllocation, MUINT32 uiSurfIdx, void*& pvData, LockFlags, MUINT32,
                                 const MUINT32*) {
    ServicesSurface* poSurface = SurfaceOf(hAllocation);
    MUINT32 uiOffset = 0;
    pvData = m_poClient->StartHostAccess(poSurface, &uiOffset, uiSurfIdx);
    if (poSurface->m_oRequest.m_uiPool == 1) pvData = poSurface->m_pvCpuMapping;
    return pvData != nullptr ? 1 : 0;
}

MBOOL LinuxServices::Unlock(MUINT32 uiCount, MHANDLE* phAllocations) {
    for (MUINT32 i = 0; i < uiCount; ++i) m_poClient->EndHostAccess(SurfaceOf(phAllocations[i]));
    return MTRUE;
}

void LinuxServices::FreeSurface(ServicesSurface* poSurface, MBOOL bDestroy) {
    if (bDestroy) m_poClient->DestroySurface(poSurface);
    if (poSurface->m_oRequest.m_uiPool == 1 && poSurface->m_oRequest.m_bMapped) {
        m_poClient->UnmapMemory(poSurface->m_pvCpuMapping,
                                poSurface->m_poHandle != nullptr ? poSurface->m_poHandle->m_uiSize : 0);
        poSurface->m_oRequest.m_bMapped = 0;
        poSurface->m_pvCpuMapping = nullptr;
    }
    BrdgSurface::Free(poSurface);
    g_poAllocator->Free(poSurface);
}

MBOOL LinuxServices::Deallocate(MHANDLE hAllocation) {
    if (hAllocation == nullptr) return MFALSE;
    FreeSurface(SurfaceOf(hAllocation), MTRUE);
    return MTRUE;
}

MBOOL LinuxServices::Deallocate(MUINT32 uiCount, MHANDLE* phAllocations) {
    if (uiCount == 0 || phAllocations == nullptr) return MFALSE;
    MBOOL bOk = MTRUE;
    for (MUINT32 i = 0; i < uiCount; ++i)
        if (!Deallocate(phAllocations[i])) bOk = MFALSE;
    return bOk;
}

// ---------------------------------------------------------------------------
// Escapes

MBOOL LinuxServices::Escape(MUINT32 uiCode, MUINT32 uiSize, void* pvData, MUINT32, void*) {
    static constexpr const char* kFunction =
        "virtual MBOOL LinuxServices::Escape(MUINT32, MUINT32, void*, MUINT32, void*)";
    switch (uiCode) {
    case kEscapeKickEngine:
    case kEscapeClearEngineControl: {
        if (pvData == nullptr || uiSize < sizeof(MHANDLE)) return MFALSE;
        MHANDLE h;
        memcpy(&h, pvData, sizeof h);
        if (h == nullptr) return MFALSE;
        if (uiCode == kEscapeKickEngine)
            m_poClient->KickEngineForSurface(SurfaceOf(h));
        else
            m_poClient->ClearEngineControlForSurface(SurfaceOf(h));
        return MTRUE;
    }
    case kEscapeInternalBuffers: {
        if (pvData == nullptr || uiSize < 4 * sizeof(MUINT32)) return MFALSE;
        static constexpr MUINT32 kTypes[4] = {2, 3, 1, 0};
        MUINT32* puiOut = static_cast<MUINT32*>(pvData);
        for (MUINT32 i = 0; i < 4; ++i) puiOut[i] = GetInternalBuffer(kTypes[i]);
        return MTRUE;
    }
    case kEscapeCommandBufferSizes: {
        if (pvData == nullptr || uiSize < 3 * sizeof(MUINT32)) return MFALSE;
        const MUINT32* puiIn = static_cast<const MUINT32*>(pvData);
        // The sizes are kept only when the buffers could take them: after a
        // refused size the next acquire asks for a buffer of the size the
        // buffers still have, and gets one.
        if (!m_poClient->SetCommandBufferSize(puiIn[0])) return MFALSE;
        m_uiCommandBufferSize = puiIn[0];
        m_uiAllocationCapacity = puiIn[1];
        m_uiPatchCapacity = puiIn[2];
        return MTRUE;
    }
    case 0x1003:
    case 0x1004:
    case 0x1005:
    case 0x1006:
    case 0x1007:
    case 0x1008:
    case 0x1009:
    case 0x100A:
    case 0x100C:
    case 0x100D:
    case 0x100E:
    case 0x1010:
    case 0x2001:
    case 0x2002:
        // Known codes without a meaning on this platform.
        ServicesAssertFailed("0", kSource, kFunction);
    default: break;
    }
    ServicesAssertFailed("0", kSource, kFunction);
}

// ---------------------------------------------------------------------------
// Operations this platform does not offer

R7V_SERVICES_UNSUPPORTED(R7V_SERVICES_DEFINE_UNSUPPORTED, LinuxServices)
