// Depth, depth-stencil and colour-index pipelines and the depth and stencil
// transfer steps.
#include <cmath>
#include <vector>

#include "Common/ICD/GL/API/GLDrawTable.h"
#include "Common/ICD/GL/Pixel/ClientStages.h"
#include "Common/ICD/GL/Pixel/DepthIndexPipelines.h"
#include "PixelTestSupport.h"

using namespace pixeltest;

namespace {

struct Emitted {
    float x, y, z, w;
};
// Serves as both draw table and colour sink, so one object collects everything a drawing pipeline
// emits. Vertices arrive through the table's Vertex4f entry and colours through the virtual
// Color4f; both are kept in call order, which the tests rely on when they index the vectors.
class RecordingTable final : public GLInertDrawTable, public PixelColorSink {
public:
    RecordingTable() {
        // The cast turns a member pointer of this class into one of the base class. Calling it is
        // defined only when the table it is called on really is a RecordingTable.
        entries.Vertex4f =
            static_cast<void (GLDrawTable::*)(GLfloat, GLfloat, GLfloat, GLfloat)>(&RecordingTable::OnVertex);
    }
    void OnVertex(GLfloat x, GLfloat y, GLfloat z, GLfloat w) { vertices.push_back({x, y, z, w}); }
    void Color4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a) override { colors.push_back({r, g, b, a}); }
    std::vector<Emitted> vertices;
    std::vector<std::vector<float>> colors;
};

// Stand-ins for the 24/8 stages of the packed depth-stencil type: a client
// word holds the depth in bits 8-31 and the stencil in bits 0-7.
class Unpack248 final : public PixelConverter {
public:
    using PixelConverter::PixelConverter;
    // The last argument is ignored, so pixels are converted in order whatever it says; a count of
    // 0 or less writes nothing.
    void process(const void* s, void* d, MUINT8) override {
        for (MINT32 i = 0; i < count; ++i) {
            const uint32_t w = static_cast<const uint32_t*>(s)[i];
            const uint32_t d24 = w >> 8;
            // The top 8 depth bits are repeated below the 24-bit field so that the range ends stay
            // exact: 0xFFFFFF widens to 0xFFFFFFFF and 0 stays 0, while 0x800000 becomes
            // 0x80000080.
            static_cast<DepthStencilPair*>(d)[i] = {w & 0xFF, (d24 << 8) | (d24 >> 16)};
        }
    }
};
class Write248To75 final : public PixelConverter {
public:
    using PixelConverter::PixelConverter;
    void process(const void* s, void* d, MUINT8) override {
        for (MINT32 i = 0; i < count; ++i) {
            const DepthStencilPair p = static_cast<const DepthStencilPair*>(s)[i];
            // Dropping the low 8 depth bits undoes the widening in Unpack248, so an untransferred
            // pair gives its client word back.
            static_cast<uint32_t*>(d)[i] = (p.depth & 0xFFFFFF00u) | (p.stencil & 0xFF);
        }
    }
};

// The target names the recording table for both draw calls and colours. The raster position of x
// 4, y 6 is the origin from which the expected vertex positions are worked out.
class DepthIndexTest : public PixelTest {
protected:
    PixelStoreHalf store;
    RecordingTable table;
    PixelDrawTarget target{&table, &table, 0};
    GLfloat raster[4] = {4.0f, 6.0f, 0.5f, 1.0f};
};

TEST_F(DepthIndexTest, DepthTransferRows) {
    mode->scale[4] = 2.0f;
    mode->bias[4] = -0.5f;
    // Each result is depth x 2 - 0.5, clamped to 0..1: 0.5 stays 0.5, 0.9 gives 1.3 and so 1, 0.1
    // gives -0.3 and so 0.
    const float rows[][2] = {{0.25f, 0.0f}, {0.5f, 0.5f}, {0.9f, 1.0f}, {0.1f, 0.0f}};
    for (const auto& r : rows) EXPECT_EQ(ApplyDepthTransfer(*mode, r[0]), r[1]) << r[0];
}

TEST_F(DepthIndexTest, StencilTransferRows) {
    struct Row {
        MINT32 shift, offset;
        uint32_t in, out;
    };
    // Positive shifts go left and negative ones go right without sign extension, then the offset
    // is added modulo 2^32. Shift distances count modulo 32: 33 acts as 1 (3 becomes 6), -33 as
    // one to the right (8 becomes 4), and INT32_MIN as no shift at all.
    const Row rows[] = {{2, 1, 3, 13},       {-1, 0, 3, 1},           {-1, 0, 0x80000000u, 0x40000000u},
                        {33, 0, 3, 6},       {0, -1, 0, 0xFFFFFFFFu}, {-33, 0, 8, 4},
                        {INT32_MIN, 0, 5, 5}};
    for (const Row& r : rows) {
        mode->indexShift = r.shift;
        mode->indexOffset = r.offset;
        EXPECT_EQ(ApplyStencilTransfer(*mode, r.in), r.out) << r.shift << " " << r.in;
    }
    mode->indexShift = 0;
    mode->indexOffset = 0;
    const GLuint map[4] = {10, 11, 12, 13};
    mode->SetMap(0x0C71, 4, map);
    mode->mapStencil = 1;
    // The index is masked by the map size less one: 6 & 3 = 2, which selects 12.
    EXPECT_EQ(ApplyStencilTransfer(*mode, 6), 12u);
}

