// Conversion of operands (the only implicit one is int to float) and the type
// resolution of unary and binary operator nodes.
#include "Common/ICD/GLSLCompiler/MachineIndependent/MachineIndependentSource/Intermediate.h"

namespace {

// Structs, samplers and void fall outside these three kinds. The conversions below test for this
// before they read or build cells, since only an int, bool or float cell has a rule for changing
// its kind.
bool IsScalarKind(MUINT32 uiBasic) { return uiBasic == BasicInt || uiBasic == BasicBool || uiBasic == BasicFloat; }

// The conversion operator from one basic type to another; EOpNull when none.
MUINT32 ConversionOperator(MUINT32 uiTo, MUINT32 uiFrom) {
    struct Entry {
        MUINT32 to, from, op;
    };
    static constexpr Entry kTable[] = {
        {BasicFloat, BasicInt, OpConvertIntToFloat}, {BasicFloat, BasicBool, OpConvertBoolToFloat},
        {BasicInt, BasicFloat, OpConvertFloatToInt}, {BasicInt, BasicBool, OpConvertBoolToInt},
        {BasicBool, BasicInt, OpConvertIntToBool},   {BasicBool, BasicFloat, OpConvertFloatToBool},
    };
    // Three kinds with two other targets each make 3 x 2 = 6 rows, so adding or dropping a row
    // stops the build until the count is looked at again.
    static_assert(sizeof(kTable) / sizeof(kTable[0]) == 6, "six conversions between three kinds");
    // There is no row for equal types, so int to int gives EOpNull just as an unknown kind does.
    // makeConversion reports that answer as an internal error.
    for (const Entry& e : kTable)
        if (e.to == uiTo && e.from == uiFrom) return e.op;
    return EOpNull;
}

// Target basic type of the three converting constructors; BasicVoid for others.
MUINT32 ConstructorTarget(MUINT32 uiOp) {
    // BasicVoid means "no target of its own": makeConversion then treats the request as an
    // implicit conversion and looks at its target argument instead.
    switch (uiOp) {
    case OpConstructInt: return BasicInt;
    case OpConstructBool: return BasicBool;
    case OpConstructFloat: return BasicFloat;
    default: return BasicVoid;
    }
}

}  // namespace

// Converts one cell by value, so the caller's cell is not changed. A pair without a rule returns
// the cell as it came, which means the caller has to refuse other kinds first, as convertConstant
// does.
TConstantCell ConvertConstantCell(TConstantCell cell, MUINT32 uiFrom, MUINT32 uiTo) {
    TConstantCell result = cell;
    if (uiFrom == uiTo) return result;
    switch (uiTo) {
    case BasicInt:
        if (uiFrom == BasicFloat) result.setInt(ConstantFloatToInt(cell.getFloat()));
        break;  // from bool: the 0 or 1 stays
    case BasicBool:
        // A float needs its own comparison because -0.0 has a non-zero bit pattern but must become
        // false. For an int, testing the word is enough: 0 gives false, and 7 or -1 gives true.
        if (uiFrom == BasicFloat)
            result.setBool(cell.getFloat() != 0.0f);  // NaN is not equal to 0.0
        else
            result.setBool(cell.getWord() != 0);
        break;
    case BasicFloat:
        // A 32-bit float holds integers exactly only up to 2 to the power 24, so 16777217 becomes
        // 16777216.0. A bool takes the other branch and becomes exactly 1.0 or 0.0.
        if (uiFrom == BasicInt)
            result.setFloat(static_cast<MFLOAT32>(cell.getInt()));
        else
            result.setFloat(cell.getWord() != 0 ? 1.0f : 0.0f);
        break;
    default: break;
    }
    return result;
}

