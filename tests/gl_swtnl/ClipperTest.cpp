// Frustum clipping on a batch's streams: polygons cut at a plane with the
// corner count and covered area of the geometry, ends on a plane taken once,
// the guard band, the attributes of the vertices made, segments, and streams
// without room.
#include <gtest/gtest.h>

#include <cmath>

#include "Common/ICD/GL/swtnl/SwClipper.h"
#include "core/runtime/GlobalAllocator.h"

namespace {

class SwClipperTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The allocator is acquired before the streams are built and released after they are
        // destroyed.
        GlobalAllocator::Acquire();
        ASSERT_TRUE(m_oStreams.Build());
    }
    void TearDown() override {
        m_oStreams.Destroy();
        GlobalAllocator::Release();
    }
    // Stores a vertex at the next number with its code for the clip scale.
    MUINT16 Add(const GLVec4& c, const GLVec3& scale = {1, 1, 1}) {
        // The number serves as the vertex's index in each stream. Tests rely on it: the first Add
        // after a reset gives 0, and the first vertex the clipper makes takes the number after the
        // last one added.
        const MUINT32 v = m_uiVertices++;
        *Element<GLVec4>(kSwWorkB, v) = c;
        *Element<SwClipCode>(kSwWorkIndices, v) = SwComputeClipCode(c, scale);
        return static_cast<MUINT16>(v);
    }
    template <class T>
    T* Element(MUINT32 uiStream, MUINT32 v) {
        // Offsets are in bytes, so the stride is applied before the cast. Writing through this
        // pointer does not move the stream's cursor.
        return reinterpret_cast<T*>(m_oStreams[uiStream].first + v * m_oStreams[uiStream].stride);
    }
    GLVec4 ClipOf(MUINT32 v) { return *Element<GLVec4>(kSwWorkB, v); }
    // Area of the polygon's projection on x, y after the division by w.
    double Area(const MUINT16* pus, MUINT32 n) {
        // The cross products of neighbouring corners sum to twice the signed area, and the modulo
        // joins the last corner to the first. The absolute value below makes the winding
        // irrelevant.
        double d = 0;
        for (MUINT32 i = 0; i < n; ++i) {
            const GLVec4 a = ClipOf(pus[i]), b = ClipOf(pus[(i + 1) % n]);
            d += double(a.x / a.w) * (b.y / b.w) - double(b.x / b.w) * (a.y / a.w);
        }
        return std::fabs(d) / 2;
    }

    SwVertexStreamSet m_oStreams;
    // The clipper works on this same count and raises it for each vertex it makes, which is how
    // the tests see how many were made.
    MUINT32 m_uiVertices = 0;
};

