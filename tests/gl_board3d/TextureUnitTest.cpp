// The pixel pass's texture units on a board memory of their own: the unit
// registers as the driver's state emitter writes them, the image read
// through its location words, and a sample at given coordinates against
// GL's filtering and wrap rules worked out here by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "testbed/board/Sim3dTexture.h"

namespace textureunit {
namespace {

constexpr std::uint32_t kBase = 0x20000, kImage = kBase + 0x100;

class TextureUnit : public ::testing::Test {
public:
    void SetUp() override {
        memory_.assign(0x400, 0);
        // A 4 x 2 linear image of format 100 (red, green, blue, alpha
        // bytes), its rows 8 texels apart (the width rounded up to 8):
        // texel (i, j) has red 40 i + 10, green 100 j + 20, blue 7, alpha 255.
        for (std::uint32_t j = 0; j < 2; ++j)
            for (std::uint32_t i = 0; i < 4; ++i) {
                std::uint8_t* p = At(kImage + 4 * (8 * j + i), 4);
                p[0] = std::uint8_t(40 * i + 10), p[1] = std::uint8_t(100 * j + 20), p[2] = 7, p[3] = 255;
            }
    }
    std::uint8_t* At(std::uint32_t a, std::uint32_t n) {
        return a >= kBase && a - kBase <= memory_.size() && memory_.size() - (a - kBase) >= n ? &memory_[a - kBase]
                                                                                              : nullptr;
    }
    // Unit u as the emitter loads it: its control word, then with the unit
    // selected in 0xF0 bits 13-14 the image and the sampler words.
    void Load(tb::Sim3dTextureUnits* t, std::uint32_t u, std::uint32_t control, std::uint32_t filters,
              std::uint32_t word1 = 100u << 25 | 4, std::uint32_t word2 = 0x00010002, std::uint32_t image = kImage) {
        t->Observe(0xF0, u << 13);
        t->Observe(std::uint8_t(0x70 + u), control);
        t->Observe(0x78, image);
        t->Observe(0x79, word1);
        t->Observe(0x7A, word2);
        t->Observe(0x7C, filters);
        t->Observe(0x7D, 0x1FFu << 19);
        t->Observe(0x87, 0);
    }
    bool Bind(const tb::Sim3dTextureUnits& t, std::uint32_t u, tb::Sim3dTextureUnits::Bound* b, std::string* why) {
        return t.Bind(
            u, 0, [this](std::uint32_t a, std::uint32_t n) { return At(a, n); }, b, why);
    }
    // Checks a bound chain of four levels from 64 texels wide, at every
    // fifth texel of every third row of each: check(l, x, y, texel) asserts
    // what texel (x, y) of level l holds, the texel `bytes` wide. Stops at
    // the first fatal failure, as the assertions would in the test's body.
    template <class Check>
    void CheckChainOfFour(const tb::Sim3dTextureUnits::Bound& b, std::uint32_t bytes, Check&& check) {
        ASSERT_EQ(b.texture.levelCount, 4u);
        for (std::uint32_t l = 0; l < 4; ++l) {
            SCOPED_TRACE(l);
            const tb::Sim3dTexture::Image& im = b.texture.levels[l];
            ASSERT_EQ(im.width, 64u >> l);
            for (std::uint32_t y = 0; y < im.height; y += 3)
                for (std::uint32_t x = 0; x < im.width; x += 5) {
                    check(l, x, y, im.texels + y * im.pitch + bytes * x);
                    if (HasFatalFailure()) return;
                }
        }
    }
    std::vector<std::uint8_t> memory_;
};

// The texel's channels of the image above, as GL reads them (c / 255).
float Red(int i) { return float(40 * i + 10) / 255.0f; }
float Green(int j) { return float(100 * j + 20) / 255.0f; }

constexpr std::uint32_t kKind2d = 3u << 8;
// A whole number n below 2048 as a half float.
std::uint16_t Half(std::uint32_t n) {
    if (n == 0) return 0;
    std::uint32_t e = 0;
    while ((n >> (e + 1)) != 0) ++e;
    return std::uint16_t((e + 15) << 10 | ((n - (1u << e)) << (10 - e)));
}
// Four whole numbers as a texel of halves (8 bytes) or floats (16) at p.
void PutWideTexel(std::uint8_t* p, std::uint32_t bytes, const std::uint32_t v[4]) {
    for (int k = 0; k < 4; ++k) {
        if (bytes == 8) {
            const std::uint16_t h = Half(v[k]);
            std::memcpy(p + 2 * k, &h, 2);
        } else {
            const float f = float(v[k]);
            std::memcpy(p + 4 * k, &f, 4);
        }
    }
}
// 0x7C: the address modes of s and t (bits 22-24, 25-27), the
// magnification and minification filters (bits 0-2, 3-6).
constexpr std::uint32_t Filters(std::uint32_t filter, std::uint32_t wrapS, std::uint32_t wrapT) {
    return filter | filter << 3 | wrapS << 22 | wrapT << 25;
}

TEST_F(TextureUnit, SamplesFollowGlsFiltersAndWrapModes) {
    struct Case {
        const char* name;
        std::uint32_t filters;
        float s, t;
        float red, green;
    };
    // Width 4, height 2. Nearest: texel floor(s x 4), floor(t x 2) after
    // the wrap. Linear: the texels around s x 4 - 1/2 weighted by the
    // fractions (GL 2.0 3.8.8).
    const Case cases[] = {
        {"nearest, inside", Filters(0, 0, 0), 0.6f, 0.3f, Red(2), Green(0)},
        {"nearest, repeat past 1", Filters(0, 0, 0), 1.3f, 1.8f, Red(1), Green(1)},
        {"nearest, repeat below 0", Filters(0, 0, 0), -0.1f, -0.2f, Red(3), Green(1)},
        {"nearest, clamp to edge", Filters(0, 1, 1), 1.7f, -3.0f, Red(3), Green(0)},
        {"nearest, mirrored repeat", Filters(0, 4, 4), 1.1f, 1.3f, Red(3), Green(1)},
        // u = 0.5 x 4 - 0.5 = 1.5: texels 1 and 2 half each; v = 0.25 x 2 -
        // 0.5 = 0: row 0 alone.
        {"linear, between two texels", Filters(2, 0, 0), 0.5f, 0.25f, (Red(1) + Red(2)) / 2, Green(0)},
        // u = -0.5 wraps: texels 3 and 0 half each.
        {"linear, repeat across the edge", Filters(2, 0, 1), 0.0f, 0.25f, (Red(3) + Red(0)) / 2, Green(0)},
        // Clamped to the edge: the last texel alone.
        {"linear, clamp to edge", Filters(2, 1, 1), 1.0f, 1.0f, Red(3), Green(1)},
        // v = 0.5 x 2 - 0.5 = 0.5: the two rows half each.
        {"linear, two rows", Filters(2, 1, 1), 0.125f, 0.5f, Red(0), (Green(0) + Green(1)) / 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tb::Sim3dTextureUnits t;
        Load(&t, 1, kKind2d | 2, c.filters);
        tb::Sim3dTextureUnits::Bound b;
        std::string why;
        ASSERT_TRUE(Bind(t, 1, &b, &why)) << why;
        EXPECT_EQ(b.source, 2u);
        float out[4];
        ASSERT_TRUE(tb::Sim3dTexture::Sample(b.texture, c.s, c.t, 0, 0, 0, 0, out));
        EXPECT_NEAR(out[0], c.red, 1e-5);
        EXPECT_NEAR(out[1], c.green, 1e-5);
        EXPECT_NEAR(out[2], 7 / 255.0f, 1e-6);
        EXPECT_NEAR(out[3], 1.0f, 1e-6);
    }
}

TEST_F(TextureUnit, ClampToBorderReadsTheBorderColourOfItsRegisters) {
    tb::Sim3dTextureUnits t;
    Load(&t, 0, kKind2d, Filters(0, 7, 7), 120u << 25 | 4);
    // Format 120: a byte b as b x 65535 / 255; red 0x80, green 0x81, blue
    // 0x7E, alpha 0x7F.
    t.Observe(0x80, 51 * 257), t.Observe(0x81, 0), t.Observe(0x7E, 255 * 257), t.Observe(0x7F, 102 * 257);
    tb::Sim3dTextureUnits::Bound b;
    std::string why;
    ASSERT_TRUE(Bind(t, 0, &b, &why)) << why;
    float out[4];
    ASSERT_TRUE(tb::Sim3dTexture::Sample(b.texture, 1.5f, 0.5f, 0, 0, 0, 0, out));
    EXPECT_NEAR(out[0], 51 / 255.0f, 1e-6);
    EXPECT_NEAR(out[1], 0.0f, 1e-6);
    EXPECT_NEAR(out[2], 1.0f, 1e-6);
    EXPECT_NEAR(out[3], 102 / 255.0f, 1e-6);
    // Inside, format 120's bytes are blue, green, red, alpha: texel 0's
    // first byte (10) is its blue.
    ASSERT_TRUE(tb::Sim3dTexture::Sample(b.texture, 0.1f, 0.2f, 0, 0, 0, 0, out));
    EXPECT_NEAR(out[2], 10 / 255.0f, 1e-6);
    EXPECT_NEAR(out[0], 7 / 255.0f, 1e-6);
}

// A compared unit (bit 20; kind 2, or 3 as for an RGB-like texture) of a
// 16-bit depth image (format 92)
// reads each texel as 1 where the reference passes the comparison of
// 0x7C bits 16-18 against its depth, else 0, then filters those results;
// what it cannot compare it refuses.
TEST_F(TextureUnit, ADepthImageIsComparedTexelByTexelBeforeFiltering) {
    // 4 x 2 depths, rows 8 texels (16 bytes) apart: row 0 rising, row 1
    // falling.
    constexpr std::uint32_t kDepths = kImage + 0x100;
    static const std::uint16_t kRow[4] = {0, 20000, 40000, 65535};
    for (std::uint32_t j = 0; j < 2; ++j)
        for (std::uint32_t i = 0; i < 4; ++i) {
            const std::uint16_t d = kRow[j == 0 ? i : 3 - i];
            std::memcpy(At(kDepths + 16 * j + 2 * i, 2), &d, 2);
        }
    const auto depth = [](int i) { return float(kRow[i]) / 65535.0f; };
    constexpr std::uint32_t kCompared = 1u << 20 | 7u << 16, kDepthWord = 92u << 25 | 4;
    struct Case {
        const char* name;
        std::uint32_t filter, comparison;
        float s, t, reference, want;
    };
    const Case cases[] = {
        {"nearest, less or equal, passes", 0, 2, 0.6f, 0.3f, 0.5f, 1},
        {"nearest, less or equal, fails", 0, 2, 0.6f, 0.3f, 0.7f, 0},
        {"nearest, greater", 0, 6, 0.6f, 0.3f, 0.7f, 1},
        {"nearest, equal at depth 1", 0, 3, 0.9f, 0.3f, 1.0f, 1},
        {"nearest, not equal at depth 1", 0, 4, 0.9f, 0.3f, 1.0f, 0},
        {"nearest, never", 0, 0, 0.6f, 0.3f, 0.5f, 0},
        {"nearest, always", 0, 7, 0.6f, 0.3f, 0.5f, 1},
        // u = 1.5: texels 1 and 2 half each; only texel 2 passes.
        {"linear, less, one of two texels", 2, 1, 0.5f, 0.25f, 0.5f, 0.5f},
        // v = 0.5: both rows; texels (1, 0), (2, 0), (1, 1), (2, 1) hold
        // depths 1, 2, 2, 1 of the row: r = 0.5 passes greater or equal on
        // the depths at index 1 alone.
        {"linear, greater or equal, two rows", 2, 5, 0.5f, 0.5f, 0.5f, 0.5f},
    };
    ASSERT_LT(depth(1), 0.5f);
    ASSERT_GT(depth(2), 0.5f);
    for (const Case& c : cases)
        for (const std::uint32_t kind : {2u, 3u}) {
            SCOPED_TRACE(c.name + std::string(", kind ") + std::to_string(kind));
            tb::Sim3dTextureUnits t;
            Load(&t, 0, kCompared | kind << 8, Filters(c.filter, 1, 1) | c.comparison << 16, kDepthWord, 0x00010002,
                 kDepths);
            tb::Sim3dTextureUnits::Bound b;
            std::string why;
            ASSERT_TRUE(Bind(t, 0, &b, &why)) << why;
            b.texture.sampler.reference = c.reference;
            float out[4];
            ASSERT_TRUE(tb::Sim3dTexture::Sample(b.texture, c.s, c.t, 0, 0, 0, 0, out));
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(out[k], c.want, 1e-6) << k;
            EXPECT_EQ(out[3], 1.0f);
        }
    const struct {
        const char* name;
        std::uint32_t control, filters, word1;
        const char* why;
    } refused[] = {
        {"kind 2 without the comparison bit", 2u << 8, Filters(0, 1, 1), kDepthWord, "do not go together"},
        {"the comparison bit on kind 1", 1u << 8 | 1u << 20, Filters(0, 1, 1), kDepthWord, "do not go together"},
        {"a colour format compared", kCompared | kKind2d, Filters(0, 1, 1), 100u << 25 | 4, "holds no depth"},
        {"a comparison function alone", kKind2d, Filters(0, 1, 1) | 2u << 16, kDepthWord, "without a comparison"},
        {"no r declared", kKind2d | 1u << 20 | 3u << 16, Filters(0, 1, 1), kDepthWord, "without the r"},
        {"the comparison bit on kind 13, a biased sample", 13u << 8 | 1u << 20, Filters(0, 1, 1), kDepthWord,
         "do not go together"},
        {"kind 14, a compared biased sample, without the comparison bit", 14u << 8, Filters(0, 1, 1), kDepthWord,
         "do not go together"},
        {"a biased sample of no w declared", 13u << 8 | 7u << 16, Filters(0, 1, 1), kDepthWord, "without the w"},
        {"kind 8, gradients", 8u << 8, Filters(0, 1, 1), kDepthWord, "does not sample"},
        {"the comparison bit on kind 9, an explicit level", 9u << 8 | 1u << 20, Filters(0, 1, 1), kDepthWord,
         "do not go together"},
        {"kind 10, a compared explicit level, without the comparison bit", 10u << 8, Filters(0, 1, 1), kDepthWord,
         "do not go together"},
        {"an explicit level of no w declared", 11u << 8 | 3u << 16, Filters(0, 1, 1), kDepthWord, "without the w"},
        {"kind 12, gradients for an RGB-like texture", 12u << 8, Filters(0, 1, 1), kDepthWord, "does not sample"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.name);
        tb::Sim3dTextureUnits t;
        Load(&t, 0, r.control, r.filters, r.word1, 0x00010002, kDepths);
        tb::Sim3dTextureUnits::Bound b;
        std::string why;
        EXPECT_FALSE(Bind(t, 0, &b, &why));
        EXPECT_NE(why.find(r.why), std::string::npos) << why;
    }
}

// 0x78-0x87 load the unit 0xF0 selects; with its bit 31 (no switching) the
// unit whose control word came last, and an auxiliary unit's surface
// (after 0x74 + u) is no texture unit's.
TEST_F(TextureUnit, TheSamplerRegistersLoadTheSelectedUnit) {
    tb::Sim3dTextureUnits t;
    Load(&t, 2, kKind2d, Filters(0, 0, 0));
    EXPECT_EQ(t.At(2).Reg(0x78), kImage);
    EXPECT_FALSE(t.At(0).Written(0x78));
    t.Observe(0xF0, 1u << 31);
    t.Observe(0x73, kKind2d);
    t.Observe(0x78, kImage + 16);
    EXPECT_EQ(t.At(3).Reg(0x78), kImage + 16);
    t.Observe(0x74, 0x100);
    t.Observe(0x78, 0x1234);
    EXPECT_EQ(t.At(3).Reg(0x78), kImage + 16);
    EXPECT_EQ(t.At(0).Written(0x78), false);
    EXPECT_TRUE(t.At(3).Samples());
    t.Observe(0x73, 0);
    EXPECT_FALSE(t.At(3).Samples()) << "a unit of kind 0 samples nothing";
}

// The levels below level 0 are counted in bits 28-31 of the height word
// (0x7A); the level-of-detail clamp (0x7D, in 1/32 levels: bias bits 0-9,
// minimum 10-18, maximum 19-27) bounds the levels a mip filter reads. A
// maximum of 0 reads level 0 alone under the magnification filter,
// whatever the bias, as no mip filter does under any clamp.
TEST_F(TextureUnit, ALevelOfDetailClampToLevelZeroSamplesLevelZero) {
    struct Case {
        const char* name;
        std::uint32_t filter, mip, lod;
        float s, t, red, green;
    };
    const Case cases[] = {
        {"nearest, mip filter nearest, maximum 0", 0, 1, 0, 0.6f, 0.3f, Red(2), Green(0)},
        {"linear, mip filter linear, maximum 0 and a bias", 2, 2, 0x3FFu, 0.5f, 0.25f, (Red(1) + Red(2)) / 2, Green(0)},
        {"nearest, no mip filter, maximum 3 levels", 0, 0, 96u << 19, 0.6f, 0.3f, Red(2), Green(0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tb::Sim3dTextureUnits t;
        Load(&t, 0, kKind2d, Filters(c.filter, 0, 0) | c.mip << 7, 100u << 25 | 4, 0x20010002);
        t.Observe(0x7D, c.lod);
        tb::Sim3dTextureUnits::Bound b;
        std::string why;
        ASSERT_TRUE(Bind(t, 0, &b, &why)) << why;
        EXPECT_EQ(b.texture.levelCount, 1u);
        float out[4];
        // Minified four times over: level 0 all the same.
        ASSERT_TRUE(tb::Sim3dTexture::Sample(b.texture, c.s, c.t, 1.0f, 0, 0, 1.0f, out));
        EXPECT_NEAR(out[0], c.red, 1e-5);
        EXPECT_NEAR(out[1], c.green, 1e-5);
    }
}

// A linear chain lies level after level, each level's bytes its rows (the
// width rounded up to 8 texels) times its height, rounded up to 128: the
// 4 x 2 image's 64 bytes take 128, level 1 (2 x 1) follows at +128 and
// level 2 (1 x 1) at +256. The chain is as long as 0x7A counts and the
// maximum of 0x7D allows (the level its maximum reaches, a fraction of a
// level reading the level above too).
TEST_F(TextureUnit, ALinearChainIsReadLevelAfterLevelUpToTheClamp) {
    for (std::uint32_t i = 0; i < 2; ++i) {
        std::uint8_t* p = At(kImage + 128 + 4 * i, 4);
        p[0] = std::uint8_t(200 + i), p[1] = 1, p[2] = 2, p[3] = 255;
    }
    std::uint8_t* last = At(kImage + 256, 4);
    last[0] = 250, last[1] = 3, last[2] = 4, last[3] = 255;
    struct Case {
        const char* name;
        std::uint32_t lod, levels;
    };
    const Case cases[] = {
        {"no clamp: every level counted", 0x1FFu << 19, 3},
        {"a maximum of level 1", 32u << 19, 2},
        {"a maximum past the chain", 320u << 19, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tb::Sim3dTextureUnits t;
        Load(&t, 0, kKind2d, Filters(0, 0, 0) | 1u << 7, 100u << 25 | 4, 0x20010002);
        t.Observe(0x7D, c.lod);
        tb::Sim3dTextureUnits::Bound b;
        std::string why;
        ASSERT_TRUE(Bind(t, 0, &b, &why)) << why;
        ASSERT_EQ(b.texture.levelCount, c.levels);
        EXPECT_EQ(b.texture.levels[1].width, 2u);
        EXPECT_EQ(b.texture.levels[1].height, 1u);
        EXPECT_EQ(b.texture.levels[1].texels[0], 200);
        EXPECT_EQ(b.texture.levels[1].texels[4], 201);
        if (c.levels == 3) {
            EXPECT_EQ(b.texture.levels[2].texels[0], 250);
        }
        // Minified four times: level 2 where the chain has it, else level 1.
        float out[4];
        ASSERT_TRUE(tb::Sim3dTexture::Sample(b.texture, 0.1f, 0.1f, 1.0f, 0, 0, 1.0f, out));
        EXPECT_NEAR(out[0], (c.levels == 3 ? 250 : 200) / 255.0f, 1e-5);
    }
    // GL's level of detail, log2(rho) plus the bias, clamped to the
    // minimum and the maximum: the derivatives (1, 0) and (0, 1) give rho
    // 4 on the 4 x 2 image (lambda 2, level 2), a quarter of them rho 1
    // (lambda 0, magnified), none lambda below every minimum. Nearest
    // level: ceil(lambda + 1/2) - 1; between levels: the two around lambda
    // weighted by its fraction.
    struct Clamp {
        const char* name;
        std::uint32_t mip, lod;
        float derivative, red;
        std::uint32_t levels;
    };
    const Clamp clamps[] = {
        {"a bias of -1 level", 1, 0x1FFu << 19 | 0x3E0u, 1.0f, 200, 3},
        {"a bias of +1 level on a magnified sample", 1, 0x1FFu << 19 | 32u, 0.25f, 200, 3},
        {"a bias of +1.25 levels between two", 2, 0x1FFu << 19 | 40u, 0.25f, 0.75f * 200 + 0.25f * 250, 3},
        {"a minimum of 2 levels on a magnified sample", 1, 0x1FFu << 19 | 64u << 10, 0.0f, 250, 3},
        {"a minimum of 1 level under a smaller lambda", 2, 0x1FFu << 19 | 32u << 10, 0.25f, 200, 3},
        {"a maximum of 1.25 levels", 1, 40u << 19, 1.0f, 200, 3},
        {"a maximum of 1.5 levels between two", 2, 48u << 19, 1.0f, 0.5f * 200 + 0.5f * 250, 3},
        {"a minimum above the maximum: the maximum holds", 2, 32u << 19 | 64u << 10, 1.0f, 200, 2},
    };
    for (const Clamp& c : clamps) {
        SCOPED_TRACE(c.name);
        tb::Sim3dTextureUnits t;
        Load(&t, 0, kKind2d, Filters(0, 0, 0) | c.mip << 7, 100u << 25 | 4, 0x20010002);
        t.Observe(0x7D, c.lod);
        tb::Sim3dTextureUnits::Bound b;
        std::string why;
        ASSERT_TRUE(Bind(t, 0, &b, &why)) << why;
        EXPECT_EQ(b.texture.levelCount, c.levels);
        float out[4];
        ASSERT_TRUE(tb::Sim3dTexture::Sample(b.texture, 0.1f, 0.1f, c.derivative, 0, 0, c.derivative, out));
        EXPECT_NEAR(out[0], c.red / 255.0f, 1e-5);
    }
}

// A tiled chain: levels over 16 texels wide or tall lie in tiles of their
// own, one after the other, then the small levels packed in one block. For
// 32-bit texels under configuration type 0 the 64 x 64 level is in large
// tiles (64 rows are over twice the large layout's 16) and takes 64 x 64 x 4
// bytes; the 32 x 32 level in thin tiles (its height aligned to twice 4, as
// 32 is no multiple of 4 x 16) 4096; the 16 x 16 level starts the block at
// +20480 and the 8 x 8 level lies at texel (16, 0) of its rows.
TEST_F(TextureUnit, ATiledChainLiesLevelAfterLevelBeforeItsPackedBlock) {
    constexpr std::uint32_t kChain = 0x40000;
    memory_.assign(0x40000, 0);
    struct Level {
        std::uint32_t offset, width, dx, dy;
        bool large;
    };
    const Level levels[4] = {
        {0, 64, 0, 0, true}, {16384, 32, 0, 0, false}, {20480, 16, 0, 0, false}, {20480, 16, 16, 0, false}};
    for (std::uint32_t l = 0; l < 4; ++l) {
        tb::Sim2dEngine::Surface rows = tb::Sim2dEngine::Surface::From(
            kChain + levels[l].offset, 100u << 25 | std::uint32_t(levels[l].large) << 21 | 1u << 16 | levels[l].width,
            levels[l].width);
        const std::uint32_t n = 64 >> l;
        for (std::uint32_t y = 0; y < n; ++y)
            for (std::uint32_t x = 0; x < n; ++x) {
                const std::uint64_t a = tb::Sim2dEngine::PixelAddress(rows, x + levels[l].dx, y + levels[l].dy, 0);
                std::uint8_t* p = At(std::uint32_t(a), 4);
                ASSERT_NE(p, nullptr);
                p[0] = std::uint8_t(50 * l), p[1] = std::uint8_t(x), p[2] = std::uint8_t(y), p[3] = 255;
            }
    }
    tb::Sim3dTextureUnits t;
    Load(&t, 0, kKind2d, Filters(0, 0, 0) | 1u << 7, 100u << 25 | 1u << 21 | 1u << 16 | 64, 0x60010040);
    t.Observe(0x78, kChain);
    t.Observe(0x7D, 96u << 19);  // levels 0 to 3
    tb::Sim3dTextureUnits::Bound b;
    std::string why;
    ASSERT_TRUE(t.Bind(
        0, 0, [this](std::uint32_t a, std::uint32_t n) { return At(a, n); }, &b, &why))
        << why;
    CheckChainOfFour(b, 4, [](std::uint32_t l, std::uint32_t x, std::uint32_t y, const std::uint8_t* p) {
        ASSERT_EQ(p[0], 50 * l);
        ASSERT_EQ(p[1], x);
        ASSERT_EQ(p[2], y);
    });
}

// Tiled chains of 64 x 64 halves (format 60) and floats (52) under
// configuration type 0, laid out by the allocation's rule for their element
// classes. Halves: level 0 in large tiles (over twice the large pitch
// alignment of 16 wide), 64 x 64 x 8 bytes; level 1 in thin tiles, 32 x 32
// x 8 bytes from +32768; the packed block from +40960, the 8 x 8 level at
// texel (16, 0) of its rows. Floats lie in large tiles at every size: 64 x
// 64 x 16 bytes, then 32 x 32 x 16 from +65536, the packed block (large
// tiles too) from +81920.
TEST_F(TextureUnit, TiledChainsOfWideTexelsLieByTheirElementClass) {
    constexpr std::uint32_t kChain = 0x40000;
    struct Level {
        std::uint32_t offset, width, dx;
        bool large;
    };
    struct Case {
        const char* name;
        std::uint32_t format, bytes;
        Level levels[4];
    };
    const Case cases[] = {
        {"halves", 60, 8, {{0, 64, 0, true}, {32768, 32, 0, false}, {40960, 16, 0, false}, {40960, 16, 16, false}}},
        {"floats", 52, 16, {{0, 64, 0, true}, {65536, 32, 0, true}, {81920, 16, 0, true}, {81920, 16, 16, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        memory_.assign(0x40000, 0);
        for (std::uint32_t l = 0; l < 4; ++l) {
            const Level& v = c.levels[l];
            const tb::Sim2dEngine::Surface rows = tb::Sim2dEngine::Surface::From(
                kChain + v.offset, c.format << 25 | std::uint32_t(v.large) << 21 | 1u << 16 | v.width, v.width);
            const std::uint32_t n = 64 >> l;
            for (std::uint32_t y = 0; y < n; ++y)
                for (std::uint32_t x = 0; x < n; ++x) {
                    const std::uint64_t a = tb::Sim2dEngine::PixelAddress(rows, x + v.dx, y, 0);
                    std::uint8_t* p = At(std::uint32_t(a), c.bytes);
                    ASSERT_NE(p, nullptr);
                    const std::uint32_t texel[4] = {l + 1, x, y, 1};
                    PutWideTexel(p, c.bytes, texel);
                }
        }
        tb::Sim3dTextureUnits t;
        Load(&t, 0, kKind2d, Filters(0, 0, 0) | 1u << 7, c.format << 25 | 1u << 21 | 1u << 16 | 64, 0x60010040, kChain);
        t.Observe(0x7D, 96u << 19);  // levels 0 to 3
        tb::Sim3dTextureUnits::Bound b;
        std::string why;
        ASSERT_TRUE(Bind(t, 0, &b, &why)) << why;
        CheckChainOfFour(b, 16, [](std::uint32_t l, std::uint32_t x, std::uint32_t y, const std::uint8_t* p) {
            float e[4];
            std::memcpy(e, p, sizeof e);
            ASSERT_EQ(e[0], float(l + 1)) << x << " " << y;
            ASSERT_EQ(e[1], float(x)) << x << " " << y;
            ASSERT_EQ(e[2], float(y)) << x << " " << y;
        });
        if (HasFatalFailure()) return;
    }
}

// Mipmapped cube maps and volumes in tiles, level after level as the
// allocation lays them out (32-bit texels, configuration type 0). A 32 x 32
// cube map: level 0's faces 4096 bytes apart (thin tiles, the height
// aligned to twice 4 as 32 is no multiple of 4 x 16); then one packed block
// a face from +24576, each of at least 32 x 16 texels (2048 bytes), the
// 16 x 16 level at its start and the 8 x 8 level at texel (16, 0). A
// 16 x 16 x 16 volume: level 0 in large tiles (more than 15 slices), 32 x 16
// texels a slice (32768 bytes); then the packed block of the 8 x 8 x 8
// level at +32768, the 4 x 4 x 4 level at texel (16, 0) of the block's
// first four slices.
TEST_F(TextureUnit, MipmappedCubeMapsAndVolumesLieLevelAfterLevel) {
    constexpr std::uint32_t kChain = 0x40000;
    struct Piece {
        std::uint32_t level, index, offset, width, depth, dx;
        bool large;
    };
    struct Case {
        const char* name;
        std::uint32_t kind, word1, word2;
        std::vector<Piece> pieces;  // each level's faces, or its image of slices
    };
    const auto cube = [] {
        std::vector<Piece> p;
        for (std::uint32_t f = 0; f < 6; ++f) p.push_back({0, f, 4096 * f, 32, 1, 0, false});
        for (std::uint32_t f = 0; f < 6; ++f) p.push_back({1, f, 24576 + 2048 * f, 16, 1, 0, false});
        for (std::uint32_t f = 0; f < 6; ++f) p.push_back({2, f, 24576 + 2048 * f, 16, 1, 16, false});
        return p;
    };
    const Case cases[] = {
        {"cube map", 1, 100u << 25 | 1u << 19 | 1u << 16 | 32, 0x50000020, cube()},
        {"volume",
         2,
         100u << 25 | 1u << 21 | 2u << 19 | 1u << 16 | 16,
         0x40100010,
         {{0, 0, 0, 16, 16, 0, true}, {1, 0, 32768, 8, 8, 0, false}, {2, 0, 32768, 8, 8, 16, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        memory_.assign(0x50000, 0);
        for (const Piece& p : c.pieces) {
            const std::uint32_t kindBits = c.kind << 19, n = (c.kind == 1 ? 32u : 16u) >> p.level;
            tb::Sim2dEngine::Surface rows = tb::Sim2dEngine::Surface::From(
                kChain + p.offset, 100u << 25 | std::uint32_t(p.large) << 21 | kindBits | 1u << 16 | p.width,
                p.width | p.depth << 16);
            const std::uint32_t slices = c.kind == 2 ? 16 >> p.level : 1;
            for (std::uint32_t z = 0; z < slices; ++z) {
                rows.slice = z;
                for (std::uint32_t y = 0; y < n; ++y)
                    for (std::uint32_t x = 0; x < n; ++x) {
                        const std::uint64_t a = tb::Sim2dEngine::PixelAddress(rows, x + p.dx, y, 0);
                        std::uint8_t* t = At(std::uint32_t(a), 4);
                        ASSERT_NE(t, nullptr);
                        t[0] = std::uint8_t(40 * p.level + 30 * p.index), t[1] = std::uint8_t(16 * z + x),
                        t[2] = std::uint8_t(y), t[3] = 255;
                    }
            }
        }
        tb::Sim3dTextureUnits t;
        Load(&t, 0, kKind2d | 7u << 16, Filters(0, 1, 1) | 1u << 7, c.word1, c.word2, kChain);
        t.Observe(0x7D, 64u << 19);  // levels 0 to 2
        tb::Sim3dTextureUnits::Bound b;
        std::string why;
        ASSERT_TRUE(Bind(t, 0, &b, &why)) << why;
        ASSERT_EQ(b.texture.levelCount, 3u);
        for (const Piece& p : c.pieces) {
            SCOPED_TRACE(testing::Message() << "level " << p.level << ", face " << p.index);
            const tb::Sim3dTexture::Image& im = c.kind == 1 ? b.faces[p.level][p.index] : b.texture.levels[p.level];
            const std::uint32_t n = (c.kind == 1 ? 32u : 16u) >> p.level;
            ASSERT_EQ(im.width, n);
            ASSERT_EQ(im.depth, c.kind == 2 ? n : 1u);
            for (std::uint32_t z = 0; z < im.depth; ++z)
                for (std::uint32_t y = 0; y < n; y += 3)
                    for (std::uint32_t x = 0; x < n; x += 3) {
                        const std::uint8_t* e = im.texels + z * im.slicePitch + y * im.pitch + 4 * x;
                        ASSERT_EQ(e[0], 40 * p.level + 30 * p.index);
                        ASSERT_EQ(e[1], 16 * z + x);
                        ASSERT_EQ(e[2], y);
                    }
        }
    }
}

// Control bits 16-19 are the coordinate components the program declared: a
// two-dimensional sample binds under any mask naming s and t, and samples as
// without one; a mask without t is refused.
TEST_F(TextureUnit, TheDeclaredCoordinateComponentsNameWhatTheSampleReads) {
    for (std::uint32_t mask : {0x0u, 0x3u, 0x7u, 0xFu}) {
        SCOPED_TRACE(mask);
        tb::Sim3dTextureUnits t;
        Load(&t, 0, kKind2d | mask << 16, Filters(0, 0, 0));
        tb::Sim3dTextureUnits::Bound b;
        std::string why;
        ASSERT_TRUE(Bind(t, 0, &b, &why)) << why;
        float out[4];
        ASSERT_TRUE(tb::Sim3dTexture::Sample(b.texture, 0.6f, 0.7f, 0, 0, 0, 0, out));
        EXPECT_NEAR(out[0], Red(2), 1e-5);
        EXPECT_NEAR(out[1], Green(1), 1e-5);
    }
    for (std::uint32_t mask : {0x1u, 0x5u, 0xAu}) {
        SCOPED_TRACE(mask);
        tb::Sim3dTextureUnits t;
        Load(&t, 0, kKind2d | mask << 16, Filters(0, 0, 0));
        tb::Sim3dTextureUnits::Bound b;
        std::string why;
        EXPECT_FALSE(Bind(t, 0, &b, &why));
        EXPECT_NE(why.find("without the s and t"), std::string::npos) << why;
    }
}

// The faces of a cube map and the slices of a linear volume are images of
// their own, one after another, each as large as its layout makes it: a
// linear 2 x 2 image of 32-bit texels has rows of 8 texels, 64 bytes,
// rounded up to 128; a tiled one is at least 32 x 16 texels, 2048 bytes. A
// block-compressed image is read block by block.
TEST_F(TextureUnit, FacesSlicesAndBlocksAreReadWhereTheirLayoutPutsThem) {
    memory_.assign(0x4000, 0);
    struct Case {
        const char* name;
        std::uint32_t image, word1, word2, step, count;
    };
    // A tiled image on a 2048-byte boundary has its texel (0, 0) at its address.
    const Case cases[] = {
        {"linear cube map", kImage, 100u << 25 | 1u << 19 | 2, 0x10002, 128, 6},
        {"tiled cube map", kBase + 0x800, 100u << 25 | 1u << 19 | 1u << 16 | 2, 0x10002, 2048, 6},
        {"linear volume", kImage, 100u << 25 | 2u << 19 | 2, 0x30002, 128, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::fill(memory_.begin(), memory_.end(), 0);
        for (std::uint32_t k = 0; k < c.count; ++k) At(c.image + k * c.step, 1)[0] = std::uint8_t(30 * k + 5);
        tb::Sim3dTextureUnits t;
        Load(&t, 0, kKind2d, Filters(0, 1, 1), c.word1, c.word2, c.image);
        tb::Sim3dTextureUnits::Bound b;
        std::string why;
        ASSERT_TRUE(Bind(t, 0, &b, &why)) << why;
        for (std::uint32_t k = 0; k < c.count; ++k) {
            // Texel (0, 0) of face or slice k: the face of direction -x, -y
            // or -z toward its first texel, or the slice of r's centre.
            float out[4];
            if (b.kind == 1) {
                static const float kToward[6][3] = {{1, 0.5f, 0.5f},   {-1, 0.5f, -0.5f}, {-0.5f, 1, -0.5f},
                                                    {-0.5f, -1, 0.5f}, {-0.5f, 0.5f, 1},  {0.5f, 0.5f, -1}};
                ASSERT_TRUE(tb::Sim3dTexture::SampleCube(b.faces[0], b.texture.sampler, kToward[k][0], kToward[k][1],
                                                         kToward[k][2], out));
            } else {
                ASSERT_EQ(b.kind, 2u);
                ASSERT_TRUE(tb::Sim3dTexture::Sample3d(b.texture.levels[0], b.texture.sampler, 0.1f, 0.1f,
                                                       (float(k) + 0.5f) / float(c.count), out));
            }
            EXPECT_NEAR(out[0], float(30 * k + 5) / 255.0f, 1e-6) << k;
        }
    }
    // A linear block of the colour-only form: end points pure red (0xF800)
    // and pure blue (0x001F), red > blue as numbers, texel codes 0, 1, 2, 3
    // along the first row: red, blue, 2/3 red + 1/3 blue, 1/3 red + 2/3 blue.
    std::fill(memory_.begin(), memory_.end(), 0);
    static const std::uint8_t kBlock[8] = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0, 0, 0};
    std::memcpy(At(kImage, 8), kBlock, 8);
    tb::Sim3dTextureUnits t;
    Load(&t, 0, kKind2d, Filters(0, 0, 0), 16u << 25 | 4, 0x10004);
    tb::Sim3dTextureUnits::Bound b;
    std::string why;
    ASSERT_TRUE(Bind(t, 0, &b, &why)) << why;
    const std::uint8_t* row = b.texture.levels[0].texels;
    const std::uint8_t want[4][4] = {{255, 0, 0, 255}, {0, 0, 255, 255}, {170, 0, 85, 255}, {85, 0, 170, 255}};
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 4; ++k) EXPECT_EQ(row[4 * i + k], want[i][k]) << i << " " << k;
}

// Image kind 3, a one-dimensional image of one row: linear, texel i lies 4 i
// bytes on; tiled, the row lies folded into rows of the tile pitch (32
// texels of 32 bits), texel i at (i mod 32, i / 32) of a 32-wide surface in
// the tiles the large-tile bit names. Each texel is read back nearest at its
// centre, and a linear sample across the repeat seam blends the last and the
// first texel.
TEST_F(TextureUnit, AOneDimensionalImageLiesInOneRowOrFoldedInTileRows) {
    memory_.assign(0x8000, 0);
    struct Case {
        const char* name;
        std::uint32_t width;
        bool tiled, large;
    };
    const Case cases[] = {
        {"linear", 40, false, false}, {"tiled, thin tiles", 48, true, false}, {"tiled, large tiles", 100, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::fill(memory_.begin(), memory_.end(), 0);
        const std::uint32_t image = kBase + 0x1000;
        const tb::Sim2dEngine::Surface rows = tb::Sim2dEngine::Surface::From(
            image, 100u << 25 | std::uint32_t(c.large) << 21 | 1u << 16 | 32, (c.width + 31) / 32);
        for (std::uint32_t i = 0; i < c.width; ++i) {
            const std::uint64_t a = c.tiled ? tb::Sim2dEngine::PixelAddress(rows, i % 32, i / 32, 0) : image + 4 * i;
            std::uint8_t* p = At(std::uint32_t(a), 4);
            ASSERT_NE(p, nullptr);
            p[0] = std::uint8_t(2 * i + 1), p[1] = 9, p[2] = std::uint8_t(255 - i), p[3] = 255;
        }
        tb::Sim3dTextureUnits t;
        const std::uint32_t word1 =
            100u << 25 | std::uint32_t(c.large) << 21 | 3u << 19 | std::uint32_t(c.tiled) << 16 | c.width;
        Load(&t, 0, kKind2d, Filters(0, 0, 0), word1, 0x00010001, image);
        tb::Sim3dTextureUnits::Bound b;
        std::string why;
        ASSERT_TRUE(Bind(t, 0, &b, &why)) << why;
        EXPECT_EQ(b.kind, 0u);
        for (std::uint32_t i = 0; i < c.width; ++i) {
            float out[4];
            ASSERT_TRUE(tb::Sim3dTexture::Sample(b.texture, (float(i) + 0.5f) / float(c.width), 0.7f, 0, 0, 0, 0, out));
            ASSERT_NEAR(out[0], float(2 * i + 1) / 255.0f, 1e-6) << i;
            ASSERT_NEAR(out[2], float(255 - i) / 255.0f, 1e-6) << i;
        }
        Load(&t, 0, kKind2d, Filters(2, 0, 0), word1, 0x00010001, image);
        ASSERT_TRUE(Bind(t, 0, &b, &why)) << why;
        float out[4];
        ASSERT_TRUE(tb::Sim3dTexture::Sample(b.texture, 0.0f, 0.5f, 0, 0, 0, 0, out));
        EXPECT_NEAR(out[0], float(1 + 2 * c.width - 1) / 2 / 255.0f, 1e-5);
    }
}

// A volume of 16 slices of 32 x 16 texels in large tiles (configuration
// type 0): slice z's tiles follow the slices before it, 16 rows each, and
// bit 0 of z turns the bank bit 8 (x4 ^ y2 ^ z0) before the bank step moves
// it to bit 10, so texel (0, 0) of slice 1 lies at 2048 + 1024. The 2D
// engine writes each slice as a target whose address carries the slice's
// offset (its rows of tiles times the tiles' 2048 bytes) and its slice in
// bits 2-5; the unit reads every slice back where the engine wrote it.
TEST_F(TextureUnit, AVolumeInLargeTilesLiesSliceAfterSlice) {
    constexpr std::uint32_t kVolume = 0x40000, kWidth = 32, kHeight = 16, kDepth = 16;
    memory_.assign(0x40000, 0);
    const std::uint32_t word1 = 100u << 25 | 1u << 21 | 2u << 19 | 1u << 16 | kWidth;
    const tb::Sim2dEngine::Surface volume = tb::Sim2dEngine::Surface::From(kVolume, word1, kDepth << 16 | kHeight);
    tb::Sim2dEngine::Surface one = volume;
    one.slice = 1;
    EXPECT_EQ(tb::Sim2dEngine::PixelAddress(one, 0, 0, 0), kVolume + 0xC00u);
    for (std::uint32_t z = 0; z < kDepth; ++z) {
        const std::uint32_t offset = ((kWidth >> 5) * kHeight >> 4) * z << 11;
        const tb::Sim2dEngine::Surface target = tb::Sim2dEngine::Surface::Target(
            kVolume + offset + (z << 2), 100u << 25 | 1u << 22 | 1u << 21 | 1u << 16 | kWidth);
        for (std::uint32_t y = 0; y < kHeight; ++y)
            for (std::uint32_t x = 0; x < kWidth; ++x) {
                const std::uint64_t a = tb::Sim2dEngine::PixelAddress(target, x, y, 0);
                std::uint8_t* p = At(std::uint32_t(a), 4);
                ASSERT_NE(p, nullptr) << z << " " << x << " " << y;
                p[0] = std::uint8_t(z * 16 + 1), p[1] = std::uint8_t(x), p[2] = std::uint8_t(y), p[3] = 255;
            }
    }
    tb::Sim3dTextureUnits t;
    Load(&t, 0, kKind2d, Filters(0, 1, 1) | 1u << 28, word1, kDepth << 16 | kHeight, kVolume);
    tb::Sim3dTextureUnits::Bound b;
    std::string why;
    ASSERT_TRUE(t.Bind(
        0, 0, [this](std::uint32_t a, std::uint32_t n) { return At(a, n); }, &b, &why))
        << why;
    ASSERT_EQ(b.kind, 2u);
    for (std::uint32_t z = 0; z < kDepth; ++z)
        for (std::uint32_t y = 0; y < kHeight; y += 3)
            for (std::uint32_t x = 0; x < kWidth; x += 5) {
                float out[4];
                ASSERT_TRUE(tb::Sim3dTexture::Sample3d(b.texture.levels[0], b.texture.sampler, (x + 0.5f) / kWidth,
                                                       (y + 0.5f) / kHeight, (z + 0.5f) / kDepth, out));
                ASSERT_NEAR(out[0], float(z * 16 + 1) / 255.0f, 1e-6) << z << " " << x << " " << y;
                ASSERT_NEAR(out[1], float(x) / 255.0f, 1e-6);
                ASSERT_NEAR(out[2], float(y) / 255.0f, 1e-6);
            }
}

// Volumes of half-float (format 60, 64-bit) and float (52, 128-bit) texels
// under configuration type 0, written slice by slice through the 2D
// engine's target views and read back by the unit. A thin volume of 16 x 16
// x 8 halves has the small surfaces' pitch of 32, twice the 64-bit tile
// pitch: its target slices name the pitch's bit 5 (set) in address bit 6,
// and their rows of tiles pair up as the volume's (K = 1). A volume of 16
// slices is not small: its pitch is the width aligned to the tile pitch
// (16), in large tiles whose slices follow one another (2048 bytes a slice
// of halves, 4096 of floats).
TEST_F(TextureUnit, VolumesOfWideTexelsReadBackWhereTheEngineWroteThem) {
    struct Case {
        const char* name;
        std::uint32_t format, bytes, depth;
        bool large;
        std::uint32_t sliceBytes;  // a large slice's offset step
    };
    const Case cases[] = {
        {"halves, 16 x 16 x 8, thin tiles", 60, 8, 8, false, 0},
        {"halves, 16 x 16 x 16, large tiles", 60, 8, 16, true, 2048},
        {"floats, 16 x 16 x 16, large tiles", 52, 16, 16, true, 4096},
    };
    constexpr std::uint32_t kVolume = 0x40000, kSide = 16;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        memory_.assign(0x40000, 0);
        const std::uint32_t large = c.large ? 1u : 0u;
        const std::uint32_t word1 = c.format << 25 | large << 21 | 2u << 19 | 1u << 16 | kSide;
        for (std::uint32_t z = 0; z < c.depth; ++z) {
            const std::uint32_t address =
                c.large ? kVolume + z * c.sliceBytes + (z << 2) : kVolume + (z << 2) + (1u << 6);
            const tb::Sim2dEngine::Surface target = tb::Sim2dEngine::Surface::Target(
                address, c.format << 25 | 1u << 22 | large << 21 | 1u << 16 | (c.large ? kSide : c.depth));
            for (std::uint32_t y = 0; y < kSide; ++y)
                for (std::uint32_t x = 0; x < kSide; ++x) {
                    const std::uint64_t a = tb::Sim2dEngine::PixelAddress(target, x, y, 0);
                    std::uint8_t* p = At(std::uint32_t(a), c.bytes);
                    ASSERT_NE(p, nullptr) << z << " " << x << " " << y;
                    const std::uint32_t v[4] = {z + 1, x, y, 1};
                    PutWideTexel(p, c.bytes, v);
                }
        }
        tb::Sim3dTextureUnits t;
        Load(&t, 0, kKind2d, Filters(0, 1, 1) | 1u << 28, word1, c.depth << 16 | kSide, kVolume);
        tb::Sim3dTextureUnits::Bound b;
        std::string why;
        ASSERT_TRUE(Bind(t, 0, &b, &why)) << why;
        ASSERT_EQ(b.kind, 2u);
        for (std::uint32_t z = 0; z < c.depth; ++z)
            for (std::uint32_t y = 0; y < kSide; ++y)
                for (std::uint32_t x = 0; x < kSide; ++x) {
                    float out[4];
                    ASSERT_TRUE(tb::Sim3dTexture::Sample3d(b.texture.levels[0], b.texture.sampler, (x + 0.5f) / kSide,
                                                           (y + 0.5f) / kSide, (z + 0.5f) / float(c.depth), out));
                    ASSERT_EQ(out[0], float(z + 1)) << z << " " << x << " " << y;
                    ASSERT_EQ(out[1], float(x)) << z << " " << x << " " << y;
                    ASSERT_EQ(out[2], float(y)) << z << " " << x << " " << y;
                }
    }
}

// A single image whose magnification and minification filters differ: each
// sample takes the magnification filter where its level of detail, log2 of
// the texel-space derivative's length plus 0x7D's bias, is at most 0, else
// the minification filter (GL 2.0 3.8.8, c = 0 without mipmaps).
TEST_F(TextureUnit, TwoFiltersOfOneImageArePickedByTheLevelOfDetail) {
    struct Case {
        const char* name;
        std::uint32_t mag, min;
        float texelsPerPixel;
        std::int32_t bias;  // in 1/32 levels
        bool linear;        // the linear filter's texel is expected
    };
    const Case cases[] = {
        {"magnified: the linear magnification", 2, 0, 0.25f, 0, true},
        {"minified: the nearest minification", 2, 0, 2.0f, 0, false},
        {"reversed, magnified: nearest", 0, 2, 0.25f, 0, false},
        {"reversed, minified: linear", 0, 2, 2.0f, 0, true},
        {"a bias of -2 levels magnifies lambda 1", 2, 0, 2.0f, -64, true},
        {"a bias of 3 levels minifies lambda -2", 2, 0, 0.25f, 96, false},
    };
    // At s = 0.5, t = 0.25: linear, texels 1 and 2 half each of row 0;
    // nearest, texel 2 of row 0.
    const float linear = (Red(1) + Red(2)) / 2, nearest = Red(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tb::Sim3dTextureUnits t;
        Load(&t, 0, kKind2d, c.mag | c.min << 3 | 1u << 22 | 1u << 25);
        t.Observe(0x7D, (std::uint32_t(c.bias) & 0x3FF) | 0x1FFu << 19);
        tb::Sim3dTextureUnits::Bound b;
        std::string why;
        ASSERT_TRUE(Bind(t, 0, &b, &why)) << why;
        ASSERT_TRUE(b.texture.ChoosesByLevelOfDetail());
        const float coords[4] = {0.5f, 0.25f, 0, 1};
        const float dx[4] = {c.texelsPerPixel / 4, 0, 0, 0}, dy[4] = {0, c.texelsPerPixel / 2, 0, 0};
        float out[4];
        ASSERT_TRUE(tb::Sim3dTextureUnits::SampleBound(b, 0, coords, dx, dy, out, &why)) << why;
        EXPECT_FLOAT_EQ(out[0], c.linear ? linear : nearest);
        EXPECT_FLOAT_EQ(out[1], Green(0));
    }
}

// What the board cannot sample refuses the pass, with the register named.
TEST_F(TextureUnit, AUnitTheBoardCannotSampleIsRefusedWithItsRegister) {
    struct Case {
        const char* name;
        std::uint32_t control, filters, word1, word2;
        const char* reason;
    };
    const Case cases[] = {
        {"a kind of gradients", 12u << 8, Filters(0, 0, 0), 100u << 25 | 4, 0x10002, "texture kind"},
        {"a projected sample of s and t alone", 7u << 8 | 3u << 16, Filters(0, 0, 0), 100u << 25 | 4, 0x10002,
         "without the q"},
        {"computed coordinates from no auxiliary unit", kKind2d | 8, Filters(0, 0, 0), 100u << 25 | 4, 0x10002,
         "names no auxiliary unit"},
        {"an unknown address mode", kKind2d, Filters(0, 5, 0), 100u << 25 | 4, 0x10002, "address mode"},
        {"a comparison", kKind2d, Filters(0, 0, 0) | 3u << 16, 100u << 25 | 4, 0x10002, "comparison"},
        {"a format it does not read", kKind2d, Filters(0, 0, 0), 59u << 25 | 4, 0x10002, "texel format 59"},
        {"an image of no rows", kKind2d, Filters(0, 0, 0), 100u << 25 | 4, 0x10000, "no texels"},
        {"an image past board memory", kKind2d, Filters(0, 0, 0), 100u << 25 | 64, 0x10040, "outside board memory"},
        {"a one-dimensional image of two rows", kKind2d, Filters(0, 0, 0), 100u << 25 | 3u << 19 | 4, 0x10002,
         "more than one row"},
        {"a mipmapped linear cube map", kKind2d, Filters(0, 0, 0) | 1u << 7, 100u << 25 | 1u << 19 | 2, 0x10010002,
         "linear cube map or volume"},
        {"a projected cube map", 7u << 8, Filters(0, 0, 0), 100u << 25 | 1u << 19 | 2, 0x10002, "projected"},
        {"a volume read by s and t alone", kKind2d | 3u << 16, Filters(0, 0, 0), 100u << 25 | 2u << 19 | 2, 0x20002,
         "without the r"},
        {"a block-compressed volume", kKind2d, Filters(0, 0, 0), 16u << 25 | 2u << 19 | 4, 0x20004,
         "block-compressed volume"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tb::Sim3dTextureUnits t;
        Load(&t, 0, c.control, c.filters, c.word1, c.word2);
        tb::Sim3dTextureUnits::Bound b;
        std::string why;
        EXPECT_FALSE(Bind(t, 0, &b, &why));
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
        EXPECT_NE(why.find("texture unit 0"), std::string::npos) << why;
    }
}

}  // namespace
}  // namespace textureunit
