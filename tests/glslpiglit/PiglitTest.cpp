// Piglit's GLSL 1.10 execution tests through the compiler and the IR
// executor, with the programs as translated and as optimised, and the
// compiler's own comparison of the two; then each file two more ways, the
// code generator's block tree on the node evaluator and its emitted
// sub-programs on the word simulator (PIGLIT_NO_ROADS leaves them out,
// PIGLIT_LISTING prints the sub-programs). One line per file: its result, or
// why it is left out. With
// PIGLIT_VERBOSE set, the colour computed at each probe; PIGLIT_FILTER runs
// only the files whose path holds the text.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <fstream>
#include <set>
#include <sstream>

#include "core/runtime/GlobalAllocator.h"
#include "Common/ICD/GLSLCompiler/Include/ShaderLang.h"
#include "testbed/glsl/PiglitHarness.h"
#include "glslxlate/TokenStreamChecker.h"
#include "glslxlate/XlateTestSupport.h"

namespace {

// Files that fail, each with its cause.
const std::set<std::string> kKnownFailures = {
    // tan(1.57) must come within 0.001 of 1255.8: at the pole the reduction
    // into [-pi/2, pi/2) rounds its argument by about 1e-7, which moves the
    // result by about 0.16.
    "glsl-fs-tan-2",
    // The front end refuses ?: with void operands.
    "void-ternary",
    // min of two ints is no GLSL 1.10 built-in; the front end refuses it.
    "vs-loop-variable-iteration-limit-unroll",
    // Several shaders of one stage: the compiler's link entry joins none
    // (its link answers 0, as the GL side links with its own code), and the
    // GL link refuses such a program ("Linker doesn't support multiple
    // vertex or pixel shaders.").
    "glsl-fs-implicit-array-size-01",
    "glsl-function-chain16-in",
    "glsl-function-chain16-in-array",
    "glsl-function-chain16-in-array2",
    "glsl-function-chain16-in-array-indirect",
    "glsl-function-chain16-in-array-indirect2",
    "glsl-function-chain16-in-swizzle",
    "glsl-function-chain16-inout",
    "glsl-function-chain16-inout-swizzle",
    "glsl-function-chain16-out",
    "glsl-function-chain16-out-swizzle",
    "glsl-override-builtin-2",
};

// Files whose programs give the right colours on every road, but where the
// compiler's own comparison of its programs before and after the passes
// reports a mismatch (none today).
const std::set<std::string> kKnownMismatches = {};

// Files that the IR executor passes but one of the two further roads does
// not (the block tree on the node evaluator, the emitted sub-programs on the
// word simulator), each group with its cause.
struct RoadFailures {
    const char* cause;
    std::set<std::string> files;
};
const RoadFailures kRoadFailures[] = {
    {"the explosion tests: the emission answers 3, or the unrolled programs run past the word limit, in bounded time",
     {"glsl-fs-inline-explosion", "glsl-vs-inline-explosion", "glsl-fs-unroll-explosion", "glsl-vs-unroll-explosion"}},
};

const char* RoadFailureCause(const std::string& name) {
    for (const RoadFailures& f : kRoadFailures)
        if (f.files.count(name) != 0) return f.cause;
    return nullptr;
}

// The files run in shards that CTest runs side by side; small enough that a
// shard stays well inside the test time limit under the sanitizers.
constexpr int kShards = 32;

class PiglitGlsl110 : public glsl_xlate_test::CompilerSetUp<::testing::TestWithParam<int>> {};

// Both code-generator roads (the node evaluator and the word simulator)
// drew the file and met its probes.
void ExpectBothRoadsPassed(const tb::PiglitResult& r) {
    EXPECT_TRUE(r.nodes.ran && r.nodes.passed) << r.nodes.reason;
    EXPECT_TRUE(r.words.passed) << r.words.reason;
}

std::string BaseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return name.substr(0, name.size() - 12);
}

