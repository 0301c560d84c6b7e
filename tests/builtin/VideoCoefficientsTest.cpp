// The video-processing engine's colour matrix and scaler tables.
#include <gtest/gtest.h>

#include <cmath>

#include "WDDM/Video/VideoCoefficients.h"

namespace {

// Field order is brightness, contrast, hue in radians, saturation; these four values leave a
// picture unchanged.
const ColorMatrix::Controls kNeutral{0.0f, 1.0f, 0.0f, 1.0f};
// Limits are given on an 8-bit scale, one per component, and packed as four times the value.
const MUINT32 kLow[3] = {0, 0, 0}, kHigh[3] = {255, 255, 255};

TEST(ColorMatrixPacking, NeutralYuvToYuvIsTheIdentity) {
    ColorMatrixRegisters b{};
    // The two kinds choose a conversion as a pair: 0 with 8 is YUV to YUV here, while 0 with 2 is
    // RGB to RGB further down.
    ASSERT_TRUE(ColorMatrix::SetConversion(&b, 0, 8, kNeutral, kLow, kHigh));
    // Indices 0, 4 and 8 are the diagonal, and 512 is 1.0 with 9 fraction bits.
    for (int i = 0; i < 9; ++i) EXPECT_EQ(b.ausCoefficient[i], (i % 4 == 0) ? 512 : 0) << i;
    for (MUINT32 o : b.auiOffset) EXPECT_EQ(o, 0u);
    EXPECT_EQ(b.uiRangeLow, 0u);
    // The limits fill 10-bit fields at bits 0, 10 and 20 with four times their value. 255 becomes
    // 1020, and 1020 << 10 equals 255 << 12, which is why the upper two terms look unscaled.
    EXPECT_EQ(b.uiRangeHigh, (1020u & 0x3FF) | 255u << 12 | 255u << 22);
}

TEST(ColorMatrixPacking, Bt601YuvToRgb) {
    ColorMatrixRegisters b{};
    ASSERT_TRUE(ColorMatrix::SetConversion(&b, 1, 2, kNeutral, kLow, kHigh));
    // The matrix truncated to 9 fraction bits, sign and magnitude.
    const float* m = ColorMatrix::kYuvToRgb601;
    for (int i = 0; i < 9; ++i) {
        // The cast drops the fraction, so the expected magnitude is cut toward zero. The sign goes
        // into bit 12 separately, since this field is not two's complement.
        const MUINT32 mag = static_cast<MUINT32>(std::fabs(m[i]) * 512.0f);
        EXPECT_EQ(b.ausCoefficient[i], (m[i] < 0 ? 0x1000u : 0u) | mag) << i;
    }
    EXPECT_EQ(b.ausCoefficient[0], 595);
    EXPECT_EQ(b.ausCoefficient[2], 817);
    // Bit 12 marks the value negative and 0xC8 is 200, so this reads as -200/512, about -0.39.
    EXPECT_EQ(b.ausCoefficient[4], 0x10C8);
    // Offsets, unlike coefficients, are 22-bit two's complement with 9 fraction bits. 0x3908B5 -
    // 0x400000 is -456523; the exact product, about -456523.8, was cut toward zero.
    EXPECT_EQ(b.auiOffset[0], 0x3908B5u);  // -891.648
    EXPECT_EQ(b.auiOffset[1], 0x043CEDu);  // 542.464
    EXPECT_EQ(b.auiOffset[2], 0x37599Au);  // -1107.2
}

TEST(ColorMatrixPacking, UnknownKindsKeepTheMatrixAndWriteRanges) {
    ColorMatrixRegisters b{};
    // The seeds set bits above the 13-bit coefficient and the 22-bit offset as well as bits inside
    // them. The high bits must survive both calls below, the low ones just the first.
    b.ausCoefficient[0] = 0xE123;
    b.auiOffset[0] = 0xFFC00001u;
    const MUINT32 lo[3] = {16, 16, 16};
    ASSERT_TRUE(ColorMatrix::SetConversion(&b, 6, 2, kNeutral, lo, kHigh));
    EXPECT_EQ(b.ausCoefficient[0], 0xE123);
    EXPECT_EQ(b.auiOffset[0], 0xFFC00001u);
    EXPECT_EQ(b.uiRangeLow, 64u | 16u << 12 | 16u << 22);
    // Packing keeps the bits above each field.
    ColorMatrix::PackIdentity(&b);
    EXPECT_EQ(b.ausCoefficient[0], 0xE000 | 512);
    EXPECT_EQ(b.auiOffset[0], 0xFFC00000u);
}

TEST(ColorMatrixPacking, PictureControls) {
    // Brightness adds four times its value to the first component; a half
    // turn of hue negates both chroma rows.
    ColorMatrixRegisters b{};
    // The cosine of a half turn is -1, which packs as the sign bit plus 512. The offset is 4 x 10
    // = 40, shifted past the 9 fraction bits.
    ColorMatrix::SetYuvToYuv(&b, ColorMatrix::Controls{10.0f, 1.0f, 3.14159265f, 1.0f});
    EXPECT_EQ(b.auiOffset[0], 40u << 9);
    EXPECT_EQ(b.ausCoefficient[4], 0x1000 | 512) << "-1";
    EXPECT_EQ(b.ausCoefficient[8], 0x1000 | 512);
    // Saturation 0 leaves luma only.
    ColorMatrix::SetYuvToYuv(&b, ColorMatrix::Controls{0.0f, 1.0f, 0.0f, 0.0f});
    EXPECT_EQ(b.ausCoefficient[0], 512);
    // The previous call left 0x1200 here, so a zero also shows that packing again clears an old
    // sign bit.
    EXPECT_EQ(b.ausCoefficient[4], 0);
    // Chroma is scaled about its midpoint, 512 on the 10-bit scale (128 x 4). With a scale of 0
    // the matrix contributes nothing, so the offset has to supply the whole midpoint.
    EXPECT_EQ(b.auiOffset[1], 512u << 9) << "the chroma midpoint stays";
}

// RGB to RGB with picture controls: K = toRgb x P x toYuv (through YCbCr,
// where the controls act), offset toRgb x o, P the picture-control matrix
// (contrast; chroma turned by the hue and scaled by contrast x saturation)
// and o the brightness on Y; each field decoded within one step of 1/512.
TEST(ColorMatrixPacking, RgbToRgbGoesThroughYuvWithThePictureControls) {
    const ColorMatrix::Controls c{12.0f, 1.2f, 0.5f, 0.7f};
    ColorMatrixRegisters b{};
    ASSERT_TRUE(ColorMatrix::SetConversion(&b, 0, 2, c, kLow, kHigh));
    const double g = double(c.fContrast) * c.fSaturation, h = c.fHue;
    const double P[3][3] = {
        {c.fContrast, 0, 0}, {0, g * std::cos(h), g * std::sin(h)}, {0, -g * std::sin(h), g * std::cos(h)}};
    const double o[3] = {4.0 * c.fBrightness, 0, 0};
    const float *R = ColorMatrix::kYuvToRgb601, *Y = ColorMatrix::kRgbToYuv601;
    for (int i = 0; i < 3; ++i) {
        double offset = 0;
        for (int j = 0; j < 3; ++j) {
            double k = 0;
            for (int m = 0; m < 3; ++m)
                for (int n = 0; n < 3; ++n) k += R[3 * i + m] * P[m][n] * Y[3 * n + j];
            const MUINT16 w = b.ausCoefficient[3 * i + j];
            const double packed = ((w & 0x1000) ? -1.0 : 1.0) * (w & 0xFFF) / 512.0;
            // Cutting toward zero loses less than one step of 1/512; the extra 0.01 allows for
            // rounding differences against this double arithmetic.
            EXPECT_NEAR(packed, k, 1.01 / 512) << i << j;
            offset += R[3 * i + j] * o[j];
        }
        const MUINT32 f = b.auiOffset[i] & 0x3FFFFF;
        // Bit 21 is the sign of the 22-bit field: 0x3FFFFF becomes 0x3FFFFF - 0x400000 = -1, that
        // is -1/512.
        const double packed = (f & 0x200000 ? double(f) - 0x400000 : double(f)) / 512.0;
        EXPECT_NEAR(packed, offset, 1.01 / 512) << i;
    }
}

TEST(Scaler, StoredTablesSumToOne) {
    for (const MUINT32* t : {ScalerFilter::kTable20, ScalerFilter::kTable16})
        for (MUINT32 p = 0; p < ScalerFilter::kPhases; ++p) {
            int sum = 0;
            for (MUINT32 i = 0; i < 6; ++i) {
                const MUINT32 w = t[6 * p + i];
                // Bit 12 has two meanings. It is normally the sign, so 0x1064 counts as -100; for
                // the centre tap at phase 0 it is the integer bit, so 0x1000 counts as 4096, or
                // 1.0. Read as a sign there, it would add 0 and break the sum.
                sum += (w & 0x1000) && !(p == 0 && i == 2) ? -static_cast<int>(w & 0xFFF) : static_cast<int>(w);
            }
            EXPECT_EQ(sum, 4096) << p;
        }
}

TEST(Scaler, GeneratedTables) {
    for (float sigma : {0.5f, 1.1f, 1.25f, 2.0f, 4.0f}) {
        ScalerFilter::Tables t{};
        // The last argument is a bit mask of the tables to fill; 1 selects table 0 alone.
        ASSERT_TRUE(ScalerFilter::Generate(t, sigma, 1));
        for (MUINT32 p = 0; p < ScalerFilter::kPhases; ++p) {
            int sum = 0;
            // Gaussian weights are not negative, so the words are added as they stand, without the
            // sign decoding the stored tables need.
            for (MUINT32 i = 0; i < 6; ++i) sum += static_cast<int>(t[0][6 * p + i]);
            EXPECT_EQ(sum, 4096) << sigma << " " << p;
        }
        EXPECT_EQ(t[1][0], 0u) << "masked";
    }
    // A narrow Gaussian: 1.0 at phase 0 (with its integer bit); at the
    // next phases the centre tap has no integer bit and stays at its largest
    // value instead of wrapping to 0.
    ScalerFilter::Tables t{};
    ScalerFilter::Generate(t, 0.1f, 1);
    EXPECT_EQ(t[0][2], 0x1000u);
    // At phase 1 nearly all the weight falls on the centre tap, which would round to 4096 and need
    // bit 12. It is held at 4095 instead.
    EXPECT_EQ(t[0][6 + 2], 0xFFFu);
    for (MUINT32 p = 0; p < ScalerFilter::kPhases; ++p) {
        int sum = 0;
        for (MUINT32 i = 0; i < 6; ++i) sum += static_cast<int>(t[0][6 * p + i]);
        // Holding the centre tap at 4095 can cost one unit, so this sigma cannot be asked for the
        // exact 4096 required above.
        EXPECT_GE(sum, 4095) << p;
    }
    // Symmetry at the half phase: taps 1 and 4, 2 and 3 (within rounding).
    ScalerFilter::Generate(t, 1.0f, 1);
    EXPECT_NEAR(static_cast<int>(t[0][6 * 16 + 2]), static_cast<int>(t[0][6 * 16 + 3]), 1);
}

TEST(Scaler, Choices) {
    const ScalerFilter::Choice automatic[3] = {{2, 0}, {2, 0}, {2, 0}};
    ScalerFilter::Tables t{}, expect{};
    // 64:64 and 48:48 mean no scaling, where the automatic choice uses the stored 20.0 table for
    // all three.
    ASSERT_TRUE(ScalerFilter::Choose(t, 0, automatic, 64, 64, 48, 48));
    for (MUINT32 k = 0; k < 3; ++k)
        for (MUINT32 i = 0; i < ScalerFilter::kTableWords; ++i) ASSERT_EQ(t[k][i], ScalerFilter::kTable20[i]);
    // A 2:1 horizontal reduction: sigma 1.1; 40:1 stays at 4.0.
    ASSERT_TRUE(ScalerFilter::Choose(t, 0, automatic, 128, 64, 48, 48));
    ScalerFilter::Generate(expect, 1.1f, 3);
    for (MUINT32 i = 0; i < ScalerFilter::kTableWords; ++i) EXPECT_EQ(t[0][i], expect[0][i]);
    ASSERT_TRUE(ScalerFilter::Choose(t, 0, automatic, 640, 16, 48, 48));
    ScalerFilter::Generate(expect, 4.0f, 3);
    for (MUINT32 i = 0; i < ScalerFilter::kTableWords; ++i) EXPECT_EQ(t[1][i], expect[1][i]);
    // Kind 0 asks for a stored table by number. 18.0 has none, so the call fails instead of taking
    // a neighbour.
    const ScalerFilter::Choice stored18[3] = {{0, 18.0f}, {2, 0}, {2, 0}};
    EXPECT_FALSE(ScalerFilter::Choose(t, 0, stored18, 64, 64, 48, 48));
    // One unknown kind, here in the second entry, is enough to fail the whole call.
    const ScalerFilter::Choice bad[3] = {{2, 0}, {3, 0}, {2, 0}};
    EXPECT_FALSE(ScalerFilter::Choose(t, 0, bad, 64, 64, 48, 48));
    // The option word overrides: bit 1 loads the 16.0 table everywhere.
    ASSERT_TRUE(ScalerFilter::Choose(t, 2, stored18, 64, 64, 48, 48));
    // Word 6 + 1 is phase 1, tap 1. It is read from the last table, whose own entry asked for the
    // automatic choice.
    EXPECT_EQ(t[2][6 + 1], ScalerFilter::kTable16[7]);
}

TEST(Scaler, WrittenPairs) {
    ScalerFilter::Tables t{};
    ScalerFilter::LoadFixed(t, 16.0f, 7);
    // A table takes 103 pairs: one 0x157C header, then 102 weights, which is 6 taps for 17 phases.
    MUINT32 pairs[3 * 103][2];
    ASSERT_EQ(ScalerFilter::WritePairs(t, pairs), 309u);
    EXPECT_EQ(pairs[0][0], 0x157Cu);
    EXPECT_EQ(pairs[103][1], 256u);
    for (MUINT32 n = 0; n < 309; ++n) {
        if (pairs[n][0] == 0x157C) continue;
        EXPECT_EQ(pairs[n][0], 0x1580u);
        EXPECT_TRUE(pairs[n][1] & 0x80000000u);
        // Besides bit 31, a weight pair may set just the 13 bits starting at bit 4.
        EXPECT_EQ(pairs[n][1] & ~(0x80000000u | 0x1FFF0u), 0u);
    }
    EXPECT_EQ((pairs[1 + 7][1] >> 4) & 0x1FFF, ScalerFilter::kTable16[7]);
}

}  // namespace

