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
#include "testbed/glboard/BoardGL.h"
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
    // The render target is left to what the GL side emits, and only the
    // hardware vertex path draws.
    DrawThroughDmaBuffer(
        {.bindTarget = false, .generic = false},
        [] {
            E::glBegin(4);  // GL_TRIANGLES
            E::glVertex2f(-0.5f, -0.5f);
            E::glVertex2f(0.5f, -0.5f);
            E::glVertex2f(0, 0.5f);
            E::glEnd();
        },
        [&] {
            tb::render::StreamDecoder d;
            ASSERT_TRUE(m_oBoard.SubmitAndDecode(&d)) << d.Error();
            EXPECT_GE(d.Draws().size(), 1u) << "the triangle's draw packet is in the command buffer\n" << d.Listing();
            EXPECT_GE(m_oBoard.Draws3d(), 1u) << "and the board's engine met it";
        });
    if (HasFatalFailure()) return;
    EXPECT_EQ(m_poContext->m_oExec.glGetError(), 0u);
}

}  // namespace
}  // namespace ctxtest
