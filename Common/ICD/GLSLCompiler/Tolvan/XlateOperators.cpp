// The operators of the expression grammar: arithmetic, assignment, indexing
// and swizzles, matrix products, comparisons, logical and unary operators.
// Each post-visit pops its operands down to its marker, emits into the
// innermost open group and pushes its result.
#include <string.h>

#include "Common/ICD/GLSLCompiler/Tolvan/IrInstruction.h"
#include "Common/ICD/GLSLCompiler/Tolvan/TreeToIrTranslator.h"
#include "Common/ICD/GLSLCompiler/Tolvan/XlateEmitter.h"

using namespace XlateSupport;

namespace {

const TType& NodeType(TTreeOperatorNode* pNode) { return static_cast<const TTreeTypedNode*>(pNode)->getNodeType(); }

// Reads a scalar operand in every component of a vector's mask.
void Broadcast(IrOperand& scalar, MUINT32 uiMask) {
    // Swizzle and mask have to change together: the mask says which components the instruction
    // reads, the swizzle makes all of them read the scalar's first one.
    scalar.swizzle = ReplicateFirst(scalar);
    scalar.writeMask = uiMask;
}

// Scalar broadcast between the two sources of a binary instruction.
void BroadcastScalars(IrInstruction* pInsn, const IrOperand& l, const IrOperand& r) {
    // The shapes and masks come from l and r, but the change is made to the instruction's own
    // sources, so src[0] and src[1] must be filled in before the call. Two scalars, or two
    // operands that are both wider, are left as they are.
    if (l.shape == IrShapeScalar && r.shape != IrShapeScalar) {
        Broadcast(pInsn->src[0], r.writeMask);
    } else if (r.shape == IrShapeScalar && l.shape != IrShapeScalar) {
        Broadcast(pInsn->src[1], l.writeMask);
    }
}

// Tells whether op.value can be used now, during translation, as an index or as an input to
// folding. Callers test this before they read value.
bool IsIndexEntry(const IrOperand& op) {
    return op.valueKnown && op.shape == IrShapeScalar && op.registerKind == IrRegConstInt && op.writeMask == IrMaskX;
}

}  // namespace

// Returning 0 is how the post-visits here report failure, so an operator sent to this handler
// fails the translation step without touching the stack.
MBOOL TreeToIrTranslator::rejectOperator(TTreeOperatorNode*) { return 0; }

// ---- arithmetic

namespace {

// The arithmetic family: which shapes each operand may have.
struct ArithmeticRule {
    bool matrix;        // MATRIX operands allowed
    bool vector;        // VECTOR operands allowed
    bool vectorMatrix;  // a VECTOR against a MATRIX allowed
    bool intClass;      // int operands allowed beside float ones
};
// Scalars pass under every rule; the flags only admit further shapes. Here matrix + matrix, vector
// + vector and a scalar with either one pass, while a vector with a matrix does not.
constexpr ArithmeticRule kAddSubRule{true, true, false, true};
// Matrices are kept out because their products are not component-wise: closeMatrixScale,
// closeMatrixMultiply and the two vector products handle them.
constexpr ArithmeticRule kMultiplyRule{false, true, false, true};
constexpr ArithmeticRule kDivideRule{true, true, true, true};
constexpr ArithmeticRule kMatrixScaleRule{true, false, true, false};

// Checks the shape of each operand first, then the register classes of the pair, then the mix of
// shapes. It has no side effects, so a caller can still refuse the operator with the stack
// untouched.
bool ArithmeticOperandsFit(const ArithmeticRule& rule, const IrOperand& l, const IrOperand& r) {
    for (const IrOperand* p : {&l, &r}) {
        const bool bShape = p->shape == IrShapeScalar || (rule.vector && p->shape == IrShapeVector) ||
                            (rule.matrix && p->shape == IrShapeMatrix);
        if (!bShape) return false;
    }
    // Class 1 is float and class 2 is int. Both operands must share one class, so intClass admits
    // int with int, not int with float; conversions have to be made before the operator is closed.
    const MUINT32 uiClass = ClassOf(l.registerKind);
    if (uiClass != ClassOf(r.registerKind) || (uiClass != 1 && !(rule.intClass && uiClass == 2))) return false;
    const bool bMixed = (l.shape == IrShapeVector && r.shape == IrShapeMatrix) ||
                        (l.shape == IrShapeMatrix && r.shape == IrShapeVector);
    return rule.vectorMatrix || !bMixed;
}

// The compound form maps to the same opcode as the plain one, which lets closeCompoundAssignment
// reuse closeAddSub for += and -=.
MUINT32 AddSubOpcode(MUINT32 uiCode) { return uiCode == OpAdd || uiCode == OpAddAssign ? IrOpAdd : IrOpSub; }

}  // namespace

namespace {

// The common body of add, sub, multiply and matrix scale.
MBOOL CloseArithmetic(TreeToIrTranslator& t, TTreeOperatorNode* pNode, const ArithmeticRule& rule, MUINT32 uiOpcode) {
    XlateNode* e[2];
    if (!t.typedOperands(2, e)) return 0;
    // Copies rather than references, because popping hands the nodes behind e to the list's spare
    // chain and the next push rebuilds them in place.
    const IrOperand l = e[0]->operand;
    const IrOperand r = e[1]->operand;
    if (!ArithmeticOperandsFit(rule, l, r)) return 0;
    const MUINT32 uiCode = pNode->getOperator();
    // With a counter at 3, i - 1 becomes the literal 2, and with a counter at 0 it becomes the bit
    // pattern of -1. The compound operators are not in the list: they go on to the instruction
    // path, as do literals met while no loop is being unrolled.
    if (!t.unrolledCounters.empty() && IsIndexEntry(l) && IsIndexEntry(r) &&
        (uiCode == OpAdd || uiCode == OpSubtract || uiCode == OpComponentWiseMultiply)) {
        // Two int literals, where an unrolled loop's counter stands for one:
        // the value, as a literal, so that an index made of it stays constant.
        const MUINT32 uiValue = uiCode == OpAdd        ? l.value + r.value
                                : uiCode == OpSubtract ? l.value - r.value
                                                       : l.value * r.value;
        TTreeConstantNode* pValue = TreeToIrTranslator::makeLiteral(BasicInt, uiValue, pNode->getLocation());
        // The operands and the marker must be gone before translateConstant pushes the literal in
        // their place. A failed makeLiteral returns before anything is popped.
        if (pValue == nullptr || !t.popOperands(uiCode)) return 0;
        return t.translateConstant(pValue);
    }
    const IrOperand result = t.newTemporary(NodeType(pNode));
    IrInstruction* pInsn = t.newInstruction(uiOpcode, pNode);
    if (pInsn == nullptr) return 0;
    pInsn->dest = result;
    pInsn->src[0] = l;
    pInsn->src[1] = r;
    BroadcastScalars(pInsn, l, r);
    if (!t.emitInstruction(pInsn, 2)) return 0;
    return t.finishOperator(pNode, result);
}

}  // namespace

// Also runs as the arithmetic step of += and -=, where pNode carries the compound code.
MBOOL TreeToIrTranslator::closeAddSub(TTreeOperatorNode* pNode) {
    return CloseArithmetic(*this, pNode, kAddSubRule, AddSubOpcode(pNode->getOperator()));
}

// Also serves the compound vector-by-scalar product: BroadcastScalars spreads the scalar over the
// vector's mask, so no separate opcode is needed.
MBOOL TreeToIrTranslator::closeMultiply(TTreeOperatorNode* pNode) {
    return CloseArithmetic(*this, pNode, kMultiplyRule, IrOpMul);
}

