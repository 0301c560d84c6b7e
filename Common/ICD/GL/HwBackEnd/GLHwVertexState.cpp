// The vertex side of draw-time validation: the raster state of the vertex
// program path, and the fixed-function vertex state with lighting,
// materials, transforms and texture-coordinate generation.
#include <bit>
#include <cmath>
#include <cstring>

#include "Common/ICD/GL/API/GLCurrentRecord.h"
#include "Common/ICD/GL/Context/GLApiExec.h"
#include "Common/ICD/GL/HwBackEnd/GLHwStateEmitter.h"
#include "Common/ICD/GL/Program/FixedFunctionVertexProgram.h"
#include "Common/ICD/GL/Program/GLSLProgramObject.h"
#include "Common/ICD/GL/Program/GLSLProgramState.h"
#include "Common/ICD/GL/Program/ProgramStates.h"
#include "Common/ICD/GL/HwBackEnd/HwStateTarget.h"
#include "Common/ICD/GL/Vertex/GlDeviceAggregate.h"
#include "Common/ICD/OS/MSOS/WGLContextManager.h"
#include "Common/ICD/GL/NeighbourCalls.h"
#include "Common/ICD/OS/WDDM/GLCoreLink.h"

namespace {

enum : MUINT32 {
    kRsFillMode = 8,
    kRsCullMode = 22,
    kRsLighting = 137,
    kRsColorMaterial = 141,
    kRsLocalViewer = 142,
    kRsNormalize = 143,
    kRsClipPlaneEnable = 152,
    kRsPointAttenuation = 157,
    kRsPointScaleA = 158,
};
enum : MUINT32 {
    kEsSeparateSpecular = 1,
    kEsTwoSided = 2,
    kEsRescaleNormal = 4,
    kEsFrontFace = 5,
    kEsOffsetFactor = 14,
    kEsLineWidth = 20,
    kEsBackFillMode = 21,
    kEsProgramPointSize = 27,
    kEsProgramTwoSide = 28,
};
enum : MUINT32 { kTfModelView = 1, kTfProjection = 3, kTfModelViewProjection = 7, kTfTexture0 = 16 };
constexpr MUINT32 kDeviceLockEmit = 12;
constexpr MUINT32 kTexGenUnits = 4;

// A rectangle texture is addressed in texels, [0, width] x [0, height],
// while the board's units address every image in [0, 1]. Fixed function
// folds 1 / width and 1 / height of the texture a unit samples into the
// unit's texture transform; a fragment program scales its own rectangle
// lookups, so while one is active the transform stays as GL gives it.
void RectangleScale(GLApiExec& x, MUINT32 u, GLfloat* pfScale) {
    pfScale[0] = pfScale[1] = 1.0f;
    const GLSLProgramObject* poFragment = x.GlslProgram().EffectiveFragmentProgram();
    if (poFragment != nullptr && poFragment->m_ucHasFragment) return;
    const TextureState& ts = x.Texture();
    // The unit samples its highest enabled target: cube map, 3D, rectangle.
    const MUINT8 ucEnables = ts.units[u].enables;
    if (!(ucEnables & kEnableRect) || (ucEnables & (kEnableCube | kEnable3D))) return;
    const TextureObject* po = ts.Bound(u, TextureTarget::Rect);
    const TextureImage* poBase = po != nullptr ? po->Image(0) : nullptr;
    if (poBase == nullptr || poBase->width <= 0 || poBase->height <= 0) return;
    pfScale[0] = 1.0f / static_cast<GLfloat>(poBase->width);
    pfScale[1] = 1.0f / static_cast<GLfloat>(poBase->height);
}

MUINT32 Bits(GLfloat f) { return std::bit_cast<MUINT32>(f); }

}  // namespace

MUINT32 PolygonModeCode(GLenum eMode) { return eMode == 0x1B00 ? 1 : eMode == 0x1B01 ? 2 : eMode == 0x1B02 ? 3 : 0; }

