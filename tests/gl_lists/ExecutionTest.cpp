// Running lists: the walk across blocks, the executors' argument passing
// (booleans, short rectangles, vector forms) into the live state, drawing
// commands through the draw table, and images replayed with the unpack
// settings they were recorded under.
#include <functional>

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

// Every image node replays under the unpack settings of its compile, the
// context's own settings back afterwards. The expected texels follow the
// texture unpack rule over the client array: component c of pixel i of row
// r of image k; images (3D only) at skipImages + k images of imageHeight
// rows; rows (2D and 3D: a 1D image is one row, no rows skipped) at
// skipRows + r rows of rowLength pixels padded to the alignment; skipPixels
// + i pixels in.
struct Unpack {
    GLint alignment, rowLength, skipPixels, skipRows, imageHeight, skipImages;
};
constexpr GLenum kUnpackNames[6] = {0x0CF5, 0x0CF2, 0x0CF4, 0x0CF3, 0x806E, 0x806D};
void SetUnpack(const Unpack& u) {
    const GLint v[6] = {u.alignment, u.rowLength, u.skipPixels, u.skipRows, u.imageHeight, u.skipImages};
    for (int k = 0; k < 6; ++k) GLEntry::glPixelStorei(kUnpackNames[k], v[k]);
}
std::vector<GLubyte> Unpacked(const GLubyte* puc, const Unpack& u, int iDims, GLint w, GLint h, GLint d, GLint iBytes) {
    const GLint iRowPixels = u.rowLength > 0 ? u.rowLength : w;
    const GLint iRow = (iRowPixels * iBytes + u.alignment - 1) / u.alignment * u.alignment;
    const GLint iImage = (u.imageHeight > 0 ? u.imageHeight : h) * iRow;
    const GLint iSkipRows = iDims > 1 ? u.skipRows : 0, iSkipImages = iDims > 2 ? u.skipImages : 0;
    std::vector<GLubyte> v;
    for (GLint k = 0; k < d; ++k)
        for (GLint r = 0; r < h; ++r)
            for (GLint i = 0; i < w * iBytes; ++i)
                v.push_back(puc[(iSkipImages + k) * iImage + (iSkipRows + r) * iRow + u.skipPixels * iBytes + i]);
    return v;
}

TEST_F(ExecutionTest, EveryImageReplaysUnderItsCompileUnpackSettings) {
    static GLubyte aucClient[512], aucZero[64];
    for (int i = 0; i < 512; ++i) aucClient[i] = static_cast<GLubyte>(i * 7 + 1);
    constexpr GLenum kRgb = 0x1907, kRgba = 0x1908, kUbyte = 0x1401, k1D = 0x0DE0, k2D = 0x0DE1, k3D = 0x806F;
    const Unpack kCompiled{1, 5, 1, 1, 3, 1}, kAtCall{8, 0, 0, 0, 0, 0};
    struct Row {
        const char* text;
        GLenum target;
        int dims;
        GLint w, h, d, bytes;  // the level read back, and the bytes of a pixel
        std::function<void()> recorded;
    };
    // Each level is defined all zero at once after the compile, so a command
    // run at compile instead of recorded, or replayed under the settings at
    // the call, leaves other texels.
    const auto define = [&](const Row& r) {
        if (r.dims == 1) GLEntry::glTexImage1D(k1D, 0, kRgba, r.w, 0, kRgba, kUbyte, aucZero);
        if (r.dims == 2) GLEntry::glTexImage2D(k2D, 0, kRgb, r.w, r.h, 0, kRgb, kUbyte, aucZero);
        if (r.dims == 3) GLEntry::glTexImage3D(k3D, 0, kRgba, r.w, r.h, r.d, 0, kRgba, kUbyte, aucZero);
    };
    const Row rows[] = {
        {"glTexImage1D", k1D, 1, 4, 1, 1, 4,
         [] { GLEntry::glTexImage1D(k1D, 0, kRgba, 4, 0, kRgba, kUbyte, aucClient); }},
        {"glTexImage2D", k2D, 2, 3, 2, 1, 3,
         [] { GLEntry::glTexImage2D(k2D, 0, kRgb, 3, 2, 0, kRgb, kUbyte, aucClient); }},
        {"glTexImage3D", k3D, 3, 2, 2, 2, 4,
         [] { GLEntry::glTexImage3D(k3D, 0, kRgba, 2, 2, 2, 0, kRgba, kUbyte, aucClient); }},
        {"glTexSubImage1D", k1D, 1, 4, 1, 1, 4,
         [] { GLEntry::glTexSubImage1D(k1D, 0, 0, 4, kRgba, kUbyte, aucClient); }},
        {"glTexSubImage2D", k2D, 2, 3, 2, 1, 3,
         [] { GLEntry::glTexSubImage2D(k2D, 0, 0, 0, 3, 2, kRgb, kUbyte, aucClient); }},
        {"glTexSubImage3D", k3D, 3, 2, 2, 2, 4,
         [] { GLEntry::glTexSubImage3D(k3D, 0, 0, 0, 0, 2, 2, 2, kRgba, kUbyte, aucClient); }},
    };
    GLuint uiTexture = 20;
    for (const Row& r : rows) {
        GLEntry::glBindTexture(r.target, ++uiTexture);
        SetUnpack(kCompiled);
        GLEntry::glNewList(1, kCompile);
        r.recorded();
        GLEntry::glEndList();
        SetUnpack(kAtCall);
        define(r);
        GLEntry::glCallList(1);
        EXPECT_EQ(Error(), 0u) << r.text;
        GLint aiNow[6];
        for (int k = 0; k < 6; ++k) GLEntry::glGetIntegerv(kUnpackNames[k], &aiNow[k]);
        EXPECT_EQ(std::vector<GLint>(aiNow, aiNow + 6), (std::vector<GLint>{8, 0, 0, 0, 0, 0})) << r.text;
        GLEntry::glPixelStorei(0x0D05, 1);  // pack alignment 1
        std::vector<GLubyte> back(size_t(r.w) * r.h * r.d * r.bytes + 16, 0xEE);
        GLEntry::glGetTexImage(r.target, 0, r.bytes == 3 ? kRgb : kRgba, kUbyte, back.data());
        EXPECT_EQ(std::vector<GLubyte>(back.end() - 16, back.end()), std::vector<GLubyte>(16, 0xEE)) << r.text;
        EXPECT_EQ(std::vector<GLubyte>(back.begin(), back.end() - 16),
                  Unpacked(aucClient, kCompiled, r.dims, r.w, r.h, r.d, r.bytes))
            << r.text;
    }
    // The stipple's bits in their recorded order (LSB first), whatever the
    // context's order at the call.
    static GLubyte aucStipple[128];
    for (int i = 0; i < 128; ++i) aucStipple[i] = static_cast<GLubyte>(i * 37 + 11);
    SetUnpack({4, 0, 0, 0, 0, 0});
    GLEntry::glPixelStorei(0x0CF1, 1);  // GL_UNPACK_LSB_FIRST
    GLEntry::glNewList(1, kCompile);
    GLEntry::glPolygonStipple(aucStipple);
    GLEntry::glEndList();
    GLEntry::glPixelStorei(0x0CF1, 0);
    GLEntry::glCallList(1);
    GLubyte aucBack[128] = {};
    GLEntry::glGetPolygonStipple(aucBack);  // most significant bit first
    for (int i = 0; i < 128; ++i) {
        GLubyte ucReversed = 0;
        for (int b = 0; b < 8; ++b) ucReversed |= ((aucStipple[i] >> b) & 1) << (7 - b);
        EXPECT_EQ(aucBack[i], ucReversed) << "stipple byte " << i;
    }
    GLint iLsbFirst = 1;
    GLEntry::glGetIntegerv(0x0CF1, &iLsbFirst);
    EXPECT_EQ(iLsbFirst, 0);
}

