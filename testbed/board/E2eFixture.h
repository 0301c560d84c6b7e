// Simulated boards driven in-process through the real direct requester:
// each board has its registers, its board memory behind the CPU window, the
// command engine, and the board's operating-system services over them; a
// client with a session on it and its single-board services.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "Linux/lib/services/GlobalServices.h"
#include "Linux/lib/services/LinuxServices.h"
#include "core/mm/BrdgClient.h"
#include "core/mm/BrdgDirectRequester.h"
#include "core/mm/BrdgSurface.h"
#include "core/mm/CoreSession.h"
#include "core/runtime/GlobalAllocator.h"
#include "core/mm/MmTagCounter.h"
#include "testbed/board/InertOsServices.h"
#include "testbed/board/SimClock.h"
#include "testbed/board/SimCpuWindow.h"
#include "testbed/board/SimEngine.h"
#include "testbed/board/SimMmBoard.h"
#include "testbed/board/SimWindowOsServices.h"
#include "testbed/board/SurfaceRequestFill.h"

namespace e2e {

constexpr MUINT32 MiB = 1u << 20;

using SimOs = tb::SimWindowOsServices;

// One simulated board with a session and its services.
struct Rig {
    // "MmFlags" 0x10028: page tables, CPU-window table.
    explicit Rig(MUINT32 memoryBytes = 512 * MiB, MUINT32 windowBytes = 128 * MiB, MUINT32 mmFlags = 0x10028,
                 MUINT32 mmDebugFlags = 0)
        : board(memoryBytes, windowBytes), window(board.Registers(), memoryBytes, windowBytes) {
        board.Registry()["MmFlags"] = mmFlags;
        board.Registry()["MmDebugFlags"] = mmDebugFlags;
        board.Registry()["BmDebugFlags"] = 0xB0;  // command buffers and tags in board memory
        board.Registry()["TlbPrefCnt"] = 5;
        board.Registers().Poke(tb::SimMmBoard::kPresenceRegister, 0);
        std::uint8_t* memory = window.Board();
        const std::uint64_t bytes = window.BoardBytes();
        engine =
            std::make_unique<tb::SimEngine>(board.Registers(), [memory, bytes](std::uint32_t gpu, std::uint32_t n) {
                return gpu <= bytes && bytes - gpu >= n ? memory + gpu : nullptr;
            });
        engine->WatchRuns([this](bool after, const std::vector<std::uint32_t>& w) { window.AroundEngine(after, w); });
        os = MNew<SimOs>(board, window);
        requester = MNew<BrdgDirectRequester>(os);
        client = MNew<BrdgClient>(os, requester);
        opened = client->OpenSession();
        services = MNew<LinuxServices>(client);
    }
    ~Rig() {
        services->ReleaseDrawingBuffer();
        delete services;
        if (opened) client->CloseSession();
        delete client;
        delete requester;
        EXPECT_EQ(os->m_poDevice, nullptr) << "the board record outlived its sessions";
        delete os;
    }

    CoreSession* Session() const { return requester->Device() != nullptr ? requester->Device()->m_poRing : nullptr; }
    MUINT32 LiveAllocations() const { return Session() != nullptr ? Session()->m_oAllocations.m_uiCount : 0; }
    std::uint8_t* Board(MUINT32 gpu) { return window.Board() + gpu; }

    tb::SimMmBoard board;
    tb::SimCpuWindow window;
    std::unique_ptr<tb::SimEngine> engine;
    SimOs* os = nullptr;
    BrdgDirectRequester* requester = nullptr;
    BrdgClient* client = nullptr;
    LinuxServices* services = nullptr;
    MBOOL opened = MFALSE;
};

// Allocator, clock and bounded waits for one test.
class Scope : public ::testing::Test {
protected:
    Scope() {
        GlobalAllocator::Acquire();
        tb::SimClock::Instance().Reset();
        saved_ = g_uiMmMaxWaitPasses;
        g_uiMmMaxWaitPasses = 20000;
    }
    ~Scope() override {
        g_uiMmMaxWaitPasses = saved_;
        tb::SimClock::Instance().Reset();
        GlobalAllocator::Release();
    }

private:
    MUINT32 saved_ = 0;
};

// A render-core surface request with room for its result table behind it.
struct Request {
    RsAllocationRequest<16> record;
    RsAllocationData& request = record.oHeader;
    Zor::SurfDescInitOpt* results = record.aoImages;

