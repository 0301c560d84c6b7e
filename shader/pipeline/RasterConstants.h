// The scalar constants the generated programs read of the raster state:
// the viewport mapping with its depth range and guard band, the
// pixel-centre offset, the point size with its limits and attenuation, the
// vertex weight pair, the fog terms and the face sign. Each is a function
// of the few state values it reads, so that the draw-time update feeds it
// from the pipeline's records.
#pragma once

#include "core/runtime/MTypes.h"

// The viewport's constants in the order the programs read them: the
// forward mapping V1, the working mapping V0 (sx, sy, zs, 1, ox, oy, zo, H;
// the inverse one for pre-transformed vertices), depth scale and offset,
// the origin, two zeros, then the guard-band scales and edges.
struct ViewportConstants {
    float afV1[8];
    float afV0[8];
    float fDepthScale, fDepthOffset;
    float fOriginX, fOriginY;
    float afZero[2];
    float fGuardX, fEdgeX, fGuardY, fEdgeY;
};
static_assert(sizeof(ViewportConstants) == 26 * 4);

struct ViewportInput {
    MUINT32 uiX, uiY;  // signed on the OpenGL side
    MUINT32 uiWidth, uiHeight;
    MINT32 iOffsetX, iOffsetY;  // the window offset
    float fDepthA, fDepthB;     // Direct3D: minimum, maximum; OpenGL: scale, offset
    MUINT32 bYUp;               // keeps the y scale positive
    MUINT32 bOpenGl;
    MINT32 iGeneration;
    MUINT32 uiPointMode;   // low 4 bits primitive kind, bits 4-5 class
    MUINT32 uiClipPlanes;  // user clip planes enabled
    MUINT32 uiGuardBandWord;
    MUINT32 bPassThrough;
};

struct ViewportResult {
    ViewportConstants oConst;
    float afPixelOffset[2];
    float fClipScale;
    bool bClipScale;  // the clip-plane scale was computed
};

void ComputeViewportConstants(const ViewportInput& in, ViewportResult* out);
// The pixel-centre offset alone (vertex stage off).
void ComputePixelOffset(const ViewportInput& in, float* pfOffset);

struct PointInput {
    float fSize, fMin, fMax, fA, fB, fC;
    MUINT32 bOpenGl;
    MUINT32 uiOptionByte;    // bit 2 keeps the size unrounded
    MUINT32 uiRoundingByte;  // bit 0 keeps the size unrounded
};
// (a, b, c, size) and (minimum, maximum).
void ComputePointConstants(const PointInput& in, float* pfConst, float* pfRange);

// (start, end / (end - start), 1 / (end - start), density term).
void ComputeFogConstants(float fStart, float fEnd, float fDensity, MUINT32 uiDensityMode, float* pfConst);

// +1, or -1 when the flip bit is set for a primitive kind with faces.
float ComputeFaceSign(MUINT32 uiFlagByte, MUINT32 uiPrimitiveKind);
