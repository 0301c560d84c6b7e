// SSA construction over the group-node list, and the write-back of the
// nodes' state into the statements.
//
// The scopes of the open brackets form one sequence of definition records,
// oldest first: a bracket's scope is the tail of the sequence from the record
// that was newest when it opened, and closing a bracket hands its records to
// the enclosing scope simply by forgetting where the scope began. So the
// reaching definition of a register is its newest record, found through a
// per-register chain in constant time.
#include "Common/ICD/GLSLCompiler/Tolvan/BackEnd.h"
#include "Common/ICD/GLSLCompiler/Tolvan/IrInstruction.h"
#include "Common/ICD/GLSLCompiler/Tolvan/IrPasses.h"
#include "Common/ICD/GLSLCompiler/Tolvan/TreeToIrTranslator.h"

namespace {

// Register kinds that never receive SSA indices: constants, inputs,
// samplers, labels and vPos/vFace.
bool TakesNoIndex(const IrOperand& op) {
    switch (op.registerKind) {
    case IrRegConstInt:
    case IrRegConst:
    case IrRegConstBool:
    case IrRegInput:
    case IrRegLabel:
    case IrRegSampler:
    case IrRegMiscInput: return true;
    default: return op.registerNumber == 0;
    }
}

// The operand that stands for the whole register range of a relative operand.
IrOperand WholeRange(const IrOperand& r) {
    IrOperand w;
    w.registerKind = r.registerKind;
    w.writeMask = IrMaskXYZW;
    w.shape = IrShapeArray;
    w.elementShape = IrShapeVector;
    w.variableFlag = r.variableFlag;
    w.parameterFlag = r.parameterFlag;
    w.registerNumber = r.registerNumber;
    w.index = r.index;
    w.registerCount = r.rangeSize;
    w.elementSize = 1;
    return w;
}

bool IsBracketNode(IrGroupNode* pNode) { return pNode->getKind() == IrNodeSelection || pNode->getKind() == IrNodeLoop; }

}  // namespace

SsaPass::SsaPass(BackEndCompiler& c) : compiler(c) {}

const SsaPass::Record* SsaPass::findVisible(const IrOperand& operand) const {
    const MUINT32 r = operand.registerNumber;
    return r < newest.size() && newest[r] != kNone ? &records[newest[r]] : nullptr;
}

const SsaPass::Record* SsaPass::findOuter(const IrOperand& operand) const {
    if (scopeStarts.size() < 2) return nullptr;
    const MUINT32 r = operand.registerNumber;
    MUINT32 k = r < newest.size() ? newest[r] : kNone;
    while (k != kNone && k >= scopeStarts.back()) k = records[k].older;
    return k != kNone ? &records[k] : nullptr;
}

bool SsaPass::append(IrGroupNode* pDefNode, MUINT32 uiOutput) {
    const IrOperand& definition = *pDefNode->output(uiOutput);
    const MUINT32 r = definition.registerNumber;
    const MUINT32 uiSize = newest.size();
    if (r >= uiSize) {
        // The registers between have no record yet.
        if (r == ~0u || !newest.resizeForWriting(r + 1)) return false;
        for (MUINT32 i = uiSize; i <= r; ++i) newest[i] = kNone;
    }
    if (!records.pushBack(Record{pDefNode, uiOutput, newest[r]})) return false;
    newest[r] = records.size() - 1;
    return compiler.ssaVersions->insert(definition.index, pDefNode);
}

bool SsaPass::define(IrGroupNode* pDefNode, MUINT32 uiOutput, MUINT32 uiCount) {
    pDefNode->output(uiOutput)->index = nextIndex;
    nextIndex += uiCount;
    return append(pDefNode, uiOutput);
}

bool SsaPass::defineImplicitly(IrOperand definition, MUINT32 uiCount, IrGroupNode** ppNode) {
    IrDefinitionGroupNode* pNode = IrDefinitionGroupNode::create();
    if (pNode == nullptr) return false;
    definition.index = nextIndex;
    if (!pNode->addOutput(definition)) return false;
    pNode->parent = current->parent;
    pNode->preOrderGroupLabel = current->preOrderGroupLabel;
    IrGroupNode::insertBefore(pNode, &compiler.groupNodeHead, &compiler.groupNodeTail, current);
    *ppNode = pNode;
    return define(pNode, 0, uiCount);
}

bool SsaPass::resolveAddressUse(IrOperand& operand, IrGroupNode** ppAddressDefNode) {
    if (!operand.relative || operand.relativeMode == IrRelConstant || operand.registerNumber == 0) return true;
    const IrOperand address = IrAddressOperand(operand);
    if (const Record* pFound = findVisible(address)) {
        operand.addressIndex = pFound->definition().index;
        *ppAddressDefNode = pFound->defNode;
        return true;
    }
    IrGroupNode* pNode = nullptr;
    if (!defineImplicitly(address, 1, &pNode)) return false;
    operand.addressIndex = pNode->output(0)->index;
    *ppAddressDefNode = pNode;
    return true;
}

