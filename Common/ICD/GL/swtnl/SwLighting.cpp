#include "Common/ICD/GL/swtnl/SwLighting.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "Common/ICD/GL/State/SmallStates.h"

namespace {

// Zero in the pipeline's sense: the exponent field is 0 (±0 and denormals).
bool IsZero(GLfloat f) { return (std::bit_cast<MUINT32>(f) & 0x7F800000u) == 0; }

[[gnu::always_inline]] inline GLVec3 Normalized(const GLVec3& v) {
    const GLfloat fLength = std::sqrt(v.Dot(v));
    return IsZero(fLength) ? v : v * (1.0f / fLength);
}

void Clamp(GLfloat* pf) {
    for (int c = 0; c < 4; ++c) {
        if (pf[c] < 0.0f)
            pf[c] = 0.0f;
        else if (pf[c] > 1.0f)
            pf[c] = 1.0f;
    }
}

void Copy4(GLfloat* pfTo, const GLfloat* pfFrom) { std::memcpy(pfTo, pfFrom, 16); }

void Set4(GLfloat* pf, GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
    pf[0] = r;
    pf[1] = g;
    pf[2] = b;
    pf[3] = a;
}

// rgb = emission + model ambient × ambient; alpha untouched.
void BaseColor(const LightingState& l, const MaterialRecord& m, GLfloat* pf) {
    for (int c = 0; c < 3; ++c) pf[c] = m.emission[c] + l.modelAmbient[c] * m.ambient[c];
}

[[gnu::always_inline]] inline GLfloat Power(GLfloat x, GLfloat e) {
    // The exponents GL accepts (0 to 128) are integers in most programs: x^n
    // by squarings in double keeps every product within a few units in the
    // 53rd bit, so the float it rounds to is the one pow(double) gives.
    if (e >= 0.0f && e <= 128.0f) {
        const MUINT32 n = static_cast<MUINT32>(e);
        if (static_cast<GLfloat>(n) == e) {
            double b = x, r = 1.0;
            for (MUINT32 u = n; u != 0; u >>= 1) {
                if (u & 1) r *= b;
                b *= b;
            }
            return static_cast<GLfloat>(r);
        }
    }
    return std::pow(x, e);
}

using SpotCone = SwLightingStage::SpotCone;

}  // namespace

GLfloat SwLightingPower(GLfloat x, GLfloat e) { return Power(x, e); }

