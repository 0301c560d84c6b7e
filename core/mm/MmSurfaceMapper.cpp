/*
 * Maps surfaces into a CPU-visible window of limited size and programs the hardware descriptors
 * that cover it. AllocateAperture reserves a window block, releasing idle evictable mappings when
 * room runs short, then either takes a descriptor slot in m_apoSlot or appends the surface to the
 * unindexed list and maps its window pages. If no block can be had, an evictable surface may
 * instead get a system memory buffer from the emergency pool, which CopySurface fills and later
 * writes back. ReleaseAperture undoes whichever of these the descriptor's index records. Groups
 * share one block and are placed and released as a whole.
 */
#include "core/mm/MmSurfaceMapper.h"

#include "core/mm/CoreSession.h"
#include "core/runtime/IOsServices.h"
#include "core/runtime/LogPrintf.h"
#include "core/runtime/MemOps.h"
#include "core/mm/MmHostDescGroup.h"
#include "core/mm/MmManager.h"
#include "core/mm/MmMemoryMap.h"
#include "core/mm/MmPageTable.h"
#include "core/mm/MmSlot.h"
#include "core/mm/MmSurfaceLayout.h"
#include "core/mm/MmTagCounter.h"

namespace {

constexpr MUINT32 kPage = MmSurfaceMapper::kPage;
constexpr MUINT32 kRegDescBase = 0x000;  // descriptor n at n * 16
constexpr MUINT32 kRegGroup2Enable = 0x30C;
constexpr MUINT32 kRegHostControl = 0x3A8;
// In word 0 this value reads as first page 0xFFFF and last page 0, a range that holds no page.
constexpr MUINT32 kDescDisabled = 0xFFFF;
constexpr MUINT32 kSlotOp = 1;  // the slot a hardware descriptor copies

// A descriptor is four 32-bit words: descriptor 2, word 3 is at 2 * 16 + 3 * 4 = 0x2C.
MUINT32 DescRegister(MUINT32 uiDesc, MUINT32 uiWord) { return kRegDescBase + uiDesc * 16 + uiWord * 4; }

// Builds the word byte by byte, low byte first, so the result depends neither on the host's byte
// order nor on the alignment of m_aucBytes.
MUINT32 SlotWord(const MmSlot& roSlot, MUINT32 uiWord) {
    const MUINT8* p = roSlot.m_aucBytes + 4 * uiWord;
    return MUINT32(p[0]) | (MUINT32(p[1]) << 8) | (MUINT32(p[2]) << 16) | (MUINT32(p[3]) << 24);
}

MUINT32 BlockAddress(const MmBlock* poBlock) { return poBlock->m_uiAddress; }

}  // namespace

// ---- system region

MmSystemBlock::MmSystemBlock(MmSystemRegion* poRegion) : MmBlock(poRegion), m_poSystemRegion(poRegion) {}

// A block in use first waits on its last-use tag, so that its memory is not freed under a pending
// use. The object then deletes itself: callers must drop their pointer and touch nothing through
// it afterwards.
void MmSystemBlock::Release() {
    CoreDevice* poDevice = m_poSystemRegion->m_poDevice;
    if (m_uiState == MM_BLOCK_IN_USE && poDevice != nullptr && poDevice->m_poTagRecord != nullptr)
        WaitFirst(poDevice->m_poTagRecord, poDevice, m_ullLastUse, MTRUE);
    m_uiState = MM_BLOCK_FREE;
    g_poAllocator->Free(m_pvRaw);
    m_pvRaw = nullptr;
    delete this;
}

MmSystemRegion::MmSystemRegion(MBOOL* pbOk, CoreDevice* poDevice)
    : MmRegion(pbOk, MM_REGION_HAS_GPU | MM_REGION_HAS_CPU, 0, nullptr, 0), m_poDevice(poDevice) {}

// Allocates alignment - 1 spare bytes and moves the CPU pointer up to the next aligned address.
// The alignment must be a nonzero power of two because the rounding mask relies on it. Size 100
// with alignment 64 takes 163 bytes; a raw address of 0x1010 then gives the aligned address
// 0x1040.
MmBlock* MmSystemRegion::Allocate(MUINT32 uiSize, MUINT32 uiAlignment, MUINT32 uiKind, MUINT32) {
    if (uiAlignment == 0 || (uiAlignment & (uiAlignment - 1)) != 0) return nullptr;
    const MUINT64 ullTotal = MUINT64(uiSize) + uiAlignment;
    // The sum is 64-bit and cannot wrap. The second test is the stricter one: it also keeps the
    // page-rounded size stored below within 32 bits.
    if (ullTotal - 1 > 0xFFFFFFFFull || ullTotal + 4094 > 0xFFFFFFFFull) return nullptr;
    MmSystemBlock* poBlock = MNew<MmSystemBlock>(this);
    if (poBlock == nullptr) return nullptr;
    void* pvRaw = g_poAllocator->Alloc(static_cast<MUINT32>(ullTotal - 1));
    if (pvRaw == nullptr) {
        delete poBlock;
        return nullptr;
    }
    const uintptr_t uRaw = reinterpret_cast<uintptr_t>(pvRaw);
    const uintptr_t uCpu = (uRaw + uiAlignment - 1) & ~uintptr_t(uiAlignment - 1);
    // Free needs the raw pointer, which can differ from the aligned m_pvCpu.
    poBlock->m_pvRaw = pvRaw;
    // Rounds the allocated bytes up to whole 4096-byte pages: for 163 bytes, (164 + 4094) & ~4095
    // = 4096. The exact size stays in m_uiRequested, which MmEmergencyPool::Sync checks before it
    // copies.
    poBlock->m_uiSize = static_cast<MUINT32>((ullTotal + 4094) & ~4095ull);
    poBlock->m_uiRequested = uiSize;
    poBlock->m_uiKind = uiKind;
    poBlock->m_uiState = MM_BLOCK_IN_USE;
    poBlock->m_pvCpu = reinterpret_cast<MUINT8*>(uCpu);
    // For system memory this is only the distance from the raw to the aligned pointer (0x30 for
    // 0x1010 and 0x1040), not a board address.
    poBlock->m_uiGpu = static_cast<MUINT32>(uCpu - uRaw);
    poBlock->m_uiAddress = poBlock->m_uiGpu;
    return poBlock;
}

