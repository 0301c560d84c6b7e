// The program cut into regions at its blocks: a region per conditional and
// loop, each holding its own instructions and its markers.
#include "shader/codegen/passes/GroupPassSupport.h"

using namespace pfw;
using namespace grouppass;

MUINT32 BuildRegionList(PassContext& P) {
    CgVector<InstrGroup*> stack;  // the region list holds the references
    if (AppendNewGroup(P.m_regionList) == nullptr) return 0;
    const MUINT32 n = P.m_passForm.Size();
    for (MUINT32 j = 0; j < n; ++j) {
        InstrGroup* last = P.m_regionList.Last()->value;
        switch (P.m_passForm[j].m_uiKind) {
        case kIrLoopOpen:
        case kIrCondOpen: {
            InstrGroup* g = AppendNewGroup(P.m_regionList);
            if (g == nullptr || !stack.PushBack(g)) return 0;
            g->m_usOpener = static_cast<MUINT16>(j);
            if (!AddNewMember(*g, j)) return 0;
            break;
        }
        case kIrLoopClose:
        case kIrCondClose: {
            if (stack.IsEmpty()) return 0;  // unbalanced markers
            InstrGroup* s = stack.Back();
            if (!AddNewMember(*last, j)) return 0;
            last->m_usCloser = static_cast<MUINT16>(j);
            last->m_usOpener = s->m_usOpener;
            s->m_usCloser = static_cast<MUINT16>(j);
            if (AppendNewGroup(P.m_regionList) == nullptr) return 0;
            stack.PopBack();
            break;
        }
        case kIrInlineLoopOpen:
        case kIrRegionOpen: {
            InstrGroup* g = AppendNewGroup(P.m_regionList);
            if (g == nullptr || !stack.PushBack(g)) return 0;
            break;
        }
        case kIrInlineLoopClose:
        case kIrRegionClose:
            if (stack.IsEmpty() || AppendNewGroup(P.m_regionList) == nullptr) return 0;
            stack.PopBack();
            break;
        case kIrCondOpenRetry:
        case kIrCondCloseRetry:
        case kIrEmpty: break;
        default:
            if (!AddNewMember(*last, j)) return 0;
            break;
        }
    }
    return 1;
}
