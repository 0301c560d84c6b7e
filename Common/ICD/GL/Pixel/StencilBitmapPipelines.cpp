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
// around the exact range, the exact tests being made within it.
void BoundRange(GLfloat fRaster, MINT32 iBound, MINT64& iLow, MINT64& iHigh) {
    const double dRaster = fRaster == fRaster ? fRaster : 0.0;
    const double dLow = std::floor(-dRaster) - 2.0;
    const double dHigh = std::ceil(static_cast<double>(iBound) - dRaster) + 2.0;
    iLow = TruncSaturate(dLow, INT64_MIN / 4, INT64_MAX / 4);
    iHigh = TruncSaturate(dHigh, INT64_MIN / 4, INT64_MAX / 4);
}

// What the bounds and clip tests ask of one window coordinate w (the raster
// position plus an offset, in single precision): low <= w < high, each test
// being of that form, so that both together ask it of the tighter edges.
struct AxisEdges {
    GLfloat low;
    GLfloat high;
    bool Inside(GLfloat w) const { return low <= w && w < high; }
    AxisEdges Within(const AxisEdges& o) const { return {o.low > low ? o.low : low, o.high < high ? o.high : high}; }
};

// The box of the clip test: the enabled scissor box, else the clamped
// viewport; false when there is neither (every pixel passes).
bool ClipBox(const StencilSpanWriter& w, AxisEdges& x, AxisEdges& y) {
    if (w.scissor != nullptr && w.scissor->enabled) {
        const GLfloat sx = static_cast<GLfloat>(w.scissor->x), sy = static_cast<GLfloat>(w.scissor->y);
        x = {sx, sx + static_cast<GLfloat>(w.scissor->width)};
        y = {sy, sy + static_cast<GLfloat>(w.scissor->height)};
        return true;
    }
    if (w.viewport == nullptr) return false;
    const MINT64 vx = w.viewport[0], vy = w.viewport[1];
    x = {static_cast<GLfloat>(vx), static_cast<GLfloat>(vx + w.viewport[2])};
    y = {static_cast<GLfloat>(vy), static_cast<GLfloat>(vy + w.viewport[3])};
    return true;
}

// The offsets o in [iLow, iHigh] whose window coordinate r + o passes the
// edges. r + o never decreases as o grows, so they form one interval, whose
// ends bisection finds; an empty one (a NaN raster position passes nowhere)
// comes back with first > last.
void InsideInterval(GLfloat fRaster, const AxisEdges& e, MINT64 iLow, MINT64 iHigh, MINT64& iFirst, MINT64& iLast) {
    auto window = [&](MINT64 o) { return fRaster + static_cast<GLfloat>(o); };
    // The first offset at or above the low edge.
    MINT64 a = iLow, b = iHigh + 1;
    while (a < b) {
        const MINT64 m = a + (b - a) / 2;
        if (e.low <= window(m))
            b = m;
        else
            a = m + 1;
    }
    iFirst = a;
    // The first offset at or above the high edge, less one.
    a = iFirst;
    b = iHigh + 1;
    while (a < b) {
        const MINT64 m = a + (b - a) / 2;
        if (window(m) < e.high)
            a = m + 1;
        else
            b = m;
    }
    iLast = a - 1;
}

}  // namespace

bool StencilSpanWriter::insideBounds(MINT64 iColumn, MINT64 iRow) const {
    const GLfloat fx = rasterPos[0] + static_cast<GLfloat>(iColumn);
    const GLfloat fy = rasterPos[1] + static_cast<GLfloat>(iRow);
    return AxisEdges{0.0f, static_cast<GLfloat>(widthBound)}.Inside(fx) &&
           AxisEdges{0.0f, static_cast<GLfloat>(heightBound)}.Inside(fy);
}

bool StencilSpanWriter::insideClip(MINT64 iColumn, MINT64 iRow) const {
    AxisEdges x, y;
    if (!ClipBox(*this, x, y)) return true;
    return x.Inside(rasterPos[0] + static_cast<GLfloat>(iColumn)) &&
           y.Inside(rasterPos[1] + static_cast<GLfloat>(iRow));
}

