// Useless-code removal: plain moves made unread.
//
// Phase 1 merges a computation that only a plain move reads into the move:
// the move's node takes the computing instruction and its inputs and keeps
// its own destination, and the instruction takes the move's place in the
// statement tree. Phase 2 retargets every read of a plain move, or of an
// element merge, to what the move or merge itself read; the moves are then
// unread and the next dead-code run removes them. Both keep the use counters
// and referrer counts exact.
//
// A replacement is taken only while its register still holds the value the
// move read: the walk records each register's newest definition, and SSA
// indices grow in list order, so an index below the newest one is stale.
#include <string.h>

#include "Common/ICD/GLSLCompiler/Tolvan/BackEnd.h"
#include "Common/ICD/GLSLCompiler/Tolvan/IrInstruction.h"
#include "Common/ICD/GLSLCompiler/Tolvan/IrPasses.h"

namespace {

constexpr MUINT32 kMaxSweeps = 8;

bool IdentityOverMask(const IrOperand& op) {
    for (MUINT32 c = 0; c < 4; ++c) {
        if ((op.writeMask & (1u << c)) && op.selector(c) != c) return false;
    }
    return true;
}

}  // namespace

UselessCodePass::UselessCodePass(BackEndCompiler& c) : compiler(c) {}

bool UselessCodePass::recordDefinition(const IrOperand& def, MUINT32 uiKind) {
    if (uiKind == IrNodeDefinition || uiKind == IrNodeMerge) return true;
    const MUINT32 r = def.registerNumber;
    const MUINT32 uiSize = definitions.size();
    if (r >= uiSize) {
        if (r == ~0u || !definitions.resizeForWriting(r + 1)) return false;
        memset(definitions.data() + uiSize, 0, static_cast<size_t>(r + 1 - uiSize) * sizeof(MUINT32));
    }
    definitions[r] = def.index;
    return true;
}

void UselessCodePass::forgetDefinitions() {
    if (!definitions.empty()) memset(definitions.data(), 0, static_cast<size_t>(definitions.size()) * sizeof(MUINT32));
}

bool UselessCodePass::isCurrent(MUINT32 uiRegister, MUINT32 uiIndex) const {
    return uiRegister >= definitions.size() || uiIndex >= definitions[uiRegister];
}

// ---- phase 1

bool UselessCodePass::coalesceMoves() {
    forgetDefinitions();
    holedLists.clear();
    bool bOk = true;
    for (current = compiler.groupNodeHead; bOk && current != nullptr; current = current->next) {
        IrPrefetchAhead(current->next, true);
        IrInstruction* pInsn = IrInstructionOf(current);
        if (current->getKind() == IrNodeInstruction && !(current->flags & IrNodeFlagPredicated) && pInsn != nullptr &&
            pInsn->opcode == IrOpMov) {
            if (current->inputCount() == 0) bOk = false;
            if (bOk && IrIsPlainMove(current) && IdentityOverMask(*current->input(0)) && !mergeIntoMove()) bOk = false;
        }
        for (MUINT32 i = 0; bOk && i < current->outputCount(); ++i) {
            const IrOperand& def = *current->output(i);
            if (def.registerNumber != 0 && !recordDefinition(def, current->getKind())) bOk = false;
        }
    }
    for (IrStatementList* pList : holedLists) pList->closeHoles();
    holedLists.clear();
    return bOk;
}

bool UselessCodePass::mergeIntoMove() {
    IrGroupNode* const pMove = current;
    if (pMove->inputCount() == 0) return false;
    const IrOperand& source = *pMove->input(0);
    IrGroupNode* pDef = *pMove->inputRef(0, IrSlotDef);
    if (pDef == nullptr || source.relative || source.variableFlag || pDef->getKind() != IrNodeInstruction ||
        pDef->referrerCount != 1 || pDef->outputCount() != 1)
        return true;
    bool bSame = false;
    if (!IrGroupNode::sameCondition(&pMove, &pDef, &bSame)) return false;
    if (!bSame || pDef->parent != pMove->parent || pDef->preOrderGroupLabel != pMove->preOrderGroupLabel) return true;
    // The computation writes every component of its definition itself (a
    // node without a merge writes all of them).
    const MUINT32 uiWritten = pDef->mergeMask(0) != 0 ? pDef->mergeMask(0) : IrMaskXYZW;
    if (pDef->output(0)->writeMask & ~uiWritten) return true;
    const MUINT32 uiDefIndex = pDef->output(0)->index;
    for (MUINT32 i = 0; i < pDef->inputCount(); ++i) {
        if (!isCurrent(pDef->input(i)->registerNumber, uiDefIndex)) return true;
    }

    // Both nodes lose links: each settles its referrer counts by a snapshot.
    slots.begin();
    if (!slots.touch(pDef)) return false;
    if (!IrReleaseOperandUses(*pDef->merge(0), *pDef->mergeRef(0, IrSlotDef), *pDef->mergeRef(0, IrSlotAddressDef)) ||
        !IrReleaseOperandUses(*pDef->output(0), *pDef->outputRef(0, IrSlotDef), *pDef->outputRef(0, IrSlotAddressDef)))
        return false;
    *pDef->mergeRef(0, IrSlotDef) = nullptr;
    *pDef->mergeRef(0, IrSlotAddressDef) = nullptr;
    *pDef->outputRef(0, IrSlotDef) = nullptr;
    *pDef->outputRef(0, IrSlotAddressDef) = nullptr;
    if (!slots.settle(pDef, nullptr)) return false;
    slots.begin();
    if (!slots.touch(pMove)) return false;
    for (MUINT32 j = 0; j < pMove->inputCount(); ++j) {
        if (!IrReleaseOperandUses(*pMove->input(j), *pMove->inputRef(j, IrSlotDef),
                                  *pMove->inputRef(j, IrSlotAddressDef)))
            return false;
        *pMove->inputRef(j, IrSlotDef) = nullptr;
        *pMove->inputRef(j, IrSlotAddressDef) = nullptr;
    }
    return slots.settle(pMove, nullptr) && spliceDefinition(pDef);
}

