// Control flow: if statements become selection groups, the conditional
// expression a compare-select, loops a loop group around a body group, and
// discard, return, break and continue break instructions of their kinds.
// Operands whose evaluation changes state (the right side of && and ||, the
// alternatives of ?:) run inside a selection, so they run only when chosen.
#include "Common/ICD/GLSLCompiler/Tolvan/IrInstruction.h"
#include "Common/ICD/GLSLCompiler/Tolvan/TreeToIrTranslator.h"
#include "Common/ICD/GLSLCompiler/Tolvan/XlateSupport.h"

using namespace XlateSupport;

namespace {

// Failure is sticky: success is and-ed with 0 or 1, so a later step that works cannot undo an
// earlier failure. The visitors can therefore walk on after a failed step.
void Fold(TreeToIrTranslator* t, MBOOL b) { t->success &= b ? 1u : 0u; }

void SetLocation(IrStatement* pStatement, const TTreeNode* pNode) {
    // One word packs two numbers, the low 16 bits passed first and the high 16 bits second:
    // 0x0002000A becomes 10 and 2.
    const MUINT32 uiLocation = pNode->getLocation();
    pStatement->setSourceLoc(static_cast<MINT32>(uiLocation & 0xFFFFu), static_cast<MINT32>(uiLocation >> 16));
}

bool IsBoolScalar(const IrOperand& op) { return op.shape == IrShapeScalar && IsBoolClass(op.registerKind); }

// Looks for assignments, increments, discards and user function calls.
struct SideEffectFinder : TTreeTraverser {
    // Set but not cleared by the callbacks, so each query needs a fresh finder, as hasSideEffects
    // makes.
    bool found = false;
    SideEffectFinder() {
        // The callbacks cast the traverser back to SideEffectFinder, so they must be installed on
        // no other kind of traverser.
        onBinary = [](MBOOL, TTreeBinaryNode* p, TTreeTraverser* t) -> MBOOL {
            if (ChangesStateCode(p->getOperator())) static_cast<SideEffectFinder*>(t)->found = true;
            return 1;
        };
        onUnary = [](MBOOL, TTreeUnaryNode* p, TTreeTraverser* t) -> MBOOL {
            if (ChangesStateCode(p->getOperator())) static_cast<SideEffectFinder*>(t)->found = true;
            return 1;
        };
        // Other aggregates do not count by themselves, but returning 1 lets the traversal go on to
        // their children, where an assignment in an argument is still found.
        onAggregate = [](MBOOL, TIntermAggregate* p, TTreeTraverser* t) -> MBOOL {
            if (p->getOperator() == OpFunctionCall) static_cast<SideEffectFinder*>(t)->found = true;
            return 1;
        };
        // Any branch node counts, not just a discard.
        onBranch = [](MBOOL, TTreeBranchNode*, TTreeTraverser* t) -> MBOOL {
            static_cast<SideEffectFinder*>(t)->found = true;
            return 1;
        };
        // Each node is tested on the way down only; a second visit on the way up could not change
        // the answer.
        visitBefore = 1;
        visitAfter = 0;
    }
};

}  // namespace

// A null node has no side effects, so callers can pass an absent child.
bool TreeToIrTranslator::hasSideEffects(TTreeNode* pNode) {
    if (pNode == nullptr) return false;
    SideEffectFinder finder;
    pNode->traverse(&finder);
    return finder.found;
}

// Walks one child with this translator, for visitors that order their children themselves. depth
// serves the trace output and is restored afterwards; a null child is traced but not walked.
void TreeToIrTranslator::walkChild(TTreeNode* pChild, TTreeNode* pParent) {
    traceNode(compilerView, pParent, depth);
    if (pChild == nullptr) return;
    ++depth;
    pChild->traverse(this);
    --depth;
}

// ---- selection

