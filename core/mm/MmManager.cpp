/*
 * Builds the memory pools of a device and places allocations in them. The constructor makes the
 * heap regions, then the page tables that live in the low one, then the system pools whose range
 * the page tables supply, and last the strategy table that Place consults. Place and PlaceAt
 * differ in how they find a block, but both finish in AttachBlock, which enters table-backed
 * memory in the page tables and links the allocation to its pool. Release undoes this, while
 * DropEvictedPages gives up just the system pages and leaves the block attached.
 */
#include "core/mm/MmManager.h"

#include "core/mm/CoreSession.h"
#include "core/runtime/MemOps.h"
#include "core/mm/MmDevice.h"
#include "core/mm/MmMemoryMap.h"
#include "core/mm/MmPageTable.h"
#include "core/mm/MmRegion.h"
#include "core/mm/MmSurfaceMapper.h"
#include "core/mm/MmTagCounter.h"

namespace {

constexpr MUINT32 kPage = 4096;
constexpr MUINT32 kPrimaryFormat = 120;
constexpr MUINT32 kInternalFormat = 48;
constexpr MUINT32 kTypeNoDmaPath = 19;
constexpr MUINT32 kApertureColumn = 12;

// Sizes of the manager's internal buffers, in slot order.
constexpr MUINT32 kInternalSizes[kMmInternalBuffers] = {0x400000, 0x100000, 0x60000, 1280};

// Usage word after normalisation of a usage class 1, by type.
constexpr MUINT32 UsageForType(MUINT32 uiType) {
    return uiType == 0 ? 8 : (uiType == 1 || uiType == 2) ? 16 : (uiType == 3 || uiType == 4) ? 32 : 8;
}
constexpr MBOOL CategoryTwo(MUINT32 uiType) { return uiType == 3 || uiType == 4 || uiType == 8 || uiType == 15; }
// A usage whose low half is 1 is replaced whole by the type's value, so its upper bits are lost;
// any other usage is kept and gains the category bit. No type maps to 1, so normalising the result
// again for the same type changes nothing, and a repeated Place is harmless.
constexpr MUINT32 NormalisedUsage(MUINT32 uiUsage, MUINT32 uiType) {
    MUINT32 u = (uiUsage & 0xFFFF) == 1 ? UsageForType(uiType) : uiUsage;
    return u | (CategoryTwo(uiType) ? 0x20000u : 0x10000u);
}
static_assert(NormalisedUsage(1, 3) == 0x20020 && NormalisedUsage(1, 7) == 0x10008 && NormalisedUsage(2, 5) == 0x10002);

// A child shares the record of its parent, so page-table state and side buffers reached through a
// child belong to the parent's record. The lookup goes up one level.
MmApertureRange* AuxRecord(MmAllocation* poAllocation) {
    return poAllocation->m_poParent != nullptr ? &poAllocation->m_poParent->m_oApertureRange
                                               : &poAllocation->m_oApertureRange;
}

}  // namespace

