// The lowering library of the built-in functions: per-component reciprocal,
// reciprocal square root, exponential and logarithm, square root, dot
// products and vector tests; polynomial evaluation and range reduction; and
// the trigonometric functions the IR has no instruction for.
#include "Common/ICD/GLSLCompiler/Tolvan/IrInstruction.h"
#include "Common/ICD/GLSLCompiler/Tolvan/TreeToIrTranslator.h"
#include "Common/ICD/GLSLCompiler/Tolvan/XlateEmitter.h"

using namespace XlateSupport;

namespace {

// Single-precision constants, as bits.
constexpr MUINT32 kOne = 0x3F800000u;
constexpr MUINT32 kHalfPi = 0x3FC90FDBu;
constexpr MUINT32 kPi = 0x40490FDBu;

// Coefficients in these tables run from the highest power down to the constant term, the order
// emitPolynomial reads them in. This one is a polynomial in x squared, and emitAtanCore multiplies
// the result by x.
constexpr MUINT32 kAtan7[7] = {0x3C00D565u, 0xBD179AF2u, 0x3DABC4A9u, 0xBE0A1BDDu,
                               0x3E4B961Du, 0xBEAAA1BBu, 0x3F7FFFF5u};
// The constant term has the same bits as kHalfPi, so the subtraction in lowerAsinAcos cancels at x
// = 0 and asin(0) comes out as 0.
constexpr MUINT32 kAsin6[6] = {0xBBD62BB0u, 0x3CC440B5u, 0xBD459490u, 0x3DB5D752u, 0xBE5BBF12u, 0x3FC90FDBu};
constexpr MUINT32 kAcos6[6] = {0xBB8CDCEBu, 0x3C9DB3DDu, 0xBD37C95Fu, 0x3DB3E700u, 0xBE5BA7EAu, 0x3FC90FD0u};
// Numerator and denominator of the tangent's quotient, both in the square of the reduced angle.
// The constant terms are nearly equal, so the quotient is about 1 near 0 and tan(x) is about x.
constexpr MUINT32 kTanP[3] = {0x3C425914u, 0xBF954434u, 0x41262E4Fu};
constexpr MUINT32 kTanQ[3] = {0x3E2DD0E6u, 0xC0941A7Cu, 0x41262E4Eu};

static_assert(std::bit_cast<float>(kAcos6[5]) == 1.57079506f && std::bit_cast<float>(kHalfPi) == 1.57079637f);
static_assert(std::bit_cast<float>(kTanP[2]) == 10.3863058f && std::bit_cast<float>(kAtan7[6]) == 0.999999344f);

}  // namespace

// ---- primitives

MBOOL TreeToIrTranslator::emitPerComponent(TTreeNode* pNode, MUINT32 uiOpcode, const IrOperand& x, const IrOperand& d) {
    // Emits one scalar instruction for each component in x's mask; d's own mask is replaced. A
    // mask of x and z gives two instructions, writing masks 1 and 4. If d shares x's register, x
    // must not be swizzled across components, or a later instruction would read one already
    // overwritten.
    for (MUINT32 c = 0; c < 4; ++c) {
        if (!(x.writeMask & (1u << c))) continue;
        IrInstruction* pInsn = newInstruction(uiOpcode, pNode);
        if (pInsn == nullptr) return 0;
        pInsn->dest = d;
        pInsn->dest.writeMask = 1u << c;
        pInsn->src[0] = x;
        pInsn->src[0].writeMask = 1u << c;
        // Spreads the component that x's swizzle selects for position c over all positions, so the
        // scalar opcode reads the right value wherever it looks.
        pInsn->src[0].swizzle = Replicate(Selector(x.swizzle, c));
        if (!appendStatement(pInsn)) return 0;
    }
    return 1;
}

MBOOL TreeToIrTranslator::emitReciprocal(TTreeNode* pNode, const IrOperand& x, const IrOperand& d) {
    return emitPerComponent(pNode, IrOpRcp, x, d);
}
MBOOL TreeToIrTranslator::emitReciprocalSqrt(TTreeNode* pNode, const IrOperand& x, const IrOperand& d) {
    return emitPerComponent(pNode, IrOpRsq, x, d);
}
MBOOL TreeToIrTranslator::emitExp2(TTreeNode* pNode, const IrOperand& x, const IrOperand& d) {
    return emitPerComponent(pNode, IrOpExp, x, d);
}
MBOOL TreeToIrTranslator::emitLog2(TTreeNode* pNode, const IrOperand& x, const IrOperand& d) {
    return emitPerComponent(pNode, IrOpLog, x, d);
}

