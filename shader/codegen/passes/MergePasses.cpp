// Merge operands that preserve dead lanes are dropped or moved onto a later
// partial write; lane combines of which one lane is unread become copies;
// then every definition before the first output write is renumbered densely,
// with copies folded away.
#include <algorithm>

#include "shader/codegen/CodeGenContext.h"
#include "shader/codegen/Passes.h"

using namespace pfw;

namespace {

bool OneLane(OperandWord w) { return OperandLaneBits(w) == kLane0 || OperandLaneBits(w) == kLane1; }
bool Names(OperandWord op, OperandWord r) {
    return SameRegister(op, r) && (OperandLaneBits(op) & OperandLaneBits(r)) != 0;
}
bool HasLanes(OperandWord w) { return OperandKindOf(w) < kKindNone && OperandLaneBits(w) != 0; }

// The last operand of I that names r's register and overlaps r.
OperandWord LastNaming(const IrInstr& I, OperandWord r) {
    OperandWord found = kEmptyOperand;
    const MUINT32 n = I.OperandCount();
    for (MUINT32 k = 0; k < n; ++k)
        if (Names(I.m_operands.Entry(k).m_uiWord, r)) found = I.m_operands.Entry(k).m_uiWord;
    return found;
}

// Whether the lanes the merge operand m of instruction i preserves are
// still written by a lane combine earlier (that is: live at i).
bool PreservedLanesLive(const PassContext& P, MINT32 i, OperandWord m) {
    OperandWord live = OperandLaneBits(m);
    if (live == 0) return false;
    OperandWord prev = live;
    for (MINT32 j = i;;) {
        j = IrSearchBackward(P, j - 1, m, 0x205);
        if (j < 0) break;
        const IrInstr& J = P.m_passForm[static_cast<MUINT32>(j)];
        const OperandWord L = OperandLaneBits(J.m_uiDest);
        if (J.m_uiKind == kIrSecondaryOnly) live &= ~L;
        const OperandWord rest = prev & ~L;
        if (rest == 0 || live != rest) break;
        prev = live;
    }
    return live != 0;
}

void MoveMergeTo(IrInstr& T, OperandWord m) {
    T.SetMergeOperand((m & kNotLanes) | OperandLaneBits(T.GetMergeOperand()), 0);
}

// The pass over the merging instructions, last first. Its question whether
// a register is read anywhere after a place is answered from an index of
// the operands, one entry per operand (register kind and number, record,
// entry) as they were when the pass began and one more for each operand of
// a record whose merge operand the pass changed since; an entry counts only
// while the operand it names still reads that register.
class MergeForwarder {
public:
    explicit MergeForwarder(PassContext& P) : m_P(P) {}

    void Run() {
        MINT32 depth = 0;
        for (MUINT32 i = m_P.m_passForm.Size(); i-- > 0;) {
            IrInstr& I = m_P.m_passForm[i];
            if (OperandKindOf(I.m_uiDest) == kKindOutput) continue;
            if (I.m_uiKind == kIrLoopOpen) ++depth;
            else if (I.m_uiKind == kIrLoopClose) --depth;
            if (I.m_uiMergeFlag == 0 || (I.m_uiKind != kIrPlain && I.m_uiKind != kIrCopyOutside)) continue;
            const OperandWord m = I.GetMergeOperand();
            OperandWord d = I.m_uiDest;
            if (I.m_uiConditional != 0 || (OperandLaneBits(d) == kBothLanes && OneLane(m)) ||
                OperandLaneBits(m) != OperandLaneBits(d))
                continue;
            if (I.m_uiLaneOverrideFlag == 1) d = (d & kNotLanes) | I.m_uiLaneOverride;
            if (depth == 0 && !PreservedLanesLive(m_P, static_cast<MINT32>(i), m)) {
                DropMergeOf(i);
                continue;
            }
            ForwardOne(i, d, m);
        }
    }

private:
    PassContext& m_P;
    CgVector<MUINT64> m_reads;   // (kind and register) << 32 | record << 16 | entry, sorted
    CgVector<MUINT64> m_added;   // the same for the operands of changed records, sorted
    MUINT32 m_uiKinds = 0;       // the kinds filed
    // Made at the first question; without storage for it the reads are
    // scanned.
    enum class IndexState { kNone, kMade, kFailed } m_eIndex = IndexState::kNone;
    // Per record, the first record from it on that opens or closes a block
    // or writes the second predicate register (the pass changes no kind of
    // these and no destination).
    CgVector<MUINT32> m_nextFlow;
    IndexState m_eFlow = IndexState::kNone;

