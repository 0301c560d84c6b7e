// The pixel engine itself: attachment, the format and type check, binding
// a buffer for the CPU, clipping, the scratch-surface caches, the GL-state
// bracket of pixels drawn as primitives and the feedback token.
#include "Common/ICD/GL/HwBackEnd/PixelEngine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Common/ICD/GL/API/GLCurrentRecord.h"
#include "Common/ICD/GL/API/GLDrawTable.h"
#include "Common/ICD/GL/Context/GLContext.h"
#include "Common/ICD/GL/Immediate/GLAttribSink.h"
#include "Common/ICD/GL/Pixel/PixelRequest.h"
#include "Common/ICD/GL/Texture/PixelImageWalk.h"
#include "Common/ICD/GL/State/PixelState.h"
#include "Common/ICD/OS/WDDM/GLSurfaceMasks.h"

namespace {

// Adapts the attribute sink to the colour the drawing pipelines emit.
class SinkColor final : public PixelColorSink {
public:
    explicit SinkColor(GLAttribSink* poSink) : m_poSink(poSink) {}
    void Color4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a) override {
        CallSinkEntry<sinkentry::Color4f>(m_poSink, r, g, b, a);
    }

private:
    GLAttribSink* m_poSink;
};

// The pixels [*piFirst, *piEnd) of a row (or column) of iCount pixels from
// fOrigin with zoom fZoom, pixel i spanning fOrigin + fZoom i to fOrigin +
// fZoom (i + 1), that can reach [0, iExtent]: the rest lie wholly outside
// the bracket's view volume and draw nothing. Widened by two pixels, by the
// rounding of the single-precision corners and by one pixel on either side;
// every pixel when a value is not finite or the zoom is 0.
void PixelsReaching(GLfloat fOrigin, GLfloat fZoom, MINT64 iCount, MINT32 iExtent, MINT64* piFirst, MINT64* piEnd) {
    *piFirst = 0;
    *piEnd = iCount;
    if (!std::isfinite(fOrigin) || !std::isfinite(fZoom) || fZoom == 0.0f) return;
    const double o = fOrigin, z = fZoom;
    const double dMargin = 2.0 + 1e-6 * (std::fabs(o) + std::fabs(z) * (static_cast<double>(iCount) + 1.0));
    const double a = (-dMargin - o) / z, b = (static_cast<double>(iExtent) + dMargin - o) / z;
    const double dFirst = std::floor(std::min(a, b)) - 1.0, dLast = std::ceil(std::max(a, b)) + 1.0;
    const double dCount = static_cast<double>(iCount);
    *piFirst = dFirst <= 0.0 ? 0 : dFirst >= dCount ? iCount : static_cast<MINT64>(dFirst);
    *piEnd = dLast < 0.0 ? 0 : dLast >= dCount ? iCount : static_cast<MINT64>(dLast) + 1;
    if (*piEnd < *piFirst) *piEnd = *piFirst;
}

}  // namespace

