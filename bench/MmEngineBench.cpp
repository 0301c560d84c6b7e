// Command engine: submissions per second on the simulated board. Each
// submission reserves room, writes a small command stream, tags it, hands
// it to the board and waits until the board has passed the tag; the nested
// variant writes the commands as a level-1 segment that the main stream calls.
#include <benchmark/benchmark.h>

#include "core/mm/CoreSession.h"
#include "core/runtime/GlobalAllocator.h"
#include "core/mm/MmAllocation.h"
#include "core/mm/MmEngine.h"
#include "core/mm/MmManager.h"
#include "core/mm/MmRegion.h"
#include "core/mm/MmTagCounter.h"
#include "testbed/board/SimBoard.h"
#include "testbed/board/SimEngine.h"
#include "testbed/shim/KernelShimStandIn.h"

namespace {

constexpr MUINT32 MiB = 1u << 20;

// A 256 MiB board over the stand-in's sparse memory.
class EngineBenchOs : public tb::SimBoardOsServices {
public:
    explicit EngineBenchOs(tb::SimBoard& b) : tb::SimBoardOsServices(b) {}
    // The address check handed to SimEngine in EngineBenchBoard repeats this 256 MiB bound, so the
    // two have to change together.
    MUINT32 GetMemorySize() override { return 256 * MiB; }
    MUINT32 GetWindowSize() override { return 64 * MiB; }
    void* GetBoardMemory() override { return tb::KernelBoardMemory(); }
};

// Brings up an engine over the simulated board in dependency order: the memory manager first, then
// the two counters placed through it, then the engine on a device that already holds the tag
// record. The destructor undoes this in reverse. Members are wired to each other by address, so an
// instance must stay where it was built. sim is a member and therefore outlives os and board,
// which are built from it and deleted in the destructor's body.
struct EngineBenchBoard {
    tb::SimBoard sim{4096};
    EngineBenchOs* os = nullptr;
    tb::SimEngine* board = nullptr;
    MmTagRecord tags;
    CoreDevice device;
    CoreSession session;
    MmAllocation* counters[2] = {};
    MmEngine* engine = nullptr;

    EngineBenchBoard() {
        GlobalAllocator::Acquire();
        // The clock is one shared instance, so it is reset here and again on teardown, and every
        // run starts from the same state.
        tb::SimClock::Instance().Reset();
        os = MNew<EngineBenchOs>(sim);
        device.m_poOs = os;
        device.m_poTagRecord = &tags;
        device.m_pvBoardMemory = static_cast<MUINT8*>(os->GetBoardMemory());
        tags.m_uiWindowSize = os->GetWindowSize();
        session.m_poDevice = &device;
        session.BindMemoryMap();
        session.AttachMemoryManager();
        // The check subtracts instead of adding, so gpu + bytes cannot wrap. At gpu 0x0FFFFFF0
        // only 16 bytes remain below 256 MiB, and a request for 32 gets null.
        board = new tb::SimEngine(sim.Registers(), [](MUINT32 gpu, MUINT32 bytes) -> MUINT8* {
            return gpu <= 256 * MiB && 256 * MiB - gpu >= bytes ? tb::KernelBoardMemory() + gpu : nullptr;
        });
        PlaceCounter(&tags.m_oFirst, 0);
        PlaceCounter(&tags.m_oSecond, 1);
        MmEngineConfig cfg;
        cfg.m_oRequest.m_uiFlag = 1;
        cfg.m_oRequest.m_uiCount = 1;
        cfg.m_oRequest.m_auiSize[0] = 0x8000;
        engine = MNew<MmEngine>(&device, 0u, &cfg);
        device.m_poEngine = engine;
        MmEngine::Init(engine, 0);
    }
    ~EngineBenchBoard() {
        MmEngine::Shutdown(engine);
        delete engine;
        // Counters are released after the engine is gone but while the manager is still attached.
        // An entry stays null when its placement failed.
        for (MmAllocation* a : counters)
            if (a != nullptr) {
                session.m_poManager->Release(a);
                delete a;
            }
        delete board;
        session.DetachMemoryManager();
        session.UnbindMemoryMap();
        delete os;
        GlobalAllocator::Release();
        tb::SimClock::Instance().Reset();
    }
    void PlaceCounter(MmTagCounter* c, int i) {
        MmAllocation* a = MNew<MmAllocation>();
        a->m_oLayout.Init(&device, 120, 0, 0, 1, 1, 1, 0, 0, 0);
        a->m_uiType = 0;
        a->m_uiPool = 3;
        a->m_uiSize = a->m_oLayout.m_uiSize;
        a->m_uiAlignment = a->m_oLayout.m_uiPlacementAlign;
        a->m_poDevice = &device;
        if (!session.m_poManager->Place(a)) {
            delete a;
            return;
        }
        counters[i] = a;
        c->m_uiGpuAddress = a->m_poBlock->m_uiGpu;
        c->m_puiCounter = reinterpret_cast<volatile MUINT32*>(a->m_poBlock->m_pvCpu);
        // The emitted value, the last value seen and the word in memory all start at 16, so the
        // counter begins with no tag outstanding.
        c->m_ullEmitted = c->m_uiLastValue = 16;
        *c->m_puiCounter = 16;
    }
};

void Submit(EngineBenchBoard& b, MUINT32 level, benchmark::State& state) {
    MmEngine* e = b.engine;
    if (!e->SetLevel(level, level)) state.SkipWithError("no level");
    MUINT32* p = e->Reserve(16);
    if (p == nullptr) {
        state.SkipWithError("no room");
        return;
    }
    // Reserve, this loop and Commit each count 16 words and have to agree.
    for (MUINT32 i = 0; i < 16; ++i) p[i] = 0x30081898;
    e->Commit(16);
    // Level 0 is selected again whichever level took the commands, so the tag goes into the main
    // stream.
    e->SetLevel(0, 0);
    const MUINT64 tag = e->EmitTag(0);
    // The kick comes after the tag, because the wait below ends successfully only once the board
    // has passed it.
    e->Kick(1);
    if (!WaitFirst(&b.tags, &b.device, tag, MFALSE)) state.SkipWithError("tag not reached");
}

void BM_EngineSubmitAndWait(benchmark::State& state) {
    EngineBenchBoard b;
    if (b.engine == nullptr || !b.engine->IsStarted()) {
        state.SkipWithError("engine did not start");
        return;
    }
    const MUINT32 level = static_cast<MUINT32>(state.range(0));
    MUINT64 n = 0;
    for (auto _ : state) {
        Submit(b, level, state);
        // The log is emptied at submissions 4096, 8192 and so on, inside the timed loop, so its
        // cost is spread over the submissions counted.
        if (++n % 4096 == 0) b.sim.Registers().ClearLog();
    }
    state.SetItemsProcessed(static_cast<int64_t>(n));
}
BENCHMARK(BM_EngineSubmitAndWait)->Arg(0)->Arg(1);

}  // namespace
