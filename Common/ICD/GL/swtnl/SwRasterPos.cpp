// The current-attribute block's defaults and the raster-position operations.
#include <cmath>
#include <cstring>

#include "Common/ICD/GL/Context/GLApiExec.h"
#include "Common/ICD/GL/swtnl/CurrentAttribState.h"
#include "Common/ICD/GL/swtnl/SwEyeSpace.h"
#include "Common/ICD/GL/swtnl/SwLighting.h"

namespace {

void Set4(GLfloat* v, GLfloat a, GLfloat b, GLfloat c, GLfloat d) {
    v[0] = a;
    v[1] = b;
    v[2] = c;
    v[3] = d;
}

// The transform group's change bits that make the cached matrices stale:
// model-view, projection and the private matrix.
constexpr MUINT32 kCacheStale = kTransformModelView | kTransformProjection | kTransformPrivate;
static_assert(kTransformPrivate == 1u << 26);

// The tolerance is absolute and does not scale with w. With w = 1 a coordinate of 1.000005 still
// counts as inside, while 1.1 is out.
constexpr GLfloat kClipEpsilon = 1e-5f;

// |coordinate| against |w|: inside, or outside by no more than the epsilon.
bool WithinClipVolume(GLfloat fCoordinate, GLfloat fW) {
    const GLfloat a = std::fabs(fCoordinate), b = std::fabs(fW);
    const GLfloat d = a - b;
    return std::fabs(d) < kClipEpsilon || b - a > kClipEpsilon;
}

GLfloat Clamp01(GLfloat f) { return f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f); }

// Reads p[3] only when uiCount is 4, so a caller with three components may pass an array of three;
// the noted w is then 1.
void Note(char cRoutine, const GLfloat* p, MUINT32 uiCount) {
    RasterPosNote& oNote = ThreadRasterPosNote();
    oNote.routine = cRoutine;
    Set4(oNote.point, p[0], p[1], p[2], 1.0f);
    if (uiCount == 4) oNote.point[3] = p[3];
}

}  // namespace

RasterPosNote& ThreadRasterPosNote() {
    // One note per thread, overwritten by the next raster-position call on that thread.
    static thread_local RasterPosNote oNote;
    return oNote;
}

CurrentAttribRecord::CurrentAttribRecord() {
    Set4(color, 1.0f, 1.0f, 1.0f, 1.0f);
    Set4(secondaryColor, 0.0f, 0.0f, 0.0f, 0.0f);
    colorIndex = 1;
    normal[0] = normal[1] = 0.0f;
    normal[2] = 1.0f;
    for (GLfloat* t : texCoords) Set4(t, 0.0f, 0.0f, 0.0f, 1.0f);
    edgeFlag = 1;
    fogCoord = 0.0f;
    for (GLfloat* g : generic) Set4(g, 0.0f, 0.0f, 0.0f, 1.0f);
    Set4(rasterPosition, 0.0f, 0.0f, 0.0f, 1.0f);
    rasterDistance = 0.0f;
    Set4(rasterColor, 1.0f, 1.0f, 1.0f, 1.0f);
    Set4(rasterSecondaryColor, 0.0f, 0.0f, 0.0f, 0.0f);
    rasterIndex = 1;
    for (GLfloat* t : rasterTexCoords) Set4(t, 0.0f, 0.0f, 0.0f, 1.0f);
    rasterFogCoord = 0.0f;
    rasterValid = 1;
    // Clip z of -1 with w of 1 matches the default raster depth 0 under a depth range of 0 to 1.
    rasterClipZ = -1.0f;
    rasterClipW = 1.0f;
}

CurrentAttribState::CurrentAttribState(GLApiExec* poExec) : SavedGroup(CurrentAttribRecord{}), m_poExec(poExec) {
    m_oModelView.SetIdentity();
    m_oModelViewProjection.SetIdentity();
}

// Reads m_poExec unchecked, so the caller tests it first. Model-view is the left factor, so one
// transform by the product takes an object-space point straight to clip space. The dirty word is
// cleared only after both matrices are refreshed.
void CurrentAttribState::UpdateCachedMatrices() {
    TransformState& t = m_poExec->Transform();
    m_oModelView = *t.m_oModelView.Top();
    m_oModelViewProjection = GLMatrix4::Multiply(m_oModelView, *t.m_oProjection.Top());
    t.m_uiRasterDirty = 0;
}

