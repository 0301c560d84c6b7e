// Constructors and the comma operator. A constructed value that is one
// argument seen through another type is that argument's operand retyped;
// anything else is assembled in a new temporary by moves.
#include "Common/ICD/GLSLCompiler/Tolvan/IrInstruction.h"
#include "Common/ICD/GLSLCompiler/Tolvan/TreeToIrTranslator.h"
#include "Common/ICD/GLSLCompiler/Tolvan/XlateSupport.h"

using namespace XlateSupport;

namespace {

const TType& NodeType(TTreeOperatorNode* pNode) { return static_cast<const TTreeTypedNode*>(pNode)->getNodeType(); }

// The register class a constructor's arguments must have: 1 float, 2 int, 3 bool.
MUINT32 ConstructorClass(MUINT32 uiCode) {
    switch (uiCode) {
    case OpConstructInt:
    case OpConstructIVec2:
    case OpConstructIVec3:
    case OpConstructIVec4: return 2;
    case OpConstructBool:
    case OpConstructBVec2:
    case OpConstructBVec3:
    case OpConstructBVec4: return 3;
    default: return 1;
    }
}

// Constructors do not convert here: an argument of another register class is refused. A passed
// test also guarantees that p->type may be read.
bool ArgumentFits(const XlateNode* p, MUINT32 uiClass) {
    return p->type != nullptr && IsNumericShape(p->operand.shape) && ClassOf(p->operand.registerKind) == uiClass;
}

// Column 0 of an argument matrix that is not indexed yet.
void FirstColumn(IrOperand& op, const IrOperand& argument) {
    if (argument.shape == IrShapeMatrix && !argument.relative) {
        op.relative = 1;
        op.relativeMode = IrRelConstant;
        op.offset = 0;
        op.rangeSize = argument.registerCount;
    }
}

// Moves the selector of component 0 up to position uiPos, so a value can be written from there on.
// The identity swizzle 0xE4 shifted to position 2 becomes 0x40: z reads x and w reads y. The
// positions below become 0 and are left out by the write mask.
MUINT32 ShiftedSwizzle(MUINT32 uiSwizzle, MUINT32 uiPos) { return (uiSwizzle << (2 * uiPos)) & 0xFFu; }

// The arguments above the topmost marker, oldest first; -1 without a marker.
MINT32 Arguments(const TreeToIrTranslator& t, XlateNode** ppFirst) {
    XlateNode* pMarker = nullptr;
    const MINT32 n = t.countAboveMarker(&pMarker);
    // The marker lies directly below its arguments, so the node after it is the oldest one. With
    // no arguments or no marker, *ppFirst is left as it was.
    if (n > 0) *ppFirst = pMarker->next;
    return n;
}

}  // namespace

// The value of the comma is its last operand, so no instruction is emitted and the others are just
// dropped. The value is copied before the pop, which removes the n operands and the marker, and a
// marker of another operator is refused.
MBOOL TreeToIrTranslator::closeComma(TTreeOperatorNode* pNode) {
    XlateNode* pMarker = nullptr;
    const MINT32 n = countAboveMarker(&pMarker);
    if (n < 1) return 0;
    const XlateNode* pLast = operandStack.last();
    if (pLast->type == nullptr || pLast->operand.shape == IrShapeNone) return 0;
    const IrOperand value = pLast->operand;
    if (pMarker->operand.index != OpComma || !operandStack.pop(static_cast<MUINT32>(n) + 1)) return 0;
    return pushResult(value, &NodeType(pNode));
}

// Emits nothing: the scalar is the first component of the argument's own register. FirstColumn is
// given the original argument because op has been retyped by then and no longer has the matrix
// shape that it tests for.
MBOOL TreeToIrTranslator::closeScalarConstructor(TTreeOperatorNode* pNode) {
    XlateNode* e[1];
    if (!operandsAboveMarker(1, e) || !ArgumentFits(e[0], ConstructorClass(pNode->getOperator()))) return 0;
    IrOperand op = e[0]->operand;
    setOperandType(NodeType(pNode), op);
    FirstColumn(op, e[0]->operand);
    return finishOperator(pNode, op);
}

