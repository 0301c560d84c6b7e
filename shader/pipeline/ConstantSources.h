// Where each constant of a linked program is loaded from. The code
// generator names every constant register's source with a 21-bit code and a
// half (x, y or z, w of a 16-byte vector); at link time each is resolved to
// the address of 8 bytes that the state emitter copies into the register
// before every draw: a user constant, a field of the render state, of the
// link object or of the binder, or one of the driver's built-in vectors.
#pragma once

#include "WDDM/Interface/HwState.h"
#include "shader/hw/HwProgram.h"

struct TextureStageRecord;

// The built-in vectors shared by both stages and the stage-specific ones.
// Pairs are stored as {a, b, a, b} so that both halves read the same bytes.
struct BuiltinConstant {
    MUINT32 uiCode;
    MUINT32 auiWords[4];
};

// Vectors of the fixed-size areas the codes can reach.
inline constexpr MUINT32 kRecordVectors = 16 * 7, kMatrixVectors = 16, kGroupMatrixVectors = 32;
// Scalars of a stage: one packed word per integer constant register.
inline constexpr MUINT32 kStageScalars = 16;

// The first code of the computed tables: 512 vectors from 32004, 4 from 32516.
inline constexpr MUINT32 kComputedFirst = 32004, kComputed15First = 32516, kComputedEnd = 32520;

// The areas a program's constants are read from. A missing area reads as
// zero (the static zero source), never as a null address.
struct ConstantAreas {
    using Vec = MUINT32[4];
    using Pair = MUINT32[2];
    // The stage's user constants, its scalar array and default scalar.
    const Vec* paUser;
    MUINT32 uiUserCount;
    const MUINT32* puiScalars;
    MUINT32 uiScalarCount;
    const MUINT32* puiDefaultScalar;
    // The render-state value block: 32 values of 8 bytes.
    const Pair* paValueSlots;
    // Pixel stage: texture-stage records (first vector, pair, second vector)
    // and the auxiliary vectors.
    struct StageRecord {
        const MUINT32* puiFirst;
        const MUINT32* puiPair;
        const MUINT32* puiSecond;
    };
    const StageRecord* paStages;
    MUINT32 uiStageCount;
    // Without such records, the pipeline's own texture-stage records: the
    // bump matrix, the luminance scale and offset, the constant colour.
    const TextureStageRecord* paTextureStages;
    MUINT32 uiTextureStageCount;
    const Vec* paAux;
    MUINT32 uiAuxCount;
    // The binder's own values.
    const MUINT32* puiTextureFactor;
    const MUINT32* puiSignPair;
    const MUINT32* puiSamplePair;
    const MUINT32* puiFogPair;
    const MUINT32* puiDrawSlot;
    // The link object's areas.
    const MUINT32* puiLeading;        // 8 bytes
    const Vec* paPixelBlock;          // 140 vectors
    const MUINT32* puiAfterPixel[2];  // the two 8-byte values after the pixel block
    const MUINT32* apVector[6];       // V1 to V6
    const MUINT32* apPair[5];         // P0 to P4
    const Vec* paBlock6;
    const Vec* paBlock4;
    const Vec* paParameters;  // 80 vectors
    const Vec* paExtra;       // 28 vectors
    const Vec* paRecords;     // up to 16 records of 7 vectors
    const Vec* paMatricesA;   // 4 rows per matrix
    const Vec* paMatricesB;
    // The vertex state group's 8 matrices; the material block (leading
    // vector, first area of 4, second area of 4).
    const Vec* paGroupMatrices;
    const Vec* paMaterialLeading;
    const Vec* apMaterialArea[2];
    // How many vectors of the growable areas can be read: a code past them
    // has no source (the records and matrix arrays hold what the pipeline
    // sized them to, the texture matrices what the context keeps).
    MUINT32 uiRecordVectors;
    MUINT32 auiMatrixVectors[2];  // A, B
    MUINT32 uiGroupMatrixVectors;
    MUINT32 bMaterialSwapped;
    MUINT32 bFixedFunction;  // vertex stage: the fixed-function mode
    MUINT32 bCentred;        // computed vectors sit at texel centres
};

// What building a program's lists recorded.
struct ConstantSourceInfo {
    MUINT32 uiVectorLimit;   // highest register + 1
    MUINT32 uiSpecialLimit;  // highest (register - 32) + 1
    MUINT32 bPixelBlock;
    MUINT32 bParameterBlock;
    MUINT32 bExtraBlock;
};

// The 8 bytes a code and half read from; the static zero pair when the
// code has no source. *pbClamp is set for clamped pixel user constants.
const MUINT32* ResolvePixelConstant(MUINT32 uiCode, MUINT32 uiHalf, MUINT32 uiVersion, const ConstantAreas& a,
                                    ConstantSourceInfo* poInfo, MUINT32* pbClamp);
const MUINT32* ResolveVertexConstant(MUINT32 uiCode, MUINT32 uiHalf, const ConstantAreas& a,
                                     ConstantSourceInfo* poInfo);
// Both lists of a program into its state part; 0 when a list does not fit.
MBOOL BuildConstantSources(const HwProgram& p, MUINT32 bVertex, MUINT32 uiVersion, const ConstantAreas& a,
                           HwStateGroup4* poPart, ConstantSourceInfo* poInfo);
// Whether an address is the static zero pair of codes without a source.
bool IsZeroSource(const void* pv);
// The built-in vector of a code, or null.
const MUINT32* BuiltinVector(MUINT32 uiCode, MUINT32 bVertex, MUINT32 bCentred);