CullFill DeriveCullFill(bool bCull, GLenum eCullFace, GLenum eFrontFace, GLenum eFrontMode, GLenum eBackMode,
                        bool bWindow) {
    CullFill r{};
    r.frontFace = (bWindow && eFrontFace != glenum::CW) || (!bWindow && eFrontFace == glenum::CW) ? 3 : 2;
    if (bCull) {
        const bool a = (eFrontFace == glenum::CCW && eCullFace == glenum::BACK) ||
                       (eFrontFace == glenum::CW && eCullFace == glenum::FRONT);
        r.cull = (a && bWindow) || (!a && !bWindow) ? 2 : 3;
        // Culling both faces leaves no polygon to fill (the draws drop them
        // before the board): the mode is that of filled polygons, so the
        // set-up takes the lines and points as they are.
        r.fill = eCullFace == glenum::FRONT_AND_BACK
                     ? PolygonModeCode(glenum::FILL)
                     : PolygonModeCode(eCullFace == glenum::FRONT ? eBackMode : eFrontMode);
        r.backFill = 0;
    } else if (eFrontMode == eBackMode) {
        r.cull = 1;
        r.fill = PolygonModeCode(eFrontMode);
        r.backFill = 0;
    } else {
        r.cull = 1;
        const bool bCcw = eFrontFace == glenum::CCW;
        r.fill = PolygonModeCode(bCcw ? eFrontMode : eBackMode);
        r.backFill = PolygonModeCode(bCcw ? eBackMode : eFrontMode);
    }
    return r;
}

void BuildLightRecord(const LightRecord& l, MUINT32* w) {
    const bool bDirectional = l.position[3] == 0.0f;
    // A directional light with a cone still lights through its cone
    // (GL 2.0 section 2.14.1), but the program's directional light has no
    // cone. It goes as a spot light 2^60 along its direction, with the
    // attenuation of a directional light: the vertex vanishes against such
    // a position in single precision, so the vector to the light is the
    // direction itself at every vertex.
    const bool bDirectionalSpot = bDirectional && l.spotCutoff != 180.0f;
    w[0] = bDirectionalSpot ? 2 : bDirectional ? 3 : l.spotCutoff == 180.0f ? 1 : 2;
    auto put = [&w](MUINT32 at, const GLfloat* p, MUINT32 n) {
        for (MUINT32 k = 0; k < n; ++k) w[at + k] = Bits(p[k]);
    };
    put(1, l.diffuse, 4);
    put(5, l.specular, 4);
    put(9, l.ambient, 4);
    put(13, l.derivedPosition, 3);
    if (bDirectionalSpot) {
        const double x = l.derivedPosition[0], y = l.derivedPosition[1], z = l.derivedPosition[2];
        const double d = std::sqrt(x * x + y * y + z * z);
        const double s = d > 0.0 ? 1152921504606846976.0 / d : 0.0;  // 2^60
        const GLfloat afFar[3] = {static_cast<GLfloat>(x * s), static_cast<GLfloat>(y * s),
                                  static_cast<GLfloat>(z * s)};
        put(13, afFar, 3);
    }
    put(16, l.spotDirection, 3);
    w[19] = 0;
    w[20] = Bits(l.spotExponent);
    w[21] = Bits(bDirectionalSpot ? 1.0f : l.constantAttenuation);
    w[22] = Bits(bDirectionalSpot ? 0.0f : l.linearAttenuation);
    w[23] = Bits(bDirectionalSpot ? 0.0f : l.quadraticAttenuation);
    w[24] = 0;
    w[25] = Bits(l.spotCutoff);
}

void BuildMaterialRecord(const MaterialRecord& m, GLfloat* f) {
    std::memcpy(f, m.diffuse, 16);
    std::memcpy(f + 4, m.ambient, 16);
    std::memcpy(f + 8, m.specular, 16);
    std::memcpy(f + 12, m.emission, 16);
    f[16] = m.shininess;
}

MUINT32 TexGenModeCode(GLenum eMode) {
    switch (eMode) {
    case glenum::OBJECT_LINEAR: return 1;
    case glenum::EYE_LINEAR: return 2;
    case glenum::SPHERE_MAP: return 3;
    case glenum::REFLECTION_MAP: return 5;
    case glenum::NORMAL_MAP: return 6;
    default: return 0;
    }
}

MUINT32 MaterialFaceCode(GLenum eFace) { return eFace == 0x404 ? 1 : eFace == 0x408 ? 3 : 2; }

MUINT32 MaterialModeCode(GLenum eMode) {
    switch (eMode) {
    case glenum::DIFFUSE: return 1;
    case glenum::AMBIENT: return 2;
    case glenum::SPECULAR: return 3;
    case glenum::EMISSION: return 4;
    case glenum::AMBIENT_AND_DIFFUSE: return 5;
    default: return eMode < 0x1203 ? 2 : 4;
    }
}

