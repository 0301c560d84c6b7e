/*
 * Walks a tree of statement groups, where one recursion prints the tree, appends opening and
 * closing nodes to the context's node list, or executes the program, depending on ctx.mode. visit
 * calls enter, runs the children while repeatCount lasts, asks endIteration whether to go round
 * again, and finishes with leave. During execution the condition of the running code lives in the
 * gp register's conditional stack: enter pushes a level and leave pops it, with conditionFlag
 * telling both whether there is one. Separately, groups are written as tokens between a begin and
 * an end marker instruction, and the read methods restore a group's fields from those markers.
 */
#include "Common/ICD/GLSLCompiler/Tolvan/IrStatement.h"

#include "Common/ICD/GLSLCompiler/Tolvan/FinalCodePrinter.h"
#include "Common/ICD/GLSLCompiler/Tolvan/IrGroupNode.h"
#include "Common/ICD/GLSLCompiler/Tolvan/IrInstruction.h"
#include "Common/ICD/GLSLCompiler/Tolvan/IrSimulator.h"
#include "Common/ICD/GLSLCompiler/Tolvan/IrWalkContext.h"

// ---- the plain group

IrGroup* IrGroup::create() { return IrPoolNew<IrGroup>(); }

// Null when anything in the tree below could not be cloned, so a half-filled copy is not handed
// out.
IrGroup* IrGroup::createCopy(const IrGroup& source) {
    IrGroup* pCopy = create();
    return pCopy != nullptr && pCopy->copyGroup(source) ? pCopy : nullptr;
}

// Expects a freshly created target, because children are appended to whatever is there. They are
// cloned, not shared, so changing the copy's statements leaves the source alone.
bool IrGroup::copyGroup(const IrGroup& source) {
    setSourceLoc(source.line, source.stringIndex);
    for (MUINT32 i = 0; i < source.children.size(); ++i) {
        IrStatement* pChild = source.children.at(i)->clone();
        if (pChild == nullptr || !children.pushBack(pChild)) return false;
    }
    repeatCount = source.repeatCount;
    conditionFlag = source.conditionFlag;
    // The copy keeps the source's id, so the two cannot be told apart by groupId.
    groupId = source.groupId;
    return true;
}

// False from any step goes straight up through the enclosing visits and ends the walk; leave and
// popStatement are then not run.
bool IrGroup::visit(IrWalkContext& ctx) {
    if (!ctx.pushStatement(this)) return false;
    if (!enter(ctx)) return false;
    for (;;) {
        // enter normally sets the count to 1, which gives one pass, or 0 to skip the body. The
        // final test also decrements the zero, which leave repairs by setting the count back to 1.
        const MUINT32 uiTaken = repeatCount--;
        if (uiTaken == 0) break;
        // The count is read again before each child: children appended
        // during the iteration are visited in it.
        for (MUINT32 i = 0; i < children.size(); ++i) {
            if (!children.at(i)->visit(ctx)) return false;
        }
        // The chance to go round again: a loop sets repeatCount back to 1 here, and the test above
        // then finds another pass.
        if (!endIteration(ctx)) return false;
    }
    // Runs even when the body was skipped, so a level pushed by enter, the print indent and the
    // label stack are brought back in balance.
    if (!leave(ctx)) return false;
    ctx.popStatement();
    return true;
}

void IrGroup::decideConditionFlag(const IrWalkContext& ctx) {
    const MINT32 iLoop = ctx.findEnclosingKind(IrKindLoop);
    // A group inside a loop with a non-zero id is made conditional whatever its flag was, so it
    // gets its own level on the conditional stack.
    if (iLoop >= 0 && ctx.enclosing(static_cast<MUINT32>(iLoop))->groupId != 0) {
        conditionFlag = 1;
    } else {
        // Reduces the flag to 0 or 1; newMarker stores only its lowest bit.
        conditionFlag = conditionFlag != 0 ? 1 : 0;
    }
}

