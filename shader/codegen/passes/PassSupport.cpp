// What the passes share: the merge operations on one record, the block
// word lists of the block analyses, the later-read test of one lane and
// the lane index of the operands.
#include "shader/codegen/CodeGenContext.h"
#include "shader/codegen/Passes.h"

using namespace pfw;

// ---- merge operations on one record

void IrInstr::AddSourceAndMerge(OperandWord uiMerge, OperandWord uiSource) {
    // The source goes in first, so the merge operand is set on a record that already holds it.
    AddOperand(uiSource);
    SetMergeOperand(uiMerge, 0);
    m_uiMergeFlag = 1;
}

// Takes the merge off in one of two ways. Under a lane override the merge operand stays as an
// ordinary source of the lanes the override does not name; otherwise its entry is nulled and the
// merge index forgotten. Both ways end with the merge word and flag at zero.
void IrInstr::DropMerge() {
    if (m_uiLaneOverrideFlag != 0) {
        const OperandWord m = GetMergeOperand();
        // With an override of lane 0 the flip gives lane 1, put on the register bits of the old
        // merge word.
        const OperandWord w = (m_uiLaneOverride ^ kBothLanes) | (m & kNotLanes);
        SetMergeOperand(w, 0);
        m_uiLaneOverrideFlag = 0;
        if (m_uiKind == kIrCopyOutside) m_uiKind = kIrPlain;
    } else {
        if (m_usMergeEntry == 0xFFFF) {
            // An empty list first gets an entry, so that there is an open one to turn into the
            // null operand; a fresh entry then follows it.
            if (EntryCount() == 0) m_operands.Append(kDefaultEntry);
            OpenEntry().m_uiWord = kNullOperand;
            m_operands.Append(kDefaultEntry);
        } else if (m_usMergeEntry + 1u < EntryCount()) {
            m_operands.Entry(m_usMergeEntry).m_uiWord = kNullOperand;
        }
        m_usMergeEntry = 0xFFFF;
        if (m_uiKind == kIrCopyOutside) m_uiKind = kIrCopy;
    }
    m_uiMergeWord = 0;
    m_uiMergeFlag = 0;
    // Predicate operands are nulled in place rather than erased, so the positions of the other
    // operands hold.
    const MUINT32 n = OperandCount();
    for (MUINT32 k = 0; k < n; ++k)
        if (OperandKindOf(m_operands.Entry(k).m_uiWord) == kKindSecondPredicate)
            m_operands.Entry(k).m_uiWord = kNullOperand;
}

namespace {

bool CountsAsSource(MUINT32 k) { return k == kKindInput || IsRegisterKind(k); }

}  // namespace

// Both ways give a position in m_vWords or kNone, so callers need not know whether the table is in
// use.
MUINT32 BlockWordList::Find(OperandWord w) const {
    if (m_bIndexed) return m_table.Get(w);
    for (MUINT32 k = 0; k < m_vWords.Size(); ++k)
        if (SameRegister(m_vWords[k], w)) return k;
    return CgRegisterTable::kNone;
}

// Files every word by its position. If the table refuses one, it is emptied and the refusal
// remembered: Find goes on scanning the list, and Accumulate does not try to index again.
void BlockWordList::Index() {
    for (MUINT32 k = 0; k < m_vWords.Size(); ++k)
        if (!m_table.Set(m_vWords[k], k)) {
            m_table.Clear();
            m_bRefused = true;
            return;
        }
    m_bIndexed = true;
}

// Only lane bits are taken away: if the list holds lane 0 of a register, a word with both lanes
// comes back with lane 1. A result without lanes means fully covered.
OperandWord BlockWordList::Uncovered(OperandWord w) const {
    const MUINT32 at = Find(w);
    return at == CgRegisterTable::kNone ? w : w & ~OperandLaneBits(m_vWords[at]);
}

// Keeps one word per register, with the lanes of all its calls joined. A word without lanes opens
// no entry.
void BlockWordList::Accumulate(OperandWord w) {
    const MUINT32 at = Find(w);
    if (at != CgRegisterTable::kNone) {
        m_vWords[at] |= OperandLaneBits(w);
        return;
    }
    if (OperandLaneBits(w) == 0 || !m_vWords.PushBack(w)) return;
    if (m_bIndexed) {
        if (!m_table.Set(w, m_vWords.Size() - 1)) {
            m_table.Clear();
            m_bIndexed = false;
            m_bRefused = true;
        }
    } else if (!m_bRefused && m_vWords.Size() >= kIndexFrom) {
        // The word just pushed is already in the list, so this files it too.
        Index();
    }
}

