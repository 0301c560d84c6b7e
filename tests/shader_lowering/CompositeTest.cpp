// Power, lighting coefficients, interpolation and rounding on the
// shader-unit model, against the C library.
#include <cfenv>
#include <cmath>
#include <limits>

#include "tests/shader_lowering/LoweringKit.h"

namespace {

using namespace lowertest;

const float kInf = std::numeric_limits<float>::infinity();

class CompositeTest : public LoweringTest {
protected:
    Vec4 Run(void (CodeGenContext::*emit)(CodeGenInstr&), CodeGenInstr rec, Vec4 r1, Vec4 r2 = {}, Vec4 r3 = {}) {
        Restart();
        (ctx->*emit)(rec);
        m->Set(0, 1, r1);
        m->Set(0, 2, r2);
        m->Set(0, 3, r3);
        RunClean();
        return m->Get(0, 0);
    }
};

TEST_F(CompositeTest, RoundNearestEven) {
    const float edges[] = {2.5f,  3.5f,     -2.5f, 0.4f,       -0.4f,      -0.0f,      1.7f,        0.0f,
                           0.5f,  -0.5f,    1.5f,  -1.5f,      8388607.5f, -3.49f,     1e20f,       kInf,
                           -kInf, 123.456f, -7.5f, 4194303.5f, 4194304.5f, 4194305.5f, -4194304.5f, 8388608.0f};
    ASSERT_EQ(std::fegetround(), FE_TONEAREST);
    for (size_t i = 0; i < sizeof edges / sizeof edges[0]; i += 4) {
        Vec4 in;
        for (int c = 0; c < 4; ++c) in.v[c] = edges[(i + c) % (sizeof edges / sizeof edges[0])];
        const Vec4 v = Run(&CodeGenContext::EmitRoundNearestEven, Record(64, D(0, 0xF), R(1)), in);
        for (int c = 0; c < 4; ++c)
            EXPECT_TRUE(Same(v.v[c], std::nearbyintf(in.v[c]))) << in.v[c] << " gave " << v.v[c];
    }
    // A dense grid of halves and near-halves.
    for (int i = -200; i < 200; i += 4) {
        Vec4 in;
        for (int c = 0; c < 4; ++c) in.v[c] = static_cast<float>(i + c) * 0.25f;
        const Vec4 v = Run(&CodeGenContext::EmitRoundNearestEven, Record(64, D(0, 0xF), Neg(R(1))), in);
        for (int c = 0; c < 4; ++c) EXPECT_TRUE(Same(v.v[c], std::nearbyintf(-in.v[c]))) << -in.v[c];
    }
}

// The result scale of a destination (bits 24-27): times 2, 4 and 8, and
// divided by 8, 4 and 2 (codes 13 to 15); code 0 leaves the value.
TEST_F(CompositeTest, DestinationScaleCodes) {
    const Vec4 in = {{1.0f, -3.0f, 0.5f, 6.0f}};
    const struct {
        uint32_t code;
        float factor;
    } rows[] = {{0, 1.0f}, {1, 2.0f}, {2, 4.0f}, {3, 8.0f}, {13, 0.125f}, {14, 0.25f}, {15, 0.5f}};
    for (const auto& r : rows) {
        for (void (CodeGenContext::*emit)(CodeGenInstr&) : {&CodeGenContext::EmitMov, &CodeGenContext::EmitAdd}) {
            const Vec4 v =
                Run(emit, Record(emit == &CodeGenContext::EmitMov ? 1 : 2, D(0, 0xF) | r.code << 24, R(1), R(2)), in,
                    Vec4{{0, 0, 0, 0}});
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(v.v[c], in.v[c] * r.factor) << "code " << r.code << " component " << c;
        }
    }
}

TEST_F(CompositeTest, FloorCeilTrunc) {
    const Vec4 in = {{-2.5f, 2.5f, -0.5f, 7.0f}};
    for (uint32_t op : {0x8000u, 0x8001u, 0x8002u}) {
        const Vec4 v = Run(&CodeGenContext::EmitRoundDown, Record(op, D(0, 0xF), Neg(R(1))), in);
        for (int c = 0; c < 4; ++c) {
            const float x = -in.v[c];
            const float want = op == 0x8000 ? std::floor(x) : op == 0x8001 ? std::ceil(x) : std::trunc(x);
            EXPECT_TRUE(Same(v.v[c], want)) << op << " " << x;
        }
    }
}

TEST_F(CompositeTest, PowLitLrp) {
    // POW: a zero base gives 0 whatever the exponent; elsewhere powf.
    Vec4 v = Run(&CodeGenContext::EmitPow, Record(32, D(0, 0x1), R(1, 0x00), R(2, 0x00)), {{0.0f, 0, 0, 0}},
                 {{0.0f, 0, 0, 0}});
    EXPECT_EQ(v.v[0], 0.0f);
    for (float base : {0.5f, 2.0f, 3.7f, 10.0f})
        for (float e : {-2.0f, 0.0f, 0.5f, 3.0f, 7.25f}) {
            v = Run(&CodeGenContext::EmitPow, Record(32, D(0, 0x1), R(1, 0x00), R(2, 0x55)), {{base, 0, 0, 0}},
                    {{0, e, 0, 0}});
            EXPECT_NEAR(v.v[0], std::pow(base, e), 1e-5 * std::pow(base, e)) << base << "^" << e;
        }
    // LIT.
    const struct {
        Vec4 in, out;
    } lit[] = {{{{0.5f, 0.0f, 9.0f, 2.0f}}, {{1.0f, 0.5f, 0.0f, 1.0f}}},
               {{{-1.0f, 1.0f, 9.0f, 2.0f}}, {{1.0f, 0.0f, 0.0f, 1.0f}}},
               {{{0.25f, 0.5f, 0.0f, 3.0f}}, {{1.0f, 0.25f, 0.125f, 1.0f}}},
               {{{1.0f, 0.99f, 0.0f, 200.0f}}, {{1.0f, 1.0f, std::pow(0.99f, 127.996101f), 1.0f}}}};
    for (const auto& r : lit) {
        v = Run(&CodeGenContext::EmitLit, Record(16, D(0, 0xF), R(1)), r.in);
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(v.v[c], r.out.v[c], 1e-5) << c;
    }
    // LRP: weight 0 gives source 2, weight 1 source 1.
    v = Run(&CodeGenContext::EmitLrp, Record(18, D(0, 0xF), R(1), R(2), R(3)), {{0, 1, 0.25f, 0.5f}},
            {{10, 20, 30, 40}}, {{-1, -2, -3, -4}});
    EXPECT_EQ(v.v[0], -1.0f);
    EXPECT_EQ(v.v[1], 20.0f);
    EXPECT_EQ(v.v[2], 0.25f * 33.0f - 3.0f);
    EXPECT_EQ(v.v[3], 0.5f * 44.0f - 4.0f);
}

TEST(LoweringAllocation, Composites) {
    SweepAllocationFailures([](CodeGenContext& ctx) {
        CodeGenInstr rec = MakeRecord(16, D(0, 0xF), R(1));
        ctx.EmitLit(rec);
        CodeGenInstr rn = MakeRecord(64, D(2, 0xF), Neg(R(3)));
        ctx.EmitRoundNearestEven(rn);
    });
}

TEST_F(CompositeTest, M2x2RowsOverlapAndSignedZero) {
    // v = r1.xy, rows r2.xy and r3.xy: (v . row0, v . row1).
    Vec4 v = Run(&CodeGenContext::EmitM2x2, Record(0x8005, D(0, 0x3), R(1), R(2)), {{1, 2, 0, 0}}, {{3, 4, 0, 0}},
                 {{5, 6, 0, 0}});
    EXPECT_EQ(v.v[0], 11.0f);
    EXPECT_EQ(v.v[1], 17.0f);
    // -0 products sum to -0 and stay -0 after the -0.0 term.
    v = Run(&CodeGenContext::EmitM2x2, Record(0x8005, D(0, 0x3), R(1), R(2)), {{-1, -1, 0, 0}}, {{0, 0, 0, 0}},
            {{0, 1, 0, 0}});
    EXPECT_TRUE(Same(v.v[0], -0.0f));
    EXPECT_TRUE(Same(v.v[1], -1.0f));
    // The vector is its own destination, saturated: both rows read the old
    // vector; the dot products saturate, the final move carries no flags.
    Restart();
    m->Set(0, 0, {{0.5f, 0.25f, 7, 7}});
    m->Set(0, 2, {{1, 1, 0, 0}});
    m->Set(0, 3, {{4, -16, 0, 0}});
    CodeGenInstr rec = Record(0x8005, D(0, 0x3) | 0x100000, R(0), R(2));
    ctx->EmitM2x2(rec);
    const auto steps = Steps();
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.back().opcode, 1u);
    EXPECT_EQ(steps.back().dest, D(0, 0x3));
    RunClean();
    v = m->Get(0, 0);
    EXPECT_EQ(v.v[0], 0.75f);
    EXPECT_EQ(v.v[1], 0.0f);  // 2 - 4, saturated
    EXPECT_EQ(v.v[2], 7.0f);
}

}  // namespace
