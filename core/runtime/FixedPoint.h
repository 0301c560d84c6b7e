// Conversions between IEEE floating point and the hardware's fixed-point
// words, and bit tricks on 32-bit words.
//
// A fixed-point word has intBits integer bits above fracBits fraction bits.
// In sign-magnitude form the sign sits in the bit directly above them; in
// two's-complement form the word has intBits + fracBits bits and its top bit
// is the sign. Magnitudes are truncated, never rounded, and integer parts too
// large for the word wrap (keep their low bits).
//
// The conversions work on the exact binary value of the input (integer
// arithmetic on the IEEE fields), so they are exact and usable in constant
// expressions. Non-finite inputs convert like the largest finite ones: their
// magnitude wraps to 0 and only the sign remains. Bit counts outside the
// documented ranges give defined results: nothing is shifted by 64 or more.
#pragma once

#include <bit>

#include "core/runtime/MTypes.h"

namespace r7v_fixed_detail {

constexpr MUINT64 LowMask64(MUINT32 n) { return n >= 64 ? ~0ull : (1ull << n) - 1; }
constexpr MUINT64 Shl64(MUINT64 v, MUINT32 n) { return n >= 64 ? 0 : v << n; }
constexpr MUINT64 Shr64(MUINT64 v, MUINT32 n) { return n >= 64 ? 0 : v >> n; }

// The magnitude |x| = mant * 2^exp2, split into its integer part (low 64
// bits) and the first fracBits bits of its fractional part.
struct SplitMagnitude {
    MUINT64 integer;
    MUINT64 fraction;
};

constexpr SplitMagnitude Split(MUINT64 mant, int exp2, MUINT32 fracBits) {
    if (exp2 >= 0) return {Shl64(mant, static_cast<MUINT32>(exp2)), 0};
    const MUINT32 below = static_cast<MUINT32>(-exp2);  // bits of mant below the point
    const MUINT64 frac = mant & LowMask64(below);
    return {Shr64(mant, below), fracBits >= below ? Shl64(frac, fracBits - below) : Shr64(frac, below - fracBits)};
}

// Magnitude bits (I << fracBits) | F of a finite float or double given as
// its IEEE fields; 0 for the non-finite ones.
template <int kMantBits, int kExpBits>
constexpr MUINT64 Magnitude(MUINT64 bits, MUINT32 intBits, MUINT32 fracBits, bool wrapInteger) {
    constexpr MUINT64 kExpMax = (1ull << kExpBits) - 1;
    constexpr int kBias = static_cast<int>(kExpMax >> 1) + kMantBits;
    const MUINT64 exp = (bits >> kMantBits) & kExpMax;
    MUINT64 mant = bits & LowMask64(kMantBits);
    if (exp == kExpMax) return 0;
    int exp2 = 1 - kBias;  // subnormal: no hidden bit
    if (exp != 0) {
        mant |= 1ull << kMantBits;
        exp2 = static_cast<int>(exp) - kBias;
    }
    const SplitMagnitude s = Split(mant, exp2, fracBits);
    const MUINT64 integer = wrapInteger ? (s.integer & LowMask64(intBits)) : s.integer;
    return Shl64(integer, fracBits) | s.fraction;
}

constexpr MUINT32 Smear(MUINT32 x) {
    x |= x >> 1;
    x |= x >> 2;
    x |= x >> 4;
    x |= x >> 8;
    x |= x >> 16;
    return x;
}

}  // namespace r7v_fixed_detail

// Float to a fixed-point word (intBits 0..31, fracBits 0..23, together at
// most 31). The sign is the IEEE sign bit, so -0.0 is negative here; the
// integer part keeps its low intBits bits.
constexpr MUINT32 FloatToFixed(float x, MUINT8 intBits, MUINT32 fracBits, MBOOL twosComplement) {
    using namespace r7v_fixed_detail;
    const MUINT32 bits = std::bit_cast<MUINT32>(x);
    const bool negative = (bits >> 31) != 0;
    const MUINT32 total = intBits + fracBits;
    const MUINT64 v = Magnitude<23, 8>(bits, intBits, fracBits, true);
    if (!negative) return static_cast<MUINT32>(v);
    if (twosComplement) return static_cast<MUINT32>((0 - v) & LowMask64(total));
    return static_cast<MUINT32>(Shl64(1, total) | v);
}

// Double to a 64-bit fixed-point word (intBits + fracBits at most 63). Here
// -0.0 counts as positive, and the integer part is not reduced to intBits
// bits (it keeps its low 64 bits once shifted).
constexpr MUINT64 DoubleToFixed64(double x, MUINT8 intBits, MUINT32 fracBits, MBOOL twosComplement) {
    using namespace r7v_fixed_detail;
    const bool negative = x < 0;
    const MUINT32 total = intBits + fracBits;
    const MUINT64 v = Magnitude<52, 11>(std::bit_cast<MUINT64>(x), intBits, fracBits, false);
    if (!negative) return v;
    if (twosComplement) return (0 - v) & LowMask64(total);
    return Shl64(1, total) | v;
}

