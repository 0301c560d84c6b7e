// Clearing the bound render targets, depth and stencil, whole or over
// rectangles, through the surfaces' own fill operations.
#include <math.h>

#include "WDDM/Context/RsContextHolder.h"
#include "WDDM/Draw/RsDrawEngine.h"

namespace {

// Clear splits its flags by these bits: depth and stencil share one path, colour has its own, and
// the clip bit changes the rectangles both receive. The bits combine, so 7 clears all three
// buffers over the caller's rectangles.
constexpr MUINT32 kClearColour = 1, kClearDepth = 2, kClearStencil = 4, kClearClip = 8;

template <class T>
T Min(T a, T b) {
    return a < b ? a : b;
}
template <class T>
T Max(T a, T b) {
    return a > b ? a : b;
}

// A rectangle clamped to a surface: ordered, and never outside it.
RsClearRect ClampToSurface(RsClearRect r, RsDrawResource* s) {
    const MINT32 w = static_cast<MINT32>(s->GetWidth()), h = static_cast<MINT32>(s->GetHeight());
    r.iLeft = Max(r.iLeft, 0);
    r.iTop = Max(r.iTop, 0);
    r.iRight = Min(r.iRight, w);
    r.iBottom = Min(r.iBottom, h);
    // Pulling left and top back last turns a rectangle past the right or bottom edge into an empty
    // one instead of an inverted one: on a width of 100, 120 to 150 becomes 100 to 100.
    r.iLeft = Min(r.iLeft, r.iRight);
    r.iTop = Min(r.iTop, r.iBottom);
    return r;
}

}  // namespace

// A straight segment near zero and a power curve with exponent 1/2.4 above it; 0.5 gives about
// 0.735. Negative input takes the straight segment, so powf never sees it.
float RsDrawEngine::LinearToSrgb(float x) {
    if (x <= 0.00304f) return 12.92f * x;
    return 1.055f * powf(x, 0.41666666f) - 0.055f;
}

// Returns a new array the caller must free through g_poAllocator, as Clear does. Null means
// missing pipeline state or a failed allocation.
RsClearRect* RsDrawEngine::ClipClearRects(MUINT32* puiCount, const RsClearRect* poRects) {
    RsPipeline* p = m_poContextPipeline;
    if (p == nullptr || p->pMain == nullptr) return nullptr;
    const MainStateGroup& m = *p->pMain;
    RsClearRect clip;
    // Both sources hold x, y, width and height and are turned into edges: 10, 20, 100, 50 becomes
    // 10, 20, 110, 70. The scissor narrows the second one only.
    if (m.uiWindowValue != 0) {
        const MINT32* c = m.aiWindowClip;
        clip = RsClearRect{c[0], c[1], c[0] + c[2], c[1] + c[3]};
    } else {
        const MINT32* w = m.aiWindow;
        clip = RsClearRect{w[0], w[1], w[0] + w[2], w[1] + w[3]};
        if (MainBits::kScissorTest.Get(m.uiDepthBits)) {
            const MINT32* s = m.aiScissor;
            clip.iLeft = Max(clip.iLeft, s[0]);
            clip.iRight = Min(clip.iRight, s[0] + s[2]);
            if (clip.iLeft < clip.iRight) {
                clip.iTop = Max(clip.iTop, s[1]);
                clip.iBottom = Min(clip.iBottom, s[1] + s[3]);
            }
        }
    }
    // A count of zero asks for the whole clip box: poRects is not read and the count becomes 1.
    const MUINT32 n = *puiCount == 0 ? 1 : *puiCount;
    RsClearRect* out = static_cast<RsClearRect*>(g_poAllocator->Alloc(static_cast<MUINT32>(sizeof(RsClearRect) * n)));
    if (out == nullptr) return nullptr;
    if (*puiCount == 0) {
        out[0] = clip;
        *puiCount = 1;
        return out;
    }
    for (MUINT32 i = 0; i < n; ++i) {
        RsClearRect r = poRects[i];
        // Corners may come in either order; unswapped, a reversed rectangle would count as empty
        // below.
        if (r.iLeft > r.iRight) {
            const MINT32 t = r.iLeft;
            r.iLeft = r.iRight;
            r.iRight = t;
        }
        if (r.iTop > r.iBottom) {
            const MINT32 t = r.iTop;
            r.iTop = r.iBottom;
            r.iBottom = t;
        }
        // A rectangle without horizontal overlap stays in the list with zero top and bottom, so
        // the count holds. Vertical overlap is not tested here; ClampToSurface later evens out a
        // bottom that lies above the top.
        RsClearRect o{Max(r.iLeft, clip.iLeft), 0, Min(r.iRight, clip.iRight), 0};
        if (o.iRight > o.iLeft) {
            o.iTop = Max(r.iTop, clip.iTop);
            o.iBottom = Min(r.iBottom, clip.iBottom);
        }
        out[i] = o;
    }
    return out;
}

