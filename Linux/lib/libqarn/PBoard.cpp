/*
 * Gives the X server its access to one graphics board and manages everything attached to it. The
 * constructor locates the board in PCI configuration space; SetUpRequester then picks a kernel or
 * direct path to the memory manager and builds a bridge with a zeroed shared block holding a
 * mutex. InitBoard takes the mapped apertures and creates the services and 2D context, so it needs
 * that bridge first. EnableHardware and AcquireHardware open and close the bridge's session around
 * use of the display. Teardown runs from the cursors back to the requester, because the objects
 * released earlier still use the bridge.
 */
#include "Linux/lib/libqarn/PBoard.h"

#include <cstring>

#include "Linux/lib/Disp/DispMgr.h"
#include "Linux/lib/Disp/PciUtil.h"
#include "Linux/lib/libqarn/PBoardRegistry.h"
#include "Linux/lib/libqarn/PCursor.h"
#include "Linux/lib/libqarn/Qarn2D.h"
#include "Linux/lib/services/LinuxServices.h"
#include "Linux/xdrv/XdrvPlatform.h"
#include "Linux/xdrv/XdrvSystem.h"
#include "core/mm/BrdgDirectRequester.h"
#include "core/mm/KernelRequester.h"
#include "core/runtime/Crc32.h"
#include "core/runtime/LogPrintf.h"

namespace {

// These follow the PCI configuration header: the command register lies at offset 4, with bus
// mastering in bit 2, and the base address registers start at 0x10.
constexpr MUINT32 kConfigCommand = 0x04;
constexpr MUINT32 kCommandIoSpace = 1u << 0;
constexpr MUINT32 kCommandBusMaster = 1u << 2;
constexpr MUINT32 kConfigBar0 = 0x10;

// The display library's busy wait: the platform's.
void DisplayDelayUs(MUINT32 uiMicroseconds) { XdrvGetPlatform()->DelayUs(uiMicroseconds); }

// Whether `n` bytes at `uiOffset` lie inside an aperture of `ullSize` bytes.
bool Inside(MUINT32 uiOffset, MUINT32 n, MUINT64 ullSize) { return ullSize >= n && uiOffset <= ullSize - n; }

// Copying bytes avoids alignment and aliasing trouble at odd offsets. There is no range check
// here, so the caller must have tested the offset with Inside.
template <class T>
T Load(const void* pvBase, MUINT32 uiOffset) {
    T v;
    std::memcpy(&v, static_cast<const MUINT8*>(pvBase) + uiOffset, sizeof v);
    return v;
}

}  // namespace

PBoard::PBoard(QarnBoardConfig* poConfig) {
    // The configuration must not be null. Base addresses it leaves at zero are read from the board
    // and written back into it.
    SetUpMembers(poConfig);
    Crc32::BuildTable();
}

PBoard::~PBoard() {
    // The order matters: cursors and board objects go while the bridge still exists, since closing
    // the session needs it, and ReleaseRequester then deletes the bridge and its requester.
    DisposeCursors();
    ReleaseBoardObjects();
    ReleaseRequester();
    delete m_poPciUtil;
    m_poPciUtil = nullptr;
}

// ---- memory, registers, configuration space (gated)

void PBoard::WriteMemory32(MUINT32 uiOffset, MUINT32 uiValue) {
    // A write while detached, unmapped or out of range is dropped silently. Inside compares the
    // offset with the size minus the access width, so nothing can wrap: in a 0x1000-byte aperture
    // 0xFFC is the last offset accepted for four bytes.
    if (m_bAttached && m_pvFbMap != nullptr && Inside(uiOffset, 4, m_ullFbSize))
        std::memcpy(static_cast<MUINT8*>(m_pvFbMap) + uiOffset, &uiValue, 4);
}
void PBoard::WriteMemory8(MUINT32 uiOffset, MUINT8 ucValue) {
    if (m_bAttached && m_pvFbMap != nullptr && Inside(uiOffset, 1, m_ullFbSize))
        static_cast<MUINT8*>(m_pvFbMap)[uiOffset] = ucValue;
}
// The output is always written. A refused read yields all ones, the value a PCI read gives when no
// device answers.
void PBoard::ReadMemory32(MUINT32 uiOffset, MUINT32* puiValue) {
    *puiValue = m_bAttached && m_pvFbMap != nullptr && Inside(uiOffset, 4, m_ullFbSize)
                    ? Load<MUINT32>(m_pvFbMap, uiOffset)
                    : 0xFFFFFFFFu;
}
void PBoard::ReadMemory8(MUINT32 uiOffset, MUINT8* pucValue) {
    *pucValue = m_bAttached && m_pvFbMap != nullptr && Inside(uiOffset, 1, m_ullFbSize)
                    ? Load<MUINT8>(m_pvFbMap, uiOffset)
                    : 0xFF;
}

