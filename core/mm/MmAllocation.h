// The memory manager's descriptor of one allocation: what was asked for, the
// surface layout of its contents, where it was placed, how the CPU reaches
// it, and its relations to other allocations (child views that share its
// placement, a backing allocation kept in its aperture range).
#pragma once

#include "core/runtime/GlobalAllocator.h"
#include "core/mm/MmApertureRange.h"
#include "core/mm/MmSurfaceLayout.h"
#include "core/runtime/MTypes.h"

class MmAllocation;
class MmBlock;
class MmHostDesc;
class MmHostMapper;
struct CoreDevice;

// The memory manager as an allocation uses it.
class MmAllocationManager {
public:
    virtual ~MmAllocationManager() = default;
    // Releases the allocation's placement.
    virtual void ReleaseAllocation(MmAllocation* poAllocation) = 0;
};

enum : MUINT32 {
    MM_ALLOC_TYPE_NONE = 26,
    MM_ALLOC_POOL_NONE = 7,
};

// Request flags.
enum : MUINT32 {
    MM_REQ_KEEP_LAYOUT = 1u << 2,   // attaching a placement keeps the layout's placement fields
    MM_REQ_FIXED_OFFSET = 1u << 4,  // m_uiFixedOffset is valid
    MM_REQ_FROM_SURFACE = 1u << 5,
};

enum : MUINT32 {
    MM_PLACEMENT_OWN = 1u << 0,  // the allocation holds placement data of its own
};

enum : MUINT32 {
    MM_LINK_NONE = 0,
    MM_LINK_CHILD = 1,
    MM_LINK_SENTINEL = 2,
};

class MmAllocation : public MObject {
public:
    MmAllocation();
    // Destroys the child-list sentinel. Children still listed are unlinked
    // (not destroyed), and a listed child takes itself out of its parent's list.
    virtual ~MmAllocation();
    virtual MBOOL ReleaseResources();
    virtual void DetachChildren();
    virtual void RefreshChildren();
    virtual void OnParentPlaced() { RefreshFromParent(); }
    virtual void OnParentReleased() { RefreshFromParent(); }
    virtual void OnParentChanged() { RefreshFromParent(); }

    // Allocation type of a surface request's type word (above 26: none).
    static MUINT32 TypeFromRequest(MUINT32 uiRequestType);
    // Buffer location code of a memory kind (kinds above 5: 0).
    static MUINT32 LocationCode(MUINT32 uiKind);

    static MBOOL CreateChildList(MmAllocation** ppoHead);
    static void DestroyChildList(MmAllocation** ppoHead);
    MBOOL AddChild(MmAllocation* poChild);
    void RefreshFromParent();
    MBOOL Detach();
    void ReleaseChildren();
    void AttachPlacement(MmBlock* poBlock);
    void ReleaseOwnPlacement();

    MBOOL IsBusy();
    MBOOL PollBusy();
    MBOOL IsLastUseEmitted();
    MBOOL IsLastUseSubmitted();
    MBOOL IsIdle();
    MBOOL IsEmitted();
    // CPU address of the placement once the engine is done with it (0 when
    // there is none or the engine never finished); the GPU address goes to
    // *puiGpu. A non-zero answer counts one lock.
    void* Lock(MUINT32* puiGpu);
    MmAllocation* FindSiblingWithAddress();

    // Children in list order (null when none / at the end).
    MmAllocation* FirstChild() const;
    MmAllocation* NextChild(const MmAllocation* poChild) const;

    MUINT32 m_uiType = MM_ALLOC_TYPE_NONE;
    MUINT32 m_uiPool = MM_ALLOC_POOL_NONE;
    MUINT32 m_bEvictable = 0;
    MUINT32 m_uiUsage = 1;
    MUINT32 m_uiRequestFlags = 0;
    MUINT32 m_uiOwner = 0xFFFFFFFF;
    MUINT32 m_uiSize = 0;
    MUINT32 m_uiAlignment = 0;
    MUINT32 m_uiFixedOffset = 0;
    MUINT32 m_bPlaceAttempted = 0;
    MUINT32 m_uiRequester = 0;
    MUINT32 m_bHasValue = 0;
    MUINT32 m_uiValue = 0;
    MUINT32 m_bHostEvictable = 1;  // evictability given to a new host descriptor
    MUINT32 m_uiPlacementFlags = 0;
    MUINT32 m_uiReserved = 0;
    MmSurfaceLayout m_oLayout;
    MUINT32 m_uiLockCount = 0;
    MUINT32 m_uiLinkState = MM_LINK_NONE;
    MmAllocation* m_poPrev = nullptr;
    MmAllocation* m_poNext = nullptr;
    MmAllocationManager* m_poManager = nullptr;
    MmBlock* m_poBlock = nullptr;
    MUINT32 m_uiMemoryKind = 0;
    MUINT32 m_uiPlacedType = 0;
    MUINT8* m_pvAddress = nullptr;
    MmHostMapper* m_poMapper = nullptr;
    MmHostDesc* m_poHostDesc = nullptr;
    MmAllocation* m_poParent = nullptr;
    MmAllocation* m_poChildren = nullptr;
    CoreDevice* m_poDevice = nullptr;
    MmApertureRange m_oApertureRange;

private:
    void Unlink();
    MBOOL WaitNotBusy(MmAllocation* poAllocation);
};
