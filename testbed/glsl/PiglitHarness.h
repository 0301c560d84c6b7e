// Runs piglit's shader_test files through the GLSL compiler and the IR
// executor instead of a GL implementation: the vertex shader at the corners
// of each drawn rectangle or at each vertex of the [vertex data] rows a
// draw arrays command draws (triangles, strips and fans), the triangles
// clipped by the near and far planes and the enabled user planes, the
// outputs interpolated to the centre of each probed pixel of the window,
// the fragment shader there, and the clamped 8-bit colour compared with
// the probe's. Every file runs twice, with the programs as translated and
// as optimised; it passes when both runs do.
//
// A file is taken when it needs nothing beyond GLSL 1.10 and uses only the
// commands clear, uniform, ortho, frustum, draw rect (and draw rect tex),
// draw arrays, shade model, clip plane, enable and disable of the user
// planes and two-sided colours, the derivative hint, link success and
// probe; it is left out (with the reason) when it needs textures, an
// extension or derivatives. A file without test commands passes when its
// shaders compile. With textures on, it may also use the rgbw, 1D rgbw, 3D
// rgbw, checkerboard and shadow texture commands and texparameter's
// compare_func and depth_mode (1D, 2D, 3D and shadow lookups, one level,
// nearest texel; the rgbw images clamped to the edge, the checkerboard
// reading a red border outside [0, 1); a shadow lookup compares as GL 2.0
// does on the IR executor, while on the code generator's roads the texture
// unit compares each texel as the board's does and the program expands the
// result by the depth texture mode its unit key gives). A file with several
// shaders of one stage compiles each and links them through the compiler's
// link entry, and fails with its answer.
#pragma once

#include <string>
#include <vector>

namespace tb {

enum class PiglitOutcome { Pass, Fail, Skip };

struct PiglitResult {
    PiglitOutcome outcome = PiglitOutcome::Skip;
    std::string reason;  // why it failed or was left out
    // The probes passed with the program as translated, and with the
    // optimised program (a file passes only when both do).
    bool passedBefore = false;
    bool passedAfter = false;
    std::string reasonBefore;  // why the run as translated failed
    // With simulated compiles: the comparison lines of each compile that
    // found a difference between the runs before and after optimisation.
    std::vector<std::string> mismatches;
    // Loop entries whose loop has an exact iteration count and no break,
    // checked against the executor; and those whose body ran another number
    // of times.
    unsigned loopChecks = 0;
    std::vector<std::string> loopMismatches;
    std::vector<std::string> probes;             // with verbose runs: one line per probed pixel
    std::vector<std::vector<unsigned>> streams;  // the object code of each shader compiled
    // With the code generator's roads: the file run on the node evaluator
    // (the block tree of the object code) and on the word simulator (the
    // emitted sub-programs). A road passes when every probe agrees with the
    // IR executor's colour within the probes' tolerance.
    struct Road {
        bool ran = false;
        bool passed = false;
        std::string reason;  // why it did not run or did not pass
    };
    Road nodes, words;
    // Probes at which the two roads' colours differ in any bit.
    std::vector<std::string> roadDifferences;
    unsigned programs = 0, emittedWords = 0;  // sub-programs and words the emission wrote
};

struct PiglitOptions {
    bool verbose = false;   // record the colour computed at each probe
    bool simulate = false;  // compile with the compiler's own before/after comparison
    // Probes of many pixels look at every stride-th pixel of each row and
    // column and at the last ones (1: every pixel).
    int probeStride = 1;
    // Run the file on the node evaluator and the word simulator too.
    bool roads = false;
    // Print each compiled stage's sub-programs as a decoded listing.
    bool listing = false;
    // Compare the roads' colours with the probes' expected colours instead
    // of the IR executor's (for files whose expected colours come from a
    // reference implementation, where the IR executor may be wrong too).
    bool roadsAgainstProbes = false;
    // Run files that look up 1D and 2D textures of the texture commands.
    bool textures = false;
    // Run files whose fragment shader takes derivatives: every road runs
    // each probed pixel's 2x2 quad.
    bool derivatives = false;
};

// Runs one file's text. The shader compiler must be set up (ShStartup,
// ShBuildBuiltInTables) with the global allocator acquired.
PiglitResult RunPiglitShaderTest(const std::string& text, const PiglitOptions& options);

// The directories of the installed piglit's GLSL 1.10 execution tests, or an
// empty list when piglit is not installed.
std::vector<std::string> PiglitGlsl110Directories();
// Every *.shader_test below a directory, sorted.
std::vector<std::string> PiglitFilesBelow(const std::string& directory);

const char* PiglitOutcomeName(PiglitOutcome outcome);

}  // namespace tb