MBOOL PBoard::IsBoardPresent() {
    // A detached board or a missing register mapping also reads as all ones, so both count as not
    // present.
    MUINT32 uiValue = 0xFFFFFFFFu;
    ReadRegister32(PBOARD_REG_PRESENT, &uiValue);
    return uiValue != 0xFFFFFFFFu ? MTRUE : MFALSE;
}

// Registers pass the same gate as board memory, but the access itself goes through the platform's
// accessor instead of a plain copy.
void PBoard::WriteRegister32(MUINT32 uiOffset, MUINT32 uiValue) {
    if (m_bAttached && m_pvRegMap != nullptr && Inside(uiOffset, 4, m_ullRegSize))
        XdrvGetPlatform()->WriteReg32(m_pvRegMap, uiOffset, uiValue);
}
void PBoard::WriteRegister8(MUINT32 uiOffset, MUINT8 ucValue) {
    if (m_bAttached && m_pvRegMap != nullptr && Inside(uiOffset, 1, m_ullRegSize))
        XdrvGetPlatform()->WriteReg8(m_pvRegMap, uiOffset, ucValue);
}
void PBoard::ReadRegister32(MUINT32 uiOffset, MUINT32* puiValue) {
    *puiValue = m_bAttached && m_pvRegMap != nullptr && Inside(uiOffset, 4, m_ullRegSize)
                    ? XdrvGetPlatform()->ReadReg32(m_pvRegMap, uiOffset)
                    : 0xFFFFFFFFu;
}
void PBoard::ReadRegister8(MUINT32 uiOffset, MUINT8* pucValue) {
    *pucValue = m_bAttached && m_pvRegMap != nullptr && Inside(uiOffset, 1, m_ullRegSize)
                    ? XdrvGetPlatform()->ReadReg8(m_pvRegMap, uiOffset)
                    : 0xFF;
}

// Configuration space is gated on attachment alone and needs no mapping, which lets SetUpMembers
// read the base address registers before InitBoard supplies the apertures.
void PBoard::WriteConfig32(MUINT32 uiOffset, MUINT32 uiValue) {
    if (m_bAttached) XdrvPciConfigWrite32(m_uiPciTag, uiOffset, uiValue);
}
void PBoard::WriteConfig16(MUINT32 uiOffset, MUINT16 usValue) {
    if (m_bAttached) XdrvPciConfigWrite16(m_uiPciTag, uiOffset, usValue);
}
void PBoard::WriteConfig8(MUINT32 uiOffset, MUINT8 ucValue) {
    if (m_bAttached) XdrvPciConfigWrite8(m_uiPciTag, uiOffset, ucValue);
}
void PBoard::ReadConfig32(MUINT32 uiOffset, MUINT32* puiValue) {
    // When detached, the test stops before the bus is touched. A non-zero status from the read
    // also replaces the output with all ones.
    if (!m_bAttached || XdrvPciConfigRead32(m_uiPciTag, uiOffset, puiValue) != 0) *puiValue = 0xFFFFFFFFu;
}
void PBoard::ReadConfig16(MUINT32 uiOffset, MUINT16* pusValue) {
    if (!m_bAttached || XdrvPciConfigRead16(m_uiPciTag, uiOffset, pusValue) != 0) *pusValue = 0xFFFF;
}
void PBoard::ReadConfig8(MUINT32 uiOffset, MUINT8* pucValue) {
    if (!m_bAttached || XdrvPciConfigRead8(m_uiPciTag, uiOffset, pucValue) != 0) *pucValue = 0xFF;
}

