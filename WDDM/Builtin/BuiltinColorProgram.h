// The colour program: a fixed 56-word prefix and a tail rebuilt per use.
// The tail is either a colour fill of a rectangle (its span widened to
// multiples of eight pixels, the pixels outside the asked span kept), a
// shifted copy (an unscaled copy whose source and destination x differ
// modulo 8, drawn from up to four shifted fetches), or the colour-processing
// chain of a processed blit: scaling, channel reordering, sign fix, colour
// matrix, gamma, bias, luminance, averaging of the samples, rounding, half
// clamp and the output section. Each stage reads the registers the previous
// one wrote and binds its constants after the prefix's.
#pragma once

#include "WDDM/Builtin/BuiltinProgram.h"
#include "shader/hw/HwWordForm.h"

class RsSurface;

// A blit request as the colour program reads it.
struct BlitRequest {
    RsSurface* poSource;
    MINT32 aiSourceBox[6];  // left, top, front, right, bottom, back (the last three exclusive)
    MINT32 aiDestBox[6];
    MUINT8 ucFlags0, ucFlags1, ucFlags2, ucFlags3;
    MUINT32 uiKeyColor;
    MUINT32 uiRotation;
    BlitRequest* poNext;
    MUINT32 auiParams[6];  // transfer matrix, swizzle A, swizzle B, alpha mode, alpha value, alpha key
    double adProcAmp[4];   // brightness, contrast, hue (radians), saturation
};

// Request flag bits.
inline constexpr MUINT8 kBlit0ModeWord = 1u << 3, kBlit0ColorKey = 1u << 4, kBlit0RotationValid = 1u << 5;
inline constexpr MUINT8 kBlit1GammaEncode = 1u << 2, kBlit1GammaDecode = 1u << 3, kBlit1Continues = 1u << 4,
                        kBlit1ShiftedChain = 1u << 5, kBlit1Average = 1u << 6;
inline constexpr MUINT8 kBlit2Alpha = 1u << 3, kBlit2Bias = 1u << 5, kBlit2TransferMatrix = 1u << 6;
inline constexpr MUINT8 kBlit3ProcAmp = 1u << 0, kBlit3SwizzleA = 1u << 2, kBlit3SwizzleB = 1u << 3,
                        kBlit3HalfClamp = 1u << 4, kBlit3Luma = 1u << 5;

// Stage flags: byte index and bit, as one number byte * 8 + bit.
enum BuiltinStage : MUINT32 {
    kStageAverage = 0,
    kStageRound = 1,
    kStageRoundReduced = 2,
    kStageMatrix = 3,
    kStageGamma = 4,
    kStageModeWord = 5,
    kStageColorKey = 6,
    kStageOutputVariant = 7,
    kStageFillTail = 8,
    kStageScale = 9,
    kStageOutputScale = 10,
    kStageBias = 11,
    kStageSwizzleA = 12,
    kStageSwizzleB = 13,
    kStageSignFix = 14,
    kStageHalfClamp = 15,
    kStageLuma = 16,
};

class BuiltinColorProgram : public BuiltinProgram {
public:
    static constexpr MUINT32 kPrefixWords = 56;

    // The register lists of the samples: sample i arrives in codes 4i and 4i + 2.
    struct Registers {
        MUINT32 a[4], b[4];
    };

    MBOOL Init();
    MUINT32 BuildPrefix();

    // The fill tail of a fill request's box; out is the drawn rectangle
    // (left, top, right, bottom). 0 for requests this program cannot fill.
    struct FillRequest {
        MINT32 x0, y0, z0, x1, y1, z1;
        MUINT16 ausColor[4];
        MUINT8 ucFlags;  // bit 0: a mode this program cannot fill; bit 1: allowed with format 12 only
        MUINT32 uiFormat;
    };
    MBOOL BuildFill(RsSurface* poTarget, const FillRequest& roRequest, MINT32 aiOut[4]);

    MBOOL BuildTail(MUINT32 uiMode);
    MBOOL Prepare(RsSurface* poDestination, const BlitRequest* poRequest, MUINT32* puiFlag);
    MBOOL PrepareShiftedCopy(RsSurface* poDestination, const BlitRequest* poRequest, BlitRequest aoScratch[5]);
    static MBOOL ClassifyResource(RsSurface* poResource, MUINT32* puiClass, MINT32* piLayout);

