// A DXT decoder written from the published EXT_texture_compression_s3tc
// definition, apart from the driver's: block layout, 5:6:5 expansion by bit
// replication, the colour0 > colour1 switch of DXT1 and the alpha codes of
// DXT3 and DXT5. Interpolated colours at a third round to nearest, the
// DXT1 midpoint and the DXT5 alphas truncate.
#pragma once

#include <array>
#include <cstdint>

namespace dxtref {

constexpr uint32_t kRgbDxt1 = 0x83F0, kRgbaDxt1 = 0x83F1, kRgbaDxt3 = 0x83F2, kRgbaDxt5 = 0x83F3;

using Rgba = std::array<int, 4>;

inline Rgba Expand565(unsigned c) {
    const int r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    return {(r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2), 255};
}

// round((2a + b) / 3) in integers.
inline int Third(int a, int b) { return (2 * (2 * a + b) + 3) / 6; }

// Texel (x, y) of one block.
inline Rgba DecodeTexel(const uint8_t* block, uint32_t format, int x, int y) {
    const bool dxt1 = format == kRgbDxt1 || format == kRgbaDxt1;
    const uint8_t* cb = dxt1 ? block : block + 8;
    const unsigned color0 = cb[0] + 256u * cb[1];
    const unsigned color1 = cb[2] + 256u * cb[3];
    const uint32_t bits = cb[4] + 256u * (cb[5] + 256u * (cb[6] + 256u * cb[7]));
    const int code = (bits >> (2 * (4 * y + x))) & 3;
    const Rgba c0 = Expand565(color0), c1 = Expand565(color1);
    Rgba out{0, 0, 0, 255};
    const bool fourColors = !dxt1 || color0 > color1;
    for (int k = 0; k < 3; ++k) {
        if (code == 0)
            out[k] = c0[k];
        else if (code == 1)
            out[k] = c1[k];
        else if (fourColors)
            out[k] = code == 2 ? Third(c0[k], c1[k]) : Third(c1[k], c0[k]);
        else
            out[k] = code == 2 ? (c0[k] + c1[k]) / 2 : 0;
    }
    if (format == kRgbaDxt1 && !fourColors && code == 3) out[3] = 0;
    if (format == kRgbaDxt3) {
        const int nibble = (block[(4 * y + x) / 2] >> (4 * (x & 1))) & 0xF;
        out[3] = nibble * 17;
    } else if (format == kRgbaDxt5) {
        const int a0 = block[0], a1 = block[1];
        uint64_t abits = 0;
        for (int b = 0; b < 6; ++b) abits |= uint64_t(block[2 + b]) << (8 * b);
        const int acode = (abits >> (3 * (4 * y + x))) & 7;
        if (acode == 0)
            out[3] = a0;
        else if (acode == 1)
            out[3] = a1;
        else if (a0 > a1)
            out[3] = ((8 - acode) * a0 + (acode - 1) * a1) / 7;
        else if (acode == 6)
            out[3] = 0;
        else if (acode == 7)
            out[3] = 255;
        else
            out[3] = ((6 - acode) * a0 + (acode - 1) * a1) / 5;
    }
    return out;
}

}  // namespace dxtref
