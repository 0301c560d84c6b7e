// Half-precision conversions of the pixel path, on bit patterns only: the
// conversion to half truncates the mantissa and saturates finite values at
// 65504; the conversion back is exact.
#pragma once

#include <emmintrin.h>

#include <cstring>

#include "core/runtime/MTypes.h"

constexpr MUINT16 FloatBitsToHalf(MUINT32 b) {
    const MUINT32 s = (b >> 16) & 0x8000u;
    const MUINT32 e = (b >> 23) & 0xFFu;
    if (e == 255) {
        const MUINT32 m = b & 0x7FFFFFu;
        // A NaN folds its payload so that even a one-bit payload stays a NaN.
        return static_cast<MUINT16>(s | 0x7C00u | (m != 0 ? (((b >> 13) | (b >> 3) | b) & 0x3FFu) : 0u));
    }
    const MUINT32 a = b & 0x7FFFFFFFu;
    if (a > 0x477FE000u) return static_cast<MUINT16>(s | 0x7BFFu);
    if (a >= 0x38800000u) return static_cast<MUINT16>(s | ((a - 0x38000000u) >> 13));
    const MUINT32 k = 113u - e;
    const MUINT32 m = k <= 23u ? (((b & 0x7FFFFFu) | 0x800000u) >> k) >> 13 : 0u;
    return static_cast<MUINT16>(s | m);
}

// One single-precision value at pfIn to one half at pusOut.
inline void FloatToHalf(MUINT16* pusOut, const float* pfIn) {
    MUINT32 b;
    std::memcpy(&b, pfIn, sizeof b);
    *pusOut = FloatBitsToHalf(b);
}

// One half to the bit pattern of a single-precision value.
inline MUINT32 HalfToFloat(MUINT16 h) {
    const MUINT32 s = static_cast<MUINT32>(h & 0x8000u) << 16;
    const MUINT32 e = (h >> 10) & 31u;
    MUINT32 m = h & 0x3FFu;
    if (e == 0) {
        if (m == 0) return s;
        MINT32 iExp = -14;
        do {
            m <<= 1;
            --iExp;
        } while ((m & 0x400u) == 0);
        // m has its leading one at bit 10: the value is 1.f x 2^iExp.
        return s | (static_cast<MUINT32>(iExp + 127) << 23) | ((m & 0x3FFu) << 13);
    }
    if (e == 31) return s | 0x7F800000u | (m << 13);
    return s | ((e + 112u) << 23) | (m << 13);
}

inline float HalfToFloatValue(MUINT16 h) {
    const MUINT32 b = HalfToFloat(h);
    float f;
    std::memcpy(&f, &b, sizeof f);
    return f;
}

// FloatBitsToHalf on four lanes at once: the halves in the low 16 bits of
// each 32-bit lane. A float below the smallest normal half, times 2^24
// (exact), truncates to the mantissa the scalar form shifts out.
inline __m128i FloatBitsToHalf4(__m128i b) {
    const __m128i a = _mm_and_si128(b, _mm_set1_epi32(0x7FFFFFFF));
    const __m128i s = _mm_and_si128(_mm_srli_epi32(b, 16), _mm_set1_epi32(0x8000));
    const __m128i special = _mm_cmpgt_epi32(a, _mm_set1_epi32(0x7F7FFFFF));  // exponent 255
    const __m128i nan = _mm_cmpgt_epi32(a, _mm_set1_epi32(0x7F800000));
    const __m128i payload = _mm_and_si128(_mm_or_si128(_mm_or_si128(_mm_srli_epi32(b, 13), _mm_srli_epi32(b, 3)), b),
                                          _mm_set1_epi32(0x3FF));
    const __m128i infNan = _mm_or_si128(_mm_set1_epi32(0x7C00), _mm_and_si128(nan, payload));
    const __m128i big = _mm_cmpgt_epi32(a, _mm_set1_epi32(0x477FE000));
    const __m128i normal = _mm_cmpgt_epi32(a, _mm_set1_epi32(0x387FFFFF));
    const __m128i normalBits = _mm_srli_epi32(_mm_sub_epi32(a, _mm_set1_epi32(0x38000000)), 13);
    const __m128i smallBits = _mm_cvttps_epi32(_mm_mul_ps(_mm_castsi128_ps(a), _mm_set1_ps(16777216.0f)));
    __m128i h = _mm_or_si128(_mm_and_si128(normal, normalBits), _mm_andnot_si128(normal, smallBits));
    h = _mm_or_si128(_mm_and_si128(big, _mm_set1_epi32(0x7BFF)), _mm_andnot_si128(big, h));
    h = _mm_or_si128(_mm_and_si128(special, infNan), _mm_andnot_si128(special, h));
    return _mm_or_si128(h, s);
}

// HalfToFloat on four lanes, the halves in the low 16 bits of each 32-bit
// lane: a subnormal half is its mantissa times 2^-24 (exact).
inline __m128i HalfToFloat4(__m128i h) {
    const __m128i s = _mm_slli_epi32(_mm_and_si128(h, _mm_set1_epi32(0x8000)), 16);
    const __m128i em = _mm_and_si128(h, _mm_set1_epi32(0x7FFF));
    const __m128i small = _mm_cmplt_epi32(em, _mm_set1_epi32(0x400));
    const __m128i special = _mm_cmpgt_epi32(em, _mm_set1_epi32(0x7BFF));
    __m128i f = _mm_add_epi32(_mm_slli_epi32(em, 13), _mm_set1_epi32(112 << 23));
    f = _mm_add_epi32(f, _mm_and_si128(special, _mm_set1_epi32(112 << 23)));
    const __m128i sub = _mm_castps_si128(_mm_mul_ps(_mm_cvtepi32_ps(em), _mm_set1_ps(1.0f / 16777216.0f)));
    f = _mm_or_si128(_mm_and_si128(small, sub), _mm_andnot_si128(small, f));
    return _mm_or_si128(f, s);
}
