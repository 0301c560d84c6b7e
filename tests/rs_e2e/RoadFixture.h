// One board with its services on the simulated board, driven through the
// direct requester in this process or through the kernel requester and the
// kernel core in its own process.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "core/mm/KernelRequester.h"
#include "testbed/kdevice/KernelDeviceLink.h"
#include "testbed/kdevice/KernelSession.h"
#include "testbed/render/RenderRoad.h"
#include "testbed/board/E2eFixture.h"

namespace rsroad {

enum class Mode { Direct, Kernel };

// One board with its services, whichever requester drives it.
class Road : public ::testing::TestWithParam<Mode> {
protected:
    void SetUp() override {
        GlobalAllocator::Acquire();
        tb::SimClock::Instance().Reset();
        savedPasses = g_uiMmMaxWaitPasses;
        g_uiMmMaxWaitPasses = 20000;
        if (GetParam() == Mode::Direct) {
            rig = std::make_unique<e2e::Rig>();
            ASSERT_TRUE(rig->opened);
            services = rig->services;
            memory = [this](std::uint32_t gpu, std::uint32_t n) -> std::uint8_t* {
                return std::uint64_t{gpu} + n <= rig->window.BoardBytes() ? rig->window.Board() + gpu : nullptr;
            };
            tick = [] {
                tb::SimClock::Instance().AdvanceUs(1);
                return true;
            };
        } else {
            const char* failed = session.Open();
            ASSERT_EQ(failed, nullptr) << failed;
            services = MNew<LinuxServices>(session.client);
            memory = [this](std::uint32_t gpu, std::uint32_t n) -> std::uint8_t* {
                return std::uint64_t{gpu} + n <= link.BoardBytes() ? link.BoardMemory() + gpu : nullptr;
            };
            tick = [this] { return link.AdvanceUs(10); };
        }
    }
    void TearDown() override {
        Finish();
        if (GetParam() == Mode::Kernel) {
            delete services;
            EXPECT_EQ(session.Close(), 0) << "the kernel core kept blocks after the last close";
        }
        rig.reset();
        g_uiMmMaxWaitPasses = savedPasses;
        tb::SimClock::Instance().Reset();
        GlobalAllocator::Release();
    }

    // What a test built on the services goes before them.
    virtual void Finish() {}
    // Lets the board run until done holds.
    template <class F>
    bool RunUntil(F done) {
        for (int i = 0; i < 200000 && !done(); ++i)
            if (!tick()) return false;
        return done();
    }

    std::unique_ptr<e2e::Rig> rig;
    tb::KernelSession session;
    tb::KernelDeviceLink& link = session.link;
    LinuxServices* services = nullptr;
    tb::render::RenderRoad::Memory memory;
    tb::render::RenderRoad::Tick tick;
    MUINT32 savedPasses = 0;
};

inline std::string ModeName(const ::testing::TestParamInfo<Mode>& i) {
    return i.param == Mode::Direct ? "Direct" : "Kernel";
}

}  // namespace rsroad