bool SsaPass::resolveUse(IrOperand& operand, IrGroupNode** ppDefNode) {
    if (TakesNoIndex(operand)) return true;
    if (const Record* pFound = findVisible(operand)) {
        operand.index = pFound->definition().index;
        *ppDefNode = pFound->defNode;
        return true;
    }
    IrGroupNode* pNode = nullptr;
    const bool bRelative = operand.relative != 0;
    if (!defineImplicitly(bRelative ? WholeRange(operand) : operand,
                          bRelative ? operand.rangeSize : operand.registerCount, &pNode))
        return false;
    operand.index = pNode->output(0)->index;
    *ppDefNode = pNode;
    return true;
}

bool SsaPass::resolveMerge(IrOperandSlot& slot) {
    IrOperand& operand = slot.operand;
    // The first write of a function-local temporary outside every selection
    // and loop merges what the register held before anything wrote it (the
    // components the instruction leaves alone, or all of them under a
    // condition): a value nothing defines. Straight-line code writes a new
    // temporary in every statement, and a definition node for each would
    // stay in the list for every pass to walk while no statement comes of
    // it. So the merge names no definer, as a read of a register nothing
    // writes, and takes the SSA indices such a node would have taken: every
    // index, and so the code, stays as it was. Inside a bracket the node
    // also stands for a value on entry to a loop, and it is kept there.
    const bool bUndefinedMerge = current->getKind() == IrNodeInstruction && scopeStarts.size() == 1 &&
                                 !operand.relative && !operand.variableFlag && !operand.parameterFlag &&
                                 !TakesNoIndex(operand) && findVisible(operand) == nullptr;
    if (!bUndefinedMerge) {
        return resolveAddressUse(operand, &slot.addressDefNode) && resolveUse(operand, &slot.defNode);
    }
    operand.index = nextIndex;
    nextIndex += operand.registerCount;
    return true;
}

bool SsaPass::defineOutput(IrGroupNode* pWriter, MUINT32 i, IrGroupNode** ppLastMerge) {
    IrOperand& out = *pWriter->output(i);
    if (!out.relative) return define(pWriter, i, out.registerCount);
    // An element write: the element, then a new version of the whole range
    // made from it and the range's previous version.
    const Record* pPrevious = findVisible(out);
    IrGroupNode* pImplicit = nullptr;
    if (pPrevious == nullptr) {
        if (!defineImplicitly(WholeRange(out), out.rangeSize, &pImplicit)) return false;
        pPrevious = &records.back();
    }
    const IrOperand previous =
        pPrevious->definition().relative ? WholeRange(pPrevious->definition()) : pPrevious->definition();
    IrGroupNode* const pPreviousNode = pPrevious->defNode;
    if (!define(pWriter, i, out.rangeSize)) return false;
    IrMergeGroupNode* pMerge = IrMergeGroupNode::create();
    if (pMerge == nullptr) return false;
    IrOperand whole = WholeRange(out);
    if (!pMerge->addInput(out) || !pMerge->addOutput(whole)) return false;
    *pMerge->merge(0) = previous;
    *pMerge->mergeRef(0, IrSlotDef) = pPreviousNode;
    *pMerge->inputRef(0, IrSlotDef) = pWriter;
    *pMerge->inputRef(0, IrSlotAddressDef) = *pWriter->outputRef(i, IrSlotAddressDef);
    pMerge->parent = pWriter->parent;
    pMerge->preOrderGroupLabel = pWriter->preOrderGroupLabel;
    IrGroupNode::insertAfter(pMerge, &compiler.groupNodeHead, &compiler.groupNodeTail,
                             *ppLastMerge != nullptr ? *ppLastMerge : pWriter);
    *ppLastMerge = pMerge;
    return define(pMerge, 0, out.rangeSize);
}

bool SsaPass::addMergeOutputs(IrGroupNode* pClosing) {
    const MUINT32 uiEnd = records.size();
    for (MUINT32 k = uiEnd; k-- > scopeStarts.back();) {
        const Record e = records[k];
        const IrOperand& definition = e.definition();
        const MUINT32 r = definition.registerNumber;
        // Only the newest definition of a register inside the bracket merges.
        if (definition.registerKind == IrRegGroupPredicate || newest[r] != k) continue;
        const Record* pOuter = findOuter(definition);
        if (pOuter == nullptr) continue;
        const Record outer = *pOuter;
        IrOperand out = definition;
        out.index = nextIndex;
        if (!pClosing->addOutput(out)) return false;
        const MUINT32 n = pClosing->outputCount() - 1;
        *pClosing->deMerge(n) = e.definition();
        *pClosing->deMergeRef(n, IrSlotDef) = e.defNode;
        *pClosing->merge(n) = outer.definition();
        *pClosing->mergeRef(n, IrSlotDef) = outer.defNode;
        if (!define(pClosing, n, out.registerCount)) return false;
    }
    return true;
}

