// GLSL compile and link time: vertex and fragment shader pairs through our
// compiler (front end and back end, object code as the GL side asks for it,
// then the code and the attribute, uniform and varying lists read back, the
// varyings matched as the GL link matches them, and the code generator's
// sub-programs made from the object code as the link has the shader store
// make them) against Debian's Mesa through OSMesa's glCompileShader and
// glLinkProgram, on the same pairs, side by side. Each benchmark reports
// microseconds per pair; Mesa's shader cache is off so that every compile
// really parses and checks the text. Our figures carry the time of the
// translation into the back end's IR, of the optimisation passes (with the
// code they write) and of the code generation as counters. The code
// generator's own rows (object code to sub-programs, each step a counter)
// stand beside Mesa's glLinkProgram of the same pair.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "bench/MesaReference.h"
#include "bench/RealShaderPairs.h"
#include "testbed/glsl/ShaderTestSection.h"
#include "core/runtime/GlobalAllocator.h"
#include "Common/ICD/GLSLCompiler/Include/ShaderLang.h"
#include "Common/ICD/GLSLCompiler/Tolvan/BackEnd.h"
#include "shader/codegen/Emission.h"
#include "shader/codegen/Passes.h"
#include "shader/hw/HwProgram.h"
#include "shader/codegen/TextureUnits.h"
#include "shader/program/CompileSeams.h"
#include "shader/program/ProgramObject.h"
#include "shader/codegen/TokenReader.h"
#include "testbed/glsl/PiglitHarness.h"
#include "testbed/glsl/RealShaders.h"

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

// A vertex shader of the large fragment shader's varyings.
const char kLargePartnerVertexShader[] = R"(#version 110
varying vec3 position;
varying vec2 uv;
void main()
{
    position = gl_Vertex.xyz;
    uv = gl_MultiTexCoord0.xy;
    gl_Position = ftransform();
}
)";

// A fragment shader that reads what the small vertex shader writes.
const char kSmallPartnerFragmentShader[] = R"(#version 110
uniform sampler2D tex;
varying vec2 uv;
void main()
{
    gl_FragColor = texture2D(tex, uv);
}
)";

// A fragment shader of n dependent statements (about one instruction each),
// for the growth of the compile time with the program's size.
const std::string& StraightFragmentShader(int n) {
    static std::map<int, std::string> texts;
    std::string& s = texts[n];
    if (!s.empty()) return s;
    s = "#version 110\nuniform vec4 u[8];\nvarying vec2 uv;\nvoid main()\n{\n"
        "    vec4 a = vec4(uv, 0.0, 1.0);\n    vec4 b = a.yxwz;\n";
    for (int i = 0; i < n; ++i) {
        const std::string k = std::to_string(i % 8);
        s += i % 2 == 0 ? "    a = a * u[" + k + "] + b.wzyx;\n" : "    b = b * u[" + k + "] - a.yxwz;\n";
    }
    s += "    gl_FragColor = a + b;\n}\n";
    return s;
}

struct TBenchPair {
    const char* name;
    const char* vertex;
    const char* fragment;
};

// The three largest vertex and fragment shader pairs of piglit's GLSL 1.10
// execution tests (none when piglit is not installed). The two inline
// explosions are left out: their calls multiply into millions of inlined
// statements, which our compile refuses in its walk and which exhausts the
// memory of the reference.
struct PiglitPair {
    std::string name, vertex, fragment;
};
const std::vector<PiglitPair>& LargestPiglitPairs() {
    static const std::vector<PiglitPair> pairs = [] {
        std::vector<PiglitPair> all;
        for (const std::string& dir : tb::PiglitGlsl110Directories())
            for (const std::string& file : tb::PiglitFilesBelow(dir)) {
                if (file.find("inline-explosion") != std::string::npos) continue;
                std::ifstream in(file);
                std::stringstream text;
                text << in.rdbuf();
                PiglitPair p{"piglit-" + file.substr(file.find_last_of('/') + 1),
                             tb::ShaderTestSection(text.str(), "vertex shader"),
                             tb::ShaderTestSection(text.str(), "fragment shader")};
                if (!p.vertex.empty() && !p.fragment.empty()) all.push_back(std::move(p));
            }
        std::sort(all.begin(), all.end(), [](const PiglitPair& a, const PiglitPair& b) {
            return a.vertex.size() + a.fragment.size() > b.vertex.size() + b.fragment.size();
        });
        if (all.size() > 3) all.resize(3);
        return all;
    }();
    return pairs;
}

