// What nobody reads removed: unread instructions emptied, unread lanes
// narrowed.
#include "shader/codegen/CodeGenContext.h"
#include "shader/codegen/Passes.h"

using namespace pfw;

namespace {

// Works on the links between records: each operand names the record defining each of its lanes,
// and that record counts its uses per lane and its readers. Whatever drops an operand must lower
// these counts, or its definer would never become unread. Links are record indices, so removed
// records are emptied in place.
class DeadInstructionRemover {
public:
    explicit DeadInstructionRemover(PassContext& P) : m_P(P) {
        m_before.Reserve(256);
        m_after.Reserve(256);
    }

    MUINT32 Run() {
        // Going backwards meets a reader before an earlier definer, so a chain of unread
        // instructions can fall in one sweep. Another sweep follows any change, for definers that
        // stand after their readers.
        do {
            m_bChanged = false;
            for (MUINT32 i = m_P.m_passForm.Size(); i-- > 0;)
                if (!Visit(i)) return 0;
        } while (m_bChanged);
        return 1;
    }

private:
    PassContext& m_P;
    // Scratch lists of the definers linked before and after a change; Start must empty them before
    // each new record.
    IndexList m_before, m_after;
    bool m_bChanged = false;
    bool m_bFailed = false;

    IrInstr& At(MUINT32 i) { return m_P.m_passForm[i]; }
    void Start() {
        m_before.Clear();
        m_after.Clear();
    }
    void Note(IndexList& l, MUINT16 x) {
        // 0xFFFF means no link.
        if (x != 0xFFFF && x < m_P.m_passForm.Size() && !l.PushBack(x)) m_bFailed = true;
    }
    static void Lower(MUINT16& count) {
        if (count != 0) --count;
    }
    void LowerUse(MUINT16 link, MUINT32 lane) {
        if (link == 0xFFFF || link >= m_P.m_passForm.Size()) return;
        Lower(lane == 0 ? At(link).m_usLane0Uses : At(link).m_usLane1Uses);
    }
    // Every definer linked before and no longer linked loses one reader.
    void ReleaseReaders() {
        // m_before may name a definer several times, once per lane or operand. Pushing it onto
        // m_after makes the later ones skip: for {5, 5}, record 5 loses one reader, not two.
        for (MUINT32 x = 0; x < m_before.Size(); ++x) {
            const MUINT16 d = m_before[x];
            if (Contains(m_after, d)) continue;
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
            // Uses fall once per operand lane, while readers fall once per record in
            // ReleaseReaders.
            LowerUse(e.m_usLink0, 0);
            LowerUse(e.m_usLink1, 1);
        }
        ReleaseReaders();
        At(i).Clear();
        m_bChanged = true;
        return true;
    }

    void Narrow(MUINT32 i) {
        IrInstr& I = At(i);
        Start();
        // The destination is narrowed first, because the source lanes needed are worked out from
        // the lanes left in it.
        if (I.m_usLane0Uses == 0) I.m_uiDest &= ~kLane0;
        if (I.m_usLane1Uses == 0) I.m_uiDest &= ~kLane1;
        const MUINT32 destLanes = OperandLaneBits(I.m_uiDest) >> 26;
        const MUINT32 n = I.OperandCount();
        for (MUINT32 k = 0; k < n; ++k) {
            OperandEntry& e = I.m_operands.Entry(k);
            Note(m_before, e.m_usLink0);
            Note(m_before, e.m_usLink1);
            // The upper two flag bits name the destination lanes the operand feeds, the lower two
            // the source lane that each of them takes. With f = 0xD and only lane 0 left in the
            // destination, u is 1 and needed is 2, so source lane 1 is kept. When the upper bits
            // are zero, every lane stays.
            const MUINT32 f = e.m_uiFlags & 0xF;
            const OperandWord w = e.m_uiWord;
            OperandWord kept = OperandLaneBits(w);
            if ((f >> 2) != 0) {
                const MUINT32 u = destLanes & (f >> 2);
                const MUINT32 needed = ((u >> 1) << ((f >> 1) & 1)) | ((u & 1) << (f & 1));
                kept &= needed << 26;
            }
            if (kept == 0) {
                e.m_uiWord = kNullOperand;
                // The merge index must not go on naming an operand that is now null.
                if (k == I.m_usMergeEntry) I.m_usMergeEntry = 0xFFFF;
            } else {
                e.m_uiWord = (w & ~kBothLanes) | kept;
            }
            // Only lanes the word still had can be lost, so a repeated visit changes nothing and
            // the sweeps come to an end.
            const OperandWord lost = OperandLaneBits(w) & ~kept;
            if ((lost & kLane0) != 0) {
                m_bChanged = true;
                LowerUse(e.m_usLink0, 0);
                // Cutting the link keeps a later removal of this record from lowering the same
                // count again.
                e.m_usLink0 = 0xFFFF;
            }
            if ((lost & kLane1) != 0) {
                m_bChanged = true;
                LowerUse(e.m_usLink1, 1);
                e.m_usLink1 = 0xFFFF;
            }
        }
        // Gathered after all operands were narrowed: a definer that still feeds one of them keeps
        // this record as a reader.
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
        // Operands from the first merge or tie entry on are held back; they go only when
        // everything before them is null.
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
                // A count of one means this operand is the last use; with more, the link stays.
                if (uses != 1) continue;
                uses = 0;
                Note(m_before, link);
                link = 0xFFFF;
                m_bChanged = true;
            }
            // An operand that had no links to begin with is nulled here as well.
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
        // The lists were not emptied since the first release, so a definer already released there
        // is in m_after and does not lose a second reader.
        ReleaseReaders();
    }

    // A record nobody reads is removed, and one with a single unread lane is narrowed. Markers
    // that TryRemove turns down because they have no destination go on to the release of their
    // operands.
    bool Visit(MUINT32 i) {
        IrInstr& I = At(i);
        if (I.m_usReaderCount == 0) {
            if (TryRemove(i)) return !m_bFailed;
        } else if ((I.m_usLane0Uses == 0 || I.m_usLane1Uses == 0) && OperandKindOf(I.m_uiDest) < kKindNone &&
                   OperandLaneBits(I.m_uiDest) != 0) {
            Narrow(i);
            if ((At(i).m_usReaderCount == 0 || (At(i).m_usLane0Uses == 0 && At(i).m_usLane1Uses == 0)) && TryRemove(i))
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
