// The kernel build's operating-system services of one attached board: board
// memory, registers and configuration space as the kernel shim gives them,
// locked pages and scatter buffers from the shim, and the registry-style
// answers of the kernel build.
#pragma once

#include "core/runtime/IOsServices.h"

// What the shim tells about a board when it attaches it.
struct KmBoardInfo {
    const MUINT8* pucBiosImage;     // CPU address of the BIOS image
    MUINT32 uiBiosSize;             // its size in bytes
    MUINT32 uiWindowSize;           // CPU-visible board-memory window
    MUINT32 uiFrameBufferBus;       // bus address of the frame-buffer range
    volatile MUINT8* pucRegisters;  // CPU address of the mapped registers
    MUINT32 uiRegisterSize;         // length of the register range
    MUINT32 uiRegisterBus;          // bus address of the register range
};

class KmOsServices : public IOsServices {
public:
    KmOsServices(const KmBoardInfo& roInfo, void* pvPciDevice);
    ~KmOsServices() override = default;

    MUINT64 GetFrameBufferBusAddress() override { return m_uiFrameBufferBus; }
    MUINT32 GetWindowSize() override { return m_uiWindowSize; }
    void* GetBoardMemory() override { return m_pvBoardMemory; }
    void WriteMemory32(MUINT32 uiOffset, MUINT32 uiValue) override;
    void ReadMemory8(MUINT32 uiOffset, MUINT8* pucValue) override;
    void ReadMemory32(MUINT32 uiOffset, MUINT32* puiValue) override;
    void WriteMemory8(MUINT32 uiOffset, MUINT8 ucValue) override;
    MBOOL IsBoardPresent() override;
    void WriteConfig32(MUINT32 uiOffset, MUINT32 uiValue) override;
    void ReadConfig8(MUINT32 uiOffset, MUINT8* pucValue) override;
    void ReadConfig32(MUINT32 uiOffset, MUINT32* puiValue) override;
    void WriteConfig8(MUINT32 uiOffset, MUINT8 ucValue) override;
    void WriteRegister32(MUINT32 uiOffset, MUINT32 uiValue) override;
    void ReadRegister8(MUINT32 uiOffset, MUINT8* pucValue) override;
    void ReadRegister32(MUINT32 uiOffset, MUINT32* puiValue) override;
    void WriteRegister8(MUINT32 uiOffset, MUINT8 ucValue) override;
    MUINT64 GetRegisterBusAddress() override { return m_uiRegisterBus; }
    void* GetRegisterAddress() override { return const_cast<MUINT8*>(m_pucRegisters); }
    MUINT32 GetRegisterRangeSize() override { return m_uiRegisterSize; }
    MUINT32 GetMemorySize() override { return m_uiMemorySize; }
    MUINT32 QueryCapabilities(MUINT32* puiFlags) override;
    MUINT32 AllocLockedPages(MUINT32 uiKind, OsLockedPagesRequest* poRequest) override;
    void FreeLockedPages(MUINT32 uiKind, void* pvCpuAddress) override;
    MUINT32 Unsupported1() override;
    MUINT32 Unsupported2() override;
    MUINT32 Unsupported3() override;
    MUINT32 Unsupported4() override;
    MINT32 AllocScatter(const OsScatterRequest* poRequest, OsScatterResult* poResult) override;
    MINT32 FreeScatter(const OsScatterRecord* poRecord) override;
    void MapBoardMemory(MUINT64 ullOffset, MUINT64 ullLength) override;
    void UnmapBoardMemory(void* pvAddress) override;
    MBOOL QueryRegistryValue(const char* pszKey, MUINT32* puiValue, MUINT32* puiSize) override;

    // The board memory size the BIOS image gives: the sum of the sizes of its
    // four bank nibbles, 0 when the image carries none.
    static MUINT64 BiosMemoryTotal(const MUINT8* pucImage, MUINT32 uiSize);

    // The board-memory mapping is not there yet.
    static void* const kNotMapped;

private:
    const MUINT8* m_pucBiosImage;
    MUINT32 m_uiBiosSize;
    volatile MUINT8* m_pucRegisters;
    void* m_pvBoardMemory;
    MUINT32 m_uiWindowSize;
    MUINT32 m_uiMemorySize;
    MUINT32 m_uiRegisterSize;
    MUINT32 m_uiRegisterBus;
    MUINT32 m_uiFrameBufferBus;
    void* m_pvPciDevice;
};