namespace {

// The cone of light l in c, computed again only when its cutoff or its
// direction changed.
const SpotCone& ConeOf(const LightRecord& l, SpotCone& c) {
    MUINT32 auiDirection[3];
    std::memcpy(auiDirection, l.spotDirection, sizeof auiDirection);
    const MUINT32 uiCutoff = std::bit_cast<MUINT32>(l.spotCutoff);
    if (c.valid && c.cutoffBits == uiCutoff && c.directionBits[0] == auiDirection[0] &&
        c.directionBits[1] == auiDirection[1] && c.directionBits[2] == auiDirection[2])
        return c;
    c.cutoffBits = uiCutoff;
    std::memcpy(c.directionBits, auiDirection, sizeof auiDirection);
    c.valid = 1;
    c.cutoffCos = static_cast<GLfloat>(std::cos(static_cast<double>(l.spotCutoff) * 0.017453292519943295));
    Normalized(-GLVec3::Load(l.spotDirection)).Store(c.axis);
    return c;
}

// One light: the ambient term, and with the light facing the vertex the
// diffuse and specular terms; nothing at all outside a spot cone.
template <bool Separate>
void Accumulate(const LightingState& oLighting, const LightRecord& l, SpotCone& oCone, const MaterialRecord& m,
                const GLVec4& oEye, const GLVec3& n, GLfloat* pfPrimary, GLfloat* pfSecondary) {
    GLVec3 oL;
    GLfloat fAtt = 1.0f;
    if (l.directional) {
        oL = Normalized(GLVec3::Load(l.derivedPosition));
        // A directional light keeps its cone (GL 2.0 section 2.14.1): the
        // direction to the light is the same at every vertex.
        if (l.spotCutoff != 180.0f) {
            const SpotCone& c = ConeOf(l, oCone);
            GLfloat fCos = oL.Dot(GLVec3::Load(c.axis));
            if (!(fCos > 0.0f)) fCos = fCos < 0.0f ? 0.0f : fCos;
            if (c.cutoffCos > fCos) return;
            fAtt = Power(fCos, l.spotExponent);
        }
    } else {
        oL = SwLightingStage::VectorToLight(oEye, GLVec4::Load(l.position));
        // The distance both attenuates and normalises.
        const GLfloat d2 = oL.Dot(oL);
        const GLfloat d = std::sqrt(d2);
        if (!IsZero(d)) oL = oL * (1.0f / d);
        // A vertex outside the cone takes nothing: its test comes first.
        GLfloat fSpot = 1.0f;
        if (l.spotCutoff != 180.0f) {
            const SpotCone& c = ConeOf(l, oCone);
            GLfloat fCos = oL.Dot(GLVec3::Load(c.axis));
            if (!(fCos > 0.0f)) fCos = fCos < 0.0f ? 0.0f : fCos;
            if (c.cutoffCos > fCos) return;
            fSpot = Power(fCos, l.spotExponent);
        }
        fAtt = 1.0f / (l.constantAttenuation + l.linearAttenuation * d + l.quadraticAttenuation * d2);
        if (l.spotCutoff != 180.0f) fAtt *= fSpot;
    }
    const GLfloat fNdotL = n.Dot(oL);
    if (fNdotL > 0.0f && !IsZero(fNdotL)) {
        const GLVec3 oE = oLighting.localViewer ? Normalized(-GLVec3::Narrow(oEye)) : GLVec3{0.0f, 0.0f, 1.0f};
        const GLVec3 oH = Normalized(oL + oE);
        GLfloat fNdotH = n.Dot(oH);
        if (fNdotH < 0.0f) fNdotH = 0.0f;
        const GLfloat fSpec = Power(fNdotH, m.shininess);
        for (int c = 0; c < 3; ++c) {
            const GLfloat fAmbient = l.ambient[c] * m.ambient[c];
            const GLfloat fDiffuse = fNdotL * (l.diffuse[c] * m.diffuse[c]);
            const GLfloat fSpecular = fSpec * (l.specular[c] * m.specular[c]);
            if constexpr (Separate) {
                pfPrimary[c] += fAtt * (fAmbient + fDiffuse);
                pfSecondary[c] += fAtt * fSpecular;
            } else {
                pfPrimary[c] += fAtt * (fAmbient + fDiffuse + fSpecular);
            }
        }
    } else {
        for (int c = 0; c < 3; ++c) pfPrimary[c] += fAtt * (l.ambient[c] * m.ambient[c]);
    }
}

// Every enabled light into one side's colours.
template <bool Separate>
void AccumulateAll(const LightingState& l, SpotCone* pCones, const MaterialRecord& m, const GLVec4& oEye,
                   const GLVec3& n, GLfloat* pfPrimary, GLfloat* pfSecondary) {
    for (MUINT32 k = 0; k < kLights; ++k)
        if (l.lights[k].enabled) Accumulate<Separate>(l, l.lights[k], pCones[k], m, oEye, n, pfPrimary, pfSecondary);
}

}  // namespace

GLVec3 SwLightingStage::VectorToLight(const GLVec4& v, const GLVec4& p) {
    const bool bEyeW = !IsZero(v.w), bLightW = !IsZero(p.w);
    if (bEyeW && !bLightW) return GLVec3::Narrow(p);
    if (!bEyeW && bLightW) return -GLVec3::Narrow(v);
    return GLVec3::Narrow(p) - GLVec3::Narrow(v);
}

void SwLightingStage::AccumulateLight(const LightingState& oLighting, const LightRecord& oLight,
                                      const MaterialRecord& oMaterial, const GLVec4& oEye, const GLVec3& oNormal,
                                      GLfloat* pfPrimary) {
    SpotCone oCone;
    Accumulate<false>(oLighting, oLight, oCone, oMaterial, oEye, oNormal, pfPrimary, nullptr);
}

