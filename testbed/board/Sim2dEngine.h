// The simulated board's 2D engine: each write of the size register 0xFC
// runs what the control word in 0xF0 selects over the origins in 0xF2
// (source) and 0xF3 (destination) and the size written, into colour target
// 0 (0xB0/0xB1):
//   - bit 26 set: a fill with the value of window 24's 0x90 under the plane
//     mask in window 24's 0x92 (64- and 128-bit elements take their two or
//     four value words from window 24's 0x94 to 0x97);
//   - otherwise a copy from texture unit 0's surface (0x78-0x7A) under the
//     same plane mask.
// Bits 0-3 are the raster operation: result bit = bit ((s << 1) | d) of the
// operation for source bit s and destination bit d. A negative width or
// height in the size word walks that axis upward (an overlapping copy to
// the left or up); a positive one walks it downward.
//
// Surfaces are described by their location words: address with the memory
// field in bits 0-1; width field, tiling mode (bits 16-18), large-tile bit
// (21) and register format (25-31). Linear surfaces of 8, 16, 32, 64 and 128
// bits and tiled 32-bit surfaces are drawn (the raster operation applies to
// each 32-bit word of a wide element, the plane mask to elements of up to
// 32 bits only). Tiled surfaces of other element sizes, whose layout this
// model does not know, are left undrawn and counted; a copy between element
// sizes, or an element outside memory, stops the engine.
//
// Header-only: the kernel-side test programs build the engine from source.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>

#include "WDDM/RsFormats.h"
#include "testbed/render/PacketDecode.h"

namespace tb {

class Sim2dEngine {
public:
    using Access = std::function<std::uint8_t*(std::uint32_t gpu, std::uint32_t bytes)>;

    // A surface as the engine reads it from a location's address and second word.
    struct Surface {
        std::uint32_t base = 0;
        std::uint32_t widthField = 0;
        std::uint32_t mode = 0;
        bool large = false;
        std::uint32_t format = 0;
        std::uint32_t bpp = 32;

        static Surface From(std::uint32_t address, std::uint32_t word1) {
            Surface s;
            s.base = address & ~3u;
            s.widthField = word1 & 0xFFFF;
            s.mode = (word1 >> 16) & 7;
            s.large = (word1 >> 21) & 1;
            s.format = word1 >> 25;
            s.bpp = BitsOf(s.format);
            return s;
        }
        // Pixels per row: the width field, aligned to the 32-pixel tile pitch
        // on tiled surfaces (whose destination locations carry the width).
        std::uint32_t Pitch() const {
            if (mode == 0) return widthField;
            const std::uint32_t p = (widthField + 31) & ~31u;
            return p < 32 ? 32 : p;
        }
    };

    // Element sizes the engine draws (8 to 128 bits); 0 for the others.
    static std::uint32_t BitsOf(std::uint32_t f) {
        const std::uint32_t b = Zor::BitsPerPixel(f);
        return (b == 8 || b == 16 || b == 32 || b == 64 || b == 128) ? b : 0;
    }

    // Byte address of pixel (x, y) of a 32-bit surface in large or thin tiles,
    // for memory configuration cfg (bits 0-1) and bank mode bm (bits 19-20).
    static std::uint64_t Tiled32(const Surface& s, std::uint32_t x, std::uint32_t y, std::uint32_t cfg, std::uint32_t bm) {
        auto b = [](std::uint32_t v, int k) -> std::uint64_t { return (v >> k) & 1; };
        const std::uint32_t W = s.Pitch();
        const std::uint32_t e = (W % 64) == 0 ? 1 : 0;
        const std::uint64_t in = b(x, 0) << 2 | b(x, 1) << 3 | b(x, 2) << 4 | b(y, 0) << 5 | b(y, 1) << 6 | b(x, 3) << 7;
        const std::uint64_t base = s.base;
        std::uint64_t raw;
        if (cfg != 2 && !s.large) {
            const std::uint64_t b8 = b(x, 4) ^ b(y, 2), b9 = b(x, 4) ^ b(x, 5) ^ b(y, 3);
            raw = (base & ~0x3FFull) + (std::uint64_t(y >> (3 - e)) << 10) + (b8 << 8) + (b9 << 9) + in;
        } else if (!s.large) {
            const std::uint64_t b8 = b(x, 4) ^ b(y, 2), b9 = b(x, 5) ^ b(y, 2) ^ b(y, 3) ^ b(y, 4);
            raw = ((std::uint64_t(y >> (3 - e)) + (base >> 10)) << 10) + (b8 << 8) + (b9 << 9) + in;
        } else if (cfg != 2) {
            const std::uint64_t tile = std::uint64_t(y >> 4) * (W >> 5) + (x >> 5);
            const std::uint64_t b8 = b(x, 4) ^ b(y, 2);
            const std::uint64_t b9 = b(x, 4) ^ b(x, 5) ^ b(x, 6) ^ b(y, 4) ^ ((b(x, 4) ^ b(y, 2) ^ b(y, 3)) & b(x, 5));
            const std::uint64_t b10 = b(x, 5) ^ b(y, 3);
            raw = cfg == 1 ? (tile << 11) + ((b10 + (base >> 10)) << 10) : (tile << 11) + (b10 << 10) + (base & ~0x7FFull);
            raw += (b8 << 8) + (b9 << 9) + in;
        } else {
            const std::uint64_t tile = std::uint64_t(y >> 5) * (W >> 5) + (x >> 5);
            const std::uint64_t b8 = b(x, 4) ^ b(y, 2), b9 = b(x, 5) ^ b(y, 2) ^ b(y, 3);
            const std::uint64_t b10 = b(x, 5) ^ b(x, 6) ^ b(x, 7) ^ b(y, 4), b11 = b(x, 5) ^ b(x, 7) ^ b(y, 3) ^ b(y, 5);
            raw = (base & ~0x3FFull) + (tile << 12) + (b8 << 8) + (b9 << 9) + (b10 << 10) + (b11 << 11) + in;
        }
        // Bank step: bits 8, 9, 10 take old bits 9, 10, 8 unless cfg 1 or 2 or bm 1.
        if (!(cfg == 1 || cfg == 2 || bm == 1)) {
            const std::uint64_t o8 = b(static_cast<std::uint32_t>(raw), 8), o9 = (raw >> 9) & 1, o10 = (raw >> 10) & 1;
            raw = (raw & ~0x700ull) | o9 << 8 | o10 << 9 | o8 << 10;
        }
        return raw;
    }

