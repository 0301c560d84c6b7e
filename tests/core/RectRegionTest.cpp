/*
 * Checks the rectangle tree through the pixels it covers rather than the exact way it splits
 * rectangles. A visitor collects the node rectangles, Coverage paints them into a counting canvas,
 * and the tests compare the canvas with a hand-worked shape, with an earlier canvas or with a
 * pixman region. Further tests cover splitting, merging, walk order and node removal. The last two
 * make node creation fail, through a rationed factory and then a rationed allocator, and check
 * what the region still holds.
 */
#include <gtest/gtest.h>
#include <pixman.h>

#include <algorithm>
#include <random>
#include <vector>

#include "core/runtime/RectRegion.h"
#include "tests/core/RationedAllocator.h"
#include "tests/core/RectTestPrint.h"

namespace {

// The regions allocate through the global allocator.
class RectRegionTest : public ::testing::Test {
protected:
    // Comes before any region exists, since the allocator returns null without an outstanding
    // Acquire and Add would fail.
    void SetUp() override { GlobalAllocator::Acquire(); }
    void TearDown() override { GlobalAllocator::Release(); }
};

// Collects the node rectangles of a walk, in walk order.
class CollectVisitor : public RectVisitor {
public:
    // Returning MTRUE keeps the walk going. The stored pointers refer to nodes owned by the
    // region, so use them before the region is changed.
    MBOOL Visit(RectRegionNode& node) override {
        nodes.push_back(&node);
        rects.push_back(node.Rect());
        return MTRUE;
    }
    std::vector<RectRegionNode*> nodes;
    std::vector<Rect32> rects;
};

std::vector<Rect32> NodeRects(RectRegion& region) {
    CollectVisitor collect;
    EXPECT_TRUE(region.Traverse(collect));
    return collect.rects;
}

// Coverage of a square canvas: how many node rectangles cover each pixel.
constexpr int kLo = -8, kHi = 88, kSize = kHi - kLo;
using Canvas = std::vector<int>;

// Counts the covering nodes instead of setting a flag, so two overlapping nodes show up as 2. The
// canvas runs from -8 to 88 in both directions, 96 pixels a side; pixel (0, 0) is entry 8 * 96 + 8
// = 776.
Canvas Coverage(RectRegion& region) {
    Canvas c(kSize * kSize, 0);
    for (const Rect32& r : NodeRects(region)) {
        EXPECT_TRUE(r.left >= kLo && r.top >= kLo && r.right <= kHi && r.bottom <= kHi) << r;
        // EXPECT does not stop the test, so the loops are clamped to the canvas; a rectangle
        // outside it would otherwise write past the vector.
        for (int y = std::max(r.top, kLo); y < std::min(r.bottom, kHi); ++y)
            for (int x = std::max(r.left, kLo); x < std::min(r.right, kHi); ++x) ++c[(y - kLo) * kSize + (x - kLo)];
    }
    return c;
}

int CoveredPixels(const Canvas& c) {
    int n = 0;
    for (int v : c) n += v != 0;
    return n;
}

TEST(SplitAround, PiecesAroundInnerAndDisjointRectangles) {
    Rect32 pieces[8] = {};
    // Code -1 asks for all eight pieces. They run clockwise from the top left corner, with corners
    // at even codes and edges at odd ones.
    ASSERT_TRUE(SplitAround({0, 0, 10, 10}, {2, 2, 8, 8}, pieces, -1));
    const Rect32 want[8] = {{0, 0, 2, 2},   {2, 0, 8, 2},  {8, 0, 10, 2}, {8, 2, 10, 8},
                            {8, 8, 10, 10}, {2, 8, 8, 10}, {0, 8, 2, 10}, {0, 2, 2, 8}};
    int area = 0;
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(pieces[k], want[k]) << "piece " << k;
        area += (pieces[k].right - pieces[k].left) * (pieces[k].bottom - pieces[k].top);
    }
    // Four corners of 4 pixels and four edges of 12 make 64, the outer area without the inner one.
    EXPECT_EQ(area, 100 - 36);

