// Function blocks. The main program and every function that LABEL opens or
// CALL reaches is a function block of the function map, keyed by label + 1
// (the main program 0): a root of the block tree, opened only while no
// block is open. A call puts the callee's block itself into the caller's
// current block and records the callee's id in the caller's id list, by
// which the emission stage finds the functions reached.
#include "shader/codegen/CodeGenContext.h"
#include "shader/ir/ShaderIr.h"

namespace {

inline constexpr MUINT32 kMaxFunctionId = 255;

// Label -1 to 254 to function id 0 to 255; -1 outside.
MINT32 FunctionId(MINT32 iLabel) {
    // The unsigned sum lets one comparison catch both ends: label -1 gives 0, 254 gives 255, 255
    // gives 256 and is refused, and -2 wraps to 0xFFFFFFFF and is refused too.
    const MUINT32 id = static_cast<MUINT32>(iLabel) + 1;
    return id > kMaxFunctionId ? -1 : static_cast<MINT32>(id);
}

}  // namespace

CodeGenFunction* CodeGenContext::FindOrMakeFunction(MINT32 iId) {
    // Whichever of call and label comes first creates the block; the other finds the same one, so
    // a function may be called before its body is opened.
    if (CodeGenBlock* b = m_functions.Find(iId)) return static_cast<CodeGenFunction*>(b);
    CodeGenFunction* f = CodeGenFunction::Create();
    if (f == nullptr) {
        MarkFailed();
        return nullptr;
    }
    const MBOOL stored = m_functions.Insert(iId, f);
    // From here the map's reference alone keeps the block alive. If the insert failed, f must not
    // be used after this line.
    f->Release();
    if (stored == 0) {
        MarkFailed();
        return nullptr;
    }
    f->m_iIdentifier = iId;
    return f;
}

MBOOL CodeGenContext::EmitLabel(MINT32 iLabel) {
    const MINT32 id = FunctionId(iLabel);
    if (BlockDepth() != 0 || id < 0) return MFALSE;
    // EmitCall and EmitFunctionEnd find the open function through this id.
    m_functions.m_iCurrent = id;
    CodeGenFunction* f = FindOrMakeFunction(id);
    if (f == nullptr) return MFALSE;
    f->m_iIdentifier = id;
    if (PushBlock(f) == 0) {
        MarkFailed();
        return MFALSE;
    }
    return MTRUE;
}

MBOOL CodeGenContext::EmitCall(MINT32 iLabel) {
    const MINT32 id = FunctionId(iLabel);
    if (BlockDepth() == 0 || id < 0) return MFALSE;
    CodeGenBlock* K = CurrentBlock();
    const MUINT32 F = K->m_uiModeWord;
    CodeGenFunction* callee = FindOrMakeFunction(id);
    if (callee == nullptr) return MFALSE;
    // AppendNode reports no result here, so the child count before and after shows whether the
    // callee went in.
    const MINT32 before = K->ChildCount();
    AppendNode(callee);
    auto* caller = static_cast<CodeGenFunction*>(m_functions.Find(m_functions.m_iCurrent));
    if (K->ChildCount() == before || caller == nullptr || caller->AddCallee(static_cast<MUINT32>(id)) == 0) {
        MarkFailed();
        return MFALSE;
    }
    // The first nonzero mode word stays: a later call from a block with another mode does not
    // change it.
    if (callee->m_uiModeWord == 0) callee->m_uiModeWord = F;
    return MTRUE;
}

MBOOL CodeGenContext::EmitCallNz(const ShaderIrInstruction& instr) {
    if (BlockDepth() == 0 || instr.m_apSource[0] == nullptr || instr.m_apSource[1] == nullptr) return MFALSE;
    ShaderIrInstruction* test = ShaderIrInstruction::Create();
    if (test == nullptr) {
        MarkFailed();
        return MFALSE;
    }
    // A one-source test on the call's condition, which EmitIf takes like any other if. Source 0 of
    // the call is the label, source 1 the condition.
    test->Set(40, nullptr, instr.m_apSource[1], nullptr, nullptr, 0);
    const MBOOL ok =
        EmitIf(*test) != 0 && EmitCall(static_cast<MINT32>(instr.m_apSource[0]->Register())) != 0 && EmitEndIf() != 0;
    MDelete(test);
    return ok;
}

