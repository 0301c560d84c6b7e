// The value conversions every state command shares: float parameters that
// carry an enum, a flag or an integer are truncated toward zero, integer
// colour components c become (2c + 1) / (2^32 - 1) in double precision,
// and clamps leave a NaN as it is.
#pragma once

#include <cmath>

#include "Common/ICD/GL/API/GLTypes.h"
#include "core/runtime/MTypes.h"

// Toward zero; a NaN gives 0 and values past the 32-bit range saturate.
inline MINT32 TruncateToInt(GLfloat f) {
    if (!(f == f)) return 0;
    if (f >= 2147483648.0f) return 2147483647;
    if (f <= -2147483648.0f) return static_cast<MINT32>(-2147483647 - 1);
    return static_cast<MINT32>(f);
}
inline MINT32 TruncateToInt(GLdouble d) {
    if (!(d == d)) return 0;
    if (d >= 2147483648.0) return 2147483647;
    if (d <= -2147483648.0) return static_cast<MINT32>(-2147483647 - 1);
    return static_cast<MINT32>(d);
}
inline MINT32 TruncateToInt(GLint i) { return i; }

// A colour component as a float.
inline GLfloat ColorComponent(GLfloat f) { return f; }
inline GLfloat ColorComponent(GLint c) { return static_cast<GLfloat>((2.0 * c + 1.0) / 4294967295.0); }
// A scalar as a float (integers converted directly).
template <class T>
inline GLfloat ScalarValue(T v) {
    return static_cast<GLfloat>(v);
}

// Above the upper bound gives the bound, below the lower the lower bound;
// anything else (a NaN too) stays.
template <class T>
inline T Clamp(T v, T lo, T hi) {
    if (v > hi) return hi;
    if (v < lo) return lo;
    return v;
}
inline GLfloat ClampUnit(GLfloat f) { return Clamp(f, 0.0f, 1.0f); }

// Exponent bits all zero: zero or a denormal.
inline bool IsZeroOrDenormal(GLfloat f) { return f == 0.0f || std::fpclassify(f) == FP_SUBNORMAL; }
