/*
 * Collects the results of the two modes in which primitives are reported rather than drawn.
 * SetMode ends the mode being left, returns its result and enters the new mode only if that mode
 * has a buffer. Feedback writers reserve room for a whole record before storing any of it, so a
 * record that does not fit leaves no partial data. Selection instead merges hits into one pending
 * depth range and writes it out when the name stack is about to change or the mode ends. Both
 * report an overflow as -1 from End.
 */
#include "Common/ICD/GL/State/RenderModeState.h"

FeedbackVertexWriter::~FeedbackVertexWriter() = default;
void FeedbackVertexWriter::Write(GLfloat*, const FeedbackVertex&) const {}

void FeedbackState::SetBuffer(GLsizei iSize, GLenum eType, GLfloat* pfBuffer, GLenum eMode) {
    if (eMode == glenum::FEEDBACK) {
        m_poErrors->Record(glenum::INVALID_OPERATION);
        return;
    }
    // Every check comes before the first assignment, so a rejected call leaves the previous buffer
    // and vertex type in force.
    if (iSize < 0) {
        m_poErrors->Record(glenum::INVALID_VALUE);
        return;
    }
    // Both tables are indexed by eType - 0x600 and must keep the same order: 0x602 picks entry 2,
    // the writer of 7 values per vertex.
    const FeedbackVertexWriter* const apoWriters[] = {&m_oWriter2D, &m_oWriter3D, &m_oWriter3DColor,
                                                      &m_oWriter3DColorTexture, &m_oWriter4DColorTexture};
    constexpr MUINT32 kValues[] = {FeedbackWriter2D::kValues, FeedbackWriter3D::kValues, FeedbackWriter3DColor::kValues,
                                   FeedbackWriter3DColorTexture::kValues, FeedbackWriter4DColorTexture::kValues};
    static_assert(kValues[0] == 2 && kValues[1] == 3 && kValues[2] == 7 && kValues[3] == 11 && kValues[4] == 12);
    if (eType < 0x600 || eType > 0x604) {
        m_poErrors->Record(glenum::INVALID_ENUM);
        return;
    }
    m_poWriter = apoWriters[eType - 0x600];
    m_uiValuesPerVertex = kValues[eType - 0x600];
    m_pfEnd = pfBuffer + iSize;
    m_pfStart = m_pfWrite = pfBuffer;
    m_ucBufferSet = 1;
    // Also clears the -1 that an earlier overflow may have left, which would block every later
    // record.
    m_iCount = 0;
}

MINT32 FeedbackState::End() {
    const MINT32 iCount = m_iCount;
    m_iCount = 0;
    m_pfWrite = m_pfStart;
    return iCount;
}

// Adds the whole record to the count but does not move the write position, so the caller must then
// store exactly uiFloats values. The count doubles as the overflow mark: once it is -1, even a
// smaller record that would fit is refused until End or SetBuffer resets it.
bool FeedbackState::Reserve(MUINT32 uiFloats) {
    if (m_iCount < 0) return false;
    if (static_cast<MUINT64>(m_pfEnd - m_pfWrite) < uiFloats) {
        m_iCount = -1;
        return false;
    }
    m_iCount += static_cast<MINT32>(uiFloats);
    return true;
}

// Needs a writer chosen by an earlier successful SetBuffer; the pointer is null until then.
void FeedbackState::Put(const FeedbackVertex& oVertex) {
    m_poWriter->Write(m_pfWrite, oVertex);
    m_pfWrite += m_uiValuesPerVertex;
}

// Takes two floats whatever the vertex type, and outside feedback mode does nothing and records no
// error.
void FeedbackState::WritePassThrough(GLfloat fToken, GLenum eMode) {
    if (eMode != glenum::FEEDBACK || !Reserve(2)) return;
    Put(static_cast<GLfloat>(kPassThroughToken));
    Put(fToken);
}

void FeedbackState::WritePoint(const FeedbackVertex& a) {
    if (!Reserve(m_uiValuesPerVertex + 1)) return;
    Put(static_cast<GLfloat>(kPointToken));
    Put(a);
}

void FeedbackState::WriteLine(const FeedbackVertex& a, const FeedbackVertex& b) {
    if (!Reserve(2 * m_uiValuesPerVertex + 1)) return;
    Put(static_cast<GLfloat>(kLineToken));
    Put(a);
    Put(b);
}

void FeedbackState::WriteLineReset(const FeedbackVertex& a, const FeedbackVertex& b) {
    if (!Reserve(2 * m_uiValuesPerVertex + 1)) return;
    Put(static_cast<GLfloat>(kLineResetToken));
    Put(a);
    Put(b);
}

// The two extra floats are the token and the vertex count 3. With 7 values per vertex the record
// takes 3 * 7 + 2 = 23 floats.
void FeedbackState::WriteTriangle(const FeedbackVertex& a, const FeedbackVertex& b, const FeedbackVertex& c) {
    if (!Reserve(3 * m_uiValuesPerVertex + 2)) return;
    Put(static_cast<GLfloat>(kPolygonToken));
    Put(3.0f);
    Put(a);
    Put(b);
    Put(c);
}

void FeedbackState::WritePixelToken(GLenum eToken, const FeedbackVertex& a) {
    if (!Reserve(m_uiValuesPerVertex + 1)) return;
    Put(static_cast<GLfloat>(eToken));
    Put(a);
}

