// Stand-ins for the device and resources the render context, its holder and
// the draw engine use: resources with memory of their own and every query
// the draw side asks, a device that makes them (and can refuse the n-th),
// command buffers in process memory with addresses of their own, and a
// harness that sets the whole draw side up on them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "WDDM/Context/RsContextHolder.h"
#include "WDDM/Draw/RsDrawEngine.h"
#include "WDDM/RsCommandStream.h"
#include "WDDM/Interface/RsDrawDevice.h"
#include "WDDM/RsStateEmitter.h"
#include "WDDM/EngineContextGroup.h"
#include "core/runtime/RsObjectLinkList.h"
#include "testbed/render/RenderStandIns.h"

namespace tb::render {

enum class ResourceKind { Texture, Buffer, Stream, Engine, Vec4, Space, Raw, FragPtrs };

class TestResource : public RsDrawResource {
public:
    TestResource(ResourceKind kind, std::uint32_t bytes, std::uint32_t width = 0, std::uint32_t height = 0,
                 std::uint32_t levels = 1, std::uint32_t format = 0, std::uint32_t pool = 0);
    ~TestResource() override;

    // Live resources of this class (a test's leak check).
    static int s_live;
    static std::uint32_t s_nextAddress;

    ResourceKind kind;
    std::uint32_t width, height, format, pool;
    std::vector<std::vector<std::uint8_t>> levels;  // level memory (a buffer has one)
    DmaTagRecord record;

    // Answers a test sets.
    std::uint32_t status = 2, fillKind = 2, kindQuery = 0, formatCode = 0xFFFFFFFFu, countValue = 1, textureKind = 0;
    std::uint32_t packed = 0, msA = 0, msB = 0, channelMask = 15, propA = 0, propB = 0, memoryKind = 0, extra = 0;
    std::uint32_t depthMode = 0, written = 0, writeTarget = 0;
    // The second word of the surface's hardware location (pitch, mode, format).
    std::uint32_t locationWord = 0;
    // A texture's further extents: depth, array size, dimension kind and the buffer-type answer.
    std::uint32_t depth = 1, arraySize = 1, dimensionKind = 0, bufferType = 0;
    float depthScale = 0.0f;
    std::uint8_t descriptor[4] = {0, 0, 0, 0};
    std::uint64_t tagValue = 0;
    bool failLock = false, failFill = false, failPrepare = false, failRect = false, needsFlush = false;

    // What the draw side did.
    std::vector<std::uint32_t> fills, notifies;
    std::vector<std::uint64_t> stamps;
    std::vector<RsClearRect> rects;
    std::vector<std::uint32_t> masks, preparedColours, accessStates;
    std::vector<RsDepthClearRequest> depthRequests;
    std::uint32_t locks = 0, unlocks = 0, released = 0, shadowCopies = 0;

