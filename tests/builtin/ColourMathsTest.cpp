// The matrix and gamma stages, the conversion tables against the standards'
// luma weights, the gamma fits against a Chebyshev interpolation made with
// numpy, colour packing, half conversions against the processor's own, and
// the source coordinates and shifted copies of the blit set-up.
#include <gtest/gtest.h>
#include <immintrin.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "WDDM/Builtin/BuiltinColorProgram.h"
#include "tests/builtin/WordList.h"
#include "WDDM/Blit/ColorConverter.h"
#include "WDDM/Resources/RsSurface.h"
#include "shader/hw/HwWordForm.h"
#include "tests/CpuFeatures.h"

namespace {

// One end of a conversion. Its three values are copied straight into the program's source or
// destination members.
struct Side {
    MUINT32 cls;
    MINT32 layout;
    MUINT32 format;
};

TEST(ColourMaths, StageWords) {
    struct Row {
        const char* name;
        const char* words;
    };
    // The included rows give a name and the expected program words as text. They match the cases
    // below by position, so a new case needs its row at the same index.
    static const Row kRows[] = {
#include "MathsRows.inc"
    };
    struct Case {
        MUINT32 stage;
        Side src, dst;
        float gamma;
    };
    const Side rgb{2, 0, 12};
    // The first five cases vary the source layout from 1 to 5 and the sixth repeats layout 1 with
    // another format. Then come the way back from RGB, RGB to itself, and gamma with an exponent
    // below 1 and one above 1.
    const Case cases[] = {
        {kStageMatrix, {1, 1, 62}, rgb, 1.0f}, {kStageMatrix, {1, 2, 60}, rgb, 1.0f},
        {kStageMatrix, {1, 3, 61}, rgb, 1.0f}, {kStageMatrix, {1, 4, 62}, rgb, 1.0f},
        {kStageMatrix, {1, 5, 63}, rgb, 1.0f}, {kStageMatrix, {1, 1, 72}, rgb, 1.0f},
        {kStageMatrix, rgb, {1, 1, 62}, 1.0f}, {kStageMatrix, rgb, rgb, 1.0f},
        {kStageGamma, rgb, rgb, 1.0f / 2.4f},  {kStageGamma, rgb, rgb, 2.4f},
    };
    // Guards only the two lengths. A swapped pair of rows would still compile and would fail in
    // the word comparison instead.
    static_assert(sizeof kRows / sizeof kRows[0] == sizeof cases / sizeof cases[0]);
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const Case& c = cases[i];
        // A new program for each case, so no stage or format carries over from the one before.
        BuiltinColorProgram p;
        ASSERT_TRUE(p.Init());
        p.SetStage(c.stage, true);
        p.SetSourceCount(1);
        p.m_uiSourceClass = c.src.cls, p.m_iSourceLayout = c.src.layout, p.m_uiSourceFormat = c.src.format;
        p.m_uiDestClass = c.dst.cls, p.m_iDestLayout = c.dst.layout, p.m_uiDestFormat = c.dst.format;
        // Every exponent gets the same value because a tail with unequal ones is refused, as
        // GammaExponentsMustAgree shows.
        for (float& g : p.m_afGammaExponent) g = c.gamma;
        // The members above are written directly and not through a setter, so the tail has to be
        // marked for rebuilding by hand.
        p.m_bTailDirty = 1;
        ASSERT_TRUE(p.BuildTail(0)) << kRows[i].name;
        // Compares from word 56 on, where the generated tail begins. The words before it don't
        // take part.
        EXPECT_EQ(ProgramWords(p, 56), Words(kRows[i].words)) << kRows[i].name;
    }
}

