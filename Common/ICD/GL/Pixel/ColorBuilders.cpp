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
    const MINT32 iMode = r->pipelineMode;
    if (iMode == 1 && !r->pixelStore->swapBytes && r->pixelMode->identity)
        return BuildInto<DirectUploadPipeline>(c.direct, r);
    // Every other route may hold a span of quads, the largest of its spans
    // (a readback without transfer reads directly but keeps the same limit):
    // a span beyond the allocator's 32-bit size is refused before anything
    // is allocated.
    if (iMode >= 1 && iMode <= 4 && PixelSpanBytes(r->count, sizeof(FloatQuad)) == 0) return nullptr;
    switch (iMode) {
    case 1: return BuildInto<QuadUploadPipeline>(c.upload, r);
    case 2:
    case 3: return BuildInto<ReadbackPipeline>(c.readback, r);
    case 4: return BuildInto<UnpackToQuadsPipeline>(c.unpack, r);
    default: return nullptr;
    }
}

PixelPipeline* BuildQuadReadback(const PixelRequest* r, const ColorConstructors& c) {
    if (c.quadReadback == nullptr || r->count > 0x7FFFFFFFu || (r->pipelineMode != 2 && r->pipelineMode != 3) ||
        PixelSpanBytes(r->count, sizeof(FloatQuad)) == 0)
        return nullptr;
    return BuildInto<ReadbackPipeline>(c.quadReadback, r);
}

}  // namespace pixelbuild
