// The one walk over intermediate trees, and the two small walks built on it.
#include "Common/ICD/GLSLCompiler/Include/intermediate.h"

#include <stdlib.h>

// A leaf's callback runs once whatever visitBefore and visitAfter say, and it has no result that
// could stop the walk.
void TTreeSymbolNode::traverse(TTreeTraverser* it) {
    if (it->onSymbol != nullptr) it->onSymbol(this, it);
}

void TTreeConstantNode::traverse(TTreeTraverser* it) {
    if (it->onConstant != nullptr) it->onConstant(this, it);
}

void TTreeBinaryNode::traverse(TTreeTraverser* it) {
    // A before-visit that returns 0 skips both the operands and the after-visit. A missing
    // callback counts as consent, so the walk still reaches everything below node classes the
    // traverser has no callback for.
    if (it->visitBefore && it->onBinary != nullptr && !it->onBinary(1, this, it)) return;
    // Raised only after the early return above, so each increment meets its decrement and both
    // operands see the same depth.
    ++it->depth;
    TTreeTypedNode* pFirst = it->reverseOrder ? rightOperand : leftOperand;
    TTreeTypedNode* pSecond = it->reverseOrder ? leftOperand : rightOperand;
    if (pFirst != nullptr) pFirst->traverse(it);
    if (pSecond != nullptr) pSecond->traverse(it);
    --it->depth;
    // This must stay the last use of the node: DestroyBinaryNode deletes it inside this call, so
    // reading a member afterwards would touch freed memory. The other inner nodes end the same
    // way.
    if (it->visitAfter && it->onBinary != nullptr) it->onBinary(0, this, it);
}

void TTreeUnaryNode::traverse(TTreeTraverser* it) {
    if (it->visitBefore && it->onUnary != nullptr && !it->onUnary(1, this, it)) return;
    ++it->depth;
    // Walked without a null test, unlike the operands of a binary node, so a unary node must have
    // its operand.
    operand->traverse(it);
    --it->depth;
    if (it->visitAfter && it->onUnary != nullptr) it->onUnary(0, this, it);
}

void TIntermAggregate::traverse(TTreeTraverser* it) {
    if (it->visitBefore && it->onAggregate != nullptr && !it->onAggregate(1, this, it)) return;
    ++it->depth;
    if (it->reverseOrder) {
        // The test reads i before lowering it, so an unsigned index works: three children give 2,
        // 1, 0 and an empty sequence gives no pass.
        for (size_t i = children.size(); i-- > 0;) children[i]->traverse(it);
    } else {
        // By index: a callback may append to the sequence it walks.
        for (size_t i = 0; i < children.size(); ++i) children[i]->traverse(it);
    }
    --it->depth;
    if (it->visitAfter && it->onAggregate != nullptr) it->onAggregate(0, this, it);
}

void TTreeSelectionNode::traverse(TTreeTraverser* it) {
    if (it->visitBefore && it->onSelection != nullptr && !it->onSelection(1, this, it)) return;
    ++it->depth;
    if (it->reverseOrder) {
        if (falseNode != nullptr) falseNode->traverse(it);
        if (trueNode != nullptr) trueNode->traverse(it);
        conditionNode->traverse(it);
    } else {
        conditionNode->traverse(it);
        if (trueNode != nullptr) trueNode->traverse(it);
        if (falseNode != nullptr) falseNode->traverse(it);
    }
    --it->depth;
    if (it->visitAfter && it->onSelection != nullptr) it->onSelection(0, this, it);
}

void TTreeLoopNode::traverse(TTreeTraverser* it) {
    if (it->visitBefore && it->onLoop != nullptr && !it->onLoop(1, this, it)) return;
    ++it->depth;
    if (it->reverseOrder) {
        if (loopTerminal != nullptr) loopTerminal->traverse(it);
        if (loopBody != nullptr) loopBody->traverse(it);
        if (loopTest != nullptr) loopTest->traverse(it);
    } else {
        if (loopTest != nullptr) loopTest->traverse(it);
        if (loopBody != nullptr) loopBody->traverse(it);
        if (loopTerminal != nullptr) loopTerminal->traverse(it);
    }
    --it->depth;
    if (it->visitAfter && it->onLoop != nullptr) it->onLoop(0, this, it);
}

void TTreeBranchNode::traverse(TTreeTraverser* it) {
    if (it->visitBefore && it->onBranch != nullptr && !it->onBranch(1, this, it)) return;
    // Depth changes only when there is an expression to walk.
    if (branchExpression != nullptr) {
        ++it->depth;
        branchExpression->traverse(it);
        --it->depth;
    }
    if (it->visitAfter && it->onBranch != nullptr) it->onBranch(0, this, it);
}

namespace {

// Carries the wanted qualifier into the walk and the result out of it. The callbacks cast the base
// pointer back to this type, so they may only be installed on a TQualifierSearch.
struct TQualifierSearch : TTreeTraverser {
    MBOOL found = 0;
    MUINT32 qualifier = 0;
};

void MatchSymbolQualifier(TTreeSymbolNode* pNode, TTreeTraverser* it) {
    TQualifierSearch* pSearch = static_cast<TQualifierSearch*>(it);
    if (pNode->getStorage() == pSearch->qualifier) pSearch->found = 1;
}

MBOOL StopOnceFound(MBOOL, TTreeSelectionNode*, TTreeTraverser* it) {
    // Prunes selection subtrees only; the walk still passes through other nodes after a match.
    // That cannot change the answer, as nothing resets found.
    return static_cast<TQualifierSearch*>(it)->found ? 0 : 1;
}

void DestroySymbolNode(TTreeSymbolNode* p, TTreeTraverser*) { delete p; }
void DestroyConstantNode(TTreeConstantNode* p, TTreeTraverser*) { delete p; }
MBOOL DestroyBinaryNode(MBOOL, TTreeBinaryNode* p, TTreeTraverser*) {
    delete p;
    return 1;
}
MBOOL DestroyUnaryNode(MBOOL, TTreeUnaryNode* p, TTreeTraverser*) {
    delete p;
    return 1;
}
MBOOL DestroySelectionNode(MBOOL, TTreeSelectionNode* p, TTreeTraverser*) {
    delete p;
    return 1;
}
MBOOL DestroyAggregateNode(MBOOL, TIntermAggregate* p, TTreeTraverser*) {
    delete p;
    return 1;
}

}  // namespace

MBOOL FindQualifierInTree(TTreeNode* pRoot, MUINT32 uiQualifier) {
    TQualifierSearch search;
    search.onSymbol = MatchSymbolQualifier;
    search.onSelection = StopOnceFound;
    search.reverseOrder = 1;
    search.qualifier = uiQualifier;
    if (pRoot == nullptr) return MFALSE;
    pRoot->traverse(&search);
    return search.found;
}

void DestroyTree(TTreeNode* pRoot) {
    TTreeTraverser destroy;
    destroy.onSymbol = DestroySymbolNode;
    destroy.onConstant = DestroyConstantNode;
    destroy.onBinary = DestroyBinaryNode;
    destroy.onUnary = DestroyUnaryNode;
    destroy.onSelection = DestroySelectionNode;
    destroy.onAggregate = DestroyAggregateNode;
    // Children have to go before their parent, because traverse reads the child pointers out of
    // the node. Deleting in the before-visit would leave it walking freed memory.
    destroy.visitBefore = 0;
    destroy.visitAfter = 1;
    pRoot->traverse(&destroy);
}