TEST(ColourMaths, DefaultMatrixAndOffsetRow) {
    BuiltinColorProgram p;
    ASSERT_TRUE(p.Init());
    // Only the classes are set, so the transfer matrix and the picture controls keep what Init
    // gave them.
    p.m_uiSourceClass = 1, p.m_uiDestClass = 2;
    double M[4][4], R[4];
    p.ComputeMatrix(M, R);
    // Rows are the input channels and columns the outputs: red is 1.164 Y + 1.596 Cr, read down
    // the first column.
    const double T[3][3] = {{1.164, 1.164, 1.164}, {0, -0.392, 2.017}, {1.596, -0.813, 0}};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(M[i][j], (i < 3 && j < 3) ? T[i][j] : 0.0, 1e-12) << i << j;
    // The offsets undo the studio bias of 1/16 on Y and 1/2 on the chroma. For red that is -(1.164
    // / 16 + 1.596 / 2) = -0.87075, and for green the negative chroma factors turn the sum
    // positive.
    const double expected[4] = {-0.87075, 0.52975, -1.08125, 0.0};
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(R[j], expected[j], 1e-12);
    // The same class on both sides: identity and no offset.
    p.m_uiSourceClass = 2;
    // Both classes are 2 now, so the matrix has 1 on its whole diagonal, the fourth element
    // included, where the conversion above leaves 0.
    p.ComputeMatrix(M, R);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(R[i], 0.0);
        for (int j = 0; j < 4; ++j) EXPECT_EQ(M[i][j], i == j ? 1.0 : 0.0);
    }
}

// The conversion applied to sample colours, from its description step by
// step rather than as one matrix: YCbCr to RGB with the picture controls
// (contrast on Y less 1/16, then brightness; the chroma less 1/2 turned by
// the hue and scaled by the saturation; then the table), and RGB to YCbCr
// (the table, rows as the input channels R, G, B, then the offsets), for
// every transfer matrix.
TEST(ColourMaths, ConversionsWithPictureControlsActOnSampleColours) {
    // Code 0: the default pair as listed; codes 1 to 3: each standard's
    // studio-range pair from its luma weights (BT.709, BT.601, SMPTE 240M).
    double toRgb[4][3][3] = {{{1.164, 1.164, 1.164}, {0, -0.392, 2.017}, {1.596, -0.813, 0}}};
    double toYcc[4][3][3] = {{{0.257, -0.148, 0.439}, {0.504, -0.291, -0.368}, {0.098, 0.439, -0.071}}};
    // Each pair is the red and the blue weight. The first pair is a filler: code 0 uses the listed
    // numbers and the loop starts at 1.
    const double weights[4][2] = {{0, 0}, {0.2126, 0.0722}, {0.299, 0.114}, {0.212, 0.087}};
    for (int m = 1; m < 4; ++m) {
        // The green weight is what remains to 1. The factors 255 / 219 and 255 / 224 stretch the
        // studio ranges of luma and chroma to full range, about 1.164 and 1.138.
        const double kr = weights[m][0], kb = weights[m][1], kg = 1 - kr - kb, l = 255.0 / 219, ch = 255.0 / 224;
        const double rgb[3][3] = {{l, l, l},
                                  {0, -ch * 2 * (1 - kb) * kb / kg, ch * 2 * (1 - kb)},
                                  {ch * 2 * (1 - kr), -ch * 2 * (1 - kr) * kr / kg, 0}};
        // Y = (kr R + kg G + kb B) / l; Cb = (B - Y') / (2 (1 - kb)) / ch; Cr = (R - Y') / (2 (1 - kr)) / ch.
        const double ycc[3][3] = {{kr / l, -kr / (2 * (1 - kb)) / ch, (1 - kr) / (2 * (1 - kr)) / ch},
                                  {kg / l, -kg / (2 * (1 - kb)) / ch, -kg / (2 * (1 - kr)) / ch},
                                  {kb / l, (1 - kb) / (2 * (1 - kb)) / ch, -kb / (2 * (1 - kr)) / ch}};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) toRgb[m][i][j] = rgb[i][j], toYcc[m][i][j] = ycc[i][j];
    }
    // Brightness, contrast, hue and saturation all differ from the values that would change
    // nothing, 0, 1, 0 and 1, so a control that is left out shows in the result.
    const double b = 0.07, c = 1.25, h = 0.4, sat = 0.6;
    // The third sample is studio black with neutral chroma. Going to RGB, contrast, hue and
    // saturation have nothing to act on there, and only the brightness remains.
    const double samples[3][3] = {{0.3, 0.6, 0.45}, {0.9, 0.2, 0.4}, {0.0625, 0.5, 0.5}};
    for (MUINT32 matrix = 0; matrix < 4; ++matrix) {
        SCOPED_TRACE(matrix);
        BuiltinColorProgram p;
        ASSERT_TRUE(p.Init());
        p.m_uiTransferMatrix = matrix;
        // The order in the array is brightness, contrast, hue, saturation. The hue is in radians,
        // since the expected values pass the same number to cos and sin.
        p.m_adProcAmp[0] = b, p.m_adProcAmp[1] = c, p.m_adProcAmp[2] = h, p.m_adProcAmp[3] = sat;
        double M[4][4], R[4];
        // Multiplies a row vector by the matrix, with 1.0 as the fourth input, and adds the offset
        // row. M and R are captured by reference, so the lambda sees the second matrix after the
        // next ComputeMatrix call.
        auto apply = [&](const double* v, int j) {
            return v[0] * M[0][j] + v[1] * M[1][j] + v[2] * M[2][j] + 1.0 * M[3][j] + R[j];
        };
        p.m_uiSourceClass = 1, p.m_uiDestClass = 2;
        p.ComputeMatrix(M, R);
        for (const auto& v : samples) {
            // The offset goes first, then the contrast, then the brightness. For the first sample
            // that is (0.3 - 0.0625) * 1.25 + 0.07 = 0.366875. Adding the brightness earlier would
            // scale it by the contrast as well.
            const double y = (v[0] - 1.0 / 16) * c + b;
            const double u0 = v[1] - 0.5, v0 = v[2] - 0.5;
            const double u = (u0 * std::cos(h) + v0 * std::sin(h)) * sat,
                         w = (-u0 * std::sin(h) + v0 * std::cos(h)) * sat;
            for (int j = 0; j < 3; ++j) {
                // Views the 3 by 3 table as nine numbers in a row, so t[j], t[3 + j] and t[6 + j]
                // are the factors of the three inputs for output j.
                const double* t = &toRgb[matrix][0][0];
                EXPECT_NEAR(apply(v, j), y * t[j] + u * t[3 + j] + w * t[6 + j], 1e-12) << "RGB channel " << j;
            }
        }
        // RGB to YCbCr: the picture controls do not apply.
        p.m_uiSourceClass = 2, p.m_uiDestClass = 1;
        // The picture controls are still set from above, yet the expected values leave them out,
        // so any influence on this direction fails the check.
        p.ComputeMatrix(M, R);
        const double offset[3] = {1.0 / 16, 0.5, 0.5};
        for (const auto& v : samples)
            for (int j = 0; j < 3; ++j) {
                const double* t = &toYcc[matrix][0][0];
                EXPECT_NEAR(apply(v, j), v[0] * t[j] + v[1] * t[3 + j] + v[2] * t[6 + j] + offset[j], 1e-12)
                    << "YCbCr channel " << j;
            }
    }
}