// Computes x * (1 / sqrt(x)): for 4 that is 4 * 0.5 = 2. At x = 0 the product would be 0 times
// infinity, so the closing compare picks x itself, which is 0.
MBOOL TreeToIrTranslator::lowerSqrt(TTreeNode* pNode, const IrOperand& x, const IrOperand& d) {
    IrOperand t = d;
    // x is read again after t has been written, by the multiply and by the compare, so t needs a
    // register of its own when d is x's register.
    if (x.registerNumber == d.registerNumber) SetRegister(t, ++registerCounter);
    if (!emitReciprocalSqrt(pNode, x, t)) return 0;
    XlateEmitter s{*this, pNode, true};
    IrInstruction* pMul = s.make(IrOpMul, t, {t, x}, 0, 0, true);
    if (pMul == nullptr || !appendStatement(pMul)) return 0;
    IrInstruction* pCmp = s.make(IrOpCmp, d, {x, x, t}, 0, IrCmpEq, true);
    return pCmp != nullptr && appendStatement(pCmp);
}

MBOOL TreeToIrTranslator::emitDot(TTreeNode* pNode, MUINT32 n, const IrOperand& a, const IrOperand& b,
                                  const IrOperand& d) {
    static constexpr MUINT32 kOpcodes[5] = {0, IrOpMul, IrOpDp2, IrOpDp3, IrOpDp4};
    // Also keeps entry 0 of the opcode table, a mere filler, from being used. With n = 1 the dot
    // product is a plain multiply.
    if (n < 1 || n > 4) return 0;
    IrInstruction* pInsn = newInstruction(kOpcodes[n], pNode);
    if (pInsn == nullptr) return 0;
    pInsn->dest = d;
    pInsn->src[0] = a;
    pInsn->src[1] = b;
    pInsn->srcModifier[0] = 0;
    pInsn->srcModifier[1] = 0;
    // The sources are read over the first n components whatever d writes, so a three-component dot
    // product can go to a single component.
    pInsn->src[0].writeMask = MaskOf(n);
    pInsn->src[1].writeMask = MaskOf(n);
    return emitInstruction(pInsn, 2);
}

// Relies on x holding 0 or 1 in each component, so that x dot x is the number of set ones. For (1,
// 1, 0) the sum is 2: compared equal with k = 3 it gives false, compared unequal with k = 0 it
// gives true.
MBOOL TreeToIrTranslator::emitVectorTest(TTreeNode* pNode, MUINT32 uiCompare, MUINT32 n, MUINT32 k, const IrOperand& x,
                                         const IrOperand& d) {
    // The dot product counts the set components. Tested against a count k
    // other than 0, the count is a number, not a truth value: a boolean
    // destination would hold it as 1 once the passes fold it, and all() of a
    // constant vector would compare 1 with n. It goes through a float
    // temporary then.
    IrOperand sum = d;
    if (k != 0 && IsBoolClass(d.registerKind)) {
        sum = newTemporaryLike(d);
        sum.registerKind = IrRegTemp;
    }
    if (!emitDot(pNode, n, x, x, sum)) return 0;
    const IrOperand kv = floatImmediate(IrWordOf(static_cast<MFLOAT32>(k)), d.writeMask);
    if (!kv.present()) return 0;
    IrInstruction* pSet = newInstruction(IrOpSetCompare, pNode);
    if (pSet == nullptr) return 0;
    pSet->compare = static_cast<MUINT8>(uiCompare);
    pSet->dest = d;
    pSet->src[0] = sum;
    pSet->src[1] = kv;
    return appendStatement(pSet);
}

// ---- polynomials and range reduction

MBOOL TreeToIrTranslator::emitPolynomial(TTreeNode* pNode, const IrOperand& x, const IrOperand& d,
                                         const MUINT32* puiCoefficients, MUINT32 n) {
    // The two-lane form needs a spare component, hence the single-component test, and pays off
    // only above 5 coefficients: 6 take 4 instructions, not 5, and 7 take 5, not 6, while 5 take 4
    // either way.
    if (ComponentCount(x.writeMask) <= 1 && n > 5) return emitPolynomialTwoLane(pNode, x, d, puiCoefficients, n);
    return emitPolynomialHorner(pNode, x, d, puiCoefficients, n);
}

