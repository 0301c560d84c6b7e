// Fixed-function fragments of a render target's program: the alpha test
// (160), the final-stage words (26, 27), the colour write mask, plane mask
// and raster operation (30), the fixed 25-word block of template 28, the
// device-dependent word (192), the output adjustment and factor stage of the
// program encoder, and the format conversion and output moves (29).
#pragma once

#include "shader/program/GenProgramTemplate.h"

// The fields of the generator's state these fragments read.
struct FragmentState {
    MUINT32 bAlphaTest;
    MUINT32 uiAlphaFunction;  // 1 to 8, 8 always
    MINT32 iAlphaReference;
    MUINT32 bAlphaTestVariant;
    MUINT32 bDiscard;
    MUINT32 bPlaneMask;
    MUINT32 bRasterOp;
    MUINT32 uiPlaneMask;  // four 8-bit channels
    MUINT32 uiRasterOp;   // 1 to 16
    MUINT32 auiWriteMask[8];
    MUINT32 bFinalStage;
    MUINT32 bOutputAdjust;
    MUINT32 bFactorStage;
    MUINT32 uiSelectBit;
    MUINT32 auiFactorWords[2];
    MUINT32 uiProgramControl;  // bits 4 and 5 the device-word bits, bit 7 the state-word bit
};

// The render target as the fragments ask it: format code, conversion kind
// (1, 2 or 3; others none) and whether the colour leaves through two outputs.
struct FragmentTarget {
    MUINT32 uiFormat;
    MUINT32 uiConversionKind;
    MUINT32 bSeparateOutputs;
};

namespace PackedColour {
// Any of the four bytes in 1 to 254.
constexpr bool HasPartialChannel(MUINT32 c) {
    for (int i = 0; i < 4; ++i) {
        const MUINT32 b = (c >> (8 * i)) & 0xFF;
        if (b != 0 && b != 255) return true;
    }
    return false;
}
// Bit 0 byte 2, bit 1 byte 1, bit 2 byte 0, bit 3 byte 3: the bytes that are 255.
constexpr MUINT32 FullChannelMask(MUINT32 c) {
    return (((c >> 16) & 0xFF) == 255 ? 1u : 0u) | (((c >> 8) & 0xFF) == 255 ? 2u : 0u) |
           ((c & 0xFF) == 255 ? 4u : 0u) | ((c >> 24) == 255 ? 8u : 0u);
}
}  // namespace PackedColour
static_assert(!PackedColour::HasPartialChannel(0xFF00FF00u) && PackedColour::HasPartialChannel(0xFF80FF00u));
static_assert(PackedColour::FullChannelMask(0xFF0000FFu) == 12u);

class GenProgramTemplate160 final : public GenProgramTemplate {
public:
    GenProgramTemplate160() : GenProgramTemplate(160) {}
    // 1, 2, 3, 4, 5, 6, 7 -> 1, 1, 5, 3, 2, 4, 0; any other -> 3.
    static constexpr MUINT32 CompareCode(MUINT32 f) {
        constexpr MUINT8 k[8] = {3, 1, 1, 5, 3, 2, 4, 0};
        return f < 8 ? k[f] : 3;
    }
    void Prepare(const FragmentState& s);
    void WriteConstants(ProgramConstantBlock* b, MUINT32 bOffset) const;
    void Generate(const FragmentState& s);
    void Emit(HwProgram* p) const;
    float m_fReference = 0;
};

class GenProgramTemplate26 final : public GenProgramTemplate {
public:
    GenProgramTemplate26() : GenProgramTemplate(26) {}
    void Generate(const FragmentState& s);
    void Emit(HwProgram* p) const { EmitTo(p); }
};

class GenProgramTemplate27 final : public GenProgramTemplate {
public:
    GenProgramTemplate27() : GenProgramTemplate(27) {}
    void Generate();
    void Emit(HwProgram* p) const { EmitTo(p); }
};

class GenProgramTemplate28 final : public GenProgramTemplate {
public:
    GenProgramTemplate28() : GenProgramTemplate(28) {}
    void Generate(MUINT32 bEnable);
    void Emit(HwProgram* p) const;
};

class GenProgramTemplate192 final : public GenProgramTemplate {
public:
    GenProgramTemplate192() : GenProgramTemplate(192) {}
    // ucDeviceKind: the pipeline's device kind byte (code in bits 0-3, class in 4-5).
    void Generate(MUINT8 ucDeviceKind, const FragmentState& s, MUINT32 bMode);
    void Emit(HwProgram* p) const { EmitTo(p); }
};

class ProgramEncoderBase final : public GenProgramTemplate {
public:
    ProgramEncoderBase() : GenProgramTemplate(kBaseNumber) {}
    void Prepare(const FragmentState& s) {
        m_auiWords[0] = s.auiFactorWords[0];
        m_auiWords[1] = s.auiFactorWords[1];
    }
    void WriteConstants(ProgramConstantBlock* b) const;
    void Generate(const FragmentState& s, const FragmentTarget* poTarget, MUINT32 bExtraSelect, MUINT32 uiIndex);
    void Emit(HwProgram* p) const;
    MUINT32 m_bUsesConstant = 0;
    MUINT32 m_auiWords[2] = {0, 0};
};

class GenProgramTemplate29 final : public GenProgramTemplate {
public:
    GenProgramTemplate29() : GenProgramTemplate(29) {}
    // g: the auxiliary program was built; f1, f2: the device-kind format
    // bits; o: the output-mode flag.
    void Generate(const FragmentState& s, const FragmentTarget* poTarget, MUINT32 uiIndex, MUINT32 g, MUINT32 f1,
                  MUINT32 f2, MUINT32 o);
    void Emit(HwProgram* p) const;
    MUINT32 m_uiFlags = 0;
};

class GenProgramTemplate30 final : public GenProgramTemplate {
public:
    GenProgramTemplate30() : GenProgramTemplate(30) {}
    static constexpr MUINT32 RasterOpCode(MUINT32 c) { return c >= 1 && c <= 16 ? c - 1 : 15; }
    static constexpr MUINT32 CopyWriteMask(MUINT32 m) { return m & 15; }
    void Prepare(const FragmentState& s) { m_uiPlaneMask = s.uiPlaneMask; }
    void WriteConstants(ProgramConstantBlock* b) const;
    // uiChannels: the render target's channel mask. *pbReadsDestination:
    // whether the destination must be read.
    void Generate(const FragmentState& s, MUINT32 uiChannels, MUINT32 uiIndex, MUINT32* pbReadsDestination);
    void Emit(HwProgram* p) const;
    MUINT32 m_uiFlags = 0;
    MUINT32 m_uiPlaneMask = 0;
};