// Studio-range matrices from the standards' luma weights.
TEST(ColourMaths, TablesFollowTheStandards) {
    struct Standard {
        MUINT32 code;
        double kr, kb;
    };
    // Code 0 is held to the same weights as code 2. Its entries have three decimals, so 1.164
    // stands for 1.16438, which the tolerance of 1e-3 allows.
    const Standard standards[] = {{0, 0.299, 0.114}, {1, 0.2126, 0.0722}, {2, 0.299, 0.114}, {3, 0.212, 0.087}};
    for (const Standard& s : standards) {
        const double kg = 1 - s.kr - s.kb, l = 255.0 / 219, c = 255.0 / 224;
        // R = l Y' + c 2(1 - kr) Cr; B = l Y' + c 2(1 - kb) Cb; G from the luma equation.
        const double toRgb[3][3] = {{l, l, l},
                                    {0, -c * 2 * (1 - s.kb) * s.kb / kg, c * 2 * (1 - s.kb)},
                                    {c * 2 * (1 - s.kr), -c * 2 * (1 - s.kr) * s.kr / kg, 0}};
        const double(*t)[3] = YCbCrToRgbTable(s.code);
        const double(*y)[3] = RgbToYCbCrTable(s.code);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                EXPECT_NEAR(t[i][j], toRgb[i][j], 1e-3) << s.code << " " << i << j;
                // The two tables are inverse to each other.
                double prod = 0;
                // Going from RGB to YCbCr and back must give the input again. The rounding in both
                // tables adds up, hence the wider tolerance of 2e-3.
                for (int k = 0; k < 3; ++k) prod += y[i][k] * t[k][j];
                EXPECT_NEAR(prod, i == j ? 1.0 : 0.0, 2e-3) << s.code << " " << i << j;
            }
        // Studio white and black convert to 1 and 0.
        const double white[3] = {219, 0, 0};
        // 219 is studio white 235 less the black level 16. Times 255 / 219 it gives 255, and so 1
        // after the division below, for each of the three outputs.
        for (int j = 0; j < 3; ++j) {
            double v = 0;
            for (int k = 0; k < 3; ++k) v += white[k] * t[k][j];
            EXPECT_NEAR(v / 255, 1.0, 2e-3);
        }
    }
}

