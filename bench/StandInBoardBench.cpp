// The simulated board's own costs as the X driver meets them: a fill of a
// whole 1024 x 768 x 32 surface, a copy of half of it onto the other half and
// a mode set of one head, each on the direct board (the engine in this
// process) and on the kernel-module board (the kernel core and the engine in
// r7v-kdevice, reached through the device link), beside memset of the fill's
// bytes. Wall-clock time: on the kernel-module board the drawing happens in
// the other process.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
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

constexpr MUINT32 kWidth = 1024, kHeight = 768;
constexpr std::size_t kSurfaceBytes = std::size_t(kWidth) * kHeight * 4;

// One X screen up on the board: direct (false) or with the kernel module.
class Screen {
public:
    explicit Screen(bool kernel) {
        tb::SimClock::Instance().Reset();
        tb::SimXBoardOptions o;
        o.kernel = kernel;
        board_ = std::make_unique<tb::SimXBoard>(o);
        if (!board_->Ready()) return;
        XdrvResetProcessState();
        XdrvSetSystemRoot(board_->Root().c_str());
        XdrvSetPlatform(board_->Platform());
        server_ = std::make_unique<tb::XServer>();
        server_->LoadModule(&r7vModuleData);
        const auto& b = board_->Options();
        server_->AddPciBoard(b.bus, b.slot, b.function, b.vendor, b.device, false);
        if (server_->Probe() != 1 || !server_->PreInit(0) || !server_->ScreenInit(0)) return;
        up_ = true;
        board = XdrvPriv(server_->Scrn(0))->poEntity->poBoard;
        surface = {kWidth, kHeight, 32, 3, nullptr, 0, 0, 0};
        if (QARNAllocSurface(board, &surface) == QARN_OK) ready_ = true;
    }
    ~Screen() {
        if (ready_) QARNReleaseSurface(surface.poSurface);
        if (up_) {
            server_->CloseScreen(0);
            server_->FreeScreen(0);
        }
        server_.reset();
        XdrvSetSystemRoot(nullptr);
        XdrvSetPlatform(nullptr);
    }
    bool Ready() const { return ready_; }
    tb::XServer& Server() { return *server_; }

    PBoard* board = nullptr;
    QarnSurfaceRequest surface{};

private:
    std::unique_ptr<tb::SimXBoard> board_;
    std::unique_ptr<tb::XServer> server_;
    bool up_ = false, ready_ = false;
};

void BM_StandInFill(benchmark::State& state) {
    Screen s(state.range(0) != 0);
    if (!s.Ready()) {
        state.SkipWithError("the screen did not come up");
        return;
    }
    MUINT32 colour = 0;
    for (auto _ : state) {
        QARN2DPrepareSolid(s.board, s.surface.poSurface, 12, 0xFFFFFFFFu, ++colour);
        Qarn2DSolid(s.board, 0, 0, kWidth, kHeight);
        Qarn2DDoneSolid(s.board);
        Qarn2DWaitIdle(s.board);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSurfaceBytes));
}
BENCHMARK(BM_StandInFill)->ArgName("kernel")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_MemsetSameBytesAsStandInFill(benchmark::State& state) {
    std::vector<std::uint8_t> pixels(kSurfaceBytes);
    int colour = 0;
    for (auto _ : state) {
        std::memset(pixels.data(), ++colour, pixels.size());
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSurfaceBytes));
}
BENCHMARK(BM_MemsetSameBytesAsStandInFill)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_StandInCopy(benchmark::State& state) {
    Screen s(state.range(0) != 0);
    if (!s.Ready()) {
        state.SkipWithError("the screen did not come up");
        return;
    }
    for (auto _ : state) {
        Qarn2DPrepareCopy(s.board, s.surface.poSurface, s.surface.poSurface, 12, 0xFFFFFFFFu);
        Qarn2DCopy(s.board, 0, 0, 0, kHeight / 2, kWidth, kHeight / 2);
        Qarn2DDoneCopy(s.board);
        Qarn2DWaitIdle(s.board);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSurfaceBytes / 2));
}
BENCHMARK(BM_StandInCopy)->ArgName("kernel")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_StandInModeSet(benchmark::State& state) {
    Screen s(state.range(0) != 0);
    if (!s.Ready()) {
        state.SkipWithError("the screen did not come up");
        return;
    }
    const char* modes[2] = {"800x600", "1024x768"};
    unsigned n = 0;
    for (auto _ : state) {
        if (!s.Server().SetOutputMode(0, "mon0", modes[n++ & 1])) {
            state.SkipWithError("the mode was refused");
            break;
        }
    }
}
BENCHMARK(BM_StandInModeSet)->ArgName("kernel")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
