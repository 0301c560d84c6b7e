// Dead-code elimination on the counted SSA graph.
//
// A sweep walks the list from the tail, so a reader is visited before its
// definers: components of an output nobody uses leave its write mask, the
// reads that fed only those components are dropped (their uses released on
// their definers), and a node of kind 4 to 7 that nobody references and that
// writes nothing pinned leaves the list and its statement the tree. A
// selection or loop whose scope holds no work loses its condition. Values a
// loop carries around its back edge need care, because SSA links the reads of
// the next iteration to the definition before the loop: the body's last
// definition of a carried register stays while the loop reads the register's
// entry value, and the cyclic path information records which registers each
// carried value's computation meets.
#include <algorithm>

#include "Common/ICD/GLSLCompiler/Tolvan/BackEnd.h"
#include "Common/ICD/GLSLCompiler/Tolvan/IrPasses.h"
#include "Common/ICD/GLSLCompiler/Tolvan/IrStatement.h"

namespace {

constexpr MUINT32 kMaxSweeps = 8;

bool IsCallOrDefinition(const IrGroupNode* pNode) {
    return pNode->getKind() == IrNodeCall || pNode->getKind() == IrNodeDefinition;
}

bool AddToSet(IrNodeSet& set, IrGroupNode* pNode) {
    return pNode == nullptr || set.findOrInsert(reinterpret_cast<uintptr_t>(pNode), pNode) != nullptr;
}

// Drops a read: the components in uiDropped are released on its definer and,
// when it reads nothing any more, its address use too, and both links go.
bool DropRead(IrOperand& use, IrGroupNode** ppDefNode, IrGroupNode** ppAddressDefNode, MUINT32 uiDropped,
              bool bNothingLeft) {
    if (uiDropped != 0 && *ppDefNode != nullptr) {
        const MINT32 k = (*ppDefNode)->findOutput(use);
        if (k < 0) return false;
        (*ppDefNode)->removeUses(static_cast<MUINT32>(k), uiDropped);
    }
    if (!bNothingLeft) return true;
    if (*ppAddressDefNode != nullptr && !IrReleaseOperandUses(use, nullptr, *ppAddressDefNode)) return false;
    *ppDefNode = nullptr;
    *ppAddressDefNode = nullptr;
    return true;
}

// Whether DropRead has work on a read narrowed from uiOld to uiNew: a read
// keeping all its components changes nothing, and neither does one without
// links (most merge and de-merge slots name no register at all), so the
// snapshot and the call are skipped for them.
inline bool DropsSomething(const IrOperandSlot& slot, MUINT32 uiOld, MUINT32 uiNew) {
    if (slot.defNode == nullptr && slot.addressDefNode == nullptr) return false;
    return uiNew == 0 || uiOld != uiNew;
}

}  // namespace

bool DeadCodePass::isPinnedOutput(const IrOperand& def) const {
    if (!def.variableFlag) return false;
    if (!def.parameterFlag) return true;
    // A parameter or the return value of the function being compiled.
    if (compiler.currentFunction == nullptr) return false;
    const IrOperandEntry* pEntry = compiler.currentFunction->signature.find(def.registerNumber);
    return pEntry != nullptr && pEntry->operand.registerNumber != 0 &&
           pEntry->operand.registerNumber == def.registerNumber;
}

bool DeadCodePass::scopeHasNoWork(IrGroupNode* pNode, bool* pbEmpty) const {
    const MUINT32 uiKind = pNode->getKind();
    if (uiKind > IrNodeFunction) return false;
    if (!IrIsOpeningNode(pNode)) return true;
    if (pNode->next == nullptr) return false;
    *pbEmpty = true;
    MUINT32 uiOpen = 1;
    for (IrGroupNode* p = pNode->next; p != nullptr && p->preOrderGroupLabel >= pNode->preOrderGroupLabel;
         p = p->next) {
        if (p->getKind() >= IrNodeInstruction) {
            *pbEmpty = false;
            return true;
        }
        uiOpen = IrIsOpeningNode(p) ? uiOpen + 1 : uiOpen - 1;
        if (uiOpen == 0) break;  // the scope's own closing node
    }
    return uiOpen == 0;
}