void StencilSpanWriter::writeRow(void* pvRow, const MUINT32* puiValues, PixelConverter* poTexelWriter) {
    GLfloat zx = zoomX, zy = zoomY;
    if (!(zx != 0.0f) || !(zy != 0.0f)) return;  // a zoom of 0 (or NaN) draws nothing
    // A negative zoom mirrors its axis about the raster position (GL 2.0
    // section 3.6.4): pixel n covers the offsets from -e(n + 1) to
    // -e(n) - 1, e being the edges of the zoom's magnitude.
    const bool bMirrored = zx < 0.0f, bMirroredRows = zy < 0.0f;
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
    // The row offset of this source row's first output row (outputRow,
    // trunc(y0), or below the raster row when mirrored), relative to the row
    // the caller's pointer is at (source row R, offset R): so that the row
    // written is the row the bounds and clip tests see, for zooms below 1 too.
    const MINT64 iFirstRow = bMirroredRows ? -(outputRow + iRows) : outputRow;
    const MINT64 k = (bMirroredRows ? iFirstRow : TruncFloat(y0)) - r;
    if (*stencilMask != 0)
        writeOutputRows(static_cast<MUINT8*>(pvRow) + k * static_cast<MINT64>(pitch), iFirstRow, iRows, bMirrored, zx,
                        puiValues, poTexelWriter);
    outputRow += iRows;
    ++sourceRow;
}

