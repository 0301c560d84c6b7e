// Allocation strategies and pool holders. The memory manager places an
// allocation by asking the strategy that its table names for the
// allocation's pool and type; a strategy picks one pool, asks the pool's
// region for a block and, when the region is full, evicts allocations that
// may be evicted (the most recently placed first) and tries again.
#pragma once

#include "core/runtime/GlobalAllocator.h"
#include "core/runtime/MTypes.h"

class MmAllocation;
class MmBlock;
class MmRegion;
class MmHeapRegion;
class MmRegionHolder;

// What a strategy is asked for: the allocation's request words.
struct MmAllocRequest {
    MUINT32 m_uiType;
    MUINT32 m_uiPool;
    MUINT32 m_bEvictable;
    MUINT32 m_uiUsage;
    MUINT32 m_uiRequestFlags;
    MUINT32 m_uiOwner;
    MUINT32 m_uiSize;
    MUINT32 m_uiAlignment;
    MUINT32 m_uiFixedOffset;
    MUINT32 m_bPlaceAttempted;
    MUINT32 m_uiRequester;

    static MmAllocRequest From(const MmAllocation& roAllocation);
};

// Request-flag bits the strategies read.
enum : MUINT32 {
    MM_REQ_NO_EVICT = 1u << 0,  // never evict to make room
};

constexpr MUINT32 kMmPoolCount = 6;   // pools 0..5 (the strategy table's rows)
constexpr MUINT32 kMmTypeCount = 25;  // types 0..24 (its columns)
constexpr MUINT32 kMmHolderCount = 5;

// Holder words of the pool set.
enum : MUINT32 {
    MM_HOLDER_UPPER_VIDEO = 0,
    MM_HOLDER_RESERVED_LOW = 1,
    MM_HOLDER_APERTURE = 2,
    MM_HOLDER_LOWER_VIDEO = 3,
    MM_HOLDER_PAGES = 4,
};

class MmAllocStrategy;

struct MmPoolSet {
    MmRegionHolder* m_apoHolder[kMmHolderCount];
    MmBlock* m_poReservedBlock1;
    MmBlock* m_poReservedBlock0;
    MmAllocStrategy* m_apoStrategy[kMmPoolCount][kMmTypeCount];
};

class MmAllocStrategy : public MObject {
public:
    virtual MmBlock* Allocate(const MmAllocRequest& roRequest, MmPoolSet* poPools, MmRegionHolder** ppoHolder) = 0;
    virtual MBOOL MakeRoom(const MmAllocRequest&, MmPoolSet*) { return MFALSE; }
    virtual MUINT32 FreeBytes(MmPoolSet*) { return 0; }
    virtual MUINT32 BytesUsed(MmPoolSet*) { return 0; }
    virtual ~MmAllocStrategy() = default;
};

class MmNullStrategy final : public MmAllocStrategy {
public:
    MmBlock* Allocate(const MmAllocRequest&, MmPoolSet*, MmRegionHolder** ppoHolder) override {
        if (ppoHolder != nullptr) *ppoHolder = nullptr;
        return nullptr;
    }
};

// A strategy on one holder word; the three classes differ in the word and in
// how they ask the region.
class MmHolderStrategy : public MmAllocStrategy {
public:
    MBOOL MakeRoom(const MmAllocRequest& roRequest, MmPoolSet* poPools) override;
    MUINT32 FreeBytes(MmPoolSet* poPools) override;

protected:
    virtual MmRegionHolder* Holder(MmPoolSet* poPools) const = 0;
    // Loops over the region and eviction until a block or no more room.
    template <class TryFn>
    MmBlock* AllocateWithEviction(const MmAllocRequest& roRequest, MmPoolSet* poPools, MmRegionHolder** ppoHolder,
                                  TryFn oTry);
};

class MmPoolStrategy final : public MmHolderStrategy {
public:
    explicit MmPoolStrategy(MUINT32 uiSelector = 0) : m_uiSelector(uiSelector) {}
    MmBlock* Allocate(const MmAllocRequest& roRequest, MmPoolSet* poPools, MmRegionHolder** ppoHolder) override;

    MUINT32 m_uiSelector;  // 1: holder word 2, 2: word 4, 3: word 1

protected:
    MmRegionHolder* Holder(MmPoolSet* poPools) const override;
};

// General video memory: evictable allocations from the top of the heap, the
// others from the bottom.
class MmVideoStrategy : public MmHolderStrategy {
public:
    MmBlock* Allocate(const MmAllocRequest& roRequest, MmPoolSet* poPools, MmRegionHolder** ppoHolder) override;
};

class MmUpperVideoStrategy final : public MmVideoStrategy {
protected:
    MmRegionHolder* Holder(MmPoolSet* poPools) const override;
};

class MmLowerVideoStrategy final : public MmVideoStrategy {
protected:
    MmRegionHolder* Holder(MmPoolSet* poPools) const override;
};

// A pool: a region and the lists of the allocations placed in it (evictable
// ones and the others, newest first).
class MmRegionHolder : public MObject {
public:
    // *pbOk 1 only when both list sentinels exist.
    MmRegionHolder(MBOOL* pbOk, MmRegion* poRegion);
    // Destroys both lists, allocations still in them included.
    virtual ~MmRegionHolder();
    virtual MmBlock* Allocate(MUINT32 uiSize, MUINT32 uiAlignment, MUINT32 uiWord2, MUINT32 uiWord3);

    static void Link(MmRegionHolder* poHolder, MmAllocation* poAllocation);
    static void Unlink(MmAllocation* poAllocation);
    static MBOOL EvictUntil(MmRegionHolder* poHolder, MUINT32 uiSize);
    static MUINT32 FreeBytes(MmRegionHolder* poHolder);
    static MUINT32 RegionSize(MmRegionHolder* poHolder);

    MmRegion* m_poRegion;
    MmAllocation* m_poEvictable = nullptr;
    MmAllocation* m_poPinned = nullptr;
    MmRegion* m_poOwnedRegion = nullptr;
};

class MmHeapRegionHolder final : public MmRegionHolder {
public:
    using MmRegionHolder::MmRegionHolder;
};

class MmPageRegionHolder final : public MmRegionHolder {
public:
    using MmRegionHolder::MmRegionHolder;
};