TEST(ColourMaths, GammaCurvesMatchChebyshevInterpolation) {
    // numpy: Chebyshev.interpolate(f, n, domain=[a, b]).convert(kind=Polynomial).
    struct Ref {
        // The exponent, the two ends of the interval and the degree, then the coefficients from
        // the constant term upwards. Five places suffice for the highest degree used, 4.
        double g, a, b;
        MUINT32 n;
        double c[5];
    };
    const Ref refs[] = {
        {0.4166666567325592,
         0.00392156862745098,
         0.07450980392156863,
         3,
         {0.02831823828951438, 7.687066896420963, -90.60394041898529, 496.84425013737365}},
        {0.4166666567325592,
         0.07450980392156863,
         1.0,
         4,
         {0.17410445237198235, 1.995638892654443, -2.7267115049771937, 2.3761751176928922, -0.8201361714524896}},
        {2.4000000953674316,
         0.043137254901960784,
         1.0,
         3,
         {0.0031648464447805724, -0.009286166129957314, 0.721785247602139, 0.28474944686140585}},
        {1.0, 0.0, 1.0, 1, {-0.05499999970197683, 1.0549999475479126}},
    };
    for (const Ref& r : refs) {
        double out[5] = {};
        ASSERT_TRUE(BuiltinColorProgram::ComputeGammaCurve(out, r.g, r.a, r.b, r.n));
        for (MUINT32 k = 0; k <= r.n; ++k)
            EXPECT_NEAR(out[k], r.c[k], 1e-12 * (1 + std::fabs(r.c[k]))) << r.g << " " << k;
    }
    // Six places would hold a polynomial of degree 5, so the refusal concerns the degree and not
    // the room.
    double out[6];
    EXPECT_FALSE(BuiltinColorProgram::ComputeGammaCurve(out, 2.4, 0, 1, 5));
}

TEST(ColourMaths, GammaCurvesFollowTheSrgbCurve) {
    auto srgbEncode = [](double x) { return x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1 / 2.4) - 0.055; };
    auto srgbDecode = [](double x) { return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4); };
    // Evaluates from the highest coefficient down. The index is unsigned, so the loop tests before
    // it decrements and stops after coefficient 0 without wrapping.
    auto eval = [](const double* c, MUINT32 n, double x) {
        double v = 0;
        for (MUINT32 k = n + 1; k-- > 0;) v = v * x + c[k];
        return v;
    };
    double lo[5], hi[5], dec[5];
    // Divides in float first and widens afterwards, because the program keeps its exponents as
    // floats.
    const double g = static_cast<double>(1.0f / 2.4f);
    ASSERT_TRUE(BuiltinColorProgram::ComputeGammaCurve(lo, g, 1.0 / 255, 19.0 / 255, 3));
    ASSERT_TRUE(BuiltinColorProgram::ComputeGammaCurve(hi, g, 19.0 / 255, 1.0, 4));
    ASSERT_TRUE(BuiltinColorProgram::ComputeGammaCurve(dec, static_cast<double>(2.4f), 11.0 / 255, 1.0, 3));
    for (int i = 1; i <= 1000; ++i) {
        const double x = i / 1000.0;
        // The encoding is fitted from 1/255 up, in two pieces that meet at 19/255. Smaller inputs
        // aren't checked: with steps of 0.001 the first one tested is 0.004.
        if (x >= 1.0 / 255) {
            const double e = x < 19.0 / 255 ? eval(lo, 3, x) : eval(hi, 4, x);
            // 0.0073 is a little under two steps of an 8-bit channel. The decoding below is held
            // to 0.0008, about a fifth of a step.
            EXPECT_NEAR(e, srgbEncode(x), 0.0073) << x;
        }
        if (x >= 11.0 / 255) {
            EXPECT_NEAR(eval(dec, 3, x), srgbDecode(x), 0.0008) << x;
        }
    }
}