// ---- mapper

MmSurfaceMapper::MmSurfaceMapper(MBOOL* pbOk, MUINT32 uiWindowGpu, MUINT8* pucWindowCpu, MUINT32 uiWindowSize,
                                 CoreDevice* poDevice)
    : m_poDevice(poDevice) {
    *pbOk = MFALSE;
    MBOOL bOk = MFALSE;
    m_poRegion = MNew<MmHeapRegion>(&bOk, nullptr, MM_REGION_HAS_GPU | MM_REGION_HAS_CPU, uiWindowGpu, pucWindowCpu,
                                    uiWindowSize, kPage);
    // On this and the next early return, whatever was already created stays in the members for the
    // destructor to release.
    if (m_poRegion == nullptr || !bOk) return;
    // This only creates the pool object. MmEmergencyPool::Allocate keeps answering null until
    // Create has given the pool a region and a reserved block.
    m_poEmergency = MNew<MmEmergencyPool>(this, poDevice);
    if (m_poEmergency == nullptr) return;
    WriteRegister(kRegGroup2Enable, 0);
    // Sets the two-bit field at bits 16 and 17 to 1 and keeps the other bits as read.
    WriteRegister(kRegHostControl, (ReadRegister(kRegHostControl) & ~0x30000u) | 0x10000u);
    Program();
    *pbOk = MTRUE;
}

MmSurfaceMapper::~MmSurfaceMapper() { Destroy(); }

// The pool goes before the window region because its copy page came from this mapper's
// ReserveWindowPage. Each pointer is cleared once released, so a second call finds nothing to do.
void MmSurfaceMapper::Destroy() {
    if (m_poEmergency != nullptr) {
        MmEmergencyPool::Destroy(m_poEmergency);
        delete m_poEmergency;
        m_poEmergency = nullptr;
    }
    if (m_poRegion != nullptr) {
        delete m_poRegion;
        m_poRegion = nullptr;
    }
    if (m_ppoUnindexed != nullptr) g_poAllocator->Free(m_ppoUnindexed);
    m_ppoUnindexed = nullptr;
    m_uiUnindexedCount = m_uiUnindexedCapacity = 0;
}

void MmSurfaceMapper::WriteRegister(MUINT32 uiOffset, MUINT32 uiValue) {
    m_poDevice->m_poOs->WriteRegister32(uiOffset, uiValue);
}

MUINT32 MmSurfaceMapper::ReadRegister(MUINT32 uiOffset) {
    // Starts at 0 so that a read which stores nothing yields 0 instead of an undefined value.
    MUINT32 uiValue = 0;
    m_poDevice->m_poOs->ReadRegister32(uiOffset, &uiValue);
    return uiValue;
}

// Looks the tables up on each call instead of caching them. Null means the device has no memory
// record or no manager, so callers must test the result.
MmPageTableSet* MmSurfaceMapper::PageTables() const {
    MmManagerRecord* poRecord = m_poDevice->m_poMmRecord;
    if (poRecord == nullptr || poRecord->m_poManager == nullptr) return nullptr;
    return poRecord->m_poManager->m_poPageTables;
}

MBOOL MmSurfaceMapper::WindowPagesMapped() const {
    return MmHasFlags(m_poDevice, MM_FLAG_PAGE_TABLES | MM_FLAG_WINDOW_TABLE) && PageTables() != nullptr;
}

// Calls nest: only the step from 0 to 1 rewrites the descriptors, and Disable does so on the step
// back to 0.
void MmSurfaceMapper::Enable() {
    if (++m_uiEnableCount == 1) Program();
}

void MmSurfaceMapper::Disable() {
    if (m_uiEnableCount < 1) return;
    if (m_uiEnableCount-- == 1) Program();
}

// Rewrites each slot's registers from the state kept in m_apoSlot. An empty, inactive or blockless
// slot is written as disabled, so no old range stays in the registers.
void MmSurfaceMapper::Program() {
    for (MUINT32 i = 0; i < m_ulHostDescCount; ++i) {
        MmHostDesc* poDesc = m_apoSlot[i];
        if (poDesc == nullptr || !poDesc->m_bActive || poDesc->m_poBlock == nullptr)
            WriteRegister(DescRegister(m_ulFirstDesc + i, 0), kDescDisabled);
        else
            ProgramDesc(m_ulFirstDesc + i, &poDesc->m_oLayout,
                        BlockAddress(poDesc->m_poBlock) + poDesc->m_uiBlockOffset);
    }
}

