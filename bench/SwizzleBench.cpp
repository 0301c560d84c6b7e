// Region copies between a tiled 4096 x 4096 32-bit surface and a linear
// buffer, side by side with memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "core/mm/MmDevice.h"
#include "core/mm/MmSurfaceAddressing.h"
#include "core/mm/MmSurfaceLayout.h"

namespace {

constexpr MUINT32 kSide = 4096;
// 4096 x 4096 x 4 is 67,108,864 bytes (64 MiB), counted once per copy in all three benchmarks, so
// their rates compare directly.
constexpr size_t kBytes = size_t(kSide) * kSide * 4;

// The device points at this object's own rec, so use it in place: a copy's device would still
// point at the first object's record.
struct Surfaces {
    MmManagerRecord rec;
    CoreDevice device;
    MmSurfaceLayout layout;
    std::vector<MUINT8> tiled, linear;
    explicit Surfaces(MUINT32 m) {
        rec.m_uiMemConfigType = m;
        device.m_poMmRecord = &rec;
        layout.Init(&device, 2, 0, 1, kSide, kSide, 1, 0, 0, 0);
        MmSurfaceAddressing a;
        a.Select(layout, &rec);
        // The size comes from the addressing selected for this memory type, not from kBytes.
        // Filling both buffers also touches their pages before timing starts.
        tiled.assign(a.UpperBound(0), 1);
        linear.assign(kBytes, 2);
    }
    // Direction 1 copies tiled to linear, 0 linear to tiled. The request only borrows the layout
    // and both buffers, so it must not outlive this object.
    MmSurfaceCopyRequest Request(MUINT32 dir) {
        MmSurfaceCopyRequest r;
        r.m_uiFlags = MM_COPY_WHOLE;
        r.m_poLayout = &layout;
        r.m_uiDirection = dir;
        r.m_pbLinear = linear.data();
        r.m_ullLinearBytes = linear.size();
        r.m_uiLinearPitch = kSide * 4;
        r.m_pbSurfaceMemory = tiled.data();
        r.m_ullSurfaceBytes = tiled.size();
        return r;
    }
};

// Argument: the memory-configuration type (0: two-dimensional tiles of
// 2 KiB, 2: of 4 KiB).
void TiledToLinear(benchmark::State& state) {
    Surfaces s(static_cast<MUINT32>(state.range(0)));
    for (auto _ : state) {
        // Built anew each pass, so nothing the call may change in the request carries over.
        MmSurfaceCopyRequest r = s.Request(1);
        benchmark::DoNotOptimize(CopySurfaceRegion(&s.device, &r));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBytes));
}

void LinearToTiled(benchmark::State& state) {
    Surfaces s(static_cast<MUINT32>(state.range(0)));
    for (auto _ : state) {
        MmSurfaceCopyRequest r = s.Request(0);
        benchmark::DoNotOptimize(CopySurfaceRegion(&s.device, &r));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBytes));
}

void MemcpySameBytes(benchmark::State& state) {
    std::vector<MUINT8> a(kBytes, 1), b(kBytes, 2);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), kBytes);
        // Makes the compiler treat the copied bytes as observed, so it can't drop the memcpy.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBytes));
}

}  // namespace

BENCHMARK(MemcpySameBytes)->Unit(benchmark::kMillisecond);
// Each Arg reaches the benchmark as state.range(0).
BENCHMARK(TiledToLinear)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(LinearToTiled)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);