    MUINT32 Release() override;
    MUINT32 Lock(RsDrawLock* l) override;
    MBOOL Unlock() override;
    MBOOL Fill(MUINT32 v, MUINT32 offset, MUINT32 size) override;
    MUINT32 GetSize() override { return levels.empty() ? 0 : static_cast<MUINT32>(levels[0].size()); }
    MUINT32 GetExtraSize() override { return extra; }
    MUINT32 GetWidth() override { return width; }
    MUINT32 GetHeight() override { return height; }
    MUINT32 GetDepth() override { return kind == ResourceKind::Texture ? depth : 0; }
    MUINT32 GetLevelCount() override { return kind == ResourceKind::Texture ? static_cast<MUINT32>(levels.size()) : 0; }
    MUINT32 GetArraySize() override { return arraySize; }
    MUINT32 GetDimensionKind() override { return dimensionKind; }
    MUINT32 IsBufferType() override { return bufferType; }
    // A memory space counts units of 1 MiB.
    MUINT32 GetSizeUnits() override { return kind == ResourceKind::Space ? GetSize() >> 20 : 0; }
    MUINT32 GetMemoryKind() override { return memoryKind; }
    void* GetSystemAddress() override { return memoryKind == 1 && !levels.empty() ? levels[0].data() : nullptr; }
    MBOOL GetAddress(MUINT32, SurfaceAddress* out) override;
    // The resource's address with the location word a test sets.
    MBOOL GetLocationWord(MUINT32 selector, SurfaceAddress* out, MUINT32* word) override {
        *word = locationWord;
        return GetAddress(selector, out);
    }
    DmaTagRecord* GetTagRecord() override { return &record; }
    MUINT32 NotifyUse(MUINT32 mode) override;
    void StampTag(MUINT64 tag, MUINT32, MUINT32) override { stamps.push_back(tag); }
    MUINT64 GetTagValue(MUINT32) override { return tagValue; }
    MUINT32 GetKind(MUINT32) override { return kindQuery; }
    const MUINT8* GetSamplingDescriptor() override { return descriptor; }
    MUINT32 GetCountValue() override { return countValue; }
    MUINT32 GetFormatCode() override { return formatCode; }
    MUINT32 GetTextureKind() override { return textureKind; }
    MUINT32 IsPackedColour() override { return packed; }
    MUINT32 GetMultisampleA() override { return msA; }
    MUINT32 GetMultisampleB() override { return msB; }
    MUINT32 GetChannelMask() override { return channelMask; }
    MUINT32 GetPropertyA() override { return propA; }
    MUINT32 GetPropertyB() override { return propB; }
    MUINT32 IsWriteTarget() override { return writeTarget; }
    MUINT32 IsWritten() override { return written; }
    float GetDepthScale() override { return depthScale; }
    MUINT32 GetStatus() override { return status; }
    MUINT32 GetFillKind() override { return fillKind; }
    MBOOL PrepareFill(MUINT32 which, MUINT32 colour, MUINT32* out) override;
    MBOOL FillRect(const MUINT32* words, const RsClearRect& r, MUINT32 mask) override;
    MUINT32 GetDepthMode() override { return depthMode; }
    MBOOL PrepareDepthClear(MUINT32 d, MUINT32 dv, MUINT32 s, MUINT32 sv, MUINT32 mode, MUINT32* out) override;
    MBOOL RequestDepthClear(const RsDepthClearRequest& q) override;
    void SetAccessState(MUINT32 s) override { accessStates.push_back(s); }
    MBOOL CopyToShadow(const MINT32*) override {
        ++shadowCopies;
        return MTRUE;
    }
    MBOOL CopyFromShadow(const MINT32*) override {
        ++shadowCopies;
        return MTRUE;
    }

    // Sets the 32-bit words of a buffer's memory.
    void SetWords(const std::vector<std::uint32_t>& words);
};

// Makes a resource through the allocator (the draw side deletes it so).
TestResource* NewResource(ResourceKind kind, std::uint32_t bytes, std::uint32_t width = 0, std::uint32_t height = 0,
                          std::uint32_t levels = 1, std::uint32_t format = 0, std::uint32_t pool = 0);

class TestDevice : public RsDrawDevice {
public:
    explicit TestDevice(StreamWriterSubclass* writer = nullptr) : writer(writer) {}
    StreamWriterSubclass* writer;
    RsObjectLinkList links;
    int failAt = -1;  // the creation of this number (0-based) fails
    int made = 0;
    std::vector<std::pair<ResourceKind, std::uint32_t>> requests;  // kind and pool of each request
    std::vector<TestResource*> textures;

