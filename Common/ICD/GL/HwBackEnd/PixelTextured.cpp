// glDrawPixels of colour images by the hardware: the image is converted on
// the CPU into 32-bit scratch tiles of at most 16320 x 16320 pixels, and
// each tile is drawn as a textured quad on the auxiliary hardware context,
// so that zoom and every per-fragment operation are the hardware's.
#include <algorithm>
#include <cmath>

#include "Common/ICD/GL/API/GLCurrentRecord.h"
#include "Common/ICD/GL/Context/GLContext.h"
#include "Common/ICD/GL/HwBackEnd/PixelEngine.h"
#include "Common/ICD/GL/Immediate/GLAttribSink.h"
#include "Common/ICD/GL/Pixel/PixelRequest.h"
#include "Common/ICD/GL/State/PixelState.h"
#include "Common/ICD/GL/Texture/PixelImageWalk.h"
#include "Common/ICD/GL/Vertex/GlDeviceAggregate.h"
#include "Common/ICD/GL/HwBackEnd/PixelEscapes.h"
#include "Common/ICD/OS/Vista/WGLICDLink.h"

namespace {

constexpr MINT64 kTileSide = 16320;

// Half away from zero, then truncated; saturating at the 32-bit range.
MINT64 RoundHalfAway(GLfloat f) { return f < 0.0f ? SaturatingTrunc(static_cast<double>(f) - 0.5) : TruncHalfUp(f); }

MINT64 TileCount(MINT64 llSide) { return llSide > kTileSide ? (llSide + kTileSide - 1) / kTileSide : 1; }

}  // namespace

bool GLPixelEngine::HardwarePathFree() const {
    GLApiExec& e = *m_poExec;
    if (e.Query().m_uiActive != 0) return false;
    for (MUINT32 u = 0; u < 4; ++u)
        if (e.Texture().units[u].enables != 0) return false;
    return !(e.ArbProgram().m_ucVertexEnabled || e.ArbProgram().m_ucFragmentEnabled ||
             e.GlslProgram().CurrentProgram() != nullptr);
}

bool GLPixelEngine::BlitDrawPossible(GLenum format, GLenum type, const PixelListCache* poListCache) const {
    GLApiExec& e = *m_poExec;
    const WGLICDLink& l = WGLICDLink::Instance();
    const GLScreenRecord* poPrimary = l.PrimaryScreen();
    if (poPrimary == nullptr || !poPrimary->blitSupport || (Doubled() && !Compensated()) || poListCache != nullptr)
        return false;
    if ((format != glenum::BGRA && format != glenum::RGBA) || type != glenum::UNSIGNED_BYTE) return false;
    if (!e.PixelMode().IsDefaultTransfer()) return false;
    const DrawBufferState& c = e.DrawBuffer();
    if (e.Depth().testEnabled || e.Stencil().testEnabled || c.blendEnabled || e.Fog().enabled ||
        e.Fog().colorSumEnabled || e.Scissor().enabled || c.alphaTestEnabled || c.colorLogicOpEnabled ||
        c.indexLogicOpEnabled)
        return false;
    if (!(c.colorMask[0] && c.colorMask[1] && c.colorMask[2] && c.colorMask[3])) return false;
    if (!(c.HasDrawTarget() || c.GetDrawBuffer(0) == glenum::FRONT) || c.GetDrawBufferCount() != 1) return false;
    const PixelStoreHalf& u = e.PixelStore().unpack;
    return u.swapBytes == 0 && u.lsbFirst == 0 && u.alignment == 4 && !l.MirroredRightBuffer();
}

