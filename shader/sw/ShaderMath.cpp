/*
 * Converts between floats held as 32-bit patterns and normalized integers, with kSrgb8 as a
 * special bit count that adds the sRGB curve.
 */
#include "shader/sw/ShaderMath.h"

namespace FlushedFloat {

MUINT32 SrgbToLinear(MUINT32 x) {
    const float f = F(x);
    if (f <= 0.04045f) return R(f / 12.92f);
    return R(powf((f + 0.055f) / 1.055f, 2.4f));
}

MUINT32 LinearToSrgb(MUINT32 x) {
    const float f = F(x);
    if (f <= 0.0031308f) return R(f * 12.92f);
    return R(1.055f * powf(f, 0.41666666f) - 0.055f);
}

MUINT32 ToUnorm(MUINT32 a, MUINT32 uiBits) {
    if (IsNan(a)) return 0;
    const float f = F(a);
    // Clamps to 0..1 before scaling. With 8 bits, 0.5 gives 127.5, and the added half makes it
    // 128.
    MUINT32 v = f > 0.0f && f < 1.0f ? Flush(a) : (f >= 1.0f ? kOne : kZero);
    MUINT32 scale;
    if (uiBits == kSrgb8) {
        v = LinearToSrgb(v);
        scale = Bits(255.0f);
    } else {
        // Shifting 1u by 32 is undefined, hence the separate constant.
        scale = uiBits >= 32 ? Bits(4294967295.0f) : Bits(static_cast<float>((1u << uiBits) - 1));
    }
    return ToUint(Add(Mul(v, scale), Bits(0.5f)));
}

MUINT32 ToSnorm(MUINT32 a, MUINT32 uiBits) {
    if (IsNan(a)) return 0;
    const float f = F(a);
    const MUINT32 v = f < -1.0f ? 0xBF800000u : (f > 1.0f ? kOne : Flush(a));
    const MUINT32 p = Mul(v, Bits(uiBits == 16 ? 32767.0f : 127.0f));
    // The half goes away from zero: -0.5 with 8 bits scales to -63.5 and becomes -64.
    const MUINT32 r = GreaterEqual(p, kZero) != 0 ? Add(p, Bits(0.5f)) : Sub(p, Bits(0.5f));
    return ToInt(r);
}

MUINT32 FromUnorm(MUINT32 u, MUINT32 uiBits) {
    if (uiBits == kSrgb8) return SrgbToLinear(Div(FromUint(u & 0xFF), Bits(255.0f)));
    const MUINT32 scale = uiBits >= 32 ? Bits(4294967295.0f) : Bits(static_cast<float>((1u << uiBits) - 1));
    return Div(FromUint(u), scale);
}

MUINT32 FromSnorm(MUINT32 i, MUINT32 uiBits) {
    const MUINT32 r = Div(FromInt(i), Bits(uiBits == 16 ? 32767.0f : 127.0f));
    // The lowest code falls just below the range: -128 / 127 is about -1.008, so -128 and -127
    // both yield -1.
    return F(r) < -1.0f ? 0xBF800000u : r;
}

}  // namespace FlushedFloat