void StencilSpanWriter::writeOutputRows(MUINT8* pucFirst, MINT64 iFirstRow, MINT64 iRows, bool bMirrored, GLfloat zx,
                                        const MUINT32* puiValues, PixelConverter* poTexelWriter) const {
    // Only the output rows and columns that can lie inside the destination
    // are walked: a huge zoom costs no more than the surface it covers.
    MINT64 iRowLow, iRowHigh, iOffsetLow, iOffsetHigh;
    BoundRange(rasterPos[1], heightBound, iRowLow, iRowHigh);
    BoundRange(rasterPos[0], widthBound, iOffsetLow, iOffsetHigh);
    const MINT64 iFirst = std::max<MINT64>(0, iRowLow - iFirstRow);
    const MINT64 iEnd = std::min<MINT64>(iRows, iRowHigh - iFirstRow + 1);
    if (iFirst >= iEnd) return;

    // The columns c whose offset (c, or -c - 1 when mirrored) passes the
    // tests on x: the destination's bounds and, unless noClip is set, the
    // clip box.
    AxisEdges oX{0.0f, static_cast<GLfloat>(widthBound)}, oClipX, oClipY;
    if (!noClip && ClipBox(*this, oClipX, oClipY)) oX = oX.Within(oClipX);
    MINT64 iPassFirst, iPassLast;
    InsideInterval(rasterPos[0], oX, iOffsetLow, iOffsetHigh, iPassFirst, iPassLast);
    if (iPassFirst > iPassLast) return;
    const MINT64 iColLow = bMirrored ? -iPassLast - 1 : iPassFirst;
    const MINT64 iColHigh = bMirrored ? -iPassFirst - 1 : iPassLast;
    // The output rows that pass: a column that passes on x makes the two
    // tests the row's verdict, and the rows that pass are one interval too.
    auto rowPasses = [&](MINT64 y) { return insideBounds(iPassFirst, y) && (noClip || insideClip(iPassFirst, y)); };
    MINT64 iRowFirst = iFirstRow + iFirst, iRowLast = iFirstRow + iEnd - 1;
    while (iRowFirst <= iRowLast && !rowPasses(iRowFirst)) ++iRowFirst;
    while (iRowLast >= iRowFirst && !rowPasses(iRowLast)) --iRowLast;

    const MUINT32 uiMask = *stencilMask;
    const bool bTransfer = !StencilTransferIsIdentity(*pixelMode);
    auto value = [&](MINT32 i) {
        return (bTransfer ? ApplyStencilTransfer(*pixelMode, puiValues[i]) : puiValues[i]) & uiMask;
    };

    // Source pixel i covers columns edge(i) to edge(i + 1) - 1, edge(i) =
    // trunc(i x zoom + 0.499): the runs follow one another, so a row writes
    // one interval of columns, from the first pixel whose run passes iColLow
    // (found by bisection) on. The edges are held within 2^61 either way, far
    // past every column walked. A whole zoom z whose last edge, count x z, is
    // at most 2^23 keeps every product and sum exact: edge(i) is i x z.
    const MINT64 iWholeZoom = zx >= 1.0f && zx <= 8388608.0f && zx == static_cast<GLfloat>(static_cast<MINT64>(zx)) &&
                                      static_cast<MINT64>(zx) * count <= 8388608
                                  ? static_cast<MINT64>(zx)
                                  : 0;
    auto edge = [zx, iWholeZoom](MINT64 i) -> MINT64 {
        if (iWholeZoom != 0) return i * iWholeZoom;
        const GLfloat x = static_cast<GLfloat>(i) * zx + 0.499f;
        constexpr double kLimit = 2305843009213693952.0;  // 2^61
        double d = x == x ? static_cast<double>(x) : 0.0;
        d = d < kLimit ? d : kLimit;
        d = d > -kLimit ? d : -kLimit;
        return static_cast<MINT64>(d);
    };
    MINT64 iLow = 0, iHigh = count;
    while (iLow < iHigh) {
        const MINT64 m = iLow + (iHigh - iLow) / 2;
        if (edge(m + 1) > iColLow)
            iHigh = m;
        else
            iLow = m + 1;
    }
    const MINT32 iFirstPixel = static_cast<MINT32>(iLow);

    // The columns go to the texel writer in runs of up to kRun, each written
    // into every output row before the next is made; where rows this close
    // could share bytes (a pitch below the interval's width), row after row.
    // A mirrored run is written leftwards from its last column, by the
    // writer's reverse.
    constexpr MINT32 kRun = 256;
    MUINT32 auiRun[kRun];
    const MINT32 iWriterCount = poTexelWriter->count;
    const MINT64 iPitch = pitch;
    const bool bRowsApart =
        (iPitch < 0 ? -iPitch : iPitch) >= (iColHigh - iColLow + 1) * static_cast<MINT64>(bytesPerTexel);
    for (MINT64 y = iRowFirst; y <= iRowLast && iFirstPixel < count;) {
        const MINT64 iGroupLast = bRowsApart ? iRowLast : y;
        MINT32 i = iFirstPixel;
        MINT64 c = std::max(edge(i), iColLow);
        MINT64 iRunEnd = edge(static_cast<MINT64>(i) + 1);
        MUINT32 t = value(i);
        while (c <= iColHigh && i < count) {
            const MINT64 iStart = c;
            const MINT64 iStop = std::min(iColHigh + 1, c + kRun);
            MINT32 n = 0;
            if (iWholeZoom == 1) {
                // Column c is pixel c.
                const MINT64 iEndPixel = std::min<MINT64>(iStop, count);
                n = static_cast<MINT32>(iEndPixel - c);
                if (bTransfer) {
                    for (MINT32 j = 0; j < n; ++j)
                        auiRun[j] = ApplyStencilTransfer(*pixelMode, puiValues[c + j]) & uiMask;
                } else {
                    for (MINT32 j = 0; j < n; ++j) auiRun[j] = puiValues[c + j] & uiMask;
                }
                c = iEndPixel;
                i = static_cast<MINT32>(c);
            } else {
                while (c < iStop) {
                    for (const MINT64 iEnd = std::min(iRunEnd, iStop); c < iEnd; ++c) auiRun[n++] = t;
                    if (c < iRunEnd || ++i >= count) break;  // a full run, or the last pixel
                    iRunEnd = edge(static_cast<MINT64>(i) + 1);
                    t = value(i);
                }
            }
            if (n != 0) {
                const MINT64 iOffset = (bMirrored ? -(iStart + n) : iStart) * static_cast<MINT64>(bytesPerTexel);
                poTexelWriter->count = n;
                for (MINT64 yOut = y; yOut <= iGroupLast; ++yOut)
                    poTexelWriter->process(auiRun, pucFirst + (yOut - iFirstRow) * iPitch + iOffset, bMirrored ? 1 : 0);
            }
        }
        y = iGroupLast + 1;
    }
    poTexelWriter->count = iWriterCount;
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
    if (bSet)
        pucRow[uiPos >> 3] |= ucMask;
    else
        pucRow[uiPos >> 3] &= static_cast<MUINT8>(~ucMask);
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
    for (MINT32 i = 0; i < count; ++i)
        pucOut[i] = BitmapBit(*pixelStore, pucRow, static_cast<MUINT32>(i)) ? 0xFF : 0x00;
}

void BitmapRepackPipeline::run(void* pvClient, void* pvSurface) {
    const MUINT8* pucRow = static_cast<const MUINT8*>(pvClient);
    MUINT8* pucOut = static_cast<MUINT8*>(pvSurface);
    for (MINT32 i = 0; i < count; ++i) {
        const MUINT8 ucMask = static_cast<MUINT8>(0x80u >> (i & 7));
        if (BitmapBit(*pixelStore, pucRow, static_cast<MUINT32>(i)))
            pucOut[i >> 3] |= ucMask;
        else
            pucOut[i >> 3] &= static_cast<MUINT8>(~ucMask);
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
