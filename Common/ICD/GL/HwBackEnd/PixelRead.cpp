// glReadPixels and glCopyPixels: the checks, the pixel-blit read of 32-bit
// colour, the CPU readback through the read-back pipeline, and the copies
// (a plain surface copy when no per-fragment operation matters, else a read
// into memory drawn back with DrawPixels).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Common/ICD/GL/API/GLCurrentRecord.h"
#include "Common/ICD/GL/API/GLDrawTable.h"
#include "Common/ICD/GL/Context/GLContext.h"
#include "Common/ICD/GL/HwBackEnd/PixelEngine.h"
#include "Common/ICD/GL/Immediate/GLAttribSink.h"
#include "Common/ICD/GL/Pixel/DestStages.h"
#include "Common/ICD/GL/Pixel/PixelRequest.h"
#include "Common/ICD/GL/State/PixelState.h"
#include "Common/ICD/GL/Texture/PixelImageWalk.h"
#include "Common/ICD/GL/Vertex/GlDeviceAggregate.h"
#include "Common/ICD/GL/HwBackEnd/PixelEscapes.h"
#include "Common/ICD/OS/Vista/WGLICDLink.h"

namespace {

constexpr MUINT32 kPackedDepthStencilCode = 76;

bool IsReadColorFormat(GLenum eFormat) {
    return (eFormat >= 0x1903 && eFormat <= glenum::LUMINANCE_ALPHA) || eFormat == glenum::BGR ||
           eFormat == glenum::BGRA;
}

// A block of the global allocator; empty when the size cannot be had.
class PixelBuffer {
public:
    explicit PixelBuffer(MUINT64 ullSize)
        : m_pucData(ullSize != 0 && ullSize <= 0xFFFFFFFFu && g_poAllocator != nullptr
                        ? static_cast<MUINT8*>(g_poAllocator->Alloc(static_cast<MUINT32>(ullSize)))
                        : nullptr) {}
    ~PixelBuffer() {
        if (m_pucData != nullptr) g_poAllocator->Free(m_pucData);
    }
    PixelBuffer(const PixelBuffer&) = delete;
    PixelBuffer& operator=(const PixelBuffer&) = delete;
    MUINT8* Get() const { return m_pucData; }

private:
    MUINT8* m_pucData;
};

bool BoxesOverlap(const MINT32 a[6], const MINT32 b[6]) {
    return a[0] < b[3] && b[0] < a[3] && a[1] < b[4] && b[1] < a[4];
}

// The part of a surface copy that both surfaces hold: what lies outside the
// source surface or outside the destination surface is cut from both boxes
// alike. False when nothing is left.
bool ClipCopyBoxes(MINT32 aiSource[6], MINT32 aiDest[6], const GLSurface& oSource, const GLSurface& oDest) {
    const MINT64 aSourceSize[2] = {oSource.Width(), oSource.Height()};
    const MINT64 aDestSize[2] = {oDest.Width(), oDest.Height()};
    for (int a = 0; a < 2; ++a) {
        const MINT64 llLow = std::max<MINT64>({0, -MINT64(aiSource[a]), -MINT64(aiDest[a])});
        const MINT64 llHigh = std::max<MINT64>({0, aiSource[a + 3] - aSourceSize[a], aiDest[a + 3] - aDestSize[a]});
        if (MINT64(aiSource[a]) + llLow >= MINT64(aiSource[a + 3]) - llHigh) return false;
        aiSource[a] = static_cast<MINT32>(aiSource[a] + llLow);
        aiDest[a] = static_cast<MINT32>(aiDest[a] + llLow);
        aiSource[a + 3] = static_cast<MINT32>(aiSource[a + 3] - llHigh);
        aiDest[a + 3] = static_cast<MINT32>(aiDest[a + 3] - llHigh);
    }
    return true;
}

// The columns [first, end) of a copy of n pixels from x that the read
// buffer of the given size holds and whose zoomed destination, from raster
// position r, can meet the draw buffer's [0, drawSize) (with a column of
// margin on either side of the zoom's rounding). Without a zoom that places
// them (0 or not finite), the draw side cuts nothing.
struct CopySpan {
    MINT64 first, end;
};
CopySpan ClipCopySpan(MINT64 x, MINT64 n, MINT64 readSize, double r, double zoom, MINT64 drawSize, bool bDrawSide) {
    MINT64 first = std::max<MINT64>(0, -x), end = std::min<MINT64>(n, readSize - x);
    if (bDrawSide && zoom != 0 && std::isfinite(zoom) && std::isfinite(r)) {
        // Column i covers [r + i z, r + (i + 1) z): it meets [0, drawSize)
        // for i between (0 - r) / z - 1 and (drawSize - r) / z.
        const double a = -r / zoom, b = (static_cast<double>(drawSize) - r) / zoom;
        const double lo = std::floor(std::min(a, b)) - 1, hi = std::ceil(std::max(a, b)) + 1;
        if (lo > static_cast<double>(first)) first = lo >= static_cast<double>(n) ? n : static_cast<MINT64>(lo);
        if (hi < static_cast<double>(end)) end = hi <= 0 ? 0 : static_cast<MINT64>(hi);
    }
    return {first, std::max(first, end)};
}

}  // namespace

