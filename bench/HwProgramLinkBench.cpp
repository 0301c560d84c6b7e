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
#include "tests/glslapi/RealShaders.h"
#include "tests/shader_common/ProgramGen.h"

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
            state.counters["links/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
        }
    }
    GlobalAllocator::Release();
}

// Mesa relinks one program of the lighting vertex shader and the
// post-processing fragment shader.
void MesaLink(benchmark::State& state) {
    using namespace bench;
    if (!MesaContextReady()) {
        state.SkipWithError("no OSMesa context");
        return;
    }
    auto createShader = MesaEntry<PFNGLCREATESHADERPROC>("glCreateShader");
    auto shaderSource = MesaEntry<PFNGLSHADERSOURCEPROC>("glShaderSource");
    auto compileShader = MesaEntry<PFNGLCOMPILESHADERPROC>("glCompileShader");
    auto createProgram = MesaEntry<PFNGLCREATEPROGRAMPROC>("glCreateProgram");
    auto attachShader = MesaEntry<PFNGLATTACHSHADERPROC>("glAttachShader");
    auto linkProgram = MesaEntry<PFNGLLINKPROGRAMPROC>("glLinkProgram");
    auto getProgramiv = MesaEntry<PFNGLGETPROGRAMIVPROC>("glGetProgramiv");
    auto getInfoLog = MesaEntry<PFNGLGETPROGRAMINFOLOGPROC>("glGetProgramInfoLog");
    auto deleteProgram = MesaEntry<PFNGLDELETEPROGRAMPROC>("glDeleteProgram");
    auto deleteShader = MesaEntry<PFNGLDELETESHADERPROC>("glDeleteShader");
    if (createShader == nullptr || linkProgram == nullptr || getInfoLog == nullptr || deleteProgram == nullptr) {
        state.SkipWithError("OSMesa lacks the GL 2.0 program entries");
        return;
    }
    const GLchar* vs[] = {glsl_api_test::kLightingVertexShader};
    const GLchar* fs[] = {glsl_api_test::kPostProcessFragmentShader};
    const GLuint v = createShader(GL_VERTEX_SHADER), f = createShader(GL_FRAGMENT_SHADER);
    shaderSource(v, 1, vs, nullptr);
    shaderSource(f, 1, fs, nullptr);
    compileShader(v);
    compileShader(f);
    const GLuint program = createProgram();
    attachShader(program, v);
    attachShader(program, f);
    linkProgram(program);
    GLint ok = GL_FALSE;
    getProgramiv(program, GL_LINK_STATUS, &ok);
    const bool ran = RunOrSkip(state, ok, getInfoLog, program, [&] {
        linkProgram(program);
        getProgramiv(program, GL_LINK_STATUS, &ok);
        benchmark::DoNotOptimize(ok);
    });
    if (ran) state.counters["links/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    deleteProgram(program);
    deleteShader(v);
    deleteShader(f);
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
