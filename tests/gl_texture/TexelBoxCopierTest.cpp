// The texel box copier against per-texel models of the three storage
// layouts, in both directions.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "Common/ICD/GL/Texture/TexelBoxCopier.h"

namespace {

// Each test fills a source with repeatable bytes, runs the copier through Set and Execute, and
// compares the result with an address computed texel by texel in the test itself. Linear boxes,
// compressed blocks, interleaved volumes and rotated borders are covered, and but for the
// compressed case the copy is also run from storage to the client image. The first box and pointer
// given to Set describe image A and the second ones image B, whichever way the data flows; the
// upload flag alone picks the direction.
std::vector<uint8_t> Pattern(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (uint8_t& b : v) b = uint8_t(rng());
    return v;
}

// Both buffers start with different patterns and are compared whole, so a byte written outside the
// box, or into the side that is only read, fails as surely as a wrong texel.
TEST(TexelBoxCopier, LinearBoxesBothDirections) {
    struct Case {
        int w, h, d, bpp;
        TexelCopyBox src, dst;
        int rowPitch, slicePitch;
    };
    const Case cases[] = {
        {7, 5, 1, 4, {1, 2, 0, 6, 5, 1}, {0, 0, 0, 5, 3, 1}, 0, 0},     // pitches of image A
        {7, 5, 3, 2, {0, 1, 1, 7, 4, 3}, {2, 3, 0, 9, 6, 2}, 40, 400},  // own storage pitches
        {3, 3, 1, 16, {0, 0, 0, 3, 3, 1}, {1, 1, 0, 4, 4, 1}, 80, 400},
    };
    for (const Case& c : cases) {
        for (int upload : {1, 0}) {
            SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << "x" << c.d << " upload " << upload);
            // A row pitch of 0 selects image A's tight pitches for B: the first case gives 7 * 4 =
            // 28 bytes a row and 28 * 5 = 140 a slice. The case's slice pitch counts only along
            // with a row pitch of its own.
            const int rp = c.rowPitch ? c.rowPitch : c.w * c.bpp, sp = c.rowPitch ? c.slicePitch : rp * c.h;
            // Image B has a fixed 4096 bytes; a new case must keep its destination box inside them
            // under its pitches.
            std::vector<uint8_t> a = Pattern(size_t(c.w) * c.h * c.d * c.bpp, 1), b = Pattern(4096, 2);
            std::vector<uint8_t> wantA = a, wantB = b;
            for (int z = 0; z < c.src.z1 - c.src.z0; ++z)
                for (int y = 0; y < c.src.y1 - c.src.y0; ++y)
                    for (int x = 0; x < c.src.x1 - c.src.x0; ++x)
                        for (int k = 0; k < c.bpp; ++k) {
                            // Image A is tightly packed. In the second case the first texel of the
                            // box, (0, 1, 1), lies at ((1 * 5 + 1) * 7 + 0) * 2 = 84.
                            const size_t ia =
                                ((size_t(c.src.z0 + z) * c.h + c.src.y0 + y) * c.w + c.src.x0 + x) * c.bpp + k;
                            // Image B goes by the pitches: the same texel lands at (2, 3, 0), byte
                            // 0 * 400 + 3 * 40 + 2 * 2 = 124.
                            const size_t ib = size_t(c.dst.z0 + z) * sp + size_t(c.dst.y0 + y) * rp +
                                              size_t(c.dst.x0 + x) * c.bpp + k;
                            if (upload)
                                wantB[ib] = a[ia];
                            else
                                wantA[ia] = b[ib];
                        }
            TexelBoxCopier copier;
            copier.Set(c.w, c.h, c.d, 0, 0, 0, c.src, c.dst, c.rowPitch, c.slicePitch, a.data(), b.data(), c.bpp * 8, 0,
                       0, upload, 31);
            EXPECT_EQ(copier.Execute(), 1u);
            EXPECT_EQ(a, wantA);
            EXPECT_EQ(b, wantB);
            // The copier must report the pitches it worked with, so a 0 passed in reads back as
            // the derived value.
            EXPECT_EQ(copier.rowPitch, rp);
            EXPECT_EQ(copier.slicePitch, sp);
        }
    }
}

TEST(TexelBoxCopier, CompressedImagesCopyWholeBlocks) {
    // 10 x 10 texels of 4 bits: 3 x 3 blocks of 8 bytes.
    std::vector<uint8_t> a = Pattern(3 * 3 * 8, 3), b(3 * 3 * 8, 0);
    TexelBoxCopier copier;
    copier.Set(10, 10, 1, 10, 10, 1, {0, 0, 0, 10, 10, 1}, {0, 0, 0, 10, 10, 1}, 0, 0, a.data(), b.data(), 4, 0, 1, 1,
               68);
    EXPECT_EQ(copier.Execute(), 1u);
    EXPECT_EQ(a, b);
    // The pitch of a compressed image spans a row of blocks, 3 * 8 bytes, not a row of texels.
    EXPECT_EQ(copier.rowPitch, 24);
    // A sub-box from texel (4, 4) to the edge: blocks (1, 1) to (2, 2) of a 16-byte format.
    std::vector<uint8_t> c = Pattern(3 * 3 * 16, 4), d(3 * 3 * 16, 0);
    copier.Set(10, 10, 1, 10, 10, 1, {4, 4, 0, 10, 10, 1}, {4, 4, 0, 10, 10, 1}, 0, 0, c.data(), d.data(), 8, 0, 1, 1,
               72);
    copier.Execute();
    for (int by = 0; by < 3; ++by)
        for (int bx = 0; bx < 3; ++bx)
            for (int k = 0; k < 16; ++k) {
                const size_t i = (size_t(by) * 3 + bx) * 16 + k;
                // Row 0 and column 0 of the blocks must keep their zeros; the first block copied,
                // (1, 1), starts at byte (1 * 3 + 1) * 16 = 64.
                EXPECT_EQ(d[i], bx >= 1 && by >= 1 ? c[i] : 0) << bx << "," << by;
            }
}

