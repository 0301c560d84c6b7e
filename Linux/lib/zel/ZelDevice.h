// The zel entry functions a client process reaches the GL side through: a
// device record on the kernel module (its requester, client handle, services
// and mapped device window), two kernel-shim queries, the shared drawable
// area mapped and unmapped, and GL bring-up and teardown over a screen table
// of such records.
#pragma once

#include "Linux/lib/zel/ZelGlxRecords.h"
#include "core/runtime/IOsServices.h"

class BrdgClient;
class KernelRequester;
class KmDeviceSeam;
class LinuxServices;

// The board as a client process sees it: the device window mapped through
// the device node. The accessors take offsets inside the window.
class ZelDeviceRecord final : public IOsServices {
public:
    ZelDeviceRecord(const MUINT32 auiLocation[3], MUINT32 uiOffset, MUINT32 uiSize);
    ~ZelDeviceRecord() override { Release(); }

    // The requester opened on the kernel module for the location; false on failure.
    bool Open(KmDeviceSeam* poSeam);
    // Client handle, session, services with their drawing buffer, the window mapped.
    MBOOL InitServices();
    // Everything the record owns, in reverse order of making.
    void Release();

    KernelRequester* Requester() const { return m_poRequester; }
    BrdgClient* Client() const { return m_poClient; }
    LinuxServices* Services() const { return m_poServices; }

    MUINT64 GetFrameBufferBusAddress() override { return m_uiOffset; }
    MUINT32 GetWindowSize() override { return m_uiSize; }
    void* GetBoardMemory() override { return m_pucWindow; }
    // The accesses stay inside the mapped window: one that would leave it
    // (or come before the window is mapped) reads 0 and writes nothing.
    void WriteMemory32(MUINT32 o, MUINT32 v) override {
        if (InWindow(o, 4)) *reinterpret_cast<volatile MUINT32*>(m_pucWindow + o) = v;
    }
    void ReadMemory8(MUINT32 o, MUINT8* p) override { *p = InWindow(o, 1) ? m_pucWindow[o] : 0; }
    void ReadMemory32(MUINT32 o, MUINT32* p) override {
        *p = InWindow(o, 4) ? *reinterpret_cast<volatile MUINT32*>(m_pucWindow + o) : 0;
    }
    void WriteMemory8(MUINT32 o, MUINT8 v) override {
        if (InWindow(o, 1)) m_pucWindow[o] = v;
    }
    MBOOL IsBoardPresent() override { return 1; }
    MBOOL HasDirectRegisterAccess() override { return 0; }
    void WriteConfig32(MUINT32, MUINT32) override {}
    void ReadConfig8(MUINT32, MUINT8* p) override { *p = 0; }
    void ReadConfig32(MUINT32, MUINT32* p) override { *p = 0; }
    void WriteConfig8(MUINT32, MUINT8) override {}
    void WriteRegister32(MUINT32, MUINT32) override {}
    void ReadRegister8(MUINT32, MUINT8* p) override { *p = 0; }
    void ReadRegister32(MUINT32, MUINT32* p) override { *p = 0; }
    void WriteRegister8(MUINT32, MUINT8) override {}
    MUINT64 GetRegisterBusAddress() override { return 0; }
    void* GetRegisterAddress() override { return nullptr; }
    MUINT32 GetRegisterRangeSize() override { return 0; }
    MUINT32 GetMemorySize() override { return m_uiSize; }
    MUINT32 QueryCapabilities(MUINT32* puiFlags) override {
        *puiFlags = 0;
        return 0;
    }
    MUINT32 AllocLockedPages(MUINT32, OsLockedPagesRequest*) override { return 1; }
    void FreeLockedPages(MUINT32, void*) override {}
    MUINT32 Unsupported1() override { return 0; }
    MUINT32 Unsupported2() override { return 0; }
    MUINT32 Unsupported3() override { return 0; }
    MUINT32 Unsupported4() override { return 0; }
    MINT32 AllocScatter(const OsScatterRequest*, OsScatterResult*) override { return -1; }
    MINT32 FreeScatter(const OsScatterRecord*) override { return -1; }
    void MapBoardMemory(MUINT64, MUINT64) override {}
    void UnmapBoardMemory(void*) override {}
    MBOOL QueryRegistryValue(const char*, MUINT32*, MUINT32*) override { return 0; }

private:
    bool InWindow(MUINT32 o, MUINT32 n) const { return m_pucWindow != nullptr && o <= m_uiSize && n <= m_uiSize - o; }

    MUINT32 m_auiLocation[3];
    MUINT32 m_uiOffset;
    MUINT32 m_uiSize;
    MUINT8* m_pucWindow = nullptr;
    KernelRequester* m_poRequester = nullptr;
    BrdgClient* m_poClient = nullptr;
    LinuxServices* m_poServices = nullptr;
};

// The bytes of the shared drawable area ZELMapDrawableArea maps.
constexpr MUINT32 kZelDrawableAreaBytes = 0x30024;

// The device seam ZELOpenDevice opens the kernel module through (null: the
// X driver's process setting).
void ZelSetDeviceSeam(KmDeviceSeam* poSeam);

extern "C" {
ZelDeviceRecord* ZELOpenDevice(MUINT32 w0, MUINT32 w1, MUINT32 w2, MUINT32 uiOffset, MUINT32 uiSize);
MUINT32 ZELGetDeviceInfo(ZelDeviceRecord* poRecord, MUINT32* puiA, MUINT32* puiB, MUINT32* puiC);
MUINT32 ZELGetDeviceValue(ZelDeviceRecord* poRecord, MUINT32* puiValue);
MBOOL ZELInitDeviceServices(ZelDeviceRecord* poRecord);
MBOOL ZELMapDrawableArea(ZelDeviceRecord* poRecord, MUINT32 uiOffset, void** ppvArea);
MUINT32 ZELUnmapDrawableArea(ZelDeviceRecord* poRecord, void* pvArea);
MBOOL ZELInitGL(ZelScreenTableEntry* poTable, MUINT32 uiCount, MUINT32 uiBpp, MUINT32 uiOptionBits);
void ZELShutdownGL();
MUINT32 ZELCloseDevice(ZelDeviceRecord* poRecord);
}
