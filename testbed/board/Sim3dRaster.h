// The rasteriser and primitive set-up of the simulated board's 3D path: a
// point, line or polygon given by its vertices in window coordinates (x, y
// from the target's bottom-left corner in pixels, y up as GL counts window
// rows; z the window depth in [0, 1]; w the clip w) with their program
// inputs, the pixels it covers and the inputs interpolated at each. The
// fragments go to the output stage (Sim3dOutput.h).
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
// caller's (Sim3dClip.h): a primitive with a vertex at w <= 0, or farther
// than 2^20 pixels from the origin, is refused (draws nothing).
//
// Header-only: the kernel-side test programs build the engine from source.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <climits>
#include <cstring>
#include <utility>
#include <vector>

namespace tb {

class Sim3dRaster {
public:
    // Interpolated values of four components: one for each of the set-up's
    // 24 interpolator descriptors, which may fill a program input register
    // half by half (a two-sided colour's front and back halves).
    static constexpr std::uint32_t kInputs = 24;
    static constexpr int kSubBits = 8;        // sub-pixel precision of the snapped vertices
    static constexpr float kReach = 1 << 20;  // window coordinates beyond this are refused
    static constexpr float kMaxSize = 8192;   // point sizes and line widths are clamped to this

    struct Vertex {
        float x = 0, y = 0, z = 0, w = 1;
        float in[kInputs][4] = {};
    };
    // Whether a window position can be snapped and its edges evaluated in
    // 64-bit integers.
    static bool Reachable(const Vertex& v) {
        return std::isfinite(v.x) && std::isfinite(v.y) && std::fabs(v.x) <= kReach && std::fabs(v.y) <= kReach &&
               v.w > 0;
    }

    // A primitive's plane: its inputs at any pixel centre of the window,
    // inside the primitive or not, for the neighbours of a fragment's 2 x 2
    // quad. A filled triangle's inputs are perspective-correct, as the
    // fragments' own; a line's follow the position along its major axis
    // (the same across it, as every pixel of a run takes its column's
    // values), unclamped past its ends; a point's are its vertex's
    // everywhere.
    struct Plane {
        enum class Kind { Triangle, Line, Point };
        Kind kind = Kind::Triangle;
        const Vertex* v[3] = {};
        int o[3] = {0, 1, 2};
        std::int64_t ex[3] = {}, ey[3] = {}, dx[3] = {}, dy[3] = {};
        double area = 1;
        float invW[3] = {1, 1, 1};
        int flatFrom = -1;
        std::uint32_t inputs = 0;
        // A point: its size as the set-up gave it (before rounding), the
        // side of the square its sprite coordinates run across.
        float size = 1;
        // A line from v[0] to v[1]: its major axis, the start and extent
        // along it in sub-pixel units.
        bool xMajor = true;
        std::int64_t majorStart = 0, majorExtent = 1;