TEST(TexelBoxCopier, InterleavedLuminanceVolumes) {
    for (int fmt : {54, 55}) {
        for (int border : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "format " << fmt << " border " << border);
            const int w = 4, h = 4, d = 8, bpp = fmt == 54 ? 1 : 2;
            std::vector<uint8_t> a = Pattern(size_t(w) * h * d * bpp, 5), b(a.size(), 0);
            TexelBoxCopier copier;
            copier.Set(w, h, d, w, h, d, {0, 0, 0, w, h, d}, {0, 0, 0, w, h, d}, 0, 0, a.data(), b.data(), bpp * 8,
                       border, 0, 1, fmt);
            EXPECT_EQ(copier.Execute(), 1u);
            if (fmt == 54 && !border) {
                EXPECT_EQ(b[69], a[(5 * h + 0) * w + 1]) << "texel (1, 0, 5) at byte 69";
            }
            for (int z = 0; z < d; ++z)
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) {
                        // With a border, coordinate 0 moves to the last place and the others step
                        // down by one: for size 4, 0, 1, 2, 3 become 3, 0, 1, 2.
                        auto rot = [&](int c, int size) { return border ? (c == 0 ? size - 1 : c - 1) : c; };
                        const int sx = rot(x, w), sy = rot(y, h), sz = rot(z, d);
                        // Slices are stored in groups of four, and within a group the four slices'
                        // texels for one (x, y) lie side by side. With a border, client texel (0,
                        // 0, 0) rotates to (3, 3, 7), so it is texel 64 + 4 * 15 + 3 = 127, the
                        // last of 128.
                        const size_t at = size_t(bpp) * ((sz / 4) * 4 * w * h + 4 * (sy * w + sx) + sz % 4);
                        for (int k = 0; k < bpp; ++k)
                            ASSERT_EQ(b[at + k], a[((size_t(z) * h + y) * w + x) * bpp + k])
                                << x << "," << y << "," << z;
                    }
            // The copy back restores the client image.
            std::vector<uint8_t> back(a.size(), 0);
            // The buffers keep their places in the call and only the upload flag turns to 0, so b
            // is now the source.
            copier.Set(w, h, d, w, h, d, {0, 0, 0, w, h, d}, {0, 0, 0, w, h, d}, 0, 0, back.data(), b.data(), bpp * 8,
                       border, 0, 0, fmt);
            copier.Execute();
            EXPECT_EQ(back, a);
        }
    }
}

TEST(TexelBoxCopier, BorderTexelsGoToTheFarEnd) {
    // 6 x 6 RGBA8 (4 x 4 plus border): GL (0, 0) -> storage (5, 5), (1, 1) -> (0, 0), (5, 3) -> (4, 2).
    const int n = 6;
    std::vector<uint8_t> a = Pattern(n * n * 4, 6), b(n * n * 4, 0);
    TexelBoxCopier copier;
    copier.Set(n, n, 1, n, n, 1, {0, 0, 0, n, n, 1}, {0, 0, 0, n, n, 1}, 0, 0, a.data(), b.data(), 32, 1, 0, 1, 31);
    EXPECT_EQ(copier.Execute(), 1u);
    // The row width 6 is written out here and must follow n. The memcpy reads a whole texel
    // without an aligned or aliased access.
    auto texel = [](const std::vector<uint8_t>& v, int x, int y) {
        uint32_t t;
        std::memcpy(&t, &v[(size_t(y) * 6 + x) * 4], 4);
        return t;
    };
    EXPECT_EQ(texel(b, 5, 5), texel(a, 0, 0));
    EXPECT_EQ(texel(b, 0, 0), texel(a, 1, 1));
    EXPECT_EQ(texel(b, 4, 2), texel(a, 5, 3));
    // The rotation maps the 36 texels one to one, so this loop checks every stored texel once.
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            EXPECT_EQ(texel(b, x == 0 ? n - 1 : x - 1, y == 0 ? n - 1 : y - 1), texel(a, x, y)) << x << "," << y;
    // And back.
    std::vector<uint8_t> back(a.size(), 0);
    copier.Set(n, n, 1, n, n, 1, {0, 0, 0, n, n, 1}, {0, 0, 0, n, n, 1}, 0, 0, back.data(), b.data(), 32, 1, 0, 0, 31);
    copier.Execute();
    EXPECT_EQ(back, a);
}

}  // namespace