    Rect32 far[8] = {};
    // With no overlap the whole outer rectangle lands in piece 0 and the others are zeroed.
    ASSERT_TRUE(SplitAround({0, 0, 10, 10}, {20, 20, 30, 30}, far, -1));
    EXPECT_EQ(far[0], (Rect32{0, 0, 10, 10}));
    for (int k = 1; k < 8; ++k) EXPECT_EQ(far[k], (Rect32{0, 0, 0, 0})) << "piece " << k;

    // One code computes only its piece; stale area-empty entries are cleared.
    Rect32 one[8] = {};
    // An inverted rectangle has no area but is not all zero, so the test can see whether it was
    // cleared.
    one[6] = Rect32{5, 5, 1, 1};
    ASSERT_TRUE(SplitAround({0, 0, 10, 10}, {2, 2, 8, 8}, one, 3));
    EXPECT_EQ(one[3], (Rect32{8, 2, 10, 8}));
    EXPECT_EQ(one[6], (Rect32{0, 0, 0, 0}));
    EXPECT_EQ(one[0], (Rect32{0, 0, 0, 0}));
    // Valid codes are -1 and 0 to 7; both sides of that range are refused.
    EXPECT_FALSE(SplitAround({0, 0, 10, 10}, {2, 2, 8, 8}, one, 8));
    EXPECT_FALSE(SplitAround({0, 0, 10, 10}, {2, 2, 8, 8}, one, -2));
}

TEST_F(RectRegionTest, MergesDuplicatesAndEmptyRegions) {
    RectRegion region(nullptr);
    // Starts out non-zero to show that Bounds writes zeros for an empty region.
    Rect32 bounds{1, 1, 1, 1};
    EXPECT_TRUE(region.Bounds(bounds));
    EXPECT_EQ(bounds, (Rect32{0, 0, 0, 0}));
    EXPECT_TRUE(region.Subtract({0, 0, 5, 5})) << "subtracting from nothing";
    EXPECT_EQ(region.Root(), nullptr);
    EXPECT_EQ(region.NodeCount(), 0u);

    // A rectangle continuing the root along a full edge grows the root, and
    // that counts as success with the node count refreshed.
    EXPECT_TRUE(region.Add({0, 0, 10, 10}));
    EXPECT_TRUE(region.Add({10, 0, 20, 10}));
    EXPECT_EQ(NodeRects(region), (std::vector<Rect32>{{0, 0, 20, 10}}));
    EXPECT_EQ(region.NodeCount(), 1u);

    RectRegion twice(nullptr);
    EXPECT_TRUE(twice.Add({0, 0, 10, 10}));
    EXPECT_TRUE(twice.Add({0, 0, 10, 10}));
    EXPECT_EQ(twice.NodeCount(), 1u);
    EXPECT_TRUE(twice.Bounds(bounds));
    EXPECT_EQ(bounds, (Rect32{0, 0, 10, 10}));

    // Rectangles without pixels change nothing, whatever their shape.
    for (const Rect32& empty : {Rect32{3, 3, 3, 3}, Rect32{1, 1, 1, 5}, Rect32{9, 9, 2, 2}}) {
        EXPECT_TRUE(twice.Add(empty)) << empty;
        EXPECT_TRUE(twice.Subtract(empty)) << empty;
        EXPECT_EQ(NodeRects(twice), (std::vector<Rect32>{{0, 0, 10, 10}})) << empty;
    }
    twice.Clear();
    EXPECT_EQ(twice.Root(), nullptr);
    EXPECT_EQ(twice.NodeCount(), 0u);
    EXPECT_TRUE(twice.Add({9, 9, 2, 2}));
    EXPECT_EQ(twice.Root(), nullptr) << "an inverted rectangle makes no root";
}

