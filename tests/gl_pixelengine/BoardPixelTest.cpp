// The pixel engine on the simulated board: a context's window and depth
// buffers are board surfaces holding a known pattern (written through a
// surface lock), and what glReadPixels, glCopyPixels, the stencil images and
// the buffer regions read or write is compared with that pattern by the GL
// rules: window row y counts from the bottom, pack settings place the rows.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "Common/ICD/GL/Context/GLContext.h"
#include "Common/ICD/GL/HwBackEnd/BufferRegion.h"
#include "Common/ICD/OS/MSOS/WGLMonitor.h"
#include "Common/ICD/OS/Vista/WGLICDLink.h"
#include "gl_context/ContextTestSupport.h"
#include "gl_dispatch/GLPeerResolver.h"
#include "gl_pixelengine/BoardContextTest.h"
#include "gl_pixelengine/BoardGL.h"
#include "gl_pixelengine/PixelEngineSupport.h"
#include "gl_hwbackend/CoreContextView.h"
#include "Common/ICD/GL/Vertex/GlDeviceAggregate.h"
#include "Common/ICD/GL/Vertex/VertexBuffer.h"
#include "Common/ICD/GL/Vertex/VertexEmitters.h"
#include "Common/ICD/GL/Vertex/VertexPath.h"
#include "testbed/gl/SecondAdapter.h"
#include "testbed/run/ForwardingDevice.h"
#include "tests/OSMesaContext.h"

namespace ctxtest {
namespace {

namespace E = GLEntry;

constexpr MINT32 kW = 64, kH = 48;
constexpr GLenum kRgba = 0x1908, kBgra = 0x80E1, kUbyte = 0x1401, kFloat = 0x1406;

struct Rgba {
    MUINT8 r, g, b, a;
    bool operator==(const Rgba&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Rgba& c) {
    return os << '{' << int(c.r) << ',' << int(c.g) << ',' << int(c.b) << ',' << int(c.a) << '}';
}

// The colour of window pixel (x, y), y from the bottom.
Rgba Pattern(MINT32 x, MINT32 y) {
    return Rgba{static_cast<MUINT8>(x * 3), static_cast<MUINT8>(y * 5), static_cast<MUINT8>((x + y) & 0x3F), 200};
}
// Depth (24 bits) and stencil of window pixel (x, y).
MUINT32 DepthPattern(MINT32 x, MINT32 y) { return static_cast<MUINT32>(x * 0x10000 + y * 0x100 + 7); }
MUINT8 StencilPattern(MINT32 x, MINT32 y) { return static_cast<MUINT8>(x + 16 * (y & 7)); }
MUINT32 DepthStencilPattern(MINT32 x, MINT32 y) { return DepthPattern(x, y) << 8 | StencilPattern(x, y); }

class BoardPixelTest : public BoardContextTest {
protected:
    void SetUp() override {
        StartContext(tb::kFormatDoubleD24S8, kW, kH);
        if (HasFatalFailure()) return;
        ASSERT_NE(m_poContext->GetReadSurface(), nullptr);
        ASSERT_NE(m_poContext->GetDepthSurface(), nullptr);
        m_uiColorFormat = m_poContext->GetReadSurface()->Format();
        ASSERT_TRUE(m_uiColorFormat == 21 || m_uiColorFormat == 31) << m_uiColorFormat;
        ASSERT_EQ(m_poContext->GetDepthSurface()->Format(), 75u);
        FillColor(m_poContext->GetReadSurface(), Pattern);
        FillDepth();
    }
    GLContext& Context() { return *m_poContext; }
    GLApiExec& Exec() { return m_poContext->m_oExec; }
    GLenum Error() { return Exec().glGetError(); }

    MUINT32 Pack(Rgba c) const {
        return m_uiColorFormat == 21 ? MUINT32(c.a) << 24 | MUINT32(c.r) << 16 | MUINT32(c.g) << 8 | c.b
                                     : MUINT32(c.a) << 24 | MUINT32(c.b) << 16 | MUINT32(c.g) << 8 | c.r;
    }
    Rgba Unpack(MUINT32 v) const {
        const MUINT8 a = MUINT8(v >> 24), hi = MUINT8(v >> 16), g = MUINT8(v >> 8), lo = MUINT8(v);
        return m_uiColorFormat == 21 ? Rgba{hi, g, lo, a} : Rgba{lo, g, hi, a};
    }
    // Window pixels through a lock of the surface: row y is surface row H - 1 - y.
    template <class F>
    void FillColor(GLSurface* poSurface, F fnColor) {
        SurfaceLockRecord oLock;
        oLock.write = 1;
        ASSERT_TRUE(poSurface->Lock(&oLock));
        for (MINT32 y = 0; y < kH; ++y)
            for (MINT32 x = 0; x < kW; ++x) {
                const MUINT32 v = Pack(fnColor(x, y));
                std::memcpy(static_cast<MUINT8*>(oLock.mapped) + MUINT64(kH - 1 - y) * oLock.rowPitch + 4 * x, &v, 4);
            }
        poSurface->Unlock();
    }
    Rgba ColorAt(GLSurface* poSurface, MINT32 x, MINT32 y) {
        SurfaceLockRecord oLock;
        if (!poSurface->Lock(&oLock)) return Rgba{};
        MUINT32 v;
        std::memcpy(&v, static_cast<MUINT8*>(oLock.mapped) + MUINT64(kH - 1 - y) * oLock.rowPitch + 4 * x, 4);
        poSurface->Unlock();
        return Unpack(v);
    }
    // The depth buffer's words (depth << 8 | stencil) of window pixel (x, y).
    template <class F = MUINT32 (*)(MINT32, MINT32)>
    void FillDepth(F fnWord = DepthStencilPattern) {
        SurfaceLockRecord oLock;
        oLock.write = 1;
        ASSERT_TRUE(Context().GetDepthSurface()->Lock(&oLock));
        for (MINT32 y = 0; y < kH; ++y)
            for (MINT32 x = 0; x < kW; ++x) {
                const MUINT32 v = fnWord(x, y);
                std::memcpy(static_cast<MUINT8*>(oLock.mapped) + MUINT64(kH - 1 - y) * oLock.rowPitch + 4 * x, &v, 4);
            }
        Context().GetDepthSurface()->Unlock();
    }
    // Every window pixel of a 32-bit surface through one lock, rows from the bottom.
    std::vector<MUINT32> SurfaceWords(GLSurface* poSurface) {
        std::vector<MUINT32> v(size_t(kW) * kH);
        SurfaceLockRecord oLock;
        if (!poSurface->Lock(&oLock)) return {};
        for (MINT32 y = 0; y < kH; ++y)
            std::memcpy(&v[size_t(y) * kW], static_cast<MUINT8*>(oLock.mapped) + MUINT64(kH - 1 - y) * oLock.rowPitch,
                        4 * kW);
        poSurface->Unlock();
        return v;
    }
    MUINT32 DepthWordAt(MINT32 x, MINT32 y) {
        SurfaceLockRecord oLock;
        if (!Context().GetDepthSurface()->Lock(&oLock)) return 0;
        MUINT32 v;
        std::memcpy(&v, static_cast<MUINT8*>(oLock.mapped) + MUINT64(kH - 1 - y) * oLock.rowPitch + 4 * x, 4);
        Context().GetDepthSurface()->Unlock();
        return v;
    }

    // What the last hardware pixel draw put on the auxiliary hardware
    // context: its quad, decoded from the render context's vertex stream,
    // and the scratch tile it samples, read from board memory. At() gives
    // the colour of window pixel (x, y) as the hardware draws it (point
    // sampling at the pixel's centre, texel times the quad's colour).
    struct DrawnImage {
        bool valid = false;
        MINT32 box[4] = {};  // left, bottom, right, top in window coordinates (y up)
        float colour[4] = {};
        float s0 = 0, t0 = 0, s1 = 0, t1 = 0;
        MINT32 tileW = 0, tileH = 0;
        std::vector<std::array<float, 4>> texels;  // tile rows from the surface's first
        bool Covers(MINT32 x, MINT32 y) const { return x >= box[0] && x < box[2] && y >= box[1] && y < box[3]; }
        std::array<float, 4> Texel(MINT32 x, MINT32 y) const {
            const double fs = s0 + (x + 0.5 - box[0]) / (box[2] - box[0]) * (s1 - s0);
            // t0 belongs to the quad's larger window y.
            const double ft = t0 + (box[3] - (y + 0.5)) / (box[3] - box[1]) * (t1 - t0);
            const MINT32 col = std::min<MINT32>(MINT32(std::floor(fs * tileW)), tileW - 1);
            const MINT32 row = std::min<MINT32>(MINT32(std::floor(ft * tileH)), tileH - 1);
            std::array<float, 4> t = texels[size_t(row) * tileW + col];
            for (int k = 0; k < 4; ++k) t[k] *= colour[k];
            return t;
        }
        Rgba At(MINT32 x, MINT32 y) const {
            const std::array<float, 4> t = Texel(x, y);
            auto b = [](float f) { return MUINT8(std::lround(std::clamp(f, 0.0f, 1.0f) * 255.0f)); };
            return Rgba{b(t[0]), b(t[1]), b(t[2]), b(t[3])};
        }
    };
    // poTexture: the surface the quad samples when it is not the latest small tile.
    DrawnImage LastHardwareImage(GLSurface* poTexture = nullptr) {
        DrawnImage d;
        hwtest::CoreQuadView q;
        if (!hwtest::CoreClientQuad(hwtest::CoreAux(Context().m_poDevice->CoreRecord()), &q)) return d;
        EXPECT_EQ(q.primitiveType, 9u) << "one GL_QUADS primitive";
        // Corners: left-bottom, right-bottom, right-top, left-top of the box,
        // whose bottom is its larger y.
        d.box[0] = MINT32(q.vertices[0][0]);
        d.box[3] = MINT32(q.vertices[0][1]);
        d.box[2] = MINT32(q.vertices[2][0]);
        d.box[1] = MINT32(q.vertices[2][1]);
        EXPECT_EQ(q.vertices[1][0], q.vertices[2][0]);
        EXPECT_EQ(q.vertices[3][1], q.vertices[2][1]);
        for (int k = 0; k < 4; ++k) d.colour[k] = q.vertices[0][4 + k];
        d.s0 = q.vertices[0][8];
        d.t0 = q.vertices[0][9];
        d.s1 = q.vertices[2][8];
        d.t1 = q.vertices[2][9];
        // Small tiles stay in the engine's cache, the latest last.
        const GLPixelEngine& e = Context().m_oPixelEngine;
        GLSurface* poTile = poTexture != nullptr      ? poTexture
                            : e.SmallCacheSize() != 0 ? e.SmallCacheEntry(e.SmallCacheSize() - 1)
                                                      : nullptr;
        if (poTile == nullptr) return d;
        d.tileW = MINT32(poTile->Width());
        d.tileH = MINT32(poTile->Height());
        SurfaceLockRecord oLock;
        if (!poTile->Lock(&oLock)) return d;
        const bool bArgb = poTile->Format() == 21;
        for (MINT32 r = 0; r < d.tileH; ++r)
            for (MINT32 x = 0; x < d.tileW; ++x) {
                MUINT32 w;
                std::memcpy(&w, static_cast<MUINT8*>(oLock.mapped) + MUINT64(r) * oLock.rowPitch + 4 * x, 4);
                const float a = float(w >> 24) / 255, hi = float((w >> 16) & 255) / 255;
                const float g = float((w >> 8) & 255) / 255, lo = float(w & 255) / 255;
                d.texels.push_back(bArgb ? std::array<float, 4>{hi, g, lo, a} : std::array<float, 4>{lo, g, hi, a});
            }
        poTile->Unlock();
        d.valid = true;
        return d;
    }

