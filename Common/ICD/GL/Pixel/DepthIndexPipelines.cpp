// Run methods and destructors of the depth, depth-stencil and colour-index
// pipelines, and the depth and stencil transfer steps.
#include "Common/ICD/GL/Pixel/DepthIndexPipelines.h"

#include "Common/ICD/GL/Pixel/PixelConvert.h"
#include "Common/ICD/GL/Pixel/StencilBitmapPipelines.h"
#include "Common/ICD/GL/State/PixelState.h"

// Slot 4 of the scale and bias arrays holds the depth terms, here and in the pair transfer. With
// scale 2 and bias -0.5, a depth of 0.5 stays 0.5, while 0.9 gives 1.3 and is clamped to 1.
GLfloat ApplyDepthTransfer(const PixelModeState& oMode, GLfloat fDepth) {
    const GLfloat fScaled = oMode.scale[4] * fDepth;
    const GLfloat d = oMode.bias[4] + fScaled;
    return ClampUnitFloat(d);
}

MUINT32 ApplyStencilTransfer(const PixelModeState& oMode, MUINT32 s) {
    // Held in 64 bits so that negating even the lowest 32-bit shift cannot overflow. The count is
    // masked to 31: a shift of -33 moves right by one bit, and 32 moves nothing.
    const MINT64 iShift = oMode.indexShift;
    s = iShift > 0 ? s << (static_cast<MUINT32>(iShift) & 31) : s >> (static_cast<MUINT32>(-iShift) & 31);
    // The addition wraps modulo 2^32, so a stencil of 2 with offset -3 becomes 4294967295.
    s += static_cast<MUINT32>(oMode.indexOffset);
    if (oMode.mapStencil) {
        const PixelMap& oMap = oMode.Map(0x0C71);  // S_TO_S
        // The mask acts as a modulo only for a power-of-two map size: with 256 entries, index 300
        // reads entry 44. An empty map leaves the shifted and offset value as the result.
        if (oMap.size != 0 && oMap.entries != nullptr) s = oMap.entries[s & (oMap.size - 1)];
    }
    return s;
}

// A false answer does not prove a change: a shift of 32 moves nothing, yet is reported as a
// transfer.
bool StencilTransferIsIdentity(const PixelModeState& oMode) {
    return oMode.indexShift == 0 && oMode.indexOffset == 0 && !oMode.mapStencil;
}

// Going through a signed 64-bit value keeps negative indices defined: -1.5 truncates to -1, whose
// low 32 bits are 4294967295.
MUINT32 IndexFromFloat(GLfloat f) {
    return static_cast<MUINT32>(static_cast<MUINT64>(TruncSaturate(f, INT64_MIN, INT64_MAX)));
}

namespace {

// The depth of a pair through scale and bias: below 0 it gives 0, above 1 (or
// infinite) 4294967295, NaN 0, else the nearest word, all as the saturating
// conversion of the word's product gives them, without branches.
MUINT32 TransferPairDepth(MUINT32 uiDepth, GLfloat fScale, GLfloat fBias) {
    const GLfloat f = static_cast<GLfloat>(static_cast<double>(uiDepth) / 4294967295.0);
    const GLfloat fScaled = fScale * f;
    const GLfloat d = fBias + fScaled;
    // Adding 0.5 before truncating rounds to nearest. Full depth at scale 0.5 and bias 0 gives
    // 2147483647.5 + 0.5, so 2147483648.
    return static_cast<MUINT32>(TruncUnsigned(0.5 + static_cast<double>(d) * 4294967295.0, 4294967295.0));
}

}  // namespace

void ApplyDepthStencilTransfer(const PixelModeState& oMode, DepthStencilPair& oPair) {
    oPair.depth = TransferPairDepth(oPair.depth, oMode.scale[4], oMode.bias[4]);
    oPair.stencil = ApplyStencilTransfer(oMode, oPair.stencil);
}

void ApplyDepthStencilTransferRow(const PixelModeState& oMode, DepthStencilPair* poPairs, MINT32 iCount) {
    const GLfloat fScale = oMode.scale[4], fBias = oMode.bias[4];
    // The depth pass has no identity shortcut; callers skip the whole row step through
    // applyTransfer.
    for (MINT32 i = 0; i < iCount; ++i) poPairs[i].depth = TransferPairDepth(poPairs[i].depth, fScale, fBias);
    if (!StencilTransferIsIdentity(oMode))
        for (MINT32 i = 0; i < iCount; ++i) poPairs[i].stencil = ApplyStencilTransfer(oMode, poPairs[i].stencil);
}

// True promises nothing for arbitrary depth words: at scale 1 and bias 0 the single-precision step
// still turns 123456789 into 123456792.
bool DepthStencilTransferIsIdentity(const PixelModeState& oMode) {
    return oMode.scale[4] == 1.0f && oMode.bias[4] == 0.0f && StencilTransferIsIdentity(oMode);
}

DepthUploadPipeline::~DepthUploadPipeline() {
    ReleaseSpan(scratch);
    ReleaseSlot(destWriter);
    ReleaseSlot(clientReader);
    ReleaseSlot(byteOrder);
}

void DepthUploadPipeline::run(void* pvClient, void* pvSurface) {
    clientReader->process(byteOrder->get(pvClient), scratch, 0);
    for (MINT32 i = 0; i < count; ++i) scratch[i] = ApplyDepthTransfer(*pixelMode, scratch[i]);
    destWriter->process(scratch, pvSurface, 0);
}

DepthReadbackPipeline::~DepthReadbackPipeline() {
    ReleaseSpan(scratch);
    ReleaseSlot(clientWriter);
    ReleaseSlot(destReader);
    ReleaseSlot(byteOrder);
}

