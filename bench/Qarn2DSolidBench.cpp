// Solid fills through the 2D back end, beside pixman_fill of the same
// rectangles in system memory: per iteration 1000 rectangles of 16 x 16 on a
// 1024 x 768 x 32 surface are batched (Qarn2DSolid), sent as one render-core
// request (Qarn2DDoneSolid), submitted and waited for. The simulated board's
// engine runs in this process, so its drawing is part of the figure.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <vector>

#include "Linux/lib/libqarn/PBoard.h"
#include "Linux/lib/libqarn/Qarn.h"
#include "Linux/lib/libqarn/Qarn2D.h"
#include "Linux/xdrv/XdrvDriver.h"
#include "Linux/xdrv/XdrvSystem.h"
#include "testbed/board/SimClock.h"
#include "testbed/xboard/SimXBoard.h"
#include "testbed/xserver/XServer.h"

namespace {

constexpr MUINT32 kWidth = 1024, kHeight = 768, kRects = 1000, kSide = 16;

// The rectangle n of an iteration, spread over the surface.
void Rect(MUINT32 n, MINT32* x, MINT32* y) {
    *x = static_cast<MINT32>((n * 37) % (kWidth - kSide));
    *y = static_cast<MINT32>((n * 53) % (kHeight - kSide));
}

void BM_Qarn2DSolid(benchmark::State& state) {
    tb::SimClock::Instance().Reset();
    tb::SimXBoard board;
    XdrvResetProcessState();
    XdrvSetSystemRoot(board.Root().c_str());
    XdrvSetPlatform(board.Platform());
    {
        tb::XServer server;
        server.LoadModule(&r7vModuleData);
        const auto& o = board.Options();
        server.AddPciBoard(o.bus, o.slot, o.function, o.vendor, o.device, false);
        if (server.Probe() != 1 || !server.PreInit(0) || !server.ScreenInit(0)) {
            state.SkipWithError("the screen did not come up");
            return;
        }
        PBoard* pb = XdrvPriv(server.Scrn(0))->poEntity->poBoard;
        QarnSurfaceRequest rq = {kWidth, kHeight, 32, 3, nullptr, 0, 0, 0};
        if (QARNAllocSurface(pb, &rq) != QARN_OK) {
            state.SkipWithError("no surface");
            return;
        }
        MUINT32 colour = 0;
        for (auto _ : state) {
            QARN2DPrepareSolid(pb, rq.poSurface, 12, 0xFFFFFFFFu, ++colour);
            for (MUINT32 n = 0; n < kRects; ++n) {
                MINT32 x, y;
                Rect(n, &x, &y);
                Qarn2DSolid(pb, x, y, x + static_cast<MINT32>(kSide), y + static_cast<MINT32>(kSide));
            }
            Qarn2DDoneSolid(pb);
            Qarn2DWaitIdle(pb);
        }
        state.SetItemsProcessed(state.iterations() * kRects);
        QARNReleaseSurface(rq.poSurface);
        server.CloseScreen(0);
        server.FreeScreen(0);
    }
    XdrvSetSystemRoot(nullptr);
    XdrvSetPlatform(nullptr);
}
BENCHMARK(BM_Qarn2DSolid)->Unit(benchmark::kMicrosecond);

void BM_PixmanFillSameRects(benchmark::State& state) {
    std::vector<std::uint32_t> pixels(std::size_t(kWidth) * kHeight, 0);
    std::uint32_t colour = 0;
    for (auto _ : state) {
        ++colour;
        for (MUINT32 n = 0; n < kRects; ++n) {
            MINT32 x, y;
            Rect(n, &x, &y);
            pixman_fill(pixels.data(), kWidth, 32, x, y, kSide, kSide, colour);
        }
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kRects);
}
BENCHMARK(BM_PixmanFillSameRects)->Unit(benchmark::kMicrosecond);

}  // namespace