bool GLPixelEngine::BlitDrawPixels(GLsizei width, GLsizei height, GLenum format, const void* pixels) {
    GLApiExec& e = *m_poExec;
    GLContext* poContext = Context();
    const GLfloat* pfRaster = CurrentRaster();
    const MINT64 ix = TruncHalfUp(pfRaster[0]), iy = TruncHalfUp(pfRaster[1]);
    const bool bObject = e.Framebuffer().IsObjectBound();
    const MINT64 H = DrawableHeight();
    const MINT64 llTop = bObject ? iy : H - iy - height;
    const Rect32 oRect = SaturatedRect(ix, llTop, ix + width, llTop + height);
    Rect32 aoParts[4];
    MUINT32 uiParts = 0;
    WGLICDLink::Instance().GetMonitorsFromRect(oRect, nullptr, aoParts, &uiParts);
    if (uiParts == 0) return true;
    if (uiParts > 1) return false;
    GLSurface* poDraw = poContext->GetDrawSurface();
    if (poDraw == nullptr) return true;
    // The escape writes the whole rectangle: one that leaves the surface is
    // drawn by the textured path, which clips.
    if (oRect.left < 0 || oRect.top < 0 || oRect.right > static_cast<MINT64>(poDraw->Width()) ||
        oRect.bottom > static_cast<MINT64>(poDraw->Height()))
        return false;
    const PixelStoreHalf& u = e.PixelStore().unpack;
    const MINT64 L = u.rowLength > 0 ? u.rowLength : width;
    PixelBlitArgs oBlit;
    oBlit.surfaceId = poDraw->Id();
    oBlit.client = const_cast<MUINT8*>(static_cast<const MUINT8*>(pixels)) +
                   (static_cast<MUINT64>(L) * static_cast<MUINT64>(std::max(u.skipRows, 0)) +
                    static_cast<MUINT64>(std::max(u.skipPixels, 0))) *
                       4;
    oBlit.clientRowPixels = static_cast<MUINT32>(L);
    oBlit.direction = 1;
    oBlit.glFormat = format;
    oBlit.surfaceRect[0] = oRect.left;
    oBlit.surfaceRect[1] = oRect.top;
    oBlit.surfaceRect[2] = oRect.right;
    oBlit.surfaceRect[3] = oRect.bottom;
    oBlit.bottomUp = 1;
    if (RunPixelBlit(oBlit) != 0) return false;
    // A front buffer also goes to the window's surface on the screen.
    const MUINT32 uiWindow = poContext->WindowSurfaceWord() & ~0xFFu;
    if (uiWindow == 0 || bObject || e.DrawBuffer().GetDrawBuffer(0) != glenum::FRONT || poContext->m_ucFrontCopy)
        return true;
    oBlit.surfaceId = uiWindow;
    return RunPixelBlit(oBlit) == 0;
}

bool GLPixelEngine::DrawPixelsTextured(GLsizei width, GLsizei height, GLenum format, GLenum type, const void* pixels,
                                       PixelListCache* poListCache) {
    GLApiExec& e = *m_poExec;
    if (Context() == nullptr || m_poDevice == nullptr || !HardwarePathFree()) return false;
    PixelStoreHalf oUnpack = e.PixelStore().unpack;
    if (BlitDrawPossible(format, type, poListCache) && BlitDrawPixels(width, height, format, pixels)) return true;

    // The colour scales become the quad's colour; anything else the pixel
    // path would do to the colours keeps the image off the hardware.
    PixelModeState& oMode = e.PixelMode();
    const GLfloat afScale[4] = {oMode.scale[0], oMode.scale[1], oMode.scale[2], oMode.scale[3]};
    for (GLfloat f : afScale)
        if (!(f >= 0.0f && f <= 1.0f)) return false;
    const GLfloat zx = oMode.zoomX, zy = oMode.zoomY;
    // A zoom that is not a positive finite number has no quad (the clip below divides by it).
    if (!(zx > 0.0f && zy > 0.0f && std::isfinite(zx) && std::isfinite(zy))) return false;
    oMode.Push();
    for (GLenum ePname : {glenum::RED_SCALE, glenum::GREEN_SCALE, glenum::BLUE_SCALE, glenum::ALPHA_SCALE})
        SetPixelTransferToOne(&oMode, ePname);
    oMode.SetZoom(1.0f, 1.0f);
    if (!oMode.IsDefaultTransfer()) {
        oMode.Pop();
        oMode.IsDefaultTransfer();
        return false;
    }
    if (!EnterAuxContext()) {
        oMode.Pop();
        oMode.IsDefaultTransfer();
        return false;
    }
    const bool bHandled =
        DrawTexturedTiles(width, height, format, type, pixels, poListCache, &oUnpack, afScale, zx, zy);

    oMode.Pop();
    oMode.IsDefaultTransfer();
    LeaveAuxContext();
    // A front buffer shows the image at once.
    if (IsFrontBuffer(e.DrawBuffer().GetDrawBuffer(0))) m_poDevice->Flush();
    return bHandled;
}

