/*
 * Builds the nodes of the intermediate tree from the bottom up, each call taking finished operands
 * and handing back their parent. The operator makers share one path: refuse unsuitable types,
 * convert operands, settle the new node's type, then try to fold constants. The result may
 * therefore be a constant or one of the operands instead of a new node, so callers must go on with
 * the returned pointer. Lists follow a protocol on the aggregate's operator: EOpNull marks a list
 * that can still grow through appendToAggregate, and setAggregateOp, makeComma or finishTree
 * closes it by giving it an operator.
 */
#include "Common/ICD/GLSLCompiler/MachineIndependent/MachineIndependentSource/Intermediate.h"

#include "Common/ICD/GLSLCompiler/MachineIndependent/MachineIndependentSource/SymbolTable.h"

namespace {

// Pooled nodes: the pool returns null only when the heap is exhausted.
template <class T, class... A>
T* NewNode(A&&... args) {
    // The cast forwards each argument as the caller passed it, lvalue or rvalue, as std::forward
    // would.
    T* p = new T(static_cast<A&&>(args)...);
    if (p == nullptr) PoolExhausted();
    return p;
}

// Guards the logical operators, which GLSL defines on a single bool only. A bvec2 also has the
// basic type BasicBool, so the shape has to be tested as well.
bool IsScalarBool(const TType& t) {
    return t.getBasic() == BasicBool && !t.isMatrixType() && !t.isArrayType() && !t.isVectorType();
}

// The first cell of a constant condition, or -1 when the node is no constant
// with values.
int ConstantTruth(TTreeTypedNode* pNode) {
    TTreeConstantNode* pConstant = pNode != nullptr ? pNode->asConstant() : nullptr;
    // Without values the truth is unknown, and -1 makes the callers keep a run-time selection
    // instead of dropping a branch.
    if (pConstant == nullptr || pConstant->getValues() == nullptr) return -1;
    return pConstant->getValues()[0].getWord() != 0 ? 1 : 0;
}

}  // namespace

TTreeSymbolNode* TTreeBuilder::makeSymbol(MUINT32 uiId, const TString& name, const TType& type, MUINT32 uiLocation) {
    TTreeSymbolNode* pNode = NewNode<TTreeSymbolNode>(uiId, name, type);
    pNode->setLocation(uiLocation);
    return pNode;
}

// The node keeps pValues itself, so the array must live as long as the tree; makeSwizzle takes its
// cells from the pool for this reason.
TTreeConstantNode* TTreeBuilder::makeConstant(TConstantCell* pValues, const TType& type, MUINT32 uiLocation) {
    TTreeConstantNode* pNode = NewNode<TTreeConstantNode>(pValues, type);
    pNode->setLocation(uiLocation);
    return pNode;
}

TTreeBinaryNode* TTreeBuilder::makeIndex(MUINT32 uiOp, TTreeTypedNode* pBase, TTreeTypedNode* pIndex,
                                         MUINT32 uiLocation) {
    TTreeBinaryNode* pNode = NewNode<TTreeBinaryNode>(uiOp);
    // With no line given, the index supplies one; the null test comes first because a missing
    // index has no location to ask for.
    pNode->setLocation(uiLocation != 0 || pIndex == nullptr ? uiLocation : pIndex->getLocation());
    pNode->setLeftOperand(pBase);
    pNode->setRightOperand(pIndex);
    return pNode;
}

