#include "Common/ICD/GLSLCompiler/Tolvan/TreeToIrTranslator.h"

#include <array>
#include <string.h>

#include "Common/ICD/GLSLCompiler/Tolvan/IrInstruction.h"
#include "Common/ICD/GLSLCompiler/Tolvan/IrWalkContext.h"

namespace {

typedef TreeToIrTranslator::AggregateHandler AggregateHandler;

// A construct this translator has no translation for fails the translation.
MBOOL Untranslated() { return 0; }
MBOOL UntranslatedAggregate(TreeToIrTranslator*, TIntermAggregate*, TTreeTraverser*) { return Untranslated(); }

// A sequence only holds its children: nothing to emit.
MBOOL AcceptNode(TreeToIrTranslator*, TIntermAggregate*, TTreeTraverser*) { return 1; }

MBOOL PushMarker(TreeToIrTranslator* pTranslator, TIntermAggregate* pNode, TTreeTraverser*) {
    return pTranslator->pushOperatorMarker(pNode->getOperator());
}

struct HandlerPair {
    AggregateHandler pre = nullptr;
    AggregateHandler post = nullptr;
};

constexpr MUINT32 kLastAggregateCode = OpConstructStructure;

struct AggregateRows {
    MUINT32 first;
    MUINT32 last;
    HandlerPair handlers;
};

// The aggregate codes with handlers; every other code up to 145 has none.
constexpr HandlerPair kMarkerThenUntranslated{PushMarker, UntranslatedAggregate};
constexpr AggregateRows kAggregateRows[] = {
    {OpSequence, OpSequence, {AcceptNode, AcceptNode}},
    {OpFunctionCall, OpFunctionCall, kMarkerThenUntranslated},
    {OpFunctionDefinition, OpFunctionDefinition, {UntranslatedAggregate, UntranslatedAggregate}},
    {OpFunctionParameters, OpFunctionParameters, kMarkerThenUntranslated},
    {OpSwizzlingIndices, OpSwizzlingIndices, kMarkerThenUntranslated},
    {OpComponentWiseMultiply, OpComponentWiseMultiply, kMarkerThenUntranslated},
    {OpMod, OpMod, kMarkerThenUntranslated},
    {OpEqual, OpComma, kMarkerThenUntranslated},
    {OpArcTangent, OpPow, kMarkerThenUntranslated},
    {OpMin, OpSmoothstep, kMarkerThenUntranslated},
    {OpFtransform, OpFtransform, kMarkerThenUntranslated},
    {OpDistance, OpCrossProduct, kMarkerThenUntranslated},
    {OpFaceForward, OpShadow2DRectProj, kMarkerThenUntranslated},
    {OpItof, OpReadPixel, {UntranslatedAggregate, UntranslatedAggregate}},
    {OpConstructInt, OpConstructStructure, kMarkerThenUntranslated},
};

constexpr std::array<HandlerPair, kLastAggregateCode + 1> BuildAggregateTable() {
    std::array<HandlerPair, kLastAggregateCode + 1> table{};
    for (const AggregateRows& rows : kAggregateRows) {
        for (MUINT32 code = rows.first; code <= rows.last; ++code) table[code] = rows.handlers;
    }
    return table;
}
constexpr std::array<HandlerPair, kLastAggregateCode + 1> kAggregateTable = BuildAggregateTable();

static_assert(kAggregateTable[OpSequence].pre == AcceptNode && kAggregateTable[OpEqual].pre == PushMarker);
static_assert(kAggregateTable[OpCompareGreaterThanOrEqual].pre == PushMarker && kAggregateTable[OpComma].pre == PushMarker);
static_assert(kAggregateTable[OpAdd].pre == nullptr && kAggregateTable[OpLength].pre == nullptr);
static_assert(kAggregateTable[OpNormalize].pre == nullptr && kAggregateTable[OpDPdx].pre == nullptr);
static_assert(kAggregateTable[OpTexture1D].pre == PushMarker && kAggregateTable[OpKill].pre == nullptr);

// Folds a handler's result into the success flag.
void Fold(TreeToIrTranslator* pTranslator, MBOOL bResult) { pTranslator->success &= bResult ? 1u : 0u; }

}  // namespace

