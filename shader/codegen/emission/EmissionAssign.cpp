// Register assignment of placed instructions: the auxiliary instructions
// (input set-ups, moves, held second-level values), source renaming, and
// the full assignment of one emission entry.
#include "shader/codegen/Emission.h"

namespace {

// Turns virtual registers into assigned ones for one emission entry at a time, adding the helper
// records the instruction needs. New records go to the end of P.m_passForm, and an emission entry
// holding the record's index goes to a list that runs backwards, so what is appended later
// executes earlier. AssignEntry drives the work: it puts input set-ups in the second list,
// resolves the operand that shares the destination's register, settles the destination and renames
// the sources last. RegisterState carries across calls which halves of an input are set up and
// which general registers are claimed. A result of 0 means a failed step, and records appended
// before it stay in place.
constexpr OperandWord kFlagSource = 0x0400007B;
constexpr OperandWord kScratchFlag = kP0Half0Both;  // the scratch value of the input-step sequence
constexpr OperandWord kPositionSource = 122;
constexpr OperandWord kInputBase = 121;

// Replaces the half field of base and keeps everything else; only the lane bits of halves count,
// so a whole operand word may be passed for it.
constexpr OperandWord WithHalves(OperandWord base, OperandWord halves) {
    return (base & kNotLanes) | (halves & kBothLanes);
}
constexpr OperandWord Address(MUINT32 a) { return 64 + a; }
// A register word with a nonzero half field.
constexpr bool HasHalves(OperandWord w) { return OperandKindOf(w) != kKindNone && (w & kBothLanes) != 0; }

// Operand k of a record made here, added in order.
MBOOL AddAll(IrInstr& X, std::initializer_list<OperandWord> ops) {
    // Stops at the first operand that does not fit, leaving X with the earlier ones; callers drop
    // such a record instead of appending it.
    for (OperandWord w : ops)
        if (!X.AddOperand(w)) return MFALSE;
    return MTRUE;
}

// The two records of a held pair for dest: word 8 = 0 reading the flag
// source and the value, then word 8 = 1 reading the flag source alone.
bool MakeHeldPair(IrInstr& withValue, IrInstr& flagOnly, OperandWord dest, OperandWord value) {
    // Both callers append withValue before flagOnly, so in the backward list flagOnly executes
    // first.
    withValue.m_uiKind = kIrHeldPair;
    withValue.m_uiPairing = 0;
    withValue.m_uiDest = dest;
    flagOnly.m_uiKind = kIrHeldPair;
    flagOnly.m_uiPairing = 1;
    flagOnly.m_uiDest = dest;
    return AddAll(withValue, {kFlagSource, value}) && AddAll(flagOnly, {kFlagSource});
}

// Rewrites every operand naming the register (kind and index) to the new
// register, halves kept (a sampler kind makes the record a sample).
void RewriteOperands(IrInstr& I, OperandWord reg, OperandWord n) {
    // Only operands are rewritten; the destination stays, and callers that move a destination do
    // so themselves.
    for (MUINT32 k = 0; k < I.OperandCount(); ++k) {
        OperandEntry& e = I.m_operands.Entry(k);
        if (!SameRegister(e.m_uiWord, reg)) continue;
        e.m_uiWord = (e.m_uiWord & kBothLanes) | (n & kNotLanes);
        if (OperandKindOf(e.m_uiWord) == kKindSampler) I.m_uiKind = kIrSample;
    }
}

}  // namespace

void RenameSources(IrInstr& I, const RecordList& renames) {
    // Each operand is looked up once by its present word, and one without a record stays as it is.
    // A second pass over the same instruction would look up the already assigned registers, so it
    // must run once per record.
    for (MUINT32 k = 0; k < I.OperandCount(); ++k) {
        OperandEntry& e = I.m_operands.Entry(k);
        const RegisterRecord* r = FindRegisterRecord(renames.begin(), renames.end(), e.m_uiWord);
        if (r == renames.end()) continue;
        e.m_uiWord = (e.m_uiWord & kBothLanes) | (r->m_uiRegister & kNotLanes);
        if (OperandKindOf(e.m_uiWord) == kKindSampler) I.m_uiKind = kIrSample;
    }
}

