// A display-library context on a simulated display board: the shared data, a
// full record area, the glue over the board's services, delays on the
// simulated clock, and the board's display devices in the standard layout.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Linux/lib/Disp/DispBringUp.h"
#include "Linux/lib/Disp/DispI2cBus.h"
#include "Linux/lib/Disp/DispTopology.h"
#include "Linux/lib/Disp/DispOsGlue.h"
#include "Linux/lib/Disp/DispShared.h"
#include "testbed/board/SimDisplayBoard.h"

class BoardFixture : public ::testing::Test {
protected:
    explicit BoardFixture(bool primary = true) : dev_(board_, primary), area_(DISP_RECORD_AREA_SIZE, 0xCD) {
        tb::SimClock::Instance().Reset();
        shared_ = std::make_unique<DispSharedData>();
        *shared_ = DispSharedData{};
        glue_.poBoard = &os_;
        glue_.pfnDelayUs = tb::SimDelayUs;
        ctx_ = {shared_.get(), area_.data(), MUINT32(area_.size()), &glue_};
    }

    // Identification, BIOS and the library's tables; no detection.
    void Identify() {
        LL_InitSharedHeader(&ctx_);
        MUINT32 size = 0;
        LL_InitBiosData(&ctx_, &size);
        LL_ClearStatus(&ctx_);
    }

    // Identification, BIOS and empty record tables with the bus tables;
    // properties 0, but the transmitter reset pulse (9) on.
    void PrepareBuses() {
        if (!dev_.flash) dev_.Flash();
        Identify();
        for (MUINT32 p = 0; p < DISP_PROPERTY_COUNT; ++p) shared_->auiProperty[p] = 0;
        shared_->auiProperty[9] = 1;
        LL_ResetTables(&ctx_, MUINT32(area_.size()));
        LL_InitBusTables(&ctx_);
    }

    // The context moved onto another display board: flashed, its buses and
    // topology built.
    void OnBoard(tb::SimDisplayBoard& dev, tb::SimBoardOsServices& os) {
        dev.Flash();
        glue_.poBoard = &os;
        Identify();
        LL_ResetTables(&ctx_, MUINT32(area_.size()));
        LL_InitBusTables(&ctx_);
        LL_BuildTopologyTables(&ctx_);
    }

    MUINT32 BringUp(const std::vector<DispPropertyOverride>& overrides = {}) {
        if (!dev_.flash) dev_.Flash();
        Identify();
        return LL_InitLibrary(&ctx_, MUINT32(area_.size()), overrides.data(), MUINT32(overrides.size()));
    }

    MUINT32 Status() const { return LL_GetStatus(&ctx_); }

    tb::SimBoard board_;
    tb::SimBoardOsServices os_{board_};
    tb::SimDisplayBoard dev_;
    LLOSGlue glue_;
    std::vector<MUINT8> area_;
    std::unique_ptr<DispSharedData> shared_;
    DispContext ctx_{};
};
