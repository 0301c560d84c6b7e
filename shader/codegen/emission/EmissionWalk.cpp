// The block walk of the emission: records become instruction words, the
// structured records become branches with exact word displacements, arms
// are held until their size is known, and the nesting operations keep the
// hardware's slot register (register 31) in step.
#include "shader/codegen/CodeGenBlock.h"
#include "shader/codegen/CodeGenHwInstr.h"
#include "shader/codegen/Emission.h"
#include "shader/hw/HwProgram.h"

namespace {

constexpr MUINT32 kSlotRegister = 31;
constexpr OperandWord kFlagRegister = 0x0400007B;

constexpr bool Has26(OperandWord w) { return (w & kLane0) != 0; }
constexpr bool Has27(OperandWord w) { return (w & kLane1) != 0; }
// Lane bits without an operand kind do not count as a placeholder; WalkRecord relies on this test
// to decide whether a record is dropped.
constexpr bool IsPlaceholder(OperandWord w) { return OperandKindOf(w) == kKindNull && (w & kBothLanes) == 0; }

// The part code of an operand's part bits; none gives the fallback.
constexpr MUINT32 PartCode(OperandWord w, MUINT32 uiNone) {
    return Has26(w) && Has27(w) ? 28 : Has26(w) ? 29 : Has27(w) ? 30 : uiNone;
}
// Codes by part bits (27 only, both, 26 only) and a register being nonzero
// or zero.
constexpr MUINT32 PartPick(OperandWord parts, bool bNonzero, const MUINT32 (&codes)[3][2]) {
    // Row 3 stands for no part bits and returns 0 before the table is indexed, since the tables
    // have just three rows. Column 0 is the nonzero register: bit 26 alone with register 0 reads
    // kFlagCodes[2][1], which is 8.
    const MUINT32 row = Has27(parts) && !Has26(parts) ? 0 : Has27(parts) ? 1 : Has26(parts) ? 2 : 3;
    return row == 3 ? 0 : codes[row][bNonzero ? 0 : 1];
}
constexpr MUINT32 kFlagCodes[3][2] = {{7, 5}, {13, 12}, {10, 8}};
constexpr MUINT32 kFlagCodesSelect[3][2] = {{0x17, 0x15}, {0x0F, 0x0E}, {0x1A, 0x18}};
// Target codes by part bits and the register being zero or nonzero.
constexpr MUINT32 FlagTargetCode(OperandWord d) {
    // The result is a mask: bit 0 for part 26 and bit 1 for part 27, moved up two places when the
    // register is nonzero. Both parts of register 0 give 3, both parts of a nonzero register give
    // 12, and 0 means there is no target.
    const bool zero = OperandRegister(d) == 0;
    if (Has27(d) && !Has26(d)) return zero ? 2 : 8;
    if (Has26(d) && !Has27(d)) return zero ? 1 : 4;
    if (Has26(d) && Has27(d)) return zero ? 3 : 12;
    return 0;
}

// One row of the node table of register-assignment records.
struct NodeBytes {
    MUINT32 opcode;
    MUINT8 c0, c1, c3low, c4, c5, c6, c7;
    bool c5set;
    bool c7six;  // C7 starts at 6 instead of 2
};

// Spreads one row over the node's fields. The starting status is in place while the unit and
// opcode are set; the last assignment replaces it with c7, so that order has to stay.
void ApplyBytes(CodeGenHwInstr& n, const NodeBytes& b) {
    n.m_ucStatus = b.c7six ? 6 : 2;
    n.SetUnit(10);
    n.SetOpcode(b.opcode);
    // Replaces bits 0 to 15 and bits 26 and 27 of the control word and keeps the rest. A c3low of
    // 0x0C sets both upper bits, since 0x0C shifted by 24 is 0x0C000000.
    n.m_uiControl = (n.m_uiControl & ~0xFFFFu & ~(3u << 26)) | b.c0 | (static_cast<MUINT32>(b.c1) << 8) |
                    (static_cast<MUINT32>(b.c3low & 0x0C) << 24);
    n.m_ucSelector = b.c4;
    // Without c5set the destination mask keeps what the node was created with; a c5 of 0 in the
    // row is then not written.
    if (b.c5set) n.m_ucDestMask = b.c5;
    n.m_ucPlacement = b.c6;
    n.m_ucStatus = b.c7;
}

}  // namespace

