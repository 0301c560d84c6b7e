// A requester double for the services tests: surfaces are placed one after
// another in a simulated board's memory (GPU address = base + offset), host
// access hands out their offsets, command buffers are host buffers that
// change at every submission, and each submission completes one DMA tag in
// the drawing buffer's counter word 1. Every call that matters is counted
// or kept for the tests to look at.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Linux/lib/services/GlobalServices.h"
#include "Linux/lib/services/LinuxServices.h"
#include "core/mm/BrdgClient.h"
#include "core/mm/BrdgSurface.h"
#include "core/runtime/GlobalAllocator.h"
#include "testbed/board/InertRequester.h"
#include "testbed/board/SurfaceRequestFill.h"
#include "testbed/board/SimBoard.h"
#include "testbed/xserver/XServerLog.h"

namespace svc_test {

class FakeRequester : public tb::InertRequester {
public:
    static constexpr MUINT32 kDrawingBufferOffset = 0x1000;
    MUINT32 drawingOffset = kDrawingBufferOffset;
    MUINT32 drawingLocation = 0;  // 0: in mapped board memory

    explicit FakeRequester(tb::SimBoard& board, MUINT32 gpuBase) : board_(board), gpuBase_(gpuBase) {
        for (auto& b : buffers_) b.assign(64 * 1024, 0);
    }

    MUINT8* Memory() { return board_.Memory().data(); }
    MUINT32 GpuBase() const { return gpuBase_; }
    MUINT32* DrawingBuffer() { return reinterpret_cast<MUINT32*>(Memory() + drawingOffset); }

    // Knobs.
    bool refuseCreate = false;
    bool failMap = false;
    bool loseBufferOnSubmit = false;  // ExecuteDma hands back no next buffer
    MUINT32 memConfig = 2;
    MUINT32 virtualMachine = 0;
    MUINT32 present = 1;
    MUINT32 bufferSize = 64 * 1024;
    MUINT32 largestBuffer = 0;  // SetCommandBufferSize refuses sizes above it (0: none)

    // What happened.
    struct Submission {
        std::vector<MUINT8> data;
        MUINT32 length = 0, nextSize = 0;
        BmBuffer record{};
        std::vector<BrdgChunk> chunks;
    };
    std::vector<Submission> submissions;
    std::vector<MUINT32> destroyed;
    std::map<MUINT32, BrdgSurfaceRequest> created;  // by surface id
    MUINT32 creations = 0, hostAccess = 0, hostAccessNoSurf = 0, endAccess = 0, kicks = 0, drawingBufferRequests = 0;
    MUINT32 maps = 0, unmaps = 0, released = 0, commandBufferSize = 0;

