/*
 * Dispatches the nodes of a shader's intermediate tree to their handlers and runs the steps before
 * and after that walk. Tables built at compile time map an operator code to a pre-visit and a
 * post-visit handler; the visit callbacks look the code up, run what they find and fold the result
 * into the success flag, which stays 0 after a first failure while the walk goes on. Markers and
 * results share the operand stack, so a handler pair must leave it balanced for the enclosing
 * operator. The root block has to be opened before groups are created and closed once they are
 * closed again. The function access tables are filled through recordAccess and then closed over
 * the call graph, with key 0 kept as the visited mark.
 */
#include "Common/ICD/GLSLCompiler/Tolvan/TreeToIrTranslator.h"

#include <array>
#include <string.h>

#include "Common/ICD/GLSLCompiler/Tolvan/IrInstruction.h"
#include "Common/ICD/GLSLCompiler/Tolvan/IrWalkContext.h"

namespace {

typedef TreeToIrTranslator::NodeHandler NodeHandler;
// The member is a template argument of Call, so an entry is a plain function pointer known at
// compile time. That is what lets the tables be constexpr and the assertions below compare their
// entries.
typedef MBOOL (TreeToIrTranslator::*MemberHandler)(TTreeOperatorNode*);

// A table entry calling a member handler.
template <MemberHandler F>
MBOOL Call(TreeToIrTranslator* t, TTreeOperatorNode* n) {
    return (t->*F)(n);
}

// A sequence only holds its children: nothing to emit.
MBOOL AcceptNode(TreeToIrTranslator*, TTreeOperatorNode*) { return 1; }

// The marker carries the operator's code and lies below the operands that the children push. The
// post-visit handler counts and pops down to it, and the code tells it that the marker is its own.
MBOOL PushMarker(TreeToIrTranslator* t, TTreeOperatorNode* pNode) {
    return t->pushOperatorMarker(pNode->getOperator());
}

// A null member means that the visit has no handler: nothing is emitted, the success flag is left
// alone and the walk goes on into the children.
struct HandlerPair {
    NodeHandler pre = nullptr;
    NodeHandler post = nullptr;
};

// Both ends are included, so a row covers a run of neighbours in the operator enumeration. A code
// inserted inside such a run takes over the row's handlers without any change here.
struct HandlerRows {
    MUINT32 first;
    MUINT32 last;
    HandlerPair handlers;
};

// The usual pair for an operator: a marker before the children, the member once their results lie
// above it.
template <MemberHandler F>
constexpr HandlerPair Marked() {
    return {PushMarker, &Call<F>};
}
// The same member runs before and after the children. The rows below use this for operators that
// are rejected, which therefore need no marker.
template <MemberHandler F>
constexpr HandlerPair Both() {
    return {&Call<F>, &Call<F>};
}

typedef TreeToIrTranslator X;

// One table per node class, indexed by operator code; rows of codes.
template <size_t N, size_t R>
constexpr std::array<HandlerPair, N> BuildTable(const HandlerRows (&rows)[R]) {
    // Value initialisation leaves codes that no row covers with two null handlers.
    std::array<HandlerPair, N> table{};
    for (const HandlerRows& row : rows) {
        // Where rows overlap, the later one wins. A row reaching past N would index outside the
        // array during constant evaluation, which stops the build.
        for (MUINT32 code = row.first; code <= row.last; ++code) table[code] = row.handlers;
    }
    return table;
}

// A code can occur in more than one node class with a different meaning. As an aggregate, OpMod is
// a built-in call with two arguments, while the same code on a binary node is rejected;
// OpArcTangent takes two arguments here and one in the unary table.
constexpr HandlerRows kAggregateRows[] = {
    {OpSequence, OpSequence, {AcceptNode, AcceptNode}},
    {OpFunctionCall, OpFunctionCall, Marked<&X::endFunctionCall>()},
    {OpFunctionDefinition,
     OpFunctionDefinition,
     {&Call<&X::beginFunctionDefinition>, &Call<&X::endFunctionDefinition>}},
    {OpFunctionParameters, OpFunctionParameters, Marked<&X::endFunctionParameters>()},
    {OpSwizzlingIndices, OpSwizzlingIndices, Marked<&X::closeSwizzleIndices>()},
    {OpComponentWiseMultiply, OpComponentWiseMultiply, Marked<&X::translateMatrixCompMult>()},
    {OpMod, OpMod, Marked<&X::translateTwoArgumentBuiltin>()},
    {OpEqual, OpNotEqual, Marked<&X::translateVectorEquality>()},
    {OpCompareLessThan, OpCompareGreaterThanOrEqual, Marked<&X::translateVectorCompare>()},
    {OpComma, OpComma, Marked<&X::closeComma>()},
    {OpArcTangent, OpPow, Marked<&X::translateTwoArgumentBuiltin>()},
    {OpMin, OpMax, Marked<&X::translateTwoArgumentBuiltin>()},
    {OpClamp, OpMix, Marked<&X::translateThreeArgumentBuiltin>()},
    {OpStep, OpStep, Marked<&X::translateTwoArgumentBuiltin>()},
    {OpSmoothstep, OpSmoothstep, Marked<&X::translateThreeArgumentBuiltin>()},
    {OpFtransform, OpFtransform, Marked<&X::translateFtransform>()},
    {OpDistance, OpDotProduct, Marked<&X::translateDotOrDistance>()},
    {OpCrossProduct, OpCrossProduct, Marked<&X::translateCross>()},
    {OpFaceForward, OpFaceForward, Marked<&X::translateThreeArgumentBuiltin>()},
    {OpReflect, OpReflect, Marked<&X::translateTwoArgumentBuiltin>()},
    {OpRefract, OpRefract, Marked<&X::translateRefract>()},
    {OpTexture1D, OpShadow2DRectProj, Marked<&X::translateTextureLookup>()},
    {OpItof, OpReadPixel, Both<&X::rejectVendorOperator>()},
    {OpConstructInt, OpConstructFloat, Marked<&X::closeScalarConstructor>()},
    {OpConstructVec2, OpConstructIVec4, Marked<&X::closeVectorConstructor>()},
    {OpConstructMat2, OpConstructMat4, Marked<&X::closeMatrixConstructor>()},
    {OpConstructStructure, OpConstructStructure, Marked<&X::closeStructConstructor>()},
};

// Compound assignments have an opening handler of their own in place of the plain marker. Equality
// has separate codes here: OpCompareEqual and OpCompareNotEqual are handled, whereas OpEqual has
// no row.
constexpr HandlerRows kBinaryRows[] = {
    {OpAdd, OpSubtract, Marked<&X::closeAddSub>()},
    {OpComponentWiseMultiply, OpComponentWiseMultiply, Marked<&X::closeMultiply>()},
    {OpDivide, OpDivide, Marked<&X::closeDivide>()},
    {OpMod, OpExclusiveOr, Both<&X::rejectOperator>()},
    {OpCompareEqual, OpCompareNotEqual, Marked<&X::closeCompare>()},
    {OpCompareLessThan, OpCompareGreaterThanOrEqual, Marked<&X::closeCompare>()},
    {OpVectorScale, OpVectorScale, Marked<&X::closeMultiply>()},
    {OpVectorTimesMatrix, OpVectorTimesMatrix, Marked<&X::closeVectorTimesMatrix>()},
    {OpMatrixTimesVector, OpMatrixTimesVector, Marked<&X::closeMatrixTimesVector>()},
    {OpMatrixScale, OpMatrixScale, Marked<&X::closeMatrixScale>()},
    {OpLogicalOr, OpLogicalAnd, Marked<&X::closeLogical>()},
    {OpDirectIndex, OpDirectIndex, Marked<&X::closeIndexDirect>()},
    {OpIndirectIndex, OpIndirectIndex, Marked<&X::closeIndexIndirect>()},
    {OpDirectIndexForStructure, OpDirectIndexForStructure, Marked<&X::closeIndexStruct>()},
    {OpVectorSwizzle, OpVectorSwizzle, Marked<&X::closeVectorSwizzle>()},
    {OpMatrixMultiply, OpMatrixMultiply, Marked<&X::closeMatrixMultiply>()},
    {OpAssign, OpAssign, Marked<&X::closeAssign>()},
    {OpAddAssign, OpDivideAssign, {&Call<&X::openCompoundAssignment>, &Call<&X::closeCompoundAssignment>}},
    {OpModAssign, OpRightShiftAssign, Both<&X::rejectOperator>()},
};

// Conversions are split between two handlers: those to bool and from float to int go to
// closeConversion, those from bool or int to float and from bool to int go to closeRefiling.
constexpr HandlerRows kUnaryRows[] = {
    {OpNegateValue, OpNegateValue, Marked<&X::closeNegate>()},
    {OpNegateConditional, OpNegateConditional, Marked<&X::closeLogicalNot>()},
    {OpVectorNegateConditional, OpVectorNegateConditional, Marked<&X::closeVectorNot>()},
    {OpBitwiseNot, OpBitwiseNot, Both<&X::rejectOperator>()},
    {OpPostIncrement, OpPostDecrement, Marked<&X::closePostIncrement>()},
    {OpPreIncrement, OpPreDecrement, Marked<&X::closePreIncrement>()},
    {OpConvertIntToBool, OpConvertFloatToBool, Marked<&X::closeConversion>()},
    {OpConvertBoolToFloat, OpConvertIntToFloat, Marked<&X::closeRefiling>()},
    {OpConvertFloatToInt, OpConvertFloatToInt, Marked<&X::closeConversion>()},
    {OpConvertBoolToInt, OpConvertBoolToInt, Marked<&X::closeRefiling>()},
    {OpRadians, OpArcTangent, Marked<&X::closeUnaryBuiltin>()},
    {OpExp, OpFraction, Marked<&X::closeUnaryBuiltin>()},
    {OpLength, OpLength, Marked<&X::closeLength>()},
    {OpNormalize, OpNormalize, Marked<&X::closeUnaryBuiltin>()},
    {OpDPdx, OpFwidth, Marked<&X::closeUnaryBuiltin>()},
    {OpAny, OpAll, Marked<&X::closeAnyAll>()},
};

// The aggregate and unary tables end at their last handled code, so their lengths differ from the
// binary one; Lookup's bounds test covers the codes beyond.
constexpr MUINT32 kLastAggregateCode = OpConstructStructure;
constexpr std::array<HandlerPair, kLastAggregateCode + 1> kAggregateTable =
    BuildTable<kLastAggregateCode + 1>(kAggregateRows);
constexpr std::array<HandlerPair, OpCodeCount> kBinaryTable = BuildTable<OpCodeCount>(kBinaryRows);
constexpr std::array<HandlerPair, OpAll + 1> kUnaryTable = BuildTable<OpAll + 1>(kUnaryRows);

// These assertions pin the enumeration order that the row ranges depend on. They check that codes
// at the edge of a range are covered and that neighbours between two ranges are not, for instance
// that OpAdd has no aggregate handler.
static_assert(kAggregateTable[OpSequence].pre == AcceptNode && kAggregateTable[OpEqual].pre == PushMarker);
static_assert(kAggregateTable[OpCompareGreaterThanOrEqual].pre == PushMarker &&
              kAggregateTable[OpComma].pre == PushMarker);
static_assert(kAggregateTable[OpAdd].pre == nullptr && kAggregateTable[OpLength].pre == nullptr);
static_assert(kAggregateTable[OpNormalize].pre == nullptr && kAggregateTable[OpDPdx].pre == nullptr);
static_assert(kAggregateTable[OpTexture1D].pre == PushMarker && kAggregateTable[OpKill].pre == nullptr);
static_assert(kAggregateTable[OpFtransform].post == &Call<&X::translateFtransform>);
static_assert(kBinaryTable[OpEqual].pre == nullptr && kBinaryTable[OpComma].pre == nullptr);
static_assert(kBinaryTable[OpRightShift].pre == &Call<&X::rejectOperator>);
static_assert(kBinaryTable[OpDivideAssign].post == &Call<&X::closeCompoundAssignment>);
static_assert(kUnaryTable[OpPow].pre == nullptr && kUnaryTable[OpFtransform].pre == nullptr);
static_assert(kUnaryTable[OpArcTangent].post == &Call<&X::closeUnaryBuiltin>);

// Folds a handler's result into the success flag.
void Fold(TreeToIrTranslator* pTranslator, MBOOL bResult) { pTranslator->success &= bResult ? 1u : 0u; }

template <size_t N>
NodeHandler Lookup(const std::array<HandlerPair, N>& table, MUINT32 uiCode, bool bPreVisit) {
    // A code past the table's end is treated like one without a row.
    if (uiCode >= N) return nullptr;
    return bPreVisit ? table[uiCode].pre : table[uiCode].post;
}

}  // namespace