    Request(MUINT32 format, MUINT32 hwFormat, MUINT32 mode, MUINT32 w, MUINT32 h, MUINT32 levels, MUINT32 layout) {
        FillSurfaceRequest(request, format, hwFormat, mode, w, h, 1, levels, layout);
    }
    Request(const Request&) = delete;
    // Offset and bytes of image i within the allocation.
    MUINT32 Offset(MUINT32 i) const { return results[i].m_auiWord[3]; }
    MUINT32 Bytes(MUINT32 i) const {
        BrdgSurfDesc d;
        BrdgSurface::ConstructDesc(&d);
        d.Init(results[i]);
        return d.m_uiSize;
    }
    bool Packed(MUINT32 i) const { return (results[i].m_auiWord[11] & 0x8) != 0; }
};

// Allocates through any services object; the handle, or null.
inline MHANDLE Allocate(IServices* s, Request& r, MResult* result = nullptr) {
    IServices::AllocationInfo info{};
    info.pPrivateDriverData = &r.request;
    info.uiPrivateDataSize = sizeof r.record;
    MHANDLE unused = nullptr, value = nullptr;
    const MResult res = s->Allocate(nullptr, 0, unused, 0, &info, &value);
    if (result != nullptr) *result = res;
    return res == kServicesOk ? info.hAllocation : nullptr;
}
inline MUINT32 GpuOf(MHANDLE h) { return static_cast<BrdgSurface*>(h)->m_oRequest.m_uiOffset; }

// The render core's side of a command buffer: the segment table and the
// buffer and lists the services hand out.
struct CommandBuffer {
    ServicesSegmentTable table{};
    void* buffer = nullptr;
    MUINT32 size = 0, allocCap = 0, patchCap = 0;
    IServices::AllocationList* allocs = nullptr;
    IServices::PatchAllocationList* patches = nullptr;

    bool Acquire(IServices* s) {
        return s->AcquireCommandBuffers(0, 0, 0, 0, buffer, size, allocs, allocCap, patches, patchCap) != nullptr;
    }
    MUINT32* Data() { return reinterpret_cast<MUINT32*>(static_cast<MUINT8*>(buffer) + kServicesCommandDataOffset); }
    // Tag packet n of the data: the engine stores `value` at GPU address `target`.
    void TagPacket(MUINT32 n, MUINT32 target, MUINT32 value) {
        Data()[3 * n] = 0x4545421A;
        Data()[3 * n + 1] = target;
        Data()[3 * n + 2] = value;
    }
    // Submits `packets` tag packets as one segment.
    MBOOL Render(IServices* s, MUINT32 packets, MUINT32 nAllocs = 0, MUINT32 nPatches = 0) {
        static_cast<ServicesCommandHeader*>(buffer)->m_poSegments = &table;
        table.m_uiCount = 1;
        table.m_aoSegments[0] = ServicesSegment{0, packets * 12};
        return s->Render(kServicesCommandDataOffset + packets * 12, 0, nAllocs, nPatches, buffer, size, allocs,
                         allocCap, patches, patchCap, reinterpret_cast<MHANDLE>(1), nullptr, 0, nullptr);
    }
};

// Runs the simulated boards until `done` holds or a simulated second has passed.
template <class F>
bool RunUntil(F done) {
    for (int i = 0; i < 1000000 && !done(); ++i) tb::SimClock::Instance().AdvanceUs(1);
    return done();
}

}  // namespace e2e