    // A second adapter's device and monitor, for the tests that add them
    // (taken away before the board goes).
    SecondAdapter m_oAdapter;
    MUINT32 m_uiColorFormat = 0;
};

// A read partly outside the drawable fills exactly the visible pixels at
// the places the clipped skips give; the rest of the client memory stays.
TEST_F(BoardPixelTest, ReadPixelsPartlyOutsideWritesOnlyTheVisiblePixels) {
    struct Case {
        GLenum format, type;
        MINT32 alignment;
    };
    // The blit (RGBA/BGRA bytes), the read-back pipeline (floats), and the
    // blit refused for an alignment that pads the rows.
    for (const Case& c : {Case{kRgba, kUbyte, 4}, Case{kBgra, kUbyte, 4}, Case{kRgba, kFloat, 4}, Case{kRgba, kUbyte, 8}}) {
        E::glPixelStorei(0x0D05, c.alignment);
        const MINT32 w = 10, h = 10, x0 = -2, y0 = -3;
        const MUINT32 uiSize = c.type == kFloat ? 16 : 4;
        // Rows of 10 pixels; alignment 8 pads them to 40 bytes (no padding)...
        // use 9 pixels a row for the padded case.
        const MINT32 rowPixels = c.alignment == 8 ? 9 : w;
        const MINT32 ww = c.alignment == 8 ? 9 : w;
        const MUINT64 rowBytes = c.alignment == 8 ? 40 : MUINT64(rowPixels) * uiSize;
        std::vector<MUINT8> v(rowBytes * h, 0xEE);
        E::glReadPixels(x0, y0, ww, h, c.format, c.type, v.data());
        ASSERT_EQ(Error(), 0u);
        for (MINT32 r = 0; r < h; ++r)
            for (MINT32 i = 0; i < ww; ++i) {
                const MINT32 x = x0 + i, y = y0 + r;
                const MUINT8* p = v.data() + MUINT64(r) * rowBytes + MUINT64(i) * uiSize;
                if (x < 0 || y < 0) {
                    for (MUINT32 k = 0; k < uiSize; ++k) ASSERT_EQ(p[k], 0xEE) << "untouched " << i << "," << r;
                    continue;
                }
                const Rgba e = Pattern(x, y);
                if (c.type == kFloat) {
                    GLfloat f[4];
                    std::memcpy(f, p, 16);
                    EXPECT_FLOAT_EQ(f[0], e.r / 255.0f);
                    EXPECT_FLOAT_EQ(f[1], e.g / 255.0f);
                    EXPECT_FLOAT_EQ(f[2], e.b / 255.0f);
                    EXPECT_FLOAT_EQ(f[3], e.a / 255.0f);
                } else {
                    const Rgba got = c.format == kRgba ? Rgba{p[0], p[1], p[2], p[3]} : Rgba{p[2], p[1], p[0], p[3]};
                    ASSERT_EQ(got, e) << std::hex << c.format << std::dec << " at " << x << "," << y;
                }
            }
        // The padding bytes of the padded rows are not written.
        if (c.alignment == 8) { EXPECT_EQ(v[5 * 40 + 36], 0xEE); }
    }
    E::glPixelStorei(0x0D05, 4);
}

TEST_F(BoardPixelTest, ReadPixelsEntirelyOutsideWritesNothing) {
    std::vector<MUINT8> v(64, 0xEE);
    E::glReadPixels(kW, 0, 4, 4, kRgba, kUbyte, v.data());
    E::glReadPixels(-10, -10, 4, 4, kRgba, kFloat, v.data());
    EXPECT_EQ(Error(), 0u);
    EXPECT_EQ(v, std::vector<MUINT8>(64, 0xEE));
}

TEST_F(BoardPixelTest, ReadPixelsConvertsThroughThePixelPath) {
    // Luminance is R + G + B of each pixel, after the transfer operations.
    GLfloat afLum[3];
    E::glReadPixels(1, 2, 3, 1, 0x1909, kFloat, afLum);
    for (MINT32 i = 0; i < 3; ++i) {
        const Rgba e = Pattern(1 + i, 2);
        EXPECT_NEAR(afLum[i], (e.r + e.g + e.b) / 255.0f, 1e-6f) << i;
    }
    E::glPixelTransferf(0x0D14, 0.5f);  // GL_RED_SCALE: the blit is refused, the pipeline scales
    GLubyte aucRgba[4];
    E::glReadPixels(20, 10, 1, 1, kRgba, kUbyte, aucRgba);
    const Rgba e = Pattern(20, 10);
    EXPECT_NEAR(aucRgba[0], e.r * 0.5, 1.0);
    EXPECT_EQ(aucRgba[1], e.g);
    E::glPixelTransferf(0x0D14, 1.0f);
    // Packed 5_6_5 of one pixel.
    GLushort us = 0;
    E::glReadPixels(30, 40, 1, 1, 0x1907, 0x8363, &us);
    const Rgba p = Pattern(30, 40);
    EXPECT_EQ(us >> 11, (p.r * 31 + 127) / 255);
    EXPECT_EQ(us & 0x1F, (p.b * 31 + 127) / 255);
    EXPECT_EQ(Error(), 0u);
}

TEST_F(BoardPixelTest, DepthAndStencilReadFromTheDepthBuffer) {
    GLuint auiDepth[3];
    E::glReadPixels(5, 6, 3, 1, 0x1902, 0x1405, auiDepth);  // GL_UNSIGNED_INT
    for (MINT32 i = 0; i < 3; ++i) {
        // 24 bits widened to 32: d << 8 | d >> 16.
        const MUINT32 d = DepthPattern(5 + i, 6);
        EXPECT_NEAR(double(auiDepth[i]), double(d) / 0xFFFFFF * 4294967295.0, 300.0) << i;
    }
    GLubyte aucStencil[4];
    E::glReadPixels(3, 9, 4, 1, 0x1901, kUbyte, aucStencil);
    for (MINT32 i = 0; i < 4; ++i) EXPECT_EQ(aucStencil[i], StencilPattern(3 + i, 9)) << i;
    GLuint auiPacked[2];
    E::glReadPixels(7, 1, 2, 1, 0x84F9, 0x84FA, auiPacked);
    for (MINT32 i = 0; i < 2; ++i) EXPECT_EQ(auiPacked[i], DepthPattern(7 + i, 1) << 8 | StencilPattern(7 + i, 1)) << i;
    EXPECT_EQ(Error(), 0u);
}

TEST_F(BoardPixelTest, StencilImagesAreWrittenInsideTheScissorOnly) {
    E::glEnable(0x0C11);
    E::glScissor(10, 0, 20, kH);
    E::glWindowPos2i(6, 4);
    // A 8 x 2 image: column i of row r holds 100 + 10 r + i.
    GLubyte aucImage[16];
    for (MINT32 r = 0; r < 2; ++r)
        for (MINT32 i = 0; i < 8; ++i) aucImage[8 * r + i] = static_cast<GLubyte>(100 + 10 * r + i);
    E::glDrawPixels(8, 2, 0x1901, kUbyte, aucImage);
    EXPECT_EQ(Error(), 0u);
    for (MINT32 r = 0; r < 2; ++r)
        for (MINT32 i = 0; i < 8; ++i) {
            const MINT32 x = 6 + i, y = 4 + r;
            const MUINT32 v = DepthWordAt(x, y);
            // Left of the scissor the stencil stays; inside it the image's
            // column (x - 6) lands, the skipped columns exactly.
            const MUINT8 e = x < 10 ? StencilPattern(x, y) : aucImage[8 * r + i];
            EXPECT_EQ(v & 0xFF, e) << x << "," << y;
            // The depth under a stencil image stays as it was.
            EXPECT_EQ(v >> 8, DepthPattern(x, y)) << "depth at " << x << "," << y;
        }
}

TEST_F(BoardPixelTest, APlainCopyMovesThePixelsAndOverlapKeepsTheSource) {
    E::glReadBuffer(0x0405);  // GL_BACK, the surface drawn to
    GLSurface* poBack = Context().GetDrawSurface();
    ASSERT_EQ(poBack, Context().GetReadSurface());
    E::glWindowPos2i(40, 30);
    E::glCopyPixels(2, 3, 5, 4, 0x1800);
    EXPECT_EQ(Error(), 0u);
    for (MINT32 r = 0; r < 4; ++r)
        for (MINT32 i = 0; i < 5; ++i) ASSERT_EQ(ColorAt(poBack, 40 + i, 30 + r), Pattern(2 + i, 3 + r)) << i << "," << r;
    EXPECT_EQ(ColorAt(poBack, 45, 30), Pattern(45, 30)) << "nothing beyond the copy";
    EXPECT_EQ(ColorAt(poBack, 39, 30), Pattern(39, 30));
}

// A region saved from the back buffer keeps the rectangle in a hidden
// surface, remembers the monitor the rectangle lies on with that monitor's
// group as its content state, and puts the rectangle back elsewhere with a
// surface copy. With a second adapter's monitor (group 2) and a refresh
// pending (nothing on this platform marks one: the test does, as a change of
// monitors would), the restore first tries to bring the hidden copy through
// client memory to the other group; the link reads no region's hidden
// surface (it reads planar surfaces only, and a hidden surface takes the
// window buffer's kind), so the refresh stays pending, its client copy is
// freed again, the region keeps its hidden surface, and the restore draws
// what the single-monitor restore draws.
TEST_F(BoardPixelTest, ABufferRegionRestoresItsPixelsElsewhere) {
    GLSurface* poBack = Context().GetDrawSurface();
    WGLMonitor* poPrimary = WGLICDLink::Instance().GetPrimaryMonitor();
    ASSERT_NE(poPrimary, nullptr);
    for (const bool bTwoAdapters : {false, true}) {
        SCOPED_TRACE(bTwoAdapters ? "two adapters, a refresh pending" : "one monitor");
        if (bTwoAdapters) {
            ASSERT_TRUE(m_oBoard.AddSecondAdapter(&m_oAdapter));
            ASSERT_EQ(WGLICDLink::Instance().MonitorCount(), 2u);
        }
        FillColor(poBack, Pattern);
        const GLuint uiId = E::glNewBufferRegion(1);  // the back buffer
        ASSERT_NE(uiId, 0u);
        E::glReadBufferRegion(uiId, 4, 5, 6, 3);
        BufferRegion* r = Exec().m_poBufferRegions->Find(uiId);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->hwMode, 1) << "kept in a hidden surface";
        const GLSurface* poHidden = r->hiddenSurface;
        EXPECT_EQ(r->monitor, poPrimary);
        EXPECT_EQ(r->contentState, 1u) << "the group the link gave the primary monitor";
        FillColor(poBack, [](MINT32, MINT32) { return Rgba{1, 2, 3, 4}; });
        if (bTwoAdapters) r->refreshPending = 1;
        // Put (4, 5)..(10, 8) back at (20, 30).
        E::glDrawBufferRegion(uiId, 4, 5, 6, 3, 20, 30);
        EXPECT_EQ(r->refreshPending, bTwoAdapters ? 1 : 0);
        EXPECT_EQ(r->clientCopy, nullptr);
        EXPECT_EQ(r->hwMode, 1);
        EXPECT_EQ(r->hiddenSurface, poHidden);
        EXPECT_EQ(r->contentState, 1u);
        for (MINT32 y = 0; y < 3; ++y)
            for (MINT32 i = 0; i < 6; ++i)
                ASSERT_EQ(ColorAt(poBack, 20 + i, 30 + y), Pattern(4 + i, 5 + y)) << i << "," << y;
        EXPECT_EQ(ColorAt(poBack, 26, 30), (Rgba{1, 2, 3, 4}));
        EXPECT_EQ(ColorAt(poBack, 4, 5), (Rgba{1, 2, 3, 4})) << "nothing at the saved place";
        E::glDeleteBufferRegion(uiId);
    }
}

// A hidden surface the board refuses (its memory used up) demotes the
// regions of the share group's other contexts: one with nothing saved lets
// its surface go, and the new region gets the memory given back; one
// holding a save stays as it was, since the link reads no hidden surface
// into client memory (it reads planar surfaces only), and restores its
// pixels exactly.
TEST_F(BoardPixelTest, ARefusedHiddenSurfaceDemotesTheOtherContextsRegions) {
    GLSurface* poBack = Context().GetDrawSurface();
    const GLuint uiSaved = E::glNewBufferRegion(1), uiEmpty = E::glNewBufferRegion(1);
    ASSERT_NE(uiSaved, 0u);
    ASSERT_NE(uiEmpty, 0u);
    E::glReadBufferRegion(uiSaved, 4, 5, 6, 3);
    BufferRegion* s = Exec().m_poBufferRegions->Find(uiSaved);
    BufferRegion* n = Exec().m_poBufferRegions->Find(uiEmpty);
    ASSERT_TRUE(s != nullptr && n != nullptr);
    ASSERT_TRUE(s->hiddenSurface != nullptr && n->hiddenSurface != nullptr);
    const GLSurface* poSavedSurface = s->hiddenSurface;
    const MUINT32 uiSavedSurface = s->hiddenSurface->Id(), uiEmptySurface = n->hiddenSurface->Id();
    ASSERT_TRUE(m_oBoard.HoldsSurface(uiSavedSurface) && m_oBoard.HoldsSurface(uiEmptySurface));

    GLContext* poOther = tb::ICDCreateContext(tb::kFormatDoubleD24S8);
    ASSERT_NE(poOther, nullptr);
    ASSERT_TRUE(poOther->ShareLists(m_poContext));
    ASSERT_TRUE(tb::ICDMakeCurrent(poOther, kW, kH));
    const int iLive = m_oBoard.LiveAllocations();
    m_oBoard.SetMemoryFull(true);
    const GLuint uiNew = E::glNewBufferRegion(1);
    ASSERT_NE(uiNew, 0u);
    EXPECT_EQ(WGLICDLink::Instance().m_ucSurfaceCreationAllowed, 0u) << "the refusal ends later attempts to move back";
    const BufferRegion* o = Exec().m_poBufferRegions->Find(uiNew);
    ASSERT_NE(o, nullptr);
    ASSERT_NE(o->hiddenSurface, nullptr) << "made again once the empty region's surface was given back";
    EXPECT_EQ(o->hwMode, 1u);
    EXPECT_TRUE(m_oBoard.HoldsSurface(o->hiddenSurface->Id()));

    EXPECT_EQ(n->hiddenSurface, nullptr);
    EXPECT_EQ(n->hwMode, 0u);
    EXPECT_EQ(n->contentState, BufferRegion::kNothingSaved);
    EXPECT_EQ(m_oBoard.LiveAllocations(), iLive) << "the empty region's memory given back and taken by the new one";
    EXPECT_EQ(s->hiddenSurface, poSavedSurface) << "the refused read leaves the region as it was";
    EXPECT_EQ(s->hwMode, 1u);
    EXPECT_EQ(s->contentState, 1u);
    EXPECT_EQ(s->clientCopy, nullptr);
    EXPECT_TRUE(m_oBoard.HoldsSurface(uiSavedSurface));

    // Back in the first context, the save comes back at (20, 30); the
    // empty region draws nothing.
    ASSERT_TRUE(tb::ICDMakeCurrent(m_poContext, kW, kH));
    FillColor(poBack, [](MINT32, MINT32) { return Rgba{1, 2, 3, 4}; });
    E::glDrawBufferRegion(uiEmpty, 4, 5, 6, 3, 20, 30);
    E::glDrawBufferRegion(uiSaved, 4, 5, 6, 3, 20, 30);
    EXPECT_EQ(Error(), 0u);
    for (MINT32 y = 0; y < 3; ++y)
        for (MINT32 i = 0; i < 6; ++i)
            ASSERT_EQ(ColorAt(poBack, 20 + i, 30 + y), Pattern(4 + i, 5 + y)) << i << "," << y;
    EXPECT_EQ(ColorAt(poBack, 26, 30), (Rgba{1, 2, 3, 4}));
    for (GLuint uiId : {uiSaved, uiEmpty, uiNew}) E::glDeleteBufferRegion(uiId);
    tb::ICDDeleteContext(poOther);
}

// A region without a hidden surface (as after a refused creation) saves
// into client memory with glReadPixels — BGRA bytes, rows of the region's
// width, each pixel at its window place — and restores with glDrawPixels of
// the whole saved image placed so that the rectangle lands on the
// destination, cut to it by the scissor box. Each restore first asks for a
// new hidden surface to move the copy into, and gives it back when the link
// refuses to write the copy there; once the board has refused a surface,
// restores ask for none.
TEST_F(BoardPixelTest, ARegionInClientMemorySavesAndRestoresThroughThePixelCommands) {
    const GLuint uiId = E::glNewBufferRegion(1);
    ASSERT_NE(uiId, 0u);
    BufferRegion* r = Exec().m_poBufferRegions->Find(uiId);
    ASSERT_NE(r, nullptr);
    ASSERT_NE(r->hiddenSurface, nullptr);
    r->hiddenSurface->Release();
    r->hiddenSurface = nullptr;
    r->hwMode = 0;
    E::glPixelStorei(0x0D02, 7);  // the application's pack settings do not apply
    E::glReadBufferRegion(uiId, 4, 5, 6, 3);
    EXPECT_EQ(r->contentState, BufferRegion::kSavedInClientMemory);
    EXPECT_EQ(r->hwMode, 0u);
    ASSERT_NE(r->clientCopy, nullptr);
    const MUINT8* pucCopy = static_cast<const MUINT8*>(r->clientCopy);
    for (MINT32 y = 5; y < 8; ++y)
        for (MINT32 x = 4; x < 10; ++x) {
            const MUINT8* p = pucCopy + (size_t(y) * r->storage.width + x) * 4;
            const Rgba e = Pattern(x, y);
            ASSERT_EQ((Rgba{p[2], p[1], p[0], p[3]}), e) << x << "," << y;
        }
    E::glDrawBufferRegion(uiId, 4, 5, 6, 3, 20, 30);
    EXPECT_EQ(Error(), 0u);
    EXPECT_EQ(r->hwMode, 0u) << "still in client memory";
    EXPECT_EQ(r->hiddenSurface, nullptr);
    const DrawnImage d = LastHardwareImage();
    ASSERT_TRUE(d.valid);
    EXPECT_EQ((std::vector<MINT32>{d.box[0], d.box[1], d.box[2], d.box[3]}),
              (std::vector<MINT32>{16, 25, 16 + kW, 25 + kH}))
        << "the whole image, (4, 5) at (20, 30)";
    RsContext* poAux = hwtest::CoreAux(Context().m_poDevice->CoreRecord());
    EXPECT_EQ(hwtest::CoreRenderState(poAux, 174), 1u) << "cut by the scissor box";
    for (MINT32 y = 30; y < 33; ++y)
        for (MINT32 x = 20; x < 26; ++x) EXPECT_EQ(d.At(x, y), Pattern(x - 16, y - 25)) << x << "," << y;
    // The application's state is back.
    EXPECT_EQ(Exec().Scissor().enabled, 0u);
    EXPECT_EQ(Exec().PixelStore().pack.rowLength, 7);
    // Two more restores, the board's memory refused to a surface between
    // them: the first asks the board for one more allocation than the
    // second (the hidden surface) and keeps no more than it (the surface
    // went back; each keeps its scratch tile in the engine's cache); the
    // second asks for no hidden surface.
    auto restore = [&](int* piKept) {
        const unsigned uiCalls = m_oBoard.AllocateCalls();
        const int iLive = m_oBoard.LiveAllocations();
        E::glDrawBufferRegion(uiId, 4, 5, 6, 3, 20, 30);
        EXPECT_EQ(LastHardwareImage().At(20, 30), Pattern(4, 5));
        *piKept = m_oBoard.LiveAllocations() - iLive;
        return m_oBoard.AllocateCalls() - uiCalls;
    };
    int iKeptWith = 0, iKeptWithout = 0;
    const unsigned uiWith = restore(&iKeptWith);
    m_oBoard.SetMemoryFull(true);
    EXPECT_EQ(CreateGLSurface(r->storage), nullptr);
    m_oBoard.SetMemoryFull(false);
    EXPECT_EQ(WGLICDLink::Instance().m_ucSurfaceCreationAllowed, 0u);
    const unsigned uiWithout = restore(&iKeptWithout);
    EXPECT_EQ(uiWith, uiWithout + 1);
    EXPECT_EQ(iKeptWith, iKeptWithout);
    E::glDeleteBufferRegion(uiId);
}

// The visible part of a depth-stencil image goes through a scratch surface
// of its own size; what lies outside the scissor box is never written.
TEST_F(BoardPixelTest, DepthStencilImagesPassThroughAScratchOfTheVisiblePart) {
    E::glEnable(0x0C11);
    E::glScissor(0, 0, 12, kH);
    E::glWindowPos2i(9, 20);
    // 5 x 2 packed words: depth (i, r) and stencil 40 + i + 10 r.
    GLuint auiImage[10];
    for (MINT32 r = 0; r < 2; ++r)
        for (MINT32 i = 0; i < 5; ++i) auiImage[5 * r + i] = MUINT32(0x123400 + 16 * i + r) << 8 | MUINT32(40 + i + 10 * r);
    E::glDrawPixels(5, 2, 0x84F9, 0x84FA, auiImage);
    EXPECT_EQ(Error(), 0u);
    // Columns 9 to 11 are visible: a 3 x 2 scratch whose rows run bottom-up.
    GLPixelEngine& g = Context().m_oPixelEngine;
    ASSERT_GT(g.SmallCacheSize(), 0u);
    GLSurface* poScratch = g.SmallCacheEntry(g.SmallCacheSize() - 1);
    EXPECT_EQ((std::vector<MUINT32>{poScratch->Width(), poScratch->Height(), poScratch->Format()}),
              (std::vector<MUINT32>{3, 2, 75}));
    SurfaceLockRecord oLock;
    ASSERT_TRUE(poScratch->Lock(&oLock));
    for (MINT32 r = 0; r < 2; ++r)
        for (MINT32 i = 0; i < 3; ++i) {
            MUINT32 v;
            std::memcpy(&v, static_cast<MUINT8*>(oLock.mapped) + MUINT64(1 - r) * oLock.rowPitch + 4 * i, 4);
            EXPECT_EQ(v, auiImage[5 * r + i]) << i << "," << r;
        }
    poScratch->Unlock();
    // The copy puts the visible words into the depth buffer as they stand:
    // window row 20 + r, columns 9 to 11, depth and stencil both.
    for (MINT32 r = 0; r < 2; ++r)
        for (MINT32 i = 0; i < 3; ++i)
            EXPECT_EQ(DepthWordAt(9 + i, 20 + r), auiImage[5 * r + i]) << "copied at " << 9 + i << "," << 20 + r;
    for (MINT32 r = 0; r < 2; ++r)
        for (MINT32 x = 12; x < 14; ++x)
            EXPECT_EQ(DepthWordAt(x, 20 + r), DepthPattern(x, 20 + r) << 8 | StencilPattern(x, 20 + r)) << x;
    // Entirely outside the scissor box: the buffer is unchanged.
    E::glWindowPos2i(30, 20);
    E::glDrawPixels(5, 2, 0x84F9, 0x84FA, auiImage);
    EXPECT_EQ(DepthWordAt(30, 20), DepthPattern(30, 20) << 8 | StencilPattern(30, 20));
}

// A copy onto an overlapping box of the same buffer is read into memory
// first and drawn from there: the pixels drawn are the source as it was,
// through a scratch tile drawn as one quad at the raster position.
TEST_F(BoardPixelTest, AnOverlappingCopyDrawsTheSourceAsItWas) {
    E::glReadBuffer(0x0405);
    CurrentAttribRecord& c = *Context().m_oAttribSink.CurrentAttributes();
    c.rasterPosition[0] = 3;
    c.rasterPosition[1] = 2;
    c.rasterValid = 1;
    Context().m_oPixelEngine.CopyPixels(1, 1, 3, 2, 0x1800);
    EXPECT_EQ(Error(), 0u);
    const DrawnImage d = LastHardwareImage();
    ASSERT_TRUE(d.valid);
    EXPECT_EQ(d.box[0], 3);
    EXPECT_EQ(d.box[1], 2);
    EXPECT_EQ(d.box[2], 6);
    EXPECT_EQ(d.box[3], 4);
    for (MINT32 r = 0; r < 2; ++r)
        for (MINT32 i = 0; i < 3; ++i) EXPECT_EQ(d.At(3 + i, 2 + r), Pattern(1 + i, 1 + r)) << i << "," << r;
}

// A display list's bitmap surface: sides rounded up to powers of two, the
// bitmap's first row in the last used row, every unused texel cleared.
TEST_F(BoardPixelTest, ABitmapSurfaceHasPowerOfTwoSidesAndClearedSpareTexels) {
    // 5 x 3 bits, rows of one byte (alignment 1): 10110, 01001, 11111.
    E::glPixelStorei(0x0CF5, 1);
    const GLubyte aucBits[3] = {0xB0, 0x48, 0xF8};
    GLSurfaceRef oSurface;
    ASSERT_TRUE(Context().m_oPixelEngine.BuildBitmapSurface(5, 3, aucBits, &oSurface));
    GLSurface* p = oSurface.Get();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ((std::vector<MUINT32>{p->Width(), p->Height(), p->Format()}), (std::vector<MUINT32>{8, 4, 50}));
    SurfaceLockRecord oLock;
    ASSERT_TRUE(p->Lock(&oLock));
    const char* const kRows[4] = {"XXXXX...", ".X..X...", "X.XX....", "........"};
    for (MUINT32 r = 0; r < 4; ++r)
        for (MUINT32 c = 0; c < 8; ++c)
            EXPECT_EQ(static_cast<const MUINT8*>(oLock.mapped)[r * oLock.rowPitch + c], kRows[r][c] == 'X' ? 0xFF : 0)
                << r << "," << c;
    p->Unlock();
    // Texel value 0 is the surface's colour key: its 8-bit format keeps it.
    MUINT32 uiKey = ~0u, uiMarker = 0;
    ASSERT_TRUE(hwtest::CoreSurfaceClearValue(p->Id(), &uiKey, &uiMarker));
    EXPECT_EQ(uiKey, 0u);
    EXPECT_EQ(uiMarker, 0xFFFFFFFFu) << "the key is held";
}

// With a framebuffer object bound, row 0 of the client image is the
// object's row y: its rows run downwards in the surface, not upwards.
TEST_F(BoardPixelTest, AFramebufferObjectIsReadRowByRowFromItsFirstRow) {
    GLuint uiFramebuffer = 0, uiRenderbuffer = 0;
    E::glGenFramebuffersEXT(1, &uiFramebuffer);
    E::glGenRenderbuffersEXT(1, &uiRenderbuffer);
    E::glBindFramebufferEXT(0x8D40, uiFramebuffer);
    E::glBindRenderbufferEXT(0x8D41, uiRenderbuffer);
    E::glRenderbufferStorageEXT(0x8D41, 0x8058, 16, 8);  // GL_RGBA8
    E::glFramebufferRenderbufferEXT(0x8D40, 0x8CE0, 0x8D41, uiRenderbuffer);
    ASSERT_EQ(E::glCheckFramebufferStatusEXT(0x8D40), 0x8CD5u);
    GLSurface* poImage = Context().GetReadSurface();
    ASSERT_NE(poImage, nullptr);
    ASSERT_TRUE(poImage->Format() == 21 || poImage->Format() == 31) << poImage->Format();
    const MUINT32 uiSaved = m_uiColorFormat;
    m_uiColorFormat = poImage->Format();
    SurfaceLockRecord oLock;
    oLock.write = 1;
    ASSERT_TRUE(poImage->Lock(&oLock));
    for (MUINT32 r = 0; r < 8; ++r)
        for (MUINT32 c = 0; c < 16; ++c) {
            const MUINT32 v = Pack(Rgba{MUINT8(c), MUINT8(r), 7, 255});
            std::memcpy(static_cast<MUINT8*>(oLock.mapped) + r * oLock.rowPitch + 4 * c, &v, 4);
        }
    poImage->Unlock();
    for (GLenum eType : {kUbyte, kFloat}) {
        GLfloat af[2 * 3 * 4];
        GLubyte auc[2 * 3 * 4];
        E::glReadPixels(5, 2, 3, 2, kRgba, eType, eType == kFloat ? static_cast<void*>(af) : auc);
        ASSERT_EQ(Error(), 0u);
        for (MUINT32 r = 0; r < 2; ++r)
            for (MUINT32 i = 0; i < 3; ++i) {
                const size_t k = (r * 3 + i) * 4;
                const MUINT32 red = eType == kFloat ? MUINT32(af[k] * 255.0f + 0.5f) : auc[k];
                const MUINT32 green = eType == kFloat ? MUINT32(af[k + 1] * 255.0f + 0.5f) : auc[k + 1];
                EXPECT_EQ(red, 5 + i) << r << "," << i;
                EXPECT_EQ(green, 2 + r) << "client row " << r << " is the object's row " << 2 + r;
            }
    }
    m_uiColorFormat = uiSaved;
    E::glBindFramebufferEXT(0x8D40, 0);
    E::glDeleteFramebuffersEXT(1, &uiFramebuffer);
    E::glDeleteRenderbuffersEXT(1, &uiRenderbuffer);
}

// ---- Colour images by the hardware --------------------------------------------------------------

// A small client image of 4 x 3 pixels, row 0 first (bottom in the window).
std::vector<MUINT8> ClientImage(GLenum format, GLenum type, MINT32 w, MINT32 h) {
    const MINT32 n = format == 0x1907 || format == 0x80E0 ? 3 : format == 0x1909 ? 1 : 4;
    std::vector<MUINT8> v;
    for (MINT32 r = 0; r < h; ++r)
        for (MINT32 i = 0; i < w; ++i)
            for (MINT32 k = 0; k < n; ++k) {
                const MUINT8 b = MUINT8(37 * i + 71 * r + 53 * k + 10);
                if (type == kFloat) {
                    const GLfloat f = b / 255.0f;
                    const MUINT8* p = reinterpret_cast<const MUINT8*>(&f);
                    v.insert(v.end(), p, p + 4);
                } else {
                    v.push_back(b);
                }
            }
    return v;
}

// glDrawPixels of colour with colour scales and zoom: the scratch tile read
// from board memory, times the decoded quad's colour and over the quad's
// pixels, equals what Mesa draws (every window pixel, those outside the
// quad untouched), and at zoom 1 equals the colours of the points route.
TEST_F(BoardPixelTest, HardwareDrawPixelsEqualsThePointsRouteAndMesa) {
    struct Case {
        GLenum format, type;
        GLfloat zx, zy;
        GLint x, y;
    };
    const Case kCases[] = {
        {kRgba, kUbyte, 1, 1, 5, 6},   {kBgra, kUbyte, 1, 1, 9, 2},  {0x1907, kFloat, 1, 1, 0, 0},
        {0x1909, kUbyte, 1, 1, 60, 3}, {kRgba, kUbyte, 2, 3, 7, 4}, {0x1907, kUbyte, 3, 2, 1, 30},
    };
    const GLfloat kScales[4] = {0.5f, 1.0f, 0.25f, 0.75f};
    const MINT32 w = 4, h = 3;
    auto draw = [&](glpeer::Resolver pfn, const Case& c, const std::vector<MUINT8>& image) {
        R7V_PROC(pfn, glPixelStorei)(0x0CF5, 1);
        for (int k = 0; k < 4; ++k) R7V_PROC(pfn, glPixelTransferf)(GLenum(0x0D14 + (k == 0 ? 0 : 2 * k + 2)), kScales[k]);
        R7V_PROC(pfn, glPixelZoom)(c.zx, c.zy);
        R7V_PROC(pfn, glWindowPos2i)(c.x, c.y);
        R7V_PROC(pfn, glDrawPixels)(w, h, c.format, c.type, image.data());
    };
    std::vector<std::vector<MUINT8>> mesa;
    OnNewThread([&] {
        mesapeer::MesaContext oMesa(OSMESA_RGBA, 24, 8);
        ASSERT_NE(oMesa.Get(), nullptr);
        for (const Case& c : kCases) {
            std::vector<MUINT8> buffer(size_t(kW) * kH * 4);
            ASSERT_TRUE(oMesa.MakeCurrent(buffer.data(), 0x1401, kW, kH));
            R7V_PROC(glpeer::PeerProc, glClearColor)(0, 0, 0, 0);
            R7V_PROC(glpeer::PeerProc, glClear)(0x4000);
            draw(glpeer::PeerProc, c, ClientImage(c.format, c.type, w, h));
            R7V_PROC(glpeer::PeerProc, glFinish)();
            mesa.push_back(buffer);
        }
    });
    ASSERT_EQ(mesa.size(), std::size(kCases));
    for (size_t n = 0; n < std::size(kCases); ++n) {
        const Case& c = kCases[n];
        SCOPED_TRACE(testing::Message() << "case " << n);
        const std::vector<MUINT8> image = ClientImage(c.format, c.type, w, h);
        draw(glpeer::OurProc, c, image);
        EXPECT_EQ(Error(), 0u);
        const DrawnImage d = LastHardwareImage();
        ASSERT_TRUE(d.valid);
        EXPECT_EQ(d.box[0], c.x);
        EXPECT_EQ(d.box[1], c.y);
        EXPECT_EQ(d.box[2], c.x + MINT32(c.zx * w));
        EXPECT_EQ(d.box[3], c.y + MINT32(c.zy * h));
        for (MINT32 y = 0; y < kH; ++y)
            for (MINT32 x = 0; x < kW; ++x) {
                const MUINT8* m = &mesa[n][(size_t(y) * kW + x) * 4];
                const Rgba ours = d.Covers(x, y) ? d.At(x, y) : Rgba{0, 0, 0, 0};
                for (int k = 0; k < 4; ++k)
                    EXPECT_LE(std::abs(int((&ours.r)[k]) - int(m[k])), 1) << x << "," << y << " channel " << k;
            }
        if (c.zx != 1 || c.zy != 1) continue;
        // The points route of the same image: a texture on unit 0 keeps it off the hardware.
        E::glEnable(0x0DE1);
        E::glWindowPos2i(c.x, c.y);
        pixeltest::RecorderScope oScope(m_poContext->m_poCurrentRecord, &Context().m_oAttribSink);
        Context().m_oPixelEngine.DrawPixels(w, h, c.format, c.type, image.data(), nullptr);
        E::glDisable(0x0DE1);
        const std::vector<pixeltest::DrawnVertex> v = oScope.recorder.Vertices();
        ASSERT_EQ(v.size(), size_t(w * h));
        for (const pixeltest::DrawnVertex& p : v) {
            const std::array<float, 4> t = d.Texel(MINT32(p.x), MINT32(p.y));
            for (int k = 0; k < 4; ++k) EXPECT_NEAR(p.color[k], t[k], 0.5f / 255) << p.x << "," << p.y;
        }
    }
}

// A 100 x 100 image zoomed by 2 at raster x = -5: two source columns are
// skipped whole, the quad starts at x = -1 and the tile holds the rest.
TEST_F(BoardPixelTest, AnImageLeftOfTheWindowSkipsWholeZoomedColumns) {
    const MINT32 w = 100, h = 100;
    std::vector<MUINT8> image(size_t(w) * h * 4);
    for (MINT32 r = 0; r < h; ++r)
        for (MINT32 i = 0; i < w; ++i) {
            const Rgba c{MUINT8(i), MUINT8(r), 7, 255};
            std::memcpy(&image[(size_t(r) * w + i) * 4], &c, 4);
        }
    CurrentAttribRecord& a = *Context().m_oAttribSink.CurrentAttributes();
    a.rasterPosition[0] = -5;
    a.rasterPosition[1] = 0;
    a.rasterValid = 1;
    E::glPixelZoom(2, 2);
    E::glDrawPixels(w, h, kRgba, kUbyte, image.data());
    E::glPixelZoom(1, 1);
    hwtest::CoreQuadView q;
    ASSERT_TRUE(hwtest::CoreClientQuad(hwtest::CoreAux(Context().m_poDevice->CoreRecord()), &q));
    EXPECT_EQ(q.vertices[0][0], -1.0f) << "left";
    EXPECT_EQ(q.vertices[2][0], -1.0f + 2 * 98) << "98 columns drawn";
    EXPECT_EQ(q.vertices[0][1], 200.0f);
    // The 98 x 100 tile is no small surface: its first texel is source column 2 of the last row.
    EXPECT_FLOAT_EQ(q.vertices[2][8], 1.0f);
}

// An image wider than a tile is drawn in tiles of at most 16320 columns:
// 20000 columns are a tile of 16320 and, after it, one of 3680, each its
// own quad sampling its whole surface.
TEST_F(BoardPixelTest, AWideImageIsDrawnInTilesOf16320Columns) {
    const MINT32 w = 20000;
    std::vector<GLubyte> image(size_t(w) * 4, 90);
    E::glPixelStorei(0x0CF5, 1);
    E::glWindowPos2i(2, 5);
    E::glDrawPixels(w, 1, kRgba, kUbyte, image.data());
    EXPECT_EQ(Error(), 0u);
    hwtest::CoreQuadView q;
    ASSERT_TRUE(hwtest::CoreClientQuad(hwtest::CoreAux(Context().m_poDevice->CoreRecord()), &q));
    EXPECT_EQ(q.vertices[0][0], 2.0f + 16320) << "the second tile starts past the first";
    EXPECT_EQ(q.vertices[2][0], 2.0f + w);
    EXPECT_EQ(q.vertices[0][1], 6.0f);
    EXPECT_EQ(q.vertices[2][1], 5.0f);
    EXPECT_FLOAT_EQ(q.vertices[2][8], 1.0f) << "a surface of the tile's own width";
}

// A zoom factor that is not a positive finite number has no textured quad
// (its clip divides by the zoom): the image is drawn pixel by pixel as
// quads, mirrored by a negative zoom. Raster positions and zooms far past
// the 32-bit range saturate on their way to whole pixels.
TEST_F(BoardPixelTest, ZoomsAndPositionsOutsideTheRangeStayBounded) {
    const GLubyte aucImage[8] = {10, 20, 30, 40, 50, 60, 70, 80};
    struct Row {
        GLfloat zoom;
        GLfloat left, right;  // the first quad's x corners; NaN: not checked
    };
    const Row kRows[] = {{-1.0f, 10, 9}, {0.0f, 10, 10}, {NAN, NAN, NAN}, {INFINITY, NAN, NAN}};
    for (const Row& r : kRows) {
        SCOPED_TRACE(testing::Message() << "zoom " << r.zoom);
        pixeltest::RecorderScope oScope(m_poContext->m_poCurrentRecord, &Context().m_oAttribSink);
        E::glPixelZoom(r.zoom, 1.0f);
        E::glWindowPos2i(10, 10);
        // The engine's core: the command would put the context's vertex path in place of the recorder.
        Context().m_oPixelEngine.DrawPixels(2, 1, kRgba, kUbyte, aucImage, nullptr);
        E::glPixelZoom(1.0f, 1.0f);
        EXPECT_EQ(Error(), 0u);
        EXPECT_EQ(Context().m_oPixelEngine.SmallCacheSize(), 0u) << "no tile";
        ASSERT_EQ(oScope.recorder.primitives.size(), 1u);
        EXPECT_EQ(oScope.recorder.primitives[0].mode, 7u) << "GL_QUADS";
        const std::vector<pixeltest::DrawnVertex> v = oScope.recorder.Vertices();
        ASSERT_EQ(v.size(), 8u);
        if (r.left == r.left) {
            EXPECT_EQ(v[0].x, r.left);
            EXPECT_EQ(v[1].x, r.right);
        }
        EXPECT_FLOAT_EQ(v[4].color[0], 50 / 255.0f);
    }
    // A raster position far right of the window and a zoom of 1e30: the
    // textured route's whole pixels saturate, nothing wraps into the window.
    CurrentAttribRecord& a = *Context().m_oAttribSink.CurrentAttributes();
    a.rasterPosition[0] = 3.0e9f;
    a.rasterPosition[1] = 1.0f;
    a.rasterValid = 1;
    E::glPixelZoom(2.0f, 2.0f);
    E::glDrawPixels(2, 1, kRgba, kUbyte, aucImage);
    EXPECT_EQ(Error(), 0u);
    hwtest::CoreQuadView q;
    if (hwtest::CoreClientQuad(hwtest::CoreAux(Context().m_poDevice->CoreRecord()), &q)) {
        EXPECT_GE(q.vertices[0][0], float(kW)) << "a quad, if any, lies right of the window";
    }
    a.rasterPosition[0] = 1.0f;
    E::glPixelZoom(1.0e30f, 1.0f);
    E::glDrawPixels(2, 1, kRgba, kUbyte, aucImage);
    E::glPixelZoom(1.0f, 1.0f);
    EXPECT_EQ(Error(), 0u);
    ASSERT_TRUE(hwtest::CoreClientQuad(hwtest::CoreAux(Context().m_poDevice->CoreRecord()), &q));
    EXPECT_EQ(q.vertices[0][0], 1.0f);
    EXPECT_GE(q.vertices[2][0], float(kW)) << "the quad reaches past the window";
    EXPECT_TRUE(std::isfinite(q.vertices[2][0]));
}

// A copy of sizes whose buffer would pass 64 bits (1073774529 x 1073709120
// RGBA floats would wrap to 63 MB, into which the read would write rows
// 17 GB apart) reads only what the window holds: no error, and the depth
// of the whole window copied onto itself is as it was.
TEST_F(BoardPixelTest, ACopyOfSizesPastMemoryCopiesOnlyTheWindow) {
    E::glReadBuffer(0x0405);
    E::glPixelZoom(2.0f, 2.0f);  // the surface copy does not zoom: through memory
    E::glWindowPos2i(0, 0);
    E::glCopyPixels(0, 0, 1073774529, 1073709120, 0x1800);
    E::glPixelZoom(1.0f, 1.0f);
    E::glCopyPixels(0, 0, 0x7FFFFFFF, 0x7FFFFFFF, 0x1801);
    EXPECT_EQ(Error(), 0u);
    const std::vector<MUINT32> depth = SurfaceWords(Context().GetDepthSurface());
    ASSERT_EQ(depth.size(), size_t(kW) * kH);
    for (MINT32 y = 0; y < kH; ++y)
        for (MINT32 x = 0; x < kW; ++x) ASSERT_EQ(depth[size_t(y) * kW + x], DepthStencilPattern(x, y)) << x << "," << y;
}

// A stencil copy of a rectangle partly outside the window copies the part
// the window holds, each pixel where GL places it (the raster position plus
// its offset in the rectangle, zoomed; a window pixel takes the source
// pixel its centre falls in). Pixels read from outside the window have no
// value: what they would cover stays as it was, as does the rest.
TEST_F(BoardPixelTest, ACopyFromPartlyOutsideTheWindowCopiesThePartItHolds) {
    struct Case {
        GLint x, y;
        GLsizei w, h;
        GLint rx, ry;
        GLfloat zx, zy;
    };
    const Case kCases[] = {
        {-3, -2, 8, 6, 20, 20, 1, 1},
        {60, 45, 9, 7, 10, 5, 2, 2},             // past the far corner, zoomed
        {-40, -30, 4097, 4097, 0, 0, 1, 1},      // the whole window, moved
        {-4000, -3000, 4097, 4097, 5, 7, 1, 1},  // the window's part lands past it: nothing
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << "from " << c.x << "," << c.y << " to " << c.rx << "," << c.ry);
        FillDepth();
        E::glPixelZoom(c.zx, c.zy);
        E::glWindowPos2i(c.rx, c.ry);
        E::glCopyPixels(c.x, c.y, c.w, c.h, 0x1802);
        E::glPixelZoom(1, 1);
        ASSERT_EQ(Error(), 0u);
        const std::vector<MUINT32> depth = SurfaceWords(Context().GetDepthSurface());
        ASSERT_EQ(depth.size(), size_t(kW) * kH);
        MUINT32 uiDiffering = 0;
        for (MINT32 y = 0; y < kH; ++y)
            for (MINT32 x = 0; x < kW; ++x) {
                const double i = std::floor((x + 0.5 - c.rx) / c.zx), j = std::floor((y + 0.5 - c.ry) / c.zy);
                const double sx = c.x + i, sy = c.y + j;
                const bool bCopied = i >= 0 && i < c.w && j >= 0 && j < c.h && sx >= 0 && sx < kW && sy >= 0 && sy < kH;
                const MUINT8 e = bCopied ? StencilPattern(MINT32(sx), MINT32(sy)) : StencilPattern(x, y);
                const MUINT32 uiWord = depth[size_t(y) * kW + x];
                if ((uiWord & 0xFF) != e && ++uiDiffering < 8)
                    ADD_FAILURE() << "stencil at " << x << "," << y << ": " << (uiWord & 0xFF) << " for " << int(e);
                EXPECT_EQ(uiWord >> 8, DepthPattern(x, y)) << "the depth stays at " << x << "," << y;
            }
        EXPECT_EQ(uiDiffering, 0u);
    }
}

// The auxiliary hardware context receives the per-fragment state of the
// context and the fixed pixel states; the main one keeps its own.
TEST_F(BoardPixelTest, TheAuxiliaryContextMirrorsTheFragmentState) {
    RsContext* poAux = hwtest::CoreAux(Context().m_poDevice->CoreRecord());
    RsContext* poMain = hwtest::CoreMain(Context().m_poDevice->CoreRecord());
    E::glEnable(0x0BC0);          // alpha test
    E::glAlphaFunc(0x0204, 0.5f);  // GL_GREATER
    E::glEnable(0x0BE2);          // blending
    E::glBlendEquation(0x800B);   // reverse subtract
    E::glDisable(0x0BF2);         // colour logic op off
    E::glLogicOp(0x1502);
    E::glColorMask(1, 0, 1, 1);
    E::glDepthFunc(0x0203);
    E::glEnable(0x0B71);
    const GLubyte aucPixel[4] = {1, 2, 3, 4};
    E::glWindowPos2i(1, 1);
    E::glDrawPixels(1, 1, kRgba, kUbyte, aucPixel);
    struct Row {
        MUINT32 state, value;
    } kRows[] = {
        {15, 1}, {25, 5}, {24, 128}, {27, 1}, {171, 3}, {12, 13}, {168, 1 | 4 | 8}, {7, 1}, {23, 4},
        {137, 0}, {41, 0}, {22, 1},
    };
    for (const Row& r : kRows) EXPECT_EQ(hwtest::CoreRenderState(poAux, r.state), r.value) << "state " << r.state;
    // A draw buffer of GL_NONE has no colour writes at all.
    E::glDrawBuffer(0);
    E::glDrawPixels(1, 1, kRgba, kUbyte, aucPixel);
    E::glDrawBuffer(0x0405);
    EXPECT_EQ(hwtest::CoreRenderState(poAux, 168), 0u);
    // The projection maps the drawable onto the clip cube at the raster's w.
    float m[16];
    ASSERT_TRUE(hwtest::CoreTransform(poAux, 3, m));
    GLMatrix4 o;
    BuildPixelOrtho(0, kW, 0, kH, 1.0, false, &o);
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(m[i], o.e[(i % 4) * 4 + i / 4]) << i;
    // The main context keeps the application's projection.
    ASSERT_TRUE(hwtest::CoreTransform(poMain, 3, m));
    EXPECT_EQ(m[0], 1.0f);
    EXPECT_EQ(m[3], 0.0f);
}

// A second image with nothing changed, and one after a raster move alone,
// send no state: neither the main context's (its path stays live and
// clean) nor the auxiliary context's mirror; only the tile is bound and
// unbound. A state change between them is mirrored again.
TEST_F(BoardPixelTest, AnImageWithUnchangedStateSendsNoState) {
    using Fam = HwStateTarget::Family;
    HwStateTarget& t = Context().m_poDevice->HwState();
    const GLubyte aucPixel[4] = {1, 2, 3, 4};
    auto counts = [&] {
        std::array<MUINT32, HwStateTarget::kFamilies> a{};
        for (MUINT32 f = 0; f < HwStateTarget::kFamilies; ++f) a[f] = t.Calls(Fam(f));
        return a;
    };
    auto expectOnlyTheTile = [&](const std::array<MUINT32, HwStateTarget::kFamilies>& before) {
        const std::array<MUINT32, HwStateTarget::kFamilies> after = counts();
        for (MUINT32 f = 0; f < HwStateTarget::kFamilies; ++f)
            EXPECT_EQ(after[f] - before[f], f == Fam::kStageTexture ? 2u : 0u) << "family " << f;
    };
    E::glWindowPos2i(1, 1);
    E::glDrawPixels(1, 1, kRgba, kUbyte, aucPixel);
    std::array<MUINT32, HwStateTarget::kFamilies> before = counts();
    E::glDrawPixels(1, 1, kRgba, kUbyte, aucPixel);
    expectOnlyTheTile(before);
    E::glWindowPos2i(5, 7);
    before = counts();
    E::glDrawPixels(1, 1, kRgba, kUbyte, aucPixel);
    expectOnlyTheTile(before);
    EXPECT_EQ(Error(), 0u);
    EXPECT_EQ(t.MisLockedCalls(), 0u);
    RsContext* poAux = hwtest::CoreAux(Context().m_poDevice->CoreRecord());
    hwtest::CoreQuadView q;
    ASSERT_TRUE(hwtest::CoreClientQuad(poAux, &q));
    EXPECT_EQ(q.vertices[0][0], 5.0f);
    EXPECT_EQ(q.vertices[2][1], 7.0f);
    // The alpha test turned on reaches the mirror with the next image.
    E::glEnable(0x0BC0);
    E::glDrawPixels(1, 1, kRgba, kUbyte, aucPixel);
    EXPECT_EQ(hwtest::CoreRenderState(poAux, 15), 1u);
    E::glDisable(0x0BC0);
    E::glDrawPixels(1, 1, kRgba, kUbyte, aucPixel);
    EXPECT_EQ(hwtest::CoreRenderState(poAux, 15), 0u);
}

// A bitmap without rows, however wide, or without columns reads nothing of
// the caller's image (here one byte) and only moves the raster position.
TEST_F(BoardPixelTest, ABitmapWithoutRowsOrColumnsReadsNothing) {
    const std::unique_ptr<GLubyte[]> pucBits(new GLubyte[1]{0xFF});
    E::glColor4f(0.25f, 0.5f, 0.75f, 1.0f);
    E::glWindowPos2i(10, 20);
    E::glBitmap(0x7FFFFFFF, 0, 0.0f, 0.0f, 3.0f, 0.0f, pucBits.get());
    E::glBitmap(0, 1 << 20, 0.0f, 0.0f, 3.0f, 0.0f, pucBits.get());
    EXPECT_EQ(Error(), 0u);
    EXPECT_EQ(Context().m_oAttribSink.CurrentAttributes()->rasterPosition[0], 16.0f) << "the raster moved";
}

// A bitmap a display list keeps as a surface is drawn as one quad of the
// raster colour with colour keying on; the next image turns keying off.
TEST_F(BoardPixelTest, ACachedBitmapIsOneColourKeyedQuad) {
    E::glPixelStorei(0x0CF5, 1);
    const GLubyte aucBits[3] = {0xB0, 0x48, 0xF8};
    GLSurfaceRef oSurface;
    ASSERT_TRUE(Context().m_oPixelEngine.BuildBitmapSurface(5, 3, aucBits, &oSurface));
    E::glColor4f(0.25f, 0.5f, 0.75f, 1.0f);
    E::glWindowPos2i(10, 20);
    Context().m_oPixelEngine.Bitmap(5, 3, 1.0f, 2.0f, 6.0f, 0.0f, aucBits, &oSurface);
    EXPECT_EQ(Error(), 0u);
    RsContext* poAux = hwtest::CoreAux(Context().m_poDevice->CoreRecord());
    hwtest::CoreQuadView q;
    ASSERT_TRUE(hwtest::CoreClientQuad(poAux, &q));
    // Origin (10 - 1, 20 - 2); 5 x 3 texels of an 8 x 4 surface.
    const float kCorners[4][2] = {{9, 21}, {14, 21}, {14, 18}, {9, 18}};
    const float kTex[4][2] = {{0, 0}, {5.0f / 8, 0}, {5.0f / 8, 3.0f / 4}, {0, 3.0f / 4}};
    for (int v = 0; v < 4; ++v) {
        EXPECT_EQ(q.vertices[v][0], kCorners[v][0]) << v;
        EXPECT_EQ(q.vertices[v][1], kCorners[v][1]) << v;
        EXPECT_FLOAT_EQ(q.vertices[v][8], kTex[v][0]) << v;
        EXPECT_FLOAT_EQ(q.vertices[v][9], kTex[v][1]) << v;
        EXPECT_EQ(q.vertices[v][4], 0.25f);
        EXPECT_EQ(q.vertices[v][6], 0.75f);
    }
    EXPECT_EQ(hwtest::CoreRenderState(poAux, 41), 1u) << "clear texels are keyed out";
    EXPECT_EQ(Context().m_oAttribSink.CurrentAttributes()->rasterPosition[0], 16.0f) << "the raster moved";
    const GLubyte aucPixel[4] = {1, 2, 3, 4};
    E::glDrawPixels(1, 1, kRgba, kUbyte, aucPixel);
    EXPECT_EQ(hwtest::CoreRenderState(poAux, 41), 0u);
}

// A colour copy with blending on is drawn from the read surface itself as
// one textured quad on the auxiliary context, never dithered, the scales as
// its colour; the source box's top row at the quad's larger window y.
TEST_F(BoardPixelTest, ABlendedCopyDrawsTheReadSurfaceAsATexture) {
    E::glReadBuffer(0x0405);
    E::glEnable(0x0BE2);
    E::glEnable(0x0BD0);  // dither
    E::glPixelTransferf(0x0D14, 0.5f);
    E::glWindowPos2i(20, 10);
    E::glCopyPixels(1, 1, 3, 2, 0x1800);
    EXPECT_EQ(Error(), 0u);
    RsContext* poAux = hwtest::CoreAux(Context().m_poDevice->CoreRecord());
    hwtest::CoreQuadView q;
    ASSERT_TRUE(hwtest::CoreClientQuad(poAux, &q));
    const float kCorners[4][2] = {{20, 12}, {23, 12}, {23, 10}, {20, 10}};
    // Window rows 1-2 are surface rows 45-46 of the 48.
    const float s0 = 1.0f / kW, s1 = 4.0f / kW, t0 = 45.0f / kH, t1 = 47.0f / kH;
    const float kTex[4][2] = {{s0, t0}, {s1, t0}, {s1, t1}, {s0, t1}};
    for (int v = 0; v < 4; ++v) {
        EXPECT_EQ(q.vertices[v][0], kCorners[v][0]) << v;
        EXPECT_EQ(q.vertices[v][1], kCorners[v][1]) << v;
        EXPECT_FLOAT_EQ(q.vertices[v][8], kTex[v][0]) << v;
        EXPECT_FLOAT_EQ(q.vertices[v][9], kTex[v][1]) << v;
        EXPECT_EQ(q.vertices[v][4], 0.5f) << "the red scale";
        EXPECT_EQ(q.vertices[v][5], 1.0f);
    }
    EXPECT_EQ(Context().m_poDevice->HwState().StageTexture(0), Context().GetReadSurface()->Id());
    EXPECT_EQ(hwtest::CoreRenderState(poAux, 27), 1u) << "blending";
    EXPECT_EQ(hwtest::CoreRenderState(poAux, 26), 0u) << "no dithering";
    EXPECT_EQ(Exec().DrawBuffer().ditherEnabled, 1u) << "the application's dither stays";
    // The destination is untouched in memory: the quad draws it.
    EXPECT_EQ(ColorAt(Context().GetDrawSurface(), 20, 10), Pattern(20, 10));
}

// ---- Beside Mesa ------------------------------------------------------------------------------

struct PackCase {
    MINT32 alignment, rowLength, skipPixels, skipRows, swapBytes;
};

// One glReadPixels with the pack settings through a side's entry points.
void ReadWith(glpeer::Resolver pfn, const PackCase& p, GLint x, GLint y, GLsizei w, GLsizei h, GLenum format,
              GLenum type, void* pv) {
    const auto fnStore = R7V_PROC(pfn, glPixelStorei);
    fnStore(0x0D05, p.alignment);
    fnStore(0x0D02, p.rowLength);
    fnStore(0x0D04, p.skipPixels);
    fnStore(0x0D03, p.skipRows);
    fnStore(0x0D00, p.swapBytes);
    R7V_PROC(pfn, glReadPixels)(x, y, w, h, format, type, pv);
    fnStore(0x0D00, 0);
}

// Whether two client images of 32-bit elements agree: every element equal,
// except that values made from 8-bit channels may differ where the 32-bit
// and 10-bit types hold more bits than the channels carried (the two sides
// widen through different paths, luminance as a sum of three): 1 unit in the
// last place of a float, 2^-20 of the range of an integer, 1 step of a
// 10-bit field. A luminance sum above 1 is clamped to the largest integer
// here; Mesa's conversion of it is undefined (it gives 0), so such elements
// of ours (a, the first image) are taken as they are.
bool SameWidened(const std::vector<MUINT8>& a, const std::vector<MUINT8>& b, GLenum type, bool swap, bool luminance) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i + 4 <= a.size(); i += 4) {
        MUINT32 u, v;
        std::memcpy(&u, &a[i], 4);
        std::memcpy(&v, &b[i], 4);
        if (u == v) continue;
        if (swap) {
            u = __builtin_bswap32(u);
            v = __builtin_bswap32(v);
        }
        if (type == kFloat) {
            GLfloat f, g;
            std::memcpy(&f, &u, 4);
            std::memcpy(&g, &v, 4);
            if (Ulps(f, g) > 1) return false;
        } else if (type == 0x1404) {
            if (luminance && u == 0x7FFFFFFFu) continue;
            if (std::llabs(MINT64(MINT32(u)) - MINT64(MINT32(v))) > 2048) return false;
        } else if (type == 0x1405) {
            if (luminance && u == 0xFFFFFFFFu) continue;
            if (std::llabs(MINT64(u) - MINT64(v)) > 4096) return false;
        } else {
            // 10_10_10_2: fields at 22, 12, 2 and 0; 2_10_10_10_REV: 0, 10, 20 and 30.
            const MUINT32 kFields[4][2] = {{22, 10}, {12, 10}, {2, 10}, {0, 2}};
            const MUINT32 kRevFields[4][2] = {{0, 10}, {10, 10}, {20, 10}, {30, 2}};
            for (const auto& f : type == 0x8036 ? kFields : kRevFields) {
                const MINT64 x = (u >> f[0]) & ((1u << f[1]) - 1), y = (v >> f[0]) & ((1u << f[1]) - 1);
                if (std::llabs(x - y) > (f[1] == 10 ? 1 : 0)) return false;
            }
        }
    }
    return true;
}