void GLHwStateEmitter::EmitDepthRange() {
    const ViewportState& v = m_poExec->Viewport();
    const GLfloat fScale = (v.depthFar - v.depthNear) * 0.5f;
    const GLfloat fOffset = (v.depthNear + v.depthFar) * 0.5f;
    DeviceLockGuard oLock(m_poDevice, kDeviceLockEmit);
    Target()->SetDepthRange(fScale, fOffset);
}

void GLHwStateEmitter::EmitClipPlanes(bool bProgramClips) {
    const TransformState& t = m_poExec->Transform();
    MUINT32 uiMask = 0;
    {
        DeviceLockGuard oLock(m_poDevice, kDeviceLockEmit);
        for (MUINT32 i = 0; i < kClipPlanes; ++i) {
            Target()->SetClipPlane(i, t.clipPlanes[i]);
            if (t.clipPlaneEnabled[i]) uiMask |= 1u << i;
        }
    }
    SetRegister(kRsClipPlaneEnable, bProgramClips ? uiMask : 0);
}

void GLHwStateEmitter::EmitPolygonOffset() {
    const PolygonState& p = m_poExec->Polygon();
    EmitDepthRange();
    WriteExtendedState(kEsOffsetFactor, Bits(p.offsetFactor));
    WriteExtendedState(kEsOffsetFactor + 1, Bits(p.offsetUnits));
    WriteExtendedState(kEsOffsetFactor + 2, p.offsetPointEnabled);
    WriteExtendedState(kEsOffsetFactor + 3, p.offsetLineEnabled);
    WriteExtendedState(kEsOffsetFactor + 4, p.offsetFillEnabled);
}

void GLHwStateEmitter::EmitCullAndFill(bool bModesApplied) {
    const PolygonState& p = m_poExec->Polygon();
    const GLenum eFront = bModesApplied ? glenum::FILL : p.frontMode, eBack = bModesApplied ? glenum::FILL : p.backMode;
    const CullFill r = DeriveCullFill(p.cullFaceEnabled, p.cullFaceMode, p.frontFace, eFront, eBack,
                                      !m_poExec->Framebuffer().IsObjectBound());
    WriteExtendedState(kEsFrontFace, r.frontFace);
    SetRegister(kRsCullMode, r.cull);
    SetRegister(kRsFillMode, r.fill);
    WriteExtendedState(kEsBackFillMode, r.backFill);
}

void GLHwStateEmitter::EmitVertexProgramRasterState() {
    if (CurrentShadow() == nullptr || m_poDevice == nullptr) return;
    GLApiExec& x = *m_poExec;
    const MUINT32& d = x.m_uiDirtyA;
    // Under a GLSL vertex shader the planes clip only when it writes a clip vertex.
    if (x.Transform().m_uiDirty & kTransformClipPlanes) {
        const GLSLProgramObject* poVertex = x.GlslProgram().EffectiveVertexProgram();
        EmitClipPlanes(poVertex == nullptr || (poVertex->m_uiOutputFlags & kProgramVertexClipFlag) != 0);
    }
    if (d & kDirtyPolygon) {
        EmitPolygonOffset();
        EmitCullAndFill();
    }
    if (d & kDirtyLine) WriteExtendedState(kEsLineWidth, Bits(static_cast<GLfloat>(x.Line().roundedWidth)));
    if ((d & kDirtyViewport) && !(d & kDirtyPolygon)) EmitDepthRange();
    if (d & kDirtyPrograms) {
        // The driver's own fixed-function vertex program has the set-up take
        // its point size and back colours as that stage's state asks.
        const GLSLProgramState& g = x.GlslProgram();
        const bool bFixed = x.ArbProgram().FixedFunctionVertexActive();
        WriteExtendedState(kEsProgramPointSize, bFixed ? ffvertex::WritesPointSize(x) : g.m_ucPointSizeEnabled);
        WriteExtendedState(kEsProgramTwoSide, bFixed && ffvertex::LightsBackFaces(x) ? 1 : g.m_ucTwoSideEnabled);
    }
}

void GLHwStateEmitter::SetColorMaterial(MUINT8 ucEnable, GLenum eFace, GLenum eMode) {
    HwStateShadow* poShadow = CurrentShadow();
    if (poShadow == nullptr) return;
    poShadow->WriteRenderState(kRsColorMaterial, ucEnable);
    DeviceLockGuard oLock(m_poDevice, kDeviceLockEmit);
    Target()->SetMaterialSource(MaterialFaceCode(eFace), MaterialModeCode(eMode));
}

