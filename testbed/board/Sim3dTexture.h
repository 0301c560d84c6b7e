// The texture units of the simulated board's 3D path, first part: 2D
// images of 32-bit texels (red, green, blue, alpha bytes, or blue, green,
// red, alpha) in a linear layout of a given row pitch, sampled by GL's
// rules: nearest (the texel holding s x width) or linear (the four texels
// around s x width - 1/2, weighted by the fractions), each coordinate
// wrapped by its mode; for a mipmapped texture, or one whose two filters
// differ, the level of detail
// lambda = log2(rho) plus a bias, clamped to a minimum and a maximum, rho
// the larger of the lengths of the texel-space derivatives along x and
// along y, picks the magnification filter (lambda
// <= c) or the minification filter and its levels (the nearest level, or
// the two around lambda blended by its fraction). The logarithm is taken
// as half that of rho squared, linearly between powers of two: exact where
// rho^2 is a power of two, so at every place the nearest level changes,
// and linear in rho^2 in between, which is the weight of two levels the
// outside GL peer blends by. Texels are c / 255, or the floats a float or
// depth texel holds.
//
// Header-only: the kernel-side test programs build the engine from source.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "testbed/board/DepthCompare.h"
#include "testbed/board/Sim2dEngine.h"
#include "testbed/board/Sim3dTarget.h"

namespace tb {

class Sim3dTexture {
public:
    enum class Wrap { Repeat, Clamp, ClampToEdge, ClampToBorder, MirroredRepeat };
    enum class Filter { Nearest, Linear };
    enum class Order { Rgba, Bgra };
    // 32-bit texels, 4 x 4 blocks of the three block-compressed forms
    // (8 bytes a block for the first, its colour-only or one-bit-alpha
    // reading; 16 for the others, explicit or interpolated alpha first), or
    // texels of four floats (red, green, blue, alpha), read as they stand:
    // neither clamped nor rounded.
    enum class Format { Texel32, Dxt1Rgb, Dxt1Rgba, Dxt3, Dxt5, Float4 };

    struct Image {
        const std::uint8_t* texels = nullptr;
        std::uint32_t width = 0, height = 0, pitch = 0;  // pitch in bytes: of a row of texels, or of blocks
        std::uint32_t depth = 1, slicePitch = 0;         // 3D images: slices of height rows, slicePitch bytes apart
        Order order = Order::Rgba;
        Format format = Format::Texel32;
        // A depth image's texels as depths in [0, 1], a row of width after
        // another, which a comparing sampler compares in place of texels.
        const float* depths = nullptr;
        // An image with a one-texel border keeps it in its memory after its
        // own texels: texel i of [-1, width] at column i, but -1 at column
        // width + 1 (rows likewise); its rows, and those of depths, are
        // width + 2 texels long.
        bool bordered = false;
    };
    struct Sampler {
        Wrap s = Wrap::Repeat, t = Wrap::Repeat, r = Wrap::Repeat;
        Filter filter = Filter::Nearest;
        float border[4] = {0, 0, 0, 0};
        // A comparing sampler reads each texel as 1 where the reference
        // passes the comparison (0 never, 1 less, 2 less or equal, 3 equal,
        // 4 not equal, 5 greater or equal, 6 greater, 7 always; the
        // reference on the left) with the texel's depth, else 0, in red,
        // green and blue, alpha 1; the filter then weighs those results.
        bool compare = false;
        std::uint32_t comparison = 0;
        float reference = 0;
    };
    enum class MinFilter {
        Nearest,
        Linear,
        NearestMipmapNearest,
        LinearMipmapNearest,
        NearestMipmapLinear,
        LinearMipmapLinear
    };
    static constexpr std::uint32_t kMaxLevels = 16;
    struct Texture {
        Image levels[kMaxLevels];
        std::uint32_t levelCount = 1;
        Sampler sampler;  // its filter is the magnification filter
        MinFilter minFilter = MinFilter::Nearest;
        // Added to the level of detail, then the bounds it is clamped to
        // (levels above the first level).
        double lodBias = 0, lodMin = -1000, lodMax = 1000;
        // The sample names its level of detail: lambda's base is 0 and the
        // level is in lodBias, not log2(rho) (an explicit-level sample).
        bool levelGiven = false;
        // Whether the level of detail decides anything: it picks the levels
        // of a mip filter, and between a magnification and a minification
        // filter that differ (GL 2.0 3.8.8), a single image's too.
        bool ChoosesByLevelOfDetail() const {
            const bool minLinear = minFilter == MinFilter::Linear;
            return levelCount > 1 || minFilter >= MinFilter::NearestMipmapNearest ||
                   minLinear != (sampler.filter == Filter::Linear);
        }
    };

    // The sample of a texture at (s, t) whose derivatives in window x and
    // y are (dsdx, dtdx) and (dsdy, dtdy).
    static bool Sample(const Texture& tx, float s, float t, float dsdx, float dtdx, float dsdy, float dtdy,
                       float out[4]) {
        const Image& base = tx.levels[0];
        if (base.texels == nullptr || base.width == 0 || base.height == 0) return false;
        const double W = base.width, H = base.height;
        const double rx = std::hypot(double(dsdx) * W, double(dtdx) * H),
                     ry = std::hypot(double(dsdy) * W, double(dtdy) * H);
        return Filtered(tx, std::max(rx, ry), out, [&](std::uint32_t l, const Sampler& sm, float* o) {
            return Sample(tx.levels[l], sm, s, t, o);
        });
    }

    // The sample of a mipmapped volume (tx.levels[l] each level's slices) at
    // (s, t, r), whose derivatives along window x and y are d[0] to d[2] and
    // d[3] to d[5]: rho the larger of the lengths of the texel-space
    // derivative vectors of the three coordinates.
    static bool SampleVolume(const Texture& tx, float s, float t, float r, const float d[6], float out[4]) {
        const Image& base = tx.levels[0];
        if (base.texels == nullptr || base.width == 0 || base.height == 0 || base.depth == 0) return false;
        const double W = base.width, H = base.height, D = base.depth;
        const double rx = std::sqrt(Square(d[0] * W) + Square(d[1] * H) + Square(d[2] * D)),
                     ry = std::sqrt(Square(d[3] * W) + Square(d[4] * H) + Square(d[5] * D));
        return Filtered(tx, std::max(rx, ry), out, [&](std::uint32_t l, const Sampler& sm, float* o) {
            return Sample3d(tx.levels[l], sm, s, t, r, o);
        });
    }

    // The sample of a mipmapped cube map (faces[l] level l's six faces) in
    // direction c, whose derivatives along window x and y are dx and dy: the
    // face of the major axis, and on it the level of detail of the face's s
    // and t, (sc / |ma| + 1) / 2 and (tc / |ma| + 1) / 2, differentiated by
    // the quotient rule, over the face's size.
    static bool SampleCube(const Texture& tx, const Image (*faces)[6], const float c[3], const float dx[3],
                           const float dy[3], float out[4]) {
        const float ax = std::fabs(c[0]), ay = std::fabs(c[1]), az = std::fabs(c[2]);
        // The face and, for its s, t and major axis, the component and sign.
        int face, is, it, im;
        float ss, st;
        if (ax >= ay && ax >= az) {
            face = c[0] >= 0 ? 0 : 1, im = 0, is = 2, ss = c[0] >= 0 ? -1.0f : 1.0f, it = 1, st = -1;
        } else if (ay >= az) {
            face = c[1] >= 0 ? 2 : 3, im = 1, is = 0, ss = 1, it = 2, st = c[1] >= 0 ? 1.0f : -1.0f;
        } else {
            face = c[2] >= 0 ? 4 : 5, im = 2, is = 0, ss = c[2] >= 0 ? 1.0f : -1.0f, it = 1, st = -1;
        }
        const Image& base = faces[0][face];
        if (base.texels == nullptr || base.width == 0 || base.height == 0) return false;
        const double ma = std::fabs(double(c[im])), sgn = c[im] >= 0 ? 1.0 : -1.0;
        // A direction of no length reads the centre of the face, magnified.
        if (ma == 0) return Sample(base, tx.sampler, 0.5f, 0.5f, out);
        if (!(ma > 0)) return false;
        const double sc = ss * c[is], tc = st * c[it];
        const auto along = [&](const float* d) {
            const double dma = sgn * d[im], dsc = ss * d[is], dtc = st * d[it];
            return std::hypot((dsc * ma - sc * dma) / (2 * ma * ma) * base.width,
                              (dtc * ma - tc * dma) / (2 * ma * ma) * base.height);
        };
        const float s = float((sc / ma + 1) / 2), t = float((tc / ma + 1) / 2);
        return Filtered(tx, std::max(along(dx), along(dy)), out, [&](std::uint32_t l, const Sampler& sm, float* o) {
            return Sample(faces[l][face], sm, s, t, o);
        });
    }

    // The filtered sample of a texture whose scale factor is rho: `at`
    // samples level l with a sampler's filter.
    template <class At>
    static bool Filtered(const Texture& tx, double rho, float out[4], const At& at) {
        // GL's lambda: log2(rho) plus the bias, clamped to the minimum and
        // the maximum level of detail.
        const double lambda = std::min(std::max((tx.levelGiven ? 0.0
                                                 : rho > 0     ? 0.5 * PiecewiseLog2(rho * rho)
                                                               : -1000.0) +
                                                    tx.lodBias,
                                                tx.lodMin),
                                       tx.lodMax);
        const bool magLinear = tx.sampler.filter == Filter::Linear;
        const double c = magLinear && (tx.minFilter == MinFilter::NearestMipmapNearest ||
                                       tx.minFilter == MinFilter::NearestMipmapLinear)
                             ? 0.5
                             : 0.0;
        Sampler sm = tx.sampler;
        if (lambda <= c) return at(0, sm, out);
        const std::uint32_t q = tx.levelCount > 0 ? tx.levelCount - 1 : 0;
        switch (tx.minFilter) {
        case MinFilter::Nearest:
        case MinFilter::Linear:
            sm.filter = tx.minFilter == MinFilter::Linear ? Filter::Linear : Filter::Nearest;
            return at(0, sm, out);
        case MinFilter::NearestMipmapNearest:
        case MinFilter::LinearMipmapNearest: {
            sm.filter = tx.minFilter == MinFilter::LinearMipmapNearest ? Filter::Linear : Filter::Nearest;
            const double d = lambda <= 0.5 ? 0 : std::ceil(lambda + 0.5) - 1;
            return at(std::min<std::uint32_t>(q, static_cast<std::uint32_t>(d)), sm, out);
        }
        case MinFilter::NearestMipmapLinear:
        case MinFilter::LinearMipmapLinear: {
            sm.filter = tx.minFilter == MinFilter::LinearMipmapLinear ? Filter::Linear : Filter::Nearest;
            if (lambda >= q) return at(q, sm, out);
            const std::uint32_t d1 = static_cast<std::uint32_t>(std::floor(lambda)), d2 = d1 + 1;
            const float f = static_cast<float>(lambda - std::floor(lambda));
            float a[4], b[4];
            if (!at(d1, sm, a) || !at(d2, sm, b)) return false;
            for (int k = 0; k < 4; ++k) out[k] = (1 - f) * a[k] + f * b[k];
            return true;
        }
        }
        return false;
    }

