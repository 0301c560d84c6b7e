// Render-target binding: entry counts of the window's draw buffers, the
// entries handed to the device, and the state re-sent for the targets.
#include "HwBackEndSupport.h"

namespace hwtest {
namespace {

TEST(WindowTargetCountTest, EntriesByDrawBufferAndFrontSharing) {
    struct Row {
        GLenum buffer;
        MUINT32 plain, dual, screen;  // not dual without screen, dual, not dual with a screen surface
    };
    const Row rows[] = {
        {0x404, 1, 2, 2}, {0x400, 1, 1, 2}, {0x401, 1, 1, 1}, {0x402, 1, 1, 1}, {0x403, 1, 1, 1},
        {0x000, 1, 1, 1}, {0x3FF, 0, 0, 0}, {0x405, 1, 2, 1}, {0x406, 2, 2, 3}, {0x407, 2, 2, 2},
        {0x408, 2, 4, 3}, {0x409, 0, 0, 0}, {0x8CE0, 0, 0, 0},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(WindowTargetCount(r.buffer, false, false), r.plain) << std::hex << r.buffer;
        EXPECT_EQ(WindowTargetCount(r.buffer, true, false), r.dual) << std::hex << r.buffer;
        EXPECT_EQ(WindowTargetCount(r.buffer, false, true), r.screen) << std::hex << r.buffer;
    }
}

using RenderTargetTest = BackEndTest;

TEST_F(RenderTargetTest, BackBufferBindsOneEntryWithTheDepthSurface) {
    Exec().glDrawBuffer(0x405);
    calls.clear();
    Emitter().UpdateRenderTargets(false);
    ASSERT_EQ(Sent(HwStateTarget::kRenderTargets), std::vector<MUINT32>{1});
    const MUINT32* w = Target().TargetWords();
    EXPECT_EQ(w[0], Context().GetSelectedBackHandle());
    EXPECT_EQ(w[1], Context().m_auiSurfaceHandles[kHandleDepth]);
    EXPECT_EQ(w[2], 1u);
    EXPECT_EQ(w[3] | w[4] | w[5], 0u);
    EXPECT_EQ(Target().MisLockedCalls(), 0u);
    // GL_FRONT_AND_BACK: front-left, then back-left.
    Exec().glDrawBuffer(0x408);
    Emitter().UpdateRenderTargets(false);
    ASSERT_EQ(Target().TargetCount(), 2u);
    EXPECT_EQ(w[0], Context().m_auiSurfaceHandles[kHandleFront]);
    EXPECT_EQ(w[6], Context().GetSelectedBackHandle());
}

TEST_F(RenderTargetTest, TargetStateFollowsTheDrawBuffers) {
    Exec().glColorMask(1, 0, 1, 0);
    Exec().DrawBuffer().m_uiDirty = kColorDirtyMasks;
    Exec().m_uiDirtyA = kDirtyStencil;
    Exec().glStencilMask(0x0F);
    calls.clear();
    Emitter().EmitRenderTargets();
    EXPECT_EQ(board.RenderState(168), 5u) << "draw buffer 0 takes the mask";
    EXPECT_EQ(board.RenderState(190), 0u) << "inactive draw buffers write nothing";
    EXPECT_EQ(board.RenderState(59), 0x0Fu);
    EXPECT_EQ(Sent(HwStateTarget::kRenderTargets).size(), 0u) << "only a target change rebinds";
}

TEST_F(RenderTargetTest, DrawingIntoAnAttachedTextureMarksItRenderedTo) {
    const GLubyte aucTexels[4 * 4 * 4] = {};
    Exec().glBindTexture(0x0DE1, 9);
    Exec().glTexImage2D(0x0DE1, 0, 0x1908, 4, 4, 0, 0x1908, 0x1401, aucTexels);
    Exec().glBindFramebufferEXT(glenum::FRAMEBUFFER_EXT, 3);
    Exec().glFramebufferTexture2DEXT(glenum::FRAMEBUFFER_EXT, 0x8CE0, 0x0DE1, 9, 0);
    TextureObject* po = Exec().Texture().Bound(0, TextureTarget::Tex2D);
    ASSERT_EQ(po->renderedTo, 0);
    calls.clear();
    Emitter().UpdateRenderTargets(false);
    EXPECT_EQ(po->renderedTo, 1);
    EXPECT_EQ(Target().TargetCount(), 1u);
    EXPECT_EQ(Target().TargetWords()[1], 0u) << "no depth attachment";
    EXPECT_EQ(Target().TargetWords()[2], 0u) << "in use only with a depth surface";
    Exec().glBindFramebufferEXT(glenum::FRAMEBUFFER_EXT, 0);
}

}  // namespace
}  // namespace hwtest
