/*
 * Computes the built-in uniforms from GL state and writes them into a program, one upload group at
 * a time. UploadBuiltinUniforms picks the groups that are due and calls their upload functions,
 * which fetch state from the BuiltInStateSource and pass values to a shared Writer. The Writer
 * tests the program's presence mask, finds the uniform record through the slot table and stores
 * the value with SetUniformRaw. Each upload function tests presence before computing a value, so
 * built-ins the program doesn't use cost little.
 */
#include "Common/ICD/GL/Program/BuiltInUniforms.h"

#include <cmath>
#include <cstring>

#include "Common/ICD/GL/Program/GLSLProgramObject.h"
#include "Common/ICD/GL/State/LightingState.h"
#include "Common/ICD/GL/State/RasterState.h"
#include "Common/ICD/GL/State/SmallStates.h"
#include "Common/ICD/GL/State/TransformState.h"
#include "Common/ICD/GL/State/ViewportState.h"
#include "Common/ICD/GL/Texture/TextureState.h"
#include "core/runtime/MathVector.h"

namespace {

// Presence bits of the built-ins (the link's table gives each its slot).
enum Bit : MUINT32 {
    // These numbers index both the presence mask and BitTable, so they must agree with the bit
    // values in kGLSLBuiltinUniforms. Reordering them would send values to the wrong uniforms.
    kModelView = 0,
    kProjection,
    kMvp,
    kTexture,
    kNormalMatrix,
    kModelViewInverse,
    kProjectionInverse,
    kMvpInverse,
    kTextureInverse,
    kModelViewTranspose,
    kProjectionTranspose,
    kMvpTranspose,
    kTextureTranspose,
    kModelViewInverseTranspose,
    kProjectionInverseTranspose,
    kMvpInverseTranspose,
    kTextureInverseTranspose,
    kNormalScale,
    kClipPlane,
    kDepthRange,
    kPoint,
    kFrontMaterial,
    kBackMaterial,
    kLightSource,
    kLightModel,
    kFrontSceneColor,
    kBackSceneColor,
    kFrontLightProduct,
    kBackLightProduct,
    // Bits 29-31 are skipped. The plane bits that follow must stay consecutive in S, T, R, Q
    // order, because UploadTexture adds 0-3 to the S bit.
    kTextureEnvColor = 32,
    kEyePlaneS,
    kEyePlaneT,
    kEyePlaneR,
    kEyePlaneQ,
    kObjectPlaneS,
    kObjectPlaneT,
    kObjectPlaneR,
    kObjectPlaneQ,
    kFog,
    kFaceConversion,
    kFragCoordCorrection,
};
// Pins the last bit on each side of the gap, so an entry inserted or removed before either one
// stops the build instead of shifting the bits silently.
static_assert(kBackLightProduct == 28 && kFragCoordCorrection == 43);

// The slot of each presence bit, and the name its block's records begin with.
struct BitInfo {
    // Stays -1 for a bit that the link's table doesn't name, which makes Writer::Write skip it.
    MINT32 slot = -1;
    char base[40] = {};
    MUINT32 baseLength = 0;
};

// Builds the table on the first call and returns the same array afterwards. A name is cut at its
// first '[' or '.', so "gl_LightSource[0].ambient" would give the base "gl_LightSource" with
// length 14. If several entries share a bit, the last one decides its slot and base.
const BitInfo* BitTable() {
    static const struct Table {
        BitInfo bits[64];
        Table() {
            for (const GLSLBuiltinUniform& o : kGLSLBuiltinUniforms) {
                BitInfo& b = bits[o.bit];
                b.slot = o.slot;
                MUINT32 n = 0;
                while (o.name[n] != '\0' && o.name[n] != '[' && o.name[n] != '.' && n + 1 < sizeof b.base) ++n;
                std::memcpy(b.base, o.name, n);
                b.baseLength = n;
            }
        }
    } s_oTable;
    return s_oTable.bits;
}

// Addresses a program's uniforms by presence bit and record number, and carries the pool and
// record flag that every write passes on. It holds a reference to the program, so it must not
// outlive it; it is built anew for each upload.
class Writer {
public:
    Writer(GLSLProgramObject& oProgram, ProgramConstantPool* poPool, MUINT32 uiRecord)
        : m_oProgram(oProgram), m_poPool(poPool), m_uiRecord(uiRecord), m_poBits(BitTable()) {}

    // Bits run up to 43, so the mask has to be wider than 32 bits.
    bool Uses(MUINT32 uiBit) const { return (m_oProgram.m_uiBuiltinMask >> uiBit) & 1; }

