// Lighting of a software batch: the fixed-function lighting equation with up
// to eight lights turns the colour streams into lit front and back primary
// and secondary colours, clamped to [0, 1], and the per-vertex fog factor goes
// into the secondary colours' alpha. One stage class per combination of
// lighting on or off, one or two sides, single or separate specular colour
// and material from the state or from the vertex; the choice is made at
// glBegin, so the per-vertex code of the state-material classes tests no
// mode flag.
#pragma once

#include "Common/ICD/GL/State/LightingState.h"
#include "Common/ICD/GL/swtnl/SwEyeSpace.h"

class FogState;
struct GLErrorRecord;

static_assert(sizeof(MaterialRecord) == 80, "a material is 20 floats, in the state and in streams 25 and 26");

// x^e for the spot and specular terms, in single precision: an integer
// exponent from 0 to 128 by squarings in double, any other by powf.
GLfloat SwLightingPower(GLfloat x, GLfloat e);

class SwLightingStage {
public:
    SwLightingStage(LightingState* poLighting, FogState* poFog) : m_poLighting(poLighting), m_poFog(poFog) {}
    virtual ~SwLightingStage() = default;
    SwLightingStage(const SwLightingStage&) = delete;
    SwLightingStage& operator=(const SwLightingStage&) = delete;

    // The current-element references at vertex i.
    virtual void Seek(MUINT32 i);
    // The current vertex takes the lit colours of vertex s, with its own fog factor.
    virtual void CopyColours(MUINT32 s) = 0;
    // Lights the current vertex, then advances the references.
    virtual void Run() = 0;
    // Lights n vertices from the current one on, as n calls of Run would.
    virtual void RunRange(MUINT32 n) {
        for (MUINT32 k = 0; k < n; ++k) Run();
    }

    void BindStreams(SwVertexStreamSet* poStreams) { m_poStreams = poStreams; }
    SwVertexStreamSet* Streams() const { return m_poStreams; }

    // The fog factor of a vertex, 1.0 when there is none to compute here.
    GLfloat FogFactor(GLfloat fEyeZ, GLfloat fFogCoord) const;

    // One light added into the primary colour (single colour) or into the
    // primary and secondary colours (separate specular).
    static void AccumulateLight(const LightingState& oLighting, const LightRecord& oLight,
                                const MaterialRecord& oMaterial, const GLVec4& oEye, const GLVec3& oNormal,
                                GLfloat* pfPrimary);
    static void AccumulateLightSeparate(const LightingState& oLighting, const LightRecord& oLight,
                                        const MaterialRecord& oMaterial, const GLVec4& oEye, const GLVec3& oNormal,
                                        GLfloat* pfPrimary, GLfloat* pfSecondary);
    // The unnormalised vector from the eye position to the light.
    static GLVec3 VectorToLight(const GLVec4& oEye, const GLVec4& oLight);
    // The colour into the fields the colour-material mode names, when the
    // face covers the side (bBack: the back side).
    static void ApplyColorMaterial(MaterialRecord& oMaterial, const GLfloat* pfColor, GLenum eFace, GLenum eMode,
                                   bool bBack);

    // A spot light's cone as the vertices need it: the cosine of the cutoff
    // and the normalised axis (toward the light), kept with the fields they
    // come from and computed again when those change.
    struct SpotCone {
        MUINT32 cutoffBits = 0;
        MUINT32 directionBits[3] = {};
        MUINT8 valid = 0;
        GLfloat cutoffCos = 0.0f;
        GLfloat axis[3] = {};
    };

protected:
    void Advance();

    LightingState* m_poLighting;
    SpotCone m_aoSpotCones[kLights];
    FogState* m_poFog;
    SwVertexStreamSet* m_poStreams = nullptr;
    GLfloat* m_pfEye = nullptr;             // 13
    GLfloat* m_pfNormal = nullptr;          // 15
    GLfloat* m_pfFrontPrimary = nullptr;    // 1
    GLfloat* m_pfFrontSecondary = nullptr;  // 21
    GLfloat* m_pfBackPrimary = nullptr;     // 10
    GLfloat* m_pfBackSecondary = nullptr;   // 11
    GLfloat* m_pfFogCoord = nullptr;        // 27
};