// The callbacks are static functions that receive the traversal record and cast it back with
// fromTraverser, so they may be used only with a record that is a TreeToIrTranslator.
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
    // Both visits are needed: markers are pushed before the children and consumed after them. The
    // forward order puts the left operand below the right one on the stack.
    visitBefore = 1;
    visitAfter = 1;
    reverseOrder = 0;
    spareWord = 0;
}

TreeToIrTranslator::~TreeToIrTranslator() {
    constantTable.clear();
    constantIndex.clear();
    samplerMap.clear();
    fieldSamplers.clear();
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

// Returns 0 when no stack entry can be created. Otherwise the new entry is the last one, and its
// label operand holds the operator code in place of a register.
MBOOL TreeToIrTranslator::pushOperatorMarker(MUINT32 uiCode) {
    if (!XlateNode::create(operandStack)) return 0;
    operandStack.last()->operand = MakeLabelOperand(uiCode, IrShapeLabel);
    return 1;
}

TreeToIrTranslator::NodeHandler TreeToIrTranslator::aggregateHandler(MUINT32 uiCode, bool bPreVisit) {
    return Lookup(kAggregateTable, uiCode, bPreVisit);
}

TreeToIrTranslator::NodeHandler TreeToIrTranslator::binaryHandler(MUINT32 uiCode, bool bPreVisit) {
    // Codes below OpAdd are turned away before the table is read. As with a code that has no row,
    // the node is then passed without a handler.
    return uiCode < OpAdd ? nullptr : Lookup(kBinaryTable, uiCode, bPreVisit);
}

TreeToIrTranslator::NodeHandler TreeToIrTranslator::unaryHandler(MUINT32 uiCode, bool bPreVisit) {
    return uiCode < OpNegateValue ? nullptr : Lookup(kUnaryTable, uiCode, bPreVisit);
}

MBOOL TreeToIrTranslator::visitAggregate(MBOOL bPreVisit, TIntermAggregate* pNode, TTreeTraverser* pTraverser) {
    TreeToIrTranslator* pTranslator = fromTraverser(pTraverser);
    const MUINT32 uiCode = pNode->getOperator();
    // A node without an operator is only a holder: its children are still walked, but no handler
    // runs.
    if (uiCode == EOpNull) return 1;
    traceNode(pTranslator->compilerView, pNode, pTranslator->depth);
    if (uiCode == OpSequence && bPreVisit) {
        pTranslator->walkStatements(pNode);
        // walkStatements has already visited the children. Returning 0 keeps the traverser from
        // descending again, which would translate the statements twice.
        return 0;
    }
    // A failing handler clears the success flag but does not end the walk, so later handlers must
    // cope with the stack it left behind.
    if (NodeHandler pHandler = aggregateHandler(uiCode, bPreVisit != 0))
        Fold(pTranslator, pHandler(pTranslator, pNode));
    return 1;
}

void TreeToIrTranslator::walkStatements(TIntermAggregate* pSequence) {
    // The children in order, as the walk itself would visit them (by index:
    // a handler may append to the sequence). What a statement leaves on the
    // operand stack, the value of an expression statement, is read by no
    // one: it goes once the statement is done, so the stack stays as deep as
    // the statements nest and its entries are used again while they are hot.
    // A long straight line would otherwise keep an entry for every statement
    // to the end of the walk. Once a handler has failed, the stack stays as
    // the handlers left it, for the rest of the walk to meet. The sequence's
    // post-visit has nothing to do.
    ++depth;
    // The reference is to the container itself, not to an element, so it stays usable when a
    // handler appends and the container moves its storage.
    const TNodeSequence& children = pSequence->getChildren();
    for (size_t i = 0; i < children.size(); ++i) {
        // The depth before the statement. With 3 entries here and 5 afterwards, the 2 on top
        // belong to the statement and are popped, while the 3 of the enclosing constructs stay.
        const MUINT32 uiBefore = operandStack.size();
        // A for loop comes after its initialisation in the sequence that
        // holds both; one of a known number of passes is copied out.
        TTreeLoopNode* pLoop = children[i]->asLoop();
        XlateUnrollPlan plan;
        // The statement before the loop was translated in the previous pass, so its instructions
        // are already out and it is read here just to learn the counter's start. A loop standing
        // first in the sequence has no such statement and takes the ordinary path, as does one for
        // which planUnroll returns false.
        if (pLoop != nullptr && i > 0 && planUnroll(children[i - 1], pLoop, &plan))
            success &= translateUnrolledLoop(pLoop, plan) ? 1u : 0u;
        else
            children[i]->traverse(this);
        const MUINT32 uiAfter = operandStack.size();
        // The comparison also protects the unsigned subtraction, which would wrap to a huge count
        // if the statement had left the stack lower than it found it.
        if (success == 1 && uiAfter > uiBefore) operandStack.pop(uiAfter - uiBefore);
    }
    --depth;
}

MBOOL TreeToIrTranslator::visitBinary(MBOOL bPreVisit, TTreeBinaryNode* pNode, TTreeTraverser* pTraverser) {
    TreeToIrTranslator* pTranslator = fromTraverser(pTraverser);
    traceNode(pTranslator->compilerView, pNode, pTranslator->depth);
    const MUINT32 uiCode = pNode->getOperator();
    // The table's path evaluates both operands before closeLogical combines them. That is fine for
    // a pure right side, but in "i < n && x++ > 0" the increment must not happen once i reaches n.
    // The test is made in the pre-visit, before a marker is pushed or an operand translated.
    if (bPreVisit && (uiCode == OpLogicalAnd || uiCode == OpLogicalOr) && hasSideEffects(pNode->getRightOperand())) {
        // The right side runs only when the left does not decide the result.
        Fold(pTranslator, pTranslator->translateGuardedLogical(pNode));
        // The guarded translation has dealt with both operands, so the traverser must not walk
        // them again, and closeLogical must not follow, as no marker was pushed for it.
        return 0;
    }
    if (NodeHandler pHandler = binaryHandler(uiCode, bPreVisit != 0)) Fold(pTranslator, pHandler(pTranslator, pNode));
    return 1;
}

MBOOL TreeToIrTranslator::visitUnary(MBOOL bPreVisit, TTreeUnaryNode* pNode, TTreeTraverser* pTraverser) {
    TreeToIrTranslator* pTranslator = fromTraverser(pTraverser);
    traceNode(pTranslator->compilerView, pNode, pTranslator->depth);
    if (NodeHandler pHandler = unaryHandler(pNode->getOperator(), bPreVisit != 0))
        Fold(pTranslator, pHandler(pTranslator, pNode));
    return 1;
}

// ---- the compile's steps around the walk

void TreeToIrTranslator::readInlinePragma(const TPragmaTable* pPragmas) {
    if (pPragmas == nullptr) return;
    const auto it = pPragmas->find(TString("tolvan_translate_do_not_inline_functions"));
    if (it == pPragmas->end()) return;
    // Only the one bit changes. The comparison is exact, so any text other than "true" clears it:
    // options 1 with "false" becomes 0, and 0 with "true" becomes 1.
    options = static_cast<MUINT8>(it->second == "true" ? (options | XlateOptionDoNotInline)
                                                       : (options & ~XlateOptionDoNotInline));
}

bool TreeToIrTranslator::openRootBlock() {
    // The root must be the first group of the translator. The counter is advanced before the steps
    // that can still fail, so a second call is refused even after a failed one.
    if (nextGroupId != 0) return false;
    IrGroup* pRoot = IrGroup::create();
    if (pRoot == nullptr) return false;
    // Ids start at 1, which leaves 0 free to mean "no group" in the lookups below.
    pRoot->groupId = ++nextGroupId;
    currentBlockId = static_cast<MINT32>(pRoot->groupId);
    bool bInserted = false;
    // The root must be a new entry in the map; an id already present counts as a failure.
    if (blockMap.findOrInsert(pRoot->groupId, pRoot, &bInserted) == nullptr || !bInserted) return false;
    return groupStack.pushBack(pRoot) && appendTopLevel(pRoot);
}

bool TreeToIrTranslator::closeRootBlock() {
    // A group that a handler opened and did not close is still on top here, and the differing id
    // makes the step fail before anything is popped.
    if (groupStack.empty() || groupStack.back()->groupId != static_cast<MUINT32>(currentBlockId)) return false;
    groupStack.popBack();
    // With the stack empty this finds no group and sets the current block id to 0.
    currentBlockId = static_cast<MINT32>(innermostGroupId(IrKindGroup));
    return groupStack.empty();
}

bool TreeToIrTranslator::expandSamplerCalls(TInfoSink* pSink) {
    for (MUINT32 i = 0; i < functionMap.size(); ++i) {
        IrFunctionGroup* pGroup = functionMap.at(i).value;
        // A function that was only declared has no body to expand.
        if (pGroup->flags & IrFunctionDeclaredOnly) continue;
        // Each function gets a fresh context, so no state of one walk reaches the next. The first
        // failure ends the loop and leaves the remaining functions unexpanded.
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
        // The flag is set and never cleared here, so the caller must start it at false. It is
        // noted before propagation and may therefore be true even when the result is false.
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
    // Counts down safely with an unsigned index: a size of 3 visits 2, 1, 0, and a size of 0
    // visits nothing.
    for (MUINT32 i = topLevelStatements.size(); i-- > 0;) {
        if (topLevelStatements[i]->getKind() == uiKind) return topLevelStatements[i];
    }
    return nullptr;
}

MUINT32 TreeToIrTranslator::innermostGroupId(MUINT32 uiKind) const {
    // The outermost group is stored first, so the search starts at the back to meet the innermost
    // one of the kind.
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
    // A label entry stands for a called function. propagateCallAccesses finds the callees through
    // these entries, so dropping this kind would cut the call graph.
    case IrRegLabel:
    case IrRegPredicate:
    case IrRegTempBool:
    case IrRegTempInt: return true;
    default: return false;
    }
}

}  // namespace

