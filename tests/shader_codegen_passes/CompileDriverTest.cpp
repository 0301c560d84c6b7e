// The compile: GLSL object code read into the block tree, walked, run through
// the fixed pass pipeline (checked after every step) and handed to the
// emission; the road taken by the region count and the restart flag; what
// a failed compile leaves.

#include <algorithm>
#include <string>

#include "tests/shader_codegen_readers/PipelineCheck.h"
#include "tests/shader_codegen_readers/ReaderKit.h"
#include "testbed/glsl/RealShaders.h"
#include "glslxlate/XlateTestSupport.h"
#include "shader/hw/HwProgram.h"
#include "testbed/glsl/GlslShaderRunner.h"

namespace readertest {
namespace {

using pipelinecheck::EmissionScope;
using pipelinecheck::PipelineChecker;

bool Took(const PipelineChecker& c, const char* step) {
    return std::find(c.steps.begin(), c.steps.end(), std::string(step)) != c.steps.end();
}

class CompileDriver : public glsl_xlate_test::CompilerSetUp<::testing::Test> {
protected:
    // Reads the source's object code into a new context.
    CodeGenContext* Read(EShLanguage language, const char* source) {
        tb::GlslShaderRunner runner(language);
        const tb::GlslRun run = runner.compile(source);
        EXPECT_EQ(run.answer, 1) << run.info;
        if (run.answer != 1) return nullptr;
        CodeGenContext* ctx = MNew<CodeGenContext>();
        TextureUnitKeyTable keys{};
        const PixelInputSettings settings{1, ~0ull};
        EXPECT_TRUE(ctx->ReadTokenStream(static_cast<MUINT32>(run.code.size()), run.code.data(), &settings, &keys,
                                         nullptr, nullptr));
        return ctx;
    }
    // Compiles with the checker watching; the result comes back.
    MUINT32 Compile(CodeGenContext* ctx, PipelineChecker& checker) {
        ctx->m_pPassWatch = &checker;
        const MUINT32 r = ctx->Compile();
        ctx->m_pPassWatch = nullptr;
        for (const std::string& f : checker.failures) ADD_FAILURE() << f;
        return r;
    }
};

constexpr const char* kStraight =
    "varying vec4 v; uniform vec4 u; void main() { gl_FragColor = v * u + vec4(dot(v.xyz, u.xyz)); }";
constexpr const char* kLoop =
    "uniform int n; varying vec4 v; void main() { vec4 s = vec4(0.0);"
    " for (int i = 0; i < n; ++i) s += v * float(i); gl_FragColor = s; }";

TEST_F(CompileDriver, OneRegionTakesTheGroupRoad) {
    EmissionScope emission(pipelinecheck::AcceptingEmission);
    CodeGenContext* ctx = Read(LanguageFragment, kStraight);
    ASSERT_NE(ctx, nullptr);
    const MUINT32 blocksBefore = ctx->m_blockList.Size();
    PipelineChecker checker;
    EXPECT_EQ(Compile(ctx, checker), 0u);
    for (const char* step : {"GroupByTree", "LinkGroupDependencies", "RankGroups", "MergeRootGroups", "ScheduleGroups",
                             "FlattenGroups", "ComputeKindOneDependencies", "EmitProgram"})
        EXPECT_TRUE(Took(checker, step)) << step;
    EXPECT_FALSE(Took(checker, "GroupRegionsByTree"));
    // The fresh block of the output moves stays on the block list.
    EXPECT_EQ(ctx->m_blockList.Size(), blocksBefore + 1);
    // The walk saw the colour output written (both lanes of both halves).
    EXPECT_NE(ctx->m_auiOutputMasks[0] | ctx->m_auiOutputMasks[1], 0u);
    EXPECT_GT(checker.instructionsAfter, 0u);
    EXPECT_LE(checker.instructionsAfter, checker.instructionsBefore);
    MDelete(ctx);
}

TEST_F(CompileDriver, BlocksTakeTheRegionRoad) {
    EmissionScope emission(pipelinecheck::AcceptingEmission);
    CodeGenContext* ctx = Read(LanguageFragment, kLoop);
    ASSERT_NE(ctx, nullptr);
    PipelineChecker checker;
    EXPECT_EQ(Compile(ctx, checker), 0u);
    EXPECT_TRUE(Took(checker, "GroupRegionsByTree"));
    EXPECT_FALSE(Took(checker, "GroupByTree"));
    EXPECT_FALSE(Took(checker, "ScheduleGroups"));
    MDelete(ctx);
}

// An emission that writes one program and then fails as the register
// assignment would.
MUINT32 FailingEmission(CodeGenContext&, PassContext&, CgVector<HwProgram*>& programs, MUINT32) {
    HwProgram* p = HwProgram::Create();
    if (p != nullptr && !programs.PushBack(p)) HwProgram::Destroy(p);
    return 5;
}

TEST_F(CompileDriver, FailuresLeaveNoPrograms) {
    {
        // No emission built: the store falls back.
        EmissionScope emission(nullptr);
        CodeGenContext* ctx = Read(LanguageFragment, kStraight);
        ASSERT_NE(ctx, nullptr);
        EXPECT_EQ(ctx->Compile(), 3u);
        EXPECT_EQ(ctx->m_vSubPrograms.Size(), 0u);
        MDelete(ctx);
    }
    {
        // A failure after emission has begun is passed on; the programs go.
        EmissionScope emission(FailingEmission);
        CodeGenContext* ctx = Read(LanguageFragment, kStraight);
        ASSERT_NE(ctx, nullptr);
        EXPECT_EQ(ctx->Compile(), 5u);
        EXPECT_EQ(ctx->m_vSubPrograms.Size(), 0u);
        MDelete(ctx);
    }
    {
        // A context that failed while reading fails the walk.
        EmissionScope emission(pipelinecheck::AcceptingEmission);
        CodeGenContext* ctx = Read(LanguageFragment, kStraight);
        ASSERT_NE(ctx, nullptr);
        ctx->MarkFailed();
        EXPECT_EQ(ctx->Compile(), 3u);
        MDelete(ctx);
    }
}

TEST_F(CompileDriver, RealShadersCompileThroughThePasses) {
    EmissionScope emission(pipelinecheck::AcceptingEmission);
    const struct {
        EShLanguage language;
        const char* what;
        const char* source;
    } shaders[] = {
        {LanguageVertex, "lighting", glsl_api_test::kLightingVertexShader},
        {LanguageVertex, "skinning", glsl_api_test::kSkinningVertexShader},
        {LanguageFragment, "post-processing", glsl_api_test::kPostProcessFragmentShader},
    };
    for (const auto& s : shaders) {
        SCOPED_TRACE(s.what);
        CodeGenContext* ctx = Read(s.language, s.source);
        ASSERT_NE(ctx, nullptr);
        PipelineChecker checker;
        EXPECT_EQ(Compile(ctx, checker), 0u);
        EXPECT_GT(checker.instructionsAfter, 0u);
        MDelete(ctx);
    }
}

}  // namespace
}  // namespace readertest
