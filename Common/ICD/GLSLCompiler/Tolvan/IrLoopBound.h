// The shape of a loop whose bound is a uniform: a counter that starts at a
// constant, moves by a constant step after every pass and is compared with
// the uniform before every pass (for (int i = s; i < u; i += k)). The passes
// such a loop makes follow from the uniform's value alone, so that a draw
// can compute them when the uniform is known.
#pragma once

#include <cstdint>

#include "core/runtime/MTypes.h"

// How the counter is compared with the bound: counter < bound, and so on.
enum IrLoopBoundCompare : MUINT32 {
    IrBoundNone = 0,
    IrBoundLess = 1,
    IrBoundLessEqual = 2,
    IrBoundGreater = 3,
    IrBoundGreaterEqual = 4,
};

// The passes of a loop of that shape for a bound value: 0 when the test
// fails on entry, at most uiLimit (also for a step that never ends it).
constexpr MUINT32 IrLoopBoundPasses(MINT32 iStart, MINT32 iStep, MUINT32 uiCompare, MINT32 iBound, MUINT32 uiLimit) {
    const int64_t s = iStart, b = iBound, k = iStep;
    int64_t n = 0;
    switch (uiCompare) {
    case IrBoundLess:
        if (s >= b) return 0;
        n = k > 0 ? (b - s + k - 1) / k : int64_t(uiLimit);
        break;
    case IrBoundLessEqual:
        if (s > b) return 0;
        n = k > 0 ? (b - s) / k + 1 : int64_t(uiLimit);
        break;
    case IrBoundGreater:
        if (s <= b) return 0;
        n = k < 0 ? (s - b - k - 1) / -k : int64_t(uiLimit);
        break;
    case IrBoundGreaterEqual:
        if (s < b) return 0;
        n = k < 0 ? (s - b) / -k + 1 : int64_t(uiLimit);
        break;
    default: return uiLimit;
    }
    return n < int64_t(uiLimit) ? static_cast<MUINT32>(n) : uiLimit;
}
static_assert(IrLoopBoundPasses(0, 1, IrBoundLess, 300, 65025) == 300);
static_assert(IrLoopBoundPasses(0, 1, IrBoundLess, 0, 65025) == 0 && IrLoopBoundPasses(0, 1, IrBoundLess, -5, 9) == 0);
static_assert(IrLoopBoundPasses(0, 2, IrBoundLess, 7, 65025) == 4 &&
              IrLoopBoundPasses(1, 3, IrBoundLessEqual, 7, 99) == 3);
static_assert(IrLoopBoundPasses(10, -2, IrBoundGreater, 0, 99) == 5 &&
              IrLoopBoundPasses(10, -3, IrBoundGreaterEqual, 1, 99) == 4);
static_assert(IrLoopBoundPasses(0, 0, IrBoundLess, 3, 255) == 255 &&
              IrLoopBoundPasses(0, 1, IrBoundLess, 1 << 30, 65025) == 65025);
static_assert(IrLoopBoundPasses(INT32_MIN, 1, IrBoundLess, INT32_MAX, 7) == 7);

// The bound as the int the counter is compared with, for the bound value a
// draw reads (an int uniform is kept as a float): a value between two ints
// compares as the int on the side the test keeps (i < 3.5 as i < 4,
// i <= 3.5 as i <= 3), a value past the int range as the range's end;
// false for NaN, which no comparison holds for.
constexpr bool IrLoopBoundAsInt(MUINT32 uiCompare, float fValue, MINT32* piBound) {
    if (!(fValue == fValue)) return false;
    if (fValue < -2147483648.0f) {
        *piBound = INT32_MIN;
        return true;
    }
    if (fValue >= 2147483648.0f) {
        *piBound = INT32_MAX;
        return true;
    }
    // Floats of 2^23 and more are whole, so the step past the truncation
    // stays inside the range.
    int64_t t = static_cast<int64_t>(fValue);
    const bool bUp = uiCompare == IrBoundLess || uiCompare == IrBoundGreaterEqual;
    if (bUp && fValue > static_cast<float>(t)) ++t;
    if (!bUp && fValue < static_cast<float>(t)) --t;
    *piBound = static_cast<MINT32>(t);
    return true;
}