TEST_P(PiglitGlsl110, ExecutionTestsPassAsWithAReferenceImplementation) {
    const std::vector<std::string> dirs = tb::PiglitGlsl110Directories();
    if (dirs.empty()) GTEST_SKIP() << "piglit is not installed";
    tb::PiglitOptions options;
    options.verbose = getenv("PIGLIT_VERBOSE") != nullptr;
    options.simulate = true;
    options.textures = true;
    options.derivatives = true;
    options.roads = getenv("PIGLIT_NO_ROADS") == nullptr;
    options.listing = getenv("PIGLIT_LISTING") != nullptr;
    const char* pszFilter = getenv("PIGLIT_FILTER");
    int counts[3] = {0, 0, 0};
    unsigned loopChecks = 0;
    std::vector<std::string> unexpected;
    int index = 0;
    for (const std::string& dir : dirs) {
        for (const std::string& path : tb::PiglitFilesBelow(dir)) {
            if (index++ % kShards != GetParam()) continue;
            if (pszFilter != nullptr && path.find(pszFilter) == std::string::npos) continue;
            std::ifstream in(path);
            std::stringstream text;
            text << in.rdbuf();
            const auto start = std::chrono::steady_clock::now();
            const tb::PiglitResult r = tb::RunPiglitShaderTest(text.str(), options);
            if (getenv("PIGLIT_TIMES") != nullptr)
                fprintf(stderr, "%8.3f %s\n",
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), path.c_str());
            const std::string name = path.substr(dir.size() + 1);
            printf("%s %s%s%s\n", tb::PiglitOutcomeName(r.outcome), name.c_str(), r.reason.empty() ? "" : ": ",
                   r.reason.c_str());
            if (r.nodes.ran)
                printf("    nodes %s%s%s; words %s%s%s (%u programs, %u words)\n", r.nodes.passed ? "pass" : "FAIL",
                       r.nodes.reason.empty() ? "" : ": ", r.nodes.reason.c_str(), r.words.passed ? "pass" : "FAIL",
                       r.words.reason.empty() ? "" : ": ", r.words.reason.c_str(), r.programs, r.emittedWords);
            for (const std::string& d : r.roadDifferences) printf("    roads differ: %s\n", d.c_str());
            for (const std::string& line : r.probes) printf("%s\n", line.c_str());
            // The passes keep meaning: the compiler's own runs before and after
            // them agree, and a counted loop runs as often as counted.
            const bool bKnownMismatch = kKnownMismatches.count(BaseName(path)) != 0;
            if (bKnownMismatch && r.mismatches.empty())
                unexpected.push_back(name + ": the compiler's comparison agrees now (listed as a mismatch)");
            if (!bKnownMismatch)
                for (const std::string& line : r.mismatches) unexpected.push_back(name + ": " + line);
            for (const std::string& line : r.loopMismatches) unexpected.push_back(name + ": " + line);
            loopChecks += r.loopChecks;
            ++counts[static_cast<int>(r.outcome)];
            // Every stream the compiles wrote reads back soundly.
            for (const auto& stream : r.streams) {
                const std::string error =
                    glsl_xlate_test::CheckTokenStream(std::vector<uint32_t>(stream.begin(), stream.end())).error;
                if (!error.empty()) unexpected.push_back(name + ": object code: " + error);
            }
            const bool bKnown = kKnownFailures.count(BaseName(path)) != 0;
            if ((r.outcome == tb::PiglitOutcome::Fail) != bKnown) unexpected.push_back(name + ": " + r.reason);
            // Both roads pass where the IR executor does, except the files
            // named with their cause; where both ran they agree bit for bit.
            if (options.roads && r.outcome == tb::PiglitOutcome::Pass && r.nodes.ran) {
                const char* cause = RoadFailureCause(BaseName(path));
                const bool failed = !r.nodes.passed || !r.words.passed;
                if (failed && cause == nullptr)
                    unexpected.push_back(name + ": " +
                                         (r.nodes.passed ? "words: " + r.words.reason : "nodes: " + r.nodes.reason));
                if (!failed && cause != nullptr)
                    unexpected.push_back(name + " passes both roads now (listed: " + cause + ")");
                if (failed && cause != nullptr) printf("    (known: %s)\n", cause);
            }
            for (const std::string& d : r.roadDifferences) unexpected.push_back(name + ": roads differ: " + d);
        }
    }
    printf(
        "piglit glsl-1.10 execution, shard %d of %d: %d passed, %d failed, %d left out; %u entries of counted "
        "loops ran as counted\n",
        GetParam() + 1, kShards, counts[0], counts[1], counts[2], loopChecks);
    for (const std::string& u : unexpected) ADD_FAILURE() << u;
}

