// The command implementation core: the error record, the capability journal
// and the choice of the live draw table, the dirty words, the drawable size.
#include "ContextTestSupport.h"

namespace ctxtest {
namespace {

using ExecCoreTest = ContextTest;

TEST_F(ExecCoreTest, TheFirstErrorIsKeptUntilGlGetError) {
    Exec().glMatrixMode(0x1234);  // GL_INVALID_ENUM
    Exec().glLineWidth(-1.0f);    // GL_INVALID_VALUE, dropped
    // Reading the error also clears it, so the second read is what shows that the line width's
    // error was dropped and not queued behind the first.
    EXPECT_EQ(Error(), glenum::INVALID_ENUM);
    EXPECT_EQ(Error(), glenum::NO_ERROR);
}

// The journal's truth table: (note, old, new) -> changes remain.
struct JournalStep {
    // The journal's own number for a capability, not the GL enumerant: 18, 29 and 86 in the rows
    // below.
    MUINT32 index;
    MUINT8 oldValue, newValue;
    MUINT32 unit;
    bool remain;
    // The expected m_uiJournalCount after the step, that is, how many capabilities then differ
    // from their recorded value.
    MUINT32 count;
};

TEST_F(ExecCoreTest, JournalTruthTable) {
    Validated();
    // The rows share one journal and depend on their order: 18 and 29 bring the count to 1 and 2,
    // then their returns to 0 take it back to 1 and 0. The journal must be empty and valid at the
    // start, or the first row fails.
    const JournalStep kSteps[] = {
        {18, 0, 0, 0, false, 0},  // unchanged on an empty journal
        {18, 0, 1, 0, true, 1},   // recorded
        {18, 1, 1, 0, true, 1},   // still away from the recorded 0
        {29, 1, 0, 0, true, 2},   // a second capability
        {18, 1, 0, 0, true, 1},   // back: cleared, the other remains
        {29, 0, 1, 0, false, 0},  // back too: nothing remains
        {86, 0, 1, 2, true, 1},   // GL_TEXTURE_2D on unit 2
        {86, 1, 0, 2, false, 0},  // back on the same unit
    };
    for (const JournalStep& s : kSteps) {
        EXPECT_EQ(Exec().NoteCapabilityChange(s.index, s.oldValue, s.newValue, s.unit), s.remain) << s.index;
        EXPECT_EQ(Exec().m_uiJournalCount, s.count) << s.index;
    }
    // The call below is the first row's again, which answered false there; only the cleared flag
    // makes it answer true.
    Exec().m_ucJournalValid = 0;
    EXPECT_TRUE(Exec().NoteCapabilityChange(18, 0, 0, 0)) << "an invalid journal counts every change";
}

TEST_F(ExecCoreTest, ATextureCapabilityNotedOnAnotherUnitCountsAsAChange) {
    Validated();
    EXPECT_TRUE(Exec().NoteCapabilityChange(86, 0, 1, 1));
    // The value goes back to 0, but on unit 3 while the entry belongs to unit 1. The journal
    // cannot express that, so it turns invalid, and from then on a note for unit 1 counts as a
    // change too.
    EXPECT_TRUE(Exec().NoteCapabilityChange(86, 1, 0, 3)) << "unit 3 does not undo unit 1";
    EXPECT_EQ(Exec().m_ucJournalValid, 0);
    EXPECT_TRUE(Exec().NoteCapabilityChange(86, 0, 1, 1));
}

TEST_F(ExecCoreTest, ABlendToggledBackDrawsWithoutValidation) {
    Validated();
    Exec().glEnable(0x0BE2);
    EXPECT_TRUE(Checking());
    Exec().glEnable(0x0BE2);
    EXPECT_EQ(Exec().m_uiJournalCount, 1u) << "the second enable notes nothing";
    Exec().glDisable(0x0BE2);
    EXPECT_FALSE(Checking());
    // Undoing the only recorded change puts the direct table back with no validation in between.
    EXPECT_EQ(Record()->drawTable, Record()->directDrawTable);
    EXPECT_TRUE(Exec().m_uiDirtyA & kDirtyColorBuffer) << "the area stays marked";
}

TEST_F(ExecCoreTest, AfterGeneralMarkingOrAPopTheToggleRevalidates) {
    for (int iCase = 0; iCase < 2; ++iCase) {
        // Validating inside the loop starts the second case from the direct table, so its result
        // comes from the pop and not from the line width of the first.
        Validated();
        if (iCase == 0) {
            Exec().glLineWidth(3.0f);
        } else {
            Exec().glPushAttrib(0x200);
            Exec().glPopAttrib();
        }
        EXPECT_TRUE(Checking());
        // Blend ends where it began, yet the direct table must not return: the line width or the
        // popped state is still waiting for validation, and the journal knows nothing of it.
        Exec().glEnable(0x0BE2);
        Exec().glDisable(0x0BE2);
        EXPECT_TRUE(Checking()) << iCase;
    }
}

TEST_F(ExecCoreTest, DirtyWordsAfterValidationAndAfterAPathChange) {
    Exec().ClearDirtyState();
    EXPECT_EQ(Exec().m_uiDirtyA, 0u);
    EXPECT_EQ(Exec().m_uiDirtyB, 0u);
    EXPECT_EQ(Exec().Transform().m_uiDirty, 0u);
    EXPECT_EQ(Exec().Texture().Dirty(), TextureState::kDirtySurvivor) << "bit 7 survives";
    Exec().MarkAllDirty();
    EXPECT_EQ(Exec().m_uiDirtyA, ~0u);
    EXPECT_EQ(Exec().m_uiDirtyB, 0u) << "word B is left alone";
    // All bits but bit 26 are set, so the transform's word is not simply filled with ones as the
    // lighting's is.
    EXPECT_EQ(Exec().Transform().m_uiDirty, 0xFBFFFFFFu);
    EXPECT_EQ(Exec().Lighting().m_uiDirty, ~0u);
    EXPECT_EQ(Exec().VertexArrays().m_ucChanged, 1);
}

TEST_F(ExecCoreTest, WindowSizeSetsScalesAndReappliesTheViewport) {
    EXPECT_EQ(Exec().ScaleX(), 1.0f);
    // The scale is the second size over the first: 200 / 100 and 100 / 50 both give 2. The
    // viewport has to follow to 200 x 100 without a glViewport call.
    tb::ICDSetDrawableGeometry(&Context(), 100, 50, 200, 100);
    EXPECT_EQ(Exec().ScaleX(), 2.0f);
    EXPECT_EQ(Exec().ScaleY(), 2.0f);
    EXPECT_EQ(Exec().Viewport().width, 200);
    EXPECT_EQ(Exec().Viewport().height, 100);
    EXPECT_TRUE(Checking());
    EXPECT_EQ(Exec().GetDrawableWidth(), 200);
}

TEST_F(ExecCoreTest, TheDrawableSizeIsTheBoundFramebufferObjects) {
    Exec().glBindRenderbufferEXT(glenum::RENDERBUFFER_EXT, 1);
    Exec().glRenderbufferStorageEXT(glenum::RENDERBUFFER_EXT, 0x8058, 16, 8);
    Exec().glBindFramebufferEXT(glenum::FRAMEBUFFER_EXT, 1);
    Exec().glFramebufferRenderbufferEXT(glenum::FRAMEBUFFER_EXT, glenum::COLOR_ATTACHMENT0_EXT,
                                        glenum::RENDERBUFFER_EXT, 1);
    ASSERT_EQ(Exec().glCheckFramebufferStatusEXT(glenum::FRAMEBUFFER_EXT), glenum::FRAMEBUFFER_COMPLETE_EXT);
    EXPECT_EQ(Exec().GetDrawableWidth(), 16);
    EXPECT_EQ(Exec().GetDrawableHeight(), 8);
    // The switch between window and object turns the rows over: the
    // programs' facing constant is written again as their position's is.
    const MUINT32 uiFaces = Exec().Counter(ChangeCounter::FrontFace);
    Exec().glBindFramebufferEXT(glenum::FRAMEBUFFER_EXT, 0);
    EXPECT_EQ(Exec().GetDrawableWidth(), 64);
    EXPECT_EQ(Exec().Counter(ChangeCounter::FrontFace), uiFaces + 1);
}

TEST_F(ExecCoreTest, AnIdleSinkEndsAnOpenPrimitiveOnce) {
    GLEntry::glBegin(glenum::TRIANGLES);
    ASSERT_TRUE(Exec().InBeginEnd());
    Exec().SetSinkIdleFlag(0);
    EXPECT_FALSE(Exec().InBeginEnd());
    GLEntry::glBegin(glenum::TRIANGLES);
    // The primitive opened again stays open this time, because the first call has used up the one
    // reaction. The glEnd below is therefore needed to close it.
    Exec().SetSinkIdleFlag(0);
    EXPECT_TRUE(Exec().InBeginEnd()) << "handled once per context";
    GLEntry::glEnd();
}

}  // namespace
}  // namespace ctxtest
