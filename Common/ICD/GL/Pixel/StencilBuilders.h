// Builders of the stencil pipelines of the plain client types (per type and
// stencil group) and of the GL_BITMAP pipelines. A pipeline whose member
// cannot be allocated is destroyed: the builder answers null.
#pragma once

#include "Common/ICD/GL/Pixel/ClientStages.h"
#include "Common/ICD/GL/Pixel/PixelRequest.h"
#include "Common/ICD/GL/Pixel/StencilBitmapPipelines.h"
#include "Common/ICD/GL/State/PixelState.h"

namespace pixelbuild {

// The builders below that give a pipeline members allocate them all first and pass one combined
// test here, so a failure at any point takes the same path. Deleting p runs its destructor, which
// hands back the members already made; the builder must therefore store each one in the pipeline
// before calling this.
template <class P>
inline PixelPipeline* Complete(P* p, bool bFilled) {
    if (bFilled) return p;
    delete p;
    return nullptr;
}

// The zoomed writer of a stencil drawing pipeline, filled from the request.
inline StencilSpanWriter* MakeSpanWriter(const PixelRequest* r, const PixelPipeline* p, MUINT32 uiTexelBytes,
                                         MUINT8 ucNoClip) {
    StencilSpanWriter* w = MNew<StencilSpanWriter>();
    if (w == nullptr) return nullptr;
    // Mode, mask, scissor, viewport and raster position are kept as pointers and read again for
    // each row, so what they point to must outlive the pipeline. sourceRow and outputRow keep
    // their zeros: the first row written starts at the raster position.
    w->pixelMode = r->pixelMode;
    w->stencilMask = r->stencil;
    w->scissor = r->scissor;
    w->viewport = r->viewport;
    w->rasterPos = r->rasterPos;
    w->noClip = ucNoClip;
    // Count and zoom come from the pipeline, which must be constructed before its writer.
    w->count = p->count;
    w->zoomX = p->zoomX;
    w->zoomY = p->zoomY;
    w->bytesPerTexel = uiTexelBytes;
    w->pitch = r->destPitch;
    w->widthBound = r->destWidth;
    w->heightBound = r->destHeight;
    return w;
}

// Drawing needs the write mask and the raster position; no request without
// them gets a stencil drawing pipeline.
inline bool CanDrawStencil(const PixelRequest* r) { return r->stencil != nullptr && r->rasterPos != nullptr; }

template <PlainType K, MUINT32 G>
PixelPipeline* StencilReadback(const PixelRequest* r, MUINT32, MUINT32) {
    const MINT32 n = static_cast<MINT32>(r->count);
    auto* p = MNew<StencilReadbackPipeline>(r->pixelStore, r->pixelMode, n);
    if (p == nullptr) return nullptr;
    p->destReader = MNew<StencilTexelReader<G>>(n);
    p->clientWriter = MNew<ClientStencilPackStage<K>>(n);
    p->values = static_cast<MUINT32*>(AllocPixelSpan(n, 4));
    // Readback swaps the packed client row in place as its last step, so the swap stage gets no
    // buffer.
    if (r->pixelStore->swapBytes)
        p->byteOrder = MNew<ClientSwapStage<K, 1>>(n, nullptr);
    else
        p->byteOrder = MNew<NoByteSwap>(n);
    return Complete(p, p->destReader && p->clientWriter && p->values && p->byteOrder);
}

template <PlainType K, MUINT32 G>
PixelPipeline* StencilUnpack(const PixelRequest* r, MUINT32, MUINT32) {
    // Tested before anything is allocated, so there is nothing to release; writeRow dereferences
    // both pointers without a test.
    if (!CanDrawStencil(r)) return nullptr;
    const MINT32 n = static_cast<MINT32>(r->count);
    auto* p = MNew<StencilUnpackPipeline>(r->pixelStore, r->pixelMode, n, r->rasterPos, r->drawTarget);
    if (p == nullptr) return nullptr;
    p->clientReader = MNew<ClientStencilUnpackStage<K>>(n);
    // Built for one texel: the span writer sets the count for each run, at most 256, and puts the
    // 1 back after the row.
    p->texelWriter = MNew<StencilTexelWriter<G>>(1);
    p->spanWriter = MakeSpanWriter(r, p, kStencilLayouts[G].wordBytes, r->noClip);
    p->values = static_cast<MUINT32*>(AllocPixelSpan(n, 4));
    if (r->pixelStore->swapBytes) {
        // Drawing reads the client row through the stage's get, which here has a buffer of n
        // components to work with.
        void* pvBuffer = AllocPixelSpan(n, kComponentBytes<K>);
        if (pvBuffer != nullptr) {
            p->byteOrder = MNew<ClientSwapStage<K, 1>>(n, pvBuffer);
            // Until the stage exists the pipeline holds no pointer to the buffer, so its
            // destructor could not release it. Either failure leaves byteOrder null, and Complete
            // then destroys the pipeline.
            if (p->byteOrder == nullptr) ReleaseSpan(pvBuffer);
        }
    } else {
        p->byteOrder = MNew<NoByteSwap>(n);
    }
    return Complete(p, p->clientReader && p->texelWriter && p->spanWriter && p->values && p->byteOrder);
}

template <MUINT32 Mode>
PixelPipeline* BitmapIndex(const PixelRequest* r, MUINT32, MUINT32) {
    const MINT32 n = static_cast<MINT32>(r->count);
    // These pipelines own no members, so a null from MNew is the whole failure case. Modes 6 and 7
    // write straight to the surface pointer and need neither raster position nor target; a Mode
    // other than 4, 5 or 6 repacks.
    if constexpr (Mode == 4)
        return MNew<BitmapIndexMapPipeline>(r->pixelStore, r->pixelMode, n, r->rasterPos, r->drawTarget);
    else if constexpr (Mode == 5)
        return MNew<BitmapSpanPipeline>(r->pixelStore, r->pixelMode, n, r->rasterPos, r->drawTarget);
    else if constexpr (Mode == 6)
        return MNew<BitmapToBytesPipeline>(r->pixelStore, r->pixelMode, n);
    else
        return MNew<BitmapRepackPipeline>(r->pixelStore, r->pixelMode, n);
}

template <MUINT32 G, MUINT32 Mode>
PixelPipeline* BitmapStencil(const PixelRequest* r, MUINT32, MUINT32) {
    const MINT32 n = static_cast<MINT32>(r->count);
    // A Mode other than 3 draws. Neither branch makes a byte order stage, since the client row is
    // read or written bit by bit.
    if constexpr (Mode == 3) {
        auto* p = MNew<StencilBitmapReadbackPipeline>(r->pixelStore, r->pixelMode, n);
        if (p == nullptr) return nullptr;
        p->values = static_cast<MUINT32*>(AllocPixelSpan(n, 4));
        p->destReader = MNew<StencilTexelReader<G>>(n);
        return Complete(p, p->values && p->destReader);
    } else {
        if (!CanDrawStencil(r)) return nullptr;
        auto* p = MNew<StencilBitmapUnpackPipeline>(r->pixelStore, r->pixelMode, n, r->rasterPos, r->drawTarget);
        if (p == nullptr) return nullptr;
        p->values = static_cast<MUINT32*>(AllocPixelSpan(n, 4));
        p->rowWriter = MNew<StencilTexelWriter<G>>(n);
        p->texelWriter = MNew<StencilTexelWriter<G>>(1);
        // The bitmap form clips whatever the request's no-clip flag says.
        p->spanWriter = MakeSpanWriter(r, p, kStencilLayouts[G].wordBytes, 0);
        return Complete(p, p->values && p->rowWriter && p->texelWriter && p->spanWriter);
    }
}

}  // namespace pixelbuild
