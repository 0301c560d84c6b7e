// GL scenes on the simulated board: drawn through the GL entry points into
// the board's render target, carried out by the board's 3D path from what
// the driver handed the hardware.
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

constexpr GLenum kTriangles = 4;

class BoardScene : public BoardContextTest {
protected:
    void SetUp() override {
        StartContext(tb::kFormatDoubleD24S8, 64, 64);
        if (HasFatalFailure()) return;
        ASSERT_NE(Device()->CoreRecord(), nullptr) << "the device reaches the board's render core";
    }

    // Runs fnDraw with the hardware vertex path building its vertices in a
    // vertex buffer over DMA memory, whose draws reach the board's render
    // target through the device record; the command buffer is submitted.
    template <class F>
    void DrawBuffered(F fnDraw) {
        DrawThroughDmaBuffer({}, fnDraw, [&] {
            tb::render::StreamDecoder d;
            ASSERT_TRUE(m_oBoard.SubmitAndDecode(&d)) << d.Error();
            m_oListing = d.Listing();
            m_uiDrawPackets = static_cast<MUINT32>(d.Draws().size());
        });
    }

    std::string m_oListing;
    MUINT32 m_uiDrawPackets = 0;
};

// Every draw packet of a GL triangle that reaches the board is carried out
// or recorded with the reason the board could not draw it: none is stepped
// over in silence.
TEST_F(BoardScene, EveryDrawPacketIsDrawnOrRecordedWithItsReason) {
    DrawBuffered([] {
        E::glColor3f(1, 0, 0);
        E::glBegin(kTriangles);
        E::glVertex2f(-0.5f, -0.5f);
        E::glVertex2f(0.5f, -0.5f);
        E::glVertex2f(0, 0.5f);
        E::glEnd();
    });
    if (HasFatalFailure()) return;
    ASSERT_GE(m_uiDrawPackets, 1u) << m_oListing;
    EXPECT_EQ(m_oBoard.Draws3d(), m_uiDrawPackets) << "the engine met every draw packet of the buffer\n" << m_oListing;
    if (m_oBoard.Undrawn3d() != 0) {
        EXPECT_NE(m_oBoard.Undrawn3dReason().find("draw 23000001"), std::string::npos) << m_oBoard.Undrawn3dReason();
    }
    EXPECT_EQ(m_poContext->m_oExec.glGetError(), 0u);
}

// glClear of colour and depth together clears both (GL 2.0 4.2.3): a
// refused depth clear used to skip the colour clear too, without a GL error.
TEST_F(BoardScene, AColourAndDepthClearClearsBoth) {
    constexpr GLenum kRgba = 0x1908, kUbyte = 0x1401, kDepthComponent = 0x1902, kUint = 0x1405;
    E::glClearColor(0, 0, 0, 1);
    E::glClearDepth(1.0);
    E::glClear(0x4000 | 0x0100);
    E::glClearColor(0, 0, 1, 1);
    E::glClearDepth(0.25);
    E::glClear(0x4000 | 0x0100);
    GLubyte aucPixel[4] = {};
    E::glReadPixels(3, 3, 1, 1, kRgba, kUbyte, aucPixel);
    EXPECT_EQ(aucPixel[2], 255) << "blue";
    EXPECT_EQ(aucPixel[0], 0) << "red";
    GLuint uiDepth = 0;
    E::glReadPixels(3, 3, 1, 1, kDepthComponent, kUint, &uiDepth);
    EXPECT_NEAR(double(uiDepth) / 4294967295.0, 0.25, 1e-6);
    EXPECT_EQ(m_poContext->m_oExec.glGetError(), 0u);
}

}  // namespace
}  // namespace ctxtest