    // The stages; each returns 0 when it lacks room, constants or registers.
    MBOOL EmitAverage(Registers& r);
    MBOOL EmitRound(Registers& r);
    MBOOL EmitMatrix(Registers& r);
    MBOOL EmitGamma(Registers& r);
    MBOOL EmitBias(Registers& r);
    MBOOL EmitSwizzle(Registers& r, MUINT32 uiSamples, MUINT32 uiSelector);
    MBOOL EmitSignFix(Registers& r, MUINT32 uiSamples);
    MBOOL EmitHalfClamp(Registers& r);
    MBOOL EmitLuma(Registers& r);
    MBOOL EmitOutput(Registers& r, MUINT32 uiScaleRegister);

    // The colour matrix M and offset row R of the current parameters (a
    // colour row vector v becomes v M + R), rows as input components.
    void ComputeMatrix(double adM[4][4], double adR[4]) const;
    // Polynomial coefficients out[0..n] fitting the gamma curve of exponent g on [a, b].
    static MBOOL ComputeGammaCurve(double* pdOut, double g, double a, double b, MUINT32 n);

    bool Stage(MUINT32 s) const { return (m_aucStageFlags[s >> 3] >> (s & 7)) & 1; }
    // Sets or clears a stage; a change marks the tail dirty.
    void SetStage(MUINT32 s, bool on) {
        if (Stage(s) == on) return;
        m_aucStageFlags[s >> 3] ^= static_cast<MUINT8>(1u << (s & 7));
        m_bTailDirty = 1;
    }
    MINT32 TemporaryLayout() const override { return m_iSourceLayout; }

    MUINT32 m_uiTransferMatrix = 0;
    Vec2f m_aoStageConst[8]{};
    MUINT32 m_uiModeConstRegister = 0;
    MUINT32 m_uiSavedConstantCount = 0;
    MUINT8 m_aucStageFlags[4] = {};
    MUINT32 m_uiRoundMask = 0;
    MUINT32 m_uiSourceClass = 0;
    MINT32 m_iSourceLayout = 7;
    MUINT32 m_uiSourceFormat = 0;
    MUINT32 m_uiDestClass = 0;
    MINT32 m_iDestLayout = 7;
    MUINT32 m_uiDestFormat = 0;
    float m_afGammaExponent[3] = {1.0f, 1.0f, 1.0f};
    Vec2f m_aoMatrixConst[10]{};
    Vec2f m_aoCurveConst[21]{};
    Vec2f m_aoLumaConst[2]{};
    MUINT32 m_uiStageParamA = 0, m_uiStageParamB = 0;
    MUINT32 m_bTailDirty = 0;
    double m_adProcAmp[4] = {0.0, 1.0, 0.0, 1.0};
    Vec2f m_aoBlitConst[11]{};

private:
    // Sets the control word, marking the output part when it changes.
    void SetControl(MUINT32 uiControl);
    bool RoomFor(MUINT32 uiWords, MUINT32 uiConstants) const {
        return InstructionCount() + uiWords <= kMaxWords && ConstantCount() + uiConstants <= kMaxConstants;
    }
    MUINT32 Bind(Vec2f& roPair) { return AddConstant(&roPair, 0); }
    // Stores a value, marking the tail dirty when it changes.
    template <class T>
    void Store(T& field, T value) {
        if (!(field == value)) {
            field = value;
            m_bTailDirty = 1;
        }
    }
};

// A stage word: a base word with some of its operand fields replaced
// (kKeepOperand keeps one).
inline constexpr MUINT32 kKeepOperand = 0xFFFFFFFFu;
constexpr MUINT64 StageWord(MUINT64 base, MUINT32 dest, MUINT32 a = kKeepOperand, MUINT32 b = kKeepOperand,
                            MUINT32 c = kKeepOperand, MUINT32 e = kKeepOperand) {
    const HwField fields[5] = {HwField::Dest, HwField::SrcA, HwField::SrcB, HwField::SrcC, HwField::SrcE};
    const MUINT32 values[5] = {dest, a, b, c, e};
    for (int i = 0; i < 5; ++i)
        if (values[i] != kKeepOperand) base = SetHwField(base, fields[i], values[i]);
    return base;
}
