// The hardware-node appenders: the last step of lowering one instruction
// record. The board works on register halves of two lanes, so a
// four-component destination becomes at most four nodes, and one per
// written half when both written components of the half read every source
// from one source half.
#include "shader/codegen/BuiltinConstants.h"
#include "shader/codegen/NodeBuilder.h"

namespace {

// What one of the half-splitting forms does with a record, from its
// operation table.
struct HalfForm {
    // Used when an operation table sets nothing else. Forms with thirdChoosesUnit set have it
    // replaced for each node, once the kind of the third source is known.
    MUINT32 unit = 10;
    MUINT32 opcode = 0;
    bool hasSecondary = false;
    MUINT32 secondary = 0;
    // Pairs 9/8, 7/6, 5/4, 27/26 and 11/10 are shared with the source roles. A form can use such a
    // pair as a flag only while the role that writes it is empty, because SplitHalves writes the
    // role bits later.
    MUINT32 flagSet = 0;  // the form's control bits, written after the opcode
    MUINT32 flagClear = 0;
    bool compareSelector = false;  // selector bits 5-7 hold a comparison value
    MUINT32 selectorValue = 0;
    // An empty role is skipped entirely, so its field and its control bits stay as the flags left
    // them.
    OperandWord roles[3] = {kEmptyOperand, kEmptyOperand, kEmptyOperand};  // first, second, third source
    // Only the first and third roles have a field for constants; the second always goes to kSrcB.
    // Appenders therefore exchange operands to get a constant out of the second role before
    // filling the form.
    HwSrc firstConstField = kSrcD;
    HwSrc thirdConstField = kSrcD;
    bool thirdChoosesUnit = false;  // unit 11 for a constant third source, else 10
    bool unit8Row = false;          // the first source's lanes also go to bits 5, 4
    bool predicateDest = false;     // writes the predicate lanes instead of a destination
};

enum : MUINT32 { kFirstRole = 0, kSecondRole = 1, kThirdRole = 2 };

// Control pairs of the roles' lanes (lane for destination lane 0, lane 1).
struct RoleBits {
    MUINT32 lane0;
    MUINT32 lane1;
};
// Indexed by role. The higher bit of each pair belongs to destination lane 0, so identity lanes
// (0, 1) in the second role mean bit 7 clear and bit 6 set.
inline constexpr RoleBits kRoleLaneBits[3] = {{9, 8}, {7, 6}, {5, 4}};

// A flag written to both bits of a pair.
constexpr MUINT32 Pair(MUINT32 hi, MUINT32 v) { return v != 0 ? Bits(hi, hi - 1) : 0; }

// Used by the unary table, whose source sits in the third role and leaves these four pairs free.
// For example f98 = 1 and f1312 = 1 set bits 9, 8, 13 and 12 and clear 7, 6, 27 and 26.
void SetFlagPairs(HalfForm& f, MUINT32 f76, MUINT32 f98, MUINT32 f1312, MUINT32 f2726) {
    f.flagSet = Pair(7, f76) | Pair(9, f98) | Pair(13, f1312) | Pair(27, f2726);
    // Whatever is not set is cleared explicitly, so none of the eight bits keeps a value from the
    // state the node started with.
    f.flagClear = Bits(7, 6, 9, 8, 13, 12, 27, 26) & ~f.flagSet;
}

// Matches plain negation only. The absolute-value modifiers 0xB and 0xC answer false, which is why
// the builders turn them into moves before they reach these appenders.
bool HasNegate(OperandWord w) { return OperandModifier(w) == 1; }
// The sign of a product: two negated factors cancel, so (-a) * (-b) gives 0 and (-a) * b gives 1.
MUINT32 ExactlyOneNegated(OperandWord a, OperandWord b) { return HasNegate(a) != HasNegate(b) ? 1 : 0; }

// Swaps whole operand words, so swizzle and modifier travel with the register.
void Exchange(OperandWord* a, OperandWord* b) {
    const OperandWord t = *a;
    *a = *b;
    *b = t;
}

// The shared procedure: one node per written half, or per component where
// the half's components read different source halves.
// The predicate registers a node stands for: the lane code and the
// predicate mask name only the halves of p0 (and the second predicate
// register), so a predicated node carries the register of the record's
// predicate operand, and a node writing predicates the register of the
// record's destination, each moved to the half the node reads or writes.
void CarryPredicateRegisters(CodeGenHwInstr& N, MUINT32 uiPredicated, OperandWord predicate, OperandWord dest,
                             bool bPredicateDest) {
    // Keeps the kind and the other upper bits of the implicit operand and adds the register
    // numbers. An implicit register 1, the upper half, with a record register 2 becomes 3.
    const auto carry = [](OperandWord implicit, OperandWord reg) {
        return (implicit & 0xFFFF0000u) | ((OperandRegister(reg) + OperandRegister(implicit)) & 0xFFFFu);
    };
    // Most nodes are neither predicated nor write predicates: the implicit
    // operands are read only when they count.
    if (uiPredicated != 0) {
        const OperandWord s = N.GetImplicitSource();
        // An empty implicit operand, or one of another kind than the record's, is left as the node
        // gives it; adding register numbers across kinds would name an unrelated register.
        if (!IsEmptyOperand(s) && OperandKindOf(predicate) == OperandKindOf(s))
            N.m_uiImplicitSrcReg = carry(s, predicate);
    }
    if (bPredicateDest) {
        const OperandWord d = N.GetImplicitDest();
        if (!IsEmptyOperand(d) && OperandKindOf(dest) == OperandKindOf(d)) N.m_uiImplicitDstReg = carry(d, dest);
    }
}

// Callers must have normalised the swizzles for the write mask. The joint test compares the
// selectors of both components of a half even when one is unwritten, and a split half gives each
// component a node without looking at its mask bit again.
void SplitHalves(CodeGenContext& ctx, const CodeGenInstr& rec, const HalfForm& f) {
    const MUINT32 M = OperandWriteMask(rec.m_auiDest[0]);
    const MUINT32 m = ModeOf(rec.m_uiModeWord);
    // c advances inside the body: by two after a joint node, by one after a single-component node
    // or in an unwritten half.
    for (MUINT32 c = 0; c <= 3;) {
        const MUINT32 p = c >> 1;
        const MUINT32 q = c & 2;
        if (((M >> q) & 3) == 0) {
            ++c;
            continue;
        }
        // An odd c is reached in a written half only when its even component has already been
        // given a node alone, so the odd one must stand alone too.
        bool joint = (c & 1) == 0;
        for (OperandWord S : f.roles)
            if (joint && !IsEmptyOperand(S) && SwizzleSelectorHighBit(c, S) != SwizzleSelectorHighBit(c + 1, S))
                joint = false;
        // A joint node passes the full write mask, since SelectOperandLane and the shift below
        // pick out half p. A lone component passes just its own bit: c = 3 gives nodeMask 8 and pm
        // = (8 >> 2) & 3 = 2.
        const MUINT32 nodeMask = joint ? M : 1u << c;
        const MUINT32 pm = (nodeMask >> (2 * p)) & 3;

        NodeBuilder b(ctx);
        // Ends the whole record when no node can be had; the remaining halves are not tried.
        if (!b.Ok()) return;
        CodeGenHwInstr& N = b.N();
        N.SetLaneCode(SelectOperandLane(p, rec.m_uiPredicated, rec.m_uiPredicate, nodeMask));
        b.RecordStatus(rec);
        N.SetUnitAndMode(f.unit, m);
        N.SetOpcode(f.opcode);
        if (f.hasSecondary) N.SetSecondaryOp(f.secondary);
        // Must come before the role loop, which overwrites some of the same control bits with lane
        // selectors and register-or-constant marks.
        b.Control(f.flagSet, f.flagClear);
        if (f.predicateDest) {
            // Tells the mask field which of the two predicate registers is written.
            const MUINT32 second = OperandKindOf(rec.m_auiDest[0]) == kKindSecondPredicate ? 1 : 0;
            N.m_ucDestMask =
                static_cast<MUINT8>((N.m_ucDestMask & 0x80) | PredicateWriteMaskField(p, nodeMask, second));
            // PlaceDest is not called on this path, so the status bit for a destination is set by
            // hand.
            N.m_ucStatus |= kStatusDest;
        } else {
            b.PlaceDest(Lanes(rec.m_auiDest[0], p, pm));
        }
        for (MUINT32 role = 0; role < 3; ++role) {
            const OperandWord S = f.roles[role];
            if (IsEmptyOperand(S)) continue;
            // The source half comes from the current component, while the lane bits come from both
            // components of the destination half. Reading x and z into x and y gives high bits 0
            // and 1, hence two nodes: c = 0 reads half 0 with pm = 1, c = 1 reads half 1 with pm =
            // 2, both from lane 0.
            const MUINT32 h = SwizzleSelectorHighBit(c, S);
            const MUINT32 l0 = SwizzleSelectorLowBit(q, S);
            const MUINT32 l1 = SwizzleSelectorLowBit(q + 1, S);
            const OperandWord field = Lanes(S, h, LaneBitsToMask(l0, l1, pm));
            const bool constant = IsConstantOperand(S);
            HwSrc slot;
            if (role == kFirstRole) {
                slot = constant ? f.firstConstField : kSrcA;
                // Bits 27 and 26 tell a register (1) from a constant (0) in the first role; bits
                // 11 and 10 do the same for the third role below.
                b.ControlTo(Bits(27, 26), constant ? 0 : 1);
                if (f.unit8Row && !constant) b.Control(Bits(11, 10), 0);
            } else if (role == kSecondRole) {
                slot = kSrcB;
            } else {
                slot = constant ? f.thirdConstField : kSrcC;
                b.ControlTo(Bits(11, 10), constant ? 0 : 1);
                // Replaces the unit set at the top of the node, so the mode has to be passed
                // again.
                if (f.thirdChoosesUnit) N.SetUnitAndMode(constant ? 11 : 10, m);
            }
            b.Place(slot, field);
            N.SetSrcModifier(slot, l0, l1, pm);
            b.ControlTo(1u << kRoleLaneBits[role].lane0, l0);
            b.ControlTo(1u << kRoleLaneBits[role].lane1, l1);
            // The derivative form has no third source, so bits 5 and 4 are free to repeat the
            // first source's lanes.
            if (role == kFirstRole && f.unit8Row) {
                b.ControlTo(1u << 5, l0);
                b.ControlTo(1u << 4, l1);
            }
        }
        // Selector bits 5-7 hold either a comparison value or a result modifier, never both. A
        // form that compares therefore does not encode the destination's result modifier.
        if (f.compareSelector)
            b.CompareValue(f.selectorValue);
        else
            b.ResultModifier(DestResultModifierCode(rec.m_auiDest[0]));
        // Has to follow the lane code and the predicate mask, from which the node's implicit
        // operands are derived.
        CarryPredicateRegisters(N, rec.m_uiPredicated, rec.m_uiPredicate, rec.m_auiDest[0], f.predicateDest);
        b.Append();
        c = joint ? c + 2 : c + 1;
    }
}

// ---- operation tables

HalfForm UnaryForm(const CodeGenContext& ctx, const CodeGenInstr& rec) {
    // The operations below mostly share opcode 20, or 21 where the source is negated, and are told
    // apart by the control pairs alone.
    HalfForm f;
    const MUINT32 op = rec.Opcode();
    const MUINT32 mod = OperandModifier(rec.m_auiSrc[0]);
    if (op == 91 || op == 92) {  // DSX, DSY: a secondary operation of unit 8
        f.unit = 8;
        f.hasSecondary = true;
        f.secondary = op == 91 ? 136 : 137;
        // Derivatives read their source through the first role, unlike the other unary operations,
        // which use the third.
        f.roles[kFirstRole] = rec.m_auiSrc[0];
        f.unit8Row = true;
        return f;
    }
    f.roles[kThirdRole] = rec.m_auiSrc[0];
    // opcode, bits 7/6, 9/8, 13/12, 27/26
    MUINT32 opcode = 0, f76 = 0, f98 = 0, f1312 = 0, f2726 = 0;
    switch (op) {
    case 1:  // MOV, by the source modifier
        if (mod == 0) {
            // Programs of the intermediate form from version 0x400 on mark a plain move with pair
            // 27/26 instead of 13/12.
            const bool late = ctx.m_uiObjectCodeVersion == 0 && ctx.m_uiVersion >= 0x400;
            opcode = 20, f98 = 1, f1312 = late ? 0 : 1, f2726 = late ? 1 : 0;
        } else if (mod == 1) {
            opcode = 21, f98 = 1, f1312 = 1;
        } else if (mod == 0xB) {
            opcode = 20, f1312 = 1;
        } else if (mod == 0xC) {
            opcode = 21, f1312 = 1;
        }
        break;
    // The source modifier is not looked at here: EmitFrc has already moved absolute and negated
    // sources into a temporary.
    case 19: opcode = 20, f98 = 1; break;                             // FRC
    // Negation is expressed by the opcode, so EmitSgn has to move only absolute values out of the
    // way.
    case 34: opcode = mod == 1 ? 21 : 20, f76 = 1, f1312 = 1; break;  // SGN
    // Encodes the same node as MOV with modifier 0xB.
    case 35: opcode = 20, f1312 = 1; break;                           // ABS
    // The rounding direction lies in two pairs: floor sets 7/6, ceiling neither, truncation 7/6
    // and 9/8. MOVA is a plain floor; where rounding to nearest is wanted, EmitMov adds one half
    // beforehand.
    case 46:                                                          // MOVA
    case 0x8000: opcode = 20, f76 = 1; break;                         // floor
    case 0x8001: opcode = 20; break;                                  // ceiling
    case 0x8002: opcode = 20, f76 = 1, f98 = 1; break;                // truncation toward zero
    default: break;
    }
    f.opcode = opcode;
    SetFlagPairs(f, f76, f98, f1312, f2726);
    return f;
}

}  // namespace

