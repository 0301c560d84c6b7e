// What the vertex road rigs share: the board and its link, the GL side with
// one context current, and a vertex path of that context building its
// vertices in a vertex buffer whose device, in front of the link's, is the
// rig's own (a RigLinkDevice).
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "Common/ICD/GL/Vertex/VertexBuffer.h"
#include "gl_immediate/ImmediateSupport.h"
#include "gl_vertex/BoardVertexLink.h"
#include "tests/rs_e2e/RoadFixture.h"

namespace vertexrig {

// The GL side's process-wide state as before its bring-up: no context
// current, no extension registry, no context keys, no pixel formats.
inline void EndGlSide() {
    BindCurrentContext(&DefaultCurrentRecord);
    ExtensionRegistry::DestroyInstance();
    DeleteContextKeys();
    WGLPixelFormatMgr::Instance().Reset();
}

template <class Device, class Path>
class BoardRoad : public rsroad::Road {
protected:
    void Finish() override {
        if (path != nullptr) {
            path->AttachVertexBuffer(nullptr);
            path->AttachIndexBuffer(nullptr);
        }
        BeforeContextEnds();
        context.reset();
        if (glUp) EndGlSide();
        delete buffer;
        buffer = nullptr;
        device.reset();
        board.reset();
        WGLICDLink::Instance() = WGLICDLink();
    }
    // What the rig ends while its context is still current.
    virtual void BeforeContextEnds() {}
    // The board and its link, and the GL side's dispatch on it.
    void StartDispatch() {
        board = std::make_unique<BoardVertexLink>(services, memory);
        ASSERT_TRUE(board->Start());
        gltest::AddPixelFormats();
        WGLICDLink::Instance().m_oPrimaryCaps = gltest::FullCaps();
        WGLICDLink::Instance().SetDevice(&gltest::TestLink());
        WGLICDLink::Instance().allAdaptersNonPowerOfTwo = 1;
        glUp = true;
        ASSERT_TRUE(BringUpDispatch(gltest::FullCaps(), 1, 1));
    }
    // One context current.
    void MakeContext() {
        context = std::make_unique<gltest::TestContext>();
        ASSERT_TRUE(context->MakeCurrent());
    }
    // The rig's device on the link's, reading the board's DMA buffers and
    // the render context the GL side makes its vertex shaders current in.
    void MakeDevice() {
        device = std::make_unique<Device>(board->Device());
        device->dma = &board->vertices;
        device->indexDma = &board->indices;
        device->board = board.get();
        device->shaderContext = context->Device()->HwState().Current();
    }
    // The vertex buffer before the device, the path building into it.
    void AttachBuffer() {
        buffer = new VertexBuffer(device.get(), &board->vertices, &board->mirror, &board->list);
        ASSERT_TRUE(buffer->IsUsable());
        buffer->AttachContext(context->Get());
        path->AttachVertexBuffer(buffer);
        path->AttachIndexBuffer(&board->indices);
    }

    std::unique_ptr<BoardVertexLink> board;
    std::unique_ptr<Device> device;
    VertexBuffer* buffer = nullptr;
    std::unique_ptr<gltest::TestContext> context;
    Path* path = nullptr;
    bool glUp = false;
};

}  // namespace vertexrig
