// Stencil and bitmap pipelines as the factories build them: the zoomed
// stencil writer with its clipping and write mask, stencil readback, and the
// bitmap pipelines with skip pixels and bit order.
#include <vector>

#include "Common/ICD/GL/API/GLDrawTable.h"
#include "Common/ICD/GL/Pixel/PixelRequest.h"
#include "Common/ICD/GL/Pixel/StencilBitmapPipelines.h"
#include "PixelTestSupport.h"

using namespace pixeltest;

namespace {

class PointTable final : public GLInertDrawTable, public PixelColorSink {
public:
    PointTable() {
        entries.Vertex4f =
            static_cast<void (GLDrawTable::*)(GLfloat, GLfloat, GLfloat, GLfloat)>(&PointTable::OnVertex);
    }
    void OnVertex(GLfloat x, GLfloat y, GLfloat, GLfloat) { xs.push_back(x), ys.push_back(y); }
    void Color4f(GLfloat r, GLfloat, GLfloat, GLfloat) override { reds.push_back(r); }
    std::vector<float> xs, ys, reds;
};

constexpr GLenum kStencil = 0x1901, kIndex = 0x1900, kUbyte = 0x1401, kBitmap = 0x1A00;

// An 8-bit stencil surface of W x H (rows upward in memory) and a request to
// draw into it at a raster position.
class StencilDrawTest : public PixelTest {
protected:
    static constexpr int W = 16, H = 12;
    std::vector<uint8_t> surface = std::vector<uint8_t>(W * H, 0);
    PixelStoreHalf store;
    MUINT32 mask = 0xFF;
    PixelScissor scissor;
    MINT32 viewport[4] = {0, 0, W, H};
    GLfloat raster[4] = {0, 0, 0, 1};
    PointTable table;
    PixelDrawTarget target{&table, &table, 0};
    PixelRequest request;

    // Draws rows of values (GL_UNSIGNED_BYTE) at (x, y) with the zoom; the
    // surface pointer of source row R is the texel under (x, y + R).
    void Draw(float x, float y, float zx, float zy, const std::vector<std::vector<uint8_t>>& rows, MUINT32 noClip = 0) {
        raster[0] = x;
        raster[1] = y;
        mode->SetZoom(zx, zy);
        request.initFull(&store, mode, &mask, &scissor, viewport, W, raster, W, H, &target, noClip);
        PixelPipeline* p = CreatePixelPipeline(&request, static_cast<MUINT32>(rows[0].size()), kStencil, kUbyte, 50, 4);
        ASSERT_NE(p, nullptr);
        for (size_t r = 0; r < rows.size(); ++r) {
            const long iBase = static_cast<long>(y) * W + static_cast<long>(x) + static_cast<long>(r) * W;
            p->run(const_cast<uint8_t*>(rows[r].data()), surface.data() + iBase);
        }
        delete p;
    }
    uint8_t At(int x, int y) const { return surface[y * W + x]; }
};

TEST_F(StencilDrawTest, ZoomOneWritesOneTexelPerPixel) {
    Draw(2, 3, 1.0f, 1.0f, {{1, 2, 3}, {4, 5, 6}});
    EXPECT_EQ(At(2, 3), 1);
    EXPECT_EQ(At(4, 3), 3);
    EXPECT_EQ(At(3, 4), 5);
    EXPECT_EQ(At(5, 3), 0);
    EXPECT_EQ(At(2, 5), 0);
}

TEST_F(StencilDrawTest, ZoomCoversColumnsAndRowsByTheirRoundedEdges) {
    Draw(0, 0, 2.5f, 0.5f, {{1, 2, 3}, {4, 5, 6}});
    // Source row 0 gives no output row; source row 1 gives output row 0,
    // pixel 0 columns 0-1, pixel 1 columns 2-4, pixel 2 columns 5-6.
    const uint8_t want[8] = {4, 4, 5, 5, 5, 6, 6, 0};
    for (int x = 0; x < 8; ++x) EXPECT_EQ(At(x, 0), want[x]) << x;
    EXPECT_EQ(At(0, 1), 0);
}

TEST_F(StencilDrawTest, ZoomTwoDoublesRowsAndColumns) {
    Draw(1, 1, 2.0f, 2.0f, {{7, 8}, {9, 10}});
    const uint8_t want[4][4] = {{7, 7, 8, 8}, {7, 7, 8, 8}, {9, 9, 10, 10}, {9, 9, 10, 10}};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(At(1 + x, 1 + y), want[y][x]) << x << " " << y;
    EXPECT_EQ(At(5, 1), 0);
    EXPECT_EQ(At(1, 5), 0);
}

TEST_F(StencilDrawTest, MirroredZoomWritesLeftwardsAndTestsWhatItWrites) {
    // Mirrored about the raster position (GL 2.0 3.6.4): pixel n covers
    // [3 - (n + 1), 3 - n), column 2 - n.
    Draw(3, 0, -1.0f, 1.0f, {{1, 2, 3, 4, 5, 6}});
    EXPECT_EQ(At(2, 0), 1);
    EXPECT_EQ(At(0, 0), 3);
    EXPECT_EQ(At(3, 0), 0);  // the raster column itself is right of pixel 0
    EXPECT_EQ(At(4, 0), 0);  // pixels 3 to 5 fall left of the surface: skipped
    EXPECT_EQ(surface[W * H - 1], 0);
}

TEST_F(StencilDrawTest, WriteMaskAndNoClipAndBounds) {
    mask = 0x0F;
    Draw(0, 0, 1.0f, 1.0f, {{0xAB}});
    EXPECT_EQ(At(0, 0), 0x0B);
    mask = 0;
    Draw(0, 0, 1.0f, 1.0f, {{0xCD}});
    EXPECT_EQ(At(0, 0), 0x0B);
    // No-clip skips the scissor but never the surface bounds.
    mask = 0xFF;
    scissor = {1, 0, 0, 1, 1};
    Draw(14, 2, 1.0f, 1.0f, {{1, 2, 3, 4}}, 1);
    EXPECT_EQ(At(14, 2), 1);
    EXPECT_EQ(At(15, 2), 2);
    EXPECT_EQ(At(0, 3), 0);  // would be column 16 of row 2
    EXPECT_EQ(At(1, 3), 0);
}

TEST_F(StencilDrawTest, ScissorAndViewportLimitTheDraw) {
    scissor = {1, 10, 10, 5, 5};
    std::vector<uint8_t> row(10);
    for (int i = 0; i < 10; ++i) row[i] = static_cast<uint8_t>(i + 1);
    surface.assign(W * H, 0);
    // Of a 10-pixel row at (8, 10), pixels 2 to 6 are inside the box; the
    // surface ends at column 16.
    Draw(8, 10, 1.0f, 1.0f, {row});
    for (int x = 0; x < W; ++x) EXPECT_EQ(At(x, 10), x >= 10 && x < 15 ? x - 7 : 0) << x;
    scissor.enabled = 0;
    viewport[0] = 2;
    viewport[2] = 3;  // columns 2 to 4
    Draw(0, 0, 1.0f, 1.0f, {row});
    for (int x = 0; x < 10; ++x) EXPECT_EQ(At(x, 0), x >= 2 && x < 5 ? x + 1 : 0) << x;
}

TEST_F(StencilDrawTest, HugeZoomsStayInsideTheSurface) {
    Draw(0, 0, 1.0e9f, 3.0e9f, {{5, 6}, {7, 8}});
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) ASSERT_EQ(At(x, y), 5) << x << " " << y;
    Draw(0, 0, 0.0f, 1.0f, {{1}});
    EXPECT_EQ(At(0, 0), 5);
}