void GLPixelEngine::ReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                               GLvoid* pixels) {
    GLApiExec& e = *m_poExec;
    GLErrorRecord& oErrors = e.m_oErrorRecord;
    const bool bObject = e.Framebuffer().IsObjectBound();
    if (bObject && !e.FramebufferReady()) return;
    if (width < 0 || height < 0) return oErrors.Record(glenum::INVALID_VALUE);
    if (format == glenum::COLOR_INDEX) return oErrors.Record(glenum::INVALID_OPERATION);
    if (!IsReadColorFormat(format) && format != glenum::STENCIL_INDEX && format != glenum::DEPTH_COMPONENT &&
        format != glenum::DEPTH_STENCIL_EXT)
        return oErrors.Record(glenum::INVALID_ENUM);
    if (const GLenum eError = CheckFormatTypeCombination(format, type)) return oErrors.Record(eError);
    if (type == glenum::BITMAP && format != glenum::STENCIL_INDEX) return oErrors.Record(glenum::INVALID_ENUM);
    if (bObject && IsReadColorFormat(format) && e.PixelMode().GetReadBuffer() == glenum::NONE)
        return oErrors.Record(glenum::INVALID_OPERATION);
    if (pixels == nullptr || Context() == nullptr) return;

    GLCurrentRecord* poRecord = e.m_poCurrentRecord;
    if (poRecord != nullptr && poRecord->drawTable != nullptr) poRecord->drawTable->Flush();
    CriticalSectionGuard oGuard(&m_oEngineLock);
    // The context's work goes out once, before the blit, as the blit
    // escape's own flush would send it; the escapes that follow (the blit,
    // or the lock and unlock of the CPU read) leave out their flush, which
    // would find nothing queued since.
    if (m_poDevice != nullptr) {
        m_poDevice->GetVertexPath()->Flush();
        m_poDevice->Flush();
    }
    if (BlitReadPixels(x, y, width, height, format, type, pixels)) return;
    ReadPixelsCore(x, y, width, height, format, type, pixels);
}

