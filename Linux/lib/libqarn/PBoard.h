// The X side's object for one board: the handle of the Qarn API and the
// operating-system services object through which the shared core, the
// display library and the payload code reach the board's registers, frame
// buffer and PCI configuration space. It owns the board's requester with its
// bridge, the two services objects, the display manager, the payload helper,
// the 2D back end, the four hardware cursors and the block shared with GL
// clients that holds the board's process-shared robust mutex.
//
// Register, frame-buffer and configuration access is gated by the attached
// flag: while detached, reads answer all ones and writes are dropped.
#pragma once

#include <pthread.h>

#include "core/mm/BrdgClient.h"
#include "core/mm/BrdgRequester.h"
#include "core/runtime/IOsServices.h"
#include "core/runtime/MTypes.h"

class DispMgr;
class IDispEngine;
class PciUtil;
class PCursor;
class LinuxServices;
struct Qarn2DContext;

// Exchanged with QARNOpenCfg: the PCI location in, the handle out, and the
// two apertures (zero: read from the board's base address registers).
struct QarnBoardConfig {
    MUINT32 uiBus;
    MUINT32 uiDevice;
    MUINT32 uiFunction;
    class PBoard* poBoard;
    MUINT64 ullRegBase;
    MUINT64 ullRegSize;
    MUINT64 ullFbBase;
    MUINT64 ullFbSize;
};

// The block shared with GL clients: the drawable area in front, three words,
// then the robust mutex at its natural alignment.
constexpr MUINT32 kSharedAreaBytes = 196608;
constexpr MUINT32 kSharedMutexOffset =
    (kSharedAreaBytes + 12 + alignof(pthread_mutex_t) - 1) & ~static_cast<MUINT32>(alignof(pthread_mutex_t) - 1);
constexpr MUINT32 kSharedBlockBytes = kSharedMutexOffset + sizeof(pthread_mutex_t);
static_assert(kSharedMutexOffset % alignof(pthread_mutex_t) == 0 && kSharedMutexOffset >= 196620);

enum : MUINT32 {
    PBOARD_REG_PRESENT = 0x8F0,
    PBOARD_CURSORS = 4,
    PBOARD_KERNEL_MAJOR = 1,
    PBOARD_KERNEL_MINOR = 4,
    PBOARD_KERNEL_PATCH = 0,
};

class PBoard : public IOsServices {
public:
    explicit PBoard(QarnBoardConfig* poConfig);
    ~PBoard() override;

    // Frame buffer.
    MUINT64 GetFrameBufferBusAddress() override { return m_ullFbBase; }
    MUINT32 GetWindowSize() override { return static_cast<MUINT32>(m_ullFbSize); }
    void* GetBoardMemory() override { return m_pvFbMap; }
    void WriteMemory32(MUINT32 uiOffset, MUINT32 uiValue) override;
    void ReadMemory8(MUINT32 uiOffset, MUINT8* pucValue) override;
    void ReadMemory32(MUINT32 uiOffset, MUINT32* puiValue) override;
    void WriteMemory8(MUINT32 uiOffset, MUINT8 ucValue) override;
    // Register 0x8F0 reads all ones on a detached or absent board.
    MBOOL IsBoardPresent() override;
    // PCI configuration space through sysfs.
    void WriteConfig32(MUINT32 uiOffset, MUINT32 uiValue) override;
    void ReadConfig8(MUINT32 uiOffset, MUINT8* pucValue) override;
    void ReadConfig32(MUINT32 uiOffset, MUINT32* puiValue) override;
    void WriteConfig8(MUINT32 uiOffset, MUINT8 ucValue) override;
    void ReadConfig16(MUINT32 uiOffset, MUINT16* pusValue);
    void WriteConfig16(MUINT32 uiOffset, MUINT16 usValue);
    // Registers at the mapped register aperture.
    void WriteRegister32(MUINT32 uiOffset, MUINT32 uiValue) override;
    void ReadRegister8(MUINT32 uiOffset, MUINT8* pucValue) override;
    void ReadRegister32(MUINT32 uiOffset, MUINT32* puiValue) override;
    void WriteRegister8(MUINT32 uiOffset, MUINT8 ucValue) override;
    MUINT64 GetRegisterBusAddress() override { return m_ullRegBase; }
    void* GetRegisterAddress() override { return m_pvRegMap; }
    MUINT32 GetRegisterRangeSize() override { return static_cast<MUINT32>(m_ullRegSize); }
    MUINT32 GetMemorySize() override;
    MUINT32 QueryCapabilities(MUINT32* puiFlags) override;
    // Locked pages, scatter lists and the unassigned operations do not exist
    // on the X side: they log and fail.
    MUINT32 AllocLockedPages(MUINT32 uiKind, OsLockedPagesRequest* poRequest) override;
    void FreeLockedPages(MUINT32 uiKind, void* pvCpuAddress) override;
    MUINT32 Unsupported1() override;
    MUINT32 Unsupported2() override;
    MUINT32 Unsupported3() override;
    MUINT32 Unsupported4() override;
    MINT32 AllocScatter(const OsScatterRequest* poRequest, OsScatterResult* poResult) override;
    MINT32 FreeScatter(const OsScatterRecord* poRecord) override;
    // The apertures are mapped by the screen set-up: nothing to do.
    void MapBoardMemory(MUINT64, MUINT64) override {}
    void UnmapBoardMemory(void*) override {}
    MBOOL QueryRegistryValue(const char* pszKey, MUINT32* puiValue, MUINT32* puiSize) override;

