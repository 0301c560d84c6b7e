/*
 * Keeps one allocation's links to its parent and child views, copies placement data down those
 * links, and answers whether the engine still uses the memory. Children hang on a circular list
 * whose head is a sentinel allocation that carries no memory. AddChild links a child and refreshes
 * it from the parent; from then on a view borrows the parent's block, host descriptor and
 * addresses, while a child flagged MM_PLACEMENT_OWN attaches the parent's block for itself. The
 * busy and idle queries compare tags stored in the shared MmBlock with counters of the device or
 * its engine. Lock waits on those tags before it gives out a CPU address, and the lock count it
 * raises makes ReleaseResources refuse.
 */
#include "core/mm/MmAllocation.h"

#include "core/mm/CoreSession.h"
#include "core/runtime/IOsServices.h"
#include "core/runtime/LogPrintf.h"
#include "core/runtime/MemOps.h"
#include "core/mm/MmHostDesc.h"
#include "core/mm/MmRegion.h"
#include "core/mm/MmTagCounter.h"

namespace {

// Surface request type 0..26 -> allocation type.
constexpr MUINT8 kRequestTypeMap[27] = {0, 9, 1,  1,  10, 26, 8,  26, 1,  1,  2,  26, 5, 11,
                                        9, 9, 17, 18, 19, 13, 14, 26, 26, 26, 26, 26, 26};
static_assert(sizeof kRequestTypeMap == 27 && kRequestTypeMap[13] == 11 && kRequestTypeMap[20] == 14);

// Indexed by memory kind: kinds 2, 3 and 4 share code 2, and kind 5 answers 0 just as kind 0 does.
constexpr MUINT8 kKindLocation[6] = {0, 1, 2, 2, 2, 0};

}  // namespace

// Type 13 gives 11. A type of 27 or more gives 26, the same answer as the table's own unused
// entries, so callers need test for one value only.
MUINT32 MmAllocation::TypeFromRequest(MUINT32 uiRequestType) {
    return uiRequestType < sizeof kRequestTypeMap ? MUINT32(kRequestTypeMap[uiRequestType])
                                                  : MUINT32(MM_ALLOC_TYPE_NONE);
}

MUINT32 MmAllocation::LocationCode(MUINT32 uiKind) { return uiKind < 6 ? kKindLocation[uiKind] : 0; }

MmAllocation::MmAllocation() = default;

MmAllocation::~MmAllocation() {
    // Children outlive their parent's list: take them out of it so that none
    // keeps a link into the freed sentinel.
    if (m_poChildren != nullptr) {
        // FirstChild is asked again each round because Unlink moves the head of the list.
        while (MmAllocation* poChild = FirstChild()) {
            poChild->Unlink();
            poChild->m_poParent = nullptr;
            poChild->m_uiLinkState = MM_LINK_NONE;
        }
        // The sentinel is an MmAllocation too, so this runs the same destructor; having no
        // children and a link state other than MM_LINK_CHILD, it does nothing more there.
        delete m_poChildren;
        m_poChildren = nullptr;
    }
    if (m_uiLinkState == MM_LINK_CHILD) Unlink();
}

// Joins the neighbours and clears this object's links only. The parent pointer and link state stay
// as they were, so callers reset them.
void MmAllocation::Unlink() {
    if (m_poPrev != nullptr) m_poPrev->m_poNext = m_poNext;
    if (m_poNext != nullptr) m_poNext->m_poPrev = m_poPrev;
    m_poPrev = m_poNext = nullptr;
}

// An empty list is a sentinel that points at itself, which is different from having no list yet;
// both answer null.
MmAllocation* MmAllocation::FirstChild() const {
    if (m_poChildren == nullptr || m_poChildren->m_poNext == m_poChildren) return nullptr;
    return m_poChildren->m_poNext;
}

// The child must still be linked in this object's list, since the end is recognised by meeting the
// sentinel.
MmAllocation* MmAllocation::NextChild(const MmAllocation* poChild) const {
    return poChild->m_poNext == m_poChildren ? nullptr : poChild->m_poNext;
}

