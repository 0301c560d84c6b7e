/*
 * Works out where the page tables and reserved areas lie in board memory, and ties each session to
 * the one map and the one memory-manager record its board shares. The first session of a board
 * fills the map through BindMemoryMap and builds the record through AttachMemoryManager; later
 * sessions only copy the pointers. The map has to be filled before a page-table set is
 * constructed, since that constructor takes its table addresses from it. The last session to
 * detach destroys the record. The scatter functions at the end are thin wrappers over the OS
 * services.
 */
#include "core/mm/MmMemoryMap.h"

#include "core/mm/CoreSession.h"
#include "core/runtime/IOsServices.h"
#include "core/runtime/LogPrintf.h"
#include "core/mm/MmDevice.h"
#include "core/mm/MmManager.h"
#include "core/mm/MmSurfaceMapper.h"
#include "core/mm/MmTagCounter.h"
#include "core/runtime/RegSettings.h"

namespace {

constexpr MUINT32 kRegion0Size = 0x800000;
constexpr MUINT32 kRegion1Offset = 0x800000;
constexpr MUINT32 kRegion1Size = 0x1000;
constexpr MUINT32 kRegion3Offset = 0x801000;
constexpr MUINT32 kRegion6Size = 0x40000;
// At four bytes an entry this is 0x8000 entries, which at 4 KiB a page cover 128 MiB of system
// memory.
constexpr MUINT32 kSystemEntries = 0x20000;  // bytes of group-0 entries for system memory

// Memory-controller registers.
constexpr MUINT32 kRegMemConfig = 0xF04;
constexpr MUINT32 kRegTlbControl = 0xF0C;

struct RegisterValue {
    MUINT32 uiOffset;
    MUINT32 uiValue;
};
// Written in this order while the memory-manager record is built.
constexpr RegisterValue kMemoryControllerInit[] = {
    {0x344, 0}, {0x348, 0},    {0x34C, 0},    {0x350, 0},    {0x354, 0x03020100},
    {0x334, 0}, {0x338, 0x40}, {0x33C, 0x80}, {0x340, 0xC0}, {0x330, 0x1000},
};
static_assert(sizeof(kMemoryControllerInit) / sizeof(kMemoryControllerInit[0]) == 10);

// A missing device, settings object or setting reads as 0, so callers cannot tell an absent
// setting from one set to 0.
MUINT32 SettingValue(const CoreDevice* poDevice, RegNumberSetting* RegSettings::*pmSetting) {
    if (poDevice == nullptr || poDevice->m_poSettings == nullptr) return 0;
    const RegSetting* poSetting = poDevice->m_poSettings->*pmSetting;
    return poSetting != nullptr ? poSetting->Get() : 0;
}

MUINT32 ReadReg(IOsServices* poOs, MUINT32 uiOffset) {
    MUINT32 uiValue = 0;
    poOs->ReadRegister32(uiOffset, &uiValue);
    return uiValue;
}

}  // namespace

MUINT32 MmFlags(const CoreDevice* poDevice) { return SettingValue(poDevice, &RegSettings::m_poMmFlags); }
MUINT32 MmDebugFlags(const CoreDevice* poDevice) { return SettingValue(poDevice, &RegSettings::m_poMmDebugFlags); }
MUINT32 MmMaxApertureSize(const CoreDevice* poDevice) {
    return SettingValue(poDevice, &RegSettings::m_poMmMaxApertureSize);
}
MUINT32 MmTlbPrefCount(const CoreDevice* poDevice) { return SettingValue(poDevice, &RegSettings::m_poTlbPrefCnt); }

// ---- memory map

