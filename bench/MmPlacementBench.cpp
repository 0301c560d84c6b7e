// Memory-manager placement: placements and releases per second for a mixed
// workload of 10,000 surfaces, and the cost of the heap's free-list search as
// the heap fills and fragments (the search walks the size-ordered free list
// from its start, so its cost follows the number of free blocks).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "core/mm/CoreSession.h"
#include "core/runtime/GlobalAllocator.h"
#include "core/mm/MmAllocation.h"
#include "core/mm/MmManager.h"
#include "core/mm/MmMemoryMap.h"
#include "core/mm/MmRegion.h"
#include "core/mm/MmSurfaceMapper.h"
#include "core/mm/MmTagCounter.h"
#include "testbed/board/SimBoard.h"
#include "testbed/shim/KernelShimStandIn.h"

namespace {

constexpr MUINT32 MiB = 1u << 20;

// A 1 GiB board whose 256 MiB window lies over the stand-in's sparse memory.
class BenchOs : public tb::SimBoardOsServices {
public:
    explicit BenchOs(tb::SimBoard& b) : tb::SimBoardOsServices(b) {}
    MUINT32 GetMemorySize() override { return 1024 * MiB; }
    MUINT32 GetWindowSize() override { return 256 * MiB; }
    void* GetBoardMemory() override { return tb::KernelBoardMemory(); }
};

struct BenchBoard {
    tb::SimBoard sim;
    BenchOs* os = nullptr;
    MmTagRecord tags;
    volatile MUINT32 counters[2] = {0xFFFFFFF0u, 0xFFFFFFF0u};
    CoreDevice device;
    CoreSession session;

    BenchBoard() {
        GlobalAllocator::Acquire();
        os = MNew<BenchOs>(sim);
        tags.m_oFirst.m_puiCounter = &counters[0];
        tags.m_oSecond.m_puiCounter = &counters[1];
        tags.m_uiWindowSize = os->GetWindowSize();
        device.m_poOs = os;
        device.m_poTagRecord = &tags;
        device.m_pvBoardMemory = static_cast<MUINT8*>(os->GetBoardMemory());
        session.m_poDevice = &device;
        session.BindMemoryMap();
        session.AttachMemoryManager();
    }
    ~BenchBoard() {
        session.DetachMemoryManager();
        delete os;
        GlobalAllocator::Release();
    }
};

struct SurfaceShape {
    MUINT32 size, pool, evictable;
};

std::vector<SurfaceShape> MixedWorkload(size_t n) {
    std::mt19937 rng(2024);
    std::vector<SurfaceShape> v(n);
    for (SurfaceShape& s : v) {
        const unsigned kind = rng() % 10;
        // Mostly small surfaces, some medium, a few large.
        s.size = kind < 6 ? 4096 * (1 + rng() % 8) : kind < 9 ? 65536 * (1 + rng() % 8) : MiB * (1 + rng() % 2);
        const MUINT32 pools[3] = {0, 5, 3};
        s.pool = pools[rng() % 3];
        if (s.pool == 3) s.size = 4096;  // the reserved low pool is small
        s.evictable = rng() % 4 == 0 ? 2 : 0;
    }
    return v;
}

void MmPlaceReleaseMixed(benchmark::State& state) {
    BenchBoard board;
    MmManager* mgr = board.session.m_poManager;
    if (mgr == nullptr) {
        state.SkipWithError("memory manager bring-up failed");
        return;
    }
    const std::vector<SurfaceShape> shapes = MixedWorkload(10000);
    std::vector<MmAllocation*> allocs;
    for (const SurfaceShape& s : shapes) {
        MmAllocation* a = MNew<MmAllocation>();
        a->m_uiSize = s.size;
        a->m_uiAlignment = 4096;
        a->m_uiPool = s.pool;
        a->m_uiType = 1;
        a->m_bEvictable = s.evictable;
        a->m_poDevice = &board.device;
        allocs.push_back(a);
    }
    std::vector<size_t> order(allocs.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    size_t placed = 0, operations = 0;
    for (auto _ : state) {
        for (MmAllocation* a : allocs) placed += mgr->Place(a);
        for (size_t i : order) {
            if (allocs[i]->m_poBlock != nullptr) mgr->Release(allocs[i]);
        }
        operations += 2 * allocs.size();
    }
    state.SetItemsProcessed(static_cast<int64_t>(operations));
    state.counters["placed_per_round"] =
        benchmark::Counter(static_cast<double>(placed) / static_cast<double>(state.iterations()));
    for (MmAllocation* a : allocs) delete a;
}
BENCHMARK(MmPlaceReleaseMixed)->Unit(benchmark::kMillisecond);

// A 256 MiB heap filled to range(0) percent with blocks of random size, every
// other one freed again; then the time of one allocation and its release.
// Releasing walks the size-ordered free list to insert the block; a request
// for the highest (or lowest) fitting block walks the whole list, as every
// evictable placement does.
void HeapSearch(benchmark::State& state, MUINT32 uiFlags) {
    GlobalAllocator::Acquire();
    MBOOL ok = 0;
    MmHeapRegion* heap = MNew<MmHeapRegion>(&ok, nullptr, MM_REGION_HAS_GPU, 0, nullptr, 256 * MiB, 4096);
    std::mt19937 rng(5);
    std::vector<MmBlock*> blocks;
    const MUINT64 target = MUINT64(256 * MiB) * static_cast<MUINT64>(state.range(0)) / 100;
    MUINT64 used = 0;
    while (used < target) {
        const MUINT32 size = 4096 * (1 + rng() % 16);
        MmBlock* b = heap->Allocate(size, 4096, 0, 0);
        if (b == nullptr) break;
        blocks.push_back(b);
        used += size;
    }
    MUINT32 freeBlocks = 0;
    for (size_t i = 0; i < blocks.size(); i += 2, ++freeBlocks) blocks[i]->Release();
    const MmHeapRequest request = {4096, 4096, 0, 0, uiFlags, 0};
    for (auto _ : state) {
        MmBlock* b = heap->Allocate(request);
        benchmark::DoNotOptimize(b);
        if (b != nullptr) b->Release();
    }
    state.counters["free_blocks"] = freeBlocks;
    for (size_t i = 1; i < blocks.size(); i += 2) blocks[i]->Release();
    delete heap;
    GlobalAllocator::Release();
}

void MmHeapFreeListSearch(benchmark::State& state) { HeapSearch(state, 0); }
void MmHeapFreeListSearchHighest(benchmark::State& state) { HeapSearch(state, MM_HEAP_HIGHEST); }
BENCHMARK(MmHeapFreeListSearch)->DenseRange(0, 90, 15);
BENCHMARK(MmHeapFreeListSearchHighest)->DenseRange(0, 90, 15);

}  // namespace
