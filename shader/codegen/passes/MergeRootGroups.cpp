// The groups that no other group depends on (the roots) merged into one
// group at the end of the list.
#include "shader/codegen/passes/GroupPassSupport.h"

using namespace pfw;
using namespace grouppass;

MUINT32 MergeRootGroups(PassContext& P) {
    InstrGroup* M = InstrGroup::Create();
    if (M == nullptr) return 0;
    bool ok = true;
    MUINT32 removed = 0, lo = 0xFFFF, hi = 0;
    for (GroupList::Node* node = P.m_groupList.First(); node != nullptr && ok;) {
        GroupList::Node* next = P.m_groupList.Next(node);
        InstrGroup* G = node->value;
        if (G->m_usDependents == 0) {
            for (MUINT16 x : G->m_vInstructions) {
                ok = ok && M->m_vInstructions.PushBack(x);
                if (x < P.m_passForm.Size() && P.m_passForm[x].m_uiKind == kIrSample) M->m_usKindOne = 1;
            }
            for (MUINT16 d : G->m_vDependencies) {
                bool present = false;
                for (MUINT16 y : M->m_vDependencies) present = present || y == d;
                if (!present) ok = ok && M->m_vDependencies.PushBack(d);
            }
            if (G->m_usRank < lo) lo = G->m_usRank;
            if (G->m_usRank > hi) hi = G->m_usRank;
            ++removed;
            G->Release();
            P.m_groupList.Erase(node);
        }
        node = next;
    }
    if (!ok) {
        M->Release();
        return 0;
    }
    const MUINT16 v = static_cast<MUINT16>(
        static_cast<MUINT16>(hi - lo) >= static_cast<MUINT16>(removed - 1) ? hi : lo + removed - 1);
    if (!P.m_groupList.PushBack(M)) {
        M->Release();
        return 0;
    }
    M->m_usTreeId = M->m_usLevel = 0;
    M->m_usRank = v < removed ? static_cast<MUINT16>(removed) : v;
    return 1;
}
