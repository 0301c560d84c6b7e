// What each block class does around its children in the walk that builds
// the pass form: it brackets them with an opening and a closing marker
// record (balanced, properly nested pairs of marker kinds), and settles at
// compile time what the supplied constants decide: a conditional on a known
// boolean constant is walked once or not at all and leaves no markers; a
// loop of known count below two is walked inline; a counted region is walked
// once per iteration with its counter value on the counter stack. The
// conditional stack's top decides the marker flag of nested markers.
#include "shader/codegen/CodeGenBlock.h"
#include "shader/codegen/CodeGenContext.h"
#include "shader/codegen/PassForm.h"

namespace {

inline constexpr OperandWord kStructureDest = 0xEC000000;  // function, plain and switch markers
// Conditional, loop and region markers: the block's register number in a word
// of kind 15.
inline constexpr OperandWord kBlockDestKind = 0xF0000000;

// Nothing further happens outside the build walk and for an empty block.
bool Inert(const CodeGenBlock& b, const PassContext& P) {
    return P.m_uiWalkKind != PassContext::kWalkBuild || b.ChildCount() == 0;
}

MINT32 Clamp(MINT32 v, MINT32 lo, MINT32 hi) { return v < lo ? lo : v > hi ? hi : v; }

// The compile's constant records and options (none without a compile).
CgVectorConst* VectorConst(const PassContext& P, MUINT32 reg) {
    return P.m_pContext != nullptr ? P.m_pContext->FindVectorConst(reg) : nullptr;
}
CgScalarConst* ScalarConst(const PassContext& P, MUINT32 reg) {
    return P.m_pContext != nullptr ? P.m_pContext->FindScalarConst(reg) : nullptr;
}
MUINT32 Option(const PassContext& P, MUINT32 bit) { return P.m_pContext != nullptr ? P.m_pContext->GetOption(bit) : 0; }

}  // namespace

MUINT32 CodeGenBlock::StackRule(const PassContext& P) const { return P.CondTop() == 0 && m_uiModeWord != 0 ? 1 : 0; }

MUINT32 CodeGenBlock::AppendMarker(PassContext& P, MUINT32 uiKind, MUINT32 uiFlag, MUINT32 uiDest, MUINT32 uiInverted,
                                   MUINT32 uiIdentifierWord) {
    IrInstrTemp temp;
    IrInstr& I = temp.Get();
    I.SetNode(this);
    I.m_uiKind = uiKind;
    I.m_usMarkerFlag = static_cast<MUINT16>(uiFlag);
    I.m_uiDest = uiDest;
    I.m_uiInvertedSense = uiInverted;
    I.m_uiBlockIdentifier = uiIdentifierWord;
    return P.m_passForm.PushBack(I) != 0 ? 1 : 0;
}

// ---- plain and switch blocks

MUINT32 CodeGenBlock::Enter(PassContext& P) {
    m_uiPassCount = 1;
    if (Inert(*this, P)) return 1;
    if (m_uiModeWord != 0 && m_uiLoopFlag != 0 && P.PushCond(0) == 0) return 0;
    return AppendMarker(P, kIrBlockOpen, 0, kStructureDest, 0, 0);
}

MUINT32 CodeGenBlock::EndPass(PassContext&) { return 1; }

MUINT32 CodeGenBlock::Leave(PassContext& P) {
    if (Inert(*this, P)) return 1;
    if (m_uiModeWord != 0 && m_uiLoopFlag != 0) P.PopCond();
    return AppendMarker(P, kIrBlockClose, 0, kStructureDest, 0, 0);
}

// ---- function blocks

MUINT32 CodeGenFunction::Enter(PassContext& P) {
    m_uiPassCount = 1;
    if (Inert(*this, P)) return 1;
    if (m_iIdentifier == 0) return P.PushCond(0);
    // The block at whose position the function is walked decides what the
    // body's markers see.
    const CodeGenBlock* E = P.BlockBelowTop();
    const MUINT32 enclosingMode = E != nullptr ? E->m_uiModeWord : 0;
    const MUINT32 top = enclosingMode != 0 || m_uiModeWord == 0 ? P.CondTop() : (m_uiLoopFlag == 0 ? 1 : 0);
    if (P.PushCond(top) == 0) return 0;
    return AppendMarker(P, kIrFunctionOpen, 0, kStructureDest, 0, 0);
}

