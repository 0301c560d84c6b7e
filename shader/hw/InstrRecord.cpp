/*
 * Turns a 64-bit instruction word into separate fields and back, works out which register halves
 * and predicates the word uses, and rewrites records for copy propagation and move packing. Decode
 * fills only the raw fields. Analyze must run next, because Reads, Written, IsMove, CanSwap and
 * source substitution rely on the halves, write slots and predicate block it stores. Substitution
 * picks a rule by operation and source from a constant table, maps the selectors through the copy
 * and analyses the record again if it changed. Encode rebuilds the word from the current fields.
 */
#include "shader/hw/InstrRecord.h"

#include "shader/hw/HwWordForm.h"

namespace {

// Word bit of a pair's flag: the higher bit for the first slot.
constexpr MUINT32 kPairLowBit[6] = {36, 38, 40, 42, 44, 58};

// The width must stay below 64, as a shift by the full width of the type is undefined; the callers
// here ask for at most 7 bits.
MUINT32 Bits(MUINT64 w, MUINT32 shift, MUINT32 width) {
    return static_cast<MUINT32>((w >> shift) & ((MUINT64{1} << width) - 1));
}

// An operand in one of these two ranges makes Holder answer Special. The absent-operand code 127
// lies outside both, so an unused field never counts as fixed.
bool InFixedRange(MUINT32 v) { return v >= 117 && v <= 120; }
bool InFixedConstRange(MUINT32 v) { return v >= 80 && v <= 83; }

// (s + 1) & 3: selector 0 reads the low half (1), 1 the high half (2).
MUINT8 Half(MUINT32 s) { return static_cast<MUINT8>((s + 1) & 3); }

// ---- substitution rules

constexpr MUINT8 kNoQualifier = 0xFF;

struct SelRef {
    HwPair pair;
    MUINT8 slots;      // 1 first slot, 2 second slot, 3 both
    MUINT8 qualifier;  // pair whose per-slot flag must be set, or kNoQualifier
};

// Unread succeeds without a change, since the operation does not use the operand. Selectors maps
// the selectors listed in the rule. LowBase just takes the base of the low half; it serves SrcB of
// operations 20 and 21, for which Analyze counts no halves. Op16C builds its selector list in
// Substitute from the Pair44 flags.
enum class SubstKind : MUINT8 { Unread, Selectors, LowBase, Op16C };

// Only the Selectors kind looks at count, sels and the four booleans. Op16C passes its own
// whole-copy requirement to Rebase, so changing the booleans in its rows has no effect.
struct SubstRule {
    SubstKind kind;
    MUINT8 count;
    SelRef sels[2];
    bool wholeOnly;
    bool identityOnly;   // the copy must map every selector to itself
    bool notBothHalves;  // a copy from different bases fails when both halves are read
    bool aloneWhenNone;  // no selector qualified: the operand stays
};

constexpr MUINT8 Q(HwPair p) { return static_cast<MUINT8>(p); }
constexpr SelRef S(HwPair p, MUINT8 slots = 3, MUINT8 q = kNoQualifier) { return {p, slots, q}; }
constexpr SubstRule Unread() { return {SubstKind::Unread, 0, {}, false, false, false, false}; }
constexpr SubstRule Sels(SelRef a) { return {SubstKind::Selectors, 1, {a, {}}, false, false, false, false}; }
constexpr SubstRule Sels(SelRef a, SelRef b) { return {SubstKind::Selectors, 2, {a, b}, false, false, false, false}; }
// This and the next three helpers take a rule by value and return it with one condition added, so
// they can be wrapped around each other inside the constant table.
constexpr SubstRule Whole(SubstRule r) {
    r.wholeOnly = true;
    return r;
}
constexpr SubstRule Identity(SubstRule r) {
    r.identityOnly = true;
    return r;
}
constexpr SubstRule NotBoth(SubstRule r) {
    r.notBothHalves = true;
    return r;
}
constexpr SubstRule Alone(SubstRule r) {
    r.aloneWhenNone = true;
    return r;
}

using P = HwPair;

// The selectors each source is read through, by operation row: SrcC in the
// register form, SrcC in the constant form (where it also carries the third
// operand, so its selectors are those of SrcC and of the third operand),
// SrcB, SrcA (register form).
enum class Row : MUINT8 { Op5, Op6, Op7, Op8, Op9, Op10, Op12, Op14, Op16, Op20, Other, Count };
// The column order of kRules. Callers ask for kSrcCReg; Substitute itself switches to kSrcCConst
// when the record is in the constant form.
enum Source { kSrcCReg, kSrcCConst, kSrcB, kSrcA, kSources };

// Rows must follow the order of Row and columns that of Source. The pairs named here have to agree
// with the halves Analyze counts for the same operation: a selector missing here would keep its
// old half after the operand was renamed.
constexpr SubstRule kRules[static_cast<int>(Row::Count)][kSources] = {
    /* 5 */ {Sels(S(P::P40)), Sels(S(P::P40), S(P::P58)), NotBoth(Sels(S(P::P38), S(P::P42))), Sels(S(P::P58))},
    /* 6, 11 */ {Sels(S(P::P38)), Sels(S(P::P38)), Sels(S(P::P42)), Unread()},
    /* 7 */ {Unread(), Sels(S(P::P58)), NotBoth(Sels(S(P::P38), S(P::P42))), Sels(S(P::P58))},
    /* 8, 19 */ {Sels(S(P::P38)), Sels(S(P::P38), S(P::P58)), Sels(S(P::P42)), Sels(S(P::P58))},
    /* 9 */
    {Identity(Sels(S(P::P38))), Identity(Sels(S(P::P38), S(P::P58))), Sels(S(P::P42)), Identity(Sels(S(P::P58)))},
    /* 10 */
    {Sels(S(P::P40)), NotBoth(Sels(S(P::P40), S(P::P58))), NotBoth(Sels(S(P::P38), S(P::P42))), Sels(S(P::P58))},
    /* 12, 13 */
    {Whole(Sels(S(P::P40, 2), S(P::P58, 2))), Whole(Sels(S(P::P40), S(P::P58))), NotBoth(Sels(S(P::P38), S(P::P42))),
     NotBoth(Sels(S(P::P40, 1), S(P::P58, 1)))},
    /* 14, 15 */ {Unread(), Sels(S(P::P36)), NotBoth(Sels(S(P::P38), S(P::P42))), Sels(S(P::P36))},
    /* 16 */
    {{SubstKind::Op16C, 0, {}, true, false, false, false},
     {SubstKind::Op16C, 0, {}, true, false, false, false},
     Whole(Sels(S(P::P42), S(P::P38, 1))),
     Alone(Sels(S(P::P36, 3, Q(P::P44))))},
    /* 20, 21 */
    {Unread(),
     Sels(S(P::P36, 3, Q(P::P42))),
     {SubstKind::LowBase, 0, {}, false, false, false, false},
     Sels(S(P::P36, 3, Q(P::P42)))},
    /* other */
    {Sels(S(P::P40, 3, Q(P::P58))), NotBoth(Sels(S(P::P40, 3, Q(P::P58)), S(P::P36, 3, Q(P::P42)))), Sels(S(P::P38)),
     Sels(S(P::P36, 3, Q(P::P42)))},
};

// The grouping matches the cases in Analyze, so an operation given a different treatment in one
// place needs it in the other as well.
constexpr Row RowOf(MUINT32 op) {
    switch (op) {
    case 5: return Row::Op5;
    case 6:
    case 11: return Row::Op6;
    case 7: return Row::Op7;
    case 8:
    case 19: return Row::Op8;
    case 9: return Row::Op9;
    case 10: return Row::Op10;
    case 12:
    case 13: return Row::Op12;
    case 14:
    case 15: return Row::Op14;
    case 16: return Row::Op16;
    case 20:
    case 21: return Row::Op20;
    default: return Row::Other;
    }
}

// One selector that a substitution reads and may rewrite.
struct Selector {
    MUINT8 slot;
    HwPair pair;
    bool identity;  // must map to itself
};

// Rebases an operand through a copy, mapping the selectors: a whole copy
// maps each through its half map; a copy from different bases needs every
// selector to name the same half. A selector the slot holds fixed, or one
// that must stay, has to map to itself.
bool Rebase(InstrRecord& r, MUINT8* operand, const Selector* sels, MUINT32 n, const HwCopy& c, bool wholeOnly,
            bool notBoth, bool aloneWhenNone) {
    // No selector reads the operand, so there is nothing to map and the call succeeds. A whole
    // copy still replaces the register, unless the rule asks for it to stay.
    if (n == 0) {
        if (!aloneWhenNone && c.whole != 0) *operand = c.base[0];
        return true;
    }
    MUINT32 base;
    MUINT32 mapped[6];
    // Both halves come from one register, so selectors may differ. With bases 12, 12 and base
    // halves 1, 0 (a swapped copy), the operand becomes 12 and each selector 0 turns into 1 and
    // each 1 into 0.
    if (c.whole != 0) {
        base = c.base[0];
        for (MUINT32 i = 0; i < n; ++i) mapped[i] = c.baseHalf[r.Flag(sels[i].slot, sels[i].pair)];
    } else {
        // The word has one register field for this operand, so two bases cannot both be served.
        // With bases 12, 15 and base halves 1, 0, selectors that are all 1 give operand 15 and
        // selector 0; a mix of 0 and 1 is refused.
        if (wholeOnly || notBoth) return false;
        const MUINT32 h = r.Flag(sels[0].slot, sels[0].pair);
        for (MUINT32 i = 1; i < n; ++i)
            if (r.Flag(sels[i].slot, sels[i].pair) != h) return false;
        base = c.base[h];
        for (MUINT32 i = 0; i < n; ++i) mapped[i] = c.baseHalf[h];
    }
    // All checks come before the first write, so a refusal leaves the record as it was.
    for (MUINT32 i = 0; i < n; ++i) {
        // SetFlag ignores a flag that belongs to a select or special field. Without this check the
        // operand would move to the new register while the selector went on naming the old half.
        const bool keep = sels[i].identity || r.IsFieldFlag(sels[i].slot, sels[i].pair);
        if (keep && mapped[i] != r.Flag(sels[i].slot, sels[i].pair)) return false;
    }
    *operand = static_cast<MUINT8>(base);
    for (MUINT32 i = 0; i < n; ++i) r.SetFlag(sels[i].slot, sels[i].pair, mapped[i]);
    return true;
}

// The halves must match as well as the register: a copy of register 12 from itself with swapped
// halves still needs its selectors renamed.
bool StandsForItself(MUINT32 reg, const HwCopy& c) {
    return c.base[0] == reg && c.baseHalf[0] == 0 && c.base[1] == reg && c.baseHalf[1] == 1;
}

}  // namespace