TEST_F(RectRegionTest, SubtractLeavesAFrame) {
    RectRegion region(nullptr);
    ASSERT_TRUE(region.Add({0, 0, 10, 10}));
    ASSERT_TRUE(region.Subtract({2, 2, 8, 8}));
    const Canvas c = Coverage(region);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            const bool inner = x >= 2 && x < 8 && y >= 2 && y < 8;
            EXPECT_EQ(c[(y - kLo) * kSize + (x - kLo)], inner ? 0 : 1) << x << "," << y;
        }
    EXPECT_EQ(CoveredPixels(c), 64);
    EXPECT_EQ(region.NodeCount(), NodeRects(region).size());
    Rect32 bounds;
    EXPECT_TRUE(region.Bounds(bounds));
    EXPECT_EQ(bounds, (Rect32{0, 0, 10, 10}));

    // Subtracting a rectangle that reaches past the root rebuilds the tree.
    ASSERT_TRUE(region.Subtract({-5, -5, 3, 20}));
    // Of the 64 frame pixels the cut takes columns 0 and 1 over ten rows, 20 pixels. In column 2
    // rows 2 to 7 were already gone, so it takes just rows 0, 1, 8 and 9, which leaves 40.
    EXPECT_EQ(CoveredPixels(Coverage(region)), 64 - 2 * 10 - 1 * 4);
    ASSERT_TRUE(region.Subtract({-100, -100, 100, 100}));
    EXPECT_EQ(region.Root(), nullptr);
    EXPECT_EQ(region.NodeCount(), 0u);
}

class StopAfter : public RectVisitor {
public:
    explicit StopAfter(int n) : left(n) {}
    // With left = 2 the first visit returns true and the second returns false. Another visit after
    // that would take left to -1, which the caller checks.
    MBOOL Visit(RectRegionNode&) override { return --left > 0; }
    int left;
};

TEST_F(RectRegionTest, WalkIsPreOrderAndStops) {
    RectRegion region(nullptr);
    ASSERT_TRUE(region.Add({10, 10, 20, 20}));
    // None of these rectangles touch, so nothing merges and six nodes are expected.
    for (const Rect32& r : {Rect32{0, 0, 5, 5}, Rect32{30, 30, 35, 35}, Rect32{12, 0, 14, 3}, Rect32{40, 40, 45, 45},
                            Rect32{0, 30, 3, 33}})
        ASSERT_TRUE(region.Add(r));
    CollectVisitor all;
    ASSERT_TRUE(region.Traverse(all));
    ASSERT_EQ(all.nodes.size(), region.NodeCount());
    ASSERT_EQ(all.nodes.size(), 6u);
    for (size_t i = 0; i < all.nodes.size(); ++i) {
        // Every node comes after its parent; siblings come in code order.
        RectRegionNode* parent = all.nodes[i]->Parent();
        if (parent == nullptr) {
            EXPECT_EQ(i, 0u);
            continue;
        }
        // The walk has returned as many nodes as the region counts, so the parent is in the list
        // and this search ends.
        size_t p = 0;
        while (all.nodes[p] != parent) ++p;
        EXPECT_LT(p, i);
        // Parent and Index must lead back to the same node, so the links agree in both directions.
        EXPECT_EQ(parent->Child(all.nodes[i]->Index()), all.nodes[i]);
    }
    StopAfter stop(2);
    EXPECT_FALSE(region.Traverse(stop));
    EXPECT_EQ(stop.left, 0) << "no visit after the visitor stopped";
}

TEST_F(RectRegionTest, RemoveNodeTakesOutOnlyThatRectangle) {
    RectRegion region(nullptr);
    // Overlapping rectangles that cannot merge, around and below the root.
    for (const Rect32& r : {Rect32{10, 10, 20, 20}, Rect32{0, 0, 12, 12}, Rect32{18, 0, 30, 5}, Rect32{0, 25, 30, 30},
                            Rect32{40, 0, 45, 5}, Rect32{15, 15, 25, 22}})
        ASSERT_TRUE(region.Add(r));
    const Canvas before = Coverage(region);
    // Copied now, because the node is removed from the tree below while its rectangle is still
    // needed for the comparison.
    const Rect32 root = region.Root()->Rect();
    // Makes sure that the later overlapping rectangles did not grow or replace the root.
    ASSERT_EQ(root, (Rect32{10, 10, 20, 20}));
    ASSERT_TRUE(region.RemoveNode(region.Root()));
    const Canvas after = Coverage(region);
    for (int y = kLo; y < kHi; ++y)
        for (int x = kLo; x < kHi; ++x) {
            const bool inRoot = x >= root.left && x < root.right && y >= root.top && y < root.bottom;
            const int i = (y - kLo) * kSize + (x - kLo);
            // Pixels added twice go too: (11, 11) lies in both the root and {0, 0, 12, 12}, yet it
            // must be uncovered afterwards. Outside the root's rectangle nothing may change,
            // although the nodes below it lose their parent.
            ASSERT_EQ(after[i], inRoot ? 0 : before[i]) << x << "," << y;
        }
    EXPECT_EQ(region.NodeCount(), NodeRects(region).size());

    EXPECT_FALSE(region.RemoveNode(nullptr));
    RectRegion other(nullptr);
    ASSERT_TRUE(other.Add({0, 0, 1, 1}));
    // The node is valid but belongs to another tree, so the region must refuse it.
    EXPECT_FALSE(region.RemoveNode(other.Root())) << "a node of another region";

    RectRegion single(nullptr);
    ASSERT_TRUE(single.Add({0, 0, 1, 1}));
    EXPECT_TRUE(single.RemoveNode(single.Root()));
    EXPECT_EQ(single.Root(), nullptr);
}