// Returns null while there is no display manager, so each caller tests the result before using it.
IDispEngine* PBoard::DisplayEngine() const { return m_poDispMgr != nullptr ? m_poDispMgr->GetEngine() : nullptr; }

MUINT32 PBoard::GetMemorySize() {
    IDispEngine* poEngine = DisplayEngine();
    return poEngine != nullptr ? poEngine->GetMemorySize() : 0;
}

MUINT32 PBoard::QueryCapabilities(MUINT32* puiFlags) {
    if (puiFlags != nullptr) *puiFlags = 0;
    return 0;
}

namespace {
// Shared answer for operations this side does not provide: it logs the name and returns all ones
// as the failure value.
MUINT32 NotOnThisSide(const char* pszWhat) {
    LogPrintf(LOG_LEVEL_ERROR, "r7v: %s is not available in the X server\n", pszWhat);
    return 0xFFFFFFFFu;
}
}  // namespace

MUINT32 PBoard::AllocLockedPages(MUINT32, OsLockedPagesRequest*) { return NotOnThisSide("AllocLockedPages"); }
void PBoard::FreeLockedPages(MUINT32, void*) { NotOnThisSide("FreeLockedPages"); }
MUINT32 PBoard::Unsupported1() { return NotOnThisSide("an unassigned operation"); }
MUINT32 PBoard::Unsupported2() { return NotOnThisSide("an unassigned operation"); }
MUINT32 PBoard::Unsupported3() { return NotOnThisSide("an unassigned operation"); }
MUINT32 PBoard::Unsupported4() { return NotOnThisSide("an unassigned operation"); }
// The scatter calls return a signed result, so they give -1 explicitly after logging. The result
// structure is not written.
MINT32 PBoard::AllocScatter(const OsScatterRequest*, OsScatterResult*) {
    NotOnThisSide("AllocScatter");
    return -1;
}
MINT32 PBoard::FreeScatter(const OsScatterRecord*) {
    NotOnThisSide("FreeScatter");
    return -1;
}

MBOOL PBoard::QueryRegistryValue(const char* pszKey, MUINT32* puiValue, MUINT32* puiSize) {
    return PBoardQueryRegistryValue(pszKey, puiValue, puiSize);
}

// ---- set-up

MUINT64 PBoard::ReadBar(MUINT32 uiOffset, MUINT64* pullBase) {
    MUINT32 uiLow = 0;
    ReadConfig32(uiOffset, &uiLow);
    // The low four bits of a memory base register are flags, not address. A low half of 0xE000000C
    // has type bits equal to 4, so the next register is read too; with a high half of 1 the base
    // becomes 0x1E0000000.
    MUINT64 ullBase = uiLow & ~0xFull;
    if ((uiLow & 6) == 4) {  // a 64-bit memory register: the next one holds the high half
        MUINT32 uiHigh = 0;
        ReadConfig32(uiOffset + 4, &uiHigh);
        ullBase |= static_cast<MUINT64>(uiHigh) << 32;
    }
    *pullBase = ullBase;
    // Live registers are never sized by writing them: the bus knows the size.
    return XdrvGetPlatform()->BarSize(m_uiPciTag, (uiOffset - kConfigBar0) / 4);
}

void PBoard::SetUpMembers(QarnBoardConfig* poConfig) {
    // On a board already set up (a configuration refresh) the objects it
    // owns stay: the X screens' CRTC and output records point into the
    // display manager, and the apertures stay mapped.
    m_bAttached = MTRUE;
    // Created once only, and the delay callback is installed right away, before InitBoard
    // initialises the engine.
    if (m_poDispMgr == nullptr) {
        m_poDispMgr = MNew<DispMgr>(this);
        if (m_poDispMgr != nullptr) m_poDispMgr->GetGlue().pfnDelayUs = DisplayDelayUs;
    }
    if (m_poPciUtil == nullptr) m_poPciUtil = MNew<PciUtil>(this);
    m_uiBus = poConfig->uiBus;
    m_uiDevice = poConfig->uiDevice;
    m_uiFunction = poConfig->uiFunction;
    m_uiPciTag = XdrvPciTag(m_uiBus, m_uiDevice, m_uiFunction);
    // A zero base means the caller has not supplied it. ReadBar depends on the attached flag and
    // the PCI tag set above: without the flag each configuration read would return all ones.
    if (poConfig->ullFbBase == 0) poConfig->ullFbSize = ReadBar(kConfigBar0, &poConfig->ullFbBase);
    if (poConfig->ullRegBase == 0) {
        MUINT32 uiBar0 = 0;
        ReadConfig32(kConfigBar0, &uiBar0);
        // The register aperture follows the first one. A 64-bit first register takes two slots,
        // which puts the next at 0x18; a 32-bit one leaves it at 0x14.
        const MUINT32 uiRegBar = (uiBar0 & 6) == 4 ? 0x18 : 0x14;
        poConfig->ullRegSize = ReadBar(uiRegBar, &poConfig->ullRegBase);
    }
    m_ullRegBase = poConfig->ullRegBase;
    m_ullRegSize = poConfig->ullRegSize;
    m_ullFbBase = poConfig->ullFbBase;
    m_ullFbSize = poConfig->ullFbSize;
}