void GLPixelEngine::RunPixelPrimitives(GLsizei width, GLsizei height, GLenum format, GLenum type, const void* pixels,
                                       const GLfloat afOrigin[4], const PixelDrawTarget& oTarget, MUINT32 uiDestCode,
                                       MUINT32 uiMode, bool bClip) {
    PixelModeState& oMode = m_poExec->PixelMode();
    // The walk covers only the columns and rows that can reach the drawable
    // (the bracket's ortho maps it onto the view volume and its viewport):
    // they are skipped in a copy of the unpack settings and numbered as in
    // the whole image, so each drawn pixel keeps its corners bit for bit.
    PixelStoreHalf oUnpack = m_poExec->PixelStore().unpack;
    MINT64 iFirstColumn = 0, iEndColumn = width, iFirstRow = 0, iEndRow = height;
    const GLfloat fW = afOrigin[3];
    if (bClip && fW > 0.0f && std::isfinite(fW)) {
        PixelsReaching(afOrigin[0], oMode.zoomX, width, DrawableWidth(), &iFirstColumn, &iEndColumn);
        PixelsReaching(afOrigin[1], oMode.zoomY, height, DrawableHeight(), &iFirstRow, &iEndRow);
        // Skips past the 32-bit settings: the whole image, as given.
        if (iFirstColumn + oUnpack.skipPixels > 0x7FFFFFFF || iFirstRow + oUnpack.skipRows > 0x7FFFFFFF) {
            iFirstColumn = iFirstRow = 0;
            iEndColumn = width;
            iEndRow = height;
        }
        if (oUnpack.rowLength <= 0) oUnpack.rowLength = width;
        oUnpack.skipPixels += static_cast<MINT32>(iFirstColumn);
        oUnpack.skipRows += static_cast<MINT32>(iFirstRow);
    }
    const GLsizei iColumns = static_cast<GLsizei>(iEndColumn - iFirstColumn);
    const GLsizei iRows = static_cast<GLsizei>(iEndRow - iFirstRow);
    if (iColumns <= 0 || iRows <= 0) return;
    PixelRequest oRequest;
    oRequest.initWithRange(&oUnpack, &oMode, afOrigin, &oTarget);
    PixelPipeline* poPipeline =
        CreatePixelPipeline(&oRequest, static_cast<MUINT32>(iColumns), format, type, uiDestCode, uiMode);
    if (poPipeline == nullptr) return;
    poPipeline->firstColumn = static_cast<MUINT32>(iFirstColumn);
    poPipeline->row = static_cast<MINT32>(iFirstRow);
    PixelPipelineRequest oWalk;
    oWalk.span.Set(poPipeline, &oUnpack, 0);
    oWalk.Run(iColumns, iRows, 0, format, type, 0, 0, pixels, nullptr);
    delete poPipeline;
}

void BuildPixelOrtho(GLdouble dLeft, GLdouble dRight, GLdouble dBottom, GLdouble dTop, GLdouble dRasterW,
                     bool bDepthRow, GLMatrix4* poMatrix) {
    GLMatrix4& m = *poMatrix;
    m.SetIdentity();
    m[0] = static_cast<GLfloat>(2.0 * dRasterW / (dRight - dLeft));
    m[12] = static_cast<GLfloat>(-(dRight + dLeft) / (dRight - dLeft));
    m[5] = static_cast<GLfloat>(2.0 * dRasterW / (dTop - dBottom));
    m[13] = static_cast<GLfloat>(-(dTop + dBottom) / (dTop - dBottom));
    if (bDepthRow) {
        m[10] = static_cast<GLfloat>(2.0 * dRasterW);
        m[14] = -1.0f;
    }
}

void SetPixelTransferToOne(PixelModeState* poMode, GLenum ePname) {
    PixelModeRecord& r = poMode->AttributeRecord();
    switch (ePname) {
    case glenum::RED_SCALE: r.scale[0] = 1.0f; break;
    case glenum::GREEN_SCALE: r.scale[1] = 1.0f; break;
    case glenum::BLUE_SCALE: r.scale[2] = 1.0f; break;
    case glenum::ALPHA_SCALE: r.scale[3] = 1.0f; break;
    case glenum::DEPTH_SCALE: r.scale[4] = 1.0f; break;
    case glenum::RED_BIAS: r.bias[0] = 1.0f; break;
    case glenum::GREEN_BIAS: r.bias[1] = 1.0f; break;
    case glenum::BLUE_BIAS: r.bias[2] = 1.0f; break;
    case glenum::ALPHA_BIAS: r.bias[3] = 1.0f; break;
    case glenum::DEPTH_BIAS: r.bias[4] = 1.0f; break;
    case glenum::INDEX_SHIFT: r.indexShift = 1; break;
    case glenum::INDEX_OFFSET: r.indexOffset = 1; break;
    case glenum::MAP_COLOR: r.mapColor = 1; break;
    case glenum::MAP_STENCIL: r.mapStencil = 1; break;
    default: poMode->m_poErrors->Record(glenum::INVALID_ENUM); break;
    }
    poMode->IsDefaultTransfer();
}

// ---- The engine -------------------------------------------------------------------