// Adds and subtracts random rectangles and compares the covered pixels with
// pixman's regions after every step; the node rectangles must stay disjoint
// and non-empty, and count and bounds must match the tree.
TEST_F(RectRegionTest, MatchesPixmanOnRandomSequences) {
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        std::mt19937 rng(seed);
        RectRegion region(nullptr);
        pixman_region32_t ref;
        pixman_region32_init(&ref);
        // Both ends are included; coord(-1, 11) can give 13 values.
        auto coord = [&](int lo, int hi) { return lo + static_cast<int>(rng() % (hi - lo + 1)); };
        for (int step = 0; step < 150; ++step) {
            // Mostly small rectangles on a coarse grid, so that edges meet and
            // merges happen, with a few large ones and a few empty ones.
            const int grid = step % 3 == 0 ? 1 : 4;
            const int span = step % 11 == 0 ? 40 : 16;
            Rect32 r;
            // On the grid of 4 the left edge runs from -1 * 4 - 4 = -8 to 11 * 4 - 4 = 40, and the
            // width is at most 40. No edge passes 80, so the rectangles stay within the canvas
            // from -8 to 88. Widen the canvas if you widen these ranges.
            r.left = coord(-1, 11) * grid - 4;
            r.top = coord(-1, 11) * grid - 4;
            // A width of 0 is possible and yields the empty rectangles.
            r.right = r.left + coord(0, span / grid) * grid;
            r.bottom = r.top + coord(0, span / grid) * grid;
            const bool add = rng() % 3 != 0;
            ASSERT_TRUE(add ? region.Add(r) : region.Subtract(r)) << seed << "/" << step;
            // Empty rectangles went to the region but are kept from pixman, so the comparison
            // shows that they changed nothing.
            if (!r.IsAreaEmpty()) {
                if (add) {
                    pixman_region32_union_rect(&ref, &ref, r.left, r.top, r.right - r.left, r.bottom - r.top);
                } else {
                    // pixman subtracts a region, not a rectangle, so a temporary one is built and
                    // released again.
                    pixman_region32_t sub;
                    pixman_region32_init_rect(&sub, r.left, r.top, r.right - r.left, r.bottom - r.top);
                    pixman_region32_subtract(&ref, &ref, &sub);
                    pixman_region32_fini(&sub);
                }
            }

            const std::vector<Rect32> rects = NodeRects(region);
            for (const Rect32& n : rects) ASSERT_FALSE(n.IsAreaEmpty()) << n;
            ASSERT_EQ(region.NodeCount(), rects.size()) << seed << "/" << step;
            const Canvas c = Coverage(region);
            for (int y = kLo; y < kHi; ++y)
                for (int x = kLo; x < kHi; ++x) {
                    const int mine = c[(y - kLo) * kSize + (x - kLo)];
                    const bool theirs = pixman_region32_contains_point(&ref, x, y, nullptr);
                    // Comparing with 1 instead of testing for non-zero also proves that the nodes
                    // are disjoint, since a pixel under two nodes would count 2.
                    ASSERT_EQ(mine, theirs ? 1 : 0) << "seed " << seed << " step " << step << " pixel " << x << "," << y
                                                    << (add ? " after adding " : " after subtracting ") << r;
                }
            Rect32 bounds;
            ASSERT_TRUE(region.Bounds(bounds));
            const pixman_box32_t* e = pixman_region32_extents(&ref);
            // An empty region must report all zeros, so pixman's extents are used only when its
            // region has pixels.
            const Rect32 want =
                pixman_region32_not_empty(&ref) ? Rect32{e->x1, e->y1, e->x2, e->y2} : Rect32{0, 0, 0, 0};
            ASSERT_EQ(bounds, want) << seed << "/" << step;
        }
        pixman_region32_fini(&ref);
    }
}