// ---- decoding and encoding

void InstrRecord::Decode(MUINT32 uiLow, MUINT32 uiHigh) {
    // The high half is widened before the shift; shifting a 32-bit value by 32 would be undefined.
    const MUINT64 w = uiLow | (static_cast<MUINT64>(uiHigh) << 32);
    m_ucClass = static_cast<MUINT8>(Bits(w, 60, 4));
    m_ucSlotCode = static_cast<MUINT8>(Bits(w, 0, 5));
    m_aSlot[0].op = static_cast<MUINT8>(Bits(w, 53, 5));
    m_ucSecondOp = static_cast<MUINT8>(Bits(w, 46, 5));
    const bool dual = IsDual();
    // A word that is not dual has one operation field, so both slots run the same operation.
    m_aSlot[1].op = dual ? m_ucSecondOp : m_aSlot[0].op;
    m_ucSlotSelect = static_cast<MUINT8>(dual ? Bits(w, 51, 2) : 0);
    m_ucSrcC = static_cast<MUINT8>(Bits(w, 29, 7));
    m_ucSrcB = static_cast<MUINT8>(Bits(w, 22, 7));
    const MUINT8 bits15 = static_cast<MUINT8>(Bits(w, 15, 7));
    // These seven bits overlap the second operation (bits 46 to 50) and the slot select (51 and
    // 52). Only the dual classes use them that way; in the others they form one constant field.
    const MUINT8 e = static_cast<MUINT8>(Bits(w, 46, 7));
    const bool regForm = IsRegisterForm();
    m_ucSrcA = regForm ? bits15 : kHwNoReg;
    m_ucConstC = !dual ? e : (m_ucClass == 9 || m_ucClass == 13) ? bits15 : kHwNoReg;
    m_ucConstD = !regForm ? bits15 : (m_ucClass == 8 || m_ucClass == 12) ? kHwNoReg : e;
    const MUINT8 d = static_cast<MUINT8>(Bits(w, 8, 7));
    // One operation above 29 in either slot turns the destination bits into a special destination
    // for the whole word. Exactly one of the two fields gets the bits and the other gets 127.
    const bool special = m_aSlot[0].op > 29 || m_aSlot[1].op > 29;
    m_ucDest = special ? kHwNoReg : d;
    m_ucSpecialDest = special ? d : kHwNoReg;
    m_ucMode = static_cast<MUINT8>(Bits(w, 5, 3));
    for (MUINT32 s = 0; s < 2; ++s) {
        MUINT8 flags = 0;
        // The loop index is also the HwPair value, so the bit for P42 ends up as bit 3 of flags.
        for (MUINT32 p = 0; p < 6; ++p) flags = static_cast<MUINT8>(flags | (Bits(w, kPairLowBit[p] + 1 - s, 1) << p));
        m_aSlot[s].flags = flags;
        m_aSlot[s].modeBit = static_cast<MUINT8>(Bits(w, 7 - s, 1));
    }
}

