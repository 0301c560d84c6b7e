// glDrawPixels and glBitmap: their checks, the render-mode split, the
// primitives path, bitmaps and their display-list surfaces, and the depth
// and stencil images (through a scratch surface and the surface-copy
// escape, or written on the CPU into the locked stencil buffer).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Common/ICD/GL/API/GLCurrentRecord.h"
#include "Common/ICD/GL/API/GLDrawTable.h"
#include "Common/ICD/GL/Context/GLContext.h"
#include "Common/ICD/GL/HwBackEnd/PixelEngine.h"
#include "Common/ICD/GL/Immediate/GLAttribSink.h"
#include "Common/ICD/GL/Pixel/PixelRequest.h"
#include "Common/ICD/GL/State/PixelState.h"
#include "Common/ICD/GL/Texture/PixelImageWalk.h"
#include "Common/ICD/GL/HwBackEnd/PixelEscapes.h"
#include "Common/ICD/GL/Vertex/GlDeviceAggregate.h"
#include "Common/ICD/OS/WDDM/GLCoreLink.h"
#include "Common/ICD/OS/WDDM/GLCoreLinkDevice.h"
#include "core/runtime/RecordArray.h"

namespace {

constexpr MUINT32 kPackedDepthStencilCode = 76;
constexpr MUINT32 kDeviceLockColorKey = 15;  // the pixel operations' call sites

// Half away from zero, then truncated; saturating at the 32-bit range.
MINT64 RoundHalfAway(GLfloat f) { return f < 0.0f ? SaturatingTrunc(static_cast<double>(f) - 0.5) : TruncHalfUp(f); }

bool IsColorFormat(GLenum eFormat) {
    return (eFormat >= 0x1903 && eFormat <= glenum::LUMINANCE_ALPHA) || eFormat == glenum::BGR ||
           eFormat == glenum::BGRA || eFormat == glenum::COLOR_INDEX;
}

constexpr MUINT32 kDepthStencilCode = 75;  // 24 bits of depth over 8 of stencil

// The depth bits of a locked depth-stencil buffer (w x h words), and the
// stencil bits outside the stencil write mask, taken at construction and put
// back at destruction under whatever stencil was written meanwhile (the
// writer stores the masked index whole). Without memory for the copy nothing
// is kept.
class DepthKeeper {
public:
    DepthKeeper(MUINT8* pucBase, MINT64 llPitch, MUINT32 w, MUINT32 h, MUINT32 uiStencilWriteMask)
        : m_pucBase(pucBase),
          m_llPitch(llPitch),
          m_uiW(w),
          m_uiH(h),
          m_uiKeep(0xFFFFFF00u | (~uiStencilWriteMask & 0xFFu)) {
        if (pucBase == nullptr || w == 0 || h == 0) return;
        m_puiSaved = static_cast<MUINT32*>(std::malloc(MUINT64{w} * h * 4));
        if (m_puiSaved == nullptr) return;
        for (MUINT32 r = 0; r < h; ++r) std::memcpy(m_puiSaved + MUINT64{r} * w, pucBase + r * llPitch, MUINT64{w} * 4);
    }
    ~DepthKeeper() {
        if (m_puiSaved == nullptr) return;
        for (MUINT32 r = 0; r < m_uiH; ++r) {
            MUINT32* puiRow = reinterpret_cast<MUINT32*>(m_pucBase + r * m_llPitch);
            const MUINT32* puiOld = m_puiSaved + MUINT64{r} * m_uiW;
            for (MUINT32 x = 0; x < m_uiW; ++x) puiRow[x] = (puiOld[x] & m_uiKeep) | (puiRow[x] & ~m_uiKeep);
        }
        std::free(m_puiSaved);
    }
    DepthKeeper(const DepthKeeper&) = delete;
    DepthKeeper& operator=(const DepthKeeper&) = delete;

private:
    MUINT8* m_pucBase;
    MINT64 m_llPitch;
    MUINT32 m_uiW, m_uiH;
    MUINT32 m_uiKeep;
    MUINT32* m_puiSaved = nullptr;
};

// Puts the bits uiKeep of the destination box of a depth-stencil surface
// (format 75) into the source box of a scratch of that format, word by
// word, rows and columns in step. Nothing changes when a lock fails (false:
// the scratch does not hold the kept bits).
// The device's status: 0 when the bits were kept.
MUINT32 KeepBufferBits(GLSurface* poScratch, const MINT32 aiSource[6], GLSurface* poDest, const MINT32 aiDest[6],
                       MUINT32 uiKeep) {
    SurfaceLockRecord oDest;
    const MUINT32 uiDest = poDest->LockStatus(&oDest);
    if (uiDest != kGlStatusOk) return uiDest;
    SurfaceLockRecord oScratch;
    oScratch.write = 1;
    MUINT32 uiKept = poScratch->LockStatus(&oScratch);
    if (uiKept == kGlStatusOk) {
        if (oDest.mapped == nullptr || oScratch.mapped == nullptr) {
            uiKept = kGlStatusLockFailed;
        } else {
            const MINT64 llRows = std::min<MINT64>(aiSource[4] - aiSource[1], aiDest[4] - aiDest[1]);
            const MINT64 llCols = std::min<MINT64>(aiSource[3] - aiSource[0], aiDest[3] - aiDest[0]);
            for (MINT64 r = 0; r < llRows; ++r) {
                MUINT8* pucTo = static_cast<MUINT8*>(oScratch.mapped) + (aiSource[1] + r) * MINT64{oScratch.rowPitch} +
                                MINT64{aiSource[0]} * 4;
                const MUINT8* pucFrom = static_cast<const MUINT8*>(oDest.mapped) +
                                        (aiDest[1] + r) * MINT64{oDest.rowPitch} + MINT64{aiDest[0]} * 4;
                for (MINT64 c = 0; c < llCols; ++c) {
                    MUINT32 uiTo, uiFrom;
                    std::memcpy(&uiTo, pucTo + 4 * c, 4);
                    std::memcpy(&uiFrom, pucFrom + 4 * c, 4);
                    uiTo = (uiTo & ~uiKeep) | (uiFrom & uiKeep);
                    std::memcpy(pucTo + 4 * c, &uiTo, 4);
                }
            }
        }
        poScratch->Unlock();
    }
    poDest->Unlock();
    return uiKept;
}

MUINT32 NextPowerOfTwo(MUINT32 v) {
    if (v == 0) return 0;
    MUINT32 p = 1;
    while (p < v && p < 0x80000000u) p <<= 1;
    return p;
}

}  // namespace

