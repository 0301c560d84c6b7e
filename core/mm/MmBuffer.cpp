/*
 * Wraps an allocation, or outside memory, as a buffer with matching CPU and GPU addresses. Place
 * tries the request's candidates in turn, locks the winner for CPU access unless its kind is 0,
 * and marks the buffer as owner only when all has succeeded. ReleasePlacement undoes this and
 * returns the buffer to its unplaced state, so one object can be placed repeatedly.
 * GiveBackPlacement records the room before releasing it, and PlaceAgain asks the manager for that
 * same room. StampLastUse writes the tag that IsTakeable later checks through the allocation.
 */
#include "core/mm/MmBuffer.h"

#include "core/mm/CoreSession.h"
#include "core/runtime/LogPrintf.h"
#include "core/mm/MmAllocation.h"
#include "core/mm/MmDevice.h"
#include "core/mm/MmManager.h"
#include "core/mm/MmMemoryMap.h"
#include "core/mm/MmRegion.h"
#include "core/mm/MmTagCounter.h"

namespace {

constexpr MUINT32 kPage = 4096;
constexpr MUINT32 kLinearFormat = 48;

// Pool a candidate of a memory type asks for; above 3 the candidate is skipped.
MUINT32 PoolOfType(MUINT32 uiType, MUINT32 uiFlag) {
    // Types 1 and 3 both ask for pool 1; the flag matters for type 0 alone.
    switch (uiType) {
    case 0: return uiFlag != 0 ? 3 : 0;
    case 1: return 1;
    case 2: return 2;
    case 3: return 1;
    default: return 0xFFFFFFFFu;
    }
}

MmManager* ManagerOf(const CoreDevice* poDevice) {
    if (poDevice == nullptr || poDevice->m_poMmRecord == nullptr) return nullptr;
    return poDevice->m_poMmRecord->m_poManager;
}

// Address in the graphics aperture: the range's first page when it has one,
// else the block's GPU address.
MUINT32 ApertureAddress(const MmAllocation* poAllocation) {
    const MmApertureRange& r = poAllocation->m_oApertureRange;
    // First entry 3 gives 3 x 4096 = 0x3000. The range wins over the block's address whenever it
    // has pages.
    if (r.m_uiPageCount != 0) return r.m_uiFirstEntry * kPage;
    return poAllocation->m_poBlock != nullptr ? poAllocation->m_poBlock->m_uiGpu : 0;
}

}  // namespace

MmBuffer::MmBuffer(CoreDevice* poDevice, MUINT32 uiOwnerValue)
    : m_poDevice(poDevice),
      m_uiOwnerValue(uiOwnerValue),
      m_poTagRecord(poDevice != nullptr ? poDevice->m_poTagRecord : nullptr) {}

MmBuffer::~MmBuffer() {
    // Leaves the shadow buffer alone, which is why it is freed separately below.
    ReleasePlacement();
    if (m_pvShadow != nullptr) g_poAllocator->Free(m_pvShadow);
    m_pvShadow = nullptr;
}

// Stores the distance GpuOf adds, so m_uiGpuAddress must be set first. GPU 0x100000 and CPU 0x7000
// give 0xF9000, and CPU 0x7010 then maps to 0x100010. The value is signed because the CPU address
// may be the higher one.
void MmBuffer::SetCpu(MUINT8* pvCpu) {
    m_pvCpu = pvCpu;
    m_iGpuMinusCpu = static_cast<MINT64>(m_uiGpuAddress) - reinterpret_cast<MINT64>(pvCpu);
}

// A child view is detached from its parent, while a root allocation goes back through the manager.
// The object is deleted either way, so the caller must drop its pointer.
void MmBuffer::ReleaseAllocation(MmAllocation* poAllocation) {
    if (poAllocation->m_poParent != nullptr) {
        poAllocation->Detach();
    } else if (MmManager* poManager = ManagerOf(m_poDevice)) {
        poManager->Release(poAllocation);
    }
    delete poAllocation;
}

