// The texture units of the simulated board's 3D path, first part: 2D
// images of 32-bit texels (red, green, blue, alpha bytes, or blue, green,
// red, alpha) in a linear layout of a given row pitch, sampled by GL's
// rules: nearest (the texel holding s x width) or linear (the four texels
// around s x width - 1/2, weighted by the fractions), each coordinate
// wrapped by its mode; for a mipmapped texture the level of detail
// lambda = log2(rho), rho the larger of the lengths of the texel-space
// derivatives along x and along y, picks the magnification filter (lambda
// <= c) or the minification filter and its levels (the nearest level, or
// the two around lambda blended by its fraction). The logarithm is taken
// as half that of rho squared, linearly between powers of two: exact where
// rho^2 is a power of two, so at every place the nearest level changes,
// and linear in rho^2 in between, which is the weight of two levels the
// outside GL peer blends by. Texels are c / 255.
//
// Header-only: the kernel-side test programs build the engine from source.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tb {

class Sim3dTexture {
public:
    enum class Wrap { Repeat, Clamp, ClampToEdge, ClampToBorder, MirroredRepeat };
    enum class Filter { Nearest, Linear };
    enum class Order { Rgba, Bgra };
    // 32-bit texels, or 4 x 4 blocks of the three block-compressed forms
    // (8 bytes a block for the first, its colour-only or one-bit-alpha
    // reading; 16 for the others, explicit or interpolated alpha first).
    enum class Format { Texel32, Dxt1Rgb, Dxt1Rgba, Dxt3, Dxt5 };

    struct Image {
        const std::uint8_t* texels = nullptr;
        std::uint32_t width = 0, height = 0, pitch = 0;  // pitch in bytes: of a row of texels, or of blocks
        std::uint32_t depth = 1, slicePitch = 0;         // 3D images: slices of height rows, slicePitch bytes apart
        Order order = Order::Rgba;
        Format format = Format::Texel32;
    };
    struct Sampler {
        Wrap s = Wrap::Repeat, t = Wrap::Repeat, r = Wrap::Repeat;
        Filter filter = Filter::Nearest;
        float border[4] = {0, 0, 0, 0};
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
        const double rho = std::max(rx, ry);
        const double lambda = rho > 0 ? 0.5 * PiecewiseLog2(rho * rho) : -1000.0;
        const bool magLinear = tx.sampler.filter == Filter::Linear;
        const double c = magLinear && (tx.minFilter == MinFilter::NearestMipmapNearest ||
                                       tx.minFilter == MinFilter::NearestMipmapLinear)
                             ? 0.5
                             : 0.0;
        Sampler sm = tx.sampler;
        if (lambda <= c) return Sample(base, sm, s, t, out);
        const std::uint32_t q = tx.levelCount > 0 ? tx.levelCount - 1 : 0;
        switch (tx.minFilter) {
        case MinFilter::Nearest:
        case MinFilter::Linear:
            sm.filter = tx.minFilter == MinFilter::Linear ? Filter::Linear : Filter::Nearest;
            return Sample(base, sm, s, t, out);
        case MinFilter::NearestMipmapNearest:
        case MinFilter::LinearMipmapNearest: {
            sm.filter = tx.minFilter == MinFilter::LinearMipmapNearest ? Filter::Linear : Filter::Nearest;
            const double d = lambda <= 0.5 ? 0 : std::ceil(lambda + 0.5) - 1;
            return Sample(tx.levels[std::min<std::uint32_t>(q, static_cast<std::uint32_t>(d))], sm, s, t, out);
        }
        case MinFilter::NearestMipmapLinear:
        case MinFilter::LinearMipmapLinear: {
            sm.filter = tx.minFilter == MinFilter::LinearMipmapLinear ? Filter::Linear : Filter::Nearest;
            if (lambda >= q) return Sample(tx.levels[q], sm, s, t, out);
            const std::uint32_t d1 = static_cast<std::uint32_t>(std::floor(lambda)), d2 = d1 + 1;
            const float f = static_cast<float>(lambda - std::floor(lambda));
            float a[4], b[4];
            if (!Sample(tx.levels[d1], sm, s, t, a) || !Sample(tx.levels[d2], sm, s, t, b)) return false;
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
    // 1) / 2 by GL's table of the faces' sc and tc.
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
        if (!(ma > 0)) return false;
        return Sample(faces[face], sm, (sc / ma + 1) / 2, (tc / ma + 1) / 2, out);
    }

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
        if (i < 0 || j < 0 || i >= long(im.width) || j >= long(im.height)) {
            for (int c = 0; c < 4; ++c) out[c] = sm.border[c];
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

}  // namespace tb
