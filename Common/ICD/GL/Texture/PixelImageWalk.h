// The walk of a client pixel image row by row under the pack or unpack
// settings: each client row goes with its destination row to a pixel
// pipeline, which converts one row per call. Strides and offsets are kept
// in 64 bits so that no layout of a valid image wraps.
#pragma once

#include "Common/ICD/GL/API/GLTypes.h"
#include "Common/ICD/GL/Pixel/PixelPipelineBase.h"
#include "Common/ICD/GL/State/PixelState.h"
#include "core/runtime/MTypes.h"

// Components of one element: 1 for the packed types, else by format (0 for
// a format without components).
MUINT32 ComponentsPerElement(GLenum eFormat, GLenum eType);
// Bytes of one component (of one element for the packed types); 0 for other types.
MUINT32 BytesPerElement(GLenum eType);

struct PixelSpanRef {
    PixelRunBase* pipeline = nullptr;
    const PixelStoreHalf* store = nullptr;
    MUINT32 callerWord = 0;

    void Set(PixelRunBase* poPipeline, const PixelStoreHalf* poStore, MUINT32 uiWord) {
        pipeline = poPipeline;
        store = poStore;
        callerWord = uiWord;
    }
};

struct PixelPipelineRequest {
    PixelSpanRef span;
    GLint width = 0;
    GLint height = 0;
    GLint depth = 0;
    GLenum format = 0;
    GLenum type = 0;
    MINT64 destRowStride = 0;    // bytes; negative walks the destination upward
    MINT64 destImageStride = 0;  // bytes
    MINT64 sourceRowStride = 0;  // components (bytes for GL_BITMAP)

    // Walks every row of every image: depth 0 is one 2-D image, height 0 one row.
    void Run(GLint iWidth, GLint iHeight, GLint iDepth, GLenum eFormat, GLenum eType, MINT64 iDestRowStride,
             MINT64 iDestImageStride, const void* pSource, void* pDestination);
    void Init(GLint iWidth, GLint iHeight, GLenum eFormat, GLenum eType, MINT64 iDestRowStride, const void* pSource,
              void* pDestination) {
        Run(iWidth, iHeight, 0, eFormat, eType, iDestRowStride, 0, pSource, pDestination);
    }
    void Init1D(GLint iWidth, GLenum eFormat, GLenum eType, const void* pSource, void* pDestination) {
        Run(iWidth, 0, 0, eFormat, eType, 0, 0, pSource, pDestination);
    }
    // The rows of one image.
    void RunImage(const MUINT8* pbySource, MUINT8* pbyDestination);
};