bool GLPixelEngine::BlitReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                                   GLvoid* pixels) {
    GLApiExec& e = *m_poExec;
    // A mirrored right buffer is read row by row, reversed, by the CPU.
    if (WGLICDLink::Instance().MirroredRightBuffer()) return false;
    if ((format != glenum::RGBA && format != glenum::BGRA) || type != glenum::UNSIGNED_BYTE) return false;
    GLSurface* poRead = Context()->GetReadSurface();
    // The device reads planar surfaces only: the window's colour buffers
    // and texture images go to the CPU path without asking it.
    if (poRead == nullptr || !poRead->Planar()) return false;
    // The blit reads a surface's first image: another level or face of a
    // texture is read through the CPU path.
    MUINT32 uiLevel = 0, uiFace = 0;
    if (e.Framebuffer().BoundImage(e.PixelMode().GetReadBuffer(), poRead, &uiLevel, &uiFace)) return false;
    const MUINT32 uiCode = poRead->Format();
    if (uiCode != 21 && uiCode != 22 && uiCode != 31 && uiCode != 32) return false;
    if (!e.PixelMode().IsDefaultTransfer()) return false;
    PixelStoreHalf oPack = e.PixelStore().pack;
    // The escape writes rows of row-length pixels: an alignment that pads
    // the rows further is left to the read-back pipeline, which honours it.
    const MINT64 llRowBytes = static_cast<MINT64>(std::max(oPack.rowLength, width)) * 4;
    if (oPack.alignment > 4 && llRowBytes % oPack.alignment != 0) return false;
    const bool bObject = e.Framebuffer().IsObjectBound();
    // A doubled screen holds each window pixel as 2 x 2 surface pixels: the
    // rectangle is doubled, or, under compensation, already given in
    // surface pixels and clipped to the doubled drawable.
    const MINT64 k = Doubled() && !bObject ? 2 : 1;
    const bool bDecimate = k == 2 && !Compensated();
    const MINT64 kp = bDecimate ? 2 : 1, kb = k / kp;
    const MINT32 W = static_cast<MINT32>(std::min<MINT64>(kb * DrawableWidth(), poRead->Width() / kp));
    const MINT32 H = static_cast<MINT32>(kb * DrawableHeight());
    const MINT64 SH = k * DrawableHeight();
    if (static_cast<MINT64>(poRead->Height()) < SH) return false;
    if (!ClipToDrawable(&x, &y, &width, &height, W, H, &oPack)) return true;
    MUINT8* pucClient =
        static_cast<MUINT8*>(pixels) + (static_cast<MUINT64>(oPack.rowLength) * static_cast<MUINT64>(oPack.skipRows) +
                                        static_cast<MUINT64>(oPack.skipPixels)) *
                                           4;
    // The source on the surface: the window rectangle, doubled on a doubled
    // screen; without compensation twice as wide and high, read into memory
    // and every second pixel of every second row kept.
    const MINT64 sw = kp * width, sh = kp * height, sx = kp * x, sy = kp * y;
    if (sx + sw > poRead->Width()) return false;
    PixelBuffer oTemporary(bDecimate ? static_cast<MUINT64>(sw * sh * 4) : 0);
    if (bDecimate && oTemporary.Get() == nullptr) return false;
    PixelBlitArgs oBlit;
    oBlit.surfaceId = poRead->Id();
    oBlit.client = bDecimate ? oTemporary.Get() : pucClient;
    oBlit.clientRowPixels = bDecimate ? static_cast<MUINT32>(sw) : static_cast<MUINT32>(oPack.rowLength);
    oBlit.glFormat = format;
    const MINT64 llTop = bObject ? sy : SH - sy - sh;
    const MINT64 aiRect[4] = {sx, llTop, sx + sw, llTop + sh};
    for (MUINT32 i = 0; i < 4; ++i) oBlit.surfaceRect[i] = static_cast<MINT32>(aiRect[i]);
    oBlit.bottomUp = bObject ? 0 : 1;
    oBlit.flushed = MTRUE;
    if (RunPixelBlit(oBlit) != 0) return false;
    if (bDecimate)
        for (MINT64 r = 0; r < height; ++r)
            for (MINT64 i = 0; i < width; ++i)
                std::memcpy(pucClient + (r * oPack.rowLength + i) * 4, oTemporary.Get() + (2 * r * sw + 2 * i) * 4, 4);
    // An image of no alpha keeps a fourth byte that draws and clears may
    // write: it reads alpha 1, in RGBA and BGRA order alike the last byte.
    if (uiCode == 22 || uiCode == 32)
        for (MINT64 r = 0; r < height; ++r)
            for (MINT64 i = 0; i < width; ++i) pucClient[(r * oPack.rowLength + i) * 4 + 3] = 0xFF;
    return true;
}