INSTANTIATE_TEST_SUITE_P(Shards, PiglitGlsl110, ::testing::Range(0, kShards));

// Loops bounded by a uniform, in the corpus's own form: the count comes
// from the uniform's value as the test sets it, also past the board's 255
// passes of one counted loop, and every road runs each pass. A bound the
// compiler cannot describe keeps the loop's own test, which ends a loop of
// fewer than 32 passes where GL does.
class UniformBoundedLoops : public glsl_xlate_test::CompilerSetUp<::testing::Test> {};

TEST_F(UniformBoundedLoops, EveryRoadRunsThePassesTheUniformAsks) {
    struct Row {
        const char* loop;  // counts its passes in sum
        const char* type;  // of the uniform n
        const char* bound;
        int passes;
    };
    static const Row kRows[] = {
        {"for (i = 0; i < n; i++) sum += 1.0;", "int", "0", 0},
        {"for (i = 0; i < n; i++) sum += 1.0;", "int", "1", 1},
        {"for (i = 0; i < n; i++) sum += 1.0;", "int", "33", 33},
        {"for (i = 0; i < n; i++) sum += 1.0;", "int", "255", 255},
        {"for (i = 0; i < n; i++) sum += 1.0;", "int", "256", 256},
        {"for (i = 0; i < n; i++) sum += 1.0;", "int", "1000", 1000},
        {"for (i = 0; i < n; i++) sum += 1.0;", "int", "-4", 0},
        {"for (i = 0; i <= n; i++) sum += 1.0;", "int", "299", 300},
        {"for (i = 3; n > i; i += 2) sum += 1.0;", "int", "600", 299},
        {"for (i = 500; i >= n; i -= 3) sum += 1.0;", "int", "2", 167},
        // The uniform plus or minus a literal, in either order.
        {"for (i = 0; i < n + 1; i++) sum += 1.0;", "int", "300", 301},
        {"for (i = 0; i < n - 2; i++) sum += 1.0;", "int", "40", 38},
        {"for (i = 0; n + 5 > i; i++) sum += 1.0;", "int", "95", 100},
        {"for (i = 0; i < 1 + n; i += 2) sum += 1.0;", "int", "99", 50},
        {"for (i = 10; i >= n - 100; i -= 3) sum += 1.0;", "int", "0", 37},
        {"for (i = 0; i < n - 2; i++) sum += 1.0;", "int", "1", 0},
        // A float counter and bound: x < 40.5 holds for 0 to 40.
        {"for (float x = 0.0; x < n; x += 1.0) sum += 1.0;", "float", "40.5", 41},
        {"for (float x = 0.0; x > n; x -= 1.0) sum += 1.0;", "float", "-40.5", 41},
        {"for (float x = 0.0; x <= n; x += 2.0) sum += 1.0;", "float", "70.5", 36},
        // The uniform scaled by a literal, with or without one added.
        {"for (i = 0; i <= n * 2; i++) sum += 1.0;", "int", "12", 25},
        {"for (i = 0; i < 3 * n; i++) sum += 1.0;", "int", "100", 300},
        {"for (i = 0; i < n * 4 - 1; i += 2) sum += 1.0;", "int", "70", 140},
        {"for (i = 0; i > n * -2; i--) sum += 1.0;", "int", "150", 300},
        {"for (i = 0; i < (n + 1) * 5; i++) sum += 1.0;", "int", "59", 300},
        {"for (i = 0; i < 2 * n; i++) sum += 1.0;", "int", "-7", 0},
        {"for (float x = 0.0; x < n * 3.0; x += 1.0) sum += 1.0;", "float", "33.5", 101},
        // The int quotient of the uniform, plus a literal, by a literal,
        // scaled or moved; it rounds down for a non-negative dividend
        // (601 / 2 is 300), and truncates a negative one (-601 / 2 is -300).
        {"for (i = 0; i < n / 2; i++) sum += 1.0;", "int", "601", 300},
        {"for (i = 0; i <= (n + 2) / 4 * 3 - 1; i++) sum += 1.0;", "int", "401", 300},
        {"for (i = 0; i < 2 * (n / 5); i += 2) sum += 1.0;", "int", "1504", 300},
        {"for (i = 3; i > n / 3 * -1; i--) sum += 1.0;", "int", "900", 303},
        {"for (i = 0; i > n / 2; i--) sum += 1.0;", "int", "-601", 300},
        {"for (i = 0; i < (n + 7) / 8; i++) sum += 1.0;", "int", "-7", 0},
        // Not described (a counter the body also writes, a step read from
        // the uniform, a divisor below 1, a quotient divided again): fewer
        // than 32 passes.
        {"for (i = 0; i < n; i++) { sum += 1.0; if (sum > 2.0) i++; }", "int", "20", 11},
        {"for (i = 0; i < 20; i += n) sum += 1.0;", "int", "3", 7},
        {"for (i = 0; i < n / -2; i++) sum += 1.0;", "int", "-41", 20},
        {"for (i = 0; i < n / 2 / 2; i++) sum += 1.0;", "int", "83", 20},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(std::string(row.loop) + ", n = " + row.bound);
        const std::string text =
            std::string(
                "[require]\nGLSL >= 1.10\n\n[vertex shader]\n"
                "void main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }\n\n"
                "[fragment shader]\nuniform ") +
            row.type +
            " n;\nuniform float expected;\nvoid main() {\n"
            "  float sum = 0.0;\n  int i;\n  " +
            row.loop +
            "\n"
            "  gl_FragColor = sum == expected ? vec4(0.0, 1.0, 0.0, 1.0) : vec4(1.0, 0.0, 0.0, 1.0);\n}\n\n"
            "[test]\nuniform " +
            row.type + " n " + row.bound + "\nuniform float expected " + std::to_string(row.passes) +
            ".0\ndraw rect -1 -1 2 2\nprobe rgb 1 1  0 1 0\n";
        tb::PiglitOptions options;
        options.simulate = true;
        options.roads = true;
        const tb::PiglitResult r = tb::RunPiglitShaderTest(text, options);
        EXPECT_EQ(r.outcome, tb::PiglitOutcome::Pass) << r.reason;
        ExpectBothRoadsPassed(r);
    }
}

