// The built-in functions: the one-argument functions of the unary nodes and
// the calls of several arguments of the aggregate nodes, each expanded into
// a fixed sequence of instructions, some through the lowering library.
#include <stdio.h>

#include "Common/ICD/GLSLCompiler/Tolvan/IrInstruction.h"
#include "Common/ICD/GLSLCompiler/Tolvan/TreeToIrTranslator.h"
#include "Common/ICD/GLSLCompiler/Tolvan/XlateEmitter.h"

using namespace XlateSupport;

namespace {

const TType& NodeType(TTreeOperatorNode* pNode) { return static_cast<const TTreeTypedNode*>(pNode)->getNodeType(); }
// Reads p->type without a test, so handlers that fetch operands with operandsAboveMarker check the
// type for null before they ask for the size.
MUINT32 SizeOf(const XlateNode* p) { return static_cast<MUINT32>(p->type->getVectorSize()); }

// The expansions here work on values that fit one register; matrices and structures fail this test
// and are refused before anything is emitted.
bool ScalarOrVector(const IrOperand& op) { return op.shape == IrShapeScalar || op.shape == IrShapeVector; }

// Takes its operand by value, so the caller's copy keeps its own mask. On a source the mask names
// the components that are read, and it is usually set to match the destination.
IrOperand WithMask(IrOperand op, MUINT32 uiMask) {
    op.writeMask = uiMask;
    return op;
}
// A swizzle holds one two-bit selector for each component, x in the lowest bits, so swizzle 0
// reads x in all four places.
IrOperand WithSwizzle(IrOperand op, MUINT32 uiSwizzle) {
    op.swizzle = uiSwizzle;
    return op;
}
// A scalar read in every component of the mask.
IrOperand Replicated(const IrOperand& op, MUINT32 uiMask) {
    return WithMask(WithSwizzle(op, ReplicateFirst(op)), uiMask);
}

}  // namespace

// The result gets a temporary of its own, separate from the operands. The sequences below depend
// on that: they write the result early and still read the operands in later instructions.
IrOperand TreeToIrTranslator::newResult(TTreeOperatorNode* pNode) { return newTemporary(NodeType(pNode)); }

// Fails at once, without emitting anything or touching the operand stack.
MBOOL TreeToIrTranslator::rejectVendorOperator(TTreeOperatorNode*) { return 0; }

// ---- one-argument built-ins

MBOOL TreeToIrTranslator::closeUnaryBuiltin(TTreeOperatorNode* pNode) {
    // The usual order of the handlers here is to read the operands above the marker, refuse shapes
    // and register classes the expansion cannot take, emit the instructions, and only then pop the
    // operands and push the result. A return of 0 means failure. The operand is copied because its
    // mask and swizzle are needed through the whole sequence.
    XlateNode* e[1];
    if (!typedOperands(1, e)) return 0;
    const IrOperand x = e[0]->operand;
    if (!ScalarOrVector(x) || !IsFloatClass(x.registerKind)) return 0;
    const IrOperand t = newResult(pNode);
    // These functions work component by component, so the result must have exactly as many
    // components as the operand.
    if (!ScalarOrVector(t) || !IsFloatClass(t.registerKind) ||
        SizeOf(e[0]) != static_cast<MUINT32>(NodeType(pNode).getVectorSize()))
        return 0;
    XlateEmitter em{*this, pNode};
    const MUINT32 uiCode = pNode->getOperator();
    bool bOk = false;
    // Multiplies by one float constant, given as its IEEE bit pattern, and leaves the product in
    // t. It fails when no immediate can be made.
    auto scale = [&](const IrOperand& a, MUINT32 uiBits, MUINT32 uiMask) {
        const IrOperand k = floatImmediate(uiBits, uiMask);
        return k.present() && em.emit(IrOpMul, t, {a, k});
    };
    switch (uiCode) {
    case OpRadians: bOk = scale(x, 0x3C8EFA35u, x.writeMask); break;
    case OpDegrees: bOk = scale(x, 0x42652EE0u, x.writeMask); break;
    case OpSine:
    case OpCosine: {
        // The reduction works on x's register as it is stored, with the identity swizzle and the
        // components in uiSet. Afterwards r takes over x's swizzle and mask, so reading r picks
        // the reduced values in the same order as reading x would have. The two bit patterns are
        // -pi and +pi, the bounds of the reduction.
        const MUINT32 uiSet = ComponentSet(x);
        IrOperand r;
        r.shape = x.shape;
        r.registerCount = 1;
        r.writeMask = uiSet;
        SetRegister(r, ++registerCounter);
        IrOperand xr = WithSwizzle(WithMask(x, uiSet), IrSwizzleIdentity);
        bOk = emitRangeReduce(pNode, xr, r, 0xC0490FDBu, 0x40490FDBu);
        r.swizzle = x.swizzle;
        r.writeMask = x.writeMask;
        bOk = bOk && em.emit(uiCode == OpSine ? IrOpSin : IrOpCos, t, {r});
        break;
    }
    case OpTangent: bOk = lowerTan(pNode, x, t); break;
    case OpArcSine:
    case OpArcCosine: bOk = lowerAsinAcos(pNode, uiCode, x, t); break;
    case OpArcTangent: bOk = lowerAtan(pNode, x, t); break;
    // exp(x) is 2 raised to x * log2(e), the factor being about 1.4427. The product goes to t and
    // is raised in place: x = 1 gives the exponent 1.4427 and a result of about 2.718.
    case OpExp: bOk = scale(x, 0x3FB8AA3Bu, x.writeMask) && emitExp2(pNode, t, t); break;
    case OpLog: {
        // ln(x) is log2(x) * ln(2), the factor being about 0.6931, so x = 8 gives 3 and then about
        // 2.079. The constant is obtained first, so a failure there leaves nothing emitted.
        const IrOperand k = floatImmediate(0x3F317218u, t.writeMask);
        bOk = k.present() && emitLog2(pNode, x, t) && em.emit(IrOpMul, t, {t, k});
        break;
    }
    case OpExp2: bOk = emitExp2(pNode, x, t); break;
    case OpLog2: bOk = emitLog2(pNode, x, t); break;
    case OpSqrt: bOk = lowerSqrt(pNode, x, t); break;
    case OpInverseSqrt: bOk = emitReciprocalSqrt(pNode, x, t); break;
    case OpAbsoluteValue: bOk = em.emit(IrOpAbs, t, {x}); break;
    case OpSign: bOk = em.emit(IrOpSgn, t, {x}); break;
    case OpFloor: bOk = em.emit(IrOpFloor, t, {x}); break;
    case OpCeiling: bOk = em.emit(IrOpCeil, t, {x}); break;
    case OpFraction: bOk = em.emit(IrOpFrc, t, {x}); break;
    case OpDPdx: bOk = em.emit(IrOpDsx, t, {x}); break;
    case OpDPdy: bOk = em.emit(IrOpDsy, t, {x}); break;
    case OpNormalize: {
        // A scalar's direction is its sign, exactly: x * rsq(x * x) can
        // miss +-1 by a unit in the last place, which a comparison or a
        // floor of the result turns into a wrong answer. Zero stays zero,
        // as the vector form's guard gives it.
        if (SizeOf(e[0]) == 1) {
            bOk = em.emit(IrOpSgn, t, {x});
            break;
        }
        // d and inv each hold one number in x of a register of their own; d has to survive the
        // reciprocal square root because the select after it still tests d.
        IrOperand d;
        d.shape = x.shape;
        d.writeMask = IrMaskX;
        d.registerCount = 1;
        SetRegister(d, ++registerCounter);
        IrOperand inv = d;
        SetRegister(inv, ++registerCounter);
        // The compare instruction tests its first source against zero and takes the second source
        // if the relation holds, else the third. So inv becomes 0 when the squared length d is 0,
        // and a zero vector stays zero instead of being multiplied by the reciprocal root of zero.
        // For (3, 4), d is 25, inv is 0.2 and the result is (0.6, 0.8).
        bOk = emitDot(pNode, SizeOf(e[0]), x, x, d) && emitReciprocalSqrt(pNode, d, inv) &&
              em.emit(IrOpCmp, inv, {d, d, inv}, 0, IrCmpEq) &&
              em.emit(IrOpMul, t, {x, WithMask(WithSwizzle(inv, 0), x.writeMask)});
        break;
    }
    case OpFwidth: {
        // The result is abs(dFdx) + abs(dFdy). Both derivatives are live until the final add, so
        // the second needs a register besides t.
        IrOperand s;
        s.shape = x.shape;
        s.writeMask = x.writeMask;
        s.registerCount = 1;
        SetRegister(s, ++registerCounter);
        bOk = em.emit(IrOpDsx, t, {x}) && em.emit(IrOpDsy, s, {x}) && em.emit(IrOpAbs, t, {t}) &&
              em.emit(IrOpAbs, s, {s}) && em.emit(IrOpAdd, t, {t, s});
        break;
    }
    default: return 0;
    }
    if (!bOk || !popOperands(uiCode)) return 0;
    return pushResult(t, &NodeType(pNode));
}