MBOOL CodeGenContext::EmitFunctionEnd() {
    if (BlockDepth() == 0) return MFALSE;
    const CodeGenBlock* f = m_functions.Find(m_functions.m_iCurrent);
    // An if or loop still open inside the function makes the end fail, with nothing popped.
    if (f != nullptr && f != CurrentBlock()) return MFALSE;
    PopBlock();
    return MTRUE;
}

MBOOL CodeGenContext::EmitFunctionObjectCode(const CodeGenInstr& rec) {
    MINT32 id;
    MUINT32 give;
    if (BlockDepth() == 0) {
        // The register number is the id as it stands, without the shift by one that FunctionId
        // applies to labels.
        id = static_cast<MINT32>(OperandRegister(rec.m_auiSrc[0]));
        give = m_uiLoopFlag;
    } else {
        // A nested body: numbered from the plain-block counter, negated.
        id = -m_labels.m_iNext++;
        // A nested body gets 1 if either the enclosing block's mode word or the loop flag is
        // nonzero, otherwise 0.
        give = CurrentBlock()->m_uiModeWord == 0 ? (m_uiLoopFlag != 0 ? 1 : 0) : 1;
    }
    m_functions.m_iCurrent = id;
    CodeGenFunction* f = FindOrMakeFunction(id);
    if (f == nullptr) return MFALSE;
    f->m_iIdentifier = id;
    f->m_uiLoopFlag = m_uiLoopFlag;
    if (f->m_uiModeWord == 0) f->m_uiModeWord = give;
    // A nested body is linked into its parent before the push; afterwards CurrentBlock() would be
    // the body itself.
    if (id < 0) {
        const MINT32 before = CurrentBlock()->ChildCount();
        AppendNode(f);
        if (CurrentBlock()->ChildCount() == before) return MFALSE;
    }
    if (PushBlock(f) == 0) {
        MarkFailed();
        return MFALSE;
    }
    // Emitted after the push so that it opens the body. EmitFunctionEndObjectCode passes the same
    // mode word to AppendBranchNode, so both nodes appear or neither does.
    AppendLabel(f->m_uiModeWord);
    return MTRUE;
}

MBOOL CodeGenContext::EmitFunctionEndObjectCode() {
    if (BlockDepth() == 0) return MFALSE;
    const CodeGenBlock* f = m_functions.Find(m_functions.m_iCurrent);
    if (f != nullptr && f != CurrentBlock()) return MFALSE;
    // Has to precede the pop, while the function's block is still current.
    AppendBranchNode(CurrentBlock()->m_uiModeWord);
    PopBlock();
    // Goes back to the function around a nested body, so that calls and ends after it refer to
    // that one again.
    m_functions.m_iCurrent = InnermostId(kFunctionBlock);
    return MTRUE;
}

MBOOL CodeGenContext::EmitCallObjectCode(const CodeGenInstr& rec) {
    if (BlockDepth() == 0) return MFALSE;
    const MUINT32 F = CurrentBlock()->m_uiModeWord;
    const MINT32 id = static_cast<MINT32>(OperandRegister(rec.m_auiSrc[0]));
    CodeGenFunction* callee = FindOrMakeFunction(id);
    if (callee == nullptr) return MFALSE;
    if (callee->AddCallee(static_cast<MUINT32>(id)) == 0) {
        MarkFailed();
        return MFALSE;
    }
    // Passes the caller's mode on only when the callee has none yet, as EmitCall does.
    if (callee->m_uiModeWord == 0) callee->m_uiModeWord = F;
    const MINT32 before = CurrentBlock()->ChildCount();
    AppendNode(callee);
    return CurrentBlock()->ChildCount() != before;
}
