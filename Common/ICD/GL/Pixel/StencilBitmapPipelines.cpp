// Stencil and bitmap pipelines and the zoomed stencil writer.
#include "Common/ICD/GL/Pixel/StencilBitmapPipelines.h"

#include <cmath>

#include "Common/ICD/GL/Pixel/DepthIndexPipelines.h"
#include "Common/ICD/GL/Pixel/PixelConvert.h"
#include "Common/ICD/GL/Pixel/PixelRequest.h"
#include "Common/ICD/GL/State/PixelState.h"

namespace {

MINT64 TruncFloat(GLfloat f) { return TruncSaturate(f, INT64_MIN / 2, INT64_MAX / 2); }

// The offsets o for which raster + o can lie in [0, bound): a margin of two
// around the exact range, the exact test being made per texel.
void BoundRange(GLfloat fRaster, MINT32 iBound, MINT64& iLow, MINT64& iHigh) {
    const double dRaster = fRaster == fRaster ? fRaster : 0.0;
    const double dLow = std::floor(-dRaster) - 2.0;
    const double dHigh = std::ceil(static_cast<double>(iBound) - dRaster) + 2.0;
    iLow = TruncSaturate(dLow, INT64_MIN / 4, INT64_MAX / 4);
    iHigh = TruncSaturate(dHigh, INT64_MIN / 4, INT64_MAX / 4);
}

}  // namespace

bool StencilSpanWriter::insideBounds(MINT64 iColumn, MINT64 iRow) const {
    const GLfloat fx = rasterPos[0] + static_cast<GLfloat>(iColumn);
    const GLfloat fy = rasterPos[1] + static_cast<GLfloat>(iRow);
    return fx >= 0.0f && fy >= 0.0f && fx < static_cast<GLfloat>(widthBound) && fy < static_cast<GLfloat>(heightBound);
}

bool StencilSpanWriter::insideClip(MINT64 iColumn, MINT64 iRow) const {
    const GLfloat fx = rasterPos[0] + static_cast<GLfloat>(iColumn);
    const GLfloat fy = rasterPos[1] + static_cast<GLfloat>(iRow);
    if (scissor != nullptr && scissor->enabled) {
        const GLfloat sx = static_cast<GLfloat>(scissor->x), sy = static_cast<GLfloat>(scissor->y);
        const GLfloat ex = sx + static_cast<GLfloat>(scissor->width);
        const GLfloat ey = sy + static_cast<GLfloat>(scissor->height);
        return sx <= fx && sy <= fy && fx < ex && fy < ey;
    }
    if (viewport == nullptr) return true;
    const MINT64 x = viewport[0], y = viewport[1];
    return static_cast<GLfloat>(x) <= fx && static_cast<GLfloat>(y) <= fy &&
           fx < static_cast<GLfloat>(x + viewport[2]) && fy < static_cast<GLfloat>(y + viewport[3]);
}

