// Primitive assembly of the software path: the orientation and reject
// rules, culling, user planes and what each mode leaves in the batch
// (stored vertices, indices, edge flags, facing, flat colour sources),
// the capacity flush with its carried vertices, and glEnd's clean-up.
// The batch is read before glEnd flushes it.
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "Common/ICD/GL/Vertex/SoftwareVertexPath.h"
#include "gl_immediate/ImmediateSupport.h"

namespace gltest {
namespace {

using List = std::vector<MUINT32>;

constexpr GLenum kFeedback = 0x1C01, k2D = 0x0600;
constexpr GLenum kCullFace = 0x0B44, kCw = 0x0900, kCcw = 0x0901;
constexpr GLenum kFront = 0x0404, kBack = 0x0405, kFrontAndBack = 0x0408;
constexpr GLenum kFlat = 0x1D00;

// ---- Orientation and reject codes ------------------------------------------------------

struct OrientationRow {
    const char* what;
    GLVec4 c[3];
    bool clockwise;
};

TEST(SwPrimitiveRules, OrientationFollowsTheSignOfTheReciprocals) {
    const OrientationRow rows[] = {
        {"counter-clockwise", {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}}, false},
        {"clockwise", {{0, 0, 0, 1}, {0, 1, 0, 1}, {1, 0, 0, 1}}, true},
        {"zero area counts as clockwise", {{0, 0, 0, 1}, {1, 1, 0, 1}, {2, 2, 0, 1}}, true},
        // (0, -1, 0, -1) projects to (0, 1): the same triangle, the rule flips.
        {"one negative w flips the rule", {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, -1, 0, -1}}, true},
        {"two negative w: the plain rule", {{0, 0, 0, 1}, {-1, 0, 0, -1}, {0, -1, 0, -1}}, false},
    };
    for (const OrientationRow& r : rows)
        EXPECT_EQ(SwPrimitiveStage::IsClockwise(r.c[0], r.c[1], r.c[2]), r.clockwise) << r.what;
    bool k1, k2;
    // A square split along (c0, c2): both halves counter-clockwise.
    SwPrimitiveStage::QuadIsClockwise({0, 0, 0, 1}, {1, 0, 0, 1}, {1, 1, 0, 1}, {0, 1, 0, 1}, &k1, &k2);
    EXPECT_FALSE(k1);
    EXPECT_FALSE(k2);
}

TEST(SwPrimitiveRules, RejectCodesUseTheGuardBandExceptForPoints) {
    SwPointStage s;
    s.guardBand = {2, 1, 1};
    struct Row {
        GLVec4 c;
        SwRejectCode code, point;
    } rows[] = {
        {{1.5f, 0, 0, 1}, 0, 0x08},  // inside the band, outside the volume
        {{2.5f, 0, 0, 1}, 0x08, 0x08},
        {{-1.5f, 0, 0, -1}, 0, 0xF4},  // |w| for lines and polygons, w itself for points
        {{0, -1.0000001f, 0, 1}, 0x10, 0x10},
        {{0, 0, 1, 1}, 0, 0},  // on the plane: strict comparisons
        {{0, 0, -2, 1}, 0x40, 0x40},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(s.ComputeRejectCode(r.c), r.code) << r.c.x << " " << r.c.y << " " << r.c.z << " " << r.c.w;
        EXPECT_EQ(SwPrimitiveStage::ComputePointRejectCode(r.c), r.point);
    }
}