// Each step computes d = d * x + c, so a, b, c yields (a * x + b) * x + c in two instructions. d
// must not share x's register, since x is read in every step. At least two coefficients are
// needed; with fewer nothing is written to d.
MBOOL TreeToIrTranslator::emitPolynomialHorner(TTreeNode* pNode, const IrOperand& x, const IrOperand& d,
                                               const MUINT32* puiCoefficients, MUINT32 n) {
    XlateEmitter s{*this, pNode, true};
    for (MUINT32 i = 1; i < n; ++i) {
        const IrOperand c = s.k(puiCoefficients[i], x.writeMask);
        if (!c.present()) return 0;
        if (i == 1) {
            const IrOperand c0 = s.k(puiCoefficients[0], x.writeMask);
            IrInstruction* pFirst = s.make(IrOpMad, d, {x, c0, c}, 0, 0, true);
            if (!c0.present() || pFirst == nullptr || !appendStatement(pFirst)) return 0;
        } else {
            IrInstruction* pNext = s.make(IrOpMad, d, {d, x, c}, 0, 0, true);
            if (pNext == nullptr) return 0;
            // d is read back here as a source and may carry another mask than x, so it takes x's.
            pNext->src[0].writeMask = x.writeMask;
            if (!appendStatement(pNext)) return 0;
        }
    }
    return 1;
}

// Splits the polynomial by even and odd powers and evaluates both halves at once in u = x * x. For
// a, b, c, e the lanes hold a * u + c and b * u + e, and the result is x * (a * u + c) + (b * u +
// e).
MBOOL TreeToIrTranslator::emitPolynomialTwoLane(TTreeNode* pNode, const IrOperand& x, const IrOperand& d,
                                                const MUINT32* puiCoefficients, MUINT32 n) {
    // Index of the lowest component in x's mask: mask 4 gives 2. The extra bit makes an empty mask
    // count to 4, which the final masking turns into 0.
    const MUINT32 k = static_cast<MUINT32>(std::countr_zero(x.writeMask | 0x10u)) & 3u;
    XlateEmitter s{*this, pNode, true};
    const IrOperand u = newTemporaryLike(x);
    if (!s.emit(IrOpMul, u, {x, x})) return 0;
    // The padded list: an odd count gets a leading 0.
    MUINT32 auiPadded[16] = {};
    // An even count is needed to fill pairs. The leading 0 is the coefficient of one higher power
    // and leaves the value unchanged: 7 coefficients become 8.
    const MUINT32 uiPad = n & 1u;
    if (n + uiPad > 16) return 0;
    for (MUINT32 i = 0; i < n; ++i) auiPadded[i + uiPad] = puiCoefficients[i];
    const MUINT32 uiLength = n + uiPad;
    IrOperand w = newTemporaryLike(x);
    w.writeMask = IrMaskX | IrMaskY;
    IrOperand lanes = u;
    lanes.writeMask = IrMaskX | IrMaskY;
    lanes.swizzle = k | k << 2;  // (k, k, x, x)
    // Pairs 0 and 1 open the lanes; each further pair is one more step.
    IrOperand group;
    for (MUINT32 j = 1; 2 * j < uiLength; ++j) {
        const MUINT32 uiFirst = (2 * j) & ~3u;
        // One constant holds two pairs, so a new one is loaded at every second pair. With length
        // 8, j = 1 loads elements 0 to 3, j = 2 loads 4 to 7, and j = 3 reads the upper half of
        // the latter. With length 6 the second constant has just two elements.
        if (j == 1 || (2 * j) % 4 == 0) {
            const MUINT32 uiStart = j == 1 ? 0 : uiFirst;
            group = floatVectorConstant(auiPadded + uiStart, uiLength - uiStart >= 4 ? 4 : 2);
            if (!group.present()) return 0;
        }
        IrOperand pair = group;
        pair.writeMask = IrMaskX | IrMaskY;
        pair.swizzle = (2 * j) % 4 == 0 ? 0x04u : 0x0Eu;  // .xyxx or .zwxx
        IrInstruction* pMad = nullptr;
        // The first step has no running value yet: it multiplies pair 0 by u and adds pair 1, both
        // from the first constant.
        if (j == 1) {
            IrOperand first = group;
            first.writeMask = IrMaskX | IrMaskY;
            first.swizzle = 0x04u;
            pMad = s.make(IrOpMad, w, {lanes, first, pair}, 0, 0, true);
        } else {
            IrOperand wr = w;
            wr.swizzle = IrSwizzleIdentity;
            pMad = s.make(IrOpMad, w, {lanes, wr, pair}, 0, 0, true);
        }
        if (pMad == nullptr || !appendStatement(pMad)) return 0;
    }
    IrOperand wx = w;
    wx.writeMask = x.writeMask;
    wx.swizzle = 0;  // w.x in every position
    IrOperand wy = wx;
    wy.swizzle = 1u << (2 * k);  // w.y at position k
    // Joins the halves as x * w.x + w.y. emit gives the sources d's mask, and wy selects w.y only
    // at position k, so d must write the same component as x.
    return s.emit(IrOpMad, d, {x, wx, wy}) ? 1 : 0;
}