    void DestroySurface(MUINT32, MUINT32 uiSurface) override {
        destroyed.push_back(uiSurface);
        surfaces_.erase(uiSurface);
    }
    MUINT32 SetDeviceInitialized() override { return 1; }
    MBOOL OpenSession(MUINT32* puiSession, MUINT32) override {
        *puiSession = 1;
        return 1;
    }
    MUINT32 IsVirtualMachine() override { return virtualMachine; }
    MUINT32 GetInternalBuffer(MUINT32, MUINT32 uiIndex) override { return gpuBase_ + 0x100000 + uiIndex * 0x1000; }
    MBOOL StartHostAccess(MUINT32 uiSurface, MUINT32* puiOffset) override {
        ++hostAccess;
        auto it = surfaces_.find(uiSurface);
        *puiOffset = it != surfaces_.end() ? it->second.offset : 0;
        return 1;
    }
    MBOOL StartHostAccessNoSurf(MUINT32, void* pvDesc, MUINT32* puiOffset, MUINT32* puiHostAccess) override {
        ++hostAccessNoSurf;
        *puiOffset = static_cast<BrdgSurfDesc*>(pvDesc)->m_uiLocationBase - gpuBase_;
        *puiHostAccess = 77;
        return 1;
    }
    MBOOL EndHostAccess(MUINT32) override {
        ++endAccess;
        return 1;
    }
    MBOOL EndHostAccessNoSurf(MUINT32, MUINT32) override {
        ++endAccess;
        return 1;
    }
    MBOOL GetDrawingBuffer(MUINT32, MUINT32* puiOffset, MUINT32* puiSurface, MUINT32* puiLocation) override {
        ++drawingBufferRequests;
        *puiOffset = drawingOffset;
        *puiSurface = 0xD8;
        *puiLocation = drawingLocation;
        return 1;
    }
    void ExecuteDma(MUINT32, BmBuffer* poBuffer, void** ppvCpu, MUINT32 uiSize, MUINT32 uiNextSize,
                    BrdgChunkList* poChunks) override {
        Submission s;
        const MUINT8* src = static_cast<const MUINT8*>(*ppvCpu);
        s.data.assign(src, src + uiSize);
        s.length = uiSize;
        s.nextSize = uiNextSize;
        s.record = *poBuffer;
        s.chunks.assign(poChunks->m_aoChunks, poChunks->m_aoChunks + poChunks->m_uiCount);
        submissions.push_back(std::move(s));
        DrawingBuffer()[1] += 16;  // the engine completes one tag
        current_ ^= 1;
        *ppvCpu = loseBufferOnSubmit ? nullptr : buffers_[current_].data();
        poBuffer->m_uiSize = bufferSize;
    }
    MUINT32 RequestSurfaceCreation(MUINT32, void* pvDesc, BrdgSurfaceRequest* poRequest,
                                   BrdgHandleRecord* poHandle) override {
        ++creations;
        if (refuseCreate) return 0;
        const BrdgSurfDesc* d = static_cast<BrdgSurfDesc*>(pvDesc);
        const MUINT32 size = poRequest->m_uiExplicitSize ? poRequest->m_uiExplicitSize : d->m_uiSize;
        const MUINT32 offset = next_;
        next_ = (next_ + size + 4095) & ~4095u;
        EXPECT_LE(next_, board_.Memory().size()) << "the test board is too small";
        const MUINT32 id = ++lastId_;
        surfaces_[id] = {offset, size};
        created[id] = *poRequest;
        poHandle->m_uiSurface = id;
        poHandle->m_uiGpuAddress = gpuBase_ + offset;
        poHandle->m_uiApertureAddress = offset;
        poHandle->m_uiSize = size;
        poHandle->m_uiPageList = 0x5000 + id;
        return 1;
    }
    // As the requester does: the record's address is the one the caller
    // preset, when not 0, else the buffer's own; a release leaves the
    // record as it was. Each acquire takes the other buffer (the one
    // released last may still be busy).
    static constexpr MUINT32 kBufferAddress[2] = {0x1234, 0x21234};
    void GetBmBufferAddr(MUINT32, BmBuffer* poBuffer, void** ppvCpu, MUINT32 uiSize) override {
        commandBufferSize = uiSize;
        const MUINT32 preset = poBuffer->m_uiAddress;
        std::memset(poBuffer, 0, sizeof *poBuffer);
        current_ ^= 1;
        poBuffer->m_uiAddress = preset != 0 ? preset : kBufferAddress[current_];
        poBuffer->m_uiSize = bufferSize;
        *ppvCpu = buffers_[current_].data();
    }
    MUINT32 AddressOfCurrentBuffer() const { return kBufferAddress[current_]; }
    void ReleaseBmBuffer(BmBuffer*, void**) override { ++released; }
    MBOOL SetCommandBufferSize(MUINT32, MUINT32 uiSize) override {
        return largestBuffer == 0 || uiSize <= largestBuffer ? MTRUE : MFALSE;
    }
    void* MapMemory(MUINT32 uiOffset, MUINT32) override {
        ++maps;
        return failMap ? nullptr : Memory() + uiOffset;
    }
    void UnmapMemory(void*, MUINT32) override { ++unmaps; }
    void KickEngineForSurface(MUINT32) override { ++kicks; }
    void KickEngine() override { ++kicks; }
    MUINT32 IsBoardPresent() override { return present; }
    MUINT32 AllocDOSBuffer(MUINT32, MUINT32) override { return 0; }
    MUINT32 GetMemConfig() override { return memConfig; }