    static MUINT64 Key(OperandWord w) { return static_cast<MUINT64>((w >> 28) << 16 | (w & 0xFFFF)) << 32; }
    static MUINT64 Entry(OperandWord w, MUINT32 x, MUINT32 k) { return Key(w) | static_cast<MUINT64>(x) << 16 | k; }

    // Only operands of the kinds of destinations are filed: the registers
    // asked about are destinations, or a destination with other lanes (the
    // pass changes no destination).
    bool Index() {
        const IrInstrVector& form = m_P.m_passForm;
        const MUINT32 n = form.Size();
        MUINT32 operands = 0;
        for (MUINT32 x = 0; x < n; ++x) {
            const MUINT32 c = form[x].OperandCount();
            if (c > 0xFFFF) return false;
            operands += c;
        }
        if (n > 0xFFFF || !m_reads.Reserve(operands)) return false;
        m_uiKinds = DestinationKinds(form);
        for (MUINT32 x = 0; x < n; ++x) {
            const IrInstr& X = form[x];
            for (MUINT32 k = 0; k < X.OperandCount(); ++k) {
                const OperandWord w = X.m_operands.Entry(k).m_uiWord;
                if (HasKind(m_uiKinds, w)) m_reads.PushBack(Entry(w, x, k));
            }
        }
        SortKeys(m_reads);
        return true;
    }
    // What the pass changes of a record: its merge entry's word, entries
    // appended, and words made the null word (which names nothing). So only
    // an appended entry, or a merge entry now naming another register, can
    // name a register under which the index does not file it yet; those are
    // indexed (an index made later sees the record as it is).
    struct RecordBefore {
        MUINT32 m_uiCount;
        MUINT32 m_uiMergeEntry;
        OperandWord m_uiMergeWord;
    };
    RecordBefore Before(MUINT32 x) const {
        const IrInstr& X = static_cast<const IrInstrVector&>(m_P.m_passForm)[x];
        return {X.OperandCount(), X.m_usMergeEntry, X.GetMergeOperand()};
    }
    void Changed(MUINT32 x, const RecordBefore& was) {
        const IrInstr& X = static_cast<const IrInstrVector&>(m_P.m_passForm)[x];
        for (MUINT32 k = 0; k < X.OperandCount() && m_eIndex == IndexState::kMade; ++k) {
            const OperandWord w = X.m_operands.Entry(k).m_uiWord;
            if (k < was.m_uiCount && (k != was.m_uiMergeEntry || SameRegister(w, was.m_uiMergeWord))) continue;
            if (OperandLaneBits(w) == 0 || !HasKind(m_uiKinds, w)) continue;
            const MUINT64 e = Entry(w, x, k);
            if (k > 0xFFFF || !m_added.InsertAt(static_cast<MUINT32>(std::lower_bound(m_added.begin(), m_added.end(), e) - m_added.begin()), e))
                m_eIndex = IndexState::kFailed;
        }
    }
    void DropMergeOf(MUINT32 x) {
        const RecordBefore was = Before(x);
        m_P.m_passForm[x].DropMerge();
        Changed(x, was);
    }
    void SetMergeOf(MUINT32 x, OperandWord w) {
        const RecordBefore was = Before(x);
        m_P.m_passForm[x].SetMergeOperand(w, 0);
        Changed(x, was);
    }
    void MoveMergeOf(MUINT32 x, OperandWord m) {
        const RecordBefore was = Before(x);
        MoveMergeTo(m_P.m_passForm[x], m);
        Changed(x, was);
    }

