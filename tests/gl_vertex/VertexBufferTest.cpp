// The vertex buffer on the simulated board, with either requester: vertices
// gathered in the staging area, moved into a GL DMA buffer at 64-byte
// aligned offsets, and primitive lists handed to the device. The device
// double decodes every list it receives against the vertex bytes in the DMA
// memory at that moment, so the tests compare the primitives the hardware
// would draw (triangles with their winding, segments, points) with what GL
// defines for the glBegin/glEnd sequence that produced them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Common/ICD/GL/Vertex/VertexBuffer.h"
#include "Common/ICD/GL/Vertex/VertexFormatRecord.h"
#include "Common/ICD/OS/Vista/WGLICDLink.h"
#include "Common/ICD/OS/WDDM/GLCoreLinkDevice.h"
#include "tests/gl_link/LinkRoad.h"
#include "gl_vertex/GlPrimitives.h"

namespace {

using rsroad::Mode;

enum : MUINT32 {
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
constexpr MUINT32 kSystemMemory = 2;

// A primitive as the rasteriser sees it: 1 point, 2 a directed segment, 3 a
// triangle in its winding (rotated so that its smallest vertex comes first).
using Prim = std::vector<MUINT32>;

using namespace glprim;

Shape Gl(MUINT32 mode) { return GlShape(mode); }
bool Hw(MUINT32 code, Shape* s) {
    *s = HwShape(code);
    return *s != kNone;
}

// The device: decodes each list at once against the DMA memory.
struct Submission {
    MUINT32 vertexOffset;
    std::vector<MUINT32> list;
};
class DecodingDevice final : public VertexBufferDevice {
public:
    void SubmitPrimitiveList(MUINT32 uiVertexOffset, MUINT32, const MUINT32* puiList) override {
        heldDuringSubmit = heldDuringSubmit && DeviceLock::HeldDepth() > 0;
        Submission s{uiVertexOffset, {}};
        const MUINT8* data = dma->Start() + uiVertexOffset;
        for (const MUINT32* r = puiList;; r += 2 + 2 * r[1]) {
            s.list.insert(s.list.end(), r, r + 2 + (r[0] == kListTerminator ? 0 : 2 * r[1]));
            if (r[0] == kListTerminator || s.list.size() > 1u << 20) break;
            Shape shape;
            if (!Hw(r[0], &shape)) {
                badCodes += 1;
                continue;
            }
            codes.push_back(r[0]);
            for (MUINT32 i = 0; i < r[1]; ++i) {
                std::vector<MUINT32> ids;
                for (MUINT32 k = r[2 + 2 * i]; k < r[3 + 2 * i]; ++k) {
                    MUINT32 id, check;
                    memcpy(&id, data + size_t(k) * stride, 4);
                    memcpy(&check, data + size_t(k) * stride + stride - 4, 4);
                    if (check != ~id) torn += 1;
                    ids.push_back(id);
                }
                ranges.push_back(ids);
                Decompose(shape, ids, &prims);
            }
        }
        submissions.push_back(s);
    }
    RsDrawObject* FindResource(MUINT32 uiHandle) override { return link->FindResourceByHandle(uiHandle); }
    bool SubmissionFailed() override { return failed; }
    GLfloat LineWidth() override { return lineWidth; }
    GLenum DrawBuffer0() override { return drawBuffer; }
    void NoteFrontBufferRendered() override { frontRendered += 1; }
    void FinalizeVertices() override { finalizedModes.push_back(owner != nullptr ? owner->modeWord : 0); }
    void RestoreVertexMode(MUINT32 uiMode) override { restoredModes.push_back(uiMode); }

    VertexBuffer* owner = nullptr;
    std::vector<MUINT32> finalizedModes, restoredModes;