MUINT64 InstrRecord::Encode() const {
    MUINT64 w = 0;
    w = SetHwField(w, HwField::Class, m_ucClass);
    w = SetHwField(w, HwField::SlotCode, m_ucSlotCode);
    w = SetHwField(w, HwField::Op, OpA());
    w = SetHwField(w, HwField::SrcB, m_ucSrcB);
    w = SetHwField(w, HwField::SrcC, m_ucSrcC);
    // For a dual word, slot select 1 with second operation 20 gives 32 + 20 = 52. When the first
    // operation is 0 the value comes from m_ucSecondOp, so a change to m_aSlot[1].op alone does
    // not reach the word.
    const MUINT32 e =
        IsDual() ? (static_cast<MUINT32>(m_ucSlotSelect & 3) << 5) | ((OpA() == 0 ? m_ucSecondOp : OpB()) & 0x1F)
                 : m_ucConstC;
    w = SetHwField(w, HwField::SrcE, e);
    w = SetHwField(w, HwField::SrcA, IsRegisterForm() ? m_ucSrcA : m_ucConstD);
    // The test uses the current operations, so code that moves an operation across the limit of 29
    // must also fill the destination field chosen here.
    w = SetHwField(w, HwField::Dest, OpA() > 29 || OpB() > 29 ? m_ucSpecialDest : m_ucDest);
    // The raw flags are written, not the values Flag reports, so the select and special fields
    // survive the round trip.
    for (MUINT32 s = 0; s < 2; ++s)
        for (MUINT32 p = 0; p < 6; ++p)
            w |= static_cast<MUINT64>((m_aSlot[s].flags >> p) & 1) << (kPairLowBit[p] + 1 - s);
    MUINT32 mode = m_ucMode;
    // Here a slot runs 22 or 23 and the mode bits belong to the slots one by one. A mode bit of 1
    // in the first slot and 0 in the second gives 4, which is word bit 7; a slot running another
    // operation adds 0.
    if (Holder() == ModeHolder::None)
        mode = (IsSpecialWrite(OpA()) ? m_aSlot[0].modeBit << 2 : 0) |
               (IsSpecialWrite(OpB()) ? m_aSlot[1].modeBit << 1 : 0);
    return SetHwField(w, HwField::ModeBits, mode);
}

