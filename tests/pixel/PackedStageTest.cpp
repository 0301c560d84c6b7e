// The packed layouts' stages: unpack against the GL 2.0 packed-pixel tables,
// every direct stage against unpack followed by the group's writer, pack after
// unpack, the sum writers, byte order, the span rules, and the depth-stencil
// converters with their worked examples.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <immintrin.h>

#include <bit>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "Common/ICD/GL/Pixel/DepthStencilStages.h"
#include "Common/ICD/GL/Pixel/PackedStages.h"
#include "Common/ICD/GL/Pixel/PixelRequest.h"
#include "PackedOracle.h"
#include "PackedVariants.h"
#include "PixelTestSupport.h"
#include "tests/CpuFeatures.h"

using namespace pixeltest;

namespace {

// Comparing bit patterns makes the float checks exact: -0.0 and 0.0 differ here, and a NaN can
// equal itself, where a plain == would say the opposite.
uint32_t Bits(float f) { return std::bit_cast<uint32_t>(f); }

// The pixels a test walks: every pixel of a 1- or 2-byte layout; for a
// 4-byte layout every value of each field with random other bits, and random
// words.
std::vector<uint32_t> Pixels(MUINT32 v, uint32_t uiRandom = 1u << 13) {
    // uiRandom counts only the random words appended for a 4-byte layout; smaller layouts ignore
    // it because they are walked in full, up to 65536 pixels.
    const PackedLayout& L = kPackedLayoutTable[v];
    std::vector<uint32_t> out;
    if (L.bytes < 4) {
        for (uint32_t p = 0; p < (1u << (8 * L.bytes)); ++p) out.push_back(p);
        return out;
    }
    // The seed depends on the layout alone, so each run walks the same pixels and a failure can be
    // repeated.
    std::mt19937 rng(v + 1);
    // A 10_10_10_2 layout gives 3 * 1024 + 4 = 3076 words here; with the default 8192 random words
    // and the two extremes below, the list holds 11270. An 8_8_8_8 layout gives 4 * 256 = 1024
    // here.
    for (int c = 0; c < 4; ++c)
        for (uint32_t k = 0; k < (1u << L.width[c]); ++k) {
            // The field is cleared in the random word before k goes in, so the other fields hold
            // noise and a stage that reads a neighbour's bits gives a wrong value. A 10-bit field
            // at bit 10 has the mask 0x000FFC00.
            const uint32_t mask = static_cast<uint32_t>(FieldMask(L.width[c]) << L.lo[c]);
            out.push_back((rng() & ~mask) | (k << L.lo[c]));
        }
    for (uint32_t i = 0; i < uiRandom; ++i) out.push_back(rng());
    out.push_back(0);
    out.push_back(0xFFFFFFFFu);
    return out;
}
// Stores the low b bytes of each word one after another, which relies on a little-endian host: the
// 2-byte pixel 0x1234 becomes 34 12.
std::vector<uint8_t> PixelBytes(MUINT32 v, const std::vector<uint32_t>& pixels) {
    const MUINT32 b = kPackedLayoutTable[v].bytes;
    std::vector<uint8_t> out(pixels.size() * b);
    for (size_t i = 0; i < pixels.size(); ++i) std::memcpy(out.data() + i * b, &pixels[i], b);
    return out;
}

// Runs one stage over uiCount pixels in a fresh buffer. The buffer has 16 bytes more than the
// span, preset to fill like the rest, so that CheckDirect can see a write past the end. Callers
// must therefore compare only uiCount * uiOutBytes bytes and not the size of the vector.
template <class Stage>
std::vector<uint8_t> RunStage(const void* in, size_t uiCount, size_t uiOutBytes, MUINT8 fill = 0,
                              MUINT8 ucReverse = 0) {
    std::vector<uint8_t> out(uiCount * uiOutBytes + 16, fill);
    Stage s(static_cast<MINT32>(uiCount));
    s.process(in, out.data(), ucReverse);
    return out;
}

// A FloatQuad keeps its components as A, B, G, R, so the arguments are turned round here, and
// component c in R, G, B, A order is found at index 3 - c.
FloatQuad Quad(float r, float g, float b, float a) { return FloatQuad{{a, b, g, r}}; }

// ---------------------------------------------------------------------------
TEST(PackedLayouts, TypesAndUnpackEqualGl2) {
    // Pins the order of the two tables to each other. The tests below use the layout number as an
    // index into kPackedVariants, so a layout moved in only one table would be checked against
    // another type's fields.
    for (MUINT32 v = 0; v < kPackedLayouts; ++v) {
        EXPECT_EQ(kPackedLayoutTable[v].type, kPackedVariants[v].type) << v;
        EXPECT_EQ(kPackedLayoutTable[v].rgba != 0, kPackedVariants[v].format == GL_RGBA) << v;
    }
    EXPECT_EQ(kPackedTypeEnums[0], static_cast<GLenum>(GL_UNSIGNED_BYTE_3_3_2));
    EXPECT_EQ(kPackedTypeEnums[11], static_cast<GLenum>(GL_UNSIGNED_INT_2_10_10_10_REV));
    // The stages take the layout as a template argument, so a fold over an integer sequence stands
    // in for a loop. Each layout runs in a lambda of its own: a failed ASSERT returns from that
    // lambda only, and the remaining layouts are still checked.
    [&]<MUINT32... V>(std::integer_sequence<MUINT32, V...>) {
        (
            [&] {
                const std::vector<uint32_t> px = Pixels(V);
                const std::vector<uint8_t> in = PixelBytes(V, px);
                const std::vector<uint8_t> q = RunStage<PackedUnpackStage<V>>(in.data(), px.size(), sizeof(FloatQuad));
                for (size_t i = 0; i < px.size(); ++i) {
                    // The oracle computes each quotient in long double and rounds it once to
                    // float, so the stage must give the correctly rounded value to the last bit.
                    const OracleRgba o = OracleUnpack(kPackedVariants[V], px[i]);
                    FloatQuad got;
                    std::memcpy(&got, q.data() + i * sizeof got, sizeof got);
                    for (int c = 0; c < 4; ++c)
                        ASSERT_EQ(Bits(got.c[3 - c]), Bits(o.c[c]))
                            << "layout " << V << " pixel " << px[i] << " comp " << c;
                }
            }(),
            ...);
    }
    (std::make_integer_sequence<MUINT32, kPackedLayouts>{});
}

// Every direct stage against the two-stage route, on destinations prefilled
// with 0x00 and 0xFF (no colour texel keeps bits).
template <MUINT32 V, MUINT32 G>
void CheckDirect(const std::vector<uint32_t>& px, const std::vector<uint8_t>& in, const std::vector<uint8_t>& q,
                 bool bBothFills = true) {
    constexpr MUINT32 T = kColorGroupLayouts[G].texelBytes;
    // The reference: the quads already unpacked by the caller, put through the group's own writer
    // on a zeroed buffer.
    const std::vector<uint8_t> two = RunStage<QuadToDestStage<G>>(q.data(), px.size(), T);
    // A bit that the direct stage leaves unwritten stays 0 under the first fill and 1 under the
    // second, so it can match the reference under one of them at most.
    for (MUINT8 fill : {MUINT8{0x00}, MUINT8{0xFF}}) {
        // The random blocks pass false and stop after the zero fill, which halves their work; the
        // full walk of field values has already tried both fills.
        if (fill != 0 && !bBothFills) break;
        const std::vector<uint8_t> one = RunStage<PackedDirectStage<V, G>>(in.data(), px.size(), T, fill);
        for (size_t i = 0; i < px.size(); ++i)
            ASSERT_EQ(std::memcmp(one.data() + i * T, two.data() + i * T, T), 0)
                << "layout " << V << " group " << kColorGroupLayouts[G].code << " pixel " << std::hex << px[i];
        // Nothing past the span.
        for (size_t i = px.size() * T; i < one.size(); ++i) ASSERT_EQ(one[i], fill);
    }
}
// 2^20 random words per 32-bit layout, in blocks that stay in the cache; the
// sanitizer build, there for memory faults, walks 2^14 of them.
#if defined(__SANITIZE_ADDRESS__)
constexpr uint32_t kRandomWords = 1u << 14;
#else
// 2^20 words make 64 blocks of 2^14. A value that is not a multiple of the block size would be
// rounded up to a whole block by the loop in CheckDirectLayout.
constexpr uint32_t kRandomWords = 1u << 20;
#endif
// Checks one layout against each colour group in G. The pixels, their bytes and their quads are
// built once and shared by the groups, so the slow reference unpack is not repeated for each of
// them.
template <MUINT32 V, MUINT32... G>
void CheckDirectLayout(std::integer_sequence<MUINT32, G...>) {
    {
        // No random words are asked for, since the blocks below supply them; the two extremes 0
        // and 0xFFFFFFFF are still in the list.
        const std::vector<uint32_t> px = Pixels(V, 0);
        const std::vector<uint8_t> in = PixelBytes(V, px);
        const std::vector<uint8_t> q = RunStage<PackedUnpackStage<V>>(in.data(), px.size(), sizeof(FloatQuad));
        (CheckDirect<V, G>(px, in, q), ...);
    }
    // The 1- and 2-byte layouts were walked in full above, so random pixels would add nothing.
    if constexpr (kPackedLayoutTable[V].bytes == 4) {
        // The offset 101 keeps this sequence apart from the one Pixels() draws for the same
        // layout, which is seeded with V + 1.
        std::mt19937 rng(V + 101);
        // A block is 64 KiB of pixels and 256 KiB of quads.
        constexpr uint32_t kBlock = 1u << 14;
        std::vector<uint32_t> px(kBlock);
        for (uint32_t uiDone = 0; uiDone < kRandomWords; uiDone += kBlock) {
            for (uint32_t& w : px) w = static_cast<uint32_t>(rng());
            const std::vector<uint8_t> in = PixelBytes(V, px);
            const std::vector<uint8_t> q = RunStage<PackedUnpackStage<V>>(in.data(), px.size(), sizeof(FloatQuad));
            (CheckDirect<V, G>(px, in, q, false), ...);
            // An ASSERT inside CheckDirect leaves only that function, so the failure has to be
            // looked for here to stop the walk. The flag belongs to the whole test: after one
            // layout has failed, later 4-byte layouts stop after their first random block.
            if (::testing::Test::HasFatalFailure()) return;
        }
    }
}
// Instantiates a stage for every pair of layout and colour group, so a new layout or group is
// covered once its count grows, at the price of compile time.
template <MUINT32... V>
void CheckDirectAll(std::integer_sequence<MUINT32, V...>) {
    (CheckDirectLayout<V>(std::make_integer_sequence<MUINT32, kColorGroups>{}), ...);
}
// Every field value of each layout (every pixel of 8- and 16-bit layouts) on
// both prefilled destinations, then 2^20 random words of each 32-bit layout
// (the longest test of the program: a few seconds; the sanitizer build walks
// 2^14 random words).
TEST(PackedDirect, EveryStageEqualsUnpackThenWriter) {
    CheckDirectAll(std::make_integer_sequence<MUINT32, kPackedLayouts>{});
}

// Holds because a field k unpacks to k / (2^n - 1), and packing multiplies by 2^n - 1 and rounds
// to nearest, which absorbs the error of the float quotient. The comparison runs over in.size()
// bytes and so leaves out the spare tail that RunStage adds.
TEST(PackedPack, PackAfterUnpackGivesThePixel) {
    [&]<MUINT32... V>(std::integer_sequence<MUINT32, V...>) {
        (
            [&] {
                const std::vector<uint32_t> px = Pixels(V);
                const std::vector<uint8_t> in = PixelBytes(V, px);
                const std::vector<uint8_t> q = RunStage<PackedUnpackStage<V>>(in.data(), px.size(), sizeof(FloatQuad));
                const std::vector<uint8_t> back =
                    RunStage<PackedPackStage<V>>(q.data(), px.size(), kPackedLayoutTable[V].bytes);
                // Layouts without alpha: the pixel's every bit is a colour field.
                ASSERT_EQ(std::memcmp(back.data(), in.data(), in.size()), 0) << "layout " << V;
            }(),
            ...);
    }
    (std::make_integer_sequence<MUINT32, kPackedLayouts>{});
}

// One worked pack: the destination word is returned widened to 32 bits, whatever the size of the
// pixel.
struct PackRow {
    const char* what;
    std::function<uint32_t()> run;
    uint32_t want;
};
// Packs one quad over a destination that already holds prior. The plain writers replace the word,
// but the sum writers keep its green and blue and put R + G + B in red. For 8888 RGBA, 0.1 + 0.2 +
// 0.3 = 0.6 gives 153 = 0x99 in the top byte, 0x1234 stays from the prior word, and alpha 1 gives
// 0xFF: 0x991234FF.
template <class Stage, class Word>
uint32_t Pack1(FloatQuad q, Word prior = 0) {
    Word w = prior;
    Stage s(1);
    s.process(&q, &w, 0);
    return w;
}
TEST(PackedPack, WorkedExamples) {
    // Fields round to nearest with halves going up. In 565_REV, red 1 is 31 in bits 0-4 and green
    // 0.5 * 63 = 31.5 becomes 32 at bit 5, so 0x400 + 0x1F = 0x41F. In 332, 0.5 gives 4, 4 and 2,
    // which is 0x92. The sum is taken before rounding: 3 * 0.2 * 7 = 4.2 gives red 4, or 0x80,
    // where rounding each part first would give 3. A sum above 1 saturates to a full red field.
    const PackRow rows[] = {
        {"565_REV (1, 0.5, 0)", [] { return Pack1<QuadToPacked565Rev, uint16_t>(Quad(1, 0.5f, 0, 1)); }, 0x041F},
        {"332 ones", [] { return Pack1<QuadToPacked332, uint8_t>(Quad(1, 1, 1, 0)); }, 0xFF},
        {"332 halves", [] { return Pack1<QuadToPacked332, uint8_t>(Quad(0.5f, 0.5f, 0.5f, 0)); }, 0x92},
        {"5551 RGBA alpha 0.49", [] { return Pack1<QuadToPacked5551Rgba, uint16_t>(Quad(0, 0, 0, 0.49f)); }, 0x0000},
        {"5551 RGBA alpha 0.5", [] { return Pack1<QuadToPacked5551Rgba, uint16_t>(Quad(0, 0, 0, 0.5f)); }, 0x0001},
        // Values a pipeline never hands over saturate (NaN gives 0).
        {"332 red 1.2", [] { return Pack1<QuadToPacked332, uint8_t>(Quad(1.2f, 0, 0, 0)); }, 0xE0},
        {"332 red -0.5", [] { return Pack1<QuadToPacked332, uint8_t>(Quad(-0.5f, 0, 0, 0)); }, 0x00},
        {"332 red NaN", [] { return Pack1<QuadToPacked332, uint8_t>(Quad(std::nanf(""), 1, 0, 0)); }, 0x1C},
        // Sums: red only, green and blue kept.
        {"565 sum of ones", [] { return Pack1<QuadToPacked565Sum, uint16_t>(Quad(1, 1, 1, 1), 0x07FF); }, 0xFFFF},
        {"565 sum keeps G B", [] { return Pack1<QuadToPacked565Sum, uint16_t>(Quad(1, 1, 1, 1), 0x0000); }, 0xF800},
        {"332 sum of 0.2", [] { return Pack1<QuadToPacked332Sum, uint8_t>(Quad(0.2f, 0.2f, 0.2f, 1), 0x00); }, 0x80},
        {"8888 RGBA sum",
         [] { return Pack1<QuadToPacked8888RgbaSum, uint32_t>(Quad(0.1f, 0.2f, 0.3f, 1), 0x00123400); }, 0x991234FF},
        {"5551 sum alpha", [] { return Pack1<QuadToPacked5551Sum, uint16_t>(Quad(0.5f, 0, 0, 1), 0xFFC0); }, 0xFFE1},
    };
    for (const PackRow& r : rows) EXPECT_EQ(r.run(), r.want) << r.what;
}

TEST(PackedUnpack, WorkedExamples) {
    struct Row {
        const char* what;
        std::function<FloatQuad()> run;
        float r, g, b, a;
    };
    // The stage type appears in no argument and cannot be deduced, so the rows name it through
    // operator(). The pixel is passed as a 32-bit word of which a smaller layout reads the low
    // bytes, again relying on little-endian order.
    auto one = []<class S>(uint32_t w) {
        FloatQuad q;
        S s(1);
        s.process(&w, &q, 0);
        return q;
    };
    // Layouts without alpha give alpha 1, even for pixel 0. The 5551 rows show the component
    // order: 0xF800 is the top field, which is blue in the GL_BGRA layout, and its clear lowest
    // bit gives alpha 0.
    const Row rows[] = {
        {"332 0xFF", [&] { return one.operator()<Packed332ToQuad>(0xFF); }, 1, 1, 1, 1},
        {"332 0x00", [&] { return one.operator()<Packed332ToQuad>(0x00); }, 0, 0, 0, 1},
        {"332 0x20", [&] { return one.operator()<Packed332ToQuad>(0x20); }, static_cast<float>(1.0 / 7), 0, 0, 1},
        {"5551 RGBA 0x0001", [&] { return one.operator()<Packed5551RgbaToQuad>(0x0001); }, 0, 0, 0, 1},
        {"5551 RGBA 0xFFFE", [&] { return one.operator()<Packed5551RgbaToQuad>(0xFFFE); }, 1, 1, 1, 0},
        {"5551 0x0001", [&] { return one.operator()<Packed5551ToQuad>(0x0001); }, 0, 0, 0, 1},
        {"5551 0xF800", [&] { return one.operator()<Packed5551ToQuad>(0xF800); }, 0, 0, 1, 0},
        {"1010102 alpha bits", [&] { return one.operator()<Packed1010102ToQuad>(0x3); }, 0, 0, 0, 1},
        {"2101010_REV RGBA alpha bits",
         [&] { return one.operator()<PackedUnpackStage<kPacked2101010RevRgba>>(0xC0000000u); }, 0, 0, 0, 1},
    };
    // These comparisons are exact on values but, unlike the bitwise ones in
    // TypesAndUnpackEqualGl2, would accept -0.0 for 0.0.
    for (const Row& r : rows) {
        const FloatQuad q = r.run();
        EXPECT_EQ(q.c[kQuadR], r.r) << r.what;
        EXPECT_EQ(q.c[kQuadG], r.g) << r.what;
        EXPECT_EQ(q.c[kQuadB], r.b) << r.what;
        EXPECT_EQ(q.c[kQuadA], r.a) << r.what;
    }
}

TEST(PackedDirect, WorkedExamples) {
    struct Row {
        const char* what;
        std::function<std::vector<uint8_t>()> run;
        std::vector<uint32_t> want;  // words of the texel's element size
        // Size in bytes of one texel element, 2 or 4 here; it sets the step through the result and
        // how many bytes are read for each word of want.
        int elementBytes;
    };
    auto one = []<class S>(uint32_t w, size_t uiBytes) { return RunStage<S>(&w, 1, uiBytes); };
    // 332 0xE5 holds red 7, green 1 and blue 1; in 565 these are 31, 1 / 7 * 63 = 9 and 1 / 3 * 31
    // = 10.33, rounded to 10, so 0xF800 + 0x120 + 0xA = 0xF92A. Halves are truncated while floats
    // are rounded: 5 / 7 leaves a half mantissa of 438.86, kept as 438 in 0x39B6. Widening rounds
    // as well: 3 of 31 is 24.68 of 255, stored as 25 = 0x19.
    const Row rows[] = {
        {"332 0xE5 into 565", [&] { return one.operator()<Packed332ToDest23>(0xE5, 2); }, {0xF92A}, 2},
        {"233_REV 0x05 into half RGBA",
         [&] { return one.operator()<Packed233RevToDest103>(0x05, 8); },
         {0x39B6, 0, 0, 0x3C00},
         2},
        {"332 red 5 as float",
         [&] { return one.operator()<Packed332ToDest112>(0xA0, 16); },
         {0x3F36DB6E, 0x3F36DB6E, 0x3F36DB6E, 0x3F800000},
         4},
        {"4444_REV red 9 as half",
         [&] { return one.operator()<Packed4444RevToDest103>(0x0900, 8); },
         {0x38CC, 0, 0, 0},
         2},
        {"8888_REV RGBA 128 as half and float",
         [&] { return one.operator()<Packed8888RevRgbaToDest103>(0x80, 8); },
         {0x3804, 0, 0, 0},
         2},
        {"8888 128 as float",
         [&] { return one.operator()<Packed8888RevRgbaToDest110>(0x80, 16); },
         {0x3F008081, 0x3F008081, 0x3F008081, 0x3F008081},
         4},
        {"10-bit 768 and 1, 2-bit alpha 1",
         [&] { return one.operator()<Packed2101010RevRgbaToDest104>(0x40000000u | 768 | (1 << 10), 16); },
         {0x3F40300C, 0x3A802008, 0, 0x3EAAAAAB},
         4},
        {"2-bit alpha 2",
         [&] { return one.operator()<Packed2101010RevRgbaToDest108>(0x80000000u, 16); },
         {0, 0, 0, 0x3F2AAAAB},
         4},
        {"4-bit 9 as float",
         [&] { return one.operator()<Packed4444RgbaToDest112>(0x9000, 16); },
         {0x3F19999A, 0x3F19999A, 0x3F19999A, 0x3F800000},
         4},
        {"no alpha: 108 is 1.0",
         [&] { return one.operator()<Packed565ToDest108>(0x1234, 16); },
         {0, 0, 0, 0x3F800000},
         4},
        {"5551 0x003E red in 110",
         [&] { return one.operator()<Packed5551ToDest110>(0x003E, 16); },
         {0x3F800000, 0x3F800000, 0x3F800000, 0x3F800000},
         4},
        {"5551 0x003E alpha in 114",
         [&] { return one.operator()<Packed5551ToDest114>(0x003E, 16); },
         {0x3F800000, 0x3F800000, 0x3F800000, 0},
         4},
        {"1010102 0xFFC red in 112",
         [&] { return one.operator()<Packed1010102ToDest112>(0xFFC, 16); },
         {0x3F800000, 0x3F800000, 0x3F800000, 0x3F800000},
         4},
        {"8888 red byte into 53", [&] { return one.operator()<Packed8888RevRgbaToDest53>(0xFF, 2); }, {0xFFFF}, 2},
        {"5-bit 3 widened to 8 bits", [&] { return one.operator()<Packed565RevToDest31>(0x3, 4); }, {0xFF000019}, 4},
        {"565 no alpha into 40", [&] { return one.operator()<Packed565ToDest40>(0x0000, 4); }, {0xC0000000u}, 4},
    };
    for (const Row& r : rows) {
        const std::vector<uint8_t> got = r.run();
        for (size_t i = 0; i < r.want.size(); ++i) {
            // Cleared for each element, because a 2-byte element fills only the low half of the
            // word.
            uint32_t w = 0;
            std::memcpy(&w, got.data() + i * r.elementBytes, r.elementBytes);
            EXPECT_EQ(w, r.want[i]) << r.what << " element " << i;
        }
    }
    // Word copies pass every value, mirrored under reverse.
    const uint16_t row[3] = {0x1234, 0x8001, 0xFFFF};
    // The last argument sets reverse, so the first pixel lands in the last texel; 0x8001 is in the
    // middle and stays in its place.
    const std::vector<uint8_t> m = RunStage<Packed1555RevToDest24>(row, 3, 2, 0, 1);
    const uint16_t want[3] = {0xFFFF, 0x8001, 0x1234};
    EXPECT_EQ(std::memcmp(m.data(), want, 6), 0);
}

// ---------------------------------------------------------------------------
// Span rules over every class family of a layout: reverse mirrors, counts of
// 0 or less touch nothing.
template <class Stage>
void CheckSpan(MUINT32 uiInBytes, MUINT32 uiOutBytes, const std::vector<uint8_t>& in) {
    // Both directions are tried, since a reversed walk that starts from the last texel would
    // compute an address before the buffer when the count is 0.
    for (MINT32 n : {0, -1}) {
        std::vector<uint8_t> out(4 * uiOutBytes, 0xA5);
        Stage s(n);
        s.process(in.data(), out.data(), 0);
        s.process(in.data(), out.data(), 1);
        for (uint8_t b : out) ASSERT_EQ(b, 0xA5);
    }
    // Both buffers must start with the same contents, because the sum writers carry green and blue
    // over from the destination. With different fills the mirrored texels would not match.
    std::vector<uint8_t> fwd(3 * uiOutBytes, 0), rev(3 * uiOutBytes, 0);
    // One stage object serves both runs, so this also needs process() to leave nothing behind that
    // changes the next call.
    Stage s(3);
    s.process(in.data(), fwd.data(), 0);
    s.process(in.data(), rev.data(), 1);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(std::memcmp(fwd.data() + i * uiOutBytes, rev.data() + (2 - i) * uiOutBytes, uiOutBytes), 0);
    (void)uiInBytes;
}
TEST(PackedStages, ReverseMirrorsAndEmptyCountsTouchNothing) {
    [&]<MUINT32... V>(std::integer_sequence<MUINT32, V...>) {
        (
            [&] {
                constexpr MUINT32 B = kPackedLayoutTable[V].bytes;
                // The step of 37 gives neighbouring bytes different values (11, 48, 85, 122), so a
                // stage that ignored reverse would not pass by having equal pixels. Three pixels
                // need 12 bytes at most.
                std::vector<uint8_t> px(64);
                for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>(i * 37 + 11);
                FloatQuad q[3] = {Quad(0.1f, 0.9f, 0.3f, 0.7f), Quad(1, 0, 0.5f, 0.2f), Quad(0.6f, 0.4f, 0.8f, 1)};
                std::vector<uint8_t> quads(sizeof q);
                std::memcpy(quads.data(), q, sizeof q);
                CheckSpan<PackedUnpackStage<V>>(B, sizeof(FloatQuad), px);
                CheckSpan<PackedPackStage<V>>(sizeof(FloatQuad), B, quads);
                CheckSpan<QuadToPackedSumStage<V>>(sizeof(FloatQuad), B, quads);
                // The groups are given by index and their texel sizes by hand, 4 bytes here and 8
                // below. CheckSpan sizes its buffers from these numbers with no spare room, so a
                // change in the order of the group table has to be followed here.
                CheckSpan<PackedDirectStage<V, 9>>(B, 4, px);
                CheckSpan<PackedDirectStage<V, 12>>(B, 8, px);
            }(),
            ...);
    }
    (std::make_integer_sequence<MUINT32, kPackedLayouts>{});
}

TEST_F(PixelTest, PackedByteOrder) {
    const uint8_t in[8] = {0x12, 0x34, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
    // get() is called twice, for the begin and the end of the copy, so a stage must return the
    // same address on both calls for the range to be valid.
    auto get = [&]<class S>(MINT32 n, MUINT32 uiBytes) {
        S s(n, AllocPixelSpan(n, uiBytes));
        std::vector<uint8_t> out(static_cast<const uint8_t*>(s.get(in)),
                                 static_cast<const uint8_t*>(s.get(in)) + n * uiBytes);
        return out;
    };
    EXPECT_EQ(get.operator()<Packed565Swap>(1, 2), (std::vector<uint8_t>{0x34, 0x12}));
    EXPECT_EQ(get.operator()<Packed332Swap>(2, 1), (std::vector<uint8_t>{0x12, 0x34}));
    EXPECT_EQ(get.operator()<Packed8888Swap>(1, 4), (std::vector<uint8_t>{0x22, 0x11, 0x34, 0x12}));
    // Two client types share this layout. GL_UNSIGNED_BYTE data in GL_BGRA is made of single bytes
    // and keeps its order, while 8_8_8_8_REV data is made of words that have to be reversed, hence
    // the separate word swap on the next line.
    EXPECT_EQ(get.operator()<Packed8888RevSwap>(1, 4), (std::vector<uint8_t>{0x12, 0x34, 0x11, 0x22}));
    EXPECT_EQ(get.operator()<Packed8888RevWordSwap>(1, 4), (std::vector<uint8_t>{0x22, 0x11, 0x34, 0x12}));
    EXPECT_EQ(get.operator()<Packed2101010RevRgbaSwap>(2, 4),
              (std::vector<uint8_t>{0x22, 0x11, 0x34, 0x12, 0x66, 0x55, 0x44, 0x33}));
    // In place: twice gives the bytes back; the copying stages leave them.
    uint8_t buf[8];
    std::memcpy(buf, in, 8);
    // swapInPlace() works in the caller's memory, so the stage is given no span buffer. The count
    // is in pixels: 4 of 2 bytes cover the whole of buf, as do 2 of 4 bytes and 8 of 1 byte below.
    Packed4444Swap s2(4, nullptr);
    s2.swapInPlace(buf);
    EXPECT_EQ(buf[0], 0x34);
    s2.swapInPlace(buf);
    EXPECT_EQ(std::memcmp(buf, in, 8), 0);
    Packed8888RevSwap c(2, nullptr);
    c.swapInPlace(buf);
    Packed233RevSwap c1(8, nullptr);
    c1.swapInPlace(buf);
    EXPECT_EQ(std::memcmp(buf, in, 8), 0);
    // A count of 0 returns the buffer untouched.
    Packed565Swap z(0, AllocPixelSpan(0, 2));
    // The input starts with 0x12, so reading 0 shows that nothing was copied and that the result
    // is the zeroed span buffer, not the input. The allocation has to be readable even for a count
    // of 0.
    const uint8_t* pb = static_cast<const uint8_t*>(z.get(in));
    EXPECT_EQ(pb[0], 0);
}

// ---------------------------------------------------------------------------
TEST(DepthStencilStages, WorkedExamples) {
    // The pair starts with odd values in both fields, stencil first and depth second, so a stage
    // that leaves either of them unwritten fails its row.
    auto read = []<class S, class Word>(Word t) {
        DepthStencilPair p{0xDEAD, 0xBEEF};
        S s(1);
        s.process(&t, &p, 0);
        return p;
    };
    // The prior word is passed by value and serves as the destination, so the rows can show which
    // of its bits a writer keeps.
    auto write = []<class S, class Word>(DepthStencilPair p, Word prior) {
        S s(1);
        s.process(&p, &prior, 0);
        return prior;
    };
    struct PairRow {
        const char* what;
        DepthStencilPair got;
        MUINT32 stencil, depth;
    };
    // A 24-bit depth d is scaled to d * (2^32 - 1) / (2^24 - 1) and rounded, so 1 gives 256 and
    // 16777214 gives 4294967039. Group 73 passes through single precision, whose values near
    // 123456789 are 8 apart, hence 123456792; 4294967294 would round to 2^32 and is held at
    // 4294967295.
    const PairRow pairs[] = {
        {"client 0xFFFFFF00", read.operator()<DepthStencilUploadStage14, uint32_t>(0xFFFFFF00u), 0, 4294967295u},
        {"client 0x000000FF", read.operator()<DepthStencilUploadStage14, uint32_t>(0xFFu), 255, 0},
        {"client 0x00000100", read.operator()<DepthStencilUploadStage14, uint32_t>(0x100u), 0, 256},
        {"client 16777214", read.operator()<DepthStencilUploadStage14, uint32_t>(16777214u << 8), 0, 4294967039u},
        {"79 texel 0xFF000000", read.operator()<DepthStencilReadbackStage14Dest79, uint32_t>(0xFF000000u), 127, 0},
        {"73 texel 4294967294", read.operator()<DepthStencilReadbackStage14Dest73, uint32_t>(4294967294u), 0,
         4294967295u},
        {"73 texel 123456789", read.operator()<DepthStencilReadbackStage14Dest73, uint32_t>(123456789u), 0, 123456792u},
        {"74 texel 0xFFFF", read.operator()<DepthStencilReadbackStage14Dest74, uint16_t>(0xFFFF), 1, 4294967295u},
        {"80 texel 65535", read.operator()<DepthStencilReadbackStage14Dest80, uint16_t>(0xFFFF), 0, 4294967295u},
        {"77 texel 0x123456AB", read.operator()<DepthStencilReadbackStage14Dest77, uint32_t>(0x123456ABu), 0xAB,
         DepthFieldToPair(0x123456, 16777215.0)},
    };
    for (const PairRow& r : pairs) {
        EXPECT_EQ(r.got.stencil, r.stencil) << r.what;
        EXPECT_EQ(r.got.depth, r.depth) << r.what;
    }
    EXPECT_EQ((write.operator()<DepthStencilReadbackStage15, uint32_t>({0x1FF, 4294967295u}, 0)), 0xFFFFFFFFu);
    // A zero depth clears the upper 24 bits while the stencil 0xAB already in the texel stays; the
    // pair's own stencil is not written.
    EXPECT_EQ((write.operator()<DepthStencilUploadStage15Dest77, uint32_t>({0, 0}, 0x123456ABu)), 0x000000ABu);
    EXPECT_EQ((write.operator()<DepthStencilUploadStage15Dest79, uint32_t>({0, 4294967295u}, 0xCA000000u)),
              0xCAFFFFFFu);
    EXPECT_EQ((write.operator()<DepthStencilUploadStage15Dest74, uint16_t>({0, 4294967295u}, 0x0001)), 0xFFFF);
    EXPECT_EQ((write.operator()<DepthStencilUploadStage15Dest73, uint32_t>({5, 123456789u}, 0)), 123456792u);
    // 0x80000000 scales to just above 32767.5 and rounds up to 0x8000; truncation would give
    // 0x7FFF. The stencil 5 has no place in this texel and is dropped.
    EXPECT_EQ((write.operator()<DepthStencilUploadStage15Dest80, uint16_t>({5, 0x80000000u}, 0)), 0x8000);

    // Reverse and empty counts; 24-bit values survive the round trip.
    const uint32_t words[3] = {0x00000101u, 0x12345678u, 0xFFFFFF00u};
    DepthStencilPair p[3], r[3];
    DepthStencilUploadStage14 up(3);
    up.process(words, p, 0);
    up.process(words, r, 1);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(std::memcmp(&p[i], &r[2 - i], sizeof p[i]), 0);
    uint32_t back[3] = {};
    DepthStencilReadbackStage15(3).process(p, back, 0);
    EXPECT_EQ(std::memcmp(back, words, sizeof back), 0);
    // back still holds the three words of the round trip, so the comparison after these two calls
    // shows that counts of 0 and -1 write nothing in either direction.
    DepthStencilReadbackStage15(0).process(p, back, 0);
    DepthStencilReadbackStage15(-1).process(p, back, 1);
    EXPECT_EQ(std::memcmp(back, words, sizeof back), 0);
    // Covers both ends and the middle of the 24-bit range; 16777215.0 is 2^24 - 1, the largest
    // field value, and must be the same in both directions.
    for (uint32_t k : {0u, 1u, 2u, 0x7FFFFFu, 0xFFFFFEu, 0xFFFFFFu})
        EXPECT_EQ(PairToDepthField(DepthFieldToPair(k, 16777215.0), 16777215.0), k) << k;
}

TEST_F(PixelTest, DepthStencilSwap) {
    const uint32_t w = 0x11223344u;
    DepthStencil248Swap s(1, AllocPixelSpan(1, 4));
    uint32_t got;
    std::memcpy(&got, s.get(&w), 4);
    EXPECT_EQ(got, 0x44332211u);
    uint32_t in = 0x11223344u;
    s.swapInPlace(&in);
    EXPECT_EQ(in, 0x44332211u);
    // The count is 0 but the buffer is allocated for one word, so that the 4-byte read below stays
    // inside it. It reads 0 because nothing was copied in.
    DepthStencil248Swap z(0, AllocPixelSpan(1, 4));
    std::memcpy(&got, z.get(&w), 4);
    EXPECT_EQ(got, 0u);
}

// The 24_8 builders: the group's writer keeps its bits, the readback swaps in
// place, every failed allocation gives null and leaves nothing.
TEST_F(PixelTest, DepthStencilBuilders) {
    PixelStoreHalf store;
    PixelRequest r;
    // The request is set up once and store.swapBytes is changed later without another init, so
    // this test depends on the setting being read through the store pointer when a pipeline is
    // created.
    r.init(&store, mode, nullptr);
    // Codes 80 and 81 build alike; 76 and 78 have no pipeline.
    for (MUINT32 code : {76u, 78u}) EXPECT_EQ(CreatePixelPipeline(&r, 2, 0x84F9, 0x84FA, code, 1), nullptr);
    for (MUINT32 code : {80u, 81u}) {
        PixelPipeline* p = CreatePixelPipeline(&r, 1, 0x84F9, 0x84FA, code, 1);
        ASSERT_NE(p, nullptr);
        const uint32_t w = 0x80000000u;
        uint16_t t = 0;
        p->run(const_cast<uint32_t*>(&w), &t);
        EXPECT_EQ(t, 0x8000);
        delete p;
    }
    // Group 79 keeps bits 24-31; the swapped client word is reversed first.
    store.swapBytes = 1;
    PixelPipeline* p = CreatePixelPipeline(&r, 1, 0x84F9, 0x84FA, 79, 1);
    ASSERT_NE(p, nullptr);
    // The stored word is 0x00FFFFFF. Reversed it is 0xFFFFFF00 again, full depth with stencil 0,
    // so the texel gets 24 one bits below the 0xCA it keeps. Without the swap the depth would be
    // 0x00FFFF.
    const uint32_t client = __builtin_bswap32(0xFFFFFF00u);
    uint32_t texel = 0xCA000000u;
    p->run(const_cast<uint32_t*>(&client), &texel);
    delete p;
    EXPECT_EQ(texel, 0xCAFFFFFFu);
    // Mode 3 reads group 79's 7 stencil bits and writes swapped words.
    p = CreatePixelPipeline(&r, 1, 0x84F9, 0x84FA, 79, 3);
    ASSERT_NE(p, nullptr);
    uint32_t out = 0;
    texel = 0xFF000000u;
    p->run(&out, &texel);
    delete p;
    EXPECT_EQ(out, __builtin_bswap32(0x0000007Fu));
    // Mode 4 counts its rows.
    const GLfloat raster[4] = {0, 0, 0, 1};
    PixelDrawTarget target;
    // Mode 4 is given a raster position and a draw target, which the plain init does not take. The
    // allocation loop below goes on using r in this state for modes 1, 3 and 4.
    r.initWithRange(&store, mode, raster, &target);
    p = CreatePixelPipeline(&r, 1, 0x84F9, 0x84FA, 77, 4);
    ASSERT_NE(p, nullptr);
    texel = 0x123456ABu;
    // Swap-bytes is still set from above, but zero reads the same in either byte order, so this
    // case does not depend on it.
    const uint32_t zero = 0;
    p->run(const_cast<uint32_t*>(&zero), &texel);
    EXPECT_EQ(texel, 0x000000ABu);
    EXPECT_EQ(p->row, 1);
    delete p;

    for (MUINT8 swap : {MUINT8{0}, MUINT8{1}})
        for (MUINT32 code : {73u, 74u, 75u, 77u, 79u, 80u})
            for (MINT32 m : {1, 3, 4}) {
                store.swapBytes = swap;
                long n = 0;
                for (;; ++n) {
                    // Makes the allocation that comes n after those already made fail. As n grows
                    // from 0, each allocation of the build fails in turn, until n is larger than
                    // the number the build needs and creation succeeds.
                    counting.failAt = counting.made + n;
                    PixelPipeline* q = CreatePixelPipeline(&r, 5, 0x84F9, 0x84FA, code, m);
                    // Switched off straight after the call, so that the failure cannot hit an
                    // allocation made outside the build.
                    counting.failAt = -1;
                    if (q != nullptr) {
                        delete q;
                        break;
                    }
                    // Without this bound, a builder that returned null for some other reason would
                    // keep the loop running for ever.
                    ASSERT_LT(n, 20);
                }
                // n is now the number of allocations that failed one by one. The lower bound keeps
                // the test from passing without having exercised any failure, as it would if the
                // counter were never consulted.
                EXPECT_GE(n, 5) << "code " << code << " mode " << m;
            }
}

// Every half a packed field can give equals the processor's conversion of
// the field's quotient rounding toward zero.
__attribute__((target("f16c"))) uint16_t F16cTowardZero(float f) {
    return static_cast<uint16_t>(_mm_extract_epi16(_mm_cvtps_ph(_mm_set_ss(f), _MM_FROUND_TO_ZERO), 0));
}
// Compares the whole table for a field of W bits; a mismatch ends this width only, and the other
// widths are still checked.
template <MUINT32 W>
void CheckFieldHalves() {
    for (uint32_t k = 0; k < (1u << W); ++k) {
        const float f = static_cast<float>(static_cast<long double>(k) / ((1u << W) - 1));
        ASSERT_EQ(kFieldHalf<W>.v[k], F16cTowardZero(f)) << W << "-bit field " << k;
    }
}
TEST(PackedDirect, HalvesEqualF16cTowardZero) {
    // This check has to come before the first conversion. F16cTowardZero is compiled for F16C
    // through its own target attribute, so the program builds for any x86 processor, but running
    // it on one without the instruction would fault.
    if (!CpuHasF16c()) GTEST_SKIP() << "no F16C on this processor";
    // The widths listed are the ones that occur in the packed types, so there is no 7 or 9. The
    // largest, 10 bits, checks 1024 entries.
    CheckFieldHalves<1>();
    CheckFieldHalves<2>();
    CheckFieldHalves<3>();
    CheckFieldHalves<4>();
    CheckFieldHalves<5>();
    CheckFieldHalves<6>();
    CheckFieldHalves<8>();
    CheckFieldHalves<10>();
}

}  // namespace
