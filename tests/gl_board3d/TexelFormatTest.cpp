// The texel formats of Render's pictures as the pixel pass's texture units
// read them: 32-bit A8R8G8B8 words (format 102), 16-bit R5G6B5 (78) and
// one-byte alpha (51), each field widened by repeating its top bits, and the
// border colour in each format's border form and register order.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "testbed/board/Sim3dTexture.h"

namespace texelformat {
namespace {

constexpr std::uint32_t kBase = 0x40000, kImage = kBase + 0x100;
constexpr std::uint32_t kKind2d = 3u << 8;

struct Rig {
    std::vector<std::uint8_t> memory = std::vector<std::uint8_t>(0x200, 0);
    tb::Sim3dTextureUnits units;
    std::uint8_t* At(std::uint32_t a, std::uint32_t n) {
        return a >= kBase && a - kBase + n <= memory.size() ? &memory[a - kBase] : nullptr;
    }
    // Unit 0 with a 2 x 1 image of `format`, nearest, wrap modes `wrap`.
    void Load(std::uint32_t format, std::uint32_t wrap) {
        units.Observe(0xF0, 0);
        units.Observe(0x70, kKind2d);
        units.Observe(0x78, kImage);
        units.Observe(0x79, format << 25 | 2);
        units.Observe(0x7A, 0x00010001);
        units.Observe(0x7C, wrap << 22 | wrap << 25);
        units.Observe(0x7D, 0x1FFu << 19);
        units.Observe(0x87, 0);
    }
    bool Bind(tb::Sim3dTextureUnits::Bound* b, std::string* why) {
        return units.Bind(
            0, 0, [this](std::uint32_t a, std::uint32_t n) { return At(a, n); }, b, why);
    }
    // Unit 0 bound and sampled at (s, 0.5): each channel of `want` that is
    // not negative, as a byte.
    void ExpectSample(float s, const int want[4]) {
        tb::Sim3dTextureUnits::Bound b;
        std::string why;
        ASSERT_TRUE(Bind(&b, &why)) << why;
        float out[4];
        ASSERT_TRUE(tb::Sim3dTexture::Sample(b.texture, s, 0.5f, 0, 0, 0, 0, out));
        for (int k = 0; k < 4; ++k) {
            if (want[k] >= 0) {
                EXPECT_NEAR(out[k], want[k] / 255.0f, 1e-6) << "channel " << k;
            }
        }
    }
};

// A 5- or 6-bit field widened to a byte: its top bits repeated below it.
int Widen(int v, int bits) { return bits == 5 ? (v << 3 | v >> 2) : (v << 2 | v >> 4); }

TEST(TexelFormat, EachFormatsFieldsLandInTheirChannels) {
    struct Case {
        const char* name;
        std::uint32_t format, bytes;
        std::uint32_t texel;   // little-endian in memory
        int red, green, blue;  // -1: not checked
        int alpha;
    };
    // The packings: format 102 alpha in bits 24-31, red 16-23, green 8-15,
    // blue 0-7; 78 red in bits 11-15, green 5-10, blue 0-4 and opaque; 51
    // alpha in its one byte.
    const Case cases[] = {
        {"A8R8G8B8", 102, 4, 0x80402010u, 0x40, 0x20, 0x10, 0x80},
        {"R5G6B5", 78, 2, 0x1Fu << 11 | 0x21u << 5 | 0x03u, Widen(0x1F, 5), Widen(0x21, 6), Widen(0x03, 5), 255},
        {"R5G6B5, low red", 78, 2, 0x05u << 11 | 0x3Fu, Widen(0x05, 5), Widen(0x01, 6), Widen(0x1F, 5), 255},
        {"A8", 51, 1, 0xA7u, -1, -1, -1, 0xA7},
        // 80 and 92: one 16-bit field, luminance or depth, into red, green
        // and blue as the nearest byte of v / 65535, opaque.
        {"L16", 80, 2, 0x8080u, 128, 128, 128, 255},
        {"L16, rounded up", 80, 2, 0x12A0u, 19, 19, 19, 255},
        {"L16, rounded down", 80, 2, 0xFE00u, 253, 253, 253, 255},
        {"D16", 92, 2, 0xFFFFu, 255, 255, 255, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r;
        std::memcpy(r.At(kImage, c.bytes), &c.texel, c.bytes);
        r.Load(c.format, 1);
        const int want[4] = {c.red, c.green, c.blue, c.alpha};
        r.ExpectSample(0.25f, want);
    }
}

// The depth formats are read at their own precision, not widened to a
// byte: 92 a 16-bit depth v as v / 65535, 125 the 24-bit depth in bits
// 8-31 as v / (2^24 - 1) (the stencil below it not read), in red, green
// and blue, alpha 1. A GLSL program that compares such a texel with
// gl_FragCoord.z sees the depth the texture holds.
TEST(TexelFormat, DepthTexelsKeepTheirPrecision) {
    struct Case {
        const char* name;
        std::uint32_t format, bytes, texel;
        double depth;
    };
    const Case cases[] = {
        {"D16", 92, 2, 0x1234u, 0x1234 / 65535.0},
        {"D24S8", 125, 4, 0x123456u << 8 | 0xA5u, 0x123456 / 16777215.0},
        {"D24S8, one step above 0", 125, 4, 1u << 8, 1 / 16777215.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r;
        std::memcpy(r.At(kImage, c.bytes), &c.texel, c.bytes);
        r.Load(c.format, 1);
        tb::Sim3dTextureUnits::Bound b;
        std::string why;
        ASSERT_TRUE(r.Bind(&b, &why)) << why;
        float out[4];
        ASSERT_TRUE(tb::Sim3dTexture::Sample(b.texture, 0.25f, 0.5f, 0, 0, 0, 0, out));
        // Within a sixth of a 24-bit step: a float holds the quotient.
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(out[k], c.depth, 1e-8) << "channel " << k;
        EXPECT_EQ(out[3], 1.0f);
    }
}

// The border's words as the driver's conversion leaves them: a byte b of
// the colour (blue, green, red, alpha in memory order) as
// integer(b x 2^20 / (255 x m)) x 64; formats 102 and 78 take red from
// byte 0 and blue from byte 2, so their red register holds the colour's
// blue.
std::uint32_t F(int b, int m) { return std::uint32_t(std::int64_t(b) * 1048576 / (255 * m)) * 64; }

TEST(TexelFormat, TheBorderIsReadInEachFormatsRegisterOrder) {
    struct Case {
        const char* name;
        std::uint32_t format;
        std::uint32_t r80, r81, r7e, r7f;  // red, green, blue and alpha registers
        int red, green, blue, alpha;
    };
    // The colour red 51, green 0, blue 255, alpha 102.
    const Case cases[] = {
        {"102", 102, F(255, 1028), F(0, 1028), F(51, 1028), F(102, 1028), 51, 0, 255, 102},
        {"100", 100, F(51, 1028), F(0, 1028), F(255, 1028), F(102, 1028), 51, 0, 255, 102},
        {"78", 78, F(255, 1058), F(0, 1040), F(51, 1058), F(102, 1025), 51, 0, 255, 102},
        // 80: each channel b x 65535 / 255 (the fixed function gives all four red's).
        {"80", 80, 51 * 257, 51 * 257, 51 * 257, 51 * 257, 51, 51, 51, 51},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r;
        r.Load(c.format, 7);
        r.units.Observe(0x80, c.r80 & 0xFFFF), r.units.Observe(0x81, c.r81 & 0xFFFF);
        r.units.Observe(0x7E, c.r7e & 0xFFFF), r.units.Observe(0x7F, c.r7f & 0xFFFF);
        const int want[4] = {c.red, c.green, c.blue, c.alpha};
        r.ExpectSample(1.75f, want);
    }
}

// The float formats: 60 four IEEE halves (red in bits 0-15 up to alpha),
// 52 four 32-bit floats, red first. Each texel is read as the numbers it
// holds, outside [0, 1] and negative alike, and linear filtering weighs
// those numbers, not bytes. The halves are written as their bits, so the
// expected values do not come from the reader under test.
TEST(TexelFormat, FloatTexelsAreReadAndFilteredAsTheirNumbers) {
    // Texel 0 (-2, 0.5, 3.25, 1) and texel 1 (6, -0.25, 0.001 as the half
    // nearest it, 0): 0xC000 = -2, 0x3800 = 0.5, 0x4280 = 13 / 4, 0x3C00 =
    // 1, 0x4600 = 6, 0xB400 = -0.25, 0x1419 = 1049 / 2^20, 0.
    const std::uint16_t halves[8] = {0xC000, 0x3800, 0x4280, 0x3C00, 0x4600, 0xB400, 0x1419, 0x0000};
    const float floats[8] = {-2, 0.5f, 3.25f, 1, 6, -0.25f, 1049.0f / 1048576.0f, 0};
    // Format 117 holds red alone, one float a texel: the reds above; its
    // green, blue and alpha read 1.
    const float reds[2] = {floats[0], floats[4]};
    for (const std::uint32_t format : {60u, 52u, 117u}) {
        SCOPED_TRACE(format);
        Rig r;
        if (format == 60)
            std::memcpy(r.At(kImage, 16), halves, 16);
        else if (format == 52)
            std::memcpy(r.At(kImage, 32), floats, 32);
        else
            std::memcpy(r.At(kImage, 8), reds, 8);
        for (const bool linear : {false, true}) {
            r.Load(format, 1);
            if (linear) r.units.Observe(0x7C, 1u << 22 | 1u << 25 | 2u << 3 | 2u);
            tb::Sim3dTextureUnits::Bound b;
            std::string why;
            ASSERT_TRUE(r.Bind(&b, &why)) << why;
            float out[4];
            // Nearest: each texel whole; linear at s = 0.375, a quarter of the
            // way from texel 0 to texel 1.
            for (const float s : {0.25f, 0.75f, 0.375f}) {
                if ((s == 0.375f) != linear) continue;
                ASSERT_TRUE(tb::Sim3dTexture::Sample(b.texture, s, 0.5f, 0, 0, 0, 0, out));
                for (int k = 0; k < 4; ++k) {
                    const float want = format == 117 && k > 0 ? 1.0f
                                       : linear               ? 0.75f * floats[k] + 0.25f * floats[4 + k]
                                                              : floats[(s > 0.5f ? 4 : 0) + k];
                    EXPECT_FLOAT_EQ(out[k], want) << "s " << s << " channel " << k;
                }
            }
        }
    }
}

// The border of a float format is kept unclamped: format 60 as a half in
// each register's low 16 bits, format 52 as the high 16 bits of a float,
// red, green, blue and alpha in 0x80, 0x81, 0x7E and 0x7F.
TEST(TexelFormat, AFloatFormatsBorderIsReadAsItsNumbers) {
    struct Case {
        std::uint32_t format;
        std::uint32_t r80, r81, r7e, r7f;
    };
    // (4, -1.5, 0.5, 0.25): halves 0x4400, 0xBE00, 0x3800, 0x3400; floats'
    // high halves 0x4080, 0xBFC0, 0x3F00, 0x3E80.
    const Case cases[] = {{60, 0x4400, 0xBE00, 0x3800, 0x3400}, {52, 0x4080, 0xBFC0, 0x3F00, 0x3E80}};
    const float want[4] = {4, -1.5f, 0.5f, 0.25f};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        Rig r;
        r.Load(c.format, 7);
        r.units.Observe(0x80, c.r80), r.units.Observe(0x81, c.r81);
        r.units.Observe(0x7E, c.r7e), r.units.Observe(0x7F, c.r7f);
        tb::Sim3dTextureUnits::Bound b;
        std::string why;
        ASSERT_TRUE(r.Bind(&b, &why)) << why;
        float out[4];
        ASSERT_TRUE(tb::Sim3dTexture::Sample(b.texture, 1.75f, 0.5f, 0, 0, 0, 0, out));
        for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(out[k], want[k]) << "channel " << k;
    }
}

}  // namespace
}  // namespace texelformat
