// r7v-run step of the render core: on the simulated board, through
// LinuxServices and the kernel requester (or the direct requester with
// R7V_RUN_MODE=direct), the state emitter sends the default state, fills a
// linear and a tiled 32-bit surface, copies between them and submits; the
// step prints the copy's emission as the stream decoder reads it and pixels
// read back from board memory.
#include <cstdio>
#include <memory>

#include "Linux/lib/services/LinuxServices.h"
#include "core/mm/BrdgClient.h"
#include "core/mm/BrdgDirectRequester.h"
#include "core/mm/KernelRequester.h"
#include "core/runtime/GlobalAllocator.h"
#include "testbed/board/SimEngine.h"
#include "testbed/kdevice/KernelDeviceLink.h"
#include "testbed/kdevice/KernelSession.h"
#include "testbed/render/DirectRenderBoard.h"
#include "testbed/render/RenderRoad.h"
#include "testbed/run/RenderBoards.h"
#include "testbed/run/RunSteps.h"

namespace tb {

bool RenderCheck(bool ok, const char* what) {
    if (!ok) std::printf("   %s: FAILED\n", what);
    return ok;
}

namespace {

bool Check(bool ok, const char* what) { return RenderCheck(ok, what); }

bool Road(RunServices* services, const render::RenderRoad::Memory& memory, const render::RenderRoad::Tick& tick) {
    render::RenderRoad road(services, memory, tick);
    if (!Check(road.Start(), "writer, emitter and default state")) return false;
    render::RoadSurface lin, tiled;
    if (!Check(road.Allocate(&lin, 128, 64, false) && road.Allocate(&tiled, 128, 64, true), "allocate two surfaces"))
        return false;
    std::printf("   linear surface 128x64 at GPU 0x%08X, tiled surface 128x64 at GPU 0x%08X (large tiles %u)\n",
                lin.gpu, tiled.gpu, (tiled.desc.m_uiStatus & Zor::SURFDESC_LARGE_TILES) ? 1u : 0u);
    constexpr std::uint32_t A = 0x11223344, B = 0x55667788;
    bool ok = Check(road.Fill(lin, {{0, 0, 128, 64}}, A) && road.Fill(tiled, {{0, 0, 128, 64}}, B), "fills") &&
              Check(road.Copy(tiled, lin, 16, 8, 64, 32, 32, 16), "copy") &&
              Check(road.SubmitAndWait(), "submit and wait");
    if (ok) {
        render::StreamDecoder d;
        ok = Check(d.Decode(road.Capture().submitted.back()), "decode the submission");
        std::printf("   submission: %u packets, tag 0x%llX completed; the copy's emission decoded (* relocated):\n",
                    d.Packets(), static_cast<unsigned long long>(road.LastTag()));
        std::printf("%s", d.Listing(road.LastFrom(), road.LastTo()).c_str());
        const std::uint32_t samples[][2] = {{0, 0}, {63, 31}, {64, 32}, {95, 47}, {96, 48}};
        for (const auto& p : samples)
            std::printf("   tiled (%3u,%2u) = 0x%08X   linear (%3u,%2u) = 0x%08X\n", p[0], p[1],
                        road.Pixel(tiled, p[0], p[1]), p[0], p[1], road.Pixel(lin, p[0], p[1]));
        ok &= Check(road.Pixel(tiled, 64, 32) == A && road.Pixel(tiled, 95, 47) == A &&
                        road.Pixel(tiled, 96, 48) == B && road.Pixel(lin, 0, 0) == A,
                    "pixels read back");
    }
    road.Free(&lin);
    road.Free(&tiled);
    return ok;
}

// A board whose memory the CPU reaches through its window, as the direct
// requester maps surfaces: what the CPU writes is what the engine reads.
bool DirectRoad(RenderRoadFn road) {
    render::DirectRenderBoard<RunServices> board;
    if (!Check(board.Services() != nullptr, "open session")) return false;
    return road(
        board.Services(), [&board](std::uint32_t gpu, std::uint32_t n) { return board.At(gpu, n); },
        render::DirectRenderBoard<RunServices>::Tick);
}

bool KernelRoad(RenderRoadFn road) {
    KernelSession session;
    const char* failed = session.Open();
    bool ok = Check(failed == nullptr, failed != nullptr ? failed : "open session");
    if (ok) {
        KernelDeviceLink& link = session.link;
        RunServices* services = MNew<RunServices>(session.client);
        ok = road(
            services,
            [&link](std::uint32_t gpu, std::uint32_t n) -> std::uint8_t* {
                return std::uint64_t{gpu} + n <= link.BoardBytes() ? link.BoardMemory() + gpu : nullptr;
            },
            [&link] { return link.AdvanceUs(10); });
        delete services;
    }
    ok &= Check(session.Close() == 0, "the kernel core released everything");
    return ok;
}

}  // namespace

bool RunOnRenderBoard(RenderRoadFn road) {
    GlobalAllocator::Acquire();
    SimClock::Instance().Reset();
    std::printf("   through the %s requester\n", DirectRequesterAsked() ? "direct" : "kernel");
    const bool ok = DirectRequesterAsked() ? DirectRoad(road) : KernelRoad(road);
    SimClock::Instance().Reset();
    GlobalAllocator::Release();
    return ok;
}

bool RunRenderRoad() { return RunOnRenderBoard(Road); }

}  // namespace tb
