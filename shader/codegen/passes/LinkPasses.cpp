// Definition links (one per lane of every operand) with the use and reader
// counts they imply, and the removal of what nobody reads.
#include "shader/codegen/CodeGenContext.h"
#include "shader/codegen/Passes.h"

using namespace pfw;

namespace {

using IndexList = CgVector<MUINT16>;

// Links register operands to the records that define them, counts uses per lane and readers per
// record, and then uses those links and counts to clear records whose results go unread.
// LinkDefinitions has to run before RemoveDeadInstructions, which lowers the stored counts and
// never recounts. Every operand adds to the uses of the lanes it reads, but a record is one reader
// of a definer however many of its operands name it, hence the short index lists searched here.
// Links point backwards, so a sweep from last to first meets a reader before its definers.
bool Contains(const IndexList& l, MUINT16 x) {
    for (MUINT16 y : l)
        if (y == x) return true;
    return false;
}

}  // namespace

// The records in order, each operand linked to the nearest record before
// its own whose destination names its register (kind and number), which a
// table of the newest definition of each register answers; the counts the
// links imply do not depend on the order the records are taken in. Then the
// sample pairs, from the last record to the first.
MUINT32 LinkDefinitions(PassContext& P) {
    IndexList definers, counted;
    definers.Reserve(256);
    counted.Reserve(256);
    CgRegisterTable newest;
    const MUINT32 size = P.m_passForm.Size();
    // Links are 16 bits wide and 0xFFFF means none. With exactly 0x10000 records the last one has
    // index 0xFFFF, but no later record exists whose operand could link to it.
    if (size > 0x10000) return 0;
    for (MUINT32 i = 0; i < size; ++i) {
        definers.Clear();
        counted.Clear();
        IrInstr& I = P.m_passForm[i];
        const MUINT32 n = I.OperandCount();
        for (MUINT32 k = 0; k < n; ++k) {
            OperandEntry& e = I.m_operands.Entry(k);
            e.m_usLink0 = e.m_usLink1 = 0xFFFF;
            if (!IsRegisterKind(OperandKindOf(e.m_uiWord))) continue;
            // The record's own destination enters the table only after its operands are done, so
            // an instruction that reads and writes the same register links to the earlier
            // definition, not to itself.
            const MUINT32 d = newest.Get(e.m_uiWord);
            if (d == CgRegisterTable::kNone) continue;
            if (!definers.PushBack(static_cast<MUINT16>(d))) return 0;
            IrInstr& D = P.m_passForm[d];
            if ((e.m_uiWord & kLane0) != 0) {
                e.m_usLink0 = static_cast<MUINT16>(d);
                ++D.m_usLane0Uses;
            }
            if ((e.m_uiWord & kLane1) != 0) {
                e.m_usLink1 = static_cast<MUINT16>(d);
                ++D.m_usLane1Uses;
            }
        }
        // Two operands that both read both lanes of record 7 give it two uses per lane but one
        // reader.
        for (MUINT16 d : definers) {
            if (Contains(counted, d)) continue;
            IrInstr& D = P.m_passForm[d];
            if (++D.m_usReaderCount > 1) D.m_uiMultipleReaders = 1;
            if (!counted.PushBack(d)) return 0;
        }
        const OperandWord dest = P.m_passForm[i].m_uiDest;
        if (IsRegisterKind(OperandKindOf(dest)) && !newest.Set(dest, i)) return 0;
    }
    // The lower pair is written last and wins: if records 4, 5 and 6 are samples that all have
    // pairing set, 5 first gets partner 6 and then 4, while 6 keeps 5.
    for (MUINT32 i = size; i-- > 0;) {
        IrInstr& I = P.m_passForm[i];
        if (I.m_uiKind == kIrSample && I.m_uiPairing != 0 && i + 1 < size &&
            P.m_passForm[i + 1].m_uiKind == kIrSample) {
            I.m_usPartner = static_cast<MUINT16>(i + 1);
            P.m_passForm[i + 1].m_usPartner = static_cast<MUINT16>(i);
        }
    }
    return 1;
}

namespace {

class DeadInstructionRemover {
public:
    explicit DeadInstructionRemover(PassContext& P) : m_P(P) {
        m_before.Reserve(256);
        m_after.Reserve(256);
    }

