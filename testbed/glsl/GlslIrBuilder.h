// Builds back-end IR by hand, for the tests of the IR, its simulator and its
// passes, and for r7v-run. Everything goes to the calling thread's compiler
// pool: call it between a push and a pop of that pool, after the compiler's
// process and thread set-up.
#pragma once

#include <initializer_list>
#include <vector>

#include "Common/ICD/GLSLCompiler/Tolvan/IrInstruction.h"
#include "Common/ICD/GLSLCompiler/Tolvan/TreeToIrTranslator.h"

namespace tb {

// A register operand: one register of the kind, read or written through the mask.
inline IrOperand IrReg(MUINT32 uiKind, MUINT32 uiNumber, MUINT32 uiMask = IrMaskXYZW,
                       MUINT32 uiSwizzle = IrSwizzleIdentity, MUINT32 uiShape = IrShapeVector) {
    IrOperand op;
    op.registerKind = uiKind;
    op.registerNumber = uiNumber;
    op.index = uiNumber;
    op.writeMask = uiMask;
    op.swizzle = uiSwizzle;
    op.shape = uiShape;
    op.registerCount = 1;
    return op;
}
inline IrOperand IrTemp(MUINT32 uiNumber, MUINT32 uiMask = IrMaskXYZW, MUINT32 uiSwizzle = IrSwizzleIdentity) {
    return IrReg(IrRegTemp, uiNumber, uiMask, uiSwizzle);
}
// A scalar read of one component (a swizzle that replicates it).
inline IrOperand IrScalar(MUINT32 uiKind, MUINT32 uiNumber, MUINT32 uiComponent = 0) {
    return IrReg(uiKind, uiNumber, IrMaskX, uiComponent * 0x55u, IrShapeScalar);
}
// A swizzle from four component letters' numbers.
constexpr MUINT32 IrSwizzle(MUINT32 x, MUINT32 y, MUINT32 z, MUINT32 w) { return x | y << 2 | z << 4 | w << 6; }

inline MUINT32 IrFloatWord(float f) { return IrWordOf(f); }
inline float IrWordFloat(MUINT32 w) { return IrFloatOf(w); }

// A program under construction: a translator that holds the constant table
// and the function map, its root group (id 1) and the stack of open groups.
class GlslIrBuilder {
public:
    GlslIrBuilder() {
        program = IrPoolNew<TreeToIrTranslator>(nullptr);
        if (program != nullptr && program->openRootBlock()) {
            root = program->groupStack.back();
            open.push_back(root);
            program->registerCounter = 1000;  // above every hand-made register
        }
    }
    ~GlslIrBuilder() {
        if (program != nullptr) program->~TreeToIrTranslator();
    }
    GlslIrBuilder(const GlslIrBuilder&) = delete;
    GlslIrBuilder& operator=(const GlslIrBuilder&) = delete;

    bool ok() const { return program != nullptr && root != nullptr; }
    IrGroup* current() const { return open.back(); }

    // An instruction appended to the innermost open group.
    IrInstruction* emit(MUINT32 uiOpcode, const IrOperand& dest, std::initializer_list<IrOperand> sources = {},
                        MINT32 iLine = -1) {
        IrInstruction* pInsn = IrInstruction::create();
        if (pInsn == nullptr) return nullptr;
        pInsn->opcode = static_cast<MUINT16>(uiOpcode);
        pInsn->dest = dest;
        MUINT32 i = 0;
        for (const IrOperand& s : sources) pInsn->src[i++] = s;
        pInsn->setSourceLoc(iLine, iLine < 0 ? -1 : 0);
        current()->appendChild(pInsn);
        return pInsn;
    }

    // Float constants c<n>.. made through the constant table; the operand
    // reads register 0 of the run as an immediate.
    IrOperand floatConstant(std::initializer_list<float> values) {
        MUINT32 auiWords[4] = {};
        MUINT32 n = 0;
        for (float f : values) auiWords[n++] = IrFloatWord(f);
        const MUINT32 uiRegister = program->defineFloatConstants(auiWords, 0, n, 1);
        IrOperand op =
            IrReg(IrRegConst, uiRegister, IrMaskXYZW, IrSwizzleIdentity, n == 1 ? IrShapeScalar : IrShapeVector);
        op.immediate = 1;
        return op;
    }

    IrSelectionGroup* beginIf(const IrOperand& condition, MUINT32 uiModifier = IrModNone) {
        IrSelectionGroup* pGroup = IrSelectionGroup::create();
        pGroup->condition = condition;
        pGroup->conditionModifier = uiModifier;
        pGroup->groupId = ++program->nextGroupId;
        return push(pGroup);
    }
    // The else part of the selection just closed: its condition negated.
    IrSelectionGroup* beginElse(const IrSelectionGroup& ifGroup) {
        IrSelectionGroup* pGroup = beginIf(ifGroup.condition, IrModNot);
        pGroup->isElse = 1;
        return pGroup;
    }
    IrLoopGroup* beginLoop(const IrOperand& condition) {
        IrLoopGroup* pGroup = IrLoopGroup::create();
        pGroup->condition = condition;
        pGroup->groupId = ++program->nextGroupId;
        return push(pGroup);
    }
    IrGroup* beginGroup(MUINT32 uiConditionFlag = 0) {
        IrGroup* pGroup = IrGroup::create();
        pGroup->conditionFlag = uiConditionFlag;
        pGroup->groupId = ++program->nextGroupId;
        return push(pGroup);
    }
    // A function group entered in the function map under its id; not
    // appended to the open group (functions are reached through calls).
    IrFunctionGroup* beginFunction(MUINT32 uiId, MUINT32 uiFlags = IrFunctionDefined) {
        IrFunctionGroup* pGroup = IrFunctionGroup::create();
        pGroup->groupId = uiId;
        pGroup->flags = uiFlags;
        program->functionMap.findOrInsert(uiId, pGroup);
        open.push_back(pGroup);
        return pGroup;
    }
    void end() {
        if (open.size() > 1) open.pop_back();
    }

    TreeToIrTranslator* program = nullptr;
    IrGroup* root = nullptr;

private:
    template <class G>
    G* push(G* pGroup) {
        current()->appendChild(pGroup);
        open.push_back(pGroup);
        return pGroup;
    }

    std::vector<IrGroup*> open;
};

}  // namespace tb
