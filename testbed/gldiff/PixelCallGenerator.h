// Seeded random pixel transfer sequences for the differential tests
// against a peer implementation: the window patterned by scissored, masked
// clears of its colour, depth and stencil buffers, then read back with
// glReadPixels under random pixel-store settings (alignment, row length,
// skipped pixels and rows, swapped bytes, LSB first) and pixel-transfer
// settings (scales, biases, index shift and offset, maps) in every format
// and type. A sequence is plain data, replayed on each side by the caller.
//
// Limits the generator stays inside, listed once:
// - reads lie inside the 64 x 48 window (GL 2.0 section 4.3.2: pixels
//   outside it are undefined);
// - clear colours and depths the buffers hold exactly (multiples of 1/255
//   and 1/256), scales and biases that are short binary fractions, so that
//   the rounding of the implementation shows only where GL fixes it.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "testbed/gldiff/ClearArguments.h"

namespace gldiff {

enum class PixelOp : std::uint8_t { Clear, ReadPixels, Count };

struct PixelCall {
    PixelOp op = PixelOp::Clear;
    // Clear: x, y, w, h of the scissor, the clear bits, colour mask bits,
    //   depth mask, stencil value, stencil mask; f: colour, depth.
    // ReadPixels: x, y, w, h, format, type, pack alignment, row length, skip
    //   pixels, skip rows, swap bytes, LSB first, transfer bits (1 colour
    //   scale and bias, 2 colour maps, 4 depth scale and bias, 8 index shift
    //   and offset, 16 stencil map), index shift, index offset;
    //   f: the four colour scales, the four biases, depth scale and bias.
    std::int32_t i[16] = {};
    float f[10] = {};
    // The maps R, G, B, A to themselves and S to S: sizes, then the values.
    std::int32_t mapSize[5] = {};
    std::vector<float> maps;
};

inline constexpr int kTransferScale = 1, kTransferColorMap = 2, kTransferDepth = 4, kTransferIndex = 8,
                     kTransferStencilMap = 16;

class PixelGenerator {
public:
    // bTransfer: pixel-transfer settings besides the pixel-store ones.
    explicit PixelGenerator(std::uint32_t uiSeed, bool bTransfer = true) : m_oRandom(uiSeed), m_bTransfer(bTransfer) {}

    std::vector<PixelCall> Sequence(int iLength) {
        std::vector<PixelCall> out;
        // The whole window cleared first, so that no read sees what a side left.
        PixelCall c;
        c.i[2] = 64, c.i[3] = 48, c.i[4] = 0x4500, c.i[5] = 0xF, c.i[6] = 1, c.i[8] = 0xFF;
        c.f[4] = 1.0f;
        out.push_back(c);
        for (int n = 0; n < iLength; ++n) out.push_back(Chance(35) ? MakeClear() : MakeRead());
        return out;
    }

private:
    int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_oRandom); }
    bool Chance(int iPercent) { return Int(0, 99) < iPercent; }
    template <class T, std::size_t N>
    const T& Pick(const T (&a)[N]) {
        return a[static_cast<std::size_t>(Int(0, int(N) - 1))];
    }

    PixelCall MakeClear() {
        PixelCall c;
        c.op = PixelOp::Clear;
        MakeClearArguments(c, [this](int lo, int hi) { return Int(lo, hi); });
        return c;
    }

    PixelCall MakeRead() {
        static constexpr std::int32_t kFormats[] = {0x1903, 0x1904, 0x1905, 0x1906, 0x1907, 0x1908, 0x80E0,
                                                    0x80E1, 0x1909, 0x190A, 0x1902, 0x1901, 0x1900};
        static constexpr std::int32_t kTypes[] = {0x1401, 0x1400, 0x1403, 0x1402, 0x1405, 0x1404, 0x1406,
                                                  0x8032, 0x8362, 0x8363, 0x8364, 0x8033, 0x8365, 0x8034,
                                                  0x8366, 0x8035, 0x8367, 0x8036, 0x8368, 0x1A00};
        static constexpr float kScales[] = {1.0f, 1.0f, 0.5f, 2.0f, 0.25f, -1.0f, 0.75f};
        static constexpr float kBiases[] = {0.0f, 0.0f, 0.25f, -0.25f, 0.5f, -0.5f, 0.125f};
        static constexpr int kAlignments[] = {1, 2, 4, 8, 4};
        PixelCall c;
        c.op = PixelOp::ReadPixels;
        c.i[2] = Int(1, 8), c.i[3] = Int(1, 8);
        c.i[0] = Int(0, 64 - c.i[2]), c.i[1] = Int(0, 48 - c.i[3]);
        c.i[4] = Pick(kFormats);
        c.i[5] = Pick(kTypes);
        // No packed type with a depth, stencil or index format (GL 2.0
        // section 4.3.2 refuses it, INVALID_OPERATION) and no GL_BITMAP read
        // of the stencil buffer: the peer takes both reads and writes a line
        // of complaint for every pixel, without end for the bitmap.
        // Nor a luminance read as GL_INT or GL_UNSIGNED_INT: the peer
        // converts the sum R + G + B without clamping it to [0, 1] first
        // (GL 2.0 section 4.3.2), and a sum past 1 wraps (0 or -1 for 1).
        while ((c.i[4] <= 0x1902 && c.i[5] >= 0x8032) || c.i[5] == 0x1A00 ||
               ((c.i[4] == 0x1909 || c.i[4] == 0x190A) && (c.i[5] == 0x1404 || c.i[5] == 0x1405)))
            c.i[5] = Pick(kTypes);
        c.i[6] = Pick(kAlignments);
        c.i[7] = Chance(60) ? 0 : c.i[2] + Int(0, 3);
        c.i[8] = Chance(60) ? 0 : Int(0, 3);
        c.i[9] = Chance(60) ? 0 : Int(0, 3);
        c.i[10] = Chance(20) ? 1 : 0;
        c.i[11] = Chance(20) ? 1 : 0;
        c.i[12] = (Chance(30) ? kTransferScale : 0) | (Chance(20) ? kTransferColorMap : 0) |
                  (Chance(25) ? kTransferDepth : 0) | (Chance(25) ? kTransferIndex : 0) |
                  (Chance(20) ? kTransferStencilMap : 0);
        if (!m_bTransfer) c.i[12] = 0;
        c.i[13] = Int(-3, 3);
        c.i[14] = Int(-20, 20);
        for (int k = 0; k < 4; ++k) c.f[k] = Pick(kScales), c.f[4 + k] = Pick(kBiases);
        c.f[8] = Pick(kScales), c.f[9] = Pick(kBiases);
        for (int m = 0; m < 5; ++m) {
            // S to S needs a power of two; the colour maps take any size.
            c.mapSize[m] = m == 4 ? 1 << Int(0, 3) : Int(1, 8);
            for (int k = 0; k < c.mapSize[m]; ++k)
                c.maps.push_back(m == 4 ? float(Int(0, 255)) : float(Int(0, 255)) / 255.0f);
        }
        return c;
    }

    std::mt19937 m_oRandom;
    bool m_bTransfer;
};

}  // namespace gldiff