MBOOL PBoard::SetUpRequester(MUINT32 uiType) {
    // A repeated call first destroys the attribute object of the previous one, since initialising
    // a live one again is undefined.
    if (m_bMutexAttr) pthread_mutexattr_destroy(&m_oMutexAttr);
    m_bMutexAttr = MFALSE;
    if (pthread_mutexattr_init(&m_oMutexAttr) != 0) {
        LogPrintf(LOG_LEVEL_ERROR, "pthread_mutexattr_init failed\n");
        return MFALSE;
    }
    // Recorded at once, so that after any later failure ReleaseRequester knows there is an
    // attribute object to destroy.
    m_bMutexAttr = MTRUE;
    // The mutex is placed in the shared block, which another process may map as well, so it has to
    // work across processes.
    if (pthread_mutexattr_setpshared(&m_oMutexAttr, PTHREAD_PROCESS_SHARED) != 0) {
        LogPrintf(LOG_LEVEL_ERROR, "pthread_mutexattr_setpshared failed\n");
        return MFALSE;
    }
    // With a robust mutex, the death of a lock's owner is reported to the next locker instead of
    // blocking it for ever.
    if (pthread_mutexattr_setrobust(&m_oMutexAttr, PTHREAD_MUTEX_ROBUST) != 0) {
        LogPrintf(LOG_LEVEL_ERROR, "pthread_mutexattr_setrobust_np failed\n");
        return MFALSE;
    }
    // An unknown type is refused before any requester has been created.
    if (uiType != BRDG_REQUESTER_DIRECT && uiType != BRDG_REQUESTER_KERNEL) {
        m_uiRequesterKind = 0;
        return MFALSE;
    }
    MUINT32 uiKind = 0;
    if (uiType == BRDG_REQUESTER_KERNEL) {
        KernelRequester* poKernel = MNew<KernelRequester>(this, XdrvGetPlatform()->DeviceSeam());
        const MUINT32 auiLocation[3] = {m_uiBus, m_uiDevice, m_uiFunction};
        // The steps run left to right and stop at the first failure: creation, opening by bus
        // location, then the board node.
        MBOOL bOk = poKernel != nullptr && poKernel->Open(auiLocation) && poKernel->OpenBoardNode();
        if (bOk) {
            MUINT32 uiMajor = 0, uiMinor = 0, uiPatch = 0;
            poKernel->GetKernelVersion(&uiMajor, &uiMinor, &uiPatch);
            // All three version parts must match exactly; a difference in the patch number alone
            // is enough to give up the kernel path.
            if (uiMajor != PBOARD_KERNEL_MAJOR || uiMinor != PBOARD_KERNEL_MINOR || uiPatch != PBOARD_KERNEL_PATCH) {
                LogPrintf(LOG_LEVEL_ERROR, "Kernel version doesn't match\n");
                bOk = MFALSE;
            }
        }
        if (bOk) {
            m_poRequester = poKernel;
            uiKind = BRDG_REQUESTER_KERNEL;
        } else {
            delete poKernel;
        }
    }
    // Zero means no requester has been chosen yet. This covers a direct request and also a kernel
    // request that failed, so asking for the kernel path can end on the direct one.
    if (uiKind == 0) {
        BrdgDirectRequester* poDirect = MNew<BrdgDirectRequester>(this);
        if (poDirect == nullptr || !poDirect->Init()) {
            delete poDirect;
            m_uiRequesterKind = 0;
            return MFALSE;
        }
        m_poRequester = poDirect;
        uiKind = BRDG_REQUESTER_DIRECT;
    }
    // The bridge works through the requester, but this class keeps both pointers and deletes both,
    // the bridge first.
    m_poBridge = MNew<BrdgClient>(this, m_poRequester);
    if (m_poBridge == nullptr) {
        m_uiRequesterKind = 0;
        return MFALSE;
    }
    m_uiRequesterKind = uiKind;
    // The direct path takes the block from the process allocator and has no handle. The kernel
    // path allocates by handle and then maps it. FreeSharedBlock makes the same distinction when
    // it gives the block back.
    if (m_poBridge->GetRequesterType() == BRDG_REQUESTER_DIRECT) {
        m_uiSharedHandle = 0;
        m_pucSharedBlock = static_cast<MUINT8*>(g_poAllocator->Alloc(kSharedBlockBytes));
    } else {
        // Handle 0 names nothing: mapping it would reach board memory.
        if (!m_poBridge->AllocSharedMemory(&m_uiSharedHandle, kSharedBlockBytes) || m_uiSharedHandle == 0)
            return MFALSE;
        m_pucSharedBlock = static_cast<MUINT8*>(m_poBridge->MapMemory(m_uiSharedHandle, kSharedBlockBytes));
    }
    if (m_pucSharedBlock == nullptr) return MFALSE;
    // Must come before the mutex is initialised, because the mutex lies inside this block and
    // clearing it later would wipe it.
    std::memset(m_pucSharedBlock, 0, kSharedBlockBytes);
    return InitSharedMutex();
}