// Every bit on generated positions against the rule itself: coordinate k
// below -band * |w| sets bit 2 + 2k, above band * |w| bit 3 + 2k; the
// limits and positions come on a quarter grid (coordinates on a limit), with
// signed zeros, infinities and NaN.
TEST(SwPrimitiveRules, RejectCodesOfGeneratedPositionsFollowTheRule) {
    std::mt19937 oRandom(23);
    std::uniform_int_distribution<int> oKind(0, 11), oQuarter(-12, 12);
    auto value = [&]() -> GLfloat {
        switch (oKind(oRandom)) {
        case 0: return 0.0f;
        case 1: return -0.0f;
        case 2: return std::numeric_limits<GLfloat>::infinity();
        case 3: return -std::numeric_limits<GLfloat>::infinity();
        case 4: return std::numeric_limits<GLfloat>::quiet_NaN();
        default: return static_cast<GLfloat>(oQuarter(oRandom)) / 4;
        }
    };
    SwPointStage s;
    MUINT32 auiBits[8] = {};
    for (int i = 0; i < 20000; ++i) {
        if (i % 50 == 0) s.guardBand = {std::fabs(value()), std::fabs(value()), std::fabs(value())};
        const GLVec4 c{value(), value(), value(), value()};
        const GLfloat afCoord[3] = {c.x, c.y, c.z}, afBand[3] = {s.guardBand.x, s.guardBand.y, s.guardBand.z};
        SwRejectCode wanted = 0;
        for (int k = 0; k < 3; ++k) {
            const GLfloat fLimit = afBand[k] * std::fabs(c.w);
            if (afCoord[k] < -fLimit) wanted |= static_cast<SwRejectCode>(0x04 << (2 * k));
            if (afCoord[k] > fLimit) wanted |= static_cast<SwRejectCode>(0x08 << (2 * k));
        }
        ASSERT_EQ(s.ComputeRejectCode(c), wanted) << c.x << " " << c.y << " " << c.z << " " << c.w << " band "
                                                  << s.guardBand.x << " " << s.guardBand.y << " " << s.guardBand.z;
        for (int b = 0; b < 8; ++b) auiBits[b] += (wanted >> b) & 1;
    }
    for (int b = 2; b < 8; ++b) EXPECT_GT(auiBits[b], 1000u) << "bit " << b;
}

// ---- Assembly through the GL commands ----------------------------------------------------

class SwAssemblyTest : public ImmediateTest {
protected:
    void SetUp() override {
        ImmediateTest::SetUp();
        m_afBuffer.assign(1u << 20, 0.0f);
        GLEntry::glFeedbackBuffer(static_cast<GLsizei>(m_afBuffer.size()), k2D, m_afBuffer.data());
        GLEntry::glRenderMode(kFeedback);
    }
    SoftwareVertexPath* Path() { return Device()->GetSoftwareVertexPath(); }
    SwVertexStream& S(MUINT32 k) { return (*Path()->Streams())[k]; }
    List Read16(MUINT32 k, MUINT32 n) {
        List v;
        for (MUINT32 i = 0; i < n; ++i) {
            MUINT16 us;
            std::memcpy(&us, S(k).first + 2 * i, 2);
            v.push_back(us);
        }
        return v;
    }
    List Indices() { return Read16(kSwPrimitiveIndices, Path()->indexCount); }
    List Edges() { return Read16(kSwStageIndicesB, Path()->indexCount); }
    List Facing() { return Read16(kSwStageIndices, Path()->indexCount); }
    List Sources() {
        return Read16(kSwStageIndicesC,
                      static_cast<MUINT32>((S(kSwStageIndicesC).cursor - S(kSwStageIndicesC).first) / 2));
    }
    GLfloat StoredX(MUINT32 v) {
        GLfloat f;
        std::memcpy(&f, S(kSwPosition).first + 16 * v, 4);
        return f;
    }
    // Runs the current stage's End and leaves the batch for inspection; the
    // following glEnd flushes it.
    void EndStage() {
        Path()->primitiveStages.current->End(*Path());
        Path()->primitiveStages.Reset();
    }
    void V(GLfloat x, GLfloat y) { GLEntry::glVertex2f(x, y); }

    std::vector<GLfloat> m_afBuffer;
};

struct CullRow {
    const char* what;
    GLenum cull, front;
    bool degenerate;
    bool culled;
    MUINT32 facing;  // of the surviving triangle
};