GLPixelEngine::GLPixelEngine(GLApiExec* poExec, GLAttribSink* poSink, GLContextBinding* poBinding)
    : m_poExec(poExec), m_poSink(poSink), m_poBinding(poBinding) {
    m_oSavedModelview.SetIdentity();
    m_oSavedProjection.SetIdentity();
    m_oSavedScaleMatrix.SetIdentity();
    // The textured quad's layout: bytes 0x52, 0, 2, 0, two zero words, four all-ones words.
    m_auiQuadVertexFormat[0] = 0x00020052u;
    m_auiQuadVertexFormat[1] = m_auiQuadVertexFormat[2] = 0;
    for (MUINT32 i = 3; i < 7; ++i) m_auiQuadVertexFormat[i] = ~0u;
    InitializeCriticalSection(&m_oEngineLock);
}

GLPixelEngine::~GLPixelEngine() {
    EmptyCaches();
    UnbindBuffer();
    DeleteCriticalSection(&m_oEngineLock);
}

void GLPixelEngine::AttachDevice(GlDeviceAggregate* poDevice) {
    CriticalSectionGuard oGuard(&m_oEngineLock);
    m_poDevice = poDevice;
    m_uiStage0Texture = 0;
    EmptyCaches();
    m_uiDirtyBits = ~0u;
}

void GLPixelEngine::Release() {
    CriticalSectionGuard oGuard(&m_oEngineLock);
    EmptyCaches();
    UnbindBuffer();
    m_poDevice = nullptr;
}

void GLPixelEngine::EmptyCaches() {
    for (MUINT32 i = 0; i < m_uiSmallCount; ++i) m_aoSmall[i].Release();
    for (MUINT32 i = 0; i < m_uiScratchCount; ++i) m_aoScratch[i].Release();
    m_uiSmallCount = m_uiScratchCount = 0;
    delete m_poReadback;
    m_poReadback = nullptr;
}

PixelPipeline* GLPixelEngine::TakeReadbackPipeline(PixelRequest* poRequest, MUINT32 uiCount, GLenum format, GLenum type,
                                                   MUINT32 uiCode) {
    // What the builders read from the request: the span, the format and type,
    // the destination code, the byte order and the transfer's identity flag.
    // Everything else the pipeline reads when it runs, through the request's
    // pixel-store and pixel-mode records.
    const PixelStoreHalf& oStore = *poRequest->pixelStore;
    const ReadbackKey oKey{
        uiCount, format, type, uiCode, oStore.swapBytes, oStore.lsbFirst, poRequest->pixelMode->identity};
    PixelPipeline* poPipeline = m_poReadback;
    m_poReadback = nullptr;
    if (poPipeline != nullptr && oKey == m_oReadbackKey && poPipeline->pixelMode == poRequest->pixelMode) {
        poPipeline->pixelStore = poRequest->pixelStore;
        return poPipeline;
    }
    delete poPipeline;
    poPipeline = CreatePixelPipeline(poRequest, uiCount, format, type, uiCode, 3);
    if (poPipeline != nullptr) m_oReadbackKey = oKey;
    return poPipeline;
}

void GLPixelEngine::KeepReadbackPipeline(PixelPipeline* poPipeline) {
    delete m_poReadback;
    m_poReadback = poPipeline;
}

bool GLPixelEngine::TryEmptyCaches() {
    // Another thread's eviction must not wait on a pixel command (which may
    // itself be waiting for that thread's registry), nor change the caches
    // under it.
    if (pthread_mutex_trylock(&m_oEngineLock.mutex) != 0) return false;
    EmptyCaches();
    pthread_mutex_unlock(&m_oEngineLock.mutex);
    return true;
}

GLContext* GLPixelEngine::Context() const { return m_poExec->m_poContext; }

bool GLPixelEngine::Doubled() const { return WGLICDLink::Instance().DoubledScreen(); }

bool GLPixelEngine::Compensated() const { return m_poExec->State().m_ucPixelScaleOverride != 0; }

GLfloat* GLPixelEngine::CurrentRaster() const { return m_poSink->CurrentAttributes()->rasterPosition; }

bool GLPixelEngine::RasterValid() const { return m_poSink->CurrentAttributes()->rasterValid != 0; }