    MUINT32 Run() {
        do {
            m_bChanged = false;
            for (MUINT32 i = m_P.m_passForm.Size(); i-- > 0;)
                if (!Visit(i)) return 0;
        } while (m_bChanged);
        return 1;
    }

private:
    PassContext& m_P;
    // Definers the current record linked to before and after a change; those only in the first
    // list lose a reader. Start empties both for each record.
    IndexList m_before, m_after;
    bool m_bChanged = false;
    // Set when a list cannot grow inside a helper that returns nothing; Visit reports it, and Run
    // then returns 0.
    bool m_bFailed = false;

    IrInstr& At(MUINT32 i) { return m_P.m_passForm[i]; }
    void Start() {
        m_before.Clear();
        m_after.Clear();
    }
    void Note(IndexList& l, MUINT16 x) {
        if (x != 0xFFFF && x < m_P.m_passForm.Size() && !l.PushBack(x)) m_bFailed = true;
    }
    static void Lower(MUINT16& count) {
        // Stops at zero, since a wrapped count of 65535 would keep the definer forever.
        if (count != 0) --count;
    }
    void LowerUse(MUINT16 link, MUINT32 lane) {
        if (link == 0xFFFF || link >= m_P.m_passForm.Size()) return;
        Lower(lane == 0 ? At(link).m_usLane0Uses : At(link).m_usLane1Uses);
    }
    // Every definer linked before and no longer linked loses one reader.
    void ReleaseReaders() {
        for (MUINT32 x = 0; x < m_before.Size(); ++x) {
            const MUINT16 d = m_before[x];
            if (Contains(m_after, d)) continue;
            // Adding d here keeps a repeated entry from lowering the count twice: with both lanes
            // linked to 7 the list is 7, 7, and 7 loses one reader.
            if (!m_after.PushBack(d)) m_bFailed = true;
            IrInstr& D = At(d);
            Lower(D.m_usReaderCount);
            if (D.m_usReaderCount <= 1) D.m_uiMultipleReaders = 0;
        }
    }

    // 1: removed, 0: stays.
    bool TryRemove(MUINT32 i) {
        IrInstr& I = At(i);
        const OperandWord d = I.m_uiDest;
        // Outputs stay, and so does whatever has no destination: besides the
        // empty word and a word without lanes, the null-word destination of
        // the function, plain-block and switch markers.
        if (OperandKindOf(d) == kKindOutput || OperandKindOf(d) >= kKindNull || OperandLaneBits(d) == 0) return false;
        Start();
        const MUINT32 n = I.OperandCount();
        for (MUINT32 k = 0; k < n; ++k) {
            OperandEntry& e = I.m_operands.Entry(k);
            Note(m_before, e.m_usLink0);
            Note(m_before, e.m_usLink1);
            LowerUse(e.m_usLink0, 0);
            LowerUse(e.m_usLink1, 1);
        }
        ReleaseReaders();
        // The record is emptied but not erased, so the indices held in other records' links stay
        // valid.
        At(i).Clear();
        m_bChanged = true;
        return true;
    }

    void Narrow(MUINT32 i) {
        IrInstr& I = At(i);
        Start();
        if (I.m_usLane0Uses == 0) I.m_uiDest &= ~kLane0;
        if (I.m_usLane1Uses == 0) I.m_uiDest &= ~kLane1;
        const MUINT32 destLanes = OperandLaneBits(I.m_uiDest) >> 26;
        const MUINT32 n = I.OperandCount();
        for (MUINT32 k = 0; k < n; ++k) {
            OperandEntry& e = I.m_operands.Entry(k);
            Note(m_before, e.m_usLink0);
            Note(m_before, e.m_usLink1);
            const MUINT32 f = e.m_uiFlags & 0xF;
            const OperandWord w = e.m_uiWord;
            OperandWord kept = OperandLaneBits(w);
            if ((f >> 2) != 0) {
                const MUINT32 u = destLanes & (f >> 2);
                // The upper two flag bits select the destination lanes this operand feeds; bit 0
                // and bit 1 give the source lane read for the first and second of them. With f =
                // 0xD (both lanes, swapped) and destLanes = 1, u is 1 and needed is 2, so only the
                // second source lane is kept. With the upper bits zero no lane is dropped.
                const MUINT32 needed = ((u >> 1) << ((f >> 1) & 1)) | ((u & 1) << (f & 1));
                kept &= needed << 26;
            }
            if (kept == 0) {
                e.m_uiWord = kNullOperand;
                if (k == I.m_usMergeEntry) I.m_usMergeEntry = 0xFFFF;
            } else {
                e.m_uiWord = (w & ~kBothLanes) | kept;
            }
            const OperandWord lost = OperandLaneBits(w) & ~kept;
            // Only lanes the word still had count as lost, so each use is lowered once and a later
            // sweep that drops nothing leaves m_bChanged alone.
            if ((lost & kLane0) != 0) {
                m_bChanged = true;
                LowerUse(e.m_usLink0, 0);
                e.m_usLink0 = 0xFFFF;
            }
            if ((lost & kLane1) != 0) {
                m_bChanged = true;
                LowerUse(e.m_usLink1, 1);
                e.m_usLink1 = 0xFFFF;
            }
        }
        for (MUINT32 k = 0; k < n; ++k) {
            Note(m_after, I.m_operands.Entry(k).m_usLink0);
            Note(m_after, I.m_operands.Entry(k).m_usLink1);
        }
        ReleaseReaders();
    }