MBOOL TreeToIrTranslator::recordAccess(MUINT32 uiFunctionId, const IrOperand& operand, MUINT32 uiWritten) {
    // Nothing to record is a success: no function is open, the operand is no variable, or its
    // register kind is one that is not tracked.
    if (uiFunctionId == 0 || !operand.variableFlag || !WritableKind(operand.registerKind)) return 1;
    IrFunctionGroup* const* ppGroup = functionMap.find(uiFunctionId);
    if (ppGroup == nullptr) return 0;
    bool bInserted = false;
    // The register number is the key, so repeated accesses share one entry that keeps the first
    // operand seen. A new entry starts with flags 0, meaning read so far.
    IrOperandEntry* pEntry =
        (*ppGroup)->getSideEffects().findOrInsert(operand.registerNumber, IrOperandEntry{operand, 0}, &bInserted);
    if (pEntry == nullptr) return 0;
    // The written bit is only ever added. Reading a register, writing it and reading it again
    // leaves one entry marked as written.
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
        IrOperandEntry* pEntry = pGroup->getSideEffects().findOrInsert(e.key, IrOperandEntry{e.value.operand, 0});
        if (pEntry == nullptr) return 0;
        // Other flags of the callee's entry, such as the expand mark, are not carried over. When a
        // function calls itself, both tables are the same one, but the keys merged are already
        // present, so nothing is inserted while the loop iterates.
        pEntry->flags |= e.value.flags & IrSideEffectWritten;
    }
    return 1;
}

