// GLSL shaders compiled through the passes and the final emission into
// sub-programs: the real shaders and piglit's GLSL 1.10 execution tests;
// allocation failures swept over a real shader; four threads compiling at
// once give the words each gives alone.
#include <cctype>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testbed/glsl/RealShaders.h"
#include "testbed/glsl/ShaderTestSection.h"
#include "glslxlate/XlateTestSupport.h"
#include "shader/codegen/CodeGenContext.h"
#include "shader/codegen/Emission.h"
#include "shader/codegen/Passes.h"
#include "shader/codegen/TextureUnits.h"
#include "shader/codegen/TokenReader.h"
#include "shader/hw/HwProgram.h"
#include "shader/hw/HwProgramSet.h"
#include "shader/sw/Sm4Program.h"
#include "testbed/glsl/GlslShaderRunner.h"
#include "testbed/glsl/PiglitHarness.h"
#include "tests/shader_codegen_emission/EmitKit.h"

namespace emittest {
namespace {

using glsl_api_test::kLightingVertexShader;
using glsl_api_test::kPostProcessFragmentShader;
using glsl_api_test::kSkinningVertexShader;

constexpr int kShards = 8;

class Emission {
public:
    Emission() : m_old(SetCodeGenEmission(EmitProgram)) {}
    ~Emission() { SetCodeGenEmission(m_old); }
    Emission(const Emission&) = delete;
    Emission& operator=(const Emission&) = delete;

private:
    CodeGenEmission m_old;
};

// The compiled sub-programs' words, in list order; the compile's answer.
struct Compiled {
    MUINT32 answer = 3;
    bool read = false;
    std::vector<std::vector<MUINT64>> words;
};

Compiled CompileCode(const std::vector<MUINT32>& code, std::initializer_list<MUINT32> options = {}) {
    Compiled out;
    CodeGenContext* ctx = MNew<CodeGenContext>();
    if (ctx == nullptr) return out;
    for (MUINT32 bit : options) ctx->SetOption(bit, 1);
    TextureUnitKeyTable keys{};
    const PixelInputSettings settings{1, ~0ull};
    out.read =
        ctx->ReadTokenStream(static_cast<MUINT32>(code.size()), code.data(), &settings, &keys, nullptr, nullptr) != 0 &&
        ctx->BlockDepth() == 0;
    if (out.read) {
        out.answer = ctx->Compile();
        for (const HwProgram* p : ctx->m_vSubPrograms) {
            std::vector<MUINT64> w;
            for (MUINT32 k = 0; k < p->m_uiWordCount; ++k) w.push_back(p->m_pWords[k].m_ullBits);
            out.words.push_back(std::move(w));
        }
    }
    MDelete(ctx);
    return out;
}

// The options of the store's second attempt at an object-code shader:
// conditional lowering, loop counts from the value table, loops of known
// count counted at compile time.
const std::initializer_list<MUINT32> kRetryOptions = {
    CodeGenContext::kOptionRetry, CodeGenContext::kOptionCountFromRegister, CodeGenContext::kOptionStaticLoops};
// The third, for a program with loops bounded by a uniform: those run as
// loops without a count.
const std::initializer_list<MUINT32> kLastOptions = {
    CodeGenContext::kOptionRetry, CodeGenContext::kOptionCountFromRegister, CodeGenContext::kOptionStaticLoops,
    CodeGenContext::kOptionNoUniformBounds};

std::vector<MUINT32> ObjectCode(EShLanguage language, const std::string& source) {
    tb::GlslShaderRunner runner(language);
    const tb::GlslRun run = runner.compile(source);
    return run.answer == 1 ? run.code : std::vector<MUINT32>{};
}

class EmitRoad : public glsl_xlate_test::CompilerSetUp<::testing::Test> {};

const struct {
    const char* name;
    EShLanguage language;
    const char* source;
} kReal[] = {
    {"lighting", LanguageVertex, kLightingVertexShader},
    {"skinning", LanguageVertex, kSkinningVertexShader},
    {"post-processing", LanguageFragment, kPostProcessFragmentShader},
};

// Whether a source holds a loop (named in a failure).
bool HasLoop(const std::string& source) {
    for (const char* k : {"for", "while", "do"}) {
        for (size_t at = source.find(k); at != std::string::npos; at = source.find(k, at + 1)) {
            const size_t end = at + std::string(k).size();
            const bool startsWord =
                at == 0 || !(std::isalnum(static_cast<unsigned char>(source[at - 1])) || source[at - 1] == '_');
            const bool endsWord =
                end >= source.size() || !(std::isalnum(static_cast<unsigned char>(source[end])) || source[end] == '_');
            if (startsWord && endsWord) return true;
        }
    }
    return false;
}

// A loop-free shader of some size: lighting of two lights, unrolled.
constexpr const char* kStraightLighting =
    "uniform vec4 l0, l1, c0, c1; varying vec3 n; varying vec4 p;"
    " void main() { vec3 nn = normalize(n);"
    " float d0 = max(dot(nn, normalize(l0.xyz - p.xyz)), 0.0);"
    " float d1 = max(dot(nn, normalize(l1.xyz - p.xyz)), 0.0);"
    " vec4 c = c0 * d0 + c1 * pow(d1, 8.0);"
    " gl_FragColor = clamp(c, 0.0, 1.0) + vec4(fract(p.x), floor(p.y), abs(p.z), sign(p.w)); }";

// The three real shaders loop inside divergent nestings, which the first
// attempt refuses (see kLoopsNotEmitted below), leaving no program behind;
// the store's second attempt emits them.
TEST_F(EmitRoad, RealShadersEmitSubPrograms) {
    Emission emission;
    for (const auto& s : kReal) {
        SCOPED_TRACE(s.name);
        const std::vector<MUINT32> code = ObjectCode(s.language, s.source);
        ASSERT_GE(code.size(), 2u);
        const Compiled first = CompileCode(code);
        ASSERT_TRUE(first.read);
        EXPECT_EQ(first.answer != 0, first.words.empty()) << "a failed compile leaves no program";
        const Compiled c = first.answer == 0 ? first : CompileCode(code, kRetryOptions);
        EXPECT_EQ(c.answer, 0u);
        EXPECT_FALSE(c.words.empty());
    }
    const Compiled c = CompileCode(ObjectCode(LanguageFragment, kStraightLighting));
    ASSERT_EQ(c.answer, 0u);
    size_t words = 0;
    for (const auto& w : c.words) {
        EXPECT_LE(w.size(), 256u) << "a program holds at most 256 words";
        words += w.size();
    }
    EXPECT_GT(words, 10u);
}

// A shader-model-4.0 stream whose first loop opens before the emission has
// made any sub-program (a loop, a compare, an end-loop, an if, a second
// loop) is refused: the loop's close finds no program to repeat, and the
// emission must not read the empty sub-program list.
TEST_F(EmitRoad, LoopOpenedBeforeAnySubProgramIsRefused) {
    Emission emission;
    const std::vector<MUINT32> stream = {0x01010040, 0x00000017, 0x01000030, 0x0700001d, 0x0510cf92, 0x00000000,
                                         0x00007104, 0x00000000, 0x01000016, 0x0304001f, 0x0000010a, 0x00000010,
                                         0x0010cf92, 0x00000000, 0x00000004, 0x00000004, 0x01000030, 0x0700001d,
                                         0x00100412, 0x00000000, 0x00100000, 0x00000001, 0x00000000};
    Sm4Program p;
    if (!p.Parse(stream.data(), static_cast<MUINT32>(stream.size() * 4))) GTEST_SKIP() << "the parser refuses it";
    CodeGenContext* ctx = MNew<CodeGenContext>();
    ASSERT_NE(ctx, nullptr);
    if (ctx->TranslateSm4Program(&p, nullptr, nullptr, nullptr, nullptr)) {
        EXPECT_NE(ctx->Compile(), 0u);
    }
    MDelete(ctx);
}

// A GLSL texture sample becomes a sample record that reads as many
// coordinate components as its sampler's dimension has (one for 1D, two for
// 2D, three for cube and 3D textures) from a value the programs produce or
// an input: the stage's set then takes its link slots. A sample without its
// sampler's dimension reads no coordinate, and its link names a value no
// program makes, which the slot assignment refuses.
TEST_F(EmitRoad, TextureSamplesReadTheirSamplersCoordinatesAndTakeLinkSlots) {
    Emission emission;
    const struct {
        const char* source;
        MUINT32 count;
    } rows[] = {
        {"uniform sampler2D s; varying vec2 v; void main() { gl_FragColor = texture2D(s, v); }", 2},
        {"uniform sampler2D s; void main() { gl_FragColor = texture2D(s, gl_TexCoord[0].xy); }", 2},
        {"uniform sampler2D s; varying vec4 c; void main() { gl_FragColor = c * texture2D(s, c.zw * 2.0); }", 2},
        {"uniform sampler2D s; void main() { gl_FragColor = texture2D(s, vec2(0.5)); }", 2},
        {"uniform sampler1D s; varying float v; void main() { gl_FragColor = texture1D(s, v); }", 1},
        {"uniform samplerCube s; varying vec3 v; void main() { gl_FragColor = textureCube(s, v); }", 3},
        {"uniform sampler3D s; varying vec3 v; void main() { gl_FragColor = texture3D(s, v); }", 3},
        // Samplers held by structures, read directly and through functions.
        {"struct S { vec4 m; sampler2D s; }; uniform S u; varying vec2 v;"
         " void main() { gl_FragColor = texture2D(u.s, v) * u.m; }",
         2},
        {"struct S { float f; sampler2D s; }; uniform S u; varying vec2 v;"
         " vec4 g(S a, vec2 c) { return texture2D(a.s, c) * a.f; } void main() { gl_FragColor = g(u, v); }",
         2},
        {"struct A { float f; sampler2D s; }; struct B { float f; A a; }; uniform B u; varying vec2 v;"
         " vec4 g(in B b, vec2 c) { return texture2D(b.a.s, c) * b.a.f * b.f; } void main() { gl_FragColor = g(u, v); }",
         2},
        {"struct S { float f; samplerCube s[1]; }; uniform S u; varying vec3 v;"
         " vec4 g(in S a, vec3 c) { return textureCube(a.s[0], c) * a.f; } void main() { gl_FragColor = g(u, v); }",
         3},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.source);
        const std::vector<MUINT32> code = ObjectCode(LanguageFragment, row.source);
        ASSERT_GE(code.size(), 2u);
        CodeGenContext* ctx = MNew<CodeGenContext>();
        ASSERT_NE(ctx, nullptr);
        TextureUnitKeyTable keys{};
        const PixelInputSettings settings{1, ~0ull};
        ASSERT_NE(
            ctx->ReadTokenStream(static_cast<MUINT32>(code.size()), code.data(), &settings, &keys, nullptr, nullptr),
            0u);
        ASSERT_EQ(ctx->Compile(), 0u);
        HwProgramSet set;
        std::memset(static_cast<void*>(&set), 0, sizeof set);
        set.Init(nullptr, 0);
        MUINT32 samples = 0;
        for (HwProgram* p : ctx->m_vSubPrograms) {
            ASSERT_EQ(set.AddProgram(set.m_usCount, p, nullptr), 0u);
            for (MUINT32 k = 0; k < p->m_ucPairedCount; ++k) {
                EXPECT_EQ(MUINT32{p->m_aPaired[k].m_ucCount}, row.count);
                samples += 1;
            }
        }
        MDelete(ctx);
        EXPECT_EQ(samples, 1u);
        EXPECT_EQ(set.AssignLinkSlots(), 0u);
        for (MUINT32 i = 0; i < set.m_usCount; ++i)
            for (MUINT32 k = 0; k < set.m_pPrograms[i].m_ucPairedCount; ++k) {
                const HwPairedInput& r = set.m_pPrograms[i].m_aPaired[k];
                if (r.m_ucFlag == 0) {
                    EXPECT_NE(r.m_usFirstLinkSlot, 0xFFFFu) << "the coordinate's slot";
                }
            }
        set.Clear();
    }
}

TEST_F(EmitRoad, FourThreadsGiveTheWordsOfOne) {
    Emission emission;
    const std::vector<MUINT32> code = ObjectCode(LanguageFragment, kStraightLighting);
    ASSERT_GE(code.size(), 2u);
    const Compiled alone = CompileCode(code);
    ASSERT_EQ(alone.answer, 0u);
    Compiled results[4];
    std::vector<std::thread> threads;
    for (Compiled& r : results) threads.emplace_back([&r, &code]() { r = CompileCode(code); });
    for (std::thread& t : threads) t.join();
    for (const Compiled& r : results) {
        EXPECT_EQ(r.answer, 0u);
        EXPECT_EQ(r.words, alone.words);
    }
}

// Allocation n fails (and every later one): the compile answers 3, or reads
// nothing, and gives back every block it took. The loop's markers cannot
// be placed inside one sub-program under the register pressure around them,
// so its emission goes through the second attempt with the loop laid out as
// whole sub-programs.
TEST_F(EmitRoad, FailingTheNthAllocationAnswersThreeAndLeaksNothing) {
    Emission emission;
    const char* sources[] = {
        "varying vec4 v; uniform vec4 u; uniform sampler2D s;"
        " void main() { vec4 t = texture2D(s, v.xy); gl_FragColor = t * u + vec4(dot(v.xyz, u.xyz)); }",
        "void main() { for (int i = 0; i < 8; i++) { if (i > 4) { gl_FragColor = vec4(0.0, 1.0, 0.0, 0.0);"
        " break; } gl_FragColor = vec4(1.0, 0.0, 0.0, 0.0); } }",
    };
    for (const char* source : sources) {
        SCOPED_TRACE(source);
        const std::vector<MUINT32> code = ObjectCode(LanguageFragment, source);
        ASSERT_GE(code.size(), 2u);
        const Compiled alone = CompileCode(code);
        ASSERT_EQ(alone.answer, 0u);
        if (source == sources[1]) {
            EXPECT_GE(alone.words.size(), 2u) << "the loop's body is a sub-program of its own";
        }
        bool reached = false;
        for (long n = 0; n < 40000 && !reached; n += n < 200 ? 1 : 37) {
            Rationed ration(n);
            const Compiled c = CompileCode(code);
            reached = !ration.alloc.Spent();
            if (reached) {
                EXPECT_EQ(c.answer, 0u);
                EXPECT_EQ(c.words, alone.words);
            } else if (c.read) {
                EXPECT_TRUE(c.answer == 3 || c.answer == 1) << n << ": " << c.answer;
            }
            EXPECT_TRUE(ration.alloc.live.empty()) << ration.alloc.live.size() << " blocks left at " << n;
        }
        EXPECT_TRUE(reached);
    }
}

// The real post-processing shader through the store's second attempt, its
// allocations rationed from the start of the emission on: allocation n of
// the emission fails (and every later one). The compile answers 3 or 1 and
// every block of the compile comes back; past the emission's last
// allocation the words are those of the compile without a ration.
RationedAllocator* g_pEmissionRation = nullptr;
long g_lEmissionRation = 0;
MUINT32 RationedEmission(CodeGenContext& ctx, PassContext& P, CgVector<HwProgram*>& programs, MUINT32 uiSizeMode) {
    g_pEmissionRation->Ration(g_lEmissionRation);
    return EmitProgram(ctx, P, programs, uiSizeMode);
}

TEST_F(EmitRoad, FailingTheNthAllocationOfARealShadersEmissionLeaksNothing) {
    const std::vector<MUINT32> code = ObjectCode(LanguageFragment, kPostProcessFragmentShader);
    ASSERT_GE(code.size(), 2u);
    Compiled alone;
    {
        Emission emission;
        alone = CompileCode(code, kRetryOptions);
    }
    ASSERT_EQ(alone.answer, 0u);
    ASSERT_GE(alone.words.size(), 2u) << "the shader's loops repeat sub-programs of their own";
    const CodeGenEmission old = SetCodeGenEmission(RationedEmission);
    bool reached = false;
    MUINT32 failed = 0;
    for (long n = 0; n < 100000 && !reached; n += n < 200 ? 1 : 3) {
        Rationed ration(1L << 40);
        g_pEmissionRation = &ration.alloc;
        g_lEmissionRation = n;
        const Compiled c = CompileCode(code, kRetryOptions);
        reached = !ration.alloc.Spent();
        if (reached) {
            EXPECT_EQ(c.answer, 0u);
            EXPECT_EQ(c.words, alone.words);
        } else {
            ++failed;
            EXPECT_TRUE(c.answer == 3 || c.answer == 1) << n << ": " << c.answer;
            EXPECT_TRUE(c.words.empty()) << n;
        }
        EXPECT_TRUE(ration.alloc.live.empty()) << ration.alloc.live.size() << " blocks left at " << n;
    }
    SetCodeGenEmission(old);
    EXPECT_TRUE(reached);
    EXPECT_GT(failed, 100u);
}

// Four threads compile the real shaders at once, each its own context; each
// gets the words the shader gives alone.
TEST_F(EmitRoad, FourThreadsCompilingRealShadersGiveTheWordsOfOne) {
    Emission emission;
    std::vector<std::vector<MUINT32>> codes;
    std::vector<Compiled> alone;
    for (const auto& s : kReal) {
        codes.push_back(ObjectCode(s.language, s.source));
        ASSERT_GE(codes.back().size(), 2u) << s.name;
        alone.push_back(CompileCode(codes.back(), kRetryOptions));
        ASSERT_EQ(alone.back().answer, 0u) << s.name;
    }
    Compiled results[4][3];
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t]() {
            for (size_t k = 0; k < codes.size(); ++k) {
                const size_t s = (k + static_cast<size_t>(t)) % codes.size();  // each thread in its own order
                results[t][s] = CompileCode(codes[s], kRetryOptions);
            }
        });
    for (std::thread& t : threads) t.join();
    for (int t = 0; t < 4; ++t)
        for (size_t s = 0; s < codes.size(); ++s) {
            EXPECT_EQ(results[t][s].answer, 0u) << kReal[s].name;
            EXPECT_EQ(results[t][s].words, alone[s].words) << kReal[s].name << " on thread " << t;
        }
}