bool GLPixelEngine::DrawTexturedTiles(GLsizei width, GLsizei height, GLenum format, GLenum type, const void* pixels,
                                      PixelListCache* poListCache, PixelStoreHalf* poUnpack, const GLfloat afScale[4],
                                      GLfloat zx, GLfloat zy) {
    GLApiExec& e = *m_poExec;
    const bool bDoubled = Doubled(), bCompensated = Compensated();
    const GLfloat* pfRaster = CurrentRaster();
    MINT64 ix = RoundHalfAway(pfRaster[0]), iy = RoundHalfAway(pfRaster[1]);
    MINT64 dw = width, dh = height;
    if (bDoubled) {
        ix *= 2;
        iy *= 2;
        if (!bCompensated) {
            dw *= 2;
            dh *= 2;
        }
    }
    // Whole source pixels left of or below the window are skipped; the quad
    // starts at the part of a zoomed pixel that is still outside.
    if (poListCache == nullptr) {
        if (ix < 0) {
            const MINT64 q = SaturatingTrunc(static_cast<double>(ix) / zx);
            dw += q;
            poUnpack->skipPixels = static_cast<GLint>(std::max<MINT64>(poUnpack->skipPixels, -q));
            ix = SaturatingTrunc(static_cast<double>(ix) - static_cast<double>(zx) * static_cast<double>(q));
        }
        if (iy < 0) {
            const MINT64 q = SaturatingTrunc(static_cast<double>(iy) / zy);
            dh += q;
            poUnpack->skipRows = static_cast<GLint>(std::max<MINT64>(poUnpack->skipRows, -q));
            iy = SaturatingTrunc(static_cast<double>(iy) - static_cast<double>(zy) * static_cast<double>(q));
        }
        if (dw < 1 || dh < 1) return true;
    }
    if (bDoubled && !bCompensated) {
        dw /= 2;
        dh /= 2;
    }
    if (poUnpack->rowLength < width) poUnpack->rowLength = width;

    const MUINT32 uiSurfaceFormat = format == glenum::RGB || format == glenum::RGBA ? 31u : 21u;
    const GLint iSkipPixels = poUnpack->skipPixels, iSkipRows = poUnpack->skipRows;
    const bool bSingle = dw <= kTileSide && dh <= kTileSide;
    const GLfloat qx = bDoubled && !bCompensated ? 2 * zx : zx, qy = bDoubled && !bCompensated ? 2 * zy : zy;
    HwStateShadow* poShadow = e.m_poCurrentRecord->hwShadow;
    MINT64 y0 = iy;
    for (MINT64 ty = 0; ty < TileCount(dh); ++ty) {
        const MINT64 th = std::min(dh - kTileSide * ty, kTileSide);
        poUnpack->skipRows = static_cast<GLint>(iSkipRows + kTileSide * ty);
        MINT64 x0 = ix;
        for (MINT64 tx = 0; tx < TileCount(dw); ++tx) {
            const MINT64 tw = std::min(dw - kTileSide * tx, kTileSide);
            poUnpack->skipPixels = static_cast<GLint>(iSkipPixels + kTileSide * tx);
            m_ucLastTileDirect = 0;
            GLSurfaceRef oTile;
            if (poListCache != nullptr && poListCache->surface.Get() != nullptr) {
                oTile.Assign(poListCache->surface.Get());
            } else {
                if (!AcquireSmallSurface(static_cast<MINT32>(tw), static_cast<MINT32>(th), uiSurfaceFormat,
                                         poListCache == nullptr, &oTile))
                    return false;
                if (!UploadTile(oTile.Get(), tw, th, format, type, pixels, poUnpack)) return false;
                if (bSingle && poListCache != nullptr) poListCache->surface.Assign(oTile.Get());
            }
            GLSurface* poTile = oTile.Get();
            poShadow->WriteStageTexture(0, poTile->Id());
            // A drawable of another size, or a raster position of another w,
            // needs a new projection even when nothing marked it.
            if (m_adOrthoInputs[0] != DrawableWidth() || m_adOrthoInputs[1] != DrawableHeight() ||
                m_adOrthoInputs[2] != pfRaster[3])
                m_uiDirtyBits |= kDirtyProjection;
            if (m_uiDirtyBits & 0x11) {
                // A copy is never dithered.
                DrawBufferState& c = e.DrawBuffer();
                const MUINT8 ucDither = c.ditherEnabled;
                if (m_ucCopyInProgress) {
                    c.ditherEnabled = 0;
                    c.m_uiDirty |= kColorDirtyValues;
                }
                SyncHardwareState(0x11, bDoubled);
                if (m_ucCopyInProgress) {
                    c.ditherEnabled = ucDither;
                    c.m_uiDirty |= kColorDirtyValues;
                }
            }
            // The zoomed tile reaches zx * tw columns and zy * th rows from
            // its corner: the quad covers the pixels whose centres lie
            // inside, and its texture coordinates stop where its
            // whole-pixel edges fall inside the image, so that each pixel
            // samples the source pixel whose zoomed rectangle holds its
            // centre rather than an image stretched to the quad. The tile's
            // rows run bottom-up: the image's first row, at the quad's
            // bottom, is the tile's row th - 1, and the rows cut off are
            // those at the tile's top.
            const double dx = static_cast<double>(qx) * tw, dy = static_cast<double>(qy) * th;
            const MINT64 iw = SaturatingTrunc(std::ceil(dx - 0.5)), ih = SaturatingTrunc(std::ceil(dy - 0.5));
            const MINT32 aiBox[6] = {static_cast<MINT32>(x0),
                                     static_cast<MINT32>(y0),
                                     0,
                                     static_cast<MINT32>(SaturatingTrunc(x0 + static_cast<double>(iw))),
                                     static_cast<MINT32>(SaturatingTrunc(y0 + static_cast<double>(ih))),
                                     1};
            if (iw > 0 && ih > 0)
                DrawQuad(aiBox, pfRaster, afScale[0], afScale[1], afScale[2], afScale[3], 0.0f,
                         static_cast<GLfloat>((1.0 - static_cast<double>(ih) / dy) * th / poTile->Height()),
                         static_cast<GLfloat>(static_cast<double>(iw) / dx * tw / poTile->Width()),
                         static_cast<GLfloat>(static_cast<double>(th) / poTile->Height()));
            // The tile's surface may be reused by the next tile or command.
            m_poDevice->Flush();
            poShadow->WriteStageTexture(0, 0);
            x0 += SaturatingTrunc(static_cast<double>(zx) * tw);
        }
        y0 += SaturatingTrunc(static_cast<double>(zy) * th);
    }
    return true;
}

