// r7v-run step of the code generator's readers, pass pipeline and final
// emission: the object code of the real shaders read into block trees, with
// what each read filed and built, then compiled: the pass form after the
// walk and after every pass, then the sub-programs the emission wrote, as a
// listing of their words' fields, registers, constant map and bindings.
#include <cstdio>
#include <string_view>
#include <vector>

#include "Common/ICD/GLSLCompiler/Include/ShaderLang.h"
#include "core/runtime/GlobalAllocator.h"
#include "shader/codegen/Emission.h"
#include "shader/codegen/Passes.h"
#include "shader/hw/HwProgram.h"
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

// Prints the pass form's shape after every step of the compile.
class PassPrinter : public CodeGenPassWatch {
public:
    void OnStep(const char* pszStep, const PassContext& P, MUINT32 uiResult) override {
        unsigned live = 0, markers = 0, operands = 0, merges = 0;
        for (MUINT32 i = 0; i < P.m_passForm.Size(); ++i) {
            const IrInstr& r = P.m_passForm[i];
            if (r.m_uiKind == 0xFFFF) continue;
            ++live;
            markers += (r.m_uiKind >= 7 && r.m_uiKind <= 8) || (r.m_uiKind >= 11 && r.m_uiKind <= 13) ||
                       (r.m_uiKind >= 20 && r.m_uiKind <= 30);
            operands += r.OperandCount();
            merges += r.m_usMergeEntry != 0xFFFF;
        }
        std::printf("      %-28s %s %5u records (%u live, %u markers), %5u operands, %4u merges", pszStep,
                    uiResult != 0 || std::string_view(pszStep) == "EmitProgram" ? "  " : "!!", P.m_passForm.Size(),
                    live, markers, operands, merges);
        if (P.m_usNewRegisters != 0) std::printf(", %u names", P.m_usNewRegisters);
        if (P.m_regionList.Size() != 0) std::printf(", %u regions", P.m_regionList.Size());
        if (P.m_groupList.Size() != 0) std::printf(", %u groups", P.m_groupList.Size());
        if (P.m_uiRowLength != 0) std::printf(", rows of %u words", P.m_uiRowLength);
        std::printf("\n");
    }
};

// The fields of one instruction word: class, operation, slot code, mode
// bits, destination and the four operand codes (0x7F none).
void PrintWord(MUINT32 k, MUINT64 w) {
    const auto f = [w](MUINT32 lo, MUINT32 width) { return static_cast<unsigned>((w >> lo) & ((1ull << width) - 1)); };
    const unsigned cls = f(60, 4), op = f(53, 5);
    if (cls == 0 && (w >> 60) == 0 && w == 0) {
        std::printf("         %3u  %016llx  filler\n", k, static_cast<unsigned long long>(w));
        return;
    }
    std::printf("         %3u  %016llx  class %2u op %2u slot %2u mode %u  d %3u  a %3u b %3u c %3u e %3u\n", k,
                static_cast<unsigned long long>(w), cls, op, f(0, 5), f(5, 3), f(8, 7), f(15, 7), f(22, 7),
                f(29, 7), f(46, 7));
}

void PrintProgram(MUINT32 n, const HwProgram& p) {
    std::printf("      sub-program %u: %u words, flags 0x%02X, registers used 0x%llX\n", n, p.m_uiWordCount, p.m_ucFlags,
                static_cast<unsigned long long>(p.m_ullTempMask));
    for (MUINT32 i = 0; i < p.m_ucConstEntryCount && p.m_puiBlock != nullptr; ++i)
        std::printf("         constant c%u <- value 0x%X\n", p.m_puiBlock[i] >> 22, p.m_puiBlock[i] & 0x3FFFFF);
    for (MUINT32 i = 0; i < p.m_ucInputDeclCount; ++i)
        std::printf("         input r%u <- value 0x%X\n", p.m_aInputDecls[i].m_ucRegister, p.m_aInputDecls[i].m_usValue);
    for (MUINT32 i = 0; i < p.m_ucUnitCount; ++i)
        std::printf("         unit %u <- input 0x%X\n", p.m_aUnits[i].m_ucUnit, p.m_aUnits[i].m_usValue);
    for (MUINT32 i = 0; i < p.m_ucPairedCount; ++i)
        std::printf("         sample into 0x%X (registers %u, %u) from 0x%X\n", p.m_aPaired[i].m_usValue,
                    p.m_aPaired[i].m_ucFirstReg, p.m_aPaired[i].m_ucSecondReg, p.m_aPaired[i].m_usFirstLink);
    for (MUINT32 i = 0; i < p.m_ucOutputDeclCount; ++i)
        std::printf("         output r%u -> value 0x%X\n", p.m_aOutputDecls[i].m_ucRegister, p.m_aOutputDecls[i].m_usValue);
    for (MUINT32 i = 0; i < p.m_usSideListCount && p.m_pSideList != nullptr; ++i)
        std::printf("         loop pair 0x%X <- 0x%X\n", p.m_pSideList[i].m_usFirst, p.m_pSideList[i].m_usSecond);
    for (MUINT32 k = 0; k < p.m_uiWordCount; ++k) PrintWord(k, p.m_pWords[k].m_ullBits);
}

