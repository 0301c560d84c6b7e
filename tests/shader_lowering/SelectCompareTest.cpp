// Operand legalisation and the select and compare builders: the moves they
// make, and their results on IEEE edge values against the C++ comparisons.
#include <limits>

#include "tests/shader_lowering/LoweringKit.h"

namespace {

using namespace lowertest;

constexpr uint32_t kUnary = kTraceUnary;
constexpr uint32_t T(uint32_t k) { return 0x8000 + 2 * k; }

const float kNan = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();
// Edge values: NaN, signed zeros, infinities, ordinary values.
const float kEdges[] = {kNan, 0.0f, -0.0f, kInf, -kInf, 1.0f, -2.5f, 7.5f, 1e-40f, 3.0f};

bool Compare(uint32_t code, float a, float b) {
    switch (code) {
    case 1: return a > b;
    case 2: return a == b;
    case 3: return a >= b;
    case 4: return a < b;
    case 5: return a != b;
    default: return a <= b;
    }
}

// The edge values in four-component registers, every pair once.
template <class F>
void ForEdgePairs(F f) {
    const size_t n = sizeof kEdges / sizeof kEdges[0];
    for (size_t i = 0; i < n; ++i)
        for (size_t k = 0; k < n; k += 4) {
            Vec4 a, b;
            for (int c = 0; c < 4; ++c) {
                a.v[c] = kEdges[i];
                b.v[c] = kEdges[(k + c) % n];
            }
            f(a, b);
        }
}

TEST_F(LoweringTest, LegalisationMoves) {
    // CMP of three constants moves source 0; of two, nothing.
    CodeGenInstr rec = Record(88, D(0, 0xF), C(1), C(2), C(3));
    ctx->EmitCmp(rec);
    auto steps = Steps();
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0], (Step{kUnary, 1, T(3) | 0xF0000, C(1), C(2), C(3)}));
    EXPECT_EQ(steps[1].s0, T(3) | 0xE40000);
    Restart();
    rec = Record(88, D(0, 0xF), R(1), C(2), C(3));
    ctx->EmitCmp(rec);
    EXPECT_EQ(Steps().size(), 1u);

    // A CMP whose source 2 names the destination: into a temporary, then a
    // MOV with the incoming tag words and the saturate flag.
    Restart();
    rec = Record(88, D(0, 0x3) | 0x00100000, R(1), R(2), R(0, 0x1B));
    rec.m_uiModeWord = 1;
    ctx->EmitCmp(rec);
    const auto& ev = m->Events();
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0].rec.m_auiDest[0], T(3) | 0x30000);
    EXPECT_EQ(ev[0].rec.m_uiModeWord, 0u);
    EXPECT_EQ(ev[1].rec.m_auiDest[0], D(0, 0x3) | 0x00100000);
    EXPECT_EQ(ev[1].rec.m_uiModeWord, 1u);

    // Register number 1 reads .x; a negated source moves only what it reads.
    Restart();
    rec = Record(0x8003, D(0, 0x6), 0x001B0001, Neg(R(2, 0x55)));
    rec.m_uiControl = 0x30000;
    ctx->EmitSetCompare(rec, 0);
    steps = Steps();
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0].dest, T(3) | 0x20000);  // .yyyy: y alone
    EXPECT_EQ(steps[1].s0, 0x00000001u);
    Restart();
    rec = Record(0x8003, D(0, 0x6), R(3), Neg(R(2)));
    ctx->EmitSetCompare(rec, 0);
    EXPECT_EQ(Steps()[0].dest, T(3) | 0x60000);  // identity: the destination's components

    // A derivative of a constant reads it from a temporary.
    Restart();
    rec = Record(91, D(0, 0xF), C(4));
    ctx->EmitDerivative(rec);
    steps = Steps();
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[1], (Step{kUnary, 91, D(0, 0xF), T(3) | 0xE40000, 0, 0}));
    m->Set(2, 4, {{1, 2, 3, 4}});
    RunClean();
}

TEST_F(LoweringTest, SelectsOnEdgeValues) {
    for (uint32_t code = 0; code <= 6; ++code)
        ForEdgePairs([&](Vec4 a, Vec4 b) {
            Restart();
            CodeGenInstr rec = Record(88, D(0, 0xF), R(1), R(2), Neg(R(3)));
            rec.m_uiControl = code << 16;
            ctx->EmitCmp(rec);
            m->Set(0, 1, a);
            m->Set(0, 2, b);
            m->Set(0, 3, {{1, 2, 3, 4}});
            RunClean();
            const Vec4 v = m->Get(0, 0);
            for (int c = 0; c < 4; ++c)
                EXPECT_TRUE(Same(v.v[c], Compare(code == 0 ? 3 : code, a.v[c], 0.0f) ? b.v[c] : -(c + 1.0f)))
                    << "code " << code << " a " << a.v[c] << " got " << v.v[c];
        });
}

