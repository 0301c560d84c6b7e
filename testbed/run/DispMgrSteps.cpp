// r7v-run step of the display manager on simulated boards of both device
// families: the manager brings the library up, lists its CRTCs and outputs
// with their monitors, initialises the hardware, and sets each connected
// output's best mode the way the X side does; per head the mode and the state
// decoded from the board's registers are printed.
#include <cstdio>

#include "Linux/lib/Disp/DispBoardId.h"
#include "Linux/lib/Disp/DispDetect.h"
#include "Linux/lib/Disp/DispHmc.h"
#include "Linux/lib/Disp/DispMgr.h"
#include "Linux/lib/Disp/DispModeList.h"
#include "Linux/lib/Disp/DispShared.h"
#include "Linux/lib/Disp/DispTimings.h"
#include "core/runtime/GlobalAllocator.h"
#include "testbed/board/SimDisplayBoard.h"
#include "testbed/run/RunSteps.h"

namespace tb {

namespace {

// The X mode of a library timing.
DispModeDesc ModeOf(const DispModeTiming& t) {
    // Turns active size, front porch, sync and back porch into running positions, each built on
    // the one before, so the order of the assignments matters. With 1920, 88, 44 and 148 the line
    // becomes 1920, 2008, 2052, 2200. Members not set here stay zero.
    DispModeDesc m{};
    m.uiClock = t.uiPixelClock;
    m.uiHDisplay = t.uiHActive;
    m.uiHSyncStart = t.uiHActive + t.uiHFrontPorch;
    m.uiHSyncEnd = m.uiHSyncStart + t.uiHSync;
    m.uiHTotal = m.uiHSyncEnd + t.uiHBackPorch;
    m.uiVDisplay = t.uiVActive;
    m.uiVSyncStart = t.uiVActive + t.uiVFrontPorch;
    m.uiVSyncEnd = m.uiVSyncStart + t.uiVSync;
    m.uiVTotal = m.uiVSyncEnd + t.uiVBackPorch;
    m.uiRefresh = t.uiRefresh;
    // Only the positive polarities are carried over; a negative sync is expressed by the missing
    // bit.
    m.uiFlags = ((t.uiFlags & DISP_FLAG_HSYNC_POS) ? DISP_MODE_HSYNC_POSITIVE : 0) |
                ((t.uiFlags & DISP_FLAG_VSYNC_POS) ? DISP_MODE_VSYNC_POSITIVE : 0);
    return m;
}

bool RunOnBoard(bool primary) {
    SimClock::Instance().Reset();
    SimBoard board;
    SimBoardOsServices os(board);
    SimDisplayBoard dev(board, primary);
    // The two families need different preparation: the primary one gets two connector entries and
    // a load on DAC 1, the secondary one a cleared request register. Either must be done before
    // Init, when the library first examines the board.
    if (primary) {
        dev.bios.Connector(1, 0, 18, 0, 0).Connector(2, 2, 0, 0, 0);
        dev.pipe.dacLoad[1] = true;
    } else {
        board.Registers().Poke(DISP_HMC_REQUEST, 0);
    }
    dev.Plug(0, AnalogMonitorEdid());
    dev.Plug(1, DviCeaMonitorEdid());
    dev.Flash();

    DispMgr* mgr = MNew<DispMgr>(&os);
    if (mgr == nullptr) return false;
    mgr->GetGlue().pfnDelayUs = SimDelayUs;
    IDispEngine* e = mgr->GetEngine();
    // A failed Init is remembered but does not stop the listing, so the output still shows how far
    // the board came.
    bool ok = e->Init() != 0;
    DispContext* ctx = e->GetContext();
    std::printf("   %s family: DispMgr with %u CRTCs and %u outputs, board word 0x%X, %u MiB\n",
                primary ? "primary" : "secondary", mgr->GetCrtcCount(), mgr->GetOutputCount(), e->GetBoardWord(),
                e->GetMemorySize() >> 20);
    for (MUINT32 i = 0; i < mgr->GetOutputCount(); ++i) {
        DispOutput* o = mgr->GetOutput(i);
        DispMonitorDescription d;
        LL_DescribeMonitor(ctx, o->uiHead, &d);
        MUINT8 edid[DISP_EDID_BUFFER];
        // Only the success of the read is reported; the bytes themselves are not examined here.
        const MUINT32 edidOk = DispMgr::ReadEdid(o, edid, sizeof(edid));
        std::printf("   output %u (mask 0x%X): %s, %s, EDID %s, \"%s\"\n", o->uiId,
                    mgr->GetOutputDescriptors()[i].uiCrtcMask,
                    DispMgr::DetectOutput(o) == DISP_OUTPUT_CONNECTED ? "connected" : "disconnected",
                    DispMgr::IsDigitalOutput(o) ? "digital" : "analog", edidOk ? "read" : "none", d.szDescription);
    }
    e->EnableHardware(1);
    std::printf("   hardware initialised: status %u, memory bring-ups %u, init flag %u\n", LL_GetStatus(ctx),
                dev.pipe.memoryBringUps, LL_GetInitFlag(ctx));
    // The result of bringing up the hardware is taken from the library's status, where 0 means no
    // error.
    ok = ok && LL_GetStatus(ctx) == 0;
    // CRTC i is paired with output i, so the CRTC count bounds both lookups.
    for (MUINT32 i = 0; i < mgr->GetCrtcCount(); ++i) {
        DispOutput* o = mgr->GetOutput(i);
        DispCrtc* c = mgr->GetCrtc(i);
        // An empty output is passed over without counting as a failure; the simulated board has
        // monitors on heads 0 and 1 only.
        if (DispMgr::DetectOutput(o) != DISP_OUTPUT_CONNECTED) continue;
        DispModeId id = 0;
        DispModeTiming t;
        // The order of the tests matters: LL_GetBestMode fills id, and only a nonzero id may be
        // turned into a timing. A head for which no mode or timing comes back is skipped.
        if (LL_GetBestMode(ctx, c->uiHead, &id, nullptr) != 0 || id == 0 || !LL_GetModeTiming(ctx, id, &t, nullptr))
            continue;
        const DispModeDesc m = ModeOf(t);
        // Each head gets a start of its own, 0x1000000 for the first and 0x2000000 for the second,
        // so the printed register state can be told apart. The last argument repeats the display
        // width.
        const MUINT32 set =
            DispMgr::SetMode(o, c, &m, 32, 0x1000000 * (i + 1), m.uiHDisplay, m.uiVDisplay, m.uiHDisplay);
        std::printf("   head %u: mode 0x%X %ux%u@%u %s\n      %s\n", c->uiHead, id, m.uiHDisplay, m.uiVDisplay,
                    t.uiRefresh, set ? "set" : "refused", dev.pipe.Describe(c->uiHead).c_str());
        // A refused mode makes the result false, but the remaining heads are still tried.
        ok = ok && set;
    }
    delete mgr;
    return ok;
}

}  // namespace

bool RunDispMgr() {
    GlobalAllocator::Acquire();
    // The secondary family runs only if the primary one succeeded, and each run builds a fresh
    // board and manager.
    const bool ok = RunOnBoard(true) && RunOnBoard(false);
    GlobalAllocator::Release();
    return ok;
}

}  // namespace tb