// Takes the square root of the dot product of the operand with itself, in place in the result: (3,
// 4) gives 25, then 5. A scalar is accepted too and yields its absolute value.
MBOOL TreeToIrTranslator::closeLength(TTreeOperatorNode* pNode) {
    XlateNode* e[1];
    if (!operandsAboveMarker(1, e) || e[0]->type == nullptr || !ScalarOrVector(e[0]->operand) ||
        !IsFloatClass(e[0]->operand.registerKind))
        return 0;
    const IrOperand t = newResult(pNode);
    if (t.shape != IrShapeScalar || !IsFloatClass(t.registerKind)) return 0;
    if (!emitDot(pNode, SizeOf(e[0]), e[0]->operand, e[0]->operand, t) || !lowerSqrt(pNode, t, t)) return 0;
    if (!popOperands(OpLength)) return 0;
    return pushResult(t, &NodeType(pNode));
}

// Both functions become one vector test with a relation and a reference value: any is "not equal
// to 0", all is "equal to n". For a bvec3, all therefore compares with 3. Operands of fewer than
// two components are refused.
MBOOL TreeToIrTranslator::closeAnyAll(TTreeOperatorNode* pNode) {
    XlateNode* e[1];
    if (!operandsAboveMarker(1, e) || e[0]->type == nullptr || e[0]->operand.shape != IrShapeVector ||
        !IsBoolClass(e[0]->operand.registerKind) || SizeOf(e[0]) < 2)
        return 0;
    const IrOperand t = newResult(pNode);
    if (t.shape != IrShapeScalar || !IsBoolClass(t.registerKind)) return 0;
    const MUINT32 n = SizeOf(e[0]);
    const bool bAny = pNode->getOperator() == OpAny;
    if (!emitVectorTest(pNode, bAny ? IrCmpNe : IrCmpEq, n, bAny ? 0 : n, e[0]->operand, t)) return 0;
    return finishOperator(pNode, t);
}

// ---- comparison built-ins

