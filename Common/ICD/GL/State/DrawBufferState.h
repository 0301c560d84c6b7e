// Colour-buffer state: alpha test, blending, logic op, dither, colour and
// index masks, clear colour and index, and the window framebuffer's draw
// buffers (those of a framebuffer object live in the object).
#pragma once

#include "Common/ICD/GL/Context/GLErrorRecord.h"
#include "Common/ICD/GL/State/GLSaveStack.h"

class GLContext;
struct FramebufferObject;

constexpr MUINT32 kMaxDrawBuffers = 4;

// What glPushAttrib(GL_COLOR_BUFFER_BIT) saves.
struct ColorBufferRecord {
    MUINT8 alphaTestEnabled = 0;
    GLenum alphaFunc = glenum::ALWAYS;
    GLfloat alphaRef = 0.0f;
    GLenum srcRGB = glenum::ONE;
    MUINT32 srcRGBCode = 2;
    GLenum srcAlpha = glenum::ONE;
    MUINT32 srcAlphaCode = 2;
    GLenum dstRGB = glenum::ZERO;
    MUINT32 dstRGBCode = 1;
    GLenum dstAlpha = glenum::ZERO;
    MUINT32 dstAlphaCode = 1;
    MUINT8 blendEnabled = 0;
    GLfloat blendColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    GLenum blendEquationRGB = glenum::FUNC_ADD;
    GLenum blendEquationAlpha = glenum::FUNC_ADD;
    MUINT8 ditherEnabled = 0;
    MUINT8 colorLogicOpEnabled = 0;
    MUINT8 indexLogicOpEnabled = 0;
    GLenum logicOp = glenum::COPY;
    MUINT32 logicOpCode = 13;
    GLfloat clearColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    MUINT8 colorMask[4] = {1, 1, 1, 1};
    GLfloat clearIndex = 0.0f;
    GLuint indexMask = ~0u;
    GLenum windowDrawBuffers[kMaxDrawBuffers] = {glenum::FRONT_LEFT, glenum::NONE, glenum::NONE, glenum::NONE};
    MUINT32 windowDrawBufferCount = 1;
};

// Dirty bits of the group.
enum : MUINT32 {
    kColorDirtyValues = 0x1,   // enables, alpha, blend and logic-op values
    kColorDirtyBlend = 0x2,    // blend colour
    kColorDirtyTargets = 0x4,  // render targets and window size
    kColorDirtyMasks = 0x8,    // colour mask and draw buffers
};

// Hardware blend-factor codes; 0 for a factor the side does not take.
MUINT32 SrcBlendFactorCode(GLenum eFactor);
MUINT32 DstBlendFactorCode(GLenum eFactor);
// Hardware logic-op code (1-16), 0 outside 0x1500-0x150F.
MUINT32 LogicOpCode(GLenum eOp);

class DrawBufferState : public SavedGroup<ColorBufferRecord> {
public:
    explicit DrawBufferState(GLErrorRecord* poErrors, MUINT8 ucInitialDither);

    void SetContext(GLContext* poContext) { m_poContext = poContext; }
    // Draw buffer i of the bound framebuffer object, else of the window.
    GLenum GetDrawBuffer(MUINT32 uiIndex) const;
    MUINT32 GetDrawBufferCount() const;
    // Whether colour target i (0-3) takes the colour write mask: the draw
    // passes write every draw buffer through target 0, so target 0 does
    // while any draw buffer is drawn (draw buffer 0 may be GL_NONE); target
    // i > 0 while draw buffer i is.
    bool TargetDrawn(MUINT32 uiTarget) const;
    void SetDrawBufferCount(FramebufferObject* poFramebuffer, MUINT32 uiCount);
    // glDrawBuffer into a framebuffer object or (null) the window.
    void SetDrawBuffer(FramebufferObject* poFramebuffer, GLenum eMode);
    void SetDrawBuffers(GLsizei n, const GLenum* peBuffers);

    bool SetAlphaFunc(GLenum eFunc);
    void SetColorMask(MUINT8 r, MUINT8 g, MUINT8 b, MUINT8 a);
    bool SetBlendEquation(GLenum eRGB, GLenum eAlpha);
    bool SetLogicOp(GLenum eOp);

    bool IsColorMaskFull() const { return colorMask[0] && colorMask[1] && colorMask[2] && colorMask[3]; }
    // Whether drawing reaches a given buffer.
    bool IsBufferDrawn(GLenum eBuffer) const;
    // Whether the pixel paths may draw.
    bool HasDrawTarget() const;

    void RestoreAttributes() {
        if (Restore()) m_uiDirty = ~0u;
    }

    GLContext* m_poContext = nullptr;
    GLErrorRecord* m_poErrors;
    MUINT32 m_uiDirty = ~0u;

private:
    FramebufferObject* BoundFramebuffer() const;
    void StoreDrawBuffers(FramebufferObject* poFramebuffer, const GLenum* peBuffers, MUINT32 uiCount);
};