// Targets are filled in slot order and the first failure ends the call, leaving earlier slots
// filled.
MBOOL RsDrawEngine::ClearColour(MUINT32, MUINT32 uiColour, MUINT32 uiCount, const RsClearRect* poRects) {
    const MainStateGroup& m = *m_poContextPipeline->pMain;
    for (MUINT32 slot = 0; slot < MainStateGroup::kTargets; ++slot) {
        RsDrawResource* t = m.apTarget[slot];
        if (t == nullptr) continue;
        if (t->GetStatus() <= 1) return MFALSE;
        MUINT32 colour = uiColour;
        // Slot 0 alone is converted. The top byte is kept and the lower three go through the curve
        // with the fraction dropped, so 128 becomes 187.
        if (slot == 0 && MainBits::kSrgbWrite.Get(m.uiOutputBits)) {
            colour &= 0xFF000000u;
            for (MUINT32 sh = 0; sh < 24; sh += 8) {
                const float c = static_cast<float>((uiColour >> sh) & 255) / 255.0f;
                const MUINT32 v = static_cast<MUINT32>(255.0f * LinearToSrgb(c));
                colour |= (v > 255 ? 255 : v) << sh;
            }
        }
        const MUINT32 kind = t->GetFillKind();
        MUINT32 words[4] = {0, 0, 0, 0};
        // The fill words are prepared once per target and reused for each of its rectangles. Kinds
        // other than 2, 3 and 5 fail.
        if ((kind != 2 && kind != 3 && kind != 5) || !t->PrepareFill(kind == 2 ? 0 : kind == 3 ? 1 : 2, colour, words))
            return MFALSE;
        for (MUINT32 i = 0; i < uiCount; ++i) {
            const RsClearRect r = ClampToSurface(poRects[i], t);
            // The slot's colour write mask applies to every clear, the
            // window's targets as much as a framebuffer object's.
            if (!t->FillRect(words, r, m.auiWriteMask[slot] & 15)) return MFALSE;
        }
    }
    return MTRUE;
}

MBOOL RsDrawEngine::ClearDepthStencil(MUINT32 uiFlags, MUINT32 uiDepth, MUINT32 uiStencil, MUINT32 uiCount,
                                      const RsClearRect* poRects) {
    RsPipeline* p = m_poContextPipeline;
    if (p == nullptr || p->pMain == nullptr || p->pMain->poDepth == nullptr) return MFALSE;
    const MainStateGroup& m = *p->pMain;
    RsDrawResource* s = m.poDepth;
    if (s->GetStatus() <= 1) return MFALSE;
    // An extended context takes the mode from its own state, others from the surface.
    const MUINT32 mode = m_poHolder->Extended() ? (m.ucModeByte & 3) : s->GetDepthMode();
    const MUINT32 bDepth = (uiFlags & kClearDepth) ? 1 : 0, bStencil = (uiFlags & kClearStencil) ? 1 : 0;
    MUINT32 prepared[2] = {0, 0};
    if (!s->PrepareDepthClear(bDepth, uiDepth, bStencil, uiStencil, mode, prepared)) return MFALSE;
    for (MUINT32 i = 0; i < uiCount; ++i) {
        RsDepthClearRequest q{};
        q.oRect = ClampToSurface(poRects[i], s);
        q.bDepth = bDepth;
        q.uiDepth = uiDepth;
        q.bStencil = bStencil;
        q.uiStencil = uiStencil;
        q.bColour = uiFlags & kClearColour;
        q.uiMode = mode;
        q.auiPrepared[0] = prepared[0];
        q.auiPrepared[1] = prepared[1];
        // The front stencil write mask: the stencil bits a clear may change.
        q.uiStencilWord = m.auiStencil[2];
        q.pvFirstTarget = m.apTarget[0];
        if (!s->RequestDepthClear(q)) return MFALSE;
    }
    return MTRUE;
}

MBOOL RsDrawEngine::Clear(MUINT32 uiFlags, MUINT32 uiColour, MUINT32 uiDepth, MUINT32 uiStencil, MUINT32 uiCount,
                          const RsClearRect* poRects) {
    if (!IsEnabled()) return MTRUE;
    if (m_poContextPipeline == nullptr) return MFALSE;
    RsClearRect* clipped = nullptr;
    if (uiFlags & kClearClip) {
        clipped = ClipClearRects(&uiCount, poRects);
        if (clipped == nullptr) return MFALSE;
        poRects = clipped;
    }
    // A depth or stencil clear the depth image refuses does not take the
    // colour clear with it: each buffer is cleared that can be, and the
    // refusal is reported.
    MBOOL result = MTRUE;
    if (uiFlags & (kClearDepth | kClearStencil))
        result = ClearDepthStencil(uiFlags, uiDepth, uiStencil, uiCount, poRects);
    // ClearColour stands first in the condition so that it runs even when the depth clear has
    // failed.
    if (uiFlags & kClearColour) result = ClearColour(uiFlags, uiColour, uiCount, poRects) && result;
    // Freed only now, because poRects points into this array during both clears.
    if (clipped != nullptr) g_poAllocator->Free(clipped);
    return result;
}