void SwLightingStage::AccumulateLightSeparate(const LightingState& oLighting, const LightRecord& oLight,
                                              const MaterialRecord& oMaterial, const GLVec4& oEye,
                                              const GLVec3& oNormal, GLfloat* pfPrimary, GLfloat* pfSecondary) {
    SpotCone oCone;
    Accumulate<true>(oLighting, oLight, oCone, oMaterial, oEye, oNormal, pfPrimary, pfSecondary);
}

void SwLightingStage::ApplyColorMaterial(MaterialRecord& m, const GLfloat* pfColor, GLenum eFace, GLenum eMode,
                                         bool bBack) {
    if (eFace != glenum::FRONT_AND_BACK && eFace != (bBack ? glenum::BACK : glenum::FRONT)) return;
    switch (eMode) {
    case glenum::AMBIENT: Copy4(m.ambient, pfColor); break;
    case glenum::DIFFUSE: Copy4(m.diffuse, pfColor); break;
    case glenum::SPECULAR: Copy4(m.specular, pfColor); break;
    case glenum::EMISSION: Copy4(m.emission, pfColor); break;
    case glenum::AMBIENT_AND_DIFFUSE:
        Copy4(m.diffuse, pfColor);
        Copy4(m.ambient, pfColor);
        break;
    default: break;
    }
}

GLfloat SwLightingStage::FogFactor(GLfloat fEyeZ, GLfloat fFogCoord) const {
    const FogState& f = *m_poFog;
    if (!f.enabled) return 1.0f;
    const bool bDepth = f.coordinateSource == glenum::FRAGMENT_DEPTH;
    if (bDepth && !f.rangeFlag) return 1.0f;  // depth fog is the hardware's
    const GLfloat c = bDepth ? fEyeZ : fFogCoord;
    const GLfloat t = c * f.density;
    switch (f.mode) {
    case glenum::EXP: return static_cast<GLfloat>(std::exp(-static_cast<double>(std::fabs(t))));
    case glenum::EXP2: return static_cast<GLfloat>(std::exp(-static_cast<double>(t * t)));
    case glenum::LINEAR: {
        const GLfloat fSpan = f.end - f.start;
        if (IsZero(fSpan)) return 1.0f;
        GLfloat v = (f.end - std::fabs(c)) / fSpan;
        if (v < 0.0f)
            v = 0.0f;
        else if (v > 1.0f)
            v = 1.0f;
        return v;
    }
    default: return 1.0f;
    }
}

void SwLightingStage::Seek(MUINT32 i) {
    SwVertexStreamSet& s = *m_poStreams;
    m_pfEye = SwElement(s[swstream::kEyePosition], i);
    m_pfNormal = SwElement(s[swstream::kEyeNormal], i);
    m_pfFrontPrimary = SwElement(s[swstream::kFrontPrimary], i);
    m_pfFrontSecondary = SwElement(s[swstream::kFrontSecondary], i);
    m_pfBackPrimary = SwElement(s[swstream::kBackPrimary], i);
    m_pfBackSecondary = SwElement(s[swstream::kBackSecondary], i);
    m_pfFogCoord = SwElement(s[swstream::kFogCoord], i);
}

void SwLightingStage::Advance() {
    auto step = [&](GLfloat*& pf, MUINT32 uiStream) {
        pf = reinterpret_cast<GLfloat*>(reinterpret_cast<MUINT8*>(pf) + (*m_poStreams)[uiStream].stride);
    };
    step(m_pfEye, swstream::kEyePosition);
    if (m_pfNormal != nullptr) step(m_pfNormal, swstream::kEyeNormal);
    step(m_pfFrontPrimary, swstream::kFrontPrimary);
    step(m_pfFrontSecondary, swstream::kFrontSecondary);
    step(m_pfBackPrimary, swstream::kBackPrimary);
    step(m_pfBackSecondary, swstream::kBackSecondary);
    step(m_pfFogCoord, swstream::kFogCoord);
}

// ---- Lighting off ----

void SwLightingUnlit::Seek(MUINT32 i) {
    SwLightingStage::Seek(i);
    m_pfNormal = nullptr;  // the unlit stage reads no normal
}

