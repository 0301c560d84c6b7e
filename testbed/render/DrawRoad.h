// The draw side on a board driven through LinuxServices: the render road's
// writer and state emitter over the services, a device whose resources are
// board allocations, a configuration record of the X side's defaults, two
// render contexts and their holder. The end-to-end tests and r7v-run share
// it: draws go through the contexts and the draw engine, the submission's
// tag passes on the simulated engine, and the command buffer is decoded.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "WDDM/Context/RsContextHolder.h"
#include "WDDM/Draw/RsDrawEngine.h"
#include "WDDM/RsDrawDevice.h"
#include "shader/link/RsObjectLinkList.h"
#include "testbed/render/RenderRoad.h"

class SurfaceAddressWalker;

namespace tb::render {

// A resource held in board allocations: each level (a buffer has one) a
// linear 32-bit surface, buffers laid out in rows of 4 KiB so that their
// bytes follow one another. Resources of the fixed memory spaces own no
// allocation and answer no address.
class BoardDrawResource : public RsDrawResource {
public:
    enum class Shape { Buffer, Texture, Space };

    BoardDrawResource(RenderRoad& road, const RenderRoad::Memory& memory, Shape shape, std::uint32_t bytes,
                      std::uint32_t width = 0, std::uint32_t height = 0, std::uint32_t levels = 1,
                      std::uint32_t bitsPerTexel = 32);
    ~BoardDrawResource() override;
    // Every allocation was made and its rows follow one another.
    bool Allocated() const { return allocated_; }
    static int s_live;

    MUINT32 Release() override;
    // Buffers: offset and size in bytes; textures: the level in the offset word.
    MUINT32 Lock(RsDrawLock* l) override;
    MBOOL Unlock() override { return MTRUE; }
    MBOOL Fill(MUINT32 value, MUINT32 offset, MUINT32 size) override;
    MUINT32 GetSize() override { return bytes_; }
    MUINT32 GetWidth() override { return width_; }
    MUINT32 GetHeight() override { return height_; }
    MBOOL GetAddress(MUINT32, SurfaceAddress* out) override;
    DmaTagRecord* GetTagRecord() override { return levels_.empty() ? nullptr : &levels_[0].record; }
    void StampTag(MUINT64 tag, MUINT32 written, MUINT32) override;
    MUINT64 GetTagValue(MUINT32) override;
    MUINT32 GetChannelMask() override { return shape_ == Shape::Texture ? 15 : 0; }
    MUINT32 GetStatus() override { return 2; }

    // Board memory of a level at a byte offset, or null.
    std::uint8_t* At(std::uint32_t level, std::uint32_t offset, std::uint32_t bytes) const;
    RoadSurface& Level(std::uint32_t n) { return levels_[n]; }

private:
    // The level's address walker and row pitch; false without a layout.
    bool Walker(std::uint32_t level, SurfaceAddressWalker* w, std::uint32_t* pitch) const;

    RenderRoad& road_;
    RenderRoad::Memory memory_;
    Shape shape_;
    std::uint32_t bytes_, width_, height_, bitsPerTexel_;
    std::vector<RoadSurface> levels_;
    bool allocated_ = false;
};

// The device of the draw side on the board: every request is a board
// resource; the writer is the road's.
class BoardDrawDevice : public RsDrawDevice {
public:
    BoardDrawDevice(RenderRoad& road, RenderRoad::Memory memory) : road_(road), memory_(std::move(memory)) {}
    StreamWriterSubclass* GetMainEngine() override { return &road_.Writer(); }
    RsDrawResource* CreateTexture(MUINT32 w, MUINT32 h, MUINT32 d, MUINT32 levels, MUINT32 format, MUINT32 pool) override;
    RsDrawResource* CreateBuffer(MUINT32 bytes, MUINT32) override { return Buffer(bytes); }
    RsDrawResource* CreateEngineBuffer(MUINT32 bytes, MUINT32) override { return Buffer(bytes); }
    RsDrawResource* CreateStreamBuffer(MUINT32 bytes, MUINT32) override { return Buffer(bytes); }
    // Pool 6 is the fixed space 3; other pools a buffer of 16-byte elements.
    RsDrawResource* CreateVec4Store(MUINT32 bytes, MUINT32 pool) override { return pool == 6 ? Space() : Buffer(bytes); }
    RsDrawResource* CreateSpace4Resource(MUINT32, MUINT32) override { return Space(); }
    RsDrawResource* CreateSpace5Resource(MUINT32, MUINT32) override { return Space(); }
    RsDrawResource* CreateSpace6Resource(MUINT32, MUINT32) override { return Space(); }
    RsDrawResource* CreateRawBuffer(MUINT32, MUINT32) override { return Buffer(16); }
    RsDrawResource* CreateFragPtrsBuffer(MUINT32 bytes, MUINT32) override { return Buffer(bytes * 4); }
    RsObjectLinkList* GetDeviceValue() override { return &links_; }

    RsDrawResource* Buffer(std::uint32_t bytes);

private:
    RsDrawResource* Space();
    RsDrawResource* Keep(BoardDrawResource* r);

    RenderRoad& road_;
    RenderRoad::Memory memory_;
    RsObjectLinkList links_;
};

class DrawRoad {
public:
    DrawRoad(LinuxServices* services, RenderRoad::Memory memory, RenderRoad::Tick tick);
    ~DrawRoad();

    // The render road, the configuration of the X side's defaults at a
    // hardware level, the device, the first context bound by a new holder.
    bool Start(std::uint32_t level = 6);
    // A second render context bound to the holder (initialised by it).
    bool BindSecond();
    bool BindFirst() { return holder_->Bind(first_); }

    RenderRoad& Road() { return *road_; }
    BoardDrawDevice& Device() { return *device_; }
    RsContextHolder& Holder() { return *holder_; }
    RsDrawEngine& Engine() { return *holder_->GetDrawEngine(); }
    RsContext& Context() { return *holder_->Context(); }
    RsContext* First() { return first_; }
    RsContext* Second() { return second_; }
    const RenderRoad::Memory& Memory() const { return memory_; }

private:
    RenderRoad::Memory memory_;
    std::unique_ptr<RenderRoad> road_;
    RsDeviceConfig* config_ = nullptr;
    std::unique_ptr<BoardDrawDevice> device_;
    RsContext* first_ = nullptr;
    RsContext* second_ = nullptr;
    RsContextHolder* holder_ = nullptr;
};

}  // namespace tb::render