// Tries the attributes prepared by SetUpRequester, then falls back to a fresh set that is robust
// but not process-shared. m_bMutexLive is set only after a successful initialisation, and it
// decides whether FreeSharedBlock destroys the mutex.
MBOOL PBoard::InitSharedMutex() {
    if (pthread_mutex_init(SharedMutex(), &m_oMutexAttr) == 0) {
        m_bMutexLive = MTRUE;
        return MTRUE;
    }
    LogPrintf(LOG_LEVEL_WARNING, "r7v : pthread_mutex_init failed, trying with others parameters\n");
    pthread_mutexattr_destroy(&m_oMutexAttr);
    // The flag is lowered while no attribute object exists, so a failure of the next call does not
    // lead to a second destroy.
    m_bMutexAttr = MFALSE;
    if (pthread_mutexattr_init(&m_oMutexAttr) != 0) {
        LogPrintf(LOG_LEVEL_ERROR, "pthread_mutexattr_init 2 failed\n");
        return MFALSE;
    }
    m_bMutexAttr = MTRUE;
    if (pthread_mutexattr_setrobust(&m_oMutexAttr, PTHREAD_MUTEX_ROBUST) != 0) {
        LogPrintf(LOG_LEVEL_ERROR, "pthread_mutexattr_setrobust_np 2 failed\n");
        return MFALSE;
    }
    if (pthread_mutex_init(SharedMutex(), &m_oMutexAttr) != 0) {
        LogPrintf(LOG_LEVEL_ERROR, "pthread_mutex_init 2 failed\n");
        return MFALSE;
    }
    m_bMutexLive = MTRUE;
    return MTRUE;
}

MBOOL PBoard::InitBoard(void* pvRegMap, void* pvFbMap) {
    // Stored before the engine is initialised, because the register and memory accessors refuse
    // everything without these mappings.
    m_pvRegMap = pvRegMap;
    m_pvFbMap = pvFbMap;
    IDispEngine* poEngine = DisplayEngine();
    if (poEngine == nullptr || !poEngine->Init()) {
        LogPrintf(LOG_LEVEL_ERROR, "Cannot Init DispMgr\n");
        return MFALSE;
    }
    if (m_poBridge == nullptr) return MFALSE;
    // Each object is created only if it is missing, so a repeated call keeps the existing ones.
    // The unit services must exist before the 2D context, which is constructed on them.
    if (m_poUnitServices == nullptr) m_poUnitServices = MNew<LinuxServices>(m_poBridge);
    if (m_poGLServices == nullptr) m_poGLServices = MNew<LinuxServices>(m_poBridge);
    if (m_po2D == nullptr) {
        m_po2D = MNew<Qarn2DContext>();
        if (m_po2D != nullptr) Qarn2DConstruct(m_po2D, this, m_poUnitServices);
    }
    // Creation failures are checked together at the end. Whatever was created stays in the members
    // for ReleaseBoardObjects.
    return m_poUnitServices != nullptr && m_poGLServices != nullptr && m_po2D != nullptr ? MTRUE : MFALSE;
}

