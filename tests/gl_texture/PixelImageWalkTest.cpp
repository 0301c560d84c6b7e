// The walk of client pixel images: row strides under every alignment rule,
// the skips, bottom-up destinations and volumes, observed through the rows a
// pipeline receives; and one walk through a real upload pipeline.
#include <gtest/gtest.h>

#include <vector>

#include "Common/ICD/GL/Pixel/PixelRequest.h"
#include "Common/ICD/GL/Texture/PixelImageWalk.h"

namespace {

// Records the client and destination row of every call.
class RowRecorder : public PixelRunBase {
public:
    void run(void* pvClient, void* pvSurface) override {
        client.push_back(static_cast<const uint8_t*>(pvClient));
        dest.push_back(static_cast<uint8_t*>(pvSurface));
    }
    std::vector<const uint8_t*> client;
    std::vector<uint8_t*> dest;
};

struct Walk {
    RowRecorder rows;
    PixelStoreHalf store;
    PixelPipelineRequest request;
    uint8_t source[4096] = {};
    uint8_t dest[4096] = {};

    Walk() { request.span.Set(&rows, &store, 0); }
    // Offsets of the client rows from the image's start.
    std::vector<long> ClientOffsets() const {
        std::vector<long> out;
        for (const uint8_t* p : rows.client) out.push_back(long(p - source));
        return out;
    }
};

TEST(PixelImageWalk, RowStridesByAlignment) {
    struct Case {
        GLenum format, type;
        GLint width, alignment, rowLength;
        long strideBytes;
    };
    const Case cases[] = {
        {0x1907, 0x1401, 3, 4, 0, 12}, {0x1907, 0x1401, 3, 1, 0, 9},   // RGB bytes
        {0x1907, 0x8363, 3, 4, 0, 8},                                  // RGB 5_6_5: 4 elements
        {0x1900, 0x1A00, 10, 4, 0, 4}, {0x1900, 0x1A00, 10, 1, 0, 2},  // bitmaps
        {0x1908, 0x1406, 3, 8, 0, 48},                                 // floats at alignment 8: 3 x 16
        {0x1909, 0x1403, 3, 8, 0, 8},                                  // shorts: 6 bytes padded to 8
        {0x1909, 0x1401, 5, 2, 7, 8},                                  // the row length, not the width
        {0x190A, 0x1401, 1, 8, 0, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.format << "/" << c.type << " width " << std::dec << c.width
                                        << " alignment " << c.alignment);
        Walk w;
        w.store.alignment = c.alignment;
        w.store.rowLength = c.rowLength;
        w.request.Init(c.width, 3, c.format, c.type, 16, w.source, w.dest);
        ASSERT_EQ(w.rows.client.size(), 3u);
        EXPECT_EQ(w.ClientOffsets(), (std::vector<long>{0, c.strideBytes, 2 * c.strideBytes}));
        EXPECT_EQ(w.rows.dest[2] - w.dest, 32);
    }
}

TEST(PixelImageWalk, SkipsAndDestinationOrder) {
    {  // skip pixels and rows of a GL_RGBA / GL_UNSIGNED_SHORT image: (4 x 2 + 16 x 1) x 2 bytes in.
        Walk w;
        w.store.skipPixels = 2;
        w.store.skipRows = 1;
        w.store.rowLength = 4;
        w.request.Init(3, 2, 0x1908, 0x1403, 24, w.source, w.dest);
        EXPECT_EQ(w.ClientOffsets(), (std::vector<long>{48, 80}));
    }
    {  // a negative destination stride fills bottom-up from the last row
        Walk w;
        w.request.Init(2, 3, 0x1908, 0x1401, -8, w.source, w.dest + 16);
        ASSERT_EQ(w.rows.dest.size(), 3u);
        EXPECT_EQ(w.rows.dest[0] - w.dest, 16);
        EXPECT_EQ(w.rows.dest[2] - w.dest, 0);
    }
    {  // one row: skip pixels apply, skip rows do not
        Walk w;
        w.store.skipPixels = 3;
        w.store.skipRows = 5;
        w.request.Init1D(4, 0x1907, 0x1401, w.source, w.dest);
        EXPECT_EQ(w.ClientOffsets(), (std::vector<long>{9}));
    }
    {  // bitmaps skip rows in bytes and leave skip pixels to their pipeline
        Walk w;
        w.store.skipPixels = 9;
        w.store.skipRows = 2;
        w.store.alignment = 1;
        w.request.Init(12, 2, 0x1900, 0x1A00, 4, w.source, w.dest);
        EXPECT_EQ(w.ClientOffsets(), (std::vector<long>{4, 6}));
    }
}

TEST(PixelImageWalk, VolumesSkipImagesAndStepByImageHeight) {
    {  // 4 x 4 x 2 GL_RGBA bytes, skip images 1: 64 bytes in
        Walk w;
        w.store.skipImages = 1;
        w.request.Run(4, 4, 2, 0x1908, 0x1401, 16, 64, w.source, w.dest);
        ASSERT_EQ(w.rows.client.size(), 8u);
        EXPECT_EQ(w.ClientOffsets()[0], 64);
        EXPECT_EQ(w.ClientOffsets()[4], 128);
        EXPECT_EQ(w.rows.dest[4] - w.dest, 64);
    }
    {  // an image height above the height spaces the images by it
        Walk w;
        w.store.imageHeight = 6;
        w.request.Run(2, 2, 2, 0x1909, 0x1401, 2, 4, w.source, w.dest);
        EXPECT_EQ(w.ClientOffsets(), (std::vector<long>{0, 4, 24, 28}));
    }
    {  // a negative depth walks nothing
        Walk w;
        w.request.Run(2, 2, -1, 0x1909, 0x1401, 2, 4, w.source, w.dest);
        EXPECT_TRUE(w.rows.client.empty());
    }
}

// GL_DEPTH_STENCIL / GL_UNSIGNED_INT_24_8 rows into D24S8 storage through the
// pixel path's pipeline (which keeps each 32-bit texel as it is), with a row
// length wider than the image and one pixel skipped: each destination row
// receives the texels of its own client row.
TEST(PixelImageWalk, UploadThroughARealPipeline) {
    GlobalAllocator::Acquire();
    GLErrorRecord errors;
    {
        PixelModeState mode(&errors, nullptr);
        PixelStoreHalf store;
        store.rowLength = 3;
        store.skipPixels = 1;
        PixelRequest request;
        request.init(&store, &mode, nullptr);
        PixelPipeline* pipeline = CreatePixelPipeline(&request, 2, 0x84F9, 0x84FA, 75, 1);
        ASSERT_NE(pipeline, nullptr);
        const uint32_t client[6] = {0xEEEEEEEE, 0x11223344, 0x55667788, 0xEEEEEEEE, 0x99AABBCC, 0xDDEEFF00};
        uint32_t texels[2][2] = {};
        PixelPipelineRequest walk;
        walk.span.Set(pipeline, &store, 0);
        walk.Init(2, 2, 0x84F9, 0x84FA, 8, client, texels);
        EXPECT_EQ(texels[0][0], 0x11223344u);
        EXPECT_EQ(texels[0][1], 0x55667788u);
        EXPECT_EQ(texels[1][0], 0x99AABBCCu);
        EXPECT_EQ(texels[1][1], 0xDDEEFF00u);
        delete pipeline;
    }
    GlobalAllocator::Release();
}

}  // namespace
