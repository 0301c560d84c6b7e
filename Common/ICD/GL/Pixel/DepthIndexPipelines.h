// Depth, depth-stencil and colour-index pipelines, with the depth and stencil
// transfer steps.
#pragma once

#include "Common/ICD/GL/Pixel/PixelPipelineBase.h"

// Depth scale and bias, clamped to [0, 1].
GLfloat ApplyDepthTransfer(const PixelModeState& oMode, GLfloat fDepth);
// Index shift (modulo 32, on the unsigned value) and offset, then S_TO_S when
// map-stencil is set.
MUINT32 ApplyStencilTransfer(const PixelModeState& oMode, MUINT32 uiStencil);
// Whether ApplyStencilTransfer returns every value unchanged: no shift, no
// offset, map-stencil clear.
bool StencilTransferIsIdentity(const PixelModeState& oMode);
// A colour index as the pipelines take it: truncated toward zero, the low 32
// bits (NaN gives 0, values past 64 bits saturate).
MUINT32 IndexFromFloat(GLfloat f);

// One depth-stencil pixel between its stages: the stencil, then the depth as
// an unsigned fraction of 4294967295.
struct DepthStencilPair {
    MUINT32 stencil;
    MUINT32 depth;
};
static_assert(sizeof(DepthStencilPair) == 8);
void ApplyDepthStencilTransfer(const PixelModeState& oMode, DepthStencilPair& oPair);
// The same over a row of pairs.
void ApplyDepthStencilTransferRow(const PixelModeState& oMode, DepthStencilPair* poPairs, MINT32 iCount);
// Whether ApplyDepthStencilTransfer leaves every pair a depth-stencil reader
// makes unchanged: depth scale 1 and bias 0, the identity stencil transfer.
bool DepthStencilTransferIsIdentity(const PixelModeState& oMode);

// Mode 1: client depth to floats, transfer, depth texels.
class DepthUploadPipeline final : public PixelPipeline {
public:
    DepthUploadPipeline(const PixelStoreHalf* poStore, const PixelModeState* poMode, MINT32 iCount)
        : PixelPipeline(poStore, poMode, iCount, nullptr, nullptr) {}
    ~DepthUploadPipeline() override;
    void run(void* pvClient, void* pvSurface) override;

    PixelConverter* clientReader = nullptr;
    PixelConverter* destWriter = nullptr;
    GLfloat* scratch = nullptr;
    ByteSwapStage* byteOrder = nullptr;
};

// Modes 2 and 3: depth texels to floats, transfer, client depth.
class DepthReadbackPipeline final : public PixelPipeline {
public:
    DepthReadbackPipeline(const PixelStoreHalf* poStore, const PixelModeState* poMode, MINT32 iCount)
        : PixelPipeline(poStore, poMode, iCount, nullptr, nullptr) {}
    ~DepthReadbackPipeline() override;
    void run(void* pvClient, void* pvSurface) override;

    PixelConverter* destReader = nullptr;
    PixelConverter* clientWriter = nullptr;
    GLfloat* scratch = nullptr;
    ByteSwapStage* byteOrder = nullptr;
};

// Mode 4: each pixel drawn at its zoomed place with its depth as the third value.
class DepthToQuadsPipeline final : public PixelPipeline {
public:
    DepthToQuadsPipeline(const PixelStoreHalf* poStore, const PixelModeState* poMode, MINT32 iCount,
                         const GLfloat* pfRasterPos, const PixelDrawTarget* poTarget)
        : PixelPipeline(poStore, poMode, iCount, pfRasterPos, poTarget) {}
    ~DepthToQuadsPipeline() override;
    void run(void* pvClient, void* pvSurface) override;

    PixelConverter* clientReader = nullptr;
    GLfloat* scratch = nullptr;
    ByteSwapStage* byteOrder = nullptr;
};

// The three depth-stencil pipelines: pairs between their stages, depth scale
// and bias on the depth, the stencil transfer on the stencil. The upload
// form (modes 1 and 4) writes texels; mode 4 also counts rows. Under the
// identity transfer the transfer step is left out (it would change no pair),
// and where the texel is the client word (group 75) a direct stage copies
// the host-order row in place of reader and writer.
class DepthStencilUploadPipeline : public PixelPipeline {
public:
    DepthStencilUploadPipeline(const PixelStoreHalf* poStore, const PixelModeState* poMode, MINT32 iCount,
                               const GLfloat* pfRasterPos = nullptr, const PixelDrawTarget* poTarget = nullptr)
        : PixelPipeline(poStore, poMode, iCount, pfRasterPos, poTarget) {}
    ~DepthStencilUploadPipeline() override;
    void run(void* pvClient, void* pvSurface) override;

    PixelConverter* clientReader = nullptr;
    PixelConverter* destWriter = nullptr;
    DepthStencilPair* scratch = nullptr;
    ByteSwapStage* byteOrder = nullptr;
    PixelConverter* directStage = nullptr;
    MUINT8 applyTransfer = 1;
};

class DepthStencilToQuadsPipeline final : public DepthStencilUploadPipeline {
public:
    using DepthStencilUploadPipeline::DepthStencilUploadPipeline;
    void run(void* pvClient, void* pvSurface) override;
};

class DepthStencilReadbackPipeline final : public PixelPipeline {
public:
    DepthStencilReadbackPipeline(const PixelStoreHalf* poStore, const PixelModeState* poMode, MINT32 iCount)
        : PixelPipeline(poStore, poMode, iCount, nullptr, nullptr) {}
    ~DepthStencilReadbackPipeline() override;
    void run(void* pvClient, void* pvSurface) override;

    PixelConverter* destReader = nullptr;
    PixelConverter* clientWriter = nullptr;
    DepthStencilPair* scratch = nullptr;
    ByteSwapStage* byteOrder = nullptr;
    PixelConverter* directStage = nullptr;
    MUINT8 applyTransfer = 1;
};

// Mode 1 colour indices: through the index maps into colour texels. A
// pipeline without a client reader takes GL_BITMAP rows, each bit the index
// 0 or 1.
class IndexPipeline final : public PixelPipeline {
public:
    IndexPipeline(const PixelStoreHalf* poStore, const PixelModeState* poMode, MINT32 iCount)
        : PixelPipeline(poStore, poMode, iCount, nullptr, nullptr) {}
    ~IndexPipeline() override;
    void run(void* pvClient, void* pvSurface) override;

    PixelConverter* clientReader = nullptr;
    PixelConverter* destWriter = nullptr;
    GLfloat* indices = nullptr;
    FloatQuad* quads = nullptr;
    ByteSwapStage* byteOrder = nullptr;
};

// Mode 4 colour indices: each mapped colour drawn at its zoomed place.
class IndexMapPipeline final : public PixelPipeline {
public:
    IndexMapPipeline(const PixelStoreHalf* poStore, const PixelModeState* poMode, MINT32 iCount,
                     const GLfloat* pfRasterPos, const PixelDrawTarget* poTarget)
        : PixelPipeline(poStore, poMode, iCount, pfRasterPos, poTarget) {}
    ~IndexMapPipeline() override;
    void run(void* pvClient, void* pvSurface) override;

    PixelConverter* clientReader = nullptr;
    GLfloat* indices = nullptr;
    ByteSwapStage* byteOrder = nullptr;
};
