// Fixed-function program builders not yet in place refuse.
#include "shader/frontend/TokenTranslator.h"

MBOOL PsTranslator1x::BuildFromStages(const PixelStageGroup*, const ShaderInterface*) { return MFALSE; }
MBOOL PsTranslator1x::BuildFromFragmentState(const PixelStageGroup*, const ShaderInterface*) { return MFALSE; }
MBOOL VsTranslator2x::BuildFixedFunction(const VertexStageGroup*, const LightingGroup*, const NotifierB*,
                                         const VsFixedFunctionDesc*) {
    return MFALSE;
}
