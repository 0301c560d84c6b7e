// r7v-run step of the GLSL compiler: the real shaders of the compiler tests
// compiled end to end, each with its listing, the declarations and a summary
// of its object-code token stream, then run in the IR executor.
#include <cstdio>
#include <string>

#include "Common/ICD/GLSLCompiler/Include/ShaderLang.h"
#include "core/runtime/GlobalAllocator.h"
#include "testbed/glsl/GlslShaderRunner.h"
#include "testbed/run/RunSteps.h"
#include "tests/glslapi/RealShaders.h"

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
    std::printf("   token stream: %zu words, version 0x%08x, %zu literal constants, %zu instruction records, "
                "%zu functions in the trailer\n",
                w.size(), w.empty() ? 0u : w[0], constants, records, functions);
}

bool CompileAndRun(const char* title, EShLanguage language, const char* text) {
    std::printf("   == %s\n", title);
    GlslShaderRunner runner(language, BackEndEmitObjectCode | BackEndDumpProgram | BackEndDebugToDebugger);
    for (const char* name : {"gl_Position", "gl_FrontColor", "gl_TexCoord", "gl_FragColor"}) runner.watch(name);
    GlslValues seeds = {{"gl_Vertex", {{0.5f, 0.25f, 0.0f, 1.0f}}}, {"gl_Normal", {{0.0f, 0.0f, 1.0f, 0.0f}}},
                        {"gl_Color", {{1.0f, 0.5f, 0.25f, 1.0f}}}, {"gl_TexCoord", {{0.5f, 0.5f, 0.0f, 1.0f}}}};
    const GlslRun run = runner.compile(text, {seeds});
    if (run.answer != 1) {
        std::printf("%s", run.info.c_str());
        return false;
    }
    const size_t uiFinal = run.debug.find("\nFINAL PROGRAM");
    std::printf("   listing:\n%s", run.debug.substr(0, uiFinal).c_str());
    Summarize(run.code);
    const GlslRunResult& r = run.first();
    std::printf("   executor: %s\n", r.executed ? "ran to the end" : r.simulable ? "failed" : "not simulable");
    for (const auto& v : r.values) {
        for (size_t k = 0; k < v.second.size() && k < 2; ++k) {
            std::printf("      %s[%zu] = (%g, %g, %g, %g)\n", v.first.c_str(), k, v.second[k][0], v.second[k][1],
                        v.second[k][2], v.second[k][3]);
        }
    }
    return true;
}

}  // namespace

bool RunGlslShaders() {
    GlobalAllocator::Acquire();
    bool bOk = ShBuildBuiltInTables() && ShStartup();
    bOk = bOk && CompileAndRun("lighting vertex shader", LanguageVertex, glsl_api_test::kLightingVertexShader);
    bOk = bOk && CompileAndRun("skinning vertex shader", LanguageVertex, glsl_api_test::kSkinningVertexShader);
    bOk = bOk && CompileAndRun("post-processing fragment shader", LanguageFragment,
                               glsl_api_test::kPostProcessFragmentShader);
    GlobalAllocator::Release();
    return bOk;
}

}  // namespace tb
