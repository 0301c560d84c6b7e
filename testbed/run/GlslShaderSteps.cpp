// r7v-run step of the GLSL compiler: the real shaders of the compiler tests
// compiled end to end, each with its translated program and its final code,
// the instruction counts before and after the passes, the declarations and a
// summary of its object-code token stream, its varying and uniform lists and
// the verdicts of the comparison of the runs before and after optimisation,
// then run in the IR executor.
#include <cstdio>
#include <string>

#include "Common/ICD/GLSLCompiler/Include/ShaderLang.h"
#include "core/runtime/GlobalAllocator.h"
#include "testbed/glsl/GlslShaderRunner.h"
#include "testbed/run/RunSteps.h"
#include "testbed/glsl/RealShaders.h"

namespace tb {
namespace {

const char* UsageName(MUINT32 uiUsage) {
    switch (uiUsage) {
    case 0: return "position";
    case 3: return "normal";
    case 4: return "point size";
    case 5: return "texture coordinate";
    case 10: return "color";
    case 11: return "fog";
    case 12: return "depth";
    case 15: return "generic";
    case 28: return "sampler";
    case 30: return "uniform";
    case 31: return "special";
    default: return "?";
    }
}

// The declarations and the shape of a token stream.
void Summarize(const std::vector<MUINT32>& w) {
    size_t i = 1, constants = 0, records = 0, functions = 0;
    while (i + 7 <= w.size() && w[i] == 47) i += 7, ++constants;
    std::printf("   declarations:\n");
    while (i + 6 <= w.size() && (w[i] == 0x8008 || w[i] == 0x8009 || w[i] == 0x800A || w[i] == 29)) {
        const MUINT32 d = w[i + 2];
        const char* kind = w[i] == 0x8008 ? "input" : w[i] == 0x8009 ? "output" : w[i] == 29 ? "sampler" : "uniform";
        if (w[i] != 0x800A || !((d >> 4) & 1u)) {  // literal constants' uniforms are counted below
            std::printf("      %-7s r%-5u %-18s index %2u, %u register(s), mask 0x%x\n", kind, w[i + 1],
                        UsageName((d >> 22) & 31u), d >> 27, w[i + 3], (d >> 14) & 15u);
        }
        i += 6;
    }
    while (i + 93 < w.size() && w[i] != 0xFFFF) i += 93, ++records;
    for (size_t j = i + 2; j < w.size() && (w[j] & 0xFFFF) == 0xFFFA; j += 1 + (w[j] >> 16)) ++functions;
    std::printf(
        "   token stream: %zu words, version 0x%08x, %zu literal constants, %zu instruction records, "
        "%zu functions in the trailer\n",
        w.size(), w.empty() ? 0u : w[0], constants, records, functions);
}

// The part of the debug text from one title to the next (or to the end).
std::string Section(const std::string& text, const char* pszFrom, const char* pszTo) {
    const size_t uiFrom = text.find(pszFrom);
    if (uiFrom == std::string::npos) return "";
    const size_t uiTo = pszTo != nullptr ? text.find(pszTo, uiFrom + 1) : std::string::npos;
    return text.substr(uiFrom, uiTo == std::string::npos ? std::string::npos : uiTo - uiFrom);
}

void PrintExports(ShHandle handle) {
    const auto* pVaryings = static_cast<const TVaryingList*>(ShGetVaryingMap(handle));
    std::printf("   varyings (%u):\n", pVaryings != nullptr ? pVaryings->count : 0u);
    for (MUINT32 i = 0; pVaryings != nullptr && i < pVaryings->count; ++i) {
        const VaryingExportRecord& v = pVaryings->records[i];
        std::printf("      %-24s slot %2u, %u slot(s), type %s\n", v.name, v.firstSlot, v.slotCount, v.typeKey);
    }
    const auto* pUniforms = static_cast<const TUniformList*>(ShGetSymbolMapB(handle));
    std::printf("   uniforms (%u):\n", pUniforms != nullptr ? pUniforms->count : 0u);
    for (MUINT32 i = 0; pUniforms != nullptr && i < pUniforms->count; ++i) {
        const UniformExportRecord& u = pUniforms->records[i];
        std::printf("      %-32s register %3u + %u, type %-10s sampler %d%s%s\n", u.name, u.location, u.offset,
                    u.typeKey, static_cast<int>(static_cast<signed char>(u.samplerWord & 0xFFu)),
                    *u.arrayBaseName != 0 ? ", array " : "", u.arrayBaseName);
    }
}

bool CompileAndRun(const char* title, EShLanguage language, const char* text) {
    std::printf("   == %s\n", title);
    // A first compile lists what the shader reads; the second runs it on
    // plain values of all of it, before and after the passes.
    GlslShaderRunner lister(language);
    if (lister.compile(text, std::vector<GlslValues>{}).answer != 1) return false;
    const GlslValues seeds = PlainInputSeeds(lister.handle(), language);
    GlslShaderRunner runner(language,
                            BackEndEmitObjectCode | BackEndDumpProgram | BackEndSimulate | BackEndDebugToDebugger);
    for (const char* name : {"gl_Position", "gl_FrontColor", "gl_TexCoord", "gl_FragColor"}) runner.watch(name);
    const GlslRun run = runner.compile(text, {seeds});
    if (run.answer != 1) {
        std::printf("%s", run.info.c_str());
        return false;
    }
    std::printf("   translated program:\n%s", Section(run.debug, "PROGRAM\n", "\nEXECUTION OF PROGRAM").c_str());
    std::printf("   final code:%s", Section(run.debug, "\nFINAL PROGRAM", "\nEXECUTION OF FINAL PROGRAM").c_str());
    std::printf("   instructions: %u before the passes, %u after\n", run.instructionsBefore, run.instructionsAfter);
    Summarize(run.code);
    PrintExports(runner.handle());
    std::printf("  %s", Section(run.debug, "\nCOMPARING GLOBAL OUTPUTS", nullptr).c_str());
    const GlslRunResult& r = run.first();
    std::printf("   executor: %s\n", r.executed ? "ran to the end" : r.simulable ? "failed" : "not simulable");
    for (const auto& v : r.values) {
        for (size_t k = 0; k < v.second.size() && k < 2; ++k) {
            std::printf("      %s[%zu] = (%g, %g, %g, %g)\n", v.first.c_str(), k, v.second[k][0], v.second[k][1],
                        v.second[k][2], v.second[k][3]);
        }
    }
    return run.instructionsAfter < run.instructionsBefore && run.debug.find("### MISMATCH ###") == std::string::npos;
}

}  // namespace

bool RunGlslShaders() {
    GlobalAllocator::Acquire();
    bool bOk = ShBuildBuiltInTables() && ShStartup();
    bOk = bOk && CompileAndRun("lighting vertex shader", LanguageVertex, glsl_api_test::kLightingVertexShader);
    bOk = bOk && CompileAndRun("skinning vertex shader", LanguageVertex, glsl_api_test::kSkinningVertexShader);
    bOk = bOk &&
          CompileAndRun("post-processing fragment shader", LanguageFragment, glsl_api_test::kPostProcessFragmentShader);
    GlobalAllocator::Release();
    return bOk;
}

}  // namespace tb
