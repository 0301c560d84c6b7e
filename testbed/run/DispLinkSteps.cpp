// r7v-run step of the DisplayPort output: a simulated board with the
// transmitter and a 10-bit sink on head 3, asleep when the mode is set. The
// library's own reports show the sink woken and the link trained; then the
// sink is unplugged and plugged again, each time followed by the hot-plug
// event the X side's poll sends and the re-detection of the output.
#include <cstdio>

#include "Linux/lib/Disp/DispBringUp.h"
#include "Linux/lib/Disp/DispDp.h"
#include "Linux/lib/Disp/DispMgr.h"
#include "Linux/lib/Disp/DispShared.h"
#include "Linux/lib/Disp/DispTopology.h"
#include "core/runtime/GlobalAllocator.h"
#include "testbed/board/SimDisplayBoard.h"
#include "testbed/run/RunSteps.h"

namespace tb {

namespace {

// Has the shape of the library's report hook; the leading context pointer is not needed and is
// ignored.
void PrintReport(void*, const char* pszRoutine, const char* pszWhat, MUINT32 a, MUINT32 b) {
    std::printf("    | %s: %s (%u, %u)\n", pszRoutine, pszWhat, a, b);
}

// Indexed by the code LL_DetectMonitorChange delivers. Run expects 1 after unplugging and 2 after
// plugging in; codes above 3 print as a question mark.
const char* ChangeName(MUINT32 c) {
    static const char* const kNames[4] = {"no change", "monitor removed", "monitor appeared", "monitor changed"};
    return c < 4 ? kNames[c] : "?";
}

// Asks the sink itself, not the library, so the line shows what reached the far end of the link.
// DPCD 0x100 holds the link rate, where 0x0A means 2.7 Gbit/s, and 0x101 the lane count. Any other
// rate value is printed as 1.62.
void PrintLink(const SimDpSink& sink) {
    std::printf("    sink: power state D%u, link %s at %s x%u\n", sink.Asleep() ? 3u : 0u,
                sink.LinkTrained() ? "trained" : "down", sink.Dpcd(0x100) == 0x0A ? "2.7 Gbit/s" : "1.62 Gbit/s",
                unsigned(sink.Dpcd(0x101)));
}

bool Run() {
    SimClock::Instance().Reset();
    SimBoard board;
    SimBoardOsServices os(board);
    SimDisplayBoard dev(board);
    SimDpTransmitter tx(0x90, 0x92, 0x94);
    SimDpSink sink(0x0A, 2);
    const std::vector<std::uint8_t> edid = DisplayPortMonitorEdid();
    // The sink gets its EDID before it is plugged in and before the manager starts, so the first
    // read already finds it.
    std::copy(edid.begin(), edid.end(), sink.edid.regs.begin());
    dev.AttachDisplayPort(tx);
    tx.Plug(&sink);
    dev.Flash();

    DispMgr* mgr = MNew<DispMgr>(&os);
    if (mgr == nullptr) return false;
    // The delay hook is in place before Init, so waits during bring-up already go to the
    // simulation.
    mgr->GetGlue().pfnDelayUs = SimDelayUs;
    IDispEngine* e = mgr->GetEngine();
    bool ok = e->Init() != 0 && e->EnableHardware(1) != 0;
    DispContext* ctx = e->GetContext();
    // Reports are switched on only after bring-up, which keeps its messages out of the output.
    mgr->GetGlue().pfnReport = PrintReport;
    if (ok) {
        MUINT8 buf[DISP_EDID_BUFFER] = {};
        // Success needs both the return value 1 and the same bytes as the sink's own EDID. The
        // buffer starts zeroed, so data left over in it cannot pass for a match.
        ok = DispMgr::ReadEdid(mgr->GetOutput(3), buf, sizeof(buf)) == 1 && std::equal(edid.begin(), edid.end(), buf);
        std::printf("  head 3: EDID read through the transmitter's bridge %s; link limit %u kHz\n",
                    ok ? "matches the sink's" : "FAILS", LL_GetOutputDpLink(ctx, 3)->uiMaxClock);
    }
    if (ok) {
        // The sink is put to sleep after the EDID read, so SetMode is the call that has to wake it
        // and train the link.
        sink.Sleep();
        // The clock is in kHz and agrees with the totals: 148,500,000 / (2200 * 1125) = 60 Hz.
        const DispModeDesc m = {148500,
                                60,
                                1920,
                                2008,
                                2052,
                                2200,
                                0,
                                1080,
                                1084,
                                1089,
                                1125,
                                0,
                                DISP_MODE_HSYNC_POSITIVE | DISP_MODE_VSYNC_POSITIVE};
        std::printf("  set 1920x1080 at 148.5 MHz on head 3, the sink asleep:\n");
        ok = DispMgr::SetMode(mgr->GetOutput(3), mgr->GetCrtc(3), &m, 32, 0, 1920, 1080, 1920) == 1;
        PrintLink(sink);
    }
    // Pass 0 unplugs the sink and must be detected as change 1; pass 1 plugs the same sink in
    // again and must give 2. A wrong code ends the loop.
    for (int plug = 0; ok && plug < 2; ++plug) {
        std::printf("  sink %s; hot-plug event of head 3:\n", plug ? "plugged in again" : "unplugged");
        if (plug)
            tx.Plug(&sink);
        else
            tx.Unplug();
        // The event goes out before the re-detection, in the order the X side follows.
        e->HandleHotPlug(3);
        MUINT32 change = 0;
        ok = LL_DetectMonitorChange(ctx, 3, &change, 0) == 0 && change == (plug ? 2u : 1u);
        std::printf("    re-detection: %s; output %s\n", ChangeName(change),
                    DispMgr::DetectOutput(mgr->GetOutput(3)) == DISP_OUTPUT_CONNECTED ? "connected" : "disconnected");
        if (plug) PrintLink(sink);
    }
    // The hook is cleared first so that tearing down the manager prints nothing. The board,
    // transmitter and sink are locals declared earlier and outlive it.
    mgr->GetGlue().pfnReport = nullptr;
    delete mgr;
    return ok;
}

}  // namespace

bool RunDispLinks() {
    GlobalAllocator::Acquire();
    // Run is a function of its own so that all its locals are gone before the allocator is
    // released.
    const bool ok = Run();
    GlobalAllocator::Release();
    return ok;
}

}  // namespace tb