bool IrGroup::enter(IrWalkContext& ctx) {
    repeatCount = 1;
    switch (ctx.mode) {
    case IrWalkPrint:
        print(*ctx.infoSink, ctx.printIndent);
        // The children print one step deeper; leave takes the step back.
        ++ctx.printIndent;
        return true;
    case IrWalkBuildGroupNodes: decideConditionFlag(ctx); return appendBoundaryNode(ctx, IrNodeGroup, true, nullptr);
    case IrWalkExecute: {
        // Must come before the push and must not be repeated before leave, which uses the same
        // flag to decide whether to pop.
        decideConditionFlag(ctx);
        const IrOperand gp = MakeGroupPredicateOperand(ctx.groupPredicateNumber);
        if (conditionFlag && !IrSimulator::pushConditionCopy(ctx, gp, getSourceLoc())) return false;
        if (groupId != 1) return true;
        // The first group of the program starts with one set bit.
        const MUINT32 auiStart[4] = {1, 0, 0, 0};
        // Written after the possible push, so it has the last word. A fresh gp register in the
        // executor holds the test pattern, and this store gives the program a known, true
        // condition.
        return IrSimulator::storeResult(ctx, gp, auiStart);
    }
    // Other modes need nothing at the boundary, but the children are still visited once.
    default: return true;
    }
}

bool IrGroup::leave(IrWalkContext& ctx) {
    // Restores the count that visit has decremented past zero, so the group is ready for the next
    // walk.
    repeatCount = 1;
    switch (ctx.mode) {
    case IrWalkPrint: --ctx.printIndent; return true;
    case IrWalkBuildGroupNodes: return appendBoundaryNode(ctx, IrNodeGroup, false, nullptr);
    case IrWalkExecute: return executeConditionalExit(ctx);
    default: return true;
    }
}

// Builds one node for the start or end of this group and appends it. The node joins the list only
// after its operands have been added, so a failure leaves the list as it was.
bool IrGroup::appendBoundaryNode(IrWalkContext& ctx, MUINT32 uiNodeKind, bool bOpening, const IrOperand* pCondition) {
    IrDefaultGroupNode* pNode = IrDefaultGroupNode::create(uiNodeKind);
    if (pNode == nullptr) return false;
    pNode->isOpening = bOpening ? 1 : 0;
    // An opening node pushes a label and its closing node reads the same one before popping it, so
    // both ends of a group carry equal labels.
    if (bOpening && !ctx.pushLabel()) return false;
    pNode->preOrderGroupLabel = ctx.topLabel();
    if (!bOpening) ctx.popLabel();
    // The condition has to be the first input: TakeConditionFromNode reads it back as input 0. The
    // gp operand follows it.
    if (pCondition != nullptr && !pNode->addInput(*pCondition)) return false;
    const IrOperand gp = MakeGroupPredicateOperand(ctx.groupPredicateNumber);
    if (conditionFlag) {
        pNode->flags |= IrNodeFlagConditional;
        // A conditional boundary pushes or pops the stack, so it both reads and rewrites gp and
        // names it on both sides.
        if (!pNode->addInput(gp) || !pNode->addOutput(gp)) return false;
    }
    // The opening node of the program's first group defines the gp operand.
    if (bOpening && uiNodeKind == IrNodeGroup && groupId == 1 && !pNode->addOutput(gp)) return false;
    // The link back to the group; updateFromNode compares it to refuse nodes of other groups.
    pNode->statement = this;
    // visit has already pushed this group, so the entry one further out is its parent.
    pNode->parent = ctx.enclosing(1);
    IrGroupNode::append(pNode, &ctx.nodeHead, &ctx.nodeTail);
    ++ctx.nodeCount;
    return true;
}

// The shared entry of selections and loops. They always take a level on the conditional stack, so
// the flag is set outright instead of being decided from the enclosing loop.
bool IrGroup::enterWithCondition(IrWalkContext& ctx, MUINT32 uiNodeKind, const IrOperand& condition,
                                 MUINT32 uiModifier) {
    repeatCount = 1;
    switch (ctx.mode) {
    // The flag is set before the node is built, because appendBoundaryNode reads it to add the gp
    // operands.
    case IrWalkBuildGroupNodes: conditionFlag = 1; return appendBoundaryNode(ctx, uiNodeKind, true, &condition);
    case IrWalkExecute: {
        conditionFlag = 1;
        const IrOperand gp = MakeGroupPredicateOperand(ctx.groupPredicateNumber);
        // Only the code bits are compared; any modifier other than the negation leaves the
        // condition as it is.
        const MUINT32 uiInvert = (uiModifier & IrModifierCodeMask) == IrModNot ? 1 : 0;
        if (!IrSimulator::pushCondition(ctx, gp, condition, uiInvert, getSourceLoc())) return false;
        // Read after the push, so the answer already includes the surrounding condition. A count
        // of 0 skips the children, while leave still pops the level pushed above.
        if (IrSimulator::readCondition(ctx, gp, 0) == 0) repeatCount = 0;
        return true;
    }
    // The qualified call matters: a plain enter(ctx) would reach the derived class again, which
    // calls this method, without end.
    default: return IrGroup::enter(ctx);
    }
}