    // The k-th record of a built-in's block; skipped when it is missing or
    // belongs to another uniform.
    void Write(MUINT32 uiBit, MUINT32 k, MUINT32 uiRegisters, MUINT32 uiFloats, const GLfloat* pfValues) {
        const BitInfo& b = m_poBits[uiBit];
        if (b.slot < 0 || b.slot >= MINT32(GLSLProgramObject::kBuiltinSlots)) return;
        // The program's own number for the first record of the block; negative means there is
        // none. Record k is then found by adding k, which relies on the block's records being
        // numbered consecutively.
        const MINT32 iBase = m_oProgram.m_aiBuiltinSlots[b.slot];
        if (iBase < 0) return;
        const GLSLUniformRecord* po = m_oProgram.GetUniform(iBase + MINT32(k));
        // Adding k can run past the end of a shorter block into a neighbouring uniform, so the
        // record's name must still begin with this built-in's base.
        if (po == nullptr || std::strncmp(po->activeName, b.base, b.baseLength) != 0) return;
        const char c = po->activeName[b.baseLength];
        // The base must also end here. Otherwise "gl_ModelViewMatrix" would accept a record named
        // "gl_ModelViewMatrixInverse", whose next character is 'I'.
        if (c != '[' && c != '.' && c != '\0') return;
        m_oProgram.SetUniformRaw(m_poPool, m_uiRecord, po, uiRegisters, uiFloats, pfValues);
    }
    void Vec4(MUINT32 uiBit, MUINT32 k, const GLfloat* pf) { Write(uiBit, k, 1, 4, pf); }
    void Scalar(MUINT32 uiBit, MUINT32 k, GLfloat f) { Write(uiBit, k, 1, 1, &f); }
    void Matrix(MUINT32 uiBit, MUINT32 k, const GLMatrix4& m) { Write(uiBit, k, 4, 16, m.e); }

private:
    GLSLProgramObject& m_oProgram;
    ProgramConstantPool* m_poPool;
    MUINT32 m_uiRecord;
    const BitInfo* m_poBits;
};

// The matrices of the transform group, each computed at most once.
class Matrices {
public:
    explicit Matrices(BuiltInStateSource& s) : m_oState(s) {}
    // The two source matrices are not copied; the references come straight from the state source.
    // Only derived matrices are stored here.
    const GLMatrix4& MV() { return m_oState.ModelView(); }
    const GLMatrix4& P() { return m_oState.Projection(); }
    const GLMatrix4& MVP() {
        return Once(m_bMvp, m_oMvp, [&] { return GLMatrix4::Multiply(MV(), P()); });
    }
    const GLMatrix4& InvMV() {
        return Once(m_bInvMv, m_oInvMv, [&] { return GLMatrix4::Invert(MV()); });
    }
    const GLMatrix4& InvP() {
        return Once(m_bInvP, m_oInvP, [&] { return GLMatrix4::Invert(P()); });
    }
    const GLMatrix4& InvMVP() {
        return Once(m_bInvMvp, m_oInvMvp, [&] { return GLMatrix4::Invert(MVP()); });
    }
    const GLMatrix4& InvTrMV() {
        return Once(m_bInvTrMv, m_oInvTrMv, [&] { return GLMatrix4::Transpose(InvMV()); });
    }

private:
    // Runs f on the first call and returns the stored result afterwards. Calls may nest, as
    // InvTrMV needs InvMV, because each matrix has its own flag and storage. No flag is ever
    // reset, so an instance must not be kept across a state change.
    template <class F>
    static const GLMatrix4& Once(bool& bDone, GLMatrix4& o, F f) {
        if (!bDone) o = f();
        bDone = true;
        return o;
    }
    BuiltInStateSource& m_oState;
    bool m_bMvp = false, m_bInvMv = false, m_bInvP = false, m_bInvMvp = false, m_bInvTrMv = false;
    GLMatrix4 m_oMvp, m_oInvMv, m_oInvP, m_oInvMvp, m_oInvTrMv;
};

// The Matrices object lives for this call only, so shared intermediate results are reused within
// one upload and can't go stale. The inverse of the model-view matrix, for example, serves the
// normal matrix, the inverse, its transpose and the normal scale, yet is computed once.
void UploadTransform(Writer& w, BuiltInStateSource& s) {
    Matrices m(s);
    if (w.Uses(kModelView)) w.Matrix(kModelView, 0, m.MV());
    if (w.Uses(kProjection)) w.Matrix(kProjection, 0, m.P());
    if (w.Uses(kMvp)) w.Matrix(kMvp, 0, m.MVP());
    if (w.Uses(kTexture))
        for (MUINT32 u = 0; u < 8; ++u) w.Matrix(kTexture, u, s.TextureMatrix(u));
    // Three registers of four floats: the first twelve elements of the inverse transpose, without
    // the last four.
    if (w.Uses(kNormalMatrix)) w.Write(kNormalMatrix, 0, 3, 12, m.InvTrMV().e);
    if (w.Uses(kModelViewInverse)) w.Matrix(kModelViewInverse, 0, m.InvMV());
    if (w.Uses(kProjectionInverse)) w.Matrix(kProjectionInverse, 0, m.InvP());
    if (w.Uses(kMvpInverse)) w.Matrix(kMvpInverse, 0, m.InvMVP());
    if (w.Uses(kTextureInverse))
        for (MUINT32 u = 0; u < 8; ++u) w.Matrix(kTextureInverse, u, GLMatrix4::Invert(s.TextureMatrix(u)));
    if (w.Uses(kModelViewTranspose)) w.Matrix(kModelViewTranspose, 0, GLMatrix4::Transpose(m.MV()));
    if (w.Uses(kProjectionTranspose)) w.Matrix(kProjectionTranspose, 0, GLMatrix4::Transpose(m.P()));
    if (w.Uses(kMvpTranspose)) w.Matrix(kMvpTranspose, 0, GLMatrix4::Transpose(m.MVP()));
    if (w.Uses(kTextureTranspose))
        for (MUINT32 u = 0; u < 8; ++u) w.Matrix(kTextureTranspose, u, GLMatrix4::Transpose(s.TextureMatrix(u)));
    if (w.Uses(kModelViewInverseTranspose)) w.Matrix(kModelViewInverseTranspose, 0, m.InvTrMV());
    if (w.Uses(kProjectionInverseTranspose)) w.Matrix(kProjectionInverseTranspose, 0, GLMatrix4::Transpose(m.InvP()));
    if (w.Uses(kMvpInverseTranspose)) w.Matrix(kMvpInverseTranspose, 0, GLMatrix4::Transpose(m.InvMVP()));
    if (w.Uses(kTextureInverseTranspose))
        for (MUINT32 u = 0; u < 8; ++u)
            w.Matrix(kTextureInverseTranspose, u, GLMatrix4::Transpose(GLMatrix4::Invert(s.TextureMatrix(u))));
    if (w.Uses(kNormalScale)) {
        // Elements 8-10 of inv(MV): the top of its third column.
        const GLMatrix4& i = m.InvMV();
        const GLfloat fSum = i[8] * i[8] + i[9] * i[9] + i[10] * i[10];
        w.Scalar(kNormalScale, 0, static_cast<GLfloat>(1.0 / std::sqrt(static_cast<double>(fSum))));
    }
    if (w.Uses(kClipPlane))
        for (MUINT32 p = 0; p < kClipPlanes; ++p) w.Vec4(kClipPlane, p, s.Transform().clipPlanes[p]);
}

// The seven members are separate scalar records, so the order of the array must match the record
// order: size, minimum, maximum, fade threshold, then the three attenuation factors.
void UploadPoint(Writer& w, BuiltInStateSource& s) {
    if (!w.Uses(kPoint)) return;
    const PointRecord& p = s.Point();
    const GLfloat af[7] = {p.size,           p.minSize,        p.maxSize,       p.fadeThreshold,
                           p.attenuation[0], p.attenuation[1], p.attenuation[2]};
    for (MUINT32 k = 0; k < 7; ++k) w.Scalar(kPoint, k, af[k]);
}

void UploadViewport(Writer& w, BuiltInStateSource& s) {
    if (w.Uses(kDepthRange)) {
        const ViewportRecord& v = s.Viewport();
        w.Scalar(kDepthRange, 0, v.depthNear);
        w.Scalar(kDepthRange, 1, v.depthFar);
        // The third record is the difference far - near, so a range of 0.25 to 0.75 gives 0.5.
        w.Scalar(kDepthRange, 2, v.depthFar - v.depthNear);
    }
    if (w.Uses(kFragCoordCorrection)) {
        // The shader unit's position is the pixel centre counted from the
        // target's top row; x and y are the scale and offset that turn its
        // y into GL's window y, whose centres lie at k + 0.5: H - y in a
        // window, whose rows the board draws top-down, y itself in a
        // framebuffer object, whose rows it draws bottom-up. z and w map
        // the clip z / w that the compile carries for gl_FragCoord.z onto
        // the depth range: its half width and its centre.
        const ViewportRecord& v = s.Viewport();
        // With a window 600 rows high, the top row's y of 0.5 becomes -0.5 + 600 = 599.5; in a
        // framebuffer object it stays 0.5. A depth range of 0 to 1 gives z = w = 0.5, which takes
        // -1 to 0 and 1 to 1.
        const bool bObject = s.DrawsIntoObject();
        const GLfloat af[4] = {bObject ? 1.0f : -1.0f, bObject ? 0.0f : static_cast<GLfloat>(s.DrawHeight()),
                               (v.depthFar - v.depthNear) * 0.5f, (v.depthFar + v.depthNear) * 0.5f};
        w.Vec4(kFragCoordCorrection, 0, af);
    }
}

// red, green, blue = a x b; alpha = a's.
void Product(const GLfloat* a, const GLfloat* b, GLfloat (&r)[4]) {
    for (int i = 0; i < 3; ++i) r[i] = a[i] * b[i];
    r[3] = a[3];
}

// Material and light values are written as stored, while the half vector, spot cosine, scene
// colours and light products are derived here. Front and back have separate presence bits, so a
// program that reads only one side gets only that side.
void UploadLighting(Writer& w, BuiltInStateSource& s) {
    const LightingRecord& l = s.Lighting();
    const MaterialRecord* apoMaterials[2] = {&l.front, &l.back};
    for (MUINT32 f = 0; f < 2; ++f) {
        const MUINT32 uiBit = f == 0 ? kFrontMaterial : kBackMaterial;
        if (!w.Uses(uiBit)) continue;
        const MaterialRecord& m = *apoMaterials[f];
        w.Vec4(uiBit, 0, m.emission);
        w.Vec4(uiBit, 1, m.ambient);
        w.Vec4(uiBit, 2, m.diffuse);
        w.Vec4(uiBit, 3, m.specular);
        w.Scalar(uiBit, 4, m.shininess);
    }
    if (w.Uses(kLightSource)) {
        for (MUINT32 i = 0; i < kLights; ++i) {
            const LightRecord& o = l.lights[i];
            // Each light takes twelve consecutive records, so light 2 starts at record 24 and its
            // spot cutoff is record 31.
            const MUINT32 k = 12 * i;
            w.Vec4(kLightSource, k + 0, o.ambient);
            w.Vec4(kLightSource, k + 1, o.diffuse);
            w.Vec4(kLightSource, k + 2, o.specular);
            w.Vec4(kLightSource, k + 3, o.position);
            // The half vector between the direction to the light and a viewer along +z. The
            // position's w is left out, so it can't affect the length. A position of (3, 0, 4)
            // normalises to (0.6, 0, 0.8); adding 1 to z and normalising again gives about (0.316,
            // 0, 0.949).
            Vec4f h(o.position[0], o.position[1], o.position[2], 0.0f);
            h.Normalize();
            h.z = h.z + 1.0f;
            h.Normalize();
            const GLfloat afHalf[4] = {h.x, h.y, h.z, 1.0f};
            w.Vec4(kLightSource, k + 4, afHalf);
            w.Write(kLightSource, k + 5, 1, 3, o.spotDirection);
            w.Scalar(kLightSource, k + 6, o.spotExponent);
            w.Scalar(kLightSource, k + 7, o.spotCutoff);
            // The cutoff is stored in degrees and the factor is pi / 180. A cutoff of 180 gives a
            // cosine of -1.
            w.Scalar(kLightSource, k + 8, std::cos(o.spotCutoff * 0.017453292f));
            w.Scalar(kLightSource, k + 9, o.constantAttenuation);
            w.Scalar(kLightSource, k + 10, o.linearAttenuation);
            w.Scalar(kLightSource, k + 11, o.quadraticAttenuation);
        }
    }
    if (w.Uses(kLightModel)) w.Vec4(kLightModel, 0, l.modelAmbient);
    for (MUINT32 f = 0; f < 2; ++f) {
        const MUINT32 uiBit = f == 0 ? kFrontSceneColor : kBackSceneColor;
        if (!w.Uses(uiBit)) continue;
        const MaterialRecord& m = *apoMaterials[f];
        GLfloat af[4];
        for (int c = 0; c < 3; ++c) {
            // Scene colour is emission plus material ambient times the light model's ambient: 0.2
            // x 0.5 + 0.1 = 0.2. Its alpha comes from the diffuse material.
            const GLfloat fProduct = m.ambient[c] * l.modelAmbient[c];
            af[c] = fProduct + m.emission[c];
        }
        af[3] = m.diffuse[3];
        w.Vec4(uiBit, 0, af);
    }
    for (MUINT32 f = 0; f < 2; ++f) {
        const MUINT32 uiBit = f == 0 ? kFrontLightProduct : kBackLightProduct;
        if (!w.Uses(uiBit)) continue;
        const MaterialRecord& m = *apoMaterials[f];
        // Three records per light, in the order ambient, diffuse, specular; light 1 therefore uses
        // records 3 to 5.
        for (MUINT32 i = 0; i < kLights; ++i) {
            GLfloat af[4];
            Product(m.ambient, l.lights[i].ambient, af);
            w.Vec4(uiBit, 3 * i + 0, af);
            Product(m.diffuse, l.lights[i].diffuse, af);
            w.Vec4(uiBit, 3 * i + 1, af);
            Product(m.specular, l.lights[i].specular, af);
            w.Vec4(uiBit, 3 * i + 2, af);
        }
    }
}

void UploadTexture(Writer& w, BuiltInStateSource& s) {
    // Environment colours exist for 16 units, but the generation planes below go up to 8 only.
    if (w.Uses(kTextureEnvColor))
        for (MUINT32 u = 0; u < 16; ++u) w.Vec4(kTextureEnvColor, u, s.TextureEnv(u).color);
    for (MUINT32 c = 0; c < 4; ++c) {
        if (w.Uses(kEyePlaneS + c))
            for (MUINT32 u = 0; u < 8; ++u) w.Vec4(kEyePlaneS + c, u, s.TextureEnv(u).eyePlanes[c]);
        if (w.Uses(kObjectPlaneS + c))
            for (MUINT32 u = 0; u < 8; ++u) w.Vec4(kObjectPlaneS + c, u, s.TextureEnv(u).objectPlanes[c]);
    }
}

void UploadFog(Writer& w, BuiltInStateSource& s) {
    if (!w.Uses(kFog)) return;
    const FogRecord& f = s.Fog();
    w.Vec4(kFog, 0, f.color);
    w.Scalar(kFog, 1, f.density);
    w.Scalar(kFog, 2, f.start);
    w.Scalar(kFog, 3, f.end);
    // The precomputed scale for linear fog: a start of 10 and an end of 60 give 1 / 50 = 0.02.
    w.Scalar(kFog, 4, 1.0f / (f.end - f.start));
}

void UploadFrontFace(Writer& w, BuiltInStateSource& s) {
    if (!w.Uses(kFaceConversion)) return;
    // The unit's face value is the sign of the area as the board draws the
    // rows: top-down in a window, whose winding it mirrors, bottom-up in a
    // framebuffer object. gl_FrontFacing = face x scale + 0.5.
    const bool bCcw = s.FrontFace() == 0x0901;  // GL_CCW
    // For counter-clockwise fronts in a window the scale is -0.5, so a face value of -1 gives 1
    // (front) and +1 gives 0. Changing either the winding or the kind of target flips the sign;
    // changing both restores it.
    const GLfloat af[2] = {bCcw != s.DrawsIntoObject() ? -0.5f : 0.5f, 0.5f};
    w.Write(kFaceConversion, 0, 1, 2, af);
}

}  // namespace

