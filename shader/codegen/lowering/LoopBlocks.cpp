// Counted loops and plain blocks. A loop is driven by an integer-constant
// register that the board's loop instructions read: its open nodes land in
// the parent ahead of the loop block, its step node is the body's last node
// and its close nodes follow it in the parent. Shader-model-4.0 loops carry
// no count: they run on a default constant per nesting level (16, 4, 1
// iterations), left by a BREAK. A plain block holds no condition and no
// counter; it gives a CONTINUE or an early RET a block to leave.
#include "shader/codegen/CodeGenContext.h"
#include "shader/ir/ShaderIr.h"

namespace {

inline constexpr MINT32 kObjectCodeLoopCount = 32;
// The most passes the board's loop counter holds (its count byte).
inline constexpr MINT32 kCounterPasses = 255;

// A float count truncated toward zero; NaN and values outside the int range
// give the smallest int (never an undefined cast).
constexpr MINT32 CountFromFloat(MUINT32 uiBits) {
    const float f = __builtin_bit_cast(float, uiBits);
    return f >= -2147483648.0f && f < 2147483648.0f ? static_cast<MINT32>(f) : INT32_MIN;
}
static_assert(CountFromFloat(0x41200000) == 10 && CountFromFloat(0xC0300000) == -2 &&
              CountFromFloat(0x7FC00000) == INT32_MIN);

// The counter register of a loop or region block.
MUINT32 CounterOf(const CodeGenBlock* b) {
    if (b->m_uiKind == kLoopBlock) return static_cast<const CodeGenLoopBlock*>(b)->m_uiRegister;
    if (b->m_uiKind == kRegionBlock) return static_cast<const CodeGenRegionBlock*>(b)->m_uiRegister;
    return 0xFFFFFFFF;
}

}  // namespace

MBOOL CodeGenContext::AppendIntConst(MUINT32 uiSecond, MINT32 iValue, MUINT32* puiRegister) {
    const MUINT32 p = m_vVectorConsts.Size();
    const CgVectorConst rec = {p, uiSecond, {iValue, iValue, iValue, iValue}, 0, 0};
    if (m_vVectorConsts.PushBack(rec) == 0) {
        MarkFailed();
        return MFALSE;
    }
    ++m_uiDefinedVectorConsts;
    *puiRegister = p;
    return MTRUE;
}

template <class L>
MBOOL CodeGenContext::OpenLoop(ConstructMap& map, MUINT32 i) {
    if (BlockDepth() == 0) return MFALSE;
    const MUINT32 parentFlag = CurrentBlock()->m_uiModeWord, B = m_uiLoopFlag;
    auto* b = static_cast<L*>(MapNewBlock(map, L::Create()));
    if (b == nullptr) return MFALSE;
    m_uiIntConstsUsed |= 1u << (i & 31);
    b->m_uiRegister = i;
    b->m_uiModeWord = B | parentFlag;
    b->m_uiLoopFlag = B;
    // In the main program the board keeps one counter per register: a loop
    // inside another on the same register saves and restores it.
    MINT32 nesting = -1;
    if (m_functions.m_iCurrent == 0) {
        nesting = 0;
        for (auto* n = m_blockList.First(); n != nullptr; n = m_blockList.Next(n))
            if (CounterOf(n->value) == i) ++nesting;
    }
    b->m_iNesting = nesting;
    AppendFlowOpen(i, b->m_uiModeWord, nesting, b);
    return AttachAndPush(b);
}

template <class L>
MBOOL CodeGenContext::CloseLoop(ConstructMap& map, MUINT32 uiKind) {
    if (BlockDepth() == 0) return MFALSE;
    auto* loop = static_cast<L*>(map.Find(map.m_iCurrent));
    if (loop == nullptr || loop != CurrentBlock()) return MFALSE;
    loop->AddRef();
    AppendFlowStep(loop->m_uiRegister);
    MUINT32 flag = 0;
    PopMappedBlock(map, uiKind, false, &flag);
    const MBOOL ok = BlockDepth() != 0;
    if (ok) AppendFlowClose(loop->m_uiRegister, flag, static_cast<MUINT32>(loop->m_iNesting), loop);
    loop->Release();
    return ok;
}

MBOOL CodeGenContext::EmitRep(const ShaderIrInstruction& instr) {
    if (instr.m_apSource[0] == nullptr) return MFALSE;
    return OpenLoop<CodeGenLoopBlock>(m_loops, instr.m_apSource[0]->Register());
}

