// The block discipline of the control-flow builders and the conditional
// blocks. An opener appends its condition's nodes into the current block,
// then the new block as the current block's next node, and pushes it; the
// body's nodes then land inside it. A closer pops it and appends its
// closing nodes into the parent. Every block is also held by its kind's map
// under an id taken from the kind's counter.
#include "shader/codegen/CodeGenContext.h"
#include "shader/codegen/CodeGenHwInstr.h"
#include "shader/ir/ShaderIr.h"

MUINT32 CodeGenContext::BlockDepth() const { return m_blockList.Size(); }

MINT32 CodeGenContext::InnermostId(MUINT32 uiKind) const {
    for (auto* n = m_blockList.Last(); n != nullptr; n = m_blockList.Prev(n))
        if (n->value->m_uiKind == uiKind) return n->value->m_iIdentifier;
    return 0;
}

CodeGenBlock* CodeGenContext::MapNewBlock(ConstructMap& map, CodeGenBlock* pBlock) {
    if (pBlock == nullptr) {
        MarkFailed();
        return nullptr;
    }
    const MINT32 id = map.m_iNext++;
    map.m_iCurrent = id;
    const MBOOL stored = map.Find(id) == nullptr && map.Insert(id, pBlock);
    pBlock->Release();
    if (!stored) return nullptr;
    CodeGenBlock* b = map.Find(id);
    b->m_iIdentifier = id;
    return b;
}

MBOOL CodeGenContext::AttachAndPush(CodeGenBlock* pBlock) {
    const MINT32 before = CurrentBlock()->ChildCount();
    AppendNode(pBlock);
    if (CurrentBlock()->ChildCount() == before || PushBlock(pBlock) == 0) {
        MarkFailed();
        return MFALSE;
    }
    return MTRUE;
}

CodeGenBlock* CodeGenContext::PopMappedBlock(ConstructMap& map, MUINT32 uiKind, bool bUncheckedClose,
                                             MUINT32* puiFlag) {
    if (BlockDepth() == 0) return nullptr;
    CodeGenBlock* top = CurrentBlock();
    CodeGenBlock* named = map.Find(map.m_iCurrent);
    if (named != nullptr ? named != top : !bUncheckedClose) return nullptr;
    *puiFlag = top->m_uiModeWord;
    top->AddRef();
    PopBlock();
    map.m_iCurrent = InnermostId(uiKind);
    top->Release();
    return top;  // no longer referenced by the stack: only compared, never used
}

// ---- conditional blocks

// The comparison record of an IFC or BREAKC (or an IF on another register
// type): its sources and their relative-address words, the comparison code
// in the control word, no destination. The IF forms also compare a value
// with its own negation as a comparison with 0, and read the face register
// as x.
CodeGenInstr CodeGenContext::IrComparison(const ShaderIrInstruction& instr, bool bIfRewrites) {
    CodeGenInstr r;
    r.m_uiRelative = instr.m_uiHasAddressOperands;
    r.m_uiOpcode = instr.m_uiOpcode;
    r.m_uiControl = (instr.m_uiControl & 7) << 16;
    r.m_auiDest[0] = kEmptyOperand;
    r.m_uiPredicate = kEmptyOperand;
    r.m_uiDestIndex0 = kEmptyOperand;
    for (MUINT32 k = 0; k < 4; ++k) {
        r.m_auiSrc[k] = ConvertIrSourceOperand(instr.m_apSource[k]);
        const ShaderIrOperand* a = instr.m_apSourceAddress[k];
        r.m_auiSrcIndex[k] = instr.m_apSource[k] != nullptr && instr.m_apSource[k]->IsRelative() != 0 && a != nullptr
                                 ? ConvertIrIndexOperand(a)
                                 : kEmptyOperand;
    }
    if (!bIfRewrites) return r;
    OperandWord& s0 = r.m_auiSrc[0];
    OperandWord& s1 = r.m_auiSrc[1];
    if (SameRegister(s0, s1) && SameRegister(r.m_auiSrcIndex[0], r.m_auiSrcIndex[1])) {
        const MUINT32 m0 = OperandModifier(s0), m1 = OperandModifier(s1);
        if (m0 == 1 && m1 == 0)
            s0 = kBuiltinZero;
        else if (m1 == 1 && m0 == 0)
            s1 = kBuiltinZero;
    }
    for (OperandWord* src : {&s0, &s1})
        if (OperandRegister(*src) == 1) *src &= ~kSwizzleField;
    return r;
}

