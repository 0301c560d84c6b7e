// Render mode, feedback and selection. In GL_FEEDBACK and GL_SELECT mode
// nothing is drawn: the software primitive stages hand window-space
// vertices to the feedback writers or report hits, and glRenderMode ends the
// old mode with its count.
#pragma once

#include "Common/ICD/GL/Context/GLErrorRecord.h"

// Window x, y, z, w; colour red, green, blue, alpha; texture s, t, r, q.
struct FeedbackVertex {
    GLfloat values[12];
};

// Copies the values of one feedback type to consecutive floats.
class FeedbackVertexWriter {
public:
    virtual ~FeedbackVertexWriter();
    virtual void Write(GLfloat* pfDest, const FeedbackVertex& oVertex) const;
};

template <int... Index>
class FeedbackWriterOf final : public FeedbackVertexWriter {
public:
    static constexpr MUINT32 kValues = sizeof...(Index);
    void Write(GLfloat* pfDest, const FeedbackVertex& oVertex) const override {
        ((*pfDest++ = oVertex.values[Index]), ...);
    }
};

using FeedbackWriter2D = FeedbackWriterOf<0, 1>;
using FeedbackWriter3D = FeedbackWriterOf<0, 1, 2>;
using FeedbackWriter3DColor = FeedbackWriterOf<0, 1, 2, 4, 5, 6, 7>;
using FeedbackWriter3DColorTexture = FeedbackWriterOf<0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11>;
using FeedbackWriter4DColorTexture = FeedbackWriterOf<0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11>;

// Feedback tokens, written as floats.
enum : GLenum {
    kPassThroughToken = 0x700,
    kPointToken = 0x701,
    kLineToken = 0x702,
    kPolygonToken = 0x703,
    kBitmapToken = 0x704,
    kDrawPixelToken = 0x705,
    kCopyPixelToken = 0x706,
    kLineResetToken = 0x707,
};

class FeedbackState {
public:
    explicit FeedbackState(GLErrorRecord* poErrors) : m_poErrors(poErrors) {}

    void SetBuffer(GLsizei iSize, GLenum eType, GLfloat* pfBuffer, GLenum eMode);
    bool HasBuffer() const { return m_ucBufferSet != 0; }
    // The value count (-1 after an overflow); the buffer rewinds.
    MINT32 End();

    void WritePassThrough(GLfloat fToken, GLenum eMode);
    void WritePoint(const FeedbackVertex& a);
    void WriteLine(const FeedbackVertex& a, const FeedbackVertex& b);
    void WriteLineReset(const FeedbackVertex& a, const FeedbackVertex& b);
    void WriteTriangle(const FeedbackVertex& a, const FeedbackVertex& b, const FeedbackVertex& c);
    void WritePixelToken(GLenum eToken, const FeedbackVertex& a);
    // Room for a record of uiFloats values, its token included: where the
    // caller writes them, the write position already past them. Null, and
    // nothing claimed, after an overflow or when they do not fit (which
    // overflows) — as the writers above do.
    GLfloat* Claim(MUINT32 uiFloats) {
        if (!Reserve(uiFloats)) return nullptr;
        GLfloat* pf = m_pfWrite;
        m_pfWrite += uiFloats;
        return pf;
    }

    const FeedbackVertexWriter* m_poWriter = nullptr;
    FeedbackWriter2D m_oWriter2D;
    FeedbackWriter3D m_oWriter3D;
    FeedbackWriter3DColor m_oWriter3DColor;
    FeedbackWriter3DColorTexture m_oWriter3DColorTexture;
    FeedbackWriter4DColorTexture m_oWriter4DColorTexture;
    MUINT32 m_uiValuesPerVertex = 0;
    GLfloat* m_pfEnd = nullptr;
    GLfloat* m_pfStart = nullptr;
    GLfloat* m_pfWrite = nullptr;
    MUINT8 m_ucBufferSet = 0;
    MINT32 m_iCount = 0;
    GLErrorRecord* m_poErrors;

private:
    // Room for R floats: writes the token and vertices, else overflows.
    bool Reserve(MUINT32 uiFloats);
    void Put(GLfloat f) { *m_pfWrite++ = f; }
    void Put(const FeedbackVertex& oVertex);
};

class SelectionState {
public:
    static constexpr MUINT32 kNameStackDepth = 64;
    explicit SelectionState(GLErrorRecord* poErrors) : m_poErrors(poErrors) {}

    void SetBuffer(GLsizei iSize, GLuint* puiBuffer, GLenum eMode);
    bool HasBuffer() const { return m_ucBufferSet != 0; }
    void RecordHit(GLfloat fMinZ, GLfloat fMaxZ);
    void WriteHitRecord();
    // The hit count, or -1 after an overflow; the buffer rewinds.
    MINT32 End();
    void InitNames(GLenum eMode);
    void LoadName(GLuint uiName, GLenum eMode);
    void PushName(GLuint uiName, GLenum eMode);
    void PopName(GLenum eMode);

    GLuint m_auiNames[kNameStackDepth] = {};
    MUINT32 m_uiDepth = 0;
    MUINT8 m_ucBufferSet = 0;
    GLuint* m_puiWrite = nullptr;
    GLuint* m_puiStart = nullptr;
    MINT32 m_iWritten = 0;
    MINT32 m_iSize = 0;
    MUINT8 m_ucHitPending = 0;
    MUINT32 m_uiHits = 0;
    GLfloat m_fMinZ = 0.0f;
    GLfloat m_fMaxZ = 0.0f;
    MUINT8 m_ucOverflowed = 0;
    GLErrorRecord* m_poErrors;
};

// A window z as the unsigned value of a hit record: z x 2^32 + 0.5 in
// single precision, truncated; 2^32 and above give 0xFFFFFFFF, below 0 and
// NaN give 0.
GLuint HitDepth(GLfloat z);

class RenderModeState {
public:
    RenderModeState(GLErrorRecord* poErrors, FeedbackState* poFeedback, SelectionState* poSelection)
        : m_poErrors(poErrors), m_poFeedback(poFeedback), m_poSelection(poSelection) {}
    // Ends the old mode, starts the new one; the old mode's count.
    MINT32 SetMode(GLenum eMode);

    GLenum m_eRenderMode = glenum::RENDER;
    GLErrorRecord* m_poErrors;
    FeedbackState* m_poFeedback;
    SelectionState* m_poSelection;
};
