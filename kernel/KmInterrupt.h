// Interrupt service and deferred work of an attached board.
#pragma once

#include "core/runtime/MTypes.h"

class BrdgDirectRequester;
struct CoreDevice;
struct KmDevice;

// -1: not this board's interrupt (nothing recorded); 1: claimed, the VSync
// flags recorded and the DOS pass left to the deferred work; 0: claimed and
// the DOS pass done.
MINT32 InterruptService(BrdgDirectRequester* poRequester, CoreDevice* poDevice, MBOOL bClaimOnly);
// The DOS pass alone.
void DeferredWork(BrdgDirectRequester* poRequester, CoreDevice* poDevice);

extern "C" {
int KmInterrupt(KmDevice* poDevice, MUINT32 bClaimOnly);
void KmDeferredWork(KmDevice* poDevice);
}
