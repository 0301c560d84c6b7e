/*
 * Builds, links, searches and prints the nodes of the group-node graph. New instruction nodes are
 * sized by their input and output counts, while the default node grows its record arrays and
 * publishes their address again after each growth. The list operations keep a doubly linked list
 * whose head and tail pointers belong to the caller. Searches and the dump go through the same
 * record accessors, which fall back on scratch records of the thread where a node has none. Call
 * nodes take a function's side effects as additional inputs, outputs and merges.
 */
#include "Common/ICD/GLSLCompiler/Tolvan/IrGroupNode.h"

#include "Common/ICD/GLSLCompiler/Include/InternalAssert.h"
#include "Common/ICD/GLSLCompiler/Tolvan/FinalCodePrinter.h"
#include "Common/ICD/GLSLCompiler/Tolvan/IrStatement.h"

namespace {

// Answer of a growable node asked for a record it does not have: an internal
// fault (which fails the compile under the compiler's recovery point) and a
// scratch record of the thread, so no caller touches memory outside a node.
thread_local IrGroupNodeInput t_scratchInput;
// One record per thread serves all nodes, so a reference to it holds good only until the next miss
// on that thread resets it.
thread_local IrGroupNodeOutput t_scratchOutput;
thread_local IrOperandSlot t_scratchDeMerge;

constexpr char kKindLetters[] = {'I', 'R', 'F', 'G', ' ', 'C', 'D', 'M'};

// A long program has a few of these nodes per statement, so their layout is
// what its compile holds: the header in 112 bytes (the kind shares a word with
// the counts flag), and no de-merge slots in the nodes that never split a
// value off.
static_assert(sizeof(IrGroupNodeOutput) == 168);
static_assert(sizeof(IrInstructionNode<3, 1>) == 112 + 3 * sizeof(IrGroupNodeInput) + sizeof(IrGroupNodeOutput));
// A 112-byte header and one 168-byte output make 280 bytes.
static_assert(sizeof(IrDefinitionGroupNode) == 112 + sizeof(IrGroupNodeOutput));

}  // namespace

// ---- the default node

IrDefaultGroupNode* IrDefaultGroupNode::create(MUINT32 uiKind) { return IrNodePoolNew<IrDefaultGroupNode>(uiKind); }

// Two outputs get room for six inputs, however few are asked for. With one output, zero inputs
// still get one slot and five round up to six.
IrGroupNode* IrNewInstructionNode(MUINT32 uiInputs, MUINT32 uiOutputs) {
    if (uiOutputs > 1) return IrInstructionNode<6, 2>::create();
    // Each node has room for exactly what it reads (a move that takes over
    // a definition's inputs takes its records too).
    if (uiInputs <= 1) return IrInstructionNode<1, 1>::create();
    if (uiInputs <= 2) return IrInstructionNode<2, 1>::create();
    if (uiInputs <= 3) return IrInstructionNode<3, 1>::create();
    if (uiInputs <= 4) return IrInstructionNode<4, 1>::create();
    return IrInstructionNode<6, 1>::create();
}

// Growing may move the records, so pointers and references taken from the node before the call
// must not be used after it. On false the node keeps the inputs it had.
bool IrDefaultGroupNode::addInput(const IrOperand& operand) {
    IrGroupNodeInput record;
    record.slot.operand = operand;
    if (!inputRecords.pushBack(record)) return false;
    setInputs(inputRecords.data(), inputRecords.size(), inputRecords.size());  // the records may have moved
    return true;
}

// Output i and de-merge slot i belong together, so both arrays must have the same length. As in
// addInput(), references to earlier records may be stale afterwards.
bool IrDefaultGroupNode::addOutput(const IrOperand& operand) {
    IrGroupNodeOutput record;
    record.def.operand = operand;
    // Both arrays grow, or neither: a refused de-merge slot takes the new
    // output back.
    if (!outputRecords.pushBack(record)) return false;
    if (!deMergeRecords.pushBack(IrOperandSlot{})) {
        outputRecords.popBack();
        return false;
    }
    setOutputs(outputRecords.data(), outputRecords.size(), outputRecords.size());  // the records may have moved
    setDeMerges(deMergeRecords.data());
    return true;
}

// The scratch record is reset before it is handed out, so what a caller wrote through an earlier
// miss is not read back as data.
IrGroupNodeInput& IrGroupNode::missingInput() {
    GLSL_ASSERT(0 && "a record of a node without inputs");
    t_scratchInput = IrGroupNodeInput{};
    return t_scratchInput;
}