    // The sample of a 3D image at (s, t, r): nearest, or linear over the
    // eight texels around (s w - 1/2, t h - 1/2, r d - 1/2), r wrapped by
    // its own mode.
    static bool Sample3d(const Image& im, const Sampler& sm, float s, float t, float r, float out[4]) {
        if (im.texels == nullptr || im.width == 0 || im.height == 0 || im.depth == 0) return false;
        Image slice = im;
        slice.depth = 1;
        auto at = [&](long k) {
            slice.texels = im.texels + std::size_t(k) * im.slicePitch;
            return slice;
        };
        if (sm.filter == Filter::Nearest) {
            const long k = Index(std::floor(double(Coordinate(r, sm.r, im.depth)) * im.depth), im.depth, sm.r, true);
            if (k < 0 || k >= long(im.depth)) {
                for (int c = 0; c < 4; ++c) out[c] = sm.border[c];
                return true;
            }
            return Sample(at(k), sm, s, t, out);
        }
        const double w = double(Coordinate(r, sm.r, im.depth)) * im.depth - 0.5;
        const double fw = std::floor(w), g = w - fw;
        const long k0 = Index(fw, im.depth, sm.r), k1 = Index(fw + 1, im.depth, sm.r);
        float a[4], b[4];
        for (int n = 0; n < 2; ++n) {
            const long k = n == 0 ? k0 : k1;
            float* o = n == 0 ? a : b;
            if (k < 0 || k >= long(im.depth)) {
                for (int c = 0; c < 4; ++c) o[c] = sm.border[c];
            } else {
                Sample(at(k), sm, s, t, o);
            }
        }
        for (int c = 0; c < 4; ++c) out[c] = static_cast<float>((1 - g) * a[c] + g * b[c]);
        return true;
    }

    // The sample of a cube map (faces +x, -x, +y, -y, +z, -z) in direction
    // (rx, ry, rz): the face of the major axis (x before y before z where
    // two are equal), and on it s = (sc / |ma| + 1) / 2, t = (tc / |ma| +
    // 1) / 2 by GL's table of the faces' sc and tc; a direction of no
    // length reads the centre of the first face its ties give.
    static bool SampleCube(const Image faces[6], const Sampler& sm, float rx, float ry, float rz, float out[4]) {
        const float ax = std::fabs(rx), ay = std::fabs(ry), az = std::fabs(rz);
        int face;
        float sc, tc, ma;
        if (ax >= ay && ax >= az) {
            face = rx >= 0 ? 0 : 1, ma = ax, sc = rx >= 0 ? -rz : rz, tc = -ry;
        } else if (ay >= az) {
            face = ry >= 0 ? 2 : 3, ma = ay, sc = rx, tc = ry >= 0 ? rz : -rz;
        } else {
            face = rz >= 0 ? 4 : 5, ma = az, sc = rz >= 0 ? rx : -rx, tc = -ry;
        }
        // A direction of no length: the unit takes the largest float for
        // the reciprocal of the major axis, so the face's centre is read.
        if (ma == 0) return Sample(faces[face], sm, 0.5f, 0.5f, out);
        if (!(ma > 0)) return false;
        return Sample(faces[face], sm, (sc / ma + 1) / 2, (tc / ma + 1) / 2, out);
    }

    // Texel (i, j) of a block-compressed image, as Block decodes it.
    static void BlockTexel(const Image& im, std::uint32_t i, std::uint32_t j, float out[4]) { Block(im, i, j, out); }

    // The sample of one image at (s, t); false when the image has no texels.
    static bool Sample(const Image& im, const Sampler& sm, float s, float t, float out[4]) {
        if (im.texels == nullptr || im.width == 0 || im.height == 0) return false;
        if (sm.filter == Filter::Nearest) {
            const long i = Index(std::floor(double(Coordinate(s, sm.s, im.width)) * im.width), im.width, sm.s, true);
            const long j = Index(std::floor(double(Coordinate(t, sm.t, im.height)) * im.height), im.height, sm.t, true);
            Texel(im, sm, i, j, out);
            return true;
        }
        const double u = double(Coordinate(s, sm.s, im.width)) * im.width - 0.5;
        const double v = double(Coordinate(t, sm.t, im.height)) * im.height - 0.5;
        const double fu = std::floor(u), fv = std::floor(v);
        const double a = u - fu, b = v - fv;
        const long i0 = Index(fu, im.width, sm.s), i1 = Index(fu + 1, im.width, sm.s);
        const long j0 = Index(fv, im.height, sm.t), j1 = Index(fv + 1, im.height, sm.t);
        float t00[4], t10[4], t01[4], t11[4];
        Texel(im, sm, i0, j0, t00), Texel(im, sm, i1, j0, t10), Texel(im, sm, i0, j1, t01), Texel(im, sm, i1, j1, t11);
        for (int c = 0; c < 4; ++c)
            out[c] = static_cast<float>((1 - a) * (1 - b) * t00[c] + a * (1 - b) * t10[c] + (1 - a) * b * t01[c] +
                                        a * b * t11[c]);
        return true;
    }

private:
    static double Square(double v) { return v * v; }
    // log2(v) exact at powers of two and linear between them.
    static double PiecewiseLog2(double v) {
        int e = 0;
        const double m = std::frexp(v, &e);  // v = m 2^e, m in [1/2, 1)
        return (e - 1) + (2 * m - 1);
    }
    // The coordinate as the wrap mode clamps it before it is scaled.
    static float Coordinate(float s, Wrap w, std::uint32_t n) {
        if (s != s) s = 0;
        switch (w) {
        case Wrap::Clamp: return s < 0 ? 0 : s > 1 ? 1 : s;
        case Wrap::ClampToEdge: {
            const float lo = 0.5f / float(n), hi = 1 - lo;
            return s < lo ? lo : s > hi ? hi : s;
        }
        case Wrap::ClampToBorder: {
            const float lo = -0.5f / float(n), hi = 1 - lo;
            return s < lo ? lo : s > hi ? hi : s;
        }
        default: return s;
        }
    }
    // A texel index: repeated and mirrored modes fold it into [0, n);
    // the clamping modes leave an index outside, which reads the border,
    // except that nearest sampling of GL_CLAMP takes the last texel at
    // s = 1 (`nearest`).
    static long Index(double i, std::uint32_t n, Wrap w, bool nearest = false) {
        const long k = static_cast<long>(i), N = static_cast<long>(n);
        switch (w) {
        case Wrap::Repeat: return ((k % N) + N) % N;
        case Wrap::MirroredRepeat: {
            const long m = ((k % (2 * N)) + 2 * N) % (2 * N);
            return m < N ? m : 2 * N - 1 - m;
        }
        case Wrap::ClampToEdge: return k < 0 ? 0 : k >= N ? N - 1 : k;
        case Wrap::Clamp: return nearest && k >= N ? N - 1 : k;
        default: return k;  // GL_CLAMP and clamp to border: outside is the border
        }
    }
    static void Texel(const Image& im, const Sampler& sm, long i, long j, float out[4]) {
        const long b = im.bordered ? 1 : 0;
        if (i < -b || j < -b || i >= long(im.width) + b || j >= long(im.height) + b) {
            // A comparing sampler compares the border's depth (its first
            // component) as it compares a texel's.
            if (sm.compare && im.depths != nullptr) {
                DepthCompare::Texel(sm.comparison, sm.reference, sm.border[0], out);
                return;
            }
            for (int c = 0; c < 4; ++c) out[c] = sm.border[c];
            return;
        }
        if (b != 0) {
            if (i < 0) i = long(im.width) + 1;
            if (j < 0) j = long(im.height) + 1;
        }
        if (sm.compare && im.depths != nullptr) {
            DepthCompare::Texel(sm.comparison, sm.reference,
                                im.depths[std::size_t(j) * (im.width + 2 * b) + std::size_t(i)], out);
            return;
        }
        if (im.format == Format::Float4) {
            std::memcpy(out, im.texels + std::size_t(j) * im.pitch + std::size_t(i) * 16, 16);
            return;
        }
        if (im.format != Format::Texel32) {
            Block(im, static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(j), out);
            return;
        }
        const std::uint8_t* p = im.texels + std::size_t(j) * im.pitch + std::size_t(i) * 4;
        static constexpr int kRgba[4] = {0, 1, 2, 3}, kBgra[4] = {2, 1, 0, 3};
        const int* at = im.order == Order::Rgba ? kRgba : kBgra;
        for (int c = 0; c < 4; ++c) out[c] = p[at[c]] / 255.0f;
    }