// Every accepted colour format and type under four pack settings, read
// partly outside the drawable on both sides: the number of reads whose
// client memory differs from Mesa's. fnMesaTarget makes Mesa's read and draw
// target (its window when it does nothing) before the pattern is drawn into
// it; ours reads what the current context's read buffer holds.
size_t ColorReadsUnlikeMesas(const std::function<void()>& fnMesaTarget) {
    constexpr GLenum kFormats[] = {0x1903, 0x1904, 0x1905, 0x1906, 0x1907, 0x1908, 0x1909, 0x190A, 0x80E0, 0x80E1};
    constexpr GLenum kPlain[] = {0x1400, 0x1401, 0x1402, 0x1403, 0x1404, 0x1405, 0x1406};
    constexpr GLenum kPackedRgb[] = {0x8032, 0x8362, 0x8363, 0x8364};
    constexpr GLenum kPackedRgba[] = {0x8033, 0x8365, 0x8034, 0x8366, 0x8035, 0x8367, 0x8036, 0x8368};
    struct Job {
        GLenum format, type;
    };
    std::vector<Job> jobs;
    for (GLenum f : kFormats)
        for (GLenum t : kPlain) jobs.push_back({f, t});
    for (GLenum t : kPackedRgb) jobs.push_back({0x1907, t});
    for (GLenum t : kPackedRgba) {
        jobs.push_back({0x1908, t});
        jobs.push_back({0x80E1, t});
    }
    const PackCase kPacks[] = {{4, 0, 0, 0, 0}, {1, 13, 2, 1, 0}, {8, 11, 1, 2, 1}, {2, 0, 3, 0, 0}};
    const GLint x = -3, y = 40;
    const GLsizei w = 11, h = 12;
    constexpr size_t kBytes = 13 * 16 * 20 + 64;
    // Mesa's answers, on a thread of their own.
    std::vector<std::vector<MUINT8>> mesa;
    OnNewThread([&] {
        std::vector<MUINT8> frame(size_t(kW) * kH * 4);
        for (MINT32 yy = 0; yy < kH; ++yy)
            for (MINT32 xx = 0; xx < kW; ++xx) {
                const Rgba c = Pattern(xx, yy);
                std::memcpy(&frame[(size_t(yy) * kW + xx) * 4], &c, 4);
            }
        std::vector<MUINT8> buffer(frame.size());
        mesapeer::MesaContext oMesa(OSMESA_RGBA, 24, 8);
        ASSERT_NE(oMesa.Get(), nullptr);
        ASSERT_TRUE(oMesa.MakeCurrent(buffer.data(), 0x1401, kW, kH));
        fnMesaTarget();
        // Mesa draws into buffers of its own: the pattern goes in by glDrawPixels.
        R7V_PROC(glpeer::PeerProc, glWindowPos2i)(0, 0);
        R7V_PROC(glpeer::PeerProc, glDrawPixels)(kW, kH, kRgba, kUbyte, frame.data());
        for (const PackCase& p : kPacks)
            for (const Job& j : jobs) {
                std::vector<MUINT8> v(kBytes, 0xEE);
                ReadWith(glpeer::PeerProc, p, x, y, w, h, j.format, j.type, v.data());
                mesa.push_back(std::move(v));
            }
    });
    if (mesa.size() != std::size(kPacks) * jobs.size()) {
        ADD_FAILURE() << "Mesa read " << mesa.size() << " images";
        return ~size_t{0};
    }
    size_t k = 0, mismatches = 0;
    for (const PackCase& p : kPacks)
        for (const Job& j : jobs) {
            std::vector<MUINT8> v(kBytes, 0xEE);
            ReadWith(glpeer::OurProc, p, x, y, w, h, j.format, j.type, v.data());
            EXPECT_EQ(R7V_PROC(glpeer::OurProc, glGetError)(), 0u);
            const std::vector<MUINT8>& m = mesa[k++];
            const bool bWidened = j.type == 0x1404 || j.type == 0x1405 || j.type == kFloat || j.type == 0x8036 ||
                                  j.type == 0x8368;
            if (bWidened ? SameWidened(v, m, j.type, p.swapBytes != 0, j.format == 0x1909 || j.format == 0x190A) : v == m) continue;
            if (++mismatches < 12) {
                size_t i = 0;
                while (i < v.size() && v[i] == m[i]) ++i;
                ADD_FAILURE() << std::hex << "format " << j.format << " type " << j.type << std::dec << " alignment "
                              << p.alignment << " swap " << p.swapBytes << ": byte " << i << " differs";
            }
        }
    return mismatches;
}

