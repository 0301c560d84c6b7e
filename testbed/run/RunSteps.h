// The steps of r7v-run, in order. Each area of the driver adds its own.
#pragma once

#include <vector>

namespace tb {

struct RunStep {
    const char* title;
    bool (*run)();
};

const std::vector<RunStep>& RunSteps();

}  // namespace tb
