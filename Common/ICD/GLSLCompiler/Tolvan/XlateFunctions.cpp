// Function definitions become function groups with parameter and return
// registers; calls copy the arguments in, inline the callee or call it, copy
// out and inout parameters back and leave the return value in a temporary.
#include "Common/ICD/GLSLCompiler/MachineIndependent/MachineIndependentSource/SymbolTable.h"
#include "Common/ICD/GLSLCompiler/Tolvan/IrInstruction.h"
#include "Common/ICD/GLSLCompiler/Tolvan/TreeToIrTranslator.h"
#include "Common/ICD/GLSLCompiler/Tolvan/XlateSupport.h"

using namespace XlateSupport;

namespace {

// Flag bits of a function's parameter and return entries.
enum : MUINT32 {
    EntryCopyIn = 1u << 0,
    EntryCopyOut = 1u << 1,
    EntryConstIn = 1u << 2,
    EntryReturnsValue = 1u << 3,
};

// Gives null when there is no symbol table, when it is empty, and when the name is absent or
// belongs to something other than a function. Callers stop the translation on null. The name is
// the mangled one, as in "main(".
TFunctionSymbol* FindFunction(const TString& name) {
    TSymbolTable* pTable = TreeToIrTranslator::symbolTable();
    if (pTable == nullptr || pTable->isEmpty()) return nullptr;
    TSymbol* pSymbol = pTable->find(name);
    return pSymbol != nullptr ? pSymbol->asFunction() : nullptr;
}

// Whether a call's mangled name names the built-in noise1 to noise4 (a
// shader's own function of that name hides the built-in and keeps its call).
bool IsBuiltInNoise(const TString& name) {
    // The size test comes first because positions 5 and 6 are read after it: "noise1(" is exactly
    // 7 characters, the shortest name that can match.
    if (name.size() < 7 || name.compare(0, 5, "noise") != 0 || name[5] < '1' || name[5] > '4' || name[6] != '(')
        return false;
    TSymbolTable* pTable = TreeToIrTranslator::symbolTable();
    MBOOL bBuiltIn = 0;
    TSymbol* pSymbol = pTable != nullptr ? pTable->find(name, &bBuiltIn) : nullptr;
    // A match needs both signs: the lookup reports a built-in symbol, and that symbol carries no
    // definition. Otherwise the call takes the ordinary path in endFunctionCall.
    return pSymbol != nullptr && bBuiltIn && pSymbol->asFunction() != nullptr && !pSymbol->asFunction()->getDefined();
}

// The register of a parameter or of the return value.
IrOperand InterfaceOperand(MUINT32 uiId, const TType& type) {
    // Both flags mark the register as part of a function's interface. endFunctionCall clears them
    // again when it derives a plain temporary from the return register.
    IrOperand op;
    op.variableFlag = 1;
    op.parameterFlag = 1;
    SetRegister(op, uiId);
    TreeToIrTranslator::setOperandType(type, op);
    return op;
}

// The flags decide which moves a call emits: an in parameter is written before the body, an out
// parameter is read back after it, and inout gets both. A qualifier outside these four gets 0 and
// so no move at all.
MUINT32 ParameterFlags(MUINT32 uiQualifier) {
    switch (uiQualifier) {
    case QualIn: return EntryCopyIn;
    case QualOut: return EntryCopyOut;
    case QualInOut: return EntryCopyIn | EntryCopyOut;
    case QualConstIn: return EntryCopyIn | EntryConstIn;
    default: return 0;
    }
}

// The return entry lives in the same signature map as the parameters, keyed by the function's own
// id, but is not added to parameterKeys, so walking the parameters never meets it. A void function
// gets an entry too, with flags 0, and endFunctionCall then pushes no result.
bool StoreReturnEntry(IrFunctionGroup* pGroup, const TType& returnType) {
    const IrOperandEntry entry{InterfaceOperand(pGroup->groupId, returnType),
                               returnType.getBasic() != BasicVoid ? EntryReturnsValue : 0u};
    IrOperandEntry* pEntry = IrFunctionGroup::findOrInsert(pGroup->signature, pGroup->groupId);
    if (pEntry == nullptr) return false;
    *pEntry = entry;
    return true;
}

// Appends the id to parameterKeys in the order of the calls, so callers must go from the last
// parameter to the first; endFunctionCall pairs arguments from the top of the operand stack and
// relies on that order.
bool StoreParameter(IrFunctionGroup* pGroup, MUINT32 uiId, const TType& type) {
    IrOperandEntry* pEntry = IrFunctionGroup::findOrInsert(pGroup->signature, uiId);
    if (pEntry == nullptr) return false;
    *pEntry = IrOperandEntry{InterfaceOperand(uiId, type), ParameterFlags(type.getStorage())};
    // A parameter that holds a sampler makes inlining mandatory: endFunctionCall reports an error,
    // not a plain call, once such a function no longer fits the budget.
    if (TreeToIrTranslator::holdsSampler(type)) pGroup->flags |= IrFunctionInline;
    return pGroup->parameterKeys.pushBack(uiId);
}

// Instructions in a group and every group inside it, each inlined function
// counted as one more: a copy of an empty function costs memory too, and a
// call tree of empty functions would otherwise inline 2^depth copies for
// free.
MUINT32 InstructionCount(const IrGroup& group) {
    MUINT32 n = 0;
    for (MUINT32 i = 0; i < group.children.size(); ++i) {
        IrStatement* pChild = group.children.at(i);
        const IrGroup* pGroup = AsGroup(pChild);
        if (pGroup == nullptr) {
            n += 1;
        } else {
            // The extra 1 applies to function groups only; other nested groups add just their
            // contents. A body with two instructions and one empty inlined function counts 2 + (0
            // + 1) = 3.
            const MUINT32 uiInner = InstructionCount(*pGroup) + (pChild->getKind() == IrKindFunction ? 1u : 0u);
            // Clamps the addition at the largest 32-bit value; a wrapped sum would look like a
            // tiny function and pass the budget test.
            n = uiInner > ~0u - n ? ~0u : n + uiInner;
        }
    }
    return n;
}

}  // namespace

