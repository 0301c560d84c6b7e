// The colour pipelines: upload through FloatQuads or straight to texels,
// readback, and unpacking to quads that are drawn at the raster position;
// with the colour transfer step they share.
#pragma once

#include "Common/ICD/GL/Pixel/PixelPipelineBase.h"

// Scale and bias, the colour maps when map-colour is set, and the final clamp
// to [0, 1] (left out for destinations that keep floats unclamped).
void ApplyColorTransfer(const PixelModeState& oMode, FloatQuad& q, bool bClamp = true);

// Mode 1 through quads: host-order client pixels, unpack, transfer, write;
// or, for swapped client pixels under the identity transfer, host-order
// pixels straight to texels through a direct stage (the same texels).
class QuadUploadPipeline final : public PixelPipeline {
public:
    QuadUploadPipeline(const PixelStoreHalf* poStore, const PixelModeState* poMode, MINT32 iCount)
        : PixelPipeline(poStore, poMode, iCount, nullptr, nullptr) {}
    ~QuadUploadPipeline() override;
    void run(void* pvClient, void* pvSurface) override;

    PixelConverter* clientReader = nullptr;
    PixelConverter* destWriter = nullptr;
    FloatQuad* scratch = nullptr;
    ByteSwapStage* byteOrder = nullptr;
    PixelConverter* directStage = nullptr;
    // Clear for float and half-float destinations, which take values unclamped.
    MUINT8 clampToUnit = 1;
};

// Mode 1 straight to texels: no byte order, no transfer.
class DirectUploadPipeline final : public PixelPipeline {
public:
    DirectUploadPipeline(const PixelStoreHalf* poStore, const PixelModeState* poMode, MINT32 iCount)
        : PixelPipeline(poStore, poMode, iCount, nullptr, nullptr) {}
    ~DirectUploadPipeline() override;
    void run(void* pvClient, void* pvSurface) override;

    PixelConverter* directStage = nullptr;
};

class ReadbackDirectConverter;

// Modes 2 and 3: texels to quads, transfer, client pixels, client byte order;
// or, where no transfer applies (mode 2, or mode 3 under the identity
// transfer), a direct stage from texels to client pixels, then the byte order.
class ReadbackPipeline final : public PixelPipeline {
public:
    ReadbackPipeline(const PixelStoreHalf* poStore, const PixelModeState* poMode, MINT32 iCount)
        : PixelPipeline(poStore, poMode, iCount, nullptr, nullptr) {}
    ~ReadbackPipeline() override;
    void run(void* pvClient, void* pvSurface) override;
    void runRows(MUINT8* pbyClient, MINT64 llClientStep, MUINT8* pbySurface, MINT64 llSurfaceStep,
                 MINT32 iRows) override;
    void setReverse(MUINT8 ucReverse) override { reverse = ucReverse; }

    PixelConverter* destReader = nullptr;
    PixelConverter* clientWriter = nullptr;
    FloatQuad* scratch = nullptr;
    ByteSwapStage* byteOrder = nullptr;
    MUINT8 reverse = 0;
    // Set for ReadPixels (mode 3); a texture readback (mode 2) only clamps,
    // as pixel transfer does not apply to it.
    MUINT8 applyTransfer = 1;
    // Set in place of the reader, scratch and writer for the direct route.
    ReadbackDirectConverter* directStage = nullptr;
};

// Mode 4: client pixels to quads, each drawn in its colour at its zoomed place.
class UnpackToQuadsPipeline final : public PixelPipeline {
public:
    UnpackToQuadsPipeline(const PixelStoreHalf* poStore, const PixelModeState* poMode, MINT32 iCount,
                          const GLfloat* pfRasterPos, const PixelDrawTarget* poTarget)
        : PixelPipeline(poStore, poMode, iCount, pfRasterPos, poTarget) {}
    ~UnpackToQuadsPipeline() override;
    void run(void* pvClient, void* pvSurface) override;

    PixelConverter* clientReader = nullptr;
    FloatQuad* scratch = nullptr;
    ByteSwapStage* byteOrder = nullptr;
};