MmManager::MmManager(MBOOL* pbOk, MmSurfaceMapper* poMapper, CoreDevice* poDevice)
    : m_aoPoolStrategy{MmPoolStrategy(1), MmPoolStrategy(2), MmPoolStrategy(3)},
      m_oPrimaryDesc(nullptr, 1, MmSurfaceLayout()),
      m_poDevice(poDevice),
      m_poMapper(poMapper) {
    *pbOk = MFALSE;
    // The early returns below leave a half-built object, and the destructor tests these pointers
    // to find out what there is to give back.
    MemFill(&m_oPools, 0, sizeof m_oPools);
    if (!BuildPools()) return;
    if (MmFlags(poDevice) & MM_FLAG_PAGE_TABLES) {
        MBOOL bOk = MFALSE;
        MmRegionHolder* poLow = m_oPools.m_apoHolder[MM_HOLDER_RESERVED_LOW];
        // The page tables are built on the reserved low region. Without one, which is the case
        // when the memory map's regions total zero bytes, construction fails here.
        if (poLow == nullptr) return;
        m_poPageTables = MNew<MmPageTableSet>(&bOk, poDevice, poLow->m_poRegion);
        if (m_poPageTables == nullptr) return;
        if (!bOk) {
            delete m_poPageTables;
            m_poPageTables = nullptr;
            return;
        }
        poDevice->m_poPageTables = m_poPageTables;
    }
    // Has to follow the page tables, because the aperture pool takes its address range from them.
    if (!AddSystemPools()) return;

    for (auto& raoRow : m_oPools.m_apoStrategy)
        for (MmAllocStrategy*& rpoStrategy : raoRow) rpoStrategy = &m_oNullStrategy;
    // One strategy per pool number, the same for all types: pools 0 and 4 share the upper video
    // heap, pools 1 to 3 have their own strategy objects, and pool 5 uses the lower video heap.
    MmAllocStrategy* const apoRow[kMmPoolCount] = {&m_oUpperStrategy,    &m_aoPoolStrategy[0], &m_aoPoolStrategy[1],
                                                   &m_aoPoolStrategy[2], &m_oUpperStrategy,    &m_oLowerStrategy};
    for (MUINT32 uiPool = 0; uiPool < kMmPoolCount; ++uiPool)
        for (MUINT32 uiType = 0; uiType < kMmTypeCount; ++uiType)
            m_oPools.m_apoStrategy[uiPool][uiType] = apoRow[uiPool];
    *pbOk = MTRUE;
}

MmManager::~MmManager() {
    // The page tables were built on the reserved low region, so they go first, while that region
    // still exists. The reserved blocks go back next for the same reason.
    if (m_poPageTables != nullptr) {
        delete m_poPageTables;
        m_poPageTables = nullptr;
    }
    if (m_oPools.m_poReservedBlock1 != nullptr) m_oPools.m_poReservedBlock1->Release();
    if (m_oPools.m_poReservedBlock0 != nullptr) m_oPools.m_poReservedBlock0->Release();
    m_oPools.m_poReservedBlock0 = m_oPools.m_poReservedBlock1 = nullptr;
    if (m_oPrimaryDesc.m_poBlock != nullptr && m_poMapper != nullptr) m_poMapper->ReleaseAperture(&m_oPrimaryDesc);
    MmManagerRecord* poRecord = m_poDevice->m_poMmRecord;
    for (MmRegionHolder*& rpoHolder : m_oPools.m_apoHolder) {
        if (rpoHolder == nullptr) continue;
        MmRegion* poRegion = rpoHolder->m_poOwnedRegion;
        // The device record holds a plain pointer to the aperture region, set by AddSystemPools.
        // It is cleared before the region is deleted so that it does not dangle.
        if (poRecord != nullptr && poRegion != nullptr && poRecord->m_poApertureRegion == poRegion)
            poRecord->m_poApertureRegion = nullptr;
        delete rpoHolder;
        delete poRegion;
        rpoHolder = nullptr;
    }
    for (auto& raoRow : m_oPools.m_apoStrategy)
        for (MmAllocStrategy*& rpoStrategy : raoRow) rpoStrategy = nullptr;
}

// Creates a heap region and its holder and stores them in slot uiWord. The manager owns both from
// then on, and the destructor deletes them. On failure neither survives and the slot is left as it
// was.
MBOOL MmManager::AddHeapPool(MUINT32 uiWord, MUINT32 uiFlags, void* pvTagSource, MUINT32 uiGpuBase, MUINT8* pucCpuBase,
                             MUINT32 uiSize, MUINT32 uiGranularity) {
    MBOOL bOk = MFALSE;
    MmHeapRegion* poRegion =
        MNew<MmHeapRegion>(&bOk, pvTagSource, uiFlags, uiGpuBase, pucCpuBase, uiSize, uiGranularity);
    if (poRegion == nullptr) return MFALSE;
    if (!bOk) {
        delete poRegion;
        return MFALSE;
    }
    bOk = MFALSE;
    MmRegionHolder* poHolder = MNew<MmHeapRegionHolder>(&bOk, poRegion);
    if (poHolder == nullptr || !bOk) {
        delete poHolder;
        delete poRegion;
        return MFALSE;
    }
    poHolder->m_poOwnedRegion = poRegion;
    m_oPools.m_apoHolder[uiWord] = poHolder;
    return MTRUE;
}