MBOOL MmAllocation::CreateChildList(MmAllocation** ppoHead) {
    MmAllocation* poSentinel = MNew<MmAllocation>();
    if (poSentinel == nullptr) return MFALSE;
    poSentinel->m_uiLinkState = MM_LINK_SENTINEL;
    // Pointing at itself lets AddChild insert without a special case for the empty list.
    poSentinel->m_poPrev = poSentinel->m_poNext = poSentinel;
    *ppoHead = poSentinel;
    return MTRUE;
}

// Deletes the children as well, where the destructor only unlinks them.
void MmAllocation::DestroyChildList(MmAllocation** ppoHead) {
    MmAllocation* poSentinel = *ppoHead;
    if (poSentinel == nullptr) return;
    while (poSentinel->m_poNext != poSentinel) {
        MmAllocation* poChild = poSentinel->m_poNext;
        poChild->Unlink();
        // With the state back at MM_LINK_NONE the child's destructor does not unlink a second
        // time.
        poChild->m_uiLinkState = MM_LINK_NONE;
        poChild->m_poParent = nullptr;
        delete poChild;
    }
    delete poSentinel;
    *ppoHead = nullptr;
}

// Inserts at the front, so adding A and then B lists B, A. The child must not be on another list,
// as its links are overwritten. If the sentinel cannot be created the child is left untouched.
MBOOL MmAllocation::AddChild(MmAllocation* poChild) {
    if (m_poChildren == nullptr && !CreateChildList(&m_poChildren)) return MFALSE;
    poChild->m_uiLinkState = MM_LINK_CHILD;
    poChild->m_poPrev = m_poChildren;
    poChild->m_poNext = m_poChildren->m_poNext;
    // Must come before the sentinel's next link changes, because it reaches the old first child
    // through that link. On an empty list it sets the sentinel's own back link.
    m_poChildren->m_poNext->m_poPrev = poChild;
    m_poChildren->m_poNext = poChild;
    poChild->m_poParent = this;
    // Needs m_poParent, set just above. The child's own children are refreshed afterwards so that
    // they copy the new values.
    poChild->RefreshFromParent();
    poChild->RefreshChildren();
    return MTRUE;
}

// Placement flags, lock count and aperture range are not copied: they stay the child's own.
void MmAllocation::RefreshFromParent() {
    const MmAllocation* p = m_poParent;
    if (p == nullptr) return;
    m_uiType = p->m_uiType;
    m_uiPool = p->m_uiPool;
    // The twelve request words that follow the pool.
    m_bEvictable = p->m_bEvictable;
    m_uiUsage = p->m_uiUsage;
    m_uiRequestFlags = p->m_uiRequestFlags;
    m_uiOwner = p->m_uiOwner;
    m_uiSize = p->m_uiSize;
    m_uiAlignment = p->m_uiAlignment;
    m_uiFixedOffset = p->m_uiFixedOffset;
    m_bPlaceAttempted = p->m_bPlaceAttempted;
    m_uiRequester = p->m_uiRequester;
    m_bHasValue = p->m_bHasValue;
    m_uiValue = p->m_uiValue;
    m_bHostEvictable = p->m_bHostEvictable;
    m_poManager = p->m_poManager;
    m_uiMemoryKind = p->m_uiMemoryKind;
    m_uiPlacedType = p->m_uiPlacedType;
    m_poMapper = p->m_poMapper;
    m_poDevice = p->m_poDevice;
    if (!(m_uiPlacementFlags & MM_PLACEMENT_OWN)) {
        // A view borrows its parent's placement.
        m_poBlock = p->m_poBlock;
        // The descriptor is shared with the parent, so a view must never delete it; Detach only
        // drops the pointer.
        m_poHostDesc = p->m_poHostDesc;
        m_pvAddress = p->m_pvAddress;
        m_oLayout.m_uiState |= MM_LAYOUT_GPU_VALID;
        m_oLayout.m_uiGpuAddress = p->m_oLayout.m_uiGpuAddress;
        m_oLayout.m_uiAltAddress = 0;
        m_oLayout.m_uiSlotsValid = 0;
        m_oLayout.m_uiOpsTested = 0;
    } else {
        // AttachPlacement sets no CPU address for kind 1, so it is taken from the parent here. The
        // kind tested is the one just copied.
        if (m_uiMemoryKind == 1) m_pvAddress = p->m_pvAddress;
        AttachPlacement(p->m_poBlock);
    }
}

