// r7v-run step: the kernel build's services on the stand-in shim, run in
// their own process (r7v-kernel-run), whose output is shown as it comes.
#include "testbed/run/KernelSteps.h"

#include <sys/wait.h>

#include <cstdio>

namespace tb {

bool RunKernelServices() {
    std::fflush(stdout);
    FILE* child = popen(R7V_KERNEL_RUN_PATH, "r");
    if (child == nullptr) {
        std::printf("   cannot start %s\n", R7V_KERNEL_RUN_PATH);
        return false;
    }
    char line[512];
    while (std::fgets(line, sizeof line, child) != nullptr) std::fputs(line, stdout);
    int status = pclose(child);
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace tb