void MmMemoryMap::Layout(MUINT32 uiTotal, MUINT32 uiWindow, MUINT32 uiFlags, MUINT32 uiValue) {
    for (MmMapRegion& roRegion : m_aoRegion) roRegion = {0, 0};
    // Cleared first and set to 1 as the last step, so the word marks a finished layout.
    m_uiWord20 = 0;
    m_uiRestOffset = 0;
    m_uiRestSize = 0;
    m_auiWord23[0] = m_auiWord23[1] = 0;

    MUINT32 s0 = 0, s1 = 0, s2 = 0, s4 = 0, uiRegion6 = 0;
    m_uiTablesPerGroup = 1;
    m_uiFirstSystemPage = 0xFFFFFFFF;
    if (uiFlags & MM_FLAG_PAGE_TABLES) {
        // A 64 MiB board gives 0x10000 bytes. With the system aperture, system memory then starts
        // at page 0x4000 and the table grows to 0x30000 bytes.
        s0 = uiTotal >> 10;  // four bytes for each page of board memory
        if (uiFlags & MM_FLAG_SYSTEM_APERTURE) {
            m_uiFirstSystemPage = s0 >> 2;
            s0 += kSystemEntries;
        }
        // Taken before the doubling below, because group 4 keeps a single table the size of one
        // group-0 table.
        s4 = s0;
        if (uiFlags & MM_FLAG_WINDOW_TABLE) s2 = uiWindow >> 10;
        uiRegion6 = kRegion6Size;
        // Group-1 entries are sixteen bytes against four, so the same number of pages needs four
        // times the room.
        if (uiFlags & MM_FLAG_GROUP1) s1 = s0 * 4;
        // Two copies are needed only when mapping swaps tables. With MM_FLAG_REFRESH_WINDOWS the
        // page-table code moves the register windows over a single table instead.
        if ((uiFlags & MM_FLAG_DOUBLE_TABLES) && !(uiFlags & MM_FLAG_REFRESH_WINDOWS)) {
            m_uiTablesPerGroup = 2;
            s0 *= 2;
            s1 *= 2;
        }
    }
    // Each offset is the end of the region before it, so the assignments must keep this order,
    // with region 2 last. For 64 MiB with only page tables and system aperture set, region 3 is at
    // 0x801000, region 6 at 0x831000, region 7 at 0x871000 and region 2 at 0x8A1000.
    m_aoRegion[0] = {0, kRegion0Size};
    m_aoRegion[1] = {kRegion1Offset, kRegion1Size};
    m_aoRegion[3] = {kRegion3Offset, s0};
    m_aoRegion[4] = {m_aoRegion[3].m_uiOffset + s0, s1};
    m_aoRegion[5] = {m_aoRegion[4].m_uiOffset + s1, s2};
    m_aoRegion[6] = {m_aoRegion[5].m_uiOffset + s2, uiRegion6};
    m_aoRegion[7] = {m_aoRegion[6].m_uiOffset + uiRegion6, s4};
    m_aoRegion[2] = {m_aoRegion[7].m_uiOffset + s4, kMmRegion2Size};

    m_uiRestOffset = m_aoRegion[2].m_uiOffset + kMmRegion2Size;
    // A board smaller than its regions has no rest (not a wrapped-around size).
    m_uiRestSize = uiTotal > m_uiRestOffset ? uiTotal - m_uiRestOffset : 0;
    m_uiMapValue = uiValue;
    m_uiTotalMemory = uiTotal;
    m_uiWord20 = 1;
}

void MmMemoryMap::Fill(MmMemoryMap* poMap, CoreSession* poSession, MUINT32 uiValue) {
    CoreDevice* poDevice = poSession->m_poDevice;
    IOsServices* poOs = poDevice->m_poOs;
    MUINT32 uiFlags = MmFlags(poDevice);
    // The window size is asked for only when a group-2 table will be laid out; otherwise 0 is
    // passed and Layout does not use it.
    MUINT32 uiWindow = (uiFlags & MM_FLAG_PAGE_TABLES) && (uiFlags & MM_FLAG_WINDOW_TABLE) ? poOs->GetWindowSize() : 0;
    poMap->Layout(poOs->GetMemorySize(), uiWindow, uiFlags, uiValue);
}

MUINT64 MmMemoryMap::RegionTotal() const {
    MUINT64 ullSum = 0;
    for (const MmMapRegion& roRegion : m_aoRegion) ullSum += roRegion.m_uiSize;
    return ullSum;
}

MUINT64 MmMemoryMap::SumPageRounded() const { return (RegionTotal() + 4095) & ~MUINT64(4095); }

// ---- sessions

MBOOL CoreSession::IsSole() const {
    // Sessions of a board form a ring, so a session is alone when it is the head and its own
    // successor. Without a device or a ring it counts as alone too.
    if (m_poDevice == nullptr || m_poDevice->m_poRing == nullptr) return MTRUE;
    return m_poDevice->m_poRing == this && m_poNext == this ? MTRUE : MFALSE;
}