// Opens the definition in three places that must agree: a marker on the operand stack, an entry in
// functionMap, and the group on groupStack. endFunctionDefinition undoes the first and last, while
// the map entry stays for later calls.
MBOOL TreeToIrTranslator::beginFunctionDefinition(TTreeOperatorNode* pNode) {
    if (!pushOperatorMarker(OpFunctionDefinition)) return 0;
    // Only the outermost plain group may be open here, so a definition nested in another function
    // is refused.
    if (groupStack.size() != 1 || groupStack[0]->getKind() != IrKindGroup) return 0;
    const TString& name = pNode->asAggregate()->getFunctionName();
    TFunctionSymbol* pFunction = FindFunction(name);
    if (pFunction == nullptr) return 0;
    const MUINT32 uiId = pFunction->getSymbolId();
    currentFunctionId = static_cast<MINT32>(uiId);
    IrFunctionGroup* pGroup = IrFunctionGroup::create();
    if (pGroup == nullptr) return 0;
    pGroup->groupId = uiId;
    const MUINT32 uiLocation = pNode->getLocation();
    pGroup->setSourceLoc(static_cast<MINT32>(uiLocation & 0xFFFFu), static_cast<MINT32>(uiLocation >> 16));
    pGroup->flags = IrFunctionDefined;
    // An entry can already exist because a call came before the definition and
    // declareCalledFunction made one. It is replaced, and only its called flag is carried over; a
    // second definition of the same function fails.
    if (IrFunctionGroup** ppOld = functionMap.find(uiId)) {
        if ((*ppOld)->flags & IrFunctionDefined) return 0;
        pGroup->flags |= (*ppOld)->flags & IrFunctionCalled;
        functionMap.erase(uiId);
    }
    bool bInserted = false;
    if (functionMap.findOrInsert(uiId, pGroup, &bInserted) == nullptr || !bInserted) return 0;
    if (!StoreReturnEntry(pGroup, static_cast<const TTreeTypedNode*>(pNode)->getNodeType())) return 0;
    if (!groupStack.pushBack(pGroup)) return 0;
    // Only main is attached to the root block, under key 1. Other functions stay reachable through
    // functionMap, from which calls look them up and clone them.
    if (name == "main(") {
        IrGroup** ppRoot = blockMap.find(1);
        if (ppRoot == nullptr || !(*ppRoot)->appendChild(pGroup)) return 0;
        pGroup->flags |= IrFunctionMain;
    }
    return 1;
}

