// The small state groups of a context: the two attribute mask stacks, the
// hints, fog, the display-list base and the multisample settings.
#pragma once

#include "Common/ICD/GL/Context/GLErrorRecord.h"
#include "Common/ICD/GL/State/GLSaveStack.h"

class GLApiExec;

// The masks of glPushAttrib (server) or glPushClientAttrib (client).
class AttribStackState {
public:
    explicit AttribStackState(GLErrorRecord* poErrors) : m_poErrors(poErrors) {}
    // False, with GL_STACK_OVERFLOW, when 16 masks are held already.
    bool Push(GLbitfield uiMask);
    // The saved mask; 0, with GL_STACK_UNDERFLOW, when none is held.
    GLbitfield Pop();

    MUINT32 m_uiDepth = 0;
    GLbitfield m_auiMasks[kAttribStackDepth] = {};
    GLErrorRecord* m_poErrors;
};

constexpr MUINT32 kHintTargets = 8;

struct HintRecord {
    GLenum modes[kHintTargets] = {glenum::DONT_CARE, glenum::DONT_CARE, glenum::DONT_CARE, glenum::DONT_CARE,
                                  glenum::DONT_CARE, glenum::DONT_CARE, glenum::DONT_CARE, glenum::DONT_CARE};
};

class HintState : public SavedGroup<HintRecord> {
public:
    // The targets in the order of the record.
    static constexpr GLenum kTargets[kHintTargets] = {0x0C54, 0x0C52, 0x0C50, 0x0C51, 0x0C53, 0x80F0, 0x84EF, 0x8192};

    explicit HintState(GLErrorRecord* poErrors) : SavedGroup(HintRecord{}), m_poErrors(poErrors) {}
    // Stores any mode; an unknown target records GL_INVALID_ENUM.
    void SetHint(GLenum eTarget, GLenum eMode);
    GLenum Hint(GLenum eTarget) const;

    GLErrorRecord* m_poErrors;
};

// What glPushAttrib(GL_FOG_BIT) saves: everything before the stack.
struct FogRecord {
    MUINT8 enabled = 0;
    MUINT8 rangeFlag = 0;  // written by the hardware emission while it derives the fog factors
    GLfloat color[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    GLenum mode = glenum::EXP;
    MUINT32 modeCode = 1;
    GLenum coordinateSource = glenum::FRAGMENT_DEPTH;
    MUINT32 coordinateSourceCode = 0;
    GLfloat density = 1.0f;
    GLfloat start = 0.0f;
    GLfloat end = 1.0f;
    GLfloat index = 0.0f;
    MUINT8 colorSumEnabled = 0;
};

class FogState : public SavedGroup<FogRecord> {
public:
    explicit FogState(GLErrorRecord* poErrors) : SavedGroup(FogRecord{}), m_poErrors(poErrors) {}

    void SetContext(GLApiExec* poExec) { m_poExec = poExec; }
    void SetFogf(GLenum ePname, GLfloat fValue);
    void SetFogfv(GLenum ePname, const GLfloat* pfValues);
    void SetFogi(GLenum ePname, GLint iValue);
    void SetFogiv(GLenum ePname, const GLint* piValues);
    void SetEnabled(MUINT8 ucFlag) { enabled = ucFlag; }
    void SetColorSumEnabled(MUINT8 ucFlag) { colorSumEnabled = ucFlag; }
    void SetRangeFlag(MUINT8 ucFlag) { rangeFlag = ucFlag; }

    GLErrorRecord* m_poErrors;
    GLApiExec* m_poExec = nullptr;

private:
    // The scalar parameters (mode, source, density, start, end, index); the
    // enum-valued ones take the value truncated.
    template <class T>
    void SetScalar(GLenum ePname, T value);
    template <class T>
    void SetVector(GLenum ePname, const T* pValues);
    void CountChange();
};

struct ListBaseRecord {
    GLuint base = 0;
};

class ListBaseState : public SavedGroup<ListBaseRecord> {
public:
    ListBaseState() : SavedGroup(ListBaseRecord{}) {}
    void Set(GLuint uiBase) { base = uiBase; }
};

// What glPushAttrib(GL_MULTISAMPLE_BIT) saves.
struct MultisampleRecord {
    MUINT8 enabled = 1;
    MUINT32 sampleBuffers = 0;
    MUINT32 samples = 0;
    MUINT8 alphaToCoverage = 0;
    MUINT8 alphaToOne = 0;
    MUINT8 sampleCoverage = 0;
    GLfloat coverageValue = 1.0f;
    MUINT8 coverageInvert = 0;
};

class MultisampleState : public SavedGroup<MultisampleRecord> {
public:
    MultisampleState() : SavedGroup(MultisampleRecord{}) {}
    // One sample buffer of 8 samples, or none.
    void SetSampleBuffers(MUINT8 ucFlag) {
        sampleBuffers = ucFlag ? 1 : 0;
        samples = ucFlag ? 8 : 0;
    }
    // The OS layer's process-wide forced-multisample setting, as the context copied it.
    MUINT8 m_ucForcedMultisample = 0;
};
