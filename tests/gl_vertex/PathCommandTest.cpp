// The hardware path's rectangle and evaluator commands through the GL entry
// points: the primitives and vertices they build (read back from the
// submitted vertices), the grid parameters, the vertex mode a map selects,
// and their errors; glAccum's rectangle and write mask.
#include <cmath>

#include "Common/ICD/GL/Vertex/AccumOperation.h"
#include "gl_immediate/ImmediateSupport.h"

namespace gltest {
namespace {

constexpr GLenum kMap1Vertex3 = 0x0D97, kMap1Vertex4 = 0x0D98, kMap2Vertex3 = 0x0DB7, kMap1Color4 = 0x0D90;
constexpr GLenum kMeshPoint = 0x1B00, kMeshLine = 0x1B01, kMeshFill = 0x1B02;
constexpr GLenum kLineStrip = 3, kQuadStrip = 8;  // GL/gl.h

// Each test issues GL calls through GLEntry, and the recorder attached to Hardware() collects what
// they submit as batches. The checks then read a batch's mode, vertex count, layout and per-vertex
// slots. Batches pile up until a test clears them, so a test that counts the result of several
// draws must clear between them.
class PathCommandTest : public ImmediateTest {
protected:
    void SetUp() override {
        ImmediateTest::SetUp();
        GLEntry::glBegin(glenum::POINTS);  // the first draw revalidates the sink
        GLEntry::glEnd();
        // Attached only after the empty primitive, so the recorder meets a sink that has already
        // been through the first draw's revalidation.
        m_oRecorder.Attach(Hardware());
    }
    // Gives four components even where the batch stores three: a batch with layout.position 3 is
    // still compared against w = 1.
    std::vector<GLfloat> Position(const SubmittedBatch& b, MUINT32 i) { return b.Slot(i, kWriterPosition); }
    // A straight 1-D vertex map from p0 to p1 (order 2).
    static void LineMap(const GLfloat p0[3], const GLfloat p1[3]) {
        // Two control points packed with stride 3. Order 2 makes the map linear, p0 + u * (p1 -
        // p0), so p0.x = 0 and p1.x = 8 give x = 2 at u = 0.25.
        const GLfloat af[6] = {p0[0], p0[1], p0[2], p1[0], p1[1], p1[2]};
        GLEntry::glMap1f(kMap1Vertex3, 0.0f, 1.0f, 3, 2, af);
        // glMap1f only defines the map; evaluation produces vertices once the target is enabled
        // too.
        GLEntry::glEnable(kMap1Vertex3);
    }
    // A flat 2-D vertex map: (u, v) -> (u, v, 0) on [0, 1] x [0, 1].
    static void PlaneMap() {
        // Control point (i, j) starts at element 3 * i + 6 * j, which is why glMap2f gets strides
        // 3 and 6. Element 3 holds (1, 0, 0) for i = 1 and element 6 holds (0, 1, 0) for j = 1;
        // swapping the strides would swap u and v.
        const GLfloat af[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};  // (u index, v index) with u stride 3
        GLEntry::glMap2f(kMap2Vertex3, 0.0f, 1.0f, 3, 2, 0.0f, 1.0f, 6, 2, af);
        GLEntry::glEnable(kMap2Vertex3);
    }
    BatchRecorder m_oRecorder;
};

TEST(GridParameter, TheLastPointIsTheEndItselfAndTheOthersAStepProduct) {
    // Summing ten float steps of 0.1 misses 1.0; the grid's last point does not.
    GLfloat fSum = 0.0f;
    for (int i = 0; i < 10; ++i) fSum += 0.1f;
    // Proves the premise first: if the running sum did reach 1.0, the exact comparison below would
    // say nothing about drift.
    ASSERT_NE(fSum, 1.0f);
    EXPECT_EQ(GridParameter(10, 10, 0.0f, 1.0f), 1.0f);
    EXPECT_EQ(GridParameter(0, 10, 0.25f, 1.0f), 0.25f);
    // The step is (7 - -2) / 3 = 3, and index 3 equals the grid count, so the end value is
    // expected exactly.
    EXPECT_EQ(GridParameter(3, 3, -2.0f, 7.0f), 7.0f);
    // Stops at index 9, because index 10 is held to exact equality above; the inner points may
    // carry the rounding of the step.
    for (int i = 0; i < 10; ++i) EXPECT_NEAR(GridParameter(i, 10, 0.0f, 1.0f), i / 10.0, 1e-7) << i;
    // The step is 0.25, so index -2 gives 0 - 2 * 0.25 = -0.5, exact in binary. The index is not
    // clamped to the grid.
    EXPECT_EQ(GridParameter(-2, 4, 0.0f, 1.0f), -0.5f) << "points outside the grid extend it";
}

struct RectRow {
    const char* form;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*draw)();
};
// Every row draws the same rectangle, from (0, 0) to (2, 1), so one set of expected corners serves
// all argument types. glRectf is not in the table; the two tests after the loop use it.
const RectRow kRectRows[] = {
    {"glRecti", [] { GLEntry::glRecti(0, 0, 2, 1); }},
    {"glRects", [] { GLEntry::glRects(0, 0, 2, 1); }},
    {"glRectd", [] { GLEntry::glRectd(0.0, 0.0, 2.0, 1.0); }},
    {"glRectfv",
     [] {
         const GLfloat a[2] = {0, 0}, b[2] = {2, 1};
         GLEntry::glRectfv(a, b);
     }},
    {"glRectiv",
     [] {
         const GLint a[2] = {0, 0}, b[2] = {2, 1};
         GLEntry::glRectiv(a, b);
     }},
    {"glRectsv",
     [] {
         const GLshort a[2] = {0, 0}, b[2] = {2, 1};
         GLEntry::glRectsv(a, b);
     }},
    {"glRectdv",
     [] {
         const GLdouble a[2] = {0, 0}, b[2] = {2, 1};
         GLEntry::glRectdv(a, b);
     }},
};

TEST_F(PathCommandTest, EveryRectangleFormIsOneQuadWithItsCornersInOrder) {
    for (const RectRow& r : kRectRows) {
        // Without this the count below would include the batches of earlier forms.
        m_oRecorder.batches.clear();
        r.draw();
        ASSERT_EQ(m_oRecorder.batches.size(), 1u) << r.form;
        const SubmittedBatch& b = m_oRecorder.batches[0];
        EXPECT_EQ(b.mode, glenum::QUADS) << r.form;
        ASSERT_EQ(b.Count(), 4u) << r.form;
        // The walk starts at the first corner and changes x before y: (x1, y1), (x2, y1), (x2,
        // y2), (x1, y2). A rectangle sets no z or w, hence 0 and 1 in the comparison.
        const GLfloat aafCorners[4][2] = {{0, 0}, {2, 0}, {2, 1}, {0, 1}};
        for (MUINT32 i = 0; i < 4; ++i)
            EXPECT_EQ(Position(b, i), (std::vector<GLfloat>{aafCorners[i][0], aafCorners[i][1], 0, 1})) << r.form << i;
    }
    EXPECT_EQ(GLEntry::glGetError(), glenum::NO_ERROR);
}

// Between glBegin and glEnd a rectangle is an error with no effect: its
// corners do not join the open primitive, nor does its glEnd end it (the
// error is read after the glEnd: glGetError is no command inside).
TEST_F(PathCommandTest, ARectangleInsideAPrimitiveIsAnErrorWithNoEffect) {
    GLEntry::glBegin(glenum::TRIANGLES);
    GLEntry::glVertex2f(0, 0);
    GLEntry::glVertex2f(1, 0);
    // The corner values differ from those of the triangle, so a leaked corner could not pass for
    // one of its vertices.
    GLEntry::glRectf(5, 6, 7, 8);
    GLEntry::glVertex2f(0, 1);
    GLEntry::glEnd();
    EXPECT_EQ(GLEntry::glGetError(), glenum::INVALID_OPERATION);
    ASSERT_EQ(m_oRecorder.batches.size(), 1u);
    const SubmittedBatch& b = m_oRecorder.batches[0];
    EXPECT_EQ(b.mode, glenum::TRIANGLES);
    ASSERT_EQ(b.Count(), 3u);
    // This vertex was sent after the rejected rectangle, so finding it third shows that the
    // primitive stayed open and gained nothing in between.
    EXPECT_EQ(Position(b, 2), (std::vector<GLfloat>{0, 1, 0, 1}));
}

TEST_F(PathCommandTest, ARectangleCarriesTheCurrentColour) {
    GLEntry::glColor4f(0.25f, 0.5f, 0.75f, 1.0f);
    GLEntry::glRectf(-1, -1, 1, 1);
    ASSERT_EQ(m_oRecorder.batches.size(), 1u);
    // The colour is checked on all four corners, as one set on the first vertex alone would not
    // colour the quad evenly.
    for (MUINT32 i = 0; i < 4; ++i)
        EXPECT_EQ(m_oRecorder.batches[0].Slot(i, kWriterColor), (std::vector<GLfloat>{0.25f, 0.5f, 0.75f, 1.0f}));
}

TEST_F(PathCommandTest, AOneDimensionalLineMeshEndsExactlyOnTheMapsEnd) {
    const GLfloat p0[3] = {0, 0, 0}, p1[3] = {1, 2, 0};
    LineMap(p0, p1);
    constexpr int n = 10;
    GLEntry::glMapGrid1f(n, 0.0f, 1.0f);
    // Both ends of the index range are drawn, so 0 to 10 gives 11 vertices.
    GLEntry::glEvalMesh1(kMeshLine, 0, n);
    ASSERT_EQ(m_oRecorder.batches.size(), 1u);
    const SubmittedBatch& b = m_oRecorder.batches[0];
    EXPECT_EQ(b.mode, kLineStrip);
    ASSERT_EQ(b.Count(), n + 1u);
    EXPECT_EQ(b.layout.position, 3) << "a three-component map draws in vertex mode 1";
    EXPECT_EQ(Position(b, 0), (std::vector<GLfloat>{0, 0, 0, 1}));
    EXPECT_EQ(Position(b, n), (std::vector<GLfloat>{1, 2, 0, 1})) << "the last parameter is exactly 1";
    for (int i = 1; i < n; ++i) {
        EXPECT_NEAR(Position(b, i)[0], i / 10.0, 1e-6);
        // y runs to 2 while x runs to 1, so the rounding of the parameter counts double and the
        // tolerance doubles with it.
        EXPECT_NEAR(Position(b, i)[1], 2 * i / 10.0, 2e-6);
    }
    EXPECT_EQ(GLEntry::glGetError(), glenum::NO_ERROR);
}

TEST_F(PathCommandTest, PointMeshesAndEmptyRanges) {
    const GLfloat p0[3] = {0, 0, 0}, p1[3] = {4, 0, 0};
    LineMap(p0, p1);
    GLEntry::glMapGrid1f(4, 0.0f, 1.0f);
    GLEntry::glEvalMesh1(kMeshPoint, 1, 3);
    ASSERT_EQ(m_oRecorder.batches.size(), 1u);
    EXPECT_EQ(m_oRecorder.batches[0].mode, glenum::POINTS);
    ASSERT_EQ(m_oRecorder.batches[0].Count(), 3u);
    // Grid index i is u = i / 4 and the map multiplies by 4, so x equals the index. Quarters are
    // exact in binary, which allows exact equality.
    for (MUINT32 i = 0; i < 3; ++i) EXPECT_EQ(Position(m_oRecorder.batches[0], i)[0], GLfloat(i + 1));
    m_oRecorder.batches.clear();
    GLEntry::glEvalMesh1(kMeshLine, 3, 1);  // opened and closed without vertices
    EXPECT_TRUE(m_oRecorder.batches.empty());
    // An empty range must still close its primitive; left open, it would make the glGetError that
    // follows an error itself.
    EXPECT_FALSE(Hardware()->InBeginEnd());
    EXPECT_EQ(GLEntry::glGetError(), glenum::NO_ERROR);
}

TEST_F(PathCommandTest, TwoDimensionalMeshes) {
    PlaneMap();
    GLEntry::glMapGrid2f(2, 0.0f, 1.0f, 2, 0.0f, 1.0f);
    // Filling joins row j to row j + 1 for j from j1 up to j2 - 1, so equal bounds leave no strip.
    // It is not an error either.
    GLEntry::glEvalMesh2(kMeshFill, 0, 2, 3, 3);
    EXPECT_TRUE(m_oRecorder.batches.empty()) << "j1 = j2 fills nothing";

    GLEntry::glEvalMesh2(kMeshFill, 0, 2, 0, 1);
    ASSERT_EQ(m_oRecorder.batches.size(), 1u);
    const SubmittedBatch& b = m_oRecorder.batches[0];
    EXPECT_EQ(b.mode, kQuadStrip);
    ASSERT_EQ(b.Count(), 6u);
    // The strip alternates between the two rows at each u: (0, 0), (0, 0.5), then u = 0.5, then u
    // = 1. Three columns times two rows make the six vertices.
    const GLfloat aafUV[6][2] = {{0, 0}, {0, 0.5f}, {0.5f, 0}, {0.5f, 0.5f}, {1, 0}, {1, 0.5f}};
    for (MUINT32 i = 0; i < 6; ++i) {
        EXPECT_NEAR(Position(b, i)[0], aafUV[i][0], 1e-6) << i;
        EXPECT_NEAR(Position(b, i)[1], aafUV[i][1], 1e-6) << i;
    }

    // GL_LINE: a strip per row, then a strip per column.
    m_oRecorder.batches.clear();
    GLEntry::glEvalMesh2(kMeshLine, 0, 2, 0, 1);
    // Rows j = 0 and 1 come first with three vertices each, then columns i = 0, 1 and 2 with two
    // each: 2 + 3 = 5 strips.
    ASSERT_EQ(m_oRecorder.batches.size(), 5u);
    for (MUINT32 s = 0; s < 5; ++s) {
        EXPECT_EQ(m_oRecorder.batches[s].mode, kLineStrip);
        EXPECT_EQ(m_oRecorder.batches[s].Count(), s < 2 ? 3u : 2u) << s;
    }
    EXPECT_NEAR(Position(m_oRecorder.batches[1], 0)[1], 0.5, 1e-6) << "the second row is v = 0.5";
    EXPECT_NEAR(Position(m_oRecorder.batches[4], 1)[0], 1.0, 1e-6) << "the last column is u = 1";

    m_oRecorder.batches.clear();
    GLEntry::glEvalMesh2(kMeshPoint, 0, 1, 0, 1);
    ASSERT_EQ(m_oRecorder.batches.size(), 1u);
    EXPECT_EQ(m_oRecorder.batches[0].mode, glenum::POINTS);
    EXPECT_EQ(m_oRecorder.batches[0].Count(), 4u);
    EXPECT_EQ(GLEntry::glGetError(), glenum::NO_ERROR);
}

TEST_F(PathCommandTest, PointsAndCoordinatesOnlyInsideAPrimitiveWithAnActiveMap) {
    const GLfloat p0[3] = {0, 0, 0}, p1[3] = {8, 0, 0};
    GLEntry::glMapGrid1f(8, 0.0f, 1.0f);
    // Evaluation outside glBegin and glEnd is silently dropped: the error check at the end of the
    // test also covers these two calls.
    GLEntry::glEvalPoint1(3);
    GLEntry::glEvalCoord1f(0.5f);
    EXPECT_TRUE(m_oRecorder.batches.empty()) << "outside a primitive";
    GLEntry::glBegin(glenum::POINTS);
    GLEntry::glEvalCoord1f(0.5f);  // no active vertex map
    GLEntry::glEnd();
    EXPECT_TRUE(m_oRecorder.batches.empty());
    LineMap(p0, p1);
    GLEntry::glBegin(glenum::POINTS);
    // Grid point 3 of 8 is u = 0.375, which the map takes to x = 3; the coordinate 0.25 bypasses
    // the grid and gives x = 2.
    GLEntry::glEvalPoint1(3);
    GLEntry::glEvalCoord1f(0.25f);
    GLEntry::glEnd();
    // The switch to vertex mode 1 may submit the first point on its own.
    std::vector<GLfloat> xs;
    // Collecting across batches checks the points and their order without depending on where the
    // submission is split.
    for (const SubmittedBatch& b : m_oRecorder.batches) {
        EXPECT_EQ(b.mode, glenum::POINTS);
        for (MUINT32 i = 0; i < b.Count(); ++i) xs.push_back(Position(b, i)[0]);
    }
    EXPECT_EQ(xs, (std::vector<GLfloat>{3.0f, 2.0f}));
    EXPECT_EQ(GLEntry::glGetError(), glenum::NO_ERROR);
}

TEST_F(PathCommandTest, AFourComponentMapDrawsInVertexModeTwoAndAColourMapGivesTheColour) {
    // Two homogeneous control points. At u = 1 the result is the second one, (2, 4, 6, 2);
    // dividing by w would turn it into (1, 2, 3, 1).
    const GLfloat afVertex[8] = {0, 0, 0, 1, 2, 4, 6, 2};
    GLEntry::glMap1f(kMap1Vertex4, 0.0f, 1.0f, 4, 2, afVertex);
    GLEntry::glEnable(kMap1Vertex4);
    // Runs from red at u = 0 to blue at u = 1, so the evaluated colour differs from the map's
    // start.
    const GLfloat afColor[8] = {1, 0, 0, 1, 0, 0, 1, 1};
    GLEntry::glMap1f(kMap1Color4, 0.0f, 1.0f, 4, 2, afColor);
    GLEntry::glEnable(kMap1Color4);
    GLEntry::glBegin(glenum::POINTS);
    GLEntry::glEvalCoord1f(1.0f);
    GLEntry::glEnd();
    ASSERT_EQ(m_oRecorder.batches.size(), 1u);
    const SubmittedBatch& b = m_oRecorder.batches[0];
    EXPECT_EQ(b.layout.position, 4);
    EXPECT_EQ(Position(b, 0), (std::vector<GLfloat>{2, 4, 6, 2})) << "w is kept, not divided";
    const std::vector<GLfloat> c = b.Slot(0, kWriterColor);
    EXPECT_EQ(c[0], 0.0f);
    EXPECT_EQ(c[2], 1.0f);
}

TEST_F(PathCommandTest, MeshErrorsKeepThePendingOneAndDrawNothing) {
    GLEntry::glEvalMesh1(0x1B03, 0, 1);
    EXPECT_EQ(GLEntry::glGetError(), glenum::INVALID_ENUM);
    // glenum::POINTS is a primitive type for glBegin, not a mesh mode, and must be refused as one.
    GLEntry::glEvalMesh2(glenum::POINTS, 0, 1, 0, 1);
    EXPECT_EQ(GLEntry::glGetError(), glenum::INVALID_ENUM);
    GLEntry::glBegin(glenum::POINTS);
    GLEntry::glEvalMesh1(kMeshLine, 0, 1);
    // The bad mode could raise INVALID_ENUM, but the pending INVALID_OPERATION has to survive it.
    GLEntry::glEvalMesh2(0x1B03, 0, 1, 0, 1);  // inside a primitive: the first error stays
    GLEntry::glEnd();
    EXPECT_EQ(GLEntry::glGetError(), glenum::INVALID_OPERATION);
    // Reading the error cleared it, so a second one recorded behind it would show here.
    EXPECT_EQ(GLEntry::glGetError(), glenum::NO_ERROR);
    EXPECT_TRUE(m_oRecorder.batches.empty());
}

// ---- glAccum's rectangle and write mask ------------------------------------------

struct AccumBoxRow {
    const char* name;
    AccumBoxInputs in;
    // The expected return value of ComputeAccumBox: false means there is no area to work on, and
    // the row's box stays empty.
    bool sent;
    // Ordered left, top, front, right, bottom, back, with the far edges exclusive, so {0, 90, 0,
    // 10, 100, 1} covers rows 90 to 99.
    std::vector<MINT32> box;
};
// The read surface gets the same size as the drawable; rows that need further flags add them
// through With.
AccumBoxInputs Scissored(MINT32 x, MINT32 y, MINT32 w, MINT32 h, MINT32 W, MINT32 H) {
    AccumBoxInputs i;
    i.scissorEnabled = true;
    i.scissorX = x;
    i.scissorY = y;
    i.scissorWidth = w;
    i.scissorHeight = h;
    i.drawableWidth = W;
    i.drawableHeight = H;
    i.sourceWidth = W;
    i.sourceHeight = H;
    return i;
}
// Takes the inputs by value, lets f edit that copy and returns it, so a table row can be built in
// one expression.
template <class F>
AccumBoxInputs With(AccumBoxInputs i, F f) {
    f(i);
    return i;
}
// Scissor y counts from the bottom and the box from the top, so a window flips: 100 - (0 + 10) =
// 90. For the clipped row, y 95 to 115 becomes 95 to 100, then 0 to 5. Double size scales before
// flipping: x 5 to 15 becomes 10 to 30, and y 0 to 20 of 200 becomes 180 to 200. Third width
// divides x by 3 and adds a third of the drawable: 30 / 3 + 30 = 40 and 60 / 3 + 30 = 50.
const AccumBoxRow kAccumBoxRows[] = {
    {"scissor off: the whole read surface",
     With(AccumBoxInputs{}, [](AccumBoxInputs& i) { i.sourceWidth = 64, i.sourceHeight = 48, i.drawableHeight = 10; }),
     true,
     {0, 0, 0, 64, 48, 1}},
    {"10 x 10 at the origin of a 100-high window: rows 90-100",
     Scissored(0, 0, 10, 10, 100, 100),
     true,
     {0, 90, 0, 10, 100, 1}},
    {"a box past the drawable is clipped before the flip",
     Scissored(90, 95, 20, 20, 100, 100),
     true,
     {90, 0, 0, 100, 5, 1}},
    {"a framebuffer object: unflipped",
     With(Scissored(0, 0, 10, 10, 100, 100), [](AccumBoxInputs& i) { i.framebufferObject = true; }),
     true,
     {0, 0, 0, 10, 10, 1}},
    {"double size doubles the box and the drawable",
     With(Scissored(5, 0, 10, 10, 100, 100), [](AccumBoxInputs& i) { i.hardware = i.doubleSize = true; }),
     true,
     {10, 180, 0, 30, 200, 1}},
    {"double size without the hardware flag: plain",
     With(Scissored(5, 0, 10, 10, 100, 100), [](AccumBoxInputs& i) { i.doubleSize = true; }),
     true,
     {5, 90, 0, 15, 100, 1}},
    {"third width maps a partial box into the middle third",
     With(Scissored(30, 0, 30, 100, 90, 100), [](AccumBoxInputs& i) { i.hardware = i.thirdWidth = true; }),
     true,
     {40, 0, 0, 50, 100, 1}},
    {"third width leaves the whole drawable",
     With(Scissored(0, 0, 90, 100, 90, 100), [](AccumBoxInputs& i) { i.hardware = i.thirdWidth = true; }),
     true,
     {0, 0, 0, 90, 100, 1}},
    {"third width leaves a framebuffer object",
     With(Scissored(30, 0, 30, 100, 90, 100),
          [](AccumBoxInputs& i) { i.hardware = i.thirdWidth = i.framebufferObject = true; }),
     true,
     {30, 0, 0, 60, 100, 1}},
    {"a box right of the drawable is empty", Scissored(120, 0, 10, 10, 100, 100), false, {}},
    {"an empty scissor box", Scissored(10, 10, 0, 10, 100, 100), false, {}},
    {"sizes near the integer limit do not wrap", Scissored(0x7FFFFFF0, 0, 0x7FFFFFFF, 10, 100, 100), false, {}},
};

TEST(AccumBox, TheRectangleOfEveryCase) {
    for (const AccumBoxRow& r : kAccumBoxRows) {
        // No row expects -7, so an element the function fails to write shows up in the comparison.
        MINT32 aiBox[6] = {-7, -7, -7, -7, -7, -7};
        ASSERT_EQ(ComputeAccumBox(r.in, aiBox), r.sent) << r.name;
        if (r.sent) {
            EXPECT_EQ(std::vector<MINT32>(aiBox, aiBox + 6), r.box) << r.name;
        }
    }
}

TEST(AccumWriteMask, OnlyReturnWritesTheEnabledChannelsOfTheDestination) {
    constexpr MINT32 kArgb8888 = 21;  // 32 bits: alpha 31-24, red 23-16, green 15-8, blue 7-0
    // Channel order is red, green, blue, alpha, unlike the bit order of the format.
    const MUINT8 aucRedAlpha[4] = {1, 0, 0, 1}, aucAll[4] = {1, 1, 1, 1}, aucNone[4] = {0, 0, 0, 0};
    // Alpha gives 0xFF000000 and red 0x00FF0000; together they make the mask, with green and blue
    // left out.
    EXPECT_EQ(AccumWriteMask(0x102, true, aucRedAlpha, kArgb8888), 0xFFFF0000u);
    EXPECT_EQ(AccumWriteMask(0x102, true, aucAll, kArgb8888), 0xFFFFFFFFu);
    EXPECT_EQ(AccumWriteMask(0x102, true, aucNone, kArgb8888), 0u);
    EXPECT_EQ(AccumWriteMask(0x102, false, aucAll, kArgb8888), 0u) << "no draw buffer 0";
    // These are GL_ACCUM, GL_LOAD, GL_MULT and GL_ADD, whose result goes to the accumulation
    // buffer. The colour mask must not limit them, so the mask is full even with every channel
    // disabled.
    for (GLenum eOp : {0x100u, 0x101u, 0x103u, 0x104u})
        EXPECT_EQ(AccumWriteMask(eOp, true, aucNone, kArgb8888), 0xFFFFFFFFu) << eOp;
}

}  // namespace
}  // namespace gltest
