// Linking a shader pair's hardware programs: copying the vertex set, merging
// the pixel set into it (ordering, fusion, normalisation, link slots) and
// optimising every program after the link (copy propagation, move folding,
// reordering, 15 iterations), on realistic sets of 2 to 8 programs of about
// 200 words. Beside it, Mesa's glLinkProgram of a GLSL vertex and fragment
// pair through OSMesa in the same run. Each benchmark reports links per
// second.
#include <benchmark/benchmark.h>

#include <random>

#include "bench/MesaReference.h"
#include "core/runtime/GlobalAllocator.h"
#include "testbed/glsl/RealShaders.h"
#include "testbed/shaderunit/ProgramGen.h"

namespace {

using namespace shadertest;

constexpr MUINT32 kPostLinkOption = 0xF3;

void OurLink(benchmark::State& state, int nVertex, int nPixel) {
    GlobalAllocator::Acquire();
    {
        std::mt19937 rng(42);
        OwnedSet vertex, pixel;
        LinkedSets(rng, vertex.set, pixel.set, nVertex, nPixel, 200);
        MUINT32 words = 0;
        for (MUINT32 i = 0; i < vertex->m_usCount; ++i) words += vertex->m_pPrograms[i].m_uiWordCount;
        for (MUINT32 i = 0; i < pixel->m_usCount; ++i) words += pixel->m_pPrograms[i].m_uiWordCount;
        HwProgramSet work = {};
        work.Init(nullptr, 0);
        work.CopyFrom(vertex.set);
        const MUINT32 r = work.Merge(&pixel.set);
        const MUINT32 merged = work.m_usCount;
        work.Clear();
        if (r != 0) {
            state.SkipWithError("the generated pair does not link");
        } else {
            for (auto _ : state) {
                work.CopyFrom(vertex.set);
                benchmark::DoNotOptimize(work.Merge(&pixel.set));
                work.UpdatePrograms(kPostLinkOption);
                work.Clear();
            }
            state.counters["programs"] = static_cast<double>(nVertex + nPixel);
            state.counters["merged"] = static_cast<double>(merged);
            state.counters["words"] = static_cast<double>(words);
            state.counters["links/s"] =
                benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
        }
    }
    GlobalAllocator::Release();
}

// Mesa relinks one program of the lighting vertex shader and the
// post-processing fragment shader.
void MesaLink(benchmark::State& state) {
    bench::MesaRelinkLoop(state, glsl_api_test::kLightingVertexShader, glsl_api_test::kPostProcessFragmentShader);
}

const bool s_registered = [] {
    const int sizes[][2] = {{1, 1}, {2, 2}, {4, 4}};
    for (const auto& s : sizes) {
        const std::string name = "HwProgramLink/ours/" + std::to_string(s[0]) + "+" + std::to_string(s[1]);
        benchmark::RegisterBenchmark(name.c_str(), OurLink, s[0], s[1])->Unit(benchmark::kMicrosecond);
    }
    benchmark::RegisterBenchmark("HwProgramLink/mesa/lighting+postprocess", MesaLink)->Unit(benchmark::kMicrosecond);
    return true;
}();

}  // namespace
