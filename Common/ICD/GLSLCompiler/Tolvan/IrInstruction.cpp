/*
 * Carries one IR instruction through its forms: the instruction itself, a fixed-length word
 * record, and a group node for the optimisation passes. A walk enters through visit, whose mode
 * picks printing, node building, simulation or call expansion. buildGroupNode puts the sources
 * first, then the predicate, then the gp operand, with the destination as output 0. updateFromNode
 * later reads the results back from those same positions, so the two must change together. Sources
 * 2 and 3 and the predicate live in a side record that is allocated only when one of them is
 * needed, so storing an operand can fail when the pool does.
 */
#include "Common/ICD/GLSLCompiler/Tolvan/IrInstruction.h"

#include <string.h>
#include <utility>

#include "Common/ICD/GLSLCompiler/Tolvan/FinalCodePrinter.h"
#include "Common/ICD/GLSLCompiler/Tolvan/IrGroupNode.h"
#include "Common/ICD/GLSLCompiler/Tolvan/IrSimulator.h"
#include "Common/ICD/GLSLCompiler/Tolvan/IrWalkContext.h"
#include "Common/ICD/GLSLCompiler/Tolvan/TreeToIrTranslator.h"

IrInstruction* IrInstruction::create() { return IrPoolNew<IrInstruction>(); }

// The copy gets a side record of its own, so writing its predicate or a later source cannot change
// the original. Null when either allocation fails.
IrInstruction* IrInstruction::clone(const IrInstruction& source) {
    IrInstruction* pCopy = IrPoolNew<IrInstruction>(source);
    return pCopy != nullptr && pCopy->src.copyMoreFrom(source.src) ? pCopy : nullptr;
}

// Counts up to the first absent source: with sources 0 and 2 present and 1 absent the result is 1.
// The loops in buildGroupNode and updateFromNode stop by the same rule, which keeps the
// predicate's input position equal in both.
MUINT32 IrInstruction::sourceCount() const {
    MUINT32 n = 0;
    while (n < 4 && src[n].present()) ++n;
    return n;
}

// ---- sources 2 and 3 and the predicate

const IrOperand& IrSourceOperands::Absent() {
    static const IrOperand kAbsent;
    return kAbsent;
}

// Keeps a side record that already exists, so repeated calls never lose stored operands.
bool IrSourceOperands::makeRoom() {
    if (more == nullptr) more = IrPoolNew<More>();
    return more != nullptr;
}

IrSourceOperands::More& IrSourceOperands::writableMore() {
    if (makeRoom()) return *more;
    // Written and never read back: the refused pool request fails the
    // compile, and the next one finds the scratch cleared again.
    static thread_local More scratch;
    scratch = More{};
    return scratch;
}

// Slots below kInline are stored in place, the other sources in the side record, and any index
// from kSources up means the predicate.
bool IrSourceOperands::fromWords(MUINT32 i, const MUINT32* puiWords) {
    if (i < kInline) {
        inlineSources[i].fromWords(puiWords);
        return true;
    }
    // Without a side record these slots already read as absent, so storing an absent operand needs
    // no allocation. Once the record exists even an absent operand is written, since it has to
    // replace the old value.
    if (more == nullptr) {
        MUINT32 auiAbsent[IrOperand::kWords];
        Absent().toWords(auiAbsent);
        if (memcmp(puiWords, auiAbsent, sizeof auiAbsent) == 0) return true;
        if (!makeRoom()) return false;
    }
    (i < kSources ? more->sources[(i - kInline) & 1] : more->predicate).fromWords(puiWords);
    return true;
}

// Replaces the pointer whatever it held, so after a plain member copy the two objects stop sharing
// one record. On failure it is left null.
bool IrSourceOperands::copyMoreFrom(const IrSourceOperands& source) {
    if (source.more == nullptr) {
        more = nullptr;
        return true;
    }
    more = IrPoolNew<More>(*source.more);
    return more != nullptr;
}

// ---- the token record