bool DeadCodePass::isLoopLive(IrGroupNode* pNode, bool* pbLive) const {
    if (pNode->getKind() != IrNodeLoop) return false;
    if (IrIsOpeningNode(pNode)) {
        *pbLive = true;
        return true;
    }
    *pbLive = false;
    for (MUINT32 j = 1; j < pNode->outputCount(); ++j) {
        if (pNode->output(j)->writeMask != 0) {
            *pbLive = true;
            return true;
        }
    }
    // Work inside a group nested in the loop keeps it live. Walking back, the
    // depth counts the open levels: the loop's own, then nested groups.
    MUINT32 uiDepth = 1;
    for (IrGroupNode* p = pNode->prev; p != nullptr && p->preOrderGroupLabel >= pNode->preOrderGroupLabel;
         p = p->prev) {
        if (p->getKind() >= IrNodeInstruction) {
            if (uiDepth >= 2) {
                *pbLive = true;
                return true;
            }
        } else if (!IrIsOpeningNode(p)) {
            ++uiDepth;
        } else if (uiDepth-- == 0) {
            return false;
        }
    }
    return uiDepth == 0;
}

bool DeadCodePass::loopReadsEntryValue(IrGroupNode* pLoop, MUINT32 j) const {
    IrGroupNode* pEntry = *pLoop->mergeRef(j, IrSlotDef);
    const MUINT32 r = pLoop->output(j)->registerNumber;
    if (pEntry == nullptr) return false;
    for (IrGroupNode* p = pLoop->prev; p != nullptr && p->preOrderGroupLabel >= pLoop->preOrderGroupLabel;
         p = p->prev) {
        for (MUINT32 q = 0, uiUses = IrUsePositionCount(p, IrUseAll); q < uiUses; ++q) {
            const IrOperandSlot& slot = IrUseSlot(p, IrUseAll, q);
            if (slot.defNode == pEntry && slot.operand.registerNumber == r) return true;
            if (slot.addressDefNode == pEntry && slot.operand.addressRegisterNumber == r) return true;
        }
        for (MUINT32 i = 0; i < p->outputCount(); ++i) {
            if (*p->outputRef(i, IrSlotAddressDef) == pEntry && p->output(i)->addressRegisterNumber == r) return true;
        }
    }
    return false;
}

bool DeadCodePass::buildCyclicPaths(IrGroupNode* pLoop) {
    if (pLoop->getKind() != IrNodeLoop || IrIsOpeningNode(pLoop)) return false;
    // Every carried value of this loop has its set already: no lookups. The
    // sets stay until the pipeline ends and the loop's outputs keep their
    // indices, so nothing could be missing.
    if (pLoop == pathsComplete) return true;
    for (MUINT32 j = 1; j < pLoop->outputCount(); ++j) {
        const MUINT32 uiKey = pLoop->output(j)->index;
        if (compiler.cyclicPaths->paths.contains(uiKey)) continue;
        IrGroupNode* pEntry = *pLoop->mergeRef(j, IrSlotDef);
        IrGroupNode* pBody = *pLoop->deMergeRef(j, IrSlotDef);
        if (pEntry == nullptr || pBody == nullptr) return false;
        CyclicPathNameSet* pSet = MNew<CyclicPathNameSet>(GetThreadMemoryPool());
        if (pSet == nullptr) return false;
        if (compiler.cyclicPaths->paths.findOrInsert(uiKey, pSet) == nullptr) {
            delete pSet;
            return false;
        }
        if (!traceCyclicPath(pBody, pEntry, pLoop, j)) return false;
    }
    // The sets by output, for the conflict tests of the loop's narrowings.
    pathsComplete = nullptr;
    loopSets.clear();
    for (MUINT32 k = 0; k < pLoop->outputCount(); ++k) {
        CyclicPathNameSet* const* ppSet = k != 0 ? compiler.cyclicPaths->paths.find(pLoop->output(k)->index) : nullptr;
        if (!loopSets.pushBack(ppSet != nullptr ? *ppSet : nullptr)) return false;
    }
    pathsComplete = pLoop;
    return true;
}

bool DeadCodePass::takeDeMergeRegisters(IrGroupNode* pLoop) {
    if (pLoop == deMergeLoop) return true;
    deMergeLoop = nullptr;
    deMergeRegisters.clear();
    for (MUINT32 i = 0; i < pLoop->outputCount(); ++i) {
        if (!deMergeRegisters.pushBack(pLoop->deMerge(i)->registerNumber)) return false;
    }
    std::sort(deMergeRegisters.begin(), deMergeRegisters.end());
    deMergeLoop = pLoop;
    return true;
}