// Sources 0 and 1 of a comparison made fit for the compare node: relative
// sources loaded, absolute and negated values moved (the moves read every
// component: the record has no destination whose mask could choose them),
// and of two constants source 0 moved.
void CodeGenContext::PrepareComparison(CodeGenInstr& r) {
    LowerRelativeSources(r, 2);
    LowerSourceModifiers(r, 2, 0);
    const CodeGenInstr M = MoveRecord(r);
    for (MUINT32 k = 0; k < 2; ++k)
        if (OperandModifier(r.m_auiSrc[k]) == 1) MoveSource(r, k, kNegateMove, M, 0);
    if (IsConstantOperand(r.m_auiSrc[0]) && IsConstantOperand(r.m_auiSrc[1]))
        MoveSource(r, 0, kPortMove, MoveRecord(r), 0);
}

MBOOL CodeGenContext::EmitIf(const ShaderIrInstruction& instr) {
    if (BlockDepth() == 0 || instr.m_apSource[0] == nullptr) return MFALSE;
    const MUINT32 parentFlag = CurrentBlock()->m_uiModeWord;
    auto* b = static_cast<CodeGenCondBlock*>(MapNewBlock(m_conditionals, CodeGenCondBlock::Create()));
    if (b == nullptr) return MFALSE;
    const ShaderIrOperand& s = *instr.m_apSource[0];
    const MUINT32 i = s.Register(), mod = ShaderIrOperand::SourceModifier::Get(s.m_uiWord3);
    const MUINT32 sw = ShaderIrOperand::Swizzle::Get(s.m_uiWord3);
    const MUINT32 sense = mod == 0xD ? 0 : 1;
    if (s.Type() == kIrRegConstBool) {
        m_uiBoolConstsUsed |= 1u << (i & 31);
        b->m_uiRegister = i;
        b->m_uiModeWord = parentFlag;
        b->m_uiMode = 0;
        b->m_uiSense = sense;
        AppendBoolBranch(MakeOperand(kKindBoolConst, i) | (sw << 16) | (mod << 24), parentFlag);
    } else if (s.Type() == kIrRegPredicate) {
        b->m_uiRegister = 0xFFFFFFFF;
        b->m_uiSense = sense;
        b->m_uiModeWord = 1;
        b->m_uiMode = GetOption(kOptionRetry) != 0 ? 3 : 1;
        AppendPredicateCondition(MakeOperand(kKindPredicate, i) | (sw << 16) | (mod << 24));
    } else {
        b->m_uiRegister = 0xFFFFFFFF;
        b->m_uiSense = 1;
        b->m_uiModeWord = 1;
        b->m_uiMode = GetOption(kOptionRetry) != 0 ? 4 : 2;
        b->m_uiCreatorWord = instr.m_uiControl;
        CodeGenInstr r = IrComparison(instr, true);
        PrepareComparison(r);
        AppendCompare(r);
    }
    return AttachAndPush(b);
}

MBOOL CodeGenContext::EmitIfObjectCode(CodeGenInstr& rec) {
    if (BlockDepth() == 0) return MFALSE;
    auto* b = static_cast<CodeGenCondBlock*>(MapNewBlock(m_conditionals, CodeGenCondBlock::Create()));
    if (b == nullptr) return MFALSE;
    const MUINT32 mod = OperandModifier(rec.m_uiPredicate);
    if (mod != 0 && mod != 0xD) return MFALSE;
    rec.m_auiSrc[0] = rec.m_uiPredicate;
    rec.m_auiSrc[1] = kObjectCodeZero;
    rec.m_uiPredicate = kEmptyOperand;
    rec.m_uiControl = mod == 0 ? 0x50000 : 0x20000;
    b->m_uiRegister = 0xFFFFFFFF;
    b->m_uiSense = 1;
    b->m_uiModeWord = 1;
    b->m_uiMode = GetOption(kOptionRetry) != 0 ? 4 : 2;
    AppendCompare(rec);
    return AttachAndPush(b);
}

