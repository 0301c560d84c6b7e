// Short GLSL programs of the kinds a random program generator found wrong on
// the code generator's roads, each with the colour GLSL 1.10 gives it, run
// on the node evaluator and on the word simulator.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "glslxlate/XlateTestSupport.h"
#include "testbed/glsl/CodeGenRoads.h"

namespace {

using tb::GlslQuad;
using tb::GlslValues;

struct Case {
    const char* what;
    const char* source;
    GlslValues inputs;
    GlslQuad expected;
};

class GeneratedFaults : public glsl_xlate_test::CompilerSetUp<::testing::Test> {
protected:
    void Check(const Case& c) {
        SCOPED_TRACE(c.what);
        tb::GlslShaderRunner runner(LanguageFragment);
        const tb::GlslRun run = runner.compile(c.source);
        ASSERT_EQ(run.answer, 1) << run.info;
        tb::StageRoads roads(LanguageFragment, run.code, runner.handle());
        ASSERT_EQ(roads.NodesRefusal(), "");
        ASSERT_EQ(roads.WordsRefusal(), "");
        for (int road = 0; road < 2; ++road) {
            SCOPED_TRACE(road == 0 ? "nodes" : "words");
            const tb::StageRoadResult r = road == 0 ? roads.RunNodes(c.inputs) : roads.RunWords(c.inputs);
            ASSERT_TRUE(r.ok) << r.error;
            const auto it = r.values.find("gl_FragColor");
            ASSERT_TRUE(it != r.values.end() && !it->second.empty());
            for (int k = 0; k < 4; ++k)
                EXPECT_NEAR(it->second[0][k], c.expected[k], 1e-5) << "component " << k << "\n" << roads.Listing();
        }
    }
};

const GlslValues kNone = {};

// A matrix the passes fold to a constant keeps each of its columns.
TEST_F(GeneratedFaults, FoldedMatricesKeepTheirColumns) {
    const Case cases[] = {
        {"negated constructor",
         "void main() { mat2 m = -mat2(0.5); gl_FragColor = vec4(m[0], m[1]); }",
         kNone,
         {-0.5f, 0.0f, 0.0f, -0.5f}},
        {"select plus literal",
         "uniform bool c; uniform mat2 b; void main() { mat2 m = (c ? mat2(1.0, 2.0, 3.0, 4.0) : b) + mat2(1.0, 2.0, 3.0, 4.0);"
         " gl_FragColor = vec4(m[0], m[1]) * 0.125; }",
         {{"c", {{1, 0, 0, 0}}}, {"b", {{0, 0, 0, 0}, {0, 0, 0, 0}}}},
         {0.25f, 0.5f, 0.75f, 1.0f}},
        {"scalar times matrix",
         "void main() { mat2 m = 0.25 * mat2(1.0, 2.0, 3.0, 4.0); gl_FragColor = vec4(m[0], m[1]); }",
         kNone,
         {0.25f, 0.5f, 0.75f, 1.0f}},
        {"matrix minus matrix",
         "void main() { mat2 m = mat2(1.0, 2.0, 3.0, 4.0) - mat2(0.5); gl_FragColor = vec4(m[0], m[1]) * 0.25; }",
         kNone,
         {0.125f, 0.5f, 0.75f, 0.875f}},
    };
    for (const Case& c : cases) Check(c);
}

// The fragment's position is the pixel centre on both roads: the shader
// unit's position (x + 0.5, y + 0.5 from the top row) moved as it is, then
// flipped by the window height (8 here): pixel (2, 0) is at (2.5, 0.5).
TEST_F(GeneratedFaults, FragCoordIsThePixelCentre) {
    const GlslValues in = {{tb::kGlslRawFragCoord, {{2.5f, 7.5f, 0.25f, 0.5f}}},
                           {tb::kGlslRawFace, {{1.0f, 0.0f, 0.0f, 0.0f}}},
                           {"__Tolvan_FragCoordCorrection", {{-1.0f, 8.0f, 0.0f, 0.0f}}},
                           {"__Tolvan_FaceConversion", {{0.5f, 0.5f, 0.0f, 0.0f}}}};
    Check({"fract",
           "void main() { gl_FragColor = vec4(fract(gl_FragCoord.xy), 0.0, 1.0); }",
           in,
           {0.5f, 0.5f, 0.0f, 1.0f}});
    Check({"whole",
           "void main() { gl_FragColor = vec4(gl_FragCoord.xy, 0.0, 1.0) * 0.0625; }",
           in,
           {2.5f / 16, 0.5f / 16, 0.0f, 0.0625f}});
}

// A copy of a global taken before a loop that writes the global keeps the
// value it copied.
TEST_F(GeneratedFaults, CopiesKeepTheirValueWhenTheSourceIsWrittenInALoop) {
    Check({"global",
           "vec4 g = vec4(-0.1, -3.625, -0.625, -0.45); void main() { vec4 v = g;"
           " for (int k = 0; k < 6; ++k) g.xy = vec2(8.0); gl_FragColor = vec4(v.xy, g.xy); }",
           kNone,
           {-0.1f, -3.625f, 8.0f, 8.0f}});
    Check({"uniform copy",
           "uniform vec4 u; void main() { vec4 g = u; vec4 v = g;"
           " for (int k = 0; k < 6; ++k) g.xy = vec2(8.0); gl_FragColor = vec4(v.xy, g.xy); }",
           {{"u", {{0.25f, 0.5f, 0.75f, 1.0f}}}},
           {0.25f, 0.5f, 8.0f, 8.0f}});
}

// A branch on a boolean member of a structure, in nested if and else.
TEST_F(GeneratedFaults, BranchesOnABooleanMemberInNestedIfs) {
    const char* local =
        "struct S { bool b; float f; }; uniform vec4 u; void main() { S t = S(u.x > 0.5, u.y); vec4 c = vec4(0.0);"
        " if (t.f > 0.5) { if (t.b) c.x = 1.0; else c.y = 1.0; } else { if (!t.b) c.z = 1.0; else c.w = 1.0; }"
        " gl_FragColor = c; }";
    const char* uniformStruct =
        "struct S { bool b; float f; }; uniform S s; void main() { vec4 c = vec4(0.0);"
        " if (s.f > 0.5) { if (s.b) c.x = 1.0; else c.y = 1.0; } else { if (s.b) c.z = 1.0; else c.w = 1.0; }"
        " gl_FragColor = c; }";
    Check({"local", local, {{"u", {{1.0f, 1.0f, 0, 0}}}}, {1, 0, 0, 0}});
    Check({"local", local, {{"u", {{0.0f, 1.0f, 0, 0}}}}, {0, 1, 0, 0}});
    Check({"local", local, {{"u", {{0.0f, 0.0f, 0, 0}}}}, {0, 0, 1, 0}});
    Check({"uniform", uniformStruct, {{"s.b", {{1, 0, 0, 0}}}, {"s.f", {{0.0f, 0, 0, 0}}}}, {0, 0, 1, 0}});
}

// A loop whose continue skips an indexed read is not bounded by the array:
// it runs its 1000 passes as translated and as optimised.
TEST_F(GeneratedFaults, AContinueBeforeAnIndexedReadKeepsTheLoopsPasses) {
    tb::GlslShaderRunner runner(LanguageFragment);
    const char* source =
        "uniform vec4 c; uniform float cs[4]; void main() { float s = 0.0;"
        " for (int i = 0; i < 1000; ++i) { if (c.x > 0.5) continue; s += cs[i]; } gl_FragColor = vec4(s); }";
    const tb::GlslRun run = runner.compile(source, {GlslValues{{"c", {{1, 0, 0, 0}}}}});
    ASSERT_EQ(run.answer, 1) << run.info;
    ASSERT_EQ(run.results.size(), 1u);
    ASSERT_EQ(run.resultsBefore.size(), 1u);
    for (const tb::GlslRunResult* r : {&run.results[0], &run.resultsBefore[0]}) {
        ASSERT_TRUE(r->executed) << r->message;
        ASSERT_EQ(r->loopRuns.size(), 1u);
        EXPECT_EQ(r->loopRuns[0].second, 1000u);
    }
}

// A write to an element chosen at run time under a predicate (a matrix
// element by column and row): the element the index names takes the value
// in the lanes the predicate passes, every other element keeps its own.
TEST_F(GeneratedFaults, PredicatedWritesToAnIndexedElement) {
    const char* source =
        "uniform int row; uniform int col; uniform float value; void main() { mat2 m = mat2(0.0);"
        " m[col][row] = value; gl_FragColor = vec4(m[0], m[1]); }";
    for (int col = 0; col < 2; ++col)
        for (int row = 0; row < 2; ++row) {
            GlslQuad want = {0, 0, 0, 0};
            want[2 * col + row] = 0.5f;
            Check({"m[col][row]",
                   source,
                   {{"row", {{static_cast<float>(row), 0, 0, 0}}},
                    {"col", {{static_cast<float>(col), 0, 0, 0}}},
                    {"value", {{0.5f, 0, 0, 0}}}},
                   want});
        }
}

// A loop that carries several values (a sum written twice a pass and the
// counter) ends each pass with one move per carried value; every value the
// code after the loop reads is the loop's last, on both roads.
TEST_F(GeneratedFaults, LoopsCarryingSeveralValuesKeepEachOne) {
    const GlslValues n0 = {{"n0", {{0, 0, 0, 0}}}};
    const Case cases[] = {
        {"one pass, sum written twice",
         "uniform int n0; void main() { int n = n0; float s = 0.0;"
         " while (n < 1) { s += float(n) * 0.25; s += float(n) * 0.25; n++; } gl_FragColor = vec4(s, float(n), 0.0, 1.0); }",
         n0,
         {0.0f, 1.0f, 0.0f, 1.0f}},
        {"two values swapped each pass",
         "uniform int n0; void main() { int n = n0; float a = 0.25; float b = 0.5;"
         " while (n < 3) { float t = a; a = b; b = t; n++; } gl_FragColor = vec4(a, b, float(n) * 0.125, 1.0); }",
         n0,
         {0.5f, 0.25f, 0.375f, 1.0f}},
        {"do-while, one value read by the next",
         "uniform int n0; void main() { int n = n0; float a = 0.0; float b = 1.0;"
         " do { a += b * 0.25; b *= 0.5; n += 1; } while (n < 3); gl_FragColor = vec4(a, b, float(n) * 0.125, 1.0); }",
         n0,
         {0.4375f, 0.125f, 0.375f, 1.0f}},
        {"do-while around a counted loop",
         "uniform int n0; void main() { int n = n0; float s = 0.0;"
         " do { for (int i = 0; i < 3; ++i) s += 0.125; n++; } while (n < 2); gl_FragColor = vec4(s, float(n) * 0.25, 0.0, 1.0); }",
         n0,
         {0.75f, 0.5f, 0.0f, 1.0f}},
        {"while around a counted loop carrying two values",
         "uniform int n0; void main() { int n = n0; float s = 0.0; float t = 0.0;"
         " while (n < 2) { for (int i = 0; i < 2; ++i) { s += 0.125; t += s; } n++; }"
         " gl_FragColor = vec4(s, t * 0.5, float(n) * 0.25, 1.0); }",
         n0,
         {0.5f, 0.625f, 0.5f, 1.0f}},
        {"do-while, a sum beside a swap (generated)",
         "uniform int n0; uniform float u; void main() { int n = n0; float s0 = 0.0; float s1 = 0.125; float s2 = 0.25;"
         " do { s2 += s0 * 0.5 + float(n) * 0.25; s2 += u; { float t = s0; s0 = s1; s1 = t * 0.5; } n++; } while (n < 2);"
         " gl_FragColor = vec4(s0, s1, float(n) * 0.125, s2) * 0.0625; }",
         {{"n0", {{1, 0, 0, 0}}}, {"u", {{0.25f, 0, 0, 0}}}},
         {0.0078125f, 0.0f, 0.015625f, 0.046875f}},
    };
    for (const Case& c : cases) Check(c);
}

}  // namespace
