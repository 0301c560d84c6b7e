// GLSL programs through a context beside OSMesa in one run: glLinkProgram of
// the real shader pairs (Mesa's shader cache off, the shaders compiled once
// before), and the built-in and user uniform uploads at draw time: a draw
// with nothing changed, a draw after each change of the model-view matrix
// under a program reading its inverses, and a draw after glUniform4fv of
// changed or unchanged values. Each row reports items (links or draws) per
// second.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Common/ICD/GL/API/GLEntryPoints.h"
#include "Common/ICD/GLSLCompiler/Include/ShaderLang.h"
#include "bench/GLBenchContext.h"
#include "bench/MesaReference.h"
#include "bench/RealShaderPairs.h"

namespace {

// One of our contexts current on the calling thread, on the headless link
// brought up once for the process, with the compiler started.
struct OurSide {
    OurSide() {
        BenchHeadlessGL();
        ready = ShBuildBuiltInTables() && ShStartup();
        context = tb::ICDCreateContext(tb::kFormatDoubleD24S8);
        ready = ready && context != nullptr && tb::ICDMakeCurrent(context, 64, 48);
    }
    ~OurSide() {
        tb::ICDMakeCurrent(nullptr, 0, 0);
        tb::ICDDeleteContext(context);
    }
    GLContext* context;
    bool ready;
};

// An OSMesa context of its own, current on the calling thread (made after
// the reference set-up has turned Mesa's shader cache off).
struct MesaSide {
    MesaSide() : pixels(64 * 48 * 4) {
        bench::MesaContextReady();
        context = OSMesaCreateContextExt(OSMESA_RGBA, 24, 8, 0, nullptr);
        ready = context != nullptr && OSMesaMakeCurrent(context, pixels.data(), GL_UNSIGNED_BYTE, 64, 48);
    }
    ~MesaSide() {
        OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
        if (context != nullptr) OSMesaDestroyContext(context);
    }
    std::vector<unsigned char> pixels;
    OSMesaContext context;
    bool ready;
};

// The GL functions of one side.
struct Procs {
    GLuint (*createShader)(GLenum);
    void (*shaderSource)(GLuint, GLsizei, const GLchar* const*, const GLint*);
    void (*compileShader)(GLuint);
    GLuint (*createProgram)();
    void (*attachShader)(GLuint, GLuint);
    void (*linkProgram)(GLuint);
    void (*getProgramiv)(GLuint, GLenum, GLint*);
    void (*useProgram)(GLuint);
    GLint (*getUniformLocation)(GLuint, const GLchar*);
    void (*uniform4fv)(GLint, GLsizei, const GLfloat*);
    void (*matrixMode)(GLenum);
    void (*loadMatrixf)(const GLfloat*);
    void (*begin)(GLenum);
    void (*vertex3f)(GLfloat, GLfloat, GLfloat);
    void (*end)();
    void (*deleteProgram)(GLuint);
    void (*deleteShader)(GLuint);
};

Procs OurProcs() {
    namespace E = GLEntry;
    return {E::glCreateShader,  E::glShaderSource, E::glCompileShader, E::glCreateProgram,      E::glAttachShader,
            E::glLinkProgram,   E::glGetProgramiv, E::glUseProgram,    E::glGetUniformLocation, E::glUniform4fv,
            E::glMatrixMode,    E::glLoadMatrixf,  E::glBegin,         E::glVertex3f,           E::glEnd,
            E::glDeleteProgram, E::glDeleteShader};
}

template <class F>
void Mesa(F* pfn, const char* pszName) {
    *pfn = bench::MesaEntry<F>(pszName);
}
Procs MesaProcs() {
    Procs p{};
    Mesa(&p.createShader, "glCreateShader");
    Mesa(&p.shaderSource, "glShaderSource");
    Mesa(&p.compileShader, "glCompileShader");
    Mesa(&p.createProgram, "glCreateProgram");
    Mesa(&p.attachShader, "glAttachShader");
    Mesa(&p.linkProgram, "glLinkProgram");
    Mesa(&p.getProgramiv, "glGetProgramiv");
    Mesa(&p.useProgram, "glUseProgram");
    Mesa(&p.getUniformLocation, "glGetUniformLocation");
    Mesa(&p.uniform4fv, "glUniform4fv");
    Mesa(&p.matrixMode, "glMatrixMode");
    Mesa(&p.loadMatrixf, "glLoadMatrixf");
    Mesa(&p.begin, "glBegin");
    Mesa(&p.vertex3f, "glVertex3f");
    Mesa(&p.end, "glEnd");
    Mesa(&p.deleteProgram, "glDeleteProgram");
    Mesa(&p.deleteShader, "glDeleteShader");
    return p;
}

// A program of the two texts with both shaders compiled; linked once (0
// when the side has no context or the link fails).
struct Program {
    Program(const Procs& p, const char* pszVertex, const char* pszFragment) : procs(p) {
        shaders[0] = p.createShader(GL_VERTEX_SHADER);
        shaders[1] = p.createShader(GL_FRAGMENT_SHADER);
        p.shaderSource(shaders[0], 1, &pszVertex, nullptr);
        p.shaderSource(shaders[1], 1, &pszFragment, nullptr);
        name = p.createProgram();
        for (GLuint s : shaders) {
            p.compileShader(s);
            p.attachShader(name, s);
        }
        linked = Link();
    }
    ~Program() {
        procs.useProgram(0);
        procs.deleteProgram(name);
        for (GLuint s : shaders) procs.deleteShader(s);
    }
    bool Link() const {
        procs.linkProgram(name);
        GLint iStatus = GL_FALSE;
        procs.getProgramiv(name, GL_LINK_STATUS, &iStatus);
        return iStatus == GL_TRUE;
    }
    const Procs& procs;
    GLuint shaders[2];
    GLuint name;
    bool linked;
};

// A point outside the viewport: the draw costs its validation, its uploads
// and its submission only.
void DrawPoint(const Procs& p) {
    p.begin(GL_POINTS);
    p.vertex3f(10.0f, 10.0f, 0.0f);
    p.end();
}

template <class Side>
void Link(benchmark::State& state, Procs p, bench::RealShaderPair pair) {
    Side side;
    if (!side.ready) return state.SkipWithError("no context");
    Program program(p, pair.vertex, pair.fragment);
    if (!program.linked) return state.SkipWithError("the pair does not link");
    for (auto _ : state) benchmark::DoNotOptimize(program.Link());
    state.SetItemsProcessed(state.iterations());
}

// A program reading the model-view matrix's inverses and a vec4 uniform.
constexpr char kInverseVertexShader[] = R"(#version 110
uniform vec4 tint;
varying vec4 colour;
void main()
{
    vec4 eye = gl_ModelViewMatrix * gl_Vertex;
    vec3 n = gl_NormalMatrix * gl_Normal;
    vec4 back = gl_ModelViewMatrixInverse * eye;
    vec4 clip = gl_ModelViewProjectionMatrixInverseTranspose * back;
    colour = tint * vec4(n, 1.0) + 0.001 * (gl_ModelViewMatrixInverseTranspose * clip);
    gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;
}
)";
constexpr char kColourFragmentShader[] = R"(#version 110
varying vec4 colour;
void main()
{
    gl_FragColor = colour;
}
)";

