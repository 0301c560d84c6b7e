/*
 * Checks the fixed-point conversions, the degree conversion and the 32-bit bit helpers for exact
 * results. The conversion and bit tables hold hand-worked words, run through one loop with EXPECT,
 * so a failing row does not hide the rows after it. The round-trip test feeds the output of one
 * conversion into the other, and the random test recomputes the bit helpers with the standard
 * library or a plain loop. Those two use ASSERT and stop at the first mismatch, since one wrong
 * word would otherwise print thousands of lines.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>

#include "core/runtime/FixedPoint.h"

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(FixedPoint, FloatToFixed) {
    struct Row {
        float x;
        MUINT8 i;
        MUINT32 f;
        MBOOL twos;
        MUINT32 want;
    };
    const Row rows[] = {
        {0.5f, 3, 9, MFALSE, 0x100},
        {-1.25f, 3, 9, MFALSE, 0x1280},  // sign bit 12, integer 1, fraction 128
        {9.75f, 3, 9, MFALSE, 0x380},    // integer 9 wraps to 1 in three bits
        {-0.5f, 1, 12, MTRUE, 0x1800},
        {1.0e-12f, 3, 9, MFALSE, 0},    // below the last fraction bit
        {-0.0f, 3, 9, MFALSE, 0x1000},  // the IEEE sign bit counts
        {-0.0f, 3, 9, MTRUE, 0},
        {0.99999994f, 0, 12, MFALSE, 0xFFF},  // truncated, never rounded up
        {-0.99999994f, 1, 12, MTRUE, 0x1001},
        {-1.0f, 1, 12, MTRUE, 0x1000},
        {1.5f, 13, 9, MTRUE, 0x300},
        {-1.5f, 13, 9, MTRUE, 0x3FFD00},  // 22-bit two's complement
        {3.0f, 0, 0, MFALSE, 0},
        {7.9f, 31, 0, MFALSE, 7},
        {1.0e10f, 31, 0, MFALSE, 0x540BE400},  // 10^10 mod 2^31
        {-1.0e10f, 31, 0, MFALSE, 0xD40BE400},
        {3.0e38f, 8, 4, MFALSE, 0},    // a multiple of 2^104: wraps to 0
        {1.0e-45f, 0, 23, MFALSE, 0},  // smallest subnormal
        {kInf, 3, 9, MFALSE, 0},       // like the largest floats
        {-kInf, 3, 9, MFALSE, 0x1000},
        {std::nanf(""), 3, 9, MTRUE, 0},
    };
    // The integer width is printed through int because a one-byte unsigned type would be streamed
    // as a character.
    for (const Row& r : rows)
        EXPECT_EQ(FloatToFixed(r.x, r.i, r.f, r.twos), r.want)
            << r.x << " (" << int(r.i) << "," << r.f << "," << r.twos << ")";
}

// Unlike FloatToFixed, the integer part is not cut to i bits. 9.75 in 3.9 is 9.75 * 512 = 4992 =
// 0x1380, which reaches into bit 12, the place of the sign. A negative two's-complement value is
// 2^(i + f) minus the magnitude: -0.5 in 3.9 gives 0x1000 - 0x100 = 0xF00.
TEST(FixedPoint, DoubleToFixed64) {
    struct Row {
        double x;
        MUINT8 i;
        MUINT32 f;
        MBOOL twos;
        MUINT64 want;
    };
    const Row rows[] = {
        {-0.5, 3, 9, MFALSE, 0x1100},
        {-0.5, 3, 9, MTRUE, 0xF00},
        {-0.0, 3, 9, MFALSE, 0},                                       // -0.0 is positive here
        {9.75, 3, 9, MFALSE, 0x1380},                                  // no wrap of the integer part
        {0.1, 0, 20, MFALSE, 104857},                                  // floor(0.1 * 2^20)
        {0.1, 0, 52, MFALSE, 0x1999999999999},                         // 0.1's own bits, truncated
        {9223372036854777856.0, 0, 0, MFALSE, 0x8000000000000800ull},  // 2^63 + 2048
        {-1.0, 31, 32, MTRUE, 0x7FFFFFFF00000000ull},
        {-1.0, 31, 32, MFALSE, 0x8000000100000000ull},
        {std::numeric_limits<double>::denorm_min(), 1, 62, MFALSE, 0},
        {-std::numeric_limits<double>::infinity(), 3, 9, MFALSE, 0x1000},
    };
    for (const Row& r : rows)
        EXPECT_EQ(DoubleToFixed64(r.x, r.i, r.f, r.twos), r.want) << r.x << " (" << int(r.i) << "," << r.f << ")";
}

// With twos true, bit i + f - 1 is the sign and bits above it do not change the result. 0x1800 in
// 1.12 reads as 6144 - 8192 = -2048, and -2048 / 4096 = -0.5. In the last row the expected
// expression itself rounds: a float cannot hold 1073741823, so the quotient becomes 1 and the
// value wanted is 2.
TEST(FixedPoint, FixedToFloat) {
    struct Row {
        MUINT32 w;
        MUINT8 i;
        MUINT32 f;
        MBOOL twos;
        float want;
    };
    const Row rows[] = {
        {0x1800, 1, 12, MTRUE, -0.5f},
        {0x1000, 1, 12, MTRUE, -1.0f},
        {0x100, 3, 9, MFALSE, 0.5f},
        {0xFFFFFF00u, 3, 9, MTRUE, -0.5f},  // sign-extended word
        {0x0FFF, 1, 12, MTRUE, 4095.0f / 4096.0f},
        {0x1001, 1, 12, MTRUE, -4095.0f / 4096.0f},
        {0x1FFF, 1, 12, MTRUE, -1.0f / 4096.0f},
        {0x1280, 3, 9, MFALSE, 9.25f},       // sign-magnitude is not decoded: bit 12 is integer
        {0xFFFFFFFFu, 31, 1, MTRUE, -0.5f},  // 32-bit word, top bit the sign
        {0x80000000u, 32, 0, MFALSE, -2147483648.0f},
        {0x12345678u, 0, 0, MFALSE, 305419896.0f},
        {0x7FFFFFFFu, 1, 30, MFALSE, 1.0f + 1073741823.0f / 1073741824.0f},
    };
    // The stream is set back to decimal after the word, otherwise the fraction width would print
    // in hex.
    for (const Row& r : rows)
        EXPECT_EQ(FixedToFloat(r.w, r.i, r.f, r.twos), r.want)
            << std::hex << r.w << std::dec << " (" << int(r.i) << "," << r.f << ")";
}

// Every 13-bit two's-complement word with 12 fraction bits and every
// non-negative 3.9 sign-magnitude word survives float and back.
TEST(FixedPoint, RoundTripsExactly) {
    // 0x2000 is 2^(1 + 12), so the loop meets the negative words from 0x1000 up as well. Thirteen
    // bits fit the 24-bit significand of a float, so nothing can be lost on the way.
    for (MUINT32 w = 0; w < 0x2000; ++w) {
        ASSERT_EQ(FloatToFixed(FixedToFloat(w, 1, 12, MTRUE), 1, 12, MTRUE), w) << w;
        // Widening a float to double is exact, so both conversions see the same value and must
        // give the same word.
        const MUINT64 w64 = DoubleToFixed64(static_cast<double>(FixedToFloat(w, 1, 12, MTRUE)), 1, 12, MTRUE);
        ASSERT_EQ(w64, w) << w;
    }
    // Stops below bit 12 because FixedToFloat reads that bit as part of the integer when twos is
    // false, so a word with the sign set would not come back as a negative value.
    for (MUINT32 w = 0; w < 0x1000; ++w) ASSERT_EQ(FloatToFixed(FixedToFloat(w, 3, 9, MFALSE), 3, 9, MFALSE), w) << w;
}

TEST(FixedPoint, DegreesToRadians) {
    const float pi = 3.1415927f;
    // The expected values below are built from this constant, so the test ends here if it is not
    // the float nearest to pi.
    ASSERT_EQ(pi, static_cast<float>(M_PI));
    struct Row {
        float deg;
        float want;
    };
    const Row rows[] = {
        {180.0f, pi}, {90.0f, (pi * 90.0f) / 180.0f}, {-45.0f, (pi * -45.0f) / 180.0f}, {1.0f, pi / 180.0f},
        {0.0f, 0.0f},
    };
    for (const Row& r : rows) EXPECT_EQ(DegreesToRadians(r.deg), r.want) << r.deg;
    // Multiplied first, then divided: not the same as one precomputed factor.
    EXPECT_EQ(DegreesToRadians(30.0f), (pi * 30.0f) / 180.0f);
}

// The index n counts from zero at the low end. 0x16 is binary 10110 with bits 1, 2 and 4 set, so
// index 2 gives 0x10 and index 3 finds nothing and gives 0. NextPowerOfTwoAbove is strictly above
// its argument: 4 gives 8, and from 0x80000000 on the answer no longer fits and is 0.
TEST(Bits, SingleBitsAndCounts) {
    struct Row {
        const char* what;
        MUINT32 got, want;
    };
    const Row rows[] = {
        {"NthLowestSetBit(0, 0x16)", NthLowestSetBit(0, 0x16), 0x2},
        {"NthLowestSetBit(1, 0x16)", NthLowestSetBit(1, 0x16), 0x4},
        {"NthLowestSetBit(2, 0x16)", NthLowestSetBit(2, 0x16), 0x10},
        {"NthLowestSetBit(3, 0x16)", NthLowestSetBit(3, 0x16), 0},
        {"NthLowestSetBit(0, 0)", NthLowestSetBit(0, 0), 0},
        {"NthLowestSetBit(31, ~0)", NthLowestSetBit(31, 0xFFFFFFFFu), 0x80000000u},
        {"NthLowestSetBit(~0, ~0)", NthLowestSetBit(0xFFFFFFFFu, 0xFFFFFFFFu), 0},
        {"NthLowestClearBit(1, 0x5)", NthLowestClearBit(1, 0x5), 0x8},
        {"NthLowestClearBit(0, 0x5)", NthLowestClearBit(0, 0x5), 0x2},
        {"NthLowestClearBit(0, ~0)", NthLowestClearBit(0, 0xFFFFFFFFu), 0},
        {"NthLowestClearBit(31, 0)", NthLowestClearBit(31, 0), 0x80000000u},
        {"NthLowestClearBit(32, 0)", NthLowestClearBit(32, 0), 0},
        {"NthLowestClearBit(~0, 0)", NthLowestClearBit(0xFFFFFFFFu, 0), 0},  // returns at once
        {"HighestSetBit(0xF0)", HighestSetBit(0xF0), 0x80},
        {"HighestSetBit(0)", HighestSetBit(0), 0},
        {"HighestSetBit(~0)", HighestSetBit(0xFFFFFFFFu), 0x80000000u},
        {"PopCount(~0)", PopCount(0xFFFFFFFFu), 32},
        {"PopCount(0)", PopCount(0), 0},
        {"PopCount(0x80000001)", PopCount(0x80000001u), 2},
        {"FloorLog2(0)", static_cast<MUINT32>(FloorLog2(0)), 0xFFFFFFFFu},
        {"FloorLog2(1)", static_cast<MUINT32>(FloorLog2(1)), 0},
        {"FloorLog2(5)", static_cast<MUINT32>(FloorLog2(5)), 2},
        {"FloorLog2(~0)", static_cast<MUINT32>(FloorLog2(0xFFFFFFFFu)), 31},
        {"CeilLog2(0)", static_cast<MUINT32>(CeilLog2(0)), 0xFFFFFFFFu},
        {"CeilLog2(1)", static_cast<MUINT32>(CeilLog2(1)), 0},
        {"CeilLog2(4)", static_cast<MUINT32>(CeilLog2(4)), 2},
        {"CeilLog2(5)", static_cast<MUINT32>(CeilLog2(5)), 3},
        {"CeilLog2(0x80000001)", static_cast<MUINT32>(CeilLog2(0x80000001u)), 32},
        {"NextPowerOfTwoAbove(0)", NextPowerOfTwoAbove(0), 1},
        {"NextPowerOfTwoAbove(4)", NextPowerOfTwoAbove(4), 8},
        {"NextPowerOfTwoAbove(5)", NextPowerOfTwoAbove(5), 8},
        {"NextPowerOfTwoAbove(0x7FFFFFFF)", NextPowerOfTwoAbove(0x7FFFFFFFu), 0x80000000u},
        {"NextPowerOfTwoAbove(0x80000000)", NextPowerOfTwoAbove(0x80000000u), 0},
    };
    for (const Row& r : rows) EXPECT_EQ(r.got, r.want) << r.what;
    // The table holds unsigned values, where -1 appears as 0xFFFFFFFF; these two lines check the
    // signed result itself.
    EXPECT_EQ(FloorLog2(0), -1);
    EXPECT_EQ(CeilLog2(0), -1);
}

TEST(Bits, AgreeWithTheStandardLibraryOnRandomWords) {
    // A fixed seed gives the same words on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    for (int n = 0; n < 20000; ++n) {
        // The shift varies the length of the words. Without it nearly all would have their highest
        // bit close to bit 31, and small values would hardly be met.
        const MUINT32 x = rng() >> (n % 32);
        ASSERT_EQ(PopCount(x), static_cast<MUINT32>(std::popcount(x))) << x;
        ASSERT_EQ(FloorLog2(x), std::bit_width(x) - 1) << x;
        ASSERT_EQ(HighestSetBit(x), x ? std::bit_floor(x) : 0u) << x;
        // Zero is left out here and has its own table row. From 0x80000000 up, std::bit_ceil would
        // need 2^32, which the type cannot hold, and the call would be undefined.
        if (x != 0 && x < 0x80000000u) {
            ASSERT_EQ(NextPowerOfTwoAbove(x), std::bit_ceil(x + 1)) << x;
        }
        const MUINT32 k = static_cast<MUINT32>(rng() % 8);
        // The k-th set bit: clear the k lowest set bits, then isolate.
        MUINT32 y = x;
        // y & (y - 1) drops the lowest set bit: 0x16 becomes 0x14, then 0x10. If the word has k or
        // fewer set bits, y ends at 0.
        for (MUINT32 j = 0; j < k && y != 0; ++j) y &= y - 1;
        // y & -y keeps the lowest set bit, so 0x14 gives 0x4. For y = 0 it gives 0, the same
        // answer as an index past the last set bit.
        ASSERT_EQ(NthLowestSetBit(k, x), y & (0u - y)) << x << " " << k;
        // The clear bits of x are the set bits of its complement, so the same loop serves as the
        // reference.
        MUINT32 z = ~x;
        for (MUINT32 j = 0; j < k && z != 0; ++j) z &= z - 1;
        ASSERT_EQ(NthLowestClearBit(k, x), z & (0u - z)) << x << " " << k;
    }
}

}  // namespace
