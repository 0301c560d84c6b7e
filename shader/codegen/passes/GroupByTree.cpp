// The instructions of a one-region program grouped by their trees.
#include "shader/codegen/passes/GroupPassSupport.h"

using namespace pfw;
using namespace grouppass;

MUINT32 GroupByTree(PassContext& P) {
    P.m_uiRestart = 0;
    const MUINT32 n = P.m_passForm.Size();
    CgVector<MUINT16> all;
    if (!all.Reserve(n)) return 0;
    for (MUINT32 x = 0; x < n; ++x) all.PushBack(static_cast<MUINT16>(x));
    TreeGroups trees;
    return GroupStep(P, trees, all.begin(), all.Size()) ? 1 : 0;
}
