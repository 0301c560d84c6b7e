// Clipping and the viewport transform of the simulated board's 3D path: a
// triangle in clip coordinates is clipped against the six planes of the
// view volume (-w <= x, y, z <= w) and the user clip planes it is given
// (each vertex's distance d >= 0, as the vertex program measured it, on
// the position or on a clip vertex of its own; a cut lies where d,
// interpolated along the edge, is 0), the program inputs and the
// distances of new vertices interpolated linearly in clip space, as GL
// clips; the
// vertices that are left go to window coordinates by the viewport and the
// depth range.
//
// Header-only: the kernel-side test programs build the engine from source.
#pragma once

#include <cmath>
#include <cstdint>

#include "testbed/board/Sim3dRaster.h"

namespace tb {

class Sim3dClip {
public:
    static constexpr std::uint32_t kUserPlanes = 6;
    static constexpr std::uint32_t kMaxVertices = 3 + 6 + kUserPlanes;  // a triangle cut by every plane

    struct Vertex {
        float c[4] = {0, 0, 0, 1};  // clip coordinates x, y, z, w
        float in[Sim3dRaster::kInputs][4] = {};
        float d[kUserPlanes] = {};  // the distances to the user clip planes, by slot
    };
    // The user clip planes a primitive is cut by: slot j where bit j of the
    // mask is set.
    struct UserPlanes {
        std::uint32_t mask = 0;
    };
    // What the vertex pass leaves the set-up beside each vertex of the
    // store for the user clip planes: the slots the vertex lies outside
    // (its clip code's plane bits), the slots the plane loop measured and
    // their distances.
    struct PlaneRecord {
        std::uint8_t outside = 0, measured = 0;
        float distance[kUserPlanes] = {};
    };
    struct Viewport {
        float x = 0, y = 0, width = 1, height = 1;  // window coordinates, y from the bottom
        float nearZ = 0, farZ = 1;                  // the depth range
    };

    // The polygon that the view volume leaves of triangle (a, b, c), its
    // vertices in the triangle's order into out; their count (0 when
    // nothing is left).
    static std::uint32_t Triangle(const Vertex& a, const Vertex& b, const Vertex& c, std::uint32_t inputs,
                                  Vertex out[kMaxVertices], const UserPlanes* user = nullptr) {
        Vertex buf[2][kMaxVertices];
        std::uint32_t n = 3;
        buf[0][0] = a, buf[0][1] = b, buf[0][2] = c;
        int cur = 0;
        for (std::uint32_t plane = 0; plane < 6 + kUserPlanes && n > 0; ++plane) {
            if (plane >= 6 && (user == nullptr || ((user->mask >> (plane - 6)) & 1) == 0)) continue;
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
        // What is left of a triangle through a vertex at w = 0 that lies
        // on every plane (the origin of clip space) has no window
        // position there: nothing is drawn.
        for (std::uint32_t i = 0; i < n; ++i)
            if (!(buf[cur][i].c[3] > 0)) return 0;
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

    // The segment (a, b) that the view volume leaves: false when nothing
    // is left; else a and b cut at the planes they cross, the inputs of a
    // cut end interpolated linearly in clip space (GL 2.0 2.12).
    static bool Line(Vertex* a, Vertex* b, std::uint32_t inputs, const UserPlanes* user = nullptr) {
        float t0 = 0, t1 = 1;
        for (std::uint32_t plane = 0; plane < 6 + kUserPlanes; ++plane) {
            if (plane >= 6 && (user == nullptr || ((user->mask >> (plane - 6)) & 1) == 0)) continue;
            const float da = Distance(*a, plane), db = Distance(*b, plane);
            if (da < 0 && db < 0) return false;
            if (da >= 0 && db >= 0) continue;
            const float t = da / (da - db);
            if (da < 0)
                t0 = t > t0 ? t : t0;
            else
                t1 = t < t1 ? t : t1;
        }
        if (!(t0 <= t1)) return false;
        const Vertex s = *a, e = *b;
        if (t0 > 0) *a = Lerp(s, e, t0, inputs);
        if (t1 < 1) *b = Lerp(s, e, t1, inputs);
        // As for triangles: an end left at w = 0 has no window position.
        return a->c[3] > 0 && b->c[3] > 0;
    }

    static bool Inside(const Vertex& v) {
        for (std::uint32_t plane = 0; plane < 6; ++plane)
            if (!(Distance(v, plane) >= 0)) return false;
        return true;
    }

    // The viewport as the set-up's constant block holds it, in the window
    // of the target's rows counted from the top: x_w = x_c / w_c sx + ox,
    // y_w = y_c / w_c sy + oy, z_w = z_c / w_c zs + zo. Its inverse takes a
    // window position and 1 / w_c, as the vertex programs leave them, back
    // to clip coordinates, so that a primitive can be clipped after the
    // vertex pass divided by w.
    struct Mapping {
        float sx = 1, sy = 1, zs = 1, ox = 0, oy = 0, zo = 0;
        bool Invertible() const { return sx != 0 && sy != 0 && zs != 0; }
        bool Finite() const {
            return std::isfinite(sx) && std::isfinite(sy) && std::isfinite(zs) && std::isfinite(ox) &&
                   std::isfinite(oy) && std::isfinite(zo);
        }
        Vertex ToClip(const float p[4]) const {
            Vertex v;
            const float w = 1.0f / p[3];
            v.c[0] = (p[0] - ox) / sx * w;
            v.c[1] = (p[1] - oy) / sy * w;
            v.c[2] = (p[2] - zo) / zs * w;
            v.c[3] = w;
            return v;
        }
        // Window x, y (rows from the top), z and 1 / w of a vertex with w > 0.
        void ToWindow(const Vertex& v, float p[4]) const {
            const float iw = 1.0f / v.c[3];
            p[0] = v.c[0] * iw * sx + ox;
            p[1] = v.c[1] * iw * sy + oy;
            p[2] = v.c[2] * iw * zs + zo;
            p[3] = iw;
        }
    };

private:
    // Signed distance to plane k (0, 1: x >= -w, x <= w; 2, 3: y; 4, 5: z;
    // 6 up: the user planes).
    static float Distance(const Vertex& v, std::uint32_t k) {
        if (k >= 6) return v.d[k - 6];
        const float s = v.c[k / 2];
        return (k & 1) ? v.c[3] - s : v.c[3] + s;
    }
    static Vertex Lerp(const Vertex& a, const Vertex& b, float t, std::uint32_t inputs) {
        Vertex r;
        for (int i = 0; i < 4; ++i) r.c[i] = a.c[i] + t * (b.c[i] - a.c[i]);
        for (std::uint32_t j = 0; j < kUserPlanes; ++j) r.d[j] = a.d[j] + t * (b.d[j] - a.d[j]);
        for (std::uint32_t k = 0; k < inputs && k < Sim3dRaster::kInputs; ++k)
            for (int ch = 0; ch < 4; ++ch) r.in[k][ch] = a.in[k][ch] + t * (b.in[k][ch] - a.in[k][ch]);
        return r;
    }
};

}  // namespace tb
