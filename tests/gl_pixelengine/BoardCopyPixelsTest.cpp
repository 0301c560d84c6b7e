// glCopyPixels and glCopyTexImage2D on the simulated board: plain,
// overlapping, clipped and blended copies, copies on a doubled screen, and
// every copy beside Mesa.
#include "gl_pixelengine/BoardPixelTest.h"

namespace ctxtest {
namespace {

TEST_F(BoardPixelTest, APlainCopyMovesThePixelsAndOverlapKeepsTheSource) {
    E::glReadBuffer(0x0405);  // GL_BACK, the surface drawn to
    GLSurface* poBack = Context().GetDrawSurface();
    ASSERT_EQ(poBack, Context().GetReadSurface());
    E::glWindowPos2i(40, 30);
    E::glCopyPixels(2, 3, 5, 4, 0x1800);
    EXPECT_EQ(Error(), 0u);
    for (MINT32 r = 0; r < 4; ++r)
        for (MINT32 i = 0; i < 5; ++i)
            ASSERT_EQ(ColorAt(poBack, 40 + i, 30 + r), Pattern(2 + i, 3 + r)) << i << "," << r;
    EXPECT_EQ(ColorAt(poBack, 45, 30), Pattern(45, 30)) << "nothing beyond the copy";
    EXPECT_EQ(ColorAt(poBack, 39, 30), Pattern(39, 30));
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
        for (MINT32 x = 0; x < kW; ++x)
            ASSERT_EQ(depth[size_t(y) * kW + x], DepthStencilPattern(x, y)) << x << "," << y;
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
    // The board draws the quad: the window holds source pixel (1, 1) with
    // its red scaled by 0.5 (1.5 of 255, either neighbour), and nothing
    // beside the quad changes.
    const Rgba drawn = ColorAt(Context().GetDrawSurface(), 20, 10), source = Pattern(1, 1);
    EXPECT_NEAR(int(drawn.r), 1.5, 0.5);
    EXPECT_EQ((Rgba{0, drawn.g, drawn.b, drawn.a}), (Rgba{0, source.g, source.b, source.a}));
    EXPECT_EQ(ColorAt(Context().GetDrawSurface(), 23, 10), Pattern(23, 10));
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
                // The board draws the quad into the buffer: its pixels are read
                // back as any others.
                const Rgba ours = Unpack(color[size_t(y) * kW + x]);
                for (int k = 0; k < 4; ++k)
                    if (std::abs(int((&ours.r)[k]) - int(m[k])) > 1 && ++uiDiffering < 8)
                        ADD_FAILURE() << "colour at " << x << "," << y << " channel " << k << ": " << ours << " beside "
                                      << int(m[k]);
                const MUINT32 uiWord = depth[size_t(y) * kW + x];
                if ((uiWord & 0xFF) != mesaStencil[n][size_t(y) * kW + x] && ++uiDiffering < 8)
                    ADD_FAILURE() << "stencil at " << x << "," << y << ": " << (uiWord & 0xFF) << " beside "
                                  << int(mesaStencil[n][size_t(y) * kW + x]);
                EXPECT_EQ(uiWord >> 8, held[size_t(y) * kW + x] >> 8) << "the depth stays at " << x << "," << y;
            }
        EXPECT_EQ(uiDiffering, 0u);
    }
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