void GLPixelEngine::ReadPixelsCore(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                                   GLvoid* pixels) {
    GLApiExec& e = *m_poExec;
    GLContext* poContext = Context();
    const bool bObject = e.Framebuffer().IsObjectBound();
    const bool bColor = IsReadColorFormat(format);
    GLSurface* poSurface = bColor ? poContext->GetReadSurface() : poContext->GetDepthSurface();
    if (poSurface == nullptr) return;
    if (!bColor && poSurface->Format() == kPackedDepthStencilCode) {
        // The packed depth-stencil surface is read by the pixel-read escape,
        // which this platform's link refuses: nothing is read.
        const MINT32 aiRect[4] = {x, y, x + width, y + height};
        RunPixelRead(poSurface->Id(), aiRect, nullptr);
        return;
    }
    // A doubled screen holds each window pixel as 2 x 2 surface pixels:
    // every second pixel of every second row is read, or, under
    // compensation, the rectangle is given in surface pixels and clipped to
    // the doubled drawable.
    const MINT64 k = Doubled() && !bObject ? 2 : 1;
    const bool bDecimate = k == 2 && !Compensated();
    const MINT64 kp = bDecimate ? 2 : 1, kb = k / kp;
    // Only what both the drawable and the surface hold is read: window row
    // r is surface row SH - 1 - kp r, an object's row r its row r.
    PixelStoreHalf oPack = e.PixelStore().pack;
    const MINT64 llSurfW = poSurface->Width(), llSurfH = poSurface->Height();
    const MINT64 SH = k * DrawableHeight();
    const MINT32 H = static_cast<MINT32>(kb * DrawableHeight());
    const MINT64 llStep = kp;
    const MINT32 W = static_cast<MINT32>(std::min<MINT64>(kb * DrawableWidth(), llSurfW / kp));
    if (!ClipToDrawable(&x, &y, &width, &height, W, static_cast<MINT32>(std::min<MINT64>(H, bObject ? llSurfH : H)),
                        &oPack))
        return;
    if (!bObject && SH > llSurfH) {
        const MINT64 llLowest = (SH - llSurfH + kp - 1) / kp;
        if (y < llLowest) {
            const MINT64 d = llLowest - y;
            if (d >= height) return;
            height -= static_cast<GLsizei>(d);
            oPack.skipRows += static_cast<MINT32>(d);
            y = static_cast<GLint>(llLowest);
        }
    }
    if (width <= 0 || height <= 0) return;
    GLenum eBuffer;
    if (bColor)
        eBuffer = e.PixelMode().GetReadBuffer();
    else if (format == glenum::DEPTH_COMPONENT)
        eBuffer = bObject ? glenum::DEPTH_ATTACHMENT_EXT : glenum::DEPTH;
    else
        eBuffer = bObject ? glenum::STENCIL_ATTACHMENT_EXT : glenum::STENCIL;
    // The right buffer of a stereo window that the screen shows mirrored is
    // read from the mirrored columns, each row reversed.
    const GLScreenRecord* poWindow = WGLICDLink::Instance().WindowScreen();
    const bool bMirrored = bColor && !bObject && eBuffer == glenum::FRONT_RIGHT && poContext->HasRightBuffers() &&
                           WGLICDLink::Instance().MirroredRightBuffer();
    const MUINT32 uiCode = BindBufferForCpu(eBuffer, poSurface, false, 0, true);
    if (uiCode == 0) return;
    PixelRequest oRequest;
    oRequest.init(&oPack, &e.PixelMode(), nullptr);
    // A colour read takes the pipeline the last one built when the request
    // is the same: the steady reads of one window build it once.
    PixelPipeline* poPipeline =
        bColor ? TakeReadbackPipeline(&oRequest, static_cast<MUINT32>(width), format, type, uiCode)
               : CreatePixelPipeline(&oRequest, static_cast<MUINT32>(width), format, type, uiCode, 3);
    if (poPipeline != nullptr) {
        const MINT64 llPitch = m_uiBoundPitch;
        // A colour texel's size is its group's: the pixel-format masks hold
        // no size for the half and float formats.
        const MINT32 iGroup = bColor ? ColorGroupOf(uiCode) : -1;
        const MINT64 llBytes = iGroup >= 0 ? kColorGroupLayouts[iGroup].texelBytes : m_uiBoundBitsPerPixel / 8;
        // Surface row of window row r, and the first column of a read row.
        const MINT64 sx = kp * x, sy = kp * y;
        auto rowOf = [&](MINT64 r) { return bObject ? sy + r : SH - 1 - (sy + r); };
        MINT64 llFirst = sx;
        if (bMirrored) {
            const MINT64 R = MINT64{poWindow->right} - poWindow->left;
            llFirst = R - (sx + llStep * width);
        }
        // A buffer of no alpha reads alpha 1 (GL 2.0 4.3.2), whatever the
        // alpha field of its texels holds: the texels are gathered and
        // their alpha set to one before the conversion.
        const bool bOpaque = bColor && IsNoAlphaColorCode(uiCode);
        PixelPipelineRequest oWalk;
        oWalk.span.Set(poPipeline, &oPack, 0);
        if (!bDecimate && !bMirrored && !bOpaque) {
            MUINT8* pucStart = m_pucBoundBase + rowOf(0) * llPitch + llFirst * llBytes;
            oWalk.Run(width, height, 0, format, type, bObject ? llPitch : -llPitch, 0, pixels, pucStart);
        } else if (llFirst >= 0 && llFirst + llStep * (width - 1) < llSurfW) {
            // The pixels gathered in window order first (every second one of
            // a doubled screen, right to left from a mirrored buffer).
            const MUINT64 ullRow = static_cast<MUINT64>(width) * llBytes;
            PixelBuffer oGathered(ullRow * static_cast<MUINT64>(height));
            if (oGathered.Get() != nullptr) {
                for (MINT64 r = 0; r < height; ++r) {
                    const MUINT8* pucRow = m_pucBoundBase + rowOf(llStep * r) * llPitch;
                    for (MINT64 i = 0; i < width; ++i) {
                        const MINT64 c = bMirrored ? llFirst + llStep * (width - 1 - i) : llFirst + llStep * i;
                        std::memcpy(oGathered.Get() + r * ullRow + i * llBytes, pucRow + c * llBytes, llBytes);
                    }
                }
                if (bOpaque) SetAlphaFieldsToOne(oGathered.Get(), static_cast<MUINT64>(width) * height, uiCode);
                oWalk.Run(width, height, 0, format, type, static_cast<MINT64>(ullRow), 0, pixels, oGathered.Get());
            }
        }
        if (bColor)
            KeepReadbackPipeline(poPipeline);
        else
            delete poPipeline;
    }
    UnbindBuffer();
}

