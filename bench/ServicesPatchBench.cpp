// GlobalServices patching a 64 KiB command buffer for a second board: one
// patch per 16 bytes of command data, spread over the patch forms, each on
// the board's drawing buffer (no children are needed for that form).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Linux/lib/services/GlobalServices.h"
#include "core/mm/BrdgSurface.h"
#include "core/runtime/GlobalAllocator.h"

namespace {

constexpr MUINT32 kBufferBytes = 64 * 1024;
constexpr MUINT32 kAllocations = 64;

void BM_GlobalServicesPatch64KiB(benchmark::State& state) {
    GlobalAllocator::Acquire();
    {
        IServices* children[GlobalServices::kMaxDevices] = {};
        GlobalServices g(children, 2);
        std::vector<IServices::AllocationList> allocs(kAllocations);
        std::vector<MUINT8> buffer(kBufferBytes, 0);
        const MUINT32 patches = (kBufferBytes - 8) / 16;
        std::vector<IServices::PatchAllocationList> list(patches);
        constexpr MUINT32 kTypes[] = {15, 19, 20, 23, 45, 46, 47, 61, 99};
        for (MUINT32 p = 0; p < patches; ++p)
            list[p] = {IServices::kPatchDrawingBuffer, kTypes[p % 9], 0, p, p * 16, 0};
        for (auto _ : state) {
            g.PatchCmdBuff(kBufferBytes, kAllocations, patches, buffer.data(), allocs.data(), list.data(), nullptr, 1);
            benchmark::DoNotOptimize(buffer.data());
        }
        state.SetBytesProcessed(int64_t(state.iterations()) * kBufferBytes);
        state.counters["patches"] = patches;
    }
    GlobalAllocator::Release();
}
BENCHMARK(BM_GlobalServicesPatch64KiB);

}  // namespace
