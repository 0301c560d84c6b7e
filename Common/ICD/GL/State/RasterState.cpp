/*
 * Setters for polygon, line, point and stipple state that check their arguments, record a GL error
 * for bad ones and store the rest in the saved record. Several return whether something changed,
 * so a caller can tell when stored state is different. The polygon stipple is unpacked through the
 * pixel store's unpack settings and then sorted into a class by comparing its rows.
 */
#include "Common/ICD/GL/State/RasterState.h"

#include <cstring>

#include "Common/ICD/GL/Pixel/BitmapUnpack.h"
#include "Common/ICD/GL/State/GLStateConvert.h"
#include "Common/ICD/GL/State/PixelState.h"

// False covers both a recorded error and a call that changed nothing. Both arguments are checked
// before either mode is written.
bool PolygonState::SetPolygonMode(GLenum eFace, GLenum eMode) {
    // Works as a range test because GL_POINT, GL_LINE and GL_FILL are consecutive values.
    if (eMode < glenum::POINT || eMode > glenum::FILL) {
        m_poErrors->Record(glenum::INVALID_ENUM);
        return false;
    }
    const bool bFront = eFace == glenum::FRONT || eFace == glenum::FRONT_AND_BACK;
    const bool bBack = eFace == glenum::BACK || eFace == glenum::FRONT_AND_BACK;
    if (!bFront && !bBack) {
        m_poErrors->Record(glenum::INVALID_ENUM);
        return false;
    }
    bool bChanged = false;
    if (bFront && frontMode != eMode) {
        frontMode = eMode;
        bChanged = true;
    }
    if (bBack && backMode != eMode) {
        backMode = eMode;
        bChanged = true;
    }
    return bChanged;
}

bool PolygonState::SetPolygonOffset(GLfloat fFactor, GLfloat fUnits) {
    const bool bChanged = offsetFactor != fFactor || offsetUnits != fUnits;
    offsetFactor = fFactor;
    offsetUnits = fUnits;
    return bChanged;
}

bool PointLineState::SetLineWidth(GLfloat fWidth) {
    // Written as a negated comparison so that NaN is rejected along with zero and negative widths.
    if (!(fWidth > 0.0f)) {
        m_poErrors->Record(glenum::INVALID_VALUE);
        return false;
    }
    width = fWidth;
    const GLfloat fRounded = fWidth + 0.5f;
    // Rounds to nearest within 1 to 16: 2.4 gives 2, 0.3 gives 0 and is raised to 1, 20 gives 16.
    // Testing for 17 first keeps huge widths out of the integer conversion, which would be
    // undefined for them.
    const MUINT32 uiRounded = fRounded >= 17.0f ? 16u : static_cast<MUINT32>(fRounded);
    roundedWidth = roundedWidthCopy = Clamp(uiRounded, 1u, 16u);
    return true;
}

bool PointLineState::SetLineStipple(GLint iFactor, GLushort usPattern) {
    // The factor is clamped before the comparison, so 0 after 1, or 300 after 256, counts as no
    // change.
    const MUINT32 uiRepeat = static_cast<MUINT32>(Clamp(iFactor, 1, 256));
    if (uiRepeat == stippleRepeat && usPattern == stipplePattern) return false;
    stippleRepeat = uiRepeat;
    stipplePattern = usPattern;
    return true;
}

void PointParameterState::SetParameterf(GLenum ePname, GLfloat fValue) {
    switch (ePname) {
    case glenum::POINT_SIZE_MIN:
    case glenum::POINT_SIZE_MAX:
    case glenum::POINT_FADE_THRESHOLD_SIZE:
        if (!(fValue > 0.0f)) {
            m_poErrors->Record(glenum::INVALID_VALUE);
            return;
        }
        (ePname == glenum::POINT_SIZE_MIN   ? minSize
         : ePname == glenum::POINT_SIZE_MAX ? maxSize
                                            : fadeThreshold) = fValue;
        return;
    case glenum::POINT_SPRITE_COORD_ORIGIN:
        // Exact float comparison works here, since integers of this size are represented exactly.
        if (fValue != 36001.0f && fValue != 36002.0f) {
            m_poErrors->Record(glenum::INVALID_VALUE);
            return;
        }
        spriteOrigin = fValue;
        return;
    default: m_poErrors->Record(glenum::INVALID_ENUM); return;
    }
}

void PointParameterState::SetParameterfv(GLenum ePname, const GLfloat* pfValues) {
    if (ePname != glenum::POINT_DISTANCE_ATTENUATION) {
        SetParameterf(ePname, pfValues[0]);
        return;
    }
    for (int i = 0; i < 3; ++i) attenuation[i] = pfValues[i];
    // Factors 1, 0, 0 leave the point size independent of distance, so the flag is 0 for them and
    // 1 for anything else. Denormals count as zero.
    attenuationActive =
        attenuation[0] == 1.0f && IsZeroOrDenormal(attenuation[1]) && IsZeroOrDenormal(attenuation[2]) ? 0 : 1;
}

void PolygonStippleState::Unpack(const GLubyte* pucMask) {
    // Rows are packed into 4 bytes each, filling the 128 bytes of the pattern.
    UnpackBitmap(m_poPixelStore->unpack, 32, 32, pucMask, pattern, 4);
}

// Must run after each change to the pattern, as m_uiClass is not derived anywhere else.
bool PolygonStippleState::Classify() {
    MUINT32 auiRows[32];
    std::memcpy(auiRows, pattern, sizeof auiRows);
    // One pass without branches over the rows, which the compiler widens.
    MUINT32 uiDiffer = 0;
    // Any bit that differs from row 0 stays set in the accumulator. 32 rows of 0xAAAAAAAA leave it
    // zero and give the uniform class; one deviating row gives mixed.
    for (MUINT32 uiRow : auiRows) uiDiffer |= uiRow ^ auiRows[0];
    const MUINT32 uiClass = uiDiffer != 0               ? kStippleMixed
                            : auiRows[0] == 0xFFFFFFFFu ? kStippleAllSet
                            : auiRows[0] == 0           ? kStippleAllClear
                                                        : kStippleUniform;
    const bool bChanged = uiClass != m_uiClass;
    m_uiClass = uiClass;
    return bChanged;
}

// Reports a change of class, not of pattern: replacing one mixed pattern with another returns
// false.
bool PolygonStippleState::SetPattern(const GLubyte* pucMask) {
    Unpack(pucMask);
    return Classify();
}

void PolygonStippleState::CopyPattern(GLubyte* pucDest) const { std::memcpy(pucDest, pattern, kStippleBytes); }
