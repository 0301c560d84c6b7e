// Every definition renamed, with one-lane writes completed into
// whole-register writes.
#include "shader/codegen/BuiltinConstants.h"
#include "shader/codegen/CodeGenContext.h"
#include "shader/codegen/Passes.h"

using namespace pfw;

namespace {

// The fill of the lanes a renamed partial definition does not write.
constexpr OperandWord kLaneFillLane0 = builtin::Read(builtin::kLaneFill, builtin::kX) | kLane0;
static_assert(kLaneFillLane0 == 0x2400F9C8 && (kLaneFillLane0 | kBothLanes) == 0x2C00F9C8);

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
                    N->AddOperand(kLaneFillLane0);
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
            N->AddOperand(kLaneFillLane0 | kBothLanes);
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
