/*
 * Turns raw viewport, point, fog and face state into the floats that shader programs read. Each
 * function depends on its arguments alone and keeps nothing between calls.
 * ComputeViewportConstants also fills the pixel offset through ComputePixelOffset, and both take
 * the window origin from Origin, so the two results agree. Zero-size viewports and empty fog
 * ranges yield zeros instead of infinities.
 */
#include "shader/pipeline/RasterConstants.h"

#include <math.h>
#include <string.h>

namespace {

constexpr float kHalf = 0.5f, kOffsetScale = 0.03125f, kCentreNudge = 0.029296875f, kGuardSpan = 1024.0f,
                kGuardLimit = 15359.0f, kLog2E = 1.442695f;

// A quotient whose divisor is zero takes 0 (a zero-size viewport).
float Over(float n, float d) { return d != 0.0f ? n / d : 0.0f; }

// The OpenGL path reads the position as signed, so 0xFFFFFFFF becomes -1 there but about 4.29e9 on
// the other path.
void Origin(const ViewportInput& in, float* x0, float* y0) {
    if (in.bOpenGl != 0) {
        *x0 = static_cast<float>(static_cast<MINT32>(in.uiX)) + static_cast<float>(in.iOffsetX);
        *y0 = static_cast<float>(static_cast<MINT32>(in.uiY)) + static_cast<float>(in.iOffsetY);
    } else {
        *x0 = static_cast<float>(in.uiX) + static_cast<float>(in.iOffsetX);
        *y0 = static_cast<float>(in.uiY) + static_cast<float>(in.iOffsetY);
    }
}

}  // namespace

void ComputePixelOffset(const ViewportInput& in, float* o) {
    float x0, y0;
    Origin(in, &x0, &y0);
    const float H = static_cast<float>(in.uiHeight);
    o[0] = (kHalf - x0) * kOffsetScale;
    o[1] = ((H + y0) - kHalf) * kOffsetScale;
}

void ComputeViewportConstants(const ViewportInput& in, ViewportResult* r) {
    memset(r, 0, sizeof *r);
    ViewportConstants& c = r->oConst;
    float x0, y0;
    Origin(in, &x0, &y0);
    const float W = static_cast<float>(in.uiWidth), H = static_cast<float>(in.uiHeight);
    ComputePixelOffset(in, r->afPixelOffset);
    const float hw = kHalf * W, hh = kHalf * H;
    const float sx = hw, sy = in.bYUp != 0 ? hh : -hh;
    const float ox = hw + x0, oy = y0 + hh;
    float* v = c.afV0;
    v[0] = sx, v[1] = sy, v[2] = 1.0f, v[3] = 1.0f, v[4] = ox, v[5] = oy, v[6] = 0.0f, v[7] = H;
    const MUINT32 kind = in.uiPointMode & 0xF, cls = (in.uiPointMode >> 4) & 3;
    float scale, offset;
    if (in.bOpenGl == 0) {
        if (in.iGeneration > 5 && (kind == 0 || kind == 1)) {
            v[4] += kCentreNudge;
            v[5] += kCentreNudge;
        }
        scale = in.fDepthB - in.fDepthA;
        offset = in.fDepthA;
    } else {
        scale = in.fDepthA;
        offset = in.fDepthB;
    }
    v[2] = scale;
    v[6] = offset;
    c.fDepthScale = scale;
    c.fDepthOffset = offset;
    c.fOriginX = x0;
    c.fOriginY = y0;
    // V1 must be copied before the pass-through block overwrites V0 with the inverse mapping.
    memcpy(c.afV1, c.afV0, sizeof c.afV1);
    if (in.bPassThrough != 0) {
        // Inverts p * s + o as p / s - o / s: with width 640, origin 0 and no nudge, v[0] is 1/320
        // and v[4] is -1, so x = 320 maps back to 0.
        const float ix = Over(1.0f, v[0]), iy = Over(1.0f, v[1]);
        const float sox = v[4], soy = v[5];
        v[0] = ix;
        v[1] = iy;
        v[2] = 1.0f;
        v[3] = 1.0f;
        v[4] = ix * -sox;
        v[5] = iy * -soy;
        v[6] = in.bOpenGl != 0 ? 0.0f : -0.0f;
    }
    float gx = 1.0f, gy = 1.0f;
    if (in.bOpenGl == 0) {
        const bool faces = kind == 5 || kind == 6 || kind == 7 || kind == 9 || kind == 10 || kind == 12 || kind == 13;
        // Kinds 0 and 1 always get a widened guard band; higher kinds need class 1 and a place in
        // the list, otherwise both scales stay 1.
        if (!(kind >= 2 && (cls != 1 || !faces))) {
            gx = Over(kGuardSpan, hw) + 1.0f;
            gy = Over(kGuardSpan, hh) + 1.0f;
            if ((in.uiClipPlanes & 0x7E) != 0) {
                const float a = Over(1.0f, 2.0f * hw), b = Over(1.0f, 2.0f * -hh);
                r->fClipScale = sqrtf(a * a + b * b);
                r->bClipScale = true;
            }
        }
    }
    const float L = in.uiGuardBandWord != 0 ? kGuardLimit : 0.0f;
    c.fGuardX = gx;
    c.fGuardY = gy;
    // Uses ox without the centre nudge. Width 640 at origin 0 gives (15359 - 320) / 320, about 47;
    // with a zero guard-band word it gives -1.
    c.fEdgeX = Over((ox >= 0.0f ? L : -L) - ox, hw);
    c.fEdgeY = Over((oy < 0.0f ? -L : L) - oy, -hh);
}

void ComputePointConstants(const PointInput& in, float* k, float* range) {
    float size = in.fSize;
    if (in.bOpenGl != 0 && (in.uiOptionByte & 4) == 0 && (in.uiRoundingByte & 1) == 0) {
        // Rounds to the nearest whole size, at least 1: 2.5 becomes 3 and 0.3 becomes 1.
        size = floorf(size + kHalf);
        if (!(size >= 1.0f)) size = 1.0f;  // NaN too
    }
    k[0] = in.fA, k[1] = in.fB, k[2] = in.fC, k[3] = size;
    range[0] = in.fMin;
    range[1] = in.fMax;
}

// The linear factor is k[1] - z * k[2]: start 10 and end 50 give 1.25 and 0.025, so z = 30 yields
// 0.5.
void ComputeFogConstants(float start, float end, float density, MUINT32 mode, float* k) {
    const float r = end - start;
    const float inv = r != 0.0f ? 1.0f / r : 0.0f;
    k[0] = start;
    k[1] = r != 0.0f ? end * inv : 0.0f;
    k[2] = inv;
    k[3] = mode == 1 ? kLog2E * density : mode == 2 ? kLog2E * density * density : density;
}

// Kind 8 counts here but not in the guard-band test, so the two lists are not interchangeable.
float ComputeFaceSign(MUINT32 flags, MUINT32 kind) {
    const bool faces =
        kind == 5 || kind == 6 || kind == 7 || kind == 8 || kind == 9 || kind == 10 || kind == 12 || kind == 13;
    return (flags & 0x20) != 0 && faces ? -1.0f : 1.0f;
}
