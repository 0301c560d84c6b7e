// The intermediate-tree builder: the only maker of tree nodes. Its operator
// operations check the operand types, insert implicit and constructor
// conversions, let the new node settle its result type and operator variant,
// and fold operations on constants at once.
//
// A failed operation returns null and writes nothing: the caller reports the
// user-level error. Only internal errors and the warnings of conversion and
// folding are written by the builder itself, into the info stream of its sink.
#pragma once

#include "core/runtime/MTypes.h"
#include "Common/ICD/GLSLCompiler/Include/Common.h"
#include "Common/ICD/GLSLCompiler/Include/InfoSink.h"
#include "Common/ICD/GLSLCompiler/Include/Types.h"
#include "Common/ICD/GLSLCompiler/Include/intermediate.h"

class TSymbolTable;

// A decoded vector swizzle: the component offsets (0 to 3) in order and their count.
struct TVectorSelection {
    MINT32 offsets[4];
    MINT32 count;
};

// A decoded matrix field selection.
struct TMatrixSelection {
    MBOOL wholeRow;
    MBOOL wholeColumn;
    MINT32 row;     // -1 when no single row is selected
    MINT32 column;  // -1 when no single column is selected
};

// Converts one constant cell between int, bool and float. A float that is NaN
// or outside the int range converts to -2147483648; to bool, any value not
// equal to 0.0 (NaN included) is true.
TConstantCell ConvertConstantCell(TConstantCell cell, MUINT32 uiFrom, MUINT32 uiTo);

// Compares two structure values of the given type cell by cell from *pIndex
// on, advancing it; 1 when equal. Floats compare as numbers (a NaN never equals).
MBOOL CompareStructValues(const TType& type, const TConstantCell* pRight, const TConstantCell* pLeft, MINT32* pIndex);

class TTreeBuilder {
public:
    // Diagnostics go to the sink's info stream; printed trees to its debug stream.
    explicit TTreeBuilder(TInfoSink& sink) : infoSink(sink) {}

    TInfoSink& getInfoSink() { return infoSink; }

    // ---- leaves and plain nodes
    TTreeSymbolNode* makeSymbol(MUINT32 uiId, const TString& name, const TType& type, MUINT32 uiLocation);
    // Keeps the array pointer (may be null) and a copy of the type.
    TTreeConstantNode* makeConstant(TConstantCell* pValues, const TType& type, MUINT32 uiLocation);
    // No check and no promotion: the caller sets the type.
    TTreeBinaryNode* makeIndex(MUINT32 uiOp, TTreeTypedNode* pBase, TTreeTypedNode* pIndex, MUINT32 uiLocation);

    // ---- operators
    TTreeTypedNode* makeBinary(MUINT32 uiOp, TTreeTypedNode* pLeft, TTreeTypedNode* pRight, MUINT32 uiLocation,
                               TSymbolTable& symbols);
    TTreeTypedNode* makeAssign(MUINT32 uiOp, TTreeTypedNode* pLeft, TTreeTypedNode* pRight, MUINT32 uiLocation);
    TTreeTypedNode* AddUnaryMath(MUINT32 uiOp, TTreeNode* pOperand, MUINT32 uiLocation, TSymbolTable& symbols);
    TTreeTypedNode* makeTernary(TTreeTypedNode* pCondition, TTreeTypedNode* pTrue, TTreeTypedNode* pFalse,
                                MUINT32 uiLocation, TSymbolTable& symbols);
    TTreeTypedNode* makeComma(TTreeTypedNode* pLeft, TTreeTypedNode* pRight, MUINT32 uiLocation);

    // ---- statements
    // For a constant condition, the branch it selects (possibly null); no node is made.
    TTreeNode* makeIfElse(TTreeTypedNode* pCondition, TTreeNode* pThen, TTreeNode* pElse, MUINT32 uiLocation);
    TTreeLoopNode* makeLoop(TTreeNode* pBody, TTreeTypedNode* pTest, TTreeTypedNode* pTerminal, MBOOL bTestFirst,
                            MUINT32 uiLocation);
    TTreeBranchNode* makeBranch(MUINT32 uiOp, TTreeTypedNode* pExpression, MUINT32 uiLocation);
    TTreeBranchNode* makeBareBranch(MUINT32 uiOp, MUINT32 uiLocation) { return makeBranch(uiOp, nullptr, uiLocation); }

    // ---- aggregates
    TIntermAggregate* makeSwizzle(const TVectorSelection& fields, MUINT32 uiLocation);
    TIntermAggregate* wrapInAggregate(TTreeNode* pNode, MUINT32 uiLocation);
    TIntermAggregate* appendToAggregate(TTreeNode* pLeft, TTreeNode* pRight, MUINT32 uiLocation);
    TIntermAggregate* setAggregateOp(TTreeNode* pNode, MUINT32 uiOp, MUINT32 uiLocation);

    // ---- whole trees
    MBOOL finishTree(TTreeNode* pRoot);  // a root still EOpNull becomes OpSequence
    void removeTree(TTreeNode* pRoot);
    void printTree(TTreeNode* pRoot) {
        if (pRoot != nullptr) PrintTree(infoSink, pRoot);
    }

    // ---- conversion
    // The node itself, a converted constant, the aggregate with its constant
    // children converted, a conversion node, or null.
    TTreeTypedNode* makeConversion(MUINT32 uiOp, const TType& target, TTreeTypedNode* pNode);
    TTreeConstantNode* convertConstant(MUINT32 uiBasic, TTreeConstantNode* pNode);

    // ---- constant folding
    // Gives the node a fresh pool copy of its cells; null when it has none.
    TTreeConstantNode* copyConstantValues(TTreeConstantNode* pNode);
    // A constant node of the constructor's value; without a value array when
    // the arguments could not be gathered.
    TTreeConstantNode* foldConstructor(TIntermAggregate* pAggregate, TSymbolTable& symbols, MUINT32 uiLocation);
    // Collects the constant leaves of a constructor's argument tree into the
    // cells of the target type; true when that failed.
    MBOOL gatherConstants(MUINT32 uiLocation, TTreeNode* pRoot, TConstantCell* pValues, MUINT32 uiOp,
                          TSymbolTable& symbols, const TType& target, MBOOL bSingleArgument);

    // ---- constructor argument flattening
    // Inserts the cells of an inner matrix constructor at list index p.
    MBOOL expandMatrixScalar(TNodeSequence& list, const TType& target, TIntermAggregate* pInner, MINT32 iPosition);
    // The outer constructor with its single inner constructor spliced in, or,
    // for a scalar target, the inner call's first child.
    TTreeNode* finishConstructor(TIntermAggregate* pOuter, const TType& target, TIntermAggregate* pInner);
    // Puts the inner constructor's constants into the list in its place;
    // index and position end on the last element inserted (one before the
    // inner call's old place when nothing was inserted).
    void flattenConstructorArgument(TNodeSequence& list, const TType& target, MINT32& iIndex, MINT32& iPosition,
                                    TIntermAggregate* pInner);

private:
    TInfoStream& sink() { return infoSink.info; }
    // The one-cell scalar constants that stand for an inner constructor's only child.
    void spliceSingleChild(TNodeSequence& list, MINT32 iAt, TIntermAggregate* pInner, MINT32 iCount);
    TTreeConstantNode* makeCellNode(TConstantCell cell, const TTreeTypedNode* pKindOf, MUINT32 uiLocation);

    TInfoSink& infoSink;
};