TTreeTypedNode* TTreeBuilder::makeBinary(MUINT32 uiOp, TTreeTypedNode* pLeft, TTreeTypedNode* pRight,
                                         MUINT32 uiLocation, TSymbolTable& symbols) {
    if (pLeft == nullptr || pRight == nullptr) return nullptr;

    // 1. Checks on the left operand alone.
    const TType& leftType = pLeft->getNodeType();
    // Only the left operand is looked at here. The right one is held to account by the conversion
    // in step 2 and by settleType in step 3.
    switch (uiOp) {
    case OpLogicalOr:
    case OpLogicalXor:
    case OpLogicalAnd:
        if (!IsScalarBool(leftType)) return nullptr;
        break;
    case OpCompareLessThan:
    case OpCompareGreaterThan:
    case OpCompareLessThanOrEqual:
    case OpCompareGreaterThanOrEqual:
        // Ordering is accepted for single values only, so vectors, matrices, arrays and structures
        // are turned away.
        if (leftType.isMatrixType() || leftType.isArrayType() || leftType.isVectorType() ||
            leftType.getStruct() != nullptr)
            return nullptr;
        break;
    case OpAdd:
    case OpSubtract:
    case OpComponentWiseMultiply:
    case OpDivide:
        if (leftType.getStruct() != nullptr || leftType.getBasic() == BasicBool) return nullptr;
        break;
    // Other operators, equality for example, have no early check and rely on conversion and
    // settleType to refuse them.
    default: break;
    }

    // 2. Bring the operand types together.
    if (pLeft->getNodeType().getStruct() != nullptr && pRight->getNodeType().getStruct() != nullptr) {
        // Structures are never converted: two of them must already have the same type. When only
        // one side is a structure, the decision falls to makeConversion.
        if (pLeft->getNodeType() != pRight->getNodeType()) return nullptr;
    } else if (TTreeTypedNode* pConverted = makeConversion(uiOp, pLeft->getNodeType(), pRight)) {
        // The right operand is converted to the left's type first; the left is converted only when
        // that attempt yields null. At most one operand is replaced.
        pRight = pConverted;
    } else if (TTreeTypedNode* pConvertedLeft = makeConversion(uiOp, pRight->getNodeType(), pLeft)) {
        pLeft = pConvertedLeft;
    } else {
        return nullptr;
    }

    // 3. The node settles its type (and possibly its operator).
    TTreeBinaryNode* pNode = NewNode<TTreeBinaryNode>(uiOp);
    pNode->setLocation(uiLocation != 0 ? uiLocation : pRight->getLocation());
    pNode->setLeftOperand(pLeft);
    pNode->setRightOperand(pRight);
    if (!pNode->settleType(sink())) return nullptr;
    // settleType may have swapped the operator for a variant that suits the operand shapes, so
    // folding must use this value and not uiOp.
    const MUINT32 uiSettledOp = pNode->getOperator();

    // 4. Constant operands get cells of their own.
    TTreeConstantNode* pLeftConstant = pLeft->asConstant();
    TTreeConstantNode* pRightConstant = pRight->asConstant();
    // Done before folding, so that work on these cells cannot reach another node that shares the
    // same array. A constant without cells is let through here, while makeAssign refuses it.
    if (pLeftConstant != nullptr) copyConstantValues(pLeftConstant);
    if (pRightConstant != nullptr) copyConstantValues(pRightConstant);

    // 5. Constructors of constants fold first.
    if (pLeft->getStorage() == QualConst && pRight->getStorage() == QualConst) {
        // Both sides must be QualConst before either constructor is folded; next to a run-time
        // operand, a constant constructor stays in the tree as an aggregate.
        if (TIntermAggregate* pAggregate = pRight->asAggregate()) {
            pRightConstant = foldConstructor(pAggregate, symbols, pNode->getLocation());
            // A result without values means the arguments could not be gathered, and the whole
            // operation fails.
            if (pRightConstant->getValues() == nullptr) return nullptr;
        }
        if (TIntermAggregate* pAggregate = pLeft->asAggregate()) {
            pLeftConstant = foldConstructor(pAggregate, symbols, pNode->getLocation());
            if (pLeftConstant->getValues() == nullptr) return nullptr;
        }
    }

    // 6. Fold.
    if (pLeftConstant != nullptr && pRightConstant != nullptr) {
        TTreeTypedNode* pFolded;
        // The operand with more cells does the folding, and the last argument tells whether it is
        // the left one. For 2.0 - vec3(1.0, 2.0, 3.0) the counts are 1 and 3, so the right
        // constant folds with the left and MFALSE keeps the order of the subtraction known.
        if (pLeftConstant->getComponentCount() == 1 && pRightConstant->getComponentCount() > 1)
            pFolded = pRightConstant->foldWith(uiSettledOp, pLeftConstant, sink(), MFALSE);
        else
            pFolded = pLeftConstant->foldWith(uiSettledOp, pRightConstant, sink(), MTRUE);
        if (pFolded != nullptr) return pFolded;
        // No fold was possible, so the node stays. It still holds the operands from step 3, and
        // any constructor folded in step 5 has to be put in place of its aggregate.
        pNode->setLeftOperand(pLeftConstant);
        pNode->setRightOperand(pRightConstant);
    } else if (pRightConstant != nullptr) {
        // This changes the node only when step 5 folded a constructor on this side while the other
        // side, though QualConst, gave no constant node. Otherwise the same operand is set again.
        pNode->setRightOperand(pRightConstant);
    } else if (pLeftConstant != nullptr) {
        copyConstantValues(pLeftConstant);
        pNode->setLeftOperand(pLeftConstant);
    }
    return pNode;
}

