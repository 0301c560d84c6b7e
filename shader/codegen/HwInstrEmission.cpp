// Final emission of the hardware nodes. The node itself never changes: it
// makes a copy, writes into the copy the registers its pass-form record now
// holds (the assigned registers), and encodes the copy into the program.
// Two flags of the record turn one node into another word sequence, and the
// extended node writes a sequence of seven words the program can find again.
#include "shader/codegen/BuiltinConstants.h"
#include "shader/codegen/CodeGenBlock.h"
#include "shader/codegen/CodeGenHwInstr.h"
#include "shader/codegen/PassForm.h"
#include "shader/hw/HwProgram.h"

namespace {

// Condition-selector remaps when register assignment moved a predicate:
// the other half, lane 0 only, lane 1 only.
struct SelectorRemap {
    MUINT8 swapHalf[32];
    MUINT8 lane0[32];
    MUINT8 lane1[32];
};
inline constexpr SelectorRemap kSelectorRemap = {
    {2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 13, 12, 15, 14, 18, 19, 16, 17, 22, 23, 20, 21, 26, 27, 24, 25, 0, 0, 0, 31},
    {8,  9,  10, 11, 31, 31, 31, 31, 8,  9,  10, 11, 8,  10, 24, 26,
     24, 25, 26, 27, 31, 31, 31, 31, 24, 25, 26, 27, 29, 29, 31, 31},
    {4,  5,  6,  7,  4,  5,  6,  7,  31, 31, 31, 31, 5,  7,  21, 23,
     20, 21, 22, 23, 20, 21, 22, 23, 31, 31, 31, 31, 30, 31, 30, 31},
};

// Placement of a source field when it takes an operand of the record.
struct ApplyRow {
    HwSrc source;
    MUINT8 set;
    MUINT8 clear;
};
inline constexpr ApplyRow kApplyOrder[kHwSrcCount] = {
    {kSrcA, kPlaceSrcA, 0},
    {kSrcB, kPlaceSrcB, 0},
    {kSrcC, kPlaceSrcC, kPlaceSrcE},
    {kSrcD, kPlaceSrcD, kPlaceAltD},
    {kSrcE, kPlaceSrcE, kPlaceAltC | kPlaceSrcC},
};

// The implicit destination mask when the assigned register is the other
// half: single lanes move across; a half's both-lane mask follows the lanes
// of the record's destination D.
MUINT32 RemapDestMask(MUINT32 m, OperandWord D) {
    const MUINT32 lanes = OperandLanes(D);  // 1 lane 0, 2 lane 1, 3 both
    switch (m) {
    case 1: return 4;
    case 2: return 8;
    case 4: return 1;
    case 8: return 2;
    case 3: return lanes == 1 ? 4 : lanes == 2 ? 8 : lanes == 3 ? 12 : 3;
    case 12: return lanes == 1 ? 1 : lanes == 2 ? 2 : lanes == 3 ? 3 : 12;
    default: return m;
    }
}

// Two words of a fresh unit-10 node without an operation: the room a
// secondary 136/137 operation needs before it.
MUINT32 EmitSecondaryPadding(HwProgram& program) {
    CodeGenHwInstr T;
    T.m_ucStatus |= kStatusMade;
    T.SetUnit(10);
    T.SetOpcode(0);
    if (T.Encode(program) == 0 || T.Encode(program) == 0) return 0;
    program.m_ucFlags |= kHwFlagNoOptimize;
    return 1;
}

// A select as two conditional moves of unit 10: first the source whose lane
// the select reads first, then the other.
MUINT32 EmitSelectSplit(HwProgram& program, const CodeGenHwInstr& Q) {
    const MUINT32 h = (Q.m_uiSrcB & kLane1) != 0 ? 1 : 0;
    CodeGenHwInstr T;
    T.m_ucStatus |= kStatusMade;
    T.SetUnitAndMode(10, (Q.m_ucStatus & kStatusMode2) != 0 ? 2 : 1);
    T.SetOpcode(20);
    T.SetControl((1u << 26) | (1u << 27) | (0xFu << 8), 1);
    T.SetControl((3u << 12) | (3u << 6), 0);
    T.SetControl(3u << 4, h);
    T.m_uiDest = Q.m_uiDest;
    T.m_uiSrcC = Q.m_uiSrcB;
    T.m_ucStatus |= kStatusDest;
    T.SetPlacement(kPlaceSrcC | kPlaceDest, 1);
    T.SetPlacement(kPlaceSrcE, 0);
    T.SetLaneCode(h != 0 ? kLaneCodeLane1 : kLaneCodeLane0);
    if (T.Encode(program) == 0) return 0;
    T.SetControl(3u << 4, 1 - h);
    T.m_uiSrcC = Q.m_uiSrcC;
    T.SetPlacement(kPlaceSrcC, 1);
    T.SetPlacement(kPlaceSrcE, 0);
    T.SetLaneCode(h != 0 ? kLaneCodeLane0 : kLaneCodeLane1);
    return T.Encode(program);
}

}  // namespace

