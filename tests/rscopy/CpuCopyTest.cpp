// The CPU strategies of copies and fills on surfaces in caller memory,
// against pixman on random boxes: fills and copies of 8, 16 and 32 bits,
// one-bit surfaces against PIXMAN_a1, the red-blue exchange between the two
// 8:8:8:8 orders, and integer-ratio stretches against nearest filtering.
#include <pixman.h>

#include <random>
#include <string>
#include <vector>

#include "tests/rsdevice/DeviceFixture.h"

namespace {

using rsdev::CallerSurface;

// An odd width leaves padding at the end of narrow rows: 97 bytes of 8-bit pixels sit in a pitch
// of 100, and 97 one-bit pixels in a pitch of 16. The whole-row comparisons therefore also catch
// writes past the last column.
constexpr MUINT32 kW = 97, kH = 61;

class CpuCopy : public ::testing::Test {
protected:
    // Acquire and Release have to stay paired across the fixture's life. The device member is
    // constructed before this body runs and destroyed after the destructor's body, so its own
    // constructor and destructor fall outside the pair.
    CpuCopy() { GlobalAllocator::Acquire(); }
    ~CpuCopy() override { GlobalAllocator::Release(); }

    // A surface of a FormatID over memory of 32-bit rows (as pixman wants them), randomly filled.
    struct Image {
        MUINT32 bpp, pitch;
        // The surface owns the bytes and pix is only a view of them, so what Fill or Copy writes
        // through the surface is what pixman reads, and the reverse. The destructor together with
        // the unique_ptr makes Image neither copyable nor movable, which keeps the unref to one
        // per image.
        std::unique_ptr<CallerSurface> s;
        pixman_image_t* pix = nullptr;
        Image(RsDeviceBase* d, MUINT32 fmt, pixman_format_code_t pf, MUINT32 w, MUINT32 h, std::mt19937& rng) {
            bpp = Zor::FormatIdBitsPerElement(fmt);
            // Rounds the row up to whole 32-bit words, since pixman wants a stride that is a
            // multiple of 4. For w = 97: 1 bit gives (97 + 31) / 32 = 4 words or 16 bytes, 16 bits
            // give 1583 / 32 = 49 words or 196 bytes.
            pitch = ((w * bpp + 31) / 32) * 4;
            s = std::make_unique<CallerSurface>(d, fmt, w, h, pitch, pitch * h);
            // Padding is randomised along with the pixels, so a stray write there shows up as a
            // difference.
            for (MUINT8& b : s->bytes) b = static_cast<MUINT8>(rng());
            pix = pixman_image_create_bits(pf, static_cast<int>(w), static_cast<int>(h),
                                           reinterpret_cast<uint32_t*>(s->bytes.data()), static_cast<int>(pitch));
        }
        // This body runs before the members are destroyed, so pixman lets go of the image while
        // the memory under it still exists.
        ~Image() { pixman_image_unref(pix); }
        // A snapshot of pitch * height bytes, padding included; bytes past the last row are not
        // part of it.
        std::vector<MUINT8> Copy() const {
            return std::vector<MUINT8>(s->bytes.begin(), s->bytes.begin() + pitch * s->surface.GetHeight());
        }
    };

    // Corners are drawn from 0 to n inclusive because the upper ones are exclusive: x1 = w reaches
    // the last column, and x0 = x1 gives an empty box. With outside set, x0 = 3 becomes -2, but x0
    // = 50 becomes 45, so the box sticks out on some draws and not on others.
    static RsBox RandomBox(std::mt19937& rng, MUINT32 w, MUINT32 h, bool outside) {
        auto c = [&](MUINT32 n) { return static_cast<MINT32>(rng() % (n + 1)); };
        MINT32 x0 = c(w), x1 = c(w), y0 = c(h), y1 = c(h);
        if (x1 < x0) std::swap(x0, x1);
        if (y1 < y0) std::swap(y0, y1);
        if (outside) x0 -= 5, y1 += 7;
        return RsBox{x0, y0, 0, x1, y1, 1};
    }
    // Each corner is clamped on its own to 0 .. n, so a box lying wholly outside collapses to an
    // empty one instead of turning inside out. The bound is cast to signed because a negative v
    // compared with an unsigned n would count as huge.
    static RsBox Clamp(const RsBox& b, MUINT32 w, MUINT32 h) {
        auto c = [](MINT32 v, MUINT32 n) {
            return v < 0 ? 0 : v > static_cast<MINT32>(n) ? static_cast<MINT32>(n) : v;
        };
        return RsBox{c(b.x0, w), c(b.y0, h), 0, c(b.x1, w), c(b.y1, h), 1};
    }