void CodeGenContext::AppendUnary(CodeGenInstr& rec) {
    const TraceScope trace(*this, kTraceUnary, rec);
    const MUINT32 M = OperandWriteMask(rec.m_auiDest[0]);
    // An empty write mask produces no node and leaves the record's sources as they were.
    if (M == 0) return;
    // Written back into the caller's record, because UnaryForm reads the source from there.
    rec.m_auiSrc[0] = NormalizeSwizzleForMask(M, rec.m_auiSrc[0]);
    SplitHalves(*this, rec, UnaryForm(*this, rec));
}

void CodeGenContext::AppendMulMinMax(CodeGenInstr& rec) {
    const TraceScope trace(*this, kTraceMulMinMax, rec);
    const MUINT32 M = OperandWriteMask(rec.m_auiDest[0]);
    if (M == 0) return;
    NormalizeSwizzlesForMask2(M, &rec.m_auiSrc[0], &rec.m_auiSrc[1]);
    // Saved before the exchange: minimum and maximum need the original first source again as the
    // value to select, whichever way round the comparison is made.
    rec.m_auiSrc[2] = rec.m_auiSrc[0];
    const MUINT32 op = rec.Opcode();
    const bool table = op == 5 || op == 0x800C || op == 10 || op == 11 || op == 0x8003;
    // A constant cannot stay in the second role. If both sources were constant the exchange would
    // only swap them, so EmitMul and EmitReaderMinMax move source 0 to a temporary first.
    const bool exchanged = table && IsConstantOperand(rec.m_auiSrc[1]);
    if (exchanged) Exchange(&rec.m_auiSrc[0], &rec.m_auiSrc[1]);
    HalfForm f;
    f.hasSecondary = true;
    MUINT32 negate = 0;
    switch (op) {
    case 5:
    case 0x800C:
        f.opcode = op == 5 ? 1 : 257;
        negate = ExactlyOneNegated(rec.m_auiSrc[0], rec.m_auiSrc[1]);
        break;
    case 10:
    case 11:
        // Opcode 25 makes up for the exchanged comparison, so the selector value stays the same
        // for either order. If source 0 itself is the constant, the first and third roles place
        // the same operand in kSrcD and do not compete for it.
        f.opcode = exchanged ? 25 : 24;
        f.compareSelector = true;
        f.selectorValue = op == 10 ? 2 : 3;
        f.roles[kThirdRole] = rec.m_auiSrc[2];
        break;
    case 0x8003: {
        const MUINT32 code = rec.CompareCode();
        f.secondary = 133;
        f.compareSelector = true;
        // With the operands exchanged the comparison has to be mirrored: a < b is tested as b > a.
        f.selectorValue = exchanged ? MapCompareCodeSwapped(code) : MapCompareCode(code, code);
        break;
    }
    default: break;
    }
    // Opcode 0 means the secondary operation does the work, in unit 9. A constant first source
    // then goes to kSrcE instead of kSrcD, as chosen below.
    f.unit = f.opcode != 0 ? 10 : 9;
    f.flagSet = Pair(13, negate);
    f.flagClear = Bits(13, 12) & ~f.flagSet;
    f.roles[kFirstRole] = rec.m_auiSrc[0];
    f.roles[kSecondRole] = rec.m_auiSrc[1];
    f.firstConstField = f.opcode == 0 ? kSrcE : kSrcD;
    SplitHalves(*this, rec, f);
}