void InstrRecord::Clear() {
    // With the operands at 127, Reads and Written answer false for the record, and zero in both
    // operation fields makes IsEmpty true.
    m_ucSrcC = m_ucSrcB = m_ucSrcA = m_ucDest = kHwNoReg;
    m_aSlot[0].op = m_aSlot[1].op = 0;
    m_ucSecondOp = 0;
    SetSelectField(0, 0);
    SetSelectField(1, 0);
    m_ucWriteSlots = 0;
}

// The order of the tests matters, since a word can meet several conditions. The result depends on
// operand registers too, so renaming an operand can change what the mode bits mean.
InstrRecord::ModeHolder InstrRecord::Holder() const {
    if (InFixedRange(m_ucSrcC) || InFixedRange(m_ucSrcB) || InFixedRange(m_ucSrcA) || InFixedRange(m_ucDest) ||
        InFixedConstRange(m_ucConstC) || InFixedConstRange(m_ucConstD))
        return ModeHolder::Special;
    if (IsWide()) return ModeHolder::Wide;
    if (!IsSpecialWrite(OpA()) && !IsSpecialWrite(OpB())) return ModeHolder::Plain;
    return ModeHolder::None;
}

// SrcC is left out here although Holder counts it: a word whose only fixed operand is SrcC has a
// Special holder while this returns false.
bool InstrRecord::IsFixed() const {
    return InFixedRange(m_ucSrcB) || InFixedRange(m_ucSrcA) || InFixedRange(m_ucDest) ||
           InFixedConstRange(m_ucConstC) || InFixedConstRange(m_ucConstD);
}

// An operation from 24 up in either slot is enough; the operations 2, 3, 5 and 7 count only in the
// second slot, and only when the first runs 0.
bool InstrRecord::IsWide() const {
    if (OpA() >= 24 || OpB() >= 24) return true;
    return OpA() == 0 && (OpB() == 2 || OpB() == 3 || OpB() == 5 || OpB() == 7);
}

// ---- flags

void InstrRecord::SetFlag(MUINT32 uiSlot, HwPair pair, MUINT32 v) {
    if (!IsFieldFlag(uiSlot, pair)) SetRawFlag(uiSlot, pair, v);
}

void InstrRecord::SetRawFlag(MUINT32 uiSlot, HwPair pair, MUINT32 v) {
    const MUINT8 bit = static_cast<MUINT8>(1u << static_cast<int>(pair));
    m_aSlot[uiSlot].flags =
        static_cast<MUINT8>((v & 1) != 0 ? (m_aSlot[uiSlot].flags | bit) : (m_aSlot[uiSlot].flags & ~bit));
}

MUINT32 InstrRecord::SelectField(MUINT32 uiSlot) const {
    // The raw bits are needed: for a slot running 20 or 21, Flag reports these four pairs as 1, 0,
    // 0, 0 whatever the field holds.
    return (RawFlag(uiSlot, HwPair::P58) << 3) | (RawFlag(uiSlot, HwPair::P44) << 2) |
           (RawFlag(uiSlot, HwPair::P40) << 1) | RawFlag(uiSlot, HwPair::P38);
}

