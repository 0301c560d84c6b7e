// The piglit ARB assembler corpus and the programs of piglit's ARB execution
// tests: accepted texts translate with an empty log into GLSL that our
// compiler accepts; rejected texts fail with an ERROR line and a position.
#include <set>

#include "Common/ICD/GLSLCompiler/Include/ShaderLang.h"
#include "testbed/glsl/ArbCorpus.h"
#include "tests/arb/ArbTestSupport.h"

using namespace arbtest;

namespace {

// Files marked "# FAIL" that this translator accepts by design.
const std::set<std::string> kAcceptedByDesign = {
    "ARBvp1.0/arl-03.txt",     // ARL reads .x of a vector source without a suffix
    "ARBvp1.0/param-05.txt",   // a declared size of 0 means the list gives the size
    "ARBvp1.0/param-08.txt",   // one parameter twice in a relative array binds both elements
    "ARBvp1.0/attrib-03.txt",  // gl_Normal and vertex_attrib_2 are separate GLSL inputs
    "ARBvp1.0/attrib-04.txt",
};

class ArbCorpusTest : public ArbTest {
protected:
    void SetUp() override {
        ArbTest::SetUp();
        ASSERT_TRUE(ShBuildBuiltInTables());
        ASSERT_TRUE(ShStartup());
    }
    // Our compiler's verdict on the joined lines, with its log on failure.
    static std::string CompileErrors(const Translation& t, bool vertex) {
        ShHandle h = ShCreateCompiler(vertex ? LanguageVertex : LanguageFragment, 4);
        const std::string source = t.Source();
        const char* strings[] = {source.c_str()};
        const MINT32 ok = ShCompileShader(h, strings, 1, 0, &kDefaultBuiltInResource, 0);
        std::string log = ok == 1 ? "" : ShGetInfoLogText(h);
        ShDeleteHandle(h);
        return log;
    }
};

TEST_F(ArbCorpusTest, AssemblerCorpus) {
    const std::vector<CorpusFile> corpus = AssemblerCorpus();
    ASSERT_GT(corpus.size(), 250u) << "piglit's ARB assembler corpus is missing (make deps installs piglit)";
    int accepted = 0;
    for (const CorpusFile& f : corpus) {
        SCOPED_TRACE(f.name);
        const Translation t = Translate(f.vertex ? Lang::Vertex : Lang::Fragment, f.text);
        if (!f.expectFail || kAcceptedByDesign.count(f.name) != 0) {
            EXPECT_EQ(t.result, ArbTranslated) << t.log;
            EXPECT_EQ(t.log, "");
            EXPECT_EQ(t.position, -1);
            EXPECT_EQ(CompileErrors(t, f.vertex), "") << t.Listing();
            ++accepted;
        } else {
            EXPECT_NE(t.result, ArbTranslated) << t.Listing();
            EXPECT_NE(t.log.find("ERROR: (line "), std::string::npos) << t.log;
            EXPECT_GE(t.position, 0);
        }
    }
    EXPECT_EQ(accepted, 61 + 5);
}

// Execution-test programs that this translator refuses, with the reason.
const std::set<std::string> kRefusedExecutionPrograms = {
    // program.local[0..1020]: the program state allows 512 local parameters.
    "arb_vertex_program/big-param.shader_test",
};

TEST_F(ArbCorpusTest, ExecutionTestPrograms) {
    const std::vector<ExecutionProgram> programs = ExecutionPrograms();
    ASSERT_GT(programs.size(), 80u);
    for (const ExecutionProgram& p : programs) {
        SCOPED_TRACE(p.file);
        const Translation t = Translate(p.vertex ? Lang::Vertex : Lang::Fragment, p.text);
        if (kRefusedExecutionPrograms.count(p.file) != 0) {
            EXPECT_EQ(t.result, ArbErrorsReported);
            EXPECT_NE(t.log.find("invalid array index"), std::string::npos) << t.log;
            continue;
        }
        ASSERT_EQ(t.result, ArbTranslated) << t.log;
        EXPECT_EQ(CompileErrors(t, p.vertex), "") << t.Listing();
    }
}

}  // namespace
