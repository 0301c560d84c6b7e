// Buffer sets made on the simulated board, with either requester: each
// buffer's size, heap tag (the kind its allocations carry), placement (the
// memory class its allocation reports) and its memory in the link device's
// DMA-buffer map; the context's two command views; the tags set while a
// context holds the set and cleared when it lets it go; the monitor map.
// A link given monitors of a second adapter (whose escapes run on a device
// of their own) makes the vertex and command mirrors: each under its
// primary's handle in the second device's map, the second adapter's
// monitors mapped to the vertex mirror, given back there when the set goes.
#include <gtest/gtest.h>

#include <vector>

#include "Common/ICD/GL/Vertex/GLBufferSetPool.h"
#include "Common/ICD/GL/Vertex/VertexBuffer.h"
#include "Common/ICD/OS/MSOS/WGLMonitor.h"
#include "Common/ICD/OS/Vista/WGLICDLink.h"
#include "gl_vertex/BoardVertexLink.h"
#include "gl_vertex/VertexRoadRig.h"
#include "testbed/gl/LinkAdapterSeam.h"
#include "testbed/gl/SecondAdapter.h"
#include "tests/RationedAllocator.h"
#include "tests/rs_e2e/RoadFixture.h"

namespace {

using rsroad::Mode;
using namespace vertexroad;

// A buffer as a set should hold it: bytes, heap tag, memory class.
struct Expect {
    MUINT32 bytes, kind, placement;
};

class BufferSetBoard : public VertexRoad {
protected:
    void Finish() override {
        if (pool != nullptr) {
            if (context != nullptr) GLBufferSetPool::Remove(pool, context->Get());
            MDelete(pool);
            pool = nullptr;
        }
        adapter.Remove();
        LinkAdapterSeam::Restore();
        VertexRoad::Finish();
    }
    void Begin() {
        StartContext();
        if (HasFatalFailure()) return;
        pool = MNew<GLBufferSetPool>();
        ASSERT_NE(pool, nullptr);
        primary = WGLICDLink::Instance().GetPrimaryMonitor();
        ASSERT_NE(primary, nullptr);
    }
    // Begin, and a second adapter: its own device on the same board and a
    // monitor whose escapes run there.
    void BeginWithTwoAdapters() {
        Begin();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(rig != nullptr ? adapter.Add(rig->os, rig->requester) : adapter.Add(session.board, session.requester));
        second = adapter.Device();
        other = adapter.Monitor();
    }
    // The buffer has the expected memory, and the device holds a resource of
    // its size (the allocation escape asks 16 bytes more) under its handle.
    static void ExpectBuffer(const GLDmaBuffer& b, const Expect& e, GLCoreLink* poDevice, const char* what) {
        SCOPED_TRACE(what);
        ASSERT_NE(b.Start(), nullptr);
        EXPECT_EQ(MUINT32(b.End() - b.Start()), e.bytes);
        EXPECT_EQ(b.Kind(), e.kind) << "heap tag";
        EXPECT_EQ(b.GetAllocationSubtype(), e.placement) << "placement";
        ASSERT_NE(b.AllocationHandle(), 0u);
        EXPECT_GE(BoardVertexLink::DmaResourceBytes(poDevice, b.AllocationHandle()), e.bytes + 16)
            << "the device holds the buffer's memory (the escape asks 16 bytes more)";
    }
    static void ExpectView(const GLDmaBuffer& view, const GLDmaBuffer& b) {
        EXPECT_EQ(view.Start(), b.Start());
        EXPECT_EQ(view.End(), b.End());
        EXPECT_EQ(view.AllocationHandle(), b.AllocationHandle());
        EXPECT_EQ(view.IsLive(), 0) << "a view owns nothing";
    }

    // The context's set from a pool of its own, made for the case (the
    // caller releases the set and deletes the pool); null when either fails.
    GLBufferSet* AcquireFromFreshPool(GLBufferSetPool** ppPool) {
        *ppPool = MNew<GLBufferSetPool>();
        return *ppPool != nullptr ? GLBufferSetPool::Acquire(*ppPool, context->Get()) : nullptr;
    }
    // The context takes its own set again.
    void TakeOwnSetAgain() {
        context->Release();
        EXPECT_TRUE(context->MakeCurrent());
    }

