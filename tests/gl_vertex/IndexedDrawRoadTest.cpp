// glDrawElements in copy mode on the simulated board, with either
// requester: the range method writes the vertices from the smallest index to
// the largest once into the vertex DMA buffer, the indices rebased to that
// range into the index DMA buffer, and queues one draw record; sparse, short
// or long 32-bit lists go vertex by vertex through the layout's indexed twin;
// a draw the DMA buffers cannot take is replayed through glArrayElement.
// The link device decodes each record from the DMA memory it names, and the
// board's command buffer shows the indexed draws.
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

#include "Common/ICD/GL/Vertex/GlDeviceAggregate.h"
#include "Common/ICD/OS/MSOS/WGLMonitor.h"
#include "Common/ICD/OS/WDDM/GLCoreLink.h"
#include "gl_vertex/VertexRoadRig.h"

namespace {

using rsroad::Mode;
using namespace vertexroad;

constexpr GLenum kVertexArray = 0x8074, kUByte = 0x1401, kUShort = 0x1403, kUInt = 0x1405, kFloat = 0x1406;
constexpr GLenum kLighting = 0x0B50;
constexpr MUINT32 kIndexDraw16 = 0x26;

class IndexedRoad : public VertexRoad {
protected:
    void Use(MUINT32 n) {
        v.clear();
        for (MUINT32 i = 0; i < n; ++i) {
            v.push_back(GLfloat(i % 251));
            v.push_back(GLfloat(i / 251) * 0.5f);
            v.push_back(0.25f);
        }
        GLEntry::glVertexPointer(3, kFloat, 0, v.data());
        GLEntry::glEnableClientState(kVertexArray);
    }
    template <class Index>
    void Expect(GLenum mode, const std::vector<Index>& idx) {
        std::vector<Position> p;
        for (Index i : idx) p.push_back({v[3 * size_t(i)], v[3 * size_t(i) + 1], v[3 * size_t(i) + 2], 1.0f});
        Decompose(GlShape(mode), p, &expected);
    }
    void Settle() {
        GLEntry::glFinish();
        ExpectDrawn();
        EXPECT_EQ(GLEntry::glGetError(), 0u);
        device->prims.clear();
        expected.clear();
    }
    // The copied indices of a record, read from the index DMA memory.
    std::vector<MUINT32> RecordIndices(const DecodingLinkDevice::Record& r) {
        return DecodingLinkDevice::Indices(std::vector<MUINT8>(board->indices.Start(), board->indices.End()),
                                           r.indexOffset, r.count, r.indexSize);
    }
    MUINT32 VertexBytesWritten(const MUINT8* before) { return MUINT32(board->vertices.WritePointer() - before); }
    std::vector<GLfloat> v;
};

// The range: the indices' smallest to largest (8-bit 0-255: 256 vertices),
// or the locked range with the indices rebased to its first; a line loop
// closes on its first index as a strip.
TEST_P(IndexedRoad, TheRangeMethodWritesTheSpanOnceAndRebasesTheIndices) {
    Start();
    if (HasFatalFailure()) return;
    Use(300);
    std::vector<GLubyte> bytes(256);
    std::iota(bytes.begin(), bytes.end(), 0);
    std::reverse(bytes.begin(), bytes.end());
    const MUINT8* before = board->vertices.WritePointer();
    GLEntry::glDrawElements(POINTS, 256, kUByte, bytes.data());
    ASSERT_EQ(device->queued.size(), 1u);
    EXPECT_EQ(VertexBytesWritten(before), 256 * path->m_oArrays.copy.vertexSize) << "each vertex of 0-255 once";
    EXPECT_EQ(device->queued[0].count, 256u);
    EXPECT_EQ(device->queued[0].indexSize, 1u);
    EXPECT_EQ(RecordIndices(device->queued[0]), std::vector<MUINT32>(bytes.begin(), bytes.end())) << "smallest index 0";
    Expect(POINTS, bytes);
    Settle();

    // Locked first 10, count 20: vertices 10-29, indices 2, 3, 4.
    GLEntry::glLockArraysEXT(10, 20);
    const std::vector<GLushort> three = {12, 13, 14};
    before = board->vertices.WritePointer();
    GLEntry::glDrawElements(TRIANGLES, 3, kUShort, three.data());
    GLEntry::glUnlockArraysEXT();
    ASSERT_EQ(device->queued.size(), 2u);
    EXPECT_EQ(VertexBytesWritten(before), 20 * path->m_oArrays.copy.vertexSize);
    EXPECT_EQ(RecordIndices(device->queued[1]), (std::vector<MUINT32>{2, 3, 4}));
    Expect(TRIANGLES, three);
    Settle();

    // GL_LINE_LOOP 7, 9, 11: four indices 0, 2, 4, 0 drawn as a strip.
    const std::vector<GLushort> loop = {7, 9, 11};
    GLEntry::glDrawElements(LINE_LOOP, 3, kUShort, loop.data());
    ASSERT_EQ(device->queued.size(), 3u);
    EXPECT_EQ(device->queued[2].code, 2u) << "the line strip's code";
    EXPECT_EQ(RecordIndices(device->queued[2]), (std::vector<MUINT32>{0, 2, 4, 0}));
    Expect(LINE_LOOP, loop);
    Settle();

    // On the board: the record is a 16-bit indexed draw of the rebased indices.
    device->FlushPendingUpload();
    board->SubmitAndReadDraws();
    GLEntry::glLockArraysEXT(10, 20);
    GLEntry::glDrawElements(TRIANGLES, 3, kUShort, three.data());
    GLEntry::glUnlockArraysEXT();
    device->FlushPendingUpload();
    MUINT32 packets = 0;
    for (const std::vector<MUINT32>& p : board->SubmitAndReadDraws()) {
        if (((p[0] >> 24) & ~0x40u) != kIndexDraw16 || p.size() != 3) continue;
        packets += 1;
        const MUINT8* at = board->BoardMemory(p[1], 6);
        ASSERT_NE(at, nullptr);
        GLushort read[3];
        std::memcpy(read, at, sizeof read);
        EXPECT_EQ(read[0], 2);
        EXPECT_EQ(read[2], 4);
    }
    EXPECT_EQ(packets, 1u);
    Expect(TRIANGLES, three);
    Settle();
}

// 32-bit lists with an indexed twin: 50 indices go through the array draw
// (nothing in the index buffer), 500 spanning 300 vertices the range method.
TEST_P(IndexedRoad, LongShortOrSparse32BitListsGoThroughTheIndexedTwin) {
    Start();
    if (HasFatalFailure()) return;
    Use(400);
    GLEntry::glEnable(kLighting);  // a normal and no colour: the layout has a twin
    GLEntry::glNormal3f(0, 0, 1);
    std::vector<GLuint> fifty(51);
    for (MUINT32 i = 0; i < fifty.size(); ++i) fifty[i] = (i * 7) % 300;
    const MUINT8* indices = board->indices.WritePointer();
    GLEntry::glDrawElements(TRIANGLES, 51, kUInt, fifty.data());
    GLEntry::glFinish();
    ASSERT_NE(path->m_oArrays.indexed, nullptr) << "the layout has a twin";
    EXPECT_TRUE(device->queued.empty());
    EXPECT_EQ(board->indices.WritePointer(), indices) << "nothing copied into the index buffer";
    Expect(TRIANGLES, fifty);
    Settle();
    std::vector<GLuint> many(501);
    for (MUINT32 i = 0; i < many.size(); ++i) many[i] = 50 + i % 300;
    GLEntry::glDrawElements(TRIANGLES, 501, kUInt, many.data());
    EXPECT_EQ(device->queued.size(), 1u) << "the range method";
    Expect(TRIANGLES, many);
    Settle();
    GLEntry::glDisable(kLighting);
}

// Draws the DMA buffers cannot take are replayed through glBegin,
// glArrayElement and glEnd with the count given: a vertex range larger
// than the vertex buffer, indices without an index buffer to take them,
// and indices outside a locked range.
TEST_P(IndexedRoad, DrawsTheBuffersCannotTakeAreReplayed) {
    Start();
    if (HasFatalFailure()) return;
    Use(65536);
    const std::vector<GLushort> wide = {0, 65535, 3};
    GLEntry::glDrawElements(POINTS, 3, kUShort, wide.data());
    EXPECT_TRUE(device->queued.empty()) << "65536 vertices do not fit the vertex DMA buffer";
    Expect(POINTS, wide);
    Settle();
    // No index buffer to take the indices.
    path->AttachIndexBuffer(nullptr);
    const std::vector<GLubyte> six = {5, 4, 3, 2, 1, 0};
    GLEntry::glDrawElements(TRIANGLE_STRIP, 6, kUByte, six.data());
    path->AttachIndexBuffer(&board->indices);
    EXPECT_TRUE(device->queued.empty());
    Expect(TRIANGLE_STRIP, six);
    Settle();
    GLEntry::glLockArraysEXT(0, 5);
    const std::vector<GLushort> outside = {1, 2, 7};
    GLEntry::glDrawElements(TRIANGLES, 3, kUShort, outside.data());
    GLEntry::glUnlockArraysEXT();
    EXPECT_TRUE(device->queued.empty()) << "index 7 lies outside the locked range";
    Expect(TRIANGLES, outside);
    Settle();
}

// A batch holds one primitive type and one index size: a record of another
// code or size hands the queued ones to the hardware first.
TEST_P(IndexedRoad, ABatchIsCutWhenTheCodeOrIndexSizeChanges) {
    Start();
    if (HasFatalFailure()) return;
    Use(20);
    const std::vector<GLushort> tri = {0, 1, 2};
    const std::vector<GLubyte> tri8 = {3, 4, 5};
    GLEntry::glDrawElements(TRIANGLES, 3, kUShort, tri.data());
    const MUINT32 flushes = device->flushes;
    GLEntry::glDrawElements(TRIANGLES, 3, kUShort, tri.data());
    EXPECT_EQ(device->flushes, flushes) << "the same code and size";
    GLEntry::glDrawElements(TRIANGLE_STRIP, 3, kUShort, tri.data());
    EXPECT_EQ(device->flushes, flushes + 1) << "a new code";
    GLEntry::glDrawElements(TRIANGLE_STRIP, 3, kUByte, tri8.data());
    EXPECT_EQ(device->flushes, flushes + 2) << "a new index size";
    EXPECT_EQ(path->m_oArrays.lastQueuedCode, 5u);
    EXPECT_EQ(path->m_oArrays.lastQueuedIndexSize, 1u);
    Expect(TRIANGLES, tri);
    Expect(TRIANGLES, tri);
    Expect(TRIANGLE_STRIP, tri);
    Expect(TRIANGLE_STRIP, tri8);
    Settle();
}

// With no monitor to draw on, nothing is queued and every fill is closed.
TEST_P(IndexedRoad, NoMonitorToDrawOnDropsTheDraw) {
    Start();
    if (HasFatalFailure()) return;
    Use(20);
    WGLMonitor* m = WGLICDLink::Instance().GetPrimaryMonitor();
    ASSERT_NE(m, nullptr);
    m->m_ucInUse = 0;
    const std::vector<GLushort> tri = {0, 1, 2};
    GLEntry::glDrawElements(TRIANGLES, 3, kUShort, tri.data());
    m->m_ucInUse = 1;
    EXPECT_TRUE(device->queued.empty());
    EXPECT_FALSE(board->vertices.IsPending());
    EXPECT_FALSE(board->indices.IsPending());
    Settle();
}

// The device lock and the queued records: taken for the reason that queues
// a draw (26) it leaves them queued; taken for any other reason they reach
// the hardware before it returns. Taken again by its holder it nests and
// comes back to the holder's depth.
TEST_P(IndexedRoad, OnlyTheQueueingLockReasonLeavesTheRecordsQueued) {
    Start();
    if (HasFatalFailure()) return;
    Use(20);
    auto indexDraws = [&] {
        MUINT32 n = 0;
        for (const std::vector<MUINT32>& p : board->SubmitAndReadDraws()) n += ((p[0] >> 24) & ~0x40u) == kIndexDraw16;
        return n;
    };
    indexDraws();  // what the set-up sent
    const std::vector<GLushort> tri = {4, 5, 6};
    GLEntry::glDrawElements(TRIANGLES, 3, kUShort, tri.data());
    ASSERT_EQ(device->queued.size(), 1u);
    GlDeviceAggregate* d = context->Device();
    const MUINT32 flushes = device->flushes;
    DeviceLock::Acquire(d, DeviceLock::kLockQueueDraw);
    EXPECT_EQ(device->flushes, flushes) << "reason 26 draws nothing queued";
    DeviceLock::Release();
    EXPECT_EQ(indexDraws(), 0u) << "the record is still queued";

    DeviceLock::Acquire(d, 12);
    EXPECT_EQ(device->flushes, flushes + 1) << "another reason: the queued records first";
    const MUINT32 depth = DeviceLock::HeldDepth();
    EXPECT_EQ(depth, 1u);
    DeviceLock::Acquire(d, 12);  // nested: no wait
    EXPECT_EQ(DeviceLock::HeldDepth(), depth + 1);
    DeviceLock::Release();
    EXPECT_EQ(DeviceLock::HeldDepth(), depth) << "held as often as before the nested call";
    DeviceLock::Release();
    EXPECT_EQ(DeviceLock::HeldDepth(), 0u);
    EXPECT_EQ(indexDraws(), 1u) << "the record went to the hardware";
    Expect(TRIANGLES, tri);
    Settle();
}

// The path letting go of its vertex buffer (a buffer set handed back, the
// core buffer dropped) with a record queued and nothing else to draw: the
// record reaches the hardware then, not never.
TEST_P(IndexedRoad, LettingGoOfTheVertexBufferDrawsTheQueuedRecords) {
    Start();
    if (HasFatalFailure()) return;
    Use(20);
    board->SubmitAndReadDraws();  // what the set-up sent
    const std::vector<GLushort> tri = {4, 5, 6};
    GLEntry::glDrawElements(TRIANGLES, 3, kUShort, tri.data());
    ASSERT_EQ(device->queued.size(), 1u);
    path->AttachVertexBuffer(nullptr);
    MUINT32 packets = 0;
    for (const std::vector<MUINT32>& p : board->SubmitAndReadDraws())
        packets += ((p[0] >> 24) & ~0x40u) == kIndexDraw16;
    EXPECT_EQ(packets, 1u) << "the queued record went to the hardware";
    path->AttachVertexBuffer(buffer);
    Expect(TRIANGLES, tri);
    Settle();
}

INSTANTIATE_TEST_SUITE_P(BothRequesters, IndexedRoad, ::testing::Values(Mode::Direct, Mode::Kernel), rsroad::ModeName);

}  // namespace
