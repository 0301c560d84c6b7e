// A mode set of one head through the display manager beside a commit that
// changes nothing (CPU time and register accesses per operation), and the
// synthesiser search over the DMT clocks in its two modes.
#include <benchmark/benchmark.h>

#include "Linux/lib/Disp/DispBoardInit.h"
#include "Linux/lib/Disp/DispCrtcRecord.h"
#include "Linux/lib/Disp/DispMgr.h"
#include "Linux/lib/Disp/DispPll.h"
#include "Linux/lib/Disp/DispShared.h"
#include "Linux/lib/Disp/DispTimingTables.h"
#include "core/runtime/GlobalAllocator.h"
#include "testbed/board/SimDisplayBoard.h"

namespace {

// Three measurements run against a display manager on a simulated board: switching a head between
// two modes, committing a record equal to the current one, and computing synthesiser settings.
// Each benchmark builds its own Board, so no register or record state carries over from one to the
// next. Register counts come from the board's log, which the longer loops empty now and then to
// bound its size. This helper turns a clock in MHz and two lists of four numbers into the mode
// description the manager takes; shorter lists would be read past their end.
DispModeDesc Mode(double mhz, std::initializer_list<unsigned> h, std::initializer_list<unsigned> v) {
    DispModeDesc m{};
    m.uiClock = MUINT32(mhz * 1000);
    const unsigned* ph = h.begin();
    const unsigned* pv = v.begin();
    m.uiHDisplay = ph[0], m.uiHSyncStart = ph[1], m.uiHSyncEnd = ph[2], m.uiHTotal = ph[3];
    m.uiVDisplay = pv[0], m.uiVSyncStart = pv[1], m.uiVSyncEnd = pv[2], m.uiVTotal = pv[3];
    m.uiFlags = DISP_MODE_HSYNC_POSITIVE | DISP_MODE_VSYNC_POSITIVE;
    return m;
}

// A display manager brought up on the simulated board with its hardware
// initialised.
struct Board {
    tb::SimBoard board;
    tb::SimBoardOsServices os{board};
    tb::SimDisplayBoard dev{board};
    DispMgr* mgr = nullptr;
    Board() {
        tb::SimClock::Instance().Reset();
        // Taken before MNew creates the manager, and given back in the destructor only after the
        // manager is deleted.
        GlobalAllocator::Acquire();
        dev.Plug(0, tb::AnalogMonitorEdid());
        dev.Flash();
        mgr = MNew<DispMgr>(&os);
        // Installed before Init and EnableHardware, so that delays they request through the glue
        // already use the simulated function.
        mgr->GetGlue().pfnDelayUs = tb::SimDelayUs;
        mgr->GetEngine()->Init();
        mgr->GetEngine()->EnableHardware(1);
    }
    ~Board() {
        // Deleted in the destructor body because the manager was given a pointer to os, and the
        // members os, dev and board are destroyed only after the body ends.
        delete mgr;
        GlobalAllocator::Release();
    }
    DispContext* Ctx() { return mgr->GetEngine()->GetContext(); }
};

void Report(benchmark::State& state, tb::SimBoard& b, std::uint64_t reads0, std::uint64_t writes0) {
    const double n = double(state.iterations());
    // The count is a difference from the caller's starting value, averaged over the iterations:
    // 500 reads more after 100 iterations give 5 per operation.
    state.counters["reg reads/op"] = double(b.Registers().ReadCount() - reads0) / n;
    state.counters["reg writes/op"] = double(b.Registers().WriteCount() - writes0) / n;
}

void BM_DispSetModeOneHead(benchmark::State& state) {
    Board b;
    const DispModeDesc modes[2] = {Mode(65.0, {1024, 1048, 1184, 1344}, {768, 771, 777, 806}),
                                   Mode(108.0, {1280, 1328, 1440, 1688}, {1024, 1025, 1028, 1066})};
    DispOutput* o = b.mgr->GetOutput(0);
    DispCrtc* c = b.mgr->GetCrtc(0);
    b.board.Registers().ClearLog();
    unsigned k = 0;
    for (auto _ : state) {
        // The low bit of k alternates the entries, 65 MHz then 108 MHz, so each timed call asks
        // for a different mode from the call before it.
        const DispModeDesc& m = modes[k++ & 1];
        benchmark::DoNotOptimize(DispMgr::SetMode(o, c, &m, 32, 0, m.uiHDisplay, m.uiVDisplay, m.uiHDisplay));
        // Every mode set adds to the write log; emptying it past a million entries keeps memory
        // bounded in long runs.
        if (b.board.Registers().Writes().size() > 1000000) b.board.Registers().ClearLog();
    }
    // The loop may have emptied the log part way, so the counters come from one more mode set made
    // outside the timing.
    b.board.Registers().ClearLog();
    const std::uint64_t r0 = b.board.Registers().ReadCount();
    DispMgr::SetMode(o, c, &modes[0], 32, 0, 1024, 768, 1024);
    const double reads = double(b.board.Registers().ReadCount() - r0),
                 writes = double(b.board.Registers().Writes().size());
    state.counters["reg reads/op"] = reads;
    state.counters["reg writes/op"] = writes;
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DispSetModeOneHead)->Unit(benchmark::kMicrosecond);

void BM_DispCommitUnchanged(benchmark::State& state) {
    Board b;
    const DispModeDesc m = Mode(65.0, {1024, 1048, 1184, 1344}, {768, 771, 777, 806});
    // One mode set up front gives the commits below a programmed head to work from.
    DispMgr::SetMode(b.mgr->GetOutput(0), b.mgr->GetCrtc(0), &m, 32, 0, 1024, 768, 1024);
    DispContext* ctx = b.Ctx();
    b.board.Registers().ClearLog();
    const std::uint64_t r0 = b.board.Registers().ReadCount();
    for (auto _ : state) {
        MUINT32 cur = 0, crtc = 0;
        LL_GetCurrentCrtcId(ctx, &cur);
        LL_ReserveCrtc(ctx, &crtc);
        // The reserved record becomes a copy of the current one before it is committed, which is
        // what makes the commit one without changes.
        LL_CopyCrtcRecord(ctx, cur, crtc);
        benchmark::DoNotOptimize(LL_CommitCrtc(ctx, crtc));
    }
    Report(state, b.board, r0, 0);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DispCommitUnchanged)->Unit(benchmark::kMicrosecond);

// The synthesiser search over every DMT clock: search all (mode 1) or take
// the first set within the error limit (mode 2).
void PllSearch(benchmark::State& state, MINT32 iMode) {
    Board b;
    DispContext* ctx = b.Ctx();
    MUINT32 row = 0;
    double err = 0;
    for (auto _ : state) {
        const MUINT32 khz = LL_GetDmtParamRow(row)->uiPixelClock;
        PllRequest req;
        LL_FillClockSynthRequest(ctx, 3, 0, &req);
        // Set after the request is filled in, so it overrides whatever search mode the fill chose.
        req.iSearchMode = iMode;
        benchmark::DoNotOptimize(PllCompute(ctx, 0, khz, &req));
        // The result is judged by the frequency the register now stands for, not by a value
        // PllCompute returns.
        const double got = tb::SimDisplayPipe::PllFrequencyKhz(b.board.Registers().Peek(0xE3C));
        // Adds the relative error without its sign: 65065 kHz for a wanted 65000 adds 65 / 65000 =
        // 0.001, reported as 0.1 %.
        err += (got > khz ? got - khz : khz - got) / khz;
        row = (row + 1) % DISP_DMT_ROWS;
        if (b.board.Registers().Writes().size() > 1000000) b.board.Registers().ClearLog();
    }
    state.counters["mean error %"] = 100.0 * err / double(state.iterations());
    state.SetItemsProcessed(state.iterations());
}
void BM_DispPllSearchAll(benchmark::State& s) { PllSearch(s, 1); }
void BM_DispPllFirstWithinLimit(benchmark::State& s) { PllSearch(s, 2); }
BENCHMARK(BM_DispPllSearchAll)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DispPllFirstWithinLimit)->Unit(benchmark::kMicrosecond);

}  // namespace