// Returns null when the node cannot be created; otherwise the caller owns one reference, which it
// drops once a record has taken the node.
CodeGenFlowInstr* MakeFlowNode(MUINT32 uiOpcode, MUINT32 uiImmediate, MUINT32 uiFieldFlags, MUINT32 uiCondition,
                               MUINT32 uiMark, OperandWord uiRA, OperandWord uiRB) {
    CodeGenFlowInstr* f = CodeGenFlowInstr::Create();
    if (f == nullptr) return nullptr;
    f->SetFlowOpcode(uiOpcode);
    // The condition fills bits 0 to 7 and the mark is bit 8, so condition 0x85 with mark 1 stores
    // 0x185. Higher control bits stay as they were.
    f->m_uiControl = (f->m_uiControl & ~0x1FFu) | (uiCondition & 0xFF) | ((uiMark & 1) << 8);
    f->m_uiTarget = uiImmediate;
    f->m_usPlacement = static_cast<MUINT16>(uiFieldFlags);
    f->m_uiOperand0 = uiRA;
    f->m_uiOperand2 = uiRB;
    return f;
}

// Builds the node for one register-assignment record from its operands, part bits and marker flag.
// The caller owns the returned reference; null means that creation failed or that the kind has no
// row here, and WalkRecord fails on it.
RefCounted* MakeAssignmentNode(const IrInstr& R, MUINT32 uiModeFlag) {
    const OperandWord d = R.m_uiDest, s0 = R.Operand(0), s1 = R.Operand(1), s2 = R.Operand(2);
    const MUINT32 kind = R.m_uiKind, sub = R.m_usMarkerFlag;
    // Moves into these three destination kinds become a flow node, with the source as its first
    // operand and the destination as its second. This is tested before a hardware node is created,
    // so nothing has to be released.
    if (kind == kIrSlotMove && (OperandKindOf(d) == kKindLoopCounter || OperandKindOf(d) == kKindFlowNode ||
                                OperandKindOf(d) == kKindLoopCarried))
        return MakeFlowNode(3, 0, 0x93, 0, 0, s0, d);
    CodeGenHwInstr* n = CodeGenHwInstr::Create();
    if (n == nullptr) return nullptr;
    NodeBytes b{};
    const auto slots = [&](OperandWord S0, OperandWord S1, OperandWord S2, OperandWord S3, OperandWord S4) {
        // The arguments follow the order srcD, srcA, srcB, destination, srcC. The destination is
        // therefore the fourth argument and the last source the fifth.
        n->m_uiSrcD = S0, n->m_uiSrcA = S1, n->m_uiSrcB = S2, n->m_uiDest = S3, n->m_uiSrcC = S4;
    };
    const OperandWord E = kEmptyOperand;
    // A one-source set-up: the source in srcC, the destination its own.
    const auto oneSource = [&](const NodeBytes& bytes) {
        b = bytes;
        slots(E, E, E, d, s0);
    };
    switch (kind) {
    case kIrPositionInputMode: oneSource({20, 0x10, 0x0F, 0x0C, 0x1C, 0, 0x84, 0x0B, false, false}); break;
    case kIrPositionInput: oneSource({20, 0xD0, 0x0C, 0, 0x1C, 0, 0x84, 0x0B, false, false}); break;
    case kIrInputFromAddress: oneSource({20, 0x10, 0x3F, 0, 0x9C, 0, 0x84, 0x0B, false, false}); break;
    case kIrTwoRegisterInput:
        b = {26, 0x50, 0x0C, 0x0C, 0x1C, 0, 0xE4, 0x03, false, false};
        slots(E, s0, s1, d, s2);
        break;
    case kIrInputFromTwo: {
        // Bit 0x20 stands for part 26 being absent, bit 0x10 for part 27 being present. A third
        // source with part 26 alone gives 0, part 27 alone 0x30, both 0x10 and no part bits 0x20.
        const MUINT8 c0 = static_cast<MUINT8>((!Has26(s2) ? 0x20 : 0) | (Has27(s2) ? 0x10 : 0));
        // The low marker bit becomes the top bit of the selector. A destination without part bits
        // is coded like part 27 alone, 30; with both parts and marker 1 the byte is 0x80 | 28 =
        // 0x9C.
        const MUINT8 c4 = static_cast<MUINT8>(((sub & 1) << 7) | PartCode(d, 30));
        b = {272, c0, 0x3C, 0x0C, c4, 0, 0xE4, 0x0B, false, false};
        slots(E, s0, s1, d, s2);
        break;
    }
    case kIrLaneCombine: {
        // Part 27 of the first source sets the upper pair of bits, part 27 of the second the lower
        // pair. With the first source on part 26 and the second on part 27, c0 is 0x30 and c1 is
        // 0x0D.
        const MUINT8 c0 = static_cast<MUINT8>((Has27(s0) ? 0xC0 : 0) | (Has27(s1) ? 0x30 : 0));
        const MUINT8 c1 = static_cast<MUINT8>(0x0C | (Has27(s0) ? 2 : 0) | (Has26(s0) ? 1 : 0));
        b = {26, c0, c1, 0, 0x9C, 0, 0xC5, 0x03, false, false};
        // The third operand goes to srcD, and srcA stays empty; the two sources being combined sit
        // in srcB and srcC.
        slots(s2, E, s0, d, s1);
        break;
    }
    case kIrInputStep:
        // The marker flag chooses the step. Step 2 takes two sources, and step 4 has no
        // destination operand but sets the destination mask instead, which is why its row alone
        // here has c5set.
        if (sub == 0)
            b = {20, 0xD0, 0x3C, 0, 0x1C, 0, 0x84, 0x0B, false, false}, slots(E, E, E, d, s0);
        else if (sub == 1 || sub == 3)
            b = {20, 0x10, 0x3C, 0, 0x1C, 0, 0x84, 0x0B, false, false}, slots(E, E, E, d, s0);
        else if (sub == 2)
            b = {260, 0xD0, 0x0D, 0x0C, 0x1C, 0, 0xA4, 0x0B, false, false}, slots(E, s0, E, d, s1);
        else if (sub == 4)
            b = {30, 0x40, 0x01, 0x0C, 0x7C, 0x03, 0x60, 0x03, true, false}, slots(E, s0, s1, E, E);
        else if (sub == 5)
            b = {20, 0x10, 0x3F, 0, 0x0C, 0, 0x84, 0x0F, false, false}, slots(E, E, E, d, s0);
        else
            return n;  // a bare node without unit
        break;
    case kIrHeldPair:
        // A paired record takes its selector from the parts of its destination. Otherwise the
        // second operand decides: 31 for the second predicate, else a flag code from its parts and
        // from whether its register is zero.
        if (R.m_uiPairing != 0) {
            b = {20, 0, 0x0F, 0, static_cast<MUINT8>(PartCode(d, 0)), 0, 0x84, 0x0B, false, false};
        } else {
            const MUINT32 code =
                OperandKindOf(s1) == kKindSecondPredicate ? 31 : PartPick(s1, OperandRegister(s1) != 0, kFlagCodes);
            b = {20, 0, 0x3C, 0, static_cast<MUINT8>(code), 0, 0x84, 0x0F, false, true};
        }
        slots(E, E, E, d, s0);
        break;
    case kIrSlotMove:
        if (OperandKindOf(d) == kKindPredicate) {
            const bool select = R.m_uiPairing != 0;
            // The parts come from the destination, while the zero test looks at the source's
            // register. For an unpaired move to part 26 of register 0 from a nonzero register, the
            // selector is 0x80 + 10 = 0x8A and the target is 1.
            const MUINT32 move =
                (select ? 0xA0 : 0x80) + PartPick(d, OperandRegister(s0) != 0, select ? kFlagCodesSelect : kFlagCodes);
            const MUINT32 target = FlagTargetCode(d);
            b = {30,
                 0,
                 0,
                 0x0C,
                 static_cast<MUINT8>(move),
                 static_cast<MUINT8>(target),
                 0x60,
                 static_cast<MUINT8>(target != 0 ? 0x07 : 0x06),
                 target != 0,
                 true};
            // The source operand itself is not placed in the node; it has already been expressed
            // through the selector, and both source slots name the flag register.
            slots(E, kFlagRegister, kFlagRegister, E, E);
        } else {
            const MUINT8 c0 = static_cast<MUINT8>((!Has26(s0) ? 0x20 : 0) | (Has27(s0) ? 0x10 : 0));
            b = {20,
                 c0,
                 static_cast<MUINT8>(0x0F | (uiModeFlag == 0 ? 0x30 : 0)),
                 static_cast<MUINT8>(uiModeFlag != 0 ? 0x0C : 0),
                 static_cast<MUINT8>(PartCode(d, 0)),
                 0,
                 0x84,
                 0x03,
                 false,
                 false};
            slots(E, E, E, d, s0);
        }
        break;
    // The node was created before the switch, so an unsupported kind has to release it here.
    default: n->Release(); return nullptr;
    }
    ApplyBytes(*n, b);
    return n;
}