void SwLightingUnlit::Run() {
    Clamp(m_pfFrontPrimary);
    Clamp(m_pfFrontSecondary);
    m_pfFrontSecondary[3] = FogFactor(m_pfEye[2], m_pfFogCoord[0]);
    Copy4(m_pfBackPrimary, m_pfFrontPrimary);
    Copy4(m_pfBackSecondary, m_pfFrontSecondary);
    Advance();
}

void SwLightingUnlit::CopyColours(MUINT32 s) {
    SwVertexStreamSet& x = *m_poStreams;
    Copy4(m_pfFrontPrimary, SwElement(x[swstream::kFrontPrimary], s));
    Copy4(m_pfFrontSecondary, SwElement(x[swstream::kFrontSecondary], s));
    m_pfFrontSecondary[3] = FogFactor(m_pfEye[2], m_pfFogCoord[0]);
    Copy4(m_pfBackPrimary, m_pfFrontPrimary);
    Copy4(m_pfBackSecondary, m_pfFrontSecondary);
}

// ---- The state's materials ----

template <bool TwoSided, bool Separate>
void SwLightingStateMaterial<TwoSided, Separate>::LightSide(const MaterialRecord& m, const GLVec3& n,
                                                            GLfloat* pfPrimary, GLfloat* pfSecondary) {
    const LightingState& l = *m_poLighting;
    BaseColor(l, m, pfPrimary);
    if constexpr (Separate) pfSecondary[0] = pfSecondary[1] = pfSecondary[2] = 0.0f;
    AccumulateAll<Separate>(l, m_aoSpotCones, m, GLVec4::Load(m_pfEye), n, pfPrimary, pfSecondary);
    pfPrimary[3] = m.diffuse[3];
    Clamp(pfPrimary);
    if constexpr (!Separate) Set4(pfSecondary, 0.0f, 0.0f, 0.0f, 1.0f);
}

template <bool TwoSided, bool Separate>
void SwLightingStateMaterial<TwoSided, Separate>::Run() {
    LightingState& l = *m_poLighting;
    const GLVec3 n = GLVec3::Load(m_pfNormal);
    if constexpr (TwoSided) {
        if (l.colorMaterialEnabled) l.SetMaterialfv(l.colorMaterialFace, l.colorMaterialMode, m_pfBackPrimary);
        LightSide(l.back, -n, m_pfBackPrimary, m_pfBackSecondary);
    }
    if (l.colorMaterialEnabled) l.SetMaterialfv(l.colorMaterialFace, l.colorMaterialMode, m_pfFrontPrimary);
    LightSide(l.front, n, m_pfFrontPrimary, m_pfFrontSecondary);
    m_pfFrontSecondary[3] = FogFactor(m_pfEye[2], m_pfFogCoord[0]);
    if constexpr (Separate) Clamp(m_pfFrontSecondary);
    if constexpr (TwoSided) {
        m_pfBackSecondary[3] = m_pfFrontSecondary[3];
        if constexpr (Separate) Clamp(m_pfBackSecondary);
    } else {
        Copy4(m_pfBackPrimary, m_pfFrontPrimary);
        Copy4(m_pfBackSecondary, m_pfFrontSecondary);
    }
    Advance();
}

template <bool TwoSided, bool Separate>
void SwLightingStateMaterial<TwoSided, Separate>::CopyColours(MUINT32 s) {
    SwVertexStreamSet& x = *m_poStreams;
    Copy4(m_pfFrontPrimary, SwElement(x[swstream::kFrontPrimary], s));
    Copy4(m_pfFrontSecondary, SwElement(x[swstream::kFrontSecondary], s));
    if constexpr (TwoSided) {
        Copy4(m_pfBackPrimary, SwElement(x[swstream::kBackPrimary], s));
        Copy4(m_pfBackSecondary, SwElement(x[swstream::kBackSecondary], s));
    } else {
        Copy4(m_pfBackPrimary, m_pfFrontPrimary);
        Copy4(m_pfBackSecondary, m_pfFrontSecondary);
    }
    m_pfFrontSecondary[3] = FogFactor(m_pfEye[2], m_pfFogCoord[0]);
    m_pfBackSecondary[3] = m_pfFrontSecondary[3];
}