// Draws over a [vertex data] section: the attribute columns per vertex,
// the triangles of each mode, user and near planes clipping them, flat
// shading and two-sided colours. A wrong expectation fails, so a row that
// passes has been drawn and probed.
class VertexData : public glsl_xlate_test::CompilerSetUp<::testing::Test> {};

TEST_F(VertexData, DrawsTheArraysOnEveryRoadAsGLDoes) {
    // Red, green and blue at the corners of the window's lower left half,
    // counter-clockwise; the second three the same clockwise.
    static const char kData[] =
        "vertex/float/3 input_data/float/vec4\n"
        "-1 -1 0  1 0 0 1\n 1 -1 0  0 1 0 1\n-1  1 0  0 0 1 1\n"
        "-1 -1 0  1 0 0 1\n-1  1 0  0 0 1 1\n 1 -1 0  0 1 0 1\n";
    // The whole window as a strip of the first four vertices, and as a
    // fan of the last four.
    static const char kSquare[] =
        "vertex/float/2 input_data/float/3\n"
        "-1 -1  0.5 0.25 1\n 1 -1  0.5 0.25 1\n-1 1  0.5 0.25 1\n 1 1  0.5 0.25 1\n"
        "-1 1  0.5 0.25 1\n-1 -1  0.5 0.25 1\n 1 -1  0.5 0.25 1\n";
    // At pixel (4, 4) of 20 the triangle mixes red 0.55, green and blue
    // 0.225 each; at (12, 4), 0.15, 0.625 and 0.225.
    struct Row {
        const char* data;
        const char* test;
        tb::PiglitOutcome outcome;
        const char* reason;      // the start of the reason for a failing or left-out file
        bool clipVertex = true;  // the vertex shader writes gl_ClipVertex
    };
    using O = tb::PiglitOutcome;
    static const Row kRows[] = {
        {kData, "draw arrays GL_TRIANGLES 0 3\nprobe rgb 4 4 0.55 0.225 0.225\nprobe rgb 12 12 0 0 0\n", O::Pass, ""},
        // Flat: blue, the provoking vertex's, and not the mix.
        {kData, "shade model flat\ndraw arrays GL_TRIANGLES 0 3\nprobe rgb 4 4 0 0 1\n", O::Pass, ""},
        {kData, "shade model flat\ndraw arrays GL_TRIANGLES 0 3\nprobe rgb 4 4 0.55 0.225 0.225\n", O::Fail, ""},
        // The user plane x >= 0 on gl_ClipVertex; none once it is off again.
        {kData,
         "clip plane 0 1 0 0 0\nenable GL_CLIP_PLANE0\ndraw arrays GL_TRIANGLES 0 3\n"
         "probe rgb 4 4 0 0 0\nprobe rgb 12 4 0.15 0.625 0.225\n",
         O::Pass, ""},
        {kData,
         "clip plane 0 1 0 0 0\nenable GL_CLIP_PLANE0\ndisable GL_CLIP_PLANE0\ndraw arrays GL_TRIANGLES 0 3\n"
         "probe rgb 4 4 0.55 0.225 0.225\n",
         O::Pass, ""},
        {kData, "clip plane 0 1 0 0 0\nenable GL_CLIP_PLANE0\ndraw arrays GL_TRIANGLES 0 3\nprobe rgb 4 4 0 0 0\n",
         O::Fail, "a user clip plane is on, but the vertex shader writes no gl_ClipVertex", false},
        // The near plane: green's corner lies at z = -3, so the triangle
        // is cut where more than a third of it is green.
        {"vertex/float/3 input_data/float/4\n-1 -1 0  1 0 0 1\n1 -1 -3  0 1 0 1\n-1 1 0  0 0 1 1\n",
         "draw arrays GL_TRIANGLES 0 3\nprobe rgb 4 4 0.55 0.225 0.225\nprobe rgb 12 4 0 0 0\n", O::Pass, ""},
        // A back face takes the back colours only with two-sided colours on.
        {kData, "draw arrays GL_TRIANGLES 3 3\nprobe rgb 4 4 0.55 0.225 0.225\n", O::Pass, ""},
        {kData,
         "enable GL_VERTEX_PROGRAM_TWO_SIDE\ndraw arrays GL_TRIANGLES 3 3\nprobe rgb 4 4 0.45 0.775 0.775\n"
         "draw arrays GL_TRIANGLES 0 3\nprobe rgb 4 4 0.55 0.225 0.225\n",
         O::Pass, ""},
        {kSquare, "draw arrays GL_TRIANGLE_STRIP 0 4\nprobe all rgb 0.5 0.25 1\n", O::Pass, ""},
        {kSquare, "clear\ndraw arrays GL_TRIANGLE_FAN 3 4\nprobe all rgb 0.5 0.25 1\n", O::Pass, ""},
        {kSquare, "draw arrays GL_TRIANGLES 0 3\nprobe all rgb 0.5 0.25 1\n", O::Fail, ""},
        // What the harness cannot read is left out with the reason.
        {kSquare, "draw arrays GL_TRIANGLES 6 3\nprobe all rgb 0 0 0\n", O::Skip, "cannot read: draw arrays"},
        {kSquare, "draw arrays GL_LINES 0 4\nprobe all rgb 0 0 0\n", O::Skip, "draws GL_LINES"},
        {"vertex/double/3\n0 0 0\n", "draw arrays GL_TRIANGLES 0 1\nprobe all rgb 0 0 0\n", O::Skip,
         "cannot read the vertex data header: vertex/double/3"},
        {"vertex/float/3\n0 0\n", "draw arrays GL_TRIANGLES 0 1\nprobe all rgb 0 0 0\n", O::Skip,
         "cannot read the vertex data row"},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.test);
        const std::string text = std::string(
                                     "[require]\nGLSL >= 1.10\nSIZE 20 20\n\n[vertex shader]\n"
                                     "attribute vec4 vertex;\nattribute vec4 input_data;\nvoid main() {\n"
                                     "  gl_Position = gl_ModelViewProjectionMatrix * vertex;\n"
                                     "  gl_FrontColor = input_data;\n  gl_BackColor = vec4(1.0) - input_data;\n") +
                                 (row.clipVertex ? "  gl_ClipVertex = vertex;\n" : "") +
                                 "}\n\n[fragment shader]\nvoid main() { gl_FragColor = gl_Color; }\n\n"
                                 "[vertex data]\n" +
                                 row.data + "\n[test]\n" + row.test;
        tb::PiglitOptions options;
        options.roads = true;
        const tb::PiglitResult r = tb::RunPiglitShaderTest(text, options);
        EXPECT_EQ(r.outcome, row.outcome) << r.reason;
        EXPECT_EQ(r.reason.compare(0, strlen(row.reason), row.reason), 0) << r.reason;
        if (row.outcome == O::Pass) {
            ExpectBothRoadsPassed(r);
        }
    }
}

