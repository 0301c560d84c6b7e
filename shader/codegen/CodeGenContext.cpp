/*
 * Holds the state of one compile: blocks found by construct number, the stack of open blocks, and
 * the tables and counters that lowering fills. Construction runs Reset, which puts the main
 * function block at the bottom of the stack, so nodes can be appended at once. Each map entry and
 * each stack entry owns one reference to its block, so closing a block on the stack leaves it
 * reachable by number. Failures set a flag that CodeGenBlock::Accept tests, so a caller can carry
 * on after a failed append and the walk still fails.
 */
#include "shader/codegen/CodeGenContext.h"

#include "shader/codegen/CodeGenHwInstr.h"
#include "shader/hw/HwProgram.h"

// ---- construct maps

MBOOL ConstructMap::Insert(MINT32 iNumber, CodeGenBlock* pBlock) {
    // The reference is taken after the insertion succeeds, so a refused number leaves the block's
    // count unchanged.
    if (m_map.Insert(iNumber, pBlock) == 0) return MFALSE;
    pBlock->AddRef();
    return MTRUE;
}

MBOOL ConstructMap::Erase(MINT32 iNumber) {
    CodeGenBlock* b = nullptr;
    if (m_map.Erase(iNumber, &b) == 0) return MFALSE;
    b->Release();
    return MTRUE;
}

void ConstructMap::Clear() {
    m_map.Clear([](const MINT32&, CodeGenBlock*& b) { b->Release(); });
    m_iCurrent = 0;
    // Numbering restarts at 1 because function number 0 belongs to the main program, which Reset
    // inserts by hand.
    m_iNext = 1;
}

// ---- life cycle

CodeGenContext::CodeGenContext() { Reset(); }

void CodeGenContext::Reset() {
    m_iProgramKind = kCgPixelProgram;
    m_uiVersion = 0;
    m_uiObjectCodeVersion = 0;
    m_uiReaderFlags = 0;
    m_uiLoopFlag = 0;
    m_auiLabelState[0] = m_auiLabelState[1] = 0;
    m_uiOptions = 0;
    m_uiFlowOpen = 1;
    m_uiSampleFlag = 1;
    // With the options just zeroed, bits 0 and 5 give an option word of 0x21.
    SetOption(kOptionReset, 1);
    SetOption(kOptionRename5, 1);
    for (CgVector<CgDeclRecord>* v :
         {&m_vResourceDecls, &m_vType10Decls, &m_vType1Decls, &m_vType6Decls, &m_vConstDecls})
        v->Clear();
    m_mConstDeclIndex.Clear();
    m_uiConstDeclsIndexed = 0;
    m_mTemporaries.Clear();
    m_auiFinishMasks[0] = m_auiFinishMasks[1] = 0;
    m_vConstants.Clear();
    m_vVectorConsts.Clear();
    m_vLoopBounds.Clear();
    m_vScalarConsts.Clear();
    for (ConstructMap* m : {&m_functions, &m_loops, &m_countedBlocks, &m_conditionals, &m_switches, &m_labels})
        m->Clear();
    while (m_blockList.Last() != nullptr) PopBlock();
    for (MUINT32 i = 0; i < 32; ++i) m_auiInputRanges[i] = m_auiOutputRanges[i] = 0;
    m_uiNextTemporary = m_uiSecondTemporary = kFirstTemporary;
    m_uiFlowNodeCounter = 0;
    m_uiReaderScratch = 0;
    m_iKillTestCount = m_iDepthWriteCount = 0;
    m_auiOutputMasks[0] = m_auiOutputMasks[1] = 0;
    m_uiDefinedVectorConsts = m_uiDefinedScalarConsts = 0;
    m_mIndexableTemps.Clear();
    m_iIndexableBase = kIndexableBase;
    m_vTranslatorWords.Clear();
    m_vSamplerBindings.Clear();
    m_uiBoolConstsUsed = 0;
    m_uiIntConstsUsed = 0;
    for (MINT32& c : m_aiDefaultLoopConst) c = -1;
    m_iDivisionLoopConst = -1;
    for (MINT32& r : m_aiCachedRegisters) r = -1;
    m_iPositionInput = -1;
    for (MUINT32& f : m_auiTranslatorFlags) f = 0;
    // Cleared before the main block is made, so that a failure below stays recorded.
    m_uiFailed = 0;

    // The main program: function 0, recorded in the function map and made
    // the current block. Without it nothing can be read: the context fails.
    CodeGenFunction* main = CodeGenFunction::Create();
    if (main == nullptr) {
        MarkFailed();
        return;
    }
    if (m_functions.Insert(0, main) == 0 || PushBlock(main) == 0) MarkFailed();
    // Drops the creation reference; the function map and the block list keep the block alive with
    // one each.
    main->Release();
}