MBOOL TreeToIrTranslator::closeVectorConstructor(TTreeOperatorNode* pNode) {
    const TType& type = NodeType(pNode);
    const MUINT32 uiClass = ConstructorClass(pNode->getOperator());
    const MUINT32 n = static_cast<MUINT32>(type.getVectorSize());
    XlateNode* pFirst = nullptr;
    const MINT32 iCount = Arguments(*this, &pFirst);
    if (iCount < 1) return 0;
    IrOperand result;
    // A single argument can be read in place, a scalar replicated and a longer vector cut down.
    // The exception is a matrix whose column is shorter than the result: vec4(mat2) needs two
    // columns and has to be assembled.
    if (iCount == 1 && !(pFirst->operand.shape == IrShapeMatrix && pFirst->type != nullptr &&
                         static_cast<MUINT32>(pFirst->type->getVectorSize()) < n)) {
        if (!ArgumentFits(pFirst, uiClass)) return 0;
        result = pFirst->operand;
        setOperandType(type, result);
        if (pFirst->operand.shape == IrShapeScalar) result.swizzle = ReplicateFirst(pFirst->operand);
        FirstColumn(result, pFirst->operand);
    } else {
        result = newTemporary(type);
        MUINT32 uiPos = 0;
        // Signed, because the last argument may have more components than are left and takes the
        // count below zero. The loop ends once nothing is left, and later arguments are not looked
        // at.
        MINT32 iRemaining = static_cast<MINT32>(n);
        XlateNode* p = pFirst;
        for (MINT32 a = 0; a < iCount && iRemaining >= 1; ++a, p = p->next) {
            if (!ArgumentFits(p, uiClass)) return 0;
            const IrOperand& arg = p->operand;
            IrInstruction* pMov = newInstruction(IrOpMov, pNode);
            if (pMov == nullptr) return 0;
            pMov->dest = result;
            pMov->src[0] = arg;
            if (arg.shape == IrShapeScalar) {
                pMov->src[0].swizzle = ReplicateFirst(arg);
                pMov->dest.writeMask = pMov->src[0].writeMask = (1u << uiPos) & 0xFu;
                if (!emitInstruction(pMov, 1)) return 0;
                iRemaining -= 1;
                uiPos += 1;
            } else if (arg.shape == IrShapeVector) {
                const MUINT32 v = static_cast<MUINT32>(p->type->getVectorSize());
                // The mask is cut at four components but not at the size of the result. In
                // vec3(vec2, vec2) the second argument starts at position 2 and writes z and w;
                // the result's mask, set after the loop, leaves w out.
                pMov->src[0].swizzle = ShiftedSwizzle(arg.swizzle, uiPos);
                pMov->dest.writeMask = pMov->src[0].writeMask = (MaskOf(v) << uiPos) & 0xFu;
                if (!emitInstruction(pMov, 1)) return 0;
                iRemaining -= static_cast<MINT32>(v);
                uiPos += v;
            } else {
                // A matrix contributes its columns in order, one move for each. pMov is only the
                // template here: the clones are emitted, not pMov itself.
                const MUINT32 m = static_cast<MUINT32>(p->type->getVectorSize());
                MUINT32 c = 0;
                for (; c < m; ++c) {
                    IrInstruction* pColumn = IrInstruction::clone(*pMov);
                    if (pColumn == nullptr) return 0;
                    pColumn->src[0] = arg;
                    // A matrix that is already indexed keeps its own offset and the column is
                    // added to it; any other gets a constant index that starts at its first
                    // register.
                    if (arg.relative) {
                        pColumn->src[0].offset += c;
                    } else {
                        FirstColumn(pColumn->src[0], arg);
                        pColumn->src[0].offset = c;
                    }
                    pColumn->src[0].shape = IrShapeVector;
                    pColumn->src[0].registerCount = 1;
                    pColumn->src[0].swizzle = ShiftedSwizzle(arg.swizzle, uiPos);
                    pColumn->dest.writeMask = pColumn->src[0].writeMask = (MaskOf(m) << uiPos) & 0xFu;
                    if (!emitInstruction(pColumn, 1)) return 0;
                    uiPos += m;
                    // iRemaining is not updated inside this loop, so the test subtracts all
                    // columns so far. For vec4(mat2) the first pass leaves 2 and goes on, the
                    // second leaves 0 and stops. The extra increment makes c the number of columns
                    // emitted, as it is when the loop runs to its end.
                    if (iRemaining - static_cast<MINT32>(m * (c + 1)) < 1) {
                        ++c;
                        break;
                    }
                }
                iRemaining -= static_cast<MINT32>(m * c);
            }
        }
        result.writeMask = MaskOf(n);
    }
    if (!popOperands(pNode->getOperator())) return 0;
    return pushResult(result, &type);
}

