// The program key: sub-keys against zlib's CRC-32 over the byte streams
// they cover, and what changes them and what does not.
#include <zlib.h>

#include <vector>

#include "WDDM/Context/RsPipeline.h"
#include "WDDM/Context/RsProgramKey.h"
#include "shader/program/ShaderCompile.h"
#include "shader/program/ShaderStore.h"
#include "shader/program/StageVariantKeys.h"
#include "tests/rscontext/ContextFixture.h"

namespace {

using rctest::Bits;
using rctest::ContextTest;

// A byte stream fed least significant byte first.
struct Stream {
    std::vector<std::uint8_t> b;
    Stream& Byte(std::uint32_t v) {
        b.push_back(static_cast<std::uint8_t>(v));
        return *this;
    }
    Stream& Word(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) Byte(v >> (8 * i));
        return *this;
    }
    Stream& Quad(std::uint64_t v) {
        Word(static_cast<std::uint32_t>(v));
        return Word(static_cast<std::uint32_t>(v >> 32));
    }
    std::uint32_t Crc() const { return static_cast<std::uint32_t>(crc32(0, b.data(), static_cast<uInt>(b.size()))); }
    // The running register the key keeps (the complement of the CRC).
    std::uint32_t Register() const { return ~Crc(); }
};

class KeyTest : public ContextTest {
protected:
    RsPipeline& Pipe() { return *C().Pipeline(); }
    MUINT32 Compute() {
        Crc32 k;
        Pipe().ComputeProgramKey(&k);
        return k.m_uiValue;
    }
};

TEST_F(KeyTest, FogRasterAndLightingSubKeysMatchZlib) {
    Make(6);
    C().SetRenderState(28, 1);
    C().SetRenderState(35, 2);
    C().SetExtendedState(20, Bits(2.0f));
    C().SetRenderState(137, 0);
    C().SetRenderState(142, 0);
    Compute();
    EXPECT_EQ(Pipe().SubKey(RsPipeline::kKeyFog), Stream().Word(c->Fog()->uiMode).Register());
    EXPECT_EQ(Pipe().SubKey(RsPipeline::kKeyRaster), Stream().Word(R().uiWord).Byte(1).Register());
    EXPECT_EQ(Pipe().SubKey(RsPipeline::kKeyLighting), Stream().Byte(0).Register());
    // Fog off feeds a zero word.
    C().SetRenderState(28, 0);
    Compute();
    EXPECT_EQ(Pipe().SubKey(RsPipeline::kKeyFog), Stream().Word(0).Register());
}

TEST_F(KeyTest, LightingKeyOverEnabledState) {
    Make(6, 1);
    MUINT32 light[26] = {};
    light[0] = 1;
    C().SetLight(0, light);
    C().EnableLight(0);
    Compute();
    const LightingGroup& l = *c->Lighting();
    EXPECT_EQ(Pipe().SubKey(RsPipeline::kKeyLighting),
              Stream().Word(l.uiBits).Word(l.oFront.uiDerived).Word(l.oActive[0].uiDerived).Register());
    // Lighting off: the light count does not count, the local viewer does.
    C().SetRenderState(137, 0);
    Compute();
    const MUINT32 off = Pipe().SubKey(RsPipeline::kKeyLighting);
    C().DisableLight(0);
    Compute();
    EXPECT_EQ(Pipe().SubKey(RsPipeline::kKeyLighting), off);
    C().SetRenderState(142, 0);
    Compute();
    EXPECT_NE(Pipe().SubKey(RsPipeline::kKeyLighting), off);
}

