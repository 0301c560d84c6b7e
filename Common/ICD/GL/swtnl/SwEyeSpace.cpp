/*
 * Fills the eye-space, texture and point-size streams of a software batch. The eye-space stage has
 * to run first, because texture generation and point attenuation both read the eye positions it
 * stores. Eye normals are written only when lighting or a normal-based generation mode asks for
 * them. SelectForState chooses the texture stage from the enabled units, and that stage generates
 * into the submitted coordinates before the texture matrix writes the output streams.
 */
#include "Common/ICD/GL/swtnl/SwEyeSpace.h"

#include <cmath>

#include "Common/ICD/GL/Context/GLApiExec.h"
#include "Common/ICD/GL/State/LightingState.h"
#include "Common/ICD/GL/State/RasterState.h"
#include "Common/ICD/GL/State/TransformState.h"
#include "Common/ICD/GL/Texture/TextureState.h"

// The pointers refer to the context's own state groups, so writes through them change the live GL
// state and they last no longer than x does.
SwStageState SwStageState::Of(GLApiExec& x) {
    SwStageState s;
    s.transform = &x.Transform();
    s.lighting = &x.Lighting();
    s.fog = &x.Fog();
    s.texture = &x.Texture();
    s.point = &x.Point();
    s.errors = &x.m_oErrorRecord;
    return s;
}

namespace {

enum : GLenum {
    kEyeLinear = 0x2400,
    kObjectLinear = 0x2401,
    kSphereMap = 0x2402,
    kNormalMap = 0x8511,
    kReflectionMap = 0x8512,
};

bool NormalBased(GLenum e) { return e == kNormalMap || e == kReflectionMap; }

// The upper-left 3×3 part of m applied to v, each sum from +0.
GLVec3 TransformNormal(const GLMatrix4& m, const GLfloat* v) {
    GLVec3 r;
    for (int j = 0; j < 3; ++j) {
        GLfloat s = 0.0f;
        s += v[0] * m.e[j];
        s += v[1] * m.e[4 + j];
        s += v[2] * m.e[8 + j];
        *r.ElementAt(j) = s;
    }
    return r;
}

}  // namespace

bool SwEyeSpaceStage::NeedsEyeNormals(const SwStageState& oState) {
    for (MUINT32 u = 0; u < swstream::kBatchTexUnits; ++u) {
        const TextureUnit& t = oState.texture->units[u];
        if (t.enables == 0) continue;
        for (MUINT32 c = 0; c < 3; ++c) {
            if (!t.texGenEnabled[c]) continue;
            const GLenum e = t.env.genModes[c];
            // Sphere mapping counts for s and t alone, because GenerateCoords ignores that mode on
            // r; asking for normals there would be wasted work.
            if ((c < 2 && e == kSphereMap) || NormalBased(e)) return true;
        }
    }
    return oState.lighting->lightingEnabled != 0;
}

void SwEyeSpaceTransform::Run(const SwStageState& oState, const SwBatchView& oBatch) {
    SwVertexStreamSet& s = *oBatch.streams;
    const GLMatrix4 m = *oState.transform->m_oModelView.Top();
    const bool bNormals = NeedsEyeNormals(oState);
    // Normals go through the inverse transpose, which keeps them perpendicular to surfaces under
    // uneven scaling: a matrix that doubles x halves the normal's x. Without normals the inversion
    // is skipped and n is not read.
    const GLMatrix4 n = bNormals ? GLMatrix4::Transpose(GLMatrix4::Invert(m)) : m;
    const bool bNormalise = oState.transform->normalize || oState.transform->rescaleNormal;
    for (MUINT32 i = 0; i < oBatch.vertexCount; ++i) {
        GLMatrix4::TransformPoint(GLVec4::Load(SwElement(s[swstream::kPosition], i)), m)
            .Store(SwElement(s[swstream::kEyePosition], i));
        if (!bNormals) continue;
        GLVec3 v = TransformNormal(n, SwElement(s[swstream::kNormal], i));
        if (bNormalise) {
            const GLfloat fLength = v.Length();
            if (!(fLength == 0.0f)) v *= 1.0f / fLength;  // a NaN length divides too
        }
        v.Store(SwElement(s[swstream::kEyeNormal], i));
    }
}

void SwEyeSpaceStage::AttenuatePointSizes(const SwStageState& oState, const SwBatchView& oBatch, bool bPerVertexSize) {
    if (!bPerVertexSize) return;
    SwVertexStreamSet& s = *oBatch.streams;
    const PointParameterState& p = *oState.point;
    const GLfloat a = p.attenuation[0], b = p.attenuation[1], c = p.attenuation[2];
    for (MUINT32 i = 0; i < oBatch.vertexCount; ++i) {
        // The distance is taken after the division by w. With a = b = 0, c = 0.25 and d = 4 the
        // denominator is 4, so a size of 10 becomes 5.
        const GLfloat d = GLVec3::FromHomogeneous(GLVec4::Load(SwElement(s[swstream::kEyePosition], i))).Length();
        const GLfloat fDenominator = a + b * d + c * (d * d);
        *SwElement(s[swstream::kPointSize], i) = p.size * std::sqrt(1.0f / fDenominator);
    }
}

