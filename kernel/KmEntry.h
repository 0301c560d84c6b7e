// The table of entries through which the outside kernel shim drives the core.
#pragma once

#include "core/runtime/MTypes.h"
#include "kernel/KmOsServices.h"

struct KmClient;
struct KmDevice;

struct KmDriverTable {
    int (*m_pfnInit)(void);
    int (*m_pfnExit)(void);
    KmDevice* (*m_pfnCreateDevice)(void);
    void (*m_pfnDestroyDevice)(KmDevice* poDevice);
    int (*m_pfnAttach)(KmDevice* poDevice, void* pvPciDevice, MUINT32 uiOwner, const KmBoardInfo* poInfo);
    void (*m_pfnDetach)(KmDevice* poDevice);
    KmClient* (*m_pfnOpenClient)(KmDevice* poDevice, MUINT32 uiOwner);
    void (*m_pfnReleaseClient)(KmClient* poClient);
    int (*m_pfnInterrupt)(KmDevice* poDevice, MUINT32 bClaimOnly);
    void (*m_pfnDeferredWork)(KmDevice* poDevice);
    int (*m_pfnIoctl)(KmClient* poClient, MUINT32 uiNumber, void* pvUser, MUINT64 ullWord1, MUINT64 ullWord2);
    void (*m_pfnInterruptOn)(KmDevice* poDevice);
    void (*m_pfnInterruptOff)(KmDevice* poDevice);
};
static_assert(sizeof(KmDriverTable) == 13 * sizeof(void*));

extern "C" __attribute__((visibility("default"))) const KmDriverTable r7v_driver;
