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
// (bits 11-15), green (5-10) and blue (0-4) (78, opaque), or single bytes
// of luminance (48, opaque: read into red, green and blue, written from
// red). A field is read with its top
// bits repeated below it and written rounded to its width. Any other
// format is refused with its number.
//
// Header-only: the kernel-side test programs build the engine from source.
#pragma once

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
    // The depth buffer format the output stage reads: 32-bit elements of
    // 24-bit depth (bits 8-31) and 8-bit stencil (bits 0-7).
    static constexpr std::uint32_t kDepthFormat = 125;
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
        if (format != kDepthFormat) {
            char b[120];
            std::snprintf(b, sizeof b, "depth buffer format %u (0xB9 0x%08X) is not read", format, st.Reg(0xB9));
            if (why != nullptr) *why = b;
            return false;
        }
        *out = t;
        return true;
    }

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
    // Bytes of one element: 4 for the depth buffer.
    std::uint32_t ElementBytes() const { return layout_ != nullptr ? layout_->bytes : 4; }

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

private:
    // A channel's lowest bit and width in the little-endian element (width
    // 0: the format holds no such channel; it reads full) and whether it is
    // stored there (luminance is read into red, green and blue alike and
    // stored from red).
    struct Field {
        std::uint8_t shift, width;
        bool stored;
    };
    struct Layout {
        std::uint32_t format, bytes;
        Field field[4];  // blue, green, red, alpha
    };
    static constexpr Layout kLayouts[] = {
        {102, 4, {{0, 8, true}, {8, 8, true}, {16, 8, true}, {24, 8, true}}},
        {120, 4, {{0, 8, true}, {8, 8, true}, {16, 8, true}, {24, 8, true}}},
        {100, 4, {{16, 8, true}, {8, 8, true}, {0, 8, true}, {24, 8, true}}},
        {78, 2, {{0, 5, true}, {5, 6, true}, {11, 5, true}, {0, 0, false}}},
        {48, 1, {{0, 8, false}, {0, 8, false}, {0, 8, true}, {0, 0, false}}},
    };
    static_assert(sizeof kLayouts / sizeof kLayouts[0] == 5);
    static const Layout* LayoutOf(std::uint32_t format) {
        for (const Layout& l : kLayouts)
            if (l.format == format) return &l;
        return nullptr;
    }

    Sim2dEngine::Surface surface_;
    std::uint32_t height_ = 0;
    const Layout* layout_ = nullptr;
};

}  // namespace tb
