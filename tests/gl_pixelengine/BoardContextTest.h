// A test whose GL context lives on the simulated board: the board starts
// first, so that the context's device reaches the board's render core, and
// the context is current on the test's thread until the test ends.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "Common/ICD/GL/API/GLEntryCalls.h"
#include "Common/ICD/GL/Context/GLContext.h"
#include "Common/ICD/GL/Vertex/GenericVertexPath.h"
#include "Common/ICD/GL/Vertex/GlDeviceAggregate.h"
#include "Common/ICD/GL/Vertex/GLBufferSetPool.h"
#include "Common/ICD/GL/Vertex/VertexBuffer.h"
#include "Common/ICD/GL/Vertex/VertexPath.h"
#include "Common/ICD/GLSLCompiler/Include/ShaderLang.h"
#include "gl_context/ContextTestSupport.h"
#include "testbed/gl/GlslProgramLink.h"
#include "testbed/glboard/BoardGL.h"

namespace ctxtest {

class BoardContextTest : public HeadlessTest {
protected:
    // Starts the board (through the requester asked for) and makes a
    // context of iFormat current, iWidth x iHeight; a caller's SetUp checks
    // HasFatalFailure() after it.
    void StartContext(MINT32 iFormat, MINT32 iWidth, MINT32 iHeight,
                      BoardGL::Requester eRequester = BoardGL::Requester::Direct) {
        HeadlessTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(m_oBoard.Start(eRequester));
        m_poContext = tb::ICDCreateContext(iFormat);
        ASSERT_NE(m_poContext, nullptr);
        ASSERT_TRUE(tb::ICDMakeCurrent(m_poContext, iWidth, iHeight));
    }
    void TearDown() override {
        tb::ICDMakeCurrent(nullptr, 0, 0);
        if (m_poContext != nullptr) tb::ICDDeleteContext(m_poContext);
    }
    GlDeviceAggregate* Device() { return m_poContext->m_poDevice; }

    // Compiles and links a program of the two shader texts through the GL
    // entry points and makes it current; a caller checks HasFatalFailure().
    void UseProgram(const char* pszVertex, const char* pszFragment) {
        ASSERT_TRUE(ShBuildBuiltInTables() && ShStartup());
        bool bLinked = false;
        const GLuint p = tb::gl::LinkedProgram(
            {{glenum::VERTEX_SHADER, pszVertex}, {glenum::FRAGMENT_SHADER, pszFragment}}, {}, &bLinked);
        ASSERT_TRUE(bLinked) << "the program links";
        GLEntry::glUseProgram(p);
    }

    // How DrawThroughDmaBuffer's draws reach the board: whether the test
    // binds the board's render target itself (or leaves it to the targets
    // the GL side emits), whether the generic vertex path builds its
    // vertices in the buffer too, and whether the vertex buffer is system
    // memory (which the board cannot address) instead of the board memory
    // the GL side's buffer sets take for it; and whether the vertices have
    // a mirror, as a buffer set made while a second adapter is in the link
    // has: the mirror then holds every byte the vertex buffer was given.
    struct DmaDraw {
        bool bindTarget = true;
        bool generic = true;
        bool systemVertices = false;
        bool mirrorVertices = false;
    };
    // Runs fnDraw with the vertex paths building their vertices in a vertex
    // buffer over DMA memory, whose draws go to the device record; after the
    // draw table's flush fnAfter runs while the buffers still live (it may
    // submit the command buffer).
    template <class Draw, class After>
    void DrawThroughDmaBuffer(DmaDraw o, Draw fnDraw, After fnAfter) {
        GLDmaBuffer vertices, mirror, list;
        for (GLDmaBuffer* b : {&vertices, &mirror, &list}) {
            b->Init();
            b->SetKind(1);
        }
        constexpr MUINT32 kSystemMemory = 2;
        ASSERT_EQ(vertices.Map(o.systemVertices ? kSystemMemory : kBufferSetVertices.usage, 1u << 20, 1), 1u);
        if (o.mirrorVertices) {
            ASSERT_EQ(mirror.Map(kBufferSetVertices.usage, 1u << 20, 1), 1u);
        }
        ASSERT_EQ(list.Map(kSystemMemory, 1u << 18, 1), 1u);
        if (o.bindTarget) {
            ASSERT_TRUE(m_oBoard.BindTarget(Device()->CoreRecord()));
        }
        LinkVertexBufferDevice device(m_oBoard.Core(), Device()->CoreRecord());
        device.SetVertexSource(&vertices, 0);
        VertexBuffer buffer(&device, &vertices, &mirror, &list);
        ASSERT_TRUE(buffer.IsUsable());
        buffer.AttachContext(m_poContext);
        Device()->GetVertexPath()->AttachVertexBuffer(&buffer);
        if (o.generic) Device()->GetGenericVertexPath()->AttachVertexBuffer(&buffer);
        fnDraw();
        m_poContext->m_poCurrentRecord->drawTable->Flush();
        Device()->GetVertexPath()->AttachVertexBuffer(nullptr);
        if (o.generic) Device()->GetGenericVertexPath()->AttachVertexBuffer(nullptr);
        fnAfter();
        if (o.mirrorVertices) {
            const size_t given = size_t(vertices.WritePointer() - vertices.Start()),
                         mirrored = size_t(mirror.WritePointer() - mirror.Start());
            EXPECT_EQ(mirrored, given) << "the mirror is given every vertex";
            const size_t used = std::min(mirrored, given);
            EXPECT_TRUE(used == 0 || std::memcmp(mirror.Start(), vertices.Start(), used) == 0)
                << "the mirror holds the vertex buffer's bytes";
            mirror.Release();
        }
        vertices.Release();
        list.Release();
    }

    BoardGL m_oBoard;
    GLContext* m_poContext = nullptr;
};

}  // namespace ctxtest