// A bound that divides the uniform, plus a literal, by a whole literal in
// int division, and scales the quotient: i < (u + iAdded) / iDivisor *
// iScale. The shape's comparison word carries the divisor and the literal
// added beside the comparison, as iAdded * 8192 + iDivisor * 8 + comparison:
// the comparison in bits 0-2, the divisor (1 for none, at most
// kIrLoopBoundMaxDivisor) in bits 3-12, the literal added above them, so
// that the word stays below 2^23 in size and passes through a float exactly
// (the program keeps its int literals as floats).
inline constexpr MINT32 kIrLoopBoundMaxDivisor = 1023;
inline constexpr MINT32 kIrLoopBoundMaxAdded = 1023;
constexpr bool IrLoopBoundPackCompare(MUINT32 uiCompare, MINT32 iDivisor, MINT32 iAdded, MUINT32* puiWord) {
    if (uiCompare > 7 || iDivisor < 1 || iDivisor > kIrLoopBoundMaxDivisor || iAdded < -kIrLoopBoundMaxAdded - 1 ||
        iAdded > kIrLoopBoundMaxAdded)
        return false;
    *puiWord = static_cast<MUINT32>(iAdded * 8192 + iDivisor * 8 + static_cast<MINT32>(uiCompare));
    return true;
}
constexpr MUINT32 IrLoopBoundCompareOf(MINT32 iWord) { return static_cast<MUINT32>(iWord) & 7u; }
constexpr MINT32 IrLoopBoundDivisorOf(MINT32 iWord) {
    return static_cast<MINT32>((static_cast<MUINT32>(iWord) >> 3) & 1023u);
}
constexpr MINT32 IrLoopBoundAddedOf(MINT32 iWord) { return (iWord - (iWord & 8191)) / 8192; }
namespace ir_loop_bound_detail {
constexpr MINT32 Packed(MUINT32 uiCompare, MINT32 iDivisor, MINT32 iAdded) {
    MUINT32 w = 0;
    return IrLoopBoundPackCompare(uiCompare, iDivisor, iAdded, &w) ? static_cast<MINT32>(w) : INT32_MIN;
}
}  // namespace ir_loop_bound_detail
// A bound without division packs as the comparison and a divisor of 1.
static_assert(ir_loop_bound_detail::Packed(IrBoundLessEqual, 1, 0) == (IrBoundLessEqual | 1 << 3));
static_assert(IrLoopBoundCompareOf(ir_loop_bound_detail::Packed(IrBoundGreater, 8, -7)) == IrBoundGreater &&
              IrLoopBoundDivisorOf(ir_loop_bound_detail::Packed(IrBoundGreater, 8, -7)) == 8 &&
              IrLoopBoundAddedOf(ir_loop_bound_detail::Packed(IrBoundGreater, 8, -7)) == -7);
static_assert(IrLoopBoundAddedOf(ir_loop_bound_detail::Packed(IrBoundLess, 1023, 1023)) == 1023 &&
              IrLoopBoundDivisorOf(ir_loop_bound_detail::Packed(IrBoundLess, 1023, -1024)) == 1023 &&
              IrLoopBoundAddedOf(ir_loop_bound_detail::Packed(IrBoundLess, 1023, -1024)) == -1024);
// Every word is a float's whole value.
static_assert(ir_loop_bound_detail::Packed(IrBoundGreaterEqual, 1023, 1023) < (1 << 23) &&
              ir_loop_bound_detail::Packed(IrBoundGreaterEqual, 1023, -1024) > -(1 << 23));
// A divisor of 0 or less (int division's result is undefined or its
// rounding open), or past the field, and a literal past it, are refused.
static_assert(ir_loop_bound_detail::Packed(IrBoundLess, 0, 0) == INT32_MIN &&
              ir_loop_bound_detail::Packed(IrBoundLess, -3, 0) == INT32_MIN &&
              ir_loop_bound_detail::Packed(IrBoundLess, 1024, 0) == INT32_MIN &&
              ir_loop_bound_detail::Packed(IrBoundLess, 2, 1024) == INT32_MIN);