bool IrGroup::leaveAs(IrWalkContext& ctx, MUINT32 uiNodeKind) {
    repeatCount = 1;
    // Only node building needs the specific kind; printing and execution end like a plain group,
    // where the set conditionFlag causes the pop.
    if (ctx.mode == IrWalkBuildGroupNodes) return appendBoundaryNode(ctx, uiNodeKind, false, nullptr);
    return IrGroup::leave(ctx);
}

bool IrGroup::writeConditionMarker(IrWordVector& tokens, MUINT32 uiOpcode, const IrOperand& condition,
                                   MUINT32 uiModifier, const IrOperand* pSource0) {
    // Created with location and flag, since readConditionMarker takes both back from the marker.
    IrInstruction* pMarker = newMarker(uiOpcode, true);
    if (pMarker == nullptr) return false;
    pMarker->writablePredicate() = condition;
    // Replaces the code bits only and keeps the other bits of the new marker's modifier.
    pMarker->predicateModifier = (pMarker->predicateModifier & ~IrModifierCodeMask) | (uiModifier & IrModifierCodeMask);
    if (pSource0 != nullptr) {
        pMarker->src[0] = *pSource0;
        pMarker->srcModifier[0] &= ~IrModifierCodeMask;
    }
    return pMarker->writeTokens(tokens);
}

IrInstruction* IrGroup::readConditionMarker(IrTokenSpan tokens, MUINT32& uiCursor, MUINT32 uiOpcodeA, MUINT32 uiOpcodeB,
                                            IrOperand& condition, MUINT32& uiModifier) {
    // Two opcodes are accepted because a selection may open as IF or ELSE; a caller with one
    // opening passes it twice. On failure the group's fields and the condition are untouched.
    IrInstruction* pMarker = readMarkerInstruction(tokens, uiCursor, uiOpcodeA, uiOpcodeB);
    if (pMarker == nullptr) return nullptr;
    conditionFlag = pMarker->markFlag;
    condition = pMarker->predicate();
    uiModifier = (uiModifier & ~IrModifierCodeMask) | (pMarker->predicateModifier & IrModifierCodeMask);
    setSourceLoc(pMarker->line, pMarker->stringIndex);
    // The marker is handed back so that the caller can take what is specific to its kind, such as
    // the opcode or the source operands.
    return pMarker;
}

bool IrGroup::executeConditionalExit(IrWalkContext& ctx) {
    // Mirrors the push in enter: a group that pushed no level must not pop one, or it would remove
    // the level of the group around it.
    if (!conditionFlag) return true;
    return IrSimulator::popCondition(ctx, MakeGroupPredicateOperand(ctx.groupPredicateNumber), getSourceLoc());
}

// ---- markers

IrInstruction* IrGroup::newMarker(MUINT32 uiOpcode, bool bWithLocation) const {
    IrInstruction* pMarker = IrInstruction::create();
    if (pMarker == nullptr) return nullptr;
    pMarker->opcode = static_cast<MUINT16>(uiOpcode);
    // Begin markers carry the location and the flag. End markers are written without them, and the
    // readEnd methods check nothing but the opcode.
    if (bWithLocation) {
        pMarker->setSourceLoc(line, stringIndex);
        pMarker->markFlag = conditionFlag & 1u;
    }
    return pMarker;
}

IrInstruction* IrGroup::readMarkerInstruction(IrTokenSpan tokens, MUINT32& uiCursor, MUINT32 uiOpcodeA,
                                              MUINT32 uiOpcodeB) {
    IrInstruction* pMarker = IrInstruction::create();
    if (pMarker == nullptr || !pMarker->readTokens(tokens, uiCursor)) return nullptr;
    // The opcode can be checked only once the instruction has been read; a marker of another kind
    // gives null.
    return pMarker->opcode == uiOpcodeA || pMarker->opcode == uiOpcodeB ? pMarker : nullptr;
}