MBOOL TreeToIrTranslator::closeMatrixScale(TTreeOperatorNode* pNode) {
    return CloseArithmetic(*this, pNode, kMatrixScaleRule, IrOpMul);
}

// Divides by multiplying with the reciprocal: one IrOpRcp per component of the divisor into q,
// then a single product. For int operands that product is only an estimate, which the second half
// of the method corrects.
MBOOL TreeToIrTranslator::closeDivide(TTreeOperatorNode* pNode) {
    XlateNode* e[2];
    if (!typedOperands(2, e)) return 0;
    const IrOperand l = e[0]->operand;
    const IrOperand r = e[1]->operand;
    if (!ArithmeticOperandsFit(kDivideRule, l, r)) return 0;
    const IrOperand result = newTemporary(NodeType(pNode));
    // The reciprocal of an integer divisor is a fraction: it lives in a float
    // temporary, so that folding a constant divisor keeps 1/4 as 0.25 rather
    // than truncating it to the integer 0.
    IrOperand q = newTemporary(*e[1]->type);
    if (q.registerKind == IrRegTempInt) q.registerKind = IrRegTemp;
    const MUINT32 uiComponents = static_cast<MUINT32>(e[1]->type->getVectorSize());
    // Component i of the divisor is found through its swizzle and written to component i of q. For
    // a divisor v.zx, the first pass reads z and writes q.x, the second reads x and writes q.y, so
    // q is read below without the divisor's swizzle.
    for (MUINT32 i = 0; i < uiComponents && i < 4; ++i) {
        IrInstruction* pRcp = newInstruction(IrOpRcp, pNode);
        if (pRcp == nullptr) return 0;
        pRcp->dest = q;
        pRcp->dest.writeMask = 1u << i;
        pRcp->src[0] = r;
        pRcp->src[0].swizzle = Replicate(Selector(r.swizzle, i));
        pRcp->src[0].writeMask = 1u << i;
        if (!emitInstruction(pRcp, 1)) return 0;
    }
    IrInstruction* pMul = newInstruction(IrOpMul, pNode);
    if (pMul == nullptr) return 0;
    pMul->dest = result;
    pMul->src[0] = l;
    pMul->src[1] = q;
    // The test uses the shape of r, which q shares because it was made from the same type, but the
    // source that gets spread is q. For vec3 / float the one reciprocal is read in x, y and z.
    BroadcastScalars(pMul, l, r);
    if (!emitInstruction(pMul, 2)) return 0;

    if (ClassOf(l.registerKind) == 2) {
        // Integer division truncates toward zero. The reciprocal product can
        // miss the quotient by one either way; the remainder's size decides
        // the correction: |L| - |q R| must lie in [0, |R|).
        const IrOperand lb = pMul->src[0];
        // The product's second source holds the reciprocal, so the divisor itself needs its own
        // broadcast before it can be multiplied with the quotient component by component.
        IrOperand rb = r;
        if (r.shape == IrShapeScalar && l.shape != IrShapeScalar) Broadcast(rb, l.writeMask);
        const IrOperand qf = result;
        XlateEmitter em{*this, pNode, true};
        // With uiCompare left at 0, IrOpCmp takes its second source where the first is >= 0 and
        // its third elsewhere. The zero-divisor step passes IrCmpEq to test for equality with 0
        // instead.
        auto emit = [&](MUINT32 uiOpcode, const IrOperand& d, std::initializer_list<IrOperand> sources,
                        MUINT32 uiCompare = 0) { return em.emit(uiOpcode, d, sources, 0, uiCompare); };
        auto intTemporary = [&]() {
            IrOperand t = newTemporaryLike(qf);
            t.registerKind = IrRegTempInt;
            return t;
        };
        // Holds sgn(L) at first and then sgn(L) * sgn(R), the direction away from zero for the
        // quotient. Subtracting it moves the quotient toward zero and adding it moves it away,
        // whatever the signs.
        const IrOperand step = intTemporary();
        const IrOperand sr = intTemporary();
        const IrOperand candidate = intTemporary();
        const IrOperand rest = intTemporary();
        const IrOperand absL = intTemporary();
        const IrOperand zero = intImmediate(0, qf.writeMask);
        if (!zero.present()) return 0;
        // The chain emits in the order written and stops at the first failure. For 6 / 3 with a
        // product just under 2, the truncation gives 1 and step is 1. The first test has 6 - 3 = 3
        // and keeps 1; the second tries 2, finds 6 - 6 = 0 and takes it. For -7 / 2 the truncation
        // gives -3; trying -4 leaves 7 - 8 = -1, so -3 stays. The zero-divisor test comes last so
        // that it overrides whatever the reciprocal of 0 led to.
        const bool bOk = emit(IrOpTrunc, qf, {qf}) && emit(IrOpSgn, step, {lb}) && emit(IrOpSgn, sr, {rb}) &&
                         emit(IrOpMul, step, {step, sr}) && emit(IrOpAbs, absL, {lb}) &&
                         // Too large: |L| - |q R| < 0 steps back.
                         emit(IrOpMul, rest, {qf, rb}) && emit(IrOpAbs, rest, {rest}) &&
                         emit(IrOpSub, rest, {absL, rest}) && emit(IrOpSub, candidate, {qf, step}) &&
                         emit(IrOpCmp, qf, {rest, qf, candidate}) &&
                         // Too small: |L| - |(q + s) R| >= 0 steps on.
                         emit(IrOpAdd, candidate, {qf, step}) && emit(IrOpMul, rest, {candidate, rb}) &&
                         emit(IrOpAbs, rest, {rest}) && emit(IrOpSub, rest, {absL, rest}) &&
                         emit(IrOpCmp, qf, {rest, candidate, qf}) &&
                         // A zero divisor gives 0.
                         emit(IrOpCmp, qf, {rb, zero, qf}, IrCmpEq);
        if (!bOk) return 0;
    }
    return finishOperator(pNode, result);
}

// ---- assignment

MBOOL TreeToIrTranslator::closeAssign(TTreeOperatorNode* pNode) {
    XlateNode* e[2];
    if (!typedOperands(2, e)) return 0;
    // w is the target and v the value, copied because both are needed after the entries have been
    // popped.
    const IrOperand w = e[0]->operand;
    const IrOperand v = e[1]->operand;
    if (w.shape == IrShapeNone || v.shape == IrShapeNone || w.shape == IrShapeArray || v.shape == IrShapeArray)
        return 0;
    MUINT32 uiMask = w.writeMask;
    MUINT32 uiSwizzle = v.swizzle;
    // A destination can mask components but not reorder them, so the target's swizzle is turned
    // into a mask and the source is reordered to match. For v.zx = a.xy, k = 0 gives d = 2 and k =
    // 1 gives d = 0: the mask becomes x and z, with x reading a.y and z reading a.x.
    if (w.swizzle != IrSwizzleIdentity) {
        uiMask = 0;
        uiSwizzle = 0;
        for (MUINT32 k = 0; k < 4; ++k) {
            if (!(w.writeMask & (1u << k))) continue;
            const MUINT32 d = Selector(w.swizzle, k);
            uiMask |= 1u << d;
            uiSwizzle = (uiSwizzle & ~(3u << (2 * d))) | Selector(v.swizzle, k) << (2 * d);
        }
    }
    // For such a target w is a temporary copy of the component. The write to the vector happens
    // here, and the move below still runs to update the copy, which is what the assignment yields
    // as its value.
    if (const XlateNodeRecord* pTarget = e[0]->records) {
        // v[i] = x with i known only at run time.
        IrOperand value = v;
        value.swizzle = uiSwizzle;
        if (!writeIndirectComponent(pNode, pTarget, value)) return 0;
    }
    IrInstruction* pMov = newInstruction(IrOpMov, pNode);
    if (pMov == nullptr) return 0;
    pMov->dest = w;
    // The reordering now sits in the source swizzle, so the destination must be the identity or it
    // would be applied twice.
    pMov->dest.writeMask = uiMask;
    pMov->dest.swizzle = IrSwizzleIdentity;
    pMov->src[0] = v;
    pMov->src[0].swizzle = uiSwizzle;
    pMov->src[0].writeMask = uiMask;
    if (!emitInstruction(pMov, 1)) return 0;
    XlateNode* pMarker = nullptr;
    const MINT32 n = countAboveMarker(&pMarker);
    // The marker is compared with OpAssign, not with the node's operator, because a compound
    // assignment also arrives here with its own marker already popped and an OpAssign marker
    // beneath. The extra 1 in the pop is the marker.
    if (n < 0 || pMarker->operand.index != OpAssign || !operandStack.pop(static_cast<MUINT32>(n) + 1)) return 0;
    // The value of an assignment is its target, read through the target's original swizzle: (v.zx
    // = a) yields v.zx, with one mask bit per component of the node's type.
    IrOperand value = w;
    value.writeMask = MaskOf(static_cast<MUINT32>(NodeType(pNode).getVectorSize()));
    return pushResult(value, &NodeType(pNode));
}