void GLPixelEngine::DrawPixels(GLsizei width, GLsizei height, GLenum format, GLenum type, const void* pixels,
                               PixelListCache* poListCache) {
    GLErrorRecord& oErrors = m_poExec->m_oErrorRecord;
    if (width < 0 || height < 0) return oErrors.Record(glenum::INVALID_VALUE);
    if (!IsColorFormat(format) && format != glenum::STENCIL_INDEX && format != glenum::DEPTH_STENCIL_EXT &&
        format != glenum::DEPTH_COMPONENT)
        return oErrors.Record(glenum::INVALID_ENUM);
    if (const GLenum eError = CheckFormatTypeCombination(format, type)) return oErrors.Record(eError);
    if (type == glenum::BITMAP && format != glenum::COLOR_INDEX && format != glenum::STENCIL_INDEX)
        return oErrors.Record(glenum::INVALID_ENUM);
    if (!RasterValid()) return;

    CriticalSectionGuard oGuard(&m_oEngineLock);
    const GLenum eRenderMode = m_poExec->RenderMode().m_eRenderMode;
    if (eRenderMode == glenum::FEEDBACK) return EmitPixelFeedback(0x705);
    if (eRenderMode == glenum::SELECT) return SelectRasterPoint();
    // Without client memory there is nothing to draw.
    if (eRenderMode != glenum::RENDER || pixels == nullptr) return;
    if (IsColorFormat(format) && format != glenum::COLOR_INDEX &&
        DrawPixelsTextured(width, height, format, type, pixels, poListCache))
        return;
    if (format == glenum::DEPTH_STENCIL_EXT) {
        DrawDepthStencilPixels(width, height, format, type, pixels, poListCache);
        return;
    }
    if (format == glenum::STENCIL_INDEX) {
        GLSurface* poDepth = Context() != nullptr ? Context()->GetDepthSurface() : nullptr;
        if (poDepth != nullptr && poDepth->Format() == kPackedDepthStencilCode)
            DrawDepthStencilPixels(width, height, format, type, pixels, poListCache);
        else
            DrawStencilPixelsCpu(width, height, type, pixels);
        return;
    }
    DrawPixelsAsPrimitives(width, height, format, type, pixels);
}

