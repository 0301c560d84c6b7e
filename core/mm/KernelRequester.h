// The requester of the X process when the kernel module runs the board: every
// operation becomes one request of the device protocol (kernel/KmProtocol.h)
// on the board's device node, where the kernel core's own direct requester
// serves it. Command buffers the kernel hands back are mapped into this
// process and the mappings kept in a small cache keyed by kernel offset.
#pragma once

#include "core/mm/BrdgRequester.h"
#include "core/runtime/IOsServices.h"
#include "core/runtime/MTypes.h"

// The device node as the requester reaches it: the X build's device-node
// wrappers in production, a stand-in connection in tests.
class KmDeviceSeam {
public:
    // Non-zero when the kernel module is present (loaded on demand).
    virtual MBOOL LoadKernelModule() = 0;
    // Descriptor of node `uiNumber` (0 the control node), -1 on failure.
    virtual MINT32 OpenDevice(MUINT32 uiNumber) = 0;
    virtual void CloseDevice(MINT32 iNode) = 0;
    // The ioctl system call: 0 on success, -1 on failure.
    virtual MINT32 Ioctl(MINT32 iNode, MUINT32 uiRequest, void* pvArgument) = 0;
    // Maps `uiLength` bytes (rounded up to the page size) at the node offset;
    // null on failure.
    virtual void* MapDevice(MINT32 iNode, MUINT32 uiLength, MUINT32 uiOffset) = 0;
    virtual void UnmapDevice(void* pvAddress, MUINT32 uiLength) = 0;

protected:
    ~KmDeviceSeam() = default;
};

class KernelRequester : public BrdgRequester {
public:
    KernelRequester(IOsServices* poBoard, KmDeviceSeam* poSeam);
    ~KernelRequester() override;
    KernelRequester(const KernelRequester&) = delete;
    KernelRequester& operator=(const KernelRequester&) = delete;

    // Finds the board at the PCI location {bus, device, function} through
    // the control node; closes what it opened when it fails.
    MBOOL Open(const MUINT32* puiLocation);
    // Opens the board's own node (board 0 keeps the control node).
    MBOOL OpenBoardNode();
    MINT32 BoardIndex() const { return m_iBoard; }
    MUINT32 MappingCount() const { return m_uiMappingCount; }

    void DestroySurface(MUINT32 uiSession, MUINT32 uiSurface) override;
    MUINT32 IsDeviceInitialized() override;
    MUINT32 SetDeviceInitialized() override;
    MBOOL OpenSession(MUINT32* puiSession, MUINT32 uiCommandBuffers) override;
    MBOOL CloseSession(MUINT32) override { return MTRUE; }
    MUINT32 GetExaHeapSize(MUINT32 uiSession) override;
    MUINT32 GetRequesterType() override { return BRDG_REQUESTER_KERNEL; }
    MUINT32 IsVirtualMachine() override { return m_uiVirtualMachine; }
    MUINT32 GetInternalBuffer(MUINT32 uiSession, MUINT32 uiIndex) override;
    MBOOL StartHostAccess(MUINT32 uiSurface, MUINT32* puiOffset) override;
    MBOOL StartHostAccessNoSurf(MUINT32 uiSession, void* pvDesc456, MUINT32* puiOffset,
                                MUINT32* puiHostAccess) override;
    MBOOL EndHostAccess(MUINT32 uiSurface) override;
    MBOOL EndHostAccessNoSurf(MUINT32 uiSession, MUINT32 uiHostAccess) override;
    MBOOL GetDrawingBuffer(MUINT32 uiSession, MUINT32* puiOffset, MUINT32* puiSurface, MUINT32* puiLocation) override;
    void ExecuteDma(MUINT32 uiSession, BmBuffer* poBuffer, void** ppvCpu, MUINT32 uiSize, MUINT32 uiNextSize,
                    BrdgChunkList* poChunks) override;
    void DumpAllocationLog() override {}
    MUINT32 RequestSurfaceCreation(MUINT32 uiSession, void* pvDesc456, BrdgSurfaceRequest* poRequest,
                                   BrdgHandleRecord* poHandle) override;
    void GetBmBufferAddr(MUINT32 uiSession, BmBuffer* poBuffer, void** ppvCpu, MUINT32 uiSize) override;
    void ReleaseBmBuffer(BmBuffer* poBuffer, void** ppvCpu) override;
    void* MapMemory(MUINT32 uiOffset, MUINT32 uiSize) override;
    void UnmapMemory(void* pvAddress, MUINT32 uiSize) override;
    void KickEngineForSurface(MUINT32) override { KickEngine(); }
    void ClearEngineControlForSurface(MUINT32) override { ClearEngineControl(); }
    void KickEngine() override;
    void ClearEngineControl() override;
    MUINT32 IsBoardPresent() override;
    MUINT32 AllocDOSBuffer(MUINT32 uiSession, MUINT32 uiMonitor) override;
    void FreeDOSBuffer(MUINT32 uiSession, MUINT32 uiMonitor, MUINT32 uiIndex) override;
    void FlushDOSBuffers(MUINT32 uiSession, MUINT32 uiMonitor) override;
    MBOOL SetCommandBufferSize(MUINT32 uiSession, MUINT32 uiSize) override;
    MUINT32 IsInterruptAvailable(MUINT32 uiSession) override;
    MUINT32 GetMemConfig() override { return m_uiMemConfig; }
    void GetKernelVersion(MUINT32* puiMajor, MUINT32* puiMinor, MUINT32* puiPatch) override;
    MBOOL ShimRequest82(MUINT32* puiWord) override;
    MUINT32 ShimRequest83(MUINT32* puiWord) override;
    MBOOL AllocSharedMemory(MUINT32* puiHandle, MUINT32 uiSize) override;
    MBOOL FreeSharedMemory(MUINT32 uiHandle) override;
    MUINT32 ShimRequest87() override;
    MUINT32 ShimRequest86() override;
    MUINT32 QueryBoardConfig(BrdgBoardConfig* poConfig) override;

private:
    // One cached mapping of a command buffer: kernel offset, CPU address, size.
    struct Mapping {
        MUINT32 m_uiOffset;
        void* m_pvCpu;
        MUINT32 m_uiSize;
        MUINT32 m_bStale;
    };
    MBOOL Send(MUINT32 uiWord, void* pvRecord);
    // Gives the caller a CPU address for a buffer the kernel handed back.
    void MapBmBuffer(const BmBuffer& roBuffer, void** ppvCpu);
    // Index of the first entry whose offset is not below the key.
    MUINT32 LowerBound(MUINT32 uiOffset) const;
    MBOOL InsertMapping(MUINT32 uiAt, const Mapping& roEntry);
    void RemoveMapping(MUINT32 uiAt);
    MUINT32 PageRound(MUINT32 uiSize) const;

    MINT32 m_iBoard = -1;
    MINT32 m_iNode = 0;
    Mapping* m_poMappings = nullptr;  // sorted by offset
    MUINT32 m_uiMappingCapacity = 0;
    MUINT32 m_uiMappingCount = 0;
    MUINT32 m_uiMemConfig = 0xFFFFFFFF;
    MUINT32 m_uiVirtualMachine = 1;
    IOsServices* m_poBoard;
    KmDeviceSeam* m_poSeam;
};