bool IrInstruction::writeTokens(IrWordVector& tokens) {
    // The const reference selects the const subscript, so writing out an instruction does not go
    // through the writable access to its operands.
    const IrSourceOperands& sources = src;
    MUINT32 auiRecord[IrTokenRecord::kWords];
    auiRecord[IrTokenRecord::kOpcodeWord] = opcodeWord();
    auiRecord[IrTokenRecord::kFlagsWord] = flagsWord();
    predicate().toWords(auiRecord + IrTokenRecord::kPredicate);
    auiRecord[IrTokenRecord::kPredicateModifier] = predicateModifier;
    dest.toWords(auiRecord + IrTokenRecord::kDestination);
    for (MUINT32 i = 0; i < 4; ++i) {
        sources[i].toWords(auiRecord + IrTokenRecord::Source(i));
        auiRecord[IrTokenRecord::kSourceModifiers + i] = srcModifier[i];
    }
    auiRecord[IrTokenRecord::kLine] = static_cast<MUINT32>(line);
    auiRecord[IrTokenRecord::kStringIndex] = static_cast<MUINT32>(stringIndex);
    return tokens.append(auiRecord, IrTokenRecord::kWords);
}

// The cursor moves on after each completed step. On failure it therefore stands at the start of
// the step that failed, and the fields read before it keep their new values.
bool IrInstruction::readTokens(IrTokenSpan tokens, MUINT32& uiCursor) {
    // The record is read in its seven steps; each needs one word after it.
    if (tokens.words == nullptr || uiCursor >= tokens.count) return false;
    const MUINT32 uiStart = uiCursor;
    // The sum is taken in 64 bits because a 32-bit one could wrap and pass: 0xFFFFFFF0 + 0x20
    // would become 0x10. The comparison is strict, so a record at word 0 needs a span of at least
    // kWords + 1 words.
    auto fits = [&](MUINT32 uiEndWord) { return static_cast<MUINT64>(uiStart) + uiEndWord < tokens.count; };
    const MUINT32* w = tokens.words + uiStart;
    if (!fits(IrTokenRecord::kPredicate)) return false;
    setOpcodeWord(w[IrTokenRecord::kOpcodeWord]);
    setFlagsWord(w[IrTokenRecord::kFlagsWord]);
    uiCursor += 2;
    if (!fits(IrTokenRecord::kPredicateModifier)) return false;
    if (!src.fromWords(IrSourceOperands::kPredicateSlot, w + IrTokenRecord::kPredicate)) return false;
    uiCursor += IrOperand::kWords;
    if (!fits(IrTokenRecord::kDestination)) return false;
    predicateModifier = w[IrTokenRecord::kPredicateModifier];
    uiCursor += 1;
    if (!fits(IrTokenRecord::Source(0))) return false;
    dest.fromWords(w + IrTokenRecord::kDestination);
    uiCursor += IrOperand::kWords;
    if (!fits(IrTokenRecord::kSourceModifiers)) return false;
    for (MUINT32 i = 0; i < 4; ++i) {
        if (!src.fromWords(i, w + IrTokenRecord::Source(i))) return false;
    }
    uiCursor += 4 * IrOperand::kWords;
    if (!fits(IrTokenRecord::kLine)) return false;
    for (MUINT32 i = 0; i < 4; ++i) srcModifier[i] = w[IrTokenRecord::kSourceModifiers + i];
    uiCursor += 4;
    if (!fits(IrTokenRecord::kWords)) return false;
    setSourceLoc(static_cast<MINT32>(w[IrTokenRecord::kLine]), static_cast<MINT32>(w[IrTokenRecord::kStringIndex]));
    uiCursor += 2;
    return true;
}

// ---- the results of the passes

bool IrInstruction::updateFromNode(IrGroupNode* pNode) {
    // Only the node built for this very instruction is accepted, as the input positions used below
    // mean nothing for another one.
    if (pNode == nullptr || pNode->statement != this) return false;
    auto takeBack = [](IrOperand& target, const IrOperand& from) {
        target = from;
        // In the node, index tells apart the values one register holds. The instruction names
        // plain registers, so both indexes fall back to the register numbers.
        target.index = target.registerNumber;
        target.addressIndex = target.addressRegisterNumber;
    };
    MUINT32 n = 0;
    for (; n < 4 && std::as_const(src)[n].present(); ++n) takeBack(src[n], *pNode->input(n));
    // n now equals the number of sources, which is where buildGroupNode put the predicate. A gp
    // input after it belongs to the node alone and is not copied back.
    if (predicated) takeBack(writablePredicate(), *pNode->input(n));
    if (dest.present()) {
        const IrOperand def = *pNode->output(0);
        const MUINT32 uiMergeMask = pNode->mergeMask(0);
        takeBack(dest, def);
        // Undoes the widening done in buildGroupNode. An instruction writing x and y has output
        // mask 15 and merge mask 3, and 15 & 3 gives 3 again; an output a pass narrowed to 1 gives
        // 1. With merge mask 0 the output's own mask stands.
        dest.writeMask = uiMergeMask != 0 ? def.writeMask & uiMergeMask : def.writeMask;
    }
    return true;
}

