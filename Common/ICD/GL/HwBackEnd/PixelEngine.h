// The pixel engine of a context: the cores of glDrawPixels, glReadPixels,
// glCopyPixels and glBitmap, and the services they share (the format and
// type check, binding a buffer for the CPU, clipping to the drawable, the
// two caches of scratch surfaces, the GL-state bracket of pixels drawn as
// points or quads, and the feedback token).
//
// Pixels move three ways: by the pixel-blit escape of the link; through
// scratch surfaces filled on the CPU and copied by the surface-copy escape;
// or through a drawing pipeline of the pixel path that emits every pixel as
// a GL point or quad through the context's own immediate mode.
#pragma once

#include <cstdint>

#include "Common/ICD/GL/API/GLTypes.h"
#include "Common/ICD/GL/Pixel/PixelPipelineBase.h"
#include "Common/ICD/GL/Texture/PixelFormatCheck.h"
#include "Common/ICD/GL/swtnl/GLMatrix4.h"
#include "Common/ICD/OS/Vista/linux.h"
#include "Common/ICD/OS/WDDM/GLSurface.h"
#include "core/runtime/MTypes.h"
#include "core/runtime/Rect32.h"

class GLApiExec;
class GLAttribSink;
class GLContext;
class GLContextBinding;
class GlDeviceAggregate;
class PixelModeState;
struct GLCurrentRecord;
struct PixelDrawTarget;
struct PixelRequest;
struct PixelStoreHalf;

// The pixel ortho: identity, then the x and y rows mapping [left, right]
// and [bottom, top] onto [-rasterW, rasterW]; with the depth row also
// z' = 2 rasterW z - 1. Computed in double, stored as floats (column-major).
void BuildPixelOrtho(GLdouble dLeft, GLdouble dRight, GLdouble dBottom, GLdouble dTop, GLdouble dRasterW,
                     bool bDepthRow, GLMatrix4* poMatrix);

// Sets one transfer parameter (the four colour and the depth scales and
// biases, index shift and offset, the two map switches) to 1; any other
// name records GL_INVALID_ENUM. The identity flag is recomputed either way.
void SetPixelTransferToOne(PixelModeState* poMode, GLenum ePname);

// trunc(d), saturating at the 32-bit range; NaN gives 0. Raster positions
// and zooms reach the integer steps through it, so no value is out of range.
inline MINT64 SaturatingTrunc(double d) {
    if (!(d == d)) return 0;
    if (d <= -2147483648.0) return -2147483648LL;
    if (d >= 2147483647.0) return 2147483647LL;
    return static_cast<MINT64>(d);
}
// trunc(d + 0.5), saturating.
inline MINT64 TruncHalfUp(double d) { return SaturatingTrunc(d + 0.5); }
// A rectangle of 64-bit sides held at the 32-bit range.
inline Rect32 SaturatedRect(MINT64 llLeft, MINT64 llTop, MINT64 llRight, MINT64 llBottom) {
    auto c = [](MINT64 v) { return static_cast<MINT32>(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v); };
    return Rect32{c(llLeft), c(llTop), c(llRight), c(llBottom)};
}

// The cache record a display list keeps for one replayed image.
struct PixelListCache {
    MUINT32 reserved = 0;
    GLSurfaceRef surface;
};

class GLPixelEngine {
public:
    // Bits of dirtyBits.
    static constexpr MUINT32 kDirtyFragment = 0x1;
    static constexpr MUINT32 kDirtyProjection = 0x10;
    // The small-surface cache: at most 8 surfaces of at most 64 x 64.
    static constexpr MUINT32 kSmallCacheEntries = 8;
    static constexpr MINT32 kSmallSideLimit = 64;
    // Scratch surfaces above 2048 on a side are never cached.
    static constexpr MINT32 kScratchSideLimit = 2048;

    GLPixelEngine(GLApiExec* poExec, GLAttribSink* poSink, GLContextBinding* poBinding);
    ~GLPixelEngine();
    GLPixelEngine(const GLPixelEngine&) = delete;
    GLPixelEngine& operator=(const GLPixelEngine&) = delete;