namespace {

// Opens a selection group on the condition operand (modifier 13 inverts it).
IrSelectionGroup* OpenSelection(TreeToIrTranslator& t, const TTreeNode* pNode, const IrOperand& condition,
                                MUINT32 uiModifier, bool bElse) {
    IrSelectionGroup* pGroup = IrSelectionGroup::create();
    if (pGroup == nullptr) return nullptr;
    // Selections, loops and loop bodies draw ids from the same counter, so an id names one group
    // across all the maps.
    pGroup->groupId = ++t.nextGroupId;
    t.currentSelectionId = static_cast<MINT32>(pGroup->groupId);
    SetLocation(pGroup, pNode);
    bool bInserted = false;
    // An id already in the map is an error, not a reuse of the old group.
    if (t.selectionMap.findOrInsert(pGroup->groupId, pGroup, &bInserted) == nullptr || !bInserted) return nullptr;
    pGroup->condition = condition;
    pGroup->conditionModifier = uiModifier;
    pGroup->isElse = bElse ? 1 : 0;
    // The append must come before the push: appendStatement adds to the group on top of
    // groupStack, so the new group has to land in its parent before it becomes the top itself.
    if (!t.appendStatement(pGroup) || !t.groupStack.pushBack(pGroup)) return nullptr;
    return pGroup;
}

// Closes the selection opened last. A group still open inside it would be on top of the stack with
// another id, and the call fails without popping it.
bool CloseSelection(TreeToIrTranslator& t) {
    if (t.groupStack.empty() || t.groupStack.back()->groupId != static_cast<MUINT32>(t.currentSelectionId))
        return false;
    t.groupStack.popBack();
    // Looked up after the pop, so that the enclosing selection becomes current again: closing 5
    // inside 3 makes 3 current.
    t.currentSelectionId = static_cast<MINT32>(t.innermostGroupId(IrKindSelection));
    return true;
}

// A copy of a bool value in a new rb temporary, so that later writes to the
// variable it came from do not change the tested value.
bool CopyCondition(TreeToIrTranslator& t, const TTreeNode* pNode, const IrOperand& value, const TType* pType,
                   IrOperand* pCopy) {
    IrOperand copy;
    SetRegister(copy, ++t.registerCounter);
    if (pType != nullptr) {
        // setOperandType also picks the register kind from the basic type, which turns a temporary
        // of bool type into IrRegTempBool.
        TreeToIrTranslator::setOperandType(*pType, copy);
    } else {
        // Without a type, the fields are set to what setOperandType would give a scalar bool.
        copy.registerKind = IrRegTempBool;
        copy.shape = IrShapeScalar;
        copy.writeMask = IrMaskX;
        copy.registerCount = 1;
    }
    IrInstruction* pMov = t.newInstruction(IrOpMov, pNode);
    if (pMov == nullptr) return false;
    pMov->dest = copy;
    pMov->src[0] = value;
    if (!t.emitInstruction(pMov, 1)) return false;
    *pCopy = copy;
    return true;
}

}  // namespace

// Expects exactly one operand, the condition, above the if marker.
MBOOL TreeToIrTranslator::openIfGroup(TTreeNode* pNode) {
    XlateNode* e[1];
    if (!operandsAboveMarker(1, e) || !IsBoolScalar(e[0]->operand)) return 0;
    IrOperand copy;
    if (!CopyCondition(*this, pNode, e[0]->operand, e[0]->type, &copy)) return 0;
    // The stack entry now names the copy too. closeIfGroup hands this entry on to openElseGroup,
    // so both branches test the same value even if the first one writes the variable.
    e[0]->operand = copy;
    return OpenSelection(*this, pNode, copy, 0, false) != nullptr;
}

