// Every built-in that the translation lowers into a sequence of
// instructions, run in the IR executor over a dense grid of arguments and
// compared with the C library within the tolerances of piglit's built-in
// function tests: 1e-3 of the magnitude (at least 1e-4) for the
// trigonometric functions, 1e-5 of the magnitude for the others.
#include <math.h>

#include <functional>

#include "XlateTestSupport.h"

namespace glsl_xlate_test {
namespace {

// One built-in with its grid and its reference. The expression is pasted into a shader that
// declares x and y as float uniforms, while the reference computes the same in double.
struct AccuracyRow {
    const char* expression;  // of x and y, a float
    double xFirst, xLast;    // the grid of x
    double yFirst, yLast;    // and of y (a single value when equal)
    bool trigonometric;
    std::function<double(double, double)> reference;
};

class LoweringAccuracyTest : public XlateTest {};

TEST_F(LoweringAccuracyTest, LoweringsFollowTheLibraryOverDenseGrids) {
    const double kPi = 3.14159265358979323846;
    // The grids keep away from points where the result is undefined or unbounded: tan stops at
    // 1.45, short of pi/2, and log and inversesqrt start above 0. For atan(x, y) the twenty values
    // of y step over 0, the nearest being about -0.263 and 0.263. The tan(x + y) reference rounds
    // the sum to float first, as the shader's addition does, so that rounding is not charged to
    // tan.
    const AccuracyRow rows[] = {
        {"sin(x)", -10, 10, 0, 0, true, [](double x, double) { return sin(x); }},
        {"cos(x)", -10, 10, 0, 0, true, [](double x, double) { return cos(x); }},
        {"tan(x)", -1.45, 1.45, 0, 0, true, [](double x, double) { return tan(x); }},
        {"tan(x + y)", -1.45, 1.45, kPi, kPi, true, [](double x, double y) { return tan(double(float(x + y))); }},
        {"vec4(tan(vec4(x))).y", -1.45, 1.45, 0, 0, true, [](double x, double) { return tan(x); }},
        {"asin(x)", -1, 1, 0, 0, true, [](double x, double) { return asin(x); }},
        {"acos(x)", -1, 1, 0, 0, true, [](double x, double) { return acos(x); }},
        {"vec2(asin(vec2(x))).y", -1, 1, 0, 0, true, [](double x, double) { return asin(x); }},
        {"atan(x)", -50, 50, 0, 0, true, [](double x, double) { return atan(x); }},
        {"vec3(atan(vec3(x))).z", -50, 50, 0, 0, true, [](double x, double) { return atan(x); }},
        {"atan(x, y)", -5, 5, -5, 5, true, [](double x, double y) { return atan2(x, y); }},
        {"exp(x)", -20, 20, 0, 0, false, [](double x, double) { return exp(x); }},
        {"exp2(x)", -20, 20, 0, 0, false, [](double x, double) { return exp2(x); }},
        {"log(x)", 0.001, 1000, 0, 0, false, [](double x, double) { return log(x); }},
        {"log2(x)", 0.001, 1000, 0, 0, false, [](double x, double) { return log2(x); }},
        {"sqrt(x)", 0, 1000, 0, 0, false, [](double x, double) { return sqrt(x); }},
        {"inversesqrt(x)", 0.001, 1000, 0, 0, false, [](double x, double) { return 1 / sqrt(x); }},
        {"pow(x, y)", 0.01, 10, -3, 3, false, [](double x, double y) { return pow(x, y); }},
        {"mod(x, y)", -10, 10, 0.5, 3, false, [](double x, double y) { return x - y * floor(x / y); }},
        {"length(vec3(x, y, 1.0))", -10, 10, -10, 10, false,
         [](double x, double y) { return sqrt(x * x + y * y + 1); }},
        {"distance(vec2(x, 1.0), vec2(y, -1.0))", -10, 10, -10, 10, false,
         [](double x, double y) { return sqrt((x - y) * (x - y) + 4); }},
        {"normalize(vec2(x, y)).x", -10, 10, 0.5, 10, false,
         [](double x, double y) { return x / sqrt(x * x + y * y); }},
        {"smoothstep(-2.0, 3.0, x)", -4, 5, 0, 0, false,
         [](double x, double) {
             // The edges -2 and 3 are 5 apart. At x = 0.5, t is 0.5 and the result 0.25 * 2 = 0.5.
             // The grid from -4 to 5 passes both edges, so both clamps are reached.
             const double t = fmin(fmax((x + 2) / 5, 0.0), 1.0);
             return t * t * (3 - 2 * t);
         }},
        {"refract(normalize(vec2(x, -1.0)), vec2(0.0, 1.0), y).y", -3, 3, 0.5, 1.5, false,
         [](double x, double eta) {
             const double l = sqrt(x * x + 1), ix = x / l, iy = -1 / l;
             const double d = iy;  // dot(N, I) with N = (0, 1)
             // A negative k means total reflection, for which GLSL returns the zero vector. With x
             // = 3 and eta = 1.5, d * d is 0.1 and k is 1 - 2.25 * 0.9 = -1.025, so 0 is expected;
             // with x = 0, k is 1 and the result is -1.
             const double k = 1 - eta * eta * (1 - d * d);
             return k < 0 ? 0.0 : eta * iy - (eta * d + sqrt(k)) * 1.0;
             (void)ix;
         }},
        {"reflect(vec2(x, y), vec2(0.6, 0.8)).x", -5, 5, -5, 5, false,
         [](double x, double y) { return x - 2 * (0.6 * x + 0.8 * y) * 0.6; }},
        {"radians(x)", -720, 720, 0, 0, false, [](double x, double) { return x * 0.017453292519943295; }},
        {"degrees(x)", -10, 10, 0, 0, false, [](double x, double) { return x * 57.29577951308232; }},
    };
    constexpr int kSteps = 400;
    for (const AccuracyRow& row : rows) {
        SCOPED_TRACE(row.expression);
        tb::GlslShaderRunner runner(LanguageFragment);
        runner.watch("gl_FragColor");
        // runs and args grow together: args[k] holds the inputs of runs[k], and the comparison
        // below relies on that.
        std::vector<tb::GlslValues> runs;
        std::vector<std::pair<float, float>> args;
        // A range of one value gets a single step, which the next expression must treat apart, as
        // ySteps - 1 would be a divisor of 0. A row with two ranges has 20 * 401 = 8020 runs.
        const int ySteps = row.yFirst == row.yLast ? 1 : 20;
        for (int j = 0; j < ySteps; ++j) {
            const float y =
                static_cast<float>(ySteps == 1 ? row.yFirst : row.yFirst + (row.yLast - row.yFirst) * j / (ySteps - 1));
            for (int i = 0; i <= kSteps; ++i) {
                // Rounded to float before it is stored, so the shader and the reference receive
                // exactly the same argument. Both ends of the range are included.
                const float x = static_cast<float>(row.xFirst + (row.xLast - row.xFirst) * i / kSteps);
                runs.push_back({{"x", {{x, 0, 0, 0}}}, {"y", {{y, 0, 0, 0}}}});
                args.push_back({x, y});
            }
        }
        // The shader is compiled once per row and run for all grid points, which differ only in
        // their uniforms. vec4 of a single float repeats it, so reading the first component below
        // is enough.
        const tb::GlslRun run =
            runner.compile(std::string("uniform float x; uniform float y; void main() { gl_FragColor = vec4(") +
                               row.expression + "); }",
                           runs);
        ASSERT_EQ(run.answer, 1) << run.info;
        ASSERT_EQ(run.results.size(), runs.size());
        int failures = 0;
        // Stops after five failures, so that a lowering that is wrong everywhere does not report
        // thousands of points; the next row is still tested.
        for (size_t k = 0; k < runs.size() && failures < 5; ++k) {
            const tb::GlslRunResult& r = run.results[k];
            ASSERT_TRUE(r.executed) << r.message;
            const auto found = r.values.find("gl_FragColor");
            ASSERT_NE(found, r.values.end());
            const double got = found->second[0][0];
            const double want = row.reference(args[k].first, args[k].second);
            // The fixed parts take over near zero, where a relative bound would shrink to nothing.
            // A trigonometric result of 8 may be off by 0.008 and one of 0 by 0.0001; for the
            // others the floor of 1e-6 applies below a magnitude of 0.1.
            const double tolerance = row.trigonometric ? fmax(1e-4, 1e-3 * fabs(want)) : fmax(1e-5 * fabs(want), 1e-6);
            // Written as a negated <= so that a NaN counts as a failure; a plain > would be false
            // for it and let it pass.
            if (!(fabs(got - want) <= tolerance)) {
                ++failures;
                ADD_FAILURE() << row.expression << " at x = " << args[k].first << ", y = " << args[k].second << ": "
                              << got << ", the library gives " << want;
            }
        }
    }
}

}  // namespace
}  // namespace glsl_xlate_test
