// SAMPLE, SAMPLE_L and SAMPLE_B on the shader-unit model's test textures,
// whose texels hold their own index: the texel reached, the level chosen,
// texel offsets, the result swizzle, texel conversions, integer formats
// and the unit's binding record.
#include "shader/codegen/Sm4Input.h"
#include "shader/codegen/TextureUnits.h"
#include "tests/shader_lowering/LoweringKit.h"

namespace {

using namespace lowertest;

constexpr uint32_t kResource = 6, kSampler = 1, kSlot = 4;

class SamplingTest : public LoweringTest {
protected:
    void SetUp() override {
        LoweringTest::SetUp();
        keys = {};
        binding.Reset();
        // The texture sits on one unit whether or not a sample carries an
        // offset (the binding record tells the two apart by their flag).
        binding.m_aUnits.Append(Sm4BindingInfo::MakeUnit(kSlot, Sm4BindingInfo::kNoSampler, kResource, 0, 0));
        binding.m_aUnits.Append(Sm4BindingInfo::MakeUnit(kSlot, kSampler, kResource, 0, 1));
    }
    // The binding record's arrays go back before the allocator does.
    void TearDown() override {
        binding.m_aUnits.FreeStorage();
        binding.m_aLoopLimits.FreeStorage();
        LoweringTest::TearDown();
    }
    // An 8 x 4 texture of 4 levels; texel (i, j) of level l holds
    // (i, j, l, value) with value = fill(i, j, l).
    void LoadTexture(float (*fill)(uint32_t, uint32_t, uint32_t)) {
        Machine::Texture t;
        t.width = 8;
        t.height = 4;
        for (uint32_t l = 0; l < 4; ++l) {
            const uint32_t w = std::max(8u >> l, 1u), h = std::max(4u >> l, 1u);
            std::vector<Vec4> level;
            for (uint32_t j = 0; j < h; ++j)
                for (uint32_t i = 0; i < w; ++i)
                    level.push_back(
                        {{static_cast<float>(i), static_cast<float>(j), static_cast<float>(l), fill(i, j, l)}});
            t.levels.push_back(level);
        }
        m->textures[kSlot] = t;
        m->Set(kKindConstant, 31797 + kSlot, {{64, 16, 1, 0}});
        m->Set(kKindConstant, 31853 + kSlot, {{8, 4, 1, 4}});
        m->Set(kKindConstant, 31881 + kSlot, {{0, 0.5f, 0, 100}});
    }
    // SAMPLE-family op of (u, v) with the LOD or bias w into r0, through
    // the resource swizzle and an offset literal in c40.
    Vec4 Sample(uint32_t op, float u, float v, float w, uint32_t swizzle = 0xE4, uint32_t offset = kEmptyOperand,
                uint32_t returnTypes = 0) {
        ctx->m_vResourceDecls.Clear();
        EXPECT_TRUE(ctx->m_vResourceDecls.PushBack({kResource, {0, returnTypes}, 2u << 6}));
        m->Set(0, 1, {{u, v, 0, 0}});
        m->Set(0, 2, {{w, 0, 0, 0}});
        CodeGenInstr rec =
            Record(op, D(0, 0xF), R(1), 0x70000000u | (swizzle << 16) | kResource, 0x60000000u | kSampler);
        rec.m_auiSrc[3] = R(2, 0x00);
        rec.m_auiSrc[4] = kEmptyOperand;
        ctx->EmitSample(rec, &binding, &keys, offset, 1, 0, 0);
        RunClean();
        return m->Get(0, 0);
    }
    static float Zero(uint32_t, uint32_t, uint32_t) { return 0.5f; }
    TextureUnitKeyTable keys;
    Sm4BindingInfo binding;
};

TEST_F(SamplingTest, TexelsLevelsAndOffsets) {
    LoadTexture(Zero);
    // (0.3, 0.6) reaches texel (2, 2) of level 0; wrapping (-0.1, 1.1)
    // reaches (7, 0).
    Vec4 v = Sample(69, 0.3f, 0.6f, 0);
    EXPECT_EQ(v.v[0], 2.0f);
    EXPECT_EQ(v.v[1], 2.0f);
    EXPECT_EQ(v.v[2], 0.0f);
    Restart();
    LoadTexture(Zero);
    v = Sample(69, -0.1f, 1.1f, 0);
    EXPECT_EQ(v.v[0], 7.0f);
    EXPECT_EQ(v.v[1], 0.0f);
    // SAMPLE_L at level 1.5: level 1 (4 x 2), texel (1, 1).
    Restart();
    LoadTexture(Zero);
    v = Sample(72, 0.3f, 0.6f, 1.5f);
    EXPECT_EQ(v.v[2], 1.0f);
    EXPECT_EQ(v.v[0], 1.0f);
    EXPECT_EQ(v.v[1], 1.0f);
    // SAMPLE_B: the bias as the level of a magnified pixel.
    Restart();
    LoadTexture(Zero);
    v = Sample(74, 0.3f, 0.6f, 2.0f);
    EXPECT_EQ(v.v[2], 2.0f);
    // An offset of (3, -1) texels at level 0: texel (5, 1); the same offset
    // at explicit level 1 moves by level-1 texels: (1 + 3, 1 - 1) = (4 mod 4, 0).
    Restart();
    LoadTexture(Zero);
    m->Set(kKindConstant, 20, {{3, -1, 0, 0}});
    v = Sample(69, 0.3f, 0.6f, 0, 0xE4, C(20));
    EXPECT_EQ(v.v[0], 5.0f);
    EXPECT_EQ(v.v[1], 1.0f);
    Restart();
    LoadTexture(Zero);
    m->Set(kKindConstant, 20, {{3, -1, 0, 0}});
    v = Sample(72, 0.3f, 0.6f, 1.0f, 0xE4, C(20));
    EXPECT_EQ(v.v[0], 0.0f);
    EXPECT_EQ(v.v[1], 0.0f);
    EXPECT_EQ(v.v[2], 1.0f);
    // The resource swizzle: .zyxw.
    Restart();
    LoadTexture(Zero);
    v = Sample(69, 0.3f, 0.6f, 0, 0xC6);
    EXPECT_EQ(v.v[0], 0.0f);
    EXPECT_EQ(v.v[2], 2.0f);
    // The binding record of the slot, added once.
    EXPECT_EQ(ctx->m_vSamplerBindings.Size(), 1u);
    EXPECT_EQ(ctx->m_vSamplerBindings[0].m_uiSlot, kSlot);
}

TEST_F(SamplingTest, ConversionsAndIntegerFormats) {
    // Alpha (kind 11): (0, 0, 0, a); luminance (13): (l, l, l, 1);
    // intensity (12): (i, i, i, i); luminance-alpha (14): (l, l, l, a).
    const struct {
        uint32_t kind;
        float want[4];
    } rows[] = {{11, {0, 0, 0, 2}}, {13, {2, 2, 2, 1}}, {12, {2, 2, 2, 2}}, {14, {2, 2, 2, 1}}};  // texel (2, 1, 0, .5)
    for (const auto& row : rows) {
        Restart();
        LoadTexture(Zero);
        keys.SetKey(kSlot, uint64_t{row.kind} << 14);
        const Vec4 v = Sample(69, 0.3f, 0.3f, 0);
        for (int c = 0; c < 4; ++c) EXPECT_EQ(v.v[c], row.want[c]) << "kind " << row.kind << " component " << c;
    }
    // A depth texel (option bit 8) expanded from x by its mode in option
    // bits 9-10: luminance (d, d, d, 1), intensity (d, d, d, d), alpha
    // (0, 0, 0, d); mode 3 names none and fails the compile.
    const struct {
        uint32_t mode;
        float want[4];
    } depthRows[] = {{0, {2, 2, 2, 1}}, {1, {2, 2, 2, 2}}, {2, {0, 0, 0, 2}}};
    for (const auto& row : depthRows) {
        Restart();
        LoadTexture(Zero);
        keys.SetKey(kSlot, uint64_t{1} << 8 | uint64_t{row.mode} << 9);
        const Vec4 v = Sample(69, 0.3f, 0.3f, 0);
        for (int c = 0; c < 4; ++c) EXPECT_EQ(v.v[c], row.want[c]) << "depth mode " << row.mode << " component " << c;
    }
    Restart();
    LoadTexture(Zero);
    keys.SetKey(kSlot, uint64_t{1} << 8 | uint64_t{3} << 9);
    ctx->m_vResourceDecls.PushBack({kResource, {0, 0}, 2u << 6});
    CodeGenInstr depthRec = Record(69, D(0, 0xF), R(1), 0x70E40000u | kResource, 0x60000000u | kSampler);
    ctx->EmitSample(depthRec, &binding, &keys, kEmptyOperand, 1, 0, 0);
    EXPECT_TRUE(ctx->HasFailed()) << "depth mode 3";
    // An all-zero key: no conversion at all; flag bits 0-3 force 1.0.
    Restart();
    LoadTexture(Zero);
    keys.SetKey(kSlot, 0x5);
    Vec4 v = Sample(69, 0.3f, 0.6f, 0);
    EXPECT_EQ(v.v[0], 1.0f);
    EXPECT_EQ(v.v[1], 2.0f);
    EXPECT_EQ(v.v[2], 1.0f);
    // 8-bit unsigned integer texels fetched normalised: 200/256 gives 200;
    // signed: 200 is -56, 100 stays 100.
    for (bool sgn : {false, true}) {
        Restart();
        LoadTexture([](uint32_t i, uint32_t, uint32_t) { return (i == 2 ? 200.0f : 100.0f) / 256.0f; });
        keys.SetKey(kSlot, (uint64_t{1} << 29) | (sgn ? uint64_t{1} << 32 : 0));
        Sample(69, 0.3f, 0.6f, 0);
        EXPECT_EQ(static_cast<int32_t>(GetInt(0, 3)), sgn ? -56 : 200);
        Restart();
        LoadTexture([](uint32_t i, uint32_t, uint32_t) { return (i == 2 ? 200.0f : 100.0f) / 256.0f; });
        keys.SetKey(kSlot, (uint64_t{1} << 29) | (sgn ? uint64_t{1} << 32 : 0));
        Sample(69, 0.1f, 0.6f, 0);
        EXPECT_EQ(static_cast<int32_t>(GetInt(0, 3)), 100);
    }
    // A float format with unsigned return types in z and w: FTOU there.
    Restart();
    keys = {};
    LoadTexture([](uint32_t, uint32_t, uint32_t) { return 7.9f; });
    Sample(69, 0.3f, 0.6f, 0, 0xE4, kEmptyOperand, 0x4400);
    EXPECT_EQ(GetInt(0, 3), 7u);
    EXPECT_EQ(m->Lane(0, 0, 0), 2.0f);
    // An undeclared resource, a format class beyond 3: the compile fails.
    Restart();
    keys.SetKey(kSlot, uint64_t{5} << 29);
    LoadTexture(Zero);
    ctx->m_vResourceDecls.PushBack({kResource, {0, 0}, 2u << 6});
    CodeGenInstr rec = Record(69, D(0, 0xF), R(1), 0x70E40000u | kResource, 0x60000000u | kSampler);
    ctx->EmitSample(rec, &binding, &keys, kEmptyOperand, 1, 0, 0);
    EXPECT_TRUE(ctx->HasFailed());
    Restart();
    keys = {};
    ctx->EmitSample(rec, &binding, &keys, kEmptyOperand, 1, 0, 0);
    EXPECT_TRUE(ctx->HasFailed());
}

}  // namespace

