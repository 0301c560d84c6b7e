// The link object of a vertex and pixel shader pair, in the least form the
// program binders need until the shader objects own it: the constant areas
// that linked programs read their link-time constants from, the values of
// the link that the input binding reads, and the two stage binders with
// one state part per program. The areas live in the object, so every
// program bound under one link reads the same storage and a new link never
// rewrites what another link's programs read.
#pragma once

#include "shader/pipeline/ConstantSources.h"
#include "shader/pipeline/ProgramBinders.h"

class ShaderLinkObject {
public:
    enum : MUINT32 { kPixel, kVertex, kStages };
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

    ShaderLinkObject() { Clear(); }
    ~ShaderLinkObject() { ReleaseStages(); }
    ShaderLinkObject(const ShaderLinkObject&) = delete;
    ShaderLinkObject& operator=(const ShaderLinkObject&) = delete;

    // Every area and value zero, no declaration (the stages stay).
    void Clear();
    // Points the link's areas of a program's constant areas at this object.
    void FillAreas(ConstantAreas* poAreas) const;
    // The link's values into the binders' state; the state's areas name this object.
    void FillBinderState(BinderState* poState) const;

    // Binds the pixel stage when a pixel set is given, then the vertex stage
    // when a vertex set is given, each program to a state part of its own;
    // 0 when a stage fails, with no stage left bound. The state must outlive
    // the binding.
    MBOOL BindStages(BinderState* poState, HwProgramSet* poPixelSet, HwProgramSet* poVertexSet);
    // Before a draw: every bound stage refreshed (all of it when watched
    // state changed); 0 refuses the draw.
    MBOOL UpdateStages(MUINT32 uiWatched);
    void ReleaseStages();
    // The state parts of a stage (one per program of its set), or null.
    ProgramStatePart* Parts(MUINT32 uiStage) const { return uiStage < kStages ? m_apParts[uiStage] : nullptr; }
    StageBinder& Stage(MUINT32 uiStage) { return m_aoStages[uiStage < kStages ? uiStage : 0]; }

private:
    StageBinder m_aoStages[kStages];
    ProgramStatePart* m_apParts[kStages] = {};
    MUINT32 m_auiPartCount[kStages] = {};
};