    // Texel (i, j) of a block-compressed image. The colour block holds two
    // 5:6:5 end points (each field widened by repeating its top bits) and
    // two bits a texel choosing an end point or a third between them
    // (2/3 c0 + 1/3 c1, 1/3 c0 + 2/3 c1); in the first form, when c0 <= c1
    // as numbers, the half-way colour and transparent black (opaque in the
    // colour-only reading) instead. Alpha: four bits a texel (widened), or
    // two end points and three bits a texel choosing them or one of six
    // (a0 > a1) or four steps between them, 0 and 255. The mixtures are
    // truncated to integers, as the outside GL peer decodes them.
    static void Block(const Image& im, std::uint32_t i, std::uint32_t j, float out[4]) {
        const bool alphaFirst = im.format == Format::Dxt3 || im.format == Format::Dxt5;
        const std::uint8_t* b = im.texels + std::size_t(j / 4) * im.pitch + std::size_t(i / 4) * (alphaFirst ? 16 : 8);
        const std::uint32_t k = (j % 4) * 4 + (i % 4);
        const std::uint8_t* c = alphaFirst ? b + 8 : b;
        const std::uint32_t c0 = c[0] | c[1] << 8, c1 = c[2] | c[3] << 8;
        const std::uint32_t bits = c[4] | c[5] << 8 | c[6] << 16 | std::uint32_t(c[7]) << 24;
        const std::uint32_t code = (bits >> (2 * k)) & 3;
        auto widen = [](std::uint32_t v, int n) { return n == 5 ? (v << 3) | (v >> 2) : (v << 2) | (v >> 4); };
        const std::uint32_t e0[3] = {widen(c0 >> 11, 5), widen((c0 >> 5) & 63, 6), widen(c0 & 31, 5)};
        const std::uint32_t e1[3] = {widen(c1 >> 11, 5), widen((c1 >> 5) & 63, 6), widen(c1 & 31, 5)};
        const bool four = alphaFirst || c0 > c1;
        std::uint32_t rgb[3], alpha = 255;
        for (int ch = 0; ch < 3; ++ch) {
            switch (code) {
            case 0: rgb[ch] = e0[ch]; break;
            case 1: rgb[ch] = e1[ch]; break;
            case 2: rgb[ch] = four ? (2 * e0[ch] + e1[ch]) / 3 : (e0[ch] + e1[ch]) / 2; break;
            default: rgb[ch] = four ? (e0[ch] + 2 * e1[ch]) / 3 : 0; break;
            }
        }
        if (!four && code == 3 && im.format == Format::Dxt1Rgba) alpha = 0;
        if (im.format == Format::Dxt3) {
            const std::uint32_t a4 = (b[k / 2] >> (4 * (k % 2))) & 15;
            alpha = a4 << 4 | a4;
        } else if (im.format == Format::Dxt5) {
            const std::uint32_t a0 = b[0], a1 = b[1];
            std::uint64_t abits = 0;
            for (int n = 0; n < 6; ++n) abits |= std::uint64_t(b[2 + n]) << (8 * n);
            const std::uint32_t ac = static_cast<std::uint32_t>((abits >> (3 * k)) & 7);
            if (ac == 0)
                alpha = a0;
            else if (ac == 1)
                alpha = a1;
            else if (a0 > a1)
                alpha = (a0 * (8 - ac) + a1 * (ac - 1)) / 7;
            else if (ac < 6)
                alpha = (a0 * (6 - ac) + a1 * (ac - 1)) / 5;
            else
                alpha = ac == 6 ? 0 : 255;
        }
        for (int ch = 0; ch < 3; ++ch) out[ch] = rgb[ch] / 255.0f;
        out[3] = alpha / 255.0f;
    }
};

// The texture units of the pixel pass as their registers give them. Unit u's
// control word is register 0x70 + u; registers 0x78 to 0x87 load the unit
// register 0xF0 selects: its bits 13-14, or, with its bit 31 set (no unit
// switching), the unit whose 0x70 + u (or auxiliary 0x74 + u) was written
// last. A unit's registers:
//   - 0x70 + u: bits 0-2 the coordinate source, bit 3 the coordinate mode
//     (0: the interpolated input at place u + `source` of the program's
//     input table, the coordinates of the program's sample u; 1: values
//     an earlier program of the set computed, which the auxiliary unit
//     of register 0x70 + `source` (4 to 7: 0x74 to 0x77) reads from the
//     set's link buffer, Sim3dLinkUnit), bits 8-11
//     the texture kind (0: the unit samples nothing; 1, and 3 for an
//     RGB-like texture: a two-dimensional sample at the coordinates as they
//     are; 5, and 7 for an RGB-like texture: a projected two-dimensional
//     sample, at s / q and t / q, q the coordinates' last component; 2 and
//     6: kinds 1 and 5 compared, which come with bit 20, as 3 and 7 may;
//     13, and 15 for an RGB-like texture: a biased sample at the
//     coordinates as they are, its level of detail biased by the
//     coordinates' fourth component w on top of 0x7D's bias, before the
//     clamp; 14: kind 13 compared, which comes with bit 20, as 15 may; the
//     kinds of an explicit level and of gradients, 8 to 12, the board does
//     not sample),
//     bits 16-19 the coordinate components the program declared (x to w; 0
//     when it declared none), bit 20 the comparison: each texel of a depth format reads 1 where r (r / q
//     projected), clamped to [0, 1], passes the comparison against its
//     depth, else 0, in red, green and blue (alpha 1), before filtering.
//   - 0x78 the texture's board address, 0x79 its location word (width in
//     bits 0-15, layout in bits 16-18, image kind in bits 19-20: 0 plain,
//     1 a cube map of six faces +x, -x, +y, -y, +z, -z, 2 a volume, 3 a
//     one-dimensional image of one row, tiled folded into rows; bit 22
//     a texture with a border; format in bits 25-31, as a colour target's)
//     and 0x7A its height in bits 0-15 and a volume's depth in bits 16-27,
//     the images addressed as the 2D engine addresses its surfaces, except
//     that a linear image's rows lie its width rounded up to 8 texels apart
//     (32 for the block-compressed formats 16, 21 and 23; a colour target's
//     width field is its pitch). A cube map samples the face of the
//     direction (s, t, r), a volume the slices around r.
//   - 0x7C the filters and address modes: bits 0-2 the magnification
//     filter, 3-6 the minification filter (0 nearest, 2 linear), 7-8 the
//     mipmap filter (0 none), 13-14 anisotropy, 15 the border mode, 16-18
//     the comparison (0 never, 1 less, 2 less or equal, 3 equal, 4 not
//     equal, 5 greater or equal, 6 greater, 7 always), 22-24, 25-27 and 28-30 the address modes of s, t and
//     r (0 repeat, 1 clamp to the edge, 4 mirrored repeat, 6 clamp into the
//     border's half texel, 7 clamp to the border).
//   - 0x7D the level of detail: a signed bias in bits 0-9, the minimum in
//     bits 10-18 and the maximum in bits 19-27, in 1/32 levels (0x1FF << 19
//     when none applies), each fragment's lambda biased and clamped by them;
//     the maximum also bounds the levels a mip filter reads, with the count
//     of levels below the image in bits 28-31 of 0x7A. 0x80,
//     0x81, 0x7E and 0x7F the border colour's red, green, blue and alpha,
//     0x82-0x85 a stage matrix, 0x87 the format conversion (bits 0-1) and
//     the fill of channels the format lacks (bit 2).
// The float formats 60 (four halves), 52 (four floats) and 117 (one float of
// red; green, blue and alpha read 1) are read as their numbers and filtered
// as floats, unclamped, as is their border (halves in the border registers'
// low 16 bits, or a float's high 16 bits). The depth
// formats 92, 125 and 124 are read as floats too, the depth at its 16, 24
// or 32 bits, not rounded to a byte. Their
// tiled levels lie by the allocation's rule for 64- and 128-bit elements,
// the 128-bit ones in large tiles at every size, packed levels too.
// A unit's sample reaches the pixel program in general registers 4u and
// 4u + 2, all four channels in each, before its words run. Whatever the
// board does not sample refuses the pass with the register and its value
// named: comparisons of colour formats, cube maps and volumes, anisotropy,
// conversions, other kinds and formats, mipmapped linear cube maps and
// volumes and block-compressed volumes.
class Sim3dTextureUnits {
public:
    static constexpr std::uint32_t kUnits = 4;
    struct Unit {
        std::uint32_t control = 0;
        std::uint32_t reg[16] = {};  // 0x78 to 0x87
        bool set[16] = {};
        bool controlSet = false;
        std::uint32_t Reg(std::uint32_t r) const { return reg[r - 0x78]; }
        bool Written(std::uint32_t r) const { return set[r - 0x78]; }
        std::uint32_t Kind() const { return (control >> 8) & 15; }
        bool Samples() const { return controlSet && Kind() != 0; }
        bool Projected() const { return Kind() == 5 || Kind() == 6 || Kind() == 7; }
        // Kinds 13 to 15 add w to the level of detail.
        bool Biased() const { return Kind() >= 13 && Kind() <= 15; }
        // Kinds 9 to 11 sample at the level of detail w gives (9, and 11
        // for an RGB-like texture; 10 is kind 9 compared).
        bool ExplicitLevel() const { return Kind() >= 9 && Kind() <= 11; }
        // Bit 20 compares r with the depth of each texel: in kinds 2 and 6
        // (kinds 1 and 5 that read r for it) and in kinds 3 and 7.
        bool Compares() const { return ((control >> 20) & 1) != 0; }
    };

    void Observe(std::uint8_t reg, std::uint32_t value) {
        if (reg >= 0x70 && reg <= 0x77) {
            last_ = reg - 0x70;  // 4 to 7: an auxiliary unit
            if (reg <= 0x73) units_[reg - 0x70].control = value, units_[reg - 0x70].controlSet = true;
            return;
        }
        if (reg == 0xF0) {
            select_ = value;
            return;
        }
        if (reg < 0x78 || reg > 0x87) return;
        const std::uint32_t u = (select_ >> 31) != 0 ? last_ : (select_ >> 13) & 3;
        if (u >= kUnits) return;  // an auxiliary unit's surface
        units_[u].reg[reg - 0x78] = value;
        units_[u].set[reg - 0x78] = true;
    }
    const Unit& At(std::uint32_t u) const { return units_[u]; }

    // A unit's texture as the pass samples it: its texels copied out of
    // board memory (so tiled images are read through their layout once),
    // its filters and wrap modes.
    struct Bound {
        std::vector<std::uint8_t> texels;
        Sim3dTexture::Texture texture;
        std::uint32_t source = 0;
        bool computed = false;   // coordinate mode 1: the auxiliary unit `source` gives the coordinates
        bool projected = false;  // s and t are divided by q
        bool biased = false;     // w is added to the level of detail
        bool explicitLevel = false;  // w is the level of detail (plus the unit's bias)
        // A vertex's sample: no derivatives, so a sample that names no
        // level takes lambda's base as 0 (the unit's bias and clamp still
        // apply), as an explicit level of 0 would.
        bool atBaseLevel = false;
        // 0 a plain image, 1 a cube map (faces[l] level l's faces), 2 a volume
        // (texture.levels[l] each level's slices)
        std::uint32_t kind = 0;
        Sim3dTexture::Image faces[Sim3dTexture::kMaxLevels][6];
        std::vector<float> depths;  // a compared depth image's depths, a texel's at its texel's index
    };

