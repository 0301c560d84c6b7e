// The pass-form records of the hardware nodes, built in the tree walk: the
// node's operand fields become operands in a fixed order (emission reads
// them back in the same order), with the destination, the merge operand of
// conditional writes, the kind, and operands addressed through the loop
// counter resolved with the enclosing region's counter value.
#include "shader/codegen/CodeGenHwInstr.h"
#include "shader/codegen/PassForm.h"

namespace {

// Modifier routing of the open entry (the entry the next append fills).
void SetModifier(IrInstr& I, MUINT32 m) {
    OperandEntry& e = I.OpenEntry();
    e.m_uiFlags = (e.m_uiFlags & ~0xFu) | (m & 0xF);
}

// An operand of kind 5 addressed through the loop counter: register r
// (bits 0-13) of kind k (bits 14-15; 3 is an output register from 0xFFD8),
// advanced by twice the counter and clamped to 0xFFFF. Only the lane bits of
// the word stay.
OperandWord ResolveLoopRelative(OperandWord w, MUINT32 uiCounterBase) {
    if (OperandKindOf(w) != kKindLoopRelative) return w;
    const MUINT32 k = (w >> 14) & 3;
    const MUINT32 r = (w & 0x3FFF) + (k == 3 ? kOutputBase : 0);
    const MUINT32 kind = k == 3 ? kKindGeneral : k;
    MUINT32 reg = r + 2 * uiCounterBase;
    if (reg > 0xFFFF) reg = 0xFFFF;
    return (w & kBothLanes) | (kind << 28) | reg;
}

// The sample node's resolution: no output case, no clamp.
OperandWord ResolveSampleCoord(OperandWord w, MUINT32 uiCounterBase) {
    if (OperandKindOf(w) != kKindLoopRelative) return w;
    return (w & kBothLanes) | (((w >> 14) & 3) << 28) | ((w & 0x3FFF) + 2 * uiCounterBase);
}

OperandWord WithLanes(OperandWord w, OperandWord lanes) { return (w & ~kBothLanes) | lanes; }

bool IsPredicateSecondary(const CodeGenHwInstr& n) {
    if ((n.Unit() != 8 && n.Unit() != 9) || n.GetOpcode() != 0) return false;
    const MUINT32 s = n.GetSecondaryOp();
    return s == 129 || s == 130 || s == 131 || s == 386 || s == 387;
}

constexpr HwSrc kSourceOrder[kHwSrcCount] = {kSrcA, kSrcB, kSrcC, kSrcD, kSrcE};

}  // namespace

MUINT32 CodeGenHwInstr::BuildPassInstr(PassContext& P) {
    // The record is filled where it stays, at the end of the pass form: no
    // temporary to copy. A failure drops it again.
    IrInstr* pI = P.m_passForm.AppendFresh();
    if (pI == nullptr) return 0;
    const MUINT32 at = P.m_passForm.Size() - 1;
    IrInstr& I = *pI;
    I.SetNode(this);
    MBOOL ok = MTRUE;
    for (HwSrc s : kSourceOrder) {
        if (!IsPresent(Src(s))) continue;
        SetModifier(I, m_ausModifier[s]);
        ok &= I.AddOperand(Src(s));
    }
    const OperandWord implicitSrc = GetImplicitSource();
    if (IsPresent(implicitSrc)) {
        OperandWord w = implicitSrc;
        if (IsPresent(m_uiImplicitSrcReg)) w = (w & 0xFFFF0000) | OperandRegister(m_uiImplicitSrcReg);
        ok &= I.AddOperand(w);
        OperandEntry& e = I.OpenEntry();
        MUINT8 b = static_cast<MUINT8>(e.m_uiFlags);
        GetSelectorMask(&b);
        e.m_uiFlags = (e.m_uiFlags & ~0xFFu) | b;
    }
    const OperandWord secondaryImplicit = GetSecondaryImplicitSource();
    if (IsPresent(secondaryImplicit)) ok &= I.AddOperand(secondaryImplicit);

    const bool conditional = (m_ucStatus & kStatusConditional) != 0;
    const bool mode2Open = (m_ucStatus & kStatusMode2) != 0 && P.CondTop() == 0;
    if (mode2Open) {
        SetModifier(I, 15);
        ok &= I.AddOperand(kP1Lane1);
        I.m_uiMergeFlag = 1;
    }
    I.m_uiConditional = conditional ? 1 : 0;
    const OperandWord implicitDest = GetImplicitDest();
    if ((conditional || mode2Open) && OperandKindOf(m_uiDest) != kKindOutput) {
        SetModifier(I, 14);
        ok &= I.SetMergeOperand(IsPresent(implicitDest) ? implicitDest : m_uiDest, 0);
    }
    if (IsPresent(implicitDest)) {
        OperandWord d = implicitDest;
        if (IsPresent(m_uiImplicitDstReg)) d = (d & 0xFFFF0000) | OperandRegister(m_uiImplicitDstReg);
        I.m_uiDest = d;
        if (!conditional && !mode2Open && GetOpcode() == 31) {
            SetModifier(I, 14);
            ok &= I.SetMergeOperand(d, 0);
        }
    }
    if (IsPresent(m_uiDest)) I.m_uiDest = m_uiDest;

    // The form holds only in the node's own mode (the other answers 0).
    const bool mode2 = (m_ucStatus & kStatusMode2) != 0;
    if (IsOpcode20Form(mode2 ? 1 : 0) != 0) I.m_uiKind = !mode2 || P.CondTop() != 0 ? kIrCopy : kIrCopyOutside;
    if (IsUnit10SecondaryOnly() != 0) I.m_uiKind = kIrSecondaryOnly;
    I.m_uiSecondaryOp = IsSecondary136Or137();

    const MUINT32 base = P.CounterTop() & 0xFF;
    for (MUINT32 k = 0; k < I.OperandCount(); ++k) {
        OperandEntry& e = I.m_operands.Entry(k);
        e.m_uiWord = ResolveLoopRelative(e.m_uiWord, base);
    }
    I.m_uiDest = ResolveLoopRelative(I.m_uiDest, base);

    const MUINT32 reg = OperandRegister(I.m_uiDest);
    if (OperandKindOf(I.m_uiDest) == kKindGeneral && reg >= kOutputBase && reg <= 0xFFF7)
        P.m_ullOutputLanes |= static_cast<MUINT64>(OperandLanes(I.m_uiDest)) << (2 * (reg - kOutputBase));

    const bool predicateSecondary = IsPredicateSecondary(*this);
    if (predicateSecondary) ok &= I.AddOperand(kP1Lane1);
    if (ok == 0) {
        P.m_passForm.EraseAt(at);
        return 0;
    }
    if (!predicateSecondary) return 1;

    // The second predicate register follows the first record's destination
    // (read before the append, which may move the first record).
    const OperandWord firstDest = I.m_uiDest;
    IrInstrTemp second;
    IrInstr& J = second.Get();
    J.m_uiKind = OperandKindOf(firstDest) == kKindSampler ? kIrSample : kIrSecondPredicate;
    J.m_uiDest = kP1Both;
    if (J.AddOperand(firstDest) == 0) return 0;
    return P.m_passForm.PushBack(J) != 0 ? 1 : 0;
}