void CodeGenContext::AppendBinary(CodeGenInstr& rec) {
    const TraceScope trace(*this, kTraceBinary, rec);
    const MUINT32 M = OperandWriteMask(rec.m_auiDest[0]);
    if (M == 0) return;
    NormalizeSwizzlesForMask2(M, &rec.m_auiSrc[0], &rec.m_auiSrc[1]);
    const OperandWord S0 = rec.m_auiSrc[0], S1 = rec.m_auiSrc[1];
    HalfForm f;
    const MUINT32 op = rec.Opcode();
    MUINT32 negate = 0;
    // Opcode 4 adds and 260 subtracts. ADD with a negated second source and SUB with a plain one
    // both take 260; SUB with a negated one, a - (-b), takes 4.
    if (op == 2 || op == 3) {
        // ADD and SUB: a negated second source turns one into the other.
        f.opcode = (op == 2) == HasNegate(S1) ? 260 : 4;
        // The first source's sign has its own control pair, so all four sign combinations fit
        // without a move.
        negate = HasNegate(S0) ? 1 : 0;
    }
    f.unit = IsConstantOperand(S1) ? 11 : 10;
    f.flagSet = Pair(13, negate);
    f.flagClear = Bits(13, 12) & ~f.flagSet;
    f.roles[kFirstRole] = S0;
    f.roles[kThirdRole] = S1;
    // Keeps the third role's constant out of kSrcD, which a constant first source takes. Two
    // constant sources therefore fit in one node, and EmitAdd needs no move for them.
    f.thirdConstField = kSrcE;
    f.thirdChoosesUnit = true;
    SplitHalves(*this, rec, f);
}