MINT32 GLPixelEngine::DrawableWidth() const { return m_poExec->GetDrawableWidth(); }
MINT32 GLPixelEngine::DrawableHeight() const { return m_poExec->GetDrawableHeight(); }

// ---- Buffers for the CPU ------------------------------------------------------------

MUINT32 GLPixelEngine::BindBufferForCpu(GLenum eBuffer, GLSurface* poSurface, bool bOwnSurface, MUINT32 uiLockMode,
                                        bool bFlushed) {
    GLContext* poContext = Context();
    if (poContext == nullptr) return 0;
    const bool bDepthBuffer = eBuffer == glenum::DEPTH || eBuffer == glenum::STENCIL ||
                              eBuffer == glenum::DEPTH_ATTACHMENT_EXT || eBuffer == glenum::STENCIL_ATTACHMENT_EXT;
    GLSurface* poChosen = poSurface;
    if (poChosen == nullptr) poChosen = bDepthBuffer ? poContext->GetDepthSurface() : poContext->GetReadSurface();
    if (poChosen == nullptr) return 0;
    m_oBound.Assign(poChosen);
    // The whole image is mapped from its first pixel: the rectangle's
    // place is added below, so a device that maps sub-rectangles at their
    // corner cannot move the image under the caller. A framebuffer object's
    // texture image is the level and face its attachment names.
    SurfaceLockRecord oLock;
    oLock.write = uiLockMode == 2 ? 1 : 0;
    m_poExec->Framebuffer().BoundImage(eBuffer, poChosen, &oLock.level, &oLock.face);
    m_auiBoundImage[0] = oLock.level;
    m_auiBoundImage[1] = oLock.face;
    const MBOOL bNoFlush = bFlushed ? MTRUE : MFALSE;
    if (!poChosen->Lock(&oLock, bNoFlush) || oLock.mapped == nullptr) {
        if (oLock.mapped == nullptr && oLock.rowPitch != 0) poChosen->Unlock(bNoFlush, m_auiBoundImage);
        m_oBound.Release();
        return 0;
    }
    PixelFormatMasks oMasks;
    FillPixelFormatMasks(&oMasks, static_cast<MINT32>(poChosen->Format()));
    MINT64 llOriginX = 0, llOriginY = 0;
    if (!GLContext::IsBufferAvailable(eBuffer) && !bOwnSurface && poSurface == nullptr) {
        llOriginX = m_poBinding->m_iLeft;
        llOriginY = m_poBinding->m_iTop;
        if (Doubled()) {
            llOriginX *= 2;
            llOriginY *= 2;
        }
    }
    m_bBoundFlushed = bNoFlush;
    m_uiBoundPitch = oLock.rowPitch;
    m_uiBoundBitsPerPixel = oMasks.bitsPerPixel;
    m_pucBoundBase =
        static_cast<MUINT8*>(oLock.mapped) + llOriginY * oLock.rowPitch + llOriginX * oMasks.bitsPerPixel / 8;
    return poChosen->Format();
}

void GLPixelEngine::UnbindBuffer() {
    if (GLSurface* poSurface = m_oBound.Get()) poSurface->Unlock(m_bBoundFlushed, m_auiBoundImage);
    m_bBoundFlushed = MFALSE;
    m_oBound.Release();
    m_auiBoundImage[0] = m_auiBoundImage[1] = 0;
    m_pucBoundBase = nullptr;
}

bool GLPixelEngine::ClipToDrawable(GLint* piX, GLint* piY, GLsizei* piWidth, GLsizei* piHeight, MINT32 iDrawableWidth,
                                   MINT32 iDrawableHeight, PixelStoreHalf* poStore) {
    // In 64 bits: x + width of a caller's values cannot wrap.
    MINT64 x = *piX, y = *piY, w = *piWidth, h = *piHeight;
    if (poStore->rowLength <= 0) poStore->rowLength = static_cast<MINT32>(w);
    // The cut-off columns and rows move the start by as much as they are
    // wide, on top of the application's own skips (as GL places the pixels).
    if (x < 0) {
        w += x;
        poStore->skipPixels = static_cast<MINT32>(std::min<MINT64>(MINT64{poStore->skipPixels} - x, 0x7FFFFFFF));
        x = 0;
    }
    if (y < 0) {
        h += y;
        poStore->skipRows = static_cast<MINT32>(std::min<MINT64>(MINT64{poStore->skipRows} - y, 0x7FFFFFFF));
        y = 0;
    }
    if (x + w > iDrawableWidth) w = iDrawableWidth - x;
    if (y + h > iDrawableHeight) h = iDrawableHeight - y;
    *piX = static_cast<GLint>(x);
    *piY = static_cast<GLint>(y);
    *piWidth = static_cast<GLsizei>(w > 0 ? w : 0);
    *piHeight = static_cast<GLsizei>(h > 0 ? h : 0);
    return w > 0 && h > 0;
}