TEST_F(KeyTest, MainKeyStreamAndCombinedKey) {
    Make(6);
    auto* t = tb::render::NewResource(tb::render::ResourceKind::Texture, 0, 8, 8, 1, 12);
    t->formatCode = 13;
    t->kindQuery = 4;
    t->channelMask = 7;
    t->propA = 5;
    t->propB = 1;
    C().SetRenderTarget(0, t);
    C().SetRenderState(15, 1);
    C().SetRenderState(25, 6);
    Compute();
    const MainStateGroup& m = M();
    Stream s;
    s.Byte(1).Byte(1).Byte(0).Byte(6).Byte(0).Byte(0).Byte(1).Byte(0);
    s.Byte(0).Byte(0).Byte(0).Byte(0).Byte(0).Byte(1);
    s.Byte(0).Word(0).Byte(0).Byte(0).Byte(0);
    s.Word(m.uiPlaneMask).Word(m.uiRasterOp);
    // Format 13 is fed as 12 when neither colour factor reads the destination.
    s.Byte(0).Word(12).Word(4).Word(7 & 15).Word(5 | 1 << 3);
    for (int i = 1; i < 8; ++i) s.Word(0xFFFFFFFFu).Word(0).Word(0).Word(0);
    // Level 6, no pixel shader, depth and stencil off: the word is forced to 1.
    s.Word(1);
    EXPECT_EQ(Pipe().SubKey(RsPipeline::kKeyMain), s.Register());
    // The combined key: the seven sub-keys, then the context's serial.
    Crc32 k;
    Pipe().ComputeProgramKey(&k);
    Stream all;
    for (MUINT32 i : {RsPipeline::kKeyMain, RsPipeline::kKeyFog, RsPipeline::kKeyRaster, RsPipeline::kKeyPixel,
                      RsPipeline::kKeyLighting, RsPipeline::kKeyVertex, RsPipeline::kKeyGeometry})
        all.Word(~Pipe().SubKey(i));
    all.Word(C().Serial());
    EXPECT_EQ(k.m_uiValue, all.Register());
    C().SetRenderTarget(0, nullptr);
    RsDrawResource::Drop(t);
}

TEST_F(KeyTest, SamplerKeyBitsAndStream) {
    Make(6);
    auto* t = tb::render::NewResource(tb::render::ResourceKind::Texture, 0, 8, 8, 1, 12);
    t->descriptor[0] = 0xFF;
    t->descriptor[1] = 0xFF;
    t->descriptor[2] = 0x01;
    t->textureKind = 0x1234;
    t->formatCode = 45;
    SamplerRecord r{};
    r.Init();
    r.poTexture = t;
    r.uiLastWord = SamplerBits::kFlagByte.Put(0, (1u << 3) | (1u << 4)) | 3;
    const MUINT64 k = PackSamplerKey(r, 0, 1, 1);
    // D0 bits 0-4 and 5, 6, 7 with both capability bits; D1 whole; D2 bit 0;
    // the level field 3; the filter fields with flag-byte bit 3; address modes with bit 4.
    EXPECT_EQ(k & 0x1F, 0x1Fu);
    EXPECT_EQ((k >> 7) & 1, 1u);
    EXPECT_EQ((k >> 12) & 3, 3u);
    EXPECT_EQ((k >> 14) & 15, 15u);
    EXPECT_EQ((k >> 19) & 0x3FF, 3u);
    EXPECT_EQ((k >> 32) & 1, 1u);
    EXPECT_EQ((k >> 34) & 15, 4u);  // parameter 12 default 4
    EXPECT_EQ((k >> 38) & 1, 1u);   // format 45
    EXPECT_EQ((k >> 45) & 1, 1u);
    EXPECT_EQ((k >> 47) & 0x1FF, 0x49u);
    // Count values 1, 2 and 3 give the same level field.
    for (MUINT32 count : {1u, 2u, 3u}) {
        t->countValue = count;
        EXPECT_EQ(PackSamplerKey(r, 0, 1, 1), k);
    }
    // Without capability bits D1 bits 0-3 drop when D0 bits 6 or 7 are set.
    EXPECT_EQ((PackSamplerKey(r, 0, 0, 0) >> 14) & 15, 0u);
    Crc32 reg;
    ComputeSamplerKey(r, &reg, 1, 1, 1);
    const MUINT64 k1 = PackSamplerKey(r, 1, 1, 1);
    EXPECT_EQ(reg.m_uiValue, Stream().Byte(1).Quad(k1).Byte(0x34).Byte(0).Word(r.uiLastWord & 0xFFFF).Register());
    // No texture: a fixed value.
    r.poTexture = nullptr;
    ComputeSamplerKey(r, &reg, 0, 1, 1);
    EXPECT_EQ(reg.m_uiValue, Stream().Byte(0).Quad(0).Byte(0).Byte(0).Word(0).Register());
    RsDrawResource::Drop(t);
}

