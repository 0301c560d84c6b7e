// The colour program's fills and processed blits on a device of the
// simulated board, prepared and emitted into the device's command buffers
// (the board runs them between batches): 8 x 8 and 64 x 64 fills beside
// pixman_fill of the same rectangles, and a processed blit (a 64 x 64
// source stretched to 128 x 128) whose tail is kept from one blit to the
// next or rebuilt every time, beside pixman_image_composite of the same
// stretch.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <vector>

#include "WDDM/RsStateEmitter.h"
#include "WDDM/Resources/RsSurface.h"
#include "core/runtime/GlobalAllocator.h"
#include "testbed/board/SimClock.h"
#include "testbed/render/DirectRenderBoard.h"
#include "testbed/render/RenderDevice.h"

namespace {

// The allocator and the simulated clock for the span of a rig: set up
// before its board is built and given back after the board is gone.
struct Runtime {
    Runtime() {
        GlobalAllocator::Acquire();
        tb::SimClock::Instance().Reset();
    }
    ~Runtime() {
        tb::SimClock::Instance().Reset();
        GlobalAllocator::Release();
    }
};

struct Rig {
    Rig() {
        if (board.Services() == nullptr || !board.Services()->AcquireDrawingBuffer()) return;
        device = MNew<tb::render::StandInDevice>();
        if (device == nullptr || !device->Start(board.Services())) return;
        source = device->CreateSurface(16, 12, 64, 64, 1, 1, nullptr);
        target = device->CreateSurface(16, 12, 128, 128, 1, 1, nullptr);
        ok = source != nullptr && target != nullptr;
    }
    ~Rig() {
        for (RsSurface* s : {source, target})
            if (s != nullptr) {
                s->Release();
                delete s;
            }
        delete device;
        if (board.Services() != nullptr) board.Services()->ReleaseDrawingBuffer();
    }
    // Submits what was emitted and lets the board finish it.
    bool Drain() {
        const MUINT64 tag = device->GetMainWriter()->GetNextTag();
        if (!device->Emitter()->Flush(1)) return false;
        for (int i = 0; i < 10000000; ++i) {
            if (!board.Services()->IsTagPending(static_cast<MUINT32>(tag), static_cast<MUINT32>(tag >> 32), ~0u))
                return true;
            tb::SimClock::Instance().AdvanceUs(1);
        }
        return false;
    }

    Runtime runtime;
    tb::render::DirectRenderBoard<> board;
    tb::render::StandInDevice* device = nullptr;
    RsSurface* source = nullptr;
    RsSurface* target = nullptr;
    bool ok = false;
};

constexpr int kBatch = 256;

void ProgramFill(benchmark::State& state) {
    Rig rig;
    if (!rig.ok) {
        state.SkipWithError("no device");
        return;
    }
    const MINT32 n = static_cast<MINT32>(state.range(0));
    RsFillRequest q{};
    q.oBox = RsBox{0, 0, 0, n, n, 1};
    int k = 0;
    for (auto _ : state) {
        q.auiValue[0] += 0x01010101u;
        if (RsSurfaceOps::FillByProgram(rig.target, &q) != 1) state.SkipWithError("the fill declined");
        if (++k % kBatch == 0) {
            state.PauseTiming();
            rig.Drain();
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void PixmanFill(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::vector<uint32_t> bits(128 * 128);
    uint32_t v = 0;
    for (auto _ : state) {
        pixman_fill(bits.data(), 128, 32, 0, 0, n, n, v += 0x01010101u);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

// Range 0: the tail kept (the same filter every time); 1: rebuilt (the
// filter alternates, so the colour program's tail changes each blit).
void ProcessedBlit(benchmark::State& state) {
    Rig rig;
    if (!rig.ok) {
        state.SkipWithError("no device");
        return;
    }
    const bool rebuild = state.range(0) != 0;
    RsCopyRequest q = RsCopyRequest::Plain(rig.source, RsBox{0, 0, 0, 64, 64, 1}, RsBox{0, 0, 0, 128, 128, 1});
    q.uiFlags |= kCopyFilter;
    int k = 0;
    for (auto _ : state) {
        q.uiFilter = rebuild && (k & 1) ? 3 : 1;
        if (RsSurfaceOps::ProgramCopy(rig.target, &q) != 1) state.SkipWithError("the blit declined");
        if (++k % kBatch == 0) {
            state.PauseTiming();
            rig.Drain();
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void PixmanStretch(benchmark::State& state) {
    std::vector<uint32_t> src(64 * 64, 0xFF336699u), dst(128 * 128);
    pixman_image_t* s = pixman_image_create_bits(PIXMAN_a8r8g8b8, 64, 64, src.data(), 64 * 4);
    pixman_image_t* d = pixman_image_create_bits(PIXMAN_a8r8g8b8, 128, 128, dst.data(), 128 * 4);
    pixman_transform_t t;
    pixman_transform_init_scale(&t, pixman_double_to_fixed(0.5), pixman_double_to_fixed(0.5));
    pixman_image_set_transform(s, &t);
    pixman_image_set_filter(s, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    for (auto _ : state) {
        pixman_image_composite(PIXMAN_OP_SRC, s, nullptr, d, 0, 0, 0, 0, 0, 0, 128, 128);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(s);
    pixman_image_unref(d);
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(ProgramFill)->Arg(8)->Arg(64);
BENCHMARK(PixmanFill)->Arg(8)->Arg(64);
BENCHMARK(ProcessedBlit)->Arg(0)->Arg(1);
BENCHMARK(PixmanStretch);
