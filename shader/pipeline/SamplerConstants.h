// The five constant vectors the generated programs read of one sampler:
// squared sizes, reciprocal sizes, sizes with the level count, the level-
// of-detail range, and for tiled addressing the tile counts.
#pragma once

#include "core/runtime/MathVector.h"
#include "core/runtime/MTypes.h"

struct SamplerConstInput {
    bool bTexture;  // a texture is bound
    MUINT32 uiWidth, uiHeight, uiDepth;
    MUINT32 uiLevels, uiArraySize;
    MUINT32 uiDimension;  // 2: the depth is the third extent
    bool bBuffer;         // a buffer-type texture
    MUINT32 uiSamplerWord;
    MUINT32 uiBaseLevel, uiLevelLimit;
    float fLodLo, fLodHi;
    MUINT8 ucTileExponent;
    MUINT8 ucFlags;       // bit 4: tiled addressing
    bool bFixedSelector;  // the fixed fragment state's selector word is non-zero
};

// S, R, Z, L and T of one sampler. S.w and R.w keep their values unless
// tiled addressing writes them; T and R.w are written only for tiled
// addressing with a positive tile size.
void ComputeSamplerConstants(const SamplerConstInput& in, Vec4f* poS, Vec4f* poR, Vec4f* poZ, Vec4f* poL, Vec4f* poT);
