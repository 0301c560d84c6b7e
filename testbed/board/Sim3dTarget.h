// Colour target 0 of the simulated board's 3D path as its registers give
// it: the board address in register 0xB0 and the location word in 0xB1
// (format in bits 25-31, layout in bits 16-18, width field in bits 0-15),
// addressed as the 2D engine addresses its targets (linear rows of the
// width field's pitch, or the board's tiles under the memory
// configuration). Rows are stored from the top of the image, as every
// surface of the board; a fragment's window y counts from the bottom row,
// as GL counts window rows, so window row y is stored row height - 1 - y.
//
// The output stage writes 32-bit elements of blue, green, red and alpha
// bytes (Sim3dOutput.h): the target formats of that layout (register
// formats 102 and 120) are taken; any other is refused with its number.
//
// Header-only: the kernel-side test programs build the engine from source.
#pragma once

#include <cstdint>
#include <cstdio>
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
        if (format != 102 && format != 120) {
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

    // The element of window pixel (x, y); null outside the target's rows or
    // outside board memory.
    std::uint8_t* Element(std::int32_t x, std::int32_t y, std::uint32_t memConfig, const Access& at) const {
        if (x < 0 || y < 0 || static_cast<std::uint32_t>(y) >= height_) return nullptr;
        if (static_cast<std::uint32_t>(x) >= surface_.Pitch(memConfig & 3)) return nullptr;
        const std::uint32_t row = height_ - 1 - static_cast<std::uint32_t>(y);
        const std::uint64_t a = Sim2dEngine::PixelAddress(surface_, static_cast<std::uint32_t>(x), row, memConfig);
        if (a == ~0ull || (a + 4) >> 32) return nullptr;
        return at(static_cast<std::uint32_t>(a), 4);
    }

    std::uint32_t Height() const { return height_; }

private:
    Sim2dEngine::Surface surface_;
    std::uint32_t height_ = 0;
};

}  // namespace tb