MBOOL TreeToIrTranslator::closeIfGroup(TTreeNode*) {
    XlateNode* pMarker = nullptr;
    const MINT32 n = countAboveMarker(&pMarker);
    // The true branch may have left results above the condition, so more than one operand is
    // accepted. Less than one also covers -1, where pMarker stays null.
    if (n < 1) return 0;
    // The condition is the entry right above the marker. It is copied by value because the pop
    // below removes that entry.
    const XlateNode saved = *pMarker->next;
    if (!CloseSelection(*this)) return 0;
    // Pops the operands and the marker: a condition with two leftover results gives n = 3 and pops
    // 4 entries.
    if (pMarker->operand.index != XlateMarkerIf || !operandStack.pop(static_cast<MUINT32>(n) + 1)) return 0;
    // The condition goes back onto the enclosing frame, whether or not an else follows;
    // openElseGroup looks for it on top.
    return pushResult(saved.operand, saved.type, saved.producer);
}

// Runs after closeIfGroup, so the else group is a sibling of the if group with the inverted
// condition, not nested in it.
MBOOL TreeToIrTranslator::openElseGroup(TTreeNode* pNode) {
    XlateNode* pTop = operandStack.last();
    if (pTop == nullptr || pTop->isLabel() || countAboveMarker() < 1 || !IsBoolScalar(pTop->operand)) return 0;
    if (OpenSelection(*this, pNode, pTop->operand, IrModNot, true) == nullptr) return 0;
    // The marker goes above the condition and gives the false branch its own frame, which
    // closeElseGroup can drop whole.
    return pushOperatorMarker(XlateMarkerElse);
}

MBOOL TreeToIrTranslator::closeElseGroup(TTreeNode*) {
    if (!CloseSelection(*this)) return 0;
    XlateNode* pMarker = nullptr;
    const MINT32 n = countAboveMarker(&pMarker);
    // An empty branch gives n = 0 and is fine. The test for n < 0 must come first, since pMarker
    // is null when no marker was found.
    if (n < 0 || pMarker->operand.index != XlateMarkerElse) return 0;
    return operandStack.pop(static_cast<MUINT32>(n) + 1);
}

// Handles ?: whose alternatives change no state. Both have already been evaluated in plain
// sequence, and the compare merely picks one of the two values.
MBOOL TreeToIrTranslator::closeConditional(TTreeSelectionNode* pNode) {
    XlateNode* e[3];
    if (!operandsAboveMarker(3, e) || e[0]->type == nullptr || e[1]->type == nullptr || e[2]->type == nullptr) return 0;
    if (!IsBoolScalar(e[0]->operand)) return 0;
    for (MUINT32 i = 1; i < 3; ++i) {
        if (e[i]->operand.shape == IrShapeNone || e[i]->operand.shape == IrShapeArray) return 0;
    }
    const TType& type = static_cast<const TTreeTypedNode*>(pNode)->getNodeType();
    const IrOperand t = newTemporary(type);
    IrInstruction* pCmp = newInstruction(IrOpCmp, pNode);
    if (pCmp == nullptr) return 0;
    // With a not-equal compare, a true condition takes src[1], the true alternative, and a false
    // one src[2].
    pCmp->compare = IrCmpNe;
    pCmp->dest = t;
    pCmp->src[0] = e[0]->operand;
    // The condition has one component but the result may have more. Replicating it makes each
    // written component test the same bool: a vec3 result reads the condition three times.
    pCmp->src[0].swizzle = ReplicateFirst(e[0]->operand);
    pCmp->src[0].writeMask = t.writeMask;
    pCmp->src[1] = e[1]->operand;
    pCmp->src[2] = e[2]->operand;
    // A matrix result is split into one compare per register. The alternatives step along with it,
    // while the condition, being a single register, is reused by each copy.
    if (!emitInstruction(pCmp, 3) || !popOperands(XlateMarkerConditional)) return 0;
    return pushResult(t, &type);
}

