// Several boards behind one services interface. Every allocation is made on
// every board; board 0's handle is the one callers see, and per board an
// ordered map translates it into that board's own handle. CPU locks of video
// memory go through one system-memory shadow per allocation that is copied
// into every board; command buffers are filled once, in board 0's buffer,
// and copied and patched for the other boards when they are submitted.
#pragma once

#include "Linux/lib/services/IServices.h"

class LinuxServices;

// What a board keeps per allocation.
struct StructAllocation {
    MHANDLE hAllocation;   // the board's handle (board 0: the global handle)
    void* pvShadow;        // shadow copy shared by the records of all boards
    void* pvMapped;        // CPU address the board's Lock returned
    MUINT32 uiSurfIdx;     // level locked; 0 when not locked
    MUINT32 bLocked;       // 1 while a shadowed lock is open
    MUINT32 uiShadowSize;  // bytes held by pvShadow
};

// An ordered map from a global handle to a StructAllocation: a sorted array
// with exact lookups, grown through the global allocator.
class ServicesHandleMap {
public:
    typedef MUINT64 Key;
    struct Entry {
        Key key;
        StructAllocation value;
    };

    ServicesHandleMap() = default;
    ~ServicesHandleMap() { Clear(); }
    ServicesHandleMap(const ServicesHandleMap&) = delete;
    ServicesHandleMap& operator=(const ServicesHandleMap&) = delete;

    static Key KeyOf(MHANDLE h) { return static_cast<Key>(reinterpret_cast<uintptr_t>(h)); }

    // Inserts unless the key is present (the present value stays); false
    // only when memory ran out.
    MBOOL Insert(Key key, const StructAllocation& roValue);
    // The value of an exact key, or null (the end position).
    StructAllocation* Find(Key key);
    void Erase(Key key);
    void Clear();
    MUINT32 Size() const { return m_uiCount; }

private:
    MUINT32 LowerBound(Key key) const;

    Entry* m_poEntries = nullptr;
    MUINT32 m_uiCount = 0;
    MUINT32 m_uiCapacity = 0;
};

class GlobalServices : public IServices {
public:
    static constexpr MUINT32 kMaxDevices = 16;

    // The children are LinuxServices objects and stay owned by the caller.
    GlobalServices(IServices** apoChildren, MUINT32 uiCount);
    ~GlobalServices() override;

    MResult Allocate(void*, MUINT32, MHANDLE&, MUINT32, AllocationInfo* poInfo, MHANDLE* phValue) override;
    MBOOL Deallocate(MHANDLE hAllocation) override;
    MBOOL Deallocate(MUINT32 uiCount, MHANDLE* phAllocations) override;
    // Operations this platform does not offer (they stop the process).
    R7V_SERVICES_UNSUPPORTED(R7V_SERVICES_DECLARE_UNSUPPORTED, GlobalServices)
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
    // One board: its buffer's address; several boards each read their own copy, at no common address.
    MBOOL GetCommandBufferAddress(MUINT32& uiAddress) override;
    MHANDLE Reserved1() override { return nullptr; }
    MBOOL Reserved2() override { return MTRUE; }
    MBOOL SetDrawOnSync(MINT32 iMonitor, MUINT8 uiDosBuffer, MUINT32 uiSyncValue) override;
    MUINT32 FlushDOSBuffers(MUINT32 uiMonitor) override;
    void GetDrawingBufferLocation(MUINT32& uiOffset, MUINT32& uiFlags) override;
    MUINT32 WaitForTag(MUINT32 uiTagLow, MUINT32 uiTagHigh, MUINT32 uiCounter) override;
    MBOOL IsTagPending(MUINT32 uiTagLow, MUINT32 uiTagHigh, MUINT32 uiCounter) override;
    void KickEngine() override;
    void ClearEngineControl() override;
    MUINT32 GetMemConfig() override;
    MBOOL IsBoardPresent() override;
    MBOOL IsVirtualMachine() override;
    void SetCurrentDevice(MUINT32 uiDevice) override { m_uiNextDevice = uiDevice; }
    MUINT32 DumpAllocationLog() override;