TEST(ColourMaths, GammaExponentsMustAgree) {
    BuiltinColorProgram p;
    ASSERT_TRUE(p.Init());
    p.SetSourceCount(1);
    p.SetStage(kStageGamma, true);
    // The first two exponents agree and the third doesn't, which is enough to have the build
    // refused.
    p.m_afGammaExponent[0] = p.m_afGammaExponent[1] = 2.4f;
    p.m_afGammaExponent[2] = 1.0f;
    EXPECT_FALSE(p.BuildTail(0));
    for (float& g : p.m_afGammaExponent) g = 1.0f;
    p.m_bTailDirty = 1;
    ASSERT_TRUE(p.BuildTail(0));
    // Exponents of 1 need no gamma instructions, so only four words follow from word 56 on.
    EXPECT_EQ(p.InstructionCount(), 60u) << "output pair and padding only";
}

// ---------------------------------------------------------------------------
// Colour packing

TEST(ColourPacking, PackColor) {
    struct Case {
        MUINT32 format, argb;
        MUINT32 w0, w1;
    };
    // Channels are scaled and rounded, not cut off: for format 6, 0xF0 gives 240 * 15 / 255 = 14.1
    // and so 0xE, where a shift would give 0xF. Formats 10 and 8 repeat their 16-bit value in both
    // halves. Format 18 multiplies by 257, so 0x80 becomes 32896, and format 14 exchanges red and
    // blue.
    const Case cases[] = {
        {10, 0xFF808080u, 0x84108410u, 0},
        {8, 0x01000000u, 0x80008000u, 0},
        {8, 0x00000000u, 0, 0},
        {18, 0x00FF0000u, 65535, 0},
        {18, 0x00800000u, 32896, 0},
        {12, 0x80112233u, 0x80112233u, 0},
        {14, 0x80112233u, 0x80332211u, 0},
        {21, 0xFFFF0000u, 0x3C00u, 0x3C000000u},
        {6, 0xF0F0F0F0u, 0xEEEEEEEEu, 0},
    };
    for (const Case& c : cases) {
        // Filled with ones beforehand, so a word that PackColor leaves alone can't pass for a zero
        // it wrote.
        MUINT32 w[4] = {1, 1, 1, 1};
        ASSERT_TRUE(ColorConverter::PackColor(c.format, w, c.argb)) << c.format;
        EXPECT_EQ(w[0], c.w0) << c.format;
        EXPECT_EQ(w[1], c.w1) << c.format;
        EXPECT_EQ(w[3], 0u);
    }
    MUINT32 w[4];
    // Formats 5 and 105 have no packing, and matrix code 4 is one past the last valid code, 3.
    EXPECT_FALSE(ColorConverter::PackColor(5, w, 0));
    EXPECT_FALSE(ColorConverter::PackColor(105, w, 0));
    EXPECT_FALSE(ColorConverter::PackYCbCrColor(0, 12, 4, w));
    // Studio white in every matrix packs as white; black as black.
    for (MUINT32 m = 0; m < 4; ++m) {
        // The bytes are alpha, Y, Cb and Cr: 0xEB is 235, studio white, and 0x80 is neutral
        // chroma. The black below has Y = 0x10, which is 16.
        ASSERT_TRUE(ColorConverter::PackYCbCrColor(0xFFEB8080u, 12, m, w));
        EXPECT_EQ(w[0], 0xFFFFFFFFu) << m;
        ASSERT_TRUE(ColorConverter::PackYCbCrColor(0xFF108080u, 12, m, w));
        EXPECT_EQ(w[0], 0xFF000000u) << m;
    }
}