bool ReadOne(const char* title, EShLanguage language, const char* text, bool bLoops) {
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
    MBOOL ok = ctx->ReadTokenStream(static_cast<MUINT32>(run.code.size()), run.code.data(), &settings, &keys,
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
        PassPrinter printer;
        ctx->m_pPassWatch = &printer;
        const CodeGenEmission old = SetCodeGenEmission(EmitProgram);
        const MUINT32 r = ctx->Compile();
        SetCodeGenEmission(old);
        // The first attempt refuses a loop inside a divergent nesting whose
        // opening and closing records fall into different sub-programs; the
        // store's second attempt (conditional lowering, loop counts from the
        // value table, known counts counted at compile time) emits it.
        std::printf("      compile: %u%s\n", r,
                    r == 0 ? "" : r == 3 && bLoops ? " (the emission refuses the shader's loops)" : " FAILED");
        if (r != 0 && !(r == 3 && bLoops)) ok = 0;
        if (r == 3 && bLoops) {
            MDelete(ctx);
            ctx = MNew<CodeGenContext>();
            if (ctx == nullptr) return false;
            for (MUINT32 bit : {CodeGenContext::kOptionRetry, CodeGenContext::kOptionCountFromRegister,
                                CodeGenContext::kOptionStaticLoops})
                ctx->SetOption(bit, 1);
            ok = ctx->ReadTokenStream(static_cast<MUINT32>(run.code.size()), run.code.data(), &settings, &keys,
                                      nullptr, nullptr);
            const CodeGenEmission before = SetCodeGenEmission(EmitProgram);
            const MUINT32 again = ok ? ctx->Compile() : 3;
            SetCodeGenEmission(before);
            std::printf("      second attempt with the store's other options: %u%s\n", again, again == 0 ? "" : " FAILED");
            if (again != 0) ok = 0;
        }
        for (MUINT32 n = 0; n < ctx->m_vSubPrograms.Size(); ++n) PrintProgram(n, *ctx->m_vSubPrograms[n]);
    }
    MDelete(ctx);
    return ok != 0;
}

}  // namespace

bool RunCodeGenReaders() {
    GlobalAllocator::Acquire();
    bool bOk = ShBuildBuiltInTables() && ShStartup();
    bOk = bOk && ReadOne("lighting vertex shader", LanguageVertex, glsl_api_test::kLightingVertexShader, true);
    bOk = bOk && ReadOne("skinning vertex shader", LanguageVertex, glsl_api_test::kSkinningVertexShader, true);
    bOk = bOk && ReadOne("post-processing fragment shader", LanguageFragment, glsl_api_test::kPostProcessFragmentShader,
                         true);
    bOk = bOk && ReadOne("two-light fragment shader without loops", LanguageFragment,
                         "uniform vec4 l0, l1, c0, c1; varying vec3 n; varying vec4 p;"
                         " void main() { vec3 nn = normalize(n);"
                         " float d0 = max(dot(nn, normalize(l0.xyz - p.xyz)), 0.0);"
                         " float d1 = max(dot(nn, normalize(l1.xyz - p.xyz)), 0.0);"
                         " gl_FragColor = clamp(c0 * d0 + c1 * pow(d1, 8.0), 0.0, 1.0); }",
                         false);
    GlobalAllocator::Release();
    return bOk;
}

}  // namespace tb
