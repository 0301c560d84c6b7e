// glClear as the device receives it, and the raster and window positions
// from the command to the raster routines.
#include "Common/ICD/GL/swtnl/CurrentAttribState.h"
#include "gl_context/ContextTestSupport.h"

namespace ctxtest {
namespace {

// Issues GL commands on a test context and checks what reaches the layer below. ClearTest compares
// the clear requests recorded by the link, either the newest one or the number of them when a
// clear should be dropped. RasterPosTest reads a per-thread note of the last raster routine and
// its point, and also queries the resulting state. The expected rectangles follow from a drawable
// of 64 by 48 pixels. Tests that change the adapter caps, the framebuffer binding or the current
// context put them back before they end.
class ClearTest : public ContextTest {
protected:
    std::vector<GLClearRequest> Clears() { return Link().Clears(); }
    GLClearRequest LastClear() {
        const auto a = Clears();
        // Calling back() on an empty vector is undefined, so a test without clears gets a default
        // request and fails on its values instead.
        return a.empty() ? GLClearRequest{} : a.back();
    }
};

TEST_F(ClearTest, FlagsFollowTheMaskTheBuffersAndTheDepthMask) {
    struct Case {
        const char* text;
        GLbitfield mask;
        bool depthMask;
        MUINT32 flags;  // 0: no clear reaches the device
    };
    // The flags follow the buffers that are really cleared: 0x4500 gives 0x7 and 0x4000 alone
    // gives 0x1. Stray bits are dropped without an error, and a mask with nothing left to clear
    // sends no request.
    const Case kCases[] = {
        {"colour", 0x4000, true, 0x1},
        {"colour, depth, stencil", 0x4500, true, 0x7},
        {"depth after glDepthMask(GL_FALSE)", 0x0100, false, 0},
        {"accumulation without an accumulation buffer", 0x0200, true, 0},
        {"a stray bit only", 0x1, true, 0},
        {"colour with stray bits", 0x4001 | 0x8000, true, 0x1},
    };
    for (const Case& c : kCases) {
        // Set again for each row, since the row that turns depth writes off would otherwise affect
        // the rows after it.
        GLEntry::glDepthMask(c.depthMask);
        // Requests pile up over the rows, so the count is compared with its value just before the
        // call.
        const size_t uiBefore = Clears().size();
        GLEntry::glClear(c.mask);
        EXPECT_EQ(Error(), 0u) << c.text;
        if (c.flags == 0) {
            EXPECT_EQ(Clears().size(), uiBefore) << c.text;
        } else {
            ASSERT_EQ(Clears().size(), uiBefore + 1) << c.text;
            EXPECT_EQ(LastClear().flags, c.flags) << c.text;
        }
    }
}

TEST_F(ClearTest, ValuesArePackedAndTheWholeDrawableIsCleared) {
    GLEntry::glClearColor(1.0f, 0.5f, 0.0f, 1.0f);
    GLEntry::glClearDepth(0.25);
    GLEntry::glClearStencil(7);
    GLEntry::glClear(0x4500);
    const GLClearRequest o = LastClear();
    // Green 0.5 gives 127.5, which is rounded up to 0x80, and blue 0 is the lowest byte. Alpha and
    // red are both 1.0 and fill the upper two bytes.
    EXPECT_EQ(o.color, 0xFFFF8000u);
    EXPECT_EQ(o.depth, 0.25f);
    EXPECT_EQ(o.stencil, 7u);
    EXPECT_EQ((std::vector<MINT32>{o.left, o.top, o.right, o.bottom}), (std::vector<MINT32>{0, 0, 64, 48}));
}

TEST_F(ClearTest, TheScissoredRectangleHasTheWindowOriginAtTheTop) {
    GLEntry::glEnable(0x0C11);
    // GL counts y from the bottom, the request from the top. The box covers y 10 to 110 and is cut
    // to 10 to 48, so top = 48 - 48 = 0 and bottom = 48 - 10 = 38. The right edge 110 is cut to
    // 64.
    GLEntry::glScissor(10, 10, 100, 100);
    GLEntry::glClear(0x4000);
    const GLClearRequest o = LastClear();
    EXPECT_EQ((std::vector<MINT32>{o.left, o.top, o.right, o.bottom}), (std::vector<MINT32>{10, 0, 64, 38}));
    // A box that lies outside the drawable clears nothing.
    const size_t uiBefore = Clears().size();
    GLEntry::glScissor(70, 0, 10, 10);
    GLEntry::glClear(0x4000);
    EXPECT_EQ(Clears().size(), uiBefore);
    // A box partly left of the drawable clears only what lies inside.
    GLEntry::glScissor(-5, 0, 10, 48);
    GLEntry::glClear(0x4000);
    EXPECT_EQ(LastClear().left, 0);
    EXPECT_EQ(LastClear().right, 5);
    // Boxes at the 32-bit edges: the sums do not wrap (a wrapped sum made
    // the first box's right edge negative, an overflow the sanitizers see).
    const size_t uiEdge = Clears().size();
    GLEntry::glScissor(0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF);
    GLEntry::glClear(0x4000);
    EXPECT_EQ(Clears().size(), uiEdge);
    // The lowest 32-bit value is written as a difference because its plain hex literal would be
    // unsigned. Adding the width gives a right edge of -1, so the box lies just outside the
    // drawable.
    GLEntry::glScissor(-0x7FFFFFFF - 1, -0x7FFFFFFF - 1, 0x7FFFFFFF, 0x7FFFFFFF);
    GLEntry::glClear(0x4000);
    EXPECT_EQ(Clears().size(), uiEdge);
    // This box runs from -0x40000000 to 0x3FFFFFFF in both directions. It contains the whole
    // drawable and is clipped to exactly that.
    GLEntry::glScissor(-0x40000000, -0x40000000, 0x7FFFFFFF, 0x7FFFFFFF);
    GLEntry::glClear(0x4000);
    ASSERT_EQ(Clears().size(), uiEdge + 1);
    EXPECT_EQ((std::vector<MINT32>{LastClear().left, LastClear().top, LastClear().right, LastClear().bottom}),
              (std::vector<MINT32>{0, 0, 64, 48}));
}

TEST_F(ClearTest, MiddleThirdClearsOfTheAdapter) {
    AdapterCaps& oCaps = WGLICDLink::Instance().m_oPrimaryCaps;
    // The caps belong to the shared link instance, so the flag outlives this test unless it is
    // cleared at the end. The checks in between do not stop the test, so that line is reached.
    oCaps.middleThirdClears = 1;
    GLEntry::glEnable(0x0C11);
    GLEntry::glScissor(30, 0, 30, 48);
    GLEntry::glClear(0x4000);
    // x := 30 / 3 + 64 / 3 = 31, w := 10.
    EXPECT_EQ(LastClear().left, 31);
    EXPECT_EQ(LastClear().right, 41);
    // The whole drawable is left as it is.
    GLEntry::glScissor(0, 0, 64, 48);
    GLEntry::glClear(0x4000);
    EXPECT_EQ(LastClear().left, 0);
    EXPECT_EQ(LastClear().right, 64);
    oCaps.middleThirdClears = 0;
}

TEST_F(ClearTest, SelectionModeAndIncompleteFramebuffersClearNothing) {
    GLuint auiSelect[8];
    // GL wants the selection buffer in place before selection mode is entered.
    GLEntry::glSelectBuffer(8, auiSelect);
    GLEntry::glRenderMode(0x1C02);
    const size_t uiBefore = Clears().size();
    GLEntry::glClear(0x4000);
    EXPECT_EQ(Clears().size(), uiBefore);
    EXPECT_EQ(Error(), 0u);
    // Back to normal rendering first, so that the next missing clear is due to the framebuffer
    // alone. The two cases also differ in their error: selection mode drops the clear silently,
    // the incomplete framebuffer records 0x506.
    GLEntry::glRenderMode(0x1C00);
    GLEntry::glBindFramebufferEXT(0x8D40, 3);  // no attachment: incomplete
    GLEntry::glClear(0x4000);
    EXPECT_EQ(Clears().size(), uiBefore);
    EXPECT_EQ(Error(), 0x506u);
    GLEntry::glBindFramebufferEXT(0x8D40, 0);
}

TEST_F(ClearTest, TheAccumulationBufferIsClearedWhenThereIsOne) {
    tb::ICDMakeCurrent(nullptr, 0, 0);
    GLContext* poAccum = tb::ICDCreateContext(tb::kFormatDoubleAccum);
    ASSERT_NE(poAccum, nullptr);
    ASSERT_TRUE(tb::ICDMakeCurrent(poAccum, 64, 48));
    // The negative value has to arrive as -0.25: accumulation values are signed and are not cut to
    // the range 0 to 1.
    GLEntry::glClearAccum(0.5f, -0.25f, 1.0f, 0.0f);
    GLEntry::glClear(0x0200);
    const GLClearRequest o = LastClear();
    EXPECT_EQ(o.flags, 0x10u);
    EXPECT_EQ((std::vector<float>(o.accum, o.accum + 4)), (std::vector<float>{0.5f, -0.25f, 1.0f, 0.0f}));
    EXPECT_NE(o.accumHandle, 0u);
    // The fixture's context becomes current again first, so the context being deleted is not the
    // current one.
    tb::ICDMakeCurrent(m_poContext, 64, 48);
    tb::ICDDeleteContext(poAccum);
}

// ---- Raster and window positions --------------------------------------------------

class RasterPosTest : public ContextTest {
protected:
    RasterPosNote Note() { return ThreadRasterPosNote(); }
    std::vector<GLfloat> Point() {
        const RasterPosNote o = Note();
        return {o.point[0], o.point[1], o.point[2], o.point[3]};
    }
};

TEST_F(RasterPosTest, EveryFormReachesItsRoutineAsFourFloats) {
    // The values are picked for their edge cases: 0.1 has no exact float, the last short is a w of
    // 0, and the first integer is one more than a float can hold exactly.
    const GLdouble ad[4] = {0.1, 0.2, 0.3, 0.4};
    const GLshort as[4] = {1, 2, 3, 0};
    const GLint ai[4] = {16777217, 5, 6, 7};
    struct Case {
        const char* text;
        void (*run)(const GLdouble*, const GLshort*, const GLint*);
        char routine;
        std::vector<GLfloat> point;
    };
    // Raster forms must reach routine 'T' and window forms 'W'. A missing z becomes 0 and a
    // missing w becomes 1, while a w that is given is kept even when it is 0. The vector forms
    // read just as many values as their name says.
    const Case kCases[] = {
        {"glRasterPos2i(3, 4)", [](auto, auto, auto) { GLEntry::glRasterPos2i(3, 4); }, 'T', {3, 4, 0, 1}},
        {"glRasterPos3d",
         [](auto d, auto, auto) { GLEntry::glRasterPos3d(d[0], d[1], d[2]); },
         'T',
         {0.1f, 0.2f, 0.3f, 1}},
        {"glRasterPos4s w = 0",
         [](auto, auto s, auto) { GLEntry::glRasterPos4s(s[0], s[1], s[2], s[3]); },
         'T',
         {1, 2, 3, 0}},
        {"glRasterPos4sv", [](auto, auto s, auto) { GLEntry::glRasterPos4sv(s); }, 'T', {1, 2, 3, 0}},
        {"glRasterPos2dv reads two", [](auto d, auto, auto) { GLEntry::glRasterPos2dv(d); }, 'T', {0.1f, 0.2f, 0, 1}},
        {"glRasterPos3iv: 2^24 + 1 rounds",
         [](auto, auto, auto i) { GLEntry::glRasterPos3iv(i); },
         'T',
         {16777216.0f, 5, 6, 1}},
        {"glRasterPos4dv", [](auto d, auto, auto) { GLEntry::glRasterPos4dv(d); }, 'T', {0.1f, 0.2f, 0.3f, 0.4f}},
        {"glWindowPos2s(10, 20)", [](auto, auto, auto) { GLEntry::glWindowPos2s(10, 20); }, 'W', {10, 20, 0, 1}},
        {"glWindowPos3f z 0.5", [](auto, auto, auto) { GLEntry::glWindowPos3f(10, 20, 0.5f); }, 'W', {10, 20, 0.5f, 1}},
        {"glWindowPos2iv", [](auto, auto, auto i) { GLEntry::glWindowPos2iv(i + 1); }, 'W', {5, 6, 0, 1}},
        {"glWindowPos3dv", [](auto d, auto, auto) { GLEntry::glWindowPos3dv(d); }, 'W', {0.1f, 0.2f, 0.3f, 1}},
    };
    for (const Case& c : kCases) {
        // The note is emptied first, so a form that reaches no routine cannot pass on the record
        // of the row before.
        ThreadRasterPosNote() = RasterPosNote{};
        c.run(ad, as, ai);
        EXPECT_EQ(Note().routine, c.routine) << c.text;
        EXPECT_EQ(Point(), c.point) << c.text;
    }
    EXPECT_EQ(Error(), 0u);
}

TEST_F(RasterPosTest, RasterPositionsReadBack) {
    // The identity matrices map (0, 0) to the viewport's centre.
    GLEntry::glColor4f(0.25f, 0.5f, 0.75f, 1.0f);
    GLEntry::glRasterPos2f(0.0f, 0.0f);
    GLfloat af[4];
    GLEntry::glGetFloatv(0x0B07, af);
    // The centre of 64 by 48 is (32, 24), and z = 0 lands in the middle of the default depth
    // range, at 0.5.
    EXPECT_EQ((std::vector<GLfloat>(af, af + 4)), (std::vector<GLfloat>{32, 24, 0.5f, 1}));
    GLEntry::glGetFloatv(0x0B04, af);  // the raster colour follows the current colour
    EXPECT_EQ(af[2], 0.75f);
    GLboolean ucValid = 0;
    GLEntry::glGetBooleanv(0x0B08, &ucValid);
    EXPECT_EQ(ucValid, 1);
    // Outside the clip volume the position is invalid.
    GLEntry::glRasterPos3f(0.0f, 0.0f, 2.0f);
    GLEntry::glGetBooleanv(0x0B08, &ucValid);
    EXPECT_EQ(ucValid, 0);
    // A window position is valid wherever it lies.
    GLEntry::glWindowPos2i(100, -5);
    GLEntry::glGetFloatv(0x0B07, af);
    GLEntry::glGetBooleanv(0x0B08, &ucValid);
    EXPECT_EQ((std::vector<GLfloat>(af, af + 4)), (std::vector<GLfloat>{100, -5, 0, 1}));
    EXPECT_EQ(ucValid, 1);
    GLfloat fDistance = -1;
    GLEntry::glGetFloatv(0x0B09, &fDistance);
    EXPECT_EQ(fDistance, 0.0f);
}

TEST_F(RasterPosTest, TheRasterDistanceIsTakenWithTheLastRasterPositionsMatrix) {
    GLEntry::glMatrixMode(0x1701);
    // The volume is widened to 10 in each direction because x = 3 and y = 4 would be clipped under
    // identity matrices.
    GLEntry::glOrtho(-10, 10, -10, 10, -10, 10);
    GLEntry::glMatrixMode(0x1700);
    GLEntry::glRasterPos3f(3.0f, 4.0f, 0.0f);
    GLfloat fDistance = 0;
    GLEntry::glGetFloatv(0x0B09, &fDistance);
    // The distance from the eye to (3, 4, 0) is the square root of 9 + 16, which is 5.
    EXPECT_EQ(fDistance, 5.0f);
    GLEntry::glTranslatef(0.0f, 0.0f, 12.0f);  // the matrix of the last glRasterPos, not of the query
    GLEntry::glGetFloatv(0x0B09, &fDistance);
    EXPECT_EQ(fDistance, 5.0f);
    // The new position uses the translated matrix: z becomes -12 + 12 = 0 and the distance is 5
    // again. With the earlier matrix it would be the square root of 9 + 16 + 144, which is 13.
    GLEntry::glRasterPos3f(3.0f, 4.0f, -12.0f);
    GLEntry::glGetFloatv(0x0B09, &fDistance);
    EXPECT_EQ(fDistance, 5.0f);
}

}  // namespace
}  // namespace ctxtest
