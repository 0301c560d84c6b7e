// The instructions of each region grouped by their trees.
#include "shader/codegen/passes/GroupPassSupport.h"

using namespace pfw;
using namespace grouppass;

// Walks the regions from last to first, clearing P.m_groupList and running GroupStep and
// FlattenGroups for each, and leaves the per-region averages summed in m_auiAverages. A failing
// step returns 0 before the sums are stored.
MUINT32 GroupRegionsByTree(PassContext& P) {
    P.m_uiRestart = 0;
    MINT32 sums[6] = {};
    TreeGroups trees;
    for (GroupList::Node* r = P.m_regionList.Last(); r != nullptr; r = P.m_regionList.Prev(r)) {
        ClearGroups(P.m_groupList);
        trees.Clear();
        const InstrGroup& region = *r->value;
        if (!GroupStep(P, trees, region.m_vInstructions.begin(), region.m_vInstructions.Size())) return 0;
        trees.Clear();
        if (!FlattenGroups(P)) return 0;
        for (MUINT32 k = 0; k < 6; ++k) sums[k] += static_cast<MINT32>(P.m_auiAverages[k]);
    }
    for (MUINT32 k = 0; k < 6; ++k) P.m_auiAverages[k] = static_cast<MUINT32>(sums[k]);
    return 1;
}
