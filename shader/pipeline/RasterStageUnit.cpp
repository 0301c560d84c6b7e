/*
 * Publishes the addresses of this unit's raster group and table in the pipeline, so the unit must
 * outlive their use there, and packs raster state into a setup word on request.
 */
#include "shader/pipeline/RasterStageUnit.h"

#include "WDDM/Context/RsContextHolder.h"
#include "WDDM/Context/RsPipeline.h"

MBOOL RasterStageUnit::Init(RsPipeline* p) {
    m_poPipeline = p;
    RsContextHolder* h = p != nullptr ? p->Holder() : nullptr;
    // Nothing has been published yet when this fails, though m_poPipeline already holds the
    // argument.
    if (h == nullptr) return MFALSE;
    p->pRaster = &oRaster;
    p->pRasterTable = &oTable;
    oRaster.Init(h);
    for (MUINT32& f : oTable.auiFlags) f = 0;
    oPixelPasses.Reset();
    return MTRUE;
}

MBOOL RasterStageUnit::Generate() {
    oPixelPasses.Reset();
    oPixelPasses.uiCount = 1;
    return MTRUE;
}

void RasterStageUnit::ComputeSetupWord(MUINT32 uiType, MUINT32* puiWord, MUINT32) const {
    using namespace RasterBits;
    *puiWord = 0;
    *puiWord = (uiType & 15) | kFill.Get(oRaster.uiWord) << 4 | kShade.Get(oRaster.uiWord) << 6 |
               kCull.Get(oRaster.uiRasterBits) << 8 | MUINT32(ucFlags) << 16;
}
