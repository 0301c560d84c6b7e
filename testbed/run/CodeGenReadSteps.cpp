// r7v-run step of the code generator's readers: the object code of the real
// shaders read into block trees, with what each read filed and built.
#include <cstdio>
#include <vector>

#include "Common/ICD/GLSLCompiler/Include/ShaderLang.h"
#include "core/runtime/GlobalAllocator.h"
#include "shader/codegen/TextureUnits.h"
#include "shader/codegen/TokenReader.h"
#include "testbed/glsl/GlslShaderRunner.h"
#include "testbed/run/RunSteps.h"
#include "testbed/shaderunit/ShaderUnit.h"
#include "tests/glslapi/RealShaders.h"

namespace tb {
namespace {

struct TreeCounts {
    unsigned blocks = 0, nodes = 0, depth = 0;
};

void Count(const CodeGenBlock* b, unsigned depth, TreeCounts& c) {
    ++c.blocks;
    if (depth > c.depth) c.depth = depth;
    for (MINT32 i = 0; i < b->ChildCount(); ++i) {
        const RefCounted* n = b->Child(i);
        if (shaderunit::IsBlock(n))
            Count(static_cast<const CodeGenBlock*>(n), depth + 1, c);
        else
            ++c.nodes;
    }
}

bool ReadOne(const char* title, EShLanguage language, const char* text) {
    GlslShaderRunner runner(language);
    const GlslRun run = runner.compile(text);
    if (run.answer != 1 || run.code.size() < 2) {
        std::printf("   %s: does not compile\n", title);
        return false;
    }
    CodeGenContext* ctx = MNew<CodeGenContext>();
    if (ctx == nullptr) return false;
    TextureUnitKeyTable keys{};
    const PixelInputSettings settings{1, ~0ull};
    const MBOOL ok = ctx->ReadTokenStream(static_cast<MUINT32>(run.code.size()), run.code.data(), &settings, &keys,
                                          nullptr, nullptr);
    std::printf("   %s: %zu words read: %s\n", title, run.code.size(), ok ? "read" : "REFUSED");
    if (ok) {
        std::printf("      declarations: %u inputs, %u outputs, %u samplers, %u constant registers; %u literal constants\n",
                    ctx->m_vType1Decls.Size(), ctx->m_vType6Decls.Size(), ctx->m_vType10Decls.Size(),
                    ctx->m_vConstDecls.Size(), ctx->m_vConstants.Size());
        const CgTempRecord* counter = ctx->m_mTemporaries.Find(0);
        std::printf("      object-code temporaries: %u ids over %u registers; relative access flags 0x%X\n",
                    ctx->m_mTemporaries.Size() > 0 ? ctx->m_mTemporaries.Size() - 1 : 0,
                    counter != nullptr ? counter->m_uiFirstIndex : 0, ctx->m_uiReaderFlags);
        TreeCounts c;
        if (const CodeGenBlock* main = ctx->m_functions.Find(0)) Count(main, 0, c);
        std::printf("      block tree of the main program: %u blocks nested %u deep, %u nodes\n", c.blocks, c.depth,
                    c.nodes);
    }
    MDelete(ctx);
    return ok != 0;
}

}  // namespace

bool RunCodeGenReaders() {
    GlobalAllocator::Acquire();
    bool bOk = ShBuildBuiltInTables() && ShStartup();
    bOk = bOk && ReadOne("lighting vertex shader", LanguageVertex, glsl_api_test::kLightingVertexShader);
    bOk = bOk && ReadOne("skinning vertex shader", LanguageVertex, glsl_api_test::kSkinningVertexShader);
    bOk = bOk && ReadOne("post-processing fragment shader", LanguageFragment, glsl_api_test::kPostProcessFragmentShader);
    std::printf("   (the pass pipeline and the emission of these trees are not built yet)\n");
    GlobalAllocator::Release();
    return bOk;
}

}  // namespace tb
