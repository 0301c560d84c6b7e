// Constant folding through the group-node graph.
//
// An operand whose value comes from a single instruction computing from
// immediates only reads, after the pass, a constant register holding what
// that instruction computes (the IR evaluator runs it); a relative operand
// whose address register comes from such an instruction gets a constant
// offset instead. The definer loses the read and stays for the next
// dead-code run. Walking from the head meets definers before their readers,
// so a chain of constant computations folds link by link in one sweep.
//
// Whatever the evaluator cannot compute, or a result the program could not
// hold as a constant, leaves the operand as it is.
#include <algorithm>

#include "Common/ICD/GLSLCompiler/Include/intermediate.h"
#include "Common/ICD/GLSLCompiler/Tolvan/BackEnd.h"
#include "Common/ICD/GLSLCompiler/Tolvan/IrInstruction.h"
#include "Common/ICD/GLSLCompiler/Tolvan/IrPasses.h"
#include "Common/ICD/GLSLCompiler/Tolvan/IrWalkContext.h"
#include "Common/ICD/GLSLCompiler/Tolvan/TreeToIrTranslator.h"

namespace {

// Bounds the repeats in run(). A sweep that releases nothing ends the loop earlier, and reaching
// the bound is no error.
constexpr MUINT32 kMaxSweeps = 8;

constexpr MUINT32 kFoldableOpcodes[] = {
    IrOpMov, IrOpAdd, IrOpSub, IrOpMad,   IrOpMul,  IrOpRcp,   IrOpRsq,        IrOpDp3,
    IrOpDp4, IrOpMin, IrOpMax, IrOpExp,   IrOpLog,  IrOpLrp,   IrOpFrc,        IrOpPow,
    IrOpSgn, IrOpAbs, IrOpCmp, IrOpFloor, IrOpCeil, IrOpTrunc, IrOpSetCompare, IrOpDp2,
};
// Ties the count to the table, so adding or dropping an opcode has to be done in both places.
static_assert(sizeof(kFoldableOpcodes) / sizeof(kFoldableOpcodes[0]) == 24);

// The constant register kind a folded value of an output kind takes, and how
// its components convert from the evaluator's floats.
enum class Conversion : MUINT8 { Bits, Truncate, Truth };
struct ConstantKindRow {
    MUINT32 outputKind;
    MUINT32 constantKind;
    Conversion conversion;
};
// An output kind with no row here has no constant form, and evaluateDefinition() then leaves its
// readers unfolded.
constexpr ConstantKindRow kConstantKinds[] = {
    {IrRegTemp, IrRegConst, Conversion::Bits},           {IrRegOutput, IrRegConst, Conversion::Bits},
    {IrRegAddress, IrRegConstInt, Conversion::Truncate}, {IrRegTempInt, IrRegConstInt, Conversion::Truncate},
    {IrRegTempBool, IrRegConstBool, Conversion::Truth},
};
static_assert(IrConstantDescriptor::Make(IrRegConst, 0, false) == 8 &&
              IrConstantDescriptor::Make(IrRegConstInt, 0, false) == 28 &&
              IrConstantDescriptor::Make(IrRegConstBool, 0, false) == 56);

// Integer constants the executor can hold as floats.
constexpr MINT32 kLargestFoldedInt = 65535;

const ConstantKindRow* ConstantKindOf(MUINT32 uiOutputKind) {
    for (const ConstantKindRow& row : kConstantKinds) {
        if (row.outputKind == uiOutputKind) return &row;
    }
    return nullptr;
}

// The components the node's instruction writes itself (all of them when
// nothing merges into its output).
MUINT32 WrittenComponents(IrGroupNode* pNode) { return pNode->mergeMask(0) != 0 ? pNode->mergeMask(0) : IrMaskXYZW; }

// foldOperand() treats a foldable definition that fails this test as an error. WrittenComponents()
// looks at output 0 only, so a second output would go unseen.
bool IsSingleDefinition(IrGroupNode* pNode) {
    return pNode->getKind() == IrNodeInstruction && pNode->inputCount() >= 1 && pNode->outputCount() == 1;
}

}  // namespace

// Accepts a node whose result depends on nothing known only at run time. A predicated node is out,
// since its write may not happen.
bool FoldPass::isFoldableDefinition(IrGroupNode* pNode) const {
    if (pNode->getKind() != IrNodeInstruction || (pNode->flags & IrNodeFlagPredicated)) return false;
    const IrInstruction* pInsn = IrInstructionOf(pNode);
    if (pInsn == nullptr || std::find(std::begin(kFoldableOpcodes), std::end(kFoldableOpcodes), pInsn->opcode) ==
                                std::end(kFoldableOpcodes))
        return false;
    for (const IrOperand& source : pInsn->src) {
        // Register number 0 counts as no register. Immediate sources include the constants put in
        // by earlier folds, which is what lets a chain go on.
        if (source.registerNumber != 0 && !source.immediate) return false;
        // An indexed read passes when its offset is already constant, the state foldAddress()
        // leaves behind.
        if (source.addressRegisterNumber != 0 && source.relativeMode != IrRelConstant) return false;
    }
    return true;
}

