// A display-library context on the simulated board: shared data, a record
// area, the glue over the board's operating-system services, and delays on
// the simulated clock.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Linux/lib/Disp/DispOsGlue.h"
#include "Linux/lib/Disp/DispShared.h"
#include "testbed/board/SimBoard.h"

class DispFixture : public ::testing::Test {
protected:
    explicit DispFixture(MUINT32 uiAreaSize = 64 * 1024) : area_(uiAreaSize, 0xCD) {
        tb::SimClock::Instance().Reset();
        shared_ = std::make_unique<DispSharedData>();
        *shared_ = DispSharedData{};
        glue_.poBoard = &os_;
        glue_.pfnDelayUs = tb::SimDelayUs;
        ctx_ = {shared_.get(), area_.data(), MUINT32(area_.size()), &glue_};
        LL_ResetTables(&ctx_, MUINT32(area_.size()));
        shared_->auiProperty[0] = 3;
        shared_->auiProperty[2] = 40;
    }

    MUINT32 Status() const { return LL_GetStatus(&ctx_); }

    tb::SimBoard board_;
    tb::SimBoardOsServices os_{board_};
    LLOSGlue glue_;
    std::vector<MUINT8> area_;
    std::unique_ptr<DispSharedData> shared_;
    DispContext ctx_{};
};