void DepthReadbackPipeline::run(void* pvClient, void* pvSurface) {
    destReader->process(pvSurface, scratch, 0);
    for (MINT32 i = 0; i < count; ++i) scratch[i] = ApplyDepthTransfer(*pixelMode, scratch[i]);
    clientWriter->process(scratch, pvClient, 0);
    // The writer leaves host-order values, so the swap has to come last, on the finished client
    // row.
    byteOrder->swapInPlace(pvClient);
}

DepthToQuadsPipeline::~DepthToQuadsPipeline() {
    ReleaseSpan(scratch);
    ReleaseSlot(clientReader);
    ReleaseSlot(byteOrder);
}

void DepthToQuadsPipeline::run(void* pvClient, void*) {
    clientReader->process(byteOrder->get(pvClient), scratch, 0);
    for (MINT32 i = 0; i < count; ++i) {
        const GLfloat d = ApplyDepthTransfer(*pixelMode, scratch[i]);
        scratch[i] = d;
        // The emit call receives only the pipeline and the pixel index, so the depth has to be in
        // rasterPos[2] beforehand. The last pixel's depth stays there after the row.
        rasterPos[2] = d;
        EmitZoomedPixelSpan(this, static_cast<MUINT32>(i));
    }
    // Advances once per run, even for a count of 0, and only after the loop, so that all pixels of
    // a row see the same row number.
    ++row;
}

DepthStencilUploadPipeline::~DepthStencilUploadPipeline() {
    // Null unless the direct route was built, so the release is also reached with a null pointer.
    ReleaseSlot(directStage);
    ReleaseSpan(scratch);
    ReleaseSlot(destWriter);
    ReleaseSlot(clientReader);
    ReleaseSlot(byteOrder);
}

void DepthStencilUploadPipeline::run(void* pvClient, void* pvSurface) {
    const void* pvHost = byteOrder->get(pvClient);
    // This route ignores applyTransfer, so a direct stage may be set only when the transfer is the
    // identity, as AddDirectCopy ensures.
    if (directStage != nullptr) {
        directStage->process(pvHost, pvSurface, 0);
        return;
    }
    clientReader->process(pvHost, scratch, 0);
    if (applyTransfer) ApplyDepthStencilTransferRow(*pixelMode, scratch, count);
    destWriter->process(scratch, pvSurface, 0);
}

// Writes texels through the base run and emits no spans itself; only the row count differs from an
// upload.
void DepthStencilToQuadsPipeline::run(void* pvClient, void* pvSurface) {
    DepthStencilUploadPipeline::run(pvClient, pvSurface);
    ++row;
}

DepthStencilReadbackPipeline::~DepthStencilReadbackPipeline() {
    ReleaseSlot(directStage);
    ReleaseSpan(scratch);
    ReleaseSlot(clientWriter);
    ReleaseSlot(destReader);
    ReleaseSlot(byteOrder);
}

void DepthStencilReadbackPipeline::run(void* pvClient, void* pvSurface) {
    if (directStage != nullptr) {
        directStage->process(pvSurface, pvClient, 0);
    } else {
        destReader->process(pvSurface, scratch, 0);
        if (applyTransfer) ApplyDepthStencilTransferRow(*pixelMode, scratch, count);
        clientWriter->process(scratch, pvClient, 0);
    }
    // Both routes leave host-order words in the client row, so they share this swap.
    byteOrder->swapInPlace(pvClient);
}

IndexPipeline::~IndexPipeline() {
    ReleaseSpan(indices);
    ReleaseSpan(quads);
    ReleaseSlot(destWriter);
    ReleaseSlot(clientReader);
    ReleaseSlot(byteOrder);
}

void IndexPipeline::run(void* pvClient, void* pvSurface) {
    // Bitmap rows bypass byteOrder, which is therefore needed only when a reader is set.
    if (clientReader != nullptr) {
        clientReader->process(byteOrder->get(pvClient), indices, 0);
    } else {
        const MUINT8* pucRow = static_cast<const MUINT8*>(pvClient);
        for (MINT32 i = 0; i < count; ++i)
            indices[i] = BitmapBit(*pixelStore, pucRow, static_cast<MUINT32>(i)) ? 1.0f : 0.0f;
    }
    for (MINT32 i = 0; i < count; ++i) {
        GLfloat afRgba[4];
        pixelMode->MapIndex(static_cast<MINT32>(IndexFromFloat(indices[i])), afRgba);
        // A quad stores its components in reverse, alpha first and red last, unlike the array
        // MapIndex fills.
        quads[i] = FloatQuad{{afRgba[3], afRgba[2], afRgba[1], afRgba[0]}};
    }
    destWriter->process(quads, pvSurface, 0);
}

IndexMapPipeline::~IndexMapPipeline() {
    ReleaseSpan(indices);
    ReleaseSlot(clientReader);
    ReleaseSlot(byteOrder);
}

void IndexMapPipeline::run(void* pvClient, void*) {
    clientReader->process(byteOrder->get(pvClient), indices, 0);
    for (MINT32 i = 0; i < count; ++i) {
        GLfloat afRgba[4];
        pixelMode->MapIndex(static_cast<MINT32>(IndexFromFloat(indices[i])), afRgba);
        // The colour must be set before the span it applies to. Without a sink the spans are still
        // emitted, with no colour set here.
        if (colorSink != nullptr) colorSink->Color4f(afRgba[0], afRgba[1], afRgba[2], afRgba[3]);
        EmitZoomedPixelSpan(this, static_cast<MUINT32>(i));
    }
    ++row;
}