// The token order is begin marker, children in order, end marker. Nested groups write their own
// markers inside, so the stream nests like the tree.
bool IrGroup::writeTokens(IrWordVector& tokens) {
    if (!writeBegin(tokens)) return false;
    for (MUINT32 i = 0; i < children.size(); ++i) {
        if (!children.at(i)->writeTokens(tokens)) return false;
    }
    return writeEnd(tokens);
}

bool IrGroup::writeBegin(IrWordVector& tokens) {
    IrInstruction* pMarker = newMarker(IrOpGroupBegin, true);
    return pMarker != nullptr && pMarker->writeTokens(tokens);
}

bool IrGroup::writeEnd(IrWordVector& tokens) {
    IrInstruction* pMarker = newMarker(IrOpGroupEnd, false);
    return pMarker != nullptr && pMarker->writeTokens(tokens);
}

bool IrGroup::readBegin(IrTokenSpan tokens, MUINT32& uiCursor) {
    IrInstruction* pMarker = readMarkerInstruction(tokens, uiCursor, IrOpGroupBegin, IrOpGroupBegin);
    if (pMarker == nullptr) return false;
    // Flag and location are what a plain group's marker restores. The id is not taken from it,
    // unlike for a function group.
    conditionFlag = pMarker->markFlag;
    setSourceLoc(pMarker->line, pMarker->stringIndex);
    return true;
}

bool IrGroup::readEnd(IrTokenSpan tokens, MUINT32& uiCursor) {
    return readMarkerInstruction(tokens, uiCursor, IrOpGroupEnd, IrOpGroupEnd) != nullptr;
}

bool IrGroup::readMarker(IrTokenSpan tokens, MUINT32& uiCursor) {
    // Tested before the look at the next word below; an exhausted or null span is a failure, not
    // an end of input.
    if (tokens.words == nullptr || uiCursor >= tokens.count) return false;
    // The opcode sits in the low 16 bits of the instruction's first word. This only peeks: the
    // cursor stays put until readBegin or readEnd reads the whole marker and checks that its
    // opcode fits this kind of group.
    switch (tokens.words[uiCursor] & 0xFFFFu) {
    case IrOpFunctionBegin:
    case IrOpLoopBegin:
    case IrOpSelectionBegin:
    case IrOpGroupBegin: return readBegin(tokens, uiCursor);
    case IrOpFunctionEnd:
    case IrOpLoopEnd:
    case IrOpSelectionEnd:
    case IrOpGroupEnd: return readEnd(tokens, uiCursor);
    default: return false;
    }
}

// ---- function groups

IrFunctionGroup* IrFunctionGroup::create() { return IrPoolNew<IrFunctionGroup>(); }

// Copies the common part first, then the function's own tables entry by entry, so that the two
// functions do not share containers.
IrFunctionGroup* IrFunctionGroup::createCopy(const IrFunctionGroup& source) {
    IrFunctionGroup* pCopy = create();
    if (pCopy == nullptr || !pCopy->copyGroup(source)) return nullptr;
    for (const auto& e : source.signature) {
        if (pCopy->signature.findOrInsert(e.key, e.value) == nullptr) return nullptr;
    }
    // Appended one by one, which keeps the parameters in the source's order.
    for (MUINT32 uiKey : source.parameterKeys) {
        if (!pCopy->parameterKeys.pushBack(uiKey)) return nullptr;
    }
    for (const auto& e : source.sideEffects) {
        if (pCopy->sideEffects.findOrInsert(e.key, e.value) == nullptr) return nullptr;
    }
    pCopy->flags = source.flags;
    return pCopy;
}

bool IrFunctionGroup::print(TInfoSink& sink, MINT32 iIndent) {
    sink.debug.write("\n");
    FinalCodePrinter::printIndent(sink, iIndent);
    sink.debug.writeFormatted("FUNC_%u // [%i:%i]\n", groupId, stringIndex, line);
    return true;
}

// A function has no condition to take back, so this only confirms that the node belongs to it.
bool IrFunctionGroup::updateFromNode(IrGroupNode* pNode) { return pNode != nullptr && pNode->statement == this; }

