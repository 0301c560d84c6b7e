// The render core's road on a board driven through LinuxServices: a writer
// and a state emitter over the services (with every submission copied), the
// default state, surfaces allocated through the services, engine fills and
// copies built as the surface code builds them, and the read-back of what
// the engine drew. The end-to-end tests and r7v-run share it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Linux/lib/services/LinuxServices.h"
#include "WDDM/Interface/HwState.h"
#include "WDDM/Resources/MmSurfDesc.h"
#include "WDDM/RsStateEmitter.h"
#include "WDDM/EngineContextGroup.h"
#include "testbed/render/RenderStandIns.h"

namespace tb::render {

// A surface of the road: its allocation, the tag record the writers list it
// by, and its descriptor.
struct RoadSurface {
    MHANDLE handle = nullptr;
    std::uint32_t gpu = 0;
    DmaTagRecord record;
    Zor::MmSurfDescEx desc{};
    SurfaceAddress Address() { return SurfaceAddress::OfResource(&record, 0); }
};

class RenderRoad {
public:
    // Reaches board memory at a GPU address; lets the board run a while
    // (false when it can run no more).
    using Memory = std::function<std::uint8_t*(std::uint32_t gpu, std::uint32_t bytes)>;
    using Tick = std::function<bool()>;

    RenderRoad(LinuxServices* services, Memory memory, Tick tick);
    ~RenderRoad();

    // The drawing buffer, the writer, the emitter and the default state.
    bool Start();
    // A 32-bit surface (register format 102) of w x h, linear or tiled.
    bool Allocate(RoadSurface* s, std::uint32_t w, std::uint32_t h, bool tiled);
    void Free(RoadSurface* s);
    // An engine fill of rectangles {x, y, width, height} with a value and a
    // raster operation, written as one rectangle list.
    bool Fill(RoadSurface& s, const std::vector<RsFillRect>& rects, std::uint32_t value, std::uint32_t rop = 12);
    // An engine copy of w x h from (sx, sy) of src to (dx, dy) of dst.
    bool Copy(RoadSurface& dst, RoadSurface& src, std::uint32_t sx, std::uint32_t sy, std::uint32_t dx,
              std::uint32_t dy, std::uint32_t w, std::uint32_t h);
    // Stamps, submits and waits until the engine passed the submission's tag.
    bool SubmitAndWait();
    // A pixel as the engine left it in board memory.
    std::uint32_t Pixel(RoadSurface& s, std::uint32_t x, std::uint32_t y);

    CapturingServices& Capture() { return *capture_; }
    StreamWriterSubclass& Writer() { return *writer_; }
    RsStateEmitter& Emitter() { return *emitter_; }
    TestUploadRing& Ring() { return ring_; }
    std::uint64_t LastTag() const { return lastTag_; }
    // Byte offsets in the buffer of the last fill's or copy's commands.
    std::uint32_t LastFrom() const { return lastFrom_; }
    std::uint32_t LastTo() const { return lastTo_; }

private:
    LinuxServices* services_;
    Memory memory_;
    Tick tick_;
    std::unique_ptr<CapturingServices> capture_;
    TestUploadRing ring_;
    MUINT32 options_[40] = {};
    EngineContextGroup* set_ = nullptr;
    StreamWriterSubclass* writer_ = nullptr;
    RsStateEmitter* emitter_ = nullptr;
    HwStateRecordWithParts scratch_;  // the device's scratch record
    std::uint64_t lastTag_ = 0;
    std::uint32_t lastFrom_ = 0, lastTo_ = 0;
    std::uint32_t Offset() const;
};

}  // namespace tb::render