MBOOL TreeToIrTranslator::endFunctionDefinition(TTreeOperatorNode*) {
    if (groupStack.empty() || groupStack.back()->groupId != static_cast<MUINT32>(currentFunctionId)) return 0;
    IrGroup* pGroup = groupStack.back();
    // A function break as the very last statement does nothing, since the body ends there anyway.
    // Only a direct child is removed: a return inside a nested group at the end stays, because
    // AsGroup content is not searched.
    if (pGroup->children.size() != 0) {
        IrStatement* pLast = pGroup->children.at(pGroup->children.size() - 1);
        if (pLast->getKind() == IrKindInstruction) {
            const IrInstruction* pInsn = static_cast<const IrInstruction*>(pLast);
            if (pInsn->opcode == IrOpBreak && pInsn->compare == IrBreakFunction) pGroup->children.popBack();
        }
    }
    // Must follow the removal above, so that the stored size matches what a clone contains.
    // endFunctionCall charges this number against the inline budget.
    functionSizes.findOrInsert(pGroup->groupId, InstructionCount(*pGroup));
    groupStack.popBack();
    currentFunctionId = static_cast<MINT32>(innermostGroupId(IrKindFunction));
    XlateNode* pMarker = nullptr;
    const MINT32 n = countAboveMarker(&pMarker);
    if (n < 0 || pMarker->operand.index != OpFunctionDefinition) return 0;
    // The extra 1 removes the marker along with whatever the body left above it.
    return operandStack.pop(static_cast<MUINT32>(n) + 1);
}

// Runs with the function's group already open, and fills its signature from the parameter symbols
// that lie above the marker.
MBOOL TreeToIrTranslator::endFunctionParameters(TTreeOperatorNode*) {
    if (groupStack.empty() || groupStack.back()->getKind() != IrKindFunction) return 0;
    IrFunctionGroup** ppGroup = functionMap.find(static_cast<MUINT32>(currentFunctionId));
    if (ppGroup == nullptr) return 0;
    XlateNode* pMarker = nullptr;
    const MINT32 n = countAboveMarker(&pMarker);
    if (n < 0) return 0;
    // The last parameter first.
    XlateNode* p = operandStack.last();
    // Walking back from the top stores f(a, b) as b, a. Each operand must come from a symbol node,
    // because the symbol's id becomes the parameter's register number and the body uses the same
    // symbol.
    for (MINT32 i = 0; i < n; ++i, p = p->prev) {
        if (p->producer == nullptr || p->type == nullptr || p->operand.shape == IrShapeNone) return 0;
        TTreeSymbolNode* pSymbol = p->producer->asSymbol();
        if (pSymbol == nullptr || !StoreParameter(*ppGroup, pSymbol->getSymbolId(), *p->type)) return 0;
    }
    if (pMarker->operand.index != OpFunctionParameters) return 0;
    return operandStack.pop(static_cast<MUINT32>(n) + 1);
}

