// The groups linked to the groups whose results they read.
#include "shader/codegen/passes/GroupPassSupport.h"

using namespace pfw;
using namespace grouppass;

// Maps the first instruction of each group to that group, then looks up the definers of every
// operand in that map to fill each group's dependency ids and dependent count. The first walk over
// the list has to finish before the second, because it also resets the counts that the second
// raises on other groups.
MUINT32 LinkGroupDependencies(PassContext& P) {
    TreeMap keys;  // newest instruction of a group to the group
    for (GroupList::Node* node = P.m_groupList.First(); node != nullptr; node = P.m_groupList.Next(node)) {
        InstrGroup& G = *node->value;
        if (!G.m_vInstructions.IsEmpty() && keys.Find(G.m_vInstructions[0]) == nullptr &&
            !keys.Insert(G.m_vInstructions[0], &G))
            return 0;
        G.m_vDependencies.Clear();
        G.m_usDependents = 0;
    }
    TreeMap deps;
    for (GroupList::Node* node = P.m_groupList.First(); node != nullptr; node = P.m_groupList.Next(node)) {
        InstrGroup& G = *node->value;
        deps.Clear();
        for (MUINT16 x : G.m_vInstructions) {
            if (x >= P.m_passForm.Size()) continue;
            const IrInstr& X = P.m_passForm[x];
            const MUINT32 c = X.OperandCount();
            for (MUINT32 k = 0; k < c; ++k) {
                const MUINT16 d = Definer(X.m_operands.Entry(k));
                if (d == 0xFFFF) continue;
                InstrGroup** H = keys.Find(d);
                // A definer that heads no group gives no link. deps is keyed by tree id, so a
                // group read five times yields one dependency and one dependent.
                if (H == nullptr || deps.Find((*H)->m_usTreeId) != nullptr) continue;
                if (!deps.Insert((*H)->m_usTreeId, *H)) return 0;
            }
        }
        bool ok = true;
        deps.ForEach([&](const MUINT16& id, InstrGroup*& H) {
            if (!G.m_vDependencies.PushBack(id)) ok = false;
            ++H->m_usDependents;
        });
        if (!ok) return 0;
    }
    return 1;
}
