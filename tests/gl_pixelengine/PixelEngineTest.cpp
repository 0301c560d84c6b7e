// The pixel engine on a headless context: the format and type check, the
// clipping and ortho helpers, the two scratch-surface caches, the checks of
// the four commands in their order, the render-mode split, pixels drawn as
// points or quads (what reaches the vertex path), the GL-state bracket
// around them, and the buffer-region ids.
#include <cmath>
#include <set>
#include <utility>

#include "Common/ICD/GL/Context/GLContext.h"
#include "gl_context/ContextTestSupport.h"
#include "gl_pixelengine/PixelEngineSupport.h"

namespace ctxtest {
namespace {

namespace E = GLEntry;
using pixeltest::DrawnVertex;
using pixeltest::RecorderScope;

constexpr GLenum kRgb = 0x1907, kRgba = 0x1908, kBgra = 0x80E1, kLuminance = 0x1909;
constexpr GLenum kUbyte = 0x1401, kFloat = 0x1406, kBitmap = 0x1A00;
constexpr GLenum kColorIndex = 0x1900, kStencilIndex = 0x1901, kDepthComponent = 0x1902, kDepthStencil = 0x84F9;

// ---- Helpers without a context --------------------------------------------------------------

TEST(PixelFormatType, TheTypeDecidesAndPackedTypesCheckTheFormat) {
    struct Row {
        GLenum format, type, error;
    };
    const Row kRows[] = {
        {kRgb, 0x8363, 0},                                                           // 5_6_5 with RGB
        {kRgba, 0x8363, 0x502},                                                      // 5_6_5 needs RGB
        {0x1234, 0x140B, 0x500},                                                     // a type outside the table
        {kLuminance, kUbyte, 0},                                                     // formats are not checked here
        {0x1234, kFloat, 0},        {kColorIndex, kBitmap, 0},  {kBgra, 0x8367, 0},  // 8_8_8_8_REV with BGRA
        {kRgb, 0x8033, 0x502},                                                       // 4_4_4_4 needs RGBA or BGRA
        {kDepthStencil, 0x84FA, 0},                                                  // 24_8 with DEPTH_STENCIL
        {kRgba, 0x84FA, 0x502},     {kRgba, 0x1400 - 1, 0x500},
    };
    for (const Row& r : kRows)
        EXPECT_EQ(CheckFormatTypeCombination(r.format, r.type), r.error) << std::hex << r.format << " " << r.type;
}

TEST(PixelClip, WhatIsCutOffMovesIntoTheSkipSettings) {
    struct Row {
        GLint x, y;
        GLsizei w, h;
        PixelStoreHalf before;
        bool visible;
        GLint ox, oy;
        GLsizei ow, oh;
        MINT32 rowLength, skipPixels, skipRows;
    };
    PixelStoreHalf oSkips;
    oSkips.skipPixels = 7;
    oSkips.skipRows = 1;
    oSkips.rowLength = 30;
    const Row kRows[] = {
        // x = -5, width 20: width 15, skip pixels 5, row length 20.
        {-5, 0, 20, 4, {}, true, 0, 0, 15, 4, 20, 5, 0},
        // The application's skips come first: the cut adds to them; its row length stays.
        {-5, -2, 20, 4, oSkips, true, 0, 0, 15, 2, 30, 12, 3},
        // Right and top edges of a 64 x 48 drawable.
        {60, 40, 10, 10, {}, true, 60, 40, 4, 8, 10, 0, 0},
        // Entirely outside.
        {64, 0, 5, 5, {}, false, 64, 0, 0, 5, 5, 0, 0},
        {-10, 0, 10, 5, {}, false, 0, 0, 0, 5, 10, 10, 0},
        // A row length shorter than the width is the application's to give.
        {-1, 0, 8, 1, PixelStoreHalf{0, 0, 0, 0, 4, 0, 0, 4}, true, 0, 0, 7, 1, 4, 1, 0},
        // Values near the 32-bit edge do not wrap.
        {0x7FFFFFF0, 0, 0x7FFFFFF0, 1, {}, false, 0x7FFFFFF0, 0, 0, 1, 0x7FFFFFF0, 0, 0},
    };
    for (const Row& r : kRows) {
        GLint x = r.x, y = r.y;
        GLsizei w = r.w, h = r.h;
        PixelStoreHalf s = r.before;
        EXPECT_EQ(GLPixelEngine::ClipToDrawable(&x, &y, &w, &h, 64, 48, &s), r.visible) << r.x << "," << r.y;
        EXPECT_EQ((std::vector<MINT64>{x, y, w, h, s.rowLength, s.skipPixels, s.skipRows}),
                  (std::vector<MINT64>{r.ox, r.oy, r.ow, r.oh, r.rowLength, r.skipPixels, r.skipRows}))
            << r.x << "," << r.y;
    }
}

TEST(PixelOrtho, MapsTheDrawableOntoClipSpace) {
    GLMatrix4 m;
    BuildPixelOrtho(0, 64, 0, 48, 1.0, false, &m);
    // Window (0, 0) goes to (-1, -1), (64, 48) to (1, 1); z untouched.
    EXPECT_FLOAT_EQ(m[0], 2.0f / 64);
    EXPECT_FLOAT_EQ(m[5], 2.0f / 48);
    EXPECT_FLOAT_EQ(m[12], -1.0f);
    EXPECT_FLOAT_EQ(m[13], -1.0f);
    EXPECT_FLOAT_EQ(m[10], 1.0f);
    EXPECT_FLOAT_EQ(m[14], 0.0f);
    // With the depth row and a clip w of 2: x, y and z scale by w, z' = 2wz - 1.
    BuildPixelOrtho(0, 64, 0, 48, 2.0, true, &m);
    EXPECT_FLOAT_EQ(m[0], 4.0f / 64);
    EXPECT_FLOAT_EQ(m[10], 4.0f);
    EXPECT_FLOAT_EQ(m[14], -1.0f);
    EXPECT_FLOAT_EQ(m[15], 1.0f);
}

// ---- The engine of a context ------------------------------------------------------------------

class PixelEngineTest : public ContextTest {
protected:
    GLPixelEngine& Engine() { return Context().m_oPixelEngine; }
    CurrentAttribRecord& Current() { return *Context().m_oAttribSink.CurrentAttributes(); }
    std::vector<GLfloat> Raster() {
        return std::vector<GLfloat>(Current().rasterPosition, Current().rasterPosition + 2);
    }
    // The engine's cores directly: the command layer would put the context's
    // own vertex path in place of the recorder first.
    void Draw(GLsizei w, GLsizei h, GLenum format, GLenum type, const void* pixels) {
        Engine().DrawPixels(w, h, format, type, pixels, nullptr);
    }
    void Bitmap(GLsizei w, GLsizei h, GLfloat xo, GLfloat yo, GLfloat xm, GLfloat ym, const GLubyte* bits) {
        Engine().Bitmap(w, h, xo, yo, xm, ym, bits, nullptr);
    }
    void SetRaster(GLfloat x, GLfloat y) {
        Current().rasterPosition[0] = x;
        Current().rasterPosition[1] = y;
        Current().rasterValid = 1;
    }
    std::vector<GLfloat> Matrix(GLenum eMode) {
        Exec().Transform().SetMatrixMode(eMode);
        const GLMatrix4& m = Exec().Transform().CurrentMatrix();
        std::vector<GLfloat> v(m.e, m.e + 16);
        Exec().Transform().SetMatrixMode(glenum::MODELVIEW);
        return v;
    }
};

TEST_F(PixelEngineTest, SetPixelTransferToOneSetsOneNameAndRefusesOthers) {
    PixelModeState& m = Exec().PixelMode();
    SetPixelTransferToOne(&m, 0x0D15);  // GL_RED_BIAS
    EXPECT_EQ(m.bias[0], 1.0f);
    EXPECT_FALSE(m.identity) << "the identity flag is recomputed";
    SetPixelTransferToOne(&m, 0x0D12);
    EXPECT_EQ(m.indexShift, 1);
    SetPixelTransferToOne(&m, 0x0D11);
    EXPECT_EQ(m.mapStencil, 1);
    EXPECT_EQ(Error(), 0u);
    SetPixelTransferToOne(&m, 0x0D16);  // not a transfer name of the list
    EXPECT_EQ(Error(), 0x500u);
}

TEST_F(PixelEngineTest, SmallSurfacesStayInLeastRecentlyUsedOrder) {
    GLSurfaceRef ao[8];
    // Eight cacheable surfaces of growing width fill the cache, oldest first.
    for (MINT32 i = 0; i < 8; ++i) ASSERT_TRUE(Engine().AcquireSmallSurface(8 + i, 8, 21, true, &ao[i]));
    ASSERT_EQ(Engine().SmallCacheSize(), 8u);
    GLSurface* poOldest = Engine().SmallCacheEntry(0);
    GLSurface* poSecond = Engine().SmallCacheEntry(1);
    // A ninth that fits none (another format) drops the oldest, not the newest.
    GLSurfaceRef oNinth;
    ASSERT_TRUE(Engine().AcquireSmallSurface(4, 4, 50, true, &oNinth));
    EXPECT_EQ(Engine().SmallCacheSize(), 8u);
    EXPECT_EQ(Engine().SmallCacheEntry(0), poSecond);
    EXPECT_EQ(Engine().SmallCacheEntry(7), oNinth.Get());
    for (MUINT32 i = 0; i < 8; ++i) EXPECT_NE(Engine().SmallCacheEntry(i), poOldest);
    // A request that fits takes the first fitting entry (width 10 fits 10
    // and larger; 9 is the first of those left) and moves it to the end.
    GLSurface* poFit = Engine().SmallCacheEntry(1);  // width 10
    ASSERT_EQ(poFit->Width(), 10u);
    GLSurfaceRef oReused;
    const MUINT32 uiCreated = Link().SurfacesCreated();
    ASSERT_TRUE(Engine().AcquireSmallSurface(10, 8, 21, true, &oReused));
    EXPECT_EQ(oReused.Get(), poFit);
    EXPECT_EQ(Link().SurfacesCreated(), uiCreated) << "nothing new is made";
    EXPECT_EQ(Engine().SmallCacheEntry(7), poFit);
    // Sizes above 64, or a caller that forbids caching, leave the cache alone.
    GLSurfaceRef oLarge, oUncached;
    ASSERT_TRUE(Engine().AcquireSmallSurface(65, 8, 21, true, &oLarge));
    ASSERT_TRUE(Engine().AcquireSmallSurface(8, 8, 21, false, &oUncached));
    EXPECT_EQ(Engine().SmallCacheEntry(7), poFit);
    // Re-attachment empties the cache and gives its references back.
    const MINT32 iHeld = oReused.Get()->References();
    Engine().AttachDevice(Device());
    EXPECT_EQ(Engine().SmallCacheSize(), 0u);
    EXPECT_EQ(oReused.Get()->References(), iHeld - 1);
}

TEST_F(PixelEngineTest, ScratchSurfacesAreKeptPerFormatUpTo2048) {
    GLSurfaceRef a, b, c, d;
    // 2049 x 10 is never cached.
    ASSERT_TRUE(Engine().AcquireScratchSurface(2049, 10, 31, true, &a));
    EXPECT_EQ(Engine().ScratchCacheSize(), 0u);
    ASSERT_TRUE(Engine().AcquireScratchSurface(100, 50, 31, true, &a));
    EXPECT_EQ(Engine().ScratchCacheSize(), 1u);
    // Smaller requests of the format take it where it is.
    ASSERT_TRUE(Engine().AcquireScratchSurface(30, 50, 31, true, &b));
    EXPECT_EQ(b.Get(), a.Get());
    // A larger one replaces it with a surface of exactly its size.
    ASSERT_TRUE(Engine().AcquireScratchSurface(200, 10, 31, true, &c));
    EXPECT_NE(c.Get(), a.Get());
    EXPECT_EQ(Engine().ScratchCacheSize(), 1u);
    EXPECT_EQ((std::vector<MUINT32>{c.Get()->Width(), c.Get()->Height()}), (std::vector<MUINT32>{200, 10}));
    // Another format gets its own entry; depth-stencil scratch carries no colour flag.
    ASSERT_TRUE(Engine().AcquireScratchSurface(16, 16, 75, true, &d));
    EXPECT_EQ(Engine().ScratchCacheSize(), 2u);
    EXPECT_EQ(d.Get()->Desc().flags & 8u, 0u);
    EXPECT_EQ(c.Get()->Desc().flags & 8u, 8u);
    // A failed creation leaves the reference empty.
    Link().FailSurfaceCreationAt(1);
    GLSurfaceRef e;
    EXPECT_FALSE(Engine().AcquireScratchSurface(3000, 3, 31, true, &e));
    EXPECT_EQ(e.Get(), nullptr);
}

TEST_F(PixelEngineTest, AnEvictionElsewhereEmptiesTheCachesOnlyWhenTheEngineIsIdle) {
    GLSurfaceRef a;
    ASSERT_TRUE(Engine().AcquireSmallSurface(8, 8, 21, true, &a));
    // While this thread holds the engine (a pixel command runs), the
    // evicting thread neither waits nor drops anything.
    EnterCriticalSection(&Engine().EngineLock());
    bool bEmptied = true;
    OnNewThread([&] { bEmptied = Engine().TryEmptyCaches(); });
    LeaveCriticalSection(&Engine().EngineLock());
    EXPECT_FALSE(bEmptied);
    EXPECT_EQ(Engine().SmallCacheSize(), 1u);
    OnNewThread([&] { bEmptied = Engine().TryEmptyCaches(); });
    EXPECT_TRUE(bEmptied);
    EXPECT_EQ(Engine().SmallCacheSize(), 0u);
}

TEST_F(PixelEngineTest, DrawPixelsChecksInOrder) {
    RecorderScope oScope(Record(), &Context().m_oAttribSink);
    const GLubyte aucPixels[64] = {};
    struct Row {
        GLsizei w, h;
        GLenum format, type, error;
    };
    const Row kRows[] = {
        {-1, 5, 0x1234, kUbyte, 0x501},                                  // the size first, also with a bad format
        {5, 5, 0x1234, kUbyte, 0x500},                                   // then the format
        {5, 5, kRgb, 0x8033, 0x502},                                     // then the type against it
        {5, 5, kRgb, 0x140B, 0x500},     {5, 5, kRgba, kBitmap, 0x500},  // GL_BITMAP only with index formats
        {5, 5, kColorIndex, kBitmap, 0}, {2, 2, kDepthComponent, kFloat, 0},
    };
    for (const Row& r : kRows) {
        E::glDrawPixels(r.w, r.h, r.format, r.type, aucPixels);
        EXPECT_EQ(Error(), r.error) << r.w << " " << std::hex << r.format << " " << r.type;
    }
    // No client memory: nothing is drawn, whatever the format.
    oScope.recorder.primitives.clear();
    for (GLenum eFormat : {kRgba, kDepthComponent, kStencilIndex, kDepthStencil, kColorIndex})
        Draw(2, 2, eFormat, eFormat == kDepthStencil ? 0x84FA : kUbyte, nullptr);
    EXPECT_TRUE(oScope.recorder.primitives.empty());
    EXPECT_EQ(Error(), 0u);
    // An invalid raster position: nothing happens and nothing is recorded.
    Current().rasterValid = 0;
    Draw(2, 2, kRgba, kUbyte, aucPixels);
    EXPECT_EQ(Error(), 0u);
    EXPECT_TRUE(oScope.recorder.primitives.empty());
}

TEST_F(PixelEngineTest, UnitZoomDrawsPointsAtTheRoundedRasterPosition) {
    RecorderScope oScope(Record(), &Context().m_oAttribSink);
    SetRaster(10.6f, 3.2f);
    const GLubyte aucPixels[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 10, 20, 30, 40};
    Draw(2, 2, kRgba, kUbyte, aucPixels);
    ASSERT_EQ(oScope.recorder.primitives.size(), 1u);
    EXPECT_EQ(oScope.recorder.primitives[0].mode, 0u);  // GL_POINTS
    const std::vector<DrawnVertex> v = oScope.recorder.Vertices();
    ASSERT_EQ(v.size(), 4u);
    // trunc(10.6 + 0.5) = 11, trunc(3.2 + 0.5) = 3; rows go up.
    const GLfloat kPositions[4][2] = {{11, 3}, {12, 3}, {11, 4}, {12, 4}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(v[i].x, kPositions[i][0]) << i;
        EXPECT_EQ(v[i].y, kPositions[i][1]) << i;
        EXPECT_EQ(v[i].w, 1.0f);
        for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(v[i].color[c], aucPixels[4 * i + c] / 255.0f) << i;
    }
}

TEST_F(PixelEngineTest, ZoomedPixelsBecomeQuadsFromTheRasterPosition) {
    RecorderScope oScope(Record(), &Context().m_oAttribSink);
    SetRaster(10.6f, 3.0f);
    E::glPixelZoom(2.0f, 3.0f);
    const GLfloat afPixels[] = {0.25f, 0.5f};  // two luminance pixels
    Draw(2, 1, kLuminance, kFloat, afPixels);
    ASSERT_EQ(oScope.recorder.primitives.size(), 1u);
    EXPECT_EQ(oScope.recorder.primitives[0].mode, 7u);  // GL_QUADS
    const std::vector<DrawnVertex> v = oScope.recorder.Vertices();
    ASSERT_EQ(v.size(), 8u);
    // Each pixel a 2 x 3 quad starting exactly at the raster position.
    const GLfloat kCorners[8][2] = {{10.6f, 3}, {12.6f, 3}, {12.6f, 6}, {10.6f, 6},
                                    {12.6f, 3}, {14.6f, 3}, {14.6f, 6}, {12.6f, 6}};
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_FLOAT_EQ(v[i].x, kCorners[i][0]) << i;
        EXPECT_FLOAT_EQ(v[i].y, kCorners[i][1]) << i;
    }
    EXPECT_FLOAT_EQ(v[0].color[0], 0.25f);
    EXPECT_FLOAT_EQ(v[4].color[2], 0.5f);
    // The zoom is the application's again.
    EXPECT_EQ(Exec().PixelMode().zoomX, 2.0f);
}

// An image far larger than the 64 x 48 drawable: only pixels that can
// reach it become vertices, each with the corners it has in the whole image
// (the column and row of the whole image, single-precision products), and
// every pixel that touches the drawable is among them.
TEST_F(PixelEngineTest, OnlyPixelsThatCanReachTheDrawableBecomeVertices) {
    struct Case {
        GLfloat x, y, zx, zy;
        GLsizei w, h;
    };
    const Case kCases[] = {
        {-30.2f, -20.7f, 1, 1, 200, 100},      // points, cut on every side
        {-40, 10, 1.5f, 2.5f, 300, 40},        // quads
        {70, 50, -2, -1.25f, 100, 80},         // mirrored both ways, from past the far corner
        {5, 5, 1.0e30f, 1, 6, 3},              // the first column covers the drawable
        {-200.5f, 3, 0.25f, 0.5f, 1000, 200},  // below 1: many pixels per drawn pixel
        {10, 10, 1, 1, 3, 2},                  // inside: all of it
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " zoom " << c.zx << "," << c.zy);
        // Red and green say the pixel's column and row (exact in floats).
        std::vector<GLfloat> image;
        for (GLsizei r = 0; r < c.h; ++r)
            for (GLsizei i = 0; i < c.w; ++i) image.insert(image.end(), {i / 1024.0f, r / 1024.0f, 0, 1});
        RecorderScope oScope(Record(), &Context().m_oAttribSink);
        SetRaster(c.x, c.y);
        E::glPixelZoom(c.zx, c.zy);
        Draw(c.w, c.h, kRgba, kFloat, image.data());
        E::glPixelZoom(1, 1);
        ASSERT_EQ(oScope.recorder.primitives.size(), 1u);
        const bool bPoints = c.zx == 1 && c.zy == 1;
        const std::vector<DrawnVertex> v = oScope.recorder.Vertices();
        const size_t uiPer = bPoints ? 1 : 4;
        ASSERT_EQ(v.size() % uiPer, 0u);
        // At zoom 1 the origin is the rounded raster position.
        const GLfloat x0 = bPoints ? std::trunc(c.x + 0.5f) : c.x, y0 = bPoints ? std::trunc(c.y + 0.5f) : c.y;
        std::set<std::pair<GLsizei, GLsizei>> drawn;
        for (size_t k = 0; k < v.size(); k += uiPer) {
            const GLsizei i = GLsizei(v[k].color[0] * 1024), r = GLsizei(v[k].color[1] * 1024);
            ASSERT_TRUE(drawn.insert({i, r}).second) << "pixel " << i << "," << r << " twice";
            const GLfloat xl = x0 + c.zx * GLfloat(i), xr = x0 + c.zx * GLfloat(i + 1);
            const GLfloat yb = y0 + c.zy * GLfloat(r), yt = y0 + c.zy * GLfloat(r + 1);
            if (bPoints) {
                EXPECT_EQ(v[k].x, xl);
                EXPECT_EQ(v[k].y, yb);
                continue;
            }
            const GLfloat kCorners[4][2] = {{xl, yb}, {xr, yb}, {xr, yt}, {xl, yt}};
            for (size_t q = 0; q < 4; ++q) {
                EXPECT_EQ(v[k + q].x, kCorners[q][0]) << i << "," << r;
                EXPECT_EQ(v[k + q].y, kCorners[q][1]) << i << "," << r;
            }
        }
        // Every pixel that touches the drawable is drawn; few beyond it are.
        size_t uiTouching = 0;
        for (GLsizei r = 0; r < c.h; ++r)
            for (GLsizei i = 0; i < c.w; ++i) {
                const GLfloat xl = x0 + c.zx * GLfloat(i), xr = bPoints ? xl : x0 + c.zx * GLfloat(i + 1);
                const GLfloat yb = y0 + c.zy * GLfloat(r), yt = bPoints ? yb : y0 + c.zy * GLfloat(r + 1);
                const bool bTouches = bPoints ? xl >= 0 && xl < 64 && yb >= 0 && yb < 48
                                              : std::min(xl, xr) < 64 && std::max(xl, xr) > 0 &&
                                                    std::min(yb, yt) < 48 && std::max(yb, yt) > 0;
                if (!bTouches) continue;
                ++uiTouching;
                EXPECT_TRUE(drawn.count({i, r})) << "pixel " << i << "," << r << " missing";
            }
        EXPECT_GE(drawn.size(), uiTouching);
        EXPECT_LE(drawn.size(), std::min<size_t>(size_t(c.w) * c.h, uiTouching * 2 + 2000));
    }
}

