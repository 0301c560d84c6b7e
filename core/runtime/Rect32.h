// The driver's integer rectangle and its small in-place operations.
//
// Right and bottom are exclusive: a rectangle covers the columns
// left <= x < right and the rows top <= y < bottom. Two emptiness notions are
// in use, each by the operations that name it:
//   point-empty: left == right and top == bottom (Union, TryMerge, regions);
//   area-empty:  left >= right or top >= bottom (Intersect, SplitAround).
//
// All arithmetic wraps in 32 bits, as the hardware's coordinate words do;
// nothing here is undefined for any input. This file also goes into the
// kernel-side core, so it uses neither libc nor the C++ runtime.
#pragma once

#include "core/runtime/MTypes.h"

struct Rect32 {
    MINT32 left;
    MINT32 top;
    MINT32 right;
    MINT32 bottom;

    void Assign(const Rect32& other) { *this = other; }

    bool operator==(const Rect32& o) const {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
    bool operator!=(const Rect32& o) const { return !(*this == o); }

    bool IsPointEmpty() const { return left == right && top == bottom; }
    bool IsAreaEmpty() const { return left >= right || top >= bottom; }
    // Whether other lies inside this rectangle (edges may coincide).
    bool Contains(const Rect32& o) const {
        return left <= o.left && top <= o.top && right >= o.right && bottom >= o.bottom;
    }

    void Offset(MINT32 dx, MINT32 dy);
    // Moves the top-left corner to (x, y), keeping width and height.
    void MoveTo(MINT32 x, MINT32 y);

    // out = a when b is point-empty, b when a is; else the bounding box.
    static MBOOL Union(const Rect32& a, const Rect32& b, Rect32& out);
    void UnionWith(const Rect32& b) { Union(*this, b, *this); }

    // The overlap of a and b; false when it is area-empty. When the columns
    // do not overlap, out.top and out.bottom are left as they were.
    static MBOOL Intersect(const Rect32& a, const Rect32& b, Rect32& out);

    // Makes this rectangle a ∪ b when that union is itself a rectangle;
    // true when this rectangle then covers a ∪ b.
    MBOOL TryMerge(const Rect32& b);

    // Scales by single-precision factors, truncating toward zero.
    void Scale(MFLOAT32 sx, MFLOAT32 sy);
    // Scales by integer factors in wrapping 32-bit arithmetic.
    void ScaleInt(MUINT32 sx, MUINT32 sy);
    // Converts pixel coordinates to block coordinates (unsigned division);
    // with roundOut the corner and the size round up. A block size of 0
    // leaves the rectangle unchanged.
    void ScaleDown(MUINT32 bw, MUINT32 bh, bool roundOut);

    // Turns the rectangle within a frame, rows growing downward: a quarter
    // turn clockwise, a half turn, a quarter turn counter-clockwise.
    void Rotate90(const Rect32& frame);
    void Rotate180(const Rect32& frame);
    void Rotate270(const Rect32& frame);
};

static_assert(sizeof(Rect32) == 16, "Rect32 is four 32-bit words");