TEST(ColourPacking, UnpackAndRead) {
    float r = -1, g = -1, b = -1, a = -1;
    ColorConverter::UnpackColor(13, 0x00FF0000u, &r, &g, &b, &a);
    // The byte 0xFF is divided by 256 here, not by 255, so full red stays just below 1. Alpha
    // reads the same although its byte in the input is 0.
    EXPECT_EQ(r, 0.99609375f);
    EXPECT_EQ(a, 0.99609375f);
    EXPECT_EQ(g, 0.0f);
    float u = -1;
    // One variable serves as all four outputs, so a write to any of them would change it.
    ColorConverter::UnpackColor(11, 0x1234, &u, &u, &u, &u);
    EXPECT_EQ(u, -1.0f) << "no case: untouched";

    MUINT8 c[4];
    // For format 7 the value has all red bits set and its top four bits clear, and the alpha read
    // back is still 255.
    const MUINT32 v8 = 0xFFFF, v7 = 0x0F00;
    ColorConverter::ReadTexelBgra8(8, &v8, c, 0);
    EXPECT_EQ((std::vector<int>{c[0], c[1], c[2], c[3]}), (std::vector<int>{255, 255, 255, 255}));
    ColorConverter::ReadTexelBgra8(7, &v7, c, 0);
    // The output bytes are in the order blue, green, red, alpha, so index 2 is red.
    EXPECT_EQ(c[2], 255);
    EXPECT_EQ(c[3], 255);
    EXPECT_EQ(c[0], 0);
    const MUINT32 v57 = 0x80007FFFu;
    ColorConverter::ReadTexelBgra8(57, &v57, c, 0);
    // The low half is 32767, which scales to 127. The high half is -32768, which gives -128, and
    // that reads as 128 in an unsigned byte.
    EXPECT_EQ(c[0], 127);
    EXPECT_EQ(c[1], 128) << "-32768 gives -128";
    EXPECT_EQ(ColorConverter::TexelToArgb(10, 0xF800), 0xFFFF0000u);
}

TEST(ColourPacking, YCbCr422RowEnd) {
    // Two 4:2:2 pixels of format 69 (Y0 Cb Y1 Cr): grey, at the row's end.
    const MUINT8 row[4] = {235, 128, 16, 128};
    MUINT8 c[4];
    ColorConverter::ReadTexelBgra8(69, row, c, 0, 0, 2);
    EXPECT_EQ((std::vector<int>{c[0], c[1], c[2], c[3]}), (std::vector<int>{255, 255, 255, 255}));
    // The pointer now stands at the second pixel's luma, 16, so the shared Cb lies before it and
    // Cr just after. The row ends with these four bytes, and the pixel has to be decoded without
    // reading past them.
    ColorConverter::ReadTexelBgra8(69, row + 2, c, 1, 1, 2);
    EXPECT_EQ((std::vector<int>{c[0], c[1], c[2], c[3]}), (std::vector<int>{0, 0, 0, 255}));
}

// The attribute lets this one function use F16C whatever flags the file is built with. It doesn't
// test the processor, so a caller must check for the feature first.
__attribute__((target("f16c"))) MUINT16 HardwareHalf(float f) {
    return static_cast<MUINT16>(_cvtss_sh(f, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC));
}
__attribute__((target("f16c"))) float HardwareFloat(MUINT16 h) { return _cvtsh_ss(h); }

TEST(HalfFloats, TruncatingConversionMatchesTheProcessor) {
    if (!CpuHasF16c()) GTEST_SKIP() << "no F16C";
    // A dense sweep over the float bit patterns of both signs.
    for (MUINT64 x = 0; x < 0x100000000ull; x += 0x1F3) {
        // The counter has 64 bits because a 32-bit one would wrap before reaching the limit. The
        // step of 499 is odd, so the low mantissa bits vary too, and about 8.6 million patterns
        // are tried.
        const float f = __builtin_bit_cast(float, static_cast<MUINT32>(x));
        // NaNs are left out, so the sweep sets no rule for how their payload is converted.
        if (std::isnan(f)) continue;
        ASSERT_EQ(FloatToHalfTruncate(f), HardwareHalf(f)) << std::hex << x;
    }
    // Values at the limits: 65504 is the largest finite half, and larger finite floats are cut
    // down to it instead of becoming infinite. 5.9604645e-8 is the smallest subnormal, 2.9e-8 lies
    // below it and gives zero, and -0.0 must keep its sign.
    for (float f : {65504.0f, 65519.0f, 65520.0f, 1e9f, 6.0e-8f, 5.9604645e-8f, 2.9e-8f, -0.0f})
        EXPECT_EQ(FloatToHalfTruncate(f), HardwareHalf(f)) << f;
    EXPECT_EQ(FloatToHalfTruncate(__builtin_inff()), 0x7C00);
    for (MUINT32 h = 0; h < 0x10000; ++h) {
        // A signalling NaN has all exponent bits set, a non-zero mantissa and bit 0x200 clear. The
        // processor sets the quiet bit while converting, so its result isn't compared.
        const bool signalling = (h & 0x7C00) == 0x7C00 && (h & 0x3FF) != 0 && !(h & 0x200);
        if (signalling) continue;
        const float a = HalfToFloat(static_cast<MUINT16>(h)), b = HardwareFloat(static_cast<MUINT16>(h));
        // Comparing bits instead of values tells -0 from 0 and lets the quiet NaNs be compared at
        // all, since a NaN is not equal to itself.
        ASSERT_EQ(__builtin_bit_cast(MUINT32, a), __builtin_bit_cast(MUINT32, b)) << std::hex << h;
    }
}