    // Whether the operand an index entry names still reads r's register and
    // shares a lane with r.
    bool StillNames(MUINT64 e, OperandWord r) const {
        const IrInstr& X = m_P.m_passForm[static_cast<MUINT32>(e >> 16 & 0xFFFF)];
        const MUINT32 k = static_cast<MUINT32>(e & 0xFFFF);
        return k < X.OperandCount() && Names(X.m_operands.Entry(k).m_uiWord, r);
    }
    // The first entry of m_reads not below lo. The forward scan asks about
    // one register (or two) from later and later records: the answer of
    // the last question of the same register from an earlier record bounds
    // the new one from below, and is found from there by doubling steps.
    struct Cursor {
        MUINT64 m_uiLo;
        const MUINT64* m_pAt;
    };
    Cursor m_aCursors[2] = {{~MUINT64{0}, nullptr}, {~MUINT64{0}, nullptr}};
    MUINT32 m_uiOlderCursor = 0;
    const MUINT64* ReadsFrom(MUINT64 lo) {
        Cursor* c = nullptr;
        for (Cursor& k : m_aCursors)
            if (k.m_pAt != nullptr && (k.m_uiLo >> 32) == (lo >> 32) && k.m_uiLo <= lo) c = &k;
        const MUINT64* at;
        if (c == nullptr) {
            at = std::lower_bound(m_reads.begin(), m_reads.end(), lo);
            c = &m_aCursors[m_uiOlderCursor];
            m_uiOlderCursor ^= 1;
        } else {
            // Every entry before c->m_pAt is below c->m_uiLo, so below lo.
            const MUINT64* from = c->m_pAt;
            const MUINT64* const end = m_reads.end();
            at = from;
            if (at != end && *at < lo) {
                // *from < lo throughout.
                for (MUINT32 step = 1;; step *= 2) {
                    const MUINT64* to = static_cast<MUINT32>(end - from) > step ? from + step : end;
                    if (to == end || *to >= lo) {
                        at = std::lower_bound(from + 1, to, lo);
                        break;
                    }
                    from = to;
                }
            }
        }
        c->m_uiLo = lo;
        c->m_pAt = at;
        return at;
    }
    bool ReadFrom(MUINT32 from, OperandWord r) {
        if (OperandLaneBits(r) == 0) return false;
        const MUINT64 lo = Key(r) | static_cast<MUINT64>(from) << 16;
        for (const MUINT64* at = ReadsFrom(lo); at != m_reads.end() && (*at >> 32) == (lo >> 32); ++at)
            if (StillNames(*at, r)) return true;
        for (const MUINT64* at = std::lower_bound(m_added.begin(), m_added.end(), lo);
             at != m_added.end() && (*at >> 32) == (lo >> 32); ++at)
            if (StillNames(*at, r)) return true;
        return false;
    }
    bool AnyReadFrom(MUINT32 from, OperandWord d, OperandWord alt) {
        if (m_eIndex == IndexState::kNone) m_eIndex = Index() ? IndexState::kMade : IndexState::kFailed;
        if (m_eIndex == IndexState::kMade) return ReadFrom(from, d) || ReadFrom(from, alt);
        for (MUINT32 j = from; j < m_P.m_passForm.Size(); ++j) {
            const IrInstr& J = m_P.m_passForm[j];
            const MUINT32 n = J.OperandCount();
            for (MUINT32 k = 0; k < n; ++k) {
                const OperandWord w = J.m_operands.Entry(k).m_uiWord;
                if (Names(w, d) || Names(w, alt)) return true;
            }
        }
        return false;
    }

    // The first record from j on that the forward scan of d and alt would
    // do anything at: one that opens or closes a block, writes the second
    // predicate register, or has an operand naming d or alt (the size when
    // there is none). Every record before it the scan would pass over as
    // it is; without storage for the lookups each record is looked at.
    MUINT32 NextToLookAt(MUINT32 j, OperandWord d, OperandWord alt) {
        if (m_eFlow == IndexState::kNone) m_eFlow = IndexFlow() ? IndexState::kMade : IndexState::kFailed;
        if (m_eIndex == IndexState::kNone) m_eIndex = Index() ? IndexState::kMade : IndexState::kFailed;
        if (m_eFlow != IndexState::kMade || m_eIndex != IndexState::kMade) return j;
        MUINT32 next = m_nextFlow[j];
        next = NextNaming(j, d, next);
        return NextNaming(j, alt, next);
    }
    bool IndexFlow() {
        const MUINT32 n = m_P.m_passForm.Size();
        if (!m_nextFlow.Assign(n + 1, n)) return false;
        for (MUINT32 x = n; x-- > 0;) {
            const IrInstr& X = m_P.m_passForm[x];
            const bool flow =
                IsOpener(X.m_uiKind) || IsCloser(X.m_uiKind) || OperandKindOf(X.m_uiDest) == kKindSecondPredicate;
            m_nextFlow[x] = flow ? x : m_nextFlow[x + 1];
        }
        return true;
    }
    // The first record from j on, before `before`, with an operand naming r,
    // or `before`.
    MUINT32 NextNaming(MUINT32 j, OperandWord r, MUINT32 before) {
        if (OperandLaneBits(r) == 0) return before;
        const MUINT64 lo = Key(r) | static_cast<MUINT64>(j) << 16;
        for (const MUINT64* at = ReadsFrom(lo);
             at != m_reads.end() && (*at >> 32) == (lo >> 32) && (*at >> 16 & 0xFFFF) < before; ++at)
            if (StillNames(*at, r)) {
                before = static_cast<MUINT32>(*at >> 16 & 0xFFFF);
                break;
            }
        for (const MUINT64* at = std::lower_bound(m_added.begin(), m_added.end(), lo);
             at != m_added.end() && (*at >> 32) == (lo >> 32) && (*at >> 16 & 0xFFFF) < before; ++at)
            if (StillNames(*at, r)) {
                before = static_cast<MUINT32>(*at >> 16 & 0xFFFF);
                break;
            }
        return before;
    }

