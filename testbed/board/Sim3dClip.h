// Clipping and the viewport transform of the simulated board's 3D path: a
// triangle in clip coordinates is clipped against the six planes of the
// view volume (-w <= x, y, z <= w), the program inputs of new vertices
// interpolated linearly in clip space, as GL clips; the vertices that are
// left go to window coordinates by the viewport and the depth range.
//
// Header-only: the kernel-side test programs build the engine from source.
#pragma once

#include <cstdint>

#include "testbed/board/Sim3dRaster.h"

namespace tb {

class Sim3dClip {
public:
    static constexpr std::uint32_t kMaxVertices = 9;  // a triangle cut by six planes

    struct Vertex {
        float c[4] = {0, 0, 0, 1};  // clip coordinates x, y, z, w
        float in[Sim3dRaster::kInputs][4] = {};
    };
    struct Viewport {
        float x = 0, y = 0, width = 1, height = 1;  // window coordinates, y from the bottom
        float nearZ = 0, farZ = 1;                  // the depth range
    };

    // The polygon that the view volume leaves of triangle (a, b, c), its
    // vertices in the triangle's order into out; their count (0 when
    // nothing is left).
    static std::uint32_t Triangle(const Vertex& a, const Vertex& b, const Vertex& c, std::uint32_t inputs,
                                  Vertex out[kMaxVertices]) {
        Vertex buf[2][kMaxVertices];
        std::uint32_t n = 3;
        buf[0][0] = a, buf[0][1] = b, buf[0][2] = c;
        int cur = 0;
        for (int plane = 0; plane < 6 && n > 0; ++plane) {
            const Vertex* in = buf[cur];
            Vertex* o = buf[cur ^ 1];
            std::uint32_t m = 0;
            for (std::uint32_t i = 0; i < n; ++i) {
                const Vertex& p = in[i];
                const Vertex& q = in[(i + 1) % n];
                const float dp = Distance(p, plane), dq = Distance(q, plane);
                if (dp >= 0 && m < kMaxVertices) o[m++] = p;
                if ((dp >= 0) != (dq >= 0) && m < kMaxVertices) {
                    // Always interpolate from the vertex inside, so that an
                    // edge shared by two triangles is cut at the same point.
                    const bool pin = dp >= 0;
                    const Vertex& s = pin ? p : q;
                    const Vertex& e = pin ? q : p;
                    const float ds = pin ? dp : dq, de = pin ? dq : dp;
                    o[m++] = Lerp(s, e, ds / (ds - de), inputs);
                }
            }
            n = m;
            cur ^= 1;
        }
        for (std::uint32_t i = 0; i < n; ++i) out[i] = buf[cur][i];
        return n;
    }

    // GL's viewport transform: x_w = (x_d + 1) width / 2 + x, y_w likewise,
    // z_w = z_d (f - n) / 2 + (n + f) / 2, x_d = x_c / w_c and so on.
    static Sim3dRaster::Vertex ToWindow(const Vertex& v, const Viewport& vp, std::uint32_t inputs) {
        Sim3dRaster::Vertex w;
        const float iw = 1.0f / v.c[3];
        w.x = (v.c[0] * iw + 1.0f) * vp.width / 2.0f + vp.x;
        w.y = (v.c[1] * iw + 1.0f) * vp.height / 2.0f + vp.y;
        w.z = v.c[2] * iw * (vp.farZ - vp.nearZ) / 2.0f + (vp.nearZ + vp.farZ) / 2.0f;
        w.w = v.c[3];
        for (std::uint32_t k = 0; k < inputs && k < Sim3dRaster::kInputs; ++k)
            for (int ch = 0; ch < 4; ++ch) w.in[k][ch] = v.in[k][ch];
        return w;
    }

private:
    // Signed distance to plane k (0, 1: x >= -w, x <= w; 2, 3: y; 4, 5: z).
    static float Distance(const Vertex& v, int k) {
        const float s = v.c[k / 2];
        return (k & 1) ? v.c[3] - s : v.c[3] + s;
    }
    static Vertex Lerp(const Vertex& a, const Vertex& b, float t, std::uint32_t inputs) {
        Vertex r;
        for (int i = 0; i < 4; ++i) r.c[i] = a.c[i] + t * (b.c[i] - a.c[i]);
        for (std::uint32_t k = 0; k < inputs && k < Sim3dRaster::kInputs; ++k)
            for (int ch = 0; ch < 4; ++ch) r.in[k][ch] = a.in[k][ch] + t * (b.in[k][ch] - a.in[k][ch]);
        return r;
    }
};

}  // namespace tb
