// Rect32 operations. Built into both deliverables: no libc, no C++ runtime.
#include "core/runtime/Rect32.h"

namespace {

// Wrapping 32-bit arithmetic on signed coordinates (the conversion back to
// signed is modular, so no input is undefined).
inline MINT32 WrapAdd(MINT32 a, MINT32 b) {
    return static_cast<MINT32>(static_cast<MUINT32>(a) + static_cast<MUINT32>(b));
}
inline MINT32 WrapSub(MINT32 a, MINT32 b) {
    return static_cast<MINT32>(static_cast<MUINT32>(a) - static_cast<MUINT32>(b));
}
// The low 32 bits of a product are the same for signed and unsigned factors: -3 times 2 still
// gives -6.
inline MINT32 WrapMul(MINT32 a, MUINT32 b) { return static_cast<MINT32>(static_cast<MUINT32>(a) * b); }
inline MINT32 Min(MINT32 a, MINT32 b) { return a < b ? a : b; }
inline MINT32 Max(MINT32 a, MINT32 b) { return a > b ? a : b; }

// Truncates toward zero and keeps the low 32 bits of the integer, so results
// of 2^31 and more wrap like the rest of the coordinate arithmetic. NaN and
// magnitudes beyond 64 bits give 0x80000000, the processor's "indefinite"
// integer.
inline MINT32 TruncToInt32(MFLOAT32 f) {
    constexpr MFLOAT32 kTwo63 = 9223372036854775808.0f;
    // The test comes before the cast because converting an out-of-range float is undefined. Its
    // negated form also catches NaN, for which both comparisons are false. In range, 3000000000.0
    // wraps to -1294967296.
    if (!(f >= -kTwo63 && f < kTwo63)) return static_cast<MINT32>(0x80000000u);
    return static_cast<MINT32>(static_cast<MUINT32>(static_cast<MUINT64>(static_cast<MINT64>(f))));
}

}  // namespace

void Rect32::Offset(MINT32 dx, MINT32 dy) {
    left = WrapAdd(left, dx);
    right = WrapAdd(right, dx);
    top = WrapAdd(top, dy);
    bottom = WrapAdd(bottom, dy);
}

void Rect32::MoveTo(MINT32 x, MINT32 y) {
    // The size is taken before left and top are overwritten.
    const MINT32 width = WrapSub(right, left);
    const MINT32 height = WrapSub(bottom, top);
    left = x;
    top = y;
    right = WrapAdd(x, width);
    bottom = WrapAdd(y, height);
}

MBOOL Rect32::Union(const Rect32& a, const Rect32& b, Rect32& out) {
    if (a.IsPointEmpty()) {
        out = b;
    } else if (b.IsPointEmpty()) {
        out = a;
    } else {
        // The box is complete before out is written, so out may be one of the inputs, as in
        // UnionWith.
        const Rect32 u = {Min(a.left, b.left), Min(a.top, b.top), Max(a.right, b.right), Max(a.bottom, b.bottom)};
        out = u;
    }
    return MTRUE;
}

MBOOL Rect32::Intersect(const Rect32& a, const Rect32& b, Rect32& out) {
    const MINT32 l = Max(a.left, b.left);
    const MINT32 r = Min(a.right, b.right);
    const MINT32 t = Max(a.top, b.top);
    const MINT32 btm = Min(a.bottom, b.bottom);
    out.left = l;
    out.right = r;
    // Edges that only touch count as no overlap, since right is exclusive.
    if (l >= r) return MFALSE;
    out.top = t;
    out.bottom = btm;
    return t < btm ? MTRUE : MFALSE;
}

MBOOL Rect32::TryMerge(const Rect32& b) {
    if (top == b.top && bottom == b.bottom) {
        // Touching spans merge as well as overlapping ones: columns 0 to 10 and 10 to 20 become 0
        // to 20, while 0 to 10 and 11 to 20 leave a gap and are refused.
        if (left <= b.right && right >= b.left) {
            left = Min(left, b.left);
            right = Max(right, b.right);
            return MTRUE;
        }
        return MFALSE;
    }
    if (left == b.left && right == b.right) {
        if (top <= b.bottom && b.top <= bottom) {
            top = Min(top, b.top);
            bottom = Max(bottom, b.bottom);
            return MTRUE;
        }
        return MFALSE;
    }
    // With neither the rows nor the columns equal, one rectangle has to contain the other or be
    // point-empty.
    if (b.Contains(*this) || IsPointEmpty()) {
        *this = b;
        return MTRUE;
    }
    return (Contains(b) || b.IsPointEmpty()) ? MTRUE : MFALSE;
}

