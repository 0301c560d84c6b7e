#include "kernel/KmOsServices.h"

#include "core/runtime/LogPrintf.h"
#include "kernel/KernelShim.h"

namespace {

constexpr MUINT32 kBiosPointerOffset = 0x7FFC;  // 16-bit pointer to the memory block
constexpr MUINT16 kBiosMemorySignature = 0x412E;
constexpr MUINT32 kBiosBankWordOffset = 0x44;  // bank nibbles, from the block
constexpr MUINT32 kPresenceRegister = 0x8F0;

MUINT16 Le16(const MUINT8* p) { return static_cast<MUINT16>(p[0] | (p[1] << 8)); }
MUINT32 Le32(const MUINT8* p) {
    return MUINT32(p[0]) | (MUINT32(p[1]) << 8) | (MUINT32(p[2]) << 16) | (MUINT32(p[3]) << 24);
}

// Bank size of one nibble: 32 MiB << (n - 1) for n = 1..6, else nothing.
constexpr MUINT64 BankBytes(MUINT32 n) { return (n >= 1 && n <= 6) ? (0x2000000ull << (n - 1)) : 0; }
static_assert(BankBytes(1) == 0x2000000 && BankBytes(6) == 0x40000000 && BankBytes(7) == 0);

// Whether the first n characters of the key are those of the prefix (a
// shorter key does not match).
bool KeyStartsWith(const char* pszKey, const char* pszPrefix) {
    for (; *pszPrefix; ++pszKey, ++pszPrefix)
        if (*pszKey != *pszPrefix) return false;
    return true;
}

}  // namespace

void* const KmOsServices::kNotMapped = reinterpret_cast<void*>(~static_cast<MUINT64>(0));

MUINT64 KmOsServices::BiosMemoryTotal(const MUINT8* pucImage, MUINT32 uiSize) {
    // Every field read lies wholly inside the image.
    if (pucImage == nullptr || uiSize < kBiosPointerOffset + 2) return 0;
    MUINT32 p = Le16(pucImage + kBiosPointerOffset);
    if (MUINT64(p) + 2 > uiSize || Le16(pucImage + p) != kBiosMemorySignature) return 0;
    if (MUINT64(p) + kBiosBankWordOffset + 4 > uiSize) return 0;
    MUINT32 v = Le32(pucImage + p + kBiosBankWordOffset);
    MUINT64 total = 0;
    for (MUINT32 i = 0; i < 4; ++i) total += BankBytes((v >> (4 * i)) & 0xF);
    return total;
}

KmOsServices::KmOsServices(const KmBoardInfo& roInfo, void* pvPciDevice)
    : m_pucBiosImage(roInfo.pucBiosImage),
      m_uiBiosSize(roInfo.uiBiosSize),
      m_pucRegisters(roInfo.pucRegisters),
      m_pvBoardMemory(kNotMapped),
      m_uiWindowSize(roInfo.uiWindowSize),
      m_uiMemorySize(roInfo.uiWindowSize),
      m_uiRegisterSize(roInfo.uiRegisterSize),
      m_uiRegisterBus(roInfo.uiRegisterBus),
      m_uiFrameBufferBus(roInfo.uiFrameBufferBus),
      m_pvPciDevice(pvPciDevice) {
    MUINT64 total = BiosMemoryTotal(m_pucBiosImage, m_uiBiosSize);
    if (total == 0 || m_uiWindowSize > total) return;
    if (total > 0xFFFFFFFFull) {
        // Four 1 GiB banks do not fit the 32-bit size: keep the window size.
        LogPrintf(LOG_LEVEL_WARNING, "r7v : BIOS memory total 0x%llX does not fit, keeping 0x%08X bytes\n",
                  static_cast<unsigned long long>(total), m_uiMemorySize);
        return;
    }
    LogPrintf(LOG_LEVEL_INFO, "r7v : TotalMemorySize = 0x%08X bytes\n", static_cast<MUINT32>(total));
    m_uiMemorySize = static_cast<MUINT32>(total);
}

void KmOsServices::WriteMemory32(MUINT32 uiOffset, MUINT32 uiValue) {
    *reinterpret_cast<volatile MUINT32*>(static_cast<MUINT8*>(m_pvBoardMemory) + uiOffset) = uiValue;
}
void KmOsServices::ReadMemory8(MUINT32 uiOffset, MUINT8* pucValue) {
    *pucValue = *(static_cast<volatile MUINT8*>(m_pvBoardMemory) + uiOffset);
}
void KmOsServices::ReadMemory32(MUINT32 uiOffset, MUINT32* puiValue) {
    *puiValue = *reinterpret_cast<volatile MUINT32*>(static_cast<MUINT8*>(m_pvBoardMemory) + uiOffset);
}
void KmOsServices::WriteMemory8(MUINT32 uiOffset, MUINT8 ucValue) {
    *(static_cast<volatile MUINT8*>(m_pvBoardMemory) + uiOffset) = ucValue;
}