namespace {

TEST(Scaling, Steps) {
    struct Case {
        MUINT32 n, m;
        bool ok;
        MUINT32 step, correction;
    };
    // The expected steps are (n - 1) / (m - 1) with 16 fraction bits, cut down: 719 x 65536 / 1919
    // gives 24554, where 720 / 1920 would give 24576. Likewise 280:10 is 279 / 9 = 31, the largest
    // step accepted here; 3199 / 99 is above 32 and refused. An output of 1 has no interval to
    // divide by, and 31:1 expects 31 itself.
    const Case cases[] = {
        {720, 720, true, 0x10000, 0}, {720, 1920, true, 24554, 1261}, {31, 1, true, 31u << 16, 2},
        {32, 1, false, 0, 0},         {64, 0, false, 0, 0},           {3200, 100, false, 0, 0},
        {280, 10, true, 0x1F0000, 0},
    };
    for (const Case& c : cases) {
        MUINT32 step = 0, correction = 0;
        ASSERT_EQ(VideoScaling::ComputeStep(c.n, c.m, &step, &correction) != 0, c.ok) << c.n << ":" << c.m;
        if (!c.ok) continue;
        EXPECT_EQ(step, c.step) << c.n << ":" << c.m;
        EXPECT_EQ(correction, c.correction) << c.n << ":" << c.m;
    }
}

TEST(Scaling, ChunkWidths) {
    MUINT32 c = 0;
    ASSERT_TRUE(VideoScaling::ChooseChunkWidth(200, 6, false, &c));
    EXPECT_EQ(c, 304u) << "the row fits one chunk";
    ASSERT_TRUE(VideoScaling::ChooseChunkWidth(1920, 6, false, &c));
    // The last chunk must keep at least 16 columns. 304 leaves 1920 - 6 x 304 = 96, while 240
    // divides evenly, leaves 0 and would fail here.
    EXPECT_GE(1920 % c, 16u);
    EXPECT_LE(c, 304u);
    ASSERT_TRUE(VideoScaling::ChooseChunkWidth(1921, 6, true, &c));
    EXPECT_EQ(c % 2, 0u);
    EXPECT_GE(1921 % c, 16u);
    EXPECT_FALSE(VideoScaling::ChooseChunkWidth(4000, 200, false, &c)) << "too many filter lines";
}

}  // namespace