// The final conversion of a stencil index (GL 2.0 section 4.3.2): masked by
// the type's table 4.8 mask, or for GL_FLOAT the integer index as a float,
// below 0 when an offset took it there.
TEST_F(DepthIndexTest, StencilIndicesPackAsTheTypeAsks) {
    const uint32_t in[3] = {5, 300, 0xFFFFFFF0u};  // the last is 0 with an offset of -16
    float f[3];
    ClientStencilPackStage<PlainType::Float>(3).process(in, f, 0);
    EXPECT_EQ(f[0], 5.0f);
    EXPECT_EQ(f[1], 300.0f);
    EXPECT_EQ(f[2], -16.0f);
    uint16_t us[3];
    ClientStencilPackStage<PlainType::Ushort>(3).process(in, us, 0);
    EXPECT_EQ(us[1], 300u);
    EXPECT_EQ(us[2], 0xFFF0u);
    int8_t b[3];
    // The signed type keeps only 7 bits, so results are never negative: 300 gives 44, and
    // 0xFFFFFFF0 gives 0x70.
    ClientStencilPackStage<PlainType::Byte>(3).process(in, b, 0);
    EXPECT_EQ(b[1], 300 & 0x7F);
    EXPECT_EQ(b[2], 0x70);
}

TEST_F(DepthIndexTest, DepthStencilPairsKeepTheirDepthToFloatPrecision) {
    for (uint32_t w : {0u, 0x80000000u, 0xFFFFFFFFu, 0x12345678u, 0x00000101u}) {
        DepthStencilPair p{7, w};
        ApplyDepthStencilTransfer(*mode, p);
        // Only this cast rounds to single precision; the rest runs in long double. A float has 24
        // significant bits, so a depth such as 0x12345678 need not come back exactly, and the
        // expected value has to pass through the same rounding.
        const long double f = static_cast<float>(w / 4294967295.0L);
        const uint32_t want = static_cast<uint32_t>(std::floor(f * 4294967295.0L + 0.5L));
        EXPECT_EQ(p.depth, want) << std::hex << w;
        EXPECT_EQ(p.stencil, 7u);
    }
    mode->scale[4] = 4.0f;
    DepthStencilPair p{1, 0x80000000u};
    ApplyDepthStencilTransfer(*mode, p);
    EXPECT_EQ(p.depth, 0xFFFFFFFFu);
    // The scale of 4 and the saturated depth from the step before still apply: 1 x 4 - 8 = -4,
    // which clamps to 0.
    mode->bias[4] = -8.0f;
    ApplyDepthStencilTransfer(*mode, p);
    EXPECT_EQ(p.depth, 0u);
}