// ---- glCopyPixels -------------------------------------------------------------------------------

void GLPixelEngine::CopyPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum type) {
    GLApiExec& e = *m_poExec;
    if (type < glenum::COLOR || (type > glenum::STENCIL && type != glenum::DEPTH_STENCIL_EXT))
        return e.m_oErrorRecord.Record(glenum::INVALID_ENUM);
    if (width < 0 || height < 0) return e.m_oErrorRecord.Record(glenum::INVALID_VALUE);
    if (e.RenderMode().m_eRenderMode == glenum::FEEDBACK) return EmitPixelFeedback(0x706);
    // Selection writes no pixel: the copy marks its raster position as
    // glDrawPixels does and copies nothing.
    if (e.RenderMode().m_eRenderMode == glenum::SELECT) {
        if (RasterValid()) SelectRasterPoint();
        return;
    }
    // Only what the read buffer holds is copied, and of that only what can
    // land in the draw buffer: pixels read from outside the window have no
    // defined value, and fragments outside it are discarded. The raster
    // position moves by the columns and rows cut at the low side (as far as
    // the zoom takes them) while the copy runs. A doubled screen's
    // rectangle may be given in surface pixels: it is cut to the doubled
    // window, and on the read side only.
    const bool bDoubled = Doubled() && !e.Framebuffer().IsObjectBound();
    const MINT64 k = bDoubled ? 2 : 1;
    GLfloat* pfRaster = CurrentRaster();
    const GLfloat afRaster[2] = {pfRaster[0], pfRaster[1]};
    const PixelModeState& oMode = e.PixelMode();
    const CopySpan oColumns =
        ClipCopySpan(x, width, k * DrawableWidth(), afRaster[0], oMode.zoomX, DrawableWidth(), !bDoubled);
    const CopySpan oRows =
        ClipCopySpan(y, height, k * DrawableHeight(), afRaster[1], oMode.zoomY, DrawableHeight(), !bDoubled);
    if (oColumns.end <= oColumns.first || oRows.end <= oRows.first) return;
    x = static_cast<GLint>(x + oColumns.first);
    y = static_cast<GLint>(y + oRows.first);
    width = static_cast<GLsizei>(oColumns.end - oColumns.first);
    height = static_cast<GLsizei>(oRows.end - oRows.first);
    pfRaster[0] = static_cast<GLfloat>(afRaster[0] + static_cast<double>(oColumns.first) * oMode.zoomX);
    pfRaster[1] = static_cast<GLfloat>(afRaster[1] + static_cast<double>(oRows.first) * oMode.zoomY);
    PixelStoreState& oStore = e.PixelStore();
    oStore.Push();
    oStore.Assign(PixelStoreHalf{}, PixelStoreHalf{});
    m_ucCopyInProgress = 1;
    switch (type) {
    case glenum::COLOR:
        if (!CopyColorPixels(x, y, width, height))
            CopyThroughMemory(x, y, width, height, glenum::RGBA, glenum::FLOAT, 16, true);
        break;
    case glenum::DEPTH: CopyThroughMemory(x, y, width, height, glenum::DEPTH_COMPONENT, glenum::FLOAT, 4, false); break;
    case glenum::STENCIL: CopyThroughMemory(x, y, width, height, glenum::STENCIL_INDEX, glenum::FLOAT, 4, false); break;
    default:
        CopyThroughMemory(x, y, width, height, glenum::DEPTH_STENCIL_EXT, glenum::UNSIGNED_INT_24_8_EXT, 4, false);
        break;
    }
    oStore.Pop();
    m_ucCopyInProgress = 0;
    pfRaster[0] = afRaster[0];
    pfRaster[1] = afRaster[1];
}