// ---- writing

MUINT32 EmissionState::WriteRecord(PassContext& P, HwProgram& program, MUINT16 usIndex) {
    // Shifts the two-record history that Pad reads, then lets the record's node expand itself into
    // the program. The history moves even when the record has no node and the call fails.
    IrInstr& R = P.m_passForm[usIndex];
    m_uiPrevLastWritten = m_uiLastWritten;
    m_uiLastWritten = R.m_uiKind == kIrFlow || R.m_uiMergeFlag != 0 ? 1 : 0;
    if (R.m_pNode == nullptr) return 0;
    return R.m_pNode->Expand(program, R) != 0 ? 1 : 0;
}

// Appends a record holding the node to the pass form and walks it at once, so the words it adds
// count in the current frame and it is held or written like any other record. Takes over the
// caller's reference; a null node, as from a failed MakeFlowNode, is a failure.
MUINT32 EmissionState::EmitNode(PassContext& P, HwProgram& program, BlockWalkStack& stack, RefCounted* pNode,
                                MUINT32 uiKind) {
    if (pNode == nullptr) return 0;
    IrInstrTemp t;
    t->m_uiKind = uiKind;
    t->SetNode(pNode);
    pNode->Release();  // the record holds it now
    // A full form is refused before the push. The index walked next is the new size minus one,
    // narrowed to 16 bits.
    if (P.m_passForm.Size() >= IrInstrVector::kMaxRecords || !P.m_passForm.PushBack(t.Get())) return 0;
    return WalkRecord(P, program, stack, static_cast<MUINT16>(P.m_passForm.Size() - 1));
}