        // Input k's four components at the centre of pixel (px, py).
        void Input(std::int64_t px, std::int64_t py, std::uint32_t k, float out[4]) const {
            if (flatFrom >= 0 || kind == Kind::Point) {
                for (int ch = 0; ch < 4; ++ch) out[ch] = v[flatFrom >= 0 ? flatFrom : 0]->in[k][ch];
                return;
            }
            if (kind == Kind::Line) {
                for (int ch = 0; ch < 4; ++ch) out[ch] = static_cast<float>(LineValue(xMajor ? px : py, k, ch));
                return;
            }
            const std::int64_t one = 1 << kSubBits, half = 1 << (kSubBits - 1);
            const std::int64_t ux = px * one + half, uy = py * one + half;
            double m[3];
            for (int e = 0; e < 3; ++e) m[o[(e + 2) % 3]] = double(dx[e] * (uy - ey[e]) - dy[e] * (ux - ex[e])) / area;
            const double w = m[0] * invW[0] + m[1] * invW[1] + m[2] * invW[2];
            for (int ch = 0; ch < 4; ++ch) {
                const double sum = m[0] * v[0]->in[k][ch] * invW[0] + m[1] * v[1]->in[k][ch] * invW[1] +
                                   m[2] * v[2]->in[k][ch] * invW[2];
                out[ch] = static_cast<float>(w != 0 ? sum / w : 0);
            }
        }
        // A line's input k, channel ch, at the centre of column (row) c of its major axis.
        double LineValue(std::int64_t c, std::uint32_t k, int ch) const {
            const double u = double(c * (1 << kSubBits) + (1 << (kSubBits - 1)) - majorStart) / double(majorExtent);
            const double ua = (1 - u) * invW[0], ub = u * invW[1];
            return (ua * v[0]->in[k][ch] + ub * v[1]->in[k][ch]) / (ua + ub);
        }
        // Every input at the centre of pixel (px, py).
        void Inputs(std::int64_t px, std::int64_t py, float out[kInputs][4]) const {
            for (std::uint32_t k = 0; k < inputs && k < kInputs; ++k) Input(px, py, k, out[k]);
        }
    };

    struct Fragment {
        std::int32_t x = 0, y = 0;  // window pixel, y from the bottom row
        float z = 0;
        bool front = true;
        float in[kInputs][4] = {};
        // For the inputs of the derivative mask: the differences of the
        // four components across the fragment's 2 x 2 quad (the quad
        // at even x and y), evaluated on the triangle's plane: ddx along the
        // quad's upper row, ddy up its left column (the first row and column
        // in the order the peer walks the window, from the top).
        float ddx[kInputs][4] = {}, ddy[kInputs][4] = {};
        // The plane of the primitive the fragment lies in (a triangle's, a
        // line's or a point's), valid while the fragment's call runs.
        const Plane* plane = nullptr;
    };

    enum class Cull { None, Front, Back };

    // Calls fnFragment(const Fragment&) for every pixel of a width x height
    // target that the triangle covers, in rows from the bottom. `inputs`
    // inputs are interpolated; a flat-shaded triangle takes them from
    // `flatFrom` (0-2) unchanged. Answers the number of fragments.
    template <class F>
    static std::uint64_t Triangle(const Vertex& a, const Vertex& b, const Vertex& c, std::int32_t width,
                                  std::int32_t height, std::uint32_t inputs, bool ccwFront, Cull cull, int flatFrom,
                                  F&& fnFragment, std::uint32_t derivativeMask = 0) {
        const Vertex* v[3] = {&a, &b, &c};
        std::int64_t X[3], Y[3];
        for (int i = 0; i < 3; ++i) {
            if (!Reachable(*v[i])) return 0;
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
        float invW[3];
        for (int i = 0; i < 3; ++i) invW[i] = v[i]->w != 0 ? 1.0f / v[i]->w : 1.0f;
        Plane plane;
        for (int i = 0; i < 3; ++i) plane.v[i] = v[i], plane.o[i] = o[i], plane.invW[i] = invW[i];
        for (int e = 0; e < 3; ++e) plane.ex[e] = ex[e], plane.ey[e] = ey[e], plane.dx[e] = dx[e], plane.dy[e] = dy[e];
        plane.area = area, plane.flatFrom = flatFrom, plane.inputs = inputs;
        std::uint64_t count = 0;
        Fragment f;
        f.front = front;
        f.plane = &plane;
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
                if (derivativeMask != 0) {
                    const std::int64_t qx = px & ~std::int64_t{1}, qy = py & ~std::int64_t{1};
                    for (std::uint32_t k = 0; k < inputs && k < kInputs; ++k) {
                        if (!((derivativeMask >> k) & 1)) continue;
                        float p00[4], p01[4], p11[4];
                        plane.Input(qx, qy, k, p00), plane.Input(qx, qy + 1, k, p01),
                            plane.Input(qx + 1, qy + 1, k, p11);
                        for (int ch = 0; ch < 4; ++ch)
                            f.ddx[k][ch] = p11[ch] - p01[ch], f.ddy[k][ch] = p01[ch] - p00[ch];
                    }
                }
                ++count;
                fnFragment(static_cast<const Fragment&>(f));
            }
        return count;
    }

