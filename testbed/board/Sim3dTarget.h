// Colour target 0 of the simulated board's 3D path as its registers give
// it: the board address in register 0xB0 and the location word in 0xB1
// (format in bits 25-31, layout in bits 16-18, width field in bits 0-15),
// addressed as the 2D engine addresses its targets (linear rows of the
// width field's pitch, or the board's tiles under the memory
// configuration). Rows are stored from the top of the image, as every
// surface of the board; a fragment's window y counts from the bottom row,
// as GL counts window rows, so window row y is stored row height - 1 - y.
//
// The output stage blends and writes blue, green, red and alpha bytes
// (Sim3dOutput.h); the target stores them in its format's element: 32-bit
// words of blue, green, red and alpha bytes (register formats 102 and
// 120), of red, green, blue and alpha bytes (100), 16-bit words of red
// (bits 11-15), green (5-10) and blue (0-4) (78, opaque), of alpha
// (12-15), red (8-11), green (4-7) and blue (0-3) (70), of alpha (15), red
// (10-14), green (5-9) and blue (0-4) (74), of luminance in the low byte
// and alpha in the high one (81: read into red, green and blue, written
// from red), or single bytes of luminance (48, opaque: read into red,
// green and blue, written from red). A field is read with its top
// bits repeated below it and written rounded to its width. The float
// formats hold red, green, blue and alpha in that order as four IEEE
// halves (60, 64-bit elements) or four 32-bit floats (52, 128-bit
// elements): they are read and written as floats, unclamped, a half
// rounded to the nearest (ties to even, overflow to infinity). Any other
// format is refused with its number.
//
// Header-only: the kernel-side test programs build the engine from source.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "testbed/board/Sim2dEngine.h"
#include "testbed/render/PacketDecode.h"

namespace tb {

class Sim3dTarget {
public:
    // The depth buffer formats the output stage reads and writes: 32-bit
    // elements of 24-bit depth (bits 8-31) and 8-bit stencil (bits 0-7)
    // (125), 16-bit elements of 16-bit depth (92) and 32-bit elements of
    // 32-bit depth (124), each depth an unsigned fixed-point fraction of
    // 2^bits - 1; the last two hold no stencil.
    struct DepthForm {
        std::uint32_t format, bytes, bits;
        bool stencil;
    };
    static constexpr DepthForm kDepthForms[] = {{125, 4, 24, true}, {92, 2, 16, false}, {124, 4, 32, false}};
    static_assert(kDepthForms[1].bytes * 8 == kDepthForms[1].bits && kDepthForms[2].bytes * 8 == kDepthForms[2].bits);
    using Access = std::function<std::uint8_t*(std::uint32_t address, std::uint32_t bytes)>;

    // Colour target 0 of the registers, `height` rows tall; false with the
    // reason when the board does not write its format.
    static bool Colour(const render::RegisterState& st, std::uint32_t height, Sim3dTarget* out, std::string* why) {
        Sim3dTarget t;
        t.surface_ = Sim2dEngine::Surface::Target(st.Reg(0xB0), st.Reg(0xB1));
        t.height_ = height;
        const std::uint32_t format = st.Reg(0xB1) >> 25;
        t.layout_ = LayoutOf(format);
        if (t.layout_ == nullptr || t.surface_.bpp != 8 * t.layout_->bytes) {
            if (why != nullptr) *why = "colour target format " + std::to_string(format) + " is not written";
            return false;
        }
        if (height == 0) {
            if (why != nullptr) *why = "a colour target of no rows";
            return false;
        }
        *out = t;
        return true;
    }

    // An element form of a format alone, without a surface, to load and
    // store elements of it; false when the board does not write the format.
    static bool OfFormat(std::uint32_t format, Sim3dTarget* out) {
        out->layout_ = LayoutOf(format);
        return out->layout_ != nullptr;
    }

    // The depth buffer of the registers: the board address in register
    // 0xB8 and the location word in 0xB9, of the same form as a colour
    // target's; false with the reason when the board does not hold its
    // format.
    static bool Depth(const render::RegisterState& st, std::uint32_t height, Sim3dTarget* out, std::string* why) {
        Sim3dTarget t;
        t.surface_ = Sim2dEngine::Surface::Target(st.Reg(0xB8), st.Reg(0xB9));
        t.height_ = height;
        const std::uint32_t format = st.Reg(0xB9) >> 25;
        if (!st.Written(0xB8) || !st.Written(0xB9)) {
            if (why != nullptr) *why = "no depth buffer in registers 0xB8 and 0xB9";
            return false;
        }
        for (const DepthForm& d : kDepthForms)
            if (d.format == format) t.depth_ = &d;
        if (t.depth_ == nullptr || t.surface_.bpp != 8 * t.depth_->bytes) {
            char b[120];
            std::snprintf(b, sizeof b, "depth buffer format %u (0xB9 0x%08X) is not read", format, st.Reg(0xB9));
            if (why != nullptr) *why = b;
            return false;
        }
        *out = t;
        return true;
    }
    // The form of a depth buffer's elements (Depth's targets only).
    const DepthForm& DepthElement() const { return *depth_; }