MUINT32 EmissionState::EmitFlow(PassContext& P, HwProgram& program, BlockWalkStack& stack, MUINT32 uiOpcode,
                                MUINT32 uiImmediate, MUINT32 uiFieldFlags, MUINT32 uiKind) {
    return EmitNode(P, program, stack, MakeFlowNode(uiOpcode, uiImmediate, uiFieldFlags), uiKind);
}

MUINT32 EmissionState::Pad(PassContext& P, HwProgram& program, BlockWalkStack& stack) {
    // Two no-ops follow a marked last record, one follows when only the record before it was
    // marked, and none otherwise. The count is fixed before the loop because each no-op shifts
    // that history once it is written.
    const MUINT32 n = m_uiLastWritten != 0 ? 2 : m_uiPrevLastWritten != 0 ? 1 : 0;
    for (MUINT32 k = 0; k < n; ++k) {
        CodeGenHwInstr* nop = CodeGenHwInstr::Create();
        if (nop == nullptr) return 0;
        nop->SetUnit(10);
        nop->SetOpcode(0);
        nop->SetSecondaryOp(0);
        nop->m_ucSelector = 0x1C;
        nop->m_ucStatus = 0x02;
        if (!EmitNode(P, program, stack, nop, 0)) return 0;
    }
    return 1;
}

// ---- nesting

MUINT32 EmissionState::RecycleSlots(PassContext& P, HwProgram& program, BlockWalkStack& stack) {
    // Rebuilds the free set from the slots not in use, after TakeFreeBit has found nothing. Bit 0
    // is masked out because 0 marks a nesting without a slot: with slots 1 and 2 in use (0x6) the
    // free set becomes 0xFFFFFFF8.
    if (!Pad(P, program, stack) || !EmitFlow(P, program, stack, 26, 0, 0xA0)) return 0;
    m_uiFreeSlots = ~(m_uiUsedSlots | 1u);
    // This value means that no slot is in use, so the mask is loaded outright; with slots still in
    // use a different pair of instructions carries it.
    if (m_uiFreeSlots == 0xFFFFFFFE) {
        if (!EmitFlow(P, program, stack, 1, m_uiFreeSlots, 0xB1, 0)) return 0;
    } else {
        if (!EmitFlow(P, program, stack, 24, 0x05, 0xB8)) return 0;
        if (!EmitFlow(P, program, stack, 9, m_uiFreeSlots, 0xB3, 0)) return 0;
    }
    return EmitFlow(P, program, stack, 23, 0x05, 0xAA);
}

MUINT32 EmissionState::OpenSlotNesting(PassContext& P, HwProgram& program, BlockWalkStack& stack) {
    // Taken before a bit is claimed, so that it tells whether other slots were in use when this
    // nesting opened.
    const MUINT32 u = m_uiUsedSlots;
    MINT32 s = TakeFreeBit();
    bool recycled = false;
    if (s < 0) {
        if (!RecycleSlots(P, program, stack)) return 0;
        recycled = true;
        s = TakeFreeBit();
    }
    // Still negative after recycling means that every slot is in use. Slot 0 is refused too, since
    // the nesting list reads 0 as no slot.
    if (s < 1) return 0;
    if (!EmitFlow(P, program, stack, 1, static_cast<MUINT32>(s), 0xB1) || !EmitFlow(P, program, stack, 23, 0x54, 0xAA))
        return 0;
    if (!m_nesting.PushBack(static_cast<MUINT32>(s))) return 0;
    // With other slots in use, the same padding and instruction 26 that begin RecycleSlots are
    // needed; after a recycle they have already been emitted.
    if (u != 0 && !recycled)
        if (!Pad(P, program, stack) || !EmitFlow(P, program, stack, 26, 0, 0xA0)) return 0;
    return 1;
}

