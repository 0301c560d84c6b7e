// The colour builder template: the steps that build a colour pipeline of one
// client layout and destination group, shared by the plain client types and
// the packed types. A client policy C names the client's classes:
//   Reader, Writer            unpack and pack stages of a client pixel
//   template <G> Direct       the direct upload stage into group G
//   kSwapDirect               (optional, true) swapped client pixels under
//                             the identity transfer take the direct stage
//                             after the byte order
//   HasReadbackDirect(bSum)   whether readbacks without transfer have a
//                             direct stage (NewReadbackDirect<G>(n, bSum))
//   Sum(r)                    whether a readback writes ReadPixels'
//                             luminance sum (mode 3 with a luminance format)
//   NewWriter(n, bSum)        the readback's client writer
//   ByteOrder(r, n, bBuffer)  the byte-order stage, with a zeroed row buffer
//                             where the pipeline reads client rows
//
// Each pipeline kind has one constructor, Init*, which builds the pipeline in
// storage its caller has just allocated: the pipeline object, the scratch
// span, the stages in member order, the byte-order stage last. A member that
// cannot be allocated destroys the pipeline and the constructor answers null.
#pragma once

#include "Common/ICD/GL/Pixel/ClientStages.h"
#include "Common/ICD/GL/Pixel/ColorPipelines.h"
#include "Common/ICD/GL/Pixel/PixelRequest.h"
#include "Common/ICD/GL/Pixel/StencilBuilders.h"
#include "Common/ICD/GL/State/PixelState.h"