void GLPixelEngine::Bitmap(GLsizei width, GLsizei height, GLfloat xorig, GLfloat yorig, GLfloat xmove, GLfloat ymove,
                           const GLubyte* bitmap, GLSurfaceRef* poCachedSurface) {
    if (width < 0 || height < 0) return m_poExec->m_oErrorRecord.Record(glenum::INVALID_VALUE);
    if (!RasterValid()) return;
    const bool bCompensated = Compensated();
    if (bCompensated) {
        xmove *= 0.5f;
        ymove *= 0.5f;
    }
    GLfloat* pfRaster = CurrentRaster();
    const GLenum eRenderMode = m_poExec->RenderMode().m_eRenderMode;
    if (bitmap != nullptr && (width != 0 || height != 0)) {
        if (eRenderMode == glenum::FEEDBACK) {
            EmitPixelFeedback(0x704);
        } else if (eRenderMode == glenum::SELECT) {
            SelectRasterPoint();
        } else if (eRenderMode == glenum::RENDER && m_poExec->m_poCurrentRecord != nullptr && width > 0 && height > 0) {
            // A bitmap without rows or columns draws nothing and reads
            // nothing of the caller's image (the image walk would still
            // read one row of a bitmap without rows).
            const bool bDoubled = Doubled();
            GLfloat fX = pfRaster[0], fY = pfRaster[1];
            if (bDoubled) {
                fX *= 2.0f;
                fY *= 2.0f;
                if (!bCompensated) {
                    xorig *= 2.0f;
                    yorig *= 2.0f;
                }
            } else if (bCompensated) {
                xorig *= 0.5f;
                yorig *= 0.5f;
            }
            // The bitmap's lower left corner is at floor(x - xorig), floor(y
            // - yorig). Its points lie 1/16 of a pixel inside that corner's
            // pixel, not on its edges: a point on a pixel's edge would round
            // into the pixel left of it, or, in a framebuffer object, whose
            // rows the board draws bottom-up, into the row below.
            GLfloat afOrigin[4] = {std::floor(fX - xorig) + 0.0625f, std::floor(fY - yorig) + 0.0625f, pfRaster[2],
                                   pfRaster[3]};
            if (poCachedSurface != nullptr &&
                DrawCachedBitmap(afOrigin, width, height, bitmap, poCachedSurface->Get())) {
                pfRaster[0] += xmove;
                pfRaster[1] += ymove;
                MarkRasterMoved();
                return;
            }
            BeginPixelPrimitives(false, bDoubled, false);
            PixelModeState& oMode = m_poExec->PixelMode();
            const GLfloat fZoomX = oMode.zoomX, fZoomY = oMode.zoomY;
            const GLfloat fScale = bDoubled && !bCompensated ? 2.0f : 1.0f;
            oMode.SetZoom(fScale, fScale);
            GLCurrentRecord* poRecord = m_poExec->m_poCurrentRecord;
            CallDrawEntry<&GLDrawEntries::Begin>(poRecord->drawTable, fScale == 1.0f ? glenum::POINTS : glenum::QUADS);
            const PixelDrawTarget oTarget{poRecord->drawTable, nullptr, 0};
            RunPixelPrimitives(width, height, glenum::COLOR_INDEX, glenum::BITMAP, bitmap, afOrigin, oTarget, 21, 5,
                               !bDoubled);
            CallDrawEntry<&GLDrawEntries::End>(poRecord->drawTable);
            oMode.SetZoom(fZoomX, fZoomY);
            EndPixelPrimitives();
        }
    }
    pfRaster[0] += xmove;
    pfRaster[1] += ymove;
    MarkRasterMoved();
}