// Adds a record and its entry together or not at all. The entry takes the record count before the
// push as its index, which is the position X then gets. The push may invalidate references into
// m_passForm, so callers should index again afterwards.
MUINT32 EmissionState::Append(PassContext& P, EmissionList& list, MUINT16 usTag, IrInstr& X) {
    if (P.m_passForm.Size() >= IrInstrVector::kMaxRecords) return 0;
    EmissionEntry e;
    e.m_uiSpare = 0;
    e.Init(static_cast<MUINT16>(P.m_passForm.Size()), usTag);
    if (!list.PushBack(e)) return 0;
    if (!P.m_passForm.PushBack(X)) {
        list.PopBack();  // no entry for a record that is not there
        return 0;
    }
    return 1;
}

MUINT32 EmissionState::AppendSetUp(PassContext& P, EmissionList& list, MUINT16 usTag, MUINT32 uiKind, OperandWord base,
                                   OperandWord halves, std::initializer_list<OperandWord> ops) {
    // The record is built completely before Append, so a failed operand leaves neither a record
    // nor an entry.
    IrInstrTemp X;
    X->m_uiKind = uiKind;
    X->m_uiDest = WithHalves(base, halves);
    return AddAll(X.Get(), ops) ? Append(P, list, usTag, X.Get()) : 0;
}

MUINT32 EmissionState::EmitKind33(PassContext& P, EmissionList& list, MUINT16 usTag, OperandWord base,
                                  OperandWord halves, OperandWord source) {
    return AppendSetUp(P, list, usTag, kIrPositionInputMode, base, halves, {source});
}

MUINT32 EmissionState::EmitKind18(PassContext& P, EmissionList& list, MUINT16 usTag, OperandWord base,
                                  OperandWord halves, OperandWord source) {
    return AppendSetUp(P, list, usTag, kIrPositionInput, base, halves, {source});
}

// The flag source comes first, followed by the two values the record chooses between; for a
// two-sided input these are the results of its two parts.
MUINT32 EmissionState::EmitKind19(PassContext& P, EmissionList& list, MUINT16 usTag, OperandWord base,
                                  OperandWord halves, OperandWord a, OperandWord b) {
    return AppendSetUp(P, list, usTag, kIrTwoRegisterInput, base, halves, {kFlagSource, a, b});
}

MUINT32 EmissionState::EmitKind15(PassContext& P, EmissionList& list, MUINT16 usTag, OperandWord base,
                                  OperandWord halves, MUINT32 uiAddress) {
    // The address is read in both lanes whichever halves the destination takes.
    return AppendSetUp(P, list, usTag, kIrInputFromAddress, base, halves, {Address(uiAddress) | kBothLanes});
}

