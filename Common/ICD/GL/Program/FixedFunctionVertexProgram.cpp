#include "Common/ICD/GL/Program/FixedFunctionVertexProgram.h"

#include <cstdarg>
#include <cstdio>

#include "Common/ICD/GL/Context/GLApiExec.h"

namespace ffvertex {
namespace {

// The program's text grows in a fixed buffer: eight sets of four generated
// coordinates and a texture matrix each stay far below it.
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
    char m_ac[16384] = {};
    MUINT32 m_uiSize = 0;
    bool m_bFull = false;
};

constexpr char kComponents[4] = {'s', 't', 'r', 'q'};
constexpr char kSwizzle[4] = {'x', 'y', 'z', 'w'};

// The generation mode of component c of a set (0: the vertex's own).
GLenum GenMode(const TextureUnit& u, MUINT32 c) { return u.texGenEnabled[c] ? u.env.genModes[c] : 0; }

bool NeedsNormal(GLenum e) { return e == glenum::SPHERE_MAP || e == glenum::REFLECTION_MAP || e == glenum::NORMAL_MAP; }

}  // namespace

bool CoversState(GLApiExec& roExec) {
    if (roExec.Lighting().lightingEnabled) return false;
    if (roExec.Point().attenuationActive) return false;
    return roExec.GlslProgram().m_ucPointSizeEnabled == 0;
}

bool BuildText(GLApiExec& roExec, MUINT32 uiSets, TextBuffer& roText) {
    const TextureState& oTexture = roExec.Texture();
    bool bEye = roExec.Fog().coordinateSource == glenum::FRAGMENT_DEPTH, bNormal = false, bSphere = false;
    bool bReflection = false;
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
    // Without lighting both faces take the vertex's colours (GL 2.0 section 2.14).
    o.Line("MOV result.color, vertex.color;");
    o.Line("MOV result.color.secondary, vertex.color.secondary;");
    o.Line("MOV result.color.back, vertex.color;");
    o.Line("MOV result.color.back.secondary, vertex.color.secondary;");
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