namespace {

// Returns 0 for an operator that is not a comparison, which VectorRelation treats as failure.
MUINT32 RelationOf(MUINT32 uiCode) {
    switch (uiCode) {
    case OpCompareLessThan: return IrCmpLt;
    case OpCompareGreaterThan: return IrCmpGt;
    case OpCompareLessThanOrEqual: return IrCmpLe;
    case OpCompareGreaterThanOrEqual: return IrCmpGe;
    case OpEqual: return IrCmpEq;
    case OpNotEqual: return IrCmpNe;
    default: return 0;
    }
}

// Emits one set-compare that fills a boolean vector, one component for each pair of operand
// components. Both operands need the same size, at least 2, and the same register class. a and b
// refer into the operand nodes, so they are used only before the operands are popped.
MBOOL VectorRelation(TreeToIrTranslator& t, TTreeOperatorNode* pNode, bool bEquality) {
    XlateNode* e[2];
    if (!t.typedOperands(2, e)) return 0;
    const IrOperand& a = e[0]->operand;
    const IrOperand& b = e[1]->operand;
    if (a.shape != IrShapeVector || b.shape != IrShapeVector || SizeOf(e[0]) < 2 || SizeOf(e[0]) != SizeOf(e[1]))
        return 0;
    const MUINT32 uiClass = ClassOf(a.registerKind);
    // Class 0 is a register kind with no numeric class. Class 3 is bool, which can be tested for
    // equality but has no order, so it passes only when bEquality is set.
    if (uiClass == 0 || uiClass != ClassOf(b.registerKind) || (!bEquality && uiClass == 3)) return 0;
    const IrOperand r = t.newResult(pNode);
    if (r.shape != IrShapeVector || !IsBoolClass(r.registerKind) ||
        static_cast<MUINT32>(NodeType(pNode).getVectorSize()) != SizeOf(e[1]))
        return 0;
    const MUINT32 uiCompare = RelationOf(pNode->getOperator());
    if (uiCompare == 0) return 0;
    XlateEmitter em{t, pNode};
    if (!em.emit(IrOpSetCompare, r, {a, b}, 0, uiCompare) || !t.popOperands(pNode->getOperator())) return 0;
    return t.pushResult(r, &NodeType(pNode));
}

}  // namespace

// Ordering comparisons; boolean vectors are refused.
MBOOL TreeToIrTranslator::translateVectorCompare(TTreeOperatorNode* pNode) {
    return VectorRelation(*this, pNode, false);
}

// Equality comparisons, which also accept boolean vectors.
MBOOL TreeToIrTranslator::translateVectorEquality(TTreeOperatorNode* pNode) {
    return VectorRelation(*this, pNode, true);
}

// ---- two-argument built-ins

MBOOL TreeToIrTranslator::translateTwoArgumentBuiltin(TTreeOperatorNode* pNode) {
    XlateNode* e[2];
    if (!typedOperands(2, e)) return 0;
    const IrOperand x = e[0]->operand;
    const IrOperand y = e[1]->operand;
    if (!ScalarOrVector(x) || !ScalarOrVector(y) || !IsFloatClass(x.registerKind) || !IsFloatClass(y.registerKind))
        return 0;
    const MUINT32 uiCode = pNode->getOperator();
    // s0 is the size the result must have, sw0 and sw1 are the swizzles for reading the two
    // operands, and q is the one for reading the reciprocal that mod computes. The branches below
    // change them when one operand is a scalar spread over the other's components.
    MUINT32 s0 = SizeOf(e[0]);
    MUINT32 sw0 = x.swizzle;
    MUINT32 sw1 = y.swizzle;
    MUINT32 q = IrSwizzleIdentity;
    // mod, min and max allow a scalar second operand. For mod(vec3, float), s0 stays 3, y is read
    // through a replicated swizzle, and q is 0 because the reciprocal of a scalar fills only x of
    // its temporary.
    if ((uiCode == OpMod || uiCode == OpMin || uiCode == OpMax) && y.shape == IrShapeScalar) {
        sw1 = ReplicateFirst(y);
        q = 0;
    } else if (uiCode == OpStep && x.shape == IrShapeScalar) {
        sw0 = ReplicateFirst(x);
        s0 = SizeOf(e[1]);
    } else if (x.shape != y.shape || SizeOf(e[0]) != SizeOf(e[1])) {
        return 0;
    }
    const IrOperand r = newResult(pNode);
    if (!ScalarOrVector(r) || !IsFloatClass(r.registerKind) ||
        static_cast<MUINT32>(NodeType(pNode).getVectorSize()) != s0)
        return 0;
    XlateEmitter em{*this, pNode};
    bool bOk = false;
    switch (uiCode) {
    // Computes x - y * floor(x / y), the division being a multiply by the reciprocal. The last
    // argument of emit is a set of source bits to negate, here source 0, the floor. For x = -1 and
    // y = 3 the quotient is about -0.33, its floor -1, and the result -1 + 3 = 2, so the result
    // takes the sign of y.
    case OpMod: {
        const IrOperand t = newTemporaryLike(y);
        const IrOperand tq = WithSwizzle(WithMask(t, x.writeMask), q);
        bOk = emitReciprocal(pNode, y, t) && em.emit(IrOpMul, r, {x, tq}) && em.emit(IrOpFloor, r, {r}) &&
              em.emit(IrOpMad, r, {r, WithSwizzle(WithMask(y, x.writeMask), sw1), x}, 1u << 0);
        break;
    }
    // The same operator code as the one-argument arc tangent; here both operands go on in source
    // order.
    case OpArcTangent: bOk = lowerAtan2(pNode, x, y, r); break;
    // One power instruction is emitted for each component, with both sources replicated from the
    // selector of that component. For component y, bit 1 is written and each operand is read
    // through its own selector 1 in all places. A component missing from either mask is skipped.
    case OpPow:
        bOk = true;
        for (MUINT32 i = 0; i < 4 && bOk; ++i) {
            if (!(x.writeMask & y.writeMask & (1u << i))) continue;
            IrOperand d = WithMask(r, 1u << i);
            bOk = em.emit(IrOpPow, d,
                          {WithSwizzle(WithMask(x, 1u << i), Replicate(Selector(x.swizzle, i))),
                           WithSwizzle(WithMask(y, 1u << i), Replicate(Selector(y.swizzle, i)))});
        }
        break;
    case OpMin:
    case OpMax:
        bOk = em.emit(uiCode == OpMin ? IrOpMin : IrOpMax, r, {x, WithSwizzle(WithMask(y, x.writeMask), sw1)});
        break;
    // Computes edge <= value, with the edge as first source, so a value equal to the edge gives 1.
    case OpStep: bOk = em.emit(IrOpSetCompare, r, {WithSwizzle(WithMask(x, y.writeMask), sw0), y}, 0, IrCmpLe); break;
    // x is the incident vector and y the normal: the result is x - 2 * dot(x, y) * y, with -2.0 as
    // the immediate. The multiply reads t component by component, so the dot product has to fill
    // all the components of t and not only the first.
    case OpReflect: {
        const IrOperand t = newTemporaryLike(x);
        const IrOperand k = floatImmediate(0xC0000000u, x.writeMask);
        bOk = k.present() && emitDot(pNode, SizeOf(e[1]), x, y, t) && em.emit(IrOpMul, t, {t, y}) &&
              em.emit(IrOpMad, r, {k, t, x});
        break;
    }
    default: return 0;
    }
    if (!bOk || !popOperands(uiCode)) return 0;
    return pushResult(r, &NodeType(pNode));
}

