// Colour lookup tables: the layout each scan-out format needs, the ramp
// conversions, and what the simulated tables hold afterwards.
#include <cmath>
#include <vector>

#include "Linux/lib/Disp/DispGamma.h"
#include "Linux/lib/Disp/DispScratch.h"
#include "tests/displib/BoardFixture.h"

namespace {

class Gamma : public BoardFixture {
protected:
    // A fatal failure in SetUp keeps the test body from running, so every test here works on a
    // board that came up without error.
    void SetUp() override { ASSERT_EQ(BringUp(), 0u); }
    const tb::SimDisplayPipe::Lut& Lut(unsigned crtc) { return dev_.pipe.lut[crtc]; }
    bool Bypassed(unsigned crtc) {
        // The control registers do not follow the CRTC number in even steps: CRTC 1 is at 0x1A00
        // and CRTC 2 below it at 0x1980. Hence a table, valid for crtc 0 to 3.
        static constexpr MUINT32 kControl[4] = {0x1800, 0x1A00, 0x1980, 0x1B80};
        return (board_.Registers().Peek(kControl[crtc]) & DISP_LUT_BYPASS) != 0;
    }
};

DispGammaRamp1024 Identity1024() {
    DispGammaRamp1024 r;
    r.uiSize = DISP_GAMMA_RAMP_1024;
    for (unsigned c = 0; c < 3; ++c)
        for (unsigned k = 0; k < 1024; ++k) r.ausChannel[c][k] = MUINT16(k * 64 + 17);
    // The extra 17 stays within the low six bits that the table drops, so the ramp must still
    // count as an identity. The largest value, 1023 x 64 + 17 = 65489, fits in 16 bits.
    return r;
}

DispGammaRamp256 Ramp256(MUINT16 (*f)(unsigned)) {
    DispGammaRamp256 r;
    // LL_LoadGammaRamp is handed both ramp types; this one carries 0 in uiSize, the longer one
    // DISP_GAMMA_RAMP_1024.
    r.uiSize = 0;
    for (unsigned c = 0; c < 3; ++c)
        for (unsigned k = 0; k < 256; ++k) r.ausChannel[c][k] = f(k);
    return r;
}

TEST_F(Gamma, IndexEncoding) {
    struct Row {
        MUINT32 i, depth, index;
    };
    // The entry's bits are repeated to fill ten bits, then folded. For {16, 5}: 10000 10000 is
    // 528, 528 >> 2 is 132, and ((528 >> 8) ^ 528) & 3 is 2, placed at bit 8: 512 + 132 = 644.
    // Full scale lands on 0xFF at depths 4, 5 and 6, while depth 10 uses the entry as it is.
    const Row rows[] = {{31, 5, 0xFF},
                        {63, 6, 0xFF},
                        {0, 5, 0},
                        {15, 4, 0xFF},
                        {16, 5, 644},
                        {700, 10, 700},
                        {1, 6, ((1u << 4) >> 2) | ((((1u << 4) >> 8) ^ (1u << 4)) & 3) << 8}};
    for (const Row& r : rows) EXPECT_EQ(LL_EncodeLutIndex(&ctx_, r.i, r.depth), r.index) << r.i << "/" << r.depth;
    EXPECT_EQ(Status(), 0u);
    EXPECT_EQ(LL_EncodeLutIndex(&ctx_, 32, 5), 0u) << "beyond the depth";
    EXPECT_EQ(Status(), MUINT32(DISP_ERR_BAD_ARGUMENT));
    // The status has to be cleared, or the old error would satisfy the next check. An unsupported
    // depth returns the entry unchanged, unlike an entry beyond the depth, which gives 0.
    LL_ClearStatus(&ctx_);
    EXPECT_EQ(LL_EncodeLutIndex(&ctx_, 3, 2), 3u);
    EXPECT_EQ(Status(), MUINT32(DISP_ERR_BAD_ARGUMENT));
}

TEST_F(Gamma, AnIdentityRampOfAThirtyTwoBitFormat) {
    const DispGammaRamp1024 r = Identity1024();
    LL_LoadGammaRamp(&ctx_, &r, 1, 102);
    for (unsigned i = 0; i < 256; ++i) {
        ASSERT_EQ(Lut(1).r[i], (i * 257) & 0xFFC0) << i;
        ASSERT_EQ(Lut(1).g[i], (i * 257) & 0xFFC0) << i;
        ASSERT_EQ(Lut(1).b[i], (i * 257) & 0xFFC0) << i;
    }
    // Three channels of 256 entries. The exact count also requires that nothing wrote to this
    // table during bring-up.
    EXPECT_EQ(Lut(1).writes, 3u * 256);
    EXPECT_FALSE(Bypassed(1));
}

TEST_F(Gamma, FiveSixFiveUsesThirtyTwoSixtyFourThirtyTwoEntries) {
    const DispGammaRamp256 r = Ramp256([](unsigned k) { return MUINT16(k * 257); });
    LL_LoadGammaRamp(&ctx_, &r, 0, 78);
    EXPECT_EQ(Lut(0).writes, 32u + 64u + 32u);
    // A channel with fewer entries picks from the ramp in even steps, 8 for red and blue, 4 for
    // green. Red entry 31 takes ramp entry 248, so the top of the table is not full scale, unlike
    // the identity below.
    EXPECT_EQ(Lut(0).r[0xFF], (31u * 8 * 257) & 0xFFC0) << "red entry 31 at encode(31, 5)";
    EXPECT_EQ(Lut(0).g[0xFF], (63u * 4 * 257) & 0xFFC0) << "green entry 63 at encode(63, 6)";
    EXPECT_EQ(Lut(0).b[LL_EncodeLutIndex(&ctx_, 10, 5)], (80u * 257) & 0xFFC0);
    // Its identity: 32 steps, the last one full scale.
    LL_LoadIdentityGamma(&ctx_, 3, 78);
    EXPECT_EQ(Lut(3).r[0xFF], 0xFFC0);
    EXPECT_EQ(Lut(3).r[LL_EncodeLutIndex(&ctx_, 1, 5)], 32u << 6);
}

TEST_F(Gamma, TenBitFormats) {
    // Format 104 has no identity of its own: the table is bypassed.
    const unsigned before = Lut(2).writes;
    LL_LoadIdentityGamma(&ctx_, 2, 104);
    EXPECT_EQ(Lut(2).writes, before);
    EXPECT_TRUE(Bypassed(2));
    // A ramp is written as 1024 entries and clears the bypass.
    const DispGammaRamp256 r = Ramp256([](unsigned k) { return MUINT16(65535 - k * 257); });
    LL_LoadGammaRamp(&ctx_, &r, 2, 104);
    EXPECT_FALSE(Bypassed(2));
    EXPECT_EQ(Lut(2).writes, before + 3u * 1024);
    EXPECT_EQ(Lut(2).r[0], 0xFFC0);
    EXPECT_EQ(Lut(2).r[1023], 0u);
    // Format 106 has an identity: k << 6 at address k.
    LL_LoadIdentityGamma(&ctx_, 0, 106);
    EXPECT_EQ(Lut(0).g[513], 513u << 6);
    EXPECT_EQ(Lut(0).g[1023], 0xFFC0);
    // Format 80 takes no ramp.
    const unsigned w = Lut(0).writes;
    LL_LoadGammaRamp(&ctx_, &r, 0, 80);
    EXPECT_EQ(Lut(0).writes, w);
}

TEST_F(Gamma, TheSegmentedLayout) {
    struct Row {
        MUINT32 address, entry;
    };
    // The address range is cut into segments of different slope. Addresses 0 and 15 share entry 0,
    // but from 300 to 330 the entry climbs from 216 to 296. Some stretches are flat: 448 and 511
    // both give 1023, 512 and 895 both give 0.
    const Row rows[] = {{0, 0},      {15, 0},     {16, 1},   {40, 3},    {60, 7},    {70, 9},
                        {100, 18},   {130, 33},   {200, 72}, {300, 216}, {330, 296}, {400, 0},
                        {448, 1023}, {511, 1023}, {512, 0},  {895, 0},   {896, 512}, {1023, 1020}};
    for (const Row& r : rows) EXPECT_EQ(LL_SegmentSource(r.address), r.entry) << r.address;
    // Format 60's identity goes through it.
    LL_LoadIdentityGamma(&ctx_, 1, 60);
    EXPECT_EQ(Lut(1).r[448], 0xFFC0);
    EXPECT_EQ(Lut(1).r[600], 0u);
    EXPECT_EQ(Lut(1).r[900], 528u << 6);  // 512 + 4 x (900 & 127)
}

TEST_F(Gamma, RampConversions) {
    MUINT16 in1024[1024], out256[256];
    for (unsigned k = 0; k < 1024; ++k) in1024[k] = MUINT16(k * 64);
    LL_Resample1024To256(in1024, out256);
    // This is more than interpolation: a straight line would give about 32864 for entry 128, but
    // 128 x 257 = 32896 is required, and entry 255 must reach 65535 although the last input is
    // 65472.
    for (unsigned i = 0; i < 256; ++i) ASSERT_EQ(out256[i], i * 257) << "an identity gives i x 257";
    // A curve: each entry the straight-line value between its neighbours.
    for (unsigned k = 0; k < 1024; ++k) in1024[k] = MUINT16(std::lround(65535.0 * std::pow(k / 1023.0, 2.2)));
    LL_Resample1024To256(in1024, out256);
    // Entry 100 lies at 100 x 1023 / 255 = 401.18, between inputs 401 and 402. The loop stops
    // before entry 255, which falls exactly on input 1023 and has no right neighbour.
    for (unsigned i = 0; i < 255; ++i) {
        const double p = i * 1023.0 / 255.0, j = std::floor(p);
        const double want = in1024[unsigned(j)] + (in1024[unsigned(j) + 1] - in1024[unsigned(j)]) * (p - j);
        ASSERT_NEAR(out256[i], want, 1.0) << i;
    }
    EXPECT_EQ(out256[255], in1024[1023]);

    MUINT16 in256[256], out1024[1024];
    for (unsigned k = 0; k < 256; ++k) in256[k] = MUINT16(k * 257);
    LL_Expand256To1024(in256, out1024);
    // The identity is exact in this direction too: the last entry is 1023 << 6 = 65472, not the
    // input's 65535. Other curves keep their last value, as checked at the end.
    for (unsigned k = 0; k < 1024; ++k) ASSERT_EQ(out1024[k], k << 6);
    for (unsigned k = 0; k < 256; ++k) in256[k] = MUINT16(std::lround(65535.0 * std::pow(k / 255.0, 0.45)));
    LL_Expand256To1024(in256, out1024);
    for (unsigned n = 0; n < 1023; ++n) {
        const double p = n * 255.0 / 1023.0, j = std::floor(p);
        const double want = in256[unsigned(j)] + (in256[unsigned(j) + 1] - in256[unsigned(j)]) * (p - j);
        ASSERT_NEAR(out1024[n], want, 1.5) << n;
    }
    EXPECT_EQ(out1024[1023], in256[255]);
}

TEST_F(Gamma, DecreasingRampsStayInRange) {
    MUINT16 in1024[1024], out256[256];
    // Falling ramps make the difference between neighbours negative. If it wrapped around as an
    // unsigned number, an entry would jump up and break the order checked below.
    for (unsigned k = 0; k < 1024; ++k) in1024[k] = MUINT16(65535 - k * 64);
    LL_Resample1024To256(in1024, out256);
    for (unsigned i = 1; i < 256; ++i) ASSERT_LE(out256[i], out256[i - 1]) << i;
    EXPECT_EQ(out256[0], 65535);
    MUINT16 in256[256], out1024[1024];
    // The drop from 65281 at entry 127 to 0 at entry 128 is a difference too large for a signed
    // 16-bit number.
    for (unsigned k = 0; k < 256; ++k) in256[k] = MUINT16(k < 128 ? 65535 - k * 2 : 0);
    LL_Expand256To1024(in256, out1024);
    for (unsigned n = 1; n < 1024; ++n) ASSERT_LE(out1024[n], out1024[n - 1]) << n;
    EXPECT_EQ(out1024[1023], 0);
}

TEST_F(Gamma, BypassAndFailures) {
    LL_SetLutBypass(&ctx_, 4, 1);
    EXPECT_EQ(Status(), MUINT32(DISP_ERR_BAD_ARGUMENT));
    LL_ClearStatus(&ctx_);
    LL_LoadIdentityGamma(&ctx_, DISP_LUT_ALL_CRTCS, 48);
    for (unsigned c = 0; c < 4; ++c) EXPECT_TRUE(Bypassed(c)) << c;
    // With an error pending nothing is written.
    LL_SetError(&ctx_, "", "", 0, DISP_ERR_BAD_ARGUMENT);
    // This count serves both failure cases below, as neither may add a write.
    const unsigned w = Lut(0).writes;
    LL_LoadIdentityGamma(&ctx_, 0, 102);
    EXPECT_EQ(Lut(0).writes, w);
    EXPECT_TRUE(Bypassed(0));
    // Without scratch memory nothing is loaded.
    LL_ClearStatus(&ctx_);
    // The block is held on purpose, so the loader cannot get the scratch space it needs for its
    // ramp.
    ASSERT_NE(LL_ScratchAlloc(&ctx_, 8000), nullptr);
    LL_LoadIdentityGamma(&ctx_, 0, 102);
    EXPECT_EQ(Lut(0).writes, w);
    // Depths without an identity ramp.
    LL_ClearStatus(&ctx_);
    MUINT16 ch[1024];
    LL_IdentityChannel(&ctx_, ch, 7);
    EXPECT_EQ(Status(), MUINT32(DISP_ERR_BAD_ARGUMENT));
    LL_ClearStatus(&ctx_);
    LL_IdentityChannel(&ctx_, ch, 5);
    EXPECT_EQ(ch[1], 32u << 6);
    // The last step is raised to full scale: 31 x 32 << 6 would be only 63488.
    EXPECT_EQ(ch[31], 0xFFC0);
}

}  // namespace
