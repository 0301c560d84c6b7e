// The rasteriser and output stage of the simulated board's 3D path: a
// triangle given by its vertices in window coordinates (x, y from the
// target's bottom-left corner in pixels, y up as GL counts window rows;
// z the window depth in [0, 1]; w the clip w) with their program inputs,
// the pixels it covers, the inputs interpolated at each, and the depth
// test and write of each fragment.
//
// Coverage follows GL's rules for polygons: a pixel is covered when its
// centre (x + 0.5, y + 0.5) lies inside the triangle; a centre exactly on
// an edge belongs to the triangle on one side only, so that triangles
// sharing an edge cover each of its pixels once. The vertices are snapped
// to 1/256 of a pixel and the edges evaluated exactly in integers. GL leaves
// the side of a shared edge to the implementation: the board takes the
// edges whose interior lies above them (bottom edges) and to their right
// (left edges), as the outside GL peer does for window rows counted from
// the bottom.
//
// Interpolation is perspective-correct (each input over w, divided by the
// interpolated 1 / w); depth is interpolated linearly in window space.
// Facing comes from the signed area in window coordinates: counter-
// clockwise is front when the front-face word says so. Clipping is the
// caller's: a triangle with a vertex at w <= 0 is refused (draws nothing).
//
// Header-only: the kernel-side test programs build the engine from source.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace tb {

class Sim3dRaster {
public:
    static constexpr std::uint32_t kInputs = 8;  // program inputs of four components
    static constexpr int kSubBits = 8;          // sub-pixel precision of the snapped vertices

    struct Vertex {
        float x = 0, y = 0, z = 0, w = 1;
        float in[kInputs][4] = {};
    };
    struct Fragment {
        std::int32_t x = 0, y = 0;  // window pixel, y from the bottom row
        float z = 0;
        bool front = true;
        float in[kInputs][4] = {};
    };

    enum class Cull { None, Front, Back };

    // Calls fnFragment(const Fragment&) for every pixel of a width x height
    // target that the triangle covers, in rows from the bottom. `inputs`
    // inputs are interpolated; a flat-shaded triangle takes them from
    // `flatFrom` (0-2) unchanged. Answers the number of fragments.
    template <class F>
    static std::uint64_t Triangle(const Vertex& a, const Vertex& b, const Vertex& c, std::int32_t width,
                                  std::int32_t height, std::uint32_t inputs, bool ccwFront, Cull cull, int flatFrom,
                                  F&& fnFragment) {
        const Vertex* v[3] = {&a, &b, &c};
        std::int64_t X[3], Y[3];
        for (int i = 0; i < 3; ++i) {
            if (!std::isfinite(v[i]->x) || !std::isfinite(v[i]->y) || !(v[i]->w > 0)) return 0;
            X[i] = std::llround(double(v[i]->x) * (1 << kSubBits));
            Y[i] = std::llround(double(v[i]->y) * (1 << kSubBits));
        }
        const std::int64_t area2 = (X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]);
        if (area2 == 0) return 0;
        const bool ccw = area2 > 0;
        const bool front = ccw == ccwFront;
        if ((cull == Cull::Front && front) || (cull == Cull::Back && !front)) return 0;
        // Walk the edges counter-clockwise: the interior lies to their left.
        int o[3] = {0, 1, 2};
        if (!ccw) std::swap(o[1], o[2]);
        std::int64_t ex[3], ey[3], dx[3], dy[3];
        bool owns[3];
        for (int e = 0; e < 3; ++e) {
            const int p = o[e], q = o[(e + 1) % 3];
            ex[e] = X[p], ey[e] = Y[p], dx[e] = X[q] - X[p], dy[e] = Y[q] - Y[p];
            // A counter-clockwise edge going down has the interior to its
            // right (a left edge); one going right has it above (a bottom edge).
            owns[e] = dy[e] < 0 || (dy[e] == 0 && dx[e] > 0);
        }
        std::int64_t minX = std::min({X[0], X[1], X[2]}), maxX = std::max({X[0], X[1], X[2]});
        std::int64_t minY = std::min({Y[0], Y[1], Y[2]}), maxY = std::max({Y[0], Y[1], Y[2]});
        const std::int64_t half = 1 << (kSubBits - 1), one = 1 << kSubBits;
        // Pixels whose centres can lie inside the box.
        std::int64_t x0 = std::max<std::int64_t>(0, FloorDiv(minX - half, one)),
                     x1 = std::min<std::int64_t>(width - 1, FloorDiv(maxX - half, one) + 1);
        std::int64_t y0 = std::max<std::int64_t>(0, FloorDiv(minY - half, one)),
                     y1 = std::min<std::int64_t>(height - 1, FloorDiv(maxY - half, one) + 1);
        const double area = double(ccw ? area2 : -area2);
        // Weight of vertex i: the edge opposite it (edge (i + 1) mod 3 of the
        // counter-clockwise walk starts at the vertex after i).
        float invW[3];
        for (int i = 0; i < 3; ++i) invW[i] = v[i]->w != 0 ? 1.0f / v[i]->w : 1.0f;
        std::uint64_t count = 0;
        Fragment f;
        f.front = front;
        for (std::int64_t py = y0; py <= y1; ++py)
            for (std::int64_t px = x0; px <= x1; ++px) {
                const std::int64_t cx = px * one + half, cy = py * one + half;
                std::int64_t E[3];
                bool inside = true;
                for (int e = 0; e < 3 && inside; ++e) {
                    E[e] = dx[e] * (cy - ey[e]) - dy[e] * (cx - ex[e]);
                    inside = E[e] > 0 || (E[e] == 0 && owns[e]);
                }
                if (!inside) continue;
                // Barycentric weights by original vertex index: edge e runs
                // from o[e] to o[e + 1], so it is opposite o[e + 2].
                double l[3];
                for (int e = 0; e < 3; ++e) l[o[(e + 2) % 3]] = double(E[e]) / area;
                f.x = static_cast<std::int32_t>(px), f.y = static_cast<std::int32_t>(py);
                f.z = static_cast<float>(l[0] * v[0]->z + l[1] * v[1]->z + l[2] * v[2]->z);
                const double q = l[0] * invW[0] + l[1] * invW[1] + l[2] * invW[2];
                for (std::uint32_t k = 0; k < inputs && k < kInputs; ++k)
                    for (int ch = 0; ch < 4; ++ch) {
                        if (flatFrom >= 0) {
                            f.in[k][ch] = v[flatFrom]->in[k][ch];
                            continue;
                        }
                        const double s = l[0] * v[0]->in[k][ch] * invW[0] + l[1] * v[1]->in[k][ch] * invW[1] +
                                         l[2] * v[2]->in[k][ch] * invW[2];
                        f.in[k][ch] = static_cast<float>(q != 0 ? s / q : 0);
                    }
                ++count;
                fnFragment(static_cast<const Fragment&>(f));
            }
        return count;
    }

private:
    static std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
};

}  // namespace tb
