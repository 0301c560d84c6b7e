// GL 2.0's section 2.6.1 as a reference for the vertex tests: what the
// vertices of one primitive of a mode draw (points, directed segments, and
// triangles in their winding, rotated to start at their least vertex), and
// the hardware list's primitive codes, which mean the same shapes (2 the line
// strip, 3 the closed loop, 9 wide lines, 12 the polygon).
#pragma once

#include <algorithm>
#include <vector>

#include "core/runtime/MTypes.h"

namespace glprim {

enum Shape { kPoint, kLine, kLoop, kStrip, kTri, kTriStrip, kFan, kQuad, kQuadStrip, kNone };

template <class V>
void AddTriangle(std::vector<std::vector<V>>* out, const V& a, const V& b, const V& c) {
    std::vector<V> t{a, b, c};
    std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
    out->push_back(t);
}

template <class V>
void Decompose(Shape s, const std::vector<V>& v, std::vector<std::vector<V>>* out) {
    const size_t n = v.size();
    switch (s) {
    case kPoint:
        for (const V& x : v) out->push_back({x});
        break;
    case kLine:
        for (size_t i = 0; i + 1 < n; i += 2) out->push_back({v[i], v[i + 1]});
        break;
    case kStrip:
    case kLoop:
        if (n < 2) break;
        for (size_t i = 0; i + 1 < n; ++i) out->push_back({v[i], v[i + 1]});
        if (s == kLoop) out->push_back({v[n - 1], v[0]});
        break;
    case kTri:
        for (size_t i = 0; i + 2 < n; i += 3) AddTriangle(out, v[i], v[i + 1], v[i + 2]);
        break;
    case kTriStrip:
        for (size_t i = 0; i + 2 < n; ++i)
            (i & 1) ? AddTriangle(out, v[i + 1], v[i], v[i + 2]) : AddTriangle(out, v[i], v[i + 1], v[i + 2]);
        break;
    case kFan:
        for (size_t i = 1; i + 1 < n; ++i) AddTriangle(out, v[0], v[i], v[i + 1]);
        break;
    case kQuad:
        for (size_t i = 0; i + 3 < n; i += 4) {
            AddTriangle(out, v[i], v[i + 1], v[i + 2]);
            AddTriangle(out, v[i], v[i + 2], v[i + 3]);
        }
        break;
    case kQuadStrip:
        for (size_t i = 0; i + 3 < n; i += 2) {
            AddTriangle(out, v[i], v[i + 1], v[i + 3]);
            AddTriangle(out, v[i], v[i + 3], v[i + 2]);
        }
        break;
    case kNone: break;
    }
}

// The shape of a GL mode (GL_POINTS 0 to GL_POLYGON 9; a polygon draws as a fan).
inline Shape GlShape(MUINT32 mode) {
    constexpr Shape s[10] = {kPoint, kLine, kLoop, kStrip, kTri, kTriStrip, kFan, kQuad, kQuadStrip, kFan};
    return mode < 10 ? s[mode] : kNone;
}

// The shape of a hardware primitive code; kNone for a code no list holds.
inline Shape HwShape(MUINT32 code) {
    constexpr Shape s[13] = {kPoint, kLine,      kStrip, kLoop, kTri,  kTriStrip, kFan,
                             kQuad,  kQuadStrip, kLine,  kNone, kNone, kFan};
    return code < 13 ? s[code] : kNone;
}

}  // namespace glprim