bool GLPixelEngine::BuildBitmapSurface(GLsizei width, GLsizei height, const GLubyte* bitmap, GLSurfaceRef* poOut) {
    if (width < 0 || height < 0) return false;
    GLSurfaceDesc oDesc{};
    oDesc.word1 = 1;
    oDesc.word2 = 2;
    oDesc.destFormat = 50;
    oDesc.width = NextPowerOfTwo(static_cast<MUINT32>(width));
    oDesc.height = NextPowerOfTwo(static_cast<MUINT32>(height));
    GLSurface* poSurface = CreateGLSurface(oDesc);
    if (poSurface == nullptr) {
        CriticalSectionGuard oGuard(&m_oEngineLock);
        EmptyCaches();
        return false;
    }
    poOut->Assign(poSurface);
    SurfaceLockRecord oLock;
    oLock.write = 1;
    if (!poSurface->Lock(&oLock)) return false;
    if (oLock.mapped != nullptr) {
        MUINT8* pucBase = static_cast<MUINT8*>(oLock.mapped);
        for (MUINT32 r = 0; r < oDesc.height; ++r) std::memset(pucBase + MUINT64{r} * oLock.rowPitch, 0, oDesc.width);
        PixelRequest oRequest;
        const PixelStoreHalf& oUnpack = m_poExec->PixelStore().unpack;
        oRequest.init(&oUnpack, &m_poExec->PixelMode(), nullptr);
        PixelPipeline* poPipeline =
            CreatePixelPipeline(&oRequest, static_cast<MUINT32>(width), glenum::COLOR_INDEX, glenum::BITMAP, 50, 6);
        if (poPipeline != nullptr && height > 0) {
            PixelPipelineRequest oWalk;
            oWalk.span.Set(poPipeline, &oUnpack, 0);
            // The bitmap's first row lands in the last used row.
            oWalk.Run(width, height, 0, glenum::COLOR_INDEX, glenum::BITMAP, -static_cast<MINT64>(oLock.rowPitch), 0,
                      bitmap, pucBase + static_cast<MUINT64>(height - 1) * oLock.rowPitch);
        }
        if (poPipeline != nullptr) delete poPipeline;
    }
    poSurface->Unlock();
    // Texel value 0 is the surface's colour key, so that clear texels stay
    // transparent under colour keying: the resource keeps it as its clear
    // value, which its 8-bit format holds.
    if (m_poDevice != nullptr) {
        DeviceLockGuard oLock(m_poDevice, kDeviceLockColorKey);
        m_poDevice->SetTextureClearValue(poSurface->Id(), 0);
    }
    return true;
}

// ---- Depth and stencil images ---------------------------------------------------------------

bool GLPixelEngine::DrawDepthStencilPixels(GLsizei width, GLsizei height, GLenum format, GLenum type,
                                           const void* pixels, PixelListCache* poListCache) {
    if (Context() == nullptr) return true;
    const GLfloat* pfRaster = CurrentRaster();
    const MINT64 ix = RoundHalfAway(pfRaster[0]), iy = RoundHalfAway(pfRaster[1]);
    const PixelModeState& oMode = m_poExec->PixelMode();
    if (oMode.zoomX != 1.0f || oMode.zoomY != 1.0f)
        return DrawZoomedDepthStencilPixels(ix, iy, width, height, format, type, pixels);
    return DrawDepthStencilAt(ix, iy, width, height, format, type, pixels, m_poExec->PixelStore().unpack, poListCache);
}