    // The sampler of unit u; false with the reason when the board cannot
    // sample it as the registers say.
    bool Bind(std::uint32_t u, std::uint32_t memConfig,
              const std::function<std::uint8_t*(std::uint32_t, std::uint32_t)>& memory, Bound* out,
              std::string* why) const {
        char b[200];
        const Unit& t = units_[u];
        const auto refuse = [&](const char* what, std::uint32_t reg, std::uint32_t value) {
            std::snprintf(b, sizeof b, "texture unit %u: %s (register 0x%02X holds 0x%08X)", u, what, reg, value);
            *why = b;
            return false;
        };
        // Bit 20 compares. Kinds 2, 6, 10 and 14 are kinds 1, 5, 9 and 13
        // that read r for the comparison: they come with bit 20, and kinds 1,
        // 5, 9 and 13 never do; kinds 3, 7, 11 and 15 compare with it or
        // sample without. The gradient kinds 8 and 12 are not sampled.
        const bool compared = t.Compares();
        const std::uint32_t k = t.Kind();
        if (k == 0 || k == 4 || k == 8 || k == 12)
            return refuse("a texture kind the board does not sample", 0x70 + u, t.control);
        if ((k == 1 || k == 5 || k == 9 || k == 13)    ? compared
            : (k == 2 || k == 6 || k == 10 || k == 14) ? !compared
                                                       : false)
            return refuse("a comparison bit and a texture kind that do not go together", 0x70 + u, t.control);
        // Computed coordinates come from an auxiliary unit: a source of 4
        // to 7 (0x74 to 0x77).
        if ((t.control & 8) != 0 && (t.control & 7) < 4)
            return refuse("computed coordinates whose source names no auxiliary unit", 0x70 + u, t.control);
        if ((t.control & 0xFFE0F0F0u) != 0) return refuse("control bits the board does not model", 0x70 + u, t.control);
        // Bits 16-19 name the coordinate components the program declared
        // for the sample (x to w). A two-dimensional sample reads s and t: a
        // mask that leaves either out would read components never declared.
        // A program that declares no mask samples the input as it stands.
        const std::uint32_t components = (t.control >> 16) & 15;
        if (components != 0 && (components & 3) != 3)
            return refuse("coordinates without the s and t the sample reads", 0x70 + u, t.control);
        // A projected sample divides by q, the fourth component: a program
        // that declares components without it gives the unit no divisor.
        if (t.Projected() && components != 0 && (components & 8) == 0)
            return refuse("a projected sample without the q it divides by", 0x70 + u, t.control);
        // A biased sample takes its bias from w, the fourth component.
        if (t.Biased() && components != 0 && (components & 8) == 0)
            return refuse("a biased sample without the w its bias is", 0x70 + u, t.control);
        // An explicit-level sample takes its level from w.
        if (t.ExplicitLevel() && components != 0 && (components & 8) == 0)
            return refuse("an explicit-level sample without the w its level is", 0x70 + u, t.control);
        if (compared && components != 0 && (components & 4) == 0)
            return refuse("a comparison without the r it compares", 0x70 + u, t.control);
        for (std::uint32_t r : {0x78u, 0x79u, 0x7Au, 0x7Cu})
            if (!t.Written(r)) return refuse("a sampler register never written", r, 0);
        const std::uint32_t c = t.Reg(0x7C);
        const std::uint32_t mag = c & 7, mip = (c >> 7) & 3;
        std::uint32_t min = (c >> 3) & 15;
        if ((mag != 0 && mag != 2) || (min != 0 && min != 2))
            return refuse("a filter other than nearest and linear", 0x7C, c);
        if (mip == 3) return refuse("a mip filter other than nearest and linear", 0x7C, c);
        // The level-of-detail clamp (0x7D: bias in bits 0-9, a signed
        // number, minimum in 10-18, maximum in 19-27, in 1/32 levels of the
        // image the unit addresses). The levels below it are counted in
        // bits 28-31 of the height word (0x7A); a mip filter reads them up
        // to the level the maximum reaches. Each fragment's level of detail
        // is biased and clamped by the three fields, with a mip filter or
        // without: it also chooses between two different magnification and
        // minification filters of a single image.
        const std::uint32_t lod = t.Written(0x7D) ? t.Reg(0x7D) : 0x1FFu << 19;
        const std::uint32_t lodMax = (lod >> 19) & 0x1FF, lodMin = (lod >> 10) & 0x1FF;
        const std::int32_t lodBias = std::int32_t(lod << 22) >> 22;
        std::uint32_t levels = 1;
        if (mip != 0) levels = 1 + std::min((t.Reg(0x7A) >> 28) & 15, (lodMax + 31) / 32);
        if ((lod & 0xF0000000u) != 0) return refuse("level-of-detail bits the board does not model", 0x7D, lod);
        if ((c & (3u << 13)) != 0 || (c & (3u << 19)) != 0) return refuse("anisotropy", 0x7C, c);
        if (!compared && (c & (7u << 16)) != 0) return refuse("a comparison function without a comparison", 0x7C, c);
        // 0x87 bits 0-1 a format conversion; bit 2 fills the channels the
        // texel format lacks, which the four-channel formats read here do
        // not.
        if (t.Written(0x87) && (t.Reg(0x87) & ~4u) != 0) return refuse("a format conversion", 0x87, t.Reg(0x87));
        Sim3dTexture::Sampler sm;
        sm.filter = mag == 2 ? Sim3dTexture::Filter::Linear : Sim3dTexture::Filter::Nearest;
        sm.compare = compared;
        sm.comparison = (c >> 16) & 7;
        Sim3dTexture::Wrap* wraps[3] = {&sm.s, &sm.t, &sm.r};
        for (std::uint32_t k = 0; k < 3; ++k) {
            const std::uint32_t code = (c >> (22 + 3 * k)) & 7;
            switch (code) {
            case 0: *wraps[k] = Sim3dTexture::Wrap::Repeat; break;
            case 1: *wraps[k] = Sim3dTexture::Wrap::ClampToEdge; break;
            case 4: *wraps[k] = Sim3dTexture::Wrap::MirroredRepeat; break;
            case 6: *wraps[k] = Sim3dTexture::Wrap::Clamp; break;
            case 7: *wraps[k] = Sim3dTexture::Wrap::ClampToBorder; break;
            default: return refuse("an address mode the board does not model", 0x7C, c);
            }
        }
        const std::uint32_t w1 = t.Reg(0x79), w2 = t.Reg(0x7A);
        const Sim2dEngine::Surface s = Sim2dEngine::Surface::From(t.Reg(0x78), w1, w2);
        const TexelFormat* f = nullptr;
        for (const TexelFormat& k : kTexelFormats)
            if (k.code == s.format) f = &k;
        const BlockFormat* bf = nullptr;
        for (const BlockFormat& k : kBlockFormats)
            if (k.code == s.format) bf = &k;
        const FloatFormat* ff = nullptr;
        for (const FloatFormat& k : kFloatFormats)
            if (k.code == s.format) ff = &k;
        // The bytes of a texel in memory, and of one as the pass keeps it:
        // four bytes, or four floats for the float formats and the depth
        // formats, whose depth the units read at its own precision.
        const std::uint32_t texelBytes = f != nullptr ? f->bytes : ff != nullptr ? ff->bytes : 0;
        const bool keptFloats = ff != nullptr || (f != nullptr && HoldsDepth(*f));
        const std::uint32_t keptBytes = keptFloats ? 16 : 4;
        if (compared && (f == nullptr || !HoldsDepth(*f)))
            return refuse("a comparison of a texel format that holds no depth", 0x79, w1);
        if (f == nullptr && bf == nullptr && ff == nullptr) {
            std::snprintf(b, sizeof b,
                          "texture unit %u: texel format %u, which the board does not read (the image at 0x%08X, "
                          "0x79 0x%08X, 0x7A 0x%08X)",
                          u, s.format, t.Reg(0x78), w1, w2);
            *why = b;
            return false;
        }
        const std::uint32_t width = s.widthField, height = s.height;
        if (width == 0 || height == 0 || width > 8192 || height > 8192)
            return refuse("an image of no texels or past 8192", 0x7A, w2);
        // The image's kind (0x79 bits 19-20): a plain image, a cube map of
        // six faces, or a volume of 0x7A's depth (bits 16-27) in slices.
        // Each face of a cube, and each slice of a linear volume, is an
        // image of its own, one after another as the allocation lays them
        // out (each the size its layout gives it); a tiled volume's slices
        // interleave in one image, as the 2D engine addresses them.
        // Kind 3 is a one-dimensional image of one row and one level, which
        // the allocation gives to single-level images of height 1. Linear,
        // its texels lie one after another; tiled, its row lies folded into
        // rows of the tile pitch of its element size (texel i at (i mod p,
        // i / p)), as the 2D engine's and the CPU's views of it address it.
        const std::uint32_t w1Kind = (w1 >> 19) & 3, depth = std::max((w2 >> 16) & 0xFFFu, 1u);
        const bool oneRow = w1Kind == 3;
        const std::uint32_t kind = oneRow ? 0 : w1Kind;
        if (oneRow && height != 1) return refuse("a one-dimensional image of more than one row", 0x7A, w2);
        if (compared && w1Kind != 0 && !oneRow)
            return refuse("a comparison of a cube map or a volume is not modelled", 0x79, w1);
        if (oneRow && (levels > 1 || ((w2 >> 28) & 15) != 0))
            return refuse("a one-dimensional image of more than one level", 0x7A, w2);
        const std::uint32_t foldPitch = Sim2dEngine::TilePitch(s.bpp, memConfig & 3);
        if (kind == 2 && depth > 2048) return refuse("a volume past 2048 slices", 0x7A, w2);
        const std::uint32_t images = kind == 1 ? 6 : kind == 2 ? depth : 1;
        // A mipmapped cube map or volume: its levels read one by one, each
        // face or slice of a level as the layout rule below places it.
        const bool mipKinds = kind != 0 && levels > 1;
        if (mipKinds && s.mode == 0)
            return refuse("mipmapped sampling of a linear cube map or volume is not modelled", 0x79, w1);
        if (kind == 1 && t.Projected())
            return refuse("a projected sample of a cube map is not modelled", 0x70 + u, t.control);
        if (kind != 0 && components != 0 && (components & 7) != 7)
            return refuse("coordinates without the r a cube map or a volume reads", 0x70 + u, t.control);
        if (bf != nullptr && (kind == 2 || oneRow))
            return refuse("a block-compressed volume or one-dimensional image is not modelled", 0x79, w1);
        // Bit 22 of the location word marks a guarded texture, one with a
        // border: its memory holds (width + 2) x (height + 2) texels, the
        // image's own first in every row and column and the two border
        // texels after them (the far border, then the near one), so its rows
        // lie as those of an image two texels wider and taller. The clamping
        // modes read the border texels where the image ends.
        const bool guarded = ((w1 >> 22) & 1) != 0;
        if (guarded && (s.mode == 0 || levels > 1 || kind != 0 || bf != nullptr || oneRow))
            return refuse("a guarded texture other than one tiled two-dimensional level", 0x79, w1);
        const std::uint32_t g = guarded ? 2 : 0;
        // A linear image's location names its width, not its pitch: its
        // rows lie the width rounded up to 8 texels apart (32 for the block
        // formats), as its memory is laid out. (A tiled layout derives its
        // pitch from the width too.)
        // The levels follow the allocation's layout rule. Linear: each
        // level after the one before, whose bytes are its rows (its width
        // rounded up to 8 texels) times its height, rounded up to 128.
        // Tiled: each level over 16 texels wide or tall in tiles of its own
        // after the one before (TiledLevelBytes); the levels of at most
        // 16 x 16 of a chain packed in one tile block after those, the n-th
        // of them at the texel offset kTail[n] of the first one's rows.
        static constexpr std::uint32_t kTail[5][2] = {{0, 0}, {16, 0}, {24, 0}, {16, 8}, {24, 8}};
        const bool chain = ((w2 >> 28) & 15) != 0;
        const auto packed = [chain](std::uint32_t lw, std::uint32_t lh) { return chain && lw <= 16 && lh <= 16; };
        Bound bound;
        bound.source = t.control & 7;
        bound.computed = (t.control & 8) != 0;
        bound.projected = t.Projected();
        bound.biased = t.Biased();
        bound.explicitLevel = t.ExplicitLevel();
        bound.kind = kind;
        std::uint32_t sizes[Sim3dTexture::kMaxLevels][3] = {};
        for (std::uint32_t l = 0, w = width, h = height, d = depth; l < levels;
             ++l, w = std::max(w / 2, 1u), h = std::max(h / 2, 1u), d = std::max(d / 2, 1u))
            sizes[l][0] = w, sizes[l][1] = h, sizes[l][2] = d;
        // The faces and slices of a tiled mipmapped cube map or volume, level
        // after level, as the allocation lays them out: a level over 16
        // texels wide or tall (or of more than 15 slices) has its faces one
        // after another, each in tiles of its own (a volume's level: one
        // image of its slices); the small levels after them lie packed in
        // blocks, one block a face, the block's first level at the first
        // packed level's place, the n-th at kTail[n] of its rows, each
        // slice of a small volume level in the block's slice of that
        // number. A block is as large as its first level's image of at least
        // 32 x 16 texels, in the depth of that level. A cube map of 4 x 4
        // blocks lies the same way, each level's and block's bytes by the
        // layout rule for blocks (BlockLevelBytes), its packed levels in
        // thin tiles.
        struct Piece {
            std::uint32_t level;
            Sim2dEngine::Surface rows;
            std::uint32_t dx, dy;
        };
        std::vector<Piece> pieces;
        if (mipKinds) {
            std::uint64_t at = s.base, block = 0, blockBytes = 0;
            std::uint32_t packedLevels = 0, tailWidth = 0, tailHeight = 0, tailDepth = 1;
            for (std::uint32_t l = 0; l < levels; ++l) {
                const std::uint32_t lw = sizes[l][0], lh = sizes[l][1], ld = kind == 2 ? sizes[l][2] : 1;
                const bool small = lw <= 16 && lh <= 16 && ld <= 15;
                if (small && ++packedLevels == 1) {
                    block = at, tailWidth = lw, tailHeight = lh, tailDepth = ld;
                    blockBytes = bf != nullptr ? BlockLevelBytes(bf->bytes, lw, lh, memConfig).bytes
                                               : TiledLevelBytes(texelBytes, lw, lh, memConfig, ld, true).bytes;
                }
                if (packedLevels > 5) return refuse("more levels than a packed tile block holds", 0x7A, w2);
                for (std::uint32_t face = 0; face < (kind == 1 ? 6u : 1u); ++face) {
                    Piece p{l, s, 0, 0};
                    if (!small) {
                        const TiledLevel k = bf != nullptr ? BlockLevelBytes(bf->bytes, lw, lh, memConfig)
                                                           : TiledLevelBytes(texelBytes, lw, lh, memConfig, ld);
                        p.rows.base = std::uint32_t(at), p.rows.widthField = lw, p.rows.height = lh, p.rows.depth = ld;
                        if (l != 0) p.rows.large = k.large;
                        at += k.bytes;
                    } else {
                        const std::uint64_t base = block + face * blockBytes;
                        p.rows.base = std::uint32_t(base), p.rows.widthField = tailWidth, p.rows.height = tailHeight;
                        p.rows.depth = tailDepth;
                        // Thin tiles, but for 128-bit elements, which lie
                        // in large tiles at every size (blocks: thin).
                        if (l != 0)
                            p.rows.large =
                                bf == nullptr &&
                                TiledLevelBytes(texelBytes, tailWidth, tailHeight, memConfig, tailDepth, true).large;
                        p.dx = kTail[packedLevels - 1][0], p.dy = kTail[packedLevels - 1][1];
                        if ((base + blockBytes) >> 32)
                            return refuse("a level past the end of board memory", 0x78, t.Reg(0x78));
                    }
                    if (at >> 32) return refuse("a level past the end of board memory", 0x78, t.Reg(0x78));
                    for (std::uint32_t z = 0; z < ld; ++z) {
                        p.rows.slice = z;
                        pieces.push_back(p);
                    }
                }
            }
        }
        // The images of texels kept: the pieces above; a single-level cube
        // map's faces or volume's slices; or a plain image's levels.
        const std::uint32_t stored = mipKinds ? std::uint32_t(pieces.size()) : kind != 0 ? images : levels;
        const auto levelOf = [&](std::uint32_t i) { return mipKinds ? pieces[i].level : kind != 0 ? 0 : i; };
        std::vector<std::size_t> offsets(stored);
        std::size_t total = 0;
        for (std::uint32_t i = 0; i < stored; ++i) {
            offsets[i] = total;
            total += std::size_t(sizes[levelOf(i)][0] + g) * (sizes[levelOf(i)][1] + g) * keptBytes;
        }
        bound.texels.resize(total);
        if (compared) bound.depths.resize(total / keptBytes);
        const auto outside = [&](std::uint32_t x, std::uint32_t y, std::uint32_t l) {
            std::snprintf(b, sizeof b,
                          "texture unit %u: texel (%u, %u) of level %u of the image at 0x%08X lies "
                          "outside board memory",
                          u, x, y, l, t.Reg(0x78));
            *why = b;
            return false;
        };
        std::uint64_t levelBase = s.base;
        const std::uint64_t imageBytes = kind == 0       ? 0
                                         : bf != nullptr ? BlockImageBytes(*bf, s, memConfig)
                                                         : ImageBytes(s, memConfig);
        Sim2dEngine::Surface tail;  // the packed block's first level
        std::uint32_t tailIndex = 0;
        for (std::uint32_t i = 0; i < stored; ++i) {
            const std::uint32_t l = levelOf(i);
            const std::uint32_t lw = sizes[l][0], lh = sizes[l][1];
            Sim2dEngine::Surface rows = s;
            std::uint32_t dx = 0, dy = 0;
            if (levelBase >> 32) return refuse("a level past the end of board memory", 0x78, t.Reg(0x78));
            if (mipKinds) {
                rows = pieces[i].rows, dx = pieces[i].dx, dy = pieces[i].dy;
            } else if (kind == 2 && s.mode != 0) {
                rows.slice = i;
            } else if (kind != 0) {
                const std::uint64_t at = s.base + i * imageBytes;
                if (at >> 32) return refuse("a face or slice past the end of board memory", 0x78, t.Reg(0x78));
                rows.base = std::uint32_t(at);
                if (s.mode == 0) rows.widthField = LinearRowTexels(lw, bf != nullptr);
            } else if (s.mode == 0) {
                rows.widthField = LinearRowTexels(lw, bf != nullptr);
                rows.base = std::uint32_t(levelBase);
                levelBase += bf != nullptr ? LinearBlockBytes(rows.widthField, lh, bf->bits)
                                           : RoundTo128(std::uint64_t(rows.widthField) * lh * texelBytes);
            } else if (bf != nullptr && !packed(lw, lh)) {
                // A tiled level of blocks: level 0 in the tiles its location
                // word names, the levels after it in those the layout rule
                // for blocks gives their size (BlockLevelBytes).
                const TiledLevel k = BlockLevelBytes(bf->bytes, lw, lh, memConfig);
                rows.base = std::uint32_t(levelBase), rows.widthField = lw, rows.height = lh;
                if (l != 0) rows.large = k.large;
                levelBase += k.bytes;
            } else if (!packed(lw, lh)) {
                // Level 0 lies in the tiles its location word names; the
                // levels after it in those the layout rule gives their size.
                const TiledLevel k = TiledLevelBytes(texelBytes, lw, lh, memConfig);
                rows.base = std::uint32_t(levelBase), rows.widthField = lw, rows.height = lh;
                if (l != 0) rows.large = k.large;
                // A guarded level's rows hold its border texels on each side.
                if (guarded) rows.widthField += 2, rows.height += 2;
                levelBase += k.bytes;
            } else {
                if (tailIndex == 0) {
                    tail = rows;
                    tail.base = std::uint32_t(levelBase), tail.widthField = lw, tail.height = lh;
                    // Thin tiles, but for 128-bit elements (always large);
                    // a small level of blocks lies in thin tiles.
                    if (l != 0)
                        tail.large = bf == nullptr && TiledLevelBytes(texelBytes, lw, lh, memConfig, 1, true).large;
                }
                if (tailIndex >= 5) return refuse("more levels than a packed tile block holds", 0x7A, w2);
                rows = tail;
                dx = kTail[tailIndex][0], dy = kTail[tailIndex][1];
                ++tailIndex;
            }
            const bool fold = oneRow && s.mode != 0;
            if (fold) rows.widthField = foldPitch, rows.height = (lw + foldPitch - 1) / foldPitch;
            std::uint8_t* into = &bound.texels[offsets[i]];
            if (bf != nullptr) {
                // The blocks gathered in rows, then each texel decoded.
                const std::uint32_t bw = (lw + 3) / 4, bh = (lh + 3) / 4;
                std::vector<std::uint8_t> blocks(std::size_t(bw) * bh * bf->bytes);
                for (std::uint32_t by = 0; by < bh; ++by)
                    for (std::uint32_t bx = 0; bx < bw; ++bx) {
                        // A packed level's texel offset in its block is a
                        // whole number of blocks.
                        const std::uint64_t a = Sim2dEngine::PixelAddress(rows, bx + dx / 4, by + dy / 4, memConfig);
                        if (a == ~0ull)
                            return refuse("a tiled block-compressed layout the board does not lay out", 0x79, w1);
                        const std::uint8_t* p = (a + bf->bytes) >> 32 ? nullptr : memory(std::uint32_t(a), bf->bytes);
                        if (p == nullptr) return outside(4 * bx, 4 * by, l);
                        std::memcpy(&blocks[(std::size_t(by) * bw + bx) * bf->bytes], p, bf->bytes);
                    }
                Sim3dTexture::Image im;
                im.texels = blocks.data(), im.width = lw, im.height = lh, im.pitch = bw * bf->bytes;
                im.format = bf->form;
                for (std::uint32_t y = 0; y < lh; ++y)
                    for (std::uint32_t x = 0; x < lw; ++x) {
                        float c4[4];
                        Sim3dTexture::BlockTexel(im, x, y, c4);
                        for (int k = 0; k < 4; ++k)
                            into[(std::size_t(y) * lw + x) * 4 + k] = std::uint8_t(std::lround(c4[k] * 255.0f));
                    }
                continue;
            }
            for (std::uint32_t y = 0; y < lh + g; ++y)
                for (std::uint32_t x = 0; x < lw + g; ++x) {
                    const std::uint64_t a =
                        fold ? Sim2dEngine::PixelAddress(rows, x % foldPitch, x / foldPitch, memConfig)
                             : Sim2dEngine::PixelAddress(rows, x + dx, y + dy, memConfig);
                    if (a == ~0ull) return refuse("a tiled layout the board does not lay out", 0x79, w1);
                    const std::uint8_t* p = (a + texelBytes) >> 32 ? nullptr : memory(std::uint32_t(a), texelBytes);
                    if (p == nullptr) return outside(x, y, l);
                    if (ff != nullptr) {
                        float c4[4];
                        ReadFloatTexel(*ff, p, c4);
                        std::memcpy(&into[(std::size_t(y) * (lw + g) + x) * 16], c4, 16);
                        continue;
                    }
                    std::uint32_t v = 0;
                    std::memcpy(&v, p, f->bytes);
                    if (!HoldsDepth(*f)) {
                        Widen(*f, v, &into[(std::size_t(y) * (lw + g) + x) * 4]);
                        continue;
                    }
                    // A depth x of w bits reads x / (2^w - 1) in red, green
                    // and blue, alpha 1.
                    const std::uint64_t mask = (std::uint64_t(1) << f->width[0]) - 1;
                    const float d = float(double((v >> f->shift[0]) & mask) / double(mask));
                    const float c4[4] = {d, d, d, 1.0f};
                    std::memcpy(&into[(std::size_t(y) * (lw + g) + x) * 16], c4, 16);
                    if (compared) bound.depths[offsets[i] / keptBytes + std::size_t(y) * (lw + g) + x] = d;
                }
        }
        if (sm.s == Sim3dTexture::Wrap::ClampToBorder || sm.t == Sim3dTexture::Wrap::ClampToBorder ||
            sm.s == Sim3dTexture::Wrap::Clamp || sm.t == Sim3dTexture::Wrap::Clamp ||
            (kind == 2 && (sm.r == Sim3dTexture::Wrap::ClampToBorder || sm.r == Sim3dTexture::Wrap::Clamp))) {
            // The border colour: four registers, each channel's low 16
            // bits in the register format's border form (its row), red,
            // green, blue and alpha in 0x80, 0x81, 0x7E and 0x7F, or, for
            // the formats that store blue in their lowest bits, blue in 0x80
            // and red in 0x7E.
            if (ff != nullptr) {
                // The float formats keep each channel's border as a half
                // (60) or as the high 16 bits of a float (52), red, green,
                // blue and alpha in 0x80, 0x81, 0x7E and 0x7F, unclamped.
                const std::uint32_t regs[4] = {0x80u, 0x81u, 0x7Eu, 0x7Fu};
                for (int k = 0; k < 4; ++k) {
                    const std::uint32_t v = t.Reg(regs[k]) & 0xFFFF;
                    if (ff->half) {
                        sm.border[k] = HalfToFloat(std::uint16_t(v));
                    } else {
                        const std::uint32_t bits = v << 16;
                        std::memcpy(&sm.border[k], &bits, 4);
                    }
                }
            } else if (f != nullptr && HoldsDepth(*f)) {
                // A depth texel's border is one depth in the green register
                // 0x81: 16 bits of depth for 92, the high half of a float
                // for 124 and 125; it reads as a depth texel does, the
                // luminance of the depth with alpha full, and a comparing
                // unit compares it as it compares a texel's depth. Compared,
                // 92 keeps its 16 bits of depth; 124 and 125 keep the depth
                // as an integer of 32 or 24 bits, of which the register
                // holds 16, a form the board does not model.
                if (compared && f->code != 92)
                    return refuse("a border colour of a compared depth texel of 24 or 32 bits", 0x81, t.Reg(0x81));
                const std::uint32_t v = t.Reg(0x81) & 0xFFFF;
                float d = float(v) / 65535.0f;
                if (f->code != 92) {
                    const std::uint32_t bits = v << 16;
                    std::memcpy(&d, &bits, 4);
                }
                sm.border[0] = sm.border[1] = sm.border[2] = d, sm.border[3] = 1.0f;
            } else {
                const bool swapped = f != nullptr && f->swapped;
                const std::uint32_t* form = f != nullptr ? f->border : bf->border;
                const std::uint32_t regs[4] = {swapped ? 0x7Eu : 0x80u, 0x81u, swapped ? 0x80u : 0x7Eu, 0x7Fu};
                for (int k = 0; k < 4; ++k) {
                    const double v = t.Reg(regs[k]) & 0xFFFF;
                    const double byte = form[k] == 0 ? v / 257.0 : v / 64.0 * 255.0 * form[k] / 1048576.0;
                    sm.border[k] = float(std::lround(std::min(byte, 255.0))) / 255.0f;
                }
            }
        }
        for (std::uint32_t i = 0; mipKinds && i < stored; ++i) {
            const std::uint32_t l = pieces[i].level;
            Sim3dTexture::Image& im = kind == 1 ? bound.faces[l][i % 6] : bound.texture.levels[l];
            im.width = sizes[l][0], im.height = sizes[l][1], im.pitch = sizes[l][0] * keptBytes;
            im.order = Sim3dTexture::Order::Rgba;
            if (keptFloats) im.format = Sim3dTexture::Format::Float4;
            if (kind == 2) im.depth = sizes[l][2], im.slicePitch = im.pitch * im.height;
        }
        for (std::uint32_t i = 0; !mipKinds && i < stored; ++i) {
            Sim3dTexture::Image& im = kind == 1 ? bound.faces[0][i] : bound.texture.levels[kind == 2 ? 0 : i];
            const std::uint32_t l = kind != 0 ? 0 : i;
            im.width = sizes[l][0], im.height = sizes[l][1], im.pitch = (sizes[l][0] + g) * keptBytes;
            im.bordered = guarded;
            im.order = Sim3dTexture::Order::Rgba;
            if (keptFloats) im.format = Sim3dTexture::Format::Float4;
            if (kind == 2) im.depth = depth, im.slicePitch = im.pitch * im.height;
            if (kind == 2) break;
        }
        bound.texture.levelCount = levels;
        bound.texture.sampler = sm;
        bound.texture.lodBias = lodBias / 32.0;
        bound.texture.lodMin = lodMin / 32.0;
        if (lodMax != 0x1FF) bound.texture.lodMax = lodMax / 32.0;
        using M = Sim3dTexture::MinFilter;
        bound.texture.minFilter = mip == 0   ? (min == 2 ? M::Linear : M::Nearest)
                                  : mip == 1 ? (min == 2 ? M::LinearMipmapNearest : M::NearestMipmapNearest)
                                             : (min == 2 ? M::LinearMipmapLinear : M::NearestMipmapLinear);
        *out = std::move(bound);
        if (mipKinds) {
            // Each level's first face or slice (a level's slices lie one
            // after another).
            for (std::uint32_t i = stored; i-- > 0;) {
                const std::uint32_t l = pieces[i].level;
                if (kind == 1)
                    out->faces[l][i % 6].texels = out->texels.data() + offsets[i];
                else
                    out->texture.levels[l].texels = out->texels.data() + offsets[i];
            }
        } else if (kind == 1)
            for (std::uint32_t i = 0; i < 6; ++i) out->faces[0][i].texels = out->texels.data() + offsets[i];
        else if (kind == 2)
            out->texture.levels[0].texels = out->texels.data();
        else
            for (std::uint32_t l = 0; l < levels; ++l) out->texture.levels[l].texels = out->texels.data() + offsets[l];
        if (compared)
            for (std::uint32_t l = 0; l < levels; ++l)
                out->texture.levels[l].depths = out->depths.data() + offsets[l] / keptBytes;
        return true;
    }