void CodeGenContext::AppendTernaryB(CodeGenInstr& rec) {
    const TraceScope trace(*this, kTraceTernaryB, rec);
    const MUINT32 M = OperandWriteMask(rec.m_auiDest[0]);
    if (M == 0) return;
    NormalizeSwizzlesForMask3(M, &rec.m_auiSrc[0], &rec.m_auiSrc[1], &rec.m_auiSrc[2]);
    // References into the record: the exchanges below change the record itself, and the form is
    // filled from the result.
    OperandWord& S0 = rec.m_auiSrc[0];
    OperandWord& S1 = rec.m_auiSrc[1];
    OperandWord& S2 = rec.m_auiSrc[2];
    HalfForm f;
    MUINT32 negate = 0;
    switch (rec.Opcode()) {
    case 4:  // MAD
        // Moves the constant into the first role, which has a field for it. EmitMad has already
        // broken up a pair of constant factors.
        if (IsConstantOperand(S1)) Exchange(&S0, &S1);
        f.opcode = HasNegate(S2) ? 3 : 2;
        negate = ExactlyOneNegated(S0, S1);
        break;
    case 88: {  // CMP
        // A record without a comparison code is treated as code 3.
        const MUINT32 k = rec.CompareCode() == 0 ? 3 : rec.CompareCode();
        // Both are read before any exchange, since the branches below alter the operands they
        // describe.
        const bool c0 = IsConstantOperand(S0), c1 = IsConstantOperand(S1);
        f.opcode = 26;
        f.selectorValue = MapCompareCode(k, k);
        // The tested value keeps kSrcD and the constant choice moves to the third role, where
        // kSrcE takes it. Swapping the two choices while negating the comparison selects the same
        // value: c ? a : b equals !c ? b : a.
        if (c0 && c1) {
            Exchange(&S1, &S2);
            f.selectorValue = MapCompareCodeNegated(k);
        } else if (!c0 && c1) {
            // Only the first choice is constant, so it trades places with the tested value, and
            // opcode 27 takes the two in that order.
            Exchange(&S0, &S1);
            f.opcode = 27;
        }
        f.compareSelector = true;
        break;
    }
    case 0x800B: {
        const MUINT32 code = rec.CompareCode();
        f.opcode = IsConstantOperand(S1) ? 25 : 24;
        f.compareSelector = true;
        f.selectorValue = MapCompareCode(code, code);
        break;
    }
    default: break;
    }
    // Read after the exchanges, as S2 may now hold what was the second source.
    f.unit = IsConstantOperand(S2) ? 11 : 10;
    f.flagSet = Pair(13, negate);
    f.flagClear = Bits(13, 12) & ~f.flagSet;
    f.roles[kFirstRole] = S0;
    f.roles[kSecondRole] = S1;
    f.roles[kThirdRole] = S2;
    f.thirdConstField = kSrcE;
    f.thirdChoosesUnit = true;
    SplitHalves(*this, rec, f);
}

void CodeGenContext::AppendSetPredicate(CodeGenInstr& rec) {
    const TraceScope trace(*this, kTraceSetPredicate, rec);
    const MUINT32 M = OperandWriteMask(rec.m_auiDest[0]);
    if (M == 0) return;
    NormalizeSwizzlesForMask2(M, &rec.m_auiSrc[0], &rec.m_auiSrc[1]);
    HalfForm f;
    f.compareSelector = true;
    if (rec.Opcode() == 94) {  // SETP
        const MUINT32 code = rec.CompareCode();
        const bool exchanged = IsConstantOperand(rec.m_auiSrc[1]);
        // The constant goes to the first role, and the comparison is mirrored below to keep its
        // meaning.
        if (exchanged) Exchange(&rec.m_auiSrc[0], &rec.m_auiSrc[1]);
        f.opcode = 30;
        f.selectorValue = exchanged ? MapCompareCodeSwapped(code) : MapCompareCode(code, code);
    }
    // No sign is folded into this form: the pair that carries negation elsewhere is just cleared.
    f.flagClear = Bits(13, 12);
    f.roles[kFirstRole] = rec.m_auiSrc[0];
    f.roles[kSecondRole] = rec.m_auiSrc[1];
    // Makes SplitHalves write a predicate mask and take the register from the record's
    // destination, instead of placing a destination operand.
    f.predicateDest = true;
    SplitHalves(*this, rec, f);
}

// ---- two-lane dot product

