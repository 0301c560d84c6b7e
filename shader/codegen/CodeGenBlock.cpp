/*
 * Builds, walks and frees the blocks of the program tree. Accept drives the walk: it puts the
 * block on the pass context's stack, runs Enter, the children and EndPass once per pass, then
 * Leave. A zero from any step ends the whole walk.
 */
#include "shader/codegen/CodeGenBlock.h"

#include "shader/codegen/CodeGenContext.h"
#include "shader/codegen/PassForm.h"

CodeGenBlock::CodeGenBlock() {
    m_pChildren = MNew<RefList>();
    if (m_pChildren != nullptr) m_pChildren->Init();
}

// The list is null when its allocation failed; CreateBlock then releases the block, which leads
// here.
CodeGenBlock::~CodeGenBlock() {
    if (m_pChildren == nullptr) return;
    m_pChildren->Destroy();
    MDelete(m_pChildren);
    m_pChildren = nullptr;
}

CodeGenFunction::~CodeGenFunction() {
    m_mFirst.Clear();
    m_mSecond.Clear();
    m_vCallees.FreeStorage();
}

MBOOL CodeGenFunction::AddCallee(MUINT32 uiIdentifier) {
    for (MUINT32 id : m_vCallees)
        if (id == uiIdentifier) return MTRUE;
    return m_vCallees.PushBack(uiIdentifier);
}

MUINT32 CodeGenFunction::GetCallee(MINT32 iIndex) const {
    if (iIndex < 0 || static_cast<MUINT32>(iIndex) >= m_vCallees.Size()) return 0;
    return m_vCallees[static_cast<MUINT32>(iIndex)];
}

MUINT32 CodeGenBlock::Accept(PassContext& P) {
    if (P.m_pContext != nullptr && P.m_pContext->HasFailed()) return 0;
    // A block met again while it is being walked (a function that calls
    // itself) would be walked without end.
    for (const CgList<CodeGenBlock*>::Node* n = P.m_blockStack.First(); n != nullptr; n = P.m_blockStack.Next(n))
        if (n->value == this) return 0;
    AddRef();  // held by the block-stack entry
    if (P.m_blockStack.PushBack(this) == 0) {
        Release();
        return 0;
    }
    if (Enter(P) == 0) return 0;
    // The test reads the count before lowering it: with 3 set, EndPass sees 2, 1 and 0, and a
    // count of 0 skips the children.
    while (m_uiPassCount-- != 0) {
        for (MINT32 i = 0; i < ChildCount(); ++i) {
            RefCounted* child = Child(i);
            child->AddRef();
            const MUINT32 r = child->Accept(P);
            child->Release();
            if (r == 0) return 0;
        }
        if (EndPass(P) == 0) return 0;
    }
    if (Leave(P) == 0) return 0;
    // Nested blocks have removed their own entries by now, so the last one is this block's.
    P.m_blockStack.Erase(P.m_blockStack.Last());
    Release();  // may destroy this block: nothing follows
    return 1;
}
