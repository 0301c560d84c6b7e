// Memory buffers the memory manager keeps for its own use: the command
// buffers the engine reads and the command ring it is pointed at. A buffer
// wraps one allocation placed from a short list of candidate memory kinds (or
// outside memory), with its GPU address, its CPU address and the
// memory-location code that command words carry in their low bits.
#pragma once

#include "core/runtime/GlobalAllocator.h"
#include "core/runtime/MTypes.h"

class MmAllocation;
class MmRegion;
struct CoreDevice;
struct MmTagRecord;

// What a buffer is placed from: up to four candidates tried in order.
struct MmBufferRequest {
    static constexpr MUINT32 kMaxCandidates = 4;
    MUINT32 m_uiFlag = 0;  // not 0: candidates of memory type 0 ask for pool 3, else pool 0
    MUINT32 m_uiZero = 0;
    MUINT32 m_uiCount = 0;                   // candidates, at most 4
    MUINT32 m_auiKind[kMaxCandidates] = {};  // memory type of each candidate
    MUINT32 m_auiSize[kMaxCandidates] = {};  // bytes of each candidate
    MUINT32 m_uiRequester = 0;               // copied into the allocation
};
static_assert(sizeof(MmBufferRequest) == 48, "a buffer request is twelve words");

class MmBufferBase : public MObject {
public:
    virtual ~MmBufferBase() = default;
    virtual void AddUse() = 0;
    virtual void DropUse() = 0;
};

class MmBuffer : public MmBufferBase {
public:
    // Unplaced buffer (locations 1, nothing else).
    MmBuffer(CoreDevice* poDevice, MUINT32 uiOwnerValue);
    // Gives an owned placement back and frees the shadow buffer.
    ~MmBuffer() override;

    void AddUse() override { m_uiInUse += 1; }
    void DropUse() override {
        if (m_uiInUse != 0) m_uiInUse -= 1;
    }

    // A buffer placed from the request's candidates; null when none places.
    static MmBuffer* Create(CoreDevice* poDevice, MUINT32 uiOwnerValue, const MmBufferRequest* poRequest);
    // Gives the buffer's placement back before the buffer itself goes, so
    // that its room can serve another buffer while the object still exists.
    // The buffer remembers that room (a block of a heap pool) and its
    // memory type and size, for PlaceAgain.
    void GiveBackPlacement();
    // Places the buffer again on the very room it gave back, with the
    // request's first candidate (the type and size it had): a room nothing
    // else took is always there again, where a placement by size could cut
    // the pieces otherwise. False when it held no heap room or the room is
    // taken.
    MBOOL PlaceAgain(const MmBufferRequest* poRequest);
    MUINT32 GivenBackType() const { return m_uiHeldType; }
    MUINT32 GivenBackSize() const { return m_uiHeldSize; }
    // A buffer over an existing allocation, which it does not own.
    static MmBuffer* CreateForAllocation(CoreDevice* poDevice, MUINT32 uiOwnerValue, MmAllocation* poAllocation);
    // A buffer over outside memory, which it does not own.
    static MmBuffer* CreateExternal(CoreDevice* poDevice, MUINT32 uiOwnerValue, MUINT32 uiLocation, MUINT32 uiSize,
                                    void* pvCpu, MUINT32 uiGpu);

    // The CPU address when one of the two CPU flags is set, else null.
    MUINT8* Cpu() const { return (m_bCpuMapped || m_bCpuMapped2) ? m_pvCpu : nullptr; }
    // GPU address of a CPU address inside the buffer.
    MUINT32 GpuOf(const void* pv) const { return static_cast<MUINT32>(reinterpret_cast<MINT64>(pv) + m_iGpuMinusCpu); }
    // Free for a chain to take: not in use, and outside memory or an
    // allocation the engine is done with. With bKick a busy test writes the
    // kick register first.
    MBOOL IsTakeable(MBOOL bKick);
    // Stamps the tag of the submission that last used it into its block.
    void StampLastUse(MUINT64 ullTag);

    MmBuffer* m_poNext = nullptr;  // links of a command-buffer ring
    MmBuffer* m_poPrev = nullptr;
    CoreDevice* m_poDevice;
    MUINT32 m_uiOwnerValue;  // value given to the allocation's owner field
    MmTagRecord* m_poTagRecord;
    MUINT32 m_uiLocation = 1;     // memory-location code
    MUINT32 m_uiCurLocation = 1;  // location code in force
    MmAllocation* m_poAllocation = nullptr;
    MUINT32 m_uiSize = 0;
    MUINT32 m_uiGpuAddress = 0;
    MUINT32 m_uiApertureAddress = 0;  // page number x 4096 with an aperture range, else the GPU address
    MUINT8* m_pvCpu = nullptr;
    MINT64 m_iGpuMinusCpu = 0;
    MUINT32 m_uiExtraGpu = 0;  // GPU address from the lock of a kind-3 placement
    MUINT32 m_bOwns = 0;       // the buffer releases the allocation
    MUINT32 m_bCpuMapped = 0;
    MUINT32 m_bCpuMapped2 = 0;
    MUINT32 m_uiInUse = 0;
    MUINT32 m_uiInUse2 = 0;   // a second use word the rings test with the first
    MUINT32 m_bExternal = 0;  // outside memory: released through the global allocator
    MUINT32 m_uiTimesTaken = 0;
    MUINT32 m_bLocked = 0;       // the buffer holds one CPU lock of its allocation
    void* m_pvShadow = nullptr;  // system-memory shadow of a kind-3 placement

private:
    // With bAgain, on the room given back only (PlaceAgain).
    MBOOL Place(const MmBufferRequest* poRequest, MBOOL bAgain = MFALSE);
    MBOOL InitForAllocation(MmAllocation* poAllocation);
    void ReleasePlacement();
    void ReleaseAllocation(MmAllocation* poAllocation);
    void SetCpu(MUINT8* pvCpu);

    // The room the last GiveBackPlacement gave back.
    MmRegion* m_poHeldRegion = nullptr;
    MUINT32 m_uiHeldOffset = 0;
    MUINT32 m_uiHeldBytes = 0;
    MUINT32 m_uiHeldType = 0;
    MUINT32 m_uiHeldSize = 0;
};
