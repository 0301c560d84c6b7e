// For loops of a known number of passes, translated as copies of their body.
//
// GLSL 1.10 lets a for loop's counter index what otherwise only constants
// may index (gl_FragData, arrays of samplers), and a board program selects
// an output, a sampler or (in a pixel program) a uniform by a constant
// only. A loop whose passes the compiler can count from its source is
// therefore translated as one copy of its body a pass, the counter read as
// an int literal in each copy, and once the copies are done the counter
// takes the value the loop would have left in it. Every other loop keeps
// its loop group (XlateControl.cpp).
#include "Common/ICD/GLSLCompiler/Tolvan/BackEnd.h"
#include "Common/ICD/GLSLCompiler/Tolvan/IrInstruction.h"
#include "Common/ICD/GLSLCompiler/Tolvan/TreeToIrTranslator.h"

namespace {

bool IsIntScalar(const TType& type) {
    return type.getBasic() == BasicInt && type.getVectorSize() == 1 && !type.isArrayType() && !type.isMatrixType();
}

// The int value of a node: an int literal, or the counter of a copy being
// translated.
bool IntValueOf(const TreeToIrTranslator& t, TTreeNode* pNode, MINT32* piValue) {
    if (pNode == nullptr) return false;
    TTreeConstantNode* pConstant = pNode->asConstant();
    if (pConstant == nullptr) {
        TTreeSymbolNode* pSymbol = pNode->asSymbol();
        if (pSymbol != nullptr) pConstant = t.unrolledValue(pSymbol->getSymbolId());
        if (pConstant == nullptr) return false;
    }
    if (!IsIntScalar(static_cast<const TTreeTypedNode*>(pConstant)->getNodeType()) || pConstant->getValues() == nullptr)
        return false;
    *piValue = pConstant->getValues()[0].getInt();
    return true;
}

// The node as a plain int variable of the function or the program, which a
// loop may count with.
TTreeSymbolNode* CounterOf(const TreeToIrTranslator& t, TTreeNode* pNode) {
    TTreeSymbolNode* pSymbol = pNode != nullptr ? pNode->asSymbol() : nullptr;
    if (pSymbol == nullptr) return nullptr;
    const TType& type = static_cast<const TTreeTypedNode*>(pSymbol)->getNodeType();
    if (!IsIntScalar(type) || (type.getStorage() != QualTemporary && type.getStorage() != QualGlobal)) return nullptr;
    return t.unrolledValue(pSymbol->getSymbolId()) == nullptr ? pSymbol : nullptr;
}

bool IsSymbol(TTreeNode* pNode, MUINT32 uiId) {
    TTreeSymbolNode* pSymbol = pNode != nullptr ? pNode->asSymbol() : nullptr;
    return pSymbol != nullptr && pSymbol->getSymbolId() == uiId;
}

// The comparison with its operands swapped (b < a for a > b).
MUINT32 Mirrored(MUINT32 uiOp) {
    switch (uiOp) {
    case OpCompareLessThan: return OpCompareGreaterThan;
    case OpCompareGreaterThan: return OpCompareLessThan;
    case OpCompareLessThanOrEqual: return OpCompareGreaterThanOrEqual;
    case OpCompareGreaterThanOrEqual: return OpCompareLessThanOrEqual;
    default: return uiOp;
    }
}

bool Holds(MUINT32 uiOp, int64_t v, int64_t b) {
    switch (uiOp) {
    case OpCompareLessThan: return v < b;
    case OpCompareGreaterThan: return v > b;
    case OpCompareLessThanOrEqual: return v <= b;
    case OpCompareGreaterThanOrEqual: return v >= b;
    default: return v != b;  // OpCompareNotEqual
    }
}

// The counter's value on entry, from the statement before the loop: an
// assignment of a literal to it, or a declaration list (or comma list) of
// assignments that sets it to a literal and changes nothing else on the way.
bool StartOf(const TreeToIrTranslator& t, TTreeNode* pInit, MUINT32 uiId, MINT32* piStart) {
    if (pInit == nullptr) return false;
    TTreeNode* apOne[1] = {pInit};
    TTreeNode** ppFirst = apOne;
    size_t n = 1;
    if (TIntermAggregate* pList = pInit->asAggregate()) {
        const MUINT32 uiOp = pList->getOperator();
        if (uiOp != EOpNull && uiOp != OpSequence && uiOp != OpComma) return false;
        TNodeSequence& children = pList->getChildren();
        ppFirst = children.data();
        n = children.size();
    }
    bool bFound = false;
    for (size_t k = 0; k < n; ++k) {
        TTreeBinaryNode* pAssign = ppFirst[k] != nullptr ? ppFirst[k]->asBinary() : nullptr;
        if (pAssign == nullptr || pAssign->getOperator() != OpAssign || pAssign->getLeftOperand() == nullptr ||
            pAssign->getLeftOperand()->asSymbol() == nullptr ||
            TreeToIrTranslator::hasSideEffects(pAssign->getRightOperand()))
            return false;
        if (IsSymbol(pAssign->getLeftOperand(), uiId)) {
            bFound = IntValueOf(t, pAssign->getRightOperand(), piStart);
            if (!bFound) return false;
        }
    }
    return bFound;
}

// The constant step of the loop's terminal expression: ++, --, += c, -= c.
bool StepOf(const TreeToIrTranslator& t, TTreeNode* pTerminal, MUINT32 uiId, MINT32* piStep) {
    if (pTerminal == nullptr) return false;
    if (TTreeUnaryNode* pUnary = pTerminal->asUnary()) {
        if (!IsSymbol(pUnary->getOperand(), uiId)) return false;
        switch (pUnary->getOperator()) {
        case OpPostIncrement:
        case OpPreIncrement: *piStep = 1; return true;
        case OpPostDecrement:
        case OpPreDecrement: *piStep = -1; return true;
        default: return false;
        }
    }
    TTreeBinaryNode* pBinary = pTerminal->asBinary();
    MINT32 c = 0;
    if (pBinary == nullptr || !IsSymbol(pBinary->getLeftOperand(), uiId) ||
        !IntValueOf(t, pBinary->getRightOperand(), &c))
        return false;
    if (pBinary->getOperator() == OpAddAssign) {
        *piStep = c;
        return true;
    }
    if (pBinary->getOperator() != OpSubtractAssign || c == INT32_MIN) return false;
    *piStep = -c;
    return true;
}

// What keeps a body from being copied: a write of the counter (an
// assignment, an increment or decrement, an out or inout argument), a
// return, a break or continue of this loop, a call of a user function
// when the counter is a global the function could read; and the size of
// the copies.
struct BodyCheck : TTreeTraverser {
    MUINT32 counterId = 0;
    bool globalCounter = false;
    bool refused = false;
    MUINT32 nestedLoops = 0;
    MUINT32 nodes = 0;  // nodes of one copy, a nested loop's own counted for all its passes
    MUINT32 nodeLimit = 0;