    // Attachment to the context's device (at initialisation and at every
    // re-attachment): stage-0 texture cleared, both caches emptied, every
    // dirty bit set.
    void AttachDevice(GlDeviceAggregate* poDevice);
    // The context is torn down: every held surface is dropped.
    void Release();
    // The context marked all its state dirty.
    void InvalidateCache() { m_uiDirtyBits = ~0u; }
    // The raster position moved: the auxiliary projection is out of date.
    void MarkRasterMoved() { m_uiDirtyBits |= kDirtyProjection; }
    // An eviction on another thread: both caches are emptied when the
    // engine's lock can be had at once; false (nothing dropped) when the
    // engine is busy.
    bool TryEmptyCaches();

    // ---- Commands ----
    // listCache is null except in display-list replay.
    void DrawPixels(GLsizei width, GLsizei height, GLenum format, GLenum type, const void* pixels,
                    PixelListCache* poListCache);
    void Bitmap(GLsizei width, GLsizei height, GLfloat xorig, GLfloat yorig, GLfloat xmove, GLfloat ymove,
                const GLubyte* bitmap, GLSurfaceRef* poCachedSurface);
    void ReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, GLvoid* pixels);
    void CopyPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum type);

    // ---- Shared services ----
    // Locks the buffer's surface for the CPU (lock mode 0 read, 2 write); the
    // surface's DestFormatCode, or 0 when there is none or the lock fails.
    // bFlushed: the caller has just flushed the context's work, so the lock
    // and unlock escapes leave out their own flush of it.
    MUINT32 BindBufferForCpu(GLenum eBuffer, GLSurface* poSurface, bool bOwnSurface, MUINT32 uiLockMode,
                             bool bFlushed = false);

    void UnbindBuffer();
    // Clips a rectangle to the drawable, moving what is cut off into the
    // skip settings of the pixel-store half; whether anything is visible.
    static bool ClipToDrawable(GLint* piX, GLint* piY, GLsizei* piWidth, GLsizei* piHeight, MINT32 iDrawableWidth,
                               MINT32 iDrawableHeight, PixelStoreHalf* poStore);
    // Scratch surfaces of the two caches; false (reference empty) on failure.
    bool AcquireSmallSurface(MINT32 iWidth, MINT32 iHeight, MUINT32 uiFormat, bool bCacheable, GLSurfaceRef* poOut);
    bool AcquireScratchSurface(MINT32 iWidth, MINT32 iHeight, MUINT32 uiFormat, bool bCacheable, GLSurfaceRef* poOut);
    // The GL-state bracket of pixels drawn as points or quads.
    void BeginPixelPrimitives(bool bDepthOrtho, bool bDoubled, bool bUnitZoom);
    void EndPixelPrimitives();
    // One feedback record of a pixel token at the raster position.
    void EmitPixelFeedback(GLenum eToken);
    // A bitmap drawn from the surface a display list keeps for it, as one
    // colour-keyed textured quad in the raster colour at the origin {x, y, z,
    // w}; false when it cannot be drawn that way.
    bool DrawCachedBitmap(const GLfloat afOrigin[4], GLsizei width, GLsizei height, const GLubyte* bitmap,
                          GLSurface* poCachedSurface);
    // The surface a display list keeps for one bitmap (8 bits per texel,
    // power-of-two sides, the bitmap's first row in the last used row).
    bool BuildBitmapSurface(GLsizei width, GLsizei height, const GLubyte* bitmap, GLSurfaceRef* poOut);
    // The two cores of depth and stencil images.
    bool DrawDepthStencilPixels(GLsizei width, GLsizei height, GLenum format, GLenum type, const void* pixels,
                                PixelListCache* poListCache);
    void DrawStencilPixelsCpu(GLsizei width, GLsizei height, GLenum type, const void* pixels);
    // A depth or stencil image with its lower left pixel at window (ix, iy),
    // read under the given unpack settings.
    bool DrawDepthStencilAt(MINT64 ix, MINT64 iy, GLsizei width, GLsizei height, GLenum format, GLenum type,
                            const void* pixels, PixelStoreHalf oUnpack, PixelListCache* poListCache);
    // Under a zoom other than 1: the zoomed pixels inside the drawable, built
    // as an image of their own and drawn at zoom 1.
    bool DrawZoomedDepthStencilPixels(MINT64 ix, MINT64 iy, GLsizei width, GLsizei height, GLenum format, GLenum type,
                                      const void* pixels);
    // The colour image drawn by the hardware: converted into 32-bit scratch
    // tiles and drawn as textured quads on the auxiliary hardware context,
    // where every per-fragment operation applies. False (nothing drawn) when
    // it cannot be done that way, and DrawPixels draws points or quads.
    bool DrawPixelsTextured(GLsizei width, GLsizei height, GLenum format, GLenum type, const void* pixels,
                            PixelListCache* poListCache);
    // Mirrors the per-fragment state and the pixel-drawing states into the
    // auxiliary hardware context (mask 0x11 images and copies, 0x12 cached
    // bitmaps); only the projection when nothing but bit 4 is out of date.
    void SyncHardwareState(MUINT32 uiMask, bool bDoubled);
    // One screen-aligned textured quad on the current hardware context: box
    // {left, top, front, right, bottom, back}, raster vertex {x, y, z, w},
    // colour, and texture coordinates from (s0, t0) at the box's left bottom
    // to (s1, t1) at its right top.
    void DrawQuad(const MINT32 aiBox[6], const GLfloat afRaster[4], GLfloat r, GLfloat g, GLfloat b, GLfloat a,
                  GLfloat s0, GLfloat t0, GLfloat s1, GLfloat t1);
    // The colour copy by the link's monitors: the hardware copy with one
    // monitor; with several, the multi-monitor copy for a window drawable
    // without a framebuffer object. False leaves the copy to the fallback.
    bool CopyColorPixels(GLint x, GLint y, GLsizei width, GLsizei height);
    // With several monitors: the hardware copy when the source rectangle and
    // the destination at the raster position lie on one and the same
    // monitor; true without a valid raster position (nothing to copy).
    bool CopyColorPixelsMultiMonitor(GLint x, GLint y, GLsizei width, GLsizei height);
    // The colour copy without per-fragment operations: a surface copy.
    bool CopyColorPixelsHw(GLint x, GLint y, GLsizei width, GLsizei height);
    // The image written into the draw surface by a draw-direction pixel
    // blit (and into the window's screen surface for the front buffer);
    // true when it was, or nothing was visible.
    bool BlitDrawPixels(GLsizei width, GLsizei height, GLenum format, const void* pixels);
    // The blit may draw the image: the primary screen supports it, and no
    // transfer, per-fragment operation or unpack setting would change it.
    bool BlitDrawPossible(GLenum format, GLenum type, const PixelListCache* poListCache) const;
    bool BlitReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, GLvoid* pixels);

    // The surfaces the caches hold, oldest first (for inspection).
    MUINT32 SmallCacheSize() const { return m_uiSmallCount; }
    GLSurface* SmallCacheEntry(MUINT32 i) const { return i < m_uiSmallCount ? m_aoSmall[i].Get() : nullptr; }
    MUINT32 ScratchCacheSize() const { return m_uiScratchCount; }
    GLSurface* ScratchCacheEntry(MUINT32 i) const { return i < m_uiScratchCount ? m_aoScratch[i].Get() : nullptr; }
    MUINT32 DirtyBits() const { return m_uiDirtyBits; }
    // Held by DrawPixels and ReadPixels for their whole run.
    CRITICAL_SECTION& EngineLock() { return m_oEngineLock; }
    GLfloat* CurrentRaster() const;

    // Scratch surfaces kept at a time: one per format, for at most 8 formats
    // (a request of a further format gets a surface of its own).
    static constexpr MUINT32 kScratchCacheEntries = 8;

