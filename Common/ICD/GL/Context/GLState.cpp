#include "Common/ICD/GL/Context/GLState.h"

#include "Common/ICD/GL/NeighbourCalls.h"

GLenum FramebufferState::FramebufferStatus(GLenum) {
    m_uiFlags &= ~kChanged;
    return m_ucComplete ? glenum::FRAMEBUFFER_COMPLETE_EXT : 0x8CD6;  // GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT_EXT
}

void VertexArrayState::UpdateChangedFlags() { NoteNeighbourCall(NeighbourCall::UpdateChangedFlags); }

void TextureState::CheckActiveUnitChange() { NoteNeighbourCall(NeighbourCall::CheckActiveUnitChange); }
