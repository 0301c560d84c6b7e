// Viewport, depth range and scissor box. Both are given in window pixels
// and kept in surface pixels (the drawable's surfaces may be larger than the
// window by its scale factors); the viewport is also flipped to a top-down y
// against the drawable height, the scissor box is not.
#pragma once

#include "Common/ICD/GL/Context/GLErrorRecord.h"
#include "Common/ICD/GL/State/GLSaveStack.h"

class GLApiExec;

// The first fifteen words: what glPushAttrib(GL_VIEWPORT_BIT) saves.
struct ViewportRecord {
    MINT32 x = 0, y = 0, width = 0, height = 0;  // applied, y from the top
    GLfloat depthNear = 0.0f, depthFar = 1.0f;
    MINT32 glY = 0;  // applied y before the flip
    MINT32 requestedX = 0, requestedY = 0, requestedWidth = 0, requestedHeight = 0;
    MINT32 drawableWidth = 0, drawableHeight = 0;
    MINT32 originX = 0, originY = 0;
};

class ViewportState : public SavedGroup<ViewportRecord> {
public:
    static constexpr MINT32 kMaxWidth = 16320;
    static constexpr MINT32 kMaxHeight = 16352;
    static constexpr MINT32 kMinX = -16319;
    static constexpr MINT32 kMaxX = 16320;
    static constexpr MINT32 kMinY = -16352;
    static constexpr MINT32 kMaxY = 16351;

    explicit ViewportState(GLErrorRecord* poErrors);

    // Clamps and applies a rectangle in surface pixels.
    void Apply(MINT32 x, MINT32 y, MINT32 w, MINT32 h);
    // Stores a request in window pixels and applies it scaled.
    void Request(MINT32 x, MINT32 y, MINT32 w, MINT32 h);
    // The last request applied again with the present scale and drawable.
    void Reapply();
    // x, GL y, width, height.
    void GetRect(MINT32* piOut) const;
    // As GetRect with width and height clamped to the drawable.
    void GetClampedRect(MINT32* piOut) const;

    GLErrorRecord* m_poErrors;
    GLfloat m_fScaleX = 1.0f;
    GLfloat m_fScaleY = 1.0f;
};

struct ScissorRecord {
    MUINT8 enabled = 0;
    MINT32 x = 0, y = 0, width = 0, height = 0;
};

class ScissorState : public SavedGroup<ScissorRecord> {
public:
    explicit ScissorState(GLErrorRecord* poErrors) : SavedGroup(ScissorRecord{}), m_poErrors(poErrors) {}
    void SetDrawableInfo(GLApiExec* poExec) { m_poDrawable = poExec; }
    // glScissor: the box scaled to surface pixels; negative sizes refused.
    void SetBox(GLint x, GLint y, GLsizei w, GLsizei h);

    GLApiExec* m_poDrawable = nullptr;
    GLErrorRecord* m_poErrors;
};

// trunc(float(v) x s) in single precision.
MINT32 ScaleToSurface(MINT32 v, GLfloat s);
