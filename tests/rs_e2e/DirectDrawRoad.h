// A draw road on the direct requester's board: the render core's device, a
// render context and its draw engine over the board's services, with the
// board's memory for read-back. Tests add their resources in SetUp and list
// them in Resources() so that they are dropped before the road shuts down,
// which must find every allocation given back.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <vector>
#include <memory>

#include "testbed/render/DrawRoad.h"
#include "testbed/render/StreamDecoder.h"
#include "testbed/board/E2eFixture.h"

namespace rsroad {

class DirectDrawRoad : public ::testing::Test {
protected:
    void SetUp() override {
        GlobalAllocator::Acquire();
        tb::SimClock::Instance().Reset();
        savedPasses = g_uiMmMaxWaitPasses;
        g_uiMmMaxWaitPasses = 20000;
        rig = std::make_unique<e2e::Rig>();
        ASSERT_TRUE(rig->opened);
        road = std::make_unique<tb::render::DrawRoad>(
            rig->services, [this](std::uint32_t gpu, std::uint32_t n) { return Board(gpu, n); },
            [] {
                tb::SimClock::Instance().AdvanceUs(1);
                return true;
            });
        ASSERT_TRUE(road->Start(Level()));
    }
    // The device's hardware level.
    virtual std::uint32_t Level() const { return 6; }
    void TearDown() override {
        for (RsDrawResource** r : Resources()) {
            RsDrawResource::Drop(*r);
            *r = nullptr;
        }
        if (road != nullptr) {
            EXPECT_EQ(road->Shutdown(), 0) << "allocations left behind";
        }
        road.reset();
        rig.reset();
        g_uiMmMaxWaitPasses = savedPasses;
        tb::SimClock::Instance().Reset();
        GlobalAllocator::Release();
    }
    // The test's resources, dropped at teardown.
    virtual std::vector<RsDrawResource**> Resources() { return {}; }

    // Board memory at an engine address; null past the board.
    std::uint8_t* Board(std::uint32_t gpu, std::uint32_t n) {
        return std::uint64_t{gpu} + n <= rig->window.BoardBytes() ? rig->window.Board() + gpu : nullptr;
    }
    // The board address a resource's descriptor is relocated to.
    static MUINT32 BoardAddress(RsDrawResource* r) {
        SurfaceAddress a = kDefaultSurfaceAddress;
        if (!r->GetAddress(0, &a) || r->GetTagRecord() == nullptr) return 0;
        return r->GetTagRecord()->m_uiBaseAddress + a.Field();
    }
    // Submits, then decodes what the engine read from board memory.
    bool Submitted(tb::render::StreamDecoder* d) {
        if (!road->SubmitAndWait()) return false;
        tb::render::CapturedBuffer board;
        return road->LastFromBoard(&board) && d->Decode(board);
    }

    std::unique_ptr<e2e::Rig> rig;
    std::unique_ptr<tb::render::DrawRoad> road;
    MUINT32 savedPasses = 0;
};

}  // namespace rsroad