// A dot product is emitted directly. A distance first subtracts into a temporary and then follows
// the same path as length: (1, 1) and (4, 5) give (-3, -4), then 25, then 5. Scalars are accepted
// as vectors of one component.
MBOOL TreeToIrTranslator::translateDotOrDistance(TTreeOperatorNode* pNode) {
    XlateNode* e[2];
    if (!typedOperands(2, e)) return 0;
    const IrOperand& a = e[0]->operand;
    const IrOperand& b = e[1]->operand;
    if (!ScalarOrVector(a) || !ScalarOrVector(b) || !IsFloatClass(a.registerKind) || !IsFloatClass(b.registerKind) ||
        a.shape != b.shape || SizeOf(e[0]) != SizeOf(e[1]))
        return 0;
    const MUINT32 n = SizeOf(e[1]);
    const IrOperand r = newResult(pNode);
    if (r.shape != IrShapeScalar || !IsFloatClass(r.registerKind)) return 0;
    bool bOk;
    if (pNode->getOperator() == OpDistance) {
        const IrOperand t = newTemporaryLike(a);
        XlateEmitter em{*this, pNode};
        bOk = em.emit(IrOpSub, t, {a, b}) && emitDot(pNode, n, t, t, r) && lowerSqrt(pNode, r, r);
    } else {
        bOk = emitDot(pNode, n, a, b, r);
    }
    if (!bOk) return 0;
    return finishOperator(pNode, r);
}

MBOOL TreeToIrTranslator::translateCross(TTreeOperatorNode* pNode) {
    XlateNode* e[2];
    if (!typedOperands(2, e)) return 0;
    const IrOperand& a = e[0]->operand;
    const IrOperand& b = e[1]->operand;
    if (a.shape != IrShapeVector || b.shape != IrShapeVector || !IsFloatClass(a.registerKind) ||
        !IsFloatClass(b.registerKind) || SizeOf(e[0]) != 3 || SizeOf(e[1]) != 3)
        return 0;
    const IrOperand r = newResult(pNode);
    if (r.shape != IrShapeVector || !IsFloatClass(r.registerKind) || NodeType(pNode).getVectorSize() != 3) return 0;
    // Picks three components of v through the swizzle v already has, so an operand such as b.zyx
    // is permuted correctly. The fourth selector stays 0; three-component operands do not use it.
    auto perm = [](const IrOperand& v, MUINT32 i0, MUINT32 i1, MUINT32 i2) {
        return WithSwizzle(v, Selector(v.swizzle, i0) | Selector(v.swizzle, i1) << 2 | Selector(v.swizzle, i2) << 4);
    };
    // The first instruction forms a.zxy * b.yzx, the second a.yzx * b.zxy minus that product, with
    // source 2 negated. In x this is a.y * b.z - a.z * b.y. For (1, 0, 0) and (0, 1, 0) only z is
    // nonzero: 1 * 1 - 0 = 1. r holds the intermediate, which is possible because it is not one of
    // the operands.
    XlateEmitter em{*this, pNode};
    if (!em.emit(IrOpMul, r, {perm(a, 2, 0, 1), perm(b, 1, 2, 0)}) ||
        !em.emit(IrOpMad, r, {perm(a, 1, 2, 0), perm(b, 2, 0, 1), r}, 1u << 2) || !popOperands(OpCrossProduct))
        return 0;
    return pushResult(r, &NodeType(pNode));
}

// This is the product of matching components and not the algebraic matrix product. Both operands
// and the result must span the same number of registers, so that each column has its partner.
MBOOL TreeToIrTranslator::translateMatrixCompMult(TTreeOperatorNode* pNode) {
    XlateNode* e[2];
    if (!typedOperands(2, e)) return 0;
    const IrOperand& a = e[0]->operand;
    const IrOperand& b = e[1]->operand;
    if (a.shape != IrShapeMatrix || b.shape != IrShapeMatrix || !IsFloatClass(a.registerKind) ||
        !IsFloatClass(b.registerKind) || a.registerCount != b.registerCount)
        return 0;
    const IrOperand r = newResult(pNode);
    if (r.shape != IrShapeMatrix || !IsFloatClass(r.registerKind) || r.registerCount != a.registerCount) return 0;
    XlateEmitter em{*this, pNode};
    IrInstruction* pMul = em.make(IrOpMul, r, {a, b});
    if (pMul == nullptr || !emitInstruction(pMul, 2) || !popOperands(OpComponentWiseMultiply)) return 0;
    return pushResult(r, &NodeType(pNode));
}

// ---- three-argument built-ins