void GLHwStateEmitter::EmitLighting() {
    LightingState& l = m_poExec->Lighting();
    MUINT32& c = l.m_uiDirty;
    if (c == 0) return;
    if (c & kLightingDirtyColorMaterial) {
        SetColorMaterial(l.colorMaterialEnabled, l.colorMaterialFace, l.colorMaterialMode);
        l.routedFace = 0x404;
        l.routedMode = 0x1201;
        l.routedTarget = l.front.diffuse;
        l.routed = 0;
        c |= kLightingDirtyColorMaterial | kLightingDirtyMaterial;
    }
    if (c & kLightingDirtyModelAmbient) {
        DeviceLockGuard oLock(m_poDevice, kDeviceLockEmit);
        Target()->SetAmbient(l.modelAmbient);
    }
    if (c & kLightingDirtyModel) {
        SetRegister(kRsLocalViewer, l.localViewer);
        WriteExtendedState(kEsTwoSided, l.twoSide);
    }
    if (c & (kLightingDirtyEnable | kLightingDirtyModel))
        WriteExtendedState(kEsSeparateSpecular, l.lightingEnabled && l.colorControl == 0x81FA ? 1 : 0);
    SetRegister(kRsLighting, l.lightingEnabled);
    for (MUINT32 i = 0; i < kLights; ++i) {
        if (!(c & kLightingDirtyLight0 << i)) continue;
        MUINT32 auiRecord[kLightRecordWords];
        BuildLightRecord(l.lights[i], auiRecord);
        DeviceLockGuard oLock(m_poDevice, kDeviceLockEmit);
        if (l.lights[i].enabled)
            Target()->EnableLight(i + 1);
        else
            Target()->DisableLight(i + 1);
        Target()->SetLight(i + 1, auiRecord);
    }
    if (c & kLightingDirtyMaterial) {
        GLfloat afFront[kMaterialRecordFloats], afBack[kMaterialRecordFloats];
        BuildMaterialRecord(l.front, afFront);
        BuildMaterialRecord(l.back, afBack);
        DeviceLockGuard oLock(m_poDevice, kDeviceLockEmit);
        Target()->SetMaterial(afFront, 1);
        Target()->SetMaterial(afBack, 2);
    }
}

void GLHwStateEmitter::EmitTransforms() {
    TransformState& t = m_poExec->Transform();
    const MUINT32 uiChanged = t.m_uiDirty;
    if (uiChanged & kTransformClipPlanes) EmitClipPlanes(true);
    if (uiChanged & kTransformNormalize) SetRegister(kRsNormalize, t.normalize);
    if (uiChanged & kTransformRescaleNormal) WriteExtendedState(kEsRescaleNormal, t.rescaleNormal);
    const GLMatrix4& mv = *t.m_oModelView.Top();
    const GLMatrix4& p = *t.m_oProjection.Top();
    auto send = [this](MUINT32 uiType, const GLMatrix4& m) {
        DeviceLockGuard oLock(m_poDevice, kDeviceLockEmit);
        Target()->SetTransform(uiType, m.e);
    };
    if (uiChanged & (kTransformModelView | kTransformProjection))
        send(kTfModelViewProjection, GLMatrix4::Multiply(mv, p));
    if (uiChanged & kTransformModelView) send(kTfModelView, mv);
    if (uiChanged & kTransformProjection) send(kTfProjection, p);
}

