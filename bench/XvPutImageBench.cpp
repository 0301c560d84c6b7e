// Xv: the CPU cost of putting one 1920 x 1080 YV12 frame into a window
// through the driver's adaptor on the simulated board (direct requester:
// the frame is copied into the upload surface by the CPU, the conversion
// and the copies into the window are recorded for the board and submitted),
// beside a plain memcpy of the same frame.
#include "Linux/lib/libqarn/LinuxDevice.h"

#include <benchmark/benchmark.h>
#include <fourcc.h>

#include <cstring>
#include <vector>

#include "Linux/lib/libqarn/PBoard.h"
#include "Linux/lib/libqarn/Qarn2D.h"
#include "Linux/xdrv/XdrvDriver.h"
#include "Linux/xdrv/XdrvSystem.h"
#include "WDDM/Resources/RsSubSurface.h"
#include "testbed/board/SimClock.h"
#include "testbed/xboard/SimXBoard.h"
#include "testbed/xserver/XServer.h"
#include "testbed/xserver/XServerLog.h"
#include "testbed/xserver/XServerResources.h"
#include "testbed/xserver/XServerXv.h"

namespace {

constexpr int kW = 1920, kH = 1080;
constexpr size_t kFrameBytes = size_t(kW) * kH * 3 / 2;

PixmapPtr WindowPixmap(WindowPtr w) { return w->drawable.pScreen->GetScreenPixmap(w->drawable.pScreen); }

// The window whole (visible) or all but a 320 x 180 corner hidden (hidden).
void XvPutImageYV12_1080p(benchmark::State& state, bool bHidden) {
    tb::SimClock::Instance().Reset();
    tb::XLogClear();
    XdrvResetProcessState();
    g_oXdrvHooks = XdrvHooks{};
    tb::SimXBoard board;
    XdrvSetSystemRoot(board.Root().c_str());
    XdrvSetPlatform(board.Platform());
    {
        tb::XConfig config;
        config.initialMode = "1920x1080";
        tb::XServer server(config);
        server.LoadModule(&r7vModuleData);
        const auto& o = board.Options();
        server.AddPciBoard(o.bus, o.slot, o.function, o.vendor, o.device);
        if (server.Probe() != 1 || !server.PreInit(0) || !server.ScreenInit(0)) {
            state.SkipWithError("the screen did not come up");
        } else {
            ScreenPtr screen = server.Screen(0);
            screen->GetWindowPixmap = WindowPixmap;
            WindowPtr w = tb::NewWindow(screen, 0x600001, 0, 0, kW, kH);
            if (bHidden) tb::SetClip(w, {BoxRec{0, 0, 320, 180}});
            std::vector<std::uint8_t> frame(kFrameBytes, 0x80);
            const tb::XvPort port{screen, 0, 0};
            PBoard* pboard = XdrvPriv(server.Scrn(0))->poEntity->poBoard;
            for (auto _ : state) {
                if (tb::XvPutImage(port, w, FOURCC_YV12, frame, kW, kH, 0, 0, kW, kH, 0, 0, kW, kH) != Success) {
                    state.SkipWithError("put-image failed");
                    break;
                }
            }
            Qarn2DFlushAndWait(pboard->m_po2D);
            state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFrameBytes));
            tb::XvStopVideo(port, true);
            tb::DestroyWindow(w);
            server.CloseScreen(0);
        }
        server.FreeScreen(0);
        tb::ResetResources();
    }
    XdrvSetSystemRoot(nullptr);
    XdrvSetPlatform(nullptr);
}
void XvPutImageYV12_1080pVisible(benchmark::State& state) { XvPutImageYV12_1080p(state, false); }
void XvPutImageYV12_1080pHidden(benchmark::State& state) { XvPutImageYV12_1080p(state, true); }
BENCHMARK(XvPutImageYV12_1080pVisible)->Unit(benchmark::kMicrosecond);
BENCHMARK(XvPutImageYV12_1080pHidden)->Unit(benchmark::kMicrosecond);

// The CPU colour conversion alone (what the put-image above runs when the
// board declines the colour program): one 1920 x 1080 YV12 frame of random
// samples into 32-bit RGB, unscaled, neutral controls. Bytes are the frame's
// (3 MB), as for the memcpy beside it; the conversion also writes 8 MB.
void XvConvertYV12ToRgb32_1080p(benchmark::State& state) {
    std::vector<std::uint8_t> frame(kFrameBytes);
    std::uint32_t seed = 75;
    for (auto& b : frame) b = static_cast<std::uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
    std::vector<std::uint32_t> out(size_t(kW) * kH);
    RsConvertRowsJob j{};
    j.uiSourceFormat = 60, j.uiDestFormat = 12;
    j.apucPlane[0] = frame.data(), j.aiPitch[0] = kW;
    j.apucPlane[1] = frame.data() + size_t(kW) * kH, j.aiPitch[1] = kW / 2;
    j.apucPlane[2] = frame.data() + size_t(kW) * kH * 5 / 4, j.aiPitch[2] = kW / 2;
    j.pucDst = reinterpret_cast<MUINT8*>(out.data()), j.iDstPitch = kW * 4;
    j.iSw = j.iDw = kW, j.iSh = j.iDh = kH;
    j.uiPlaneMask = 0xFFFFFFFFu;
    j.adColour[1] = j.adColour[3] = 1.0;
    for (auto _ : state) {
        if (RsConvertRows(j) != 1) {
            state.SkipWithError("the conversion refused");
            break;
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFrameBytes));
}
BENCHMARK(XvConvertYV12ToRgb32_1080p)->Unit(benchmark::kMicrosecond);

// The same for one packed 4:2:2 frame (YUY2 layout, 4 MB).
void XvConvertYUY2ToRgb32_1080p(benchmark::State& state) {
    std::vector<std::uint8_t> frame(size_t(kW) * kH * 2);
    std::uint32_t seed = 71;
    for (auto& b : frame) b = static_cast<std::uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
    std::vector<std::uint32_t> out(size_t(kW) * kH);
    RsConvertRowsJob j{};
    j.uiSourceFormat = 69, j.uiDestFormat = 12;
    j.apucPlane[0] = frame.data(), j.aiPitch[0] = kW * 2;
    j.pucDst = reinterpret_cast<MUINT8*>(out.data()), j.iDstPitch = kW * 4;
    j.iSw = j.iDw = kW, j.iSh = j.iDh = kH;
    j.uiPlaneMask = 0xFFFFFFFFu;
    j.adColour[1] = j.adColour[3] = 1.0;
    for (auto _ : state) {
        if (RsConvertRows(j) != 1) {
            state.SkipWithError("the conversion refused");
            break;
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * frame.size()));
}
BENCHMARK(XvConvertYUY2ToRgb32_1080p)->Unit(benchmark::kMicrosecond);

void MemcpyYV12_1080p(benchmark::State& state) {
    std::vector<std::uint8_t> from(kFrameBytes, 0x80), to(kFrameBytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), kFrameBytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFrameBytes));
}
BENCHMARK(MemcpyYV12_1080p)->Unit(benchmark::kMicrosecond);

}  // namespace