MBOOL TreeToIrTranslator::translateThreeArgumentBuiltin(TTreeOperatorNode* pNode) {
    XlateNode* e[3];
    if (!operandsAboveMarker(3, e)) return 0;
    for (XlateNode* p : e) {
        if (p->type == nullptr || !ScalarOrVector(p->operand) || !IsFloatClass(p->operand.registerKind)) return 0;
    }
    const IrOperand a = e[0]->operand;
    const IrOperand b = e[1]->operand;
    const IrOperand c = e[2]->operand;
    const IrOperand r = newResult(pNode);
    if (!ScalarOrVector(r) || !IsFloatClass(r.registerKind)) return 0;
    const MUINT32 uiResultSize = static_cast<MUINT32>(NodeType(pNode).getVectorSize());
    // Operands of one shape and size can be read component by component together.
    auto same = [](const XlateNode* p, const XlateNode* q) {
        return p->operand.shape == q->operand.shape && SizeOf(p) == SizeOf(q);
    };
    XlateEmitter em{*this, pNode};
    const MUINT32 uiCode = pNode->getOperator();
    bool bOk = false;
    switch (uiCode) {
    // The lower bound is applied first and the upper one last, so the upper bound wins if the two
    // are in the wrong order. Bounds are either both scalars, spread over the components of a, or
    // both of the same shape and size as a; a mixture is refused for a vector.
    case OpClamp: {
        if (uiResultSize != SizeOf(e[0]) || r.shape != a.shape) return 0;
        IrOperand lo = WithMask(b, a.writeMask);
        IrOperand hi = WithMask(c, a.writeMask);
        if (b.shape == IrShapeScalar && c.shape == IrShapeScalar) {
            lo = Replicated(b, a.writeMask);
            hi = Replicated(c, a.writeMask);
        } else if (!same(e[1], e[0]) || !same(e[2], e[0])) {
            return 0;
        }
        bOk = em.emit(IrOpMax, r, {WithMask(a, a.writeMask), lo}) && em.emit(IrOpMin, r, {r, hi});
        break;
    }
    // Computes a + w * (b - a), so mix(2, 6, 0.25) gives t = 4 and 1 + 2 = 3. A weight of 0 gives
    // a. The weight may be a scalar, which is then spread over all components.
    case OpMix: {
        if (uiResultSize != SizeOf(e[0]) || r.shape != a.shape || !same(e[1], e[0])) return 0;
        IrOperand w = WithMask(c, b.writeMask);
        if (c.shape == IrShapeScalar) {
            w = Replicated(c, b.writeMask);
        } else if (!same(e[2], e[0])) {
            return 0;
        }
        const IrOperand t = newTemporary(NodeType(pNode));
        bOk = em.emit(IrOpSub, t, {b, a}) && em.emit(IrOpMad, r, {w, t, a});
        break;
    }
    // The value is the third operand and decides the size. With ta = (c - a) / (b - a) clamped to
    // 0..1, the result is ta * ta * (3 - 2 * ta). For edges 2 and 4 and value 3, ta is 0.5, the
    // multiply-add gives 2, and two multiplies by ta give 1 and then 0.5.
    case OpSmoothstep: {
        if (uiResultSize != SizeOf(e[2]) || r.shape != c.shape) return 0;
        const bool bScalarEdges = a.shape == IrShapeScalar && b.shape == IrShapeScalar;
        if (!bScalarEdges && (!same(e[0], e[2]) || !same(e[1], e[0]))) return 0;
        const IrOperand edge0 = bScalarEdges ? Replicated(a, c.writeMask) : WithMask(a, c.writeMask);
        const IrOperand ta = newTemporaryLike(c);
        const IrOperand tb = newTemporaryLike(a);
        const IrOperand k0 = floatImmediate(0, c.writeMask);
        const IrOperand k1 = floatImmediate(0x3F800000u, c.writeMask);
        const IrOperand km2 = floatImmediate(0xC0000000u, c.writeMask);
        const IrOperand k3 = floatImmediate(0x40400000u, c.writeMask);
        if (!k0.present() || !k1.present() || !km2.present() || !k3.present()) return 0;
        // tb has the shape of the edges. With scalar edges only its x is filled, so it must be
        // read replicated to scale a vector ta.
        const IrOperand tbRead = bScalarEdges ? WithMask(WithSwizzle(tb, 0), c.writeMask) : WithMask(tb, c.writeMask);
        IrInstruction* pLast = nullptr;
        bOk = em.emit(IrOpSub, ta, {WithMask(c, c.writeMask), edge0}) && em.emit(IrOpSub, tb, {b, a}) &&
              emitReciprocal(pNode, tb, tb) && em.emit(IrOpMul, ta, {ta, tbRead}) && em.emit(IrOpMax, ta, {ta, k0}) &&
              em.emit(IrOpMin, ta, {ta, k1}) && em.emit(IrOpMad, r, {WithMask(ta, r.writeMask), km2, k3}) &&
              (pLast = em.make(IrOpMul, r, {r, WithMask(ta, r.writeMask)})) != nullptr && appendStatement(pLast);
        // The second multiply by ta is the same instruction again, so it is cloned from the first.
        // This works because source and destination are both r.
        IrInstruction* pAgain = bOk ? IrInstruction::clone(*pLast) : nullptr;
        bOk = pAgain != nullptr && appendStatement(pAgain);
        break;
    }
    // a is the vector to orient, b the incident vector and c the reference normal. r first
    // receives dot(b, c) and then the selection: a where the dot product is below zero, else a
    // negated through source bit 2. The select reads r by component, so the dot product has to
    // fill all of them.
    case OpFaceForward: {
        if (uiResultSize != SizeOf(e[0]) || r.shape != a.shape || !same(e[1], e[0]) || !same(e[2], e[0])) return 0;
        bOk = emitDot(pNode, SizeOf(e[1]), b, c, r) && em.emit(IrOpCmp, r, {r, a, a}, 1u << 2, IrCmpLt);
        break;
    }
    default: return 0;
    }
    if (!bOk || !popOperands(uiCode)) return 0;
    return pushResult(r, &NodeType(pNode));
}

