// Clears of the bound colour targets, depth and stencil.
#include <cmath>
#include <vector>

#include "tests/rsdraw/DrawFixture.h"

// Rectangles compared and printed by the assertions (found beside the type).
static bool operator==(const RsClearRect& a, const RsClearRect& b) {
    return a.iLeft == b.iLeft && a.iTop == b.iTop && a.iRight == b.iRight && a.iBottom == b.iBottom;
}
static std::ostream& operator<<(std::ostream& o, const RsClearRect& r) {
    return o << '{' << r.iLeft << ',' << r.iTop << ',' << r.iRight << ',' << r.iBottom << '}';
}

namespace {

using rdtest::DrawTest;

constexpr MUINT32 kColour = 1, kDepth = 2, kStencil = 4, kClip = 8;
constexpr MUINT32 kScissorState = 174, kSrgbState = 194;

class ClearTest : public DrawTest {
protected:
    void SetUp() override {
        MakeDraw();
        C().SetWindowRect(0, 0, 64, 64);
    }
    void WithDepth() {
        depth = tb::render::NewResource(tb::render::ResourceKind::Texture, 0, 64, 64, 1, 12);
        C().SetDepthSurface(depth);
    }
    void TearDown() override {
        if (h != nullptr) h->Destroy();
        RsDrawResource::Drop(depth);
        depth = nullptr;
        DrawTest::TearDown();
    }
    tb::render::TestResource* depth = nullptr;
};

TEST_F(ClearTest, NoFlagsTouchNothing) {
    EXPECT_TRUE(E().Clear(0, 0xFF000000u, 0, 0, 0, nullptr));
    EXPECT_TRUE(target->preparedColours.empty());
    EXPECT_TRUE(target->rects.empty());
}

TEST_F(ClearTest, AWholeTargetIsPreparedAndNotFilledByRectangle) {
    EXPECT_TRUE(E().Clear(kColour, 0x80112233u, 0, 0, 0, nullptr));
    EXPECT_EQ(target->preparedColours, (std::vector<std::uint32_t>{0x80112233u}));
    EXPECT_TRUE(target->rects.empty());
}

TEST_F(ClearTest, TheClipRectangleAloneWhenNoneAreGiven) {
    C().SetWindowRect(4, 6, 20, 30);
    ASSERT_TRUE(E().Clear(kColour | kClip, 0, 0, 0, 0, nullptr));
    ASSERT_EQ(target->rects.size(), 1u);
    EXPECT_EQ(target->rects[0], (RsClearRect{4, 6, 24, 36}));
    EXPECT_EQ(target->masks[0], 15u);
    // With the scissor on, its intersection.
    target->rects.clear();
    C().SetScissorRect(10, 0, 100, 12);
    C().SetRenderState(kScissorState, 1);
    ASSERT_TRUE(E().Clear(kColour | kClip, 0, 0, 0, 0, nullptr));
    EXPECT_EQ(target->rects.at(0), (RsClearRect{10, 6, 24, 12}));
    // The window clip rectangle when the clip-mode word is set, with the
    // slot's write mask.
    target->rects.clear();
    C().SetWindowClipRect(1, 2, 3, 4);
    C().SetWindowValue(1);
    ASSERT_TRUE(E().Clear(kColour | kClip, 0, 0, 0, 0, nullptr));
    EXPECT_EQ(target->rects.at(0), (RsClearRect{1, 2, 4, 6}));
    EXPECT_EQ(target->masks.at(0), E().ContextPipeline()->pMain->auiWriteMask[0]);
}

TEST_F(ClearTest, ClippedRectanglesAreOrderedFirst) {
    C().SetWindowRect(0, 0, 32, 32);
    const RsClearRect rects[3] = {{20, 25, 10, 5}, {40, 3, 50, 9}, {-5, -5, 8, 40}};
    MUINT32 n = 3;
    RsClearRect* out = E().ClipClearRects(&n, rects);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(out[0], (RsClearRect{10, 5, 20, 25}));
    // Entirely right of the clip: top and bottom stay 0, no width.
    EXPECT_EQ(out[1], (RsClearRect{40, 0, 32, 0}));
    EXPECT_EQ(out[2], (RsClearRect{0, 0, 8, 32}));
    g_poAllocator->Free(out);
}

TEST_F(ClearTest, RectanglesAreClampedToTheTargetWithoutTheClipFlag) {
    const RsClearRect rects[2] = {{-4, -4, 100, 10}, {10, 10, 5, 70}};
    ASSERT_TRUE(E().Clear(kColour, 0, 0, 0, 2, rects));
    ASSERT_EQ(target->rects.size(), 2u);
    EXPECT_EQ(target->rects[0], (RsClearRect{0, 0, 64, 10}));
    EXPECT_EQ(target->rects[1], (RsClearRect{5, 10, 5, 64}));
}

TEST_F(ClearTest, SrgbTargetZeroConvertsItsColourChannels) {
    C().SetRenderState(kSrgbState, 1);
    ASSERT_TRUE(E().Clear(kColour, 0x80008001u, 0, 0, 0, nullptr));
    ASSERT_TRUE(E().Clear(kColour, 0x7FFF0000u, 0, 0, 0, nullptr));
    ASSERT_EQ(target->preparedColours.size(), 2u);
    // 0, 128, 1 -> 0, 187, 12; 255 -> 254; alpha as it is.
    EXPECT_EQ(target->preparedColours[0], 0x8000BB0Cu);
    EXPECT_EQ(target->preparedColours[1], 0x7FFE0000u);
}

TEST(LinearToSrgb, TheThresholdIs0_00304) {
    EXPECT_EQ(RsDrawEngine::LinearToSrgb(0.00304f), 12.92f * 0.00304f);
    const float above = 0.0031f;  // below the usual 0.0031308, above this one
    EXPECT_EQ(RsDrawEngine::LinearToSrgb(above), 1.055f * std::pow(above, 0.41666666f) - 0.055f);
    EXPECT_NE(RsDrawEngine::LinearToSrgb(above), 12.92f * above);
    EXPECT_EQ(RsDrawEngine::LinearToSrgb(0.0f), 0.0f);
}

TEST_F(ClearTest, FailuresStopTheClear) {
    target->status = 1;
    EXPECT_FALSE(E().Clear(kColour, 0, 0, 0, 0, nullptr));
    target->status = 2;
    target->fillKind = 4;
    EXPECT_FALSE(E().Clear(kColour, 0, 0, 0, 0, nullptr));
    target->fillKind = 3;
    target->failRect = true;
    const RsClearRect r{0, 0, 8, 8};
    EXPECT_FALSE(E().Clear(kColour, 0, 0, 0, 1, &r));
}

TEST_F(ClearTest, DepthAndStencilGoThroughTheSurfacesRequests) {
    WithDepth();
    depth->depthMode = 6;
    const RsClearRect r{-2, 3, 70, 9};
    ASSERT_TRUE(E().Clear(kDepth | kStencil | kColour, 0x11, 0x3F800000u, 0x7F, 1, &r));
    ASSERT_EQ(depth->depthRequests.size(), 1u);
    const RsDepthClearRequest& q = depth->depthRequests[0];
    EXPECT_EQ(q.oRect, (RsClearRect{0, 3, 64, 9}));
    EXPECT_EQ(q.bDepth, 1u);
    EXPECT_EQ(q.uiDepth, 0x3F800000u);
    EXPECT_EQ(q.bStencil, 1u);
    EXPECT_EQ(q.uiStencil, 0x7Fu);
    EXPECT_EQ(q.bColour, 1u);
    EXPECT_EQ(q.uiMode, 6u);
    EXPECT_EQ(q.auiPrepared[0], 0xD0u);
    EXPECT_EQ(q.pvFirstTarget, static_cast<void*>(static_cast<RsDrawResource*>(target)));
    EXPECT_EQ(target->rects.size(), 1u) << "the colour clear follows";
}

// The write masks apply to every clear: the slot's colour write mask
// without the clip-mode word too, and the depth request carries the front
// stencil write mask.
TEST_F(ClearTest, ClearsObeyTheWriteMasksOfTheWindow) {
    WithDepth();
    C().SetRenderState(168, 5);  // red and blue
    C().SetRenderState(59, 0x0F);
    ASSERT_EQ(E().ContextPipeline()->pMain->uiWindowValue, 0u);
    const RsClearRect r{0, 0, 8, 8};
    ASSERT_TRUE(E().Clear(kDepth | kStencil | kColour, 0x11, 0, 0x7F, 1, &r));
    ASSERT_EQ(target->masks.size(), 1u);
    EXPECT_EQ(target->masks[0], 5u);
    ASSERT_EQ(depth->depthRequests.size(), 1u);
    EXPECT_EQ(depth->depthRequests[0].uiStencilWord, 0x0Fu);
}

// A depth clear the depth image refuses is reported, and the colour
// targets are cleared all the same: the colour part of the clear is not
// lost with it.
TEST_F(ClearTest, AFailedDepthClearKeepsTheColourClear) {
    WithDepth();
    depth->failPrepare = true;
    EXPECT_FALSE(E().Clear(kDepth | kColour, 0, 0, 0, 0, nullptr));
    EXPECT_FALSE(target->preparedColours.empty());
    // No depth surface at all fails too.
    C().SetDepthSurface(nullptr);
    EXPECT_FALSE(E().Clear(kStencil, 0, 0, 0, 0, nullptr));
}

TEST_F(ClearTest, ADisabledEngineClearsNothing) {
    E().Disable();
    EXPECT_TRUE(E().Clear(kColour, 0, 0, 0, 0, nullptr));
    EXPECT_TRUE(target->preparedColours.empty());
}

}  // namespace
