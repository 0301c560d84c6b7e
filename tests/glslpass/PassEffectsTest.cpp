// What the optimisation passes make of small shaders: the final program's
// listing after the whole pipeline, one row per case the passes single out.
#include "PassTestSupport.h"

namespace glsl_pass_test {
namespace {

// Compiles small fragment shaders through the pass pipeline and checks the final program. Tables
// of Row entries go to PassEffectsTest::check, which wraps each body in main after the shared
// declarations and compares the listing with the expected text. Other tests compile a body in two
// forms and require equal listings, read the computed colour, or search the listing for one
// instruction. FinalListing numbers registers by first appearance, so an expected string fixes
// which operands share a register, but not the numbers the compiler gave them. An instruction
// added or moved can therefore renumber all the lines after it.
struct Row {
    const char* what;
    const char* body;      // of main, after the declarations below
    const char* expected;  // the final listing under the function header
};

// In the listings the varyings appear as $v, the uniforms as $c and the global g as $r, while
// variables local to main are plain r. Declarations a body does not use leave no line there.
constexpr char kDeclarations[] = "varying vec4 a;\nvarying vec4 b;\nuniform vec4 c;\nuniform vec4 cs[8];\nvec4 g;\n";

class PassEffectsTest : public XlateTest {
protected:
    // Takes the row count apart from the pointer, which no longer carries the array's length. A
    // failed compile ends the whole table, because ASSERT returns from this function; a listing
    // that differs only marks its row, and the next one still runs.
    void check(const Row* rows, size_t n, MUINT32 uiOptions = kPassOptions) {
        for (size_t i = 0; i < n; ++i) {
            SCOPED_TRACE(rows[i].what);
            const tb::GlslRun run = Compile(
                LanguageFragment, std::string(kDeclarations) + "void main() {\n" + rows[i].body + "\n}\n", uiOptions);
            ASSERT_EQ(run.answer, 1) << run.info;
            // With PASS_PRINT set to anything, even an empty string, each row's actual listing is
            // printed before it is compared, which helps when a pass is changed on purpose and the
            // expected text has to follow.
            if (getenv("PASS_PRINT")) printf("---- %s\n%s", rows[i].what, FinalListing(run).c_str());
            EXPECT_EQ(FinalListing(run), rows[i].expected);
        }
    }
};

// A plain move can go when the computation writes the move's target directly or the move's readers
// take its source. In the branch row the add runs on both paths but the move on one, so merging
// them would write the output on the wrong path too. In the last row p is written again after t is
// computed, so the add keeps its own register, r#4, and its place before the second write of r#1.
TEST_F(PassEffectsTest, UselessCodeRemoval) {
    static const Row kRows[] = {
        {"t = a + b; x = t: the add writes x", "vec4 t = a + b; gl_FragColor = t;",
         "add VECTOR $o#1.xyzw, VECTOR $v#2.xyzw, VECTOR $v#3.xyzw\n"},
        {"t read by the move and elsewhere: both stay (the move's readers read t)",
         "vec4 t = a + b; vec4 u = t; gl_FragColor = u * t;",
         "add VECTOR r#1.xyzw, VECTOR $v#2.xyzw, VECTOR $v#3.xyzw\n"
         "mul VECTOR $o#4.xyzw, VECTOR r#1.xyzw, VECTOR r#1.xyzw\n"},
        {"a swizzled move stays", "vec4 t = a + b; gl_FragColor = t.yxzw;",
         "add VECTOR r#1.xyzw, VECTOR $v#2.xyzw, VECTOR $v#3.xyzw\n"
         "mov VECTOR $o#4.xyzw, VECTOR r#1.yxzw\n"},
        {"computation and move in different blocks stay apart",
         "vec4 t = a + b; if (c.x > 0.5) gl_FragColor = t; else gl_FragColor = c;",
         "add VECTOR r#1.xyzw, VECTOR $v#2.xyzw, VECTOR $v#3.xyzw\n"
         "sgt SCALAR rb#4.x, SCALAR $c#5.x___, SCALAR c#6.x___\n"
         "IF SCALAR rb#4.x___\n"
         "mov VECTOR $o#7.xyzw, VECTOR r#1.xyzw\n"
         "ELSE \n"
         "mov VECTOR $o#7.xyzw, VECTOR $c#5.xyzw\n"},
        {"a source redefined between the computation and the move",
         "vec4 p = a * b; vec4 t = p + b; p = c * b; vec4 x = t; gl_FragColor = x * p;",
         "mul VECTOR r#1.xyzw, VECTOR $v#2.xyzw, VECTOR $v#3.xyzw\n"
         "add VECTOR r#4.xyzw, VECTOR r#1.xyzw, VECTOR $v#3.xyzw\n"
         "mul VECTOR r#1.xyzw, VECTOR $c#5.xyzw, VECTOR $v#3.xyzw\n"
         "mul VECTOR $o#6.xyzw, VECTOR r#4.xyzw, VECTOR r#1.xyzw\n"},
    };
    check(kRows, sizeof(kRows) / sizeof(kRows[0]));
}

// Swizzles compose from the last reader back: x is s.zwxy, so y.yxzw picks s.w, s.z, s.x and s.y,
// which gives r#1.wzxy. In the second row only x.y is read and the move writes x.x, so the move
// goes and the product shrinks to y. In the third row x.xy needs x from the move and y from the
// product; one operand cannot name two registers, so the move stays.
TEST_F(PassEffectsTest, CopyPropagationThroughMoves) {
    static const Row kRows[] = {
        {"a chain of moves, swizzles composed through them",
         "vec4 s = a * b; vec4 x = s.zwxy; vec4 y = x; gl_FragColor = y.yxzw * c;",
         "mul VECTOR r#1.xyzw, VECTOR $v#2.xyzw, VECTOR $v#3.xyzw\n"
         "mul VECTOR $o#4.xyzw, VECTOR r#1.wzxy, VECTOR $c#5.xyzw\n"},
        {"a reader of a component the move does not write reads the value before it",
         "vec4 x = a * b; x.x = c.y; gl_FragColor = vec4(x.y) + b;",
         "mul VECTOR r#1.y, VECTOR $v#2._y__, VECTOR $v#3._y__\n"
         "add VECTOR $o#4.xyzw, VECTOR r#1.yyyy, VECTOR $v#3.xyzw\n"},
        {"a reader of components both inside and outside the move's mask stays",
         "vec4 x = a * b; x.x = c.y; gl_FragColor = vec4(x.xy, 0.0, 1.0);",
         "mul VECTOR r#1.xy, VECTOR $v#2.xy__, VECTOR $v#3.xy__\n"
         "mov SCALAR r#1.x, SCALAR $c#4.y___\n"
         "mov VECTOR r#5.xy, VECTOR r#1.xy__\n"
         "mov VECTOR r#5.z, SCALAR c#6.__x_\n"
         "mov VECTOR r#5.w, SCALAR c#7.___x\n"
         "mov VECTOR $o#8.xyzw, VECTOR r#5.xyzw\n"},
    };
    check(kRows, sizeof(kRows) / sizeof(kRows[0]));
}

// Liveness is kept per component: only t.x is read, so the product's mask and both its sources
// shrink to x. In the second row nothing reads u, and once the body is empty the comparison that
// fed the IF goes as well. In the third, g counts as live at the end of main though nothing here
// reads it, while the local sum is dropped.
TEST_F(PassEffectsTest, DeadCodeElimination) {
    static const Row kRows[] = {
        {"xyzw narrowed to x", "vec4 t = a * b; gl_FragColor = vec4(t.x);",
         "mul VECTOR r#1.x, VECTOR $v#2.x___, VECTOR $v#3.x___\n"
         "mov VECTOR $o#4.xyzw, VECTOR r#1.xxxx\n"},
        {"a scope emptied of work loses its condition", "if (a.x > 0.5) { float u = a.y * 2.0; } gl_FragColor = b;",
         "mov VECTOR $o#1.xyzw, VECTOR $v#2.xyzw\n"},
        {"writes of outputs and globals stay", "g = a * b; vec4 unused = a + b; gl_FragColor = b;",
         "mul VECTOR $r#1.xyzw, VECTOR $v#2.xyzw, VECTOR $v#3.xyzw\n"
         "mov VECTOR $o#4.xyzw, VECTOR $v#3.xyzw\n"},
    };
    check(kRows, sizeof(kRows) / sizeof(kRows[0]));
}

// Dead statements deleted between live ones, from the end of main's list
// and from inside selections' lists (deletions taking turns between lists),
// with more than one sweep's worth in one list, and selections whose work
// is all dead: the final program is the one written without the dead work.
TEST_F(PassEffectsTest, DeadStatementsAmongLiveOnesLeaveTheProgramWithoutThem) {
    // In each pair d is the dead variable: it may read t, but t never reads d, and a new row has
    // to keep to that or the extra work becomes live. In the last row every product but the final
    // one has a reader, so counting reads alone would keep the chain; it goes only because no
    // reader leads to an output.
    static const struct {
        const char* what;
        const char* withDead;
        const char* without;
    } kRows[] = {
        {"alternating in main",
         "vec4 t = a; vec4 d = b; t = t * b; d = d + a; t = t + c; d = d * c; t = t * a; d = d - b;"
         " gl_FragColor = t;",
         "vec4 t = a; t = t * b; t = t + c; t = t * a; gl_FragColor = t;"},
        {"inside a selection and after it",
         "vec4 t = a; vec4 d = b; if (a.x > 0.5) { d = d + a; t = t * b; d = d * c; t = t + c; d = d * t; }"
         " d = d * b; t = t - b; d = d + t; gl_FragColor = t;",
         "vec4 t = a; if (a.x > 0.5) { t = t * b; t = t + c; } t = t - b; gl_FragColor = t;"},
        {"dead among live work in nested selections",
         "vec4 t = a; vec4 d = b; if (a.x > 0.5) { d = d + a; t = t * b; d = d * c; } t = t + c; d = d - t;"
         " if (a.y > 0.5) { t = t * a; d = d + t; if (a.z > 0.5) { d = d * b; t = t - b; } d = d * d; }"
         " gl_FragColor = t;",
         "vec4 t = a; if (a.x > 0.5) { t = t * b; } t = t + c;"
         " if (a.y > 0.5) { t = t * a; if (a.z > 0.5) { t = t - b; } } gl_FragColor = t;"},
        {"selections left without work, in turn with live statements",
         "vec4 t = a; vec4 d = b; if (a.x > 0.5) { d = d + a; } t = t * b;"
         " if (a.y > 0.5) { d = d * c; if (a.z > 0.5) { d = d + t; } } t = t + c; if (a.w > 0.5) { d = d - b; }"
         " gl_FragColor = t;",
         "vec4 t = a; if (a.x > 0.5) { } t = t * b; if (a.y > 0.5) { if (a.z > 0.5) { } } t = t + c;"
         " if (a.w > 0.5) { } gl_FragColor = t;"},
        {"a dead chain feeding only itself",
         "vec4 t = a; vec4 d = b; d = d * d; t = t + b; d = d * d; d = d * d; t = t * c; d = d * d;"
         " gl_FragColor = t;",
         "vec4 t = a; t = t + b; t = t * c; gl_FragColor = t;"},
    };
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.what);
        const tb::GlslRun withDead =
            Compile(LanguageFragment, std::string(kDeclarations) + "void main() {\n" + row.withDead + "\n}\n");
        const tb::GlslRun without =
            Compile(LanguageFragment, std::string(kDeclarations) + "void main() {\n" + row.without + "\n}\n");
        ASSERT_EQ(withDead.answer, 1) << withDead.info;
        ASSERT_EQ(without.answer, 1) << without.info;
        // Section returns an empty string when the final program's title is not in the log, and
        // two empty listings would compare equal below.
        EXPECT_FALSE(FinalListing(without).empty());
        // The two compiles may use different register numbers; the comparison works because
        // FinalListing renumbers both by order of appearance.
        EXPECT_EQ(FinalListing(withDead), FinalListing(without));
    }
}