void CodeGenContext::AppendDot(CodeGenInstr& rec) {
    const TraceScope trace(*this, kTraceDot, rec);
    const MUINT32 M = OperandWriteMask(rec.m_auiDest[0]);
    if (M == 0) return;
    MUINT32 n = 0, f = 0;
    if (rec.Opcode() == 90) {  // DP2ADD
        n = HasNegate(rec.m_auiSrc[2]) ? 1 : 0;
        // The second source always goes to kSrcB, so a constant there trades places with the
        // first. The product's sign does not depend on the order.
        if (IsConstantOperand(rec.m_auiSrc[1])) Exchange(&rec.m_auiSrc[0], &rec.m_auiSrc[1]);
        f = ExactlyOneNegated(rec.m_auiSrc[0], rec.m_auiSrc[1]);
    }
    const OperandWord S0 = rec.m_auiSrc[0], S1 = rec.m_auiSrc[1], S2 = rec.m_auiSrc[2];
    // The sources are worked out once, because both destination halves receive the same scalar
    // result.
    const MUINT32 a0 = SwizzleSelectorLowBit(0, S0), b0 = SwizzleSelectorLowBit(1, S0);
    const MUINT32 a1 = SwizzleSelectorLowBit(0, S1), b1 = SwizzleSelectorLowBit(1, S1);
    const MUINT32 a2 = SwizzleSelectorLowBit(0, S2);
    // The half is taken from the first component alone, so both components a factor names must lie
    // in one half. A swizzle starting zw gives high bit 1 and lanes 0 and 1, that is, the upper
    // half read straight.
    const OperandWord F0 = Lanes(S0, SwizzleSelectorHighBit(0, S0), LaneBitsToMask(a0, b0, 3));
    const OperandWord F1 = Lanes(S1, SwizzleSelectorHighBit(0, S1), LaneBitsToMask(a1, b1, 3));
    // The addend is a single component, so its lane is given for both positions.
    const OperandWord F2 = Lanes(S2, SwizzleSelectorHighBit(0, S2), LaneBitsToMask(a2, a2, 3));
    const bool c0 = IsConstantOperand(S0), c2 = IsConstantOperand(S2);
    const MUINT32 m = ModeOf(rec.m_uiModeWord);
    for (MUINT32 p = 0; p < 2; ++p) {
        const MUINT32 pm = (M >> (2 * p)) & 3;
        if (pm == 0) continue;
        NodeBuilder b(*this);
        if (!b.Ok()) return;
        CodeGenHwInstr& N = b.N();
        N.SetLaneCode(SelectOperandLane(p, rec.m_uiPredicated, rec.m_uiPredicate, M));
        b.RecordStatus(rec);
        MUINT32 bit8, bit6;
        // The four cases follow from which operands are constant, and each has its own opcode and
        // fields. With both or neither constant, bits 8 and 6 carry the signs of addend and
        // product; in the mixed cases the opcode carries the addend's sign, pair 13/12 the
        // product's, and bits 8 and 6 repeat the lanes.
        if (c0 && c2) {
            N.SetUnitAndMode(11, m);
            N.SetOpcode(16);
            b.Place(kSrcD, F0);
            b.Place(kSrcE, F2);
            bit8 = n, bit6 = f;
        } else if (c0) {
            N.SetUnitAndMode(10, m);
            N.SetOpcode(n != 0 ? 15 : 14);
            b.Place(kSrcD, F0);
            b.Place(kSrcC, F2);
            bit8 = a0, bit6 = a1;
            b.ControlTo(Bits(13, 12), f);
        } else if (!c2) {
            N.SetUnitAndMode(10, m);
            N.SetOpcode(272);
            b.Place(kSrcA, F0);
            b.Place(kSrcC, F2);
            bit8 = n, bit6 = f;
        } else {
            N.SetUnitAndMode(10, m);
            N.SetOpcode(n != 0 ? 13 : 12);
            b.Place(kSrcA, F0);
            // With a constant addend in kSrcD, the first factor fills both kSrcA and kSrcC.
            b.Place(kSrcC, F0);
            b.Place(kSrcD, F2);
            bit8 = a0, bit6 = a1;
            b.ControlTo(Bits(13, 12), f);
        }
        b.Place(kSrcB, F1);
        b.ControlTo(Bits(8), bit8);
        b.ControlTo(Bits(6), bit6);
        b.ControlTo(Bits(9), a0);
        b.ControlTo(Bits(7), a1);
        b.ControlTo(Bits(27, 26), b0);
        b.ControlTo(Bits(11, 10), b1);
        b.ControlTo(Bits(5, 4), a2);
        b.PlaceDest(Lanes(rec.m_auiDest[0], p, pm));
        b.ResultModifier(DestResultModifierCode(rec.m_auiDest[0]));
        CarryPredicateRegisters(N, rec.m_uiPredicated, rec.m_uiPredicate, rec.m_auiDest[0], false);
        b.Append();
    }
}

// ---- bitwise logic

