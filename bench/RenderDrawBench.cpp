// The render context and draw engine, each beside its plain peer: render
// state setters beside an array store; the program key beside zlib's CRC-32
// of as many bytes; the fast path and a 1,024-pipeline cache lookup beside
// std::map::find; a 100,000-index draw's dwords beside memcpy of the same
// bytes; the index range checks of that draw beside std::minmax_element.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "shader/sw/GsEmulator.h"
#include "testbed/render/DrawDoubles.h"

namespace {

struct Allocator {
    Allocator() { GlobalAllocator::Acquire(); }
    ~Allocator() { GlobalAllocator::Release(); }
};

// The draw side on the doubles, with a target and one stream bound.
struct DrawRig {
    Allocator alloc;
    std::unique_ptr<tb::render::DrawHarness> h = std::make_unique<tb::render::DrawHarness>();
    tb::render::TestResource* stream = nullptr;
    tb::render::TestResource* target = nullptr;
    tb::render::TestResource* indices = nullptr;
    bool ok = false;

    explicit DrawRig(MUINT32 vertices = 64) {
        if (!h->Make(6, 0, 0)) return;
        stream = tb::render::NewResource(tb::render::ResourceKind::Stream, vertices * 16);
        target = tb::render::NewResource(tb::render::ResourceKind::Texture, 0, 64, 64, 1, 12);
        RsContext& c = *h->context;
        c.SetStreamBuffer(0, stream);
        c.SetStreamStride(0, 16, 0);
        c.SetRenderTarget(0, target);
        c.SetDrawInstance(1, 0);
        c.SetPrimitiveType(5);
        ok = true;
    }
    ~DrawRig() {
        h->Destroy();
        RsDrawResource::Drop(stream);
        RsDrawResource::Drop(target);
        RsDrawResource::Drop(indices);
        h.reset();
    }
    RsDrawEngine& E() { return h->Engine(); }
    RsContext& C() { return *h->context; }
    // 16-bit indices in a bound index buffer.
    void BindIndices(const std::vector<std::uint16_t>& idx) {
        indices = tb::render::NewResource(tb::render::ResourceKind::Buffer, static_cast<std::uint32_t>(idx.size() * 2));
        std::memcpy(indices->levels[0].data(), idx.data(), idx.size() * 2);
        C().SetIndexSource(indices);
        C().SetIndexSize(2);
    }
};

// A table of render states and values that the setters take as changes.
constexpr MUINT32 kStates[] = {7, 14, 15, 19, 20, 22, 23, 24, 25, 27, 28, 29, 137, 139, 161, 174};
constexpr int kStateCount = sizeof kStates / sizeof kStates[0];

void SetRenderStates(benchmark::State& state) {
    DrawRig rig;
    if (!rig.ok) return state.SkipWithError("draw side");
    RsContext& c = rig.C();
    MUINT32 v = 0;
    for (auto _ : state) {
        for (MUINT32 s : kStates) c.SetRenderState(s, v & 1);
        ++v;
    }
    state.SetItemsProcessed(state.iterations() * kStateCount);
}

void PlainStateStores(benchmark::State& state) {
    MUINT32 table[256] = {};
    MUINT32 v = 0;
    for (auto _ : state) {
        for (MUINT32 s : kStates) table[s] = v & 1;
        benchmark::DoNotOptimize(table);
        ++v;
    }
    state.SetItemsProcessed(state.iterations() * kStateCount);
}

// The whole program key with every group flagged: what a first draw after
// a context bind computes.
void ProgramKeyFull(benchmark::State& state) {
    DrawRig rig;
    if (!rig.ok) return state.SkipWithError("draw side");
    RsPipeline& p = *rig.E().ContextPipeline();
    Crc32 key;
    for (auto _ : state) {
        p.MarkAll(false);
        p.ComputeProgramKey(&key);
        benchmark::DoNotOptimize(key.m_uiValue);
    }
}

// zlib's CRC-32 over 1 KB, about what the sub-keys read.
void ZlibCrc1K(benchmark::State& state) {
    std::vector<unsigned char> bytes(1024);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 7);
    for (auto _ : state) benchmark::DoNotOptimize(crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
    state.SetBytesProcessed(state.iterations() * 1024);
}

// An unchanged state's validation: the fast path (the engine disabled, so
// only validation runs).
void ValidateFastPath(benchmark::State& state) {
    DrawRig rig;
    if (!rig.ok) return state.SkipWithError("draw side");
    rig.E().Disable();
    const MUINT32 ranges[2] = {0, 3};
    for (auto _ : state) benchmark::DoNotOptimize(rig.E().DrawB(ranges, 1));
}

// Two states taking turns in a cache of 1,024 pipelines: every validation
// looks its pipeline up.
void ValidateCacheLookup(benchmark::State& state) {
    DrawRig rig;
    if (!rig.ok) return state.SkipWithError("draw side");
    rig.E().Disable();
    const MUINT32 ranges[2] = {0, 3};
    for (MUINT32 i = 0; i < RsDrawEngine::kMaxPipelines; ++i) {
        rig.C().SetRenderState(13, i);
        rig.E().DrawB(ranges, 1);
    }
    MUINT32 i = 0;
    for (auto _ : state) {
        rig.C().SetRenderState(13, 100 + (i++ & 1));
        benchmark::DoNotOptimize(rig.E().DrawB(ranges, 1));
    }
    state.counters["pipelines"] = rig.E().PipelineCount();
}

void StdMapFind1024(benchmark::State& state) {
    std::map<MUINT32, void*> m;
    for (MUINT32 i = 0; i < 1024; ++i) m.emplace(~(i * 2654435761u), nullptr);
    MUINT32 i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(m.find(~((100 + (i++ & 1)) * 2654435761u)));
}

constexpr MUINT32 kIndices = 100000;

std::vector<std::uint16_t> ListIndices() {
    std::vector<std::uint16_t> idx(kIndices);
    for (MUINT32 i = 0; i < kIndices; ++i) idx[i] = static_cast<std::uint16_t>((i * 7) % 60000);
    return idx;
}

// A 100,000-index triangle list: indices copied into the stream in batches,
// the passes' state and the draw packets of each batch.
void IndexedDraw100k(benchmark::State& state) {
    DrawRig rig(60000);
    if (!rig.ok) return state.SkipWithError("draw side");
    rig.BindIndices(ListIndices());
    DrawSubRecord rec[1] = {{0, kIndices, 0, 0, 2, 0, 5}};
    std::uint64_t dwords = 0;
    for (auto _ : state) {
        const MUINT32* before = rig.h->writer->m_puiWrite;
        rig.E().DrawA(rec, 1);
        // Dwords of this draw in the current buffer (a draw that moved to a
        // new buffer counts its index dwords).
        const MUINT32* after = rig.h->writer->m_puiWrite;
        dwords += after > before ? static_cast<std::uint64_t>(after - before) : kIndices / 2;
        state.PauseTiming();
        rig.h->writer->FlushNow(1);
        rig.h->services.submitted.clear();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(dwords * 4));
}

void MemcpyIndices100k(benchmark::State& state) {
    const std::vector<std::uint16_t> idx = ListIndices();
    std::vector<std::uint16_t> out(idx.size());
    for (auto _ : state) {
        std::memcpy(out.data(), idx.data(), idx.size() * 2);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * kIndices * 2);
}

// The index range checks of the same draw: a pipeline marked for the CPU
// path, whose limit then skips the draw after the checks.
void IndexRangeChecks100k(benchmark::State& state) {
    DrawRig rig(60000);
    if (!rig.ok) return state.SkipWithError("draw side");
    rig.BindIndices(ListIndices());
    DrawSubRecord rec[1] = {{0, kIndices, 0, 0, 2, 0, 5}};
    rig.E().DrawA(rec, 1);
    RsPipeline* p = rig.E().CurrentPipeline();
    if (p == nullptr) return state.SkipWithError("no pipeline");
    p->Draw().bCpuVertex = 1;
    p->Draw().poSm4Program = MNew<Sm4Program>();
    for (auto _ : state) benchmark::DoNotOptimize(rig.E().Execute());
    state.SetItemsProcessed(state.iterations() * kIndices);
}

void MinMaxElement100k(benchmark::State& state) {
    const std::vector<std::uint16_t> idx = ListIndices();
    for (auto _ : state) benchmark::DoNotOptimize(std::minmax_element(idx.begin(), idx.end()));
    state.SetItemsProcessed(state.iterations() * kIndices);
}

BENCHMARK(SetRenderStates);
BENCHMARK(PlainStateStores);
BENCHMARK(ProgramKeyFull);
BENCHMARK(ZlibCrc1K);
BENCHMARK(ValidateFastPath);
BENCHMARK(ValidateCacheLookup);
BENCHMARK(StdMapFind1024);
BENCHMARK(IndexedDraw100k);
BENCHMARK(MemcpyIndices100k);
BENCHMARK(IndexRangeChecks100k);
BENCHMARK(MinMaxElement100k);

}  // namespace
