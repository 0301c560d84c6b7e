// Clip space of the software vertex pipeline: the biased clip space in which
// the view volume is 0 <= x, y, z <= w, the per-vertex clip code, the mapping
// of biased clip coordinates to window coordinates and the polygon-offset
// depth value of a triangle.
#pragma once

#include <emmintrin.h>

#include <bit>

#include "Common/ICD/GL/swtnl/GLMatrix4.h"

// One 16-bit word per vertex. A primitive whose vertices share a set bit
// (the AND of their codes, the w bits included) lies wholly outside; a vertex
// whose low byte is below kSwClipLeft needs no frustum clipping.
using SwClipCode = MUINT16;
enum : SwClipCode {
    kSwClipWZero = 0x01,      // w is +-0 or denormal
    kSwClipWNegative = 0x02,  // w has its sign bit set
    kSwClipLeft = 0x04,       // x has its sign bit set
    kSwClipRight = 0x08,      // x > w * clip scale x
    kSwClipBottom = 0x10,
    kSwClipTop = 0x20,
    kSwClipNear = 0x40,
    kSwClipFar = 0x80,
    kSwClipFrustum = 0xFC,
};

// B maps x, y and z from [-w, w] to [0, w] (GL column-major storage).
inline constexpr GLfloat kSwClipBias[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, 0.5f, 0.5f, 0.5f, 1.0f};

// B·P: eye coordinates to biased clip coordinates.
GLMatrix4 SwBiasedClipMatrix(const GLMatrix4& oProjection);

// The code of a biased clip position. The high planes compare with w itself
// (times the clip scale, the guard band), not with |w|: a vertex behind the
// eye (w < 0) always carries a frustum bit, so it is clipped or rejected and
// never drawn through the point at infinity. Inline: it runs for every
// vertex of a batch and every vertex clipping makes.
inline SwClipCode SwComputeClipCode(__m128 c, __m128 scale);
inline SwClipCode SwComputeClipCode(const GLVec4& c, const GLVec3& oClipScale) {
    return SwComputeClipCode(_mm_loadu_ps(&c.x), _mm_setr_ps(oClipScale.x, oClipScale.y, oClipScale.z, 0.0f));
}
// The same of a position in a register, with the scale (x, y, z, 0).
inline SwClipCode SwComputeClipCode(__m128 c, __m128 scale) {
    const MUINT32 uiW = static_cast<MUINT32>(_mm_cvtsi128_si32(_mm_castps_si128(_mm_shuffle_ps(c, c, 0xFF))));
    SwClipCode code = 0;
    if ((uiW & 0x7F800000u) == 0) code |= kSwClipWZero;
    if (uiW & 0x80000000u) code |= kSwClipWNegative;
    // x, y and z at once: their sign bits, and each compared with w times
    // its scale (the scalar products; NaN compares false).
    const __m128 limit = _mm_mul_ps(_mm_shuffle_ps(c, c, 0xFF), scale);
    const int iLow = _mm_movemask_ps(c) & 7, iHigh = _mm_movemask_ps(_mm_cmpgt_ps(c, limit)) & 7;
    // Bit k of a mask to the low plane bit of coordinate k (kSwClipLeft << 2k).
    static constexpr SwClipCode kSpread[8] = {0x00, 0x04, 0x10, 0x14, 0x40, 0x44, 0x50, 0x54};
    return static_cast<SwClipCode>(code | kSpread[iLow] | kSpread[iHigh] << 1);
}

// Up to eight planes with their components side by side, four planes a
// vector: the distances of a position to all of them in one pass. Each lane
// takes the products and sums of GLVec4::Dot in its order, so every
// distance, and with it every inside test, has the scalar dot's bits.
struct SwPlaneSet {
    static constexpr MUINT32 kMax = 8;
    // component[k][i]: component k of plane i; kept unaligned: the records that hold
    // a set may live in storage aligned to 8 bytes only.
    GLfloat component[4][kMax] = {};
    MUINT32 lanes = 0;  // bit i: plane i is loaded

    void Load(const GLVec4* pPlanes, MUINT32 n) {
        n = n < kMax ? n : kMax;
        for (MUINT32 i = 0; i < kMax; ++i) {
            const GLVec4 o = i < n ? pPlanes[i] : GLVec4{0, 0, 0, 0};
            component[0][i] = o.x;
            component[1][i] = o.y;
            component[2][i] = o.z;
            component[3][i] = o.w;
        }
        lanes = (1u << n) - 1;
    }
    // Bit i set: e lies outside plane i (the sign bit of its distance is set).
    MUINT32 OutsideMask(const GLVec4& e) const {
        const __m128 x = _mm_set1_ps(e.x), y = _mm_set1_ps(e.y), z = _mm_set1_ps(e.z), w = _mm_set1_ps(e.w);
        auto distances = [&](int h) {
            const __m128 a = _mm_loadu_ps(component[0] + 4 * h), b = _mm_loadu_ps(component[1] + 4 * h);
            const __m128 c = _mm_loadu_ps(component[2] + 4 * h), d = _mm_loadu_ps(component[3] + 4 * h);
            return _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(a, x), _mm_mul_ps(b, y)), _mm_mul_ps(c, z)),
                              _mm_mul_ps(d, w));
        };
        MUINT32 m = static_cast<MUINT32>(_mm_movemask_ps(distances(0)));
        if (lanes > 0xFu) m |= static_cast<MUINT32>(_mm_movemask_ps(distances(1))) << 4;
        return m & lanes;
    }
};

// Viewport scale and offset: sx = width, sy = height, sz = far - near,
// ox = x, oy = y + height, oz = near; window y grows down from the top of
// the viewport.
struct SwViewportMap {
    GLVec3 scale;
    GLVec3 offset;
    static SwViewportMap FromViewport(GLfloat x, GLfloat y, GLfloat width, GLfloat height, GLfloat fNear, GLfloat fFar);
};

// (x q sx + ox, y q (-sy) + oy, z q sz + oz, q) with q = 1 / w.
inline GLVec4 SwWindowCoordinates(const GLVec4& c, const SwViewportMap& oMap) {
    const GLfloat q = 1.0f / c.w;
    return {(c.x * q) * oMap.scale.x + oMap.offset.x, (c.y * q) * -oMap.scale.y + oMap.offset.y,
            (c.z * q) * oMap.scale.z + oMap.offset.z, q};
}

// factor * the triangle's depth slope + units * 2^-24; 0 without a slope
// computation when both factor and units are zero (or denormal).
GLfloat SwPolygonOffsetDepth(const GLVec4& p0, const GLVec4& p1, const GLVec4& p2, GLfloat fFactor, GLfloat fUnits);