void PBoard::CreateCursors() {
    // Only empty slots are filled, so both EnableHardware and AcquireHardware can call this
    // without replacing a live cursor.
    for (MUINT32 uiHead = 0; uiHead < PBOARD_CURSORS; ++uiHead)
        if (m_apoCursor[uiHead] == nullptr) m_apoCursor[uiHead] = MNew<PCursor>(this, uiHead);
}

void PBoard::DisposeCursors() {
    // Iterating by reference lets the loop clear each slot, so disposing twice does no harm and
    // CreateCursors can fill the slots again.
    for (PCursor*& poCursor : m_apoCursor) {
        if (poCursor == nullptr) continue;
        poCursor->Dispose();
        delete poCursor;
        poCursor = nullptr;
    }
}

// Disabling shuts down the 2D side and the cursors, releases the buffers, closes the session and
// lastly restores the heads. Enabling goes the other way, from the display hardware through the
// session to the buffers, cursors and 2D.
MBOOL PBoard::EnableHardware(MUINT32 bEnable, MUINT32 bExiting) {
    IDispEngine* poEngine = DisplayEngine();
    if (poEngine == nullptr || m_poBridge == nullptr) return MFALSE;
    if (!bEnable) {
        if (m_po2D != nullptr) Qarn2DShutdown(m_po2D);
        DisposeCursors();
        // The GL drawing buffer is kept in one case only: a disable that is not an exit, with the
        // kernel requester. The unit services release theirs regardless.
        if (m_poGLServices != nullptr && !(!bExiting && m_poBridge->GetRequesterType() == BRDG_REQUESTER_KERNEL))
            m_poGLServices->ReleaseDrawingBuffer();
        if (m_poUnitServices != nullptr) m_poUnitServices->ReleaseDrawingBuffer();
        m_poBridge->CloseSession();
        m_bSessionOpen = MFALSE;
        poEngine->RestoreHeads();
        return MTRUE;
    }
    // The display hardware is initialised in full the first time the memory
    // manager comes up on the board; later enables find it initialised.
    if (m_poBridge->IsDeviceInitialized() == 0) {
        poEngine->EnableHardware(1);
        m_poBridge->SetDeviceInitialized();
    } else {
        poEngine->EnableHardware(0);
    }
    MUINT32 uiCommand = 0;
    ReadConfig32(kConfigCommand, &uiCommand);
    // The other command bits are preserved by writing back the value just read: 0x3 becomes 0x7.
    WriteConfig32(kConfigCommand, uiCommand | kCommandBusMaster);
    if (m_poPciUtil != nullptr) {
        // The device must be selected after enumeration, and settings are applied only if
        // detection succeeds. A missing helper is not an error.
        m_poPciUtil->Enumerate();
        m_poPciUtil->SelectDevice(m_uiBus, m_uiDevice, m_uiFunction);
        if (m_poPciUtil->Detect()) m_poPciUtil->Apply();
    }
    if (!m_poBridge->OpenSession()) return MFALSE;
    // Noted before the buffers are acquired. If one of them fails, the session stays recorded as
    // open, and a later disable or ReleaseBoardObjects closes it.
    m_bSessionOpen = MTRUE;
    if (m_poGLServices == nullptr || !m_poGLServices->AcquireDrawingBuffer()) {
        LogPrintf(LOG_LEVEL_ERROR, "Problem with EnableHardware in GLServices");
        return MFALSE;
    }
    if (m_poUnitServices == nullptr || !m_poUnitServices->AcquireDrawingBuffer()) {
        LogPrintf(LOG_LEVEL_ERROR, "Problem with EnableHardware in UnitServices");
        return MFALSE;
    }
    CreateCursors();
    if (m_po2D != nullptr) Qarn2DInit(m_po2D);
    return MTRUE;
}

