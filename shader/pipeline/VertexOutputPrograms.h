// The vertex output programs of a pipeline: the hardware programs that
// follow a vertex shader's own and turn its outputs into what the later
// stages read (the transformed or passed-through position, the point size,
// the selected colours, and copies of every other output into the output
// registers). The vertex link merges the set they form after the shader's
// programs.
#pragma once

#include "shader/hw/HwProgramSet.h"
#include "shader/program/LinkFragments.h"
#include "shader/sw/SwProgramTemplates.h"

// What the build reads of the pipeline's state.
struct VertexOutputState {
    MUINT32 bPassThrough;    // the pipeline passes pre-transformed vertices through
    MUINT32 bShaderInUse;    // a vertex shader is in use
    MUINT8 ucVertexOptionA;  // bit 7: the OpenGL side; bits 1-6 clip-plane enables
    MUINT8 ucVertexOptionB;
    MUINT8 ucPointOptionB;  // bit 4 sprite state valid, bits 5-6 sprite mode, bit 7
    MUINT8 ucPointMode;     // bits 0-3 format class, bits 4-5 sprite mode
    MUINT8 ucPixelOptionA;  // bit 6: the pixel program writes the point size itself
    MUINT32 uiVertexGeneration;
    MUINT32 bPixelStage;
    MUINT32 uiGsFlag;  // the geometry-shader module's flag word
    MUINT32 bVsExtraOutput;
    MUINT32 uiCapabilityWord;  // the thirty-ninth word of the device capability record
};

// The generated templates the build fills; the pipeline keeps them, and
// they hold the words of the last build.
struct VertexOutputTemplates {
    GenProgramTemplate176 oPosition;
    GenProgramTemplate177 oOutputs;
    GenProgramTemplate178 oSecondColours;
};

namespace VertexOutputWords {
inline constexpr MUINT64 kPointSize = 0xA287F33FFFFF941Dull;
inline constexpr MUINT64 kPointExtraAdd = 0xB56002414500161Cull;
inline constexpr MUINT64 kPointExtraKeep = 0xB56002414400161Cull;
// The output move: low word 0xFFC0001C with the source in bits 15-21 and
// the destination in bits 8-14; high word by the mode flag.
inline constexpr MUINT64 OutputMove(MUINT32 d, MUINT32 s, MUINT32 bFlag) {
    const MUINT64 high = bFlag != 0 ? 0xAE9FCF1Full : 0xA29FFF1Full;
    return high << 32 | (0xFFC0001Cu | (s & 0x7F) << 15 | (d & 0x7F) << 8);
}
static_assert(OutputMove(28, 12, 0) == 0xA29FFF1FFFC61C1Cull);
static_assert(OutputMove(20, 8, 0) == 0xA29FFF1FFFC4141Cull);
}  // namespace VertexOutputWords

void AppendOutputMove(HwProgram* poProgram, MUINT32 uiDestination, MUINT32 uiSource, MUINT32 bFlag);

// The copy programs into an empty owned set: every output record of the
// vertex set except the one given, values below 16 once, at most four
// outputs per program, each output moved from registers 2k and 2k + 1 to
// 2k + 16 and 2k + 17. 0 when a declaration or an add fails.
MBOOL BuildOutputCopyPrograms(const HwProgramSet& roVertexSet, const HwBinding* poSkip, MUINT32 bNewMove,
                              HwProgramSet& roCopies);

// Steps before the copies: a new set holding the main program alone, and
// the record the copies skip (the position, unless a geometry shader
// supplies it). 0 with *ppOut null.
MBOOL BuildVertexOutputMain(const VertexOutputState& roState, VertexOutputTemplates& roTemplates,
                            HwProgramSet* poVertexSet, HwProgramSet** ppOut, const HwBinding** ppSkip);

// Builds the output set for the vertex program set: one main program and
// copy programs of at most four outputs each. 1 with the new set in *ppOut
// (the caller releases it and frees it with MDelete); 0 with *ppOut null.
// In pass-through mode the position record of the vertex set takes usage 9.
MBOOL BuildVertexOutputPrograms(const VertexOutputState& roState, VertexOutputTemplates& roTemplates,
                                HwProgramSet* poVertexSet, HwProgramSet** ppOut);