// With d = dot(n, i) and k = 1 - eta * eta * (1 - d * d), the result is eta * i - (eta * d +
// sqrt(k)) * n, or zero when k is negative. eta must be a scalar, and i and n must agree in shape
// and size. At eta = 0.5 and i = -n, d is -1 and k is 1, the factor of n is 0.5, and the result is
// i itself, undeflected.
MBOOL TreeToIrTranslator::translateRefract(TTreeOperatorNode* pNode) {
    XlateNode* e[3];
    if (!operandsAboveMarker(3, e)) return 0;
    for (XlateNode* p : e) {
        if (p->type == nullptr || !IsFloatClass(p->operand.registerKind)) return 0;
    }
    const IrOperand i = e[0]->operand;
    const IrOperand n = e[1]->operand;
    const IrOperand eta = e[2]->operand;
    if (eta.shape != IrShapeScalar || !ScalarOrVector(n) || !ScalarOrVector(i) || i.shape != n.shape ||
        SizeOf(e[0]) != SizeOf(e[1]))
        return 0;
    const IrOperand r = newResult(pNode);
    if (r.shape != i.shape || !IsFloatClass(r.registerKind) ||
        static_cast<MUINT32>(NodeType(pNode).getVectorSize()) != SizeOf(e[0]))
        return 0;
    XlateEmitter em{*this, pNode};
    IrOperand d;
    d.shape = IrShapeScalar;
    d.writeMask = IrMaskX;
    d.registerCount = 1;
    SetRegister(d, ++registerCounter);
    // Each call gives another one-component register, used because several intermediate values are
    // live at the same time.
    auto fresh = [&]() {
        IrOperand o = d;
        SetRegister(o, ++registerCounter);
        return o;
    };
    const IrOperand etaX = WithMask(eta, IrMaskX);
    if (!emitDot(pNode, SizeOf(e[1]), n, i, d)) return 0;
    // r2 is eta * d and is needed again for r5. r3 is built in two steps: first eta - r2 * d,
    // which is eta * (1 - d * d), then 1 - r3 * eta, which is k.
    const IrOperand r2 = fresh();
    const IrOperand r3 = fresh();
    if (!em.emit(IrOpMul, r2, {d, etaX}) || !em.emit(IrOpMad, r3, {r2, d, etaX}, 1u << 0)) return 0;
    const IrOperand one = floatImmediate(0x3F800000u, IrMaskX);
    if (!one.present() || !em.emit(IrOpMad, r3, {r3, etaX, one}, 1u << 0)) return 0;
    // sqrt(k) is obtained as k times its reciprocal square root. For k = 0 the select replaces the
    // reciprocal by 0, so the product stays 0.
    const IrOperand r4 = fresh();
    if (!emitReciprocalSqrt(pNode, r3, r4) || !em.emit(IrOpCmp, r4, {r3, r3, r4}, 0, IrCmpEq)) return 0;
    // r5 is sqrt(k) + eta * d, the factor of the normal.
    const IrOperand r5 = fresh();
    if (!em.emit(IrOpMad, r5, {r3, r4, r2})) return 0;
    const IrOperand r6 = newTemporaryLike(i);
    if (!em.emit(IrOpMul, r6, {WithMask(i, i.writeMask), Replicated(eta, i.writeMask)})) return 0;
    // The final select overwrites the whole result with zero where k is negative, the case of
    // total internal reflection. It must come last: for such a k the square root above has no
    // meaning, and whatever it produced is dropped here.
    const IrOperand zero = floatImmediate(0, r.writeMask);
    if (!zero.present() || !em.emit(IrOpMad, r, {WithSwizzle(WithMask(r5, n.writeMask), 0), n, r6}, 1u << 0) ||
        !em.emit(IrOpCmp, r, {WithSwizzle(WithMask(r3, r.writeMask), 0), zero, r}, 0, IrCmpLt))
        return 0;
    if (!popOperands(OpRefract)) return 0;
    return pushResult(r, &NodeType(pNode));
}

// ---- texture lookups and ftransform

namespace {

// What one sampler type demands of its coordinate. A projective form accepts either projSize
// components or 4, with the divisor in the last one. For shadow samplers dimMask includes z, which
// carries the value to compare.
struct LookupRow {
    MUINT32 samplerType;
    MUINT32 plainSize;  // D
    MUINT32 projSize;   // P
    MUINT32 dimMask;    // M
    bool oneDimensional;
    bool rectangle;
};

// LookupForm::row indexes this table, so the order of the rows is fixed by kLookupForms.
constexpr LookupRow kLookupRows[] = {
    {BasicSampler1D, 1, 2, IrMaskX, true, false},
    {BasicSampler2D, 2, 3, IrMaskX | IrMaskY, false, false},
    {BasicSampler2DRect, 2, 3, IrMaskX | IrMaskY, false, true},
    {BasicSampler3D, 3, 4, IrMaskX | IrMaskY | IrMaskZ, false, false},
    {BasicSamplerCube, 3, 4, IrMaskX | IrMaskY | IrMaskZ, false, false},
    {BasicSampler1DShadow, 3, 4, IrMaskX | IrMaskY | IrMaskZ, false, false},
    {BasicSampler2DShadow, 3, 4, IrMaskX | IrMaskY | IrMaskZ, false, false},
    {BasicSampler2DRectShadow, 3, 4, IrMaskX | IrMaskY | IrMaskZ, false, true},
};

// Row of each lookup code 85..110, with its projective and level-of-detail bits.
struct LookupForm {
    MUINT8 row;
    bool projective;
    bool lod;
};
// Indexed by the operator code minus OpTexture1D, so the entries must stay in the order of the
// operator enumeration. The assertions below catch a changed length and a few shifted entries, but
// not each possible reordering.
constexpr LookupForm kLookupForms[26] = {
    {0, false, false}, {0, true, false}, {0, false, true}, {0, true, true},  // texture1D...
    {1, false, false}, {1, true, false}, {1, false, true}, {1, true, true},  // texture2D...
    {2, false, false}, {2, true, false},                                     // texture2DRect...
    {3, false, false}, {3, true, false}, {3, false, true}, {3, true, true},  // texture3D...
    {4, false, false}, {4, false, true},                                     // textureCube...
    {5, false, false}, {5, true, false}, {5, false, true}, {5, true, true},  // shadow1D...
    {6, false, false}, {6, true, false}, {6, false, true}, {6, true, true},  // shadow2D...
    {7, false, false}, {7, true, false},                                     // shadow2DRect...
};
static_assert(OpShadow2DRectProj - OpTexture1D + 1 == 26);
static_assert(kLookupForms[OpTexture2DProjLod - OpTexture1D].projective &&
              kLookupForms[OpTexture2DProjLod - OpTexture1D].lod);
static_assert(kLookupForms[OpTextureCubeLod - OpTexture1D].lod &&
              kLookupForms[OpShadow2DRectProj - OpTexture1D].row == 7);

}  // namespace

