// User clip planes in eye space: triangles cut into one or two (edge flags
// by which vertex is outside, the diagonal and the plane edges 0, the second
// triangle appended with the same facing and clipped by later planes), ends
// on a plane taken once, dropped triangles and segments replaced by the last,
// and points removed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "Common/ICD/GL/swtnl/SwUserClip.h"
#include "core/runtime/GlobalAllocator.h"

namespace {

// Keeps x <= 0.5, and y <= 0.5.
const GLVec4 kKeepLeft{-1, 0, 0, 0.5f};
const GLVec4 kKeepLow{0, -1, 0, 0.5f};

class SwUserClipTest : public ::testing::Test {
protected:
    void SetUp() override {
        GlobalAllocator::Acquire();
        ASSERT_TRUE(m_oStreams.Build());
    }
    void TearDown() override {
        m_oStreams.Destroy();
        GlobalAllocator::Release();
    }
    template <class T>
    T& At(MUINT32 uiStream, MUINT32 i) {
        return *reinterpret_cast<T*>(m_oStreams[uiStream].first + i * m_oStreams[uiStream].stride);
    }
    MUINT16 Vertex(GLfloat x, GLfloat y) {
        At<GLVec4>(kSwWorkA, m_uiVertices) = {x, y, 0, 1};
        return static_cast<MUINT16>(m_uiVertices++);
    }
    // Appends an index entry with its edge flag and facing.
    void Entry(MUINT16 v, MUINT16 usEdge = 1, MUINT16 usFacing = 0) {
        At<MUINT16>(kSwPrimitiveIndices, m_uiIndices) = v;
        At<MUINT16>(kSwStageIndicesB, m_uiIndices) = usEdge;
        At<MUINT16>(kSwStageIndices, m_uiIndices++) = usFacing;
    }
    MUINT16 Index(MUINT32 i) { return At<MUINT16>(kSwPrimitiveIndices, i); }
    MUINT16 Edge(MUINT32 i) { return At<MUINT16>(kSwStageIndicesB, i); }
    MUINT16 Facing(MUINT32 i) { return At<MUINT16>(kSwStageIndices, i); }
    GLVec4 Eye(MUINT32 v) { return At<GLVec4>(kSwWorkA, v); }
    double TriangleArea(MUINT32 p) {
        const GLVec4 a = Eye(Index(p)), b = Eye(Index(p + 1)), c = Eye(Index(p + 2));
        return std::fabs(double(b.x - a.x) * (c.y - a.y) - double(c.x - a.x) * (b.y - a.y)) / 2;
    }
    double Area(const SwStageRange& r) {
        double d = 0;
        for (MUINT32 p = r.first; p < r.first + r.count; p += 3) d += TriangleArea(p);
        for (MUINT32 p = r.appendedFirst; p < r.appendedFirst + r.appendedCount; p += 3) d += TriangleArea(p);
        return d;
    }