MUINT32 EmissionState::OpenNesting(PassContext& P, HwProgram& program, BlockWalkStack& stack) {
    // Outside any slot nesting nothing is emitted or recorded. CloseNesting accepts an empty list
    // for the same reason, so the two stay balanced.
    if (m_nesting.IsEmpty()) return 1;
    // Only the step from a slot to no slot needs instructions. A further plain nesting inside a
    // plain one just pushes another 0.
    if (m_nesting.Last()->value != 0)
        if (!EmitFlow(P, program, stack, 1, 0, 0xB1) || !EmitFlow(P, program, stack, 23, 0x14, 0xAA)) return 0;
    return m_nesting.PushBack(0) != 0 ? 1 : 0;
}

// Gives the slot back, drops the entry and then emits the value for the nesting that is now
// innermost. It fails on an empty list, because OpenSlotNesting pushes an entry on success.
MUINT32 EmissionState::CloseSlotNesting(PassContext& P, HwProgram& program, BlockWalkStack& stack) {
    CgList<MUINT32>::Node* top = m_nesting.Last();
    if (top == nullptr) return 0;
    ReleaseBit(top->value);
    m_nesting.Erase(top);
    // Tested after the release, so this node is emitted only while another slot is still in use.
    if (m_uiUsedSlots != 0) {
        CodeGenHwInstr* r = CodeGenHwInstr::Create();
        if (r == nullptr) return 0;
        r->m_ucStatus = 2;
        r->SetUnit(10);
        r->SetOpcode(30);
        r->m_uiSrcA = r->m_uiSrcB = 127;
        r->m_uiControl = (r->m_uiControl & ~0xFFFFu & ~(3u << 26)) | (0x0Cu << 24);
        r->m_ucSelector = 0x9C;
        r->m_ucDestMask = 0x20;
        r->m_ucPlacement = 0x60;
        r->m_ucStatus = 0x03;
        if (!EmitNode(P, program, stack, r, 0)) return 0;
    }
    // The low part is the innermost entry and the part from bit 8 up the nearest earlier slot.
    // Entries 3, 5 give 0x305, entries 3, 0 give 0x300, a lone 3 gives 0x103 through the count of
    // 1, and an empty list gives 0.
    MUINT32 v = 0;
    if (CgList<MUINT32>::Node* t = m_nesting.Last()) {
        // The nearest earlier nonzero value; before the first entry the
        // entry count stands in.
        MUINT32 earlier = m_nesting.Size();
        for (CgList<MUINT32>::Node* e = m_nesting.Prev(t); e != nullptr; e = m_nesting.Prev(e))
            if (e->value != 0) {
                earlier = e->value;
                break;
            }
        v = (earlier << 8) | t->value;
    }
    return EmitFlow(P, program, stack, 1, v, 0xB1) && EmitFlow(P, program, stack, 23, 0xD4, 0xAA) ? 1 : 0;
}

MUINT32 EmissionState::CloseNesting(PassContext& P, HwProgram& program, BlockWalkStack& stack) {
    CgList<MUINT32>::Node* top = m_nesting.Last();
    if (top == nullptr) return 1;
    const MUINT32 t = top->value;
    m_nesting.Erase(top);
    const MUINT32 v = m_nesting.Last() != nullptr ? m_nesting.Last()->value : 0;
    // Instructions are needed only if the value changes. Closing the last entry of 3, 0 restores
    // 3, while closing the last of 3, 0, 0 emits nothing. No slot is released here.
    if (t != v)
        if (!EmitFlow(P, program, stack, 1, v, 0xB1) || !EmitFlow(P, program, stack, 23, 0x14, 0xAA)) return 0;
    return 1;
}

// ---- frames

MUINT32 EmissionState::FlushFrame(PassContext& P, BlockWalkStack& stack, HwProgram& program) {
    BlockWalkFrame* T = stack.Tail();
    BlockWalkFrame* before = stack.BeforeTail();
    if (T == nullptr) return 0;
    // While the frame below holds its records too, its own size is still open, so the records move
    // to the end of its list in order. Otherwise they are written now. Balances are left alone;
    // the callers add those.
    if (before != nullptr && before->m_uiHold != 0) {
        for (MUINT16 i : T->m_vHeld)
            if (!before->m_vHeld.PushBack(i)) return 0;
        T->m_vHeld.Clear();
        return 1;
    }
    for (MUINT16 i : T->m_vHeld)
        if (!WriteRecord(P, program, i)) return 0;
    T->m_vHeld.Clear();
    return 1;
}

