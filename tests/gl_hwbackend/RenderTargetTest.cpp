// Render-target binding: entry counts of the window's draw buffers, the
// entries handed to the device, and the state re-sent for the targets.
#include "Common/ICD/OS/Vista/WGLICDLink.h"
#include "HwBackEndSupport.h"

namespace hwtest {
namespace {

// Follows a draw buffer from the number of target entries it needs to the words the device
// receives for them. The first test checks the count alone; the others set GL state through
// Exec(), run an emitter step and read the target's words. An entry takes six words: the colour
// surface first, then the surface paired with it, then a word that is 1 when a depth surface is
// bound. The screen record and some context fields outlive a single check, so the tests that
// change them put them back.
TEST(WindowTargetCountTest, EntriesByDrawBufferAndFrontSharing) {
    struct Row {
        GLenum buffer;
        MUINT32 plain, dual, screen;  // not dual without screen, dual, not dual with a screen surface
    };
    // GL_FRONT_AND_BACK (0x408) shows all three cases: 2 entries plain, 4 when dual doubles both,
    // 3 when only the front gains a screen entry. GL_BACK (0x405) doubles when dual but gains
    // nothing from a screen surface. Values outside the window's buffers, such as
    // GL_COLOR_ATTACHMENT0 (0x8CE0), give 0.
    const Row rows[] = {
        {0x404, 1, 2, 2}, {0x400, 1, 1, 2}, {0x401, 1, 1, 1},  {0x402, 1, 1, 1}, {0x403, 1, 1, 1},
        {0x000, 1, 1, 1}, {0x3FF, 0, 0, 0}, {0x405, 1, 2, 1},  {0x406, 2, 2, 3}, {0x407, 2, 2, 2},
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
    // Points at the target's own words, so the same pointer shows the new entries after the second
    // update.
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
    // The second entry starts at word 6.
    EXPECT_EQ(w[6], Context().GetSelectedBackHandle());
}

TEST_F(RenderTargetTest, TargetStateFollowsTheDrawBuffers) {
    // Red is bit 0 and blue is bit 2, so this mask becomes 1 + 4 = 5.
    Exec().glColorMask(1, 0, 1, 0);
    // Plain assignment drops the other dirty bits, leaving the masks as the only colour state to
    // send.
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
    // Attaching the texture leaves it bound to unit 0, so this finds texture 9.
    TextureObject* po = Exec().Texture().Bound(0, TextureTarget::Tex2D);
    // Attaching alone does not mark the texture; the mark appears only once the targets are
    // updated.
    ASSERT_EQ(po->renderedTo, 0);
    calls.clear();
    Emitter().UpdateRenderTargets(false);
    EXPECT_EQ(po->renderedTo, 1);
    EXPECT_EQ(Target().TargetCount(), 1u);
    EXPECT_EQ(Target().TargetWords()[1], 0u) << "no depth attachment";
    EXPECT_EQ(Target().TargetWords()[2], 0u) << "in use only with a depth surface";
    Exec().glBindFramebufferEXT(glenum::FRAMEBUFFER_EXT, 0);
}

// The window's screen record for one test; inactive again afterwards.
class ScreenRecordScope {
public:
    explicit ScreenRecordScope(MUINT32 uiFirst, MUINT32 uiSecond) {
        // The record belongs to a process-wide instance, so values left in it would reach later
        // tests.
        GLScreenRecord& r = WGLICDLink::Instance().m_oWindowScreen;
        r = GLScreenRecord{};
        r.active = 1;
        r.surfaceWords[0] = uiFirst;
        r.surfaceWords[1] = uiSecond;
    }
    // Restores an empty record and not the earlier contents, so two of these scopes must not be
    // nested.
    ~ScreenRecordScope() { WGLICDLink::Instance().m_oWindowScreen = GLScreenRecord{}; }
};

TEST_F(RenderTargetTest, TheWindowSurfaceWordComesFromTheSelectedScreenWord) {
    GLContext& c = Context();
    EXPECT_EQ(c.WindowSurfaceWord(), 0u) << "no screen record";
    struct Row {
        MUINT32 first, second;
        MUINT8 stereo, alternate;
        MUINT32 suppressed, word;
    };
    // The alternate flag picks the second word. A stereo context replaces the low byte with 1,
    // turning 0x12345FF into 0x1234501, but a selected word of 0 stays 0. Suppression gives 0
    // whatever the record holds.
    const Row rows[] = {
        {0x1234500, 0x6789A00, 0, 0, 0, 0x1234500},
        {0x12345FF, 0x6789A00, 1, 0, 0, 0x1234501},
        {0x1234500, 0x6789A00, 0, 1, 0, 0x6789A00},
        {0x1234500, 0x6789A00, 0, 0, 1, 0},
        // A stereo context whose selected word is 0 has no window surface.
        {0x1234500, 0, 1, 1, 0, 0},
    };
    for (const Row& r : rows) {
        // Built and destroyed once per row, so no row sees the words of the one before.
        ScreenRecordScope oScreen(r.first, r.second);
        c.m_ucStereo = r.stereo;
        c.m_ucAlternateSurface = r.alternate;
        c.m_uiWindowSurfaceSuppressed = r.suppressed;
        EXPECT_EQ(c.WindowSurfaceWord(), r.word) << std::hex << r.first << " " << int(r.stereo) << int(r.alternate);
    }
    // The scope restores only the screen record; these context fields have to be cleared by hand.
    c.m_ucStereo = c.m_ucAlternateSurface = 0;
    c.m_uiWindowSurfaceSuppressed = 0;
}

TEST_F(RenderTargetTest, TheScreensWindowSurfaceFollowsTheFrontLeftSurface) {
    ScreenRecordScope oScreen(0x4400, 0);
    const MUINT32 uiFront = Context().m_auiSurfaceHandles[kHandleFront];
    const MUINT32 uiDepth = Context().m_auiSurfaceHandles[kHandleDepth];
    const MUINT32* w = Target().TargetWords();
    Exec().glDrawBuffer(0x400);  // GL_FRONT_LEFT
    Emitter().UpdateRenderTargets(false);
    // One entry for the front-left surface itself and one for the screen.
    ASSERT_EQ(Target().TargetCount(), 2u);
    EXPECT_EQ(w[0], uiFront);
    EXPECT_EQ(w[1], uiDepth);
    EXPECT_EQ(w[6], uiFront) << "the screen entry draws the front-left surface";
    EXPECT_EQ(w[7], 0x4400u) << "paired with the window's surface on the screen";
    Exec().glDrawBuffer(0x408);  // GL_FRONT_AND_BACK: front-left, screen, back-left
    Emitter().UpdateRenderTargets(false);
    ASSERT_EQ(Target().TargetCount(), 3u);
    EXPECT_EQ(w[7], 0x4400u);
    // The screen entry sits between the two buffers, so back-left moves to the third entry, words
    // 12 to 17.
    EXPECT_EQ(w[12], Context().GetSelectedBackHandle());
    EXPECT_EQ(w[13], uiDepth);
    Exec().glDrawBuffer(0x405);  // GL_BACK is not shown: no screen entry
    Emitter().UpdateRenderTargets(false);
    EXPECT_EQ(Target().TargetCount(), 1u);
    // The screen record stays active and the same draw buffer gave two entries above, so the drop
    // to one comes from this field alone.
    Context().m_uiWindowSurfaceSuppressed = 1;
    Exec().glDrawBuffer(0x400);
    Emitter().UpdateRenderTargets(false);
    EXPECT_EQ(Target().TargetCount(), 1u) << "a suspended context has no screen entry";
    Context().m_uiWindowSurfaceSuppressed = 0;
}

}  // namespace
}  // namespace hwtest
