// Address modes against their formulas over [-3, 3], the software filters'
// blends, and cube faces against GL 2.0's face table (away from the ties
// the lowering settles), on the shader-unit model.
#include <cmath>

#include "tests/shader_lowering/LoweringKit.h"

namespace {

using namespace lowertest;

class CoordTest : public LoweringTest {};

// The address modes as formulas: u mod 1; reflect at every integer
// (u mod 2 <= 1 ? u mod 2 : 2 - u mod 2); [0, 1]; [-1, 2]; |u| in [0, 1].
float AddressFormula(uint32_t mode, float u) {
    switch (mode) {
    case 2: {
        const float f = u - 2.0f * std::floor(u / 2.0f);
        return f <= 1.0f ? f : 2.0f - f;
    }
    case 3: return std::fmin(std::fmax(u, 0.0f), 1.0f);
    case 4: return std::fmin(std::fmax(u, -1.0f), 2.0f);
    case 5: return std::fmin(std::fabs(u), 1.0f);
    default: return u - std::floor(u);
    }
}

TEST_F(CoordTest, AddressModesSweep) {
    int checked = 0;
    for (uint32_t mode : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u})
        for (int i = -48; i <= 48; i += 4) {
            Restart();
            Vec4 in;
            for (int c = 0; c < 4; ++c) in.v[c] = static_cast<float>(i + c) / 16.0f;  // steps of 1/16 over [-3, 3]
            m->Set(0, 1, in);
            for (uint32_t c = 0; c < 4; ++c) {
                CodeGenInstr rec = Record(1, D(0, 1u << c), R(1));
                ctx->EmitAddressMode(rec, mode);
            }
            RunClean();
            const Vec4 v = m->Get(0, 0);
            for (int c = 0; c < 4; ++c) {
                EXPECT_FLOAT_EQ(v.v[c], AddressFormula(mode, in.v[c])) << "mode " << mode << " u " << in.v[c];
                ++checked;
            }
        }
    EXPECT_GT(checked, 700);
    // Worked examples: clamp -0.2 -> 0, 1.3 -> 1; border 2.5 -> 2, -3 ->
    // -1; mirror once -0.3 -> 0.3; mirror 1.25 -> 0.75, 2.25 -> 0.25.
    EXPECT_FLOAT_EQ(AddressFormula(3, -0.2f), 0.0f);
    EXPECT_FLOAT_EQ(AddressFormula(4, -3.0f), -1.0f);
    EXPECT_FLOAT_EQ(AddressFormula(5, -0.3f), 0.3f);
    EXPECT_FLOAT_EQ(AddressFormula(2, 2.25f), 0.25f);
}

TEST_F(CoordTest, Blends) {
    // Lerp by the fraction of 3.25 between r2 and r3.
    m->Set(0, 1, {{3.25f, 0, 0, 0}});
    m->Set(0, 2, {{1, 2, 3, 4}});
    m->Set(0, 3, {{5, 10, -3, 4}});
    CodeGenInstr rec = Record(0, D(0, 0xF), R(1), R(2), R(3));
    ctx->EmitLerpByFraction(rec);
    RunClean();
    for (int c = 0; c < 4; ++c)
        EXPECT_FLOAT_EQ(m->Get(0, 0).v[c], m->Get(0, 2).v[c] * 0.75f + m->Get(0, 3).v[c] * 0.25f);
    // Bilinear blend at (1.25, 7.5) of four corner values.
    Restart();
    m->Set(0, 1, {{1.25f, 7.5f, 0, 0}});
    const float q[4] = {1, 2, 4, 8};
    for (int i = 0; i < 4; ++i) m->Set(0, 2 + i, {{q[i], 10 * q[i], 0, 0}});
    rec = Record(0, D(0, 0x3), R(1), R(2), R(3));
    rec.m_auiSrc[3] = R(4);
    rec.m_auiSrc[4] = R(5);
    ctx->EmitBilinearBlend(rec);
    RunClean();
    const float want = q[0] * 0.75f * 0.5f + q[1] * 0.25f * 0.5f + q[2] * 0.75f * 0.5f + q[3] * 0.25f * 0.5f;
    EXPECT_FLOAT_EQ(m->Lane(0, 0, 0), want);
    EXPECT_FLOAT_EQ(m->Lane(0, 0, 1), 10 * want);
    // Corner average: replaced only where both tests hold.
    for (float test : {-1.0f, 1.0f}) {
        Restart();
        m->Set(0, 0, {{100, 0, 0, 0}});
        m->Set(0, 1, {{3, 0, 0, 0}});
        m->Set(0, 2, {{6, 0, 0, 0}});
        m->Set(0, 3, {{9, 0, 0, 0}});
        m->Set(0, 4, {{test, -1, 0, 0}});
        rec = Record(0, D(0, 0x1), R(1), R(2), R(3));
        rec.m_auiSrc[3] = R(4, 0x00);
        rec.m_auiSrc[4] = R(4, 0x55);
        ctx->EmitCornerAverage(rec, 4, 4);  // LT, LT
        RunClean();
        EXPECT_FLOAT_EQ(m->Lane(0, 0, 0), test < 0 ? 6.0f : 100.0f);
    }
}

