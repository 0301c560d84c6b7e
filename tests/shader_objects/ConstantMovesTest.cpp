// The draw-time update's steps that read bound resources and move constant
// data, run on a pipeline's shader state over the stand-in device: sampler
// constants from the bound textures, the resource budgets, the choice of
// vec4 store, the sign table, the blend-matrix upload and the gathering of
// the program records' constants into the constant buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "ObjectSupport.h"
#include "WDDM/Context/RsContext.h"
#include "WDDM/Context/RsContextHolder.h"
#include "WDDM/Context/RsPipeline.h"
#include "shader/program/ShaderStore.h"
#include "shader/sw/Sm4BindingInfo.h"
#include "testbed/render/DrawDoubles.h"
#include "testbed/sm4/Sm4Builder.h"

namespace {

using namespace objtest;
using tb::render::ResourceKind;
using tb::render::TestResource;

class ConstantMoves : public storetest::WithCountingAllocator {
protected:
    void Make(MUINT32 level) {
        h = std::make_unique<tb::render::DrawHarness>();
        ASSERT_TRUE(h->Make(level, 0));
        h->holder->Store()->SetCompileHooks(&kCountedCompiles);
        p.reset(MNew<RsPipeline>());
        ASSERT_NE(p, nullptr);
        ASSERT_TRUE(p->Init(h->holder, 0));
        SamplerRecord blank{};
        blank.Init();
        ASSERT_TRUE(S().m_oPixelRecord.oSamplers.Resize(32, blank));
        ASSERT_TRUE(S().m_oVertexRecord.oSamplers.Resize(17, blank));
    }
    void SetUp() override {
        WithCountingAllocator::SetUp();
        g_script = &script;
    }
    void TearDown() override {
        p.reset();
        h.reset();
        g_script = nullptr;
        WithCountingAllocator::TearDown();
    }
    PipelineShaderState& S() { return p->oShader; }
    // The five constants of pixel sampler i: S, R, Z, L, T.
    std::vector<Vec4f> Pixel(MUINT32 i) {
        std::vector<Vec4f> v;
        for (MUINT32 k = 0; k < 5; ++k) v.push_back(S().m_aoPsSamplerConst[k][i]);
        return v;
    }