MBOOL CodeGenContext::EmitElse() {
    if (BlockDepth() == 0) return MFALSE;
    CodeGenBlock* top = CurrentBlock();
    auto* ifBlock = static_cast<CodeGenCondBlock*>(m_conditionals.Find(m_conditionals.m_iCurrent));
    if (ifBlock == nullptr || ifBlock != top) return MFALSE;
    PopBlock();  // the map keeps the if block
    if (BlockDepth() == 0) return MFALSE;
    AppendElse(ifBlock->m_uiModeWord);
    auto* b = static_cast<CodeGenCondBlock*>(MapNewBlock(m_conditionals, CodeGenCondBlock::Create()));
    if (b == nullptr) return MFALSE;
    b->m_uiMode = ifBlock->m_uiMode;
    b->m_uiRegister = ifBlock->m_uiRegister;
    b->m_uiModeWord = ifBlock->m_uiModeWord;
    b->m_uiCreatorWord = ifBlock->m_uiCreatorWord;
    const bool inverted = ifBlock->m_uiMode == 0 || ifBlock->m_uiMode == 1 || ifBlock->m_uiMode == 3;
    b->m_uiSense = inverted ? 1 - ifBlock->m_uiSense : ifBlock->m_uiSense;
    return AttachAndPush(b);
}

MBOOL CodeGenContext::EmitEndIf() {
    MUINT32 flag = 0;
    if (PopMappedBlock(m_conditionals, kCondBlock, true, &flag) == nullptr || BlockDepth() == 0) return MFALSE;
    AppendBlockEnd(flag);
    return MTRUE;
}

// The shader-model-4.0 IF on the decoded record: the 32-bit source tested
// through its halves into (T + 2).x, 1 exactly when the test passes, then an
// IF of the intermediate form on T + 2 against 0.
MBOOL CodeGenContext::EmitIfTempNonZero(MUINT32 uiTemp) {
    ShaderIrInstruction* test = ShaderIrInstruction::Create();
    ShaderIrOperand* flag = test != nullptr ? ShaderIrOperand::Create() : nullptr;
    ShaderIrOperand* zero = flag != nullptr ? ShaderIrOperand::Create() : nullptr;
    MBOOL ok = zero != nullptr;
    if (!ok) {
        MarkFailed();
    } else {
        flag->SetRegister(kIrRegTemp, uiTemp);
        flag->m_uiWord3 = ShaderIrOperand::Swizzle::Set(flag->m_uiWord3, 0x00);
        zero->SetRegister(kIrRegConst, 0x7CE1);
        zero->m_uiWord3 = ShaderIrOperand::Swizzle::Set(zero->m_uiWord3, 0x00);
        test->Set(40, nullptr, flag, zero, nullptr, 5);
        ok = EmitIf(*test);
    }
    MDelete(zero);
    MDelete(flag);
    MDelete(test);
    return ok;
}

MBOOL CodeGenContext::EmitIfSm4(const CodeGenInstr& rec, MUINT32 uiNonZero) {
    CodeGenInstr X = rec;
    X.m_auiDest[0] = 0x10000;
    SplitIntegerSources(X, 1, 0);
    CodeGenInstr Y = X;
    Y.m_uiModeWord = 0;
    Y.m_uiOpcode = 88;
    Y.m_uiControl = 0x20000;
    const MUINT32 T = TakeTemporaries(4);
    const OperandWord a = uiNonZero != 0 ? kBuiltinZero : kBuiltinOne, b = uiNonZero != 0 ? kBuiltinOne : kBuiltinZero;
    const OperandWord lo = IntegerAlias(X.m_auiSrc[0]);
    const OperandWord hi = (lo & 0xFFFF0000u) | ((lo + 2) & 0xFFFF);
    Y.m_auiDest[0] = T | 0x10000;
    Y.m_auiSrc[0] = lo;
    Y.m_auiSrc[1] = a;
    Y.m_auiSrc[2] = b;
    AppendTernaryB(Y);
    Y.m_auiDest[0] = (T + 2) | 0x10000;
    Y.m_auiSrc[0] = hi;
    Y.m_auiSrc[1] = T | 0xE40000;
    AppendTernaryB(Y);
    return EmitIfTempNonZero(T / 2 + 1);
}
