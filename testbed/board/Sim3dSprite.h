// The point-coordinate corners of the simulated board's 3D path: the
// set-up's program block of texture unit u writes, for each of the three
// corners of a point's square (0x48 the top-left, 0x49 the top-right, 0x4A
// the bottom-left opening it), the corner's slice coordinate (0x4C), its t
// (0x4E) and its s (0x55 + u), the same corner registers the pixel unit's
// quads take. The coordinates run linearly across the square, from the
// top-left corner's to the top-right's along a row and to the
// bottom-left's down a column. The registers keep their values; which
// units take them on a draw the set-up's descriptors tell
// (Sim3dPixelPass.h).
//
// Header-only: the kernel-side test programs build the engine from source.
#pragma once

#include <cstdint>
#include <cstring>

namespace tb {

class Sim3dSprite {
public:
    static constexpr unsigned kUnits = 4;

    // Takes one register write the engine applied.
    void Observe(std::uint8_t reg, std::uint32_t value) {
        if (reg >= 0x48 && reg <= 0x4A) {
            corner_ = static_cast<int>(reg - 0x48);
            t_ = slice_ = 0;
            tSet_ = false;
        } else if (reg == 0x4C) {
            slice_ = F(value);
        } else if (reg == 0x4E) {
            t_ = F(value);
            tSet_ = true;
        } else if (reg >= 0x55 && reg < 0x55 + kUnits && corner_ >= 0 && tSet_) {
            Corner& c = corners_[reg - 0x55][corner_];
            c = Corner{F(value), t_, slice_};
            written_[reg - 0x55] |= static_cast<std::uint8_t>(1u << corner_);
        }
    }

    // Whether unit u's three corners were written.
    bool Complete(unsigned u) const { return u < kUnits && written_[u] == 7; }

    // Unit u's coordinates (s, t, slice, 1) at fraction a of the square's
    // width from its left side and b of its height from its top.
    void At(unsigned u, float a, float b, float out[4]) const {
        const Corner* c = corners_[u];
        out[0] = c[0].s + (c[1].s - c[0].s) * a + (c[2].s - c[0].s) * b;
        out[1] = c[0].t + (c[1].t - c[0].t) * a + (c[2].t - c[0].t) * b;
        out[2] = c[0].slice + (c[1].slice - c[0].slice) * a + (c[2].slice - c[0].slice) * b;
        out[3] = 1.0f;
    }

private:
    struct Corner {
        float s = 0, t = 0, slice = 0;
    };
    static float F(std::uint32_t v) {
        float f;
        std::memcpy(&f, &v, 4);
        return f;
    }
    Corner corners_[kUnits][3];
    std::uint8_t written_[kUnits] = {};
    int corner_ = -1;
    float t_ = 0, slice_ = 0;
    bool tSet_ = false;
};

}  // namespace tb
