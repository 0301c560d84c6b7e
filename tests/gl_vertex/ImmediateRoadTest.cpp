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
#include "core/runtime/GlobalAllocator.h"
#include "tests/rs_e2e/RoadFixture.h"

namespace {

using rsroad::Mode;
using Position = std::array<GLfloat, 4>;
using Prim = std::vector<Position>;  // 1 point, 2 a directed segment, 3 a triangle in its winding

enum : GLenum { POINTS, LINES, LINE_LOOP, LINE_STRIP, TRIANGLES, TRIANGLE_STRIP, TRIANGLE_FAN, QUADS, QUAD_STRIP,
                POLYGON };

using namespace glprim;

// The link's device, with every list decoded against the DMA memory as it
// is handed over. The layout a list is read with is the path's when the
// buffer took the vertex size the list was written at.
class DecodingLinkDevice final : public VertexBufferDevice {
public:
    explicit DecodingLinkDevice(VertexBufferDevice* poInner) : inner(*poInner) {}
    void SubmitPrimitiveList(MUINT32 uiOffset, MUINT32 uiMirror, const MUINT32* puiList) override {
        const MUINT8* data = dma->Start() + uiOffset;
        for (const MUINT32* r = puiList; r[0] != kListTerminator; r += 2 + 2 * r[1]) {
            if (HwShape(r[0]) == kNone) badCodes += 1;
            for (MUINT32 i = 0; i < r[1]; ++i) {
                std::vector<Position> v;
                for (MUINT32 k = r[2 + 2 * i]; k < r[3 + 2 * i]; ++k) {
                    GLfloat aaf[kWriterCount][4];
                    DecodeVertex(layout, data + size_t(k) * stride, aaf);
                    v.push_back({aaf[0][0], aaf[0][1], aaf[0][2], aaf[0][3]});
                    colors.push_back({aaf[kWriterColor][0], aaf[kWriterColor][1], aaf[kWriterColor][2],
                                      aaf[kWriterColor][3]});
                }
                Decompose(HwShape(r[0]), v, &prims);
                ranges += 1;
            }
        }
        lists += 1;
        inner.SubmitPrimitiveList(uiOffset, uiMirror, puiList);
    }
    RsDrawObject* FindResource(MUINT32 uiHandle) override { return inner.FindResource(uiHandle); }
    bool SubmissionFailed() override { return inner.SubmissionFailed(); }
    GLfloat LineWidth() override { return 1.0f; }
    GLenum DrawBuffer0() override { return 0x405; }  // GL_BACK
    void NoteFrontBufferRendered() override {}
    void SetVertexStride(MUINT32 uiStride) override {
        stride = uiStride;
        layout = path->m_oWrittenLayout;
        strides.push_back(uiStride);
        inner.SetVertexStride(uiStride);
    }

    VertexBufferDevice& inner;
    VertexPath* path = nullptr;
    GLDmaBuffer* dma = nullptr;
    MUINT32 stride = 0;
    VertexLayout layout;
    std::vector<MUINT32> strides;
    std::vector<Prim> prims;
    std::vector<Position> colors;
    MUINT32 lists = 0, ranges = 0, badCodes = 0;
};

class ImmediateRoad : public rsroad::Road {
protected:
    void Finish() override {
        if (path != nullptr) path->AttachVertexBuffer(nullptr);
        context.reset();
        if (glUp) {
            BindCurrentContext(&DefaultCurrentRecord);
            ExtensionRegistry::DestroyInstance();
            DeleteContextKeys();
            WGLPixelFormatMgr::Instance().Reset();
        }
        delete buffer;
        buffer = nullptr;
        device.reset();
        board.reset();
        WGLICDLink::Instance() = WGLICDLink();
    }
    // The board and its link, the GL side with one context current, and the
    // context's hardware path building its vertices in the vertex buffer.
    void Start() {
        StartContext();
        if (HasFatalFailure()) return;
        device = std::make_unique<DecodingLinkDevice>(board->Device());
        device->path = path;
        device->dma = &board->vertices;
        buffer = new VertexBuffer(device.get(), &board->vertices, &board->mirror, &board->list);
        ASSERT_TRUE(buffer->IsUsable());
        buffer->AttachContext(context->Get());
        path->AttachVertexBuffer(buffer);
    }
    // The board and its link, the GL side with one context current.
    void StartContext() {
        board = std::make_unique<BoardVertexLink>(services, memory);
        ASSERT_TRUE(board->Start());
        gltest::AddPixelFormats();
        WGLICDLink::Instance().m_oPrimaryCaps = gltest::FullCaps();
        WGLICDLink::Instance().SetDevice(&gltest::TestLink());
        WGLICDLink::Instance().allAdaptersNonPowerOfTwo = 1;
        glUp = true;
        ASSERT_TRUE(BringUpDispatch(gltest::FullCaps(), 1, 1));
        context = std::make_unique<gltest::TestContext>();
        ASSERT_TRUE(context->MakeCurrent());
        path = context->Device()->GetVertexPath();
    }
    // One primitive through the entry points; GL's primitives expected.
    void Draw(GLenum mode, const std::vector<Position>& v) {
        GLEntry::glBegin(mode);
        for (const Position& p : v) GLEntry::glVertex4fv(p.data());
        GLEntry::glEnd();
        Decompose(GlShape(mode), v, &expected);
    }
    static std::vector<Position> Positions(MUINT32 n, GLfloat w = 1.0f, GLfloat z = 0.5f) {
        std::vector<Position> v;
        for (MUINT32 i = 0; i < n; ++i) v.push_back({GLfloat(i), GLfloat(i % 5) * 0.25f, z, w});
        return v;
    }
    void ExpectDrawn() {
        std::vector<Prim> got = device->prims, want = expected;
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got.size(), want.size());
        EXPECT_TRUE(got == want) << "the drawn primitives differ from GL's";
        EXPECT_EQ(device->badCodes, 0u);
        EXPECT_FALSE(board->DeviceError());
    }
    std::vector<std::vector<MUINT32>> BoardRanges() { return board->SubmitAndReadRanges(); }

    std::unique_ptr<BoardVertexLink> board;
    std::unique_ptr<DecodingLinkDevice> device;
    VertexBuffer* buffer = nullptr;
    std::unique_ptr<gltest::TestContext> context;
    VertexPath* path = nullptr;
    bool glUp = false;
    std::vector<Prim> expected;
};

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
    EXPECT_GE(ranges[0][1], 6u) << ::testing::PrintToString(ranges[0]);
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