MBOOL CodeGenContext::EmitLoop(const ShaderIrInstruction& instr) {
    if (instr.m_apSource[1] == nullptr) return MFALSE;
    return OpenLoop<CodeGenRegionBlock>(m_countedBlocks, instr.m_apSource[1]->Register());
}

MBOOL CodeGenContext::EmitEndRep() { return CloseLoop<CodeGenLoopBlock>(m_loops, kLoopBlock); }

MBOOL CodeGenContext::EmitEndLoop() { return CloseLoop<CodeGenRegionBlock>(m_countedBlocks, kRegionBlock); }

MBOOL CodeGenContext::EmitLoopSm4(const Sm4Instruction&, MUINT32 uiDepth, MINT32 iConst, MUINT32 uiFlag) {
    ShaderIrInstruction* rep = ShaderIrInstruction::Create();
    ShaderIrOperand* counter = ShaderIrOperand::Create();
    MBOOL ok = rep != nullptr && counter != nullptr;
    if (!ok) MarkFailed();
    if (ok && iConst < 0) {
        const MUINT32 L = uiDepth < 3 ? uiDepth : 2;
        if (m_aiDefaultLoopConst[L] < 0) {
            MUINT32 p = 0;
            ok = AppendIntConst(m_vVectorConsts.Size(), 16 >> (2 * L), &p);
            if (ok) m_aiDefaultLoopConst[L] = static_cast<MINT32>(p);
        }
        iConst = m_aiDefaultLoopConst[L];
    }
    if (ok) {
        counter->SetRegister(kIrRegConstInt, static_cast<MUINT32>(iConst));
        rep->Set(38, nullptr, counter, nullptr, nullptr, 0);
        ok = EmitRep(*rep);
    }
    if (ok) {
        static_cast<CodeGenLoopBlock*>(CurrentBlock())->m_uiInlineBarrier = uiFlag;
        if (m_auiLabelState[0] != 0) ok = OpenPlainBlock();
    }
    MDelete(counter);
    MDelete(rep);
    return ok;
}

MBOOL CodeGenContext::OpenObjectCodeLoop(MUINT32 uiSecond, MINT32 iCount, MUINT32 uiCountSplit) {
    auto* b = static_cast<CodeGenLoopBlock*>(MapNewBlock(m_loops, CodeGenLoopBlock::Create()));
    if (b == nullptr) return MFALSE;
    b->m_uiModeWord = 1;
    b->m_iNesting = 0;
    b->m_uiLoopFlag = 1;
    b->m_uiCountSplit = uiCountSplit;
    MUINT32 p = 0;
    if (AppendIntConst(uiSecond, iCount, &p) == 0) return MFALSE;
    b->m_uiRegister = p;
    m_uiIntConstsUsed |= 1u << (p & 31);
    AppendFlowOpen(p, 1, 0, b);
    return AttachAndPush(b);
}