void CodeGenContext::AppendLogicOp(CodeGenInstr& rec) {
    const TraceScope trace(*this, kTraceLogic, rec);
    const MUINT32 M = OperandWriteMask(rec.m_auiDest[0]);
    const MUINT32 m = ModeOf(rec.m_uiModeWord);
    const OperandWord S1 = rec.m_auiSrc[1];
    for (MUINT32 p = 0; p < 2; ++p) {
        const MUINT32 k = (M >> (2 * p)) & 3;
        if (k == 0) continue;
        NodeBuilder b(*this);
        if (!b.Ok()) return;
        CodeGenHwInstr& N = b.N();
        N.SetUnitAndMode(10, m);
        N.SetOpcode(22);
        // Bits 3, 2 and 1 of the control word each fill one pair. A control word of 8 sets 13/12
        // and clears 11/10 and 5/4.
        b.ControlTo(Bits(13, 12), (rec.m_uiControl >> 3) & 1);
        b.ControlTo(Bits(11, 10), (rec.m_uiControl >> 2) & 1);
        b.ControlTo(Bits(5, 4), (rec.m_uiControl >> 1) & 1);
        // Identity lanes for the second role: lane 0 in bit 7, lane 1 in bit 6.
        b.Control(Bits(6), Bits(7));
        b.ResultModifier(0);
        b.RecordStatus(rec);
        // Register sources are read without a swizzle: half p of the source goes to half p of the
        // destination, with the same lanes.
        b.Place(kSrcB, (rec.m_auiSrc[0] + p) | (k << 26));
        N.SetSrcBModifier(0, 1, k);
        if (!IsConstantOperand(S1)) {
            b.Control(Bits(27, 26, 8), Bits(9));
            b.Place(kSrcA, (S1 + p) | (k << 26));
            N.SetSrcAModifier(0, 1, k);
        } else {
            // A constant supplies one component for both lanes and both halves. Component z has
            // low bit 0 and high bit 1, so lane 0 of the following register is read.
            const MUINT32 s = SwizzleSelectorLowBit(0, S1);
            b.Control(0, Bits(27, 26));
            b.ControlTo(Bits(9, 8), s);
            b.Place(kSrcD, (S1 + SwizzleSelectorHighBit(0, S1)) | (k << 26));
            N.SetSrcDModifier(s, s, k);
        }
        // k is already cut down to this half, so half 0 is passed; which half is written lies in
        // the destination register instead.
        N.SetLaneCode(SelectOperandLane(0, 0, 0, k));
        b.PlaceDest((rec.m_auiDest[0] + p) | (k << 26));
        b.Append();
    }
}

// ---- two destinations from one source

void CodeGenContext::AppendWithTemp(CodeGenInstr& rec) {
    const TraceScope trace(*this, kTraceWithTemp, rec);
    // Two registers, the halves of one four-component value.
    const MUINT32 t = TakeTemporaries(2);
    CodeGenInstr copy = rec;
    copy.m_uiModeWord = 0;
    copy.m_uiOpcode = 1;
    // Takes the second destination's write mask, so just the components it needs are computed. If
    // that mask is empty, AppendUnary appends nothing.
    copy.m_auiDest[0] = t | (rec.m_auiDest[1] & 0xF0000);
    copy.m_auiSrc[0] = rec.m_auiSrc[0] | kNegateModifier;
    // The negated copy is taken before either destination is written, so the moves below may
    // overwrite the source without spoiling the second result.
    AppendUnary(copy);

    const MUINT32 d0 = OperandWriteMask(rec.m_auiDest[0]);
    const MUINT32 d1 = OperandWriteMask(rec.m_auiDest[1]);
    // One entry per destination half, with the upper half in the next register. A mask of 0xB
    // gives lanes 3 for the first half and 2 for the second.
    const struct {
        MUINT32 lanes;
        OperandWord src;
        OperandWord dest;
    } moves[4] = {
        {d0 & 3, rec.m_auiSrc[0], rec.m_auiDest[0]},
        {d0 >> 2, rec.m_auiSrc[0] + 1, rec.m_auiDest[0] + 1},
        {d1 & 3, t, rec.m_auiDest[1]},
        {d1 >> 2, t + 1, rec.m_auiDest[1] + 1},
    };
    for (const auto& mv : moves) {
        if (mv.lanes == 0) continue;
        NodeBuilder b(*this);
        if (!b.Ok()) return;
        CodeGenHwInstr& N = b.N();
        N.SetUnitAndMode(10, ModeOf(rec.m_uiModeWord));
        N.SetOpcode(20);
        // Bits 11 and 10 mark the third source as a register; 5 clear and 4 set read its lanes 0
        // and 1 in place.
        b.Control(Bits(27, 26, 11, 10, 4), Bits(13, 12, 9, 8, 7, 6, 5));
        b.RecordStatus(rec);
        b.ResultModifier(0);
        b.Place(kSrcC, mv.src | (mv.lanes << 26));
        N.SetSrcCModifier(0, 1, mv.lanes);
        N.SetLaneCode(SelectOperandLane(0, 0, 0, mv.lanes));
        b.PlaceDest(mv.dest | (mv.lanes << 26));
        b.Append();
    }
}

// ---- fixed sequences with built-in constants