// The single commands beside the draws: texture coordinates at a
// rectangle's corners, an unsigned value for a bool uniform, the
// derivative hint, a probe that only warns, and the files that only ask
// for a link (or have no test at all), which pass when their shaders
// compile.
class PiglitCommands : public glsl_xlate_test::CompilerSetUp<::testing::Test> {};

TEST_F(PiglitCommands, EachCommandDoesWhatTheReferenceRunnerDoes) {
    static const char kTexCoord[] = "void main() { gl_FragColor = gl_TexCoord[0]; }\n";
    struct Row {
        const char* fragment;
        const char* test;  // nullptr: no [test] section
        tb::PiglitOutcome outcome;
    };
    using O = tb::PiglitOutcome;
    static const Row kRows[] = {
        // s runs along x from 0.25 to 0.75, t along y from 0 to 1.
        {kTexCoord,
         "draw rect tex -1 -1 2 2 0.25 0 0.5 1\nprobe rgb 2 2 0.3125 0.125 0\nprobe rgb 17 9 0.6875 0.475 0\n",
         O::Pass},
        {kTexCoord, "draw rect tex -1 -1 2 2 0.25 0 0.5 1\nprobe rgb 17 9 0.475 0.6875 0\n", O::Fail},
        {"uniform bool on;\nvoid main() { gl_FragColor = on ? vec4(0, 1, 0, 1) : vec4(1, 0, 0, 1); }\n",
         "uniform uint on 1\ndraw rect -1 -1 2 2\nprobe all rgba 0 1 0 1\n"
         "uniform uint on 0\ndraw rect -1 -1 2 2\nprobe warn all rgba 1 0 0 1\n",
         O::Pass},
        {"void main() { gl_FragColor = vec4(dFdx(gl_FragCoord.x * gl_FragCoord.y) / 32.0); }\n",
         "hint GL_FRAGMENT_SHADER_DERIVATIVE_HINT GL_NICEST\ndraw rect -1 -1 2 2\nprobe rgb 3 15 0.484 0.484 0.484\n",
         O::Pass},
        {"void main() {}\n", "link success\n", O::Pass},
        {"void main() { undeclared = 1.0; }\n", "link success\n", O::Fail},
        {"void main() {}\n", nullptr, O::Pass},
        {"void main() { undeclared = 1.0; }\n", nullptr, O::Fail},
        {"void main() {}\n", "clear\n", O::Skip},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(std::string(row.fragment) + (row.test != nullptr ? row.test : "(no test)"));
        const std::string text = std::string("[require]\nGLSL >= 1.10\nSIZE 20 20\n\n[fragment shader]\n") +
                                 row.fragment + (row.test != nullptr ? std::string("\n[test]\n") + row.test : "");
        tb::PiglitOptions options;
        options.roads = true;
        options.derivatives = true;
        const tb::PiglitResult r = tb::RunPiglitShaderTest(text, options);
        EXPECT_EQ(r.outcome, row.outcome) << r.reason;
        if (row.outcome == O::Pass) {
            ExpectBothRoadsPassed(r);
        }
    }
}

