// ARB program translation: our translator against Debian's Mesa through
// OSMesa's glProgramStringARB, on the same texts, side by side: the accepted
// programs of piglit's assembler corpus and the programs of its execution
// tests. Each figure is the time per program; our GLSL compile of the
// translator's output is reported beside ours as a counter.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <chrono>
#include <string>
#include <vector>

#define GL_GLEXT_PROTOTYPES 1
#include <GL/osmesa.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include "Common/ICD/ArbTranslator/ArbTranslator.h"
#include "Common/ICD/GLSLCompiler/Include/ShaderLang.h"
#include "core/runtime/GlobalAllocator.h"
#include "testbed/glsl/ArbCorpus.h"

namespace {

struct Program {
    std::string text;
    bool vertex;
};

// The programs of one set that both translators accept.
std::vector<Program> ProgramSet(bool corpus) {
    std::vector<Program> out;
    if (corpus) {
        for (const arbtest::CorpusFile& f : arbtest::AssemblerCorpus()) {
            if (!f.expectFail) out.push_back({f.text, f.vertex});
        }
    } else {
        for (const arbtest::ExecutionProgram& p : arbtest::ExecutionPrograms()) {
            // Execution programs carry no expected-failure flag, so the excluded ones are picked
            // out by file name.
            if (p.file.find("big-param") == std::string::npos) out.push_back({p.text, p.vertex});
        }
    }
    return out;
}

// The rate counter multiplies the program count by the iterations and divides by the elapsed time;
// kInvert turns that into seconds per program. With 200 programs, 10 iterations and 1 second, the
// rate is 2000 per second and the figure 0.0005 seconds.
void PerProgram(benchmark::State& state, size_t programs) {
    state.counters["programs"] = static_cast<double>(programs);
    state.counters["per_program"] = benchmark::Counter(
        static_cast<double>(programs), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// ---- ours

void OurTranslate(benchmark::State& state, bool corpus) {
    // Acquired before the first translator is created and released after the last one is deleted;
    // keep both loops between the two calls.
    GlobalAllocator::Acquire();
    const std::vector<Program> programs = ProgramSet(corpus);
    const MUINT32 extensions = kArbProgramExtensions;
    // Our compile of every translated text, once, outside the timed loop.
    double compileSeconds = 0;
    // If either start-up call fails, the compile pass is skipped and its counter reads 0, while
    // the translation is still timed. The benchmark library may call this function several times
    // to settle the iteration count, and each call repeats this pass.
    if (ShBuildBuiltInTables() && ShStartup()) {
        for (const Program& p : programs) {
            IArbTranslator* t = p.vertex ? CreateArbVertexTranslator(&kArbVertexProgramLimits, &extensions)
                                         : CreateArbFragmentTranslator(&kArbFragmentProgramLimits, &extensions);
            t->Translate(p.text.c_str(), static_cast<MINT32>(p.text.size()));
            // The lines are joined into a string of our own, so the text outlives the translator
            // deleted just below.
            std::string source;
            for (const char* line : t->GetSourceStrings()) source += line;
            delete t;
            ShHandle h = ShCreateCompiler(p.vertex ? LanguageVertex : LanguageFragment, 4);
            const char* strings[] = {source.c_str()};
            // The clock covers the compile call alone; creating and deleting the compiler stay
            // outside it.
            const auto start = std::chrono::steady_clock::now();
            ShCompileShader(h, strings, 1, 0, &kDefaultBuiltInResource, 0);
            compileSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            ShDeleteHandle(h);
        }
    }
    for (auto _ : state) {
        for (const Program& p : programs) {
            // Each program gets a fresh translator, so its creation and deletion are part of the
            // measured time.
            IArbTranslator* t = p.vertex ? CreateArbVertexTranslator(&kArbVertexProgramLimits, &extensions)
                                         : CreateArbFragmentTranslator(&kArbFragmentProgramLimits, &extensions);
            benchmark::DoNotOptimize(t->Translate(p.text.c_str(), static_cast<MINT32>(p.text.size())));
            delete t;
        }
    }
    PerProgram(state, programs.size());
    // Mean microseconds per program: 0.05 seconds over 200 programs gives 250. The empty set is
    // handled apart to avoid dividing by zero.
    state.counters["our_glsl_compile_us"] = programs.empty() ? 0 : compileSeconds * 1e6 / programs.size();
    GlobalAllocator::Release();
}

// ---- Mesa through OSMesa

bool MesaContextReady() {
    // The static initialiser runs once, so both Mesa benchmarks share one context, and a failure
    // is remembered as well.
    static const bool s_ready = [] {
        // Set ahead of context creation so that Mesa finds it in the environment. With the shader
        // cache on, repeated texts could be answered from stored results instead of being
        // translated.
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
        OSMesaContext ctx = OSMesaCreateContextExt(OSMESA_RGBA, 24, 0, 0, nullptr);
        // OSMesa draws into memory the caller owns, so the buffer is static to outlive this lambda
        // while the context stays current. It holds 16 by 16 pixels of four bytes, 1024 in all.
        static unsigned char s_pixels[16 * 16 * 4];
        return ctx != nullptr && OSMesaMakeCurrent(ctx, s_pixels, GL_UNSIGNED_BYTE, 16, 16);
    }();
    return s_ready;
}

void MesaProgramString(benchmark::State& state, bool corpus) {
    if (!MesaContextReady()) {
        state.SkipWithError("no OSMesa context");
        return;
    }
    auto genPrograms = reinterpret_cast<PFNGLGENPROGRAMSARBPROC>(OSMesaGetProcAddress("glGenProgramsARB"));
    auto bindProgram = reinterpret_cast<PFNGLBINDPROGRAMARBPROC>(OSMesaGetProcAddress("glBindProgramARB"));
    auto programString = reinterpret_cast<PFNGLPROGRAMSTRINGARBPROC>(OSMesaGetProcAddress("glProgramStringARB"));
    auto deletePrograms = reinterpret_cast<PFNGLDELETEPROGRAMSARBPROC>(OSMesaGetProcAddress("glDeleteProgramsARB"));
    // The entries are looked up at run time and may be absent; this check has to come before the
    // first call through them.
    if (genPrograms == nullptr || bindProgram == nullptr || programString == nullptr || deletePrograms == nullptr) {
        state.SkipWithError("OSMesa lacks the ARB program entries");
        return;
    }
    const std::vector<Program> programs = ProgramSet(corpus);
    // One program object per target stays bound throughout. Every load replaces the text of the
    // bound object, so the timed loop pays for no object creation or binding.
    GLuint ids[2];
    genPrograms(2, ids);
    bindProgram(GL_VERTEX_PROGRAM_ARB, ids[0]);
    bindProgram(GL_FRAGMENT_PROGRAM_ARB, ids[1]);
    for (auto _ : state) {
        for (const Program& p : programs) {
            programString(p.vertex ? GL_VERTEX_PROGRAM_ARB : GL_FRAGMENT_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB,
                          static_cast<GLsizei>(p.text.size()), p.text.c_str());
        }
        // The error state is read once per pass over the set, which spreads its cost across all
        // the programs.
        benchmark::DoNotOptimize(glGetError());
    }
    deletePrograms(2, ids);
    PerProgram(state, programs.size());
}

// The initialiser is run for its side effect: it registers the benchmarks during static
// initialisation, before main starts. Each set is registered for both translators, giving names
// such as ArbTranslate/ours/corpus and ArbTranslate/mesa/corpus, and the trailing argument reaches
// the benchmark function as its corpus parameter.
const bool s_registered = [] {
    for (const bool corpus : {true, false}) {
        const std::string set = corpus ? "corpus" : "execution_tests";
        benchmark::RegisterBenchmark(("ArbTranslate/ours/" + set).c_str(), OurTranslate, corpus)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("ArbTranslate/mesa/" + set).c_str(), MesaProgramString, corpus)
            ->Unit(benchmark::kMicrosecond);
    }
    return true;
}();

}  // namespace