private:
    bool Doubled() const;
    bool Compensated() const;
    bool RasterValid() const;
    MINT32 DrawableWidth() const;
    MINT32 DrawableHeight() const;
    GLContext* Context() const;
    void EmptyCaches();
    // The colour read-back pipeline of a ReadPixels call: the one the last
    // call built when it was built from the same request (span, format and
    // type, surface code, byte order and whether the transfer is the
    // identity), else a new one. The caller owns it until it hands it back
    // with KeepReadbackPipeline, so that emptying the caches meanwhile
    // cannot free it under the caller.
    PixelPipeline* TakeReadbackPipeline(PixelRequest* poRequest, MUINT32 uiCount, GLenum format, GLenum type,
                                        MUINT32 uiCode);
    void KeepReadbackPipeline(PixelPipeline* poPipeline);
    // Draws through the context's immediate mode as points (zoom 1) or quads.
    void DrawPixelsAsPrimitives(GLsizei width, GLsizei height, GLenum format, GLenum type, const void* pixels);
    // Walks an image through a drawing pipeline (destination code, mode)
    // inside an open primitive, each pixel at the origin {x, y, z, w} and
    // the pixel-mode zoom; with bClip only its pixels that can reach the
    // drawable.
    void RunPixelPrimitives(GLsizei width, GLsizei height, GLenum format, GLenum type, const void* pixels,
                            const GLfloat afOrigin[4], const PixelDrawTarget& oTarget, MUINT32 uiDestCode,
                            MUINT32 uiMode, bool bClip);
    void CopyThroughMemory(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                           MUINT32 uiBytesPerPixel, bool bZeroFill);
    void ReadPixelsCore(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, GLvoid* pixels);
    // A hit at the raster position in selection mode.
    void SelectRasterPoint();
    // No occlusion query, texture on units 0-3 or program active: the
    // auxiliary context's textured quads would be changed by them.
    bool HardwarePathFree() const;
    // The tiles of a hardware colour image, on the auxiliary context with
    // the transfer record at identity; false when a tile's surface cannot be had.
    bool DrawTexturedTiles(GLsizei width, GLsizei height, GLenum format, GLenum type, const void* pixels,
                           PixelListCache* poListCache, PixelStoreHalf* poUnpack, const GLfloat afScale[4], GLfloat zx,
                           GLfloat zy);
    // Steps of the hardware colour copy once the transfer record is at
    // identity: the plain surface copy, or the read surface drawn as
    // textured quads on the auxiliary context.
    bool CopyColorWithTransferAtOne(GLint x, GLint y, GLsizei width, GLsizei height, const GLfloat afScale[4],
                                    bool bUnitScales, bool bFrontFromBack);
    // One tile of tw x th client pixels converted into the scratch surface, bottom-up.
    bool UploadTile(GLSurface* poTile, MINT64 tw, MINT64 th, GLenum format, GLenum type, const void* pixels,
                    const PixelStoreHalf* poUnpack);
    // Prepares the auxiliary hardware context once (a failed preparation is
    // never tried again) and makes it the current record's and the device's;
    // false when there is none.
    bool EnterAuxContext();
    // Back to the main hardware context.
    void LeaveAuxContext();

    MUINT32 m_uiDirtyBits = ~0u;
    GLApiExec* m_poExec;
    GLAttribSink* m_poSink;
    GLContextBinding* m_poBinding;  // its left and top are the window origin
    GlDeviceAggregate* m_poDevice = nullptr;
    GLSurfaceRef m_oBound;
    MUINT8* m_pucBoundBase = nullptr;
    MUINT32 m_uiBoundPitch = 0;
    // The level and face of the bound surface that is mapped.
    MUINT32 m_auiBoundImage[2] = {0, 0};
    MBOOL m_bBoundFlushed = MFALSE;  // the bound surface was locked without the escape's flush
    MUINT32 m_uiBoundBitsPerPixel = 0;
    GLMatrix4 m_oSavedModelview;
    GLMatrix4 m_oSavedProjection;
    GLMatrix4 m_oSavedScaleMatrix;
    MUINT32 m_uiStage0Texture = 0;
    MUINT32 m_auiQuadVertexFormat[7];
    MUINT8 m_ucCopyInProgress = 0;
    GLSurfaceRef m_aoSmall[kSmallCacheEntries];
    MUINT32 m_uiSmallCount = 0;
    GLSurfaceRef m_aoScratch[kScratchCacheEntries];
    MUINT32 m_uiScratchCount = 0;
    MUINT8 m_ucLastTileDirect = 0;
    // The kept colour read-back pipeline and the request it was built from.
    struct ReadbackKey {
        MUINT32 count = 0;
        GLenum format = 0, type = 0;
        MUINT32 code = 0;
        MUINT8 swapBytes = 0, lsbFirst = 0, identity = 0;
        bool operator==(const ReadbackKey&) const = default;
    };
    PixelPipeline* m_poReadback = nullptr;
    ReadbackKey m_oReadbackKey;
    MUINT8 m_ucAuxFailed = 0;  // the auxiliary context could not be prepared
    // The drawable size and raster w the auxiliary projection was last built for.
    GLdouble m_adOrthoInputs[3] = {-1, -1, 0};
    CRITICAL_SECTION m_oEngineLock;
};