// Writes one descriptor from the layout's slot and the window offset. The range in word 0 counts
// pages, both ends included: offset 0x3000 with size 0x2800 ends at byte 0x57FF, so the first page
// is 3, the last is 5 and word 0 is 0x00050003.
void MmSurfaceMapper::ProgramDesc(MUINT32 uiDesc, MmSurfaceLayout* poLayout, MUINT32 uiWindowOffset) {
    // Slot n has its valid bit at 8 + n, so this tests bit 9 and fills the slot on first use.
    if (!(poLayout->m_uiSlotsValid & (1u << (8 + kSlotOp)))) FillSlot(poLayout, kSlotOp);
    const MmSlot& roSlot = poLayout->m_aoSlots[kSlotOp];
    const MUINT32 uiWord = SlotWord(roSlot, 0);
    MUINT32 uiAddress = uiWord & ~3u;
    // The low two bits of the word choose how the address is found. For the value 1 it is taken
    // from the window offset or translated through the page tables, and a failed translation
    // programs address 0; other values use the word's own address.
    if ((uiWord & 3) == 1) {
        if (MmHasFlags(m_poDevice, MM_FLAG_PAGE_TABLES | MM_FLAG_WINDOW_TABLE)) {
            uiAddress = uiWindowOffset + (uiWord & 0xFFF);
        } else {
            MUINT32 uiPhysical = 0;
            MmPageTables* poTables = m_poDevice->m_poPageTables;
            uiAddress = poTables != nullptr && poTables->Translate(uiAddress, &uiPhysical) ? uiPhysical : 0;
        }
    }
    // The sum is 64-bit so that it cannot wrap. A size of 0 subtracts nothing, since subtracting 1
    // could make the last page fall before the first.
    const MUINT64 ullLast = (MUINT64(uiWindowOffset) + poLayout->m_uiSize - (poLayout->m_uiSize != 0 ? 1 : 0)) >> 12;
    // Word 0, which also disables a descriptor, is written last, so a disabled descriptor gets its
    // address and slot words before its range opens.
    WriteRegister(DescRegister(uiDesc, 1), uiAddress);
    WriteRegister(DescRegister(uiDesc, 2), SlotWord(roSlot, 1));
    WriteRegister(DescRegister(uiDesc, 3), SlotWord(roSlot, 2));
    WriteRegister(DescRegister(uiDesc, 0),
                  ((uiWindowOffset >> 12) & 0xFFFF) | (static_cast<MUINT32>(ullLast & 0xFFFF) << 16));
}

// Decides between the two kinds of mapping: MTRUE leads to a descriptor slot, MFALSE (mode 0 or
// MM_DESC_NO_HW) to the unindexed list.
MBOOL MmSurfaceMapper::NeedsHardware(const MmHostDesc* poDesc) const {
    return !(poDesc->m_uiDescFlags & MM_DESC_NO_HW) && poDesc->m_oLayout.m_uiMode != 0 ? MTRUE : MFALSE;
}

MmBlock* MmSurfaceMapper::ReserveAperture(MUINT32 uiFlags, MUINT64 ullSize, MUINT32 uiFixedOffset) {
    // A size past 32 bits is refused, never cut down; the heap answers a
    // size of 0 with a block that takes no room.
    if (ullSize > 0xFFFFFFFFull) return nullptr;
    const MUINT32 uiSize = static_cast<MUINT32>(ullSize);
    MmHeapRequest oRequest = {uiSize, 1, 0, 0, 0, 0};
    if (uiFlags & MM_DESC_FIXED_OFFSET) {
        oRequest.m_uiFlags |= MM_HEAP_AT_OFFSET;
        oRequest.m_uiOffset = uiFixedOffset;
    }
    if (uiFlags & MM_DESC_HIGHEST) oRequest.m_uiFlags |= MM_HEAP_HIGHEST;
    // The result is not needed here: if too little could be freed, the heap request below decides.
    // Mappings released on the way stay released.
    MakeAddressSpaceRoom(uiSize);
    return m_poRegion->Allocate(oRequest);
}

// Adds the surface's offset within its first page where the window has to start at that page. A
// linear surface at 0x12345 of size 0x1000 needs 0x1345 bytes, since its first byte lies 0x345
// into the block.
MmBlock* MmSurfaceMapper::ReserveAperture(MmHostDesc* poDesc) {
    const MmSurfaceLayout& roLayout = poDesc->m_oLayout;
    MUINT64 ullSize = (poDesc->m_uiDescFlags & MM_DESC_EXPLICIT_SIZE) ? poDesc->m_uiExplicitSize : roLayout.m_uiSize;
    if (!NeedsHardware(poDesc))
        ullSize += roLayout.m_uiGpuAddress & 0xFFF;  // the window pages start at the surface's page
    else if (roLayout.m_uiMemoryType == 1)
        ullSize += roLayout.m_uiGpuAddress & 0xFFC;
    return ReserveAperture(poDesc->m_uiDescFlags, ullSize, poDesc->m_uiFixedOffset);
}

// Prefers an empty slot; failing that, it releases the first idle evictable holder and hands out
// that slot. The caller must store its descriptor in m_apoSlot itself, because the slot is not
// marked as taken here.
MINT32 MmSurfaceMapper::GetFreeDescIndex() {
    for (MUINT32 i = 0; i < m_ulHostDescCount; ++i)
        if (m_apoSlot[i] == nullptr) return static_cast<MINT32>(i);
    for (MUINT32 i = 0; i < m_ulHostDescCount; ++i) {
        // Not null: the first loop would have returned an empty slot.
        MmHostDesc* poDesc = m_apoSlot[i];
        if (poDesc->m_bIdle && poDesc->m_bEvictableMapped) {
            ReleaseAperture(poDesc);
            return static_cast<MINT32>(i);
        }
    }
    return kNone;
}