namespace {

// The first column (or row) offset from the raster pixel that source pixel
// i of a zoomed image covers, for a zoom magnitude z: pixel i covers the
// offsets ZoomEdge(i) to ZoomEdge(i + 1) - 1 (a mirrored axis the offsets
// -ZoomEdge(i + 1) to -ZoomEdge(i) - 1), as the stencil span writer places
// them; held within 2^61.
MINT64 ZoomEdge(MINT64 i, GLfloat z) {
    if (z >= 1.0f && z <= 8388608.0f && z == static_cast<GLfloat>(static_cast<MINT64>(z)) &&
        i <= 8388608 / static_cast<MINT64>(z))
        return i * static_cast<MINT64>(z);
    const GLfloat x = static_cast<GLfloat>(i) * z + 0.499f;
    constexpr double kLimit = 2305843009213693952.0;  // 2^61
    double d = x == x ? static_cast<double>(x) : 0.0;
    d = d < kLimit ? d : kLimit;
    return static_cast<MINT64>(d);
}

// One axis of a zoomed image clipped to [0, iExtent): the window position
// of the first kept pixel, how many are kept, and for each the source
// pixel it shows (false when none is visible, or when *pbNoMemory is set:
// no memory for the sources).
bool ZoomedAxis(MINT64 iRaster, GLfloat fZoom, MINT64 iCount, MINT64 iExtent, MINT64* piStart,
                RecordArray<MINT32>* poSources, bool* pbNoMemory) {
    const bool bMirrored = fZoom < 0.0f;
    const GLfloat z = std::fabs(fZoom);
    const MINT64 iSpan = ZoomEdge(iCount, z);
    // The zoomed image covers window positions x0 to x0 + iSpan - 1.
    const MINT64 x0 = bMirrored ? iRaster - iSpan : iRaster;
    const MINT64 iFirst = std::max<MINT64>(0, -x0), iEnd = std::min<MINT64>(iSpan, iExtent - x0);
    if (iEnd <= iFirst) return false;
    *piStart = x0 + iFirst;
    if (iEnd - iFirst > 0xFFFFFFFFll || !poSources->Resize(static_cast<MUINT32>(iEnd - iFirst), 0)) {
        *pbNoMemory = true;
        return false;
    }
    for (MINT64 d = iFirst; d < iEnd; ++d) {
        const MINT64 c = bMirrored ? iSpan - 1 - d : d;
        // The source pixel whose run holds offset c: the last i with ZoomEdge(i) <= c.
        MINT64 lo = 0, hi = iCount - 1;
        while (lo < hi) {
            const MINT64 m = lo + (hi - lo + 1) / 2;
            if (ZoomEdge(m, z) <= c)
                lo = m;
            else
                hi = m - 1;
        }
        (*poSources)[static_cast<MUINT32>(d - iFirst)] = static_cast<MINT32>(lo);
    }
    return true;
}

}  // namespace

bool GLPixelEngine::DrawZoomedDepthStencilPixels(MINT64 ix, MINT64 iy, GLsizei width, GLsizei height, GLenum format,
                                                 GLenum type, const void* pixels) {
    // The zoomed image, as far as it lies in the drawable, is built from
    // the client's elements (the transfer acts on each pixel alone, so it
    // may follow the zoom) and drawn as an image at zoom 1.
    const PixelModeState& oMode = m_poExec->PixelMode();
    // A zoom of 0 (or NaN) draws nothing.
    if (!(oMode.zoomX != 0.0f) || !(oMode.zoomY != 0.0f) || width == 0 || height == 0) return true;
    MINT64 x0 = 0, y0 = 0;
    RecordArray<MINT32> aiColumns, aiRows;
    // Without memory for the zoomed image nothing is drawn.
    const auto NoMemory = [this] {
        m_poExec->m_oErrorRecord.Record(glenum::OUT_OF_MEMORY);
        return false;
    };
    bool bNoMemory = false;
    if (!ZoomedAxis(ix, oMode.zoomX, width, DrawableWidth(), &x0, &aiColumns, &bNoMemory) ||
        !ZoomedAxis(iy, oMode.zoomY, height, DrawableHeight(), &y0, &aiRows, &bNoMemory))
        return bNoMemory ? NoMemory() : true;
    // The client's layout, as the image walk reads it.
    const PixelStoreHalf& oUnpack = m_poExec->PixelStore().unpack;
    const MINT64 s = BytesPerElement(type), n = ComponentsPerElement(format, type);
    const MINT64 a = oUnpack.alignment > 0 ? oUnpack.alignment : 1;
    const MINT64 iRowLength = oUnpack.rowLength > 0 ? oUnpack.rowLength : width;
    const bool bBits = type == glenum::BITMAP;
    MINT64 iRowBytes;
    if (bBits)
        iRowBytes = a * ((iRowLength + 8 * a - 1) / (8 * a));
    else if (s < a && (s == 1 || s == 2 || s == 4))
        iRowBytes = a * ((s * n * iRowLength + a - 1) / a);
    else
        iRowBytes = iRowLength * n * s;
    // Bits become byte indices 0 and 1, which the transfer treats alike.
    const MINT64 iElement = bBits ? 1 : s * n;
    const GLenum eType = bBits ? static_cast<GLenum>(glenum::UNSIGNED_BYTE) : type;
    const MUINT32 uiColumns = aiColumns.Size(), uiRows = aiRows.Size();
    const MUINT64 ullBytes = MUINT64(uiColumns) * uiRows * static_cast<MUINT64>(iElement);
    RecordArray<MUINT8> aucImage;
    if (ullBytes > 0xFFFFFFFFull || !aucImage.Resize(static_cast<MUINT32>(ullBytes), 0)) return NoMemory();
    const MUINT8* pucSource = static_cast<const MUINT8*>(pixels);
    for (MUINT32 r = 0; r < uiRows; ++r) {
        const MUINT8* pucRow = pucSource + (oUnpack.skipRows + aiRows[r]) * iRowBytes;
        MUINT8* pucOut = aucImage.begin() + size_t(r) * uiColumns * static_cast<size_t>(iElement);
        for (MUINT32 c = 0; c < uiColumns; ++c) {
            const MINT64 i = oUnpack.skipPixels + aiColumns[c];
            if (bBits) {
                const MUINT32 uiBit = oUnpack.lsbFirst ? (i & 7) : 7 - (i & 7);
                pucOut[c] = (pucRow[i >> 3] >> uiBit) & 1;
            } else {
                std::memcpy(pucOut + c * static_cast<size_t>(iElement), pucRow + i * iElement,
                            static_cast<size_t>(iElement));
            }
        }
    }
    PixelStoreHalf oPacked;
    oPacked.swapBytes = bBits ? 0 : oUnpack.swapBytes;
    oPacked.alignment = 1;
    // The pipelines see zoom 1: the image is zoomed already.
    PixelModeState& oZoom = m_poExec->PixelMode();
    const GLfloat fZoomX = oZoom.zoomX, fZoomY = oZoom.zoomY;
    oZoom.SetZoom(1.0f, 1.0f);
    const bool bDrawn = DrawDepthStencilAt(x0, y0, static_cast<GLsizei>(uiColumns), static_cast<GLsizei>(uiRows),
                                           format, eType, aucImage.begin(), oPacked, nullptr);
    oZoom.SetZoom(fZoomX, fZoomY);
    return bDrawn;
}