// Constructs the compiler takes where GLSL 1.10 refuses them run as their
// text says, on the IR executor and on both code-generator roads: arrays
// copied into and out of out and inout parameters, a structure holding a
// sampler changed through out and inout parameters and still sampling its
// texture, a declaration made as a do-while body read after the loop.
class AcceptedBeyondGlsl110 : public glsl_xlate_test::CompilerSetUp<::testing::Test> {};

TEST_F(AcceptedBeyondGlsl110, RunsAsWritten) {
    struct Row {
        const char* fragment;
        const char* test;
    };
    static const Row kRows[] = {
        {"void f(out float x[2]) { x[0] = 0.25; x[1] = 0.5; }\n"
         "void g(inout float y[2]) { y[0] = y[0] * 2.0; y[1] = y[1] + 0.25; }\n"
         "void main() { float a[2]; a[1] = 1.0; f(a); g(a); gl_FragColor = vec4(a[0], a[1], 0.0, 1.0); }\n",
         "draw rect -1 -1 2 2\nprobe all rgba 0.5 0.75 0.0 1.0\n"},
        {"struct S { float x; sampler2D t; };\nuniform S u;\n"
         "void f(inout S p) { p.x = p.x + 0.25; }\nvoid o(out S p) { p.x = 0.125; }\n"
         "vec4 h(S a, S b) { f(a); o(b); return vec4(a.x, texture2D(a.t, vec2(0.5)).g, b.x, 1.0); }\n"
         "void main() { gl_FragColor = h(u, u); }\n",
         "texture checkerboard 0 0 (8, 8) (0.0, 1.0, 0.0, 1.0) (0.0, 1.0, 0.0, 1.0)\nuniform int u.t 0\n"
         "uniform float u.x 0.5\ndraw rect -1 -1 2 2\nprobe all rgba 0.75 1.0 0.125 1.0\n"},
        {"void f(void) {}\n"
         "void main() { do int i = 3; while (false); i++; +f(); gl_FragColor = vec4(float(i) * 0.25, 0.0, 0.0, 1.0); }\n",
         "draw rect -1 -1 2 2\nprobe all rgba 1.0 0.0 0.0 1.0\n"},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.fragment);
        const std::string text = std::string("[require]\nGLSL >= 1.10\nSIZE 20 20\n\n[fragment shader]\n") +
                                 row.fragment + "\n[test]\n" + row.test;
        tb::PiglitOptions options;
        options.roads = true;
        options.roadsAgainstProbes = true;
        options.textures = true;
        const tb::PiglitResult r = tb::RunPiglitShaderTest(text, options);
        EXPECT_EQ(r.outcome, tb::PiglitOutcome::Pass) << r.reason;
        ExpectBothRoadsPassed(r);
    }
}

