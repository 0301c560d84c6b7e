// The parsed shader-model-4.0 program as the code generator's translator
// reads it (instruction records with two destination and five source
// operands), its binding information and the pipeline's stage record: the
// fields the translator uses, in the published token format's numbering.
#pragma once

#include "core/runtime/MTypes.h"

// Opcodes the translator tells apart.
enum Sm4Opcode : MUINT32 {
    kSm4Break = 2,
    kSm4BreakC = 3,
    kSm4Call = 4,
    kSm4CallC = 5,
    kSm4Case = 6,
    kSm4Continue = 7,
    kSm4ContinueC = 8,
    kSm4Default = 10,
    kSm4EndIf = 21,
    kSm4EndLoop = 22,
    kSm4EndSwitch = 23,
    kSm4If = 31,
    kSm4Label = 44,
    kSm4Ld = 45,
    kSm4LdMs = 46,
    kSm4Loop = 48,
    kSm4Mov = 54,
    kSm4Movc = 55,
    kSm4Ret = 62,
    kSm4RetC = 63,
    kSm4Sample = 69,
    kSm4SampleB = 74,
    kSm4Switch = 76,
    kSm4DclResource = 88,
    kSm4DclInputPs = 98,
    kSm4DclInputPsSiv = 100,
};

// Operand types.
enum Sm4OperandType : MUINT32 {
    kSm4Temp = 0,
    kSm4Input = 1,
    kSm4Output = 2,
    kSm4IndexableTemp = 3,
    kSm4Immediate32 = 4,
    kSm4SamplerType = 6,
    kSm4ResourceType = 7,
    kSm4ConstantBuffer = 8,
    kSm4ImmediateConstantBuffer = 9,
    kSm4OutputDepth = 12,
};

struct Sm4Operand {
    MUINT8 m_ucSwizzleMode;
    MUINT8 m_ucMaskMode;
    MUINT8 m_ucType;
    MUINT8 m_ucComponents;
    MUINT8 m_ucMask;
    MUINT8 m_ucSaturate;
    MUINT8 m_ucSwizzle;
    MUINT8 m_ucSecondIndexRep;  // 2 or 3: the second index is relative
    MUINT8 m_ucDataPresent;
    MUINT8 m_ucModifier;        // 1 negate, 2 absolute value, 3 both
    MUINT32 m_uiIndex0;
    const Sm4Operand* m_pRelative0;  // relative operand of the first index
    MUINT32 m_uiIndex1;
    const Sm4Operand* m_pRelative1;  // relative operand of the second index
};

struct Sm4Instruction {
    MUINT8 m_ucDestCount;
    MUINT8 m_ucSourceCount;
    MUINT8 m_ucOpcode;
    MUINT8 m_ucIntegerSources;
    MUINT8 m_ucIntegerResult;
    MUINT8 m_ucFloatResult;
    Sm4Operand m_aDest[2];
    Sm4Operand m_aSrc[5];
    MUINT32 m_uiExtra;          // per opcode: resource return types in bits 4-19, ...
    MUINT32 m_uiInterpolation;
};

class Sm4Program {
public:
    MUINT32 m_uiKind = 0;  // 0 pixel, 1 vertex, 2 geometry
    MUINT32 m_uiVersion = 0;
    Sm4Instruction* const* m_ppInstructions = nullptr;
    MUINT32 m_uiCount = 0;
};

// Binding information: the register map, one 32-bit entry per bound
// register {slot bits 0-3, element bits 4-15, component 16-17, integer 18}.
struct Sm4BindingInfo {
    const MUINT32* m_puiMap = nullptr;
    MUINT32 m_uiMapCount = 0;

    // The entry of a resource register: the first whose element is the
    // register; all ones when there is none.
    MUINT32 BindRegister(MUINT32 uiRegister, MUINT32, MUINT32) const {
        for (MUINT32 i = 0; i < m_uiMapCount; ++i)
            if (((m_puiMap[i] >> 4) & 0xFFF) == uiRegister) return i;
        return 0xFFFFFFFF;
    }
};

// What the pipeline tells the translator about the stage.
struct Sm4StageRecord {
    static constexpr MUINT32 kBindings = 32;
    MUINT8 m_aucIntegerReturn[kBindings];  // per binding entry: 3 bits, nonzero for integer resources
    MUINT8 m_aucOutput[8];                 // per pixel output: class in bits 0-2, variant flag bit 3
    MUINT16 m_usIntegerInputs;             // bit r: input r of a non-pixel program is an integer

    MUINT32 OutputClass(MUINT32 r) const { return r < 8 ? m_aucOutput[r] & 7u : 0u; }
    MUINT32 OutputVariant(MUINT32 r) const { return r < 8 ? (m_aucOutput[r] >> 3) & 1u : 0u; }
};
