// The link object of a vertex and pixel shader pair, in the least form the
// program binders need until the shader objects own it: the constant areas
// that linked programs read their link-time constants from, and the values
// of the link that the input binding reads. The areas live in the object,
// so every program bound under one link reads the same storage and a new
// link never rewrites what another link's programs read.
#pragma once

#include "shader/pipeline/ConstantSources.h"

struct BinderState;
class NotifierA;

struct ShaderLinkObject {
    using Vec = MUINT32[4];
    static constexpr MUINT32 kVectors = 6, kPairs = 5, kBlock6 = 6, kBlock4 = 4, kParameters = 80, kExtra = 28,
                             kPixelBlock = 140, kRecords = 16, kRecordVectors = 7, kMatrixRows = 16;

    // Constant areas.
    MUINT32 auiLeading[2];
    Vec aVectors[kVectors];          // V1 to V6
    MUINT32 aauiPairs[kPairs][2];    // P0 to P4
    Vec aBlock6[kBlock6];
    Vec aBlock4[kBlock4];
    Vec aParameters[kParameters];
    Vec aExtra[kExtra];
    Vec aPixelBlock[kPixelBlock];
    MUINT32 aauiAfterPixel[2][2];    // the two 8-byte values after the pixel block
    Vec aRecords[kRecords * kRecordVectors];
    Vec aMatricesA[kMatrixRows];     // four rows per matrix
    Vec aMatricesB[kMatrixRows];

    // What the input binding reads of the link.
    MUINT32 bFixedFunction;
    MUINT32 uiVertexShaderHandle;
    MUINT32 auiExtraFetch[2];
    MUINT32 bExtraFetch;
    MUINT32 bPointSprites;
    MUINT32 bPointSize;
    MUINT32 bSpriteCoordinates;
    const NotifierA* poDeclaration;  // the current vertex declaration

    // Every area and value zero, no declaration.
    void Clear();
    // Points the link's areas of a program's constant areas at this object.
    void FillAreas(ConstantAreas* poAreas) const;
    // The link's values into the binders' state; the state's areas name this object.
    void FillBinderState(BinderState* poState) const;
};
