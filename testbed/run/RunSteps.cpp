#include "testbed/run/RunSteps.h"
#include "testbed/run/KernelSteps.h"
#include "testbed/run/CoreRuntimeSteps.h"

#include <cstdio>

#include "core/GlobalAllocator.h"
#include "core/LogPrintf.h"

namespace tb {

const std::vector<RunStep>& RunSteps() {
    static const std::vector<RunStep> steps = {
        {"Core runtime: allocator, options and derived settings", RunCoreRuntime},
        {"Kernel build: OS services on the stand-in shim", RunKernelServices},
        {"Display library: timing standards", [] { bool RunDispTimings(void); return RunDispTimings(); }},
        {"Memory manager: sessions, surfaces, command and draw-on-sync buffers", [] { bool RunSessions(void); return RunSessions(); }},
    };
    return steps;
}

}  // namespace tb