    // Operands of loop openers and conditional closers that are the last
    // use of their value are released.
    void ReleaseBlockOperands(MUINT32 i) {
        IrInstr& I = At(i);
        Start();
        const MUINT32 n = I.OperandCount();
        // Entries from the merge or tie entry on, whichever comes first, are held back: with merge
        // at 3 and tie at 4, only entries 0 to 2 are tried first.
        MUINT32 limit = n;
        if (I.m_usMergeEntry != 0xFFFF && I.m_usMergeEntry < limit) limit = I.m_usMergeEntry;
        if (I.m_usTieEntry != 0xFFFF && I.m_usTieEntry < limit) limit = I.m_usTieEntry;
        for (MUINT32 k = 0; k < limit; ++k) {
            OperandEntry& e = I.m_operands.Entry(k);
            if (OperandKindOf(e.m_uiWord) == kKindLoopCarried) continue;
            for (MUINT32 lane = 0; lane < 2; ++lane) {
                MUINT16& link = lane == 0 ? e.m_usLink0 : e.m_usLink1;
                if (link == 0xFFFF || link >= m_P.m_passForm.Size()) continue;
                MUINT16& uses = lane == 0 ? At(link).m_usLane0Uses : At(link).m_usLane1Uses;
                // A lane with other uses keeps its link, so its operand stays non-null and the
                // held-back entries stay too.
                if (uses != 1) continue;
                uses = 0;
                Note(m_before, link);
                link = 0xFFFF;
                m_bChanged = true;
            }
            if (e.m_usLink0 == 0xFFFF && e.m_usLink1 == 0xFFFF) e.m_uiWord = kNullOperand;
        }
        bool allNull = true;
        for (MUINT32 k = 0; k < limit; ++k) {
            const OperandEntry& e = I.m_operands.Entry(k);
            Note(m_after, e.m_usLink0);
            Note(m_after, e.m_usLink1);
            if (OperandKindOf(e.m_uiWord) != kKindNull) allNull = false;
        }
        ReleaseReaders();
        if (!allNull) return;
        // Nothing before the limit is left, so the held-back entries go whatever their use counts.
        // The second ReleaseReaders call skips definers the first one already lowered, as they are
        // now in m_after.
        for (MUINT32 k = limit; k < n; ++k) {
            OperandEntry& e = I.m_operands.Entry(k);
            for (MUINT32 lane = 0; lane < 2; ++lane) {
                MUINT16& link = lane == 0 ? e.m_usLink0 : e.m_usLink1;
                if (link == 0xFFFF) continue;
                LowerUse(link, lane);
                Note(m_before, link);
                m_bChanged = true;
                link = 0xFFFF;
            }
            e.m_uiWord = kNullOperand;
        }
        I.m_usMergeEntry = I.m_usTieEntry = 0xFFFF;
        ReleaseReaders();
    }

    bool Visit(MUINT32 i) {
        IrInstr& I = At(i);
        if (I.m_usReaderCount == 0) {
            // A record without readers that TryRemove refuses, such as an output, goes on to the
            // block operand check below.
            if (TryRemove(i)) return !m_bFailed;
        } else if ((I.m_usLane0Uses == 0 || I.m_usLane1Uses == 0) && OperandKindOf(I.m_uiDest) < kKindNone &&
                   OperandLaneBits(I.m_uiDest) != 0) {
            Narrow(i);
            if ((At(i).m_usReaderCount == 0 || (At(i).m_usLane0Uses == 0 && At(i).m_usLane1Uses == 0)) &&
                TryRemove(i))
                return !m_bFailed;
        }
        if (At(i).m_uiKind == kIrCondClose || At(i).m_uiKind == kIrLoopOpen) ReleaseBlockOperands(i);
        return !m_bFailed;
    }
};

}  // namespace

MUINT32 RemoveDeadInstructions(PassContext& P) {
    DeadInstructionRemover r(P);
    return r.Run();
}