// Returns the node itself when nothing has to change, the same aggregate with new children, a new
// constant, or a unary conversion node on top. Null means no conversion exists; several of those
// exits write no message, so the caller has to report the failure. The basic type changes but the
// vector or matrix shape stays that of the node.
TTreeTypedNode* TTreeBuilder::makeConversion(MUINT32 uiOp, const TType& target, TTreeTypedNode* pNode) {
    if (pNode == nullptr) return nullptr;
    const TType& nodeType = pNode->getNodeType();
    const MUINT32 uiNodeBasic = nodeType.getBasic();
    // This stands before the equality test, so a void or sampler operand is refused even when its
    // type equals the target.
    if (uiNodeBasic == BasicVoid || IsSamplerCode(uiNodeBasic)) return nullptr;
    if (nodeType == target) return pNode;
    if (target.getStruct() != nullptr || nodeType.getStruct() != nullptr) return nullptr;
    if (target.isArrayType() || nodeType.isArrayType()) return nullptr;

    // An explicit constructor such as int(x) fixes the basic type by its operator. Any other
    // operator leaves BasicVoid here and is held to the one implicit rule, int to float, with a
    // warning.
    MUINT32 uiTo = ConstructorTarget(uiOp);
    if (uiTo == BasicVoid) {
        if (uiNodeBasic == target.getBasic()) return pNode;  // sizes are promotion's business
        if (uiNodeBasic != BasicInt || target.getBasic() != BasicFloat) return nullptr;
        sink().writeMessage(SeverityWarning, "implicit cast from int to float", pNode->getLocation());
        uiTo = BasicFloat;
    }

    // A built-in constructor of constants: convert its children in place.
    // Any other aggregate over constants, a built-in function such as
    // max(-2.0, -1.5), computes from its arguments in their own type and is
    // converted as a whole.
    TIntermAggregate* pAggregate = pNode->asAggregate();
    if (pAggregate != nullptr && IsConstructorCode(pAggregate->getOperator()) &&
        pAggregate->getOperator() != OpConstructStructure) {
        TNodeSequence& children = pAggregate->getChildren();
        bool bAllConstant = true;
        // A full pass over the children comes before any is replaced, so one non-constant child
        // sends the whole aggregate to the unary conversion below with its children untouched.
        for (TTreeNode* pChild : children) {
            if (pChild == nullptr || pChild->asConstant() == nullptr) {
                bAllConstant = false;
                break;
            }
        }
        if (bAllConstant) {
            // The loop variable is a reference to the pointer, so assigning to it below replaces
            // the child inside the aggregate. Taking the pointer by value would lose the
            // conversion.
            for (TTreeNode*& pChild : children) {
                TTreeConstantNode* pConstant = pChild->asConstant();
                const MUINT32 uiFrom = pConstant->getBasic();
                if (uiFrom == uiTo || !IsScalarKind(uiFrom) || pConstant->getValues() == nullptr) {
                    sink().writeMessage(SeverityInternalError, "Bad promotion node", pAggregate->getLocation());
                    return nullptr;
                }
                // Every component of the child: a vector constant among the
                // arguments, ivec4(1, c, 16) with a const vec2 c, keeps all
                // its cells.
                TTreeConstantNode* pConverted = convertConstant(uiTo, pConstant);
                if (pConverted == nullptr) return nullptr;
                // convertConstant gives the new node the location of the old child; here it is
                // moved to that of the constructor.
                pConverted->setLocation(pAggregate->getLocation());
                pChild = pConverted;
            }
            return pAggregate;
        }
    }

    // A constant is folded at once: the int constant 3 becomes a new constant node 3.0 and no
    // conversion operator enters the tree. This keeps it visible to later asConstant tests.
    if (TTreeConstantNode* pConstant = pNode->asConstant()) return convertConstant(uiTo, pConstant);

    const MUINT32 uiConvertOp = ConversionOperator(uiTo, uiNodeBasic);
    if (uiConvertOp == EOpNull) {
        sink().writeMessage(SeverityInternalError, "Bad promotion node", pNode->getLocation());
        return nullptr;
    }
    // Size and matrix flag come from the operand, not from the target: an ivec3 under
    // OpConvertIntToFloat yields a three-component float node, even if the target is a scalar
    // float.
    TTreeUnaryNode* pUnary =
        new TTreeUnaryNode(uiConvertOp, TType(uiTo, QualTemporary, nodeType.getVectorSize(),
                                              nodeType.isMatrixType() != 0, nodeType.isArrayType() != 0));
    if (pUnary == nullptr) PoolExhausted();
    pUnary->setLocation(pNode->getLocation());
    pUnary->setOperand(pNode);
    return pUnary;
}

// Builds a new constant of the same shape and storage with each cell converted, and only reads the
// source cells. For example, bvec3(true, false, true) converted to float holds 1.0, 0.0, 1.0. Null
// comes back after an internal error has been written.
TTreeConstantNode* TTreeBuilder::convertConstant(MUINT32 uiBasic, TTreeConstantNode* pNode) {
    const TType& nodeType = pNode->getNodeType();
    const MINT32 iCount = nodeType.getComponentCount();
    const MUINT32 uiFrom = nodeType.getBasic();
    // With no components there is nothing to convert, so the kind checks are skipped and the new
    // constant is made with a null cell pointer.
    if (iCount > 0) {
        if (!IsScalarKind(uiBasic)) {
            sink().writeMessage(SeverityInternalError, "Incorrect data type found", pNode->getLocation());
            return nullptr;
        }
        if (!IsScalarKind(uiFrom) || pNode->getValues() == nullptr) {
            sink().writeMessage(SeverityInternalError, "Cannot promote", pNode->getLocation());
            return nullptr;
        }
    }
    TConstantCell* pCells = nullptr;
    if (iCount > 0) {
        void* pv = PoolNew(sizeof(TConstantCell) * static_cast<size_t>(iCount));
        if (pv == nullptr) PoolExhausted();
        pCells = static_cast<TConstantCell*>(pv);
        for (MINT32 i = 0; i < iCount; ++i) pCells[i] = ConvertConstantCell(pNode->getValues()[i], uiFrom, uiBasic);
    }
    return makeConstant(pCells,
                        TType(uiBasic, nodeType.getStorage(), nodeType.getVectorSize(), nodeType.isMatrixType() != 0,
                              nodeType.isArrayType() != 0),
                        pNode->getLocation());
}