namespace {

// A node of a fixed sequence: unit (set without a mode), opcode, optional
// secondary, control bits set and cleared, lane code, selector bits 5-7
// with status bit 3, and its operand fields as register expressions.
enum SeqBase : MUINT8 { kSeqConst, kSeqR, kSeqT0, kSeqT1 };
// A constant is stored as its complete word; for the other bases the register is computed when the
// node is built and only the lane bits are stored.
struct SeqOperand {
    MUINT8 field;  // HwSrc, or kSeqDest
    MUINT8 base;
    MUINT8 offset;
    OperandWord bits;  // lane bits, or the whole word of a constant
};
// One past the last source field, so it cannot be mistaken for one.
inline constexpr MUINT8 kSeqDest = kHwSrcCount;
// Control bits named in neither set nor clear keep the node's initial value. operandCount must
// match the operands listed, because the unused entries are zero and would be placed as constant
// word 0 in field 0.
struct SeqNode {
    MUINT8 unit;
    // Eight bits hold the opcodes of these tables, but not values such as 257 or 260 used by the
    // appenders above.
    MUINT8 opcode;
    MINT16 secondary;  // -1: none
    MUINT32 set;
    MUINT32 clear;
    MUINT8 laneCode;
    MUINT8 selector57;
    MUINT8 status3;
    MUINT8 operandCount;
    SeqOperand operands[5];
};

constexpr SeqOperand K(MUINT8 field, OperandWord w) { return {field, kSeqConst, 0, w}; }
constexpr SeqOperand R(MUINT8 field, MUINT8 off, OperandWord lanes) { return {field, kSeqR, off, lanes}; }
constexpr SeqOperand T0(MUINT8 field, OperandWord lanes) { return {field, kSeqT0, 0, lanes}; }
constexpr SeqOperand T1(MUINT8 field, OperandWord lanes) { return {field, kSeqT1, 0, lanes}; }
constexpr MINT16 kNoSecondary = -1;
// Component x of constant i of the xyz rewrite, in the lanes given.
constexpr OperandWord XyzK(MUINT32 i, OperandWord lanes) {
    return builtin::Read(builtin::kXyzRewrite + i, builtin::kX) | lanes;
}
// Checks that the three constants lie in consecutive registers and that the lanes land in bits 26
// and 27: 0x2C for both, 0x24 for lane 0, 0x28 for lane 1.
static_assert(XyzK(0, kBothLanes) == 0x2C00F988 && XyzK(1, kLane0) == 0x2400F989 && XyzK(2, kLane1) == 0x2800F98A);

// Components x, y and z of a four-component value rewritten in place.
inline constexpr SeqNode kXyzSequence[9] = {
    {10,
     2,
     kNoSecondary,
     Bits(4, 5, 6),
     Bits(7, 8, 9, 10, 11, 26, 27),
     28,
     0,
     0,
     3,
     {K(kSrcD, XyzK(0, kBothLanes)), R(kSrcB, 0, kBothLanes), T0(kSeqDest, kBothLanes)}},
    {9,
     2,
     1,
     Bits(5, 26),
     Bits(6, 7, 8, 9, 11, 27),
     28,
     0,
     0,
     4,
     {K(kSrcE, XyzK(0, kBothLanes)), R(kSrcA, 1, kLane0), R(kSrcB, 1, kLane0), T1(kSeqDest, kBothLanes)}},
    {10,
     2,
     kNoSecondary,
     Bits(6, 8, 26, 27),
     Bits(4, 5, 7, 9, 10, 11),
     28,
     0,
     0,
     4,
     {K(kSrcD, XyzK(1, kLane0)), T0(kSrcA, kBothLanes), R(kSrcB, 0, kBothLanes), T0(kSeqDest, kBothLanes)}},
    {10,
     19,
     kNoSecondary,
     Bits(4, 5, 10, 11),
     Bits(6, 7, 8, 9, 26, 27),
     29,
     4,
     1,
     5,
     {K(kSrcD, XyzK(1, kBothLanes)), R(kSrcA, 1, kLane0), T1(kSrcB, kBothLanes), T1(kSrcC, kBothLanes),
      T1(kSeqDest, kLane0)}},
    {10,
     2,
     kNoSecondary,
     Bits(4, 5, 6, 8, 26, 27),
     Bits(7, 9, 10, 11),
     28,
     4,
     1,
     4,
     {K(kSrcD, XyzK(1, kLane1)), T0(kSrcA, kBothLanes), R(kSrcB, 0, kBothLanes), T0(kSeqDest, kBothLanes)}},
    {10,
     1,
     kNoSecondary,
     Bits(6),
     Bits(7, 8, 9, 26, 27),
     28,
     4,
     1,
     3,
     {K(kSrcD, XyzK(2, kLane0)), R(kSrcB, 0, kBothLanes), R(kSeqDest, 0, kBothLanes)}},
    {10,
     1,
     kNoSecondary,
     0,
     Bits(6, 7, 8, 9, 26, 27),
     29,
     4,
     1,
     3,
     {K(kSrcD, XyzK(2, kLane0)), R(kSrcB, 1, kLane0), R(kSeqDest, 1, kLane0)}},
    {10,
     24,
     kNoSecondary,
     Bits(4, 6, 8, 9, 10, 11),
     Bits(5, 7, 26, 27),
     28,
     0,
     0,
     4,
     {K(kSrcD, XyzK(2, kLane1)), R(kSrcB, 0, kBothLanes), T0(kSrcC, kBothLanes), R(kSeqDest, 0, kBothLanes)}},
    {10,
     24,
     kNoSecondary,
     Bits(8, 9, 10, 11),
     Bits(4, 5, 6, 7, 26, 27),
     29,
     0,
     0,
     4,
     {K(kSrcD, XyzK(2, kLane1)), R(kSrcB, 1, kLane0), T1(kSrcC, kLane0), R(kSeqDest, 1, kLane0)}},
};

// The two nodes of a splat, by variant (2, 0, any other).
inline constexpr SeqNode kSplatSequences[3][2] = {
    {{8,
      20,
      20,
      Bits(27, 4, 8, 9, 10, 12, 13),
      Bits(26, 6, 7),
      28,
      0,
      1,
      2,
      {R(kSrcC, 0, kLane1), R(kSeqDest, 1, kBothLanes)}},
     {10, 20, kNoSecondary, Bits(26, 27, 8, 9, 12, 13), Bits(6, 7), 28, 0, 1, 1, {R(kSeqDest, 0, kBothLanes)}}},
    {{10,
      20,
      kNoSecondary,
      Bits(26, 5, 8, 9, 11, 12, 13),
      Bits(27, 6, 7),
      28,
      0,
      1,
      2,
      {R(kSrcC, 0, kLane1), R(kSeqDest, 1, kBothLanes)}},
     {10,
      20,
      kNoSecondary,
      Bits(4, 5) | BitRange(8, 13),
      Bits(26, 27, 6, 7),
      28,
      0,
      1,
      2,
      {R(kSrcC, 0, kLane1), R(kSeqDest, 0, kBothLanes)}}},
    {{10,
      20,
      kNoSecondary,
      Bits(4, 5) | BitRange(8, 13),
      Bits(26, 27, 6, 7),
      28,
      0,
      1,
      2,
      {R(kSrcC, 0, kLane1), R(kSeqDest, 1, kBothLanes)}},
     {10,
      20,
      kNoSecondary,
      Bits(4, 5) | BitRange(8, 13),
      Bits(26, 27, 6, 7),
      28,
      0,
      1,
      2,
      {R(kSrcC, 0, kLane1), R(kSeqDest, 0, kBothLanes)}}},
};

void AppendSequence(CodeGenContext& ctx, const SeqNode* nodes, MUINT32 n, MUINT32 r, MUINT32 t0, MUINT32 t1) {
    for (MUINT32 i = 0; i < n; ++i) {
        const SeqNode& s = nodes[i];
        NodeBuilder b(ctx);
        if (!b.Ok()) return;
        CodeGenHwInstr& N = b.N();
        N.SetUnit(s.unit);
        N.SetOpcode(s.opcode);
        // Zero is a valid secondary opcode, so absence is tested by sign.
        if (s.secondary >= 0) N.SetSecondaryOp(static_cast<MUINT32>(s.secondary));
        b.Control(s.set, s.clear);
        N.SetLaneCode(s.laneCode);
        N.SetSecondarySelector(s.selector57);
        N.SetStatus(kStatusSelectorMod, s.status3);
        for (MUINT32 k = 0; k < s.operandCount; ++k) {
            const SeqOperand& o = s.operands[k];
            const MUINT32 base = o.base == kSeqR ? r : o.base == kSeqT0 ? t0 : t1;
            // The sum is cut to 16 bits so that it cannot run into the lane and kind bits above
            // the register number.
            const OperandWord w = o.base == kSeqConst ? o.bits : ((base + o.offset) & 0xFFFF) | o.bits;
            if (o.field == kSeqDest)
                b.PlaceDest(w);
            else
                b.Place(static_cast<HwSrc>(o.field), w);
        }
        b.Append();
    }
}

}  // namespace

