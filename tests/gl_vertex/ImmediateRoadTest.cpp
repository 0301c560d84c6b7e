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

#include "Common/ICD/GL/HwBackEnd/HwStateShadow.h"
#include "Common/ICD/GL/HwBackEnd/HwStateTarget.h"
#include "Common/ICD/GL/Vertex/GLBufferSetPool.h"
#include "Common/ICD/GL/Vertex/SoftwareVertexPath.h"
#include "Common/ICD/OS/MSOS/WGLMonitor.h"
#include "Common/ICD/OS/Vista/WGLICDLink.h"
#include "Common/ICD/OS/WDDM/GLDeviceRecordLink.h"
#include "Common/ICD/GL/Vertex/VertexBuffer.h"
#include "gl_immediate/ImmediateSupport.h"
#include "gl_vertex/BoardVertexLink.h"
#include "gl_vertex/GlPrimitives.h"
#include "gl_vertex/VertexRoadRig.h"
#include "core/runtime/GlobalAllocator.h"
#include "tests/rs_e2e/RoadFixture.h"
#include "tests/RationedAllocator.h"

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
    {TRIANGLE_STRIP, 9000, 9000},
    {TRIANGLE_FAN, 7000, 7000},
    {LINE_LOOP, 6000, 6000},
    {QUAD_STRIP, 5001, 5001},
    {TRIANGLES, 8, 2},
    {TRIANGLE_STRIP, 8, 7},
    {TRIANGLE_STRIP, 9, 4},
    {TRIANGLE_FAN, 7, 5},
    {LINE_LOOP, 6, 3},
    {LINE_LOOP, 5000, 4500},
    {QUADS, 10, 6},
    {QUAD_STRIP, 10, 5},
    {POLYGON, 6, 1},
    {LINE_STRIP, 4, 3},
    {POINTS, 4, 2},
    {LINES, 5, 1},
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
        if (r.widenAt < r.count) {
            EXPECT_GT(device->strides.size(), strides) << "the vertex size changed inside";
        }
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
    testalloc::RationedAllocator refusing(real, 0);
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
    // The vertex buffer is video memory mapped through its resource: the
    // unlock and relock around the list's submission keep that mapping and
    // send nothing, so the list's draw is still queued for the submission
    // below.
    const MUINT8* mapped = set->m_oVertices.Start();
    GLEntry::glBegin(TRIANGLES);
    for (int i = 0; i < 6; ++i) GLEntry::glVertex3f(GLfloat(i), GLfloat(i % 3) * 0.25f, 0.5f);
    GLEntry::glEnd();
    GLEntry::glFinish();
    EXPECT_TRUE(BoardVertexLink::KeepsMapping(WGLICDLink::Instance().CoreLink(), set->m_oVertices.AllocationHandle()))
        << "the relock answers the kept mapping";
    EXPECT_EQ(set->m_oVertices.Start(), mapped);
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
    // The engine reads the same bytes from board memory.
    const MUINT8* pucBoard =
        board->DmaBytesOnBoard(set->m_oVertices.AllocationHandle(), vb->vertexOffset, 6 * vb->stride);
    ASSERT_NE(pucBoard, nullptr);
    EXPECT_EQ(std::vector<MUINT8>(pucBoard, pucBoard + 6 * vb->stride),
              std::vector<MUINT8>(pucVertices, pucVertices + 6 * vb->stride));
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

