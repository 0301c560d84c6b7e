/*
 * Passes surface and drawing-buffer requests to the requester with the session id filled in, and
 * turns the offsets it answers with into CPU addresses. A surface with fewer than two descriptors
 * is accessed through its handle. One with more is accessed per image, and each such access is
 * recorded in the surface until as many ends as starts have arrived. Every start of a host access
 * therefore needs one matching end.
 */
#include "core/mm/BrdgClient.h"

#include "core/mm/BrdgSurface.h"
#include "core/runtime/IOsServices.h"

// The base is tested before the addition, since a null base plus an offset would look like a
// usable pointer.
void* BrdgClient::BoardAddress(MUINT32 uiOffset) const {
    if (uiOffset == 0) return nullptr;
    MUINT8* pucBase = static_cast<MUINT8*>(m_poBoard->GetBoardMemory());
    return pucBase != nullptr ? pucBase + uiOffset : nullptr;
}

MBOOL BrdgClient::CreateSurface(BrdgSurface* poSurface) {
    if (poSurface->m_poMainDesc == nullptr || poSurface->m_poHandle == nullptr) return MFALSE;
    return m_poRequester->RequestSurfaceCreation(m_uiSession, poSurface->m_poMainDesc, &poSurface->m_oRequest,
                                                 poSurface->m_poHandle) != 0
               ? MTRUE
               : MFALSE;
}

// Clearing the handle word makes a second call pass 0, an id that names no surface.
void BrdgClient::DestroySurface(BrdgSurface* poSurface) {
    if (poSurface->m_poHandle == nullptr) return;  // never created: nothing to destroy
    m_poRequester->DestroySurface(m_uiSession, poSurface->m_poHandle->m_uiSurface);
    poSurface->m_poHandle->m_uiSurface = 0;
}

// The two paths split on the descriptor count, and EndHostAccess uses the same test, so the count
// must not change between a start and its end.
void* BrdgClient::StartHostAccess(BrdgSurface* poSurface, MUINT32* puiOffset, MUINT32 uiIndex) {
    *puiOffset = 0;
    if (poSurface->m_poHandle == nullptr) return nullptr;
    if (poSurface->m_uiDescCount < 2) {
        // The answer is not needed here: a refused access leaves the offset 0, which BoardAddress
        // turns into null.
        m_poRequester->StartHostAccess(poSurface->m_poHandle->m_uiSurface, puiOffset);
        return BoardAddress(*puiOffset);
    }
    // The index comes from the caller: one past the descriptors is refused.
    if (poSurface->m_poDescs == nullptr || uiIndex >= poSurface->m_uiDescCount) return nullptr;
    // Every open access is remembered until the surface's last unlock; one
    // past the record's room is refused.
    if (poSurface->m_uiHostAccessCount >= BrdgSurface::kHostAccesses) return nullptr;
    BrdgSurfDesc& d = poSurface->m_poDescs[uiIndex];
    // The image's offset in the allocation is the low word of the 64-bit
    // offset in option words 3-4.
    const MUINT32 uiGpu = d.Options().m_auiWord[3] + poSurface->m_poHandle->m_uiGpuAddress;
    // The descriptor is pointed at the chosen image before the requester reads it. The low two
    // bits of the address become the memory type: 0x10000002 plus an image offset of 0x400 gives
    // 0x10000402, type 2.
    d.m_uiStatus |= Zor::SURFDESC_BASE_VALID;
    d.m_uiLocationBase = uiGpu;
    d.m_eMemoryType = uiGpu & 3;
    d.m_uiLocationsComputed = 0;
    d.m_uiLocationsTested = 0;
    d.m_uiAddressSubField = 0;
    MUINT32 uiAccess = 0;
    if (!m_poRequester->StartHostAccessNoSurf(m_uiSession, &d, puiOffset, &uiAccess)) {
        *puiOffset = 0;
        return nullptr;
    }
    poSurface->m_uiHostAccess = uiAccess;
    // The record counts accesses since the last complete end, not those still open. Three starts,
    // one end and a fourth start fill four places.
    poSurface->m_auiHostAccesses[poSurface->m_uiHostAccessCount++] = uiAccess;
    ++poSurface->m_uiOpenHostAccesses;
    return BoardAddress(*puiOffset);
}

void BrdgClient::EndHostAccess(BrdgSurface* poSurface) {
    if (poSurface->m_uiDescCount < 2) {
        if (poSurface->m_poHandle != nullptr) m_poRequester->EndHostAccess(poSurface->m_poHandle->m_uiSurface);
    } else if (poSurface->m_uiHostAccessCount != 0) {
        // The last of the open accesses ends them all.
        if (--poSurface->m_uiOpenHostAccesses != 0) return;
        // With three accesses open, the first two ends return early and the third one ends all
        // three ids. An end without a start finds the record empty and does nothing.
        for (MUINT32 i = 0; i < poSurface->m_uiHostAccessCount; ++i)
            m_poRequester->EndHostAccessNoSurf(m_uiSession, poSurface->m_auiHostAccesses[i]);
        poSurface->m_uiHostAccessCount = 0;
    }
}

// The return value tells success, not the address: a refusal that leaves offset and location 0
// yields the board's base address.
MBOOL BrdgClient::GetDrawingBuffer(MUINT32* puiOffset, void** ppvAddress, MUINT32* puiSurface, MUINT32* puiLocation) {
    MBOOL bOk = m_poRequester->GetDrawingBuffer(m_uiSession, puiOffset, puiSurface, puiLocation);
    if (*puiLocation == 0) {
        MUINT8* pucBase = static_cast<MUINT8*>(m_poBoard->GetBoardMemory());
        *ppvAddress = pucBase != nullptr ? pucBase + *puiOffset : nullptr;
    } else {
        *ppvAddress = m_poRequester->MapMemory(*puiOffset, 4096);
    }
    return bOk;
}

// The unmapped size must stay equal to the 4096 bytes that GetDrawingBuffer maps.
void BrdgClient::ReleaseDrawingBuffer(void* pvAddress, MUINT32 uiSurface, MUINT32 bMapped) {
    if (bMapped) m_poRequester->UnmapMemory(pvAddress, 4096);
    // A temporary surface carries the bare id so that DestroySurface can be used. Its handle word
    // is cleared there before Free runs.
    BrdgSurface oSurface;
    BrdgSurface::Init(&oSurface, 1);
    if (oSurface.m_poHandle != nullptr) {
        oSurface.m_poHandle->m_uiSurface = uiSurface;
        DestroySurface(&oSurface);
    } else {
        // No memory for the temporary surface: the buffer is destroyed all the same.
        m_poRequester->DestroySurface(m_uiSession, uiSurface);
    }
    BrdgSurface::Free(&oSurface);
}

void BrdgClient::KickEngineForSurface(BrdgSurface* poSurface) {
    m_poRequester->KickEngineForSurface(poSurface->m_poHandle != nullptr ? poSurface->m_poHandle->m_uiSurface : 0);
}

void BrdgClient::ClearEngineControlForSurface(BrdgSurface* poSurface) {
    m_poRequester->ClearEngineControlForSurface(poSurface->m_poHandle != nullptr ? poSurface->m_poHandle->m_uiSurface
                                                                                 : 0);
}