void InstrRecord::SetSelectField(MUINT32 uiSlot, MUINT32 v) {
    // SetRawFlag looks at the lowest bit only, so the shifted values need no mask. For 6 the calls
    // receive 0, 1, 3 and 6: Pair44 and Pair40 are set, Pair58 and Pair38 cleared.
    SetRawFlag(uiSlot, HwPair::P58, v >> 3);
    SetRawFlag(uiSlot, HwPair::P44, v >> 2);
    SetRawFlag(uiSlot, HwPair::P40, v >> 1);
    SetRawFlag(uiSlot, HwPair::P38, v);
}

// ---- analysis

void InstrRecord::Analyze() {
    m_ucConstantForm = (m_ucClass >= 5 && (m_ucClass & 1) != 0) ? 1 : 0;
    // The third operand is collected apart because its register depends on the form: SrcA in the
    // register form, SrcC in the constant form.
    MUINT8 c = 0, b = 0, third = 0;
    // A flag of the word: set when a slot running the operation has it set.
    auto wordFlag = [this](MUINT32 op, HwPair pair) {
        // The test covers the word, not one slot. When both slots run the same operation, a flag
        // set in one makes the selectors of both count, whereas the qualifiers in kRules are
        // checked slot by slot.
        return (OpA() == op && Flag(0, pair) != 0) || (OpB() == op && Flag(1, pair) != 0);
    };
    for (MUINT32 s = 0; s < 2; ++s) {
        const MUINT32 op = m_aSlot[s].op;
        MUINT32 sa = Flag(s, HwPair::P40), sb = Flag(s, HwPair::P38), sc = Flag(s, HwPair::P58);
        const MUINT32 sd = Flag(s, HwPair::P42);
        MUINT32 se = Flag(s, HwPair::P36);
        if (op == 5 || op == 6 || op == 7 || op == 9) se = sc;
        if (op == 8) se = sa;
        // Operation 16 has one shared Pair40 and one shared Pair38 selector, both held in the
        // first slot, which is why its rules name the first slot only for them.
        if (op == 16) {
            sa = Flag(0, HwPair::P40);
            sb = Flag(0, HwPair::P38);
        }
        switch (op) {
        case 5:
            c |= Half(sa);
            b |= Half(sb) | Half(sd);
            third |= Half(se) | Half(sc);
            break;
        case 6:
        case 11:
            c |= Half(sb);
            b |= Half(sd);
            break;
        case 7:
            b |= Half(sb) | Half(sd);
            third |= Half(se) | Half(sc);
            break;
        case 8:
        case 19:
            c |= Half(sb);
            b |= Half(sd);
            third |= Half(sc);
            break;
        case 9:
            c |= Half(sb);
            b |= Half(sd);
            third |= Half(se);
            break;
        case 10:
            c |= Half(sa);
            b |= Half(sb) | Half(sd);
            third |= Half(sc);
            break;
        case 12:
        case 13:
            // The first slot reads these halves through the third operand,
            // the second slot through SrcC.
            (s == 0 ? third : c) |= Half(sc) | Half(sa);
            b |= Half(sb) | Half(sd);
            break;
        case 14:
        case 15:
            b |= Half(sb) | Half(sd);
            third |= Half(se);
            break;
        case 16:
            if (wordFlag(16, HwPair::P44)) {
                c |= Half(sc) | Half(sa);
                third |= Half(se);
            }
            b |= Half(sb) | Half(sd);
            break;
        case 20:
        case 21:
            if (wordFlag(op, HwPair::P42)) third |= Half(se);
            break;
        default:
            if (wordFlag(op, HwPair::P58)) c |= Half(sa);
            b |= Half(sb);
            if (wordFlag(op, HwPair::P42)) third |= Half(se);
            break;
        }
    }
    // A dual word of class 9 or 13 running 20 in both slots is the split of
    // the exponential and logarithm sequences: it reads the value it splits
    // from the register in SrcC, lane 0, or the lane of the first slot's
    // Pair36 bit when a slot has its Pair58 bit set. Left out, the reordering
    // could move the write of that value below the split.
    if (IsDual() && (m_ucClass & 1) != 0 && OpA() == 20 && OpB() == 20 && m_ucSrcC != kHwNoReg) {
        const bool chosen = RawFlag(0, HwPair::P58) != 0 || RawFlag(1, HwPair::P58) != 0;
        c |= Half(chosen ? RawFlag(0, HwPair::P36) : 0);
    }
    // In the constant form the third operand is read through SrcC. With c = 1 and third = 2, SrcC
    // is recorded as read in both halves (3) and SrcA as not read.
    if (m_ucConstantForm != 0) c |= third;
    m_ucReadHalvesC = c;
    m_ucReadHalvesB = b;
    m_ucReadHalvesA = m_ucConstantForm != 0 ? 0 : third;

    // The class decides the block for classes 4 to 7, dual words carry it in their slot select,
    // and other words use block 0. Block and slot code together pick the table row.
    if (m_ucClass == 4 || m_ucClass == 5)
        m_ucPredicateBlock = 1;
    else if (m_ucClass == 6 || m_ucClass == 7)
        m_ucPredicateBlock = 2;
    else if (IsDual())
        m_ucPredicateBlock = m_ucSlotSelect;
    else
        m_ucPredicateBlock = 0;
    // A fourth block (slot select 3) is predicated like block 1.
    const HwSlotRow& row = kHwSlotTable.rows[m_ucPredicateBlock == 3 ? 1 : m_ucPredicateBlock][m_ucSlotCode & 31];
    // Without an ordinary destination, as in a word running an operation above 29, no slot counts
    // as writing, whatever the slot code says.
    m_ucWriteSlots = m_ucDest != kHwNoReg ? row.slots : 0;
    m_ucPredicatesRead = row.predicates;
}

