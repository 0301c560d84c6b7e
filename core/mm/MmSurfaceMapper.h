// The aperture mapper: hands out pieces of the CPU window over board memory
// to host-aperture descriptors. A surface that is not linear also takes one
// of the board's hardware descriptors (four registers: window range, address
// and two words of its operation-1 slot); a linear one needs only the window
// range, which the aperture page tables point at the surface. When the
// window or the hardware descriptors run out, idle evictable descriptors are
// unmapped; when that is not enough, an evictable descriptor may get an
// emergency buffer in CPU memory that holds a copy of the surface.
#pragma once

#include "core/runtime/GlobalAllocator.h"
#include "core/mm/MmHostDesc.h"
#include "core/mm/MmRegion.h"
#include "core/runtime/MTypes.h"

class MmHostDescGroup;
class MmEmergencyPool;
class MmPageTableSet;

// Host-descriptor flags.
enum : MUINT32 {
    MM_DESC_FIXED_OFFSET = 1u << 1,   // place at m_uiFixedOffset, never in an emergency buffer
    MM_DESC_EXPLICIT_SIZE = 1u << 2,  // reserve m_uiExplicitSize bytes
    MM_DESC_HIGHEST = 1u << 3,        // take the highest free range
    MM_DESC_NO_HW = 1u << 4,          // never needs a hardware descriptor
};

// "MmDebugFlags" bit 0: evictable tiled descriptors go to the emergency pool.
constexpr MUINT32 kMmDebugEmergency = 1u << 0;

// A block of CPU memory from the global allocator.
class MmSystemRegion;
class MmSystemBlock : public MmBlock {
public:
    explicit MmSystemBlock(MmSystemRegion* poRegion);
    void Release() override;

    MmSystemRegion* m_poSystemRegion;
    void* m_pvRaw = nullptr;  // what the allocator handed out
};

class MmSystemRegion : public MmRegion {
public:
    MmSystemRegion(MBOOL* pbOk, CoreDevice* poDevice);
    MmBlock* Allocate(MUINT32 uiSize, MUINT32 uiAlignment, MUINT32 uiKind, MUINT32 uiFlag) override;
    MUINT32 FreeBytes() override { return 0x0FFFFFFF; }
    MUINT32 LargestFree() override { return 0x0FFFFFFF; }

    MUINT32 m_uiWord = 0;
    CoreDevice* m_poDevice;
    MUINT32 m_uiMode = 1;  // memory from the global allocator
};

class MmSurfaceMapper : public MmHostMapper, public MObject {
public:
    static constexpr MUINT32 kSlots = 20;
    static constexpr MUINT32 kPage = 4096;
    static constexpr MINT32 kNone = -1;

    MmSurfaceMapper(MBOOL* pbOk, MUINT32 uiWindowGpu, MUINT8* pucWindowCpu, MUINT32 uiWindowSize, CoreDevice* poDevice);
    ~MmSurfaceMapper() override;
    // Releases the emergency pool, the window heap and the vector storage.
    void Destroy();

    MBOOL MapHostDesc(MmHostDesc* poDesc) override { return AllocateAperture(poDesc, MTRUE); }
    void ReleaseHostDesc(MmHostDesc* poDesc) override { ReleaseAperture(poDesc); }

    MBOOL AllocateAperture(MmHostDesc* poDesc, MBOOL bActive);
    MBOOL AllocateGroup(MmHostDescGroup* poGroup);
    void ReleaseAperture(MmHostDesc* poDesc);
    MBOOL MakeAddressSpaceRoom(MUINT32 uiSize);
    MBOOL LockByAddress(MUINT32 uiGpu);
    MBOOL UnlockByAddress(MUINT32 uiGpu);
    void Enable();
    void Disable();
    void Program();
    MUINT8* WindowCpuBase() const { return m_poRegion != nullptr ? m_poRegion->m_pvCpuBase : nullptr; }
    // Whether window pages follow the window table ("MmFlags" bits 3 and 5
    // with page tables): the window then shows at a surface's own offset
    // whatever its table names there.
    MBOOL WindowPagesMapped() const;
    // One page of window for the caller, evicting idle mappings for room;
    // null when there is none.
    MmBlock* ReserveWindowPage() { return ReserveAperture(0, kPage, 0); }
    // Copies uiSize bytes between a CPU buffer and a surface in board memory
    // (memory type 0), to the surface with bToSurface. On a translated window
    // every page of the surface is reached through `poPage` (a window page
    // the caller holds), pointed at that page for the copy. False when the
    // CPU cannot reach the surface's own bytes.
    MBOOL CopySurface(const MmSurfaceLayout& roLayout, MUINT8* pucBuffer, MUINT32 uiSize, MBOOL bToSurface,
                      const MmBlock* poPage);