    RsDeviceBase device;
};

// The first differing byte, as "offset: ours vs reference", or "" when equal.
std::string FirstDifference(const std::vector<MUINT8>& a, const std::vector<MUINT8>& b, MUINT32 pitch) {
    // Returning text lets the assertion print the place: with pitch 100, index 205 reads as row 2
    // byte 5. A difference in size is reported only when the common part agrees.
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (a[i] != b[i])
            return "row " + std::to_string(i / pitch) + " byte " + std::to_string(i % pitch) + ": " +
                   std::to_string(a[i]) + " vs " + std::to_string(b[i]);
    return a.size() == b.size() ? "" : "sizes differ";
}

// Both members must describe the same pixel size, because Image takes the pitch from fmt and hands
// it to pixman together with pix.
struct Format {
    MUINT32 fmt;
    pixman_format_code_t pix;
};
constexpr Format kFormats[] = {{43, PIXMAN_a8}, {10, PIXMAN_r5g6b5}, {12, PIXMAN_a8r8g8b8}};

TEST_F(CpuCopy, FillsEqualPixman) {
    std::mt19937 rng(7);
    for (const Format& f : kFormats) {
        for (int i = 0; i < 60; ++i) {
            Image ours(&device, f.fmt, f.pix, kW, kH, rng), ref(&device, f.fmt, f.pix, kW, kH, rng);
            // Both images start from the same contents. The sizes are equal and the assignment
            // must leave the buffer in place, since ref.pix keeps the pointer it was created with.
            ref.s->bytes = ours.s->bytes;
            const RsBox b = RandomBox(rng, kW, kH, i % 5 == 0);
            const MUINT32 value = rng();
            // Zero flags make this an unmasked fill.
            RsFillRequest q{};
            q.oBox = b;
            q.auiValue[0] = value;
            // The surface gets the unclamped box and has to clip it itself; an empty box is still
            // expected to answer 1.
            ASSERT_EQ(ours.s->surface.Fill(&q), 1u);
            const RsBox c = Clamp(b, kW, kH);
            // pixman_fill writes to raw memory without knowing the image bounds, so it gets the
            // clamped box, and empty ones are skipped. Its stride counts 32-bit words, hence pitch
            // / 4. The value is cut to the pixel size: 0x12345678 fills 16-bit pixels with 0x5678
            // and 8-bit ones with 0x78.
            if (c.x1 > c.x0 && c.y1 > c.y0)
                pixman_fill(reinterpret_cast<uint32_t*>(ref.s->bytes.data()), static_cast<int>(ref.pitch / 4),
                            static_cast<int>(ref.bpp), c.x0, c.y0, c.x1 - c.x0, c.y1 - c.y0,
                            ref.bpp == 32   ? value
                            : ref.bpp == 16 ? value & 0xFFFF
                                            : value & 0xFF);
            ASSERT_EQ(FirstDifference(ours.Copy(), ref.Copy(), ref.pitch), "") << f.fmt << " fill " << i;
        }
    }
}

TEST_F(CpuCopy, MaskedFillKeepsTheUnmaskedBits) {
    std::mt19937 rng(8);
    Image img(&device, 12, PIXMAN_a8r8g8b8, 16, 4, rng);
    const std::vector<MUINT8> before = img.Copy();
    RsFillRequest q{};
    q.oBox = RsBox{2, 1, 0, 9, 3, 1};
    q.auiValue[0] = 0xAABBCCDDu;
    q.uiFlags = kFillMask;
    q.auiMask[0] = 0x00FF00F0u;
    ASSERT_EQ(img.s->surface.Fill(&q), 1u);
    for (MUINT32 y = 0; y < 4; ++y)
        for (MUINT32 x = 0; x < 16; ++x) {
            MUINT32 was, now;
            std::memcpy(&was, before.data() + y * img.pitch + 4 * x, 4);
            std::memcpy(&now, img.s->bytes.data() + y * img.pitch + 4 * x, 4);
            const bool in = x >= 2 && x < 9 && y >= 1 && y < 3;
            // Inside the box, mask bits come from the value and the others from the old pixel:
            // 0x11223344 becomes 0x11003304 | 0x00BB00D0 = 0x11BB33D4. Outside it, the pixel must
            // be unchanged.
            EXPECT_EQ(now, in ? (was & ~0x00FF00F0u) | (0xAABBCCDDu & 0x00FF00F0u) : was) << x << "," << y;
        }
}

TEST_F(CpuCopy, CopiesEqualPixman) {
    std::mt19937 rng(11);
    for (const Format& f : kFormats) {
        for (int i = 0; i < 60; ++i) {
            Image src(&device, f.fmt, f.pix, kW, kH, rng), ours(&device, f.fmt, f.pix, kW, kH, rng),
                ref(&device, f.fmt, f.pix, kW, kH, rng);
            ref.s->bytes = ours.s->bytes;
            // Widths run from 0 to 39 and heights from 0 to 29, so empty copies occur too; they
            // must answer 1 and change nothing. The moduli below stay positive because w and h are
            // smaller than the surface, and both boxes end inside it.
            const MINT32 w = static_cast<MINT32>(rng() % 40), h = static_cast<MINT32>(rng() % 30);
            const MINT32 sx = static_cast<MINT32>(rng() % (kW - w)), sy = static_cast<MINT32>(rng() % (kH - h));
            // The destination is drawn separately from the source, so the two boxes start at
            // unrelated byte offsets within their rows.
            const MINT32 dx = static_cast<MINT32>(rng() % (kW - w)), dy = static_cast<MINT32>(rng() % (kH - h));
            RsCopyRequest q = RsCopyRequest::Plain(&src.s->surface, RsBox{sx, sy, 0, sx + w, sy + h, 1},
                                                   RsBox{dx, dy, 0, dx + w, dy + h, 1});
            ASSERT_EQ(ours.s->surface.Copy(&q), 1u);
            // pixman_blt moves 16 and 32 bits only; the SRC composite takes every format.
            pixman_image_composite32(PIXMAN_OP_SRC, src.pix, nullptr, ref.pix, sx, sy, 0, 0, dx, dy, w, h);
            ASSERT_EQ(FirstDifference(ours.Copy(), ref.Copy(), ref.pitch), "") << f.fmt << " copy " << i;
        }
    }
}

TEST_F(CpuCopy, OneBitCopiesAndFillsEqualPixmanA1) {
    std::mt19937 rng(13);
    for (int i = 0; i < 80; ++i) {
        Image src(&device, 51, PIXMAN_a1, kW, kH, rng), ours(&device, 51, PIXMAN_a1, kW, kH, rng),
            ref(&device, 51, PIXMAN_a1, kW, kH, rng);
        ref.s->bytes = ours.s->bytes;
        const MINT32 w = static_cast<MINT32>(rng() % 60), h = static_cast<MINT32>(rng() % 30);
        // Independent source and destination columns give differing bit positions within a byte,
        // so the copy has to shift bits as well as mask its edges.
        const MINT32 sx = static_cast<MINT32>(rng() % (kW - w)), sy = static_cast<MINT32>(rng() % (kH - h));
        const MINT32 dx = static_cast<MINT32>(rng() % (kW - w)), dy = static_cast<MINT32>(rng() % (kH - h));
        RsCopyRequest q = RsCopyRequest::Plain(&src.s->surface, RsBox{sx, sy, 0, sx + w, sy + h, 1},
                                               RsBox{dx, dy, 0, dx + w, dy + h, 1});
        ASSERT_EQ(ours.s->surface.Copy(&q), 1u);
        pixman_image_composite32(PIXMAN_OP_SRC, src.pix, nullptr, ref.pix, sx, sy, 0, 0, dx, dy, w, h);
        ASSERT_EQ(FirstDifference(ours.Copy(), ref.Copy(), ref.pitch), "") << "copy " << i;

        // The fill covers the box just copied, on top of both results, so the second comparison
        // still checks the pixels the copy left around it.
        RsFillRequest f{};
        f.oBox = RsBox{dx, dy, 0, dx + w, dy + h, 1};
        f.auiValue[0] = i & 1;
        ASSERT_EQ(ours.s->surface.Fill(&f), 1u);
        // An a1 pixel holds only alpha, so full alpha stores 1 and zero alpha stores 0. The SRC
        // operator matters: it replaces the destination, so zero alpha clears bits, where OVER
        // would leave them as they were.
        const pixman_color_t colour = {0, 0, 0, static_cast<uint16_t>((i & 1) ? 0xFFFF : 0)};
        pixman_image_t* solid = pixman_image_create_solid_fill(&colour);
        pixman_image_composite32(PIXMAN_OP_SRC, solid, nullptr, ref.pix, 0, 0, 0, 0, dx, dy, w, h);
        pixman_image_unref(solid);
        ASSERT_EQ(FirstDifference(ours.Copy(), ref.Copy(), ref.pitch), "") << "fill " << i;
    }
}

TEST_F(CpuCopy, OneBitEdgeBytesAndMaskedFill) {
    std::mt19937 rng(1);
    Image src(&device, 51, PIXMAN_a1, 32, 1, rng), dst(&device, 51, PIXMAN_a1, 32, 1, rng);
    std::fill(src.s->bytes.begin(), src.s->bytes.end(), 0xFF);
    std::fill(dst.s->bytes.begin(), dst.s->bytes.end(), 0x00);
    // Thirteen bits move from bit 3 to bit 0, so the source crosses a byte boundary at a different
    // point from the destination. Pixel 0 is the lowest bit of its byte: byte 0 fills completely
    // and byte 1 receives bits 0 to 4, which is 0x1F.
    RsCopyRequest q = RsCopyRequest::Plain(&src.s->surface, RsBox{3, 0, 0, 16, 1, 1}, RsBox{0, 0, 0, 13, 1, 1});
    ASSERT_EQ(dst.s->surface.Copy(&q), 1u);
    EXPECT_EQ(dst.s->bytes[0], 0xFF);
    EXPECT_EQ(dst.s->bytes[1], 0x1F) << "bits 5 to 7 of byte 1 stay";
    EXPECT_EQ(dst.s->bytes[2], 0x00);
    // Value 1 under mask 0 clears the box.
    std::fill(dst.s->bytes.begin(), dst.s->bytes.end(), 0xFF);
    RsFillRequest f{};
    // Columns 4 to 11 cover the high half of byte 0 and the low half of byte 1, leaving 0x0F and
    // 0xF0. Unlike the 32-bit masked fill, a zero mask does not keep the old bits here: the value
    // is masked first and the resulting 0 is written.
    f.oBox = RsBox{4, 0, 0, 12, 1, 1};
    f.auiValue[0] = 1;
    f.uiFlags = kFillMask;
    ASSERT_EQ(dst.s->surface.Fill(&f), 1u);
    EXPECT_EQ(dst.s->bytes[0], 0x0F);
    EXPECT_EQ(dst.s->bytes[1], 0xF0);
}

TEST_F(CpuCopy, RedBlueExchangeEqualsPixman) {
    std::mt19937 rng(17);
    Image src(&device, 12, PIXMAN_a8r8g8b8, kW, kH, rng), ours(&device, 14, PIXMAN_a8b8g8r8, kW, kH, rng),
        ref(&device, 14, PIXMAN_a8b8g8r8, kW, kH, rng), same(&device, 13, PIXMAN_x8r8g8b8, kW, kH, rng);
    ref.s->bytes = ours.s->bytes;
    RsCopyRequest q = RsCopyRequest::Plain(&src.s->surface, RsBox{5, 6, 0, 45, 36, 1}, RsBox{20, 10, 0, 60, 40, 1});
    EXPECT_EQ(ours.s->surface.Copy(&q), 0u) << "different formats need F3 bit 1";
    // The same request is sent again with only this flag added, so the flag alone accounts for the
    // change from 0 to 1. It stays set for the copy to format 13 below.
    q.uiFlags |= kCopyFormatsMayDiffer;
    ASSERT_EQ(ours.s->surface.Copy(&q), 1u);
    pixman_image_composite32(PIXMAN_OP_SRC, src.pix, nullptr, ref.pix, 5, 6, 0, 0, 20, 10, 40, 30);
    EXPECT_EQ(FirstDifference(ours.Copy(), ref.Copy(), ref.pitch), "");
    // 12 to 13 keeps the byte order.
    ASSERT_EQ(same.s->surface.Copy(&q), 1u);
    // Byte offsets are columns times 4: destination column 20 is 80, source column 5 is 20, and 40
    // columns are 160 bytes. Comparing raw bytes includes the top byte, which must be carried over
    // although x8r8g8b8 does not use it.
    for (MUINT32 y = 0; y < 30; ++y)
        ASSERT_EQ(std::memcmp(same.s->bytes.data() + (10 + y) * same.pitch + 80,
                              src.s->bytes.data() + (6 + y) * src.pitch + 20, 160),
                  0);
}

TEST_F(CpuCopy, IntegerStretchesEqualNearestFiltering) {
    std::mt19937 rng(19);
    struct Ratio {
        MINT32 sw, sh, dw, dh;
    };
    // Enlargements whose 13.19 step is exact; thirds and reductions are below.
    static constexpr Ratio kRatios[] = {{4, 4, 8, 8}, {12, 6, 48, 24}, {5, 3, 40, 12}};
    for (const Ratio& r : kRatios) {
        Image src(&device, 12, PIXMAN_a8r8g8b8, kW, kH, rng), ours(&device, 12, PIXMAN_a8r8g8b8, kW, kH, rng),
            ref(&device, 12, PIXMAN_a8r8g8b8, kW, kH, rng);
        ref.s->bytes = ours.s->bytes;
        RsCopyRequest q = RsCopyRequest::Plain(&src.s->surface, RsBox{3, 2, 0, 3 + r.sw, 2 + r.sh, 1},
                                               RsBox{7, 5, 0, 7 + r.dw, 5 + r.dh, 1});
        ASSERT_EQ(ours.s->surface.Copy(&q), 1u);
        pixman_transform_t t;
        // A pixman transform maps destination coordinates to source ones, so an enlargement takes
        // a scale below 1: 4 to 8 gives 0.5.
        pixman_transform_init_scale(&t, pixman_double_to_fixed(double(r.sw) / r.dw),
                                    pixman_double_to_fixed(double(r.sh) / r.dh));
        pixman_image_set_transform(src.pix, &t);
        pixman_image_set_filter(src.pix, PIXMAN_FILTER_NEAREST, nullptr, 0);
        // The destination origin maps to the source origin.
        pixman_image_composite32(PIXMAN_OP_SRC, src.pix, nullptr, ref.pix, 3 * r.dw / r.sw, 2 * r.dh / r.sh, 0, 0, 7, 5,
                                 r.dw, r.dh);
        ASSERT_EQ(FirstDifference(ours.Copy(), ref.Copy(), ref.pitch), "")
            << r.sw << "x" << r.sh << " to " << r.dw << "x" << r.dh;
    }
}

// The source coordinate is the destination offset times the step, truncated:
// a reduction reads the top-left pixel of each group (not its centre, as
// nearest filtering does), and a step of one third, truncated to
// 174762 / 2^19, lets destination column 3 still read source column 0;
// steps are exact for widths past 8192.
TEST_F(CpuCopy, StretchSamplesAtTruncatedSteps) {
    std::mt19937 rng(29);
    struct Case {
        // The step is (sw << 19) / dw. For 10 to 30 it is 174762, so column 3 gives 524286, just
        // under 2^19 = 524288, and reads source column 0; column 4 gives 699048 and reads column
        // 1.
        MUINT32 sw, dw, step;
        MUINT32 samples[6];  // source columns of destination columns 0 .. 5
    };
    // 9000 << 19 passes 2^32: a 32-bit step would wrap to a fraction of a pixel.
    static constexpr Case kCases[] = {{10, 30, 174762, {0, 0, 0, 0, 1, 1}},
                                      {40, 20, 1u << 20, {0, 2, 4, 6, 8, 10}},
                                      {9000, 18000, 1u << 18, {0, 0, 1, 1, 2, 2}}};
    for (const Case& c : kCases) {
        static_assert((10u << 19) / 30 == 174762);
        Image src(&device, 12, PIXMAN_a8r8g8b8, c.sw, 1, rng), dst(&device, 12, PIXMAN_a8r8g8b8, c.dw, 1, rng);
        // Each source pixel holds its own column number, so a destination pixel tells directly
        // which column was sampled.
        for (MUINT32 x = 0; x < c.sw; ++x) std::memcpy(src.s->bytes.data() + 4 * x, &x, 4);
        RsCopyRequest q = RsCopyRequest::Plain(&src.s->surface, RsBox{0, 0, 0, MINT32(c.sw), 1, 1},
                                               RsBox{0, 0, 0, MINT32(c.dw), 1, 1});
        ASSERT_EQ(dst.s->surface.Copy(&q), 1u);
        for (MUINT32 x = 0; x < c.dw; ++x) {
            MUINT32 v;
            std::memcpy(&v, dst.s->bytes.data() + 4 * x, 4);
            // The product needs 64 bits: column 17999 times 2^18 is already past 2^32.
            EXPECT_EQ(v, MUINT32((MUINT64(x) * c.step) >> 19)) << c.sw << " to " << c.dw << " column " << x;
            if (x < 6) {
                // The written-out columns check the result without relying on the formula above.
                EXPECT_EQ(v, c.samples[x]) << c.sw << " to " << c.dw << " column " << x;
            }
        }
    }
}

// Two three-plane surfaces of format 60: plane 0 with the box widened to even
// coordinates (one pixel each side for this odd box), planes 1 and 2 with
// that box halved to their size.
TEST_F(CpuCopy, ThreePlaneCopiesAlignPlaneZeroAndScaleThePlanes) {
    std::mt19937 rng(31);
    // 2048 + 512 + 512 = 3072 bytes, the size given to the surface below. Planes 1 and 2 have half
    // the width and half the height of plane 0.
    constexpr MUINT32 kPlaneBytes[3] = {64 * 32, 32 * 16, 32 * 16};
    auto make = [&] {
        auto s = std::make_unique<rsdev::CallerSurface>(&device, 60, 64, 32, 64, 3072, kDesc2Planes);
        for (MUINT8& b : s->bytes) b = static_cast<MUINT8>(rng());
        return s;
    };
    auto src = make(), dst = make();
    ASSERT_TRUE(src->ok && dst->ok);
    const std::vector<MUINT8> before = dst->bytes;
    // Both boxes start on odd coordinates and end on even ones, so widening moves the same edges
    // of each and their sizes stay equal: 3 .. 10 becomes 2 .. 10 and 7 .. 14 becomes 6 .. 14.
    RsCopyRequest q = RsCopyRequest::Plain(&src->surface, RsBox{3, 5, 0, 10, 12, 1}, RsBox{7, 9, 0, 14, 16, 1});
    ASSERT_EQ(dst->surface.Copy(&q), 1u);
    struct Plane {
        MUINT32 offset, pitch;
        RsBox s, d;
    };
    const Plane kPlanes[3] = {{0, 64, {2, 4, 0, 10, 12, 1}, {6, 8, 0, 14, 16, 1}},
                              {kPlaneBytes[0], 32, {1, 2, 0, 5, 6, 1}, {3, 4, 0, 7, 8, 1}},
                              {kPlaneBytes[0] + kPlaneBytes[1], 32, {1, 2, 0, 5, 6, 1}, {3, 4, 0, 7, 8, 1}}};
    for (MUINT32 p = 0; p < 3; ++p) {
        const Plane& pl = kPlanes[p];
        for (MUINT32 i = 0; i < kPlaneBytes[p]; ++i) {
            const MINT32 x = static_cast<MINT32>(i % pl.pitch), y = static_cast<MINT32>(i / pl.pitch);
            const bool in = x >= pl.d.x0 && x < pl.d.x1 && y >= pl.d.y0 && y < pl.d.y1;
            // Inside the box the byte comes from the source at the same offset from its box: plane
            // 0 at (6, 8) reads (2, 4), byte 4 * 64 + 2 = 258, and plane 1 at (3, 4) reads (1, 2),
            // byte 2048 + 2 * 32 + 1 = 2113. Elsewhere the earlier contents must survive.
            const MUINT8 want = in ? src->bytes[pl.offset + (y - pl.d.y0 + pl.s.y0) * pl.pitch + x - pl.d.x0 + pl.s.x0]
                                   : before[pl.offset + i];
            ASSERT_EQ(dst->bytes[pl.offset + i], want) << "plane " << p << " " << x << "," << y;
        }
    }
    // Rectangle lists are not the plane strategy's.
    q.uiFlags = kCopyRectList;
    // Called directly, so the 0 is this strategy's own refusal and not the outcome of
    // surface.Copy.
    EXPECT_EQ(RsSurfaceOps::CopyMultiPlane(&dst->surface, &q), 0u);
}

TEST_F(CpuCopy, ClampsMirrorsAndOutsideBoxes) {
    std::mt19937 rng(23);
    Image src(&device, 12, PIXMAN_a8r8g8b8, 16, 16, rng), dst(&device, 12, PIXMAN_a8r8g8b8, 16, 16, rng);
    const std::vector<MUINT8> before = dst.Copy();
    // Entirely outside: answered without touching memory.
    RsCopyRequest out = RsCopyRequest::Plain(&src.s->surface, RsBox{20, 20, 0, 24, 24, 1}, RsBox{30, 30, 0, 34, 34, 1});
    EXPECT_EQ(RsSurfaceOps::CopyByCpu(&dst.s->surface, &out), 1u);
    EXPECT_EQ(dst.Copy(), before);
    // A vertically mirrored source: rows 10 .. 13 land upside down, inside both surfaces.
    RsCopyRequest m = RsCopyRequest::Plain(&src.s->surface, RsBox{0, 14, 0, 16, 10, 1}, RsBox{0, 2, 0, 16, 6, 1});
    ASSERT_EQ(RsSurfaceOps::CopyByCpu(&dst.s->surface, &m), 1u);
    for (MUINT32 r = 0; r < 4; ++r)
        EXPECT_EQ(
            std::memcmp(dst.s->bytes.data() + (2 + r) * dst.pitch, src.s->bytes.data() + (13 - r) * src.pitch, 64), 0)
            << r;
    // Rows 6 to 15, below the destination box, keep their first contents.
    EXPECT_EQ(std::memcmp(dst.s->bytes.data() + 6 * dst.pitch, before.data() + 6 * dst.pitch, 10 * dst.pitch), 0);
    // A copy onto itself is not the CPU's: it declines.
    RsCopyRequest self = RsCopyRequest::Plain(&dst.s->surface, RsBox{0, 0, 0, 4, 4, 1}, RsBox{1, 1, 0, 5, 5, 1});
    EXPECT_EQ(RsSurfaceOps::CopyByCpu(&dst.s->surface, &self), 0u);
    // A stretch with a clip box walks only the clip box, within the destination.
    Image s2(&device, 12, PIXMAN_a8r8g8b8, 16, 16, rng), d2(&device, 12, PIXMAN_a8r8g8b8, 16, 16, rng);
    const std::vector<MUINT8> d2before = d2.Copy();
    RsCopyRequest c = RsCopyRequest::Plain(&s2.s->surface, RsBox{0, 0, 0, 4, 4, 1}, RsBox{0, 0, 0, 8, 8, 1});
    c.uiFlags |= kCopyClip;
    // The clip reaches to column 40, past the 8-pixel destination box, so the walk must use the
    // intersection of the two: columns 2 to 7 of row 2.
    c.oClip = RsBox{2, 2, 0, 40, 3, 1};
    ASSERT_EQ(RsSurfaceOps::CopyByCpuStretch(&d2.s->surface, &c), 1u);
    MUINT32 changed = 0;
    for (MUINT32 i = 0; i < d2.pitch * 16; ++i) changed += d2.s->bytes[i] != d2before[i];
    // At most six pixels of four bytes may change. It is an upper bound because a random new byte
    // can equal the old one and then goes uncounted.
    EXPECT_LE(changed, 6u * 4) << "row 2, columns 2 to 7";
}

}  // namespace
