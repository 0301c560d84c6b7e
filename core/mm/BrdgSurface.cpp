/*
 * Prepares and releases the client-side memory behind a board surface: the placement request, the
 * descriptors and the handle record. Init resets the request, then obtains three separate blocks
 * from g_poAllocator and runs ConstructDesc on each descriptor. Free gives the blocks back. Init
 * returns nothing, so callers have to test the pointers themselves, and Free must come before a
 * second Init, which overwrites the pointers without releasing them.
 */
#include "core/mm/BrdgSurface.h"

#include "core/runtime/GlobalAllocator.h"
#include "core/runtime/MemOps.h"

void BrdgSurfaceRequest::Reset(BrdgSurfaceRequest* poRequest) {
    *poRequest = BrdgSurfaceRequest{};
    // Zero lies inside the valid ranges of both type and pool, so the two "none" values must be
    // written after the clearing assignment.
    poRequest->m_uiType = kTypeNone;
    poRequest->m_uiPool = kPoolNone;
}

void BrdgHandleRecord::Clear(BrdgHandleRecord* poRecord) {
    poRecord->m_uiSurface = 0;
    poRecord->m_uiGpuAddress = 0;
    poRecord->m_uiSize = 0;
    poRecord->m_uiRowBytes = 0;
    poRecord->m_uiBitsPerElement = 0;
    poRecord->m_uiAlignedPitch = 0;
}

void BrdgHandleRecord::Copy(BrdgHandleRecord* poTarget, const BrdgHandleRecord* poSource) {
    poTarget->m_uiSurface = poSource->m_uiSurface;
    poTarget->m_uiGpuAddress = poSource->m_uiGpuAddress;
    poTarget->m_uiSize = poSource->m_uiSize;
    poTarget->m_uiRowBytes = poSource->m_uiRowBytes;
    poTarget->m_uiBitsPerElement = poSource->m_uiBitsPerElement;
    poTarget->m_uiAlignedPitch = poSource->m_uiAlignedPitch;
}

void BrdgSurface::ConstructDesc(BrdgSurfDesc* poDesc) {
    // Every byte: the fields the initialiser does not compute (mode, level,
    // layer, the memory configuration) are read by callers that set only
    // the size and format, and the whole descriptor crosses to the kernel.
    MemFill(poDesc, 0, sizeof *poDesc);
    // This word and the depth word must follow the MemFill, which would wipe them. Depth sits in
    // the upper half of its word, so depth 1 is stored as 0x10000.
    poDesc->m_oHead.m_oOpt.m_auiWord[12] = Zor::kMemConfigUnset;
    poDesc->m_oHead.m_oOpt.m_auiWord[1] = 1u << 16;  // depth 1
    poDesc->m_uiStatus = 0;
    for (MmSlot& s : poDesc->m_aoLocations) MmSlot::Reset(&s);
}

void BrdgSurface::Init(BrdgSurface* poSurface, MUINT32 uiDescCount) {
    BrdgSurfaceRequest::Reset(&poSurface->m_oRequest);
    poSurface->m_uiDescCount = uiDescCount;
    poSurface->m_poDescs = nullptr;
    poSurface->m_poMainDesc = nullptr;
    poSurface->m_poHandle = nullptr;
    poSurface->m_uiHostAccess = 0;
    poSurface->m_uiHostAccessCount = 0;
    poSurface->m_uiOpenHostAccesses = 0;

    // n x 456 bytes, n from the caller: refused rather than wrapped.
    const MUINT64 ullBytes = MUINT64(uiDescCount) * sizeof(BrdgSurfDesc);
    // With 456-byte descriptors, 9418787 is the largest count that passes. One more gives
    // 4294967328 bytes, which cut to 32 bits would be an allocation of just 32.
    if (ullBytes <= 0xFFFFFFFFull) {
        auto* poDescs = static_cast<BrdgSurfDesc*>(g_poAllocator->Alloc(static_cast<MUINT32>(ullBytes)));
        if (poDescs != nullptr)
            for (MUINT32 i = 0; i < uiDescCount; ++i) ConstructDesc(&poDescs[i]);
        // Null after a refused size or a failed allocation, while m_uiDescCount still holds the
        // requested count; test the pointer before indexing by the count.
        poSurface->m_poDescs = poDescs;
    }
    auto* poMain = static_cast<BrdgSurfDesc*>(g_poAllocator->Alloc(sizeof(BrdgSurfDesc)));
    if (poMain != nullptr) ConstructDesc(poMain);
    poSurface->m_poMainDesc = poMain;
    auto* poHandle = static_cast<BrdgHandleRecord*>(g_poAllocator->Alloc(sizeof(BrdgHandleRecord)));
    if (poHandle != nullptr) {
        MemFill(poHandle, 0, sizeof *poHandle);  // words 2 and 7 stay 0 until the requester fills them
        BrdgHandleRecord::Clear(poHandle);
    }
    poSurface->m_poHandle = poHandle;
}

// Touches client memory only: the surface named in the handle record is not destroyed here, so its
// handle has to be used before this call. Nulling each pointer makes a second call do nothing.
void BrdgSurface::Free(BrdgSurface* poSurface) {
    if (poSurface->m_poHandle != nullptr) g_poAllocator->Free(poSurface->m_poHandle);
    poSurface->m_poHandle = nullptr;
    if (poSurface->m_poMainDesc != nullptr) g_poAllocator->Free(poSurface->m_poMainDesc);
    poSurface->m_poMainDesc = nullptr;
    if (poSurface->m_poDescs != nullptr) g_poAllocator->Free(poSurface->m_poDescs);
    poSurface->m_poDescs = nullptr;
}