// ---- Scratch surfaces -----------------------------------------------------------------

namespace {

GLSurface* NewScratchSurface(MINT32 iWidth, MINT32 iHeight, MUINT32 uiFormat) {
    if (iWidth <= 0 || iHeight <= 0) return nullptr;
    GLSurfaceDesc oDesc{};
    oDesc.flags = uiFormat == 75 ? 0u : 8u;  // colour formats carry bit 3
    oDesc.word1 = 0;
    oDesc.word2 = 2;
    oDesc.destFormat = uiFormat;
    oDesc.width = static_cast<MUINT32>(iWidth);
    oDesc.height = static_cast<MUINT32>(iHeight);
    return CreateGLSurface(oDesc);
}

}  // namespace

bool GLPixelEngine::AcquireSmallSurface(MINT32 iWidth, MINT32 iHeight, MUINT32 uiFormat, bool bCacheable,
                                        GLSurfaceRef* poOut) {
    poOut->Release();
    const bool bCached = bCacheable && iWidth <= kSmallSideLimit && iHeight <= kSmallSideLimit;
    if (bCached && m_uiSmallCount == kSmallCacheEntries) {
        MUINT32 uiFit = kSmallCacheEntries;
        for (MUINT32 i = 0; i < m_uiSmallCount && uiFit == kSmallCacheEntries; ++i) {
            const GLSurface* p = m_aoSmall[i].Get();
            if (static_cast<MINT64>(p->Width()) >= iWidth && static_cast<MINT64>(p->Height()) >= iHeight &&
                p->Format() == uiFormat)
                uiFit = i;
        }
        // The fitting entry is taken out, or the oldest one dropped.
        const MUINT32 uiTaken = uiFit == kSmallCacheEntries ? 0 : uiFit;
        if (uiFit != kSmallCacheEntries) poOut->Assign(m_aoSmall[uiTaken].Get());
        for (MUINT32 i = uiTaken; i + 1 < m_uiSmallCount; ++i) m_aoSmall[i].Assign(m_aoSmall[i + 1].Get());
        m_aoSmall[--m_uiSmallCount].Release();
    }
    if (poOut->Get() == nullptr) {
        GLSurface* poNew = NewScratchSurface(iWidth, iHeight, uiFormat);
        if (poNew == nullptr) return false;
        poOut->Assign(poNew);
    }
    // A cacheable result goes to the end: the list stays least recently used first.
    if (bCached && m_uiSmallCount < kSmallCacheEntries) m_aoSmall[m_uiSmallCount++].Assign(poOut->Get());
    return true;
}

bool GLPixelEngine::AcquireScratchSurface(MINT32 iWidth, MINT32 iHeight, MUINT32 uiFormat, bool bCacheable,
                                          GLSurfaceRef* poOut) {
    poOut->Release();
    if (!bCacheable || iWidth > kScratchSideLimit || iHeight > kScratchSideLimit) {
        GLSurface* poNew = NewScratchSurface(iWidth, iHeight, uiFormat);
        if (poNew == nullptr) return false;
        poOut->Assign(poNew);
        return true;
    }
    for (MUINT32 i = 0; i < m_uiScratchCount; ++i) {
        GLSurface* p = m_aoScratch[i].Get();
        if (p->Format() != uiFormat) continue;
        if (static_cast<MINT64>(p->Width()) >= iWidth && static_cast<MINT64>(p->Height()) >= iHeight) {
            poOut->Assign(p);
            return true;
        }
        // Too small: dropped, and one of exactly the requested size takes the end.
        for (MUINT32 k = i; k + 1 < m_uiScratchCount; ++k) m_aoScratch[k].Assign(m_aoScratch[k + 1].Get());
        m_aoScratch[--m_uiScratchCount].Release();
        break;
    }
    GLSurface* poNew = NewScratchSurface(iWidth, iHeight, uiFormat);
    if (poNew == nullptr) return false;
    poOut->Assign(poNew);
    if (m_uiScratchCount < kScratchCacheEntries) m_aoScratch[m_uiScratchCount++].Assign(poNew);
    return true;
}

