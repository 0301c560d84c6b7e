// Compiles GLSL through the compiler interface and, with the program still
// live inside the compile, runs it in the IR executor twice, as translated and
// as optimised: variables are seeded by name before each run and read back by
// name after it. Tests, the piglit harness and r7v-run use it.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Common/ICD/GLSLCompiler/Include/ShaderLang.h"
#include "Common/ICD/GLSLCompiler/Tolvan/BackEnd.h"

namespace tb {

typedef std::array<float, 4> GlslQuad;

// Names of the raw special inputs, seeded in place of gl_FragCoord's and
// gl_FrontFacing's hardware inputs.
inline constexpr const char kGlslRawFragCoord[] = "@FragCoord";
inline constexpr const char kGlslRawFace[] = "@Face";

// Values of variables by name, one quad per register. "name[k]" names
// element k of an array.
typedef std::map<std::string, std::vector<GlslQuad>> GlslValues;

// One run of the executor.
struct GlslRunResult {
    bool executed = false;  // the executor ran the program to its end
    bool simulable = true;  // and met nothing it cannot simulate
    bool killed = false;    // a discard ran
    std::string message;    // the debug text when a run failed
    // The watched variables after the run; missing when the program never
    // touched the variable.
    GlslValues values;
    // Each entry of a loop: the loop (a key of GlslRun::loops) and how often
    // its body ran.
    std::vector<std::pair<const void*, MUINT32>> loopRuns;
};

// A loop of the compiled program: the iteration count the passes gave it
// (-1 for none, 255 for no bound), whether it is exact or a bound, and
// whether a break can leave it early.
struct GlslLoopInfo {
    MUINT32 groupId = 0;
    MINT32 count = -1;
    bool exact = false;
    bool hasBreak = false;
    // The shape of a loop bounded by a uniform (compare 0: none).
    MUINT32 boundCompare = 0;
    MINT32 boundStart = 0;
    MINT32 boundStep = 0;
    MINT32 boundScale = 1;
    MINT32 boundDivisor = 1;
    MINT32 boundAdded = 0;
    MUINT32 boundRegister = 0;
};

struct GlslRun {
    MINT32 answer = 0;
    std::string info;
    std::string debug;
    std::vector<MUINT32> code;  // the object-code token stream
    MUINT32 outputFlags[4] = {0, 0, 0, 0};
    TResourceCounts counts{0, 0, 0, 0};
    // One per run asked for: of the program as compiled (after the
    // optimisation passes), and of the program as translated (before them).
    std::vector<GlslRunResult> results;
    std::vector<GlslRunResult> resultsBefore;
    // Instructions of the program (every separately compiled function
    // included) before and after the optimisation passes.
    MUINT32 instructionsBefore = 0;
    MUINT32 instructionsAfter = 0;
    // The loops of the optimised program.
    std::map<const void*, GlslLoopInfo> loops;

    // The first run's result (an empty one when there was no run).
    const GlslRunResult& first() const {
        static const GlslRunResult kNone;
        return results.empty() ? kNone : results[0];
    }
};

class GlslShaderRunner {
public:
    // The compiler is made with the options word (4: object code, as the GL side).
    GlslShaderRunner(EShLanguage language, MUINT32 uiOptions = BackEndEmitObjectCode);
    ~GlslShaderRunner();
    GlslShaderRunner(const GlslShaderRunner&) = delete;
    GlslShaderRunner& operator=(const GlslShaderRunner&) = delete;

    // Values given to a variable before the run of compile(text).
    void seed(const std::string& name, std::vector<GlslQuad> quads);
    void clearSeeds();
    // Variables read back after each run.
    void watch(const std::string& name);
    // Where the runs' texture lookups get their texels: the texture unit
    // (the value seeded for the sampler uniform the lookup reads, 0 for
    // none), the lookup's IR opcode and its coordinates as read; false
    // when there is no texel. Unset, a lookup gives its coordinates.
    using TextureLookup = std::function<bool(int unit, MUINT32 opcode, const GlslQuad& coords, GlslQuad* texel)>;
    void setTextures(TextureLookup lookup);
    // Runs in fours: the fragments of a 2x2 quad, in the order (left,
    // bottom), (right, bottom), (left, top), (right, top). Their dFdx is the
    // difference right minus left on the fragment's row, dFdy top minus
    // bottom on its column, as a rasteriser's quads give them. Off, a
    // derivative ends the run as not simulable.
    void setQuads(bool bQuads);

    // Compiles and runs the program once with the seeds.
    GlslRun compile(const std::string& text);
    // Compiles and runs the program once per seed set (no run for an empty list).
    GlslRun compile(const std::string& text, const std::vector<GlslValues>& runs);
    GlslRun compile(const std::vector<const char*>& strings, const std::vector<GlslValues>& runs);

    ShHandle handle() const;

private:
    class Compiler;
    Compiler* compiler;
};

}  // namespace tb

namespace tb {

// Plain values for everything a compiled shader reads from outside, taken
// from its handle's lists: every uniform leaf (floats positive and below 1,
// integers 1, booleans true; matrices the identity scaled by a half), every
// attribute and the built-in vertex inputs, or every varying and the
// built-in fragment inputs. Values that keep the usual shading arithmetic
// away from NaN, for runs whose outputs are compared exactly.
GlslValues PlainInputSeeds(ShHandle compiled, EShLanguage language);

}  // namespace tb
