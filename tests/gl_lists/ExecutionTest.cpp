// Running lists: the walk across blocks, the executors' argument passing
// (booleans, short rectangles, vector forms) into the live state, drawing
// commands through the draw table, and images replayed with the unpack
// settings they were recorded under.
#include "CompileSupport.h"

namespace listtest {
namespace {

constexpr GLenum kCompile = 0x1300;

class ExecutionTest : public CompileTest {};

TEST_F(ExecutionTest, AnEmptyListRunsNothing) {
    GLEntry::glNewList(1, kCompile);
    GLEntry::glEndList();
    ASSERT_NE(Named(1), nullptr);
    EXPECT_EQ(Named(1)->FirstNode()[0], listnode::kEndOfList);
    RecordExecution();
    Compiler().CallList(1);
    StopRecording();
    EXPECT_TRUE(recorder.calls.empty());
}

TEST_F(ExecutionTest, AListRunsAcrossItsBlocks) {
    GLEntry::glNewList(1, kCompile);
    for (int i = 0; i < 3000; ++i) GLEntry::glTranslatef(1, 0, 0);  // 20 bytes each
    GLEntry::glEndList();
    EXPECT_EQ(Named(1)->Blocks(), 2u);
    GLEntry::glMatrixMode(0x1700);
    GLEntry::glLoadIdentity();
    GLEntry::glCallList(1);
    GLfloat af[16];
    GLEntry::glGetFloatv(0x0BA6, af);
    EXPECT_EQ(af[12], 3000.0f);
}

TEST_F(ExecutionTest, ReplayedArgumentsReachTheState) {
    GLEntry::glNewList(1, kCompile);
    GLEntry::glTexGenf(0x2000, 0x2500, 0x2401);  // GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR
    GLEntry::glColorMask(1, 0, 1, 0);
    GLEntry::glDepthMask(0);
    const GLdouble adPlane[4] = {1.0 / 3, 2, 3, 4};
    GLEntry::glClipPlane(0x3000, adPlane);
    GLEntry::glLineStipple(2, 0xF00F);
    GLEntry::glEndList();
    GLEntry::glCallList(1);
    GLint iMode = 0;
    GLEntry::glGetTexGeniv(0x2000, 0x2500, &iMode);
    EXPECT_EQ(iMode, 0x2401);
    GLboolean ab[4];
    GLEntry::glGetBooleanv(0x0C23, ab);
    EXPECT_EQ((std::vector<int>{ab[0], ab[1], ab[2], ab[3]}), (std::vector<int>{1, 0, 1, 0}));
    GLEntry::glGetBooleanv(0x0B72, ab);
    EXPECT_EQ(ab[0], 0);
    // The plane as the direct call leaves it.
    GLEntry::glClipPlane(0x3001, adPlane);
    GLdouble ad[4], adDirect[4];
    GLEntry::glGetClipPlane(0x3000, ad);
    GLEntry::glGetClipPlane(0x3001, adDirect);
    EXPECT_EQ(std::vector<GLdouble>(ad, ad + 4), std::vector<GLdouble>(adDirect, adDirect + 4));
    GLint ai[2];
    GLEntry::glGetIntegerv(0x0B25, ai);  // GL_LINE_STIPPLE_PATTERN
    GLEntry::glGetIntegerv(0x0B26, ai + 1);
    EXPECT_EQ(ai[0], 0xF00F);
    EXPECT_EQ(ai[1], 2);
    EXPECT_EQ(Error(), 0u);
}

TEST_F(ExecutionTest, RectanglesAndEvaluatorCallsReachTheDrawTable) {
    GLEntry::glNewList(1, kCompile);
    GLEntry::glRects(-3, 4, -5, 6);
    const GLfloat af1[2] = {0.5f, -1.5f}, af2[2] = {2.5f, 3.5f};
    GLEntry::glRectfv(af1, af2);
    GLEntry::glEvalMesh2(0x1B01, 1, 2, 3, 4);
    GLEntry::glEvalCoord2d(0.25, 0.75);
    GLEntry::glEndList();
    gltest::RecordingDrawTable oDraw;
    GLDrawTable* poSaved = Record()->drawTable;
    Record()->drawTable = &oDraw;
    Compiler().CallList(1);
    Record()->drawTable = poSaved;
    using C = RecordedCall;
    EXPECT_EQ(oDraw.calls, (std::vector<C>{C{8, {-3, 4, -5, 6}}, C{4, {0.5, -1.5, 2.5, 3.5}},
                                           C{14, {0x1B01, 1, 2, 3, 4}}, C{13, {0.25, 0.75}}}));
}

TEST_F(ExecutionTest, AnImageReplaysWithItsRecordedUnpackSettings) {
    // 3 x 2 RGB texels, rows packed without padding (alignment 1).
    const GLubyte aucRows[18] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
    GLEntry::glBindTexture(0x0DE1, 7);
    GLEntry::glPixelStorei(0x0CF5, 1);
    GLEntry::glNewList(1, kCompile);
    GLEntry::glTexImage2D(0x0DE1, 0, 0x1907, 3, 2, 0, 0x1907, 0x1401, aucRows);
    GLEntry::glEndList();
    GLEntry::glPixelStorei(0x0CF5, 8);
    GLEntry::glCallList(1);
    EXPECT_EQ(Error(), 0u);
    GLint iAlignment = 0;
    GLEntry::glGetIntegerv(0x0CF5, &iAlignment);
    EXPECT_EQ(iAlignment, 8) << "the context's own settings come back";
    GLEntry::glPixelStorei(0x0D05, 1);  // pack alignment 1
    GLubyte aucBack[18] = {};
    GLEntry::glGetTexImage(0x0DE1, 0, 0x1907, 0x1401, aucBack);
    EXPECT_EQ(std::vector<GLubyte>(aucBack, aucBack + 18), std::vector<GLubyte>(aucRows, aucRows + 18));
}

}  // namespace
}  // namespace listtest
