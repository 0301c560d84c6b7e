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
#include "gl_vertex/BoardRoad.h"
#include "gl_vertex/BoardVertexLink.h"
#include "gl_vertex/GlPrimitives.h"
#include "gl_vertex/RigLinkDevice.h"
#include "gl_vertex/StreamFetchModel.h"
#include "core/runtime/GlobalAllocator.h"
#include "tests/rs_e2e/RoadFixture.h"

namespace vertexroad {

using namespace glprim;

using Position = std::array<GLfloat, 4>;
using Prim = std::vector<Position>;  // 1 point, 2 a directed segment, 3 a triangle in its winding
using Attributes = std::array<std::array<GLfloat, 4>, kWriterCount>;

enum : GLenum {
    POINTS,
    LINES,
    LINE_LOOP,
    LINE_STRIP,
    TRIANGLES,
    TRIANGLE_STRIP,
    TRIANGLE_FAN,
    QUADS,
    QUAD_STRIP,
    POLYGON
};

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
class DecodingLinkDevice final : public vertexrig::RigLinkDevice {
public:
    using RigLinkDevice::RigLinkDevice;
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
                    colors.push_back(
                        {aaf[kWriterColor][0], aaf[kWriterColor][1], aaf[kWriterColor][2], aaf[kWriterColor][3]});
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
        m_oInner.SubmitPrimitiveList(uiOffset, uiMirror, puiList);
    }
    static MUINT32* nullptrOffsets() {
        static MUINT32 s_auiOffsets[kDestinationOffsets];
        return s_auiOffsets;
    }
    void SetVertexStride(MUINT32 uiStride) override {
        stride = uiStride;
        layout = path->m_oWrittenLayout;
        strides.push_back(uiStride);
        m_oInner.SetVertexStride(uiStride);
    }