// ---- queries

bool InstrRecord::Reads(MUINT32 uiReg, MUINT32 uiHalves) const {
    // 127 marks an absent operand, so without this check a query for it would match each unused
    // source whose halves are counted.
    if (uiReg == kHwNoReg) return false;
    // An alias query is widened to both halves of its output register: 45 becomes register 17 with
    // halves 3. The sources of the record are compared as they stand.
    if (IsAliasCode(uiReg)) {
        uiReg = OutputOfAlias(uiReg);
        uiHalves = 3;
    }
    return (m_ucSrcC == uiReg && (m_ucReadHalvesC & uiHalves) != 0) ||
           (m_ucSrcB == uiReg && (m_ucReadHalvesB & uiHalves) != 0) ||
           (m_ucSrcA == uiReg && (m_ucReadHalvesA & uiHalves) != 0);
}

bool InstrRecord::IsMove(bool bAnyMode) const {
    // Block 0 with slot codes 28 to 30 selects table rows that read no predicate. The Pair42 flags
    // must be set in both slots because without them operation 20 does not read SrcA.
    return OpA() == 20 && OpB() == 20 && SelectField(0) == 6 && SelectField(1) == 6 && m_ucPredicateBlock == 0 &&
           (bAnyMode || ModePlain() == 0) && m_ucSrcA != kHwNoReg && Flag(0, HwPair::P42) != 0 &&
           Flag(1, HwPair::P42) != 0 && m_ucSlotCode >= 28 && m_ucSlotCode <= 30;
}

bool InstrRecord::Written(MUINT32* puiReg, MUINT32* puiHalves) const {
    // On false the outputs are left unset, so callers must test the result first. The write slots
    // double as half bits: the first slot writes half 1, the second half 2.
    if (m_ucDest == kHwNoReg) return false;
    *puiReg = IsAliasCode(m_ucDest) ? OutputOfAlias(m_ucDest) : m_ucDest;
    *puiHalves = m_ucWriteSlots;
    return true;
}

// ---- substitution

MBOOL InstrRecord::RenamePair(MUINT8* pucOperand, HwPair pair, MUINT32 uiFirst, MUINT32 uiSecond, const HwCopy& copy) {
    // Unlike Substitute, this does not analyse the record again, so the stored read halves
    // describe the old operand and selectors until Analyze runs.
    Selector sels[2];
    MUINT32 n = 0;
    if (uiFirst != 0) sels[n++] = {0, pair, false};
    if (uiSecond != 0) sels[n++] = {1, pair, false};
    return Rebase(*this, pucOperand, sels, n, copy, false, false, false) ? MTRUE : MFALSE;
}

