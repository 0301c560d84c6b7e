// DXT blocks: decoding against the published definition, exhaustively over
// endpoints, codes and modes; the encoders' decisions on hand-worked blocks;
// exact round trips of one- and two-colour blocks; region checks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "Common/ICD/GL/Texture/DxtEncoder.h"
#include "DxtReference.h"

namespace {

using Block = std::vector<uint8_t>;

constexpr uint32_t kFormats[] = {dxt::kRgbDxt1, dxt::kRgbaDxt1, dxt::kRgbaDxt3, dxt::kRgbaDxt5};

uint32_t Texel(uint8_t r, uint8_t g, uint8_t b, uint8_t a) { return r | g << 8 | b << 16 | uint32_t(a) << 24; }

// A 4 x 4 RGBA8 image from 16 texels given row by row.
std::vector<uint8_t> Image(const std::vector<uint32_t>& texels) {
    std::vector<uint8_t> out(texels.size() * 4);
    std::memcpy(out.data(), texels.data(), out.size());
    return out;
}

Block Compress(bool nicest, uint32_t format, const std::vector<uint8_t>& image, int w, int h) {
    Block out(DxtEncoder::ImageSize(w, h, format), 0xCD);
    if (nicest)
        DxtEncoder::CompressNicest(w, h, format, image.data(), out.data());
    else
        DxtEncoder::CompressFast(w, h, format, image.data(), out.data());
    return out;
}

uint32_t Word(const Block& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}
uint32_t Half(const Block& b, size_t at) { return b[at] | b[at + 1] << 8; }

// ---------------------------------------------------------------------------
// Decoding

void PutColorHalf(uint8_t* p, unsigned c0, unsigned c1, uint32_t indices) {
    p[0] = c0 & 0xFF, p[1] = c0 >> 8, p[2] = c1 & 0xFF, p[3] = c1 >> 8;
    for (int i = 0; i < 4; ++i) p[4 + i] = uint8_t(indices >> (8 * i));
}

// Every endpoint pair of each channel alone (both orders, so both DXT1
// modes), every code at four texels of the block, in every format.
TEST(DxtDecode, EveryEndpointPairPerChannelCodeAndMode) {
    struct Channel {
        int bits, shift;
    };
    const Channel channels[] = {{5, 11}, {6, 5}, {5, 0}};
    uint32_t indices = 0;
    for (int i = 0; i < 16; ++i) indices |= uint32_t(i & 3) << (2 * i);
    int mismatches = 0;
    for (uint32_t format : kFormats) {
        const int bytes = DxtEncoder::BlockBytes(format);
        for (const Channel& ch : channels) {
            for (int a = 0; a < (1 << ch.bits); ++a) {
                for (int b = 0; b < (1 << ch.bits); ++b) {
                    uint8_t block[16] = {0x5A, 0xA5, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC};
                    PutColorHalf(block + (bytes - 8), unsigned(a) << ch.shift, unsigned(b) << ch.shift, indices);
                    uint8_t out[64];
                    DxtEncoder::DecodeImage(4, 4, format, block, out);
                    for (int y = 0; y < 4; ++y)
                        for (int x = 0; x < 4; ++x) {
                            const dxtref::Rgba want = dxtref::DecodeTexel(block, format, x, y);
                            const uint8_t* got = out + 4 * (4 * y + x);
                            for (int k = 0; k < 4; ++k)
                                if (got[k] != want[k] && ++mismatches < 10)
                                    ADD_FAILURE() << std::hex << "format " << format << " pair " << a << "," << b
                                                  << " texel " << x << "," << y << " channel " << k << ": "
                                                  << int(got[k]) << " want " << want[k];
                        }
                }
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

// DXT5: every alpha pair with every code, decoded as one 1024 x 1024 image
// of 256 x 256 blocks (alpha0 across, alpha1 down).
TEST(DxtDecode, EveryDxt5AlphaPairAndCode) {
    constexpr int kBlocks = 256;
    std::vector<uint8_t> blocks(size_t(kBlocks) * kBlocks * 16);
    uint64_t codes = 0;
    for (int i = 0; i < 16; ++i) codes |= uint64_t(i & 7) << (3 * i);
    for (int a1 = 0; a1 < kBlocks; ++a1)
        for (int a0 = 0; a0 < kBlocks; ++a0) {
            uint8_t* p = &blocks[(size_t(a1) * kBlocks + a0) * 16];
            p[0] = uint8_t(a0), p[1] = uint8_t(a1);
            for (int b = 0; b < 6; ++b) p[2 + b] = uint8_t(codes >> (8 * b));
            PutColorHalf(p + 8, 0xFFFF, 0, 0);
        }
    std::vector<uint8_t> out(size_t(kBlocks) * 4 * kBlocks * 4 * 4);
    DxtEncoder::DecodeImage(kBlocks * 4, kBlocks * 4, dxt::kRgbaDxt5, blocks.data(), out.data());
    int mismatches = 0;
    for (int y = 0; y < kBlocks * 4; ++y)
        for (int x = 0; x < kBlocks * 4; ++x) {
            const uint8_t* block = &blocks[(size_t(y / 4) * kBlocks + x / 4) * 16];
            const int want = dxtref::DecodeTexel(block, dxt::kRgbaDxt5, x & 3, y & 3)[3];
            const int got = out[(size_t(y) * kBlocks * 4 + x) * 4 + 3];
            if (got != want && ++mismatches < 10)
                ADD_FAILURE() << "alphas " << x / 4 << "," << y / 4 << " texel " << (x & 3) << "," << (y & 3) << ": "
                              << got << " want " << want;
        }
    EXPECT_EQ(mismatches, 0);
}

TEST(DxtDecode, Dxt3NibblesAndPunchThroughAlphaPerFormat) {
    uint8_t block[16];
    for (int i = 0; i < 8; ++i) block[i] = uint8_t((2 * i) | (2 * i + 1) << 4);  // texel i holds nibble i
    PutColorHalf(block + 8, 0x0000, 0xFFFF, 0xFFFFFFFF);                         // four-colour code 3
    uint8_t out[64];
    DxtEncoder::DecodeImage(4, 4, dxt::kRgbaDxt3, block, out);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(out[4 * i + 3], i * 17);
    EXPECT_EQ(out[0], 0xAA);  // (1365 x 0 + 2730 x 255 + 2048) >> 12 = 170

    // DXT1 colour0 <= colour1, code 3: black, transparent only in the RGBA format.
    uint8_t dxt1[8];
    PutColorHalf(dxt1, 0x0000, 0xFFFF, 0xFFFFFFFF);
    DxtEncoder::DecodeImage(4, 4, dxt::kRgbaDxt1, dxt1, out);
    EXPECT_EQ(Word(Block(out, out + 4), 0), 0x00000000u);
    DxtEncoder::DecodeImage(4, 4, dxt::kRgbDxt1, dxt1, out);
    EXPECT_EQ(Word(Block(out, out + 4), 0), 0xFF000000u);
}

TEST(DxtDecode, PartialImagesReadTheirBlocksAndWriteOnlyTheRegion) {
    // 2 x 8 reads two blocks, one per block row.
    uint8_t blocks[16];
    PutColorHalf(blocks, 0xF800, 0xF800, 0);      // red
    PutColorHalf(blocks + 8, 0x001F, 0x001F, 0);  // blue
    std::vector<uint8_t> out(2 * 8 * 4 + 4, 0xEE);
    DxtEncoder::DecodeImage(2, 8, dxt::kRgbDxt1, blocks, out.data());
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 2; ++x)
            EXPECT_EQ(Word(out, (y * 2 + x) * 4), y < 4 ? 0xFF0000FFu : 0xFFFF0000u) << x << "," << y;
    EXPECT_EQ(Word(out, 64), 0xEEEEEEEEu);
    DxtEncoder::DecodeImage(0, 8, dxt::kRgbDxt1, blocks, out.data());
    DxtEncoder::DecodeImage(4, 4, 0x1908, blocks, out.data());
    EXPECT_EQ(Word(out, 64), 0xEEEEEEEEu);
}

// ---------------------------------------------------------------------------
// Fast encoder: blocks worked by hand from its luma line.

TEST(DxtFastEncoder, HandWorkedBlocks) {
    const uint32_t k = Texel(0, 0, 0, 255), w = Texel(255, 255, 255, 255), g = Texel(128, 128, 128, 255),
                   t = Texel(90, 90, 90, 0), r = Texel(255, 0, 0, 255);
    struct Case {
        const char* name;
        uint32_t format;
        std::vector<uint32_t> texels;  // row by row
        uint32_t color0, color1, indices;
    };
    const Case cases[] = {
        // Lumas 0 and 46155, positions 0, 15385, 30770, 46155; grey (23168) is
        // nearest to 30770: index 2. Black is colour1 (index 1), white colour0.
        {"black white grey",
         dxt::kRgbDxt1,
         {k, g, w, w, k, g, w, w, k, g, w, w, k, g, w, w},
         0xFFFF,
         0x0000,
         0x09090909},
        // Three colours with a transparent column: colour1 < colour0 swaps;
        // positions 46155, 23078, 0 (step -23077); grey is at the midpoint.
        {"punch-through", dxt::kRgbaDxt1, {t, k, w, g, t, k, w, g, t, k, w, g, t, k, w, g}, 0x0000, 0xFFFF, 0x93939393},
        // One colour in a DXT5 colour half: colour1 becomes 0, every index 0.
        {"dxt5 one colour", dxt::kRgbaDxt5, std::vector<uint32_t>(16, r), 0xF800, 0x0000, 0},
        // One colour in DXT1: colour0 becomes white, the colour is colour1.
        {"dxt1 one colour", dxt::kRgbDxt1, std::vector<uint32_t>(16, r), 0xFFFF, 0xF800, 0x55555555},
        // All white: colour1 becomes black, white stays at position 3.
        {"dxt1 white", dxt::kRgbDxt1, std::vector<uint32_t>(16, w), 0xFFFF, 0x0000, 0},
        // All transparent: 0, 0xFFFF, every index 3.
        {"all transparent", dxt::kRgbaDxt1, std::vector<uint32_t>(16, t), 0x0000, 0xFFFF, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Block b = Compress(false, c.format, Image(c.texels), 4, 4);
        const size_t at = DxtEncoder::BlockBytes(c.format) - 8;
        EXPECT_EQ(Half(b, at), c.color0);
        EXPECT_EQ(Half(b, at + 2), c.color1);
        EXPECT_EQ(Word(b, at + 4), c.indices);
    }
}

// ---------------------------------------------------------------------------
// High-quality encoder and its transparency rule.

TEST(DxtNicestEncoder, PartBlocks) {
    const Block red = Compress(true, dxt::kRgbDxt1, Image(std::vector<uint32_t>(16, Texel(255, 0, 0, 255))), 4, 4);
    EXPECT_EQ(Half(red, 0), 0xF800u);
    EXPECT_EQ(Half(red, 2), 0u);
    EXPECT_EQ(Word(red, 4), 0u);
    const Block black = Compress(true, dxt::kRgbDxt1, Image(std::vector<uint32_t>(16, Texel(0, 0, 0, 255))), 4, 4);
    EXPECT_EQ(Half(black, 0), 0xFFFFu);
    EXPECT_EQ(Half(black, 2), 0u);
    EXPECT_EQ(Word(black, 4), 0x55555555u);
    const Block clear = Compress(true, dxt::kRgbaDxt1, Image(std::vector<uint32_t>(16, Texel(200, 10, 10, 0))), 4, 4);
    EXPECT_EQ(Word(clear, 0), 0u);
    EXPECT_EQ(Word(clear, 4), 0xFFFFFFFFu);
}

TEST(DxtNicestEncoder, BothEncodersRoundTheOneBitAlpha) {
    // A one-bit alpha takes the nearer of 0 and 1 under either hint: below
    // one half transparent (bright or dim), from one half up opaque.
    const struct {
        uint32_t texel;
        uint8_t alpha;
    } kAlphas[] = {{Texel(10, 10, 10, 40), 0},
                   {Texel(0, 255, 0, 64), 0},
                   {Texel(200, 100, 50, 127), 0},
                   {Texel(200, 100, 50, 128), 255},
                   {Texel(10, 10, 10, 200), 255}};
    for (const auto& a : kAlphas)
        for (bool nicestPath : {false, true}) {
            SCOPED_TRACE(testing::Message() << "alpha " << (a.texel >> 24) << (nicestPath ? " nicest" : " fast"));
            const Block b = Compress(nicestPath, dxt::kRgbaDxt1, Image(std::vector<uint32_t>(16, a.texel)), 4, 4);
            uint8_t out[64];
            DxtEncoder::DecodeImage(4, 4, dxt::kRgbaDxt1, b.data(), out);
            EXPECT_EQ(out[3], a.alpha);
            if (a.alpha == 0) EXPECT_EQ(Word(b, 4), 0xFFFFFFFFu);
        }
    // A transparent texel among opaque ones: index 3 of a three-colour block.
    std::vector<uint32_t> texels(16, Texel(200, 100, 50, 255));
    texels[5] = Texel(200, 100, 50, 0);
    for (bool nicestPath : {false, true}) {
        const Block b = Compress(nicestPath, dxt::kRgbaDxt1, Image(texels), 4, 4);
        EXPECT_LE(Half(b, 0), Half(b, 2));
        EXPECT_EQ((Word(b, 4) >> 10) & 3, 3u);
        uint8_t out[64];
        DxtEncoder::DecodeImage(4, 4, dxt::kRgbaDxt1, b.data(), out);
        EXPECT_EQ(out[4 * 5 + 3], 0);
        EXPECT_EQ(out[4 * 6 + 3], 255);
    }
}

// ---------------------------------------------------------------------------
// Alpha halves.

TEST(DxtAlpha, ExplicitTruncatesToNibbles) {
    std::vector<uint32_t> texels(16, Texel(0, 0, 0, 0x7F));
    texels[15] = Texel(0, 0, 0, 0xFF);
    const Block b = Compress(false, dxt::kRgbaDxt3, Image(texels), 4, 4);
    EXPECT_EQ(Word(b, 0), 0x77777777u);
    EXPECT_EQ(Word(b, 4), 0xF7777777u);
    uint8_t out[64];
    DxtEncoder::DecodeImage(4, 4, dxt::kRgbaDxt3, b.data(), out);
    EXPECT_EQ(out[3], 0x77);
    EXPECT_EQ(out[63], 0xFF);
}

TEST(DxtAlpha, InterpolatedChoosesBetweenSixAndEightValues) {
    struct Case {
        const char* name;
        std::vector<int> alphas;  // repeated over the 16 texels
        int alpha0, alpha1;
        std::vector<int> codes;  // repeated like the alphas
    };
    const Case cases[] = {
        // Both candidates are exact; the six-value one wins the tie, with the
        // lowest codes (0 and 1, not 6 and 7).
        {"0 and 255", {0, 255}, 0, 255, {0, 1}},
        {"10 and 80", {10, 80}, 10, 80, {0, 1}},
        // 114 is 0.29 from the eight-value code 7 (114.29) and 6 from the
        // six-value code 2 (120): eight values.
        {"100 200 114", {100, 200, 114, 100}, 200, 100, {1, 0, 7, 1}},
        // One value: both alphas equal it, all codes 0.
        {"single", {77}, 77, 77, {0}},
        // 0, 255 and one value between: lo 0, hi that value.
        {"0 128 255", {0, 128, 255, 128}, 0, 128, {0, 1, 7, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> texels(16);
        for (int i = 0; i < 16; ++i) texels[i] = Texel(0, 0, 0, uint8_t(c.alphas[i % c.alphas.size()]));
        const Block b = Compress(false, dxt::kRgbaDxt5, Image(texels), 4, 4);
        EXPECT_EQ(b[0], c.alpha0);
        EXPECT_EQ(b[1], c.alpha1);
        uint64_t bits = 0;
        for (int k = 0; k < 6; ++k) bits |= uint64_t(b[2 + k]) << (8 * k);
        for (size_t i = 0; i < 16; ++i) EXPECT_EQ(int((bits >> (3 * i)) & 7), c.codes[i % c.codes.size()]) << i;
    }
}

// ---------------------------------------------------------------------------
// Round trips that must be exact under both encoders.

TEST(DxtRoundTrip, OneAndTwoColourBlocksAndTwoAlphas) {
    std::mt19937 rng(46);
    auto random565 = [&rng] {
        const int r = rng() % 32, g = rng() % 64, b = rng() % 32;
        return std::array<int, 3>{(r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2)};
    };
    auto luma = [](const std::array<int, 3>& c) { return 54 * c[0] + 106 * c[1] + 21 * c[2]; };
    int checked = 0;
    for (int trial = 0; trial < 200; ++trial) {
        const std::array<int, 3> c0 = random565();
        std::array<int, 3> c1 = random565();
        // Distinct lumas for the fast encoder, distinct Y for the
        // high-quality one: each then takes the two colours as endpoints.
        auto yOf = [](const std::array<int, 3>& c) { return 0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2]; };
        if (luma(c0) == luma(c1) || yOf(c0) == yOf(c1)) continue;
        const uint8_t a0 = uint8_t(rng()), a1 = uint8_t(rng());
        for (bool two : {false, true}) {
            std::vector<uint32_t> texels(16);
            for (int i = 0; i < 16; ++i) {
                const auto& c = two && (i * 7 % 3 == 0) ? c1 : c0;
                const uint8_t a = two && (i % 2 == 0) ? a1 : a0;
                texels[i] = Texel(uint8_t(c[0]), uint8_t(c[1]), uint8_t(c[2]), a);
            }
            const std::vector<uint8_t> image = Image(texels);
            for (bool nicest : {false, true})
                for (uint32_t format : {dxt::kRgbDxt1, dxt::kRgbaDxt5}) {
                    const Block b = Compress(nicest, format, image, 4, 4);
                    for (int i = 0; i < 16; ++i) {
                        const dxtref::Rgba got = dxtref::DecodeTexel(b.data(), format, i % 4, i / 4);
                        const uint32_t want = texels[i];
                        ASSERT_EQ(got[0], int(want & 0xFF))
                            << "trial " << trial << " nicest " << nicest << " texel " << i;
                        ASSERT_EQ(got[1], int((want >> 8) & 0xFF));
                        ASSERT_EQ(got[2], int((want >> 16) & 0xFF));
                        if (format == dxt::kRgbaDxt5) {
                            ASSERT_EQ(got[3], int(want >> 24));
                        }
                    }
                    ++checked;
                }
        }
    }
    EXPECT_GT(checked, 500);
}

TEST(DxtRoundTrip, EdgeBlocksRepeatTheirTexelsPeriodically) {
    // A 2 x 2 image fills its block by repetition: texel (3, 1) equals (1, 1).
    const std::vector<uint8_t> image =
        Image({Texel(255, 0, 0, 255), Texel(0, 0, 255, 255), Texel(0, 255, 0, 255), Texel(255, 255, 255, 255)});
    uint32_t colors[16];
    DxtEncoder::GatherBlock(image.data(), 2, 2, 0, 0, colors);
    EXPECT_EQ(colors[4 * 3 + 1], colors[4 * 1 + 1]);
    EXPECT_EQ(colors[4 * 1 + 1], 0xFFFFFFFFu);
    EXPECT_EQ(colors[4 * 2 + 3], colors[4 * 0 + 1]);
    EXPECT_EQ(colors[4 * 1 + 0], 0xFF0000FFu);  // packed A8R8G8B8 of blue
}

TEST(DxtRoundTrip, NicestOnTwoThreadsGivesTheSingleThreadBytes) {
    constexpr int kSide = 64;
    std::mt19937 rng(7);
    std::vector<uint8_t> image(kSide * kSide * 4);
    for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t((i / 4 % kSide) * 3 + rng() % 48);
    const Block single = Compress(true, dxt::kRgbaDxt5, image, kSide, kSide);
    Block a, b;
    std::thread ta([&] {
        for (int n = 0; n < 3; ++n) a = Compress(true, dxt::kRgbaDxt5, image, kSide, kSide);
    });
    std::thread tb([&] {
        for (int n = 0; n < 3; ++n) b = Compress(true, dxt::kRgbaDxt5, image, kSide, kSide);
    });
    ta.join();
    tb.join();
    EXPECT_EQ(a, single);
    EXPECT_EQ(b, single);
    // Without a current context the image entry takes the fast encoder.
    Block viaImage(single.size());
    DxtEncoder::CompressImage(kSide, kSide, dxt::kRgbaDxt5, image.data(), viaImage.data());
    EXPECT_EQ(viaImage, Compress(false, dxt::kRgbaDxt5, image, kSide, kSide));
}

// Noise compressed by both encoders stays close to the source; the
// high-quality one is not worse on average.
TEST(DxtRoundTrip, NoiseErrorIsBoundedAndNicestIsNotWorse) {
    constexpr int kSide = 32;
    std::mt19937 rng(11);
    std::vector<uint8_t> image(kSide * kSide * 4);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            uint8_t* p = &image[(y * kSide + x) * 4];
            p[0] = uint8_t(x * 8 + rng() % 16), p[1] = uint8_t(y * 8 + rng() % 16), p[2] = uint8_t(rng() % 32 + 100),
            p[3] = 255;
        }
    double err[2] = {};
    for (int nicest = 0; nicest < 2; ++nicest) {
        const Block b = Compress(nicest, dxt::kRgbDxt1, image, kSide, kSide);
        std::vector<uint8_t> out(image.size());
        DxtEncoder::DecodeImage(kSide, kSide, dxt::kRgbDxt1, b.data(), out.data());
        for (size_t i = 0; i < image.size(); ++i)
            if (i % 4 != 3) err[nicest] += (double(out[i]) - image[i]) * (double(out[i]) - image[i]);
        err[nicest] = std::sqrt(err[nicest] / (kSide * kSide * 3));
    }
    // A block spans 32 levels of red and green and 16 of noise: a colour
    // line holds it to well under that spread.
    EXPECT_LT(err[0], 24.0);
    EXPECT_LE(err[1], err[0] * 1.02) << "fast " << err[0] << ", nicest " << err[1];
}

// ---------------------------------------------------------------------------
// Sizes and regions.

TEST(DxtRegions, ImageSizesAndSubRegions) {
    EXPECT_EQ(DxtEncoder::ImageSize(5, 9, dxt::kRgbDxt1), 2u * 3u * 8u);
    EXPECT_EQ(DxtEncoder::ImageSize(16320, 16320, dxt::kRgbaDxt5), 4080ull * 4080ull * 16ull);
    EXPECT_EQ(DxtEncoder::ImageSize(4, 4, 0x1908), 0u);
    EXPECT_EQ(DxtEncoder::ImageSize(0, 4, dxt::kRgbDxt1), 0u);
    struct Case {
        int x, y, w, h, levelW, levelH;
        bool ok;
    };
    const Case cases[] = {
        {0, 0, 8, 8, 16, 16, true},  {0, 0, 2, 4, 2, 4, true},     // width 2 at the level's edge
        {0, 0, 3, 4, 16, 16, false}, {0, 0, 6, 4, 16, 16, false},  // 3 and 6 stop inside the level
        {2, 0, 4, 4, 16, 16, false}, {0, -4, 4, 4, 16, 16, false},
        {0, 0, 2, 2, 8, 8, false},  // a 2 x 2 region inside the level would rewrite texels it does not cover
        {4, 4, 2, 2, 6, 6, true},    {0, 0, 6, 6, 6, 6, true},  // partial blocks at the right and bottom edges
        {0, 0, 0, 4, 16, 16, false}, {12, 12, 4, 4, 16, 16, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DxtEncoder::CheckSubRegion(c.x, c.y, c.w, c.h, c.levelW, c.levelH), c.ok)
            << c.x << "," << c.y << " " << c.w << "x" << c.h << " of " << c.levelW << "x" << c.levelH;
}

}  // namespace
