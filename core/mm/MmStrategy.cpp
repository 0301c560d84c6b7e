/*
 * Finds memory for allocations and makes room by evicting others when a region is full. A strategy
 * picks a holder from the pool set, tries its region, and on failure evicts from that holder and
 * tries again until the request fits or nothing more can be freed. Each holder pairs a region with
 * two circular lists of allocations, evictable and pinned, and only the evictable one is searched
 * for victims. Strategies return the block and its holder but do not list the allocation; Link
 * does that separately.
 */
#include "core/mm/MmStrategy.h"

#include "core/mm/MmAllocation.h"
#include "core/mm/MmManager.h"
#include "core/mm/MmRegion.h"

namespace {

constexpr MUINT32 kReqFlagWord3 = 1u << 5;  // request flag passed on as the region's fourth word

// Size aligned up to the alignment; false when the alignment is not a power
// of two or the aligned size does not fit 32 bits.
MBOOL AlignedSize(const MmAllocRequest& roRequest, MUINT32* puiSize, MUINT32* puiAlignment) {
    // Alignment 0 means none. The sum is taken in 64 bits so that overflow can be seen: size 5000
    // at alignment 4096 gives 8192, while 0xFFFFFFFF gives 0x100000000 and is refused. Size 0 is
    // refused too.
    MUINT32 uiAlignment = roRequest.m_uiAlignment != 0 ? roRequest.m_uiAlignment : 1;
    if ((uiAlignment & (uiAlignment - 1)) != 0) return MFALSE;
    MUINT64 ullSize = (MUINT64(roRequest.m_uiSize) + uiAlignment - 1) & ~MUINT64(uiAlignment - 1);
    if (ullSize > 0xFFFFFFFFull || ullSize == 0) return MFALSE;
    *puiSize = static_cast<MUINT32>(ullSize);
    *puiAlignment = uiAlignment;
    return MTRUE;
}

// A request marked evictable (1) does not push others out; it fails when there is no room.
MBOOL MayEvict(const MmAllocRequest& roRequest) {
    return roRequest.m_bEvictable != 1 && !(roRequest.m_uiRequestFlags & MM_REQ_NO_EVICT) ? MTRUE : MFALSE;
}

}  // namespace

MmAllocRequest MmAllocRequest::From(const MmAllocation& a) {
    // The values are matched by position, so this list must follow the field order of
    // MmAllocRequest.
    return {a.m_uiType, a.m_uiPool,      a.m_bEvictable,    a.m_uiUsage,         a.m_uiRequestFlags, a.m_uiOwner,
            a.m_uiSize, a.m_uiAlignment, a.m_uiFixedOffset, a.m_bPlaceAttempted, a.m_uiRequester};
}

// ---- strategies

template <class TryFn>
MmBlock* MmHolderStrategy::AllocateWithEviction(const MmAllocRequest& roRequest, MmPoolSet* poPools,
                                                MmRegionHolder** ppoHolder, TryFn oTry) {
    MmRegionHolder* poHolder = Holder(poPools);
    if (poHolder == nullptr) return nullptr;
    MUINT32 uiSize = 0, uiAlignment = 0;
    if (!AlignedSize(roRequest, &uiSize, &uiAlignment)) return nullptr;
    // Eviction must aim for the aligned size, since that is what the region is asked for.
    MmAllocRequest oWorking = roRequest;
    oWorking.m_uiSize = uiSize;
    // One round may not be enough: a free block of the right size can still miss the alignment or
    // the fixed offset. The loop ends because EvictUntil reports success only after taking at
    // least one allocation off the list.
    for (;;) {
        if (MmBlock* poBlock = oTry(poHolder, uiSize, uiAlignment)) {
            *ppoHolder = poHolder;
            return poBlock;
        }
        if (!MayEvict(roRequest) || !MakeRoom(oWorking, poPools)) return nullptr;
    }
}