void MmAllocation::DetachChildren() {
    while (MmAllocation* poChild = FirstChild()) {
        // The hook has to run while m_poParent is still set, because RefreshFromParent does
        // nothing without a parent. The child leaves with a last copy of the parent's fields.
        poChild->OnParentPlaced();
        poChild->Unlink();
        poChild->m_poParent = nullptr;
        poChild->m_uiLinkState = MM_LINK_NONE;
    }
}

// Reaches direct children only; the default hook does not go on to their children.
void MmAllocation::RefreshChildren() {
    for (MmAllocation* c = FirstChild(); c != nullptr; c = NextChild(c)) c->OnParentChanged();
}

MBOOL MmAllocation::Detach() {
    if (m_poParent == nullptr) return MTRUE;
    // Must precede the clearing below: an own host descriptor is deleted here, while a borrowed
    // one is merely forgotten.
    if (m_uiPlacementFlags & MM_PLACEMENT_OWN) ReleaseOwnPlacement();
    Unlink();
    m_uiLinkState = MM_LINK_NONE;
    m_poBlock = nullptr;
    m_poHostDesc = nullptr;
    m_poParent = nullptr;
    // Comes after the block and descriptor are cleared, so that views below copy null instead of a
    // placement this object no longer has.
    DetachChildren();
    return MTRUE;
}

void MmAllocation::ReleaseChildren() {
    MmAllocation* c = FirstChild();
    while (c != nullptr) {
        // Read before Detach, which clears the child's links and would end the walk early.
        MmAllocation* poNext = NextChild(c);
        if (c->m_poParent == nullptr) {
            if (c->m_poManager != nullptr) c->m_poManager->ReleaseAllocation(c);
        } else {
            c->Detach();
        }
        c = poNext;
    }
}

// A locked allocation is refused before anything is freed, so the caller can try again once the
// locks are given back.
MBOOL MmAllocation::ReleaseResources() {
    if (m_uiLockCount != 0) return MFALSE;
    MmApertureRange& r = m_oApertureRange;
    if (r.m_puiPageList != nullptr) g_poAllocator->Free(r.m_puiPageList);
    if (r.m_pvShadow != nullptr) g_poAllocator->Free(r.m_pvShadow);
    r.m_puiPageList = nullptr;
    r.m_pvShadow = nullptr;
    r.m_uiFlags &= ~MM_RANGE_BUFFERS;
    // The backing allocation belongs to the range: its placement is given up through its manager
    // or its parent, and then the object itself is deleted.
    if (MmAllocation* poBacking = r.m_poBacking) {
        if (poBacking->m_poParent == nullptr) {
            if (poBacking->m_poManager != nullptr) poBacking->m_poManager->ReleaseAllocation(poBacking);
        } else {
            poBacking->Detach();
        }
        delete poBacking;
        r.m_poBacking = nullptr;
    }
    r.m_uiFlags &= ~MM_RANGE_BACKING_MASK;
    for (MmAllocation* c = FirstChild(); c != nullptr; c = NextChild(c)) c->OnParentReleased();
    return MTRUE;
}

