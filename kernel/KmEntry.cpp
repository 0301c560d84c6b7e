#include "kernel/KmEntry.h"

#include "kernel/KmDevice.h"
#include "kernel/KmDispatch.h"
#include "kernel/KmInterrupt.h"

extern "C" __attribute__((visibility("default"))) const KmDriverTable r7v_driver = {
    KmInit,          KmExit,      KmCreateDevice, KmDestroyDevice, KmAttach,      KmDetach,       KmOpenClient,
    KmReleaseClient, KmInterrupt, KmDeferredWork, KmIoctl,         KmInterruptOn, KmInterruptOff,
};
