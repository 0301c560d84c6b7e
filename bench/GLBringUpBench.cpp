// The GL side's context life, device lock and buffer swap: a context
// created and destroyed beside OSMesa's; DeviceLock::Acquire and Release of a
// context's device on the simulated board beside a recursive pthread mutex
// (GLLinkBench); a swap of a 200 x 150 window with one clip rectangle (the
// link's buffer set, the copy onto the screen's front and onto the context's
// own front, the submissions) beside the copy of the same rectangles alone,
// on surfaces in memory, and on the simulated board beside the render
// core's copies and submissions of the same rectangles (GLLinkBench).
#include <benchmark/benchmark.h>

#include <GL/osmesa.h>

#include <cstring>
#include <map>
#include <vector>

#include "Common/ICD/GL/Context/GLContext.h"
#include "Common/ICD/GL/Vertex/GlDeviceAggregate.h"
#include "Common/ICD/OS/Vista/WGLICDLink.h"
#include "bench/GLBenchContext.h"
#include "bench/GLPixelBoardContext.h"

namespace {

void BM_ContextCreateDestroy(benchmark::State& state) {
    BenchHeadlessGL();
    for (auto _ : state) {
        GLContext* context = tb::ICDCreateContext(tb::kFormatDoubleD24S8);
        benchmark::DoNotOptimize(context);
        tb::ICDDeleteContext(context);
    }
}
BENCHMARK(BM_ContextCreateDestroy);

void BM_ContextCreateDestroy_OSMesa(benchmark::State& state) {
    for (auto _ : state) {
        OSMesaContext context = OSMesaCreateContextExt(OSMESA_RGBA, 24, 8, 0, nullptr);
        benchmark::DoNotOptimize(context);
        OSMesaDestroyContext(context);
    }
}
BENCHMARK(BM_ContextCreateDestroy_OSMesa);

// Surfaces of 32-bit pixels in memory; a copy moves the rectangle's rows.
class MemoryDevice final : public IGLCoreLink {
public:
    MUINT32 AllocateSurfaceId() override { return ++m_uiNextId; }
    void FreeSurfaceId(MUINT32) override {}
    bool CreateSurface(MUINT32 uiId, const GLSurfaceDesc& d) override {
        m_oSurfaces[uiId] = {d.width, std::vector<MUINT32>(size_t(d.width) * d.height)};
        return true;
    }
    void DestroySurface(MUINT32 uiId) override { m_oSurfaces.erase(uiId); }
    MUINT32 AllocateHardwareContextId() override { return 1; }
    void FreeHardwareContextId(MUINT32) override {}
    bool CreateContextSurfaces(GLContext* c, MUINT32 w, MUINT32 h) override {
        return WGLICDLink::Instance().AllocateContextBuffers(c, w, h) != 0;
    }
    void ReleaseContextSurfaces(GLContext* c) override { WGLICDLink::Instance().ReleaseContextBuffers(c, nullptr); }
    DrawableSurfaces FindDrawable(GLContext* c) override {
        WGLICDLink& l = WGLICDLink::Instance();
        return {l.ContextBuffer(c, 0), l.ContextBuffer(c, 1), l.ContextBuffer(c, 2), nullptr, l.ContextBuffer(c, 3)};
    }
    void NotifyReclaim() override {}
    void PrepareRenderContext(GlRenderContext*) override {}
    void ReleaseRenderContext(GlRenderContext*) override {}
    void SetCurrentContext(GlRenderContext*) override {}
    MUINT32 NewQueryHandle(MUINT32) override { return 0; }
    void CreateHwQuery(MUINT32, MUINT32) override {}
    void BeginHwQuery(MUINT32) override {}
    void EndHwQuery(MUINT32) override {}
    void DeleteHwQuery(MUINT32) override {}
    MUINT32 FinishedQueries(MUINT32, FinishedQuery*, MUINT32) override { return 0; }
    MUINT32 Submit() override { return 0; }
    MUINT32 CopySurface(const GLRectCopy& c) override {
        Surface& s = m_oSurfaces.at(c.source);
        Surface& d = m_oSurfaces.at(c.destination);
        CopyRows(s, c.from, d, c.to);
        return 0;
    }
    struct Surface {
        MUINT32 width;
        std::vector<MUINT32> pixels;
    };
    static void CopyRows(const Surface& s, const MINT32* from, Surface& d, const MINT32* to) {
        const size_t bytes = size_t(from[2] - from[0]) * 4;
        for (MINT32 y = 0; y < from[3] - from[1]; ++y)
            std::memcpy(&d.pixels[size_t(to[1] + y) * d.width + to[0]],
                        &s.pixels[size_t(from[1] + y) * s.width + from[0]], bytes);
    }

private:
    MUINT32 m_uiNextId = 0x7000;
    std::map<MUINT32, Surface> m_oSurfaces;
};

void BM_SwapBuffers(benchmark::State& state) {
    BenchHeadlessGL();
    WGLICDLink& link = WGLICDLink::Instance();
    IGLCoreLink* saved = link.Device();
    MemoryDevice device;
    link.SetDevice(&device);
    GLContext* context = tb::ICDCreateContext(tb::kFormatDoubleD24S8);
    MINT32 w = 200, h = 150;
    link.ResizeContextBuffers(context, &w, &h);
    context->m_oExec.DrawBuffer().windowDrawBuffers[0] = glenum::BACK;
    link.SetFrontSurface(0, CreateGLSurface(GLSurfaceDesc{3, 0, 1, 21, 320, 240, 0, 0}));
    const Rect32 clip{30, 40, 230, 190}, screen{0, 0, 320, 240};
    for (auto _ : state) benchmark::DoNotOptimize(link.SwapBuffers(context, 30, 40, &clip, 1, &screen, 1, 0, 0, 0, 0));
    link.SetFrontSurface(0, nullptr);
    tb::ICDDeleteContext(context);
    link.SetDevice(saved);
}
BENCHMARK(BM_SwapBuffers);

// The two copies a swap makes (onto the screen, then back to front), alone.
void BM_SwapBuffers_CopyOnly(benchmark::State& state) {
    MemoryDevice::Surface back{200, std::vector<MUINT32>(200 * 150)};
    MemoryDevice::Surface front{200, std::vector<MUINT32>(200 * 150)};
    MemoryDevice::Surface screen{320, std::vector<MUINT32>(320 * 240)};
    const MINT32 all[4] = {0, 0, 200, 150}, onScreen[4] = {30, 40, 230, 190};
    for (auto _ : state) {
        MemoryDevice::CopyRows(back, all, screen, onScreen);
        MemoryDevice::CopyRows(back, all, front, all);
        benchmark::DoNotOptimize(screen.pixels.data());
    }
}
BENCHMARK(BM_SwapBuffers_CopyOnly);

// A double-buffered context current on the simulated board, its drawable
// 200 x 150, for the length of one benchmark.
struct BoardContext : PixelBoardContext {
    BoardContext() : PixelBoardContext(200, 150) {}
};

void BM_DeviceLockAcquireRelease(benchmark::State& state) {
    BoardContext board;
    if (board.Context() == nullptr) return state.SkipWithError("no context on the simulated board");
    GlDeviceAggregate* device = board.Context()->m_poDevice;
    for (auto _ : state) {
        DeviceLock::Acquire(device, 12);
        DeviceLock::Release();
    }
}
BENCHMARK(BM_DeviceLockAcquireRelease);

void BM_SwapBuffers_Board(benchmark::State& state) {
    BoardContext board;
    GLContext* context = board.Context();
    if (context == nullptr) return state.SkipWithError("no context on the simulated board");
    WGLICDLink& link = WGLICDLink::Instance();
    context->m_oExec.DrawBuffer().windowDrawBuffers[0] = glenum::BACK;
    link.SetFrontSurface(0, CreateGLSurface(GLSurfaceDesc{3, 0, 1, 21, 320, 240, 0, 0}));
    if (link.FrontSurface(0) == nullptr) return state.SkipWithError("no front surface on the simulated board");
    const Rect32 clip{30, 40, 230, 190}, screen{0, 0, 320, 240};
    for (auto _ : state) benchmark::DoNotOptimize(link.SwapBuffers(context, 30, 40, &clip, 1, &screen, 1, 0, 0, 0, 0));
    link.SetFrontSurface(0, nullptr);
}
BENCHMARK(BM_SwapBuffers_Board);

}  // namespace
