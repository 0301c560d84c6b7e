// Array textures, 32-bit integer texels, emulated addressing, trilinear
// blending, SAMPLE_L, SAMPLE_D and SAMPLE_B with their magnification,
// LD on textures and buffers, and constant-buffer sources read through an
// index register: run on the shader-unit model's test textures, whose
// texels hold their own index, against the formulas of the address modes
// and of GL's level selection.
#include "shader/codegen/Sm4Input.h"
#include "shader/codegen/TextureUnits.h"
#include "tests/shader_lowering/LoweringKit.h"

namespace {

using namespace lowertest;

constexpr uint32_t kResource = 6, kSampler = 1, kSlot = 4;
constexpr uint32_t kDim1 = 1u << 6, kDim2 = 2u << 6, kArray = 1u << 20, kBuffer = 1u << 21;

// Unit constant groups of a pixel program, by base.
enum : uint32_t { kGA = 31797, kGB = 31825, kGC = 31853, kGD = 31881, kGE = 31909 };

class VariantTest : public LoweringTest {
protected:
    void SetUp() override {
        LoweringTest::SetUp();
        keys = {};
        binding.Reset();
        // Every binding of the resource on one unit: without a sampler, with
        // one (with and without an offset), and for texel loads.
        for (uint32_t sampler : {uint32_t{Sm4BindingInfo::kNoSampler}, kSampler, uint32_t{1022}})
            for (uint32_t flag : {0u, 1u})
                binding.m_aUnits.Append(Sm4BindingInfo::MakeUnit(kSlot, sampler, kResource, 0, flag));
    }
    void TearDown() override {
        binding.m_aUnits.FreeStorage();
        binding.m_aLoopLimits.FreeStorage();
        LoweringTest::TearDown();
    }
    void Restart(uint64_t key, uint32_t fields, uint32_t returnTypes = 0) {
        LoweringTest::Restart();
        keys = {};
        keys.SetKey(kSlot, key);
        ASSERT_TRUE(ctx->m_vResourceDecls.PushBack({kResource, {0, returnTypes}, fields}));
        m->Set(kKindConstant, kGA + kSlot, {{64, 16, 1, 0}});
        m->Set(kKindConstant, kGD + kSlot, {{0, 0.5f, 0, 100}});
        m->Set(kKindMisc, 2, {{0, 0, 0, 0}});  // register 4 below 1040: magnified samples take level -33
    }
    void Unit(uint32_t base, Vec4 v) { m->Set(kKindConstant, base + kSlot, v); }
    // w x h texels (i, j, level or slice, value) per image.
    static std::vector<Vec4> Image(uint32_t w, uint32_t h, uint32_t k, float (*value)(uint32_t, uint32_t) = nullptr) {
        std::vector<Vec4> v;
        for (uint32_t j = 0; j < h; ++j)
            for (uint32_t i = 0; i < w; ++i)
                v.push_back({{static_cast<float>(i), static_cast<float>(j), static_cast<float>(k),
                              value != nullptr ? value(i, j) : 0.0f}});
        return v;
    }
    // An 8 x 4 texture of four levels.
    void Mipmapped() {
        Machine::Texture t;
        t.width = 8;
        t.height = 4;
        for (uint32_t l = 0; l < 4; ++l) t.levels.push_back(Image(std::max(8u >> l, 1u), std::max(4u >> l, 1u), l));
        m->textures[kSlot] = t;
        Unit(kGC, {{8, 4, 1, 4}});
    }
    // A record of a sampling opcode: r1 the coordinate, r2.x the LOD, bias
    // or x gradient, r3 the y gradient.
    CodeGenInstr Rec(uint32_t op, uint32_t mask = 0xF) const {
        CodeGenInstr rec = Record(op, D(0, mask), R(1), 0x70E40000u | kResource, 0x60000000u | kSampler);
        rec.m_auiSrc[3] = op == 73 ? R(2) : R(2, 0x00);
        rec.m_auiSrc[4] = op == 73 ? R(3) : kEmptyOperand;
        return rec;
    }
    Vec4 Sample(float u, float v, float z = 0, float w = 0, uint32_t op = 69) {
        m->Set(0, 1, {{u, v, z, 0}});
        m->Set(0, 2, {{w, 0, 0, 0}});
        CodeGenInstr rec = Rec(op);
        if (op == 69)
            ctx->EmitSample(rec, &binding, &keys, kEmptyOperand, 1, 0, 0);
        else
            ctx->EmitSampleExplicit(rec, &binding, &keys, kEmptyOperand);
        RunClean();
        return m->Get(0, 0);
    }
    int SampleNodes() const {
        int n = 0;
        for (const auto& e : m->Events())
            if (e.node != nullptr && !shaderunit::IsBlock(e.node)) ++n;
        return n;
    }
    TextureUnitKeyTable keys;
    Sm4BindingInfo binding;
};

// ---- arrays and 32-bit integer texels

TEST_F(VariantTest, ArraySliceIsTheRoundedClampedIndex) {
    // Four slices of 8 x 4; (0.3, 0.6) is texel (2, 2) of each.
    const struct {
        float z;
        float slice;
    } rows[] = {{1.4f, 1}, {2.5f, 2}, {3.5f, 3}, {7.6f, 3}, {0.49f, 0}};
    for (const auto& row : rows) {
        Restart(uint64_t{4} << 19, kDim2 | kArray);
        Machine::Texture t;
        t.width = 8, t.height = 4;
        for (uint32_t k = 0; k < 4; ++k) t.slices.push_back(Image(8, 4, k));
        m->textures[kSlot] = t;
        Unit(kGC, {{8, 4, 4, 1}});
        const Vec4 v = Sample(0.3f, 0.6f, row.z);
        EXPECT_EQ(v.v[2], row.slice) << "array coordinate " << row.z;
        EXPECT_EQ(v.v[0], 2.0f);
        EXPECT_EQ(v.v[1], 2.0f);
    }
    // A slice count below 3 still fetches three slices: slice 2 of 3.
    Restart(uint64_t{1} << 19, kDim2 | kArray);
    Machine::Texture t;
    t.width = 8, t.height = 4;
    for (uint32_t k = 0; k < 3; ++k) t.slices.push_back(Image(8, 4, k));
    m->textures[kSlot] = t;
    Unit(kGC, {{8, 4, 3, 1}});
    m->Set(0, 1, {{0.3f, 0.6f, 2.0f, 0}});
    CodeGenInstr rec = Rec(69);
    ctx->EmitSample(rec, &binding, &keys, kEmptyOperand, 1, 0, 0);
    EXPECT_EQ(SampleNodes(), 3);
    RunClean();
    EXPECT_EQ(m->Get(0, 0).v[2], 2.0f);
    // A one-dimensional array reads its slice from y.
    Restart(uint64_t{4} << 19, kDim1 | kArray);
    t.width = 8, t.height = 1;
    t.slices.clear();
    for (uint32_t k = 0; k < 4; ++k) t.slices.push_back(Image(8, 1, k));
    m->textures[kSlot] = t;
    Unit(kGC, {{8, 4, 4, 1}});
    const Vec4 v = Sample(0.3f, 1.2f);
    EXPECT_EQ(v.v[0], 2.0f);
    EXPECT_EQ(v.v[2], 1.0f);
}

TEST_F(VariantTest, ThirtyTwoBitIntegerTexels) {
    // w holds 70000 + 3i, or -5 + i for a signed format; plain and array.
    for (bool array : {false, true})
        for (bool sgn : {false, true}) {
            Restart((uint64_t{4} << 29) | (sgn ? uint64_t{1} << 32 : 0) | (uint64_t{3} << 19),
                    kDim2 | (array ? kArray : 0), sgn ? 0x3333 : 0x4444);
            Machine::Texture t;
            t.width = 8, t.height = 4;
            auto value = sgn ? +[](uint32_t i, uint32_t) { return -5.0f + static_cast<float>(i); }
                             : +[](uint32_t i, uint32_t) { return 70000.0f + 3.0f * static_cast<float>(i); };
            if (array)
                for (uint32_t k = 0; k < 3; ++k) t.slices.push_back(Image(8, 4, k, value));
            else
                t.levels.push_back(Image(8, 4, 0, value));
            m->textures[kSlot] = t;
            Unit(kGC, {{8, 4, 3, 1}});
            Sample(0.3f, 0.6f, 1.0f);
            EXPECT_EQ(GetInt(0, 3), sgn ? 0xFFFFFFFDu : 70006u) << "array " << array << " signed " << sgn;
            EXPECT_EQ(GetInt(0, 0), 2u);
            EXPECT_EQ(GetInt(0, 2), array ? 1u : 0u);
        }
}

// ---- emulated addressing

// The texel index of coordinate a under an address mode on an n-texel axis
// (GL's formulas; -1 where the border colour is read).
int Addressed(uint32_t mode, float a, uint32_t n) {
    const float fl = std::floor(a), fr = a - fl;
    float c;
    switch (mode) {
    case 2: c = static_cast<int>(fl) % 2 != 0 ? 1 - fr : fr; break;  // mirror
    case 3: c = std::clamp(a, 0.0f, 1.0f); break;                    // clamp
    case 4:                                                          // border
        if (a < 0 || a >= 1) return -1;
        c = a;
        break;
    case 5: c = std::min(std::fabs(a), 1.0f); break;  // mirror once
    default: c = fr; break;                           // wrap, and every other value
    }
    return std::min(static_cast<int>(std::floor(c * static_cast<float>(n))), static_cast<int>(n) - 1);
}

TEST_F(VariantTest, EmulatedAddressModesFollowTheirFormulas) {
    // One block: the slice is the texture; u swept over [-3, 3].
    for (uint32_t mode : {1u, 2u, 3u, 4u, 5u, 0u, 6u, 7u})
        for (float u = -3.0f + 0.0371f; u < 3.0f; u += 0.2f) {
            const uint64_t key =
                (uint64_t{1} << 45) | (uint64_t{mode} << 47) | (uint64_t{3} << 50) | (uint64_t{1} << 53);
            Restart(key, kDim2);
            Machine::Texture t;
            t.width = 8, t.height = 4;
            t.slices.push_back(Image(8, 4, 0));
            t.addressing = mode == 4 ? Machine::kBorder : Machine::kClamp;
            t.border = {{-1, -1, -1, -1}};
            m->textures[kSlot] = t;
            Unit(kGC, {{8, 4, 1, 1}});
            Unit(kGE, {{1, 1, 1, 0}});
            Unit(kGB, {{1.0f / 8, 1.0f / 4, 1, 0}});
            const Vec4 v = Sample(u, 0.6f);
            const int i = Addressed(mode, u, 8);
            EXPECT_EQ(v.v[0], static_cast<float>(i)) << "mode " << mode << " u " << u;
            EXPECT_EQ(v.v[1], i < 0 ? -1.0f : 2.0f) << "mode " << mode << " u " << u;
        }
}

// A 12 x 4 texture in three blocks of 4 x 4 texels, each slice 5 x 5 with
// the next texel column and row (clamped at the edge) beside its block;
// slice 3 is the border slice.
void Blocks(Machine& m) {
    Machine::Texture t;
    t.width = 5, t.height = 5;
    for (uint32_t b = 0; b < 3; ++b) {
        std::vector<Vec4> s;
        for (uint32_t y = 0; y < 5; ++y)
            for (uint32_t x = 0; x < 5; ++x)
                s.push_back(
                    {{static_cast<float>(std::min(4 * b + x, 11u)), static_cast<float>(std::min(y, 3u)), 0, 0}});
        t.slices.push_back(s);
    }
    t.slices.push_back(std::vector<Vec4>(25, Vec4{{9, 9, 9, 9}}));
    t.addressing = Machine::kClamp;
    m.textures[kSlot] = t;
    m.Set(kKindConstant, kGC + kSlot, {{12, 4, 1, 3}});
    m.Set(kKindConstant, kGE + kSlot, {{3, 1, 1, 0.25f}});
    m.Set(kKindConstant, kGB + kSlot, {{0.2f, 0.2f, 1, 4}});
}

TEST_F(VariantTest, EmulatedFetchFindsTheBlockAndTheTexelInIt) {
    const uint64_t key =
        (uint64_t{1} << 45) | (uint64_t{3} << 47) | (uint64_t{3} << 50) | (uint64_t{3} << 53) | (uint64_t{4} << 19);
    for (float u = 0.013f; u < 1.0f; u += 0.047f)
        for (float v : {0.1f, 0.4f, 0.7f, 0.95f}) {
            Restart(key, kDim2);
            Blocks(*m);
            const Vec4 r = Sample(u, v);
            EXPECT_EQ(r.v[0], std::floor(12 * u)) << u << " " << v;
            EXPECT_EQ(r.v[1], std::floor(4 * v)) << u << " " << v;
        }
    // With the border bit, levels from GA.w on read the border slice: an
    // explicit level 1 reads the texel, 2.2 (clamped to the last level, 2)
    // the border.
    for (float level : {1.0f, 2.2f}) {
        Restart(key | (uint64_t{1} << 46), kDim2);
        Blocks(*m);
        Unit(kGA, {{144, 16, 1, 2}});
        const Vec4 r = Sample(0.55f, 0.4f, 0, level, 72);
        EXPECT_EQ(r.v[0], level < 2 ? 6.0f : 9.0f) << level;
    }
}

// ---- levels

TEST_F(VariantTest, MipBlendWeighsTheLevelsAroundTheLod) {
    // No derivatives: the LOD is the unit's minimum, 1.25, then 2.
    for (float lodMin : {1.25f, 2.0f}) {
        Restart(uint64_t{1} << 33, kDim2);
        Mipmapped();
        Unit(kGD, {{0, 0.5f, lodMin, 100}});
        const Vec4 v = Sample(0.3f, 0.6f);
        const float f = lodMin - std::floor(lodMin);
        const auto texel = [](int l, int c) {  // (0.3, 0.6) at level l
            const int w = 8 >> l, h = std::max(4 >> l, 1);
            return c == 0 ? std::floor(0.3f * w) : c == 1 ? std::floor(0.6f * h) : static_cast<float>(l);
        };
        const int l0 = static_cast<int>(std::floor(lodMin));
        for (int c = 0; c < 3; ++c)
            EXPECT_FLOAT_EQ(v.v[c], texel(l0, c) * (1 - f) + texel(l0 + 1 < 4 ? l0 + 1 : 3, c) * f)
                << lodMin << " " << c;
    }
}

TEST_F(VariantTest, ExplicitLevelsGradientsAndBias) {
    const struct {
        uint32_t op;
        float lod, dx, dy;  // r2.x (r2 the x gradient for SAMPLE_D) and r3's y
        float unitBias;
        float level;
    } rows[] = {
        {72, 1.5f, 0, 0, 0, 1},      // SAMPLE_L: level floor(1.5)
        {72, 2.5f, 0, 0, 1, 2},      // minified: the level before the unit's bias
        {72, -0.6f, 0, 0, 1, 0},     // minified by the bias, level below 0
        {72, -3, 0, 0, 0, 0},        // magnified
        {73, 0, 0.25f, 0.1f, 0, 1},  // SAMPLE_D: 2 texels in x, 0.4 in y: LOD 1
        {73, 0, 0.5f, 0.1f, 0, 2},   // 4 texels: LOD 2
        {73, 0, 0.01f, 0.1f, 0, 0},  // 0.4 texels: magnified
        {74, 2, 0, 0, 0, 0},         // SAMPLE_B: no derivatives, magnified whatever the bias
    };
    for (const auto& row : rows) {
        Restart(0, kDim2);
        Mipmapped();
        Unit(kGD, {{row.unitBias, 0.5f, 0, 100}});
        m->Set(0, 3, {{0, row.dy, 0, 0}});
        m->Set(0, 1, {{0.3f, 0.6f, 0, 0}});
        m->Set(0, 2, {{row.op == 73 ? row.dx : row.lod, 0, 0, 0}});
        CodeGenInstr rec = Rec(row.op);
        ctx->EmitSampleExplicit(rec, &binding, &keys, kEmptyOperand);
        RunClean();
        EXPECT_EQ(m->Get(0, 0).v[2], row.level) << "opcode " << row.op << " " << row.lod << " " << row.dx;
    }
}

// ---- texel loads

TEST_F(VariantTest, LoadsAddressTexelsLevelsAndBuffers) {
    const struct {
        uint32_t x, y, level;
        bool offset;
        float want[3];  // -1: the border colour (outside the texture)
    } rows[] = {
        {5, 2, 0, false, {5, 2, 0}},    {1, 1, 1, false, {1, 1, 1}},
        {1, 0, 2, false, {1, 0, 2}},    {3, 0, 2, false, {-1, -1, -1}},  // beyond the 2 x 1 of level 2
        {4, 2, 0, true, {5, 2, 0}},                                      // offset (1, 0, 0)
        {1, 1, 4, false, {-1, -1, -1}},
    };
    for (const auto& row : rows) {
        Restart(0, kDim2);
        Mipmapped();
        m->textures[kSlot].addressing = Machine::kBorder;
        m->textures[kSlot].border = {{-1, -1, -1, -1}};
        const uint32_t a[4] = {row.x, row.y, 0, row.level};
        SetInt(1, a);
        m->Set(kKindConstant, 20, {{1.5f, 0.5f, 0.5f, 0}});
        CodeGenInstr rec = Record(45, D(0, 0xF), R(1), 0x70E40000u | kResource);
        ctx->EmitLoad(rec, &binding, &keys, row.offset ? C(20) : kEmptyOperand);
        RunClean();
        const Vec4 v = m->Get(0, 0);
        for (int c = 0; c < 3; ++c) EXPECT_EQ(v.v[c], row.want[c]) << row.x << " " << row.y << " " << row.level;
    }
    // A buffer lies in a texture 8192 texels wide: element 8195 is texel
    // (3, 1) of level 0, and the offset is not applied.
    Restart(0, kDim2 | kBuffer);
    Machine::Texture t;
    t.width = 8192, t.height = 2;
    t.levels.push_back(Image(8192, 2, 0));
    m->textures[kSlot] = t;
    Unit(kGC, {{8192, 2, 1, 1}});
    const uint32_t a[4] = {8195, 0, 0, 0};
    SetInt(1, a);
    m->Set(kKindConstant, 20, {{1.5f, 0.5f, 0.5f, 0}});
    CodeGenInstr rec = Record(45, D(0, 0xF), R(1), 0x70E40000u | kResource);
    ctx->EmitLoad(rec, &binding, &keys, C(20));
    RunClean();
    EXPECT_EQ(m->Get(0, 0).v[0], 3.0f);
    EXPECT_EQ(m->Get(0, 0).v[1], 1.0f);
}

// ---- a dynamically indexed constant-buffer source

TEST_F(VariantTest, IndexedConstantBufferCoordinate) {
    // The coordinate is element 3 + r5.x (2) of constant buffer 1, read
    // with swizzle .yxzw.
    Restart(0, kDim2);
    // The reader's program start of a version 4.0 program: the constant
    // store's loads carry the position and the bank row.
    ctx->m_uiVersion = 0x400;
    ASSERT_TRUE(ctx->ReaderPrologue(nullptr));
    Mipmapped();
    m->LoadConstantBases(16, 1.0f / 2048.0f);
    m->constantStore[(1u << 16) | 5] = {{0.6f, 0.3f, 0, 0}};
    const uint32_t index[4] = {2, 0, 0, 0};
    SetInt(5, index);
    CodeGenInstr rec = Rec(69);
    rec.m_auiSrc[0] = 0x20000000u | (0xE1u << 16) | (1u << 12) | 6;
    rec.m_auiSrcIndex[0] = IntegerAlias(R(5, 0x00));
    ctx->EmitSample(rec, &binding, &keys, kEmptyOperand, 1, 0, 0);
    RunClean();
    EXPECT_EQ(m->Get(0, 0).v[0], 2.0f);
    EXPECT_EQ(m->Get(0, 0).v[1], 2.0f);
}

// ---- gradient fetches of the object code

TEST_F(VariantTest, GradientFetchHandsTheGradientsToTheUnit) {
    // TEXLDD of r1 with gradients r2, r3 on unit 4: the eight raw nodes in
    // the order and with the fields of the hand-over, the two set-up nodes
    // at the start of the program and only for the first gradient fetch.
    struct Want {
        uint32_t unit, opcode, secondary;
        OperandWord srcD, srcA, srcB, dest, implicitSrc, implicitDst;
        uint32_t lane;
    };
    for (uint32_t dim : {2u, 3u}) {
        Restart(0, dim << 6);
        ctx->AddSamplerBinding(kSlot, ctx->m_vResourceDecls[0]);
        for (int fetch = 0; fetch < 2; ++fetch) {
            ctx->m_uiNextTemporary = ctx->m_uiSecondTemporary;  // as before every instruction
            CodeGenInstr rec = Record(93, D(0, 0xF), R(1), MakeOperand(kKindSampler, kSlot) | 0xE40000u, R(2));
            rec.m_auiSrc[3] = R(3);
            ctx->EmitTextureFetch(rec, 0, 0, 0, 1, &keys, 0);
        }
        ASSERT_FALSE(ctx->HasFailed());
        // The coordinate's copy c is the first temporary, the gradients g
        // and g + 2 come after the copy's three address temporaries; h is
        // g + 1 after a cube's face step.
        const uint32_t c = 0x8000, g = 0x8008, h = dim == 3 ? g + 1 : g + 2, w = (c + 1) | kLane1;
        const Want setup[2] = {
            {10, 30, 0, 0x2C00F9E7, kEmptyOperand, 0x44000004, kEmptyOperand, kEmptyOperand, 0x6C0000C8, 0},
            {10, 30, 0, 0x2C00F9E7, kEmptyOperand, 0x44000005, kEmptyOperand, kEmptyOperand, 0x6C0000C9, 0}};
        const Want handOver[6] = {
            {10, 20, 0, 0x2400F9C2, kEmptyOperand, kEmptyOperand, g | 0xC000000u, 0x640000C8, kEmptyOperand, 16},
            {10, 20, 0, 0x2400F9C2, kEmptyOperand, kEmptyOperand, h | 0xC000000u, 0x640000C8, kEmptyOperand, 16},
            {8, 0, 136, kEmptyOperand, g | 0x4000000u, kEmptyOperand, w, 0x640000C8, kEmptyOperand, 16},
            {8, 0, 136, kEmptyOperand, g | 0x8000000u, kEmptyOperand, w, 0x680000C8, kEmptyOperand, 1},
            {8, 0, 136, kEmptyOperand, h | 0x4000000u, kEmptyOperand, w, 0x640000C9, kEmptyOperand, 18},
            {8, 0, 136, kEmptyOperand, h | 0x8000000u, kEmptyOperand, w, 0x680000C9, kEmptyOperand, 3},
        };
        std::vector<const CodeGenHwInstr*> raw;
        std::vector<MINT32> at;
        int gradientSamples = 0;
        const CodeGenBlock* b = ctx->FirstBlock();
        for (MINT32 i = 0; i < b->ChildCount(); ++i) {
            const RefCounted* n = b->Child(i);
            if (shaderunit::IsSampleNode(n))
                gradientSamples += static_cast<const CodeGenSampleInstr*>(n)->Flag(2) != 0 ? 1 : 0;
            if (!shaderunit::IsHwNode(n)) continue;
            const auto* hw = static_cast<const CodeGenHwInstr*>(n);
            if ((hw->m_uiImplicitSrcReg & 0xFFFE) == 0xC8 || (hw->m_uiImplicitDstReg & 0xFFFE) == 0xC8) {
                raw.push_back(hw);
                at.push_back(i);
            }
        }
        EXPECT_EQ(gradientSamples, 2);
        ASSERT_EQ(raw.size(), 2u + 2 * 6) << "dimension " << dim;
        EXPECT_EQ(at[0], 0);
        EXPECT_EQ(at[1], 1);
        for (size_t i = 0; i < raw.size(); ++i) {
            const Want& x = i < 2 ? setup[i] : handOver[(i - 2) % 6];
            const CodeGenHwInstr& n = *raw[i];
            EXPECT_EQ(n.Unit(), x.unit) << i;
            EXPECT_EQ(n.GetOpcode(), x.opcode) << i;
            if (x.secondary != 0) {
                EXPECT_EQ(n.GetSecondaryOp(), x.secondary) << i;
            }
            EXPECT_EQ(n.m_uiSrcD, x.srcD) << i;
            EXPECT_EQ(n.m_uiSrcA, x.srcA) << i;
            EXPECT_EQ(n.m_uiSrcB, x.srcB) << i;
            EXPECT_EQ(n.m_uiDest & ~0x01000000u, x.dest) << i;
            EXPECT_EQ(n.m_uiImplicitSrcReg, x.implicitSrc) << i;
            EXPECT_EQ(n.m_uiImplicitDstReg, x.implicitDst) << i;
            if (x.lane != 0) {
                EXPECT_EQ(n.m_ucSelector & 31u, x.lane) << i;
            }
        }
    }
}

TEST_F(VariantTest, GradientFetchOfAVolumeSamplesAtItsLevel) {
    // A three-dimensional texture: no raw nodes, an explicit-LOD sample at
    // log2 of the longer gradient in texels (0.25 x 8 = 2 texels: level 1).
    Restart(0, 4u << 6);
    Mipmapped();
    ctx->AddSamplerBinding(kSlot, ctx->m_vResourceDecls[0]);
    m->Set(0, 1, {{0.3f, 0.6f, 0.5f, 0}});
    m->Set(0, 2, {{0.25f, 0, 0, 0}});
    m->Set(0, 3, {{0, 0.1f, 0, 0}});
    CodeGenInstr rec = Record(93, D(0, 0xF), R(1), MakeOperand(kKindSampler, kSlot) | 0xE40000u, R(2));
    rec.m_auiSrc[3] = R(3);
    ctx->EmitTextureFetch(rec, 0, 0, 0, 1, &keys, 0);
    int explicitSamples = 0;
    for (const auto& e : m->Events())
        if (e.node != nullptr && shaderunit::IsSampleNode(e.node))
            explicitSamples += static_cast<const CodeGenSampleInstr*>(e.node)->Flag(3) != 0 ? 1 : 0;
    EXPECT_EQ(explicitSamples, 1);
    RunClean();
    EXPECT_EQ(m->Get(0, 0).v[2], 1.0f);
}

TEST(LoweringAllocation, SamplingVariants) {
    SweepAllocationFailures([](CodeGenContext& ctx) {
        if (ctx.m_vResourceDecls.PushBack({kResource, {0, 0}, kDim2 | kArray}) == 0 ||
            ctx.m_vResourceDecls.PushBack({kResource + 1, {0, 0}, kDim2 | kBuffer}) == 0) {
            ctx.MarkFailed();
            return;
        }
        Sm4BindingInfo binding;
        TextureUnitKeyTable keys = {};
        // Unit 0: emulated; the array texture gets the next units.
        keys.SetKey(0, (uint64_t{1} << 45) | (uint64_t{1} << 46) | (uint64_t{2} << 47) | (uint64_t{4} << 19));
        CodeGenInstr s = MakeRecord(69, D(0, 0xF), R(1), 0x70E40000u | kResource, 0x60000000u | kSampler);
        s.m_auiSrc[3] = kEmptyOperand;
        s.m_auiSrc[4] = kEmptyOperand;
        s.m_auiSrcIndex[0] = IntegerAlias(R(5, 0x00));
        s.m_auiSrc[0] = 0x20E40006u;
        ctx.EmitSample(s, &binding, &keys, kEmptyOperand, 1, 0, 0);
        CodeGenInstr d = MakeRecord(73, D(0, 0xF), R(1), 0x70E40000u | kResource, 0x60000000u | kSampler);
        d.m_auiSrc[3] = R(2);
        d.m_auiSrc[4] = R(3);
        ctx.EmitSampleExplicit(d, &binding, &keys, kEmptyOperand);
        CodeGenInstr l = MakeRecord(45, D(0, 0xF), R(1), 0x70E40000u | (kResource + 1));
        ctx.EmitLoad(l, &binding, &keys, kEmptyOperand);
        keys.SetKey(2, uint64_t{1} << 33);
        CodeGenInstr b = MakeRecord(69, D(0, 0xF), R(1), 0x70E40000u | kResource, 0x60000002u);
        b.m_auiSrc[3] = kEmptyOperand;
        b.m_auiSrc[4] = kEmptyOperand;
        ctx.EmitSample(b, &binding, &keys, kEmptyOperand, 1, 0, 0);
        // A gradient fetch of the object code on a two-dimensional unit.
        ctx.AddSamplerBinding(9, ctx.m_vResourceDecls[1]);
        CodeGenInstr g = MakeRecord(93, D(0, 0xF), R(1), MakeOperand(kKindSampler, 9) | 0xE40000u, R(2));
        g.m_auiSrc[3] = R(3);
        ctx.EmitTextureFetch(g, 0, 0, 0, 1, &keys, 0);
        binding.m_aUnits.FreeStorage();
        binding.m_aLoopLimits.FreeStorage();
    });
}

}  // namespace