// Shifts x by whole periods into the range from lo up to hi, as frac((x - lo) / r) * r + lo with r
// = hi - lo. For -pi/2 to pi/2 and x = 2: 2 / pi + 0.5 = 1.1366, the fraction 0.1366 times pi is
// 0.4292, and minus pi/2 that is -1.1416, which is 2 - pi. hi must lie above lo, as r is a
// divisor.
MBOOL TreeToIrTranslator::emitRangeReduce(TTreeNode* pNode, const IrOperand& x, const IrOperand& d, MUINT32 uiLoBits,
                                          MUINT32 uiHiBits) {
    const long double lo = IrFloatOf(uiLoBits);
    const long double hi = IrFloatOf(uiHiBits);
    const MFLOAT32 r = static_cast<MFLOAT32>(hi - lo);
    const MFLOAT32 inv = static_cast<MFLOAT32>(1.0L / static_cast<long double>(r));
    const MFLOAT32 off = static_cast<MFLOAT32>(-lo / static_cast<long double>(r));
    XlateEmitter s{*this, pNode, true};
    const IrOperand kInv = s.k(IrWordOf(inv), x.writeMask);
    const IrOperand kOff = s.k(IrWordOf(off), x.writeMask);
    // The first instruction reads x, so its constants take x's mask; the later two work on d in
    // place, and theirs take d's.
    const IrOperand kR = s.k(IrWordOf(r), d.writeMask);
    const IrOperand kLo = s.k(uiLoBits, d.writeMask);
    if (!kInv.present() || !kOff.present() || !kR.present() || !kLo.present()) return 0;
    IrInstruction* pScale = s.make(IrOpMad, d, {x, kInv, kOff}, 0, 0, true);
    if (pScale == nullptr || !appendStatement(pScale)) return 0;
    return s.emit(IrOpFrc, d, {d}) && s.emit(IrOpMad, d, {d, kR, kLo});
}

// ---- trigonometric lowerings

MBOOL TreeToIrTranslator::emitAtanCore(TTreeNode* pNode, const IrOperand& x, const IrOperand& d) {
    XlateEmitter s{*this, pNode, true};
    const IrOperand t1 = newTemporaryLike(x);
    if (!s.emit(IrOpMul, t1, {x, x})) return 0;
    if (!emitPolynomial(pNode, t1, d, kAtan7, 7)) return 0;
    return s.emit(IrOpMul, d, {d, x});
}

// Uses atan(a) = pi/2 - atan(1/a) for a = |x| from 1 up, then restores the sign. For x = -2: the
// core gets 0.5 and gives 0.4636, pi/2 minus that is 1.1072, and the sign makes it -1.1072.
MBOOL TreeToIrTranslator::lowerAtan(TTreeNode* pNode, const IrOperand& x, const IrOperand& d) {
    XlateEmitter s{*this, pNode, true};
    const IrOperand t1 = newTemporaryLike(x);
    if (!s.emit(IrOpAbs, t1, {x})) return 0;
    const IrOperand t2 = newTemporaryLike(x);
    if (!emitReciprocal(pNode, t1, t2)) return 0;
    const IrOperand t3 = newTemporaryLike(x);
    const IrOperand t4 = newTemporaryLike(x);
    // IrOpCmp tests its first source against 0 and takes the second source if true, else the
    // third. Here |x| - 1 < 0 keeps |x|, so the reciprocal of 0 is computed but never chosen.
    if (!s.emit(IrOpSub, t3, {t1, s.k(kOne, x.writeMask)}) || !s.emit(IrOpCmp, t4, {t3, t1, t2}, 0, IrCmpLt)) return 0;
    const IrOperand t5 = newTemporaryLike(x);
    if (!emitAtanCore(pNode, t4, t5)) return 0;
    const IrOperand t6 = newTemporaryLike(x);
    return s.emit(IrOpSub, t6, {s.k(kHalfPi, x.writeMask), t5}) && s.emit(IrOpCmp, t5, {t3, t5, t6}, 0, IrCmpLt) &&
           s.emit(IrOpCmp, d, {x, t5, t5}, 1u << 1, IrCmpLt);
}