    // The element of window pixel (x, y), ElementBytes() long; null outside
    // the target's rows or outside board memory.
    std::uint8_t* Element(std::int32_t x, std::int32_t y, std::uint32_t memConfig, const Access& at) const {
        if (x < 0 || y < 0 || static_cast<std::uint32_t>(y) >= height_) return nullptr;
        if (static_cast<std::uint32_t>(x) >= surface_.Pitch(memConfig & 3)) return nullptr;
        const std::uint32_t row = height_ - 1 - static_cast<std::uint32_t>(y);
        const std::uint32_t bytes = ElementBytes();
        const std::uint64_t a = Sim2dEngine::PixelAddress(surface_, static_cast<std::uint32_t>(x), row, memConfig);
        if (a == ~0ull || (a + bytes) >> 32) return nullptr;
        return at(static_cast<std::uint32_t>(a), bytes);
    }

    std::uint32_t Height() const { return height_; }
    // Whether the format holds halves or floats (60, 52).
    bool Floats() const { return layout_ != nullptr && layout_->kind != Kind::Bytes; }
    // Bytes of one element, of the colour target's format or the depth
    // buffer's.
    std::uint32_t ElementBytes() const {
        return layout_ != nullptr ? layout_->bytes : depth_ != nullptr ? depth_->bytes : 4;
    }

    // An element of the colour target as blue, green, red and alpha bytes.
    void Load(const std::uint8_t* element, std::uint8_t bgra[4]) const {
        std::uint32_t v = 0;
        std::memcpy(&v, element, layout_->bytes);
        for (int ch = 0; ch < 4; ++ch) {
            const Field& f = layout_->field[ch];
            if (f.width == 0) {
                bgra[ch] = 255;
                continue;
            }
            const std::uint32_t x = (v >> f.shift) & ((1u << f.width) - 1);
            std::uint32_t wide = 0;
            for (int at = 8 - int(f.width); at > -int(f.width); at -= int(f.width))
                wide |= at >= 0 ? x << at : x >> -at;
            bgra[ch] = std::uint8_t(wide & 255);
        }
    }
    // Blue, green, red and alpha bytes into an element of the colour target.
    void Store(const std::uint8_t bgra[4], std::uint8_t* element) const {
        std::uint32_t v = 0;
        for (int ch = 0; ch < 4; ++ch) {
            const Field& f = layout_->field[ch];
            if (!f.stored) continue;
            const std::uint32_t max = (1u << f.width) - 1;
            v |= ((bgra[ch] * max + 127) / 255) << f.shift;
        }
        std::memcpy(element, &v, layout_->bytes);
    }

    // An element as the output stage works on it: for a format of bytes
    // or fields, blue, green, red and alpha bytes in its first four bytes;
    // for one of halves or floats, red, green, blue and alpha as four
    // floats.
    using Copy = std::array<std::uint8_t, 16>;
    void Load(const std::uint8_t* element, Copy* c) const {
        *c = Copy{};
        if (!Floats()) return Load(element, c->data());
        float rgba[4];
        for (int ch = 0; ch < 4; ++ch) {
            if (layout_->kind == Kind::Half) {
                std::uint16_t h = 0;
                std::memcpy(&h, element + 2 * ch, 2);
                rgba[ch] = FloatOfHalf(h);
            } else {
                std::memcpy(&rgba[ch], element + 4 * ch, 4);
            }
        }
        std::memcpy(c->data(), rgba, sizeof rgba);
    }
    void Store(const Copy& c, std::uint8_t* element) const {
        if (!Floats()) return Store(c.data(), element);
        float rgba[4];
        std::memcpy(rgba, c.data(), sizeof rgba);
        for (int ch = 0; ch < 4; ++ch) {
            if (layout_->kind == Kind::Half) {
                const std::uint16_t h = HalfOf(rgba[ch]);
                std::memcpy(element + 2 * ch, &h, 2);
            } else {
                std::memcpy(element + 4 * ch, &rgba[ch], 4);
            }
        }
    }
    // The colour a copy holds, red to alpha: bytes as fractions of 255,
    // halves and floats as they are.
    void Colour(const Copy& c, float rgba[4]) const {
        if (Floats()) {
            std::memcpy(rgba, c.data(), 16);
            return;
        }
        static constexpr int kByte[4] = {2, 1, 0, 3};
        for (int ch = 0; ch < 4; ++ch) rgba[ch] = float(c[kByte[ch]]) / 255.0f;
    }

