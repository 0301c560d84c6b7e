// Half-float conversions against IEEE 754 binary16: the conversion to half
// equals the processor's F16C conversion under round-toward-zero (which also
// saturates at 65504) on every non-NaN float, and the conversion back is
// exact for all 65,536 halves.
#include <gtest/gtest.h>
#include <immintrin.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Common/ICD/GL/Pixel/HalfFloat.h"
#include "Gl2Oracle.h"
#include "tests/CpuFeatures.h"

namespace {

// Copies the bits instead of converting the number, so infinities, signed zeros and NaN patterns
// can be written as integers: 0x7F800000 gives +infinity.
float FromBits(uint32_t b) {
    float f;
    std::memcpy(&f, &b, 4);
    return f;
}
uint32_t ToBits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}
// Goes through the pointer form FloatToHalf, which the row table checks; the sweeps below call
// FloatBitsToHalf on raw bits instead.
uint16_t ToHalf(float f) {
    MUINT16 h;
    FloatToHalf(&h, &f);
    return h;
}

// The rounding mode is in the instruction's immediate, so the thread's current rounding mode has
// no effect. The target attribute enables F16C for this function alone; callers must check
// HaveF16c() first, as a processor without it faults here.
__attribute__((target("f16c"))) uint16_t F16cToward0(float f) {
    return static_cast<uint16_t>(_mm_extract_epi16(_mm_cvtps_ph(_mm_set_ss(f), _MM_FROUND_TO_ZERO), 0));
}
// Returns bits rather than a float so that NaNs, which never compare equal as floats, can be
// compared exactly.
__attribute__((target("f16c"))) uint32_t F16cToFloat(uint16_t h) {
    return ToBits(_mm_cvtss_f32(_mm_cvtph_ps(_mm_cvtsi32_si128(h))));
}
bool HaveF16c() { return CpuHasF16c(); }
// Exponent all ones with a nonzero mantissa; 0x7F800000 has a zero mantissa, so it is infinity and
// not a NaN.
bool IsNan(uint32_t b) { return (b & 0x7F800000u) == 0x7F800000u && (b & 0x7FFFFFu) != 0; }

struct HalfRow {
    uint32_t in;
    uint16_t out;
};

// The rows pin truncation: halves near 2051 are 2 apart, so it drops to 2050 (0x6801), and 65520
// stays at 65504 where rounding to nearest would give infinity. 1.0e-5 is 167.77 steps of 2^-24
// and gives 167 (0x00A7). NaN 0x7F800001 loses its only payload bit in the narrowing, yet must
// stay a NaN, hence 0x7C01.
TEST(HalfFloat, ToHalfRows) {
    const HalfRow rows[] = {
        {ToBits(1.0f), 0x3C00},     {ToBits(-2.0f), 0xC000},    {ToBits(-0.0f), 0x8000},
        {ToBits(65504.0f), 0x7BFF}, {ToBits(65520.0f), 0x7BFF}, {ToBits(1.0e30f), 0x7BFF},
        {ToBits(0.7f), 0x3999},     {ToBits(2051.0f), 0x6801},  {ToBits(std::ldexp(1.0f, -14)), 0x0400},
        {ToBits(1.0e-5f), 0x00A7},  {ToBits(6.0e-8f), 0x0001},  {ToBits(std::ldexp(1.0f, -25)), 0x0000},
        {ToBits(1.0e-8f), 0x0000},  {0x7F800000u, 0x7C00},      {0xFF800000u, 0xFC00},
        {0x7FC00000u, 0x7E00},      {0xFFC00000u, 0xFE00},      {0x7F800001u, 0x7C01},
        {ToBits(-1.0e30f), 0xFBFF}, {0x00000001u, 0x0000},      {0x80000001u, 0x8000},
    };
    for (const HalfRow& r : rows) EXPECT_EQ(ToHalf(FromBits(r.in)), r.out) << std::hex << r.in;
}

TEST(HalfFloat, FromHalfRows) {
    EXPECT_EQ(HalfToFloat(0x0001), ToBits(std::ldexp(1.0f, -24)));
    EXPECT_EQ(HalfToFloat(0x03FF), ToBits(std::ldexp(1023.0f, -24)));
    EXPECT_EQ(HalfToFloat(0x3C00), ToBits(1.0f));
    EXPECT_EQ(HalfToFloat(0x7BFF), ToBits(65504.0f));
    EXPECT_EQ(HalfToFloat(0x7C00), 0x7F800000u);
    EXPECT_EQ(HalfToFloat(0xFC00), 0xFF800000u);
    EXPECT_EQ(HalfToFloat(0x7E00), 0x7FC00000u);
    // The payload moves up by 13 bits, the difference between 23 and 10 mantissa bits, and the NaN
    // stays signalling.
    EXPECT_EQ(HalfToFloat(0x7C01), 0x7F800000u | (1u << 13));
    EXPECT_EQ(HalfToFloat(0x8000), 0x80000000u);
}

