/*
 * Keeps a small, unsorted list of names with their types, searched from the front.
 */
#include "Common/ICD/GL/Program/ProgramStates.h"

bool GLObjectTable::Add(GLuint uiName, GLenum eType) {
    // Contains runs before the append, so a name has one entry and Find's first match is the right
    // one.
    if (uiName == 0 || Contains(uiName) || m_uiCount == kEntries) return false;
    m_aoEntries[m_uiCount++] = {uiName, eType};
    return true;
}

const GLObjectTable::Entry* GLObjectTable::Find(GLuint uiName) const {
    if (uiName == 0) return nullptr;
    for (MUINT32 i = 0; i < m_uiCount; ++i)
        if (m_aoEntries[i].name == uiName) return &m_aoEntries[i];
    return nullptr;
}

GLenum GLObjectTable::GetObjectParameter(GLuint uiName, GLenum ePname, GLint* piValue) const {
    const Entry* po = Find(uiName);
    if (po == nullptr) return glenum::INVALID_VALUE;
    // The name is checked first, so an unknown name with a wrong parameter reports INVALID_VALUE.
    if (ePname != 0x8B4E) return glenum::INVALID_ENUM;  // GL_OBJECT_TYPE_ARB
    *piValue = static_cast<GLint>(po->type);
    return 0;
}
