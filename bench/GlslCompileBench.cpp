// GLSL compile time: our compiler (front end and back end, object code as the
// GL side asks for it) through ShCompileShader against Debian's
// Mesa through OSMesa's glCompileShader, on the same shaders, side by side.
// Each benchmark reports microseconds per compile; Mesa's shader cache is off
// so that every compile really parses and checks the text.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/MesaReference.h"
#include "core/runtime/GlobalAllocator.h"
#include "Common/ICD/GLSLCompiler/Include/ShaderLang.h"
#include "tests/glslapi/RealShaders.h"

namespace {

// A few lines: the typical transform-and-texture vertex shader.
const char kSmallVertexShader[] = R"(#version 110
uniform mat4 modelView;
uniform mat4 projection;
attribute vec4 position;
attribute vec2 texCoord;
varying vec2 uv;
void main()
{
    uv = texCoord;
    gl_Position = projection * (modelView * position);
}
)";

// One helper function of the large shader; its number makes names unique and
// varies the constructs, so the text is not one block repeated.
void AppendHelper(std::string& s, int i) {
    const std::string n = std::to_string(i);
    const std::string prev = i > 0 ? "helper" + std::to_string(i - 1) + "(p * 0.5, q.yx, k - 1)" : "vec4(q, p.xy)";
    s += "// Helper " + n + ": a mix of vector math, control flow and built-ins.\n";
    s += "vec4 helper" + n + "(in vec3 p, in vec2 q, in int k)\n{\n";
    s += "    vec4 acc = vec4(0.0);\n";
    s += "    float w = float(k) * 0.25 + " + n + ".0;\n";
    switch (i % 4) {
    case 0:
        s += "    for (int j = 0; j < 4; ++j) {\n";
        s += "        acc += vec4(p * float(j), w) * weights[j];\n";
        s += "        if (acc.x > 10.0)\n            break;\n";
        s += "    }\n";
        break;
    case 1:
        s += "    mat3 m = mat3(p, p.yzx, p.zxy);\n";
        s += "    vec3 r = m * normalize(p + vec3(0.001));\n";
        s += "    acc.xyz = reflect(r, normalize(vec3(q, 1.0)));\n";
        s += "    acc.w = dot(r, r) > 0.5 ? length(r) : sqrt(abs(w));\n";
        break;
    case 2:
        s += "    Material m = materials[k > 0 ? 1 : 0];\n";
        s += "    acc = m.color * clamp(dot(p, m.normal), 0.0, 1.0);\n";
        s += "    acc.rgb += pow(max(m.shine, 0.0), 2.0) * vec3(q.x, q.y, w);\n";
        s += "    if (any(lessThan(acc, vec4(0.0))))\n        acc = abs(acc);\n";
        break;
    default:
        s += "    float t = fract(sin(dot(q, vec2(12.9898, 78.233))) * 43758.5453);\n";
        s += "    int n = 0;\n";
        s += "    while (n < 3 && t < 0.9) {\n";
        s += "        t = t * 1.5 + 0.05;\n";
        s += "        n++;\n";
        s += "    }\n";
        s += "    acc = mix(vec4(t), texture2D(tex, q * t), smoothstep(0.0, 1.0, t));\n";
        break;
    }
    s += "    vec4 inner = k > 0 ? " + prev + " : vec4(w);\n";
    s += "    acc = acc * 0.75 + inner * 0.25;\n";
    s += "    acc.xy = vec2(acc.x * cos(w) - acc.y * sin(w), acc.x * sin(w) + acc.y * cos(w));\n";
    s += "    return max(acc, vec4(-1.0e4)) + vec4(step(0.5, w), 0.0, 0.0, 0.0);\n";
    s += "}\n\n";
}

// A fragment shader of about a thousand lines, written out at start-up.
const std::string& LargeFragmentShader() {
    static const std::string s_text = [] {
        std::string s =
            "#version 110\n"
            "// A large generated fragment shader: many small helpers called in a chain.\n"
            "struct Material {\n    vec4 color;\n    vec3 normal;\n    float shine;\n};\n"
            "uniform Material materials[2];\n"
            "uniform vec4 weights[4];\n"
            "uniform sampler2D tex;\n"
            "varying vec3 position;\n"
            "varying vec2 uv;\n\n";
        const int kHelpers = 62;
        for (int i = 0; i < kHelpers; ++i) AppendHelper(s, i);
        s += "void main()\n{\n    vec4 c = vec4(0.0);\n";
        for (int i = 0; i < kHelpers; i += 4)
            s += "    c += helper" + std::to_string(i) + "(position, uv, " + std::to_string(i % 3) + ");\n";
        s += "    gl_FragColor = c / " + std::to_string((kHelpers + 3) / 4) + ".0;\n}\n";
        return s;
    }();
    return s_text;
}