// ---- the walk's visits

namespace {

// Walk kind 2 builds the node's records; kind 3 gives the node the
// registers of the one record in the context.
template <class Node>
MUINT32 AcceptNode(Node& n, PassContext& P) {
    if (P.m_uiWalkKind == PassContext::kWalkBuild) return n.BuildPassInstr(P);
    if (P.m_uiWalkKind == PassContext::kWalkApply) {
        if (P.m_passForm.Size() == 0) return 0;
        n.ApplyPassInstr(P.m_passForm[0]);
    }
    return 1;
}

// A copy with the record's registers, encoded.
template <class Node>
MUINT32 ExpandCopy(const Node& n, HwProgram& program, const IrInstr& I) {
    Node Q(n);
    Q.ApplyPassInstr(I);
    return Q.Encode(program);
}

}  // namespace

MUINT32 CodeGenHwInstr::Accept(PassContext& P) { return AcceptNode(*this, P); }

MUINT32 CodeGenHwInstrEx::Accept(PassContext& P) {
    const MUINT32 r = CodeGenHwInstr::Accept(P);
    if (r != 0 && P.m_uiWalkKind == PassContext::kWalkBuild)
        P.m_passForm.Back().m_uiKind = m_uiExMode != 0 ? kIrExHead : kIrExComponent;
    return r;
}

MUINT32 CodeGenSampleInstr::Accept(PassContext& P) { return AcceptNode(*this, P); }

MUINT32 CodeGenFlowInstr::Accept(PassContext& P) { return AcceptNode(*this, P); }

// ---- taking the registers of a record

void CodeGenHwInstr::ApplyPassInstr(const IrInstr& I) {
    const OperandWord D = I.m_uiDest;
    MUINT32 k = 0;
    for (const ApplyRow& row : kApplyOrder) {
        OperandWord& w = Src(row.source);
        if (!IsPresent(w)) continue;
        w = I.Operand(k++);
        m_ucPlacement = static_cast<MUINT8>((m_ucPlacement | row.set) & ~row.clear);
    }
    const OperandWord implicitSrc = GetImplicitSource();
    if (IsPresent(implicitSrc)) {
        if (OperandRegister(I.Operand(k)) != OperandRegister(implicitSrc))
            SetLaneCode(kSelectorRemap.swapHalf[m_ucSelector & 31]);
        ++k;
    }
    const OperandWord secondaryImplicit = GetSecondaryImplicitSource();
    if (IsPresent(secondaryImplicit)) {
        if (OperandRegister(I.Operand(k)) != OperandRegister(secondaryImplicit)) {
            const MUINT32 s = m_ucSelector >> 5;
            if (s <= 3) {
                SetSecondarySelector(s ^ 2);
                m_ucStatus &= static_cast<MUINT8>(~kStatusSelectorMod);
            }
        }
        ++k;
    }
    if (IsPresent(m_uiDest)) {
        const MUINT32 own = OperandLanes(m_uiDest);
        const MUINT32 assigned = OperandLanes(D);
        const MUINT32 sel = m_ucSelector & 31;
        if (own == 2 || (own == 3 && assigned == 2))
            SetLaneCode(kSelectorRemap.lane1[sel]);
        else if (own == 1 || (own == 3 && assigned == 1))
            SetLaneCode(kSelectorRemap.lane0[sel]);
        m_ucPlacement |= kPlaceDest;
        m_ucStatus |= kStatusDest;
        m_uiDest = D;
    }
    const OperandWord implicitDest = GetImplicitDest();
    if (IsPresent(implicitDest) && OperandRegister(D) != OperandRegister(implicitDest)) {
        const MUINT32 m = m_ucDestMask & 0x7F;
        const MUINT32 remapped = RemapDestMask(m, D);
        if (remapped != m) {
            m_ucDestMask = static_cast<MUINT8>((m_ucDestMask & 0x80) | remapped);
            m_ucPlacement &= static_cast<MUINT8>(~kPlaceDest);
            m_ucStatus |= kStatusDest;
        }
    }
    const bool mode2 = (m_ucStatus & kStatusMode2) != 0;
    if (I.m_uiMergeFlag != 0 && !mode2) {
        m_ucStatus |= kStatusMode2;
        SetUnitAndMode(Unit(), 2);
    } else if (I.m_uiMergeFlag == 0 && mode2) {
        m_ucStatus &= static_cast<MUINT8>(~kStatusMode2);
        SetUnitAndMode(Unit(), 1);
    }
}

