// Sampler operand forwarding: every texture instruction ends up naming the
// sampler register it reads, following the copies (plain moves and element
// writes into sampler arrays) that filled the register it names. Anything
// else between the instruction and a sampler fails the compile: the code
// generator needs its samplers by number.
#include "Common/ICD/GLSLCompiler/Tolvan/BackEnd.h"
#include "Common/ICD/GLSLCompiler/Tolvan/IrInstruction.h"
#include "Common/ICD/GLSLCompiler/Tolvan/IrPasses.h"

namespace {

constexpr MUINT32 kTextureOpcodes[] = {IrOpTexld, IrOpTexldd, IrOpTexldl, IrOpTexldb, IrOpTexldp};
static_assert(sizeof(kTextureOpcodes) / sizeof(kTextureOpcodes[0]) == 5);

bool IsTextureOpcode(MUINT32 uiOpcode) {
    for (MUINT32 op : kTextureOpcodes) {
        if (op == uiOpcode) return true;
    }
    return false;
}

// Copies are short chains; a longer one is a cycle in a broken graph.
constexpr MUINT32 kMaxSteps = 1u << 16;

}  // namespace

bool SamplerForwardPass::forwardOnce(IrOperand& use, IrGroupNode** ppDefNode, IrGroupNode** ppAddressDefNode) {
    if (*ppAddressDefNode != nullptr) return false;
    IrGroupNode* pDef = *ppDefNode;
    if (pDef == nullptr) return true;
    const bool bMerge = pDef->getKind() == IrNodeMerge;
    if (!bMerge && !IrIsPlainMove(pDef)) return false;
    const IrOperand* pReplacement;
    IrOperandSlot* pSlot;
    if (!use.relative || !bMerge) {
        if ((!use.relative && use.registerCount > 1) || bMerge) return false;
        if (pDef->inputCount() == 0 || pDef->outputCount() != 1 || pDef->input(0)->registerNumber == 0) return false;
        const MUINT32 uiRead = use.readComponents();
        const MUINT32 uiWritten = pDef->mergeMask(0) != 0 ? pDef->mergeMask(0) : IrMaskXYZW;
        if ((uiRead & uiWritten) == 0) {
            pSlot = &pDef->outputRecord(0).merge;
        } else if ((uiRead & ~uiWritten) == 0) {
            pSlot = &pDef->inputRecord(0).slot;
        } else {
            return false;
        }
    } else {
        if (pDef->inputCount() != 1 || pDef->outputCount() != 1) return false;
        const IrOperand& element = *pDef->input(0);
        if (element.registerNumber == 0 || !element.relative) return false;
        if (use.sameRelativeAddress(element)) {
            pSlot = &pDef->inputRecord(0).slot;
        } else if (use.relativeMode == IrRelConstant && element.relativeMode == IrRelConstant) {
            pSlot = &pDef->outputRecord(0).merge;
        } else {
            return false;
        }
    }
    pReplacement = &pSlot->operand;
    return substitute(use, ppDefNode, ppAddressDefNode, *pReplacement, pSlot->defNode, pSlot->addressDefNode);
}

bool SamplerForwardPass::substitute(IrOperand& use, IrGroupNode** ppDefNode, IrGroupNode** ppAddressDefNode,
                                    const IrOperand& replacement, IrGroupNode* pReplacementDef,
                                    IrGroupNode* pReplacementAddress) {
    // Every step must move the read back along the chain.
    return IrRetargetRead(use, ppDefNode, ppAddressDefNode, replacement, pReplacementDef, pReplacementAddress) ==
           IrRetarget::Done;
}

bool SamplerForwardPass::run() {
    IrNodeSet before;
    IrNodeSet after;
    for (current = compiler.groupNodeHead; current != nullptr; current = current->next) {
        IrPrefetchAhead(current->next, true);
        if (current->getKind() != IrNodeInstruction || current->statement == nullptr) continue;
        IrInstruction* pInsn = IrInstructionOf(current);
        if (pInsn == nullptr) return false;
        if (!IsTextureOpcode(pInsn->opcode)) continue;
        if (current->inputCount() < 2) return false;
        IrOperand& use = *current->input(1);
        IrGroupNode** ppDef = current->inputRef(1, IrSlotDef);
        IrGroupNode** ppAddress = current->inputRef(1, IrSlotAddressDef);
        for (MUINT32 uiStep = 0; *ppDef != nullptr || use.registerKind != IrRegSampler; ++uiStep) {
            // A read that no node defines but is no sampler cannot get any further.
            if (*ppDef == nullptr || uiStep == kMaxSteps) return false;
            before.clear();
            if (!current->collectReferences(before) || !forwardOnce(use, ppDef, ppAddress) ||
                !IrSettleReferrers(current, before, after, nullptr))
                return false;
        }
        if (use.relative && use.relativeMode != IrRelConstant) return false;
    }
    return true;
}