bool GLPixelEngine::DrawDepthStencilAt(MINT64 ix, MINT64 iy, GLsizei width, GLsizei height, GLenum format, GLenum type,
                                       const void* pixels, PixelStoreHalf oUnpack, PixelListCache* poListCache) {
    GLContext* poContext = Context();
    GLApiExec& e = *m_poExec;
    const GLfloat* pfRaster = CurrentRaster();
    const MINT64 W = DrawableWidth(), H = DrawableHeight();
    const bool bObject = e.Framebuffer().IsObjectBound();
    MINT64 llTop, llBottom;
    if (bObject) {
        llTop = iy;
        llBottom = iy + height;
    } else {
        llBottom = H - iy;
        llTop = llBottom - height;
    }
    const ScissorRecord& s = e.Scissor();
    const MINT64 sx = s.enabled ? s.x : 0, sy = s.enabled ? s.y : 0;
    const MINT64 sw = s.enabled ? s.width : W, sh = s.enabled ? s.height : H;
    // The scissor rows are taken window-style, counted from H.
    const MINT64 llLeft = std::max({sx, ix, MINT64{0}});
    const MINT64 llRight = std::min({ix + width, sx + sw, W});
    llBottom = std::min({llBottom, H - sy, H});
    llTop = std::max({H - sy - sh, llTop, MINT64{0}});
    const MINT64 vw = llRight - ix;
    const MINT64 vh = bObject ? llBottom - iy : H - iy - llTop;
    if (vw < 1 || vh < 1 || llRight <= llLeft || llBottom <= llTop) return true;
    // The walk covers the visible part only: the scratch holds vw x vh pixels.
    const MINT64 llCols = std::min<MINT64>(vw, width), llRows = std::min<MINT64>(vh, height);
    if (oUnpack.rowLength < width) oUnpack.rowLength = width;
    const MUINT32 uiFormat = format == glenum::STENCIL_INDEX ? 50u : 75u;

    GLSurfaceRef oScratch;
    GLSurface* poCached = poListCache != nullptr ? poListCache->surface.Get() : nullptr;
    if (poCached != nullptr && poCached->Width() == vw && poCached->Height() == vh) {
        oScratch.Assign(poCached);
    } else {
        // Without memory for the scratch or the walk nothing is drawn.
        if (!AcquireSmallSurface(static_cast<MINT32>(vw), static_cast<MINT32>(vh), uiFormat, poListCache == nullptr,
                                 &oScratch)) {
            e.m_oErrorRecord.Record(glenum::OUT_OF_MEMORY);
            return false;
        }
        SurfaceLockRecord oLock;
        oLock.write = 1;
        // A lock the device refused (its staging memory, or no mapping)
        // draws nothing and says so; a link without a device has nothing
        // to draw on.
        const MUINT32 uiLock = oScratch.Get()->LockStatus(&oLock);
        if (uiLock != kGlStatusOk || oLock.mapped == nullptr) {
            if (uiLock == kGlStatusOk) oScratch.Get()->Unlock();
            if (uiLock != kGlStatusNoDevice) e.m_oErrorRecord.Record(glenum::OUT_OF_MEMORY);
            return false;
        }
        {
            MUINT8* pucBase = static_cast<MUINT8*>(oLock.mapped);
            const MINT64 llPitch = oLock.rowPitch;
            const MINT64 llStride = bObject ? llPitch : -llPitch;
            MUINT8* pucStart = bObject ? pucBase : pucBase + (vh - 1) * llPitch;
            const MINT32 aiViewport[4] = {e.Viewport().x, e.Viewport().y, e.Viewport().width, e.Viewport().height};
            const PixelScissor oScissor{s.enabled, s.x, s.y, s.width, s.height};
            const MUINT32 uiStencilMask = e.Stencil().front.writeMask;
            PixelRequest oRequest;
            oRequest.initFull(&oUnpack, &e.PixelMode(), &uiStencilMask, &oScissor, aiViewport,
                              static_cast<MINT32>(llStride), pfRaster, static_cast<MINT32>(vw), static_cast<MINT32>(vh),
                              nullptr, 1);
            PixelPipeline* poPipeline =
                CreatePixelPipeline(&oRequest, static_cast<MUINT32>(llCols), format, type, uiFormat, 4);
            if (poPipeline == nullptr) {
                // The scratch holds no image: it is not copied.
                oScratch.Get()->Unlock();
                e.m_oErrorRecord.Record(glenum::OUT_OF_MEMORY);
                return false;
            }
            PixelPipelineRequest oWalk;
            oWalk.span.Set(poPipeline, &oUnpack, 0);
            oWalk.Run(static_cast<GLint>(llCols), static_cast<GLint>(llRows), 0, format, type, llStride, 0, pixels,
                      pucStart);
            delete poPipeline;
        }
        oScratch.Get()->Unlock();
    }
    if (poListCache != nullptr && poListCache->surface.Get() == nullptr) poListCache->surface.Assign(oScratch.Get());

    GLSurface* poDepth = poContext->GetDepthSurface();
    if (poDepth != nullptr) {
        MUINT32 uiFlags = format == glenum::DEPTH_COMPONENT ? 16u : format == glenum::STENCIL_INDEX ? 8u : 24u;
        // Depth goes in only while depth writes are on.
        if (!e.Depth().writeMask) uiFlags &= ~16u;
        const MINT32 aiSource[6] = {static_cast<MINT32>(std::max<MINT64>(llLeft - ix, 0)),
                                    0,
                                    0,
                                    static_cast<MINT32>(vw),
                                    static_cast<MINT32>(llBottom - llTop),
                                    1};
        const MINT32 aiDest[6] = {static_cast<MINT32>(llLeft),  static_cast<MINT32>(llTop),    0,
                                  static_cast<MINT32>(llRight), static_cast<MINT32>(llBottom), 1};
        // The copy writes whole words: the stencil bits outside the stencil
        // write mask, and the depth while depth writes are off, are taken
        // from the buffer into the scratch first (not into a display list's
        // kept surface, which must stay the image).
        const MUINT32 uiKeep = (e.Depth().writeMask ? 0u : 0xFFFFFF00u) | (~e.Stencil().front.writeMask & 0xFFu);
        if ((uiFlags & 8u) && uiKeep != 0 && poListCache == nullptr && uiFormat == kDepthStencilCode &&
            poDepth->Format() == kDepthStencilCode) {
            // Copied without them, the words would overwrite the bits kept.
            const MUINT32 uiKept = KeepBufferBits(oScratch.Get(), aiSource, poDepth, aiDest, uiKeep);
            if (uiKept != kGlStatusOk) {
                if (uiKept != kGlStatusNoDevice) e.m_oErrorRecord.Record(glenum::OUT_OF_MEMORY);
                return false;
            }
        }
        // A copy the device refused has changed nothing.
        const MUINT32 uiCopy =
            uiFlags != 0 ? RunSurfaceCopy(uiFlags, oScratch.Get()->Id(), poDepth->Id(), aiSource, aiDest) : kGlStatusOk;
        if (uiCopy != kGlStatusOk) {
            if (uiCopy != kGlStatusNoDevice) e.m_oErrorRecord.Record(glenum::OUT_OF_MEMORY);
            return false;
        }
    }
    return true;
}

