// The development dumps of a compile: the global symbols, the values the
// executor left in the variables, and the comparison of the runs before and
// after the passes.
#include <regex>

#include "Common/ICD/GLSLCompiler/Tolvan/IrSimulator.h"
#include "PassTestSupport.h"
#include "glslir/IrTestSupport.h"

namespace glsl_pass_test {
namespace {

// The text with every "id: <n>" written as "id: #".
std::string WithoutIds(const std::string& text) { return std::regex_replace(text, std::regex("id: [0-9]+"), "id: #"); }

// Shared by the dump tests, which follow one path: add the flag of one dump (global symbols,
// simulation or passes), compile a small shader, cut the wanted part out of the debug log and
// compare it as text, with ids and other varying numbers masked.
constexpr MUINT32 kDumpOptions = BackEndEmitObjectCode | BackEndDebugToDebugger;

class DumpTest : public XlateTest {};

// Order is by key, not by kind: the input gl_TexCoord stands between the functions f and main.
// 'extern' marks f, which has a prototype but no body. gl_FragColor is written by the shader and
// still not listed.
TEST_F(DumpTest, GlobalSymbolsInKeyOrder) {
    const tb::GlslRun run =
        Compile(LanguageFragment, "uniform vec4 c;\nfloat f(float x);\nvoid main() { gl_FragColor = c; }\n",
                kDumpOptions | BackEndDumpGlobalSymbols);
    ASSERT_EQ(run.answer, 1) << run.info;
    EXPECT_EQ(WithoutIds(Section(run.debug, "GLOBAL SYMBOLS\n\n", "\n\n")),
              "uniform: c, id: #, type: vf4;\n"
              "function: f, id: #, type: f1;, extern, parameters: float id: #, signature: f1;\n"
              "input: gl_TexCoord, id: #, type: vf4[0];\n"  // sized by the shader, so in its level
              "function: main, id: #, type: void, parameters: signature: \n");
}

TEST_F(DumpTest, GlobalOutputsAfterEachRun) {
    tb::GlslShaderRunner runner(LanguageFragment, kDumpOptions | BackEndSimulate);
    runner.seed("c", {{1, 2, 3, 4}});
    // Covers partly written and unwritten values: g has one written component out of four, m takes
    // two registers, one for each column of two, and never and unread get no value. With c.x
    // seeded as 1, m is (1, 0), (0, 2).
    const tb::GlslRun run = runner.compile(
        "uniform vec4 c;\nuniform float unread;\nvec4 g;\nmat2 m;\nfloat never;\n"
        "void main() { g.y = 1.5; m = mat2(c.x, 0.0, 0.0, 2.0); gl_FragColor = c; }\n");
    ASSERT_EQ(run.answer, 1) << run.info;
    // Components never written print as the executor holds them (its fill
    // pattern), four per register.
    static const char kOutputs[] =
        "variable: c, id: #, type: vf4;,    \\(1.000000, 2.000000, 3.000000, 4.000000\\)\n"
        "variable: g, id: #, type: vf4;,    \\(Q, 1.500000, Q, Q\\)\n"
        "variable: gl_TexCoord, id: #, type: vf4\\[0\\];,    undefined\n"
        "variable: m, id: #, type: mf2;,    \\(1.000000, 0.000000, Q, Q\\), \\(0.000000, 2.000000, Q, Q\\)\n"
        "variable: never, id: #, type: f1;,    undefined\n"
        "variable: unread, id: #, type: f1;,    undefined\n"
        "variable: gl_FrontFacing, id: #, type: b1;,    undefined\n"
        "variable: gl_FragCoord, id: #, type: vf4;,    undefined\n"
        "variable: gl_FragColor, id: #, type: vf4;,    \\(1.000000, 2.000000, 3.000000, 4.000000\\)\n";
    // The expected text is itself a pattern, hence its escaped parentheses and brackets. Each Q
    // becomes a number with six decimals, so no name in the list may contain a capital Q.
    const std::regex pattern(std::regex_replace(std::string(kOutputs), std::regex("Q"), "-?[0-9]+\\.[0-9]{6}"));
    const size_t uiFirst = run.debug.find("\nGLOBAL OUTPUTS\n\n");
    const size_t uiFinal = run.debug.find("EXECUTION OF FINAL PROGRAM");
    // A missing title stops the test here, since substr would throw on npos.
    ASSERT_NE(uiFirst, std::string::npos) << run.debug;
    ASSERT_NE(uiFinal, std::string::npos) << run.debug;
    for (size_t uiFrom : {uiFirst, uiFinal}) {
        const std::string outputs = WithoutIds(Section(run.debug.substr(uiFrom), "\nGLOBAL OUTPUTS\n\n", "\n\n"));
        EXPECT_TRUE(std::regex_search(outputs, pattern)) << outputs;
    }
}

TEST_F(DumpTest, ComparisonVerdicts) {
    struct Row {
        const char* what;
        EShLanguage language;
        const char* source;
        const char* expected;  // the comparison's text
    };
    // In the second row z is seeded with 0, so z / z is NaN in both runs. NaN equals nothing, not
    // even itself, so runs that agree still count as a mismatch.
    static const Row kRows[] = {
        {"the same colour before and after: ok; an unread uniform and gl_Position give no line", LanguageFragment,
         "uniform vec4 c;\nuniform vec4 unread;\nvoid main() { vec4 t = c + c; gl_FragColor = t; }\n",
         "variable: c, id: #, type: vf4;    >> ok\n"
         "variable: gl_FragColor, id: #, type: vf4;    >> ok\n\n"},
        {"NaN in both runs mismatches", LanguageFragment,
         "uniform float z;\nvoid main() { gl_FragColor = vec4(z / z); }\n",
         "variable: z, id: #, type: f1;    >> ok\n"
         "variable: gl_FragColor, id: #, type: vf4;    >> ### MISMATCH ###\n\n"},
        {"a vertex shader: no gl_FragColor line", LanguageVertex, "void main() { gl_Position = gl_Vertex; }\n",
         "variable: gl_Position, id: #, type: vf4;    >> ok\n"
         "variable: gl_Vertex, id: #, type: vf4;    >> ok\n\n"},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.what);
        tb::GlslShaderRunner runner(row.language, kDumpOptions | BackEndSimulate);
        runner.seed("c", {{1, 2, 3, 4}});
        runner.seed("z", {{0, 0, 0, 0}});
        runner.seed("gl_Vertex", {{1, 2, 3, 1}});
        const tb::GlslRun run = runner.compile(row.source);
        ASSERT_EQ(run.answer, 1) << run.info;
        const size_t uiStart = run.debug.find("\nCOMPARING GLOBAL OUTPUTS\n\n");
        ASSERT_NE(uiStart, std::string::npos);
        // 27 is the length of the title searched for: 24 letters and spaces plus three newlines.
        // The text is taken to the end of the log, so the comparison must be the last thing
        // written.
        EXPECT_EQ(WithoutIds(run.debug.substr(uiStart + 27)), row.expected);
    }
}

// Each function's side effects: the marker entry first (the table is
// final), flags in braces, entries without flags bare.
TEST_F(DumpTest, SideEffects) {
    const tb::GlslRun run = Compile(LanguageFragment,
                                    "#pragma tolvan_translate_do_not_inline_functions(true)\n"
                                    "uniform vec4 c;\nvec4 g;\nfloat k() { return 2.0; }\nvoid w() { g = c; }\n"
                                    "void main() { w(); gl_FragColor = g * k(); }\n",
                                    kDumpOptions | BackEndDumpPasses);
    ASSERT_EQ(run.answer, 1) << run.info;
    // Exactly three digits are replaced, which masks function and register numbers while 'r0'
    // keeps its digit.
    const std::string text =
        std::regex_replace(Section(run.debug, "\nSIDE-EFFECTS\n\n", "\nTRACE"), std::regex("[0-9]{3}"), "N");
    EXPECT_EQ(text,
              "FUNC_N finalized\nUNKNOWN r0.____, SCALAR $rN.x___ { WIOR }\n\n"
              "FUNC_N finalized\nUNKNOWN r0.____, VECTOR $rN.xyzw { W }\n\n"
              "FUNC_N finalized\nUNKNOWN r0.____, VECTOR $oN.xyzw { W }, VECTOR $rN.xyzw { W }, LABEL $lN.____, "
              "LABEL $lN.____\n\n");
}

// Equality of executor values, as the comparison applies it.
class ValueEqualityTest : public IrTest {
protected:
    // Builds an executor value with one register for each quad, or returns null if none can be
    // created. The fixture keeps the pointer and releases it in TearDown, so callers must not.
    IrSimValue* make(std::initializer_list<std::array<float, 4>> quads) {
        IrOperand shape;
        shape.registerCount = static_cast<MUINT32>(quads.size());
        IrSimValue* pValue = nullptr;
        if (IrSimulator::newExecutorValue(pValue, shape) == nullptr) return nullptr;
        MUINT32 r = 0;
        for (const auto& q : quads) {
            for (MUINT32 c = 0; c < 4; ++c) pValue->element(r)->c[c] = IrWordOf(q[c]);
            ++r;
        }
        values.push_back(pValue);
        return pValue;
    }
    void TearDown() override {
        for (IrSimValue* p : values) IrSimValueRef::release(p);
        IrTest::TearDown();
    }
    std::vector<IrSimValue*> values;
};

TEST_F(ValueEqualityTest, ExactWithSignedZerosEqualAndNaNUnequal) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // 0.0 and -0.0 differ in their sign bit, so this equality is not a comparison of bits.
    EXPECT_TRUE(IrSimValue::equals(make({{0.0f, 1, 2, 3}}), make({{-0.0f, 1, 2, 3}})));
    EXPECT_FALSE(IrSimValue::equals(make({{nan, 1, 2, 3}}), make({{nan, 1, 2, 3}})));
    // 4.0000005f is the next float after 4, so even the smallest step counts and no tolerance is
    // applied.
    EXPECT_FALSE(IrSimValue::equals(make({{1, 2, 3, 4}}), make({{1, 2, 3, 4.0000005f}})));
    EXPECT_FALSE(IrSimValue::equals(make({{1, 2, 3, 4}, {5, 6, 7, 8}}), make({{1, 2, 3, 4}})))
        << "fewer quads in the second";
    // Extra quads in the second value are ignored, so the order of the arguments matters: two
    // quads against one is false, one against two is true.
    EXPECT_TRUE(IrSimValue::equals(make({{1, 2, 3, 4}}), make({{1, 2, 3, 4}, {5, 6, 7, 8}})));
}

}  // namespace
}  // namespace glsl_pass_test