// Stands in for a definition when a call is met first, so that the copies and the call have
// registers to name. The group has no body and lacks the defined flag, which keeps endFunctionCall
// from inlining it.
MBOOL TreeToIrTranslator::declareCalledFunction(TTreeOperatorNode* pNode) {
    TFunctionSymbol* pFunction = FindFunction(pNode->asAggregate()->getFunctionName());
    if (pFunction == nullptr) return 0;
    IrFunctionGroup* pGroup = IrFunctionGroup::create();
    if (pGroup == nullptr) return 0;
    pGroup->groupId = pFunction->getSymbolId();
    const MUINT32 uiLocation = pNode->getLocation();
    pGroup->setSourceLoc(static_cast<MINT32>(uiLocation & 0xFFFFu), static_cast<MINT32>(uiLocation >> 16));
    bool bInserted = false;
    if (functionMap.findOrInsert(pGroup->groupId, pGroup, &bInserted) == nullptr || !bInserted) return 0;
    if (!StoreReturnEntry(pGroup, static_cast<const TTreeTypedNode*>(pNode)->getNodeType())) return 0;
    const bool bDeclaredOnly = !pFunction->getDefined();
    if (bDeclaredOnly) pGroup->flags |= IrFunctionDeclaredOnly;
    // Counts down to keep the last-parameter-first order of endFunctionParameters. The test comes
    // before the decrement takes effect, so the unsigned index stops correctly at 0 and with no
    // parameters.
    for (size_t i = pFunction->getParamCount(); i-- > 0;) {
        TFunctionParam& param = pFunction->getParam(i);
        // param is a reference, so the fresh id is written back into the function symbol. A
        // function already marked defined keeps the ids it has.
        if (bDeclaredOnly) param.symbolId = ++registerCounter;
        if (!StoreParameter(pGroup, param.symbolId, *param.type)) return 0;
    }
    return 1;
}