std::vector<TBenchPair> Pairs() {
    std::vector<TBenchPair> pairs = {{"small", kSmallVertexShader, kSmallPartnerFragmentShader}};
    for (const bench::RealShaderPair& p : bench::kRealShaderPairs) pairs.push_back({p.name, p.vertex, p.fragment});
    const TBenchPair generated[] = {
        {"large", kLargePartnerVertexShader, LargeFragmentShader().c_str()},
        {"straight64", kSmallVertexShader, StraightFragmentShader(64).c_str()},
        {"straight256", kSmallVertexShader, StraightFragmentShader(256).c_str()},
        {"straight1024", kSmallVertexShader, StraightFragmentShader(1024).c_str()},
    };
    pairs.insert(pairs.end(), std::begin(generated), std::end(generated));
    for (const PiglitPair& p : LargestPiglitPairs())
        pairs.push_back({p.name.c_str(), p.vertex.c_str(), p.fragment.c_str()});
    return pairs;
}

size_t LineCount(const char* pszText) {
    size_t n = 0;
    for (const char* p = pszText; *p != '\0'; ++p) n += *p == '\n';
    return n;
}

// One iteration compiles and links one pair, so the time columns (in
// microseconds) are the time per pair; the line count says how big it is.
void ReportPerPair(benchmark::State& state, const TBenchPair& pair) {
    state.counters["lines"] = static_cast<double>(LineCount(pair.vertex) + LineCount(pair.fragment));
}

// ---- ours

typedef std::chrono::steady_clock Clock;

// The compiler the GL side makes, timing its back end: from the start of
// the back end to the translated program, and from there to the optimised
// program with its code.
class TimedCompiler : public BackEndCompiler {
public:
    TimedCompiler(EShLanguage language) : BackEndCompiler(language, BackEndEmitObjectCode) {}
    MBOOL compile(TTreeNode* pRoot) override {
        start = Clock::now();
        return BackEndCompiler::compile(pRoot);
    }
    double translation = 0;  // seconds, summed over compiles
    double passes = 0;

protected:
    bool inspectProgram(TreeToIrTranslator&, bool bOptimized) override {
        const Clock::time_point now = Clock::now();
        (bOptimized ? passes : translation) += std::chrono::duration<double>(now - start).count();
        start = now;
        return true;
    }

private:
    Clock::time_point start;
};

// Compiles one shader of the pair and reads back what the GL link reads.
bool CompileAndReadBack(ShHandle h, const char* pszText) {
    const char* const strings[] = {pszText};
    if (ShCompileShader(h, strings, 1, 1, &kDefaultBuiltInResource, 0) != 1) return false;
    MUINT32 uiBytes = 0;
    benchmark::DoNotOptimize(ShGetObjectCodeEntry(h, &uiBytes));
    benchmark::DoNotOptimize(ShGetAttributeMap(h));
    benchmark::DoNotOptimize(ShGetSymbolMapB(h));
    benchmark::DoNotOptimize(ShGetVaryingMap(h));
    benchmark::DoNotOptimize(ShGetOutputFlags(h));
    benchmark::DoNotOptimize(ShGetResourceCounts(h));
    return uiBytes != 0;
}