// Fixed-point word to float (fracBits 0..30). In two's-complement form a word
// whose bit intBits + fracBits - 1 is its highest set bit is negative; a word
// sign-extended to 32 bits also decodes, through the arithmetic shift.
// Every step is rounded to float: fraction / 2^fracBits, then + integer part.
constexpr float FixedToFloat(MUINT32 w, MUINT8 intBits, MUINT32 fracBits, MBOOL twosComplement) {
    using namespace r7v_fixed_detail;
    const MUINT32 f = fracBits > 63 ? 63 : fracBits;
    const MUINT32 n = intBits + fracBits;
    const MUINT32 fracMask = static_cast<MUINT32>(LowMask64(f));
    const float scale = static_cast<float>(1ull << f);
    if (twosComplement && n >= 1 && n <= 32 && (w >> (n - 1)) == 1) {
        const MUINT32 m = static_cast<MUINT32>((0 - static_cast<MUINT64>(w)) & LowMask64(n));
        const float frac = static_cast<float>(m & fracMask) / scale;
        return -(frac + static_cast<float>(static_cast<MUINT32>(Shr64(m, f))));
    }
    const float frac = static_cast<float>(w & fracMask) / scale;
    const MINT64 integer = static_cast<MINT64>(static_cast<MINT32>(w)) >> f;
    return frac + static_cast<float>(integer);
}

// pi rounded to float (3.1415927) times degrees, then divided by 180, each
// step rounded to float.
constexpr float DegreesToRadians(float degrees) {
    const float t = static_cast<float>(3.14159265358979323846) * degrees;
    return t / 180.0f;
}

// The n-th lowest set bit of x (n = 0 the lowest) as a power of two; 0 when x
// has n or fewer set bits.
constexpr MUINT32 NthLowestSetBit(MUINT32 n, MUINT32 x) {
    for (;;) {
        const MUINT32 b = x & (0u - x);
        if (n == 0) return b;
        x &= ~b;
        if (x == 0) return 0;
        --n;
    }
}

// The n-th lowest clear bit of x as a power of two; 0 when there is none.
constexpr MUINT32 NthLowestClearBit(MUINT32 n, MUINT32 x) {
    for (;;) {
        const MUINT32 b = (x + 1) & ~x;
        if (n == 0) return b;
        x |= b;
        if (x == 0xFFFFFFFFu) return 0;  // no clear bit left
        --n;
    }
}

// The highest set bit of x as a power of two; 0 for 0.
constexpr MUINT32 HighestSetBit(MUINT32 x) {
    x = r7v_fixed_detail::Smear(x);
    return x & ~(x >> 1);
}

constexpr MUINT32 PopCount(MUINT32 x) {
    x = x - ((x >> 1) & 0x55555555u);
    x = (x & 0x33333333u) + ((x >> 2) & 0x33333333u);
    x = (x + (x >> 4)) & 0x0F0F0F0Fu;
    x = x + (x >> 8);
    x = x + (x >> 16);
    return x & 0x3Fu;
}

// Index of the highest set bit; -1 for 0.
constexpr MINT32 FloorLog2(MUINT32 x) { return static_cast<MINT32>(PopCount(r7v_fixed_detail::Smear(x))) - 1; }

// FloorLog2, plus 1 when x is not a power of two; -1 for 0.
constexpr MINT32 CeilLog2(MUINT32 x) { return FloorLog2(x) + ((x & (x - 1)) != 0 ? 1 : 0); }

// Smallest power of two strictly above x; 1 for 0, and 0 (wrapped) for x of
// 2^31 or more.
constexpr MUINT32 NextPowerOfTwoAbove(MUINT32 x) { return r7v_fixed_detail::Smear(x) + 1; }

static_assert(FloatToFixed(0.5f, 3, 9, MFALSE) == 0x100 && FloatToFixed(-1.25f, 3, 9, MFALSE) == 0x1280);
static_assert(FloatToFixed(9.75f, 3, 9, MFALSE) == 0x380 && FloatToFixed(-0.5f, 1, 12, MTRUE) == 0x1800);
static_assert(FloatToFixed(1.0e-12f, 3, 9, MFALSE) == 0 && FloatToFixed(-0.0f, 3, 9, MFALSE) == 0x1000);
static_assert(FixedToFloat(0x1800, 1, 12, MTRUE) == -0.5f && FixedToFloat(0x1000, 1, 12, MTRUE) == -1.0f);
static_assert(FixedToFloat(0x100, 3, 9, MFALSE) == 0.5f && FixedToFloat(0xFFFFFF00u, 3, 9, MTRUE) == -0.5f);
static_assert(DoubleToFixed64(-0.5, 3, 9, MFALSE) == 0x1100 && DoubleToFixed64(-0.5, 3, 9, MTRUE) == 0xF00);
static_assert(DoubleToFixed64(-0.0, 3, 9, MFALSE) == 0);
static_assert(NthLowestSetBit(1, 0x16) == 0x4 && NthLowestSetBit(3, 0x16) == 0 && NthLowestClearBit(1, 0x5) == 0x8);
static_assert(HighestSetBit(0xF0) == 0x80 && PopCount(0xFFFFFFFFu) == 32);
static_assert(FloorLog2(0) == -1 && FloorLog2(1) == 0 && FloorLog2(5) == 2);
static_assert(CeilLog2(5) == 3 && CeilLog2(4) == 2 && CeilLog2(0) == -1);
static_assert(NextPowerOfTwoAbove(0) == 1 && NextPowerOfTwoAbove(4) == 8 && NextPowerOfTwoAbove(5) == 8 &&
              NextPowerOfTwoAbove(0x80000000u) == 0);
