// Shader text in, answer and logs out, through ShCompileShader: the endings
// of the info log, the built-ins each language sees, the places where this
// compiler deliberately accepts or rejects differently from GLSL 1.10, whole
// shaders of real size with their printed trees, and compiles on several
// threads at once.
#include <string>
#include <thread>
#include <vector>

#include "GlslApiSupport.h"
#include "testbed/glsl/RealShaders.h"

namespace {

using namespace glsl_api_test;

// Shader text goes through the fixture's Compile or CompileOn, and each test compares the returned
// answer and log copies with fixed expectations. Compile makes a new compiler for each call, while
// CompileOn reuses a given handle, so tests about state left by an earlier compile on one handle
// use the latter. Handles collected in the fixture's list are deleted in TearDown; one created
// directly has to be added to that list or deleted by the test. The larger tests are tables of
// rows run by one loop, so a new case is usually a new row.
class GlslEndToEndTest : public GlslApiTest {};

// Counts matches that do not overlap. The text to look for must hold at least one character: an
// empty one would be found at the same position again and the loop would not end.
size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    // The search resumes behind the whole match, not one character on: "aa" in "aaaa" is found at
    // 0 and at 2, then the search from 4 finds nothing and the count is 2.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

bool EndsWith(const std::string& text, const std::string& tail) {
    // The size test has to come first. With a tail longer than the text the unsigned subtraction
    // would wrap round, and compare throws for a position beyond the end. An empty tail matches
    // any text.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The smallest vertex shader the tests use where only the outcome matters and not the code. It has
// no line break at its end, so a directive that follows it in another string must bring its own.
const char kMinimalVertex[] = "void main() { gl_Position = vec4(0.0); }";

TEST_F(GlslEndToEndTest, InfoLogEndsAsTheOutcomeSays) {
    // Check only: success with the no-code line and nothing else.
    TCompiled c = Compile(LanguageVertex, kMinimalVertex);
    EXPECT_EQ(c.answer, 1);
    // Equality, not a search: an extra warning or a second line in the log would fail here.
    EXPECT_EQ(c.info, kNoErrors);
    EXPECT_EQ(c.debug, "");

    // Code generation: the back end runs and writes nothing.
    c = Compile(LanguageVertex, kMinimalVertex, 1);
    EXPECT_EQ(c.answer, 1);
    EXPECT_EQ(c.info, "");

    // Errors: each report, then the count line and a blank line.
    c = Compile(LanguageVertex, "void main() { gl_Position = vec4(undeclaredA, undeclaredB, 0.0, 1.0); }");
    EXPECT_EQ(c.answer, 0);
    // The pattern starts at the closing quote of the reported name, so it matches for either name.
    // Two matches show that the compiler goes on after the first undeclared identifier.
    EXPECT_EQ(Count(c.info, "' : undeclared identifier"), 2u) << c.info;
    EXPECT_TRUE(EndsWith(c.info, "ERROR: 2 compilation errors.  No code generated.\n\n")) << c.info;

    c = Compile(LanguageFragment, "void main() { float x = ; }");
    EXPECT_EQ(c.answer, 0);
    EXPECT_NE(c.info.find("syntax error"), std::string::npos) << c.info;
    // The wording of the count line does not change for a single error: it stays "1 compilation
    // errors".
    EXPECT_TRUE(EndsWith(c.info, "ERROR: 1 compilation errors.  No code generated.\n\n")) << c.info;

    // Declarations without any code build no tree.
    c = Compile(LanguageFragment, "uniform vec4 u;");
    // The answer is 0 although the message speaks of success, so a caller has to go by the answer
    // and not by the wording.
    EXPECT_EQ(c.answer, 0);
    EXPECT_EQ(c.info, "ERROR: The compilation succeeded but no code was generated.\n\n");
}

TEST_F(GlslEndToEndTest, EachCompileStartsWithEmptyLogsAndItsOwnMacros) {
    // One handle serves the whole test. A fresh compiler for each step would hide logs or macros
    // carried over from the step before.
    ShHandle h = Compiler(LanguageVertex);
    const char* bad = "void main() { undeclared = 1.0; }";
    EXPECT_EQ(CompileOn(h, {bad}, 0, ShDebugPrintTree).answer, 0);
    // Makes sure there is something to clear; without it the zero lengths below would prove
    // nothing.
    EXPECT_NE(ShGetInfoLogLength(h), 0);

    // A count of 0 empties both logs and succeeds.
    EXPECT_EQ(ShCompileShader(h, &bad, 0, 1, &kDefaultBuiltInResource, 0), 1);
    EXPECT_EQ(ShGetInfoLogLength(h), 0);
    EXPECT_EQ(ShGetDebugLogLength(h), 0);

    // Macros of one compile do not reach the next; the prelude's always do.
    EXPECT_EQ(CompileOn(h, {"#define SHADER_MACRO 1\n", kMinimalVertex}).answer, 1);
    // The strings of one call act as one text: the condition opens in the first and closes in the
    // third. If SHADER_MACRO had survived, main would be kept and the log would be kNoErrors; the
    // no-code line shows that it was skipped.
    TCompiled c = CompileOn(h, {"#ifdef SHADER_MACRO\n", kMinimalVertex, "\n#endif\n"});
    EXPECT_EQ(c.info, "ERROR: The compilation succeeded but no code was generated.\n\n");
    // Tests the value and not just the definition: main is kept only when the macro equals 1, and
    // without main the no-code line would appear instead.
    c = CompileOn(h, {"#if GL_ARB_texture_rectangle == 1\n", kMinimalVertex, "\n#endif\n"});
    EXPECT_EQ(c.info, kNoErrors);
}

TEST_F(GlslEndToEndTest, SharedTablesAreBuiltAgainAfterShutdown) {
    // Uses the tables once before they are released, so the later compiles cannot pass merely
    // because this is the first use. The compiler created here stays in the fixture's list through
    // the shutdown and is deleted in TearDown.
    ASSERT_EQ(Compile(LanguageFragment, "void main() { gl_FragColor = gl_Color; }").answer, 1);
    EXPECT_TRUE(ShShutdown());
    // The released tables are gone, not left behind as freed memory.
    ASSERT_TRUE(ShBuildBuiltInTables());
    TCompiled c = Compile(LanguageFragment,
                          "void main() { gl_FragColor = gl_Color * texture2D(s, vec2(0.0), 1.0); }"
                          "uniform sampler2D s;");
    // This compile and the next differ only in where s is declared. Failing here and passing there
    // shows that the rebuilt tables serve real lookups, with gl_Color and the bias form of
    // texture2D both found.
    EXPECT_EQ(c.answer, 0) << "s is declared after its use";
    c = Compile(LanguageFragment,
                "uniform sampler2D s; void main() { gl_FragColor = gl_Color * texture2D(s, vec2(0.0), 1.0); }");
    EXPECT_EQ(c.answer, 1) << c.info;
    EXPECT_EQ(c.info, kNoErrors);
}

TEST_F(GlslEndToEndTest, DebugOptionPrintsTheTreeOfGeneratedCode) {
    TCompiled c = Compile(LanguageVertex, kMinimalVertex, 1, ShDebugPrintTree);
    EXPECT_EQ(c.answer, 1);
    // The label ends in an open parenthesis because the printer writes the name together with its
    // parameter types, as in "luminance(vf3;"; for main nothing follows it.
    EXPECT_NE(c.debug.find("Function Definition: main("), std::string::npos) << c.debug;
    EXPECT_NE(c.debug.find("'gl_Position'"), std::string::npos) << c.debug;

    // Without the option, or without code generation, nothing is printed.
    EXPECT_EQ(Compile(LanguageVertex, kMinimalVertex, 1, 4).debug, "");
    // The two calls each take away one condition: the one above generates code with a different
    // option value, this one asks for the tree but only checks the shader.
    EXPECT_EQ(Compile(LanguageVertex, kMinimalVertex, 0, ShDebugPrintTree).debug, "");
}

TEST_F(GlslEndToEndTest, LinkNeedsEveryShaderCompiled) {
    ShHandle linker = ShCreateLinker(0, 0);
    // Added by hand, since only the Compiler helper records handles by itself; TearDown then
    // deletes the linker with the two compilers.
    handles.push_back(linker);
    ShHandle vertex = Compiler(LanguageVertex);
    ShHandle fragment = Compiler(LanguageFragment);
    ShHandle list[] = {vertex, fragment};

    // Both compiles ask for code generation, because the link looks for object code. ASSERT stops
    // the test if either fails, as the link results below would then mean something else.
    ASSERT_EQ(CompileOn(vertex, {kMinimalVertex}, 1).answer, 1);
    ASSERT_EQ(CompileOn(fragment, {"void main() { gl_FragColor = vec4(1.0); }"}, 1).answer, 1);
    // Both have code; this back end cannot link yet and says nothing.
    EXPECT_EQ(ShLink(linker, list, 2), 0);
    // The link answers 0 in both halves of the test, so the log is what tells the cases apart:
    // empty when all code is present, a message when some is not.
    EXPECT_STREQ(ShGetInfoLogText(linker), "");

    // A failed recompile takes the shader's earlier code away.
    ASSERT_EQ(CompileOn(fragment, {"void main() { gl_FragColor = 1; }"}, 1).answer, 0);
    EXPECT_EQ(ShLink(linker, list, 2), 0);
    EXPECT_STREQ(ShGetInfoLogText(linker), "ERROR: Not all shaders have valid object code.\n");
}

// One statement list tried in one language. An answer of 1 means accepted and 0 refused; the text
// in what is printed when the row fails.
struct LanguageRow {
    const char* what;
    EShLanguage language;
    // May use the samplers s, r and rs, which the loop declares in front of main for every row.
    const char* body;  // the statements of main
    MINT32 answer;
};

TEST_F(GlslEndToEndTest, EachLanguageSeesItsOwnBuiltIns) {
    // Many rows come in pairs that use the same built-in in both languages, so that a refusal in
    // one can be put down to the language and not to a misspelt call. Others sit on the edge of an
    // array: gl_LightSource[7] is accepted and gl_LightSource[8] refused, and gl_FragData[4] is
    // refused because the default record allows 4 draw buffers, indices 0 to 3.
    const LanguageRow rows[] = {
        {"ftransform in a vertex shader", LanguageVertex, "gl_Position = ftransform();", 1},
        {"ftransform in a fragment shader", LanguageFragment, "gl_FragColor = ftransform();", 0},
        {"level-of-detail lookup in a vertex shader", LanguageVertex, "gl_Position = texture2DLod(s, vec2(0.0), 1.0);",
         1},
        {"level-of-detail lookup in a fragment shader", LanguageFragment,
         "gl_FragColor = texture2DLod(s, vec2(0.0), 1.0);", 0},
        {"bias lookup in a fragment shader", LanguageFragment, "gl_FragColor = texture2D(s, vec2(0.0), 1.0);", 1},
        {"bias lookup in a vertex shader", LanguageVertex, "gl_Position = texture2D(s, vec2(0.0), 1.0);", 0},
        {"derivatives in a fragment shader", LanguageFragment,
         "gl_FragColor = vec4(dFdx(1.0), dFdy(1.0), fwidth(1.0), 1.0);", 1},
        {"derivatives in a vertex shader", LanguageVertex, "gl_Position = vec4(dFdx(1.0));", 0},
        {"attributes in a vertex shader", LanguageVertex, "gl_Position = gl_Vertex + gl_MultiTexCoord7 * gl_FogCoord;",
         1},
        {"attributes in a fragment shader", LanguageFragment, "gl_FragColor = gl_Vertex;", 0},
        {"vertex outputs", LanguageVertex,
         "gl_Position = vec4(0.0); gl_PointSize = 1.0; gl_ClipVertex = gl_Position; gl_TexCoord[7] = vec4(1.0);", 1},
        {"fragment outputs in a vertex shader", LanguageVertex, "gl_FragColor = vec4(0.0);", 0},
        {"fragment inputs and outputs", LanguageFragment,
         "gl_FragData[3] = gl_FrontFacing ? gl_FragCoord : gl_Color; gl_FragDepth = gl_FogFragCoord;", 1},
        {"vertex outputs in a fragment shader", LanguageFragment, "gl_Position = vec4(0.0);", 0},
        {"gl_FragData beyond gl_MaxDrawBuffers", LanguageFragment, "gl_FragData[4] = vec4(0.0);", 0},
        {"uniform state in both", LanguageFragment,
         "gl_FragColor = gl_ModelViewProjectionMatrix * gl_LightSource[7].position * gl_Fog.density"
         " + gl_FrontLightProduct[0].ambient + gl_TextureMatrix[7][3] + gl_ClipPlane[5];",
         1},
        {"light beyond gl_MaxLights", LanguageVertex, "gl_Position = gl_LightSource[8].position;", 0},
        {"rectangle lookups in a vertex shader", LanguageVertex,
         "gl_Position = texture2DRect(r, vec2(0.0)) + texture2DRectProj(r, vec4(1.0)) + shadow2DRect(rs, vec3(0.0));",
         1},
        {"vendor uniforms in a fragment shader", LanguageFragment,
         "gl_FragColor = __Tolvan_FragCoordCorrection + __Tolvan_TexRectConst0 + vec4(__Tolvan_FaceConversion, 0.0, 0.0);",
         1},
        {"vendor uniforms in a vertex shader", LanguageVertex, "gl_Position = __Tolvan_TexRectConst0;", 0},
        {"resource constants", LanguageVertex,
         "gl_Position = vec4(float(gl_MaxVertexAttribs + gl_MaxCombinedTextureImageUnits + gl_MaxDrawBuffers));", 1},
    };
    for (const LanguageRow& row : rows) {
        // The explicit std::string is needed: row.body is a plain pointer, and a literal and a
        // pointer cannot be joined with +.
        const std::string text = std::string(
                                     "uniform sampler2D s; uniform sampler2DRect r; uniform sampler2DRectShadow rs;\n"
                                     "void main() { ") +
                                 row.body + " }";
        TCompiled c = Compile(row.language, text);
        // Only the answer is compared. The log goes into the failure message, which is where to
        // look when a row that should pass is refused.
        EXPECT_EQ(c.answer, row.answer) << row.what << "\n" << c.info;
    }
}

TEST_F(GlslEndToEndTest, LimitsOfTheResourceRecordSizeTheBuiltIns) {
    // A copy, so that the shared default record stays as it is for the other tests.
    TBuiltInResource resources = kDefaultBuiltInResource;
    resources.maxDrawBuffers = 8;
    resources.maxTextureImageUnits = 2;
    ShHandle h = Compiler(LanguageFragment);
    // Both indices are the last valid ones: 8 draw buffers give gl_FragData[0] to [7], and 2 image
    // units give gl_TextureEnvColor[0] and [1]. With the default 4 draw buffers the first would
    // already be out of range.
    EXPECT_EQ(CompileOn(h, {"void main() { gl_FragData[7] = gl_TextureEnvColor[1]; }"}, 0, 0, resources).answer, 1);
    // Index 2 is the first beyond the 2 image units, so the lowered limit is seen to shrink the
    // array, just as the raised one above made an array grow.
    EXPECT_EQ(CompileOn(h, {"void main() { gl_FragColor = gl_TextureEnvColor[2]; }"}, 0, 0, resources).answer, 0);

    // A limit that sizes an array must be positive: the resource text then
    // fails to parse, which the log says; the shader is still compiled.
    resources = kDefaultBuiltInResource;
    resources.maxLights = 0;
    TCompiled c = CompileOn(h, {"void main() { gl_FragColor = vec4(1.0); }"}, 0, 0, resources);
    EXPECT_NE(c.info.find("INTERNAL ERROR: Unable to parse built-ins\n"), std::string::npos) << c.info;
    EXPECT_NE(c.info.find("array size must be a positive integer"), std::string::npos) << c.info;
}

// The resource level is kept between compilations: each compilation still
// sees the limits of its own record, whatever record and language came
// before, and a record whose text fails writes its messages into the log of
// every compilation with it.
TEST_F(GlslEndToEndTest, EachCompilationSeesTheLimitsOfItsOwnRecord) {
    // The records live as locals for the whole loop, since the rows hold pointers to them.
    TBuiltInResource eight = kDefaultBuiltInResource;
    eight.maxDrawBuffers = 8;
    TBuiltInResource noLights = kDefaultBuiltInResource;
    noLights.maxLights = 0;
    // Index 7 is in range with 8 draw buffers only (4 by default).
    const char* const kShaders[] = {
        "void main() { float a[gl_MaxDrawBuffers]; a[7] = 1.0; gl_Position = vec4(a[7]); }",
        "void main() { gl_FragData[7] = vec4(1.0); }",
    };
    // Runs parallel to kShaders: index l picks the language and its text together. The vertex
    // shader sizes a local array with gl_MaxDrawBuffers, because gl_FragData is not there for it
    // to index.
    const EShLanguage kLanguages[] = {LanguageVertex, LanguageFragment};
    struct Row {
        // Also serves as the row's identity: the loop compares this address with that of noLights
        // to tell whether an internal error is expected.
        const TBuiltInResource* resources;
        MINT32 answer;  // -1: not checked
        const char* inLog;
    };
    // The order is the test. It goes from the default record to a larger one, repeats that,
    // returns to the default, uses the failing record twice and ends with a good one. Limits kept
    // too long would let index 7 pass in the fourth row, and a failure kept too long would show in
    // the last.
    const Row rows[] = {
        {&kDefaultBuiltInResource, 0, "array index out of range '7'"},
        {&eight, 1, kNoErrors},
        {&eight, 1, kNoErrors},
        {&kDefaultBuiltInResource, 0, "array index out of range '7'"},
        {&noLights, -1, "INTERNAL ERROR: Unable to parse built-ins\n"},
        {&noLights, -1, "INTERNAL ERROR: Unable to parse built-ins\n"},
        {&eight, 1, kNoErrors},
    };
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        const Row& r = rows[i];
        for (int l = 0; l < 2; ++l) {
            // A new compiler each time, so whatever reaches this compile from an earlier one must
            // have come through state that lies outside the handle.
            const TCompiled c = CompileOn(Compiler(kLanguages[l]), {kShaders[l]}, 0, 0, *r.resources);
            if (r.answer >= 0) {
                EXPECT_EQ(c.answer, r.answer) << i << "/" << l << ": " << c.info;
            }
            EXPECT_NE(c.info.find(r.inLog), std::string::npos) << i << "/" << l << ": " << c.info;
            // Checks both directions: the message has to appear with noLights, also the second
            // time, and must not appear with any other record.
            EXPECT_EQ(c.info.find("INTERNAL ERROR") != std::string::npos, r.resources == &noLights)
                << i << "/" << l << ": " << c.info;
        }
    }
}

// Where this compiler deliberately differs from the GLSL 1.10 standard.
struct DifferenceRow {
    // Printed when the row fails; it states the rule that the shader text in the same row
    // demonstrates.
    const char* behaviour;
    EShLanguage language;
    const char* text;
    MINT32 answer;
    const char* inLog;  // text the info log must hold
};

TEST_F(GlslEndToEndTest, DeliberateDifferencesFromTheStandard) {
    // An accepted row normally expects kNoErrors, but the implicit cast expects answer 1 together
    // with a warning. Some rows only make sense side by side: the same macro with # in its body
    // passes while unused and fails once S(1.0) expands it. In the do-while row, i++ after the
    // loop would be an undeclared identifier if the body had a scope of its own.
    const DifferenceRow rows[] = {
        {"int converts implicitly to float, with a warning", LanguageVertex,
         "void main() { float f = 1; gl_Position = vec4(f + 2); }", 1, "implicit cast from int to float"},
        {"digraphs stand for braces and brackets", LanguageVertex,
         "void main() <% float a<:2:>; a<:0:> = 1.0; a<:1:> = a<:0:>; gl_Position = vec4(a<:1:>); %>", 1, kNoErrors},
        {"#pragma may stand inside a function body", LanguageVertex,
         "void main() {\n#pragma optimize(off)\n#pragma debug(on)\n gl_Position = vec4(0.0);\n}", 1, kNoErrors},
        {"GL_ARB_texture_rectangle is defined without an extension directive", LanguageFragment,
         "#ifdef GL_ARB_texture_rectangle\nvoid main() { gl_FragColor = vec4(GL_ARB_texture_rectangle); }\n#endif\n", 1,
         kNoErrors},
        {"rectangle samplers and lookups need no extension directive", LanguageFragment,
         "uniform sampler2DRect r; uniform sampler2DRectShadow rs;\n"
         "void main() { gl_FragColor = texture2DRect(r, gl_FragCoord.xy) + shadow2DRectProj(rs, gl_FragCoord); }",
         1, kNoErrors},
        {"a field of a matrix selects one element; a whole row or column is reported as not implemented",
         LanguageVertex, "void main() { mat4 m = mat4(1.0); gl_Position = m._3; }", 0,
         "non-scalar fields not implemented yet"},
        {"swizzle letters on a matrix are illegal matrix fields", LanguageVertex,
         "void main() { mat2 m = mat2(1.0); gl_Position = vec4(m.xy, 0.0, 1.0); }", 0,
         "illegal matrix field selection"},
        {"integer constants above 65535 are errors", LanguageVertex,
         "void main() { int i = 65536; gl_Position = vec4(0.0); }", 0, "integer constant overflow"},
        {"bitwise and shift operators belong to the pack and unpack languages", LanguageVertex,
         "void main() { int i = 6; int j = i & 3; gl_Position = vec4(0.0); }", 0,
         "supported in pack/unpack shaders only"},
        {"% belongs to the pack and unpack languages", LanguageFragment,
         "void main() { int i = 7 % 2; gl_FragColor = vec4(0.0); }", 0, "supported in pack/unpack shaders only"},
        {"gl_TextureEnvColor has gl_MaxTextureImageUnits elements", LanguageFragment,
         "void main() { gl_FragColor = gl_TextureEnvColor[15]; }", 1, kNoErrors},
        {"vendor uniforms are declared in the fragment language", LanguageFragment,
         "void main() { gl_FragColor = __Tolvan_TexRectConst19; }", 1, kNoErrors},
        {"a suffix on a floating constant is a separate identifier", LanguageVertex,
         "void main() { float f = 0.5f; gl_Position = vec4(f); }", 0, "syntax error"},
        {"a do-while body opens no scope: its declaration lives on after the loop", LanguageFragment,
         "void main() { do int i = 1; while (false); i++; gl_FragColor = vec4(float(i)); }", 1, kNoErrors},
        {"arrays may be out and inout parameters", LanguageVertex,
         "void f(out float x[2], inout float y[2]) { x[0] = y[1]; x[1] = y[0]; y[0] = 0.0; }\n"
         "void main() { float a[2]; float b[2]; b[0] = 1.0; b[1] = 2.0; f(a, b); gl_Position = vec4(a[0]); }",
         1, kNoErrors},
        {"a structure holding a sampler may be an out or inout parameter", LanguageFragment,
         "struct S { float x; sampler2D t; };\nvoid f(out S p) { p.x = 1.0; }\nvoid g(inout S p) { f(p); }\n"
         "uniform S u;\nvec4 h(S a) { g(a); return texture2D(a.t, vec2(a.x)); }\n"
         "void main() { gl_FragColor = h(u); }",
         1, kNoErrors},
        {"a plain sampler may not be an out parameter", LanguageFragment,
         "void f(out sampler2D s) {}\nvoid main() { gl_FragColor = vec4(0.0); }", 0,
         "samplers cannot be output parameters"},
        {"gl_TexCoord redeclared with a size as a global array", LanguageVertex,
         "vec4 gl_TexCoord[2];\nvoid main() { gl_TexCoord[1] = gl_Vertex; gl_Position = gl_Vertex; }", 1, kNoErrors},
        {"gl_TexCoord redeclared as a uniform array", LanguageFragment,
         "uniform vec4 gl_TexCoord[2];\nvoid main() { gl_FragColor = gl_TexCoord[1]; }", 1, kNoErrors},
        {"another gl_ name is reserved", LanguageFragment,
         "vec4 gl_Other[2];\nvoid main() { gl_FragColor = vec4(0.0); }", 0, "reserved built-in name"},
        {"# in a macro body is kept until the macro is expanded", LanguageFragment,
         "#define S(a) vec4(#a, a, a, a)\nvoid main() { gl_FragColor = vec4(0.0); }", 1, kNoErrors},
        {"# coming out of an expanded macro ends the input", LanguageFragment,
         "#define S(a) vec4(#a, a, a, a)\nvoid main() { gl_FragColor = S(1.0); }", 0,
         "preprocessor command must not be preceded by any other statement in that line"},
        {"unary plus leaves its operand as it is, also a void call", LanguageVertex,
         "void f(void) {}\nvoid main() { +f(); gl_Position = +gl_Vertex; }", 1, kNoErrors},
        {"gl_FragColor and gl_FragData may both be written: the link refuses the pair", LanguageFragment,
         "void main() { gl_FragColor = vec4(1.0); gl_FragData[0] = vec4(1.0); }", 1, kNoErrors},
        {"only GL_ARB_texture_rectangle is a known extension name", LanguageFragment,
         "#extension GL_ARB_draw_buffers : require\nvoid main() { gl_FragData[0] = vec4(0.0); }", 0,
         "extension 'GL_ARB_draw_buffers' is not supported"},
    };
    for (const DifferenceRow& row : rows) {
        TCompiled c = Compile(row.language, row.text);
        EXPECT_EQ(c.answer, row.answer) << row.behaviour << "\n" << c.info;
        // A search and not equality, so a refused shader may report further errors after the
        // expected one without failing the row.
        EXPECT_NE(c.info.find(row.inLog), std::string::npos) << row.behaviour << "\n" << c.info;
    }
}

struct RealShaderRow {
    const char* name;
    EShLanguage language;
    const char* text;
    // Has to be updated when a function is added to or removed from the shader text.
    size_t functions;                 // function definitions in the tree
    size_t printerErrors;             // nodes the printer cannot name
    // Found anywhere in the printed text, so a label proves that such a node exists, not how often
    // or where it stands.
    std::vector<const char*> inTree;  // operator and node labels the tree must hold
};

TEST_F(GlslEndToEndTest, RealShadersCompileToTheirTrees) {
    const RealShaderRow rows[] = {
        {"lighting",
         LanguageVertex,
         kLightingVertexShader,
         10,
         1,
         {"Function Definition: main(", "Function Definition: addLight(", "Loop with condition tested first",
          "Branch: Break", "Test condition and select", "pow", "dot-product", "normalize", "reflect",
          "matrix-times-vector", "Construct structure", "'gl_LightSource'", "'gl_ClipVertex'", "'gl_TexCoord'",
          "direct index for structure", "indirect index"}},
        {"skinning",
         LanguageVertex,
         kSkinningVertexShader,
         8,
         0,
         {"Function Definition: skinLinear(", "Loop with condition not tested first", "Branch: Continue",
          "cross-product", "Construct mat3", "Convert float to int", "smoothstep", "length", "'boneMatrices'",
          "divide second child into first child", "vector-scale", "Post-Increment"}},
        {"post-processing",
         LanguageFragment,
         kPostProcessFragmentShader,
         14,
         0,
         {"Function Definition: toneMap(", "Branch: Kill", "texture2D", "texture3D", "texture2DRect", "dPdx", "dPdy",
          "any", "Compare Less Than", "Compare Greater Than", "mix", "exp", "'gl_FragColor'", "'gl_FragCoord'",
          "logical-or", "Branch: Return with expression"}},
    };
    for (const RealShaderRow& row : rows) {
        SCOPED_TRACE(row.name);
        // Both arguments are needed: the tree is printed only when code is generated as well.
        TCompiled c = Compile(row.language, row.text, 1, ShDebugPrintTree);
        EXPECT_EQ(c.answer, 1) << c.info;
        // With code generation a clean compile leaves the log empty, where a check-only compile
        // would leave kNoErrors.
        EXPECT_EQ(c.info, "") << "no error and no warning";
        EXPECT_EQ(Count(c.debug, "Function Definition: "), row.functions) << c.debug;
        for (const char* label : row.inTree) EXPECT_NE(c.debug.find(label), std::string::npos) << label;
        // ftransform() is an empty aggregate of a unary operator, which the
        // printer reports as a bad aggregation.
        EXPECT_EQ(Count(c.debug, "ERROR: Bad aggregation op"), row.printerErrors);
        // The wider search also counts the lines matched just above. Equal numbers therefore mean
        // that the printer reported no other kind of error: 1 in total for the lighting shader and
        // 0 for the other two.
        EXPECT_EQ(Count(c.debug, "ERROR"), row.printerErrors);

        // The same text gives the same tree again: nothing of one compile
        // leaks into the next.
        EXPECT_EQ(Compile(row.language, row.text, 1, ShDebugPrintTree).debug, c.debug);
    }
}

TEST_F(GlslEndToEndTest, PrintedTreeOfSmallFunctionsIsExact) {
    const TCompiled c = Compile(LanguageFragment, kPostProcessFragmentShader, 1, ShDebugPrintTree);
    // One unbroken stretch of the output, ending at the start of the next function so that no
    // extra node can slip in between. The second number of each prefix is the source line, so
    // adding lines above these functions in the shader changes the text. The nesting fixes
    // precedence too: the second function returns exp(-x * x / 8.0) * 0.199471, with the minus
    // applied to the first x alone.
    const char kExpected[] =
        "0:21  Function Definition: luminance(vf3; (float)\n"
        "0:21    Function Parameters: \n"
        "0:21      'c' (in 3-component vector of float)\n"
        "0:23    Sequence\n"
        "0:23      Branch: Return with expression\n"
        "0:23        dot-product (float)\n"
        "0:23          'c' (in 3-component vector of float)\n"
        "0:23          0.212600 (const float)\n"
        "0:23          0.715200 (const float)\n"
        "0:23          0.072200 (const float)\n"
        "0:26  Function Definition: gaussianWeight(i1; (float)\n"
        "0:26    Function Parameters: \n"
        "0:26      'offset' (in int)\n"
        "0:28    Sequence\n"
        "0:28      Sequence\n"
        "0:28        move second child to first child (float)\n"
        "0:28          'x' (float)\n"
        "0:28          Convert int to float (float)\n"
        "0:28            'offset' (in int)\n"
        "0:29      Branch: Return with expression\n"
        "0:29        component-wise multiply (float)\n"
        "0:29          exp (float)\n"
        "0:29            divide (float)\n"
        "0:29              component-wise multiply (float)\n"
        "0:29                Negate value (float)\n"
        "0:29                  'x' (float)\n"
        "0:29                'x' (float)\n"
        "0:29              8.000000 (const float)\n"
        "0:29          0.199471 (const float)\n"
        "0:32  Function Definition: blur(";
    // The failure message shows at most the first 2000 characters, as the full tree would bury it.
    EXPECT_NE(c.debug.find(kExpected), std::string::npos) << c.debug.substr(0, 2000);
}

TEST_F(GlslEndToEndTest, CompilesOnSeveralThreadsAgreeWithOneThread) {
    // Made before the threads start and only read by them afterwards, so it needs no lock.
    const TCompiled expected = Compile(LanguageFragment, kPostProcessFragmentShader, 1, ShDebugPrintTree);
    ASSERT_EQ(expected.answer, 1);

    constexpr int kThreads = 4;
    constexpr int kRounds = 3;
    // Sized in full before any thread runs, so the elements never move, and each thread writes
    // only to its own. The checks on the counts are left to the main thread.
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The index is captured by value because the loop changes it while earlier threads run.
        // The two references stay valid because every thread is joined before the function ends.
        threads.emplace_back([t, &mismatches, &expected] {
            // Threads 0 and 2 compile the fragment shader, 1 and 3 the vertex shader, so both
            // languages are in use at the same time.
            const bool bVertex = (t & 1) != 0;
            // Created directly and not with the Compiler helper, which appends to the fixture's
            // list; several threads growing that vector without a lock would be a data race.
            ShHandle h = ShCreateCompiler(bVertex ? LanguageVertex : LanguageFragment, 4);
            for (int r = 0; r < kRounds; ++r) {
                TCompiled c =
                    CompileOn(h, {bVertex ? kSkinningVertexShader : kPostProcessFragmentShader}, 1, ShDebugPrintTree);
                // The expected tree belongs to the fragment shader, so the vertex threads are
                // judged by answer and empty log alone.
                if (c.answer != 1 || !c.info.empty() || (!bVertex && c.debug != expected.debug)) ++mismatches[t];
            }
            // Each thread deletes its own handle, as TearDown does not know it, and does so before
            // it ends its use of the compiler.
            ShDeleteHandle(h);
            ShStopThread();
        });
    }
    // All threads have to be joined before the counts are read; the join is what makes their
    // writes visible here.
    for (std::thread& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

}  // namespace