class PiglitEmit : public glsl_xlate_test::CompilerSetUp<::testing::TestWithParam<int>> {};

// Shaders whose compile is refused before the emission (see the passes'
// own tests).
const std::set<std::string> kNotEmitted = {
    "execution/glsl-fs-inline-explosion.shader_test (fragment shader)",
    "execution/glsl-vs-inline-explosion.shader_test (vertex shader)",
};

// Shaders with loops whose first attempt the emission refuses, even with
// every loop laid out as whole sub-programs: a divergent loop's nesting is
// opened by a record before its open marker and closed by one after its
// close marker, which then stand in different sub-programs, and the walk of
// a sub-program refuses a slot-holding close whose opening it has not seen
// (nested and sibling loops, loops inside conditionals, loops that a return
// leaves, inside the function it leaves). The store's second
// attempt counts loops of known count at compile time; the nesting records
// of such a loop are written without their nesting words, and it emits them.
const std::set<std::string> kLoopsNotEmitted = {
    "execution/fs-loop-bounds-unrolled.shader_test (fragment shader)",
    "execution/fs-nested-loop-unrolled-with-return.shader_test (fragment shader)",
    "execution/fs-nested-return-in-loop-nested_in_if.shader_test (fragment shader)",
    "execution/glsl-fs-functions-5.shader_test (fragment shader)",
    "execution/glsl-fs-functions-6.shader_test (fragment shader)",
    "execution/glsl-fs-if-nested-loop.shader_test (fragment shader)",
    "execution/glsl-vs-if-nested-loop.shader_test (vertex shader)",
    "execution/texcoord-array.shader_test (vertex shader)",
    "execution/vs-call-in-nested-loop.shader_test (vertex shader)",
    "execution/vs-inner-loop-counts-outer-loop-var.shader_test (vertex shader)",
    "execution/vs-inner-loop-modifies-outer-loop-var.shader_test (vertex shader)",
    "execution/vs-loop-bounds-unrolled.shader_test (vertex shader)",
    "execution/vs-nested-return-sibling-loop.shader_test (vertex shader)",
    "execution/vs-nested-return-sibling-loop2.shader_test (vertex shader)",
    "loops/glsl-fs-loop-nested-if.shader_test (fragment shader)",
    "loops/glsl-fs-loop-shadow-variables.shader_test (fragment shader)",
    "loops/glsl-fs-unroll-explosion.shader_test (fragment shader)",
    "loops/glsl-vs-unroll-explosion.shader_test (vertex shader)",
    "loops/loopfunc.shader_test (vertex shader)",
    "temp-array-indexing/glsl-fs-vec4-indexing-temp-dst-in-nested-loop-combined.shader_test (fragment shader)",
    "temp-array-indexing/glsl-fs-vec4-indexing-temp-src-in-nested-loop-combined.shader_test (fragment shader)",
    "temp-array-indexing/glsl-fs-vec4-indexing-temp-src-in-nested-loop-inner.shader_test (fragment shader)",
    "temp-array-indexing/glsl-fs-vec4-indexing-temp-src-in-nested-loop-outer.shader_test (fragment shader)",
    "temp-array-indexing/glsl-vs-vec4-indexing-temp-dst-in-nested-loop-combined.shader_test (vertex shader)",
    "temp-array-indexing/glsl-vs-vec4-indexing-temp-src-in-nested-loop-combined.shader_test (vertex shader)",
    "temp-array-indexing/glsl-vs-vec4-indexing-temp-src-in-nested-loop-inner.shader_test (vertex shader)",
    "temp-array-indexing/glsl-vs-vec4-indexing-temp-src-in-nested-loop-outer.shader_test (vertex shader)",
    "variable-indexing/vs-output-array-float-index-wr.shader_test (fragment shader)",
    "variable-indexing/vs-output-array-vec2-index-wr.shader_test (fragment shader)",
    "variable-indexing/vs-output-array-vec3-index-wr.shader_test (fragment shader)",
    "variable-indexing/vs-output-array-vec4-index-wr.shader_test (fragment shader)",
};