void MmBuffer::ReleasePlacement() {
    // The CPU lock the buffer took would keep the allocation's resources
    // from ever being released: give it back first.
    if (m_bLocked && m_poAllocation != nullptr && m_poAllocation->m_uiLockCount != 0)
        m_poAllocation->m_uiLockCount -= 1;
    m_bLocked = 0;
    // A buffer that does not own its allocation only forgets it below.
    if (m_bOwns) {
        if (m_bExternal) {
            if (m_pvCpu != nullptr) g_poAllocator->Free(m_pvCpu);
        } else if (m_poAllocation != nullptr) {
            ReleaseAllocation(m_poAllocation);
        }
    }
    m_poAllocation = nullptr;
    // Back to the unplaced values; with m_bOwns cleared Place accepts the buffer again. The held
    // room is left alone, since PlaceAgain needs it after this.
    m_uiLocation = m_uiCurLocation = 1;
    m_uiSize = m_uiGpuAddress = m_uiApertureAddress = 0;
    m_pvCpu = nullptr;
    m_iGpuMinusCpu = 0;
    m_uiExtraGpu = 0;
    m_bOwns = m_bCpuMapped = m_bCpuMapped2 = m_bExternal = 0;
}

// Everything is read before ReleasePlacement, which deletes an owned allocation and zeroes the
// size. Without a block the held region becomes null and PlaceAgain refuses.
void MmBuffer::GiveBackPlacement() {
    const MmBlock* poBlock = m_poAllocation != nullptr && !m_bExternal ? m_poAllocation->m_poBlock : nullptr;
    m_poHeldRegion = poBlock != nullptr ? poBlock->m_poRegion : nullptr;
    // The usable start to the block's end: what the buffer could use.
    m_uiHeldOffset = poBlock != nullptr ? poBlock->m_uiAddress : 0;
    // Offset 0x1000, size 0x5000 and usable address 0x2000 leave 0x6000 - 0x2000 = 0x4000 bytes.
    m_uiHeldBytes = poBlock != nullptr ? poBlock->m_uiOffset + poBlock->m_uiSize - poBlock->m_uiAddress : 0;
    m_uiHeldType = m_poAllocation != nullptr ? m_poAllocation->m_oLayout.m_uiMemoryType : 0;
    m_uiHeldSize = m_uiSize;
    ReleasePlacement();
}

// The held room is not cleared on failure, so the call can be repeated. The region is only pointed
// to and must still exist.
MBOOL MmBuffer::PlaceAgain(const MmBufferRequest* poRequest) {
    if (m_poHeldRegion == nullptr) return MFALSE;
    return Place(poRequest, MTRUE);
}

