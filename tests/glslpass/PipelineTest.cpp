// The pass pipeline as a whole: its dump titles and their order, what each
// option leaves out, the loop counts it writes back, a failing step, and the
// cyclic path report.
#include <algorithm>

#include "Common/ICD/GLSLCompiler/Tolvan/IrLoopBound.h"
#include "Common/ICD/GLSLCompiler/Tolvan/IrPasses.h"
#include "PassTestSupport.h"
#include "glslir/IrTestSupport.h"

namespace glsl_pass_test {
namespace {

class PipelineTest : public XlateTest {};

// The section titles of the debug log, in order.
std::vector<std::string> Titles(const std::string& debug) {
    static const char* const kTitles[] = {"\nTRACE\n\n",   "\nSSA\n\n",  "\nREF\n\n",    "\nDEAD\n\n",
                                          "\nUSELESS\n\n", "\nFOLD\n\n", "\nUNROLL\n\n", "\nCYCLIC PATH INFO\n\n"};
    std::vector<std::pair<size_t, std::string>> found;
    for (const char* pszTitle : kTitles) {
        for (size_t at = debug.find(pszTitle); at != std::string::npos; at = debug.find(pszTitle, at + 1)) {
            std::string name(pszTitle);
            name.erase(std::remove(name.begin(), name.end(), '\n'), name.end());
            found.emplace_back(at, name);
        }
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> out;
    for (const auto& f : found) out.push_back(f.second);
    return out;
}

TEST_F(PipelineTest, DumpTitlesInOrderWhateverTheOptions) {
    static const std::vector<std::string> kExpected = {"TRACE", "SSA",     "REF",  "DEAD",   "USELESS",         "DEAD",
                                                       "FOLD",  "USELESS", "DEAD", "UNROLL", "CYCLIC PATH INFO"};
    for (MUINT32 uiSkip :
         {0u, MUINT32(BackEndNoOptimize), MUINT32(BackEndNoUseless | BackEndNoFold | BackEndNoUnroll)}) {
        const tb::GlslRun run = Compile(LanguageFragment, "varying vec4 a;\nvoid main() { gl_FragColor = a * 2.0; }\n",
                                        kPassOptions | BackEndDumpPasses | uiSkip);
        ASSERT_EQ(run.answer, 1) << run.info;
        EXPECT_EQ(Titles(run.debug), kExpected) << uiSkip;
        // A unit without loops: the report is its title and one line break.
        EXPECT_NE(run.debug.find("\nCYCLIC PATH INFO\n\n\n"), std::string::npos);
    }
}

// One shader with work for every pass: an unread product (dead code), a
// sum copied into a global (useless code), an index computed from
// immediates (fold) and a counted loop (loop counts), kept a loop.
TEST_F(PipelineTest, OptionsLeaveOutTheirPasses) {
    static const char kShader[] =
        "varying vec4 a;\nvarying vec4 b;\nuniform vec4 cs[8];\nvec4 g;\n"
        "void main() {\n"
        "  vec4 unused = a * b;\n"
        "  vec4 t = a + b; g = t;\n"
        "  int k = 1 + 2;\n"
        "  vec4 s = cs[k];\n"
        "  for (int i = 0; i < 3; ++i) s += a;\n"
        "  gl_FragColor = s;\n"
        "}\n";
    struct Row {
        MUINT32 options;
        bool deadRemoved, moveMerged, folded;
        MINT32 count;
    };
    static const Row kRows[] = {
        {0, true, true, true, 3},
        {BackEndNoOptimize, false, false, false, 3},
        {BackEndNoUseless, true, false, true, 3},
        {BackEndNoFold, true, true, false, 3},
        {BackEndNoUnroll, true, true, true, -1},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.options);
        const tb::GlslRun run = Compile(LanguageFragment, kShader, kPassOptions | BackEndKeepLoops | row.options);
        ASSERT_EQ(run.answer, 1) << run.info;
        const std::string listing = FinalListing(run);
        EXPECT_EQ(listing.find("mul ") == std::string::npos, row.deadRemoved) << listing;
        EXPECT_EQ(listing.find("add VECTOR $r#") != std::string::npos, row.moveMerged) << listing;
        EXPECT_EQ(listing.find("[3 RANGE 0..7]") != std::string::npos, row.folded) << listing;
        ASSERT_EQ(run.loops.size(), 1u);
        EXPECT_EQ(run.loops.begin()->second.count, row.count);
    }
}

// Loop counts as the loop-count pass finds them, and the executor's runs of
// the same loops (kept loops, also those of few passes).
TEST_F(PipelineTest, LoopCounts) {
    struct Row {
        const char* what;
        const char* loop;  // adds to s
        MINT32 count;
        bool exact;
        MINT32 ran;  // iterations in the executor
    };
    static const Row kRows[] = {
        {"false on entry", "for (int i = 0; i < 0; ++i) s += c;", 0, true, 0},
        {"false after k iterations", "for (int i = 0; i < 7; ++i) s += c;", 7, true, 7},
        {"254 iterations", "for (int i = 0; i < 254; ++i) s += c;", 254, true, 254},
        {"more passes than the board's counter holds", "for (int i = 0; i < 300; ++i) s += c;", 300, true, 300},
        {"255 x 255 passes, the most that are counted", "for (int i = 0; i < 65025; ++i) s += c;", 65025, true, 65025},
        {"still running after 255 x 255: no bound", "for (int i = 0; i < 65026; ++i) s += c;", 255, false, 65026},
        {"counting down by two", "for (int i = 10; i > 0; i -= 2) s += c;", 5, true, 5},
        {"ended by a break that every pass reaches", "int i = 0; while (true) { s += c; if (++i >= 300) break; }", 300,
         true, 300},
        {"a break before the condition fails", "for (int i = 0; i < 600; ++i) { if (i == 400) break; s += c; }", 401,
         true, 401},
        {"a break that a continue may skip: no count",
         "int i = 0; while (true) { ++i; if (i < 10) continue; s += c; if (i >= 300) break; }", 255, false, 300},
        {"a break in an else arm: the condition alone",
         "for (int i = 0; i < 7; ++i) { if (c.x < 2.0) s += c; else break; }", 7, true, 1},
        {"bounded by the array it indexes", "for (int i = 0; i < 1000; ++i) s += cs[i];", 8, false, 1000},
        {"an index from -2 into the array through i + 2", "for (int j = -2; j < 1000; ++j) s += cs[j + 2];", 8, false,
         1002},
        {"a bound read from a uniform: passed over, no count", "for (int i = 0; i < n; ++i) s += c;", -1, false, 4},
        {"a for without a test, its step after the body: no bound",
         "for (int i = 0; ; i += 2) { if (i == 20) break; s += c; }", 255, false, 11},
        {"a for without a test, its step in the body", "int i = 0; for (;;) { s += c; if (++i >= 300) break; }", 300,
         true, 300},
        {"a while, its step in the body", "int i = 0; while (i < 100) { i++; s += c; }", 100, true, 100},
        {"a do-while, its step in the body", "int i = 0; do { s += c; ++i; } while (i < 40);", 40, true, 40},
        {"a while, its step after a selection in the body", "int i = 0; while (i < 50) { if (c.x < 2.0) s += c; i++; }",
         50, true, 50},
        {"a while, its step under a selection: no count",
         "int i = 0; while (i < 20) { if (c.x < 2.0) i += 2; else i++; s += c; }", -1, false, 20},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.what);
        tb::GlslShaderRunner runner(LanguageFragment, kPassOptions | BackEndKeepLoops);
        runner.seed("n", {{4, 4, 4, 4}});
        const tb::GlslRun run = runner.compile(std::string("uniform vec4 c;\nuniform vec4 cs[8];\nuniform int n;\n"
                                                           "void main() {\n  vec4 s = vec4(0.0);\n  ") +
                                               row.loop + "\n  gl_FragColor = s;\n}\n");
        ASSERT_EQ(run.answer, 1) << run.info;
        ASSERT_EQ(run.loops.size(), 1u);
        const tb::GlslLoopInfo& loop = run.loops.begin()->second;
        EXPECT_EQ(loop.count, row.count);
        EXPECT_EQ(loop.exact, row.exact);
        ASSERT_EQ(run.first().loopRuns.size(), 1u);
        EXPECT_EQ(static_cast<MINT32>(run.first().loopRuns[0].second), row.ran);
    }
}

// A loop tested against a uniform keeps its shape: the count its start,
// step and comparison give for the uniform's value is what the executor
// runs. Tests the shape does not describe keep none.
TEST_F(PipelineTest, UniformBoundsKeepTheLoopsShape) {
    struct Row {
        const char* loop;  // adds to s; n is 4, m is -3
        MUINT32 compare;   // IrBoundNone: no shape
        MINT32 ran;
    };
    static const Row kRows[] = {
        {"for (int i = 0; i < n; ++i) s += c;", IrBoundLess, 4},
        {"for (int i = 0; i <= n; ++i) s += c;", IrBoundLessEqual, 5},
        {"for (int i = 0; n > i; ++i) s += c;", IrBoundLess, 4},
        {"for (int i = 1; i < n; i += 2) s += c;", IrBoundLess, 2},
        {"for (int i = 9; i >= n; i -= 2) s += c;", IrBoundGreaterEqual, 3},
        {"for (int i = 2; i > m; --i) s += c;", IrBoundGreater, 5},
        {"for (int i = 0; i < m; ++i) s += c;", IrBoundLess, 0},
        {"int i; for (i = 0; i < n; i++) s += c;", IrBoundLess, 4},
        {"int i = 0; while (i < n) { s += c; i++; }", IrBoundLess, 4},
        // The uniform plus or minus a literal: the start moves by it.
        {"for (int i = 0; i < n + 1; ++i) s += c;", IrBoundLess, 5},
        {"for (int i = 0; i <= n - 2; ++i) s += c;", IrBoundLessEqual, 3},
        {"for (int i = 0; 3 + n > i; i += 2) s += c;", IrBoundLess, 4},
        {"for (int i = 6; i > m - 1; --i) s += c;", IrBoundGreater, 10},
        // The uniform scaled by a literal, and then moved by one.
        {"for (int i = 0; i < n * 2; ++i) s += c;", IrBoundLess, 8},
        {"for (int i = 0; i < 3 * n - 1; ++i) s += c;", IrBoundLess, 11},
        {"for (int i = 0; i >= m * 2; --i) s += c;", IrBoundGreaterEqual, 7},
        {"for (int i = 0; i < (n + 2) * 2; ++i) s += c;", IrBoundLess, 12},
        // The int quotient of the uniform, plus a literal, by a literal,
        // scaled and moved: 9 / 3 * 2 - 1, -(4 / 3), 17 / 4.
        {"for (int i = 0; i < n / 2; ++i) s += c;", IrBoundLess, 2},
        {"for (int i = 0; i < (n + 5) / 3 * 2 - 1; ++i) s += c;", IrBoundLess, 5},
        {"for (int i = 5; i >= -1 * (n / 3); --i) s += c;", IrBoundGreaterEqual, 7},
        {"for (int i = 0; i < (n + 13) / 4; ++i) s += c;", IrBoundLess, 4},
        // The uniform times itself, scaled before a division, divided
        // twice or by a negative literal, a counter the body also writes,
        // a step read from a uniform: no shape.
        {"for (int i = 0; i < n * n; ++i) s += c;", IrBoundNone, 16},
        {"for (int i = 0; i < n * 3 / 2; ++i) s += c;", IrBoundNone, 6},
        {"for (int i = 0; i < n / 2 / 2; ++i) s += c;", IrBoundNone, 1},
        {"for (int i = 0; i < m / -1; ++i) s += c;", IrBoundNone, 3},
        {"for (int i = 0; i < n; ++i) { s += c; if (c.x > 0.5) i++; }", IrBoundNone, 2},
        {"for (int i = 0; i < 10; i += n) s += c;", IrBoundNone, 3},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.loop);
        tb::GlslShaderRunner runner(LanguageFragment, kPassOptions);
        runner.seed("n", {{4, 4, 4, 4}});
        runner.seed("m", {{-3, -3, -3, -3}});
        runner.seed("c", {{1, 1, 1, 1}});
        const tb::GlslRun run = runner.compile(std::string("uniform vec4 c;\nuniform int n;\nuniform int m;\n"
                                                           "void main() {\n  vec4 s = vec4(0.0);\n  ") +
                                               row.loop + "\n  gl_FragColor = s;\n}\n");
        ASSERT_EQ(run.answer, 1) << run.info;
        ASSERT_EQ(run.loops.size(), 1u);
        const tb::GlslLoopInfo& loop = run.loops.begin()->second;
        ASSERT_EQ(run.first().loopRuns.size(), 1u);
        EXPECT_EQ(static_cast<MINT32>(run.first().loopRuns[0].second), row.ran);
        EXPECT_EQ(loop.boundCompare, row.compare) << run.debug;
        if (row.compare == IrBoundNone) continue;
        EXPECT_EQ(loop.count, -1);
        EXPECT_NE(loop.boundRegister, 0u);
        const MINT32 value = std::string(row.loop).find(" m") != std::string::npos ? -3 : 4;
        // The dividends of these rows are non-negative: the quotient
        // rounds down.
        if (loop.boundDivisor != 1) {
            ASSERT_GE(value + loop.boundAdded, 0);
        }
        const MINT32 bound = (value + loop.boundAdded) / loop.boundDivisor * loop.boundScale;
        // The start the shape records takes the literal the bound adds.
        EXPECT_EQ(
            static_cast<MINT32>(IrLoopBoundPasses(loop.boundStart, loop.boundStep, loop.boundCompare, bound, 65025)),
            row.ran)
            << "start " << loop.boundStart << " step " << loop.boundStep << " scale " << loop.boundScale << " divisor "
            << loop.boundDivisor << " added " << loop.boundAdded;
    }
}

