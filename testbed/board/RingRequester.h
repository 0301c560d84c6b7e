// A requester double for the 2D command ring: the kernel module's kind, one
// bus-master surface created at a fixed device address and "mapped" onto
// memory of this process; every operation the ring never reaches answers
// nothing. Tests count creations and can make creation fail.
#pragma once

#include <cstdint>
#include <vector>

#include "core/mm/BrdgSurface.h"
#include "testbed/board/InertRequester.h"

namespace tb {

class RingRequester : public InertRequester {
public:
    static constexpr std::uint32_t kDeviceAddress = 0x00400000;
    static constexpr std::uint32_t kMapOffset = 0x90000000;

    explicit RingRequester(std::uint32_t bytes) : memory(bytes) {}

    std::vector<std::uint8_t> memory;
    std::uint32_t vm = 0;
    bool refuse = false;
    std::uint32_t created = 0, destroyed = 0;
    std::uint32_t lastPool = 0, lastType = 0, mappedOffset = 0;

    MUINT32 GetRequesterType() override { return BRDG_REQUESTER_KERNEL; }
    MUINT32 IsVirtualMachine() override { return vm; }
    MUINT32 GetMemConfig() override { return 0; }
    MUINT32 RequestSurfaceCreation(MUINT32, void* desc, BrdgSurfaceRequest* rq, BrdgHandleRecord* h) override {
        lastPool = rq->m_uiPool;
        lastType = rq->m_uiType;
        if (refuse) return 0;
        ++created;
        *h = BrdgHandleRecord{7, kDeviceAddress, kMapOffset, static_cast<BrdgSurfDesc*>(desc)->m_uiSize, 0, 8, 0, 0};
        return 1;
    }
    void DestroySurface(MUINT32, MUINT32) override { ++destroyed; }
    void* MapMemory(MUINT32 offset, MUINT32 size) override {
        mappedOffset = offset;
        return size <= memory.size() ? memory.data() : nullptr;
    }
    void UnmapMemory(void*, MUINT32) override {}
    // Not reached by the ring.
    MUINT32 SetDeviceInitialized() override { return 0; }
    MBOOL OpenSession(MUINT32*, MUINT32) override { return 1; }
    MUINT32 GetInternalBuffer(MUINT32, MUINT32) override { return 0; }
    MBOOL StartHostAccess(MUINT32, MUINT32*) override { return 0; }
    MBOOL StartHostAccessNoSurf(MUINT32, void*, MUINT32*, MUINT32*) override { return 0; }
    MBOOL EndHostAccess(MUINT32) override { return 0; }
    MBOOL EndHostAccessNoSurf(MUINT32, MUINT32) override { return 0; }
    MBOOL GetDrawingBuffer(MUINT32, MUINT32*, MUINT32*, MUINT32*) override { return 0; }
    void ExecuteDma(MUINT32, BmBuffer*, void**, MUINT32, MUINT32, BrdgChunkList*) override {}
    void GetBmBufferAddr(MUINT32, BmBuffer*, void**, MUINT32) override {}
    void ReleaseBmBuffer(BmBuffer*, void**) override {}
    void KickEngineForSurface(MUINT32) override {}
    void KickEngine() override {}
    MUINT32 IsBoardPresent() override { return 1; }
    MUINT32 AllocDOSBuffer(MUINT32, MUINT32) override { return 0; }
};

}  // namespace tb
