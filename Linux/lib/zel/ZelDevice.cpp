/*
 * Builds a client process's access to a board in stages, each resting on the one before: the
 * requester on the kernel module, then the client with its session, the mapped window and the
 * services. ZELOpenDevice makes the first stage and ZELInitDeviceServices the rest, so mapping the
 * drawable area and filling the screen table come after both. The C entry functions check their
 * record and pass the work to it; teardown runs the stages backwards.
 */
#include "Linux/lib/zel/ZelDevice.h"

#include "Linux/lib/services/LinuxServices.h"
#include "Linux/lib/zel/ICDLinuxLib.h"
#include "Linux/xdrv/XdrvSystem.h"
#include "core/mm/BrdgClient.h"
#include "core/mm/KernelRequester.h"
#include "core/runtime/Crc32.h"

namespace {
KmDeviceSeam* g_poSeam = nullptr;
}

// Read only when a device is opened, so a change does not touch records already open. Nothing here
// frees the seam.
void ZelSetDeviceSeam(KmDeviceSeam* poSeam) { g_poSeam = poSeam; }

ZelDeviceRecord::ZelDeviceRecord(const MUINT32 auiLocation[3], MUINT32 uiOffset, MUINT32 uiSize)
    : m_auiLocation{auiLocation[0], auiLocation[1], auiLocation[2]}, m_uiOffset(uiOffset), m_uiSize(uiSize) {}

bool ZelDeviceRecord::Open(KmDeviceSeam* poSeam) {
    m_poRequester = MNew<KernelRequester>(this, poSeam);
    return m_poRequester != nullptr && m_poRequester->Open(m_auiLocation) && m_poRequester->OpenBoardNode();
}

// Runs once per record: a client left by an earlier call, even one that failed half way, makes the
// next call return 0 until Release clears it. A failure undoes nothing here; what was made stays
// with the record for Release.
MBOOL ZelDeviceRecord::InitServices() {
    if (m_poRequester == nullptr || m_poClient != nullptr) return 0;
    m_poClient = MNew<BrdgClient>(this, m_poRequester);
    if (m_poClient == nullptr || !m_poClient->OpenSession()) return 0;
    Crc32::BuildTable();
    // The window first: the services reach board memory through it.
    m_pucWindow = static_cast<MUINT8*>(m_poClient->MapMemory(m_uiOffset, m_uiSize));
    if (m_pucWindow == nullptr) return 0;
    m_poServices = MNew<LinuxServices>(m_poClient);
    return m_poServices != nullptr && m_poServices->AcquireDrawingBuffer() ? 1 : 0;
}

// The services go first because they were built on the client, and the window is unmapped while
// the session is still open. Pointers are nulled as they go, so a second call, such as the
// destructor's, finds nothing to do.
void ZelDeviceRecord::Release() {
    if (m_poServices != nullptr) {
        m_poServices->ReleaseDrawingBuffer();
        delete m_poServices;
        m_poServices = nullptr;
    }
    if (m_pucWindow != nullptr && m_poClient != nullptr) m_poClient->UnmapMemory(m_pucWindow, m_uiSize);
    m_pucWindow = nullptr;
    if (m_poClient != nullptr) {
        m_poClient->CloseSession();
        delete m_poClient;
        m_poClient = nullptr;
    }
    delete m_poRequester;
    m_poRequester = nullptr;
}

extern "C" {

R7V_EXPORT ZelDeviceRecord* ZELOpenDevice(MUINT32 w0, MUINT32 w1, MUINT32 w2, MUINT32 uiOffset, MUINT32 uiSize) {
    GlobalAllocator::Acquire();
    const MUINT32 auiLocation[3] = {w0, w1, w2};
    ZelDeviceRecord* poRecord = MNew<ZelDeviceRecord>(auiLocation, uiOffset, uiSize);
    if (poRecord == nullptr) return nullptr;
    if (!poRecord->Open(g_poSeam != nullptr ? g_poSeam : XdrvDeviceSeam())) {
        delete poRecord;  // the allocator stays acquired
        return nullptr;
    }
    return poRecord;
}

// The three outputs are written before the record is checked, so they must not be null even when
// the record is.
R7V_EXPORT MUINT32 ZELGetDeviceInfo(ZelDeviceRecord* poRecord, MUINT32* puiA, MUINT32* puiB, MUINT32* puiC) {
    *puiA = *puiB = *puiC = 0;
    if (poRecord == nullptr || poRecord->Requester() == nullptr) return 0;
    poRecord->Requester()->GetKernelVersion(puiA, puiB, puiC);
    return 1;
}

R7V_EXPORT MUINT32 ZELGetDeviceValue(ZelDeviceRecord* poRecord, MUINT32* puiValue) {
    if (poRecord == nullptr || poRecord->Requester() == nullptr || puiValue == nullptr) return 0;
    return poRecord->Requester()->ShimRequest82(puiValue);
}

R7V_EXPORT MBOOL ZELInitDeviceServices(ZelDeviceRecord* poRecord) {
    return poRecord != nullptr ? poRecord->InitServices() : 0;
}

// The size, 0x30024, is 128 slots of 1536 bytes (0x30000) and 36 bytes after them. The record does
// not remember the area, so the caller unmaps it before ZELCloseDevice, while the client still
// exists.
R7V_EXPORT MBOOL ZELMapDrawableArea(ZelDeviceRecord* poRecord, MUINT32 uiOffset, void** ppvArea) {
    if (poRecord == nullptr || ppvArea == nullptr) return 0;
    *ppvArea = nullptr;
    if (poRecord->Client() == nullptr) return 0;
    *ppvArea = poRecord->Client()->MapMemory(uiOffset, kZelDrawableAreaBytes);
    return *ppvArea != nullptr ? 1 : 0;
}

R7V_EXPORT MUINT32 ZELUnmapDrawableArea(ZelDeviceRecord* poRecord, void* pvArea) {
    if (poRecord == nullptr || poRecord->Client() == nullptr || pvArea == nullptr) return 0;
    poRecord->Client()->UnmapMemory(pvArea, kZelDrawableAreaBytes);
    return 1;
}

R7V_EXPORT MBOOL ZELInitGL(ZelScreenTableEntry* poTable, MUINT32 uiCount, MUINT32 uiBpp, MUINT32 uiOptionBits) {
    if (poTable == nullptr || uiCount < 1 || uiCount > kZelTableScreens) return 0;
    // With three entries and a null device in the second, the first already has its services when
    // 0 is returned, and ICDInitScreens is not reached. The count is not passed on.
    for (MUINT32 i = 0; i < uiCount; ++i) {
        auto* poRecord = static_cast<ZelDeviceRecord*>(poTable[i].pvDevice);
        if (poRecord == nullptr) return 0;
        poTable[i].poServices = poRecord->Services();
    }
    return ICDInitScreens(poTable, uiBpp, uiOptionBits);
}

R7V_EXPORT void ZELShutdownGL() { ICDShutdown(); }

R7V_EXPORT MUINT32 ZELCloseDevice(ZelDeviceRecord* poRecord) {
    if (poRecord == nullptr) return 0;
    // The destructor calls Release, so the services pointers ZELInitGL put in the table end here
    // too.
    delete poRecord;
    GlobalAllocator::Release();
    return 1;
}

}  // extern "C"
