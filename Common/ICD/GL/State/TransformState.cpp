/*
 * Keeps the state behind the matrix, clip-plane and normal commands. The matrix mode picks a
 * stack; load, multiply, projection and rotation commands rewrite its top in place, then mark the
 * mode's dirty bit in two separate words, m_uiDirty and m_uiRasterDirty. Projections and rotations
 * are built as matrices in column order and go through one multiply routine. Bad arguments are
 * noted in the shared error record and change nothing. The texture state supplies the active unit,
 * so GL_TEXTURE means whichever unit is active at the lookup.
 */
#include "Common/ICD/GL/State/TransformState.h"

#include <cmath>
#include <cstring>

#include "Common/ICD/GL/Texture/TextureState.h"

bool GLMatrixStack::Allocate() {
    if (!m_oStore.Allocate(kCapacity * kMatrixBytes)) return false;
    Top()->SetIdentity();
    return true;
}

bool GLMatrixStack::Push() {
    MUINT8* pucNew = m_oStore.cursor + kMatrixBytes;
    // Room is tested for the whole new matrix before the cursor moves: from entry 31, counted from
    // 0, the copy would end at byte 2112 of 2048 and is refused.
    if (pucNew + kMatrixBytes > m_oStore.limit) return false;
    reinterpret_cast<GLMatrix4*>(pucNew)->Assign(*Top());
    m_oStore.cursor = pucNew;
    return true;
}

bool GLMatrixStack::Pop() {
    if (m_oStore.cursor == m_oStore.base) return false;
    m_oStore.cursor -= kMatrixBytes;
    return true;
}

TransformState::TransformState(GLErrorRecord* poErrors, TextureState* poTexture)
    : SavedGroup(TransformRecord{}), m_poCurrentStack(&m_oModelView), m_poErrors(poErrors), m_poTexture(poTexture) {
    // The chain stops at the first failure and leaves later stacks without a store, so Allocated()
    // must be true before a matrix is touched.
    bool bAll = m_oModelView.Allocate() && m_oProjection.Allocate() && m_oPrivate.Allocate();
    for (GLMatrixStack& oStack : m_aoTexture) bAll = bAll && oStack.Allocate();
    for (GLMatrixStack& oStack : m_aoProgram) bAll = bAll && oStack.Allocate();
    m_bStoresAllocated = bAll;
}

GLMatrixStack* TransformState::GetMatrixStack(GLenum eMode) {
    switch (eMode) {
    case glenum::MODELVIEW: return &m_oModelView;
    case glenum::PROJECTION: return &m_oProjection;
    case glenum::PRIVATE_MATRIX_QEL: return &m_oPrivate;
    case glenum::TEXTURE: return &m_aoTexture[m_poTexture->ActiveUnit()];
    default:
        // The program matrix names are consecutive, so the offset is the index: MATRIX3_ARB
        // selects m_aoProgram[3].
        if (eMode >= glenum::MATRIX0_ARB && eMode <= glenum::MATRIX7_ARB)
            return &m_aoProgram[eMode - glenum::MATRIX0_ARB];
        return nullptr;
    }
}

void TransformState::SetMatrixMode(GLenum eMode) {
    GLMatrixStack* poStack = GetMatrixStack(eMode);
    if (poStack == nullptr) {
        m_poErrors->Record(glenum::INVALID_ENUM);
        return;
    }
    // Mode and pointer change together, because CurrentMatrix() follows the pointer while the
    // dirty bit follows the mode.
    matrixMode = eMode;
    m_poCurrentStack = poStack;
}

MUINT32 TransformState::CurrentMatrixDirtyBit() const {
    switch (matrixMode) {
    case glenum::MODELVIEW: return kTransformModelView;
    case glenum::PROJECTION: return kTransformProjection;
    case glenum::PRIVATE_MATRIX_QEL: return kTransformPrivate;
    // Twenty units fill the bits from 0x4 to 0x200000, just below the clip-plane bit; unit 3 gives
    // 0x20.
    case glenum::TEXTURE: return kTransformTexture0 << m_poTexture->ActiveUnit();
    default:
        if (matrixMode >= glenum::MATRIX0_ARB && matrixMode <= glenum::MATRIX7_ARB) return 0;
        return kTransformAll;
    }
}

