// A board's operating-system services: board memory, registers, PCI
// configuration space, locked pages, scatter allocations, board-memory
// mapping and the registry-style answers. The X build implements it in its
// board object, the kernel build in KmOsServices. Slot order is fixed.
#pragma once

#include "core/runtime/GlobalAllocator.h"
#include "core/runtime/MTypes.h"

struct CoreDevice;

// Request of AllocLockedPages: {CPU address out, bus address out, 0, size, mode}.
struct OsLockedPagesRequest {
    void* pvCpuAddress;
    MUINT64 ullBusAddress;
    MUINT32 uiZero;
    MUINT32 uiSize;
    MUINT32 uiMode;
};

// Request and result of AllocScatter, and the record FreeScatter takes.
struct OsScatterRequest {
    MUINT32 uiRequesterValue;
    MUINT32 uiSize;
    MUINT32 uiEight;
    MUINT32 uiFlags;
};
struct OsScatterResult {
    void* pvAddress;
    MUINT64 ullHandle;
};
struct OsScatterRecord {
    MUINT32 uiRequesterValue;
    void* pvAddress;
    MUINT64 ullHandle;
};

class IOsServices : public MObject {
public:
    virtual ~IOsServices() = default;
    virtual MBOOL HasDirectRegisterAccess() { return 1; }
    virtual MUINT64 GetFrameBufferBusAddress() = 0;
    virtual MUINT32 GetWindowSize() = 0;
    virtual void* GetBoardMemory() = 0;
    virtual void WriteMemory32(MUINT32 uiOffset, MUINT32 uiValue) = 0;
    virtual void ReadMemory8(MUINT32 uiOffset, MUINT8* pucValue) = 0;
    virtual void ReadMemory32(MUINT32 uiOffset, MUINT32* puiValue) = 0;
    virtual void WriteMemory8(MUINT32 uiOffset, MUINT8 ucValue) = 0;
    virtual MBOOL IsBoardPresent() = 0;
    virtual void WriteConfig32(MUINT32 uiOffset, MUINT32 uiValue) = 0;
    virtual void ReadConfig8(MUINT32 uiOffset, MUINT8* pucValue) = 0;
    virtual void ReadConfig32(MUINT32 uiOffset, MUINT32* puiValue) = 0;
    virtual void WriteConfig8(MUINT32 uiOffset, MUINT8 ucValue) = 0;
    virtual void WriteRegister32(MUINT32 uiOffset, MUINT32 uiValue) = 0;
    virtual void ReadRegister8(MUINT32 uiOffset, MUINT8* pucValue) = 0;
    virtual void ReadRegister32(MUINT32 uiOffset, MUINT32* puiValue) = 0;
    virtual void WriteRegister8(MUINT32 uiOffset, MUINT8 ucValue) = 0;
    virtual MUINT64 GetRegisterBusAddress() = 0;
    virtual void* GetRegisterAddress() = 0;
    virtual MUINT32 GetRegisterRangeSize() = 0;
    virtual MUINT32 GetMemorySize() = 0;
    virtual MUINT32 QueryCapabilities(MUINT32* puiFlags) = 0;
    virtual MUINT32 AllocLockedPages(MUINT32 uiKind, OsLockedPagesRequest* poRequest) = 0;
    virtual void FreeLockedPages(MUINT32 uiKind, void* pvCpuAddress) = 0;
    virtual MUINT32 Unsupported1() = 0;
    virtual MUINT32 Unsupported2() = 0;
    virtual MUINT32 Unsupported3() = 0;
    virtual MUINT32 Unsupported4() = 0;
    virtual MINT32 AllocScatter(const OsScatterRequest* poRequest, OsScatterResult* poResult) = 0;
    virtual MINT32 FreeScatter(const OsScatterRecord* poRecord) = 0;
    virtual void MapBoardMemory(MUINT64 ullOffset, MUINT64 ullLength) = 0;
    virtual void UnmapBoardMemory(void* pvAddress) = 0;
    virtual void Reserved1() {}
    // Answers a registry-style key: non-zero with the value written, or 0
    // with nothing written. The size word is never written.
    virtual MBOOL QueryRegistryValue(const char* pszKey, MUINT32* puiValue, MUINT32* puiSize) = 0;
    virtual void Reserved2() {}

    // Written only by the sessions when they attach to and detach from the board.
    CoreDevice* m_poDevice = nullptr;
    MUINT32 m_uiSessions = 0;
};
