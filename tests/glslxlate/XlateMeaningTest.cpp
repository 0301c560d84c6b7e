// Short programs whose colour GLSL 1.10 fixes, run in the executor as
// translated and as optimised: integer arithmetic by constants, the vector
// relational built-ins on constants, selections and constant matrices under
// swizzles and indices, built-ins folded inside constructors, and matrices
// built from one vector.
#include "XlateTestSupport.h"

namespace glsl_xlate_test {
namespace {

// Runs small fragment shaders and compares the colour they compute with fixed expected values.
// Each test holds a table of cases and hands them one by one to a shared helper, which compiles
// the text, executes it on fixed uniform values and reads back gl_FragColor. One compile yields
// two sets of results, one from the program before its passes and one from the program after them,
// and both must match. A mismatch in both points to the translation, a mismatch only after the
// passes to the passes themselves. The expected numbers depend on the uniform values set in the
// helper.
struct Case {
    const char* name;
    const char* text;
    // Components in x, y, z, w order. A shader that ends in vec4(float(h)) spreads one scalar over
    // all four, so a single result such as 5 is listed four times.
    tb::GlslQuad expected;
};

class XlateMeaningTest : public XlateTest {
protected:
    // An ASSERT here returns from this function only and guards the steps after it. The component
    // comparison uses EXPECT instead, so a wrong value does not stop the remaining components or
    // the second version from being checked.
    static void Check(const Case& c) {
        tb::GlslShaderRunner runner(LanguageFragment);
        runner.watch("gl_FragColor");
        // Uniforms are seeded by name with float values whatever their GLSL type: u is 20, b is
        // true, nb is false and i is 1. The components of v all differ, so a wrong swizzle of it
        // shows. The same set goes to every case, even to shaders that declare none of these
        // names, and changing a value shifts the expected result of each case that reads it.
        tb::GlslValues seeds;
        seeds["u"] = {{20, 20, 20, 20}};
        seeds["b"] = {{1, 1, 1, 1}};
        seeds["nb"] = {{0, 0, 0, 0}};
        seeds["i"] = {{1, 1, 1, 1}};
        seeds["v"] = {{0.25f, 0.5f, 0.75f, 1.0f}};
        // One set of seeds goes in, so each version of the program must give back exactly one
        // result, which the size check below enforces before element 0 is read.
        const tb::GlslRun run = runner.compile(c.text, {seeds});
        ASSERT_EQ(run.answer, 1) << c.name << ": " << run.info;
        for (int k = 0; k < 2; ++k) {
            const std::vector<tb::GlslRunResult>& results = k ? run.resultsBefore : run.results;
            const char* road = k ? "as translated" : "as optimised";
            ASSERT_EQ(results.size(), 1u) << c.name;
            ASSERT_TRUE(results[0].executed) << c.name << " " << road << ": " << results[0].message;
            const auto found = results[0].values.find("gl_FragColor");
            // The comparison with end() has to come first, since an iterator at end() must not be
            // dereferenced. The value list must then hold an entry before its element 0 is read.
            ASSERT_TRUE(found != results[0].values.end() && !found->second.empty()) << c.name;
            for (int e = 0; e < 4; ++e) {
                // The tolerance absorbs rounding in values such as the 0.8 from normalize, and an
                // integer result that is off by one still fails.
                EXPECT_NEAR(found->second[0][e], c.expected[e], 1e-6f) << c.name << " " << road << " [" << e << "]";
            }
        }
    }
};

// GLSL quotients are expected to drop the fraction towards zero: 20 / 3 gives 6, and -7 / 2 gives
// -3 where rounding down would give -4. The divisors include a power of two, one, a negative
// number and numbers that are no power of two. idivvec divides (20, 21) by one scalar and gets (5,
// 5), while idivcv has a different divisor for each component and gets (6, 5).
TEST_F(XlateMeaningTest, IntegerDivisionByConstants) {
    // An integer quotient by a constant divisor, after the passes as before them.
    const Case cases[] = {
        {"idiv4", "uniform int u; void main() { int h = u / 4; gl_FragColor = vec4(float(h)); }", {5, 5, 5, 5}},
        {"idiv3", "uniform int u; void main() { int h = u / 3; gl_FragColor = vec4(float(h)); }", {6, 6, 6, 6}},
        {"idiv1", "uniform int u; void main() { int h = u / 1; gl_FragColor = vec4(float(h)); }", {20, 20, 20, 20}},
        {"idivm4", "uniform int u; void main() { int h = u / -4; gl_FragColor = vec4(float(h)); }", {-5, -5, -5, -5}},
        {"idiv7", "uniform int u; void main() { int h = (u + 2) / 7; gl_FragColor = vec4(float(h)); }", {3, 3, 3, 3}},
        {"imul3", "uniform int u; void main() { int h = u * 3; gl_FragColor = vec4(float(h)); }", {60, 60, 60, 60}},
        {"idivvec",
         "uniform int u; void main() { ivec2 h = ivec2(u, u + 1) / 4; gl_FragColor = vec4(vec2(h), 0.0, 1.0); }",
         {5, 5, 0, 1}},
        {"idivcv",
         "uniform int u; void main() { ivec2 h = ivec2(u, u + 1) / ivec2(3, 4); gl_FragColor = vec4(vec2(h), 0.0, 1.0); }",
         {6, 5, 0, 1}},
        {"idivassign",
         "uniform int u; void main() { int h = u; h /= 4; gl_FragColor = vec4(float(h)); }",
         {5, 5, 5, 5}},
        {"negfold", "void main() { int h = -7 / 2; gl_FragColor = vec4(float(h)); }", {-3, -3, -3, -3}},
        {"cdiv", "uniform int u; void main() { int h = 20 / u; gl_FragColor = vec4(float(h)); }", {1, 1, 1, 1}},
    };
    // A failed case ends only its own call of Check, so the rest of the table still runs, and the
    // case name in the message tells which shader failed.
    for (const Case& c : cases) Check(c);
}

// k starts at 0 and is raised only if the condition holds, so the colour is 1 for true and 0 for
// false. all2false is the case that expects 0, and it would catch an all() that is folded to true
// regardless of its argument. In all2f both numbers are non-zero and so true; -0.9375 would become
// false if it were first cut to an integer.
TEST_F(XlateMeaningTest, VectorTestsOfConstants) {
    // all() of a constant vector, and the tests around it.
    const Case cases[] = {
        {"all4", "void main() { int k = 0; if (all(bvec4(true))) k++; gl_FragColor = vec4(float(k)); }", {1, 1, 1, 1}},
        {"all2",
         "void main() { int k = 0; if (all(bvec2(true, true))) k++; gl_FragColor = vec4(float(k)); }",
         {1, 1, 1, 1}},
        {"all3v",
         "void main() { int k = 0; bvec3 b = bvec3(true); if (all(b)) k++; gl_FragColor = vec4(float(k)); }",
         {1, 1, 1, 1}},
        {"all2f",
         "void main() { int k = 0; if (all(bvec2(vec2(-4.0, -0.9375)))) k++; gl_FragColor = vec4(float(k)); }",
         {1, 1, 1, 1}},
        {"all2false",
         "void main() { int k = 0; if (all(bvec2(true, false))) k++; gl_FragColor = vec4(float(k)); }",
         {0, 0, 0, 0}},
        {"alllt",
         "void main() { int k = 0; if (all(lessThan(vec3(1.0), vec3(2.0)))) k++; gl_FragColor = vec4(float(k)); }",
         {1, 1, 1, 1}},
        {"allle",
         "void main() { int k = 0; if (all(lessThanEqual(ivec2(1), ivec2(2, 1)))) k++; gl_FragColor = vec4(float(k)); }",
         {1, 1, 1, 1}},
        {"allbeq",
         "void main() { int k = 0; if (all(equal(bvec4(true), bvec4(true)))) k++; gl_FragColor = vec4(float(k)); }",
         {1, 1, 1, 1}},
        {"bveceq",
         "void main() { int k = 0; if (bvec2(true) == bvec2(true, true)) k++; gl_FragColor = vec4(float(k)); }",
         {1, 1, 1, 1}},
        {"any2",
         "void main() { int k = 0; if (any(bvec2(false, true))) k++; gl_FragColor = vec4(float(k)); }",
         {1, 1, 1, 1}},
        {"notall",
         "void main() { int k = 0; if (all(not(bvec2(false)))) k++; gl_FragColor = vec4(float(k)); }",
         {1, 1, 1, 1}},
        {"alleq",
         "void main() { int k = 0; if (all(equal(vec2(1.0), vec2(1.0)))) k++; gl_FragColor = vec4(float(k)); }",
         {1, 1, 1, 1}},
    };
    // any2 has its true value in the second component, so reading only the first would give 0.
    // allle compares (1, 1) with (2, 1) and needs equality to count in the second component.
    // bveceq uses ==, which yields one bool for the whole vectors and needs no all().
    for (const Case& c : cases) Check(c);
}

// Cells are filled column by column, so vec4(m[0], m[1]) lists them in the order of the arguments,
// and the four distinct numbers of mat_ne expose a wrong order. A single scalar is different:
// mat2(0.5) sets only the diagonal and reads back as (0.5, 0, 0, 0.5). In mat_expr each row gives
// -0.5 * 1 - 0.5 * 2 = -1.5.
TEST_F(XlateMeaningTest, MatrixFromOneVector) {
    // A matrix from one vector fills every cell from it, equal components or not.
    const Case cases[] = {
        {"mat_eq", "void main() { mat2 m = mat2(vec4(-1.0)); gl_FragColor = vec4(m[0], m[1]); }", {-1, -1, -1, -1}},
        {"mat_ne",
         "void main() { mat2 m = mat2(vec4(0.1, 0.2, 0.3, 0.4)); gl_FragColor = vec4(m[0], m[1]); }",
         {0.1f, 0.2f, 0.3f, 0.4f}},
        {"mat_2v",
         "void main() { mat2 m = mat2(vec2(0.5), vec2(0.5)); gl_FragColor = vec4(m[0], m[1]); }",
         {0.5f, 0.5f, 0.5f, 0.5f}},
        {"mat_iv", "void main() { mat2 m = mat2(ivec4(3)); gl_FragColor = vec4(m[0], m[1]); }", {3, 3, 3, 3}},
        {"mat_bv", "void main() { mat2 m = mat2(bvec4(true)); gl_FragColor = vec4(m[0], m[1]); }", {1, 1, 1, 1}},
        {"mat_vf",
         "void main() { mat2 m = mat2(vec3(0.5), 0.5); gl_FragColor = vec4(m[0], m[1]); }",
         {0.5f, 0.5f, 0.5f, 0.5f}},
        {"mat3_eq",
         "void main() { mat3 m = mat3(vec3(2.0), vec3(2.0), vec3(2.0)); gl_FragColor = vec4(m[0].x, m[1].x, m[2].z, m[0].y); }",
         {2, 2, 2, 2}},
        {"mat_expr",
         "void main() { vec2 p = mat2(vec4(-0.5)) * vec2(1.0, 2.0); gl_FragColor = vec4(p, 0.0, 1.0); }",
         {-1.5f, -1.5f, 0, 1}},
        {"v4m2", "void main() { gl_FragColor = vec4(mat2(1.0, 2.0, 3.0, 4.0)) / 4.0; }", {0.25f, 0.5f, 0.75f, 1}},
        {"v4m2d", "void main() { gl_FragColor = vec4(mat2(0.5)); }", {0.5f, 0, 0, 0.5f}},
        {"v2m2d", "void main() { gl_FragColor = vec4(vec2(mat2(0.5)), 1.0, 1.0); }", {0.5f, 0, 1, 1}},
        {"v3m2d", "void main() { gl_FragColor = vec4(vec3(mat2(-0.5)), 1.0); }", {-0.5f, 0, 0, 1}},
        {"fm2d", "void main() { gl_FragColor = vec4(float(mat2(0.5)), 1.0, 1.0, 1.0); }", {0.5f, 1, 1, 1}},
        {"v4fm2", "void main() { gl_FragColor = vec4(1.0, mat2(0.5)); }", {1, 0.5f, 0, 0}},
        {"v3v2m2", "void main() { gl_FragColor = vec4(vec3(vec2(mat2(0.25)), 1.0), 1.0); }", {0.25f, 0, 1, 1}},
        {"v4fv4", "void main() { gl_FragColor = vec4(0.5, vec4(0.25)); }", {0.5f, 0.25f, 0.25f, 0.25f}},
        {"v4v2v4", "void main() { gl_FragColor = vec4(vec2(0.5), vec4(0.25)); }", {0.5f, 0.5f, 0.25f, 0.25f}},
        {"m2fv4",
         "void main() { mat2 m = mat2(0.5, vec4(0.25)); gl_FragColor = vec4(m[0], m[1]); }",
         {0.5f, 0.25f, 0.25f, 0.25f}},
        {"iv3bv4", "void main() { gl_FragColor = vec4(vec3(ivec3(bvec4(true))), 0.5); }", {1, 1, 1, 0.5f}},
        {"m2m2v",
         "void main() { mat2 m = mat2(vec3(0.5), vec2(0.25)); gl_FragColor = vec4(m[0], m[1]); }",
         {0.5f, 0.5f, 0.5f, 0.25f}},
        {"iv4bv", "void main() { gl_FragColor = vec4(ivec4(bvec4(true))); }", {1, 1, 1, 1}},
        {"v4iv", "void main() { gl_FragColor = vec4(ivec4(3)) / 4.0; }", {0.75f, 0.75f, 0.75f, 0.75f}},
        {"v3v4", "void main() { gl_FragColor = vec4(vec3(vec4(-1.0)), 1.0); }", {-1, -1, -1, 1}},
        {"m2v2s",
         "void main() { mat2 m = mat2(vec2(0.5), vec2(0.25)); gl_FragColor = vec4(m[0], m[1]); }",
         {0.5f, 0.5f, 0.25f, 0.25f}},
        {"m2m",
         "void main() { mat2 m = mat2(vec4(-1.0)) * mat2(vec4(0.5)); gl_FragColor = vec4(m[0], m[1]); }",
         {-1, -1, -1, -1}},
        {"m3v",
         "void main() { mat3 m = mat3(vec4(0.5), vec4(0.25), 1.0); gl_FragColor = vec4(m[0].x, m[1].x, m[2].x, m[2].z); }",
         {0.5f, 0.5f, 0.25f, 1}},
        {"m2f4",
         "void main() { mat2 m = mat2(vec2(-1.0), vec2(-1.0)) + mat2(vec4(1.0)); gl_FragColor = vec4(m[0], m[1]); }",
         {0, 0, 0, 0}},
        {"idxdiv",
         "uniform int u; void main() { float a[6]; for (int k = 0; k < 6; ++k) a[k] = float(k); gl_FragColor = vec4(a[u / 4]); }",
         {5, 5, 5, 5}},
        {"mat_uni",
         "uniform vec4 v; void main() { mat2 m = mat2(v.xxxx); gl_FragColor = vec4(m[0], m[1]); }",
         {0.25f, 0.25f, 0.25f, 0.25f}},
    };
    // Components left over in the last argument are dropped: v4v2v4 takes two from its vec4. In
    // m3v the nine cells come from 4 + 4 + 1 components, so the first vector reaches into column 1
    // and m[1].x is still 0.5, while m[2].x is 0.25. idxdiv reads a[20 / 4], the last element of
    // its array.
    for (const Case& c : cases) Check(c);
}

// The arms of a selection usually differ in the component read, so taking the wrong one changes
// the colour. sel_swz has b true and reads 0.75 from the constant arm; sel_swz2 has nb false and
// must read v.y, which is 0.5. In sel_nested the outer condition is false and the inner one true,
// so (0.5, 0.75, 1.0) is chosen and then reversed by the swizzle.
TEST_F(XlateMeaningTest, SelectionsAndRunTimeIndicesUnderSelectors) {
    // A swizzle, index or field of a selection, and of an element of a constant
    // chosen at run time, reads the run-time value.
    const Case cases[] = {
        {"sel_swz",
         "uniform bool b; uniform vec4 v; void main() { float y = (b ? vec2(0.25, 0.75) : v.xy).y; gl_FragColor = vec4(y); }",
         {0.75f, 0.75f, 0.75f, 0.75f}},
        {"sel_swz2",
         "uniform bool nb; uniform vec4 v; void main() { float y = (nb ? vec2(0.25, 0.75) : v.xy).y; gl_FragColor = vec4(y); }",
         {0.5f, 0.5f, 0.5f, 0.5f}},
        {"sel_idx",
         "uniform bool b; uniform vec4 v; void main() { float y = (b ? vec2(0.25, 0.75) : v.xy)[1]; gl_FragColor = vec4(y); }",
         {0.75f, 0.75f, 0.75f, 0.75f}},
        {"sel_const",
         "uniform bool nb; uniform vec4 v; const vec2 c = vec2(0.25, 0.75); void main() { float y = (nb ? v.xy : c).x; gl_FragColor = vec4(y); }",
         {0.25f, 0.25f, 0.25f, 0.25f}},
        {"sel_field",
         "struct S { float f; vec2 g; }; uniform bool b; uniform vec4 v; void main() { S s = S(v.x, v.yz); float y = (b ? S(0.5, vec2(0.125)) : s).g.y; gl_FragColor = vec4(y); }",
         {0.125f, 0.125f, 0.125f, 0.125f}},
        {"constmat_dyn",
         "uniform int i; const mat2 m = mat2(0.5); void main() { gl_FragColor = vec4(m[i][0], m[i][1], m[1 - i][0], 1.0); }",
         {0, 0.5f, 0.5f, 1}},
        {"constvec_dyn",
         "uniform int i; const vec4 c = vec4(0.125, 0.25, 0.5, 1.0); void main() { gl_FragColor = vec4(c[i]); }",
         {0.25f, 0.25f, 0.25f, 0.25f}},
        {"sel_mat",
         "uniform bool b; uniform vec4 v; void main() { float y = (b ? mat2(0.5) : mat2(v))[1][1]; gl_FragColor = vec4(y, (b ? mat2(0.5) : mat2(v))[0].y, 0.0, 1.0); }",
         {0.5f, 0, 0, 1}},
        {"sel_nested",
         "uniform bool b; uniform bool nb; void main() { gl_FragColor = vec4((nb ? vec3(0.25) : (b ? vec3(0.5, 0.75, 1.0) : vec3(0.0))).zyx, 1.0); }",
         {1, 0.75f, 0.5f, 1}},
        {"sel_ctor",
         "uniform bool b; void main() { gl_FragColor = vec4(vec3(ivec3(1 - 1, b ? 0 : 11, 7 / (4 + 1)))[1]); }",
         {0, 0, 0, 0}},
        {"constmat_swz",
         "uniform int i; const mat2 m = mat2(1.0, 2.0, 3.0, 4.0); void main() { gl_FragColor = vec4(m[i].yx, m[i].x, 1.0); }",
         {4, 3, 3, 1}},
        {"constmat3",
         "uniform int i; void main() { const mat3 m = mat3(1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0); gl_FragColor = vec4(m[i].zyx, m[i][2]) / 8.0; }",
         {0.75f, 0.625f, 0.5f, 0.75f}},
        {"sel_constcond",
         "void main() { const vec2 c = true ? vec2(0.25, 0.75) : vec2(0.5); gl_FragColor = vec4(c.yx, (false ? vec2(0.25, 0.75) : vec2(0.5)).y, 1.0); }",
         {0.75f, 0.25f, 0.5f, 1}},
        {"call_swz",
         "void main() { gl_FragColor = vec4(max(vec2(1.0, 3.0), vec2(2.0)).y, normalize(vec2(3.0, 4.0)).y, max(vec2(1.0, 3.0), vec2(2.0))[0], 1.0); }",
         {3, 0.8f, 2, 1}},
    };
    // With i = 1 the matrix cases read column 1. constmat_swz has (3, 4) there and gives 4, 3, 3;
    // constmat3 has (4, 5, 6), reversed and divided by 8 to 0.75, 0.625, 0.5. constmat_dyn also
    // reads m[1 - i], which is column 0, so two different columns are selected at run time in one
    // shader.
    for (const Case& c : cases) Check(c);
}

TEST_F(XlateMeaningTest, ConstantSelectionsOnAConstructedCondition) {
    // A ?: between constant expressions whose condition is a constructor of
    // constants, bool(false), is a constant expression: it initialises a const.
    const Case cases[] = {
        {"boolfalse",
         "const vec4 c = bool(false) ? vec4(0.25) : vec4(0.5, 0.75, 0.125, 1.0); void main() { gl_FragColor = c; }",
         {0.5f, 0.75f, 0.125f, 1}},
        {"boolfloat",
         "const ivec2 c = bool(2.5) ? ivec2(3, 1) * 2 : ivec2(7); void main() { gl_FragColor = vec4(vec2(c) / 8.0, 0.0, 1.0); }",
         {0.75f, 0.25f, 0, 1}},
        {"boolint_nested",
         "void main() { const float f = -(bool(0) ? 0.25 : (false ? 0.5 : 0.75)); gl_FragColor = vec4(-f, 0.0, 0.0, 1.0); }",
         {0.75f, 0, 0, 1}},
        {"boolswizzle",
         "const bvec2 b = bvec2(true, false); const vec2 c = (bool(b.y) ? vec2(1.0) : vec2(0.5, 0.25)) / 2.0; void main() { gl_FragColor = vec4(c, 0.0, 1.0); }",
         {0.25f, 0.125f, 0, 1}},
    };
    for (const Case& c : cases) Check(c);
}

// Conversion to an integer drops the fraction, so the -1.5 from max becomes -1 and the 2.5 from
// clamp becomes 2; intsum adds these to 1. ivecmin applies the scalar 1.0 to both components,
// giving (1.0, -2.5) and then (1, -2). floatmax keeps the fraction, because its conversion leaves
// the type as it is.
TEST_F(XlateMeaningTest, BuiltInsOfConstantsConverted) {
    // A conversion of a built-in function of constants converts its result,
    // not its arguments.
    const Case cases[] = {
        {"intmax", "void main() { int i = int(max(-2.0, -1.5)); gl_FragColor = vec4(float(i)); }", {-1, -1, -1, -1}},
        {"boolstep",
         "void main() { bool t = bool(step(0.5, 1.0)); gl_FragColor = vec4(t ? 1.0 : 0.0); }",
         {1, 1, 1, 1}},
        {"intclamp", "void main() { int i = int(clamp(3.7, 0.0, 2.5)); gl_FragColor = vec4(float(i)); }", {2, 2, 2, 2}},
        {"ivecmin",
         "void main() { ivec2 i = ivec2(min(vec2(3.5, -2.5), 1.0)); gl_FragColor = vec4(vec2(i), 0.0, 1.0); }",
         {1, -2, 0, 1}},
        {"floatmax",
         "void main() { float f = float(max(-2.0, -1.5)); gl_FragColor = vec4(f); }",
         {-1.5f, -1.5f, -1.5f, -1.5f}},
        {"boolabs",
         "void main() { bvec2 b = bvec2(abs(-1.0), 0.0); gl_FragColor = vec4(b.x ? 1.0 : 0.0, b.y ? 1.0 : 0.0, 0.0, 1.0); }",
         {1, 0, 0, 1}},
        {"intsum",
         "void main() { int i = int(max(-2.0, -1.5)) + int(clamp(3.7, 0.0, 2.5)); gl_FragColor = vec4(float(i)); }",
         {1, 1, 1, 1}},
    };
    for (const Case& c : cases) Check(c);
}

// In ivec_vec2 the arguments 1, (3.5, 0.75), 2 become (1, 3, 0, 2) and are then scaled by 0.25.
// The third component shows whether the second cell of c was converted: left as 0.75 it would give
// 0.1875 instead of 0. bvec_vec2 turns 3.5 and 2 into true and both zeros into false.
TEST_F(XlateMeaningTest, ConvertedConstructorsKeepVectorArguments) {
    // A constructor of constants converted as a whole converts every cell of
    // a vector argument, not only its first.
    const Case cases[] = {
        {"ivec_vec2",
         "const vec2 c = vec2(3.5, 0.75); void main() { gl_FragColor = vec4(ivec4(1, c, 2)) * 0.25; }",
         {0.25f, 0.75f, 0, 0.5f}},
        {"ivec_column",
         "const mat2 m = mat2(0.5, 1.5, 2.25, 3.75); void main() { gl_FragColor = vec4(ivec4(1, m[1], 0)) * 0.25; }",
         {0.25f, 0.5f, 0.75f, 0}},
        {"bvec_vec2",
         "const vec2 c = vec2(3.5, 0.0); void main() { gl_FragColor = vec4(bvec4(c, 0, 2)); }",
         {1, 0, 0, 1}},
        {"global_mat",
         "const vec2 c = vec2(3.5, 0.75); mat2 g = mat2(vec4(ivec4(1, c, 2))); void main() { gl_FragColor = vec4(g[0], g[1]) * 0.25; }",
         {0.25f, 0.75f, 0, 0.5f}},
        {"vec_ivec3",
         "const ivec3 k = ivec3(3, 1, 2); void main() { gl_FragColor = vec4(k, 1) * 0.25; }",
         {0.75f, 0.25f, 0.5f, 0.25f}},
    };
    for (const Case& c : cases) Check(c);
}

// The constant arguments beside the selection must keep their values: 1 - 1 is 0 and 7 / (4 + 1)
// is 1. selctor_swz reads only that last component, although the selection sits in another one. In
// selctor_nb the false condition picks 11, the swizzle turns (11, 3) into (3, 11), and division by
// 16 gives 0.1875 and 0.6875.
TEST_F(XlateMeaningTest, SelectionsInsideConstructors) {
    // A constructor with a selection among its arguments is built at run time.
    const Case cases[] = {
        {"selctor",
         "uniform bool b; void main() { ivec3 k = ivec3(1 - 1, b ? 0 : 11, 7 / (4 + 1)); gl_FragColor = vec4(vec3(k), 1.0); }",
         {0, 0, 1, 1}},
        {"selctor2",
         "uniform bool nb; void main() { vec2 k = vec2(nb ? 0.5 : 0.25, 2.0); gl_FragColor = vec4(k, 0.0, 1.0); }",
         {0.25f, 2, 0, 1}},
        {"selctor_swz",
         "uniform bool b; void main() { float k = float(ivec3(1 - 1, b ? 0 : 11, 7 / (4 + 1)).z); gl_FragColor = vec4(k); }",
         {1, 1, 1, 1}},
        {"selctor_eq",
         "uniform bool b; void main() { gl_FragColor = vec4(ivec3(1 - 1, b ? 0 : 11, 7 / (4 + 1)) == ivec3(0, 0, 1)); }",
         {1, 1, 1, 1}},
        {"selctor_nb",
         "uniform bool nb; void main() { gl_FragColor = vec4(vec2(ivec2(nb ? 0 : 11, 3).yx) / 16.0, 0.0, 1.0); }",
         {0.1875f, 0.6875f, 0, 1}},
    };
    for (const Case& c : cases) Check(c);
}

}  // namespace
}  // namespace glsl_xlate_test