// Takes a fixed range out of the low heap so that later allocations cannot land on it. A size of
// zero succeeds and leaves the block pointer alone, so the destructor finds null. The low pool
// must already be in its slot.
MBOOL MmManager::ReserveLow(MUINT32 uiOffset, MUINT32 uiSize, MmBlock** ppoBlock) {
    if (uiSize == 0) return MTRUE;
    MmHeapRegion* poHeap = static_cast<MmHeapRegion*>(m_oPools.m_apoHolder[MM_HOLDER_RESERVED_LOW]->m_poOwnedRegion);
    // The heap wants an offset from its own start, while uiOffset is in GPU terms. With a heap
    // base of 0x100000, a range at 0x140000 is requested at 0x40000.
    MmHeapRequest oRequest = {uiSize, kPage, 0, 0, MM_HEAP_AT_OFFSET, uiOffset - poHeap->m_uiGpuBase};
    *ppoBlock = poHeap->Allocate(oRequest);
    return *ppoBlock != nullptr ? MTRUE : MFALSE;
}

MBOOL MmManager::BuildPools() {
    const MmMemoryMap& roMap = m_poDevice->m_oMemoryMap;
    // With page tables in use, heap blocks are handed out in whole pages, since a page-table entry
    // covers a full page.
    const MUINT32 uiGranularity = (MmFlags(m_poDevice) & MM_FLAG_PAGE_TABLES) ? kPage : 32;
    const MUINT64 ullTotal = roMap.RegionTotal();
    const MUINT32 uiBase = roMap.m_aoRegion[0].m_uiOffset;
    // Leaves room for rounding up to a page below: the largest total let through is 0xFFFFEFFF,
    // and adding 0xFFF still fits in 32 bits.
    if (ullTotal > 0xFFFFFFFFull - kPage) return MFALSE;
    const MUINT32 uiTotal = static_cast<MUINT32>(ullTotal);

    if (uiTotal != 0) {
        MmSurfaceLayout& roLayout = m_oPrimaryDesc.m_oLayout;
        roLayout.m_uiFormat = kPrimaryFormat;
        roLayout.m_uiMemoryType = 0;
        roLayout.m_uiMode = 0;
        // The whole range is described as a single row of 32-bit elements, rounded up: 4097 bytes
        // give a width of 1025.
        roLayout.m_uiWidth = (uiTotal + 3) / 4;
        roLayout.m_uiHeight = 1;
        roLayout.m_uiDepth = 1;
        roLayout.m_uiBitsPerElement = 32;
        roLayout.m_uiRowBytes = uiTotal;
        roLayout.m_uiSize = uiTotal;
        roLayout.m_uiState |= MM_LAYOUT_GPU_VALID;
        roLayout.m_uiGpuAddress = uiBase;
        roLayout.m_uiAltAddress = 0;
        roLayout.m_uiSlotsValid = 0;
        m_oPrimaryDesc.m_uiDescFlags = MM_DESC_FIXED_OFFSET | MM_DESC_EXPLICIT_SIZE | MM_DESC_NO_HW;
        m_oPrimaryDesc.m_uiFixedOffset = uiBase;
        // The mapping covers whole pages, so 5000 bytes become 8192, while the heap itself is
        // given the exact total.
        m_oPrimaryDesc.m_uiExplicitSize = (uiTotal + kPage - 1) & ~(kPage - 1);
        // The low heap keeps a CPU base computed from this mapping, so the mapping must not be
        // moved or dropped to make room for others.
        m_oPrimaryDesc.m_bEvictable = 0;
        if (!m_poMapper->AllocateAperture(&m_oPrimaryDesc, MTRUE)) return MFALSE;

        // The window base plus the block's position reaches the mapped pages; SurfaceOffset adds
        // the distance to the first byte, which is not zero when the surface starts inside a page.
        MUINT8* pucCpu =
            m_poMapper->WindowCpuBase() + m_oPrimaryDesc.m_poBlock->m_uiAddress + m_oPrimaryDesc.SurfaceOffset();
        if (!AddHeapPool(MM_HOLDER_RESERVED_LOW, MM_REGION_HAS_GPU | MM_REGION_HAS_CPU, m_poDevice, uiBase, pucCpu,
                         uiTotal, uiGranularity))
            return MFALSE;
        if (!ReserveLow(roMap.m_aoRegion[1].m_uiOffset, roMap.m_aoRegion[1].m_uiSize, &m_oPools.m_poReservedBlock1))
            return MFALSE;
        if (!ReserveLow(roMap.m_aoRegion[0].m_uiOffset, roMap.m_aoRegion[0].m_uiSize, &m_oPools.m_poReservedBlock0))
            return MFALSE;
    }

    // General video memory: the first 256 MiB for pool 5, the rest for pools
    // 0 and 4. A smaller rest gives the lower pool what there is and no upper
    // pool at all.
    const MUINT32 uiRest = roMap.m_uiRestSize;
    const MUINT32 uiLower = uiRest < kMmLowerVideoSize ? uiRest : kMmLowerVideoSize;
    if (uiLower != 0 && !AddHeapPool(MM_HOLDER_LOWER_VIDEO, MM_REGION_HAS_GPU, nullptr, roMap.m_uiRestOffset, nullptr,
                                     uiLower, uiGranularity))
        return MFALSE;
    // With exactly the lower size or less left, this test is false and the upper slot stays null.
    // A larger rest puts the upper heap directly behind the lower one.
    if (uiRest > uiLower && !AddHeapPool(MM_HOLDER_UPPER_VIDEO, MM_REGION_HAS_GPU, nullptr,
                                         roMap.m_uiRestOffset + uiLower, nullptr, uiRest - uiLower, uiGranularity))
        return MFALSE;
    return MTRUE;
}