MBOOL CodeGenContext::EmitLoopObjectCode(CodeGenInstr& rec) {
    if (BlockDepth() == 0) return MFALSE;
    m_uiLoopFlag = 1;
    // The count: the value the reader recorded for the loop register, or 32.
    MUINT32 second = 0;
    MINT32 count = kObjectCodeLoopCount;
    const OperandWord reg = rec.m_auiSrc[0];
    if (OperandKindOf(reg) < kKindNone && GetOption(kOptionCountFromRegister) != 0) {
        const CgConstRecord* found = nullptr;
        for (const CgConstRecord& c : m_vConstants)
            if (c.m_uiRegister == OperandRegister(reg) / 2) {
                found = &c;
                break;
            }
        if (found == nullptr) return MFALSE;
        second = found->m_uiReaderWord;
        count = CountFromFloat(found->m_auiValues[0]);
    }
    // No count, and a test that reads a uniform: two nested loops on
    // integer constants that the draw computes from the uniform's value.
    const OperandWord bound = rec.m_auiSrc[1], shape = rec.m_auiSrc[2];
    if (OperandKindOf(reg) >= kKindNone && GetOption(kOptionCountFromRegister) != 0 &&
        GetOption(kOptionNoUniformBounds) == 0 && OperandKindOf(bound) == kKindConstant &&
        OperandKindOf(shape) == kKindConstant) {
        const CgConstRecord* found = nullptr;
        for (const CgConstRecord& c : m_vConstants)
            if (c.m_uiRegister == OperandRegister(shape) / 2) {
                found = &c;
                break;
            }
        if (found == nullptr) return MFALSE;
        // The comparison word carries the divisor and the literal added
        // before the division: added * 8192 + divisor * 8 + comparison.
        const MINT32 iCompareWord = CountFromFloat(found->m_auiValues[2]);
        const MUINT32 uiCompareWord = static_cast<MUINT32>(iCompareWord);
        const CgLoopBound b = {m_vVectorConsts.Size(),
                               m_vVectorConsts.Size() + 1,
                               OperandRegister(bound) / 2,
                               (bound >> 16) & 3,
                               CountFromFloat(found->m_auiValues[0]),
                               CountFromFloat(found->m_auiValues[1]),
                               uiCompareWord & 7u,
                               CountFromFloat(found->m_auiValues[3]),
                               static_cast<MINT32>((uiCompareWord >> 3) & 1023u),
                               (iCompareWord - (iCompareWord & 8191)) / 8192};
        // The back end scales the uniform by a whole number other than 0,
        // and divides by one of 1 or more.
        if (b.m_iScale == 0 || b.m_iScale == INT32_MIN || b.m_iDivisor < 1) return MFALSE;
        if (OpenObjectCodeLoop(m_vVectorConsts.Size(), 1, 0) == 0 ||
            OpenObjectCodeLoop(m_vVectorConsts.Size(), kObjectCodeLoopCount, 1) == 0)
            return MFALSE;
        m_vVectorConsts[b.m_uiOuter].m_uiUsed |= kVectorConstDrawTime;
        m_vVectorConsts[b.m_uiInner].m_uiUsed |= kVectorConstDrawTime;
        if (m_vLoopBounds.PushBack(b) == 0) {
            MarkFailed();
            return MFALSE;
        }
    } else if (count > kCounterPasses) {
        // More passes than the counter holds: an outer loop of k passes
        // around an inner one of ceil(count / k), at least count passes in
        // all. The exit test leaves the inner loop, and the condition that
        // failed fails again at every later pass of the outer one, so the
        // passes after the last run with the body off.
        const MINT32 outer = (count + kCounterPasses - 1) / kCounterPasses;
        if (outer > kCounterPasses) return MFALSE;
        if (OpenObjectCodeLoop(m_vVectorConsts.Size(), outer, 0) == 0 ||
            OpenObjectCodeLoop(second, (count + outer - 1) / outer, 1) == 0)
            return MFALSE;
    } else if (OpenObjectCodeLoop(second, count, 0) == 0) {
        return MFALSE;
    }
    // The body's first node leaves the loop where the exit test holds.
    const MUINT32 mod = OperandModifier(rec.m_uiPredicate);
    if (mod != 0 && mod != 0xD) return MFALSE;
    rec.m_auiSrc[0] = rec.m_uiPredicate;
    rec.m_auiSrc[1] = kObjectCodeZero;
    rec.m_uiPredicate = kEmptyOperand;
    rec.m_uiControl = mod == 0 ? 0x20000 : 0x50000;
    AppendCondJump(rec, 0, 0);
    return MTRUE;
}

MBOOL CodeGenContext::EmitEndLoopObjectCode() {
    const CodeGenBlock* b = BlockDepth() != 0 ? CurrentBlock() : nullptr;
    const bool split =
        b != nullptr && b->m_uiKind == kLoopBlock && static_cast<const CodeGenLoopBlock*>(b)->m_uiCountSplit != 0;
    if (EmitEndRep() == 0) return MFALSE;
    return split ? EmitEndRep() : MTRUE;
}

MBOOL CodeGenContext::OpenPlainBlock() {
    if (BlockDepth() == 0) return MFALSE;
    const CodeGenBlock* parent = CurrentBlock();
    MUINT32 flag = 1;
    if (parent->m_uiModeWord == 0 && m_uiLoopFlag == 0 && m_auiLabelState[0] == 0)
        flag = m_auiLabelState[1] != 0 ? 1 : 0;
    CodeGenBlock* b = MapNewBlock(m_labels, CodeGenBlock::Create());
    if (b == nullptr) return MFALSE;
    b->m_uiModeWord = flag;
    b->m_uiLoopFlag = m_uiLoopFlag;
    AppendLabel(flag);
    return AttachAndPush(b);
}

MBOOL CodeGenContext::ClosePlainBlock() {
    MUINT32 flag = 0;
    if (PopMappedBlock(m_labels, kPlainBlock, true, &flag) == nullptr || BlockDepth() == 0) return MFALSE;
    AppendBranchNode(flag);
    return MTRUE;
}