// The filter fields of the packed sampler word, one bit at a time: min
// filter bits 19-20 to key bits 39-40, mag filter bits 15-16 and mip filter
// bits 23-24 to key bits 41-44 (with flag-byte bit 3); without that flag
// none reaches the key.
TEST_F(KeyTest, SamplerKeyCarriesEachFilterBitInItsPlace) {
    Make(6);
    auto* t = tb::render::NewResource(tb::render::ResourceKind::Texture, 0, 8, 8, 1, 12);
    SamplerRecord r{};
    r.Init();
    r.poTexture = t;
    const struct { MUINT32 word, key; } bits[] = {{19, 39}, {20, 40}, {15, 41}, {16, 42}, {23, 43}, {24, 44}};
    for (MUINT32 flags : {0u, 1u << 3}) {
        r.uiLastWord = SamplerBits::kFlagByte.Put(0, flags);
        r.uiPacked = 0;
        const MUINT64 base = PackSamplerKey(r, 0, 1, 1);
        for (const auto& b : bits) {
            r.uiPacked = 1u << b.word;
            const MUINT64 k = PackSamplerKey(r, 0, 1, 1);
            EXPECT_EQ(k ^ base, flags != 0 ? MUINT64(1) << b.key : 0u) << "word bit " << b.word << ", flags " << flags;
        }
    }
    RsDrawResource::Drop(t);
}

// Each relevant change flag alone makes its sub-key be fed again (a state
// changed under that one flag must not leave a stale key); any other flag
// alone leaves it. Pixel group: flags 0, 2, 3, 6-9, 19-21, 24-29, stage
// flags 0 and 2, second sampler flags 0, 3, 5, 7, 8; raster group: 0, 1, 3,
// 5, 9, 10, 11, 13, 19; lighting group: 0-9.
TEST_F(KeyTest, EachRelevantChangeFlagAloneRecomputesItsSubKey) {
    Make();
    Compute();
    auto mask = [](std::initializer_list<int> b) {
        MUINT32 m = 0;
        for (int i : b) m |= 1u << i;
        return m;
    };
    const MUINT32 pixel = mask({0, 2, 3, 6, 7, 8, 9, 19, 20, 21, 24, 25, 26, 27, 28, 29}), stage = mask({0, 2}),
                  sampler = mask({0, 3, 5, 7, 8}), raster = mask({0, 1, 3, 5, 9, 10, 11, 13, 19});
    for (int word = 0; word < 3; ++word)
        for (int bit = 0; bit < 32; ++bit) {
            SCOPED_TRACE(::testing::Message() << "pixel flag word " << word << " bit " << bit);
            Pipe().ClearMarks();
            P().Flags() = P().StageFlags() = P().SamplerFlags()[0] = P().SamplerFlags()[1] = 0;
            M().ullFlags = 0;
            const MUINT32 before = Pipe().SubKey(RsPipeline::kKeyPixel);
            // The wrap word changes without its own flag: only the flag under test can refeed it.
            P().ullWrap ^= 1;
            (word == 0 ? P().Flags() : word == 1 ? P().StageFlags() : P().SamplerFlags()[1]) = 1u << bit;
            Compute();
            const MUINT32 relevant = word == 0 ? pixel : word == 1 ? stage : sampler;
            EXPECT_EQ(Pipe().SubKey(RsPipeline::kKeyPixel) != before, ((relevant >> bit) & 1) != 0);
            P().ullWrap ^= 1;
            P().Flags() = 1;  // back to the state's own key
            Compute();
        }
    for (int bit = 0; bit < 32; ++bit) {
        SCOPED_TRACE(::testing::Message() << "raster flag " << bit);
        Pipe().ClearMarks();
        R().uiFlags = 0;
        const MUINT32 before = Pipe().SubKey(RsPipeline::kKeyRaster);
        R().uiWord ^= 0x100;
        R().uiFlags = 1u << bit;
        Compute();
        EXPECT_EQ(Pipe().SubKey(RsPipeline::kKeyRaster) != before, ((raster >> bit) & 1) != 0);
        R().uiWord ^= 0x100;
        R().uiFlags = 1;
        Compute();
    }
    LightingGroup g{};
    g.uiBits = 1;  // enabled: the bits word is fed
    for (int bit = 0; bit < 32; ++bit) {
        SCOPED_TRACE(::testing::Message() << "lighting flag " << bit);
        Crc32 k;
        k.m_uiValue = 0x12345678u;
        g.uiFlags = 1u << bit;
        ComputeLightingKey(g, &k);
        EXPECT_EQ(k.m_uiValue != 0x12345678u, bit <= 9);
    }
}

