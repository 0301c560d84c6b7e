// Reciprocal, roots, exponential, logarithm, division and sine and cosine on
// the shader-unit model: IEEE edge values exactly, the functions on a dense
// grid against libm within the built-in-function tolerance of GLSL tests.
#include <cmath>
#include <limits>

#include "tests/shader_lowering/LoweringKit.h"

namespace {

using namespace lowertest;

const float kNan = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();
const float kMax = std::numeric_limits<float>::max();

// Runs a one-source builder on four values of register 1 into register 0.
class TranscendentalTest : public LoweringTest {
protected:
    // Emitting only records the instructions and RunClean executes them, so the input may be set
    // after the builder has run. It must still follow Restart, which gives each call a fresh
    // program. Four inputs are tested per run, one in each component.
    Vec4 Run1(void (CodeGenContext::*emit)(CodeGenInstr&), uint32_t opcode, Vec4 in, uint32_t src = R(1)) {
        Restart();
        CodeGenInstr rec = Record(opcode, D(0, 0xF), src);
        (ctx->*emit)(rec);
        m->Set(0, 1, in);
        RunClean();
        return m->Get(0, 0);
    }
};

TEST_F(TranscendentalTest, EdgeValues) {
    // EmitExp lowers both RCP and EXP and chooses by the record's opcode, 6 or 14, so each row
    // carries the opcode next to the builder. The signs of zero matter here: RSQ and RCP of -0.0
    // give minus infinity, while SQRT keeps -0.0.
    const struct {
        const char* what;
        void (CodeGenContext::*emit)(CodeGenInstr&);
        uint32_t opcode;
        Vec4 in, out;
    } rows[] = {
        {"LOG", &CodeGenContext::EmitLog, 15, {{-1.0f, -0.0f, 8.0f, kInf}}, {{kNan, -kInf, 3.0f, kInf}}},
        {"RSQ",
         &CodeGenContext::EmitRsq,
         68,
         {{0.0f, -0.0f, kMax, 4.0f}},
         {{kInf, -kInf, 1.0f / std::sqrt(kMax), 0.5f}}},
        {"SQRT", &CodeGenContext::EmitSqrt, 75, {{kInf, -0.0f, -4.0f, 0.0f}}, {{kInf, -0.0f, kNan, 0.0f}}},
        {"EXP", &CodeGenContext::EmitExp, 14, {{-kInf, 0.0f, 10.0f, -1.0f}}, {{0.0f, 1.0f, 1024.0f, 0.5f}}},
        {"RCP", &CodeGenContext::EmitExp, 6, {{-0.0f, 4.0f, kInf, -kInf}}, {{-kInf, 0.25f, 0.0f, -0.0f}}},
    };
    for (const auto& r : rows) {
        const Vec4 v = Run1(r.emit, r.opcode, r.in);
        // Same takes the place of EXPECT_EQ because == never matches a NaN with itself and treats
        // 0.0 and -0.0 as equal, which would hide a lost sign.
        for (int c = 0; c < 4; ++c)
            EXPECT_TRUE(Same(v.v[c], r.out.v[c])) << r.what << " of " << r.in.v[c] << " gave " << v.v[c];
    }
}

// The scalar operations read the component their source's swizzle names,
// x or any other, and write it to every written component.
TEST_F(TranscendentalTest, ScalarArgumentsInAnyComponent) {
    // Four different positive values give four different results in every row, so reading the
    // wrong component shows up. None is 1, whose logarithm of 0 would shrink the relative
    // tolerance below to nothing.
    const Vec4 in = {{2.0f, 4.0f, 16.0f, 0.25f}};
    const struct {
        const char* what;
        void (CodeGenContext::*emit)(CodeGenInstr&);
        uint32_t opcode;
        float (*f)(float);
    } rows[] = {
        {"RCP", &CodeGenContext::EmitExp, 6, [](float x) { return 1.0f / x; }},
        {"EXP", &CodeGenContext::EmitExp, 14, [](float x) { return std::exp2(x); }},
        {"LOG", &CodeGenContext::EmitLog, 15, [](float x) { return std::log2(x); }},
        {"RSQ", &CodeGenContext::EmitRsq, 68, [](float x) { return 1.0f / std::sqrt(x); }},
    };
    for (const auto& r : rows)
        for (uint32_t k = 0; k < 4; ++k) {
            // Multiplying by 0x55 copies the two-bit index k into all four selector fields: k = 2
            // gives 0xAA, .zzzz.
            const Vec4 v = Run1(r.emit, r.opcode, in, R(1, 0x55 * k));
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(v.v[c], r.f(in.v[k]), 1e-5f * std::fabs(r.f(in.v[k])))
                    << r.what << " of component " << k << " into " << c;
        }
}

TEST_F(TranscendentalTest, DivisionBySpecialDivisors) {
    // An infinite divisor must give a zero, and a zero divisor an infinity, with the sign taken
    // from both operands; 6 / 3 checks that the ordinary path still works.
    const struct {
        float a, b, want;
    } rows[] = {{3.0f, kInf, 0.0f}, {3.0f, -kInf, -0.0f}, {-3.0f, kInf, -0.0f},
                {6.0f, 3.0f, 2.0f}, {1.0f, 0.0f, kInf},   {1.0f, -0.0f, -kInf}};
    for (const auto& r : rows) {
        Restart();
        CodeGenInstr rec = Record(14, D(0, 0x1), R(1, 0x00), R(2, 0x00));
        ctx->EmitDiv(rec);
        m->Set(0, 1, {{r.a, 0, 0, 0}});
        m->Set(0, 2, {{r.b, 0, 0, 0}});
        RunClean();
        EXPECT_TRUE(Same(m->Get(0, 0).v[0], r.want)) << r.a << " / " << r.b << " gave " << m->Get(0, 0).v[0];
    }
}

TEST_F(TranscendentalTest, ExpRunsOncePerComponentWithItsSelector) {
    // .yz with source .xwzy: y from w, z from z.
    CodeGenInstr rec = Record(14, D(0, 0x6), R(1, 0x6C));
    ctx->EmitExp(rec);
    // The emitted records are inspected without running them. Selector 0x6C holds, from x up, 0,
    // 3, 2, 1, so y reads w (0xFF) and z reads z (0xAA), one record for each written component.
    const auto& ev = m->Events();
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0].rec.m_auiSrc[0], R(1, 0xFF));
    EXPECT_EQ(ev[0].rec.m_auiDest[0], D(0, 0x2));
    EXPECT_EQ(ev[1].rec.m_auiSrc[0], R(1, 0xAA));
    // Another operation has no sequence: the compile fails.
    Restart();
    rec = Record(16, D(0, 0x1), R(1));
    ctx->EmitExp(rec);
    EXPECT_TRUE(ctx->HasFailed());
}

