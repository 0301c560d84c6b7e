// CPU shader arithmetic: the flush-to-zero float helpers, the integer
// helpers and the conversions, against their definitions and against the
// processor's own arithmetic run with flush-to-zero and denormals-are-zero.
#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <math.h>
#include <string.h>

#include <random>

#include "shader/sw/ShaderMath.h"

namespace {

namespace FF = FlushedFloat;
namespace SI = ShaderInt;

// Copies the bits with memcpy, since reading a float through an integer pointer breaks the
// aliasing rules; B(1) gives 0x3F800000. Comparing bits rather than floats tells +0 from -0 and
// lets a NaN be matched.
uint32_t B(float f) {
    uint32_t u;
    memcpy(&u, &f, 4);
    return u;
}
constexpr uint32_t kNan = 0x7FC00000u;
// A value the compiler cannot see at compile time, so that a conversion is
// computed by the code under test and not folded.
uint32_t RunTime(uint32_t u) {
    volatile uint32_t v = u;
    return v;
}

// Expected values are bit patterns, so the sign of a zero counts. The dot4 row pins the order of
// the sum: 1e30 and -1e30 must cancel before 1 is added, because 1e30 + 1 rounds back to 1e30 and
// the total would end as 0.
TEST(ShaderMath, FloatEdgeCases) {
    struct Row {
        const char* name;
        uint32_t got, want;
    } rows[] = {
        {"add denormal + 0", FF::Add(1, 0), 0},
        {"add -denormal + -0", FF::Add(0x80000001u, 0x80000000u), 0x80000000u},
        {"max nan 2", FF::Max(kNan, B(2)), B(2)},
        {"max 2 nan", FF::Max(B(2), kNan), B(2)},
        {"min +0 -0", FF::Min(0, 0x80000000u), 0x80000000u},
        {"max -0 +0", FF::Max(0x80000000u, 0), 0},
        {"max +0 -0", FF::Max(0, 0x80000000u), 0},
        {"min -0 +0", FF::Min(0x80000000u, 0), 0x80000000u},
        {"saturate nan", FF::Saturate(kNan), 0},
        {"saturate -0", FF::Saturate(0x80000000u), 0},
        {"round 2.5", FF::RoundNearestEven(B(2.5f)), B(2)},
        {"round 3.5", FF::RoundNearestEven(B(3.5f)), B(4)},
        {"round -2.5", FF::RoundNearestEven(B(-2.5f)), B(-2)},
        {"round -0.4", FF::RoundNearestEven(B(-0.4f)), 0x80000000u},
        // Exponent 22: the last binade with a fraction (halves only).
        {"round 4194304.5", FF::RoundNearestEven(B(4194304.5f)), B(4194304.0f)},
        {"round 4194305.5", FF::RoundNearestEven(B(4194305.5f)), B(4194306.0f)},
        {"round -4194304.5", FF::RoundNearestEven(B(-4194304.5f)), B(-4194304.0f)},
        {"round 8388608", FF::RoundNearestEven(B(8388608.0f)), B(8388608.0f)},
        {"frac -0.25", FF::Frac(B(-0.25f)), B(0.75f)},
        {"frac toward zero -0.25", FF::FracTowardZero(B(-0.25f)), B(-0.25f)},
        {"log2 8", FF::Log2(B(8)), B(logf(8.0f) * 1.44269502f)},
        {"floor -denormal", FF::Floor(0x80000001u), 0x80000000u},
        {"ceil +denormal", FF::Ceil(1), 0},
        {"rsq 0", FF::Rsq(0), 0x7F800000u},
        {"sqrt -1 is nan", FF::IsNan(FF::Sqrt(B(-1))) ? 1u : 0u, 1},
        {"sign of nan", FF::SignOfNegative(kNan), B(1)},
        {"sign of -3", FF::SignOfNegative(B(-3)), B(-1)},
        {"sanitize +inf", FF::Sanitize(0x7F800000u), 0x4EFF0000u},
        {"sanitize -inf", FF::Sanitize(0xFF800000u), 0x4F7F8000u},
        {"sanitize nan", FF::Sanitize(kNan), 0},
        {"nan compare", FF::Equal(kNan, kNan) | FF::Less(kNan, 0) | FF::GreaterEqual(kNan, 0), 0},
        {"nan not equal", FF::NotEqual(kNan, 0), 0xFFFFFFFFu},
        {"zeros equal", FF::Equal(0, 0x80000000u), 0xFFFFFFFFu},
        {"dot4 order", FF::Dot4(B(1e30f), B(-1e30f), B(1), B(0), B(1), B(1), B(1), B(1)), B(1)},
    };
    // EXPECT does not stop the test, so one run reports every wrong row by name.
    for (const Row& r : rows) EXPECT_EQ(r.got, r.want) << r.name;
}

// The rows sit where rounding, clamping or masking decides the result. 0.5 * 255 = 127.5 must give
// 128, -0.3 * 127 = -38.1 gives -38, and shift counts keep only their low five bits, so 33 acts as
// 1 and 36 as 4. 4294967040 is 2^32 - 256, the largest float below 2^32, and so the last one that
// converts without clamping.
TEST(ShaderMath, Conversions) {
    struct Row {
        const char* name;
        uint32_t got, want;
    } rows[] = {
        {"unorm 0.5/8", FF::ToUnorm(B(0.5f), 8), 128},
        {"unorm 1.5/8", FF::ToUnorm(B(1.5f), 8), 255},
        {"unorm nan/8", FF::ToUnorm(kNan, 8), 0},
        {"unorm -1/16", FF::ToUnorm(B(-1), 16), 0},
        {"unorm 1/1", FF::ToUnorm(B(1), 1), 1},
        {"snorm -1/8", FF::ToSnorm(B(-1), 8), static_cast<uint32_t>(-127)},
        {"snorm -0.3/8", FF::ToSnorm(B(-0.3f), 8), static_cast<uint32_t>(-38)},
        {"snorm 2/16", FF::ToSnorm(B(2), 16), 32767},
        {"from snorm -128/8", FF::FromSnorm(static_cast<uint32_t>(-128), 8), B(-1)},
        {"from unorm 255/8", FF::FromUnorm(255, 8), B(1)},
        {"to int 3e9", FF::ToInt(B(3.0e9f)), 0x7FFFFFFFu},
        {"to int nan", FF::ToInt(kNan), 0x80000000u},
        {"to int -2.7", FF::ToInt(B(-2.7f)), static_cast<uint32_t>(-2)},
        {"to uint -5", FF::ToUint(B(-5)), 0},
        {"to uint 5e9", FF::ToUint(B(5e9f)), 0xFFFFFFFFu},
        {"to uint 2^32", FF::ToUint(RunTime(B(4294967296.0f))), 0xFFFFFFFFu},
        {"to uint below 2^32", FF::ToUint(RunTime(B(4294967040.0f))), 4294967040u},
        {"from uint max", FF::FromUint(0xFFFFFFFFu), B(4294967296.0f)},
        {"from int -1", FF::FromInt(0xFFFFFFFFu), B(-1)},
        {"over 512", FF::FromUintOver512(1024), B(2)},
        {"srgb linear branch", FF::SrgbToLinear(B(0.04045f)), B(0.04045f / 12.92f)},
        {"shl 33", SI::ShiftLeft(1, 33), 2},
        {"shr sign fill", SI::ShiftRight(0x80000000u, 4), 0xF8000000u},
        {"ushr", SI::UShiftRight(0x80000000u, 36), 0x08000000u},
    };
    for (const Row& r : rows) EXPECT_EQ(r.got, r.want) << r.name;
    uint32_t rem = 0;
    // Dividing by zero must not trap: quotient and remainder both come back as all ones. Starting
    // rem at 0 shows that the call writes it.
    EXPECT_EQ(SI::UDiv(7, 0, &rem), 0xFFFFFFFFu);
    EXPECT_EQ(rem, 0xFFFFFFFFu);
    EXPECT_EQ(SI::UDiv(7, 2, &rem), 3u);
    EXPECT_EQ(rem, 1u);
    uint32_t hi = 0;
    // 2^30 * 4 = 2^32, so the low word is 0 and the carry lands in the high word.
    EXPECT_EQ(SI::Mul(1u << 30, 4, &hi), 0u);
    EXPECT_EQ(hi, 1u);
    // The high word tells signed from unsigned: -15 sign-extends to all ones, while an unsigned
    // product of the same bits would leave 4 there.
    EXPECT_EQ(SI::Mul(static_cast<uint32_t>(-3), 5, &hi), static_cast<uint32_t>(-15));
    EXPECT_EQ(hi, 0xFFFFFFFFu);
    EXPECT_EQ(SI::UMul(0xFFFFFFFFu, 2, &hi), 0xFFFFFFFEu);
    EXPECT_EQ(hi, 1u);
    // The same bits are -1 when signed, which is below 0, and the largest value when unsigned,
    // which is not. True is a mask of all ones.
    EXPECT_EQ(SI::Less(0xFFFFFFFFu, 0), 0xFFFFFFFFu);
    EXPECT_EQ(SI::ULess(0xFFFFFFFFu, 0), 0u);
}

// The processor's single-precision arithmetic with FTZ and DAZ set.
struct FtzDaz {
    // 0x8040 is flush-to-zero (bit 15) plus denormals-are-zero (bit 6). OR-ing it in keeps the
    // rounding mode and exception masks already set.
    FtzDaz() : saved(_mm_getcsr()) { _mm_setcsr(saved | 0x8040); }
    ~FtzDaz() { _mm_setcsr(saved); }
    unsigned saved;
};

// The op numbers must match the chain that picks the FF function in the test below. Square root
// uses only the first operand.
float Sse(int op, float a, float b) {
    const __m128 x = _mm_set_ss(a), y = _mm_set_ss(b);
    __m128 r;
    switch (op) {
    case 0: r = _mm_add_ss(x, y); break;
    case 1: r = _mm_sub_ss(x, y); break;
    case 2: r = _mm_mul_ss(x, y); break;
    case 3: r = _mm_div_ss(x, y); break;
    default: r = _mm_sqrt_ss(x); break;
    }
    return _mm_cvtss_f32(r);
}

TEST(ShaderMath, BasicOperationsEqualFlushToZeroHardware) {
    // The fixed seed repeats the same operands on every run, so a failure can be reproduced.
    std::mt19937 rng(1234);
    // Patterns around the denormal boundary, and anywhere.
    auto pattern = [&]() -> uint32_t {
        const uint32_t sign = rng() & 0x80000000u;
        switch (rng() % 3) {
        // 24 random bits reach exponent fields 0 and 1, which gives zeros too.
        case 0: return sign | (rng() & 0x00FFFFFFu);                    // denormals and the smallest normals
        // Spans 0x3F000000 to 0x40FFFFFF, that is 0.5 up to just below 8.
        case 1: return sign | ((0x3F000000u + (rng() % 0x02000000u)));  // around 1
        default: return rng();
        }
    };
    int compared = 0, boundary = 0;
    for (int i = 0; i < 200000; ++i) {
        const uint32_t a = pattern(), b = pattern();
        const int op = i % 5;
        uint32_t want;
        {
            // The block ends the mode before the FF call, so the code under test runs with the
            // caller's control register.
            FtzDaz mode;
            want = B(Sse(op, FF::ToFloat(a), FF::ToFloat(b)));
        }
        const uint32_t got = op == 0   ? FF::Add(a, b)
                             : op == 1 ? FF::Sub(a, b)
                             : op == 2 ? FF::Mul(a, b)
                             : op == 3 ? FF::Div(a, b)
                                       : FF::Sqrt(a);
        // NaNs may differ in sign and payload, so two of them count as agreement. If only one side
        // is NaN, the case goes on and fails the checks below.
        if (FF::IsNan(want) && FF::IsNan(got)) continue;
        ++compared;
        if (got != want) {
            // The named difference: an exact result just under 2^-126 that
            // rounds up to it stays the smallest normal here.
            EXPECT_EQ(got & 0x7FFFFFFFu, 0x00800000u) << std::hex << a << " " << b << " op " << op;
            // The sign is masked off on both sides, so a flushed result may be either zero.
            EXPECT_EQ(want & 0x7FFFFFFFu, 0u);
            ++boundary;
        }
    }
    // Keeps the test from passing on skipped NaN pairs: at most 49999 of the 200000 cases may drop
    // out.
    EXPECT_GT(compared, 150000);
    EXPECT_LT(boundary, 100);
}

}  // namespace