MBOOL MmHolderStrategy::MakeRoom(const MmAllocRequest& roRequest, MmPoolSet* poPools) {
    MmRegionHolder* poHolder = Holder(poPools);
    return poHolder != nullptr ? MmRegionHolder::EvictUntil(poHolder, roRequest.m_uiSize) : MFALSE;
}

MUINT32 MmHolderStrategy::FreeBytes(MmPoolSet* poPools) {
    MmRegionHolder* poHolder = Holder(poPools);
    return poHolder != nullptr ? MmRegionHolder::FreeBytes(poHolder) : 0;
}

// An unknown selector yields no holder, which makes the allocation fail and FreeBytes report 0.
MmRegionHolder* MmPoolStrategy::Holder(MmPoolSet* poPools) const {
    switch (m_uiSelector) {
    case 1: return poPools->m_apoHolder[MM_HOLDER_APERTURE];
    case 2: return poPools->m_apoHolder[MM_HOLDER_PAGES];
    case 3: return poPools->m_apoHolder[MM_HOLDER_RESERVED_LOW];
    default: return nullptr;
    }
}

MmBlock* MmPoolStrategy::Allocate(const MmAllocRequest& roRequest, MmPoolSet* poPools, MmRegionHolder** ppoHolder) {
    const MUINT32 uiFlag = (roRequest.m_uiRequestFlags & kReqFlagWord3) ? 1 : 0;
    return AllocateWithEviction(roRequest, poPools, ppoHolder,
                                [&](MmRegionHolder* poHolder, MUINT32 uiSize, MUINT32 uiAlignment) {
                                    return poHolder->Allocate(uiSize, uiAlignment, roRequest.m_uiRequester, uiFlag);
                                });
}

MmBlock* MmVideoStrategy::Allocate(const MmAllocRequest& roRequest, MmPoolSet* poPools, MmRegionHolder** ppoHolder) {
    return AllocateWithEviction(
        roRequest, poPools, ppoHolder, [&](MmRegionHolder* poHolder, MUINT32 uiSize, MUINT32 uiAlignment) -> MmBlock* {
            MmHeapRequest oRequest = {uiSize, uiAlignment, 0, (roRequest.m_uiRequestFlags & kReqFlagWord3) ? 1u : 0u, 0,
                                      0};
            // Eviction goes by size and not by place, so a fixed offset may take several rounds
            // before that range is free.
            if (roRequest.m_uiRequestFlags & MM_REQ_FIXED_OFFSET) {
                oRequest.m_uiFlags |= MM_HEAP_AT_OFFSET;
                oRequest.m_uiOffset = roRequest.m_uiFixedOffset;
            }
            // Evictable blocks gather at the top of the heap, away from the others.
            if (roRequest.m_bEvictable != 0) oRequest.m_uiFlags |= MM_HEAP_HIGHEST;
            // The cast is unchecked: a holder used by a video strategy must own a heap region.
            MmHeapRegion* poHeap = static_cast<MmHeapRegion*>(poHolder->m_poOwnedRegion);
            return poHeap != nullptr ? poHeap->Allocate(oRequest) : nullptr;
        });
}

MmRegionHolder* MmUpperVideoStrategy::Holder(MmPoolSet* poPools) const {
    return poPools->m_apoHolder[MM_HOLDER_UPPER_VIDEO];
}

MmRegionHolder* MmLowerVideoStrategy::Holder(MmPoolSet* poPools) const {
    return poPools->m_apoHolder[MM_HOLDER_LOWER_VIDEO];
}

// ---- holders

MmRegionHolder::MmRegionHolder(MBOOL* pbOk, MmRegion* poRegion) : m_poRegion(poRegion) {
    // Both lists are attempted before the result is formed, and either failure makes the holder
    // unusable.
    MBOOL bEvictable = MmAllocation::CreateChildList(&m_poEvictable);
    MBOOL bPinned = MmAllocation::CreateChildList(&m_poPinned);
    *pbOk = bEvictable && bPinned ? MTRUE : MFALSE;
}

MmRegionHolder::~MmRegionHolder() {
    MmAllocation::DestroyChildList(&m_poEvictable);
    MmAllocation::DestroyChildList(&m_poPinned);
}