// Takes an object-space point through clip space to window coordinates and latches the current
// attributes with it. A point outside the clip volume returns early with rasterValid 0; position,
// colours and fog coordinate then keep their old values, though the texture coordinates are
// already copied.
void CurrentAttribState::TransformRasterPos(const GLfloat* p) {
    Note('T', p, 4);
    if (m_poExec == nullptr || !m_poExec->HasState()) return;
    GLApiExec& x = *m_poExec;
    m_oObjectPosition = GLVec4::Load(p);
    m_ucWindowDistance = 0;
    std::memcpy(rasterTexCoords, texCoords, sizeof rasterTexCoords);
    const TextureState& oTexture = x.Texture();
    // Eye position and normal are needed only for lighting or texture-coordinate generation; one
    // enabled coordinate on one unit is enough.
    bool bWork = x.Lighting().lightingEnabled != 0;
    for (MUINT32 u = 0; u < kSinkTextureUnits && !bWork; ++u)
        for (MUINT8 ucEnabled : oTexture.units[u].texGenEnabled) bWork = bWork || ucEnabled != 0;
    MINT32 aiViewport[4];
    x.Viewport().GetRect(aiViewport);
    const GLfloat n = x.Viewport().depthNear, f = x.Viewport().depthFar;
    // Cleared before the clip test so that the early return leaves the position invalid.
    rasterValid = 0;
    if (x.Transform().m_uiRasterDirty & kCacheStale) UpdateCachedMatrices();

    const GLVec4 c = GLMatrix4::TransformPoint(m_oObjectPosition, m_oModelViewProjection);
    if (!WithinClipVolume(c.x, c.w) || !WithinClipVolume(c.y, c.w) || !WithinClipVolume(c.z, c.w)) return;
    rasterValid = 1;

    const GLfloat r = 1.0f / c.w;
    const GLfloat fHalfWidth = static_cast<GLfloat>(aiViewport[2]) * 0.5f;
    const GLfloat fHalfHeight = static_cast<GLfloat>(aiViewport[3]) * 0.5f;
    // Maps -1..1 to the viewport: with x origin 0, width 800 and c.x * r = 0.5, the result is 1.5
    // * 400 = 600.
    rasterPosition[0] = (c.x * r + 1.0f) * fHalfWidth + static_cast<GLfloat>(aiViewport[0]);
    rasterPosition[1] = (c.y * r + 1.0f) * fHalfHeight + static_cast<GLfloat>(aiViewport[1]);
    // Maps -1..1 to the depth range: for 0 to 1, a depth of 0 after the divide becomes 0.5.
    rasterPosition[2] = (c.z * r) * ((f - n) * 0.5f) + (n + f) * 0.5f;
    rasterPosition[3] = 1.0f;
    rasterClipZ = c.z;
    rasterClipW = c.w;
    // Copied before the lighting call, which is handed rasterColor; a later copy would overwrite
    // what it stores there. No clamping here, unlike SetWindowRasterPos.
    std::memcpy(rasterColor, color, sizeof rasterColor);
    std::memcpy(rasterSecondaryColor, secondaryColor, sizeof rasterSecondaryColor);
    rasterFogCoord = fogCoord;

    if (bWork) {
        GLfloat afEye[4], afNormal[4];
        GLMatrix4::TransformPoint(m_oObjectPosition, m_oModelView).Store(afEye);
        // The inverse transpose keeps normals perpendicular to surfaces under uneven scaling: a
        // model-view that doubles x halves the normal's x.
        const GLMatrix4 oNormalMatrix = GLMatrix4::Transpose(GLMatrix4::Invert(m_oModelView));
        GLMatrix4::TransformPoint(GLVec3::Load(normal), oNormalMatrix).Store(afNormal);
        if (x.Lighting().lightingEnabled) SwLightRasterVertex(&x.Lighting(), &x.Fog(), afEye, afNormal, rasterColor);
        for (MUINT32 u = 0; u < kSinkTextureUnits; ++u)
            SwTexGenStage::GenerateCoords(oTexture, p, afEye, afNormal, u, rasterTexCoords[u]);
    }
    // A raster position has a single depth, so it is passed as both arguments. Clipped points
    // returned earlier and record no hit.
    if (x.RenderMode().m_eRenderMode == glenum::SELECT) x.Selection().RecordHit(rasterPosition[2], rasterPosition[2]);
}

// Sets the position directly in window coordinates, with no matrices or clip test, so it always
// ends valid. Without a context state it falls back to depth range 0 to 1 and no fog coordinate.
void CurrentAttribState::SetWindowRasterPos(const GLfloat* p) {
    Note('W', p, 3);
    GLfloat n = 0.0f, f = 1.0f;
    GLenum eFogSource = glenum::FRAGMENT_DEPTH;
    if (m_poExec != nullptr && m_poExec->HasState()) {
        n = m_poExec->Viewport().depthNear;
        f = m_poExec->Viewport().depthFar;
        eFogSource = m_poExec->Fog().coordinateSource;
    }
    // For a range of 0.2 to 0.8, an input of 0.5 gives 0.5, and an input of 2 gives 1.4, which is
    // then limited to 0.8.
    GLfloat z = p[2] * (f - n) + n;
    if (n > z)
        z = n;
    else if (z > f)
        z = f;
    Set4(rasterPosition, p[0], p[1], z, 1.0f);
    const GLfloat q = f - n;
    // Undoes the depth-range mapping so that clip z agrees with the window depth: for 0.2 to 0.8,
    // z = 0.8 gives 1 and z = 0.2 gives -1.
    rasterClipZ = (2.0f / q) * z - (n + f) / q;
    rasterClipW = 1.0f;
    for (int k = 0; k < 4; ++k) {
        rasterColor[k] = Clamp01(color[k]);
        rasterSecondaryColor[k] = Clamp01(secondaryColor[k]);
    }
    std::memcpy(rasterTexCoords, texCoords, sizeof rasterTexCoords);
    rasterValid = 1;
    rasterDistance = eFogSource == glenum::FOG_COORDINATE ? fogCoord : 0.0f;
    // Marks rasterDistance as set here; TransformRasterPos resets the flag.
    m_ucWindowDistance = 1;
}

// Works from the object position and model-view cached by TransformRasterPos and does not refresh
// a stale matrix. An eye point of (3, 4, 0) gives 5.
GLfloat CurrentAttribState::ComputeEyeDistance() const {
    const GLVec4 e = GLMatrix4::TransformPoint(m_oObjectPosition, m_oModelView);
    return std::sqrt(e.x * e.x + e.y * e.y + e.z * e.z);
}
