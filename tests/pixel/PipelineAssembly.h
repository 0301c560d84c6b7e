// Pipelines assembled from the stages as a colour builder does it: by mode,
// the direct upload when bytes are not swapped and the transfer is the
// identity, else the quad upload; the readback straight from texels when no
// transfer applies, else with the plain or summing writer; the unpack to quads for drawing. Any failed allocation gives null
// and leaves nothing behind.
#pragma once

#include "PixelTestSupport.h"

namespace pixeltest {

template <PlainType K, MUINT32 F>
ByteSwapStage* MakeByteOrder(MUINT8 ucSwap, MINT32 iCount, bool bBuffer) {
    if (!ucSwap) return MNew<NoByteSwap>(iCount);
    void* pvBuffer = nullptr;
    if (bBuffer) {
        pvBuffer = AllocPixelSpan(iCount, kClientPixelBytes<K, F>);
        if (pvBuffer == nullptr) return nullptr;
    }
    ByteSwapStage* p = MNew<ClientSwapStage<K, kClientFormatLayouts[F].comps>>(iCount, pvBuffer);
    if (p == nullptr) ReleaseSpan(pvBuffer);
    return p;
}

template <class P>
PixelPipeline* Complete(P* p, bool bFilled) {
    if (bFilled) return p;
    delete p;
    return nullptr;
}

// The direct readback stage of a mode: ReadPixels' luminance formats sum.
template <PlainType K, MUINT32 F, MUINT32 G>
ReadbackDirectConverter* MakeReadbackDirect(MINT32 iMode, MINT32 iCount) {
    if constexpr (F == kFormatLuminance || F == kFormatLuminanceAlpha)
        if (iMode == 3) return MNew<ReadbackDirectStage<G, K, F, true>>(iCount);
    return MNew<ReadbackDirectStage<G, K, F>>(iCount);
}

// bDirectReadback clear keeps a readback on the quad route whatever the transfer.
template <PlainType K, MUINT32 F, MUINT32 G>
PixelPipeline* AssembleColor(const PixelStoreHalf* poStore, PixelModeState* poMode, MINT32 iCount, MINT32 iMode,
                             const GLfloat* pfRaster = nullptr, const PixelDrawTarget* poTarget = nullptr,
                             bool bDirectReadback = true) {
    const MUINT8 ucSwap = poStore->swapBytes;
    switch (iMode) {
    case 1:
        if (!ucSwap && poMode->identity) {
            auto* p = MNew<DirectUploadPipeline>(poStore, poMode, iCount);
            if (p == nullptr) return nullptr;
            p->directStage = MNew<DirectStage<K, F, G>>(iCount);
            return Complete(p, p->directStage != nullptr);
        } else {
            auto* p = MNew<QuadUploadPipeline>(poStore, poMode, iCount);
            if (p == nullptr) return nullptr;
            p->clientReader = MNew<ClientToQuadStage<K, F>>(iCount);
            p->scratch = static_cast<FloatQuad*>(AllocPixelSpan(iCount, sizeof(FloatQuad)));
            p->destWriter = MNew<QuadToDestStage<G>>(iCount);
            p->byteOrder = MakeByteOrder<K, F>(ucSwap, iCount, true);
            p->clampToUnit = IsFixedGroup(G) ? 1 : 0;
            return Complete(p, p->clientReader && p->scratch && p->destWriter && p->byteOrder);
        }
    case 2:
    case 3: {
        auto* p = MNew<ReadbackPipeline>(poStore, poMode, iCount);
        if (p == nullptr) return nullptr;
        p->applyTransfer = iMode == 3 ? 1 : 0;
        if (bDirectReadback && (iMode == 2 || poMode->identity)) {
            p->directStage = MakeReadbackDirect<K, F, G>(iMode, iCount);
            p->byteOrder = MakeByteOrder<K, F>(ucSwap, iCount, false);
            return Complete(p, p->directStage && p->byteOrder);
        }
        p->destReader = MNew<DestToQuadStage<G>>(iCount);
        p->scratch = static_cast<FloatQuad*>(AllocPixelSpan(iCount, sizeof(FloatQuad)));
        if constexpr (F == kFormatLuminance || F == kFormatLuminanceAlpha) {
            if (iMode == 3) p->clientWriter = MNew<QuadToClientSumStage<K, F>>(iCount);
            else p->clientWriter = MNew<QuadToClientStage<K, F>>(iCount);
        } else {
            p->clientWriter = MNew<QuadToClientStage<K, F>>(iCount);
        }
        p->byteOrder = MakeByteOrder<K, F>(ucSwap, iCount, false);
        return Complete(p, p->destReader && p->scratch && p->clientWriter && p->byteOrder);
    }
    case 4: {
        auto* p = MNew<UnpackToQuadsPipeline>(poStore, poMode, iCount, pfRaster, poTarget);
        if (p == nullptr) return nullptr;
        p->clientReader = MNew<ClientToQuadStage<K, F>>(iCount);
        p->scratch = static_cast<FloatQuad*>(AllocPixelSpan(iCount, sizeof(FloatQuad)));
        p->byteOrder = MakeByteOrder<K, F>(ucSwap, iCount, true);
        return Complete(p, p->clientReader && p->scratch && p->byteOrder);
    }
    default:
        return nullptr;
    }
}

}  // namespace pixeltest
