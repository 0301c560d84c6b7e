// The GL 2.0 oracle continued: the pixel-transfer operations of section 3.6.5
// on RGBA (scale and bias, then the RGBA-to-RGBA maps indexed by the clamped
// component times the map size less one, rounded to nearest), the final
// conversion into the destination texel layouts (nearest rounding into fixed
// fields, floats stored as they are, halves by the processor's conversion
// rounding toward zero) and the texel readers. Written from the GL rules, in
// long double, apart from the driver.
#pragma once

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Gl2Oracle.h"

namespace gl2 {

struct Transfer {
    float scale[4] = {1, 1, 1, 1};
    float bias[4] = {0, 0, 0, 0};
    bool mapColor = false;
    std::vector<float> maps[4];  // R_TO_R, G_TO_G, B_TO_B, A_TO_A
};

inline long double Clamp01(long double v) { return std::min(1.0L, std::max(0.0L, v)); }

// Section 3.6.5 on one pixel; bTruncatedIndex takes the map index rounded
// toward zero instead of to nearest (the other reading of the lookup).
inline Rgba ApplyTransfer(const Transfer& x, Rgba c, bool bTruncatedIndex = false) {
    float* v[4] = {&c.r, &c.g, &c.b, &c.a};
    for (int k = 0; k < 4; ++k) {
        long double s = static_cast<long double>(*v[k]) * x.scale[k] + x.bias[k];
        if (x.mapColor) {
            const long double i = Clamp01(s) * static_cast<long double>(x.maps[k].size() - 1);
            s = x.maps[k][static_cast<size_t>(bTruncatedIndex ? std::floor(i) : std::floor(i + 0.5L))];
        }
        *v[k] = static_cast<float>(s);
    }
    return c;
}

// Half of a float rounding toward zero (the conversion's immediate 3).
__attribute__((target("f16c"))) inline uint16_t HalfTowardZero(float f) {
    return static_cast<uint16_t>(_mm_extract_epi16(_mm_cvtps_ph(_mm_set_ss(f), 3), 0));
}

inline long double Component(const Rgba& c, char comp) {
    switch (comp) {
    case 'R': return c.r;
    case 'G': return c.g;
    case 'B': return c.b;
    default: return c.a;
    }
}

// The exact value a fixed field of the given bits holds before rounding.
inline long double FieldValue(long double v, int bits) { return Clamp01(v) * (std::ldexp(1.0L, bits) - 1.0L); }

// The texel of a layout holding c: fixed fields clamped and rounded to
// nearest, float and half elements unclamped.
inline void StoreTexel(const Texel& t, const Rgba& c, uint8_t* p) {
    std::memset(p, 0, t.bytes);
    uint64_t word = 0;
    for (int k = 0; k < t.count; ++k) {
        const Field& f = t.fields[k];
        const float v = static_cast<float>(Component(c, f.comp));
        if (t.kind == 'f') {
            std::memcpy(p + 4 * f.shift, &v, 4);
        } else if (t.kind == 'h') {
            const uint16_t h = HalfTowardZero(v);
            std::memcpy(p + 2 * f.shift, &h, 2);
        } else {
            const auto field = static_cast<uint64_t>(std::floor(FieldValue(Component(c, f.comp), f.bits) + 0.5L));
            word |= field << f.shift;
        }
    }
    if (t.kind == 'u') std::memcpy(p, &word, t.bytes);
}

// The value of field k of a texel: fixed fields as field / (2^b - 1).
inline long double ReadField(const Texel& t, const uint8_t* p, int k) {
    const Field& f = t.fields[k];
    if (t.kind == 'f') {
        float v;
        std::memcpy(&v, p + 4 * f.shift, 4);
        return v;
    }
    if (t.kind == 'h') {
        uint16_t h;
        std::memcpy(&h, p + 2 * f.shift, 2);
        return HalfValue(h);
    }
    uint64_t word = 0;
    std::memcpy(&word, p, t.bytes);
    return static_cast<long double>((word >> f.shift) & ((uint64_t{1} << f.bits) - 1)) /
           (std::ldexp(1.0L, f.bits) - 1.0L);
}

// RGBA of a texel through the layout's reader.
inline Rgba ReadTexel(const Texel& t, const uint8_t* p) {
    float v[4];
    for (int k = 0; k < 4; ++k) {
        const char r = t.reads[k];
        v[k] = r == 'z' ? 0.0f : r == 'o' ? 1.0f : static_cast<float>(ReadField(t, p, r - '0'));
    }
    return Rgba{v[0], v[1], v[2], v[3]};
}

}  // namespace gl2