bool UselessCodePass::spliceDefinition(IrGroupNode* pDef) {
    IrGroupNode* const pMove = current;
    if (pMove->getKind() != IrNodeInstruction || pDef->getKind() != IrNodeInstruction) return false;
    IrGroupNode::unlink(pDef, &compiler.groupNodeHead, &compiler.groupNodeTail);
    if (pMove->statement == nullptr || pMove->parent == nullptr || pDef->statement == nullptr ||
        pDef->parent == nullptr)
        return false;
    // The walk goes forward, so each move's statement lies at or after the
    // last one's: the search starts there.
    IrStatementList& moveList = pMove->parent->children;
    const MINT32 j = moveList.indexFrom(pMove->statement, spliceHint);
    if (moveList.replaceAt(pDef->statement, j) == nullptr) return false;
    // The computation's first occurrence is its old place, before the move
    // (in the same list, found backwards from the move; the move's own place
    // when there is none before it).
    IrStatementList& defList = pDef->parent->children;
    MINT32 k;
    if (&defList == &moveList) {
        k = defList.lastIndexBefore(pDef->statement, static_cast<MUINT32>(j));
        if (k < 0) k = j;
    } else {
        k = defList.indexOf(pDef->statement);
    }
    if (defList.clearAt(k) == nullptr) return false;
    if (defList.holeCount() == 1 && !holedLists.pushBack(&defList)) return false;
    spliceHint = static_cast<MUINT32>(j);
    if (pDef->outputCount() == 0 || !compiler.ssaVersions->erase(pDef->output(0)->index)) return false;
    pMove->statement = pDef->statement;
    pMove->parent = pDef->parent;
    pMove->clearInputs();
    // The definition has left the list: its records become the move's,
    // unless the move still reads the definition's old value through a merge
    // (a move of a register onto itself). A later pass may then look through
    // that read into the definition's sources, so the definition keeps its
    // records and the move copies them.
    bool bStillNamed = false;
    for (MUINT32 o = 0; o < pMove->outputCount(); ++o) {
        if (*pMove->mergeRef(o, IrSlotDef) == pDef || *pMove->mergeRef(o, IrSlotAddressDef) == pDef ||
            *pMove->deMergeRef(o, IrSlotDef) == pDef || *pMove->deMergeRef(o, IrSlotAddressDef) == pDef)
            bStillNamed = true;
    }
    if (!bStillNamed && pMove->takeInputsOf(pDef)) return true;
    for (MUINT32 i = 0; i < pDef->inputCount(); ++i) {
        if (!pMove->addInput(*pDef->input(i))) return false;
        *pMove->inputRef(i, IrSlotDef) = *pDef->inputRef(i, IrSlotDef);
        *pMove->inputRef(i, IrSlotAddressDef) = *pDef->inputRef(i, IrSlotAddressDef);
        pMove->setInputPFlag(i, pDef->inputPFlag(i));
    }
    return true;
}

// ---- phase 2

bool UselessCodePass::propagateCopies() {
    for (MUINT32 uiSweep = 0; uiSweep < kMaxSweeps; ++uiSweep) {
        forgetDefinitions();
        bool bReleased = false;
        for (current = compiler.groupNodeHead; current != nullptr; current = current->next) {
            IrPrefetchAhead(current->next, true);
            slots.begin();
            // The slots in the order of all uses: inputs, merges, de-merges;
            // the first of each kind is a loop's condition or entry value.
            // The reads of an element merge stay; so does every read whose
            // definer is neither an instruction (a plain move) nor an element
            // merge, which most are: those skip the call.
            auto bypass = [&](IrOperandSlot& slot, bool bFirst, bool bMergeOrDeMerge) {
                const IrGroupNode* pDef = slot.defNode;
                if (pDef == nullptr || (pDef->getKind() != IrNodeInstruction && pDef->getKind() != IrNodeMerge))
                    return true;
                return bypassOperand(slot.operand, &slot.defNode, &slot.addressDefNode, bFirst, bMergeOrDeMerge);
            };
            const MUINT32 n = current->inputCount();
            const MUINT32 m = current->outputCount();
            IrGroupNodeInput* const pInputs = current->presentInputs();
            IrGroupNodeOutput* const pOutputs = current->presentOutputs();
            if (current->getKind() != IrNodeMerge) {
                for (MUINT32 i = 0; i < n; ++i) {
                    if (!bypass(pInputs[i].slot, i == 0, false)) return false;
                }
                for (MUINT32 i = 0; i < m; ++i) {
                    if (!bypass(pOutputs[i].merge, i == 0, true)) return false;
                }
                if (IrOperandSlot* const pDeMerges = current->presentDeMerges()) {
                    for (MUINT32 i = 0; i < m; ++i) {
                        if (!bypass(pDeMerges[i], i == 0, true)) return false;
                    }
                }
            }
            for (MUINT32 i = 0; i < m; ++i) {
                const IrOperand& def = pOutputs[i].def.operand;
                if (def.registerNumber != 0 && !recordDefinition(def, current->getKind())) return false;
            }
            if (!slots.settle(current, &bReleased)) return false;
        }
        if (!bReleased) break;
    }
    return true;
}