MBOOL TreeToIrTranslator::closeMatrixConstructor(TTreeOperatorNode* pNode) {
    const TType& type = NodeType(pNode);
    const MUINT32 n = static_cast<MUINT32>(type.getVectorSize());
    XlateNode* pFirst = nullptr;
    const MINT32 iCount = Arguments(*this, &pFirst);
    if (iCount < 1) return 0;
    // A matrix occupies one register for each column; this selects column c of m.
    auto column = [&](const IrOperand& m, MUINT32 c) {
        IrOperand col = m;
        SelectRegister(col, c);
        return col;
    };
    IrOperand result;
    if (iCount == 1 && pFirst->operand.shape == IrShapeScalar) {
        const IrOperand& s = pFirst->operand;
        if (!ArgumentFits(pFirst, 1)) return 0;
        result = newTemporary(type);
        // One zero vector serves all columns. It is needed only when the scalar is not a literal.
        const IrOperand zero = s.valueKnown ? IrOperand{} : floatImmediate(0, MaskOf(n));
        if (!s.valueKnown && !zero.present()) return 0;
        for (MUINT32 c = 0; c < n; ++c) {
            IrInstruction* pMov = newInstruction(IrOpMov, pNode);
            if (pMov == nullptr) return 0;
            pMov->dest = column(result, c);
            pMov->dest.writeMask = MaskOf(n);
            if (s.valueKnown) {
                // A literal: each column is a constant vector with the value on the diagonal.
                MUINT32 auiColumn[4] = {0, 0, 0, 0};
                // The value of a constant register is used as the float word it already is; that
                // of another kind is converted to float first.
                auiColumn[c] = s.registerKind == IrRegConst ? s.value : IrWordOf(static_cast<MFLOAT32>(s.value));
                IrOperand k = floatVectorConstant(auiColumn, n);
                if (!k.present()) return 0;
                k.writeMask = MaskOf(n);
                pMov->src[0] = k;
                if (!appendStatement(pMov)) return 0;
            } else {
                // The whole column is cleared first and the diagonal component is written over it
                // by a second move. In the reverse order the clear would erase the diagonal.
                pMov->src[0] = zero;
                if (!appendStatement(pMov)) return 0;
                IrInstruction* pDiagonal = IrInstruction::clone(*pMov);
                if (pDiagonal == nullptr) return 0;
                pDiagonal->src[0] = s;
                pDiagonal->src[0].swizzle = ReplicateFirst(s);
                pDiagonal->dest.writeMask = pDiagonal->src[0].writeMask = 1u << c;
                if (!appendStatement(pDiagonal)) return 0;
            }
        }
    } else if (iCount == 1 && pFirst->operand.shape == IrShapeMatrix && pFirst->type != nullptr &&
               static_cast<MUINT32>(pFirst->type->getVectorSize()) >= n) {
        if (!ArgumentFits(pFirst, 1)) return 0;
        result = pFirst->operand;
        setOperandType(type, result);
    } else {
        result = newTemporary(type);
        // k counts the components filled so far in column order: k / n is the column and k % n the
        // row. In a mat3, k = 5 is column 1, row 2.
        MUINT32 k = 0;
        MINT32 iRemaining = static_cast<MINT32>(n * n);
        XlateNode* p = pFirst;
        for (MINT32 a = 0; a < iCount && iRemaining >= 1; ++a, p = p->next) {
            if (!ArgumentFits(p, 1) || p->operand.shape == IrShapeMatrix) return 0;
            const IrOperand& arg = p->operand;
            IrInstruction* pMov = newInstruction(IrOpMov, pNode);
            if (pMov == nullptr) return 0;
            pMov->dest = column(result, k / n);
            pMov->src[0] = arg;
            const MUINT32 r = k % n;
            if (arg.shape == IrShapeScalar) {
                pMov->src[0].swizzle = ReplicateFirst(arg);
                pMov->dest.writeMask = pMov->src[0].writeMask = 1u << r;
                if (!appendStatement(pMov)) return 0;
                k += 1;
                iRemaining -= 1;
                continue;
            }
            const MUINT32 v = static_cast<MUINT32>(p->type->getVectorSize());
            // The vector goes in one move if it fits in the rest of the column, or if only the
            // last column is open and the vector covers what is left of it. The move writes down
            // to the end of the column even when v is smaller, so later arguments must be emitted
            // after it to overwrite the surplus rows.
            if (v <= n - r || (static_cast<MINT32>(n) >= iRemaining && static_cast<MINT32>(v) >= iRemaining)) {
                pMov->src[0].swizzle = ShiftedSwizzle(arg.swizzle, r);
                pMov->dest.writeMask = pMov->src[0].writeMask = (MaskOf(n - r) << r) & 0xFu;
                if (!appendStatement(pMov)) return 0;
                k += v;
                iRemaining -= static_cast<MINT32>(v);
                continue;
            }
            // The vector straddles a column boundary: one move per component.
            for (MUINT32 j = 0; j < v && iRemaining >= 1; ++j) {
                IrInstruction* pPart = IrInstruction::clone(*pMov);
                if (pPart == nullptr) return 0;
                const MUINT32 rr = k % n;
                pPart->dest = column(result, k / n);
                // Brings selector j of the vector to row rr. In mat2(vec3, float) the third
                // component has j = 2 and rr = 0, so the identity swizzle 0xE4 is shifted right by
                // 4 and x of column 1 reads z.
                pPart->src[0].swizzle =
                    rr >= j ? (arg.swizzle << (2 * (rr - j))) & 0xFFu : (arg.swizzle >> (2 * (j - rr))) & 0xFFu;
                pPart->dest.writeMask = pPart->src[0].writeMask = (MaskOf(n - rr) << rr) & 0xFu;
                if (!appendStatement(pPart)) return 0;
                k += 1;
                iRemaining -= 1;
            }
        }
    }
    if (!popOperands(pNode->getOperator())) return 0;
    return pushResult(result, &type);
}

