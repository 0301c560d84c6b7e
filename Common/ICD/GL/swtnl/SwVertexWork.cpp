#include "Common/ICD/GL/swtnl/SwVertexWork.h"

#include "Common/ICD/GL/Context/GLApiExec.h"
#include "Common/ICD/GL/swtnl/SwEyeSpace.h"
#include "Common/ICD/GL/swtnl/SwLighting.h"
#include "Common/ICD/GL/Vertex/SoftwareVertexPath.h"

namespace {

SwBatchView Batch(SoftwareVertexPath& p) { return {p.Streams(), p.storedVertices}; }

// The stage the batch's glBegin selects, or the per-vertex-material stage
// once a material changed inside it.
void SelectLighting(SoftwareVertexPath& p, SwLightingStageSet& oSet) {
    oSet.BindStreams(p.Streams());
    oSet.SelectForPrimitive(p.primitiveMode <= 9 ? p.primitiveMode : 0, &p.Exec()->m_oErrorRecord);
    if (p.perVertexMaterial && p.Exec()->Lighting().lightingEnabled) oSet.UsePerVertexMaterial();
}

}  // namespace

void SwVertexWorkEyeSpace(SoftwareVertexPath& p) {
    SwTexGenStageSet oSet;
    oSet.SelectForState(p.Exec()->Texture());
    oSet.eyeSpace->Run(SwStageState::Of(*p.Exec()), Batch(p));
}

void SwVertexWorkTexGen(SoftwareVertexPath& p) {
    SwTexGenStageSet oSet;
    oSet.SelectForState(p.Exec()->Texture());
    oSet.texGen->Run(SwStageState::Of(*p.Exec()), Batch(p));
}

void SwVertexWorkPointSizes(SoftwareVertexPath& p, bool bPerVertexSize) {
    SwEyeSpaceStage::AttenuatePointSizes(SwStageState::Of(*p.Exec()), Batch(p), bPerVertexSize);
}

void SwVertexWorkLight(SoftwareVertexPath& p, MUINT32 uiFirst, MUINT32 uiCount, bool bUnlitBackColours) {
    if (uiCount == 0) return;
    SwLightingStageSet oSet(&p.Exec()->Lighting(), &p.Exec()->Fog());
    oSet.unlit.copyBack = bUnlitBackColours;
    SelectLighting(p, oSet);
    oSet.LightRange(uiFirst, uiCount);
}

void SwVertexWorkLightFlat(SoftwareVertexPath& p, MUINT32 uiFirst, MUINT32 uiCount) {
    SwVertexStream& oSources = (*p.Streams())[swstream::kFlatSource];
    const MUINT32 uiEntries = static_cast<MUINT32>((oSources.cursor - oSources.first) / oSources.stride);
    if (uiFirst >= uiEntries) return;
    if (uiEntries - uiFirst < uiCount) uiCount = uiEntries - uiFirst;
    SwLightingStageSet oSet(&p.Exec()->Lighting(), &p.Exec()->Fog());
    SelectLighting(p, oSet);
    oSet.LightFlatRange(uiFirst, uiCount, SwElement<const MUINT16>(oSources, uiFirst));
}