    // The forward scan of one merging instruction: drops its merge operand
    // or hands it to a later partial write of the same register.
    void ForwardOne(MUINT32 i, OperandWord d, OperandWord m) {
        const MUINT32 n = m_P.m_passForm.Size();
        if (i + 1 == n) {
            DropMergeOf(i);
            return;
        }
        OperandWord alt = kEmptyOperand;
        MINT32 target = -1;
        bool saw13 = false;
        MINT32 nest = 1;
        for (MUINT32 j = NextToLookAt(i + 1, d, alt); j < n;) {
            const IrInstr& J = m_P.m_passForm[j];
            const OperandWord u = LastNaming(J, d), v = LastNaming(J, alt);
            if (J.m_uiKind == kIrLoopClose && (u != kEmptyOperand || v != kEmptyOperand)) return;
            const OperandWord mJ = J.GetMergeOperand(), dJ = J.m_uiDest;
            if (OperandKindOf(dJ) == kKindSecondPredicate) saw13 = true;
            if (J.m_uiKind == kIrLaneCombine) {
                if (HasLanes(u)) {
                    if (OperandLaneBits(d) == kBothLanes) alt = (kBothLanes & ~OperandLaneBits(u)) | (d & kNotLanes);
                    d = (dJ & kNotLanes) | OperandLaneBits(u);
                }
                if (HasLanes(v)) alt = OperandLaneBits(u) | (dJ & kNotLanes);
            } else if (!Names(mJ, d) && !Names(mJ, alt)) {
                if (IsOpener(J.m_uiKind)) ++nest;
                if (IsCloser(J.m_uiKind)) --nest;
            } else {
                if (saw13 || J.m_uiMergeFlag == 0 || (J.m_uiKind != kIrPlain && J.m_uiKind != kIrCopyOutside) ||
                    J.m_uiConditional != 0 || J.m_uiLaneOverrideFlag == 1 ||
                    (OperandLaneBits(dJ) == kBothLanes && OneLane(mJ)) || OperandLaneBits(dJ) != OperandLaneBits(mJ))
                    return;
                const OperandWord x = d ^ mJ;
                if (OperandLaneBits(x) == 0 && !HasLanes(alt)) {
                    if (target >= 0) MoveMergeOf(static_cast<MUINT32>(target), m);
                    SetMergeOf(j, OperandLaneBits(mJ) | (m & kNotLanes));
                    DropMergeOf(i);
                    return;
                }
                if (OperandLaneBits(d) != kBothLanes && OperandLaneBits(mJ) == kBothLanes) return;
                if (!HasLanes(alt)) {
                    d &= ~OperandLaneBits(dJ);
                } else if ((x & kIdentityMask) != 0 || OperandLaneBits(x) != 0) {
                    alt = kEmptyOperand;
                } else {
                    d = alt;
                    alt = kEmptyOperand;
                }
                target = static_cast<MINT32>(j);
            }
            ++j;
            if (j == n) break;
            if (nest == 0) {
                if (AnyReadFrom(j, d, alt)) return;
                break;
            }
            j = NextToLookAt(j, d, alt);
        }
        if (target >= 0) MoveMergeOf(static_cast<MUINT32>(target), m);
        DropMergeOf(i);
    }
};

}  // namespace

MUINT32 ForwardMergeOperands(PassContext& P) {
    MergeForwarder f(P);
    f.Run();
    return 1;
}

