// Half-precision conversions of the pixel path, on bit patterns only: the
// conversion to half truncates the mantissa and saturates finite values at
// 65504; the conversion back is exact.
#pragma once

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
