// The software path's feedback and selection stages through the GL
// commands: the token sequences of every primitive kind (clipped, culled,
// as edges, as points, in facing runs), window coordinates, texture
// coordinates at vertices made by clipping, selection hits; and the stage
// and clip-scale choice at glBegin.
#include <vector>

#include "Common/ICD/GL/Vertex/SoftwareVertexPath.h"
#include "gl_immediate/ImmediateSupport.h"

namespace gltest {
namespace {

// Draws small primitives through the GL entry points in feedback or selection mode and checks what
// the software vertex path writes back. The feedback tests share one path: Start arms a buffer,
// the test draws, and Finish returns to render mode and cuts the flat float array into records,
// which are compared by token or by value. Selection reads its hit records straight from the
// integer buffer. The last test draws nothing and calls the stage selection directly, to see which
// stage becomes current and with which clip scale. The tests rely on the default transforms, so
// object coordinates arrive as clip coordinates with w = 1.
constexpr GLenum kRender = 0x1C00, kFeedback = 0x1C01, kSelect = 0x1C02, k4DColorTexture = 0x0604;
constexpr GLenum kPoint = 0x1B00, kLine = 0x1B01, kFill = 0x1B02;
constexpr GLenum kFront = 0x0404, kBack = 0x0405, kFrontAndBack = 0x0408, kCullFace = 0x0B44;
// A line reset token marks a segment that restarts the line stipple. It carries two vertices,
// exactly like a plain line token.
constexpr GLenum kPointToken = 0x701, kLineToken = 0x702, kPolygonToken = 0x703, kResetToken = 0x707;

void V(GLfloat x, GLfloat y, GLfloat z = 0.0f) { GLEntry::glVertex3f(x, y, z); }

using Vertex = std::vector<GLfloat>;  // x, y, z, w, r, g, b, a, s, t, r, q
// One parsed record. Its vertices hold 12 values because Start asks for the 4D colour texture
// type; the reader in Finish depends on that width.
struct FbRecord {
    GLenum token;
    std::vector<Vertex> vertices;
};

class SwFeedbackTest : public ImmediateTest {
protected:
    // With a 100 by 100 viewport at the origin, a clip coordinate c lands at (c + 1) * 50, so -0.5
    // becomes 25 and 0 becomes 50.
    void SetUp() override {
        ImmediateTest::SetUp();
        GLEntry::glViewport(0, 0, 100, 100);
    }
    SoftwareVertexPath* Path() { return Device()->GetSoftwareVertexPath(); }
    // The buffer has to be named before the mode is entered, since GL refuses feedback mode
    // without one. GL keeps the pointer, so m_afBuffer must not be resized until Finish. The fill
    // of -1 is no token, so stale records of an earlier pass can't be read as new ones.
    void Start() {
        m_afBuffer.assign(1u << 16, -1.0f);
        GLEntry::glFeedbackBuffer(static_cast<GLsizei>(m_afBuffer.size()), k4DColorTexture, m_afBuffer.data());
        GLEntry::glRenderMode(kFeedback);
    }
    std::vector<FbRecord> Finish() {
        // Leaving feedback mode returns the number of floats written, not of records, and a
        // negative value on overflow; the loop then doesn't run and the result is empty.
        const GLint n = GLEntry::glRenderMode(kRender);
        EXPECT_GE(n, 0);
        std::vector<FbRecord> out;
        for (GLint i = 0; i < n;) {
            FbRecord r{static_cast<GLenum>(m_afBuffer[i++]), {}};
            // Only polygons store a vertex count. A point has one vertex; a line and a line reset
            // have two, so such a record spans 1 + 2 * 12 = 25 floats, and a triangle 2 + 3 * 12 =
            // 38.
            GLint m = r.token == kPointToken ? 1 : 2;
            if (r.token == kPolygonToken) m = static_cast<GLint>(m_afBuffer[i++]);
            // This inner loop also moves i past the vertices, so the outer loop has no step of its
            // own and resumes at the next token.
            for (GLint k = 0; k < m; ++k, i += 12) r.vertices.emplace_back(&m_afBuffer[i], &m_afBuffer[i] + 12);
            out.push_back(r);
        }
        return out;
    }
    static std::vector<GLenum> Tokens(const std::vector<FbRecord>& v) {
        std::vector<GLenum> t;
        for (const FbRecord& r : v) t.push_back(r.token);
        return t;
    }
    std::vector<GLfloat> m_afBuffer;
};

// The draw member is a plain function pointer, so the lambdas can capture nothing. A row that
// changes GL state puts it back itself, because the rows run one after another in the same
// context.
struct TokenRow {
    const char* what;
    void (*draw)();
    std::vector<GLenum> tokens;
};

// A right triangle with legs of 0.1 and its corner at (x, y). The front form runs
// counterclockwise, the default front face; the back form swaps the last two vertices and so
// covers the same area clockwise.
void Tri(GLfloat x, GLfloat y, bool bBack) {
    V(x, y);
    V(bBack ? x : x + 0.1f, bBack ? y + 0.1f : y);
    V(bBack ? x + 0.1f : x, bBack ? y : y + 0.1f);
}

TEST_F(SwFeedbackTest, TokenSequencesOfEveryKind) {
    const TokenRow rows[] = {
        {"strip of three, visible",
         [] {
             GLEntry::glBegin(3);
             // Two segments from three vertices: the first restarts the stipple and gives the
             // reset token, the second continues it.
             V(0, 0), V(0.5f, 0), V(0.5f, 0.5f);
             GLEntry::glEnd();
         },
         {kResetToken, kLineToken}},
        {"strip whose first segment lies outside",
         [] {
             GLEntry::glBegin(3);
             // The segment from 2 to 3 gives no record. The one from 3 to 0 enters at x = 1 and,
             // as the first visible one, carries the reset; the last follows as a plain line.
             V(2, 0), V(3, 0), V(0, 0), V(0.5f, 0);
             GLEntry::glEnd();
         },
         {kResetToken, kLineToken}},
        {"independent lines reset at every segment",
         [] {
             GLEntry::glBegin(1);
             V(0, 0), V(0.5f, 0), V(0, 0.5f), V(0.5f, 0.5f);
             GLEntry::glEnd();
         },
         {kResetToken, kResetToken}},
        {"triangle as lines with edge flags 0, 1, 1",
         [] {
             GLEntry::glPolygonMode(kFrontAndBack, kLine);
             GLEntry::glBegin(4);
             // An edge belongs to the vertex that starts it, so flag 0 hides the edge from (0, 0)
             // to (0.5, 0). That is the edge the reset would come with, hence two plain line
             // tokens and no reset. The flag is left at 1, which later outline rows need to show
             // all three edges.
             GLEntry::glEdgeFlag(0);
             V(0, 0);
             GLEntry::glEdgeFlag(1);
             V(0.5f, 0), V(0, 0.5f);
             GLEntry::glEnd();
             GLEntry::glPolygonMode(kFrontAndBack, kFill);
         },
         {kLineToken, kLineToken}},
        {"triangle crossing the near plane: a fan of triangles",
         [] {
             GLEntry::glBegin(4);
             // The first vertex has z = -2, in front of the near plane at z = -1. Cutting it off
             // leaves two corners and two crossings, a quadrilateral, which arrives as two polygon
             // records of three vertices.
             V(-0.5f, -0.5f, -2.0f), V(0.5f, -0.5f, 0), V(0, 0.5f, 0);
             GLEntry::glEnd();
         },
         {kPolygonToken, kPolygonToken}},
        {"points outside the volume are dropped",
         [] {
             GLEntry::glBegin(0);
             V(0, 0), V(1.5f, 0), V(0.25f, 0.25f);
             GLEntry::glEnd();
         },
         {kPointToken, kPointToken}},
        {"polygons as points drop only the vertex outside a user plane",
         [] {
             // The plane keeps points with -x + 0.55 >= 0. At x = 0.6 this gives -0.05, so that
             // vertex goes and 2 + 3 = 5 points remain. Clipping the triangle as an area would
             // have made two crossings and given 7.
             const GLdouble adPlane[4] = {-1, 0, 0, 0.55};  // x <= 0.55
             GLEntry::glClipPlane(0x3000, adPlane);
             GLEntry::glEnable(0x3000);
             GLEntry::glPolygonMode(kFrontAndBack, kPoint);
             GLEntry::glBegin(4);
             V(0, 0), V(0.6f, 0), V(0, 0.5f);  // the second vertex outside
             V(0.1f, 0.1f), V(0.2f, 0.1f), V(0.1f, 0.2f);
             GLEntry::glEnd();
             GLEntry::glPolygonMode(kFrontAndBack, kFill);
             // Left enabled, the plane would also cut the triangle at x = 0.6 to 0.7 in the next
             // row.
             GLEntry::glDisable(0x3000);
         },
         std::vector<GLenum>(5, kPointToken)},
        {"facing runs: fill, fill, line, fill",
         [] {
             GLEntry::glPolygonMode(kBack, kLine);
             GLEntry::glBegin(4);
             // The mode changes in the middle of one batch. The records must keep the drawing
             // order: two filled fronts, the back as reset, line, line, and the last front after
             // it, not collected with the other fills.
             Tri(0, 0, false), Tri(0.2f, 0, false), Tri(0.4f, 0, true), Tri(0.6f, 0, false);
             GLEntry::glEnd();
             GLEntry::glPolygonMode(kFrontAndBack, kFill);
         },
         {kPolygonToken, kPolygonToken, kResetToken, kLineToken, kLineToken, kPolygonToken}},
        {"facing runs with culling: GL_FRONT culls through the back stage",
         [] {
             GLEntry::glPolygonMode(kBack, kLine);
             GLEntry::glEnable(kCullFace);
             GLEntry::glCullFace(kFront);
             GLEntry::glBegin(4);
             // The front triangle is culled and leaves no token, while the back one still appears
             // as the three edges its line mode asks for.
             Tri(0, 0, false), Tri(0.4f, 0, true);
             GLEntry::glEnd();
             GLEntry::glDisable(kCullFace);
             GLEntry::glPolygonMode(kFrontAndBack, kFill);
         },
         {kResetToken, kLineToken, kLineToken}},
    };
    for (const TokenRow& r : rows) {
        SCOPED_TRACE(r.what);
        // A fresh buffer for each row, so the tokens read belong to this row's draw alone.
        Start();
        r.draw();
        EXPECT_EQ(Tokens(Finish()), r.tokens);
        EXPECT_EQ(GLEntry::glGetError(), glenum::NO_ERROR);
    }
}

// The two-mode drivers clip into storage of their own: without it the batch draws nothing.
TEST_F(SwFeedbackTest, FacingRunsWithoutTheirClipStorageDrawNothing) {
    GLfloat afOutside[4] = {};
    SwVertexStream& s = Path()->twoModeClip;
    // Storage left from an earlier draw has to go first, or the batch could clip into it and the
    // refusal would never be met.
    s.Release();
    ASSERT_TRUE(s.SetWindow(reinterpret_cast<MUINT8*>(afOutside)));  // refuses an allocation
    GLEntry::glPolygonMode(kBack, kLine);
    // The first pass runs with the window set and expects no record. ClearWindow at its end lets
    // the second pass allocate, and the same draw then gives four: one polygon for the front
    // triangle and reset, line, line for the back one.
    for (bool bStorage : {false, true}) {
        Start();
        GLEntry::glBegin(4);
        Tri(0, 0, false), Tri(0.4f, 0, true);
        GLEntry::glEnd();
        EXPECT_EQ(Finish().size(), bStorage ? 4u : 0u);
        s.ClearWindow();
    }
    EXPECT_NE(s.allocation, nullptr) << "allocated once, kept with the path";
}

TEST_F(SwFeedbackTest, WindowCoordinatesAndCoordinatesAtClipMadeVertices) {
    // An origin away from zero and a depth range other than 0 to 1 make a missing offset or scale
    // visible in the result.
    GLEntry::glViewport(10, 20, 100, 100);
    GLEntry::glDepthRange(0.25, 0.75);
    Start();
    GLEntry::glColor4f(0.25f, 0.5f, 0.75f, 1.0f);
    GLEntry::glBegin(1);
    GLEntry::glTexCoord2f(0, 0);
    V(0, 0, 0.5f);
    GLEntry::glTexCoord2f(1, 0);
    // The segment runs from x = 0 to x = 2 and is cut halfway, so s, going from 0 to 1, must be
    // 0.5 there.
    V(2, 0, 0.5f);  // right of the volume: the end moves to x = 1
    GLEntry::glEnd();
    const std::vector<FbRecord> r = Finish();
    ASSERT_EQ(r.size(), 1u);
    // x = (x + 1) / 2 * 100 + 10; y not mirrored; z = (z + 1) / 2 * 0.5 + 0.25.
    const Vertex a = r[0].vertices[0], b = r[0].vertices[1];
    // Exact comparison works because these values are representable in binary: x = 0.5 * 100 + 10
    // = 60, y = 0.5 * 100 + 20 = 70, z = 0.75 * 0.5 + 0.25 = 0.625. The cut end gets a tolerance
    // instead, as it is interpolated.
    EXPECT_EQ(a, (Vertex{60, 70, 0.625f, 1, 0.25f, 0.5f, 0.75f, 1, 0, 0, 0, 1}));
    EXPECT_FLOAT_EQ(b[0], 110.0f);
    EXPECT_FLOAT_EQ(b[1], 70.0f);
    EXPECT_NEAR(b[8], 0.5f, 1e-6) << "s interpolated at the crossing";
    EXPECT_EQ(b[11], 1.0f);
}

// Every feedback type's values of a back-facing triangle that a user plane
// cuts into two: the two made vertices carry the back colour and the
// texture coordinate like the corners; the values come in the type's order
// (GL 2.0 section 5.3, table 5.2). A buffer one value short of the second
// record ends in overflow and holds nothing past its size.
TEST_F(SwFeedbackTest, EveryTypeWritesTheValuesOfItsTableAlsoAtCutMadeVertices) {
    struct TypeRow {
        GLenum type;
        // Indices into the 12 values of a full vertex. The fourth row, for example, skips index 3:
        // that type has colour and texture coordinate but no w.
        std::vector<int> fields;  // of x, y, z, w, r, g, b, a, s, t, r, q
    } rows[] = {
        {0x0600, {0, 1}},
        {0x0601, {0, 1, 2}},
        {0x0602, {0, 1, 2, 4, 5, 6, 7}},
        {0x0603, {0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11}},
        {0x0604, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
    };
    // Lit two-sided with no light and no scene ambient: each face shows its emission.
    const GLfloat afNone[4] = {0, 0, 0, 1}, afFront[4] = {0.125f, 0.25f, 0.375f, 1},
                  afBack[4] = {0.75f, 0.5f, 0.25f, 1};
    // With black model ambient and no light enabled, only the emission is left in the lit colour.
    // The emissions are multiples of 1/8, so the colours can be compared exactly, and front and
    // back differ in red and blue.
    GLEntry::glLightModelfv(0x0B53, afNone);         // GL_LIGHT_MODEL_AMBIENT
    GLEntry::glLightModeli(0x0B52, 1);               // GL_LIGHT_MODEL_TWO_SIDE
    GLEntry::glMaterialfv(kFront, 0x1600, afFront);  // GL_EMISSION
    GLEntry::glMaterialfv(kBack, 0x1600, afBack);
    GLEntry::glEnable(0x0B50);                     // GL_LIGHTING
    const GLdouble adKeepLeft[4] = {-1, 0, 0, 0};  // x <= 0
    GLEntry::glClipPlane(0x3000, adKeepLeft);
    GLEntry::glEnable(0x3000);
    auto draw = [] {
        // One texture coordinate for the whole triangle, so interpolation at a crossing must
        // return the same four values. They differ from one another, which shows up a wrong order.
        GLEntry::glTexCoord4f(0.25f, 0.5f, 0.75f, 1.0f);
        GLEntry::glBegin(4);  // clockwise: the back face
        V(-0.5f, -0.5f);
        V(-0.5f, 0.5f);
        V(0.5f, -0.5f);  // beyond the plane: the crossings (0, 0) and (0, -0.5)
        GLEntry::glEnd();
    };
    // Window x, y = (c + 1) / 2 * 100, z = 0.5, w = 1; the back colour; the coordinate.
    auto full = [&](GLfloat x, GLfloat y) {
        return Vertex{x, y, 0.5f, 1, afBack[0], afBack[1], afBack[2], afBack[3], 0.25f, 0.5f, 0.75f, 1.0f};
    };
    // The cut leaves the corners at (25, 25) and (25, 75) and makes (50, 50) and (50, 25). Both
    // triangles can only be built from these four.
    const std::vector<Vertex> corners = {full(25, 25), full(25, 75), full(50, 50), full(50, 25)};
    for (const TypeRow& row : rows) {
        SCOPED_TRACE(testing::Message() << "type 0x" << std::hex << row.type);
        const GLint v = static_cast<GLint>(row.fields.size());
        std::vector<GLfloat> b(256, -1.0f);
        GLEntry::glFeedbackBuffer(static_cast<GLsizei>(b.size()), row.type, b.data());
        GLEntry::glRenderMode(kFeedback);
        draw();
        // The count is in floats: 2 * (2 + 3 * 2) = 16 for the shortest type and 2 * (2 + 3 * 12)
        // = 76 for the longest, both well inside the 256 of the buffer.
        ASSERT_EQ(GLEntry::glRenderMode(kRender), 2 * (2 + 3 * v)) << "two triangles of three vertices";
        std::vector<Vertex> seen;
        for (GLint r = 0; r < 2; ++r) {
            const GLfloat* pf = b.data() + r * (2 + 3 * v);
            EXPECT_EQ(pf[0], GLfloat(kPolygonToken));
            EXPECT_EQ(pf[1], 3.0f);
            for (GLint k = 0; k < 3; ++k) seen.emplace_back(pf + 2 + k * v, pf + 2 + (k + 1) * v);
        }
        // Each vertex may match any of the four corners, so the test doesn't fix how the
        // quadrilateral is split or where a triangle starts.
        for (const Vertex& s : seen) {
            bool bFound = false;
            for (const Vertex& c : corners) {
                Vertex o;
                for (int f : row.fields) o.push_back(c[f]);
                bFound |= o == s;
            }
            EXPECT_TRUE(bFound) << "a vertex (" << s[0] << ", " << s[1] << ") with its table's values";
        }
        // The first float after both records must still hold the fill value.
        EXPECT_EQ(b[2 * (2 + 3 * v)], -1.0f) << "nothing after the records";

        std::vector<GLfloat> c(256, -1.0f);
        // One float less than both records need, for example 15 where the shortest type takes 16.
        const GLsizei iShort = 2 + 3 * v + 2 + 3 * v - 1;
        GLEntry::glFeedbackBuffer(iShort, row.type, c.data());
        GLEntry::glRenderMode(kFeedback);
        draw();
        EXPECT_EQ(GLEntry::glRenderMode(kRender), -1) << "the second record overflows";
        EXPECT_EQ(c[0], GLfloat(kPolygonToken));
        // The check starts right behind the first record, inside the buffer's size: a record that
        // doesn't fit must leave none of its values, not even its token.
        for (size_t i = static_cast<size_t>(2 + 3 * v); i < c.size(); ++i) ASSERT_EQ(c[i], -1.0f) << "value " << i;
    }
}

// Guards against stale back colours: the streams are first filled by a lit draw, then the same
// geometry is drawn unlit and each vertex, made ones included, must show the current colour.
TEST_F(SwFeedbackTest, UnlitBackFacesTakeTheCurrentColourAlsoAtClipMadeVertices) {
    // A two-sided lit draw first leaves its back colour in the batch's
    // streams; unlit, each face then takes the current colour (clamped).
    const GLfloat afNone[4] = {0, 0, 0, 1}, afBack[4] = {0.75f, 0.5f, 0.25f, 1};
    GLEntry::glLightModelfv(0x0B53, afNone);       // GL_LIGHT_MODEL_AMBIENT
    GLEntry::glLightModeli(0x0B52, 1);             // GL_LIGHT_MODEL_TWO_SIDE
    GLEntry::glMaterialfv(kBack, 0x1600, afBack);  // GL_EMISSION
    const GLdouble adKeepLeft[4] = {-1, 0, 0, 0};  // x <= 0
    GLEntry::glClipPlane(0x3000, adKeepLeft);
    GLEntry::glEnable(0x3000);
    // The first triangle spans x = -0.05 to 0.05 and is cut at x = 0; the second reaches y = 1.05
    // and is cut at y = 1. One exercises the user plane, the other the view volume.
    auto draw = [] {
        GLEntry::glBegin(4);
        Tri(-0.05f, 0.2f, true);   // cut by the plane
        Tri(-0.5f, 0.95f, true);   // beyond the top of the view volume
        Tri(-0.5f, -0.5f, false);  // a front face
        GLEntry::glEnd();
    };
    GLEntry::glEnable(0x0B50);  // GL_LIGHTING
    Start();
    draw();
    // The lit pass has to produce records, otherwise nothing shows that its back colours ever
    // reached the streams.
    ASSERT_FALSE(Finish().empty());
    GLEntry::glDisable(0x0B50);
    // Green and blue lie outside the range on purpose; the records must show them as 1 and 0.
    GLEntry::glColor4f(0.125f, 1.5f, -0.25f, 0.5f);
    Start();
    draw();
    const std::vector<FbRecord> records = Finish();
    ASSERT_GE(records.size(), 4u) << "the cut triangle in two, the clipped one, the front one";
    size_t uiVertices = 0;
    for (const FbRecord& r : records) {
        EXPECT_EQ(r.token, kPolygonToken);
        for (const Vertex& v : r.vertices) {
            EXPECT_EQ(Vertex(v.begin() + 4, v.begin() + 8), (Vertex{0.125f, 1.0f, 0.0f, 0.5f}))
                << "at (" << v[0] << ", " << v[1] << ")";
            ++uiVertices;
        }
    }
    // Three uncut triangles would give exactly 9 vertices, so more than 9 means that clipped
    // pieces were among those checked.
    EXPECT_GT(uiVertices, 9u) << "the cut and the clip made vertices";
}

// Selection writes one record per hit: the number of names, the smallest and largest depth, then
// the names. With the default depth range a clip z gives the depth (z + 1) / 2, so 0.5 becomes
// 0.75.
TEST_F(SwFeedbackTest, SelectionHitsTakeTheDepthRangeOfWhatIsVisible) {
    GLuint auiHits[32] = {};
    struct Row {
        const char* what;
        void (*draw)();
        GLint hits;
        GLfloat minZ, maxZ;
    } rows[] = {
        {"wholly outside: no hit",
         [] {
             GLEntry::glBegin(4);
             V(2, 2), V(3, 2), V(2, 3);
             GLEntry::glEnd();
         },
         0, 0, 0},
        {"one point: minimum and maximum equal",
         [] {
             GLEntry::glBegin(0);
             V(0, 0, 0.5f);
             GLEntry::glEnd();
         },
         1, 0.75f, 0.75f},
        {"a triangle clipped at the near plane starts at depth 0",
         [] {
             GLEntry::glPolygonMode(kFrontAndBack, kPoint);  // selection ignores polygon modes
             GLEntry::glBegin(4);
             // The vertex at z = -2 is cut away at z = -1, depth 0. The largest depth comes from
             // the uncut corner at z = 0.5. Without clipping the minimum would lie below 0.
             V(-0.5f, -0.5f, -2.0f), V(0.5f, -0.5f, 0), V(0, 0.5f, 0.5f);
             GLEntry::glEnd();
             GLEntry::glPolygonMode(kFrontAndBack, kFill);
         },
         1, 0.0f, 0.75f},
        {"a segment clipped at the far plane ends at depth 1",
         [] {
             GLEntry::glBegin(3);
             V(0, 0, 0), V(0, 0.5f, 3.0f);
             GLEntry::glEnd();
         },
         1, 0.5f, 1.0f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        GLEntry::glSelectBuffer(32, auiHits);
        GLEntry::glRenderMode(kSelect);
        // The name stack commands are ignored outside selection mode, so they have to follow the
        // mode switch.
        GLEntry::glInitNames();
        GLEntry::glPushName(3);
        r.draw();
        ASSERT_EQ(GLEntry::glRenderMode(kRender), r.hits);
        // A row without a hit writes no record, and the buffer would only show what it held
        // before.
        if (r.hits == 0) continue;
        EXPECT_EQ(auiHits[1], HitDepth(r.minZ));
        EXPECT_EQ(auiHits[2], HitDepth(r.maxZ));
        EXPECT_EQ(auiHits[3], 3u);
    }
}

// ---- Stage choice at glBegin -------------------------------------------------------------

TEST_F(SwFeedbackTest, StagesAndTheirClipScales) {
    SoftwareVertexPath& p = *Path();
    SwVertexStageSet& s = p.vertexStages;
    // Stands in for glBegin: it sets the primitive and a guard band twice the volume's width, then
    // runs the selection. The clip scale read afterwards is 2 where a stage uses the guard band
    // and 1 where it clips exactly.
    auto select = [&](MUINT32 uiMode) {
        p.primitiveMode = uiMode;
        p.viewport.clipX = 2.0f;  // a guard band in x
        s.SelectStages(p);
    };
    struct Row {
        const char* what;
        GLenum renderMode;
        GLfloat pointSize;
        GLenum polygonMode;
        MUINT32 primitive;
        SwVertexStage* stage;
        GLfloat clipX;
    };
    GLEntry::glPolygonMode(kFrontAndBack, kPoint);
    // Sizes 1 and 1.0000001 are neighbouring floats, so the choice between the two point stages is
    // tested right at its border. A line loop (2) shares the strip stage in feedback.
    const Row rows[] = {
        {"unit points", kRender, 1.0f, kFill, 0, &s.renderPoint, 2},
        {"points a little larger", kRender, 1.0000001f, kFill, 0, &s.renderSizedPoint, 2},
        {"filled polygons", kRender, 1.0f, kFill, 4, &s.renderFill, 2},
        {"polygons as points", kRender, 2.0f, kPoint, 9, &s.renderPolygonSizedPoint, 2},
        {"feedback polygons: exact clipping", kFeedback, 1.0f, kFill, 4, &s.feedbackFill, 1},
        {"feedback polygons as points take the guard band", kFeedback, 1.0f, kPoint, 4, &s.feedbackPolygonPoint, 2},
        {"feedback strips", kFeedback, 1.0f, kFill, 2, &s.feedbackLineStrip, 1},
        {"selection ignores the polygon mode", kSelect, 1.0f, kPoint, 5, &s.selectPolygon, 1},
    };
    GLuint auiHits[4];
    std::vector<GLfloat> afFeedback(64);
    // Both buffers are named up front because the loop enters selection and feedback mode. They
    // can be small, since no vertex is sent.
    GLEntry::glSelectBuffer(4, auiHits);
    GLEntry::glFeedbackBuffer(64, k4DColorTexture, afFeedback.data());
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        GLEntry::glRenderMode(r.renderMode);
        GLEntry::glPointSize(r.pointSize);
        GLEntry::glPolygonMode(kFrontAndBack, r.polygonMode);
        select(r.primitive);
        EXPECT_EQ(s.current, r.stage);
        EXPECT_EQ(s.current->clipScale.x, r.clipX);
        // Back to render mode before the next row, so that each mode is entered afresh.
        GLEntry::glRenderMode(kRender);
    }
    GLEntry::glPolygonMode(kFrontAndBack, kFill);
    GLEntry::glEnable(kCullFace);
    GLEntry::glCullFace(kFront);
    select(4);
    EXPECT_EQ(s.current, s.back) << "GL_FRONT culling makes the back stage current";
    EXPECT_EQ(GLEntry::glGetError(), glenum::NO_ERROR);
}

}  // namespace
}  // namespace gltest