TreeToIrTranslator::TreeToIrTranslator(BackEndCompiler* pCompilerView) : compilerView(pCompilerView) {
    onSymbol = visitSymbol;
    onConstant = visitConstant;
    onBinary = visitBinary;
    onUnary = visitUnary;
    onSelection = visitSelection;
    onAggregate = visitAggregate;
    onLoop = visitLoop;
    onBranch = visitBranch;
    depth = 0;
    visitBefore = 1;
    visitAfter = 1;
    reverseOrder = 0;
    spareWord = 0;
}

TreeToIrTranslator::~TreeToIrTranslator() {
    constantTable.clear();
    constantIndex.clear();
    samplerMap.clear();
    inputMap.clear();
    outputMap.clear();
    uniformMap.clear();
    blockMap.clear();
    functionMap.clear();
    loopMap.clear();
    selectionMap.clear();
    attributeList.clear();
    varyingList.clear();
    groupStack.clear();
    variableNameMap.clear();
    topLevelStatements.clear();
}

// ---- the walk

void TreeToIrTranslator::traceNode(BackEndCompiler*, TTreeNode*, MINT32) {}

MBOOL TreeToIrTranslator::pushOperatorMarker(MUINT32 uiCode) {
    if (!XlateNode::create(operandStack)) return 0;
    operandStack.last()->operand = MakeLabelOperand(uiCode, IrShapeLabel);
    return 1;
}

TreeToIrTranslator::AggregateHandler TreeToIrTranslator::aggregateHandler(MUINT32 uiCode, bool bPreVisit) {
    if (uiCode > kLastAggregateCode) return nullptr;
    return bPreVisit ? kAggregateTable[uiCode].pre : kAggregateTable[uiCode].post;
}

MBOOL TreeToIrTranslator::visitAggregate(MBOOL bPreVisit, TIntermAggregate* pNode, TTreeTraverser* pTraverser) {
    TreeToIrTranslator* pTranslator = fromTraverser(pTraverser);
    const MUINT32 uiCode = pNode->getOperator();
    if (uiCode == EOpNull) return 1;
    traceNode(pTranslator->compilerView, pNode, pTranslator->depth);
    if (AggregateHandler pHandler = aggregateHandler(uiCode, bPreVisit != 0)) {
        Fold(pTranslator, pHandler(pTranslator, pNode, pTraverser));
    }
    return 1;
}

void TreeToIrTranslator::visitSymbol(TTreeSymbolNode* pNode, TTreeTraverser* pTraverser) {
    TreeToIrTranslator* pTranslator = fromTraverser(pTraverser);
    traceNode(pTranslator->compilerView, pNode, pTranslator->depth);
    Fold(pTranslator, Untranslated());
}

void TreeToIrTranslator::visitConstant(TTreeConstantNode* pNode, TTreeTraverser* pTraverser) {
    TreeToIrTranslator* pTranslator = fromTraverser(pTraverser);
    traceNode(pTranslator->compilerView, pNode, pTranslator->depth);
    Fold(pTranslator, Untranslated());
}

namespace {

// The frame of the operator callbacks whose handlers are not there: the
// node is traced and fails the translation once (in its pre-visit); the
// walk goes on.
MBOOL UntranslatedOperator(MBOOL bPreVisit, TTreeNode* pNode, TTreeTraverser* pTraverser) {
    TreeToIrTranslator* pTranslator = TreeToIrTranslator::fromTraverser(pTraverser);
    TreeToIrTranslator::traceNode(pTranslator->compilerView, pNode, pTranslator->depth);
    if (bPreVisit) Fold(pTranslator, Untranslated());
    return 1;
}

}  // namespace

MBOOL TreeToIrTranslator::visitBinary(MBOOL bPreVisit, TTreeBinaryNode* pNode, TTreeTraverser* pTraverser) {
    return UntranslatedOperator(bPreVisit, pNode, pTraverser);
}

