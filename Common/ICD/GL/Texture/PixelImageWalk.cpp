/*
 * Works out where each row of a client image starts under the pixel store settings and passes the
 * rows, one image per call, to the span's pipeline. Run records the request, derives the source
 * row stride and steps through the images; RunImage applies the row and pixel skips. The span must
 * be set before Run, and RunImage relies on the fields Run fills in.
 */
#include "Common/ICD/GL/Texture/PixelImageWalk.h"

namespace {

// UNSIGNED_INT_24_8_EXT lies outside both ranges, so its count of 1 comes from the
// DEPTH_STENCIL_EXT format instead.
bool IsPackedType(GLenum eType) { return (eType >= 0x8032 && eType <= 0x8036) || (eType >= 0x8362 && eType <= 0x8368); }

MINT64 CeilDiv(MINT64 a, MINT64 b) { return (a + b - 1) / b; }
}  // namespace

MUINT32 ComponentsPerElement(GLenum eFormat, GLenum eType) {
    if (IsPackedType(eType)) return 1;
    switch (eFormat) {
    case glenum::COLOR_INDEX:
    case glenum::STENCIL_INDEX:
    case glenum::DEPTH_COMPONENT:
    case glenum::RED:
    case glenum::GREEN:
    case glenum::BLUE:
    case glenum::ALPHA:
    case glenum::LUMINANCE:
    case glenum::BITMAP:
    case glenum::DEPTH_STENCIL_EXT: return 1;
    case glenum::LUMINANCE_ALPHA: return 2;
    case glenum::RGB:
    case glenum::BGR: return 3;
    case glenum::RGBA:
    case glenum::BGRA: return 4;
    default: return 0;
    }
}

MUINT32 BytesPerElement(GLenum eType) {
    switch (eType) {
    case glenum::BYTE:
    case glenum::UNSIGNED_BYTE:
    case glenum::BITMAP:
    case glenum::UNSIGNED_BYTE_3_3_2:
    case glenum::UNSIGNED_BYTE_2_3_3_REV: return 1;
    case glenum::SHORT:
    case glenum::UNSIGNED_SHORT:
    case glenum::UNSIGNED_SHORT_4_4_4_4:
    case glenum::UNSIGNED_SHORT_5_5_5_1:
    case glenum::UNSIGNED_SHORT_5_6_5:
    case glenum::UNSIGNED_SHORT_5_6_5_REV:
    case glenum::UNSIGNED_SHORT_4_4_4_4_REV:
    case glenum::UNSIGNED_SHORT_1_5_5_5_REV: return 2;
    case glenum::INT:
    case glenum::UNSIGNED_INT:
    case glenum::FLOAT:
    case glenum::UNSIGNED_INT_8_8_8_8:
    case glenum::UNSIGNED_INT_10_10_10_2:
    case glenum::UNSIGNED_INT_8_8_8_8_REV:
    case glenum::UNSIGNED_INT_2_10_10_10_REV:
    case glenum::UNSIGNED_INT_24_8_EXT: return 4;
    default: return 0;
    }
}

void PixelPipelineRequest::Run(GLint iWidth, GLint iHeight, GLint iDepth, GLenum eFormat, GLenum eType,
                               MINT64 iDestRowStride, MINT64 iDestImageStride, const void* pSource,
                               void* pDestination) {
    width = iWidth;
    height = iHeight;
    depth = iDepth;
    format = eFormat;
    type = eType;
    destRowStride = iDestRowStride;
    destImageStride = iDestImageStride;
    const PixelStoreHalf& store = *span.store;
    const MINT64 imageHeight = store.imageHeight > 0 ? store.imageHeight : iHeight;
    const MINT64 rowLength = store.rowLength > 0 ? store.rowLength : iWidth;
    const MINT64 s = BytesPerElement(eType), n = ComponentsPerElement(eFormat, eType);
    const MINT64 a = store.alignment > 0 ? store.alignment : 1;
    // Bitmap rows pack eight pixels to a byte: 10 pixels at alignment 4 take 4 * ceil(10 / 32) = 4
    // bytes. Other rows need padding only when a component is smaller than the alignment: 5 RGB
    // pixels of shorts fill 30 bytes, giving 2 * ceil(30 / 4) = 16 components, or 32 bytes.
    // Testing s for 1, 2 or 4 also keeps an unknown type, where s is 0, out of the division.
    if (eType == glenum::BITMAP)
        sourceRowStride = a * CeilDiv(rowLength, 8 * a);
    else if (s < a && (s == 1 || s == 2 || s == 4))
        sourceRowStride = (a / s) * CeilDiv(s * n * rowLength, a);
    else
        sourceRowStride = rowLength * n;

    const MUINT8* pbySource = static_cast<const MUINT8*>(pSource);
    MUINT8* pbyDest = static_cast<MUINT8*>(pDestination);
    // A 2-D image does not apply skipImages.
    if (iDepth == 0) {
        RunImage(pbySource, pbyDest);
        return;
    }
    if (iDepth < 1) return;
    // Multiplying by s turns components into bytes; a bitmap stride is already in bytes and its s
    // is 1.
    const MINT64 imageStride = sourceRowStride * imageHeight * s;
    pbySource += store.skipImages * imageStride;
    for (GLint z = 0; z < iDepth; ++z) {
        RunImage(pbySource, pbyDest);
        pbySource += imageStride;
        pbyDest += iDestImageStride;
    }
}

void PixelPipelineRequest::RunImage(const MUINT8* pbySource, MUINT8* pbyDestination) {
    const PixelStoreHalf& store = *span.store;
    const MINT64 s = BytesPerElement(type), n = ComponentsPerElement(format, type);
    MINT64 iStart, iStep;
    GLint iRows = 1;
    if (height > 0) {
        iRows = height;
        if (type == glenum::BITMAP) {
            iStart = store.skipRows * sourceRowStride;
            iStep = sourceRowStride;
        } else {
            // Both skips are summed in components, then scaled: 3 one-byte components, skipPixels
            // 2, skipRows 1 and stride 16 start at byte 22.
            iStart = (n * store.skipPixels + sourceRowStride * store.skipRows) * s;
            iStep = sourceRowStride * s;
        }
    } else {
        iStart = n * store.skipPixels * s;
        iStep = 0;
    }
    span.pipeline->runRows(const_cast<MUINT8*>(pbySource + iStart), iStep, pbyDestination, destRowStride, iRows);
}