template class SwLightingStateMaterial<false, false>;
template class SwLightingStateMaterial<false, true>;
template class SwLightingStateMaterial<true, false>;
template class SwLightingStateMaterial<true, true>;

// ---- Per-vertex materials ----

void SwLightingPerVertexMaterial::Seek(MUINT32 i) {
    SwLightingStage::Seek(i);
    m_poFrontMaterial = SwElement<MaterialRecord>((*m_poStreams)[swstream::kFrontMaterial], i);
    m_poBackMaterial = SwElement<MaterialRecord>((*m_poStreams)[swstream::kBackMaterial], i);
}

void SwLightingPerVertexMaterial::Advance() {
    SwLightingStage::Advance();
    const SwVertexStreamSet& s = *m_poStreams;
    m_poFrontMaterial = reinterpret_cast<MaterialRecord*>(reinterpret_cast<MUINT8*>(m_poFrontMaterial) +
                                                          s[swstream::kFrontMaterial].stride);
    m_poBackMaterial = reinterpret_cast<MaterialRecord*>(reinterpret_cast<MUINT8*>(m_poBackMaterial) +
                                                         s[swstream::kBackMaterial].stride);
}

void SwLightingPerVertexMaterial::Run() {
    const LightingState& l = *m_poLighting;
    const bool bSeparate = l.colorControl == glenum::SEPARATE_SPECULAR_COLOR;
    const GLVec4 oEye = GLVec4::Load(m_pfEye);
    const GLVec3 n = GLVec3::Load(m_pfNormal);
    auto side = [&](MaterialRecord& m, const GLVec3& oNormal, GLfloat* pfPrimary, GLfloat* pfSecondary, bool bBack) {
        if (l.colorMaterialEnabled) ApplyColorMaterial(m, pfPrimary, l.colorMaterialFace, l.colorMaterialMode, bBack);
        BaseColor(l, m, pfPrimary);
        pfSecondary[0] = pfSecondary[1] = pfSecondary[2] = 0.0f;
        if (bSeparate)
            AccumulateAll<true>(l, m_aoSpotCones, m, oEye, oNormal, pfPrimary, pfSecondary);
        else
            AccumulateAll<false>(l, m_aoSpotCones, m, oEye, oNormal, pfPrimary, pfSecondary);
        pfPrimary[3] = m.diffuse[3];
    };
    side(*m_poFrontMaterial, n, m_pfFrontPrimary, m_pfFrontSecondary, false);
    m_pfFrontSecondary[3] = FogFactor(m_pfEye[2], m_pfFogCoord[0]);
    Clamp(m_pfFrontPrimary);
    Clamp(m_pfFrontSecondary);
    if (l.twoSide) {
        side(*m_poBackMaterial, -n, m_pfBackPrimary, m_pfBackSecondary, true);
        m_pfBackSecondary[3] = m_pfFrontSecondary[3];
        Clamp(m_pfBackPrimary);
        Clamp(m_pfBackSecondary);
    } else {
        Copy4(m_pfBackPrimary, m_pfFrontPrimary);
        Copy4(m_pfBackSecondary, m_pfFrontSecondary);
    }
    Advance();
}

void SwLightingPerVertexMaterial::CopyColours(MUINT32 s) {
    SwVertexStreamSet& x = *m_poStreams;
    Copy4(m_pfFrontPrimary, SwElement(x[swstream::kFrontPrimary], s));
    Copy4(m_pfFrontSecondary, SwElement(x[swstream::kFrontSecondary], s));
    Copy4(m_pfBackPrimary, SwElement(x[swstream::kBackPrimary], s));
    Copy4(m_pfBackSecondary, SwElement(x[swstream::kBackSecondary], s));
    m_pfFrontSecondary[3] = FogFactor(m_pfEye[2], m_pfFogCoord[0]);
    m_pfBackSecondary[3] = m_pfFrontSecondary[3];
}

// ---- The set ----