bool DeadCodePass::traceCyclicPath(IrGroupNode* pStart, IrGroupNode* pStop, IrGroupNode* pLoop, MUINT32 j) {
    const MUINT32 uiKey = pLoop->output(j)->index;
    CyclicPathNameSet** ppSet = compiler.cyclicPaths->paths.find(uiKey);
    if (ppSet == nullptr || *ppSet == nullptr) return false;
    IrSortedMap<MUINT32, MUINT32>& names = (*ppSet)->names;
    auto note = [&](MUINT32 uiRegister) { return names.findOrInsert(uiRegister, 1) != nullptr; };

    // A depth-first walk with an explicit stack, in the order a recursive
    // walk takes: a node's outputs, then each link as it is met. A frame's
    // step counts through the value links of every use position, then their
    // address links, then the outputs' address links. The stack is the
    // pass's, kept for all walks.
    IrPoolVector<PathFrame>& stack = pathStack;
    stack.clear();
    if (!takeDeMergeRegisters(pLoop)) return false;
    auto enter = [&](IrGroupNode* pNode) {
        pNode->pathMark = uiKey;
        const IrGroupNodeOutput* const pOutputs = pNode->presentOutputs();
        for (MUINT32 o = 0; o < pNode->outputCount(); ++o) {
            const MUINT32 uiRegister = pOutputs[o].def.operand.registerNumber;
            if (!std::binary_search(deMergeRegisters.begin(), deMergeRegisters.end(), uiRegister)) continue;
            MUINT32* pCount = names.findOrInsert(uiRegister, 0);
            if (pCount == nullptr) return false;
            ++*pCount;
        }
        const MUINT32 uiUses = IrUsePositionCount(pNode, IrUseAll);
        return stack.pushBack(PathFrame{pNode, 0, uiUses, 2 * uiUses + pNode->outputCount()});
    };
    if (!enter(pStart)) return false;
    while (!stack.empty()) {
        PathFrame& f = stack.back();
        IrGroupNode* pNode = f.node;
        const MUINT32 uiUses = f.uses;
        if (f.step >= f.steps) {
            stack.popBack();
            continue;
        }
        const MUINT32 s = f.step++;
        IrGroupNode* pLinked;
        MUINT32 uiName;
        if (s < uiUses) {
            const IrOperandSlot& slot = IrUseSlot(pNode, IrUseAll, s);
            pLinked = slot.defNode;
            uiName = slot.operand.registerNumber;
        } else if (s < 2 * uiUses) {
            const IrOperandSlot& slot = IrUseSlot(pNode, IrUseAll, s - uiUses);
            pLinked = slot.addressDefNode;
            uiName = slot.operand.relative ? slot.operand.addressRegisterNumber : 0;
        } else {
            const IrOperandSlot& def = pNode->presentOutputs()[s - 2 * uiUses].def;  // s < f.steps
            pLinked = def.addressDefNode;
            uiName = def.operand.relative ? def.operand.addressRegisterNumber : 0;
        }
        if (pLinked == nullptr || pLinked->pathMark == uiKey) continue;
        if (pLinked != pStop && pLinked->preOrderGroupLabel >= pLoop->preOrderGroupLabel) {
            if (!enter(pLinked)) return false;  // f is not used after this
        } else if (!note(uiName)) {
            return false;
        }
    }
    return true;
}

bool DeadCodePass::hasPathConflict(IrGroupNode* pLoop, MUINT32 j, bool* pbConflict) const {
    if (j >= pLoop->outputCount() || pLoop->getKind() != IrNodeLoop || IrIsOpeningNode(pLoop)) return false;
    *pbConflict = false;
    const MUINT32 uiRegister = pLoop->output(j)->registerNumber;
    for (MUINT32 k = 1; k < pLoop->outputCount(); ++k) {
        if (k == j || *pLoop->mergeRef(k, IrSlotDef) == nullptr || *pLoop->deMergeRef(k, IrSlotDef) == nullptr)
            continue;
        const CyclicPathNameSet* pSet;
        if (pLoop == pathsComplete) {
            pSet = loopSets[k];
        } else {
            CyclicPathNameSet* const* ppSet = compiler.cyclicPaths->paths.find(pLoop->output(k)->index);
            pSet = ppSet != nullptr ? *ppSet : nullptr;
        }
        if (pSet == nullptr) return false;
        if (pSet->names.contains(uiRegister)) {
            *pbConflict = true;
            return true;
        }
    }
    return true;
}