void CodeGenContext::AppendXyzSequence(MUINT32, MUINT32 r) {
    const MUINT32 t0 = TakeTemporaries(4);
    // The first five nodes write only the temporaries, because they still read the original value
    // from r and r + 1. The last four write x and y in r and lane 0 of r + 1, so w is left
    // untouched. The order of the table must be kept.
    AppendSequence(*this, kXyzSequence, 9, r & 0xFFFF, t0, t0 + 2);
}

void CodeGenContext::AppendSplatSequence(MUINT32, MUINT32 r, MUINT32 v) {
    // Where a node names a source, it is lane 1 of r. The node writing r + 1 comes first, since
    // the one writing r overwrites that lane. The tables use no temporaries, hence the two zeros.
    AppendSequence(*this, kSplatSequences[v == 2 ? 0 : v == 0 ? 1 : 2], 2, r & 0xFFFF, 0, 0);
}

void CodeGenContext::AppendSpecialAccumulate(MUINT32 r, MUINT32 uiPredicated, OperandWord predicate,
                                             MUINT32 uiModeWord) {
    const MUINT32 m = ModeOf(uiModeWord);
    const MUINT32 t = TakeTemporaries(1);
    const auto common = [&](NodeBuilder& b) {
        CodeGenHwInstr& N = b.N();
        // There is no record to take the status from, so the byte is assigned outright:
        // predication goes to bit 2, the mode word's lowest bit to bit 4. Status bits set earlier
        // on the node would be lost, so this runs before the destination is placed.
        N.m_ucStatus =
            static_cast<MUINT8>(kStatusDest | kStatusMade | ((uiPredicated & 1) << 2) | ((uiModeWord & 1) << 4));
        N.SetLaneCode(SelectOperandLane(0, uiPredicated, predicate, 3));
        b.Control(0, Bits(13, 12, 27, 26, 9, 8, 7, 6));
    };
    {
        NodeBuilder b(*this);
        if (!b.Ok()) return;
        CodeGenHwInstr& N = b.N();
        N.SetUnitAndMode(11, m);
        N.SetOpcode(25);
        common(b);
        b.PlaceDest((t & 0xFFFF) | kBothLanes);
        N.SetSecondarySelector(6);
        b.Place(kSrcD, builtin::Read(builtin::kKillTest, builtin::kX) | kLane0);
        // Lane 0 of the second half, that is, component z of the value in r.
        b.Place(kSrcB, ((r + 1) & 0xFFFF) | kLane0);
        b.Place(kSrcE, builtin::kOneUpper | kLane0);
        b.Control(0, Bits(11, 10, 5, 4));
        N.SetSrcAModifier(0, 0, 3);
        N.SetSrcBModifier(0, 0, 3);
        N.SetSrcEModifier(0, 0, 3);
        b.Append();
    }
    {
        NodeBuilder b(*this);
        if (!b.Ok()) return;
        CodeGenHwInstr& N = b.N();
        N.SetUnitAndMode(10, m);
        N.SetOpcode(27);
        common(b);
        b.PlaceDest(MakeOperand(kKindGeneral, kKillRegister) | kBothLanes);
        N.SetSecondarySelector(0);
        b.Place(kSrcB, (t & 0xFFFF) | kLane0);
        b.Place(kSrcD, builtin::kOneUpper | kLane0);
        N.SetSrcBModifier(0, 0, 3);
        N.SetSrcAModifier(0, 0, 3);
        // On the first call the kill register holds no earlier result, so the zero constant stands
        // in for it in kSrcE.
        if (m_iKillTestCount != 0) {
            // Later calls combine with the value already in the register.
            b.Place(kSrcC, MakeOperand(kKindGeneral, kKillRegister) | kBothLanes);
            // Marks the third source as a register and reads its lanes 0 and 1.
            b.Control(Bits(11, 10, 4), Bits(5));
            N.SetSrcCModifier(0, 1, 3);
        } else {
            b.Place(kSrcE, kBuiltinZero | kLane0);
            b.Control(0, Bits(11, 10, 5, 4));
            N.SetSrcEModifier(0, 0, 3);
            // The unit goes with a constant in the third role, as in SplitHalves, and replaces the
            // 10 set above.
            N.SetUnitAndMode(11, m);
        }
        b.Append();
    }
    // Reached only when both nodes were appended. After an early return the next call still starts
    // from zero instead of reading a register that was not written.
    ++m_iKillTestCount;
}