// Leaves an OpAssign marker, an empty placeholder and the operator's marker on the stack. The
// target and the value then land above the inner marker, so the arithmetic step sees an ordinary
// binary operator, and its result ends up beside the placeholder as an ordinary assignment's
// operands.
MBOOL TreeToIrTranslator::openCompoundAssignment(TTreeOperatorNode* pNode) {
    if (!pushOperatorMarker(OpAssign) || !XlateNode::create(operandStack)) return 0;
    return pushOperatorMarker(pNode->getOperator());
}

// Runs a += b in two steps: the arithmetic handler replaces target and value by the result, then
// the placeholder from openCompoundAssignment is filled with the saved target and closeAssign
// stores the result there.
MBOOL TreeToIrTranslator::closeCompoundAssignment(TTreeOperatorNode* pNode) {
    XlateNode* e[2];
    if (!operandsAboveMarker(2, e)) return 0;
    const IrOperand target = e[0]->operand;
    const TType* pTargetType = e[0]->type;
    XlateNodeRecord* pRecords = e[0]->records;  // carried over to the placeholder
    // Popping an entry deletes the records it still holds, and the arithmetic step pops this one.
    // Detaching them keeps the indirect target alive for closeAssign.
    e[0]->records = nullptr;
    MBOOL bStep = 0;
    switch (pNode->getOperator()) {
    case OpAddAssign:
    case OpSubtractAssign: bStep = closeAddSub(pNode); break;
    case OpMultiplyAssign:
    case OpVectorScaleAssign: bStep = closeMultiply(pNode); break;
    case OpVectorTimesMatrixAssign: bStep = closeVectorTimesMatrix(pNode); break;
    case OpMatrixScaleAssign: bStep = closeMatrixScale(pNode); break;
    case OpMatrixMultiplyAssign: bStep = closeMatrixMultiply(pNode); break;
    case OpDivideAssign: bStep = closeDivide(pNode); break;
    default: return 0;
    }
    // The two entries are now the placeholder and the arithmetic result; e is fetched again
    // because the earlier nodes have been popped.
    if (!bStep || !operandsAboveMarker(2, e)) return 0;
    e[0]->operand = target;
    e[0]->type = pTargetType;
    e[0]->records = pRecords;
    return closeAssign(pNode);
}

// ---- indexing and swizzles

namespace {

// Narrows the operand to the component, column or element k; false when
// k lies outside it.
bool SelectConstantIndex(IrOperand& b, MUINT32 k) {
    // Edits b in place, but each refusal comes before the first change, so b is intact when the
    // result is false.
    switch (b.shape) {
    case IrShapeVector:
        if (k > 3) return false;
        // The index goes through the swizzle already there: for v.zx[1] the selector at position 1
        // is x, so x moves into the lowest place. The other selectors stay, but the mask x no
        // longer reads them.
        b.swizzle = (b.swizzle & ~3u) | Selector(b.swizzle, k);
        b.shape = IrShapeScalar;
        b.writeMask = IrMaskX;
        return true;
    case IrShapeMatrix:
        if (k >= b.registerCount) return false;
        SelectRegister(b, k);
        return true;
    case IrShapeArray: {
        const MUINT32 uiElement = b.elementSize;
        if (static_cast<MUINT64>(b.registerCount) < static_cast<MUINT64>(k + 1) * uiElement) return false;
        // rangeSize keeps the size of the whole indexed range while registerCount shrinks to the
        // element, so it is set on the first selection only. For mat4 a[5], a[2] has rangeSize 20,
        // offset 8 and registerCount 4.
        if (!b.relative) b.rangeSize = b.registerCount;
        b.relative = 1;
        b.shape = b.elementShape;
        b.elementShape = IrShapeNone;
        b.elementSize = 0;
        b.offset += k * uiElement;
        b.registerCount = uiElement;
        return true;
    }
    default: return false;
    }
}

}  // namespace

// Emits no instruction: a constant index only renames which registers and components the operand
// covers. It works on a copy of the base, so a refused index leaves the stack entry unchanged.
MBOOL TreeToIrTranslator::closeIndexDirect(TTreeOperatorNode* pNode) {
    XlateNode* e[2];
    if (!typedOperands(2, e)) return 0;
    IrOperand b = e[0]->operand;
    // A reference into the stack entry, so its value must be read before popOperands.
    const IrOperand& i = e[1]->operand;
    if (i.shape != IrShapeScalar || b.shape == IrShapeNone || b.shape == IrShapeScalar || b.shape == IrShapeStruct ||
        !IsIndexEntry(i))
        return 0;
    if (!SelectConstantIndex(b, i.value)) return 0;
    if (!popOperands(OpDirectIndex)) return 0;
    return pushResult(b, &NodeType(pNode));
}

// Emits nothing either: the field index is turned into a register offset and the operand is
// narrowed to the field. Scalars, vectors, matrices and arrays as bases belong to the other index
// handlers.
MBOOL TreeToIrTranslator::closeIndexStruct(TTreeOperatorNode* pNode) {
    XlateNode* e[2];
    if (!typedOperands(2, e)) return 0;
    IrOperand b = e[0]->operand;
    const IrOperand& i = e[1]->operand;
    if (i.shape != IrShapeScalar || b.shape != IrShapeStruct || !IsIndexEntry(i)) return 0;
    if (e[0]->type->getBasic() != BasicStruct) return 0;
    MUINT32 uiOffset = 0;
    const TType* pField = findStructField(e[0]->type->getStruct(), i.value, &uiOffset);
    // uiOffset counts registers from the start of the struct; a field that starts past the
    // operand's last register is refused.
    if (pField == nullptr || b.registerCount <= uiOffset) return 0;
    // Taken before setOperandType makes b describe the field, so that the range still spans the
    // outermost value. A base that is already relative keeps the range it had.
    if (!b.relative) b.rangeSize = b.registerCount;
    b.relative = 1;
    b.offset += uiOffset;
    setOperandType(*pField, b);
    if (b.registerKind == IrRegSampler && !fieldSamplerOperand(b)) return 0;
    // The field as laid out must agree with the type the tree gives the node, since later
    // operators go by the operand's shape and by that type together.
    if (!matchesLayout(NodeType(pNode), b.shape, b.elementShape)) return 0;
    if (!popOperands(OpDirectIndexForStructure)) return 0;
    return pushResult(b, &NodeType(pNode));
}