    Script script;
    std::unique_ptr<tb::render::DrawHarness> h;
    std::unique_ptr<RsPipeline> p;
};

void ExpectVec(const Vec4f& got, float x, float y, float z, float w, const char* what) {
    EXPECT_EQ(got.x, x) << what;
    EXPECT_EQ(got.y, y) << what;
    EXPECT_EQ(got.z, z) << what;
    EXPECT_EQ(got.w, w) << what;
}

// Sizes, reciprocals, extents with the level count and the level range of
// every used pixel sampler, read from its bound texture and its record.
TEST_F(ConstantMoves, PixelSamplerConstantsFollowTheBoundTextures) {
    Make(6);
    PipelineShaderState& s = S();
    // Sampler 0: a volume 64 x 32 x 8 with three levels; sampler 1: a
    // buffer-type texture 20000 texels wide; sampler 2: nothing bound.
    TestResource volume(ResourceKind::Texture, 0, 64, 32, 3, 12);
    volume.depth = 8;
    volume.dimensionKind = 2;
    volume.arraySize = 5;  // not read for a volume
    TestResource wide(ResourceKind::Texture, 0, 20000, 1, 1, 12);
    wide.bufferType = 1;
    RecordArray<SamplerRecord>& r = s.m_oPixelRecord.oSamplers;
    r[0].poTexture = &volume;
    r[0].uiPacked = 0x3F800000u;  // read back as raw bits
    r[0].uiMaxMipLevel = 2;       // base level
    r[0].uiParam5 = 4;            // level limit
    r[0].fParam6 = -1.0f;
    r[0].fParam7 = 3.0f;
    r[1].poTexture = &wide;
    r[2].uiMaxMipLevel = 1;
    r[2].uiParam5 = 9;
    r[2].fParam6 = 2.0f;
    r[2].fParam7 = 20.0f;
    // Sampler 28 is the update's own record: a set bit there gives nothing.
    const Vec4f sentinel(-7.0f, -7.0f, -7.0f, -7.0f);
    for (auto& kind : s.m_aoPsSamplerConst)
        for (Vec4f& v : kind) v = sentinel;
    s.m_oPixelRecord.uiActiveSamplers = 0x7u | (1u << 28) | (1u << 31);
    ASSERT_TRUE(s.UpdatePixelSamplerConstants());

    std::vector<Vec4f> v = Pixel(0);
    ExpectVec(v[0], 4096.0f, 1024.0f, 64.0f, -7.0f, "S keeps its w");
    ExpectVec(v[1], 1.0f / 64, 1.0f / 32, 1.0f / 8, -7.0f, "R keeps its w");
    ExpectVec(v[2], 64.0f, 32.0f, 8.0f, 3.0f, "Z: the depth is the third extent of a volume");
    ExpectVec(v[3], 1.0f, 0.5f, 2.0f, 4.0f, "L: base level and limit bound the range");
    ExpectVec(v[4], -7.0f, -7.0f, -7.0f, -7.0f, "T without tiling");

    v = Pixel(1);
    EXPECT_EQ(v[0].x, 67108864.0f);
    EXPECT_EQ(v[0].y, 9.0f);
    ExpectVec(v[2], 8192.0f, 3.0f, 1.0f, 1.0f, "a wide buffer reads as rows of 8192");
    EXPECT_EQ(v[1].x, 1.0f / 8192);

    v = Pixel(2);
    const float inf = std::numeric_limits<float>::infinity();
    ExpectVec(v[0], 0.0f, 0.0f, 0.0f, 0.0f, "S of an empty binding");
    ExpectVec(v[1], inf, inf, inf, 0.0f, "R of an empty binding");
    ExpectVec(v[2], 0.0f, 0.0f, 0.0f, 0.0f, "Z of an empty binding");
    ExpectVec(v[3], std::bit_cast<float>(r[2].uiPacked), 0.5f, 3.0f, 9.0f, "L is still the record's");

    EXPECT_EQ(s.m_aoPsSamplerConst[0][3].x, -7.0f) << "an unused sampler is left alone";
    // The object-code side's fixed fragment selector makes the range relative to the base.
    s.m_oPixelRecord.uiExtendedFlag = 1;
    s.m_oPixelRecord.uiActiveSamplers = 1;
    ASSERT_TRUE(s.UpdatePixelSamplerConstants());
    ExpectVec(Pixel(0)[3], 1.0f, 0.5f, 0.0f, 2.0f, "L less the base level");
}

// Tiled addressing: the record's tile exponent and flag byte give the tile
// size and the tile counts.
TEST_F(ConstantMoves, TiledSamplerCountsTiles) {
    Make(6);
    PipelineShaderState& s = S();
    TestResource t(ResourceKind::Texture, 0, 1024, 16, 1, 12);
    SamplerRecord& r = s.m_oPixelRecord.oSamplers[5];
    r.poTexture = &t;
    r.ucSmallA = 1;                                        // n = 1: 512 - 4 = 508 texels a tile
    r.uiLastWord = SamplerBits::kType37NonZero.Put(0, 1);  // the tiled flag
    s.m_oPixelRecord.uiActiveSamplers = 1u << 5;
    ASSERT_TRUE(s.UpdatePixelSamplerConstants());
    const std::vector<Vec4f> v = Pixel(5);
    EXPECT_EQ(v[1].w, 508.0f);
    EXPECT_EQ(v[1].y, 1.0f / 16);
    EXPECT_EQ(v[4].x, 3.0f);  // 1023 / 508 + 1
    EXPECT_EQ(v[4].y, 1.0f);
    EXPECT_EQ(v[4].w, 1.0f / 508.0f);
    EXPECT_EQ(v[0].w, 0.5f);
}

// The vertex stage: its sixteen samplers, the blend-index bit 16 passed
// over, any higher bit a failure.
TEST_F(ConstantMoves, VertexSamplerMaskBounds) {
    Make(6);
    PipelineShaderState& s = S();
    TestResource t(ResourceKind::Texture, 0, 16, 8, 2, 12);
    s.m_oVertexRecord.oSamplers[15].poTexture = &t;
    s.m_oVertexRecord.auiUsedMask[1] = (1u << 15) | (1u << 16);
    ASSERT_TRUE(s.UpdateVertexSamplerConstants());
    ExpectVec(s.m_aoVsSamplerConst[2][15], 16.0f, 8.0f, 1.0f, 2.0f, "Z of vertex sampler 15");
    s.m_oVertexRecord.auiUsedMask[1] = 1u << 17;
    EXPECT_FALSE(s.UpdateVertexSamplerConstants());
}

// The budgets from the context's memory-space resources as created (four
// units of 1 MiB and 1 MiB): the third is 183444; the program sets carry no
// figure, so the other two are 0. Without the sources the step fails.
TEST_F(ConstantMoves, ResourceBudgets) {
    Make(6);
    PipelineShaderState& s = S();
    EXPECT_FALSE(s.UpdateResourceBudgets());
    EXPECT_EQ(s.m_oProgramTable.uiFlags & 2, 0u);
    s.m_oPixelRecord.oSlot1.poValue = h->holder->InternalResource(RsContextHolder::kSpace5Resource);
    s.m_oPixelRecord.oSlot2.poValue = h->holder->InternalResource(RsContextHolder::kSpace4Resource);
    ASSERT_NE(s.m_oPixelRecord.oSlot1.poValue, nullptr);
    ASSERT_TRUE(s.UpdateResourceBudgets());
    EXPECT_EQ(s.m_oProgramTable.auiWords[3], 183444u);
    EXPECT_EQ(s.m_oProgramTable.auiWords[1], 0u);
    EXPECT_EQ(s.m_oProgramTable.auiWords[2], 0u);
    EXPECT_EQ(s.m_oProgramTable.uiFlags & 2, 2u);
}

// The store a draw uses: the pixel record's own; else one of the holder's,
// the first two made on demand (pools 2 and 3) and kept; else the third,
// whose kind follows the store limit word.
TEST_F(ConstantMoves, Vec4StoreChoice) {
    Make(6);
    PipelineShaderState& s = S();
    TestResource own(ResourceKind::Vec4, 64);
    s.m_oPixelRecord.oSlot3.poValue = &own;
    ASSERT_TRUE(s.SelectVec4Store());
    EXPECT_EQ(s.m_poSelectedResource, &own);
    EXPECT_EQ(s.m_uiSelectedKind, 1u);
    s.m_oPixelRecord.oSlot3.poValue = nullptr;

    const auto vec4Requests = [&](MUINT32 pool) {
        int n = 0;
        for (const auto& [kind, p] : h->device->requests) n += kind == ResourceKind::Vec4 && p == pool;
        return n;
    };
    s.m_uiPixelModeFlag = 1;
    ASSERT_TRUE(s.SelectVec4Store());
    EXPECT_EQ(s.m_uiSelectedKind, 2u);
    EXPECT_EQ(s.m_poSelectedResource, h->holder->InternalResource(RsContextHolder::kSpareA));
    ASSERT_TRUE(s.SelectVec4Store());
    EXPECT_EQ(vec4Requests(2), 1) << "the first store is made once";

    s.m_uiPixelModeFlag = 0;
    s.m_oPixelRecord.uiPixelFlags |= 1u << 6;
    ASSERT_TRUE(s.SelectVec4Store());
    EXPECT_EQ(s.m_uiSelectedKind, 4u);
    EXPECT_EQ(s.m_poSelectedResource, h->holder->InternalResource(RsContextHolder::kSpareB));
    EXPECT_EQ(vec4Requests(3), 1);

    s.m_oPixelRecord.uiPixelFlags = 0;
    h->config->Word(RsDeviceConfig::kTextureLimitB) = 0xFFFFFFFFu;
    ASSERT_TRUE(s.SelectVec4Store());
    EXPECT_EQ(s.m_poSelectedResource, h->holder->InternalResource(RsContextHolder::kVec4Store));
    EXPECT_EQ(s.m_uiSelectedKind, 4u);
    h->config->Word(RsDeviceConfig::kTextureLimitB) = 4096;
    ASSERT_TRUE(s.SelectVec4Store());
    EXPECT_EQ(s.m_uiSelectedKind, 3u);
}

TEST_F(ConstantMoves, Vec4StoreThatCannotBeMadeFails) {
    Make(6);
    PipelineShaderState& s = S();
    s.m_uiPixelModeFlag = 1;
    h->device->failAt = h->device->made;
    EXPECT_FALSE(s.SelectVec4Store());
    EXPECT_EQ(s.m_uiSelectedKind, 0u);
    EXPECT_EQ(h->holder->InternalResource(RsContextHolder::kSpareA), nullptr);
}

// The 1024 sign bits into the context's table texture as +1.0 and -1.0,
// the table bound to pixel record 28 and the binding change marked.
TEST_F(ConstantMoves, SignTableFillsTheTableTexture) {
    Make(6);
    PipelineShaderState& s = S();
    RsDrawResource* table = h->context->DefaultTexture();
    ASSERT_NE(table, nullptr);
    s.m_oPixelRecord.oStipple.poValue = table;
    s.m_oPixelRecord.auiStipple[0] = 0x80000001u;
    s.m_oPixelRecord.auiStipple[31] = 0x2u;
    ASSERT_TRUE(s.UploadSignTable());
    const std::vector<std::uint8_t>& bytes = static_cast<TestResource*>(table)->levels[0];
    ASSERT_GE(bytes.size(), 4096u);
    for (MUINT32 e = 0; e < 1024; ++e) {
        float f;
        std::memcpy(&f, bytes.data() + 4 * e, 4);
        const bool set = e == 0 || e == 31 || e == 32 * 31 + 1;
        ASSERT_EQ(f, set ? 1.0f : -1.0f) << e;
    }
    EXPECT_EQ(s.m_oPixelRecord.oSamplers[28].poTexture, table);
    EXPECT_EQ(s.m_oPixelRecord.auiFlagWords[5] & 0x100, 0x100u);
    // A table texture that will not lock: the step answers 0 and binds nothing new.
    s.m_oPixelRecord.oSamplers[28].poTexture = nullptr;
    static_cast<TestResource*>(table)->failLock = true;
    EXPECT_FALSE(s.UploadSignTable());
    EXPECT_EQ(s.m_oPixelRecord.oSamplers[28].poTexture, nullptr);
}

TEST_F(ConstantMoves, AuxiliaryTexturesNeedBoth) {
    Make(6);
    PipelineShaderState& s = S();
    TestResource a(ResourceKind::Texture, 0, 4, 4), b(ResourceKind::Texture, 0, 4, 4);
    s.m_oPixelRecord.apSlotPair[0] = &a;
    s.BindAuxiliaryTextures();
    EXPECT_EQ(s.m_oPixelRecord.oSamplers[29].poTexture, nullptr);
    s.m_oPixelRecord.apSlotPair[1] = &b;
    s.BindAuxiliaryTextures();
    EXPECT_EQ(s.m_oPixelRecord.oSamplers[29].poTexture, &a);
    EXPECT_EQ(s.m_oPixelRecord.oSamplers[30].poTexture, &b);
}

// With no vertex shader the vertex constant texture takes the blend
// matrices: three groups of 28 floats (336 bytes), each the world-view
// matrix and three rows of its inverse transpose; the rest stays as it was.
TEST_F(ConstantMoves, BlendMatricesIntoTheVertexTexture) {
    Make(4);
    PipelineShaderState& s = S();
    TestResource* tex = tb::render::NewResource(ResourceKind::Texture, 0, 2048, 1, 1, 22);
    ASSERT_NE(tex, nullptr);
    std::fill(tex->levels[0].begin(), tex->levels[0].end(), 0xEE);
    s.m_oProgramTable.m_poVsConstTexture = tex;  // the table owns it
    Mat4f zero{};
    ASSERT_TRUE(s.m_vWorldView.Resize(3, zero) && s.m_vWorldViewInvT.Resize(3, zero));
    for (MUINT32 i = 0; i < 3; ++i)
        for (MUINT32 k = 0; k < 16; ++k) {
            s.m_vWorldView[i][k] = float(100 * i + k);
            s.m_vWorldViewInvT[i][k] = float(-100 * int(i) - int(k) - 1);
        }
    s.m_bVsPassThrough = 1;
    s.UploadVertexConstantBuffers();
    EXPECT_EQ(tex->locks, 1u);
    EXPECT_EQ(tex->unlocks, 1u);
    const float* f = reinterpret_cast<const float*>(tex->levels[0].data());
    for (MUINT32 i = 0; i < 3; ++i) {
        for (MUINT32 k = 0; k < 16; ++k) EXPECT_EQ(f[28 * i + k], float(100 * i + k)) << i << "," << k;
        for (MUINT32 k = 0; k < 12; ++k)
            EXPECT_EQ(f[28 * i + 16 + k], float(-100 * int(i) - int(k) - 1)) << i << "," << k;
    }
    EXPECT_EQ(tex->levels[0][336], 0xEE);
    // A texture that will not lock is left untouched.
    tex->failLock = true;
    s.m_vWorldView[0][0] = 5.0f;
    s.UploadVertexConstantBuffers();
    EXPECT_EQ(f[0], 0.0f);
    EXPECT_EQ(tex->unlocks, 1u);
}

// The pixel constant texture: on the OpenGL side row 0 takes as many
// vectors of the plain constant array as the programs read; on the other
// side a shader without buffer bindings leaves the texture as it was, and
// every path unlocks what it locked.
TEST_F(ConstantMoves, PixelConstantTextureUpload) {
    Make(6);
    PipelineShaderState& s = S();
    ASSERT_NE(s.m_oPixelRecord.pConstants, nullptr);
    TestResource* tex = tb::render::NewResource(ResourceKind::Texture, 0, 2048, 15, 1, 22);
    ASSERT_NE(tex, nullptr);
    s.m_oProgramTable.m_poPsConstTexture = tex;  // the table owns it
    std::fill(tex->levels[0].begin(), tex->levels[0].end(), 0xEE);
    for (MUINT32 i = 0; i < 4; ++i) s.m_oPixelRecord.pConstants[i] = Vec4f(float(i), 0.5f, -1.0f, 2.0f);

    s.m_oPixelRecord.uiPixelShader = 0x1234;  // not in the store
    s.UploadPixelConstantBuffers();
    EXPECT_EQ(tex->locks, 1u);
    EXPECT_EQ(tex->unlocks, 1u);
    EXPECT_TRUE(std::all_of(tex->levels[0].begin(), tex->levels[0].end(), [](std::uint8_t b) { return b == 0xEE; }));

    s.m_oVertexRecord.uiVertexFlags |= 0x80;  // the OpenGL side
    s.m_oPixelPrograms.m_uiHeaderWord = 3;    // the programs read c0 to c2
    s.UploadPixelConstantBuffers();
    EXPECT_EQ(tex->unlocks, 2u);
    const float* f = reinterpret_cast<const float*>(tex->levels[0].data());
    for (MUINT32 i = 0; i < 3; ++i) {
        EXPECT_EQ(f[4 * i], float(i));
        EXPECT_EQ(f[4 * i + 3], 2.0f);
    }
    EXPECT_EQ(tex->levels[0][48], 0xEE) << "c3 is not read by the programs";
}

// A shader-model-4.0 pixel shader's constant buffers into the rows of the
// pixel constant texture: row i takes buffer i's vectors from window i; a
// buffer that shrinks from 100 to 40 vectors has vectors 40 to 99 of its row
// cleared, a buffer no longer used is cleared up to its previous size. The
// shader's sampler-use mask adds to the record's. The shader compiles
// through the code generator, which fills its binding: buffers 0 and 2 of
// 100 and 3 vectors, and a unit for its sample of texture 4.
TEST_F(ConstantMoves, ShaderConstantBuffersIntoTextureRows) {
    Make(6);
    PipelineShaderState& s = S();
    Sm4BindingInfo binding;
    using namespace sm4tb;
    Builder b(0);
    b.DclConstantBuffer(0, 100)
        .DclConstantBuffer(2, 3)
        .DclResource(4, 3)
        .DclSampler(4)
        .Op(kSm4DclInputPs, {V(0).Mask(3)}, 2u << 11)
        .DclOutput(O(0))
        .DclTemps(1)
        .Op(kSm4Sample, {R(0), V(0).Swz("xyxx"), T(4).Swz("xyzw"), sm4tb::S(4)})
        .Op(kSm4Add, {R(0), R(0).Swz("xyzw"), CB(0, 99).Swz("xyzw")})
        .Op(kSm4Add, {O(0), R(0).Swz("xyzw"), CB(2, 2).Swz("xyzw")})
        .Op(kSm4Ret);
    const std::vector<MUINT32> stream = b.Tokens();
    MUINT32 handle = 61;
    ASSERT_EQ(h->holder->Store()->CreatePixelShader(2, &handle, MUINT32(4 * stream.size()), stream.data(), nullptr,
                                                    nullptr, nullptr, &binding),
              0u);
    EXPECT_EQ(script.sm4Compiles, 1);
    EXPECT_EQ(binding.m_auiConstantBufferSize[0], 100u);
    EXPECT_EQ(binding.m_auiConstantBufferSize[2], 3u);
    s.m_oPixelRecord.uiPixelShader = handle;
    Vec4f* windows = s.m_oPixelRecord.pConstants;
    ASSERT_NE(windows, nullptr);
    for (MUINT32 v = 0; v < 100; ++v) windows[v] = Vec4f(float(v), 0.0f, 0.0f, 1.0f);
    for (MUINT32 v = 0; v < 3; ++v) windows[2 * 2048 + v] = Vec4f(-float(v), 2.0f, 2.0f, 2.0f);
    TestResource* tex = tb::render::NewResource(ResourceKind::Texture, 0, 2048, 15, 1, 22);
    ASSERT_NE(tex, nullptr);
    s.m_oProgramTable.m_poPsConstTexture = tex;
    std::fill(tex->levels[0].begin(), tex->levels[0].end(), 0xEE);
    const MUINT32 pitch = 2048 * 16;
    const auto vec = [&](MUINT32 row, MUINT32 v) {
        const float* f = reinterpret_cast<const float*>(tex->levels[0].data() + size_t{row} * pitch + 16 * v);
        return std::vector<float>(f, f + 4);
    };

    s.UploadPixelConstantBuffers();
    EXPECT_EQ(vec(0, 99), (std::vector<float>{99.0f, 0.0f, 0.0f, 1.0f}));
    EXPECT_EQ(vec(2, 2), (std::vector<float>{-2.0f, 2.0f, 2.0f, 2.0f}));
    EXPECT_EQ(tex->levels[0][100 * 16], 0xEE) << "row 0 beyond the buffer is left alone";
    EXPECT_EQ(tex->levels[0][pitch], 0xEE) << "an unused slot's row is left alone";
    EXPECT_EQ(s.m_auiPsCbSize[0], 100u);
    EXPECT_EQ(s.m_auiPsCbSize[2], 3u);

    binding.m_auiConstantBufferSize[0] = 40;
    binding.m_auiConstantBufferSize[2] = 0;
    windows[39] = Vec4f(5.0f, 5.0f, 5.0f, 5.0f);
    s.UploadPixelConstantBuffers();
    EXPECT_EQ(vec(0, 39), (std::vector<float>{5.0f, 5.0f, 5.0f, 5.0f}));
    EXPECT_EQ(vec(0, 40), (std::vector<float>{0.0f, 0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(vec(0, 99), (std::vector<float>{0.0f, 0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(tex->levels[0][100 * 16], 0xEE);
    EXPECT_EQ(vec(2, 0), (std::vector<float>{0.0f, 0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(vec(2, 2), (std::vector<float>{0.0f, 0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(tex->levels[0][2 * pitch + 3 * 16], 0xEE);
    EXPECT_EQ(s.m_auiPsCbSize[0], 40u);
    EXPECT_EQ(s.m_auiPsCbSize[2], 0u);
    EXPECT_EQ(tex->locks, tex->unlocks);

    // The unit the compile gave the sample of texture 4 is the shader's
    // though the record uses none.
    const MUINT32 unit = binding.FindResource(4);
    ASSERT_LT(unit, 32u);
    TestResource t4(ResourceKind::Texture, 0, 8, 4, 1, 12);
    s.m_oPixelRecord.oSamplers[unit].poTexture = &t4;
    s.m_oPixelRecord.uiActiveSamplers = 0;
    ASSERT_TRUE(s.UpdatePixelSamplerConstants());
    EXPECT_EQ(s.m_aoPsSamplerConst[2][unit].x, 8.0f);
    EXPECT_EQ(s.m_aoPsSamplerConst[2][unit].y, 4.0f);
}

// A constant count beyond the stage's array copies the array and no more:
// 224 pixel vectors on a device below level 6.
TEST_F(ConstantMoves, ConstantCountIsBoundByTheStagesArray) {
    Make(4);
    PipelineShaderState& s = S();
    ASSERT_NE(s.m_oPixelRecord.pConstants, nullptr);
    TestResource* tex = tb::render::NewResource(ResourceKind::Texture, 0, 2048, 1, 1, 22);
    ASSERT_NE(tex, nullptr);
    s.m_oProgramTable.m_poPsConstTexture = tex;
    std::fill(tex->levels[0].begin(), tex->levels[0].end(), 0xEE);
    s.m_oPixelRecord.pConstants[223] = Vec4f(7.0f, 7.0f, 7.0f, 7.0f);
    s.m_oVertexRecord.uiVertexFlags |= 0x80;
    s.m_oPixelPrograms.m_uiHeaderWord = 5000;
    s.UploadPixelConstantBuffers();
    const float* f = reinterpret_cast<const float*>(tex->levels[0].data());
    EXPECT_EQ(f[4 * 223], 7.0f);
    EXPECT_EQ(tex->levels[0][224 * 16], 0xEE);
    EXPECT_EQ(tex->unlocks, 1u);
}

}  // namespace