    // Stream draws: the record and streams as the render context takes
    // them, the vertices fetched from the buffers' device copies.
    void FlushPendingUpload() override {
        flushes += 1;
        m_oInner.FlushPendingUpload();
    }
    void SetVertexDeclaration(const MUINT32* puiWords) override {
        fetch.SetRecord(puiWords);
        m_oInner.SetVertexDeclaration(puiWords);
    }
    void SetStream(const StreamDescriptor& d) override {
        fetch.SetStream(d.stream, d.handle, d.stride, d.offset);
        m_oInner.SetStream(d);
    }
    void RangeDrawn(const std::vector<MUINT32>& idx) override {
        FetchStreams(code, idx);
        rangeDraws += 1;
    }
    void SubmitDraw(MUINT32 uiCount, MUINT32 uiCode, MUINT32 uiHandle, MUINT32 uiSize, MUINT32 uiOffset,
                    MUINT32 bFromBufferObject) override {
        // The engine fetches indices at their own alignment.
        if (!bFromBufferObject) {
            EXPECT_EQ(uiOffset % uiSize, 0u) << "index offset " << uiOffset;
        }
        std::vector<MUINT8> bytes;
        if (bFromBufferObject) {
            bytes = board->ReadBuffer(uiHandle);
        } else if (uiHandle == indexDma->AllocationHandle()) {
            bytes.assign(indexDma->Start(), indexDma->End());
        }
        FetchStreams(uiCode, Indices(bytes, uiOffset, uiCount, uiSize));
        indexedDraws += 1;
        m_oInner.SubmitDraw(uiCount, uiCode, uiHandle, uiSize, uiOffset, bFromBufferObject);
    }
    // The range method's records: vertices in the vertex DMA buffer in the
    // array layout, rebased indices in the index DMA buffer.
    void QueueDrawRecord(MUINT32 uiCode, MUINT32 uiVertexOffset, MUINT32 uiCount, MUINT32 uiIndexOffset,
                         MUINT32 uiIndexHandle, MUINT32 uiSize) override {
        EXPECT_EQ(uiIndexOffset % uiSize, 0u) << "index offset " << uiIndexOffset;
        if (uiIndexHandle == indexDma->AllocationHandle()) {
            const std::vector<MUINT8> bytes(indexDma->Start(), indexDma->End());
            std::vector<Position> v;
            std::vector<Attributes> a;
            for (MUINT32 i : Indices(bytes, uiIndexOffset, uiCount, uiSize)) {
                GLfloat aaf[kWriterCount][4];
                DecodeVertex(path->m_oWrittenLayout, dma->Start() + uiVertexOffset + size_t(i) * stride, aaf);
                v.push_back({aaf[0][0], aaf[0][1], aaf[0][2], aaf[0][3]});
                Attributes all;
                for (MUINT32 sl = 0; sl < kWriterCount; ++sl)
                    for (MUINT32 c = 0; c < 4; ++c) all[sl][c] = aaf[sl][c];
                vertices.push_back(all);
                a.push_back(all);
            }
            Decompose(HwShape(uiCode), v, &prims);
            Decompose(HwShape(uiCode), a, &attributePrims);
        }
        records += 1;
        queued.push_back({uiCode, uiVertexOffset, uiCount, uiIndexOffset, uiIndexHandle, uiSize});
        m_oInner.QueueDrawRecord(uiCode, uiVertexOffset, uiCount, uiIndexOffset, uiIndexHandle, uiSize);
    }
    // A list buffer's draw: its vertices read through the elements of the
    // vertex shader current in the render context, stream 1 the constant
    // stream in the vertex DMA buffer.
    void DrawListGeometry(MUINT32 uiBuffer, MUINT32 uiOffset, MUINT32 uiHandle) override {
        listDraws.push_back({uiBuffer, uiOffset, uiHandle});
        BoardVertexLink::ListDraw ld;
        if (board->ReadListDraw(uiBuffer, shaderContext, &ld)) {
            for (const MUINT32* r = ld.list.data(); r[0] != kListTerminator; r += 2 + 2 * r[1])
                for (MUINT32 i = 0; i < r[1]; ++i) {
                    std::vector<Position> v;
                    for (MUINT32 k = r[2 + 2 * i]; k < r[3 + 2 * i]; ++k) {
                        Attributes a = ListVertex(ld, k, uiHandle != 0 ? dma->Start() + uiOffset : nullptr);
                        v.push_back({a[0][0], a[0][1], a[0][2], a[0][3]});
                        colors.push_back(
                            {a[kWriterColor][0], a[kWriterColor][1], a[kWriterColor][2], a[kWriterColor][3]});
                        vertices.push_back(a);
                    }
                    Decompose(HwShape(r[0]), v, &prims);
                }
        } else {
            fetchFailures += 1;
        }
        m_oInner.DrawListGeometry(uiBuffer, uiOffset, uiHandle);
    }
    static Attributes ListVertex(const BoardVertexLink::ListDraw& ld, MUINT32 k, const MUINT8* pucConstant) {
        Attributes a;
        for (auto& q : a) q = {0, 0, 0, 1};
        a[kWriterColor] = {1, 1, 1, 1};
        const std::vector<MUINT8> constant =
            pucConstant != nullptr ? std::vector<MUINT8>(pucConstant, pucConstant + 64) : std::vector<MUINT8>();
        for (MUINT64 packed : ld.elements) {
            const streammodel::Element e = streammodel::Unpack(packed);
            MUINT32 slot = kWriterCount;
            if (e.usage == 0) slot = kWriterPosition;
            if (e.usage == 3) slot = kWriterNormal;
            if (e.usage == 10) slot = e.index == 0 ? kWriterColor : kWriterSecondaryColor;
            if (e.usage == 11) slot = kWriterFogCoord;
            if (e.usage == 5 && e.index < 4) slot = kWriterTexCoord0 + e.index;
            if (e.usage == 16) slot = kWriterEdgeFlag;
            if (slot == kWriterCount) continue;
            streammodel::Quad q;
            const bool ok = e.stream == 0
                                ? streammodel::FetchElement(e.type, ld.vertices, MUINT64(k) * ld.stride + e.offset, &q)
                                : streammodel::FetchElement(e.type, constant, e.offset, &q);
            if (ok) a[slot] = q;
        }
        return a;
    }
    static std::vector<MUINT32> Indices(const std::vector<MUINT8>& bytes, MUINT32 uiOffset, MUINT32 uiCount,
                                        MUINT32 uiSize) {
        std::vector<MUINT32> idx;
        for (MUINT32 i = 0; i < uiCount; ++i) {
            const size_t at = uiOffset + size_t(i) * uiSize;
            if (at + uiSize > bytes.size()) break;
            MUINT32 v = 0;
            std::memcpy(&v, bytes.data() + at, uiSize);
            idx.push_back(v);
        }
        return idx;
    }
    void FetchStreams(MUINT32 uiCode, const std::vector<MUINT32>& idx) {
        fetch.Load([this](MUINT32 h) { return board->ReadBuffer(h); });
        std::vector<Position> v;
        std::vector<Attributes> a;
        for (MUINT32 i : idx) {
            streammodel::Vertex x;
            if (!fetch.Fetch(i, &x)) {
                fetchFailures += 1;
                continue;
            }
            v.push_back({x[0][0], x[0][1], x[0][2], x[0][3]});
            colors.push_back({x[kWriterColor][0], x[kWriterColor][1], x[kWriterColor][2], x[kWriterColor][3]});
            Attributes all;
            for (MUINT32 sl = 0; sl < kWriterCount; ++sl)
                for (MUINT32 c = 0; c < 4; ++c) all[sl][c] = x[sl][c];
            vertices.push_back(all);
            a.push_back(all);
        }
        Decompose(HwShape(uiCode), v, &prims);
        Decompose(HwShape(uiCode), a, &attributePrims);
    }