// Does nothing unless the descriptor really holds the slot its index names, so negative or
// outdated indices cannot disable another surface's descriptor.
void MmSurfaceMapper::FreeSlot(MmHostDesc* poDesc) {
    MINT32 iIndex = poDesc->m_iDescIndex;
    if (iIndex < 0 || static_cast<MUINT32>(iIndex) >= kSlots || m_apoSlot[iIndex] != poDesc) return;
    WriteRegister(DescRegister(m_ulFirstDesc + static_cast<MUINT32>(iIndex), 0), kDescDisabled);
    poDesc->m_bActive = 0;
    poDesc->m_iDescIndex = kNone;
    poDesc->m_bIdle = 1;
    m_apoSlot[iIndex] = nullptr;
}

// Starts a mapping unlocked and idle, so it can be evicted at once if it is evictable. The index,
// the active flag and the list or slot entry are left to the caller.
void MmSurfaceMapper::RecordMapping(MmHostDesc* poDesc, MmBlock* poBlock) {
    const MmSurfaceLayout& roLayout = poDesc->m_oLayout;
    poDesc->m_bIdle = 1;
    poDesc->m_uiUseCount = 0;
    poDesc->m_poDevice = m_poDevice;
    poDesc->m_poBlock = poBlock;
    poDesc->m_uiPageOffset = 0;
    poDesc->m_uiMappedSize = roLayout.m_uiSize;
    poDesc->m_uiRowBytes = roLayout.m_uiRowBytes;
    poDesc->m_uiBytesPerElement = roLayout.m_uiBitsPerElement / 8;
    // The eviction scans read this copy, so a later change of m_bEvictable takes effect only with
    // the next mapping.
    poDesc->m_bEvictableMapped = poDesc->m_bEvictable;
    poDesc->m_poMmRecord = m_poDevice->m_poMmRecord;
}

void MmSurfaceMapper::MapWindowPages(MmHostDesc* poDesc) {
    const MUINT32 uiGpu = poDesc->m_oLayout.m_uiGpuAddress;
    // Keeps the low 12 bits of the window address equal to those of the board address, because
    // mapping works on whole pages.
    const MUINT32 uiWindow = BlockAddress(poDesc->m_poBlock) + poDesc->m_uiBlockOffset + (uiGpu & 0xFFF);
    MapWindowPages(uiGpu, poDesc->m_uiMappedSize, uiWindow);
}

void MmSurfaceMapper::MapWindowPages(MUINT32 uiGpu, MUINT32 uiSize, MUINT32 uiWindow) {
    MmPageTableSet* poTables = PageTables();
    if (!MmHasFlags(m_poDevice, MM_FLAG_PAGE_TABLES | MM_FLAG_WINDOW_TABLE) || poTables == nullptr) return;
    if (MmFlagsExtraWord(m_poDevice) == 0 && MmHasFlags(m_poDevice, MM_FLAG_DMA_ENTRIES)) {
        MmApertureRange oRange;
        oRange.m_uiFirstEntry = uiWindow >> 12;
        // Counts every page touched, including partial ones. For 0x1000 bytes at 0x12345 this is
        // (0x1000 + 0x345 + 0xFFF) >> 12 = 2.
        oRange.m_uiPageCount = static_cast<MUINT32>((MUINT64(uiSize) + (uiGpu & 0xFFF) + 4095) >> 12);
        // The base is a difference: board page 0x12 seen at window entry 8 gives 0xA, and entry
        // plus base leads back to 0x12.
        oRange.m_uiBasePage = (uiGpu >> 12) - (uiWindow >> 12);
        poTables->MapGroup2(oRange);
    } else {
        poTables->CopyPages(uiGpu, uiSize, uiWindow);
    }
}

// Copies between a buffer and board memory through the window, in the direction given by
// bToSurface. Without window translation it is one direct copy; otherwise poPage is remapped to
// each board page in turn. A failure part way leaves the earlier pages copied.
MBOOL MmSurfaceMapper::CopySurface(const MmSurfaceLayout& roLayout, MUINT8* pucBuffer, MUINT32 uiSize, MBOOL bToSurface,
                                   const MmBlock* poPage) {
    const MUINT32 uiGpu = roLayout.m_uiGpuAddress;
    const MUINT64 ullEnd = MUINT64(uiGpu) + uiSize;
    // An end of exactly 4 GB is allowed; beyond it the 32-bit board addresses in the loop would
    // wrap.
    if (roLayout.m_uiMemoryType != 0 || WindowCpuBase() == nullptr || ullEnd > 0x100000000ull) return MFALSE;
    const auto copy = [&](MUINT8* pucSurface, MUINT32 uiAt, MUINT32 uiBytes) {
        if (bToSurface)
            MemCopy(pucSurface, pucBuffer + uiAt, uiBytes);
        else
            MemCopy(pucBuffer + uiAt, pucSurface, uiBytes);
    };
    if (!WindowPagesMapped()) {
        // An untranslated window shows board memory at its own offsets.
        if (ullEnd > m_poRegion->m_uiSize) return MFALSE;
        copy(WindowCpuBase() + uiGpu, 0, uiSize);
        return MTRUE;
    }
    if (poPage == nullptr || poPage->m_pvCpu == nullptr) return MFALSE;
    MmPageTableSet* poTables = PageTables();
    const MUINT32 uiWindow = BlockAddress(poPage);
    MBOOL bOk = MTRUE;
    for (MUINT32 uiAt = 0; uiAt < uiSize && bOk;) {
        const MUINT32 uiBoard = uiGpu + uiAt;
        const MUINT32 uiInPage = uiBoard & (kPage - 1);
        // Stops at whichever comes first, the end of the data or of the page. With 4096-byte
        // pages, 0x300 bytes at 0x12F00 go as 0x100 bytes and then 0x200 bytes at 0x13000.
        const MUINT32 uiBytes = uiSize - uiAt < kPage - uiInPage ? uiSize - uiAt : kPage - uiInPage;
        MapWindowPages(uiBoard - uiInPage, kPage, uiWindow);
        // Only a valid entry naming the surface's page makes the window page show it.
        const MUINT32 uiEntry = poTables->WindowEntry(uiWindow);
        bOk = (uiEntry & (MM_PTE_VALID | MM_PTE_SCATTER)) == MM_PTE_VALID && (uiEntry >> 12) == (uiBoard >> 12);
        if (bOk) copy(poPage->m_pvCpu + uiInPage, uiAt, uiBytes);
        uiAt += uiBytes;
    }
    // Runs after success and failure alike, so the shared copy page does not keep showing the last
    // board page.
    poTables->UnmapAt(kPage, uiWindow);
    if (!bOk)
        LogPrintf(LOG_LEVEL_ERROR, "r7v: MmSurfaceMapper::CopySurface: the CPU cannot reach the surface at 0x%X\n",
                  uiGpu);
    return bOk;
}

