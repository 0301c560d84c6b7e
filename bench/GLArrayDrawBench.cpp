// Array draws of the hardware vertex path on a simulated board, each beside
// OSMesa's same draws (1 x 1 viewport, glFinish): glDrawArrays of arrays in
// a buffer object in stream mode (one range draw of the bound streams, no
// vertex through the CPU), and glDrawElements of 16-bit indices in client
// memory by the range method (the span written once, the indices copied,
// one queued record). Vertices per second.
//
// The range-method row's time is the driver's: the host time less what the
// simulated board spends on its own work inside the draw and glFinish (its
// engine running the draw, its CPU window reading its page table), which a
// board does beside the processor. The counter standin_us says how much was
// taken off. Mesa's row is its whole software draw, the rasterisation into
// its 1 x 1 viewport included.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "Common/ICD/GL/API/GLCurrentRecord.h"
#include "Common/ICD/GL/API/GLEntryPoints.h"
#include "Common/ICD/GL/Context/GLContext.h"
#include "Common/ICD/GL/Vertex/GlDeviceAggregate.h"
#include "bench/GLBoardContext.h"
#include "bench/MesaReference.h"
#include "testbed/board/SimClock.h"

namespace {

namespace E = GLEntry;

constexpr MUINT32 kVertices = 3000;  // 1000 triangles a draw

// Positions and colours of the draws: three floats and four bytes a vertex.
struct Arrays {
    std::vector<GLfloat> positions;
    std::vector<GLubyte> colours;
    std::vector<GLushort> indices;
    Arrays() {
        for (MUINT32 i = 0; i < kVertices; ++i) {
            positions.insert(positions.end(), {GLfloat(i % 97) / 97.0f, GLfloat(i % 89) / 89.0f, 0.5f});
            colours.insert(colours.end(), {GLubyte(i), GLubyte(i * 3), GLubyte(i * 7), 255});
            // A strip of triangles over a 1000-vertex span, each vertex shared.
            indices.push_back(GLushort((i / 3 + i % 3) % 1000));
        }
    }
};
const Arrays& Data() {
    static const Arrays s_oArrays;
    return s_oArrays;
}

// Mesa's context of these draws, current on the benchmark thread.
bool MesaCurrent() {
    static unsigned char s_aucPixels[4];
    static OSMesaContext s_ctx = OSMesaCreateContextExt(OSMESA_RGBA, 24, 0, 0, nullptr);
    return s_ctx != nullptr && OSMesaMakeCurrent(s_ctx, s_aucPixels, GL_UNSIGNED_BYTE, 1, 1);
}

// The draw loop: each draw and glFinish timed; the board's command buffer
// then submitted with the simulated engine let run (so that the DMA
// buffers always wrap), out of the timing.
template <class Draw>
void Loop(benchmark::State& state, GLBoardRig& rig, GlDeviceRecord* poRecord, Draw draw) {
    for (auto _ : state) {
        draw();
        E::glFinish();
        state.PauseTiming();
        rig.Submit(poRecord);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kVertices);
}

void BM_DrawArrays_BufferObjectStream(benchmark::State& state) {
    GLBoardRig rig;
    BoardContext c;
    if (!c.Start(rig)) return state.SkipWithError("a context on the simulated board");
    const Arrays& a = Data();
    GLuint buffers[2];
    E::glGenBuffers(2, buffers);
    E::glBindBuffer(0x8892, buffers[0]);
    E::glBufferData(0x8892, GLsizeiptr(a.positions.size() * 4), a.positions.data(), 0x88E4);
    E::glVertexPointer(3, 0x1406, 0, nullptr);
    E::glBindBuffer(0x8892, buffers[1]);
    E::glBufferData(0x8892, GLsizeiptr(a.colours.size()), a.colours.data(), 0x88E4);
    E::glColorPointer(4, 0x1401, 0, nullptr);
    E::glBindBuffer(0x8892, 0);
    E::glEnableClientState(0x8074);
    E::glEnableClientState(0x8076);
    E::glDrawArrays(0x0004, 0, kVertices);
    if (c.context->m_poDevice->GetVertexPath()->m_oArrays.sourceMode != kSourceModeStream)
        return state.SkipWithError("stream mode not chosen");
    Loop(state, rig, c.record, [] { E::glDrawArrays(0x0004, 0, kVertices); });
    E::glDeleteBuffers(2, buffers);
}

void BM_DrawArrays_BufferObject_OSMesa(benchmark::State& state) {
    if (!MesaCurrent()) return state.SkipWithError("no OSMesa context");
    const Arrays& a = Data();
    auto genBuffers = bench::MesaEntry<PFNGLGENBUFFERSPROC>("glGenBuffers");
    auto bindBuffer = bench::MesaEntry<PFNGLBINDBUFFERPROC>("glBindBuffer");
    auto bufferData = bench::MesaEntry<PFNGLBUFFERDATAPROC>("glBufferData");
    auto deleteBuffers = bench::MesaEntry<PFNGLDELETEBUFFERSPROC>("glDeleteBuffers");
    GLuint buffers[2];
    genBuffers(2, buffers);
    glViewport(0, 0, 1, 1);
    bindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    bufferData(GL_ARRAY_BUFFER, GLsizeiptr(a.positions.size() * 4), a.positions.data(), GL_STATIC_DRAW);
    glVertexPointer(3, GL_FLOAT, 0, nullptr);
    bindBuffer(GL_ARRAY_BUFFER, buffers[1]);
    bufferData(GL_ARRAY_BUFFER, GLsizeiptr(a.colours.size()), a.colours.data(), GL_STATIC_DRAW);
    glColorPointer(4, GL_UNSIGNED_BYTE, 0, nullptr);
    bindBuffer(GL_ARRAY_BUFFER, 0);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    for (auto _ : state) {
        glDrawArrays(GL_TRIANGLES, 0, kVertices);
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * kVertices);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    deleteBuffers(2, buffers);
}

void BM_DrawElements16_RangeMethod_DriverTime(benchmark::State& state) {
    GLBoardRig rig;
    BoardContext c;
    if (!c.Start(rig)) return state.SkipWithError("a context on the simulated board");
    const Arrays& a = Data();
    E::glVertexPointer(3, 0x1406, 0, a.positions.data());
    E::glColorPointer(4, 0x1401, 0, a.colours.data());
    E::glEnableClientState(0x8074);
    E::glEnableClientState(0x8076);
    double dStandIn = 0;
    for (auto _ : state) {
        const std::uint64_t ullStandIn = tb::StandInTime::TotalNs();
        const auto start = std::chrono::steady_clock::now();
        E::glDrawElements(0x0004, kVertices, 0x1403, a.indices.data());
        E::glFinish();
        const double dElapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double dBoard = double(tb::StandInTime::TotalNs() - ullStandIn) * 1e-9;
        dStandIn += dBoard;
        state.SetIterationTime(dElapsed - dBoard);
        // Out of the timing, as in Loop (the CPU column keeps the draw and
        // glFinish with the board's work).
        state.PauseTiming();
        rig.Submit(c.record);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kVertices);
    state.counters["standin_us"] = benchmark::Counter(dStandIn * 1e6 / double(state.iterations()));
}

void BM_DrawElements16_OSMesa(benchmark::State& state) {
    if (!MesaCurrent()) return state.SkipWithError("no OSMesa context");
    const Arrays& a = Data();
    glViewport(0, 0, 1, 1);
    glVertexPointer(3, GL_FLOAT, 0, a.positions.data());
    glColorPointer(4, GL_UNSIGNED_BYTE, 0, a.colours.data());
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    for (auto _ : state) {
        glDrawElements(GL_TRIANGLES, kVertices, GL_UNSIGNED_SHORT, a.indices.data());
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * kVertices);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
}

}  // namespace

BENCHMARK(BM_DrawArrays_BufferObjectStream)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawArrays_BufferObject_OSMesa)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawElements16_RangeMethod_DriverTime)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawElements16_OSMesa)->Unit(benchmark::kMicrosecond);
