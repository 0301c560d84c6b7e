#include "Common/ICD/GL/Texture/PixelImageWalk.h"

namespace {
constexpr GLenum kBitmap = 0x1A00;

bool IsPackedType(GLenum eType) { return (eType >= 0x8032 && eType <= 0x8036) || (eType >= 0x8362 && eType <= 0x8368); }

MINT64 CeilDiv(MINT64 a, MINT64 b) { return (a + b - 1) / b; }
}  // namespace

MUINT32 ComponentsPerElement(GLenum eFormat, GLenum eType) {
    if (IsPackedType(eType)) return 1;
    switch (eFormat) {
        case 0x1900: case 0x1901: case 0x1902: case 0x1903: case 0x1904: case 0x1905: case 0x1906:
        case 0x1909: case 0x1A00: case 0x84F9: return 1;
        case 0x190A: return 2;
        case 0x1907: case 0x80E0: return 3;
        case 0x1908: case 0x80E1: return 4;
        default: return 0;
    }
}

MUINT32 BytesPerElement(GLenum eType) {
    switch (eType) {
        case 0x1400: case 0x1401: case 0x1A00: case 0x8032: case 0x8362: return 1;
        case 0x1402: case 0x1403: case 0x8033: case 0x8034: case 0x8363: case 0x8364: case 0x8365: case 0x8366:
            return 2;
        case 0x1404: case 0x1405: case 0x1406: case 0x8035: case 0x8036: case 0x8367: case 0x8368: case 0x84FA:
            return 4;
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
    if (eType == kBitmap)
        sourceRowStride = a * CeilDiv(rowLength, 8 * a);
    else if (s < a && (s == 1 || s == 2 || s == 4))
        sourceRowStride = (a / s) * CeilDiv(s * n * rowLength, a);
    else
        sourceRowStride = rowLength * n;

    const MUINT8* pbySource = static_cast<const MUINT8*>(pSource);
    MUINT8* pbyDest = static_cast<MUINT8*>(pDestination);
    if (iDepth == 0) {
        RunImage(pbySource, pbyDest);
        return;
    }
    if (iDepth < 1) return;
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
        if (type == kBitmap) {
            iStart = store.skipRows * sourceRowStride;
            iStep = sourceRowStride;
        } else {
            iStart = (n * store.skipPixels + sourceRowStride * store.skipRows) * s;
            iStep = sourceRowStride * s;
        }
    } else {
        iStart = n * store.skipPixels * s;
        iStep = 0;
    }
    const MUINT8* pbyRow = pbySource + iStart;
    for (GLint y = 0; y < iRows; ++y) {
        span.pipeline->run(const_cast<MUINT8*>(pbyRow), pbyDestination);
        pbyDestination += destRowStride;
        pbyRow += iStep;
    }
}