    VertexPath* path = nullptr;
    GLDmaBuffer* dma = nullptr;
    GLDmaBuffer* indexDma = nullptr;
    BoardVertexLink* board = nullptr;
    RsContext* shaderContext = nullptr;  // where the GL side's vertex shaders are made current
    streammodel::FetchModel fetch;
    MUINT32 rangeDraws = 0, indexedDraws = 0, records = 0, fetchFailures = 0, flushes = 0;
    struct ListDraw {
        MUINT32 buffer, offset, handle;
    };
    struct Record {
        MUINT32 code, vertexOffset, count, indexOffset, indexHandle, indexSize;
    };
    std::vector<Record> queued;
    std::vector<ListDraw> listDraws;
    MUINT32 stride = 0;
    VertexLayout layout;
    std::vector<MUINT32> strides;
    std::vector<Prim> prims;
    std::vector<Position> colors;
    std::vector<Attributes> vertices;                     // every decoded vertex, each slot's quadruple
    std::vector<std::vector<Attributes>> attributePrims;  // the primitives with every attribute
    const MUINT32* record = nullptr;                      // the vertex record the render context holds, or null
    MUINT32 lists = 0, ranges = 0, badCodes = 0, badRecords = 0;
};

class VertexRoad : public vertexrig::BoardRoad<DecodingLinkDevice, VertexPath> {
protected:
    // The board and its link, the GL side with one context current, and the
    // context's hardware path building its vertices in the vertex buffer.
    void Start() {
        StartContext();
        if (HasFatalFailure()) return;
        MakeDevice();
        device->path = path;
        if (const HwStateShadow* s = context->Get()->m_poCurrentRecord->hwShadow) device->record = s->vertexRecord;
        AttachBuffer();
    }
    // The board and its link, the GL side with one context current.
    void StartContext() {
        StartDispatch();
        if (HasFatalFailure()) return;
        MakeContext();
        if (HasFatalFailure()) return;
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

    std::vector<Prim> expected;
};

}  // namespace vertexroad