void GLHwStateEmitter::EmitTexGen() {
    GLApiExec& x = *m_poExec;
    TextureState& ts = x.Texture();
    const bool bTexGenDirty = ts.Dirty() & kDirtyTexGen;
    for (MUINT32 u = 0; u < kTexGenUnits; ++u) {
        const TextureUnit& unit = ts.units[u];
        GLfloat afScale[2];
        RectangleScale(x, u, afScale);
        const bool bScaleChanged = afScale[0] != m_aafRectangleScale[u][0] || afScale[1] != m_aafRectangleScale[u][1];
        if (!bTexGenDirty && !bScaleChanged && !(x.Transform().m_uiDirty & (kTransformTexture0 << u))) continue;
        m_aafRectangleScale[u][0] = afScale[0], m_aafRectangleScale[u][1] = afScale[1];
        GLMatrix4 gen;
        gen.SetIdentity();
        for (MUINT32 c = 0; c < 4; ++c) {
            if (!unit.texGenEnabled[c]) continue;
            const GLenum eMode = unit.env.genModes[c];
            const GLfloat* pfPlane = eMode == 0x2400   ? unit.env.eyePlanes[c]
                                     : eMode == 0x2401 ? unit.env.objectPlanes[c]
                                                       : nullptr;
            if (pfPlane == nullptr) continue;
            // Row c of the generation matrix (column-major storage).
            for (MUINT32 k = 0; k < 4; ++k) gen[4 * k + c] = pfPlane[k];
        }
        GLMatrix4 m = GLMatrix4::Multiply(gen, *x.Transform().m_aoTexture[u].Top());
        // s and t of the result scaled (rows 0 and 1, column-major); q is
        // left alone, so projected coordinates divide to texels scaled too.
        for (MUINT32 k = 0; k < 4; ++k) m[4 * k] *= afScale[0], m[4 * k + 1] *= afScale[1];
        ts.projectiveUnit[u] = m[3] != 0.0f || m[7] != 0.0f || m[11] != 0.0f || m[15] != 1.0f;
        DeviceLockGuard oLock(m_poDevice, kDeviceLockEmit);
        Target()->SetTransform(kTfTexture0 + u, m.e);
    }
    if (bTexGenDirty) {
        for (MUINT32 u = 0; u < kTexGenUnits; ++u) {
            const TextureUnit& unit = ts.units[u];
            MUINT32 uiMask = 0;
            for (MUINT32 c = 0; c < 4; ++c)
                if (unit.texGenEnabled[c]) uiMask |= 1u << c;
            WriteStageExtra(u, 0, uiMask);
            for (MUINT32 c = 0; c < 4; ++c) WriteStageExtra(u, 1 + c, TexGenModeCode(unit.env.genModes[c]));
        }
    }
}

void GLHwStateEmitter::EmitFixedFunctionVertexState() {
    NoteNeighbourCall(NeighbourCall::EmitFixedFunctionVertexState);
    HwStateShadow* poShadow = CurrentShadow();
    if (poShadow == nullptr || m_poDevice == nullptr) return;
    GLApiExec& x = *m_poExec;
    const MUINT32& d = x.m_uiDirtyA;
    EmitLighting();
    // The board's fixed-function program writes the back colours under
    // two-sided lighting; the set-up and a fragment program or shader take
    // them for back faces by the same two-sided switch that an
    // application's vertex program raises. Left as the last program draw
    // set it, a fragment program would read the front output, which the
    // board's program fills for the face the rasteriser calls front.
    WriteExtendedState(kEsProgramTwoSide, ffvertex::LightsBackFaces(x) ? 1 : 0);
    if (d & kDirtyPolygon) EmitPolygonOffset();
    if (d & kDirtyLine) WriteExtendedState(kEsLineWidth, Bits(static_cast<GLfloat>(x.Line().roundedWidth)));
    const PointParameterState& pt = x.Point();
    if (d & kDirtyPoint) SetRegister(kRsPointAttenuation, pt.attenuationActive);
    if ((d & kDirtyViewport) && !(d & kDirtyPolygon)) EmitDepthRange();
    if ((d & (kDirtyPoint | kDirtyViewport)) && pt.attenuationActive) {
        const GLfloat h = static_cast<GLfloat>(x.Viewport().height);
        for (MUINT32 k = 0; k < 3; ++k) SetRegister(kRsPointScaleA + k, Bits(pt.attenuation[k] * h * h));
    }
    if (x.Transform().m_uiDirty != 0) EmitTransforms();
    EmitTexGen();
    if (d & kDirtyPolygon) EmitCullAndFill();
    EmitFixedFunctionVertexProgram();
}

void GLHwStateEmitter::EmitFixedFunctionVertexProgram() {
    HwStateShadow* poShadow = CurrentShadow();
    if (poShadow == nullptr || m_poDevice == nullptr || (m_poExec->m_uiDirtyA & kDirtyPrograms) == 0) return;
    if (poShadow->pendingVertexProgram != 0) {
        DeviceLockGuard oLock(m_poDevice, kDeviceLockEmit);
        Target()->SetVertexShader(0);
        poShadow->pendingVertexProgram = 0;
    }
    const MUINT8 ucBit = static_cast<MUINT8>(poShadow->vertexRecord[0] >> 31);
    if (ucBit != poShadow->vertexModeBit) {
        DeviceLockGuard oLock(m_poDevice, kDeviceLockEmit);
        Target()->SetVertexMode(ucBit);
        poShadow->vertexModeBit = ucBit;
    }
}