MBOOL KmOsServices::IsBoardPresent() {
    MUINT32 uiValue = 0xFFFFFFFF;
    ReadRegister32(kPresenceRegister, &uiValue);
    return uiValue != 0xFFFFFFFF ? MTRUE : MFALSE;
}

void KmOsServices::WriteConfig32(MUINT32 uiOffset, MUINT32 uiValue) {
    KernelClientWriteConfigSpaceDword(m_pvPciDevice, uiOffset, uiValue);
}
void KmOsServices::ReadConfig8(MUINT32 uiOffset, MUINT8* pucValue) {
    KernelClientReadConfigSpaceByte(m_pvPciDevice, uiOffset, pucValue);
}
void KmOsServices::ReadConfig32(MUINT32 uiOffset, MUINT32* puiValue) {
    KernelClientReadConfigSpaceDword(m_pvPciDevice, uiOffset, puiValue);
}
void KmOsServices::WriteConfig8(MUINT32 uiOffset, MUINT8 ucValue) {
    KernelClientWriteConfigSpaceByte(m_pvPciDevice, uiOffset, ucValue);
}

void KmOsServices::WriteRegister32(MUINT32 uiOffset, MUINT32 uiValue) {
    *reinterpret_cast<volatile MUINT32*>(m_pucRegisters + uiOffset) = uiValue;
}
void KmOsServices::ReadRegister8(MUINT32 uiOffset, MUINT8* pucValue) { *pucValue = m_pucRegisters[uiOffset]; }
void KmOsServices::ReadRegister32(MUINT32 uiOffset, MUINT32* puiValue) {
    *puiValue = *reinterpret_cast<volatile MUINT32*>(m_pucRegisters + uiOffset);
}
void KmOsServices::WriteRegister8(MUINT32 uiOffset, MUINT8 ucValue) { m_pucRegisters[uiOffset] = ucValue; }

MUINT32 KmOsServices::QueryCapabilities(MUINT32* puiFlags) {
    *puiFlags = 0x300004;
    return 0;
}

MUINT32 KmOsServices::AllocLockedPages(MUINT32 uiKind, OsLockedPagesRequest* poRequest) {
    void* pvCpu = nullptr;
    MUINT64 ullBus =
        KernelClientAllocLockedPages(uiKind, poRequest->uiSize >> 12, 1, poRequest->uiMode == 16 ? 1u : 0u, &pvCpu);
    poRequest->pvCpuAddress = pvCpu;
    poRequest->ullBusAddress = ullBus;
    poRequest->uiZero = 0;
    return ullBus != 0 ? 0u : 1u;
}

void KmOsServices::FreeLockedPages(MUINT32 uiKind, void* pvCpuAddress) {
    KernelClientFreeLockedPages(uiKind, pvCpuAddress);
}

// Operations with no meaning in the kernel build: nothing reaches them, and
// one that does is told it failed.
MUINT32 KmOsServices::Unsupported1() {
    LogPrintf(LOG_LEVEL_ERROR, "KmOsServices::Unsupported1: not supported\n");
    return 0xFFFFFFFF;
}
MUINT32 KmOsServices::Unsupported2() {
    LogPrintf(LOG_LEVEL_ERROR, "KmOsServices::Unsupported2: not supported\n");
    return 0xFFFFFFFF;
}
MUINT32 KmOsServices::Unsupported3() {
    LogPrintf(LOG_LEVEL_ERROR, "KmOsServices::Unsupported3: not supported\n");
    return 0xFFFFFFFF;
}
MUINT32 KmOsServices::Unsupported4() {
    LogPrintf(LOG_LEVEL_ERROR, "KmOsServices::Unsupported4: not supported\n");
    return 0xFFFFFFFF;
}

MINT32 KmOsServices::AllocScatter(const OsScatterRequest* poRequest, OsScatterResult* poResult) {
    MUINT32 uiOk = KernelClientAllocScatter(poRequest->uiRequesterValue, poRequest->uiSize, poRequest->uiEight,
                                            poRequest->uiFlags, &poResult->pvAddress, &poResult->ullHandle);
    return uiOk != 0 ? 0 : -1;
}

MINT32 KmOsServices::FreeScatter(const OsScatterRecord* poRecord) {
    KernelClientFreeScatter(poRecord->uiRequesterValue, poRecord->pvAddress);
    return 0;
}

void KmOsServices::MapBoardMemory(MUINT64 ullOffset, MUINT64 ullLength) {
    m_pvBoardMemory = KernelClientMapLocalLinMemory(ullOffset, ullLength);
}

void KmOsServices::UnmapBoardMemory(void* pvAddress) { KernelClientUnMapLocalLinMemory(pvAddress); }

MBOOL KmOsServices::QueryRegistryValue(const char* pszKey, MUINT32* puiValue, MUINT32*) {
    if (KeyStartsWith(pszKey, "BmDebugFlags")) {
        *puiValue = 0;
        return MTRUE;
    }
    if (KeyStartsWith(pszKey, "MmFlags")) {
        *puiValue = KernelClientUseVM() != 0 ? 0x100E8u : 0x100A8u;
        return MTRUE;
    }
    return MFALSE;
}