IrGroupNodeOutput& IrGroupNode::missingOutput() {
    GLSL_ASSERT(0 && "a record of a node without outputs");
    t_scratchOutput = IrGroupNodeOutput{};
    return t_scratchOutput;
}

IrOperandSlot& IrGroupNode::missingDeMerge() {
    GLSL_ASSERT(0 && "a record of a node without outputs");
    t_scratchDeMerge = IrOperandSlot{};
    return t_scratchDeMerge;
}

// Unlike the missing variants this raises no fault. The caller gets a default slot, and anything
// written to it is lost at the next reset.
IrOperandSlot& IrGroupNode::emptyDeMerge() {
    t_scratchDeMerge = IrOperandSlot{};
    return t_scratchDeMerge;
}

// ---- list operations

void IrGroupNode::append(IrGroupNode* pNode, IrGroupNode** ppHead, IrGroupNode** ppTail) {
    // Both links are overwritten, so the node must not be in a list at this point; unlink() leaves
    // it ready for this.
    pNode->next = nullptr;
    pNode->prev = *ppTail;
    if (*ppTail != nullptr) {
        (*ppTail)->next = pNode;
    } else {
        *ppHead = pNode;
    }
    *ppTail = pNode;
}

// The mirror of append(): on an empty list, head and tail both end up at the node.
void IrGroupNode::prepend(IrGroupNode* pNode, IrGroupNode** ppHead, IrGroupNode** ppTail) {
    pNode->prev = nullptr;
    pNode->next = *ppHead;
    if (*ppHead != nullptr) {
        (*ppHead)->prev = pNode;
    } else {
        *ppTail = pNode;
    }
    *ppHead = pNode;
}

// pPosition must be in the list. The tail goes through append(), which moves *ppTail along, so
// pPosition->next is not null below.
void IrGroupNode::insertAfter(IrGroupNode* pNode, IrGroupNode** ppHead, IrGroupNode** ppTail, IrGroupNode* pPosition) {
    if (pPosition == *ppTail) {
        append(pNode, ppHead, ppTail);
        return;
    }
    pNode->prev = pPosition;
    pNode->next = pPosition->next;
    // The old successor is reached through pPosition->next, so its back link has to be set before
    // that pointer changes. Putting B after A in the list A, C first sets C's prev to B, then A's
    // next to B.
    pPosition->next->prev = pNode;
    pPosition->next = pNode;
}

// The head goes through prepend(), which moves *ppHead and leaves pPosition->prev not null for the
// code below.
void IrGroupNode::insertBefore(IrGroupNode* pNode, IrGroupNode** ppHead, IrGroupNode** ppTail, IrGroupNode* pPosition) {
    if (pPosition == *ppHead) {
        prepend(pNode, ppHead, ppTail);
        return;
    }
    pNode->next = pPosition;
    pNode->prev = pPosition->prev;
    // The order matters as in insertAfter(): pPosition->prev is still needed here and is
    // overwritten last.
    pPosition->prev->next = pNode;
    pPosition->prev = pNode;
}

// pNode must be in this list: when head and tail are equal the list is emptied without a look at
// which node was passed. The node is detached, not freed.
void IrGroupNode::unlink(IrGroupNode* pNode, IrGroupNode** ppHead, IrGroupNode** ppTail) {
    if (*ppHead == *ppTail) {
        *ppHead = nullptr;
        *ppTail = nullptr;
    } else {
        if (pNode->prev != nullptr) {
            pNode->prev->next = pNode->next;
        } else {
            *ppHead = pNode->next;
        }
        if (pNode->next != nullptr) {
            pNode->next->prev = pNode->prev;
        } else {
            *ppTail = pNode->prev;
        }
    }
    // A walk that unlinks its current node has to fetch the next pointer beforehand, because it is
    // null afterwards.
    pNode->prev = nullptr;
    pNode->next = nullptr;
}

// ---- searches

