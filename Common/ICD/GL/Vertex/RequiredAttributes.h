// Which vertex attributes the current state consumes, so that vertices carry
// exactly those: recomputed from the parts of the state that changed.
#pragma once

#include "Common/ICD/GL/API/GLTypes.h"
#include "core/runtime/MTypes.h"

// One byte each, 0 or 1.
struct RequiredAttributes {
    MUINT8 color = 0, secondaryColor = 0, normal = 0, spare = 0;
    MUINT8 texCoord[4] = {};
    MUINT8 fogCoord = 0;
    MUINT8 edgeFlags = 0;  // the path has noticed edge flags; stays set
};

// What the set is computed from: the state it reads and which of its
// groups changed since the last update.
struct RequiredAttributeInputs {
    bool lighting = false, colorMaterial = false, fastColorMaterial = false;
    bool colorWritesNone = false, alphaTest = false;
    bool texturing[4] = {};
    // Generation modes of s, t, r per unit; 0 when generation is off.
    GLenum texGen[4][3] = {};
    bool colorSum = false, fog = false;
    GLenum fogSource = 0x8451;   // GL_FOG_COORDINATE
    bool edgeFlagLatch = false;  // the first glEdgeFlag(GL_FALSE) was seen
    // A fragment shader's inputs decide the texture, fog and secondary bytes.
    bool fragmentShader = false, shaderReadsTex[4] = {}, shaderReadsFog = false, shaderReadsSecondary = false;
    // Changed: the fragment operations, the enables, the fog group, the textures.
    bool fragmentDirty = false, enablesDirty = false, fogDirty = false, textureDirty = false;
};

// Brings the set up to date; true when the vertex layout must be chosen again.
bool UpdateRequiredAttributes(RequiredAttributes* poSet, const RequiredAttributeInputs& oIn);

// A unit's coordinates are all generated: with a source of n coordinates,
// the first n of s, t, r, q are generated.
bool AllCoordinatesGenerated(MUINT32 uiSourceSize, const bool abGenerated[4]);