// GL 2.0's cube-map face selection: major axis, sc, tc, then
// s = (sc / |ma| + 1) / 2, t = (tc / |ma| + 1) / 2.
void GlCube(const float r[3], float* s, float* t, int* face) {
    const float ax = std::fabs(r[0]), ay = std::fabs(r[1]), az = std::fabs(r[2]);
    float sc, tc, ma;
    if (ax >= ay && ax >= az) {
        *face = r[0] > 0 ? 0 : 1;
        sc = r[0] > 0 ? -r[2] : r[2];
        tc = -r[1];
        ma = ax;
    } else if (ay >= az) {
        *face = r[1] > 0 ? 2 : 3;
        sc = r[0];
        tc = r[1] > 0 ? r[2] : -r[2];
        ma = ay;
    } else {
        *face = r[2] > 0 ? 4 : 5;
        sc = r[2] > 0 ? r[0] : -r[0];
        tc = -r[1];
        ma = az;
    }
    *s = (sc / ma + 1) / 2;
    *t = (tc / ma + 1) / 2;
}

TEST_F(CoordTest, CubeFacesAgainstGl) {
    const float dirs[][3] = {{1, 0.2f, -0.3f},  {-2, 0.5f, 1}, {0.1f, 3, -0.4f},  {0.3f, -1, 0.9f},  {-0.2f, 0.1f, 5},
                             {0.7f, -0.6f, -1}, {-3, -2, 1},   {2.5f, 2, -2.25f}, {0.25f, 0.5f, -4}, {-0.1f, -7, 6}};
    for (const auto& r : dirs) {
        Restart();
        m->Set(0, 1, {{r[0], r[1], r[2], 0}});
        CodeGenInstr rec = Record(0, D(0, 0x7), R(1));
        rec.m_auiDest[1] = kEmptyOperand;
        ctx->EmitCubeCoordinates(rec);
        RunClean();
        float s, t;
        int face;
        GlCube(r, &s, &t, &face);
        const Vec4 v = m->Get(0, 0);
        EXPECT_NEAR(v.v[0], s, 1e-6) << r[0] << " " << r[1] << " " << r[2];
        EXPECT_NEAR(v.v[1], t, 1e-6) << r[0] << " " << r[1] << " " << r[2];
        EXPECT_EQ(v.v[2], static_cast<float>(face)) << r[0] << " " << r[1] << " " << r[2];
    }
    // Ties: (1, 1, 0.5) is +Y at (1.0, 0.75); (-2, 0, 1) is -X.
    const float ties[2][3] = {{1, 1, 0.5f}, {-2, 0, 1}};
    const float want[2][3] = {{1.0f, 0.75f, 2}, {0.75f, 0.5f, 1}};
    for (int i = 0; i < 2; ++i) {
        Restart();
        m->Set(0, 1, {{ties[i][0], ties[i][1], ties[i][2], 0}});
        CodeGenInstr rec = Record(0, D(0, 0x7), R(1));
        rec.m_auiDest[1] = kEmptyOperand;
        ctx->EmitCubeCoordinates(rec);
        RunClean();
        for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(m->Get(0, 0).v[c], want[i][c]) << i << " " << c;
    }
}

TEST_F(CoordTest, CubeFaceGradients) {
    // Direction (0.2, 3, -0.4) on +Y (s = x, t = z, ma = y): the face
    // gradients of 0.5 s / ma against finite differences.
    const float r[3] = {0.2f, 3, -0.4f}, dx[3] = {0.01f, 0.02f, 0.03f}, dy[3] = {-0.02f, 0.01f, 0.005f};
    m->Set(0, 1, {{r[0], r[1], r[2], 0}});
    m->Set(0, 2, {{dx[0], dx[1], dx[2], 0}});
    m->Set(0, 3, {{dy[0], dy[1], dy[2], 0}});
    CodeGenInstr rec = Record(0, kEmptyOperand, R(1), R(2), R(3));
    rec.m_auiDest[1] = D(0, 0xF);
    ctx->EmitCubeCoordinates(rec);
    RunClean();
    const Vec4 g = m->Get(0, 0);
    const auto d = [](float s, float ds, float ma, float dma) { return 0.5f * (ds * ma - s * dma) / (ma * ma); };
    EXPECT_NEAR(g.v[0], d(r[0], dx[0], r[1], dx[1]), 1e-6);
    EXPECT_NEAR(g.v[1], d(r[2], dx[2], r[1], dx[1]), 1e-6);
    EXPECT_NEAR(g.v[2], d(r[0], dy[0], r[1], dy[1]), 1e-6);
    EXPECT_NEAR(g.v[3], d(r[2], dy[2], r[1], dy[1]), 1e-6);
}

}  // namespace