bool IrGroupNode::findOperand(const IrOperand& operand, MUINT32 uiFlags) {
    // A candidate has to pass each test whose flag is set; with no test flag, any candidate
    // matches. The flags also pick the record groups to search, and with none picked the answer is
    // false.
    auto matches = [&](const IrOperand& candidate) {
        if ((uiFlags & IrFindShape) && !operand.sameShape(candidate)) return false;
        if ((uiFlags & IrFindKind) && !operand.sameKind(candidate)) return false;
        if ((uiFlags & IrFindRegister) && !operand.sameRegister(candidate)) return false;
        if ((uiFlags & IrFindIndex) && !operand.sameIndex(candidate)) return false;
        if (uiFlags & IrFindComponents) {
            const MUINT32 uiMine = operand.readComponents();
            const MUINT32 uiTheirs = candidate.readComponents();
            for (MUINT32 c = 0; c < 4; ++c) {
                // Compares only the components asked for. Reading xy (3) against xw (9) differs in
                // 10, that is y and w, so a search on X alone still matches and one on Y does not.
                if ((uiFlags & (IrFindComponentX << c)) && ((uiMine ^ uiTheirs) & (1u << c))) return false;
            }
        }
        return true;
    };
    if (uiFlags & IrFindInOutputs) {
        for (MUINT32 i = 0; i < outputCount(); ++i) {
            if (matches(*output(i))) return true;
        }
    }
    if (uiFlags & IrFindInInputs) {
        for (MUINT32 i = 0; i < inputCount(); ++i) {
            if (matches(*input(i))) return true;
        }
    }
    if (uiFlags & IrFindInMerges) {
        for (MUINT32 i = 0; i < outputCount(); ++i) {
            if (matches(*merge(i))) return true;
        }
    }
    if (uiFlags & IrFindInDeMerges) {
        for (MUINT32 i = 0; i < outputCount(); ++i) {
            if (matches(*deMerge(i))) return true;
        }
    }
    return false;
}

// The answer is in *pbResult; the return value is true in every case. Both arguments must lead to
// a node, as neither is tested for null.
bool IrGroupNode::sameCondition(IrGroupNode* const* ppA, IrGroupNode* const* ppB, bool* pbResult) {
    const IrOperand* apGp[2] = {nullptr, nullptr};
    bool bPredicated = false;
    IrGroupNode* apNodes[2] = {*ppA, *ppB};
    for (MUINT32 n = 0; n < 2; ++n) {
        for (MUINT32 i = 0; i < apNodes[n]->inputCount(); ++i) {
            const IrOperand* pInput = apNodes[n]->input(i);
            if (pInput->registerKind == IrRegPredicate) bPredicated = true;
            // Only the first group predicate of a node is compared; later ones are ignored.
            if (pInput->registerKind == IrRegGroupPredicate && apGp[n] == nullptr) apGp[n] = pInput;
        }
    }
    // A plain predicate on either node gives false, even if both read the same one. A group
    // predicate on one node only is also false, and two must have the same value. Nodes without
    // predicates match.
    if (bPredicated) {
        *pbResult = false;
    } else if (apGp[0] != nullptr || apGp[1] != nullptr) {
        *pbResult = apGp[0] != nullptr && apGp[1] != nullptr && apGp[0]->sameValue(*apGp[1]);
    } else {
        *pbResult = true;
    }
    return true;
}

// Gathers the nodes that this node's records point to as definers. The key is the node's address,
// so a definer read twice is in the set once. On false the entries added so far stay in the set.
bool IrGroupNode::collectReferences(IrSortedMap<uintptr_t, IrGroupNode*>& set) {
    auto insert = [&](IrGroupNode* p) {
        return p == nullptr || set.findOrInsert(reinterpret_cast<uintptr_t>(p), p) != nullptr;
    };
    for (MUINT32 i = 0; i < outputCount(); ++i) {
        // Outputs contribute their address definer only; the value part of an output is written,
        // not read.
        if (!insert(*outputRef(i, IrSlotAddressDef))) return false;
    }
    for (MUINT32 i = 0; i < inputCount(); ++i) {
        if (!insert(*inputRef(i, IrSlotDef)) || !insert(*inputRef(i, IrSlotAddressDef))) return false;
    }
    for (MUINT32 i = 0; i < outputCount(); ++i) {
        if (!insert(*mergeRef(i, IrSlotDef)) || !insert(*mergeRef(i, IrSlotAddressDef))) return false;
    }
    for (MUINT32 i = 0; i < outputCount(); ++i) {
        if (!insert(*deMergeRef(i, IrSlotDef)) || !insert(*deMergeRef(i, IrSlotAddressDef))) return false;
    }
    return true;
}

// ---- positions of the use operands

bool IrUseNarrowable(IrGroupNode* pNode, MUINT32 p) { return p >= pNode->inputCount() || pNode->inputPFlag(p) != 0; }

// ---- the dump line