bool IrFunctionGroup::enter(IrWalkContext& ctx) {
    repeatCount = 1;
    switch (ctx.mode) {
    // A function is conditional wherever it stands, without asking decideConditionFlag. Its
    // boundary nodes therefore always name gp.
    case IrWalkBuildGroupNodes: conditionFlag = 1; return appendBoundaryNode(ctx, IrNodeFunction, true, nullptr);
    case IrWalkExecute:
        conditionFlag = 1;
        // Pushes a copy of the caller's condition, so bits cleared inside the function's own level
        // are gone again after the pop in leave.
        return IrSimulator::pushConditionCopy(ctx, MakeGroupPredicateOperand(ctx.groupPredicateNumber), getSourceLoc());
    default: return IrGroup::enter(ctx);
    }
}

bool IrFunctionGroup::leave(IrWalkContext& ctx) { return leaveAs(ctx, IrNodeFunction); }

bool IrFunctionGroup::writeBegin(IrWordVector& tokens) {
    IrInstruction* pMarker = newMarker(IrOpFunctionBegin, true);
    if (pMarker == nullptr) return false;
    // The id travels as a label operand in source 0, and readBegin takes it back from that
    // operand's register number. Both sides must use the same slot.
    pMarker->src[0] = MakeLabelOperand(groupId);
    pMarker->srcModifier[0] &= ~IrModifierCodeMask;
    return pMarker->writeTokens(tokens);
}

bool IrFunctionGroup::writeEnd(IrWordVector& tokens) {
    IrInstruction* pMarker = newMarker(IrOpFunctionEnd, false);
    return pMarker != nullptr && pMarker->writeTokens(tokens);
}

bool IrFunctionGroup::readBegin(IrTokenSpan tokens, MUINT32& uiCursor) {
    IrInstruction* pMarker = readMarkerInstruction(tokens, uiCursor, IrOpFunctionBegin, IrOpFunctionBegin);
    if (pMarker == nullptr) return false;
    conditionFlag = pMarker->markFlag;
    groupId = pMarker->src[0].registerNumber;
    setSourceLoc(pMarker->line, pMarker->stringIndex);
    return true;
}

bool IrFunctionGroup::readEnd(IrTokenSpan tokens, MUINT32& uiCursor) {
    return readMarkerInstruction(tokens, uiCursor, IrOpFunctionEnd, IrOpFunctionEnd) != nullptr;
}

// ---- selection and loop groups share their condition's handling

namespace {

// The condition taken back from the opening node: input 0 with the SSA
// indices replaced by the register numbers.
bool TakeConditionFromNode(IrStatement* pSelf, IrOperand& condition, IrGroupNode* pNode) {
    // Also what makes the cast below valid: the boundary nodes that carry this group as their
    // statement are created by appendBoundaryNode as IrDefaultGroupNode.
    if (pNode == nullptr || pNode->statement != pSelf) return false;
    IrDefaultGroupNode* pBoundary = static_cast<IrDefaultGroupNode*>(pNode);
    // The closing node was built without a condition, so there is nothing to take; that still
    // counts as success.
    if (!pBoundary->isOpening) return true;
    condition = *pNode->input(0);
    // Has to follow the assignment, which brings in the node's indices for both the register and
    // the address register.
    condition.index = condition.registerNumber;
    condition.addressIndex = condition.addressRegisterNumber;
    return true;
}

// A null condition prints the word and the location alone, as ELSE needs. The word brings its own
// trailing blank, and the caller has already written the indent.
void PrintConditionLine(TInfoSink& sink, const char* pszWord, const IrOperand* pCondition, MUINT32 uiModifier,
                        IrSourceLoc loc) {
    sink.debug.write(pszWord);
    if (pCondition != nullptr) FinalCodePrinter::formatOperand(*pCondition, sink, uiModifier, IrPrintListing);
    sink.debug.writeFormatted(" // [%i:%i]\n", loc.stringIndex, loc.line);
}

}  // namespace

IrSelectionGroup* IrSelectionGroup::create() { return IrPoolNew<IrSelectionGroup>(); }

// The condition is copied with its modifier; one without the other could reverse the test.
IrSelectionGroup* IrSelectionGroup::createCopy(const IrSelectionGroup& source) {
    IrSelectionGroup* pCopy = create();
    if (pCopy == nullptr || !pCopy->copyGroup(source)) return nullptr;
    pCopy->condition = source.condition;
    pCopy->conditionModifier = source.conditionModifier;
    pCopy->isElse = source.isElse;
    return pCopy;
}