    StreamWriterSubclass* GetMainEngine() override { return writer; }
    RsDrawResource* CreateTexture(MUINT32 w, MUINT32 h, MUINT32 d, MUINT32 levels, MUINT32 format,
                                  MUINT32 pool) override;
    RsDrawResource* CreateBuffer(MUINT32 bytes, MUINT32 pool) override {
        return Make(ResourceKind::Buffer, bytes, pool);
    }
    RsDrawResource* CreateEngineBuffer(MUINT32 bytes, MUINT32 pool) override {
        return Make(ResourceKind::Engine, bytes, pool);
    }
    RsDrawResource* CreateStreamBuffer(MUINT32 bytes, MUINT32 pool) override {
        return Make(ResourceKind::Stream, bytes, pool);
    }
    RsDrawResource* CreateVec4Store(MUINT32 bytes, MUINT32 pool) override {
        return Make(ResourceKind::Vec4, bytes, pool);
    }
    RsDrawResource* CreateSpace4Resource(MUINT32, MUINT32 pool) override {
        return Make(ResourceKind::Space, 1u << 20, pool);
    }
    RsDrawResource* CreateSpace5Resource(MUINT32, MUINT32 pool) override {
        return Make(ResourceKind::Space, 4u << 20, pool);
    }
    RsDrawResource* CreateSpace6Resource(MUINT32, MUINT32 pool) override {
        return Make(ResourceKind::Space, 4096, pool);
    }
    RsDrawResource* CreateRawBuffer(MUINT32 a, MUINT32) override { return Make(ResourceKind::Raw, 16, a); }
    RsDrawResource* CreateFragPtrsBuffer(MUINT32 bytes, MUINT32 pool) override {
        return Make(ResourceKind::FragPtrs, bytes, pool);
    }
    RsObjectLinkList* GetDeviceValue() override { return &links; }
    std::uint32_t pixelMode = 0;  // the pixel-mode query's answer
    MUINT32 QueryPixelMode() override { return pixelMode; }

private:
    RsDrawResource* Make(ResourceKind kind, std::uint32_t bytes, std::uint32_t pool);
    bool Refuse();
};

// Command buffers in process memory: each has an address of its own, so
// that commands can read data written into the stream.
class MemoryCommandBuffers : public IRsCommandBufferMaker {
public:
    class Buffer : public IRsCommandBuffer {
    public:
        explicit Buffer(std::uint32_t bytes);
        MUINT32 Lock(MUINT32, void** cpu) override {
            *cpu = memory.data();
            return 1;
        }
        MBOOL Unlock() override { return MTRUE; }
        MBOOL GetAddress(SurfaceAddress* out) override {
            *out = SurfaceAddress::OfResource(&record, 0);
            return MTRUE;
        }
        DmaTagRecord* GetRecord() override { return &record; }
        MBOOL Release() override { return MTRUE; }
        std::vector<std::uint32_t> memory;
        DmaTagRecord record;
    };
    explicit MemoryCommandBuffers(IServices* services) : services_(services) {}
    ~MemoryCommandBuffers() override;
    IServices* GetServices() override { return services_; }
    IRsCommandBuffer* CreateCommandBuffer(MUINT32 bytes, MUINT32, MUINT32) override;
    void DestroyCommandBuffer(IRsCommandBuffer* b) override;
    std::vector<Buffer*> made;

private:
    IServices* services_;
};

// The draw side on the doubles: services keeping buffers in memory, a writer
// over owned command buffers, the state emitter, a configuration record of
// the X side's defaults (level, extended flag as given), a device, a render
// context and its holder.
class DrawHarness {
public:
    // options word 0 bit 0 counts packets (the X side's framing).
    DrawHarness();
    ~DrawHarness();
    bool Make(std::uint32_t level = 6, std::uint32_t extended = 0, std::uint32_t extraState = 0);
    void Destroy();

    FakeServices services;
    MUINT32 options[40] = {};
    std::unique_ptr<MemoryCommandBuffers> buffers;
    EngineContextGroup* set = nullptr;
    CommandStreamWriter* writer = nullptr;
    RsStateEmitter* emitter = nullptr;
    RsDeviceConfig* config = nullptr;
    TestDevice* device = nullptr;
    RsContext* context = nullptr;
    RsContextHolder* holder = nullptr;
    TestUploadRing ring;

    RsDrawEngine& Engine() { return *holder->GetDrawEngine(); }
    // The dwords written since the writer's current position was `from`.
    std::vector<std::uint32_t> WrittenSince(const MUINT32* from) const;
};

}  // namespace tb::render
