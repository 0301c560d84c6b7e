// Dot products, matrix rows, DST, NRM, CRS and the function-sequence
// builders: their step lists, and what they compute on the shader-unit model.
#include <cmath>

#include "tests/shader_lowering/LoweringKit.h"

namespace {

using namespace lowertest;

constexpr uint32_t kUnary = kTraceUnary, kDot = kTraceDot;

const Vec4 kA = {{1.5f, -2.0f, 3.25f, 0.5f}}, kB = {{-4.0f, 0.75f, 2.0f, -1.0f}};

float Dot(const Vec4& a, const Vec4& b, int n) {
    float s = 0;
    for (int c = 0; c < n; ++c) s += a.v[c] * b.v[c];
    return s;
}

TEST_F(LoweringTest, Dp3StepsAndSpread) {
    // DP3 r0.xyzw (saturating): the dot into w, the MAD of the z products
    // into w (flags there only), a move of r0.w into x, y, z.
    CodeGenInstr rec = Record(8, D(0, 0xF) | 0x00100000, R(1), R(2));
    ctx->EmitDp3(rec);
    auto steps = Steps();
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0].form, kDot);
    EXPECT_EQ(steps[0].dest, D(0, 0x8));
    EXPECT_EQ(steps[0].s2, 0x2100F9C2u);
    EXPECT_EQ(steps[1], (Step{kTraceTernaryB, 4, D(0, 0x8) | 0x00100000, R(1, 0xAA), R(2, 0xAA), R(0, 0xFF)}));
    EXPECT_EQ(steps[2].form, kUnary);
    EXPECT_EQ(steps[2].dest, D(0, 0x7));
    EXPECT_EQ(steps[2].s0, R(0, 0xFF));
    // Into .xy no spread; into .zw the partial is read as .z.
    Restart();
    rec = Record(8, D(0, 0x3), R(1), R(2));
    ctx->EmitDp3(rec);
    EXPECT_EQ(Steps().size(), 2u);
    Restart();
    rec = Record(8, D(0, 0xC), R(1), R(2));
    ctx->EmitDp3(rec);
    EXPECT_EQ(Steps()[1].s2, R(0, 0xAA));
    // DP4 with source 0 .xzyw gathers a half temporary in both steps.
    Restart();
    rec = Record(9, D(0, 0x1), R(1, 0xD8), R(2));
    const uint32_t before = ctx->m_uiNextTemporary;
    ctx->EmitDp4(rec);
    EXPECT_EQ(ctx->m_uiNextTemporary - before, 6u + 2u);  // the address temporaries and two halves
    // A guard with a replicate swizzle: computed into a temporary, only the
    // final move guarded.
    Restart();
    rec = Record(8, D(0, 0x1), R(1), R(2));
    rec.m_uiPredicated = 1;
    rec.m_uiPredicate = 0x60000000;
    ctx->EmitDp3(rec);
    const auto& ev = m->Events();
    EXPECT_EQ(ev.back().rec.m_uiPredicated, 1u);
    EXPECT_EQ(ev[0].rec.m_uiPredicated, 0u);
}