// ---- printing and walking

bool IrInstruction::print(TInfoSink& sink, MINT32 iIndent) {
    FinalCodePrinter::printInstruction(*this, sink, iIndent);
    return true;
}

bool IrInstruction::visit(IrWalkContext& ctx) {
    switch (ctx.mode) {
    // Printing without a sink counts as success, so the walk goes on.
    case IrWalkPrint: return ctx.infoSink == nullptr || print(*ctx.infoSink, ctx.printIndent);
    case IrWalkBuildGroupNodes: return buildGroupNode(ctx);
    case IrWalkExecute: return IrSimulator::executeInstruction(*this, ctx);
    case IrWalkEvaluate: return IrSimulator::evaluateInstruction(*this, ctx);
    case IrWalkInlineCalls: return expandCall(ctx);
    default: return true;
    }
}

namespace {

// Opcodes that never make a group node: nop, group markers and the unused
// numbers around them.
bool MakesNoNode(MUINT32 uiOpcode) {
    switch (uiOpcode) {
    case 0:
    case 25:
    case 26:
    case 27:
    case 28:
    case 29:
    case 35:
    case 36:
    case 37:
    case 38:
    case 39:
    case 40:
    case 43:
    case 44:
    case 47: return true;
    default: return uiOpcode >= 0xFFFE;
    }
}

// Null both without a program and for an unknown id; buildGroupNode and expandCall turn either
// into false.
IrFunctionGroup* FindFunction(const IrWalkContext& ctx, MUINT32 uiId) {
    if (ctx.program == nullptr) return nullptr;
    IrFunctionGroup* const* ppGroup = ctx.program->functionMap.find(uiId);
    return ppGroup != nullptr ? *ppGroup : nullptr;
}

}  // namespace