MBOOL MmManager::AddSystemPools() {
    if (MmHasFlags(m_poDevice, MM_FLAG_PAGE_TABLES | MM_FLAG_SYSTEM_APERTURE)) {
        MUINT32 uiStart = 0, uiSize = 0;
        if (m_poPageTables != nullptr) m_poPageTables->GetUpperRange(&uiStart, &uiSize);
        // An empty upper range counts as a failure of the whole setup, not as a device without
        // this pool.
        if (m_poPageTables == nullptr || uiSize == 0 ||
            !AddHeapPool(MM_HOLDER_APERTURE, MM_REGION_HAS_GPU, nullptr, uiStart, nullptr, uiSize, kPage))
            return MFALSE;
        if (m_poDevice->m_poMmRecord != nullptr)
            m_poDevice->m_poMmRecord->m_poApertureRegion =
                static_cast<MmHeapRegion*>(m_oPools.m_apoHolder[MM_HOLDER_APERTURE]->m_poOwnedRegion);
    }
    if (MmFlags(m_poDevice) & MM_FLAG_PAGE_POOL) {
        MBOOL bOk = MFALSE;
        MmPageRegion* poRegion = MNew<MmPageRegion>(&bOk, m_poDevice);
        if (poRegion == nullptr) return MFALSE;
        MBOOL bHolderOk = MFALSE;
        // The holder is made only over a region that came up properly. Both failures then meet in
        // one cleanup, where deleting a null holder does nothing.
        MmRegionHolder* poHolder = bOk ? MNew<MmPageRegionHolder>(&bHolderOk, poRegion) : nullptr;
        if (poHolder == nullptr || !bHolderOk) {
            delete poHolder;
            delete poRegion;
            return MFALSE;
        }
        poHolder->m_poOwnedRegion = poRegion;
        m_oPools.m_apoHolder[MM_HOLDER_PAGES] = poHolder;
    }
    return MTRUE;
}