TEST(CyclicPathReport, OneLinePerValueInIndexOrder) {
    GlobalAllocator::Acquire();
    ASSERT_TRUE(InitProcess());
    ASSERT_TRUE(InitThread());
    GetThreadMemoryPool()->push();
    {
        TInfoSink sink;
        CyclicPathInfo paths(GetThreadMemoryPool());
        WriteCyclicPathReport(sink, paths);
        EXPECT_EQ(sink.debug.getText(), "\nCYCLIC PATH INFO\n\n\n");
        sink.debug.erase();
        CyclicPathNameSet* pSet = MNew<CyclicPathNameSet>(GetThreadMemoryPool());
        ASSERT_NE(pSet, nullptr);
        ASSERT_NE(pSet->names.findOrInsert(5, 2), nullptr);
        ASSERT_NE(pSet->names.findOrInsert(3, 1), nullptr);
        ASSERT_NE(paths.paths.findOrInsert(12, pSet), nullptr);
        ASSERT_NE(paths.paths.findOrInsert(7, nullptr), nullptr);
        WriteCyclicPathReport(sink, paths);
        EXPECT_EQ(sink.debug.getText(),
                  "\nCYCLIC PATH INFO\n\nOffset = 7 : Names =\nOffset = 12 : Names = (3, 1), (5, 2)\n\n");
    }
    GetThreadMemoryPool()->pop();
    GlobalAllocator::Release();
}

