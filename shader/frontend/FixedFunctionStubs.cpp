// Fixed-function program builders not yet in place refuse.
#include "shader/frontend/TokenTranslator.h"

MBOOL VsTranslator2x::BuildFixedFunction(const VertexStageGroup*, const LightingGroup*, const NotifierB*,
                                         const VsFixedFunctionDesc*) {
    return MFALSE;
}