MBOOL TreeToIrTranslator::translateGuardedConditional(TTreeSelectionNode* pNode) {
    // c ? a : b whose alternatives change state: if (c) t = a; else t = b;
    const TType& type = static_cast<const TTreeTypedNode*>(pNode)->getNodeType();
    MBOOL bOk = pushOperatorMarker(XlateMarkerConditional);
    walkChild(pNode->getConditionNode(), pNode);
    XlateNode* e[1];
    if (!bOk || !operandsAboveMarker(1, e) || !IsBoolScalar(e[0]->operand)) return 0;
    IrOperand condition;
    // The second group tests the condition after the first has run. In b ? (b = false, x) : y,
    // testing b itself would run both alternatives.
    if (!CopyCondition(*this, pNode, e[0]->operand, e[0]->type, &condition)) return 0;
    const IrOperand t = newTemporary(type);
    TTreeNode* apBranches[2] = {pNode->getTrueNode(), pNode->getFalseNode()};
    for (MUINT32 b = 0; b < 2; ++b) {
        // Two sibling groups on the same copy: the first runs when it is true, the second, with
        // IrModNot, when it is false.
        if (OpenSelection(*this, pNode, condition, b == 0 ? 0u : static_cast<MUINT32>(IrModNot), b == 1) == nullptr)
            return 0;
        const MINT32 iBefore = countAboveMarker();
        walkChild(apBranches[b], pNode);
        // The alternative must leave exactly one new entry. The condition is still below it, so
        // the count goes from 1 to 2 in both rounds.
        if (countAboveMarker() != iBefore + 1 || operandStack.last()->operand.shape == IrShapeNone) return 0;
        IrInstruction* pMov = newInstruction(IrOpMov, pNode);
        if (pMov == nullptr) return 0;
        pMov->dest = t;
        pMov->src[0] = operandStack.last()->operand;
        // Pops just the alternative's value and leaves the condition in the frame for the next
        // round. The move is emitted before the group closes, so it runs only with its
        // alternative.
        if (!emitInstruction(pMov, 1) || !operandStack.pop(1) || !CloseSelection(*this)) return 0;
    }
    if (!popOperands(XlateMarkerConditional)) return 0;
    return pushResult(t, &type);
}

// Does all its work on the pre-visit and returns 0, since the children have been walked here and
// must not be walked again.
MBOOL TreeToIrTranslator::visitSelection(MBOOL bPreVisit, TTreeSelectionNode* pNode, TTreeTraverser* pTraverser) {
    TreeToIrTranslator* t = fromTraverser(pTraverser);
    if (!bPreVisit) return 1;
    traceNode(t->compilerView, pNode, t->depth);
    // A void selection node is an if statement; one with a value is the conditional expression.
    const bool bIf = pNode->getBasic() == BasicVoid;
    if (!bIf && (hasSideEffects(pNode->getTrueNode()) || hasSideEffects(pNode->getFalseNode()))) {
        Fold(t, t->translateGuardedConditional(pNode));
        return 0;
    }
    Fold(t, t->pushOperatorMarker(bIf ? XlateMarkerIf : XlateMarkerConditional));
    t->walkChild(pNode->getConditionNode(), pNode);
    // The group opens between condition and branch: code for the condition lands outside it, code
    // for the branch inside.
    if (bIf) Fold(t, t->openIfGroup(pNode));
    if (pNode->getTrueNode() != nullptr) t->walkChild(pNode->getTrueNode(), pNode);
    // Called even when the true branch is absent, because it closes the group and passes the
    // condition on to the else.
    if (bIf) Fold(t, t->closeIfGroup(pNode));
    if (pNode->getFalseNode() != nullptr) {
        if (bIf) Fold(t, t->openElseGroup(pNode));
        t->walkChild(pNode->getFalseNode(), pNode);
        if (bIf) Fold(t, t->closeElseGroup(pNode));
    }
    if (!bIf) Fold(t, t->closeConditional(pNode));
    return 0;
}

// ---- && and || with a right side that changes state