TEST_F(DepthIndexTest, DepthPipelinesConvertTransferAndDraw) {
    // Upload GL_UNSIGNED_SHORT depth into group 75 with scale 0.5.
    mode->scale[4] = 0.5f;
    auto* up = MNew<DepthUploadPipeline>(&store, mode, 2);
    up->clientReader = MNew<ClientDepthToFloatStage<PlainType::Ushort>>(2);
    up->destWriter = MNew<DepthReadbackStage15Dest75>(2);
    up->scratch = static_cast<GLfloat*>(AllocPixelSpan(2, 4));
    up->byteOrder = MNew<NoByteSwap>(2);
    const uint16_t depth[2] = {65535, 0};
    uint32_t texels[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
    up->run(const_cast<uint16_t*>(depth), texels);
    // 65535 reads as 1.0 and scales to 0.5, which rounds to 0x800000 in the 24-bit field. The
    // texels start as all ones, so the zero low byte shows that the writer overwrites those bits
    // too.
    EXPECT_EQ(texels[0], 0x80000000u);
    EXPECT_EQ(texels[1], 0u);
    delete up;
    // Read back into GL_FLOAT.
    auto* rd = MNew<DepthReadbackPipeline>(&store, mode, 2);
    rd->destReader = MNew<DepthReadbackStage14Dest75>(2);
    rd->clientWriter = MNew<FloatToClientDepthStage<PlainType::Float>>(2);
    rd->scratch = static_cast<GLfloat*>(AllocPixelSpan(2, 4));
    rd->byteOrder = MNew<NoByteSwap>(2);
    float back[2];
    // The client pointer comes first in this direction as well, although it is now the output.
    rd->run(back, texels);
    // The scale of 0.5 is applied a second time on the way back, so the result is about 0.25. The
    // inner cast repeats the reader's rounding to float.
    EXPECT_EQ(back[0], static_cast<float>(static_cast<float>(8388608.0 / 16777215.0) * 0.5f));
    delete rd;
    // Draw: every vertex of pixel i carries its transferred depth.
    mode->scale[4] = 0.0f;
    mode->bias[4] = 0.25f;
    mode->SetZoom(2.0f, 2.0f);
    auto* dq = MNew<DepthToQuadsPipeline>(&store, mode, 2, raster, &target);
    dq->clientReader = MNew<ClientDepthToFloatStage<PlainType::Ushort>>(2);
    dq->scratch = static_cast<GLfloat*>(AllocPixelSpan(2, 4));
    dq->byteOrder = MNew<NoByteSwap>(2);
    dq->run(const_cast<uint16_t*>(depth), nullptr);
    ASSERT_EQ(table.vertices.size(), 8u);
    for (const Emitted& v : table.vertices) EXPECT_EQ(v.z, 0.25f);
    // Each pixel emits four vertices, so number 4 opens the second quad: raster x 4 plus one pixel
    // at zoom 2 gives 6.
    EXPECT_EQ(table.vertices[4].x, 6.0f);
    EXPECT_EQ(dq->row, 1);
    delete dq;
}

TEST_F(DepthIndexTest, DepthStencilToQuadsWritesAndCountsRows) {
    mode->indexOffset = 1;
    auto* p = MNew<DepthStencilToQuadsPipeline>(&store, mode, 2, raster, &target);
    p->clientReader = MNew<Unpack248>(2);
    p->destWriter = MNew<Write248To75>(2);
    p->scratch = static_cast<DepthStencilPair*>(AllocPixelSpan(2, 8));
    p->byteOrder = MNew<NoByteSwap>(2);
    const uint32_t client[2] = {0xFFFFFF05u, 0x00000009u};
    uint32_t texels[2] = {};
    p->run(const_cast<uint32_t*>(client), texels);
    // The offset of 1 turns stencil 5 into 6, while the full depth passes through unchanged. With
    // a writer set, the row lands in the texels and no vertices are drawn, yet the row counter
    // still advances.
    EXPECT_EQ(texels[0], 0xFFFFFF06u);
    EXPECT_EQ(texels[1], 0x0000000Au);
    EXPECT_TRUE(table.vertices.empty());
    EXPECT_EQ(p->row, 1);
    delete p;
}

TEST_F(DepthIndexTest, IndexPipelinesMapIndicesToColours) {
    std::vector<float> red(8);
    for (int i = 0; i < 8; ++i) red[i] = i / 8.0f;
    mode->SetMap(0x0C72, 8, red.data());
    // 5.9 uses index 5; -1.5 becomes 0xFFFFFFFF, masked to 7.
    const float idx[2] = {5.9f, -1.5f};
    auto* p = MNew<IndexPipeline>(&store, mode, 2);
    p->clientReader = MNew<ClientIndexStage<PlainType::Float>>(2);
    p->destWriter = MNew<QuadToDest31>(2);
    p->indices = static_cast<GLfloat*>(AllocPixelSpan(2, 4));
    p->quads = static_cast<FloatQuad*>(AllocPixelSpan(2, 16));
    p->byteOrder = MNew<NoByteSwap>(2);
    uint8_t texels[8];
    p->run(const_cast<float*>(idx), texels);
    // 5/8 x 255 + 0.5 = 159.875, stored as 159. Texels take four bytes each, so byte 4 is the red
    // of the second pixel.
    EXPECT_EQ(texels[0], static_cast<uint8_t>(5 / 8.0 * 255 + 0.5));
    EXPECT_EQ(texels[4], static_cast<uint8_t>(7 / 8.0 * 255 + 0.5));
    EXPECT_EQ(texels[3], 0);  // I_TO_A holds its one entry, 0
    delete p;
    auto* m = MNew<IndexMapPipeline>(&store, mode, 2, raster, &target);
    m->clientReader = MNew<ClientIndexStage<PlainType::Float>>(2);
    m->indices = static_cast<GLfloat*>(AllocPixelSpan(2, 4));
    m->byteOrder = MNew<NoByteSwap>(2);
    m->run(const_cast<float*>(idx), nullptr);
    ASSERT_EQ(table.colors.size(), 2u);
    EXPECT_EQ(table.colors[0][0], 5 / 8.0f);
    EXPECT_EQ(table.vertices.size(), 2u);
    // One colour and one vertex are emitted per pixel here, not a quad; the second sits one unit
    // right of raster x 4.
    EXPECT_EQ(table.vertices[1].x, 5.0f);
    EXPECT_EQ(m->row, 1);
    delete m;
    // NaN and values beyond the integer range have fixed results here, because a plain C++ cast of
    // them would be undefined.
    EXPECT_EQ(IndexFromFloat(NAN), 0u);
    EXPECT_EQ(IndexFromFloat(1.0e30f), 0xFFFFFFFFu);
}

}  // namespace
