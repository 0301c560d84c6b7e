// Memory regions and the blocks carved out of them. A heap region manages a
// fixed range (local video memory or an aperture range) with an
// address-ordered list of all its blocks and a size-ordered list of the free
// ones; two trees over the free blocks (one in the list's order, one by
// offset) find a free block's place and the highest or lowest fitting block
// in logarithmic time. A page region hands out locked system pages, one
// allocation per block.
#pragma once

#include "core/runtime/GlobalAllocator.h"
#include "core/mm/MmDevice.h"
#include "core/runtime/MTypes.h"

class MmRegion;
class MmHeapRegion;
class MmPageRegion;

enum : MUINT32 {
    MM_BLOCK_FREE = 0,
    MM_BLOCK_IN_USE = 1,
    MM_BLOCK_NEW = 3,  // constructed, not yet handed out; sentinels stay in it
};

enum : MUINT32 {
    MM_REGION_HAS_GPU = 1u << 0,
    MM_REGION_HAS_CPU = 1u << 1,
};

// Heap request flags.
enum : MUINT32 {
    MM_HEAP_AT_OFFSET = 1u << 0,  // place at the fixed offset
    MM_HEAP_TOP_DOWN = 1u << 1,   // place at the top of the chosen block
    MM_HEAP_HIGHEST = 1u << 2,    // choose the highest fitting block (also top-down)
    MM_HEAP_LOWEST = 1u << 3,     // choose the lowest fitting block
};

class MmBlock : public MObject {
public:
    explicit MmBlock(MmRegion* poRegion);
    // Gives the block back to its region.
    virtual void Release() = 0;
    virtual ~MmBlock() = default;

    // Address = offset + adjust; CPU and GPU addresses from the region's bases.
    void UpdateAddresses(MUINT32 uiAdjust);

    MUINT32 m_uiKind = 0;  // page blocks: memory kind of the page allocation
    MUINT32 m_uiState = MM_BLOCK_NEW;
    MmRegion* m_poRegion;
    MUINT32 m_uiSize = 0;       // bytes covered
    MUINT32 m_uiOffset = 0;     // heap blocks: offset within the region
    MUINT32 m_uiRequested = 0;  // bytes asked for; equals the size while free
    MUINT32 m_uiAddress = 0;    // heap blocks: offset plus alignment adjustment
    MUINT8* m_pvCpu = nullptr;  // CPU address of the usable start, null without a CPU base
    MUINT32 m_uiGpu = 0;        // GPU address of the usable start, 0 without a GPU base
    MUINT64 m_ullTag0 = 0;      // DMA tags of work that used the block
    MUINT64 m_ullTag1 = 0;
    MUINT64 m_ullLastUse = 0;  // tag of the last submission that referenced it
    MUINT32 m_uiSerial;        // from a process-wide block counter
};

class MmRegion : public MObject {
public:
    MmRegion(MBOOL* pbOk, MUINT32 uiFlags, MUINT32 uiGpuBase, MUINT8* pucCpuBase, MUINT32 uiSize);
    virtual ~MmRegion() = default;
    virtual MmBlock* Allocate(MUINT32 uiSize, MUINT32 uiAlignment, MUINT32 uiWord2, MUINT32 uiWord3) = 0;
    virtual MUINT32 FreeBytes() = 0;
    virtual MUINT32 LargestFree() = 0;
    virtual void Reserved() {}

    MUINT32 m_uiFlags;
    MUINT32 m_uiSize;
    MUINT32 m_uiGpuBase;
    MUINT8* m_pvCpuBase;
    MUINT32 m_bInitialized = 0;
    MUINT32 m_uiSerial;
};

// Heap request: six words.
struct MmHeapRequest {
    MUINT32 m_uiSize;
    MUINT32 m_uiAlignment;  // non-zero power of two
    MUINT32 m_uiWord2;      // carried for the callers, not read by the heap
    MUINT32 m_uiWord3;
    MUINT32 m_uiFlags;   // MM_HEAP_*
    MUINT32 m_uiOffset;  // read with MM_HEAP_AT_OFFSET only
};

class MmHeapBlock : public MmBlock {
public:
    struct Link {
        MmHeapBlock* m_poPrev;
        MmHeapBlock* m_poNext;
    };
    // A node of one of the heap's trees of free blocks.
    struct TreeLinks {
        MmHeapBlock* m_poLeft = nullptr;
        MmHeapBlock* m_poRight = nullptr;
        MmHeapBlock* m_poParent = nullptr;
    };

    MmHeapBlock(MmHeapRegion* poHeap, MUINT32 bSentinel);
    void Release() override;

    MmHeapRegion* m_poHeap;
    MUINT32 m_bSentinel;
    Link m_oAddress;  // address-ordered list of all blocks
    Link m_oBySize;   // size-ordered list of free blocks
    // While free: its nodes in the tree in free-list order and in the tree by
    // offset, the largest block size in its subtree of the latter, and when
    // it joined the free list (equal sizes are listed newest first).
    TreeLinks m_oListTree;
    TreeLinks m_oOffsetTree;
    MUINT32 m_uiSubtreeLargest = 0;
    MUINT32 m_bIndexed = 0;
    MUINT64 m_ullFreedAt = 0;
};

