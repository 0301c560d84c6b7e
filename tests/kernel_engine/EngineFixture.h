// A board with a memory manager, two tag counters in board memory and the
// simulated command engine reading the streams the driver hands it.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "core/mm/CoreSession.h"
#include "core/runtime/GlobalAllocator.h"
#include "core/mm/MmAllocation.h"
#include "core/mm/MmDevice.h"
#include "core/mm/MmEngine.h"
#include "core/mm/MmManager.h"
#include "core/mm/MmMemoryMap.h"
#include "core/mm/MmRegion.h"
#include "core/mm/MmTagCounter.h"
#include "core/runtime/RegOptionSet.h"
#include "core/runtime/RegSettings.h"
#include "kernel_place/PlaceFixture.h"
#include "testbed/board/SimClock.h"
#include "testbed/board/SimEngine.h"
#include "testbed/board/SimMmBoard.h"
#include "testbed/shim/KernelShimStandIn.h"

namespace engtest {

// Builds a simulated board around real driver objects, so that a test can start an engine and look
// at registers, memory and log. Bring wires the services, device and session together, then adds
// settings, memory map, manager, simulated engine and tag counters, where later steps rely on
// earlier ones. Start adds a command engine on top, and TearDown takes it all down from the engine
// back to the allocator. The device record is the shared hub: the objects find each other through
// its pointers.
constexpr MUINT32 MiB = 1u << 20;

// The kernel build's services over the simulated board, on a board that is
// always present.
class BoardOs : public place::SimMmOs {
public:
    using place::SimMmOs::SimMmOs;
    MBOOL IsBoardPresent() override { return MTRUE; }
};

// Values that Bring writes to the board's registry before the settings are built from it.
struct Options {
    MUINT32 mmFlags = 0x100A8;
    MUINT32 bmDebugFlags = 0;
    MUINT32 fifo = 0;  // BmCacheFifoSize, 0: the default
};

// A board brought up as far as the command engine needs: settings, memory
// map, memory manager and the tag counters, with the simulated engine on
// its registers.
class Board : public ::testing::Test {
protected:
    // A fixture that needs other options overrides this. A second Bring would overwrite the
    // pointers that TearDown frees.
    void SetUp() override { Bring(Options()); }

    void Bring(const Options& o) {
        // Taken before the first MNew and released after the last delete in TearDown.
        GlobalAllocator::Acquire();
        tb::KernelShimReset();
        tb::SimClock::Instance().Reset();
        board = std::make_unique<tb::SimMmBoard>(256 * MiB, 64 * MiB);
        board->Registry()["MmFlags"] = o.mmFlags;
        board->Registry()["BmDebugFlags"] = o.bmDebugFlags;
        if (o.fifo != 0) board->Registry()["BmCacheFifoSize"] = o.fifo;
        os = MNew<BoardOs>(*board);
        device.m_poOs = os;
        device.m_poTagRecord = &tags;
        device.m_pvBoardMemory = board->Memory();
        tags.m_uiWindowSize = board->WindowSize();
        // The session must know its device before the settings are built, because they are given
        // only the session.
        session.m_poDevice = &device;
        MBOOL ok = 0;
        options = MNew<RegOptionSet>();
        options->Build(&ok);
        device.m_poOptionSet = options;
        settings = MNew<RegSettings>(&ok, &session);
        device.m_poSettings = settings;
        settings->m_oList.RefreshByMask(&session, REG_REFRESH_ALL);
        session.ReadBoardRevision();
        session.BindMemoryMap();
        ASSERT_TRUE(session.AttachMemoryManager());
        manager = session.m_poManager;
        ASSERT_NE(manager, nullptr);
        sim = std::make_unique<tb::SimEngine>(board->Registers(), [this](MUINT32 gpu, MUINT32 bytes) -> MUINT8* {
            // Compares by subtraction because gpu + bytes can wrap: 0xFFFFFFF0 + 0x20 is 0x10 and
            // would pass a plain sum check. With 0x10000000 bytes of memory, address 0x0FFFFFF0
            // has 0x10 left, so a read of 0x20 gets null.
            if (gpu > board->MemorySize() || board->MemorySize() - gpu < bytes) return nullptr;
            return board->Memory() + gpu;
        });
        PlaceCounter(&tags.m_oFirst, 0);
        PlaceCounter(&tags.m_oSecond, 1);
        saved = g_uiMmMaxWaitPasses;
        // Bounds the driver's waits, so that a tag the board never reaches fails the test and does
        // not hang it. Tests may lower it further; TearDown restores the saved value.
        g_uiMmMaxWaitPasses = 20000;
    }