bool DeadCodePass::narrowFirstOutputUses(IrGroupNode* pNode, bool* pbChanged) {
    // Calls and implicit definitions keep their reads whole.
    if (IsCallOrDefinition(pNode)) return true;
    const MUINT32 uiKind = pNode->getKind();
    IrGroupNodeOutput& first = pNode->outputRecord(0);
    const MUINT32 uiMask0 = first.def.operand.writeMask;
    // One use position: the inputs (those that may be narrowed), then merge
    // 0 and de-merge 0. The first position of a selection or a loop is its
    // condition, dropped whole when its scope holds no work.
    auto narrow = [&](IrOperandSlot& slot, bool bCondition) {
        IrOperand& use = slot.operand;
        const MUINT32 uiOld = use.readComponents();
        use.writeMask &= uiMask0;
        MUINT32 uiNew = use.readComponents();
        if (bCondition && (uiKind == IrNodeSelection || uiKind == IrNodeLoop)) {
            bool bEmpty = false;
            if (!scopeHasNoWork(pNode, &bEmpty)) return false;
            if (bEmpty) {
                use.writeMask = 0;
                *pbChanged = true;
                uiNew = 0;
            }
        }
        if (!DropsSomething(slot, uiOld, uiNew)) return true;
        if (uiNew == 0 && !slots.touch(pNode)) return false;
        return DropRead(use, &slot.defNode, &slot.addressDefNode, uiOld ^ uiNew, uiNew == 0);
    };
    const MUINT32 n = pNode->inputCount();
    IrGroupNodeInput* const pInputs = pNode->presentInputs();
    for (MUINT32 p = 0; p < n; ++p) {
        IrGroupNodeInput& r = pInputs[p];
        if ((r.flags & 1u) != 0 && !narrow(r.slot, p == 0)) return false;
    }
    // A node that keeps no de-merges has nothing to narrow there.
    return narrow(first.merge, n == 0) && (pNode->presentDeMerges() == nullptr || narrow(pNode->deMergeSlot(0), false));
}

bool DeadCodePass::narrowCarriedUses(IrGroupNode* pNode, bool* pbChanged) {
    if (IsCallOrDefinition(pNode)) return true;
    for (MUINT32 p = 0; p < IrUsePositionCount(pNode, IrUseLaterOutputs); ++p) {
        const MUINT32 j = p / 2 + 1;
        IrOperandSlot& slot = IrUseSlot(pNode, IrUseLaterOutputs, p);
        IrOperand& use = slot.operand;
        const MUINT32 uiMask = use.writeMask;
        const MUINT32 uiOld = use.readComponents();
        use.writeMask &= pNode->output(j)->writeMask;
        const MUINT32 uiNew = use.readComponents();
        const MUINT32 uiDropped = uiOld ^ uiNew;
        if (uiDropped != 0 && pNode->getKind() == IrNodeLoop) {
            IrGroupNode* pEntry = *pNode->mergeRef(j, IrSlotDef);
            bool bUndo = false;
            bool bLive = true;
            if (pEntry != nullptr && !isLoopLive(pNode, &bLive)) return false;
            if (pEntry != nullptr && bLive) {
                const MUINT32 n = pEntry->referrerCount;
                if (j == 1) {
                    bUndo = n > 2;
                } else if (n >= 2) {
                    if (!buildCyclicPaths(pNode) || !hasPathConflict(pNode, j, &bUndo)) return false;
                }
            }
            // The next iteration reads what the body leaves in the register.
            if (!bUndo) bUndo = loopReadsEntryValue(pNode, j);
            if (bUndo) {
                use.writeMask = uiMask;
                *pbChanged = true;
                continue;
            }
        }
        if (!DropsSomething(slot, uiOld, uiNew)) continue;
        if (uiNew == 0 && !slots.touch(pNode)) return false;
        if (!DropRead(use, &slot.defNode, &slot.addressDefNode, uiDropped, uiNew == 0)) return false;
    }
    return true;
}

