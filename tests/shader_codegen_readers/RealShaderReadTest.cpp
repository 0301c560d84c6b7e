// The object code of real GLSL shaders, as the back end writes it, read into
// the block tree: every record converts, every block opened is closed, and
// the read program's tree holds the main program.

#include <string>

#include "ReaderKit.h"
#include "testbed/glsl/RealShaders.h"
#include "glslxlate/XlateTestSupport.h"
#include "testbed/glsl/GlslShaderRunner.h"

namespace readertest {
namespace {

// Runs GLSL sources through the compiler and the token reader, and checks the state the reader
// leaves in a new context. CompileAndRead does all the work for one shader; the two tests only
// feed it sources, first three larger shaders and then a table of small ones. Nothing is shared
// between shaders but the fixture's set-up, as runner, context, keys and settings are made anew in
// each call. The reading is the end of the road here: Compile is not called on the context.
class RealShaderRead : public glsl_xlate_test::CompilerSetUp<::testing::Test> {
protected:
    // Compiles the source and reads its object code; the count of nodes in
    // the main program's block comes back.
    void CompileAndRead(EShLanguage language, const char* source, const char* what) {
        tb::GlslShaderRunner runner(language);
        const tb::GlslRun run = runner.compile(source);
        // A fatal assertion leaves only this helper, so the calling test goes on with its next
        // shader; the label streamed into the message tells which one failed.
        ASSERT_EQ(run.answer, 1) << what << "\n" << run.info;
        ASSERT_GT(run.code.size(), 1u) << what;
        CodeGenContext* ctx = MNew<CodeGenContext>();
        ASSERT_NE(ctx, nullptr);
        TextureUnitKeyTable keys{};
        PixelInputSettings settings{1, ~0ull};
        const MBOOL ok = ctx->ReadTokenStream(static_cast<MUINT32>(run.code.size()), run.code.data(), &settings, &keys,
                                              nullptr, nullptr);
        EXPECT_TRUE(ok) << what;
        EXPECT_FALSE(ctx->HasFailed()) << what;
        // A depth of 0 means that each block the records opened was closed again by the end of the
        // stream.
        EXPECT_EQ(ctx->BlockDepth(), 0u) << what;
        // Functions are looked up by label, and the main program has label 0.
        const CodeGenBlock* main = ctx->m_functions.Find(0);
        ASSERT_NE(main, nullptr) << what;
        // At least three nodes are wanted, so a main block that exists but stayed almost empty
        // fails.
        EXPECT_GT(main->ChildCount(), 2) << what;
        EXPECT_EQ(ctx->m_iProgramKind, language == LanguageVertex ? 1 : 0) << what;
        // Every temporary of the object code was given its own range.
        if (const CgTempRecord* counter = ctx->m_mTemporaries.Find(0)) {
            // The record under key 0 is read as a counter, and may reach 0x4000 itself but not
            // pass it. A program without that record skips the check.
            EXPECT_LE(counter->m_uiFirstIndex, 0x4000u) << what;
        }
        MDelete(ctx);
    }
};

TEST_F(RealShaderRead, RealShadersReadIntoTheBlockTree) {
    CompileAndRead(LanguageVertex, glsl_api_test::kLightingVertexShader, "lighting");
    CompileAndRead(LanguageVertex, glsl_api_test::kSkinningVertexShader, "skinning");
    CompileAndRead(LanguageFragment, glsl_api_test::kPostProcessFragmentShader, "post-processing");
}

TEST_F(RealShaderRead, SmallShadersOfEveryConstruct) {
    struct Row {
        EShLanguage language;
        const char* what;
        const char* source;
    };
    // The conditions test varyings or a uniform, and the array index comes from an attribute. None
    // of these is known while compiling, so the branches, the break, the discard and the indexed
    // access cannot be folded into constants.
    const Row rows[] = {
        {LanguageFragment, "arithmetic",
         "varying vec4 v; uniform vec4 u; void main() { gl_FragColor = v * u + vec4(dot(v.xyz, u.xyz)); }"},
        {LanguageFragment, "conditional",
         "varying vec4 v; void main() { vec4 c = v; if (v.x > 0.5) c = v.yxzw; else c.x = 1.0; gl_FragColor = c; }"},
        {LanguageFragment, "loop with break",
         "uniform int n; varying vec4 v; void main() { vec4 c = vec4(0.0);"
         " for (int i = 0; i < 8; ++i) { if (i >= n) break; c += v; } gl_FragColor = c; }"},
        {LanguageFragment, "discard", "varying vec4 v; void main() { if (v.w < 0.1) discard; gl_FragColor = v; }"},
        {LanguageFragment, "texture",
         "uniform sampler2D s; varying vec2 t; void main() { gl_FragColor = texture2D(s, t) * 0.5; }"},
        {LanguageVertex, "uniform array indexed by an attribute",
         "uniform vec4 a[8]; attribute float i; void main() { gl_Position = a[int(i)] + gl_Vertex; }"},
        {LanguageVertex, "function call",
         "vec4 f(vec4 x) { return x * x + 1.0; } void main() { gl_Position = f(gl_Vertex) + f(gl_Color); }"},
        {LanguageVertex, "transcendentals",
         "void main() { vec4 p = gl_Vertex; gl_Position = vec4(sin(p.x), cos(p.y), exp2(p.z), log2(abs(p.w) + 1.0)); }"},
        {LanguageVertex, "clamped colour output",
         "void main() { gl_Position = gl_Vertex; gl_FrontColor = gl_Color * 2.0; }"},
    };
    for (const Row& r : rows) CompileAndRead(r.language, r.source, r.what);
}

}  // namespace
}  // namespace readertest