// Both arrays are indexed by the group's number, not by its place in kOrder, where point comes
// before viewport.
void UploadBuiltinUniforms(GLSLProgramObject& oProgram, BuiltInStateSource& oState, ProgramConstantPool* poPool,
                           MUINT32 (&auiStamps)[kUploadGroupCount], const MUINT32 (&auiCounters)[kUploadGroupCount],
                           MUINT32 uiRecord, MUINT32 uiForce) {
    if (!oProgram.m_ucUsesBuiltins) return;
    Writer w(oProgram, poPool, uiRecord);
    struct Group {
        ArbUploadGroup group;
        void (*upload)(Writer&, BuiltInStateSource&);
    };
    static constexpr Group kOrder[] = {{kUploadTransform, UploadTransform}, {kUploadPoint, UploadPoint},
                                       {kUploadViewport, UploadViewport},   {kUploadLighting, UploadLighting},
                                       {kUploadTexture, UploadTexture},     {kUploadFog, UploadFog},
                                       {kUploadFrontFace, UploadFrontFace}};
    static_assert(std::size(kOrder) == kUploadGroupCount);
    for (const Group& g : kOrder) {
        // The test is for inequality, not order, so a counter that wraps round still counts as
        // moved. With stamp 5 and counter 7 the group is written and the stamp becomes 7; the next
        // unforced call skips it.
        if (!uiForce && auiStamps[g.group] == auiCounters[g.group]) continue;
        auiStamps[g.group] = auiCounters[g.group];
        g.upload(w, oState);
    }
}