// Takes a vector and the selection that closeSwizzleIndices pushed. The selection has no type and
// no shape, which is why operandsAboveMarker is used here and the base's type is tested by hand.
MBOOL TreeToIrTranslator::closeVectorSwizzle(TTreeOperatorNode* pNode) {
    XlateNode* e[2];
    if (!operandsAboveMarker(2, e)) return 0;
    IrOperand b = e[0]->operand;
    const IrOperand& s = e[1]->operand;
    const TType& type = NodeType(pNode);
    if (e[1]->type != nullptr || s.shape != IrShapeNone || e[0]->type == nullptr || b.shape != IrShapeVector ||
        !type.isVectorType())
        return 0;
    // Composes the two swizzles, the new one looking up its selectors in the old one. For
    // v.zyx.yx, position 0 picks the old selector 1, which is y, and position 1 the old selector
    // 0, which is z, so the result reads v.yz.
    MUINT32 uiSwizzle = 0;
    for (MUINT32 j = 0; j < 4; ++j) uiSwizzle |= Selector(b.swizzle, Selector(s.swizzle, j)) << (2 * j);
    b.swizzle = uiSwizzle;
    b.writeMask = MaskOf(static_cast<MUINT32>(type.getVectorSize()));
    if (!popOperands(OpVectorSwizzle)) return 0;
    return pushResult(b, &type);
}

// Packs up to four literal component numbers into one swizzle and pushes it as an entry without
// type or shape, the form closeVectorSwizzle expects.
MBOOL TreeToIrTranslator::closeSwizzleIndices(TTreeOperatorNode*) {
    XlateNode* pMarker = nullptr;
    const MINT32 n = countAboveMarker(&pMarker);
    if (n < 0 || n > 4) return 0;
    MUINT32 sel[4] = {0, 1, 2, 3};
    XlateNode* p = operandStack.last();
    // The walk starts at the newest entry, which is the last index written, so sel is filled from
    // the back. For .zx the top entry 0 goes to sel[1] and the next, 2, to sel[0]; sel[2] and
    // sel[3] keep their identity values.
    for (MINT32 i = 0; i < n; ++i, p = p->prev) {
        if (!IsIndexEntry(p->operand) || p->operand.value >= 4) return 0;
        sel[n - 1 - i] = p->operand.value;
    }
    if (pMarker->operand.index != OpSwizzlingIndices || !operandStack.pop(static_cast<MUINT32>(n) + 1)) return 0;
    IrOperand selection;
    // Two bits per component with the first lowest: sel of {2, 0, 2, 3} packs to 2 + 0 + 32 + 192
    // = 226.
    selection.swizzle = sel[0] | sel[1] << 2 | sel[2] << 4 | sel[3] << 6;
    return pushResult(selection, nullptr);
}

// Picks one of three ways: a literal index is selected as a constant, a vector is read by
// comparing the index with each component number, and a matrix or array is reached through an
// address register.
MBOOL TreeToIrTranslator::closeIndexIndirect(TTreeOperatorNode* pNode) {
    XlateNode* e[2];
    if (!typedOperands(2, e)) return 0;
    // Copied because the indirect targets at the end are built from the base, the index and the
    // base's type after their entries have been popped.
    const IrOperand b = e[0]->operand;
    const IrOperand i = e[1]->operand;
    const TType* e0Type = e[0]->type;
    if ((b.shape != IrShapeVector && b.shape != IrShapeMatrix && b.shape != IrShapeArray) || i.shape != IrShapeScalar ||
        !IsIntClass(i.registerKind))
        return 0;
    if (IsIndexEntry(i)) {
        // An index that became a literal (an unrolled loop's counter)
        // selects as a constant index does; one outside the indexed value
        // keeps the run-time form.
        IrOperand d = b;
        if (SelectConstantIndex(d, i.value)) {
            if (!popOperands(OpIndirectIndex)) return 0;
            return pushResult(d, &NodeType(pNode));
        }
    }
    XlateNode* pMarker = nullptr;
    countAboveMarker(&pMarker);
    // Looks at the entry just below this operator's marker to learn whether the component will be
    // written. This has to happen before the pop, and the isEnd test covers a marker that is the
    // oldest entry on the stack.
    const bool bWritten = !operandStack.isEnd(pMarker->prev) && isWriteMarker(pMarker->prev->operand);
    IrOperand q;
    // Starts with component 0 and replaces it under a predicate for 1, 2 and 3. With the index at
    // 2, q first gets v.x, then only the move guarded by i == 2 takes effect and q becomes v.z. An
    // index that matches none of them leaves component 0.
    if (b.shape == IrShapeVector) {
        q = newTemporary(NodeType(pNode));
        IrInstruction* pMov = newInstruction(IrOpMov, pNode);
        if (pMov == nullptr) return 0;
        pMov->dest = q;
        pMov->src[0] = b;
        pMov->src[0].swizzle = Replicate(Selector(b.swizzle, 0));
        pMov->src[0].writeMask = q.writeMask;
        if (!appendStatement(pMov)) return 0;
        for (MUINT32 j = 1; j < 4; ++j) {
            const IrOperand p = newPredicate();
            const IrOperand k = intImmediate(static_cast<MINT32>(j), IrMaskX);
            if (!k.present()) return 0;
            IrInstruction* pSetp = newInstruction(IrOpSetp, pNode);
            IrInstruction* pPick = newInstruction(IrOpMov, pNode);
            if (pSetp == nullptr || pPick == nullptr) return 0;
            pSetp->compare = IrCmpEq;
            pSetp->dest = p;
            pSetp->src[0] = i;
            pSetp->src[1] = k;
            pPick->predicated = 1;
            pPick->writablePredicate() = p;
            pPick->predicateModifier = IrModifierSourceFlag;
            pPick->dest = q;
            pPick->src[0] = b;
            pPick->src[0].swizzle = Replicate(Selector(b.swizzle, j));
            pPick->src[0].writeMask = q.writeMask;
            if (!appendStatement(pSetp) || !appendStatement(pPick)) return 0;
        }
    } else {
        // The same fresh number names the address register in q and in the instruction that loads
        // it below, so a later index cannot overwrite an address that q still depends on.
        const MUINT32 a = ++registerCounter;
        q = b;
        q.relative = 1;
        q.relativeMode = IrRelAddress;
        q.addressRegisterNumber = a;
        q.addressIndex = a;
        q.rangeSize = b.relative ? b.rangeSize : b.registerCount;
        // Records the registers the index can reach when no wider span is set yet. A matrix of
        // four columns at offset 8 gets 8 to 11; a base that already carries a wider span from an
        // earlier index keeps it.
        if (b.spanFirst == b.spanLast) {
            q.spanFirst = b.relative ? b.offset : 0;
            q.spanLast = q.spanFirst + b.registerCount - 1;
        }
        MUINT32 uiStride = 1;
        // A column is one register, so a matrix is stepped by 1 and yields a vector; an array is
        // stepped by the size of its element and yields the element's shape.
        if (b.shape == IrShapeMatrix) {
            q.registerCount = 1;
            q.shape = IrShapeVector;
        } else {
            uiStride = b.elementSize;
            q.shape = b.elementShape;
            q.elementShape = IrShapeNone;
            q.registerCount = uiStride;
            q.elementSize = 0;
        }
        q.indexStride = uiStride;
        IrOperand address;
        address.registerKind = IrRegAddress;
        address.writeMask = IrMaskX;
        address.shape = IrShapeScalar;
        address.registerCount = 1;
        SetRegister(address, a);
        // The address register an earlier run-time index left in b. It matters only when bChained
        // is true, where the new address has to add to it rather than replace it.
        IrOperand previous = address;
        previous.registerNumber = b.addressRegisterNumber;
        previous.index = b.addressIndex;
        const bool bChained = b.relative && b.relativeMode == IrRelAddress;
        IrInstruction* pInsn = nullptr;
        // Loads index * stride + previous, dropping what is not needed: move, multiply, add or
        // multiply-add. For an array of mat4, a[i][j] first loads a1 = i * 4 and then a2 = j + a1;
        // an inner array of mat4 would give a2 = j * 4 + a1.
        if (b.shape == IrShapeArray && uiStride != 1) {
            const IrOperand stride = intImmediate(static_cast<MINT32>(uiStride), IrMaskX);
            if (!stride.present()) return 0;
            pInsn = newInstruction(bChained ? IrOpMad : IrOpMul, pNode);
            if (pInsn == nullptr) return 0;
            pInsn->src[1] = stride;
            if (bChained) pInsn->src[2] = previous;
        } else {
            pInsn = newInstruction(bChained ? IrOpAdd : IrOpMov, pNode);
            if (pInsn == nullptr) return 0;
            if (bChained) pInsn->src[1] = previous;
        }
        pInsn->dest = address;
        pInsn->src[0] = i;
        if (!appendStatement(pInsn)) return 0;
    }
    XlateNode* pTop = nullptr;
    // Two operands and their marker make three entries. The count and the marker's operator are
    // checked first so that a stack out of step is refused rather than popped wrongly.
    if (countAboveMarker(&pTop) != 2 || pTop->operand.index != OpIndirectIndex || !operandStack.pop(3)) return 0;
    if (!pushResult(q, &NodeType(pNode))) return 0;
    if (b.shape == IrShapeArray && !b.relative && b.registerKind == IrRegSampler && b.elementSize == 1) {
        // A sampler chosen at run time: the lookup samples each element
        // and keeps the one the index names, so the code generator still
        // gets every sampler by number.
        XlateIndirectTarget* pTarget = new XlateIndirectTarget();
        if (pTarget == nullptr) return 0;
        pTarget->vector = b;
        pTarget->index = i;
        pTarget->size = b.registerCount;
        // Attached after pushResult because the record belongs to the entry just pushed and is
        // destroyed with it.
        operandStack.last()->records = pTarget;
    }
    // An entry that is merely read gets no record, since q already holds the component.
    // closeAssign and the increments look for the record to know that the vector must be updated
    // too.
    if (b.shape == IrShapeVector && bWritten) {
        // The entry reads the component as q; writes go back to the vector.
        XlateIndirectTarget* pTarget = new XlateIndirectTarget();
        if (pTarget == nullptr) return 0;
        pTarget->vector = b;
        pTarget->index = i;
        pTarget->size = static_cast<MUINT32>(e0Type->getVectorSize());
        operandStack.last()->records = pTarget;
    }
    return 1;
}

