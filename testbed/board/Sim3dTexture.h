// The texture units of the simulated board's 3D path, first part: a 2D
// image of 32-bit texels (red, green, blue, alpha bytes, or blue, green,
// red, alpha) in a linear layout of a given row pitch, sampled by GL's
// rules for one level: nearest (the texel holding s x width) or linear
// (the four texels around s x width - 1/2, weighted by the fractions),
// each coordinate wrapped by its mode. Texels are c / 255.
//
// Header-only: the kernel-side test programs build the engine from source.
#pragma once

#include <cmath>
#include <cstdint>

namespace tb {

class Sim3dTexture {
public:
    enum class Wrap { Repeat, Clamp, ClampToEdge, ClampToBorder, MirroredRepeat };
    enum class Filter { Nearest, Linear };
    enum class Order { Rgba, Bgra };

    struct Image {
        const std::uint8_t* texels = nullptr;
        std::uint32_t width = 0, height = 0, pitch = 0;  // pitch in bytes
        Order order = Order::Rgba;
    };
    struct Sampler {
        Wrap s = Wrap::Repeat, t = Wrap::Repeat;
        Filter filter = Filter::Nearest;
        float border[4] = {0, 0, 0, 0};
    };

    // The sample at (s, t); false when the image has no texels.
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
        const std::uint8_t* p = im.texels + std::size_t(j) * im.pitch + std::size_t(i) * 4;
        static constexpr int kRgba[4] = {0, 1, 2, 3}, kBgra[4] = {2, 1, 0, 3};
        const int* at = im.order == Order::Rgba ? kRgba : kBgra;
        for (int c = 0; c < 4; ++c) out[c] = p[at[c]] / 255.0f;
    }
};

}  // namespace tb