    // The bytes a tiled level of lw x lh texels of `bytes`-byte elements
    // takes, and whether it lies in large tiles, by the allocation's rule
    // for the element class (128-, 64-, 32-, 16- and 8-bit elements) and the
    // memory configuration: large tiles always for 128-bit elements, for
    // the others when the level is over 64 texels wide,
    // over twice the large layout's pitch alignment wide or over twice its
    // height alignment tall; the width aligned to the large layout's pitch
    // alignment, the height to the chosen layout's height alignment (twice
    // that in thin tiles when the aligned width is no multiple of four
    // thin pitch alignments), the bytes to the layout's size alignment.
    struct TiledLevel {
        std::uint64_t bytes;
        bool large;
    };
    // The bytes a tiled level of lw x lh texels of 4 x 4 blocks of
    // `blockBytes` bytes takes, and whether it lies in large tiles: large
    // when it is over 64 texels wide, or over 128 texels tall for 8-byte
    // blocks (64 for 16-byte ones); the width aligned to 32 texels (64 in
    // large tiles under configuration types 2 and 3), the height to 16 rows
    // for 8-byte blocks, 8 for 16-byte ones (64 and 32 in large tiles;
    // twice that in thin tiles when the aligned width is no multiple of
    // 64), a level of at most 16 x 16 at least 32 x 16, the bytes to 512
    // (in large tiles 1024, or 2048 under configuration types 2 and 3).
    static TiledLevel BlockLevelBytes(std::uint32_t blockBytes, std::uint32_t lw, std::uint32_t lh,
                                      std::uint32_t memConfig) {
        const bool eight = blockBytes == 8, wide = (memConfig & 3) >= 2;
        const bool large = lw > 64 || lh > (eight ? 128u : 64u);
        const auto up = [](std::uint64_t v, std::uint64_t m) { return (v + m - 1) / m * m; };
        std::uint64_t aw = up(lw, large && wide ? 64 : 32);
        std::uint64_t ha = large ? (eight ? 64 : 32) : (eight ? 16 : 8);
        if (!large && aw % 64 != 0) ha *= 2;
        std::uint64_t ah = up(lh, ha);
        if (lw <= 16 && lh <= 16) aw = std::max<std::uint64_t>(aw, 32), ah = std::max<std::uint64_t>(ah, 16);
        // Half a byte (8-byte blocks) or a byte (16-byte ones) a texel.
        const std::uint64_t bytes = aw * ah * blockBytes / 16;
        return {up(bytes, large ? (wide ? 2048 : 1024) : 512), large};
    }