void CoreSession::SetBoardRevision(MUINT32 uiId, MUINT32 uiRevision) {
    m_uiBoardRevision = MmBoardRevisionCode(uiId, uiRevision);
}

// Reads the PCI identifier word at offset 0 and the revision in the low byte of the word at offset
// 8. The resulting code goes to the session and, if there is one, to the device's tag record.
MBOOL CoreSession::ReadBoardRevision() {
    IOsServices* poOs = m_poDevice->m_poOs;
    MUINT32 uiId = 0, uiRevision = 0;
    poOs->ReadConfig32(0, &uiId);
    poOs->ReadConfig32(8, &uiRevision);
    SetBoardRevision(uiId, uiRevision & 0xFF);
    if (m_poDevice->m_poTagRecord != nullptr) m_poDevice->m_poTagRecord->m_uiBoardRevision = m_uiBoardRevision;
    return MTRUE;
}

MBOOL CoreSession::BindMemoryMap() {
    if (m_poMemoryMap != nullptr) return MTRUE;
    // Other sessions take the map as it stands. Filling it again would rewrite offsets that
    // existing page tables were built from.
    if (IsSole()) MmMemoryMap::Fill(&m_poDevice->m_oMemoryMap, this, 1);
    m_poMemoryMap = &m_poDevice->m_oMemoryMap;
    return MTRUE;
}

void CoreSession::UnbindMemoryMap() { m_poMemoryMap = nullptr; }

// A session that is alone tries to build even when the device already has a record, and
// BuildMmRecord then fails. On success the session only borrows the pointers; the device's record
// owns the objects.
MBOOL CoreSession::AttachMemoryManager() {
    if (IsSole() || m_poDevice->m_poMmRecord == nullptr) {
        if (!BuildMmRecord()) {
            DetachMemoryManager();
            return MFALSE;
        }
    }
    MmManagerRecord* poRecord = m_poDevice->m_poMmRecord;
    m_poMmRecord = poRecord;
    m_poManager = poRecord->m_poManager;
    m_poMapper = poRecord->m_poMapper;
    return MTRUE;
}

void CoreSession::DetachMemoryManager() {
    // The session's pointers go first, because DestroyMmRecord frees what they point to. While
    // other sessions remain, the record stays.
    m_poMmRecord = nullptr;
    m_poManager = nullptr;
    m_poMapper = nullptr;
    if (IsSole()) DestroyMmRecord();
}