bool DeadCodePass::deleteNode(IrGroupNode* pNode, bool* pbReleased) {
    IrNodeSet definers;
    bool bPinned = false;
    for (MUINT32 i = 0; i < pNode->outputCount(); ++i) {
        bPinned = bPinned || isPinnedOutput(*pNode->output(i));
        if (!AddToSet(definers, *pNode->outputRef(i, IrSlotAddressDef))) return false;
    }
    if (pNode->getKind() <= IrNodeGroup || bPinned) return true;
    for (MUINT32 p = 0; p < IrUsePositionCount(pNode, IrUseAll); ++p) {
        const IrOperandSlot& slot = IrUseSlot(pNode, IrUseAll, p);
        if (!AddToSet(definers, slot.defNode) || !AddToSet(definers, slot.addressDefNode)) return false;
    }
    for (const auto& e : definers) {
        e.value->releaseReferrer(0);
        *pbReleased = true;
    }
    for (MUINT32 i = 0; i < pNode->outputCount(); ++i) {
        if (!compiler.ssaVersions->erase(pNode->output(i)->index)) return false;
    }
    IrGroupNode::unlink(pNode, &compiler.groupNodeHead, &compiler.groupNodeTail);
    if (pNode->parent == nullptr) return false;
    if (pNode->statement == nullptr) return true;
    // A list holds each statement once, and the walk goes backwards: the
    // search from the list's last find downwards finds the entry a search
    // from the start would, without walking a long list for every deletion.
    IrStatementList& list = pNode->parent->children;
    if (list.clearAt(list.indexDownFromLast(pNode->statement)) == nullptr) return false;
    if (list.holeCount() == 1 && !holedLists.pushBack(&list)) return false;
    return true;
}

bool DeadCodePass::visit(IrGroupNode* pNode, bool* pbChanged, bool* pbReleased) {
    pNode->countsChanged = 0;
    slots.begin();
    IrGroupNodeOutput* const pOutputs = pNode->presentOutputs();
    for (MUINT32 i = 0; i < pNode->outputCount(); ++i) {
        IrGroupNodeOutput& r = pOutputs[i];
        IrOperand& def = r.def.operand;
        if (def.variableFlag && isPinnedOutput(def)) continue;
        const MUINT32 uiBefore = def.writeMask;
        MUINT32 uiMask = uiBefore;
        for (MUINT32 c = 0; c < 4; ++c) {
            if (r.uses[c] == 0) uiMask &= ~(1u << c);
        }
        def.writeMask = uiMask;
        // An output written no more drops its address link (if it has one).
        IrGroupNode** ppAddress = &r.def.addressDefNode;
        if (uiBefore == 0 || uiMask != 0 || *ppAddress == nullptr) continue;
        if (!IrReleaseOperandUses(def, nullptr, *ppAddress)) return false;
        if (!slots.touch(pNode)) return false;
        *ppAddress = nullptr;
    }
    if (pNode->outputCount() != 0 && !narrowFirstOutputUses(pNode, pbChanged)) return false;
    if (pNode->outputCount() >= 2 && !narrowCarriedUses(pNode, pbChanged)) return false;
    if (!slots.settle(pNode, pbReleased)) return false;
    return pNode->referrerCount != 0 || deleteNode(pNode, pbReleased);
}

// A node other than a scope bracket decides from its own records, the use
// counts of its outputs and its referrer count alone, and a visit leaves it
// where a second visit with the same counts changes nothing. So after the
// first sweep, such a node is visited again only when its counts moved since
// its last visit; the brackets read the nodes of their scope and are always
// visited. The sweeps do exactly what visiting every node would do.
bool DeadCodePass::run() {
    holedLists.clear();
    bool bOk = true;
    for (MUINT32 uiSweep = 0; bOk && uiSweep < kMaxSweeps; ++uiSweep) {
        bool bChanged = false;
        bool bReleased = false;
        for (current = compiler.groupNodeTail; current != nullptr;) {
            IrGroupNode* pBefore = current->prev;
            IrPrefetchAhead(pBefore, false);
            if ((uiSweep == 0 || current->countsChanged != 0 || current->getKind() <= IrNodeGroup) &&
                !visit(current, &bChanged, &bReleased)) {
                bOk = false;
                break;
            }
            current = pBefore;
        }
        if (!bChanged || !bReleased) break;
    }
    // Every list is whole again when the pass ends, failed or not.
    for (IrStatementList* pList : holedLists) pList->closeHoles();
    holedLists.clear();
    return bOk;
}