    // A level of ld slices is in large tiles too when it has more than 15,
    // and its bytes are ld images'; a packed block (`block`) is at least 32
    // x 16 texels.
    static TiledLevel TiledLevelBytes(std::uint32_t bytes, std::uint32_t lw, std::uint32_t lh, std::uint32_t memConfig,
                                      std::uint32_t ld = 1, bool block = false) {
        // Columns 0-2 thin tiles, 3-5 large ones, by configuration index.
        struct Alignments {
            std::uint32_t pitch[6], height[6], size[6];
        };
        static constexpr Alignments kClass32 = {
            {16, 16, 16, 32, 32, 32}, {4, 4, 4, 32, 16, 16}, {1024, 1024, 1024, 4096, 2048, 2048}};
        static constexpr Alignments kClass16 = {
            {16, 16, 16, 32, 32, 32}, {4, 4, 4, 32, 16, 16}, {512, 512, 512, 2048, 1024, 1024}};
        static constexpr Alignments kClass8 = {
            {16, 16, 16, 32, 32, 32}, {4, 4, 4, 32, 16, 16}, {256, 256, 256, 1024, 512, 512}};
        static constexpr Alignments kClass64 = {
            {8, 8, 8, 32, 16, 16}, {4, 4, 4, 16, 16, 16}, {1024, 1024, 1024, 4096, 2048, 2048}};
        static constexpr Alignments kClass128 = {
            {4, 4, 4, 16, 8, 8}, {4, 4, 4, 16, 16, 16}, {4096, 2048, 2048, 4096, 2048, 2048}};
        static_assert(kClass32.size[3] == 4096 && kClass16.size[5] == 1024 && kClass8.height[3] == 32);
        static_assert(kClass64.pitch[5] == 16 && kClass128.pitch[3] == 16 && kClass128.size[0] == 4096);
        const Alignments& a = bytes == 16  ? kClass128
                              : bytes == 8 ? kClass64
                              : bytes == 4 ? kClass32
                              : bytes == 2 ? kClass16
                                           : kClass8;
        // The configuration index: 2 for configuration type 0, 1 for 1, 0 else.
        const std::uint32_t type = memConfig & 3, c = type == 0 ? 2 : type == 1 ? 1 : 0;
        const bool large = bytes == 16 || lw > 64 || lw > 2 * a.pitch[3 + c] || lh > 2 * a.height[3 + c] || ld > 15;
        const std::uint32_t col = large ? 3 + c : c;
        const auto up = [](std::uint64_t v, std::uint64_t m) { return (v + m - 1) / m * m; };
        std::uint64_t aw = up(lw, a.pitch[3 + c]);
        std::uint64_t ha = a.height[col];
        if (!large && aw % (4 * a.pitch[c]) != 0) ha *= 2;
        std::uint64_t ah = up(lh, ha);
        if (block) aw = std::max<std::uint64_t>(aw, 32), ah = std::max<std::uint64_t>(ah, 16);
        return {up(aw * ah * ld * bytes, a.size[col]), large};
    }

