// glDrawPixels on the simulated board: colour images by the hardware's
// textured quads and by the points route, stencil and depth-stencil images,
// the state the auxiliary context mirrors, and the images beside Mesa.
#include <cstdio>

#include "gl_pixelengine/BoardPixelTest.h"
#include "tests/RationedAllocator.h"

namespace ctxtest {
namespace {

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

// The visible part of a depth-stencil image goes through a scratch surface
// of its own size; what lies outside the scissor box is never written.
TEST_F(BoardPixelTest, DepthStencilImagesPassThroughAScratchOfTheVisiblePart) {
    E::glEnable(0x0C11);
    E::glScissor(0, 0, 12, kH);
    E::glWindowPos2i(9, 20);
    // 5 x 2 packed words: depth (i, r) and stencil 40 + i + 10 r.
    GLuint auiImage[10];
    for (MINT32 r = 0; r < 2; ++r)
        for (MINT32 i = 0; i < 5; ++i)
            auiImage[5 * r + i] = MUINT32(0x123400 + 16 * i + r) << 8 | MUINT32(40 + i + 10 * r);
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

// A zoomed depth-stencil image with each allocation of the draw refused in
// turn (the scratch lock's staging and the surface copy's among them): a
// draw that finds no memory records GL_OUT_OF_MEMORY and leaves the buffer
// as it was; a draw
// that changes the buffer is whole (each image word on the
// 2 x 3 window pixels its zoom covers, GL 2.0 3.6.4, the stencil bits outside
// the write mask kept), and so is the next draw with memory back.
TEST_F(BoardPixelTest, AZoomedDepthStencilImageWithoutMemoryDrawsNothing) {
    constexpr MINT32 kX = 20, kY = 8, kW0 = 5, kH0 = 4;
    GLuint auiImage[kW0 * kH0];
    for (MINT32 i = 0; i < kW0 * kH0; ++i) auiImage[i] = MUINT32(0x300000 + 0x1111 * i) << 8 | MUINT32(i * 7 + 1);
    for (const GLuint uiWriteMask : {0xFFu, 0x0Fu}) {
        SCOPED_TRACE(testing::Message() << "stencil write mask " << uiWriteMask);
        std::vector<MUINT32> before(size_t(kW) * kH), expected(size_t(kW) * kH);
        for (MINT32 y = 0; y < kH; ++y)
            for (MINT32 x = 0; x < kW; ++x) {
                const MUINT32 uiOld = DepthStencilPattern(x, y);
                const bool bCovered = x >= kX && x < kX + 2 * kW0 && y >= kY && y < kY + 3 * kH0;
                const MUINT32 uiNew = auiImage[bCovered ? (y - kY) / 3 * kW0 + (x - kX) / 2 : 0];
                before[size_t(y) * kW + x] = uiOld;
                expected[size_t(y) * kW + x] =
                    bCovered ? (uiNew & ~0xFFu) | (uiNew & uiWriteMask) | (uiOld & 0xFFu & ~uiWriteMask) : uiOld;
            }
        auto draw = [&] {
            E::glEnable(0x0B71);
            E::glDepthFunc(0x0207);
            E::glStencilMask(uiWriteMask);
            E::glPixelZoom(2.0f, 3.0f);
            E::glWindowPos2i(kX, kY);
            E::glDrawPixels(kW0, kH0, 0x84F9, 0x84FA, auiImage);
            E::glPixelZoom(1.0f, 1.0f);
            E::glStencilMask(0xFF);
            E::glDisable(0x0B71);
        };
        IAllocator* poReal = g_poAllocator;
        int iRefused = 0;
        for (int iRation = 0;; ++iRation) {
            ASSERT_LT(iRation, 10000) << "no ration draws the image";
            FillDepth();
            testalloc::RationedAllocator oRationed(poReal, iRation);
            g_poAllocator = &oRationed;
            draw();
            g_poAllocator = poReal;
            const GLenum e = Error();
            SCOPED_TRACE(testing::Message() << "ration " << iRation << ": error 0x" << std::hex << e);
            const std::vector<MUINT32> got = SurfaceWords(Context().GetDepthSurface());
            if (e == 0 && got == expected) break;
            EXPECT_EQ(e, glenum::OUT_OF_MEMORY) << "a draw that changed nothing says so";
            EXPECT_EQ(got, before) << "a refused draw changes nothing";
            ++iRefused;
        }
        EXPECT_GT(iRefused, 0) << "the draw allocates";
        std::printf("write mask 0x%X: %d refused with GL_OUT_OF_MEMORY\n", uiWriteMask, iRefused);
        FillDepth();
        draw();
        EXPECT_EQ(Error(), 0u);
        EXPECT_EQ(SurfaceWords(Context().GetDepthSurface()), expected);
    }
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
        {kRgba, kUbyte, 1, 1, 5, 6},   {kBgra, kUbyte, 1, 1, 9, 2}, {0x1907, kFloat, 1, 1, 0, 0},
        {0x1909, kUbyte, 1, 1, 60, 3}, {kRgba, kUbyte, 2, 3, 7, 4}, {0x1907, kUbyte, 3, 2, 1, 30},
    };
    const GLfloat kScales[4] = {0.5f, 1.0f, 0.25f, 0.75f};
    const MINT32 w = 4, h = 3;
    auto draw = [&](glpeer::Resolver pfn, const Case& c, const std::vector<MUINT8>& image) {
        R7V_PROC(pfn, glPixelStorei)(0x0CF5, 1);
        for (int k = 0; k < 4; ++k)
            R7V_PROC(pfn, glPixelTransferf)(GLenum(0x0D14 + (k == 0 ? 0 : 2 * k + 2)), kScales[k]);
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

// The auxiliary hardware context receives the per-fragment state of the
// context and the fixed pixel states; the main one keeps its own.
TEST_F(BoardPixelTest, TheAuxiliaryContextMirrorsTheFragmentState) {
    RsContext* poAux = hwtest::CoreAux(Context().m_poDevice->CoreRecord());
    RsContext* poMain = hwtest::CoreMain(Context().m_poDevice->CoreRecord());
    E::glEnable(0x0BC0);           // alpha test
    E::glAlphaFunc(0x0204, 0.5f);  // GL_GREATER
    E::glEnable(0x0BE2);           // blending
    E::glBlendEquation(0x800B);    // reverse subtract
    E::glDisable(0x0BF2);          // colour logic op off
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
        {15, 1},          {25, 5}, {24, 128}, {27, 1},  {171, 3}, {12, 13},
        {168, 1 | 4 | 8}, {7, 1},  {23, 4},   {137, 0}, {41, 0},  {22, 1},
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
        {0x1901, 0x1403, 60, 44, 9, 8, 0, 0, 0xFF, 1, 1, false},        // partly outside
        {0x1901, kUbyte, 3, 2, 7, 5, 1, 5, 0xFF, 1, 1, true},           // index transfer, scissored
        {0x1901, kFloat, 10, 10, 6, 4, -1, 0, 0x3C, 1, 1, false},       // write mask
        {0x1901, kUbyte, 20, 8, 5, 4, 0, 0, 0xFF, 2, 3, false},         // zoomed
        {0x84F9, 0x84FA, 7, 9, 6, 5, 0, 0, 0xFF, 1, 1, false},          // depth-stencil
        {0x84F9, 0x84FA, 4, 3, 9, 5, 0, 0, 0xFF, 1, 1, true},           // depth-stencil, scissored
        {0x84F9, 0x84FA, -3, 40, 9, 12, 0, 0, 0xFF, 1, 1, false},       // depth-stencil, partly outside
        {0x1901, kUbyte, 40, 30, 8, 6, 2, -3, 0xF0, 1, 1, true},        // transfer, write mask and scissor
        {0x84F9, 0x84FA, 30, 20, 6, 5, 0, 0, 0x0F, 1, 1, false},        // depth-stencil under a write mask
        {0x84F9, 0x84FA, 12, 24, 6, 5, 0, 0, 0xFF, 1, 1, false, true},  // depth-stencil without depth writes
        // A negative zoom mirrors about the raster position (GL 2.0 3.6.4).
        {0x1901, kUbyte, 30, 20, 5, 4, 0, 0, 0xFF, -1, -1, false},   // mirrored both ways
        {0x1901, kUbyte, 30, 20, 5, 4, 0, 0, 0xFF, -2, 1.5f, true},  // mirrored, zoomed and scissored
        // Rows mirrored, columns doubled. (Below a zoom of 1 the peer takes the
        // pixel under a fragment's left edge, not under its centre.)
        {0x1901, kFloat, 12, 30, 6, 4, 1, 2, 0xFF, 2, -3, false},
        // Depth-stencil images take the zoom too: doubled and tripled,
        // mirrored and scissored, rows mirrored and partly outside.
        {0x84F9, 0x84FA, 20, 8, 5, 4, 0, 0, 0xFF, 2, 3, false},
        {0x84F9, 0x84FA, 30, 20, 5, 4, 0, 0, 0xFF, -2, 1.5f, true},
        {0x84F9, 0x84FA, 55, 10, 6, 4, 0, 0, 0x0F, 2, -3, false},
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
        const void* pvImage = !bMesa             ? image(c)
                              : c.type == kFloat ? static_cast<const void*>(mesaFloats.data())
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
                if (bDrawn) {
                    EXPECT_TRUE(covered[size_t(y) * kW + x]) << "no vertex at " << x << "," << y;
                }
            }
        EXPECT_EQ(std::count(covered.begin(), covered.end(), true), c.x + w > kW ? (kW - c.x) * h : w * h);
    }
}

}  // namespace
}  // namespace ctxtest