TEST_F(StencilDrawTest, StencilReadbackOfGroup79WithShiftAndSwap) {
    const uint32_t texels[3] = {0x81000000u, 0x7F123456u, 0x05FFFFFFu};
    store.swapBytes = 1;
    mode->indexShift = 1;
    request.init(&store, mode, nullptr);
    PixelPipeline* p = CreatePixelPipeline(&request, 3, kStencil, 0x1402 /* GL_SHORT */, 79, 3);
    ASSERT_NE(p, nullptr);
    uint16_t out[3];
    p->run(out, const_cast<uint32_t*>(texels));
    delete p;
    EXPECT_EQ(out[0], __builtin_bswap16(2));
    EXPECT_EQ(out[1], __builtin_bswap16(254));
    EXPECT_EQ(out[2], __builtin_bswap16(10));
}

// ---------------------------------------------------------------------------
TEST_F(StencilDrawTest, BitmapPipelines) {
    request.initWithRange(&store, mode, raster, &target);
    // glBitmap: skip pixels 3, MSB first: pixel 0 is bit 0x10.
    store.skipPixels = 3;
    const uint8_t bits[2] = {0x10, 0x00};
    PixelPipeline* p = CreatePixelPipeline(&request, 4, kIndex, kBitmap, 0, 5);
    ASSERT_NE(p, nullptr);
    p->run(const_cast<uint8_t*>(bits), nullptr);
    ASSERT_EQ(table.xs.size(), 1u);
    EXPECT_EQ(table.xs[0], 0.0f);
    store.lsbFirst = 1;  // now pixel 0 is bit 0x08
    const uint8_t lsb[2] = {0x08 | 0x40, 0x00};
    p->run(const_cast<uint8_t*>(lsb), nullptr);
    ASSERT_EQ(table.xs.size(), 3u);
    EXPECT_EQ(table.xs[2], 3.0f);  // bit 6 is pixel 3
    EXPECT_EQ(table.ys[2], 1.0f);  // the second row
    delete p;

    // Bitmap to bytes and the stipple repack, LSB first, skip 3.
    const uint8_t row[5] = {0xF8, 0x0F, 0xA5, 0xFF, 0x07};
    uint8_t bytes[4];
    p = CreatePixelPipeline(&request, 4, kIndex, kBitmap, 50, 6);
    p->run(const_cast<uint8_t*>(row), bytes);
    delete p;
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[3], 0xFF);
    store.lsbFirst = 0;
    store.skipPixels = 0;
    uint8_t stipple[5] = {0, 0, 0, 0, 0x0F};
    p = CreatePixelPipeline(&request, 36, kIndex, kBitmap, 21, 7);
    const uint8_t src[5] = {0x12, 0x34, 0x56, 0x78, 0xA0};
    p->run(const_cast<uint8_t*>(src), stipple);
    delete p;
    EXPECT_EQ(stipple[0], 0x12);
    EXPECT_EQ(stipple[3], 0x78);
    EXPECT_EQ(stipple[4], 0xAF);  // top four bits copied, the other four kept

    // Colour-index bitmap: index 1 for a set bit through I_TO_R.
    const float red[2] = {0.25f, 0.75f};
    mode->SetMap(0x0C72, 2, red);
    table.reds.clear();
    p = CreatePixelPipeline(&request, 2, kIndex, kBitmap, 0, 4);
    const uint8_t one[1] = {0x40};
    p->run(const_cast<uint8_t*>(one), nullptr);
    delete p;
    ASSERT_EQ(table.reds.size(), 2u);
    EXPECT_EQ(table.reds[0], 0.25f);
    EXPECT_EQ(table.reds[1], 0.75f);
}

