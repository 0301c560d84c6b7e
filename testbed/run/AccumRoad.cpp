// The GL half of the accumulation road (kept apart from the render core's
// headers, whose records share names with the GL state's): two images
// written into a window through a lock of its board surface, accumulated by
// glAccum on the board, and returned into a scissor box; the returned
// pixels are read from board memory.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Common/ICD/GL/API/GLEntryPoints.h"
#include "Common/ICD/GL/Context/GLContext.h"
#include "Common/ICD/OS/Vista/WGLICDLink.h"
#include "Common/ICD/OS/WDDM/GLSurface.h"
#include "testbed/board/BoardGlCapabilities.h"
#include "testbed/run/GlRoadSession.h"

namespace tb {

bool RenderCheck(bool ok, const char* what);

namespace {

namespace E = GLEntry;

constexpr MINT32 kWinW = 32, kWinH = 16;
constexpr GLenum kAccum = 0x100, kLoad = 0x101, kReturn = 0x102, kScissor = 0x0C11;

// Red, green, blue, alpha of the two images at window pixel (x, y).
MUINT32 First(MINT32 x, MINT32 y, int c) { return c == 0 ? 8 * x : c == 1 ? 16 * y : c == 2 ? 255 : 200; }
MUINT32 Second(MINT32 x, MINT32, int c) { return c == 0 ? 255 - 8 * x : c == 1 ? 64 : c == 2 ? 0 : 56; }

int Shift(int c, bool bArgb) { return c == 3 ? 24 : c == 1 ? 8 : (c == 0) == bArgb ? 16 : 0; }

template <class F>
bool Fill(GLSurface* s, F channel) {
    SurfaceLockRecord oLock;
    oLock.write = 1;
    if (!s->Lock(&oLock)) return false;
    const bool bArgb = s->Format() == 21;
    for (MINT32 y = 0; y < kWinH; ++y)
        for (MINT32 x = 0; x < kWinW; ++x) {
            MUINT32 v = 0;
            for (int c = 0; c < 4; ++c) v |= channel(x, y, c) << Shift(c, bArgb);
            std::memcpy(static_cast<MUINT8*>(oLock.mapped) + MUINT64(kWinH - 1 - y) * oLock.rowPitch + 4 * x, &v, 4);
        }
    s->Unlock();
    return true;
}

bool Accumulate(GLContext* poContext) {
    GLSurface* s = poContext->GetReadSurface();
    if (!RenderCheck(s != nullptr && poContext->m_auiSurfaceHandles[kHandleAccumulation] != 0,
                     "a window with an accumulation buffer on the board"))
        return false;
    // A = 0.5 F + 0.5 S over the window; RETURN 1.0 into (4, 2) 16x8.
    if (!Fill(s, First)) return false;
    E::glAccum(kLoad, 0.5f);
    if (!Fill(s, Second)) return false;
    E::glAccum(kAccum, 0.5f);
    E::glEnable(kScissor);
    E::glScissor(4, 2, 16, 8);
    E::glAccum(kReturn, 1.0f);
    E::glDisable(kScissor);
    SurfaceLockRecord oLock;
    if (!s->Lock(&oLock)) return false;
    const bool bArgb = s->Format() == 21;
    MUINT32 uiWrong = 0, uiIn = 0;
    for (MINT32 y = 0; y < kWinH; ++y)
        for (MINT32 x = 0; x < kWinW; ++x) {
            MUINT32 v;
            std::memcpy(&v, static_cast<MUINT8*>(oLock.mapped) + MUINT64(kWinH - 1 - y) * oLock.rowPitch + 4 * x, 4);
            const bool in = x >= 4 && x < 20 && y >= 2 && y < 10;
            uiIn += in;
            for (int c = 0; c < 4; ++c) {
                const double want = in ? 0.5 * First(x, y, c) + 0.5 * Second(x, y, c) : Second(x, y, c);
                uiWrong += std::fabs(double((v >> Shift(c, bArgb)) & 0xFF) - want) > 1.0;
            }
        }
    MUINT32 v;
    std::memcpy(&v, static_cast<MUINT8*>(oLock.mapped) + MUINT64(kWinH - 1 - 5) * oLock.rowPitch + 4 * 10, 4);
    s->Unlock();
    std::printf("   window pixel (10, 5) after the return: %u %u %u %u; %u pixels returned\n",
                (v >> Shift(0, bArgb)) & 0xFF, (v >> 8) & 0xFF, (v >> Shift(2, bArgb)) & 0xFF, v >> 24, uiIn);
    return RenderCheck(E::glGetError() == 0 && uiWrong == 0,
                       "LOAD and ACCUM computed on the board, RETURN wrote the scissor box only");
}

}  // namespace

// Brings the GL side up on the board's link and its link device, runs the
// road on a context with an accumulation buffer, and takes the GL side down.
bool RunAccumRoadOnLink(GLCoreLink* poLink, IGLCoreLink* poDevice) {
    GlLinkSession oSession(poLink, poDevice, kFormatDoubleAccum, kWinW, kWinH,
                           "a 32x16 window's context with an accumulation buffer");
    return oSession.Context() != nullptr && Accumulate(oSession.Context());
}

}  // namespace tb