// The pipeline over hand-built IR.
class PipelineOnIrTest : public IrTest {
protected:
    // Runs the pipeline over the builder's root group; its result.
    MBOOL run(BackEndCompiler& compiler) {
        compiler.program = builder->program;
        IrWalkContext ctx(&compiler.ownInfoSink);
        prepare(ctx, IrWalkBuildGroupNodes);
        if (!builder->root->visit(ctx)) return 0;
        compiler.groupNodeHead = ctx.nodeHead;
        compiler.groupNodeTail = ctx.nodeTail;
        const MBOOL bResult = compiler.runPassPipeline();
        compiler.program = nullptr;
        return bResult;
    }
};

TEST_F(PipelineOnIrTest, AFailingStepEndsThePipelineAndEmptiesTheList) {
    // A loop whose condition is a boolean constant cannot be counted.
    const IrOperand one = builder->floatConstant({1.0f});
    builder->emit(IrOpMov, tb::IrTemp(10), {one});
    builder->beginLoop(tb::IrScalar(IrRegConstBool, 20));
    builder->emit(IrOpAdd, tb::IrTemp(10), {tb::IrTemp(10), one});
    builder->end();
    builder->emit(IrOpMov, tb::IrReg(IrRegOutput, 30), {tb::IrTemp(10)});
    BackEndCompiler* pCompiler = MNew<BackEndCompiler>(LanguageFragment, BackEndDumpPasses | BackEndNoOptimize);
    ASSERT_NE(pCompiler, nullptr);
    EXPECT_EQ(run(*pCompiler), 0);
    const std::string debug = pCompiler->ownInfoSink.debug.getText();
    const size_t uiUnroll = debug.rfind("\nUNROLL\n\n");
    ASSERT_NE(uiUnroll, std::string::npos) << debug;
    EXPECT_EQ(debug.find("CYCLIC PATH INFO"), std::string::npos) << "nothing after the failing step";
    EXPECT_EQ(pCompiler->groupNodeHead, nullptr);
    EXPECT_EQ(pCompiler->groupNodeTail, nullptr);
    EXPECT_EQ(pCompiler->ssaVersions, nullptr);
    EXPECT_EQ(pCompiler->cyclicPaths, nullptr);
    pCompiler->releasePassState();  // nothing left to release
    delete pCompiler;
}

