// The vertex buffer on a simulated board (direct requester), each beside its
// plain peer: a Submit of a full 64 KiB staging area into a GL DMA buffer
// beside memcpy of the same bytes at the same 64-byte aligned offsets; and
// triangles written vertex by vertex through the inline reservation (with
// glBegin/glEnd's list entries and the submissions at every wrap) beside
// writing the same bytes into a plain array.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Common/ICD/GL/Vertex/VertexBuffer.h"
#include "Common/ICD/OS/Vista/WGLICDLink.h"
#include "Common/ICD/OS/WDDM/GLCoreLinkDevice.h"
#include "testbed/render/DirectRenderBoard.h"

namespace {

constexpr MUINT32 kStride = 16, kSystemMemory = 2;

// Lists are counted, not drawn: the benchmark times the buffer's own work.
class CountingDevice final : public VertexBufferDevice {
public:
    void SubmitPrimitiveList(MUINT32, MUINT32, const MUINT32* puiList) override { lists += puiList[0] != 0xFFFFFFFFu; }
    RsDrawObject* FindResource(MUINT32 uiHandle) override { return link->FindResourceByHandle(uiHandle); }
    bool SubmissionFailed() override { return false; }
    GLfloat LineWidth() override { return 1.0f; }
    GLenum DrawBuffer0() override { return 0x405; }
    void NoteFrontBufferRendered() override {}
    GLCoreLink* link = nullptr;
    MUINT64 lists = 0;
};

struct VertexRig {
    struct Allocator {
        Allocator() { GlobalAllocator::Acquire(); }
        ~Allocator() { GlobalAllocator::Release(); }
    } alloc;
    std::unique_ptr<tb::render::DirectRenderBoard<>> board = std::make_unique<tb::render::DirectRenderBoard<>>();
    GLCoreLink* link = nullptr;
    RsContext context;
    GLDmaBuffer vertices, mirror, list;
    CountingDevice device;
    std::unique_ptr<VertexBuffer> buffer;
    bool ok = false;

    VertexRig() {
        LinuxServices* s = board->Services();
        if (s == nullptr || !s->AcquireDrawingBuffer()) return;
        link = MNew<GLCoreLink>();
        link->SetServices(s);
        {
            DeviceLockScope lock;
            if (!link->InitDevice(&context)) return;
        }
        WGLICDLink::Instance().SetCoreLink(link);
        if (!WGLICDLink::Instance().Init()) return;
        for (GLDmaBuffer* b : {&vertices, &mirror, &list}) {
            b->Init();
            b->SetKind(1);
        }
        if (vertices.Map(kSystemMemory, 4u << 20, 1) != 1 || list.Map(kSystemMemory, 1u << 18, 1) != 1) return;
        device.link = link;
        buffer = std::make_unique<VertexBuffer>(&device, &vertices, &mirror, &list);
        buffer->AttachContext(nullptr);
        buffer->SetStride(kStride);
        ok = buffer->IsUsable();
    }
    ~VertexRig() {
        buffer.reset();
        if (link != nullptr) {
            vertices.Release();
            list.Release();
            WGLICDLink::Instance().Teardown();
            WGLICDLink::Instance().SetCoreLink(nullptr);
            link->RemoveContext(&context);
            delete link;
            board->Services()->ReleaseDrawingBuffer();
        }
        board.reset();
    }
};

// ---- A full staging area into DMA memory ----

void BM_VertexBufferSubmit64K(benchmark::State& state) {
    VertexRig rig;
    if (!rig.ok) return state.SkipWithError("simulated board");
    VertexBuffer& b = *rig.buffer;
    for (MUINT32 i = 0; i < 4096; ++i) memset(b.base + i * kStride, int(i), kStride);
    for (auto _ : state) {
        MUINT32 n = 4095;
        b.ReservePrimitive(&n, 4);  // one list record of 1365 triangles
        b.Submit();
    }
    state.SetBytesProcessed(state.iterations() * 65536);
}
BENCHMARK(BM_VertexBufferSubmit64K);

void BM_Memcpy64KAligned(benchmark::State& state) {
    std::vector<MUINT8> src(65536 + 128), dst((4u << 20) + 128);
    MUINT8* from = reinterpret_cast<MUINT8*>((reinterpret_cast<uintptr_t>(src.data()) + 127) & ~uintptr_t(127));
    MUINT8* base = reinterpret_cast<MUINT8*>((reinterpret_cast<uintptr_t>(dst.data()) + 63) & ~uintptr_t(63));
    size_t at = 0;
    for (auto _ : state) {
        if (at + 65536 > (4u << 20)) at = 0;
        memcpy(base + at, from, 65536);
        benchmark::ClobberMemory();
        at += 65536;
    }
    state.SetBytesProcessed(state.iterations() * 65536);
}
BENCHMARK(BM_Memcpy64KAligned);

// ---- Vertices one by one ----

void BM_VertexBufferTriangles(benchmark::State& state) {
    VertexRig rig;
    if (!rig.ok) return state.SkipWithError("simulated board");
    VertexBuffer& b = *rig.buffer;
    float v[4] = {0.0f, 1.0f, 2.0f, 1.0f};
    MUINT64 n = 0;
    for (auto _ : state) {
        b.OpenPrimitive(4);
        for (int i = 0; i < 3; ++i) {
            v[0] += 1.0f;
            memcpy(b.Reserve(1), v, sizeof v);
        }
        b.ClosePrimitive();
        n += 3;
    }
    state.SetItemsProcessed(int64_t(n));
}
BENCHMARK(BM_VertexBufferTriangles);

void BM_PlainArrayTriangles(benchmark::State& state) {
    std::vector<MUINT8> dst(65536 + 128);
    float v[4] = {0.0f, 1.0f, 2.0f, 1.0f};
    MUINT32 count = 0;
    MUINT64 n = 0;
    for (auto _ : state) {
        for (int i = 0; i < 3; ++i) {
            if (count == 4095) count = 0;
            v[0] += 1.0f;
            memcpy(dst.data() + count++ * kStride, v, sizeof v);
        }
        benchmark::ClobberMemory();
        n += 3;
    }
    state.SetItemsProcessed(int64_t(n));
}
BENCHMARK(BM_PlainArrayTriangles);

}  // namespace