// A dense grid within the tolerance GLSL built-in tests allow.
TEST_F(TranscendentalTest, GridAgainstLibm) {
    // RCP, RSQ and LOG start at 0.01 to stay off their poles at zero, which EdgeValues covers;
    // SQRT can start at 0.
    const struct {
        const char* what;
        void (CodeGenContext::*emit)(CodeGenInstr&);
        uint32_t opcode;
        float lo, hi;
        double (*ref)(double);
    } rows[] = {
        {"RCP", &CodeGenContext::EmitExp, 6, 0.01f, 100.0f, [](double x) { return 1.0 / x; }},
        {"RSQ", &CodeGenContext::EmitRsq, 68, 0.01f, 100.0f, [](double x) { return 1.0 / std::sqrt(x); }},
        {"SQRT", &CodeGenContext::EmitSqrt, 75, 0.0f, 100.0f, [](double x) { return std::sqrt(x); }},
        {"EXP", &CodeGenContext::EmitExp, 14, -20.0f, 20.0f, [](double x) { return std::exp2(x); }},
        {"LOG", &CodeGenContext::EmitLog, 15, 0.01f, 1000.0f, [](double x) { return std::log2(x); }},
    };
    for (const auto& r : rows)
        for (int i = 0; i < 64; ++i) {
            Vec4 in;
            // 4 * i + c runs from 0 to 255, so the 256 points include both ends of the range.
            for (int c = 0; c < 4; ++c) in.v[c] = r.lo + (r.hi - r.lo) * static_cast<float>(4 * i + c) / 255.0f;
            const Vec4 v = Run1(r.emit, r.opcode, in);
            for (int c = 0; c < 4; ++c) {
                // The reference is computed in double from the float actually stored, so rounding
                // of the grid point does not count as an error of the lowering.
                const double want = r.ref(in.v[c]);
                // The relative part allows about 10.5 at 2^20 = 1048576; the absolute part keeps a
                // usable margin where the result nears 0, as for LOG around 1.
                EXPECT_NEAR(v.v[c], want, 1e-5 * std::fabs(want) + 1e-6) << r.what << " of " << in.v[c];
            }
        }
}