    // The address of pixel (x, y); ~0 when the engine cannot draw the surface.
    static std::uint64_t PixelAddress(const Surface& s, std::uint32_t x, std::uint32_t y, std::uint32_t memConfig) {
        if (s.bpp == 0) return ~0ull;
        if (s.mode == 0) return s.base + (std::uint64_t(y) * s.Pitch() + x) * s.bpp / 8;
        if (s.bpp != 32) return ~0ull;
        return Tiled32(s, x, y, memConfig & 3, (memConfig >> 19) & 3);
    }

    static std::uint32_t Rop(std::uint32_t rop, std::uint32_t s, std::uint32_t d) {
        std::uint32_t r = 0;
        for (int i = 0; i < 32; ++i) {
            const std::uint32_t idx = ((s >> i) & 1) << 1 | ((d >> i) & 1);
            r |= ((rop >> idx) & 1) << i;
        }
        return r;
    }

    enum class Result { Drawn, Undrawn, Fault };

    // Runs the operation for one size word.
    static Result Run(const render::RegisterState& st, std::uint32_t size, std::uint32_t memConfig, const Access& at) {
        const std::uint32_t control = st.Reg(0xF0);
        const std::uint32_t rop = control & 15;
        const Surface dst = Surface::From(st.Reg(0xB0), st.Reg(0xB1));
        const std::int32_t w = static_cast<std::int16_t>(size & 0xFFFF), h = static_cast<std::int16_t>(size >> 16);
        const std::uint32_t aw = static_cast<std::uint32_t>(w < 0 ? -w : w), ah = static_cast<std::uint32_t>(h < 0 ? -h : h);
        const std::uint32_t dx0 = st.Reg(0xF3) & 0xFFFF, dy0 = st.Reg(0xF3) >> 16;
        const std::uint32_t sx0 = st.Reg(0xF2) & 0xFFFF, sy0 = st.Reg(0xF2) >> 16;
        // An empty size draws nothing, whatever the surfaces.
        if (aw == 0 || ah == 0) return Result::Drawn;
        const bool fill = (control >> 26) & 1;
        const Surface src = fill ? Surface{} : Surface::From(st.Unit(0, 0x78), st.Unit(0, 0x79));
        if (!fill && src.bpp != dst.bpp) return Result::Fault;
        if ((dst.mode != 0 && dst.bpp != 32) || (!fill && src.mode != 0 && src.bpp != 32)) return Result::Undrawn;
        const std::uint32_t bytes = dst.bpp / 8;
        const std::uint32_t words = bytes < 4 ? 1 : bytes / 4;
        const std::uint32_t mask = words > 1 ? 0xFFFFFFFFu : st.Window(24, 0x92);
        const std::uint32_t elementMask = bytes >= 4 ? 0xFFFFFFFFu : (1u << (8 * bytes)) - 1;
        std::uint32_t value[4] = {st.Window(24, 0x90), 0, 0, 0};
        if (words > 1)
            for (std::uint32_t k = 0; k < 4; ++k) value[k] = st.Window(24, static_cast<std::uint8_t>(0x94 + k));
        for (std::uint32_t j = 0; j < ah; ++j) {
            const std::uint32_t row = h < 0 ? j : ah - 1 - j;
            for (std::uint32_t i = 0; i < aw; ++i) {
                const std::uint32_t col = w < 0 ? i : aw - 1 - i;
                const std::uint64_t da = PixelAddress(dst, dx0 + col, dy0 + row, memConfig);
                std::uint8_t* d = da >> 32 ? nullptr : at(static_cast<std::uint32_t>(da), bytes);
                if (d == nullptr) return Result::Fault;
                std::uint32_t s[4] = {0, 0, 0, 0};
                if (fill) {
                    std::memcpy(s, value, sizeof s);
                } else {
                    const std::uint64_t sa = PixelAddress(src, sx0 + col, sy0 + row, memConfig);
                    const std::uint8_t* p = sa >> 32 ? nullptr : at(static_cast<std::uint32_t>(sa), bytes);
                    if (p == nullptr) return Result::Fault;
                    std::memcpy(s, p, bytes);
                }
                for (std::uint32_t k = 0; k < words; ++k) {
                    const std::uint32_t n = bytes < 4 ? bytes : 4;
                    std::uint32_t old = 0;
                    std::memcpy(&old, d + 4 * k, n);
                    const std::uint32_t v = ((old & ~mask) | (Rop(rop, s[k], old) & mask)) & elementMask;
                    std::memcpy(d + 4 * k, &v, n);
                }
            }
        }
        return Result::Drawn;
    }
};

}  // namespace tb