// Emits the moves that carry values between the operands of an opening record and its counterpart.
// For a loop they run from the closing record's operands into the opening record's, for a
// conditional the other way.
MUINT32 EmissionState::EmitCarryMoves(PassContext& P, MUINT16 usOpen, MUINT16 usOther, HwProgram& program,
                                      BlockWalkStack& stack) {
    MUINT32 n = P.m_passForm[usOpen].OperandCount() & 0xFFFF;
    // The pair count is the smallest of both operand counts and the counterpart's tie entry: with
    // 4 and 3 operands and a tie entry of 2, two pairs are looked at.
    n = n < P.m_passForm[usOther].m_usTieEntry ? n : P.m_passForm[usOther].m_usTieEntry;
    const MUINT32 k = P.m_passForm[usOther].OperandCount() & 0xFFFF;
    n = n < k ? n : k;
    const bool loop = P.m_passForm[usOpen].m_uiKind == kIrLoopOpen;
    // A pair needs a move only if both sides name something and their registers differ.
    const auto moved = [&](MUINT32 j) {
        const OperandWord A = P.m_passForm[usOpen].Operand(j), B = P.m_passForm[usOther].Operand(j);
        return OperandKindOf(A) != kKindNull && OperandKindOf(B) != kKindNull && !SameRegister(A, B);
    };
    // A loop's moves run one after the other at the end of every pass, and
    // what follows the loop reads the leaving values where they are: a move
    // into a register that holds another leaving value would lose it.
    if (loop)
        for (MUINT32 j = 0; j < n; ++j) {
            if (!moved(j)) continue;
            const OperandWord A = P.m_passForm[usOpen].Operand(j);
            for (MUINT32 m = 0; m < n; ++m) {
                const OperandWord B = P.m_passForm[usOther].Operand(m);
                // Halves apart (both named) do not meet; a word without
                // halves names the whole register.
                const OperandWord a = A & kBothLanes, b = B & kBothLanes;
                if (m == j || !moved(m) || ((A ^ B) & kIdentityMask) != 0 || (a != 0 && b != 0 && (a & b) == 0))
                    continue;
                // Both indices are stored, opening record first, so that the clashing pair can be
                // told from the failure.
                P.m_vCarryClashes.PushBack(usOpen);
                P.m_vCarryClashes.PushBack(usOther);
                return 0;
            }
        }
    for (MUINT32 j = 0; j < n; ++j) {
        if (!moved(j)) continue;
        // Read again by index for each pair, since the move walked before has appended to the
        // form.
        const OperandWord A = P.m_passForm[usOpen].Operand(j), B = P.m_passForm[usOther].Operand(j);
        IrInstrTemp t;
        t->m_uiKind = kIrSlotMove;
        t->m_uiDest = loop ? A : B;
        if (!t->AddOperand(loop ? B : A)) return 0;
        if (P.m_passForm.Size() >= IrInstrVector::kMaxRecords || !P.m_passForm.PushBack(t.Get())) return 0;
        if (!WalkRecord(P, program, stack, static_cast<MUINT16>(P.m_passForm.Size() - 1))) return 0;
    }
    return 1;
}

// ---- the walk