// Takes the window address as a parameter because ReleaseAperture has already cleared m_poBlock.
// The added in-page offset must match the one MapWindowPages used.
void MmSurfaceMapper::UnmapWindowPages(MmHostDesc* poDesc, MUINT32 uiWindow) {
    MmPageTableSet* poTables = PageTables();
    if (poTables != nullptr)
        poTables->UnmapAt(poDesc->m_uiMappedSize, uiWindow + (poDesc->m_oLayout.m_uiGpuAddress & 0xFFF));
}

// Doubles the array when it is full (1, 2, 4, ...). If the allocation fails, the old array and the
// descriptor are unchanged.
MBOOL MmSurfaceMapper::AppendUnindexed(MmHostDesc* poDesc) {
    if (m_uiUnindexedCount == m_uiUnindexedCapacity) {
        MUINT32 uiCapacity = m_uiUnindexedCapacity != 0 ? m_uiUnindexedCapacity * 2 : 1;
        MmHostDesc** ppoNew = static_cast<MmHostDesc**>(g_poAllocator->Alloc(uiCapacity * sizeof(MmHostDesc*)));
        if (ppoNew == nullptr) return MFALSE;
        if (m_uiUnindexedCount != 0) MemCopy(ppoNew, m_ppoUnindexed, m_uiUnindexedCount * sizeof(MmHostDesc*));
        g_poAllocator->Free(m_ppoUnindexed);
        m_ppoUnindexed = ppoNew;
        m_uiUnindexedCapacity = uiCapacity;
    }
    m_ppoUnindexed[m_uiUnindexedCount++] = poDesc;
    poDesc->m_bInVector = 1;
    // Only a starting guess; RemoveUnindexed checks it and searches if it is wrong.
    poDesc->m_uiVectorIndex = 0;
    return MTRUE;
}

// Tries the stored index first, then searches the list. Removal shifts later entries down without
// updating their indices, so a stored index may be used only after this check.
void MmSurfaceMapper::RemoveUnindexed(MmHostDesc* poDesc) {
    MUINT32 uiAt = poDesc->m_uiVectorIndex;
    if (uiAt >= m_uiUnindexedCount || m_ppoUnindexed[uiAt] != poDesc) {
        for (uiAt = 0; uiAt < m_uiUnindexedCount && m_ppoUnindexed[uiAt] != poDesc; ++uiAt) {
        }
    }
    if (uiAt < m_uiUnindexedCount) {
        MemMove(m_ppoUnindexed + uiAt, m_ppoUnindexed + uiAt + 1,
                (m_uiUnindexedCount - uiAt - 1) * sizeof(MmHostDesc*));
        --m_uiUnindexedCount;
    }
    poDesc->m_bIdle = 1;
    poDesc->m_bInVector = 0;
}

// Releases one idle evictable mapping per round until the largest free range is big enough. Slot
// holders go first; once none is left, the unindexed list is used. A size of 0 evicts nothing, and
// MFALSE means no candidate remains.
MBOOL MmSurfaceMapper::MakeAddressSpaceRoom(MUINT32 uiSize) {
    MBOOL bSlotSearch = MTRUE;
    while (m_poRegion->LargestFree() < uiSize) {
        LogPrintf(
            LOG_LEVEL_ERROR,
            "MmSurfaceMapper::MakeAddressSpaceRoom: Must free a block. largest free space = %i, requiered space = %i\n",
            static_cast<int>(m_poRegion->LargestFree()), static_cast<int>(uiSize));
        if (bSlotSearch) {
            MmHostDesc* poVictim = nullptr;
            for (MUINT32 i = 0; i < m_ulHostDescCount && poVictim == nullptr; ++i) {
                MmHostDesc* poDesc = m_apoSlot[i];
                MBOOL bFree = poDesc != nullptr && poDesc->m_bIdle && poDesc->m_bEvictableMapped;
                LogPrintf(
                    LOG_LEVEL_ERROR,
                    "MmSurfaceMapper::MakeAddressSpaceRoom: ulDescIndex = %i, m_ulHostDescCount = %i, ulFreeDescIndex = %i\n",
                    static_cast<int>(i), static_cast<int>(m_ulHostDescCount), bFree ? static_cast<int>(i) : -1);
                if (bFree) poVictim = poDesc;
            }
            if (poVictim != nullptr) {
                ReleaseAperture(poVictim);
                LogPrintf(
                    LOG_LEVEL_ERROR,
                    "MmSurfaceMapper::MakeAddressSpaceRoom: free a block.largest free space = %i, requiered space = %i\n",
                    static_cast<int>(m_poRegion->LargestFree()), static_cast<int>(uiSize));
                continue;
            }
            bSlotSearch = MFALSE;
        }
        MUINT32 i = 0;
        while (i < m_uiUnindexedCount && !(m_ppoUnindexed[i]->m_bIdle && m_ppoUnindexed[i]->m_bEvictableMapped)) ++i;
        if (i == m_uiUnindexedCount) return MFALSE;
        // Gives RemoveUnindexed the right position, which saves it the search.
        m_ppoUnindexed[i]->m_uiVectorIndex = i;
        ReleaseAperture(m_ppoUnindexed[i]);
    }
    return MTRUE;
}