bool SsaPass::run() {
    compiler.ssaVersions->clear();
    records.clear();
    scopeStarts.clear();
    newest.clear();
    nextIndex = 0;
    if (!pushScope()) return false;
    for (current = compiler.groupNodeHead; current != nullptr; current = current->next) {
        IrPrefetchAhead(current->next, true);
        const bool bBracket = IsBracketNode(current);
        const bool bOpening = bBracket && IrIsOpeningNode(current);
        if (bOpening && !pushScope()) return false;
        // Reads first: a node that reads and writes a register reads the
        // definition before it.
        // The use slots in their order: inputs, merges, de-merges (an
        // implicit definition goes before the node and leaves its records).
        auto resolve = [&](IrOperandSlot& slot) {
            return resolveAddressUse(slot.operand, &slot.addressDefNode) && resolveUse(slot.operand, &slot.defNode);
        };
        IrGroupNodeInput* const pInputs = current->presentInputs();
        IrGroupNodeOutput* const pOutputs = current->presentOutputs();
        for (MUINT32 i = 0; i < current->inputCount(); ++i) {
            if (!resolve(pInputs[i].slot)) return false;
        }
        for (MUINT32 i = 0; i < current->outputCount(); ++i) {
            if (!resolveMerge(pOutputs[i].merge)) return false;
        }
        if (IrOperandSlot* const pDeMerges = current->presentDeMerges()) {
            for (MUINT32 i = 0; i < current->outputCount(); ++i) {
                if (!resolve(pDeMerges[i])) return false;
            }
        }
        // Every output of the node is defined, element writes included;
        // the walk then goes on after the last element merge.
        IrGroupNode* pWriter = current;
        IrGroupNode* pLastMerge = nullptr;
        for (MUINT32 i = 0; i < pWriter->outputCount(); ++i) {
            if (!resolveAddressUse(*pWriter->output(i), pWriter->outputRef(i, IrSlotAddressDef)) ||
                !defineOutput(pWriter, i, &pLastMerge))
                return false;
        }
        if (bBracket && !bOpening) {
            if (!addMergeOutputs(current)) return false;
            popScope();
        }
        if (pLastMerge != nullptr) current = pLastMerge;
    }
    popScope();
    return true;
}

// ---- the write-back

bool SsaPass::writeBackStatements() {
    // One flag per open bracket: whether its opening node was dropped.
    IrPoolVector<MUINT32> dropped;
    // A removed statement leaves an empty entry in its list, and the lists
    // are closed once when the walk ends, however it ends: removing entries
    // one by one from a long list would move its tail every time.
    IrPoolVector<IrStatementList*> holedLists;
    struct CloseHoles {
        IrPoolVector<IrStatementList*>& lists;
        ~CloseHoles() {
            for (IrStatementList* pList : lists) pList->closeHoles();
        }
    } closeAtEnd{holedLists};
    for (current = compiler.groupNodeHead; current != nullptr; current = current->next) {
        IrPrefetchAhead(current->next, true);
        if (current->statement == nullptr) continue;
        const MUINT32 m = current->outputCount();
        const IrGroupNodeOutput* const pOutputs = current->presentOutputs();
        bool bDrop = m != 0;
        for (MUINT32 i = 0; i < m && bDrop; ++i) {
            const MUINT32 uiMerge = pOutputs[i].mergeMask;
            bDrop = uiMerge != 0 && (uiMerge & pOutputs[i].def.operand.writeMask) == 0;
        }
        if (IsBracketNode(current)) {
            if (IrIsOpeningNode(current)) {
                bDrop = bDrop || current->input(0)->writeMask == 0;
                if (!dropped.pushBack(bDrop ? 1 : 0)) return false;
            } else {
                if (dropped.empty()) return false;
                bDrop = dropped.back() != 0;
                dropped.popBack();
                if (bDrop) {
                    // Its opening node has taken the statement out already.
                    current->statement = nullptr;
                    continue;
                }
            }
        }
        if (!bDrop) {
            const IrOperandSlot* const pDeMerges = current->presentDeMerges();
            for (MUINT32 i = 0; i < m; ++i) {
                const IrOperand& def = pOutputs[i].def.operand;
                const IrOperand* const apOthers[2] = {&pOutputs[i].merge.operand,
                                                      pDeMerges != nullptr ? &pDeMerges[i].operand : nullptr};
                for (const IrOperand* pOther : apOthers) {
                    if (pOther != nullptr && pOther->registerNumber != 0 && !pOther->sameRegister(def)) return false;
                }
            }
            if (!current->statement->updateFromNode(current)) return false;
            continue;
        }
        if (current->parent == nullptr) return false;
        // A list holds each statement once, and the walk goes forwards: the
        // search from the list's last find upwards finds it at once.
        IrStatementList& list = current->parent->children;
        if (list.clearAt(list.indexUpFromLast(current->statement)) == nullptr) return false;
        if (list.holeCount() == 1 && !holedLists.pushBack(&list)) return false;
        current->statement = nullptr;
    }
    return true;
}