MUINT32 EmissionState::WalkRecord(PassContext& P, HwProgram& program, BlockWalkStack& stack, MUINT16 i) {
    // Takes one record through the walk: it may be dropped, open or close a frame, or be counted
    // and then held or written. A frame must already be on the stack, and 0 means failure, while a
    // dropped record returns 1.
    if (i >= P.m_passForm.Size() || stack.Tail() == nullptr) return 0;
    {
        const IrInstr& R = P.m_passForm[i];
        const MUINT32 n = R.m_usMergeEntry;
        if (n != 0xFFFF) {
            // Dropped: the slot operand first, or only placeholders before it.
            bool dropped = true;
            for (MUINT32 k = 0; k < n && dropped; ++k) {
                const OperandWord w = R.Operand(k);
                if (!IsPlaceholder(w)) dropped = false;
            }
            if (dropped) return 1;
        }
    }
    const MUINT32 kind = P.m_passForm[i].m_uiKind;
    switch (kind) {
    case kIrSample: return 0;
    case kIrLaneCombine:
    case kIrInputFromTwo:
    case kIrSlotMove:
    case kIrHeldPair:
    case kIrInputStep:
    case kIrInputFromAddress:
    case kIrPositionInput:
    case kIrTwoRegisterInput:
    case kIrPositionInputMode: {
        // The record keeps the mode flag that also decides its size below, 2 with the flag set and
        // 1 without.
        if (kind == kIrLaneCombine) P.m_passForm[i].m_uiModeCopy = m_uiModeFlag;
        RefCounted* node = MakeAssignmentNode(P.m_passForm[i], m_uiModeFlag);
        if (node == nullptr) return 0;
        P.m_passForm[i].SetNode(node);
        node->Release();
        break;
    }
    case kIrSecondaryOnly:
    case kIrSecondPredicate: return 1;
    case kIrLoopOpen: {
        // A loop inherits the hold of the frame around it: inside a conditional's arm its records
        // wait, elsewhere they are written as they come. The opening record itself emits nothing.
        const MUINT32 hold = stack.Tail()->m_uiHold;
        return stack.Push(i, 0, hold);
    }
    case kIrLoopClose: {
        if (stack.Count() < 2) return 0;
        const MUINT16 o = stack.Tail()->m_usIndex;
        // The moves come before the branch is sized, because they belong to the repeated body and
        // add to its balance.
        if (!EmitCarryMoves(P, o, i, program, stack)) return 0;
        BlockWalkFrame* T = stack.Tail();
        // The balance is minus the size so far, and the branch counts 4. A body of 10 gives b =
        // -14 and a displacement of b + 4 = -10, back from the start of the branch to the loop's
        // first word.
        T->m_iBalance -= 4;
        const MINT32 b = T->m_iBalance;
        const bool marked = o < P.m_passForm.Size() && P.m_passForm[o].m_usMarkerFlag == 1;
        CodeGenFlowInstr* br =
            MakeFlowNode(19, static_cast<MUINT32>(b + 4), 0xA1, marked ? 0x85 : 0x05, marked ? 1 : 0);
        if (br == nullptr) return 0;
        P.m_passForm[i].SetNode(br);
        br->Release();
        // The branch joins the held list behind any held body before the flush, which keeps it
        // last.
        if (!T->m_vHeld.PushBack(i) || !FlushFrame(P, stack, program)) return 0;
        stack.Pop();
        stack.Tail()->m_iBalance += b;
        return 1;
    }
    default: break;
    }
    // The nesting of a loop's test and restore lives within one sub-program.
    // A loop laid out as whole sub-programs has them in two (its open's and
    // its close's), so, like a loop counted at compile time (which is always
    // laid out so), it keeps none: each element's flow state still counts
    // its own depth.
    if (RefCounted* node = P.m_passForm[i].m_pNode;
        node != nullptr && node->GetLinkStaticCount() == 0 && node->GetLinkRunsWhole() == 0) {
        // Opening and closing run before the record is counted below, so their instructions
        // precede it. One node may ask for both, the opening first.
        if (node->IsSecondaryOp130Or131() != 0) {
            const MUINT32 r = node->IsLinkedSecondaryOp130Or131() != 0 ? OpenSlotNesting(P, program, stack)
                                                                       : OpenNesting(P, program, stack);
            if (r == 0) return 0;
        }
        // Fetched again, because opening a nesting may have appended records to the form.
        node = P.m_passForm[i].m_pNode;
        if (node->IsSecondaryOp129() != 0) {
            const MUINT32 r = node->IsLinkedSecondaryOp129() != 0 ? CloseSlotNesting(P, program, stack)
                                                                  : CloseNesting(P, program, stack);
            if (r == 0) return 0;
        }
    }
    switch (kind) {
    case kIrCondOpen:
        // The frame starts at -4 for the branch that will take this record's place, and it holds
        // because the displacement is unknown until the arm's end. A balance still at -4 on
        // closing means an empty arm.
        if (!stack.Push(i, -4, 1)) return 0;
        return stack.Tail()->m_vHeld.PushBack(i);
    case kIrCondCompanion: {
        if (stack.Count() < 2) return 0;
        // The opening record's index has to be read before the push, which makes the companion's
        // frame the tail.
        const MUINT16 o = stack.Tail()->m_usIndex;
        if (!stack.Push(i, -4, 1) || !stack.Tail()->m_vHeld.PushBack(i)) return 0;
        EmitCarryMoves(P, o, i, program, stack);
        return 1;
    }
    // Closes the companion's arm first, then the conditional. With arms of 10 and 6, the jump over
    // the second arm gets 6 + 4 = 10, the conditional branch gets 10 + 4 + 4 = 18 to pass the
    // first arm and that jump, and the surrounding frame's balance falls by 24.
    case kIrCondClose: {
        if (stack.Count() < 3) return 0;  // the arm, the conditional and the frame around them
        BlockWalkFrame* T = stack.Tail();
        const MINT32 p0 = stack.BeforeTail()->m_iBalance;
        MINT32 d, add;
        // An empty second arm needs no jump: its held record is dropped, and the conditional
        // branch then spans just itself and the first arm.
        if (T->m_iBalance == -4) {
            T->m_vHeld.Clear();
            d = p0;
            add = 0;
        } else {
            d = p0 - 4;
            CodeGenFlowInstr* j1 = MakeFlowNode(19, static_cast<MUINT32>(-T->m_iBalance), 0xA1, 0, 0);
            if (j1 == nullptr) return 0;
            P.m_passForm[T->m_usIndex].SetNode(j1);
            j1->Release();
            // The conditional's frame holds, so this flush appends the second arm behind the first
            // one instead of writing it.
            if (!FlushFrame(P, stack, program)) return 0;
            add = T->m_iBalance;
        }
        stack.Pop();
        BlockWalkFrame* Pf = stack.Tail();
        Pf->m_iBalance += add;
        MINT32 out;
        // Both arms are empty, so the branch goes as well and the surrounding frame gains nothing.
        if (Pf->m_iBalance == -4) {
            Pf->m_vHeld.Clear();
            out = 0;
        } else {
            const IrInstr& open = P.m_passForm[Pf->m_usIndex];
            const bool marked = open.m_usMarkerFlag == 1;
            // A marked opening record uses its own condition code; otherwise the inverted sense
            // picks between 0x0B and 0x0A.
            const MUINT32 cond = marked ? 0x80 : open.m_uiInvertedSense != 0 ? 0x0B : 0x0A;
            CodeGenFlowInstr* j2 = MakeFlowNode(19, static_cast<MUINT32>(-d), 0xA1, cond, marked ? 1 : 0);
            if (j2 == nullptr) return 0;
            P.m_passForm[Pf->m_usIndex].SetNode(j2);
            j2->Release();
            if (!FlushFrame(P, stack, program)) return 0;
            out = Pf->m_iBalance;
        }
        stack.Pop();
        stack.Tail()->m_iBalance += out;
        return 1;
    }
    default: break;
    }
    const IrInstr& R = P.m_passForm[i];
    // The size has to agree with what the record's node writes, because the branch displacements
    // are summed from these counts.
    const MINT32 words = kind == kIrLaneCombine   ? (m_uiModeFlag != 0 ? 2 : 1)
                         : kind == kIrExHead      ? 0
                         : kind == kIrExComponent ? 7
                         : R.m_uiSecondaryOp != 0 ? 3
                                                  : 1;
    BlockWalkFrame* T = stack.Tail();
    T->m_iBalance -= words;
    // A held record is stored by index and written by a later FlushFrame, which lets a
    // conditional's record receive its branch node in the meantime.
    if (T->m_uiHold != 0) return T->m_vHeld.PushBack(i);
    return WriteRecord(P, program, i);
}