// A shadow lookup, as GL 2.0 compares a depth texture: r clamped to [0, 1]
// against the texel's depth by the function, the result given by the depth
// texture mode; on the IR executor, and on both code-generator roads, where
// the texture unit compares by the sampler's comparison code and the
// program expands by the mode in its unit key. The reference runner's depth
// texture is 0 at its first column and 1 at its last; the four columns
// look up r = 0 and r = 0.5 at depth 0, r = 0.5 and r = 2 (clamped to 1) at
// depth 1.
class ShadowLookups : public glsl_xlate_test::CompilerSetUp<::testing::Test> {};

TEST_F(ShadowLookups, CompareByEveryFunctionAndGiveTheResultByTheDepthMode) {
    struct Function {
        const char* name;
        bool equal, above, below;  // the comparison holds for r = D, r > D, r < D
    };
    static const Function kFunctions[] = {
        {"never", false, false, false}, {"less", false, false, true},    {"equal", true, false, false},
        {"lequal", true, false, true},  {"greater", false, true, false}, {"notequal", false, true, true},
        {"gequal", true, true, false},  {"always", true, true, true},
    };
    for (const char* mode : {"luminance", "intensity", "alpha"}) {
        for (const Function& f : kFunctions) {
            SCOPED_TRACE(std::string(f.name) + ", " + mode);
            const bool holds[4] = {f.equal, f.above, f.below, f.equal};
            std::string probes;
            for (int k = 0; k < 4; ++k) {
                const char* v = holds[k] ? "1" : "0";
                const std::string colour = !strcmp(mode, "luminance")   ? std::string(v) + " " + v + " " + v + " 1"
                                           : !strcmp(mode, "intensity") ? std::string(v) + " " + v + " " + v + " " + v
                                                                        : std::string("0 0 0 ") + v;
                probes += "probe rgba " + std::to_string(30 + 62 * k) + " 125 " + colour + "\n";
            }
            const std::string text =
                std::string(
                    "[require]\nGLSL >= 1.10\n\n[vertex shader]\nvoid main() { gl_Position = gl_Vertex; }\n\n"
                    "[fragment shader]\nuniform vec3 c;\nuniform sampler2DShadow tex;\n"
                    "void main() { gl_FragColor = shadow2D(tex, c); }\n\n"
                    "[test]\nuniform int tex 0\ntexture shadow2D 0 (32, 32)\ntexparameter 2D compare_func ") +
                f.name + "\ntexparameter 2D depth_mode " + mode +
                "\nuniform vec3 c 0.01 0.5 0\ndraw rect -1 -1 0.5 2\n"
                "uniform vec3 c 0.01 0.5 0.5\ndraw rect -0.5 -1 0.5 2\n"
                "uniform vec3 c 0.99 0.5 0.5\ndraw rect 0 -1 0.5 2\n"
                "uniform vec3 c 0.99 0.5 2.0\ndraw rect 0.5 -1 0.5 2\n" +
                probes;
            tb::PiglitOptions options;
            options.textures = true;
            options.roads = true;
            const tb::PiglitResult r = tb::RunPiglitShaderTest(text, options);
            EXPECT_EQ(r.outcome, tb::PiglitOutcome::Pass) << r.reason;
            EXPECT_TRUE(r.nodes.ran && r.nodes.passed) << r.nodes.reason;
            EXPECT_TRUE(r.words.ran && r.words.passed) << r.words.reason;
        }
    }
}

}  // namespace