TEST_F(SwAssemblyTest, CullingByFaceAndOrientation) {
    const CullRow rows[] = {
        {"back culling keeps a front face", kBack, kCcw, false, false, 0},
        {"front culling drops it", kFront, kCcw, false, true, 0},
        {"clockwise front: a counter-clockwise triangle is a back face", kBack, kCw, false, true, 0},
        {"front culling with clockwise front keeps the back face", kFront, kCw, false, false, 1},
        {"front and back", kFrontAndBack, kCcw, false, true, 0},
        {"zero area, GL_FRONT with GL_CW", kFront, kCw, true, true, 0},
        {"zero area, GL_BACK with GL_CCW", kBack, kCcw, true, true, 0},
        {"zero area, GL_BACK with GL_CW: a front face", kBack, kCw, true, false, 0},
    };
    GLEntry::glEnable(kCullFace);
    for (const CullRow& r : rows) {
        SCOPED_TRACE(r.what);
        GLEntry::glCullFace(r.cull);
        GLEntry::glFrontFace(r.front);
        GLEntry::glBegin(4);
        V(0, 0);
        V(r.degenerate ? 0.25f : 0.5f, r.degenerate ? 0.25f : 0.0f);
        V(r.degenerate ? 0.5f : 0.0f, 0.5f);
        if (r.culled) {
            EXPECT_EQ(Path()->indexCount, 0u);
            EXPECT_EQ(Path()->storedVertices, 0u) << "the culled triangle's vertices leave the batch";
        } else {
            EXPECT_EQ(Indices(), (List{0, 1, 2}));
            EXPECT_EQ(Facing(), (List(3, r.facing)));
            EXPECT_EQ(Path()->indexBudget, SoftwareVertexPath::kIndexBudget - 3);
        }
        GLEntry::glEnd();
    }
    GLEntry::glDisable(kCullFace);
    GLEntry::glFrontFace(kCcw);
}

TEST_F(SwAssemblyTest, UserPlanesDropWhatLiesWhollyOutsideAndWidenTheEstimate) {
    // Plane x >= 0 (enabled as plane 2, packed first).
    const GLdouble adPlane[4] = {1, 0, 0, 0};
    GLEntry::glClipPlane(0x3002, adPlane);
    GLEntry::glEnable(0x3002);
    GLEntry::glBegin(4);
    V(-0.5f, 0), V(-0.25f, 0), V(-0.5f, 0.5f);  // outside: dropped
    EXPECT_EQ(Path()->storedVertices, 0u);
    V(-0.5f, 0), V(0.5f, 0), V(0, 0.5f);  // cut by the plane: 3 + 2
    EXPECT_EQ(Path()->indexCount, 3u);
    EXPECT_EQ(Path()->indexBudget, SoftwareVertexPath::kIndexBudget - 5);
    GLEntry::glEnd();
    GLEntry::glBegin(1);  // a segment subtracts 2 + the enabled planes, cut or not
    V(0.1f, 0), V(0.2f, 0);
    EXPECT_EQ(Path()->indexBudget, SoftwareVertexPath::kIndexBudget - 3);
    GLEntry::glEnd();
    // A distance of -0 lies outside: (0, 0, 0, 0) against (-1, -1, -1, -1).
    const GLdouble adNegative[4] = {-1, -1, -1, -1};
    GLEntry::glClipPlane(0x3002, adNegative);
    GLEntry::glBegin(0);
    GLEntry::glVertex4f(0, 0, 0, 0);
    EXPECT_EQ(Path()->storedVertices, 0u);
    GLEntry::glEnd();
    GLEntry::glDisable(0x3002);
    GLEntry::glBegin(0);
    GLEntry::glVertex4f(0, 0, 0, 0);
    EXPECT_EQ(Path()->storedVertices, 1u);
    GLEntry::glEnd();
}

