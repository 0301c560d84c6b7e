// r7v-run step of the blit engine: built on the render core's device on the
// simulated board, it shows its program and stored-program places, then
// fills, copies a rectangle, copies through 128-bit element views, sends a
// batch of rectangle records, runs the two-pass transform, draws two
// sources and composes filtered blocks, and lists what reached the board: the command words and start
// packets decoded from the submitted buffers.
#include <cstdio>
#include <map>

#include "WDDM/Blit/BlitEngine.h"
#include "WDDM/RsStateEmitter.h"
#include "testbed/render/RenderDevice.h"
#include "testbed/render/RenderStandIns.h"
#include "testbed/render/StreamDecoder.h"
#include "testbed/run/RenderBoards.h"
#include "testbed/run/RunSteps.h"

namespace tb {
namespace {

// Each layer is built on the one before: the drawing buffer, the capture, the device, then the
// engine. After the first failed check `ok` stays false and the && chains skip the remaining work,
// but the teardown at the end still runs. The memory argument goes unnamed because the results are
// taken from the captured buffers, not read back from the board.
bool BlitRoad(RunServices* services, const render::RenderRoad::Memory&, const render::RenderRoad::Tick& tick) {
    if (!RenderCheck(services->AcquireDrawingBuffer(), "the drawing buffer")) return false;
    // The device is started on this wrapper instead of on `services` itself, so the buffers it
    // submits are kept in capture->submitted for the decoding below.
    render::CapturingServices* capture = MNew<render::CapturingServices>(services);
    render::StandInDevice* device = MNew<render::StandInDevice>();
    bool ok = capture != nullptr && device != nullptr && RenderCheck(device->Start(capture), "device bring-up");
    BlitEngine* engine = ok ? MNew<BlitEngine>(device) : nullptr;
    ok = ok && RenderCheck(engine != nullptr, "the blit engine");
    if (ok) {
        std::printf("   program: %u words, 19 entries; code surface %s; stored-program memories %s, %s\n",
                    engine->Program().Shading().uiProgramLength,
                    engine->CodeSurface() != nullptr ? "loaded" : "missing",
                    engine->StoredMemory(0) != nullptr ? "made" : "missing",
                    engine->StoredMemory(1) != nullptr ? "made" : "missing");
        // The last value is inverted: SelectStoredProgram answering false prints "yes", meaning
        // refused. The answer is only shown and does not touch `ok`.
        std::printf(
            "   stored programs at (memory, word): (%u, %u) (%u, %u) (%u, %u) (%u, %u); their words are not "
            "part of this driver, so selecting one is refused: %s\n",
            engine->StoredRef(0).uiMemory, engine->StoredRef(0).uiStart, engine->StoredRef(1).uiMemory,
            engine->StoredRef(1).uiStart, engine->StoredRef(2).uiMemory, engine->StoredRef(2).uiStart,
            engine->StoredRef(3).uiMemory, engine->StoredRef(3).uiStart, engine->SelectStoredProgram(3) ? "no" : "yes");
        // `s` is a reference to the engine's slot, so EnsureSurface puts the surface into the slot
        // itself. Surfaces made this way stay with the engine and are absent from the release loop
        // further down.
        auto make = [&](MUINT32 slot, MUINT32 format, MUINT32 w, MUINT32 h) {
            RsSurface*& s = engine->ScratchSlot(slot);
            return engine->EnsureSurface({format, 3, BlitSurfaceDesc::kLinear, {w, h, 1}, 1, 22, 1}, &s) ? s : nullptr;
        };
        RsSurface* a = make(5, 12, 128, 16);
        RsSurface* b = make(6, 12, 128, 16);
        ok = RenderCheck(a != nullptr && b != nullptr, "two 128 x 16 surfaces of 32 bits");
        // Both boxes are left, top, right, bottom and have the same size, so the copy moves pixels
        // without scaling: 40 - 8 = 96 - 64 = 32 wide and 10 - 2 = 12 - 4 = 8 high.
        const MINT32 box[4] = {8, 2, 40, 10}, to[4] = {64, 4, 96, 12};
        ok = ok && RenderCheck(engine->Fill(a, 0x00FF8040u, 0, box, 0), "a fill of 32 x 8 pixels (entry 2)");
        ok = ok && RenderCheck(engine->BlitRect({0, 0, a, b, box, to, 0, 0, 0}), "a rectangle copy (entry 0)");
        // One 128-bit element spans four 32-bit pixels, so a row of 128 pixels is 32 elements.
        ok = ok &&
             RenderCheck(engine->BlitRect({BlitRectRequest::kOwnElements, 1, a, b, nullptr, nullptr, 0, 0, 0x10001}),
                         "a whole copy over 128-bit element views (entry 1)");
        BlitRect rects[64];
        for (MINT32 i = 0; i < 64; ++i) rects[i] = {i, 0, i, 8, -1, -8};
        // The list-mode BlitRect sets up the batch and must succeed before DrawRectList sends the
        // records; && keeps that order.
        ok = ok && RenderCheck(engine->BlitRect({BlitRectRequest::kListMode, 0, a, b, nullptr, nullptr, 0, 0, 0}) &&
                                   engine->DrawRectList(rects, 64),
                               "a batch of 64 one-column records");
        RsSurface* coefficients = make(0, 45, 64, 16);
        (void)coefficients;
        RsSurface* dest = device->CreateSurface(16, 45, 64, 16, 1, 1, nullptr);
        TransformRequest t{TransformRequest::kOneRect,     dest, 1.0f,    0.0f,          TransformRequest::kNoRangeLow,
                           TransformRequest::kNoRangeHigh, 0,    nullptr, {0, 0, 64, 16}};
        // The destination is cleared before the transform runs, and a failed clear skips it.
        ok = ok && RenderCheck(dest != nullptr && engine->ClearCoefficientSurface(dest) && engine->Transform(t),
                               "the two-pass transform of a 64 x 16 block surface (entries 5, 0, 5, 0)");
        RsSurface* sources[2] = {a, b};
        RsSurface* target = device->CreateSurface(16, 12, 128, 16, 1, 1, nullptr);
        const MINT32 quad[4] = {0, 0, 32, 16};
        ok = ok &&
             RenderCheck(target != nullptr && engine->DrawTwoSourceRects({1, target, sources, quad, 1, 1.0f, 0.0f}),
                         "a rectangle of two sources (entry 11)");
        // Two blocks of a tiled 8-bit reference interpolated at quarter
        // samples: one inside the reference, one whose filter area crosses
        // its corner and is copied through the edge stream.
        RsSurface*& ref = engine->ScratchSlot(0);
        RsSurface* blocksOut = device->CreateSurface(16, 43, 32, 32, 1, 1, nullptr);
        // Two records of 21 words each, the second starting at word 21. Only the first eight words
        // of a record are filled below; the other thirteen stay zero.
        MUINT32 blocks[2 * 21] = {};
        // 0x3C00 is 1.0 as a 16-bit float, and the word holds it in both halves: 0x3C003C00.
        const MUINT32 one = 0x3C00u | 0x3C00u << 16;  // scale factors 1.0
        // The last word packs two 16-bit values, 0xFFFF (-1 when signed) in the low half and 5 in
        // the high half, giving 0x0005FFFF.
        const MUINT32 b0[8] = {0, 8, 8, 16, 16, one, 0, 0xFFFFu | 5u << 16};
        const MUINT32 b1[8] = {0, 0, 0, 8, 8, one, 0, 0};
        for (MUINT32 k = 0; k < 8; ++k) blocks[k] = b0[k], blocks[21 + k] = b1[k];
        ok = ok && RenderCheck(
                       blocksOut != nullptr && engine->EnsureSurface({43, 3, 0, {64, 64, 1}, 1, 22, 1}, &ref) &&
                           engine->ComposeRequests({ComposeRequest::kRequired, 64, 64, 2, blocksOut, ref, blocks, -1}),
                       "a filtered composition of two blocks (entries 14 and 18)");

        // What the board got.
        const MUINT64 tag = device->GetMainWriter()->GetNextTag();
        // The tag was read before this flush, so the wait below is for the submission made here
        // and not for a later one.
        ok = ok && RenderCheck(device->Emitter()->Flush(1) != 0, "the submission");
        // The simulated board advances only as tick() is called, so the loop drives it while it
        // waits. The limit keeps a board that never completes the tag from hanging the step. The
        // 64-bit tag is passed as its low and high halves.
        for (int i = 0; i < 200000 && services->IsTagPending(MUINT32(tag), MUINT32(tag >> 32), ~0u); ++i) tick();
        std::map<MUINT32, MUINT32> commands;
        MUINT32 starts = 0, rectangles = 0, quads = 0, streamDraws = 0;
        for (const render::CapturedBuffer& buffer : capture->submitted) {
            render::StreamDecoder d;
            if (!d.Decode(buffer)) {
                ok = RenderCheck(false, d.Error().c_str());
                break;
            }
            for (const render::DrawPacket& p : d.Draws()) streamDraws += p.header == 0x53000001u;
            for (const render::Event& e : d.Events()) {
                // The low 16 bits hold the record count less one, so a value of 63 adds 64. This
                // comes before the filter on the next line because these events are not register
                // writes.
                if (e.kind == render::Event::Rects) rectangles += (e.value & 0xFFFF) + 1;
                if (e.kind != render::Event::Write) continue;
                if (e.reg == 0xF0) ++commands[e.value];
                if (e.reg == 0xFC) ++starts;
                if (e.reg == 0x5E) ++quads;
            }
        }
        std::printf(
            "   submitted: %zu buffers; %u start packets, %u rectangle records, %u quads, %u rectangle-stream "
            "draws\n",
            capture->submitted.size(), starts, rectangles, quads, streamDraws);
        // Words with an empty upper half are left out. Bits 16 to 23 are printed as the entry:
        // 0x20050000 shows word 5.
        for (const auto& [word, n] : commands)
            if (word & 0x20000000u || (word >> 16) != 0)
                std::printf("   command word 0x%08X (entry at word %u) written %u times\n", word, (word >> 16) & 0xFF,
                            n);
        // These three came straight from the device and belong to this function, so they are
        // released here while the device is still running. A pointer is null when its creation
        // failed.
        for (RsSurface* s : {dest, target, blocksOut})
            if (s != nullptr) {
                s->Release();
                delete s;
            }
    }
    // Teardown runs against the order of construction: the engine uses the device, and the device
    // uses the capture, which wraps `services`.
    delete engine;
    if (device != nullptr) {
        device->Stop();
        delete device;
    }
    delete capture;
    services->ReleaseDrawingBuffer();
    return ok;
}

}  // namespace

bool RunBlitEngine() { return RunOnRenderBoard(BlitRoad); }

}  // namespace tb