// Checks the operand against the operator and, on success, gives the node the operand's type.
// MFALSE means the operator does not accept the operand; no message is written here, so reporting
// is left to the caller.
MBOOL TTreeUnaryNode::settleType(TInfoStream& sink) {
    (void)sink;
    if (operand == nullptr) return MFALSE;
    const MUINT32 uiBasic = operand->getBasic();
    switch (operatorCode) {
    case OpNegateConditional:
        if (uiBasic != BasicBool) return MFALSE;
        break;
    case OpBitwiseNot:
        if (uiBasic != BasicInt) return MFALSE;
        break;
    case OpNegateValue:
    case OpPostIncrement:
    case OpPostDecrement:
    case OpPreIncrement:
    case OpPreDecrement:
        if (uiBasic == BasicBool) return MFALSE;
        break;
    // These leave before the assignment at the end. any() on a bvec3 yields one bool, so copying
    // the operand's type would wrongly make the node a bvec3; the type must be set elsewhere.
    case OpVectorNegateConditional:
    case OpAny:
    case OpAll: return MTRUE;  // type left as it is
    // Every operator not listed above is held to a float operand. A new unary operator on int or
    // bool needs its own case, or it is refused here.
    default:
        if (uiBasic != BasicFloat) return MFALSE;
        break;
    }
    type = operand->getNodeType();
    return MTRUE;
}