// Every accepted colour format and type under pack settings, partly outside
// the drawable: the client memory equals Mesa's over a buffer of the same
// pattern. With a second adapter's monitor on the link the window is still
// read whole from the one monitor the link finds for it.
TEST_F(BoardPixelTest, ReadPixelsEqualsMesaForEveryColorFormatAndType) {
    EXPECT_EQ(ColorReadsUnlikeMesas([] {}), 0u);
    ASSERT_TRUE(m_oBoard.AddSecondAdapter(&m_oAdapter));
    EXPECT_EQ(ColorReadsUnlikeMesas([] {}), 0u) << "two adapters";
}

// The same reads from a framebuffer object's colour renderbuffer (rows from
// the object's first, not counted from the window's top) equal Mesa's from
// an object holding the same pattern.
TEST_F(BoardPixelTest, FramebufferObjectReadsEqualMesas) {
    auto object = [](glpeer::Resolver pfn) {
        GLuint uiFramebuffer = 0, uiRenderbuffer = 0;
        R7V_PROC(pfn, glGenFramebuffersEXT)(1, &uiFramebuffer);
        R7V_PROC(pfn, glGenRenderbuffersEXT)(1, &uiRenderbuffer);
        R7V_PROC(pfn, glBindFramebufferEXT)(0x8D40, uiFramebuffer);
        R7V_PROC(pfn, glBindRenderbufferEXT)(0x8D41, uiRenderbuffer);
        R7V_PROC(pfn, glRenderbufferStorageEXT)(0x8D41, 0x8058, kW, kH);  // GL_RGBA8
        R7V_PROC(pfn, glFramebufferRenderbufferEXT)(0x8D40, 0x8CE0, 0x8D41, uiRenderbuffer);
        R7V_PROC(pfn, glReadBuffer)(0x8CE0);
        R7V_PROC(pfn, glDrawBuffer)(0x8CE0);
        return R7V_PROC(pfn, glCheckFramebufferStatusEXT)(0x8D40);
    };
    // The window's buffers hold something else.
    FillColor(Context().GetReadSurface(), [](MINT32, MINT32) { return Rgba{1, 2, 3, 4}; });
    FillColor(Context().GetDrawSurface(), [](MINT32, MINT32) { return Rgba{1, 2, 3, 4}; });
    ASSERT_EQ(object(glpeer::OurProc), 0x8CD5u);
    ASSERT_EQ(Error(), 0u);
    GLSurface* poImage = Context().GetReadSurface();
    ASSERT_NE(poImage, nullptr);
    m_uiColorFormat = poImage->Format();
    ASSERT_TRUE(m_uiColorFormat == 21 || m_uiColorFormat == 31) << m_uiColorFormat;
    ASSERT_EQ((std::vector<MUINT32>{poImage->Width(), poImage->Height()}), (std::vector<MUINT32>{kW, kH}));
    // The object's row y is surface row y.
    SurfaceLockRecord oLock;
    oLock.write = 1;
    ASSERT_TRUE(poImage->Lock(&oLock));
    for (MINT32 yy = 0; yy < kH; ++yy)
        for (MINT32 xx = 0; xx < kW; ++xx) {
            const MUINT32 v = Pack(Pattern(xx, yy));
            std::memcpy(static_cast<MUINT8*>(oLock.mapped) + MUINT64(yy) * oLock.rowPitch + 4 * xx, &v, 4);
        }
    poImage->Unlock();
    EXPECT_EQ(ColorReadsUnlikeMesas([&] { EXPECT_EQ(object(glpeer::PeerProc), 0x8CD5u); }), 0u);
}

