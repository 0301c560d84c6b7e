// Expression trees labelled from their roots: tree ids, depths and
// register needs.
#include "shader/codegen/passes/GroupPassSupport.h"

using namespace pfw;
using namespace grouppass;

namespace {

struct TreeLabel {
    MUINT16 m_usDepth;
    MUINT16 m_usSeen;
    MUINT16 m_usTreeId;
    MUINT32 m_uiVisited;
    MUINT32 m_uiSplit;
};

// A set of indices below a bound with the smallest member found through a
// summary word per 4096 indices.
class IndexSet {
public:
    bool Init(MUINT32 n) {
        const MUINT32 words = (n + 63) / 64;
        return m_vWords.Assign(words, 0) && m_vSummary.Assign((words + 63) / 64, 0);
    }
    void Add(MUINT32 k) {
        m_vWords[k >> 6] |= MUINT64{1} << (k & 63);
        m_vSummary[k >> 12] |= MUINT64{1} << ((k >> 6) & 63);
    }
    void Remove(MUINT32 k) {
        MUINT64& w = m_vWords[k >> 6];
        w &= ~(MUINT64{1} << (k & 63));
        if (w == 0) m_vSummary[k >> 12] &= ~(MUINT64{1} << ((k >> 6) & 63));
    }
    // The smallest member, or all ones.
    MUINT32 First() const {
        for (MUINT32 s = 0; s < m_vSummary.Size(); ++s)
            if (m_vSummary[s] != 0) {
                const MUINT32 w = s * 64 + static_cast<MUINT32>(__builtin_ctzll(m_vSummary[s]));
                return w * 64 + static_cast<MUINT32>(__builtin_ctzll(m_vWords[w]));
            }
        return 0xFFFFFFFF;
    }

private:
    CgVector<MUINT64> m_vWords;
    CgVector<MUINT64> m_vSummary;
};

// The labels of the instructions waiting to be labelled, by index: the
// smallest waiting index, and the smallest whose label has seen as many
// readers as the instruction has, come from two index sets.
class LabelTable {
public:
    explicit LabelTable(const PassContext& P) : m_P(P) {}
    bool Init(MUINT32 n) { return m_vLabels.Assign(n, TreeLabel{}) && m_waiting.Init(n) && m_ready.Init(n); }
    bool IsEmpty() const { return m_uiCount == 0; }
    TreeLabel* Find(MUINT32 k) { return m_waiting.Has(k) ? &m_vLabels[k] : nullptr; }
    void Put(MUINT32 k, const TreeLabel& t) {
        if (!m_waiting.Has(k)) ++m_uiCount;
        m_waiting.Add(k);
        m_vLabels[k] = t;
        Update(k);
    }
    // After a change of the label's seen count.
    void Update(MUINT32 k) {
        if (m_vLabels[k].m_usSeen == static_cast<const IrInstrVector&>(m_P.m_passForm)[k].m_usReaderCount)
            m_ready.Add(k);
        else
            m_ready.Remove(k);
    }
    void Erase(MUINT32 k) {
        if (!m_waiting.Has(k)) return;
        --m_uiCount;
        m_waiting.Remove(k);
        m_ready.Remove(k);
    }
    // The smallest ready index; with none ready, the smallest index.
    MUINT32 Next() const {
        const MUINT32 x = m_ready.First();
        return x != 0xFFFFFFFF ? x : m_waiting.First();
    }

private:
    class Members : public IndexSet {
    public:
        bool Init(MUINT32 n) { return IndexSet::Init(n) && m_vBits.Assign(n, 0); }
        bool Has(MUINT32 k) const { return k < m_vBits.Size() && m_vBits[k] != 0; }
        void Add(MUINT32 k) {
            m_vBits[k] = 1;
            IndexSet::Add(k);
        }
        void Remove(MUINT32 k) {
            m_vBits[k] = 0;
            IndexSet::Remove(k);
        }

