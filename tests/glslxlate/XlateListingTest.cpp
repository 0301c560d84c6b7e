// The translation of each construct, GLSL in and the program's listing out:
// the instruction sequences the translation gives for each operator,
// constructor, statement and built-in, with register numbers abstracted.
#include "XlateTestSupport.h"

namespace glsl_xlate_test {
namespace {

// Joins with single blanks, so a whole program's mnemonics can be compared as one string. The
// order of instructions and their number are both fixed by that comparison; an empty vector gives
// "".
std::string Join(const std::vector<std::string>& v) {
    std::string s;
    for (const std::string& x : v) s += (s.empty() ? "" : " ") + x;
    return s;
}

// Compiles a fragment (or vertex) shader and gives its normalized listing.
tb::GlslRun Compile(EShLanguage language, const std::string& text, MUINT32 uiOptions = kListingOptions) {
    // No seeds are passed: the tests here judge the listing and do not look at computed values.
    // The runner is local to the call, so rows of a table cannot influence one another through a
    // kept compiler.
    tb::GlslShaderRunner runner(language, uiOptions);
    return runner.compile(text, {});
}

// One row becomes one fragment shader, with declarations ahead of main and body inside it. The row
// is for constructs whose operands matter: target masks, swizzles, register kinds and index ranges
// are all part of the comparison.
struct ListingRow {
    // Shown by SCOPED_TRACE when the row fails, so it should say which property the listing
    // demonstrates.
    const char* what;
    const char* declarations;
    const char* body;     // of main
    // Numbers after # stand for registers in order of first appearance, counted across all kinds:
    // r#1, $v#2, $c#3. A register met again keeps its number, so a result written as rb#4 and
    // later read as r#4 is the same one. In a swizzle an underscore is a component not read, and
    // the letters stand under the target components they feed: with mask xz, y_x_ puts y into x
    // and x into z. The text ends with a newline after its last line.
    const char* listing;  // the normalized instruction lines of main, one per line, without indentation
};

// Turns a listing into the form of ListingRow::listing: main's header dropped, the indentation
// cut, a newline after each line. It suits programs whose whole listing is main, as a second
// function's header would be cut like an instruction.
std::string Body(const tb::GlslRun& run) {
    std::string text;
    const std::vector<std::string> lines = NormalizedLines(run);
    // Starts at 1 to skip the header; a listing with no lines, or just the header, gives "".
    // substr throws if a line is shorter than 8 characters, so each line after the header must
    // carry the full indentation. Deeper nesting keeps what exceeds the 8.
    for (size_t i = 1; i < lines.size(); ++i) text += lines[i].substr(8) + "\n";  // under main's header
    return text;
}

// Adds nothing to XlateTest; it gives these tests a group name of their own.
class XlateListingTest : public XlateTest {};

// Compares complete instruction lines, operands included, which pins down where each value comes
// from and where it goes. InstructionSequences below compares mnemonics alone and so tolerates a
// change of operands.
TEST_F(XlateListingTest, OperatorsAndAssignments) {
    // How some sequences reach their result. Comparisons give 1 or 0, so for a == b the sne marks
    // each differing component, dp3 of the marks with themselves counts them, and seq asks whether
    // the count is 0: one difference gives (1, 0, 0), then 1, then false. The mat2 form first adds
    // the marks of both columns. For p || q, 1 + 1 saturates to 1. The run-time index starts with
    // an unguarded move of x, so an index matching none of the three comparisons reads x.
    const ListingRow rows[] = {
        {"swizzled target: mask xz, the value's y into x and x into z", "uniform vec2 b; varying vec4 v;",
         "vec4 t = v; t.zx = b; gl_FragColor = t;",
         "mov VECTOR r#1.xyzw, VECTOR $v#2.xyzw\n"
         "mov VECTOR r#1.xz, VECTOR $c#3.y_x_\n"
         "mov VECTOR $o#4.xyzw, VECTOR r#1.xyzw\n"},
        {"scalar divided by a vector: one rcp per divisor component, the dividend replicated",
         "uniform float f; uniform vec3 a;", "gl_FragColor = vec4(f / a, 1.0);",
         "rcp VECTOR r#1.x, VECTOR $c#2.x___\n"
         "rcp VECTOR r#1.y, VECTOR $c#2._y__\n"
         "rcp VECTOR r#1.z, VECTOR $c#2.__z_\n"
         "mul VECTOR r#3.xyz, SCALAR $c#4.xxx_, VECTOR r#1.xyz_\n"
         "mov VECTOR r#5.xyz, VECTOR r#3.xyz_\n"
         "mov VECTOR r#5.w, SCALAR c#6.___x\n"
         "mov VECTOR $o#7.xyzw, VECTOR r#5.xyzw\n"},
        {"compound assignment: the operation into a temporary, then the move", "uniform float y; varying float x;",
         "float t = x; t -= y; gl_FragColor = vec4(t);",
         "mov SCALAR r#1.x, SCALAR $v#2.x___\n"
         "sub SCALAR r#3.x, SCALAR r#1.x___, SCALAR $c#4.x___\n"
         "mov SCALAR r#1.x, SCALAR r#3.x___\n"
         "mov VECTOR $o#5.xyzw, VECTOR r#1.xxxx\n"},
        {"a vec3 times a mat3 is one m3x3; the matrix times the vector a mul and two mad",
         "uniform mat3 m; varying vec3 v;", "gl_FragColor = vec4(v * m + m * v, 1.0);",
         "m3x3 VECTOR r#1.xyz, VECTOR $v#2.xyz_, MATRIX $c#3.xyz_\n"
         "mul VECTOR r#4.xyz, VECTOR $c#3[0 RANGE 0..2].xyz_, VECTOR $v#2.xxx_\n"
         "mad VECTOR r#4.xyz, VECTOR $c#3[1 RANGE 0..2].xyz_, VECTOR $v#2.yyy_, VECTOR r#4.xyz_\n"
         "mad VECTOR r#4.xyz, VECTOR $c#3[2 RANGE 0..2].xyz_, VECTOR $v#2.zzz_, VECTOR r#4.xyz_\n"
         "add VECTOR r#5.xyz, VECTOR r#1.xyz_, VECTOR r#4.xyz_\n"
         "mov VECTOR r#6.xyz, VECTOR r#5.xyz_\n"
         "mov VECTOR r#6.w, SCALAR c#7.___x\n"
         "mov VECTOR $o#8.xyzw, VECTOR r#6.xyzw\n"},
        {"whole vec3 equality: s_ne per component, then the dp3 test against 0", "varying vec3 a; uniform vec3 b;",
         "gl_FragColor = vec4(a == b);",
         "sne VECTOR r#1.xyz, VECTOR $v#2.xyz_, VECTOR $c#3.xyz_\n"
         "dp3 SCALAR rb#4.x, VECTOR r#1.xyz_, VECTOR r#1.xyz_\n"
         "seq SCALAR rb#4.x, SCALAR rb#4.x___, SCALAR c#5.x___\n"
         "mov VECTOR $o#6.xyzw, VECTOR r#4.xxxx\n"},
        {"mat2 equality: one s_ne per column, the cleared accumulator, two adds with mask xy, dp2",
         "uniform mat2 a; uniform mat2 b;", "gl_FragColor = vec4(a != b);",
         "sne VECTOR r#1[0 RANGE 0..1].xy, VECTOR $c#2[0 RANGE 0..1].xy__, VECTOR $c#3[0 RANGE 0..1].xy__\n"
         "sne VECTOR r#1[1 RANGE 0..1].xy, VECTOR $c#2[1 RANGE 0..1].xy__, VECTOR $c#3[1 RANGE 0..1].xy__\n"
         "mov VECTOR r#4.xyzw, VECTOR c#5.xyzw\n"
         "add VECTOR r#4.xy, VECTOR r#1[0 RANGE 0..1].xy__, VECTOR r#4.xy__\n"
         "add VECTOR r#4.xy, VECTOR r#1[1 RANGE 0..1].xy__, VECTOR r#4.xy__\n"
         "dp2 SCALAR rb#6.x, VECTOR r#4.xy__, VECTOR r#4.xy__\n"
         "sne SCALAR rb#6.x, SCALAR rb#6.x___, SCALAR c#7.x___\n"
         "mov VECTOR $o#8.xyzw, VECTOR r#6.xxxx\n"},
        {"logical operators without side effects stay branch-free: add_sat, s_ne, mul",
         "uniform bool p; uniform bool q;", "gl_FragColor = vec4(p || q, p ^^ q, p && q, 1.0);",
         "add_sat SCALAR rb#1.x, SCALAR $cb#2.x___, SCALAR $cb#3.x___\n"
         "sne SCALAR rb#4.x, SCALAR $cb#2.x___, SCALAR $cb#3.x___\n"
         "mul SCALAR rb#5.x, SCALAR $cb#2.x___, SCALAR $cb#3.x___\n"
         "mov VECTOR r#6.x, SCALAR r#1.x___\n"
         "mov VECTOR r#6.y, SCALAR r#4._x__\n"
         "mov VECTOR r#6.z, SCALAR r#5.__x_\n"
         "mov VECTOR r#6.w, SCALAR c#7.___x\n"
         "mov VECTOR $o#8.xyzw, VECTOR r#6.xyzw\n"},
        {"post-increment: the old value into a temporary, then the update", "varying float v;",
         "int i = int(v); int j = i++; gl_FragColor = vec4(float(j));",
         "trunc SCALAR ri#1.x, SCALAR $v#2.x___\n"
         "mov SCALAR ri#3.x, SCALAR ri#1.x___\n"
         "mov SCALAR ri#4.x, SCALAR ri#3.x___\n"
         "add SCALAR ri#3.x, SCALAR ri#3.x___, SCALAR ci#5.x___\n"
         "mov SCALAR ri#6.x, SCALAR ri#4.x___\n"
         "mov VECTOR $o#7.xyzw, VECTOR r#6.xxxx\n"},
        {"bool of a float compares with a zero constant", "varying float v;", "gl_FragColor = vec4(bool(v));",
         "sne SCALAR rb#1.x, SCALAR $v#2.x___, SCALAR c#3.x___\n"
         "mov VECTOR $o#4.xyzw, VECTOR r#1.xxxx\n"},
        {"a run-time index reads a vector by predicated moves", "varying vec4 v; uniform int i;",
         "gl_FragColor = vec4(v[i]);",
         "mov SCALAR r#1.x, VECTOR $v#2.x___\n"
         "setp_eq VECTOR p#3.x, SCALAR $ci#4.x___, SCALAR ci#5.x___\n"
         "(p#3.x___) mov SCALAR r#1.x, VECTOR $v#2.y___\n"
         "setp_eq VECTOR p#6.x, SCALAR $ci#4.x___, SCALAR ci#7.x___\n"
         "(p#6.x___) mov SCALAR r#1.x, VECTOR $v#2.z___\n"
         "setp_eq VECTOR p#8.x, SCALAR $ci#4.x___, SCALAR ci#9.x___\n"
         "(p#8.x___) mov SCALAR r#1.x, VECTOR $v#2.w___\n"
         "mov VECTOR $o#10.xyzw, VECTOR r#1.xxxx\n"},
        {"a run-time matrix column goes through the address register", "uniform mat4 m; uniform int i;",
         "gl_FragColor = m[i];",
         "mov SCALAR a#1.x, SCALAR $ci#2.x___\n"
         "mov VECTOR $o#3.xyzw, VECTOR $c#4[a#1.x+0 RANGE 0..3].xyzw\n"},
    };
    // The table can grow by rows alone. A new row needs its registers numbered in order of first
    // appearance, including the output, which takes the highest number in these listings because
    // it is written last.
    for (const ListingRow& row : rows) {
        SCOPED_TRACE(row.what);
        // Puts the declarations and the body on lines of their own, so the first row becomes the
        // uniform and varying line, void main() {, the three statements and the closing brace.
        const tb::GlslRun run =
            Compile(LanguageFragment, std::string(row.declarations) + "\nvoid main() {\n" + row.body + "\n}\n");
        // A row that does not compile ends the whole test here, with the compiler's message; a
        // listing that merely differs is reported below and the remaining rows still run.
        ASSERT_EQ(run.answer, 1) << run.info;
        EXPECT_EQ(Body(run), row.listing);
    }
}

// A row for constructs where the choice and order of instructions is the point. It holds a
// complete shader, because some rows need a structure, and some need the vertex stage.
struct MnemonicRow {
    const char* what;
    // Selects the stage. ftransform and the Lod lookup are vertex rows; the others are fragment
    // rows.
    EShLanguage language;
    const char* text;
    // Starts with the header FUNC_#0 and holds the group marks IF, ELSE and REP in their place
    // among the instructions, so the position of a branch or loop is checked as well.
    const char* mnemonics;  // of the whole listing, functions included
};

// Fixes the number and order of instructions for matrices, constructors, control flow and
// built-ins. A deliberate change in how a construct is translated shows up here as a different
// string and needs its row updated.
TEST_F(XlateListingTest, InstructionSequences) {
    // The strings include the moves around the construct named. In the mat3 sum, three add are
    // followed by three moves into c, two that build the vec4 and one into the output, six in all.
    // In the for loop, i++ gives mov add because the old value is saved first; the row with ++i
    // shows just the add. rcp and pow work on one component at a time, so tan of a vec4 has four
    // rcp where the float has one, and two more mad: 9 + 3 + 2 = 14.
    const MnemonicRow rows[] = {
        {"mat3 sum: one add per column", LanguageFragment,
         "uniform mat3 a; uniform mat3 b; void main() { mat3 c = a + b; gl_FragColor = vec4(c[0], 1.0); }",
         "FUNC_#0 add add add mov mov mov mov mov mov"},
        {"mat2 times mat2: two mul and two mad", LanguageFragment,
         "uniform mat2 a; uniform mat2 b; void main() { mat2 c = a * b; gl_FragColor = vec4(c[1], 0.0, 1.0); }",
         "FUNC_#0 mul mad mul mad mov mov mov mov mov mov"},
        {"vec4 times mat4: one m4x4", LanguageFragment,
         "uniform mat4 m; varying vec4 v; void main() { gl_FragColor = v * m; }", "FUNC_#0 m4x4 mov"},
        {"vec2 times mat2: one m2x2", LanguageFragment,
         "uniform mat2 m; varying vec2 v; void main() { gl_FragColor = vec4(v * m, 0.0, 1.0); }",
         "FUNC_#0 m2x2 mov mov mov mov"},
        {"mat3(s): zero column, diagonal, per column", LanguageFragment,
         "varying float s; void main() { mat3 m = mat3(s); gl_FragColor = vec4(m[2], 1.0); }",
         "FUNC_#0 mov mov mov mov mov mov mov mov mov mov mov mov"},
        {"mat2(2.0): two moves from constant columns", LanguageFragment,
         "void main() { mat2 m = mat2(2.0); gl_FragColor = vec4(m[1], 0.0, 1.0); }",
         "FUNC_#0 mov mov mov mov mov mov mov mov"},
        {"mat2(vec4): the split form, four moves", LanguageFragment,
         "varying vec4 p; void main() { mat2 m = mat2(p); gl_FragColor = vec4(m[1], 0.0, 1.0); }",
         "FUNC_#0 mov mov mov mov mov mov mov mov mov mov"},
        {"vec2(mat4) emits nothing: column 0 read through its first rows", LanguageFragment,
         "uniform mat4 m; void main() { gl_FragColor = vec4(vec2(m), 0.0, 1.0); }", "FUNC_#0 mov mov mov mov"},
        {"vec4(x, y, z, w): four single-component moves", LanguageFragment,
         "varying float x; void main() { gl_FragColor = vec4(x, x, x, x); }", "FUNC_#0 mov mov mov mov mov"},
        {"structure constructor (float, vec3, mat2): moves at offsets 0, 1, 2 and 3", LanguageFragment,
         "struct S { float a; vec3 b; mat2 c; }; varying vec4 v;"
         "void main() { S s = S(v.x, v.xyz, mat2(1.0)); gl_FragColor = vec4(s.c[1], s.a, 1.0); }",
         "FUNC_#0 mov mov mov mov mov mov mov mov mov mov mov mov mov mov"},
        {"if with else: copied condition, IF group, ELSE group", LanguageFragment,
         "varying float f; void main() { vec4 c; if (f > 0.5) c = vec4(1.0); else c = vec4(0.0); gl_FragColor = c; }",
         "FUNC_#0 sgt mov IF mov ELSE mov mov"},
        {"for loop: the test before REP, the body group, the step, the test again and the condition move",
         LanguageFragment,
         "uniform int n; void main() { float s = 0.0; for (int i = 0; i < n; i++) s += 0.25; gl_FragColor = vec4(s); }",
         "FUNC_#0 mov mov slt REP add mov mov add slt mov mov"},
        {"do-while starts with the condition true", LanguageFragment,
         "varying float f; void main() { float s = 0.0; do { s += f; } while (s < 1.0); gl_FragColor = vec4(s); }",
         "FUNC_#0 mov mov REP add mov slt mov mov"},
        {"for (;;) with break: no test after the body", LanguageFragment,
         "varying float f; void main() { float s = 0.0; for (;;) { s += f; if (s > 1.0) break; } gl_FragColor = vec4(s); }",
         "FUNC_#0 mov mov REP add mov sgt mov IF break mov"},
        {"continue leaves the body group, discard kills, return leaves the function", LanguageFragment,
         "varying float f; void main() { for (int i = 0; i < 2; ++i) { if (f > 0.0) continue; if (f < -1.0) discard; }"
         " if (f > 2.0) return; gl_FragColor = vec4(f); }",
         "FUNC_#0 mov slt REP sgt mov IF break_group slt mov IF break_kill add slt mov sgt mov IF "
         "break_function mov"},
        {"tan of a float: nine instructions", LanguageFragment,
         "varying float x; void main() { gl_FragColor = vec4(tan(x)); }",
         "FUNC_#0 mad frc mad mul mad mad mul rcp mul mov"},
        {"tan of a vec4: fourteen instructions", LanguageFragment,
         "varying vec4 x; void main() { gl_FragColor = tan(x); }",
         "FUNC_#0 mad frc mad mul mad mad mul mad mad rcp rcp rcp rcp mul mov"},
        // A polynomial of more than five terms of one component takes two
        // lanes (x squared, then pairs of terms); of more components, or of
        // five terms or fewer, one term a step.
        {"atan of a float: the two-lane polynomial", LanguageFragment,
         "varying float x; void main() { gl_FragColor = vec4(atan(x)); }",
         "FUNC_#0 abs rcp sub cmp_lt mul mul mad mad mad mad mul sub cmp_lt cmp_lt mov"},
        {"atan of a vec2: the polynomial a term a step", LanguageFragment,
         "varying vec2 x; void main() { gl_FragColor = vec4(atan(x), 0.0, 1.0); }",
         "FUNC_#0 abs rcp rcp sub cmp_lt mul mad mad mad mad mad mad mul sub cmp_lt cmp_lt mov mov mov mov"},
        {"asin of a float: the two-lane polynomial", LanguageFragment,
         "varying float x; void main() { gl_FragColor = vec4(asin(x)); }",
         "FUNC_#0 abs mul mad mad mad sub mul rsq cmp_eq mad cmp_lt mov"},
        {"normalize: dp3, rsq, cmp_eq, mul", LanguageFragment,
         "varying vec3 v; void main() { gl_FragColor = vec4(normalize(v), 1.0); }",
         "FUNC_#0 dp3 rsq cmp_eq mul mov mov mov"},
        {"fwidth: dsx, dsy, two abs, add", LanguageFragment,
         "varying float v; void main() { gl_FragColor = vec4(fwidth(v)); }", "FUNC_#0 dsx dsy abs abs add mov"},
        {"smoothstep with scalar edges: nine instructions", LanguageFragment,
         "varying vec4 x; void main() { gl_FragColor = smoothstep(0.0, 1.0, x); }",
         "FUNC_#0 sub sub rcp mul max min mad mul mul mov"},
        {"refract on vec3: ten instructions", LanguageFragment,
         "varying vec3 i; varying vec3 n; void main() { gl_FragColor = vec4(refract(i, n, 0.5), 1.0); }",
         "FUNC_#0 dp3 mul mad mad rsq cmp_eq mad mul mad cmp_lt mov mov mov"},
        {"pow of vec4: one pow per component", LanguageFragment,
         "varying vec4 a; varying vec4 b; void main() { gl_FragColor = pow(a, b); }", "FUNC_#0 pow pow pow pow mov"},
        {"mod(vec3, float): rcp, mul, floor, mad", LanguageFragment,
         "varying vec3 x; uniform float y; void main() { gl_FragColor = vec4(mod(x, y), 1.0); }",
         "FUNC_#0 rcp mul floor mad mov mov mov"},
        // A vertex shader that writes gl_Position ends, after main, with the
        // move of the position's z and w into the varying that carries them.
        {"ftransform: one m4x4", LanguageVertex, "void main() { gl_Position = ftransform(); }", "FUNC_#0 m4x4 mov mov"},
        {"texture2DProjLod: rcp, mul, the two moves into w, 0 into z, texldl", LanguageVertex,
         "uniform sampler2D s; uniform vec4 p; uniform float l; void main() { gl_Position = texture2DProjLod(s, p, l); }",
         "FUNC_#0 rcp mul mov mov mov texldl mov mov"},
        {"texture1DProj of a vec2: the coordinate into x and w, a zero y, texldp", LanguageFragment,
         "uniform sampler1D s; varying vec2 p; void main() { gl_FragColor = texture1DProj(s, p); }",
         "FUNC_#0 mov mov texldp mov"},
    };
    // The same shape as the loop over listings: a compile failure stops the test, a differing
    // sequence does not.
    for (const MnemonicRow& row : rows) {
        SCOPED_TRACE(row.what);
        const tb::GlslRun run = Compile(row.language, row.text);
        ASSERT_EQ(run.answer, 1) << run.info;
        // The full listing is printed on a mismatch, since the mnemonics alone rarely show why an
        // instruction was added or lost.
        EXPECT_EQ(Join(Mnemonics(run)), row.mnemonics) << Normalized(run);
    }
}

// Each of the 26 lookups compiles to its texture instruction.
TEST_F(XlateListingTest, EveryTextureLookup) {
    // A row is completed into a shader that declares the names s and c, so call must use just
    // these two: s gets the type in sampler, c is a uniform vec4, and the call's result must be a
    // vec4 to be assigned.
    struct LookupRow {
        const char* call;
        const char* sampler;
        // The texture instruction itself, without the coordinate moves and divisions that may come
        // before it.
        const char* opcode;
    };
    // The pattern behind the table: a plain lookup is texld, a projected one texldp, one with a
    // bias texldb, and one with an explicit level texldl. A lookup that is both projected and
    // levelled is texldl too, so its division by the last coordinate has to be done by
    // instructions ahead of it, the rcp and mul of the texture2DProjLod row above. The shadow
    // lookups follow the same pattern.
    const LookupRow rows[] = {
        {"texture1D(s, c.x)", "sampler1D", "texld"},
        {"texture1DProj(s, c.xy)", "sampler1D", "texldp"},
        {"texture1DProj(s, c)", "sampler1D", "texldp"},
        {"texture1DLod(s, c.x, 1.0)", "sampler1D", "texldl"},
        {"texture1DProjLod(s, c, 1.0)", "sampler1D", "texldl"},
        {"texture2D(s, c.xy)", "sampler2D", "texld"},
        {"texture2D(s, c.xy, 0.5)", "sampler2D", "texldb"},
        {"texture2DProj(s, c.xyz)", "sampler2D", "texldp"},
        {"texture2DProj(s, c)", "sampler2D", "texldp"},
        {"texture2DLod(s, c.xy, 1.0)", "sampler2D", "texldl"},
        {"texture2DProjLod(s, c, 1.0)", "sampler2D", "texldl"},
        {"texture2DRect(s, c.xy)", "sampler2DRect", "texld"},
        {"texture2DRectProj(s, c)", "sampler2DRect", "texldp"},
        {"texture3D(s, c.xyz)", "sampler3D", "texld"},
        {"texture3DProj(s, c)", "sampler3D", "texldp"},
        {"texture3DLod(s, c.xyz, 1.0)", "sampler3D", "texldl"},
        {"texture3DProjLod(s, c, 1.0)", "sampler3D", "texldl"},
        {"textureCube(s, c.xyz)", "samplerCube", "texld"},
        {"textureCubeLod(s, c.xyz, 1.0)", "samplerCube", "texldl"},
        {"shadow1D(s, c.xyz)", "sampler1DShadow", "texld"},
        {"shadow1DProj(s, c)", "sampler1DShadow", "texldp"},
        {"shadow1DLod(s, c.xyz, 1.0)", "sampler1DShadow", "texldl"},
        {"shadow1DProjLod(s, c, 1.0)", "sampler1DShadow", "texldl"},
        {"shadow2D(s, c.xyz)", "sampler2DShadow", "texld"},
        {"shadow2DProj(s, c)", "sampler2DShadow", "texldp"},
        {"shadow2DLod(s, c.xyz, 1.0)", "sampler2DShadow", "texldl"},
        {"shadow2DProjLod(s, c, 1.0)", "sampler2DShadow", "texldl"},
        {"shadow2DRect(s, c.xyz)", "sampler2DRectShadow", "texld"},
        {"shadow2DRectProj(s, c)", "sampler2DRectShadow", "texldp"},
    };
    for (const LookupRow& row : rows) {
        SCOPED_TRACE(row.call);
        // In this GLSL the Lod lookups belong to vertex shaders, so the function's name decides
        // both the stage and the output variable: gl_Position with Lod, gl_FragColor without.
        const bool bLod = std::string(row.call).find("Lod") != std::string::npos;
        // The extension is enabled in all rows, though just the Rect samplers need it, which keeps
        // one template for the table. The directive comes first and on its own line because it
        // must precede the declarations.
        const std::string text = std::string("#extension GL_ARB_texture_rectangle : enable\nuniform ") + row.sampler +
                                 " s; uniform vec4 c; void main() { gl_" + (bLod ? "Position" : "FragColor") + " = " +
                                 row.call + "; }";
        const tb::GlslRun run = Compile(bLod ? LanguageVertex : LanguageFragment, text);
        ASSERT_EQ(run.answer, 1) << run.info;
        const std::vector<std::string> m = Mnemonics(run);
        // Guards the index below, which counts back from the end and would wrap around on a
        // shorter list. The shortest fragment result is FUNC_#0 texld mov: 3 entries, and 3 - 2 =
        // 1 is the texld. A vertex shader has one more move after the lookup, so it counts back 3.
        ASSERT_GE(m.size(), 3u);
        // Before the move into the output (and, in a vertex shader, the
        // move of gl_Position's z and w after main).
        EXPECT_EQ(m[m.size() - (bLod ? 3 : 2)], row.opcode) << Normalized(run);
    }
    // A rectangle lookup scales by the constant of its sampler's number.
    const tb::GlslRun rect = Compile(LanguageFragment,
                                     "uniform sampler2DRect a; uniform sampler2DRect b; varying vec2 p;"
                                     "void main() { gl_FragColor = texture2DRect(b, p) + texture2DRect(a, p); }");
    ASSERT_EQ(rect.answer, 1) << rect.info;
    // Each lookup has its own mul on the coordinate ahead of its texld, giving the pair twice,
    // then the add of the two colours and the move into the output. The samplers are read in the
    // opposite order to their declaration, so a program with two rectangle samplers is covered and
    // not just the first one declared.
    EXPECT_EQ(Join(Mnemonics(rect)), "FUNC_#0 mul texld mul texld add mov");
}

}  // namespace
}  // namespace glsl_xlate_test
