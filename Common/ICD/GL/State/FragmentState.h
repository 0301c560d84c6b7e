// Per-fragment state: depth test, stencil test (one-sided and per face) and
// the accumulation clear value.
#pragma once

#include "Common/ICD/GL/Context/GLErrorRecord.h"
#include "Common/ICD/GL/State/GLSaveStack.h"

struct DepthRecord {
    MUINT8 testEnabled = 0;
    GLenum func = glenum::LESS;
    MUINT8 writeMask = 1;
    GLdouble clearDepth = 1.0;
};

class DepthState : public SavedGroup<DepthRecord> {
public:
    explicit DepthState(GLErrorRecord* poErrors) : SavedGroup(DepthRecord{}), m_poErrors(poErrors) {}
    // GL_NEVER..GL_ALWAYS stored; whether it changed. Others: GL_INVALID_ENUM, false.
    bool SetFunc(GLenum eFunc);

    GLErrorRecord* m_poErrors;
};

struct StencilFace {
    GLint reference = 0;
    GLuint valueMask = ~0u;
    GLenum func = glenum::ALWAYS;
    GLenum fail = glenum::KEEP;
    MUINT32 failCode = 1;
    GLenum depthFail = glenum::KEEP;
    MUINT32 depthFailCode = 1;
    GLenum depthPass = glenum::KEEP;
    MUINT32 depthPassCode = 1;
    GLuint writeMask = ~0u;
};

struct StencilRecord {
    MUINT8 testEnabled = 0;
    MUINT8 separateFacesUsed = 0;
    GLint clearStencil = 0;
    StencilFace front;
    StencilFace back;
};

// The hardware code of a stencil operation (1-8), or 0 for another enum.
MUINT32 StencilOpCode(GLenum eOp);

class StencilState : public SavedGroup<StencilRecord> {
public:
    explicit StencilState(GLErrorRecord* poErrors) : SavedGroup(StencilRecord{}), m_poErrors(poErrors) {}
    // False (nothing stored) for a function outside 0x200-0x207; the faces
    // GL_FRONT, GL_BACK and GL_FRONT_AND_BACK take it.
    bool SetFunc(GLenum eFace, GLenum eFunc);
    // The faces a face enum names: GL_FRONT, GL_BACK, GL_FRONT_AND_BACK; false for others.
    static bool FacesOf(GLenum eFace, bool* pbFront, bool* pbBack);

    GLErrorRecord* m_poErrors;
};

struct AccumRecord {
    GLfloat clear[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

class AccumState : public SavedGroup<AccumRecord> {
public:
    explicit AccumState(GLErrorRecord* poErrors) : SavedGroup(AccumRecord{}), m_poErrors(poErrors) {}
    // Each component clamped to [-1, 1].
    void SetClearValue(GLfloat r, GLfloat g, GLfloat b, GLfloat a);

    GLErrorRecord* m_poErrors;
};
