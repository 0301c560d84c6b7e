// Coefficients of the board's video-processing engine: the colour-space
// matrix with its offsets and colour ranges, and the three polyphase scaler
// tables (17 phases of 6 taps: two horizontal, one vertical).
#pragma once

#include "core/runtime/MTypes.h"
#include "core/runtime/MathMatrix.h"

// The colour block of the engine's register image. Component values are on
// a 10-bit scale (black 64, chroma midpoint 512).
struct ColorMatrixRegisters {
    MUINT32 uiRangeLow;  // bits 0-9 first component x 4, 12-19 second, 22-29 third
    MUINT32 uiRangeHigh;
    MUINT32 auiOffset[3];       // bits 0-21: 22-bit two's complement, 9 fraction bits
    MUINT16 ausCoefficient[9];  // bits 0-12: sign-magnitude, 3 integer and 9 fraction bits; row-major
    MUINT16 usSpare;

    void Reset() { *this = ColorMatrixRegisters{}; }
};
static_assert(sizeof(ColorMatrixRegisters) == 40);

namespace ColorMatrix {

// The request's picture controls: brightness (an offset on the 8-bit
// scale), contrast and saturation (gains), hue (radians).
struct Controls {
    float fBrightness, fContrast, fHue, fSaturation;
};

// Standard matrices, rows as output components.
extern const float kYuvToRgb601[9], kRgbToYuv601[9], kYuvToRgb709[9], kRgbToYuv709[9];

void BuildProcAmp(const Controls& c, Mat3f* poP, Vec3f* poOffset);
void Pack(ColorMatrixRegisters* poBlock, const Mat3f& K, const Vec3f& roOffset);
void PackIdentity(ColorMatrixRegisters* poBlock);
void SetRange(ColorMatrixRegisters* poBlock, const MUINT32 auiLow[3], const MUINT32 auiHigh[3]);
void SetYuvToYuv(ColorMatrixRegisters* poBlock, const Controls& c);
void SetYuvToRgb(ColorMatrixRegisters* poBlock, const Controls& c, const float* pfTable);
void SetRgbToYuv(ColorMatrixRegisters* poBlock, const Controls& c, const float* pfTable);
void SetRgbToRgb(ColorMatrixRegisters* poBlock, const Controls& c, const float* pfToYuv, const float* pfToRgb);
// The set-up of a conversion kind (0 to 7) for a destination colour class
// (2 RGB, 8 YCbCr), then the two ranges; always succeeds.
MBOOL SetConversion(ColorMatrixRegisters* poBlock, MUINT32 uiKind, MUINT32 uiDestClass, const Controls& c,
                    const MUINT32 auiLow[3], const MUINT32 auiHigh[3]);

}  // namespace ColorMatrix

namespace ScalerFilter {

inline constexpr MUINT32 kPhases = 17, kTaps = 6, kTableWords = kPhases * kTaps, kTables = 3;
using Tables = MUINT32[kTables][kTableWords];

// The stored sharpening tables, by parameter 20.0 and 16.0.
extern const MUINT32 kTable20[kTableWords];
extern const MUINT32 kTable16[kTableWords];

double Gaussian(double dSigma, double dPosition, MUINT32 uiPhase);
void CopyTable(Tables& roTables, const MUINT32* puiSource, MUINT32 uiMask);
// The stored table of parameter 20.0 or 16.0 into the masked tables; 0 for any other parameter.
MBOOL LoadFixed(Tables& roTables, float fParameter, MUINT32 uiMask);
// A Gaussian table of width sigma into the masked tables.
MBOOL Generate(Tables& roTables, float fSigma, MUINT32 uiMask);

// The table choice of one scale: mode 0 stored, 1 Gaussian, 2 automatic.
struct Choice {
    MUINT32 uiMode;
    float fParameter;
};
// The three tables from the scaler option word and the request's choices
// and sizes; 0 for a stored table of another parameter or a mode above 2.
MBOOL Choose(Tables& roTables, MUINT32 uiOptionWord, const Choice aoChoice[3], MUINT32 uiSourceWidth,
             MUINT32 uiDestWidth, MUINT32 uiSourceHeight, MUINT32 uiDestHeight);

// The register pairs that load the tables: index register 0x157C takes
// 256 t, then data register 0x1580 takes each word as (word & 0x1FFF) << 4
// with bit 31 set. Writes 3 x 103 pairs into out (register, value).
inline constexpr MUINT32 kIndexRegister = 0x157C, kDataRegister = 0x1580;
MUINT32 WritePairs(const Tables& roTables, MUINT32 (*puiOut)[2]);

}  // namespace ScalerFilter

// The scaler's stepping and the source's processing chunks.
namespace VideoScaling {

// The 16.16 source step of n source pixels over m destination pixels and
// its end correction; 0 for an empty destination or a step outside
// 1 to 0x1FFFFF (a reduction of 32:1 or more).
MBOOL ComputeStep(MUINT32 n, MUINT32 m, MUINT32* puiStep, MUINT32* puiCorrection);
// The widest chunk of at most 336 - 2 max(lines, 16) pixels whose last
// piece of a row of w pixels keeps at least that many pixels (even for a
// YCbCr source); 0 when no chunk of 32 pixels or more does.
MBOOL ChooseChunkWidth(MUINT32 w, MUINT32 uiLines, bool bYCbCr, MUINT32* puiChunk);

}  // namespace VideoScaling
