/*
 * Builds and tears down what a board's requests run through: the device record, its
 * operating-system services, the requester on top of them and a client record per open. A device
 * must be attached before clients can be opened, and must outlive them, because each client keeps
 * a plain pointer to it. KmDetach accepts a half-attached device and leaves the record empty,
 * ready for another attach.
 */
#include "kernel/KmDevice.h"

#include "core/mm/BrdgDirectRequester.h"
#include "core/mm/CoreSession.h"
#include "core/runtime/GlobalAllocator.h"
#include "core/mm/MmDos.h"

namespace {

KmOsServices* MakeKernelServices(const KmBoardInfo& roInfo, void* pvPciDevice) {
    return MNew<KmOsServices>(roInfo, pvPciDevice);
}

KmServicesMaker g_pfnServicesMaker = MakeKernelServices;

}  // namespace

void KmSetServicesMaker(KmServicesMaker pfnMaker) {
    // Null puts the default maker back; boards already attached keep the services they have.
    g_pfnServicesMaker = pfnMaker != nullptr ? pfnMaker : MakeKernelServices;
}

extern "C" {

int KmInit(void) {
    GlobalAllocator::Acquire();
    return 0;
}

int KmExit(void) {
    GlobalAllocator::Release();
    return 0;
}

KmDevice* KmCreateDevice(void) { return MNew<KmDevice>(KmDevice{nullptr, nullptr, 0, 0}); }

void KmDestroyDevice(KmDevice* poDevice) {
    // Frees just the record, so KmDetach has to run first to release the services and the
    // requester.
    if (poDevice != nullptr) MDelete(poDevice);
}

int KmAttach(KmDevice* poDevice, void* pvPciDevice, MUINT32 uiOwner, const KmBoardInfo* poInfo) {
    // A record with either pointer set is refused, so after a return of 1 KmDetach must run before
    // another attempt.
    if (poDevice == nullptr || poDevice->m_poRequester != nullptr || poDevice->m_poOs != nullptr || poInfo == nullptr)
        return -1;
    poDevice->m_uiOwner = uiOwner;
    poDevice->m_poOs = g_pfnServicesMaker(*poInfo, pvPciDevice);
    if (poDevice->m_poOs == nullptr) return 1;
    poDevice->m_poRequester = MNew<BrdgDirectRequester>(poDevice->m_poOs);
    if (poDevice->m_poRequester == nullptr) return 1;
    return poDevice->m_poRequester->Init() ? 0 : 1;
}

void KmDetach(KmDevice* poDevice) {
    if (poDevice == nullptr || (poDevice->m_poRequester == nullptr && poDevice->m_poOs == nullptr)) return;
    if (poDevice->m_poRequester != nullptr) {
        if (poDevice->m_uiDeviceSession != 0) poDevice->m_poRequester->CloseSession(poDevice->m_uiDeviceSession);
        // Sessions of clients the shim did not release go with the requester.
        delete poDevice->m_poRequester;
    }
    // The requester was built on these services, so they go after it.
    delete poDevice->m_poOs;
    *poDevice = KmDevice{nullptr, nullptr, 0, 0};
}

KmClient* KmOpenClient(KmDevice* poDevice, MUINT32 uiOwner) {
    if (poDevice == nullptr || poDevice->m_poRequester == nullptr) return nullptr;
    return MNew<KmClient>(KmClient{uiOwner, poDevice, 0});
}

void KmReleaseClient(KmClient* poClient) {
    if (poClient == nullptr) return;
    KmDevice* poDevice = poClient->m_poDevice;
    // After a detach the requester is null, and then just the client record is freed.
    if (poClient->m_uiSession != 0 && poDevice != nullptr && poDevice->m_poRequester != nullptr)
        poDevice->m_poRequester->CloseSession(poClient->m_uiSession);
    MDelete(poClient);
}

void KmInterruptOn(KmDevice* poDevice) {
    if (poDevice != nullptr && poDevice->m_poRequester != nullptr) poDevice->m_poRequester->m_bInterruptAvailable = 1;
}

void KmInterruptOff(KmDevice* poDevice) {
    if (poDevice == nullptr || poDevice->m_poRequester == nullptr) return;
    // Core() is null until a first session exists.
    if (CoreDevice* poCore = poDevice->Core()) DosDisableAllInterrupts(poCore);
    poDevice->m_poRequester->m_bInterruptAvailable = 0;
}

}  // extern "C"