// The link's screen records for one test; inactive again afterwards.
struct ScreenScope {
    ScreenScope() { Reset(); }
    ~ScreenScope() { Reset(); }
    static void Reset() {
        WGLICDLink::Instance().m_oPrimaryScreen = GLScreenRecord{};
        WGLICDLink::Instance().m_oWindowScreen = GLScreenRecord{};
    }
    GLScreenRecord& primary = WGLICDLink::Instance().m_oPrimaryScreen;
    GLScreenRecord& window = WGLICDLink::Instance().m_oWindowScreen;
};

// A doubled screen shows a 32 x 24 drawable on the 64 x 48 surfaces: each
// window pixel is a 2 x 2 block, of which a read keeps one, placed by the
// pack settings; under compensation the rectangle is in surface pixels.
TEST_F(BoardPixelTest, ADoubledScreenReadsOnePixelOfEachBlock) {
    ScreenScope oScreen;
    oScreen.primary.active = 1;
    oScreen.primary.doubling = 1;
    Exec().SetDrawableSize(kW / 2, kH / 2);
    struct Case {
        GLenum type;
        MUINT8 compensated;
        MINT32 x, y;
    };
    // GL_UNSIGNED_BYTE takes the blit, GL_FLOAT the read-back pipeline;
    // x = -1 leaves the first client pixel of each row untouched.
    for (const Case& c : {Case{kUbyte, 0, 3, 2}, Case{kFloat, 0, 3, 2}, Case{kUbyte, 0, -1, 20},
                          Case{kFloat, 0, -1, 20}, Case{kUbyte, 1, 7, 5}, Case{kFloat, 1, 57, 40}}) {
        Exec().State().m_ucPixelScaleOverride = c.compensated;
        constexpr MINT32 w = 5, h = 3, kRow = 8;
        const MUINT32 uiSize = c.type == kFloat ? 16 : 4;
        E::glPixelStorei(0x0D02, kRow);  // GL_PACK_ROW_LENGTH
        std::vector<MUINT8> v(size_t(kRow) * h * uiSize, 0xEE);
        E::glReadPixels(c.x, c.y, w, h, kRgba, c.type, v.data());
        ASSERT_EQ(Error(), 0u);
        const MINT32 k = c.compensated ? 1 : 2;
        for (MINT32 r = 0; r < h; ++r)
            for (MINT32 i = 0; i < kRow; ++i) {
                const MUINT8* p = v.data() + (size_t(r) * kRow + i) * uiSize;
                const MINT32 x = c.x + i, y = c.y + r;
                const bool bInside = i < w && x >= 0 && x < kW / k && y < kH / k;
                if (!bInside) {
                    ASSERT_EQ(p[0], 0xEE) << "untouched " << i << "," << r;
                    continue;
                }
                const Rgba e = Pattern(k * x, k * y);
                Rgba got;
                if (c.type == kFloat) {
                    GLfloat f[4];
                    std::memcpy(f, p, 16);
                    got = Rgba{MUINT8(std::lround(f[0] * 255)), MUINT8(std::lround(f[1] * 255)),
                               MUINT8(std::lround(f[2] * 255)), MUINT8(std::lround(f[3] * 255))};
                } else {
                    got = Rgba{p[0], p[1], p[2], p[3]};
                }
                ASSERT_EQ(got, e) << "type " << std::hex << c.type << std::dec << " compensated "
                                  << int(c.compensated) << " at " << x << "," << y;
            }
    }
    E::glPixelStorei(0x0D02, 0);
    Exec().State().m_ucPixelScaleOverride = 0;
    Exec().SetDrawableSize(kW, kH);
}

// The right buffer of a stereo window that the screen shows mirrored is
// read from the mirrored columns, right to left; the blit stays out.
TEST_F(BoardPixelTest, AMirroredRightBufferIsReadRightToLeft) {
    ScreenScope oScreen;
    WGLICDLink& l = WGLICDLink::Instance();
    const MUINT8 ucSecond = l.m_ucHasSecondAdapter;
    const AdapterCaps oSecond = l.m_oSecondCaps;
    l.m_ucHasSecondAdapter = 1;
    l.m_oSecondCaps.frontRightSurface = Context().GetReadSurface();  // holds the pattern
    Context().m_ucStereo = 1;
    ASSERT_TRUE(Context().HasRightBuffers());
    E::glReadBuffer(0x0401);  // GL_FRONT_RIGHT
    ASSERT_EQ(Error(), 0u);
    oScreen.window.active = 1;
    oScreen.window.left = 0;
    oScreen.window.right = kW;
    for (MUINT8 ucMirrored : {0, 1}) {
        oScreen.window.mirroredRight = ucMirrored;
        for (GLenum eType : {kUbyte, kFloat}) {
            const MUINT32 uiSize = eType == kFloat ? 16 : 4;
            std::vector<MUINT8> v(4 * 2 * uiSize);
            E::glReadPixels(3, 5, 4, 2, kRgba, eType, v.data());
            for (MINT32 r = 0; r < 2; ++r)
                for (MINT32 i = 0; i < 4; ++i) {
                    const MUINT8* p = v.data() + (size_t(r) * 4 + i) * uiSize;
                    GLfloat f[4] = {};
                    if (eType == kFloat) std::memcpy(f, p, 16);
                    const MUINT8 red = eType == kFloat ? MUINT8(std::lround(f[0] * 255)) : p[0];
                    const MINT32 x = ucMirrored ? kW - 1 - (3 + i) : 3 + i;
                    EXPECT_EQ(red, Pattern(x, 5 + r).r) << int(ucMirrored) << " " << eType << " " << i << "," << r;
                }
        }
    }
    E::glReadBuffer(0x0405);
    Context().m_ucStereo = 0;
    l.m_oSecondCaps = oSecond;
    l.m_ucHasSecondAdapter = ucSecond;
}

// A screen that supports pixel blits lets glDrawPixels try the
// draw-direction blit first; this link refuses it, and the image is drawn
// by the textured route all the same.
TEST_F(BoardPixelTest, ARefusedBlitDrawLeavesTheImageToTheTexturedRoute) {
    ScreenScope oScreen;
    oScreen.primary.active = 1;
    oScreen.primary.blitSupport = 1;
    std::vector<GLubyte> image(6 * 3 * 4);
    for (size_t i = 0; i < image.size(); ++i) image[i] = GLubyte(i * 7 + 1);
    E::glWindowPos2i(10, 12);
    E::glDrawPixels(6, 3, kRgba, kUbyte, image.data());
    EXPECT_EQ(Error(), 0u);
    const DrawnImage d = LastHardwareImage();
    ASSERT_TRUE(d.valid);
    EXPECT_EQ((std::vector<MINT32>{d.box[0], d.box[1], d.box[2], d.box[3]}), (std::vector<MINT32>{10, 12, 16, 15}));
    for (MINT32 r = 0; r < 3; ++r)
        for (MINT32 i = 0; i < 6; ++i) {
            const GLubyte* p = &image[(size_t(r) * 6 + i) * 4];
            EXPECT_EQ(d.At(10 + i, 12 + r), (Rgba{p[0], p[1], p[2], p[3]})) << i << "," << r;
        }
}

// On a doubled screen a plain copy moves the 2 x 2 blocks of the source
// rectangle to the doubled raster position.
TEST_F(BoardPixelTest, ADoubledScreenCopiesWholeBlocks) {
    ScreenScope oScreen;
    oScreen.primary.active = 1;
    oScreen.primary.doubling = 1;
    Exec().SetDrawableSize(kW / 2, kH / 2);
    E::glReadBuffer(0x0405);
    GLSurface* poBack = Context().GetDrawSurface();
    E::glWindowPos2i(20, 15);
    E::glCopyPixels(1, 2, 4, 3, 0x1800);
    EXPECT_EQ(Error(), 0u);
    for (MINT32 y = 0; y < 6; ++y)
        for (MINT32 x = 0; x < 8; ++x)
            ASSERT_EQ(ColorAt(poBack, 40 + x, 30 + y), Pattern(2 + x, 4 + y)) << x << "," << y;
    EXPECT_EQ(ColorAt(poBack, 48, 30), Pattern(48, 30)) << "nothing beyond the doubled box";
    Exec().SetDrawableSize(kW, kH);
}

// ---- Feedback and selection beside Mesa -------------------------------------------------------