MmAllocStrategy* MmManager::StrategyFor(MUINT32 uiPool, MUINT32 uiType) {
    // Pool and type come from callers unchecked: outside the table nothing
    // is placed.
    if (uiPool >= kMmPoolCount || uiType >= kMmTypeCount) return &m_oNullStrategy;
    MmAllocStrategy* poStrategy = m_oPools.m_apoStrategy[uiPool][uiType];
    // A slot is null when the constructor gave up before filling the table. The null strategy
    // stands in, so callers need no check of their own.
    return poStrategy != nullptr ? poStrategy : &m_oNullStrategy;
}

MUINT32 MmManager::ApertureFreeBytes() {
    MUINT32 uiFree = StrategyFor(1, kApertureColumn)->FreeBytes(&m_oPools);
    // The strategy's answer 0x0FFFFFFF is turned into 0 and so never reaches the caller as an
    // amount of free memory.
    return uiFree == 0x0FFFFFFF ? 0 : uiFree;
}

// Tells whether memory of a kind, which is the pool number it was placed from, is reached through
// the page tables. Kind 1 also needs the system aperture flag, and kind 2 is never table-backed.
MBOOL MmManager::IsTableBacked(MUINT32 uiKind) const {
    const MUINT32 uiFlags = MmFlags(m_poDevice);
    if (!(uiFlags & MM_FLAG_PAGE_TABLES)) return MFALSE;
    if (uiKind == 0 || uiKind == 3 || uiKind == 4 || uiKind == 5) return MTRUE;
    return uiKind == 1 && (uiFlags & MM_FLAG_SYSTEM_APERTURE) ? MTRUE : MFALSE;
}

// Finds the system pages behind a block of aperture addresses, either from the caller's value or
// by allocating them, and notes them in poRecord. It fails on a zero handle; releasing the block
// is then left to AttachBlock.
MBOOL MmManager::PlaceSystemPages(MmAllocation* a, MmBlock* poBlock, MmApertureRange* poRecord) {
    // Release and DropEvictedPages pass this back to MmFreeScatter, so the pages are freed under
    // the requester they were allocated for.
    poBlock->m_uiKind = a->m_uiRequester;
    MUINT64 ullHandle = 0;
    if (a->m_bHasValue) {
        // Marks pages that came with the caller's value. Release and DropEvictedPages free pages
        // only where this word is 0, so the caller's pages stay with the caller.
        poRecord->m_uiWord8 = 1;
        ullHandle = a->m_uiValue;
    } else {
        poRecord->m_uiWord8 = 0;
        void* pvAddress = nullptr;
        MUINT32 uiObtained = 0;
        ullHandle = MmAllocScatter(m_poDevice, a->m_uiRequester, poBlock->m_uiSize, 0, &pvAddress, &uiObtained);
        a->m_pvAddress = static_cast<MUINT8*>(pvAddress);
        // A partial result is given back and treated as a failure, because the block's whole size
        // is going to be mapped.
        if (ullHandle != 0 && uiObtained < poBlock->m_uiSize) {
            MmFreeScatter(m_poDevice, a->m_uiRequester, poBlock->m_uiSize, pvAddress, ullHandle);
            ullHandle = 0;
        }
    }
    if (ullHandle == 0) return MFALSE;
    // The handle names the pages; the entries are made from its page number
    // and the handle itself is never read through.
    poRecord->m_puiPageHandle = reinterpret_cast<MUINT32*>(static_cast<uintptr_t>(ullHandle));
    // Stored as a difference, so that adding a GPU page number gives the system page. A handle of
    // 0x12345000 with a block at 0x200000 gives 0x12345 - 0x200 = 0x12145. If the GPU page is the
    // larger one, the subtraction wraps and the addition wraps back.
    poRecord->m_uiBasePage = static_cast<MUINT32>(ullHandle >> 12) - poBlock->m_uiGpu / kPage;
    return MTRUE;
}