MBOOL TreeToIrTranslator::visitUnary(MBOOL bPreVisit, TTreeUnaryNode* pNode, TTreeTraverser* pTraverser) {
    return UntranslatedOperator(bPreVisit, pNode, pTraverser);
}

MBOOL TreeToIrTranslator::visitSelection(MBOOL bPreVisit, TTreeSelectionNode* pNode, TTreeTraverser* pTraverser) {
    return UntranslatedOperator(bPreVisit, pNode, pTraverser);
}

MBOOL TreeToIrTranslator::visitLoop(MBOOL bPreVisit, TTreeLoopNode* pNode, TTreeTraverser* pTraverser) {
    return UntranslatedOperator(bPreVisit, pNode, pTraverser);
}

MBOOL TreeToIrTranslator::visitBranch(MBOOL bPreVisit, TTreeBranchNode* pNode, TTreeTraverser* pTraverser) {
    return UntranslatedOperator(bPreVisit, pNode, pTraverser);
}

// ---- the compile's steps around the walk

void TreeToIrTranslator::readInlinePragma(const TPragmaTable* pPragmas) {
    if (pPragmas == nullptr) return;
    const auto it = pPragmas->find(TString("tolvan_translate_do_not_inline_functions"));
    if (it == pPragmas->end()) return;
    options = static_cast<MUINT8>(it->second == "true" ? (options | XlateOptionDoNotInline)
                                                       : (options & ~XlateOptionDoNotInline));
}

bool TreeToIrTranslator::openRootBlock() {
    if (nextGroupId != 0) return false;
    IrGroup* pRoot = IrGroup::create();
    if (pRoot == nullptr) return false;
    pRoot->groupId = ++nextGroupId;
    currentBlockId = static_cast<MINT32>(pRoot->groupId);
    bool bInserted = false;
    if (blockMap.findOrInsert(pRoot->groupId, pRoot, &bInserted) == nullptr || !bInserted) return false;
    return groupStack.pushBack(pRoot) && appendTopLevel(pRoot);
}

bool TreeToIrTranslator::closeRootBlock() {
    if (groupStack.empty() || groupStack.back()->groupId != static_cast<MUINT32>(currentBlockId)) return false;
    groupStack.popBack();
    currentBlockId = static_cast<MINT32>(innermostGroupId(IrKindGroup));
    return groupStack.empty();
}

bool TreeToIrTranslator::expandSamplerCalls(TInfoSink* pSink) {
    for (MUINT32 i = 0; i < functionMap.size(); ++i) {
        IrFunctionGroup* pGroup = functionMap.at(i).value;
        if (pGroup->flags & IrFunctionDeclaredOnly) continue;
        IrWalkContext ctx(pSink);
        ctx.program = this;
        ctx.mode = IrWalkInlineCalls;
        if (!pGroup->visit(ctx)) return false;
    }
    return true;
}

bool TreeToIrTranslator::propagateAllCallAccesses(bool* pbHasMain) {
    for (MUINT32 i = 0; i < functionMap.size(); ++i) {
        IrFunctionGroup* pGroup = functionMap.at(i).value;
        if (pGroup->flags & IrFunctionMain) *pbHasMain = true;
        if (!(pGroup->flags & IrFunctionDeclaredOnly) && !propagateCallAccesses(pGroup, kXlateCallDepth)) return false;
    }
    return true;
}

// ---- the newest top-level statements and the open groups

MUINT32 TreeToIrTranslator::lastGroupIdOfKind(MUINT32 uiKind) const {
    const IrGroup* pGroup = AsGroup(lastStatementOfKind(uiKind));
    return pGroup != nullptr ? pGroup->groupId : 0;
}

IrStatement* TreeToIrTranslator::lastStatementOfKind(MUINT32 uiKind) const {
    for (MUINT32 i = topLevelStatements.size(); i-- > 0;) {
        if (topLevelStatements[i]->getKind() == uiKind) return topLevelStatements[i];
    }
    return nullptr;
}