MBOOL MmBuffer::Place(const MmBufferRequest* poRequest, MBOOL bAgain) {
    MmManager* poManager = ManagerOf(m_poDevice);
    if (m_bOwns || poManager == nullptr || poRequest == nullptr) return MFALSE;

    MmAllocation* a = MNew<MmAllocation>();
    if (a == nullptr) return MFALSE;
    a->m_uiType = 0;
    a->m_bEvictable = 0;
    a->m_uiUsage = 0x10002;
    a->m_uiRequestFlags = MM_REQ_FROM_SURFACE;
    a->m_uiOwner = m_uiOwnerValue;
    a->m_uiRequester = poRequest->m_uiRequester;
    a->m_poDevice = m_poDevice;

    MBOOL bPlaced = MFALSE;
    MUINT32 uiLastType = 0;
    const MUINT32 uiCount =
        poRequest->m_uiCount < MmBufferRequest::kMaxCandidates ? poRequest->m_uiCount : MmBufferRequest::kMaxCandidates;
    for (MUINT32 i = 0; i < uiCount && !bPlaced; ++i) {
        const MUINT32 uiType = poRequest->m_auiKind[i];
        const MUINT32 uiPool = PoolOfType(uiType, poRequest->m_uiFlag);
        if (uiPool == 0xFFFFFFFFu) continue;
        // Rounds up to whole pages in 64 bits: 5000 becomes 8192, and 0xFFFFF001 becomes
        // 0x100000000, which is rejected below instead of wrapping to 0.
        const MUINT64 ullSize = (MUINT64(poRequest->m_auiSize[i]) + kPage - 1) & ~MUINT64(kPage - 1);
        if (ullSize == 0 || ullSize > 0xFFFFF000ull) continue;  // nothing to place, or past 32-bit sizes
        // The loop stops at the first success, so afterwards this is the type of the candidate
        // that was placed.
        uiLastType = uiType;
        if (!a->m_oLayout.Init(m_poDevice, kLinearFormat, uiType, 0, static_cast<MUINT32>(ullSize), 1, 1, 0, 0, 0))
            continue;
        // One allocation object serves all candidates, so size, alignment and pool are rewritten
        // for each try, taken from the layout just built.
        a->m_uiSize = a->m_oLayout.m_uiSize;
        a->m_uiAlignment = a->m_oLayout.m_uiPlacementAlign;
        a->m_uiPool = uiPool;
        // When placing again, each candidate is tried in the same held room.
        bPlaced = bAgain ? poManager->PlaceAt(a, m_poHeldRegion, m_uiHeldOffset, m_uiHeldBytes) : poManager->Place(a);
    }
    if (!bPlaced) {
        // Nothing was placed, so there is nothing to give back to the manager.
        delete a;
        return MFALSE;
    }

    m_poAllocation = a;
    m_uiGpuAddress = a->m_oLayout.m_uiGpuAddress;
    m_uiSize = a->m_oLayout.m_uiSize;
    m_uiApertureAddress = m_uiGpuAddress;
    // Type 0 gives location 0; other types take bit 3 of the device flags, so flags 0x08 give 1
    // and 0x10 give 0.
    const MUINT32 uiLocalLocation = uiLastType == 0 ? 0 : (MmFlags(m_poDevice) >> 3) & 1;
    MUINT8* pvCpu = nullptr;
    // Chosen by the kind the allocation ended up with, not the type requested. Kind 0 takes no
    // lock and has no CPU address.
    switch (a->m_uiMemoryKind) {
    case 0: m_uiLocation = uiLocalLocation; break;
    case 1:
        m_uiLocation = a->m_oLayout.m_uiMemoryType;
        pvCpu = static_cast<MUINT8*>(a->Lock(nullptr));
        m_uiApertureAddress = ApertureAddress(a);
        break;
    case 2:
        m_uiLocation = 2;
        pvCpu = static_cast<MUINT8*>(a->Lock(nullptr));
        break;
    case 3:
        m_uiLocation = uiLocalLocation;
        pvCpu = static_cast<MUINT8*>(a->Lock(&m_uiExtraGpu));
        if (m_pvShadow != nullptr) g_poAllocator->Free(m_pvShadow);  // placed again: one shadow only
        m_pvShadow = g_poAllocator->Alloc(m_uiSize);
        break;
    default:
        // Kinds 4 and 5 cannot carry command buffers.
        m_poAllocation = nullptr;
        ReleaseAllocation(a);
        return MFALSE;
    }
    if (a->m_uiMemoryKind != 0) {
        if (pvCpu == nullptr) {
            // A CPU-mapped kind whose lock gave no address: never hand out a
            // buffer that would be written through a null pointer.
            LogPrintf(LOG_LEVEL_ERROR, "MmBuffer::Create: no CPU address for a buffer of memory kind %u\n",
                      a->m_uiMemoryKind);
            m_poAllocation = nullptr;
            // m_bOwns is not set yet, so ReleasePlacement would not release this allocation; it
            // has to be done here.
            ReleaseAllocation(a);
            if (m_pvShadow != nullptr) g_poAllocator->Free(m_pvShadow);
            m_pvShadow = nullptr;
            m_uiLocation = 1;
            m_uiSize = m_uiGpuAddress = m_uiApertureAddress = m_uiExtraGpu = 0;
            return MFALSE;
        }
        // Remembers the lock so that ReleasePlacement gives back exactly one.
        m_bLocked = 1;
        m_bCpuMapped = 1;
    }
    // For kind 0 this stores a null address, and Cpu() answers null because neither mapped flag is
    // set.
    SetCpu(pvCpu);
    m_bOwns = 1;
    m_uiCurLocation = m_uiLocation;
    return MTRUE;
}

