// The groups scheduled in the order their dependencies and ranks allow.
#include "shader/codegen/passes/GroupPassSupport.h"

using namespace pfw;
using namespace grouppass;

namespace {

// Rebuilds the group list from its end to its front, so that each group lands ahead of the groups
// that depend on it. Groups without dependents seed the ready list. Each round sorts that list,
// takes the first entry whose seen count has reached the group's dependents, pushes that group to
// the front and credits its dependencies. The index must hold every group before the list is
// cleared, since later rounds find groups only by tree id.
struct ReadyEntry {
    MUINT16 m_usTreeId;
    MUINT16 m_usLevel;
    MUINT16 m_usRank;
    MUINT16 m_usSeen;
    MUINT16 m_usFirst;
    MUINT16 m_usKindOne;
};

ReadyEntry EntryFor(const InstrGroup& g, MUINT16 seen) {
    return {g.m_usTreeId, g.m_usLevel, g.m_usRank, seen, g.m_usFirstInstruction, g.m_usKindOne};
}

// Being taken earlier means standing later in the result. With equal kinds and first instructions
// 12 and 40, the group at 40 is taken first and 12 is then pushed in front of it.
bool Outranks(const ReadyEntry& x, const ReadyEntry& r) {
    if (x.m_usKindOne != r.m_usKindOne) return x.m_usKindOne > r.m_usKindOne;
    if (x.m_usFirst != r.m_usFirst) return x.m_usFirst > r.m_usFirst;
    return x.m_usRank > r.m_usRank;
}

}  // namespace

MUINT32 ScheduleGroups(PassContext& P) {
    GroupIndex index;
    CgVector<ReadyEntry> ready, scratch;
    for (GroupList::Node* node = P.m_groupList.Last(); node != nullptr; node = P.m_groupList.Prev(node)) {
        InstrGroup* G = node->value;
        if (!index.Add(G)) return 0;
        // Set before EntryFor copies it into the ready entry; an empty group keeps the value it
        // had.
        if (!G->m_vInstructions.IsEmpty()) G->m_usFirstInstruction = G->m_vInstructions[0];
        if (G->m_usDependents == 0 && !ready.PushBack(EntryFor(*G, 0))) return 0;
    }
    const MUINT32 groups = P.m_groupList.Size();
    ClearGroups(P.m_groupList);
    for (MUINT32 taken = 0; !ready.IsEmpty(); ++taken) {
        if (taken == groups) return 0;  // a group taken twice: a dependency cycle
        scratch.Clear();
        for (const ReadyEntry& e : ready)
            if (!scratch.PushBack(e)) return 0;
        ready.Clear();
        for (const ReadyEntry& x : scratch) {
            MUINT32 at = 0;
            while (at < ready.Size() && !Outranks(x, ready[at])) ++at;
            ready.InsertAt(at, x);  // within the capacity just emptied
        }
        MUINT32 e = 0;
        InstrGroup* G = nullptr;
        for (; e < ready.Size(); ++e) {
            G = index.Find(ready[e].m_usTreeId);
            // A group with two dependents enters the list with seen 1 and is passed over until the
            // second dependent is taken and raises it to 2.
            if (G != nullptr && ready[e].m_usSeen == G->m_usDependents) break;
        }
        if (e == ready.Size()) return 0;  // nothing ready: a dependency cycle
        if (!P.m_groupList.PushFront(G)) return 0;
        G->AddRef();
        for (MUINT16 d : G->m_vDependencies) {
            MUINT32 k = 0;
            while (k < ready.Size() && ready[k].m_usTreeId != d) ++k;
            if (k < ready.Size()) {
                ++ready[k].m_usSeen;
                continue;
            }
            InstrGroup* D = index.Find(d);
            // The insertion moves the taken entry from e to e + 1, so e must follow it or EraseAt
            // would drop the new dependency instead.
            if (D == nullptr || !ready.InsertAt(e, EntryFor(*D, 1))) return 0;
            ++e;
        }
        ready.EraseAt(e);
    }
    return 1;
}
