// The records the kernel-side core hands the outside shim: one device record
// per board and one client record per open of a device node, and the
// entries that create, attach and release them.
#pragma once

#include "core/runtime/MTypes.h"
#include "kernel/KmOsServices.h"

class BrdgDirectRequester;
struct CoreDevice;
struct CoreSession;

struct KmDevice {
    BrdgDirectRequester* m_poRequester;  // null until attached
    KmOsServices* m_poOs;                // the board's operating-system services
    MUINT32 m_uiOwner;                   // owner value given at attach
    MUINT32 m_uiDeviceSession;           // id of the device-wide session, 0 until request 20

    // The board record the sessions share, null before the first session.
    CoreDevice* Core() const { return m_poOs != nullptr ? m_poOs->m_poDevice : nullptr; }
};

struct KmClient {
    MUINT32 m_uiOwner;  // the shim's owner word of this open
    KmDevice* m_poDevice;
    MUINT32 m_uiSession;  // id of the client's session, 0 until request 11
};

// Builds the services object of a board being attached. The kernel build's
// own is the default; a simulated board puts its own in place.
using KmServicesMaker = KmOsServices* (*)(const KmBoardInfo& roInfo, void* pvPciDevice);
void KmSetServicesMaker(KmServicesMaker pfnMaker);

extern "C" {
int KmInit(void);
int KmExit(void);
KmDevice* KmCreateDevice(void);
void KmDestroyDevice(KmDevice* poDevice);
// 0 attached, 1 incomplete (detach cleans up), -1 refused.
int KmAttach(KmDevice* poDevice, void* pvPciDevice, MUINT32 uiOwner, const KmBoardInfo* poInfo);
void KmDetach(KmDevice* poDevice);
KmClient* KmOpenClient(KmDevice* poDevice, MUINT32 uiOwner);
void KmReleaseClient(KmClient* poClient);
void KmInterruptOn(KmDevice* poDevice);
void KmInterruptOff(KmDevice* poDevice);
}
