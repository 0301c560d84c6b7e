// Stencil and bitmap pipelines and the zoomed stencil writer: stencil rows
// read back or drawn into the stencil buffer with zoom, clipping and the
// write mask; bitmap rows drawn as points or quads, expanded to bytes,
// repacked for the polygon stipple, or exchanged with the stencil buffer.
#pragma once

#include "Common/ICD/GL/Pixel/PixelPipelineBase.h"

struct PixelScissor;

#define R7V_PIXEL_PIPELINE_CONSTRUCTOR(Class)                                              \
    Class(const PixelStoreHalf* poStore, const PixelModeState* poMode, MINT32 iCount,      \
          const GLfloat* pfRasterPos = nullptr, const PixelDrawTarget* poTarget = nullptr) \
        : PixelPipeline(poStore, poMode, iCount, pfRasterPos, poTarget) {}

// Writes one source row of stencil values into the destination with the
// pixel zoom, through a texel writer built for one element and handed each
// run of adjacent texels in turn (its count restored after the row). Pixels
// outside the destination are never written; outside the scissor box (or
// the clamped viewport when the scissor test is off) they are skipped unless
// noClip is set.
struct StencilSpanWriter {
    const PixelModeState* pixelMode = nullptr;
    const MUINT32* stencilMask = nullptr;
    const PixelScissor* scissor = nullptr;
    const MINT32* viewport = nullptr;    // clamped rectangle x, y, width, height
    const GLfloat* rasterPos = nullptr;  // window x and y
    MUINT8 noClip = 0;
    MINT32 sourceRow = 0;
    MINT64 outputRow = 0;
    MINT32 count = 0;
    GLfloat zoomX = 1.0f;
    GLfloat zoomY = 1.0f;
    MUINT32 bytesPerTexel = 1;
    MINT32 pitch = 0;
    MINT32 widthBound = 0;
    MINT32 heightBound = 0;

    void writeRow(void* pvRow, const MUINT32* puiValues, PixelConverter* poTexelWriter);
    // The two tests of a texel at column offset c of output row y: inside
    // the destination; inside the scissor box (or the clamped viewport).
    bool insideBounds(MINT64 iColumn, MINT64 iRow) const;
    bool insideClip(MINT64 iColumn, MINT64 iRow) const;

private:
    // The output rows of the current source row, the first at pucFirst and
    // at row offset iFirstRow from the raster row, the others above it.
    void writeOutputRows(MUINT8* pucFirst, MINT64 iFirstRow, MINT64 iRows, bool bMirrored, GLfloat zx,
                         const MUINT32* puiValues, PixelConverter* poTexelWriter) const;
};

// Bit i of a bitmap row: skip pixels and the bit order from the pixel store.
bool BitmapBit(const PixelStoreHalf& oStore, const MUINT8* pucRow, MUINT32 i);

// GL_STENCIL_INDEX, mode 3.
class StencilReadbackPipeline final : public PixelPipeline {
public:
    StencilReadbackPipeline(const PixelStoreHalf* poStore, const PixelModeState* poMode, MINT32 iCount)
        : PixelPipeline(poStore, poMode, iCount, nullptr, nullptr) {}
    ~StencilReadbackPipeline() override;
    void run(void* pvClient, void* pvSurface) override;

    PixelConverter* destReader = nullptr;
    PixelConverter* clientWriter = nullptr;
    MUINT32* values = nullptr;
    ByteSwapStage* byteOrder = nullptr;
};

// GL_STENCIL_INDEX, mode 4.
class StencilUnpackPipeline final : public PixelPipeline {
public:
    StencilUnpackPipeline(const PixelStoreHalf* poStore, const PixelModeState* poMode, MINT32 iCount,
                          const GLfloat* pfRasterPos, const PixelDrawTarget* poTarget)
        : PixelPipeline(poStore, poMode, iCount, pfRasterPos, poTarget) {}
    ~StencilUnpackPipeline() override;
    void run(void* pvClient, void* pvSurface) override;

    PixelConverter* clientReader = nullptr;
    PixelConverter* texelWriter = nullptr;
    StencilSpanWriter* spanWriter = nullptr;
    MUINT32* values = nullptr;
    ByteSwapStage* byteOrder = nullptr;
};

// GL_BITMAP with GL_COLOR_INDEX, mode 4: every pixel in the colour of index 0 or 1.
class BitmapIndexMapPipeline final : public PixelPipeline {
public:
    R7V_PIXEL_PIPELINE_CONSTRUCTOR(BitmapIndexMapPipeline)
    void run(void* pvClient, void* pvSurface) override;
};

// Mode 5 (glBitmap): every set bit drawn in the current colour.
class BitmapSpanPipeline final : public PixelPipeline {
public:
    R7V_PIXEL_PIPELINE_CONSTRUCTOR(BitmapSpanPipeline)
    void run(void* pvClient, void* pvSurface) override;
};

// Mode 6: one byte per bit, 0xFF or 0x00.
class BitmapToBytesPipeline final : public PixelPipeline {
public:
    R7V_PIXEL_PIPELINE_CONSTRUCTOR(BitmapToBytesPipeline)
    void run(void* pvClient, void* pvSurface) override;
};

// Mode 7 (the polygon stipple): the bits packed most significant bit first.
class BitmapRepackPipeline final : public PixelPipeline {
public:
    R7V_PIXEL_PIPELINE_CONSTRUCTOR(BitmapRepackPipeline)
    void run(void* pvClient, void* pvSurface) override;
};

// GL_BITMAP with GL_STENCIL_INDEX, mode 3: a bit set where the stencil is 1.
class StencilBitmapReadbackPipeline final : public PixelPipeline {
public:
    R7V_PIXEL_PIPELINE_CONSTRUCTOR(StencilBitmapReadbackPipeline)
    ~StencilBitmapReadbackPipeline() override;
    void run(void* pvClient, void* pvSurface) override;

    PixelConverter* destReader = nullptr;
    MUINT32* values = nullptr;
};

// GL_BITMAP with GL_STENCIL_INDEX, mode 4: stencil 1 for a set bit, else 0.
class StencilBitmapUnpackPipeline final : public PixelPipeline {
public:
    R7V_PIXEL_PIPELINE_CONSTRUCTOR(StencilBitmapUnpackPipeline)
    ~StencilBitmapUnpackPipeline() override;
    void run(void* pvClient, void* pvSurface) override;

    PixelConverter* rowWriter = nullptr;
    PixelConverter* texelWriter = nullptr;
    StencilSpanWriter* spanWriter = nullptr;
    MUINT32* values = nullptr;
};
