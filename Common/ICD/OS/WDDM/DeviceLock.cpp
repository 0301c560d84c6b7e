/*
 * Serialises threads on one recursive mutex, with a per-thread count of holds that Acquire raises
 * and Release lowers.
 */
#include "Common/ICD/OS/WDDM/DeviceLock.h"

#include <pthread.h>

#include "Common/ICD/GL/NeighbourCalls.h"

namespace {
pthread_mutex_t g_oDeviceMutex = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
thread_local MUINT32 t_uiHeld = 0;
}  // namespace

void* DeviceLock::Acquire(GlDeviceAggregate*, MUINT32) {
    pthread_mutex_lock(&g_oDeviceMutex);
    t_uiHeld += 1;
    NoteNeighbourCall(NeighbourCall::DeviceLockAcquire);
    return nullptr;
}

void DeviceLock::Release() {
    // Without a hold, the count would wrap below zero and the mutex would be unlocked by a thread
    // that does not own it.
    if (t_uiHeld == 0) return;  // nothing of this thread's to release
    t_uiHeld -= 1;
    NoteNeighbourCall(NeighbourCall::DeviceLockRelease);
    pthread_mutex_unlock(&g_oDeviceMutex);
}

MUINT32 DeviceLock::HeldByThisThread() { return t_uiHeld; }