void PBoard::AcquireHardware(MUINT32 bAcquire) {
    IDispEngine* poEngine = DisplayEngine();
    if (poEngine == nullptr || m_poBridge == nullptr) return;
    // The 2D back end's device, its command buffers and the surfaces made
    // through it (the desktop among them) live in the requester's session:
    // while it exists the session stays open across the switch, with the
    // device's work finished first.
    // Every screen that enters acquires: the first opens the session (unless
    // it was kept), the others find it open, for a second session would
    // orphan the objects made in the first.
    const bool bKeepSession = m_po2D != nullptr && m_po2D->poDevice != nullptr;
    if (bAcquire) {
        poEngine->EnableHardware(1);
        // The flag takes the result of the attempt, so after a failure the next acquire tries
        // again.
        if (!m_bSessionOpen) m_bSessionOpen = m_poBridge->OpenSession();
        CreateCursors();
    } else {
        // Outstanding 2D work must finish before the cursors go and the heads are restored. The
        // session flag stays set, so the next acquire does not open a second session.
        if (bKeepSession) Qarn2DFlushAndWait(m_po2D);
        DisposeCursors();
        if (!bKeepSession && m_bSessionOpen) {
            m_poBridge->CloseSession();
            m_bSessionOpen = MFALSE;
        }
        poEngine->RestoreHeads();
    }
}

void PBoard::ReleaseBoardObjects() {
    // The 2D context goes first, since it was constructed on the unit services that are deleted
    // further down.
    if (m_po2D != nullptr) {
        Qarn2DShutdown(m_po2D);
        Qarn2DDestroy(m_po2D);
        MDelete(m_po2D);
        m_po2D = nullptr;
    }
    // A session kept over a VT switch that never came back.
    if (m_bSessionOpen && m_poBridge != nullptr) m_poBridge->CloseSession();
    m_bSessionOpen = MFALSE;
    // Looping over the addresses of the members lets each one be cleared after its deletion.
    for (LinuxServices** ppoServices : {&m_poGLServices, &m_poUnitServices}) {
        if (*ppoServices == nullptr) continue;
        (*ppoServices)->ServicesEmptyHook();
        delete *ppoServices;
        *ppoServices = nullptr;
    }
    // The display manager outlasts the 2D context and the services.
    delete m_poDispMgr;
    m_poDispMgr = nullptr;
}

void PBoard::FreeSharedBlock() {
    if (m_pucSharedBlock == nullptr) return;
    // The mutex lives inside the block, so it must be destroyed while that memory is still valid.
    if (m_bMutexLive) pthread_mutex_destroy(SharedMutex());
    m_bMutexLive = MFALSE;
    // Memory goes back the way it came: to the allocator on the direct path, by unmapping
    // otherwise. The requester type is asked of the bridge, so this has to run before the bridge
    // is deleted.
    if (m_poBridge == nullptr || m_poBridge->GetRequesterType() == BRDG_REQUESTER_DIRECT)
        g_poAllocator->Free(m_pucSharedBlock);
    else
        m_poBridge->UnmapMemory(m_pucSharedBlock, kSharedBlockBytes);
    m_pucSharedBlock = nullptr;
}

void PBoard::ReleaseRequester() {
    // The mapping is removed before its handle is freed, and both steps need the bridge, which is
    // deleted after them and before its requester.
    FreeSharedBlock();
    if (m_uiSharedHandle != 0 && m_poBridge != nullptr) m_poBridge->FreeSharedMemory(m_uiSharedHandle);
    m_uiSharedHandle = 0;
    delete m_poBridge;
    m_poBridge = nullptr;
    delete m_poRequester;
    m_poRequester = nullptr;
    // Every pointer, handle and flag is reset along the way, so a second call finds nothing left
    // to release.
    if (m_bMutexAttr) pthread_mutexattr_destroy(&m_oMutexAttr);
    m_bMutexAttr = MFALSE;
    m_uiRequesterKind = 0;
}