MUINT32 CodeGenFunction::Leave(PassContext& P) {
    if (Inert(*this, P)) return 1;
    P.PopCond();
    return m_iIdentifier != 0 ? AppendMarker(P, kIrFunctionClose, 0, kStructureDest, 0, 0) : 1;
}

// ---- conditional blocks

MUINT32 CodeGenCondBlock::Enter(PassContext& P) {
    m_uiPassCount = 1;
    if (Inert(*this, P)) return 1;
    const OperandWord dest = m_uiRegister | kBlockDestKind;
    switch (m_uiMode) {
    case 0: {
        if (CgScalarConst* rec = ScalarConst(P, m_uiRegister)) {
            const bool holds = rec->m_uiValue != 0;
            m_uiPassCount = (m_uiSense != 0) == holds ? 1 : 0;
            rec->m_uiUsed |= 1;
            return 1;
        }
        return AppendMarker(P, kIrCondOpen, StackRule(P), dest, m_uiSense == 0 ? 1 : 0,
                            static_cast<MUINT32>(m_iIdentifier));
    }
    case 1:
    case 2:
    case 3:
    case 4: {
        const MUINT32 kind = m_uiMode <= 2 ? kIrCondOpen : kIrCondOpenRetry;
        if (AppendMarker(P, kind, 1, dest, 0, static_cast<MUINT32>(m_iIdentifier)) == 0) return 0;
        return P.PushCond(0);
    }
    default: return 1;
    }
}

MUINT32 CodeGenCondBlock::Leave(PassContext& P) {
    if (Inert(*this, P)) return 1;
    const OperandWord dest = m_uiRegister | kBlockDestKind;
    switch (m_uiMode) {
    case 0:
        if (CgScalarConst* rec = ScalarConst(P, m_uiRegister)) {
            rec->m_uiUsed |= 1;
            return 1;
        }
        return AppendMarker(P, kIrCondClose, StackRule(P), dest, 0, 0);
    case 1:
    case 2:
    case 3:
    case 4: {
        const MUINT32 kind = m_uiMode <= 2 ? kIrCondClose : kIrCondCloseRetry;
        if (AppendMarker(P, kind, 0, dest, 0, 0) == 0) return 0;
        P.PopCond();
        return 1;
    }
    default: return 1;
    }
}

// ---- loop blocks

MUINT32 CodeGenLoopBlock::SettleCount(PassContext& P, MUINT32 uiHardwareKind, MUINT32 uiInlineKind, bool bCheckRegister,
                                      MUINT32* puiKind) {
    const MUINT32 staticLoops = Option(P, CodeGenContext::kOptionStaticLoops);
    CgVectorConst* rec = VectorConst(P, m_uiRegister);
    if (rec != nullptr && (rec->m_uiUsed & kVectorConstDrawTime) == 0 && (staticLoops != 0 || rec->m_aiValues[0] <= 1))
        m_uiStaticCount = 1;
    if (m_uiStaticCount != 0 && rec != nullptr) {
        const MINT32 c = rec->m_aiValues[0];
        *puiKind = uiHardwareKind;
        if (c > 254) {
            m_uiIterationCount = 255;
        } else {
            const MUINT32 count = c < 0 ? 0 : static_cast<MUINT32>(c);
            m_uiIterationCount = count;
            if (count <= 1 && m_uiInlineBarrier == 0) {
                m_uiPassCount = count;
                m_uiIterationCount = 0;
                *puiKind = uiInlineKind;
            }
        }
        rec->m_uiUsed |= 1;
        return 1;
    }
    // No count at compile time: the hardware counts over an integer
    // constant register, of which there are sixteen.
    if (bCheckRegister && m_uiRegister > 15) return 0;
    m_uiIterationCount = 0;
    *puiKind = uiHardwareKind;
    return 1;
}

