// The simulated board's services as r7v-run's in-process roads use them:
// registry answers of a board whose command buffers and tag counters live
// in board memory.
#pragma once

#include <cstring>

#include "testbed/board/SimBoard.h"

namespace tb {

class RunBoardServices : public SimBoardOsServices {
public:
    using SimBoardOsServices::SimBoardOsServices;
    MBOOL QueryRegistryValue(const char* key, MUINT32* value, MUINT32*) override {
        if (std::strcmp(key, "MmFlags") == 0)
            *value = 0x10028;
        else if (std::strcmp(key, "BmDebugFlags") == 0)
            *value = 0xB0;
        else
            return 0;
        return 1;
    }
};

}  // namespace tb
