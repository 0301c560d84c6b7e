// The GL half of the texture road (kept apart from the render core's
// headers, whose records share names with the GL state's): a texture
// uploaded and validated onto the board, evicted and brought back, then
// written by a hardware copy from the window; every texel checked is read
// from board memory through a lock of the texture's storage.
#include <cstdio>
#include <cstring>
#include <vector>

#include "Common/ICD/GL/API/GLEntryPoints.h"
#include "Common/ICD/GL/Context/GLContext.h"
#include "Common/ICD/GL/Texture/TextureRegistry.h"
#include "Common/ICD/OS/Vista/WGLICDLink.h"
#include "Common/ICD/OS/WDDM/GLSurface.h"
#include "testbed/board/BoardGlCapabilities.h"
#include "testbed/run/GlRoadSession.h"

namespace tb {

bool RenderCheck(bool ok, const char* what);

namespace {

namespace E = GLEntry;

constexpr GLenum k2D = 0x0DE1, kRgba = 0x1908, kBgra = 0x80E1, kRgba8 = 0x8058, kUbyte = 0x1401;
constexpr GLenum kMinFilter = 0x2801, kLinear = 0x2601, kScissor = 0x0C11;
constexpr MINT32 kWinW = 64, kWinH = 48;

struct Rgba {
    MUINT8 r, g, b, a;
    bool operator==(const Rgba&) const = default;
};

Rgba Pattern(MINT32 x, MINT32 y) { return Rgba{MUINT8(16 * x + 3), MUINT8(16 * y + 5), MUINT8(x ^ y), 0x9A}; }

// The window's four quarters, cleared through GL (left-bottom, right-bottom,
// left-top, right-top).
constexpr Rgba kQuarters[4] = {{255, 51, 0, 255}, {0, 102, 204, 255}, {102, 102, 255, 255}, {204, 255, 51, 255}};
Rgba WindowPixel(MINT32 x, MINT32 y) { return kQuarters[(x >= kWinW / 2 ? 1 : 0) + (y >= kWinH / 2 ? 2 : 0)]; }

// Level 0 of a storage as the board holds it, in RGBA order whichever of the
// two byte orders (codes 31 and 21) it keeps.
std::vector<Rgba> OnBoard(GLSurface* poStorage, MINT32 w, MINT32 h) {
    std::vector<Rgba> v(size_t(w) * h);
    SurfaceLockRecord oLock;
    if (poStorage == nullptr || !poStorage->Lock(&oLock)) return {};
    for (MINT32 y = 0; y < h; ++y)
        std::memcpy(&v[size_t(y) * w], static_cast<MUINT8*>(oLock.mapped) + MUINT64(y) * oLock.rowPitch, 4 * size_t(w));
    const MUINT32 lf[2] = {0, 0};
    poStorage->Unlock(0, lf);
    if (poStorage->Format() == 21)
        for (Rgba& c : v) std::swap(c.r, c.b);
    return v;
}

TextureObject* Bound2D(GLContext* poContext) { return poContext->m_oExec.Texture().ObjectOfTarget(k2D); }

bool UploadEvictRestore(GLContext* poContext) {
    constexpr MINT32 n = 16;
    std::vector<Rgba> image;
    for (MINT32 y = 0; y < n; ++y)
        for (MINT32 x = 0; x < n; ++x) image.push_back(Pattern(x, y));
    E::glBindTexture(k2D, 1);
    E::glTexParameteri(k2D, kMinFilter, kLinear);
    E::glTexImage2D(k2D, 0, kRgba8, n, n, 0, kRgba, kUbyte, image.data());
    TextureObject* t = Bound2D(poContext);
    const MUINT32 uiId = t != nullptr && E::glGetError() == 0 ? t->Validate() : 0;
    if (!RenderCheck(uiId != 0, "a 16x16 RGBA8 texture validated onto the board")) return false;
    std::vector<Rgba> board = OnBoard(t->HardwareImage(), n, n);
    std::printf("   texture 1: storage %u, code %u; board texel (5, 9) %u %u %u %u\n", uiId,
                t->HardwareImage()->Format(), board.empty() ? 0 : board[9 * n + 5].r,
                board.empty() ? 0 : board[9 * n + 5].g, board.empty() ? 0 : board[9 * n + 5].b,
                board.empty() ? 0 : board[9 * n + 5].a);
    if (!RenderCheck(board == image, "the board holds the texels as given")) return false;

    E::glBindTexture(k2D, 0);
    TextureRegistry& reg = *poContext->m_oExec.Texture().Registry();
    const MUINT32 uiResident = reg.ResidentCount();
    const bool bEvicted = reg.EvictOne(poContext) && t->HardwareImage() == nullptr;
    std::printf("   evicted: %u resident before, %u after\n", uiResident, reg.ResidentCount());
    if (!RenderCheck(bEvicted && reg.ResidentCount() + 1 == uiResident, "the unbound texture evicted")) return false;
    const MUINT32 uiBack = t->Validate();
    board = OnBoard(t->HardwareImage(), n, n);
    std::printf("   brought back: storage %u\n", uiBack);
    return RenderCheck(uiBack != 0 && board == image, "the texture brought back whole by the next validation");
}

bool HardwareCopy(GLContext* poContext) {
    E::glEnable(kScissor);
    for (int q = 0; q < 4; ++q) {
        const Rgba& c = kQuarters[q];
        E::glScissor(q & 1 ? kWinW / 2 : 0, q & 2 ? kWinH / 2 : 0, kWinW / 2, kWinH / 2);
        E::glClearColor(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
        E::glClear(0x4000);
    }
    E::glDisable(kScissor);
    // A 32x32 texture in the window's byte order, so that the copy can take
    // the board's surface copy.
    GLSurface* poRead = poContext->GetReadSurface();
    if (!RenderCheck(poRead != nullptr, "the window's read surface")) return false;
    constexpr MINT32 n = 32;
    constexpr Rgba kBack{7, 7, 7, 7};
    const std::vector<Rgba> back(n * n, kBack);
    E::glBindTexture(k2D, 2);
    E::glTexParameteri(k2D, kMinFilter, kLinear);
    E::glTexImage2D(k2D, 0, kRgba8, n, n, 0, poRead->Format() == 21 ? kBgra : kRgba, kUbyte, back.data());
    TextureObject* t = Bound2D(poContext);
    if (!RenderCheck(t != nullptr && t->Validate() != 0, "a 32x32 texture on the board")) return false;

    // 16x12 window pixels from (24, 18), across all four quarters, to (4, 6).
    constexpr MINT32 xo = 4, yo = 6, x0 = 24, y0 = 18, w = 16, h = 12;
    E::glCopyTexSubImage2D(k2D, 0, xo, yo, x0, y0, w, h);
    const bool bHardware = E::glGetError() == 0 && (t->stateFlags & kHwNewer) != 0;
    const std::vector<Rgba> board = OnBoard(t->HardwareImage(), n, n);
    std::vector<Rgba> want(back);
    for (MINT32 j = 0; j < h; ++j)
        for (MINT32 i = 0; i < w; ++i) want[size_t(yo + j) * n + xo + i] = WindowPixel(x0 + i, y0 + j);
    std::printf("   copy of (%d, %d) %dx%d to (%d, %d): %s route; board texels (4, 6) %u %u %u, (19, 17) %u %u %u\n",
                x0, y0, w, h, xo, yo, bHardware ? "hardware" : "software", board.empty() ? 0 : board[6 * n + 4].r,
                board.empty() ? 0 : board[6 * n + 4].g, board.empty() ? 0 : board[6 * n + 4].b,
                board.empty() ? 0 : board[17 * n + 19].r, board.empty() ? 0 : board[17 * n + 19].g,
                board.empty() ? 0 : board[17 * n + 19].b);
    if (!RenderCheck(bHardware && board == want, "the window's pixels written into the storage by the board"))
        return false;
    std::vector<Rgba> level(n * n);
    E::glGetTexImage(k2D, 0, kRgba, kUbyte, level.data());
    return RenderCheck(level == want && (t->stateFlags & kHwNewer) == 0, "glGetTexImage returns the copied texels");
}

}  // namespace

// Brings the GL side up on the board's link and its link device, runs the
// road on a context of a 64x48 window, and takes the GL side down again.
bool RunTextureRoadOnLink(GLCoreLink* poLink, IGLCoreLink* poDevice) {
    GlLinkSession oSession(poLink, poDevice, kFormatDoubleD24S8, kWinW, kWinH, "a 64x48 window's context");
    GLContext* poContext = oSession.Context();
    if (poContext == nullptr) return false;
    const bool ok = UploadEvictRestore(poContext) && HardwareCopy(poContext);
    const GLuint names[2] = {1, 2};
    E::glDeleteTextures(2, names);
    return ok;
}

}  // namespace tb