namespace {

TEST(LoweringAllocation, TextureBuilders) {
    SweepAllocationFailures([](CodeGenContext& ctx) {
        using namespace lowertest;
        if (ctx.m_vResourceDecls.PushBack({kResource, {0, 0x4400}, 2u << 6}) == 0) {
            ctx.MarkFailed();
            return;
        }
        Sm4BindingInfo binding;
        binding.m_aUnits.Append(Sm4BindingInfo::MakeUnit(kSlot, Sm4BindingInfo::kNoSampler, kResource, 0, 0));
        TextureUnitKeyTable keys = {};
        keys.SetKey(kSlot, uint64_t{13} << 14);
        CodeGenInstr s = MakeRecord(72, D(0, 0xF), R(1), 0x70E40000u | kResource, 0x60000000u | kSampler);
        s.m_auiSrc[3] = R(2, 0x00);
        s.m_auiSrc[4] = kEmptyOperand;
        ctx.EmitSample(s, &binding, &keys, C(20), 1, 0, 0);
        CodeGenInstr q = MakeRecord(61, D(3, 0xF), R(1, 0x00), 0x70E40000u | kResource);
        ctx.EmitResInfo(q, &binding, 2);
        CodeGenInstr l = MakeRecord(73, D(4, 0x3), R(1), kSlot, R(2));
        l.m_auiSrc[3] = R(3);
        l.m_auiDest[1] = D(5, 0x7);
        ctx.EmitLevelOfDetail(l, 3, 1, 1);
        CodeGenInstr a = MakeRecord(1, D(6, 0x1), R(1));
        ctx.EmitAddressMode(a, 2);
    });
}

}  // namespace

