// The requester interface: the one object per board through which everything
// above the memory manager reaches video memory, command buffers and
// draw-on-sync buffers, and the small records that cross it. The direct
// requester runs the memory manager itself; the kernel requester sends each
// operation as a request on the kernel module's device node.
#pragma once

#include "core/runtime/GlobalAllocator.h"
#include "core/runtime/MTypes.h"

struct BrdgSurfaceRequest;
struct BrdgHandleRecord;

// One command (bus-master) buffer. Carried inside kernel requests: object
// references are 32-bit ids of the build that runs the memory manager.
struct BmBuffer {
    MUINT32 m_uiAddress;     // board address (kind 1) or offset of the buffer
    MUINT32 m_poBuffer;      // id of the command-buffer object; opaque elsewhere
    MUINT32 m_uiKind;        // 0 not mappable by the user side, 1 and 2 mappable
    MUINT32 m_uiSize;        // bytes
    MUINT32 m_poSyncTarget;  // DOS: id of the allocation whose first word releases the buffer
    MUINT32 m_uiSyncValue;   // DOS: counter value at which the buffer may run
    MUINT8 m_bDrawOnSync;    // run at vertical sync through the DOS queue
    MUINT8 m_ucMonitor;      // DOS monitor 0..3
    MUINT8 m_ucDosBuffer;    // DOS buffer 0..15
    MUINT8 m_ucReserved;     // cleared whenever a buffer is handed out
};
static_assert(sizeof(BmBuffer) == 28);

// A caller's command buffer: the record and the CPU address of the buffer.
struct BmBufferEntry {
    BmBuffer m_oBuffer;
    void* m_pvCpu;
};

// The chunks of one ExecuteDma.
struct BrdgChunk {
    MUINT32 m_uiStart;
    MUINT32 m_uiEnd;
    MUINT32 m_bTrailer;
    MUINT32 m_uiReserved;
};
struct BrdgChunkList {
    static constexpr MUINT32 kMaxChunks = 128;
    MUINT32 m_uiCount;  // at most kMaxChunks
    MUINT32 m_uiReserved;
    BrdgChunk m_aoChunks[kMaxChunks];
};
static_assert(sizeof(BrdgChunk) == 16 && sizeof(BrdgChunkList) == 2056);

// Board configuration record of QueryBoardConfig.
struct BrdgBoardConfig {
    MUINT32 m_uiBus;
    MUINT32 m_uiDevice;
    MUINT32 m_uiFunction;
    MUINT32 m_uiRegisterBase;
    MUINT32 m_uiRegisterLength;
    MUINT32 m_uiFrameBufferBase;
    MUINT32 m_uiFrameBufferLength;
};
static_assert(sizeof(BrdgBoardConfig) == 28);

enum : MUINT32 {
    BRDG_REQUESTER_DIRECT = 1,
    BRDG_REQUESTER_KERNEL = 2,
};

