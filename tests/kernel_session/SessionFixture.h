// One simulated board driven through the kernel build's direct requester:
// the memory board's registers and memory behind the kernel services, and
// the simulated engine walking the command streams the driver submits.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "core/mm/BrdgDirectRequester.h"
#include "core/mm/CoreSession.h"
#include "core/runtime/GlobalAllocator.h"
#include "core/mm/MmTagCounter.h"
#include "kernel_place/PlaceFixture.h"
#include "testbed/board/SimClock.h"
#include "testbed/board/SimEngine.h"
#include "testbed/board/SimMmBoard.h"
#include "testbed/shim/KernelShimStandIn.h"

namespace sess {

constexpr MUINT32 MiB = 1u << 20;

// Services that count what they hand out, so tests see everything returned.
class CountingOs : public place::SimMmOs {
public:
    using place::SimMmOs::SimMmOs;
    MUINT32 QueryCapabilities(MUINT32* flags) override {
        *flags = capabilities;
        return capabilityStatus;
    }
    MUINT32 capabilities = 0x300004;
    MUINT32 capabilityStatus = 0;
};

class Board : public ::testing::Test {
protected:
    void SetUp() override {
        GlobalAllocator::Acquire();
        tb::KernelShimReset();
        tb::SimClock::Instance().Reset();
        savedPasses = g_uiMmMaxWaitPasses;
        g_uiMmMaxWaitPasses = 20000;
        board = std::make_unique<tb::SimMmBoard>(512 * MiB, 128 * MiB);
        board->Registry()["MmFlags"] = 0x10028;    // page tables, CPU-window table
        board->Registry()["BmDebugFlags"] = 0xB0;  // command buffers and tags in board memory
        board->Registry()["TlbPrefCnt"] = 5;
        const std::uint32_t bytes = board->MemorySize();
        std::uint8_t* memory = board->Memory();
        engine =
            std::make_unique<tb::SimEngine>(board->Registers(), [memory, bytes](std::uint32_t gpu, std::uint32_t n) {
                return gpu <= bytes && bytes - gpu >= n ? memory + gpu : nullptr;
            });
        os = MNew<CountingOs>(*board);
        requester = MNew<BrdgDirectRequester>(os);
    }
    void TearDown() override {
        delete requester;
        EXPECT_EQ(os->m_poDevice, nullptr) << "the device record outlived its sessions";
        delete os;
        engine.reset();
        board.reset();
        tb::SimClock::Instance().Reset();
        g_uiMmMaxWaitPasses = savedPasses;
        GlobalAllocator::Release();
    }

    CoreDevice* Device() const { return os->m_poDevice; }
    MUINT32 Reg(MUINT32 offset) { return board->Registers().Peek(offset); }
    static bool Logged(const char* text) { return place::Board::Logged(text); }

    std::unique_ptr<tb::SimMmBoard> board;
    std::unique_ptr<tb::SimEngine> engine;
    CountingOs* os = nullptr;
    BrdgDirectRequester* requester = nullptr;
    MUINT32 savedPasses = 0;
};

}  // namespace sess
