// ReadPixels' direct stage from 4-byte texels into GL_UNSIGNED_BYTE RGBA and
// BGRA pixels, against the quad route (texel read as floats, clamped, packed
// by the client writer) on random spans of every length around the
// eight-pixel steps, in order and reversed.
#include <gtest/gtest.h>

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

}  // namespace
