// The state groups a fixed-function translation reads (pixel stages, vertex
// state, lighting, fog, raster and the vertex declaration), made through the
// global allocator with the settings every caller starts from and given back
// in one place.
#pragma once

#include "WDDM/Interface/RsStateGroups.h"
#include "core/runtime/GlobalAllocator.h"
#include "shader/frontend/FrontEnd.h"
#include "shader/frontend/VertexDeclaration.h"

namespace tb {

struct FixedFunctionGroups {
    PixelStageGroup* pixel = nullptr;
    VertexStageGroup* vertex = nullptr;
    LightingGroup* lighting = nullptr;
    FogStateGroup* fog = nullptr;
    RasterGroup* raster = nullptr;
    NotifierB* decl = nullptr;  // made by the caller, whose elements it holds

    // Makes the five state groups (the global allocator must be live): no
    // texture stage, light or fog, the 3.0 hardware level, a triangle list.
    // False when one of them could not be made.
    bool Make() {
        pixel = MNew<PixelStageGroup>();
        vertex = MNew<VertexStageGroup>();
        lighting = MNew<LightingGroup>();
        fog = MNew<FogStateGroup>();
        raster = MNew<RasterGroup>();
        if (pixel == nullptr || vertex == nullptr || lighting == nullptr || fog == nullptr || raster == nullptr)
            return false;
        pixel->Init(nullptr);
        vertex->uiBlend = 0;
        vertex->uiVertexFlags = 0;
        vertex->uiHardwareLevel = 6;
        lighting->uiBits = 0;
        fog->uiMode = 0;
        raster->uiWord = 4;  // triangle list
        return true;
    }
    // A vertex description over these groups (its stage count still 0).
    void Describe(VsFixedFunctionDesc* poDesc) const {
        poDesc->Reset();
        poDesc->m_poPixelState = pixel;
        poDesc->m_poFogState = fog;
        poDesc->m_poRasterState = raster;
    }
    // Gives the groups (their record arrays with them) and the declaration
    // back; what was never made is passed over.
    void Release() {
        MDelete(pixel);
        MDelete(vertex);
        MDelete(lighting);
        MDelete(fog);
        MDelete(raster);
        delete decl;
        *this = FixedFunctionGroups{};
    }
};

}  // namespace tb
