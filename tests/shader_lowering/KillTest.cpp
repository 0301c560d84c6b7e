// Kill folds into the kill register, DISCARD and MOVC on 32-bit conditions
// through their halves, and the front-face and integer inputs, on the
// shader-unit model.
#include "shader/codegen/TextureUnits.h"
#include "tests/shader_lowering/LoweringKit.h"

namespace {

using namespace lowertest;

constexpr uint32_t kKill = 0xFFF9;

class KillTest : public LoweringTest {
protected:
    // TEXKILL of register 1 with the mask and comparison code.
    void Kill(uint32_t mask, uint32_t code) {
        CodeGenInstr rec = Record(65, D(1, mask), 0);
        rec.m_uiControl = code << 16;
        ctx->EmitTexKill(rec);
    }
    bool Killed(int lane) { return m->Lane(0, kKill, lane) != 0.0f; }
};

TEST_F(KillTest, FoldsAccumulate) {
    // The first fold writes without reading the register; a later passing
    // fold keeps an earlier kill.
    m->Set(0, 1, {{-1, 2, 3, -4}});
    Kill(0x1, 0);  // x >= 0 fails
    EXPECT_EQ(ctx->m_iKillTestCount, 1);
    Kill(0x2, 0);  // y >= 0 passes
    const auto steps = Steps();
    RunClean();
    EXPECT_TRUE(Killed(0));
    EXPECT_TRUE(Killed(1));
    ASSERT_GE(steps.size(), 2u);          // the second reads its destination: a move follows
    EXPECT_EQ(steps[0].s1, 0x2000F9C2u);  // 0.0, not the register
    EXPECT_EQ(steps[1].s1, 0x0044FFF9u);
    // .z alone compares z in both lanes; .xyzw makes two folds.
    Restart();
    m->Set(0, 1, {{-1, -1, 5, -4}});
    Kill(0x4, 0);
    EXPECT_EQ(Steps()[0].s0, R(1, 0xAA));
    RunClean();
    EXPECT_FALSE(Killed(0));
    EXPECT_FALSE(Killed(1));
    Restart();
    m->Set(0, 1, {{1, 2, 3, 4}});
    Kill(0xF, 4);  // LT 0: survives where negative, so every positive dies
    EXPECT_EQ(ctx->m_iKillTestCount, 2);
    RunClean();
    EXPECT_TRUE(Killed(0) && Killed(1));
    // No mask: nothing.
    Restart();
    Kill(0, 0);
    EXPECT_TRUE(Steps().empty());
}

TEST_F(KillTest, DiscardTestsBothHalves) {
    // DISCARD_NZ (EQ: survives where 0) and DISCARD_Z (NE); a condition
    // whose low half is 0 but high half is not is nonzero.
    for (uint32_t cond : {0u, 1u, 0x10000u, 0xFFFFFFFFu})
        for (uint32_t code : {2u, 5u}) {
            Restart();
            const uint32_t v[4] = {cond, 0, 0, 0};
            SetInt(1, v);
            CodeGenInstr rec = Record(13, 0, R(1, 0x00));
            rec.m_uiControl = code << 16;
            ctx->EmitDiscard(rec);
            RunClean();
            const bool killed = code == 2 ? cond != 0 : cond == 0;
            EXPECT_EQ(Killed(0), killed) << std::hex << cond << " code " << code;
        }
}

TEST_F(KillTest, MovcSelectsInAllThreeForms) {
    // The condition 0x00010000 (low half 0) selects source 1.
    const uint32_t cond[4] = {0x10000, 0, 1, 0xFFFFFFFF};
    const uint32_t a[4] = {11, 12, 0x80000000, 14}, b[4] = {21, 0xFFFF0000, 23, 24};
    SetInt(1, cond);
    SetInt(2, a);
    SetInt(3, b);
    m->Set(0, 2, {{11, 12, -2147483648.0f, 14}});
    m->Set(0, 3, {{21, -65536.0f, 23, 24}});
    m->Set(0, 1, {{65536, 0, 1, -1}});
    CodeGenInstr rec = Record(55, D(0, 0xF), R(1), R(2), R(3));
    ctx->EmitMovc(rec);
    RunClean();
    const Vec4 f = m->Get(0, 0);
    for (int c = 0; c < 4; ++c) {
        const uint32_t want = cond[c] != 0 ? a[c] : b[c];
        EXPECT_EQ(GetInt(0, c), want) << c;
        EXPECT_EQ(f.v[c], cond[c] != 0 ? m->Get(0, 2).v[c] : m->Get(0, 3).v[c]) << c;
    }
}

TEST_F(KillTest, FrontFaceAndIntegerInputs) {
    // Front face: 0xFFFFFFFF, else 0 (a face value of exactly 0 too).
    for (float face : {1.0f, -1.0f, 0.0f}) {
        Restart();
        m->SetLane(kKindMisc, 1, 0, face);
        m->SetLane(kKindConstant, 0xF9BE, 0, 1.0f);
        ctx->EmitFrontFaceInput(3, 0x10000);
        RunClean();
        const uint32_t r = (0xFF98 + 6) / 2;
        EXPECT_EQ(GetInt(r, 0), face > 0 ? 0xFFFFFFFFu : 0u) << face;
        EXPECT_EQ(m->Lane(0, 0xFF98 + 6, 0), face > 0 ? 4294967295.0f : 0.0f);
    }
    // A constant input delivered as halves, and the primitive id in x, y.
    Restart();
    const uint32_t v[4] = {0x12345678, 7, 0xFFFFFFFF, 0x10000};
    Vec4 lo, hi;
    for (int c = 0; c < 4; ++c) lo.v[c] = static_cast<float>(v[c] & 0xFFFF), hi.v[c] = static_cast<float>(v[c] >> 16);
    const uint32_t loReg = OperandRegister(IntegerAlias(4)) / 2;
    m->Set(kKindInput, loReg, lo);
    m->Set(kKindInput, loReg + 1, hi);
    ctx->EmitIntegerInput(2, 0xF0000, 0, 0);
    RunClean();
    const uint32_t r = (0xFF98 + 4) / 2;
    for (int c = 0; c < 4; ++c) EXPECT_EQ(GetInt(r, c), v[c]);
    EXPECT_EQ(m->Lane(0, 0xFF98 + 4, 0), static_cast<float>(0x12345678));
    Restart();
    m->Set(kKindInput, 2, {{0x5678, 0x1234, 0, 0}});
    ctx->EmitIntegerInput(2, 0x10000, 0, 1);
    RunClean();
    EXPECT_EQ(GetInt(r, 0), 0x12345678u);
    // Interpolated: the float view split into halves.
    Restart();
    m->Set(kKindInput, 2, {{70000, 0, 0, 0}});
    ctx->EmitIntegerInput(2, 0x10000, 1, 0);
    RunClean();
    EXPECT_EQ(GetInt(r, 0), 70000u);
}

// A one-texel texture on a unit.
void OneTexel(Machine& m, uint32_t unit, Vec4 v) {
    Machine::Texture t;
    t.levels.push_back({v});
    m.textures[unit] = t;
}

TEST_F(KillTest, PatternAndCoverageEpilogues) {
    // The pattern texel (1, -0.5, 2, -9): y is negative, the pixel dies (w
    // is not tested); (1, 0.5, 2, -9) lives.
    TextureUnitKeyTable keys = {};
    for (float y : {-0.5f, 0.5f}) {
        Restart();
        OneTexel(*m, 28, {{1, y, 2, -9}});
        m->SetLane(kKindMisc, 0, 0, 3);
        m->SetLane(kKindMisc, 0, 1, 5);
        m->Set(kKindConstant, 0xF986 / 2, {{0.25f, 0.25f, 0, 0}});
        ctx->EmitPatternKill(&keys);
        RunClean();
        EXPECT_EQ(Killed(0) || Killed(1), y < 0);
    }
    // Coverage: texture 30 or 29 by c[0xF9B8].z, plus the face's enable,
    // against the threshold (0.734375, or the smallest normal float with
    // flag bit 8); alpha scaled by the saturated coverage.
    const struct {
        float cov30, cov29, chooser, face, enable;
        bool bit8;
    } rows[] = {{0.5f, 0.9f, 1, 1, 0, false},
                {0.5f, 0.9f, -1, 1, 0, false},
                {0.5f, 0.9f, 1, 1, 0.5f, false},
                {0.0f, 0.0f, 1, -1, 0, true},
                {0.1f, 0.0f, 1, -1, 0, true}};
    for (const auto& r : rows) {
        Restart();
        keys.m_uiFlags = r.bit8 ? 1u << 8 : 0;
        OneTexel(*m, 30, {{r.cov30, 0, 0, 0}});
        OneTexel(*m, 29, {{r.cov29, 0, 0, 0}});
        m->SetLane(kKindMisc, 2, 0, 0.5f);
        m->SetLane(kKindMisc, 2, 1, 0.5f);
        m->SetLane(kKindMisc, 1, 0, r.face);
        m->Set(kKindConstant, 0xF9B8 / 2, {{r.enable, 0, r.chooser, 0}});
        m->Set(0, 0xFFD8 / 2, {{0, 0, 0, 0.8f}});
        ctx->EmitCoverageAlpha(&keys);
        RunClean();
        const float c =
            std::fmin(std::fmax((r.chooser >= 0 ? r.cov30 : r.cov29) + (r.face >= 0 ? r.enable : 0), 0.0f), 1.0f);
        const float threshold = r.bit8 ? 1.17549435e-38f : 0.734375f;
        EXPECT_EQ(Killed(0), c - threshold < 0) << c;
        EXPECT_FLOAT_EQ(m->Lane(0, 0xFFD9, 1), 0.8f * c);
    }
}

TEST(LoweringAllocation, KillsAndConditions) {
    SweepAllocationFailures([](CodeGenContext& ctx) {
        CodeGenInstr k = MakeRecord(65, D(1, 0xF), 0);
        ctx.EmitTexKill(k);
        CodeGenInstr d = MakeRecord(13, 0, R(1, 0x00));
        d.m_uiControl = 0x20000;
        ctx.EmitDiscard(d);
        CodeGenInstr m = MakeRecord(55, D(0, 0xF), R(1), R(2), R(3));
        ctx.EmitMovc(m);
        ctx.EmitFrontFaceInput(3, 0x10000);
        ctx.EmitIntegerInput(2, 0xF0000, 1, 0);
    });
}

}  // namespace