void StencilSpanWriter::writeRow(void* pvRow, const MUINT32* puiValues, PixelConverter* poTexelWriter) {
    GLfloat zx = zoomX, zy = zoomY;
    if (!(zx != 0.0f) || !(zy != 0.0f)) return;  // a zoom of 0 (or NaN) draws nothing
    const bool bMirrored = zx < 0.0f;
    zx = std::fabs(zx);
    zy = std::fabs(zy);
    const MINT32 r = sourceRow;
    const GLfloat fR = static_cast<GLfloat>(r);
    const GLfloat fR1 = static_cast<GLfloat>(static_cast<MINT64>(r) + 1);
    const GLfloat y0 = fR * zy + 0.499f;
    const GLfloat y1 = fR1 * zy + 0.499f;
    const MINT64 iRows = TruncFloat(y1) - TruncFloat(y0);
    if (iRows <= 0) {
        ++sourceRow;
        return;
    }
    // The first output row of this source row, relative to the row the
    // caller's pointer is at (source row R): trunc(y0) - R, so that the row
    // written is the row the bounds and clip tests see, for zooms below 1 too.
    const MINT64 k = TruncFloat(y0) - r;
    const MUINT32 uiMask = *stencilMask;

    // Only the output rows and columns that can lie inside the destination
    // are walked: a huge zoom costs no more than the surface it covers.
    MINT64 iRowLow, iRowHigh, iColLow, iColHigh;
    BoundRange(rasterPos[1], heightBound, iRowLow, iRowHigh);
    BoundRange(rasterPos[0], widthBound, iColLow, iColHigh);
    if (bMirrored) {
        const MINT64 t = iColLow;
        iColLow = -iColHigh;
        iColHigh = -t;
    }
    const MINT64 iFirst = std::max<MINT64>(0, iRowLow - outputRow);
    const MINT64 iEnd = std::min<MINT64>(iRows, iRowHigh - outputRow + 1);
    MUINT8* pucBase = static_cast<MUINT8*>(pvRow);
    for (MINT64 iOut = iFirst; iOut < iEnd && uiMask != 0; ++iOut) {
        const MINT64 y = outputRow + iOut;
        MUINT8* pucRow = pucBase + (k + iOut) * static_cast<MINT64>(pitch);
        for (MINT32 i = 0; i < count; ++i) {
            const GLfloat x0 = static_cast<GLfloat>(i) * zx + 0.499f;
            const GLfloat x1 = static_cast<GLfloat>(static_cast<MINT64>(i) + 1) * zx + 0.499f;
            const MINT64 c0 = std::max(TruncFloat(x0), iColLow);
            const MINT64 c1 = std::min(TruncFloat(x1), iColHigh + 1);
            if (TruncFloat(x0) > iColHigh) break;
            if (c0 >= c1) continue;
            const MUINT32 t = ApplyStencilTransfer(*pixelMode, puiValues[i]) & uiMask;
            for (MINT64 c = c0; c < c1; ++c) {
                const MINT64 iOffset = bMirrored ? -c : c;
                if (!insideBounds(iOffset, y)) continue;
                if (!noClip && !insideClip(iOffset, y)) continue;
                poTexelWriter->process(&t, pucRow + iOffset * static_cast<MINT64>(bytesPerTexel), 0);
            }
        }
    }
    outputRow += iRows;
    ++sourceRow;
}

bool BitmapBit(const PixelStoreHalf& oStore, const MUINT8* pucRow, MUINT32 i) {
    const MUINT64 uiPos = static_cast<MUINT64>(oStore.skipPixels > 0 ? oStore.skipPixels : 0) + i;
    const MUINT32 uiBit = static_cast<MUINT32>(uiPos & 7);
    const MUINT8 ucMask = oStore.lsbFirst ? static_cast<MUINT8>(1u << uiBit) : static_cast<MUINT8>(0x80u >> uiBit);
    return (pucRow[uiPos >> 3] & ucMask) != 0;
}

namespace {
void SetBitmapBit(const PixelStoreHalf& oStore, MUINT8* pucRow, MUINT32 i, bool bSet) {
    const MUINT64 uiPos = static_cast<MUINT64>(oStore.skipPixels > 0 ? oStore.skipPixels : 0) + i;
    const MUINT32 uiBit = static_cast<MUINT32>(uiPos & 7);
    const MUINT8 ucMask = oStore.lsbFirst ? static_cast<MUINT8>(1u << uiBit) : static_cast<MUINT8>(0x80u >> uiBit);
    if (bSet) pucRow[uiPos >> 3] |= ucMask;
    else pucRow[uiPos >> 3] &= static_cast<MUINT8>(~ucMask);
}
}  // namespace

StencilReadbackPipeline::~StencilReadbackPipeline() {
    ReleaseSlot(destReader);
    ReleaseSlot(clientWriter);
    ReleaseSpan(values);
    ReleaseSlot(byteOrder);
}

void StencilReadbackPipeline::run(void* pvClient, void* pvSurface) {
    destReader->process(pvSurface, values, 0);
    for (MINT32 i = 0; i < count; ++i) values[i] = ApplyStencilTransfer(*pixelMode, values[i]);
    clientWriter->process(values, pvClient, 0);
    byteOrder->swapInPlace(pvClient);
}