MUINT32 NarrowUnreadLanes(PassContext& P) {
    const MUINT32 n = P.m_passForm.Size();
    for (MUINT32 i = 0; i < n; ++i) {
        IrInstr& I = P.m_passForm[i];
        if (OperandKindOf(I.m_uiDest) == kKindOutput) break;
        if (I.m_uiKind != kIrLaneCombine) continue;
        OperandWord r = I.m_uiDest;
        for (MUINT32 j = i; j < n && OperandLaneBits(r) != 0; ++j) {
            const IrInstr& J = P.m_passForm[j];
            const MUINT32 c = J.OperandCount();
            for (MUINT32 k = 0; k < c; ++k)
                if (SameRegister(J.m_operands.Entry(k).m_uiWord, r))
                    r &= ~OperandLaneBits(J.m_operands.Entry(k).m_uiWord);
        }
        if (OperandLaneBits(r) == 0 || OperandLaneBits(r) == kBothLanes) continue;
        const OperandWord nd = r ^ kBothLanes;
        OperandWord s = I.Operand(0);
        if (OperandLaneBits(s) != OperandLaneBits(nd)) s = I.Operand(1);
        const MUINT32 c = I.OperandCount();
        if (c >= 1) I.m_operands.Entry(0).m_uiWord = s;
        if (c >= 2) I.m_operands.Entry(1).m_uiWord = kNullOperand;
        if (c >= 3) I.m_operands.Entry(2).m_uiWord = kNullOperand;
        I.m_uiDest = nd;
        I.m_uiKind = kIrCopy;
    }
    return 1;
}

// ---- register renumbering

namespace {

struct RenumberRecord {
    OperandWord m_uiOld;
    OperandWord m_uiNew;
    MUINT16 m_usDefinition;
};

class RegisterRenumberer {
public:
    explicit RegisterRenumberer(PassContext& P) : m_P(P) { m_table.Reserve(1024); }

    // Folded copies leave the vector when the pass ends, all in one pass
    // over it: until then each stays in its place emptied (kind 0xFFFF, no
    // operands, no destination), which no search of this pass matches, so
    // that every index the pass compares or keeps is the same as if it had
    // left at once, only counted without the gaps.
    MUINT32 Run() {
        const MUINT32 r = Renumber();
        m_P.m_passForm.EraseAscending(m_folded.begin(), m_folded.Size());
        return r;
    }

private:
    MUINT32 Renumber() {
        MUINT32 i = 0;
        while (i < m_P.m_passForm.Size() && OperandKindOf(m_P.m_passForm[i].m_uiDest) != kKindOutput) {
            if (Definition(i) < 0) return 0;
            // Only record i's destination changed (a fold changes another
            // record's lanes, never its register): the nearest definition
            // of a register before the next record is the newest noted.
            if (!m_defs.Set(static_cast<const IrInstrVector&>(m_P.m_passForm)[i].m_uiDest, i)) return 0;
            ++i;
        }
        const MUINT32 f = i;
        for (MUINT32 x = f; x < m_P.m_passForm.Size(); ++x)
            if (!Sources(m_P.m_passForm[x])) return 0;
        for (i = f; i < m_P.m_passForm.Size(); ++i)
            if (OutputCopy(i) < 0) return 0;
        m_P.m_usNewRegisters = static_cast<MUINT16>(m_uiCounter);
        return 1;
    }

    // The readers of a register after the definition being renumbered are
    // records the first phase has not reached, which still read the words
    // they came with (the phase changes only the records it has passed,
    // and no record moves): their uses are looked up in an index of the
    // operands as they were when the pass began, one entry per record,
    // register kind and number, sorted by register and then by record.
    static MUINT64 UseKey(OperandWord w) { return static_cast<MUINT64>((w >> 28) << 16 | (w & 0xFFFF)) << 32; }
    // The registers asked about are destinations of records as they were
    // (the index comes before the first fold, and renumbering keeps a
    // register's kind): operands of other kinds are not filed.
    bool IndexUses() {
        const IrInstrVector& form = m_P.m_passForm;
        MUINT32 n = 0;
        for (MUINT32 x = 0; x < form.Size(); ++x) n += form[x].OperandCount();
        if (!m_uses.Reserve(n)) return false;
        const MUINT32 kinds = DestinationKinds(form);
        for (MUINT32 x = 0; x < form.Size(); ++x) {
            const IrInstr& X = form[x];
            for (MUINT32 k = 0; k < X.OperandCount(); ++k) {
                const OperandWord w = X.m_operands.Entry(k).m_uiWord;
                if (HasKind(kinds, w)) m_uses.PushBack(UseKey(w) | x);
            }
        }
        SortKeys(m_uses);
        MUINT32 kept = 0;
        for (MUINT32 k = 0; k < m_uses.Size(); ++k)
            if (kept == 0 || m_uses[kept - 1] != m_uses[k]) m_uses[kept++] = m_uses[k];
        while (m_uses.Size() > kept) m_uses.PopBack();
        return true;
    }
    // The first record after j reading w's kind and register (the match
    // 0x105 of a forward search), or -1; j is not below the first phase's
    // current record. The index is made at the first question (the records
    // after the current one are as they were then).
    MINT32 NextUse(MUINT32 j, OperandWord w) {
        if (!m_bUsesMade) {
            if (!IndexUses()) return -2;
            m_bUsesMade = true;
        }
        const MUINT64 key = UseKey(w) | (static_cast<MUINT64>(j) + 1);
        const MUINT64* at = std::lower_bound(m_uses.begin(), m_uses.end(), key);
        return at != m_uses.end() && (*at >> 32) == (key >> 32) ? static_cast<MINT32>(*at & 0xFFFFFFFF) : -1;
    }

