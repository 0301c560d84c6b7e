// Builders of the GL_UNSIGNED_INT_24_8 pipelines: upload, readback and
// drawing for each depth group, with the group's reader or writer (group 75
// uses the client word's own stages). A pipeline whose member cannot be
// allocated is destroyed: the builder answers null.
#pragma once

#include "Common/ICD/GL/Pixel/DepthStencilStages.h"
#include "Common/ICD/GL/Pixel/PixelRequest.h"
#include "Common/ICD/GL/Pixel/StencilBuilders.h"
#include "Common/ICD/GL/State/PixelState.h"

namespace pixelbuild {

// The byte order of the client words: with a buffer for the pipelines that
// read client rows, without one for the readback, which swaps in place.
inline ByteSwapStage* DepthStencilByteOrder(const PixelRequest* r, MINT32 n, bool bBuffer) {
    if (!r->pixelStore->swapBytes) return MNew<NoByteSwap>(n);
    if (!bBuffer) return MNew<DepthStencil248Swap>(n, nullptr);
    void* pvBuffer = AllocPixelSpan(n, 4);
    if (pvBuffer == nullptr) return nullptr;
    ByteSwapStage* s = MNew<DepthStencil248Swap>(n, pvBuffer);
    if (s == nullptr) ReleaseSpan(pvBuffer);
    return s;
}

// Under the identity transfer the pipelines leave the transfer out; into
// and out of group 75 (the client word's own texel) they copy words.
template <MUINT32 G, class P>
inline bool AddDirectCopy(const PixelRequest* r, P* p, MINT32 n) {
    p->applyTransfer = DepthStencilTransferIsIdentity(*r->pixelMode) ? 0 : 1;
    if (G != kDepthStencilWordGroup || p->applyTransfer) return true;
    p->directStage = MNew<DepthStencil248Copy>(n);
    return p->directStage != nullptr;
}

// Kind 0 upload (mode 1), 1 readback (modes 2 and 3), 2 drawing (mode 4);
// G indexes the depth groups of kDepthStencilLayouts.
template <MUINT32 Kind, MUINT32 G>
PixelPipeline* DepthStencil(const PixelRequest* r, MUINT32, MUINT32) {
    const MINT32 n = static_cast<MINT32>(r->count);
    if constexpr (Kind == 1) {
        auto* p = MNew<DepthStencilReadbackPipeline>(r->pixelStore, r->pixelMode, n);
        if (p == nullptr) return nullptr;
        p->scratch = static_cast<DepthStencilPair*>(AllocPixelSpan(n, sizeof(DepthStencilPair)));
        p->destReader = MNew<DepthStencilReaderStage<G>>(n);
        p->clientWriter = MNew<PairToDepthStencil248>(n);
        p->byteOrder = DepthStencilByteOrder(r, n, false);
        const bool bFilled = p->scratch && p->destReader && p->clientWriter && p->byteOrder;
        return Complete(p, bFilled && AddDirectCopy<G>(r, p, n));
    } else {
        DepthStencilUploadPipeline* p;
        if constexpr (Kind == 0)
            p = MNew<DepthStencilUploadPipeline>(r->pixelStore, r->pixelMode, n);
        else
            p = MNew<DepthStencilToQuadsPipeline>(r->pixelStore, r->pixelMode, n, r->rasterPos, r->drawTarget);
        if (p == nullptr) return nullptr;
        p->scratch = static_cast<DepthStencilPair*>(AllocPixelSpan(n, sizeof(DepthStencilPair)));
        p->clientReader = MNew<DepthStencil248ToPair>(n);
        p->destWriter = MNew<DepthStencilWriterStage<G>>(n);
        p->byteOrder = DepthStencilByteOrder(r, n, true);
        const bool bFilled = p->scratch && p->clientReader && p->destWriter && p->byteOrder;
        return Complete(p, bFilled && AddDirectCopy<G>(r, p, n));
    }
}

}  // namespace pixelbuild