    // A polygon's set-up: facing and culling, then the polygon mode of its
    // face (fill, its edges as lines, its vertices as points) and the
    // polygon offset of that mode, if enabled. The offset is GL's
    // m x factor + r x units, m the largest of |dz/dx| and |dz/dy| over the
    // triangle's plane in window coordinates and r the depth buffer's
    // smallest resolvable difference (offsetUnit), 1 / (2^24 - 1) for 24
    // bits unless the caller gives another; offset
    // depths are clamped to [0, 1]. Flat shading takes the last vertex's
    // inputs in every mode (a polygon that clipping left of a triangle is
    // given its triangle's provoking inputs by the caller).
    enum class Mode { Fill, Line, Point };
    // Where a point's size comes from: the set-up's size, or the first
    // component of the vertex's input `input` (its point-size output),
    // clamped to the set-up's minimum and maximum.
    struct PointSizes {
        float size = 1;
        int input = -1;
        float min = 0, max = kMaxSize;
        float Of(const Vertex& v) const {
            if (input < 0) return size;
            const float s = v.in[input][0];
            return s < min ? min : s > max ? max : s;
        }
    };
    struct PolygonState {
        bool ccwFront = true;
        Cull cull = Cull::None;
        Mode front = Mode::Fill, back = Mode::Fill;
        bool offsetFill = false, offsetLine = false, offsetPoint = false;
        float offsetFactor = 0, offsetUnits = 0;
        float offsetUnit = 1.0f / float(0xFFFFFF);  // the depth difference one unit is
        float lineWidth = 1;
        PointSizes sizes;  // of the point mode
        bool flat = false;
        std::uint32_t derivativeMask = 0;  // inputs whose quad differences are wanted (bit k: input k)
        // Of a part of a larger polygon (a triangle assembled from it, or
        // what clipping leaves of one): bit i of edges, the edge from vertex
        // i to vertex i + 1 is drawn as a line; bit i of corners, vertex i
        // is drawn as a point.
        std::uint32_t edges = ~0u, corners = ~0u;
    };
    // A convex polygon of n vertices (a triangle, or what clipping leaves
    // of one) in order: facing from its signed area, filled as the fan of
    // its first vertex, its edges as lines, its vertices as points.
    template <class F>
    static std::uint64_t Polygon(const Vertex* pv, std::uint32_t n, std::int32_t width, std::int32_t height,
                                 std::uint32_t inputs, const PolygonState& ps, F&& fnFragment) {
        static constexpr std::uint32_t kMax = 12;
        if (n < 3 || n > kMax) return 0;
        double area = 0;
        for (std::uint32_t i = 0; i < n; ++i) {
            const Vertex& p = pv[i];
            const Vertex& q = pv[(i + 1) % n];
            area += double(p.x) * q.y - double(q.x) * p.y;
        }
        if (!(area != 0)) return 0;
        const bool front = (area > 0) == ps.ccwFront;
        if ((ps.cull == Cull::Front && front) || (ps.cull == Cull::Back && !front)) return 0;
        const Mode mode = front ? ps.front : ps.back;
        const bool offset = mode == Mode::Fill ? ps.offsetFill : mode == Mode::Line ? ps.offsetLine : ps.offsetPoint;
        Vertex v[kMax];
        for (std::uint32_t i = 0; i < n; ++i) v[i] = pv[i];
        if (ps.flat)
            for (std::uint32_t i = 0; i < n; ++i)
                for (std::uint32_t k = 0; k < inputs && k < kInputs; ++k)
                    for (int ch = 0; ch < 4; ++ch) v[i].in[k][ch] = pv[n - 1].in[k][ch];
        if (offset) {
            // dz/dx and dz/dy of the plane, from the first three vertices
            // whose triangle has an area.
            double dzdx = 0, dzdy = 0;
            for (std::uint32_t k = 2; k < n; ++k) {
                const Vertex &a = pv[0], &b = pv[k - 1], &c = pv[k];
                const double d = (double(b.x) - a.x) * (double(c.y) - a.y) - (double(c.x) - a.x) * (double(b.y) - a.y);
                if (d == 0) continue;
                dzdx = ((double(b.z) - a.z) * (double(c.y) - a.y) - (double(c.z) - a.z) * (double(b.y) - a.y)) / d;
                dzdy = ((double(c.z) - a.z) * (double(b.x) - a.x) - (double(b.z) - a.z) * (double(c.x) - a.x)) / d;
                break;
            }
            const double m = std::max(std::fabs(dzdx), std::fabs(dzdy));
            const double o = m * ps.offsetFactor + double(ps.offsetUnits) * double(ps.offsetUnit);
            for (std::uint32_t i = 0; i < n; ++i) v[i].z = static_cast<float>(std::clamp(double(v[i].z) + o, 0.0, 1.0));
        }
        auto faced = [&](const Fragment& f) {
            Fragment g = f;
            g.front = front;
            fnFragment(static_cast<const Fragment&>(g));
        };
        std::uint64_t count = 0;
        switch (mode) {
        case Mode::Fill:
            for (std::uint32_t k = 2; k < n; ++k)
                count += Triangle(v[0], v[k - 1], v[k], width, height, inputs, ps.ccwFront, Cull::None, -1, faced,
                                  ps.derivativeMask);
            break;
        case Mode::Line:
            for (std::uint32_t i = 0; i < n; ++i)
                if (((ps.edges >> i) & 1) != 0)
                    count += Line(v[i], v[(i + 1) % n], ps.lineWidth, width, height, inputs, false, nullptr, faced,
                                  ps.derivativeMask);
            break;
        case Mode::Point:
            for (std::uint32_t i = 0; i < n; ++i)
                if (((ps.corners >> i) & 1) != 0) count += Point(v[i], ps.sizes.Of(v[i]), width, height, inputs, faced);
            break;
        }
        return count;
    }
    template <class F>
    static std::uint64_t Polygon(const Vertex& a, const Vertex& b, const Vertex& c, std::int32_t width,
                                 std::int32_t height, std::uint32_t inputs, const PolygonState& ps, F&& fnFragment) {
        const Vertex v[3] = {a, b, c};
        return Polygon(v, 3, width, height, inputs, ps, fnFragment);
    }

