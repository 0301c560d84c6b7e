/*
 * Turns viewport and scissor requests into surface pixels. A viewport request is stored unscaled,
 * then scaled, clamped and flipped, so it can be applied again when the scale or drawable changes;
 * a scissor box is scaled once, when set. Negative sizes record an error and leave the applied
 * rectangle alone.
 */
#include "Common/ICD/GL/State/ViewportState.h"

#include "Common/ICD/GL/Context/GLApiExec.h"
#include "Common/ICD/GL/State/GLStateConvert.h"

MINT32 ScaleToSurface(MINT32 v, GLfloat s) { return TruncateToInt(static_cast<GLfloat>(v) * s); }

ViewportState::ViewportState(GLErrorRecord* poErrors) : SavedGroup(ViewportRecord{}), m_poErrors(poErrors) {
    Apply(0, 0, drawableWidth, drawableHeight);
}

void ViewportState::Apply(MINT32 iX, MINT32 iY, MINT32 iW, MINT32 iH) {
    iW = Clamp(iW, 0, kMaxWidth);
    iH = Clamp(iH, 0, kMaxHeight);
    // Clamping the origin and size first keeps the sums below far from integer overflow. At x =
    // 16000 a width of 1000 is then cut to 320.
    iX = Clamp(iX, kMinX, kMaxX);
    iY = Clamp(iY, kMinY, kMaxY);
    glY = iY;
    if (iX + iW > kMaxX) iW = kMaxX - iX;
    if (iY + iH > kMaxHeight) iH = kMaxHeight - iY;
    // In a drawable 600 high, GL y 100 with height 200 gives a top of 300.
    y = drawableHeight - iH - iY;
    x = iX;
    width = iW;
    height = iH;
}

void ViewportState::Request(MINT32 iX, MINT32 iY, MINT32 iW, MINT32 iH) {
    requestedX = iX;
    requestedY = iY;
    requestedWidth = iW;
    requestedHeight = iH;
    Reapply();
}

void ViewportState::Reapply() {
    if (requestedWidth < 0 || requestedHeight < 0) {
        m_poErrors->Record(glenum::INVALID_VALUE);
        return;
    }
    Apply(ScaleToSurface(requestedX, m_fScaleX), ScaleToSurface(requestedY, m_fScaleY),
          ScaleToSurface(requestedWidth, m_fScaleX), ScaleToSurface(requestedHeight, m_fScaleY));
}

void ViewportState::GetRect(MINT32* piOut) const {
    piOut[0] = x;
    piOut[1] = glY;
    piOut[2] = width;
    piOut[3] = height;
}

void ViewportState::GetClampedRect(MINT32* piOut) const {
    piOut[0] = x;
    piOut[1] = glY;
    piOut[2] = Clamp(width, 0, drawableWidth);
    piOut[3] = Clamp(height, 0, drawableHeight);
}

void ScissorState::SetBox(GLint iX, GLint iY, GLsizei iW, GLsizei iH) {
    if (iW < 0 || iH < 0) {
        m_poErrors->Record(glenum::INVALID_VALUE);
        return;
    }
    // Without a drawable the box is taken at scale 1.
    const GLfloat fScaleX = m_poDrawable != nullptr ? m_poDrawable->ScaleX() : 1.0f;
    const GLfloat fScaleY = m_poDrawable != nullptr ? m_poDrawable->ScaleY() : 1.0f;
    x = ScaleToSurface(iX, fScaleX);
    y = ScaleToSurface(iY, fScaleY);
    width = TruncateToInt(fScaleX * static_cast<GLfloat>(iW));
    height = TruncateToInt(fScaleY * static_cast<GLfloat>(iH));
}
