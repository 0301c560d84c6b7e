// The stand-in GLX module as the driver meets it: the table `zorglx_intf`
// whose slot 0 takes a screen's visual configurations at ScreenInit (the
// module owns them from then on) and whose slots 1 and 2 take the context
// record and the GL dispatch table at every bind. The records kept are read by tests.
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
// Frees what slot 0 was given and forgets the screens, the context and the table.
void Reset();
// What a bind handed to slots 1 and 2: the GL side's context record and its
// dispatch table (773 entries), null before the first bind.
void* BoundContext();
void* const* DispatchTable();

}  // namespace tbglx

extern "C" void* zorglx_intf[3];
