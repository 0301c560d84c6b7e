// Arithmetic of shader programs run on the CPU. Floats are 32-bit patterns
// whose denormals count as zero of the same sign: every float operation
// flushes its inputs, computes in single precision with rounding to nearest
// and flushes its result. Comparisons give masks (all ones for true).
#pragma once

#include <math.h>
#include <string.h>

#include "core/runtime/MTypes.h"

namespace FlushedFloat {

inline float ToFloat(MUINT32 u) {
    float f;
    memcpy(&f, &u, 4);
    return f;
}
inline MUINT32 Bits(float f) {
    MUINT32 u;
    memcpy(&u, &f, 4);
    return u;
}

// A denormal becomes the zero of its sign; every other pattern is kept.
inline MUINT32 Flush(MUINT32 a) { return (a & 0x7F800000u) == 0 ? (a & 0x80000000u) : a; }
inline float F(MUINT32 a) { return ToFloat(Flush(a)); }
inline MUINT32 R(float f) { return Flush(Bits(f)); }

constexpr MUINT32 kOne = 0x3F800000u;
constexpr MUINT32 kZero = 0;
constexpr MUINT32 kRecipLn2 = 0x3FB8AA3Bu;  // 1.44269502 = 1 / ln 2

// Classification, on the pattern as given.
inline bool IsNan(MUINT32 a) { return (a & 0x7F800000u) == 0x7F800000u && (a & 0x007FFFFFu) != 0; }
inline bool IsInfinite(MUINT32 a) { return (a & 0x7FFFFFFFu) == 0x7F800000u; }
inline bool IsNanOrInfinite(MUINT32 a) { return (a & 0x7F800000u) == 0x7F800000u; }
inline bool IsZeroOrDenormal(MUINT32 a) { return (a & 0x7FFFFFFFu) < 0x00800000u; }
// Zero, denormal and NaN give 0; the infinities become large finite values.
inline MUINT32 Sanitize(MUINT32 a) {
    if (IsZeroOrDenormal(a) || IsNan(a)) return 0;
    if (a == 0x7F800000u) return 0x4EFF0000u;
    if (a == 0xFF800000u) return 0x4F7F8000u;
    return a;
}

inline MUINT32 Add(MUINT32 a, MUINT32 b) { return R(F(a) + F(b)); }
inline MUINT32 Sub(MUINT32 a, MUINT32 b) { return R(F(a) - F(b)); }
inline MUINT32 Mul(MUINT32 a, MUINT32 b) { return R(F(a) * F(b)); }
inline MUINT32 Div(MUINT32 a, MUINT32 b) { return R(F(a) / F(b)); }
inline MUINT32 Mad(MUINT32 a, MUINT32 b, MUINT32 c) { return Add(Mul(a, b), c); }
inline MUINT32 Neg(MUINT32 a) { return a ^ 0x80000000u; }
inline MUINT32 Abs(MUINT32 a) { return a & 0x7FFFFFFFu; }

// The larger operand, decided on flushed values, returned as given; a NaN
// operand loses to the other; +0 wins over -0.
inline MUINT32 Max(MUINT32 a, MUINT32 b) {
    if (IsNan(b)) return a;
    if (IsNan(a)) return b;
    const float fa = F(a), fb = F(b);
    if (fa == fb) return (Flush(a) & 0x80000000u) == 0 ? a : b;
    return fa > fb ? a : b;
}
// The smaller operand; -0 wins over +0.
inline MUINT32 Min(MUINT32 a, MUINT32 b) {
    if (IsNan(b)) return a;
    if (IsNan(a)) return b;
    const float fa = F(a), fb = F(b);
    if (fa == fb) return (Flush(a) & 0x80000000u) != 0 ? a : b;
    return fa < fb ? a : b;
}
inline MUINT32 Saturate(MUINT32 a) { return Flush(Min(Max(a, kZero), kOne)); }

inline MUINT32 Dot2(MUINT32 ax, MUINT32 ay, MUINT32 bx, MUINT32 by) { return Add(Mul(ax, bx), Mul(ay, by)); }
inline MUINT32 Dot3(MUINT32 ax, MUINT32 ay, MUINT32 az, MUINT32 bx, MUINT32 by, MUINT32 bz) {
    return Add(Add(Mul(ax, bx), Mul(ay, by)), Mul(az, bz));
}
inline MUINT32 Dot4(MUINT32 ax, MUINT32 ay, MUINT32 az, MUINT32 aw, MUINT32 bx, MUINT32 by, MUINT32 bz, MUINT32 bw) {
    return Add(Add(Add(Mul(ay, by), Mul(ax, bx)), Mul(az, bz)), Mul(aw, bw));
}

inline MUINT32 Exp2(MUINT32 a) { return R(powf(2.0f, F(a))); }
inline MUINT32 Log2(MUINT32 a) { return Mul(R(logf(F(a))), kRecipLn2); }
inline MUINT32 Pow(MUINT32 a, MUINT32 b) { return R(powf(F(a), F(b))); }
inline MUINT32 Sqrt(MUINT32 a) { return R(sqrtf(F(a))); }
inline MUINT32 Rsq(MUINT32 a) { return Div(kOne, Sqrt(a)); }
inline MUINT32 Sin(MUINT32 a) { return R(sinf(F(a))); }
inline MUINT32 Cos(MUINT32 a) { return R(cosf(F(a))); }
inline MUINT32 Tan(MUINT32 a) { return R(tanf(F(a))); }
inline MUINT32 Floor(MUINT32 a) { return R(floorf(F(a))); }
inline MUINT32 Ceil(MUINT32 a) { return R(ceilf(F(a))); }
inline MUINT32 Trunc(MUINT32 a) { return R(truncf(F(a))); }

// Nearest integer, ties to even, with the sign of the input (-0.4 gives -0).
inline MUINT32 RoundNearestEven(MUINT32 a) {
    if (((a >> 23) & 0xFF) >= 127 + 23) return a;
    const float f = F(a);
    const float t = f >= 0.0f ? f + 0.5f : f - 0.5f;
    float ip;
    const float frac = modff(t, &ip);
    if (frac == 0.0f && fmodf(ip, 2.0f) != 0.0f) ip = ip > 0.0f ? ip - 1.0f : ip + 1.0f;
    return R(copysignf(ip, f));
}

// a - floor(a) with the sign cleared (never negative).
inline MUINT32 Frac(MUINT32 a) { return Sub(a, Floor(a)) & 0x7FFFFFFFu; }
inline MUINT32 FracTowardZero(MUINT32 a) { return Sub(a, Trunc(a)); }
inline MUINT32 SignOfNegative(MUINT32 a) { return F(a) < 0.0f ? 0xBF800000u : kOne; }

inline MUINT32 Mask(bool b) { return b ? 0xFFFFFFFFu : 0u; }
inline MUINT32 Equal(MUINT32 a, MUINT32 b) { return Mask(F(a) == F(b)); }
inline MUINT32 NotEqual(MUINT32 a, MUINT32 b) { return Mask(!(F(a) == F(b))); }
inline MUINT32 Less(MUINT32 a, MUINT32 b) { return Mask(F(a) < F(b)); }
inline MUINT32 LessEqual(MUINT32 a, MUINT32 b) { return Mask(F(a) <= F(b)); }
inline MUINT32 Greater(MUINT32 a, MUINT32 b) { return Mask(F(a) > F(b)); }
inline MUINT32 GreaterEqual(MUINT32 a, MUINT32 b) { return Mask(F(a) >= F(b)); }

inline MUINT32 FromUint(MUINT32 u) { return Bits(static_cast<float>(u)); }
inline MUINT32 FromInt(MUINT32 i) { return Bits(static_cast<float>(static_cast<MINT32>(i))); }
// Truncation toward zero, saturating; NaN gives 0.
inline MUINT32 ToUint(MUINT32 a) {
    const float f = F(a);
    if (!(f > 0.0f)) return 0;
    if (f >= 4294967296.0f) return 0xFFFFFFFFu;
    return static_cast<MUINT32>(f);
}
// Truncation toward zero, saturating; NaN gives 0x80000000.
inline MUINT32 ToInt(MUINT32 a) {
    const float f = F(a);
    if (IsNan(a) || f <= -2147483648.0f) return 0x80000000u;
    if (f >= 2147483648.0f) return 0x7FFFFFFFu;
    return static_cast<MUINT32>(static_cast<MINT32>(f));
}

MUINT32 SrgbToLinear(MUINT32 x);
MUINT32 LinearToSrgb(MUINT32 x);
// Unsigned normalised encoding of bits 1 to 24; bits 0 stands for the 8-bit
// sRGB variant.
constexpr MUINT32 kSrgb8 = 0;
MUINT32 ToUnorm(MUINT32 a, MUINT32 uiBits);
MUINT32 ToSnorm(MUINT32 a, MUINT32 uiBits);
MUINT32 FromUnorm(MUINT32 u, MUINT32 uiBits);
MUINT32 FromSnorm(MUINT32 i, MUINT32 uiBits);
inline MUINT32 FromUintOver512(MUINT32 u) { return Div(FromUint(u), 0x44000000u); }

}  // namespace FlushedFloat