// The pixel commands in feedback and selection mode, scripted once for both
// sides: a raster position with a clip w of 2 and a colour and texture
// coordinates of its own, each command once, glBitmap moving the raster
// between them, a pass-through marker between the groups.
GLint PixelRecordsWith(glpeer::Resolver pfn, GLenum eMode, GLfloat* pfFeedback, GLuint* puiSelect) {
    static const GLubyte aucImage[4 * 4 * 4] = {9, 8, 7, 6};
    static const GLubyte aucBits[4] = {0xA0, 0, 0, 0};
    R7V_PROC(pfn, glViewport)(0, 0, kW, kH);
    if (eMode == 0x1C01) R7V_PROC(pfn, glFeedbackBuffer)(200, 0x0604, pfFeedback);  // GL_4D_COLOR_TEXTURE
    if (eMode == 0x1C02) R7V_PROC(pfn, glSelectBuffer)(64, puiSelect);
    R7V_PROC(pfn, glRenderMode)(eMode);
    R7V_PROC(pfn, glInitNames)();
    R7V_PROC(pfn, glPushName)(7);
    R7V_PROC(pfn, glColor4f)(0.25f, 0.5f, 0.75f, 1.0f);
    R7V_PROC(pfn, glTexCoord4f)(0.125f, 0.375f, 0.5f, 2.0f);
    R7V_PROC(pfn, glRasterPos4f)(0.2f, 0.3f, 0.4f, 2.0f);
    R7V_PROC(pfn, glDrawPixels)(4, 4, kRgba, kUbyte, aucImage);
    R7V_PROC(pfn, glPassThrough)(1.0f);
    R7V_PROC(pfn, glBitmap)(3, 1, 0.0f, 0.0f, 5.0f, -2.0f, aucBits);
    R7V_PROC(pfn, glLoadName)(8);
    R7V_PROC(pfn, glPassThrough)(2.0f);
    R7V_PROC(pfn, glCopyPixels)(0, 0, 4, 4, 0x1800);
    R7V_PROC(pfn, glCopyPixels)(2, 2, 3, 3, 0x1801);
    R7V_PROC(pfn, glLoadName)(9);
    R7V_PROC(pfn, glPassThrough)(3.0f);
    R7V_PROC(pfn, glRasterPos3f)(-0.5f, 0.5f, -0.25f);
    R7V_PROC(pfn, glDrawPixels)(1, 1, 0x1901, kUbyte, aucImage);
    R7V_PROC(pfn, glBitmap)(0, 0, 0.0f, 0.0f, 1.0f, 1.0f, nullptr);  // moves only
    R7V_PROC(pfn, glDrawPixels)(1, 1, 0x1902, kUbyte, aucImage);
    R7V_PROC(pfn, glBitmap)(3, 1, 1.0f, 1.0f, 0.0f, 0.0f, aucBits);
    R7V_PROC(pfn, glPopName)();
    return R7V_PROC(pfn, glRenderMode)(0x1C00);
}

// The feedback records (token, window position with the raster's clip w,
// raster colour and texture coordinates) and the selection hits of
// glDrawPixels, glCopyPixels and glBitmap equal Mesa's but for two named
// rows: a glBitmap without an image only moves the raster position (Mesa
// writes a bitmap token for it too), and the pixel commands mark their
// raster position with a hit of their own (Mesa's hits come from the raster
// commands alone), so the copies under name 8 add a record at the raster's
// depth. In selection mode no command writes a pixel.
TEST_F(BoardPixelTest, FeedbackAndSelectionRecordsEqualMesas) {
    std::vector<GLfloat> afMesaFeedback(200, -7.0f), afFeedback(200, -7.0f);
    std::vector<GLuint> auiMesaSelect(64, 0xEEEEEEEEu), auiSelect(64, 0xEEEEEEEEu);
    GLint iMesaValues = 0, iMesaHits = 0;
    OnNewThread([&] {
        std::vector<MUINT8> buffer(size_t(kW) * kH * 4);
        mesapeer::MesaContext oMesa(OSMESA_RGBA, 24, 8);
        ASSERT_NE(oMesa.Get(), nullptr);
        ASSERT_TRUE(oMesa.MakeCurrent(buffer.data(), 0x1401, kW, kH));
        iMesaValues = PixelRecordsWith(glpeer::PeerProc, 0x1C01, afMesaFeedback.data(), nullptr);
        iMesaHits = PixelRecordsWith(glpeer::PeerProc, 0x1C02, nullptr, auiMesaSelect.data());
    });
    // Mesa's records: 13 values each (4-D position, colour, texture
    // coordinates after the token), pass-through markers of 2; the sixth
    // record, after the third marker, is the bitmap without an image.
    constexpr GLint kRecord = 13, kNoImageBitmap = 5 * kRecord + 3 * 2;
    ASSERT_EQ(iMesaValues, 8 * kRecord + 3 * 2);
    ASSERT_EQ(afMesaFeedback[kNoImageBitmap - 13], 0x705) << "the stencil image before it";
    ASSERT_EQ(afMesaFeedback[kNoImageBitmap], 0x704);
    std::vector<GLfloat> afExpected(afMesaFeedback.begin(), afMesaFeedback.begin() + iMesaValues);
    afExpected.erase(afExpected.begin() + kNoImageBitmap, afExpected.begin() + kNoImageBitmap + kRecord);
    ASSERT_EQ(PixelRecordsWith(glpeer::OurProc, 0x1C01, afFeedback.data(), nullptr), GLint(afExpected.size()));
    for (size_t i = 0; i < afExpected.size(); ++i)
        EXPECT_LE(Ulps(afFeedback[i], afExpected[i]), 2) << "value " << i << ": " << afFeedback[i] << " beside "
                                                          << afExpected[i];
    EXPECT_EQ(afFeedback[afExpected.size()], -7.0f) << "nothing past the records";
    // Mesa: the raster positions' hits under names 7 and 9.
    ASSERT_EQ(iMesaHits, 2);
    std::vector<GLuint> auiExpected(auiMesaSelect.begin(), auiMesaSelect.begin() + 8);
    const GLuint auiCopyHit[4] = {1, auiMesaSelect[1], auiMesaSelect[2], 8};
    auiExpected.insert(auiExpected.begin() + 4, auiCopyHit, auiCopyHit + 4);
    ASSERT_EQ(PixelRecordsWith(glpeer::OurProc, 0x1C02, nullptr, auiSelect.data()), 3);
    for (size_t i = 0; i < auiExpected.size(); ++i)
        EXPECT_LE(std::llabs(MINT64(auiSelect[i]) - MINT64(auiExpected[i])), 512) << "word " << i << std::hex << ": "
                                                                                  << auiSelect[i] << " beside "
                                                                                  << auiExpected[i];
    EXPECT_EQ(auiSelect[auiExpected.size()], 0xEEEEEEEEu);
    EXPECT_EQ(Error(), 0u);
    // Nothing was drawn: the copies and images of both modes left the buffers as they were.
    const std::vector<MUINT32> color = SurfaceWords(Context().GetDrawSurface());
    const std::vector<MUINT32> depth = SurfaceWords(Context().GetDepthSurface());
    ASSERT_EQ(color.size(), size_t(kW) * kH);
    ASSERT_EQ(depth.size(), size_t(kW) * kH);
    for (MINT32 y = 0; y < kH; ++y)
        for (MINT32 x = 0; x < kW; ++x) {
            ASSERT_EQ(Unpack(color[size_t(y) * kW + x]), Pattern(x, y)) << x << "," << y;
            ASSERT_EQ(depth[size_t(y) * kW + x], DepthStencilPattern(x, y)) << x << "," << y;
        }
}

// ---- Depth and stencil beside Mesa ---------------------------------------------------------------

// Depth over the whole 24-bit range and every stencil value, as depth << 8 | stencil.
MUINT32 WideDepthStencil(MINT32 x, MINT32 y) {
    const MUINT32 d = (MUINT32(x) * 0x3F0F1u + MUINT32(y) * 0x5A5A7u + 0x31u) & 0xFFFFFFu;
    return d << 8 | MUINT8(x * 7 + y * 13);
}

// An OSMesa context of the window's size whose colour, depth and stencil
// hold the patterns of the board's buffers, current on this thread.
struct MesaFrame {
    explicit MesaFrame(MUINT32 (*fnDepthStencil)(MINT32, MINT32)) : buffer(size_t(kW) * kH * 4) {
        if (!context.Create(OSMESA_RGBA, 24, 8) || !context.MakeCurrent(buffer.data(), 0x1401, kW, kH)) return;
        std::vector<MUINT8> frame(buffer.size());
        std::vector<GLuint> words(size_t(kW) * kH);
        for (MINT32 y = 0; y < kH; ++y)
            for (MINT32 x = 0; x < kW; ++x) {
                const Rgba c = Pattern(x, y);
                std::memcpy(&frame[(size_t(y) * kW + x) * 4], &c, 4);
                words[size_t(y) * kW + x] = fnDepthStencil(x, y);
            }
        R7V_PROC(glpeer::PeerProc, glWindowPos2i)(0, 0);
        R7V_PROC(glpeer::PeerProc, glDrawPixels)(kW, kH, kRgba, kUbyte, frame.data());
        R7V_PROC(glpeer::PeerProc, glEnable)(0x0B71);
        R7V_PROC(glpeer::PeerProc, glDepthFunc)(0x0207);
        R7V_PROC(glpeer::PeerProc, glDrawPixels)(kW, kH, 0x84F9, 0x84FA, words.data());
        R7V_PROC(glpeer::PeerProc, glDisable)(0x0B71);
        R7V_PROC(glpeer::PeerProc, glDepthFunc)(0x0201);
        // Mesa's depth-stencil image goes through floats: a depth may come
        // out one step off. The packed read is exact and gives what the
        // buffers hold, for the board's buffers to hold it too.
        held.resize(words.size());
        R7V_PROC(glpeer::PeerProc, glReadPixels)(0, 0, kW, kH, 0x84F9, 0x84FA, held.data());
        loaded = R7V_PROC(glpeer::PeerProc, glGetError)() == 0;
        for (size_t i = 0; i < words.size() && loaded; ++i)
            loaded = (held[i] & 0xFF) == (words[i] & 0xFF) && std::llabs(MINT64(held[i] >> 8) - MINT64(words[i] >> 8)) <= 1;
    }
    // A window pixel's word as Mesa's buffers hold it.
    MUINT32 Held(MINT32 x, MINT32 y) const { return held[size_t(y) * kW + x]; }
    std::vector<MUINT8> buffer;
    std::vector<GLuint> held;
    mesapeer::MesaContext context;
    bool loaded = false;
};

// Whether two client images of w x h elements of `size` bytes placed by the
// pack settings agree: every byte outside the elements equal, every pair of
// elements equal by fnSame (values in host order after any byte swap).
template <class F>
bool SameElements(const std::vector<MUINT8>& a, const std::vector<MUINT8>& b, const PackCase& p, GLsizei w, GLsizei h,
                  MUINT32 size, F fnSame) {
    if (a.size() != b.size()) return false;
    const MUINT64 rowLength = p.rowLength > 0 ? MUINT64(p.rowLength) : MUINT64(w);
    const MUINT64 stride = (rowLength * size + p.alignment - 1) / p.alignment * p.alignment;
    std::vector<bool> inElement(a.size(), false);
    for (GLsizei r = 0; r < h; ++r)
        for (GLsizei i = 0; i < w; ++i) {
            const MUINT64 o = MUINT64(p.skipRows + r) * stride + MUINT64(p.skipPixels + i) * size;
            if (o + size > a.size()) return false;
            for (MUINT32 k = 0; k < size; ++k) inElement[o + k] = true;
            if (std::memcmp(&a[o], &b[o], size) == 0) continue;
            MUINT8 x[4], y[4];
            for (MUINT32 k = 0; k < size; ++k) {
                x[k] = a[o + (p.swapBytes ? size - 1 - k : k)];
                y[k] = b[o + (p.swapBytes ? size - 1 - k : k)];
            }
            if (!fnSame(x, y)) return false;
        }
    for (size_t k = 0; k < a.size(); ++k)
        if (!inElement[k] && a[k] != b[k]) return false;
    return true;
}

// Depth and stencil reads of every accepted type under pack settings and
// transfer operations, partly outside the drawable: the client memory
// equals Mesa's over the same depth and stencil words, but for two named
// rows. Mesa truncates depth to the integer types; ours rounds to nearest
// (GL's conversion rule), so byte and short depths and the depth field of
// GL_UNSIGNED_INT_24_8 under a depth scale may be one step higher. Mesa
// keeps shifted stencil indices in 8 bits; ours keeps the whole index
// (masked to the type's bits), so under the overflowing shift the indices
// agree modulo 256.
TEST_F(BoardPixelTest, DepthAndStencilReadsEqualMesas) {
    struct Job {
        GLenum format, type;
    };
    std::vector<Job> jobs;
    for (GLenum t = 0x1400; t <= 0x1406; ++t) {
        jobs.push_back({0x1902, t});
        jobs.push_back({0x1901, t});
    }
    jobs.push_back({0x84F9, 0x84FA});
    struct Transfer {
        GLfloat depthScale, depthBias;
        GLint indexShift, indexOffset;
    };
    const Transfer kTransfers[] = {{1, 0, 0, 0}, {0.5f, 0.25f, 1, 3}, {2.0f, -0.5f, -2, 0}};
    const PackCase kPacks[] = {{4, 0, 0, 0, 0}, {1, 13, 2, 1, 0}, {8, 11, 1, 2, 1}, {2, 0, 3, 0, 0}};
    const GLint x = -3, y = 40;
    const GLsizei w = 11, h = 12;
    constexpr size_t kBytes = 13 * 4 * 20 + 64;
    auto transfer = [](glpeer::Resolver pfn, const Transfer& t) {
        R7V_PROC(pfn, glPixelTransferf)(0x0D1E, t.depthScale);
        R7V_PROC(pfn, glPixelTransferf)(0x0D1F, t.depthBias);
        R7V_PROC(pfn, glPixelTransferi)(0x0D12, t.indexShift);
        R7V_PROC(pfn, glPixelTransferi)(0x0D13, t.indexOffset);
    };
    auto run = [&](glpeer::Resolver pfn, std::vector<std::vector<MUINT8>>* pOut) {
        for (const Transfer& t : kTransfers) {
            transfer(pfn, t);
            for (const PackCase& p : kPacks)
                for (const Job& j : jobs) {
                    std::vector<MUINT8> v(kBytes, 0xEE);
                    ReadWith(pfn, p, x, y, w, h, j.format, j.type, v.data());
                    pOut->push_back(std::move(v));
                }
        }
        transfer(pfn, kTransfers[0]);
    };
    std::vector<std::vector<MUINT8>> mesa, ours;
    std::vector<GLuint> held;
    OnNewThread([&] {
        MesaFrame oFrame(WideDepthStencil);
        ASSERT_TRUE(oFrame.loaded);
        held = oFrame.held;
        run(glpeer::PeerProc, &mesa);
    });
    ASSERT_EQ(held.size(), size_t(kW) * kH);
    FillDepth([&](MINT32 xx, MINT32 yy) { return held[size_t(yy) * kW + xx]; });
    run(glpeer::OurProc, &ours);
    EXPECT_EQ(Error(), 0u);
    ASSERT_EQ(mesa.size(), ours.size());
    auto value = [](const MUINT8* e, GLenum type) -> double {
        switch (type) {
        case 0x1400: return MINT8(e[0]);
        case 0x1401: return e[0];
        case 0x1402: return MINT16(e[0] | e[1] << 8);
        case 0x1403: return MUINT16(e[0] | e[1] << 8);
        default: break;
        }
        MUINT32 u;
        std::memcpy(&u, e, 4);
        if (type == kFloat) {
            GLfloat f;
            std::memcpy(&f, &u, 4);
            return f;
        }
        return type == 0x1404 ? double(MINT32(u)) : double(u);
    };
    size_t k = 0, mismatches = 0;
    for (const Transfer& t : kTransfers)
        for (const PackCase& p : kPacks)
            for (const Job& j : jobs) {
                const std::vector<MUINT8>& m = mesa[k];
                const std::vector<MUINT8>& v = ours[k++];
                const MUINT32 size = j.type <= 0x1401 ? 1 : j.type <= 0x1403 ? 2 : 4;
                bool bSame = false;
                if (j.format == 0x1902 && j.type >= 0x1404) {
                    bSame = SameWidened(v, m, j.type, p.swapBytes != 0, false);
                } else if (j.format == 0x1902) {
                    bSame = SameElements(v, m, p, w, h, size, [&](const MUINT8* a, const MUINT8* b) {
                        return value(a, j.type) - value(b, j.type) == 1;
                    });
                } else if (j.format == 0x84F9) {
                    bSame = SameElements(v, m, p, w, h, 4, [](const MUINT8* a, const MUINT8* b) {
                        MUINT32 u, uu;
                        std::memcpy(&u, a, 4);
                        std::memcpy(&uu, b, 4);
                        return (u & 0xFF) == (uu & 0xFF) && (u >> 8) - (uu >> 8) == 1;
                    });
                } else {
                    bSame = SameElements(v, m, p, w, h, size, [&](const MUINT8* a, const MUINT8* b) {
                        return t.indexShift > 0 && std::fmod(value(a, j.type) - value(b, j.type), 256.0) == 0;
                    });
                }
                if (bSame) continue;
                if (++mismatches < 12) {
                    size_t i = 0;
                    while (i < v.size() && v[i] == m[i]) ++i;
                    ADD_FAILURE() << std::hex << "format " << j.format << " type " << j.type << std::dec
                                  << " depth scale " << t.depthScale << " shift " << t.indexShift << " alignment "
                                  << p.alignment << " swap " << p.swapBytes << ": byte " << i << " differs ("
                                  << int(v[i]) << " beside " << int(m[i]) << ")";
                }
            }
    EXPECT_EQ(mismatches, 0u);
    // The overflowing shift keeps the whole index: stencil 140 at (20, 0)
    // becomes 283 as a short, and 283 & 0xFF as a byte.
    ASSERT_EQ(held[20] & 0xFF, 140u);
    transfer(glpeer::OurProc, kTransfers[1]);
    ReadWith(glpeer::OurProc, PackCase{1, 0, 0, 0, 0}, 0, 0, 0, 0, kRgba, kUbyte, nullptr);
    GLushort usIndex = 0;
    GLubyte ucIndex = 0;
    E::glReadPixels(20, 0, 1, 1, 0x1901, 0x1403, &usIndex);
    E::glReadPixels(20, 0, 1, 1, 0x1901, kUbyte, &ucIndex);
    transfer(glpeer::OurProc, kTransfers[0]);
    EXPECT_EQ(usIndex, 283);
    EXPECT_EQ(ucIndex, 283 & 0xFF);
}