// The two counts a draw loads for such a loop from the uniform's value
// (the bound is the value times iScale, a float product as the program
// computes it; with a divisor, the int quotient of the value plus iAdded,
// times iScale): the board counts at most 255 passes a loop, so n passes
// (at most 255 x 255) run as an outer loop of ceil(n / 255) passes around
// an inner one of ceil(n / outer); 0 and 0 when the loop never runs. The
// loop's own exit test stays in its body, so passes beyond n run with the
// body off.
struct IrLoopBoundCounts {
    MUINT32 outer = 0, inner = 0;
};
// The passes of a bound that divides: GLSL defines int division's rounding
// for a non-negative dividend and a positive divisor only (the quotient
// rounds down). The program's own division truncates toward zero; for a
// negative dividend the count covers the quotient rounded either way, and
// the loop's own test ends it where the program's value says.
constexpr MUINT32 IrLoopBoundDividedPasses(MINT32 iStart, MINT32 iStep, MUINT32 uiCompare, MINT32 iScale, float fValue,
                                           MINT32 iDivisor, MINT32 iAdded, MUINT32 uiLimit) {
    if (!(fValue == fValue)) return 0;
    // An int uniform holds whole values; the range's ends bound the rest.
    const int64_t u = fValue < -2147483648.0f   ? int64_t(INT32_MIN)
                      : fValue >= 2147483648.0f ? int64_t(INT32_MAX)
                                                : static_cast<int64_t>(fValue);
    const int64_t a = u + iAdded, d = iDivisor;
    const int64_t qTrunc = a / d;
    const int64_t qFloor = qTrunc * d > a ? qTrunc - 1 : qTrunc;
    MUINT32 n = 0;
    for (const int64_t q : {qTrunc, qFloor}) {
        int64_t b = q * iScale;
        b = b < INT32_MIN ? INT32_MIN : b > INT32_MAX ? INT32_MAX : b;
        const MUINT32 m = IrLoopBoundPasses(iStart, iStep, uiCompare, static_cast<MINT32>(b), uiLimit);
        n = m > n ? m : n;
    }
    return n;
}

constexpr IrLoopBoundCounts IrLoopBoundCountsFor(MINT32 iStart, MINT32 iStep, MUINT32 uiCompare, MINT32 iScale,
                                                 float fValue, MINT32 iDivisor = 1, MINT32 iAdded = 0) {
    constexpr MUINT32 kPasses = 255;
    MINT32 iBound = 0;
    const float fBound = iScale == 1 ? fValue : fValue * static_cast<float>(iScale);
    const MUINT32 n = iDivisor > 1 || iAdded != 0
                          ? IrLoopBoundDividedPasses(iStart, iStep, uiCompare, iScale, fValue,
                                                     iDivisor < 1 ? 1 : iDivisor, iAdded, kPasses * kPasses)
                      : IrLoopBoundAsInt(uiCompare, fBound, &iBound)
                          ? IrLoopBoundPasses(iStart, iStep, uiCompare, iBound, kPasses * kPasses)
                          : 0;
    IrLoopBoundCounts c;
    c.outer = (n + kPasses - 1) / kPasses;
    c.inner = c.outer != 0 ? (n + c.outer - 1) / c.outer : 0;
    return c;
}
static_assert(IrLoopBoundCountsFor(0, 1, IrBoundLess, 1, 300.0f).outer == 2 &&
              IrLoopBoundCountsFor(0, 1, IrBoundLess, 1, 300.0f).inner == 150);
static_assert(IrLoopBoundCountsFor(0, 1, IrBoundLess, 1, -4.0f).outer == 0 &&
              IrLoopBoundCountsFor(0, 1, IrBoundLess, 1, 70000.0f).inner == 255);
// A float bound: x < 3.5 holds for 0, 1, 2, 3; x <= 3.5 and x > -2.5 by
// 3 steps of 1 (0, 1, 2, 3 and 0, -1, -2); x >= -2.5 for 0, -1, -2.
static_assert(IrLoopBoundCountsFor(0, 1, IrBoundLess, 1, 3.5f).inner == 4 &&
              IrLoopBoundCountsFor(0, 1, IrBoundLessEqual, 1, 3.5f).inner == 4);
static_assert(IrLoopBoundCountsFor(0, -1, IrBoundGreater, 1, -2.5f).inner == 3 &&
              IrLoopBoundCountsFor(0, -1, IrBoundGreaterEqual, 1, -2.5f).inner == 3);