TEST_F(KeyTest, PixelStageKeyOfFixedFunctionStages) {
    Make(5);
    C().SetSamplerState(0, 1, 4);  // stage 0 modulate: one active stage
    C().SetSamplerState(0, 11, 2);
    C().SetSamplerState(1, 11, 5);  // an inactive stage's index field is masked
    Compute();
    const PixelStageGroup& p = P();
    ASSERT_EQ(p.uiActiveStages, 1u);
    Crc32 s0;
    ComputeSamplerKey(p.oSamplers[0], &s0, 0, (p.uiSamplerCapability >> 1) & 1, (p.uiSamplerCapability >> 2) & 1);
    Stream s;
    s.Byte(0).Byte(0).Quad(p.ullWrap);
    for (int i = 0; i < 8; ++i) s.Byte(0);
    s.Word(0).Word(0).Word(1).Word(1);
    s.Word(p.oStages[0].uiOp1).Word(p.oStages[0].uiOp2).Word(p.oStages[0].uiTexCoord);
    s.Word(s0.Value());
    s.Word(0).Word(2);  // index word: high half, then low half
    EXPECT_EQ(Pipe().SubKey(RsPipeline::kKeyPixel), s.Register());
    // The texture-coordinate word of an active stage counts, an inactive one's does not.
    const MUINT32 before = Pipe().SubKey(RsPipeline::kKeyPixel);
    C().SetSamplerParameter(3, 1, 5);
    Compute();
    EXPECT_EQ(Pipe().SubKey(RsPipeline::kKeyPixel), before);
    C().SetSamplerParameter(0, 1, 5);
    Compute();
    EXPECT_NE(Pipe().SubKey(RsPipeline::kKeyPixel), before);
}

TEST_F(KeyTest, PixelShaderKeysItsDependentConstantsOnly) {
    Make(6);
    ShaderStore& store = *h->holder->Store();
    MUINT8* cursor = nullptr;
    NotifierC* o = NewProgramObject(0, 0, &cursor);
    ASSERT_NE(o, nullptr);
    o->auiPrimaryMasks[0] = o->auiAlternateMasks[0] = 1;  // integer constant 0
    BuildPixelVariantKey(P(), &o->oKey);
    store.AddPixelShader(7, o);
    C().SetPixelShader(7);
    Compute();
    const MUINT32 before = Pipe().SubKey(RsPipeline::kKeyPixel);
    // A colour operation under a bound shader does not count.
    C().SetSamplerState(0, 1, 7);
    Compute();
    EXPECT_EQ(Pipe().SubKey(RsPipeline::kKeyPixel), before);
    const float f[4] = {1, 2, 3, 4};
    C().SetPixelShaderConstants(0, 1, f, 0);
    Compute();
    EXPECT_EQ(Pipe().SubKey(RsPipeline::kKeyPixel), before);
    const MINT32 i[4] = {9, 0, 0, 0};
    C().SetPixelShaderIntConstants(0, 1, i);
    Compute();
    EXPECT_NE(Pipe().SubKey(RsPipeline::kKeyPixel), before);
    // A handle without an object fails the key.
    store.AddPixelShader(8, nullptr);
    C().SetPixelShader(8);
    Crc32 k;
    EXPECT_FALSE(Pipe().ComputeProgramKey(&k));
}

TEST_F(KeyTest, TwoContextsWithTheSameStateKeyApart) {
    Make();
    RsContext* other = MNew<RsContext>();
    ASSERT_TRUE(h->holder->Bind(other));
    Crc32 a;
    other->Pipeline()->ComputeProgramKey(&a);
    ASSERT_TRUE(h->holder->Bind(c));
    Crc32 b;
    Pipe().ComputeProgramKey(&b);
    EXPECT_NE(a.m_uiValue, b.m_uiValue);
    other->Release();
    delete other;
}

TEST_F(KeyTest, UnchangedGroupsKeepTheirSubKeys) {
    Make();
    Compute();
    Pipe().ClearMarks();
    M().ullFlags = 0;
    const MUINT32 main = Pipe().SubKey(RsPipeline::kKeyMain);
    // A state the main key does not cover (dither raises flag 1 only).
    C().SetRenderState(26, 1);
    Compute();
    EXPECT_EQ(Pipe().SubKey(RsPipeline::kKeyMain), main);
    C().SetRenderState(174, 1);  // flag 22: not relevant either
    Compute();
    EXPECT_EQ(Pipe().SubKey(RsPipeline::kKeyMain), main);
    C().SetRenderState(15, 1);
    Compute();
    EXPECT_NE(Pipe().SubKey(RsPipeline::kKeyMain), main);
}

}  // namespace
