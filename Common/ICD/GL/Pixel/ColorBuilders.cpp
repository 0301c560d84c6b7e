// The colour builders' choice of pipeline kind by mode.
#include "Common/ICD/GL/Pixel/ColorBuilders.h"

namespace pixelbuild {

namespace {

template <class P>
PixelPipeline* BuildInto(PipelineInit pfnInit, const PixelRequest* r) {
    void* pv = g_poAllocator != nullptr ? g_poAllocator->Alloc(static_cast<MUINT32>(sizeof(P))) : nullptr;
    return pv != nullptr ? pfnInit(pv, r) : nullptr;
}

}  // namespace

PixelPipeline* BuildColorPipeline(const PixelRequest* r, const ColorConstructors& c) {
    if (r->count > 0x7FFFFFFFu) return nullptr;
    switch (r->pipelineMode) {
    case 1:
        if (!r->pixelStore->swapBytes && r->pixelMode->identity) return BuildInto<DirectUploadPipeline>(c.direct, r);
        return BuildInto<QuadUploadPipeline>(c.upload, r);
    case 2:
    case 3:
        return BuildInto<ReadbackPipeline>(c.readback, r);
    case 4:
        return BuildInto<UnpackToQuadsPipeline>(c.unpack, r);
    default:
        return nullptr;
    }
}

}  // namespace pixelbuild
