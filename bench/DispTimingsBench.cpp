// Timings computed per second for each timing standard of the display library.
#include <benchmark/benchmark.h>

#include "Linux/lib/Disp/DispTimings.h"

namespace {

// Collects the mode ids of one timing source before the clock starts, then computes their timings
// in rotation. The count passed in is the number of indices tried, not of ids found, and at most
// 64 ids are kept: with 86 indices the walk ends early once the array is full.
void Run(benchmark::State& state, MUINT32 uiSource, MUINT32 uiCount) {
    DispModeId ids[64];
    MUINT32 n = 0;
    for (MUINT32 i = 0; n < 64 && i < uiCount; ++i)
        if (LL_EnumModeId(nullptr, uiSource, i, &ids[n])) ++n;
    MUINT32 k = 0;
    DispModeTiming t;
    for (auto _ : state) {
        benchmark::DoNotOptimize(LL_GetModeTiming(nullptr, ids[k], &t, nullptr));
        benchmark::DoNotOptimize(t);
        // Wraps over the ids found; n must be at least 1.
        k = (k + 1) % n;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_DispTimingDmt(benchmark::State& s) { Run(s, DISP_SRC_DMT, 86); }
void BM_DispTimingCea(benchmark::State& s) { Run(s, DISP_SRC_CEA, 23); }
void BM_DispTimingSdi(benchmark::State& s) { Run(s, DISP_SRC_SDI, 22); }
void BM_DispTimingTv(benchmark::State& s) { Run(s, DISP_SRC_TV, 2); }
void BM_DispTimingCvt(benchmark::State& s) { Run(s, DISP_SRC_CVT, 64); }
void BM_DispTimingCvtRb(benchmark::State& s) { Run(s, DISP_SRC_CVT_RB, 64); }
void BM_DispTimingGtf(benchmark::State& s) { Run(s, DISP_SRC_GTF, 64); }

void BM_DispFindModeId(benchmark::State& state) {
    DispModeTiming t;
    // Computed once outside the loop, so that only the lookup is timed.
    LL_ComputeCvtTiming(&t, 1600, 900, 75, 0);
    DispModeId id = 0;
    for (auto _ : state) benchmark::DoNotOptimize(LL_FindModeId(nullptr, &t, &id));
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_DispTimingDmt);
BENCHMARK(BM_DispTimingCea);
BENCHMARK(BM_DispTimingSdi);
BENCHMARK(BM_DispTimingTv);
BENCHMARK(BM_DispTimingCvt);
BENCHMARK(BM_DispTimingCvtRb);
BENCHMARK(BM_DispTimingGtf);
BENCHMARK(BM_DispFindModeId);
