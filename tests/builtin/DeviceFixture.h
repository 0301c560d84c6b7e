// A render-core device on one simulated board through LinuxServices, whose
// services also answer what LinuxServices does not offer: the contexts of
// the video-processing engine (kept in memory and recorded), synchronisation
// objects, the mirroring claim escapes and the display record query.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "WDDM/RsStateEmitter.h"
#include "testbed/render/RenderDevice.h"
#include "testbed/render/RenderStandIns.h"
#include "testbed/board/E2eFixture.h"

namespace builtin_test {

// Calls are routed by engine kind when a context is acquired and by its handle afterwards: video
// contexts go to the in-memory services, the rest to the capturing base class.
class BoardServices : public tb::render::CapturingServices {
public:
    // The video contexts' handles stay apart from LinuxServices' own (1).
    explicit BoardServices(IServices* inner) : CapturingServices(inner) { video.contextsCreated = 0x7000; }

    // The video-processing contexts (engine kind 2).
    tb::render::FakeServices video;
    // Filled by AcquireCommandBuffers and looked up by Render and ReleaseCommandBuffers, which
    // receive a handle but no engine kind.
    std::set<MHANDLE> videoContexts;
    // Synchronisation objects made and destroyed; waits ('W') and signals ('S').
    MUINT32 syncMade = 0, syncDestroyed = 0;
    // Keeps the first handle of each call, or null when the call names no objects.
    std::vector<std::pair<char, MHANDLE>> syncLog;
    // Set to false to make waits report failure; they are logged either way.
    bool waitResult = true;
    // Claim escapes: the handle the claim answers, the requests seen.
    MUINT32 claimHandle = 0x77;
    // One entry per claim escape: code, input size, output size, then the first three input words.
    std::vector<std::vector<MUINT32>> escapes;
    // The display record query: the answer and the reply.
    MUINT32 queryAnswer = 1;
    // Left empty, the caller's buffer stays untouched; otherwise the copy stops at the shorter of
    // the buffer and the reply.
    std::vector<MUINT8> reply;
    MUINT32 queries = 0;

    // Overlay operations: what each call received.
    struct OverlayCall {
        char op;  // 'C'reate, 'U'pdate, 'F'lip, 'D'estroy
        MHANDLE overlay, allocation;
        MRECT32 a, b;
        std::vector<MUINT32> key;
    };
    std::vector<OverlayCall> overlay;
    // Answers updates and flips only; creation and destruction have fixed results.
    MResult overlayResult = 0;

    MHANDLE CreateOverlay(MUINT32, MHANDLE alloc, MRECT32 a, MRECT32 b, void*, MUINT32) override {
        // Every creation returns the same handle, 0xE0, and the key is not recorded.
        overlay.push_back({'C', nullptr, alloc, a, b, {}});
        return reinterpret_cast<MHANDLE>(uintptr_t(0x0E0));
    }
    MResult UpdateOverlay(MHANDLE h, MHANDLE alloc, MRECT32 a, MRECT32 b, void* key, MUINT32 n) override {
        const MUINT32* k = static_cast<const MUINT32*>(key);
        // The size n is in bytes, so a 16-byte key is kept as four words.
        overlay.push_back({'U', h, alloc, a, b, std::vector<MUINT32>(k, k + n / 4)});
        return overlayResult;
    }
    MResult FlipOverlay(MHANDLE h, MHANDLE alloc, void* key, MUINT32 n) override {
        const MUINT32* k = static_cast<const MUINT32*>(key);
        overlay.push_back({'F', h, alloc, {}, {}, std::vector<MUINT32>(k, k + n / 4)});
        return overlayResult;
    }
    MBOOL DestroyOverlay(MHANDLE h) override {
        overlay.push_back({'D', h, nullptr, {}, {}, {}});
        return MTRUE;
    }

    // The board runs while the driver waits on it.
    MUINT32 WaitForTag(MUINT32 lo, MUINT32 hi, MUINT32 counter) override {
        // Polls up to 200000 times, moving the simulated clock one step after each miss, and
        // returns 0 once the tag is done or 1 on giving up. The base class check is named
        // explicitly because the override below would advance the clock a second time per round.
        for (int i = 0; i < 200000; ++i) {
            if (!CapturingServices::IsTagPending(lo, hi, counter)) return 0;
            tb::SimClock::Instance().AdvanceUs(1);
        }
        return 1;
    }
    MBOOL IsTagPending(MUINT32 lo, MUINT32 hi, MUINT32 counter) override {
        // Time moves on before the check, so code that polls in a loop of its own also lets the
        // board progress.
        tb::SimClock::Instance().AdvanceUs(1);
        return CapturingServices::IsTagPending(lo, hi, counter);
    }

