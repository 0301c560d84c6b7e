// What shader creation hands the compile paths and what it falls back on:
// the draw-state description of a compile, the table of compile paths the
// store runs (the code generator's, or a caller's own), and the built-in
// fallback streams of both stages.
#pragma once

#include "core/runtime/MTypes.h"

class NotifierC;
class ShaderIrProgram;
class ShaderVariantKey;
struct Sm4BindingInfo;
struct Sm4ExecutionMemory;
struct HwProgramSet;

// The draw-state description a compile is made for: 73 words, zero-filled
// for a shader created on its own.
struct ProgramDesc {
    MUINT32 auiWords[73];
};
static_assert(sizeof(ProgramDesc) == 73 * 4);

// The compile paths of the store. Each answers a ShaderCompileResult and,
// on 0, a new object with one reference.
struct ShaderCompileHooks {
    MUINT32 (*pfnTokenStream)
    (MUINT32 uiBytes, const MUINT32* puiTokens, const ShaderVariantKey* poInterface, const ProgramDesc* poDesc,
     NotifierC** ppOut, const void* pvPass1, const void* pvPass2);
    MUINT32 (*pfnIrProgram)
    (const ShaderIrProgram* poProgram, const ProgramDesc* poDesc, NotifierC** ppOut, const void* pvPass1,
     const void* pvPass2);
    // *puiBytes is replaced by the program's own length after a parse.
    MUINT32 (*pfnSm4Program)
    (const MUINT32* puiTokens, MUINT32* puiBytes, Sm4BindingInfo* poBinding, const ProgramDesc* poDesc,
     NotifierC** ppOut, const Sm4ExecutionMemory* poMemory);
    // A new object from a compiled one, its folded constants taken anew.
    MUINT32 (*pfnLinkPrograms)(NotifierC* poSource, NotifierC** ppOut, const void* pvVectors);
};
// The code generator's paths, which a new store runs.
extern const ShaderCompileHooks g_oCodeGenCompileHooks;

// vs_3_0; dcl_position o0; mov o0, c0; end
inline constexpr MUINT32 kFallbackVertexStream[8] = {0xFFFE0300, 0x0200001F, 0x80000000, 0xE00F0000,
                                                     0x02000001, 0xE00F0000, 0xA0E40000, 0x0000FFFF};
// ps_3_0; mov oC0, c0; end
inline constexpr MUINT32 kFallbackPixelStream[5] = {0xFFFF0300, 0x02000001, 0x800F0800, 0xA0E40000, 0x0000FFFF};
static_assert(sizeof kFallbackVertexStream == 32 && sizeof kFallbackPixelStream == 20);

// Bit (r - 0xFFC2) / 2 for every declared register r of the set's programs
// within 0xFFC2 to 0xFFE1: the pixel inputs the programs read.
MUINT32 DeclaredInputMask(const HwProgramSet* poSet);
