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

// Mesa's GL 2.0 shader and program entry points, looked up once.
struct MesaShaderEntries {
    PFNGLCREATESHADERPROC createShader = MesaEntry<PFNGLCREATESHADERPROC>("glCreateShader");
    PFNGLSHADERSOURCEPROC shaderSource = MesaEntry<PFNGLSHADERSOURCEPROC>("glShaderSource");
    PFNGLCOMPILESHADERPROC compileShader = MesaEntry<PFNGLCOMPILESHADERPROC>("glCompileShader");
    PFNGLGETSHADERIVPROC getShaderiv = MesaEntry<PFNGLGETSHADERIVPROC>("glGetShaderiv");
    PFNGLGETSHADERINFOLOGPROC getShaderInfoLog = MesaEntry<PFNGLGETSHADERINFOLOGPROC>("glGetShaderInfoLog");
    PFNGLDELETESHADERPROC deleteShader = MesaEntry<PFNGLDELETESHADERPROC>("glDeleteShader");
    PFNGLCREATEPROGRAMPROC createProgram = MesaEntry<PFNGLCREATEPROGRAMPROC>("glCreateProgram");
    PFNGLATTACHSHADERPROC attachShader = MesaEntry<PFNGLATTACHSHADERPROC>("glAttachShader");
    PFNGLLINKPROGRAMPROC linkProgram = MesaEntry<PFNGLLINKPROGRAMPROC>("glLinkProgram");
    PFNGLGETPROGRAMIVPROC getProgramiv = MesaEntry<PFNGLGETPROGRAMIVPROC>("glGetProgramiv");
    PFNGLGETPROGRAMINFOLOGPROC getProgramInfoLog = MesaEntry<PFNGLGETPROGRAMINFOLOGPROC>("glGetProgramInfoLog");
    PFNGLDELETEPROGRAMPROC deleteProgram = MesaEntry<PFNGLDELETEPROGRAMPROC>("glDeleteProgram");

    bool Complete() const {
        return createShader != nullptr && shaderSource != nullptr && compileShader != nullptr &&
               getShaderiv != nullptr && getShaderInfoLog != nullptr && deleteShader != nullptr &&
               createProgram != nullptr && attachShader != nullptr && linkProgram != nullptr &&
               getProgramiv != nullptr && getProgramInfoLog != nullptr && deleteProgram != nullptr;
    }
};

// True when Mesa's context is up and gl holds every entry; otherwise the
// benchmark is skipped with the reason.
inline bool MesaShadersOrSkip(benchmark::State& state, const MesaShaderEntries& gl) {
    if (!MesaContextReady()) {
        state.SkipWithError("no OSMesa context");
        return false;
    }
    if (!gl.Complete()) {
        state.SkipWithError("OSMesa lacks the GL 2.0 shader entries");
        return false;
    }
    return true;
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

// Mesa relinks one program of the vertex shader vs and the fragment shader fs
// in the benchmark loop, counting links per second.
inline void MesaRelinkLoop(benchmark::State& state, const GLchar* vs, const GLchar* fs) {
    const MesaShaderEntries gl;
    if (!MesaShadersOrSkip(state, gl)) return;
    const GLuint v = gl.createShader(GL_VERTEX_SHADER), f = gl.createShader(GL_FRAGMENT_SHADER);
    gl.shaderSource(v, 1, &vs, nullptr);
    gl.shaderSource(f, 1, &fs, nullptr);
    gl.compileShader(v);
    gl.compileShader(f);
    const GLuint program = gl.createProgram();
    gl.attachShader(program, v);
    gl.attachShader(program, f);
    gl.linkProgram(program);
    GLint ok = GL_FALSE;
    gl.getProgramiv(program, GL_LINK_STATUS, &ok);
    const bool ran = RunOrSkip(state, ok, gl.getProgramInfoLog, program, [&] {
        gl.linkProgram(program);
        gl.getProgramiv(program, GL_LINK_STATUS, &ok);
        benchmark::DoNotOptimize(ok);
    });
    if (ran)
        state.counters["links/s"] =
            benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    gl.deleteProgram(program);
    gl.deleteShader(v);
    gl.deleteShader(f);
}

}  // namespace bench
