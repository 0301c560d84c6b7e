// The stand-in GLX module as the driver meets it: the table `zorglx_intf`
// whose slot 0 takes a screen's visual configurations at ScreenInit (the
// module owns them from then on). The records kept are read by tests.
#pragma once

#include <vector>

#include "Linux/lib/zel/ZelGlxRecords.h"

namespace tbglx {

struct ScreenConfigs {
    void* screen;
    int count;
    ZelVisualConfig* configs;
    MUINT32** pointers;
};

// The screens slot 0 was called for, in call order.
const std::vector<ScreenConfigs>& Screens();
// Frees what slot 0 was given and forgets the screens.
void Reset();

}  // namespace tbglx

extern "C" void* zorglx_intf[3];