static_assert(IrLoopBoundCountsFor(0, 1, IrBoundLess, 1, -0.5f).inner == 0 &&
              IrLoopBoundCountsFor(0, 1, IrBoundLessEqual, 1, -0.5f).inner == 0);
// Past the int range and NaN: every pass the board holds, or none.
static_assert(IrLoopBoundCountsFor(0, 1, IrBoundLess, 1, 3e9f).outer == 255 &&
              IrLoopBoundCountsFor(0, -1, IrBoundGreater, 1, 3e9f).outer == 0);
static_assert(IrLoopBoundCountsFor(0, -1, IrBoundGreater, 1, __builtin_nanf("")).outer == 0 &&
              IrLoopBoundCountsFor(0, 1, IrBoundLess, 1, __builtin_nanf("")).outer == 0);
// A scaled bound: i < 3 * u for u = 7 runs 21 passes, i >= u * -2 counting
// down from 0 for u = 5 runs 11 (0, -1, ..., -10); x < 2 * 3.25 holds for
// 0 to 6; a product past the int range is the range's end.
static_assert(IrLoopBoundCountsFor(0, 1, IrBoundLess, 3, 7.0f).inner == 21 &&
              IrLoopBoundCountsFor(0, -1, IrBoundGreaterEqual, -2, 5.0f).inner == 11);
static_assert(IrLoopBoundCountsFor(0, 1, IrBoundLess, 2, 3.25f).inner == 7 &&
              IrLoopBoundCountsFor(0, 1, IrBoundLess, 2, 2e9f).outer == 255);
static_assert(IrLoopBoundCountsFor(0, 1, IrBoundLess, -2, 200.0f).outer == 0 &&
              IrLoopBoundCountsFor(0, 1, IrBoundLess, 4, 100.0f).outer == 2);
// A divided bound: i < u / 3 for u = 20 runs 6 passes, i < (u + 2) / 4 * 2
// for u = 1000 runs 2 x 250 (500 passes), i >= u / 8 * -1 counting down
// for u = 100 runs 13 (0 to -12), i < (u + 7) / 5 for u = -7 none.
static_assert(IrLoopBoundCountsFor(0, 1, IrBoundLess, 1, 20.0f, 3, 0).inner == 6 &&
              IrLoopBoundCountsFor(0, 1, IrBoundLess, 2, 1000.0f, 4, 2).outer == 2 &&
              IrLoopBoundCountsFor(0, 1, IrBoundLess, 2, 1000.0f, 4, 2).inner == 250);
static_assert(IrLoopBoundCountsFor(0, -1, IrBoundGreaterEqual, -1, 100.0f, 8, 0).inner == 13 &&
              IrLoopBoundCountsFor(0, 1, IrBoundLess, 1, -7.0f, 5, 7).outer == 0);
// The quotient rounds down for a non-negative dividend, 19 / 4 as 4 and 20
// / 4 as 5; i <= (u + 1) / 4 from 0 for u = 18 runs 5 passes, for u = 19 6.
static_assert(IrLoopBoundCountsFor(0, 1, IrBoundLess, 1, 19.0f, 4, 0).inner == 4 &&
              IrLoopBoundCountsFor(0, 1, IrBoundLess, 1, 20.0f, 4, 0).inner == 5);
static_assert(IrLoopBoundCountsFor(0, 1, IrBoundLessEqual, 1, 18.0f, 4, 1).inner == 5 &&
              IrLoopBoundCountsFor(0, 1, IrBoundLessEqual, 1, 19.0f, 4, 1).inner == 6);
// A negative dividend: -5 / 2 is -2 truncated or -3 rounded down; i > u / 2
// from 0 down covers both (3 passes: 0, -1, -2), i < u / 2 from -4 up both
// (2 passes: -4, -3). NaN runs none, a value past the int range the most.
static_assert(IrLoopBoundCountsFor(0, -1, IrBoundGreater, 1, -5.0f, 2, 0).inner == 3 &&
              IrLoopBoundCountsFor(-4, 1, IrBoundLess, 1, -5.0f, 2, 0).inner == 2);
static_assert(IrLoopBoundCountsFor(0, 1, IrBoundLess, 1, __builtin_nanf(""), 2, 0).outer == 0 &&
              IrLoopBoundCountsFor(0, 1, IrBoundLess, 1, 3e9f, 2, 0).outer == 255);
