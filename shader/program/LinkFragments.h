// Fragments that the shader link step adds to the programs it builds:
// template 176, a fixed sequence in two forms, and template 177, a head, a
// loop over up to six planes whose equations are bound as two constant
// registers each, two component sequences and a tail.
#pragma once

#include "shader/program/GenProgramTemplate.h"

// The link step's parameter record, R[0] to R[8].
struct LinkFragmentParams {
    MUINT32 bSkipPlanes;     // R[0]: leave out the plane loop (and, with R[3] 0, the extra word)
    MUINT32 bEightWordForm;  // R[1]: eight words per plane and an extra constant per two planes
    MUINT32 bOutputForm;     // R[2]: the two-word tail
    MUINT32 bKeep;           // R[3]
    MUINT32 bSelect;         // R[4]: mode of the extra word
    MUINT32 uiPlaneMask;     // R[5]: bits 0-5
    MUINT32 bExtraWord;      // R[6]
    MUINT32 uiSecondMask;    // R[7]: low byte, bits 0-3 count
    MUINT32 bSecondOutput;   // R[8]: with R[2] 0, the one-word tail reading constant register 9
};
static_assert(sizeof(LinkFragmentParams) == 9 * 4);

class GenProgramTemplate176 final : public GenProgramTemplate {
public:
    GenProgramTemplate176() : GenProgramTemplate(176) {}
    void GenerateA(MUINT32 x, MUINT32 y, MUINT32 bNoPrefix);
    void GenerateB(MUINT32 x, MUINT32 z, MUINT32 y, MUINT32 bNoPrefix);
    void Emit(HwProgram* p) const;
};

class GenProgramTemplate177 final : public GenProgramTemplate {
public:
    GenProgramTemplate177() : GenProgramTemplate(177) {}
    // n names the source of the tail's second word; it does not change the words.
    void Generate(MUINT32 a, MUINT32 b, MUINT32 c, MUINT32 n, MUINT32 e, const LinkFragmentParams& R);
    void Emit(HwProgram* p, const LinkFragmentParams& R) const;
    // The dot-product sequence over the components of register pair r
    // named by the low four bits of m, into register 3; scratch 0 to 3.
    void EmitDotSequence(MUINT32 r, MUINT32 m);
};