MUINT32 EmissionState::EmitKind3(PassContext& P, EmissionList& list, MUINT16 usTag, OperandWord base,
                                 OperandWord baseReg, MUINT32 uiAddressA, MUINT32 uiAddressB, OperandWord halves,
                                 MUINT32 uiMode) {
    // Callers pass a masked bit such as 0x20, so it is reduced to 0 or 1 before it is compared
    // with a stored flag.
    const MUINT16 mode = uiMode != 0 ? 1 : 0;
    // Looks for a record of the same mode, destination register and three operands among the
    // set-ups added for the current instruction, and widens it instead of adding another. The
    // search starts at m_uiSetUpFrom because earlier records belong to entries already handled, so
    // the list must be the one AssignEntry measured.
    for (MUINT32 k = m_uiSetUpFrom; k < list.Size(); ++k) {
        const EmissionEntry& e = list[k];
        if (e.m_usIndex >= P.m_passForm.Size()) continue;
        IrInstr& J = P.m_passForm[e.m_usIndex];
        if (J.m_uiKind != kIrInputFromTwo || J.m_usMarkerFlag != mode || ((J.m_uiDest ^ base) & kIdentityMask) != 0)
            continue;
        if (!SameRegister(J.Operand(0), Address(uiAddressA)) || !SameRegister(J.Operand(1), baseReg) ||
            !SameRegister(J.Operand(2), Address(uiAddressB)))
            continue;
        // A record made for lane 0 and asked for again with lane 1 ends up writing both. Only the
        // third operand follows the written halves; the first two already read both lanes.
        J.m_uiDest |= halves & kBothLanes;
        if (J.OperandCount() > 2) {
            OperandEntry& third = J.m_operands.Entry(2);
            third.m_uiWord |= halves & kBothLanes;
            J.m_uiKind = OperandKindOf(third.m_uiWord) == kKindSampler ? kIrSample : kIrInputFromTwo;
        }
        return 1;
    }
    IrInstrTemp X;
    X->m_uiKind = kIrInputFromTwo;
    X->m_usMarkerFlag = mode;
    X->m_uiDest = WithHalves(base, halves);
    if (!AddAll(X.Get(),
                {Address(uiAddressA) | kBothLanes, baseReg | kBothLanes, Address(uiAddressB) | (halves & kBothLanes)}))
        return 0;
    return Append(P, list, usTag, X.Get());
}

MUINT32 EmissionState::EmitKind14Sequence(PassContext& P, EmissionList& list, MUINT16 usTag, const RegisterRecord& R,
                                          OperandWord baseReg, MUINT32 uiAddressA, MUINT32 uiAddressB,
                                          OperandWord halves, MUINT32 uiMode) {
    // The first address feeds four of the seven steps, in both lanes, even when the final step
    // writes a single half.
    const OperandWord p = Address(uiAddressA) | kBothLanes;
    const OperandWord R1 = R.m_uiRegister, R2 = R.m_auiWords[0], R3 = R.m_auiWords[1], R4 = R.m_auiWords[2];
    struct Step {
        MUINT32 kind;
        MUINT16 sub;
        OperandWord dest;
        OperandWord ops[3];
        MUINT32 n;
    };
    // The steps are listed in execution order, and that order matters because R3 and R4 are each
    // written twice. Step 2 reads the first R3, step 3 replaces it from R4, step 4 combines R2
    // with the new R3 into the scratch flag, and step 5 overwrites R4 from that flag. The last
    // step reads this final R4 and writes R1 in the requested halves.
    const Step steps[7] = {
        {kIrInputStep, 0, R3, {p}, 1},
        {kIrInputStep, 1, R2, {p}, 1},
        {kIrInputStep, 2, R4, {p, R3}, 2},
        {kIrInputStep, 3, R3, {R4}, 1},
        {kIrInputStep, 4, kScratchFlag, {R2, R3}, 2},
        {kIrInputStep, 5, R4, {p, kScratchFlag}, 2},
        {kIrInputFromTwo,
         static_cast<MUINT16>(uiMode != 0 ? 1 : 0),
         WithHalves(R1, halves),
         {R4, baseReg | kBothLanes, Address(uiAddressB) | (halves & kBothLanes)},
         3},
    };
    // Appended last step first: the list runs backwards.
    for (MINT32 k = 6; k >= 0; --k) {
        IrInstrTemp X;
        X->m_uiKind = steps[k].kind;
        // The same field holds the step number 0 to 5 for the input steps and the mode, 0 or 1,
        // for the closing record.
        X->m_usMarkerFlag = steps[k].sub;
        X->m_uiDest = steps[k].dest;
        for (MUINT32 j = 0; j < steps[k].n; ++j)
            if (!X->AddOperand(steps[k].ops[j])) return 0;
        if (!Append(P, list, usTag, X.Get())) return 0;
    }
    return 1;
}