    GLBufferSetPool* pool = nullptr;
    WGLMonitor* primary = nullptr;
    SecondAdapter adapter;
    GLCoreLink* second = nullptr;  // the second adapter's device and monitor
    WGLMonitor* other = nullptr;
};

// One adapter: the sizes and placements of the buffer table by the primary
// monitor's capability byte B and the link's large-buffer flag; no mirror;
// the one monitor mapped to the vertex buffer; the first command view takes
// the command buffer and the second is cleared; tags follow the holder.
TEST_P(BufferSetBoard, OneAdapterFollowsTheBufferTable) {
    Begin();
    if (HasFatalFailure()) return;
    GLCoreLink* core = WGLICDLink::Instance().CoreLink();
    struct Case {
        MUINT8 capByteB, large;
        Expect vertices, indices, commands;
    } cases[] = {
        // Placement 0 (the fallback) reports the class that took it: 1.
        {0, 0, {1638400, 1, 2}, {344064, 1, 4}, {4194304, 3, 4}},
        {1, 0, {1638400, 1, 2}, {344064, 1, 4}, {1048576, 3, 1}},
        {1, 1, {3276800, 1, 1}, {688128, 1, 4}, {1048576, 3, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "byte B " << int(c.capByteB) << ", large " << int(c.large));
        primary->m_ucCapByteB = c.capByteB;
        LinkAdapterSeam::SetLargeBuffers(c.large);
        GLBufferSetPool* p = nullptr;
        GLContext* ctx = context->Get();
        GLBufferSet* s = AcquireFromFreshPool(&p);
        ASSERT_NE(s, nullptr);
        ExpectBuffer(s->m_oVertices, c.vertices, core, "vertices");
        ExpectBuffer(s->m_oIndices, c.indices, core, "indices");
        ExpectBuffer(s->m_oCommands, c.commands, core, "commands");
        EXPECT_EQ(s->m_ucVertexMirror, 0);
        EXPECT_EQ(s->m_ucCommandMirror, 0);
        EXPECT_EQ(s->m_oMonitors.Size(), 1u);
        EXPECT_EQ(s->VerticesFor(primary), &s->m_oVertices);
        ExpectView(ctx->m_oDmaA, s->m_oCommands);
        EXPECT_EQ(ctx->m_oDmaB.Start(), nullptr) << "no command mirror: the second view is cleared";
        EXPECT_EQ(ctx->m_oDmaB.AllocationHandle(), 0u);
        EXPECT_EQ(context->Device()->GetVertexPath()->AttachedVertexBuffer()->mirrorDma, nullptr);
        for (const GLDmaBuffer* b : {&s->m_oVertices, &s->m_oIndices, &s->m_oCommands}) EXPECT_EQ(b->Tag(), ctx);
        EXPECT_EQ(WGLICDLink::Instance().HoldFlag(), 1) << "restored after the attachment";
        const MUINT32 handles[3] = {s->m_oVertices.AllocationHandle(), s->m_oIndices.AllocationHandle(),
                                    s->m_oCommands.AllocationHandle()};
        GLBufferSetPool::Release(p, ctx);
        for (const GLDmaBuffer* b : {&s->m_oVertices, &s->m_oIndices, &s->m_oCommands}) EXPECT_EQ(b->Tag(), nullptr);
        MDelete(p);
        for (MUINT32 h : handles)
            EXPECT_EQ(BoardVertexLink::DmaResourceBytes(core, h), 0u) << "given back with the pool";
    }
    TakeOwnSetAgain();
}

// Two monitors on two adapters: the vertex mirror and the command mirror are
// the counterparts of their primaries on the second adapter's device, in the
// placements the primary monitor's capability bytes and the second adapter
// count select; the first adapter's monitor draws from the vertex buffer, the
// second's from the mirror; the second command view takes the command mirror.
TEST_P(BufferSetBoard, TwoAdaptersGiveMirrorsOnTheSecondDevice) {
    BeginWithTwoAdapters();
    if (HasFatalFailure()) return;
    GLCoreLink* core = WGLICDLink::Instance().CoreLink();
    ASSERT_EQ(WGLICDLink::Instance().MonitorCount(), 2u);
    ASSERT_EQ(WGLICDLink::Instance().GroupCount(), 2u);
    primary->m_ucCapByteB = 1;
    struct Case {
        MUINT8 capByteA, large;
        MUINT32 counted, mirrorPlacement;
    } cases[] = {
        {1, 0, 0, 4},  // byte A: the CPU block
        {0, 0, 1, 2},  // without byte A, a second adapter count below 2: placement 2
        {0, 0, 2, 1},  // and otherwise placement 0, whose first class takes it
        {1, 1, 0, 4},  // the large-buffer flag keeps the standard sizes on two adapters
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "byte A " << int(c.capByteA) << ", counted " << c.counted << ", large " << int(c.large));
        primary->m_ucCapByteA = c.capByteA;
        LinkAdapterSeam::SetCountedMonitors(c.counted);
        LinkAdapterSeam::SetLargeBuffers(c.large);
        GLBufferSetPool* p = nullptr;
        GLContext* ctx = context->Get();
        GLBufferSet* s = AcquireFromFreshPool(&p);
        ASSERT_NE(s, nullptr);
        ExpectBuffer(s->m_oVertices, {1638400, 1, c.large ? 1u : 2u}, core, "vertices");
        ExpectBuffer(s->m_oIndices, {344064, 1, 4}, core, "indices");
        ExpectBuffer(s->m_oCommands, {1048576, 3, 1}, core, "commands");
        ASSERT_EQ(s->m_ucVertexMirror, 1);
        ASSERT_EQ(s->m_ucCommandMirror, 1);
        ExpectBuffer(s->m_oVertexMirror, {1638400, 2, c.mirrorPlacement}, second, "vertex mirror");
        ExpectBuffer(s->m_oCommandMirror, {1048576, 4, 2}, second, "command mirror");
        EXPECT_EQ(s->m_oVertexMirror.AllocationHandle(), s->m_oVertices.AllocationHandle()) << "the primary's identity";
        EXPECT_EQ(s->m_oCommandMirror.AllocationHandle(), s->m_oCommands.AllocationHandle());
        EXPECT_NE(s->m_oVertexMirror.Start(), s->m_oVertices.Start()) << "memory of its own";
        EXPECT_FALSE(BoardVertexLink::SameDmaResource(core, second, s->m_oVertices.AllocationHandle()));
        EXPECT_EQ(s->m_oMonitors.Size(), 2u);
        EXPECT_EQ(s->VerticesFor(primary), &s->m_oVertices);
        EXPECT_EQ(s->VerticesFor(other), &s->m_oVertexMirror);
        ExpectView(ctx->m_oDmaA, s->m_oCommands);
        ExpectView(ctx->m_oDmaB, s->m_oCommandMirror);
        for (const GLDmaBuffer* b : {&s->m_oVertexMirror, &s->m_oCommandMirror}) EXPECT_EQ(b->Tag(), ctx);
        // The hardware path's vertices go to both adapters: the same bytes in
        // the vertex buffer and in its mirror.
        VertexBuffer* vb = context->Device()->GetVertexPath()->AttachedVertexBuffer();
        ASSERT_NE(vb, nullptr);
        EXPECT_EQ(vb->vertexDma, &s->m_oVertices);
        EXPECT_EQ(vb->mirrorDma, &s->m_oVertexMirror);
        GLEntry::glBegin(glenum::POINTS);
        for (int i = 0; i < 3; ++i) GLEntry::glVertex3f(GLfloat(i), 0.25f * GLfloat(i), 0.5f);
        GLEntry::glEnd();
        GLEntry::glFinish();
        // Every submission copies the same bytes to the same offsets of both.
        const size_t used = size_t(s->m_oVertices.WritePointer() - s->m_oVertices.Start());
        ASSERT_GE(used, 3u * vb->stride);
        ASSERT_NE(vb->stride, 0u);
        EXPECT_EQ(size_t(s->m_oVertexMirror.WritePointer() - s->m_oVertexMirror.Start()), used);
        EXPECT_EQ(vb->mirrorOffset, vb->vertexOffset);
        EXPECT_EQ(std::vector<MUINT8>(s->m_oVertices.Start(), s->m_oVertices.Start() + used),
                  std::vector<MUINT8>(s->m_oVertexMirror.Start(), s->m_oVertexMirror.Start() + used));
        const MUINT32 vertexHandle = s->m_oVertices.AllocationHandle(),
                      commandHandle = s->m_oCommands.AllocationHandle();
        GLBufferSetPool::Release(p, ctx);
        for (const GLDmaBuffer* b : {&s->m_oVertexMirror, &s->m_oCommandMirror}) EXPECT_EQ(b->Tag(), nullptr);
        MDelete(p);
        for (MUINT32 h : {vertexHandle, commandHandle}) {
            EXPECT_EQ(BoardVertexLink::DmaResourceBytes(core, h), 0u);
            EXPECT_EQ(BoardVertexLink::DmaResourceBytes(second, h), 0u) << "the mirror given back on its device";
        }
    }
    TakeOwnSetAgain();
}

// Commands sent along the first adapter's monitors reach none of them (the
// walked list is the link's reference list): the vertex buffer and the
// command buffer land in the CPU block, whose allocations are sent once, so
// the set has no mirrors and every monitor draws from the vertex buffer.
TEST_P(BufferSetBoard, BuffersInTheCpuBlockHaveNoMirrors) {
    BeginWithTwoAdapters();
    if (HasFatalFailure()) return;
    GLCoreLink* core = WGLICDLink::Instance().CoreLink();
    primary->m_ucCapByteB = 1;
    LinkAdapterSeam::ReferenceFirstAdapter();
    GLBufferSet* s = GLBufferSetPool::Acquire(pool, context->Get());
    ASSERT_NE(s, nullptr);
    ExpectBuffer(s->m_oVertices, {1638400, 1, 4}, core, "vertices");
    ExpectBuffer(s->m_oCommands, {1048576, 3, 4}, core, "commands");
    EXPECT_EQ(s->m_ucVertexMirror, 0);
    EXPECT_EQ(s->m_ucCommandMirror, 0);
    EXPECT_EQ(s->m_oVertexMirror.AllocationHandle(), 0u);
    EXPECT_EQ(s->VerticesFor(primary), &s->m_oVertices);
    EXPECT_EQ(s->VerticesFor(other), &s->m_oVertices);
    EXPECT_EQ(context->Get()->m_oDmaB.Start(), nullptr);
    EXPECT_EQ(BoardVertexLink::DmaResourceBytes(second, s->m_oVertices.AllocationHandle()), 0u)
        << "nothing on the second adapter";
}

// Memory running out while a set is made, its monitor table among it: a
// ration of n lets the first n allocations through. Acquire gives either no
// set (and the pool keeps none) or a set that names the buffer of every
// monitor; the sweep ends with a set made without a refusal.
TEST_P(BufferSetBoard, ASetWithoutMemoryForItsMonitorTableIsNotGivenOut) {
    BeginWithTwoAdapters();
    if (HasFatalFailure()) return;
    GLContext* ctx = context->Get();
    IAllocator* real = g_poAllocator;
    bool bWhole = false;
    MUINT32 uiRefused = 0;
    for (long n = 0; n < 1000 && !bWhole; ++n) {
        SCOPED_TRACE(testing::Message() << "ration " << n);
        GLBufferSetPool* p = MNew<GLBufferSetPool>();
        ASSERT_NE(p, nullptr);
        testalloc::RationedAllocator rationed(real, n);
        g_poAllocator = &rationed;
        GLBufferSet* s = GLBufferSetPool::Acquire(p, ctx);
        g_poAllocator = real;
        if (s != nullptr) {
            EXPECT_EQ(s->m_oMonitors.Size(), 2u);
            EXPECT_EQ(s->VerticesFor(primary), &s->m_oVertices);
            EXPECT_EQ(s->VerticesFor(other), s->m_ucVertexMirror ? &s->m_oVertexMirror : &s->m_oVertices);
            bWhole = !rationed.Spent();
            GLBufferSetPool::Release(p, ctx);
        } else {
            ++uiRefused;
        }
        EXPECT_EQ(p->SetCount(), s != nullptr ? 1u : 0u) << "a set that could not be made is not kept";
        MDelete(p);
    }
    EXPECT_TRUE(bWhole);
    EXPECT_GT(uiRefused, 0u);
    TakeOwnSetAgain();
}

INSTANTIATE_TEST_SUITE_P(BothRequesters, BufferSetBoard, ::testing::Values(Mode::Direct, Mode::Kernel),
                         rsroad::ModeName);

}  // namespace