void GLPixelEngine::CopyThroughMemory(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                                      MUINT32 uiBytesPerPixel, bool bZeroFill) {
    // In 64 bits: a size past them, or one the allocator cannot give, copies nothing.
    MUINT64 ullBytes = 0;
    if (__builtin_mul_overflow(static_cast<MUINT64>(width) * static_cast<MUINT64>(height), uiBytesPerPixel, &ullBytes))
        return;
    if (ullBytes == 0) return;
    PixelBuffer oBuffer(ullBytes);
    if (oBuffer.Get() == nullptr) return;
    if (bZeroFill) std::memset(oBuffer.Get(), 0, ullBytes);
    // The pixel transfer (scales, biases, index shift and offset, maps)
    // applies to a copy once, as the copied pixels are drawn (GL 2.0
    // 4.3.3): the read takes the pixels as the buffer holds them.
    PixelModeState& oMode = m_poExec->PixelMode();
    oMode.Push();
    for (MUINT32 c = 0; c < 5; ++c) oMode.bias[c] = 0.0f, oMode.scale[c] = 1.0f;
    oMode.indexOffset = oMode.indexShift = 0;
    oMode.mapColor = oMode.mapStencil = 0;
    oMode.IsDefaultTransfer();
    ReadPixels(x, y, width, height, format, type, oBuffer.Get());
    oMode.Pop();
    oMode.IsDefaultTransfer();
    DrawPixels(width, height, format, type, oBuffer.Get(), nullptr);
}

namespace {

// The one monitor a window rectangle (rows from the top) meets; null when
// it meets none or several.
WGLMonitor* SoleMonitor(const Rect32& roRect) {
    PtrVector oMonitors;
    WGLICDLink::Instance().GetMonitorsFromRect(roRect, &oMonitors, nullptr, nullptr);
    WGLMonitor* m = oMonitors.Size() == 1 ? static_cast<WGLMonitor*>(oMonitors.At(0)) : nullptr;
    oMonitors.FreeStorage();
    return m;
}

}  // namespace

bool GLPixelEngine::CopyColorPixels(GLint x, GLint y, GLsizei width, GLsizei height) {
    if (WGLICDLink::Instance().MonitorCount() <= 1) return CopyColorPixelsHw(x, y, width, height);
    GLContext* poContext = Context();
    if (poContext == nullptr || poContext->m_poDrawable != nullptr || m_poExec->Framebuffer().IsObjectBound())
        return false;
    return CopyColorPixelsMultiMonitor(x, y, width, height);
}

bool GLPixelEngine::CopyColorPixelsMultiMonitor(GLint x, GLint y, GLsizei width, GLsizei height) {
    if (!RasterValid()) return true;
    const GLfloat* pfRaster = CurrentRaster();
    const MINT64 ix = TruncHalfUp(pfRaster[0]), iy = TruncHalfUp(pfRaster[1]);
    const MINT64 H = DrawableHeight();
    WGLMonitor* poSource = SoleMonitor(SaturatedRect(x, H - y - MINT64{height}, MINT64{x} + width, H - y));
    // The one monitor the surfaces of the context's window live on: the
    // hardware copy reaches them without a monitor of its own.
    return poSource != nullptr && poSource == SoleMonitor(SaturatedRect(ix, H - iy - height, ix + width, H - iy)) &&
           CopyColorPixelsHw(x, y, width, height);
}