// ---- Pixels as primitives ------------------------------------------------------------------

void GLPixelEngine::BeginPixelPrimitives(bool bDepthOrtho, bool bDoubled, bool bUnitZoom) {
    GLApiExec& e = *m_poExec;
    e.glPushAttrib(0x1BFB);
    e.glMatrixMode(glenum::MODELVIEW);
    e.glGetFloatv(0x0BA6, m_oSavedModelview.e);
    e.glLoadIdentity();
    e.glMatrixMode(glenum::PROJECTION);
    e.glGetFloatv(0x0BA7, m_oSavedProjection.e);
    e.glLoadIdentity();
    const GLdouble dW = DrawableWidth(), dH = DrawableHeight();
    const GLdouble dRasterW = CurrentRaster()[3];
    GLMatrix4 oOrtho;
    BuildPixelOrtho(0.0, dW, 0.0, dH, dRasterW, bDepthOrtho, &oOrtho);
    e.glLoadMatrixf(oOrtho.e);
    if (bDoubled) {
        e.glMatrixMode(glenum::PRIVATE_MATRIX_QEL);
        m_oSavedScaleMatrix = e.Transform().CurrentMatrix();
        e.glLoadIdentity();
        BuildPixelOrtho(0.0, 2.0 * dW, 0.0, 2.0 * dH, dRasterW, bDepthOrtho, &oOrtho);
        e.glLoadMatrixf(oOrtho.e);
    } else {
        // Saved also here: the end of the bracket always loads it back.
        e.glMatrixMode(glenum::PRIVATE_MATRIX_QEL);
        m_oSavedScaleMatrix = e.Transform().CurrentMatrix();
        e.glMatrixMode(glenum::PROJECTION);
    }
    e.glDisable(0x0B10);
    e.glPointSize(1.0f);
    const GLfloat afAttenuation[3] = {1.0f, 0.0f, 0.0f};
    e.glPointParameterfv(0x8129, afAttenuation);
    e.glDisable(0x0B41);
    e.glDisable(0x8037);
    e.glDisable(0x0B44);
    e.glPolygonMode(0x0408, 0x1B02);
    e.glViewport(0, 0, DrawableWidth(), DrawableHeight());
    // Through the current matrix: pixel centres land inside their pixels.
    if (bUnitZoom) e.glTranslatef(0.375f, 0.375f, 0.0f);
    e.glDepthRange(0.0, 1.0);
    e.glDisable(0x0B50);
    const CurrentAttribRecord& r = *m_poSink->CurrentAttributes();
    const GLfloat afColor[4] = {r.rasterColor[0], r.rasterColor[1], r.rasterColor[2], r.rasterColor[3]};
    const GLfloat afSecondary[3] = {r.rasterSecondaryColor[0], r.rasterSecondaryColor[1], r.rasterSecondaryColor[2]};
    CallSinkEntry<sinkentry::Color4f>(m_poSink, afColor[0], afColor[1], afColor[2], afColor[3]);
    CallSinkEntry<sinkentry::SecondaryColor3f>(m_poSink, afSecondary[0], afSecondary[1], afSecondary[2]);
}

void GLPixelEngine::EndPixelPrimitives() {
    GLApiExec& e = *m_poExec;
    e.glMatrixMode(glenum::MODELVIEW);
    e.glLoadMatrixf(m_oSavedModelview.e);
    e.glMatrixMode(glenum::PROJECTION);
    e.glLoadMatrixf(m_oSavedProjection.e);
    e.glMatrixMode(glenum::PRIVATE_MATRIX_QEL);
    e.glLoadMatrixf(m_oSavedScaleMatrix.e);
    e.glPopAttrib();
}