    // The output copies' backward searches for a definition (0x235) or a
    // reader (0x135) of a temporary: the nearest record before i that
    // matches. From the third question on they are answered from an index
    // of the destinations and operands as they are then, by register and
    // record: while the copies are folded a record only loses matches
    // (emptied, or its destination made an output), so the nearest indexed
    // record before i that still matches is the search's answer.
    MINT32 LastBefore(MUINT32 i, OperandWord s, MUINT32 uiFlags) {
        if (m_eOutputIndex == OutputIndex::kNone && ++m_uiBackwardSearches > 2)
            m_eOutputIndex = IndexOutputSearches() ? OutputIndex::kMade : OutputIndex::kFailed;
        if (m_eOutputIndex != OutputIndex::kMade || OperandKindOf(s) != kKindGeneral)
            return IrSearchBackward(m_P, static_cast<MINT32>(i) - 1, s, uiFlags);
        const CgVector<MUINT64>& v = (uiFlags & kMatchDest) != 0 ? m_dests : m_readers;
        const MUINT64 key = UseKey(s);
        for (const MUINT64* at = std::lower_bound(v.begin(), v.end(), key | i); at != v.begin();) {
            --at;
            if ((*at >> 32) != (key >> 32)) break;
            const MUINT32 x = static_cast<MUINT32>(*at & 0xFFFFFFFF);
            if (static_cast<const IrInstrVector&>(m_P.m_passForm)[x].MatchesRegister(s, uiFlags)) return static_cast<MINT32>(x);
        }
        return -1;
    }
    bool IndexOutputSearches() {
        // Only temporaries are asked about.
        const IrInstrVector& form = m_P.m_passForm;
        MUINT32 n = 0;
        for (MUINT32 x = 0; x < form.Size(); ++x) n += form[x].OperandCount();
        if (!m_readers.Reserve(n) || !m_dests.Reserve(form.Size())) return false;
        for (MUINT32 x = 0; x < form.Size(); ++x) {
            const IrInstr& X = form[x];
            if (OperandKindOf(X.m_uiDest) == kKindGeneral) m_dests.PushBack(UseKey(X.m_uiDest) | x);
            for (MUINT32 k = 0; k < X.OperandCount(); ++k) {
                const OperandWord w = X.m_operands.Entry(k).m_uiWord;
                if (OperandKindOf(w) == kKindGeneral) m_readers.PushBack(UseKey(w) | x);
            }
        }
        SortKeys(m_dests);
        SortKeys(m_readers);
        return true;
    }

    // Empties the folded record i in place, to leave at the end.
    bool Fold(MUINT32 i) {
        if (!m_folded.PushBack(i)) return false;
        m_P.m_passForm[i].Clear();
        return true;
    }

    PassContext& m_P;
    CgVector<RenumberRecord> m_table;
    CgRegisterTable m_newest;  // per old register, its newest entry of the table
    CgRegisterTable m_defs;    // per register, the last record of the first phase defining it
    CgVector<MUINT32> m_folded;  // indices of the folded records, ascending
    CgVector<MUINT64> m_uses;    // (register kind and number) << 32 | record
    bool m_bUsesMade = false;
    CgVector<MUINT64> m_dests, m_readers;  // the output copies' index: (kind and number) << 32 | record
    enum class OutputIndex { kNone, kMade, kFailed } m_eOutputIndex = OutputIndex::kNone;
    MUINT32 m_uiBackwardSearches = 0;
    MUINT32 m_uiCounter = 0;

