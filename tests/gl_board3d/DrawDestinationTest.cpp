// The destinations of a context's draws come from the GL side itself: the
// render targets it emits for its drawable become the device record's draw
// passes, so a primitive reaches the board with no pass set up from outside.
#include <gtest/gtest.h>

#include "Common/ICD/GL/API/GLEntryCalls.h"
#include "Common/ICD/GL/Context/GLContext.h"
#include "Common/ICD/GL/Vertex/GenericVertexPath.h"
#include "Common/ICD/GL/Vertex/GlDeviceAggregate.h"
#include "Common/ICD/GL/Vertex/VertexBuffer.h"
#include "Common/ICD/GL/Vertex/VertexPath.h"
#include "gl_context/ContextTestSupport.h"
#include "gl_pixelengine/BoardContextTest.h"
#include "gl_pixelengine/BoardGL.h"
#include "testbed/render/StreamDecoder.h"

namespace ctxtest {
namespace {

namespace E = GLEntry;

class DrawDestination : public BoardContextTest {
protected:
    void SetUp() override {
        StartContext(tb::kFormatDoubleD24S8, 64, 64);
        if (HasFatalFailure()) return;
        ASSERT_NE(Device()->CoreRecord(), nullptr);
    }

};

TEST_F(DrawDestination, ATriangleReachesTheBoardThroughTheTargetsTheGlSideEmits) {
    GLDmaBuffer vertices, mirror, list;
    for (GLDmaBuffer* b : {&vertices, &mirror, &list}) {
        b->Init();
        b->SetKind(1);
    }
    constexpr MUINT32 kSystemMemory = 2;
    ASSERT_EQ(vertices.Map(kSystemMemory, 1u << 20, 1), 1u);
    ASSERT_EQ(list.Map(kSystemMemory, 1u << 18, 1), 1u);
    LinkVertexBufferDevice device(m_oBoard.Core(), Device()->CoreRecord());
    device.SetVertexSource(&vertices, 0);
    VertexBuffer buffer(&device, &vertices, &mirror, &list);
    ASSERT_TRUE(buffer.IsUsable());
    buffer.AttachContext(m_poContext);
    Device()->GetVertexPath()->AttachVertexBuffer(&buffer);
    E::glBegin(4);  // GL_TRIANGLES
    E::glVertex2f(-0.5f, -0.5f);
    E::glVertex2f(0.5f, -0.5f);
    E::glVertex2f(0, 0.5f);
    E::glEnd();
    m_poContext->m_poCurrentRecord->drawTable->Flush();
    Device()->GetVertexPath()->AttachVertexBuffer(nullptr);
    tb::render::StreamDecoder d;
    ASSERT_TRUE(m_oBoard.SubmitAndDecode(&d)) << d.Error();
    EXPECT_GE(d.Draws().size(), 1u) << "the triangle's draw packet is in the command buffer\n" << d.Listing();
    EXPECT_GE(m_oBoard.Draws3d(), 1u) << "and the board's engine met it";
    EXPECT_EQ(m_poContext->m_oExec.glGetError(), 0u);
    vertices.Release();
    list.Release();
}

}  // namespace
}  // namespace ctxtest
