// The idle hot-plug poll of one DisplayPort head (the hot-plug escape with
// nothing pending: the transmitter's interrupt mask, status and second
// status read, the mask written back) beside one DPCD byte read through the
// AUX channel, on the simulated board's bit-banged internal bus. Counters
// give the I2C transfers (starts) and register accesses per operation.
#include <benchmark/benchmark.h>

#include "Linux/lib/Disp/DispCrtcRecord.h"
#include "Linux/lib/Disp/DispDp.h"
#include "Linux/lib/Disp/DispEscape.h"
#include "Linux/lib/Disp/DispShared.h"
#include "Linux/lib/Disp/DispTopology.h"
#include "testbed/board/SimDisplayBoard.h"
#include "testbed/board/SimDisplayLibrary.h"

namespace {

struct DpBoard {
    tb::SimBoard board;
    tb::SimBoardOsServices os{board};
    tb::SimDisplayBoard dev{board};
    tb::SimDpTransmitter tx{0x90, 0x92, 0x94};
    tb::SimDpSink sink{0x0A, 2};
    tb::SimDisplayLibrary lib{os};
    DispContext& ctx = lib.ctx;

    DpBoard() {
        tb::SimClock::Instance().Reset();
        dev.AttachDisplayPort(tx);
        tx.Plug(&sink);
        dev.Flash();
        lib.BringUp();
        // Head 3 carries a timing, and the sink's attach has been serviced.
        DispCrtcRecord* rec = LL_FindCurrentRecord(&ctx);
        rec->aucTiming[3] = 3;
        LL_GetRecordAs<DispCrtcTiming>(&ctx, DISP_KIND_CRTC_TIMING, 3)->uiPixelClock = 148500;
        const MUINT32 head = 3;
        LL_Escape(&ctx, DISP_ESC_HOT_PLUG, &head, 4, nullptr, 0);
    }
};

template <class Op>
void Measure(benchmark::State& state, DpBoard& b, Op op) {
    auto& regs = b.board.Registers();
    std::uint64_t accesses = 0, transfers = 0, n = 0;
    for (auto _ : state) {
        regs.ClearLog();
        const auto starts = b.dev.internal.starts;
        if (!op()) state.SkipWithError("operation failed");
        accesses += regs.ReadCount() + regs.Writes().size();
        transfers += b.dev.internal.starts - starts;
        ++n;
    }
    state.counters["I2C transfers"] = double(transfers) / double(n);
    state.counters["register accesses"] = double(accesses) / double(n);
}

void BM_DpIdleHotPlugPoll(benchmark::State& state) {
    DpBoard b;
    const MUINT32 head = 3;
    Measure(state, b, [&] { return LL_Escape(&b.ctx, DISP_ESC_HOT_PLUG, &head, 4, nullptr, 0) == 0; });
}

void BM_DpcdByteRead(benchmark::State& state) {
    DpBoard b;
    DispLinkRecord* link = LL_GetOutputDpLink(&b.ctx, 3);
    MUINT8 v = 0;
    Measure(state, b, [&] { return LL_DpcdReadByte(&b.ctx, link, 0x204, &v) == 1; });
}

BENCHMARK(BM_DpIdleHotPlugPoll);
BENCHMARK(BM_DpcdByteRead);

}  // namespace