// Expects the evaluated arguments above the call's marker. The order of the emitted code is fixed:
// copy in, body or call, copy out, then save the return value.
MBOOL TreeToIrTranslator::endFunctionCall(TTreeOperatorNode* pNode) {
    TFunctionSymbol* pFunction = FindFunction(pNode->asAggregate()->getFunctionName());
    if (pFunction == nullptr) return 0;
    if (IsBuiltInNoise(pNode->asAggregate()->getFunctionName())) {
        // The noise functions have no body: each gives 0 in every
        // component, within the language's range of [-1, 1], the same for
        // every argument and with its average 0. The argument was
        // evaluated for its side effects; its value is not needed.
        if (countAboveMarker() != 1 || !popOperands(OpFunctionCall)) return 0;
        const IrOperand t = newResult(pNode);
        const IrOperand zero = floatImmediate(0, t.writeMask);
        if (!IsFloatClass(t.registerKind) || !zero.present()) return 0;
        IrInstruction* pMov = newInstruction(IrOpMov, pNode);
        if (pMov == nullptr) return 0;
        pMov->dest = t;
        pMov->src[0] = zero;
        if (!emitInstruction(pMov, 1)) return 0;
        return pushResult(t, &static_cast<const TTreeTypedNode*>(pNode)->getNodeType());
    }
    const MUINT32 uiId = pFunction->getSymbolId();
    // The second lookup is needed because declareCalledFunction may just have added the entry.
    if (functionMap.find(uiId) == nullptr && !declareCalledFunction(pNode)) return 0;
    IrFunctionGroup** ppGroup = functionMap.find(uiId);
    if (ppGroup == nullptr) return 0;
    IrFunctionGroup* pCallee = *ppGroup;
    pCallee->flags |= IrFunctionCalled;

    // Inline while the compile's budget lasts; past it the call stays a call.
    const MUINT32* puiSize = functionSizes.find(uiId);
    const MUINT32 uiSize = puiSize != nullptr ? *puiSize : 0;
    // The first test keeps the subtraction from wrapping. With a budget of 100 and 90 used, a
    // callee of size 10 still fits and one of 11 does not.
    const bool bWithinBudget =
        inlinedInstructions <= kXlateInlineBudget && uiSize <= kXlateInlineBudget - inlinedInstructions;
    const bool bInline = (pCallee->flags & IrFunctionDefined) && !(options & XlateOptionDoNotInline) && bWithinBudget;
    if ((pCallee->flags & IrFunctionInline) && !bWithinBudget) {
        if (infoSink != nullptr) {
            infoSink->info.write("ERROR: ");
            infoSink->info.write("Function calls with sampler arguments expand beyond the code size limit.\n");
        }
        return 0;
    }

    const MUINT32 uiParameters = pCallee->parameterKeys.size();
    // The counts must match before pairing, which steps through both lists with one index and has
    // no other end check on the operand stack.
    if (countAboveMarker() != static_cast<MINT32>(uiParameters)) return 0;
    // Parameter i of the list (last parameter first) pairs with entry i from the top.
    auto pairs = [&](auto&& fn) -> MBOOL {
        XlateNode* p = operandStack.last();
        for (MUINT32 i = 0; i < uiParameters; ++i, p = p->prev) {
            if (p->type == nullptr || p->operand.shape == IrShapeNone) return 0;
            const IrOperandEntry* pEntry = pCallee->signature.find(pCallee->parameterKeys[i]);
            if (pEntry == nullptr || !fn(*pEntry, p->operand, *p->type)) return 0;
        }
        return 1;
    };
    auto emitMove = [&](const IrOperand& dest, const IrOperand& source, const TType* pType = nullptr) -> MBOOL {
        IrInstruction* pMov = newInstruction(IrOpMov, pNode);
        if (pMov == nullptr) return 0;
        pMov->dest = dest;
        pMov->src[0] = source;
        return emitInstruction(pMov, 1, pType);
    };
    // Parameters that are only out are skipped, so their registers hold nothing from the caller on
    // entry.
    if (!pairs([&](const IrOperandEntry& e, const IrOperand& arg, const TType& type) {
            return !(e.flags & EntryCopyIn) || emitMove(e.operand, arg, &type);
        }))
        return 0;

    if (bInline) {
        // The callee's own group is cloned and stays in functionMap for further calls. Nothing is
        // renamed here: the moves on both sides name the registers of the callee's signature.
        IrStatement* pCopy = pCallee->clone();
        if (pCopy == nullptr || !appendStatement(pCopy)) return 0;
        inlinedInstructions += uiSize;
        emittedInstructions += uiSize;
        // The caller takes over the callee's recorded accesses, since the body now runs as part of
        // it. The call path records just the label operand.
        if (!mergeCalleeAccesses(static_cast<MUINT32>(currentFunctionId), pCallee->getSideEffects())) return 0;
    } else {
        IrInstruction* pCall = newInstruction(IrOpCall, pNode);
        if (pCall == nullptr) return 0;
        pCall->src[0] = MakeLabelOperand(uiId, IrShapeLabel);
        pCall->src[0].variableFlag = 1;
        if (!appendStatement(pCall)) return 0;
        if (!recordAccess(static_cast<MUINT32>(currentFunctionId), pCall->src[0], 0)) return 0;
    }

    // Copies run last parameter first. If f(out a, out b) gets the same variable twice, b is
    // copied first and a second, so the variable ends with a's value. Each target is also recorded
    // as an access of the calling function.
    if (!pairs([&](const IrOperandEntry& e, const IrOperand& arg, const TType&) {
            if (!(e.flags & EntryCopyOut)) return MBOOL(1);
            return MBOOL(emitMove(arg, e.operand) && recordAccess(static_cast<MUINT32>(currentFunctionId), arg, 1));
        }))
        return 0;
    // Pops only now, because the copy-out still reads the arguments from the operand stack.
    if (!popOperands(OpFunctionCall)) return 0;

    const IrOperandEntry* pReturn = pCallee->signature.find(uiId);
    if (pReturn == nullptr || !(pReturn->flags & EntryReturnsValue)) return 1;
    // The return register is shared by every call of this function, so the value moves to a fresh
    // temporary at once. In f(1) + f(2) the second call would otherwise overwrite the first result
    // before the addition reads it.
    IrOperand t = pReturn->operand;
    SetRegister(t, ++registerCounter);
    t.variableFlag = 0;
    t.parameterFlag = 0;
    if (!emitMove(t, pReturn->operand)) return 0;
    return pushResult(t, &static_cast<const TTreeTypedNode*>(pNode)->getNodeType());
}