// The link's matching of the two lists: each fragment-shader varying found
// by a binary search of the vertex shader's list (sorted by name, byte by
// byte) and its type key compared.
bool MatchVaryings(ShHandle vertex, ShHandle fragment) {
    const auto* pVertex = static_cast<const TVaryingList*>(ShGetVaryingMap(vertex));
    const auto* pFragment = static_cast<const TVaryingList*>(ShGetVaryingMap(fragment));
    if (pVertex == nullptr || pFragment == nullptr) return false;
    for (MUINT32 i = 0; i < pFragment->count; ++i) {
        const VaryingExportRecord& f = pFragment->records[i];
        MUINT32 lo = 0, hi = pVertex->count;
        while (lo < hi) {
            const MUINT32 mid = (lo + hi) / 2;
            if (strcmp(pVertex->records[mid].name, f.name) < 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        if (lo == pVertex->count || strcmp(pVertex->records[lo].name, f.name) != 0 ||
            strcmp(pVertex->records[lo].typeKey, f.typeKey) != 0)
            return false;
    }
    return true;
}

// The code generation of one compiled shader as the GL link asks the shader
// store for it: object code to sub-programs (a second attempt when the first
// fails), serialised into a program object.
bool GenerateCode(ShHandle h, const TextureUnitKeyTable& keys) {
    MUINT32 uiBytes = 0;
    const MUINT32* pCode = ShGetObjectCodeEntry(h, &uiBytes);
    NotifierC* pProgram = nullptr;
    const MUINT32 r = ShaderCompiler::CompileTokenStream(uiBytes, pCode, nullptr, &keys, &pProgram, nullptr, nullptr);
    delete pProgram;
    return r == kCompileOk;
}

// The whole GLSL path of a pair: both shaders compiled to object code and
// read back, the varyings matched, and each shader's code generated.
void OurCompileAndLink(benchmark::State& state, const TBenchPair& pair) {
    GlobalAllocator::Acquire();
    if (!ShStartup() || !ShBuildBuiltInTables()) {
        state.SkipWithError("the compiler could not start");
        GlobalAllocator::Release();
        return;
    }
    TimedCompiler* pVertex = MNew<TimedCompiler>(LanguageVertex);
    TimedCompiler* pFragment = MNew<TimedCompiler>(LanguageFragment);
    ShHandle handles[2] = {static_cast<CompilerHandleBase*>(pVertex), static_cast<CompilerHandleBase*>(pFragment)};
    const TextureUnitKeyTable keys{};
    double codegen = 0;  // seconds, summed over the iterations
    const auto pass = [&] {
        if (!CompileAndReadBack(handles[0], pair.vertex) || !CompileAndReadBack(handles[1], pair.fragment) ||
            !MatchVaryings(handles[0], handles[1]))
            return false;
        const Clock::time_point start = Clock::now();
        const bool generated = GenerateCode(handles[0], keys) && GenerateCode(handles[1], keys);
        codegen += std::chrono::duration<double>(Clock::now() - start).count();
        return generated;
    };
    if (pVertex == nullptr || pFragment == nullptr) {
        state.SkipWithError("no compiler handle");
    } else if (!CompileAndReadBack(handles[0], pair.vertex) || !CompileAndReadBack(handles[1], pair.fragment)) {
        state.SkipWithError("the pair does not compile");
    } else if (!MatchVaryings(handles[0], handles[1])) {
        state.SkipWithError("a fragment varying has no vertex varying of its name and type");
    } else {
        // A pair the code generator refuses is timed up to its refusal.
        if (!GenerateCode(handles[0], keys) || !GenerateCode(handles[1], keys))
            state.SetLabel("the code generator refuses the pair");
        pVertex->translation = pVertex->passes = pFragment->translation = pFragment->passes = 0;
        codegen = 0;
        for (auto _ : state) benchmark::DoNotOptimize(pass());
        ReportPerPair(state, pair);
        const auto perPair = [](double seconds) {
            return benchmark::Counter(seconds * 1e6, benchmark::Counter::kAvgIterations);
        };
        state.counters["translate_us"] = perPair(pVertex->translation + pFragment->translation);
        state.counters["passes_us"] = perPair(pVertex->passes + pFragment->passes);
        state.counters["codegen_us"] = perPair(codegen);
    }
    for (ShHandle h : handles) {
        if (h != nullptr) ShDeleteHandle(h);
    }
    GlobalAllocator::Release();
}

// ---- Mesa through OSMesa

using bench::MesaContextReady;

void MesaCompileAndLink(benchmark::State& state, const TBenchPair& pair) {
    const bench::MesaShaderEntries gl;
    if (!bench::MesaShadersOrSkip(state, gl)) return;
    const GLuint vs = gl.createShader(GL_VERTEX_SHADER);
    const GLuint fs = gl.createShader(GL_FRAGMENT_SHADER);
    const GLchar* vertex[] = {pair.vertex};
    const GLchar* fragment[] = {pair.fragment};
    gl.shaderSource(vs, 1, vertex, nullptr);
    gl.shaderSource(fs, 1, fragment, nullptr);
    const GLuint program = gl.createProgram();
    gl.attachShader(program, vs);
    gl.attachShader(program, fs);
    GLint ok = GL_FALSE;
    const auto compileAndLink = [&] {
        gl.compileShader(vs);
        gl.compileShader(fs);
        gl.linkProgram(program);
        gl.getProgramiv(program, GL_LINK_STATUS, &ok);
    };
    compileAndLink();
    const bool ran = bench::RunOrSkip(state, ok, gl.getProgramInfoLog, program, [&] {
        compileAndLink();
        benchmark::DoNotOptimize(ok);
    });
    if (ran) ReportPerPair(state, pair);
    gl.deleteProgram(program);
    gl.deleteShader(vs);
    gl.deleteShader(fs);
}

// ---- the code generator's read of the object code

// Time spent in each step of the compile (the walk, every pass, the
// emission), summed over the iterations, with the emission's restarts.
class StepClock : public CodeGenPassWatch {
public:
    std::map<std::string, double> seconds;
    std::chrono::steady_clock::time_point last;
    uint64_t restarts = 0;
    void Start() { last = std::chrono::steady_clock::now(); }
    void OnStep(const char* pszStep, const PassContext& P, MUINT32 uiResult) override {
        const auto now = std::chrono::steady_clock::now();
        seconds[pszStep] += std::chrono::duration<double>(now - last).count();
        last = now;
        if (std::strcmp(pszStep, "EmitProgram") == 0) restarts += P.m_uiEmissionRestarts;
        if (uiResult == 0) failedStep = pszStep;
    }
    std::string failedStep;  // the step that failed a compile, if any
};

// Object code through the code generator as the shader store runs it: a read
// and a compile with option 2; when that answers nonzero, a reset, options 1,
// 2 and 3 (loops of known count counted at compile time) and once more.
struct StoreAttempts {
    CodeGenContext& ctx;
    const TextureUnitKeyTable& keys;
    StepClock* clock;
    uint64_t attempts = 0;
    uint64_t refused = 0;  // programs whose second attempt fails too
    MUINT32 answer = 0;    // the last program's

    bool Run(const std::vector<MUINT32>& code) {
        const PixelInputSettings settings{0, 0};
        for (int attempt = 0; attempt < 2; ++attempt) {
            // Reset keeps the sub-program list: the previous compile's go first.
            for (HwProgram*& p : ctx.m_vSubPrograms) HwProgram::Destroy(p);
            ctx.m_vSubPrograms.Clear();
            ctx.Reset();
            ctx.SetOption(CodeGenContext::kOptionCountFromRegister, 1);
            if (attempt == 1) {
                ctx.SetOption(CodeGenContext::kOptionRetry, 1);
                ctx.SetOption(CodeGenContext::kOptionStaticLoops, 1);
            }
            ++attempts;
            if (clock != nullptr) clock->Start();
            if (ctx.ReadTokenStream(static_cast<MUINT32>(code.size()), code.data(), &settings, &keys, nullptr,
                                    nullptr) == 0)
                return false;
            if (clock == nullptr) return true;
            answer = ctx.Compile();
            if (answer == 0) return true;
        }
        ++refused;
        return true;
    }
};

// One iteration reads the object code of both shaders of the pair into a
// reset code-generation context (declarations, constants, every record
// lowered into the block tree) and, with bCompile, compiles it as the store
// does (walk, the pass pipeline, the emission; each step's time per program
// is a counter); the compile of the GLSL happens once before.
void CodeGenPair(benchmark::State& state, const TBenchPair& pair, bool bCompile) {
    GlobalAllocator::Acquire();
    if (!ShStartup() || !ShBuildBuiltInTables()) {
        state.SkipWithError("the compiler could not start");
        GlobalAllocator::Release();
        return;
    }
    ShHandle handles[2] = {ShCreateCompiler(LanguageVertex, BackEndEmitObjectCode),
                           ShCreateCompiler(LanguageFragment, BackEndEmitObjectCode)};
    const char* texts[2] = {pair.vertex, pair.fragment};
    std::vector<MUINT32> code[2];
    bool ok = handles[0] != nullptr && handles[1] != nullptr;
    for (int k = 0; ok && k < 2; ++k) {
        ok = CompileAndReadBack(handles[k], texts[k]);
        MUINT32 uiBytes = 0;
        const MUINT32* p = ok ? ShGetObjectCodeEntry(handles[k], &uiBytes) : nullptr;
        if (p != nullptr) code[k].assign(p, p + uiBytes / 4);
        ok = ok && !code[k].empty();
    }
    CodeGenContext* ctx = ok ? MNew<CodeGenContext>() : nullptr;
    TextureUnitKeyTable keys{};
    StepClock clock;
    const CodeGenEmission oldEmission = SetCodeGenEmission(EmitProgram);
    if (ctx != nullptr && bCompile) ctx->m_pPassWatch = &clock;
    double words = 0, programs = 0;  // what the last iteration emitted for the pair
    const auto run = [&](StoreAttempts& a) {
        bool done = true;
        words = programs = 0;
        for (int k = 0; k < 2; ++k) {
            done = a.Run(code[k]) && done;
            for (const HwProgram* p : ctx->m_vSubPrograms) words += p->m_uiWordCount;
            programs += ctx->m_vSubPrograms.Size();
        }
        return done;
    };
    if (ctx == nullptr) {
        state.SkipWithError("the pair does not compile");
    } else if (StoreAttempts first{*ctx, keys, bCompile ? &clock : nullptr}; !run(first)) {
        state.SkipWithError("the object code does not read");
    } else {
        clock.seconds.clear();
        clock.restarts = 0;
        StoreAttempts timed{*ctx, keys, bCompile ? &clock : nullptr};
        for (auto _ : state) benchmark::DoNotOptimize(run(timed));
        ReportPerPair(state, pair);
        state.counters["words"] = static_cast<double>(code[0].size() + code[1].size());
        const double n = 2.0 * static_cast<double>(state.iterations());  // programs compiled
        if (bCompile) {
            state.counters["sub-programs"] = programs;
            state.counters["emitted words"] = words;
            state.counters["attempts"] = static_cast<double>(timed.attempts) / n;
            state.counters["restarts"] = static_cast<double>(clock.restarts) / n;
            // Programs that neither attempt compiles are timed up to the
            // second refusal.
            state.counters["refused"] = static_cast<double>(timed.refused) / n;
            if (timed.refused != 0) state.SetLabel("refused after " + clock.failedStep);
        }
        for (const auto& [step, sec] : clock.seconds) state.counters["us/" + step] = 1e6 * sec / n;
    }
    SetCodeGenEmission(oldEmission);
    MDelete(ctx);
    for (ShHandle h : handles) {
        if (h != nullptr) ShDeleteHandle(h);
    }
    GlobalAllocator::Release();
}

// Mesa's glLinkProgram of the pair alone, the shaders compiled once before:
// the reference of our code generation from object code to sub-programs.
void MesaLink(benchmark::State& state, const TBenchPair& pair) {
    bench::MesaRelinkLoop(state, pair.vertex, pair.fragment);
    ReportPerPair(state, pair);
}

// Registers one row. A pair takes milliseconds, and the first few hundred
// compiles of a run still grow the heap and warm the caches, so each row runs
// for at least two seconds: shorter runs swung by a fifth between rounds.
template <class... Args>
void RegisterPairRow(const std::string& name, Args&&... args) {
    benchmark::RegisterBenchmark(name.c_str(), std::forward<Args>(args)...)
        ->Unit(benchmark::kMicrosecond)
        ->MinTime(2.0);
}

// One fragment shader of straight-line code, `a = a + 1.0;` repeated to
// about iMegabytes of text: the time must grow about linearly with the
// length of the text. With bDead the colour does not read a, so every one
// of those statements is dead code the compiler deletes.
const std::string& StraightLineText(int iMegabytes, bool bDead = false) {
    static std::map<int, std::string> texts;
    std::string& text = texts[bDead ? -iMegabytes : iMegabytes];
    if (!text.empty()) return text;
    static constexpr char kLine[] = "a = a + 1.0;\n";
    text = "varying float v;\nvoid main()\n{\n    float a = v;\n";
    const size_t uiLines = static_cast<size_t>(iMegabytes) * 1000000u / (sizeof(kLine) - 1);
    text.reserve(text.size() + uiLines * (sizeof(kLine) - 1) + 64);
    for (size_t i = 0; i < uiLines; ++i) text += kLine;
    text += bDead ? "    gl_FragColor = vec4(v);\n}\n" : "    gl_FragColor = vec4(a);\n}\n";
    return text;
}

// The straight-line shader compiled as the GL side compiles it.
void StraightLineCompile(benchmark::State& state, int iMegabytes, bool bDead) {
    GlobalAllocator::Acquire();
    if (!ShStartup() || !ShBuildBuiltInTables()) {
        state.SkipWithError("the compiler could not start");
        GlobalAllocator::Release();
        return;
    }
    const char* pszText = StraightLineText(iMegabytes, bDead).c_str();
    bool ok = true;
    for (auto _ : state) {
        ShHandle h = ShCreateCompiler(LanguageFragment, BackEndEmitObjectCode);
        ok = h != nullptr && ShCompileShader(h, &pszText, 1, 1, &kDefaultBuiltInResource, 0) == 1;
        if (h != nullptr) ShDeleteHandle(h);
        if (!ok) break;
    }
    if (!ok) state.SkipWithError("the program does not compile");
    state.counters["bytes"] = static_cast<double>(std::strlen(pszText));
    GlobalAllocator::Release();
}

// Mesa's glCompileShader of the same text.
void StraightLineMesaCompile(benchmark::State& state, int iMegabytes, bool bDead) {
    const bench::MesaShaderEntries gl;
    if (!bench::MesaShadersOrSkip(state, gl)) return;
    const GLuint fs = gl.createShader(GL_FRAGMENT_SHADER);
    const GLchar* text[] = {StraightLineText(iMegabytes, bDead).c_str()};
    gl.shaderSource(fs, 1, text, nullptr);
    GLint ok = GL_FALSE;
    gl.compileShader(fs);
    gl.getShaderiv(fs, GL_COMPILE_STATUS, &ok);
    bench::RunOrSkip(state, ok, gl.getShaderInfoLog, fs, [&] {
        gl.compileShader(fs);
        gl.getShaderiv(fs, GL_COMPILE_STATUS, &ok);
        benchmark::DoNotOptimize(ok);
    });
    gl.deleteShader(fs);
}

// Ours at 1 and 5 MB (5 MB within five times 1 MB), Mesa's at 1 MB beside;
// the same for the dead straight line, whose statements are all deleted.
// The live line also at 10 MB, where the growth past 5 MB shows.
const bool s_straightLineRegistered = [] {
    for (bool bDead : {false, true}) {
        const std::string family = bDead ? "GlslDeadStraightLine/" : "GlslStraightLine/";
        for (int iMegabytes : {1, 5, 10}) {
            if (bDead && iMegabytes == 10) continue;
            benchmark::RegisterBenchmark((family + "ours/" + std::to_string(iMegabytes) + "MB").c_str(),
                                         StraightLineCompile, iMegabytes, bDead)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(3);
        }
        benchmark::RegisterBenchmark((family + "mesa/1MB").c_str(), StraightLineMesaCompile, 1, bDead)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
    }
    return true;
}();

// Ours and Mesa's figure of each pair are registered next to each other.
const bool s_registered = [] {
    for (const TBenchPair& pair : Pairs()) {
        RegisterPairRow(std::string("CodeGenRead/ours/") + pair.name, CodeGenPair, pair, false);
        RegisterPairRow(std::string("CodeGenCompile/ours/") + pair.name, CodeGenPair, pair, true);
        RegisterPairRow(std::string("CodeGenCompile/mesa-link/") + pair.name, MesaLink, pair);
        RegisterPairRow(std::string("GlslCompileLink/ours/") + pair.name, OurCompileAndLink, pair);
        RegisterPairRow(std::string("GlslCompileLink/mesa/") + pair.name, MesaCompileAndLink, pair);
    }
    return true;
}();

}  // namespace
