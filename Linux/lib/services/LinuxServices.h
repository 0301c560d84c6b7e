// The services of one board: every operation becomes requests to the
// board's requester through its client handle, whichever requester (direct
// or kernel) stands behind it.
#pragma once

#include "Linux/lib/services/IServices.h"
#include "WDDM/Resources/MmSurfDesc.h"
#include "WDDM/Resources/RsAllocationData.h"
#include "core/mm/BrdgClient.h"
#include "core/mm/BrdgSurface.h"

// Escape codes that the render core sends.
enum : MUINT32 {
    kEscapeKickEngine = 0x1001,          // data: an allocation handle
    kEscapeClearEngineControl = 0x1002,  // data: an allocation handle
    kEscapeInternalBuffers = 0x100B,     // data out: four GPU addresses (types 2, 3, 1, 0)
    kEscapeCommandBufferSizes = 0x100F,  // data: buffer bytes, allocation and patch capacities
};

// The allocation behind a services handle: the client surface (whose address
// is the handle) and the CPU mapping of a system-memory surface that the
// services made themselves.
struct ServicesSurface : BrdgSurface {
    void* m_pvCpuMapping;
};

// One DMA-tag counter word as last seen: its value and how often it wrapped.
struct ServicesTagState {
    MUINT32 m_uiLastValue;
    MUINT32 m_uiEpoch;
};

class LinuxServices : public IServices {
public:
    static constexpr MUINT32 kDefaultListCapacity = 64;
    static constexpr MUINT32 kTagCounters = 5;
    static constexpr MUINT32 kWaitPasses = 100000002;
    // A wait spins this many passes before it starts giving the processor
    // up, and then gives it up once every kYieldEvery passes.
    static constexpr MUINT32 kSpinPasses = 1024;
    static constexpr MUINT32 kYieldEvery = 64;

    explicit LinuxServices(BrdgClient* poClient);
    ~LinuxServices() override = default;

    MBOOL AcquireDrawingBuffer();
    void ReleaseDrawingBuffer();
    MUINT32 GetInternalBuffer(MUINT32 uiType) { return m_poClient->GetInternalBuffer(uiType); }
    void ServicesEmptyHook() {}

    // The images of a request: faces x levels x slices x planes (0 when the
    // product does not fit 32 bits).
    static MUINT32 CountImages(const RsAllocationData& roRequest);

    MResult Allocate(void*, MUINT32, MHANDLE&, MUINT32, AllocationInfo* poInfo, MHANDLE* phValue) override;
    MBOOL Deallocate(MHANDLE hAllocation) override;
    MBOOL Deallocate(MUINT32 uiCount, MHANDLE* phAllocations) override;
    // Operations this platform does not offer (they stop the process).
    R7V_SERVICES_UNSUPPORTED(R7V_SERVICES_DECLARE_UNSUPPORTED, LinuxServices)
    MBOOL Render(MUINT32 uiCommandLength, MUINT32, MUINT32 uiAllocationCount, MUINT32 uiPatchCount,
                 void*& pvCommandBuffer, MUINT32& uiCommandBufferSize, AllocationList*& poAllocationList,
                 MUINT32& uiAllocationCapacity, PatchAllocationList*& poPatchList, MUINT32& uiPatchCapacity,
                 MHANDLE hContext, MUINT32*, MUINT32, MHANDLE*) override;
    MLOCK_RESULT Lock(MHANDLE& hAllocation, MUINT32 uiSurfIdx, void*& pvData, LockFlags eFlags, MUINT32,
                      const MUINT32*) override;
    MBOOL Unlock(MUINT32 uiCount, MHANDLE* phAllocations) override;
    MBOOL Escape(MUINT32 uiCode, MUINT32 uiSize, void* pvData, MUINT32, void*) override;
    MHANDLE AcquireCommandBuffers(MUINT32, MUINT32, MUINT32, MUINT32, void*& pvCommandBuffer,
                                  MUINT32& uiCommandBufferSize, AllocationList*& poAllocationList,
                                  MUINT32& uiAllocationCapacity, PatchAllocationList*& poPatchList,
                                  MUINT32& uiPatchCapacity) override;
    MBOOL ReleaseCommandBuffers(MHANDLE hContext) override;
    // The current command buffer's board address, while the services hold one.
    MBOOL GetCommandBufferAddress(MUINT32& uiAddress) override;
    MHANDLE Reserved1() override { return nullptr; }
    MBOOL Reserved2() override { return MTRUE; }
    MBOOL SetDrawOnSync(MINT32 iMonitor, MUINT8 uiDosBuffer, MUINT32 uiSyncValue) override;
    MUINT32 FlushDOSBuffers(MUINT32 uiMonitor) override;
    void GetDrawingBufferLocation(MUINT32& uiOffset, MUINT32& uiFlags) override;
    MUINT32 WaitForTag(MUINT32 uiTagLow, MUINT32 uiTagHigh, MUINT32 uiCounter) override;
    MBOOL IsTagPending(MUINT32 uiTagLow, MUINT32 uiTagHigh, MUINT32 uiCounter) override;
    void KickEngine() override { m_poClient->KickEngine(); }
    void ClearEngineControl() override { m_poClient->ClearEngineControl(); }
    MUINT32 GetMemConfig() override { return m_poClient->GetMemConfig(); }
    MBOOL IsBoardPresent() override { return m_poClient->IsBoardPresent() ? MTRUE : MFALSE; }
    MBOOL IsVirtualMachine() override { return m_poClient->IsVirtualMachine() ? MTRUE : MFALSE; }
    void SetCurrentDevice(MUINT32) override {}
    MUINT32 DumpAllocationLog() override {
        m_poClient->DumpAllocationLog();
        return 0;
    }

    // Read-only views for the owner and the tests.
    MUINT32 CommandBufferSize() const { return m_uiCommandBufferSize; }
    const BmBufferEntry& CommandBufferRecord() const { return m_oBmBuffer; }
    MUINT32 DrawingBufferHandle() const { return m_hDrawingBuffer; }

private:
    // Lays the images of a request out into n render-core descriptors;
    // false when the request has more packed levels than the tail holds or
    // a descriptor could not be laid out.
    MBOOL LayOutImages(const RsAllocationData& roRequest, Zor::MmSurfDescEx* poDescs, MUINT32 uiCount);
    // Destroys (when created), unmaps and frees one allocation.
    void FreeSurface(ServicesSurface* poSurface, MBOOL bDestroy);

    BrdgClient* m_poClient;
    BmBufferEntry m_oBmBuffer;  // the current command buffer and its CPU address
    MUINT32 m_uiCommandBufferSize = 0;
    AllocationList* m_pAllocationList = nullptr;
    MUINT32 m_uiAllocationCapacity = kDefaultListCapacity;
    PatchAllocationList* m_pPatchList = nullptr;
    MUINT32 m_uiPatchCapacity = kDefaultListCapacity;
    IServices* m_poServices;
    MUINT32 m_bDrawingBufferMapped = 0;
    MUINT32 m_uiDrawingBufferOffset = 0;
    volatile MUINT32* m_puiDrawingBuffer = nullptr;
    ServicesTagState m_aoTagState[kTagCounters] = {};
    MUINT32 m_hDrawingBuffer = 0;
};