bool GLPixelEngine::CopyColorPixelsHw(GLint x, GLint y, GLsizei width, GLsizei height) {
    GLApiExec& e = *m_poExec;
    GLContext* poContext = Context();
    if (poContext == nullptr || !HardwarePathFree()) return false;
    const GLenum eDraw0 = e.DrawBuffer().GetDrawBuffer(0);
    const GLenum eRead = e.PixelMode().GetReadBuffer();
    const bool bFrontFromBack = eDraw0 == glenum::FRONT && eRead == glenum::BACK;
    if (!RasterValid()) return true;
    PixelModeState& oMode = e.PixelMode();
    GLfloat afScale[4];
    for (MUINT32 c = 0; c < 4; ++c) {
        afScale[c] = oMode.scale[c];
        if (!(afScale[c] >= 0.0f && afScale[c] <= 1.0f)) return false;
    }
    const bool bUnitScales = afScale[0] == 1.0f && afScale[1] == 1.0f && afScale[2] == 1.0f && afScale[3] == 1.0f;
    oMode.Push();
    for (GLenum ePname : {GLenum{0x0D14}, GLenum{0x0D18}, GLenum{0x0D1A}, GLenum{0x0D1C}})
        SetPixelTransferToOne(&oMode, ePname);
    bool bHandled = false;
    if (oMode.IsDefaultTransfer())
        bHandled = CopyColorWithTransferAtOne(x, y, width, height, afScale, bUnitScales, bFrontFromBack);
    oMode.Pop();
    oMode.IsDefaultTransfer();
    return bHandled;
}