namespace pixelbuild {

// Builds a pipeline in the storage of its object, or answers null (having
// destroyed what it built).
using PipelineInit = PixelPipeline* (*)(void* pvObject, const PixelRequest* r);

// The byte order of client pixels of `uiPixelBytes`: the copying swap stage
// when swap-bytes is set (with its zeroed buffer of a row where the pipeline
// reads client rows, none for a readback, which swaps in place), else none.
template <class Swap>
inline ByteSwapStage* ClientByteOrder(const PixelRequest* r, MINT32 n, MUINT32 uiPixelBytes, bool bBuffer) {
    if (!r->pixelStore->swapBytes) return MNew<NoByteSwap>(n);
    void* pvBuffer = nullptr;
    if (bBuffer && (pvBuffer = AllocPixelSpan(n, uiPixelBytes)) == nullptr) return nullptr;
    ByteSwapStage* s = MNew<Swap>(n, pvBuffer);
    if (s == nullptr) ReleaseSpan(pvBuffer);
    return s;
}

inline MINT32 RequestCount(const PixelRequest* r) { return static_cast<MINT32>(r->count); }

template <class C>
inline constexpr bool kClientSwapDirect = requires {
    requires C::kSwapDirect;
};

// Mode 1 through quads: unpack, transfer, the group's writer; for a client
// with kSwapDirect under the identity transfer, the direct stage beside them
// reads the byte order's host-order row.
template <class C, MUINT32 G>
PixelPipeline* InitQuadUpload(void* pvObject, const PixelRequest* r) {
    const MINT32 n = RequestCount(r);
    auto* p = ::new (pvObject) QuadUploadPipeline(r->pixelStore, r->pixelMode, n);
    p->scratch = static_cast<FloatQuad*>(AllocPixelSpan(n, sizeof(FloatQuad)));
    p->clientReader = MNew<typename C::Reader>(n);
    p->destWriter = MNew<QuadToDestStage<G>>(n);
    p->byteOrder = C::ByteOrder(r, n, true);
    // Float and half-float texels take the value unclamped on both routes.
    p->clampToUnit = IsFixedGroup(G) ? 1 : 0;
    bool bFilled = p->scratch && p->clientReader && p->destWriter && p->byteOrder;
    if constexpr (kClientSwapDirect<C>) {
        if (bFilled && r->pixelMode->identity) {
            p->directStage = MNew<typename C::template Direct<G>>(n);
            bFilled = p->directStage != nullptr;
        }
    }
    return Complete(p, bFilled);
}

// Mode 1 straight to texels: no byte order, no transfer.
template <class C, MUINT32 G>
PixelPipeline* InitDirectUpload(void* pvObject, const PixelRequest* r) {
    const MINT32 n = RequestCount(r);
    auto* p = ::new (pvObject) DirectUploadPipeline(r->pixelStore, r->pixelMode, n);
    p->directStage = MNew<typename C::template Direct<G>>(n);
    return Complete(p, p->directStage != nullptr);
}

// Modes 2 and 3 through quads: the group's reader, the client writer (or
// ReadPixels' luminance sum), the byte order in place.
template <class C, MUINT32 G>
PixelPipeline* InitQuadReadback(void* pvObject, const PixelRequest* r) {
    const MINT32 n = RequestCount(r);
    const MINT32 iMode = r->pipelineMode;
    auto* p = ::new (pvObject) ReadbackPipeline(r->pixelStore, r->pixelMode, n);
    p->applyTransfer = iMode == 3 ? 1 : 0;
    p->scratch = static_cast<FloatQuad*>(AllocPixelSpan(n, sizeof(FloatQuad)));
    p->destReader = MNew<DestToQuadStage<G>>(n);
    p->clientWriter = C::NewWriter(n, C::Sum(r));
    p->byteOrder = C::ByteOrder(r, n, false);
    return Complete(p, p->scratch && p->destReader && p->clientWriter && p->byteOrder);
}

// Modes 2 and 3: where no transfer applies and the client has a direct
// readback stage, that stage and the byte order alone (the run never takes
// the quads then, so the reader, the writer and the span are not made);
// otherwise the quad route.
template <class C, MUINT32 G>
PixelPipeline* InitReadback(void* pvObject, const PixelRequest* r) {
    const bool bSum = C::Sum(r);
    if ((r->pipelineMode != 2 && !r->pixelMode->identity) || !C::HasReadbackDirect(bSum))
        return InitQuadReadback<C, G>(pvObject, r);
    const MINT32 n = RequestCount(r);
    auto* p = ::new (pvObject) ReadbackPipeline(r->pixelStore, r->pixelMode, n);
    p->applyTransfer = r->pipelineMode == 3 ? 1 : 0;
    p->directStage = C::template NewReadbackDirect<G>(n, bSum);
    p->byteOrder = C::ByteOrder(r, n, false);
    return Complete(p, p->directStage && p->byteOrder);
}

// Mode 4: client pixels to quads drawn at the raster position.
template <class C>
PixelPipeline* InitUnpack(void* pvObject, const PixelRequest* r) {
    const MINT32 n = RequestCount(r);
    auto* p = ::new (pvObject) UnpackToQuadsPipeline(r->pixelStore, r->pixelMode, n, r->rasterPos, r->drawTarget);
    p->scratch = static_cast<FloatQuad*>(AllocPixelSpan(n, sizeof(FloatQuad)));
    p->clientReader = MNew<typename C::Reader>(n);
    p->byteOrder = C::ByteOrder(r, n, true);
    return Complete(p, p->scratch && p->clientReader && p->byteOrder);
}

// The constructors of one client layout and group.
struct ColorConstructors {
    PipelineInit upload;    // mode 1 through quads
    PipelineInit direct;    // mode 1 straight to texels
    PipelineInit readback;  // modes 2 and 3
    PipelineInit unpack;    // mode 4
    PipelineInit quadReadback;  // modes 2 and 3 through quads whatever the transfer (may be null)
};
template <class C, MUINT32 G>
inline constexpr ColorConstructors kColorConstructors = {&InitQuadUpload<C, G>, &InitDirectUpload<C, G>,
                                                         &InitReadback<C, G>, &InitUnpack<C>, &InitQuadReadback<C, G>};

// The builder's choice: the pipeline kind by mode (the direct upload only
// for unswapped client data under the identity transfer), its object
// allocated here and built by its constructor. Any other mode, or a span
// longer than a signed 32-bit count, gives null with nothing allocated.
PixelPipeline* BuildColorPipeline(const PixelRequest* r, const ColorConstructors& c);
// A readback (mode 2 or 3) through quads even where the builder would read
// directly: the reference that the direct readback stages are held to.
PixelPipeline* BuildQuadReadback(const PixelRequest* r, const ColorConstructors& c);

// The builder of client layout C and group G.
template <class C, MUINT32 G>
inline PixelPipeline* ColorBuilder(const PixelRequest* r) {
    return BuildColorPipeline(r, kColorConstructors<C, G>);
}

}  // namespace pixelbuild
