// r7v-run step of the render context and the draw engine on the render
// core's device: brought up on the simulated board through LinuxServices as
// the X side brings it up, two render contexts bound in turn draw a list
// (twice: the second finds its pipeline), a strip that needs two batches, a
// fan and an indexed fan; the step submits, waits for the tag, reads the
// command buffer back from board memory and prints the draw and setup
// packets the stream decoder finds there, with the indices the indexed draw
// points at.
#include <cstdio>
#include <cstring>
#include <string>

#include "WDDM/Draw/RsDrawPacketBuilder.h"
#include "testbed/render/DrawRoad.h"
#include "testbed/render/StreamDecoder.h"
#include "testbed/run/RenderBoards.h"
#include "testbed/run/RunSteps.h"

namespace tb {
namespace {

// Runs the whole sequence on one device. Once ok turns false the later draws and the submission
// are skipped, but control still reaches the drops and the shutdown at the end, so what was
// created is given back.
bool DrawRoadSteps(RunServices* services, const render::RenderRoad::Memory& memory,
                   const render::RenderRoad::Tick& tick) {
    // Names a step only when it fails and hands its result on, so calls can be chained with && and
    // the first failure is the one reported.
    auto check = [](bool ok, const char* what) {
        if (!ok) std::printf("   %s: FAILED\n", what);
        return ok;
    };
    const MUINT32 before = services->LiveAllocations();
    render::DrawRoad road(services, memory, tick);
    if (!check(road.Start(), "device, draw link, context and holder")) return false;
    std::printf("   device up: %u engine, the services' command-buffer writer, level %u\n", road.Device().EngineCount(),
                road.Device().Config().Word(0));
    RsDrawEngine& e = road.Engine();
    // Room for 8,100 vertices of 16 bytes, 129,600 bytes in all, which covers the 8,000-vertex
    // strip. The 16 must match the stride set in bind.
    RsDrawResource* stream = road.Link().CreateStreamBuffer(8100 * 16, 3);
    RsDrawResource* indices = road.Link().CreateBuffer(64, 3);
    RsDrawResource* target = road.Link().CreateTexture(64, 64, 1, 1, 12, 3);
    bool ok = check(stream != nullptr && indices != nullptr && target != nullptr,
                    "a stream of 8,100 vertices, 6 indices and a 64x64 target");
    // The values are deliberately uneven and start at 40, so finding them again in board memory
    // cannot be mistaken for a counted sequence. They take 12 bytes of the 64-byte buffer.
    const std::uint16_t fanIndices[6] = {40, 7, 9, 11, 13, 15};
    if (ok) {
        RsDrawLock l{0, 0, sizeof fanIndices, nullptr, 0};
        ok = check(indices->Lock(&l) == 1, "indices written");
        if (ok) {
            std::memcpy(l.pvData, fanIndices, sizeof fanIndices);
            indices->Unlock();
        }
    }
    // Gives a context the full state a draw needs. It captures ok by reference, so a failed
    // declaration stops the draws that follow, and it is skipped altogether when an earlier step
    // failed.
    auto bind = [&](RsContext& c, MUINT32 type) {
        ok = ok && check(road.DeclarePositions(c), "positions declared in stream 0");
        c.SetStreamBuffer(0, stream);
        c.SetStreamStride(0, 16, 0);
        c.SetRenderTarget(0, target);
        c.SetDrawInstance(1, 0);
        c.SetPrimitiveType(type);
    };
    const MUINT32 list[2] = {0, 12}, strip[2] = {0, 8000}, fan[2] = {10, 16};
    DrawSubRecord indexed[1] = {{0, 6, 0, 0, 2, 0, RsDrawEngine::kModeToType[6]}};
    if (ok) {
        // The 5 here is a primitive type as it stands, whereas the 5 in kModeToType[5] below is a
        // mode that the table first translates to a type.
        bind(road.Context(), 5);
        ok = check(e.DrawB(list, 1), "first context: a list");
        // The serial is kept after the first draw; if the same draw leaves it unchanged, the
        // engine found its existing pipeline instead of building one.
        const MUINT32 serial = e.PipelineSerial();
        ok = ok && check(e.DrawB(list, 1) && e.PipelineSerial() == serial, "the same list again, no new pipeline");
        road.Context().SetPrimitiveType(RsDrawEngine::kModeToType[5]);
        ok = ok && check(e.DrawB(strip, 1), "a strip of 8,000 vertices");
        // From here on road.Context() stands for the second context. The state set on the first
        // does not carry over, so bind is called again.
        ok = ok && check(road.BindSecond(), "second context bound");
        if (ok) bind(road.Context(), RsDrawEngine::kModeToType[6]);
        ok = ok && check(e.DrawB(fan, 1), "second context: a fan");
        if (ok) {
            road.Context().SetIndexSource(indices);
            // The index size is in bytes and must agree with fanIndices, whose elements are 16
            // bits wide.
            road.Context().SetIndexSize(2);
        }
        ok = ok && check(e.DrawA(indexed, 1), "second context: a fan of six 16-bit indices");
        // The context lets go of the index buffer here, well before the buffer is dropped. This
        // also runs when the draw failed.
        road.Context().SetIndexSource(nullptr);
        std::printf("   %u pipelines built, %u cached\n", e.PipelineSerial(), e.PipelineCount());
    }
    // Taken before the submission, this is the tag the draws left on the stream buffer. It is 0
    // when the stream was never created, which the check at the end rejects.
    const MUINT64 drawn = stream != nullptr ? stream->GetTagValue(1) : 0;
    ok = ok && check(road.SubmitAndWait(), "submit and wait for the tag");
    if (ok) {
        render::CapturedBuffer board;
        // The packets are decoded from what lies in board memory, so the check covers the transfer
        // as well as the building of the commands.
        ok = check(road.LastFromBoard(&board), "the command buffer read back from board memory");
        render::StreamDecoder d;
        ok = ok && check(d.Decode(board), "decode the submission");
        if (ok) {
            std::printf(
                "   submission at board address 0x%X: %u packets, tag 0x%llX completed; the stream read by the draws "
                "carries tag 0x%llX\n",
                board.gpu, d.Packets(), static_cast<unsigned long long>(road.LastTag()),
                static_cast<unsigned long long>(drawn));
            std::printf("   setup and draw packets (* relocated):\n");
            // The primitive setups (register 0x6A among their writes) and the draws.
            const std::string listing = d.Listing();
            // Walks the listing line by line. If the last line has no newline, end becomes the
            // size and the next start lies past it, which ends the loop without losing that line.
            for (std::size_t at = 0, end; at < listing.size(); at = end + 1) {
                end = listing.find('\n', at);
                if (end == std::string::npos) end = listing.size();
                const std::string line = listing.substr(at, end - at);
                if (line.find(" 6A=") != std::string::npos || line.find("draw ") != std::string::npos)
                    std::printf("%s\n", line.c_str());
            }
            bool indicesFound = false;
            for (const render::DrawPacket& p : d.Draws()) {
                // The fetch flag is masked off so that the packet is recognised with or without
                // it. Only 16-bit indexed draws with two data words, the first and last address of
                // the indices, go on to the comparison.
                if ((p.header & ~kPacketFetchFlag) != kPacketIndex16 || p.data.size() != 2) continue;
                // The address from the packet is looked up in board memory. Null means that it
                // does not lead to 12 readable bytes and counts as not found.
                const std::uint8_t* at = memory(p.data[0], sizeof fanIndices);
                indicesFound = at != nullptr && std::memcmp(at, fanIndices, sizeof fanIndices) == 0;
                std::printf("   the indexed fan reads board memory 0x%X-0x%X: %s\n", p.data[0], p.data[1],
                            indicesFound ? "40 7 9 11 13 15" : "not its indices");
            }
            // Both checks use &= so that the second is still evaluated and reported when the first
            // fails.
            ok &= check(indicesFound, "the indexed draw points at its indices");
            // The stream's tag must be nonzero and no later than the last submitted one, which the
            // wait above has seen completed.
            ok &= check(drawn != 0 && drawn <= road.LastTag(), "tag passed");
        }
    }
    // The buffers go before Shutdown, whose return value counts what the road still holds; a
    // resource kept past this point would show up there.
    RsDrawResource::Drop(stream);
    RsDrawResource::Drop(indices);
    RsDrawResource::Drop(target);
    const int left = road.Shutdown();
    std::printf("   allocations: %u before the device, %d of the road left after its shutdown\n", before, left);
    // An earlier failure also makes this result false, even when nothing is left allocated.
    return check(ok && left == 0, "every allocation given back");
}

}  // namespace

// RunOnRenderBoard calls DrawRoadSteps with the services, the board-memory reader and the tick it
// needs, so the sequence itself sets up no board.
bool RunRenderDraw() { return RunOnRenderBoard(DrawRoadSteps); }

}  // namespace tb
