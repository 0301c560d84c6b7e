// A blit engine on a device of the simulated board, with what its tests
// need: surfaces of the engine's making and the decoded command buffers.
#pragma once

#include <vector>

#include "WDDM/Blit/BlitEngine.h"
#include "testbed/render/StreamDecoder.h"
#include "tests/builtin/DeviceFixture.h"

namespace builtin_test {

using tb::render::Event;

// Two 16-bit halves of a register word.
constexpr MUINT32 Pack(MINT32 lo, MINT32 hi) { return (MUINT32(lo) & 0xFFFF) | (MUINT32(hi) & 0xFFFF) << 16; }

// One blit engine on the device, surfaces of its making in its scratch
// slots, and the decoded command buffers of what it submitted.
class EngineTest : public DeviceTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(Start());
        engine = MNew<BlitEngine>(device);
    }
    void TearDown() override {
        delete engine;
        engine = nullptr;
        DeviceTest::TearDown();
    }
    // A linear surface of the engine's making in scratch slot i.
    RsSurface* Make(MUINT32 slot, MUINT32 format, MUINT32 w, MUINT32 h) {
        RsSurface*& s = engine->ScratchSlot(slot);
        return engine->EnsureSurface({format, 3, BlitSurfaceDesc::kLinear, {w, h, 1}, 1, 22, 1}, &s) ? s : nullptr;
    }
    // Runs what was written on the board and decodes every buffer submitted
    // since the last call.
    bool Run() {
        if (!Finish()) return false;
        decoded.clear();
        draws.clear();
        for (size_t i = seen; i < services->submitted.size(); ++i) {
            tb::render::StreamDecoder d;
            if (!d.Decode(services->submitted[i])) {
                ADD_FAILURE() << d.Error();
                return false;
            }
            decoded.insert(decoded.end(), d.Events().begin(), d.Events().end());
            draws.insert(draws.end(), d.Draws().begin(), d.Draws().end());
        }
        seen = services->submitted.size();
        return true;
    }
    std::vector<Event> Writes(MUINT8 reg) const {
        std::vector<Event> out;
        for (const Event& e : decoded)
            if (e.kind == Event::Write && e.reg == reg) out.push_back(e);
        return out;
    }
    // The value written to a register last before the n-th start write (0xFC).
    MUINT32 Before(MUINT8 reg, size_t n) const {
        size_t starts = 0;
        MUINT32 v = 0xDEADBEEF;
        for (const Event& e : decoded) {
            if (e.kind != Event::Write) continue;
            if (e.reg == 0xFC && starts++ == n) return v;
            if (e.reg == reg) v = e.value;
        }
        return v;
    }
    // Every register write of the buffers submitted so far.
    std::vector<Event> Submitted() {
        EXPECT_TRUE(Finish());
        std::vector<Event> all;
        for (const tb::render::CapturedBuffer& b : services->submitted) {
            tb::render::StreamDecoder d;
            EXPECT_TRUE(d.Decode(b)) << d.Error();
            for (const Event& e : d.Events())
                if (e.kind == Event::Write) all.push_back(e);
        }
        return all;
    }
    static size_t Count(const std::vector<Event>& ev, MUINT8 reg, MUINT32 value) {
        size_t n = 0;
        for (const Event& e : ev) n += e.reg == reg && e.value == value;
        return n;
    }

    BlitEngine* engine = nullptr;
    std::vector<Event> decoded;
    std::vector<tb::render::DrawPacket> draws;
    size_t seen = 0;
    // A destination that lives apart from the engine's scratch slots.
    RsSurface* dest = nullptr;
};

}  // namespace builtin_test
