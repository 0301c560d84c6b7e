// Separate triangles, quads and polygons with edge flags, given vertex by
// vertex, as the segments and points polygon modes GL_LINE and GL_POINT
// draw of them (GL 2.0 2.6.2, 3.5.4): a segment for each edge whose first
// vertex is flagged TRUE, a point for each vertex flagged TRUE, nothing of
// a primitive left incomplete. Each vertex carries its number.
#include <gtest/gtest.h>

#include <vector>

#include "Common/ICD/GL/Vertex/PolygonEdgeExpander.h"

namespace {

struct ExpandCase {
    const char* name;
    GLenum mode;
    bool points;
    std::vector<int> flags;  // one per vertex
    std::vector<MUINT32> want;
};

void Collect(void* pv, const MUINT8* pucVertex) {
    MUINT32 id;
    memcpy(&id, pucVertex, sizeof id);
    static_cast<std::vector<MUINT32>*>(pv)->push_back(id);
}

const ExpandCase kCases[] = {
    {"triangles as lines, the last one incomplete",
     glenum::TRIANGLES,
     false,
     {1, 0, 1, 1, 1, 1, 0},
     {0, 1, 2, 0, 3, 4, 4, 5, 5, 3}},
    {"triangles as points", glenum::TRIANGLES, true, {1, 0, 1, 1, 1, 1, 0}, {0, 2, 3, 4, 5}},
    {"quads as lines, the second one incomplete", glenum::QUADS, false, {0, 1, 1, 0, 1, 1, 1}, {1, 2, 2, 3}},
    {"quads as points", glenum::QUADS, true, {0, 1, 1, 0}, {1, 2}},
    {"polygon as lines, the closing edge last", glenum::POLYGON, false, {0, 1, 0, 1, 1}, {1, 2, 3, 4, 4, 0}},
    {"polygon as lines, its closing edge flagged off", glenum::POLYGON, false, {1, 1, 1, 0}, {0, 1, 1, 2, 2, 3}},
    {"polygon as points", glenum::POLYGON, true, {0, 1, 0, 1, 1}, {1, 3, 4}},
    {"triangle of a polygon as points", glenum::POLYGON, true, {1, 1, 1}, {0, 1, 2}},
    {"polygon of two vertices as lines", glenum::POLYGON, false, {1, 1}, {}},
    {"polygon of two vertices as points", glenum::POLYGON, true, {1, 1}, {}},
};

TEST(PolygonEdgeExpander, FlaggedEdgesAndVerticesOfEachCompletePrimitive) {
    PolygonEdgeExpander x;
    for (const ExpandCase& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<MUINT32> got;
        ASSERT_TRUE(x.Begin(c.mode, c.points, 4, &Collect, &got));
        for (size_t i = 0; i < c.flags.size(); ++i) {
            const MUINT32 id = MUINT32(i);
            memcpy(x.Next(c.flags[i] != 0), &id, sizeof id);
        }
        x.End();
        EXPECT_FALSE(x.Active());
        EXPECT_EQ(got, c.want);
    }
}

// Modes whose vertices' edge flags GL does not read, and vertices larger
// than a slot, start nothing.
TEST(PolygonEdgeExpander, RefusesOtherModesAndLargerVertices) {
    PolygonEdgeExpander x;
    std::vector<MUINT32> got;
    for (GLenum mode : {glenum::POINTS, glenum::LINES, GLenum(0x0005), glenum::TRIANGLE_FAN, glenum::QUAD_STRIP}) {
        EXPECT_FALSE(x.Begin(mode, false, 4, &Collect, &got)) << mode;
        EXPECT_FALSE(x.Active());
    }
    EXPECT_FALSE(x.Begin(glenum::POLYGON, false, PolygonEdgeExpander::kMaxVertexBytes + 4, &Collect, &got));
    EXPECT_TRUE(x.Begin(glenum::POLYGON, false, PolygonEdgeExpander::kMaxVertexBytes, &Collect, &got));
}

}  // namespace
