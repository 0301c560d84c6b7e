/*
 * Turns one sampler's texture sizes, level range and tiling into float vectors for shader
 * programs. The tiled part comes last because it reads back the sizes in Z and the reciprocals in
 * R. It can return early, so the caller must supply sensible old values for the components it
 * skips.
 */
#include "shader/pipeline/SamplerConstants.h"

#include <math.h>
#include <string.h>

namespace {
constexpr MUINT32 kBufferRow = 8192;
constexpr float kMinReciprocal = 0.001953125f;  // 1/512
constexpr MUINT32 kTileSpan = 512;

float FromBits(MUINT32 u) {
    float f;
    memcpy(&f, &u, sizeof f);
    return f;
}
float F(MUINT32 u) { return static_cast<float>(u); }
}  // namespace

void ComputeSamplerConstants(const SamplerConstInput& in, Vec4f* s, Vec4f* r, Vec4f* z, Vec4f* l, Vec4f* t) {
    if (in.bTexture) {
        MUINT32 w = in.uiWidth, h = in.uiHeight, wsq;
        // A wide buffer texture is read as rows of 8192 texels.
        if (in.bBuffer && w > kBufferRow) {
            // Rounds up to whole rows: 20000 texels give 28191 >> 13 = 3.
            h = (w + kBufferRow - 1) >> 13;
            w = kBufferRow;
            wsq = kBufferRow * kBufferRow;
        } else {
            wsq = w * w;
        }
        const MUINT32 d = in.uiDepth;
        s->x = F(wsq), s->y = F(h * h), s->z = F(d * d);
        r->x = 1.0f / F(w), r->y = 1.0f / F(h), r->z = 1.0f / F(d);
        *z = Vec4f(F(w), F(h), F(in.uiDimension == 2 ? d : in.uiArraySize), F(in.uiLevels));
    } else {
        *z = Vec4f(0.0f, 0.0f, 0.0f, 0.0f);
        *s = Vec4f(0.0f, 0.0f, 0.0f, 0.0f);
        // Infinity is the reciprocal of the zero size reported without a texture.
        const float inf = FromBits(0x7F800000u);
        *r = Vec4f(inf, inf, inf, 0.0f);
    }
    const float base = F(in.uiBaseLevel);
    const float lo = base + in.fLodLo, hi = base + in.fLodHi;
    *l = Vec4f(FromBits(in.uiSamplerWord), 0.5f, lo > base ? lo : base,
               hi < F(in.uiLevelLimit) ? hi : F(in.uiLevelLimit));
    // Makes the range relative to the base level: base 2 with a range of 2 to 5 becomes 0 to 3.
    if (in.bFixedSelector) {
        l->z -= base;
        l->w -= base;
    }
    if ((in.ucFlags & 0x10) == 0) return;
    r->x = r->x > kMinReciprocal ? r->x : kMinReciprocal;
    r->y = r->y > kMinReciprocal ? r->y : kMinReciprocal;
    r->z = r->z > kMinReciprocal ? r->z : kMinReciprocal;
    // The tile size: 512 less 4 << (n - 1), the shift taken modulo 32
    // (n = 0 shifts by 31, which leaves nothing of the 4).
    const MUINT32 shift = (static_cast<MUINT32>(in.ucTileExponent) - 1u) & 31u;
    // Exponent 3 cuts 4 << 2 = 16 and leaves tiles of 496; exponent 8 cuts all 512 and ends below.
    const MUINT64 cut = MUINT64(4) << shift;
    const MINT64 tile = MINT64(kTileSpan) - MINT64(cut & 0xFFFFFFFFu);
    s->w = F(in.ucTileExponent) - 0.5f;
    if (tile <= 0) return;  // no tile fits: no tile size, no tile counts
    r->w = static_cast<float>(tile);
    // Counts the tiles needed to cover an extent, rounding up: 1024 texels with tiles of 496 give
    // 1023 / 496 + 1 = 3. An extent of 0 still gives 1.
    auto tiles = [&](float extent) {
        const float e = extent - 1.0f;
        const MUINT32 n = e > 0.0f ? static_cast<MUINT32>(e) : 0;
        return F(n / static_cast<MUINT32>(tile)) + 1.0f;
    };
    *t = Vec4f(tiles(z->x), tiles(z->y), tiles(z->z), 1.0f / r->w);
}