// Converts in one direction only: the right side takes the type of the left, since the target of
// an assignment cannot change its type.
TTreeTypedNode* TTreeBuilder::makeAssign(MUINT32 uiOp, TTreeTypedNode* pLeft, TTreeTypedNode* pRight,
                                         MUINT32 uiLocation) {
    if (pLeft == nullptr || pRight == nullptr) return nullptr;
    TTreeBinaryNode* pNode = NewNode<TTreeBinaryNode>(uiOp);
    pNode->setLocation(uiLocation != 0 ? uiLocation : pLeft->getLocation());

    if (TTreeConstantNode* pConstant = pRight->asConstant()) {
        // The copy comes before the conversion, so the assigned constant no longer shares its
        // cells with other nodes.
        if (copyConstantValues(pConstant) == nullptr) return nullptr;
    }
    TTreeTypedNode* pConverted = makeConversion(uiOp, pLeft->getNodeType(), pRight);
    if (pConverted == nullptr) return nullptr;

    pNode->setLeftOperand(pLeft);
    pNode->setRightOperand(pConverted);
    if (!pNode->settleType(sink())) return nullptr;
    return pNode;
}

TTreeTypedNode* TTreeBuilder::AddUnaryMath(MUINT32 uiOp, TTreeNode* pOperand, MUINT32 uiLocation,
                                           TSymbolTable& symbols) {
    TTreeTypedNode* pTyped = pOperand != nullptr ? pOperand->asTyped() : nullptr;
    if (pTyped == nullptr) {
        // An operand that is null or not a typed node is an internal error and is written to the
        // sink; the refusals below return null silently.
        sink().writeMessage(SeverityInternalError, "Bad type in AddUnaryMath", uiLocation);
        return nullptr;
    }

    const TType& operandType = pTyped->getNodeType();
    switch (uiOp) {
    case OpNegateConditional:
        if (!IsScalarBool(operandType)) return nullptr;
        break;
    case OpNegateValue:
    case OpPostIncrement:
    case OpPostDecrement:
    case OpPreIncrement:
    case OpPreDecrement:
        if (operandType.getStruct() != nullptr || operandType.isArrayType()) return nullptr;
        break;
    default: break;
    }

    // The three scalar constructors only convert.
    if (uiOp == OpConstructInt || uiOp == OpConstructBool || uiOp == OpConstructFloat) {
        const MUINT32 uiBasic = uiOp == OpConstructInt ? BasicInt : uiOp == OpConstructBool ? BasicBool : BasicFloat;
        // The target keeps the operand's shape and changes only the basic type: OpConstructFloat
        // on an int vector of size 3 asks for a float vector of size 3. No unary node is made on
        // this path.
        TType target(uiBasic, QualTemporary, operandType.getVectorSize(), operandType.isMatrixType() != 0,
                     operandType.isArrayType() != 0);
        return makeConversion(uiOp, target, pTyped);
    }

    if (TTreeConstantNode* pConstant = pTyped->asConstant()) copyConstantValues(pConstant);

    if (TIntermAggregate* pAggregate = pTyped->asAggregate()) {
        // A constructor of constants becomes a plain constant first, so that the operator can fold
        // over it.
        if (pAggregate->getStorage() == QualConst) {
            TTreeConstantNode* pFolded = foldConstructor(pAggregate, symbols, uiLocation);
            if (pFolded->getValues() == nullptr) return nullptr;
            pTyped = pFolded;
        }
    }
    // Read only now, because pTyped may have just become a folded constructor.
    TTreeConstantNode* pConstant = pTyped->asConstant();

    TTreeUnaryNode* pNode = NewNode<TTreeUnaryNode>(uiOp);
    pNode->setLocation(uiLocation != 0 ? uiLocation : pTyped->getLocation());
    pNode->setOperand(pTyped);
    if (!pNode->settleType(sink())) return nullptr;

    if (pConstant != nullptr) {
        // The null operand marks a unary fold. If it yields nothing, the unary node built above is
        // returned.
        if (TTreeTypedNode* pFolded = pConstant->foldWith(uiOp, nullptr, sink(), MTRUE)) return pFolded;
    }
    return pNode;
}

