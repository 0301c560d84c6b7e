// A monitor's 256-byte EDID read over DDC on the simulated board: bit-banged
// through the GPIO pins beside the same read through the hardware I2C
// engine. Counters give the register accesses per byte read.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "Linux/lib/Disp/DispBringUp.h"
#include "Linux/lib/Disp/DispI2c.h"
#include "Linux/lib/Disp/DispOsGlue.h"
#include "Linux/lib/Disp/DispShared.h"
#include "Linux/lib/Disp/DispTopology.h"
#include "testbed/board/SimDisplayBoard.h"

namespace {

// Builds a simulated board with a monitor on it, brings the display library up far enough to know
// that monitor's DDC bus, then reads its EDID repeatedly. Both benchmarks run the same loop; they
// differ only in whether driver record 1 is set up again before it. Register accesses and bytes
// are summed over the whole run and divided at the end.
struct Board {
    tb::SimBoard board;
    tb::SimBoardOsServices os{board};
    tb::SimDisplayBoard dev{board};
    std::unique_ptr<DispSharedData> shared = std::make_unique<DispSharedData>();
    std::vector<MUINT8> area = std::vector<MUINT8>(DISP_RECORD_AREA_SIZE);
    LLOSGlue glue;
    DispContext ctx{};
    MUINT32 bus = 0;

    Board() {
        tb::SimClock::Instance().Reset();
        dev.Plug(0, tb::DviCeaMonitorEdid());
        dev.Flash();
        glue.poBoard = &os;
        glue.pfnDelayUs = tb::SimDelayUs;
        // The context holds raw pointers into this object (the shared data, the record area, the
        // glue), so a Board has to stay in place while ctx is used.
        ctx = {shared.get(), area.data(), MUINT32(area.size()), &glue};
        LL_InitSharedHeader(&ctx);
        MUINT32 size = 0;
        LL_InitBiosData(&ctx, &size);
        LL_InitLibrary(&ctx, size, nullptr, 0);
        // Read only after LL_InitLibrary, the last step of bring-up.
        bus = MUINT32(LL_GetMonitorState(&ctx, 0)->iDdcBus);
    }
};

void ReadEdid(benchmark::State& state, bool bEngine) {
    Board b;
    if (bEngine) {
        auto* d = LL_GetRecordAs<DispI2cDriver>(&b.ctx, DISP_KIND_I2C_DRIVER, 1);
        LL_InitI2cDriver(&b.ctx, d, LL_SetClockLine, LL_SetDataLine, LL_ReadClockLine, LL_ReadDataLine, 36000, 0);
    }
    MUINT8 buf[256];
    auto& regs = b.board.Registers();
    std::uint64_t accesses = 0, bytes = 0;
    for (auto _ : state) {
        // Cleared before each read so that the write list added below holds just that read's
        // writes.
        regs.ClearLog();
        if (!LL_I2cRead(&b.ctx, b.bus, 0, buf, 256)) state.SkipWithError("read failed");
        accesses += regs.ReadCount() + regs.Writes().size();
        bytes += 256;
        benchmark::DoNotOptimize(buf);
    }
    state.counters["accesses/byte"] = double(accesses) / double(bytes);
    state.SetBytesProcessed(std::int64_t(bytes));
}

void BM_DispEdidReadBitBanged(benchmark::State& state) { ReadEdid(state, false); }
void BM_DispEdidReadEngine(benchmark::State& state) { ReadEdid(state, true); }

BENCHMARK(BM_DispEdidReadBitBanged);
BENCHMARK(BM_DispEdidReadEngine);

}  // namespace