struct TBenchShader {
    const char* name;
    bool vertex;
    const char* text;
};

std::vector<TBenchShader> Shaders() {
    return {
        {"small", true, kSmallVertexShader},
        {"lighting", true, glsl_api_test::kLightingVertexShader},
        {"skinning", true, glsl_api_test::kSkinningVertexShader},
        {"postprocess", false, glsl_api_test::kPostProcessFragmentShader},
        {"large", false, LargeFragmentShader().c_str()},
    };
}

size_t LineCount(const char* pszText) {
    size_t n = 0;
    for (const char* p = pszText; *p != '\0'; ++p) n += *p == '\n';
    return n;
}

// One iteration is one compile, so the time columns (in microseconds) are the
// time per compile; the line count says how big the shader is.
void ReportPerCompile(benchmark::State& state, const TBenchShader& shader) {
    state.counters["lines"] = static_cast<double>(LineCount(shader.text));
}

// ---- ours

void OurCompile(benchmark::State& state, const TBenchShader& shader) {
    GlobalAllocator::Acquire();
    if (!ShStartup() || !ShBuildBuiltInTables()) {
        state.SkipWithError("the compiler could not start");
        GlobalAllocator::Release();
        return;
    }
    ShHandle h = ShCreateCompiler(shader.vertex ? LanguageVertex : LanguageFragment, 4);
    const char* const strings[] = {shader.text};
    if (h == nullptr || ShCompileShader(h, strings, 1, 1, &kDefaultBuiltInResource, 0) != 1) {
        state.SkipWithError(h == nullptr ? "no compiler handle" : ShGetInfoLogText(h));
    } else {
        for (auto _ : state) {
            benchmark::DoNotOptimize(ShCompileShader(h, strings, 1, 1, &kDefaultBuiltInResource, 0));
        }
        ReportPerCompile(state, shader);
    }
    if (h != nullptr) ShDeleteHandle(h);
    GlobalAllocator::Release();
}

// ---- Mesa through OSMesa

using bench::MesaContextReady;

void MesaCompile(benchmark::State& state, const TBenchShader& shader) {
    if (!MesaContextReady()) {
        state.SkipWithError("no OSMesa context");
        return;
    }
    auto createShader = reinterpret_cast<PFNGLCREATESHADERPROC>(OSMesaGetProcAddress("glCreateShader"));
    auto shaderSource = reinterpret_cast<PFNGLSHADERSOURCEPROC>(OSMesaGetProcAddress("glShaderSource"));
    auto compileShader = reinterpret_cast<PFNGLCOMPILESHADERPROC>(OSMesaGetProcAddress("glCompileShader"));
    auto getShaderiv = reinterpret_cast<PFNGLGETSHADERIVPROC>(OSMesaGetProcAddress("glGetShaderiv"));
    auto getInfoLog = reinterpret_cast<PFNGLGETSHADERINFOLOGPROC>(OSMesaGetProcAddress("glGetShaderInfoLog"));
    auto deleteShader = reinterpret_cast<PFNGLDELETESHADERPROC>(OSMesaGetProcAddress("glDeleteShader"));
    if (createShader == nullptr || shaderSource == nullptr || compileShader == nullptr || getShaderiv == nullptr ||
        getInfoLog == nullptr || deleteShader == nullptr) {
        state.SkipWithError("OSMesa lacks the GL 2.0 shader entries");
        return;
    }
    const GLuint s = createShader(shader.vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
    const GLchar* strings[] = {shader.text};
    shaderSource(s, 1, strings, nullptr);
    compileShader(s);
    GLint ok = GL_FALSE;
    getShaderiv(s, GL_COMPILE_STATUS, &ok);
    const bool ran = bench::RunOrSkip(state, ok, getInfoLog, s, [&] {
        compileShader(s);
        getShaderiv(s, GL_COMPILE_STATUS, &ok);
        benchmark::DoNotOptimize(ok);
    });
    if (ran) ReportPerCompile(state, shader);
    deleteShader(s);
}

// Ours and Mesa's figure of each shader are registered next to each other.
const bool s_registered = [] {
    for (const TBenchShader& shader : Shaders()) {
        benchmark::RegisterBenchmark((std::string("GlslCompile/ours/") + shader.name).c_str(), OurCompile, shader)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((std::string("GlslCompile/mesa/") + shader.name).c_str(), MesaCompile, shader)
            ->Unit(benchmark::kMicrosecond);
    }
    return true;
}();

}  // namespace