TEST_F(StencilDrawTest, StencilBitmaps) {
    // Readback: stencil values 1, 0, 2, 1 give bits 1, 0, 0, 1; skip 2, other bits kept.
    const uint8_t texels[4] = {1, 0, 2, 1};
    store.skipPixels = 2;
    request.init(&store, mode, nullptr);
    PixelPipeline* p = CreatePixelPipeline(&request, 4, kStencil, kBitmap, 50, 3);
    ASSERT_NE(p, nullptr);
    uint8_t bits = 0xFF;
    p->run(&bits, const_cast<uint8_t*>(texels));
    delete p;
    EXPECT_EQ(bits, 0xE7);
    // Drawing clips against bounds and scissor although no-clip is asked for.
    store.skipPixels = 0;
    scissor = {1, 0, 0, 2, 16};
    raster[0] = 0;
    raster[1] = 0;
    request.initFull(&store, mode, &mask, &scissor, viewport, W, raster, W, H, &target, 1);
    p = CreatePixelPipeline(&request, 4, kStencil, kBitmap, 50, 4);
    ASSERT_NE(p, nullptr);
    const uint8_t row = 0xB0;  // 1, 0, 1, 1
    p->run(const_cast<uint8_t*>(&row), surface.data());
    delete p;
    EXPECT_EQ(At(0, 0), 1);
    EXPECT_EQ(At(1, 0), 0);
    EXPECT_EQ(At(2, 0), 0);  // outside the scissor box
    // 16-bit stencil texels keep their other bits.
    uint16_t t16[2] = {0xFFF0, 0x0001};
    request.initFull(&store, mode, &mask, nullptr, viewport, 4, raster, 2, 1, &target, 0);
    scissor.enabled = 0;
    p = CreatePixelPipeline(&request, 2, kStencil, kBitmap, 74, 4);
    ASSERT_NE(p, nullptr);
    const uint8_t two = 0x80;
    p->run(const_cast<uint8_t*>(&two), t16);
    delete p;
    EXPECT_EQ(t16[0], 0xFFF1);
    EXPECT_EQ(t16[1], 0x0000);
}

// Failing each allocation of the stencil and bitmap builders gives null and leaves nothing.
TEST_F(StencilDrawTest, FailingEachAllocationLeavesNothing) {
    struct Case {
        GLenum format, type;
        MUINT32 code;
        MINT32 mode;
        MUINT8 swap;
    };
    const Case cases[] = {{kStencil, 0x1402, 73, 3, 1},  {kStencil, 0x1402, 73, 4, 1},  {kStencil, kUbyte, 79, 4, 0},
                          {kStencil, kBitmap, 75, 3, 0}, {kStencil, kBitmap, 75, 4, 0}, {kIndex, kBitmap, 0, 5, 0}};
    for (const Case& c : cases) {
        store.swapBytes = c.swap;
        request.initFull(&store, mode, &mask, &scissor, viewport, W, raster, W, H, &target, 0);
        for (long n = 0;; ++n) {
            const long live = counting.live;
            counting.failAt = counting.made + n;
            PixelPipeline* p = CreatePixelPipeline(&request, 8, c.format, c.type, c.code, c.mode);
            counting.failAt = -1;
            if (p == nullptr) {
                ASSERT_EQ(counting.live, live) << c.code << " " << c.mode << " at " << n;
                continue;
            }
            delete p;
            EXPECT_EQ(counting.live, live);
            break;
        }
    }
}

}  // namespace