// Runs the definer's statement in the evaluator and interns the result as a constant register.
// False is an error that ends the pass; true with *pbFolded false means the value cannot be folded
// and the reader keeps its operand. *pFolded is written only on success.
bool FoldPass::evaluateDefinition(IrGroupNode* pDefinition, const IrOperand& out, IrOperand* pFolded, bool* pbFolded) {
    *pbFolded = false;
    if (pDefinition->statement == nullptr) return false;
    const ConstantKindRow* pKind = ConstantKindOf(out.registerKind);
    if (pKind == nullptr) return true;
    IrWalkContext ctx(&compiler.ownInfoSink);
    ctx.mode = IrWalkEvaluate;
    ctx.program = compiler.program;
    ctx.valueMode = compiler.valueMode;
    // An operation the evaluator refuses is no error: the definer stays as run-time code.
    if (!pDefinition->statement->visit(ctx)) return true;
    IrSimValue** ppValue = ctx.evaluationValues.find(out.registerNumber);
    // An indexed output has its value at element out.offset; a plain register uses element 0.
    const IrSimQuad* pQuad = ppValue != nullptr ? (*ppValue)->element(out.relative ? out.offset : 0) : nullptr;
    if (pQuad == nullptr || out.writeMask == 0) return true;
    // h is the highest written component. The zero-mask test above must come first, as
    // __builtin_clz(0) is undefined. A mask of xy is 3, with 30 leading zeros, so h is 1.
    const MUINT32 h = 31u - static_cast<MUINT32>(__builtin_clz(out.writeMask));
    MUINT32 auiValues[4];
    for (MUINT32 c = 0; c < 4; ++c) {
        // Components above h repeat component h: with h = 1 the constant holds x, y, y, y. All
        // four words are defined even though the descriptor is made for h + 1 = 2.
        const MUINT32 uiWord = pQuad->c[std::min(c, h)];
        const MFLOAT32 f = IrFloatOf(uiWord);
        const bool bFloatMode = compiler.valueMode == kIrValueModeFloat;
        switch (pKind->conversion) {
        case Conversion::Bits: auiValues[c] = uiWord; break;
        case Conversion::Truncate: {
            // In float value mode the evaluator's word is a float and needs converting; otherwise
            // the word already is the integer.
            const MINT32 i = bFloatMode ? ConstantFloatToInt(f) : static_cast<MINT32>(uiWord);
            if (i > kLargestFoldedInt) return true;
            auiValues[c] = static_cast<MUINT32>(i);
            break;
        }
        // In float mode a nonzero value becomes 1, so 0.5 and -2.0 both give 1, while -0.0
        // compares equal to zero and gives 0.
        case Conversion::Truth: auiValues[c] = bFloatMode ? (f != 0.0f ? 1u : 0u) : uiWord; break;
        }
    }
    ConstantVectorList list;
    if (list.append(IrConstantDescriptor::Make(pKind->constantKind, h + 1, true), auiValues) == nullptr) return false;
    const MUINT32 uiRegister = compiler.program->internConstants(list);
    // Operands use register number 0 for no register, so it cannot name the new constant.
    if (uiRegister == 0) return false;
    IrOperand t;
    // A plain output lends its fields to the constant operand. An indexed one must not, since its
    // offset, range and address register would make the constant look indexed too; it starts from
    // a default operand and takes over only the two flags.
    if (!out.relative) {
        t = out;
    } else {
        t.variableFlag = out.variableFlag;
        t.parameterFlag = out.parameterFlag;
        t.writeMask = IrMaskXYZW;
        t.elementShape = IrShapeVector;
        t.elementSize = 1;
    }
    t.shape = IrShapeVector;
    t.registerCount = 1;
    // isFoldableDefinition() looks for this bit, so an instruction reading the constant can itself
    // be folded later.
    t.immediate = 1;
    t.registerNumber = uiRegister;
    t.index = uiRegister;
    t.registerKind = pKind->constantKind;
    *pFolded = t;
    *pbFolded = true;
    return true;
}