// Emits an entry whose destination needs no assignment. A closing conditional also gets a
// companion with the same destination and the already renamed operands; it is appended after the
// close and therefore executes before it.
MUINT32 EmissionState::RenameEntry(PassContext& P, EmissionEntry entry, RecordList& renames, EmissionList& list) {
    if (!list.PushBack(entry)) return 0;
    if (entry.m_usIndex >= P.m_passForm.Size()) return 0;
    RenameSources(P.m_passForm[entry.m_usIndex], renames);
    if (P.m_passForm[entry.m_usIndex].m_uiKind != kIrCondClose) return 1;
    IrInstrTemp N;
    {
        // The reference is confined to this block because the Append below grows the vector it
        // points into.
        const IrInstr& I = P.m_passForm[entry.m_usIndex];
        N->m_uiKind = kIrCondCompanion;
        N->m_uiDest = I.m_uiDest;
        const MUINT32 slot = I.m_usTieEntry;
        for (MUINT32 k = 0; k < I.OperandCount(); ++k) {
            if (k == slot) {
                // Added as it stands: a sampler here does not make a sample.
                OperandEntry& open = N->OpenEntry();
                // Writing the open entry directly and then appending a default one commits the
                // word without AddOperand's handling. The tie index is set to the same position,
                // so the companion ties the operand that the close ties.
                open.m_uiWord = I.Operand(k);
                if (!N->m_operands.Append(kDefaultEntry)) return 0;
                N->m_usTieEntry = static_cast<MUINT16>(k);
            } else if (!N->AddOperand(I.Operand(k))) {
                return 0;
            }
        }
    }
    return Append(P, list, entry.m_usTag, N.Get());
}

// Copies predicates still held on behalf of general registers into those registers. For each
// register in use whose slot word is a predicate with a recorded owner, it releases the owner and
// appends a held pair that writes the register from the special one.
MUINT32 RegisterState::FlushHeldSpecials(PassContext& P, EmissionList& list) {
    for (MUINT32 r = kDefineFirst; r < kGeneralRegisters; ++r) {
        if (((m_general.used0 | m_general.used1) & (1u << r)) == 0) continue;
        const OperandWord w = m_general.slot[r];
        OperandWord second;
        if (OperandKindOf(w) == kKindPredicate) {
            MUINT32 s;
            // The empty marker is tested first so that a free owner slot is not compared as if it
            // were a register.
            if (m_auiSecondOwner[0] != kNoRegister && SameRegister(w, m_auiSecondOwner[0]))
                s = 0;
            else if (m_auiSecondOwner[1] != kNoRegister && SameRegister(w, m_auiSecondOwner[1]))
                s = 1;
            else
                continue;
            // Releasing the owner before emitting means a later general register with the same
            // slot word finds no owner and is skipped.
            m_auiSecondOwner[s] = kNoRegister;
            // The upper 16 bits keep kind and halves while the index becomes the owner slot: a
            // predicate owned by slot 1 is read as predicate 1, whatever index it had before.
            second = (w & 0xFFFF0000) | s;
        } else if (OperandKindOf(w) == kKindSecondPredicate) {
            if (m_uiThirdOwner == kNoRegister || !SameRegister(w, m_uiThirdOwner)) continue;
            m_uiThirdOwner = kNoRegister;
            second = w & 0xFFFF0000;
        } else {
            continue;
        }
        // Only the lanes are taken from w, so the kind field is empty and r is the plain register
        // index.
        const OperandWord dest = (w & kBothLanes) | r;
        IrInstrTemp B, A;
        if (!MakeHeldPair(B.Get(), A.Get(), dest, second)) return 0;
        // B first, then A: A runs before B.
        EmissionEntry e;
        e.m_uiSpare = 0;
        for (IrInstr* X : {&B.Get(), &A.Get()}) {
            if (P.m_passForm.Size() >= IrInstrVector::kMaxRecords) return 0;
            e.Init(static_cast<MUINT16>(P.m_passForm.Size()), 0);
            if (!list.PushBack(e)) return 0;
            if (!P.m_passForm.PushBack(*X)) {
                list.PopBack();
                return 0;
            }
        }
    }
    return 1;
}