TEST_F(SwClipperTest, PolygonsAreCutAtTheViewVolume) {
    struct Row {
        const char* what;
        GLVec4 v[3];
        GLVec3 scale;
        // Corners of the resulting polygon, and vertices added to the streams to get there. With
        // one corner cut off, two corners stay and two crossings are made: 4 and 2.
        MUINT32 corners, made;
        // A negative value means that the area is not checked.
        double area;
    };
    // A right triangle of legs 1.3 and 0.6 whose corner at x = 1.5 pokes
    // 0.5 past x = 1: the cut-off corner has legs 0.5 and 0.5 * 0.6 / 1.3.
    const double dWhole = 0.5 * 1.3 * 0.6, dCorner = 0.5 * 0.5 * (0.5 * 0.6 / 1.3);
    // kGuard lets x and y reach twice w before a vertex counts as outside, while z keeps its limit
    // at w.
    const GLVec3 kOne{1, 1, 1}, kGuard{2, 2, 1};
    // The quadrilateral's area is 0.39 less about 0.0577, so about 0.3323. In the near-plane row
    // the edge from z = 0 to -0.5 ends at its first corner, and only the edge from -0.5 to 0.5
    // needs a new vertex: 3 corners, 1 made.
    const Row kRows[] = {
        {"inside", {{0.2f, 0.2f, 0.5f, 1}, {0.8f, 0.2f, 0.5f, 1}, {0.2f, 0.8f, 0.5f, 1}}, kOne, 3, 0, 0.18},
        {"one corner past the right plane: a quadrilateral",
         {{0.2f, 0.2f, 0.5f, 1}, {1.5f, 0.2f, 0.5f, 1}, {0.2f, 0.8f, 0.5f, 1}},
         kOne,
         4,
         2,
         dWhole - dCorner},
        {"the same inside the guard band",
         {{0.2f, 0.2f, 0.5f, 1}, {1.5f, 0.2f, 0.5f, 1}, {0.2f, 0.8f, 0.5f, 1}},
         kGuard,
         3,
         0,
         dWhole},
        // Two corners cut by one plane leave a triangle similar to the whole, scaled by 0.8 / 1.3.
        {"two corners past the right plane",
         {{0.2f, 0.2f, 0.5f, 1}, {1.5f, 0.2f, 0.5f, 1}, {1.5f, 0.8f, 0.5f, 1}},
         kOne,
         3,
         2,
         0.5 * 0.8 * (0.6 * 0.8 / 1.3)},
        // The corner on the near plane is reused: one vertex made, not two.
        {"a corner on the near plane, one behind",
         {{0.5f, 0.5f, 0.0f, 1}, {0.5f, 0.5f, -0.5f, 1}, {0.25f, 0.75f, 0.5f, 1}},
         kOne,
         3,
         1,
         -1},
        {"a corner on the right plane, one beyond",
         {{1.0f, 0.5f, 0.5f, 1}, {1.5f, 0.5f, 0.5f, 1}, {0.5f, 0.0f, 0.5f, 1}},
         kOne,
         3,
         1,
         -1},
    };
    for (const Row& r : kRows) {
        m_uiVertices = 0;
        // The polygon is clipped in place and may grow, so the array has room for the largest
        // result and not just for the three corners.
        MUINT16 aus[SwClipper::kMaxPolygon];
        // The codes must be computed with the same scale the clipper gets below, or the two would
        // disagree about which vertices are outside.
        for (int i = 0; i < 3; ++i) aus[i] = Add(r.v[i], r.scale);
        SwClipper oClipper(m_oStreams, m_uiVertices, 0, r.scale);
        // Starts true, so the check below also proves that the call clears it.
        bool bFull = true;
        const MUINT32 n = oClipper.ClipPolygon(aus, 3, &bFull);
        EXPECT_FALSE(bFull) << r.what;
        EXPECT_EQ(n, r.corners) << r.what;
        EXPECT_EQ(m_uiVertices, 3 + r.made) << r.what;
        for (MUINT32 i = 0; i < n; ++i) {
            // A corner listed twice would be an edge of no length, the likely slip when a corner
            // lies exactly on a plane.
            for (MUINT32 j = i + 1; j < n; ++j) EXPECT_NE(aus[i], aus[j]) << r.what << ": a corner twice";
            const GLVec4 c = ClipOf(aus[i]);
            // The small tolerances allow for rounding in the interpolated crossings.
            EXPECT_TRUE(c.x >= 0 && c.x <= c.w * r.scale.x + 1e-6f && c.z >= -1e-7f && c.z <= c.w) << r.what;
        }
        if (r.area >= 0) {
            EXPECT_NEAR(Area(aus, n), r.area, 1e-6) << r.what;
        }
    }
}

