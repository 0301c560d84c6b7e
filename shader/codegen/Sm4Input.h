// The parsed shader-model-4.0 program as the code generator's translator
// reads it (instruction records with two destination and five source
// operands), its binding information and the pipeline's stage record.
#pragma once

#include "core/runtime/MTypes.h"
#include "shader/sw/Sm4BindingInfo.h"
#include "shader/sw/Sm4Program.h"

// What the pipeline tells the translator about the stage.
struct Sm4StageRecord {
    static constexpr MUINT32 kBindings = 32;
    MUINT8 m_aucIntegerReturn[kBindings];  // per binding entry: 3 bits, nonzero for integer resources
    MUINT8 m_aucOutput[8];                 // per pixel output: class in bits 0-2, variant flag bit 3
    MUINT16 m_usIntegerInputs;             // bit r: input r of a non-pixel program is an integer

    MUINT32 OutputClass(MUINT32 r) const { return r < 8 ? m_aucOutput[r] & 7u : 0u; }
    MUINT32 OutputVariant(MUINT32 r) const { return r < 8 ? (m_aucOutput[r] >> 3) & 1u : 0u; }
};