// Succeeds at once if the descriptor already has a block, so repeated calls do not reserve twice.
// A failure after the reservation returns the block to the heap.
MBOOL MmSurfaceMapper::AllocateAperture(MmHostDesc* poDesc, MBOOL bActive) {
    const MBOOL bNeedsHw = NeedsHardware(poDesc);
    if (poDesc->m_poGroup != nullptr) return AllocateGroup(poDesc->m_poGroup);
    if (poDesc->m_poBlock != nullptr) return MTRUE;
    // This debug flag sends evictable surfaces down the emergency path even when the window has
    // room.
    if (poDesc->m_bEvictable && (MmDebugFlags(m_poDevice) & kMmDebugEmergency)) return EmergencyPath(poDesc, bNeedsHw);

    MmBlock* poBlock = ReserveAperture(poDesc);
    if (poBlock == nullptr) return EmergencyPath(poDesc, bNeedsHw);
    MINT32 iIndex = kNone;
    if (bNeedsHw) {
        iIndex = GetFreeDescIndex();
        if (iIndex == kNone) {
            LogPrintf(LOG_LEVEL_ERROR, "r7v: MmSurfaceMapper::AllocateAperture: Out of descriptors\n");
            poBlock->Release();
            return MFALSE;
        }
    }
    RecordMapping(poDesc, poBlock);
    if (bNeedsHw) {
        // An inactive descriptor still takes its slot, but its registers are not programmed here.
        if (bActive)
            ProgramDesc(m_ulFirstDesc + static_cast<MUINT32>(iIndex), &poDesc->m_oLayout,
                        BlockAddress(poBlock) + poDesc->m_uiBlockOffset);
        poDesc->m_bInVector = 0;
        poDesc->m_bActive = bActive;
        m_apoSlot[iIndex] = poDesc;
    } else {
        if (!AppendUnindexed(poDesc)) {
            // RecordMapping has already stored the block, so the pointer must be cleared before
            // the block is released.
            poDesc->m_poBlock = nullptr;
            poBlock->Release();
            return MFALSE;
        }
        if (m_poDevice->m_poMmRecord != nullptr && m_poDevice->m_poMmRecord->m_poManager != nullptr &&
            WindowPagesMapped()) {
            MapWindowPages(poDesc);
            poDesc->m_uiPageOffset = poDesc->m_oLayout.m_uiGpuAddress & 0xFFF;
        }
    }
    poDesc->m_iDescIndex = iIndex;
    return MTRUE;
}

// Serves only surfaces that need hardware, have no fixed window offset and are evictable. The
// mapping takes no descriptor slot; the special index is what tells ReleaseAperture to give the
// buffer back to the pool.
MBOOL MmSurfaceMapper::EmergencyPath(MmHostDesc* poDesc, MBOOL bNeedsHw) {
    if (!bNeedsHw || (poDesc->m_uiDescFlags & MM_DESC_FIXED_OFFSET)) return MFALSE;
    if (!poDesc->m_bEvictable) {
        LogPrintf(LOG_LEVEL_ERROR,
                  "r7v: MmSurfaceMapper::AllocateAperture: Permanent allocation can't go in Emergency Allocation.\n");
        return MFALSE;
    }
    MmBlock* poBlock = MmEmergencyPool::Allocate(m_poEmergency, poDesc);
    if (poBlock == nullptr) return MFALSE;
    RecordMapping(poDesc, poBlock);
    poDesc->m_iDescIndex = MM_HOSTDESC_EMERGENCY;
    return MTRUE;
}

