// The device lock of the GL side: one process-wide recursive mutex that
// guards every GL access to the render context, the command buffers and the
// device's handle map. Each Acquire is paired with one Release.
#pragma once

#include "core/runtime/MTypes.h"

class GlDeviceAggregate;

class DeviceLock {
public:
    // Request kinds of Acquire.
    static constexpr MUINT32 kHardwareInterface = 26;
    static constexpr MUINT32 kBindShadow = 81;

    // Takes the mutex for the aggregate's device (recursively). The device's
    // hardware interface (kind 26) and command buffer come with the render
    // core's device; until then the answer is null.
    static void* Acquire(GlDeviceAggregate* poDevice, MUINT32 uiKind);
    static void Release();
    // Acquisitions not yet released by the calling thread.
    static MUINT32 HeldByThisThread();
};
