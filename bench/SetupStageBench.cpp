// Per-draw shader state: the constant update, the set-up stage's refresh and
// the input set-up's validation of a draw whose state did not change and of
// one whose point size changed, beside Mesa's cost of drawing one point
// through OSMesa; client index rewriting beside memcpy of the same indices;
// gathering program constants beside memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "WDDM/Context/RsContext.h"
#include "WDDM/Context/RsContextHolder.h"
#include "WDDM/Context/RsPipeline.h"
#include "WDDM/RsDeviceConfig.h"
#include "bench/MesaReference.h"
#include "core/runtime/GlobalAllocator.h"
#include "shader/frontend/VertexDeclaration.h"
#include "shader/pipeline/ConstantGather.h"
#include "shader/pipeline/RasterConstants.h"
#include "shader/setup/RsDrawSubmitter.h"
#include "shader/setup/RsInputSetup.h"
#include "shader/setup/RsSetupStage.h"
#include "testbed/render/DrawDoubles.h"

namespace {

// A render context's pipeline with its set-up stage built for one pixel and
// one vertex record, and an input set-up over the context's records with one
// client stream.
struct DrawState {
    // The allocator outlives every member.
    struct Allocator {
        Allocator() { GlobalAllocator::Acquire(); }
        ~Allocator() { GlobalAllocator::Release(); }
    };

    // Each step that can fail sets ok and returns before the next, so a half-built state is never
    // used for drawing; DrawUpdate checks ok before it times anything. The set-up sources receive
    // pointers to members of this object (programs, decl, viewport, clip), so a DrawState must
    // stay at its address while the pipeline is in use.
    DrawState() {
        ok = harness.Make();
        if (!ok) return;
        pipeline = harness.context->Pipeline();
        harness.config->Word(RsSetupStage::kCapSharedCode) = 1;
        harness.config->Word(RsSetupStage::kCapConstBlock) = 0;
        ok = pipeline != nullptr && input.Init(harness.holder);
        if (!ok) return;
        RsSetupStage& stage = pipeline->oSetup;
        code = tb::render::NewResource(tb::render::ResourceKind::Buffer, 4096);
        stage.Raster().poSlot6 = code;
        SetupSources& s = stage.Sources();
        s.paPrograms = programs;
        // Must match the length of programs: one record for the pixel stage and one for the vertex
        // stage.
        s.uiRecordCount = 2;
        s.bRecords = s.bPixelStage = s.bVertexStage = 1;
        s.uiPixelProgramCount = 1;
        s.poInputDecl = s.poVertexDecl = &decl;
        s.poViewport = &viewport;
        s.paClipPlaneConst = clip;
        // The sizes that Draw switches between, 2 and 3, lie between these two values.
        stage.Raster().afPointSize[1] = 1.0f, stage.Raster().afPointSize[2] = 64.0f;
        DrawSetupRecord& state = *harness.context->DrawSetup();
        // The chain stops at the first failure. The stage is built and updated once before the
        // input set-up binds to the pipeline.
        ok = stage.Build() && stage.Update() && input.Bind(pipeline, &state, harness.context->VertexFetch());
        state.uiHardwareLevel = 6;
        // The stream points straight at the vertices member, 1024 bytes of zeros, so the record
        // must not be used after this object is gone.
        state.aStreams[0] = DrawSetupRecord::Stream{1, nullptr, vertices, 16, sizeof vertices, 0, 0};
        stage.Table().m_uiInputMask = 1;
        // This first validation runs with the stream in place, so its cost stays outside the timed
        // loop. Clearing the raster flags and the change word after it lets the unchanged
        // benchmark start with no change pending.
        ok = ok && Validate();
        stage.Raster().uiFlags = 0;
        state.uiChange = 0;
    }
    // Runs before any member is destroyed. The buffer reference is dropped and the harness taken
    // down while the allocator, declared first and so destroyed last, is still acquired.
    ~DrawState() {
        RsDrawResource::Drop(code);
        harness.Destroy();
    }
    bool Validate() { return input.Validate(pipeline, harness.context->DrawSetup(), harness.context->VertexFetch()); }
    // One draw's update; `change` raises the point-size change bit first.
    bool Draw(bool change) {
        RsSetupStage& stage = pipeline->oSetup;
        if (change) {
            // Toggles the value so that a changed draw really carries a new size and not just a
            // raised bit: 2 becomes 3, 3 becomes 2, and whatever other value was there at the
            // start becomes 2.
            stage.Raster().afPointSize[0] = stage.Raster().afPointSize[0] == 2.0f ? 3.0f : 2.0f;
            // An assignment, not an OR: bit 8 (value 256) is the only flag the update sees.
            stage.Raster().uiFlags = 1u << 8;
        }
        pipeline->oShader.UpdateForDraw();
        // Validation is skipped when the stage update fails, and the result is then false.
        const bool r = stage.Update() && Validate();
        // Lowered again after the draw so that the change bit does not leak into the next one.
        stage.Raster().uiFlags = 0;
        return r;
    }

