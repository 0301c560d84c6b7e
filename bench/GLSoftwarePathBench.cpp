// The software vertex path's vertex store beside memcpy of the same bytes:
// a vertex with every current attribute stored into the batch's streams.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Common/ICD/GL/API/GLCurrentRecord.h"
#include "Common/ICD/GL/Context/GLContext.h"
#include "Common/ICD/GL/Vertex/GLBufferSetPool.h"
#include "Common/ICD/GL/Vertex/GlDeviceAggregate.h"
#include "bench/GLBenchContext.h"

namespace {

constexpr MUINT32 kBatch = 4096;  // vertices per iteration, below a batch's stream capacity
// Bytes one stored vertex fills: position, two colours, two secondary
// colours, normal and four texture coordinates of 16 bytes, the fog
// coordinate and the edge flag.
constexpr MUINT32 kStoredBytes = 16 * 10 + 4 + 2;

struct SwBench {
    GLContext* context = nullptr;
    SoftwareVertexPath* path = nullptr;
    GLBufferSet* set = nullptr;
};

SwBench& Bench() {
    static SwBench s = [] {
        SwBench b;
        BenchHeadlessGL();
        b.context = tb::ICDCreateContext(tb::kFormatDoubleD24S8);
        tb::ICDMakeCurrent(b.context, 64, 48);
        b.path = b.context->m_poDevice->GetSoftwareVertexPath();
        b.set = new GLBufferSet;
        b.path->AttachBufferSet(b.set);
        return b;
    }();
    if (ThreadBoundRecord() != s.context->m_poCurrentRecord) tb::ICDMakeCurrent(s.context, 64, 48);
    return s;
}

void BM_SwStore_AddVertex(benchmark::State& state) {
    SwBench& b = Bench();
    for (auto _ : state) {
        for (MUINT32 k = 0; k < kBatch; ++k) b.path->AddVertex(GLfloat(k), 1.0f, 2.0f, 1.0f);
        b.path->ResetVertexStore();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    state.SetBytesProcessed(state.iterations() * kBatch * kStoredBytes);
}

void BM_SwStore_Memcpy(benchmark::State& state) {
    std::vector<MUINT8> from(kBatch * kStoredBytes, 1), to(kBatch * kStoredBytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), to.size());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    state.SetBytesProcessed(state.iterations() * kBatch * kStoredBytes);
}

}  // namespace

BENCHMARK(BM_SwStore_AddVertex);
BENCHMARK(BM_SwStore_Memcpy);