MBOOL TreeToIrTranslator::translateGuardedLogical(TTreeBinaryNode* pNode) {
    // a && b: d = a; if (d) d = b.   a || b: d = a; if (!d) d = b.
    const MUINT32 uiCode = pNode->getOperator();
    const TType& type = static_cast<const TTreeTypedNode*>(pNode)->getNodeType();
    MBOOL bOk = pushOperatorMarker(uiCode);
    walkChild(pNode->getLeftOperand(), pNode);
    XlateNode* e[2];
    if (!bOk || !operandsAboveMarker(1, e) || !IsBoolScalar(e[0]->operand)) return 0;
    IrOperand d;
    // d is both the tested condition and the result. For false && f(), d becomes false, the group
    // is skipped and the result is false without calling f.
    if (!CopyCondition(*this, pNode, e[0]->operand, &type, &d)) return 0;
    // || inverts the test, so its right side runs only when the left one was false.
    if (OpenSelection(*this, pNode, d, uiCode == OpLogicalOr ? static_cast<MUINT32>(IrModNot) : 0u, false) == nullptr)
        return 0;
    walkChild(pNode->getRightOperand(), pNode);
    // Two operands now: the left value, still in the frame, and the right one.
    if (!operandsAboveMarker(2, e) || !IsBoolScalar(e[1]->operand)) return 0;
    IrInstruction* pMov = newInstruction(IrOpMov, pNode);
    if (pMov == nullptr) return 0;
    pMov->dest = d;
    pMov->src[0] = e[1]->operand;
    // d is a scalar, so the move needs no splitting and is appended directly, while the selection
    // is still the top group.
    if (!appendStatement(pMov) || !CloseSelection(*this) || !popOperands(uiCode)) return 0;
    return pushResult(d, &type);
}

// ---- loops

MBOOL TreeToIrTranslator::openLoopGroups(TTreeLoopNode* pNode) {
    IrLoopGroup* pLoop = IrLoopGroup::create();
    if (pLoop == nullptr) return 0;
    pLoop->groupId = ++nextGroupId;
    currentLoopId = static_cast<MINT32>(pLoop->groupId);
    SetLocation(pLoop, pNode);
    bool bInserted = false;
    if (loopMap.findOrInsert(pLoop->groupId, pLoop, &bInserted) == nullptr || !bInserted) return 0;
    TTreeTypedNode* pTest = pNode->getTest();
    // With no test, or a test at the bottom, the loop must be entered at least once, so its
    // condition starts as a constant true moved into a new temporary.
    if (pTest == nullptr || !pNode->testsFirst()) {
        if (countAboveMarker() != 0) return 0;
        IrOperand condition;
        SetRegister(condition, ++registerCounter);
        if (pTest != nullptr) {
            setOperandType(static_cast<const TTreeTypedNode*>(pTest)->getNodeType(), condition);
        } else {
            condition.registerKind = IrRegTempBool;
            condition.shape = IrShapeScalar;
            condition.writeMask = IrMaskX;
            condition.registerCount = 1;
        }
        const IrOperand yes = boolImmediate(1, IrMaskX);
        IrInstruction* pMov = newInstruction(IrOpMov, pNode);
        if (!yes.present() || pMov == nullptr) return 0;
        pMov->dest = condition;
        pMov->src[0] = yes;
        if (!appendStatement(pMov)) return 0;
        // Pushed as the first entry above the loop marker, where closeLoop expects the condition
        // register.
        if (!pushResult(condition,
                        pTest != nullptr ? &static_cast<const TTreeTypedNode*>(pTest)->getNodeType() : nullptr))
            return 0;
    } else {
        XlateNode* e[1];
        if (!operandsAboveMarker(1, e) || !IsBoolScalar(e[0]->operand)) return 0;
        // closeLoop writes the next test result into this register, so a constant, as in while
        // (true), is first copied to a temporary.
        if (e[0]->operand.registerKind == IrRegConstBool) {
            IrOperand copy;
            if (!CopyCondition(*this, pNode, e[0]->operand, e[0]->type, &copy)) return 0;
            e[0]->operand = copy;
            e[0]->producer = nullptr;
        }
    }
    // The loop reads the very register that closeLoop updates at the end of each pass.
    pLoop->condition = operandStack.last()->operand;
    pLoop->conditionModifier = 0;
    // The loop must be on groupStack before the body is appended, so that the body group becomes
    // its child.
    if (!appendStatement(pLoop) || !groupStack.pushBack(pLoop)) return 0;
    IrGroup* pBody = IrGroup::create();
    if (pBody == nullptr) return 0;
    pBody->groupId = ++nextGroupId;
    currentBlockId = static_cast<MINT32>(pBody->groupId);
    SetLocation(pBody, pNode);
    if (blockMap.findOrInsert(pBody->groupId, pBody, &bInserted) == nullptr || !bInserted) return 0;
    return appendStatement(pBody) && groupStack.pushBack(pBody);
}