    static BodyCheck* of(TTreeTraverser* p) { return static_cast<BodyCheck*>(p); }
    void count() {
        if (refused) return;
        MUINT32 w = 1;
        for (MUINT32 k = 0; k < nestedLoops && w <= nodeLimit; ++k) w *= kXlateUnrollPasses;
        nodes = w > nodeLimit - nodes ? nodeLimit + 1 : nodes + w;
        if (nodes > nodeLimit) refused = true;
    }
    // A binary or unary node: counted, and the loop refused when the
    // operation writes the counter.
    template <class Op>
    MBOOL operation(Op op, TTreeNode* written) {
        count();
        if (ChangesStateCode(op) && IsSymbol(written, counterId)) refused = true;
        return refused ? 0 : 1;
    }

    BodyCheck() {
        onSymbol = [](TTreeSymbolNode*, TTreeTraverser* t) { of(t)->count(); };
        onConstant = [](TTreeConstantNode*, TTreeTraverser* t) { of(t)->count(); };
        onBinary = [](MBOOL bPre, TTreeBinaryNode* p, TTreeTraverser* t) -> MBOOL {
            return bPre ? of(t)->operation(p->getOperator(), p->getLeftOperand()) : 1;
        };
        onUnary = [](MBOOL bPre, TTreeUnaryNode* p, TTreeTraverser* t) -> MBOOL {
            return bPre ? of(t)->operation(p->getOperator(), p->getOperand()) : 1;
        };
        onSelection = [](MBOOL bPre, TTreeSelectionNode*, TTreeTraverser* t) -> MBOOL {
            if (bPre) of(t)->count();
            return of(t)->refused ? 0 : 1;
        };
        onAggregate = [](MBOOL bPre, TIntermAggregate* p, TTreeTraverser* t) -> MBOOL {
            if (!bPre) return 1;
            BodyCheck* c = of(t);
            c->count();
            if (p->getOperator() == OpFunctionCall && p->isUserDefined()) {
                if (c->globalCounter) c->refused = true;
                const TQualifierCodeList& qualifiers = p->getParameterQualifiers();
                const TNodeSequence& children = p->getChildren();
                for (size_t k = 0; k < qualifiers.size() && k < children.size(); ++k) {
                    if ((qualifiers[k] == QualOut || qualifiers[k] == QualInOut) && IsSymbol(children[k], c->counterId))
                        c->refused = true;
                }
            }
            return c->refused ? 0 : 1;
        };
        onLoop = [](MBOOL bPre, TTreeLoopNode*, TTreeTraverser* t) -> MBOOL {
            BodyCheck* c = of(t);
            if (bPre) {
                c->count();
                ++c->nestedLoops;
            } else {
                --c->nestedLoops;
            }
            return c->refused ? 0 : 1;
        };
        onBranch = [](MBOOL bPre, TTreeBranchNode* p, TTreeTraverser* t) -> MBOOL {
            if (!bPre) return 1;
            BodyCheck* c = of(t);
            c->count();
            const MUINT32 uiOp = p->getBranchOp();
            if (uiOp == OpReturn || ((uiOp == OpBreak || uiOp == OpContinue) && c->nestedLoops == 0)) c->refused = true;
            return c->refused ? 0 : 1;
        };
        visitBefore = 1;
        visitAfter = 1;
    }
};

}  // namespace

