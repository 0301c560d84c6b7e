// Functions, calls and the compile around the translation: parameter flags
// with copy-in and copy-out, calls before a definition, the pragmas, the
// inline budget, the compiler's options and what a failed compile keeps; and
// programs run in the executor where the translation must keep GLSL's
// meaning (integer division, operands with side effects, run-time indices).
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Common/ICD/GLSLCompiler/Tolvan/TreeToIrTranslator.h"
#include "TokenStreamChecker.h"
#include "XlateTestSupport.h"

namespace glsl_xlate_test {
namespace {

// Each test compiles small GLSL programs and reads either what came out (token stream, listing,
// debug text) or the colour the executor computed. Compile hands over no seeds and serves the
// first kind; Run hands over one set of seeds and gives gl_FragColor back for the second. Token
// streams go through CheckTokenStream, and its summary may be used once its error is known to be
// empty. A test that needs state kept from one compile to the next builds its own runner.
class XlateCompileTest : public XlateTest {
protected:
    // A fresh runner for each call, so nothing one compile leaves in its compiler can reach the
    // next. The default options are for tests that read the listing; a test that looks at the
    // token stream alone passes BackEndEmitObjectCode.
    static tb::GlslRun Compile(EShLanguage language, const std::string& text, MUINT32 uiOptions = kListingOptions) {
        tb::GlslShaderRunner runner(language, uiOptions);
        return runner.compile(text, {});
    }
    static std::string Join(const std::vector<std::string>& v) {
        std::string s;
        // The separator goes in only once s holds something, so {"mov", "call"} gives "mov call"
        // with no blank at either end, and an empty vector gives "". The searches below rely on
        // exactly one blank between mnemonics.
        for (const std::string& x : v) s += (s.empty() ? "" : " ") + x;
        return s;
    }
    // gl_FragColor after one run with the seeds.
    static tb::GlslQuad Run(const std::string& text, const tb::GlslValues& seeds = {}) {
        tb::GlslShaderRunner runner(LanguageFragment);
        runner.watch("gl_FragColor");
        const tb::GlslRun run = runner.compile(text, {seeds});
        // EXPECT, not ASSERT, because an ASSERT returns without a value and this function has to
        // return a quad.
        EXPECT_EQ(run.answer, 1) << run.info;
        const tb::GlslRunResult& r = run.first();
        EXPECT_TRUE(r.executed) << r.message;
        const auto found = r.values.find("gl_FragColor");
        // When the output was not reported the result is -9 in all four components, a value no
        // test here expects, so the caller's comparison fails instead of reading an absent
        // element.
        return found != r.values.end() && !found->second.empty() ? found->second[0] : tb::GlslQuad{-9, -9, -9, -9};
    }
};

// The newline at the end closes the directive, so the shader text appended after it starts on its
// own line.
constexpr char kNoInline[] = "#pragma tolvan_translate_do_not_inline_functions(true)\n";

// One function with the four parameter kinds. The expected flags read as bits: 1 for in, 2 for out
// and 4 for const, so inout is 1 + 2 = 3 and const in is 1 + 4 = 5.
TEST_F(XlateCompileTest, ParameterFlagsAndCopies) {
    const std::string text =
        std::string(kNoInline) +
        "void f(in float a, out float b, inout float c, const in float d) { b = a + c + d; c = a; }\n"
        "varying vec4 v; void main() { float b; float c = v.z; f(v.x, b, c, v.w);"
        " gl_FragColor = vec4(b, c, 0.0, 1.0); }";
    const tb::GlslRun run = Compile(LanguageFragment, text);
    ASSERT_EQ(run.answer, 1) << run.info;
    const StreamSummary s = CheckTokenStream(run.code);
    ASSERT_EQ(s.error, "");
    ASSERT_EQ(s.functions.size(), 2u);
    // The order of main and f in the trailer is left open: f is picked as the one with four
    // parameters, and the next check fails if neither has them.
    const StreamSummary::Function& f = s.functions[0].parameters == 4 ? s.functions[0] : s.functions[1];
    ASSERT_EQ(f.parameters, 4u);
    // The return value (none), then the parameters last first: d, c, b, a.
    EXPECT_EQ(f.signatureFlags, (std::vector<uint32_t>{0, 5, 3, 2, 1}));
    EXPECT_EQ(f.flags, 1u | 4u) << "defined and called";
    // In main: a, c and d copied in, the call, b and c copied out.
    const std::string listing = Join(Mnemonics(run));
    // The pattern is looked for anywhere, since c = v.z puts moves of its own before the copies.
    // Parameter b is out only, so nothing is copied in for it, and a and d are not written back.
    EXPECT_NE(listing.find("mov mov mov call mov mov"), std::string::npos) << Normalized(run);
    EXPECT_NE(run.debug.find("FUNCTIONS\n"), std::string::npos);
    // And it runs: b = v.x + v.z + v.w, c = v.x.
    const tb::GlslQuad q = Run(text, {{"v", {{1, 0, 10, 100}}}});
    // With the seed v = (1, 0, 10, 100), a is 1, c is 10 and d is 100, so b is 1 + 10 + 100 = 111.
    // It is computed before c is overwritten with a, which leaves 1 in c.
    EXPECT_EQ(q[0], 111.0f);
    EXPECT_EQ(q[1], 1.0f);
}

// Whether a call is inlined depends on the callee's body being known when the call is reached. The
// same g is therefore compiled once with its definition after main and once before it, and both
// forms must give 2 * 3 + 1 = 7.
TEST_F(XlateCompileTest, CallBeforeTheDefinitionAndInlining) {
    const std::string before =
        "float g(float x);\nvarying float v;\n"
        "void main() { gl_FragColor = vec4(g(v)); }\nfloat g(float x) { return 2.0 * x + 1.0; }";
    const tb::GlslRun run = Compile(LanguageFragment, before);
    ASSERT_EQ(run.answer, 1) << run.info;
    // The expected text is exactly 24 characters long, so the cut keeps the start of main and
    // leaves the rest, such as g's own body, out of the comparison.
    EXPECT_EQ(Join(Mnemonics(run)).substr(0, 24), "FUNC_#0 mov call mov mov") << Normalized(run);
    EXPECT_EQ(Run(before, {{"v", {{3, 0, 0, 0}}}})[0], 7.0f);
    // Defined first, the call is inlined: no call instruction at all.
    const std::string after =
        "varying float v; float g(float x) { return 2.0 * x + 1.0; }\n"
        "void main() { gl_FragColor = vec4(g(v)); }";
    const tb::GlslRun inlined = Compile(LanguageFragment, after);
    ASSERT_EQ(inlined.answer, 1);
    EXPECT_EQ(Join(Mnemonics(inlined)).find("call"), std::string::npos) << Normalized(inlined);
    EXPECT_EQ(Run(after, {{"v", {{3, 0, 0, 0}}}})[0], 7.0f);
    // The pragma keeps every call a call; only the exact value "true" does.
    struct Row {
        const char* value;
        bool call;
    };
    for (const Row& r :
         {Row{"true", true}, Row{"True", false}, Row{"on", false}, Row{"", false}, Row{"false", false}}) {
        const tb::GlslRun p =
            Compile(LanguageFragment,
                    std::string("#pragma tolvan_translate_do_not_inline_functions(") + r.value + ")\n" + after);
        ASSERT_EQ(p.answer, 1) << r.value;
        EXPECT_EQ(Join(Mnemonics(p)).find("call") != std::string::npos, r.call) << r.value;
    }
}

TEST_F(XlateCompileTest, ExportPragmaCompilesOnlyWhatMainReaches) {
    const std::string text =
        "#pragma tolvan_compile_do_not_export_functions(true)\n"
        "#pragma tolvan_translate_do_not_inline_functions(true)\n"
        "float used(float x) { return x + 1.0; } float unused(float x) { return x - 1.0; }\n"
        "varying float v; void main() { gl_FragColor = vec4(used(v)); }";
    const tb::GlslRun run = Compile(LanguageFragment, text);
    ASSERT_EQ(run.answer, 1) << run.info;
    const StreamSummary s = CheckTokenStream(run.code);
    ASSERT_EQ(s.error, "");
    // main's markers and one compiled function: root begin, main begin ... end, root end, then used's.
    size_t uiBegins = 0;
    // The comparison adds 1 for a begin marker and 0 for anything else.
    for (uint32_t op : s.opcodes) uiBegins += op == 28;
    EXPECT_EQ(uiBegins, 2u) << "main and used, not unused";
    // The trailer is independent of what was compiled: main, used and unused make three entries
    // although unused has no instructions.
    EXPECT_EQ(s.functions.size(), 3u) << "the trailer lists every function";
}

TEST_F(XlateCompileTest, InlineBudgetBoundsAFanOutChain) {
    // Each level calls the next twice: 2^24 copies inlined without a bound.
    std::string text = "varying float v; float f24(float x) { return exp(x); }\n";
    // Counting down writes each function after the one it calls, f23 first and f0 last. The
    // callee's body is then known at each call, which is what makes the calls candidates for
    // inlining.
    for (int i = 23; i >= 0; --i) {
        text += "float f" + std::to_string(i) + "(float x) { return f" + std::to_string(i + 1) + "(x) + f" +
                std::to_string(i + 1) + "(x); }\n";
    }
    text += "void main() { gl_FragColor = vec4(f0(v)); }";
    const tb::GlslRun run = Compile(LanguageFragment, text, BackEndEmitObjectCode);
    ASSERT_EQ(run.answer, 1) << run.info;
    const StreamSummary s = CheckTokenStream(run.code);
    ASSERT_EQ(s.error, "");
    // The limit is on the records of the whole stream, which also holds the calls left over and
    // the functions' own bodies, so it is a multiple of the budget and not the budget itself.
    EXPECT_LT(s.records, 3u * kXlateInlineBudget);
    size_t uiCalls = 0;
    // A remaining call shows that the budget was really reached; the short stream alone would not
    // tell that.
    for (uint32_t op : s.opcodes) uiCalls += op == 23;
    EXPECT_GT(uiCalls, 0u) << "past the budget calls stay calls";
}

TEST_F(XlateCompileTest, InlineBudgetCountsCopiesOfEmptyFunctions) {
    // The same fan-out with nothing in the innermost function: every copy
    // inlined is still a group in memory, 2^12 of them here.
    std::string text = "void f12() {}\n";
    // Built from the inside out as in the test above. Twelve levels of two calls reach f12 4096
    // times, and the copies on all levels together are 1 + 2 + 4 + ... + 4096 = 8191.
    for (int i = 11; i >= 0; --i) {
        text += "void f" + std::to_string(i) + "() { f" + std::to_string(i + 1) + "(); f" + std::to_string(i + 1) +
                "(); }\n";
    }
    text += "void main() { f0(); gl_FragColor = vec4(1.0); }";
    const tb::GlslRun run = Compile(LanguageFragment, text, BackEndEmitObjectCode);
    ASSERT_EQ(run.answer, 1) << run.info;
    const StreamSummary s = CheckTokenStream(run.code);
    ASSERT_EQ(s.error, "");
    // Empty bodies add few instructions, so a budget counted in instructions alone would hardly
    // move here. The test asks that the compile ends with a sound stream below the same limit.
    EXPECT_LT(s.records, 3u * kXlateInlineBudget);
}

TEST_F(XlateCompileTest, OptionsAndWhatAFailedCompileKeeps) {
    // Options 4 (the GL side's) writes no debug text at all.
    const tb::GlslRun quiet = Compile(LanguageFragment, "void main() { gl_FragColor = vec4(1.0); }", 4);
    EXPECT_EQ(quiet.answer, 1);
    EXPECT_EQ(quiet.debug, "");
    EXPECT_FALSE(quiet.code.empty());

    // One runner serves both compiles on purpose: what is tested is the state its compiler carries
    // from the good one to the failed one.
    tb::GlslShaderRunner runner(LanguageFragment, 4);
    const tb::GlslRun good = runner.compile("void main() { gl_FragColor = vec4(1.0); }", {});
    ASSERT_EQ(good.answer, 1);
    // The pointer is reached through the runner's handle and is not freed here. It is read again
    // after the second compile, so the test counts on the runner keeping the same compiler.
    BackEndCompiler* pCompiler = static_cast<CompilerHandleBase*>(runner.handle())->asCompiler();
    EXPECT_EQ(pCompiler->linkable(), 1u);
    // A failed translation (a shift) keeps the earlier code but is not linkable.
    const tb::GlslRun bad = runner.compile("uniform int i; void main() { gl_FragColor = vec4(float(i >> 1)); }", {});
    EXPECT_EQ(bad.answer, 0);
    EXPECT_EQ(pCompiler->linkable(), 0u);
    // Together with the check above: code being present does not mean that the last compile
    // succeeded; linkable tells that.
    EXPECT_EQ(bad.code, good.code);
    // A null root fails at once.
    EXPECT_EQ(pCompiler->compile(nullptr), 0);
}

// The compiler writes the object under the relative name vesk.o, so the test moves into an empty
// directory of its own and checks a refused write first, then a successful one.
TEST_F(XlateCompileTest, DebugObjectFileIsWrittenSafely) {
    // A writable array, because mkdtemp replaces the six X's in place.
    char dir[] = "/tmp/r7v-vesk-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(dir), 0);
    // A link planted under the name is not followed.
    ASSERT_EQ(symlink("/tmp/r7v-vesk-target-never", "vesk.o"), 0);
    const tb::GlslRun refused = Compile(LanguageFragment, "void main() { gl_FragColor = vec4(1.0); }",
                                        BackEndEmitObjectCode | BackEndWriteDebugObject);
    // The shader itself is valid, so the answer 0 comes from the file: failing to write it fails
    // the compile.
    EXPECT_EQ(refused.answer, 0);
    // The link's target does not exist, and opening the link for writing would have created it.
    // access must therefore still fail.
    EXPECT_NE(access("/tmp/r7v-vesk-target-never", F_OK), 0);
    // unlink removes the link itself, which frees the name for the second compile.
    ASSERT_EQ(unlink("vesk.o"), 0);
    const tb::GlslRun written = Compile(LanguageFragment, "void main() { gl_FragColor = vec4(1.0); }",
                                        BackEndEmitObjectCode | BackEndWriteDebugObject);
    EXPECT_EQ(written.answer, 1);
    struct stat st;
    ASSERT_EQ(stat("vesk.o", &st), 0);
    // Four bytes for each token word and nothing around them: a stream of 100 words makes a file
    // of 400 bytes.
    EXPECT_EQ(static_cast<size_t>(st.st_size), written.code.size() * 4);
    // The mask drops the file type bits of st_mode, leaving read and write for the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    unlink("vesk.o");
    // The working directory belongs to the whole process, so it is put back for the tests that
    // follow. rmdir takes only an empty directory, hence the unlink before it.
    ASSERT_EQ(chdir(cwd), 0);
    rmdir(dir);
}

TEST_F(XlateCompileTest, ProgramsKeepTheirMeaning) {
    struct Row {
        const char* what;
        const char* text;
        tb::GlslValues seeds;
        tb::GlslQuad expected;
    };
    // Some rows worked out: 7 / -2 is -3.5 and truncates to -3; 16777215 is 2^24 - 1, which a
    // 32-bit float still holds exactly. 49 / 49 must not come out just below 1, since truncation
    // would make it 0. With i = 1, v[1] becomes 5 and v[2] becomes 2. The loop calls step2 with a
    // = 0, 1, 2, which ends with a = 3 and b = 2.
    const Row rows[] = {
        {"integer division truncates toward zero",
         "uniform ivec4 a; uniform ivec4 b; void main() { gl_FragColor = vec4(a / b); }",
         {{"a", {{76, -76, 7, 16777215}}}, {"b", {{12, 12, -2, 3}}}},
         {6, -6, -3, 5592405}},
        {"exact quotients stay exact",
         "uniform ivec4 a; uniform ivec4 b; void main() { gl_FragColor = vec4(a / b); }",
         {{"a", {{49, 9, 1000000, -100}}}, {"b", {{49, 3, 1000, 10}}}},
         {1, 3, 1000, -10}},
        {"an integer divided by 0 gives 0",
         "uniform int a; uniform int b; void main() { gl_FragColor = vec4(float(a / b)); }",
         {{"a", {{5, 0, 0, 0}}}, {"b", {{0, 0, 0, 0}}}},
         {0, 0, 0, 0}},
        {"&& runs its right side only when the left is true",
         "uniform bool p; void main() { float n = 1.0; bool r = p && (++n > 0.0); gl_FragColor = vec4(n, float(r), 0.0, 1.0); }",
         {{"p", {{0, 0, 0, 0}}}},
         {1, 0, 0, 1}},
        {"&& with a true left side runs the right",
         "uniform bool p; void main() { float n = 1.0; bool r = p && (++n > 0.0); gl_FragColor = vec4(n, float(r), 0.0, 1.0); }",
         {{"p", {{1, 0, 0, 0}}}},
         {2, 1, 0, 1}},
        {"|| runs its right side only when the left is false",
         "uniform bool p; void main() { float n = 1.0; bool r = p || (++n > 5.0); gl_FragColor = vec4(n, float(r), 0.0, 1.0); }",
         {{"p", {{1, 0, 0, 0}}}},
         {1, 1, 0, 1}},
        {"?: runs only the chosen alternative",
         "uniform bool p; void main() { float n = 0.0; float m = 0.0; float r = p ? (n += 2.0) : (m += 3.0);"
         " gl_FragColor = vec4(n, m, r, 1.0); }",
         {{"p", {{0, 0, 0, 0}}}},
         {0, 3, 3, 1}},
        {"v[i] = x writes the component i names",
         "uniform int i; void main() { vec4 v = vec4(0.0); v[i] = 5.0; v[i + 1] += 2.0; gl_FragColor = v; }",
         {{"i", {{1, 0, 0, 0}}}},
         {0, 5, 2, 0}},
        {"bool of an int compares with 0",
         "uniform int i; uniform int j; void main() { gl_FragColor = vec4(bool(i), bool(j), 0.0, 1.0); }",
         {{"i", {{-3, 0, 0, 0}}}, {"j", {{0, 0, 0, 0}}}},
         {1, 0, 0, 1}},
        {"a call with out parameters inside a loop",
         "void step2(inout float a, out float b) { b = a; a += 1.0; }"
         "void main() { float a = 0.0; float b = 0.0; for (int k = 0; k < 3; k++) step2(a, b); gl_FragColor = vec4(a, b, 0.0, 1.0); }",
         {},
         {3, 2, 0, 1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const tb::GlslQuad q = Run(row.text, row.seeds);
        // Exact comparison is right here because the expected values are whole numbers that a
        // float represents exactly.
        for (int c = 0; c < 4; ++c) EXPECT_EQ(q[c], row.expected[c]) << c;
    }
}

TEST_F(XlateCompileTest, RefusedConstructsFailTheCompile) {
    // In order: the remainder, a shift assignment, the bitwise complement, a constant index past
    // the last component of a vec4 (0 to 3), and a rectangle sampler passed as a parameter. The
    // answer alone is checked, not the message.
    for (const char* text : {"uniform int i; void main() { gl_FragColor = vec4(float(i % 2)); }",
                             "uniform int i; void main() { int j = i; j <<= 1; gl_FragColor = vec4(float(j)); }",
                             "uniform int i; void main() { gl_FragColor = vec4(float(~i)); }",
                             "uniform vec4 v; void main() { gl_FragColor = vec4(v[4]); }",
                             // A rectangle lookup needs its sampler's number, which a parameter has not.
                             "#extension GL_ARB_texture_rectangle : enable\nuniform sampler2DRect r;"
                             "vec4 f(sampler2DRect s) { return texture2DRect(s, vec2(0.0)); }"
                             "void main() { gl_FragColor = f(r); }"}) {
        EXPECT_EQ(Compile(LanguageFragment, text, BackEndEmitObjectCode).answer, 0) << text;
    }
}

}  // namespace
}  // namespace glsl_xlate_test