// Closes the body group but not the loop. What is emitted next, the terminal expression and the
// repeated test, lands in the loop after the body, so a continue, which breaks out of the body
// group, still reaches it.
MBOOL TreeToIrTranslator::closeLoopBody() {
    if (groupStack.empty() || groupStack.back()->groupId != static_cast<MUINT32>(currentBlockId)) return 0;
    groupStack.popBack();
    currentBlockId = static_cast<MINT32>(innermostGroupId(IrKindGroup));
    return 1;
}

MBOOL TreeToIrTranslator::closeLoop(TTreeLoopNode* pNode) {
    if (groupStack.empty() || groupStack.back()->groupId != static_cast<MUINT32>(currentLoopId) ||
        !loopMap.contains(static_cast<MUINT32>(currentLoopId)))
        return 0;
    XlateNode* pMarker = nullptr;
    const MINT32 n = countAboveMarker(&pMarker);
    if (pNode->getTest() != nullptr) {
        // Needs the condition pushed at the start and the test value pushed last. Results of the
        // body and the terminal may lie between them, hence first and last entry.
        if (n < 2) return 0;
        const IrOperand& condition = pMarker->next->operand;
        const IrOperand& value = operandStack.last()->operand;
        if (condition.shape != IrShapeScalar || condition.registerKind != IrRegTempBool || !IsBoolScalar(value))
            return 0;
        IrInstruction* pMov = newInstruction(IrOpMov, pNode);
        if (pMov == nullptr) return 0;
        pMov->dest = condition;
        pMov->src[0] = value;
        // Appended while the loop is still the top group, so the condition is refreshed on every
        // pass; after the pop below it would land behind the loop.
        if (!appendStatement(pMov)) return 0;
    }
    groupStack.popBack();
    currentLoopId = static_cast<MINT32>(innermostGroupId(IrKindLoop));
    if (n < 0 || pMarker->operand.index != XlateMarkerLoop) return 0;
    // Drops the marker and all that the loop left above it; a loop yields no value.
    return operandStack.pop(static_cast<MUINT32>(n) + 1);
}

MBOOL TreeToIrTranslator::visitLoop(MBOOL bPreVisit, TTreeLoopNode* pNode, TTreeTraverser* pTraverser) {
    TreeToIrTranslator* t = fromTraverser(pTraverser);
    if (!bPreVisit) return 1;
    traceNode(t->compilerView, pNode, t->depth);
    Fold(t, t->pushOperatorMarker(XlateMarkerLoop));
    // A test that comes first is walked twice, here for the entry and again after the terminal.
    // For i < 3 with ++i, the order is test, body, ++i, test.
    if (pNode->getTest() != nullptr && pNode->testsFirst()) t->walkChild(pNode->getTest(), pNode);
    Fold(t, t->openLoopGroups(pNode));
    t->walkChild(pNode->getBody(), pNode);
    Fold(t, t->closeLoopBody());
    if (pNode->getTerminal() != nullptr) t->walkChild(pNode->getTerminal(), pNode);
    if (pNode->getTest() != nullptr) t->walkChild(pNode->getTest(), pNode);
    Fold(t, t->closeLoop(pNode));
    return 0;
}

// ---- branches

