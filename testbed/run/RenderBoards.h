// The simulated board of the render core's r7v-run steps: a road runs over
// LinuxServices through the kernel requester, or the direct requester with
// R7V_RUN_MODE=direct, with access to board memory and a clock tick.
#pragma once

#include "Linux/lib/services/LinuxServices.h"
#include "testbed/render/RenderRoad.h"

namespace tb {

using RenderRoadFn = bool (*)(LinuxServices* services, const render::RenderRoad::Memory& memory,
                              const render::RenderRoad::Tick& tick);

// Runs the road on a fresh board; false when it failed or the board could not be set up.
bool RunOnRenderBoard(RenderRoadFn road);

}  // namespace tb