// ---- Copies beside Mesa -----------------------------------------------------------------------------

// glCopyPixels of colour (plain, overlapping, zoomed, scaled) and of stencil
// (plain, overlapping, zoomed) on the back buffer: what ours leaves equals
// what Mesa's copy leaves in its buffers. A colour copy the surface copy
// cannot do is drawn as a textured quad on the auxiliary context: its
// pixels are the scratch tile read from board memory times the quad's
// colour, and the buffer under it stays as it was until the board draws.
// With a second adapter's monitor on the link the colour copies take the
// multi-monitor route: source and destination on the one monitor the link
// finds for them, so the same copies as with one; a destination on no
// monitor goes through memory and draws nothing.
TEST_F(BoardPixelTest, CopiesEqualMesas) {
    struct Case {
        GLenum type;
        GLint x, y;
        GLsizei w, h;
        GLint rx, ry;
        GLfloat zx, zy, redScale;
        bool quad;     // a colour copy drawn as a quad
        bool scissor;  // inside the box (32, 21, 4, 10) only
    };
    const Case kCases[] = {
        {0x1800, 2, 3, 5, 4, 40, 30, 1, 1, 1, false, false},    // plain
        {0x1800, 2, 3, 10, 8, 5, 6, 1, 1, 1, true, false},      // overlapping: through memory
        {0x1800, 1, 2, 4, 3, 20, 10, 2, 3, 1, true, false},     // zoomed
        {0x1800, 6, 1, 7, 5, 30, 20, 1, 1, 0.5f, true, false},  // scaled: textured from the read surface
        {0x1800, 6, 1, 7, 5, 30, 20, 1, 1, 1, true, true},      // scissored: textured from the read surface
        {0x1800, 50, 40, 20, 20, 3, 4, 1, 1, 1, false, false},  // partly outside the window: the visible part
        {0x1800, 2, 2, 8, 4, 60, 45, 1, 1, 1, false, false},    // partly off the window's far corner
        {0x1800, 2, 3, 5, 4, -10, 30, 1, 1, 1, false, false},   // wholly left of the window: nothing
        {0x1802, 3, 4, 6, 5, 30, 20, 1, 1, 1, false, false},    // stencil
        {0x1802, 3, 4, 9, 7, 6, 8, 1, 1, 1, false, false},      // stencil overlapping
        {0x1802, 1, 1, 3, 2, 40, 10, 2, 2, 1, false, true},     // stencil zoomed and scissored
        // Destinations past the window, of sources it holds.
        {0x1802, 3, 2, 9, 7, 50, 40, 2, 2, 1, false, false},
        {0x1802, 0, 0, 4097, 4097, 10, 10, 1, 1, 1, false, false},
        {0x1802, 0, 0, 4097, 4097, 3, 2, 2, 3, 1, false, false},
    };
    const MINT32 kScissor[4] = {32, 21, 4, 10};
    // Whether a copy's source and destination boxes overlap.
    auto BoxesMeet = [](const Case& c) {
        return c.x < c.rx + c.w && c.rx < c.x + c.w && c.y < c.ry + c.h && c.ry < c.y + c.h;
    };
    auto copy = [&](glpeer::Resolver pfn, const Case& c) {
        R7V_PROC(pfn, glReadBuffer)(0x0405);
        R7V_PROC(pfn, glDrawBuffer)(0x0405);
        R7V_PROC(pfn, glPixelZoom)(c.zx, c.zy);
        R7V_PROC(pfn, glPixelTransferf)(0x0D14, c.redScale);
        R7V_PROC(pfn, glWindowPos2i)(c.rx, c.ry);
        R7V_PROC(pfn, glScissor)(kScissor[0], kScissor[1], kScissor[2], kScissor[3]);
        if (c.scissor) R7V_PROC(pfn, glEnable)(0x0C11);
        R7V_PROC(pfn, glCopyPixels)(c.x, c.y, c.w, c.h, c.type);
        R7V_PROC(pfn, glDisable)(0x0C11);
        R7V_PROC(pfn, glPixelZoom)(1, 1);
        R7V_PROC(pfn, glPixelTransferf)(0x0D14, 1);
    };
    // Mesa's colour (RGBA bytes) and stencil after each copy, window rows from the bottom.
    std::vector<std::vector<MUINT8>> mesaColor, mesaStencil;
    std::vector<GLuint> held;
    OnNewThread([&] {
        for (const Case& c : kCases) {
            MesaFrame oFrame(WideDepthStencil);
            ASSERT_TRUE(oFrame.loaded);
            held = oFrame.held;
            copy(glpeer::PeerProc, c);
            R7V_PROC(glpeer::PeerProc, glFinish)();
            mesaColor.push_back(oFrame.buffer);
            std::vector<MUINT8> stencil(size_t(kW) * kH);
            R7V_PROC(glpeer::PeerProc, glPixelStorei)(0x0D05, 1);
            R7V_PROC(glpeer::PeerProc, glReadPixels)(0, 0, kW, kH, 0x1901, kUbyte, stencil.data());
            mesaStencil.push_back(std::move(stencil));
        }
    });
    ASSERT_EQ(mesaColor.size(), std::size(kCases));
    GLSurface* poBack = Context().GetDrawSurface();
    // Every case with one monitor, then every case with two adapters.
    for (size_t k = 0; k < 2 * std::size(kCases); ++k) {
        const bool bTwoAdapters = k >= std::size(kCases);
        const size_t n = k % std::size(kCases);
        const Case& c = kCases[n];
        SCOPED_TRACE(testing::Message() << (bTwoAdapters ? "two adapters, " : "one monitor, ") << "case " << n);
        if (bTwoAdapters && m_oAdapter.Monitor() == nullptr) {
            ASSERT_TRUE(m_oBoard.AddSecondAdapter(&m_oAdapter));
        }
        FillColor(poBack, Pattern);
        FillDepth([&](MINT32 x, MINT32 y) { return held[size_t(y) * kW + x]; });
        copy(glpeer::OurProc, c);
        ASSERT_EQ(Error(), 0u);
        // A copy at unit scales and zoom is drawn from the read surface itself.
        GLSurface* poTexture = c.zx == 1 && c.zy == 1 && !BoxesMeet(c) ? Context().GetReadSurface() : nullptr;
        const DrawnImage d = c.quad ? LastHardwareImage(poTexture) : DrawnImage{};
        if (c.quad) {
            ASSERT_TRUE(d.valid);
            RsContext* poAux = hwtest::CoreAux(Context().m_poDevice->CoreRecord());
            EXPECT_EQ(hwtest::CoreRenderState(poAux, 174), c.scissor ? 1u : 0u) << "the board cuts the quad";
            EXPECT_EQ((std::vector<MINT32>{d.box[0], d.box[1], d.box[2], d.box[3]}),
                      (std::vector<MINT32>{c.rx, c.ry, c.rx + MINT32(c.zx * c.w), c.ry + MINT32(c.zy * c.h)}));
        }
        MUINT32 uiDiffering = 0;
        const std::vector<MUINT32> color = SurfaceWords(poBack);
        const std::vector<MUINT32> depth = SurfaceWords(Context().GetDepthSurface());
        ASSERT_EQ(color.size(), size_t(kW) * kH);
        ASSERT_EQ(depth.size(), size_t(kW) * kH);
        for (MINT32 y = 0; y < kH; ++y)
            for (MINT32 x = 0; x < kW; ++x) {
                const MUINT8* m = &mesaColor[n][(size_t(y) * kW + x) * 4];
                const Rgba under = Unpack(color[size_t(y) * kW + x]);
                if (c.quad) { EXPECT_EQ(under, Pattern(x, y)) << "the buffer under the quad at " << x << "," << y; }
                const bool bInScissor = !c.scissor || (x >= kScissor[0] && x < kScissor[0] + kScissor[2] &&
                                                       y >= kScissor[1] && y < kScissor[1] + kScissor[3]);
                const Rgba ours = c.quad && d.Covers(x, y) && bInScissor ? d.At(x, y) : under;
                for (int k = 0; k < 4; ++k)
                    if (std::abs(int((&ours.r)[k]) - int(m[k])) > 1 && ++uiDiffering < 8)
                        ADD_FAILURE() << "colour at " << x << "," << y << " channel " << k << ": " << ours
                                      << " beside " << int(m[k]);
                const MUINT32 uiWord = depth[size_t(y) * kW + x];
                if ((uiWord & 0xFF) != mesaStencil[n][size_t(y) * kW + x] && ++uiDiffering < 8)
                    ADD_FAILURE() << "stencil at " << x << "," << y << ": " << (uiWord & 0xFF) << " beside "
                                  << int(mesaStencil[n][size_t(y) * kW + x]);
                EXPECT_EQ(uiWord >> 8, held[size_t(y) * kW + x] >> 8) << "the depth stays at " << x << "," << y;
            }
        EXPECT_EQ(uiDiffering, 0u);
    }
}

// ---- Stencil and depth-stencil images beside Mesa ------------------------------------------------

// glDrawPixels of stencil indices and of depth-stencil words: the stencil
// and depth read back from the board's buffer equal Mesa's after the same
// image, under index transfer, the stencil write mask, the depth mask,
// zoom, the scissor box and partly outside the window. Mesa's depth goes through floats and
// may be one step off (the same words load both sides: MesaFrame). Mesa
// draws stencil indices without the index shift and offset: it is given the
// image with them applied by GL's rule (shifted, offset, kept to the
// buffer's 8 bits) instead.
TEST_F(BoardPixelTest, StencilImagesEqualMesas) {
    struct Case {
        GLenum format, type;
        GLint x, y;
        GLsizei w, h;
        GLint shift, offset;
        GLuint writeMask;
        GLfloat zx, zy;
        bool scissor;  // inside (8, 4, 20, 30) only
        bool noDepthWrites = false;
    };
    const Case kCases[] = {
        {0x1901, kUbyte, 5, 6, 7, 5, 0, 0, 0xFF, 1, 1, false},
        {0x1901, 0x1403, 60, 44, 9, 8, 0, 0, 0xFF, 1, 1, false},      // partly outside
        {0x1901, kUbyte, 3, 2, 7, 5, 1, 5, 0xFF, 1, 1, true},         // index transfer, scissored
        {0x1901, kFloat, 10, 10, 6, 4, -1, 0, 0x3C, 1, 1, false},     // write mask
        {0x1901, kUbyte, 20, 8, 5, 4, 0, 0, 0xFF, 2, 3, false},       // zoomed
        {0x84F9, 0x84FA, 7, 9, 6, 5, 0, 0, 0xFF, 1, 1, false},        // depth-stencil
        {0x84F9, 0x84FA, 4, 3, 9, 5, 0, 0, 0xFF, 1, 1, true},         // depth-stencil, scissored
        {0x84F9, 0x84FA, -3, 40, 9, 12, 0, 0, 0xFF, 1, 1, false},     // depth-stencil, partly outside
        {0x1901, kUbyte, 40, 30, 8, 6, 2, -3, 0xF0, 1, 1, true},      // transfer, write mask and scissor
        {0x84F9, 0x84FA, 30, 20, 6, 5, 0, 0, 0x0F, 1, 1, false},      // depth-stencil under a write mask
        {0x84F9, 0x84FA, 12, 24, 6, 5, 0, 0, 0xFF, 1, 1, false, true}, // depth-stencil without depth writes
        // A negative zoom mirrors about the raster position (GL 2.0 3.6.4).
        {0x1901, kUbyte, 30, 20, 5, 4, 0, 0, 0xFF, -1, -1, false},    // mirrored both ways
        {0x1901, kUbyte, 30, 20, 5, 4, 0, 0, 0xFF, -2, 1.5f, true},   // mirrored, zoomed and scissored
        // Rows mirrored, columns doubled. (Below a zoom of 1 the peer takes the
        // pixel under a fragment's left edge, not under its centre.)
        {0x1901, kFloat, 12, 30, 6, 4, 1, 2, 0xFF, 2, -3, false},
    };
    // Client images of 16 x 12 elements, rows of 16 (alignment 1), bitmap rows of 2 bytes.
    std::vector<MUINT8> ubytes(16 * 12);
    std::vector<GLushort> ushorts(16 * 12);
    std::vector<GLfloat> floats(16 * 12);
    std::vector<GLuint> words(16 * 12);
    for (size_t i = 0; i < ubytes.size(); ++i) {
        ubytes[i] = MUINT8(i * 37 + 11);
        ushorts[i] = GLushort(i * 997 + 300);
        floats[i] = GLfloat((i * 53) % 301);
        words[i] = MUINT32((i * 0x2F3A1u + 0x1234u) & 0xFFFFFFu) << 8 | MUINT8(i * 29 + 3);
    }
    auto image = [&](const Case& c) -> const void* {
        switch (c.type) {
        case kUbyte: return ubytes.data();
        case 0x1403: return ushorts.data();
        case kFloat: return floats.data();
        default: return words.data();
        }
    };
    auto transferred = [](const Case& c, double v) {
        const MINT64 i = MINT64(v);
        return double(((c.shift >= 0 ? i << c.shift : i >> -c.shift) + c.offset) & 0xFF);
    };
    auto draw = [&](glpeer::Resolver pfn, const Case& c) {
        const bool bMesa = pfn == glpeer::PeerProc && (c.shift != 0 || c.offset != 0);
        std::vector<MUINT8> mesaUbytes(ubytes.size());
        std::vector<GLfloat> mesaFloats(floats.size());
        for (size_t i = 0; i < ubytes.size(); ++i) {
            mesaUbytes[i] = MUINT8(transferred(c, ubytes[i]));
            mesaFloats[i] = GLfloat(transferred(c, floats[i]));
        }
        const void* pvImage = !bMesa ? image(c) : c.type == kFloat ? static_cast<const void*>(mesaFloats.data())
                                                                    : mesaUbytes.data();
        R7V_PROC(pfn, glPixelStorei)(0x0CF5, 1);
        R7V_PROC(pfn, glPixelStorei)(0x0CF2, 16);
        R7V_PROC(pfn, glPixelTransferi)(0x0D12, bMesa ? 0 : c.shift);
        R7V_PROC(pfn, glPixelTransferi)(0x0D13, bMesa ? 0 : c.offset);
        R7V_PROC(pfn, glStencilMask)(c.writeMask);
        R7V_PROC(pfn, glPixelZoom)(c.zx, c.zy);
        R7V_PROC(pfn, glScissor)(8, 4, 20, 30);
        if (c.scissor) R7V_PROC(pfn, glEnable)(0x0C11);
        if (c.format == 0x84F9) {
            R7V_PROC(pfn, glEnable)(0x0B71);
            R7V_PROC(pfn, glDepthFunc)(0x0207);
        }
        R7V_PROC(pfn, glDepthMask)(!c.noDepthWrites);
        R7V_PROC(pfn, glWindowPos2i)(c.x, c.y);
        R7V_PROC(pfn, glDrawPixels)(c.w, c.h, c.format, c.type, pvImage);
        R7V_PROC(pfn, glDisable)(0x0B71);
        R7V_PROC(pfn, glDisable)(0x0C11);
        R7V_PROC(pfn, glDepthMask)(1);
        R7V_PROC(pfn, glPixelZoom)(1, 1);
        R7V_PROC(pfn, glStencilMask)(0xFF);
        R7V_PROC(pfn, glPixelTransferi)(0x0D12, 0);
        R7V_PROC(pfn, glPixelTransferi)(0x0D13, 0);
    };
    std::vector<std::vector<GLuint>> mesa;
    std::vector<GLuint> held;
    OnNewThread([&] {
        for (const Case& c : kCases) {
            MesaFrame oFrame(WideDepthStencil);
            ASSERT_TRUE(oFrame.loaded);
            held = oFrame.held;
            draw(glpeer::PeerProc, c);
            std::vector<GLuint> after(size_t(kW) * kH);
            R7V_PROC(glpeer::PeerProc, glPixelStorei)(0x0D05, 4);
            R7V_PROC(glpeer::PeerProc, glReadPixels)(0, 0, kW, kH, 0x84F9, 0x84FA, after.data());
            ASSERT_EQ(R7V_PROC(glpeer::PeerProc, glGetError)(), 0u);
            mesa.push_back(std::move(after));
        }
    });
    ASSERT_EQ(mesa.size(), std::size(kCases));
    for (size_t n = 0; n < std::size(kCases); ++n) {
        SCOPED_TRACE(testing::Message() << "case " << n);
        FillDepth([&](MINT32 x, MINT32 y) { return held[size_t(y) * kW + x]; });
        draw(glpeer::OurProc, kCases[n]);
        ASSERT_EQ(Error(), 0u);
        const std::vector<MUINT32> ours = SurfaceWords(Context().GetDepthSurface());
        ASSERT_EQ(ours.size(), mesa[n].size());
        MUINT32 uiDiffering = 0;
        for (size_t i = 0; i < ours.size(); ++i) {
            const MUINT32 a = ours[i], b = mesa[n][i];
            if ((a & 0xFF) == (b & 0xFF) && std::llabs(MINT64(a >> 8) - MINT64(b >> 8)) <= 1) continue;
            if (++uiDiffering < 8)
                ADD_FAILURE() << "at " << i % kW << "," << i / kW << std::hex << ": " << a << " beside " << b;
        }
        EXPECT_EQ(uiDiffering, 0u);
    }
}

// ---- The points route beside Mesa -------------------------------------------------------------