GLuint HitDepth(GLfloat z) {
    const GLfloat f = z * 4294967296.0f + 0.5f;
    // Written as a negated comparison so that NaN, for which every comparison is false, also ends
    // here.
    if (!(f >= 0.0f)) return 0;
    // Must precede the cast, because converting a float outside the range of the integer type is
    // undefined. A z of 1.0 ends here; 0.5 passes on and gives 2147483648.
    if (f >= 4294967296.0f) return 0xFFFFFFFFu;
    return static_cast<GLuint>(f);
}

void SelectionState::SetBuffer(GLsizei iSize, GLuint* puiBuffer, GLenum eMode) {
    if (eMode == glenum::SELECT) {
        m_poErrors->Record(glenum::INVALID_OPERATION);
        return;
    }
    m_puiWrite = m_puiStart = puiBuffer;
    m_iWritten = 0;
    m_ucHitPending = 0;
    m_ucBufferSet = 1;
    m_iSize = iSize;
}

void SelectionState::RecordHit(GLfloat fMinZ, GLfloat fMaxZ) {
    if (!m_ucHitPending) {
        m_ucHitPending = 1;
        m_fMinZ = fMinZ;
        m_fMaxZ = fMaxZ;
        return;
    }
    if (fMinZ < m_fMinZ) m_fMinZ = fMinZ;
    if (fMaxZ > m_fMaxZ) m_fMaxZ = fMaxZ;
}

// Stores the name count, the nearest and farthest depth, then the names from the bottom of the
// stack up. Without a pending hit it does nothing, so callers may use it freely.
void SelectionState::WriteHitRecord() {
    if (!m_ucHitPending) return;
    m_uiHits += 1;
    auto put = [this](GLuint uiValue) {
        if (m_iWritten >= m_iSize) return false;
        *m_puiWrite++ = uiValue;
        m_iWritten += 1;
        return true;
    };
    // Computed before the puts advance m_iWritten. With size 8, 4 values written and 2 names, 4 +
    // 2 + 3 = 9 does not fit: four values are still stored, the last name is dropped and the
    // overflow is marked.
    bool bFits = static_cast<MINT64>(m_iWritten) + m_uiDepth + 3 <= m_iSize;
    put(m_uiDepth);
    put(HitDepth(m_fMinZ));
    put(HitDepth(m_fMaxZ));
    for (MUINT32 i = 0; i < m_uiDepth; ++i) put(m_auiNames[i]);
    if (!bFits) m_ucOverflowed = 1;
    m_fMinZ = m_fMaxZ = 0.0f;
    m_ucHitPending = 0;
}

MINT32 SelectionState::End() {
    // Has to run before the depth is cleared, since the last record still needs the names on the
    // stack.
    WriteHitRecord();
    m_ucHitPending = 0;
    m_uiDepth = 0;
    m_puiWrite = m_puiStart;
    m_iWritten = 0;
    const MINT32 iHits = static_cast<MINT32>(m_uiHits);
    m_uiHits = 0;
    if (!m_ucOverflowed) return iHits;
    m_ucOverflowed = 0;
    return -1;
}

void SelectionState::InitNames(GLenum eMode) {
    if (eMode != glenum::SELECT) return;
    WriteHitRecord();
    m_uiDepth = 0;
}

void SelectionState::LoadName(GLuint uiName, GLenum eMode) {
    if (eMode != glenum::SELECT) return;
    // The pending hit belongs to the names as they were, so it is written before the top name is
    // replaced, and even when the call then fails on an empty stack.
    WriteHitRecord();
    if (m_uiDepth == 0) {
        m_poErrors->Record(glenum::INVALID_OPERATION);
        return;
    }
    m_auiNames[m_uiDepth - 1] = uiName;
}

void SelectionState::PushName(GLuint uiName, GLenum eMode) {
    if (eMode != glenum::SELECT) return;
    WriteHitRecord();
    if (m_uiDepth >= kNameStackDepth) {
        m_poErrors->Record(glenum::STACK_OVERFLOW);
        return;
    }
    m_auiNames[m_uiDepth++] = uiName;
}

void SelectionState::PopName(GLenum eMode) {
    if (eMode != glenum::SELECT) return;
    WriteHitRecord();
    if (m_uiDepth == 0) {
        m_poErrors->Record(glenum::STACK_UNDERFLOW);
        return;
    }
    m_uiDepth -= 1;
}

// An unknown mode is rejected before anything ends, so the current mode keeps running and its
// results stay.
MINT32 RenderModeState::SetMode(GLenum eMode) {
    if (eMode != glenum::RENDER && eMode != glenum::FEEDBACK && eMode != glenum::SELECT) {
        m_poErrors->Record(glenum::INVALID_ENUM);
        return 0;
    }
    MINT32 iResult = 0;
    if (m_eRenderMode == glenum::FEEDBACK)
        iResult = m_poFeedback->End();
    else if (m_eRenderMode == glenum::SELECT)
        iResult = m_poSelection->End();
    bool bHasBuffer =
        eMode == glenum::RENDER || (eMode == glenum::FEEDBACK ? m_poFeedback->HasBuffer() : m_poSelection->HasBuffer());
    // By now the old mode has ended. A missing buffer therefore still returns the old count, but
    // the context falls back to GL_RENDER.
    if (!bHasBuffer) m_poErrors->Record(glenum::INVALID_OPERATION);
    m_eRenderMode = bHasBuffer ? eMode : glenum::RENDER;
    return iResult;
}