class MmHeapRegion : public MmRegion {
public:
    // Constructs and, when the base succeeded, runs Init into *pbOk.
    MmHeapRegion(MBOOL* pbOk, void* pvTagSource, MUINT32 uiFlags, MUINT32 uiGpuBase, MUINT8* pucCpuBase, MUINT32 uiSize,
                 MUINT32 uiGranularity);
    ~MmHeapRegion() override;

    MmBlock* Allocate(MUINT32 uiSize, MUINT32 uiAlignment, MUINT32 uiWord2, MUINT32 uiWord3) override;
    MUINT32 FreeBytes() override { return m_uiFreeBytes; }
    MUINT32 LargestFree() override;
    virtual void Free(MmHeapBlock* poBlock);
    virtual void Reserved2() {}

    MBOOL Init();
    MmHeapBlock* Allocate(const MmHeapRequest& roRequest);
    MmHeapBlock* AllocateBySize(const MmHeapRequest& roRequest, MUINT32* puiBlockSize);
    MmHeapBlock* AllocateAt(const MmHeapRequest& roRequest);
    MBOOL FindFreeRange(MUINT32 uiLow, MUINT32 uiHigh, MUINT32 uiSize, MUINT32 uiAlignment, MUINT32* puiStart,
                        MUINT32* puiLength);

    // Range tests on a block's extent (offset, size).
    static MBOOL FitsAligned(const MmBlock* poBlock, MUINT32 uiSize, MUINT32 uiAlignment);
    static MBOOL FitBottomUp(const MmBlock* poBlock, MUINT32 uiLow, MUINT32 uiHigh, MUINT32 uiSize, MUINT32 uiAlignment,
                             MUINT32* puiStart);
    static MBOOL FitTopDown(const MmBlock* poBlock, MUINT32 uiLow, MUINT32 uiHigh, MUINT32 uiSize, MUINT32 uiAlignment,
                            MUINT32* puiStart);
    static MBOOL FitBoth(const MmBlock* poA, const MmBlock* poB, MUINT32 uiSize, MUINT32 uiAlignment,
                         MUINT32* puiStart);

    // First block of the address list and of the free list (null when empty),
    // and the one after a block in either.
    MmHeapBlock* FirstByAddress() const;
    MmHeapBlock* NextByAddress(const MmHeapBlock* poBlock) const;
    MmHeapBlock* FirstFree() const;
    MmHeapBlock* NextFree(const MmHeapBlock* poBlock) const;

    MUINT32 m_uiGranularity;
    void* m_poTagSource;  // when set, merging keeps the larger DMA tags
    MmHeapBlock* m_poAddressList = nullptr;
    MmHeapBlock* m_poFreeList = nullptr;
    MUINT32 m_uiFreeBytes = 0;

private:
    MmHeapBlock* ChooseBlock(MUINT32 uiSize, MUINT32 uiAlignment, MUINT32 uiFlags);
    // The free blocks' trees: roots, and a counter that orders equal sizes.
    MmHeapBlock* m_poListRoot = nullptr;
    MmHeapBlock* m_poOffsetRoot = nullptr;
    MUINT64 m_ullFreeCounter = 0;
    void RemoveFree(MmHeapBlock* poBlock);
    void SplitKeepHead(MmHeapBlock* poBlock, MUINT32 uiKeep);
    void SplitKeepTail(MmHeapBlock* poBlock, MUINT32 uiKeep);
    MmHeapBlock* NewFreeBlock(MUINT32 uiOffset, MUINT32 uiSize, const MmBlock* poTagsFrom);
    void InsertFree(MmHeapBlock* poBlock);
    void HandOut(MmHeapBlock* poBlock, MUINT32 uiRequested, MUINT32 uiAdjust);
};

// Page request: four words.
struct MmPageRequest {
    MUINT32 m_uiSize;
    MUINT32 m_uiAlignment;  // non-zero power of two
    MUINT32 m_uiKind;       // memory kind of the page allocation
    MUINT32 m_uiFlag;       // passed to the page allocation
};

class MmPageBlock : public MmBlock {
public:
    explicit MmPageBlock(MmPageRegion* poRegion);
    void Release() override;

    MUINT32 m_uiPages = 0;
    MmPageRegion* m_poPageRegion;
    void* m_pvUnaligned = nullptr;  // CPU address the page allocation returned
};

class MmPageRegion : public MmRegion {
public:
    MmPageRegion(MBOOL* pbOk, CoreDevice* poDevice);
    MmBlock* Allocate(MUINT32 uiSize, MUINT32 uiAlignment, MUINT32 uiKind, MUINT32 uiFlag) override;
    MUINT32 FreeBytes() override { return 0x0FFFFFFF; }
    MUINT32 LargestFree() override { return 0x0FFFFFFF; }

    MmPageBlock* Allocate(const MmPageRequest& roRequest);
    // Waits for the engine to finish with the block, gives the pages back
    // and destroys the block.
    void ReleaseBlock(MmPageBlock* poBlock);

    CoreDevice* m_poDevice;
};