TTreeTypedNode* TTreeBuilder::makeTernary(TTreeTypedNode* pCondition, TTreeTypedNode* pTrue, TTreeTypedNode* pFalse,
                                          MUINT32 uiLocation, TSymbolTable& symbols) {
    if (pCondition == nullptr || pTrue == nullptr || pFalse == nullptr) return nullptr;
    // The false branch is converted to the true branch's type first, and the reverse is tried only
    // if that fails, so both branches end with one type.
    if (TTreeTypedNode* pConverted = makeConversion(OpSequence, pTrue->getNodeType(), pFalse))
        pFalse = pConverted;
    else if (TTreeTypedNode* pConvertedTrue = makeConversion(OpSequence, pFalse->getNodeType(), pTrue))
        pTrue = pConvertedTrue;
    else
        return nullptr;

    // A constant condition between two constant expressions (constants, or
    // constructors of constants not folded yet) picks one of them. The
    // condition may itself be a constructor of constants, bool(false).
    if (pTrue->getStorage() == QualConst && pFalse->getStorage() == QualConst) {
        if (TIntermAggregate* pAggregate = pCondition->asAggregate()) {
            if (pAggregate->getStorage() == QualConst) {
                TTreeConstantNode* pFolded = foldConstructor(pAggregate, symbols, uiLocation);
                // A failed fold is no error here, unlike in makeBinary: the condition stays an
                // aggregate, ConstantTruth gives -1 and a selection node is built.
                if (pFolded->getValues() != nullptr) pCondition = pFolded;
            }
        }
        const int iTruth = ConstantTruth(pCondition);
        // For bool(false) the folded cell is 0, so iTruth is 0 and pFalse is returned, already
        // converted if step one required it.
        if (iTruth >= 0) return iTruth ? pTrue : pFalse;
    }

    // A selection that stays is computed at run time: typed as a constant,
    // a swizzle, index or field of it, or a constructor around it, would be
    // folded as though its values were known.
    TType type(pTrue->getNodeType());
    if (type.getStorage() == QualConst) type.setStorage(QualTemporary);
    TTreeSelectionNode* pNode = NewNode<TTreeSelectionNode>(pCondition, pTrue, pFalse, type);
    pNode->setLocation(uiLocation);
    return pNode;
}

TTreeTypedNode* TTreeBuilder::makeComma(TTreeTypedNode* pLeft, TTreeTypedNode* pRight, MUINT32 uiLocation) {
    if (pLeft == nullptr || pRight == nullptr) return nullptr;
    // A constant left operand has no effect to preserve, so the right one alone stands for the
    // pair.
    if (pLeft->getStorage() == QualConst && pRight->getStorage() == QualConst) return pRight;
    TIntermAggregate* pComma = appendToAggregate(pLeft, pRight, uiLocation);
    // Giving the list an operator closes it. In a, b, c the first pair is already an OpComma when
    // c arrives, so c gets a new aggregate around it: ((a, b), c).
    pComma->changeOperator(OpComma);
    TType type(pRight->getNodeType());
    // The right operand may be a constant while the left must still run; keeping QualConst would
    // let a later step fold the comma and lose the left side.
    type.setStorage(QualTemporary);
    pComma->assignType(type);
    return pComma;
}

TTreeNode* TTreeBuilder::makeIfElse(TTreeTypedNode* pCondition, TTreeNode* pThen, TTreeNode* pElse,
                                    MUINT32 uiLocation) {
    const int iTruth = ConstantTruth(pCondition);
    // With a false condition and no else branch this returns null, which means an empty statement
    // and not a failure. A null condition counts as not constant.
    if (iTruth >= 0) return iTruth ? pThen : pElse;
    TTreeSelectionNode* pNode = NewNode<TTreeSelectionNode>(pCondition, pThen, pElse);
    pNode->setLocation(uiLocation);
    return pNode;
}

TTreeLoopNode* TTreeBuilder::makeLoop(TTreeNode* pBody, TTreeTypedNode* pTest, TTreeTypedNode* pTerminal,
                                      MBOOL bTestFirst, MUINT32 uiLocation) {
    // Unlike makeIfElse, no constant test is evaluated: the loop node is made whatever the test
    // is.
    TTreeLoopNode* pNode = NewNode<TTreeLoopNode>(pBody, pTest, pTerminal, bTestFirst);
    pNode->setLocation(uiLocation);
    return pNode;
}

TTreeBranchNode* TTreeBuilder::makeBranch(MUINT32 uiOp, TTreeTypedNode* pExpression, MUINT32 uiLocation) {
    TTreeBranchNode* pNode = NewNode<TTreeBranchNode>(uiOp, pExpression);
    pNode->setLocation(uiLocation);
    return pNode;
}