// Hands out a given number of nodes, then fails.
class RationedFactory : public RectNodeFactory {
public:
    explicit RationedFactory(int n) : left(n) {}
    RectRegionNode* CreateNode(RectRegionNode* parent, MINT32 index, const Rect32& rect) override {
        // Counted before the ration is checked, so refused requests are included.
        ++asked;
        if (left <= 0) return nullptr;
        --left;
        return inner.CreateNode(parent, index, rect);
    }
    int left;
    int asked = 0;
    DefaultRectNodeFactory inner;
};

TEST_F(RectRegionTest, NodeCreationFailureIsReported) {
    // Declared before the region, which holds a pointer to it, so that it is destroyed after the
    // region.
    RationedFactory factory(1);
    RectRegion region(&factory);
    ASSERT_TRUE(region.Add({10, 10, 20, 20}));
    EXPECT_EQ(factory.asked, 1) << "the region uses the given factory";

    // Adding around the root needs eight nodes: false, the count keeps its
    // old value, and nothing outside the added rectangle appears.
    EXPECT_FALSE(region.Add({0, 0, 30, 30}));
    EXPECT_EQ(region.NodeCount(), 1u);
    const Canvas c = Coverage(region);
    for (int y = kLo; y < kHi; ++y) {
        for (int x = kLo; x < kHi; ++x) {
            // After the failed Add the test leaves open how much of {0, 0, 30, 30} is covered; it
            // checks just that no pixel outside it is.
            const bool outside = x < 0 || x >= 30 || y < 0 || y >= 30;
            ASSERT_TRUE(!outside || c[(y - kLo) * kSize + (x - kLo)] == 0) << x << "," << y;
        }
    }

    // A subtraction that must rebuild the tree and cannot keeps the region.
    RationedFactory tight(3);
    RectRegion keep(&tight);
    ASSERT_TRUE(keep.Add({0, 0, 10, 10}));
    ASSERT_TRUE(keep.Add({20, 0, 30, 10}));
    const std::vector<Rect32> before = NodeRects(keep);
    // With one node the rebuild can start but not finish; with none, further down, it fails on its
    // first request. In both cases the old rectangles must remain, in the same walk order.
    tight.left = 1;  // the new root only
    // This rectangle cuts into both nodes and reaches above the root at y = -5, so the tree has to
    // be rebuilt.
    EXPECT_FALSE(keep.Subtract({5, -5, 25, 5}));
    EXPECT_EQ(NodeRects(keep), before);
    tight.left = 0;
    EXPECT_FALSE(keep.Subtract({5, -5, 25, 5}));
    EXPECT_EQ(NodeRects(keep), before);
}

using coretest::RationedAllocator;

TEST_F(RectRegionTest, DefaultFactoryReportsAllocationFailure) {
    RectRegion region(nullptr);
    IAllocator* real = g_poAllocator;
    RationedAllocator rationed(real, 0);
    // From here to the line that restores the pointer the checks use EXPECT. An ASSERT would
    // return early and leave the global pointer on a local object that no longer exists when the
    // region and TearDown run.
    g_poAllocator = &rationed;
    EXPECT_FALSE(region.Add({0, 0, 4, 4}));
    // One allocation is enough for the root, so the first Add succeeds and the second, which needs
    // another node, fails.
    rationed.left = 1;
    EXPECT_TRUE(region.Add({0, 0, 4, 4}));
    EXPECT_FALSE(region.Add({10, 10, 14, 14}));
    // The node made under the rationed allocator can be freed by the real one, because the
    // rationed one passes Alloc and Free straight through to it.
    g_poAllocator = real;
    EXPECT_EQ(NodeRects(region), (std::vector<Rect32>{{0, 0, 4, 4}}));
    // The failed Add left the region usable: the same rectangle goes in once memory is available.
    EXPECT_TRUE(region.Add({10, 10, 14, 14}));
    EXPECT_EQ(region.NodeCount(), 2u);
}

}  // namespace