    // Builds the display manager and the payload helper when the board has
    // none and fills the apertures a zero word leaves open; writes the words
    // back.
    void SetUpMembers(QarnBoardConfig* poConfig);
    // Kernel module (type 2, falling back to direct) or direct (type 1).
    MBOOL SetUpRequester(MUINT32 uiType);
    MBOOL InitBoard(void* pvRegMap, void* pvFbMap);
    MBOOL EnableHardware(MUINT32 bEnable, MUINT32 bExiting);
    void AcquireHardware(MUINT32 bAcquire);
    void ReleaseBoardObjects();
    void ReleaseRequester();
    void SetAttached() { m_bAttached = MTRUE; }
    void SetDetached() { m_bAttached = MFALSE; }

    // The display manager's engine; null without one.
    IDispEngine* DisplayEngine() const;

    pthread_mutex_t* SharedMutex() const {
        return m_pucSharedBlock != nullptr ? reinterpret_cast<pthread_mutex_t*>(m_pucSharedBlock + kSharedMutexOffset)
                                           : nullptr;
    }

    MUINT32 m_auiUnused[2] = {0, 0};
    MUINT32 m_uiPciTag = 0;
    MUINT32 m_uiBus = 0, m_uiDevice = 0, m_uiFunction = 0;
    MUINT64 m_ullRegBase = 0, m_ullRegSize = 0;
    MUINT64 m_ullFbBase = 0, m_ullFbSize = 0;
    void* m_pvRegMap = nullptr;
    void* m_pvFbMap = nullptr;
    MUINT32 m_uiUnused3 = 0;
    Qarn2DContext* m_po2D = nullptr;
    BrdgRequester* m_poRequester = nullptr;
    BrdgClient* m_poBridge = nullptr;
    LinuxServices* m_poUnitServices = nullptr;
    LinuxServices* m_poGLServices = nullptr;
    MUINT32 m_uiSharedHandle = 0;
    MUINT8* m_pucSharedBlock = nullptr;
    DispMgr* m_poDispMgr = nullptr;
    PciUtil* m_poPciUtil = nullptr;
    PCursor* m_apoCursor[PBOARD_CURSORS] = {};
    MBOOL m_bAttached = MTRUE;
    MUINT32 m_uiRequesterKind = 0;
    pthread_mutexattr_t m_oMutexAttr;
    MBOOL m_bMutexAttr = MFALSE;
    MBOOL m_bMutexLive = MFALSE;
    // The requester session is open: from EnableHardware(1) or the first
    // AcquireHardware(1) to the CloseSession that ends it. It is kept open
    // over a VT switch while the 2D device lives in it.
    MBOOL m_bSessionOpen = MFALSE;

private:
    MBOOL InitSharedMutex();
    void CreateCursors();
    void DisposeCursors();
    void FreeSharedBlock();
    // The size of a memory base address register at `uiOffset`; its base out.
    MUINT64 ReadBar(MUINT32 uiOffset, MUINT64* pullBase);
};