// Every half: its exact binary16 value, and back to the same half.
TEST(HalfFloat, AllHalvesExactAndRoundTrip) {
    const bool bF16c = HaveF16c();
    for (uint32_t h = 0; h < 65536; ++h) {
        const uint32_t b = HalfToFloat(static_cast<MUINT16>(h));
        const long double v = gl2::HalfValue(static_cast<uint16_t>(h));
        if (std::isnan(v)) {
            ASSERT_TRUE(IsNan(b)) << h;
            ASSERT_EQ(b >> 31, h >> 15);
        } else {
            ASSERT_EQ(static_cast<long double>(FromBits(b)), v) << h;
            // Needed beside the value check because -0.0 == 0.0: half 0x8000 would pass there even
            // with its sign lost.
            ASSERT_EQ(std::signbit(FromBits(b)), (h & 0x8000) != 0) << h;
        }
        ASSERT_EQ(FloatBitsToHalf(b), h) << h;
        // The processor agrees except that it quiets signalling NaNs.
        const bool bSignalling = (h & 0x7C00) == 0x7C00 && (h & 0x3FF) != 0 && (h & 0x200) == 0;
        if (bF16c && !bSignalling) {
            ASSERT_EQ(b, F16cToFloat(static_cast<uint16_t>(h))) << h;
        }
    }
}

// Floats sampled over every exponent (each exponent's first and last mantissas
// and a stride through the rest); every pattern when R7V_HALF_FULL_SWEEP is set.
TEST(HalfFloat, ToHalfEqualsRoundTowardZero) {
    if (!HaveF16c()) GTEST_SKIP() << "no F16C on this processor";
    const bool bFull = std::getenv("R7V_HALF_FULL_SWEEP") != nullptr;
    // An odd step makes the low mantissa bits differ from sample to sample; a step of 4096 would
    // leave the low 12 bits constant.
    const uint64_t uiStep = bFull ? 1 : 4093;
    uint64_t uiChecked = 0;
    auto check = [&](uint32_t b) {
        // NaNs pass uncompared and uncounted, since the processor quiets signalling ones.
        if (IsNan(b)) return true;
        ++uiChecked;
        return FloatBitsToHalf(b) == F16cToward0(FromBits(b));
    };
    // The counter has 64 bits because a 32-bit one would wrap to 0 and never pass the limit.
    for (uint64_t b = 0; b <= 0xFFFFFFFFull; b += uiStep) ASSERT_TRUE(check(static_cast<uint32_t>(b))) << std::hex << b;
    for (uint32_t e = 0; e < 256; ++e)
        for (uint32_t s = 0; s < 2; ++s)
            for (uint32_t m : {0u, 1u, 0x1FFFu, 0x2000u, 0x7FDFFFu, 0x7FE000u, 0x7FFFFFu}) {
                // The mantissas sit around the 13 bits a half drops: 0x1FFF is all dropped, 0x2000
                // is the lowest kept bit, 0x7FE000 is all ten kept bits. With e = 142 the last is
                // 65504, the largest finite half.
                const uint32_t b = (s << 31) | (e << 23) | m;
                ASSERT_TRUE(check(b)) << std::hex << b;
            }
    // Guards against a sweep that compares almost nothing: the stride alone gives 1,049,345
    // samples, of which about 4,100 are NaNs.
    EXPECT_GT(uiChecked, 1000000u);
}

// The four-lane forms equal the scalar ones: every half back to a float, and
// floats sampled as above (NaNs and their payloads included) to halves.
TEST(HalfFloat, FourLaneFormsEqualTheScalarForms) {
    for (uint32_t h = 0; h < 65536; h += 4) {
        uint32_t out[4];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), HalfToFloat4(_mm_setr_epi32(h, h + 1, h + 2, h + 3)));
        for (uint32_t k = 0; k < 4; ++k) ASSERT_EQ(out[k], HalfToFloat(static_cast<MUINT16>(h + k))) << h + k;
    }
    const bool bFull = std::getenv("R7V_HALF_FULL_SWEEP") != nullptr;
    std::vector<uint32_t> bits;
    for (uint64_t b = 0; b <= 0xFFFFFFFFull; b += bFull ? 1 : 4093) {
        bits.push_back(static_cast<uint32_t>(b));
        // Flushes a full batch, or a partial one at the last sample. The stride leaves 769 values
        // at the end, so three signalling NaNs pad them to a multiple of four.
        if (bits.size() == 4096 || b + (bFull ? 1 : 4093) > 0xFFFFFFFFull) {
            while (bits.size() % 4 != 0) bits.push_back(0x7F800001u);
            for (size_t i = 0; i < bits.size(); i += 4) {
                uint32_t out[4];
                const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&bits[i]));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out), FloatBitsToHalf4(in));
                // Compares the whole 32-bit lane, not only the low 16 bits that hold the half.
                for (uint32_t k = 0; k < 4; ++k)
                    ASSERT_EQ(out[k], FloatBitsToHalf(bits[i + k])) << std::hex << bits[i + k];
            }
            bits.clear();
        }
    }
    // NaNs stay in here, because the reference is the scalar form and not the processor; with e =
    // 255, 0x400000 is a quiet NaN and 0x3FF a signalling one whose payload lies wholly in the
    // dropped bits.
    for (uint32_t e = 0; e < 256; ++e)
        for (uint32_t s = 0; s < 2; ++s)
            for (uint32_t m : {0u, 1u, 0x1FFFu, 0x2000u, 0x3FFu, 0x400000u, 0x7FDFFFu, 0x7FE000u, 0x7FFFFFu}) {
                const uint32_t b = (s << 31) | (e << 23) | m;
                uint32_t out[4];
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                                 FloatBitsToHalf4(_mm_set1_epi32(static_cast<int>(b))));
                ASSERT_EQ(out[0], FloatBitsToHalf(b)) << std::hex << b;
            }
}

}  // namespace