    MHANDLE AcquireCommandBuffers(MUINT32 a, MUINT32 b, MUINT32 c, MUINT32 d, void*& e, MUINT32& f, AllocationList*& g,
                                  MUINT32& h, PatchAllocationList*& i, MUINT32& j) override {
        if (a != 2) return CapturingServices::AcquireCommandBuffers(a, b, c, d, e, f, g, h, i, j);
        MHANDLE k = video.AcquireCommandBuffers(a, b, c, d, e, f, g, h, i, j);
        // A failed acquire returns null, which must not be remembered as a video context.
        if (k != nullptr) videoContexts.insert(k);
        return k;
    }
    MBOOL ReleaseCommandBuffers(MHANDLE h) override {
        if (videoContexts.count(h) != 0) return video.ReleaseCommandBuffers(h);
        return CapturingServices::ReleaseCommandBuffers(h);
    }
    MBOOL Render(MUINT32 n, MUINT32 a, MUINT32 ac, MUINT32 pc, void*& buf, MUINT32& size, AllocationList*& al,
                 MUINT32& acap, PatchAllocationList*& pl, MUINT32& pcap, MHANDLE ctx, MUINT32* r, MUINT32 bc,
                 MHANDLE* bl) override {
        if (videoContexts.count(ctx) != 0)
            return video.Render(n, a, ac, pc, buf, size, al, acap, pl, pcap, ctx, r, bc, bl);
        return CapturingServices::Render(n, a, ac, pc, buf, size, al, acap, pl, pcap, ctx, r, bc, bl);
    }
    // The counter is raised first, so the handles run 0x5101, 0x5102 and so on, each distinct.
    MHANDLE Reserved1() override { return reinterpret_cast<MHANDLE>(uintptr_t(0x5100 + ++syncMade)); }
    MBOOL Reserved2() override {
        ++syncDestroyed;
        return MTRUE;
    }
    MBOOL WaitForSynchronizationObject(MHANDLE, MUINT32 n, MHANDLE* h) override {
        syncLog.emplace_back('W', n != 0 ? h[0] : nullptr);
        return waitResult ? MTRUE : MFALSE;
    }
    MBOOL SignalSynchronizationObject(MHANDLE, MUINT32 n, MHANDLE* h, MBOOL) override {
        syncLog.emplace_back('S', n != 0 ? h[0] : nullptr);
        return MTRUE;
    }
    MBOOL Escape(MUINT32 code, MUINT32 size, void* data, MUINT32 outSize, void* out) override {
        if (code != 4124 && code != 4125) return CapturingServices::Escape(code, size, data, outSize, out);
        const MUINT32* w = static_cast<const MUINT32*>(data);
        // Three words are read whatever the size says, so the input must hold at least 12 bytes.
        escapes.push_back({code, size, outSize, w[0], w[1], w[2]});
        // The claim's answer goes into the third output word; code 4125 leaves the output alone.
        if (code == 4124) static_cast<MUINT32*>(out)[2] = claimHandle;
        return MTRUE;
    }
    MUINT32 Reserved3(MUINT32, MUINT32 bytes, void* out) override {
        ++queries;
        if (!reply.empty()) std::memcpy(out, reply.data(), std::min<size_t>(bytes, reply.size()));
        return queryAnswer;
    }
};

// Nothing here calls Start on its own: a test or derived fixture must do so first, as device and
// services are null until then.
class DeviceTest : public e2e::Scope {
protected:
    // Brings the device up with engine count 1 and the scaled-copy value.
    bool Start(MUINT32 scaledCopy = 0) {
        rig = std::make_unique<e2e::Rig>();
        EXPECT_TRUE(rig->opened);
        // The expectation above only records the failure, since gtest's fatal assertions cannot be
        // used in a function that returns a value, so the early return is needed.
        if (!rig->opened) return false;
        EXPECT_TRUE(rig->services->AcquireDrawingBuffer());
        services = MNew<BoardServices>(rig->services);
        device = MNew<tb::render::StandInDevice>();
        const MBOOL up = device->Init(services, &device->Config(), 1, 0, rig->services->GetMemConfig(), scaledCopy);
        EXPECT_TRUE(up) << "the device came up";
        return up != 0;
    }
    void TearDown() override {
        // Teardown runs against the order of construction: surfaces go while the device still
        // exists, the device before the services it was initialised with, and those before the rig
        // whose services they wrap.
        FreeSurfaces();
        if (device != nullptr) device->Stop();
        delete device;
        device = nullptr;
        delete services;
        services = nullptr;
        if (rig) rig->services->ReleaseDrawingBuffer();
        rig.reset();
    }
    // Submits the device's work and lets the board run it.
    bool Finish() {
        // The tag is taken before the flush, so that the loop below waits for the work this flush
        // submits.
        const MUINT64 tag = device->GetMainWriter()->GetNextTag();
        if (!device->Emitter()->Flush(1)) return false;
        for (int i = 0; i < 200000; ++i) {
            // Asks the rig's services directly, past the BoardServices override, so the clock
            // moves only by the step below. The tag is passed as two halves: 0x100000002 becomes 2
            // and 1.
            if (!rig->services->IsTagPending(static_cast<MUINT32>(tag), static_cast<MUINT32>(tag >> 32), ~0u))
                return true;
            tb::SimClock::Instance().AdvanceUs(1);
        }
        return false;
    }
    RsSurface* Surface(MUINT32 format, MUINT32 w, MUINT32 h) {
        RsSurface* s = device->CreateSurface(16, format, w, h, 1, 1, nullptr);
        // Surfaces recorded here belong to the fixture, so a test must not delete them; a failed
        // creation is returned as null and not recorded.
        if (s != nullptr) made.push_back(s);
        return s;
    }
    void FreeSurfaces() {
        for (RsSurface* s : made) {
            s->Release();
            delete s;
        }
        // Emptying the list keeps a second call, such as the one in TearDown after a test has
        // freed its surfaces early, from deleting them twice.
        made.clear();
    }

    std::unique_ptr<e2e::Rig> rig;
    BoardServices* services = nullptr;
    tb::render::StandInDevice* device = nullptr;
    std::vector<RsSurface*> made;
};

}  // namespace builtin_test