    // Whether a vertex in clip coordinates lies in the view volume
    // (-w <= x, y, z <= w): GL draws a point only then.
    static bool InsideClipVolume(float x, float y, float z, float w) {
        return -w <= x && x <= w && -w <= y && y <= w && -w <= z && z <= w;
    }

    // A point of size `size` (GL's non-antialiased points): the size
    // rounded to an integer n of at least 1; the square of side n centred
    // at the pixel centre nearest the point when n is odd, at the pixel
    // corner nearest it when n is even; the pixels whose centres lie in
    // the square. The inputs are the vertex's own.
    template <class F>
    static std::uint64_t Point(const Vertex& v, float size, std::int32_t width, std::int32_t height,
                               std::uint32_t inputs, F&& fnFragment) {
        if (!Reachable(v)) return 0;
        const long n = std::max(1L, std::lround(std::min(size > 0 ? size : 1.0f, kMaxSize)));
        const long x0 = (n & 1) ? long(std::floor(v.x)) - (n - 1) / 2 : long(std::floor(v.x + 0.5f)) - n / 2;
        const long y0 = (n & 1) ? long(std::floor(v.y)) - (n - 1) / 2 : long(std::floor(v.y + 0.5f)) - n / 2;
        Fragment f;
        f.z = v.z;
        for (std::uint32_t k = 0; k < inputs && k < kInputs; ++k)
            for (int ch = 0; ch < 4; ++ch) f.in[k][ch] = v.in[k][ch];
        Plane plane;
        plane.kind = Plane::Kind::Point, plane.v[0] = &v, plane.inputs = inputs;
        plane.size = std::min(size > 0 ? size : 1.0f, kMaxSize);
        f.plane = &plane;
        std::uint64_t count = 0;
        for (long y = std::max(0L, y0); y < std::min<long>(height, y0 + n); ++y)
            for (long x = std::max(0L, x0); x < std::min<long>(width, x0 + n); ++x) {
                f.x = static_cast<std::int32_t>(x), f.y = static_cast<std::int32_t>(y);
                ++count;
                fnFragment(static_cast<const Fragment&>(f));
            }
        return count;
    }