// Divides the smaller magnitude by the larger, so the core's argument stays within 0 to 1, and
// then undoes the folding in steps. d is written only by the last instruction, after y and x have
// been read.
MBOOL TreeToIrTranslator::lowerAtan2(TTreeNode* pNode, const IrOperand& y, const IrOperand& x, const IrOperand& d) {
    XlateEmitter s{*this, pNode, true};
    const IrOperand t1 = newTemporaryLike(y);
    const IrOperand t2 = newTemporaryLike(y);
    const IrOperand t3 = newTemporaryLike(y);
    const IrOperand t4 = newTemporaryLike(y);
    if (!s.emit(IrOpAbs, t1, {y}) || !s.emit(IrOpAbs, t2, {x}) || !s.emit(IrOpMax, t3, {t1, t2}) ||
        !s.emit(IrOpMin, t4, {t1, t2}))
        return 0;
    const IrOperand t5 = newTemporaryLike(y);
    if (!emitReciprocal(pNode, t3, t5)) return 0;
    const IrOperand t6 = newTemporaryLike(y);
    if (!s.emit(IrOpMul, t6, {t4, t5})) return 0;
    const IrOperand t7 = newTemporaryLike(y);
    if (!emitAtanCore(pNode, t6, t7)) return 0;
    const IrOperand t8 = newTemporaryLike(y);
    const IrOperand t9 = newTemporaryLike(y);
    // The order matters: first the swap when |y| >= |x|, then the mirror for negative x, then the
    // sign of y. For y = 1, x = -1 the core gives 0.7854, the swap leaves 0.7854, the mirror gives
    // pi - 0.7854 = 2.3562, and y keeps it positive.
    return s.emit(IrOpSub, t8, {t1, t2}) && s.emit(IrOpSub, t9, {s.k(kHalfPi, y.writeMask), t7}) &&
           s.emit(IrOpCmp, t7, {t8, t7, t9}, 0, IrCmpLt) && s.emit(IrOpSub, t9, {s.k(kPi, y.writeMask), t7}) &&
           s.emit(IrOpCmp, t7, {x, t9, t7}, 0, IrCmpLt) && s.emit(IrOpCmp, d, {y, t7, t7}, 1u << 1, IrCmpLt);
}

// Both functions use P(|x|) * sqrt(1 - |x|), which approximates acos(|x|), with a coefficient
// table for each. Asin is pi/2 minus that with the sign of x put back; acos takes it as it is for
// x > 0 and subtracts it from pi otherwise.
MBOOL TreeToIrTranslator::lowerAsinAcos(TTreeNode* pNode, MUINT32 uiCode, const IrOperand& x, const IrOperand& d) {
    const bool bAsin = uiCode == OpArcSine;
    XlateEmitter s{*this, pNode, true};
    const IrOperand t1 = newTemporaryLike(x);
    if (!s.emit(IrOpAbs, t1, {x})) return 0;
    const IrOperand t2 = newTemporaryLike(x);
    if (!emitPolynomial(pNode, t1, t2, bAsin ? kAsin6 : kAcos6, 6)) return 0;
    const IrOperand t3 = newTemporaryLike(x);
    if (!s.emit(IrOpSub, t3, {s.k(kOne, x.writeMask), t1}) || !s.emit(IrOpMul, t2, {t2, t3})) return 0;
    const IrOperand t4 = newTemporaryLike(x);
    // Multiplying by 1 - |x| and then by its reciprocal square root amounts to multiplying by the
    // square root. At |x| = 1 the reciprocal root is infinite, so the compare puts 0 in its place:
    // acos(-1) becomes pi - 0 and asin(1) becomes pi/2.
    if (!emitReciprocalSqrt(pNode, t3, t4) || !s.emit(IrOpCmp, t4, {t3, t3, t4}, 0, IrCmpEq)) return 0;
    if (bAsin) {
        // Negating source 0 turns the multiply-add into pi/2 - t2 * t4. The compare then negates
        // its second source, the one taken for x < 0.
        return s.emit(IrOpMad, t2, {t2, t4, s.k(kHalfPi, x.writeMask)}, 1u << 0) &&
               s.emit(IrOpCmp, d, {x, t2, t2}, 1u << 1, IrCmpLt);
    }
    const IrOperand t5 = newTemporaryLike(x);
    return s.emit(IrOpMul, t2, {t2, t4}) && s.emit(IrOpSub, t5, {s.k(kPi, x.writeMask), t2}) &&
           s.emit(IrOpCmp, d, {x, t2, t5}, 0, IrCmpGt);
}