enum class Change { Nothing, ModelView, UniformChanged, UniformSame };

// Draws under the inverse-reading program, with one kind of change before each.
template <class Side>
void DrawAfter(benchmark::State& state, Procs p, Change eChange) {
    Side side;
    if (!side.ready) return state.SkipWithError("no context");
    Program program(p, kInverseVertexShader, kColourFragmentShader);
    if (!program.linked) return state.SkipWithError("the program does not link");
    p.useProgram(program.name);
    const GLint iTint = p.getUniformLocation(program.name, "tint");
    if (iTint < 0) return state.SkipWithError("no tint uniform");
    GLfloat afMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    GLfloat afTint[4] = {0.5f, 0.25f, 0.75f, 1.0f};
    p.matrixMode(GL_MODELVIEW);
    p.loadMatrixf(afMatrix);
    p.uniform4fv(iTint, 1, afTint);
    DrawPoint(p);
    MUINT32 uiStep = 0;
    for (auto _ : state) {
        uiStep = (uiStep + 1) & 0xFF;
        switch (eChange) {
        case Change::Nothing: break;
        case Change::ModelView:
            afMatrix[12] = 0.001f * static_cast<GLfloat>(uiStep);
            p.loadMatrixf(afMatrix);
            break;
        case Change::UniformChanged:
            afTint[0] = 0.001f * static_cast<GLfloat>(uiStep);
            p.uniform4fv(iTint, 1, afTint);
            break;
        case Change::UniformSame: p.uniform4fv(iTint, 1, afTint); break;
        }
        DrawPoint(p);
    }
    state.SetItemsProcessed(state.iterations());
}

const bool s_registered = [] {
    for (const bench::RealShaderPair& pair : bench::kRealShaderPairs) {
        const std::string name = std::string("GlslLinkProgram/") + pair.name;
        benchmark::RegisterBenchmark((name + "/ours").c_str(), Link<OurSide>, OurProcs(), pair);
        benchmark::RegisterBenchmark((name + "/mesa").c_str(), Link<MesaSide>, MesaProcs(), pair);
    }
    const std::pair<const char*, Change> draws[] = {
        {"NothingChanged", Change::Nothing},
        {"ModelViewChanged", Change::ModelView},
        {"Uniform4fvChanged", Change::UniformChanged},
        {"Uniform4fvUnchanged", Change::UniformSame},
    };
    for (const auto& [pszName, eChange] : draws) {
        const std::string name = std::string("GlslDrawUpload/") + pszName;
        benchmark::RegisterBenchmark((name + "/ours").c_str(), DrawAfter<OurSide>, OurProcs(), eChange);
        benchmark::RegisterBenchmark((name + "/mesa").c_str(), DrawAfter<MesaSide>, MesaProcs(), eChange);
    }
    return true;
}();

}  // namespace
