// Immediate mode end to end on the simulated board, with either requester:
// glBegin, glVertex and glEnd through the GL entry points reach the hardware
// vertex path, which builds its vertices in a vertex buffer whose lists the
// GL link's device record draws from the vertex DMA buffer. The device
// double passes every list on to the link and decodes it at once against the
// vertex bytes in the DMA memory, so the tests compare the primitives the
// hardware would draw (triangles with their winding, segments, points, as
// positions) with what GL 2.0 defines for the calls that made them; the
// command buffer read back from board memory holds the range draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "Common/ICD/GL/Vertex/GLBufferSetPool.h"
#include "Common/ICD/OS/WDDM/GLDeviceRecordLink.h"
#include "Common/ICD/GL/Vertex/VertexBuffer.h"
#include "gl_immediate/ImmediateSupport.h"
#include "gl_vertex/BoardVertexLink.h"
#include "gl_vertex/GlPrimitives.h"
#include "gl_vertex/VertexRoadRig.h"
#include "core/runtime/GlobalAllocator.h"
#include "tests/rs_e2e/RoadFixture.h"

namespace {

using rsroad::Mode;
using namespace glprim;
using namespace vertexroad;

class ImmediateRoad : public VertexRoad {};

TEST_P(ImmediateRoad, EveryModeDrawsGlsPrimitivesFromTheBoard) {
    Start();
    if (HasFatalFailure()) return;
    const MUINT32 counts[10] = {3, 6, 5, 4, 9, 7, 6, 8, 8, 5};
    for (GLenum mode = POINTS; mode <= POLYGON; ++mode) Draw(mode, Positions(counts[mode]));
    const MUINT32 lists = device->lists;
    GLEntry::glFinish();
    EXPECT_EQ(device->lists, lists + 1) << "glFinish sends the list the primitives are in";
    ExpectDrawn();
    const std::vector<std::vector<MUINT32>> ranges = BoardRanges();
    EXPECT_EQ(ranges.size(), device->ranges) << "one range draw in the command buffer per list range";
}

TEST_P(ImmediateRoad, ColoursReachTheBoardWithTheirVertices) {
    Start();
    if (HasFatalFailure()) return;
    GLEntry::glBegin(TRIANGLES);
    GLEntry::glColor4f(1.0f, 0.0f, 0.0f, 1.0f);
    GLEntry::glVertex3f(0, 0, 0);
    GLEntry::glColor4f(0.0f, 1.0f, 0.0f, 0.5f);
    GLEntry::glVertex3f(1, 0, 0);
    GLEntry::glColor4f(0.0f, 0.0f, 1.0f, 0.25f);
    GLEntry::glVertex3f(0, 1, 0);
    GLEntry::glEnd();
    GLEntry::glFinish();
    ASSERT_EQ(device->colors.size(), 3u);
    EXPECT_EQ(device->colors[0], (Position{1, 0, 0, 1}));
    EXPECT_EQ(device->colors[1], (Position{0, 1, 0, 0.5f}));
    EXPECT_EQ(device->colors[2], (Position{0, 0, 1, 0.25f}));
    EXPECT_EQ(BoardRanges().size(), 1u);
}

// Long primitives wrap the buffer; a vertex with w != 1 inside a primitive
// widens the layout, so the open primitive starts again with its pending
// vertices converted: the drawn primitives are still GL's.
struct WrapRow {
    GLenum mode;
    MUINT32 count;
    MUINT32 widenAt;  // the first vertex with w = 2 (count: none)
};
const WrapRow kWrapRows[] = {
    {TRIANGLE_STRIP, 9000, 9000}, {TRIANGLE_FAN, 7000, 7000}, {LINE_LOOP, 6000, 6000}, {QUAD_STRIP, 5001, 5001},
    {TRIANGLES, 8, 2},            {TRIANGLE_STRIP, 8, 7},     {TRIANGLE_STRIP, 9, 4},  {TRIANGLE_FAN, 7, 5},
    {LINE_LOOP, 6, 3},            {LINE_LOOP, 5000, 4500},    {QUADS, 10, 6},          {QUAD_STRIP, 10, 5},
    {POLYGON, 6, 1},              {LINE_STRIP, 4, 3},         {POINTS, 4, 2},          {LINES, 5, 1},
};

TEST_P(ImmediateRoad, WrapsAndLayoutChangesInsideAPrimitiveKeepGlsPrimitives) {
    Start();
    if (HasFatalFailure()) return;
    for (const WrapRow& r : kWrapRows) {
        SCOPED_TRACE(testing::Message() << "mode " << r.mode << ", " << r.count << " vertices, w = 2 from "
                                        << r.widenAt);
        // Each row starts in the three-component layout.
        path->SelectVertexModeForEval(false);
        std::vector<Position> v = Positions(r.count);
        for (MUINT32 i = r.widenAt; i < r.count; ++i) v[i][3] = 2.0f;
        const size_t strides = device->strides.size();
        Draw(r.mode, v);
        if (r.widenAt < r.count) EXPECT_GT(device->strides.size(), strides) << "the vertex size changed inside";
        GLEntry::glFinish();
        ExpectDrawn();
        device->prims.clear();
        expected.clear();
    }
    EXPECT_FALSE(BoardRanges().empty());
}

// A layout change inside glBegin(GL_POLYGON) sends what is complete first,
// unless the polygon is drawn as lines: then it stays one primitive.
TEST_P(ImmediateRoad, APolygonDrawnAsLinesIsNeverSplitByALayoutChange) {
    Start();
    if (HasFatalFailure()) return;
    constexpr GLenum kFrontAndBack = 0x0408, kLine = 0x1B01, kFill = 0x1B02;
    for (GLenum polygonMode : {kFill, kLine}) {
        SCOPED_TRACE(polygonMode == kLine ? "GL_LINE" : "GL_FILL");
        GLEntry::glPolygonMode(kFrontAndBack, polygonMode);
        path->SelectVertexModeForEval(false);
        std::vector<Position> v = Positions(12);
        for (MUINT32 i = 5; i < v.size(); ++i) v[i][3] = 2.0f;
        const MUINT32 ranges = device->ranges;
        Draw(POLYGON, v);
        GLEntry::glFinish();
        ExpectDrawn();
        if (polygonMode == kLine)
            EXPECT_EQ(device->ranges - ranges, 1u) << "the polygon in one range";
        else
            EXPECT_GT(device->ranges - ranges, 1u) << "the complete part went out first";
        device->prims.clear();
        expected.clear();
    }
}

// Refuses every block; frees through the allocator that gave them.
class RefusingAllocator final : public IAllocator {
public:
    explicit RefusingAllocator(IAllocator* poReal) : m_poReal(poReal) {}
    void* Alloc(MUINT32) override { return nullptr; }
    void Free(void* pv) override { m_poReal->Free(pv); }

private:
    IAllocator* m_poReal;
};

// A whole polygon's pending vertices need room apart from the staging area:
// without it they are dropped with GL_OUT_OF_MEMORY, never read from memory
// the restart is writing, and the polygon goes on from the next vertex.
TEST_P(ImmediateRoad, PendingVerticesWithoutRoomAreDroppedWithOutOfMemory) {
    Start();
    if (HasFatalFailure()) return;
    constexpr GLenum kFrontAndBack = 0x0408, kLine = 0x1B01;
    GLEntry::glPolygonMode(kFrontAndBack, kLine);
    path->SelectVertexModeForEval(false);
    while (GLEntry::glGetError() != 0) {
    }
    std::vector<Position> v = Positions(12);
    for (MUINT32 i = 5; i < v.size(); ++i) v[i][3] = 2.0f;
    GLEntry::glBegin(POLYGON);
    for (MUINT32 i = 0; i < 5; ++i) GLEntry::glVertex4fv(v[i].data());
    IAllocator* real = g_poAllocator;
    RefusingAllocator refusing(real);
    g_poAllocator = &refusing;
    GLEntry::glVertex4fv(v[5].data());
    g_poAllocator = real;
    for (MUINT32 i = 6; i < v.size(); ++i) GLEntry::glVertex4fv(v[i].data());
    GLEntry::glEnd();
    EXPECT_EQ(GLEntry::glGetError(), GLenum(0x0505));
    GLEntry::glFinish();
    Decompose(GlShape(POLYGON), std::vector<Position>(v.begin() + 5, v.end()), &expected);
    ExpectDrawn();
}

// No vertex buffer attached by hand: the context's device, connected to the
// link's render core, draws into the buffer set the context took when it
// was made current.
TEST_P(ImmediateRoad, AContextMadeCurrentDrawsThroughItsBufferSet) {
    StartContext();
    if (HasFatalFailure()) return;
    GLBufferSet* set = context->Get()->m_poBufferSet;
    ASSERT_NE(set, nullptr);
    ASSERT_NE(set->m_oVertices.Start(), nullptr) << "the set's vertex buffer has memory on the link";
    EXPECT_EQ(set->m_oVertices.End() - set->m_oVertices.Start(), 1638400);
    VertexBuffer* vb = path->AttachedVertexBuffer();
    ASSERT_NE(vb, nullptr);
    EXPECT_EQ(vb->vertexDma, &set->m_oVertices);
    ASSERT_TRUE(board->DrawToTarget(context->Device()->CoreRecord())) << "the context's record draws to the target";
    GLEntry::glBegin(TRIANGLES);
    for (int i = 0; i < 6; ++i) GLEntry::glVertex3f(GLfloat(i), GLfloat(i % 3) * 0.25f, 0.5f);
    GLEntry::glEnd();
    GLEntry::glFinish();
    // The range draw in the command buffer read back from board memory, and
    // the vertices in the set's vertex buffer at the submission's offset.
    const std::vector<std::vector<MUINT32>> ranges =
        board->SubmitAndReadRanges(LinkMainContext(context->Device()->CoreRecord()));
    ASSERT_EQ(ranges.size(), 1u);
    ASSERT_GE(ranges[0].size(), 2u);
    // The list goes to the core in one draw over the whole list, whose range
    // covers the list's vertices from the first.
    EXPECT_EQ(ranges[0][0], 0u);
    EXPECT_EQ(ranges[0][1], 6u) << ::testing::PrintToString(ranges[0]);
    const MUINT8* pucVertices = set->m_oVertices.Start() + vb->vertexOffset;
    for (MUINT32 i = 0; i < 6; ++i) {
        GLfloat aaf[kWriterCount][4];
        DecodeVertex(path->m_oWrittenLayout, pucVertices + size_t(ranges[0][0] + i) * vb->stride, aaf);
        EXPECT_EQ((std::vector<GLfloat>{aaf[0][0], aaf[0][1], aaf[0][2]}),
                  (std::vector<GLfloat>{GLfloat(i), GLfloat(i % 3) * 0.25f, 0.5f}))
            << i;
    }
    EXPECT_FALSE(board->DeviceError());
    // Unbound, the context's path lets go of the set's buffer.
    context->Release();
    EXPECT_EQ(path->AttachedVertexBuffer(), nullptr);
    EXPECT_TRUE(context->MakeCurrent());
    EXPECT_NE(path->AttachedVertexBuffer(), nullptr) << "bound again: a set again";
}

INSTANTIATE_TEST_SUITE_P(BothRequesters, ImmediateRoad, ::testing::Values(Mode::Direct, Mode::Kernel),
                         rsroad::ModeName);

}  // namespace