    // The stipple of a line: bit (s / factor) mod 16 of the pattern decides
    // whether fragment s of a segment is drawn; the counter runs on from
    // segment to segment of a strip and restarts with each independent one.
    struct Stipple {
        bool on = false;
        std::uint32_t factor = 1;  // 1 to 256
        std::uint16_t pattern = 0xFFFF;
        std::uint32_t counter = 0;  // fragments drawn so far
    };

    // A line segment from a to b of width `width` (GL's non-antialiased
    // lines). Width 1 (rounded) follows GL's diamond-exit rule exactly on
    // the snapped ends (DiamondExit): one fragment per column (x-major) or
    // row (y-major) the segment leaves the pixel's diamond in, so that an
    // end inside a diamond draws its pixel at the start and not at the end;
    // a line through the corner two diamonds share, or along pixel edges,
    // draws the pixel below or left of it. Wider lines: for each column
    // whose centre lies in [a, b) along the major axis, the n pixels of
    // the minor axis whose centres lie in [m - n/2, m + n/2), m the line's
    // minor coordinate at the column's centre and n the width rounded to
    // an integer. The inputs are interpolated, over w, by
    // the position of the column's centre along the major axis (the same
    // across a wide line's run, as the peer does; GL's projection of the
    // pixel centre onto the segment differs from it only off the line);
    // flat-shaded lines take b's (`flat`). For the inputs of the derivative
    // mask the quad differences follow from the same rule: along the major
    // axis the difference between the quad's two columns (rows), across it
    // none, as every pixel of a run takes its column's values.
    template <class F>
    static std::uint64_t Line(const Vertex& a, const Vertex& b, float lineWidth, std::int32_t width,
                              std::int32_t height, std::uint32_t inputs, bool flat, Stipple* stipple, F&& fnFragment,
                              std::uint32_t derivativeMask = 0) {
        if (!Reachable(a) || !Reachable(b)) return 0;
        const std::int64_t one = 1 << kSubBits, half = one / 2;
        const std::int64_t Xa = std::llround(double(a.x) * one), Ya = std::llround(double(a.y) * one);
        const std::int64_t Xb = std::llround(double(b.x) * one), Yb = std::llround(double(b.y) * one);
        const std::int64_t DX = Xb - Xa, DY = Yb - Ya;
        if (DX == 0 && DY == 0) return 0;
        const bool xMajor = (DX < 0 ? -DX : DX) >= (DY < 0 ? -DY : DY);
        const long n = std::max(1L, std::lround(std::min(lineWidth > 0 ? lineWidth : 1.0f, kMaxSize)));
        std::uint64_t count = 0;
        Fragment f;
        auto stippled = [stipple] {
            return stipple == nullptr || !stipple->on ||
                   ((stipple->pattern >> ((stipple->counter / std::max(1u, stipple->factor)) & 15)) & 1) != 0;
        };
        // The fragments in order from a to b, with their position along the segment.
        std::vector<std::pair<std::int64_t, std::int64_t>> pixels;
        std::vector<double> along;
        {
            const std::int64_t M0 = xMajor ? Xa : Ya, M1 = xMajor ? Xb : Yb, m0 = xMajor ? Ya : Xa, dM = M1 - M0,
                               dm = xMajor ? DY : DX;
            const int step = dM > 0 ? 1 : -1;
            const std::int64_t majorLimit = xMajor ? width : height, minorLimit = xMajor ? height : width;
            if (n == 1) {
                DiamondExit(M0, M1, m0, dm, [&](std::int64_t c, std::int64_t m, double t) {
                    // A fragment outside the target stays in the list, so
                    // that the stipple still counts it.
                    const bool in = c >= 0 && c < majorLimit && m >= 0 && m < minorLimit;
                    if (!in) m = -1;
                    pixels.push_back(xMajor ? std::pair{c, m} : std::pair{m, c});
                    along.push_back(t);
                });
            }
            // Columns whose centre lies in [M0, M1) (or (M1, M0] going back).
            std::int64_t first = step > 0 ? FloorDiv(M0 - half + one - 1, one) : FloorDiv(M0 - half, one);
            for (std::int64_t c = first; n > 1; c += step) {
                const std::int64_t cc = c * one + half;
                if (step > 0 ? cc >= M1 : cc <= M1) break;
                if (step > 0 ? cc < M0 : cc > M0) continue;
                const double t = double(cc - M0) / double(dM);
                const double mc = double(m0) + t * double(dm);  // the line's minor coordinate at the column centre
                // The n pixels whose centres lie in [mc - n/2, mc + n/2).
                const double lo = mc / double(one) - double(n) / 2.0;
                const std::int64_t firstMinor = static_cast<std::int64_t>(std::ceil(lo - 0.5));
                // Only the run's pixels inside the target are kept; a
                // column with none keeps one outside, so that the stipple
                // still counts it.
                const std::int64_t from = std::max<std::int64_t>(firstMinor, 0),
                                   to = std::min<std::int64_t>(firstMinor + n, minorLimit);
                if (c < 0 || c >= majorLimit || from >= to) {
                    pixels.push_back(xMajor ? std::pair{c, std::int64_t{-1}} : std::pair{std::int64_t{-1}, c});
                    along.push_back(t);
                    continue;
                }
                for (std::int64_t m = from; m < to; ++m) {
                    pixels.push_back(xMajor ? std::pair{c, m} : std::pair{m, c});
                    along.push_back(t);
                }
            }
        }
        const float invWa = 1.0f / a.w, invWb = 1.0f / b.w;
        Plane plane;
        plane.kind = Plane::Kind::Line, plane.v[0] = &a, plane.v[1] = &b, plane.inputs = inputs;
        plane.invW[0] = invWa, plane.invW[1] = invWb, plane.flatFrom = flat ? 1 : -1;
        plane.xMajor = xMajor, plane.majorStart = xMajor ? Xa : Ya, plane.majorExtent = xMajor ? DX : DY;
        f.plane = &plane;
        std::int64_t lastMajor = INT64_MIN;
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            const std::int64_t px = pixels[i].first, py = pixels[i].second;
            const double t = std::clamp(along[i], 0.0, 1.0);
            const std::int64_t major = xMajor ? px : py;
            // The stipple counts fragments along the major axis: a run of
            // a wide line is one fragment of the pattern.
            if (major != lastMajor) {
                if (stipple != nullptr && lastMajor != INT64_MIN) ++stipple->counter;
                lastMajor = major;
            }
            if (!stippled() || px < 0 || py < 0 || px >= width || py >= height) continue;
            f.x = static_cast<std::int32_t>(px), f.y = static_cast<std::int32_t>(py);
            f.z = static_cast<float>((1 - t) * a.z + t * b.z);
            const double qa = (1 - t) * invWa, qb = t * invWb, q = qa + qb;
            for (std::uint32_t k = 0; k < inputs && k < kInputs; ++k)
                for (int ch = 0; ch < 4; ++ch)
                    f.in[k][ch] = flat ? b.in[k][ch] : static_cast<float>((qa * a.in[k][ch] + qb * b.in[k][ch]) / q);
            if (derivativeMask != 0) {
                // The inputs at the centres of the quad's two columns (rows)
                // along the major axis, unclamped past the segment's ends.
                const std::int64_t qc = major & ~std::int64_t{1};
                float* along = xMajor ? &f.ddx[0][0] : &f.ddy[0][0];
                for (std::uint32_t k = 0; k < inputs && k < kInputs; ++k) {
                    if (!((derivativeMask >> k) & 1)) continue;
                    for (int ch = 0; ch < 4; ++ch)
                        along[4 * k + ch] =
                            flat ? 0.0f
                                 : static_cast<float>(plane.LineValue(qc + 1, k, ch) - plane.LineValue(qc, k, ch));
                }
            }
            ++count;
            fnFragment(static_cast<const Fragment&>(f));
        }
        if (stipple != nullptr && !pixels.empty()) ++stipple->counter;
        return count;
    }

private:
    // GL's diamond-exit rule for a segment of width 1, in sub-pixel units
    // along its major axis from M0 to M1 (|m1 - m0| <= |M1 - M0|, m0 the
    // minor coordinate at M0, dm the minor extent): pixel f is drawn when
    // the segment meets its diamond |x - xf| + |y - yf| < 1/2 and the
    // segment's end does not lie in it. Along an x-major line each column
    // holds one diamond the line crosses, the one whose vertical diagonal
    // it passes; the pixel is drawn when the point where the line leaves
    // it lies after the start and not after the end. Calls
    // fnPixel(column, minor pixel, position of the column's centre along
    // the segment) from M0 to M1.
    template <class F>
    static void DiamondExit(std::int64_t M0, std::int64_t M1, std::int64_t m0, std::int64_t dm, F&& fnPixel) {
        const std::int64_t one = 1 << kSubBits, half = one / 2;
        const std::int64_t dM = M1 - M0;
        // Going back, the major axis is mirrored (column c becomes -c - 1),
        // so that the walk runs forwards.
        const bool back = dM < 0;
        const std::int64_t a = back ? -M0 : M0, b = back ? -M1 : M1, D = back ? -dM : dM;
        for (std::int64_t c = FloorDiv(a, one) - 1, last = FloorDiv(b, one) + 1; c <= last; ++c) {
            const std::int64_t cc = c * one + half;
            // The line's minor coordinate at the column's centre, times D,
            // and the row whose diamond it crosses there: a line through
            // the corner two diamonds share takes the lower (left) one.
            const std::int64_t N = m0 * D + (cc - a) * dm;
            const std::int64_t j = -FloorDiv(-N, D * one) - 1;
            const std::int64_t U = N - (j * one + half) * D;  // (y* - yf) x D, in (-half D, half D]
            // The exit lies at cc + min(r1, r2): r1 where the line meets the
            // upper right edge, r2 the lower right; each against the start's
            // and end's distance from the centre along the major axis.
            const std::int64_t n1 = half * D - U, d1 = D + dm, n2 = half * D + U, d2 = D - dm;
            const std::int64_t alpha = a - cc, beta = b - cc;
            // r > x for r = num / den, den >= 0 (den 0: r is unbounded).
            auto above = [](std::int64_t num, std::int64_t den, std::int64_t x) {
                return den == 0 ? true : num > x * den;
            };
            const bool afterStart = above(n1, d1, alpha) && above(n2, d2, alpha);
            const bool notAfterEnd = !above(n1, d1, beta) || !above(n2, d2, beta);
            if (!afterStart || !notAfterEnd) continue;
            const double t = double(cc - a) / double(D);
            fnPixel(back ? -c - 1 : c, j, t);
        }
    }
    static std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
};

}  // namespace tb
