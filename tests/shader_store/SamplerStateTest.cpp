// Sampler slot values: filter codes, level-of-detail clamps, address and
// comparison codes, border colours by register format and the truncating
// half conversion (checked against the processor's own conversion).
#include <gtest/gtest.h>
#include <immintrin.h>

#include <cmath>
#include <cstring>
#include <random>

#include "shader/pipeline/SamplerState.h"
#include "tests/CpuFeatures.h"

namespace {

MUINT32 Bits(float f) {
    MUINT32 u;
    std::memcpy(&u, &f, 4);
    return u;
}

__attribute__((target("f16c"))) MUINT16 HardwareHalfTowardZero(float f) {
    return static_cast<MUINT16>(_cvtss_sh(f, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC));
}

TEST(HalfConversion, EqualsF16cRoundingTowardZeroOnFiniteValues) {
    if (!CpuHasF16c()) GTEST_SKIP() << "no F16C";
    std::mt19937 rng(7);
    auto check = [](MUINT32 bits) {
        float f;
        std::memcpy(&f, &bits, 4);
        if (!std::isfinite(f)) return;
        ASSERT_EQ(FloatToHalfTruncated(bits), HardwareHalfTowardZero(f)) << std::hex << bits;
    };
    for (MUINT32 e = 0; e < 255; ++e)  // every exponent, both signs, edge mantissas
        for (MUINT32 m : {0u, 1u, 0x1FFFu, 0x2000u, 0x3FFFFFu, 0x400000u, 0x7FE000u, 0x7FFFFFu})
            for (MUINT32 s : {0u, 0x80000000u}) check(s | e << 23 | m);
    for (int i = 0; i < 2000000; ++i) check(rng());
    for (MUINT32 b : {0x477FE000u, 0x477FE001u, 0x387FFFFFu, 0x38800000u, 0x33800000u, 0x337FFFFFu}) check(b);
    // Infinity, and NaN keeping its mantissa bits.
    EXPECT_EQ(FloatToHalfTruncated(0x7F800000u), 0x7C00u);
    EXPECT_EQ(FloatToHalfTruncated(0xFF800000u), 0xFC00u);
    EXPECT_EQ(FloatToHalfTruncated(0x7FC02000u), 0x7E01u);
}

TEST(SamplerCodes, AddressComparisonAnisotropyAndChannels) {
    const MUINT32 address[10] = {0, 0, 4, 1, 7, 5, 6, 6, 6, 6};
    for (MUINT32 m = 0; m < 10; ++m) EXPECT_EQ(AddressModeCode(m), address[m]) << m;
    for (MUINT32 m : {1u, 2u, 3u}) EXPECT_FALSE(AddressUsesBorder(AddressModeCode(m)));
    EXPECT_TRUE(AddressUsesBorder(AddressModeCode(4)));
    EXPECT_TRUE(AddressUsesBorder(AddressModeCode(9)));
    const MUINT32 cmp[10] = {0, 0, 1, 3, 2, 6, 4, 5, 7, 0};
    for (MUINT32 c = 0; c < 10; ++c) EXPECT_EQ(ComparisonCode(c), cmp[c]) << c;
    const MUINT32 aniso[][2] = {{0, 0}, {3, 0}, {4, 1}, {7, 1}, {8, 2}, {15, 2}, {16, 3}, {31, 3}};
    for (const auto& a : aniso) EXPECT_EQ(AnisotropyCode(a[0]), a[1]) << a[0];
    EXPECT_EQ(FormatChannelMask(11), 3u);
    EXPECT_EQ(FormatChannelMask(24), 1u);
    EXPECT_EQ(FormatChannelMask(45), 2u);
    EXPECT_EQ(FormatChannelMask(30), 15u);
    EXPECT_EQ(FormatChannelMask(60), 15u);
}

TEST(SamplerCodes, FilterSelection) {
    FilterInput in{};
    in.aucOverride[0] = in.aucOverride[1] = in.aucOverride[2] = 255;
    in.uiMagnification = 3;  // anisotropic
    in.uiMinification = 1;   // field 2 x 1 + low bit
    in.uiMinificationLow = 1;
    in.uiMip = 2;
    in.uiMaxAnisotropy = 1;
    FilterChoice c = SelectFilterCodes(in);
    EXPECT_EQ(c.auiField[0], 3u);
    EXPECT_EQ(c.auiField[1], 3u);
    EXPECT_EQ(c.auiCode[0], 2u);  // an anisotropy of 1 turns code 3 into 2
    EXPECT_EQ(c.auiCode[1], 2u);
    EXPECT_EQ(c.auiCode[2], 2u);
    in.uiMaxAnisotropy = 2;
    c = SelectFilterCodes(in);
    EXPECT_EQ(c.auiCode[0], 3u);
    in.bFlagE = 1;
    EXPECT_EQ(SelectFilterCodes(in).auiCode[0], 2u);
    in.bFlagE = 0;
    // Limits: 7 without the extension, 8 with it; mip at most 2.
    in.uiMagnification = 15;
    in.uiMip = 3;
    c = SelectFilterCodes(in);
    EXPECT_EQ(c.auiField[0], 7u);
    EXPECT_EQ(c.auiCode[0], 4u);
    EXPECT_TRUE(c.bNeedsKernel);
    EXPECT_EQ(c.auiField[2], 2u);
    in.bFilterExtension = 1;
    EXPECT_EQ(SelectFilterCodes(in).auiCode[0], 7u);
    // Overrides replace fields without the sampler mode, codes with it.
    in.aucOverride[0] = 2;
    EXPECT_EQ(SelectFilterCodes(in).auiCode[0], 2u);
    in.bSamplerMode = 1;
    c = SelectFilterCodes(in);
    EXPECT_EQ(c.auiField[0], 8u);
    EXPECT_EQ(c.auiCode[0], 2u);
    in.bSamplerMode = 0;
    in.aucOverride[0] = 255;
    // Bit 4 with a matching level field: minification follows magnification.
    in.uiFlags2 = 16;
    in.bLevelFieldMatches = 1;
    in.uiMagnification = 6;
    EXPECT_EQ(SelectFilterCodes(in).auiField[1], 6u);
    // Three-dimensional resources: codes 5 and 6 become 4 (none here: 6 -> 4 by table).
    in.uiFlags2 = 8;  // all fields 1
    c = SelectFilterCodes(in);
    EXPECT_EQ(c.auiField[1], 1u);
    EXPECT_EQ(c.auiCode[2], 1u);
}

TEST(SamplerCodes, LevelOfDetail) {
    struct Row {
        MINT32 base, limit;
        float first, second, bias;
        MUINT32 flags2, ff, match, levels;
        MUINT32 min, max;
        MINT32 scaledBias;
        MUINT32 enable;
    } rows[] = {
        {0, 16, 0, 16, 0, 0, 0, 0, 0, 0, 511, 0, 0},  // a maximum of 16 gives 511
        {0, 20, -3, 5, 0, 0, 0, 0, 0, 0, 160, 0, 1},  // a negative offset keeps the base
        {2, 20, -3, 5, 0, 0, 0, 0, 0, 64, 224, 0, 1},
        {2, 3, 1, 5, 0, 0, 1, 0, 0, 32, 32, 0, 1},         // fixed function: reduced by the base
        {0, 16, 0, 16, -16, 0, 0, 0, 0, 0, 511, -512, 1},  // -16 and -17 both give -512
        {0, 16, 0, 16, -17, 0, 0, 0, 0, 0, 511, -512, 1},
        {0, 16, 0, 16, 0.5f, 0, 0, 0, 0, 0, 511, 16, 1},
        {0, 16, 0, 16, 30, 0, 0, 0, 0, 0, 511, 511, 1},
        {0, 16, 0, 16, 1, 16, 0, 1, 4, 0, 96, -64, 1},     // bias less (level count - 1); at most level 3
        {0, 1000, 0, 1000, 0, 0, 0, 0, 1, 0, 511, 0, 0},   // one level: unbounded, lambda picks mag or min
        {0, 1000, 0, 1000, 0, 0, 0, 0, 2, 0, 32, 0, 1},    // two levels: at most level 1
        {2, 1000, 0, 1000, 0, 0, 1, 0, 1, 0, 511, 0, 0},   // fixed function, one level from the base: unbounded
        {2, 1000, 0, 1000, 0, 0, 1, 0, 5, 0, 128, 0, 1},   // fixed function: the last of 5 levels from the base
        {2, 4, 0, 1000, 0, 0, 1, 0, 5, 0, 64, 0, 1},       // fixed function: the limit, less the base
        {2, 1000, 0, 1000, 0, 0, 0, 0, 5, 64, 128, 0, 1},  // the last of 5 levels as it stands
        {5, 9, 1, 2, 3, 4, 0, 0, 0, 0, 511, 0, 0},         // a clamp bit
        {-4, 16, 0, 20, 0, 0, 0, 0, 0, 0, 511, 0, 0},      // a negative minimum gives 0
    };
    for (const Row& r : rows) {
        const LodFields f =
            ComputeLod(LodInput{r.base, r.limit, r.first, r.second, r.bias, r.flags2, r.match, r.levels, r.ff});
        EXPECT_EQ(f.uiMinimum, r.min) << r.base << " " << r.bias;
        EXPECT_EQ(f.uiMaximum, r.max) << r.base << " " << r.bias;
        EXPECT_EQ(f.iBias, r.scaledBias) << r.base << " " << r.bias;
        EXPECT_EQ(f.bEnable, r.enable) << r.base << " " << r.bias;
    }
    const LodFields nan = ComputeLod(LodInput{0, 16, NAN, 16, NAN, 0, 0, 0, 0});
    EXPECT_EQ(nan.uiMinimum, 0u);
    EXPECT_EQ(nan.iBias, 0);  // no bias
}

// F(m) and H(m) of a byte, from their definitions.
MUINT32 F(MUINT32 b, MUINT32 m) { return (b << 20) / (255 * m) * 64; }
MUINT32 H(MUINT32 b, MUINT32 m) { return (b << 19) / (255 * m) * 64; }

TEST(BorderColour, BytesByRegisterFormat) {
    const BorderContext plain{0, 0};
    const MUINT8 white[4] = {255, 255, 255, 255};
    BorderColour c = ConvertBorderColour(plain, white, 104);
    EXPECT_EQ(c.auiChannel[2], 65472u);  // red: 1023 x 64
    EXPECT_EQ(c.auiChannel[0], 48768u);  // alpha: 762 x 64
    // Bytes (0, 0, 255, 255): red and alpha full.
    const MUINT8 red[4] = {0, 0, 255, 255};
    c = ConvertBorderColour(plain, red, 52);
    EXPECT_EQ(c.auiChannel[2], Bits(1.0f));
    EXPECT_EQ(c.auiChannel[3], 0u);
    EXPECT_EQ(c.auiChannel[1], 0u);
    EXPECT_EQ(c.auiChannel[0], Bits(1.0f));
    EXPECT_TRUE(c.bHighHalf);
    EXPECT_FALSE(c.bExtended);

    const MUINT8 bgra[4] = {10, 20, 200, 128};  // blue, green, red, alpha
    struct Row {
        MUINT32 fmt, alpha, blue, red, green, ext, high;
    } rows[] = {
        {16, F(128, 1880), F(10, 1408), F(200, 1408), F(20, 1392), 0, 0},
        {48, F(128, 1028), F(10, 1028), F(200, 1028), F(20, 1028), 0, 0},
        {56, 128 * 257, 10 * 257, 200 * 257, 20 * 257, 0, 0},
        {57, 128 * 32767 / 255, 10 * 32767 / 255, 200 * 32767 / 255, 20 * 32767 / 255, 0, 0},
        {59, Bits(128 / 255.0f), Bits(10 / 255.0f), Bits(200 / 255.0f), Bits(20 / 255.0f), 1, 1},
        {63, 128 * 257, 10 * 257, 200 * 257, 20 * 257, 1, 0},
        {70, F(128, 1092), F(200, 1092), F(10, 1092), F(20, 1092), 0, 0},  // red and blue from swapped bytes
        {74, (128 * 1024 / 510) * 64, F(200, 1058), F(10, 1058), F(20, 1058), 0, 0},
        {78, F(128, 1025), F(200, 1058), F(10, 1058), F(20, 1040), 0, 0},
        {85, F(128, 1025), F(10, 1040), H(200, 1092), H(20, 1092), 0, 0},
        {89, F(128, 1025), F(10, 1025), H(200, 1032), H(20, 1032), 0, 0},
        {109, F(128, 1376), H(10, 1026), H(200, 1026), H(20, 1026), 0, 0},
        {113, F(128, 1028), F(10, 1028), H(200, 1032), H(20, 1032), 0, 0},
        {121, 128 * 32767 / 255, 10 * 32767 / 255, 200 * 32767 / 255, 20 * 32767 / 255, 1, 0},
        {124, Bits(128 / 255.0f), Bits(10 / 255.0f), Bits(200 / 255.0f), Bits(20 / 255.0f), 1, 0},
        {0, 0, 0, 0, 0, 0, 0},
        {123, 0, 0, 0, 0, 0, 0},  // no byte form
        {99, 0, 0, 0, 0, 0, 0},
    };
    for (const Row& r : rows) {
        c = ConvertBorderColour(plain, bgra, r.fmt);
        EXPECT_EQ(c.auiChannel[0], r.alpha) << r.fmt;
        EXPECT_EQ(c.auiChannel[1], r.blue) << r.fmt;
        EXPECT_EQ(c.auiChannel[2], r.red) << r.fmt;
        EXPECT_EQ(c.auiChannel[3], r.green) << r.fmt;
        EXPECT_EQ(c.bExtended, r.ext) << r.fmt;
        EXPECT_EQ(c.bHighHalf, r.high) << r.fmt;
    }
    // Half formats: the truncated half of b / 255.
    c = ConvertBorderColour(plain, bgra, 84);
    EXPECT_EQ(c.auiChannel[2], FloatToHalfTruncated(Bits(200 / 255.0f)));
    EXPECT_TRUE(c.bExtended);
    // Format 88: Y, U and V truncated before the scaling.
    c = ConvertBorderColour(plain, bgra, 88);
    const int y = int(0.256862 * 200 + 0.504246 * 20 + 0.097999 * 10 + 16);
    const int u = int(-0.148234 * 200 - 0.290997 * 20 + 0.439231 * 10 + 128);
    const int v = int(0.439231 * 200 - 0.367758 * 20 - 0.071473 * 10 + 128);
    EXPECT_EQ(c.auiChannel[1], F(y, 1028));
    EXPECT_EQ(c.auiChannel[3], F(u, 1028));
    EXPECT_EQ(c.auiChannel[2], F(v, 1028));
}

TEST(BorderColour, FixedFunctionForms) {
    const BorderContext ff{1, 0}, ffCompare{1, 1};
    const MUINT8 bgra[4] = {10, 20, 200, 128};
    // Luminance: red in green and blue too, the alpha as given (a
    // luminance border's alpha is 1, not its red).
    BorderColour c = ConvertBorderColour(ff, bgra, 48);
    EXPECT_EQ(c.auiChannel[0], F(128, 1028));
    for (MUINT32 i = 1; i < 4; ++i) EXPECT_EQ(c.auiChannel[i], F(200, 1028));
    c = ConvertBorderColour(ff, bgra, 49);
    EXPECT_EQ(c.auiChannel[1], F(200, 1092));
    EXPECT_EQ(c.auiChannel[0], F(128, 1092));
    c = ConvertBorderColour(ff, bgra, 92);
    EXPECT_EQ(c.auiChannel[3], 200u * 257);
    EXPECT_EQ(c.auiChannel[0] | c.auiChannel[1] | c.auiChannel[2], 0u);
    EXPECT_FALSE(c.bExtended);
    c = ConvertBorderColour(ffCompare, bgra, 125);
    EXPECT_EQ(c.auiChannel[3], MUINT32(200ull * 16777215 / 255));
    c = ConvertBorderColour(ffCompare, bgra, 124);
    EXPECT_EQ(c.auiChannel[3], MUINT32(200ull * 4294967295ull / 255));
    c = ConvertBorderColour(ff, bgra, 124);
    EXPECT_EQ(c.auiChannel[3], Bits(200 / 255.0f));
    EXPECT_TRUE(c.bHighHalf);
    EXPECT_EQ(c.auiChannel[0] | c.auiChannel[1] | c.auiChannel[2], 0u);
}

TEST(BorderColour, FloatColours) {
    const BorderContext plain{0, 0};
    // Blue, green, red, alpha.
    const float f[4] = {-0.5f, 0.25f, 1.5f, 0.5f};
    BorderColour c = ConvertBorderColourFloat(plain, f, 52);  // unchanged
    EXPECT_EQ(c.auiChannel[1], Bits(-0.5f));
    EXPECT_EQ(c.auiChannel[2], Bits(1.5f));
    EXPECT_TRUE(c.bHighHalf);
    c = ConvertBorderColourFloat(plain, f, 104);  // clamped, not rounded to bytes
    EXPECT_EQ(c.auiChannel[2], F(255, 1025));
    EXPECT_EQ(c.auiChannel[1], 0u);
    EXPECT_EQ(c.auiChannel[3], MUINT32(MINT64(0.25 * 255 * 1048576.0 / (255.0 * 1025))) * 64);
    c = ConvertBorderColourFloat(plain, f, 57);  // signed: between -1 and 0 kept
    EXPECT_EQ(c.auiChannel[1], MUINT32(MINT32(-0.5 * 32767)));
    const float low[4] = {-2, 0, 0, 0};
    EXPECT_EQ(ConvertBorderColourFloat(plain, low, 121).auiChannel[1], MUINT32(-32767));
    c = ConvertBorderColourFloat(plain, f, 60);  // the half of x itself
    EXPECT_EQ(c.auiChannel[2], FloatToHalfTruncated(Bits(1.5f)));
    // Formats outside the float forms go through bytes.
    c = ConvertBorderColourFloat(plain, f, 48);
    const MUINT8 bytes[4] = {0, 63, 255, 127};
    const BorderColour viaBytes = ConvertBorderColour(plain, bytes, 48);
    EXPECT_EQ(0, std::memcmp(&c, &viaBytes, sizeof c));
    // 123 exists only in the float form, like 113.
    c = ConvertBorderColourFloat(plain, f, 123);
    EXPECT_EQ(c.auiChannel[0], MUINT32(MINT64(127.5 * 1048576.0 / (255.0 * 1028))) * 64);
}

}  // namespace