GLVec3 SwTexGenStage::ReflectionVector(const GLVec4& oEye, const GLVec3& n) {
    const GLVec3 h = GLVec3::FromHomogeneous(oEye);
    const GLfloat fLength = h.Length();
    GLVec3 u = {0.0f, 0.0f, 0.0f};
    // At the eye itself there is no direction; u stays 0 and the result is a zero vector instead
    // of NaN.
    if (!(fLength == 0.0f)) u = h * (1.0f / fLength);
    const GLfloat fDot = n.Dot(u);
    return {u.x - (2.0f * n.x) * fDot, u.y - (2.0f * n.y) * fDot, u.z - (2.0f * n.z) * fDot};
}

void SwTexGenStage::GenerateCoords(const TextureState& oTexture, const GLfloat* pfObject, const GLfloat* pfEye,
                                   const GLfloat* pfNormal, MUINT32 uiUnit, GLfloat* pfCoord) {
    const TextureUnit& t = oTexture.units[uiUnit];
    const GLVec4 oObject = GLVec4::Load(pfObject), oEye = GLVec4::Load(pfEye);
    const GLVec3 n = GLVec3::Load(pfNormal);
    GLVec3 r = {0.0f, 0.0f, 0.0f};
    GLfloat m = 0.0f;
    bool bSphere = false;  // r and m hold the sphere map's reflection and scale
    // Worked out at the first of s and t that needs it and shared by the other. A reflection of
    // (0, 0, 1) gives m = 2 × √4 = 4, so s = 0 / 4 + 0.5 = 0.5, the middle of the map.
    auto sphere = [&]() {
        if (bSphere) return;
        r = SwTexGenStage::ReflectionVector(oEye, n);
        const GLfloat z1 = r.z + 1.0f;
        m = 2.0f * std::sqrt(r.x * r.x + r.y * r.y + z1 * z1);
        bSphere = true;
    };
    for (MUINT32 c = 0; c < 4; ++c) {
        if (!t.texGenEnabled[c]) continue;
        const GLenum e = t.env.genModes[c];
        if (e == kEyeLinear) {
            pfCoord[c] = GLVec4::Load(t.env.eyePlanes[c]).Dot(oEye);
        } else if (e == kObjectLinear) {
            pfCoord[c] = GLVec4::Load(t.env.objectPlanes[c]).Dot(oObject);
        } else if (c == 3) {
            continue;  // q takes the linear modes only
        } else if (e == kSphereMap && c < 2) {
            sphere();
            pfCoord[c] = (c == 0 ? r.x : r.y) / m + 0.5f;
        } else if (e == kNormalMap) {
            pfCoord[c] = *n.ElementAt(c);
        } else if (e == kReflectionMap) {
            pfCoord[c] = *ReflectionVector(oEye, n).ElementAt(c);
        }
    }
}

template <MUINT32 Units>
void SwTexGenUnits<Units>::Run(const SwStageState& oState, const SwBatchView& oBatch) {
    SwVertexStreamSet& s = *oBatch.streams;
    const TextureState& oTexture = *oState.texture;
    for (MUINT32 u = 0; u < Units; ++u) {
        const TextureUnit& t = oTexture.units[u];
        if (t.enables == 0) continue;
        const GLMatrix4 m = *oState.transform->m_aoTexture[u].Top();
        const bool bGenerate = t.texGenEnabled[0] || t.texGenEnabled[1] || t.texGenEnabled[2] || t.texGenEnabled[3];
        const SwVertexStream& oIn = s[swstream::kTexCoord0 + u];
        const SwVertexStream& oOut = s[swstream::kTexCoordOut0 + u];
        for (MUINT32 i = 0; i < oBatch.vertexCount; ++i) {
            // Generation overwrites the enabled components in the input stream, and the matrix
            // then reads all four, so submitted and generated components mix before the result
            // goes to the separate output stream.
            GLfloat* pfCoord = SwElement(oIn, i);
            if (bGenerate)
                GenerateCoords(oTexture, SwElement(s[swstream::kPosition], i), SwElement(s[swstream::kEyePosition], i),
                               SwElement(s[swstream::kEyeNormal], i), u, pfCoord);
            GLMatrix4::TransformPoint(GLVec4::Load(pfCoord), m).Store(SwElement(oOut, i));
        }
    }
}

template class SwTexGenUnits<1>;
template class SwTexGenUnits<swstream::kBatchTexUnits>;

void SwTexGenStageSet::SelectForState(const TextureState& oTexture) {
    // With no unit textured the unit-0 stage stays selected, and its Run skips the unit and writes
    // nothing. One textured unit, unit 0 included, is enough to choose the stage for all four.
    eyeSpace = &transform;
    texGen = &unit0;
    for (MUINT32 u = 0; u < swstream::kBatchTexUnits; ++u)
        if (oTexture.units[u].enables != 0) texGen = &allUnits;
}