    GLCoreLink* link = nullptr;
    GLDmaBuffer* dma = nullptr;
    MUINT32 stride = 0;
    bool failed = false;
    GLfloat lineWidth = 1.0f;
    GLenum drawBuffer = 0x405;  // GL_BACK
    MUINT32 frontRendered = 0;
    std::vector<Prim> prims;
    std::vector<std::vector<MUINT32>> ranges;  // the vertex ids of each range drawn
    std::vector<MUINT32> codes;
    std::vector<Submission> submissions;
    MUINT32 torn = 0, badCodes = 0;
    bool heldDuringSubmit = true;
};

class VertexBufferRoad : public gl_link_test::LinkRoad {
protected:
    void Finish() override {
        delete buffer;
        buffer = nullptr;
        if (link != nullptr) {
            for (GLDmaBuffer* b : {&vertices, &mirror, &list}) b->Release();
            WGLICDLink::Instance().Teardown();
            WGLICDLink::Instance().SetCoreLink(nullptr);
        }
        EndLink();
    }
    void Start(MUINT32 stride) {
        StartLink();
        if (HasFatalFailure()) return;
        WGLICDLink::Instance().SetCoreLink(link);
        ASSERT_TRUE(WGLICDLink::Instance().Init());
        for (GLDmaBuffer* b : {&vertices, &mirror, &list}) {
            b->Init();
            b->SetKind(1);
        }
        ASSERT_EQ(vertices.Map(kSystemMemory, 1u << 20, 1), 1u);
        ASSERT_EQ(list.Map(kSystemMemory, 1u << 18, 1), 1u);
        device.link = link;
        device.dma = &vertices;
        device.stride = stride;
        buffer = new VertexBuffer(&device, &vertices, &mirror, &list);
        device.owner = buffer;
        ASSERT_TRUE(buffer->IsUsable());
        buffer->AttachContext(nullptr);
        buffer->SetStride(stride);
    }
    // glBegin, n glVertex calls (ids from next), glEnd; the GL primitives expected.
    void Draw(MUINT32 mode, MUINT32 n) {
        std::vector<MUINT32> ids;
        buffer->OpenPrimitive(mode);
        for (MUINT32 i = 0; i < n; ++i) {
            MUINT8* v = buffer->Reserve(1);
            ASSERT_NE(v, nullptr);
            Write(v, next);
            ids.push_back(next++);
        }
        buffer->ClosePrimitive();
        Decompose(Gl(mode), ids, &expected);
    }
    void Write(MUINT8* v, MUINT32 id) {
        const MUINT32 check = ~id;
        memset(v, 0x5A, device.stride);
        memcpy(v, &id, 4);
        memcpy(v + device.stride - 4, &check, 4);
    }
    // The path's flush: what the list holds goes out.
    void FlushToHardware() {
        if (!buffer->ListEmpty()) buffer->Submit();
    }
    void ExpectDrawn() {
        FlushToHardware();
        std::vector<Prim> got = device.prims, want = expected;
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got.size(), want.size());
        EXPECT_TRUE(got == want) << "the drawn primitives differ from GL's";
        EXPECT_EQ(device.torn, 0u);
        EXPECT_EQ(device.badCodes, 0u);
        EXPECT_TRUE(device.heldDuringSubmit);
        for (const Submission& s : device.submissions) EXPECT_EQ(s.vertexOffset % 64, 0u);
    }
    // The list records {code, ranges} of one submission.
    static std::vector<std::vector<MUINT32>> Records(const Submission& s) {
        std::vector<std::vector<MUINT32>> out;
        for (size_t i = 0; s.list[i] != kListTerminator; i += 2 + 2 * s.list[i + 1])
            out.emplace_back(s.list.begin() + i, s.list.begin() + i + 2 + 2 * s.list[i + 1]);
        return out;
    }