bool GLPixelEngine::UploadTile(GLSurface* poTile, MINT64 tw, MINT64 th, GLenum format, GLenum type, const void* pixels,
                               const PixelStoreHalf* poUnpack) {
    SurfaceLockRecord oLock;
    oLock.write = 1;
    if (!poTile->Lock(&oLock)) return false;
    bool bDone = false;
    if (oLock.mapped != nullptr) {
        PixelRequest oRequest;
        oRequest.init(poUnpack, &m_poExec->PixelMode(), nullptr);
        const MUINT32 uiCode = poTile->Format();
        PixelPipeline* poPipeline = CreatePixelPipeline(&oRequest, static_cast<MUINT32>(tw), format, type, uiCode, 1);
        if (poPipeline != nullptr) {
            // The surface's rows run bottom-up: the image's first row is its last.
            const MINT64 llPitch = oLock.rowPitch;
            PixelPipelineRequest oWalk;
            oWalk.span.Set(poPipeline, poUnpack, 0);
            oWalk.Run(static_cast<GLint>(tw), static_cast<GLint>(th), 0, format, type, -llPitch, 0, pixels,
                      static_cast<MUINT8*>(oLock.mapped) + (th - 1) * llPitch);
            delete poPipeline;
            bDone = true;
        }
    }
    poTile->Unlock();
    return bDone;
}
