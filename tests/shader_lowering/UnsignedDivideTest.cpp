// UDIV on the shader-unit model: the division loop run as the block tree it
// lowers into (32 iterations of the REP loop on its integer constant), the
// quotient and remainder against native unsigned division, a zero divisor
// against all ones.
#include <random>

#include "tests/shader_lowering/LoweringKit.h"

namespace {

using namespace lowertest;

class DivideTest : public LoweringTest {
protected:
    // Divides a by b componentwise through the lowered loop; the dividend in
    // register 1 (read with the swizzle), the divisor in register 2 (negated
    // when asked: the builder divides by its two's complement).
    void Divide(const uint32_t a[4], const uint32_t b[4], uint32_t sw, bool negate, uint32_t q[4], uint32_t r[4],
                uint32_t qMask = 0xF, uint32_t rMask = 0xF) {
        Restart();
        SetInt(1, a);
        SetInt(2, b);
        CodeGenInstr rec = Record(78, D(0, qMask), R(1, sw), negate ? Neg(R(2)) : R(2));
        rec.m_auiDest[1] = D(3, rMask);
        ASSERT_TRUE(ctx->EmitUnsignedDivide(rec));
        ASSERT_EQ(ctx->BlockDepth(), 1u);
        m->RunTree(ctx->FirstBlock());
        ASSERT_TRUE(m->errors.empty()) << m->Errors();
        ASSERT_FALSE(ctx->HasFailed());
        for (int c = 0; c < 4; ++c) {
            q[c] = ((qMask >> c) & 1) != 0 ? GetInt(0, c) : 0;
            r[c] = ((rMask >> c) & 1) != 0 ? GetInt(3, c) : 0;
        }
    }
    static void Native(uint32_t a, uint32_t b, uint32_t* q, uint32_t* r) {
        *q = b == 0 ? 0xFFFFFFFF : a / b;
        *r = b == 0 ? 0xFFFFFFFF : a % b;
    }
};

TEST_F(DivideTest, WorkedExamplesAndZeroDivisor) {
    // 100/7, 65536/65536, 0xFFFFFFFF/1, 0xFFFFFFFF/0x10001, then
    // 0xFFFFFFFE/0xFFFFFFFF, x/0, 0/0 and a divisor whose low half is 0.
    const uint32_t a[2][4] = {{100, 65536, 0xFFFFFFFF, 0xFFFFFFFF}, {0xFFFFFFFE, 12345, 0, 0x12345678}};
    const uint32_t b[2][4] = {{7, 65536, 1, 0x10001}, {0xFFFFFFFF, 0, 0, 0x10000}};
    const uint32_t wantQ[2][4] = {{14, 1, 0xFFFFFFFF, 0xFFFF}, {0, 0xFFFFFFFF, 0xFFFFFFFF, 0x1234}};
    const uint32_t wantR[2][4] = {{2, 0, 0, 0}, {0xFFFFFFFE, 0xFFFFFFFF, 0xFFFFFFFF, 0x5678}};
    for (int row = 0; row < 2; ++row) {
        uint32_t q[4], r[4];
        Divide(a[row], b[row], 0xE4, false, q, r);
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(q[c], wantQ[row][c]) << std::hex << a[row][c] << " / " << b[row][c];
            EXPECT_EQ(r[c], wantR[row][c]) << std::hex << a[row][c] << " % " << b[row][c];
        }
    }
}

TEST_F(DivideTest, BoundaryAndRandomPairsAgainstNative) {
    std::vector<uint32_t> v(std::begin(kBoundaries), std::end(kBoundaries));
    std::mt19937 rng(78);
    for (int i = 0; i < 9; ++i) v.push_back(rng() >> (rng() % 32));
    int checked = 0;
    for (size_t i = 0; i < v.size(); ++i)
        for (size_t k = 0; k < v.size(); k += 4) {
            uint32_t a[4], b[4], q[4], r[4];
            for (int c = 0; c < 4; ++c) a[c] = v[(i + c) % v.size()], b[c] = v[(k + c) % v.size()];
            // Plain, then swizzled dividend and negated divisor.
            const bool odd = ((i + k) & 1) != 0;
            const uint32_t sw = odd ? 0x1B : 0xE4;  // .wzyx
            Divide(a, b, sw, odd, q, r);
            if (HasFatalFailure()) return;
            for (int c = 0; c < 4; ++c) {
                const uint32_t x = a[(sw >> (2 * c)) & 3], y = odd ? 0u - b[c] : b[c];
                uint32_t wq, wr;
                Native(x, y, &wq, &wr);
                EXPECT_EQ(q[c], wq) << std::hex << x << " / " << y;
                EXPECT_EQ(r[c], wr) << std::hex << x << " % " << y;
                ++checked;
            }
        }
    EXPECT_GT(checked, 100);
}

TEST_F(DivideTest, OneLoopConstantPerProgramAndPartialDestinations) {
    // Two UDIVs share one record; after the reset the next one makes a new.
    uint32_t a[4] = {9, 8, 7, 6}, b[4] = {2, 3, 4, 5}, q[4], r[4];
    CodeGenInstr rec = Record(78, D(0, 0xF), R(1), R(2));
    rec.m_auiDest[1] = D(3, 0xF);
    CodeGenInstr rec2 = rec;
    ASSERT_TRUE(ctx->EmitUnsignedDivide(rec));
    ASSERT_TRUE(ctx->EmitUnsignedDivide(rec2));
    ASSERT_EQ(ctx->m_vVectorConsts.Size(), 1u);
    const CgVectorConst& k = ctx->m_vVectorConsts[0];
    EXPECT_EQ(k.m_uiRegister, 0u);
    EXPECT_EQ(k.m_uiRegister2, 0u);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(k.m_aiValues[c], 32);
    EXPECT_EQ(ctx->m_uiIntConstsUsed, 1u);
    ctx->Reset();
    EXPECT_EQ(ctx->m_iDivisionLoopConst, -1);
    // No remainder destination: the same loop, the quotient alone; a
    // remainder of y and w alone.
    Divide(a, b, 0xE4, false, q, r, 0xF, 0x0);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(q[c], a[c] / b[c]);
    EXPECT_EQ(ctx->m_vVectorConsts.Size(), 1u);
    Divide(a, b, 0xE4, false, q, r, 0x0, 0xA);
    EXPECT_EQ(r[1], 8u % 3);
    EXPECT_EQ(r[3], 6u % 5);
}

TEST(LoweringAllocation, UnsignedDivide) {
    SweepAllocationFailures([](CodeGenContext& ctx) {
        CodeGenInstr rec;
        rec.m_uiOpcode = 78;
        rec.m_auiDest[0] = D(0, 0xF);
        rec.m_auiDest[1] = D(3, 0x3);
        rec.m_auiSrc[0] = R(1);
        rec.m_auiSrc[1] = R(2);
        if (ctx.EmitUnsignedDivide(rec) == 0) ctx.MarkFailed();
    });
}

}  // namespace