// Session handles and surface handles are 32-bit ids (0: none).
class BrdgRequester : public MObject {
public:
    virtual ~BrdgRequester() = default;
    virtual void DestroySurface(MUINT32 uiSession, MUINT32 uiSurface) = 0;
    virtual MUINT32 IsDeviceInitialized() = 0;
    virtual MUINT32 SetDeviceInitialized() = 0;
    virtual MBOOL OpenSession(MUINT32* puiSession, MUINT32 uiCommandBuffers) = 0;
    virtual MBOOL CloseSession(MUINT32 uiSession) = 0;
    virtual MUINT32 GetExaHeapSize(MUINT32 uiSession) = 0;
    virtual MUINT32 GetRequesterType() = 0;
    virtual MUINT32 IsVirtualMachine() = 0;
    virtual MUINT32 GetInternalBuffer(MUINT32 uiSession, MUINT32 uiIndex) = 0;
    virtual MBOOL StartHostAccess(MUINT32 uiSurface, MUINT32* puiOffset) = 0;
    virtual MBOOL StartHostAccessNoSurf(MUINT32 uiSession, void* pvDesc456, MUINT32* puiOffset,
                                        MUINT32* puiHostAccess) = 0;
    virtual MBOOL EndHostAccess(MUINT32 uiSurface) = 0;
    virtual MBOOL EndHostAccessNoSurf(MUINT32 uiSession, MUINT32 uiHostAccess) = 0;
    virtual MBOOL GetDrawingBuffer(MUINT32 uiSession, MUINT32* puiOffset, MUINT32* puiSurface,
                                   MUINT32* puiLocation) = 0;
    virtual void ExecuteDma(MUINT32 uiSession, BmBuffer* poBuffer, void** ppvCpu, MUINT32 uiSize, MUINT32 uiNextSize,
                            BrdgChunkList* poChunks) = 0;
    virtual void DumpAllocationLog() = 0;
    virtual MUINT32 RequestSurfaceCreation(MUINT32 uiSession, void* pvDesc456, BrdgSurfaceRequest* poRequest,
                                           BrdgHandleRecord* poHandle) = 0;
    virtual void GetBmBufferAddr(MUINT32 uiSession, BmBuffer* poBuffer, void** ppvCpu, MUINT32 uiSize) = 0;
    virtual void ReleaseBmBuffer(BmBuffer* poBuffer, void** ppvCpu) = 0;
    virtual void* MapMemory(MUINT32 uiOffset, MUINT32 uiSize) = 0;
    virtual void UnmapMemory(void* pvAddress, MUINT32 uiSize) = 0;
    virtual void KickEngineForSurface(MUINT32 uiSurface) = 0;
    virtual void ClearEngineControlForSurface(MUINT32 uiSurface) = 0;
    virtual void KickEngine() = 0;
    virtual void ClearEngineControl() = 0;
    virtual MUINT32 IsBoardPresent() = 0;
    virtual MUINT32 AllocDOSBuffer(MUINT32 uiSession, MUINT32 uiMonitor) = 0;
    virtual void FreeDOSBuffer(MUINT32 uiSession, MUINT32 uiMonitor, MUINT32 uiIndex) = 0;
    virtual void FlushDOSBuffers(MUINT32 uiSession, MUINT32 uiMonitor) = 0;
    virtual MBOOL SetCommandBufferSize(MUINT32 uiSession, MUINT32 uiSize) = 0;
    virtual MUINT32 IsInterruptAvailable(MUINT32 uiSession) = 0;
    virtual MUINT32 GetMemConfig() = 0;
    virtual void GetKernelVersion(MUINT32* puiMajor, MUINT32* puiMinor, MUINT32* puiPatch) = 0;
    virtual MBOOL ShimRequest82(MUINT32* puiWord) = 0;
    virtual MUINT32 ShimRequest83(MUINT32* puiWord) = 0;
    virtual MBOOL AllocSharedMemory(MUINT32* puiHandle, MUINT32 uiSize) = 0;
    virtual MBOOL FreeSharedMemory(MUINT32 uiHandle) = 0;
    virtual MUINT32 ShimRequest87() = 0;
    virtual MUINT32 ShimRequest86() = 0;
    virtual MUINT32 QueryBoardConfig(BrdgBoardConfig* poConfig) = 0;
};

// The smallest surface alignment for a MEMCONFIG value.
constexpr MUINT32 MinAlignmentForMemConfig(MUINT32 uiMemConfig) {
    constexpr MUINT32 kTable[6] = {0x1000, 0x800, 0x800, 0x8000, 0x1000, 0x800};
    const MUINT32 low = uiMemConfig & 3;
    const MUINT32 i = ((uiMemConfig & 0x180000) ? 3 : 0) + (low == 0 ? 2 : low == 1 ? 1 : 0);
    return kTable[i] > 4096 ? kTable[i] : 4096;
}
static_assert(MinAlignmentForMemConfig(0) == 4096 && MinAlignmentForMemConfig(0x80002) == 32768);
static_assert(MinAlignmentForMemConfig(0x100003) == 32768 && MinAlignmentForMemConfig(0x180001) == 4096);
static_assert(MinAlignmentForMemConfig(2) == 4096);