// A list compiled in compile-and-execute mode whose body calls a list that
// calls another records the call alone: the called list's commands after
// its own nested call stay out of it, so calling it later leaves the
// matrix stack as it found it, with no error.
TEST_F(ExecutionTest, NestedCallsInCompileAndExecuteRecordOnlyTheCall) {
    constexpr GLenum kCompileAndExecute = 0x1301, kUbyte = 0x1401, kModelview = 0x0BA6, kDepth = 0x0BA3;
    for (bool bCallLists : {false, true}) {
        SCOPED_TRACE(bCallLists ? "glCallLists" : "glCallList");
        GLEntry::glNewList(3, kCompile);
        GLEntry::glTranslatef(1, 0, 0);
        GLEntry::glEndList();
        GLEntry::glNewList(2, kCompile);
        GLEntry::glPushMatrix();
        GLEntry::glCallList(3);
        GLEntry::glPopMatrix();
        GLEntry::glTranslatef(0, 2, 0);
        GLEntry::glEndList();
        GLEntry::glMatrixMode(0x1700);
        GLEntry::glLoadIdentity();
        const GLubyte ucName = 2;
        GLEntry::glNewList(1, kCompileAndExecute);
        if (bCallLists)
            GLEntry::glCallLists(1, kUbyte, &ucName);
        else
            GLEntry::glCallList(2);
        GLEntry::glEndList();
        EXPECT_EQ(GLEntry::glGetError(), 0u);
        GLfloat af[16];
        GLEntry::glGetFloatv(kModelview, af);
        EXPECT_EQ(af[12], 0.0f);
        EXPECT_EQ(af[13], 2.0f) << "the list ran once";
        GLEntry::glLoadIdentity();
        GLEntry::glCallList(1);
        EXPECT_EQ(GLEntry::glGetError(), 0u);
        GLEntry::glGetFloatv(kModelview, af);
        EXPECT_EQ(af[12], 0.0f);
        EXPECT_EQ(af[13], 2.0f) << "the recorded call alone runs";
        GLint iDepth = 0;
        GLEntry::glGetIntegerv(kDepth, &iDepth);
        EXPECT_EQ(iDepth, 1);
    }
}

// glEndList is not among the commands GL allows between glBegin and glEnd
// (GL 2.0 2.6.3): inside a primitive that a GL_COMPILE_AND_EXECUTE list runs
// it is refused and the definition goes on; in GL_COMPILE nothing runs, so
// the list ends there.
TEST_F(ExecutionTest, EndListInsideAnExecutedPrimitiveIsRefused) {
    constexpr GLenum kCompileAndExecute = 0x1301, kPoints = 0, kListIndex = 0x0B33;
    GLEntry::glNewList(1, kCompileAndExecute);
    GLEntry::glBegin(kPoints);
    GLEntry::glEndList();
    GLEntry::glEnd();
    EXPECT_EQ(GLEntry::glGetError(), 0x502u);
    GLint iIndex = 0;
    GLEntry::glGetIntegerv(kListIndex, &iIndex);
    EXPECT_EQ(iIndex, 1) << "still defining list 1";
    GLEntry::glEndList();
    EXPECT_EQ(GLEntry::glGetError(), 0u);
    EXPECT_NE(Named(1), nullptr);
    GLEntry::glNewList(2, kCompile);
    GLEntry::glBegin(kPoints);
    GLEntry::glEndList();
    EXPECT_EQ(GLEntry::glGetError(), 0u) << "nothing ran, nothing to refuse";
    EXPECT_NE(Named(2), nullptr);
}

}  // namespace
}  // namespace listtest
