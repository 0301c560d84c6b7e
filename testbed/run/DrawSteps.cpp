// r7v-run step of the render context and the draw engine: on the simulated
// board through LinuxServices, two render contexts bound in turn draw a
// list (twice: the second finds its pipeline), a strip that needs two
// batches and a fan; the step submits, waits for the tag, and prints the
// draw and setup packets the stream decoder reads from the command buffer.
#include <cstdio>
#include <string>

#include "testbed/render/DrawRoad.h"
#include "testbed/render/StreamDecoder.h"
#include "testbed/run/RenderBoards.h"
#include "testbed/run/RunSteps.h"

namespace tb {
namespace {

bool DrawRoadSteps(RunServices* services, const render::RenderRoad::Memory& memory,
                   const render::RenderRoad::Tick& tick) {
    auto check = [](bool ok, const char* what) {
        if (!ok) std::printf("   %s: FAILED\n", what);
        return ok;
    };
    render::DrawRoad road(services, memory, tick);
    if (!check(road.Start(), "writer, emitter, device, context and holder")) return false;
    RsDrawEngine& e = road.Engine();
    RsDrawResource* stream = road.Device().CreateStreamBuffer(8100 * 16, 3);
    RsDrawResource* target = road.Device().CreateTexture(64, 64, 1, 1, 12, 3);
    bool ok = check(stream != nullptr && target != nullptr, "a stream of 8,100 vertices and a 64x64 target");
    auto bind = [&](RsContext& c, MUINT32 type) {
        c.SetStreamBuffer(0, stream);
        c.SetStreamStride(0, 16, 0);
        c.SetRenderTarget(0, target);
        c.SetDrawInstance(1, 0);
        c.SetPrimitiveType(type);
    };
    const MUINT32 list[2] = {0, 12}, strip[2] = {0, 8000}, fan[2] = {10, 16};
    if (ok) {
        bind(road.Context(), 5);
        ok = check(e.DrawB(list, 1), "first context: a list");
        const MUINT32 serial = e.PipelineSerial();
        ok = ok && check(e.DrawB(list, 1) && e.PipelineSerial() == serial, "the same list again, no new pipeline");
        road.Context().SetPrimitiveType(RsDrawEngine::kModeToType[5]);
        ok = ok && check(e.DrawB(strip, 1), "a strip of 8,000 vertices");
        ok = ok && check(road.BindSecond(), "second context bound");
        if (ok) bind(road.Context(), RsDrawEngine::kModeToType[6]);
        ok = ok && check(e.DrawB(fan, 1), "second context: a fan");
        std::printf("   %u pipelines built, %u cached\n", e.PipelineSerial(), e.PipelineCount());
    }
    const MUINT64 drawn = stream != nullptr ? stream->GetTagValue(1) : 0;
    ok = ok && check(road.Road().SubmitAndWait(), "submit and wait for the tag");
    if (ok) {
        render::StreamDecoder d;
        ok = check(d.Decode(road.Road().Capture().submitted.back()), "decode the submission");
        std::printf("   submission: %u packets, tag 0x%llX completed; the stream read by the draws carries tag 0x%llX\n",
                    d.Packets(), static_cast<unsigned long long>(road.Road().LastTag()),
                    static_cast<unsigned long long>(drawn));
        std::printf("   setup and draw packets (* relocated):\n");
        // The primitive setups (register 0x6A among their writes) and the draws.
        const std::string listing = d.Listing();
        for (std::size_t at = 0, end; at < listing.size(); at = end + 1) {
            end = listing.find('\n', at);
            if (end == std::string::npos) end = listing.size();
            const std::string line = listing.substr(at, end - at);
            if (line.find(" 6A=") != std::string::npos || line.find("draw ") != std::string::npos)
                std::printf("%s\n", line.c_str());
        }
        ok &= check(d.Draws().size() == 6 && drawn != 0 && drawn <= road.Road().LastTag(), "six draw packets, tag passed");
    }
    road.Context().SetStreamBuffer(0, nullptr);
    road.Context().SetRenderTarget(0, nullptr);
    RsDrawResource::Drop(stream);
    RsDrawResource::Drop(target);
    return ok;
}

}  // namespace

bool RunRenderDraw() { return RunOnRenderBoard(DrawRoadSteps); }

}  // namespace tb