MBOOL CoreSession::BuildMmRecord() {
    CoreDevice* poDevice = m_poDevice;
    IOsServices* poOs = poDevice->m_poOs;
    // A record left over is torn down and the build reports failure; a later attempt then starts
    // with none.
    if (poDevice->m_poMmRecord != nullptr) {
        DestroyMmRecord();
        return MFALSE;
    }
    MmManagerRecord* poRecord = MNew<MmManagerRecord>();
    // Stored in the device before it is complete, so that DestroyMmRecord can find it and undo a
    // build that stops halfway.
    poDevice->m_poMmRecord = poRecord;
    if (poRecord == nullptr) {
        DestroyMmRecord();
        return MFALSE;
    }

    MUINT32 v = ReadReg(poOs, kRegMemConfig);
    // Clears bits 28 and 29 of the register. The type and the alignment selector below come from
    // the value read before this write.
    poOs->WriteRegister32(kRegMemConfig, v & 0xCFFFFFFF);
    poRecord->m_uiMemConfigType = v & 3;
    poRecord->m_uiAlignSelector = (v >> 19) & 3;
    for (const RegisterValue& roWrite : kMemoryControllerInit) poOs->WriteRegister32(roWrite.uiOffset, roWrite.uiValue);
    if (MmHasFlags(poDevice, MM_FLAG_PAGE_TABLES | MM_FLAG_DMA_ENTRIES) && MmFlagsExtraWord(poDevice) == 0)
        poOs->WriteRegister32(kRegTlbControl, 0x8000);

    MmTagRecord* poTags = poDevice->m_poTagRecord;
    MUINT32 uiWindow = poTags != nullptr ? poTags->m_uiWindowSize : 0;
    MUINT32 uiMax = MmMaxApertureSize(poDevice);
    // A setting of 0 means no limit; otherwise the smaller of setting and window wins, cut down to
    // whole pages. A window of 0x8000000 with a setting of 0x4000800 gives 0x4000000.
    MUINT32 uiAperture = (uiMax == 0 || uiMax > uiWindow) ? uiWindow : uiMax;
    poRecord->m_uiApertureSize = uiAperture & ~0xFFFu;
    poRecord->m_pvBoardMemory = poDevice->m_pvBoardMemory;

    MBOOL bOk = MFALSE;
    MmSurfaceMapper* poMapper = MNew<MmSurfaceMapper>(&bOk, poTags != nullptr ? poTags->m_uiWindowGpuBase : 0,
                                                      poDevice->m_pvBoardMemory, poRecord->m_uiApertureSize, poDevice);
    // Recorded before the success flag is tested, so a mapper whose constructor failed is still
    // freed by DestroyMmRecord. The manager below follows the same rule.
    poRecord->m_poMapper = poMapper;
    if (poMapper == nullptr || !bOk) {
        DestroyMmRecord();
        return MFALSE;
    }
    bOk = MFALSE;
    MmManager* poManager = MNew<MmManager>(&bOk, poMapper, poDevice);
    poRecord->m_poManager = poManager;
    if (poManager == nullptr || !bOk) {
        DestroyMmRecord();
        return MFALSE;
    }
    MmEmergencyPool::Create(poMapper->m_poEmergency);

    v = ReadReg(poOs, kRegTlbControl);
    // Replaces bits 6 to 9 only, with the low four bits of the setting: 5 becomes 0x140.
    poOs->WriteRegister32(kRegTlbControl, (v & ~0x3C0u) | ((MmTlbPrefCount(poDevice) & 15) << 6));
    return MTRUE;
}

// Tears down in the reverse order of building: emergency pool, manager, mapper, record. The
// manager was constructed with the mapper and so must go before it. Each part may be missing,
// which lets a partial build be undone here as well.
MBOOL CoreSession::DestroyMmRecord() {
    MmManagerRecord* poRecord = m_poDevice->m_poMmRecord;
    if (poRecord == nullptr) return MTRUE;
    if (poRecord->m_poMapper != nullptr && poRecord->m_poMapper->m_poEmergency != nullptr)
        MmEmergencyPool::Destroy(poRecord->m_poMapper->m_poEmergency);
    if (poRecord->m_poManager != nullptr) {
        delete poRecord->m_poManager;
        poRecord->m_poManager = nullptr;
    }
    if (poRecord->m_poMapper != nullptr) {
        poRecord->m_poMapper->Destroy();
        MDelete(poRecord->m_poMapper);
        poRecord->m_poMapper = nullptr;
    }
    MDelete(poRecord);
    m_poDevice->m_poMmRecord = nullptr;
    return MTRUE;
}

// ---- scatter pages

MUINT64 MmAllocScatter(CoreDevice* poDevice, MUINT32 uiRequester, MUINT32 uiSize, MUINT32 uiFlags, void** ppvAddress,
                       MUINT32* puiSize) {
    *ppvAddress = nullptr;
    *puiSize = 0;
    OsScatterRequest oRequest = {uiRequester, uiSize, 8, uiFlags};
    OsScatterResult oResult = {nullptr, 0};
    if (poDevice->m_poOs->AllocScatter(&oRequest, &oResult) == 0) {
        *ppvAddress = oResult.pvAddress;
        *puiSize = uiSize;
    }
    // The address decides the result: if the service reports success but gives no address, the
    // handle is still 0.
    return *ppvAddress != nullptr ? oResult.ullHandle : 0;
}

// The size is ignored; the services find the pages by requester, address and handle.
MBOOL MmFreeScatter(CoreDevice* poDevice, MUINT32 uiRequester, MUINT32, void* pvAddress, MUINT64 ullHandle) {
    OsScatterRecord oRecord = {uiRequester, pvAddress, ullHandle};
    return poDevice->m_poOs->FreeScatter(&oRecord) == 0 ? MTRUE : MFALSE;
}