StencilUnpackPipeline::~StencilUnpackPipeline() {
    ReleaseSlot(clientReader);
    ReleaseSpan(values);
    ReleaseSlot(byteOrder);
    ReleaseSlot(texelWriter);
    ReleaseSpan(spanWriter);
}

void StencilUnpackPipeline::run(void* pvClient, void* pvSurface) {
    clientReader->process(byteOrder->get(pvClient), values, 0);
    spanWriter->writeRow(pvSurface, values, texelWriter);
}

void BitmapIndexMapPipeline::run(void* pvClient, void*) {
    const MUINT8* pucRow = static_cast<const MUINT8*>(pvClient);
    for (MINT32 i = 0; i < count; ++i) {
        GLfloat afRgba[4];
        pixelMode->MapIndex(BitmapBit(*pixelStore, pucRow, static_cast<MUINT32>(i)) ? 1 : 0, afRgba);
        if (colorSink != nullptr) colorSink->Color4f(afRgba[0], afRgba[1], afRgba[2], afRgba[3]);
        EmitZoomedPixelSpan(this, static_cast<MUINT32>(i));
    }
    ++row;
}

void BitmapSpanPipeline::run(void* pvClient, void*) {
    const MUINT8* pucRow = static_cast<const MUINT8*>(pvClient);
    for (MINT32 i = 0; i < count; ++i)
        if (BitmapBit(*pixelStore, pucRow, static_cast<MUINT32>(i))) EmitZoomedPixelSpan(this, static_cast<MUINT32>(i));
    ++row;
}

void BitmapToBytesPipeline::run(void* pvClient, void* pvSurface) {
    const MUINT8* pucRow = static_cast<const MUINT8*>(pvClient);
    MUINT8* pucOut = static_cast<MUINT8*>(pvSurface);
    for (MINT32 i = 0; i < count; ++i) pucOut[i] = BitmapBit(*pixelStore, pucRow, static_cast<MUINT32>(i)) ? 0xFF : 0x00;
}

void BitmapRepackPipeline::run(void* pvClient, void* pvSurface) {
    const MUINT8* pucRow = static_cast<const MUINT8*>(pvClient);
    MUINT8* pucOut = static_cast<MUINT8*>(pvSurface);
    for (MINT32 i = 0; i < count; ++i) {
        const MUINT8 ucMask = static_cast<MUINT8>(0x80u >> (i & 7));
        if (BitmapBit(*pixelStore, pucRow, static_cast<MUINT32>(i))) pucOut[i >> 3] |= ucMask;
        else pucOut[i >> 3] &= static_cast<MUINT8>(~ucMask);
    }
}

StencilBitmapReadbackPipeline::~StencilBitmapReadbackPipeline() {
    ReleaseSlot(destReader);
    ReleaseSpan(values);
}

void StencilBitmapReadbackPipeline::run(void* pvClient, void* pvSurface) {
    destReader->process(pvSurface, values, 0);
    MUINT8* pucRow = static_cast<MUINT8*>(pvClient);
    for (MINT32 i = 0; i < count; ++i) SetBitmapBit(*pixelStore, pucRow, static_cast<MUINT32>(i), values[i] == 1);
}

StencilBitmapUnpackPipeline::~StencilBitmapUnpackPipeline() {
    ReleaseSlot(rowWriter);
    ReleaseSpan(values);
    ReleaseSlot(texelWriter);
    ReleaseSpan(spanWriter);
}

void StencilBitmapUnpackPipeline::run(void* pvClient, void* pvSurface) {
    const MUINT8* pucRow = static_cast<const MUINT8*>(pvClient);
    for (MINT32 i = 0; i < count; ++i) values[i] = BitmapBit(*pixelStore, pucRow, static_cast<MUINT32>(i)) ? 1u : 0u;
    spanWriter->writeRow(pvSurface, values, texelWriter);
}