// ---------------------------------------------------------------------------
// Blit set-up

TEST(BlitSetup, SourceCoordinates) {
    BuiltinColorProgram p;
    ASSERT_TRUE(p.Init());
    // The source is twice the destination's size in both directions, and the clip rectangle
    // encloses the whole destination, so clipping changes nothing in the first calls.
    const MRECT32 dst{0, 0, 100, 50}, clip{-10, -10, 1000, 1000}, src{0, 0, 200, 100};
    ASSERT_TRUE(p.ComputeSourceCoords(0, dst, clip, 200, 100, src, 0, 0, 0, 0, 0));
    SourceCoordRecord r = p.GetSourceRecord(0);
    // The half-pixel offset of 0.5 doubles to 1 with the scale, and another 0.5 is added unless
    // the exact flag is set. That makes 1.5 here and 1.0 in the exact call below.
    EXPECT_FLOAT_EQ(r.s0, 1.5f / 200);
    EXPECT_FLOAT_EQ(r.t0, 1.5f / 100);
    EXPECT_FLOAT_EQ(r.s1, 201.5f / 200);
    EXPECT_FLOAT_EQ(r.t2, 101.5f / 100);
    // Exact: the half-pixel offsets stay as computed.
    ASSERT_TRUE(p.ComputeSourceCoords(1, dst, clip, 200, 100, src, 0, 0, 0, 1, 0));
    EXPECT_FLOAT_EQ(p.GetSourceRecord(1).s0, 1.0f / 200);
    // Mirrored in x: left and right exchange.
    ASSERT_TRUE(p.ComputeSourceCoords(2, dst, clip, 200, 100, src, 1, 0, 0, 1, 0));
    // Starting from the right edge, the offset of 1 is taken off: 200 - 1 = 199.
    EXPECT_FLOAT_EQ(p.GetSourceRecord(2).s0, 199.0f / 200);
    // Quarter turn: the top-left corner reads the source's bottom-left.
    ASSERT_TRUE(p.ComputeSourceCoords(3, MRECT32{0, 0, 50, 100}, clip, 200, 100, src, 0, 0, 1, 1, 0));
    r = p.GetSourceRecord(3);
    EXPECT_LT(r.s0, 0.1f);
    EXPECT_GT(r.t0, 0.9f);
    // The refusals, in order: a destination of no width, a clip rectangle that starts at x = 200
    // while the destination ends at 100, and a source texture of no width.
    EXPECT_FALSE(p.ComputeSourceCoords(0, MRECT32{0, 0, 0, 10}, clip, 200, 100, src, 0, 0, 0, 0, 0));
    EXPECT_FALSE(p.ComputeSourceCoords(0, dst, MRECT32{200, 0, 300, 50}, 200, 100, src, 0, 0, 0, 0, 0));
    EXPECT_FALSE(p.ComputeSourceCoords(0, dst, clip, 0, 100, src, 0, 0, 0, 0, 0));
    // A depth of 1 gives 0 whatever the slice number. Otherwise the centre of the slice is used:
    // (2 + 0.5) / 4 = 0.625.
    p.SetSourceSlice(0, 5, 1);
    EXPECT_EQ(p.GetSourceRecord(0).r, 0.0f);
    p.SetSourceSlice(0, 2, 4);
    EXPECT_EQ(p.GetSourceRecord(0).r, 0.625f);
}