TTreeConstantNode* TreeToIrTranslator::makeLiteral(MUINT32 uiBasic, MUINT32 uiWord, MUINT32 uiLocation) {
    void* pv = PoolNew(sizeof(TConstantCell));
    if (pv == nullptr) {
        PoolExhausted();
        return nullptr;
    }
    TConstantCell* pCell = static_cast<TConstantCell*>(pv);
    pCell->setWord(uiWord);
    TTreeConstantNode* pNode = new TTreeConstantNode(pCell, TType(uiBasic, QualConst, 1));
    if (pNode == nullptr) return nullptr;
    pNode->setLocation(uiLocation);
    return pNode;
}

TTreeConstantNode* TreeToIrTranslator::unrolledValue(MUINT32 uiSymbolId) const {
    for (MUINT32 k = unrolledCounters.size(); k-- > 0;)
        if (unrolledCounters[k].symbolId == uiSymbolId) return unrolledCounters[k].value;
    return nullptr;
}

bool TreeToIrTranslator::planUnroll(TTreeNode* pInit, TTreeLoopNode* pLoop, XlateUnrollPlan* pPlan) const {
    if (pLoop == nullptr || !pLoop->testsFirst() || pLoop->getBody() == nullptr) return false;
    if (compilerView != nullptr && (compilerView->getOptions() & BackEndKeepLoops) != 0) return false;
    TTreeBinaryNode* pTest = pLoop->getTest() != nullptr ? pLoop->getTest()->asBinary() : nullptr;
    if (pTest == nullptr) return false;
    MUINT32 uiCompare = pTest->getOperator();
    if (uiCompare != OpCompareLessThan && uiCompare != OpCompareGreaterThan && uiCompare != OpCompareLessThanOrEqual &&
        uiCompare != OpCompareGreaterThanOrEqual && uiCompare != OpCompareNotEqual)
        return false;
    MINT32 iBound = 0;
    TTreeSymbolNode* pCounter = CounterOf(*this, pTest->getLeftOperand());
    if (pCounter != nullptr) {
        if (!IntValueOf(*this, pTest->getRightOperand(), &iBound)) return false;
    } else {
        pCounter = CounterOf(*this, pTest->getRightOperand());
        if (pCounter == nullptr || !IntValueOf(*this, pTest->getLeftOperand(), &iBound)) return false;
        uiCompare = Mirrored(uiCompare);
    }
    const MUINT32 uiId = pCounter->getSymbolId();
    MINT32 iStart = 0, iStep = 0;
    if (!StartOf(*this, pInit, uiId, &iStart) || !StepOf(*this, pLoop->getTerminal(), uiId, &iStep)) return false;

    MUINT32 uiPasses = 0;
    for (int64_t v = iStart; Holds(uiCompare, v, iBound); v += iStep) {
        // A step that never ends the loop, or leaves the int range, runs
        // past the bound.
        if (++uiPasses > kXlateUnrollPasses || v + iStep < INT32_MIN || v + iStep > INT32_MAX) return false;
    }

    BodyCheck check;
    check.counterId = uiId;
    check.globalCounter = static_cast<const TTreeTypedNode*>(pCounter)->getNodeType().getStorage() == QualGlobal;
    check.nodeLimit = uiPasses != 0 ? kXlateUnrollNodes / uiPasses : kXlateUnrollNodes;
    pLoop->getBody()->traverse(&check);
    if (check.refused) return false;

    pPlan->counter = pCounter;
    pPlan->start = iStart;
    pPlan->step = iStep;
    pPlan->passes = uiPasses;
    return true;
}

