/*
 * Implements the attribute mask stacks, the hints and the fog parameters. Setters check a value
 * before storing it and record a GL error instead of changing state when it is refused. The four
 * fog entry points share two templates, one for single values and one for arrays, so the float and
 * integer forms follow the same rules. Fog density, range and colour changes are also counted in
 * the context once one is attached.
 */
#include "Common/ICD/GL/State/SmallStates.h"

#include "Common/ICD/GL/Context/GLApiExec.h"
#include "Common/ICD/GL/State/GLStateConvert.h"

bool AttribStackState::Push(GLbitfield uiMask) {
    if (m_uiDepth >= kAttribStackDepth) {
        m_poErrors->Record(glenum::STACK_OVERFLOW);
        return false;
    }
    m_auiMasks[m_uiDepth++] = uiMask;
    return true;
}

// A mask of 0 can also have been pushed, so the return value alone does not tell an empty stack
// from an empty mask; the recorded error does.
GLbitfield AttribStackState::Pop() {
    if (m_uiDepth == 0) {
        m_poErrors->Record(glenum::STACK_UNDERFLOW);
        return 0;
    }
    return m_auiMasks[--m_uiDepth];
}

void HintState::SetHint(GLenum eTarget, GLenum eMode) {
    for (MUINT32 i = 0; i < kHintTargets; ++i) {
        if (kTargets[i] != eTarget) continue;
        modes[i] = eMode;
        return;
    }
    m_poErrors->Record(glenum::INVALID_ENUM);
}

// An unknown target gives 0 here without recording an error, unlike SetHint.
GLenum HintState::Hint(GLenum eTarget) const {
    for (MUINT32 i = 0; i < kHintTargets; ++i)
        if (kTargets[i] == eTarget) return modes[i];
    return 0;
}

void FogState::CountChange() {
    // The context pointer is null until SetContext is called; changes made before that are stored
    // but not counted.
    if (m_poExec != nullptr) m_poExec->CountChange(ChangeCounter::Fog);
}

template <class T>
void FogState::SetScalar(GLenum ePname, T value) {
    switch (ePname) {
    case glenum::FOG_MODE: {
        // Truncation lets the float form carry an enum: 2048.0f becomes 0x0800, GL_EXP.
        const GLenum eMode = static_cast<GLenum>(TruncateToInt(value));
        if (eMode == mode) return;
        // Mode and code are stored together so that they always agree; 0 serves only as the mark
        // of an unknown mode.
        const MUINT32 uiCode = eMode == glenum::EXP ? 1 : eMode == glenum::EXP2 ? 2 : eMode == glenum::LINEAR ? 3 : 0;
        if (uiCode == 0) {
            m_poErrors->Record(glenum::INVALID_ENUM);
            return;
        }
        mode = eMode;
        modeCode = uiCode;
        return;
    }
    case glenum::FOG_COORDINATE_SOURCE: {
        const GLenum eSource = static_cast<GLenum>(TruncateToInt(value));
        if (eSource == coordinateSource) return;
        if (eSource != glenum::FOG_COORDINATE && eSource != glenum::FRAGMENT_DEPTH) {
            m_poErrors->Record(glenum::INVALID_ENUM);
            return;
        }
        coordinateSource = eSource;
        coordinateSourceCode = eSource == glenum::FOG_COORDINATE ? 1 : 0;
        return;
    }
    case glenum::FOG_DENSITY:
        // Zero is accepted, and a negative density leaves the old one in place.
        if (value < 0) {
            m_poErrors->Record(glenum::INVALID_VALUE);
            return;
        }
        density = static_cast<GLfloat>(value);
        CountChange();
        return;
    case glenum::FOG_START:
        start = static_cast<GLfloat>(value);
        CountChange();
        return;
    case glenum::FOG_END:
        end = static_cast<GLfloat>(value);
        CountChange();
        return;
    case glenum::FOG_INDEX: index = static_cast<GLfloat>(value); return;
    default: m_poErrors->Record(glenum::INVALID_ENUM); return;
    }
}

template <class T>
void FogState::SetVector(GLenum ePname, const T* pValues) {
    // Only the colour reads four values. For any other name a single element is enough, and
    // unknown names get their error from SetScalar.
    if (ePname != glenum::FOG_COLOR) {
        SetScalar(ePname, pValues[0]);
        return;
    }
    for (int i = 0; i < 4; ++i) color[i] = ColorComponent(pValues[i]);
    CountChange();
}

void FogState::SetFogf(GLenum ePname, GLfloat fValue) { SetScalar(ePname, fValue); }
void FogState::SetFogi(GLenum ePname, GLint iValue) { SetScalar(ePname, iValue); }
void FogState::SetFogfv(GLenum ePname, const GLfloat* pfValues) { SetVector(ePname, pfValues); }
void FogState::SetFogiv(GLenum ePname, const GLint* piValues) { SetVector(ePname, piValues); }
