// The groups flattened into the emission order.
#include "shader/codegen/passes/GroupPassSupport.h"

using namespace pfw;
using namespace grouppass;

// Joins the members of the groups, walking the list from its last group to its first, into one new
// group that ends up as the list's sole entry. Along the way a record gets its group's position in
// that walk, and sizes, links and ranks are summed for the integer means in m_auiAverages, since
// the old groups are emptied and released before the means are taken. A failed push releases the
// new group and returns 0.
MUINT32 FlattenGroups(PassContext& P) {
    InstrGroup* F = InstrGroup::Create();
    if (F == nullptr) return 0;
    MINT32 ordinalSum = 0, ordinalCount = 0, groups = 0;
    MINT32 sums[5] = {};
    MUINT32 g = 0;
    for (GroupList::Node* node = P.m_groupList.Last(); node != nullptr; node = P.m_groupList.Prev(node), ++g) {
        InstrGroup& G = *node->value;
        for (MUINT16 x : G.m_vInstructions) {
            if (x < P.m_passForm.Size()) P.m_passForm[x].m_usGroupOrdinal = static_cast<MUINT16>(g);
            if (!F->m_vInstructions.PushBack(x)) {
                F->Release();
                return 0;
            }
            // Members of group 0 stay out of both the sum and the count.
            if (g != 0) {
                ordinalSum += static_cast<MINT32>(g);
                ++ordinalCount;
            }
        }
        sums[0] += static_cast<MINT32>(G.m_vInstructions.Size());
        sums[1] += static_cast<MINT32>(G.m_vDependencies.Size());
        sums[2] += G.m_usDependents;
        sums[3] += G.m_usKindOne;
        sums[4] += G.m_usRank;
        ++groups;
        G.m_vInstructions.Clear();
        G.m_vDependencies.Clear();
    }
    ClearGroups(P.m_groupList);
    if (!P.m_groupList.PushBack(F)) {
        F->Release();
        return 0;
    }
    F->m_usTreeId = F->m_usLevel = F->m_usRank = 0;
    P.m_auiAverages[0] = static_cast<MUINT32>(ordinalCount != 0 ? ordinalSum / ordinalCount : 0);
    for (MUINT32 k = 0; k < 5; ++k) P.m_auiAverages[k + 1] = static_cast<MUINT32>(groups != 0 ? sums[k] / groups : 0);
    return 1;
}
