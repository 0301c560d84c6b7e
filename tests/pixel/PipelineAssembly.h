// Colour pipelines of a plain type, format and group as the factory's
// builders make them, for the tests: the request filled as CreatePixelPipeline
// fills it, the builder of the (type, format, group) called directly (so that
// GL_UNSIGNED_BYTE GL_BGRA, which the factory sends to the packed block, is
// reachable too). bDirectReadback clear builds a readback through quads
// where the builder would read directly: the reference route of the same
// reader and writer.
#pragma once

#include "Common/ICD/GL/Pixel/PlainBuilders.h"
#include "PixelTestSupport.h"

namespace pixeltest {

template <PlainType K, MUINT32 F, MUINT32 G>
PixelPipeline* AssembleColor(const PixelStoreHalf* poStore, PixelModeState* poMode, MINT32 iCount, MINT32 iMode,
                             const GLfloat* pfRaster = nullptr, const PixelDrawTarget* poTarget = nullptr,
                             bool bDirectReadback = true) {
    PixelRequest r;
    r.initWithRange(poStore, poMode, pfRaster, poTarget);
    r.count = static_cast<MUINT32>(iCount);
    r.format = kClientFormatLayouts[F].format;
    r.type = 0x1400 + static_cast<GLenum>(K);
    r.destFormat = kColorGroupLayouts[G].code;
    r.pipelineMode = iMode;
    if (!bDirectReadback && (iMode == 2 || iMode == 3)) return pixelbuild::PlainQuadReadback<K, F, G>(&r);
    return pixelbuild::PlainColor<K, F, G>(&r, 0, 0);
}

}  // namespace pixeltest
