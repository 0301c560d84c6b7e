// Colour blending inside a render target's draw-time program (template
// 171). The program's colour is in registers 8 (red, green) and 9 (blue,
// alpha), the second source colour in 6 and 7, the destination colour, which
// the template asks the generator for, in 12 and 13. Each register holds two
// components. The source and destination factors become one descriptor per
// register pair; a pattern that folds away constant factors and shared
// registers is chosen for each pair, and the result goes back to 8 and 9.
#pragma once

#include "shader/program/GenProgramTemplate.h"

// Register to 16-bit input value, local to one program's generation; its
// entries become the program's extra inputs in register order.
using GeneratorInputMap = GenKeyMap;

// The blend state of the generator's state record.
struct BlendState {
    MUINT32 uiEnableMask;    // bit i: render target i blends
    MUINT32 uiBits;          // separate alpha (bit 0), operations, factors (MainBits layout)
    MUINT32 uiPackedColour;  // bytes 0 to 3
    float afColour[4];
    MUINT32 bWindowed;
    MINT32 iWindowKind;

    MUINT32 SeparateAlpha() const { return uiBits & 1; }
    MUINT32 ColourOp() const { return (uiBits >> 1) & 7; }
    MUINT32 AlphaOp() const { return (uiBits >> 4) & 7; }
    MUINT32 SrcAlpha() const { return (uiBits >> 7) & 31; }
    MUINT32 SrcColour() const { return (uiBits >> 12) & 31; }
    MUINT32 DstAlpha() const { return (uiBits >> 17) & 31; }
    MUINT32 DstColour() const { return (uiBits >> 22) & 31; }
    // The packed word of the given factors and operations.
    static constexpr MUINT32 Pack(MUINT32 src, MUINT32 dst, MUINT32 op, MUINT32 srcA = 0, MUINT32 dstA = 0,
                                  MUINT32 opA = 0, MUINT32 sep = 0) {
        return (sep & 1) | (op & 7) << 1 | (opA & 7) << 4 | (srcA & 31) << 7 | (src & 31) << 12 | (dstA & 31) << 17 |
               (dst & 31) << 22;
    }
};

// One factor for one register pair: positive (1 the factor, 0 one minus
// it); kind (0 constant register, 1 computed scratch register, 2 register);
// number; swizzle (0 the constants zero and one, 2 the pair, 3 the second
// component in both halves).
struct BlendFactorDescriptor {
    MUINT32 uiPositive;
    MUINT32 uiKind;
    MUINT32 uiNumber;
    MUINT32 uiSwizzle;
    bool IsConstant() const { return uiKind == 0; }
    bool operator==(const BlendFactorDescriptor&) const = default;
};

class GenProgramTemplate171 final : public GenProgramTemplate {
public:
    GenProgramTemplate171() : GenProgramTemplate(171) {}

    void Prepare(const BlendState& s);
    void WriteConstants(ProgramConstantBlock* b) const;
    // Fills the slot buffer, binds the constant registers in the program and
    // puts the destination inputs into the map. uiFormat and uiConversion:
    // the render target's format code and its conversion kind (selector 1).
    // 0 when the map could not take an input.
    MBOOL Generate(HwProgram* p, const BlendState& s, MUINT32 r, MUINT32 uiFormat, MUINT32 uiConversion,
                   GeneratorInputMap* poMap);

    static bool NeedsBlending(const BlendState& s, MUINT32 r);
    static bool FactorsEquivalent(MUINT32 c, MUINT32 a);

    float m_afParam[8] = {};
    MUINT32 m_bSpecialOutput = 0;
    MUINT32 m_bSecondColour = 0;

private:
    struct Terms {
        MUINT32 x, y, t, s, u, o0, o1, m;
    };
    struct Side {
        BlendFactorDescriptor d[2];
        bool readRG, readBA, saturate;
    };
    Side SourceFactor(MUINT32 code, MUINT32 fmt);
    Side DestinationFactor(MUINT32 code, MUINT32 fmt);
    BlendFactorDescriptor AlphaFactor(MUINT32 code);
    void SaturationWords(MUINT32 hi, MUINT32 lo);

    void EmitBlendTerms(BlendFactorDescriptor a, BlendFactorDescriptor b, const Terms& t);
    void EmitMixedTerms(BlendFactorDescriptor a, BlendFactorDescriptor b, const Terms& t);
    void EmitPositiveTerms(BlendFactorDescriptor a, BlendFactorDescriptor b, const Terms& t);
    void EmitGeneric(const BlendFactorDescriptor& a, const BlendFactorDescriptor& b, const Terms& t);
    // The patterns; swapped exchanges the descriptors' roles and t with s
    // (the result register stays s). 1 when the pattern wrote its word.
    bool PatternZero(const BlendFactorDescriptor& a, const BlendFactorDescriptor& b, const Terms& t, bool sw);
    bool PatternOne(const BlendFactorDescriptor& a, const BlendFactorDescriptor& b, const Terms& t, bool sw);
    bool PatternSharedRegister(const BlendFactorDescriptor& a, const BlendFactorDescriptor& b, const Terms& t, bool sw,
                               MUINT32 op);
    bool PatternConstants(const BlendFactorDescriptor& a, const BlendFactorDescriptor& b, const Terms& t, bool sw,
                          MUINT32 op);
    bool PatternConstantAndSameRegister(const BlendFactorDescriptor& a, const BlendFactorDescriptor& b, const Terms& t,
                                        bool sw);
    bool PatternOneComplement(const BlendFactorDescriptor& a, const BlendFactorDescriptor& b, const Terms& t);
    bool PatternConstantAndComplementRegister(const BlendFactorDescriptor& a, const BlendFactorDescriptor& b,
                                              const Terms& t, bool sw);

    MUINT32 m_bBlendColour = 0;
    MUINT32 m_bInverseColour = 0;
};
