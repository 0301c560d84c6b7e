// The shadow of the hardware 3D state for one device binding. Only its
// hardware-context word is here yet: the word that binding the shadow hands
// to the device.
#pragma once

#include "core/runtime/MTypes.h"

class HwStateShadow {
public:
    MUINT32 hwContext = 0;
};
