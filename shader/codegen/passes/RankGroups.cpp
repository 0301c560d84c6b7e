// The groups ranked by the registers their trees need.
#include "shader/codegen/passes/GroupPassSupport.h"

using namespace pfw;
using namespace grouppass;

namespace {

// A group waiting for its level: the highest level asked for so far, and how many of its
// dependents have been handled.
struct LevelEntry {
    MUINT16 m_usTreeId;
    MUINT16 m_usLevel;
    MUINT16 m_usSeen;
};

MINT32 FindEntry(const CgVector<LevelEntry>& l, MUINT16 id) {
    for (MUINT32 k = 0; k < l.Size(); ++k)
        if (l[k].m_usTreeId == id) return static_cast<MINT32>(k);
    return -1;
}

}  // namespace

// Works in two steps: levels go down from the groups without dependents, then ranks are built up
// in list order from the ranks of the dependencies. Returns 0 on a failed allocation, an unknown
// dependency or a cycle.
MUINT32 RankGroups(PassContext& P) {
    GroupIndex index;
    CgVector<LevelEntry> work;
    for (GroupList::Node* node = P.m_groupList.Last(); node != nullptr; node = P.m_groupList.Prev(node)) {
        InstrGroup* G = node->value;
        if (!index.Add(G)) return 0;
        if (G->m_usDependents == 0 && !work.PushBack({G->m_usTreeId, 0, 0})) return 0;
    }
    for (MUINT32 done = 0; !work.IsEmpty(); ++done) {
        if (done == P.m_groupList.Size()) return 0;  // a group met twice: a dependency cycle
        MUINT32 w = 0;
        InstrGroup* G = nullptr;
        for (; w < work.Size(); ++w) {
            G = index.Find(work[w].m_usTreeId);
            // A group is ready once all its dependents were handled, since only then is its level
            // final.
            if (G != nullptr && work[w].m_usSeen == G->m_usDependents) break;
        }
        if (w == work.Size()) return 0;  // nothing ready: a dependency cycle
        // Copied, because the inserts below shift the entries.
        const LevelEntry W = work[w];
        for (MUINT16 d : G->m_vDependencies) {
            const MINT32 e = FindEntry(work, d);
            if (e >= 0) {
                LevelEntry& E = work[static_cast<MUINT32>(e)];
                // Under a dependent of level 3, an entry at 2 rises to 4 and one at 5 stays.
                if (E.m_usLevel <= W.m_usLevel) E.m_usLevel = static_cast<MUINT16>(W.m_usLevel + 1);
                ++E.m_usSeen;
            } else {
                if (index.Find(d) == nullptr) return 0;
                if (!work.InsertAt(w, {d, static_cast<MUINT16>(W.m_usLevel + 1), 1})) return 0;
                // The insert pushed the current group one place on; w follows it so that EraseAt
                // removes the right entry.
                ++w;
            }
        }
        G->m_usLevel = W.m_usLevel;
        work.EraseAt(w);
    }
    for (GroupList::Node* node = P.m_groupList.First(); node != nullptr; node = P.m_groupList.Next(node)) {
        InstrGroup& G = *node->value;
        const MUINT32 n = G.m_vDependencies.Size();
        // Without dependencies, NeedOf gets lo at its maximum and hi at 0.
        MUINT32 lo = 0xFFFFFFFF, hi = 0;
        for (MUINT16 d : G.m_vDependencies) {
            const InstrGroup* H = index.Find(d);
            const MUINT32 r = H != nullptr ? H->m_usRank : 0;
            if (r < lo) lo = r;
            if (r > hi) hi = r;
        }
        G.m_usRank = static_cast<MUINT16>(NeedOf(n, lo, hi));
    }
    return 1;
}