TEST_F(SwAssemblyTest, FivePolygonVerticesWithTheThirdTriangleCulled) {
    GLEntry::glEnable(kCullFace);  // GL_BACK, front GL_CCW
    GLEntry::glBegin(9);
    V(0, 0), V(0.5f, 0), V(0.5f, 0.5f), V(0, 0.5f);
    V(0.25f, 0.25f);  // (v0, v3, v4) is clockwise: culled
    EXPECT_EQ(Indices(), (List{0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(Edges(), (List{1, 1, 0, 0, 1, 0}));
    EXPECT_EQ(Path()->storedVertices, 5u);
    EndStage();
    EXPECT_EQ(Path()->storedVertices, 4u) << "the pending fifth vertex leaves";
    EXPECT_EQ(Edges()[5], 0u) << "no closing edge from a culled triangle";
    GLEntry::glEnd();
    // Without culling the closing edge takes the last vertex's flag.
    GLEntry::glDisable(kCullFace);
    GLEntry::glBegin(9);
    V(0, 0), V(0.5f, 0), V(0.5f, 0.5f), V(0, 0.5f);
    EndStage();
    EXPECT_EQ(Edges(), (List{1, 1, 0, 0, 1, 1}));
    GLEntry::glEnd();
}

TEST_F(SwAssemblyTest, ShortPrimitivesAndLoops) {
    GLEntry::glBegin(9);  // two polygon vertices: nothing, and both leave
    V(0, 0), V(0.5f, 0);
    EndStage();
    EXPECT_EQ(Path()->storedVertices, 0u);
    EXPECT_EQ(Path()->indexCount, 0u);
    GLEntry::glEnd();
    GLEntry::glBegin(2);  // a loop of two: the segment and its closing segment
    V(0, 0), V(0.5f, 0);
    EndStage();
    EXPECT_EQ(Indices(), (List{0, 1, 1, 0}));
    GLEntry::glEnd();
    GLEntry::glBegin(12);  // a mode past GL_POLYGON: the null stage stays
    EXPECT_EQ(Path()->primitiveStages.current, &Path()->primitiveStages.null);
    GLEntry::glEnd();
    GLEntry::glGetError();
}

// A loop whose first segments lie wholly outside a plane still closes back
// to its first vertex (GL 2.0 section 2.6.1), cut by the planes.
TEST_F(SwAssemblyTest, ALoopClosesToItsFirstVertexWhenItsFirstSegmentsAreDropped) {
    GLint aiView[4];
    GLEntry::glGetIntegerv(0x0BA2, aiView);
    const auto wx = [&](GLfloat x) { return GLfloat(aiView[0]) + (x + 1) * GLfloat(aiView[2]) / 2; };
    const auto wy = [&](GLfloat y) { return GLfloat(aiView[1]) + (y + 1) * GLfloat(aiView[3]) / 2; };
    struct Row {
        const char* what;
        std::vector<std::array<GLdouble, 4>> planes;
        std::vector<std::array<GLfloat, 2>> loop;
        std::vector<GLfloat> want;  // each segment's window x, y pairs
    };
    const Row rows[] = {
        {"x >= 0, the first segment outside",
         {{1, 0, 0, 0}},
         {{-0.5f, 0}, {-0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0}},
         {wx(0), wy(0.5f), wx(0.5f), wy(0.5f), wx(0.5f), wy(0.5f), wx(0.5f), wy(0), wx(0.5f), wy(0), wx(0), wy(0)}},
        // (-2, 0) lies beyond x >= -1, (-2, 2) beyond both, (0.5, 2) beyond
        // y <= 1: only the closing segment, y = 0.8 (x + 2), is left.
        {"x >= -1 and y <= 1, only the closing segment left",
         {{1, 0, 0, 1}, {0, -1, 0, 1}},
         {{-2, 0}, {-2, 2}, {0.5f, 2}},
         {wx(-0.75f), wy(1), wx(-1), wy(0.8f)}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        for (size_t k = 0; k < r.planes.size(); ++k) {
            GLEntry::glClipPlane(GLenum(0x3000 + k), r.planes[k].data());
            GLEntry::glEnable(GLenum(0x3000 + k));
        }
        GLEntry::glFeedbackBuffer(static_cast<GLsizei>(m_afBuffer.size()), k2D, m_afBuffer.data());
        GLEntry::glRenderMode(kFeedback);
        GLEntry::glBegin(2);
        for (const auto& v : r.loop) V(v[0], v[1]);
        GLEntry::glEnd();
        const GLint n = GLEntry::glRenderMode(0x1C00);
        // Each segment: its token, then x, y of both ends.
        std::vector<GLfloat> got;
        for (GLint k = 0; k + 4 < n; k += 5)
            got.insert(got.end(), &m_afBuffer[size_t(k) + 1], &m_afBuffer[size_t(k) + 5]);
        EXPECT_EQ(got.size(), r.want.size());
        for (size_t k = 0; k < got.size() && k < r.want.size(); ++k) EXPECT_NEAR(got[k], r.want[k], 1e-3) << k;
        for (size_t k = 0; k < r.planes.size(); ++k) GLEntry::glDisable(GLenum(0x3000 + k));
    }
    GLEntry::glFeedbackBuffer(static_cast<GLsizei>(m_afBuffer.size()), k2D, m_afBuffer.data());
    GLEntry::glRenderMode(kFeedback);
}

TEST_F(SwAssemblyTest, QuadHalvesAndCulledStripsKeepTheBatchSmall) {
    GLEntry::glEnable(kCullFace);
    GLEntry::glBegin(7);
    // T1 (a, b, c) clockwise and culled, T2 (c, d, a) counter-clockwise.
    V(0, 0), V(0, 0.5f), V(0.5f, 0.5f), V(0.5f, 0.75f);
    EXPECT_EQ(Indices(), (List{2, 3, 0}));
    EXPECT_EQ(Path()->indexBudget, SoftwareVertexPath::kIndexBudget - 4) << "one estimate per quad";
    GLEntry::glEnd();
    // A strip whose triangles are all culled keeps two idle vertices.
    GLEntry::glBegin(5);
    for (int k = 0; k < 9; ++k) V(k % 2 ? 0.0f : 0.5f, 0.05f * GLfloat(k));
    EXPECT_EQ(Path()->indexCount, 0u);
    EXPECT_EQ(Path()->storedVertices, 2u);
    EXPECT_EQ(StoredX(1), 0.5f) << "the newest vertex is last";
    GLEntry::glEnd();
    GLEntry::glDisable(kCullFace);
}

TEST_F(SwAssemblyTest, AFullStripFlushesAndCarriesTwoVertices) {
    GLEntry::glBegin(5);
    for (int k = 0; k < 1538; ++k) V(GLfloat(k % 2) * 0.5f, GLfloat(k) / 2048.0f);
    EXPECT_EQ(Path()->indexCount, 4608u) << "1536 triangles";
    EXPECT_EQ(Path()->indexBudget, 0);
    V(0.0f, 1538.0f / 2048.0f);
    EXPECT_EQ(Path()->storedVertices, 3u);
    EXPECT_EQ(Indices(), (List{0, 1, 2}));
    EXPECT_EQ(Edges(), (List{0, 1, 1}));
    EXPECT_EQ(StoredX(0), 0.0f) << "vertex 1536";
    EXPECT_EQ(StoredX(1), 0.5f) << "vertex 1537";
    GLEntry::glEnd();
    // A fan continues from its first vertex after the flush.
    GLEntry::glBegin(6);
    V(-0.5f, 0);
    for (int k = 0; k < 1537; ++k) V(0.5f, GLfloat(k) / 2048.0f);
    EXPECT_EQ(Path()->indexBudget, 0);
    V(0.5f, 1537.0f / 2048.0f);
    EXPECT_EQ(Indices(), (List{0, 1, 2}));
    EXPECT_EQ(StoredX(0), -0.5f) << "the carried first vertex";
    GLEntry::glEnd();
}

struct FlatRow {
    const char* what;
    MUINT32 mode;
    std::vector<std::array<GLfloat, 2>> vertices;
    List indices, sources;
    MUINT32 stored;  // after End
};

TEST_F(SwAssemblyTest, FlatStagesCopySharedVerticesAndNameTheProvokingOne) {
    const FlatRow rows[] = {
        {"strip of four", 5, {{0, 0}, {0.5f, 0}, {0, 0.5f}, {0.5f, 0.5f}}, {0, 1, 2, 4, 3, 5}, {2, 2, 2, 5, 5, 5}, 6},
        {"fan of four", 6, {{0, 0}, {0.5f, 0}, {0.5f, 0.5f}, {0, 0.5f}}, {0, 1, 2, 3, 4, 5}, {2, 2, 2, 5, 5, 5}, 6},
        {"lines", 1, {{0, 0}, {0.5f, 0}, {0, 0.5f}, {0.5f, 0.5f}}, {0, 1, 2, 3}, {1, 1, 3, 3}, 4},
        {"strip of lines", 3, {{0, 0}, {0.5f, 0}, {0, 0.5f}}, {0, 1, 2, 3}, {1, 1, 3, 3}, 4},
        // The closing segment ends at a fresh copy of vertex 0.
        {"loop of three", 2, {{0, 0}, {0.5f, 0}, {0, 0.5f}}, {0, 1, 2, 3, 4, 5}, {1, 1, 3, 3, 5, 5}, 6},
        {"polygon: vertex 0 throughout",
         9,
         {{0, 0}, {0.5f, 0}, {0.5f, 0.5f}, {0, 0.5f}},
         {0, 1, 2, 3, 4, 5},
         {0, 0, 0, 0, 0, 0},
         6},
        {"quad", 7, {{0, 0}, {0.5f, 0}, {0.5f, 0.5f}, {0, 0.5f}}, {0, 1, 2, 2, 3, 0}, {3, 3, 3, 3}, 4},
    };
    GLEntry::glShadeModel(kFlat);
    for (const FlatRow& r : rows) {
        SCOPED_TRACE(r.what);
        GLEntry::glBegin(r.mode);
        for (const auto& v : r.vertices) V(v[0], v[1]);
        EndStage();
        EXPECT_EQ(Indices(), r.indices);
        EXPECT_EQ(Sources(), r.sources);
        EXPECT_EQ(Path()->storedVertices, r.stored);
        GLEntry::glEnd();
    }
    // A strip whose first triangle is culled: no copies, three entries naming the fourth vertex.
    GLEntry::glEnable(kCullFace);
    GLEntry::glBegin(5);
    V(0, 0), V(0, 0.5f), V(0.5f, 0), V(-0.5f, 0);
    EXPECT_EQ(Indices(), (List{1, 0, 2}));
    EXPECT_EQ(Sources(), (List{2, 2, 2}));
    EXPECT_EQ(StoredX(0), 0.0f) << "the second vertex";
    EXPECT_EQ(StoredX(2), -0.5f);
    GLEntry::glEnd();
    GLEntry::glDisable(kCullFace);
    GLEntry::glShadeModel(0x1D01);
}

TEST_F(SwAssemblyTest, WideSmoothPointsReplacePolygonsOnlyWithBothCapabilities) {
    GLEntry::glEnable(0x0B10);  // GL_POINT_SMOOTH
    GLEntry::glPointSize(2.0f);
    GLEntry::glPolygonMode(kFrontAndBack, 0x1B00);
    for (MUINT8 ucCaps : {0, 1}) {
        Path()->smoothPointCaps[0] = Path()->smoothPointCaps[1] = ucCaps;
        GLEntry::glBegin(4);
        EXPECT_EQ(Path()->primitiveStages.current == &Path()->primitiveStages.point, ucCaps != 0);
        GLEntry::glEnd();
    }
    Path()->smoothPointCaps[1] = 0;
    GLEntry::glBegin(4);
    EXPECT_EQ(Path()->primitiveStages.current, &Path()->primitiveStages.triangle);
    GLEntry::glEnd();
    GLEntry::glShadeModel(kFlat);
    GLEntry::glBegin(0);
    EXPECT_EQ(Path()->primitiveStages.current, &Path()->primitiveStages.point) << "one point stage for both sets";
    GLEntry::glEnd();
}

}  // namespace
}  // namespace gltest