// GL_LIGHTING off: the vertex colours clamped, the fog factor stored.
class SwLightingUnlit final : public SwLightingStage {
public:
    using SwLightingStage::SwLightingStage;
    void Seek(MUINT32 i) override;
    void CopyColours(MUINT32 s) override;
    void Run() override;
    // The same per vertex, with the fog test and the strides taken once.
    void RunRange(MUINT32 n) override;
    // False: RunRange leaves the back colour streams as they are, for a
    // batch whose readers take the front colour for either facing.
    bool copyBack = true;
};

// Lighting with the state's materials, one- or two-sided, single colour or
// separate specular.
template <bool TwoSided, bool Separate>
class SwLightingStateMaterial final : public SwLightingStage {
public:
    using SwLightingStage::SwLightingStage;
    void CopyColours(MUINT32 s) override;
    void Run() override;
    // With the material fixed for the batch (no colour material), four
    // vertices at a time, with the same bits as Run.
    void RunRange(MUINT32 n) override;

private:
    // The base colour, the lights and the primary alpha of one side.
    void LightSide(const MaterialRecord& oMaterial, const GLVec3& oNormal, GLfloat* pfPrimary, GLfloat* pfSecondary);
    // What Run does after the lights of one side were added in.
    void FinishSide(const MaterialRecord& oMaterial, GLfloat* pfPrimary, GLfloat* pfSecondary);
    void FinishVertex();
};
using SwLightingOneSided = SwLightingStateMaterial<false, false>;
using SwLightingOneSidedSeparate = SwLightingStateMaterial<false, true>;
using SwLightingTwoSided = SwLightingStateMaterial<true, false>;
using SwLightingTwoSidedSeparate = SwLightingStateMaterial<true, true>;

// The material changed inside glBegin/glEnd: each vertex's own materials
// (streams 25 and 26), the two-side flag and colour control read per vertex.
class SwLightingPerVertexMaterial final : public SwLightingStage {
public:
    using SwLightingStage::SwLightingStage;
    void Seek(MUINT32 i) override;
    void CopyColours(MUINT32 s) override;
    void Run() override;

private:
    void Advance();

    MaterialRecord* m_poFrontMaterial = nullptr;  // 25
    MaterialRecord* m_poBackMaterial = nullptr;   // 26
};

// Embedded in the software vertex path: one object of each class and the
// selected one.
class SwLightingStageSet {
public:
    SwLightingStageSet(LightingState* poLighting, FogState* poFog)
        : m_poLighting(poLighting),
          unlit(poLighting, poFog),
          oneSided(poLighting, poFog),
          oneSidedSeparate(poLighting, poFog),
          twoSided(poLighting, poFog),
          twoSidedSeparate(poLighting, poFog),
          perVertexMaterial(poLighting, poFog) {}
    SwLightingStageSet(const SwLightingStageSet&) = delete;
    SwLightingStageSet& operator=(const SwLightingStageSet&) = delete;

    // Every stage works on these streams from now on.
    void BindStreams(SwVertexStreamSet* poStreams);
    // At glBegin: the stage for the primitive mode (a mode above 9 records
    // GL_INVALID_ENUM and keeps the selection).
    void SelectForPrimitive(MUINT32 uiMode, GLErrorRecord* poErrors);
    void UsePerVertexMaterial() { selected = &perVertexMaterial; }

    // Vertices first to first + count - 1 through the selected stage.
    void LightRange(MUINT32 uiFirst, MUINT32 uiCount);
    // Flat shading: each vertex takes the lit colours of its source
    // (puiSources[k] for vertex first + k), lighting each source once per run.
    void LightFlatRange(MUINT32 uiFirst, MUINT32 uiCount, const MUINT16* pusSources);

    LightingState* m_poLighting;
    SwLightingStage* selected = nullptr;
    SwLightingUnlit unlit;
    SwLightingOneSided oneSided;
    SwLightingOneSidedSeparate oneSidedSeparate;
    SwLightingTwoSided twoSided;
    SwLightingTwoSidedSeparate twoSidedSeparate;
    SwLightingPerVertexMaterial perVertexMaterial;
};

// The raster position's lighting: one vertex, one-sided, lit through a
// one-vertex scratch stream set (never the streams of a batch), the lit
// primary colour written back into pfColor.
void SwLightRasterVertex(LightingState* poLighting, FogState* poFog, const GLfloat* pfEye, const GLfloat* pfNormal,
                         GLfloat* pfColor);