MBOOL MmManager::Place(MmAllocation* a) {
    a->m_bPlaceAttempted = 1;
    // An allocation that already has a block counts as placed. PlaceAt refuses in the same case,
    // since the existing block need not be at the wanted offset.
    if (a->m_poBlock != nullptr) return MTRUE;
    if (a->m_uiSize == 0) return MFALSE;
    a->m_uiUsage = NormalisedUsage(a->m_uiUsage, a->m_uiType);

    MmRegionHolder* poHolder = nullptr;
    MmBlock* poBlock = StrategyFor(a->m_uiPool, a->m_uiType)->Allocate(MmAllocRequest::From(*a), &m_oPools, &poHolder);
    if (poBlock == nullptr || poHolder == nullptr) return MFALSE;
    return AttachBlock(a, poBlock, poHolder);
}

// Places the allocation at a given offset of a given heap. The block covers uiBytes, which may be
// more than the allocation needs but not less, and the region must be one this manager owns.
MBOOL MmManager::PlaceAt(MmAllocation* a, MmRegion* poRegion, MUINT32 uiOffset, MUINT32 uiBytes) {
    a->m_bPlaceAttempted = 1;
    if (a->m_poBlock != nullptr) return MFALSE;
    if (a->m_uiSize == 0 || a->m_uiSize > uiBytes || poRegion == nullptr) return MFALSE;
    a->m_uiUsage = NormalisedUsage(a->m_uiUsage, a->m_uiType);

    // Only the heaps place at an offset; the pages' holder has none to give.
    MmRegionHolder* poHolder = nullptr;
    for (MUINT32 w = 0; w < kMmHolderCount && poHolder == nullptr; ++w)
        if (w != MM_HOLDER_PAGES && m_oPools.m_apoHolder[w] != nullptr &&
            m_oPools.m_apoHolder[w]->m_poOwnedRegion == poRegion)
            poHolder = m_oPools.m_apoHolder[w];
    if (poHolder == nullptr) return MFALSE;
    // The cast holds because the page pool's slot was skipped above and the remaining slots are
    // filled by AddHeapPool, which creates heap regions.
    MmHeapRegion* poHeap = static_cast<MmHeapRegion*>(poRegion);
    const MmHeapRequest oRequest = {uiBytes, 1, a->m_uiRequester, 0, MM_HEAP_AT_OFFSET, uiOffset};
    MmBlock* poBlock = poHeap->Allocate(oRequest);
    if (poBlock == nullptr) return MFALSE;
    return AttachBlock(a, poBlock, poHolder);
}