void MmAllocation::AttachPlacement(MmBlock* poBlock) {
    m_poBlock = poBlock;
    // With MM_REQ_KEEP_LAYOUT the block changes but the GPU address already in the layout stays.
    if (!(m_uiRequestFlags & MM_REQ_KEEP_LAYOUT)) {
        m_oLayout.m_uiState |= MM_LAYOUT_GPU_VALID;
        m_oLayout.m_uiGpuAddress = poBlock != nullptr ? poBlock->m_uiGpu : 0;
        m_oLayout.m_uiAltAddress = 0;
        m_oLayout.m_uiSlotsValid = 0;
        m_oLayout.m_uiOpsTested = 0;
    }
    switch (m_uiMemoryKind) {
    case 2:
    case 3: m_pvAddress = poBlock != nullptr ? poBlock->m_pvCpu : nullptr; break;
    case 0:
    case 4:
    case 5:
        // Created once and kept when another block is attached. Should creation fail, Lock finds
        // no descriptor and returns null.
        if (m_poHostDesc == nullptr) m_poHostDesc = MNew<MmHostDesc>(m_poMapper, m_bHostEvictable, m_oLayout);
        break;
    default: break;
    }
}

void MmAllocation::ReleaseOwnPlacement() {
    m_oLayout.m_uiState &= ~MM_LAYOUT_GPU_VALID;
    m_poBlock = nullptr;
    m_pvAddress = nullptr;
    if (m_poHostDesc != nullptr) {
        // The mapper lets go of the descriptor before its memory is freed.
        if (m_poMapper != nullptr) m_poMapper->ReleaseHostDesc(m_poHostDesc);
        delete m_poHostDesc;
        m_poHostDesc = nullptr;
    }
}

// Without a block, device or tag record there is nothing to wait for, so the answer is not busy.
MBOOL MmAllocation::IsBusy() {
    if (m_poBlock == nullptr || m_poDevice == nullptr || m_poDevice->m_poTagRecord == nullptr) return MFALSE;
    return IsTagPending(&m_poDevice->m_poTagRecord->m_oFirst, m_poDevice, m_poBlock->m_ullLastUse);
}

MBOOL MmAllocation::PollBusy() {
    MmTagRecord* t = m_poDevice != nullptr ? m_poDevice->m_poTagRecord : nullptr;
    // One counter that permits kicks is enough; the write is skipped only when both forbid it.
    if (t != nullptr && !(t->m_oFirst.m_bNoKick && t->m_oSecond.m_bNoKick))
        m_poDevice->m_poOs->WriteRegister32(kMmKickRegister, 1);
    return IsBusy();
}

// The bound is inclusive: last use 7 counts as emitted once the counter reads 7, not at 6.
MBOOL MmAllocation::IsLastUseEmitted() {
    if (m_poBlock == nullptr || m_poDevice == nullptr || m_poDevice->m_poTagRecord == nullptr) return MTRUE;
    return m_poBlock->m_ullLastUse <= m_poDevice->m_poTagRecord->m_oFirst.m_ullEmitted ? MTRUE : MFALSE;
}

MBOOL MmAllocation::IsLastUseSubmitted() {
    if (m_poBlock == nullptr || m_poDevice == nullptr || m_poDevice->m_poEngine == nullptr) return MTRUE;
    return m_poBlock->m_ullLastUse <= m_poDevice->m_poEngine->GetFlushedTag() ? MTRUE : MFALSE;
}

MBOOL MmAllocation::IsIdle() {
    if (m_poBlock == nullptr || m_poDevice == nullptr || m_poDevice->m_poEngine == nullptr) return MTRUE;
    // Both tags must be reached, so the later one decides: with tags 5 and 9, completed tag 8 is
    // not idle and 9 is.
    const MUINT64 t = m_poBlock->m_ullTag0 > m_poBlock->m_ullTag1 ? m_poBlock->m_ullTag0 : m_poBlock->m_ullTag1;
    return t <= m_poDevice->m_poEngine->GetCompletedTag() ? MTRUE : MFALSE;
}

MBOOL MmAllocation::IsEmitted() {
    if (m_poBlock == nullptr || m_poDevice == nullptr || m_poDevice->m_poEngine == nullptr) return MTRUE;
    const MUINT64 t = m_poBlock->m_ullTag0 > m_poBlock->m_ullTag1 ? m_poBlock->m_ullTag0 : m_poBlock->m_ullTag1;
    return t <= m_poDevice->m_poEngine->GetLastEmittedSecond() ? MTRUE : MFALSE;
}

