// glAccum on the simulated board: a context whose pixel format has an
// accumulation buffer, its window pixels written through a surface lock,
// and the colours GL_RETURN writes back read from board memory, against
// GL 2.0's accumulation arithmetic (the buffer holds half floats: within one
// step of eight bits).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Common/ICD/GL/Context/GLContext.h"
#include "gl_context/ContextTestSupport.h"
#include "gl_pixelengine/BoardContextTest.h"
#include "testbed/glboard/BoardGL.h"

namespace ctxtest {
namespace {

namespace E = GLEntry;

constexpr MINT32 kW = 64, kH = 48;
constexpr GLenum kAccum = 0x100, kLoad = 0x101, kReturn = 0x102, kMult = 0x103, kAdd = 0x104;
constexpr GLenum kScissor = 0x0C11;

// Window pixel (x, y) of the two images, channels in [0, 255].
MUINT32 First(MINT32 x, MINT32 y, int c) { return c == 0 ? 4 * x : c == 1 ? 5 * y : c == 2 ? 200 : 255; }
MUINT32 Second(MINT32 x, MINT32 y, int c) { return c == 0 ? 255 - 2 * x : c == 1 ? 100 : c == 2 ? 3 * y : 64; }

class BoardAccumTest : public BoardContextTest {
protected:
    void SetUp() override {
        StartContext(tb::kFormatDoubleAccum, kW, kH);
        if (HasFatalFailure()) return;
        ASSERT_NE(m_poContext->GetReadSurface(), nullptr);
        ASSERT_NE(m_poContext->m_auiSurfaceHandles[kHandleAccumulation], 0u) << "the format has an accumulation buffer";
        m_bArgb = m_poContext->GetReadSurface()->Format() == 21;
    }
    // Window row y is surface row H - 1 - y.
    template <class F>
    void FillWindow(F channel) {
        GLSurface* s = m_poContext->GetReadSurface();
        SurfaceLockRecord oLock;
        oLock.write = 1;
        ASSERT_TRUE(s->Lock(&oLock));
        for (MINT32 y = 0; y < kH; ++y)
            for (MINT32 x = 0; x < kW; ++x) {
                const MUINT32 r = channel(x, y, 0), g = channel(x, y, 1), b = channel(x, y, 2), a = channel(x, y, 3);
                const MUINT32 v = a << 24 | (m_bArgb ? r << 16 | g << 8 | b : b << 16 | g << 8 | r);
                std::memcpy(static_cast<MUINT8*>(oLock.mapped) + MUINT64(kH - 1 - y) * oLock.rowPitch + 4 * x, &v, 4);
            }
        s->Unlock();
    }
    MUINT32 WindowChannel(MINT32 x, MINT32 y, int c) {
        GLSurface* s = m_poContext->GetReadSurface();
        SurfaceLockRecord oLock;
        if (!s->Lock(&oLock)) return ~0u;
        MUINT32 v;
        std::memcpy(&v, static_cast<MUINT8*>(oLock.mapped) + MUINT64(kH - 1 - y) * oLock.rowPitch + 4 * x, 4);
        s->Unlock();
        const int shift = c == 3 ? 24 : c == 1 ? 8 : (c == 0) == m_bArgb ? 16 : 0;
        return (v >> shift) & 0xFF;
    }

    bool m_bArgb = true;
};

// LOAD, ACCUM, MULT and ADD over the whole window, then RETURN inside a
// scissor box with green writes off: inside the box red, blue and alpha are
// clamp(2 (1.5 (0.5 F + 0.25 S) - 0.0625)), everything else keeps S.
TEST_F(BoardAccumTest, TheOperationsComputeOnTheBoardAndReturnIntoTheScissorBox) {
    FillWindow(First);
    E::glAccum(kLoad, 0.5f);
    FillWindow(Second);
    E::glAccum(kAccum, 0.25f);
    E::glAccum(kMult, 1.5f);
    E::glAccum(kAdd, -0.0625f);
    E::glEnable(kScissor);
    E::glScissor(8, 4, 20, 30);
    E::glColorMask(1, 0, 1, 1);
    E::glAccum(kReturn, 2.0f);
    EXPECT_EQ(E::glGetError(), 0u);
    int wrong = 0;
    for (MINT32 y = 0; y < kH; y += 3)
        for (MINT32 x = 0; x < kW; x += 3)
            for (int c = 0; c < 4; ++c) {
                const bool in = x >= 8 && x < 28 && y >= 4 && y < 34 && c != 1;
                const double a = 1.5 * (0.5 * First(x, y, c) / 255.0 + 0.25 * Second(x, y, c) / 255.0) - 0.0625;
                const double want = in ? std::clamp(2.0 * a, 0.0, 1.0) * 255.0 : Second(x, y, c);
                const MUINT32 got = WindowChannel(x, y, c);
                if (std::fabs(double(got) - want) > 1.0 && wrong++ < 6)
                    ADD_FAILURE() << x << "," << y << " channel " << c << ": " << got << " not " << want;
            }
    EXPECT_EQ(wrong, 0);
}

// An operation past GL_ADD is GL_INVALID_ENUM and changes no pixel.
TEST_F(BoardAccumTest, ABadOperationRecordsAnErrorAndWritesNothing) {
    FillWindow(First);
    E::glAccum(kLoad, 1.0f);
    FillWindow(Second);
    E::glAccum(0x105, 1.0f);
    EXPECT_EQ(E::glGetError(), 0x500u);
    E::glAccum(kReturn, 1.0f);
    EXPECT_EQ(WindowChannel(10, 20, 0), First(10, 20, 0)) << "the buffer still holds the first image";
}

}  // namespace
}  // namespace ctxtest