// Reserves one block for the whole group, then gives each member its own slot and its own offset
// inside that block.
MBOOL MmSurfaceMapper::AllocateGroup(MmHostDescGroup* poGroup) {
    MmBlock* poBlock = ReserveAperture(MM_DESC_EXPLICIT_SIZE, poGroup->m_uiTotalSize, 0);
    if (poBlock == nullptr) return MFALSE;
    for (MUINT32 m = 0; m < poGroup->m_uiCount; ++m) {
        MmHostDesc* poDesc = poGroup->m_aoMember[m].m_poDesc;
        MINT32 iIndex = m_ulHostDescCount != 0 ? GetFreeDescIndex() : kNone;
        if (iIndex == kNone) {
            // Rolls back the members placed so far; those without a block are skipped. The
            // pointers are cleared first and the shared block is released once, after the loop.
            for (MUINT32 k = 0; k < poGroup->m_uiCount; ++k) {
                MmHostDesc* poMember = poGroup->m_aoMember[k].m_poDesc;
                if (poMember->m_poBlock == nullptr) continue;
                poMember->m_poBlock = nullptr;
                FreeSlot(poMember);
            }
            poBlock->Release();
            return MFALSE;
        }
        MUINT32 uiActive = poDesc->m_bActive;
        RecordMapping(poDesc, poBlock);
        poDesc->m_bActive = uiActive;
        poDesc->m_uiBlockOffset = poGroup->m_aoMember[m].m_uiOffset;
        poDesc->m_bInVector = 0;
        poDesc->m_iDescIndex = iIndex;
        // RecordMapping left this member idle, so GetFreeDescIndex could otherwise evict it while
        // finding a slot for a later member. The group's own setting is applied once all members
        // are placed.
        poDesc->m_bEvictableMapped = 0;
        ProgramDesc(m_ulFirstDesc + static_cast<MUINT32>(iIndex), &poDesc->m_oLayout,
                    BlockAddress(poBlock) + poDesc->m_uiBlockOffset);
        m_apoSlot[iIndex] = poDesc;
    }
    for (MUINT32 m = 0; m < poGroup->m_uiCount; ++m) {
        MmHostDesc* poDesc = poGroup->m_aoMember[m].m_poDesc;
        poDesc->m_bEvictableMapped = poGroup->m_bEvictable;
        if (poDesc->m_oLayout.m_uiMemoryType == 1) MapWindowPages(poDesc);
    }
    poGroup->m_poBlock = poBlock;
    return MTRUE;
}

void MmSurfaceMapper::ReleaseGroup(MmHostDescGroup* poGroup) {
    for (MUINT32 m = 0; m < poGroup->m_uiCount; ++m) {
        MmHostDesc* poDesc = poGroup->m_aoMember[m].m_poDesc;
        if (poDesc == nullptr || poDesc->m_poBlock == nullptr) continue;
        // Must come before the block pointer and offset are cleared, since both form the window
        // address.
        if (poDesc->m_oLayout.m_uiMemoryType == 1 && WindowPagesMapped())
            UnmapWindowPages(poDesc, BlockAddress(poDesc->m_poBlock) + poDesc->m_uiBlockOffset);
        poDesc->m_poBlock = nullptr;
        poDesc->m_uiBlockOffset = 0;
        FreeSlot(poDesc);
    }
    // The common range goes back to the window heap.
    if (poGroup->m_poBlock != nullptr) poGroup->m_poBlock->Release();
    poGroup->m_poBlock = nullptr;
}

// Releasing any member of a group releases the whole group. For a single descriptor, the index
// tells which structure holds it.
void MmSurfaceMapper::ReleaseAperture(MmHostDesc* poDesc) {
    if (poDesc->m_poGroup != nullptr) {
        ReleaseGroup(poDesc->m_poGroup);
        return;
    }
    // This clears the block pointer as well, so the window steps below are skipped for an
    // emergency buffer.
    if (poDesc->m_iDescIndex == MM_HOSTDESC_EMERGENCY) MmEmergencyPool::Release(m_poEmergency, poDesc);
    MUINT32 uiWindow = 0;
    MBOOL bHadWindow = MFALSE;
    if (poDesc->m_poBlock != nullptr) {
        // Computed before the release, because the block must not be read afterwards.
        uiWindow = BlockAddress(poDesc->m_poBlock) + poDesc->m_uiBlockOffset;
        bHadWindow = MTRUE;
        poDesc->m_poBlock->Release();
        poDesc->m_poBlock = nullptr;
        poDesc->m_uiPageOffset = 0;
    }
    MBOOL bWasUnindexed = MFALSE;
    if (poDesc->m_iDescIndex == kNone) {
        if (!poDesc->m_bInVector) return;
        RemoveUnindexed(poDesc);
        bWasUnindexed = MTRUE;
    } else {
        FreeSlot(poDesc);
    }
    // Window pages of a linear descriptor are unmapped whatever its memory
    // type, so that no window page keeps pointing at released memory.
    if (bHadWindow && (poDesc->m_oLayout.m_uiMemoryType == 1 || bWasUnindexed) && WindowPagesMapped())
        UnmapWindowPages(poDesc, uiWindow);
}

// Finds the first slot whose block has this GPU address and counts one more use. Clearing m_bIdle
// keeps both eviction scans away from the mapping until the matching unlock.
MBOOL MmSurfaceMapper::LockByAddress(MUINT32 uiGpu) {
    for (MUINT32 i = 0; i < m_ulHostDescCount; ++i) {
        MmHostDesc* poDesc = m_apoSlot[i];
        if (poDesc == nullptr || poDesc->m_poBlock == nullptr || poDesc->m_poBlock->m_uiGpu != uiGpu) continue;
        ++poDesc->m_uiUseCount;
        poDesc->m_bIdle = 0;
        return MTRUE;
    }
    return MFALSE;
}

MBOOL MmSurfaceMapper::UnlockByAddress(MUINT32 uiGpu) {
    for (MUINT32 i = 0; i < m_ulHostDescCount; ++i) {
        MmHostDesc* poDesc = m_apoSlot[i];
        if (poDesc == nullptr || poDesc->m_poBlock == nullptr || poDesc->m_poBlock->m_uiGpu != uiGpu) continue;
        if (poDesc->m_uiUseCount != 0) {
            // Only the last unlock makes the mapping idle, and so open to eviction again.
            if (--poDesc->m_uiUseCount == 0) poDesc->m_bIdle = 1;
            if (poDesc->m_iDescIndex == MM_HOSTDESC_EMERGENCY) {
                if (poDesc->m_bIdle)
                    ReleaseAperture(poDesc);
                else
                    MmEmergencyPool::Sync(m_poEmergency, poDesc);
            }
        }
        return MTRUE;
    }
    return MFALSE;
}