MBOOL MmAllocation::WaitNotBusy(MmAllocation* poAllocation) {
    MmBlock* poBlock = poAllocation->m_poBlock;
    CoreDevice* poDevice = poAllocation->m_poDevice;
    if (poBlock == nullptr || poDevice == nullptr || poDevice->m_poTagRecord == nullptr) return MTRUE;
    return WaitFirst(poDevice->m_poTagRecord, poDevice, poBlock->m_ullLastUse, MFALSE);
}

void* MmAllocation::Lock(MUINT32* puiGpu) {
    // The waits are bounded: an engine that never gets there fails the lock.
    if (!WaitNotBusy(this)) {
        LogPrintf(LOG_LEVEL_ERROR, "MmAllocation::Lock: the engine is still using the allocation\n");
        return nullptr;
    }
    if (m_poDevice != nullptr && m_poDevice->m_poOs != nullptr) m_poDevice->m_poOs->WriteRegister32(kMmKickRegister, 1);
    // Children do not copy the aperture range, so a view looks for the backing allocation in its
    // parent.
    MmAllocation* poOwner = m_poParent != nullptr ? m_poParent : this;
    MmAllocation* poBacking = poOwner->m_oApertureRange.m_poBacking;
    if ((poOwner->m_oApertureRange.m_uiFlags & MM_RANGE_BACKING) && poBacking != nullptr && !WaitNotBusy(poBacking)) {
        LogPrintf(LOG_LEVEL_ERROR, "MmAllocation::Lock: the engine is still using the backing allocation\n");
        return nullptr;
    }

    MUINT8* pvCpu = nullptr;
    switch (m_uiMemoryKind) {
    case 0:
    case 4:
    case 5: {
        MmHostDesc* d = m_poHostDesc;
        if (d == nullptr) break;
        // The descriptor is mapped on first use. If there is no mapper or mapping yields no block,
        // the lock fails with no use counted.
        if (d->m_poBlock == nullptr &&
            (d->m_poMapper == nullptr || !d->m_poMapper->MapHostDesc(d) || d->m_poBlock == nullptr))
            break;
        d->m_uiUseCount += 1;
        d->m_bIdle = 0;
        // The surface offset applies to both addresses: GPU block 0x10000 with offset 0x200 gives
        // 0x10200. A null CPU base stays null, as adding the offset would make it look valid.
        pvCpu = d->m_poBlock->m_pvCpu != nullptr ? d->m_poBlock->m_pvCpu + d->SurfaceOffset() : nullptr;
        if (puiGpu != nullptr) *puiGpu = d->m_poBlock->m_uiGpu + d->SurfaceOffset();
        break;
    }
    case 2:
    case 3:
        if (m_poBlock == nullptr) break;
        pvCpu = m_poBlock->m_pvCpu;
        if (puiGpu != nullptr) *puiGpu = m_poBlock->m_uiGpu;
        break;
    case 1:
        pvCpu = m_pvAddress;
        if (puiGpu != nullptr && m_poBlock != nullptr) *puiGpu = m_poBlock->m_uiGpu;
        break;
    default: break;
    }
    if (pvCpu != nullptr) {
        // Only a non-null answer is counted, so a caller that got null has no lock to give back.
        m_uiLockCount += 1;
        if (m_uiMemoryKind <= 2) MemFence();
    }
    return pvCpu;
}

// Walks backwards starting with this object, which may itself be the answer. It stops at a null
// link when unlisted, or after a full circle.
MmAllocation* MmAllocation::FindSiblingWithAddress() {
    MmAllocation* a = this;
    do {
        if ((a->m_oLayout.m_uiState & (1u << 4)) && a->m_oLayout.m_uiGpuAddress == m_oLayout.m_uiGpuAddress) return a;
        a = a->m_poPrev;
    } while (a != nullptr && a != this);
    return nullptr;
}