// Replaces the operand's register by the constant its definer computes. False is an error. True
// covers both a completed fold and an operand left alone; the folded member is set only by the
// former.
bool FoldPass::foldValue(IrOperand& operand, IrGroupNode** ppDefNode, IrGroupNode** ppAddressDefNode) {
    IrGroupNode* pDef = *ppDefNode;
    if (pDef == nullptr || operand.parameterFlag) return false;
    // The release at the end needs the operand as it was before the constant replaced it.
    const IrOperand saved = operand;
    IrGroupNode* const pSavedAddress = *ppAddressDefNode;
    const MINT32 k = pDef->findOutput(operand);
    if (k < 0) return false;
    const IrOperand out = *pDef->output(static_cast<MUINT32>(k));
    // Shapes that do not fit the definer's single register stay unfolded.
    if (operand.relative != out.relative || operand.registerCount != 1 || out.registerCount != 1) return true;
    // The definer's element is taken as the one read only when range size and relative address
    // agree.
    if (operand.relative && (operand.rangeSize != out.rangeSize || !operand.sameRelativeAddress(out))) return true;
    IrOperand t;
    bool bFolded = false;
    if (!evaluateDefinition(pDef, out, &t, &bFolded)) return false;
    if (!bFolded) return true;
    // From here on the operand changes; each case that leaves it unfolded has returned by now.
    if (!slots.touch(current)) return false;
    IrTakeRegister(operand, t);
    // In this case t was built from a default operand, so copying its index fields replaces the
    // old indexing. The address definer is then no longer read, and its pointer is dropped.
    if (operand.relative) {
        // The element read becomes a read of the constant register.
        operand.offset = t.offset;
        operand.rangeSize = t.rangeSize;
        operand.addressRegisterNumber = t.addressRegisterNumber;
        operand.addressIndex = t.addressIndex;
        operand.spanFirst = t.spanFirst;
        operand.spanLast = t.spanLast;
        operand.indexStride = t.indexStride;
        operand.relative = t.relative;
        operand.relativeMode = t.relativeMode;
        operand.addressComponent = t.addressComponent;
        *ppAddressDefNode = nullptr;
    }
    *ppDefNode = nullptr;
    IrComposeSwizzle(operand, t);
    // The address definer has a use to release only if the old operand was indexed.
    if (!IrReleaseOperandUses(saved, pDef, saved.relative ? pSavedAddress : nullptr)) return false;
    folded = true;
    return true;
}

// Turns a run-time index into a constant offset; the operand stays relative, now in mode
// IrRelConstant. With offset 2, a folded address value of 3 and a range of 8, it reads offset 5
// and no address register. With a range of 4 it is left as it was.
bool FoldPass::foldAddress(IrOperand& operand, IrGroupNode** ppDefNode, IrGroupNode** ppAddressDefNode) {
    (void)ppDefNode;
    IrGroupNode* pAddress = *ppAddressDefNode;
    if (pAddress == nullptr || !operand.relative) return false;
    const IrOperand address = IrAddressOperand(operand);
    const MINT32 k = pAddress->findOutput(address);
    if (k < 0) return false;
    const IrOperand out = *pAddress->output(static_cast<MUINT32>(k));
    if (out.registerCount != 1) return false;
    IrOperand t;
    bool bFolded = false;
    if (!evaluateDefinition(pAddress, out, &t, &bFolded)) return false;
    if (!bFolded) return true;
    // evaluateDefinition() hands back a register, not a value, so the number is looked up in the
    // constant table. A constant of a kind other than integer cannot serve as an index and is an
    // error.
    const ConstantRegister* pConstant = compiler.program->constantTable.find(t.registerNumber);
    if (pConstant == nullptr || IrConstantDescriptor::Kind(pConstant->flags) != IrRegConstInt) return false;
    // The sum is taken in 64 bits with the constant as signed, so -1 lowers the offset by one and
    // no large offset can wrap back into the range.
    const MINT64 iOffset =
        static_cast<MINT64>(operand.offset) + static_cast<MINT32>(pConstant->values[operand.addressComponent]);
    // An index outside the range is left to run time, which reads zeros there.
    if (iOffset < 0 || iOffset >= static_cast<MINT64>(operand.rangeSize)) return true;
    if (!slots.touch(current)) return false;
    const IrOperand saved = operand;
    operand.offset = static_cast<MUINT32>(iOffset);
    operand.addressRegisterNumber = 0;
    operand.addressIndex = 0;
    operand.relativeMode = IrRelConstant;
    operand.addressComponent = 0;
    *ppAddressDefNode = nullptr;
    // Only the address definer loses a use; a definer of the value itself is still read.
    if (!IrReleaseOperandUses(saved, nullptr, pAddress)) return false;
    folded = true;
    return true;
}