MBOOL TreeToIrTranslator::translateUnrolledLoop(TTreeLoopNode* pLoop, const XlateUnrollPlan& plan) {
    traceNode(compilerView, pLoop, depth);
    const MUINT32 uiLocation = pLoop->getLocation();
    // What a copy leaves on the operand stack (the value of a body that is
    // one expression) is read by no one.
    const auto walkDropping = [this, pLoop](TTreeNode* pNode) {
        const MUINT32 uiBefore = operandStack.size();
        walkChild(pNode, pLoop);
        const MUINT32 uiAfter = operandStack.size();
        if (success == 1 && uiAfter > uiBefore) operandStack.pop(uiAfter - uiBefore);
    };
    int64_t v = plan.start;
    for (MUINT32 k = 0; k < plan.passes; ++k, v += plan.step) {
        TTreeConstantNode* pValue = makeLiteral(BasicInt, static_cast<MUINT32>(static_cast<MINT32>(v)), uiLocation);
        if (pValue == nullptr || !unrolledCounters.pushBack(XlateUnrolledCounter{plan.counter->getSymbolId(), pValue}))
            return 0;
        walkDropping(pLoop->getBody());
        unrolledCounters.popBack();
    }
    if (plan.passes == 0) return 1;
    // The counter after the loop, as the last step left it.
    TTreeConstantNode* pFinal = makeLiteral(BasicInt, static_cast<MUINT32>(static_cast<MINT32>(v)), uiLocation);
    TTreeBinaryNode* pAssign = new TTreeBinaryNode(OpAssign);
    if (pFinal == nullptr || pAssign == nullptr) return 0;
    pAssign->setLocation(uiLocation);
    pAssign->assignType(static_cast<const TTreeTypedNode*>(plan.counter)->getNodeType());
    pAssign->setLeftOperand(plan.counter);
    pAssign->setRightOperand(pFinal);
    walkDropping(pAssign);
    return 1;
}
