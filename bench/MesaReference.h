// Mesa through OSMesa, the reference of the compile and link benchmarks:
// one off-screen context for the whole run, made current on the benchmark
// thread, with Mesa's shader cache off so that every compile and link
// really runs.
#pragma once

#include <benchmark/benchmark.h>

#define GL_GLEXT_PROTOTYPES 1
#include <GL/osmesa.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <stdlib.h>

namespace bench {

inline bool MesaContextReady() {
    static const bool s_ready = [] {
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);  // before the context exists
        OSMesaContext ctx = OSMesaCreateContextExt(OSMESA_RGBA, 24, 0, 0, nullptr);
        static unsigned char s_pixels[16 * 16 * 4];
        return ctx != nullptr && OSMesaMakeCurrent(ctx, s_pixels, GL_UNSIGNED_BYTE, 16, 16);
    }();
    return s_ready;
}

// A GL 2.0 entry point of Mesa's, by name.
template <class Fn>
Fn MesaEntry(const char* pszName) {
    return reinterpret_cast<Fn>(OSMesaGetProcAddress(pszName));
}

// Runs the benchmark loop over body when Mesa compiled or linked the object
// (ok); otherwise skips the benchmark with Mesa's info log. True when it ran.
template <class GetLog, class Body>
bool RunOrSkip(benchmark::State& state, GLint ok, GetLog getLog, GLuint object, Body body) {
    if (ok != GL_TRUE) {
        static char s_log[4096];
        getLog(object, sizeof s_log, nullptr, s_log);
        state.SkipWithError(s_log);
        return false;
    }
    for (auto _ : state) body();
    return true;
}

}  // namespace bench
