// Piglit's ARB program execution tests through the translator, the GLSL
// compiler and the IR executor: each file's programs translated to GLSL,
// its parameters, constants and the GL state given to the uniforms of the
// same names, and its probes compared within piglit's tolerance. Every file
// that Mesa passes drawing the same programs passes here too, or is left out
// with its reason. One line per file: both results, or why it is left out.
#include <stdio.h>

#include <set>

#include "Common/ICD/GLSLCompiler/Include/ShaderLang.h"
#include "testbed/glsl/ArbCorpus.h"
#include "tests/arb/ArbMesaDraw.h"
#include "tests/arb/ArbTestSupport.h"
#include "testbed/glsl/PiglitHarness.h"

namespace {

using namespace arbtest;
using arbtest::MesaOutcome;

class ArbExecutionTest : public ArbTest {
protected:
    void SetUp() override {
        ArbTest::SetUp();
        ASSERT_TRUE(ShBuildBuiltInTables());
        ASSERT_TRUE(ShStartup());
    }
};

std::vector<std::string> ExecutionFiles() {
    std::vector<std::string> files;
    for (const char* dir : {"arb_vertex_program", "arb_fragment_program", "arb_fragment_program_shadow"}) {
        const std::vector<std::string> below = tb::PiglitFilesBelow(std::string(kPiglitTests) + "/tests/spec/" + dir);
        files.insert(files.end(), below.begin(), below.end());
    }
    return files;
}

// Files refused by design, with the reason.
const std::set<std::string> kRefused = {
    // program.env[0..1020]: the program state allows 512 parameters of a kind.
    "arb_vertex_program/big-param.shader_test",
};

const char* MesaOutcomeName(MesaOutcome o) {
    return o == MesaOutcome::Pass ? "PASS" : o == MesaOutcome::Fail ? "FAIL" : "UNSUPPORTED";
}

TEST_F(ArbExecutionTest, ExecutionTestsPassWhereMesaPasses) {
    const std::vector<std::string> files = ExecutionFiles();
    ASSERT_GT(files.size(), 60u);
    MesaArbDrawer mesa;
    ASSERT_TRUE(mesa.ready);
    int counts[3] = {0, 0, 0};
    int mesaPassed = 0;
    for (const std::string& path : files) {
        const std::string name = path.substr(path.find("/spec/") + 6);
        const std::string text = corpus_detail::ReadFile(path);
        tb::PiglitOptions options;
        options.simulate = true;
        options.probeStride = 5;  // the rectangles drawn span dozens of pixels each way
        const tb::PiglitResult r = tb::RunPiglitShaderTest(text, options);
        std::string mesaWhy;
        const MesaOutcome m =
            r.outcome == tb::PiglitOutcome::Skip ? MesaOutcome::Unsupported : mesa.run(text, &mesaWhy);
        printf("%s %s%s%s (Mesa: %s%s%s)\n", tb::PiglitOutcomeName(r.outcome), name.c_str(),
               r.reason.empty() ? "" : ": ", r.reason.c_str(), MesaOutcomeName(m), mesaWhy.empty() ? "" : ", ",
               mesaWhy.c_str());
        ++counts[static_cast<int>(r.outcome)];
        mesaPassed += m == MesaOutcome::Pass;
        for (const std::string& line : r.mismatches) ADD_FAILURE() << name << ": " << line;
        if (kRefused.count(name) != 0) {
            EXPECT_EQ(r.outcome, tb::PiglitOutcome::Fail) << name;
            continue;
        }
        if (m == MesaOutcome::Pass) {
            EXPECT_EQ(r.outcome, tb::PiglitOutcome::Pass) << name << ": " << r.reason;
        }
    }
    printf("piglit ARB program execution: %d passed, %d failed, %d left out; Mesa passed %d of those run\n", counts[0],
           counts[1], counts[2], mesaPassed);
    EXPECT_GE(counts[0], 70);
}

}  // namespace
