// The ready lists of the bottom-up schedule: what the next turn may place,
// and the chains that feed kind-16 instructions, kept together.
#include "shader/codegen/Emission.h"

namespace {

EmissionEntry Fresh(const PassContext& P, MUINT16 p) {
    EmissionEntry e;
    e.m_uiSpare = 0;
    e.Init(p, 0);
    e.CopyKeys(static_cast<const IrInstrVector&>(P.m_passForm)[p]);
    return e;
}

bool RemoveMember(InstrGroup* g, MUINT16 i) { return g != nullptr && g->RemoveInstruction(i); }

// The producer feeding an instruction through its first operand, or 0xFFFF.
MUINT16 Feeding(const IrInstr& I) { return I.OperandCount() > 0 ? I.m_operands.Entry(0).m_usLink0 : 0xFFFF; }

}  // namespace

MUINT32 EmissionState::CollectReady(MUINT32* puiAppended, PassContext& P, MUINT16 n, EmissionList& K, EmissionList& N,
                                    InstrGroup* pRegion, MUINT32 uiMode) {
    const MUINT32 size = P.m_passForm.Size();
    const IrInstrVector& form = P.m_passForm;  // read only, but for the use counts below
    m_bOnlyJoined = false;
    m_vRegionTaken.Clear();
    m_bRegionTakenKept = true;
    // Which instructions the two lists hold, looked up for every producer.
    if (++m_uiListEpoch == 0) {
        // Marks of earlier calls could match the new epoch: all cleared.
        if (!m_vInCurrent.Assign(m_vInCurrent.Size(), 0) || !m_vInNext.Assign(m_vInNext.Size(), 0)) return 0;
        m_uiListEpoch = 1;
    }
    if (!m_vInCurrent.GrowTo(size, 0) || !m_vInNext.GrowTo(size, 0)) return 0;  // new marks are 0, no epoch
    const MUINT32 epoch = m_uiListEpoch;
    // The marks stay where they are for the whole call.
    MUINT32* const inCurrent = m_vInCurrent.Data();
    MUINT32* const inNext0 = m_vInNext.Data();
    // An instruction that K names twice, an index past the form, or a list
    // N not empty at the start makes every entry that stays ask whether N
    // holds it already; else none need ask (a producer joins N only when K
    // does not hold it).
    bool lookUp = uiMode != 0 || !N.IsEmpty();
    for (const EmissionEntry& E : K) {
        if (E.m_usIndex >= size) {
            lookUp = true;
            continue;
        }
        lookUp = lookUp || inCurrent[E.m_usIndex] == epoch;
        inCurrent[E.m_usIndex] = epoch;
    }
    for (const EmissionEntry& F : N)
        if (F.m_usIndex < size) inNext0[F.m_usIndex] = epoch;
    const auto inNext = [&](MUINT16 i) { return i < size && inNext0[i] == epoch; };
    m_vJoined.Clear();
    bool joinedKept = !lookUp;  // the joined positions are all listed
    // Entries of K that stay go over in runs of neighbours, copied together
    // before anything else is appended (and at the end).
    MUINT32 runStart = 0, runLength = 0;
    const auto flush = [&]() {
        const bool ok = N.AppendRange(K.Data() + runStart, runLength) != 0;
        runLength = 0;
        return ok;
    };
    const auto append = [&](const EmissionEntry& e) {
        if (!flush() || !N.PushBack(e)) return false;
        if (e.m_usIndex < size) inNext0[e.m_usIndex] = epoch;
        if (joinedKept && !m_vJoined.PushBack(N.Size() - 1)) joinedKept = false;
        return true;
    };
    const EmissionEntry* const entries = K.Data();
    const MUINT32 count = K.Size();
    for (MUINT32 at = 0; at < count; ++at) {
        if (!lookUp) {
            // The entries up to the next placed one stay, in one run.
            MUINT32 end = at;
            while (end < count && (entries[end].m_usTag > n || entries[end].m_uiDeferred != 0)) ++end;
            if (end != at) {
                if (runLength != 0 && runStart + runLength != at && !flush()) return 0;
                if (runLength == 0) runStart = at;
                runLength += end - at;
                *puiAppended = 1;
                at = end;
                if (at == count) break;
            }
        }
        const EmissionEntry& E = entries[at];
        const MUINT16 i = E.m_usIndex;
        if (i >= size) return 0;
        bool release = true;
        if (uiMode == 1) {
            const IrInstr& I = form[i];
            if (I.m_uiKind != kIrSample) {
                release = false;
            } else {
                const MUINT16 rel = I.m_usPartner;
                const bool pending = I.m_usReaderCount != 0 || (rel < size && form[rel].m_usReaderCount != 0);
                release = !pending;
                if (release && P.m_regionList.Size() >= 2) {
                    if (RemoveMember(pRegion, i)) {
                        if (m_bRegionTakenKept && !m_vRegionTaken.PushBack(i)) m_bRegionTakenKept = false;
                    } else {
                        bool found = false;
                        for (auto* node = P.m_regionList.First(); node != nullptr && !found;
                             node = P.m_regionList.Next(node))
                            found = RemoveMember(node->value, i);
                        if (!found) return 0;
                    }
                }
            }
        } else if (lookUp) {
            release = !(E.m_usTag > n || E.m_uiDeferred != 0);
        }
        if (!release) {
            if (!inNext(i)) {
                if (runLength != 0 && runStart + runLength != at && !flush()) return 0;
                if (runLength == 0) runStart = at;
                ++runLength;
                inNext0[i] = epoch;
                *puiAppended = 1;
            }
            continue;
        }
        m_vCandidates.Clear();
        m_vSeen.Clear();
        const IrInstr& I = form[i];
        for (MUINT32 k = 0; k < I.OperandCount(); ++k) {
            const OperandEntry& oe = I.m_operands.Entry(k);
            for (MUINT16 p : {oe.m_usLink0, oe.m_usLink1}) {
                if (p == 0xFFFF) continue;
                *puiAppended = 1;
                if (!m_vCandidates.PushBack(p)) return 0;
                if (p < size && !inNext(p) && inCurrent[p] != epoch && !append(Fresh(P, p))) return 0;
            }
        }
        if (form[i].m_uiKind == kIrSample) {
            for (MUINT16 d : m_vCandidates) {
                bool seen = false;
                for (MUINT16 s : m_vSeen) seen = seen || s == d;
                if (seen || d >= size) continue;
                IrInstr& D = P.m_passForm[d];
                if (D.m_usReaderCount != 0) {
                    --D.m_usReaderCount;
                    const MINT16 s = static_cast<MINT16>(n);
                    if (s <= D.m_sLiveFirst) D.m_sLiveFirst = s;
                    if (s >= D.m_sLiveLast) D.m_sLiveLast = s;
                }
                if (!m_vSeen.PushBack(d)) return 0;
            }
        }
    }
    if (!flush()) return 0;
    m_bOnlyJoined = joinedKept;

    // Kind-16 instructions followed by the chains that feed them.
    for (MUINT32 f = 0; f < N.Size(); ++f) {
        const IrInstr& X = form[N[f].m_usIndex];
        if (X.m_uiKind != kIrSecondPredicate) continue;
        N[f].m_uiHold = 1;
        if (X.OperandCount() == 0) continue;
        MUINT32 q = f + 1;
        MUINT16 d = Feeding(X);
        while (d != 0xFFFF && d < size) {
            if (!(q < N.Size() && N[q].m_usIndex == d)) {
                m_bOnlyJoined = false;  // entries move
                for (MUINT32 k = 0; k < N.Size(); ++k)
                    if (N[k].m_usIndex == d) {
                        N.EraseAt(k);
                        if (k < q) --q, --f;
                        break;
                    }
                EmissionEntry e = Fresh(P, d);
                e.m_uiHold = 1;
                if (!N.InsertAt(q, e)) return 0;
            }
            ++q;
            const IrInstr& Dd = form[d];
            if (Dd.OperandCount() == 0) break;
            const MUINT16 next = Feeding(Dd);
            if (next == 0xFFFF || Dd.m_uiKind != kIrSecondPredicate) break;
            d = next;
        }
    }
    return 1;
}