MUINT32 CodeGenSampleInstr::BuildPassInstr(PassContext& P) {
    IrInstrTemp temp;
    IrInstr& I = temp.Get();
    I.SetNode(this);
    const MUINT32 base = P.CounterTop() & 0xFF;
    const OperandWord c0 = ResolveSampleCoord(m_uiCoord0, base);
    OperandWord c1 = m_uiCoord1;
    MBOOL ok = MTRUE;
    if ((m_usSampleFlags & 0xF) != 0) {
        ok &= I.AddOperand(c0 | kBothLanes);
        ok &= I.AddOperand(c1 | kBothLanes);
    } else {
        switch (Dimension()) {
        case 1: ok &= I.AddOperand(WithLanes(c0, kLane0)); break;
        case 2: ok &= I.AddOperand(c0 | kBothLanes); break;
        case 3:
        case 4:
            c1 = ResolveSampleCoord(c1, base);
            ok &= I.AddOperand(c0 | kBothLanes);
            ok &= I.AddOperand(WithLanes(c1, kLane0));
            break;
        default: break;
        }
    }
    ok &= I.AddOperand(m_uiResource);
    if (ok == 0) return 0;
    // Two records: the destination's halves, the first paired with the second.
    I.m_uiDest = m_uiDest;
    I.m_uiPairing = 1;
    if (P.m_passForm.PushBack(I) == 0) return 0;
    I.m_uiDest = m_uiDest + 1;
    I.m_uiPairing = 0;
    return P.m_passForm.PushBack(I) != 0 ? 1 : 0;
}

MUINT32 CodeGenFlowInstr::BuildPassInstr(PassContext& P) {
    IrInstrTemp temp;
    IrInstr& I = temp.Get();
    I.SetNode(this);
    I.m_uiKind = kIrFlow;
    MBOOL ok = MTRUE;
    if (IsPresent(m_uiOperand0)) ok &= I.AddOperand(m_uiOperand0);
    if (IsPresent(m_uiOperand1)) ok &= I.AddOperand(m_uiOperand1);
    const bool readsP1 = (m_usPlacement & kFlowReadsP1) != 0 && P.CondTop() == 0;
    if (readsP1) ok &= I.AddOperand(kP1Lane1);
    const MUINT32 cond = m_uiControl & 31;
    if (((m_usPlacement & kFlowMerge) != 0 && cond != 0 && cond != 1) || readsP1)
        ok &= I.SetMergeOperand(m_uiOperand2, 0);
    if (IsPresent(m_uiOperand2)) I.m_uiDest = m_uiOperand2;
    if (ok == 0) return 0;
    return P.m_passForm.PushBack(I) != 0 ? 1 : 0;
}
