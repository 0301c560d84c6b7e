#include "Common/ICD/GL/Vertex/VertexArrayState.h"

#include "Common/ICD/GL/Context/GLApiExec.h"
#include "Common/ICD/GL/NeighbourCalls.h"

VertexArrayState::VertexArrayState(GLErrorRecord* poErrors, GLSLProgramState*, TransformState*, GLAttribSink*)
    : SavedGroup(ClientArrayRecord{}), m_poErrors(poErrors) {}

bool VertexArrayState::ArrayIndex(GLenum eArray, MUINT32* puiIndex) const {
    switch (eArray) {
    case 0x8074: *puiIndex = 0; return true;   // GL_VERTEX_ARRAY
    case 0x8076: *puiIndex = 1; return true;   // GL_COLOR_ARRAY
    case 0x8075: *puiIndex = 2; return true;   // GL_NORMAL_ARRAY
    case 0x8078: *puiIndex = 3 + clientActiveUnit; return true;  // GL_TEXTURE_COORD_ARRAY
    case 0x8079: *puiIndex = 11; return true;  // GL_EDGE_FLAG_ARRAY
    case 0x8077: *puiIndex = 12; return true;  // GL_INDEX_ARRAY
    case 0x8768: *puiIndex = 13; return true;  // GL_ELEMENT_ARRAY_ATI
    case 0x845E: *puiIndex = 14; return true;  // GL_SECONDARY_COLOR_ARRAY
    case 0x8457: *puiIndex = 15; return true;  // GL_FOG_COORDINATE_ARRAY
    default: return false;
    }
}

MUINT8 VertexArrayState::IsEnabled(GLenum eArray) const {
    MUINT32 uiIndex;
    return ArrayIndex(eArray, &uiIndex) ? enabled[uiIndex] : 0;
}

void VertexArrayState::SetClientState(GLenum eArray, MUINT8 ucFlag) {
    MUINT32 uiIndex;
    if (!ArrayIndex(eArray, &uiIndex)) {
        m_poErrors->Record(glenum::INVALID_ENUM);
        return;
    }
    if (enabled[uiIndex] == ucFlag) return;
    const bool bRemain = m_poExec->NoteCapabilityChange(uiIndex, enabled[uiIndex], ucFlag, 0);
    enabled[uiIndex] = ucFlag;
    m_ucChanged = 1;
    m_poExec->MarkCapability(0, bRemain);
}

void VertexArrayState::UpdateChangedFlags() {
    NoteNeighbourCall(NeighbourCall::UpdateChangedFlags);
    for (MUINT32 i = 0; i < 16; ++i) {
        if (m_aucCachedEnabled[i] == enabled[i]) continue;
        m_aucCachedEnabled[i] = enabled[i];
        m_ucChanged = 1;
    }
}
