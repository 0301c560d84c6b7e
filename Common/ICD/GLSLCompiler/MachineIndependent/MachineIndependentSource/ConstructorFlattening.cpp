// Splicing of nested built-in constructors of constants into the argument
// list of the outer constructor, so that it ends up holding plain constants.
#include "Common/ICD/GLSLCompiler/MachineIndependent/MachineIndependentSource/Intermediate.h"

namespace {

bool IsMatrixConstructor(MUINT32 uiOp) {
    return uiOp == OpConstructMat2 || uiOp == OpConstructMat3 || uiOp == OpConstructMat4;
}

// The only child of an inner constructor, as a constant with cells, or null.
TTreeConstantNode* OnlyConstantChild(TIntermAggregate* pInner) {
    const TNodeSequence& children = pInner->getChildren();
    if (children.empty() || children[0] == nullptr) return nullptr;
    TTreeConstantNode* pChild = children[0]->asConstant();
    return pChild != nullptr && pChild->getValues() != nullptr ? pChild : nullptr;
}

}  // namespace

// Every node made here holds exactly one cell, so it is given the scalar type
// of the child's kind: a node typed as the child's vector or matrix would
// claim cells it does not have.
TTreeConstantNode* TTreeBuilder::makeCellNode(TConstantCell cell, const TTreeTypedNode* pKindOf, MUINT32 uiLocation) {
    void* pv = PoolNew(sizeof(TConstantCell));
    if (pv == nullptr) PoolExhausted();
    TConstantCell* pCell = static_cast<TConstantCell*>(pv);
    *pCell = cell;
    const TType& kind = pKindOf->getNodeType();
    return makeConstant(pCell, TType(kind.getBasic(), kind.getStorage(), 1), uiLocation);
}

// iCount cells for an inner constructor with one constant child: a scalar
// child is repeated, a vector or matrix child gives its own cells in order
// (as many as it has), the way folding the inner call would.
void TTreeBuilder::spliceSingleChild(TNodeSequence& list, MINT32 iAt, TIntermAggregate* pInner, MINT32 iCount) {
    TTreeConstantNode* pChild = OnlyConstantChild(pInner);
    if (pChild == nullptr) return;
    const MINT32 iChildCells = pChild->getComponentCount();
    if (iChildCells > 1 && iCount > iChildCells) iCount = iChildCells;
    for (MINT32 i = 0; i < iCount; ++i) {
        const TConstantCell cell = pChild->getValues()[iChildCells > 1 ? i : 0];
        list.insert(list.begin() + iAt + i, makeCellNode(cell, pChild, pInner->getLocation()));
    }
}

MBOOL TTreeBuilder::expandMatrixScalar(TNodeSequence& list, const TType& target, TIntermAggregate* pInner,
                                       MINT32 iPosition) {
    (void)target;
    if (pInner == nullptr || !IsMatrixConstructor(pInner->getOperator())) return MFALSE;
    TTreeConstantNode* pChild = OnlyConstantChild(pInner);
    if (pChild == nullptr) return MFALSE;
    const MINT32 n = pInner->getVectorSize();
    if (pChild->getComponentCount() > 1) {
        spliceSingleChild(list, iPosition, pInner, n * n);
        return MTRUE;
    }
    const TConstantCell diagonal = pChild->getValues()[0];
    TConstantCell zero;
    zero.setWord(0);
    for (MINT32 i = 0; i < n * n; ++i) {
        list.insert(list.begin() + iPosition + i,
                    makeCellNode(i % (n + 1) == 0 ? diagonal : zero, pChild, pInner->getLocation()));
    }
    return MTRUE;
}

TTreeNode* TTreeBuilder::finishConstructor(TIntermAggregate* pOuter, const TType& target, TIntermAggregate* pInner) {
    TNodeSequence& innerChildren = pInner->getChildren();
    if (target.getComponentCount() == 1) return innerChildren.empty() ? pOuter : innerChildren[0];

    TNodeSequence& list = pOuter->getChildren();
    const size_t count = static_cast<size_t>(target.getComponentCount());
    if (innerChildren.size() == 1) {
        // A matrix from one vector of a repeated constant takes that value
        // in every cell: handing the constant on alone would make the outer
        // constructor read it as a scalar and fill the diagonal only.
        const TTreeConstantNode* pChild = OnlyConstantChild(pInner);
        if (!expandMatrixScalar(list, target, pInner, 1)) {
            if (target.isMatrixType() && pChild != nullptr && pChild->getComponentCount() == 1 &&
                pInner->getComponentCount() > 1)
                spliceSingleChild(list, 1, pInner, pInner->getComponentCount());
            else
                list.push_back(innerChildren[0]);
        }
    } else {
        for (size_t i = 0; i < innerChildren.size() && i < count; ++i) list.push_back(innerChildren[i]);
    }
    // A matrix spliced whole gives more cells than a smaller target takes:
    // vec2(mat2(0.5)) is 0.5, 0.
    if (list.size() > count + 1) list.erase(list.begin() + static_cast<std::ptrdiff_t>(count + 1), list.end());
    list.erase(list.begin());
    return pOuter;
}

void TTreeBuilder::flattenConstructorArgument(TNodeSequence& list, const TType& target, MINT32& iIndex,
                                              MINT32& iPosition, TIntermAggregate* pInner) {
    if (pInner == nullptr) return;
    iPosition = iIndex;
    const size_t before = list.size();
    TNodeSequence& innerChildren = pInner->getChildren();
    if (innerChildren.size() == 1) {
        if (!expandMatrixScalar(list, target, pInner, iIndex))
            spliceSingleChild(list, iIndex, pInner, pInner->getComponentCount());
    } else {
        list.insert(list.begin() + iIndex, innerChildren.begin(), innerChildren.end());
    }
    iIndex += static_cast<MINT32>(list.size() - before);
    list.erase(list.begin() + iIndex);
    iIndex -= 1;
    iPosition = iIndex;
}
