// Every float handler against host single precision and the C maths library:
// random inputs, many of them special values, compared bit for bit (any NaN
// matches any NaN).
#include <gtest/gtest.h>

#include <math.h>
#include <random>

#include "IrTestSupport.h"

namespace {

using tb::IrFloatWord;
using tb::IrTemp;
using tb::IrWordFloat;

// Pairs each simulator opcode with a host function that computes the same result for one
// component. The test stores random values in r1 to r3, evaluates the opcode into r10 and compares
// each of the four components with the host's answer. Rows without a host function are the dot
// products, whose result depends on several components and is summed in the test itself. A handler
// that rounds at other points than its reference shows up here as a difference in the last bit.
struct Reference {
    const char* name;
    MUINT32 opcode;
    float (*host)(float a, float b, float c);
};

// The maths functions work in double and are rounded to float once, here. Single-precision library
// calls could differ in the last bit.
float D(double d) { return static_cast<float>(d); }

const Reference kReferences[] = {
    {"add", IrOpAdd, [](float a, float b, float) { return a + b; }},
    {"sub", IrOpSub, [](float a, float b, float) { return a - b; }},
    {"mul", IrOpMul, [](float a, float b, float) { return a * b; }},
    {"mad", IrOpMad,
     [](float a, float b, float c) {
         // The product has a float of its own because the reference is the unfused form, rounded
         // after the multiply and again after the add. A fused operation rounds once and can give
         // another last bit.
         const float p = a * b;
         return p + c;
     }},
    {"lrp", IrOpLrp,
     [](float a, float b, float c) {
         // The form c + a * (b - c) is part of the expected result, since a * b + (1 - a) * c
         // rounds differently. For 0.25, 10 and 2 it gives 2 + 0.25 * 8 = 4.
         const float d = b - c;
         const float p = a * d;
         return c + p;
     }},
    {"rcp", IrOpRcp, [](float a, float, float) { return 1.0f / a; }},
    {"rsq", IrOpRsq, [](float a, float, float) { return D(1.0 / sqrt(static_cast<double>(a))); }},
    {"min", IrOpMin, [](float a, float b, float) { return b > a ? a : b; }},
    {"max", IrOpMax, [](float a, float b, float) { return a > b ? a : b; }},
    {"exp", IrOpExp, [](float a, float, float) { return D(pow(2.0, static_cast<double>(a))); }},
    {"log", IrOpLog, [](float a, float, float) { return D(log(static_cast<double>(a)) / 0.6931471805599453); }},
    {"pow", IrOpPow, [](float a, float b, float) { return D(pow(static_cast<double>(a), static_cast<double>(b))); }},
    {"frc", IrOpFrc, [](float a, float, float) { return a - floorf(a); }},
    {"floor", IrOpFloor, [](float a, float, float) { return floorf(a); }},
    {"ceil", IrOpCeil, [](float a, float, float) { return ceilf(a); }},
    {"trunc", IrOpTrunc, [](float a, float, float) { return truncf(a); }},
    {"abs", IrOpAbs, [](float a, float, float) { return 0.0f > a ? -a : a; }},
    {"sgn", IrOpSgn, [](float a, float, float) { return a < 0.0f    ? -1.0f
                                                        : a == 0.0f ? 0.0f
                                                                    : 1.0f; }},
    {"sin", IrOpSin, [](float a, float, float) { return D(sin(static_cast<double>(a))); }},
    {"cos", IrOpCos, [](float a, float, float) { return D(cos(static_cast<double>(a))); }},
    {"dp2", IrOpDp2, nullptr},
    {"dp3", IrOpDp3, nullptr},
    {"dp4", IrOpDp4, nullptr},
};

float Special(std::mt19937& rng) {
    static const float kSpecials[] = {
        0.0f,          -0.0f,          INFINITY, -INFINITY, NAN,  1.4e-45f, -1.4e-45f, 1.17549435e-38f,
        3.4028235e38f, -3.4028235e38f, 1.0f,     -1.0f,     0.5f, 2.0f};
    // About a quarter of the inputs come from the table and a quarter are raw bit patterns, which
    // bring in NaN payloads and extreme exponents. The rest are ordinary numbers between -100 and
    // 100.
    const MUINT32 uiPick = rng() % 4;
    if (uiPick == 0) return kSpecials[rng() % (sizeof kSpecials / sizeof kSpecials[0])];
    if (uiPick == 1) return IrWordFloat(static_cast<MUINT32>(rng()));  // any bit pattern
    std::uniform_real_distribution<float> d(-100.0f, 100.0f);
    return d(rng);
}

bool SameBits(float a, float b) {
    // NaNs must be handled first, as their payloads may differ. Comparing words afterwards keeps
    // +0 and -0 apart, which a float comparison would treat as equal.
    if (isnan(a) || isnan(b)) return isnan(a) && isnan(b);
    return IrFloatWord(a) == IrFloatWord(b);
}

class IrSimRandomTest : public IrTest {};

TEST_F(IrSimRandomTest, FloatHandlersMatchTheHost) {
    // The fixed seed makes the generator deliver the same words in each run, so a failure can be
    // repeated.
    std::mt19937 rng(20261217);
    IrWalkContext ctx(&sink);
    prepare(ctx, IrWalkEvaluate);
    MUINT32 uiMismatches = 0;
    for (const Reference& ref : kReferences) {
        IrInstruction* pInsn = IrInstruction::create();
        pInsn->opcode = static_cast<MUINT16>(ref.opcode);
        pInsn->dest = IrTemp(10);
        // All three sources are set for one-operand opcodes too. Each is stored before the
        // evaluation, because the evaluator cannot fetch a temporary that was never written.
        for (MUINT32 i = 0; i < 3; ++i) pInsn->src[i] = IrTemp(i + 1);
        for (int iteration = 0; iteration < 4000; ++iteration) {
            float v[3][4];
            for (auto& row : v)
                for (float& f : row) f = Special(rng);
            for (MUINT32 i = 0; i < 3; ++i) {
                const MUINT32 w[4] = {IrFloatWord(v[i][0]), IrFloatWord(v[i][1]), IrFloatWord(v[i][2]),
                                      IrFloatWord(v[i][3])};
                ASSERT_TRUE(IrSimulator::storeResult(ctx, IrTemp(i + 1), w));
            }
            ASSERT_TRUE(IrSimulator::evaluateInstruction(*pInsn, ctx)) << ref.name;
            for (MUINT32 c = 0; c < 4; ++c) {
                float fExpected;
                if (ref.host != nullptr) {
                    fExpected = ref.host(v[0][c], v[1][c], v[2][c]);
                } else {
                    // The sum starts at 0 and adds the products from x upwards, rounding after
                    // each step; another order could change the last bit. The result does not
                    // depend on c, so all components expect the same number.
                    const MUINT32 n = ref.opcode == IrOpDp2 ? 2 : ref.opcode == IrOpDp3 ? 3 : 4;
                    fExpected = 0.0f;
                    for (MUINT32 k = 0; k < n; ++k) {
                        const float p = v[0][k] * v[1][k];
                        fExpected = fExpected + p;
                    }
                }
                const float fGot = valueOf(ctx, 10, c);
                // All differences are counted but just the first nine are reported, so that one
                // broken handler does not flood the log.
                if (!SameBits(fGot, fExpected) && ++uiMismatches < 10) {
                    ADD_FAILURE() << ref.name << " of " << v[0][c] << ", " << v[1][c] << ", " << v[2][c] << ": got "
                                  << fGot << ", expected " << fExpected;
                }
            }
        }
    }
    EXPECT_EQ(uiMismatches, 0u);
}

}  // namespace