namespace {

MBOOL Substitute(InstrRecord& r, Source which, const HwCopy& copy) {
    // One rule row, chosen from the first operation, is applied to both slots, so the slots have
    // to run the same one.
    if (r.OpA() != r.OpB()) return MFALSE;
    MUINT8* operand = which == kSrcB ? &r.m_ucSrcB : which == kSrcA ? &r.m_ucSrcA : &r.m_ucSrcC;
    // Outside the register form the SrcA bits hold a constant and there is nothing to rename.
    // Success here, and in the next test, means only that the source needs no change.
    if (which == kSrcA && !r.IsRegisterForm()) return MTRUE;
    if (*operand == kHwNoReg || StandsForItself(*operand, copy)) return MTRUE;
    if (which == kSrcCReg && r.m_ucConstantForm != 0) which = kSrcCConst;
    const SubstRule& rule = kRules[static_cast<int>(RowOf(r.OpA()))][which];
    const MUINT8 before = *operand;
    const MUINT8 flagsBefore[2] = {r.m_aSlot[0].flags, r.m_aSlot[1].flags};
    const InstrRecord::ModeHolder holder = r.Holder();
    // Six entries are enough: the longest list is that of operation 16 in the constant form, with
    // the shared Pair40 and two each of Pair58 and Pair36, five in all. Listed rules give at most
    // two pairs in two slots.
    Selector sels[6];
    MUINT32 n = 0;
    bool ok = true;
    switch (rule.kind) {
    case SubstKind::Unread: return MTRUE;
    case SubstKind::LowBase: *operand = copy.base[0]; break;
    case SubstKind::Op16C: {
        // Both Pair44 flags clear: SrcC is not read. Both set: the shared
        // Pair40 selector and both Pair58 selectors map. One set: the shared
        // selector must stay, that slot's Pair58 selector maps.
        const MUINT32 f0 = r.Flag(0, HwPair::P44), f1 = r.Flag(1, HwPair::P44);
        if (f0 == 0 && f1 == 0) return MTRUE;
        sels[n++] = {0, HwPair::P40, !(f0 != 0 && f1 != 0)};
        if (f0 != 0) sels[n++] = {0, HwPair::P58, false};
        if (f1 != 0) sels[n++] = {1, HwPair::P58, false};
        if (which == kSrcCConst) {
            // The third operand, read through SrcC here.
            if (f0 != 0) sels[n++] = {0, HwPair::P36, false};
            if (f1 != 0) sels[n++] = {1, HwPair::P36, false};
        }
        ok = Rebase(r, operand, sels, n, copy, true, false, false);
        break;
    }
    case SubstKind::Selectors: {
        // A qualified selector counts only in the slots whose flag is set.
        for (MUINT32 k = 0; k < rule.count; ++k) {
            const SelRef& ref = rule.sels[k];
            for (MUINT32 s = 0; s < 2; ++s) {
                if ((ref.slots & (1u << s)) == 0) continue;
                if (ref.qualifier != kNoQualifier && r.Flag(s, static_cast<HwPair>(ref.qualifier)) == 0) continue;
                sels[n++] = {static_cast<MUINT8>(s), ref.pair, rule.identityOnly};
            }
        }
        const MUINT8 readHalves = which == kSrcB   ? r.m_ucReadHalvesB
                                  : which == kSrcA ? r.m_ucReadHalvesA
                                                   : r.m_ucReadHalvesC;
        // The both-halves condition uses the result of the last Analyze, so the record must have
        // been analysed since its flags last changed.
        ok = Rebase(r, operand, sels, n, copy, rule.wholeOnly, rule.notBothHalves && readHalves == 3,
                    rule.aloneWhenNone);
        break;
    }
    }
    // Renaming SrcB from 12 to 118 in a plain word would turn the holder from Plain to Special, so
    // operand and flags are put back and the copy is refused.
    if (ok && r.Holder() != holder) {
        // A fixed operand would hold the mode bits: they would mean something else.
        *operand = before;
        r.m_aSlot[0].flags = flagsBefore[0];
        r.m_aSlot[1].flags = flagsBefore[1];
        ok = false;
    }
    if (!ok) return MFALSE;
    if (*operand != before || r.m_aSlot[0].flags != flagsBefore[0] || r.m_aSlot[1].flags != flagsBefore[1]) r.Analyze();
    return MTRUE;
}

}  // namespace

MBOOL InstrRecord::RenameSources(const HwCopy& copy) { return Substitute(*this, kSrcCReg, copy); }
MBOOL InstrRecord::RenameSourcesB(const HwCopy& copy) { return Substitute(*this, kSrcB, copy); }
MBOOL InstrRecord::RenameSourcesA(const HwCopy& copy) { return Substitute(*this, kSrcA, copy); }

// ---- folding and packing

void InstrRecord::CopySlot(MUINT32 uiFrom, MUINT32 uiTo) {
    if (uiFrom == uiTo || uiFrom > 1 || uiTo > 1) return;
    // With a first operation of 0 only the flags and the mode bit are copied. The record is not
    // analysed again here.
    if (OpA() != 0) {
        m_aSlot[uiTo].op = m_aSlot[uiFrom].op;
        // Encode and IsEmpty can read m_ucSecondOp instead of the slot's operation, so the two are
        // kept equal in dual words.
        if (IsDual() && uiTo == 1) m_ucSecondOp = m_aSlot[1].op;
    }
    m_aSlot[uiTo].flags = m_aSlot[uiFrom].flags;
    m_aSlot[uiTo].modeBit = m_aSlot[uiFrom].modeBit;
}