TEST_F(TranscendentalTest, SineAndCosine) {
    for (int i = 0; i < 128; ++i) {
        Restart();
        CodeGenInstr rec = Record(77, D(0, 0xF), R(1));
        // The first destination receives the sine and the second the cosine; either may be the
        // empty operand, as the cases after the loop show.
        rec.m_auiDest[1] = D(2, 0xF);
        ctx->EmitSinCos(rec);
        Vec4 in;
        // 512 points over [-100, 100], about 0.39 apart, cover many periods and so exercise the
        // range reduction too.
        for (int c = 0; c < 4; ++c) in.v[c] = -100.0f + 200.0f * static_cast<float>(4 * i + c) / 511.0f;
        m->Set(0, 1, in);
        RunClean();
        const Vec4 s = m->Get(0, 0), co = m->Get(0, 2);
        for (int c = 0; c < 4; ++c) {
            // The tolerance is absolute because sine and cosine cross zero, where a relative one
            // would vanish.
            EXPECT_NEAR(s.v[c], std::sin(static_cast<double>(in.v[c])), 1e-4) << in.v[c];
            EXPECT_NEAR(co.v[c], std::cos(static_cast<double>(in.v[c])), 1e-4) << in.v[c];
        }
    }
    // The sine of -0.0 is -0.0; a cosine alone still computes the sine into
    // a temporary and writes nothing else.
    Restart();
    CodeGenInstr rec = Record(77, D(0, 0x1), R(1, 0x00));
    rec.m_auiDest[1] = kEmptyOperand;
    ctx->EmitSinCos(rec);
    m->Set(0, 1, {{-0.0f, 0, 0, 0}});
    RunClean();
    EXPECT_TRUE(Same(m->Get(0, 0).v[0], -0.0f));
    Restart();
    rec = Record(77, kEmptyOperand, R(1, 0x00));
    rec.m_auiDest[1] = D(2, 0x1);
    ctx->EmitSinCos(rec);
    m->Set(0, 1, {{0.5f, 0, 0, 0}});
    RunClean();
    EXPECT_NEAR(m->Get(0, 2).v[0], std::cos(0.5), 1e-6);
    // The previous case wrote this very component, so the check depends on the Restart before this
    // case.
    EXPECT_FALSE(m->Written(0, 0, 0));
}

// The sweep hands its own context to the lambda, so this is a plain TEST without the fixture. The
// sources carry a negation and an absolute value, and the sine and cosine masks differ (.xy and
// .z), which takes the builders beyond the plain operands used above.
TEST(LoweringAllocation, Transcendentals) {
    SweepAllocationFailures([](CodeGenContext& ctx) {
        CodeGenInstr rec = MakeRecord(75, D(0, 0xF), Neg(C(1)));
        ctx.EmitSqrt(rec);
        CodeGenInstr sc;
        sc.m_uiOpcode = 77;
        sc.m_auiDest[0] = D(2, 0x3);
        sc.m_auiDest[1] = D(3, 0x4);
        sc.m_auiSrc[0] = Abs(R(4));
        ctx.EmitSinCos(sc);
    });
}

}  // namespace