void SwLightingStageSet::BindStreams(SwVertexStreamSet* poStreams) {
    SwLightingStage* apo[] = {&unlit, &oneSided, &oneSidedSeparate, &twoSided, &twoSidedSeparate, &perVertexMaterial};
    for (SwLightingStage* po : apo) po->BindStreams(poStreams);
}

void SwLightingStageSet::SelectForPrimitive(MUINT32 uiMode, GLErrorRecord* poErrors) {
    const LightingState& l = *m_poLighting;
    if (!l.lightingEnabled) {
        selected = &unlit;
        return;
    }
    if (uiMode > 9) {
        poErrors->Record(glenum::INVALID_ENUM);
        return;
    }
    const bool bSeparate = l.colorControl == glenum::SEPARATE_SPECULAR_COLOR;
    if (uiMode >= 4 && l.twoSide)
        selected = bSeparate ? static_cast<SwLightingStage*>(&twoSidedSeparate) : &twoSided;
    else
        selected = bSeparate ? static_cast<SwLightingStage*>(&oneSidedSeparate) : &oneSided;
}

void SwLightingStageSet::LightRange(MUINT32 uiFirst, MUINT32 uiCount) {
    if (selected == nullptr || uiCount == 0) return;  // nothing selected yet: a refused glBegin
    selected->Seek(uiFirst);
    for (MUINT32 k = 0; k < uiCount; ++k) selected->Run();
}

void SwLightingStageSet::LightFlatRange(MUINT32 uiFirst, MUINT32 uiCount, const MUINT16* pusSources) {
    if (selected == nullptr) return;
    for (MUINT32 k = 0; k < uiCount; ++k) {
        const MUINT32 v = uiFirst + k, s = pusSources[k];
        if (k == 0 || s != pusSources[k - 1]) {
            selected->Seek(s);
            selected->Run();
        }
        if (s != v) {
            selected->Seek(v);
            selected->CopyColours(s);
        }
    }
}

// ---- The raster position ----

void SwLightRasterVertex(LightingState* poLighting, FogState* poFog, const GLfloat* pfEye, const GLfloat* pfNormal,
                         GLfloat* pfColor) {
    // One element of each stream the stages touch, in place of a batch's
    // streams: the raster position never disturbs a batch, and it is lit
    // even when the path's streams have no storage.
    alignas(16) GLfloat afEye[4], afNormal[4], afFrontPrimary[4], afFrontSecondary[4] = {0, 0, 0, 0}, afBackPrimary[4],
                                                                  afBackSecondary[4], afFog[4] = {0, 0, 0, 0};
    Copy4(afEye, pfEye);
    afNormal[0] = pfNormal[0];
    afNormal[1] = pfNormal[1];
    afNormal[2] = pfNormal[2];
    afNormal[3] = 0.0f;
    Copy4(afFrontPrimary, pfColor);
    SwVertexStreamSet oScratch;
    const struct {
        MUINT32 stream;
        GLfloat* element;
    } aoWindows[] = {{swstream::kEyePosition, afEye},
                     {swstream::kEyeNormal, afNormal},
                     {swstream::kFrontPrimary, afFrontPrimary},
                     {swstream::kFrontSecondary, afFrontSecondary},
                     {swstream::kBackPrimary, afBackPrimary},
                     {swstream::kBackSecondary, afBackSecondary},
                     {swstream::kFogCoord, afFog}};
    for (const auto& w : aoWindows) {
        oScratch[w.stream].SetWindow(reinterpret_cast<MUINT8*>(w.element));
        oScratch[w.stream].stride = 16;
    }
    const bool bSeparate = poLighting->colorControl == glenum::SEPARATE_SPECULAR_COLOR;
    SwLightingOneSided oSingle(poLighting, poFog);
    SwLightingOneSidedSeparate oSeparate(poLighting, poFog);
    SwLightingStage& oStage = bSeparate ? static_cast<SwLightingStage&>(oSeparate) : oSingle;
    oStage.BindStreams(&oScratch);
    oStage.Seek(0);
    oStage.Run();
    Copy4(pfColor, afFrontPrimary);
}
