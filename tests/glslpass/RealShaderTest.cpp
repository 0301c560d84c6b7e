// The passes on real shaders: they keep what each shader computes (the
// compiler's own comparison of the runs before and after them finds no
// difference, and neither do the values read back) and make it smaller.
#include "PassTestSupport.h"
#include "testbed/glsl/RealShaders.h"

namespace glsl_pass_test {
namespace {

class RealShaderTest : public XlateTest {};

TEST_F(RealShaderTest, PassesKeepMeaningAndShrinkTheProgram) {
    struct Shader {
        const char* name;
        EShLanguage language;
        const char* text;
        bool simulable;  // the executor samples no textures
    };
    static const Shader kShaders[] = {
        {"lighting", LanguageVertex, glsl_api_test::kLightingVertexShader, true},
        {"skinning", LanguageVertex, glsl_api_test::kSkinningVertexShader, true},
        {"post-processing", LanguageFragment, glsl_api_test::kPostProcessFragmentShader, false},
    };
    for (const Shader& shader : kShaders) {
        SCOPED_TRACE(shader.name);
        tb::GlslShaderRunner lister(shader.language);
        ASSERT_EQ(lister.compile(shader.text, std::vector<tb::GlslValues>{}).answer, 1);
        const tb::GlslValues seeds = tb::PlainInputSeeds(lister.handle(), shader.language);
        tb::GlslShaderRunner runner(shader.language, kPassOptions | BackEndSimulate);
        for (const char* name : {"gl_Position", "gl_FrontColor", "gl_TexCoord", "gl_FragColor"}) runner.watch(name);
        const tb::GlslRun run = runner.compile(shader.text, {seeds});
        ASSERT_EQ(run.answer, 1) << run.info;
        const std::string comparison = Section(run.debug, "\nCOMPARING GLOBAL OUTPUTS\n\n", "");
        EXPECT_EQ(comparison.find("MISMATCH"), std::string::npos) << comparison;
        EXPECT_LT(run.instructionsAfter, run.instructionsBefore);
        if (!shader.simulable) {
            // Reported and left out; the compile succeeds all the same.
            EXPECT_EQ(comparison, "NOT SIMULABLE: nothing compared\n\n");
            continue;
        }
        EXPECT_NE(comparison.find(">> ok"), std::string::npos) << comparison;
        ASSERT_EQ(run.results.size(), 1u);
        ASSERT_EQ(run.resultsBefore.size(), 1u);
        EXPECT_FALSE(run.first().values.empty());
        EXPECT_EQ(run.first().values, run.resultsBefore[0].values);
    }
}

}  // namespace
}  // namespace glsl_pass_test