    // The sample of a bound unit at coordinates c, whose derivatives along
    // window x and y are dx and dy (zero where none are known): projected by
    // q, compared with r, biased by w or at the level w gives, of a plain
    // image, a cube map or a volume; false with the reason for coordinates
    // or a level that are no numbers, or an image without texels.
    static bool SampleBound(const Bound& bound, std::uint32_t unit, const float c[4], const float dx[4],
                            const float dy[4], float texel[4], std::string* error) {
        float s = c[0], t = c[1], r = c[2];
        float dsdx = dx[0], dtdx = dx[1], dsdy = dy[0], dtdy = dy[1], drdx = dx[2], drdy = dy[2];
        if (bound.projected) {
            s /= c[3], t /= c[3], r /= c[3];
            if (!std::isfinite(s) || !std::isfinite(t)) {
                *error = "texture unit " + std::to_string(unit) +
                         ": a projected sample at q = " + std::to_string(c[3]) + " has no finite coordinates";
                return false;
            }
            // The derivatives of s / q and t / q by the quotient rule.
            const float q = c[3], q2 = q * q;
            dsdx = (dx[0] * q - c[0] * dx[3]) / q2, dtdx = (dx[1] * q - c[1] * dx[3]) / q2;
            dsdy = (dy[0] * q - c[0] * dy[3]) / q2, dtdy = (dy[1] * q - c[1] * dy[3]) / q2;
            drdx = (dx[2] * q - c[2] * dx[3]) / q2, drdy = (dy[2] * q - c[2] * dy[3]) / q2;
        }
        // A cube map samples the face of (s, t, r) as a direction; a
        // volume the slices around r.
        // A comparing unit compares r, clamped to [0, 1], with each
        // texel's depth (only plain images compare: Bind).
        // A biased sample (kinds 13 to 15) adds w to the unit's own
        // bias, before the level of detail is clamped (GL 2.0 3.8.8); an
        // explicit-level one (kinds 9 to 11) takes w as lambda's base in
        // place of log2(rho), the unit's bias added and clamped alike.
        Sim3dTexture::Texture compared;
        const Sim3dTexture::Texture* tx = &bound.texture;
        if (tx->sampler.compare || bound.biased || bound.explicitLevel || bound.atBaseLevel) {
            compared = *tx;
            if (tx->sampler.compare) compared.sampler.reference = DepthCompare::Reference(r);
            compared.levelGiven = bound.explicitLevel || bound.atBaseLevel;
            if (bound.biased || bound.explicitLevel) {
                if (!std::isfinite(c[3])) {
                    *error = "texture unit " + std::to_string(unit) +
                             (bound.biased ? ": a biased sample of bias " : ": an explicit-level sample of level ") +
                             std::to_string(c[3]) + ", which is no number";
                    return false;
                }
                compared.lodBias += c[3];
            }
            tx = &compared;
        }
        const float d3[6] = {dsdx, dtdx, drdx, dsdy, dtdy, drdy};
        const bool sampled = bound.kind == 1   ? Sim3dTexture::SampleCube(*tx, bound.faces, c, dx, dy, texel)
                             : bound.kind == 2 ? Sim3dTexture::SampleVolume(*tx, s, t, r, d3, texel)
                                               : Sim3dTexture::Sample(*tx, s, t, dsdx, dtdx, dsdy, dtdy, texel);
        if (!sampled) {
            *error = "texture unit " + std::to_string(unit) + " has no texels";
            return false;
        }
        return true;
    }

private:
    // The texel formats the units read: bytes a texel, each channel's
    // lowest bit and width within the little-endian texel (width 0: the
    // channel reads 1; `copies` names the channel it repeats instead), the
    // border form of each channel (0: b x 65535 / 255; else m of
    // integer(b x 2^20 / (255 x m)) x 64) and whether the border holds blue
    // where the others hold red.
    struct TexelFormat {
        std::uint32_t code, bytes;
        std::uint8_t shift[4], width[4];
        std::int8_t copies[4];
        std::uint32_t border[4];
        bool swapped;
    };
    static constexpr TexelFormat kTexelFormats[] = {
        // 100: red, green, blue, alpha bytes in memory order.
        {100, 4, {0, 8, 16, 24}, {8, 8, 8, 8}, {-1, -1, -1, -1}, {1028, 1028, 1028, 1028}, false},
        // 102: a 32-bit word of alpha, red, green, blue from its top.
        {102, 4, {16, 8, 0, 24}, {8, 8, 8, 8}, {-1, -1, -1, -1}, {1028, 1028, 1028, 1028}, true},
        // 120: blue, green, red and alpha bytes (the colour targets' order).
        {120, 4, {16, 8, 0, 24}, {8, 8, 8, 8}, {-1, -1, -1, -1}, {0, 0, 0, 0}, false},
        // 78: 16 bits of red (11-15), green (5-10) and blue (0-4), opaque.
        {78, 2, {11, 5, 0, 0}, {5, 6, 5, 0}, {-1, -1, -1, -1}, {1058, 1040, 1058, 1025}, true},
        // 70: 16 bits of alpha (12-15), red (8-11), green (4-7) and blue
        // (0-3).
        {70, 2, {8, 4, 0, 12}, {4, 4, 4, 4}, {-1, -1, -1, -1}, {1092, 1092, 1092, 1092}, true},
        // 74: 16 bits of alpha (15), red (10-14), green (5-9) and blue
        // (0-4); the alpha border is integer(b x 1024 / 510) x 64.
        {74, 2, {10, 5, 0, 15}, {5, 5, 5, 1}, {-1, -1, -1, -1}, {1058, 1058, 1058, 2048}, true},
        // 51: one byte, read into colour and alpha alike.
        {51, 1, {0, 0, 0, 0}, {0, 0, 0, 8}, {3, 3, 3, -1}, {1028, 1028, 1028, 1028}, false},
        // 81: 16 bits, luminance in the low byte, which fills red, green
        // and blue, and alpha in the high byte.
        {81, 2, {0, 0, 0, 8}, {8, 0, 0, 8}, {-1, 0, 0, -1}, {1028, 1028, 1028, 1028}, false},
        // 48: one byte of luminance, which fills red, green and blue;
        // alpha is full.
        {48, 1, {0, 0, 0, 0}, {8, 0, 0, 0}, {-1, 0, 0, -1}, {1028, 1028, 1028, 1028}, false},
        // 80: 16 bits of luminance (the driver's GL_LUMINANCE16), which
        // fills red, green and blue; alpha is full. Its border channels are
        // b x 65535 / 255.
        {80, 2, {0, 0, 0, 0}, {16, 0, 0, 0}, {-1, 0, 0, -1}, {0, 0, 0, 0}, false},
        // 92: a 16-bit depth texel (GL_DEPTH_COMPONENT16) read as the
        // luminance of the default depth texture mode: red, green and blue
        // the depth, alpha full. Its border is refused (the depth border's
        // channels are not those of a colour).
        {92, 2, {0, 0, 0, 0}, {16, 0, 0, 0}, {-1, 0, 0, -1}, {0, 0, 0, 0}, false},
        // 125: a 24-bit depth in bits 8-31 and a stencil in bits 0-7, as the
        // depth buffer holds them (GL_DEPTH_COMPONENT24), read as 92 is;
        // the stencil is not read. Both are read as floats, not widened.
        {125, 4, {8, 0, 0, 0}, {24, 0, 0, 0}, {-1, 0, 0, -1}, {0, 0, 0, 0}, false},
        // 124: a 32-bit depth (GL_DEPTH_COMPONENT32), read as 92 and 125.
        {124, 4, {0, 0, 0, 0}, {32, 0, 0, 0}, {-1, 0, 0, -1}, {0, 0, 0, 0}, false},
    };
    static_assert(sizeof kTexelFormats / sizeof kTexelFormats[0] == 13);
    // The float texel formats: 60, four IEEE halves (red in bits 0-15,
    // then green, blue and alpha), 52, four 32-bit floats, red first, and
    // 117, one 32-bit float of red (the render context's 32 x 32 table of
    // 1024 floats that a sampler without a texture reads), whose green,
    // blue and alpha, which it lacks, read 1.
    struct FloatFormat {
        std::uint32_t code, bytes;
        bool half;
        std::uint32_t channels;
    };
    static constexpr FloatFormat kFloatFormats[] = {{60, 8, true, 4}, {52, 16, false, 4}, {117, 4, false, 1}};
    static_assert(kFloatFormats[2].bytes == 4 * kFloatFormats[2].channels);
    // A half as the float it stands for, as a colour target of halves reads it.
    static float HalfToFloat(std::uint16_t h) { return Sim3dTarget::FloatOfHalf(h); }
    static void ReadFloatTexel(const FloatFormat& f, const std::uint8_t* p, float out[4]) {
        for (int k = 0; k < 4; ++k) {
            if (k >= int(f.channels)) {
                out[k] = 1.0f;
            } else if (f.half) {
                std::uint16_t h = 0;
                std::memcpy(&h, p + 2 * k, 2);
                out[k] = HalfToFloat(h);
            } else {
                std::memcpy(&out[k], p + 4 * k, 4);
            }
        }
    }
    // The formats whose red field is a depth, which a comparison reads.
    static constexpr bool HoldsDepth(const TexelFormat& f) { return f.code == 92 || f.code == 124 || f.code == 125; }
    // The block-compressed formats: 4 x 4 texels a block of 8 bytes (16:
    // colour only, transparent black where its end points choose three
    // colours) or 16 bytes (21: explicit alpha, 23: interpolated alpha);
    // bytes a block, bits a texel, the form of their blocks and the border
    // form of each channel (as the texel formats': m of integer(b x 2^20 /
    // (255 x m)) x 64).
    struct BlockFormat {
        std::uint32_t code, bytes, bits;
        Sim3dTexture::Format form;
        std::uint32_t border[4];
    };
    static constexpr BlockFormat kBlockFormats[] = {
        {16, 8, 4, Sim3dTexture::Format::Dxt1Rgba, {1408, 1392, 1408, 1880}},
        {21, 16, 8, Sim3dTexture::Format::Dxt3, {1408, 1392, 1408, 1880}},
        {23, 16, 8, Sim3dTexture::Format::Dxt5, {1408, 1392, 1408, 1880}},
    };