    // Mapped descriptors without a hardware descriptor.
    MUINT32 UnindexedCount() const { return m_uiUnindexedCount; }
    MmHostDesc* Unindexed(MUINT32 i) const { return i < m_uiUnindexedCount ? m_ppoUnindexed[i] : nullptr; }

    MmHostDesc* m_apoSlot[kSlots] = {};
    MUINT32 m_uiWord = 0;
    MmHostDesc** m_ppoUnindexed = nullptr;
    MUINT32 m_uiUnindexedCount = 0;
    MUINT32 m_uiUnindexedCapacity = 0;
    MUINT32 m_ulFirstDesc = 0;
    MUINT32 m_ulHostDescCount = kSlots;
    MmHeapRegion* m_poRegion = nullptr;
    MmEmergencyPool* m_poEmergency = nullptr;
    CoreDevice* m_poDevice;
    MINT32 m_uiEnableCount = 0;

private:
    MBOOL NeedsHardware(const MmHostDesc* poDesc) const;
    MmBlock* ReserveAperture(MUINT32 uiFlags, MUINT64 ullSize, MUINT32 uiFixedOffset);
    MmBlock* ReserveAperture(MmHostDesc* poDesc);
    MINT32 GetFreeDescIndex();
    void FreeSlot(MmHostDesc* poDesc);
    void ProgramDesc(MUINT32 uiDesc, MmSurfaceLayout* poLayout, MUINT32 uiWindowOffset);
    void RecordMapping(MmHostDesc* poDesc, MmBlock* poBlock);
    MBOOL EmergencyPath(MmHostDesc* poDesc, MBOOL bNeedsHw);
    // Points the window pages of a linear descriptor at its surface.
    void MapWindowPages(MmHostDesc* poDesc);
    // Points window pages from `uiWindow` (which carries uiGpu & 0xFFF) at
    // the pages holding uiSize bytes from uiGpu.
    void MapWindowPages(MUINT32 uiGpu, MUINT32 uiSize, MUINT32 uiWindow);
    void UnmapWindowPages(MmHostDesc* poDesc, MUINT32 uiWindow);
    MBOOL AppendUnindexed(MmHostDesc* poDesc);
    void RemoveUnindexed(MmHostDesc* poDesc);
    MmPageTableSet* PageTables() const;
    void WriteRegister(MUINT32 uiOffset, MUINT32 uiValue);
    MUINT32 ReadRegister(MUINT32 uiOffset);
    void ReleaseGroup(MmHostDescGroup* poGroup);
};

class MmEmergencyPool : public MObject {
public:
    MmEmergencyPool(MmSurfaceMapper* poMapper, CoreDevice* poDevice) : m_poDevice(poDevice), m_poMapper(poMapper) {}

    static MBOOL Create(MmEmergencyPool* poPool);
    static void Destroy(MmEmergencyPool* poPool);
    // A CPU buffer holding a copy of the descriptor's surface; null when the
    // pool is not set up or the CPU cannot reach the surface.
    static MmBlock* Allocate(MmEmergencyPool* poPool, MmHostDesc* poDesc);
    // Writes the buffer back to the surface, then frees it.
    static void Release(MmEmergencyPool* poPool, MmHostDesc* poDesc);
    // Writes the buffer back to the surface.
    static MBOOL Sync(MmEmergencyPool* poPool, MmHostDesc* poDesc);

    MmSystemRegion* m_poRegion = nullptr;
    MmBlock* m_poReservedBlock = nullptr;
    CoreDevice* m_poDevice;
    MUINT32 m_uiPages = 0;
    MUINT32 m_bOk = 0;
    MmSurfaceMapper* m_poMapper;
    // The window page the copies go through: taken with the first buffer
    // handed out and given back with the last, so that a buffer can always
    // be written back.
    MmBlock* m_poCopyPage = nullptr;
    MUINT32 m_uiBuffers = 0;

private:
    static void DropCopyPage(MmEmergencyPool* poPool);
};