namespace {

MUINT32 BreakKind(MUINT32 uiCode) {
    switch (uiCode) {
    case OpKill: return IrBreakKill;
    case OpReturn: return IrBreakFunction;
    // Leaves the body group only, not the loop group around it.
    case OpContinue: return IrBreakGroup;
    default: return 0;  // break: the innermost loop
    }
}

}  // namespace

MBOOL TreeToIrTranslator::closeBranchJump(TTreeBranchNode* pNode) {
    // These branches carry no operand, so anything above the marker is an error.
    if (countAboveMarker() != 0) return 0;
    IrInstruction* pBreak = newInstruction(IrOpBreak, pNode);
    if (pBreak == nullptr) return 0;
    // For a break instruction, the compare field holds the kind of break.
    pBreak->compare = static_cast<MUINT8>(BreakKind(pNode->getBranchOp()));
    if (!appendStatement(pBreak)) return 0;
    // A discard is also noted in writtenOutputs, as a flag beside the outputs.
    if (pNode->getBranchOp() == OpKill) writtenOutputs |= kXlateDiscardUsed;
    return popOperands(pNode->getBranchOp());
}

// Moves the value, if there is one, into the function's return operand and then breaks out of the
// function.
MBOOL TreeToIrTranslator::closeReturn(TTreeBranchNode* pNode) {
    IrOperand r;
    const TType* pType = nullptr;
    if (pNode->getExpression() == nullptr) {
        if (countAboveMarker() != 0) return 0;
    } else {
        XlateNode* e[1];
        if (!operandsAboveMarker(1, e) || e[0]->type == nullptr || e[0]->operand.shape == IrShapeNone ||
            e[0]->operand.shape == IrShapeArray)
            return 0;
        IrFunctionGroup** ppGroup = functionMap.find(static_cast<MUINT32>(currentFunctionId));
        if (ppGroup == nullptr) return 0;
        // The function id serves twice, as key of the function group and as key of the return
        // operand in its signature.
        const IrOperandEntry* pReturn = (*ppGroup)->signature.find(static_cast<MUINT32>(currentFunctionId));
        if (pReturn == nullptr || !pReturn->operand.present() || !(pReturn->flags & (1u << 3))) return 0;
        r = pReturn->operand;
        pType = e[0]->type;
        if (!recordAccess(static_cast<MUINT32>(currentFunctionId), r, 1)) return 0;
        IrInstruction* pMov = newInstruction(IrOpMov, pNode);
        if (pMov == nullptr) return 0;
        pMov->dest = r;
        pMov->src[0] = e[0]->operand;
        // A matrix is returned by one move per register. All of them must precede the break, or
        // the rest of the value would not be written.
        if (!emitInstruction(pMov, 1)) return 0;
    }
    IrInstruction* pBreak = newInstruction(IrOpBreak, pNode);
    if (pBreak == nullptr) return 0;
    pBreak->compare = IrBreakFunction;
    if (!appendStatement(pBreak) || !popOperands(OpReturn)) return 0;
    // A return without a value pushes an entry as well, with an untouched operand and a null type.
    return pushResult(r, pType);
}

// Unlike selections and loops, this lets the traverser walk the child: the marker is pushed before
// it, and the return value is found above the marker afterwards.
MBOOL TreeToIrTranslator::visitBranch(MBOOL bPreVisit, TTreeBranchNode* pNode, TTreeTraverser* pTraverser) {
    TreeToIrTranslator* t = fromTraverser(pTraverser);
    traceNode(t->compilerView, pNode, t->depth);
    const MUINT32 uiCode = pNode->getBranchOp();
    // A range test, which relies on the branch codes lying together from OpKill to OpContinue.
    if (uiCode < OpKill || uiCode > OpContinue) return 1;
    if (bPreVisit) {
        Fold(t, t->pushOperatorMarker(uiCode));
    } else {
        Fold(t, uiCode == OpReturn ? t->closeReturn(pNode) : t->closeBranchJump(pNode));
    }
    return 1;
}
