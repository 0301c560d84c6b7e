// The first stages of a software batch: eye-space positions and normals,
// texture-coordinate generation and the texture matrices of units 0 to 3,
// and per-vertex point sizes from the distance attenuation. They work on the
// streams of the batch in place; the per-batch drivers run them before
// lighting, and the raster position generates its coordinates through
// SwTexGenStage::GenerateCoords for all eight units.
#pragma once

#include "Common/ICD/GL/swtnl/GLMatrix4.h"
#include "Common/ICD/GL/Vertex/SwVertexStreamSet.h"

class GLApiExec;
class FogState;
class LightingState;
class PointParameterState;
class TextureState;
class TransformState;
struct GLErrorRecord;

// The roles of the streams the per-vertex stages read and write.
namespace swstream {
constexpr MUINT32 kPosition = 0;      // object-space position
constexpr MUINT32 kFrontPrimary = 1;  // vertex colour in, lit front colour out
constexpr MUINT32 kNormal = 2;        // object-space normal
constexpr MUINT32 kTexCoord0 = 4;     // units 0-3 as submitted, generated components in place
constexpr MUINT32 kPointSize = 8;
constexpr MUINT32 kBackPrimary = 10;
constexpr MUINT32 kBackSecondary = 11;
constexpr MUINT32 kEyePosition = 13;
constexpr MUINT32 kEyeNormal = 15;
constexpr MUINT32 kTexCoordOut0 = 16;  // units 0-3 after the texture matrix
constexpr MUINT32 kFrontSecondary = 21;
constexpr MUINT32 kFlatSource = 24;  // 16-bit: the vertex whose colours a vertex takes
constexpr MUINT32 kFrontMaterial = 25;
constexpr MUINT32 kBackMaterial = 26;
constexpr MUINT32 kFogCoord = 27;
constexpr MUINT32 kBatchTexUnits = 4;
}  // namespace swstream
static_assert(swstream::kPosition == kSwPosition && swstream::kFrontPrimary == kSwFrontColor &&
                  swstream::kNormal == kSwNormal && swstream::kTexCoord0 == kSwTexCoord0 &&
                  swstream::kPointSize == kSwPointSize && swstream::kBackPrimary == kSwBackColor &&
                  swstream::kBackSecondary == kSwBackSecondaryColor && swstream::kEyePosition == kSwWorkA &&
                  swstream::kEyeNormal == kSwWorkC && swstream::kTexCoordOut0 == kSwTexCoordOut0 &&
                  swstream::kFrontSecondary == kSwFrontSecondaryColor && swstream::kFlatSource == kSwStageIndicesC &&
                  swstream::kFrontMaterial == kSwFrontMaterial && swstream::kBackMaterial == kSwBackMaterial &&
                  swstream::kFogCoord == kSwFogCoord,
              "the stages and the stream set agree on the stream numbers");

// The state groups the per-vertex stages read (the lighting group is also
// written: colour material changes the GL material vertex by vertex).
struct SwStageState {
    TransformState* transform = nullptr;
    LightingState* lighting = nullptr;
    FogState* fog = nullptr;
    TextureState* texture = nullptr;
    PointParameterState* point = nullptr;
    GLErrorRecord* errors = nullptr;

    static SwStageState Of(GLApiExec& oExec);
};

// The vertices of one batch: vertex 0 to count - 1 of the streams.
struct SwBatchView {
    SwVertexStreamSet* streams = nullptr;
    MUINT32 vertexCount = 0;
};

// Element i of a stream, by its stride.
template <class T = GLfloat>
inline T* SwElement(const SwVertexStream& s, MUINT32 i) {
    return reinterpret_cast<T*>(s.first + static_cast<std::size_t>(i) * s.stride);
}

class SwEyeSpaceStage {
public:
    virtual ~SwEyeSpaceStage() = default;
    // The root does nothing.
    virtual void Run(const SwStageState&, const SwBatchView&) {}

    // Eye normals are needed by lighting and by the normal-based generation
    // modes of a textured unit 0-3.
    static bool NeedsEyeNormals(const SwStageState& oState);
    // Stream 8 = point size × √(1 / (a + b·d + c·d²)), d the eye distance,
    // when the batch has per-vertex point sizes; no clamp, no fade.
    static void AttenuatePointSizes(const SwStageState& oState, const SwBatchView& oBatch, bool bPerVertexSize);
};

// Eye positions (stream 13) for every vertex, eye normals (stream 15) when
// needed, normalised when GL_NORMALIZE or GL_RESCALE_NORMAL is on.
class SwEyeSpaceTransform final : public SwEyeSpaceStage {
public:
    void Run(const SwStageState& oState, const SwBatchView& oBatch) override;
};

class SwTexGenStage {
public:
    virtual ~SwTexGenStage() = default;
    virtual void Run(const SwStageState& oState, const SwBatchView& oBatch) = 0;

    // The enabled coordinates of one unit generated into pfCoord (s, t, r,
    // q in order); the others keep their value.
    static void GenerateCoords(const TextureState& oTexture, const GLfloat* pfObject, const GLfloat* pfEye,
                               const GLfloat* pfNormal, MUINT32 uiUnit, GLfloat* pfCoord);
    // u - 2 (n·u) n with u the unit vector towards the eye position (0 at w = 0).
    static GLVec3 ReflectionVector(const GLVec4& oEye, const GLVec3& oNormal);
};

// Units 0 to Units - 1, skipping untextured units: generation, then the
// unit's texture matrix into stream 16 + unit.
template <MUINT32 Units>
class SwTexGenUnits final : public SwTexGenStage {
public:
    void Run(const SwStageState& oState, const SwBatchView& oBatch) override;
};
using SwTexGenUnit0 = SwTexGenUnits<1>;
using SwTexGenAllUnits = SwTexGenUnits<swstream::kBatchTexUnits>;

// Embedded in the software vertex path: the stage objects and the two
// selected ones.
struct SwTexGenStageSet {
    SwTexGenStageSet() : eyeSpace(&transform), texGen(&unit0) {}
    SwTexGenStageSet(const SwTexGenStageSet&) = delete;
    SwTexGenStageSet& operator=(const SwTexGenStageSet&) = delete;

    // The all-units stage when a unit 0-3 is textured, else the unit-0 stage.
    void SelectForState(const TextureState& oTexture);

    SwEyeSpaceStage* eyeSpace;
    SwEyeSpaceTransform transform;
    SwTexGenStage* texGen;
    SwTexGenUnit0 unit0;
    SwTexGenAllUnits allUnits;
};