    // The newest entry of o's register (the table scanned from its end).
    const RenumberRecord* Lookup(OperandWord o) const {
        const MUINT32 x = m_newest.Get(o);
        return x == CgRegisterTable::kNone ? nullptr : &m_table[x];
    }
    bool Add(const RenumberRecord& r) {
        if (!m_table.PushBack(r)) return false;
        if (m_newest.Set(r.m_uiOld, m_table.Size() - 1)) return true;
        m_table.PopBack();
        return false;
    }
    static OperandWord WithNumber(OperandWord w, OperandWord numbered) { return (w & 0xFFFF0000) | (numbered & 0xFFFF); }

    bool Sources(IrInstr& I) const {
        const MUINT32 n = I.OperandCount();
        for (MUINT32 k = 0; k < n; ++k) {
            OperandWord& w = I.m_operands.Entry(k).m_uiWord;
            if (!IsRegisterKind(OperandKindOf(w))) continue;
            const RenumberRecord* Q = Lookup(w);
            if (Q == nullptr) return false;
            w = WithNumber(w, Q->m_uiNew);
        }
        return true;
    }

    // Whether a copy with source record R can be folded into the readers of
    // its destination d: 1 or 0, -1 when the index cannot be made.
    int CopyFoldable(MUINT32 i, OperandWord d, const RenumberRecord& R, bool defIsKind1) {
        MUINT32 readers = 0;
        MUINT32 scanned = i + 1;  // openers before this index were looked at
        for (MINT32 j = static_cast<MINT32>(i);;) {
            j = NextUse(static_cast<MUINT32>(j), d);
            if (j == -2) return -1;
            if (j < 0) return 1;
            const IrInstr& J = m_P.m_passForm[static_cast<MUINT32>(j)];
            if (defIsKind1 && (readers != 0 || J.m_uiKind == kIrSample)) return 0;
            ++readers;
            // An opening marker that carries the source's number into its
            // construct (the reader itself, or one between the copy and a
            // reader) would join that number to the construct's own value
            // of the source: a reader past it would see what the construct
            // wrote. Such a copy keeps its own number.
            for (; scanned <= static_cast<MUINT32>(j); ++scanned)
                if (CarriesNumber(m_P.m_passForm[scanned], R)) return 0;
        }
    }
    bool CarriesNumber(const IrInstr& J, const RenumberRecord& R) const {
        const MUINT32 kind = J.m_uiKind;
        if (kind != kIrLoopOpen && kind != kIrCondOpen && kind != kIrCondOpenRetry && kind != kIrInlineLoopOpen &&
            kind != kIrRegionOpen)
            return false;
        for (MUINT32 x = m_table.Size(); x-- > 0;)
            if ((m_table[x].m_uiNew & 0xFFFF) == (R.m_uiNew & 0xFFFF) && J.MatchesRegister(m_table[x].m_uiOld, 0x105))
                return true;
        return false;
    }

    // -1 failure, 1 when instruction i was folded away, 0 otherwise.
    int Definition(MUINT32 i) {
        IrInstr& I = m_P.m_passForm[i];
        if ((I.m_uiKind == kIrCopy || I.m_uiKind == kIrCopyOutside) && I.OperandCount() >= 1 &&
            OperandKindOf(I.Operand(0)) == kKindGeneral) {
            const RenumberRecord* R = Lookup(I.Operand(0));
            if (R == nullptr) return -1;
            const MUINT32 found = m_defs.Get(WithNumber(I.Operand(0), R->m_uiNew));
            if (found == CgRegisterTable::kNone) return -1;
            const MINT32 def = static_cast<MINT32>(found);
            const bool defIsKind1 = m_P.m_passForm[static_cast<MUINT32>(def)].m_uiKind == kIrSample;
            const int foldable = CopyFoldable(i, I.m_uiDest, *R, defIsKind1);
            if (foldable < 0) return -1;
            if (foldable != 0) {
                if (I.m_uiKind == kIrCopy) {
                    if (!Add({I.m_uiDest, WithNumber(I.m_uiDest, R->m_uiNew), R->m_usDefinition})) return -1;
                    return Fold(i) ? 1 : -1;
                }
                if (!defIsKind1) {
                    const int r = FoldKind17(i, *R);
                    if (r != 0) return r;
                }
            }
        }
        IrInstr& J = m_P.m_passForm[i];
        if (!Sources(J)) return -1;
        if (IsRegisterKind(OperandKindOf(J.m_uiDest))) {
            if (m_uiCounter >= 0xFFFF) return -1;  // the 16-bit numbers would wrap
            const OperandWord nd = (J.m_uiDest & 0xFFFF0000) | m_uiCounter;
            if (!Add({J.m_uiDest, nd, static_cast<MUINT16>(i)})) return -1;
            ++m_uiCounter;
            J.m_uiDest = nd;
        }
        return 0;
    }