MUINT32 TreeToIrTranslator::innermostGroupId(MUINT32 uiKind) const {
    for (MUINT32 i = groupStack.size(); i-- > 0;) {
        if (groupStack[i]->getKind() == uiKind) return groupStack[i]->groupId;
    }
    return 0;
}

// ---- function access tables

namespace {

// Register kinds a function can write, whose accesses are recorded.
bool WritableKind(MUINT32 uiKind) {
    switch (uiKind) {
    case IrRegTemp:
    case IrRegAddress:
    case IrRegOutput:
    case IrRegLabel:
    case IrRegPredicate:
    case IrRegTempBool:
    case IrRegTempInt:
        return true;
    default:
        return false;
    }
}

}  // namespace

MBOOL TreeToIrTranslator::recordAccess(MUINT32 uiFunctionId, const IrOperand& operand, MUINT32 uiWritten) {
    if (uiFunctionId == 0 || !operand.variableFlag || !WritableKind(operand.registerKind)) return 1;
    IrFunctionGroup* const* ppGroup = functionMap.find(uiFunctionId);
    if (ppGroup == nullptr) return 0;
    bool bInserted = false;
    IrOperandEntry* pEntry = (*ppGroup)->getSideEffects().findOrInsert(operand.registerNumber,
                                                                       IrOperandEntry{operand, 0}, &bInserted);
    if (pEntry == nullptr) return 0;
    if (uiWritten) pEntry->flags |= IrSideEffectWritten;
    return 1;
}

MBOOL TreeToIrTranslator::mergeAccessTable(IrFunctionGroup* pGroup, const IrOperandTable& calleeTable) {
    if (pGroup == nullptr) return 0;
    for (const auto& e : calleeTable) {
        // The callee's own interface stays local, and key 0 is the callee's
        // own final mark, not a register.
        if (e.value.operand.parameterFlag || e.key == 0) continue;
        // A register already present takes the written bit only.
        IrOperandEntry* pEntry =
            pGroup->getSideEffects().findOrInsert(e.key, IrOperandEntry{e.value.operand, 0});
        if (pEntry == nullptr) return 0;
        pEntry->flags |= e.value.flags & IrSideEffectWritten;
    }
    return 1;
}

MBOOL TreeToIrTranslator::mergeCalleeAccesses(MUINT32 uiFunctionId, const IrOperandTable& calleeTable) {
    if (uiFunctionId == 0) return 1;
    IrFunctionGroup* const* ppGroup = functionMap.find(uiFunctionId);
    return ppGroup != nullptr ? mergeAccessTable(*ppGroup, calleeTable) : 0;
}

MBOOL TreeToIrTranslator::propagateCallAccesses(IrFunctionGroup* pGroup, MUINT32 uiDepth) {
    if (pGroup == nullptr) return 0;
    IrOperandTable& table = pGroup->getSideEffects();
    if (table.contains(0)) return 1;  // visited before
    IrOperandEntry* pVisited = table.findOrInsert(0, IrOperandEntry{});
    if (pVisited == nullptr) return 0;
    if ((pGroup->flags & IrFunctionDeclaredOnly) || uiDepth == 0) {
        pVisited->flags |= IrSideEffectExpand;
        return 1;
    }
    // The callees first (the table grows while they are merged in).
    IrPoolVector<IrFunctionGroup*> callees;
    for (const auto& e : table) {
        if (e.value.operand.registerKind != IrRegLabel) continue;
        IrFunctionGroup* const* ppCallee = functionMap.find(e.key);
        if (ppCallee == nullptr || !callees.pushBack(*ppCallee)) return 0;
    }
    for (IrFunctionGroup* pCallee : callees) {
        if (!propagateCallAccesses(pCallee, uiDepth - 1)) return 0;
        if (!mergeCalleeAccesses(pGroup->groupId, pCallee->getSideEffects())) return 0;
    }
    return 1;
}