    Allocator allocator;
    tb::render::DrawHarness harness;
    bool ok = false;
    RsPipeline* pipeline = nullptr;
    RsInputSetup input;
    SetupProgramInfo programs[2] = {};
    NotifierB decl;
    ViewportConstants viewport{};
    Vec4f clip[6] = {};
    tb::render::TestResource* code = nullptr;
    MUINT8 vertices[1024] = {};
};

void DrawUpdate(benchmark::State& st, bool change) {
    // Built outside the loop, so only Draw is timed.
    DrawState d;
    if (!d.ok) {
        st.SkipWithError("draw side not set up");
        return;
    }
    for (auto _ : st) benchmark::DoNotOptimize(d.Draw(change));
}
void BM_SetupDrawUnchanged(benchmark::State& st) { DrawUpdate(st, false); }
void BM_SetupDrawPointSizeChanged(benchmark::State& st) { DrawUpdate(st, true); }
BENCHMARK(BM_SetupDrawUnchanged);
BENCHMARK(BM_SetupDrawPointSizeChanged);

// Mesa: one point drawn from a client array.
void BM_MesaDrawOnePoint(benchmark::State& st) {
    if (!bench::MesaContextReady()) {
        st.SkipWithError("no OSMesa context");
        return;
    }
    // Static storage, because glVertexPointer records only the address; GL reads the four floats
    // at each glDrawArrays.
    static const float point[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(4, GL_FLOAT, 0, point);
    for (auto _ : st) glDrawArrays(GL_POINTS, 0, 1);
    // Outside the timed loop: an iteration measures the draw call itself, and work still pending
    // is completed here before the client array is disabled.
    glFinish();
    glDisableClientState(GL_VERTEX_ARRAY);
}
BENCHMARK(BM_MesaDrawOnePoint);

// ---- index rewriting

constexpr MUINT32 kIndices = 1u << 20;

// Shared body of the four rewrite benchmarks. The member pointer chooses the 16-bit or 32-bit
// rewriter, and Index must have the same width because it sets the source stride, the offset of
// the second index and the byte count.
template <class Index>
void Rewrite(benchmark::State& st, void (RsDrawSubmitter::*rewrite)(MUINT32), bool remap) {
    // The pattern steps by 7 modulo 1024: index 146 gives 1022 and index 147 gives 5. As 7 is odd,
    // 1024 consecutive entries hold 1024 different vertices before the sequence repeats.
    std::vector<Index> source(kIndices);
    // Vertices reused within a window, as a strip of a mesh reads them.
    for (MUINT32 i = 0; i < kIndices; ++i) source[i] = static_cast<Index>((i * 7) & 1023);
    std::vector<MUINT8> out(kIndices * sizeof(Index) + 64);
    // Four times as many entries as there are distinct vertices in the source. The table, the
    // remap list and the output are allocated once and shared by all iterations.
    std::vector<RsDrawSubmitter::HashEntry> hash(4096);
    std::vector<MUINT16> remapList(kIndices + 8);
    MUINT64 consumed = 0;
    for (auto _ : st) {
        // A new submitter for each iteration, so that its counters and source pointers start from
        // the beginning of the list each time.
        RsDrawSubmitter s;
        s.m_ucPrimType = 6;
        s.m_uiIndexed = 1;
        s.m_uiRemaining = s.m_uiBatchIndices = kIndices;
        const MUINT8* first = reinterpret_cast<const MUINT8*>(source.data());
        s.m_pSource = s.m_pFirstSaved = first;
        // One index past the first, that is 2 or 4 bytes on.
        s.m_pSecondSaved = first + sizeof(Index);
        s.m_pOutIndices = out.data();
        // Only the remapping variants are given a hash table, a remap list and vertex limits;
        // 65535 is the largest value that a 16-bit remap entry can hold.
        if (remap) {
            s.m_pHash = hash.data();
            s.m_uiHashSize = 4096;
            s.m_pRemap = remapList.data();
            s.m_uiVertexBudget = 65535;
            s.m_uiMaxVertices = 65535;
        }
        (s.*rewrite)(remap ? 1 : 0);
        benchmark::DoNotOptimize(s.m_uiOutCount);
        consumed += s.m_uiConsumed;
    }
    // A remap batch ends where its vertex budget does: count what was read.
    st.SetBytesProcessed(static_cast<int64_t>(consumed * sizeof(Index)));
    // The average number of indices read per iteration, in whole indices. The test avoids a
    // division by zero when no iteration ran.
    st.counters["indices"] = st.iterations() != 0 ? static_cast<double>(consumed / st.iterations()) : 0.0;
}
void BM_RewriteStrip16(benchmark::State& st) { Rewrite<MUINT16>(st, &RsDrawSubmitter::RewriteIndices16, false); }
void BM_RewriteStrip32(benchmark::State& st) { Rewrite<MUINT32>(st, &RsDrawSubmitter::RewriteIndices32, false); }
void BM_RewriteStrip16Remap(benchmark::State& st) { Rewrite<MUINT16>(st, &RsDrawSubmitter::RewriteIndices16, true); }
void BM_RewriteStrip32Remap(benchmark::State& st) { Rewrite<MUINT32>(st, &RsDrawSubmitter::RewriteIndices32, true); }
BENCHMARK(BM_RewriteStrip16);
BENCHMARK(BM_RewriteStrip32);
BENCHMARK(BM_RewriteStrip16Remap);
BENCHMARK(BM_RewriteStrip32Remap);

template <class Index>
void MemcpyIndices(benchmark::State& st) {
    // Both vectors are written here, so their pages have been touched before the timed copy.
    std::vector<Index> source(kIndices, 1), out(kIndices);
    for (auto _ : st) {
        std::memcpy(out.data(), source.data(), kIndices * sizeof(Index));
        // Makes the compiler treat the copied bytes as read; otherwise it could drop a copy whose
        // result is unused.
        benchmark::ClobberMemory();
    }
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * kIndices * sizeof(Index));
}
void BM_MemcpyIndices16(benchmark::State& st) { MemcpyIndices<MUINT16>(st); }
void BM_MemcpyIndices32(benchmark::State& st) { MemcpyIndices<MUINT32>(st); }
BENCHMARK(BM_MemcpyIndices16);
BENCHMARK(BM_MemcpyIndices32);

// ---- constant gathering: eight program records of 64 entries and 16 packed words

constexpr MUINT32 kRecords = 8, kEntries = 64, kPacked = 16;

void BM_GatherProgramConstants(benchmark::State& st) {
    std::vector<float> values(2 * kEntries, 0.5f);
    std::vector<MUINT32> words(kPacked, 7);
    std::vector<constants::GatherEntry> entries(kEntries);
    std::vector<constants::GatherPacked> packed(kPacked);
    // The first field is k doubled with the parity of k in its low bit: k = 2 gives 4 and k = 3
    // gives 7. Each entry points at its own pair of floats, which is why values holds 2 *
    // kEntries.
    for (MUINT32 k = 0; k < kEntries; ++k) entries[k] = {k << 1 | (k & 1), &values[2 * k]};
    for (MUINT32 k = 0; k < kPacked; ++k) packed[k] = {k, &words[k]};
    std::vector<constants::GatherRecord> records(kRecords);
    // All eight records share the same entry and packed arrays, so the source data stays small
    // while the output grows with each record.
    for (constants::GatherRecord& r : records) r = {entries.data(), kEntries, packed.data(), kPacked, {}, {}};
    // 8 * (64 * 8 + 16 * 4) = 4608 bytes. BM_GatherMemcpy uses the same formula, so the two byte
    // rates can be compared.
    const MUINT32 bytes = kRecords * (kEntries * 8 + kPacked * 4);
    std::vector<MUINT8> buffer(bytes + 64);
    const SurfaceAddress base = SurfaceAddress::Make(kSurfAddrResource, 0, 0);
    for (auto _ : st)
        benchmark::DoNotOptimize(constants::GatherRecords(records.data(), kRecords, buffer.data(),
                                                          static_cast<MUINT32>(buffer.size()), base));
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * bytes);
}
BENCHMARK(BM_GatherProgramConstants);

void BM_GatherMemcpy(benchmark::State& st) {
    const MUINT32 bytes = kRecords * (kEntries * 8 + kPacked * 4);
    std::vector<MUINT8> source(bytes, 1), out(bytes);
    for (auto _ : st) {
        std::memcpy(out.data(), source.data(), bytes);
        benchmark::ClobberMemory();
    }
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * bytes);
}
BENCHMARK(BM_GatherMemcpy);

}  // namespace