    // Runs even when SetUp failed fatally, hence the null checks on the engine and the counters.
    void TearDown() override {
        g_uiMmMaxWaitPasses = saved;
        if (engine != nullptr) {
            MmEngine::Shutdown(engine);
            delete engine;
        }
        for (MmAllocation*& a : counters)
            if (a != nullptr) {
                manager->Release(a);
                delete a;
            }
        // The simulated engine goes before the board, whose registers and memory it uses.
        sim.reset();
        session.DetachMemoryManager();
        session.UnbindMemoryMap();
        delete settings;
        delete options;
        delete os;
        GlobalAllocator::Release();
        tb::SimClock::Instance().Reset();
    }

    // Puts one tag counter into board memory with a hand-made allocation, whose size and alignment
    // come from the layout. Place must succeed before the block's addresses can be read.
    void PlaceCounter(MmTagCounter* c, int i) {
        MmAllocation* a = MNew<MmAllocation>();
        a->m_oLayout.Init(&device, 120, 0, 0, 1, 1, 1, 0, 0, 0);
        a->m_uiType = 0;
        a->m_uiPool = 3;
        a->m_uiOwner = 0;
        a->m_uiSize = a->m_oLayout.m_uiSize;
        a->m_uiAlignment = a->m_oLayout.m_uiPlacementAlign;
        a->m_poDevice = &device;
        ASSERT_TRUE(manager->Place(a));
        // Recorded only once placed, so TearDown releases nothing that has no placement.
        counters[i] = a;
        c->m_uiGpuAddress = a->m_poBlock->m_uiGpu;
        c->m_puiCounter = reinterpret_cast<volatile MUINT32*>(a->m_poBlock->m_pvCpu);
        // The emitted tag, the last value seen and the word in memory all start at 16, so nothing
        // counts as pending. Tags advance by 16: a chain flushed now would stamp its buffers with
        // 32.
        c->m_ullEmitted = 16;
        c->m_uiLastValue = 16;
        *c->m_puiCounter = 16;
    }

    // An engine with the session's usual configuration, started.
    MmEngine* Start(MUINT32 flags = 0, MUINT32 buffers = 8) {
        MmEngineConfig cfg;
        cfg.m_uiFlags = flags;
        cfg.m_uiPoolBuffers = buffers;
        cfg.m_uiReserveWords = 128;
        cfg.m_oRequest.m_uiFlag = 1;
        cfg.m_oRequest.m_uiCount = 1;
        // A single candidate: buffers of 0x8000 bytes of kind 0. The default of 8 buffers makes a
        // pool of 0x40000 bytes.
        cfg.m_oRequest.m_auiKind[0] = 0;
        cfg.m_oRequest.m_auiSize[0] = 0x8000;
        // Kept in the fixture and the device before Init runs, so TearDown shuts the engine down
        // even if Init fails.
        engine = MNew<MmEngine>(&device, 0u, &cfg);
        device.m_poEngine = engine;
        // EXPECT, since ASSERT cannot be used in a function that returns a value; the caller gets
        // the engine even after a failed Init.
        EXPECT_TRUE(MmEngine::Init(engine, 0));
        return engine;
    }

    MUINT32 Reg(MUINT32 o) { return board->Registers().Peek(o); }
    // Reads straight from board memory with no range check, so gpu and the three bytes after it
    // must lie inside it.
    MUINT32 Word(MUINT32 gpu) {
        MUINT32 v;
        std::memcpy(&v, board->Memory() + gpu, 4);
        return v;
    }
    MUINT32 FreeBytes() { return manager->ApertureFreeBytes(); }
    static bool Logged(const char* text) { return place::Board::Logged(text); }

    std::unique_ptr<tb::SimMmBoard> board;
    std::unique_ptr<tb::SimEngine> sim;
    BoardOs* os = nullptr;
    // The tag record, device and session are members because the driver objects keep pointers to
    // them until TearDown.
    MmTagRecord tags;
    CoreDevice device;
    CoreSession session;
    RegOptionSet* options = nullptr;
    RegSettings* settings = nullptr;
    MmManager* manager = nullptr;
    MmAllocation* counters[2] = {};
    MmEngine* engine = nullptr;
    MUINT32 saved = 0;
};

}  // namespace engtest