void IrGroupNode::dump(TInfoSink& sink) {
    const MUINT32 uiKind = getKind();
    const char szLetter[2] = {uiKind < 8 ? kKindLetters[uiKind] : 'I', 0};
    sink.debug.writeFormatted("0x%lx : %s (%u) { %s%s%s } ",
                              static_cast<unsigned long>(reinterpret_cast<uintptr_t>(this)), szLetter, referrerCount,
                              (flags & IrNodeFlagShared) ? "M" : "", (flags & IrNodeFlagConditional) ? "C" : "",
                              (flags & IrNodeFlagPredicated) ? "P" : "");
    bool bMerges = false;
    bool bDeMerges = false;
    for (MUINT32 i = 0; i < outputCount(); ++i) {
        if (i != 0) sink.debug.write(", ");
        FinalCodePrinter::formatDestOperand(*output(i), sink, IrPrintNodeDump);
        // Noted while the outputs are printed, so that the merge and de-merge lists appear only if
        // some output has one.
        bMerges = bMerges || merge(i)->present();
        bDeMerges = bDeMerges || deMerge(i)->present();
    }
    for (MUINT32 i = 0; i < inputCount(); ++i) {
        sink.debug.write(i == 0 ? " <= " : ", ");
        FinalCodePrinter::formatOperand(*input(i), sink, IrModNone, IrPrintNodeDump);
        if (inputPFlag(i)) sink.debug.write(" { P }");
    }
    if (bMerges) {
        for (MUINT32 i = 0; i < outputCount(); ++i) {
            sink.debug.write(i == 0 ? " Merge: " : ", ");
            // The star holds the place of an output without a merge, so entry i of the list still
            // belongs to output i.
            if (!merge(i)->present()) {
                sink.debug.write("*");
                continue;
            }
            FinalCodePrinter::formatOperand(*merge(i), sink, IrModNone, IrPrintNodeDump);
            const MUINT32 uiMask = mergeMask(i);
            if (uiMask != 0) {
                // A mask of 5 prints as { xz }.
                sink.debug.writeFormatted(" { %s%s%s%s }", (uiMask & IrMaskX) ? "x" : "", (uiMask & IrMaskY) ? "y" : "",
                                          (uiMask & IrMaskZ) ? "z" : "", (uiMask & IrMaskW) ? "w" : "");
            }
        }
    }
    if (bDeMerges) {
        for (MUINT32 i = 0; i < outputCount(); ++i) {
            sink.debug.write(i == 0 ? " De-Merge: " : ", ");
            if (deMerge(i)->present()) {
                FinalCodePrinter::formatOperand(*deMerge(i), sink, IrModNone, IrPrintNodeDump);
            } else {
                sink.debug.write("*");
            }
        }
    }
    // A node without a statement prints its location as [0:0].
    const IrSourceLoc loc = statement != nullptr ? statement->getSourceLoc() : IrSourceLoc{0, 0};
    sink.debug.writeFormatted(" // [%i:%i], PreOrderGroupLabel %u\n", loc.stringIndex, loc.line, preOrderGroupLabel);
}

// ---- calls

bool IrCallGroupNode::addSideEffects(IrGroupNode* pNode, IrFunctionGroup* pFunction, bool bSkipInterface,
                                     bool* pbExpand) {
    *pbExpand = false;
    // A call under a condition may not take place, and its outputs must then keep their old
    // values.
    const bool bMerging = (pNode->flags & (IrNodeFlagPredicated | IrNodeFlagConditional)) != 0;
    for (const auto& e : pFunction->getSideEffects()) {
        const IrOperand& operand = e.value.operand;
        // An entry without an operand only passes its expand flag to the caller and adds no
        // record.
        if (!operand.present()) {
            *pbExpand = (e.value.flags & IrSideEffectExpand) != 0;
            continue;
        }
        if (operand.registerKind == IrRegLabel || (bSkipInterface && operand.parameterFlag)) continue;
        // Operands the function writes become inputs as well. A false return leaves the records
        // added so far in the node.
        if (!pNode->addInput(operand)) return false;
        // The new input is the last one, hence the count minus one. With its flag at 0,
        // IrUseNarrowable() answers false for it.
        pNode->setInputPFlag(pNode->inputCount() - 1, 0);
        if (!(e.value.flags & IrSideEffectWritten)) continue;
        if (!pNode->addOutput(operand)) return false;
        if (bMerging) {
            // The merge brings in the old value in all four components, and the merge mask names
            // those the call writes itself. An operand written in xy gives merge mask 3 and output
            // mask xyzw, with z and w taken from the merge.
            const MUINT32 o = pNode->outputCount() - 1;
            *pNode->merge(o) = operand;
            pNode->merge(o)->writeMask = IrMaskXYZW;
            pNode->setMergeMask(o, operand.writeMask);
            pNode->output(o)->writeMask = IrMaskXYZW;
        }
    }
    return true;
}