void CodeGenContext::Clear() {
    m_vConstants.FreeStorage();
    m_vVectorConsts.FreeStorage();
    m_vScalarConsts.FreeStorage();
    for (ConstructMap* m : {&m_functions, &m_loops, &m_countedBlocks, &m_conditionals, &m_switches, &m_labels})
        m->Clear();
    while (m_blockList.Last() != nullptr) PopBlock();
    m_mIndexableTemps.Clear();
    m_vTranslatorWords.FreeStorage();
    m_vSamplerBindings.FreeStorage();
    // The list owns these programs; Reset leaves them in place, so they last until they are
    // destroyed here or elsewhere.
    for (HwProgram* p : m_vSubPrograms) HwProgram::Destroy(p);
    m_vSubPrograms.FreeStorage();
    for (CgVector<CgDeclRecord>* v :
         {&m_vResourceDecls, &m_vType10Decls, &m_vType1Decls, &m_vType6Decls, &m_vConstDecls})
        v->FreeStorage();
    m_mConstDeclIndex.Clear();
    m_uiConstDeclsIndexed = 0;
    m_mTemporaries.Clear();
    // Comes after the maps and the block list have released their blocks, and with them the nodes
    // those blocks held.
    m_nodePool.LeaveSlab();
}

// ---- blocks and nodes

MBOOL CodeGenContext::PushBlock(CodeGenBlock* pBlock) {
    if (m_blockList.PushBack(pBlock) == 0) return MFALSE;
    pBlock->AddRef();
    return MTRUE;
}

void CodeGenContext::PopBlock() {
    CgList<CodeGenBlock*>::Node* n = m_blockList.Last();
    if (n == nullptr) return;
    CodeGenBlock* b = n->value;
    // The entry goes before the release, which may destroy the block, so the list never holds a
    // dead pointer.
    m_blockList.Erase(n);
    b->Release();
}

void CodeGenContext::AppendNode(RefCounted* pNode) {
    // Inside a trace scope the depth is above 0: the node belongs to a record already reported and
    // is not told again.
    if (m_pTrace != nullptr && m_uiTraceDepth == 0) m_pTrace->OnNode(pNode);
    CodeGenBlock* b = CurrentBlock();
    if (b == nullptr || b->AppendChild(pNode) == 0) MarkFailed();
}

void CodeGenContext::PrependToFirstBlock(RefCounted* pNode) {
    // Goes to the bottom of the stack, the main program's block after Reset, even while nested
    // blocks are open.
    CodeGenBlock* b = FirstBlock();
    if (b == nullptr || b->PrependChild(pNode) == 0) MarkFailed();
}

MUINT32 CodeGenContext::TakeTemporaries(MUINT32 n) {
    const MUINT32 t = m_uiNextTemporary;
    // Ending exactly at the limit is allowed: from 0xFF96, two registers take 0xFF96 and 0xFF97,
    // while three fail and leave the counter alone.
    if (t + n > kSm4InputBase) {
        // The numbers from 0xFF98 are inputs, outputs and special registers.
        MarkFailed();
        return t;
    }
    m_uiNextTemporary = t + n;
    return t;
}

CodeGenHwInstr* CodeGenContext::NewHwInstr() { return NewNode<CodeGenHwInstr>(); }

CodeGenFlowInstr* CodeGenContext::NewFlowInstr() { return NewNode<CodeGenFlowInstr>(); }

CgVectorConst* CodeGenContext::FindVectorConst(MUINT32 uiRegister) {
    // The first record with the number wins; the pointer aims into the vector, so adding records
    // may invalidate it.
    for (CgVectorConst& c : m_vVectorConsts)
        if (c.m_uiRegister == uiRegister) return &c;
    return nullptr;
}

CgScalarConst* CodeGenContext::FindScalarConst(MUINT32 uiRegister) {
    for (CgScalarConst& c : m_vScalarConsts)
        if (c.m_uiRegister == uiRegister) return &c;
    return nullptr;
}
