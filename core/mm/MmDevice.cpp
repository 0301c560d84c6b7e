#include "core/mm/MmDevice.h"

MBOOL MmAllocLockedPages(CoreDevice* poDevice, MUINT32 uiKind, MUINT32 uiSize, MUINT32 uiMode, void** ppvCpu,
                         MUINT64* pullBus) {
    OsLockedPagesRequest oRequest = {nullptr, 0, 0, uiSize, uiMode};
    *ppvCpu = nullptr;
    *pullBus = 0;
    IOsServices* poOs = poDevice->m_poOs;
    if (poOs == nullptr) return MFALSE;
    MUINT32 uiStatus = poOs->AllocLockedPages(uiKind, &oRequest);
    if (uiStatus != 0 || oRequest.pvCpuAddress == nullptr || oRequest.ullBusAddress == 0) {
        // A half answer may still hold pages: give them back.
        if (oRequest.pvCpuAddress != nullptr) poOs->FreeLockedPages(uiKind, oRequest.pvCpuAddress);
        return MFALSE;
    }
    *ppvCpu = oRequest.pvCpuAddress;
    *pullBus = oRequest.ullBusAddress;
    return MTRUE;
}

void MmFreeLockedPages(CoreDevice* poDevice, MUINT32 uiKind, void* pvCpu) {
    if (poDevice->m_poOs != nullptr && pvCpu != nullptr) poDevice->m_poOs->FreeLockedPages(uiKind, pvCpu);
}