// The accounting of one instruction: the lanes it reads that no earlier
// unconditional write of the range covers are exposed; its destination is
// a definition (of the innermost conditional when one is open).
void RecordBlockUsesAndDefs(BlockWordList& E, BlockWordList& D, BlockWordList* K, OperandWord d, const OperandWord* s,
                            MUINT32 n) {
    for (MUINT32 k = 0; k < n; ++k) {
        OperandWord w = s[k];
        if (!CountsAsSource(OperandKindOf(w))) continue;
        w = D.Uncovered(w);
        if (OperandLaneBits(w) == 0) continue;
        // Inside a conditional, its own earlier writes also cover a read, though they are kept
        // apart from the unconditional ones in D.
        if (K != nullptr) w = K->Uncovered(w);
        if (OperandLaneBits(w) == 0) continue;
        E.Accumulate(w);
    }
    // The destination is noted after the sources, so an instruction that reads the register it
    // writes still exposes that read.
    if (IsRegisterKind(OperandKindOf(d))) (K != nullptr ? *K : D).Accumulate(d);
}

// Limits the search to the stretch before either lane's next match ends it, then looks there for
// the other lane. With i = 4, iLower = 0, 20 records, a match for the other lane at 9 and none for
// r, a is 9, b is 19, and the search covers 5 to 9.
bool OtherLaneReadLater(const PassContext& P, MINT32 i, OperandWord r, bool bWhole, MINT32 iLower) {
    const MINT32 last = static_cast<MINT32>(P.m_passForm.Size()) - 1;
    const bool ownLane0 = OperandLaneBits(r) == kLane0;
    const OperandWord other = (r & kNotLanes) | (ownLane0 ? kLane1 : kLane0);
    MINT32 a = IrSearchForward(P, i + 1, other, ownLane0 ? 0x227 : 0x217);
    if (a < 0) a = last;
    MINT32 b = IrSearchForward(P, i + 1, r, ownLane0 ? 0x217 : 0x227);
    if (b < 0) b = last;
    const MINT32 m = iLower > i ? iLower : i;
    // A bound at or before the start leaves no stretch to search.
    if (!(b > m && a > m)) return false;
    const MINT32 hi = a < b ? a : b;
    if (bWhole) return IrSearchRange(P, m + 1, hi, other | kBothLanes, 0x137) >= 0;
    return IrSearchRange(P, m + 1, hi, other, ownLane0 ? 0x127 : 0x117) >= 0;
}

MBOOL LaneIndex::Build(const IrInstrVector& form, MUINT32 uiKinds) {
    m_defs.Clear();
    m_defsLane0.Clear();
    m_defsLane1.Clear();
    m_uses.Clear();
    m_added.Clear();
    const MUINT32 n = form.Size();
    MUINT32 operands = 0;
    for (MUINT32 x = 0; x < n; ++x) operands += form[x].OperandCount();
    // An empty form counts as a failure. The space for both lists is taken here, which is why the
    // pushes below go unchecked.
    if (n == 0 || !m_defs.Reserve(n) || !m_uses.Reserve(operands)) return MFALSE;
    m_uiKinds = uiKinds;
    for (MUINT32 x = 0; x < n; ++x) {
        const IrInstr& X = form[x];
        // Every destination is filed; uiKinds filters the operands only.
        m_defs.PushBack(Key(X.m_uiDest) | At(x) | LaneFlags(X.m_uiDest, false));
        // A record's operands go in by their flags, so that the low halves
        // (record, flags) of the whole list are in order and the sort orders
        // the registers only.
        const MUINT32 first = m_uses.Size();
        for (MUINT32 k = 0; k < X.OperandCount(); ++k) {
            const OperandWord w = X.m_operands.Entry(k).m_uiWord;
            if (!pfw::HasKind(m_uiKinds, w)) continue;
            const MUINT64 e = Key(w) | At(x) | LaneFlags(w, k != X.m_usMergeEntry);
            m_uses.PushBack(e);
            MUINT32 j = m_uses.Size() - 1;
            for (; j > first && static_cast<MUINT32>(m_uses[j - 1]) > static_cast<MUINT32>(e); --j)
                m_uses[j] = m_uses[j - 1];
            m_uses[j] = e;
        }
    }
    SortKeys(m_defs);
    SortKeys(m_uses);
    MUINT32 lane0 = 0, lane1 = 0;
    for (const MUINT64 e : m_defs) {
        lane0 += (e & kLane0Flag) != 0;
        lane1 += (e & kLane1Flag) != 0;
    }
    // One more than the count, so that a form without writes to a lane still reserves something.
    if (!m_defsLane0.Reserve(lane0 + 1) || !m_defsLane1.Reserve(lane1 + 1)) return MFALSE;
    // A whole-register write goes into both lists, and each list inherits the sorted order of
    // m_defs.
    for (const MUINT64 e : m_defs) {
        if ((e & kLane0Flag) != 0) m_defsLane0.PushBack(e);
        if ((e & kLane1Flag) != 0) m_defsLane1.PushBack(e);
    }
    m_uiLast = n - 1;
    return MTRUE;
}