// A variable assigned to itself right after its definition: the move that
// copies the definition also reads the variable's old value, so the
// definition it takes the place of stays readable. The program is the one
// written without the self-assignment.
TEST_F(PassEffectsTest, ASelfAssignmentAfterADefinitionChangesNothing) {
    // The pairs differ only in the self-assignment. The definitions are a negated float constant,
    // a negated integer constant and a sum known only at run time, and the constant rows read just
    // some of the components (x and z, or y).
    static const struct {
        const char* what;
        const char* withSelf;
        const char* without;
    } kRows[] = {
        {"negated constant vector", "vec3 t = -(vec3(2.0, 1.0, 3.0)); t = t; gl_FragColor = vec4(t.x, t.z, 0.0, 1.0);",
         "vec3 t = -(vec3(2.0, 1.0, 3.0)); gl_FragColor = vec4(t.x, t.z, 0.0, 1.0);"},
        {"negated integer vector", "ivec3 l = -(ivec3(21, 8, 22)); l = l; gl_FragColor = vec4(float(l.y));",
         "ivec3 l = -(ivec3(21, 8, 22)); gl_FragColor = vec4(float(l.y));"},
        {"computed from varyings", "vec4 t = a + b; t = t; gl_FragColor = t * c;",
         "vec4 t = a + b; gl_FragColor = t * c;"},
    };
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.what);
        const tb::GlslRun withSelf =
            Compile(LanguageFragment, std::string(kDeclarations) + "void main() {\n" + row.withSelf + "\n}\n");
        const tb::GlslRun without =
            Compile(LanguageFragment, std::string(kDeclarations) + "void main() {\n" + row.without + "\n}\n");
        ASSERT_EQ(withSelf.answer, 1) << withSelf.info;
        ASSERT_EQ(without.answer, 1) << without.info;
        // Keeps two empty listings from passing as equal.
        EXPECT_FALSE(FinalListing(without).empty());
        EXPECT_EQ(FinalListing(withSelf), FinalListing(without));
    }
}