// A sampler handed through a move of one component: a read of that
// component is forwarded to the sampler, a read that mixes it with
// components the move does not write fails the run.
TEST_F(PipelineOnIrTest, SamplerReadsThroughAPartialMove) {
    struct Row {
        MUINT32 swizzle;
        MBOOL result;
    };
    static const Row kRows[] = {{tb::IrSwizzle(0, 0, 0, 0), 1}, {tb::IrSwizzle(0, 1, 1, 1), 0}};
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.swizzle);
        delete builder;
        builder = new tb::GlslIrBuilder();
        ASSERT_TRUE(builder->ok());
        const IrOperand coordinates = builder->floatConstant({0.5f, 0.5f});
        builder->emit(IrOpMov, tb::IrTemp(10, IrMaskX), {tb::IrScalar(IrRegSampler, 5)});
        IrOperand sampler = tb::IrTemp(10, IrMaskXYZW, row.swizzle);
        IrInstruction* pTexld = builder->emit(IrOpTexld, tb::IrReg(IrRegOutput, 30), {coordinates, sampler});
        BackEndCompiler* pCompiler = MNew<BackEndCompiler>(LanguageFragment, BackEndNoOptimize);
        ASSERT_NE(pCompiler, nullptr);
        EXPECT_EQ(run(*pCompiler), row.result);
        // Written back: the instruction names the sampler register itself.
        if (row.result) {
            EXPECT_EQ(pTexld->src[1].registerKind, MUINT32(IrRegSampler));
        }
        delete pCompiler;
    }
}

}  // namespace
}  // namespace glsl_pass_test
