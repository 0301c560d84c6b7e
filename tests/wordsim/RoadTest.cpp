// GLSL stages compiled through the real code generator and run two ways:
// the block tree on the node evaluator and the emitted sub-programs on the
// word simulator, against C++ and the C library.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Common/ICD/GLSLCompiler/Tolvan/BackEnd.h"

#include "glslxlate/XlateTestSupport.h"
#include "testbed/glsl/CodeGenRoads.h"
#include "testbed/shaderunit/WordSimulator.h"

namespace {

using tb::GlslQuad;
using tb::GlslValues;

class Roads : public glsl_xlate_test::CompilerSetUp<::testing::Test> {
protected:
    // The roads of one stage; null (with a failure) when it does not compile.
    std::unique_ptr<tb::StageRoads> Stage(EShLanguage language, const char* source) {
        runner = std::make_unique<tb::GlslShaderRunner>(language);
        const tb::GlslRun run = runner->compile(source);
        EXPECT_EQ(run.answer, 1) << run.info;
        if (run.answer != 1) return nullptr;
        auto roads = std::make_unique<tb::StageRoads>(language, run.code, runner->handle());
        EXPECT_EQ(roads->NodesRefusal(), "");
        EXPECT_EQ(roads->WordsRefusal(), "");
        return roads;
    }
    std::unique_ptr<tb::GlslShaderRunner> runner;
};

uint32_t Bits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

// The colour a stage wrote on one road.
GlslQuad Colour(const tb::StageRoadResult& r) {
    const auto it = r.values.find("gl_FragColor");
    return it != r.values.end() && !it->second.empty() ? it->second[0] : GlslQuad{NAN, NAN, NAN, NAN};
}

// The estimates and splits of the reciprocal, root, exponential and
// logarithm sequences carry the named function exactly; their steps must
// read the registers and lanes they name for it to reach the result.
TEST_F(Roads, FunctionSequencesGiveTheNamedFunctionOnBothRoads) {
    auto roads = Stage(LanguageFragment,
                       "uniform vec4 u; void main() { gl_FragColor = vec4(exp2(u.x), log2(u.y), inversesqrt(u.z), "
                       "1.0 / u.w); }");
    ASSERT_NE(roads, nullptr);
    const GlslQuad rows[] = {{0.5f, 3.0f, 2.0f, 4.0f},
                             {-1.25f, 0.1f, 7.0f, -3.0f},
                             {10.0f, 1e-3f, 0.25f, 1e6f},
                             {3.5f, 1024.0f, 1e-6f, 0.3f},
                             {-20.0f, 0.75f, 123.0f, -1e-5f}};
    for (const GlslQuad& u : rows) {
        SCOPED_TRACE(u[0]);
        const GlslValues in = {{"u", {u}}};
        const float expected[4] = {std::exp2(u[0]), std::log2(u[1]), 1.0f / std::sqrt(u[2]), 1.0f / u[3]};
        for (int road = 0; road < 2; ++road) {
            const tb::StageRoadResult r = road == 0 ? roads->RunNodes(in) : roads->RunWords(in);
            ASSERT_TRUE(r.ok) << r.error;
            const GlslQuad c = Colour(r);
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(Bits(c[k]), Bits(expected[k])) << (road == 0 ? "nodes" : "words") << " component " << k;
        }
    }
}

// The object code's sine (285) and cosine (286) reach the sequence under
// their own opcodes (the node evaluator runs the records the builders make),
// and the words' series give them within the series' error: scalar and
// vector forms, swizzles that put two source halves into one node half, and
// partial writes.
TEST_F(Roads, SineAndCosineAreTheirOwnFunctionsOnBothRoads) {
    struct Case {
        const char* source;
        float (*fn[4])(float);
        int arg[4];  // the component of u each written component reads; -1 not written
    };
    float (*const S)(float) = [](float x) { return std::sin(x); };
    float (*const C)(float) = [](float x) { return std::cos(x); };
    const Case cases[] = {
        {"uniform vec4 u; void main() { gl_FragColor = vec4(sin(u.x), cos(u.x), 0.0, 1.0); }", {S, C}, {0, 0, -1, -1}},
        {"uniform vec4 u; void main() { gl_FragColor = sin(u); }", {S, S, S, S}, {0, 1, 2, 3}},
        {"uniform vec4 u; void main() { gl_FragColor = cos(u.wzyx); }", {C, C, C, C}, {3, 2, 1, 0}},
        {"uniform vec4 u; void main() { gl_FragColor = vec4(sin(u.xz), cos(u.yw)); }", {S, S, C, C}, {0, 2, 1, 3}},
        {"uniform vec4 u; void main() { gl_FragColor = vec4(0.0); gl_FragColor.yw = sin(u.wy); }",
         {nullptr, S, nullptr, S},
         {-1, 3, -1, 1}},
    };
    const GlslQuad rows[] = {{-3.0f, -1.0f, 0.25f, 1.5f}, {2.75f, 3.1f, -0.001f, 0.0f}, {5.5f, -6.0f, 1.0e-4f, -2.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        auto roads = Stage(LanguageFragment, c.source);
        ASSERT_NE(roads, nullptr);
        for (const GlslQuad& u : rows) {
            for (int road = 0; road < 2; ++road) {
                const tb::StageRoadResult r = road == 0 ? roads->RunNodes({{"u", {u}}}) : roads->RunWords({{"u", {u}}});
                ASSERT_TRUE(r.ok) << r.error;
                // The back end reduces the angle first, which may move the
                // last bit; the words' series are good to about 6e-6.
                const GlslQuad got = Colour(r);
                for (int k = 0; k < 4; ++k) {
                    if (c.arg[k] >= 0) {
                        EXPECT_NEAR(got[k], c.fn[k](u[c.arg[k]]), road == 0 ? 1e-6f : 2e-5f)
                            << (road == 0 ? "nodes" : "words") << " component " << k << " of " << u[c.arg[k]];
                    }
                }
            }
        }
    }
}

// MIN and MAX are selects on GE and LT between the two sources: a NaN
// first source gives NaN, a NaN second source the first (GLSL's own rule
// for max: y when x < y, else x).
TEST_F(Roads, MinimumAndMaximumOfANaNFollowTheSelect) {
    auto roads = Stage(LanguageFragment,
                       "uniform vec2 u; void main() { gl_FragColor = vec4(max(u.x, u.y), max(u.y, u.x), min(u.x, u.y),"
                       " min(u.y, u.x)); }");
    ASSERT_NE(roads, nullptr);
    for (int road = 0; road < 2; ++road) {
        SCOPED_TRACE(road == 0 ? "nodes" : "words");
        const GlslValues in = {{"u", {{NAN, 0.0f, 0.0f, 0.0f}}}};
        const tb::StageRoadResult r = road == 0 ? roads->RunNodes(in) : roads->RunWords(in);
        ASSERT_TRUE(r.ok) << r.error;
        const GlslQuad c = Colour(r);
        EXPECT_TRUE(std::isnan(c[0])) << c[0];
        EXPECT_EQ(c[1], 0.0f);
        EXPECT_TRUE(std::isnan(c[2])) << c[2];
        EXPECT_EQ(c[3], 0.0f);
    }
}

// The raw position and facing reach both roads as the same two inputs: the
// position's x and y, and both lanes of the facing register (which the
// position's z and w also read), so the two roads agree bit for bit on
// every component a shader derives from them.
TEST_F(Roads, PositionAndFacingAreTheSameInputsOnBothRoads) {
    auto roads = Stage(LanguageFragment,
                       "void main() { gl_FragColor = vec4(gl_FragCoord.x + gl_FragCoord.y, gl_FragCoord.z,"
                       " gl_FragCoord.w, gl_FrontFacing ? 1.0 : 0.5); }");
    ASSERT_NE(roads, nullptr);
    for (const float face : {1.0f, -1.0f}) {
        SCOPED_TRACE(face);
        const GlslValues in = {{tb::kGlslRawFragCoord, {{2.5f, 7.5f, 0.25f, 0.5f}}},
                               {tb::kGlslRawFace, {{face, 0.0f, 0.0f, 0.0f}}},
                               {"__Tolvan_FragCoordCorrection", {{-1.0f, 8.0f, 0.0f, 0.0f}}},
                               {"__Tolvan_FaceConversion", {{0.5f, 0.5f, 0.0f, 0.0f}}}};
        const tb::StageRoadResult nodes = roads->RunNodes(in), words = roads->RunWords(in);
        ASSERT_TRUE(nodes.ok) << nodes.error;
        ASSERT_TRUE(words.ok) << words.error;
        const GlslQuad n = Colour(nodes), w = Colour(words);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(Bits(n[k]), Bits(w[k])) << "component " << k << ": " << n[k] << ", " << w[k];
        EXPECT_EQ(n[3], face > 0.0f ? 1.0f : 0.5f);
    }
}

// A product or a comparison of two reads of one attribute in a vertex
// program reads the input twice in one node; both roads run it.
TEST_F(Roads, TwoReadsOfOneAttributeInOneVertexNode) {
    auto roads =
        Stage(LanguageVertex,
              "varying vec4 v; void main() { gl_Position = gl_Vertex;"
              " v = vec4(gl_Vertex.xy * gl_Vertex.yx, float(gl_Vertex.x < gl_Vertex.y), gl_Vertex.w * gl_Vertex.z); }");
    ASSERT_NE(roads, nullptr);
    const GlslQuad rows[][2] = {{{0.5f, -0.75f, 0.25f, 1.0f}, {-0.375f, -0.375f, 0.0f, 0.25f}},
                                {{0.25f, 0.5f, -2.0f, 1.0f}, {0.125f, 0.125f, 1.0f, -2.0f}}};
    for (const auto& row : rows) {
        for (int road = 0; road < 2; ++road) {
            SCOPED_TRACE(road == 0 ? "nodes" : "words");
            const GlslValues in = {{"gl_Vertex", {row[0]}}};
            const tb::StageRoadResult r = road == 0 ? roads->RunNodes(in) : roads->RunWords(in);
            ASSERT_TRUE(r.ok) << r.error;
            const auto it = r.values.find("v");
            ASSERT_TRUE(it != r.values.end() && !it->second.empty());
            for (int k = 0; k < 4; ++k) EXPECT_EQ(it->second[0][k], row[1][k]) << "component " << k;
        }
    }
}

// One value read into lane 0 of one register pair and lane 1 of another:
// the instruction placed second (earlier in the program) must not move the
// value out of the register the first one already reads it from.
TEST_F(Roads, AValueReadIntoBothLanesKeepsItsRegister) {
    auto roads = Stage(LanguageFragment,
                       "void main() { float f = float(gl_FrontFacing); vec4 r = vec4(f, 0.0, 0.0, f);"
                       " gl_FragColor = r * 0.5; }");
    ASSERT_NE(roads, nullptr);
    for (const float face : {1.0f, -1.0f}) {
        const GlslValues in = {{tb::kGlslRawFace, {{face, 0.0f, 0.0f, 0.0f}}},
                               {"__Tolvan_FaceConversion", {{0.5f, 0.5f, 0.0f, 0.0f}}}};
        const float f = face > 0.0f ? 0.5f : 0.0f;
        for (int road = 0; road < 2; ++road) {
            SCOPED_TRACE(road == 0 ? "nodes" : "words");
            const tb::StageRoadResult r = road == 0 ? roads->RunNodes(in) : roads->RunWords(in);
            ASSERT_TRUE(r.ok) << r.error;
            const GlslQuad c = Colour(r);
            EXPECT_EQ(c[0], f) << "face " << face;
            EXPECT_EQ(c[1], 0.0f);
            EXPECT_EQ(c[2], 0.0f);
            EXPECT_EQ(c[3], f) << "face " << face;
        }
    }
}

// A relative read of a matrix element selects the column and then the row,
// each by its own predicate: the nodes carry the predicate registers of
// their records, so the row's test is not lost to the column's.
TEST_F(Roads, RelativeReadsKeepEachSelectsPredicate) {
    auto roads = Stage(LanguageFragment,
                       "uniform int col; uniform int row; void main() { mat2 m = mat2(1.0, 2.0, 3.0, 4.0);"
                       " gl_FragColor = vec4(m[col][row]); }");
    ASSERT_NE(roads, nullptr);
    for (int col = 0; col < 2; ++col)
        for (int row = 0; row < 2; ++row) {
            const GlslValues in = {{"col", {{static_cast<float>(col), 0, 0, 0}}},
                                   {"row", {{static_cast<float>(row), 0, 0, 0}}}};
            for (int road = 0; road < 2; ++road) {
                const tb::StageRoadResult r = road == 0 ? roads->RunNodes(in) : roads->RunWords(in);
                ASSERT_TRUE(r.ok) << r.error;
                EXPECT_EQ(Colour(r)[0], static_cast<float>(1 + 2 * col + row))
                    << (road == 0 ? "nodes" : "words") << " col " << col << " row " << row;
            }
        }
}

// Conditionals, a loop and a kill: both roads agree with C++ bit for bit.
TEST_F(Roads, ControlFlowAgreesWithCpp) {
    auto roads =
        Stage(LanguageFragment,
              "uniform vec4 u; void main() { vec4 c = u; if (u.x > 0.5) { c.y = u.z * 2.0; } else { c.y = -u.w; }"
              " float s = 0.0; for (int i = 0; i < 4; i++) s += u.z; c.z = s;"
              " if (u.w < 0.0) discard; gl_FragColor = c; }");
    ASSERT_NE(roads, nullptr);
    const GlslQuad rows[] = {{0.75f, 1.0f, 0.5f, 2.0f}, {0.25f, 1.0f, 0.125f, 3.0f}, {0.9f, 0, 1.5f, -1.0f}};
    for (const GlslQuad& u : rows) {
        const float y = u[0] > 0.5f ? u[2] * 2.0f : -u[3];
        const float z = ((u[2] + u[2]) + u[2]) + u[2];
        for (int road = 0; road < 2; ++road) {
            SCOPED_TRACE(road == 0 ? "nodes" : "words");
            const tb::StageRoadResult r = road == 0 ? roads->RunNodes({{"u", {u}}}) : roads->RunWords({{"u", {u}}});
            ASSERT_TRUE(r.ok) << r.error;
            EXPECT_EQ(r.killed, u[3] < 0.0f);
            if (r.killed) continue;
            const GlslQuad c = Colour(r);
            EXPECT_EQ(c[0], u[0]);
            EXPECT_EQ(c[1], y);
            EXPECT_EQ(c[2], z);
            EXPECT_EQ(c[3], u[3]);
        }
    }
}

// A uniform array read at a uniform index goes through the constant store:
// the load must keep its address as an operand, or the passes drop the
// address arithmetic and the fetch reads from nowhere.
TEST_F(Roads, IndexedUniformsComeFromTheConstantStore) {
    auto roads = Stage(LanguageFragment,
                       "uniform vec4 a[5]; uniform int i; void main() { gl_FragColor = a[i] + vec4(a[4 - i].y); }");
    ASSERT_NE(roads, nullptr);
    std::vector<GlslQuad> a;
    for (int k = 0; k < 5; ++k) a.push_back({1.0f + k, 10.0f * (k + 1), -0.5f * k, 0.25f + k});
    for (int i = 0; i < 5; ++i) {
        const GlslValues in = {{"a", a}, {"i", {{static_cast<float>(i), 0, 0, 0}}}};
        for (int road = 0; road < 2; ++road) {
            SCOPED_TRACE(road == 0 ? "nodes" : "words");
            const tb::StageRoadResult r = road == 0 ? roads->RunNodes(in) : roads->RunWords(in);
            ASSERT_TRUE(r.ok) << r.error;
            const GlslQuad c = Colour(r);
            for (int k = 0; k < 4; ++k) EXPECT_EQ(c[k], a[i][k] + a[4 - i][1]) << "i " << i << " component " << k;
        }
    }
}

// Texture samples on the word road: each sample record asks the texture of
// its sampler's unit (plain samplers numbered in declaration order, a
// structure's after them) at the coordinates the shader passes, as many as the
// sampler's dimension (the third from the record's second address), and the
// texel it gets back goes on through the program's arithmetic.
TEST_F(Roads, TextureSamplesReadTheirUnitsTexelThroughThePixelProgram) {
    // The test's textures: a texel that tells the unit, the coordinate count
    // and the coordinates it was asked for.
    const auto texel = [](unsigned unit, unsigned count, const float* c) -> GlslQuad {
        return {c[0], count >= 2 ? c[1] : -1.0f, count >= 3 ? c[2] : -1.0f,
                0.25f * static_cast<float>(unit) + 0.125f * count};
    };
    const GlslQuad v = {0.25f, 0.75f, 0.5f, 0.125f};
    const auto mul = [](GlslQuad a, GlslQuad b) {
        return GlslQuad{a[0] * b[0], a[1] * b[1], a[2] * b[2], a[3] * b[3]};
    };
    const auto add = [](GlslQuad a, GlslQuad b) {
        return GlslQuad{a[0] + b[0], a[1] + b[1], a[2] + b[2], a[3] + b[3]};
    };
    const float y[1] = {v[1]}, wx[2] = {v[3], v[0]}, zyx[3] = {v[2], v[1], v[0]}, xy[2] = {v[0], v[1]},
                zw[2] = {v[2], v[3]};
    const struct {
        const char* source;
        GlslQuad expected;
    } rows[] = {
        {"uniform sampler1D s; varying vec4 v; void main() { gl_FragColor = texture1D(s, v.y) * 2.0; }",
         mul(texel(0, 1, y), {2, 2, 2, 2})},
        {"uniform sampler2D s; varying vec4 v; void main() { gl_FragColor = texture2D(s, v.wx) + v; }",
         add(texel(0, 2, wx), v)},
        {"uniform samplerCube s; varying vec4 v; void main() { gl_FragColor = textureCube(s, v.zyx); }",
         texel(0, 3, zyx)},
        {"uniform sampler3D s; varying vec4 v; void main() { gl_FragColor = texture3D(s, v.zyx) * v; }",
         mul(texel(0, 3, zyx), v)},
        {"uniform sampler2D a; uniform sampler2D b; varying vec4 v;"
         " void main() { gl_FragColor = texture2D(a, v.xy) * texture2D(b, v.zw); }",
         mul(texel(0, 2, xy), texel(1, 2, zw))},
        {"struct S { vec4 m; sampler2D s; }; uniform sampler2D a; uniform S u; varying vec4 v;"
         " vec4 f(S t, vec2 c) { return texture2D(t.s, c); }"
         " void main() { gl_FragColor = f(u, v.wx) + texture2D(a, v.xy); }",
         add(texel(1, 2, wx), texel(0, 2, xy))},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.source);
        tb::GlslShaderRunner shader(LanguageFragment);
        const tb::GlslRun run = shader.compile(row.source);
        ASSERT_EQ(run.answer, 1) << run.info;
        tb::StageRoads roads(LanguageFragment, run.code, shader.handle());
        ASSERT_EQ(roads.WordsRefusal(), "");
        unsigned fetches = 0;
        roads.SetTextures([&](const wordsim::TextureFetch& f, std::array<uint32_t, 4>* out) {
            ++fetches;
            EXPECT_EQ(f.flags, 0u);
            const GlslQuad t = texel(f.unit, f.count, f.coords);
            for (int c = 0; c < 4; ++c) (*out)[c] = Bits(t[c]);
            return true;
        });
        const tb::StageRoadResult r = roads.RunWords({{"v", {v}}});
        ASSERT_TRUE(r.ok) << r.error << "\n" << roads.Listing();
        EXPECT_GE(fetches, 1u);
        const GlslQuad c = Colour(r);
        for (int k = 0; k < 4; ++k)
            EXPECT_FLOAT_EQ(c[k], row.expected[k]) << "component " << k << "\n" << roads.Listing();
    }
}

// piglit's files of samplers held by structures (read directly, given to a
// function, nested, in an array field) drawn on the word road: the fragment
// shader at each relative probe, its texture coordinates those the files'
// vertex shader gives there, each sampler's unit from the file's uniform
// command, the file's rgbw texture on that unit sampled at the nearest
// texel; the colours are the files' own probes.
TEST_F(Roads, PiglitsStructureSamplerFilesDrawTheirProbes) {
    const std::string dir = "/usr/lib/x86_64-linux-gnu/piglit/tests/spec/glsl-1.10/execution/samplers/";
    if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "piglit is not installed";
    for (const char* file : {"uniform-structs", "normal-parameter-struct", "in-parameter-struct",
                             "in-parameter-nested-struct", "in-parameter-struct-array"}) {
        SCOPED_TRACE(file);
        std::ifstream in(dir + file + ".shader_test");
        std::string line, section, fragment;
        GlslValues uniforms;
        std::map<std::string, int> units;             // sampler uniform -> texture unit
        std::map<int, std::pair<int, int>> textures;  // unit -> rgbw size
        struct Probe {
            float x, y, rgb[3];
        };
        std::vector<Probe> probes;
        while (std::getline(in, line)) {
            if (!line.empty() && line[0] == '[') {
                section = line;
                continue;
            }
            if (section == "[fragment shader]") fragment += line + "\n";
            if (section != "[test]") continue;
            std::istringstream words(line);
            std::string command, type, name;
            words >> command;
            if (command == "uniform") {
                words >> type >> name;
                std::vector<float> v;
                for (float f; words >> f;) v.push_back(f);
                if (type == "int" && v.size() == 1)
                    units[name] = static_cast<int>(v[0]);
                else if (v.size() <= 4) {  // the vertex shader's matrix is left out with it
                    GlslQuad q{};
                    std::copy(v.begin(), v.end(), q.begin());
                    uniforms[name] = {q};
                }
            } else if (command == "texture") {
                int unit = 0, w = 0, h = 0;
                std::sscanf(line.c_str(), "texture rgbw %d (%d, %d)", &unit, &w, &h);
                textures[unit] = {w, h};
            } else if (command == "relative") {
                Probe p{};
                std::sscanf(line.c_str(), "relative probe rgb (%f, %f) (%f, %f, %f)", &p.x, &p.y, &p.rgb[0], &p.rgb[1],
                            &p.rgb[2]);
                probes.push_back(p);
            }
        }
        ASSERT_EQ(probes.size(), 4u);
        ASSERT_FALSE(units.empty());
        tb::GlslShaderRunner shader(LanguageFragment);
        const tb::GlslRun run = shader.compile(fragment);
        ASSERT_EQ(run.answer, 1) << run.info;
        // The sampler number of each sampler uniform, from the compile's records.
        std::map<unsigned, int> unitOfSampler;
        const auto* list = static_cast<const TUniformList*>(ShGetSymbolMapB(shader.handle()));
        ASSERT_NE(list, nullptr);
        for (MUINT32 i = 0; i < list->count; ++i) {
            const UniformExportRecord& r = list->records[i];
            const auto it = units.find(r.name);
            if (it != units.end() && r.basicType >= 5 && r.basicType <= 12)
                unitOfSampler[r.location + r.offset] = it->second;
        }
        ASSERT_EQ(unitOfSampler.size(), units.size());
        tb::StageRoads roads(LanguageFragment, run.code, shader.handle());
        ASSERT_EQ(roads.WordsRefusal(), "");
        roads.SetTextures([&](const wordsim::TextureFetch& f, std::array<uint32_t, 4>* out) {
            const auto unit = unitOfSampler.find(f.unit);
            if (unit == unitOfSampler.end() || textures.count(unit->second) == 0 || f.count != 2) return false;
            const auto [w, h] = textures[unit->second];
            // rgbw: red, green along the bottom, blue, white along the top.
            const int i = std::clamp(static_cast<int>(std::floor(f.coords[0] * w)), 0, w - 1);
            const int j = std::clamp(static_cast<int>(std::floor(f.coords[1] * h)), 0, h - 1);
            const bool right = 2 * i >= w, top = 2 * j >= h;
            const GlslQuad c = top ? (right ? GlslQuad{1, 1, 1, 1} : GlslQuad{0, 0, 1, 1})
                                   : (right ? GlslQuad{0, 1, 0, 1} : GlslQuad{1, 0, 0, 1});
            for (int k = 0; k < 4; ++k) (*out)[k] = Bits(c[k]);
            return true;
        });
        for (const Probe& p : probes) {
            SCOPED_TRACE(p.x);
            SCOPED_TRACE(p.y);
            // The files' vertex shader: texcoords = (gl_Vertex + 1) / 2 over the rectangle (-1, -1)-(1, 1).
            GlslValues values = uniforms;
            values["texcoords"] = {{p.x, p.y, 0.5f, 1.0f}};
            const tb::StageRoadResult r = roads.RunWords(values);
            ASSERT_TRUE(r.ok) << r.error;
            const GlslQuad c = Colour(r);
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(c[k], p.rgb[k], 3.0f / 256.0f) << "component " << k;
        }
    }
}

// Jumps: a break leaves the loop for its remaining passes, a continue only
// the pass, and a return the function, on both roads.
TEST_F(Roads, JumpsLeaveTheirBlocks) {
    auto roads = Stage(LanguageFragment,
                       "uniform vec4 u; void main() { float s = 0.0; float t = 0.0;"
                       " for (int i = 0; i < 6; i++) { if (float(i) == u.x) break; s += 1.0; }"
                       " for (int j = 0; j < 6; j++) { if (float(j) == u.y) continue; t += 1.0; }"
                       " gl_FragColor = vec4(s, t, 0.0, 1.0);"
                       " if (u.z > 0.0) return; gl_FragColor.z = 7.0; }");
    ASSERT_NE(roads, nullptr);
    const GlslQuad rows[] = {{2, 3, 1, 0}, {9, 0, -1, 0}, {0, 9, 0, 0}, {5, 5, 2, 0}};
    for (const GlslQuad& u : rows) {
        float s = 0, t = 0;
        for (int i = 0; i < 6 && static_cast<float>(i) != u[0]; i++) s += 1;
        for (int j = 0; j < 6; j++)
            if (static_cast<float>(j) != u[1]) t += 1;
        const GlslQuad expected = {s, t, u[2] > 0 ? 0.0f : 7.0f, 1.0f};
        for (int road = 0; road < 2; ++road) {
            SCOPED_TRACE(road == 0 ? "nodes" : "words");
            const tb::StageRoadResult r = road == 0 ? roads->RunNodes({{"u", {u}}}) : roads->RunWords({{"u", {u}}});
            ASSERT_TRUE(r.ok) << r.error;
            const GlslQuad c = Colour(r);
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(c[k], expected[k]) << "u " << u[0] << " " << u[1] << " " << u[2] << " component " << k;
        }
    }
}

// A return from inside a loop leaves the function: the code after the loop
// runs only where no pass returned.
TEST_F(Roads, AReturnFromALoopSkipsTheRestOfTheFunction) {
    auto roads = Stage(LanguageFragment,
                       "uniform float u; float val = 0.0; void sub() { for (int i = 0; i < 3; ++i) {"
                       " if (float(i) == u) return; val += 1.0; } val = 10.0; }"
                       " void main() { sub(); gl_FragColor = vec4(val); }");
    ASSERT_NE(roads, nullptr);
    for (float u : {0.0f, 1.0f, 2.0f, 5.0f}) {
        float val = 0.0f;
        [&] {
            for (int i = 0; i < 3; ++i) {
                if (static_cast<float>(i) == u) return;
                val += 1.0f;
            }
            val = 10.0f;
        }();
        for (int road = 0; road < 2; ++road) {
            SCOPED_TRACE(road == 0 ? "nodes" : "words");
            const tb::StageRoadResult r =
                road == 0 ? roads->RunNodes({{"u", {{u, 0, 0, 0}}}}) : roads->RunWords({{"u", {{u, 0, 0, 0}}}});
            ASSERT_TRUE(r.ok) << r.error;
            EXPECT_EQ(Colour(r)[0], val) << "u " << u;
        }
    }
}

// A function called from a counted loop that writes the component its
// counter names: the second predicate the index selects with is one
// register, so the emission must finish one group of its writes before it
// starts the next, and the loop stays inside its sub-programs (the draw's
// passes run every sub-program once, so a set that repeats sub-programs
// cannot be drawn).
TEST_F(Roads, AFunctionCalledInACountedLoopKeepsTheLoopInItsSubPrograms) {
    auto roads = Stage(LanguageFragment,
                       "varying vec2 place;\n"
                       "float ramp(float x, float k) { return fract(x * k) * 0.25; }\n"
                       "void main() {\n"
                       "  vec3 c = vec3(0.0);\n"
                       "  for (int i = 0; i < 3; i++) c[i] = ramp(place.x + place.y, float(i + 1));\n"
                       "  gl_FragColor = vec4(c, 1.0);\n"
                       "}\n");
    ASSERT_NE(roads, nullptr);
    EXPECT_EQ(roads->Listing().find("repeats the last"), std::string::npos) << roads->Listing();
    const float rows[][2] = {{0.3125f, 0.5f}, {0.1f, 0.35f}, {1.75f, -0.5f}, {0.0f, 0.0f}};
    for (const auto& p : rows) {
        SCOPED_TRACE(p[0]);
        float want[3];
        for (int i = 0; i < 3; ++i) {
            const float v = (p[0] + p[1]) * static_cast<float>(i + 1);
            want[i] = (v - std::floor(v)) * 0.25f;
        }
        for (int road = 0; road < 2; ++road) {
            SCOPED_TRACE(road == 0 ? "nodes" : "words");
            const GlslValues in = {{"place", {{p[0], p[1], 0.0f, 0.0f}}}};
            const tb::StageRoadResult r = road == 0 ? roads->RunNodes(in) : roads->RunWords(in);
            ASSERT_TRUE(r.ok) << r.error;
            const GlslQuad c = Colour(r);
            for (int k = 0; k < 3; ++k) EXPECT_EQ(c[k], want[k]) << "component " << k;
            EXPECT_EQ(c[3], 1.0f);
        }
    }
}

// A value written in one sub-program and read both there and in a later
// one takes a register of the define range; a write that keeps some lanes
// of an older value (an output written half by half, a conditional
// assignment) must bring those lanes into that register as well.
TEST_F(Roads, ValuesLiveAcrossSubProgramsKeepTheLanesTheirWritesKeep) {
    {
        auto roads = Stage(LanguageVertex,
                           "uniform int i; varying vec4 v[4]; varying vec4 c; void main() { gl_Position = vec4(0.0);"
                           " v[0] = vec4(1.0, 2.0, 3.0, 4.0); v[1] = vec4(5.0, 6.0, 7.0, 8.0);"
                           " v[2] = vec4(9.0, 10.0, 11.0, 12.0); v[3] = vec4(13.0, 14.0, 15.0, 16.0); c = v[i]; }");
        ASSERT_NE(roads, nullptr);
        for (int i = 0; i < 4; ++i) {
            const tb::StageRoadResult r = roads->RunWords({{"i", {{static_cast<float>(i), 0, 0, 0}}}});
            ASSERT_TRUE(r.ok) << r.error;
            const auto v = r.values.find("v"), c = r.values.find("c");
            ASSERT_TRUE(v != r.values.end() && v->second.size() == 4 && c != r.values.end() && !c->second.empty());
            for (int k = 0; k < 4; ++k) {
                EXPECT_EQ(c->second[0][k], static_cast<float>(4 * i + k + 1)) << "i " << i << " component " << k;
                for (int e = 0; e < 4; ++e) EXPECT_EQ(v->second[e][k], static_cast<float>(4 * e + k + 1));
            }
        }
    }
    auto roads = Stage(LanguageFragment,
                       "uniform float u; void main() { float x = u; if (x <= 0.5 && ++x > 0.0) { x += 0.1; }"
                       " gl_FragColor = vec4(x); }");
    ASSERT_NE(roads, nullptr);
    for (float u : {0.75f, 0.25f, -2.0f}) {
        float x = u;
        if (x <= 0.5f && ++x > 0.0f) x += 0.1f;
        const tb::StageRoadResult r = roads->RunWords({{"u", {{u, 0, 0, 0}}}});
        ASSERT_TRUE(r.ok) << r.error;
        for (int k = 0; k < 4; ++k) EXPECT_EQ(Colour(r)[k], x) << "u " << u << " component " << k;
    }
}

// The sub-programs as a decoded listing: their records, then one line per
// word.
TEST_F(Roads, ListingShowsRecordsAndWords) {
    auto roads =
        Stage(LanguageVertex, "attribute vec4 p; uniform vec4 u; void main() { gl_Position = p * u + vec4(2.0); }");
    ASSERT_NE(roads, nullptr);
    const std::string listing = roads->Listing();
    EXPECT_NE(listing.find("sub-program 0:"), std::string::npos) << listing;
    EXPECT_NE(listing.find("constant c"), std::string::npos) << listing;
    EXPECT_NE(listing.find("input 0 <- input register"), std::string::npos) << listing;
    EXPECT_NE(listing.find("-> link 0xFFC2"), std::string::npos) << listing;
    EXPECT_NE(listing.find("class 11 op  4"), std::string::npos) << listing;
    EXPECT_EQ(roads->Programs(), 1u);
    // One line per word: the multiply of each half, then the add; then the
    // two of the copy of the position's z and w into the varying that
    // carries them to gl_FragCoord.
    size_t words = 0;
    for (size_t at = listing.find("  class "); at != std::string::npos; at = listing.find("  class ", at + 1)) ++words;
    EXPECT_EQ(words, roads->Words());
    EXPECT_EQ(roads->Words(), 6u);
}

}  // namespace