void Rect32::Scale(MFLOAT32 sx, MFLOAT32 sy) {
    // The size is read as unsigned, so an inverted rectangle scales as a very large one.
    const MFLOAT32 width = static_cast<MFLOAT32>(static_cast<MUINT32>(WrapSub(right, left)));
    const MFLOAT32 height = static_cast<MFLOAT32>(static_cast<MUINT32>(WrapSub(bottom, top)));
    top = TruncToInt32(static_cast<MFLOAT32>(top) * sy);
    left = TruncToInt32(static_cast<MFLOAT32>(left) * sx);
    // The far edges come from the truncated corner plus the truncated size, not from scaling the
    // edge itself: columns 1 to 4 at 0.5 become 0 to 1, although 4 * 0.5 is 2.
    bottom = WrapAdd(top, TruncToInt32(height * sy));
    right = WrapAdd(left, TruncToInt32(width * sx));
}

void Rect32::ScaleInt(MUINT32 sx, MUINT32 sy) {
    const MINT32 width = WrapSub(right, left);
    const MINT32 height = WrapSub(bottom, top);
    left = WrapMul(left, sx);
    top = WrapMul(top, sy);
    // Nothing is truncated here, so this equals right * sx modulo 2^32.
    right = WrapAdd(left, WrapMul(width, sx));
    bottom = WrapAdd(top, WrapMul(height, sy));
}

void Rect32::ScaleDown(MUINT32 bw, MUINT32 bh, bool roundOut) {
    if (bw == 0 || bh == 0) return;  // no block grid to scale to
    // Adding the block size minus one turns the floor division into a ceiling: 9 pixels in blocks
    // of 4 give (9 + 3) / 4 = 3 instead of 2.
    const MUINT32 round_w = roundOut ? bw - 1 : 0;
    const MUINT32 round_h = roundOut ? bh - 1 : 0;
    const MUINT32 width = static_cast<MUINT32>(right) - static_cast<MUINT32>(left);
    const MUINT32 height = static_cast<MUINT32>(bottom) - static_cast<MUINT32>(top);
    const MUINT32 l = (static_cast<MUINT32>(left) + round_w) / bw;
    const MUINT32 t = (static_cast<MUINT32>(top) + round_h) / bh;
    left = static_cast<MINT32>(l);
    top = static_cast<MINT32>(t);
    right = static_cast<MINT32>(l + (width + round_w) / bw);
    bottom = static_cast<MINT32>(t + (height + round_h) / bh);
}

void Rect32::Rotate90(const Rect32& frame) {
    const MINT32 h = WrapSub(frame.bottom, frame.top);
    // Only the frame's size matters; coordinates are relative to its corner. In a frame 50 high,
    // {10, 5, 30, 20} becomes {30, 10, 45, 30}: the old bottom edge gives the new left one.
    const Rect32 r = {WrapSub(h, bottom), left, WrapSub(h, top), right};
    *this = r;
}

void Rect32::Rotate180(const Rect32& frame) {
    const MINT32 w = WrapSub(frame.right, frame.left);
    const MINT32 h = WrapSub(frame.bottom, frame.top);
    const Rect32 r = {WrapSub(w, right), WrapSub(h, bottom), WrapSub(w, left), WrapSub(h, top)};
    *this = r;
}

void Rect32::Rotate270(const Rect32& frame) {
    const MINT32 w = WrapSub(frame.right, frame.left);
    // The old right edge becomes the new top: in a frame 100 wide, {10, 5, 30, 20} becomes {5, 70,
    // 20, 90}.
    const Rect32 r = {top, WrapSub(w, right), bottom, WrapSub(w, left)};
    *this = r;
}