// Tries the address part first and the value second. True means the sweep may go on, whether or
// not anything was folded; false is an error that ends the pass.
bool FoldPass::foldOperand(IrGroupNode* pNode, IrOperand& operand, IrGroupNode** ppDefNode,
                           IrGroupNode** ppAddressDefNode, bool bFirst) {
    const MUINT32 uiKind = pNode->getKind();
    if (IrGroupNode* pAddress = *ppAddressDefNode) {
        // The first record of a loop node is left alone, in the address part here and in the value
        // part below.
        if (uiKind == IrNodeLoop && bFirst) return true;
        if (!isFoldableDefinition(pAddress)) return true;
        if (!IsSingleDefinition(pAddress)) return false;
        // Components outside the mask come from the value merged into the definer's output, not
        // from its instruction. With a merge mask of xy (3), an index taken from z tests bit 4 and
        // is not folded.
        if (WrittenComponents(pAddress) & (1u << operand.addressComponent)) {
            // For a merge node the condition that counts is that of the value's definer, not of
            // the merge itself.
            IrGroupNode* pReader = pNode;
            if (uiKind == IrNodeMerge) {
                pReader = *ppDefNode;
                if (pReader == nullptr) return false;
            }
            bool bSame = false;
            if (!IrGroupNode::sameCondition(&pReader, &pAddress, &bSame)) return false;
            // Under differing conditions the reader could run where the definer did not, so the
            // operand keeps its address register.
            if (bSame && !foldAddress(operand, ppDefNode, ppAddressDefNode)) return false;
        }
    }
    IrGroupNode* pDef = *ppDefNode;
    if (pDef == nullptr || operand.parameterFlag) return true;
    if ((uiKind == IrNodeLoop && bFirst) || uiKind == IrNodeMerge) return true;
    if (!isFoldableDefinition(pDef)) return true;
    if (!operand.relative && operand.registerCount > 1) return true;
    if (!IsSingleDefinition(pDef)) return false;
    // Each component read must be written by the definer's own instruction. Reading xz (5) from a
    // definer that writes xy (3) leaves 5 & ~3 = 4, so the operand stays.
    if (operand.readComponents() & ~WrittenComponents(pDef)) return true;
    bool bSame = false;
    if (!IrGroupNode::sameCondition(&pNode, &pDef, &bSame)) return false;
    return !bSame || foldValue(operand, ppDefNode, ppAddressDefNode);
}

// Edits to a node's operands happen between slots.begin() and slots.settle() of its visit. Another
// sweep follows only if a settle reported a release.
bool FoldPass::run() {
    for (MUINT32 uiSweep = 0; uiSweep < kMaxSweeps; ++uiSweep) {
        bool bReleased = false;
        for (current = compiler.groupNodeHead; current != nullptr; current = current->next) {
            IrPrefetchAhead(current->next, true);
            slots.begin();
            folded = false;
            const MUINT32 m = current->outputCount();
            IrGroupNodeOutput* const pOutputs = current->presentOutputs();
            for (MUINT32 i = 0; i < m; ++i) {
                IrOperandSlot& def = pOutputs[i].def;
                if (def.addressDefNode == nullptr) continue;
                // An output is written, not read, so a value definer in its slot is an error; only
                // its address part can be folded.
                if (def.defNode != nullptr) return false;
                if (!foldOperand(current, def.operand, &def.defNode, &def.addressDefNode, i == 0)) return false;
            }
            // Merges and de-merges: their address parts only.
            IrOperandSlot* const pDeMerges = current->presentDeMerges();
            // Round 0 takes the merge slots, round 1 the de-merge slots, which a node may lack
            // altogether.
            for (MUINT32 uiDeMerges = 0; uiDeMerges < 2; ++uiDeMerges) {
                if (uiDeMerges != 0 && pDeMerges == nullptr) break;
                for (MUINT32 i = 0; i < m; ++i) {
                    IrOperandSlot& slot = uiDeMerges != 0 ? pDeMerges[i] : pOutputs[i].merge;
                    if (slot.addressDefNode == nullptr) continue;
                    // The null value definer makes foldOperand() end after the address part.
                    IrGroupNode* pNoValue = nullptr;
                    if (!foldOperand(current, slot.operand, &pNoValue, &slot.addressDefNode, i == 0)) return false;
                }
            }
            IrGroupNodeInput* const pInputs = current->presentInputs();
            for (MUINT32 i = 0; i < current->inputCount(); ++i) {
                IrOperandSlot& slot = pInputs[i].slot;
                if ((slot.defNode != nullptr || slot.addressDefNode != nullptr) &&
                    !foldOperand(current, slot.operand, &slot.defNode, &slot.addressDefNode, i == 0))
                    return false;
            }
            // isFoldableDefinition() and evaluateDefinition() read the statement's instruction.
            // Without this update before the walk moves on, later readers would see the old
            // sources and the chain would stop here.
            if (folded && current->statement != nullptr && !current->statement->updateFromNode(current)) return false;
            if (!slots.settle(current, &bReleased)) return false;
        }
        if (!bReleased) break;
    }
    return true;
}