// A set made on the board: its vertex buffer by the buffer table, and the
// one monitor of this platform mapped to it.
TEST_P(ImmediateRoad, ASetMapsItsMonitorToTheVertexBuffer) {
    StartContext();
    if (HasFatalFailure()) return;
    WGLMonitor* m = WGLICDLink::Instance().GetPrimaryMonitor();
    ASSERT_NE(m, nullptr);
    GLBufferSetPool* pool = MNew<GLBufferSetPool>();
    ASSERT_NE(pool, nullptr);
    GLBufferSet* s = GLBufferSetPool::Acquire(pool, context->Get());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->m_oVertices.End() - s->m_oVertices.Start(), 1638400);
    EXPECT_EQ(s->m_oMonitors.Size(), 1u);
    EXPECT_EQ(s->VerticesFor(m), &s->m_oVertices);
    EXPECT_EQ(s->VerticesFor(nullptr), nullptr);
    // Released and its buffers dropped (as when a link goes down), the set
    // is taken again with new buffers.
    GLBufferSetPool::Release(pool, context->Get());
    s->m_oVertices.Release();
    s->m_oIndices.Release();
    ASSERT_EQ(GLBufferSetPool::Acquire(pool, context->Get()), s);
    EXPECT_EQ(s->m_oVertices.End() - s->m_oVertices.Start(), 1638400);
    GLBufferSetPool::Remove(pool, context->Get());
    MDelete(pool);
    // The context takes its own set again.
    context->Release();
    EXPECT_TRUE(context->MakeCurrent());
    EXPECT_FALSE(board->DeviceError());
}

// On a device without hardware vertex processing the software path draws:
// its processed vertices go into the context's set, its output record to
// the record's render context, and its range draws into the command buffer
// read back from board memory, stream 0 bound at the output vertex size.
TEST_P(ImmediateRoad, TheSoftwarePathDrawsThroughTheContextsRecord) {
    StartContext();
    if (HasFatalFailure()) return;
    GLBufferSet* set = context->Get()->m_poBufferSet;
    ASSERT_NE(set, nullptr);
    ASSERT_TRUE(board->DrawToTarget(context->Device()->CoreRecord()));
    WGLICDLink::Instance().m_oPrimaryCaps.vertexProcessing = 0;
    context->Exec().m_uiDirtyA |= kDirtyRenderModeBits;
    context->Get()->m_poCurrentRecord->ResetDrawEntry();
    GLEntry::glViewport(0, 0, 64, 64);
    GLEntry::glColor4f(0.25f, 0.5f, 0.75f, 1.0f);
    GLEntry::glBegin(TRIANGLES);
    GLEntry::glVertex3f(-0.5f, -0.5f, 0.0f);
    GLEntry::glVertex3f(0.5f, -0.5f, 0.0f);
    GLEntry::glVertex3f(0.0f, 0.5f, 0.0f);
    GLEntry::glEnd();
    SoftwareVertexPath* sw = context->Device()->GetSoftwareVertexPath();
    EXPECT_EQ(context->Get()->m_poCurrentRecord->directDrawTable, static_cast<GLDrawTable*>(sw));
    GLEntry::glFinish();
    const HwStateShadow* s = context->Get()->m_poCurrentRecord->hwShadow;
    EXPECT_EQ((std::vector<MUINT32>(s->vertexRecord, s->vertexRecord + 7)),
              (std::vector<MUINT32>{0x0852, 0, 0, ~0u, ~0u, ~0u, ~0u}))
        << "position and colour, 32 bytes";
    const std::vector<std::vector<MUINT32>> ranges =
        board->SubmitAndReadRanges(LinkMainContext(context->Device()->CoreRecord()));
    ASSERT_EQ(ranges.size(), 1u);
    ASSERT_EQ(ranges[0].size(), 2u);
    ASSERT_EQ(ranges[0][1] - ranges[0][0], 3u) << "one triangle's three processed vertices";
    // The vertices in the set's buffer at the reservation: window x through
    // the 64 x 64 viewport, then the colour.
    const MUINT8* v = sw->views[0].dma.Start() + sw->views[0].reservationOffset + size_t(ranges[0][0]) * 32;
    const GLfloat xs[3] = {16.0f, 48.0f, 32.0f};
    for (MUINT32 i = 0; i < 3; ++i) {
        GLfloat f[8];
        std::memcpy(f, v + 32 * i, sizeof f);
        EXPECT_EQ(f[0], xs[i]) << i;
        EXPECT_EQ((std::vector<GLfloat>(f + 4, f + 8)), (std::vector<GLfloat>{0.25f, 0.5f, 0.75f, 1.0f})) << i;
    }
    EXPECT_FALSE(board->DeviceError());
    WGLICDLink::Instance().m_oPrimaryCaps.vertexProcessing = 1;
}

