// The description of fixed-function vertex processing that the vertex link
// fills and the fixed-function program builder reads and completes.
#pragma once

#include "core/runtime/MTypes.h"

struct PixelStageGroup;
struct FogStateGroup;
struct RasterGroup;

struct VsFixedFunctionDesc {
    // m_usFlags bits.
    enum : MUINT16 {
        kEyePosition = 1u << 0,
        kNormal = 1u << 1,
        kIndexedBlend = 1u << 2,
        kGenNeedsNormal = 1u << 3,
        kGenUsesNormal = 1u << 4,
        kGenNeedsPosition = 1u << 5,
        kGenNeedsEyeVector = 1u << 6,
        kReflection = 1u << 7,
        kSphereMap = 1u << 8,
        kEyeDistance = 1u << 9,
        kEyeDistanceSquared = 1u << 10,
        kTwoSided = 1u << 11,
        kIndexWord = 1u << 12,
        kProjection = 1u << 13,
        kProjectionOwnStage = 1u << 14,
    };
    static constexpr MUINT32 kMaxStages = 28;
    static constexpr MUINT32 kApiOpenGl = 1, kApiDirect3D = 2;

    MUINT32 m_uiPointLights;
    MUINT32 m_uiDirectionalLights;
    MUINT32 m_uiSpotLights;
    // Per stage: byte 0 the source kinds of x (low nibble) and y, byte 1 of z
    // and w.
    MUINT8 m_aucStageKinds[kMaxStages][4];
    MUINT32 m_uiStageCount;
    const PixelStageGroup* m_poPixelState;
    const FogStateGroup* m_poFogState;   // its mode word's low byte is the fog flag byte
    const RasterGroup* m_poRasterState;  // its word: the primitive byte, then the point-size flags byte
    MUINT16 m_usFlags;
    MUINT32 m_uiApi;
    MUINT32 m_bPretransformed;
    MUINT32 m_bPositionOffset;
    MUINT32 m_uiBlendMatrices;
    MUINT32 m_uiBlendIndices;
    // Front diffuse, back diffuse, front specular, back specular, front
    // ambient, back ambient, front emissive, back emissive: 0 material, 1
    // vertex colour 0, 2 vertex colour 1.
    MUINT32 m_auiMaterialSource[8];
    // The pixel program's input that takes the clip z and w (a GL fragment
    // program reading its window depth or 1/w: the pixel stage's position
    // input carries x and y only): the program also writes them, as x and
    // y, to a generic output of this usage index.
    MUINT32 m_bClipDepthOutput;
    MUINT32 m_uiClipDepthIndex;
    // The pixel program reads the fog coordinate (a GL fragment program or
    // shader): oFog carries the coordinate, the vertex's own or the eye
    // distance by the fog byte's bit 7, whether fog is on or not, in place
    // of the fog factor only the fixed-function pixel path blends with.
    MUINT32 m_bFogCoordinateOutput;

    // Direct3D conventions, no lights, no stages, no flags, no blending, no
    // state records.
    void Reset() {
        *this = VsFixedFunctionDesc{};
        m_uiApi = kApiDirect3D;
    }
};
