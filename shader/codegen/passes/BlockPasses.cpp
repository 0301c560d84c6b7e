// The first three passes: registers carried across loops and conditionals
// become operands of the block markers, every definition is renamed (with
// one-lane writes completed into whole-register writes), and the values
// entering and leaving a block are tied together.
#include <algorithm>

#include "shader/codegen/CodeGenContext.h"
#include "shader/codegen/Passes.h"

using namespace pfw;

// ---- merge operations on one record

void IrInstr::AddSourceAndMerge(OperandWord uiMerge, OperandWord uiSource) {
    AddOperand(uiSource);
    SetMergeOperand(uiMerge, 0);
    m_uiMergeFlag = 1;
}

void IrInstr::DropMerge() {
    if (m_uiLaneOverrideFlag != 0) {
        const OperandWord m = GetMergeOperand();
        const OperandWord w = (m_uiLaneOverride ^ kBothLanes) | (m & kNotLanes);
        SetMergeOperand(w, 0);
        m_uiLaneOverrideFlag = 0;
        if (m_uiKind == kIrCopyOutside) m_uiKind = kIrPlain;
    } else {
        if (m_usMergeEntry == 0xFFFF) {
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
    const MUINT32 n = OperandCount();
    for (MUINT32 k = 0; k < n; ++k)
        if (OperandKindOf(m_operands.Entry(k).m_uiWord) == kKindSecondPredicate)
            m_operands.Entry(k).m_uiWord = kNullOperand;
}

namespace {

using WordList = CgVector<OperandWord>;

bool CountsAsSource(MUINT32 k) { return k == 1 || IsRegisterKind(k); }

}  // namespace

MUINT32 BlockWordList::Find(OperandWord w) const {
    if (m_bIndexed) return m_table.Get(w);
    for (MUINT32 k = 0; k < m_vWords.Size(); ++k)
        if (SameRegister(m_vWords[k], w)) return k;
    return CgRegisterTable::kNone;
}

void BlockWordList::Index() {
    for (MUINT32 k = 0; k < m_vWords.Size(); ++k)
        if (!m_table.Set(m_vWords[k], k)) {
            m_table.Clear();
            m_bRefused = true;
            return;
        }
    m_bIndexed = true;
}

OperandWord BlockWordList::Uncovered(OperandWord w) const {
    const MUINT32 at = Find(w);
    return at == CgRegisterTable::kNone ? w : w & ~OperandLaneBits(m_vWords[at]);
}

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
        if (K != nullptr) w = K->Uncovered(w);
        if (OperandLaneBits(w) == 0) continue;
        E.Accumulate(w);
    }
    if (IsRegisterKind(OperandKindOf(d))) (K != nullptr ? *K : D).Accumulate(d);
}