void TransformState::PushMatrix() {
    GLMatrixStack* poStack = GetMatrixStack(matrixMode);
    if (poStack == nullptr || !poStack->Push()) {
        m_poErrors->Record(glenum::STACK_OVERFLOW);
        return;
    }
    // No dirty bit is marked: the new top equals the old one, so the current matrix has the same
    // value.
    m_poCurrentStack = poStack;
}

void TransformState::PopMatrix() {
    GLMatrixStack* poStack = GetMatrixStack(matrixMode);
    if (poStack == nullptr || !poStack->Pop()) {
        m_poErrors->Record(glenum::STACK_UNDERFLOW);
        return;
    }
    m_poCurrentStack = poStack;
    // Unlike a push, a pop exposes a matrix that may differ, so the change has to be noted.
    MarkBoth(CurrentMatrixDirtyBit());
}

void TransformState::LoadIdentity() {
    CurrentMatrix().SetIdentity();
    NoteCurrentMatrixChange();
}

void TransformState::MultiplyCurrent(const GLMatrix4& m) {
    CurrentMatrix().MultiplyInPlace(m);
    NoteCurrentMatrixChange();
}

void TransformState::Ortho(GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f) {
    if (l == r || b == t) {
        m_poErrors->Record(glenum::INVALID_VALUE);
        return;
    }
    GLMatrix4 m;
    m.Fill(0.0f);
    // Entries 12 to 14 hold the translation. With l = 0 and r = 800, m[0] is 0.0025 and m[12] is
    // -1, so x = 0 maps to -1 and x = 800 to 1.
    m[0] = static_cast<GLfloat>(2.0 / (r - l));
    m[5] = static_cast<GLfloat>(2.0 / (t - b));
    m[10] = static_cast<GLfloat>(-2.0 / (f - n));
    m[12] = static_cast<GLfloat>(-(r + l) / (r - l));
    m[13] = static_cast<GLfloat>(-(t + b) / (t - b));
    m[14] = static_cast<GLfloat>(-(f + n) / (f - n));
    m[15] = 1.0f;
    MultiplyCurrent(m);
}

void TransformState::Frustum(GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f) {
    if (n <= 0.0 || f <= 0.0 || l == r || b == t) {
        m_poErrors->Record(glenum::INVALID_VALUE);
        return;
    }
    GLMatrix4 m;
    m.Fill(0.0f);
    m[0] = static_cast<GLfloat>(2.0 * n / (r - l));
    m[5] = static_cast<GLfloat>(2.0 * n / (t - b));
    m[8] = static_cast<GLfloat>((r + l) / (r - l));
    m[9] = static_cast<GLfloat>((t + b) / (t - b));
    m[10] = static_cast<GLfloat>(-(f + n) / (f - n));
    // With m[15] left at 0 this makes w equal to -z, which gives the perspective divide its depth.
    m[11] = -1.0f;
    m[14] = static_cast<GLfloat>(-2.0 * f * n / (f - n));
    MultiplyCurrent(m);
}

namespace {
// The bits are copied out with memcpy because reading a float through an integer pointer is
// undefined. An exponent field of 0 means zero or a denormal.
MUINT32 ExponentBits(GLfloat f) {
    MUINT32 ui;
    std::memcpy(&ui, &f, sizeof ui);
    return ui & 0x7F800000u;
}
bool IsZeroOrDenormal(GLfloat f) { return ExponentBits(f) == 0; }
// (x, y, z) is the axis (ax, ay, az) of 0s and one 1.
bool IsAxis(GLfloat x, GLfloat y, GLfloat z, int iOne) {
    const GLfloat af[3] = {x, y, z};
    for (int i = 0; i < 3; ++i)
        if (i == iOne ? af[i] != 1.0f : !IsZeroOrDenormal(af[i])) return false;
    return true;
}
}  // namespace