void CodeGenSampleInstr::ApplyPassInstr(const IrInstr& I) {
    m_uiCoord0 = I.Operand(0);
    if (!(I.OperandCount() > 1 && OperandKindOf(I.Operand(1)) == kKindSampler)) m_uiCoord1 = I.Operand(1);
    m_uiDest = I.m_uiDest;
}

void CodeGenFlowInstr::ApplyPassInstr(const IrInstr& I) {
    const bool operand0 = IsPresent(m_uiOperand0);
    if (operand0) {
        m_uiOperand0 = I.Operand(0);
        m_usPlacement |= kFlowOperand0;
    }
    if (IsPresent(m_uiOperand1)) {
        m_uiOperand1 = I.Operand(operand0 ? 1 : 0);
        m_usPlacement |= kFlowOperand1;
    }
    if (IsPresent(m_uiOperand2)) {
        m_uiOperand2 = I.m_uiDest;
        m_usPlacement |= kFlowOperand2;
    }
}

// ---- expansion

MUINT32 CodeGenHwInstr::Expand(HwProgram& program, const IrInstr& I) {
    CodeGenHwInstr Q(*this);
    Q.ApplyPassInstr(I);
    if (I.m_uiModeCopy != 0) return EmitSelectSplit(program, Q);
    if (I.m_uiSecondaryOp != 0 && EmitSecondaryPadding(program) == 0) return 0;
    return Q.Encode(program);
}

MUINT32 CodeGenSampleInstr::Expand(HwProgram& program, const IrInstr& I) { return ExpandCopy(*this, program, I); }

MUINT32 CodeGenFlowInstr::Expand(HwProgram& program, const IrInstr& I) { return ExpandCopy(*this, program, I); }

// ---- the extended node

namespace {

inline constexpr OperandWord kExConstant =
    builtin::Read(builtin::Upper(builtin::kHalfScales), builtin::kX) | kLane0;  // modifier code 4
inline constexpr MUINT32 kExNoRegister = 127;
inline constexpr MUINT32 kExScratch = 33;
inline constexpr MUINT32 kExMarkerDest = 61;

// Unit, mode, operation and the constant source shared by both forms.
void InitExCommon(CodeGenHwInstrEx& N, const CodeGenInstr& R) {
    N.m_ucStatus |= kStatusMade;
    N.SetUnitAndMode(10, R.m_uiModeWord != 0 ? 2 : 1);
    N.SetOpcode(4);
    N.SetSecondarySelector(0);
    N.SetControl(3u << 26, 0);
    N.m_uiSrcD = kExConstant;
    N.SetPlacement(kPlaceSrcD, 1);
    N.SetPlacement(kPlaceAltD, 0);
    N.SetSrcDModifier(0, 0, 0);
    N.SetControl(3u << 8, 0);
}

}  // namespace

void CodeGenHwInstrEx::InitHead(const CodeGenInstr& R) {
    m_uiExMode = 1;
    InitExCommon(*this, R);
    SetStatus(kStatusConditional | kStatusMode2, 0);
    SetStatus(kStatusSelectorMod, 1);
    SetLaneCode(kLaneCodeLane0);
    m_uiDest = R.m_auiSrc[0] | kLane0;
    m_ucPlacement |= kPlaceDest;
    m_ucStatus |= kStatusDest;
}

