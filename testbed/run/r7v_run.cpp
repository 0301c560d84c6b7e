// r7v-run: drives the driver end to end on the stand-ins and prints what
// happened, step by step.
#include <cstdio>

#include "testbed/run/RunSteps.h"
#include "testbed/xserver/XServerLog.h"

int main() {
    tb::XLogEcho(true);
    int failures = 0;
    for (const tb::RunStep& step : tb::RunSteps()) {
        std::printf("== %s\n", step.title);
        if (!step.run()) {
            std::printf("   FAILED\n");
            ++failures;
        }
    }
    std::printf("%s\n", failures ? "r7v-run: some steps failed" : "r7v-run: all steps completed");
    return failures ? 1 : 0;
}