// A producer whose mode bits are held elsewhere than as plain mode bits (a
// fixed operand, SrcC included, a wide operation or a special write) takes
// no plain mode bits from a move.
bool InstrRecord::CanFold(const InstrRecord& producer, const InstrRecord& move) {
    if (producer.IsFixed() || producer.WritesSpecial() || producer.IsWide() || producer.Holder() != ModeHolder::Plain)
        return move.ModePlain() == 0;
    const MUINT32 p = producer.ModePlain(), m = move.ModePlain();
    // Two plain modes combine only when one is 0 or both are 4: 4 with 0 passes, 1 with 1 does
    // not.
    return p == 0 || m == 0 || (p == 4 && m == 4);
}

MBOOL InstrRecord::PackMove(MUINT32 uiSlot, const InstrRecord& move, MUINT32 uiReg, MUINT32 uiHalf) {
    if (uiSlot > 1) return MFALSE;
    if (IsFixed() || WritesSpecial() || IsWide() || Holder() != ModeHolder::Plain) {
        if (move.ModePlain() != 0) return MFALSE;
    } else if (ModePlain() != move.ModePlain()) {
        return MFALSE;
    }
    // The move reads its register through SrcA, which must therefore be unused or already hold
    // that register.
    const bool srcAFree = m_ucSrcA == kHwNoReg || m_ucSrcA == uiReg;
    // A fixed register in SrcA would hold the mode bits.
    if (uiReg >= 117 && uiReg <= 120 && Holder() != ModeHolder::Special) return MFALSE;
    bool keepOps = false;
    switch (m_ucClass) {
    case 8:
        if (OpA() == 0 || !srcAFree) return MFALSE;
        break;
    case 9:
        // In the constant form the third operand is read through SrcC, so here that field has to
        // be free or to match.
        if (OpA() == 0 || (m_ucSrcC != kHwNoReg && m_ucSrcC != uiReg)) return MFALSE;
        m_ucSrcC = static_cast<MUINT8>(uiReg);
        break;
    case 10: {
        const bool firstMoves = OpA() == 20 && SelectField(0) == 6;
        // The constant field must be empty, because a dual word needs bits 46 to 52 for its second
        // operation and slot select. Slot select 0 keeps the record in predicate block 0, where
        // class 10 already is.
        if (!firstMoves && m_ucConstC == kHwNoReg && srcAFree) {
            // Becomes a dual word running the same operation in the other slot.
            m_ucClass = 8;
            m_ucSlotSelect = 0;
            m_aSlot[1].op = OpA();
            m_ucSecondOp = OpA();
            m_ucConstD = kHwNoReg;
            if (IsSelectOp(OpA())) SetSelectField(1, SelectField(0));
        } else if (firstMoves && srcAFree) {
            keepOps = true;
        } else {
            return MFALSE;
        }
        break;
    }
    default: return MFALSE;
    }
    if (!keepOps) {
        m_aSlot[uiSlot].op = 20;
        if (uiSlot == 1) m_ucSecondOp = 20;
        SetSelectField(uiSlot, 6);
    }
    // Pair36 picks the half of the third operand and Pair42 marks it as read; neither belongs to
    // the select field, so setting 6 above leaves them alone.
    SetRawFlag(uiSlot, HwPair::P36, uiHalf);
    SetRawFlag(uiSlot, HwPair::P42, 1);
    // In class 9 this value does not reach the word, since Encode fills those bits from
    // m_ucConstD; the register is carried by SrcC there.
    m_ucSrcA = static_cast<MUINT8>(uiReg);
    Analyze();
    return MTRUE;
}

bool InstrRecord::CanSwap(const InstrRecord& a, const InstrRecord& b) {
    // Six bits are kept to match the predicate masks of the slot table, whose highest bit is 0x20.
    // A special destination of 0x02 blocks a swap with a block 0 word of slot code 5, which reads
    // 0x02.
    const MUINT32 pa = a.m_ucSpecialDest & 0x3F, pb = b.m_ucSpecialDest & 0x3F;
    if (a.IsSpecial() && b.IsSpecial() && (a.m_ucSpecialDest & b.m_ucSpecialDest & 0x7F) != 0) return false;
    if (a.IsSpecial() && b.ReadsPredicate(pa)) return false;
    if (b.IsSpecial() && a.ReadsPredicate(pb)) return false;
    MUINT32 ra, ha, rb, hb;
    // Two writes to one register may change places when their halves differ, for example 1 and 2.
    // Alias codes are already resolved by Written, so a write through 45 collides with one to 17.
    if (a.Written(&ra, &ha) && b.Written(&rb, &hb) && ra == rb && (ha & hb) != 0) return false;
    if (a.m_ucDest != kHwNoReg && b.Reads(a.m_ucDest, a.m_ucWriteSlots)) return false;
    if (b.m_ucDest != kHwNoReg && a.Reads(b.m_ucDest, b.m_ucWriteSlots)) return false;
    return true;
}