// Stores a value into a component chosen at run time, as a series of guarded moves: for each j, a
// predicate index == j and a move that it controls. An index equal to none of the numbers writes
// nothing. The cast relies on the record having been made by closeIndexIndirect.
MBOOL TreeToIrTranslator::writeIndirectComponent(TTreeNode* pNode, const XlateNodeRecord* pRecord,
                                                 const IrOperand& value) {
    const XlateIndirectTarget* pTarget = static_cast<const XlateIndirectTarget*>(pRecord);
    for (MUINT32 j = 0; j < pTarget->size && j < 4; ++j) {
        const IrOperand p = newPredicate();
        const IrOperand k = intImmediate(static_cast<MINT32>(j), IrMaskX);
        IrInstruction* pSetp = newInstruction(IrOpSetp, pNode);
        IrInstruction* pPut = newInstruction(IrOpMov, pNode);
        if (!k.present() || pSetp == nullptr || pPut == nullptr) return 0;
        pSetp->compare = IrCmpEq;
        pSetp->dest = p;
        pSetp->src[0] = pTarget->index;
        pSetp->src[1] = k;
        pPut->predicated = 1;
        pPut->writablePredicate() = p;
        // Makes every component read p.x, the one the compare decides, because the written
        // component may be y, z or w.
        pPut->writablePredicate().swizzle = 0;
        pPut->predicateModifier = IrModifierSourceFlag;
        pPut->dest = pTarget->vector;
        // Goes through the vector's swizzle, so for v.zyx[i] the pass with j = 0 writes z.
        pPut->dest.writeMask = 1u << Selector(pTarget->vector.swizzle, j);
        pPut->dest.swizzle = IrSwizzleIdentity;
        pPut->dest.shape = IrShapeVector;
        pPut->src[0] = value;
        // Spread over all components, so the value is found whichever component the mask selects.
        pPut->src[0].swizzle = ReplicateFirst(value);
        pPut->src[0].writeMask = pPut->dest.writeMask;
        pPut->writablePredicate().writeMask = pPut->dest.writeMask;  // p.x decides the written component
        if (!appendStatement(pSetp) || !appendStatement(pPut)) return 0;
    }
    return 1;
}

// ---- matrix and vector products

namespace {

IrOperand Column(const IrOperand& m, MUINT32 c) {
    IrOperand col = m;
    SelectRegister(col, c);
    return col;
}

IrOperand BroadcastComponent(const IrOperand& v, MUINT32 k) {
    IrOperand b = v;
    b.swizzle = Replicate(Selector(v.swizzle, k));
    return b;
}

// Appends result = m * v.bcast(0) + m[1] * v.bcast(1) + ...
bool EmitColumnCombination(TreeToIrTranslator& t, TTreeOperatorNode* pNode, const IrOperand& m, const IrOperand& v,
                           const IrOperand& result) {
    // For three columns this is one multiply followed by two multiply-adds, each adding to what
    // the one before left in result. The result must not share registers with m or v, since the
    // first instruction overwrites it before the others have read them; the callers pass a new
    // temporary.
    for (MUINT32 c = 0; c < m.registerCount; ++c) {
        IrInstruction* pInsn = t.newInstruction(c == 0 ? IrOpMul : IrOpMad, pNode);
        if (pInsn == nullptr) return false;
        pInsn->dest = result;
        pInsn->src[0] = Column(m, c);
        pInsn->src[1] = BroadcastComponent(v, c);
        if (c != 0) pInsn->src[2] = result;
        if (!t.appendStatement(pInsn)) return false;
    }
    return true;
}

// The operands of a product: typed, of the float class, with the given shapes.
bool FloatPair(const TreeToIrTranslator& t, MUINT32 uiLeftShape, MUINT32 uiRightShape, XlateNode** e) {
    // typedOperands has to come first: it fills e, which the other tests read.
    return t.typedOperands(2, e) && e[0]->operand.shape == uiLeftShape && e[1]->operand.shape == uiRightShape &&
           IsFloatClass(e[0]->operand.registerKind) && IsFloatClass(e[1]->operand.registerKind);
}

}  // namespace