TEST_F(SwClipperTest, AVertexMadeCarriesEveryPresentAttribute) {
    // Secondary colours carried (code 5), unit 0 with two components, unit 1 absent.
    const MUINT32 uiFormat = (5u << 8) | (2u << 16);
    // Only b is outside, beyond x = w. The crossing is at t = (1 - 0.5) / (1.5 - 0.5) = 0.5, so
    // each carried attribute must be the mean of its two ends.
    const MUINT16 a = Add({0.5f, 0.5f, 0.5f, 1}), b = Add({1.5f, 0.5f, 0.5f, 1});
    auto set = [&](MUINT32 uiStream, MUINT32 v, GLVec4 x) { *Element<GLVec4>(uiStream, v) = x; };
    for (MUINT32 s : {MUINT32{kSwFrontColor}, MUINT32{kSwBackColor}, MUINT32{kSwFrontSecondaryColor},
                      MUINT32{kSwBackSecondaryColor}}) {
        set(s, a, {0, 0.2f, 1, 1});
        set(s, b, {1, 0.4f, 0, 0});
    }
    set(kSwTexCoordOut0, a, {0, 10, 7, 7});
    set(kSwTexCoordOut0, b, {1, 20, 9, 9});
    set(kSwTexCoordOut0 + 1, a, {5, 5, 5, 5});
    set(kSwTexCoordOut0 + 1, b, {6, 6, 6, 6});
    // Written to the slot of vertex 2, the next one to be made, so a component the clipper does
    // not carry still reads -7 afterwards.
    const GLVec4 oSentinel{-7, -7, -7, -7};
    for (MUINT32 s : {MUINT32{kSwTexCoordOut0}, MUINT32{kSwTexCoordOut0 + 1}}) set(s, 2, oSentinel);

    SwClipper oClipper(m_oStreams, m_uiVertices, uiFormat, {1, 1, 1});
    // ClipSegment replaces the numbers it is given, so it works on copies, and a and b stay for
    // comparison.
    MUINT16 usA = a, usB = b;
    ASSERT_TRUE(oClipper.ClipSegment(usA, usB));
    EXPECT_EQ(usA, a) << "the inside end stays first";
    ASSERT_EQ(usB, 2u);
    // x = 1 halfway: t = 0.5.
    const GLVec4 c = ClipOf(2);
    EXPECT_TRUE(c.x == 1 && c.y == 0.5f && c.w == 1);
    // x equals w at the crossing, and a high plane counts as crossed only when the coordinate
    // exceeds it.
    EXPECT_EQ(oClipper.CodeOf(2), 0) << "the made vertex lies on the plane, inside";
    for (MUINT32 s : {MUINT32{kSwFrontColor}, MUINT32{kSwBackColor}, MUINT32{kSwFrontSecondaryColor},
                      MUINT32{kSwBackSecondaryColor}}) {
        // Only y needs a tolerance: 0.2 and 0.4 are not exact in binary, while the means of 0 and
        // 1 are.
        const GLVec4 col = *Element<GLVec4>(s, 2);
        EXPECT_TRUE(col.x == 0.5f && std::fabs(col.y - 0.3f) < 1e-7f && col.z == 0.5f && col.w == 0.5f) << s;
    }
    const GLVec4 t0 = *Element<GLVec4>(kSwTexCoordOut0, 2);
    // The means are 0.5 and 15. Components z and w keep the sentinel, where interpolation would
    // have given 8.
    EXPECT_TRUE(t0.x == 0.5f && t0.y == 15 && t0.z == -7 && t0.w == -7) << "two components of unit 0";
    // Interpolating this unit would have given 5.5.
    const GLVec4 t1 = *Element<GLVec4>(kSwTexCoordOut0 + 1, 2);
    EXPECT_TRUE(t1.x == -7 && t1.w == -7) << "unit 1 is absent";
}