// An image of no rows or no columns draws nothing (the walk of a single
// image row, meant for 1D images, once read a row of it).
TEST_F(PixelEngineTest, AnEmptyImageDrawsNoPixels) {
    const GLfloat afDepth[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    for (const auto& [w, h] : {std::pair{3, 0}, std::pair{0, 2}}) {
        RecorderScope oScope(Record(), &Context().m_oAttribSink);
        SetRaster(1, 2);
        Draw(w, h, kDepthComponent, kFloat, afDepth);
        EXPECT_EQ(Error(), 0u);
        EXPECT_TRUE(oScope.recorder.Vertices().empty()) << w << " x " << h;
    }
}

TEST_F(PixelEngineTest, DepthPixelsCarryTheirDepthAsZ) {
    RecorderScope oScope(Record(), &Context().m_oAttribSink);
    SetRaster(1, 2);
    E::glPixelTransferf(0x0D1E, 0.5f);  // GL_DEPTH_SCALE
    const GLfloat afDepth[] = {0.5f, 1.0f};
    Draw(2, 1, kDepthComponent, kFloat, afDepth);
    const std::vector<DrawnVertex> v = oScope.recorder.Vertices();
    ASSERT_EQ(v.size(), 2u);
    EXPECT_FLOAT_EQ(v[0].z, 0.25f);
    EXPECT_FLOAT_EQ(v[1].z, 0.5f);
}

TEST_F(PixelEngineTest, TheBracketLeavesMatricesAndAttributesAsTheyWere) {
    E::glMatrixMode(glenum::MODELVIEW);
    E::glTranslatef(3, 4, 5);
    E::glMatrixMode(glenum::PROJECTION);
    E::glOrtho(-2, 7, -1, 9, -3, 3);
    E::glMatrixMode(glenum::PRIVATE_MATRIX_QEL);
    E::glScalef(2, 2, 1);
    E::glMatrixMode(glenum::MODELVIEW);
    E::glPointSize(4.0f);
    E::glViewport(3, 4, 20, 10);
    const std::vector<GLfloat> aoBefore[3] = {Matrix(glenum::MODELVIEW), Matrix(glenum::PROJECTION),
                                              Matrix(glenum::PRIVATE_MATRIX_QEL)};
    const MUINT32 uiDepth = Exec().ServerStack().m_uiDepth;
    const GLfloat afColor[4] = {Current().color[0], Current().color[1], Current().color[2], Current().color[3]};
    RecorderScope oScope(Record(), &Context().m_oAttribSink);
    const GLubyte aucPixels[4] = {1, 2, 3, 4};
    for (GLfloat fZoom : {1.0f, 2.0f}) {
        E::glPixelZoom(fZoom, fZoom);
        E::glDrawPixels(1, 1, kRgba, kUbyte, aucPixels);
        const GLubyte aucBits[1] = {0x80};
        E::glBitmap(1, 1, 0, 0, 0, 0, aucBits);
    }
    EXPECT_EQ(Matrix(glenum::MODELVIEW), aoBefore[0]);
    EXPECT_EQ(Matrix(glenum::PROJECTION), aoBefore[1]);
    EXPECT_EQ(Matrix(glenum::PRIVATE_MATRIX_QEL), aoBefore[2]);
    EXPECT_EQ(Exec().ServerStack().m_uiDepth, uiDepth);
    EXPECT_EQ(Exec().Point().size, 4.0f);
    EXPECT_EQ(Exec().Viewport().requestedWidth, 20);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(Current().color[c], afColor[c]);
    EXPECT_EQ(Error(), 0u);
}

TEST_F(PixelEngineTest, BitmapMovesTheRasterPositionInEveryRenderMode) {
    RecorderScope oScope(Record(), &Context().m_oAttribSink);
    GLfloat afFeedback[16];
    E::glFeedbackBuffer(16, 0x0600, afFeedback);
    GLuint auiSelect[16];
    E::glSelectBuffer(16, auiSelect);
    for (GLenum eMode : {GLenum{0x1C00}, GLenum{0x1C01}, GLenum{0x1C02}}) {
        E::glRenderMode(eMode);
        SetRaster(5, 6);
        Bitmap(0, 0, 0, 0, 3.0f, 4.0f, nullptr);
        EXPECT_EQ(Raster(), (std::vector<GLfloat>{8, 10})) << std::hex << eMode;
        E::glRenderMode(0x1C00);
    }
    // With the pixel-scale override the move is halved.
    E::glEnable(glenum::PIXEL_SCALE_OVERRIDE_QEL);
    SetRaster(5, 6);
    Bitmap(0, 0, 0, 0, 3.0f, 4.0f, nullptr);
    EXPECT_EQ(Raster(), (std::vector<GLfloat>{6.5f, 8}));
    E::glDisable(glenum::PIXEL_SCALE_OVERRIDE_QEL);
    // An invalid raster position does not move, and no error is recorded.
    Current().rasterValid = 0;
    Bitmap(0, 0, 0, 0, 3.0f, 4.0f, nullptr);
    EXPECT_EQ(Raster(), (std::vector<GLfloat>{6.5f, 8}));
    Bitmap(-1, 0, 0, 0, 3.0f, 4.0f, nullptr);
    EXPECT_EQ(Error(), 0x501u) << "the size is checked first";
    EXPECT_EQ(Error(), 0u);
    EXPECT_TRUE(oScope.recorder.primitives.empty());
}

TEST_F(PixelEngineTest, BitmapDrawsItsSetBitsFromTheOrigin) {
    RecorderScope oScope(Record(), &Context().m_oAttribSink);
    SetRaster(10.7f, 20.0f);
    // Two rows of 3 bits: 101, then 010.
    const GLubyte aucBits[2 * 4] = {0xA0, 0, 0, 0, 0x40, 0, 0, 0};
    Bitmap(3, 2, 1.0f, 0.0f, 5.0f, 0.0f, aucBits);
    const std::vector<DrawnVertex> v = oScope.recorder.Vertices();
    ASSERT_EQ(v.size(), 3u);
    // The lower left corner at floor(10.7 - 1), floor(20 - 0) (GL 2.0 3.7),
    // each point 1/16 of a pixel inside its pixel.
    const GLfloat kPoints[3][2] = {{9.0625f, 20.0625f}, {11.0625f, 20.0625f}, {10.0625f, 21.0625f}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(v[i].x, kPoints[i][0]) << i;
        EXPECT_FLOAT_EQ(v[i].y, kPoints[i][1]) << i;
    }
    EXPECT_FLOAT_EQ(Raster()[0], 15.7f);
    // Left of and below the origin the corner is rounded down too:
    // floor(-0.25 - 1) = -2, floor(-1.5 - 0) = -2.
    oScope.recorder.primitives.clear();
    SetRaster(-0.25f, -1.5f);
    Bitmap(3, 2, 1.0f, 0.0f, 0.0f, 0.0f, aucBits);
    const std::vector<DrawnVertex> w = oScope.recorder.Vertices();
    ASSERT_EQ(w.size(), 3u);
    EXPECT_FLOAT_EQ(w[0].x, -1.9375f);
    EXPECT_FLOAT_EQ(w[0].y, -1.9375f);
}

TEST_F(PixelEngineTest, SelectionAndFeedbackMarkTheRasterPositionOnly) {
    RecorderScope oScope(Record(), &Context().m_oAttribSink);
    SetRaster(7, 9);
    GLuint auiSelect[16];
    E::glSelectBuffer(16, auiSelect);
    E::glRenderMode(0x1C02);
    const GLubyte aucPixels[16] = {};
    Draw(2, 2, kRgba, kUbyte, aucPixels);
    const GLubyte aucBits[1] = {0xFF};
    Bitmap(8, 1, 0, 0, 0, 0, aucBits);
    E::glRenderMode(0x1C00);
    // One point each at the raster position, and nothing else.
    ASSERT_EQ(oScope.recorder.primitives.size(), 2u);
    for (const auto& p : oScope.recorder.primitives) {
        EXPECT_EQ(p.mode, 0u);
        ASSERT_EQ(p.vertices.size(), 1u);
        EXPECT_EQ(p.vertices[0].x, 7.0f);
        EXPECT_EQ(p.vertices[0].y, 9.0f);
    }
    // Feedback: one token per command with the raster position.
    GLfloat afFeedback[16] = {};
    E::glFeedbackBuffer(16, 0x0600, afFeedback);  // GL_2D
    E::glRenderMode(0x1C01);
    SetRaster(7, 9);
    E::glDrawPixels(2, 2, kRgba, kUbyte, aucPixels);
    E::glCopyPixels(0, 0, 2, 2, 0x1800);
    EXPECT_EQ(E::glRenderMode(0x1C00), 6);
    EXPECT_EQ((std::vector<GLfloat>(afFeedback, afFeedback + 6)), (std::vector<GLfloat>{0x705, 7, 9, 0x706, 7, 9}));
}

TEST_F(PixelEngineTest, ReadPixelsChecksInOrder) {
    GLubyte aucPixels[64];
    struct Row {
        GLsizei w, h;
        GLenum format, type, error;
    };
    const Row kRows[] = {
        {-1, 1, 0x1234, kUbyte, 0x501},
        {1, 1, kColorIndex, kUbyte, 0x502},  // GL_INVALID_OPERATION, not
                                             // GL_INVALID_ENUM
        {1, 1, 0x1234, kUbyte, 0x500},
        {1, 1, kRgb, 0x8033, 0x502},
        {1, 1, kRgba, kBitmap, 0x500},
        {1, 1, kStencilIndex, kBitmap, 0},
        {1, 1, kDepthStencil, 0x84FA, 0},
        {1, 1, kLuminance, kFloat, 0},
    };
    for (const Row& r : kRows) {
        E::glReadPixels(0, 0, r.w, r.h, r.format, r.type, aucPixels);
        EXPECT_EQ(Error(), r.error) << r.w << " " << std::hex << r.format << " " << r.type;
    }
    // An incomplete framebuffer object comes first of all.
    E::glBindFramebufferEXT(0x8D40, 4);
    E::glReadPixels(0, 0, -1, 1, kColorIndex, kUbyte, aucPixels);
    EXPECT_EQ(Error(), 0x506u);
    E::glBindFramebufferEXT(0x8D40, 0);
}

TEST_F(PixelEngineTest, CopyPixelsChecksTheTypeFirstAndKeepsThePixelStore) {
    E::glCopyPixels(0, 0, -1, 1, 0x1803);
    EXPECT_EQ(Error(), 0x500u);
    E::glCopyPixels(0, 0, -1, 1, 0x1800);
    EXPECT_EQ(Error(), 0x501u);
    E::glPixelStorei(0x0CF2, 7);  // unpack row length
    E::glPixelStorei(0x0D04, 3);  // pack skip pixels
    E::glPixelStorei(0x0D05, 8);  // pack alignment
    for (GLenum eType : {GLenum{0x1800}, GLenum{0x1801}, GLenum{0x1802}, kDepthStencil}) {
        E::glCopyPixels(0, 0, 4, 4, eType);
        EXPECT_EQ(Error(), 0u) << std::hex << eType;
    }
    const PixelStoreState& s = Exec().PixelStore();
    EXPECT_EQ((std::vector<MINT32>{s.unpack.rowLength, s.pack.skipPixels, s.pack.alignment}),
              (std::vector<MINT32>{7, 3, 8}));
}

TEST_F(PixelEngineTest, BufferRegionIdsAndRefusals) {
    EXPECT_EQ(E::glBufferRegionEnabled(), 1u);
    EXPECT_EQ(E::glNewBufferRegion(4), 0u) << "no such buffer type";
    BufferRegionList& oList = *Exec().m_poBufferRegions;
    EXPECT_EQ(oList.Head(), nullptr) << "the refused region is gone";
    const GLuint uiFirst = E::glNewBufferRegion(1);
    EXPECT_EQ(uiFirst, 1u);
    EXPECT_EQ(E::glNewBufferRegion(2), 2u);
    E::glDeleteBufferRegion(1);
    EXPECT_EQ(E::glNewBufferRegion(0), 1u) << "the lowest free id again";
    E::glDeleteBufferRegion(77);  // ignored
    // Nothing saved yet: drawing does nothing; a read of width 0 saves nothing.
    BufferRegion* r = oList.Find(1);
    ASSERT_NE(r, nullptr);
    E::glReadBufferRegion(1, 0, 0, 0, 5);
    EXPECT_EQ(r->contentState, BufferRegion::kNothingSaved);
    E::glDrawBufferRegion(1, 0, 0, 5, 5, 1, 1);
    EXPECT_EQ(r->contentState, BufferRegion::kNothingSaved);
    // A region as large as the drawable.
    EXPECT_EQ((std::vector<MUINT32>{r->storage.width, r->storage.height}), (std::vector<MUINT32>{64, 48}));
    EXPECT_EQ(Error(), 0u);
}

TEST_F(PixelEngineTest, ARegionSavesTheClippedRectangle) {
    const GLuint uiId = E::glNewBufferRegion(1);
    ASSERT_NE(uiId, 0u);
    BufferRegion* r = Exec().m_poBufferRegions->Find(uiId);
    E::glReadBufferRegion(uiId, -5, 40, 20, 20);
    EXPECT_EQ((std::vector<MINT32>{r->savedX0, r->savedY0, r->savedX1, r->savedY1}),
              (std::vector<MINT32>{0, 40, 15, 48}));
    EXPECT_NE(r->contentState, BufferRegion::kNothingSaved);
}

}  // namespace
}  // namespace ctxtest