TEST_F(LoweringTest, DotProductsAndMatricesCompute) {
    const struct {
        const char* what;
        void (CodeGenContext::*emit)(CodeGenInstr&);
        uint32_t opcode, mask, s0, s1;
        int n;
    } rows[] = {
        {"DP3", &CodeGenContext::EmitDp3, 8, 0xF, R(1), R(2), 3},
        {"DP4", &CodeGenContext::EmitDp4, 9, 0x7, R(1), R(2), 4},
        {"DP4 swizzled", &CodeGenContext::EmitDp4, 9, 0x2, R(1, 0xD8), R(2, 0xD8), 4},
        {"DP3 overlapping", &CodeGenContext::EmitDp3, 8, 0xF, R(0), R(2), 3},
        {"DP4 of constants", &CodeGenContext::EmitDp4, 9, 0xC, C(1), C(2), 4},
    };
    for (const auto& r : rows) {
        Restart();
        CodeGenInstr rec = Record(r.opcode, D(0, r.mask), r.s0, r.s1);
        (ctx->*r.emit)(rec);
        m->Set(0, 0, kA);
        for (uint32_t k : {0u, 2u}) {
            m->Set(0, 1, kA);
            m->Set(0, 2, kB);
            m->Set(k, 1, kA);
            m->Set(k, 2, kB);
        }
        RunClean();
        Vec4 a = kA, b = kB;
        if (r.s0 == R(1, 0xD8)) {
            const Vec4 p = {{kA.v[0], kA.v[2], kA.v[1], kA.v[3]}}, q = {{kB.v[0], kB.v[2], kB.v[1], kB.v[3]}};
            a = p, b = q;
        }
        const float want = Dot(a, b, r.n);
        const Vec4 v = m->Get(0, 0);
        for (int c = 0; c < 4; ++c) {
            if (((r.mask >> c) & 1) != 0) {
                EXPECT_FLOAT_EQ(v.v[c], want) << r.what << " " << c;
            }
        }
    }
    // M4x3 r0.xyz = r1 x c4: rows c4, c5, c6; with source r0, through a
    // temporary.
    for (const uint32_t src : {R(1), R(0)}) {
        Restart();
        CodeGenInstr rec = Record(21, D(0, 0x7), src, C(4));
        ctx->EmitM4x3(rec);
        m->Set(0, 0, kA);
        m->Set(0, 1, kA);
        for (int k = 0; k < 3; ++k) m->Set(2, 4 + k, {{float(k), 1, -1, 2.0f * k}});
        RunClean();
        const Vec4 v = m->Get(0, 0);
        for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(v.v[k], Dot(kA, {{float(k), 1, -1, 2.0f * k}}, 4)) << k;
    }
    // DP2ADD r0.x = r0.xy . c1.xy + c2.x: through a temporary.
    Restart();
    CodeGenInstr rec = Record(90, D(0, 0x1), R(0), C(1), C(2, 0x00));
    ctx->EmitDp2(rec);
    m->Set(0, 0, kA);
    m->Set(2, 1, kB);
    m->Set(2, 2, {{10, 0, 0, 0}});
    RunClean();
    EXPECT_FLOAT_EQ(m->Get(0, 0).v[0], Dot(kA, kB, 2) + 10.0f);
}

TEST_F(LoweringTest, DstNrmCrsSinCos) {
    // DST r0.xy appends x and y only; DST r0 all four.
    CodeGenInstr rec = Record(17, D(0, 0x3), R(1), R(2));
    ctx->EmitDst(rec);
    EXPECT_EQ(Steps().size(), 2u);
    Restart();
    rec = Record(17, D(0, 0xF), R(1), R(2));
    ctx->EmitDst(rec);
    m->Set(0, 1, kA);
    m->Set(0, 2, kB);
    RunClean();
    Vec4 v = m->Get(0, 0);
    EXPECT_EQ(v.v[0], 1.0f);
    EXPECT_EQ(v.v[1], kA.v[1] * kB.v[1]);
    EXPECT_EQ(v.v[2], kA.v[2]);
    EXPECT_EQ(v.v[3], kB.v[3]);
    // NRM r0, r0.
    Restart();
    rec = Record(36, D(0, 0xF), R(0));
    ctx->EmitNrm(rec);
    m->Set(0, 0, kA);
    RunClean();
    v = m->Get(0, 0);
    const float len = std::sqrt(Dot(kA, kA, 3));
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(v.v[c], kA.v[c] / len, 1e-6) << c;
    // CRS r0.xyz = r1 x r0.
    Restart();
    rec = Record(33, D(0, 0x7), R(1), R(0));
    ctx->EmitCrs(rec);
    m->Set(0, 0, kB);
    m->Set(0, 1, kA);
    RunClean();
    v = m->Get(0, 0);
    EXPECT_FLOAT_EQ(v.v[0], kA.v[1] * kB.v[2] - kA.v[2] * kB.v[1]);
    EXPECT_FLOAT_EQ(v.v[2], kA.v[0] * kB.v[1] - kA.v[1] * kB.v[0]);
    // SINCOS of a constant: moved first.
    Restart();
    rec = Record(37, D(0, 0x3), C(3, 0xAA));
    ctx->EmitReaderSinCos(rec);
    EXPECT_EQ(Steps()[0].form, kUnary);
    m->Set(2, 3, {{0, 0, 1.25f, 0}});
    RunClean();
    EXPECT_FLOAT_EQ(m->Get(0, 0).v[0], std::cos(1.25f));
    EXPECT_FLOAT_EQ(m->Get(0, 0).v[1], std::sin(1.25f));
}