TIntermAggregate* TTreeBuilder::makeSwizzle(const TVectorSelection& fields, MUINT32 uiLocation) {
    TIntermAggregate* pNode = NewNode<TIntermAggregate>(OpSwizzlingIndices);
    pNode->setLocation(uiLocation);
    // The offsets array has four entries, so a larger count is cut to 4 to keep the loop inside
    // it.
    const MINT32 iCount = fields.count < 4 ? fields.count : 4;
    for (MINT32 i = 0; i < iCount; ++i) {
        // Each index needs a pool cell of its own, as makeConstant stores the pointer. The
        // selection .zx has offsets 2 and 0 and gives two int constants, 2 then 0.
        void* pv = PoolNew(sizeof(TConstantCell));
        if (pv == nullptr) PoolExhausted();
        TConstantCell* pCell = static_cast<TConstantCell*>(pv);
        pCell->setInt(fields.offsets[i]);
        pNode->getChildren().push_back(makeConstant(pCell, TType(BasicInt, QualConst, 1), uiLocation));
    }
    return pNode;
}

// Makes a new aggregate even when the node is one already; appendToAggregate would extend an open
// list instead.
TIntermAggregate* TTreeBuilder::wrapInAggregate(TTreeNode* pNode, MUINT32 uiLocation) {
    if (pNode == nullptr) return nullptr;
    TIntermAggregate* pAggregate = NewNode<TIntermAggregate>();
    pAggregate->getChildren().push_back(pNode);
    pAggregate->setLocation(uiLocation != 0 ? uiLocation : pNode->getLocation());
    return pAggregate;
}

TIntermAggregate* TTreeBuilder::appendToAggregate(TTreeNode* pLeft, TTreeNode* pRight, MUINT32 uiLocation) {
    if (pLeft == nullptr && pRight == nullptr) return nullptr;
    TIntermAggregate* pAggregate = pLeft != nullptr ? pLeft->asAggregate() : nullptr;
    // An open list is extended in place and returned itself. An aggregate that has an operator,
    // such as a call, is a finished item and becomes the first child of a new list.
    if (pAggregate != nullptr && pAggregate->getOperator() == EOpNull) {
        if (pRight != nullptr) pAggregate->getChildren().push_back(pRight);
    } else {
        pAggregate = NewNode<TIntermAggregate>();
        if (pLeft != nullptr) pAggregate->getChildren().push_back(pLeft);
        if (pRight != nullptr) pAggregate->getChildren().push_back(pRight);
    }
    // A zero line leaves the location alone, so an extended list keeps the one it had.
    if (uiLocation != 0) pAggregate->setLocation(uiLocation);
    return pAggregate;
}

TIntermAggregate* TTreeBuilder::setAggregateOp(TTreeNode* pNode, MUINT32 uiOp, MUINT32 uiLocation) {
    TIntermAggregate* pAggregate = pNode != nullptr ? pNode->asAggregate() : nullptr;
    if (pNode == nullptr) {
        // With no node there is nothing to hold, and the result is an aggregate without children
        // that carries just the operator.
        pAggregate = NewNode<TIntermAggregate>(uiOp);
        if (uiLocation != 0) pAggregate->setLocation(uiLocation);
    } else if (pAggregate != nullptr && pAggregate->getOperator() == EOpNull) {
        // The open list takes the operator in place, keeping its children; from then on
        // appendToAggregate treats it as a single item.
        pAggregate->changeOperator(uiOp);
        if (uiLocation != 0) pAggregate->setLocation(uiLocation);
    } else {
        // Anything else, including an aggregate that already has an operator, is wrapped as the
        // only child, so its own operator survives.
        pAggregate = NewNode<TIntermAggregate>(uiOp);
        pAggregate->getChildren().push_back(pNode);
        pAggregate->setLocation(uiLocation != 0 ? uiLocation : pNode->getLocation());
    }
    return pAggregate;
}

MBOOL TTreeBuilder::finishTree(TTreeNode* pRoot) {
    TIntermAggregate* pAggregate = pRoot != nullptr ? pRoot->asAggregate() : nullptr;
    // Closes the top-level list. A null root or one with an operator passes unchanged, and the
    // result is MTRUE in each case.
    if (pAggregate != nullptr && pAggregate->getOperator() == EOpNull) pAggregate->changeOperator(OpSequence);
    return MTRUE;
}

// The makers above never destroy operands they refuse or fold away; this is the one place here
// that takes a tree down.
void TTreeBuilder::removeTree(TTreeNode* pRoot) {
    if (pRoot != nullptr) DestroyTree(pRoot);
}