void GLPixelEngine::EmitPixelFeedback(GLenum eToken) {
    const CurrentAttribRecord& r = *m_poSink->CurrentAttributes();
    FeedbackVertex v;
    for (MUINT32 k = 0; k < 4; ++k) {
        v.values[k] = r.rasterPosition[k];
        v.values[4 + k] = r.rasterColor[k];
        v.values[8 + k] = r.rasterTexCoords[0][k];
    }
    // The raster record keeps w = 1 beside the window position; the
    // position's w is the clip w the raster command computed.
    v.values[3] = r.rasterClipW;
    m_poExec->Feedback().WritePixelToken(eToken, v);
}

void GLPixelEngine::SelectRasterPoint() {
    GLCurrentRecord* poRecord = m_poExec->m_poCurrentRecord;
    if (poRecord == nullptr) return;
    // The raster position is in window coordinates: the pixel bracket's
    // projection (with its depth row) maps the point back onto it, so the hit
    // lies inside the drawable at the raster's depth, whatever the
    // application's matrices.
    const bool bDoubled = Doubled();
    BeginPixelPrimitives(true, bDoubled, false);
    const GLfloat* pf = CurrentRaster();
    const GLfloat fScale = bDoubled ? 2.0f : 1.0f;
    CallDrawEntry<&GLDrawEntries::Begin>(poRecord->drawTable, GLenum{0});
    CallDrawEntry<&GLDrawEntries::Vertex4f>(poRecord->drawTable, pf[0] * fScale, pf[1] * fScale, pf[2], pf[3]);
    CallDrawEntry<&GLDrawEntries::End>(poRecord->drawTable);
    EndPixelPrimitives();
}

void GLPixelEngine::DrawPixelsAsPrimitives(GLsizei width, GLsizei height, GLenum format, GLenum type,
                                           const void* pixels) {
    GLCurrentRecord* poRecord = m_poExec->m_poCurrentRecord;
    if (poRecord == nullptr) return;
    PixelModeState& oMode = m_poExec->PixelMode();
    const bool bDoubled = Doubled();
    const bool bUnitZoom = oMode.zoomX == 1.0f && oMode.zoomY == 1.0f;
    BeginPixelPrimitives(format == glenum::DEPTH_COMPONENT, bDoubled, bUnitZoom);
    const GLfloat* pfRaster = CurrentRaster();
    GLfloat afOrigin[4] = {pfRaster[0], pfRaster[1], pfRaster[2], pfRaster[3]};
    const GLfloat fZoomX = oMode.zoomX, fZoomY = oMode.zoomY;
    if (bDoubled) {
        afOrigin[0] *= 2.0f;
        afOrigin[1] *= 2.0f;
        if (!Compensated()) oMode.SetZoom(fZoomX * 2.0f, fZoomY * 2.0f);
    }
    GLenum eMode = 7;  // GL_QUADS
    if (oMode.zoomX == 1.0f && oMode.zoomY == 1.0f) {
        afOrigin[0] = std::trunc(afOrigin[0] + 0.5f);
        afOrigin[1] = std::trunc(afOrigin[1] + 0.5f);
        eMode = 0;  // GL_POINTS
    }
    CallDrawEntry<&GLDrawEntries::Begin>(poRecord->drawTable, eMode);
    SinkColor oColor(m_poSink);
    const PixelDrawTarget oTarget{poRecord->drawTable, &oColor, 0};
    const bool bColor = format != glenum::DEPTH_COMPONENT && format != glenum::STENCIL_INDEX && format != 0x84F9;
    // A doubled screen scales the bracket twice: it is drawn whole.
    RunPixelPrimitives(width, height, format, type, pixels, afOrigin, oTarget, bColor ? 21u : 75u, 4, !bDoubled);
    CallDrawEntry<&GLDrawEntries::End>(poRecord->drawTable);
    oMode.SetZoom(fZoomX, fZoomY);
    EndPixelPrimitives();
}