// The render context gets the vertex record of the layout the buffer's
// vertices are written in (its word, 0, 0, four words of all ones) through
// the state shadow, once per change, and the texture-coordinate transform
// flag of each unit from the coordinates the vertices carry.
TEST_P(ImmediateRoad, TheVertexRecordAndTheCoordinateFlagsFollowTheLayout) {
    Start();
    if (HasFatalFailure()) return;
    HwStateShadow* s = context->Get()->m_poCurrentRecord->hwShadow;
    ASSERT_NE(s, nullptr);
    constexpr GLenum kTexture2D = 0x0DE1, kGenS = 0x0C60, kGenT = 0x0C61;
    constexpr MUINT32 kTransform = 24;
    const HwStateTarget& target = context->Device()->HwState();
    auto triangle = [] {
        GLEntry::glBegin(TRIANGLES);
        for (const Position& p : Positions(3)) GLEntry::glVertex3fv(p.data());
        GLEntry::glEnd();
    };
    GLEntry::glEnable(kTexture2D);
    GLEntry::glColor3f(1, 0, 0);
    GLEntry::glTexCoord2f(0.5f, 0.25f);
    triangle();
    // Position three floats, colour three floats, unit 0 two floats.
    EXPECT_EQ((std::vector<MUINT32>(s->vertexRecord, s->vertexRecord + 7)),
              (std::vector<MUINT32>{0x20011, 0, 0, ~0u, ~0u, ~0u, ~0u}));
    EXPECT_EQ(s->stageStates[0][kTransform], 2u) << "two coordinates, no generation";
    EXPECT_EQ(s->stageStates[1][kTransform], 0u) << "a disabled unit";
    const MUINT32 records = target.Calls(HwStateTarget::kVertexRecord);
    triangle();
    EXPECT_EQ(target.Calls(HwStateTarget::kVertexRecord), records) << "an unchanged record is not sent again";
    // A texture matrix with a perspective row makes the two coordinates
    // projected: the four of the transform, divided by q.
    const GLfloat perspective[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0};
    GLEntry::glMatrixMode(0x1702);  // GL_TEXTURE
    GLEntry::glLoadMatrixf(perspective);
    triangle();
    EXPECT_EQ(s->stageStates[0][kTransform], 260u);
    GLEntry::glLoadIdentity();
    GLEntry::glMatrixMode(0x1700);  // GL_MODELVIEW
    triangle();
    EXPECT_EQ(s->stageStates[0][kTransform], 2u);
    EXPECT_EQ(target.Calls(HwStateTarget::kVertexRecord), records) << "the layout did not change";
    // Four coordinates without generation: 260. With s and t generated:
    // 260 while the point size is 1.0, else 4.
    GLEntry::glTexCoord4f(0.5f, 0.25f, 0.0f, 2.0f);
    triangle();
    EXPECT_EQ(s->vertexRecord[0], 0x40011u);
    EXPECT_EQ(target.Calls(HwStateTarget::kVertexRecord), records + 1);
    EXPECT_EQ(s->stageStates[0][kTransform], 260u);
    GLEntry::glEnable(kGenS);
    GLEntry::glEnable(kGenT);
    triangle();
    EXPECT_EQ(s->stageStates[0][kTransform], 260u);
    GLEntry::glPointSize(2.0f);
    triangle();
    EXPECT_EQ(s->stageStates[0][kTransform], 4u);
    GLEntry::glDisable(kGenS);
    GLEntry::glDisable(kGenT);
    // A false edge flag: the record's bit 31 and the render context's vertex mode.
    GLEntry::glEdgeFlag(0);
    triangle();
    EXPECT_EQ(s->vertexRecord[0], 0x80040011u);
    EXPECT_EQ(target.VertexMode(), 1u);
    GLEntry::glFinish();
    EXPECT_EQ(device->badCodes, 0u);
    EXPECT_FALSE(board->DeviceError());
}

INSTANTIATE_TEST_SUITE_P(BothRequesters, ImmediateRoad, ::testing::Values(Mode::Direct, Mode::Kernel),
                         rsroad::ModeName);

}  // namespace