// The tangent repeats every pi, so x is first brought into -pi/2 to pi/2. The result is t1 * P(u)
// / Q(u) with u = t1 * t1, the division done as a multiply by the reciprocal.
MBOOL TreeToIrTranslator::lowerTan(TTreeNode* pNode, const IrOperand& x, const IrOperand& d) {
    XlateEmitter s{*this, pNode, true};
    const IrOperand t1 = newTemporaryLike(x);
    if (!emitRangeReduce(pNode, x, t1, 0xBFC90FDBu, 0x3FC90FDBu)) return 0;
    const IrOperand t2 = newTemporaryLike(x);
    if (!s.emit(IrOpMul, t2, {t1, t1})) return 0;
    IrOperand t3 = newTemporaryLike(x);
    if (ComponentCount(x.writeMask) <= 1) {
        const MUINT32 k = static_cast<MUINT32>(std::countr_zero(x.writeMask | 0x10u)) & 3u;
        // Interleaves the tables so that one vector instruction advances both polynomials: the x
        // lane runs P and the y lane runs Q.
        static constexpr MUINT32 kLanes01[4] = {kTanP[0], kTanQ[0], kTanP[1], kTanQ[1]};
        static constexpr MUINT32 kLanes2[2] = {kTanP[2], kTanQ[2]};
        IrOperand k01 = floatVectorConstant(kLanes01, 4);
        IrOperand k2 = floatVectorConstant(kLanes2, 2);
        if (!k01.present() || !k2.present()) return 0;
        t3.writeMask = IrMaskX | IrMaskY;
        IrOperand u = t2;
        u.writeMask = IrMaskX | IrMaskY;
        u.swizzle = k | k << 2;
        IrOperand lo = k01, hi = k01, last = k2;
        lo.writeMask = hi.writeMask = last.writeMask = IrMaskX | IrMaskY;
        lo.swizzle = last.swizzle = 0x04u;
        hi.swizzle = 0x0Eu;
        // Two steps finish both lanes: u * (P0, Q0) + (P1, Q1), then u times that plus (P2, Q2). u
        // is t2's component k read into both lanes.
        IrInstruction* pFirst = s.make(IrOpMad, t3, {u, lo, hi}, 0, 0, true);
        IrInstruction* pSecond = s.make(IrOpMad, t3, {u, t3, last}, 0, 0, true);
        if (pFirst == nullptr || pSecond == nullptr || !appendStatement(pFirst) || !appendStatement(pSecond)) return 0;
        IrOperand p = t3;
        p.writeMask = x.writeMask;
        p.swizzle = 0;  // .xxxx
        if (!s.emit(IrOpMul, d, {p, t1})) return 0;
        IrOperand q = t3;
        // The mask limits the reciprocal to one instruction that overwrites Q in the y lane.
        q.writeMask = IrMaskY;
        if (!emitReciprocal(pNode, q, t3)) return 0;
        IrOperand r = t3;
        r.writeMask = x.writeMask;
        r.swizzle = 1u << (2 * k);  // y at component k
        return s.emit(IrOpMul, d, {d, r});
    }
    // With several components no lane is spare, so the polynomials run one after the other: d
    // collects the numerator while t3 holds the denominator and then its reciprocal.
    return emitPolynomial(pNode, t2, d, kTanP, 3) && s.emit(IrOpMul, d, {d, t1}) &&
           emitPolynomial(pNode, t2, t3, kTanQ, 3) && emitReciprocal(pNode, t3, t3) && s.emit(IrOpMul, d, {d, t3});
}
