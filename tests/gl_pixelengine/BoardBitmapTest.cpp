// glBitmap on the simulated board: the surfaces display lists keep for
// bitmaps, empty bitmaps, and cached bitmaps drawn as quads or as points.
#include "gl_pixelengine/BoardPixelTest.h"

namespace ctxtest {
namespace {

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

}  // namespace
}  // namespace ctxtest
