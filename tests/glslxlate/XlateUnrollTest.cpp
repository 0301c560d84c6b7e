// Which for loops the translation copies out pass by pass, and that a
// copied loop computes what the loop does: each program's colour is the one
// GLSL 1.10 gives it, in the executor as translated and as optimised, and
// its listing keeps a loop group for each loop that is not copied.
#include "XlateTestSupport.h"

namespace glsl_xlate_test {
namespace {

struct UnrollCase {
    const char* name;
    const char* text;
    int loopGroups;  // REP groups left in the listing
    tb::GlslQuad expected;
};

class XlateUnrollTest : public XlateTest {
protected:
    static void Check(const UnrollCase& c) {
        SCOPED_TRACE(c.name);
        tb::GlslShaderRunner runner(LanguageFragment, kListingOptions);
        runner.watch("gl_FragColor");
        tb::GlslValues seeds;
        seeds["u"] = {{3, 3, 3, 3}};
        const tb::GlslRun run = runner.compile(c.text, {seeds});
        ASSERT_EQ(run.answer, 1) << run.info;
        const std::vector<std::string> mnemonics = Mnemonics(run);
        EXPECT_EQ(std::count(mnemonics.begin(), mnemonics.end(), "REP"), c.loopGroups);
        for (int k = 0; k < 2; ++k) {
            const std::vector<tb::GlslRunResult>& results = k ? run.resultsBefore : run.results;
            const char* road = k ? "as translated" : "as optimised";
            ASSERT_EQ(results.size(), 1u);
            ASSERT_TRUE(results[0].executed) << road << ": " << results[0].message;
            const auto found = results[0].values.find("gl_FragColor");
            ASSERT_TRUE(found != results[0].values.end() && !found->second.empty()) << road;
            for (int e = 0; e < 4; ++e) EXPECT_EQ(found->second[0][e], c.expected[e]) << road << " [" << e << "]";
        }
    }
};

#define SUM_OF(loop) "void main() { float s = 0.0; " loop " gl_FragColor = vec4(s); }"

TEST_F(XlateUnrollTest, CountedLoopsAreCopiedOut) {
    const UnrollCase cases[] = {
        {"< by ++", SUM_OF("for (int i = 0; i < 4; i++) s += float(i);"), 0, {6, 6, 6, 6}},
        {"<= from 1 by += 2", SUM_OF("for (int i = 1; i <= 7; i += 2) s += float(i);"), 0, {16, 16, 16, 16}},
        {"> by --", SUM_OF("for (int i = 3; i > 0; i--) s += float(i);"), 0, {6, 6, 6, 6}},
        {">= by -= 2", SUM_OF("for (int i = 6; i >= 0; i -= 2) s += float(i);"), 0, {12, 12, 12, 12}},
        {"!= by pre-increment", SUM_OF("for (int i = 0; i != 3; ++i) s += float(i);"), 0, {3, 3, 3, 3}},
        {"the bound on the left", SUM_OF("for (int i = 0; 4 > i; i++) s += float(i);"), 0, {6, 6, 6, 6}},
        {"no pass at all", SUM_OF("for (int i = 5; i < 3; i++) s += 1.0;"), 0, {0, 0, 0, 0}},
        {"32 passes", SUM_OF("for (int i = 0; i < 32; i++) s += 1.0;"), 0, {32, 32, 32, 32}},
        // The counter declared before the loop holds the value the last
        // step gave it.
        {"the counter read after the loop",
         SUM_OF("int i; for (i = 0; i < 3; i++) s += 1.0; s += 10.0 * float(i);"),
         0,
         {33, 33, 33, 33}},
        {"a declaration list", SUM_OF("for (int n = 7, i = 2; i < 4; i++) s += float(n + i);"), 0, {19, 19, 19, 19}},
        // The counter as a literal index: of a vector written, of an array
        // read, by an expression of the counter.
        {"vector components written",
         "void main() { vec4 v = vec4(0.0); for (int i = 0; i < 4; i++) v[i] = float(i); gl_FragColor = v; }",
         0,
         {0, 1, 2, 3}},
        {"array elements by 2 * i + 1",
         "void main() { float a[8]; for (int i = 0; i < 8; i++) a[i] = float(i * i); float s = 0.0;"
         " for (int i = 0; i < 4; i++) s += a[2 * i + 1] - a[i - 0]; gl_FragColor = vec4(s); }",
         0,
         {70, 70, 70, 70}},
        // An inner loop bounded by the outer one's counter is counted in
        // each copy.
        {"nested, the inner bound the outer counter",
         SUM_OF("for (int i = 0; i < 4; i++) for (int j = 0; j < i; j++) s += 1.0;"),
         0,
         {6, 6, 6, 6}},
        {"the copied body calls a function",
         "float twice(float x) { return 2.0 * x; }" SUM_OF("for (int i = 0; i < 3; i++) s += twice(float(i));"),
         0,
         {6, 6, 6, 6}},
        {"a discard in the body",
         "uniform float u; void main() { float s = 0.0; for (int i = 0; i < 3; i++) { if (u < 0.0) discard; s += 1.0; }"
         " gl_FragColor = vec4(s); }",
         0,
         {3, 3, 3, 3}},
    };
    for (const UnrollCase& c : cases) Check(c);
}

TEST_F(XlateUnrollTest, OtherLoopsKeepTheirLoopGroup) {
    const UnrollCase cases[] = {
        {"a uniform bound", "uniform int u;" SUM_OF("for (int i = 0; i < u; i++) s += 1.0;"), 1, {3, 3, 3, 3}},
        {"33 passes", SUM_OF("for (int i = 0; i < 33; i++) s += 1.0;"), 1, {33, 33, 33, 33}},
        {"the counter written in the body",
         SUM_OF("for (int i = 0; i < 8; i++) { s += 1.0; i += 1; }"),
         1,
         {4, 4, 4, 4}},
        {"the counter as an inout argument",
         "void bump(inout int k) { k++; }" SUM_OF("for (int i = 0; i < 6; i++) { bump(i); s += 1.0; }"),
         1,
         {3, 3, 3, 3}},
        {"a global counter and a call",
         "int g; float at() { return float(g); }" SUM_OF("for (g = 0; g < 3; g++) s += at();"),
         1,
         {3, 3, 3, 3}},
        {"a break", SUM_OF("for (int i = 0; i < 8; i++) { if (i == 3) break; s += 1.0; }"), 1, {3, 3, 3, 3}},
        {"a continue", SUM_OF("for (int i = 0; i < 4; i++) { if (i == 1) continue; s += 1.0; }"), 1, {3, 3, 3, 3}},
        {"a float counter", SUM_OF("for (float f = 0.0; f < 3.0; f += 1.0) s += f;"), 1, {3, 3, 3, 3}},
        {"a step of another form", SUM_OF("for (int i = 0; i < 4; i = i + 1) s += 1.0;"), 1, {4, 4, 4, 4}},
        {"no initialisation in the for", SUM_OF("int i = 0; for (; i < 4; i++) s += 1.0;"), 1, {4, 4, 4, 4}},
        {"a while loop", SUM_OF("int i = 0; while (i < 4) { s += 1.0; i++; }"), 1, {4, 4, 4, 4}},
        // The copies' size is bounded: the outer loop of 32 passes around an
        // inner one of 32 keeps its group, the inner loop is copied out.
        {"32 x 32 passes",
         SUM_OF("for (int i = 0; i < 32; i++) for (int j = 0; j < 32; j++) s += 1.0;"),
         1,
         {1024, 1024, 1024, 1024}},
    };
    for (const UnrollCase& c : cases) Check(c);
}

#undef SUM_OF

}  // namespace
}  // namespace glsl_xlate_test