    SwVertexStreamSet m_oStreams;
    MUINT32 m_uiVertices = 0, m_uiIndices = 0;
};

// The triangle cases with room for the plane distances of no vertex (each
// corner measured), of fewer vertices than the batch holds, and of all.
class SwUserClipRoomTest : public SwUserClipTest, public ::testing::WithParamInterface<MUINT32> {
protected:
    GLfloat* Distances() { return GetParam() != 0 ? m_afDistances.data() : nullptr; }
    std::vector<GLfloat> m_afDistances = std::vector<GLfloat>(9216, -1.0f);
};

TEST_P(SwUserClipRoomTest, TrianglesKeepTheFlagsOfTheirEdgeParts) {
    struct Row {
        const char* what;
        GLfloat v[3][2];
        MUINT16 first[3], second[3];  // edge flags; second[0] = 99: no second triangle
        double area;
        MUINT32 made;  // vertices made
    };
    // Edge flags 11, 22, 33 on the edges from vertex 0, 1 and 2.
    const Row kRows[] = {
        {"vertex 0 outside", {{1, 0}, {0, 1}, {0, 0}}, {11, 22, 0}, {0, 33, 0}, 0.375, 2},
        {"vertex 1 outside", {{0, 0}, {1, 0}, {0, 1}}, {11, 0, 0}, {0, 22, 33}, 0.375, 2},
        {"vertex 2 outside", {{0, 1}, {0, 0}, {1, 0}}, {11, 22, 0}, {0, 0, 33}, 0.375, 2},
        {"only vertex 0 inside", {{0, 0}, {1, 0}, {1, 1}}, {11, 0, 33}, {99}, 0.5 * 0.5 * 0.5, 2},
        {"only vertex 1 inside", {{1, 1}, {0, 0}, {1, 0}}, {11, 22, 0}, {99}, 0.5 * 0.5 * 0.5, 2},
        // Starts at the last crossing, so the plane edge comes first.
        {"only vertex 2 inside", {{1, 0}, {1, 1}, {0, 0}}, {0, 22, 33}, {99}, 0.5 * 0.5 * 0.5, 2},
        // Vertex 0 lies on the plane: it is the crossing of its edge, no
        // vertex is made for it and the edge from it runs along the plane.
        {"vertex 0 on the plane", {{0.5f, 0}, {1, 0.5f}, {0, 1}}, {0, 22, 33}, {99}, -1, 1},
        {"all inside", {{0, 0}, {0.5f, 0}, {0, 0.5f}}, {11, 22, 33}, {99}, 0.125, 0},
    };
    for (const Row& r : kRows) {
        m_uiVertices = m_uiIndices = 0;
        const MUINT16 usA = Vertex(r.v[0][0], r.v[0][1]), usB = Vertex(r.v[1][0], r.v[1][1]),
                      usC = Vertex(r.v[2][0], r.v[2][1]);
        Entry(usA, 11, 7);
        Entry(usB, 22, 7);
        Entry(usC, 33, 7);
        SwStageRange oRange{0, 3, 0, 0};
        SwUserClipper oClipper(m_oStreams, m_uiVertices, m_uiIndices, 0, Distances(), GetParam());
        oClipper.ClipTriangles(kKeepLeft, oRange);
        ASSERT_EQ(oRange.count, 3u) << r.what;
        for (MUINT32 k = 0; k < 3; ++k) EXPECT_EQ(Edge(k), r.first[k]) << r.what << " flag " << k;
        const bool bSplit = r.second[0] != 99;
        EXPECT_EQ(oRange.appendedCount, bSplit ? 3u : 0u) << r.what;
        EXPECT_EQ(m_uiIndices, bSplit ? 6u : 3u) << r.what;
        if (bSplit) {
            EXPECT_EQ(oRange.appendedFirst, 3u) << r.what;
            EXPECT_EQ(Index(3), Index(0)) << r.what << ": the split shares the first corner";
            for (MUINT32 k = 0; k < 3; ++k) {
                EXPECT_EQ(Edge(3 + k), r.second[k]) << r.what << " appended flag " << k;
                EXPECT_EQ(Facing(3 + k), 7) << r.what;
            }
        }
        for (MUINT32 p = 0; p < m_uiIndices; ++p) EXPECT_LE(Eye(Index(p)).x, 0.5f) << r.what;
        if (r.area >= 0) {
            EXPECT_NEAR(Area(oRange), r.area, 1e-6) << r.what;
        }
        EXPECT_EQ(m_uiVertices, 3 + r.made) << r.what;
    }
}

TEST_P(SwUserClipRoomTest, LaterPlanesClipTheAppendedTrianglesAndDropsTakeTheLast) {
    // Three triangles: the middle one wholly outside the first plane, the
    // first split by it. With both planes, what is left of the first is the
    // square [0, 0.5]^2.
    const MUINT16 a = Vertex(0, 0), b = Vertex(1, 0), c = Vertex(0, 1);
    const MUINT16 d = Vertex(2, 0), e = Vertex(3, 0), f = Vertex(2, 1);
    const MUINT16 g = Vertex(-1, -1), h = Vertex(-0.5f, -1), i = Vertex(-1, -0.5f);
    for (MUINT16 v : {a, b, c}) Entry(v, 1, 0);
    for (MUINT16 v : {d, e, f}) Entry(v, 1, 1);
    for (MUINT16 v : {g, h, i}) Entry(v, 1, 2);
    SwStageRange oRange{0, 9, 0, 0};
    SwUserClipper oClipper(m_oStreams, m_uiVertices, m_uiIndices, 0, Distances(), GetParam());
    oClipper.ClipTriangles(kKeepLeft, oRange);
    EXPECT_EQ(oRange.count, 6u) << "the outside triangle dropped";
    EXPECT_EQ(Index(3), g) << "the last triangle took its place";
    EXPECT_EQ(Facing(3), 2);
    EXPECT_EQ(oRange.appendedCount, 3u);
    EXPECT_EQ(oRange.appendedFirst, 9u);

    oClipper.ClipTriangles(kKeepLow, oRange);
    // The small triangle (area 0.125) is inside both; the first triangle's two
    // halves are cut to the square.
    EXPECT_NEAR(Area(oRange), 0.125 + 0.25, 1e-6);
    for (MUINT32 p = oRange.appendedFirst; p < oRange.appendedFirst + oRange.appendedCount; ++p)
        EXPECT_EQ(Facing(p), 0) << "appended triangles keep the facing of theirs";
    EXPECT_EQ(m_uiIndices, oRange.appendedFirst + oRange.appendedCount);
}

TEST_P(SwUserClipRoomTest, PlanesAtOnceCutThePolygonWholeAndFanIt) {
    // Keeps x <= 0.6 and y <= 0.6 of the triangle (0, 0), (1, 0), (0, 1):
    // the pentagon (0, 0), (0.6, 0), (0.6, 0.4), (0.4, 0.6), (0, 0.6), three
    // triangles of a fan from (0, 0) where plane after plane makes four. A
    // second triangle outside the second plane only is dropped, a third
    // inside both kept as it is.
    const GLVec4 aoPlanes[2] = {{-1, 0, 0, 0.6f}, {0, -1, 0, 0.6f}};
    const MUINT16 a = Vertex(0, 0), b = Vertex(1, 0), c = Vertex(0, 1);
    const MUINT16 d = Vertex(0, 1), e = Vertex(0.5f, 1), f = Vertex(0, 2);
    const MUINT16 g = Vertex(-1, -1), h = Vertex(-0.5f, -1), i = Vertex(-1, -0.5f);
    Entry(a, 11, 4);
    Entry(b, 22, 4);
    Entry(c, 33, 4);
    for (MUINT16 v : {d, e, f}) Entry(v, 1, 1);
    for (MUINT16 v : {g, h, i}) Entry(v, 5, 2);
    SwStageRange oRange{0, 9, 0, 0};
    SwUserClipper oClipper(m_oStreams, m_uiVertices, m_uiIndices, 0, Distances(), GetParam());
    oClipper.ClipTriangles(aoPlanes, 2, oRange);
    ASSERT_EQ(oRange.count, 6u) << "the triangle outside the second plane dropped";
    EXPECT_EQ(Index(3), g) << "the last triangle took its place";
    ASSERT_EQ(oRange.appendedCount, 6u) << "two triangles of the fan appended";
    EXPECT_EQ(oRange.appendedFirst, 9u);
    EXPECT_EQ(m_uiIndices, 15u);
    EXPECT_EQ(m_uiVertices, 9u + 4u) << "one vertex per crossing";
    EXPECT_NEAR(Area(oRange), 0.5 - 2 * 0.4 * 0.4 / 2 + 0.125, 1e-6);
    // The fan's outer edges keep the flags of the edges they are parts of;
    // those along a plane and the diagonals get 0.
    const MUINT32 auiAt[3] = {0, 9, 12};
    const MUINT16 ausFlags[3][3] = {{11, 0, 0}, {0, 22, 0}, {0, 0, 33}};
    for (MUINT32 t = 0; t < 3; ++t) {
        EXPECT_EQ(Index(auiAt[t]), a) << "triangle " << t << " starts at the first corner";
        for (MUINT32 k = 0; k < 3; ++k) {
            EXPECT_EQ(Edge(auiAt[t] + k), ausFlags[t][k]) << "triangle " << t << " flag " << k;
            EXPECT_EQ(Facing(auiAt[t] + k), 4) << "triangle " << t;
            const GLVec4 p = Eye(Index(auiAt[t] + k));
            EXPECT_LE(p.x, 0.6f);
            EXPECT_LE(p.y, 0.6f);
        }
    }
    for (MUINT32 k = 0; k < 3; ++k) EXPECT_EQ(Edge(3 + k), 5) << "the inside triangle keeps its flags";
}

TEST_P(SwUserClipRoomTest, TrianglesSharingACutEdgeShareItsCrossing) {
    // The unit square as two triangles, cut at x = 0.5: the diagonal, walked
    // one way by the first triangle and the other way by the second, gets
    // one vertex, so the two halves meet without a gap.
    const MUINT16 a = Vertex(0, 0), b = Vertex(1, 0), c = Vertex(1, 1), d = Vertex(0, 1);
    for (MUINT16 v : {a, b, c}) Entry(v);
    for (MUINT16 v : {a, c, d}) Entry(v);
    SwStageRange oRange{0, 6, 0, 0};
    SwUserClipper oClipper(m_oStreams, m_uiVertices, m_uiIndices, 0, Distances(), GetParam());
    oClipper.ClipTriangles(kKeepLeft, oRange);
    EXPECT_EQ(m_uiVertices, 4u + 3u) << "crossings on the bottom, the diagonal and the top";
    EXPECT_NEAR(Area(oRange), 0.5, 1e-6);
}

TEST_F(SwUserClipTest, OnePlaneAtSixScalesKeepsThePolygonsInTheirRoom) {
    // One plane, x <= 0.3, six times at different scales: every cut after
    // the first finds the vertices made on its line, each within a
    // rounding of it and on either side, so the polygons are not quite
    // convex and some grow to the room of nine vertices. Whatever is kept
    // lies inside the plane, up to that rounding, and the fans fit.
    GLVec4 aoPlanes[6];
    const GLfloat afScale[6] = {1.0f, 3.0f, 0.7f, 11.0f, 0.13f, 5.3f};
    for (MUINT32 i = 0; i < 6; ++i) aoPlanes[i] = {-afScale[i], 0.0f, 0.0f, 0.3f * afScale[i]};
    std::mt19937 rng(3607);
    std::uniform_real_distribution<GLfloat> oCoord(-1.0f, 1.0f);
    for (MUINT32 t = 0; t < 200000; ++t) {
        m_uiVertices = m_uiIndices = 0;
        for (MUINT32 k = 0; k < 3; ++k) Entry(Vertex(oCoord(rng), oCoord(rng)));
        SwStageRange oRange{0, 3, 0, 0};
        SwUserClipper oClipper(m_oStreams, m_uiVertices, m_uiIndices, 0);
        oClipper.ClipTriangles(aoPlanes, 6, oRange);
        ASSERT_LE(oRange.appendedCount, 3 * (SwUserClipper::kMaxPolygon - 3)) << "triangle " << t;
        for (MUINT32 p = 0; p < oRange.count; ++p) EXPECT_LE(Eye(Index(p)).x, 0.3f + 1e-5f) << "triangle " << t;
        for (MUINT32 p = 0; p < oRange.appendedCount; ++p)
            EXPECT_LE(Eye(Index(oRange.appendedFirst + p)).x, 0.3f + 1e-5f) << "triangle " << t;
    }
}

TEST_F(SwUserClipTest, ASplitAtTheEndOfFullIndexStreamsKeepsBothHalves) {
    // The triangle takes the last three entries the index streams hold: its
    // second half has no room behind it until the streams grow.
    const MUINT32 uiEntries = m_oStreams[kSwPrimitiveIndices].Capacity() / m_oStreams[kSwPrimitiveIndices].stride;
    m_uiIndices = uiEntries - 3;
    const MUINT16 a = Vertex(1, 0), b = Vertex(0, 1), c = Vertex(0, 0);
    Entry(a, 11, 5);
    Entry(b, 22, 5);
    Entry(c, 33, 5);
    SwStageRange oRange{uiEntries - 3, 3, 0, 0};
    SwUserClipper oClipper(m_oStreams, m_uiVertices, m_uiIndices, 0);
    oClipper.ClipTriangles(kKeepLeft, oRange);
    ASSERT_EQ(oRange.count, 3u);
    ASSERT_EQ(oRange.appendedCount, 3u) << "the second half kept";
    EXPECT_EQ(oRange.appendedFirst, uiEntries);
    EXPECT_EQ(m_uiIndices, uiEntries + 3);
    EXPECT_NEAR(Area(oRange), 0.375, 1e-6) << "the whole part inside the plane";
    const MUINT16 ausSecond[3] = {0, 33, 0};
    for (MUINT32 k = 0; k < 3; ++k) {
        EXPECT_EQ(Edge(uiEntries + k), ausSecond[k]);
        EXPECT_EQ(Facing(uiEntries + k), 5);
    }
    for (MUINT32 uiStream : {MUINT32{kSwPrimitiveIndices}, MUINT32{kSwStageIndicesB}, MUINT32{kSwStageIndices}})
        EXPECT_GE(m_oStreams[uiStream].Capacity() / m_oStreams[uiStream].stride, uiEntries + 3) << uiStream;
}

TEST_F(SwUserClipTest, SegmentsMoveTheirOutsideEnd) {
    struct Row {
        const char* what;
        GLfloat a[2], b[2];
        bool kept;
        GLfloat ax, bx;  // the ends' x afterwards
        MUINT32 made;
    };
    const Row kRows[] = {
        {"inside", {0, 0}, {0.25f, 1}, true, 0, 0.25f, 0},
        {"second end outside", {0, 0}, {1, 1}, true, 0, 0.5f, 1},
        {"first end outside", {1, 1}, {0, 0}, true, 0.5f, 0, 1},
        {"first end on the plane", {0.5f, 0}, {1, 0}, true, 0.5f, 0.5f, 0},
        {"outside", {1, 0}, {2, 0}, false, 0, 0, 0},
    };
    for (const Row& r : kRows) {
        m_uiVertices = m_uiIndices = 0;
        Entry(Vertex(r.a[0], r.a[1]));
        Entry(Vertex(r.b[0], r.b[1]));
        // A second, inside segment behind it takes the place of a dropped one.
        Entry(Vertex(-1, 0));
        Entry(Vertex(-2, 0));
        SwStageRange oRange{0, 4, 0, 0};
        SwUserClipper oClipper(m_oStreams, m_uiVertices, m_uiIndices, 0);
        oClipper.ClipSegments(kKeepLeft, oRange);
        EXPECT_EQ(oRange.count, r.kept ? 4u : 2u) << r.what;
        EXPECT_EQ(m_uiVertices, 4 + r.made) << r.what;
        if (r.kept) {
            EXPECT_EQ(Eye(Index(0)).x, r.ax) << r.what;
            EXPECT_EQ(Eye(Index(1)).x, r.bx) << r.what;
        } else {
            EXPECT_EQ(Eye(Index(0)).x, -1) << r.what;
        }
    }
}

TEST_F(SwUserClipTest, PointsOutsideAreReplacedByTheLastEntry) {
    // x: 0, 1 (out), 0.25, 2 (out), 3 (out): the last entries move in and are tested.
    for (GLfloat x : {0.0f, 1.0f, 0.25f, 2.0f, 3.0f}) Entry(Vertex(x, 0));
    SwStageRange oRange{0, 5, 0, 0};
    SwUserClipper oClipper(m_oStreams, m_uiVertices, m_uiIndices, 0);
    oClipper.ClipPoints(kKeepLeft, oRange);
    ASSERT_EQ(oRange.count, 2u);
    EXPECT_EQ(m_uiIndices, 2u);
    EXPECT_EQ(Eye(Index(0)).x, 0.0f);
    EXPECT_EQ(Eye(Index(1)).x, 0.25f);
}

INSTANTIATE_TEST_SUITE_P(DistanceRoom, SwUserClipRoomTest, ::testing::Values(0u, 2u, 9216u));

// Kept inside tests change no bit of the result: generated strips (corners
// and planes on a quarter grid now and then, so that ends fall on planes)
// cut by six planes, then by six more (which cut the appended triangles
// too, and the vertices made by the first), are clipped with room for the
// tests of no vertex, of a few and of all, and compared whole: entries,
// ranges and the made vertices' positions.
TEST_F(SwUserClipTest, KeptInsideTestsGiveTheResultOfMeasuringEachCorner) {
    struct Outcome {
        std::vector<MUINT16> index, edge, facing;
        std::vector<GLVec4> eye;
        SwStageRange range;
    };
    constexpr MUINT32 kStrip = 40;
    MUINT32 uiMade = 0, uiAppended = 0;
    for (MUINT32 uiSeed = 1; uiSeed <= 40; ++uiSeed) {
        MUINT32 uiState = uiSeed * 2654435761u;
        auto next = [&] {
            uiState ^= uiState << 13;
            uiState ^= uiState >> 17;
            uiState ^= uiState << 5;
            return uiState;
        };
        // Within [-1, 1]; every fourth value on the quarter grid.
        auto value = [&] {
            const GLfloat f = GLfloat(next() % 20001) / 10000.0f - 1.0f;
            return next() % 4 == 0 ? std::round(f * 4) / 4 : f;
        };
        GLVec4 aoPlanes[2][SwUserClipper::kMaxPlanes];
        for (auto& oSet : aoPlanes)
            for (GLVec4& p : oSet) {
                if (next() % 3 == 0)
                    p = next() % 2 ? GLVec4{1, 0, 0, std::round(value() * 2) / 4} : GLVec4{0, -1, 0, 0.5f};
                else
                    p = {value(), value(), value(), 0.5f * value() + 0.6f};
            }
        GLVec4 aoCorners[kStrip];
        for (GLVec4& c : aoCorners) c = {value(), value(), value(), 1};

        auto run = [&](std::vector<GLfloat>* pafRoom) {
            m_uiVertices = m_uiIndices = 0;
            for (const GLVec4& c : aoCorners) At<GLVec4>(kSwWorkA, m_uiVertices++) = c;
            for (MUINT32 t = 0; t + 2 < kStrip; ++t)
                for (MUINT32 k = 0; k < 3; ++k)
                    Entry(static_cast<MUINT16>(t + k), static_cast<MUINT16>(t * 3 + k + 1), static_cast<MUINT16>(t));
            SwStageRange r{0, m_uiIndices, 0, 0};
            GLfloat* pf = pafRoom != nullptr ? pafRoom->data() : nullptr;
            const MUINT32 uiRoom = pafRoom != nullptr ? static_cast<MUINT32>(pafRoom->size()) : 0;
            for (const auto& oSet : aoPlanes) {
                SwUserClipper oClipper(m_oStreams, m_uiVertices, m_uiIndices, 0, pf, uiRoom);
                oClipper.ClipTriangles(oSet, SwUserClipper::kMaxPlanes, r);
            }
            Outcome o{{}, {}, {}, {}, r};
            for (MUINT32 i = 0; i < m_uiIndices; ++i) {
                o.index.push_back(Index(i));
                o.edge.push_back(Edge(i));
                o.facing.push_back(Facing(i));
            }
            for (MUINT32 v = 0; v < m_uiVertices; ++v) o.eye.push_back(Eye(v));
            return o;
        };
        const Outcome oMeasured = run(nullptr);
        uiMade += static_cast<MUINT32>(oMeasured.eye.size()) - kStrip;
        uiAppended += oMeasured.range.appendedCount;
        // Room for 10 vertices, and for every vertex of a full batch.
        for (MUINT32 uiRoom : {10u, 9216u}) {
            std::vector<GLfloat> afRoom(uiRoom, -1.0f);
            const Outcome o = run(&afRoom);
            SCOPED_TRACE(testing::Message() << "seed " << uiSeed << ", room " << uiRoom);
            EXPECT_EQ(o.range.count, oMeasured.range.count);
            EXPECT_EQ(o.range.appendedFirst, oMeasured.range.appendedFirst);
            EXPECT_EQ(o.range.appendedCount, oMeasured.range.appendedCount);
            EXPECT_EQ(o.index, oMeasured.index);
            EXPECT_EQ(o.edge, oMeasured.edge);
            EXPECT_EQ(o.facing, oMeasured.facing);
            ASSERT_EQ(o.eye.size(), oMeasured.eye.size());
            EXPECT_EQ(std::memcmp(o.eye.data(), oMeasured.eye.data(), o.eye.size() * sizeof(GLVec4)), 0);
        }
    }
    EXPECT_GT(uiMade, 200u) << "the planes cut the strips";
    EXPECT_GT(uiAppended, 100u) << "fans were appended";
}

}  // namespace