MBOOL TreeToIrTranslator::mergeCalleeAccesses(MUINT32 uiFunctionId, const IrOperandTable& calleeTable) {
    // Id 0 means that there is no enclosing function, hence nothing to update. An id that is not
    // in the map is a failure.
    if (uiFunctionId == 0) return 1;
    IrFunctionGroup* const* ppGroup = functionMap.find(uiFunctionId);
    return ppGroup != nullptr ? mergeAccessTable(*ppGroup, calleeTable) : 0;
}

MBOOL TreeToIrTranslator::propagateCallAccesses(IrFunctionGroup* pGroup, MUINT32 uiDepth) {
    if (pGroup == nullptr) return 0;
    IrOperandTable& table = pGroup->getSideEffects();
    // The mark is set before the callees are followed, so recursion in the shader, direct or
    // through other functions, ends here instead of looping. It also lets the caller's loop over
    // the functions skip those already reached through a call.
    if (table.contains(0)) return 1;  // visited before
    IrOperandEntry* pVisited = table.findOrInsert(0, IrOperandEntry{});
    if (pVisited == nullptr) return 0;
    // The entry function starts at kXlateCallDepth, 32, and a call takes one off, so the 32nd call
    // down a chain arrives with 0. That function, like one without a body, gets the expand mark
    // and its callees are not followed.
    if ((pGroup->flags & IrFunctionDeclaredOnly) || uiDepth == 0) {
        pVisited->flags |= IrSideEffectExpand;
        return 1;
    }
    // The callees first (the table grows while they are merged in).
    IrPoolVector<IrFunctionGroup*> callees;
    for (const auto& e : table) {
        // For a label operand the register number, and so the key, is the id of the called
        // function.
        if (e.value.operand.registerKind != IrRegLabel) continue;
        IrFunctionGroup* const* ppCallee = functionMap.find(e.key);
        if (ppCallee == nullptr || !callees.pushBack(*ppCallee)) return 0;
    }
    for (IrFunctionGroup* pCallee : callees) {
        // Propagating into the callee first makes its table complete with what it calls itself
        // before it is merged. If main calls f, f calls g and g writes register 7, the entry
        // reaches f first and then main, marked as written in both.
        if (!propagateCallAccesses(pCallee, uiDepth - 1)) return 0;
        if (!mergeCalleeAccesses(pGroup->groupId, pCallee->getSideEffects())) return 0;
    }
    return 1;
}