bool GLPixelEngine::CopyColorWithTransferAtOne(GLint x, GLint y, GLsizei width, GLsizei height,
                                               const GLfloat afScale[4], bool bUnitScales, bool bFrontFromBack) {
    GLApiExec& e = *m_poExec;
    GLContext* poContext = Context();
    const GLfloat* pfRaster = CurrentRaster();
    const bool bObject = e.Framebuffer().IsObjectBound();
    // A doubled screen holds each window pixel as 2 x 2 surface pixels: the
    // destination and the drawable height double, the source rectangle too
    // unless it is given in surface pixels (compensation).
    const bool bDoubled = Doubled() && !bObject;
    const MINT64 k = bDoubled ? 2 : 1, kr = bDoubled && !Compensated() ? 2 : 1;
    const MINT64 ix = k * TruncHalfUp(pfRaster[0]), iy = k * TruncHalfUp(pfRaster[1]);
    const MINT64 H = k * DrawableHeight();
    const MINT64 X = kr * x, Y = kr * y, Wd = kr * width, Ht = kr * height;
    GLSurface* poRead = poContext->GetReadSurface();
    GLSurface* poDraw = poContext->GetDrawSurface();
    if (poRead == nullptr || poDraw == nullptr) return true;
    const MINT64 llSourceTop = bObject ? Y : H - Y - Ht;
    const MINT64 llDestTop = bObject ? iy : H - iy - Ht;
    auto box = [](MINT64 l, MINT64 t, MINT64 w, MINT64 h, MINT32* pi) {
        const MINT64 a[6] = {l, t, 0, l + w, t + h, 1};
        for (int i = 0; i < 6; ++i) pi[i] = static_cast<MINT32>(std::clamp<MINT64>(a[i], INT32_MIN, INT32_MAX));
    };
    MINT32 aiSource[6], aiDest[6];
    box(X, llSourceTop, Wd, Ht, aiSource);
    box(ix, llDestTop, Wd, Ht, aiDest);
    // The surface copy writes every pixel of its box: a copy that the
    // scissor box, the alpha test, a logic operation or the colour masks
    // would cut is left to the textured copy, where they apply.
    const DrawBufferState& c = e.DrawBuffer();
    const bool bPlain = bUnitScales && !e.Depth().testEnabled && !e.Stencil().testEnabled && !c.blendEnabled &&
                        !e.Fog().enabled && !e.Fog().colorSumEnabled && !e.Scissor().enabled && !c.alphaTestEnabled &&
                        !c.colorLogicOpEnabled && c.IsColorMaskFull() && (c.HasDrawTarget() || bFrontFromBack);
    // A copy within one surface onto an overlapping box goes through
    // memory, which keeps the source as it was before the copy.
    if (poRead == poDraw && BoxesOverlap(aiSource, aiDest)) return false;
    if (bPlain) {
        // Pixels outside the window have no source: the part both surfaces hold is copied.
        if (!ClipCopyBoxes(aiSource, aiDest, *poRead, *poDraw)) return true;
        poDraw->Copy(poRead, aiSource, aiDest);
        // From the back buffer to the front, the window's surface on the
        // screen takes the copy too.
        const MUINT32 uiWindow =
            bFrontFromBack && poContext->m_poDrawable == nullptr ? poContext->WindowSurfaceWord() & ~0xFFu : 0;
        if (uiWindow != 0) RunSurfaceCopy(0, poRead->Id(), uiWindow, aiSource, aiDest);
        return true;
    }
    // Textured copy: the read surface is the texture of quads drawn on the
    // auxiliary hardware context, where the per-fragment operations apply.
    if (!EnterAuxContext()) return false;
    bool bHandled = true;
    HwStateShadow* poShadow = e.m_poCurrentRecord->hwShadow;
    const MINT64 kTile = 16320;
    const MINT64 llSurfW = poRead->Width(), llSurfH = poRead->Height();
    // Front-buffer reads of a screen that asks for it take one more row of the texture.
    const GLScreenRecord* poPrimary = WGLICDLink::Instance().PrimaryScreen();
    const GLenum eRead = e.PixelMode().GetReadBuffer();
    const bool bFrontRead = eRead == glenum::FRONT || eRead == glenum::FRONT_LEFT || eRead == glenum::FRONT_RIGHT;
    const MINT64 llTexH =
        poPrimary != nullptr && poPrimary->frontReadCorrection[0] && poPrimary->frontReadCorrection[1] && bFrontRead
            ? llSurfH + 1
            : llSurfH;
    for (MINT64 ty = 0; ty * kTile < Ht && bHandled; ++ty) {
        const MINT64 th = std::min<MINT64>(Ht - ty * kTile, kTile);
        for (MINT64 tx = 0; tx * kTile < Wd; ++tx) {
            const MINT64 tw = std::min<MINT64>(Wd - tx * kTile, kTile);
            const MINT64 sx = X + tx * kTile, sy = Y + ty * kTile;
            GLSurfaceRef oScratch;
            GLSurface* poTexture = poRead;
            // The source rows in the surface: top and bottom, rows from the surface's first.
            MINT64 llTop = bObject ? sy : H - sy - th, llBottom = llTop + th;
            GLfloat s0 = 0, s1 = 1, t0 = 0, t1 = 1;
            if (llSurfW <= kTile && llSurfH <= kTile) {
                s0 = static_cast<GLfloat>(static_cast<double>(sx) / llSurfW);
                s1 = static_cast<GLfloat>(static_cast<double>(sx + tw) / llSurfW);
                // t0 is taken at the quad's larger window y: the source's top row.
                t0 = static_cast<GLfloat>(static_cast<double>(bObject ? llBottom : llTop) / llTexH);
                t1 = static_cast<GLfloat>(static_cast<double>(bObject ? llTop : llBottom) / llTexH);
            } else {
                GLSurfaceDesc oDesc{};
                oDesc.flags = 8;
                oDesc.word2 = 2;
                oDesc.destFormat = poRead->Format();
                oDesc.width = static_cast<MUINT32>(tw);
                oDesc.height = static_cast<MUINT32>(th);
                GLSurface* poNew = CreateGLSurface(oDesc);
                if (poNew == nullptr) {
                    bHandled = false;
                    break;
                }
                oScratch.Assign(poNew);
                MINT32 aiBox[6];
                box(sx, llTop, tw, th, aiBox);
                const MINT32 aiAll[6] = {0, 0, 0, static_cast<MINT32>(tw), static_cast<MINT32>(th), 1};
                poNew->Copy(poRead, aiBox, aiAll);
                poTexture = poNew;
                if (bObject) std::swap(t0, t1);
            }
            poShadow->WriteStageTexture(0, poTexture->Id());
            if (m_adOrthoInputs[0] != DrawableWidth() || m_adOrthoInputs[1] != DrawableHeight() ||
                m_adOrthoInputs[2] != pfRaster[3])
                m_uiDirtyBits |= kDirtyProjection;
            if (m_uiDirtyBits & 0x11) {
                // A copy is never dithered.
                DrawBufferState& c = e.DrawBuffer();
                const MUINT8 ucDither = c.ditherEnabled;
                c.ditherEnabled = 0;
                c.m_uiDirty |= kColorDirtyValues;
                SyncHardwareState(0x11, bDoubled);
                c.ditherEnabled = ucDither;
                c.m_uiDirty |= kColorDirtyValues;
            }
            MINT32 aiBox[6];
            box(ix + tx * kTile, iy + ty * kTile, tw, th, aiBox);
            m_ucLastTileDirect = 0;
            DrawQuad(aiBox, pfRaster, afScale[0], afScale[1], afScale[2], afScale[3], s0, t0, s1, t1);
        }
    }
    LeaveAuxContext();
    if (IsFrontBuffer(e.DrawBuffer().GetDrawBuffer(0))) m_poDevice->Flush();
    return bHandled;
}