    GLDmaBuffer vertices, mirror, list;
    DecodingDevice device;
    VertexBuffer* buffer = nullptr;
    std::vector<Prim> expected;
    MUINT32 next = 1;
};

// ---- Limits and alignment ----

TEST_P(VertexBufferRoad, LimitsFollowTheTableAndBeginAlignsTheStart) {
    // The first vertex goes where the rest of the buffer holds whole
    // primitives: (limit - 0) mod the mode's minimum count is skipped.
    struct Row {
        MUINT32 stride, mode, limit, skipped;
    } rows[] = {{32, TRIANGLES, 2046, 0}, {24, QUADS, 2728, 0},      {24, LINES, 2730, 0},
                {36, TRIANGLES, 1818, 0}, {16, TRIANGLES, 4096, 1},  {32, TRIANGLE_STRIP, 2048, 2},
                {40, TRIANGLES, 1638, 0}, {12, LINE_STRIP, 5461, 1}, {20, QUADS, 3276, 0}};
    Start(32);
    for (const Row& r : rows) {
        buffer->SetStride(r.stride);
        buffer->OpenPrimitive(r.mode);
        EXPECT_EQ(buffer->limit, r.limit) << r.stride << " " << r.mode;
        EXPECT_EQ(buffer->count, r.skipped) << r.stride << " " << r.mode;
        EXPECT_EQ(buffer->start, r.skipped);
        EXPECT_EQ(buffer->capacity, 65536 / r.stride);
    }
    // A start that is not aligned skips vertices so that a full buffer ends on a whole primitive.
    buffer->SetStride(32);
    buffer->OpenPrimitive(POINTS);
    for (int i = 0; i < 5; ++i) Write(buffer->Reserve(1), next++);
    buffer->ClosePrimitive();
    const MUINT32 written = buffer->count;
    buffer->OpenPrimitive(TRIANGLES);
    EXPECT_EQ(buffer->count, written + (2046 - written) % 3);
    EXPECT_EQ((buffer->limit - buffer->count) % 3, 0u);
}

// ---- The list: merging, codes, the front-buffer flag ----

TEST_P(VertexBufferRoad, AdjacentTrianglesShareOneRange) {
    Start(12);
    Draw(TRIANGLES, 3);
    Draw(TRIANGLES, 6);
    FlushToHardware();
    ASSERT_EQ(device.submissions.size(), 1u);
    EXPECT_EQ(Records(device.submissions[0]), (std::vector<std::vector<MUINT32>>{{4, 1, 0, 9}}));
    // A fourth vertex is never entered: the next triangles are a second range of the same record.
    Draw(TRIANGLES, 4);
    Draw(TRIANGLES, 3);
    FlushToHardware();
    ASSERT_EQ(device.submissions.size(), 2u);
    EXPECT_EQ(Records(device.submissions[1]), (std::vector<std::vector<MUINT32>>{{4, 2, 0, 3, 4, 7}}));
    // Strips are not merged; a new code opens a new record. Each new mode
    // aligns its start below the 5461-vertex capacity (3 - 1 and 3 - 2 skipped).
    Draw(TRIANGLE_STRIP, 4);
    Draw(TRIANGLE_STRIP, 3);
    Draw(POINTS, 2);
    FlushToHardware();
    EXPECT_EQ(Records(device.submissions[2]), (std::vector<std::vector<MUINT32>>{{5, 2, 1, 5, 5, 8}, {0, 1, 10, 12}}));
    ExpectDrawn();
}

TEST_P(VertexBufferRoad, WideLinesHaveTheirOwnCodeAndFrontBuffersAreNoted) {
    Start(12);
    Draw(LINES, 2);
    device.lineWidth = 1.5f;
    Draw(LINES, 2);
    device.lineWidth = __builtin_nanf("");
    Draw(LINES, 2);
    FlushToHardware();
    ASSERT_EQ(device.submissions.size(), 1u);
    EXPECT_EQ(Records(device.submissions[0]),
              (std::vector<std::vector<MUINT32>>{{1, 1, 0, 2}, {9, 1, 2, 4}, {1, 1, 4, 6}}));
    EXPECT_EQ(device.frontRendered, 0u) << "GL_BACK";
    struct Row {
        GLenum buffer;
        bool front;
    } rows[] = {{0x400, true},  {0x401, true}, {0x402, false}, {0x404, true},
                {0x405, false}, {0x406, true}, {0x407, true},  {0x408, true}};
    for (const Row& r : rows) {
        device.drawBuffer = r.buffer;
        const MUINT32 before = device.frontRendered;
        Draw(POINTS, 1);
        EXPECT_EQ(device.frontRendered - before, r.front ? 1u : 0u) << std::hex << r.buffer;
    }
    ExpectDrawn();
}

TEST_P(VertexBufferRoad, IncompletePrimitivesEnterNothing) {
    Start(12);
    Draw(LINES, 3);  // the odd vertex is never drawn
    Draw(LINE_LOOP, 1);
    Draw(TRIANGLE_FAN, 2);
    Draw(QUAD_STRIP, 3);
    FlushToHardware();
    ASSERT_EQ(device.submissions.size(), 1u);
    EXPECT_EQ(Records(device.submissions[0]), (std::vector<std::vector<MUINT32>>{{1, 1, 0, 2}}));
    // ReserveVertices(0) with nothing pending and an empty list does nothing.
    buffer->OpenPrimitive(POINTS);
    const MUINT32 count = buffer->count;
    EXPECT_NE(buffer->ReserveVertices(0), nullptr);
    EXPECT_EQ(buffer->count, count);
    EXPECT_EQ(buffer->start, count);
    EXPECT_EQ(device.submissions.size(), 1u);
    ExpectDrawn();
}

// ---- Wraps: every mode across several buffers, at several strides ----

TEST_P(VertexBufferRoad, EveryModeContinuesAcrossBuffers) {
    Start(12);
    // Each primitive is longer than a buffer, so it wraps at least once; the
    // remainders move where the next primitive starts, and so what its wrap carries.
    for (MUINT32 stride : {24u, 36u, 64u}) {
        buffer->SetStride(stride);
        device.stride = stride;
        const MUINT32 capacity = 65536 / stride;
        for (MUINT32 mode = POINTS; mode <= POLYGON; ++mode)
            for (MUINT32 extra : {0u, 1u, 2u, 3u}) {
                Draw(mode, capacity + extra);
                ASSERT_FALSE(HasFatalFailure());
            }
    }
    ExpectDrawn();
    EXPECT_GE(device.submissions.size(), 120u);
}

TEST_P(VertexBufferRoad, MixedPrimitivesOfEverySizeDrawWhatGlDefines) {
    Start(20);
    MUINT32 seed = 12345;
    auto rnd = [&](MUINT32 n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    for (int i = 0; i < 3000; ++i) {
        const MUINT32 mode = rnd(10);
        const MUINT32 n = rnd(8) == 0 ? rnd(400) : rnd(12);
        if (rnd(50) == 0) {
            // A vertex-size change between primitives.
            FlushToHardware();
            const MUINT32 stride = 12 + 4 * rnd(10);
            buffer->SetStride(stride);
            device.stride = stride;
        }
        Draw(mode, n);
        ASSERT_FALSE(HasFatalFailure());
    }
    ExpectDrawn();
}

TEST_P(VertexBufferRoad, WrapsCarryWhatTheOpenPrimitiveNeeds) {
    Start(64);  // capacity 1024
    struct Row {
        MUINT32 mode, before, pending;  // vertices in the buffer before the primitive, the primitive's
        std::vector<MUINT32> carried;   // the primitive's vertices (1-based) at the new buffer's front
    } rows[] = {
        {TRIANGLE_STRIP, 1019, 5, {3, 4, 5}}, {TRIANGLE_STRIP, 1018, 6, {5, 6}}, {TRIANGLE_STRIP, 1021, 3, {1, 2, 3}},
        {TRIANGLE_FAN, 1018, 6, {1, 6}},      {QUAD_STRIP, 1019, 5, {3, 4, 5}},  {QUAD_STRIP, 1018, 6, {5, 6}},
        {LINE_STRIP, 1019, 5, {5}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.mode);
        buffer->SetStride(64);
        Draw(POINTS, 900);
        // The primitive's first vertex where it leaves r.pending vertices to the limit.
        buffer->OpenPrimitive(r.mode);
        buffer->count = buffer->start = r.before;
        const MUINT32 first = next;
        std::vector<MUINT32> ids;
        for (MUINT32 i = 0; i < r.pending; ++i) {
            Write(buffer->Reserve(1), next);
            ids.push_back(next++);
        }
        ASSERT_EQ(buffer->count, buffer->limit);
        const size_t before = device.submissions.size();
        MUINT8* v = buffer->Reserve(1);  // the wrap
        EXPECT_EQ(device.submissions.size(), before + 1);
        ASSERT_EQ(buffer->start, 0u);
        ASSERT_EQ(buffer->count, r.carried.size() + 1);
        for (size_t i = 0; i < r.carried.size(); ++i) {
            MUINT32 id;
            memcpy(&id, buffer->base + i * 64, 4);
            EXPECT_EQ(id, first + r.carried[i] - 1) << i;
        }
        Write(v, next);
        ids.push_back(next++);
        buffer->ClosePrimitive();
        Decompose(Gl(r.mode), ids, &expected);
    }
    ExpectDrawn();
}

// A polygon drawn only as points, larger than the buffer, is split into
// parts that are polygons of three vertices or more, each vertex in one part
// only: no part carries the first vertex or the one before it again.
TEST_P(VertexBufferRoad, APolygonDrawnAsPointsIsSplitWithEachVertexInOnePart) {
    Start(64);  // capacity 1024
    for (MUINT32 n : {1030u, 2500u, 2049u, 3073u}) {
        SCOPED_TRACE(n);
        buffer->pointPolygons = 1;
        device.ranges.clear();
        const MUINT32 first = next;
        buffer->OpenPrimitive(POLYGON);
        for (MUINT32 i = 0; i < n; ++i) {
            MUINT8* v = buffer->Reserve(1);
            ASSERT_NE(v, nullptr);
            Write(v, next++);
        }
        buffer->ClosePrimitive();
        FlushToHardware();
        std::vector<MUINT32> drawn;
        for (const std::vector<MUINT32>& r : device.ranges) {
            EXPECT_GE(r.size(), 3u);
            drawn.insert(drawn.end(), r.begin(), r.end());
        }
        std::vector<MUINT32> want(n);
        for (MUINT32 i = 0; i < n; ++i) want[i] = first + i;
        EXPECT_GT(device.ranges.size(), 1u);
        EXPECT_TRUE(drawn == want) << drawn.size() << " vertices drawn of " << n;
    }
}

TEST_P(VertexBufferRoad, LineLoopsCloseOnTheirFirstVertex) {
    Start(64);
    // A loop that never wraps closes by copying the vertex at its start.
    Draw(LINE_LOOP, 4);
    // A loop across three buffers closes on its saved first vertex.
    Draw(LINE_LOOP, 2500);
    EXPECT_EQ(buffer->firstSaved, 0);
    EXPECT_EQ(buffer->savedFirstVertex, nullptr) << "freed at the closure";
    // A loop whose closing vertex itself starts a new buffer.
    buffer->SetStride(64);
    Draw(POINTS, 900);
    buffer->OpenPrimitive(LINE_LOOP);
    buffer->count = buffer->start = 1018;
    std::vector<MUINT32> ids;
    for (int i = 0; i < 6; ++i) {
        Write(buffer->Reserve(1), next);
        ids.push_back(next++);
    }
    const size_t before = device.submissions.size();
    buffer->ClosePrimitive();
    EXPECT_EQ(device.submissions.size(), before + 1) << "the closing vertex wrapped";
    EXPECT_EQ(buffer->count, 2u) << "the carried last vertex and the closing one";
    Decompose(kLoop, ids, &expected);
    ExpectDrawn();
}

// ---- Whole-primitive reservations ----

TEST_P(VertexBufferRoad, WholePrimitivesAreReservedAndEnteredAtOnce) {
    Start(32);
    struct Row {
        MUINT32 mode, asked, granted;
    } rows[] = {{POINTS, 5, 5}, {LINES, 5, 4},      {LINE_STRIP, 1, 0}, {TRIANGLES, 8, 6}, {TRIANGLE_FAN, 2, 0},
                {QUADS, 7, 4},  {QUAD_STRIP, 5, 4}, {QUAD_STRIP, 3, 0}, {LINE_LOOP, 3, 3}, {POLYGON, 5, 5}};
    for (const Row& r : rows) {
        MUINT32 n = r.asked;
        MUINT8* v = buffer->ReservePrimitive(&n, r.mode);
        EXPECT_EQ(n, r.granted) << r.mode;
        ASSERT_NE(v, nullptr);
        std::vector<MUINT32> ids;
        for (MUINT32 i = 0; i < n; ++i) {
            Write(v + i * 32, next);
            ids.push_back(next++);
        }
        Decompose(Gl(r.mode), ids, &expected);
    }
    // A primitive larger than a buffer cannot be had.
    MUINT32 n = 3000;
    EXPECT_EQ(buffer->ReservePrimitive(&n, TRIANGLES), nullptr);
    // Enough to fill the rest: the list goes out first.
    n = 2040;
    MUINT8* v = buffer->ReservePrimitive(&n, TRIANGLES);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(buffer->start, 0u);
    std::vector<MUINT32> ids;
    for (MUINT32 i = 0; i < n; ++i) {
        Write(v + i * 32, next);
        ids.push_back(next++);
    }
    Decompose(kTri, ids, &expected);
    ExpectDrawn();
}

// ---- Submission ----

TEST_P(VertexBufferRoad, SubmitMovesVerticesToAlignedOffsets) {
    Start(28);
    // 10 vertices of 28 bytes: 320 bytes at the write position rounded to 64.
    ASSERT_EQ(vertices.Reserve(100), 1u);
    vertices.Advance(100);
    vertices.Begin();
    Draw(TRIANGLES, 9);
    Write(buffer->Reserve(1), next++);
    EXPECT_EQ(buffer->count, 10u);
    buffer->Submit();
    EXPECT_EQ(buffer->count, 0u);
    EXPECT_EQ(buffer->vertexOffset, 128u);
    EXPECT_EQ(vertices.WritePointer() - vertices.Start(), 448);
    EXPECT_EQ(vertices.ReservationStart(), vertices.WritePointer()) << "the fill is closed";
    EXPECT_EQ(buffer->lastCode, kHwCodeNone);
    // The list's terminator and count word.
    ASSERT_EQ(device.submissions.size(), 1u);
    EXPECT_EQ(device.submissions[0].list, (std::vector<MUINT32>{4, 1, 0, 9, kListTerminator, 0}));
    EXPECT_EQ(memcmp(vertices.Start() + 128, buffer->base, 280), 0);
    // The vertex memory's resource is locked as it was.
    RsDrawObject* r = link->FindResourceByHandle(vertices.AllocationHandle());
    ASSERT_NE(r, nullptr);

    const MUINT32 locked = r->IsLocked();
    // Nothing pending: 63 bytes reserved, the position still aligned, the list still handed over.
    MUINT32 onePoint = 1;
    buffer->ReservePrimitive(&onePoint, POINTS);
    buffer->count = 0;
    vertices.Advance(3);
    buffer->Submit();
    EXPECT_EQ(buffer->vertexOffset, 512u);
    EXPECT_EQ(device.submissions.size(), 2u);

    // An empty list: the vertices still move and the count is reset; nothing is submitted.
    Write(buffer->Reserve(1), 77);
    buffer->Submit();
    EXPECT_EQ(buffer->count, 0u);
    EXPECT_EQ(device.submissions.size(), 2u);
    EXPECT_EQ(buffer->vertexOffset, 512u);
    EXPECT_EQ(vertices.WritePointer() - vertices.Start(), 576);

    // The failure flag: the count is reset and the list handed over, the memory keeps its bytes.
    device.failed = true;
    MUINT32 one = 3;
    Write(buffer->ReservePrimitive(&one, TRIANGLES), 0xDEAD);
    std::vector<MUINT8> old(vertices.WritePointer(), vertices.WritePointer() + 64);
    MUINT8* at = vertices.WritePointer();
    buffer->Submit();
    EXPECT_EQ(buffer->count, 0u);
    EXPECT_EQ(device.submissions.size(), 3u);
    EXPECT_EQ(std::vector<MUINT8>(at, at + 64), old);
    EXPECT_EQ(r->IsLocked(), locked) << "locked again as it was";
    // A second buffer without a handle keeps its offset.
    EXPECT_EQ(buffer->mirrorOffset, 0u);
    EXPECT_EQ(mirror.WritePointer(), nullptr);
}

TEST_P(VertexBufferRoad, ASecondVertexBufferReceivesTheSameBytes) {
    Start(16);
    ASSERT_EQ(mirror.Map(kSystemMemory, 1u << 18, 1), 1u);
    ASSERT_EQ(mirror.Reserve(10), 1u);
    mirror.Advance(10);
    Draw(TRIANGLES, 6);
    FlushToHardware();
    EXPECT_EQ(buffer->mirrorOffset, 64u);
    EXPECT_EQ(memcmp(mirror.Start() + 64, vertices.Start() + buffer->vertexOffset, 96), 0);
    ExpectDrawn();
}

TEST_P(VertexBufferRoad, ARestoringSubmitFinalizesInModeThreeAndReturnsToModeTwo) {
    Start(16);
    Draw(TRIANGLES, 3);
    buffer->Submit(true);
    EXPECT_EQ(device.finalizedModes, (std::vector<MUINT32>{3}));
    EXPECT_EQ(device.restoredModes, (std::vector<MUINT32>{2}));
    EXPECT_EQ(buffer->modeWord, 2u);
    EXPECT_EQ(buffer->secondModeWord, 2u);
    // Without the flag the mode stays as it is.
    Draw(TRIANGLES, 3);
    buffer->Submit();
    EXPECT_EQ(device.finalizedModes, (std::vector<MUINT32>{3, 2}));
    EXPECT_EQ(device.restoredModes.size(), 1u);
    // A buffer already in mode 3 is not switched to mode 2.
    buffer->modeWord = 3;
    Draw(TRIANGLES, 3);
    buffer->Submit(true);
    EXPECT_EQ(device.finalizedModes.back(), 3u);
    EXPECT_EQ(device.restoredModes.size(), 1u);
    EXPECT_EQ(buffer->modeWord, 3u);
    EXPECT_EQ(buffer->countSnapshot, buffer->count);
    ExpectDrawn();
}

INSTANTIATE_TEST_SUITE_P(BothRequesters, VertexBufferRoad, ::testing::Values(Mode::Direct, Mode::Kernel),
                         rsroad::ModeName);

}  // namespace