    // The bytes of one image of a plain (unmipmapped) cube face or linear
    // volume slice as its layout sizes it: the width and height aligned to
    // the layout's pitch and height steps for the element size (tiled: by
    // the memory configuration's column and the tile size, small images at
    // least 32 x 16), times the element size, rounded up to the layout's
    // size step.
    static std::uint64_t ImageBytes(const Sim2dEngine::Surface& s, std::uint32_t memConfig) {
        const std::uint32_t w = s.widthField, h = s.height, bpp = s.bpp;
        if (s.mode == 0) {
            return RoundTo128(std::uint64_t(LinearRowTexels(w, false)) * h * bpp / 8);
        }
        // Rows: element sizes 128, 64, 32, 16 and 8 bits; columns: large
        // tiles (0, 1) by configuration column (2, 1, 0 for MEMCONFIG
        // bits 0-1 of 0, 1, and 2 or 3).
        static constexpr std::uint32_t kPitch[5][6] = {{4, 4, 4, 16, 8, 8},
                                                       {8, 8, 8, 32, 16, 16},
                                                       {16, 16, 16, 32, 32, 32},
                                                       {16, 16, 16, 32, 32, 32},
                                                       {16, 16, 16, 32, 32, 32}};
        static constexpr std::uint32_t kHeight[5][6] = {{4, 4, 4, 16, 16, 16},
                                                        {4, 4, 4, 16, 16, 16},
                                                        {4, 4, 4, 32, 16, 16},
                                                        {4, 4, 4, 32, 16, 16},
                                                        {4, 4, 4, 32, 16, 16}};
        static constexpr std::uint32_t kSize[5][6] = {{4096, 2048, 2048, 4096, 2048, 2048},
                                                      {1024, 1024, 1024, 4096, 2048, 2048},
                                                      {1024, 1024, 1024, 4096, 2048, 2048},
                                                      {512, 512, 512, 2048, 1024, 1024},
                                                      {256, 256, 256, 1024, 512, 512}};
        const int row = bpp == 128 ? 0 : bpp == 64 ? 1 : bpp == 32 ? 2 : bpp == 16 ? 3 : 4;
        const std::uint32_t cfg = memConfig & 3, col = cfg == 0 ? 2 : cfg == 1 ? 1 : 0;
        const std::uint32_t large =
            row == 0 || w > 64 || w > 2 * kPitch[row][3 + col] || h > 2 * kHeight[row][3 + col] ? 1 : 0;
        const std::uint32_t a = kPitch[row][3 * large + col];
        std::uint32_t ha = kHeight[row][3 * large + col];
        const std::uint32_t pa = kPitch[row][3 + col];
        std::uint32_t aw = (w + pa - 1) / pa * pa;
        if (large == 0 && aw % (4 * a) != 0) ha *= 2;
        std::uint32_t ah = (h + ha - 1) / ha * ha;
        if (w <= 16 && h <= 16) aw = std::max(aw, 32u), ah = std::max(ah, 16u);
        const std::uint64_t bytes = std::uint64_t(aw) * ah * bpp / 8, step = kSize[row][3 * large + col];
        return (bytes + step - 1) / step * step;
    }

    // The bytes of one face of a plain (unmipmapped) block-compressed cube
    // map as the allocation lays it out: linear, rows of its width rounded
    // up to 32 texels, its height rounded up to whole blocks, the bytes to
    // 128; tiled, by the layout rule for blocks (BlockLevelBytes). Each face
    // follows the one before.
    static std::uint64_t BlockImageBytes(const BlockFormat& f, const Sim2dEngine::Surface& s, std::uint32_t memConfig) {
        if (s.mode != 0) return BlockLevelBytes(f.bytes, s.widthField, s.height, memConfig).bytes;
        return LinearBlockBytes(LinearRowTexels(s.widthField, true), s.height, f.bits);
    }
    // A linear level's rows: its width rounded up to 32 texels for blocks,
    // to 8 for texels.
    static std::uint32_t LinearRowTexels(std::uint32_t uiWidth, bool bBlocks) {
        return bBlocks ? (uiWidth + 31) / 32 * 32 : (uiWidth + 7) / 8 * 8;
    }
    static std::uint64_t RoundTo128(std::uint64_t bytes) { return (bytes + 127) / 128 * 128; }
    // The bytes of a linear block-compressed level of rows of rowTexels
    // texels: whole blocks of its height, the bytes rounded up to 128.
    static std::uint64_t LinearBlockBytes(std::uint32_t rowTexels, std::uint32_t height, std::uint32_t bits) {
        return RoundTo128(std::uint64_t(rowTexels) * ((height + 3) / 4 * 4) * bits / 8);
    }

    // A texel widened to red, green, blue and alpha bytes, each field's top
    // bits repeated below it (a field of more than 8 bits rounded to a byte).
    static void Widen(const TexelFormat& f, std::uint32_t v, std::uint8_t* out) {
        std::uint32_t c[4];
        for (int k = 0; k < 4; ++k) {
            const std::uint32_t w = f.width[k];
            if (w == 0) {
                c[k] = 255;
                continue;
            }
            const std::uint64_t mask = (std::uint64_t(1) << w) - 1, x = (v >> f.shift[k]) & mask;
            if (w > 8) {
                // A field wider than a byte: its value x / (2^w - 1), to the
                // nearest byte.
                c[k] = std::uint32_t((x * 255 + mask / 2) / mask);
                continue;
            }
            std::uint32_t wide = 0;
            for (int at = 8 - int(w); at > -int(w); at -= int(w)) wide |= at >= 0 ? x << at : x >> -at;
            c[k] = wide & 255;
        }
        for (int k = 0; k < 4; ++k) out[k] = std::uint8_t(f.copies[k] >= 0 ? c[f.copies[k]] : c[k]);
    }

    Unit units_[kUnits];
    std::uint32_t select_ = 0, last_ = 0;
};

}  // namespace tb