// Takes over the block from Place or PlaceAt: on failure it is released here, so the callers must
// not release it again. The steps that can fail come before the block is attached and linked, so a
// failed placement never shows up in a pool's list.
MBOOL MmManager::AttachBlock(MmAllocation* a, MmBlock* poBlock, MmRegionHolder* poHolder) {
    a->m_poManager = this;
    a->m_uiMemoryKind = a->m_uiPool;
    a->m_uiPlacedType = a->m_uiType;
    a->m_poMapper = m_poMapper;
    a->m_poDevice = m_poDevice;

    const MUINT32 uiKind = a->m_uiMemoryKind;
    if (IsTableBacked(uiKind) && m_poPageTables != nullptr) {
        // The mapping is prepared in a local record, so a failure to get system pages leaves the
        // shared one untouched.
        MmApertureRange oRecord;
        oRecord.m_uiEngine = a->m_uiOwner;
        if (uiKind == 1) {
            // System pages are entered as a run from the handle's page: the
            // handle (possibly the caller's value) is never read as a list.
            if (!PlaceSystemPages(a, poBlock, &oRecord)) {
                poBlock->Release();
                a->m_pvAddress = nullptr;
                return MFALSE;
            }
        } else {
            MmManagerRecord* poRecord = m_poDevice->m_poMmRecord;
            if (MmFlagsExtraWord(m_poDevice) == 0 && (MmFlags(m_poDevice) & MM_FLAG_DMA_ENTRIES) &&
                poRecord != nullptr && poRecord->m_uiDmaPath != 0 && a->m_uiType != kTypeNoDmaPath)
                oRecord.m_uiFlags |= MM_AUX_DMA_PATH;
        }
        if (a->m_oLayout.m_uiMemoryType == 3) oRecord.m_uiFlags |= MM_AUX_LAYOUT_TYPE3;
        m_poPageTables->MapRange(&oRecord, poBlock);
        MmApertureRange* poAux = AuxRecord(a);
        // The page-table words replace the old ones; the buffers and the
        // backing allocation the record holds stay.
        poAux->m_uiFlags = (poAux->m_uiFlags & (MM_RANGE_BUFFERS | MM_RANGE_BACKING_MASK)) | oRecord.m_uiFlags;
        poAux->m_uiEngine = oRecord.m_uiEngine;
        poAux->m_uiFirstPage = oRecord.m_uiFirstPage;
        poAux->m_uiBasePage = oRecord.m_uiBasePage;
        poAux->m_puiPageHandle = oRecord.m_puiPageHandle;
        poAux->m_uiWord8 = oRecord.m_uiWord8;
        poAux->m_uiFirstEntry = oRecord.m_uiFirstEntry;
        poAux->m_uiPageCount = oRecord.m_uiPageCount;
    }

    a->AttachPlacement(poBlock);
    a->m_uiPlacementFlags |= MM_PLACEMENT_OWN;
    MmRegionHolder::Link(poHolder, a);
    // Runs last, when the parent's new block is in place for the children to be refreshed from.
    a->RefreshChildren();
    return MTRUE;
}

// Gives back all that the allocation holds: system pages, side buffers, the backing allocation and
// the block. The allocation object itself is not deleted; that is up to the caller.
void MmManager::Release(MmAllocation* a) {
    MmApertureRange* poRecord = AuxRecord(a);
    const MBOOL bBacked = a->m_poBlock != nullptr && IsTableBacked(a->m_uiMemoryKind);
    // The engine must be done with the memory before anyone else gets it.
    if (bBacked && a->IsBusy() && m_poDevice->m_poTagRecord != nullptr)
        WaitFirst(m_poDevice->m_poTagRecord, m_poDevice, a->m_poBlock->m_ullLastUse, MTRUE);

    // Has to run while the block is still held, since its size and kind are needed to free the
    // pages.
    if (poRecord->m_puiPageHandle != nullptr && poRecord->m_uiWord8 == 0 && a->m_poBlock != nullptr)
        MmFreeScatter(m_poDevice, a->m_poBlock->m_uiKind, a->m_poBlock->m_uiSize, a->m_pvAddress,
                      static_cast<MUINT64>(reinterpret_cast<uintptr_t>(poRecord->m_puiPageHandle)));
    poRecord->m_puiPageHandle = nullptr;

    if (poRecord->m_puiPageList != nullptr) g_poAllocator->Free(poRecord->m_puiPageList);
    poRecord->m_puiPageList = nullptr;
    if (MmAllocation* poSecondary = poRecord->m_poBacking) {
        // The link is cut before the backing allocation is taken apart. One with a parent only
        // borrows its place and is detached; one of its own goes through Release recursively.
        poRecord->m_poBacking = nullptr;
        if (poSecondary->m_poParent != nullptr)
            poSecondary->Detach();
        else
            Release(poSecondary);
        delete poSecondary;
    }
    if (poRecord->m_pvShadow != nullptr) g_poAllocator->Free(poRecord->m_pvShadow);
    poRecord->m_pvShadow = nullptr;
    // AttachBlock carries these bits over into the next placement, so they must go together with
    // the buffers they describe.
    poRecord->m_uiFlags &= ~(MM_RANGE_BUFFERS | MM_RANGE_BACKING_MASK);

    a->DetachChildren();

    if (MmBlock* poBlock = a->m_poBlock) {
        a->ReleaseOwnPlacement();
        if (bBacked && m_poPageTables != nullptr) m_poPageTables->UnmapRange(poRecord);
        poBlock->Release();
        MmRegionHolder::Unlink(a);
        a->m_uiPlacementFlags &= ~MM_PLACEMENT_OWN;
    }
}