void GLPixelEngine::DrawStencilPixelsCpu(GLsizei width, GLsizei height, GLenum type, const void* pixels) {
    GLApiExec& e = *m_poExec;
    PixelModeState& oMode = e.PixelMode();
    const GLfloat fZoomX = oMode.zoomX, fZoomY = oMode.zoomY;
    const GLfloat* pfRaster = CurrentRaster();
    GLfloat fX = pfRaster[0], fY = pfRaster[1];
    if (Doubled()) {
        fX *= 2.0f;
        fY *= 2.0f;
        if (!Compensated()) oMode.SetZoom(fZoomX * 2.0f, fZoomY * 2.0f);
    }
    const MINT64 ix = TruncHalfUp(fX), iy = TruncHalfUp(fY);
    const MINT64 H = DrawableHeight();
    const ScissorRecord& s = e.Scissor();
    const bool bObject = e.Framebuffer().IsObjectBound();
    // The stencil buffer is its own surface: the window origin is not added.
    // The drawing pipeline writes from the raster pixel on and keeps every
    // write inside the buffer and the scissor box itself.
    const MUINT32 uiCode =
        BindBufferForCpu(bObject ? glenum::STENCIL_ATTACHMENT_EXT : glenum::STENCIL, nullptr, true, 2);
    // A raster pixel far outside the buffer draws nothing (and its address is never formed).
    const MINT64 llReach = MINT64{1} << 24;
    if (uiCode != 0 && (ix < -llReach || iy < -llReach || ix > llReach || iy > llReach)) {
        UnbindBuffer();
    } else if (uiCode != 0) {
        const MINT64 llPitch = m_uiBoundPitch;
        const MINT64 llBufferW = std::min<MINT64>(DrawableWidth(), m_oBound.Get()->Width());
        const MINT64 llBufferH = std::min<MINT64>(H, m_oBound.Get()->Height());
        const MINT32 aiViewport[4] = {e.Viewport().x, e.Viewport().y, e.Viewport().width, e.Viewport().height};
        const PixelScissor oScissor{s.enabled, s.x, s.y, s.width, s.height};
        const MUINT32 uiStencilMask = e.Stencil().front.writeMask;
        const GLfloat afOrigin[4] = {static_cast<GLfloat>(ix), static_cast<GLfloat>(iy), pfRaster[2], pfRaster[3]};
        const PixelStoreHalf& oUnpack = e.PixelStore().unpack;
        PixelRequest oRequest;
        oRequest.initFull(&oUnpack, &oMode, &uiStencilMask, &oScissor, aiViewport, static_cast<MINT32>(-llPitch),
                          afOrigin, static_cast<MINT32>(llBufferW), static_cast<MINT32>(llBufferH), nullptr, 0);
        PixelPipeline* poPipeline =
            CreatePixelPipeline(&oRequest, static_cast<MUINT32>(width), glenum::STENCIL_INDEX, type, uiCode, 4);
        if (poPipeline != nullptr) {
            // The pixel path writes whole depth-stencil words: the depth of
            // every pixel is kept aside and put back under the new stencil.
            DepthKeeper oKeep(uiCode == kDepthStencilCode ? m_pucBoundBase : nullptr, llPitch,
                              static_cast<MUINT32>(std::max<MINT64>(llBufferW, 0)),
                              static_cast<MUINT32>(std::max<MINT64>(llBufferH, 0)), uiStencilMask);
            // Window row iy is row H - 1 - iy of the buffer; rows run upwards.
            MUINT8* pucRaster = m_pucBoundBase + (H - 1 - iy) * llPitch + ix * m_uiBoundBitsPerPixel / 8;
            PixelPipelineRequest oWalk;
            oWalk.span.Set(poPipeline, &oUnpack, 0);
            oWalk.Run(width, height, 0, glenum::STENCIL_INDEX, type, -llPitch, 0, pixels, pucRaster);
            delete poPipeline;
        }
        UnbindBuffer();
    }
    oMode.SetZoom(fZoomX, fZoomY);
}