// A zero angle or a nearly zero axis returns early, with the matrix untouched and no dirty bit
// set.
void TransformState::Rotatef(GLfloat fAngle, GLfloat x, GLfloat y, GLfloat z) {
    if (IsZeroOrDenormal(fAngle)) return;
    const GLVec3 oAxis{x, y, z};
    if (oAxis.NearlyEqual(GLVec3{0.0f, 0.0f, 0.0f})) return;
    const GLfloat fRadians = static_cast<GLfloat>(fAngle * 0.017453292519943295);
    const GLfloat s = std::sin(fRadians);
    const GLfloat c = std::cos(fRadians);
    GLMatrix4 m;
    m.SetIdentity();
    // Exact unit axes skip the normalisation and get exact 0 and 1 entries. An axis such as (0,
    // -1, 0) is not matched and takes the general branch.
    if (IsAxis(x, y, z, 1)) {
        m[0] = c;
        m[2] = -s;
        m[8] = s;
        m[10] = c;
    } else if (IsAxis(x, y, z, 0)) {
        m[5] = c;
        m[6] = s;
        m[9] = -s;
        m[10] = c;
    } else if (IsAxis(x, y, z, 2)) {
        m[0] = c;
        m[1] = s;
        m[4] = -s;
        m[5] = c;
    } else {
        const GLVec3 n = oAxis.Normalized();
        const GLfloat nx = n.x, ny = n.y, nz = n.z;
        const GLfloat oc = 1.0f - c;
        m[0] = nx * nx + (1.0f - nx * nx) * c;
        m[1] = nx * ny * oc + nz * s;
        m[2] = nx * nz * oc - ny * s;
        m[4] = nx * ny * oc - nz * s;
        m[5] = ny * ny + (1.0f - ny * ny) * c;
        m[6] = ny * nz * oc + nx * s;
        m[8] = nx * nz * oc + ny * s;
        m[9] = ny * nz * oc - nx * s;
        m[10] = nz * nz + (1.0f - nz * nz) * c;
    }
    MultiplyCurrent(m);
}

void TransformState::Rotated(GLdouble dAngle, GLdouble x, GLdouble y, GLdouble z) {
    Rotatef(static_cast<GLfloat>(dAngle), static_cast<GLfloat>(x), static_cast<GLfloat>(y), static_cast<GLfloat>(z));
}

void TransformState::SetClipPlane(GLenum ePlane, const GLdouble* pdEquation) {
    if (ePlane < glenum::CLIP_PLANE0 || ePlane >= glenum::CLIP_PLANE0 + kClipPlanes) {
        m_poErrors->Record(glenum::INVALID_ENUM);
        return;
    }
    GLfloat p[4];
    for (int i = 0; i < 4; ++i) p[i] = static_cast<GLfloat>(pdEquation[i]);
    // A plane is carried by the inverse transpose, not by the matrix that moves points. The
    // modelview top is used whatever the matrix mode is, and later modelview changes leave the
    // stored plane alone.
    const GLMatrix4 oPlaneMap = GLMatrix4::Transpose(GLMatrix4::Invert(*m_oModelView.Top()));
    GLMatrix4::TransformPoint(GLVec4::Load(p), oPlaneMap).Store(clipPlanes[ePlane - glenum::CLIP_PLANE0]);
    MarkBoth(kTransformClipPlanes);
}

void TransformState::SetClipPlaneEnabled(GLenum ePlane, MUINT8 ucFlag) {
    // The name indexes the array directly, so ePlane must be one of the six plane names.
    MUINT8& ucEnabled = clipPlaneEnabled[ePlane - glenum::CLIP_PLANE0];
    if (ucEnabled == ucFlag) return;
    ucEnabled = ucFlag;
    MarkBoth(kTransformClipPlanes);
}

void TransformState::SetNormalize(MUINT8 ucFlag) {
    normalize = ucFlag;
    MarkBoth(kTransformNormalize);
}

void TransformState::SetRescaleNormal(MUINT8 ucFlag) {
    rescaleNormal = ucFlag;
    MarkBoth(kTransformRescaleNormal);
}

void TransformState::RestoreAttributes() {
    if (!Restore()) return;
    // The saved record holds the mode but not the stack pointer, so the pointer has to be derived
    // again.
    SetMatrixMode(matrixMode);
    m_uiDirty = kTransformAll;
}
