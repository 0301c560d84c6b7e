// The memory manager of one board: the memory pools (heaps over parts of
// board memory and over system memory), the table that tells which strategy
// serves which pool and allocation type, and the permanent aperture mapping
// of the board's reserved low memory. Place gives an allocation a block,
// Release takes it back once the engine is done with it.
//
// Pools (an allocation's m_uiPool, its memory kind once placed):
//   0, 4  general video memory above its first 256 MiB
//   1     system memory mapped through the page tables ("MmFlags" bits 3, 6)
//   2     system pages from the OS services ("MmFlags" bit 7)
//   3     the reserved low memory: the eight regions of the memory map
//   5     the first 256 MiB of general video memory
#pragma once

#include "core/runtime/GlobalAllocator.h"
#include "core/mm/MmAllocation.h"
#include "core/mm/MmHostDesc.h"
#include "core/mm/MmStrategy.h"
#include "core/runtime/MTypes.h"

class MmSurfaceMapper;
class MmPageTableSet;
struct CoreDevice;
struct CoreSession;

// Auxiliary-record flags (byte 0 of an allocation's aperture range).
enum : MUINT32 {
    MM_AUX_LAYOUT_TYPE3 = 1u << 6,  // layout memory type 3
    MM_AUX_DMA_PATH = 1u << 7,      // entries written through the DMA path
};

constexpr MUINT32 kMmLowerVideoSize = 0x10000000;  // 256 MiB
constexpr MUINT32 kMmInternalBuffers = 4;

class MmManager : public MmAllocationManager, public MObject {
public:
    MmManager(MBOOL* pbOk, MmSurfaceMapper* poMapper, CoreDevice* poDevice);
    ~MmManager() override;

    void ReleaseAllocation(MmAllocation* poAllocation) override { Release(poAllocation); }

    MBOOL Place(MmAllocation* poAllocation);
    // Places an unplaced allocation on the uiBytes of a heap region from
    // uiOffset on, room a block of that region held before: false when that
    // room is no longer free or the region is not one of the heap pools.
    MBOOL PlaceAt(MmAllocation* poAllocation, MmRegion* poRegion, MUINT32 uiOffset, MUINT32 uiBytes);
    void Release(MmAllocation* poAllocation);
    void CreateInternalBuffers(CoreSession* poSession);
    void ReleaseInternalBuffers(CoreSession* poSession);
    MUINT32 ApertureFreeBytes();
    // An allocation about to be evicted gives back the system pages it
    // obtained for pool 1 (once the engine is done with them) and their
    // aperture entries; its block and request stay for the evicting code.
    void DropEvictedPages(MmAllocation* poAllocation);
    // The strategy for a pool and type; the null strategy outside the table.
    MmAllocStrategy* StrategyFor(MUINT32 uiPool, MUINT32 uiType);

    MmNullStrategy m_oNullStrategy;
    MmPoolStrategy m_aoPoolStrategy[3];
    MmUpperVideoStrategy m_oUpperStrategy;
    MmLowerVideoStrategy m_oLowerStrategy;
    MmPoolSet m_oPools;
    MmHostDesc m_oPrimaryDesc;
    CoreDevice* m_poDevice;
    MmSurfaceMapper* m_poMapper;
    MmPageTableSet* m_poPageTables = nullptr;
    MmHostDesc* m_poPrimaryHostDesc = nullptr;

private:
    MBOOL BuildPools();
    MBOOL AddSystemPools();
    MBOOL AddHeapPool(MUINT32 uiWord, MUINT32 uiFlags, void* pvTagSource, MUINT32 uiGpuBase, MUINT8* pucCpuBase,
                      MUINT32 uiSize, MUINT32 uiGranularity);
    MBOOL ReserveLow(MUINT32 uiOffset, MUINT32 uiSize, MmBlock** ppoBlock);
    MBOOL IsTableBacked(MUINT32 uiKind) const;
    // The part of placing after the block was found: page tables, the
    // allocation's placement words and the holder's list.
    MBOOL AttachBlock(MmAllocation* poAllocation, MmBlock* poBlock, MmRegionHolder* poHolder);
    MBOOL PlaceSystemPages(MmAllocation* poAllocation, MmBlock* poBlock, MmApertureRange* poRecord);
};
