// A textured draw on the simulated board through the render context's
// sampler setters: the command buffer read back from board memory names
// the texture's board address on texture unit 0 and in the pass's texture
// list, with the unit's filter and address codes and its level-of-detail
// word as the sampler binding gives them; a changed sampler state reaches
// the stream at the next draw, an unchanged draw writes no unit state.
#include <vector>

#include "testbed/render/StreamDecoder.h"
#include "tests/rs_e2e/DirectDrawRoad.h"

namespace {

// Sampler state types and values of the render context's sampler setter.
enum : MUINT32 { kAddressU = 13, kAddressV = 14, kAddressW = 25, kMagFilter = 16, kMinFilter = 17, kMipFilter = 18 };
enum : MUINT32 { kWrap = 1, kMirror = 2, kClamp = 3, kBorder = 4 };
enum : MUINT32 { kPoint = 1, kLinear = 2 };
// Stage operations and arguments of the texture stage.
constexpr MUINT32 kColourOp = 1, kColourArg1 = 2, kColourArg2 = 3, kModulate = 4, kTexture = 2, kDiffuse = 0;

// The unit part's sampling word: magnification code bits 0-2,
// minification code bits 3-6, mip code bits 7-8, address codes of u, v and
// w in bits 22-24, 25-27 and 28-30.
struct Sampling {
    MUINT32 mag, min, mip, u, v, w;
};
Sampling Decode7C(MUINT32 x) {
    return Sampling{x & 7, (x >> 3) & 15, (x >> 7) & 3, (x >> 22) & 7, (x >> 25) & 7, (x >> 28) & 7};
}

class TexturedDrawRoadTest : public rsroad::DirectDrawRoad {
protected:
    void SetUp() override {
        DirectDrawRoad::SetUp();
        if (HasFatalFailure()) return;
        stream = road->Link().CreateStreamBuffer(64 * 16, 3);
        target = road->Link().CreateTexture(64, 64, 1, 1, 12, 3);
        texture = road->Link().CreateTexture(16, 16, 1, 1, 12, 3);
        ASSERT_TRUE(stream != nullptr && target != nullptr && texture != nullptr);
        RsContext& c = road->Context();
        ASSERT_TRUE(road->DeclarePositions(c));
        c.SetStreamBuffer(0, stream);
        c.SetStreamStride(0, 16, 0);
        c.SetRenderTarget(0, target);
        c.SetDrawInstance(1, 0);
        c.SetPrimitiveType(5);
        // Stage 0 modulates its texture by the diffuse colour.
        c.SetSamplerState(0, kColourOp, kModulate);
        c.SetSamplerState(0, kColourArg1, kTexture);
        c.SetSamplerState(0, kColourArg2, kDiffuse);
        ASSERT_TRUE(c.SetSamplerTexture(0, texture));
    }
    std::vector<RsDrawResource**> Resources() override { return {&stream, &target, &texture}; }
    bool Draw() {
        const MUINT32 list[2] = {0, 3};
        return road->Engine().DrawB(list, 1) != 0;
    }

    RsDrawResource* stream = nullptr;
    RsDrawResource* target = nullptr;
    RsDrawResource* texture = nullptr;
};

TEST_F(TexturedDrawRoadTest, TheStreamNamesTheTextureItsFiltersAndItsAddressModes) {
    RsContext& c = road->Context();
    c.SetSamplerState(0, kAddressU, kClamp);
    c.SetSamplerState(0, kAddressV, kMirror);
    c.SetSamplerState(0, kAddressW, kBorder);
    c.SetSamplerState(0, kMagFilter, kLinear);
    c.SetSamplerState(0, kMinFilter, kPoint);
    c.SetSamplerState(0, kMipFilter, kLinear);
    ASSERT_TRUE(Draw());
    tb::render::StreamDecoder d;
    ASSERT_TRUE(Submitted(&d)) << d.Error();
    const MUINT32 address = BoardAddress(texture);
    ASSERT_NE(address, 0u);
    // Unit 0's texture address and the pass's texture 0, each relocated to
    // the texture's allocation.
    bool unit = false, listed = false;
    for (const tb::render::Event& w : d.Writes(0x78)) unit |= w.patch >= 0 && w.value == address;
    for (const tb::render::Event& w : d.Writes(0x00)) listed |= w.patch >= 0 && w.value == address;
    EXPECT_TRUE(unit) << d.Listing();
    EXPECT_TRUE(listed) << d.Listing();
    // The codes of the sampler binding's tables: magnification linear 2,
    // minification point 0, mip linear 2; clamp 1, mirror 4, border 7.
    ASSERT_FALSE(d.Writes(0x7C).empty()) << d.Listing();
    const Sampling s = Decode7C(d.Writes(0x7C).back().value);
    EXPECT_EQ(s.mag, 2u);
    EXPECT_EQ(s.min, 0u);
    EXPECT_EQ(s.mip, 2u);
    EXPECT_EQ(s.u, 1u);
    EXPECT_EQ(s.v, 4u);
    EXPECT_EQ(s.w, 7u);
    // No bias and no clamp of the state's own; the texture has one level,
    // which the unit reads whatever the level of detail, so the maximum is
    // not bounded (511, and the word of no bias and no clamp): the level of
    // detail still chooses between the linear magnification and the point
    // minification.
    ASSERT_FALSE(d.Writes(0x7D).empty());
    EXPECT_EQ(d.Writes(0x7D).back().value, 0x1FFu << 19);
    // The border colour block follows a border address mode.
    EXPECT_FALSE(d.Writes(0x80).empty()) << d.Listing();
}

TEST_F(TexturedDrawRoadTest, AChangedSamplerReachesTheNextDrawAndAnUnchangedDrawWritesNoUnitState) {
    RsContext& c = road->Context();
    c.SetSamplerState(0, kAddressU, kWrap);
    c.SetSamplerState(0, kAddressV, kWrap);
    c.SetSamplerState(0, kMagFilter, kPoint);
    c.SetSamplerState(0, kMinFilter, kPoint);
    // In one command buffer: a draw, the same draw again, then one with
    // linear magnification and a clamped v.
    ASSERT_TRUE(Draw());
    ASSERT_TRUE(Draw());
    c.SetSamplerState(0, kMagFilter, kLinear);
    c.SetSamplerState(0, kAddressV, kClamp);
    ASSERT_TRUE(Draw());
    tb::render::StreamDecoder d;
    ASSERT_TRUE(Submitted(&d)) << d.Error();
    ASSERT_EQ(d.Draws().size(), 3u) << d.Listing();
    const std::vector<tb::render::Event> sampling = d.Writes(0x7C);
    ASSERT_EQ(sampling.size(), 2u) << "the unchanged draw writes no sampling word\n" << d.Listing();
    EXPECT_LT(sampling[0].offset, d.Draws()[0].offset);
    EXPECT_GT(sampling[1].offset, d.Draws()[1].offset);
    EXPECT_LT(sampling[1].offset, d.Draws()[2].offset);
    Sampling s = Decode7C(sampling[0].value);
    EXPECT_EQ(s.mag, 0u);
    EXPECT_EQ(s.u, 0u);
    EXPECT_EQ(s.v, 0u);
    s = Decode7C(sampling[1].value);
    EXPECT_EQ(s.mag, 2u);
    EXPECT_EQ(s.v, 1u);
    EXPECT_EQ(s.u, 0u);
    // The texture itself did not change: its unit address went out once.
    EXPECT_EQ(d.Writes(0x78).size(), 1u) << d.Listing();
}

}  // namespace