    // Makes board 0's address of an internal buffer translatable through
    // every board's map (patch entries that name a handle at their location).
    MBOOL RegisterInternalBuffer(MUINT32 uiType);

    // Patches one board's copy of the command buffer in place.
    MBOOL PatchCmdBuff(MUINT32 uiCommandLength, MUINT32 uiAllocationCount, MUINT32 uiPatchCount, void* pvBuffer,
                       AllocationList* poAllocationList, PatchAllocationList* poPatchList, MHANDLE hContext,
                       MUINT32 uiDevice);

    // Read-only views for the tests.
    StructAllocation* FindRecord(MUINT32 uiDevice, MHANDLE hGlobal) {
        return m_mapHAllocation[uiDevice].Find(ServicesHandleMap::KeyOf(hGlobal));
    }
    void* CommandBuffer(MUINT32 uiDevice) const { return m_apvCommandBuffer[uiDevice]; }

private:
    struct DrawingBufferLocation {
        MUINT32 uiOffset;
        MUINT32 uiFlags;
    };

    LinuxServices* Child(MUINT32 i) const;
    StructAllocation* MustFind(MUINT32 uiDevice, MHANDLE hGlobal, const char* pszExpression, const char* pszFunction);
    void UpdateLocalSurfaces(const StructAllocation& roRecord);
    MBOOL SubmitOn(MUINT32 uiDevice, MUINT32 uiCommandLength, MUINT32 a2, MUINT32 uiAllocationCount,
                   MUINT32 uiPatchCount, MUINT32& uiCommandBufferSize, AllocationList*& poAllocationList,
                   MUINT32& uiAllocationCapacity, PatchAllocationList*& poPatchList, MUINT32& uiPatchCapacity,
                   MHANDLE hContext, MUINT32* a12, MUINT32 a13, MHANDLE* a14);

    IServices* m_apoDevices[kMaxDevices] = {};
    ServicesHandleMap m_mapHAllocation[kMaxDevices];
    DrawingBufferLocation m_aoDrawingBuffer[kMaxDevices] = {};
    void* m_apvCommandBuffer[kMaxDevices] = {};
    MUINT32 m_auiCommandBufferSize[kMaxDevices] = {};  // bytes of each board's current buffer
    MUINT32 m_uiNumDevices = 0;
    MUINT32 m_uiNextDevice = 0;
    MUINT32 m_uiLastDevice = 0;
    MUINT32 m_bReturnedInternalBuffers = 0;
};

// The dword that a patch of type uiType writes for address A and memory-type
// bits L.
constexpr MUINT32 ServicesPatchValue(MUINT32 uiType, MUINT32 A, MUINT32 L) {
    switch (uiType & 0xFFFFFF) {
    case 15:
    case 16:
    case 17:
    case 18: return (A & ~0x7Fu) | 4 | (L & 3);
    case 19:
    case 21:
    case 25: return (A & ~0xFFFu) | (L & 3);
    case 20:
    case 22: return (A & 0xFFF) >> 3;
    case 23:
    case 24:
    case 26: return (A & ~3u) | (L & 3);
    case 45: return A;
    case 46: return (A | L) & ~3u;
    case 47: return (A & ~3u) | 1;
    case 61: return (A & ~0x1Fu) | (L & 3);
    default: return A | L;
    }
}
static_assert(ServicesPatchValue(20, 0x12345678, 0) == 0xCF);
static_assert(ServicesPatchValue(47, 0x1000, 0) == 0x1001 && ServicesPatchValue(46, 0x1000, 1) == 0x1000);
static_assert(ServicesPatchValue(0x01000014, 0x12345678, 0) == 0xCF, "bits 24-31 of the type are not read");
