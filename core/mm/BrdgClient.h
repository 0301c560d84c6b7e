// The client handle: {board services, requester, session}. Its operations
// forward to the board's requester with the session filled in; the X glue,
// the services and the GL side reach the shared core only through it.
#pragma once

#include "core/mm/BrdgRequester.h"
#include "core/runtime/GlobalAllocator.h"
#include "core/runtime/MTypes.h"

class IOsServices;
struct BrdgSurface;

class BrdgClient : public MObject {
public:
    BrdgClient(IOsServices* poBoard, BrdgRequester* poRequester) : m_poBoard(poBoard), m_poRequester(poRequester) {}

    static constexpr MUINT32 kCommandBuffers = 32;

    MBOOL OpenSession() { return m_poRequester->OpenSession(&m_uiSession, kCommandBuffers); }
    MBOOL CloseSession() { return m_poRequester->CloseSession(m_uiSession); }
    MUINT32 IsDeviceInitialized() { return m_poRequester->IsDeviceInitialized(); }
    MUINT32 SetDeviceInitialized() { return m_poRequester->SetDeviceInitialized(); }
    MUINT32 GetExaHeapSize() { return m_poRequester->GetExaHeapSize(m_uiSession); }
    MUINT32 GetRequesterType() { return m_poRequester->GetRequesterType(); }
    MUINT32 IsVirtualMachine() { return m_poRequester->IsVirtualMachine(); }
    MUINT32 GetInternalBuffer(MUINT32 uiIndex) { return m_poRequester->GetInternalBuffer(m_uiSession, uiIndex); }
    void GetBmBufferAddr(BmBufferEntry* poEntry, MUINT32 uiSize) {
        m_poRequester->GetBmBufferAddr(m_uiSession, &poEntry->m_oBuffer, &poEntry->m_pvCpu, uiSize);
    }
    void ReleaseBmBuffer(BmBufferEntry* poEntry) {
        m_poRequester->ReleaseBmBuffer(&poEntry->m_oBuffer, &poEntry->m_pvCpu);
    }
    void ExecuteDma(BmBufferEntry* poEntry, MUINT32 uiSize, MUINT32 uiNextSize, BrdgChunkList* poChunks) {
        m_poRequester->ExecuteDma(m_uiSession, &poEntry->m_oBuffer, &poEntry->m_pvCpu, uiSize, uiNextSize, poChunks);
    }

    // Creates the surface from its request and main descriptor; 1 when the
    // requester succeeded (0 also for a surface whose parts are missing).
    MBOOL CreateSurface(BrdgSurface* poSurface);
    // Destroys the surface's allocation and clears its handle word, whatever
    // the requester answered.
    void DestroySurface(BrdgSurface* poSurface);
    // CPU address of image `uiIndex` (many-descriptor surfaces) or of the
    // whole surface; 0 when the requester handed out no offset. The offset
    // goes to *puiOffset.
    void* StartHostAccess(BrdgSurface* poSurface, MUINT32* puiOffset, MUINT32 uiIndex);
    void* StartHostAccess(BrdgSurface* poSurface, MUINT32* puiOffset) {
        return StartHostAccess(poSurface, puiOffset, 1);
    }
    void EndHostAccess(BrdgSurface* poSurface);
    void* MapMemory(MUINT32 uiOffset, MUINT32 uiSize) { return m_poRequester->MapMemory(uiOffset, uiSize); }
    void UnmapMemory(void* pvAddress, MUINT32 uiSize) { m_poRequester->UnmapMemory(pvAddress, uiSize); }
    // The drawing buffer: in mapped board memory (*puiLocation 0) or mapped
    // through the node.
    MBOOL GetDrawingBuffer(MUINT32* puiOffset, void** ppvAddress, MUINT32* puiSurface, MUINT32* puiLocation);
    void ReleaseDrawingBuffer(void* pvAddress, MUINT32 uiSurface, MUINT32 bMapped);
    void KickEngineForSurface(BrdgSurface* poSurface);
    void ClearEngineControlForSurface(BrdgSurface* poSurface);
    void KickEngine() { m_poRequester->KickEngine(); }
    void ClearEngineControl() { m_poRequester->ClearEngineControl(); }
    MUINT32 IsBoardPresent() { return m_poRequester->IsBoardPresent(); }
    MUINT32 AllocDOSBuffer(MUINT32 uiMonitor) { return m_poRequester->AllocDOSBuffer(m_uiSession, uiMonitor); }
    void FreeDOSBuffer(MUINT32 uiMonitor, MUINT32 uiIndex) {
        m_poRequester->FreeDOSBuffer(m_uiSession, uiMonitor, uiIndex);
    }
    void FlushDOSBuffers(MUINT32 uiMonitor) { m_poRequester->FlushDOSBuffers(m_uiSession, uiMonitor); }
    MBOOL SetCommandBufferSize(MUINT32 uiSize) { return m_poRequester->SetCommandBufferSize(m_uiSession, uiSize); }
    MUINT32 IsInterruptAvailable() { return m_poRequester->IsInterruptAvailable(m_uiSession); }
    void DumpAllocationLog() { m_poRequester->DumpAllocationLog(); }
    MUINT32 GetMemConfig() { return m_poRequester->GetMemConfig(); }
    MBOOL AllocSharedMemory(MUINT32* puiHandle, MUINT32 uiSize) {
        return m_poRequester->AllocSharedMemory(puiHandle, uiSize);
    }
    MBOOL FreeSharedMemory(MUINT32 uiHandle) { return m_poRequester->FreeSharedMemory(uiHandle); }

    IOsServices* m_poBoard;
    BrdgRequester* m_poRequester;
    MUINT32 m_uiSession = 0;

private:
    // Mapped board memory plus an offset the requester handed out (0 stays 0).
    void* BoardAddress(MUINT32 uiOffset) const;
};