// Works out the result type from the operand shapes and may also replace operatorCode with a more
// specific multiplication. Because of that, it is meant to run once per node: a node already
// turned into OpMatrixTimesVector would end in the default case and fail on a second run.
MBOOL TTreeBinaryNode::settleType(TInfoStream& sink) {
    (void)sink;
    if (leftOperand == nullptr || rightOperand == nullptr) return MFALSE;
    const TType& l = leftOperand->getNodeType();
    const TType& r = rightOperand->getNodeType();
    const MINT32 iLeftSize = l.getVectorSize();
    const MINT32 iRightSize = r.getVectorSize();
    // The larger size decides the path: 1 means both operands are scalars, and anything else goes
    // on to the shape rules below.
    const MINT32 s = iLeftSize > iRightSize ? iLeftSize : iRightSize;

    if (l.isArrayType() || r.isArrayType()) return MFALSE;
    // The left operand's type is the starting assumption. Cases that return or break without
    // setting type rely on it, such as scalar shifts and matrix times matrix.
    type = TType(l.getBasic(), QualTemporary, iLeftSize, l.isMatrixType() != 0, false);
    const TType boolScalar(BasicBool, QualTemporary, 1);

    if (s == 1) {
        switch (operatorCode) {
        case OpCompareEqual:
        case OpCompareNotEqual:
        case OpCompareLessThan:
        case OpCompareGreaterThan:
        case OpCompareLessThanOrEqual:
        case OpCompareGreaterThanOrEqual: type = boolScalar; return MTRUE;
        case OpLogicalOr:
        case OpLogicalAnd:
            if (l.getBasic() != BasicBool || r.getBasic() != BasicBool) return MFALSE;
            type = boolScalar;
            return MTRUE;
        case OpMod:
        case OpRightShift:
        case OpLeftShift:
        case OpBitwiseAnd:
        case OpInclusiveOr:
        case OpExclusiveOr: return l.getBasic() == BasicInt && r.getBasic() == BasicInt;
        case OpModAssign:
        case OpAndAssign:
        case OpOrAssign:
        case OpExclusiveOrAssign:
        case OpLeftShiftAssign:
        case OpRightShiftAssign:
            // Once both sides are known to be int, the comparison under default holds for two
            // scalars, so the fallthrough accepts the node with the left type.
            if (l.getBasic() != BasicInt || r.getBasic() != BasicInt) return MFALSE;
            [[fallthrough]];
        default: return l.getBasic() == r.getBasic() && l.isMatrixType() == r.isMatrixType();
        }
    }

    // Sizes must agree unless one side is a scalar. vec3 with vec2 gives s = 3 and fails on the 2,
    // while vec3 with float passes because of the 1.
    if ((iLeftSize != s && iLeftSize != 1) || (iRightSize != s && iRightSize != 1)) return MFALSE;

    // Shapes of the operands: a matrix, a vector or a scalar.
    const bool bLeftMatrix = l.isMatrixType() != 0, bRightMatrix = r.isMatrixType() != 0;
    const bool bLeftVector = l.isVectorType() != 0, bRightVector = r.isVectorType() != 0;
    // A matrix with a vector, or two different basic types, has no component-by-component meaning.
    // A scalar beside a vector or matrix is not mixed, and neither are two vectors or two
    // matrices.
    const bool bMixedShapes =
        (bLeftMatrix && bRightVector) || (bLeftVector && bRightMatrix) || l.getBasic() != r.getBasic();

    switch (operatorCode) {
    case OpAssign:
        // Plain assignment does not spread a scalar: vec3 = float is refused here, although vec3
        // += float is accepted by the cases that follow.
        if (iLeftSize != iRightSize) return MFALSE;
        [[fallthrough]];
    case OpAdd:
    case OpSubtract:
    case OpDivide:
    case OpMod:
    case OpAddAssign:
    case OpSubtractAssign:
    case OpDivideAssign:
    case OpModAssign:
        if (bMixedShapes) return MFALSE;
        // The result takes the larger shape whichever side it is on: 2.0 + mat3 has s = 3 and a
        // matrix on the right, so the node becomes a mat3.
        type = TType(l.getBasic(), QualTemporary, s, bLeftMatrix || bRightMatrix, false);
        break;
    case OpCompareEqual:
    case OpCompareNotEqual:
    case OpCompareLessThan:
    case OpCompareGreaterThan:
    case OpCompareLessThanOrEqual:
    case OpCompareGreaterThanOrEqual:
        if (bMixedShapes) return MFALSE;
        type = boolScalar;
        break;
    // Multiplication is split by shape, and the order of the tests matters only for the last
    // branch, which takes what is left: a scalar times a vector. The assigning form is refused
    // where the result would not fit the left operand, as in mat3 *= vec3 or float *= vec3.
    case OpComponentWiseMultiply:
    case OpMultiplyAssign: {
        const bool bAssign = operatorCode == OpMultiplyAssign;
        const bool bLeftScalar = !bLeftMatrix && !bLeftVector;
        const bool bRightScalar = !bRightMatrix && !bRightVector;
        const TType vectorOfS(l.getBasic(), QualTemporary, s, false, false);
        if (bLeftVector && bRightMatrix) {
            operatorCode = bAssign ? OpVectorTimesMatrixAssign : OpVectorTimesMatrix;
        } else if (bLeftScalar && bRightMatrix) {
            if (bAssign) return MFALSE;
            operatorCode = OpMatrixScale;
            type = TType(l.getBasic(), QualTemporary, s, true, false);
        } else if (bLeftMatrix && bRightVector) {
            if (bAssign) return MFALSE;
            operatorCode = OpMatrixTimesVector;
            type = vectorOfS;
        } else if (bLeftMatrix && bRightScalar) {
            operatorCode = bAssign ? OpMatrixScaleAssign : OpMatrixScale;
        } else if (bLeftMatrix && bRightMatrix) {
            operatorCode = bAssign ? OpMatrixMultiplyAssign : OpMatrixMultiply;
        } else if (bLeftVector && bRightVector) {
            // component by component: unchanged
        } else if (bLeftVector && bRightScalar) {
            operatorCode = bAssign ? OpVectorScaleAssign : OpVectorScale;
            type = vectorOfS;
        } else {  // scalar times vector
            if (bAssign) return MFALSE;
            operatorCode = OpVectorScale;
            type = vectorOfS;
        }
        break;
    }
    default: return MFALSE;
    }

    // Assignments keep the type of their target.
    switch (operatorCode) {
    case OpAssign:
    case OpAddAssign:
    case OpSubtractAssign:
    case OpMultiplyAssign:
    case OpDivideAssign:
    case OpModAssign:
    case OpAndAssign:
    case OpOrAssign:
    case OpExclusiveOrAssign:
    case OpLeftShiftAssign:
    case OpRightShiftAssign:
        // This catches a target smaller than the result. For float += vec3 the type worked out
        // above is a vec3, which differs from the float on the left, so the node is refused.
        // Scalar pairs returned earlier and never get here.
        if (type != l) return MFALSE;
        break;
    default: break;
    }
    return MTRUE;
}