bool UselessCodePass::bypassOperand(IrOperand& use, IrGroupNode** ppDefNode, IrGroupNode** ppAddressDefNode,
                                    bool bFirst, bool bMergeOrDeMerge) {
    IrGroupNode* pDef = *ppDefNode;
    if (pDef == nullptr || use.variableFlag || use.parameterFlag) return true;
    if ((current->getKind() == IrNodeLoop && bFirst) || current->getKind() == IrNodeMerge) return true;
    const bool bMerge = pDef->getKind() == IrNodeMerge;
    if (!bMerge && !IrIsPlainMove(pDef)) return true;
    if (!use.relative && use.registerCount > 1) return bMerge;

    IrOperand* pReplacement;
    IrGroupNode** ppReplacementSlots;  // the replacement's defNode word; its address word follows by record
    IrGroupNode* pReplacementDef;
    IrGroupNode* pReplacementAddress;
    if (use.relative && bMerge) {
        if (pDef->inputCount() != 1 || pDef->outputCount() != 1) return false;
        const IrOperand& element = *pDef->input(0);
        if (!element.relative || element.registerNumber == 0) return false;
        if (use.sameRelativeAddress(element)) {
            pReplacement = pDef->input(0);
            ppReplacementSlots = pDef->inputRef(0, IrSlotDef);
            pReplacementAddress = *pDef->inputRef(0, IrSlotAddressDef);
        } else if (use.relativeMode == IrRelConstant && element.relativeMode == IrRelConstant) {
            pReplacement = pDef->merge(0);
            ppReplacementSlots = pDef->mergeRef(0, IrSlotDef);
            pReplacementAddress = *pDef->mergeRef(0, IrSlotAddressDef);
        } else {
            return true;
        }
    } else {
        // A whole-register read of an element merge (a one-register
        // structure written through its field) stays as it is.
        if (bMerge) return true;
        if (pDef->inputCount() == 0 || pDef->outputCount() != 1 || pDef->input(0)->registerNumber == 0) return false;
        const MUINT32 uiRead = use.readComponents();
        const MUINT32 uiWritten = pDef->mergeMask(0);
        if (uiWritten != 0 && (uiRead & uiWritten) == 0) {
            pReplacement = pDef->merge(0);
            ppReplacementSlots = pDef->mergeRef(0, IrSlotDef);
            pReplacementAddress = *pDef->mergeRef(0, IrSlotAddressDef);
        } else if (uiWritten == 0 || (uiRead & ~uiWritten) == 0) {
            bool bSame = false;
            if (!IrGroupNode::sameCondition(&current, &pDef, &bSame)) return false;
            if (!bSame) return true;
            pReplacement = pDef->input(0);
            ppReplacementSlots = pDef->inputRef(0, IrSlotDef);
            pReplacementAddress = *pDef->inputRef(0, IrSlotAddressDef);
        } else {
            return true;
        }
    }
    pReplacementDef = *ppReplacementSlots;
    if (bMergeOrDeMerge && !pReplacement->sameRegister(use)) return true;
    const IrOperand replacement = *pReplacement;
    return retargetOperand(use, ppDefNode, ppAddressDefNode, replacement, pReplacementDef, pReplacementAddress);
}

bool UselessCodePass::retargetOperand(IrOperand& use, IrGroupNode** ppDefNode, IrGroupNode** ppAddressDefNode,
                                      const IrOperand& n, IrGroupNode* pN0, IrGroupNode* pN1) {
    if (*ppDefNode == nullptr || use.variableFlag || use.parameterFlag) return false;
    if (!isCurrent(n.registerNumber, n.index)) return true;
    // A replacement indexed by an address register also needs that register
    // to hold what it held at the move.
    if (n.relative && n.relativeMode != IrRelConstant && !isCurrent(n.addressRegisterNumber, n.addressIndex))
        return true;
    if (!slots.touch(current)) return false;  // the read may move to other definers
    return IrRetargetRead(use, ppDefNode, ppAddressDefNode, n, pN0, pN1) != IrRetarget::Failed;
}