// Needs exactly one argument for each field, in field order, and copies each into its part of a
// new temporary. The test for a negative count comes before the cast, where a missing marker would
// turn into a huge size.
MBOOL TreeToIrTranslator::closeStructConstructor(TTreeOperatorNode* pNode) {
    const TType& type = NodeType(pNode);
    const TStructFieldList* pFields = type.getStruct();
    XlateNode* pFirst = nullptr;
    const MINT32 iCount = Arguments(*this, &pFirst);
    if (pFields == nullptr || iCount < 0 || static_cast<size_t>(iCount) != pFields->size()) return 0;
    const IrOperand result = newTemporary(type);
    XlateNode* p = pFirst;
    for (MINT32 f = 0; f < iCount; ++f, p = p->next) {
        const MUINT32 uiShape = p->operand.shape;
        if (p->type == nullptr || (!IsNumericShape(uiShape) && uiShape != IrShapeStruct)) return 0;
        MUINT32 uiOffset = 0;
        const TType* pField = findStructField(pFields, static_cast<MUINT32>(f), &uiOffset);
        // The argument must have the same layout as the field, since the move copies registers and
        // converts nothing.
        if (pField == nullptr || !matchesLayout(*pField, uiShape, p->operand.elementShape)) return 0;
        IrInstruction* pMov = newInstruction(IrOpMov, pNode);
        if (pMov == nullptr) return 0;
        pMov->src[0] = p->operand;
        pMov->dest = result;
        // The destination is addressed as a constant offset into the whole structure, whose
        // register count gives the range, and is then retyped as the field so that the move covers
        // just that field.
        pMov->dest.relative = 1;
        pMov->dest.relativeMode = IrRelConstant;
        pMov->dest.offset = uiOffset;
        pMov->dest.rangeSize = result.registerCount;
        setOperandType(*pField, pMov->dest);
        if (!emitInstruction(pMov, 1)) return 0;
    }
    if (!popOperands(OpConstructStructure)) return 0;
    return pushResult(result, &type);
}
