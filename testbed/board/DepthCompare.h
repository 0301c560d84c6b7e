// The texture unit's comparison of a depth texel, as a comparing sampler
// does it: the reference r (r / q for a projected fetch) clamped to [0, 1],
// compared by the sampler's comparison code (0 never, 1 less, 2 less or
// equal, 3 equal, 4 not equal, 5 greater or equal, 6 greater, 7 always;
// the reference on the left) with the texel's depth, reads 1 where it
// passes, else 0, in red, green and blue, alpha 1. The board's units and
// the shader models that stand for them share it.
//
// Header-only, with no other includes of the board.
#pragma once

#include <cstdint>

namespace tb {

struct DepthCompare {
    // The reference as the unit compares it: clamped to [0, 1], NaN as 0.
    static float Reference(float r) { return !(r > 0) ? 0.0f : r > 1 ? 1.0f : r; }
    // Whether reference r passes comparison code k against depth d.
    static bool Passes(std::uint32_t k, float r, float d) {
        switch (k & 7) {
        case 0: return false;
        case 1: return r < d;
        case 2: return r <= d;
        case 3: return r == d;
        case 4: return r != d;
        case 5: return r >= d;
        case 6: return r > d;
        default: return true;
        }
    }
    // The texel a comparing unit reads in place of a depth texel.
    static void Texel(std::uint32_t k, float reference, float d, float out[4]) {
        const float v = Passes(k, reference, d) ? 1.0f : 0.0f;
        out[0] = out[1] = out[2] = v, out[3] = 1;
    }
};

}  // namespace tb