TEST_F(SwClipperTest, SegmentsKeepTheirOrderAndClipAtW) {
    struct Row {
        const char* what;
        GLVec4 a, b;
        GLVec3 scale;
        bool kept;
        int made;      // vertices made
        GLfloat x, z;  // the moved end's clip x and z when one was made
    };
    const GLVec3 kOne{1, 1, 1}, kGuard{2, 2, 1};
    // The guard band decides whether to cut, not where. An end at x = 1.5 is within 2 * w and
    // stays, but one at 2.5 is beyond it and is cut at x = 1: t = (1 - 0.5) / (2.5 - 0.5) = 0.25,
    // with z still 0.5.
    const Row kRows[] = {
        {"inside", {0.2f, 0.5f, 0.5f, 1}, {0.8f, 0.5f, 0.5f, 1}, kOne, true, 0, 0, 0},
        {"outside on one side", {1.2f, 0.5f, 0.5f, 1}, {1.8f, 0.5f, 0.5f, 1}, kOne, false, 0, 0, 0},
        {"crossing near", {0.5f, 0.5f, 0.5f, 1}, {0.5f, 0.5f, -0.5f, 1}, kOne, true, 1, 0.5f, 0},
        {"within the guard band", {0.5f, 0.5f, 0.5f, 1}, {1.5f, 0.5f, 0.5f, 1}, kGuard, true, 0, 0, 0},
        // Past the guard band, a segment is clipped at x = w itself.
        {"past the guard band", {0.5f, 0.5f, 0.5f, 1}, {2.5f, 0.5f, 0.5f, 1}, kGuard, true, 1, 1, 0.5f},
        {"first end on the near plane", {0.5f, 0.5f, 0, 1}, {0.5f, 0.5f, -0.5f, 1}, kOne, true, 0, 0, 0},
    };
    for (const Row& r : kRows) {
        m_uiVertices = 0;
        MUINT16 a = Add(r.a, r.scale), b = Add(r.b, r.scale);
        SwClipper oClipper(m_oStreams, m_uiVertices, 0, r.scale);
        EXPECT_EQ(oClipper.ClipSegment(a, b), r.kept) << r.what;
        // A rejected segment has no ends left to check.
        if (!r.kept) continue;
        EXPECT_EQ(m_uiVertices, 2u + r.made) << r.what;
        // The first end is inside or on a plane in each kept row, so it must keep its number and
        // its place.
        EXPECT_EQ(a, 0) << r.what;
        if (r.made) {
            EXPECT_EQ(b, 2) << r.what;
            EXPECT_NEAR(ClipOf(b).x, r.x, 1e-6f) << r.what;
            EXPECT_NEAR(ClipOf(b).z, r.z, 1e-6f) << r.what;
        } else if (r.a.z == 0 && r.b.z < 0) {
            // The segment is kept although both ends are now the same vertex.
            EXPECT_EQ(b, 0) << r.what << ": the outside end becomes the end on the plane";
        } else {
            EXPECT_EQ(b, 1) << r.what;
        }
    }
}

TEST_F(SwClipperTest, StreamsWithoutRoomDropThePrimitive) {
    // The batch fills the streams: a crossing has nowhere to go.
    const MUINT32 uiCapacity = (m_oStreams[kSwWorkB].limit - m_oStreams[kSwWorkB].first) / 16;
    // Starting three short of the capacity lets the three Adds fill the streams exactly, so the
    // first crossing finds no room.
    m_uiVertices = uiCapacity - 3;
    MUINT16 aus[SwClipper::kMaxPolygon] = {Add({0.2f, 0.2f, 0.5f, 1}), Add({1.5f, 0.2f, 0.5f, 1}),
                                           Add({0.2f, 0.8f, 0.5f, 1})};
    ASSERT_EQ(m_uiVertices, uiCapacity);
    SwClipper oClipper(m_oStreams, m_uiVertices, 0, {1, 1, 1});
    // Starts false, the reverse of the polygon test, so the call has to set it.
    bool bFull = false;
    EXPECT_EQ(oClipper.ClipPolygon(aus, 3, &bFull), 0u);
    // A return of 0 alone could also mean that the polygon lies wholly outside. The flag tells the
    // two apart.
    EXPECT_TRUE(bFull);
    EXPECT_EQ(m_uiVertices, uiCapacity) << "nothing written";
    MUINT16 a = aus[0], b = aus[1];
    EXPECT_FALSE(oClipper.ClipSegment(a, b));
    EXPECT_EQ(oClipper.Interpolate(a, b, 0.5f), SwClipper::kNoVertex);
}

}  // namespace