// In the first row k is 1 + 2 = 3 and the index k + 2 = 5, so the operand reads [5 RANGE 0..7],
// the range being the eight elements of cs. The second row shows only that a constant is read, as
// listings leave out immediate values; the values are checked in the next test.
TEST_F(PassEffectsTest, Folding) {
    static const Row kRows[] = {
        {"an address computed from immediates: the folded index joins the offset",
         "int k = 1 + 2; gl_FragColor = cs[k + 2];", "mov VECTOR $o#1.xyzw, VECTOR $c#2[5 RANGE 0..7].xyzw\n"},
        {"a conversion of an immediate becomes a constant",
         "float f = 2.7; int i = int(f); gl_FragColor = vec4(float(i));", "mov VECTOR $o#1.xyzw, VECTOR ci#2.xxxx\n"},
    };
    check(kRows, sizeof(kRows) / sizeof(kRows[0]));
}

// Folded conversions: integers truncate toward zero, booleans are 1 for any
// value but zero (NaN included). The program folds to one move of a constant.
TEST_F(PassEffectsTest, FoldedConversionValues) {
    struct ValueRow {
        const char* body;
        float expected;
    };
    // Traced: -2.7 becomes -2, not -3; 0.0 / 0.0 is NaN, which is not equal to zero and so gives
    // true and 1.0; -0.0 does equal zero and gives false and 0.0.
    static const ValueRow kRows[] = {
        {"float f = 2.7; int i = int(f); gl_FragColor = vec4(float(i));", 2.0f},
        {"float f = -2.7; int i = int(f); gl_FragColor = vec4(float(i));", -2.0f},
        {"float z = 0.0; float n = z / z; bool q = bool(n); gl_FragColor = vec4(float(q));", 1.0f},
        {"float z = -0.0; bool q = bool(z); gl_FragColor = vec4(float(q));", 0.0f},
    };
    for (const ValueRow& row : kRows) {
        SCOPED_TRACE(row.body);
        tb::GlslShaderRunner runner(LanguageFragment, kPassOptions);
        // The watch is set before compile, since the watched values are read from the run that
        // compile returns.
        runner.watch("gl_FragColor");
        const tb::GlslRun run = runner.compile(std::string("void main() {\n") + row.body + "\n}\n");
        ASSERT_EQ(run.answer, 1) << run.info;
        // A single remaining instruction shows that the value checked below was worked out by
        // folding and not by conversions carried out when the program ran.
        EXPECT_EQ(run.instructionsAfter, 1u) << FinalListing(run);
        const auto found = run.first().values.find("gl_FragColor");
        ASSERT_NE(found, run.first().values.end());
        // Looks at the first component, which is enough because each body builds its vec4 from one
        // scalar. Exact comparison is fine here: the expected values are small whole numbers that
        // a float holds exactly.
        EXPECT_EQ(found->second[0][0], row.expected);
    }
}

