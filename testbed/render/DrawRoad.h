// The draw side on the render core's device, on a board driven through
// LinuxServices: the device as the X side brings it up (its device base
// owns the services' command-buffer writer and the state emitter), the
// draw link in front of it, two render contexts and their holder. Every
// submission is captured on its way to the services, with the board address
// the engine reads it from, so that the stream can be decoded from board
// memory. The end-to-end tests and r7v-run share it.
#pragma once

#include <cstdint>
#include <memory>

#include "WDDM/Context/RsContextHolder.h"
#include "WDDM/Draw/RsDrawEngine.h"
#include "WDDM/RsDrawLink.h"
#include "testbed/render/RenderDevice.h"
#include "testbed/render/RenderRoad.h"
#include "testbed/render/StreamDecoder.h"

namespace tb::render {

// The services the device reaches the board by: every submission captured,
// the allocations still held counted.
class CountingCapture : public CapturingServices {
public:
    using CapturingServices::CapturingServices;
    MResult Allocate(void* a, MUINT32 b, MHANDLE& c, MUINT32 d, AllocationInfo* e, MHANDLE* f) override {
        if (memoryFull) return kServicesRefused;
        const MResult r = CapturingServices::Allocate(a, b, c, d, e, f);
        if (r == kServicesOk) ++live;
        return r;
    }
    MBOOL Deallocate(MHANDLE h) override {
        const MBOOL ok = CapturingServices::Deallocate(h);
        if (ok) {
            --live;
            memoryFull = false;
        }
        return ok;
    }
    MBOOL Deallocate(MUINT32 n, MHANDLE* h) override {
        const MBOOL ok = CapturingServices::Deallocate(n, h);
        if (ok) {
            live -= static_cast<int>(n);
            if (n != 0) memoryFull = false;
        }
        return ok;
    }
    // Services that cannot name their buffer's address (several boards).
    MBOOL GetCommandBufferAddress(MUINT32& a) override {
        if (!hideBufferAddress) return CapturingServices::GetCommandBufferAddress(a);
        a = 0;
        return MFALSE;
    }
    // A board whose memory holds no command buffer above largestCommandBuffer
    // bytes (0: no limit): the size escape for a larger one is refused, as
    // the requester refuses it, and the services keep their sizes.
    MBOOL Escape(MUINT32 uiCode, MUINT32 uiSize, void* pvData, MUINT32 d, void* e) override {
        constexpr MUINT32 kSizesEscape = 4111;  // {command bytes, allocation entries, patch entries}
        if (uiCode == kSizesEscape && largestCommandBuffer != 0 && pvData != nullptr && uiSize >= 4 &&
            *static_cast<const MUINT32*>(pvData) > largestCommandBuffer)
            return MFALSE;
        return CapturingServices::Escape(uiCode, uiSize, pvData, d, e);
    }
    int live = 0;
    bool hideBufferAddress = false;
    MUINT32 largestCommandBuffer = 0;
    // The board's memory used up: every allocation is refused until an
    // allocation is given back.
    bool memoryFull = false;
};

class DrawRoad {
public:
    DrawRoad(LinuxServices* services, RenderRoad::Memory memory, RenderRoad::Tick tick);
    ~DrawRoad();

    // The drawing buffer, the device at a hardware level with the X side's
    // other defaults, the draw link, and the first context bound by a new holder.
    bool Start(std::uint32_t level = 6);
    // Releases the contexts, the holder and the device; the allocations
    // still held then (0 when everything was given back).
    int Shutdown();
    // A second render context bound to the holder (initialised by it).
    bool BindSecond();
    bool BindFirst() { return holder_->Bind(first_); }
    // The vertex declaration of a 16-byte position in stream 0, made in the
    // holder's store once and named by the context: its draws read
    // stream 0.
    bool DeclarePositions(RsContext& c);
    // Submits what the writer holds and waits until the engine passed its tag.
    bool SubmitAndWait();
    // The last submission with its command dwords read back from board memory.
    bool LastFromBoard(CapturedBuffer* out) const;

    StandInDevice& Device() { return *device_; }
    RsDrawLink& Link() { return *link_; }
    RsContextHolder& Holder() { return *holder_; }
    RsDrawEngine& Engine() { return *holder_->GetDrawEngine(); }
    RsContext& Context() { return *holder_->Context(); }
    RsContext* First() { return first_; }
    RsContext* Second() { return second_; }
    CountingCapture& Capture() { return *capture_; }
    StreamWriterSubclass& Writer() { return *device_->GetMainWriter(); }
    std::uint64_t LastTag() const { return lastTag_; }
    const RenderRoad::Memory& Memory() const { return memory_; }

private:
    LinuxServices* services_;
    RenderRoad::Memory memory_;
    RenderRoad::Tick tick_;
    bool drawingBuffer_ = false;
    std::unique_ptr<CountingCapture> capture_;
    StandInDevice* device_ = nullptr;
    std::unique_ptr<RsDrawLink, MDeleter> link_;
    RsContext* first_ = nullptr;
    RsContext* second_ = nullptr;
    RsContextHolder* holder_ = nullptr;
    std::uint64_t lastTag_ = 0;
};

}  // namespace tb::render
