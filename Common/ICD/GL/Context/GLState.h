// The state of a context, one allocation of state groups in fixed order.
// Only the groups and fields the dispatch layer reads are here yet; the
// others join as the context's state is built.
#pragma once

#include "Common/ICD/GL/API/GLTypes.h"
#include "core/runtime/GlobalAllocator.h"
#include "core/runtime/MTypes.h"

// Lighting: the colour-material routing the hardware vertex path sets up
// when it feeds a material colour from the vertices itself.
class LightingState {
public:
    GLenum   m_eRoutedFace = glenum::FRONT_AND_BACK;
    GLenum   m_eRoutedMode = 0x1602;  // GL_AMBIENT_AND_DIFFUSE
    MUINT8   m_ucRouted = 0;
    GLfloat* m_pfRoutedTarget = nullptr;
    GLfloat  m_afFrontDiffuse[4] = {0.8f, 0.8f, 0.8f, 1.0f};
    MUINT32  m_uiDirty = ~0u;
};

// Draw buffers: draw buffer 0 decides whether glFlush shows the front buffer.
class DrawBufferState {
public:
    static constexpr MUINT32 kMaxDrawBuffers = 4;
    GLenum GetDrawBuffer(MUINT32 uiIndex) const {
        return uiIndex < kMaxDrawBuffers ? m_aeDrawBuffers[uiIndex] : glenum::NONE;
    }
    GLenum  m_aeDrawBuffers[kMaxDrawBuffers] = {glenum::BACK, glenum::NONE, glenum::NONE, glenum::NONE};
    MUINT32 m_uiDirty = ~0u;
};

// A framebuffer object: its name here; its attachments come with the
// framebuffer objects themselves.
struct FramebufferObject {
    GLuint name = 0;
};

// Framebuffer objects: which one is bound and whether it was complete at
// the last check.
class FramebufferState {
public:
    static constexpr MUINT32 kChanged = 0x1;  // a change may have altered completeness

    bool IsObjectBound() const { return m_poBoundFramebuffer != nullptr; }
    bool Changed() const { return (m_uiFlags & kChanged) != 0; }
    // Recomputes the complete flag of the bound object and clears the
    // changed flag; answers GL_FRAMEBUFFER_COMPLETE_EXT or the reason.
    GLenum FramebufferStatus(GLenum eTarget);

    MUINT32            m_uiFlags = 0;
    FramebufferObject* m_poBoundFramebuffer = nullptr;  // null: the window-system framebuffer
    MUINT8             m_ucComplete = 0;
};

class RenderModeState {
public:
    GLenum m_eRenderMode = glenum::RENDER;
};

class VertexArrayState {
public:
    // Notes which enabled arrays changed since the last draw.
    void UpdateChangedFlags();
    MUINT8 m_ucChanged = 1;
};

class TextureState {
public:
    // Marks the texture state dirty when the active unit changed since the
    // last check.
    void CheckActiveUnitChange();
};

class ArbProgramState {
public:
    // The error string of the last program operation.
    const GLubyte* m_pucErrorString = reinterpret_cast<const GLubyte*>("");
};

class GLState : public MObject {
public:
    LightingState    m_oLighting;
    DrawBufferState  m_oDrawBuffer;
    TextureState     m_oTexture;
    ArbProgramState  m_oArbProgram;
    FramebufferState m_oFramebuffer;
    VertexArrayState m_oVertexArrays;
    RenderModeState  m_oRenderMode;
};