bool IrInstruction::buildGroupNode(IrWalkContext& ctx) {
    // False means that no node was appended, for these opcodes as well as after a failure.
    if (MakesNoNode(opcode)) return false;
    const bool bCall = opcode == IrOpCall || opcode == IrOpCallForm;
    const bool bBreak = opcode == IrOpBreak || opcode == IrOpBreakForm;
    IrGroup* pGroup = ctx.enclosing(0);
    const bool bConditional = pGroup != nullptr && pGroup->conditionFlag;
    // The inputs and outputs added below: the sources, the predicate and the
    // gp operand; the destination and a break's gp.
    const MUINT32 uiInputs = sourceCount() + (predicated ? 1u : 0u) + (bConditional ? 1u : 0u);
    // At most 4 + 1 + 1 = 6 inputs and 1 + 1 = 2 outputs, the limits of an instruction node. The
    // counts do not matter for a call, whose node grows as records are added.
    const MUINT32 uiOutputs = (dest.present() ? 1u : 0u) + (bBreak ? 1u : 0u);
    IrGroupNode* pNode =
        bCall ? static_cast<IrGroupNode*>(IrCallGroupNode::create()) : IrNewInstructionNode(uiInputs, uiOutputs);
    if (pNode == nullptr) return false;
    pNode->preOrderGroupLabel = ctx.topLabel();
    MUINT32 n = 0;
    const IrSourceOperands& sources = src;
    for (; n < 4 && sources[n].present(); ++n) {
        if (!pNode->addInput(sources[n])) return false;
        pNode->setInputPFlag(n, (srcModifier[n] & IrModifierSourceFlag) ? 1 : 0);
    }
    if (predicated) {
        pNode->flags |= IrNodeFlagPredicated;
        if (!pNode->addInput(predicate())) return false;
        pNode->setInputPFlag(n++, (predicateModifier & IrModifierSourceFlag) ? 1 : 0);
    }
    const IrOperand gp = MakeGroupPredicateOperand(ctx.groupPredicateNumber);
    if (bConditional) {
        pNode->flags |= IrNodeFlagConditional;
        if (!pNode->addInput(gp)) return false;
        // A new input record starts with this flag set, so it is cleared explicitly: the gp input
        // may not be narrowed.
        pNode->setInputPFlag(n, 0);
    }
    if (dest.present()) {
        if (!pNode->addOutput(dest)) return false;
        const bool bWholeRead = (pNode->flags & (IrNodeFlagPredicated | IrNodeFlagConditional)) != 0;
        if (bWholeRead || dest.writeMask != IrMaskXYZW) {
            // The node writes whole registers: what the instruction leaves
            // alone (or, under a condition, everything) is read back.
            *pNode->merge(0) = dest;
            // An unconditional write of x and y (mask 3) reads back z and w (mask 12); under a
            // predicate or condition the same write reads back all four (mask 15), since it may
            // not happen at all. The merge mask keeps the 3 in both cases.
            pNode->merge(0)->writeMask = bWholeRead ? IrMaskXYZW : (~dest.writeMask & IrMaskXYZW);
            pNode->setMergeMask(0, dest.writeMask);
            pNode->output(0)->writeMask = IrMaskXYZW;
        }
    }
    if (bBreak) {
        // Added after the destination, so output 0 is the gp operand only when the break has no
        // destination; updateFromNode tests for a destination before it reads output 0.
        if (!pNode->addOutput(gp)) return false;
    } else if (bCall) {
        // Source 0 of a call carries the callee's function id in its register number.
        IrFunctionGroup* pCallee = FindFunction(ctx, src[0].registerNumber);
        if (pCallee == nullptr) return false;
        bool bExpand = false;
        // Side effects come after the call's own operands, so the positions updateFromNode relies
        // on stay fixed.
        if (!IrCallGroupNode::addSideEffects(pNode, pCallee, false, &bExpand)) return false;
        if (bExpand) {
            // The callee's table is not final: the call also carries the
            // calling function's own side effects.
            const MINT32 p = ctx.findEnclosingKind(IrKindFunction);
            IrFunctionGroup* pCaller =
                p >= 0 ? FindFunction(ctx, ctx.enclosing(static_cast<MUINT32>(p))->groupId) : nullptr;
            if (pCaller == nullptr || pCaller->groupId == 0) return false;
            // The caller's own expand bit, stored in bExpand here, is not followed: the expansion
            // stops after this one level.
            if (!IrCallGroupNode::addSideEffects(pNode, pCaller, false, &bExpand)) return false;
        }
    }
    pNode->statement = this;
    pNode->parent = pGroup;
    // Linked only once complete, so each failure above leaves the node list and its count as they
    // were.
    IrGroupNode::append(pNode, &ctx.nodeHead, &ctx.nodeTail);
    ++ctx.nodeCount;
    return true;
}

// Replaces a call to a function marked inline by a copy of that function's group, at the same
// place among the children. Other instructions, and calls to functions without the mark, stay as
// they are and count as success.
bool IrInstruction::expandCall(IrWalkContext& ctx) {
    if (opcode != IrOpCall && opcode != IrOpCallForm) return true;
    IrFunctionGroup* pCallee = FindFunction(ctx, src[0].registerNumber);
    if (pCallee == nullptr) return false;
    if (!(pCallee->flags & IrFunctionInline)) return true;
    IrGroup* pGroup = ctx.enclosing(0);
    const MINT32 iPosition = pGroup != nullptr ? pGroup->children.indexOf(this) : -1;
    if (iPosition < 0) return false;
    // Each call site gets its own copy, because the walk below may expand calls inside it and the
    // callee itself must stay as it is for other callers.
    IrFunctionGroup* pCopy = IrFunctionGroup::createCopy(*pCallee);
    if (pCopy == nullptr) return false;
    pGroup->children.replaceAt(pCopy, iPosition);
    const MINT32 p = ctx.findEnclosingKind(IrKindFunction);
    if (p < 0) return false;
    IrFunctionGroup* pCaller = static_cast<IrFunctionGroup*>(ctx.enclosing(static_cast<MUINT32>(p)));
    // The caller's entry for the callee's label goes, as this call no longer exists; the effects
    // of the inlined body take its place in the merge at the end.
    pCaller->getSideEffects().erase(pCallee->groupId);
    // The copy is walked before its table is merged, so side effects it gains from calls expanded
    // inside it reach the caller as well.
    if (!pCopy->visit(ctx)) return false;
    return TreeToIrTranslator::mergeAccessTable(pCaller, pCopy->getSideEffects()) != 0;
}
