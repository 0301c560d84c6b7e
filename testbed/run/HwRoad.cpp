/*
 * Draws a quad twice through GL, then judges the pixel commands by comparing bytes in locked
 * surfaces with values known beforehand. The entry point at the end hands Bound and Body to
 * RunOnBoardGL, with the caller's hooks as their untyped argument. Body reaches PixelCommands only
 * once both draws have been accepted by the drawn hook. PixelCommands must fill the back buffer
 * first, because its read and copy checks recompute the expected pixels from Pattern.
 */
#include "testbed/run/HwRoad.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "Common/ICD/GL/API/GLEntryCalls.h"
#include "Common/ICD/GL/Context/GLContext.h"
#include "Common/ICD/OS/WDDM/GLSurface.h"
#include "testbed/run/BoardGLRig.h"

namespace tb {

bool RenderCheck(bool ok, const char* what);

namespace {

namespace E = GLEntry;
constexpr GLenum k2D = 0x0DE1, kRgba = 0x1908, kUbyte = 0x1401;
constexpr MINT32 kW = BoardGLRig::kWidth, kH = BoardGLRig::kHeight;

struct Rgba {
    MUINT8 r, g, b, a;
    bool operator==(const Rgba&) const = default;
};
// Red and green wrap modulo 256 and blue modulo 64, so a pixel's expected value follows from its
// coordinates alone: Pattern(45, 30) is {135, 150, 11, 200}.
Rgba Pattern(MINT32 x, MINT32 y) { return Rgba{MUINT8(x * 3), MUINT8(y * 5), MUINT8((x + y) & 0x3F), 200}; }

// Window pixels of a surface through its lock (row y is surface row H - 1 - y),
// in RGBA order whichever byte order (codes 31 and 21) the surface keeps.
bool WindowPixels(GLSurface* poSurface, bool bWrite, std::vector<Rgba>* pv) {
    SurfaceLockRecord oLock;
    oLock.write = bWrite ? 1 : 0;
    if (poSurface == nullptr || !poSurface->Lock(&oLock)) return false;
    const bool bArgb = poSurface->Format() == 21;
    if (!bWrite) pv->assign(size_t(kW) * kH, Rgba{});
    for (MINT32 y = 0; y < kH; ++y)
        for (MINT32 x = 0; x < kW; ++x) {
            // Window row 0 is the last surface row, kH - 1. The row offset is widened to 64 bits
            // before the multiplication by the pitch.
            MUINT8* p = static_cast<MUINT8*>(oLock.mapped) + MUINT64(kH - 1 - y) * oLock.rowPitch + 4 * x;
            Rgba& c = (*pv)[size_t(y) * kW + x];
            if (bWrite) {
                const Rgba w = c;
                // Format 21 keeps blue in the first byte, so Pattern(1, 0) = {3, 0, 1, 200} is
                // stored as 1, 0, 3, 200. The read branch undoes the same swap.
                const MUINT8 b[4] = {bArgb ? w.b : w.r, w.g, bArgb ? w.r : w.b, w.a};
                std::memcpy(p, b, 4);
            } else {
                c = Rgba{bArgb ? p[2] : p[0], p[1], bArgb ? p[0] : p[2], p[3]};
            }
        }
    poSurface->Unlock();
    return true;
}

// glReadPixels, glCopyPixels and glDrawPixels on the window, whose back
// buffer holds a known pattern written through its lock.
bool PixelCommands(GLContext* poContext) {
    // GL textures the fragments of pixel rectangles too, so texturing left on from the quad could
    // alter the copied and drawn colours.
    E::glDisable(k2D);
    E::glDisable(0x0B50);
    GLSurface* poBack = poContext->GetReadSurface();
    std::vector<Rgba> v(size_t(kW) * kH);
    for (MINT32 y = 0; y < kH; ++y)
        for (MINT32 x = 0; x < kW; ++x) v[size_t(y) * kW + x] = Pattern(x, y);
    bool ok = RenderCheck(WindowPixels(poBack, true, &v), "the back buffer written through its lock");
    // glReadPixels: the blit escape copies the rows out of board memory.
    Rgba aRead[6 * 3];
    E::glReadPixels(4, 5, 6, 3, kRgba, kUbyte, aRead);
    MUINT32 uiRead = 0;
    for (MINT32 r = 0; r < 3; ++r)
        for (MINT32 i = 0; i < 6; ++i) uiRead += aRead[r * 6 + i] == Pattern(4 + i, 5 + r) ? 1 : 0;
    std::printf("   glReadPixels 6x3 at (4, 5): %u of 18 pixels as the board holds them\n", uiRead);
    ok = ok && RenderCheck(uiRead == 18, "glReadPixels reads the window's pixels");
    // glCopyPixels: a plain surface copy within the back buffer.
    E::glWindowPos2i(40, 30);
    E::glCopyPixels(2, 3, 5, 4, 0x1800);
    // The copy has to be complete before the lock below reads the memory directly.
    E::glFinish();
    std::vector<Rgba> after;
    ok = ok && RenderCheck(WindowPixels(poBack, false, &after), "the back buffer read through its lock");
    MUINT32 uiCopied = 0;
    // The test of ok keeps the loop off the vector, which is still empty if an earlier check or
    // the lock failed.
    for (MINT32 r = 0; r < 4 && ok; ++r)
        for (MINT32 i = 0; i < 5; ++i) uiCopied += after[size_t(30 + r) * kW + 40 + i] == Pattern(2 + i, 3 + r) ? 1 : 0;
    std::printf("   glCopyPixels 5x4 from (2, 3) to (40, 30): %u of 20 pixels read back from board memory\n", uiCopied);
    // The copy covers columns 40 to 44, so column 45 of row 30 must still hold its own pattern.
    ok = ok && RenderCheck(uiCopied == 20 && after[size_t(30) * kW + 45] == Pattern(45, 30),
                           "the copy moves only its pixels");
    // glDrawPixels: the image converted into a scratch tile drawn as a textured quad.
    GLubyte aucImage[3 * 2 * 4];
    // The 24 bytes run from 3 to 210 without wrapping, so all differ and a swapped channel, texel
    // or row shows up.
    for (size_t i = 0; i < sizeof aucImage; ++i) aucImage[i] = GLubyte(i * 9 + 3);
    E::glWindowPos2i(10, 12);
    E::glDrawPixels(3, 2, kRgba, kUbyte, aucImage);
    E::glFinish();
    const GLPixelEngine& e = poContext->m_oPixelEngine;
    // The newest tile is taken to be the cache's last entry. With an empty cache the pointer is
    // null, no texel is counted and the check below fails.
    GLSurface* poTile = e.SmallCacheSize() != 0 ? e.SmallCacheEntry(e.SmallCacheSize() - 1) : nullptr;
    MUINT32 uiTexels = 0;
    SurfaceLockRecord oLock;
    if (poTile != nullptr && poTile->Lock(&oLock)) {
        const bool bArgb = poTile->Format() == 21;
        // The tile's rows run bottom-up: image row r is tile row 1 - r.
        for (MINT32 r = 0; r < 2; ++r)
            for (MINT32 i = 0; i < 3; ++i) {
                const MUINT8* p = static_cast<const MUINT8*>(oLock.mapped) + MUINT64(1 - r) * oLock.rowPitch + 4 * i;
                const GLubyte* q = &aucImage[(r * 3 + i) * 4];
                const Rgba t{bArgb ? p[2] : p[0], p[1], bArgb ? p[0] : p[2], p[3]};
                uiTexels += t == Rgba{q[0], q[1], q[2], q[3]} ? 1 : 0;
            }
        poTile->Unlock();
    }
    std::printf("   glDrawPixels 3x2 at (10, 12): a %ux%u scratch tile, %u of 6 texels read back as given\n",
                poTile != nullptr ? poTile->Width() : 0, poTile != nullptr ? poTile->Height() : 0, uiTexels);
    ok = ok && RenderCheck(uiTexels == 6, "glDrawPixels converts the image into the tile it draws");
    return ok && RenderCheck(E::glGetError() == 0, "no GL error");
}

// The quad twice, then the pixel commands.
bool Body(void* pvHooks, BoardGLRig& rig) {
    const HwRoadHooks& h = *static_cast<const HwRoadHooks*>(pvHooks);
    bool bOk = true;
    for (MUINT32 n = 1; bOk && n <= 2; ++n) {
        // The mark is taken anew before each draw, so Describe gets the starting point of that
        // draw and not of the first.
        const BoardGLRig::Mark m = rig.Now();
        DrawQuad(rig);
        bOk = h.drawn(h.user, n, rig.record, rig.Describe(m));
    }
    return bOk && PixelCommands(rig.context);
}

bool Bound(void* pvHooks, GlDeviceRecord* poRecord) {
    const HwRoadHooks& h = *static_cast<const HwRoadHooks*>(pvHooks);
    return h.bound(h.user, poRecord);
}

}  // namespace

bool DrawTexturedQuadThroughGL(GLCoreLink* poLink, IGLCoreLink* poDevice, GLDmaBuffer* poVertices,
                               GLDmaBuffer* poMirror, GLDmaBuffer* poList, const HwRoadHooks& roHooks) {
    // The cast only fits the untyped argument; Bound and Body both turn it back into a const
    // reference.
    return RunOnBoardGL(poLink, poDevice, poVertices, poMirror, poList, const_cast<HwRoadHooks*>(&roHooks), Bound,
                        Body);
}

}  // namespace tb