// Each component of v * M is the dot product of v with one column, and a column is one register,
// so a single matrix instruction does the whole product. Also used for the compound form, hence
// the new temporary: the target stays readable until closeAssign.
MBOOL TreeToIrTranslator::closeVectorTimesMatrix(TTreeOperatorNode* pNode) {
    XlateNode* e[2];
    if (!FloatPair(*this, IrShapeVector, IrShapeMatrix, e)) return 0;
    const IrOperand& l = e[0]->operand;
    const IrOperand& r = e[1]->operand;
    static constexpr MUINT32 kOpcodes[5] = {0, 0, IrOpM2x2, IrOpM3x3, IrOpM4x4};
    // Bounds the table lookup below, whose first two places hold no opcode.
    if (r.registerCount < 2 || r.registerCount > 4) return 0;
    const IrOperand result = newTemporary(NodeType(pNode));
    IrInstruction* pInsn = newInstruction(kOpcodes[r.registerCount], pNode);
    if (pInsn == nullptr) return 0;
    pInsn->dest = result;
    pInsn->src[0] = l;
    pInsn->src[1] = r;
    pInsn->srcModifier[0] = 0;
    pInsn->srcModifier[1] = 0;
    if (!appendStatement(pInsn)) return 0;
    return finishOperator(pNode, result);
}

// Here the dot products would need rows, which lie across registers, so the columns are weighted
// by the vector's components and summed instead.
MBOOL TreeToIrTranslator::closeMatrixTimesVector(TTreeOperatorNode* pNode) {
    XlateNode* e[2];
    if (!FloatPair(*this, IrShapeMatrix, IrShapeVector, e)) return 0;
    const IrOperand& l = e[0]->operand;
    const IrOperand& r = e[1]->operand;
    const IrOperand result = newTemporary(NodeType(pNode));
    if (!EmitColumnCombination(*this, pNode, l, r, result)) return 0;
    return finishOperator(pNode, result);
}

MBOOL TreeToIrTranslator::closeMatrixMultiply(TTreeOperatorNode* pNode) {
    XlateNode* e[2];
    if (!FloatPair(*this, IrShapeMatrix, IrShapeMatrix, e)) return 0;
    const IrOperand& l = e[0]->operand;
    const IrOperand& r = e[1]->operand;
    const IrOperand result = newTemporary(NodeType(pNode));
    // Column j of the product is the left matrix times column j of the right one, so mat3 * mat3
    // takes three passes of three instructions. The new temporary keeps both factors unchanged
    // until the last column, which the compound form needs as well.
    for (MUINT32 j = 0; j < result.registerCount; ++j) {
        if (!EmitColumnCombination(*this, pNode, l, Column(r, j), Column(result, j))) return 0;
    }
    XlateNode* pMarker = nullptr;
    const MINT32 n = countAboveMarker(&pMarker);
    // Compared with the node's own operator, because the marker carries the plain or the compound
    // code depending on who opened it.
    if (n < 0 || pMarker->operand.index != pNode->getOperator() || !operandStack.pop(static_cast<MUINT32>(n) + 1))
        return 0;
    return pushResult(result, &NodeType(pNode));
}

// ---- comparisons and logical operators

namespace {

MUINT32 CompareOf(MUINT32 uiCode) {
    switch (uiCode) {
    case OpCompareEqual:
    case OpEqual: return IrCmpEq;
    case OpCompareNotEqual:
    case OpNotEqual: return IrCmpNe;
    case OpCompareLessThan: return IrCmpLt;
    case OpCompareGreaterThan: return IrCmpGt;
    case OpCompareLessThanOrEqual: return IrCmpLe;
    case OpCompareGreaterThanOrEqual: return IrCmpGe;
    default: return 0;
    }
}

}  // namespace

// Two scalars need one compare instruction. Wider operands, which only the equality operators may
// have, are first compared component by component, and the flags are then reduced to one bool by
// emitVectorTest.
MBOOL TreeToIrTranslator::closeCompare(TTreeOperatorNode* pNode) {
    XlateNode* e[2];
    if (!typedOperands(2, e)) return 0;
    const IrOperand l = e[0]->operand;
    const IrOperand r = e[1]->operand;
    const MUINT32 uiCode = pNode->getOperator();
    const bool bEquality = uiCode == OpCompareEqual || uiCode == OpCompareNotEqual;
    if (bEquality) {
        if (l.shape == IrShapeNone || r.shape == IrShapeNone || l.shape == IrShapeArray || r.shape == IrShapeArray)
            return 0;
    } else if (l.shape != IrShapeScalar || r.shape != IrShapeScalar || ClassOf(l.registerKind) == 0 ||
               ClassOf(l.registerKind) == 3 || ClassOf(r.registerKind) == 0 || ClassOf(r.registerKind) == 3) {
        return 0;
    }
    const IrOperand d = newTemporary(NodeType(pNode), IrRegTempBool);
    if (l.shape == IrShapeScalar && r.shape == IrShapeScalar) {
        IrInstruction* pInsn = newInstruction(IrOpSetCompare, pNode);
        if (pInsn == nullptr) return 0;
        pInsn->compare = static_cast<MUINT8>(CompareOf(uiCode));
        pInsn->dest = d;
        pInsn->src[0] = l;
        pInsn->src[1] = r;
        if (!appendStatement(pInsn)) return 0;
    } else {
        if (l.shape != r.shape) return 0;
        const IrOperand t = newTemporary(*e[1]->type);
        IrInstruction* pInsn = newInstruction(IrOpSetCompare, pNode);
        if (pInsn == nullptr) return 0;
        // Not-equal is used for both operators, so t marks the differences; whether none or some
        // are wanted is decided later, when CompareOf(uiCode) goes to emitVectorTest.
        pInsn->compare = IrCmpNe;
        pInsn->dest = t;
        pInsn->src[0] = l;
        pInsn->src[1] = r;
        if (!emitInstruction(pInsn, 2)) return 0;
        IrOperand x = t;
        MUINT32 n = static_cast<MUINT32>(e[1]->type->getVectorSize());
        // A matrix or struct leaves its flags in several registers, and these are added up into
        // one vec4. The flags are 0 or 1, so sums cannot cancel: a mat3 that differs in a single
        // place still gives a nonzero component.
        if (e[1]->type->getBasic() == BasicStruct || e[1]->type->isMatrixType()) {
            const TType vec4(BasicFloat, QualTemporary, 4);
            const IrOperand a = newTemporary(vec4);
            static constexpr MUINT32 kZero[4] = {0, 0, 0, 0};
            const IrOperand zero = floatVectorConstant(kZero, 4);
            IrInstruction* pClear = newInstruction(IrOpMov, pNode);
            if (!zero.present() || pClear == nullptr) return 0;
            pClear->dest = a;
            pClear->src[0] = zero;
            // The accumulator must be zero before the additions, since accumulateDifferences reads
            // it as a source from its first instruction on. n is reset for the same reason: it is
            // raised to the widest member found.
            if (!appendStatement(pClear)) return 0;
            n = 0;
            if (!accumulateDifferences(pNode, t, a, *e[1]->type, 0, false, &n)) return 0;
            x = a;
        }
        if (!emitVectorTest(pNode, CompareOf(uiCode), n, 0, x, d)) return 0;
    }
    if (!popOperands(uiCode)) return 0;
    return pushResult(d, &NodeType(pNode));
}

