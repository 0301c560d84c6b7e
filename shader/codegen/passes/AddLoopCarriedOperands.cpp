// Registers read across loops and conditionals become operands of their
// block markers.
#include "shader/codegen/CodeGenContext.h"
#include "shader/codegen/Passes.h"

using namespace pfw;

namespace {

using WordList = CgVector<OperandWord>;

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
            const OperandWord c = MakeOperand(kKindLoopCarried, At(i).m_uiDest) | kLane0;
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
