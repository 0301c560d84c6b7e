// ReadPixels' direct stage from 4-byte texels into GL_UNSIGNED_BYTE RGBA and
// BGRA pixels, against the quad route (texel read as floats, clamped, packed
// by the client writer) on random spans of every length around the
// eight-pixel steps, in order and reversed, and whole reads of several rows.
#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <utility>
#include <vector>

#include "Common/ICD/GL/Pixel/ClientStages.h"

namespace {

template <MUINT32 G, MUINT32 F>
void CheckGroup(std::mt19937& rng, int* piChecked) {
    if constexpr (kColorGroupLayouts[G].texelBytes == 4 && IsBytePermutationReadback<PlainType::Ubyte, F, G, false>()) {
        ++*piChecked;
        for (MINT32 n = 0; n <= 41; ++n) {
            std::vector<MUINT8> texels(size_t(n) * 4 + 1), want(size_t(n) * 4), got(size_t(n) * 4 + 1, 0xEE);
            for (MUINT8& b : texels) b = static_cast<MUINT8>(rng());
            for (MUINT8 reverse : {MUINT8(0), MUINT8(1)}) {
                for (MINT32 i = 0; i < n; ++i) {
                    FloatQuad q = ReadTexel<G>(&texels[size_t(i) * 4]);
                    ClampUnitQuad<true>(q);
                    PackClientPixel<PlainType::Ubyte, F>(q, &want[size_t(reverse ? n - 1 - i : i) * 4]);
                }
                ReadbackDirectStage<G, PlainType::Ubyte, F> stage(n);
                stage.process(texels.data(), got.data(), reverse);
                ASSERT_EQ(std::vector<MUINT8>(got.begin(), got.begin() + n * 4), want)
                    << "group " << G << ", format " << F << ", " << n << " pixels" << (reverse ? ", reversed" : "");
                ASSERT_EQ(got[size_t(n) * 4], 0xEE) << "written past the span";
            }
        }
    }
}

TEST(ReadbackWords, FourByteTexelsMatchTheQuadRoute) {
    std::mt19937 rng(75);
    int checked = 0;
    [&]<MUINT32... G>(std::integer_sequence<MUINT32, G...>) {
        (CheckGroup<G, kFormatRgba>(rng, &checked), ...);
        (CheckGroup<G, kFormatBgra>(rng, &checked), ...);
    }
    (std::make_integer_sequence<MUINT32, 22>{});
    EXPECT_GE(checked, 2);
}

// Rows of a read taken at once by the direct stage: rows walked upward
// through the texels (a window read), client rows that overlap (a row length
// below the width: a later row writes over the earlier one) and reversed
// rows, against each row converted pixel by pixel through the quad route in
// order.
template <MUINT32 G, MUINT32 F>
void CheckRows(std::mt19937& rng, int* piChecked) {
    if constexpr (kColorGroupLayouts[G].texelBytes == 4 && IsBytePermutationReadback<PlainType::Ubyte, F, G, false>()) {
        ++*piChecked;
        constexpr MINT32 n = 45, kRows = 5;
        std::vector<MUINT8> texels(size_t(n) * 4 * kRows);
        for (MUINT8& b : texels) b = static_cast<MUINT8>(rng());
        const struct {
            MINT64 clientStep;  // bytes between client rows
            MUINT8 reverse;
        } cases[] = {{n * 4, 0}, {(n - 7) * 4, 0}, {(n + 3) * 4, 0}, {(n - 7) * 4, 1}};
        for (const auto& c : cases) {
            const size_t bytes = size_t(c.clientStep) * (kRows - 1) + size_t(n) * 4 + 4;
            std::vector<MUINT8> want(bytes, 0xEE), got(bytes, 0xEE);
            // The last texel row first, as a window read walks the surface.
            const MUINT8* top = &texels[size_t(n) * 4 * (kRows - 1)];
            for (MINT32 y = 0; y < kRows; ++y)
                for (MINT32 i = 0; i < n; ++i) {
                    FloatQuad q = ReadTexel<G>(top - size_t(n) * 4 * y + size_t(i) * 4);
                    ClampUnitQuad<true>(q);
                    PackClientPixel<PlainType::Ubyte, F>(
                        q, &want[size_t(c.clientStep) * y + size_t(c.reverse ? n - 1 - i : i) * 4]);
                }
            ReadbackDirectStage<G, PlainType::Ubyte, F> stage(n);
            stage.processRows(top, -MINT64{n} * 4, got.data(), c.clientStep, kRows, c.reverse);
            ASSERT_EQ(got, want) << "group " << G << ", format " << F << ", client step " << c.clientStep
                                 << (c.reverse ? ", reversed" : "");
        }
    }
}

TEST(ReadbackWords, RowsTakenAtOnceMatchRowByRowInOrder) {
    std::mt19937 rng(76);
    int checked = 0;
    [&]<MUINT32... G>(std::integer_sequence<MUINT32, G...>) {
        (CheckRows<G, kFormatRgba>(rng, &checked), ...);
        (CheckRows<G, kFormatBgra>(rng, &checked), ...);
    }
    (std::make_integer_sequence<MUINT32, 22>{});
    EXPECT_GE(checked, 2);
}

// Both shuffle forms the readback chooses between, on every length around
// their steps (4 and 16 pixels, 8 and 32), with moves that drop bytes and
// constant bytes, against each pixel's bytes moved one by one.
TEST(ReadbackWords, BothShuffleFormsMoveEveryPixel) {
    const MUINT8 aaucFrom[][4] = {{2, 1, 0, 3}, {0, 1, 2, 3}, {3, 2, 1, 0}, {2, 1, 0, 4}, {4, 4, 1, 4}};
    const MUINT32 auiSet[] = {0, 0, 0, 0xFF000000u, 0x00FF00FFu};
    std::mt19937 rng(7501);
    __builtin_cpu_init();
    for (size_t m = 0; m < std::size(auiSet); ++m) {
        MUINT8 aucControl[16];
        for (MUINT32 p = 0; p < 4; ++p)
            for (MUINT32 k = 0; k < 4; ++k)
                aucControl[4 * p + k] = aaucFrom[m][k] < 4 ? static_cast<MUINT8>(4 * p + aaucFrom[m][k]) : 0x80;
        for (MUINT64 n = 0; n <= 70; ++n) {
            std::vector<MUINT8> texels(n * 4), want(n * 4);
            for (MUINT8& b : texels) b = static_cast<MUINT8>(rng());
            for (MUINT64 i = 0; i < n; ++i)
                for (MUINT32 k = 0; k < 4; ++k)
                    want[4 * i + k] = static_cast<MUINT8>((aaucFrom[m][k] < 4 ? texels[4 * i + aaucFrom[m][k]] : 0) |
                                                          (auiSet[m] >> (8 * k)));
            for (int form = 0; form < 3; ++form) {
                if (form == 1 && !__builtin_cpu_supports("ssse3")) continue;
                if (form == 2 && !__builtin_cpu_supports("avx2")) continue;
                std::vector<MUINT8> got(n * 4 + 4, 0xEE);
                if (form == 0)
                    ShufflePixelBytes4(got.data(), texels.data(), n, aucControl, auiSet[m]);
                else if (form == 1)
                    ShufflePixelBytes16(got.data(), texels.data(), n, aucControl, auiSet[m]);
                else
                    ShufflePixelBytes32(got.data(), texels.data(), n, aucControl, auiSet[m]);
                if (form == 0 && !__builtin_cpu_supports("ssse3")) continue;
                ASSERT_EQ(std::vector<MUINT8>(got.begin(), got.begin() + n * 4), want)
                    << "moves " << m << ", form " << form << ", " << n << " pixels";
                ASSERT_EQ(got[n * 4], 0xEE) << "written past the span";
            }
        }
    }
}

}  // namespace