    MUINT32 LiveSurfaces() const { return static_cast<MUINT32>(surfaces_.size()); }
    MUINT32 SurfaceOffset(MUINT32 id) const { return surfaces_.at(id).offset; }

private:
    struct Placed {
        MUINT32 offset, size;
    };
    tb::SimBoard& board_;
    MUINT32 gpuBase_;
    MUINT32 next_ = 0x10000;
    MUINT32 lastId_ = 0;
    std::map<MUINT32, Placed> surfaces_;
    std::vector<MUINT8> buffers_[2];
    int current_ = 0;
};

// One board: simulated memory, the requester double, a client with a session
// and its services object.
struct Board {
    explicit Board(MUINT32 gpuBase) : os(sim), requester(sim, gpuBase), client(&os, &requester) {
        client.OpenSession();
        services = MNew<LinuxServices>(&client);
    }
    ~Board() { delete services; }
    tb::SimBoard sim{8u << 20};
    tb::SimBoardOsServices os;
    FakeRequester requester;
    BrdgClient client;
    LinuxServices* services = nullptr;
};

// Keeps the global allocator live for a test.
// What a death test of the services expects: the text of the failed
// assertion, as the log writes it, matched literally.
inline std::string AssertionText(const std::string& expression, const std::string& source,
                                 const std::string& function) {
    std::string out;
    for (char c : "Assertion failed: " + expression + ", Linux/lib/services/" + source + ", " + function) {
        if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) out += '\\';
        out += c;
    }
    return out;
}
// In the dying child the log goes to stderr, where the death test reads it.
inline void EchoLogToStderr() {
    dup2(2, 1);
    tb::XLogEcho(true);
}

class AllocatorScope : public ::testing::Test {
protected:
    AllocatorScope() { GlobalAllocator::Acquire(); }
    ~AllocatorScope() override { GlobalAllocator::Release(); }
};

// A private allocation data record with room for its image results.
struct RequestWithResults {
    RsAllocationRequest<64> record;
    MUINT32 sentinel = 0xA5A5A5A5;
    RsAllocationData& request = record.oHeader;
    Zor::SurfDescInitOpt* results = record.aoImages;

    RequestWithResults(MUINT32 format, MUINT32 hwFormat, MUINT32 mode, MUINT32 w, MUINT32 h, MUINT32 d, MUINT32 levels,
                       MUINT32 layoutFlags = 0) {
        std::memset(record.aoImages, 0xEE, sizeof record.aoImages);
        FillSurfaceRequest(request, format, hwFormat, mode, w, h, d, levels, layoutFlags);
    }
    RequestWithResults(const RequestWithResults&) = delete;
};

inline IServices::AllocationInfo InfoFor(RequestWithResults& r) {
    IServices::AllocationInfo info{};
    info.pPrivateDriverData = &r.request;
    info.uiPrivateDataSize = sizeof r.record;
    return info;
}

inline MResult AllocateOn(IServices* s, IServices::AllocationInfo& info, MHANDLE* value) {
    MHANDLE unused = nullptr;
    return s->Allocate(nullptr, 0, unused, 0, &info, value);
}

// The render core's side of the command-buffer protocol.
struct CommandBufferUser {
    ServicesSegmentTable table{};
    void* buffer = nullptr;
    MUINT32 size = 0, allocCap = 0, patchCap = 0;
    IServices::AllocationList* allocs = nullptr;
    IServices::PatchAllocationList* patches = nullptr;

    MHANDLE Acquire(IServices* s) {
        return s->AcquireCommandBuffers(0, 0, 0, 0, buffer, size, allocs, allocCap, patches, patchCap);
    }
    MUINT32* Data() { return reinterpret_cast<MUINT32*>(static_cast<MUINT8*>(buffer) + 8); }
    void WriteHeader() { static_cast<ServicesCommandHeader*>(buffer)->m_poSegments = &table; }
    MBOOL Render(IServices* s, MUINT32 length, MUINT32 nAllocs = 0, MUINT32 nPatches = 0) {
        WriteHeader();
        return s->Render(length, 0, nAllocs, nPatches, buffer, size, allocs, allocCap, patches, patchCap,
                         reinterpret_cast<MHANDLE>(1), nullptr, 0, nullptr);
    }
};

}  // namespace svc_test