namespace ShaderInt {

inline MUINT32 Mask(bool b) { return b ? 0xFFFFFFFFu : 0u; }
inline MINT32 S(MUINT32 a) { return static_cast<MINT32>(a); }

inline MUINT32 Equal(MUINT32 a, MUINT32 b) { return Mask(a == b); }
inline MUINT32 NotEqual(MUINT32 a, MUINT32 b) { return Mask(a != b); }
inline MUINT32 Less(MUINT32 a, MUINT32 b) { return Mask(S(a) < S(b)); }
inline MUINT32 LessEqual(MUINT32 a, MUINT32 b) { return Mask(S(a) <= S(b)); }
inline MUINT32 Greater(MUINT32 a, MUINT32 b) { return Mask(S(a) > S(b)); }
inline MUINT32 GreaterEqual(MUINT32 a, MUINT32 b) { return Mask(S(a) >= S(b)); }
inline MUINT32 ULess(MUINT32 a, MUINT32 b) { return Mask(a < b); }
inline MUINT32 ULessEqual(MUINT32 a, MUINT32 b) { return Mask(a <= b); }
inline MUINT32 UGreater(MUINT32 a, MUINT32 b) { return Mask(a > b); }
inline MUINT32 UGreaterEqual(MUINT32 a, MUINT32 b) { return Mask(a >= b); }
inline MUINT32 And(MUINT32 a, MUINT32 b) { return a & b; }
inline MUINT32 Or(MUINT32 a, MUINT32 b) { return a | b; }
inline MUINT32 Xor(MUINT32 a, MUINT32 b) { return a ^ b; }
inline MUINT32 Not(MUINT32 a) { return ~a; }
inline MUINT32 ShiftLeft(MUINT32 a, MUINT32 b) { return a << (b & 31); }
inline MUINT32 ShiftRight(MUINT32 a, MUINT32 b) { return static_cast<MUINT32>(S(a) >> (b & 31)); }
inline MUINT32 UShiftRight(MUINT32 a, MUINT32 b) { return a >> (b & 31); }
inline MUINT32 Add(MUINT32 a, MUINT32 b) { return a + b; }
inline MUINT32 Neg(MUINT32 a) { return 0u - a; }
inline MUINT32 Mad(MUINT32 a, MUINT32 b, MUINT32 c) { return a * b + c; }
inline MUINT32 UMad(MUINT32 a, MUINT32 b, MUINT32 c) { return a * b + c; }
inline MUINT32 Max(MUINT32 a, MUINT32 b) { return S(a) > S(b) ? a : b; }
inline MUINT32 Min(MUINT32 a, MUINT32 b) { return S(a) < S(b) ? a : b; }
inline MUINT32 UMax(MUINT32 a, MUINT32 b) { return a > b ? a : b; }
inline MUINT32 UMin(MUINT32 a, MUINT32 b) { return a < b ? a : b; }
inline MUINT32 Mul(MUINT32 a, MUINT32 b, MUINT32* puiHigh) {
    const MINT64 p = static_cast<MINT64>(S(a)) * S(b);
    if (puiHigh != nullptr) *puiHigh = static_cast<MUINT32>(static_cast<MUINT64>(p) >> 32);
    return static_cast<MUINT32>(p);
}
inline MUINT32 UMul(MUINT32 a, MUINT32 b, MUINT32* puiHigh) {
    const MUINT64 p = static_cast<MUINT64>(a) * b;
    if (puiHigh != nullptr) *puiHigh = static_cast<MUINT32>(p >> 32);
    return static_cast<MUINT32>(p);
}
// Unsigned quotient and remainder; a zero divisor gives all ones in both.
inline MUINT32 UDiv(MUINT32 a, MUINT32 b, MUINT32* puiRemainder) {
    if (b == 0) {
        if (puiRemainder != nullptr) *puiRemainder = 0xFFFFFFFFu;
        return 0xFFFFFFFFu;
    }
    if (puiRemainder != nullptr) *puiRemainder = a % b;
    return a / b;
}

}  // namespace ShaderInt