namespace {

TEST_F(SwClipperTest, TheBatchIsTransformedInPlaceAndMappedToTheWindow) {
    // Eye positions through glOrtho(0, 4, 0, 2, -1, 1) and the bias into [0, w].
    GLMatrix4 oOrtho;
    // The matrix is stored by columns, with the translation in elements 12 to 14. It gives x / 2 -
    // 1, y - 1 and -z.
    oOrtho.Fill(0.0f);
    oOrtho[0] = 0.5f;
    oOrtho[5] = 1.0f;
    oOrtho[10] = -1.0f;
    oOrtho[12] = -1.0f;
    oOrtho[13] = -1.0f;
    oOrtho[15] = 1.0f;
    // The third point shows the steps: x = 5 projects to 1.5, and the bias makes it (1.5 + 1) / 2
    // = 1.25, past w = 1. The second lands exactly on all three high planes and so keeps code 0.
    const GLVec4 kEye[3] = {{0, 0, 0, 1}, {4, 2, -1, 1}, {5, 1, 0, 1}};
    for (MUINT32 v = 0; v < 3; ++v) *Element<GLVec4>(kSwWorkA, v) = kEye[v];
    // Three positions of 16 bytes each. Element does not move the cursor, so the test sets it as
    // if the batch had been written in the normal way.
    m_oStreams[kSwWorkA].cursor = m_oStreams[kSwWorkA].first + 3 * 16;
    ASSERT_EQ(m_oStreams[kSwWorkB].base, m_oStreams[kSwWorkA].base) << "clip positions overwrite eye positions";
    ASSERT_TRUE(SwTransformToClip(m_oStreams, 3, SwBiasedClipMatrix(oOrtho), {1, 1, 1}));
    EXPECT_EQ(m_oStreams[kSwWorkB].cursor, m_oStreams[kSwWorkB].base + 48);
    const GLVec4 kClip[3] = {{0, 0, 0.5f, 1}, {1, 1, 1, 1}, {1.25f, 0.5f, 0.5f, 1}};
    const SwClipCode kCodes[3] = {0, 0, kSwClipRight};
    for (MUINT32 v = 0; v < 3; ++v) {
        const GLVec4 c = ClipOf(v);
        EXPECT_TRUE(c.x == kClip[v].x && c.y == kClip[v].y && c.z == kClip[v].z && c.w == kClip[v].w) << v;
        EXPECT_EQ(*Element<SwClipCode>(kSwWorkIndices, v), kCodes[v]) << v;
    }
    // glViewport(0, 0, 640, 480): y from the top.
    ASSERT_TRUE(SwWindowTransform(m_oStreams, 0, 3, SwViewportMap::FromViewport(0, 0, 640, 480, 0, 1)));
    // Vertex 1 is at the top right of clip space, hence x = 640 and y = 0. Vertex 0 has clip y =
    // 0, the bottom edge, which is 480 down from the top.
    const GLVec4 w1 = *Element<GLVec4>(kSwWindowPosition, 1);
    EXPECT_TRUE(w1.x == 640 && w1.y == 0 && w1.z == 1 && w1.w == 1);
    const GLVec4 w0 = *Element<GLVec4>(kSwWindowPosition, 0);
    EXPECT_TRUE(w0.x == 0 && w0.y == 480 && w0.z == 0.5f);
    // More vertices than the streams hold: refused.
    EXPECT_FALSE(SwTransformToClip(m_oStreams, 9217, oOrtho, {1, 1, 1}));
    // The first vertex counts towards the limit as well: 9215 + 2 reaches the same 9217 that was
    // refused above.
    EXPECT_FALSE(SwWindowTransform(m_oStreams, 9215, 2, SwViewportMap::FromViewport(0, 0, 1, 1, 0, 1)));
}

}  // namespace