// A vertex as the board reads it from DMA memory: position and colour at the
// places the layout word gives.
struct BoardVertex {
    GLfloat position[4] = {0, 0, 0, 1};
    GLfloat colour[4] = {0, 0, 0, 1};
};

// Passes every call on to the board's device and reads each listed vertex
// back from the DMA memory by the layout word and stride it was given.
class VertexReadingDevice final : public tb::ForwardingDevice {
public:
    VertexReadingDevice(VertexBufferDevice* poInner, const GLDmaBuffer* poDma)
        : ForwardingDevice(poInner), m_poDma(poDma) {}
    void SubmitPrimitiveList(MUINT32 uiOffset, MUINT32 uiMirror, const MUINT32* puiList) override {
        for (const MUINT32* r = puiList; r[0] != kListTerminator; r += 2 + 2 * r[1])
            for (MUINT32 i = 0; i < r[1]; ++i)
                for (MUINT32 k = r[2 + 2 * i]; k < r[3 + 2 * i]; ++k) Read(m_poDma->Start() + uiOffset + k * m_uiStride);
        m_oInner.SubmitPrimitiveList(uiOffset, uiMirror, puiList);
    }
    void SetVertexStride(MUINT32 uiStride) override {
        m_uiStride = uiStride;
        m_oInner.SetVertexStride(uiStride);
    }
    void SetVertexLayout(MUINT32 uiLayoutWord) override {
        m_uiLayout = uiLayoutWord;
        m_oInner.SetVertexLayout(uiLayoutWord);
    }
    std::vector<BoardVertex> vertices;

private:
    void Read(const MUINT8* pucVertex) {
        using namespace vertexlayout;
        BoardVertex v;
        const MUINT32 uiPosition = (m_uiLayout >> kPositionShift) & 3;
        if (uiPosition == 3) return;  // shorts: no pixel position
        std::memcpy(v.position, pucVertex, kPositionBytes[uiPosition]);
        MUINT32 o = kPositionBytes[uiPosition] + ((m_uiLayout >> kNormalShift) & 1 ? 12 : 0);
        const MUINT32 uiColor = (m_uiLayout >> kColorShift) & 7;
        if (uiColor == kColorThreeFloats || uiColor == kColorFourFloats) std::memcpy(v.colour, pucVertex + o, kColorBytes[uiColor]);
        vertices.push_back(v);
    }
    const GLDmaBuffer* m_poDma;
    MUINT32 m_uiStride = 0, m_uiLayout = 0;
};

// The context's vertex path over a vertex buffer in DMA memory, every
// listed vertex read back from that memory, for the life of the object.
class PointsReader {
public:
    PointsReader(GLContext* poContext, GLCoreLink* poCore) : m_poDevice(poContext->m_poDevice) {
        for (GLDmaBuffer* b : {&m_oVertices, &m_oMirror, &m_oList}) {
            b->Init();
            b->SetKind(1);
        }
        constexpr MUINT32 kSystemMemory = 2;
        const bool bMapped =
            m_oVertices.Map(kSystemMemory, 1u << 20, 1) == 1u && m_oList.Map(kSystemMemory, 1u << 18, 1) == 1u;
        m_poLinkDevice = std::make_unique<LinkVertexBufferDevice>(poCore, m_poDevice->CoreRecord());
        m_poLinkDevice->SetVertexSource(&m_oVertices, 0);
        m_poReader = std::make_unique<VertexReadingDevice>(m_poLinkDevice.get(), &m_oVertices);
        m_poBuffer = std::make_unique<VertexBuffer>(m_poReader.get(), &m_oVertices, &m_oMirror, &m_oList);
        if (!bMapped || !m_poBuffer->IsUsable()) return;
        m_poBuffer->AttachContext(poContext);
        m_poDevice->GetVertexPath()->AttachVertexBuffer(m_poBuffer.get());
        m_bAttached = true;
    }
    ~PointsReader() {
        if (m_bAttached) m_poDevice->GetVertexPath()->AttachVertexBuffer(nullptr);
        m_oVertices.Release();
        m_oList.Release();
    }
    PointsReader(const PointsReader&) = delete;
    PointsReader& operator=(const PointsReader&) = delete;
    bool Ready() const { return m_bAttached; }
    std::vector<BoardVertex>& Vertices() { return m_poReader->vertices; }

private:
    GlDeviceAggregate* m_poDevice;
    GLDmaBuffer m_oVertices, m_oMirror, m_oList;
    std::unique_ptr<LinkVertexBufferDevice> m_poLinkDevice;
    std::unique_ptr<VertexReadingDevice> m_poReader;
    std::unique_ptr<VertexBuffer> m_poBuffer;
    bool m_bAttached = false;
};

// glDrawPixels drawn pixel by pixel as points through the context's vertex
// path — colour scales and biases outside [0, 1], floats outside it,
// colour indices through the index maps, depth under scale and bias — and
// read from the DMA memory the board draws from: each vertex, drawn as the
// bracket's projection and 0.375 offset place it, equals Mesa's drawn pixel
// (colour within one step, depth within two 24-bit steps), and every pixel
// Mesa draws has its vertex. Mesa draws colour indices without the index
// offset: it is given the indices with the offset added.
TEST_F(BoardPixelTest, ThePointsRouteEqualsMesasPixels) {
    struct Case {
        GLenum format, type;
        GLint x, y;
        GLfloat scale[4], bias[4];
        GLint indexOffset;
        GLfloat depthScale, depthBias;
    };
    const Case kCases[] = {
        {kRgba, kUbyte, 5, 6, {2.0f, 1, 0.5f, 1}, {0, -0.25f, 0, 0}, 0, 1, 0},
        {0x1907, kFloat, 60, 2, {1, 1, 1.5f, 1}, {0, 0, 0, 0}, 0, 1, 0},  // partly right of the window
        {0x1900, kUbyte, 20, 30, {1, 1, 1, 1}, {0, 0, 0, 0}, 1, 1, 0},
        {0x1902, kFloat, 9, 40, {1, 1, 1, 1}, {0, 0, 0, 0}, 0, 0.5f, 0.25f},
    };
    const MINT32 w = 5, h = 3;
    // Images: bytes, floats in [-0.5, 1.5], indices 0-7, depths in [0, 1].
    auto image = [&](const Case& c) {
        std::vector<MUINT8> v;
        const MINT32 n = c.format == kRgba ? 4 : c.format == 0x1907 ? 3 : 1;
        for (MINT32 i = 0; i < w * h * n; ++i) {
            if (c.type == kUbyte) {
                v.push_back(c.format == 0x1900 ? MUINT8(i * 3 % 8) : MUINT8(i * 41 + 17));
                continue;
            }
            const GLfloat f = c.format == 0x1902 ? GLfloat(i) / (w * h) : -0.5f + GLfloat(i * 7 % 17) / 8;
            const MUINT8* p = reinterpret_cast<const MUINT8*>(&f);
            v.insert(v.end(), p, p + 4);
        }
        return v;
    };
    // The index maps: 8 entries each.
    GLfloat afMaps[4][8];
    for (int m = 0; m < 4; ++m)
        for (int i = 0; i < 8; ++i) afMaps[m][i] = m == 3 ? 1.0f : GLfloat((i * (m + 3)) % 8) / 7;
    auto draw = [&](glpeer::Resolver pfn, const Case& c, const std::vector<MUINT8>& pixels) {
        R7V_PROC(pfn, glPixelStorei)(0x0CF5, 1);
        for (int k = 0; k < 4; ++k) {
            R7V_PROC(pfn, glPixelTransferf)(GLenum(0x0D14 + (k == 0 ? 0 : 2 * k + 2)), c.scale[k]);
            R7V_PROC(pfn, glPixelTransferf)(GLenum(0x0D15 + (k == 0 ? 0 : 2 * k + 2)), c.bias[k]);
            R7V_PROC(pfn, glPixelMapfv)(GLenum(0x0C72 + k), 8, afMaps[k]);  // GL_PIXEL_MAP_I_TO_R..A
        }
        // Mesa draws colour indices without the index offset: its image has it added.
        const bool bMesaIndices = pfn == glpeer::PeerProc && c.format == 0x1900;
        std::vector<MUINT8> offset(pixels);
        for (MUINT8& i : offset) i = MUINT8(i + c.indexOffset);
        R7V_PROC(pfn, glPixelTransferi)(0x0D13, bMesaIndices ? 0 : c.indexOffset);
        R7V_PROC(pfn, glPixelTransferf)(0x0D1E, c.depthScale);
        R7V_PROC(pfn, glPixelTransferf)(0x0D1F, c.depthBias);
        R7V_PROC(pfn, glEnable)(0x0B71);
        R7V_PROC(pfn, glDepthFunc)(0x0207);
        R7V_PROC(pfn, glWindowPos2i)(c.x, c.y);
        R7V_PROC(pfn, glDrawPixels)(w, h, c.format, c.type, bMesaIndices ? offset.data() : pixels.data());
        R7V_PROC(pfn, glDisable)(0x0B71);
    };
    struct MesaImage {
        std::vector<MUINT8> colour;
        std::vector<GLfloat> depth;
    };
    std::vector<MesaImage> mesa;
    OnNewThread([&] {
        mesapeer::MesaContext oMesa(OSMESA_RGBA, 24, 8);
        ASSERT_NE(oMesa.Get(), nullptr);
        for (const Case& c : kCases) {
            MesaImage m{std::vector<MUINT8>(size_t(kW) * kH * 4), std::vector<GLfloat>(size_t(kW) * kH)};
            ASSERT_TRUE(oMesa.MakeCurrent(m.colour.data(), 0x1401, kW, kH));
            R7V_PROC(glpeer::PeerProc, glClearColor)(0, 0, 0, 0);
            R7V_PROC(glpeer::PeerProc, glClearDepth)(1.0);
            R7V_PROC(glpeer::PeerProc, glClear)(0x4100);
            draw(glpeer::PeerProc, c, image(c));
            R7V_PROC(glpeer::PeerProc, glPixelTransferf)(0x0D1E, 1);
            R7V_PROC(glpeer::PeerProc, glPixelTransferf)(0x0D1F, 0);
            R7V_PROC(glpeer::PeerProc, glReadPixels)(0, 0, kW, kH, 0x1902, kFloat, m.depth.data());
            R7V_PROC(glpeer::PeerProc, glFinish)();
            mesa.push_back(std::move(m));
        }
    });
    ASSERT_EQ(mesa.size(), std::size(kCases));
    // Our vertex path over a vertex buffer in DMA memory.
    PointsReader oPoints(m_poContext, m_oBoard.Core());
    ASSERT_TRUE(oPoints.Ready());
    for (size_t n = 0; n < std::size(kCases); ++n) {
        const Case& c = kCases[n];
        SCOPED_TRACE(testing::Message() << "case " << n);
        oPoints.Vertices().clear();
        draw(glpeer::OurProc, c, image(c));
        m_poContext->m_poCurrentRecord->drawTable->Flush();
        ASSERT_EQ(Error(), 0u);
        EXPECT_EQ(Context().m_oPixelEngine.SmallCacheSize(), 0u) << "no scratch tile: the points route drew";
        std::vector<bool> covered(size_t(kW) * kH, false);
        for (const BoardVertex& v : oPoints.Vertices()) {
            const MINT32 x = MINT32(std::floor(v.position[0] + 0.375f)), y = MINT32(std::floor(v.position[1] + 0.375f));
            if (x < 0 || y < 0 || x >= kW || y >= kH) continue;  // clipped by the board
            covered[size_t(y) * kW + x] = true;
            const MesaImage& m = mesa[n];
            if (c.format == 0x1902) {
                EXPECT_NEAR(v.position[2], m.depth[size_t(y) * kW + x], 2.0 / 0xFFFFFF) << x << "," << y;
                continue;
            }
            for (int k = 0; k < 4; ++k) {
                const int ours = int(std::lround(std::clamp(v.colour[k], 0.0f, 1.0f) * 255.0f));
                EXPECT_LE(std::abs(ours - int(m.colour[(size_t(y) * kW + x) * 4 + k])), 1)
                    << x << "," << y << " channel " << k;
            }
        }
        // Every pixel Mesa drew has its vertex.
        for (MINT32 y = 0; y < kH; ++y)
            for (MINT32 x = 0; x < kW; ++x) {
                const MUINT8* pm = &mesa[n].colour[(size_t(y) * kW + x) * 4];
                const bool bDrawn = c.format == 0x1902 ? mesa[n].depth[size_t(y) * kW + x] != 1.0f
                                                       : (pm[0] | pm[1] | pm[2] | pm[3]) != 0;
                if (bDrawn) { EXPECT_TRUE(covered[size_t(y) * kW + x]) << "no vertex at " << x << "," << y; }
            }
        EXPECT_EQ(std::count(covered.begin(), covered.end(), true), c.x + w > kW ? (kW - c.x) * h : w * h);
    }
}

// With more than one monitor a bitmap kept as a surface is not drawn from
// that surface (it lives in one adapter's memory; drawn from it, the bitmap
// would make no points): it is drawn through the vertex path as points of
// the raster colour, one on each set bit where GL places it, and the raster
// moves as with one monitor.
TEST_F(BoardPixelTest, WithTwoAdaptersACachedBitmapIsDrawnAsPoints) {
    PointsReader oPoints(m_poContext, m_oBoard.Core());
    ASSERT_TRUE(oPoints.Ready());
    E::glPixelStorei(0x0CF5, 1);
    const GLubyte aucBits[3] = {0xB0, 0x48, 0xF8};
    GLSurfaceRef oSurface;
    ASSERT_TRUE(Context().m_oPixelEngine.BuildBitmapSurface(5, 3, aucBits, &oSurface));
    ASSERT_TRUE(m_oBoard.AddSecondAdapter(&m_oAdapter));
    E::glColor4f(0.25f, 0.5f, 0.75f, 1.0f);
    E::glWindowPos2i(10, 20);
    Context().m_oPixelEngine.Bitmap(5, 3, 1.0f, 2.0f, 6.0f, 0.0f, aucBits, &oSurface);
    m_poContext->m_poCurrentRecord->drawTable->Flush();
    EXPECT_EQ(Error(), 0u);
    // Bit i of row j (rows from the bottom, the most significant bit first)
    // lights window pixel (10 - 1 + i, 20 - 2 + j).
    std::vector<std::pair<MINT32, MINT32>> expected, drawn;
    for (MINT32 j = 0; j < 3; ++j)
        for (MINT32 i = 0; i < 5; ++i)
            if (aucBits[j] & (0x80 >> i)) expected.emplace_back(9 + i, 18 + j);
    for (const BoardVertex& v : oPoints.Vertices()) {
        drawn.emplace_back(MINT32(std::floor(v.position[0] + 0.375f)), MINT32(std::floor(v.position[1] + 0.375f)));
        EXPECT_EQ((std::vector<float>(v.colour, v.colour + 4)), (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f}));
    }
    std::sort(expected.begin(), expected.end());
    std::sort(drawn.begin(), drawn.end());
    EXPECT_EQ(drawn, expected);
    EXPECT_EQ(Context().m_oAttribSink.CurrentAttributes()->rasterPosition[0], 16.0f) << "the raster moved";
}

// A level made by glCopyTexImage2D takes later sub-images: a
// glTexSubImage2D or a glCopyTexSubImage2D that follows the copy reaches
// what glGetTexImage returns, with or without a read between them.
TEST_F(BoardPixelTest, SubImagesAfterACopiedLevelReachTheLevel) {
    constexpr GLenum k2D = 0x0DE1, kRgba8 = 0x8058;
    constexpr MINT32 kSide = 8, kX0 = 4, kY0 = 2;  // the copied window box
    const Rgba kNew{10, 20, 30, 40};
    for (int variant = 0; variant < 4; ++variant) {
        const bool bCopySub = variant & 1, bReadBetween = variant & 2;
        SCOPED_TRACE(testing::Message() << (bCopySub ? "copy sub-image" : "sub-image")
                                        << (bReadBetween ? ", a read between" : ""));
        E::glBindTexture(k2D, 3 + variant);
        E::glCopyTexImage2D(k2D, 0, kRgba8, kX0, kY0, kSide, kSide, 0);
        ASSERT_EQ(Error(), 0u);
        std::vector<Rgba> texels(kSide * kSide);
        if (bReadBetween) E::glGetTexImage(k2D, 0, kRgba, kUbyte, texels.data());
        // Texels (1, 1) to (2, 2): new texels, or the window's at (20, 30).
        if (bCopySub) {
            E::glCopyTexSubImage2D(k2D, 0, 1, 1, 20, 30, 2, 2);
        } else {
            const std::vector<Rgba> sub(4, kNew);
            E::glTexSubImage2D(k2D, 0, 1, 1, 2, 2, kRgba, kUbyte, sub.data());
        }
        ASSERT_EQ(Error(), 0u);
        E::glGetTexImage(k2D, 0, kRgba, kUbyte, texels.data());
        ASSERT_EQ(Error(), 0u);
        int n = 0;
        for (MINT32 y = 0; y < kSide; ++y)
            for (MINT32 x = 0; x < kSide; ++x) {
                const bool in = x >= 1 && x < 3 && y >= 1 && y < 3;
                const Rgba want = !in ? Pattern(kX0 + x, kY0 + y) : bCopySub ? Pattern(20 + x - 1, 30 + y - 1) : kNew;
                n += texels[size_t(y) * kSide + x] != want;
                if (in && x == 1 && y == 1) {
                    EXPECT_EQ(texels[size_t(y) * kSide + x], want);
                }
            }
        EXPECT_EQ(n, 0);
    }
}

}  // namespace
}  // namespace ctxtest