MUINT32 EmissionState::AssignEntry(PassContext& P, EmissionEntry entry, RecordList& dests, RecordList& renames,
                                   EmissionList& list, EmissionList& second, RegisterState& rs) {
    // The instruction is reached through its index until the last step, since the set-ups and
    // moves in between append to the vector that holds it.
    const MUINT16 i = entry.m_usIndex;
    const MUINT16 tag = entry.m_usTag;
    if (i >= P.m_passForm.Size() || !list.PushBack(entry)) return 0;
    // Entries above this position execute before the instruction and entries below it execute
    // after it; the walks in steps 2 and 3 depend on this.
    const MUINT32 at = list.Size() - 1;  // I's entry

    // 1. Input set-up.
    m_uiSetUpFrom = second.Size();
    if (m_uiNoInputSetup == 0) {
        for (MUINT32 k = 0; k < P.m_passForm[i].OperandCount(); ++k) {
            const OperandWord X = P.m_passForm[i].Operand(k);
            const RegisterRecord* R = FindRegisterRecord(renames.begin(), renames.end(), X);
            if (R == renames.end()) continue;
            if (OperandKindOf(X) == kKindMisc && OperandRegister(X) == 0) {
                RegisterRecord* Q = rs.FindExtraRecord(X);
                if (Q == rs.m_vExtra.end()) continue;
                // Nonzero when a needed lane is not yet set up: with both lanes needed and only
                // lane 0 done, lane 1 remains. Marking both lanes done below makes later reads
                // skip the move.
                if ((((Q->m_auiWords[3] & Q->m_uiRegister) ^ Q->m_uiRegister) & kBothLanes) == 0) continue;
                Q->m_auiWords[3] = kBothLanes;
                // Register 122 holds the pixel centre (x + 0.5, y + 0.5), as
                // a GL fragment's position is: it is moved as it is for every
                // program. Rounding it down (the set-up of kind 18) would give
                // whole window coordinates, which GL never gives a fragment.
                const OperandWord base = R->m_uiRegister;
                if (!EmitKind33(P, second, tag, base, kBothLanes, kPositionSource)) return 0;
                continue;
            }
            if (OperandKindOf(X) != kKindInput) continue;
            MUINT32 D;
            if (!rs.InputDeclaration(X, &D)) return 0;  // an input outside the declaration table
            // For a one-part input with any of bits 6 to 9 set, work remains only if a lane has
            // both its bit in 4-5 and its bit in 6-7. D = 0x40 gives 0 & 1 and is skipped; D =
            // 0x50 gives 1 & 1 and goes on.
            if ((D & 0x4000) == 0 && (D & 0x3C0) != 0 && (((D >> 4) & 3) & ((D >> 6) & 3)) == 0) continue;
            const RegisterRecord* K = rs.FindKind1Record(X);
            RegisterRecord* Q = rs.FindExtraRecord(X);
            if (K == rs.m_vKind1.end() || Q == rs.m_vExtra.end()) continue;
            const OperandWord W1 = K->m_uiRegister, W2 = K->m_auiWords[0], old = Q->m_auiWords[3];
            if ((((old & W1) ^ W1) & kBothLanes) == 0) continue;
            // The record is marked before anything is emitted, so another operand reading the same
            // input does not repeat the set-up; old keeps the earlier state for L and H below.
            Q->m_auiWords[3] = (old & kBothLanes) | (W1 & kBothLanes);
            // With register index 2p + h, the first address is 8p + 2h and the second 8p + h + 4.
            // Index 5 has p = 2 and h = 1, giving 18 and 21, which Address turns into 82 and 85.
            // The next line computes the same layout for the second part.
            const MUINT32 a1 = ((W1 & 0xFFFE) * 2 + (W1 & 1)) * 2, a2 = (W1 & 1) + (W1 & 0xFFFE) * 4 + 4;
            const MUINT32 b1 = ((W2 & 1) + ((W2 & 0xFFFF) >> 1) * 4) * 2, b2 = (W2 & 1) + ((W2 & 0xFFFF) >> 1) * 8 + 4;
            const OperandWord base = (D & 0x2000) != 0 ? rs.m_uiScratchOperand : kInputBase;
            // Bit 0x4000 marks a two-sided input, whose two parts are set up separately and then
            // chosen between.
            const MUINT32 parts = (D & 0x4000) != 0 ? 2 : 1;
            const bool L = (W1 & kLane0) != 0 && (old & kLane0) == 0;
            const bool H = (W1 & kLane1) != 0 && (old & kLane1) == 0;
            // The face's choice of a two-sided pair covers the halves set up
            // here alone: a half another read set up has its own choice,
            // and one not yet set up holds no value to choose.
            const OperandWord fresh = (L ? kLane0 : 0) | (H ? kLane1 : 0);
            const auto halves = [fresh](OperandWord w) { return (w & kNotLanes) | fresh; };
            // The choice is appended before the set-ups of both parts, so it executes after them,
            // when the values it reads exist.
            if (parts == 2 &&
                !EmitKind19(P, second, tag, Q->m_uiRegister, fresh, halves(Q->m_uiRegister), halves(Q->m_auiWords[0])))
                return 0;
            const RegisterRecord Qc = *Q;  // appends may not move it, but the record is read after them
            for (MUINT32 part = 0; part < parts; ++part) {
                const MUINT32 A = part == 0 ? a1 : b1, B = part == 0 ? a2 : b2;
                const OperandWord dbase = part == 0 ? R->m_uiRegister : Qc.m_auiWords[0];
                const auto high = [&]() -> MUINT32 {
                    // With bit 0x80 clear, the lane is computed from addresses and base, by the
                    // long sequence if bit 0x800 is set. With it set, the lane is read directly if
                    // bit 0x20 asks for it, and otherwise success is returned with nothing
                    // emitted. The low lane follows the same pattern with bits 0x40, 0x400 and
                    // 0x10.
                    if ((D & 0x80) == 0)
                        return (D & 0x800) != 0
                                   ? EmitKind14Sequence(P, second, tag, Qc, base, B, A + 1, kLane1, D & 0x20)
                                   : EmitKind3(P, second, tag, dbase, base, B, A, kLane1, D & 0x20);
                    return (D & 0x20) != 0 ? EmitKind15(P, second, tag, dbase, kLane1, B) : 1;
                };
                const auto low = [&]() -> MUINT32 {
                    if ((D & 0x40) != 0) return (D & 0x10) != 0 ? EmitKind15(P, second, tag, dbase, kLane0, B) : 1;
                    return (D & 0x400) == 0 ? EmitKind3(P, second, tag, dbase, base, B, A, kLane0, D & 0x10)
                                            : EmitKind14Sequence(P, second, tag, Qc, base, B, A, kLane0, D & 0x10);
                };
                MUINT32 ok = 1;
                if (L && H) {
                    // Both lanes are direct reads here. One record serves both when both are
                    // wanted; with D = 0xD0 only the low lane emits one, and high returns 1
                    // without adding anything.
                    if ((D & 0x3C0) == 0xC0) {
                        ok = (D & 0x30) == 0x30 ? EmitKind15(P, second, tag, dbase, kBothLanes, B) : (high() && low());
                    } else if ((D & 0xC00) != 0xC00) {
                        // One record covers both lanes unless bits 0x400 and 0x800 are both set,
                        // in which case each lane picks its own form.
                        ok = EmitKind3(P, second, tag, dbase, base, B, A, kBothLanes, D & 0x30);
                    } else {
                        ok = high() && low();
                    }
                } else if (H) {
                    ok = high();
                } else if (L) {
                    ok = low();
                }
                if (!ok) return 0;
            }
        }
    }

    // 2. The slot operand and the destination.
    const MUINT32 slot = P.m_passForm[i].m_usMergeEntry;
    // Cleared when step 3 has given the destination its final register, so that step 4 does not
    // replace it.
    bool stepFour = true;
    if (slot != 0xFFFF) {
        const OperandWord S = P.m_passForm[i].Operand(slot);
        const RegisterRecord* dr = FindRegisterRecord(dests.begin(), dests.end(), P.m_passForm[i].m_uiDest);
        const RegisterRecord* sr = FindRegisterRecord(renames.begin(), renames.end(), S);
        if (dr == dests.end() || sr == renames.end()) return 0;  // a slot operand needs both records
        const OperandWord m1 = dr->m_uiRegister;
        const OperandWord m2 = (S & kBothLanes) | (sr->m_uiRegister & kNotLanes);
        // The override changes only the written halves; the destination's register is still the
        // unassigned one used for the lookups below.
        if (HasHalves(P.m_passForm[i].m_uiLaneOverride))
            P.m_passForm[i].m_uiDest = WithHalves(P.m_passForm[i].m_uiDest, P.m_passForm[i].m_uiLaneOverride);
        const MUINT32 destKind = OperandKindOf(P.m_passForm[i].m_uiDest);
        // The slot operand must already be in the destination's register when the instruction
        // executes. If the two were assigned differently, a move appended here runs first: with
        // the destination in 4 and the operand in lane 0 of 2, it writes lane 0 of 4 from 2.
        if (!SameRegister(m1, m2) && P.m_passForm[i].m_uiMergeWord == 0) {
            const OperandWord d = (m2 & kBothLanes) | (m1 & kNotLanes);
            if (destKind != kKindPredicate && destKind != kKindSecondPredicate) {
                // A register a loop carries in one lane: the back edge
                // copies both, so the lane it does not write comes along.
                const OperandWord lanes = PartlyCarried(OperandRegister(P.m_passForm[i].m_uiDest)) ? kBothLanes : 0;
                IrInstrTemp X;
                X->m_uiKind = kIrSlotMove;
                X->m_uiDest = d | lanes;
                if (!X->AddOperand(m2 | lanes) || !Append(P, list, tag, X.Get())) return 0;
            } else {
                // A predicate is moved by two records, with pairing 0 and 1, that share
                // destination and operands.
                for (MUINT32 w8 = 0; w8 < 2; ++w8) {
                    IrInstrTemp X;
                    X->m_uiKind = kIrSlotMove;
                    X->m_uiPairing = w8;
                    X->m_uiDest = d;
                    if (!AddAll(X.Get(), {kFlagSource, kFlagSource, m2}) || !Append(P, list, tag, X.Get())) return 0;
                }
            }
        } else {
            const OperandWord V = P.m_passForm[i].m_uiSharedSource;
            const OperandWord N = m2 & kNotLanes;
            // Without a move, instructions that execute later and read the shared source are
            // pointed at the slot operand's register instead. The walk goes towards execution's
            // end and stops at the first record that writes the shared source, since reads beyond
            // it mean another value. The signed counter makes the loop empty when the entry is the
            // first in the list.
            for (MINT32 k = static_cast<MINT32>(at) - 1; k >= 0; --k) {
                IrInstr& J = P.m_passForm[list[static_cast<MUINT32>(k)].m_usIndex];
                if (SameRegister(J.m_uiDest, V)) break;
                RewriteOperands(J, V, N);
            }
        }
    }

    // 3. A destination that takes over a written general register.
    {
        IrInstr& I = P.m_passForm[i];
        const OperandWord w11 = I.m_uiAssignedDest;
        const MUINT32 g = OperandRegister(w11);
        // Applies when the value has several readers and its assigned general register is recorded
        // as written for this destination.
        if (I.m_uiMultipleReaders != 0 && HasHalves(w11) && rs.IsWritten(g, I.m_uiDest)) {
            stepFour = false;
            // The backward walk has reached the value's definition, so the claim on the register
            // ends and it can serve values defined earlier.
            rs.UnpinGeneral(g);
            rs.ClearWritten(g);
            const MUINT32 destKind = OperandKindOf(I.m_uiDest);
            const RegisterRecord* F = FindRegisterRecord(dests.begin(), dests.end(), I.m_uiDest);
            if (destKind == kKindPredicate || destKind == kKindSecondPredicate) {
                if (F == dests.end()) return 0;
                const OperandWord h = I.m_uiDest & kBothLanes;
                const OperandWord Fw = F->m_uiRegister;
                // The entry is taken out and pushed again after the held pair, so the instruction
                // writes its predicate first and the pair then copies it to the general register.
                // From here on, the saved position no longer refers to this entry.
                list.EraseAt(at);
                // Done before the appends below, after which the reference may no longer be valid.
                I.m_uiDest = (Fw & kNotLanes) | h;
                const OperandWord d = (Fw & kBothLanes) | (w11 & 0x03FFFFFF);
                IrInstrTemp T1, T2;
                if (!MakeHeldPair(T1.Get(), T2.Get(), d, (Fw & kNotLanes) | h)) return 0;
                if (!Append(P, list, tag, T1.Get()) || !Append(P, list, tag, T2.Get()) || !list.PushBack(entry))
                    return 0;
            } else {
                const OperandWord N = w11 & kNotLanes;
                // O is the name under which already processed records know this value: the
                // register from the destination's record, or the original one if there is none.
                OperandWord O = I.m_uiDest;
                if (F != dests.end()) O = (F->m_uiRegister & kNotLanes) | (O & kBothLanes);
                I.m_uiDest = N | (I.m_uiDest & kBothLanes);
                // Records that execute just before the instruction and write O, such as the slot
                // move from step 2, must fill the new register instead.
                for (MUINT32 k = list.Size(); k-- > at + 1;) {
                    IrInstr& J = P.m_passForm[list[k].m_usIndex];
                    if (SameRegister(J.m_uiDest, O)) J.m_uiDest = (J.m_uiDest & kBothLanes) | N;
                }
                for (MINT32 k = static_cast<MINT32>(at) - 1; k >= 0; --k) {
                    IrInstr& J = P.m_passForm[list[static_cast<MUINT32>(k)].m_usIndex];
                    if (SameRegister(J.m_uiDest, O)) {
                        // A later record that writes O while reading it through its slot operand
                        // continues the same value, so its destination moves along and the walk
                        // goes on. A write without such a read starts a new value and ends the
                        // walk.
                        const bool slotReads =
                            J.m_usMergeEntry != 0xFFFF && SameRegister(J.Operand(J.m_usMergeEntry), O);
                        if (!slotReads) break;
                        J.m_uiDest = (J.m_uiDest & kBothLanes) | N;
                    }
                    RewriteOperands(J, O, N);
                }
            }
        }
    }

    // 4. Otherwise the destination takes its record's register.
    IrInstr& I = P.m_passForm[i];
    if (stepFour && HasHalves(I.m_uiDest)) {
        const RegisterRecord* F = FindRegisterRecord(dests.begin(), dests.end(), I.m_uiDest);
        // Only the register is replaced; the halves stay those the instruction writes, including
        // any lane override.
        if (F != dests.end()) I.m_uiDest = (F->m_uiRegister & kNotLanes) | (I.m_uiDest & kBothLanes);
    }
    // Sources are renamed last because steps 1 and 2 look up records by the operands' original
    // words.
    RenameSources(I, renames);
    return 1;
}