// Walks the type recursively, in step with its registers, and adds each register of flags to the
// accumulator. uiOffset is the register at which type starts within difference, and puiWidest
// collects the largest vector size met.
MBOOL TreeToIrTranslator::accumulateDifferences(TTreeOperatorNode* pNode, const IrOperand& difference,
                                                const IrOperand& accumulator, const TType& type, MUINT32 uiOffset,
                                                bool bInElement, MUINT32* puiWidest) {
    // bInElement is set for the calls on single elements, so an element is handled by its own type
    // and the array case is not entered a second time.
    if (!bInElement && type.isArrayType()) {
        TType element(type);
        element.clearArrayness();
        // Registers per element: a struct's own count, one per column for a matrix, otherwise one,
        // even for a float. For mat3[2] the elements start at uiOffset and uiOffset + 3.
        const MUINT32 uiElement = type.getBasic() == BasicStruct ? structRegisterCount(type)
                                  : type.isMatrixType()          ? static_cast<MUINT32>(type.getVectorSize())
                                                                 : 1;
        for (MINT32 i = 0; i < type.getArrayLength(); ++i) {
            if (!accumulateDifferences(pNode, difference, accumulator, element, uiOffset, true, puiWidest)) return 0;
            uiOffset += uiElement;
        }
        return 1;
    }
    if (type.getBasic() != BasicStruct) {
        // Matrices are taken as square, so the vector size is also the number of columns: a mat3
        // adds three registers, each under the mask xyz.
        const MUINT32 s = static_cast<MUINT32>(type.getVectorSize());
        const MUINT32 uiColumns = type.isMatrixType() ? s : 1;
        const MUINT32 uiMask = MaskOf(s < 1 ? 1 : s);
        if (s > *puiWidest) *puiWidest = s;
        for (MUINT32 c = 0; c < uiColumns; ++c) {
            IrInstruction* pAdd = newInstruction(IrOpAdd, pNode);
            if (pAdd == nullptr) return 0;
            pAdd->dest = accumulator;
            pAdd->src[0] = difference;
            // Narrows the source to a single register; its offset is then set from the start of
            // difference, not from the register just selected.
            SelectRegister(pAdd->src[0], 0);
            pAdd->src[0].offset = difference.offset + uiOffset + c;
            pAdd->src[1] = accumulator;
            pAdd->dest.writeMask = uiMask;
            pAdd->src[0].writeMask = uiMask;
            pAdd->src[1].writeMask = uiMask;
            if (!appendStatement(pAdd)) return 0;
        }
        return 1;
    }
    const TStructFieldList* pFields = type.getStruct();
    // A struct type with no field list contributes nothing and counts as success.
    if (pFields == nullptr) return 1;
    for (MUINT32 f = 0; f < pFields->size(); ++f) {
        MUINT32 uiFieldOffset = 0;
        const TType* pField = findStructField(pFields, f, &uiFieldOffset);
        // The field's offset is relative to its struct, so uiOffset is added. bInElement goes back
        // to false because a field may itself be an array.
        if (pField == nullptr ||
            !accumulateDifferences(pNode, difference, accumulator, *pField, uiOffset + uiFieldOffset, false, puiWidest))
            return 0;
    }
    return 1;
}

// Relies on bools being held as 0 or 1, which turns the logical operators into arithmetic on
// scalars.
MBOOL TreeToIrTranslator::closeLogical(TTreeOperatorNode* pNode) {
    XlateNode* e[2];
    if (!typedOperands(2, e)) return 0;
    const IrOperand& l = e[0]->operand;
    const IrOperand& r = e[1]->operand;
    if (l.shape != IrShapeScalar || r.shape != IrShapeScalar || !IsBoolClass(l.registerKind) ||
        !IsBoolClass(r.registerKind))
        return 0;
    const IrOperand d = newTemporary(NodeType(pNode), IrRegTempBool);
    const MUINT32 uiCode = pNode->getOperator();
    // And is the product, xor is a not-equal compare, and or is the sum: 1 + 1 would give 2, so
    // the result is saturated back to 1.
    IrInstruction* pInsn = newInstruction(uiCode == OpLogicalXor   ? IrOpSetCompare
                                          : uiCode == OpLogicalAnd ? IrOpMul
                                                                   : IrOpAdd,
                                          pNode);
    if (pInsn == nullptr) return 0;
    if (uiCode == OpLogicalXor) pInsn->compare = IrCmpNe;
    if (uiCode == OpLogicalOr) pInsn->resultModifier = IrResultSaturate;
    pInsn->dest = d;
    pInsn->src[0] = l;
    pInsn->src[1] = r;
    if (!appendStatement(pInsn) || !popOperands(uiCode)) return 0;
    return pushResult(d, &NodeType(pNode));
}

// ---- unary operators

namespace {

// The single operand of a unary operator; null unless exactly one typed entry lies above the marker.
XlateNode* UnaryOperand(const TreeToIrTranslator& t) {
    // The count is tested before the type, because e[0] is filled in only when operandsAboveMarker
    // succeeds.
    XlateNode* e[1];
    return t.operandsAboveMarker(1, e) && e[0]->type != nullptr ? e[0] : nullptr;
}

}  // namespace

// Negates by a move with a source modifier into a new temporary, so a variable used as the operand
// keeps its value. Operands outside the float and int classes are refused.
MBOOL TreeToIrTranslator::closeNegate(TTreeOperatorNode* pNode) {
    XlateNode* x = UnaryOperand(*this);
    if (x == nullptr || !IsNumericShape(x->operand.shape)) return 0;
    const MUINT32 uiClass = ClassOf(x->operand.registerKind);
    if (uiClass != 1 && uiClass != 2) return 0;
    const IrOperand t = newTemporary(NodeType(pNode));
    IrInstruction* pMov = newInstruction(IrOpMov, pNode);
    if (pMov == nullptr) return 0;
    pMov->dest = t;
    pMov->src[0] = x->operand;
    pMov->srcModifier[0] = kNegatedSource;
    if (!emitInstruction(pMov, 1) || !popOperands(OpNegateValue)) return 0;
    return pushResult(t, &NodeType(pNode));
}

// Computes 1 - x, which swaps 0 and 1. This holds only because a bool register contains nothing
// else.
MBOOL TreeToIrTranslator::closeLogicalNot(TTreeOperatorNode* pNode) {
    XlateNode* x = UnaryOperand(*this);
    if (x == nullptr || x->operand.shape != IrShapeScalar || !IsBoolClass(x->operand.registerKind)) return 0;
    const IrOperand t = newTemporary(NodeType(pNode), IrRegTempBool);
    const IrOperand one = boolImmediate(1, IrMaskX);
    IrInstruction* pSub = newInstruction(IrOpSub, pNode);
    if (!one.present() || pSub == nullptr) return 0;
    pSub->dest = t;
    pSub->src[0] = one;
    pSub->src[1] = x->operand;
    if (!appendStatement(pSub) || !popOperands(OpNegateConditional)) return 0;
    return pushResult(t, &NodeType(pNode));
}

// Compares each component with zero, so (1, 0, 1) becomes (0, 1, 0). The result must be a bool
// vector of the operand's size, and a single component is refused: closeLogicalNot handles
// scalars.
MBOOL TreeToIrTranslator::closeVectorNot(TTreeOperatorNode* pNode) {
    XlateNode* x = UnaryOperand(*this);
    if (x == nullptr || x->operand.shape != IrShapeVector || !IsBoolClass(x->operand.registerKind) ||
        x->type->getVectorSize() < 2)
        return 0;
    const IrOperand t = newTemporary(NodeType(pNode));
    if (t.shape != IrShapeVector || !IsBoolClass(t.registerKind) ||
        x->type->getVectorSize() != NodeType(pNode).getVectorSize())
        return 0;
    const IrOperand zero = floatImmediate(0, x->operand.writeMask);
    IrInstruction* pSet = newInstruction(IrOpSetCompare, pNode);
    if (!zero.present() || pSet == nullptr) return 0;
    pSet->compare = IrCmpEq;
    pSet->dest = t;
    pSet->src[0] = x->operand;
    pSet->src[1] = zero;
    if (!appendStatement(pSet) || !popOperands(OpVectorNegateConditional)) return 0;
    return pushResult(t, &NodeType(pNode));
}

