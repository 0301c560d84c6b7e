// The vertex buffer's lists drawn by the GL link's device record on the
// simulated board, with either requester: the command buffer read back
// from board memory holds one range draw per list range, from the vertex
// DMA buffer's data at the submitted offset.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Common/ICD/GL/Vertex/GLBufferSetPool.h"
#include "Common/ICD/GL/Vertex/VertexBuffer.h"
#include "Common/ICD/OS/Vista/WGLICDLink.h"
#include "Common/ICD/OS/WDDM/GLCoreLinkDevice.h"
#include "Common/ICD/OS/WDDM/GLDeviceRecord.h"
#include "WDDM/Draw/RsDrawPacketBuilder.h"
#include "testbed/render/DrawRoad.h"
#include "testbed/render/StreamDecoder.h"
#include "tests/rs_e2e/GlLinkRoad.h"
#include "tests/rs_e2e/RoadFixture.h"

namespace {

using rsroad::Mode;

constexpr MUINT32 kTarget = 1, kSystemMemory = 2, kStride = 16;

class VertexListRoad : public rsroad::GlLinkRoad {
protected:
    void ReleaseBeforeRecord() override {
        delete buffer;
        buffer = nullptr;
        vertices.Release();
        list.Release();
    }
    void ReleaseBeforeLink() override {
        WGLICDLink::Instance().Teardown();
        WGLICDLink::Instance().SetCoreLink(nullptr);
    }
    void Start() {
        StartLink();
        if (HasFatalFailure()) return;
        WGLICDLink::Instance().SetCoreLink(link);
        ASSERT_TRUE(WGLICDLink::Instance().Init());
        ASSERT_EQ(record.AttachUploadRecord(&batch), 1u);
        CreateTargets({kTarget});
        if (HasFatalFailure()) return;
        DrawInto(kTarget);
        for (GLDmaBuffer* b : {&vertices, &mirror, &list}) {
            b->Init();
            b->SetKind(1);
        }
        ASSERT_EQ(vertices.Map(kBufferSetVertices.usage, 1u << 20, 1), 1u);
        ASSERT_EQ(list.Map(kSystemMemory, 1u << 18, 1), 1u);
        device = std::make_unique<LinkVertexBufferDevice>(link, &record);
        device->SetVertexSource(&vertices, kStride);
        buffer = new VertexBuffer(device.get(), &vertices, &mirror, &list);
        buffer->AttachContext(nullptr);
        buffer->SetStride(kStride);
    }
    void Draw(MUINT32 mode, MUINT32 n) {
        buffer->OpenPrimitive(mode);
        for (MUINT32 i = 0; i < n; ++i) {
            const float v[4] = {float(i), float(i % 7), 0.5f, 1.0f};
            memcpy(buffer->Reserve(1), v, sizeof v);
        }
        buffer->ClosePrimitive();
    }
    GLDmaBuffer vertices, mirror, list;
    std::unique_ptr<LinkVertexBufferDevice> device;
    VertexBuffer* buffer = nullptr;
};

TEST_P(VertexListRoad, ListsAreDrawnFromTheVertexDmaBuffer) {
    Start();
    Draw(4, 6);  // GL_TRIANGLES
    Draw(4, 3);
    Draw(5, 5);  // GL_TRIANGLE_STRIP
    ASSERT_FALSE(buffer->ListEmpty());
    const MUINT8* staged = buffer->base;
    std::vector<MUINT8> copy(staged, staged + 15 * kStride);
    buffer->Submit();
    EXPECT_FALSE(link->DeviceError());
    EXPECT_EQ(memcmp(vertices.Start() + buffer->vertexOffset, copy.data(), copy.size()), 0)
        << "the vertices in the DMA memory the stream reads";
    const std::vector<std::vector<MUINT32>> ranges = SubmittedRanges();
    // The capacity is 4096 vertices: the triangles start at 1 (4096 mod 3)
    // and merge into 1-10, the strip follows at 10 (4086 mod 3 = 0).
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges[0][0], 1u);
    EXPECT_EQ(ranges[0][1], 10u);
    EXPECT_EQ(ranges[1][0], 10u);
    EXPECT_EQ(ranges[1][1], 15u);
    EXPECT_EQ(record.Context()->DrawSetup()->uiPrimitiveType & 15, 6u) << "the strip's hardware type last";
}

TEST_P(VertexListRoad, ALongStripGoesOutInSeveralLists) {
    Start();
    Draw(5, 9000);  // two wraps at 4096 vertices
    buffer->Submit();
    EXPECT_FALSE(link->DeviceError());
    const std::vector<std::vector<MUINT32>> ranges = SubmittedRanges();
    ASSERT_EQ(ranges.size(), 3u);
    // The strip starts at 1; each later list starts with the carried vertices at 0.
    EXPECT_EQ(ranges[0][0], 1u);
    EXPECT_EQ(ranges[1][0], 0u);
    EXPECT_EQ(ranges[2][0], 0u);
}

TEST_P(VertexListRoad, ASubmitterDrawsRangesOfBoundVertices) {
    Start();
    ASSERT_EQ(link->SetStreamSource(0, vertices.AllocationHandle(), kStride, 0xFFFFFFFFu), 1u);
    PrimitiveSubmitter s;
    s.Init(device.get());
    EXPECT_EQ(s.primitiveCode, PrimitiveSubmitter::kNoCode);
    s.Begin(4, 0, 0);  // triangles
    s.DrawRange(6, 12);
    s.DrawRange(20, 20);  // nothing to draw
    s.Finish();
    const DrawSetupRecord& setup = *record.Context()->DrawSetup();
    EXPECT_EQ(setup.uiPrimitiveType & 15, 5u) << "code 4 through the device's table";
    EXPECT_EQ(setup.auiBounds[2], 6u) << "the first vertex";
    EXPECT_EQ(setup.auiBounds[1], 0u) << "the vertex base";
    EXPECT_EQ(setup.DefaultVertexCount(), 6u);
    EXPECT_FALSE(link->DeviceError());
    EXPECT_EQ(SubmittedRanges().size(), 1u) << "one draw; the empty range draws nothing";
    // Codes by GL mode, lines never widened here.
    const MUINT32 codes[] = {0, 1, 3, 2, 4, 5, 6, 7, 8, 12, 13};
    for (MUINT32 m = 0; m < 11; ++m) EXPECT_EQ(PrimitiveSubmitter::PrimitiveCode(m), codes[m]) << m;
}

// GL_LINES take the wide-line code 9 (hardware type 14) while the render
// context's line width (extended state 20, as the GL state emitter writes
// it) is above 1, and code 1 (type 2) at width 1 (GL 2.0 3.4.2).
TEST_P(VertexListRoad, LinesWiderThanOnePixelTakeTheWideLineType) {
    Start();
    for (const float width : {3.0f, 1.0f}) {
        SCOPED_TRACE(width);
        MUINT32 bits;
        memcpy(&bits, &width, 4);
        record.Context()->SetExtendedState(20, bits);
        Draw(1, 4);  // GL_LINES
        buffer->Submit();
        EXPECT_FALSE(link->DeviceError());
        EXPECT_EQ(record.Context()->DrawSetup()->uiPrimitiveType & 15, width > 1 ? 14u : 2u);
    }
}

INSTANTIATE_TEST_SUITE_P(BothRequesters, VertexListRoad, ::testing::Values(Mode::Direct, Mode::Kernel),
                         rsroad::ModeName);

}  // namespace
