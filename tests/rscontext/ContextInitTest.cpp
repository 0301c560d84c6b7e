// The render context's stores, defaults and life on its holder.
#include "tests/rscontext/ContextFixture.h"

namespace {

using rctest::ContextTest;

struct SizeRow {
    MUINT32 level, extended, pixel, vertex;
};

class ContextSizes : public ContextTest, public ::testing::WithParamInterface<SizeRow> {};

TEST_P(ContextSizes, ConstantArraysFollowLevelAndExtendedFlag) {
    const SizeRow r = GetParam();
    Make(r.level, r.extended);
    EXPECT_EQ(C().PixelConstants()->uiCount, r.pixel);
    EXPECT_EQ(C().VertexConstants()->uiCount, r.vertex);
}

INSTANTIATE_TEST_SUITE_P(Rows, ContextSizes,
                         ::testing::Values(SizeRow{5, 1, 700, 700}, SizeRow{6, 1, 700, 700}, SizeRow{6, 0, 31744, 31744},
                                           SizeRow{7, 0, 31744, 31744}, SizeRow{5, 0, 224, 256}, SizeRow{3, 0, 224, 256}));

TEST_F(ContextTest, DefaultsAreCopiedBackSoDefaultValuesChangeNothing) {
    Make(5);
    EXPECT_EQ(C().RenderState(7), 0u);
    EXPECT_EQ(C().RenderState(23), 4u);
    EXPECT_EQ(C().RenderState(25), 8u);
    EXPECT_EQ(C().RenderState(168), 15u);
    EXPECT_EQ(C().RenderState(13), 0xFFFFFFFFu);
    EXPECT_EQ(C().RenderState(12), 13u);
    EXPECT_EQ(C().RenderState(2), 0u);
    M().ullFlags = 0;
    R().uiFlags = 0;
    c->Vertex()->uiFlags = 0;
    for (MUINT32 s : {7u, 23u, 25u, 168u, 13u, 12u, 8u, 9u, 22u, 137u, 2u}) C().SetRenderState(s, C().RenderState(s));
    C().SetExtendedState(20, C().ExtendedState(20));
    C().SetExtendedState(25, C().ExtendedState(25));
    EXPECT_EQ(M().ullFlags, 0u);
    EXPECT_EQ(R().uiFlags, 0u);
    EXPECT_EQ(c->Vertex()->uiFlags, 0u);
}

TEST_F(ContextTest, TwoContextsTakeConsecutiveSerials) {
    Make();
    RsContext* second = MNew<RsContext>();
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(h->holder->Bind(second));
    EXPECT_EQ(second->Serial(), C().Serial() + 1);
    EXPECT_EQ(second->Holder(), h->holder);
    ASSERT_TRUE(h->holder->Bind(c));
    second->Release();
    delete second;
}

TEST_F(ContextTest, FailedDefaultTextureLeavesNothingBound) {
    Make();
    RsContext* other = MNew<RsContext>();
    h->device->failAt = h->device->made;  // the next creation: the default texture
    EXPECT_FALSE(other->Init(h->holder));
    EXPECT_EQ(other->Main(), nullptr);
    EXPECT_EQ(other->Pixel(), nullptr);
    EXPECT_EQ(other->Holder(), nullptr);
    EXPECT_EQ(other->Pipeline(), nullptr);
    delete other;
}

TEST_F(ContextTest, VersionCountersWrapAndStillDiffer) {
    Make();
    StateGroupVersion::s_auiCounter[kVerScissor] = 0xFFFFFFFFu;
    const MUINT32 before = M().uiScissorVersion;
    C().SetScissorRect(1, 2, 3, 4);
    EXPECT_EQ(M().uiScissorVersion, 0u);
    EXPECT_NE(M().uiScissorVersion, before);
}

}  // namespace