// Frees the system pages of an evicted allocation but keeps its block, and with it the aperture
// addresses. It does nothing for other kinds of memory or when no page handle is recorded.
void MmManager::DropEvictedPages(MmAllocation* a) {
    if (a->m_uiMemoryKind != 1 || a->m_poBlock == nullptr || !IsTableBacked(1) || m_poPageTables == nullptr) return;
    MmApertureRange* poRecord = AuxRecord(a);
    if (poRecord->m_puiPageHandle == nullptr) return;
    if (a->IsBusy() && m_poDevice->m_poTagRecord != nullptr)
        WaitFirst(m_poDevice->m_poTagRecord, m_poDevice, a->m_poBlock->m_ullLastUse, MTRUE);
    // The entries are removed after the engine has finished and before the pages are freed, so no
    // entry points at pages that may already have a new user.
    m_poPageTables->UnmapRange(poRecord);
    if (poRecord->m_uiWord8 == 0)
        MmFreeScatter(m_poDevice, a->m_poBlock->m_uiKind, a->m_poBlock->m_uiSize, a->m_pvAddress,
                      static_cast<MUINT64>(reinterpret_cast<uintptr_t>(poRecord->m_puiPageHandle)));
    // With the handle gone, a later Release does not free the same pages a second time.
    poRecord->m_puiPageHandle = nullptr;
}

// Makes the device's internal buffers, for a sole session only. Each one is independent: if its
// layout or placement fails, it is dropped, its slot is not written and the loop goes on with the
// next.
void MmManager::CreateInternalBuffers(CoreSession* poSession) {
    if (!poSession->IsSole()) return;
    for (MUINT32 i = 0; i < kMmInternalBuffers; ++i) {
        MmAllocation* a = MNew<MmAllocation>();
        if (a == nullptr) continue;
        if (!a->m_oLayout.Init(m_poDevice, kInternalFormat, 0, 0, kInternalSizes[i], 1, 1, 0, 0, 0)) {
            delete a;
            continue;
        }
        a->m_uiType = 1;
        a->m_uiPool = 0;
        a->m_bEvictable = 0;
        a->m_uiRequestFlags = 0;
        a->m_uiOwner = 0;
        // The size comes from the computed layout and not from the table, so whatever the layout
        // adds to the requested width is placed too.
        a->m_uiSize = a->m_oLayout.m_uiSize;
        a->m_uiAlignment = a->m_oLayout.m_uiPlacementAlign;
        a->m_poDevice = m_poDevice;
        if (!Place(a)) {
            delete a;
            continue;
        }
        m_poDevice->m_apoInternal[i] = a;
    }
}

// The counterpart of CreateInternalBuffers, with the same condition on the session. Slots that
// were never filled are skipped, and released ones are set to null so that a repeated call finds
// nothing to free.
void MmManager::ReleaseInternalBuffers(CoreSession* poSession) {
    if (!poSession->IsSole()) return;
    for (MmAllocation*& rpoBuffer : m_poDevice->m_apoInternal) {
        if (rpoBuffer == nullptr) continue;
        if (rpoBuffer->m_poParent != nullptr)
            rpoBuffer->Detach();
        else
            Release(rpoBuffer);
        delete rpoBuffer;
        rpoBuffer = nullptr;
    }
}