MmBuffer* MmBuffer::Create(CoreDevice* poDevice, MUINT32 uiOwnerValue, const MmBufferRequest* poRequest) {
    MmBuffer* b = MNew<MmBuffer>(poDevice, uiOwnerValue);
    if (b == nullptr) return nullptr;
    if (!b->Place(poRequest)) {
        delete b;
        return nullptr;
    }
    return b;
}

// Never sets m_bOwns, so the allocation outlives the buffer and only the lock is given back.
MBOOL MmBuffer::InitForAllocation(MmAllocation* poAllocation) {
    if (m_bOwns || poAllocation == nullptr || poAllocation->m_poBlock == nullptr) return MFALSE;
    m_poAllocation = poAllocation;
    m_uiLocation = MmAllocation::LocationCode(poAllocation->m_uiMemoryKind);
    m_uiCurLocation = m_uiLocation;
    m_uiSize = poAllocation->m_poBlock->m_uiRequested;
    m_uiGpuAddress = poAllocation->m_poBlock->m_uiGpu;
    m_uiApertureAddress = poAllocation->m_uiMemoryKind == 1 ? ApertureAddress(poAllocation) : m_uiGpuAddress;
    MUINT8* pvCpu = nullptr;
    if (poAllocation->m_uiMemoryKind != 0) {
        pvCpu = static_cast<MUINT8*>(poAllocation->Lock(nullptr));
        // Unlike in Place, a failed lock is accepted: the buffer keeps its GPU address and Cpu()
        // answers null.
        if (pvCpu != nullptr) {
            m_bLocked = 1;
            m_bCpuMapped = 1;
        }
    }
    SetCpu(pvCpu);
    return MTRUE;
}

MmBuffer* MmBuffer::CreateForAllocation(CoreDevice* poDevice, MUINT32 uiOwnerValue, MmAllocation* poAllocation) {
    MmBuffer* b = MNew<MmBuffer>(poDevice, uiOwnerValue);
    if (b == nullptr) return nullptr;
    if (!b->InitForAllocation(poAllocation)) {
        delete b;
        return nullptr;
    }
    return b;
}

MmBuffer* MmBuffer::CreateExternal(CoreDevice* poDevice, MUINT32 uiOwnerValue, MUINT32 uiLocation, MUINT32 uiSize,
                                   void* pvCpu, MUINT32 uiGpu) {
    // Size, CPU address and GPU address are all required. No allocation is attached, so IsTakeable
    // depends on the use count alone and StampLastUse does nothing.
    if (uiSize == 0 || pvCpu == nullptr || uiGpu == 0) return nullptr;
    MmBuffer* b = MNew<MmBuffer>(poDevice, uiOwnerValue);
    if (b == nullptr) return nullptr;
    b->m_uiLocation = b->m_uiCurLocation = uiLocation;
    b->m_uiSize = uiSize;
    b->m_uiGpuAddress = b->m_uiApertureAddress = uiGpu;
    b->SetCpu(static_cast<MUINT8*>(pvCpu));
    b->m_bCpuMapped = 1;
    return b;
}

MBOOL MmBuffer::IsTakeable(MBOOL bKick) {
    if (m_uiInUse != 0) return MFALSE;
    if (m_bExternal || m_poAllocation == nullptr) return MTRUE;
    // PollBusy may write the kick register before testing; IsBusy only looks.
    return (bKick ? m_poAllocation->PollBusy() : m_poAllocation->IsBusy()) ? MFALSE : MTRUE;
}

void MmBuffer::StampLastUse(MUINT64 ullTag) {
    // The tag lives in the block, so every allocation that shares the block sees this use in its
    // own busy test.
    if (!m_bExternal && m_poAllocation != nullptr && m_poAllocation->m_poBlock != nullptr)
        m_poAllocation->m_poBlock->m_ullLastUse = ullTag;
}