void CodeGenHwInstrEx::InitComponent(const CodeGenInstr& R) {
    m_uiExMode = 0;
    const MUINT32 mask = OperandWriteMask(R.m_auiDest[0]);
    const bool lane0 = (mask & 5) != 0;
    const MUINT32 second = (mask & 3) == 0 ? 1 : 0;
    InitExCommon(*this, R);
    SetStatus(kStatusConditional | kStatusMode2, 0);
    SetStatus(kStatusMode2, R.m_uiModeWord & 1);
    SetStatus(kStatusSelectorMod, 1);
    SetControl(3u << 10, 1);
    m_uiSrcC = R.m_auiSrc[0] | kBothLanes;
    SetPlacement(kPlaceSrcC, 1);
    SetPlacement(kPlaceSrcE, 0);
    SetSrcCModifier(0, 1, 0);
    SetControl(1u << 5, 0);
    SetControl(1u << 4, 1);
    m_uiSrcB = R.m_auiSrc[1] | kLane0;
    SetPlacement(kPlaceSrcB, 1);
    SetSrcBModifier(0, 0, 0);
    SetLaneCode(lane0 ? kLaneCodeLane0 : kLaneCodeLane1);
    m_uiDest = (R.m_auiDest[0] + second) | (lane0 ? kLane0 : kLane1);
    m_ucPlacement |= kPlaceDest;
    m_ucStatus |= kStatusDest;
}

MUINT32 CodeGenHwInstrEx::Expand(HwProgram& program, const IrInstr& I) {
    if (m_uiExMode != 0) return 1;
    CodeGenHwInstrEx Q(*this);
    Q.ApplyPassInstr(I);
    CodeGenHwInstrEx A(Q);
    CodeGenHwInstrEx B(Q);
    const MUINT32 start = program.m_uiWordCount;
    program.m_usEmissionMark = static_cast<MUINT16>(start);

    // Word 1: move the second source into the scratch register.
    B.SetOpcode(20);
    B.SetControl((3u << 26) | (3u << 8), 1);
    B.SetControl((3u << 12) | (0xFu << 4), 0);
    B.m_ucStatus |= kStatusDest;
    B.m_ucPlacement = static_cast<MUINT8>((B.m_ucPlacement & 0xB4) | 0xC5);
    B.m_uiSrcD = kExNoRegister;
    B.m_uiSrcB = kExNoRegister;
    B.m_uiSrcC = kExScratch;
    B.SetLaneCode(kLaneCodeLane0);
    B.m_uiDest = Q.m_uiSrcB;
    if (B.Encode(program) == 0) return 0;
    program.m_ucMarkedIndex = static_cast<MUINT8>(program.m_uiWordCount - start);

    // Word 2: the node's own operation, into the marker destination.
    A.m_uiSrcB = kExNoRegister;
    A.m_uiDest = kExMarkerDest;
    A.m_ucStatus |= kStatusDest;
    A.m_ucPlacement |= kPlaceDest | kPlaceSrcB;
    A.SetLaneCode(kLaneCodeLane0);
    if (A.Encode(program) == 0) return 0;

    // Words 3-6: the destination from the scratch register.
    B.m_ucStatus |= kStatusDest;
    B.SetPlacement(kPlaceSrcE, 0);
    B.SetPlacement(kPlaceDest | kPlaceSrcC, 1);
    B.m_uiDest = Q.m_uiDest;
    B.m_uiSrcC = kExScratch;
    B.SetLaneCode(Q.m_ucSelector & 31);
    for (MUINT32 i = 0; i < 4; ++i)
        if (B.Encode(program) == 0) return 0;

    // Word 7: the scratch register from the second source.
    B.m_uiSrcC = Q.m_uiSrcB;
    B.m_uiDest = kExScratch;
    B.SetPlacement(kPlaceSrcE, 0);
    B.SetPlacement(kPlaceDest | kPlaceSrcC, 1);
    B.SetLaneCode(kLaneCodeLane0);
    if (B.Encode(program) == 0) return 0;

    program.m_ucGroupLength = static_cast<MUINT8>(program.m_uiWordCount - start);
    program.m_ucFlags |= kHwFlagNoOptimize;
    return 1;
}
