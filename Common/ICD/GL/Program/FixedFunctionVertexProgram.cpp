#include "Common/ICD/GL/Program/FixedFunctionVertexProgram.h"

#include <cstdarg>
#include <cstdio>

#include "Common/ICD/GL/Context/GLApiExec.h"

namespace ffvertex {
namespace {

// The program's text grows in a fixed buffer: eight lights lighting both
// sides, eight sets of four generated coordinates and a texture matrix
// each, and the point size stay below it.
class ProgramText {
public:
    void Line(const char* pszFormat, ...) __attribute__((format(printf, 2, 3))) {
        if (m_bFull) return;
        va_list ap;
        va_start(ap, pszFormat);
        const int n = std::vsnprintf(m_ac + m_uiSize, sizeof m_ac - m_uiSize, pszFormat, ap);
        va_end(ap);
        if (n < 0 || MUINT32(n) + 1 >= sizeof m_ac - m_uiSize) {
            m_bFull = true;
            return;
        }
        m_uiSize += MUINT32(n);
        m_ac[m_uiSize++] = '\n';
        m_ac[m_uiSize] = '\0';
    }
    bool Full() const { return m_bFull; }
    const char* Data() const { return m_ac; }
    MUINT32 Size() const { return m_uiSize; }

private:
    char m_ac[32768] = {};
    MUINT32 m_uiSize = 0;
    bool m_bFull = false;
};

constexpr char kComponents[4] = {'s', 't', 'r', 'q'};
constexpr char kSwizzle[4] = {'x', 'y', 'z', 'w'};

// The generation mode of component c of a set (0: the vertex's own).
GLenum GenMode(const TextureUnit& u, MUINT32 c) { return u.texGenEnabled[c] ? u.env.genModes[c] : 0; }

bool NeedsNormal(GLenum e) { return e == glenum::SPHERE_MAP || e == glenum::REFLECTION_MAP || e == glenum::NORMAL_MAP; }

// The material terms of a side that GL_COLOR_MATERIAL takes from the
// vertex colour (GL 2.0 section 2.14.3), one bit each.
enum : MUINT32 { kAmbient = 1, kDiffuse = 2, kSpecular = 4, kEmission = 8 };
constexpr const char* kTermNames[4] = {"ambient", "diffuse", "specular", "emission"};

MUINT32 TrackedTerms(const LightingState& l, bool bBack) {
    if (!l.colorMaterialEnabled) return 0;
    const GLenum eFace = l.colorMaterialFace;
    if (eFace != glenum::FRONT_AND_BACK && eFace != (bBack ? glenum::BACK : glenum::FRONT)) return 0;
    switch (l.colorMaterialMode) {
    case glenum::AMBIENT: return kAmbient;
    case glenum::DIFFUSE: return kDiffuse;
    case glenum::SPECULAR: return kSpecular;
    case glenum::EMISSION: return kEmission;
    case glenum::AMBIENT_AND_DIFFUSE: return kAmbient | kDiffuse;
    default: return 0;
    }
}

// One side of the lit colours: its material, normal and the temporaries
// that gather its primary and secondary colours.
struct Side {
    const char* name;    // "front", "back"
    const char* normal;  // the normal facing the side
    const char* primary;
    const char* secondary;
    MUINT32 tracked;
    // Material term k (kTermNames): the vertex colour when tracked.
    void Material(MUINT32 k, char (&ac)[48]) const {
        if (tracked & 1u << k)
            std::snprintf(ac, sizeof ac, "vertex.color");
        else
            std::snprintf(ac, sizeof ac, "state.material.%s.%s", name, kTermNames[k]);
    }
};

// Lighting as GL 2.0 section 2.14.1 computes it, into the temporaries of
// each side (the back one when two-sided lighting is on). Per enabled
// light: lv the unit vector to the light, la.x its attenuation times its
// spot factor, lh the unit half vector; per side: lc the LIT factors of
// n . VP and n . h, the light's ambient, diffuse and specular products
// gathered in lq, weighted by la.x. The colours are clamped to [0, 1]
// (section 2.14.6); the alpha is the diffuse material's, the secondary
// colour's 0 as on the board's own path.
void WriteLighting(ProgramText& o, const LightingState& l, MUINT32 uiSides, const Side* pSides) {
    const bool bSeparate = l.colorControl == glenum::SEPARATE_SPECULAR_COLOR;
    // The direction to the viewer: from the vertex to the eye for a local
    // viewer, else (0, 0, 1).
    if (l.localViewer) {
        o.Line("DP3 vw.w, eye, eye;");
        o.Line("RSQ vw.w, vw.w;");
        o.Line("MUL vw.xyz, -eye, vw.w;");
    } else {
        o.Line("MOV vw, {0, 0, 1, 0};");
    }
    char ac[48], acOther[48];
    for (MUINT32 s = 0; s < uiSides; ++s) {
        const Side& d = pSides[s];
        // The emission and the scene's ambient light on the ambient material.
        d.Material(0, ac);
        d.Material(3, acOther);
        o.Line("MAD %s, %s, state.lightmodel.ambient, %s;", d.primary, ac, acOther);
        if (bSeparate) o.Line("MOV %s, 0.0;", d.secondary);
    }
    for (MUINT32 i = 0; i < kLights; ++i) {
        const LightRecord& oLight = l.lights[i];
        if (!oLight.enabled) continue;
        if (oLight.directional) {
            o.Line("DP3 lv.w, state.light[%u].position, state.light[%u].position;", i, i);
            o.Line("RSQ lv.w, lv.w;");
            o.Line("MUL lv.xyz, state.light[%u].position, lv.w;", i);
            o.Line("MOV la.x, 1.0;");
        } else {
            // la = (1, d, d^2, 1/d): k0 + k1 d + k2 d^2 by one DP3.
            o.Line("SUB lv.xyz, state.light[%u].position, eye;", i);
            o.Line("DP3 lv.w, lv, lv;");
            o.Line("RSQ la.w, lv.w;");
            o.Line("MUL lv.xyz, lv, la.w;");
            o.Line("MOV la.x, 1.0;");
            o.Line("RCP la.y, la.w;");
            o.Line("MOV la.z, lv.w;");
            o.Line("DP3 la.x, la, state.light[%u].attenuation;", i);
            o.Line("RCP la.x, la.x;");
        }
        if (oLight.spotCutoff != 180.0f) {
            // A directional light keeps its cone too. Outside it (the cosine
            // between the light's axis and the way from the light below the
            // cutoff's) the light gives nothing; inside, the cosine to the
            // spot exponent, by LIT (1 for an exponent of 0).
            o.Line("DP3 lh.w, state.light[%u].spot.direction, state.light[%u].spot.direction;", i, i);
            o.Line("RSQ lh.w, lh.w;");
            o.Line("MUL lh.xyz, state.light[%u].spot.direction, lh.w;", i);
            o.Line("DP3 lh.y, -lv, lh;");
            o.Line("SGE lh.z, lh.y, state.light[%u].spot.direction.w;", i);
            o.Line("MUL la.x, la.x, lh.z;");
            o.Line("MOV lh.x, 1.0;");
            o.Line("MOV lh.w, state.light[%u].attenuation.w;", i);
            o.Line("LIT lh, lh;");
            o.Line("MUL la.x, la.x, lh.z;");
        }
        o.Line("ADD lh.xyz, lv, vw;");
        o.Line("DP3 lh.w, lh, lh;");
        o.Line("RSQ lh.w, lh.w;");
        o.Line("MUL lh.xyz, lh, lh.w;");
        for (MUINT32 s = 0; s < uiSides; ++s) {
            const Side& d = pSides[s];
            o.Line("DP3 lc.x, %s, lv;", d.normal);
            o.Line("DP3 lc.y, %s, lh;", d.normal);
            o.Line("MOV lc.w, state.material.%s.shininess.x;", d.name);
            o.Line("LIT lc, lc;");
            // Term k's product with the light's colour as an operand, in lp
            // when the vertex colour gives the material.
            const auto Product = [&](MUINT32 k) -> const char* {
                if (d.tracked & 1u << k) {
                    o.Line("MUL lp, state.light[%u].%s, vertex.color;", i, kTermNames[k]);
                    return "lp";
                }
                std::snprintf(ac, sizeof ac, "state.lightprod[%u].%s.%s", i, d.name, kTermNames[k]);
                return ac;
            };
            o.Line("MOV lq, %s;", Product(0));
            o.Line("MAD lq, lc.y, %s, lq;", Product(1));
            if (bSeparate) {
                o.Line("MUL lp, lc.z, %s;", Product(2));
                o.Line("MAD %s, la.x, lp, %s;", d.secondary, d.secondary);
            } else {
                o.Line("MAD lq, lc.z, %s, lq;", Product(2));
            }
            o.Line("MAD %s, la.x, lq, %s;", d.primary, d.primary);
        }
    }
    for (MUINT32 s = 0; s < uiSides; ++s) {
        const Side& d = pSides[s];
        d.Material(1, ac);
        o.Line("MOV %s.w, %s.w;", d.primary, ac);
        o.Line("MAX %s, %s, 0.0;", d.primary, d.primary);
        o.Line("MIN %s, %s, 1.0;", d.primary, d.primary);
        if (bSeparate) {
            o.Line("MOV %s.w, 0.0;", d.secondary);
            o.Line("MAX %s, %s, 0.0;", d.secondary, d.secondary);
            o.Line("MIN %s, %s, 1.0;", d.secondary, d.secondary);
        }
    }
}

}  // namespace

bool WritesPointSize(GLApiExec& roExec) { return roExec.Point().attenuationActive != 0; }

bool LightsBackFaces(GLApiExec& roExec) {
    const LightingState& l = roExec.Lighting();
    return l.lightingEnabled && l.twoSide;
}

bool BuildText(GLApiExec& roExec, MUINT32 uiSets, TextBuffer& roText) {
    const TextureState& oTexture = roExec.Texture();
    const LightingState& oLighting = roExec.Lighting();
    const bool bLit = oLighting.lightingEnabled != 0, bPointSize = WritesPointSize(roExec);
    bool bEye = roExec.Fog().coordinateSource == glenum::FRAGMENT_DEPTH || bLit || bPointSize;
    bool bNormal = bLit, bSphere = false, bReflection = false;
    for (MUINT32 k = 0; k < kTexCoordSets; ++k) {
        if ((uiSets >> k & 1) == 0) continue;
        for (MUINT32 c = 0; c < 4; ++c) {
            const GLenum e = GenMode(oTexture.units[k], c);
            bEye |= e == glenum::EYE_LINEAR || e == glenum::SPHERE_MAP || e == glenum::REFLECTION_MAP;
            bNormal |= NeedsNormal(e);
            bSphere |= e == glenum::SPHERE_MAP;
            bReflection |= e == glenum::SPHERE_MAP || e == glenum::REFLECTION_MAP;
        }
    }
    ProgramText o;
    o.Line("!!ARBvp1.0");
    // The position as the fixed-function stage transforms it, clipped by the
    // user planes in eye coordinates.
    o.Line("OPTION ARB_position_invariant;");
    o.Line("TEMP eye, nrm, u, r, m, t;");
    if (bLit) o.Line("TEMP lv, la, lh, lc, lp, lq, vw, c0, c1, c2, c3;");
    if (!bLit) {
        // Without lighting both faces take the vertex's colours (GL 2.0
        // section 2.14): the set-up is one-sided then (LightsBackFaces), so
        // the program writes no back colours, which would only take outputs.
        o.Line("MOV result.color, vertex.color;");
        o.Line("MOV result.color.secondary, vertex.color.secondary;");
    }
    if (bEye)
        for (MUINT32 i = 0; i < 4; ++i)
            o.Line("DP4 eye.%c, state.matrix.modelview.row[%u], vertex.position;", kSwizzle[i], i);
    if (bNormal) {
        // GL 2.0 section 2.11.3: the normal by the inverse transpose of the
        // upper left 3 x 3 of the model-view matrix; then normalised when
        // GL_NORMALIZE is on, else rescaled by 1 / |third row of the inverse|
        // when GL_RESCALE_NORMAL is.
        for (MUINT32 i = 0; i < 3; ++i)
            o.Line("DP3 nrm.%c, state.matrix.modelview.invtrans.row[%u], vertex.normal;", kSwizzle[i], i);
        const TransformState& oTransform = roExec.Transform();
        if (oTransform.normalize) {
            o.Line("DP3 nrm.w, nrm, nrm;");
            o.Line("RSQ nrm.w, nrm.w;");
            o.Line("MUL nrm.xyz, nrm, nrm.w;");
        } else if (oTransform.rescaleNormal) {
            o.Line("MOV m, state.matrix.modelview.inverse.row[2];");
            o.Line("DP3 nrm.w, m, m;");
            o.Line("RSQ nrm.w, nrm.w;");
            o.Line("MUL nrm.xyz, nrm, nrm.w;");
        }
    }
    if (bLit) {
        const bool bTwoSide = LightsBackFaces(roExec);
        const Side aoSides[2] = {{"front", "nrm", "c0", "c1", TrackedTerms(oLighting, false)},
                                 {"back", "-nrm", "c2", "c3", TrackedTerms(oLighting, true)}};
        WriteLighting(o, oLighting, bTwoSide ? 2 : 1, aoSides);
        // Without two-sided lighting the set-up is one-sided and every face
        // takes the front colours, so the program writes the back ones only
        // under two-sided lighting, where the set-up picks them for back
        // faces: two outputs fewer leave room for a fourth set beside the
        // point size.
        const bool bSeparate = oLighting.colorControl == glenum::SEPARATE_SPECULAR_COLOR;
        o.Line("MOV result.color, c0;");
        if (bTwoSide) o.Line("MOV result.color.back, c2;");
        if (bSeparate) {
            o.Line("MOV result.color.secondary, c1;");
            if (bTwoSide) o.Line("MOV result.color.back.secondary, c3;");
        } else {
            o.Line("MOV result.color.secondary, 0.0;");
            if (bTwoSide) o.Line("MOV result.color.back.secondary, 0.0;");
        }
    }
    if (bPointSize) {
        // GL 2.0 section 3.3: the point size times sqrt(1 / (a + b d + c
        // d^2)), d the eye distance (0 at the eye, where 1 / (1/d) is 0),
        // clamped to the minimum and maximum sizes. The fade threshold
        // changes nothing without multisampling, as on the board's own path.
        o.Line("DP3 u.z, eye, eye;");
        o.Line("RSQ u.w, u.z;");
        o.Line("RCP u.y, u.w;");
        o.Line("MOV u.x, 1.0;");
        o.Line("DP3 u.x, u, state.point.attenuation;");
        o.Line("RSQ u.x, u.x;");
        o.Line("MUL u.x, u.x, state.point.size.x;");
        o.Line("MAX u.x, u.x, state.point.size.y;");
        o.Line("MIN result.pointsize.x, u.x, state.point.size.z;");
    }
    if (bReflection) {
        // Section 2.11.4: u the unit vector from the origin to the vertex in
        // eye coordinates, r = u - 2 n' (n' . u).
        o.Line("DP3 u.w, eye, eye;");
        o.Line("RSQ u.w, u.w;");
        o.Line("MUL u.xyz, eye, u.w;");
        o.Line("DP3 r.w, nrm, u;");
        o.Line("ADD r.w, r.w, r.w;");
        o.Line("MAD r.xyz, -nrm, r.w, u;");
    }
    if (bSphere) {
        // s = rx / m + 1/2, t = ry / m + 1/2, m = 2 sqrt(rx^2 + ry^2 + (rz + 1)^2).
        o.Line("ADD m.xyz, r, {0, 0, 1, 0};");
        o.Line("DP3 m.w, m, m;");
        o.Line("RSQ m.w, m.w;");
        o.Line("MUL m.w, m.w, 0.5;");
        o.Line("MAD m.xy, r, m.w, 0.5;");
    }
    for (MUINT32 k = 0; k < kTexCoordSets; ++k) {
        if ((uiSets >> k & 1) == 0) continue;
        // Section 2.11.4: each generated coordinate in place of the
        // vertex's own, then the set's texture matrix (section 2.11.2).
        o.Line("MOV t, vertex.texcoord[%u];", k);
        for (MUINT32 c = 0; c < 4; ++c) {
            const char x = kSwizzle[c], s = kComponents[c];
            switch (GenMode(oTexture.units[k], c)) {
            case glenum::OBJECT_LINEAR:
                o.Line("DP4 t.%c, vertex.position, state.texgen[%u].object.%c;", x, k, s);
                break;
            case glenum::EYE_LINEAR: o.Line("DP4 t.%c, eye, state.texgen[%u].eye.%c;", x, k, s); break;
            case glenum::SPHERE_MAP:
                if (c < 2) o.Line("MOV t.%c, m.%c;", x, x);
                break;
            case glenum::REFLECTION_MAP:
                if (c < 3) o.Line("MOV t.%c, r.%c;", x, x);
                break;
            case glenum::NORMAL_MAP:
                if (c < 3) o.Line("MOV t.%c, nrm.%c;", x, x);
                break;
            default: break;
            }
        }
        for (MUINT32 i = 0; i < 4; ++i)
            o.Line("DP4 result.texcoord[%u].%c, state.matrix.texture[%u].row[%u], t;", k, kSwizzle[i], k, i);
    }
    // Section 3.10: the fog coordinate, or the eye-space distance
    // approximated by the absolute eye z.
    if (roExec.Fog().coordinateSource == glenum::FRAGMENT_DEPTH)
        o.Line("ABS result.fogcoord.x, eye.z;");
    else
        o.Line("MOV result.fogcoord.x, vertex.fogcoord.x;");
    o.Line("END");
    return !o.Full() && roText.Assign(o.Data(), o.Size());
}

}  // namespace ffvertex
