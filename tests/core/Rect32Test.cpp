#include <gtest/gtest.h>

#include <climits>
#include <random>

#include "core/runtime/Rect32.h"
#include "tests/core/RectTestPrint.h"

namespace {

TEST(Rect32, UnionUsesPointEmptinessOnly) {
    struct Case {
        Rect32 a, b, want;
    };
    const Case cases[] = {
        {{5, 5, 5, 5}, {1, 2, 3, 4}, {1, 2, 3, 4}},  // point-empty a gives b
        {{1, 2, 3, 4}, {7, 7, 7, 7}, {1, 2, 3, 4}},  // point-empty b gives a
        {{1, 1, 1, 5}, {3, 3, 4, 4}, {1, 1, 4, 5}},  // zero width is not point-empty
        {{-4, 2, 0, 3}, {6, -1, 8, 1}, {-4, -1, 8, 3}},
    };
    for (const Case& c : cases) {
        Rect32 out{9, 9, 9, 9};
        EXPECT_TRUE(Rect32::Union(c.a, c.b, out));
        EXPECT_EQ(out, c.want) << c.a << " u " << c.b;
        Rect32 a = c.a;
        a.UnionWith(c.b);
        EXPECT_EQ(a, c.want);
    }
}

TEST(Rect32, Intersect) {
    struct Case {
        Rect32 a, b;
        bool ok;
        Rect32 want;
    };
    const Case cases[] = {
        // Touching columns: false, and top/bottom keep their old values (77).
        {{0, 0, 10, 10}, {10, 0, 20, 10}, false, {10, 77, 10, 77}},
        {{0, 0, 10, 10}, {5, 5, 20, 20}, true, {5, 5, 10, 10}},
        // Columns overlap, rows only touch: false, but all four written.
        {{0, 0, 10, 10}, {2, 10, 4, 20}, false, {2, 10, 4, 10}},
        {{0, 0, 10, 10}, {2, 3, 4, 5}, true, {2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        Rect32 out{77, 77, 77, 77};
        EXPECT_EQ(Rect32::Intersect(c.a, c.b, out) != 0, c.ok) << c.a << " n " << c.b;
        EXPECT_EQ(out, c.want) << c.a << " n " << c.b;
    }
    // The output may be one of the inputs.
    Rect32 a{0, 0, 10, 10};
    EXPECT_TRUE(Rect32::Intersect(a, Rect32{5, 5, 20, 20}, a));
    EXPECT_EQ(a, (Rect32{5, 5, 10, 10}));
}

TEST(Rect32, TryMergeRulesInOrder) {
    struct Case {
        Rect32 a, b;
        bool ok;
        Rect32 want;
    };
    const Case cases[] = {
        {{0, 0, 5, 5}, {5, 0, 9, 5}, true, {0, 0, 9, 5}},   // touching side by side
        {{0, 0, 5, 5}, {6, 0, 9, 5}, false, {0, 0, 5, 5}},  // gap of one column
        {{4, 0, 9, 5}, {0, 0, 6, 5}, true, {0, 0, 9, 5}},   // overlapping, b to the left
        {{0, 0, 5, 5}, {0, 5, 5, 8}, true, {0, 0, 5, 8}},   // stacked
        {{0, 3, 5, 8}, {0, 0, 5, 2}, false, {0, 3, 5, 8}},  // gap of one row
        {{2, 2, 3, 3}, {0, 0, 5, 5}, true, {0, 0, 5, 5}},   // a inside b
        {{0, 0, 5, 5}, {2, 2, 3, 3}, true, {0, 0, 5, 5}},   // b inside a
        {{9, 9, 9, 9}, {0, 0, 5, 5}, true, {0, 0, 5, 5}},   // a point-empty
        {{0, 0, 5, 5}, {9, 9, 9, 9}, true, {0, 0, 5, 5}},   // b point-empty
        {{0, 0, 5, 5}, {3, 3, 8, 8}, false, {0, 0, 5, 5}},  // union is no rectangle
    };
    for (const Case& c : cases) {
        Rect32 a = c.a;
        EXPECT_EQ(a.TryMerge(c.b) != 0, c.ok) << c.a << " + " << c.b;
        EXPECT_EQ(a, c.want) << c.a << " + " << c.b;
    }
}

TEST(Rect32, OffsetMoveAndIntegerScaling) {
    Rect32 r{1, 2, 4, 8};
    r.Offset(-3, 10);
    EXPECT_EQ(r, (Rect32{-2, 12, 1, 18}));
    r.MoveTo(100, -5);
    EXPECT_EQ(r, (Rect32{100, -5, 103, 1}));
    r.ScaleInt(2, 3);
    EXPECT_EQ(r, (Rect32{200, -15, 206, 3}));

    // Wrapping arithmetic, never undefined (the sanitizer build checks).
    Rect32 w{INT_MAX - 1, 0, INT_MAX, 1};
    w.Offset(2, 0);
    EXPECT_EQ(w, (Rect32{INT_MIN, 0, INT_MIN + 1, 1}));
    Rect32 big{0x40000000, 0, 0x40000001, 1};
    big.ScaleInt(4, 1);
    EXPECT_EQ(big, (Rect32{0, 0, 4, 1}));
}

TEST(Rect32, FloatScaleTruncatesTowardZero) {
    struct Case {
        Rect32 r;
        float sx, sy;
        Rect32 want;
    };
    const Case cases[] = {
        {{2, 4, 6, 10}, 0.5f, 0.5f, {1, 2, 3, 5}},
        {{-3, -3, 3, 3}, 0.5f, 0.5f, {-1, -1, 2, 2}},  // -1.5 -> -1; size 6 -> 3
        {{1, 1, 4, 4}, 1.5f, 2.0f, {1, 2, 5, 8}},      // corner 1.5 -> 1, size 4.5 -> 4
        {{10, 0, 20, 1}, -1.0f, 1.0f, {-10, 0, -20, 1}},
        // The width counts as unsigned: an inverted rectangle is a huge one.
        {{1, 0, 0, 1}, 1.0f, 1.0f, {1, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        Rect32 r = c.r;
        r.Scale(c.sx, c.sy);
        EXPECT_EQ(r, c.want) << c.r << " * " << c.sx << "," << c.sy;
    }
    // Products beyond 64 bits and NaN give the processor's indefinite value.
    Rect32 r{1, 1, 2, 2};
    r.Scale(1e30f, __builtin_nanf(""));
    EXPECT_EQ(r.left, INT_MIN);
    EXPECT_EQ(r.top, INT_MIN);
}

TEST(Rect32, ScaleDownToBlocks) {
    struct Case {
        Rect32 r;
        unsigned bw, bh;
        bool out;
        Rect32 want;
    };
    const Case cases[] = {
        {{1, 1, 9, 9}, 4, 4, false, {0, 0, 2, 2}},
        {{1, 1, 9, 9}, 4, 4, true, {1, 1, 3, 3}},
        {{0, 0, 16, 8}, 4, 8, false, {0, 0, 4, 1}},
        {{0, 0, 16, 8}, 4, 8, true, {0, 0, 4, 1}},
        {{5, 7, 6, 8}, 1, 1, true, {5, 7, 6, 8}},
        {{5, 7, 6, 8}, 0, 4, true, {5, 7, 6, 8}},  // no block grid: unchanged
    };
    for (const Case& c : cases) {
        Rect32 r = c.r;
        r.ScaleDown(c.bw, c.bh, c.out);
        EXPECT_EQ(r, c.want) << c.r << " / " << c.bw << "x" << c.bh << " out=" << c.out;
    }
}

TEST(Rect32, Rotations) {
    Rect32 r{0, 0, 2, 1};
    r.Rotate90(Rect32{0, 0, 8, 4});
    EXPECT_EQ(r, (Rect32{3, 0, 4, 2}));

    // A pixel at (x, y) of a W x H frame lands at (H-1-y, x) after a quarter
    // turn clockwise, (W-1-x, H-1-y) after a half turn and (y, W-1-x) after
    // a quarter turn counter-clockwise; the turns compose as expected.
    std::mt19937 rng(1234);
    for (int i = 0; i < 200; ++i) {
        const int w = 1 + static_cast<int>(rng() % 50), h = 1 + static_cast<int>(rng() % 50);
        const Rect32 frame{0, 0, w, h}, turned{0, 0, h, w};
        const int x = static_cast<int>(rng() % w), y = static_cast<int>(rng() % h);
        Rect32 p{x, y, x + 1, y + 1};
        Rect32 a = p, b = p, c = p;
        a.Rotate90(frame);
        b.Rotate180(frame);
        c.Rotate270(frame);
        ASSERT_EQ(a, (Rect32{h - 1 - y, x, h - y, x + 1}));
        ASSERT_EQ(b, (Rect32{w - 1 - x, h - 1 - y, w - x, h - y}));
        ASSERT_EQ(c, (Rect32{y, w - 1 - x, y + 1, w - x}));
        a.Rotate90(turned);
        ASSERT_EQ(a, b) << "two quarter turns make a half turn";
        c.Rotate90(turned);
        ASSERT_EQ(c, p) << "a quarter turn back";
    }
}

}  // namespace
