// r7v-run step of the code generator's readers, pass pipeline and final
// emission: the object code of the real shaders read into block trees, with
// what each read filed and built, then compiled: the pass form after the
// walk and after every pass, then the sub-programs the emission wrote, as the
// word simulator decodes them (records, registers, constant map, bindings,
// loop pairs, one line per word), and the stage's outputs for plain inputs on
// the IR executor, the node evaluator and the word simulator side by side.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "Common/ICD/GLSLCompiler/Include/ShaderLang.h"
#include "core/runtime/GlobalAllocator.h"
#include "shader/codegen/Emission.h"
#include "shader/codegen/Passes.h"
#include "shader/hw/HwProgram.h"
#include "shader/codegen/TextureUnits.h"
#include "shader/codegen/TokenReader.h"
#include "testbed/glsl/CodeGenRoads.h"
#include "testbed/glsl/GlslShaderRunner.h"
#include "testbed/run/RunSteps.h"
#include "testbed/shaderunit/ShaderUnit.h"
#include "testbed/shaderunit/WordSimulator.h"
#include "testbed/glsl/RealShaders.h"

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
// The sub-programs as the word simulator decodes them, indented.
void PrintProgram(MUINT32 n, const HwProgram& p) {
    std::string listing = wordsim::ListProgram(p);
    std::printf("      sub-program %u:\n", n);
    size_t at = 0;
    while (at < listing.size()) {
        const size_t end = listing.find('\n', at);
        std::printf("       %s\n", listing.substr(at, end - at).c_str());
        if (end == std::string::npos) break;
        at = end + 1;
    }
}

// The stage's outputs three ways for the plain inputs: the IR executor, the
// block tree on the node evaluator and the sub-programs on the word
// simulator.
bool RunRoads(EShLanguage language, const char* text) {
    GlslShaderRunner runner(language);
    const GlslRun run = runner.compile(text);
    if (run.answer != 1) return false;
    const GlslValues seeds = PlainInputSeeds(runner.handle(), language);
    StageRoads roads(language, run.code, runner.handle());
    const StageRoadResult nodes = roads.RunNodes(seeds), words = roads.RunWords(seeds);
    if (!nodes.ok) std::printf("      node evaluator: %s\n", nodes.error.c_str());
    if (!words.ok) std::printf("      word simulator: %s\n", words.error.c_str());
    // A shader that samples textures runs on neither road (no textures in
    // the run): the listing above is all there is.
    if (!nodes.ok || !words.ok) return true;
    GlslShaderRunner ir(language);
    for (const auto& [name, v] : words.values) ir.watch(name);
    const GlslRun irRun = ir.compile(text, {seeds});
    const GlslRunResult& r = irRun.first();
    std::printf("      outputs for the plain inputs (IR executor | node evaluator | word simulator):\n");
    bool same = true, asIr = true;
    const auto quad = [](const GlslQuad& q) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "(%g, %g, %g, %g)", q[0], q[1], q[2], q[3]);
        return std::string(buf);
    };
    for (const auto& [name, v] : words.values) {
        const auto n = nodes.values.find(name);
        const auto i = r.values.find(name);
        for (size_t k = 0; k < v.size(); ++k) {
            const std::string a = i != r.values.end() && k < i->second.size() ? quad(i->second[k]) : "-";
            const std::string b = n != nodes.values.end() && k < n->second.size() ? quad(n->second[k]) : "-";
            const std::string c = quad(v[k]);
            if (b != c) same = false;
            if (a != c) asIr = false;
            std::printf("         %-14s %s | %s | %s\n",
                        (v.size() > 1 ? name + "[" + std::to_string(k) + "]" : name).c_str(), a.c_str(), b.c_str(),
                        c.c_str());
        }
    }
    // Components a stage leaves unwritten read 0 on both roads and hold
    // what the executor's register held. The plain inputs put the lighting
    // shader's light where its vertex is, so its spot factor takes the
    // maximum of 0/0 and 0: the executor's maximum answers 0, the board's
    // the NaN, and the colours differ from the executor's (not between the
    // roads).
    if (!same)
        std::printf("      the node evaluator and the word simulator DIFFER\n");
    else
        std::printf("      node evaluator and word simulator agree%s\n", asIr ? ", and with the IR executor" : "");
    return same;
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
    MBOOL ok = ctx->ReadTokenStream(static_cast<MUINT32>(run.code.size()), run.code.data(), &kGlPixelInputSettings,
                                    &keys, nullptr, nullptr);
    std::printf("   %s: %zu words read: %s\n", title, run.code.size(), ok ? "read" : "REFUSED");
    if (ok) {
        std::printf(
            "      declarations: %u inputs, %u outputs, %u samplers, %u constant registers; %u literal constants\n",
            ctx->m_vType1Decls.Size(), ctx->m_vType6Decls.Size(), ctx->m_vType10Decls.Size(), ctx->m_vConstDecls.Size(),
            ctx->m_vConstants.Size());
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
                    r == 0             ? ""
                    : r == 3 && bLoops ? " (the emission refuses the shader's loops)"
                                       : " FAILED");
        if (r != 0 && !(r == 3 && bLoops)) ok = 0;
        if (r == 3 && bLoops) {
            MDelete(ctx);
            ctx = MNew<CodeGenContext>();
            if (ctx == nullptr) return false;
            for (MUINT32 bit : {CodeGenContext::kOptionRetry, CodeGenContext::kOptionCountFromRegister,
                                CodeGenContext::kOptionStaticLoops})
                ctx->SetOption(bit, 1);
            ok = ctx->ReadTokenStream(static_cast<MUINT32>(run.code.size()), run.code.data(), &kGlPixelInputSettings,
                                      &keys, nullptr, nullptr);
            const CodeGenEmission before = SetCodeGenEmission(EmitProgram);
            const MUINT32 again = ok ? ctx->Compile() : 3;
            SetCodeGenEmission(before);
            std::printf("      second attempt with the store's other options: %u%s\n", again,
                        again == 0 ? "" : " FAILED");
            if (again != 0) ok = 0;
        }
        for (MUINT32 n = 0; n < ctx->m_vSubPrograms.Size(); ++n) PrintProgram(n, *ctx->m_vSubPrograms[n]);
    }
    MDelete(ctx);
    if (ok != 0 && !RunRoads(language, text)) ok = 0;
    return ok != 0;
}

}  // namespace

bool RunCodeGenReaders() {
    GlobalAllocator::Acquire();
    bool bOk = ShBuildBuiltInTables() && ShStartup();
    bOk = bOk && ReadOne("lighting vertex shader", LanguageVertex, glsl_api_test::kLightingVertexShader, true);
    bOk = bOk && ReadOne("skinning vertex shader", LanguageVertex, glsl_api_test::kSkinningVertexShader, true);
    bOk = bOk &&
          ReadOne("post-processing fragment shader", LanguageFragment, glsl_api_test::kPostProcessFragmentShader, true);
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
