// The level of detail against GL 2.0's scale factor (log2 of the longer
// gradient in texels, plus bias, clamped to the unit's range and to the mip
// count), nearest-level rounding away from its ties, cube-face gradients,
// and the texel offset scaled by the level's size.
#include <cmath>
#include <random>

#include "tests/shader_lowering/LoweringKit.h"

namespace {

using namespace lowertest;

constexpr uint32_t kSlot = 2;

struct Unit {
    float w, h, d, levels;
    float bias, rounding, minLod, maxLod;
};

class LodTest : public LoweringTest {
protected:
    void LoadUnit(const Unit& u) {
        m->Set(kKindConstant, 31797 + kSlot, {{u.w * u.w, u.h * u.h, u.d * u.d, 0}});
        m->Set(kKindConstant, 31853 + kSlot, {{u.w, u.h, u.d, u.levels}});
        m->Set(kKindConstant, 31881 + kSlot, {{u.bias, u.rounding, u.minLod, u.maxLod}});
    }
    // The LOD of an opcode with coordinate r1, gradients r2, r3 (or the
    // explicit value in r2.x); r0.x the clamped LOD, r0.y LOD plus bias.
    Vec4 Lod(uint32_t op, uint32_t dim, const Unit& u, Vec4 c, Vec4 dx, Vec4 dy, bool clamp, bool nearest) {
        Restart();
        LoadUnit(u);
        m->Set(0, 1, c);
        m->Set(0, 2, dx);
        m->Set(0, 3, dy);
        CodeGenInstr rec = Record(op, D(0, 0x3), R(1), kSlot, op == 72 ? R(2, 0x00) : R(2));
        rec.m_auiSrc[3] = R(3);
        rec.m_auiDest[1] = dim == 3 ? D(4, 0x7) : kEmptyOperand;
        ctx->EmitLevelOfDetail(rec, dim, clamp ? 1 : 0, nearest ? 1 : 0);
        RunClean();
        return m->Get(0, 0);
    }
    static float Clamped(const Unit& u, float lambda) {
        const float l = std::fmin(std::fmax(lambda, u.minLod), u.maxLod);
        return std::fmax(std::fmin(l, u.levels - 1), 0.0f);
    }
};

TEST_F(LodTest, GradientsAgainstGlScaleFactor) {
    std::mt19937 rng(172);
    std::uniform_real_distribution<float> g(-0.05f, 0.05f);
    const Unit u = {256, 64, 16, 9, 0.25f, 0.5f, 0.5f, 6.5f};
    for (uint32_t dim : {1u, 2u, 4u})
        for (int i = 0; i < 20; ++i) {
            const Vec4 dx = {{g(rng), g(rng), g(rng), 0}}, dy = {{g(rng), g(rng), g(rng), 0}};
            float rho;
            if (dim == 1) {
                rho = std::fmax(std::fabs(dx.v[0]) * u.w, std::fabs(dy.v[0]) * u.w);
            } else {
                const auto len = [&](const Vec4& v) {
                    return std::sqrt(v.v[0] * v.v[0] * u.w * u.w + v.v[1] * v.v[1] * u.h * u.h +
                                     (dim == 4 ? v.v[2] * v.v[2] * u.d * u.d : 0.0f));
                };
                rho = std::fmax(len(dx), len(dy));
            }
            const float lambda = std::log2(rho);
            const Vec4 v = Lod(73, dim, u, {{0.5f, 0.5f, 0.5f, 0}}, dx, dy, true, false);
            EXPECT_NEAR(v.v[0], Clamped(u, lambda + u.bias), 2e-5) << "dim " << dim << " lambda " << lambda;
            EXPECT_NEAR(v.v[1], lambda + u.bias, 2e-5);
            // Nearest level: rounded to 1/256, plus the rounding offset,
            // clamped, made whole; away from the ties.
            const float r = std::floor(lambda * 256 + 0.5f) / 256 + u.rounding;
            if (std::fabs(r + u.bias - std::round(r + u.bias)) < 0.01f) continue;
            const Vec4 n = Lod(73, dim, u, {{0.5f, 0.5f, 0.5f, 0}}, dx, dy, true, true);
            const float want = std::fmax(
                std::fmin(std::floor(std::fmax(std::fmin(lambda + u.bias + 0.5f, u.maxLod), u.minLod)), u.levels - 1),
                0.0f);
            EXPECT_EQ(n.v[0], want) << "dim " << dim << " lambda " << lambda;
        }
}

TEST_F(LodTest, ExplicitAndZeroLevels) {
    // SAMPLE_C_LZ: level 0 before clamping; with a minimum of 2 the result
    // is 2 when the texture has 3 levels or more, else the last level.
    const Unit u3 = {64, 64, 1, 3, 0, 0.5f, 2, 100};
    EXPECT_EQ(Lod(71, 2, u3, {{0, 0, 0, 0}}, {}, {}, true, false).v[0], 2.0f);
    const Unit u2 = {64, 64, 1, 2, 0, 0.5f, 2, 100};
    EXPECT_EQ(Lod(71, 2, u2, {{0, 0, 0, 0}}, {}, {}, true, false).v[0], 1.0f);
    // SAMPLE_L: the given level plus bias, clamped; without the clamp the
    // value itself.
    const Unit u = {64, 64, 1, 7, 0.5f, 0.5f, 0, 4};
    EXPECT_EQ(Lod(72, 2, u, {{0, 0, 0, 0}}, {{1.25f, 0, 0, 0}}, {}, true, false).v[0], 1.75f);
    EXPECT_EQ(Lod(72, 2, u, {{0, 0, 0, 0}}, {{9.0f, 0, 0, 0}}, {}, true, false).v[0], 4.0f);
    EXPECT_EQ(Lod(72, 2, u, {{0, 0, 0, 0}}, {{9.0f, 0, 0, 0}}, {}, false, false).v[1], 9.5f);
    // Not a sampling opcode: the compile fails.
    Restart();
    CodeGenInstr rec = Record(45, D(0, 1), R(1), kSlot, R(2));
    ctx->EmitLevelOfDetail(rec, 2, 1, 0);
    EXPECT_TRUE(ctx->HasFailed());
}

TEST_F(LodTest, CubeFromFaceGradients) {
    // Direction on +Y: s = x, t = z over ma = y; the LOD of the face
    // coordinates' derivatives in texels.
    const Unit u = {128, 128, 6, 8, 0, 0.5f, -100, 100};
    const float r[3] = {0.2f, 3, -0.4f}, dx[3] = {0.01f, 0.02f, 0.03f}, dy[3] = {-0.02f, 0.01f, 0.005f};
    const Vec4 v =
        Lod(73, 3, u, {{r[0], r[1], r[2], 0}}, {{dx[0], dx[1], dx[2], 0}}, {{dy[0], dy[1], dy[2], 0}}, false, false);
    const auto d = [](float s, float ds, float ma, float dma) { return 0.5f * (ds * ma - s * dma) / (ma * ma); };
    const float lx = std::hypot(d(r[0], dx[0], r[1], dx[1]) * u.w, d(r[2], dx[2], r[1], dx[1]) * u.h);
    const float ly = std::hypot(d(r[0], dy[0], r[1], dy[1]) * u.w, d(r[2], dy[2], r[1], dy[1]) * u.h);
    EXPECT_NEAR(v.v[0], std::log2(std::fmax(lx, ly)), 2e-5);
    // The face coordinate of the direction went to word 6.
    const Vec4 f = m->Get(0, 4);
    EXPECT_NEAR(f.v[0], 0.5f * r[0] / r[1] + 0.5f, 1e-6);
    EXPECT_NEAR(f.v[1], 0.5f * r[2] / r[1] + 0.5f, 1e-6);
    EXPECT_EQ(f.v[2], 2.0f);
}

TEST_F(LodTest, TexelOffsetScaledByTheLevel) {
    // A 2D array at explicit level 1 (128 x 32 there): (0.5, 0.25, slice 3,
    // 7) moved by (2, -1) texels; the slice and the w component kept.
    const Unit u = {256, 64, 4, 9, 0, 0.5f, 0, 100};
    LoadUnit(u);
    ASSERT_TRUE(ctx->m_vResourceDecls.PushBack({5, {0, 0}, (2u << 6) | (1u << 20)}));
    m->Set(0, 1, {{0.5f, 0.25f, 3, 7}});
    m->Set(0, 2, {{1, 0, 0, 0}});
    m->Set(kKindConstant, 40, {{2, -1, 0, 0}});
    CodeGenInstr rec = Record(72, D(0, 0xF), R(1), kSlot, 0x70E40005);
    rec.m_auiSrc[3] = R(2, 0x00);
    rec.m_auiSrc[4] = kEmptyOperand;
    MUINT32 size, array, mip;
    ctx->EmitTexelOffset(rec, 2, C(40), 0, &size, &array, &mip);
    EXPECT_EQ(size, 0x30000u);
    EXPECT_EQ(array, 0x40000u);
    EXPECT_EQ(mip, 0x80000u);
    RunClean();
    const Vec4 v = m->Get(0, 0);
    EXPECT_FLOAT_EQ(v.v[0], 0.5f + 2.0f / 128);
    EXPECT_FLOAT_EQ(v.v[1], 0.25f - 1.0f / 32);
    EXPECT_EQ(v.v[2], 3.0f);
    EXPECT_EQ(v.v[3], 7.0f);
}

}  // namespace