    // A kind-17 copy folded into the instruction that computed its source.
    int FoldKind17(MUINT32 i, RenumberRecord R) {
        IrInstr& I = m_P.m_passForm[i];
        const MUINT32 k = R.m_usDefinition;
        if (k >= i) return 0;
        IrInstr& K = m_P.m_passForm[k];
        const OperandWord mergeWord = I.GetMergeOperand();
        const RenumberRecord* Rm = nullptr;
        if (I.m_usMergeEntry != 0xFFFF) {
            Rm = Lookup(mergeWord);
            if (Rm == nullptr) return -1;
        }
        const bool cond1 = Rm != nullptr && (Rm->m_uiNew & 0xFFFF) < (R.m_uiNew & 0xFFFF);
        OperandWord p = kEmptyOperand;
        const RenumberRecord* Rd = nullptr;
        if (I.MatchesRegister(kSecondPredicateWord, 0x101)) {
            for (MUINT32 x = 0; x < I.OperandCount() && p == kEmptyOperand; ++x)
                if (OperandKindOf(I.Operand(x)) == kKindSecondPredicate) p = I.Operand(x);
            Rd = Lookup(p);
            if (Rd == nullptr) return -1;
        }
        const bool cond2 = Rd != nullptr && (Rd->m_uiNew & 0xFFFF) < (R.m_uiNew & 0xFFFF);
        if (!(cond1 && K.m_usMergeEntry == 0xFFFF && !K.MatchesRegister(kSecondPredicateWord, 0x101) && cond2))
            return 0;
        const MINT32 a = IrSearchRange(m_P, static_cast<MINT32>(k) + 1, static_cast<MINT32>(i), R.m_uiNew, 0x105);
        const MINT32 b = NextUse(i, R.m_uiOld);
        if (b == -2) return -1;
        if ((a >= 0 && a != static_cast<MINT32>(i)) || b >= 0) return 0;
        K.AddSourceAndMerge(WithNumber(mergeWord, Rm->m_uiNew), WithNumber(p, Rd->m_uiNew));
        K.m_uiLaneOverrideFlag = I.m_uiLaneOverrideFlag;
        // K takes I's destination lanes; it still computes only the lanes I
        // computed, the others coming from the merge operand.
        if (OperandLaneBits(I.m_uiLaneOverride) != 0 && OperandKindOf(I.m_uiLaneOverride) != kKindNone)
            K.m_uiLaneOverride = I.m_uiLaneOverride;
        K.m_uiDest = (K.m_uiDest & kNotLanes) | OperandLaneBits(I.m_uiDest);
        if (!Add({I.m_uiDest, WithNumber(I.m_uiDest, R.m_uiNew), static_cast<MUINT16>(k)})) return -1;
        return Fold(i) ? 1 : -1;
    }

    // A copy into an output folded into the instruction computing its
    // source; -1 for a copy past the first output write that writes no
    // output.
    int OutputCopy(MUINT32 i) {
        const IrInstr& I = m_P.m_passForm[i];
        if (I.m_uiKind != kIrCopy || I.OperandCount() < 1 || OperandKindOf(I.Operand(0)) != kKindGeneral) return 0;
        if (OperandKindOf(I.m_uiDest) != kKindOutput) return -1;
        const OperandWord s = I.Operand(0);
        const MINT32 def = LastBefore(i, s, 0x235);
        if (def < 0) return -1;
        IrInstr& D = m_P.m_passForm[static_cast<MUINT32>(def)];
        if (D.m_uiKind == kIrSample) return 0;
        if (IrSearchForward(m_P, static_cast<MINT32>(i) + 1, s, 0x135) >= 0 || LastBefore(i, s, 0x135) >= 0)
            return 0;
        D.m_uiDest = I.m_uiDest;
        return Fold(i) ? 1 : -1;
    }
};

}  // namespace

MUINT32 RenameRegisters(PassContext& P) {
    RegisterRenumberer r(P);
    return r.Run();
}
