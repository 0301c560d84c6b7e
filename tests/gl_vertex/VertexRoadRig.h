// The vertex road on the simulated board: a GL context current on the
// board's link whose hardware path builds its vertices in a vertex buffer;
// the link's device decodes every list it is handed against the vertex bytes
// in the DMA memory, so that tests compare the primitives the hardware would
// draw with what GL 2.0 defines for the calls that made them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "Common/ICD/GL/HwBackEnd/HwStateShadow.h"
#include "Common/ICD/GL/Vertex/VertexBuffer.h"
#include "gl_immediate/ImmediateSupport.h"
#include "gl_vertex/BoardVertexLink.h"
#include "gl_vertex/GlPrimitives.h"
#include "core/runtime/GlobalAllocator.h"
#include "tests/rs_e2e/RoadFixture.h"

namespace vertexroad {

using namespace glprim;

using Position = std::array<GLfloat, 4>;
using Prim = std::vector<Position>;  // 1 point, 2 a directed segment, 3 a triangle in its winding
using Attributes = std::array<std::array<GLfloat, 4>, kWriterCount>;

enum : GLenum { POINTS, LINES, LINE_LOOP, LINE_STRIP, TRIANGLES, TRIANGLE_STRIP, TRIANGLE_FAN, QUADS, QUAD_STRIP,
                POLYGON };

// The layout of a vertex record's first word, read by its bit fields: the
// position 2 to 4 floats, a three-float normal, colours of three or four
// floats, one-to-four-float texture units, a one-float fog coordinate, the
// edge-flag word. False for a field this layout reader does not know.
inline bool LayoutOfRecord(MUINT32 w, VertexLayout* l) {
    *l = VertexLayout{};
    const MUINT32 p = w & 3, n = (w >> 2) & 3, c = (w >> 4) & 7, e = (w >> 7) & 1, s = (w >> 8) & 7, f = (w >> 29) & 3;
    if (p == 3 || n > 1 || (c != 0 && c != 1 && c != 5) || e != 0 || s > 1 || f > 1 || (w & 0x1000F800u) != 0)
        return false;
    l->position = static_cast<MUINT8>(p + 2);
    l->normal = n ? 3 : 0;
    l->color = c == 1 ? 3 : c == 5 ? 4 : 0;
    l->secondaryColor = s ? 3 : 0;
    l->fogCoord = f;
    for (MUINT32 u = 0; u < 4; ++u) {
        const MUINT32 t = (w >> (16 + 3 * u)) & 7;
        if (t > 4) return false;
        l->texCoord[u] = static_cast<MUINT8>(t);
    }
    l->edgeFlag = static_cast<MUINT8>(w >> 31);
    return true;
}

// The link's device, with every list decoded against the DMA memory as it
// is handed over. The layout a list is read with is that of the vertex
// record the render context holds (through the context's state shadow),
// when the rig gives it; else the path's when the buffer took the vertex
// size the list was written at.
class DecodingLinkDevice final : public VertexBufferDevice {
public:
    explicit DecodingLinkDevice(VertexBufferDevice* poInner) : inner(*poInner) {}
    void SubmitPrimitiveList(MUINT32 uiOffset, MUINT32 uiMirror, const MUINT32* puiList) override {
        const MUINT8* data = dma->Start() + uiOffset;
        VertexLayout l = layout;
        if (record != nullptr && (!LayoutOfRecord(*record, &l) || LayoutOffsets(l, nullptrOffsets()) != stride))
            badRecords += 1;
        for (const MUINT32* r = puiList; r[0] != kListTerminator; r += 2 + 2 * r[1]) {
            if (HwShape(r[0]) == kNone) badCodes += 1;
            for (MUINT32 i = 0; i < r[1]; ++i) {
                std::vector<Position> v;
                std::vector<Attributes> a;
                for (MUINT32 k = r[2 + 2 * i]; k < r[3 + 2 * i]; ++k) {
                    GLfloat aaf[kWriterCount][4];
                    DecodeVertex(l, data + size_t(k) * stride, aaf);
                    v.push_back({aaf[0][0], aaf[0][1], aaf[0][2], aaf[0][3]});
                    colors.push_back({aaf[kWriterColor][0], aaf[kWriterColor][1], aaf[kWriterColor][2],
                                      aaf[kWriterColor][3]});
                    Attributes all;
                    for (MUINT32 s = 0; s < kWriterCount; ++s)
                        for (MUINT32 c = 0; c < 4; ++c) all[s][c] = aaf[s][c];
                    vertices.push_back(all);
                    a.push_back(all);
                }
                Decompose(HwShape(r[0]), v, &prims);
                Decompose(HwShape(r[0]), a, &attributePrims);
                ranges += 1;
            }
        }
        lists += 1;
        inner.SubmitPrimitiveList(uiOffset, uiMirror, puiList);
    }
    static MUINT32* nullptrOffsets() {
        static MUINT32 s_auiOffsets[kDestinationOffsets];
        return s_auiOffsets;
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
    std::vector<Attributes> vertices;  // every decoded vertex, each slot's quadruple
    std::vector<std::vector<Attributes>> attributePrims;  // the primitives with every attribute
    const MUINT32* record = nullptr;  // the vertex record the render context holds, or null
    MUINT32 lists = 0, ranges = 0, badCodes = 0, badRecords = 0;
};

class VertexRoad : public rsroad::Road {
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
        if (const HwStateShadow* s = context->Get()->m_poCurrentRecord->hwShadow) device->record = s->vertexRecord;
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
        EXPECT_EQ(device->badRecords, 0u) << "lists drawn with a vertex record of another layout";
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

}  // namespace vertexroad