MUINT32 CodeGenLoopBlock::Enter(PassContext& P) {
    m_uiPassCount = 1;
    if (Inert(*this, P)) return 1;
    MUINT32 kind;
    if (SettleCount(P, kIrLoopOpen, kIrInlineLoopOpen, true, &kind) == 0) return 0;
    const OperandWord dest = m_uiRegister | kBlockDestKind;
    if (m_uiLoopFlag == 0) return AppendMarker(P, kind, StackRule(P), dest, 0, 0);
    if (AppendMarker(P, kind, OwnRule(), dest, 0, 0) == 0) return 0;
    return P.PushCond(0);
}

MUINT32 CodeGenLoopBlock::EndPass(PassContext& P) {
    if (Inert(*this, P) || m_uiPassCount == 0) return 1;
    const OperandWord dest = m_uiRegister | kBlockDestKind;
    const MUINT32 flag = m_uiLoopFlag != 0 ? OwnRule() : StackRule(P);
    if (AppendMarker(P, kIrInlineLoopClose, flag, dest, 0, 0) == 0) return 0;
    return AppendMarker(P, kIrInlineLoopOpen, flag, dest, 0, 0);
}

MUINT32 CodeGenLoopBlock::Leave(PassContext& P) {
    if (Inert(*this, P)) return 1;
    const MUINT32 passes = m_uiPassCount;
    MUINT32 kind;
    SettleCount(P, kIrLoopClose, kIrInlineLoopClose, false, &kind);
    m_uiPassCount = passes;
    const OperandWord dest = m_uiRegister | kBlockDestKind;
    if (m_uiLoopFlag == 0) return AppendMarker(P, kind, StackRule(P), dest, 0, 0);
    if (AppendMarker(P, kind, OwnRule(), dest, 0, 0) == 0) return 0;
    P.PopCond();
    return 1;
}

// ---- region blocks

MUINT32 CodeGenRegionBlock::Enter(PassContext& P) {
    m_uiPassCount = 1;
    if (Inert(*this, P)) return 1;
    CgVectorConst* rec = VectorConst(P, m_uiRegister);
    if (rec == nullptr) return 0;
    m_uiStaticCount = 1;
    m_uiIterationCount = static_cast<MUINT32>(Clamp(rec->m_aiValues[0], 0, 255));
    m_uiPassCount = m_uiIterationCount;
    m_uiInitialCounter = static_cast<MUINT32>(Clamp(rec->m_aiValues[1], 0, 255));
    m_iStep = Clamp(rec->m_aiValues[2], -128, 127);
    if (P.PushCounter(m_uiInitialCounter) == 0) return 0;
    rec->m_uiUsed |= 1;
    const OperandWord dest = m_uiRegister | kBlockDestKind;
    if (m_uiLoopFlag == 0) return AppendMarker(P, kIrRegionOpen, StackRule(P), dest, 0, 0);
    if (AppendMarker(P, kIrRegionOpen, OwnRule(), dest, 0, 0) == 0) return 0;
    return P.PushCond(0);
}

MUINT32 CodeGenRegionBlock::EndPass(PassContext& P) {
    if (Inert(*this, P)) return 1;
    if (m_uiPassCount != 0) {
        const OperandWord dest = m_uiRegister | kBlockDestKind;
        const MUINT32 flag = m_uiLoopFlag != 0 ? OwnRule() : StackRule(P);
        if (AppendMarker(P, kIrRegionClose, flag, dest, 0, 0) == 0) return 0;
        if (AppendMarker(P, kIrRegionOpen, flag, dest, 0, 0) == 0) return 0;
    }
    P.SetCounterTop(static_cast<MUINT32>(Clamp(static_cast<MINT32>(P.CounterTop()) + m_iStep, 0, 255)));
    return 1;
}

MUINT32 CodeGenRegionBlock::Leave(PassContext& P) {
    if (Inert(*this, P)) return 1;
    CgVectorConst* rec = VectorConst(P, m_uiRegister);
    if (rec == nullptr) return 0;
    P.PopCounter();
    rec->m_uiUsed |= 1;
    const OperandWord dest = m_uiRegister | kBlockDestKind;
    if (m_uiLoopFlag == 0) return AppendMarker(P, kIrRegionClose, StackRule(P), dest, 0, 0);
    if (AppendMarker(P, kIrRegionClose, OwnRule(), dest, 0, 0) == 0) return 0;
    P.PopCond();
    return 1;
}