// The coordinate is rewritten step by step before the lookup: scaled for rectangle samplers,
// divided or rearranged for projective forms, joined with a bias or level in w, and padded for
// one-dimensional samplers. Each step reads the coord the previous one left, so their order
// matters.
MBOOL TreeToIrTranslator::translateTextureLookup(TTreeOperatorNode* pNode) {
    const MUINT32 uiCode = pNode->getOperator();
    if (uiCode < OpTexture1D || uiCode > OpShadow2DRectProj) return 0;
    const LookupForm form = kLookupForms[uiCode - OpTexture1D];
    const LookupRow& row = kLookupRows[form.row];
    const MINT32 iCount = countAboveMarker();
    // Level-of-detail forms need sampler, coordinate and level. The others take an optional third
    // operand, the bias. A missing marker gives a negative count and is refused too.
    if (form.lod ? iCount != 3 : (iCount != 2 && iCount != 3)) return 0;
    XlateNode* e[3];
    if (!operandsAboveMarker(static_cast<MUINT32>(iCount), e)) return 0;
    for (MINT32 k = 0; k < iCount; ++k) {
        if (e[k]->type == nullptr) return 0;
    }
    const IrOperand sampler = e[0]->operand;
    IrOperand coord = e[1]->operand;
    const XlateNode* pL = iCount == 3 ? e[2] : nullptr;
    const MUINT32 uiCoordSize = SizeOf(e[1]);
    if (!IsFloatClass(coord.registerKind)) return 0;
    // The plain one-dimensional lookup is the one form with a scalar coordinate; the others need a
    // vector of the size in the table row.
    if (form.projective || !row.oneDimensional) {
        if (coord.shape != IrShapeVector) return 0;
        if (form.projective ? (uiCoordSize != row.projSize && uiCoordSize != 4) : uiCoordSize != row.plainSize)
            return 0;
    } else if (coord.shape != IrShapeScalar || uiCoordSize != 1) {
        return 0;
    }
    if (sampler.shape != IrShapeScalar ||
        (sampler.registerKind != IrRegSampler && sampler.registerKind != IrRegTempInt) ||
        e[0]->type->getBasic() != row.samplerType)
        return 0;
    XlateEmitter em{*this, pNode};
    auto emitOne = [&](MUINT32 uiOpcode, const IrOperand& d, std::initializer_list<IrOperand> sources) {
        IrInstruction* pInsn = em.make(uiOpcode, d, sources);
        return pInsn != nullptr && emitInstruction(pInsn, 1);
    };
    // Tells whether coord already names a temporary made here, which may be written, or still the
    // operand it came from.
    bool bTemporary = false;
    // Makes t the coordinate for the following steps. The addressing is reset to a plain
    // one-register vector, since t may have been modelled on an operand with another shape or
    // swizzle.
    auto becomeTemporary = [&](const IrOperand& t, MUINT32 uiMask) {
        coord = t;
        coord.registerKind = IrRegTemp;
        coord.writeMask = uiMask;
        coord.swizzle = IrSwizzleIdentity;
        coord.shape = IrShapeVector;
        coord.registerCount = 1;
        bTemporary = true;
    };
    // Rectangle coordinates are multiplied by a constant that belongs to the sampler, found by
    // name: sampler number 2 uses __Tolvan_TexRectConst2. The buffer holds the prefix with any
    // 32-bit number. The multiply covers the whole mask of coord, so the constant also acts on a
    // compare value or a divisor.
    if (row.rectangle) {
        const XlateVariableName* pName = variableNameMap.find(sampler.registerNumber);
        if (pName == nullptr) return 0;  // only a declared sampler has a number
        char szName[40];
        snprintf(szName, sizeof szName, "__Tolvan_TexRectConst%d", static_cast<int>(pName->samplerNumber));
        IrOperand k;
        if (!namedBuiltinOperand(szName, IrRegConst, &k)) return 0;
        IrOperand t = newTemporaryLike(coord);
        t.shape = IrShapeVector;
        if (!emitOne(IrOpMul, t, {coord, WithMask(k, coord.writeMask)})) return 0;
        becomeTemporary(t, coord.writeMask);
    }
    if (form.projective && pL == nullptr) {
        // The projective lookup takes its divisor from w. A shorter coordinate is rearranged
        // without an instruction: for a vec3 read as xyz, p is 2, the mask changes from xyz to
        // xyw, and the w selector is set to read z. With four components the divisor is already in
        // place.
        if (uiCoordSize != 4) {
            const MUINT32 p = uiCoordSize - 1;
            coord.writeMask = (coord.writeMask & ~(1u << p)) | IrMaskW;
            coord.swizzle = (coord.swizzle & 0x3Fu) | Selector(coord.swizzle, p) << 6;
        }
    } else if (form.projective) {
        // With a bias or level, w is needed for that value, and the opcode chosen below does not
        // divide. The division is therefore done here, by the reciprocal of the last component,
        // over the components in dimMask.
        IrOperand rcp;
        rcp.shape = IrShapeScalar;
        rcp.writeMask = IrMaskX;
        rcp.registerCount = 1;
        SetRegister(rcp, ++registerCounter);
        IrOperand q = newTemporaryLike(coord);
        q.shape = IrShapeVector;
        q.writeMask = row.dimMask;
        if (!emitOne(IrOpRcp, rcp,
                     {WithSwizzle(WithMask(coord, IrMaskX), Replicate(Selector(coord.swizzle, uiCoordSize - 1)))}) ||
            !emitOne(IrOpMul, q, {WithMask(coord, row.dimMask), WithSwizzle(WithMask(rcp, row.dimMask), 0)}))
            return 0;
        becomeTemporary(q, row.dimMask);
    }
    if (pL != nullptr) {
        const IrOperand& l = pL->operand;
        if (l.shape != IrShapeScalar || !IsFloatClass(l.registerKind)) return 0;
        // Builds one register with the coordinate in its dimension components and the level or
        // bias in w, where the lookup takes it from.
        IrOperand t = newTemporaryLike(coord);
        t.shape = IrShapeVector;
        if (!emitOne(IrOpMov, WithMask(t, row.dimMask), {coord}) ||
            !emitOne(IrOpMov, WithMask(t, IrMaskW), {Replicated(l, IrMaskW)}))
            return 0;
        // The lookup reads all four components: a z that no coordinate
        // fills gets 0, else it reads a value nothing wrote (which a loop
        // around the lookup would carry from pass to pass).
        if ((row.dimMask & IrMaskZ) == 0) {
            const IrOperand zero = floatImmediate(0, IrMaskX);
            if (!zero.present() || !emitOne(IrOpMov, WithMask(t, IrMaskZ), {zero})) return 0;
        }
        becomeTemporary(t, IrMaskXYZW);
    }
    if (row.oneDimensional && (form.projective || pL != nullptr)) {
        // Without a third operand, coord still names the shader's own value. x and the divisor in
        // w are copied first, because writing y through coord would change that value.
        if (!bTemporary) {
            IrOperand t = newTemporaryLike(coord);
            t.shape = IrShapeVector;
            if (!emitOne(IrOpMov, WithMask(t, IrMaskX | IrMaskW), {WithMask(coord, IrMaskX | IrMaskW)})) return 0;
            becomeTemporary(t, IrMaskXYZW);
        }
        const IrOperand zero = floatImmediate(0, IrMaskX);
        if (!zero.present() || !emitOne(IrOpMov, WithMask(coord, IrMaskY), {zero})) return 0;
    }
    const IrOperand r = newResult(pNode);
    if (r.shape != IrShapeVector || NodeType(pNode).getVectorSize() != 4 || !IsFloatClass(r.registerKind)) return 0;
    // A third operand is a bias unless the form names a level. The order of the choices matters: a
    // projective lookup with a bias or level was divided above and must not select the projective
    // opcode.
    const bool bBias = pL != nullptr && !form.lod;
    const MUINT32 uiOpcode = bBias ? IrOpTexldb : form.lod ? IrOpTexldl : form.projective ? IrOpTexldp : IrOpTexld;
    // Emits one lookup from the finished coordinate. It is called once for each sampler element
    // when the sampler index is not constant, so it must leave coord unchanged.
    auto lookup = [&](const IrOperand& d, const IrOperand& s) {
        IrInstruction* pLookup = em.make(uiOpcode, d, {coord, s});
        if (pLookup == nullptr) return false;
        pLookup->srcModifier[0] = 0;
        pLookup->srcModifier[1] = 0;
        return emitInstruction(pLookup, 2) != 0;
    };
    // A single sampler, or an array element with a constant index, needs just one lookup.
    if (!sampler.relative || sampler.relativeMode == IrRelConstant) {
        if (!lookup(r, sampler)) return 0;
    } else {
        // An element of a sampler array chosen at run time (a loop
        // counter): every element is sampled, element 0 into the result,
        // and the one the index names replaces it through a predicated
        // move.
        const XlateIndirectTarget* pTarget = IndirectTargetOf(e[0]);
        // Without at least one element nothing would write the result.
        if (pTarget == nullptr || pTarget->size == 0) return 0;
        for (MUINT32 j = 0; j < pTarget->size; ++j) {
            // Narrows the whole array to its element j at a constant offset. The range and the
            // shape are taken over before registerCount and elementShape are overwritten, so these
            // assignments depend on their order.
            IrOperand s = pTarget->vector;
            s.rangeSize = s.registerCount;
            s.relative = 1;
            s.relativeMode = IrRelConstant;
            s.shape = s.elementShape;
            s.elementShape = IrShapeNone;
            s.elementSize = 0;
            s.offset += j;
            s.registerCount = 1;
            // Element 0 goes straight into r without a test. An index that matches no later
            // element therefore leaves the sample of element 0; with three elements and index 2,
            // the moves for 1 and 2 are both emitted and only the last takes effect.
            if (j == 0) {
                if (!lookup(r, s)) return 0;
                continue;
            }
            const IrOperand t = newTemporaryLike(r);
            const IrOperand p = newPredicate();
            const IrOperand k = intImmediate(static_cast<MINT32>(j), IrMaskX);
            if (!k.present() || !lookup(t, s)) return 0;
            // The predicate is set where the index equals j, and the move that copies t to r runs
            // under it. The compare has to be appended before the move.
            IrInstruction* pSetp = newInstruction(IrOpSetp, pNode);
            IrInstruction* pPick = newInstruction(IrOpMov, pNode);
            if (pSetp == nullptr || pPick == nullptr) return 0;
            pSetp->compare = IrCmpEq;
            pSetp->dest = p;
            pSetp->src[0] = pTarget->index;
            pSetp->src[1] = k;
            pPick->predicated = 1;
            // The predicate's x decides every component of the move.
            pPick->writablePredicate() = Replicated(p, r.writeMask);
            pPick->predicateModifier = IrModifierSourceFlag;
            pPick->dest = r;
            pPick->src[0] = t;
            if (!appendStatement(pSetp) || !appendStatement(pPick)) return 0;
        }
    }
    if (!popOperands(uiCode)) return 0;
    return pushResult(r, &NodeType(pNode));
}

// Accepts no operands, but the marker must be there, as its absence gives a count other than 0.
// The transposed matrix is used because each of its registers then holds a row of the original,
// and the instruction forms each result component as the dot product of the vertex with one
// register.
MBOOL TreeToIrTranslator::translateFtransform(TTreeOperatorNode* pNode) {
    if (countAboveMarker() != 0) return 0;
    const IrOperand r = newResult(pNode);
    if (r.shape != IrShapeVector || !IsFloatClass(r.registerKind) || NodeType(pNode).getVectorSize() != 4) return 0;
    IrOperand m;
    IrOperand v;
    if (!namedBuiltinOperand("gl_ModelViewProjectionMatrixTranspose", IrRegConst, &m) ||
        !namedBuiltinOperand("gl_Vertex", IrRegInput, &v))
        return 0;
    XlateEmitter em{*this, pNode};
    IrInstruction* pInsn = em.make(IrOpM4x4, r, {v, m});
    if (pInsn == nullptr) return 0;
    pInsn->srcModifier[0] = 0;
    pInsn->srcModifier[1] = 0;
    if (!appendStatement(pInsn) || !popOperands(OpFtransform)) return 0;
    return pushResult(r, &NodeType(pNode));
}
