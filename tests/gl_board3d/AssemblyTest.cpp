// The board's primitive assembly: draw packets into points, lines and
// triangles by the primitive class, with GL's vertex order of each
// primitive type (GL 2.0 section 2.6.1) and the packets the driver writes
// for batches, fans and line loops.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "testbed/board/Sim3dAssembly.h"

namespace boardassembly {
namespace {

using Asm = tb::Sim3dAssembly;
using Kind = Asm::Kind;
using P = Asm::Primitive;

constexpr std::uint32_t kRange = 0x23000001, kList = 0x22000003, kIndex16 = 0x26000001, kIndex32 = 0x27000001;
constexpr std::uint32_t kAll = 0x7FFFFFFF;

P Pt(std::uint32_t a) { return P{Kind::Point, 1, {a, 0, 0}, a}; }
P Ln(std::uint32_t a, std::uint32_t b) { return P{Kind::Line, 2, {a, b, 0}, b}; }
P Tri(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t provoking) {
    return P{Kind::Triangle, 3, {a, b, c}, provoking};
}

std::string Show(const std::vector<P>& v) {
    std::string s;
    for (const P& p : v) {
        s += "(";
        for (std::uint32_t i = 0; i < p.count; ++i) s += (i ? " " : "") + std::to_string(p.v[i]);
        s += " /" + std::to_string(p.provoking) + ") ";
    }
    return s;
}

struct Case {
    const char* name;
    std::uint32_t cls;
    std::uint32_t count;  // one range packet {0, count}
    std::vector<P> want;
};

// One range of vertices 0 .. count - 1 of each class: GL's primitives of
// the type, in order, with the provoking vertex of GL's flat-shading table.
TEST(BoardAssembly, EachClassMakesGlsPrimitivesFromARange) {
    const Case cases[] = {
        {"points", 0, 3, {Pt(0), Pt(1), Pt(2)}},
        {"line list, the odd vertex dropped", 1, 5, {Ln(0, 1), Ln(2, 3)}},
        {"line strip", 2, 4, {Ln(0, 1), Ln(1, 2), Ln(2, 3)}},
        {"triangle list, the incomplete triangle dropped", 3, 8, {Tri(0, 1, 2, 2), Tri(3, 4, 5, 5)}},
        {"triangle strip, every triangle wound as the first",
         4,
         5,
         {Tri(0, 1, 2, 2), Tri(2, 1, 3, 3), Tri(2, 3, 4, 4)}},
        {"triangle fan", 5, 5, {Tri(0, 1, 2, 2), Tri(0, 2, 3, 3), Tri(0, 3, 4, 4)}},
        {"quads, the last vertex provoking",
         6,
         9,
         {Tri(0, 1, 3, 3), Tri(1, 2, 3, 3), Tri(4, 5, 7, 7), Tri(5, 6, 7, 7)}},
        {"quad strip", 7, 6, {Tri(0, 1, 3, 3), Tri(2, 0, 3, 3), Tri(2, 3, 5, 5), Tri(4, 2, 5, 5)}},
        {"polygon, the first vertex provoking", 13, 5, {Tri(0, 1, 2, 0), Tri(0, 2, 3, 0), Tri(0, 3, 4, 0)}},
    };
    for (const Case& c : cases) {
        Asm a;
        std::vector<P> got;
        ASSERT_TRUE(a.Packet(c.cls, kRange, {0, c.count}, 0, kAll, nullptr, &got)) << c.name << ": " << a.Error();
        EXPECT_EQ(got, c.want) << c.name << ": " << Show(got);
    }
}

// A list packet starts a fan at its first vertex number, the centre, and
// the range packet right after it continues the fan (how the driver goes on
// with a fan in a new batch); a strip's second batch re-sends its two
// overlap vertices in a range of its own, which starts a new strip.
TEST(BoardAssembly, ListPacketsContinueAcrossPacketsAndRangesStartAnew) {
    {
        Asm a;
        std::vector<P> got;
        ASSERT_TRUE(a.Packet(5, kList, {0, 0, 1, 2}, 0, kAll, nullptr, &got));
        ASSERT_TRUE(a.Packet(5, kRange, {3, 5}, 0, kAll, nullptr, &got));
        // (0 0 1) has no area and covers nothing.
        EXPECT_EQ(got, (std::vector<P>{Tri(0, 0, 1, 1), Tri(0, 1, 2, 2), Tri(0, 2, 3, 3), Tri(0, 3, 4, 4)}))
            << Show(got);
    }
    {
        // A line loop's last batch: the range of whole groups of four, then
        // the last vertices padded with vertex 0, which closes the loop.
        Asm a;
        std::vector<P> got;
        ASSERT_TRUE(a.Packet(2, kRange, {0, 4}, 0, kAll, nullptr, &got));
        ASSERT_TRUE(a.Packet(2, kList, {4, 5, 0, 0}, 0, kAll, nullptr, &got));
        EXPECT_EQ(got, (std::vector<P>{Ln(0, 1), Ln(1, 2), Ln(2, 3), Ln(3, 4), Ln(4, 5), Ln(5, 0), Ln(0, 0)}))
            << Show(got);
    }
    {
        // A strip in two batches: the second re-sends vertices 2 and 3.
        Asm a;
        std::vector<P> got;
        ASSERT_TRUE(a.Packet(4, kRange, {0, 4}, 0, kAll, nullptr, &got));
        ASSERT_TRUE(a.Packet(4, kRange, {2, 5}, 0, kAll, nullptr, &got));
        EXPECT_EQ(got, (std::vector<P>{Tri(0, 1, 2, 2), Tri(2, 1, 3, 3), Tri(2, 3, 4, 4)})) << Show(got);
    }
    {
        // A register write between a list and a range: the range starts anew.
        Asm a;
        std::vector<P> got;
        ASSERT_TRUE(a.Packet(3, kList, {0, 1, 2, 3}, 0, kAll, nullptr, &got));
        a.Break();
        ASSERT_TRUE(a.Packet(3, kRange, {4, 7}, 0, kAll, nullptr, &got));
        EXPECT_EQ(got, (std::vector<P>{Tri(0, 1, 2, 2), Tri(4, 5, 6, 6)})) << Show(got);
    }
}

// Polygons drawn as lines and points: over the triangles of one range, the
// edges and vertices each flags are GL's polygons' boundary edges (GL 2.0
// 2.6.1: a quad's four sides, a quad strip's quads (2i, 2i + 1, 2i + 3,
// 2i + 2), a polygon's rim) and their vertices, each once, and nothing of a
// diagonal; a triangle of a list, strip or fan is a polygon of its own.
TEST(BoardAssembly, TrianglesFlagTheirGlPolygonsEdgesAndVerticesOnce) {
    using Edge = std::pair<std::uint32_t, std::uint32_t>;
    const auto edge = [](std::uint32_t a, std::uint32_t b) { return a < b ? Edge{a, b} : Edge{b, a}; };
    struct Shape {
        const char* name;
        std::uint32_t cls, count;
        std::vector<std::vector<std::uint32_t>> polygons;  // GL's polygons, each its vertices in order
    };
    const Shape shapes[] = {
        {"triangle list", 3, 6, {{0, 1, 2}, {3, 4, 5}}},
        {"triangle strip", 4, 5, {{0, 1, 2}, {2, 1, 3}, {2, 3, 4}}},
        {"triangle fan", 5, 5, {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}}},
        {"quads", 6, 8, {{0, 1, 2, 3}, {4, 5, 6, 7}}},
        {"quad strip", 7, 8, {{0, 1, 3, 2}, {2, 3, 5, 4}, {4, 5, 7, 6}}},
        {"polygon of six", 13, 6, {{0, 1, 2, 3, 4, 5}}},
        {"polygon of three", 13, 3, {{0, 1, 2}}},
    };
    for (const Shape& sh : shapes) {
        Asm a;
        std::vector<P> got;
        ASSERT_TRUE(a.Packet(sh.cls, kRange, {0, sh.count}, 0, kAll, nullptr, &got)) << sh.name;
        std::multiset<Edge> edges, wantEdges;
        std::multiset<std::uint32_t> corners, wantCorners;
        for (const P& t : got) {
            EXPECT_FALSE(t.continued) << sh.name;
            for (std::uint32_t i = 0; i < 3; ++i) {
                if ((t.edges >> i) & 1) edges.insert(edge(t.v[i], t.v[(i + 1) % 3]));
                if ((t.corners >> i) & 1) corners.insert(t.v[i]);
            }
        }
        for (const auto& poly : sh.polygons)
            for (std::size_t i = 0; i < poly.size(); ++i) {
                wantEdges.insert(edge(poly[i], poly[(i + 1) % poly.size()]));
                wantCorners.insert(poly[i]);
            }
        EXPECT_EQ(edges, wantEdges) << sh.name << ": " << Show(got);
        EXPECT_EQ(corners, wantCorners) << sh.name << ": " << Show(got);
    }
    // A polygon continued by a range packet into the same list hands its
    // closing edge on; continued into a new list (the packet before it was
    // drawn with its closing edge), its triangles say so.
    Asm a;
    std::vector<P> got;
    ASSERT_TRUE(a.Packet(13, kList, {0, 1, 2, 3}, 0, kAll, nullptr, &got));
    ASSERT_TRUE(a.Packet(13, kRange, {4, 6}, 0, kAll, nullptr, &got));
    ASSERT_EQ(got.size(), 4u) << Show(got);
    EXPECT_EQ(got[1].edges & 4, 0) << "the closing edge (3, 0) stayed with the second triangle";
    EXPECT_EQ(got[3].edges & 4, 4) << "the last triangle closes the polygon";
    EXPECT_FALSE(got[2].continued);
    std::vector<P> next;
    a.Break();
    ASSERT_TRUE(a.Packet(13, kList, {0, 1, 2, 3}, 0, kAll, nullptr, &next));
    ASSERT_TRUE(a.Packet(13, kRange, {4, 5}, 0, kAll, nullptr, &got));
    ASSERT_EQ(got.size(), 5u);
    EXPECT_TRUE(got[4].continued) << Show(got);
}

// Index packets read their 16- or 32-bit indices from board memory; every
// vertex number is clamped to the draw bounds.
TEST(BoardAssembly, IndexPacketsReadBoardMemoryAndNumbersAreClampedToTheBounds) {
    std::vector<std::uint8_t> memory(64);
    const std::uint16_t i16[6] = {5, 3, 9, 1, 2, 40};
    const std::uint32_t i32[3] = {0x10000, 7, 8};
    std::memcpy(memory.data() + 8, i16, sizeof i16);
    std::memcpy(memory.data() + 32, i32, sizeof i32);
    const Asm::Access at = [&](std::uint32_t a, std::uint32_t n) -> std::uint8_t* {
        return a >= 0x1000 && a - 0x1000 <= memory.size() && memory.size() - (a - 0x1000) >= n
                   ? memory.data() + (a - 0x1000)
                   : nullptr;
    };
    Asm a;
    std::vector<P> got;
    ASSERT_TRUE(a.Packet(3, kIndex16, {0x1008, 0x1008 + 12}, 2, 10, at, &got)) << a.Error();
    EXPECT_EQ(got, (std::vector<P>{Tri(5, 3, 9, 9), Tri(2, 2, 9, 9)})) << Show(got);
    got.clear();
    ASSERT_TRUE(a.Packet(3, kIndex32 | 0x40000000, {0x1020, 0x1020 + 12}, 0, kAll, at, &got)) << a.Error();
    EXPECT_EQ(got, (std::vector<P>{Tri(0x10000, 7, 8, 8)})) << Show(got);
    got.clear();
    // A 16-bit packet's end word counts whole dwords from the aligned
    // start: bit 1 ends its data in the middle of the last one, bit 0
    // starts it in the middle of the first.
    ASSERT_TRUE(a.Packet(3, kIndex16, {0x1008, (0x1008 + 8) | 2}, 0, kAll, at, &got)) << a.Error();
    EXPECT_EQ(got, (std::vector<P>{Tri(5, 3, 9, 9)})) << "three indices: " << Show(got);
    got.clear();
    ASSERT_TRUE(a.Packet(3, kIndex16, {0x1008, (0x1008 + 8) | 1}, 0, kAll, at, &got)) << a.Error();
    EXPECT_EQ(got, (std::vector<P>{Tri(3, 9, 1, 1)})) << "from the second index: " << Show(got);
    got.clear();
    // A range below the lower bound clamps too.
    ASSERT_TRUE(a.Packet(0, kRange, {0, 2}, 1, kAll, nullptr, &got));
    EXPECT_EQ(got, (std::vector<P>{Pt(1), Pt(1)})) << Show(got);
}

// Packets that cannot be assembled are refused with their reason and add
// nothing; sizes from the stream are checked before anything is read.
TEST(BoardAssembly, MalformedPacketsAreRefusedWithTheirReason) {
    std::vector<std::uint8_t> memory(16);
    const Asm::Access at = [&](std::uint32_t a, std::uint32_t n) -> std::uint8_t* {
        return a == 0x1000 && n <= memory.size() ? memory.data() : nullptr;
    };
    struct Bad {
        std::uint32_t cls, header;
        std::vector<std::uint32_t> data;
        std::uint32_t lo, hi;
        const char* reason;
    };
    const Bad bad[] = {
        {9, kRange, {0, 3}, 0, kAll, "primitive class 9"},
        {3, kRange, {5, 2}, 0, kAll, "ends before it starts"},
        {3, kRange, {0, 0x7FFFFFFF}, 0, kAll, "a range of 2147483647 vertices"},
        {3, kRange, {0}, 0, kAll, "1 data words"},
        {3, kIndex32, {0x1000, 0x1003}, 0, kAll, "index data of 3 bytes"},
        {3, kIndex16, {0x1000, 0x1003}, 0, kAll, "ends before it starts"},
        {3, kIndex16, {0, 2}, 0, kAll, "ends before it starts"},
        {3, kIndex16, {0x1000, 0x1000 + 32}, 0, kAll, "outside board memory"},
        {3, kIndex32, {0x2000, 0x7FFFFFF0}, 0, kAll, "indices"},
        {3, kRange, {0, 3}, 4, 4, "empty draw bounds"},
        {3, 0x24000002, {1, 2, 3}, 0, kAll, "has no vertex numbers"},
    };
    for (const Bad& b : bad) {
        Asm a;
        std::vector<P> got;
        EXPECT_FALSE(a.Packet(b.cls, b.header, b.data, b.lo, b.hi, at, &got)) << b.reason;
        EXPECT_NE(a.Error().find(b.reason), std::string::npos) << a.Error();
        EXPECT_TRUE(got.empty()) << b.reason;
    }
}

}  // namespace
}  // namespace boardassembly