bool IrSelectionGroup::print(TInfoSink& sink, MINT32 iIndent) {
    // An ELSE line follows its IF part without a blank line between them.
    if (!isElse) sink.debug.write("\n");
    FinalCodePrinter::printIndent(sink, iIndent);
    // An else part is the if's condition negated: it prints no condition.
    PrintConditionLine(sink, isElse ? "ELSE " : "IF ", isElse ? nullptr : &condition,
                       conditionModifier & IrModifierCodeMask, getSourceLoc());
    return true;
}

bool IrSelectionGroup::updateFromNode(IrGroupNode* pNode) { return TakeConditionFromNode(this, condition, pNode); }

bool IrSelectionGroup::enter(IrWalkContext& ctx) {
    // An ELSE part gets no special treatment here: it runs by its own condition and modifier like
    // an IF.
    return enterWithCondition(ctx, IrNodeSelection, condition, conditionModifier);
}

bool IrSelectionGroup::leave(IrWalkContext& ctx) { return leaveAs(ctx, IrNodeSelection); }

bool IrSelectionGroup::writeBegin(IrWordVector& tokens) {
    return writeConditionMarker(tokens, IrOpSelectionBegin, condition, conditionModifier, nullptr);
}

bool IrSelectionGroup::writeEnd(IrWordVector& tokens) {
    IrInstruction* pMarker = newMarker(IrOpSelectionEnd, false);
    return pMarker != nullptr && pMarker->writeTokens(tokens);
}

bool IrSelectionGroup::readBegin(IrTokenSpan tokens, MUINT32& uiCursor) {
    // Both openings keep condition, modifier, flag and location in the same places, so one call
    // reads either, and the opcode then tells them apart.
    IrInstruction* pMarker =
        readConditionMarker(tokens, uiCursor, IrOpSelectionBegin, IrOpElseBegin, condition, conditionModifier);
    if (pMarker == nullptr) return false;
    isElse = pMarker->opcode == IrOpElseBegin ? 1 : 0;
    return true;
}

bool IrSelectionGroup::readEnd(IrTokenSpan tokens, MUINT32& uiCursor) {
    return readMarkerInstruction(tokens, uiCursor, IrOpSelectionEnd, IrOpSelectionEnd) != nullptr;
}

IrLoopGroup* IrLoopGroup::create() { return IrPoolNew<IrLoopGroup>(); }

IrLoopGroup* IrLoopGroup::createCopy(const IrLoopGroup& source) {
    IrLoopGroup* pCopy = create();
    if (pCopy == nullptr || !pCopy->copyGroup(source)) return nullptr;
    pCopy->condition = source.condition;
    pCopy->conditionModifier = source.conditionModifier;
    return pCopy;
}

bool IrLoopGroup::print(TInfoSink& sink, MINT32 iIndent) {
    sink.debug.write("\n");
    FinalCodePrinter::printIndent(sink, iIndent);
    PrintConditionLine(sink, "REP ", &condition, IrModNone, getSourceLoc());
    return true;
}

bool IrLoopGroup::updateFromNode(IrGroupNode* pNode) { return TakeConditionFromNode(this, condition, pNode); }

namespace {

// The counter of a loop entered while the code around it does not run.
constexpr MUINT32 kLoopNotEntered = ~0u;

}  // namespace

bool IrLoopGroup::enter(IrWalkContext& ctx) {
    // Pushes the loop's condition first; the test of bit 1 below relies on that push having moved
    // the surrounding condition there.
    if (!enterWithCondition(ctx, IrNodeLoop, condition, conditionModifier)) return false;
    if (ctx.mode != IrWalkExecute) return true;
    // Bit 1 of the conditional stack is the condition the loop was met under.
    MUINT32 w[4];
    const bool bReached =
        IrSimulator::fetchSource(ctx, MakeGroupPredicateOperand(ctx.groupPredicateNumber), w) && (w[0] & 2u) != 0;
    // Starts the count for this run. Low stack bits of 3 mean reached and entered, count 1; 2
    // means reached with a false condition, count 0; a clear bit 1 means not reached, which is
    // kept apart from a real zero. leave pops this entry.
    return ctx.loopIterations.pushBack(!bReached ? kLoopNotEntered : repeatCount != 0 ? 1 : 0);
}

