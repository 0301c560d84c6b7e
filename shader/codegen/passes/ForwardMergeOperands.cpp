// Merge operands that preserve dead lanes are dropped or moved onto a later
// partial write.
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
            if (I.m_uiKind == kIrLoopOpen)
                ++depth;
            else if (I.m_uiKind == kIrLoopClose)
                --depth;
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
    CgVector<MUINT64> m_reads;  // (kind and register) << 32 | record << 16 | entry, sorted
    CgVector<MUINT64> m_added;  // the same for the operands of changed records, sorted
    MUINT32 m_uiKinds = 0;      // the kinds filed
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
            if (k > 0xFFFF ||
                !m_added.InsertAt(
                    static_cast<MUINT32>(std::lower_bound(m_added.begin(), m_added.end(), e) - m_added.begin()), e))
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
