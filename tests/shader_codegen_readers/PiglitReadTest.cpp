// The object code of every shader of piglit's GLSL 1.10 execution tests that
// our compiler accepts reads into the code generator's block tree. Files run
// in shards that CTest runs side by side.

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "PipelineCheck.h"
#include "ReaderKit.h"
#include "glslxlate/XlateTestSupport.h"
#include "testbed/glsl/GlslShaderRunner.h"
#include "testbed/glsl/PiglitHarness.h"

namespace readertest {
namespace {

constexpr int kShards = 16;

// Shaders that read but do not compile: their pass form would outgrow the
// 16-bit record indices of the passes (the store then takes its other road).
const std::set<std::string> kTooLargeToCompile = {
    "execution/glsl-fs-inline-explosion.shader_test (fragment shader)",
    "execution/glsl-vs-inline-explosion.shader_test (vertex shader)",
};

// The text of a section ("[vertex shader]") of a shader_test file, or "".
std::string Section(const std::string& text, const std::string& name) {
    const std::string header = "[" + name + "]\n";
    const size_t start = text.find(header);
    if (start == std::string::npos) return "";
    const size_t body = start + header.size();
    size_t end = text.find("\n[", body);
    return text.substr(body, end == std::string::npos ? std::string::npos : end + 1 - body);
}

class PiglitRead : public glsl_xlate_test::CompilerSetUp<::testing::TestWithParam<int>> {};

// Every shader read is compiled through the pass pipeline, checked after
// every pass.
TEST_P(PiglitRead, AcceptedShadersReadAndCompile) {
    pipelinecheck::EmissionScope emission(pipelinecheck::AcceptingEmission);
    std::vector<std::string> files;
    for (const std::string& dir : tb::PiglitGlsl110Directories())
        for (const std::string& f : tb::PiglitFilesBelow(dir)) files.push_back(f);
    if (files.empty()) GTEST_SKIP() << "piglit is not installed";
    int compiled = 0;
    std::vector<std::string> refused;
    for (size_t k = static_cast<size_t>(GetParam()); k < files.size(); k += kShards) {
        std::ifstream in(files[k]);
        std::stringstream ss;
        ss << in.rdbuf();
        const std::string text = ss.str();
        const struct {
            const char* section;
            EShLanguage language;
        } stages[] = {{"vertex shader", LanguageVertex}, {"fragment shader", LanguageFragment}};
        for (const auto& stage : stages) {
            const std::string source = Section(text, stage.section);
            if (source.empty()) continue;
            tb::GlslShaderRunner runner(stage.language);
            const tb::GlslRun run = runner.compile(source);
            if (run.answer != 1 || run.code.size() < 2) continue;
            ++compiled;
            CodeGenContext* ctx = MNew<CodeGenContext>();
            ASSERT_NE(ctx, nullptr);
            TextureUnitKeyTable keys{};
            const PixelInputSettings settings{1, ~0ull};
            const bool read = ctx->ReadTokenStream(static_cast<MUINT32>(run.code.size()), run.code.data(), &settings,
                                                   &keys, nullptr, nullptr) != 0 &&
                              ctx->BlockDepth() == 0;
            const std::string dir = files[k].substr(0, files[k].rfind('/'));
            const std::string name = files[k].substr(dir.rfind('/') + 1) + " (" + stage.section + ")";
            if (!read) refused.push_back(name + ": the reader refuses it");
            if (read) {
                pipelinecheck::PipelineChecker checker;
                ctx->m_pPassWatch = &checker;
                const MUINT32 r = ctx->Compile();
                if (kTooLargeToCompile.count(name) != 0) {
                    if (r != 3) refused.push_back(name + ": compiled, but a refusal was expected");
                } else {
                    if (r != 0) refused.push_back(name + ": compile answered " + std::to_string(r));
                    for (const std::string& f : checker.failures) refused.push_back(name + ": " + f);
                }
            }
            MDelete(ctx);
        }
    }
    EXPECT_GT(compiled, 0);
    for (const std::string& f : refused) ADD_FAILURE() << "unexpected: " << f;
}

INSTANTIATE_TEST_SUITE_P(Shards, PiglitRead, ::testing::Range(0, kShards));

}  // namespace
}  // namespace readertest