bool IrLoopGroup::endIteration(IrWalkContext& ctx) {
    if (ctx.mode != IrWalkExecute) return true;
    // Another iteration only while no break cleared the stack's top and the
    // condition, which the body recomputes, still holds.
    if (IrSimulator::readCondition(ctx, MakeGroupPredicateOperand(ctx.groupPredicateNumber), 0) == 0) return true;
    if (IrSimulator::readCondition(ctx, condition, 0) == 0) return true;
    // Each further pass takes a step from the run's budget, so a loop whose condition never turns
    // false still ends, as a failure.
    if (!ctx.takeStep(stringIndex, line)) return false;
    // Grants exactly one more pass; the decision is made anew after it.
    repeatCount = 1;
    // The last entry belongs to this loop, since inner loops removed theirs in leave. A loop that
    // makes three passes starts at 1 and is raised twice, to 3.
    if (!ctx.loopIterations.empty() && ctx.loopIterations.back() != kLoopNotEntered) ++ctx.loopIterations.back();
    return true;
}

bool IrLoopGroup::leave(IrWalkContext& ctx) {
    if (ctx.mode == IrWalkExecute && !ctx.loopIterations.empty()) {
        const MUINT32 uiIterations = ctx.loopIterations.back();
        ctx.loopIterations.popBack();
        // Records one entry per run, so a loop inside another may appear several times, and an
        // inner run comes before the outer one that contains it. A loop reached with a false
        // condition is recorded with 0; one that was not reached is left out.
        if (uiIterations != kLoopNotEntered && !ctx.loopRuns.pushBack(IrLoopRun{this, uiIterations})) return false;
    }
    // Comes last and pops the level that enter pushed.
    return leaveAs(ctx, IrNodeLoop);
}

bool IrLoopGroup::writeBegin(IrWordVector& tokens) {
    // A loop without a count whose test reads a uniform names the uniform
    // and its shape, from which the count is computed when the uniform is
    // known.
    const bool bBound = !countOperand.present() && boundOperand.present() && boundShape.present();
    IrInstruction* pMarker = newMarker(IrOpLoopBegin, true);
    if (pMarker == nullptr) return false;
    pMarker->writablePredicate() = condition;
    pMarker->predicateModifier =
        (pMarker->predicateModifier & ~IrModifierCodeMask) | (conditionModifier & IrModifierCodeMask);
    // Source 0 holds the count. The bound and its shape go to sources 1 and 2, and only when there
    // is no count, so a marker names one or the other.
    if (countOperand.present()) {
        pMarker->src[0] = countOperand;
        pMarker->srcModifier[0] &= ~IrModifierCodeMask;
    }
    // The two are written together or not at all, since the bound is of no use without the shape.
    if (bBound) {
        pMarker->src[1] = boundOperand;
        pMarker->src[2] = boundShape;
        pMarker->srcModifier[1] &= ~IrModifierCodeMask;
        pMarker->srcModifier[2] &= ~IrModifierCodeMask;
    }
    return pMarker->writeTokens(tokens);
}

bool IrLoopGroup::writeEnd(IrWordVector& tokens) {
    IrInstruction* pMarker = newMarker(IrOpLoopEnd, false);
    return pMarker != nullptr && pMarker->writeTokens(tokens);
}

bool IrLoopGroup::readBegin(IrTokenSpan tokens, MUINT32& uiCursor) {
    IrInstruction* pMarker =
        readConditionMarker(tokens, uiCursor, IrOpLoopBegin, IrOpLoopBegin, condition, conditionModifier);
    if (pMarker == nullptr) return false;
    // The slots mirror writeBegin: count in 0, bound in 1, shape in 2. A change to one side needs
    // the same change on the other.
    countOperand = pMarker->src[0];
    boundOperand = pMarker->src[1];
    boundShape = pMarker->src[2];
    return true;
}

bool IrLoopGroup::readEnd(IrTokenSpan tokens, MUINT32& uiCursor) {
    return readMarkerInstruction(tokens, uiCursor, IrOpLoopEnd, IrOpLoopEnd) != nullptr;
}