MmBlock* MmRegionHolder::Allocate(MUINT32 uiSize, MUINT32 uiAlignment, MUINT32 uiWord2, MUINT32 uiWord3) {
    return m_poRegion != nullptr ? m_poRegion->Allocate(uiSize, uiAlignment, uiWord2, uiWord3) : nullptr;
}

// Inserts right behind the sentinel, so the newest allocation comes first. The allocation must not
// be in another list, because its links are overwritten.
void MmRegionHolder::Link(MmRegionHolder* poHolder, MmAllocation* poAllocation) {
    MmAllocation* poSentinel = poAllocation->m_bEvictable != 0 ? poHolder->m_poEvictable : poHolder->m_poPinned;
    if (poSentinel == nullptr) return;
    // Listed like a child, so that destroying the allocation takes it out.
    poAllocation->m_uiLinkState = MM_LINK_CHILD;
    poAllocation->m_poPrev = poSentinel;
    poAllocation->m_poNext = poSentinel->m_poNext;
    poSentinel->m_poNext->m_poPrev = poAllocation;
    poSentinel->m_poNext = poAllocation;
}

// Works without knowing the list, as the sentinel serves as neighbour at both ends. For an
// allocation in no list, only the link state is written.
void MmRegionHolder::Unlink(MmAllocation* poAllocation) {
    if (poAllocation->m_poPrev != nullptr) poAllocation->m_poPrev->m_poNext = poAllocation->m_poNext;
    if (poAllocation->m_poNext != nullptr) poAllocation->m_poNext->m_poPrev = poAllocation->m_poPrev;
    poAllocation->m_poPrev = poAllocation->m_poNext = nullptr;
    poAllocation->m_uiLinkState = MM_LINK_NONE;
}

// Evicts from the most recently linked allocation onwards. MFALSE does not mean that nothing
// happened: whatever was evicted on the way stays evicted.
MBOOL MmRegionHolder::EvictUntil(MmRegionHolder* poHolder, MUINT32 uiSize) {
    MmAllocation* poSentinel = poHolder->m_poEvictable;
    MmRegion* poRegion = poHolder->m_poRegion;
    if (poSentinel == nullptr || poRegion == nullptr) return MFALSE;
    MBOOL bEvicted = MFALSE;
    for (MmAllocation* a = poSentinel->m_poNext; a != poSentinel;) {
        // The size counts only after an eviction. The caller has already failed to allocate, so a
        // large enough free block at the start proves nothing, and returning early would make it
        // retry forever.
        if (bEvicted && poRegion->LargestFree() >= uiSize) return MTRUE;
        // Unlink clears the links, so the successor is read beforehand.
        MmAllocation* poNext = a->m_poNext;
        // An allocation that cannot release its resources keeps its place and memory, and the walk
        // moves on.
        if (a->ReleaseResources()) {
            // System pages of an evicted allocation go back rather than leak;
            // its manager is the memory manager that placed it here.
            if (a->m_poManager != nullptr) static_cast<MmManager*>(a->m_poManager)->DropEvictedPages(a);
            // Read before ReleaseOwnPlacement, so that the release below does not depend on what
            // that call leaves in the allocation.
            MmBlock* poBlock = a->m_poBlock;
            a->ReleaseOwnPlacement();
            if (poBlock != nullptr) poBlock->Release();
            Unlink(a);
            bEvicted = MTRUE;
        }
        a = poNext;
    }
    // Covers the last eviction, which the check at the top of the loop no longer sees.
    return bEvicted && poRegion->LargestFree() >= uiSize ? MTRUE : MFALSE;
}

// Needs a holder with a region; unlike Allocate, it does not test for null.
MUINT32 MmRegionHolder::FreeBytes(MmRegionHolder* poHolder) { return poHolder->m_poRegion->FreeBytes(); }

MUINT32 MmRegionHolder::RegionSize(MmRegionHolder* poHolder) { return poHolder->m_poRegion->m_uiSize; }
