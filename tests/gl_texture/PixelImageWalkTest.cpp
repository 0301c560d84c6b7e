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
    {   // skip pixels and rows of a GL_RGBA / GL_UNSIGNED_SHORT image: (4 x 2 + 16 x 1) x 2 bytes in.
        Walk w;
        w.store.skipPixels = 2;
        w.store.skipRows = 1;
        w.store.rowLength = 4;
        w.request.Init(3, 2, 0x1908, 0x1403, 24, w.source, w.dest);
        EXPECT_EQ(w.ClientOffsets(), (std::vector<long>{48, 80}));
    }
    {   // a negative destination stride fills bottom-up from the last row
        Walk w;
        w.request.Init(2, 3, 0x1908, 0x1401, -8, w.source, w.dest + 16);
        ASSERT_EQ(w.rows.dest.size(), 3u);
        EXPECT_EQ(w.rows.dest[0] - w.dest, 16);
        EXPECT_EQ(w.rows.dest[2] - w.dest, 0);
    }
    {   // one row: skip pixels apply, skip rows do not
        Walk w;
        w.store.skipPixels = 3;
        w.store.skipRows = 5;
        w.request.Init1D(4, 0x1907, 0x1401, w.source, w.dest);
        EXPECT_EQ(w.ClientOffsets(), (std::vector<long>{9}));
    }
    {   // bitmaps skip rows in bytes and leave skip pixels to their pipeline
        Walk w;
        w.store.skipPixels = 9;
        w.store.skipRows = 2;
        w.store.alignment = 1;
        w.request.Init(12, 2, 0x1900, 0x1A00, 4, w.source, w.dest);
        EXPECT_EQ(w.ClientOffsets(), (std::vector<long>{4, 6}));
    }
}

TEST(PixelImageWalk, VolumesSkipImagesAndStepByImageHeight) {
    {   // 4 x 4 x 2 GL_RGBA bytes, skip images 1: 64 bytes in
        Walk w;
        w.store.skipImages = 1;
        w.request.Run(4, 4, 2, 0x1908, 0x1401, 16, 64, w.source, w.dest);
        ASSERT_EQ(w.rows.client.size(), 8u);
        EXPECT_EQ(w.ClientOffsets()[0], 64);
        EXPECT_EQ(w.ClientOffsets()[4], 128);
        EXPECT_EQ(w.rows.dest[4] - w.dest, 64);
    }
    {   // an image height above the height spaces the images by it
        Walk w;
        w.store.imageHeight = 6;
        w.request.Run(2, 2, 2, 0x1909, 0x1401, 2, 4, w.source, w.dest);
        EXPECT_EQ(w.ClientOffsets(), (std::vector<long>{0, 4, 24, 28}));
    }
    {   // a negative depth walks nothing
        Walk w;
        w.request.Run(2, 2, -1, 0x1909, 0x1401, 2, 4, w.source, w.dest);
        EXPECT_TRUE(w.rows.client.empty());
    }
}

TEST(PixelImageWalk, UploadThroughARealPipeline) {
    GlobalAllocator::Acquire();
    GLErrorRecord errors;
    {
        PixelModeState mode(&errors, nullptr);
        PixelStoreHalf store;  // alignment 4: rows of 3 RGB texels are 12 bytes apart
        PixelRequest request;
        request.init(&store, &mode, nullptr);
        PixelPipeline* pipeline = CreatePixelPipeline(&request, 3, 0x1907, 0x1401, 31, 1);
        ASSERT_NE(pipeline, nullptr);
        const uint8_t client[24] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0xEE, 0xEE, 0xEE,
                                    10, 11, 12, 13, 14, 15, 16, 17, 18, 0xEE, 0xEE, 0xEE};
        uint8_t texels[2][12] = {};
        PixelPipelineRequest walk;
        walk.span.Set(pipeline, &store, 0);
        walk.Init(3, 2, 0x1907, 0x1401, 12, client, texels);
        const uint8_t want[2][12] = {{1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255},
                                     {10, 11, 12, 255, 13, 14, 15, 255, 16, 17, 18, 255}};
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 12; ++x) EXPECT_EQ(texels[y][x], want[y][x]) << y << "," << x;
        delete pipeline;
    }
    GlobalAllocator::Release();
}

}  // namespace
