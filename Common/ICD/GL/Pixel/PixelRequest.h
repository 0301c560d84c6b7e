// The request of one pixel transfer and the creation of its pipeline: the
// dispatch by GL type and the factories, which reach the pipeline builders
// through tables laid out by type, format and destination group.
#pragma once

#include "Common/ICD/GL/Pixel/PixelPipelineBase.h"

struct PixelStoreHalf;
class PixelModeState;
struct StencilState;
struct ViewportState;

// The destination's texel-layout number (20 to 114 for the pixel path).
using DestFormatCode = MUINT32;

// 1 upload; 2 readback; 3 ReadPixels readback (luminance = R + G + B, the
// only stencil readback); 4 draw at the raster position; 5 bitmap draw;
// 6 bitmap to bytes; 7 bitmap repack for the polygon stipple.
using PixelPipelineMode = MINT32;

// The scissor as the pixel path reads it.
struct PixelScissor {
    MUINT8 enabled = 0;
    MINT32 x = 0, y = 0, width = 0, height = 0;
};

struct PixelRequest {
    const PixelStoreHalf* pixelStore;
    const PixelModeState* pixelMode;
    const MUINT32* stencil;  // the stencil write mask
    const PixelScissor* scissor;
    MUINT8 noClip;
    const MINT32* viewport;  // the clamped viewport rectangle x, y, width, height
    const GLfloat* rasterPos;
    const PixelDrawTarget* drawTarget;
    MUINT32 count;
    GLenum format;
    GLenum type;
    DestFormatCode destFormat;
    PixelPipelineMode pipelineMode;
    MINT32 destPitch;
    MINT32 destWidth;
    MINT32 destHeight;

    // Uploads, readbacks, the polygon stipple and display-list bitmaps.
    void init(const PixelStoreHalf* poStore, const PixelModeState* poMode, const PixelDrawTarget* poTarget);
    // DrawPixels of colour, colour-index and depth data, and Bitmap.
    void initWithRange(const PixelStoreHalf* poStore, const PixelModeState* poMode, const GLfloat* pfRasterPos,
                       const PixelDrawTarget* poTarget);
    // Drawing of stencil and depth-stencil rectangles.
    void initFull(const PixelStoreHalf* poStore, const PixelModeState* poMode, const MUINT32* puiStencilMask,
                  const PixelScissor* poScissor, const MINT32* piViewport, MINT32 iDestPitch,
                  const GLfloat* pfRasterPos, MINT32 iDestWidth, MINT32 iDestHeight, const PixelDrawTarget* poTarget,
                  MUINT32 uiNoClip);
};

// Records count, format, type, destination code and mode in the request and
// hands it to the factory of the type; null for what no factory serves.
PixelPipeline* CreatePixelPipeline(PixelRequest* poRequest, MUINT32 uiCount, GLenum eFormat, GLenum eType,
                                   DestFormatCode uiDestFormat, PixelPipelineMode iMode);

PixelPipeline* CreateBitmapPipeline(const PixelRequest* poRequest);
PixelPipeline* CreateBitmapIndexPipeline(const PixelRequest* poRequest);
PixelPipeline* CreateBitmapStencilPipeline(const PixelRequest* poRequest);
PixelPipeline* CreatePlainPipeline(const PixelRequest* poRequest, MUINT32 uiPlainType);
PixelPipeline* CreateBytePipeline(const PixelRequest* poRequest);
PixelPipeline* CreateUbytePipeline(const PixelRequest* poRequest);
PixelPipeline* CreateShortPipeline(const PixelRequest* poRequest);
PixelPipeline* CreateUshortPipeline(const PixelRequest* poRequest);
PixelPipeline* CreateIntPipeline(const PixelRequest* poRequest);
PixelPipeline* CreateUintPipeline(const PixelRequest* poRequest);
PixelPipeline* CreateFloatPipeline(const PixelRequest* poRequest);
PixelPipeline* CreatePackedPipeline(const PixelRequest* poRequest);
PixelPipeline* CreateDepthStencilPipeline(const PixelRequest* poRequest);

// ---------------------------------------------------------------------------
// Builder tables. Every entry is called as (request, 0, 0) and answers a new
// pipeline or null. An entry that no builder fills yet answers null and notes
// which entry was reached, allocating nothing.
using PixelPipelineBuilder = PixelPipeline* (*)(const PixelRequest*, MUINT32, MUINT32);

enum class PixelBuilderKind : MUINT8 {
    None,
    PlainColor,        // type, format, group
    PlainDepth,        // type, depth group
    PlainColorIndex,   // type
    PlainStencilRead,  // type, stencil group (mode 3)
    PlainStencilDraw,  // type, stencil group (mode 4)
    PackedColor,       // packed type, group
    PackedRgba,        // packed type
    DepthStencil,      // depth group, mode (1, 2 or 3 read back alike, 4)
    BitmapIndex,       // mode
    BitmapStencil,     // stencil group, mode
};

struct PixelBuilderSlot {
    PixelBuilderKind kind = PixelBuilderKind::None;
    MUINT8 type = 0;    // plain type 0-6 or packed type 0-11
    MUINT8 format = 0;  // colour format 0-9
    MUINT8 group = 0;   // colour, depth or stencil group
    MUINT8 mode = 0;
    bool operator==(const PixelBuilderSlot&) const = default;
};

// The last unfilled entry that the calling thread reached, and how many.
struct PixelBuilderLog {
    PixelBuilderSlot last;
    MUINT32 reached = 0;
};
PixelBuilderLog& ThreadPixelBuilderLog();

constexpr MUINT32 kPackedTypes = 12;
// Packed types in block order; the first four carry no alpha.
inline constexpr GLenum kPackedTypeEnums[kPackedTypes] = {
    0x8032, 0x8362, 0x8363, 0x8364,  // 3_3_2, 2_3_3_REV, 5_6_5, 5_6_5_REV
    0x8033, 0x8365, 0x8034, 0x8366,  // 4_4_4_4, 4_4_4_4_REV, 5_5_5_1, 1_5_5_5_REV
    0x8035, 0x8367, 0x8036, 0x8368,  // 8_8_8_8, 8_8_8_8_REV, 10_10_10_2, 2_10_10_10_REV
};
constexpr MUINT32 kPacked8888Rev = 9;
