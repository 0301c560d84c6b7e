// Every definition before the first output write renumbered densely, with
// copies folded away.
#include <algorithm>

#include "shader/codegen/CodeGenContext.h"
#include "shader/codegen/Passes.h"

using namespace pfw;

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
            if (static_cast<const IrInstrVector&>(m_P.m_passForm)[x].MatchesRegister(s, uiFlags))
                return static_cast<MINT32>(x);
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
    // The entries of one new number, newest first: m_lastWithNumber keyed by
    // the number, m_sameNumber[x] the entry before x with x's number. A copy's
    // fold check asks for them at every marker it passes; scanning the whole
    // table there made long programs quadratic.
    CgRegisterTable m_lastWithNumber;
    CgVector<MUINT32> m_sameNumber;
    CgRegisterTable m_defs;      // per register, the last record of the first phase defining it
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
        const MUINT32 x = m_table.Size();
        if (!m_table.PushBack(r)) return false;
        if (!m_sameNumber.PushBack(m_lastWithNumber.Get(r.m_uiNew & 0xFFFF)) ||
            !m_lastWithNumber.Set(r.m_uiNew & 0xFFFF, x)) {
            if (m_sameNumber.Size() > x) m_sameNumber.PopBack();
            m_table.PopBack();
            return false;
        }
        // A failure here fails the pass; the entry stays, reachable only by
        // its number, so that no lookup names an entry that is gone.
        return m_newest.Set(r.m_uiOld, x);
    }
    static OperandWord WithNumber(OperandWord w, OperandWord numbered) {
        return (w & 0xFFFF0000) | (numbered & 0xFFFF);
    }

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
        for (MUINT32 x = m_lastWithNumber.Get(R.m_uiNew & 0xFFFF); x != CgRegisterTable::kNone; x = m_sameNumber[x])
            if (J.MatchesRegister(m_table[x].m_uiOld, 0x105)) return true;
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
        if (IrSearchForward(m_P, static_cast<MINT32>(i) + 1, s, 0x135) >= 0 || LastBefore(i, s, 0x135) >= 0) return 0;
        D.m_uiDest = I.m_uiDest;
        return Fold(i) ? 1 : -1;
    }
};

}  // namespace

MUINT32 RenameRegisters(PassContext& P) {
    RegisterRenumberer r(P);
    return r.Run();
}