TEST_F(LoweringTest, SequenceBuildersOnNegatedSources) {
    // RSQ and LOG drop the negation; RCP and EXP move the negated value.
    const struct {
        void (CodeGenContext::*emit)(CodeGenInstr&);
        uint32_t opcode;
        float (*want)(float);
    } rows[] = {{&CodeGenContext::EmitRsqSequence, 7, [](float x) { return 1.0f / std::sqrt(x); }},
                {&CodeGenContext::EmitLogSequence, 15, [](float x) { return std::log2(x); }},
                {&CodeGenContext::EmitRcpSequence, 6, [](float x) { return 1.0f / -x; }},
                {&CodeGenContext::EmitExpSequence, 14, [](float x) { return std::exp2(-x); }}};
    for (const auto& r : rows) {
        Restart();
        CodeGenInstr rec = Record(r.opcode, D(0, 0x1) | 0x00100000 * (r.opcode == 7), Neg(R(1, 0x55)));
        (ctx->*r.emit)(rec);
        m->Set(0, 1, {{0, 4.0f, 0, 0}});
        RunClean();
        float want = r.want(4.0f);
        if (r.opcode == 7) want = std::fmin(want, 1.0f);  // the saturating move after the sequence
        EXPECT_FLOAT_EQ(m->Get(0, 0).v[0], want) << r.opcode;
    }
    // LOGP in a version-1 vertex program takes the partial form only.
    for (const auto& c : {std::pair{1, 0x101u}, std::pair{1, 0x200u}, std::pair{0, 0x101u}}) {
        Restart();
        ctx->m_iProgramKind = c.first;
        ctx->m_uiVersion = c.second;
        CodeGenInstr rec = Record(79, D(0, 0x1), R(1));
        ctx->EmitLogSequence(rec);
        EXPECT_EQ(m->Events()[0].form, c.first == 1 && c.second == 0x101 ? kTraceLogPartial : kTraceLog);
    }
}

TEST_F(LoweringTest, ExppOfVersionOneVertexPrograms) {
    ctx->m_iProgramKind = 1;
    ctx->m_uiVersion = 0x101;
    CodeGenInstr rec = Record(78, D(0, 0x9), R(1, 0x55));
    ctx->EmitExpSequence(rec);
    m->Set(0, 1, {{0, 2.75f, 0, 0}});
    RunClean();
    const Vec4 v = m->Get(0, 0);
    EXPECT_EQ(v.v[0], 4.0f);  // 2 to the power floor(2.75)
    EXPECT_EQ(v.v[3], 1.0f);
    EXPECT_FALSE(m->Written(0, 0, 1));
    EXPECT_FALSE(m->Written(0, 1, 0));
}

TEST(LoweringAllocation, DotProducts) {
    SweepAllocationFailures([](CodeGenContext& ctx) {
        CodeGenInstr rec = MakeRecord(20, D(0, 0xF), R(0, 0xD8), C(4));
        ctx.EmitM4x4(rec);
        CodeGenInstr n = MakeRecord(36, D(1, 0x7), R(1));
        ctx.EmitNrm(n);
    });
}

}  // namespace
