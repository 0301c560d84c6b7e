// The split-integer form: swizzle deduplication, the half wraps, negation,
// sources brought into the form and the float view split and joined, on the
// shader-unit model against native 32-bit arithmetic.
#include <random>

#include "tests/shader_lowering/LoweringKit.h"

namespace {

using namespace lowertest;

TEST(DedupSwizzle, FirstReadersAndRemap) {
    const struct {
        uint32_t swizzle, mask, first, remap, after;
    } rows[] = {
        {0x00, 0xF, 0x1, 0x00, 0x00},  // xxxx: x alone reads; S's y, z, w become x
        {0x44, 0xF, 0x3, 0x44, 0x54},  // xyxy: x, y read; S's z, w become last = y
        {0x24, 0x4, 0x4, 0xAA, 0xAA},  // z only: R's x, y are last = z, w copies z
    };
    for (const auto& r : rows) {
        OperandWord S = r.swizzle << 16;
        MUINT32 F = 0xDEAD, R = 0xBEEF;
        CodeGenContext::DedupSwizzle(&S, r.mask << 16, &F, &R);
        EXPECT_EQ(F, r.first << 16) << std::hex << r.swizzle;
        EXPECT_EQ(R, r.remap << 16) << std::hex << r.swizzle;
        EXPECT_EQ(OperandSwizzle(S), r.after) << std::hex << r.swizzle;
    }
}

TEST_F(LoweringTest, HalfWraps) {
    const struct {
        void (CodeGenContext::*emit)(const CodeGenInstr&);
        Vec4 in, out;
    } rows[] = {
        {&CodeGenContext::EmitCarryWrap, {{65536, 65535, 131071, 0}}, {{0, 65535, 65535, 0}}},
        {&CodeGenContext::EmitBorrowWrap, {{-1, 0, -65536, 65535}}, {{65535, 0, 0, 65535}}},
        {&CodeGenContext::EmitSignWrap, {{32768, 32767, 65535, 0}}, {{-32768, 32767, -1, 0}}},
    };
    for (const auto& r : rows) {
        Restart();
        (ctx->*r.emit)(Record(0, D(1, 0xF), R(2)));
        m->Set(0, 2, r.in);
        RunClean();
        const Vec4 v = m->Get(0, 1);
        for (int c = 0; c < 4; ++c) EXPECT_EQ(v.v[c], r.out.v[c]) << c;
    }
}

TEST_F(LoweringTest, NegateHalves) {
    // (high, low) to the halves of the negated value.
    const struct {
        float high, low, nhigh, nlow;
    } rows[] = {{0, 1, -1, 65535}, {-32768, 0, -32768, 0}, {0, 0, 0, 0}, {5, 7, -6, 65529}, {-1, 65535, 0, 1}};
    for (const auto& r : rows) {
        Restart();
        CodeGenInstr rec = Record(0, D(4, 0x1), R(2), R(3));
        rec.m_auiDest[1] = D(5, 0x1);
        ctx->NegateHalves(rec);
        m->Set(0, 2, {{r.high, 0, 0, 0}});
        m->Set(0, 3, {{r.low, 0, 0, 0}});
        RunClean();
        EXPECT_EQ(m->Get(0, 4).v[0], r.nhigh) << r.high << " " << r.low;
        EXPECT_EQ(m->Get(0, 5).v[0], r.nlow) << r.high << " " << r.low;
    }
}

TEST_F(LoweringTest, SplitSourcesShape) {
    // n = 0: the two scratch temporaries and nothing else.
    CodeGenInstr rec = Record(30, D(0, 0xF), R(1));
    ctx->SplitIntegerSources(rec, 0, 0);
    EXPECT_EQ(ctx->m_uiNextTemporary, 0x8004u);
    EXPECT_TRUE(m->Events().empty());
    // r1.xxxx under xyzw converts x alone and reads t.xxxx.
    Restart();
    rec = Record(30, D(0, 0xF), R(1, 0x00));
    ctx->SplitIntegerSources(rec, 1, 1);
    EXPECT_EQ(rec.m_auiSrc[0], 0x8004u);
    ASSERT_FALSE(m->Events().empty());
    EXPECT_EQ(OperandWriteMask(m->Events()[0].rec.m_auiDest[0]), 0x1u);
    // A plain signed source is a move of the low half and the sign wrap of
    // the high half (three records); a negated one the sign wrap (two), the
    // negation (SETCMP, MAD, SUB, SELCMP) and a move. An absolute value is
    // dropped.
    const auto count = [&](uint32_t src) {
        Restart();
        CodeGenInstr r = Record(30, D(0, 0x3), src);
        ctx->SplitIntegerSources(r, 1, 1);
        EXPECT_EQ(OperandModifier(r.m_auiSrc[0]), 0u);
        return m->Events().size();
    };
    const size_t plain = count(R(1)), negated = count(Neg(R(1))), absolute = count(Abs(R(1)));
    EXPECT_EQ(absolute, plain);
    EXPECT_EQ(plain, 3u);
    EXPECT_EQ(negated, 7u);
}

// Every source kind, negated or not, signed or not, against native values.
TEST_F(LoweringTest, SplitSourcesAgainstNative) {
    std::mt19937 rng(7);
    std::vector<uint32_t> values(std::begin(kBoundaries), std::end(kBoundaries));
    for (int i = 0; i < 9; ++i) values.push_back(rng());
    for (const bool constant : {false, true})
        for (const bool negate : {false, true})
            for (const uint32_t s : {0u, 1u})
                for (size_t i = 0; i < values.size(); i += 4) {
                    uint32_t v[4];
                    for (int c = 0; c < 4; ++c) v[c] = values[(i + c) % values.size()];
                    if (constant) {
                        // A float view holds the value as a number: only
                        // those a float holds exactly, signed.
                        for (uint32_t& x : v) x &= 0xFFFFFF00;
                    }
                    Restart();
                    const uint32_t src = constant ? C(9, 0x1B) : R(1, 0x1B);
                    CodeGenInstr rec = Record(30, D(0, 0xF), negate ? Neg(src) : src);
                    ctx->SplitIntegerSources(rec, 1, s);
                    if (constant) {
                        Vec4 f;
                        for (int c = 0; c < 4; ++c) f.v[c] = static_cast<float>(static_cast<int32_t>(v[c]));
                        m->Set(2, 9, f);
                    } else {
                        SetInt(1, v, s == 1);
                    }
                    RunClean();
                    const uint32_t t = OperandRegister(rec.m_auiSrc[0]) / 2;
                    for (int c = 0; c < 4; ++c) {
                        const uint32_t x = v[3 - c];
                        const int sel = ComponentSelector(c, OperandSwizzle(rec.m_auiSrc[0]));
                        EXPECT_EQ(GetInt(t, sel), negate ? 0u - x : x)
                            << std::hex << x << " constant " << constant << " negate " << negate << " s " << s;
                        const float hi = m->Get(0, HalfRegister(t) + 1).v[sel];
                        if (s == 0) {
                            EXPECT_GE(hi, 0.0f);
                        }
                    }
                }
}

TEST_F(LoweringTest, JoinHalvesIntoTheFloatView) {
    const uint32_t v[4] = {0xFFFFFFFF, 0x10000, 7, 0x80000000};
    CodeGenInstr rec = Record(0, D(0, 0xD), R(HalfRegister(1) + 1), R(HalfRegister(1)));
    ctx->JoinIntegerHalves(rec);
    SetInt(1, v, true);
    RunClean();
    const Vec4 f = m->Get(0, 0);
    EXPECT_EQ(f.v[0], 4294967296.0f);
    EXPECT_FALSE(m->Written(0, 0, 1));
    EXPECT_EQ(f.v[2], 7.0f);
    EXPECT_EQ(f.v[3], 2147483648.0f);
}

TEST(LoweringAllocation, IntegerForm) {
    SweepAllocationFailures([](CodeGenContext& ctx) {
        CodeGenInstr rec = MakeRecord(30, D(0, 0xF), Neg(R(1)), Neg(C(2)));
        ctx.SplitIntegerSources(rec, 2, 0);
        CodeGenInstr join;
        join.m_auiDest[0] = D(3, 0x3);
        join.m_auiSrc[0] = R(4);
        join.m_auiSrc[1] = R(5);
        ctx.JoinIntegerHalves(join);
    });
}

}  // namespace