// Settles the producers of a placed instruction: each distinct one loses a reader and has its live
// range stretched to the stamp. CollectReady does the same for the producers of samples it
// releases.
MUINT32 EmissionState::RecordUses(PassContext& P, MUINT16 usIndex, MINT16 sStamp) {
    if (m_vCandidates.Capacity() < 256) m_vCandidates.Reserve(256);
    if (m_vSeen.Capacity() < 256) m_vSeen.Reserve(256);
    m_vCandidates.Clear();
    m_vSeen.Clear();
    // Records are read through the read-only form and handed out for writing
    // only when they change: the pass form's journal saves no others.
    const IrInstrVector& form = P.m_passForm;
    if (usIndex >= form.Size()) return 0;
    const IrInstr& R = form[usIndex];
    for (MUINT32 k = 0; k < R.OperandCount(); ++k) {
        const OperandEntry& e = R.m_operands.Entry(k);
        if (e.m_usLink0 != 0xFFFF && !m_vCandidates.PushBack(e.m_usLink0)) return 0;
        if (e.m_usLink1 != 0xFFFF && !m_vCandidates.PushBack(e.m_usLink1)) return 0;
    }
    for (MUINT16 d : m_vCandidates) {
        bool seen = false;
        for (MUINT16 s : m_vSeen) seen = seen || s == d;
        // A producer named by several operands or links counts as one reader, so it is lowered
        // once. Indices past the form are skipped.
        if (seen || d >= form.Size()) continue;
        // A count already at 0 is left alone, which keeps it from wrapping, and the live range
        // then stays unchanged too.
        if (form[d].m_usReaderCount != 0) {
            IrInstr& D = P.m_passForm[d];
            --D.m_usReaderCount;
            // The range only grows: 5 to 9 with stamp 3 becomes 3 to 9, and stamp 7 changes
            // nothing.
            if (sStamp <= D.m_sLiveFirst) D.m_sLiveFirst = sStamp;
            if (sStamp >= D.m_sLiveLast) D.m_sLiveLast = sStamp;
        }
        if (!m_vSeen.PushBack(d)) return 0;
    }
    return 1;
}
