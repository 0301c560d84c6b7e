// The packed part of the GL 2.0 oracle, written from the published tables and
// not from the driver: section 3.6.4 (Tables 3.8 to 3.11) for the fields of a
// packed type read in a format, Table 2.9 for unpacking them, Table 4.7 for
// packing, and half floats written with truncation toward zero.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstdint>

#include "PackedVariants.h"

// A packed type lists its fields from the most significant bit down (the _REV
// types from the least significant bit up); the i-th field holds the i-th
// component of the format.
struct PackedType {
    GLenum type;
    int bits;
    int widths[4];  // in the order of the type's name
    bool rev;
};
inline constexpr PackedType kGlPackedTypes[] = {
    {GL_UNSIGNED_BYTE_3_3_2, 8, {3, 3, 2}, false},
    {GL_UNSIGNED_BYTE_2_3_3_REV, 8, {2, 3, 3}, true},
    {GL_UNSIGNED_SHORT_5_6_5, 16, {5, 6, 5}, false},
    {GL_UNSIGNED_SHORT_5_6_5_REV, 16, {5, 6, 5}, true},
    {GL_UNSIGNED_SHORT_4_4_4_4, 16, {4, 4, 4, 4}, false},
    {GL_UNSIGNED_SHORT_4_4_4_4_REV, 16, {4, 4, 4, 4}, true},
    {GL_UNSIGNED_SHORT_5_5_5_1, 16, {5, 5, 5, 1}, false},
    {GL_UNSIGNED_SHORT_1_5_5_5_REV, 16, {1, 5, 5, 5}, true},
    {GL_UNSIGNED_INT_8_8_8_8, 32, {8, 8, 8, 8}, false},
    {GL_UNSIGNED_INT_8_8_8_8_REV, 32, {8, 8, 8, 8}, true},
    {GL_UNSIGNED_INT_10_10_10_2, 32, {10, 10, 10, 2}, false},
    {GL_UNSIGNED_INT_2_10_10_10_REV, 32, {2, 10, 10, 10}, true},
};

// Lowest bit and width of R, G, B, A (width 0: absent) of a type read in a
// format (GL_RGB for the types without alpha).
struct OracleFields {
    int lo[4] = {0, 0, 0, 0};
    int width[4] = {0, 0, 0, 0};
    int bits = 0;
};
inline OracleFields GlPackedFields(const PackedVariant& v) {
    const PackedType* t = nullptr;
    for (const PackedType& x : kGlPackedTypes)
        if (x.type == v.type) t = &x;
    const char* order = v.format == GL_RGBA ? "RGBA" : v.format == GL_BGRA ? "BGRA" : "RGB";
    OracleFields o;
    o.bits = t->bits;
    const int n = t->widths[3] == 0 ? 3 : 4;
    int pos = t->rev ? 0 : t->bits;
    for (int i = 0; i < n && order[i] != 0; ++i) {
        const int w = t->rev ? t->widths[n - 1 - i] : t->widths[i];
        int lo;
        if (t->rev) {
            lo = pos;
            pos += w;
        } else {
            pos -= w;
            lo = pos;
        }
        const int comp = order[i] == 'R' ? 0 : order[i] == 'G' ? 1 : order[i] == 'B' ? 2 : 3;
        o.lo[comp] = lo;
        o.width[comp] = w;
    }
    return o;
}

// R, G, B, A of pixel p by GL 2.0: each field c / (2^n - 1) correctly rounded
// to single precision; a missing alpha 1.
struct OracleRgba {
    float c[4];
};
inline OracleRgba OracleUnpack(const PackedVariant& v, uint32_t p) {
    const OracleFields f = GlPackedFields(v);
    OracleRgba o{{0, 0, 0, 1}};
    for (int c = 0; c < 4; ++c) {
        if (f.width[c] == 0) continue;
        const uint32_t k = (p >> f.lo[c]) & ((1u << f.width[c]) - 1);
        o.c[c] = static_cast<float>(static_cast<long double>(k) / ((1u << f.width[c]) - 1));
    }
    return o;
}

// Table 4.7: each component in [0, 1] to round((2^n - 1) x) in its field.
inline uint32_t OraclePack(const PackedVariant& v, const float rgba[4]) {
    const OracleFields f = GlPackedFields(v);
    uint32_t p = 0;
    for (int c = 0; c < 4; ++c) {
        if (f.width[c] == 0) continue;
        const long double m = static_cast<long double>((1u << f.width[c]) - 1);
        p |= static_cast<uint32_t>(std::floor(m * rgba[c] + 0.5L)) << f.lo[c];
    }
    return p;
}

// A float as a half, the magnitude truncated toward zero, above 65504 the
// largest finite half.
inline uint16_t OracleHalf(float x) {
    const uint16_t s = std::signbit(x) ? 0x8000 : 0;
    const long double a = std::fabs(static_cast<long double>(x));
    if (a > 65504.0L) return s | 0x7BFF;
    if (a >= std::ldexp(1.0L, -14)) {
        const int e = std::ilogb(a);
        const uint32_t m = static_cast<uint32_t>(std::floor(std::ldexp(a, 10 - e))) - 1024;
        return static_cast<uint16_t>(s | ((e + 15) << 10) | m);
    }
    return static_cast<uint16_t>(s | static_cast<uint32_t>(std::floor(std::ldexp(a, 24))));
}