// A sampler handed through two function parameters: the texture
// instruction reads the sampler register itself, with or without the other
// passes.
TEST_F(PassEffectsTest, SamplerForwarding) {
    // The sampler passes from s to y and from y to x, so a direct read of s in the texture
    // instruction means that both parameter moves were looked through.
    static const char kShader[] =
        "uniform sampler2D s;\n"
        "vec4 f(sampler2D x) { return texture2D(x, vec2(0.5)); }\n"
        "vec4 g(sampler2D y) { return f(y); }\n"
        "void main() { gl_FragColor = g(s); }\n";
    // Each set adds at most one option to the same base, so forwarding is seen with the other
    // passes on, without optimisation and without folding.
    for (MUINT32 uiOptions : {kPassOptions, kPassOptions | BackEndNoOptimize, kPassOptions | BackEndNoFold}) {
        SCOPED_TRACE(uiOptions);
        const tb::GlslRun run = Compile(LanguageFragment, kShader, uiOptions);
        ASSERT_EQ(run.answer, 1) << run.info;
        const std::string listing = FinalListing(run);
        const size_t uiTexld = listing.find("texld ");
        ASSERT_NE(uiTexld, std::string::npos) << listing;
        // Cuts the listing down to the texture instruction's own line, so that a sampler register
        // named elsewhere, such as in a leftover parameter move, cannot satisfy the check.
        const std::string texld = listing.substr(uiTexld, listing.find('\n', uiTexld) - uiTexld);
        EXPECT_NE(texld.find("SCALAR $s#"), std::string::npos) << listing;
        // Without dead-code removal the two parameter moves stay, unread.
        const bool bMovesStay = (uiOptions & BackEndNoOptimize) != 0;
        // Checks both ways: the parameter moves have to be present with BackEndNoOptimize and
        // absent under the other two option sets.
        EXPECT_EQ(listing.find("mov SCALAR $ri#") != std::string::npos, bMovesStay) << listing;
    }
}

}  // namespace
}  // namespace glsl_pass_test
