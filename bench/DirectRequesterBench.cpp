// Submissions per second through the direct requester on the simulated
// board: take a command buffer, write a small command stream into it,
// execute it and wait until the engine has passed its tag.
#include <benchmark/benchmark.h>

#include <cstring>

#include "core/mm/BrdgDirectRequester.h"
#include "core/runtime/GlobalAllocator.h"
#include "core/mm/MmTagCounter.h"
#include "testbed/board/SimBoard.h"
#include "testbed/board/SimClock.h"
#include "testbed/board/SimEngine.h"
#include "testbed/shim/KernelShimStandIn.h"

namespace {

constexpr MUINT32 MiB = 1u << 20;

// A 512 MiB board over the stand-in's sparse memory, command buffers and
// tag counters in board memory.
class RequesterBenchOs : public tb::SimBoardOsServices {
public:
    explicit RequesterBenchOs(tb::SimBoard& b) : tb::SimBoardOsServices(b) {}
    MUINT32 GetMemorySize() override { return 512 * MiB; }
    MUINT32 GetWindowSize() override { return 128 * MiB; }
    void* GetBoardMemory() override { return tb::KernelBoardMemory(); }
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

void BM_DirectRequesterSubmit(benchmark::State& state) {
    GlobalAllocator::Acquire();
    tb::SimClock::Instance().Reset();
    {
        tb::SimBoard sim(4096);
        tb::SimEngine engine(sim.Registers(), [](std::uint32_t gpu, std::uint32_t n) -> std::uint8_t* {
            return gpu <= 512 * MiB && 512 * MiB - gpu >= n ? tb::KernelBoardMemory() + gpu : nullptr;
        });
        RequesterBenchOs* os = MNew<RequesterBenchOs>(sim);
        BrdgDirectRequester* r = MNew<BrdgDirectRequester>(os);
        MUINT32 session = 0;
        if (!r->OpenSession(&session, 8)) {
            state.SkipWithError("no session");
        } else {
            CoreDevice* dev = os->m_poDevice;
            BmBuffer buf{};
            void* cpu = nullptr;
            r->GetBmBufferAddr(session, &buf, &cpu, 0);
            const MUINT32 words = static_cast<MUINT32>(state.range(0));
            BrdgChunkList chunks{};
            chunks.m_uiCount = 1;
            chunks.m_aoChunks[0] = BrdgChunk{0, words * 4, 0, 0};
            for (auto _ : state) {
                // Steps-over packets of two words: commands the engine reads.
                MUINT32* p = static_cast<MUINT32*>(cpu) + 2;
                for (MUINT32 i = 0; i + 1 < words; i += 2) {
                    p[i] = 0x45454524;
                    p[i + 1] = i;
                }
                r->ExecuteDma(session, &buf, &cpu, 8 + words * 4 + 8, 0, &chunks);
                if (!WaitFirst(dev->m_poTagRecord, dev, dev->m_poTagRecord->m_oFirst.m_ullEmitted, MFALSE)) {
                    state.SkipWithError("tag not reached");
                    break;
                }
            }
            state.SetItemsProcessed(state.iterations());
            r->ReleaseBmBuffer(&buf, &cpu);
            r->CloseSession(session);
        }
        delete r;
        delete os;
    }
    tb::SimClock::Instance().Reset();
    GlobalAllocator::Release();
}
BENCHMARK(BM_DirectRequesterSubmit)->Arg(16)->Arg(256);

}  // namespace