namespace ctxtest {
namespace {

// Every clear obeys the colour write mask on every colour target it
// clears (GL 2.0 4.2.3), the second draw buffer of a framebuffer object as
// much as the first, also when no draw came between the mask and the
// clear; and the colour part of a clear of colour and depth is not lost
// with a depth image that is a texture.
TEST_F(BoardScene, ClearsObeyTheColourMaskOnEveryTargetWithADepthTexture) {
    constexpr GLenum kFramebuffer = 0x8D40, kRenderbuffer = 0x8D41, kAttachment0 = 0x8CE0, kAttachment1 = 0x8CE1;
    constexpr GLenum kRgba = 0x1908, kUbyte = 0x1401;
    GLuint uiFramebuffer = 0, auiColour[2] = {};
    E::glGenFramebuffersEXT(1, &uiFramebuffer);
    E::glGenRenderbuffersEXT(2, auiColour);
    E::glBindFramebufferEXT(kFramebuffer, uiFramebuffer);
    for (int k = 0; k < 2; ++k) {
        E::glBindRenderbufferEXT(kRenderbuffer, auiColour[k]);
        E::glRenderbufferStorageEXT(kRenderbuffer, 0x8058, 16, 8);
        E::glFramebufferRenderbufferEXT(kFramebuffer, kAttachment0 + k, kRenderbuffer, auiColour[k]);
    }
    // A depth texture as the depth image.
    GLuint uiDepth = 0;
    E::glGenTextures(1, &uiDepth);
    E::glBindTexture(0x0DE1, uiDepth);
    E::glTexImage2D(0x0DE1, 0, 0x81A6, 16, 8, 0, 0x1902, 0x1405, nullptr);
    E::glFramebufferTexture2DEXT(kFramebuffer, 0x8D00, 0x0DE1, uiDepth, 0);
    ASSERT_EQ(E::glCheckFramebufferStatusEXT(kFramebuffer), 0x8CD5u);
    const GLenum aeBuffers[2] = {kAttachment0, kAttachment1};
    E::glDrawBuffers(2, aeBuffers);
    E::glClearColor(0, 0, 0, 0);
    E::glClear(0x4000);
    // Red and alpha only, no draw before the clear.
    E::glColorMask(1, 0, 0, 1);
    E::glClearColor(1, 1, 1, 1);
    E::glClear(0x4000 | 0x0100);
    for (int k = 0; k < 2; ++k) {
        E::glReadBuffer(kAttachment0 + k);
        GLubyte auc[4] = {9, 9, 9, 9};
        E::glReadPixels(3, 2, 1, 1, kRgba, kUbyte, auc);
        EXPECT_EQ((std::vector<int>{auc[0], auc[1], auc[2], auc[3]}), (std::vector<int>{255, 0, 0, 255}))
            << "colour target " << k;
    }
    EXPECT_EQ(m_poContext->m_oExec.glGetError(), 0u);
    E::glColorMask(1, 1, 1, 1);
    // The depth clear reaches the depth texture (GL 2.0 4.2.3), read back
    // through the framebuffer and through the texture.
    for (const double dDepth : {0.25, 0.75}) {
        E::glClearDepth(dDepth);
        E::glClear(0x0100);
        GLuint uiRead = 0;
        E::glReadPixels(5, 4, 1, 1, 0x1902, 0x1405, &uiRead);
        EXPECT_NEAR(double(uiRead) / 4294967295.0, dDepth, 1e-6) << "read through the framebuffer";
        EXPECT_EQ(m_poContext->m_oExec.glGetError(), 0u);
    }
    E::glBindFramebufferEXT(kFramebuffer, 0);
    std::vector<GLuint> texels(16 * 8, 0);
    E::glGetTexImage(0x0DE1, 0, 0x1902, 0x1405, texels.data());
    EXPECT_NEAR(double(texels[4 * 16 + 5]) / 4294967295.0, 0.75, 1e-6) << "read through the texture";
    EXPECT_EQ(m_poContext->m_oExec.glGetError(), 0u);
    E::glDeleteFramebuffersEXT(1, &uiFramebuffer);
    E::glDeleteRenderbuffersEXT(2, auiColour);
    E::glDeleteTextures(1, &uiDepth);
}

}  // namespace
}  // namespace ctxtest