namespace {

using namespace lowertest;

// Depth texels of an 8 x 4 texture, in every component.
float Depth(uint32_t i, uint32_t j) { return static_cast<float>((i * 5 + j * 3) % 8) / 8.0f; }

class ShadowTest : public SamplingTest {
protected:
    void LoadDepth() {
        Machine::Texture t;
        t.width = 8;
        t.height = 4;
        std::vector<Vec4> level;
        for (uint32_t j = 0; j < 4; ++j)
            for (uint32_t i = 0; i < 8; ++i) {
                const float d = Depth(i, j);
                level.push_back({{d, d, d, d}});
            }
        t.levels.push_back(level);
        m->textures[kSlot] = t;
        m->Set(kKindConstant, 31797 + kSlot, {{64, 16, 1, 0}});
        m->Set(kKindConstant, 31853 + kSlot, {{8, 4, 1, 1}});
        m->Set(kKindConstant, 31881 + kSlot, {{0, 0.5f, 0, 100}});
    }
    // SAMPLE_C_LZ (LOD 0) of (u, v) against ref under the comparison
    // function (2 LT, ..., 7 GE) with both filters point or linear.
    float SampleC(float u, float v, float ref, uint32_t func, uint32_t filter) {
        Restart();
        LoadDepth();
        keys.SetKey(kSlot, (uint64_t{func} << 34) | (uint64_t{filter} << 39) | (uint64_t{filter} << 41));
        EXPECT_TRUE(ctx->m_vResourceDecls.PushBack({kResource, {0, 0}, 2u << 6}));
        m->Set(0, 1, {{u, v, 0, 0}});
        m->Set(0, 2, {{ref, 0, 0, 0}});
        CodeGenInstr rec = Record(71, D(0, 0x1), R(1), 0x70E40000u | kResource, 0x60000000u | kSampler);
        rec.m_auiSrc[3] = R(2, 0x00);
        rec.m_auiSrc[4] = kEmptyOperand;
        ctx->EmitSampleCompare(rec, &binding, &keys, kEmptyOperand);
        RunClean();
        return m->Lane(0, 0, 0);
    }
    static bool Passes(uint32_t func, float ref, float d) {
        switch (func) {
        case 2: return ref < d;
        case 3: return ref == d;
        case 4: return ref <= d;
        case 5: return ref > d;
        case 6: return ref != d;
        case 7: return ref >= d;
        default: return func == 8;
        }
    }
};

TEST_F(ShadowTest, PointAndPercentageCloserAgainstReference) {
    for (uint32_t func : {2u, 4u, 5u, 7u})
        for (float u : {0.13f, 0.4f, 0.57f, 0.81f})
            for (float v : {0.22f, 0.49f, 0.7f}) {
                const float ref = 0.4f;
                // Point: the texel under the coordinate.
                const float p =
                    Passes(func, ref, Depth(static_cast<uint32_t>(u * 8), static_cast<uint32_t>(v * 4))) ? 1.0f : 0.0f;
                EXPECT_EQ(SampleC(u, v, ref, func, 0), p) << func << " " << u << " " << v;
                // Linear: four comparisons blended by the weights of the
                // texel-space position half a texel back.
                const float x = u * 8 - 0.5f, y = v * 4 - 0.5f;
                const uint32_t x0 = static_cast<uint32_t>(std::floor(x)), y0 = static_cast<uint32_t>(std::floor(y));
                const float fx = x - std::floor(x), fy = y - std::floor(y);
                const auto c = [&](uint32_t i, uint32_t j) { return Passes(func, ref, Depth(i, j)) ? 1.0f : 0.0f; };
                const float want = (c(x0, y0) * (1 - fx) + c(x0 + 1, y0) * fx) * (1 - fy) +
                                   (c(x0, y0 + 1) * (1 - fx) + c(x0 + 1, y0 + 1) * fx) * fy;
                EXPECT_NEAR(SampleC(u, v, ref, func, 2), want, 1e-6) << func << " " << u << " " << v;
            }
    // Always and never write 1 and 0 and sample nothing.
    EXPECT_EQ(SampleC(0.4f, 0.4f, 0.5f, 8, 0), 1.0f);
    EXPECT_EQ(SampleC(0.4f, 0.4f, 0.5f, 1, 0), 0.0f);
}

}  // namespace