// ---- emergency pool

MBOOL MmEmergencyPool::Create(MmEmergencyPool* poPool) {
    if (poPool == nullptr) return MFALSE;
    CoreDevice* poDevice = poPool->m_poDevice;
    if (!MmHasFlags(poDevice, MM_FLAG_PAGE_TABLES | MM_FLAG_SYSTEM_APERTURE)) return MFALSE;
    MmManagerRecord* poRecord = poDevice->m_poMmRecord;
    if (poRecord == nullptr || poRecord->m_poManager == nullptr || poRecord->m_poApertureRegion == nullptr)
        return MFALSE;
    MBOOL bOk = MFALSE;
    poPool->m_poRegion = MNew<MmSystemRegion>(&bOk, poDevice);
    if (poPool->m_poRegion == nullptr || !bOk) {
        Destroy(poPool);
        return MFALSE;
    }
    // Reserves at most two pages: 0x1800 free bytes give one page, 0x5000 give five, cut to two.
    // With no whole page free, nothing is reserved and Create fails below.
    MUINT32 uiPages = poRecord->m_poManager->ApertureFreeBytes() >> 12;
    if (uiPages > 2) uiPages = 2;
    poPool->m_uiPages = uiPages;
    if (uiPages != 0) poPool->m_poReservedBlock = poRecord->m_poApertureRegion->Allocate(uiPages * kPage, 8, 0, 0);
    if (poPool->m_poReservedBlock == nullptr) {
        Destroy(poPool);
        return MFALSE;
    }
    poPool->m_bOk = 1;
    return MTRUE;
}

// Also cleans up after a Create that failed half way, so each member is tested before it is
// released. The fields are reset to their empty state.
void MmEmergencyPool::Destroy(MmEmergencyPool* poPool) {
    DropCopyPage(poPool);
    poPool->m_uiBuffers = 0;
    if (poPool->m_poReservedBlock != nullptr) poPool->m_poReservedBlock->Release();
    poPool->m_poReservedBlock = nullptr;
    if (poPool->m_poRegion != nullptr) delete poPool->m_poRegion;
    poPool->m_poRegion = nullptr;
    poPool->m_uiPages = 0;
    poPool->m_bOk = 0;
}

void MmEmergencyPool::DropCopyPage(MmEmergencyPool* poPool) {
    if (poPool->m_poCopyPage != nullptr) poPool->m_poCopyPage->Release();
    poPool->m_poCopyPage = nullptr;
}

// Makes a system memory buffer and fills it from the surface. One copy page serves all buffers: it
// is reserved when first needed and dropped with the last buffer.
MmBlock* MmEmergencyPool::Allocate(MmEmergencyPool* poPool, MmHostDesc* poDesc) {
    if (poPool == nullptr || poPool->m_poReservedBlock == nullptr || poPool->m_poRegion == nullptr) return nullptr;
    MmSurfaceMapper* poMapper = poPool->m_poMapper;
    const MUINT32 uiSize = poDesc->m_oLayout.m_uiSize;
    poDesc->m_poDevice = poPool->m_poDevice;
    // The buffer stands in for the surface: it starts as a copy of it, and a
    // surface the CPU cannot reach is refused rather than shown empty or
    // shown with another surface's bytes.
    if (poPool->m_poCopyPage == nullptr && poMapper->WindowPagesMapped())
        poPool->m_poCopyPage = poMapper->ReserveWindowPage();
    // Alignment 1 adds no spare bytes, so the aligned and raw pointers are the same.
    MmBlock* poBlock = poPool->m_poRegion->Allocate(uiSize, 1, 0, 0);
    if (poBlock != nullptr &&
        !poMapper->CopySurface(poDesc->m_oLayout, poBlock->m_pvCpu, uiSize, MFALSE, poPool->m_poCopyPage)) {
        poBlock->Release();
        poBlock = nullptr;
    }
    if (poBlock == nullptr) {
        // Without other buffers nobody would drop the copy page later, so it is given back here.
        if (poPool->m_uiBuffers == 0) DropCopyPage(poPool);
        return nullptr;
    }
    ++poPool->m_uiBuffers;
    return poBlock;
}

// Writes the buffer back to the surface. A mapped size above the one requested for the block is
// refused, since the copy would read past the buffer's end.
MBOOL MmEmergencyPool::Sync(MmEmergencyPool* poPool, MmHostDesc* poDesc) {
    if (poPool == nullptr || poDesc->m_poBlock == nullptr) return MFALSE;
    const MUINT32 uiSize = poDesc->m_uiMappedSize;
    if (uiSize > poDesc->m_poBlock->m_uiRequested) return MFALSE;
    return poPool->m_poMapper->CopySurface(poDesc->m_oLayout, poDesc->m_poBlock->m_pvCpu, uiSize, MTRUE,
                                           poPool->m_poCopyPage);
}

void MmEmergencyPool::Release(MmEmergencyPool* poPool, MmHostDesc* poDesc) {
    // Must come first: the write-back needs both the block and the copy page, and both may be gone
    // by the end of this method.
    Sync(poPool, poDesc);
    MmBlock* poBlock = poDesc->m_poBlock;
    poDesc->m_poBlock = nullptr;
    poDesc->m_iDescIndex = MM_HOSTDESC_NO_INDEX;
    if (poBlock != nullptr) poBlock->Release();
    if (poPool != nullptr && poPool->m_uiBuffers != 0 && --poPool->m_uiBuffers == 0) DropCopyPage(poPool);
}
