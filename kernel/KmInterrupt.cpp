#include "kernel/KmInterrupt.h"

#include "core/mm/BrdgDirectRequester.h"
#include "core/mm/CoreSession.h"
#include "core/mm/MmDos.h"
#include "kernel/KmDevice.h"

MINT32 InterruptService(BrdgDirectRequester* poRequester, CoreDevice* poDevice, MBOOL bClaimOnly) {
    // Before the first session there is no board state to read the sources with.
    if (poRequester == nullptr || poDevice == nullptr) return -1;
    MUINT32 uiStatus = 0, uiVSync = 0;
    if (!ReadInterruptStatus(poDevice, &uiStatus, &uiVSync)) return -1;
    if ((uiStatus & kIrqStatusRaised) == 0) return -1;
    for (MUINT32 m = 0; m < kDosMonitors; ++m)
        if (uiVSync & kVSyncSource[m]) poRequester->m_uiVSyncPending |= 1u << m;
    if (bClaimOnly) return 1;
    poRequester->DosPass(poDevice);
    return 0;
}

void DeferredWork(BrdgDirectRequester* poRequester, CoreDevice* poDevice) {
    if (poRequester != nullptr && poDevice != nullptr) poRequester->DosPass(poDevice);
}

extern "C" {

int KmInterrupt(KmDevice* poDevice, MUINT32 bClaimOnly) {
    if (poDevice == nullptr || poDevice->m_poRequester == nullptr) return -1;
    return InterruptService(poDevice->m_poRequester, poDevice->Core(), bClaimOnly != 0 ? MTRUE : MFALSE);
}

void KmDeferredWork(KmDevice* poDevice) {
    if (poDevice != nullptr && poDevice->m_poRequester != nullptr)
        DeferredWork(poDevice->m_poRequester, poDevice->Core());
}

}  // extern "C"
