// Rasterization state: polygon culling, modes, offset and enables; line
// width and stipple; point size and parameters; the 32 x 32 polygon stipple.
#pragma once

#include "Common/ICD/GL/Context/GLErrorRecord.h"
#include "Common/ICD/GL/State/GLSaveStack.h"

class PixelModeState;
class PixelStoreState;

struct PolygonRecord {
    MUINT8 cullFaceEnabled = 0;
    GLenum cullFaceMode = glenum::BACK;
    GLenum frontFace = glenum::CCW;
    GLenum frontMode = glenum::FILL;
    GLenum backMode = glenum::FILL;
    MUINT8 smoothEnabled = 0;
    MUINT8 stippleEnabled = 0;
    MUINT8 offsetFillEnabled = 0;
    MUINT8 offsetLineEnabled = 0;
    MUINT8 offsetPointEnabled = 0;
    GLfloat offsetFactor = 0.0f;
    GLfloat offsetUnits = 0.0f;
};

class PolygonState : public SavedGroup<PolygonRecord> {
public:
    explicit PolygonState(GLErrorRecord* poErrors) : SavedGroup(PolygonRecord{}), m_poErrors(poErrors) {}
    // Whether a stored mode took a new value.
    bool SetPolygonMode(GLenum eFace, GLenum eMode);
    bool SetPolygonOffset(GLfloat fFactor, GLfloat fUnits);

    GLErrorRecord* m_poErrors;
};

struct LineRecord {
    GLfloat width = 1.0f;
    MUINT8 smoothEnabled = 0;
    MUINT16 stipplePattern = 0xFFFF;
    MUINT32 stippleRepeat = 1;
    MUINT8 stippleEnabled = 0;
    MUINT32 roundedWidth = 1;
    MUINT32 roundedWidthCopy = 1;
};

class PointLineState : public SavedGroup<LineRecord> {
public:
    explicit PointLineState(GLErrorRecord* poErrors) : SavedGroup(LineRecord{}), m_poErrors(poErrors) {}
    // False (GL_INVALID_VALUE recorded) for a width not above 0.
    bool SetLineWidth(GLfloat fWidth);
    // Whether repeat or pattern changed.
    bool SetLineStipple(GLint iFactor, GLushort usPattern);
    void SetStippleEnabled(MUINT8 ucFlag) { stippleEnabled = ucFlag; }

    GLErrorRecord* m_poErrors;
};

struct PointRecord {
    MUINT8 smoothEnabled = 0;
    MUINT8 spriteEnabled = 0;
    MUINT8 attenuationActive = 0;
    GLfloat spriteOrigin = 36002.0f;  // GL_UPPER_LEFT held as a float
    GLfloat size = 1.0f;
    GLfloat minSize = 0.0f;
    GLfloat maxSize = 2048.0f;
    GLfloat attenuation[3] = {1.0f, 0.0f, 0.0f};
    GLfloat fadeThreshold = 1.0f;
};

class PointParameterState : public SavedGroup<PointRecord> {
public:
    explicit PointParameterState(GLErrorRecord* poErrors) : SavedGroup(PointRecord{}), m_poErrors(poErrors) {}
    void SetParameterf(GLenum ePname, GLfloat fValue);
    void SetParameterfv(GLenum ePname, const GLfloat* pfValues);

    GLErrorRecord* m_poErrors;
};

constexpr MUINT32 kStippleBytes = 128;

struct StippleRecord {
    MUINT8 pattern[kStippleBytes];
    StippleRecord() {
        for (MUINT8& uc : pattern) uc = 0xFF;
    }
};

// Classification of the stipple pattern: rows that differ, all set, all
// clear, or all equal to one other value.
enum : MUINT32 {
    kStippleMixed = 0,
    kStippleAllSet = 1,
    kStippleAllClear = 2,
    kStippleUniform = 3,
};

class PolygonStippleState : public SavedGroup<StippleRecord> {
public:
    PolygonStippleState(GLErrorRecord* poErrors, PixelModeState* poPixelMode, PixelStoreState* poPixelStore)
        : SavedGroup(StippleRecord{}), m_poErrors(poErrors), m_poPixelMode(poPixelMode), m_poPixelStore(poPixelStore) {}

    // Unpacks the client mask and classifies it; whether the class changed.
    bool SetPattern(const GLubyte* pucMask);
    void Unpack(const GLubyte* pucMask);
    bool Classify();
    void CopyPattern(GLubyte* pucDest) const;
    // glPopAttrib(GL_POLYGON_STIPPLE_BIT): the pattern back and classified.
    void RestoreAttributes() {
        if (Restore()) Classify();
    }

    GLErrorRecord* m_poErrors;
    PixelModeState* m_poPixelMode;
    PixelStoreState* m_poPixelStore;
    MUINT32 m_uiClass = kStippleMixed;
};