    static float FloatOfHalf(std::uint16_t h) {
        const std::uint32_t sign = h >> 15, e = (h >> 10) & 31, m = h & 1023;
        const float v = e == 0    ? std::ldexp(float(m), -24)
                        : e == 31 ? (m == 0 ? INFINITY : NAN)
                                  : std::ldexp(float(m | 1024), int(e) - 25);
        return sign != 0 ? -v : v;
    }
    // A float as the nearest half (ties to even); beyond the largest half
    // infinity, a NaN stays one.
    static std::uint16_t HalfOf(float f) {
        std::uint32_t x = 0;
        std::memcpy(&x, &f, 4);
        const std::uint32_t sign = (x >> 16) & 0x8000u, e = (x >> 23) & 0xFF;
        std::uint32_t m = x & 0x7FFFFF;
        if (e == 0xFF) return std::uint16_t(sign | 0x7C00u | (m != 0 ? 0x200u : 0u));
        const int exp = int(e) - 127 + 15;
        if (exp >= 31) return std::uint16_t(sign | 0x7C00u);
        std::uint32_t shift = 13, h = 0;
        if (exp <= 0) {
            // A subnormal half: the mantissa with its leading one, shifted
            // by the exponent's shortfall.
            if (exp < -10) return std::uint16_t(sign);
            m |= 0x800000u;
            shift = std::uint32_t(14 - exp);
            h = m >> shift;
        } else {
            h = std::uint32_t(exp) << 10 | m >> 13;
        }
        const std::uint32_t rest = m & ((1u << shift) - 1), halfway = 1u << (shift - 1);
        // A carry out of the mantissa moves into the exponent, as it should.
        if (rest > halfway || (rest == halfway && (h & 1) != 0)) ++h;
        return std::uint16_t(sign | h);
    }

private:
    // A channel's lowest bit and width in the little-endian element (width
    // 0: the format holds no such channel; it reads full) and whether it is
    // stored there (luminance is read into red, green and blue alike and
    // stored from red).
    struct Field {
        std::uint8_t shift, width;
        bool stored;
    };
    enum class Kind : std::uint8_t { Bytes, Half, Float };
    struct Layout {
        std::uint32_t format, bytes;
        Field field[4];  // blue, green, red, alpha (formats of bytes and fields)
        Kind kind;
    };
    static constexpr Layout kLayouts[] = {
        {102, 4, {{0, 8, true}, {8, 8, true}, {16, 8, true}, {24, 8, true}}, Kind::Bytes},
        {120, 4, {{0, 8, true}, {8, 8, true}, {16, 8, true}, {24, 8, true}}, Kind::Bytes},
        {100, 4, {{16, 8, true}, {8, 8, true}, {0, 8, true}, {24, 8, true}}, Kind::Bytes},
        {78, 2, {{0, 5, true}, {5, 6, true}, {11, 5, true}, {0, 0, false}}, Kind::Bytes},
        {70, 2, {{0, 4, true}, {4, 4, true}, {8, 4, true}, {12, 4, true}}, Kind::Bytes},
        {74, 2, {{0, 5, true}, {5, 5, true}, {10, 5, true}, {15, 1, true}}, Kind::Bytes},
        {81, 2, {{0, 8, false}, {0, 8, false}, {0, 8, true}, {8, 8, true}}, Kind::Bytes},
        {48, 1, {{0, 8, false}, {0, 8, false}, {0, 8, true}, {0, 0, false}}, Kind::Bytes},
        {60, 8, {}, Kind::Half},
        {52, 16, {}, Kind::Float},
    };
    static_assert(sizeof kLayouts / sizeof kLayouts[0] == 10);
    static const Layout* LayoutOf(std::uint32_t format) {
        for (const Layout& l : kLayouts)
            if (l.format == format) return &l;
        return nullptr;
    }

    Sim2dEngine::Surface surface_;
    std::uint32_t height_ = 0;
    const Layout* layout_ = nullptr;
    const DepthForm* depth_ = nullptr;
};

}  // namespace tb