bool OtherLaneReadLater(const PassContext& P, MINT32 i, OperandWord r, bool bWhole, MINT32 iLower) {
    const MINT32 last = static_cast<MINT32>(P.m_passForm.Size()) - 1;
    const bool ownLane0 = OperandLaneBits(r) == kLane0;
    const OperandWord other = (r & kNotLanes) | (ownLane0 ? kLane1 : kLane0);
    MINT32 a = IrSearchForward(P, i + 1, other, ownLane0 ? 0x227 : 0x217);
    if (a < 0) a = last;
    MINT32 b = IrSearchForward(P, i + 1, r, ownLane0 ? 0x217 : 0x227);
    if (b < 0) b = last;
    const MINT32 m = iLower > i ? iLower : i;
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
    if (n == 0 || !m_defs.Reserve(n) || !m_uses.Reserve(operands)) return MFALSE;
    m_uiKinds = uiKinds;
    for (MUINT32 x = 0; x < n; ++x) {
        const IrInstr& X = form[x];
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
            for (; j > first && static_cast<MUINT32>(m_uses[j - 1]) > static_cast<MUINT32>(e); --j) m_uses[j] = m_uses[j - 1];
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
    if (!m_defsLane0.Reserve(lane0 + 1) || !m_defsLane1.Reserve(lane1 + 1)) return MFALSE;
    for (const MUINT64 e : m_defs) {
        if ((e & kLane0Flag) != 0) m_defsLane0.PushBack(e);
        if ((e & kLane1Flag) != 0) m_defsLane1.PushBack(e);
    }
    m_uiLast = n - 1;
    return MTRUE;
}

// ---- loop-carried and branch-crossing operands

namespace {

class BlockOperandAnalysis {
public:
    explicit BlockOperandAnalysis(PassContext& P) : m_P(P) {}
    ~BlockOperandAnalysis() { ClearConditionals(); }

    // The index, when made and still whole, is left to the next pass of a
    // compile.
    void KeepIndex() {
        if (!m_P.m_bChained || m_eIndex != IndexState::kMade) return;
        m_P.m_laneIndex.Swap(m_index);
        m_P.m_bLaneIndexKept = true;
    }

    void Run() {
        CgVector<MUINT32> openers;
        const MUINT32 n = m_P.m_passForm.Size();
        for (MUINT32 i = 0; i < n; ++i) {
            const MUINT32 kind = m_P.m_passForm[i].m_uiKind;
            if (kind == kIrLoopOpen || kind == kIrCondOpen) {
                openers.PushBack(i);
            } else if ((kind == kIrLoopClose || kind == kIrCondClose) && !openers.IsEmpty()) {
                if (kind == kIrLoopClose)
                    AnalyseLoop(openers.Back(), i);
                else
                    AnalyseConditional(openers.Back(), i);
                openers.PopBack();
            }
        }
    }

private:
    PassContext& m_P;
    BlockWordList m_E, m_D;
    WordList m_buf;
    CgVector<BlockWordList*> m_conds;
    // The pass changes the records only by the operands it appends to the
    // markers, which the index is told of once it is made (at the first
    // search); without storage for it the searches scan the records.
    LaneIndex m_index;
    enum class IndexState { kNone, kMade, kFailed } m_eIndex = IndexState::kNone;

    bool Indexed() {
        if (m_eIndex == IndexState::kNone)
            m_eIndex = m_index.Build(m_P.m_passForm, DestinationKinds(m_P.m_passForm)) ? IndexState::kMade
                                                                                        : IndexState::kFailed;
        return m_eIndex == IndexState::kMade;
    }
    void Append(MUINT32 x, OperandWord w) {
        At(x).AddOperand(w);
        if (m_eIndex == IndexState::kMade && !m_index.AddUse(x, w)) m_eIndex = IndexState::kFailed;
    }
    bool OtherLaneRead(MUINT32 j, OperandWord d, MUINT32 uiLower) {
        return Indexed() ? m_index.OtherLaneReadLater(j, d, false, uiLower)
                         : ::OtherLaneReadLater(m_P, static_cast<MINT32>(j), d, false, static_cast<MINT32>(uiLower));
    }
    bool DefinedIn(OperandWord w, MUINT32 lo, MUINT32 hi) {
        return Indexed() ? m_index.Defines(w, lo, hi)
                         : IrSearchRange(m_P, static_cast<MINT32>(lo), static_cast<MINT32>(hi), w, 0x205) >= 0;
    }

    // Per record, the first record after it at which the block depth falls
    // below the depth there (the closer of the innermost block open at it),
    // or the size: made at the first question (the pass changes no kind);
    // without storage for it the records are scanned.
    struct OpenRecord {
        MUINT32 m_uiRecord;
        MINT32 m_iDepth;
    };
    CgVector<MUINT32> m_vBlockEnd;
    IndexState m_eBlockEnd = IndexState::kNone;

    bool MakeBlockEnds() {
        const MUINT32 n = m_P.m_passForm.Size();
        CgVector<OpenRecord> open;  // records whose end is not found yet, depths ascending
        if (!m_vBlockEnd.Assign(n, n) || !open.Reserve(n)) return false;
        const IrInstrVector& form = m_P.m_passForm;
        MINT32 depth = 0;
        for (MUINT32 x = 0; x < n; ++x) {
            const MUINT32 kind = form[x].m_uiKind;
            if (IsOpener(kind)) ++depth;
            if (IsCloser(kind)) --depth;
            while (!open.IsEmpty() && open.Back().m_iDepth > depth) {
                m_vBlockEnd[open.Back().m_uiRecord] = x;
                open.PopBack();
            }
            open.PushBack({x, depth});
        }
        return true;
    }
    // The first record from j + 1 on, before i, at which the depth counted
    // from j + 1 (1 there) reaches 0, or i - 1 (j + 1 < i).
    MUINT32 BlockEnd(MUINT32 j, MUINT32 i) {
        if (m_eBlockEnd == IndexState::kNone) m_eBlockEnd = MakeBlockEnds() ? IndexState::kMade : IndexState::kFailed;
        if (m_eBlockEnd == IndexState::kMade) return m_vBlockEnd[j] < i ? m_vBlockEnd[j] : i - 1;
        MINT32 depth = 1;
        MUINT32 m = j + 1;
        for (;;) {
            const MUINT32 kind = At(m).m_uiKind;
            if (IsOpener(kind)) ++depth;
            if (IsCloser(kind)) --depth;
            if (depth == 0 || m + 1 >= i) return m;
            ++m;
        }
    }

    IrInstr& At(MUINT32 i) { return m_P.m_passForm[i]; }
    BlockWordList* TopConditional() { return m_conds.IsEmpty() ? nullptr : m_conds.Back(); }
    void ClearConditionals() {
        for (BlockWordList* l : m_conds) MDelete(l);
        m_conds.Clear();
    }
    void Begin() {
        m_E.Clear();
        m_D.Clear();
        ClearConditionals();
    }
    // Kinds 7, 8, 11 and 13 inside the analysed range; true when handled.
    bool Structure(MUINT32 kind) {
        if (kind == kIrLoopOpen || kind == kIrLoopClose) return true;
        if (kind == kIrCondOpen) {
            BlockWordList* l = MNew<BlockWordList>();
            if (l != nullptr && !m_conds.PushBack(l)) MDelete(l);
            return true;
        }
        if (kind == kIrCondClose) {
            if (!m_conds.IsEmpty()) {
                MDelete(m_conds.Back());
                m_conds.PopBack();
            }
            return true;
        }
        return false;
    }
    void Record(OperandWord d) { RecordBlockUsesAndDefs(m_E, m_D, TopConditional(), d, m_buf.begin(), m_buf.Size()); }

    // The lanes of d that some operand from `start` on reads (merge operands
    // of their own instructions aside).
    OperandWord LanesReadFrom(MUINT32 start, OperandWord d) {
        if (Indexed()) return m_index.LanesReadFrom(start, d);
        OperandWord seen = 0;
        const MUINT32 n = m_P.m_passForm.Size();
        for (MUINT32 x = start; x < n; ++x) {
            const IrInstr& X = m_P.m_passForm[x];
            const MUINT32 c = X.OperandCount();
            for (MUINT32 k = 0; k < c; ++k) {
                if (k == X.m_usMergeEntry) continue;
                const OperandWord w = X.m_operands.Entry(k).m_uiWord;
                if (SameRegister(w, d) && (OperandLaneBits(w) & OperandLaneBits(d)) != 0) {
                    seen |= OperandLaneBits(w) & OperandLaneBits(d);
                    if (seen == OperandLaneBits(d)) return seen;
                }
            }
        }
        return seen;
    }

    void AnalyseLoop(MUINT32 o, MUINT32 i) {
        Begin();
        for (MUINT32 j = o + 1; j < i; ++j) {
            const IrInstr& J = At(j);
            if (Structure(J.m_uiKind)) continue;
            const OperandWord d = J.m_uiDest;
            m_buf.Clear();
            const MUINT32 c = J.OperandCount();
            for (MUINT32 k = 0; k < c; ++k) {
                const OperandWord w = J.m_operands.Entry(k).m_uiWord;
                if (k != J.m_usMergeEntry) {
                    m_buf.PushBack(w);
                    continue;
                }
                MUINT32 start = j + 1;
                if (J.m_uiMergeFlag != 0 && J.m_uiConditional == 0 && j + 1 < i) start = BlockEnd(j, i) + 1;
                const OperandWord seen = LanesReadFrom(start, d);
                if (seen != 0) m_buf.PushBack(w & (seen | kNotLanes));
            }
            const MUINT32 dk = OperandKindOf(d);
            if ((OperandLaneBits(d) == kLane0 || OperandLaneBits(d) == kLane1) && (dk == 0 || dk == 6 || dk == 13) &&
                OtherLaneRead(j, d, i + 1))
                m_buf.PushBack(d ^ kBothLanes);
            Record(d);
        }
        const bool staticLoop = LoopMarkerStaticCount(At(o)) != 0;
        for (OperandWord w : m_E.Words()) {
            if (OperandKindOf(w) == kKindLoopCarried && staticLoop) continue;
            Append(i, w);
            Append(o, w);
        }
        if (At(i).m_usMarkerFlag == 1 && !At(i).MatchesRegister(kP1Lane1, 0x1FF)) Append(i, kP1Lane1);
        if (LoopMarkerStaticCount(At(i)) == 0) {
            const OperandWord c = (At(i).m_uiDest & 0x0000FFFF) | 0xC4000000;
            if (!At(i).MatchesRegister(c, 0x1FF)) Append(i, c);
        }
    }

    void AnalyseConditional(MUINT32 o, MUINT32 i) {
        Begin();
        const MUINT32 n = m_P.m_passForm.Size();
        for (MUINT32 j = i + 1; j < n; ++j) {
            const IrInstr& J = At(j);
            if (Structure(J.m_uiKind)) continue;
            m_buf.Clear();
            const MUINT32 c = J.OperandCount();
            for (MUINT32 k = 0; k < c; ++k) {
                const OperandWord w = J.m_operands.Entry(k).m_uiWord;
                if (DefinedIn(w, o + 1, i - 1)) m_buf.PushBack(w);
            }
            Record(J.m_uiDest);
        }
        for (OperandWord w : m_E.Words()) {
            Append(i, w);
            Append(o, w);
        }
        const OperandWord cond = At(o).m_usMarkerFlag == 1 ? kP1Lane1 : kCarriedLoopWord;
        if (!At(o).MatchesRegister(cond, 0x1FF)) Append(o, cond);
    }
};

}  // namespace

MUINT32 AddLoopCarriedOperands(PassContext& P) {
    P.m_bLaneIndexKept = false;
    BlockOperandAnalysis a(P);
    a.Run();
    a.KeepIndex();
    return 1;
}

// ---- definition renaming

namespace {

struct RenameEntry {
    OperandWord m_uiOld;
    OperandWord m_uiNew;
    MUINT32 m_uiEarlier;  // the newest earlier entry of the same register, or kNoEntry
};
constexpr MUINT32 kNoEntry = CgRegisterTable::kNone;

class DefinitionRenamer {
public:
    explicit DefinitionRenamer(PassContext& P) : m_P(P) { m_table.Reserve(1024); }

    // The records go over one by one from the form as it was into a new
    // form, in which the records the pass inserts take their places at its
    // end (an instruction goes in right before the record being renamed, or
    // right after it), so that nothing moves the records behind them.
    MUINT32 Run() {
        m_in.Swap(m_P.m_passForm);
        MUINT32 r = m_P.m_passForm.Reserve(m_in.Size() + m_in.Size() / 4 + 16) ? Rename() : 0;
        if (m_P.m_bLaneIndexKept) {
            m_later.Swap(m_P.m_laneIndex);  // not asked for: freed with this pass
            m_P.m_bLaneIndexKept = false;
        }
        // On a failure the records not reached go back behind the others.
        for (; m_uiTaken < m_in.Size(); ++m_uiTaken)
            if (!m_P.m_passForm.MoveAppend(m_in, m_uiTaken)) r = 0;
        return r;
    }

private:
    PassContext& m_P;
    CgVector<RenameEntry> m_table;
    CgRegisterTable m_newest;  // the newest entry of each register
    MUINT32 m_uiCounter = 0;
    // The form as it was, and how many of its records went over. When a
    // destination asks whether the other lane is read later, the record is
    // one the pass began with (the records it inserts have none or both
    // lanes), the one last taken, and every record after it is still as it
    // was: the index of the form as it was answers (the one the loop-carried
    // operand pass left, when it left one: it indexes these records).
    IrInstrVector m_in;
    MUINT32 m_uiTaken = 0;
    // Made at the first question, over the records still to come; the
    // destinations of those taken, whose kinds the questions ask about too,
    // are in the new form by then.
    LaneIndex m_later;
    bool m_bLaterMade = false;

    // Whether one more record would carry the form (what went over and what
    // is still to come) past its limit.
    bool Full() const { return m_P.m_passForm.Size() + (m_in.Size() - m_uiTaken) >= IrInstrVector::kMaxRecords; }

    MUINT32 Rename() {
        const CodeGenContext* ctx = m_P.m_pContext;
        const bool opt4 = ctx != nullptr && ctx->GetOption(CodeGenContext::kOptionRename4) != 0;
        const bool opt5 = ctx != nullptr && ctx->GetOption(CodeGenContext::kOptionRename5) != 0;
        MINT32 depth = 0;
        for (MUINT32 i = 0;; ++i) {
            if (i == m_P.m_passForm.Size()) {
                if (m_uiTaken == m_in.Size()) break;
                if (!m_P.m_passForm.MoveAppend(m_in, m_uiTaken)) return 0;
                ++m_uiTaken;
            }
            {
                const MUINT32 kind = m_P.m_passForm[i].m_uiKind;
                if (kind == kIrLoopOpen || kind == kIrCondOpen) ++depth;
                if (kind == kIrLoopClose || kind == kIrCondClose) --depth;
            }
            for (MUINT32 k = 0; k < m_P.m_passForm[i].OperandCount(); ++k) {
                IrInstr& I = m_P.m_passForm[i];
                const OperandWord w = I.m_operands.Entry(k).m_uiWord;
                if (!IsRegisterKind(OperandKindOf(w))) continue;
                bool force = false, accumulate = false;
                if (opt4) {
                    force = true;
                } else if (opt5) {
                    force = accumulate = I.m_uiKind == kIrLoopOpen;
                    if (k == I.m_usMergeEntry && OperandLaneBits(w) != kBothLanes) force = true;
                }
                const RenameEntry* partial = nullptr;
                if (const RenameEntry* R = Lookup(w, accumulate, &partial)) {
                    I.m_operands.Entry(k).m_uiWord = (w & 0xFFFF0000) | (R->m_uiNew & 0xFFFF);
                    continue;
                }
                if (force) {
                    const OperandWord partialWord = partial != nullptr ? partial->m_uiNew : kEmptyOperand;
                    OperandWord nw;
                    if (!NewName(w, &nw)) return 0;
                    I.m_operands.Entry(k).m_uiWord = nw;
                    IrInstrTemp N;
                    N->Reset();
                    N->m_uiKind = kIrSecondaryOnly;
                    N->m_uiDest = nw;
                    N->AddOperand(0x2400F9C8);
                    if (partialWord != kEmptyOperand) N->SetMergeOperand(partialWord, 0);
                    if (Full() || !m_P.m_passForm.InsertAt(i, N.Get())) return 0;
                    ++i;
                    continue;
                }
                if (k == I.m_usMergeEntry)
                    I.DropMerge();
                else
                    I.m_operands.Entry(k).m_uiWord = kNullOperand;
            }
            if (!Destination(i, depth)) return 0;
        }
        m_P.m_usNewRegisters = static_cast<MUINT16>(m_uiCounter);
        return 1;
    }

    // w with the next number; fails rather than let the 16-bit counter wrap.
    bool NewName(OperandWord w, OperandWord* pNew) {
        if (m_uiCounter >= 0xFFFF) return false;
        *pNew = (w & 0xFFFF0000) | m_uiCounter++;
        return Append(w, *pNew);
    }

    // The table scanned from its end, entries of other registers passed
    // over through the chain of each register's entries, which starts at
    // the register's newest entry.
    MUINT32 Newest(OperandWord w) const { return m_newest.Get(w); }
    bool Append(OperandWord old, OperandWord nw) {
        const MUINT32 newest = m_newest.Get(old);
        if (!m_table.PushBack({old, nw, newest})) return false;
        if (m_newest.Set(old, m_table.Size() - 1)) return true;
        m_table.PopBack();
        return false;
    }

    const RenameEntry* Lookup(OperandWord w, bool bAccumulate, const RenameEntry** ppPartial) const {
        const OperandWord L = OperandLaneBits(w);
        if (L == 0) return nullptr;
        const RenameEntry* candidate = nullptr;
        OperandWord left = L;
        for (MUINT32 x = Newest(w); x != kNoEntry; x = m_table[x].m_uiEarlier) {
            const RenameEntry& R = m_table[x];
            if (L != kBothLanes) {
                if ((OperandLaneBits(R.m_uiOld) & L) != 0) return &R;
                continue;
            }
            if (OperandLaneBits(R.m_uiOld) == 0) continue;
            if (!bAccumulate) return &R;
            if (candidate == nullptr) candidate = &R;
            left &= ~OperandLaneBits(R.m_uiOld);
            if (left == 0) return candidate;
        }
        if (bAccumulate) *ppPartial = candidate;
        return nullptr;
    }

    bool Destination(MUINT32 i, MINT32 depth) {
        IrInstr& I = m_P.m_passForm[i];
        const OperandWord d = I.m_uiDest;
        if (!IsRegisterKind(OperandKindOf(d))) return true;
        if (OperandLaneBits(d) == kBothLanes || OperandLaneBits(d) == 0) return NewName(d, &I.m_uiDest);
        const OperandWord other = (d & kNotLanes) | (OperandLaneBits(d) ^ kBothLanes);
        const RenameEntry* R = nullptr;
        if (!m_bLaterMade) {
            if (m_P.m_bLaneIndexKept) {
                m_later.Swap(m_P.m_laneIndex);
                m_P.m_bLaneIndexKept = false;
            } else if (!m_later.Build(m_in, DestinationKinds(m_in) | DestinationKinds(m_P.m_passForm))) {
                return false;
            }
            m_bLaterMade = true;
        }
        if (m_later.OtherLaneReadLater(m_uiTaken - 1, d, depth == 0, 0)) {
            for (MUINT32 x = Newest(d); x != kNoEntry && R == nullptr; x = m_table[x].m_uiEarlier)
                if ((OperandLaneBits(m_table[x].m_uiOld) & OperandLaneBits(other)) != 0) R = &m_table[x];
        }
        if (R == nullptr) return NewName(d, &I.m_uiDest);
        return Complete(i, d, other, (other & 0xFFFF0000) | (R->m_uiNew & 0xFFFF));
    }

    // Whether a one-lane write keeps its own merge operand (which already
    // names the other lane's value) rather than being split.
    bool Carry(MUINT32 i, OperandWord c) const {
        const IrInstr& I = m_P.m_passForm[i];
        const OperandWord mw = I.GetMergeOperand();
        if (!SameRegister(mw, c)) return false;
        const bool plain = I.m_uiKind == kIrPlain || I.m_uiKind == kIrCopyOutside;
        if (!(I.m_uiMergeFlag != 0 && I.m_uiConditional == 0 && plain)) return true;
        for (MUINT32 j = i; j-- > 0;) {
            const IrInstr& J = m_P.m_passForm[j];
            const OperandWord dJ = J.m_uiDest;
            if (OperandKindOf(dJ) == kKindSecondPredicate) return true;
            if (!SameRegister(dJ, mw) || (OperandLaneBits(dJ) & OperandLaneBits(mw)) == 0) continue;
            if (OperandLaneBits(dJ) != OperandLaneBits(mw) && OperandLaneBits(dJ) != kBothLanes) return true;
            const bool plain = OperandLaneBits(J.GetMergeOperand()) == OperandLaneBits(dJ) && J.m_uiMergeFlag != 0 &&
                               J.m_uiConditional == 0 && (J.m_uiKind == kIrPlain || J.m_uiKind == kIrCopyOutside);
            return !plain;
        }
        return true;
    }

    bool Complete(MUINT32 i, OperandWord d, OperandWord other, OperandWord c) {
        IrInstr& I = m_P.m_passForm[i];
        const bool hasMerge = I.m_usMergeEntry != 0xFFFF;
        const bool carry = hasMerge && Carry(i, c);
        if (I.m_uiKind == kIrCopy || (hasMerge && !carry)) {
            OperandWord n;
            if (!NewName(d, &n)) return false;
            I.m_uiDest = n;
            IrInstrTemp N;
            N->Reset();
            N->m_uiKind = kIrLaneCombine;
            N->m_uiDest = d | kBothLanes;
            N->AddOperand(d);
            N->AddOperand(other);
            N->AddOperand(0x2C00F9C8);
            return !Full() && m_P.m_passForm.InsertAt(i + 1, N.Get()) != 0;
        }
        if (m_uiCounter >= 0xFFFF) return false;
        const OperandWord mw = I.GetMergeOperand();
        const OperandWord n = (d & 0xFFFF0000) | kBothLanes | m_uiCounter++;
        I.m_uiLaneOverride = OperandLaneBits(d);
        if (!Append(d | kBothLanes, n)) return false;
        I.m_uiDest = n;
        if (carry) {
            I.SetMergeOperand(mw | kBothLanes, 0);
            I.m_uiLaneOverrideFlag = 1;
        } else {
            I.SetMergeOperand(c, 0);
        }
        if (I.m_usMergeEntry + 1u < I.EntryCount()) {
            OperandEntry& e = I.m_operands.Entry(I.m_usMergeEntry);
            e.m_uiFlags = (e.m_uiFlags & ~0xFu) | 0xE;
        }
        return true;
    }
};

}  // namespace

MUINT32 RenameDefinitions(PassContext& P) {
    DefinitionRenamer r(P);
    return r.Run();
}

// ---- block register tying

namespace {

bool IsTieKind(MUINT32 k) {
    return k == kKindGeneral || k == kKindPredicate || k == kKindLoopCounter || k == kKindFlowNode ||
           k == kKindLoopCarried;
}

// Stores w into the open entry and opens a new one (the kind untouched).
void StoreOperand(IrInstr& I, OperandWord w) {
    if (I.EntryCount() == 0 && !I.m_operands.Append(kDefaultEntry)) return;
    I.OpenEntry().m_uiWord = w;
    I.m_operands.Append(kDefaultEntry);
}

// The closer receives the entering value, the first such entry marked.
void TieOnCloser(IrInstr& Q, OperandWord e) {
    if (Q.m_usTieEntry == 0xFFFF && Q.EntryCount() != 0) Q.m_usTieEntry = static_cast<MUINT16>(Q.EntryCount() - 1);
    StoreOperand(Q, e);
}

void TieBlock(PassContext& P, MUINT32 o, MUINT32 i, WordList& entering, WordList& leaving) {
    IrInstr& O = P.m_passForm[o];
    IrInstr& Q = P.m_passForm[i];
    entering.Clear();
    leaving.Clear();
    const bool loop = Q.m_uiKind == kIrLoopClose;
    const MUINT32 count = loop ? O.OperandCount() : Q.OperandCount();
    for (MUINT32 k = 0; k < count; ++k) {
        const OperandWord ok = O.Operand(k), ck = Q.Operand(k);
        if (OperandKindOf(ok) == kKindNull) {
            if (k < Q.OperandCount()) Q.m_operands.Entry(k).m_uiWord = kNullOperand;
        } else if (OperandKindOf(ck) == kKindNull) {
            if (k < O.OperandCount()) O.m_operands.Entry(k).m_uiWord = kNullOperand;
        } else if (loop ? IsTieKind(OperandKindOf(ok)) && !SameRegister(ok, ck) : IsTieKind(OperandKindOf(ck))) {
            if (entering.PushBack(ok) && !leaving.PushBack(ck)) entering.PopBack();
        }
    }
    for (MUINT32 j = o + 1; j < i; ++j) {
        IrInstr& J = P.m_passForm[j];
        MUINT32 x = 0;
        while (x < leaving.Size() && !SameRegister(leaving[x], J.m_uiDest)) ++x;
        if (x == leaving.Size()) continue;
        const OperandWord e = entering[x];
        if (J.m_usMergeEntry == 0xFFFF) {
            J.m_uiMergeWord = 1;
            if (J.EntryCount() == 0) J.m_operands.Append(kDefaultEntry);
            J.m_usMergeEntry = static_cast<MUINT16>(J.EntryCount() - 1);
            StoreOperand(J, e);
            if (J.m_uiKind == kIrLaneCombine)
                TieOnCloser(Q, e);
            else if (J.m_uiKind == kIrCopy)
                J.m_uiKind = kIrPlain;
        } else if (!SameRegister(J.GetMergeOperand(), e)) {
            TieOnCloser(Q, e);
        }
    }
}

}  // namespace

MUINT32 TieBlockRegisters(PassContext& P) {
    CgVector<MUINT32> openers;
    WordList entering, leaving;
    const MUINT32 n = P.m_passForm.Size();
    for (MUINT32 i = 0; i < n; ++i) {
        const MUINT32 kind = P.m_passForm[i].m_uiKind;
        if (kind == kIrLoopOpen || kind == kIrCondOpen) {
            openers.PushBack(i);
        } else if ((kind == kIrLoopClose || kind == kIrCondClose) && !openers.IsEmpty()) {
            TieBlock(P, openers.Back(), i, entering, leaving);
            openers.PopBack();
        }
    }
    return 1;
}
