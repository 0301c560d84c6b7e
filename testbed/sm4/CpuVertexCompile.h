// Compile paths for draws whose shader-model-4.0 vertex program runs on the
// CPU: the code generator's, except that it gives every shader-model-4.0
// program back with "fallback program needed", as it does for a program it
// cannot compile. The store then substitutes its built-in vertex program and
// the link marks the pipeline for CPU vertex processing, so the program's own
// instructions run in the draw engine's CPU path. Install it with
// ShaderStore::SetCompileHooks(CpuVertexCompileHooks()).
#pragma once

#include "shader/objects/ShaderCreation.h"
#include "shader/program/ShaderCompile.h"
#include "shader/sw/Sm4Program.h"

namespace sm4tb {

// A stream the parser refuses fails as the code generator's would; a parsed
// one gives its own length back, as the code generator's path does.
inline MUINT32 Sm4NeedsFallback(const MUINT32* puiTokens, MUINT32* puiBytes, Sm4BindingInfo* poBinding,
                                const ProgramDesc*, NotifierC** ppOut, const Sm4ExecutionMemory*) {
    *ppOut = nullptr;
    if (puiTokens == nullptr || puiBytes == nullptr || poBinding == nullptr) return kCompileFailed;
    Sm4Program program;
    if (!program.Parse(puiTokens, *puiBytes)) return kCompileFailed;
    *puiBytes = puiTokens[1] * 4;
    return kCompileFallback;
}

inline const ShaderCompileHooks* CpuVertexCompileHooks() {
    static const ShaderCompileHooks hooks = [] {
        ShaderCompileHooks h = g_oCodeGenCompileHooks;
        h.pfnSm4Program = &Sm4NeedsFallback;
        return h;
    }();
    return &hooks;
}

}  // namespace sm4tb