TEST_F(LoweringTest, MinMaxNanGivesSourceOne) {
    for (uint32_t op : {10u, 11u})
        ForEdgePairs([&](Vec4 a, Vec4 b) {
            Restart();
            CodeGenInstr rec = Record(op, D(0, 0xF), R(1), Neg(R(2)));
            ctx->EmitMinMax(rec);
            m->Set(0, 1, a);
            m->Set(0, 2, b);
            RunClean();
            const Vec4 v = m->Get(0, 0);
            for (int c = 0; c < 4; ++c) {
                const float x = a.v[c], y = -b.v[c];
                const float sel = op == 10 ? (x >= y ? y : x) : (x < y ? y : x);
                const float want = std::isnan(sel) ? y : sel;
                EXPECT_TRUE(Same(v.v[c], want)) << (op == 10 ? "MIN " : "MAX ") << x << " " << y << " got " << v.v[c];
            }
        });
}

TEST_F(LoweringTest, Saturate) {
    const struct {
        float in, out;
    } rows[] = {{kNan, 0.0f}, {7.5f, 1.0f}, {-0.0f, 0.0f}, {-3.0f, 0.0f}, {0.25f, 0.25f}, {kInf, 1.0f}, {-kInf, 0.0f}};
    for (const auto& r : rows) {
        Restart();
        ctx->EmitSaturate(R(1, 0x00), D(0, 0x9));
        m->Set(0, 1, {{r.in, 0, 0, 0}});
        RunClean();
        EXPECT_TRUE(Same(m->Get(0, 0).v[0], r.out)) << r.in;
        EXPECT_TRUE(Same(m->Get(0, 0).v[3], r.out)) << r.in;
    }
}

TEST_F(LoweringTest, FloatComparesIntoSplitForm) {
    const struct { uint32_t opcode, code; } rows[] = {{24, 2}, {29, 3}, {49, 4}, {57, 5}};
    for (const auto& row : rows)
        ForEdgePairs([&](Vec4 a, Vec4 b) {
            Restart();
            CodeGenInstr rec = Record(row.opcode, D(0, 0xB), R(1), R(2, 0x1B));
            ctx->EmitFloatCompare(rec);
            m->Set(0, 1, a);
            m->Set(0, 2, b);
            RunClean();
            for (int c : {0, 1, 3}) {
                const bool want = Compare(row.code, a.v[c], b.v[3 - c]);
                const float lo = m->Get(0, HalfRegister(0)).v[c], hi = m->Get(0, HalfRegister(0) + 1).v[c];
                EXPECT_EQ(lo, want ? 65535.0f : 0.0f) << row.opcode << " " << a.v[c] << " " << b.v[3 - c];
                EXPECT_EQ(hi, lo);
            }
            EXPECT_FALSE(m->Written(0, 0, 0));  // the float view stays alone
        });
}

TEST_F(LoweringTest, SetCompareBothModes) {
    for (uint32_t mode : {0u, 1u})
        for (uint32_t code = 1; code <= 6; ++code)
            ForEdgePairs([&](Vec4 a, Vec4 b) {
                Restart();
                CodeGenInstr rec = Record(0x8003, D(0, 0xF), R(1), C(2));
                rec.m_uiControl = code << 16;
                ctx->EmitSetCompare(rec, mode);
                m->Set(0, 1, a);
                m->Set(2, 2, b);
                RunClean();
                const Vec4 v = m->Get(0, 0);
                for (int c = 0; c < 4; ++c)
                    EXPECT_EQ(v.v[c], Compare(code, a.v[c], b.v[c]) ? 1.0f : 0.0f)
                        << "mode " << mode << " code " << code << " " << a.v[c] << " " << b.v[c];
            });
    // SGE and SLT overwrite the whole opcode and control words.
    CodeGenInstr rec = Record(0xABCD0000 | 94, D(0, 0x1), R(1), R(2));
    rec.m_uiControl = 0xFFFFFFFF;
    Restart();
    ctx->EmitSge(rec);
    EXPECT_EQ(m->Events()[0].rec.m_uiOpcode, 0x8003u);
    EXPECT_EQ(m->Events()[0].rec.m_uiControl, 0x30000u);
}

TEST(LoweringAllocation, SelectsAndCompares) {
    SweepAllocationFailures([](CodeGenContext& ctx) {
        CodeGenInstr rec = MakeRecord(88, D(0, 0xF) | 0x00100000, C(1), C(2), Neg(C(3)));
        ctx.EmitCmp(rec);
        CodeGenInstr f = MakeRecord(49, D(4, 0xF), Abs(R(5)), R(6));
        ctx.EmitFloatCompare(f);
        CodeGenInstr mm = MakeRecord(11, D(7, 0x3), R(8), Neg(R(9)));
        ctx.EmitMinMax(mm);
    });
}

}  // namespace
