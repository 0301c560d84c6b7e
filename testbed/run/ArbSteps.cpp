// r7v-run step of the ARB program translator: a vertex and a fragment program
// (options, a relatively addressed array, state bindings, TXP, SWZ, _SAT)
// translated as the program state does it, with the GLSL lines, the binding
// tables, the counts and our compiler's verdict on the text; then the vertex
// program drawn with a plain fragment program through the executor, and the
// colour at the centre pixel.
#include <cstdio>
#include <string>

#include "Common/ICD/ArbTranslator/ArbTranslator.h"
#include "Common/ICD/GLSLCompiler/Include/ShaderLang.h"
#include "core/runtime/GlobalAllocator.h"
#include "testbed/glsl/PiglitHarness.h"
#include "testbed/run/RunSteps.h"

namespace tb {

namespace {

// The position-invariant option leaves the position to the fixed transform, so no instruction
// writes result.position. ARL takes the index from attribute 6: while that attribute keeps its
// initial value, x is 0 and weights[A0.x+1] picks program.local[1]. DrawAtOnePixel relies on this,
// as it sets local parameter 1 alone.
const char kVertexProgram[] =
    "!!ARBvp1.0\n"
    "OPTION ARB_position_invariant;\n"
    "PARAM weights[] = { program.local[0..3] };\n"
    "PARAM light = state.light[0].position;\n"
    "ADDRESS A0;\n"
    "TEMP t;\n"
    "ARL A0.x, vertex.attrib[6].x;\n"
    "DP3 t.x, vertex.normal, light;\n"
    "MUL result.color, weights[A0.x+1], t.x;\n"
    "SWZ result.texcoord[0], vertex.texcoord[0], x, y, 0, 1;\n"
    "END\n";

// TXP divides the coordinates by q before the lookup. It reads texture unit 1 with coordinate set
// 0, so the two numbers can be told apart in the listing. _SAT clamps the sum to 0..1: 0.5 * 1 +
// 0.75 gives 1, not 1.25.
const char kFragmentProgram[] =
    "!!ARBfp1.0\n"
    "OPTION ARB_fog_linear;\n"
    "TEMP c;\n"
    "TXP c, fragment.texcoord[0], texture[1], 2D;\n"
    "MAD_SAT result.color, c, state.material.diffuse, {0.25, 0.5, 0.75, 1};\n"
    "END\n";

// Answers true only when the translation and then the compile of its GLSL text both succeed.
// `vertex` picks nothing but the compiler's language, so it has to agree with the kind of
// translator passed as `t`.
bool Show(const char* title, IArbTranslator* t, const char* text, bool vertex) {
    const ArbTranslateResult r = t->Translate(text, 0);
    // Printed before the result is tested, so a refused program still shows its error position and
    // log.
    std::printf("   %s program: result %d, error position %d%s%s\n", title, r, t->GetErrorPosition(),
                t->GetInfoLogLength() != 0 ? ", log:\n" : "", t->GetInfoLog());
    if (r != ArbTranslated) return false;
    std::string source;
    for (const char* line : t->GetSourceStrings()) {
        std::printf("     | ");
        // A source string may hold several lines, so each newline inside it starts a new prefixed
        // row. That format takes no argument, and printf ignores the spare one.
        for (const char* c = line; *c != '\0'; ++c) std::printf(*c == '\n' ? "\n     | " : "%c", *c);
        std::printf("\n");
        source += line;
    }
    for (const ParamArrayBinding& a : t->GetParamArrays()) {
        std::printf("   parameter array %s:", a.name);
        for (const char* e : *a.elements) std::printf(" %s", e);
        std::printf("\n");
    }
    for (const auto* u = t->GetTextureUnits().First(); u != nullptr; u = t->GetTextureUnits().Next(u)) {
        std::printf("   texture unit %d: %s, target %d\n", u->value.unit, u->value.samplerName, u->value.target);
    }
    for (const AttribBinding& a : t->GetAttribBindings()) {
        std::printf("   attribute %s: class %d, index %d\n", a.name, a.attribClass, a.index);
    }
    for (const ArbConstant& c : t->GetConstants()) {
        std::printf("   constant %s = (%g, %g, %g, %g)\n", c.name, c.value[0], c.value[1], c.value[2], c.value[3]);
    }
    const ArbResourceCounts& n = t->GetResourceCounts();
    std::printf(
        "   counts: %d instructions, %d texture instructions, %d indirections, %d temporaries, "
        "%d parameters, %d attributes, %d address registers\n",
        n.instructions, n.texInstructions, n.texIndirections, n.temporaries, n.parameters, n.attributes,
        n.addressRegisters);
    // The joined strings go in as one text. A null handle ends the && chain before ShCompileShader
    // is called.
    ShHandle h = ShCreateCompiler(vertex ? LanguageVertex : LanguageFragment, 4);
    const char* strings[] = {source.c_str()};
    const bool compiled = h != nullptr && ShCompileShader(h, strings, 1, 0, &kDefaultBuiltInResource, 0) == 1;
    std::printf("   our GLSL compiler: %s\n", compiled ? "compiled" : ShGetInfoLogText(h));
    if (h != nullptr) ShDeleteHandle(h);
    return compiled;
}

// The vertex program over the whole window: the normal (0, 0, 1) against
// light 0's initial position gives 1, so the colour is program.local[1].
bool DrawAtOnePixel() {
    // The rectangle starts at (-1, -1) and is 2 wide and 2 high, so under identity matrices it
    // fills the window. The fragment program passes the colour on unchanged, which is why the
    // probe expects the very numbers put into local parameter 1.
    const std::string test = std::string(
                                 "[require]\nGL >= 1.3\nARB_vertex_program\nARB_fragment_program\n\n"
                                 "[vertex program]\n") +
                             kVertexProgram +
                             "\n[fragment program]\n!!ARBfp1.0\nMOV result.color, fragment.color;\nEND\n\n"
                             "[test]\nparameter local_vp 1 (0.25, 0.5, 0.75, 1.0)\ndraw rect -1 -1 2 2\n"
                             "relative probe rgba (0.5, 0.5) (0.25, 0.5, 0.75, 1.0)\n";
    PiglitOptions options;
    options.verbose = true;
    const PiglitResult r = RunPiglitShaderTest(test, options);
    std::printf("   drawn through the executor: %s%s%s\n", PiglitOutcomeName(r.outcome), r.reason.empty() ? "" : ", ",
                r.reason.c_str());
    for (const std::string& line : r.probes) std::printf("   %s\n", line.c_str());
    return r.outcome == PiglitOutcome::Pass;
}

}  // namespace

// The allocator is acquired first and released last, after both translators are deleted. A failure
// only clears `ok`: the && chains skip the later steps, yet control still reaches the deletes,
// which accept null.
bool RunArbPrograms() {
    GlobalAllocator::Acquire();
    bool ok = ShBuildBuiltInTables() && ShStartup();
    // The translators are given the address of this local, which outlives them because both are
    // deleted before the return.
    const MUINT32 extensions = kArbProgramExtensions;
    IArbTranslator* vertex = CreateArbVertexTranslator(&kArbVertexProgramLimits, &extensions);
    IArbTranslator* fragment = CreateArbFragmentTranslator(&kArbFragmentProgramLimits, &extensions);
    ok = ok && vertex != nullptr && fragment != nullptr;
    ok = ok && Show("vertex", vertex, kVertexProgram, true);
    ok = ok && Show("fragment", fragment, kFragmentProgram, false);
    ok = ok && DrawAtOnePixel();
    delete vertex;
    delete fragment;
    GlobalAllocator::Release();
    return ok;
}

}  // namespace tb
