// Builds the instructions of a lowering or a built-in at one tree node:
// opcode, comparison, destination and sources, negated sources, appended to
// the innermost open group.
#pragma once

#include <initializer_list>

#include "Common/ICD/GLSLCompiler/Tolvan/IrInstruction.h"
#include "Common/ICD/GLSLCompiler/Tolvan/TreeToIrTranslator.h"
#include "Common/ICD/GLSLCompiler/Tolvan/XlateSupport.h"

struct XlateEmitter {
    TreeToIrTranslator& t;
    TTreeNode* node;
    // The lowering library's rule: every source supplies the destination's components.
    bool sourcesTakeDestinationMask = false;

    // bit i of uiNegate negates source i; bKeepMasks leaves the sources' masks as given.
    IrInstruction* make(MUINT32 uiOpcode, const IrOperand& d, std::initializer_list<IrOperand> sources,
                        MUINT32 uiNegate = 0, MUINT32 uiCompare = 0, bool bKeepMasks = false) {
        IrInstruction* pInsn = t.newInstruction(uiOpcode, node);
        if (pInsn == nullptr) return nullptr;
        pInsn->compare = static_cast<MUINT8>(uiCompare);
        pInsn->dest = d;
        MUINT32 i = 0;
        for (const IrOperand& s : sources) {
            pInsn->src[i] = s;
            if (sourcesTakeDestinationMask && !bKeepMasks) pInsn->src[i].writeMask = d.writeMask;
            if (uiNegate & (1u << i)) pInsn->srcModifier[i] = XlateSupport::kNegatedSource;
            ++i;
        }
        return pInsn;
    }
    bool emit(MUINT32 uiOpcode, const IrOperand& d, std::initializer_list<IrOperand> sources, MUINT32 uiNegate = 0,
              MUINT32 uiCompare = 0) {
        IrInstruction* pInsn = make(uiOpcode, d, sources, uiNegate, uiCompare);
        return pInsn != nullptr && t.appendStatement(pInsn);
    }
    // The scalar immediate k(v) read with the mask.
    IrOperand k(MUINT32 uiBits, MUINT32 uiMask) { return t.floatImmediate(uiBits, uiMask); }
};