TEST_P(PiglitEmit, AcceptedShadersEmit) {
    Emission emission;
    std::vector<std::string> files;
    for (const std::string& dir : tb::PiglitGlsl110Directories())
        for (const std::string& f : tb::PiglitFilesBelow(dir)) files.push_back(f);
    if (files.empty()) GTEST_SKIP() << "piglit is not installed";
    int emitted = 0, retried = 0;
    std::vector<std::string> failed;
    for (size_t k = static_cast<size_t>(GetParam()); k < files.size(); k += kShards) {
        std::ifstream in(files[k]);
        std::stringstream ss;
        ss << in.rdbuf();
        const std::string text = ss.str();
        const struct {
            const char* section;
            EShLanguage language;
        } stages[] = {{"vertex shader", LanguageVertex}, {"fragment shader", LanguageFragment}};
        for (const auto& stage : stages) {
            const std::string source = tb::ShaderTestSection(text, stage.section);
            if (source.empty()) continue;
            const std::vector<MUINT32> code = ObjectCode(stage.language, source);
            if (code.size() < 2) continue;
            const Compiled c = CompileCode(code);
            if (!c.read) continue;  // the reader's refusals are the reader tests' business
            const std::string dir = files[k].substr(0, files[k].rfind('/'));
            const std::string name = files[k].substr(dir.rfind('/') + 1) + " (" + stage.section + ")";
            if (kNotEmitted.count(name) != 0) continue;
            if (c.answer != 0 && kLoopsNotEmitted.count(name) != 0) {
                Compiled again = CompileCode(code, kRetryOptions);
                if (again.answer != 0) again = CompileCode(code, kLastOptions);
                if (again.answer == 0)
                    ++retried;
                else
                    failed.push_back(name + ": " + std::to_string(again.answer) + " on the second attempt");
                continue;
            }
            if (c.answer == 0)
                ++emitted;
            else
                failed.push_back(name + ": " + std::to_string(c.answer) + (HasLoop(source) ? " (loop)" : ""));
        }
    }
    std::printf("shard %d: %d shaders emitted, %d on the second attempt\n", GetParam(), emitted, retried);
    EXPECT_GT(emitted, 0);
    for (const std::string& f : failed) ADD_FAILURE() << "not emitted: " << f;
}

INSTANTIATE_TEST_SUITE_P(Shards, PiglitEmit, ::testing::Range(0, kShards));

}  // namespace
}  // namespace emittest
