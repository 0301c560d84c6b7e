// The state emitter's built-in pixel program: 170 fixed instructions, two
// vector constants and an ordered map from instruction index to a flag.
// HwStateGroup4::UseEmitterProgram binds it into a pixel-stage part.
#pragma once

#include "core/runtime/StateMapTree.h"
#include "core/runtime/MTypes.h"

class EmitterPixelProgram {
public:
    static constexpr MUINT32 kInstructions = 170;

    EmitterPixelProgram();
    virtual ~EmitterPixelProgram();

    // Writes the fixed six-instruction sequence at uiIndex with two 7-bit
    // register numbers in its first and second instruction; uiIndex + 6.
    MUINT32 AppendSequence(MUINT32 uiIndex, MUINT32 uiRegA, MUINT32 uiRegB);

    // 64-bit instructions stored as two 32-bit words, low word first.
    MUINT32 aullInstruction[2 * kInstructions];
    float afConstant0[2];
    float afConstant1[2];
    StateMapTree oInstructionFlags;
};
