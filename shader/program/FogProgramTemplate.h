// The fog fragment of render target 0's program: by fog mode, either the
// vertex fog alone or a computed fog factor (linear, exponential, squared
// exponential) from the pixel depth (path P) or the vertex fog value (path
// V), with its parameters in the generator's constant block.
#pragma once

#include "shader/program/GenProgramTemplate.h"

struct FogStateGroup;
struct HwProgramSet;

class FogProgramTemplate final : public GenProgramTemplate {
public:
    static constexpr MUINT32 kNumber = 240;
    FogProgramTemplate() : GenProgramTemplate(kNumber) {}
    ~FogProgramTemplate() override = default;

    // Fog flags: bit 0 fog on, bit 2 path P forced, bits 3-4 the fog mode.
    static MUINT32 Flags(const FogStateGroup& roFog);

    void UpdateParameters(const FogStateGroup& roFog);
    void WriteConstants(ProgramConstantBlock* poBlock) const;
    // bPathSelect: the state's fog path bit (clear selects path P).
    void Generate(const FogStateGroup& roFog, MUINT32 bPathSelect);
    void Emit(HwProgramSet* poSet, HwProgram* poProgram) const;

    float m_fStart = 0, m_fEnd = 0, m_fDensity = 0, m_fScale = 0, m_fOffset = 0;
    MUINT32 m_uiColour = 0;
    MUINT32 m_bVertexFogOnly = 0;
    MUINT32 m_bPixelDepthPrefix = 0;
};