TEST(BlitSetup, ShiftedCopyChains) {
    // lefts holds the left edge of the source box of each request in the chain, in order, and
    // codes the SrcA fields of four consecutive program words.
    struct Case {
        MINT32 srcX, dstX;
        std::vector<MINT32> lefts;
        std::vector<MUINT32> codes;
    };
    // The number of requests varies with the source position, from two to four, while four codes
    // are checked for each case.
    const Case cases[] = {
        {3, 0, {1, 5, 2, 6}, {2, 6, 8, 12}},
        {1, 0, {0, 1, 5}, {2, 2, 4, 8}},
        {7, 0, {3, 7, 8}, {2, 6, 8, 8}},
        {2, 0, {1, 5}, {0, 4, 2, 6}},
    };
    RsSurface src, dst;
    for (const Case& c : cases) {
        BuiltinColorProgram p;
        ASSERT_TRUE(p.Init());
        BlitRequest q{};
        q.poSource = &src;
        // A box is left, top, front, right, bottom, back. Both are 16 wide and 4 high, so only the
        // horizontal position differs.
        const MINT32 sb[6] = {c.srcX, 0, 0, c.srcX + 16, 4, 1}, db[6] = {c.dstX, 0, 0, c.dstX + 16, 4, 1};
        for (int i = 0; i < 6; ++i) q.aiSourceBox[i] = sb[i], q.aiDestBox[i] = db[i];
        // The chain is built in the caller's array and linked by pointers into it, so the array
        // has to live as long as the chain is used.
        BlitRequest scratch[5];
        ASSERT_TRUE(p.PrepareShiftedCopy(&dst, &q, scratch)) << c.srcX;
        std::vector<MINT32> lefts;
        for (const BlitRequest* r = &scratch[0]; r != nullptr; r = r->poNext) {
            lefts.push_back(r->aiSourceBox[0]);
            EXPECT_EQ(r->aiSourceBox[3] - r->aiSourceBox[0], 16);
            // The flag must be set on each request that has a successor and clear on the last one,
            // in agreement with the link.
            EXPECT_EQ((r->ucFlags1 & kBlit1Continues) != 0, r->poNext != nullptr);
        }
        EXPECT_EQ(lefts, c.lefts) << c.srcX;
        ASSERT_EQ(p.InstructionCount(), 70u);
        std::vector<MUINT32> codes;
        // Words 62 to 65 lie in the tail that starts at word 56. The shift changes the SrcA field
        // in them.
        for (MUINT32 i = 62; i < 66; ++i) codes.push_back(GetHwField(p.Word(i), HwField::SrcA));
        EXPECT_EQ(codes, c.codes) << c.srcX;
        // 0x38 from bit 16 is 56, the word where the tail begins. The value is the same for each
        // shift.
        EXPECT_EQ(p.State().g1.uiRegF0, 0xC1380000u);
        EXPECT_TRUE(p.Stage(kStageFillTail));
    }
    // The words of a shift of 3.
    BuiltinColorProgram p;
    ASSERT_TRUE(p.Init());
    BlitRequest q{};
    q.poSource = &src;
    const MINT32 sb[6] = {3, 0, 0, 19, 4, 1}, db[6] = {0, 0, 0, 16, 4, 1};
    for (int i = 0; i < 6; ++i) q.aiSourceBox[i] = sb[i], q.aiDestBox[i] = db[i];
    BlitRequest scratch[5];
    ASSERT_TRUE(p.PrepareShiftedCopy(&dst, &q, scratch));
    // Fourteen words, 56 to 69, which make up the 70 instructions counted above.
    EXPECT_EQ(ProgramWords(p, 56),
              Words("AC85C00F5FFF941D A2C6310FE53F951C AC85C1F2BFFF961C B04640DFE588171C AC9FCC12DFCB941C "
                    "A3C6814FE5FF831C AE9FCF1FFFC11100 AE9FCF1FFFC31110 AE9FCF1FFFC41301 AE9FCF1FFFC61311 "
                    "E3C5804FE53F8C1C A3C5834FE53F8C2F AE9FCF1FFFCC1102 AE9FCF1FFFCD1303"));
    // Constants 6 to 10 map to registers 22 to 26, a fixed distance of 16.
    for (MUINT32 i = 0; i < 5; ++i) EXPECT_EQ(p.ConstantRegister(6 + i), 22 + i);
    // The constant's data pointer leads into the program object itself, so it is valid only while
    // the program exists.
    EXPECT_EQ(p.ConstantData(6), &p.m_aoBlitConst[4].x);
    // Different sizes or a processing flag decline.
    q.aiDestBox[4] = 5;
    EXPECT_FALSE(p.PrepareShiftedCopy(&dst, &q, scratch));
    // Makes the sizes equal again, so that the gamma flag alone causes the second refusal.
    q.aiDestBox[4] = 4;
    q.ucFlags1 = kBlit1GammaEncode;
    EXPECT_FALSE(p.PrepareShiftedCopy(&dst, &q, scratch));
}

}  // namespace