namespace {

// The update of an increment or decrement, in place on the operand.
IrInstruction* IncrementUpdate(TreeToIrTranslator& t, TTreeOperatorNode* pNode, const IrOperand& x) {
    // uiSet names the register components that x stands for once its swizzle is taken into
    // account. The update then runs with an identity swizzle on both sides: for v.z the
    // instruction is v.z = v.z + 1 under the mask z.
    const MUINT32 uiSet = ComponentSet(x);
    const IrOperand one = IsIntClass(x.registerKind) ? t.intImmediate(1, uiSet) : t.floatImmediate(0x3F800000u, uiSet);
    if (!one.present()) return nullptr;
    const MUINT32 uiCode = pNode->getOperator();
    IrInstruction* pUpdate =
        t.newInstruction(uiCode == OpPostIncrement || uiCode == OpPreIncrement ? IrOpAdd : IrOpSub, pNode);
    if (pUpdate == nullptr) return nullptr;
    pUpdate->dest = x;
    pUpdate->dest.swizzle = IrSwizzleIdentity;
    pUpdate->dest.writeMask = uiSet;
    // Copied from dest after its swizzle and mask are set, so source and destination agree
    // component by component and the update can run in place.
    pUpdate->src[0] = pUpdate->dest;
    pUpdate->src[1] = one;
    return pUpdate;
}

// Accepts null, so the result of UnaryOperand can be passed straight in.
bool Incrementable(const XlateNode* x) {
    if (x == nullptr || !IsNumericShape(x->operand.shape)) return false;
    const MUINT32 uiClass = ClassOf(x->operand.registerKind);
    return uiClass == 1 || uiClass == 2;
}

}  // namespace

// The old value is copied before the update and the copy is pushed: with x at 5, t gets 5, x
// becomes 6 and the expression yields 5. Swapping the two instructions would turn this into a
// pre-increment.
MBOOL TreeToIrTranslator::closePostIncrement(TTreeOperatorNode* pNode) {
    XlateNode* x = UnaryOperand(*this);
    if (!Incrementable(x)) return 0;
    const IrOperand t = newTemporary(NodeType(pNode));
    IrInstruction* pMov = newInstruction(IrOpMov, pNode);
    if (pMov == nullptr) return 0;
    pMov->dest = t;
    pMov->src[0] = x->operand;
    if (!emitInstruction(pMov, 1)) return 0;
    IrInstruction* pUpdate = IncrementUpdate(*this, pNode, x->operand);
    if (pUpdate == nullptr || !emitInstruction(pUpdate, 2)) return 0;
    // Behind a run-time index x->operand is a temporary copy of the component. The update has
    // changed only that copy, so the new value is written back to the vector, and this must follow
    // the update.
    if (x->records != nullptr && !writeIndirectComponent(pNode, x->records, x->operand)) return 0;
    return finishOperator(pNode, t);
}

// Needs no temporary: the result is the updated operand itself, given the node's type, and the
// caller reads the new value from it.
MBOOL TreeToIrTranslator::closePreIncrement(TTreeOperatorNode* pNode) {
    XlateNode* x = UnaryOperand(*this);
    if (!Incrementable(x)) return 0;
    IrOperand y = x->operand;
    setOperandType(NodeType(pNode), y);
    IrInstruction* pUpdate = IncrementUpdate(*this, pNode, x->operand);
    if (pUpdate == nullptr || !emitInstruction(pUpdate, 2)) return 0;
    if (x->records != nullptr && !writeIndirectComponent(pNode, x->records, x->operand)) return 0;
    return finishOperator(pNode, y);
}

MBOOL TreeToIrTranslator::closeConversion(TTreeOperatorNode* pNode) {
    XlateNode* x = UnaryOperand(*this);
    const MUINT32 uiCode = pNode->getOperator();
    // The int-to-bool conversion is the one that reads an int operand; the other codes handled
    // here start from float.
    const MUINT32 uiFromClass = uiCode == OpConvertIntToBool ? 2u : 1u;
    if (x == nullptr || !IsNumericShape(x->operand.shape) || ClassOf(x->operand.registerKind) != uiFromClass) return 0;
    // To int means truncation toward zero, so -2.7 becomes -2. To bool means a compare with zero,
    // so 0.5 becomes 1.
    const bool bToInt = uiCode == OpConvertFloatToInt;
    const IrOperand t = newTemporary(NodeType(pNode), bToInt ? IrRegTempInt : IrRegTempBool);
    IrInstruction* pInsn = newInstruction(bToInt ? IrOpTrunc : IrOpSetCompare, pNode);
    if (pInsn == nullptr) return 0;
    pInsn->dest = t;
    pInsn->src[0] = x->operand;
    MUINT32 uiSources = 1;
    if (!bToInt) {
        // x != 0, the zero in the operand's own constant file.
        pInsn->compare = IrCmpNe;
        const IrOperand zero =
            uiFromClass == 2 ? intImmediate(0, x->operand.writeMask) : floatImmediate(0, x->operand.writeMask);
        if (!zero.present()) return 0;
        pInsn->src[1] = zero;
        uiSources = 2;
    }
    // uiSources must match the sources filled in above: one for the truncation, two for the
    // compare with zero.
    if (!emitInstruction(pInsn, uiSources) || !popOperands(uiCode)) return 0;
    return pushResult(t, &NodeType(pNode));
}

// Converts without an instruction: the operand keeps its register, swizzle and mask and only its
// register kind changes. This serves the conversions that lose nothing, such as bool true, held as
// 1, read as the int or float 1.
MBOOL TreeToIrTranslator::closeRefiling(TTreeOperatorNode* pNode) {
    XlateNode* x = UnaryOperand(*this);
    if (x == nullptr || !IsNumericShape(x->operand.shape)) return 0;
    const MUINT32 uiCode = pNode->getOperator();
    struct Refile {
        MUINT32 fromConst, fromTemp, toConst, toTemp;
    };
    // Constants and temporaries are mapped separately so that each stays in its own sort of file;
    // an operand of any other kind is refused below.
    const Refile rule = uiCode == OpConvertBoolToFloat ? Refile{IrRegConstBool, IrRegTempBool, IrRegConst, IrRegTemp}
                        : uiCode == OpConvertIntToFloat
                            ? Refile{IrRegConstInt, IrRegTempInt, IrRegConst, IrRegTemp}
                            : Refile{IrRegConstBool, IrRegTempBool, IrRegConstInt, IrRegTempInt};
    IrOperand op = x->operand;
    if (uiCode == OpConvertIntToFloat && !unrolledCounters.empty() && IsIndexEntry(op)) {
        // float() of an unrolled loop's counter: the float literal.
        MFLOAT32 f = static_cast<MFLOAT32>(static_cast<MINT32>(op.value));
        // The literal is passed on as a bit pattern, so the float's bits are copied rather than
        // its value converted. The counter was read as signed first, so -1 becomes -1.0 and not a
        // large positive number.
        MUINT32 uiBits = 0;
        memcpy(&uiBits, &f, sizeof uiBits);
        TTreeConstantNode* pValue = makeLiteral(BasicFloat, uiBits, pNode->getLocation());
        if (pValue == nullptr || !popOperands(uiCode)) return 0;
        return translateConstant(pValue);
    }
    if (op.registerKind == rule.fromConst) {
        op.registerKind = rule.toConst;
    } else if (op.registerKind == rule.fromTemp) {
        op.registerKind = rule.toTemp;
    } else {
        return 0;
    }
    XlateNode* pMarker = nullptr;
    // Exactly one operand may lie above the marker, so the pop of 2 removes the operand and its
    // marker. op is a copy and outlives them.
    if (countAboveMarker(&pMarker) != 1 || pMarker->operand.index != uiCode || !operandStack.pop(2)) return 0;
    return pushResult(op, &NodeType(pNode));
}