    private:
        CgVector<MUINT8> m_vBits;
    };
    const PassContext& m_P;
    CgVector<TreeLabel> m_vLabels;
    Members m_waiting;
    IndexSet m_ready;
    MUINT32 m_uiCount = 0;
};

}  // namespace

MUINT32 ComputeTreeLabels(PassContext& P) {
    const MUINT32 n = P.m_passForm.Size();
    LabelTable labels(P);
    if (!labels.Init(n)) return 0;
    MUINT16 counter = 0;
    for (MINT32 start = static_cast<MINT32>(n) - 1, roots = 0;;) {
        const MINT32 j = IrSearchBackward(P, start, kOutputBothLanes, 0x231);
        if (j <= 0) break;
        labels.Put(static_cast<MUINT32>(j), {0, 0, ++counter, 0, 0});
        if (++roots == 32) break;
        start = j - 1;
    }
    for (GroupList::Node* r = P.m_regionList.Last(); r != nullptr; r = P.m_regionList.Prev(r))
        for (MUINT16 x : {r->value->m_usOpener, r->value->m_usCloser}) {
            if (x == 0xFFFF || x >= n) continue;
            const TreeLabel root = {0, 0, ++counter, 0, 0};
            labels.Put(x, root);
            P.m_passForm[x].m_usTreeId = root.m_usTreeId;
        }
    CgVector<MUINT16> scratch;
    while (!labels.IsEmpty()) {
        const MUINT32 x = labels.Next();
        TreeLabel N = *labels.Find(x);
        IrInstr& X = P.m_passForm[x];
        scratch.Clear();
        const MUINT32 c = X.OperandCount();
        for (MUINT32 k = 0; k < c; ++k) {
            const MUINT16 d = Definer(X.m_operands.Entry(k));
            if (d == 0xFFFF || d >= n) continue;
            MUINT32 at = 0;
            while (at < scratch.Size() && scratch[at] < d) ++at;
            if (at < scratch.Size() && scratch[at] == d) continue;
            if (!scratch.InsertAt(at, d)) return 0;
        }
        if (N.m_uiVisited != 0) return 0;
        N.m_uiVisited = 1;
        const bool split = X.m_uiKind == kIrSecondPredicate;
        for (MUINT16 d : scratch) {
            TreeLabel* D = labels.Find(d);
            if (D == nullptr) {
                labels.Put(d, {static_cast<MUINT16>(N.m_usDepth + 1), 1, N.m_usTreeId, 0, 0});
                D = labels.Find(d);
            } else {
                if (D->m_usDepth <= N.m_usDepth) D->m_usDepth = static_cast<MUINT16>(N.m_usDepth + 1);
                ++D->m_usSeen;
                labels.Update(d);
                if (!split && D->m_usTreeId != N.m_usTreeId && D->m_uiSplit == 0) D->m_usTreeId = ++counter;
            }
            if (split) {
                ++counter;
                N.m_uiSplit = D->m_uiSplit = 1;
                N.m_usTreeId = D->m_usTreeId = counter;
            }
        }
        X.m_usTreeDepth = N.m_usDepth;
        X.m_usTreeId = N.m_usTreeId;
        labels.Erase(x);
    }
    for (MUINT32 k = 0; k < n; ++k) {
        IrInstr& K = P.m_passForm[k];
        scratch.Clear();
        MUINT32 lo = 0xFFFFFFFF, hi = 0;
        const MUINT32 c = K.OperandCount();
        for (MUINT32 e = 0; e < c; ++e) {
            const MUINT16 d = Definer(K.m_operands.Entry(e));
            if (d == 0xFFFF || d >= n) continue;
            bool seen = false;
            for (MUINT16 y : scratch) seen = seen || y == d;
            if (seen) continue;
            if (!scratch.PushBack(d)) return 0;
            const MUINT32 need = P.m_passForm[d].m_usRegisterNeed;
            if (need < lo) lo = need;
            if (need > hi) hi = need;
        }
        K.m_usRegisterNeed = static_cast<MUINT16>(NeedOf(scratch.Size(), lo, hi));
    }
    return 1;
}
