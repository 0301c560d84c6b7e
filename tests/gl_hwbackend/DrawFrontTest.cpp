// The software path's draw front: the framebuffer check drops draws into an
// incomplete framebuffer object with GL_INVALID_FRAMEBUFFER_OPERATION, the
// mode-carrying entries record the primitive mode, and validation sends the
// line width with the changed state.
#include "Common/ICD/GL/HwBackEnd/GLDrawFront.h"
#include "HwBackEndSupport.h"

namespace hwtest {
namespace {

using DrawFrontTest = BackEndTest;

constexpr GLenum kTriangles = 4, kLines = 1;

TEST_F(DrawFrontTest, IncompleteFramebufferDropsEveryCheckedEntry) {
    // Feedback draws on the software path, behind this front.
    GLfloat afBuffer[64];
    // The feedback buffer has to be given first, because GL refuses to enter feedback mode without
    // one.
    Exec().glFeedbackBuffer(64, 0x0600, afBuffer);
    Exec().glRenderMode(0x1C01);
    GLDrawFront* poFront = Device()->GetGLDrawFront();
    GLDrawTable* t = poFront;
    // Nothing is attached to this framebuffer, which makes it incomplete. Binding it is still
    // legal, so the error can only come from the draws.
    Exec().glBindFramebufferEXT(glenum::FRAMEBUFFER_EXT, 3);
    ASSERT_EQ(Error(), glenum::NO_ERROR);
    struct Row {
        const char* what;
        std::function<void()> call;
        GLenum error;
        // A dropped entry must leave the preset 255 in place; an entry that gets through stores
        // its mode as passed, such as 0x1B01.
        MUINT32 mode;
    };
    const GLfloat afVertex[3] = {1, 2, 3};
    const Row rows[] = {
        {"glBegin", [&] { (t->*t->entries.Begin)(kTriangles); }, 0x506, 255},
        {"glVertex3fv", [&] { (t->*t->entries.Vertex3fv)(afVertex); }, 0x506, 255},
        {"glDrawArrays", [&] { (t->*t->entries.DrawArrays)(kLines, 0, 0); }, 0x506, 255},
        {"glEvalMesh1", [&] { (t->*t->entries.EvalMesh1)(0x1B01, 0, 0); }, 0x506, 255},
        {"glEvalMesh2 is not checked",
         [&] {
             // This entry runs on past the framebuffer check, so the front is first installed as
             // the record's current table.
             Record()->drawTable = poFront;
             (t->*t->entries.EvalMesh2)(0x1B01, 0, 0, 0, 0);
         },
         0, 0x1B01},
    };
    for (const Row& r : rows) {
        // The mode word and the recorded calls outlast a row, so both are reset before each one.
        poFront->modeWord = 255;
        calls.clear();
        r.call();
        EXPECT_EQ(Error(), r.error) << r.what;
        // Reading an error clears it, so a second read shows that the draw raised no more than
        // one.
        EXPECT_EQ(Error(), glenum::NO_ERROR) << r.what << ": one error";
        EXPECT_EQ(poFront->modeWord, r.mode) << r.what;
        if (r.error != 0) {
            EXPECT_TRUE(calls.empty()) << r.what << ": no validation";
        }
    }
    // A pending error is kept.
    Exec().glEnable(0x1234);
    (t->*t->entries.Begin)(kTriangles);
    // GL keeps the first error until it is read, so the dropped glBegin must not replace the one
    // from glEnable.
    EXPECT_EQ(Error(), glenum::INVALID_ENUM);
    EXPECT_EQ(Error(), glenum::NO_ERROR);
    Exec().glBindFramebufferEXT(glenum::FRAMEBUFFER_EXT, 0);
    // Feedback mode ends before the local buffer goes out of scope, as GL holds on to its address.
    Exec().glRenderMode(0x1C00);
}

TEST_F(DrawFrontTest, FeedbackDrawsValidateWithTheLineWidth) {
    GLfloat afBuffer[64];
    Exec().glFeedbackBuffer(64, 0x0600, afBuffer);  // GL_2D
    Exec().glRenderMode(0x1C01);                    // GL_FEEDBACK
    Exec().glLineWidth(3.0f);
    ASSERT_EQ(Exec().Line().roundedWidth, 3u);
    GLDrawFront* poFront = Device()->GetGLDrawFront();
    GLDrawTable* t = poFront;
    // Starting from the front makes the switch to the direct table visible in the check below.
    Record()->drawTable = poFront;
    calls.clear();
    (t->*t->entries.Begin)(kLines);
    EXPECT_EQ(poFront->modeWord, kLines);
    // The width is checked twice, in the shadow and on the board, to show that it was both
    // remembered and passed on.
    EXPECT_EQ(Shadow().extendedStates[20], F(3.0f));
    EXPECT_EQ(board.ExtendedState(20), F(3.0f));
    EXPECT_EQ(Record()->drawTable, Record()->directDrawTable) << "the path is live after validation";
    EXPECT_EQ(Exec().m_uiDirtyA, 0u);
    // The table is read again from the record because validation has replaced it; glEnd has to go
    // through the live path, not the front.
    GLDrawTable* d = Record()->drawTable;
    (d->*d->entries.End)();
    // Leaves feedback mode while the buffer is still alive.
    Exec().glRenderMode(0x1C00);
}

}  // namespace
}  // namespace hwtest
